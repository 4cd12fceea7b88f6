#include "interchange/base/documents/KFbxUIDefinition.h"
#include "interchange/base/documents/KFbxXml.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KitUIDefinitionTest : public KitSceneFileTest {
protected:
  KFbxProperty Text(KFbxObject* object, const char* name) { return object->FindPropertyByName(name); }
};

TEST_F(KitUIDefinitionTest, WidgetKindsAreRegisteredOnce) {
  EXPECT_TRUE(KFbxUIDefinition::ClassId().Is(KFbxUIObject::ClassId()));
  EXPECT_TRUE(KFbxUIWidgetDefinition::ClassId().Is(KFbxUIObject::ClassId()));
  for (const char* kind : kKFbxUIWidgetKinds) {
    const std::string name = std::string("KFbxUIWidget") + kind;
    const KFbxClassHandle handle = KFbxKitManager::FindClass(name.c_str());
    ASSERT_TRUE(handle.IsValid()) << name;
    EXPECT_TRUE(handle.Is(KFbxUIWidgetDefinition::ClassId())) << name;
    KFbxObject* widget = mManager->CreateObject(handle, "w");
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_STREQ(widget->GetRuntimeClassId().GetName(), name.c_str());
  }
}

TEST_F(KitUIDefinitionTest, ImportBuildsTheWidgetTree) {
  const std::string path = Write("opts.xml", R"(<?xml version="1.0"?>
<tvlui>
  <PageInfo><Title>   My page
  </Title></PageInfo>
  <Fields>
    <Float id="gain" min="0"/>
    <StackPanel id="group"><Boolean label=""/><Gizmo id="odd"/></StackPanel>
  </Fields>
</tvlui>)");
  KFbxUIDefinitionReader reader(mManager);
  KFbxUIDefinition* definition = reader.ImportFile(path.c_str());
  ASSERT_NE(definition, nullptr);
  EXPECT_STREQ(definition->GetName(), "opts");
  EXPECT_STREQ(Text(definition, "Title").GetString().Text(), "My page");
  ASSERT_EQ(definition->GetSrcObjectCount(), 2);

  KFbxObject* gain = definition->GetSrcObject(nullptr, 0);
  EXPECT_STREQ(gain->GetName(), "opts::gain");
  EXPECT_STREQ(gain->GetRuntimeClassId().GetName(), "KFbxUIWidgetFloat");
  EXPECT_STREQ(Text(gain, "id").GetString().Text(), "gain");
  EXPECT_STREQ(Text(gain, "min").GetString().Text(), "0");
  EXPECT_STREQ(Text(gain, "min").GetDataType().GetName(), "KString");

  KFbxObject* group = definition->GetSrcObject(nullptr, 1);
  EXPECT_STREQ(group->GetName(), "opts::group");
  ASSERT_EQ(group->GetSrcObjectCount(), 2);
  KFbxObject* flag = group->GetSrcObject(nullptr, 0);
  EXPECT_STREQ(flag->GetName(), "opts::group::");  // no id
  EXPECT_TRUE(Text(flag, "label").IsValid());
  KFbxObject* odd = group->GetSrcObject(nullptr, 1);
  EXPECT_STREQ(odd->GetRuntimeClassId().GetName(), "KFbxUIWidgetDefinition");

  KFbxXmlDocPtr document = KFbxXmlReadFile(path.c_str(), kKFbxXmlNoBlanks);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(reader.CheckFile(KFbxXmlRootElement(document)));  // "Gizmo" has no class
  KFbxXmlFreeDocument(document);
}

TEST_F(KitUIDefinitionTest, PagesThatGiveNoDefinition) {
  const struct {
    const char* label;
    const char* text;
    bool made;
    const char* title;
  } cases[] = {
      {"tvlui below another root", "<options><tvlui><PageInfo/></tvlui></options>", true, nullptr},
      {"title only", "<tvlui><PageInfo><Title>T</Title></PageInfo></tvlui>", true, "T"},
      {"no tvlui", "<options><page/></options>", false, nullptr},
      {"neither PageInfo nor Fields", "<tvlui><Other/></tvlui>", false, nullptr},
      {"not XML", "<tvlui>", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Write("page.xml", c.text);
    KFbxUIDefinitionReader reader(mManager);
    const int before = mManager->GetObjectCount();
    KFbxUIDefinition* definition = reader.ImportFile(path.c_str());
    EXPECT_EQ(definition != nullptr, c.made);
    if (!definition) {
      EXPECT_EQ(mManager->GetObjectCount(), before);  // a failed definition is deleted
      continue;
    }
    if (c.title) EXPECT_STREQ(Text(definition, "Title").GetString().Text(), c.title);
    definition->Delete();
  }
  KFbxUIDefinitionReader reader(mManager);
  EXPECT_EQ(reader.ImportFile((mDir / "missing.xml").c_str()), nullptr);
  EXPECT_EQ(reader.ImportNode(nullptr, "x.xml"), nullptr);
}

// The tree of an element as text: name, attributes and text, children in brackets.
std::string XmlShape(xmlNodePtr node) {
  std::string out;
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      out += "'" + std::string(reinterpret_cast<const char*>(node->content)) + "'";
      continue;
    }
    out += reinterpret_cast<const char*>(node->name);
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
      out += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=" + reinterpret_cast<const char*>(v);
      xmlFree(v);
    }
    out += "[" + XmlShape(node->children) + "]";
  }
  return out;
}

TEST_F(KitUIDefinitionTest, WriterSavesWhatItWasGiven) {
  KFbxXmlWriter writer;
  ASSERT_TRUE(writer.IsValid());
  EXPECT_TRUE(writer.BeginElement("xliff"));
  EXPECT_TRUE(writer.AddAttribute("version", "1.1"));
  EXPECT_TRUE(writer.AddAttribute("version", "1.2"));  // replaced
  EXPECT_TRUE(writer.BeginElement("unit"));
  EXPECT_TRUE(writer.AddAttribute("id", "a<b & \"c\""));
  EXPECT_TRUE(writer.AddElement("source", "1 < 2 & 3 > &amp;"));
  EXPECT_TRUE(writer.AddText("tail"));
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.AddElement("late", "x"));  // a child of the root, not a second root
  const std::string path = (mDir / "out.xlf").string();
  ASSERT_TRUE(writer.Save(path.c_str()));

  const std::string lint = "xmllint --noout '" + path + "'";
  EXPECT_EQ(std::system(lint.c_str()), 0);
  KFbxXmlDocPtr document = KFbxXmlReadFile(path.c_str(), kKFbxXmlNoBlanks);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(XmlShape(KFbxXmlRootElement(document)),
            "xliff version=1.2[unit id=a<b & \"c\"[source['1 < 2 & 3 > &amp;']'tail']late['x']]");
  KFbxXmlFreeDocument(document);
}

TEST_F(KitUIDefinitionTest, WriterMisuseInvalidatesEveryLaterCall) {
  const struct {
    const char* label;
    bool (*misuse)(KFbxXmlWriter&);
  } cases[] = {
      {"attribute first", [](KFbxXmlWriter& w) { return w.AddAttribute("a", "b"); }},
      {"text first", [](KFbxXmlWriter& w) { return w.AddText("t"); }},
      {"end first", [](KFbxXmlWriter& w) { return w.EndElement(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxXmlWriter writer;
    EXPECT_FALSE(c.misuse(writer));
    EXPECT_FALSE(writer.IsValid());
    EXPECT_FALSE(writer.BeginElement("root"));
    EXPECT_FALSE(writer.AddElement("e", "t"));
    EXPECT_FALSE(writer.AddAttribute("a", "b"));
    EXPECT_FALSE(writer.EndElement());
    const std::string path = (mDir / "never.xml").string();
    EXPECT_FALSE(writer.Save(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
