/*
 * Checks a generic node and a container template created from the fixture's manager, then runs
 * small XML texts through the template parser. A text goes to a file, is parsed by path, and the
 * names left in the caller's list are compared with the expected ones. The list is seeded before
 * parsing, so a text that yields nothing still gives a result that can be told from a cleared
 * list.
 */
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class KitTemplateTest : public KitSceneFileTest {
protected:
  // The list already holds "kept" when parsing starts, so the result shows that names are appended
  // and never replace what the caller had. No return value is looked at: a text that fails or does
  // not match comes back as {"kept"}.
  std::vector<std::string> Parse(const std::string& text) {
    KFbxContainerTemplate* containerTemplate = KFbxContainerTemplate::Create(mManager, "t");
    std::vector<KString> list{KString("kept")};
    containerTemplate->ParseTemplateFile(Write("t.xml", text).c_str(), list);
    std::vector<std::string> names;
    for (const KString& name : list)
      names.push_back(name.Text());
    return names;
  }
};

TEST_F(KitTemplateTest, GenericNodeHasOnlyTheObjectsProperties) {
  KFbxGenericNode* generic = KFbxGenericNode::Create(mManager, "g");
  ASSERT_NE(generic, nullptr);
  KStringList flags = generic->GetTypeFlags();
  ASSERT_EQ(flags.GetCount(), 1);
  EXPECT_STREQ(flags.GetStringAt(0), "GenericNode");
  KFbxPropertyIterator it(generic);
  it.First();
  EXPECT_TRUE(it.AtEnd());
  // The error is set to 0 first, so the text read next belongs to a known code.
  generic->GetError().SetLastError(0);
  EXPECT_STREQ(generic->GetLastErrorString(), "Error");
}

TEST_F(KitTemplateTest, TemplatePropertiesAndExtensions) {
  KFbxContainerTemplate* containerTemplate = KFbxContainerTemplate::Create(mManager, "t");
  ASSERT_NE(containerTemplate, nullptr);
  std::vector<std::string> names;
  KFbxPropertyIterator it(containerTemplate);
  for (it.First(); !it.AtEnd(); it.Next()) {
    names.push_back(it.property.GetName().Text());
    EXPECT_STREQ(it.property.GetDataType().GetName(), "KString");
    EXPECT_STREQ(it.property.GetString().Text(), "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"containerTemplateName", "containerTemplatePath",
                                             "containerTemplatePackageName", "containerTemplateVersion"}));
  EXPECT_EQ(containerTemplate->GetExtensionCount(), 0);
  containerTemplate->AddExtension("A");
  containerTemplate->AddExtension("B");
  ASSERT_EQ(containerTemplate->GetExtensionCount(), 2);
  EXPECT_STREQ(containerTemplate->GetExtension(1), "B");
  // With two extensions the valid indexes are 0 and 1; -1 and 2 are the nearest values outside,
  // and both answer null.
  for (int outside : {-1, 2})
    EXPECT_EQ(containerTemplate->GetExtension(outside), nullptr) << outside;
  containerTemplate->ClearExtensions();
  EXPECT_EQ(containerTemplate->GetExtensionCount(), 0);
}

TEST_F(KitTemplateTest, TemplateFilesAndTheirExtends) {
  const std::string local = Write("secret.txt", "SECRET");
  // In the first case the comment and the loose text are passed over, and X is left out because
  // its parent is "other" and not "template". An extends without the attribute still adds an
  // entry, an empty one. In the entity case the internal entity expands to I, while x&leak; keeps
  // just its x.
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"A, B, D",
       R"(<templates><template><extends template="A"/><!-- c --><extends template="B"/>text</template>)"
       R"(<other><extends template="X"/></other><template><extends template="D"/></template></templates>)",
       {"kept", "A", "B", "D"}},
      {"extends without template", "<templates><template><extends/></template></templates>", {"kept", ""}},
      {"another root", "<catalog><template><extends template=\"A\"/></template></catalog>", {"kept"}},
      {"not XML", "<templates>", {"kept"}},
      // An external entity on a local file and a DTD on a network address give nothing.
      {"external entity and remote DTD",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE templates SYSTEM \"http://192.0.2.1/templates.dtd\" [\n"
       "<!ENTITY leak SYSTEM \"file://" +
           local +
           "\">\n<!ENTITY inner \"I\">\n]>\n"
           "<templates><template><extends template=\"&inner;\"/><extends template=\"x&leak;\"/></template></templates>",
       {"kept", "I", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Parse(c.text), c.names);
  }
  KFbxContainerTemplate* containerTemplate = KFbxContainerTemplate::Create(mManager, "t");
  // Unlike in Parse, this list starts empty, so a missing file has to leave it empty.
  std::vector<KString> list;
  containerTemplate->ParseTemplateFile((mDir / "missing.xml").c_str(), list);
  EXPECT_TRUE(list.empty());
  EXPECT_STREQ(KFbxContainerTemplate::GetNodeAttribute(nullptr, "template").Text(), "");
  EXPECT_STREQ(KFbxContainerTemplate::GetNodeContent(nullptr).Text(), "");
}

}  // namespace
