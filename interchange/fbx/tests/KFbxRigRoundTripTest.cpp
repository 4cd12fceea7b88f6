// The skinned rig written in every file form and read back: skin weights,
// cluster matrices (the file holds T . L^-1), the bind pose, the shape's
// absolute points with "DeformPercent", selection members, binding entries,
// the cache, the generic node and the weighted map.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"

#include <cmath>

namespace {

// Writes one reference rig scene in a chosen file form, imports the file again and compares the
// result with values noted while the scene was built. MakeSkinRigScene fills both the scene and a
// RigTruth, WriteForm picks the writer and ReadBack imports the path it returns. The parameterised
// test runs the full comparison for each FBX 7 and 6.1 form. A separate test covers 5800 files,
// where names of attributes and clusters are the point of interest.
struct RigForm {
  const char* name;
  bool fbx6;
  int format;
  const char* tag;
};

void PrintTo(const RigForm& form, std::ostream* out) { *out << form.name; }

// Compares element by element with non-fatal checks, so one run reports each differing cell with
// its row and column and the caller carries on.
void ExpectMatrixNear(const KFbxAffineMat44& a, const KFbxAffineMat44& b, double tolerance, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << what << " (" << r << ", " << c << ")";
}

// Asks the scene only for objects of T's class, which is what makes the static_cast valid. A null
// name accepts the first one found; otherwise the name must match exactly. The result is null when
// nothing matches, so callers assert on it before use.
template <typename T> T* FirstOf(KFbxScene* scene, const char* name = nullptr) {
  const KFbxClassHandle classId = T::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&classId); ++i) {
    KFbxObject* object = scene->GetSrcObject(&classId, i);
    if (object && (!name || KString(object->GetName()) == KString(name))) return static_cast<T*>(object);
  }
  return nullptr;
}

class KitFbxRigTest : public KitFbx6WriterTest {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }

  // The flag and the format belong together: format is a KFbx7Writer value when fbx6 is false and
  // a KFbx6Writer value when it is true. A new RigForm must keep them paired.
  std::string WriteForm(KFbxScene* scene, const RigForm& form, const char* name) {
    if (!form.fbx6) return WriteWith(scene, name, form.format, form.tag);
    return Write6(scene, name, form.format, form.tag);
  }

  KFbxScene* ReadBack(const std::string& path) { return kitfbx::ImportExpected(mManager, path); }
};

class KitFbxRigRoundTrip : public KitFbxRigTest, public ::testing::WithParamInterface<RigForm> {};

TEST_P(KitFbxRigRoundTrip, RigComesBack) {
  const RigForm& form = GetParam();
  kitfbx::RigTruth truth;
  // The call fills truth as well as building the scene, so the expected numbers below come from
  // the same place as the written ones.
  KFbxScene* written = kitfbx::MakeSkinRigScene(mManager, truth);
  KFbxScene* read = ReadBack(WriteForm(written, form, "rig.fbx"));
  ASSERT_NE(read, nullptr);

  KFbxNode* body = read->FindNode(KString("Body"));
  ASSERT_NE(body, nullptr);
  // The class is asserted before the cast on the next line, because a node attribute may be of
  // another type.
  ASSERT_TRUE(body->GetNodeAttribute() && body->GetNodeAttribute()->Is(KFbxMesh::ClassId()));
  auto* mesh = static_cast<KFbxMesh*>(body->GetNodeAttribute());

  // Skin and clusters.
  ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSkin), 1);
  auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSkin));
  EXPECT_EQ(skin->GetDeformAccuracy(), 25.0);
  ASSERT_EQ(skin->GetClusterCount(), 2);
  // Cluster order is part of the check: entry c here goes with truth.indices[c], truth.weights[c]
  // and truth.links[c].
  const char* const bones[2] = {"Hips", "Spine"};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(bones[c]);
    KFbxCluster* cluster = skin->GetCluster(c);
    ASSERT_NE(cluster->GetLink(), nullptr);
    EXPECT_STREQ(cluster->GetLink()->GetName(), bones[c]);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eNormalize);
    // A fatal check, since the loop below indexes the cluster's raw arrays up to the expected
    // size.
    ASSERT_EQ(cluster->GetControlPointIndexCount(), int(truth.indices[c].size()));
    for (size_t i = 0; i < truth.indices[c].size(); ++i) {
      EXPECT_EQ(cluster->GetControlPointIndices()[i], truth.indices[c][i]);
      EXPECT_NEAR(cluster->GetControlPointWeights()[i], truth.weights[c][i], 1e-6);
    }
    // The reader has to multiply the stored product by the link matrix to regain the transform,
    // which adds rounding. That is why 1e-9 is allowed here while the pose matrices below must
    // agree to 1e-12.
    ExpectMatrixNear(cluster->GetTransformMatrix(), truth.transform, 1e-9, "transform");
    ExpectMatrixNear(cluster->GetTransformLinkMatrix(), truth.links[c], 1e-9, "link");
  }

  // Bind pose.
  ASSERT_EQ(read->GetPoseCount(), 1);
  auto* pose = static_cast<KFbxPose*>(read->GetPose(0));
  EXPECT_TRUE(pose->IsBindPose());
  ASSERT_EQ(pose->GetCount(), 3);
  const char* const posed[3] = {"Body", "Hips", "Spine"};
  // Parallel to the names above: the mesh node is posed with the cluster transform and each bone
  // with its own link matrix.
  const KFbxAffineMat44* matrices[3] = {&truth.transform, &truth.links[0], &truth.links[1]};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(pose->GetNode(i), nullptr);
    EXPECT_STREQ(pose->GetNode(i)->GetName(), posed[i]);
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(pose->GetMatrix(i).Data()[k], matrices[i]->Data()[k], 1e-12) << posed[i] << " " << k;
    EXPECT_FALSE(pose->IsLocalMatrix(i));
  }

  // The shape, absolute again.
  ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
  auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, KFbxDeformer::eBlendShape));
  ASSERT_EQ(blendShape->GetChannelCount(), 1);
  KFbxBlendShapeChannel* channel = blendShape->GetChannel(0);
  ASSERT_EQ(channel->GetTargetShapeCount(), 1);
  ASSERT_EQ(channel->GetFullWeightCount(), 1);
  EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
  // 7.1 files carry it on the geometry's property named like the shape.
  if (!form.fbx6) {
    // Only the FBX 7 forms are held to this value; the 6.1 forms pass through without it.
    EXPECT_EQ(channel->DeformPercent.GetDouble(), 25.0);
  }
  KFbxShape* shape = channel->GetTargetShape(0);
  ASSERT_EQ(shape->ControlPointCount(), mesh->ControlPointCount());
  for (int i = 0; i < mesh->ControlPointCount(); ++i) {
    // Only point 3 was moved, so the other shape points must equal the mesh's own points. Offsets
    // left unconverted would show up as values near zero there.
    const KFbxVector4 expected = i == 3 ? truth.movedPoint : mesh->ControlPointData()[i];
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(shape->ControlPointData()[i][k], expected[k]) << i;
  }

  // The parent constraint and its offsets.
  auto* pin = FirstOf<KFbxConstraintParent>(read, "Pin");
  ASSERT_NE(pin, nullptr);
  ASSERT_EQ(pin->GetSourceCount(), 1);
  KFbxObject* hips = pin->GetSource(0);
  ASSERT_NE(hips, nullptr);
  EXPECT_STREQ(hips->GetName(), "Hips");
  EXPECT_EQ(pin->GetConstrainedObject(), body);
  // Each axis has its own value, 1, 2, 3 for translation and 10, 20, 30 for rotation, so swapped
  // axes or swapped offset kinds fail.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pin->GetTranslationOffset(hips)[k], k + 1.0);
    EXPECT_EQ(pin->GetRotationOffset(hips)[k], 10.0 * (k + 1));
  }

  // Selections, bindings, cache, generic node, weighted map.
  auto* set = FirstOf<KFbxSelectionSet>(read);
  ASSERT_NE(set, nullptr);
  std::vector<KFbxSelectionNode*> nodes;
  std::vector<KFbxObject*> others;
  // Splits the set into selection nodes and plain objects. The rig has one of each, both about
  // Body: the node itself, and a selection of its vertices 1 and 2.
  set->GetMembersByKind(nodes, others);
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_STREQ(others[0]->GetName(), "Body");
  EXPECT_EQ(nodes[0]->mVertexIndexArray, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(nodes[0]->GetObject(), body);
  auto* table = FirstOf<KFbxBindingTable>(read);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->CountEntries(), 2);
  EXPECT_STREQ(table->EntryAt(1).GetSource(), "Opacity");
  EXPECT_STREQ(table->EntryAt(1).GetDestination(), "alpha");
  EXPECT_STREQ(table->EntryAt(1).GetEntryType(false).Text(), "FbxSemanticEntry");
  EXPECT_NE(FirstOf<KFbxImplementation>(read), nullptr);
  EXPECT_NE(FirstOf<KFbxCache>(read, "PointCache"), nullptr);
  EXPECT_NE(FirstOf<KFbxGenericNode>(read, "Helper"), nullptr);
  auto* map = FirstOf<KFbxGeometryWeightedMap>(read);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetValues(), nullptr);
  // Source 1 has a single link, to destination 5 with weight 0.5. With six destinations that is
  // the last valid index, so an index shifted up by one would leave the range.
  EXPECT_EQ(map->GetValues()->GetCount(KFbxIndexWeightTable::eSource), 2);
  EXPECT_EQ(map->GetValues()->GetCount(KFbxIndexWeightTable::eDestination), 6);
  ASSERT_EQ(map->GetValues()->GetLinkCount(KFbxIndexWeightTable::eSource, 1), 1);
  EXPECT_EQ(map->GetValues()->GetLink(KFbxIndexWeightTable::eSource, 1, 0)->mIndex, 5);
  EXPECT_EQ(map->GetValues()->GetLink(KFbxIndexWeightTable::eSource, 1, 0)->mWeight, 0.5);
}

// The name becomes part of the test name, so it must be unique in this list and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbxRigRoundTrip,
                         ::testing::Values(RigForm{"Fbx7200Ascii", false, KFbx7Writer::eASCII, ""},
                                           RigForm{"Fbx7200Binary", false, KFbx7Writer::eBINARY, ""},
                                           RigForm{"Fbx7100Ascii", false, KFbx7Writer::eASCII, "FBX201100"},
                                           RigForm{"Fbx6100Ascii", true, KFbx6Writer::eASCII, ""},
                                           RigForm{"Fbx6100Binary", true, KFbx6Writer::eBINARY, ""},
                                           RigForm{"Fbx6100V7", true, KFbx6Writer::eASCII, "FBX200900v7"},
                                           RigForm{"Fbx6100Older", true, KFbx6Writer::eBINARY, "FBX200611"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A 5800 file names a model's attribute and a skin link only through the
// model and the link's node: the attributes come back named after their
// models and the clusters after their links, in both forms.
TEST_F(KitFbxRigTest, LegacyFileNamesAttributesAndClusters) {
  KFbxLegacyReaderInitialize();
  for (int format : {int(KFbxLegacyWriter::eASCII), int(KFbxLegacyWriter::eBINARY)}) {
    SCOPED_TRACE(format);
    // Truth and scene are built anew for each format, so the second pass doesn't depend on what
    // the first write did.
    kitfbx::RigTruth truth;
    KFbxScene* written = kitfbx::MakeSkinRigScene(mManager, truth);
    // The comparison with 0 only chooses a file name, which keeps the two outputs apart; the
    // writer receives format itself.
    KFbxScene* read = ReadBack(WriteLegacy(written, format == 0 ? "rig5800a.fbx" : "rig5800b.fbx", format));
    ASSERT_NE(read, nullptr);
    for (const char* name : {"Body", "Hips", "Spine"}) {
      KFbxNode* node = read->FindNode(KString(name));
      ASSERT_NE(node, nullptr) << name;
      ASSERT_NE(node->GetNodeAttribute(), nullptr) << name;
      EXPECT_STREQ(node->GetNodeAttribute()->GetName(), name);
    }
    // The loop above has already asserted that Body and its attribute exist.
    auto* mesh = static_cast<KFbxMesh*>(read->FindNode(KString("Body"))->GetNodeAttribute());
    ASSERT_TRUE(mesh->Is(KFbxMesh::ClassId()));
    ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSkin), 1);
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSkin));
    ASSERT_EQ(skin->GetClusterCount(), 2);
    const char* const bones[2] = {"Hips", "Spine"};
    for (int c = 0; c < 2; ++c) {
      KFbxCluster* cluster = skin->GetCluster(c);
      // The cluster's own name is compared with the bone's name, and the link is then checked
      // separately, so a right name on an unlinked cluster still fails.
      EXPECT_STREQ(cluster->GetName(), bones[c]);
      ASSERT_NE(cluster->GetLink(), nullptr) << bones[c];
      EXPECT_STREQ(cluster->GetLink()->GetName(), bones[c]);
    }
  }
}
