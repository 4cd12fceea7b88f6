/*
 * Feeds small XML pages to a KFbxUIImporter and checks the definition and widget objects it builds
 * from them. Pages reach the importer in two ways: written to a scratch folder and read by
 * ImportFile, or parsed in memory and handed as a root node to ImportNode, Fill and the checking
 * calls. The fixture makes the importer through the inherited manager before each test and removes
 * the folder afterwards. Where an import is expected to fail, the manager's object count is
 * compared before and after, to show that nothing stays behind.
 */
#include "interchange/io/KFbxUIImporter.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxXml.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "KitIOTestFormats.h"

namespace {

class KFbxUIImporterTest : public KitIOTest {
protected:
  void SetUp() override {
    // Has to come first, because the lines below use the inherited manager.
    KitIOTest::SetUp();
    // Made the way any kit object is made: by its class through the manager.
    KFbxObject* object = manager->CreateObject(KFbxKitManager::FindClass("KFbxUIImporter"), "ui");
    ASSERT_NE(object, nullptr);
    // The static_cast below checks nothing itself, so the class is confirmed here; a failed
    // assertion leaves SetUp before the cast.
    ASSERT_TRUE(object->Is(KFbxUIImporter::ClassId()));
    mImporter = static_cast<KFbxUIImporter*>(object);
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each test gets a new folder, and a page from one can't be read by
    // another.
    char folder[] = "/tmp/kituiXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
  }
  void TearDown() override {
    std::filesystem::remove_all(mFolder);
    KitIOTest::TearDown();
  }

  // A page file of that name in the test's own folder.
  std::string WritePage(const char* file, const char* text) {
    const std::string path = (mFolder / file).string();
    // Binary mode writes the text byte for byte, with no line-end conversion.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs(text, out);
    std::fclose(out);
    return path;
  }

  static std::string Text(KFbxObject* object, const char* name) {
    KFbxProperty property = object->FindPropertyByName(name);
    return property.IsValid() ? property.GetString().Text() : "<none>";
  }

  // The root element of a page in memory, freed with its document.
  struct Parsed {
    // The root is null when the text cannot be parsed, so tests assert on it before use. Nodes
    // reached through it are valid only while this object lives.
    explicit Parsed(const char* text) : root(KFbxXmlReadMemory(text, kKFbxXmlNoBlanks, nullptr)) {}
    ~Parsed() { KFbxXmlFreeNodeDocument(root); }
    KFbxXmlNodePtr root;
  };

  KFbxUIImporter* mImporter = nullptr;
  std::filesystem::path mFolder;
};

TEST_F(KFbxUIImporterTest, IsAnImporterMadeThroughTheManagerOrAContainer) {
  EXPECT_STREQ(mImporter->GetRuntimeClassId().GetName(), "KFbxUIImporter");
  EXPECT_TRUE(mImporter->Is(KFbxImporter::ClassId()));
  EXPECT_TRUE(KFbxUIImporter::ClassId().GetParent() == KFbxImporter::ClassId());
  EXPECT_EQ(mImporter->GetManager(), manager);

  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  // Creating the importer inside a document also connects it as a source object of that document,
  // which the lookup below confirms.
  KFbxUIImporter* contained = KFbxUIImporter::Create(document, "inside");
  ASSERT_NE(contained, nullptr);
  // GetSrcObject takes the address of a class handle as its filter, so the handle needs a variable
  // of its own.
  KFbxClassHandle uiImporterClass = KFbxUIImporter::ClassId();
  EXPECT_EQ(document->GetSrcObject(&uiImporterClass, 0), contained);
  // The cast selects the container form of Create; a null container gives null, not an unattached
  // importer.
  EXPECT_EQ(KFbxUIImporter::Create(static_cast<KFbxObject*>(nullptr), "none"), nullptr);
  EXPECT_NE(KFbxUIImporter::Create(manager, "direct"), nullptr);
}

// Widgets follow the nesting of the page. The Float and the StackPanel are sources of the
// definition, while the Boolean is a source of the StackPanel, so the definition counts two
// sources and not three.
TEST_F(KFbxUIImporterTest, ReadsThePageAndItsWidgets) {
  const std::string path = WritePage("opts.xml", R"(<?xml version="1.0"?>
<tvlui>
  <PageInfo><Title>
     My page	</Title></PageInfo>
  <Fields>
    <Float id="gain" min="0"/>
    <StackPanel id="group"><Boolean label=""/></StackPanel>
  </Fields>
</tvlui>)");
  KFbxUIDefinition* definition = mImporter->ImportFile(path.c_str());
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->GetManager(), manager);
  EXPECT_STREQ(definition->GetName(), "opts");
  // The title's text has a line break, spaces and a tab around it in the page; they are trimmed.
  EXPECT_EQ(Text(definition, "Title"), "My page");
  ASSERT_EQ(definition->GetSrcObjectCount(), 2);

  KFbxObject* gain = definition->GetSrcObject(nullptr, 0);
  // The class name is KFbxUIWidget followed by the element's name, so a Float element becomes a
  // KFbxUIWidgetFloat.
  EXPECT_STREQ(gain->GetRuntimeClassId().GetName(), "KFbxUIWidgetFloat");
  // An object's name is its parent's name, "::" and its own id. Nesting repeats this: the Boolean
  // in the group, having no id, ends up as opts::group:: with an empty last part.
  EXPECT_STREQ(gain->GetName(), "opts::gain");
  EXPECT_EQ(Text(gain, "id"), "gain");
  EXPECT_EQ(Text(gain, "min"), "0");
  // Attributes become string properties whatever they hold, so min="0" on a Float is a KString and
  // not a number.
  EXPECT_STREQ(gain->FindPropertyByName("min").GetDataType().GetName(), "KString");

  KFbxObject* group = definition->GetSrcObject(nullptr, 1);
  EXPECT_STREQ(group->GetRuntimeClassId().GetName(), "KFbxUIWidgetStackPanel");
  ASSERT_EQ(group->GetSrcObjectCount(), 1);
  KFbxObject* flag = group->GetSrcObject(nullptr, 0);
  EXPECT_STREQ(flag->GetRuntimeClassId().GetName(), "KFbxUIWidgetBoolean");
  EXPECT_STREQ(flag->GetName(), "opts::group::");  // no id
  EXPECT_EQ(Text(flag, "label"), "");
}

TEST_F(KFbxUIImporterTest, NamesTheDefinitionAfterTheFile) {
  // Parsed beforehand: the definition takes the file-name part of the name given.
  Parsed page(R"(<tvlui><Fields><Float id="gain" min="0"/><Percent/></Fields></tvlui>)");
  ASSERT_NE(page.root, nullptr);
  // The path need not exist, since the page is already parsed. It supplies a name only: folder and
  // extension are dropped, and /some/where/opts.xml gives opts.
  KFbxUIDefinition* definition = mImporter->ImportNode(page.root, "/some/where/opts.xml");
  ASSERT_NE(definition, nullptr);
  EXPECT_STREQ(definition->GetName(), "opts");
  ASSERT_EQ(definition->GetSrcObjectCount(), 2);
  KFbxObject* gain = definition->GetSrcObject(nullptr, 0);
  EXPECT_STREQ(gain->GetName(), "opts::gain");
  EXPECT_STREQ(gain->GetRuntimeClassId().GetName(), "KFbxUIWidgetFloat");
  EXPECT_EQ(Text(gain, "id"), "gain");
  EXPECT_EQ(Text(gain, "min"), "0");
  EXPECT_STREQ(definition->GetSrcObject(nullptr, 1)->GetName(), "opts::");
  EXPECT_EQ(Text(definition, "Title"), "<none>");  // no PageInfo

  // Both arguments are required; a null root or a null file name gives null.
  EXPECT_EQ(mImporter->ImportNode(nullptr, "opts.xml"), nullptr);
  EXPECT_EQ(mImporter->ImportNode(page.root, nullptr), nullptr);
}

// A definition needs a tvlui element that is the root or a direct child of it, and in that element
// a PageInfo or a Fields child. An empty Fields is enough, but a tvlui two levels below the root
// is not found.
TEST_F(KFbxUIImporterTest, PagesThatGiveNoDefinition) {
  const struct {
    const char* label;
    const char* text;
    bool made;
  } cases[] = {
      {"tvlui as a child of another root", "<options><tvlui><PageInfo/></tvlui></options>", true},
      {"Fields only", "<tvlui><Fields/></tvlui>", true},
      {"no tvlui element", "<options><page><tvlui><Fields/></tvlui></page></options>", false},
      {"neither PageInfo nor Fields", "<tvlui><Other><Float id=\"x\"/></Other></tvlui>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = WritePage("page.xml", c.text);
    // Taken anew in each round, right before the import, so that objects from earlier rounds do
    // not enter the comparison.
    const int before = manager->GetObjectCount();
    KFbxUIDefinition* definition = mImporter->ImportFile(path.c_str());
    EXPECT_EQ(definition != nullptr, c.made);
    if (definition)
      definition->Delete();
    else
      EXPECT_EQ(manager->GetObjectCount(), before);  // the failed definition is deleted
  }
}

// A page with unclosed elements and a file that does not exist give the same message and the same
// null result, so a caller can't tell them apart from the output.
TEST_F(KFbxUIImporterTest, AnUnreadableFileIsReportedOnTheStandardOutput) {
  const std::string broken = WritePage("broken.xml", "<tvlui><Fields>");
  const std::string missing = (mFolder / "missing.xml").string();
  for (const std::string& path : {broken, missing}) {
    SCOPED_TRACE(path);
    const int before = manager->GetObjectCount();
    testing::internal::CaptureStdout();
    KFbxUIDefinition* definition = mImporter->ImportFile(path.c_str());
    // Ends the capture before the checks run. The test library allows one capture of this stream
    // at a time, so the next round could not start its own otherwise.
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(definition, nullptr);
    EXPECT_EQ(said, "Error: Cannot read file " + path + "\n");
    EXPECT_EQ(manager->GetObjectCount(), before);
  }
}

// The container belongs to a second manager, and the definition is made in that one, not in the
// importer's. It is also connected as the container's source object.
TEST_F(KFbxUIImporterTest, ADefinitionForAContainerIsItsSource) {
  const std::string path = WritePage("page.xml", "<tvlui><PageInfo><Title>T</Title></PageInfo></tvlui>");
  KFbxKitManager* other = KFbxKitManager::Create();
  ASSERT_NE(other, nullptr);
  KFbxDocument* container = KFbxDocument::Create(other, "pages");
  KFbxUIDefinition* definition = mImporter->ImportFile(path.c_str(), container);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->GetManager(), other);
  EXPECT_EQ(container->GetSrcObject(nullptr, 0), definition);
  EXPECT_EQ(Text(definition, "Title"), "T");
  // Comes last, since the checks above still read objects of this manager.
  other->Destroy();
}

// The two checks differ when there is no tvlui at all: CheckFile refuses the page, while
// CheckWidgetClasses gets a null list and finds nothing wrong in it. Unknown kinds are found at
// depth too, as with the Gizmo inside the StackPanel.
TEST_F(KFbxUIImporterTest, ChecksThatEveryWidgetHasAClass) {
  const struct {
    const char* label;
    const char* text;
    bool file;
    bool widgets;
  } cases[] = {
      {"known kinds, nested", "<tvlui><Fields><StackPanel><Float/><Vazez/></StackPanel></Fields></tvlui>", true, true},
      {"unknown kind nested", "<tvlui><Fields><StackPanel><Float/><Gizmo/></StackPanel></Fields></tvlui>", false,
       false},
      {"no Fields", "<tvlui><PageInfo/></tvlui>", true, true},
      {"empty Fields", "<tvlui><Fields/></tvlui>", true, true},
      {"tvlui below the root", "<options><tvlui><Fields><Gizmo/></Fields></tvlui></options>", false, false},
      {"no tvlui", "<options/>", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Parsed page(c.text);
    ASSERT_NE(page.root, nullptr);
    EXPECT_EQ(mImporter->CheckFile(page.root), c.file);
    KFbxXmlNodePtr fields = KFbxXmlFindChild(KFbxXmlFindElement(page.root, "tvlui"), "Fields");
    // A null list stands for a missing Fields as well as for an empty one, and passes in both
    // cases.
    EXPECT_EQ(mImporter->CheckWidgetClasses(fields ? fields->children : nullptr), c.widgets);
  }
}

// Filling is more lenient than CheckFile, which refuses a page with a Gizmo. Here the widget is
// made as a plain KFbxUIWidgetDefinition and keeps its id and its name.
TEST_F(KFbxUIImporterTest, AWidgetOfAnUnknownKindIsStillMade) {
  Parsed page(R"(<tvlui><Fields><Gizmo id="odd"/></Fields></tvlui>)");
  ASSERT_NE(page.root, nullptr);
  KFbxUIDefinition* definition = KFbxUIDefinition::Create(manager, "page");
  // Fill works on a definition made by the caller, so the widget names start with the name given
  // there: page::odd.
  ASSERT_TRUE(mImporter->Fill(page.root, definition));
  ASSERT_EQ(definition->GetSrcObjectCount(), 1);
  KFbxObject* odd = definition->GetSrcObject(nullptr, 0);
  EXPECT_STREQ(odd->GetRuntimeClassId().GetName(), "KFbxUIWidgetDefinition");
  EXPECT_STREQ(odd->GetName(), "page::odd");
  EXPECT_EQ(Text(odd, "id"), "odd");
  EXPECT_FALSE(mImporter->Fill(nullptr, definition));
}

}  // namespace
