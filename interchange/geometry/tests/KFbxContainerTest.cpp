// Containers with their template object, object metadata, and template files.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KitContainerTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    // A new folder of the test's own: a folder or link of that name made
    // beforehand by someone else is neither written into nor removed.
    std::string pattern = (fs::temp_directory_path() / "kit-container-XXXXXX").string();
    // mkdtemp writes the final name into the string's own storage, so pattern is the real folder
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mManager->Destroy();
    // TearDown runs even when SetUp fails; mDir is then still empty and there is nothing to
    // remove.
    if (!mDir.empty()) fs::remove_all(mDir);
  }

  std::string Write(const char* name, const char* text) {
    const fs::path path = mDir / name;
    // Writing the same name again replaces the old text, which lets the template cases share one
    // file name.
    std::ofstream(path) << text;
    return path.string();
  }

  KFbxKitManager* mManager = nullptr;
  fs::path mDir;
};

TEST_F(KitContainerTest, NewContainerHasEmptyPropertiesAndANamedTemplate) {
  KFbxContainer* container = KFbxContainer::Create(mManager, "box");
  ASSERT_NE(container, nullptr);
  for (const char* name : {"templateName", "templatePath", "templateVersion", "viewName"}) {
    KFbxProperty property = container->FindProperty(name);
    ASSERT_TRUE(property.IsValid()) << name;
    KString value;
    property.GetValue(&value, eKFbxString);
    EXPECT_STREQ(value.Text(), "") << name;
  }
  ASSERT_NE(container->GetTemplate(), nullptr);
  EXPECT_STREQ(container->GetTemplate()->GetName(), "box");
  // The cast picks the overload that takes a parent object; a null parent gives no container.
  EXPECT_EQ(KFbxContainer::Create(static_cast<KFbxObject*>(nullptr), "none"), nullptr);
  KFbxContainer* inner = KFbxContainer::Create(container, "inner");
  ASSERT_NE(inner, nullptr);
  // Passing the container as parent makes inner its one source object.
  EXPECT_EQ(container->GetSrcObjectCount(), 1);

  KFbxObjectMetaData* meta = KFbxObjectMetaData::Create(mManager, "meta");
  ASSERT_NE(meta, nullptr);
  // The static function also adds properties to objects that are not containers, and answers a
  // null object with an invalid property.
  KFbxProperty note = KFbxContainer::CreateDynamicProperty(meta, "note", KFbxGetBuiltInDataType(eDTKString), "Note");
  EXPECT_TRUE(note.IsValid());
  EXPECT_TRUE(meta->FindProperty("note").IsValid());
  EXPECT_FALSE(KFbxContainer::CreateDynamicProperty(nullptr, "x", KFbxGetBuiltInDataType(eDTKString), "").IsValid());
}

TEST_F(KitContainerTest, TemplateFilesListTheirExtendsInOrder) {
  // Extends are collected in file order from a template inside a templates root. A template as the
  // root, or text that does not parse, leaves the list empty.
  const struct {
    const char* label;
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"two extends",
       "<templates><template name='t'><extends template='base'/><extends template='more'/></template>"
       "</templates>",
       {"base", "more"}},
      {"root template", "<template><extends template='base'/></template>", {}},
      {"not XML", "<templates><template>", {}},
  };
  KFbxContainerTemplate* tmpl = KFbxContainer::Create(mManager, "c")->GetTemplate();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new list for each case, since the one template object parses all three files.
    std::vector<KString> extends;
    tmpl->ParseTemplateFile(Write("t.xml", c.text).c_str(), extends);
    // Copied into standard strings so that the whole list can be compared with the expected one.
    std::vector<std::string> names;
    for (const KString& name : extends)
      names.emplace_back(name.Text());
    EXPECT_EQ(names, c.expected);
  }
  tmpl->AddTemplatePath("/a/path");
  // The count is 1 after three parses: parsed names go only to the caller's list, not into the
  // template's own.
  ASSERT_EQ(tmpl->GetExtensionCount(), 1);
  EXPECT_STREQ(tmpl->GetExtension(0), "/a/path");
}

}  // namespace
