// Skinning against an independent reader (the assimp tool): the written rig
// gives assimp its bone names, per-vertex weights and bone offsets (the
// inverse link matrices, the mesh being at the origin); and the kit reads
// the skin, clusters and limb nodes of assimp's FBX export of a BVH walk
// with the weights assimp reports for the same walk.

#include "KitFbxSkinRigFixture.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

const char* const kAssimp = "/usr/bin/assimp";

// A mesh's bones in assimp's JSON dump, flattened by a short script: per bone
// "B name m00 ... m33" (assimp's row-major offset), then "W x y z weight"
// per weighted vertex (the vertex position, since assimp splits vertices).
const char* const kFlatten =
    "import json,sys\n"
    "d=json.load(open(sys.argv[1]))\n"
    "for m in d['meshes']:\n"
    "  v=m['vertices']\n"
    "  for b in m.get('bones',[]):\n"
    "    print('B',b['name'],*b['offsetmatrix'])\n"
    "    for i,w in b['weights']: print('W',repr(v[3*i]),repr(v[3*i+1]),repr(v[3*i+2]),repr(w))\n";

struct AssimpBone {
  double offset[16] = {};
  std::vector<std::pair<KFbxVector4, double>> weights;
};

bool AssimpBones(const std::string& json, const std::filesystem::path& dir, std::map<std::string, AssimpBone>& bones,
                 std::string& output) {
  const std::string script = (dir / "flatten.py").string();
  std::ofstream(script) << kFlatten;
  if (!kitfbx::RunTool(DN_PYTHON3 " '" + script + "' '" + json + "'", output)) return false;
  std::istringstream lines(output);
  std::string kind;
  AssimpBone* current = nullptr;
  while (lines >> kind) {
    if (kind == "B") {
      std::string name;
      lines >> name;
      current = &bones[name];
      for (double& value : current->offset)
        lines >> value;
    } else if (kind == "W" && current) {
      double x, y, z, w;
      lines >> x >> y >> z >> w;
      current->weights.emplace_back(KFbxVector4(x, y, z), w);
    } else {
      return false;
    }
  }
  return true;
}

bool SamePosition(const KFbxVector4& a, const KFbxVector4& b) {
  return std::fabs(a[0] - b[0]) < 1e-4 && std::fabs(a[1] - b[1]) < 1e-4 && std::fabs(a[2] - b[2]) < 1e-4;
}

// The weight of the control point at that position (within 1e-4), -1 when
// the cluster does not hold it.
double ClusterWeightAt(KFbxCluster* cluster, const KFbxGeometryBase* geometry, const KFbxVector4& at) {
  for (int i = 0; i < cluster->GetControlPointIndexCount(); ++i) {
    const KFbxVector4 point = geometry->ControlPointData()[cluster->GetControlPointIndices()[i]];
    if (SamePosition(point, at)) return cluster->GetControlPointWeights()[i];
  }
  return -1.0;
}

class KitFbxRigAssimpTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    if (::access(kAssimp, X_OK) != 0 || ::access(DN_PYTHON3, X_OK) != 0)
      GTEST_SKIP() << "assimp (assimp-utils) or python3 is not installed";
    KitFbxWriterTest::SetUp();
  }
};

TEST_F(KitFbxRigAssimpTest, WrittenRigGivesBonesWeightsAndOffsets) {
  kitfbx::RigTruth truth;
  // No constraint: the tool reads every connection record but "PP" as kind,
  // id, id, so it fails on the property name of the constrained object's
  // property-to-object ("PO") record (owner id, property name, object id).
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth, true, false);
  const std::string path = WriteWith(scene, "rig.fbx", KFbx7Writer::eASCII, "");
  const std::string json = (mDir / "rig.json").string();
  std::string output;
  ASSERT_TRUE(kitfbx::RunTool(std::string(kAssimp) + " export '" + path + "' '" + json + "' -fassjson", output))
      << output;
  std::map<std::string, AssimpBone> bones;
  ASSERT_TRUE(AssimpBones(json, mDir, bones, output)) << output;
  ASSERT_EQ(bones.size(), 2u) << output;
  const KFbxClassHandle meshClass = KFbxMesh::ClassId();
  auto* mesh = static_cast<KFbxMesh*>(scene->GetSrcObject(&meshClass, 0));
  auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSkin));
  const char* const names[2] = {"Hips", "Spine"};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(names[c]);
    ASSERT_TRUE(bones.count(names[c]));
    const AssimpBone& bone = bones[names[c]];
    // assimp's offset is the inverse link matrix, transposed (column vectors).
    const KFbxAffineMat44 inverse = truth.links[c].Inverse();
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(bone.offset[r * 4 + k], inverse.Get(k, r), 1e-5) << r << " " << k;
    // Every weighted vertex is a control point of the cluster with its weight.
    std::set<int> seen;
    for (const auto& [position, weight] : bone.weights) {
      const double expected = ClusterWeightAt(skin->GetCluster(c), mesh, position);
      EXPECT_NEAR(weight, expected, 1e-6);
      for (size_t i = 0; i < truth.indices[c].size(); ++i)
        if (SamePosition(mesh->ControlPointData()[truth.indices[c][i]], position)) seen.insert(truth.indices[c][i]);
    }
    EXPECT_EQ(seen.size(), truth.indices[c].size());
  }
}

const char* const kWalk =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
    "Yrotation\n  JOINT Spine\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n    JOINT Head\n"
    "    {\n      OFFSET 0 5 1\n      CHANNELS 3 Zrotation Xrotation Yrotation\n      End Site\n      {\n        "
    "OFFSET "
    "0 3 0\n      }\n    }\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.0333333\n1 2 3 0 0 0 0 0 0 0 0 0\n"
    "1 2 4 90 0 0 10 0 0 0 0 0\n";

TEST_F(KitFbxRigAssimpTest, KitReadsAssimpsWalkWithItsWeights) {
  const std::string bvh = (mDir / "walk.bvh").string();
  std::ofstream(bvh) << kWalk;
  const std::string fbx = (mDir / "walk.fbx").string();
  const std::string json = (mDir / "walk.json").string();
  std::string output;
  ASSERT_TRUE(kitfbx::RunTool(std::string(kAssimp) + " export '" + bvh + "' '" + fbx + "' -ffbxa", output)) << output;
  ASSERT_TRUE(kitfbx::RunTool(std::string(kAssimp) + " export '" + bvh + "' '" + json + "' -fassjson", output))
      << output;
  std::map<std::string, AssimpBone> bones;
  ASSERT_TRUE(AssimpBones(json, mDir, bones, output)) << output;
  ASSERT_FALSE(bones.empty());

  std::string error;
  KFbxScene* read = kitfbx::ImportFile(mManager, fbx, error);
  ASSERT_NE(read, nullptr) << error;

  // assimp writes no model for the walk's root joint "Hips" (its cluster and
  // curves name an id without an object), so that cluster has no link.
  for (const char* limb : {"Spine", "Head", "EndSite_Head"}) {
    KFbxNode* node = read->FindNode(KString(limb));
    ASSERT_NE(node, nullptr) << limb;
    ASSERT_NE(node->GetNodeAttribute(), nullptr) << limb;
    EXPECT_TRUE(node->GetNodeAttribute()->Is(KFbxSkeleton::ClassId())) << limb;
  }
  const KFbxClassHandle skinClass = KFbxSkin::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&skinClass), 1);
  auto* skin = static_cast<KFbxSkin*>(read->GetSrcObject(&skinClass, 0));
  KFbxGeometry* geometry = skin->GetGeometry();
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(skin->GetClusterCount(), int(bones.size()));
  for (int c = 0; c < skin->GetClusterCount(); ++c) {
    KFbxCluster* cluster = skin->GetCluster(c);
    const std::string name = cluster->GetLink() ? cluster->GetLink()->GetName() : "Hips";
    SCOPED_TRACE(name);
    ASSERT_TRUE(bones.count(name));
    for (const auto& [position, weight] : bones[name].weights)
      EXPECT_NEAR(ClusterWeightAt(cluster, geometry, position), weight, 1e-6);
  }
}

}  // namespace
