// Global transforms of a hierarchy with every transform term against an
// independent reader: the same nodes are written as an ASCII FBX 7200 file,
// the assimp tool dumps its node tree (pivot helper nodes included), and the
// world matrices multiplied down that tree must match the evaluator's.

#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The comparison depends on this external program; the test is skipped when it is not there or
// cannot be run.
const char* const kAssimpDumpTool = "/usr/bin/assimp";

// One row describes a node for both sides: the test sets these values on a scene node and the
// fixture writer prints them to the file. A parent must stand before its children in the table,
// because the test looks it up among the nodes it has already created.
struct AssimpNodeSpec {
  const char* name;
  int parent;  // index in the table, -1 for the scene root
  double t[3], r[3], s[3];
  int order;
  double pre[3], post[3], rotationOffset[3], rotationPivot[3], scalingOffset[3], scalingPivot[3];
};

// Two chains of three levels, rotation orders 0-5; parents scale uniformly
// (the file's matrices compose as plain products).
const AssimpNodeSpec kAssimpNodes[] = {
    {"A",
     -1,
     {1, 2, 3},
     {10, 20, 30},
     {1.5, 1.5, 1.5},
     0,
     {5, 0, -10},
     {0, 15, 0},
     {0.5, 0, 0},
     {1, 1, 0},
     {0, 0.25, 0},
     {0, 0, 1}},
    {"B",
     0,
     {0, 1, 0},
     {-30, 45, 60},
     {0.8, 0.8, 0.8},
     1,
     {0, 30, 0},
     {10, 0, 5},
     {0, 0.5, 0},
     {0, 2, 1},
     {0.5, 0, 0},
     {1, 0, 0}},
    {"C",
     1,
     {2, 0, -1},
     {70, -20, 15},
     {1, 2, 0.5},
     2,
     {-20, 10, 0},
     {0, 0, 30},
     {1, 0, 0},
     {0.5, 0.5, 0.5},
     {0, 0, 0.5},
     {0, 1, 0}},
    {"D",
     -1,
     {-1, 0, 2},
     {25, -35, 80},
     {2, 2, 2},
     3,
     {15, 15, 0},
     {-10, 0, 0},
     {0, 0, 1},
     {0, 1, 0},
     {0, 0, 0},
     {1, 1, 1}},
    {"E",
     3,
     {0.5, 0.5, 0},
     {-60, 10, -45},
     {0.5, 0.5, 0.5},
     4,
     {0, 0, 40},
     {5, 5, 5},
     {0.25, 0, 0},
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 2}},
    {"F",
     4,
     {0, -2, 1},
     {33, 66, -99},
     {1.25, 0.75, 1},
     5,
     {30, 0, 0},
     {0, -25, 0},
     {0, 0, 0},
     {2, 0, 0},
     {0.5, 0.5, 0},
     {0, 1, 0}},
};

// Seventeen significant digits are enough for a double to survive the trip through text, so the
// file carries the same values as the scene nodes.
std::string AssimpTriple(const double v[3]) {
  std::ostringstream out;
  out.precision(17);
  out << v[0] << "," << v[1] << "," << v[2];
  return out.str();
}

// Builds the file in memory in three steps: fixed header and settings, one Model per table row,
// then the connections that form the tree. The terms written here have to stay in step with the
// setters called in the test, or the two sides would describe different nodes.
std::string AssimpFixtureFbx() {
  std::ostringstream fbx;
  fbx << "; FBX 7.2.0 project file\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7200\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
         "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",2\n\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\nObjects:  {\n";
  // The id is incremented before it is printed, so the rows get 1001 to 1006. The connections
  // rebuild the same ids as 1001 plus the row index, so both places must change together.
  int id = 1000;
  for (const AssimpNodeSpec& n : kAssimpNodes) {
    fbx << "\tModel: " << ++id << ", \"Model::" << n.name << "\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n";
    fbx << "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n";
    fbx << "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",0\n";
    fbx << "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\"," << n.order << "\n";
    const struct {
      const char* name;
      const double* v;
    } vectors[] = {{"PreRotation", n.pre},
                   {"PostRotation", n.post},
                   {"RotationOffset", n.rotationOffset},
                   {"RotationPivot", n.rotationPivot},
                   {"ScalingOffset", n.scalingOffset},
                   {"ScalingPivot", n.scalingPivot}};
    for (const auto& v : vectors)
      fbx << "\t\t\tP: \"" << v.name << "\", \"Vector3D\", \"Vector\", \"\"," << AssimpTriple(v.v) << "\n";
    fbx << "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," << AssimpTriple(n.t) << "\n";
    fbx << "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," << AssimpTriple(n.r) << "\n";
    fbx << "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," << AssimpTriple(n.s) << "\n";
    fbx << "\t\t}\n\t}\n";
  }
  fbx << "}\nConnections:  {\n";
  // Child id comes first, then parent id, with 0 standing for the scene root. Row A gives 1001,0
  // and row B, whose parent is index 0, gives 1002,1001.
  for (size_t i = 0; i < std::size(kAssimpNodes); ++i)
    fbx << "\tC: \"OO\"," << 1001 + i << "," << (kAssimpNodes[i].parent < 0 ? 0 : 1001 + kAssimpNodes[i].parent)
        << "\n";
  fbx << "}\n";
  return fbx.str();
}

using AssimpMatrix = std::array<double, 16>;  // column-vector rows

// World matrices by node name from the tool's XML dump.
std::map<std::string, AssimpMatrix> AssimpWorldMatrices(const std::string& dumpPath) {
  std::map<std::string, AssimpMatrix> world;
  // Stack of the node elements currently open, each with its name and world matrix. Pivot helpers
  // are pushed like any other node, so their matrices enter the products of the nodes below them.
  std::vector<std::pair<std::string, AssimpMatrix>> open;
  std::ifstream in(dumpPath);
  std::string line;
  while (std::getline(in, line)) {
    const size_t node = line.find("<Node name=\"");
    if (node != std::string::npos) {
      // The search text is 12 characters long, so this points at the first letter of the name,
      // which runs up to the next quote.
      const size_t start = node + 12;
      // The matrix starts as zeros and is filled in when the node's own matrix is read. That has
      // to happen before its children appear, since they multiply by it.
      open.emplace_back(line.substr(start, line.find('"', start) - start), AssimpMatrix{});
    } else if (line.find("</Node>") != std::string::npos) {
      if (!open.empty()) open.pop_back();
    } else if (line.find("<Matrix4>") != std::string::npos && !open.empty()) {
      AssimpMatrix local{};
      // The reader expects the four rows on the four lines after the opening tag, one row to a
      // line.
      for (int r = 0; r < 4; ++r) {
        std::getline(in, line);
        std::istringstream row(line);
        for (int c = 0; c < 4; ++c)
          row >> local[size_t(4 * r + c)];
      }
      AssimpMatrix parent{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      // The top of the stack is the node being read, so its parent is the entry below. The
      // outermost node has none and keeps the identity.
      if (open.size() >= 2) parent = open[open.size() - 2].second;
      // The parent stands on the left, as column vectors require. For C under B under A this gives
      // A * B * C, because B's entry already holds A * B.
      AssimpMatrix product{};
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          for (int k = 0; k < 4; ++k)
            product[size_t(4 * r + c)] += parent[size_t(4 * r + k)] * local[size_t(4 * k + c)];
      open.back().second = product;
      // Results are keyed by name alone, so a repeated name would keep only the last matrix. The
      // names in the table are all different.
      world[open.back().first] = product;
    }
  }
  return world;
}

class KitEvaluatorAssimpTest : public KitSceneFileTest {};

TEST_F(KitEvaluatorAssimpTest, GlobalTransformsMatchTheToolsWorldMatrices) {
  if (::access(kAssimpDumpTool, X_OK) != 0) GTEST_SKIP() << kAssimpDumpTool << " is not installed (assimp-utils)";
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  std::vector<KFbxNode*> nodes;
  for (const AssimpNodeSpec& n : kAssimpNodes) {
    KFbxNode* node = KFbxNode::Create(scene, n.name);
    (n.parent < 0 ? scene->GetRootNode() : nodes[size_t(n.parent)])->AddChild(node);
    KitSetVector(node->LclTranslation, n.t[0], n.t[1], n.t[2]);
    KitSetVector(node->LclRotation, n.r[0], n.r[1], n.r[2]);
    KitSetVector(node->LclScaling, n.s[0], n.s[1], n.s[2]);
    // This and the next call match the InheritType 0 and RotationActive 1 written to the file for
    // every node.
    node->SetInheritType(0);
    node->SetRotationActive(true);
    node->SetRotationOrder(0, n.order);
    node->SetPreRotation(0, KFbxVector4(n.pre[0], n.pre[1], n.pre[2]));
    node->SetPostRotation(0, KFbxVector4(n.post[0], n.post[1], n.post[2]));
    node->SetRotationOffset(0, KFbxVector4(n.rotationOffset[0], n.rotationOffset[1], n.rotationOffset[2]));
    node->SetRotationPivot(0, KFbxVector4(n.rotationPivot[0], n.rotationPivot[1], n.rotationPivot[2]));
    node->SetScalingOffset(0, KFbxVector4(n.scalingOffset[0], n.scalingOffset[1], n.scalingOffset[2]));
    node->SetScalingPivot(0, KFbxVector4(n.scalingPivot[0], n.scalingPivot[1], n.scalingPivot[2]));
    // Nodes are appended in table order, so a row's parent index is also its index in this vector.
    nodes.push_back(node);
  }
  const std::string fbxPath = (mDir / "fixture.fbx").string(), dumpPath = (mDir / "fixture.xml").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(fbxPath) << AssimpFixtureFbx();
  const std::string command = std::string(kAssimpDumpTool) + " dump '" + fbxPath + "' '" + dumpPath + "' > '" +
                              (mDir / "log.txt").string() + "' 2>&1";
  // A failed run stops the test here, before the dump is parsed; the tool's output is kept in
  // log.txt beside the fixture.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::map<std::string, AssimpMatrix> world = AssimpWorldMatrices(dumpPath);
  // Goes through the table's nodes and not the parsed map, so extra entries for helper nodes are
  // ignored, while a missing table node stops the test.
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(kAssimpNodes[i].name);
    const auto found = world.find(kAssimpNodes[i].name);
    ASSERT_NE(found, world.end());
    // The two sides store matrices transposed to each other, so element (r, c) here is compared
    // with (c, r) of the dump. For example, the x translation is at (3, 0) here and at index 3 of
    // the parsed array. The fourth column is left out of the comparison.
    const KFbxAffineMat44& global = nodes[i]->EvaluateGlobalTransform();
    // The dump prints six decimals of single-precision matrices, and a world
    // matrix is a product of up to 22 of them.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(global.Get(r, c), found->second[size_t(4 * c + r)], 2e-5) << r << "," << c;
  }
}

}  // namespace
