// A connection that would make a node its own ancestor, added to a valid
// file of the FBX 7.2 and 6.1 forms, is refused with a warning: the read
// succeeds and the node tree stays a tree.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/io/KFbxImporter.h"

#include <set>

namespace {

// Every node reachable below the root, each visited once; false when a node
// is met twice (a cycle or a node under two parents).
bool IsTree(KFbxNode* node, std::set<KFbxNode*>& seen) {
  if (!seen.insert(node).second) return false;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (!IsTree(node->GetChild(i), seen)) return false;
  return true;
}

struct CycleCase {
  const char* name;
  int form;  // 7: FBX 7.2, 6: FBX 6.1
  // The connection lines added at the end of the connections block.
  const char* lines;
};

void PrintTo(const CycleCase& c, std::ostream* out) { *out << c.name; }

class KitFbxNodeCycleTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<CycleCase> {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbxReadersInitialize();
  }
};

// The id of a named model in a 7.x file: the number after "Model: ".
std::string ModelId(const std::string& text, const std::string& name) {
  const size_t line = text.rfind("Model: ", text.find("\"Model::" + name + "\""));
  return text.substr(line + 7, text.find(',', line) - line - 7);
}

TEST_P(KitFbxNodeCycleTest, RefusedWithAWarning) {
  const CycleCase& c = GetParam();
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  std::string path;
  if (c.form == 7)
    path = WriteWith(scene, "tree.fbx", KFbx7Writer::eASCII, "");
  else
    path = Write6(scene, "tree.fbx", KFbx6Writer::eASCII, "");
  std::string text = kitfbx::ReadText(path);
  std::string lines = c.lines;
  for (const char* name : {"Group", "A", "B"}) {
    const std::string key = std::string("$") + name;
    for (size_t at = lines.find(key); at != std::string::npos; at = lines.find(key))
      lines.replace(at, key.size(), ModelId(text, name));
  }
  const size_t connections = text.find("\nConnections:  {");
  ASSERT_NE(connections, std::string::npos) << text;
  const size_t end = text.find("\n}", connections);
  text.insert(end, "\n" + lines);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1)) << importer->GetError().GetLastErrorText();
  ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
  const KString warnings = importer->GetStatusText();
  importer->Delete();
  EXPECT_NE(std::string(warnings.Text()).find("refused: the node would be its own ancestor"), std::string::npos)
      << warnings.Text() << "\n"
      << text;
  std::set<KFbxNode*> seen;
  EXPECT_TRUE(IsTree(read->GetRootNode(), seen));
  KFbxNode* group = read->FindNode(KString("Group"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), read->GetRootNode());
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbxNodeCycleTest,
                         ::testing::Values(CycleCase{"Root7", 7, "\tC: \"OO\",0,$A"},
                                           CycleCase{"Reversed7", 7, "\tC: \"OO\",$Group,$A\n\tC: \"OO\",$A,$Group"},
                                           CycleCase{"Reversed6", 6,
                                                     "\tConnect: \"OO\", \"Model::Group\", \"Model::A\""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
