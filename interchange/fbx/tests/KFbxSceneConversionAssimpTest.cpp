// A scene converted to another axis system and unit, checked with an
// independent reader: a Y-up metre scene holding a mesh under a rotated and
// scaled hierarchy and the same scene converted to Z-up centimetres (under
// a conversion root node) are written as ASCII FBX 7200; the assimp tool's
// reading of each gives world-space vertices, which, scaled by each file's
// "UnitScaleFactor", must differ only by the axis change.

#include "KitFbxWriterFixture.h"

#include "interchange/io/KFbxSceneReroot.h"

#include <cmath>
#include <regex>
#include <unistd.h>

namespace {

// World-space vertices of every mesh of assimp's JSON export, one "x y z"
// line each: node transforms (row-major, column vectors) multiplied down
// from the root.
const char kConversionWorldVertices[] =
    "import json,sys\n"
    "d=json.load(open(sys.argv[1]))\n"
    "def mul(a,b): return [sum(a[4*r+k]*b[4*k+c] for k in range(4)) for r in range(4) for c in range(4)]\n"
    "def walk(n,m):\n"
    "  m=mul(m,n['transformation'])\n"
    "  for i in n.get('meshes',[]):\n"
    "    v=d['meshes'][i]['vertices']\n"
    "    for j in range(0,len(v),3):\n"
    "      p=[v[j],v[j+1],v[j+2],1.0]\n"
    "      print(' '.join(repr(sum(m[4*r+k]*p[k] for k in range(4))) for r in range(3)))\n"
    "  for c in n.get('children',[]): walk(c,m)\n"
    "walk(d['rootnode'],[1.0 if r==c else 0.0 for r in range(4) for c in range(4)])\n";

class KitSceneConversionAssimpTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
    KitFbxWriterTest::SetUp();
  }

  KFbxScene* MakeScene() {
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    scene->GetGlobalSettings()->SetAxisSystem(KFbxAxisConvention(KFbxAxisConvention::eYUp));
    KFbxUnitScale metres;
    metres.scaleFactor = 100.0;
    scene->GetGlobalSettings()->SetSystemUnit(metres);
    KFbxNode* group = kitfbx::AddNode(scene, scene->GetRootNode(), "Group", nullptr);
    kitfbx::SetVector(group->LclTranslation, 1, 2, 3);
    kitfbx::SetVector(group->LclRotation, 30, 45, 0);
    kitfbx::SetVector(group->LclScaling, 2, 2, 2);
    KFbxNode* arm = kitfbx::AddNode(scene, group, "Arm", nullptr);
    kitfbx::SetVector(arm->LclTranslation, 0.5, 0, -1);
    kitfbx::SetVector(arm->LclRotation, 0, 0, 60);
    kitfbx::SetVector(arm->LclScaling, 1, 3, 0.5);
    kitfbx::AddNode(scene, arm, "Box", kitfbx::MakeCube(scene, "BoxMesh"));
    return scene;
  }

  // World vertices of the file as assimp reads it, times the file's unit.
  std::vector<KFbxVector4> WorldVertices(const std::string& fbx) {
    std::ifstream in(fbx);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch unit;
    const std::string body = text.str();
    EXPECT_TRUE(
        std::regex_search(body, unit, std::regex("\"UnitScaleFactor\", \"double\", \"Number\", \"\",([-0-9.eE+]+)")))
        << fbx;
    const double scale = unit.empty() ? 1.0 : std::stod(unit[1].str());
    const std::string json = fbx + ".json", script = (mDir / "world.py").string();
    std::ofstream(script) << kConversionWorldVertices;
    std::string output;
    EXPECT_TRUE(
        kitfbx::RunTool(std::string(kittool::kAssimp) + " export '" + fbx + "' '" + json + "' -fassjson", output))
        << output;
    EXPECT_TRUE(kitfbx::RunTool(DN_PYTHON3 " '" + script + "' '" + json + "'", output)) << output;
    std::istringstream lines(output);
    std::vector<KFbxVector4> points;
    for (double x, y, z; lines >> x >> y >> z;)
      points.push_back(KFbxVector4(x * scale, y * scale, z * scale));
    return points;
  }
};

TEST_F(KitSceneConversionAssimpTest, ConvertedSceneDiffersOnlyByTheAxisChange) {
  KFbxScene* scene = MakeScene();
  const std::string metres = WriteWith(scene, "metres.fbx", KFbx7Writer::eASCII, "");
  KFbxUnitScale centimetres;
  const KFbxAxisConvention yUp(KFbxAxisConvention::eYUp), zUp(KFbxAxisConvention::eZUp);
  ASSERT_TRUE(KFbxConvertSceneUnderRoot(scene, zUp, centimetres));
  const std::string converted = WriteWith(scene, "centimetres.fbx", KFbx7Writer::eASCII, "");

  const std::vector<KFbxVector4> before = WorldVertices(metres), after = WorldVertices(converted);
  ASSERT_GE(before.size(), 8u);
  ASSERT_EQ(after.size(), before.size());
  KFbxAffineMat44 m;
  zUp.GetConversionMatrix(yUp, m);
  double moved = 0.0;
  for (size_t i = 0; i < before.size(); ++i) {
    const KFbxVector4 expected = m.MultiplyVector(before[i]);
    for (int c = 0; c < 3; ++c)
      moved = std::max(moved, std::fabs(after[i][c] - before[i][c]));
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(after[i][c], expected[c], 1e-6 * std::max(1.0, std::fabs(expected[c]))) << "vertex " << i << " " << c;
  }
  EXPECT_GT(moved, 1.0) << "the axis change moves the vertices";
}

}  // namespace
