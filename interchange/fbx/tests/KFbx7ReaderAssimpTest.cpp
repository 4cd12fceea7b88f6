// The FBX 7 reader on files the kit did not write: ASCII FBX 7500 exported
// by the assimp tool from an OBJ (two quads, UVs, two materials) and from a
// small BVH. Node and animation stack names must agree with assimp's own
// reading of the same FBX files (its JSON export), and one curve's keys with
// the file's "KeyTime" and "KeyValueFloat".

#include "KitFbxWriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/io/KFbxImporter.h"

#include <regex>
#include <unistd.h>

namespace {

const char kReaderObj[] =
    "mtllib q.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "o Left\nusemtl red\nf 1/1 2/2 3/3 4/4\n"
    "o Right\nusemtl blue\nf 2/1 5/2 6/3 3/4\n";
const char kReaderMtl[] = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
const char kReaderBvh[] =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
    "Yrotation\n"
    "  JOINT Knee\n  {\n    OFFSET 0 -10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.0333333\n"
    "0 0 0 0 0 0 0 0 0\n1 2 3 10 0 0 5 0 0\n2 4 6 20 0 0 10 0 0\n";

// Node names below the root (depth first) and animation names of assimp's
// JSON export, one per line: "node <name>" / "anim <name>".
const char kReaderJsonNames[] =
    "import json,sys\n"
    "d=json.load(open(sys.argv[1]))\n"
    "def walk(n):\n"
    "  for c in n.get('children',[]):\n"
    "    print('node '+c['name']); walk(c)\n"
    "walk(d['rootnode'])\n"
    "for a in d.get('animations',[]): print('anim '+a['name'])\n";

void ReaderCollectNames(KFbxNode* node, std::string& out) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    out += std::string("node ") + node->GetChild(i)->GetName() + "\n";
    ReaderCollectNames(node->GetChild(i), out);
  }
}

std::vector<double> ReaderArrayAfter(const std::string& text, size_t from, const char* field) {
  const size_t at = text.find(field, from);
  std::vector<double> values;
  if (at == std::string::npos) return values;
  const size_t start = text.find("a:", at) + 2;
  const size_t end = text.find('}', start);
  std::string list = text.substr(start, end - start);
  for (char& c : list)
    if (c == ',') c = ' ';
  std::istringstream in(list);
  for (double v; in >> v;)
    values.push_back(v);
  return values;
}

class KitFbx7ReaderAssimpTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
    KitFbxWriterTest::SetUp();
    KFbxFbxReadersInitialize();
  }

  std::string Put(const char* name, const char* text) {
    const std::string path = (mDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Exports source to ASCII FBX with assimp, reads it with the kit, and checks
  // the names against assimp's JSON of the same FBX file.
  KFbxScene* ReadThroughAssimp(const std::string& source, const std::string& fbx) {
    std::string output;
    EXPECT_TRUE(
        kitfbx::RunTool(std::string(kittool::kAssimp) + " export '" + source + "' '" + fbx + "' -ffbxa", output))
        << output;
    const std::string json = fbx + ".json";
    EXPECT_TRUE(
        kitfbx::RunTool(std::string(kittool::kAssimp) + " export '" + fbx + "' '" + json + "' -fassjson", output))
        << output;
    const std::string script = Put("names.py", kReaderJsonNames);
    std::string expected;
    EXPECT_TRUE(kitfbx::RunTool(DN_PYTHON3 " '" + script + "' '" + json + "'", expected)) << expected;

    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    EXPECT_TRUE(importer->Initialize(fbx.c_str(), -1)) << importer->GetError().GetLastErrorText();
    int major = 0, minor = 0, revision = 0;
    importer->GetVersionNumbers(major, minor, revision);
    EXPECT_EQ(major * 1000 + minor * 100 + revision, 7500);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
    importer->Delete();

    std::string names;
    ReaderCollectNames(scene->GetRootNode(), names);
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i)
      names += std::string("anim ") + scene->GetSrcObject(&stackClass, i)->GetName() + "\n";
    EXPECT_EQ(names, expected);
    return scene;
  }
};

TEST_F(KitFbx7ReaderAssimpTest, ObjExportReadsWithAssimpsNodeNames) {
  Put("q.mtl", kReaderMtl);
  KFbxScene* scene = ReadThroughAssimp(Put("q.obj", kReaderObj), (mDir / "q.fbx").string());
  EXPECT_NE(scene->FindNode(KString("Left")), nullptr);
  EXPECT_NE(scene->FindNode(KString("Right")), nullptr);
}

TEST_F(KitFbx7ReaderAssimpTest, BvhExportReadsWithItsStackAndCurveKeys) {
  const std::string fbx = (mDir / "s.fbx").string();
  KFbxScene* scene = ReadThroughAssimp(Put("s.bvh", kReaderBvh), fbx);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&stackClass), 1);
  EXPECT_STREQ(scene->GetSrcObject(&stackClass, 0)->GetName(), "Motion");

  // The first curve of the file against the kit's first curve.
  const std::string text = kitfbx::ReadText(fbx);
  const size_t first = text.find("AnimationCurve: ");
  ASSERT_NE(first, std::string::npos);
  const std::vector<double> times = ReaderArrayAfter(text, first, "KeyTime:");
  const std::vector<double> values = ReaderArrayAfter(text, first, "KeyValueFloat:");
  ASSERT_FALSE(times.empty());
  ASSERT_EQ(times.size(), values.size());
  const KFbxClassHandle curveClass = KFbxAnimCurve::ClassId();
  ASSERT_GT(scene->GetSrcObjectCount(&curveClass), 0);
  auto* curve = static_cast<KFbxAnimCurve*>(scene->GetSrcObject(&curveClass, 0));
  ASSERT_EQ(curve->GetKeyCount(), int(times.size()));
  for (size_t k = 0; k < times.size(); ++k) {
    EXPECT_EQ(double(curve->GetKeyTime(int(k)).Get()), times[k]) << k;
    EXPECT_EQ(double(curve->GetKeyValue(int(k))), values[k]) << k;
  }
}

}  // namespace

namespace {

// The file without its "Definitions" section.
std::string ReaderWithoutDefinitions(const std::string& text) {
  const size_t at = text.find("\nDefinitions:");
  if (at == std::string::npos) return text;
  int depth = 0;
  for (size_t k = text.find('{', at); k < text.size(); ++k) {
    depth += text[k] == '{' ? 1 : text[k] == '}' ? -1 : 0;
    if (depth == 0) return text.substr(0, at + 1) + text.substr(k + 1);
  }
  return text;
}

// The file without its lines naming the word, from the first line holding
// from on.
std::string ReaderWithoutLines(const std::string& text, const char* word, const char* from = "") {
  std::istringstream in(text);
  std::string out;
  bool cutting = !*from;
  for (std::string line; std::getline(in, line);) {
    cutting = cutting || line.find(from) != std::string::npos;
    if (!cutting || line.find(word) == std::string::npos) out += line + "\n";
  }
  return out;
}

}  // namespace

// assimp's file of the two-quad OBJ without its "Definitions" section, or
// without "DefaultAttributeIndex" (left to the template's -1 or gone
// altogether), which assimp reads as before, still gives both meshes on
// their nodes as their attributes: the objects and connections say what the
// file holds.
TEST_F(KitFbx7ReaderAssimpTest, FileWithoutDefinitionsOrDefaultAttributeIndexKeepsItsMeshes) {
  Put("q.mtl", kReaderMtl);
  const std::string obj = Put("q.obj", kReaderObj);
  const std::string fbx = (mDir / "q.fbx").string();
  std::string output;
  ASSERT_TRUE(kitfbx::RunTool(std::string(kittool::kAssimp) + " export '" + obj + "' '" + fbx + "' -ffbxa", output))
      << output;
  const std::string text = kitfbx::ReadText(fbx);
  ASSERT_NE(text.find("\nDefinitions:"), std::string::npos);
  ASSERT_NE(text.find("DefaultAttributeIndex"), std::string::npos);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"no-definitions.fbx", ReaderWithoutDefinitions(text)},
               {"no-default-index.fbx", ReaderWithoutLines(text, "DefaultAttributeIndex")},
               {"template-index-only.fbx", ReaderWithoutLines(text, "DefaultAttributeIndex", "Objects:")},
               {"neither.fbx", ReaderWithoutLines(ReaderWithoutDefinitions(text), "DefaultAttributeIndex")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put(c.name, c.text.c_str());
    ASSERT_TRUE(kitfbx::RunTool(std::string(kittool::kAssimp) + " info '" + path + "'", output)) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("Meshes: +2\n"))) << output;
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1)) << importer->GetError().GetLastErrorText();
    KFbxScene* scene = KFbxScene::Create(mManager, c.name);
    EXPECT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
    importer->Delete();
    for (const char* name : {"Left", "Right"}) {
      KFbxNode* node = scene->FindNode(KString(name));
      auto* mesh = node ? static_cast<KFbxMesh*>(node->GetMesh()) : nullptr;
      EXPECT_NE(mesh, nullptr) << name << (node ? " has no mesh" : " is missing");
      if (!mesh) continue;
      EXPECT_EQ(node->GetNodeAttribute(), mesh) << name;
      EXPECT_EQ(mesh->GetPolygonCount(), 1) << name;
      EXPECT_EQ(node->GetMaterialCount(), 1) << name;
    }
  }
}
