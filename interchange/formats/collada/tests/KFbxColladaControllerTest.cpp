// Skin and morph controllers of the COLLADA reader (clusters, weights, bind
// poses and blend shapes) and its shader effects.
#include "interchange/formats/collada/tests/KitColladaFixture.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/base/documents/KFbxEntryView.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <map>
#include <vector>

namespace {

// A quad geometry "g" (four points), optionally morph targets "t1"/"t2".
std::string ControllerTestGeometries(bool targets = false) {
  // The source and vertices ids are derived from the geometry id, so several geometries can stand
  // in one document without clashing. The accessor reads the points as 4 groups of 3, so each
  // points string must hold twelve numbers.
  auto geometry = [](const char* id, const char* points) {
    return std::string("<geometry id=\"") + id + "\" name=\"" + id + "\"><mesh><source id=\"" + id +
           "-pos\"><float_array>" + points +
           "</float_array><technique_common><accessor count=\"4\" stride=\"3\"/>"
           "</technique_common></source><vertices id=\"" +
           id + "-v\"><input semantic=\"POSITION\" source=\"#" + id +
           "-pos\"/></vertices><polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#" + id +
           "-v\" offset=\"0\"/><vcount>4</vcount><p>0 1 2 3</p></polylist></mesh></geometry>";
  };
  std::string text = "<library_geometries>" + geometry("g", "0 0 0 1 0 0 1 1 0 0 1 0");
  // The targets repeat the quad's x and y and differ only in z, 1 for "t1" and 2 for "t2". A test
  // can thus tell from one z value which target a shape came from.
  if (targets) text += geometry("t1", "0 0 1 1 0 1 1 1 1 0 1 1") + geometry("t2", "0 0 2 1 0 2 1 1 2 0 1 2");
  return text + "</library_geometries>";
}

// A skin controller "k" over source with joints (IDREF_array or Name_array),
// one inverse bind matrix per joint (a translation by -(i+1) along x) and
// the influences vcount / v over weights 1, 0.5, 0.25.
std::string ControllerTestSkin(const std::string& source, const std::string& joints, int jointCount, bool byId,
                               const std::string& vcount, const std::string& v, int vertexCount = 4) {
  // Matrices are written row by row, so the x translation is the fourth number. For i = 2 it is
  // -3, whose inverse puts the joint at x = 3, where kControllerTestJoints places j3 once its
  // nested translations add up.
  std::string matrices;
  for (int i = 0; i < jointCount; ++i)
    matrices += "1 0 0 " + std::to_string(-(i + 1)) + " 0 1 0 0 0 0 1 0 0 0 0 1 ";
  // The element name decides how the joints are looked up: IDREF_array entries match node ids
  // (j1), Name_array entries match sids (s1).
  const char* array = byId ? "IDREF_array" : "Name_array";
  // The bind shape moves by 5 along z, an axis on which neither the joints nor their matrices
  // move, so it can be recognised in the results. Each pair in v is a joint index and a weight
  // index, so "0 1" means the first joint with weight 0.5. The accessor counts come from
  // jointCount, which must equal the number of names in joints.
  return "<controller id=\"k\" name=\"Skin\"><skin source=\"#" + source +
         "\"><bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 5 0 0 0 1</bind_shape_matrix>"
         "<source id=\"k-joints\"><" +
         array + ">" + joints + "</" + array + "><technique_common><accessor count=\"" + std::to_string(jointCount) +
         "\"/></technique_common></source>"
         "<source id=\"k-ibm\"><float_array>" +
         matrices + "</float_array><technique_common><accessor count=\"" + std::to_string(jointCount) +
         "\" stride=\"16\"/></technique_common></source>"
         "<source id=\"k-w\"><float_array>1 0.5 0.25</float_array><technique_common><accessor count=\"3\"/>"
         "</technique_common></source>"
         "<joints><input semantic=\"JOINT\" source=\"#k-joints\"/><input semantic=\"INV_BIND_MATRIX\" "
         "source=\"#k-ibm\"/></joints><vertex_weights count=\"" +
         std::to_string(vertexCount) +
         "\"><input semantic=\"JOINT\" source=\"#k-joints\" offset=\"0\"/><input semantic=\"WEIGHT\" "
         "source=\"#k-w\" offset=\"1\"/><vcount>" +
         vcount + "</vcount><v>" + v +
         "</v></vertex_weights></skin>"
         "</controller>";
}

// Joint nodes j1, j2, j3 (sids s1, s2, s3) at x = 1, 2, 3.
const char* const kControllerTestJoints =
    "<node id=\"j1\" sid=\"s1\" type=\"JOINT\"><translate>1 0 0</translate>"
    "<node id=\"j2\" sid=\"s2\" type=\"JOINT\"><translate>1 0 0</translate>"
    "<node id=\"j3\" sid=\"s3\" type=\"JOINT\"><translate>1 0 0</translate></node></node></node>";

// The node has no transform of its own, so any offset found in its bind pose comes from the
// controller.
std::string ControllerTestInstance(const char* node, const char* url) {
  return std::string("<node id=\"") + node + "\"><instance_controller url=\"#" + url + "\"/></node>";
}

// Returns null for a null geometry and also when the skin count is not exactly one, so a skin
// attached twice fails the caller's check. The cast relies on GetDeformer being asked for eSkin
// deformers only.
KFbxSkin* ControllerTestSkinOf(KFbxGeometry* geometry) {
  if (!geometry || geometry->GetDeformerCount(KFbxDeformer::eSkin) != 1) return nullptr;
  return static_cast<KFbxSkin*>(geometry->GetDeformer(0, KFbxDeformer::eSkin));
}

// Control point -> weight of one cluster.
std::map<int, double> ControllerTestWeights(const KFbxCluster* cluster) {
  // The map makes the comparison independent of the order in which the reader adds influences. A
  // control point listed twice would keep its last weight.
  std::map<int, double> weights;
  for (int i = 0; i < cluster->GetControlPointIndexCount(); ++i)
    weights[cluster->GetControlPointIndices()[i]] = cluster->GetControlPointWeights()[i];
  return weights;
}

class KFbxColladaControllerTest : public KitColladaTest {
protected:
  // Gives null when the node is not found, has no attribute, or carries one that is not a
  // geometry. ControllerTestSkinOf accepts that null, so the two calls can be chained and checked
  // once.
  KFbxGeometry* GeometryOf(KFbxScene* scene, const char* node) {
    KFbxNode* found = Find(scene->GetRootNode(), node);
    return found ? dynamic_cast<KFbxGeometry*>(found->GetNodeAttribute()) : nullptr;
  }
};

TEST_F(KFbxColladaControllerTest, SkinClustersWeightsAndBindPose) {
  // The vcount "1 2 1 1" cuts v into (0 0), (0 1, 1 2), (-1 0) and (2 1). The joint index -1
  // stands for the bind shape instead of a joint, so vertex 2 must turn up in no cluster.
  KFbxScene* scene = Read(SceneDocument(
      ControllerTestGeometries() + "<library_controllers>" +
          ControllerTestSkin("g", "j1 j2 j3", 3, true, "1 2 1 1", "0 0 0 1 1 2 -1 0 2 1") + "</library_controllers>",
      std::string(kControllerTestJoints) + ControllerTestInstance("n", "k")));
  KFbxGeometry* geometry = GeometryOf(scene, "n");
  KFbxSkin* skin = ControllerTestSkinOf(geometry);
  ASSERT_NE(skin, nullptr) << Messages();
  EXPECT_STREQ(skin->GetName(), "Skin");
  ASSERT_EQ(skin->GetClusterCount(), 3);
  const char* const links[3] = {"j1", "j2", "j3"};
  KFbxAffineMat44 bindShape;
  // The document writes the translation in the fourth column, while this matrix class keeps it in
  // row 3. The 5 from the third text row therefore lands at element (3, 2).
  bindShape.SetElement(3, 2, 5.0);
  for (int c = 0; c < 3; ++c) {
    KFbxCluster* cluster = skin->GetCluster(c);
    ASSERT_NE(cluster->GetLink(), nullptr);
    EXPECT_STREQ(cluster->GetLink()->GetName(), links[c]);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eNormalize);
    EXPECT_TRUE(cluster->GetTransformMatrix() == bindShape) << c;
    // The link matrix is the inverse of the inverse bind matrix.
    EXPECT_NEAR(cluster->GetTransformLinkMatrix().GetTranslation()[0], c + 1.0, 1e-9) << c;
  }
  // Vertex 0: (j1, 1); vertex 1: (j1, 0.5), (j2, 0.25); vertex 2: bind shape; vertex 3: (j3, 0.5).
  EXPECT_EQ(ControllerTestWeights(skin->GetCluster(0)), (std::map<int, double>{{0, 1.0}, {1, 0.5}}));
  EXPECT_EQ(ControllerTestWeights(skin->GetCluster(1)), (std::map<int, double>{{1, 0.25}}));
  EXPECT_EQ(ControllerTestWeights(skin->GetCluster(2)), (std::map<int, double>{{3, 0.5}}));

  ASSERT_EQ(scene->GetPoseCount(), 1);
  auto* pose = static_cast<KFbxPose*>(scene->GetPose(0));
  EXPECT_TRUE(pose->IsBindPose());
  EXPECT_STREQ(pose->GetName(), "n");
  // The four entries are the skinned node and the three joints.
  EXPECT_EQ(pose->GetCount(), 4);
  const int mesh = pose->Find(Find(scene->GetRootNode(), "n"));
  // The index from Find is used to read matrices below, so a missing node has to stop the test
  // here.
  ASSERT_GE(mesh, 0);
  // The node itself is not moved, so the 5 along z can only come from the bind shape matrix. For
  // j2 the pose holds x = 2, the sum of its own translation and its parent's, which shows that the
  // entries are global matrices.
  EXPECT_NEAR(pose->GetMatrix(mesh).Get(3, 2), 5.0, 1e-9);
  EXPECT_FALSE(pose->IsLocalMatrix(mesh));
  const int j2 = pose->Find(Find(scene->GetRootNode(), "j2"));
  ASSERT_GE(j2, 0);
  EXPECT_NEAR(pose->GetMatrix(j2).Get(3, 0), 2.0, 1e-9);
  EXPECT_FALSE(HasMessage("ERROR")) << Messages();
}

TEST_F(KFbxColladaControllerTest, SkinRows) {
  struct Row {
    const char* name;
    std::string joints;
    bool byId;
    std::string vcount, v;
    // The vector's length is also the expected cluster count. An empty map still stands for a
    // cluster, one whose joint was found but got no influence.
    std::vector<std::map<int, double>> clusters;  // by cluster, resolved joints only
    const char* message;
  };
  // In the second row "j1" is an id, not a sid, so joint 0 has no cluster and the influences of
  // vertices 0 and 3 vanish with it. In the third row joint 2 is still j3 although its cluster is
  // now number 1: the pair "2 1" gives vertex 2 the weight 0.5 there. In the last row joint 7,
  // weight 9 and vertex 4 are each out of range, which makes the 3 influences in the warning.
  const Row rows[] = {
      {"Name_array matches sids",
       "s1 s2 s3",
       false,
       "1 1 1 1",
       "0 0 1 0 2 0 0 1",
       {{{0, 1.0}, {3, 0.5}}, {{1, 1.0}}, {{2, 1.0}}},
       nullptr},
      {"Name_array does not match ids",
       "j1 s2 s3",
       false,
       "1 1 1 1",
       "0 0 1 0 2 0 0 1",
       {{{1, 1.0}}, {{2, 1.0}}},
       "ERROR: There is no joint element with SID \"j1\""},
      {"second joint missing: later indices kept",
       "j1 nope j3",
       true,
       "1 1 1 0",
       "0 0 1 0 2 1",
       {{{0, 1.0}}, {{2, 0.5}}},
       "ERROR: There is no joint element with ID \"nope\""},
      {"pairs past the joints, weights and vertices dropped",
       "j1 j2 j3",
       true,
       "2 1 0 0 1",
       "0 0 7 0 1 9 0 2",
       {{{0, 1.0}}, {}, {}},
       "Warning: 3 influence(s) of skin \"k\" name joints, weights or vertices past their arrays"},
  };
  for (const Row& row : rows) {
    // The row whose name starts with 'p' declares five vertices over a quad of four points, so its
    // last influence falls past the geometry. A new row whose name starts with that letter would
    // also get the count 5 and would need five vcount entries.
    KFbxScene* scene = Read(SceneDocument(
        ControllerTestGeometries() + "<library_controllers>" +
            ControllerTestSkin("g", row.joints, 3, row.byId, row.vcount, row.v, row.name[0] == 'p' ? 5 : 4) +
            "</library_controllers>",
        std::string(kControllerTestJoints) + ControllerTestInstance("n", "k")));
    KFbxSkin* skin = ControllerTestSkinOf(GeometryOf(scene, "n"));
    ASSERT_NE(skin, nullptr) << row.name;
    // The sizes must agree before the loop, because the cluster number also indexes row.clusters.
    ASSERT_EQ(skin->GetClusterCount(), int(row.clusters.size())) << row.name;
    for (int c = 0; c < skin->GetClusterCount(); ++c)
      EXPECT_EQ(ControllerTestWeights(skin->GetCluster(c)), row.clusters[size_t(c)]) << row.name << " " << c;
    // A row with a message checks only that it appears, since two of these are errors and one is a
    // warning. A row without one must read with no error at all.
    if (row.message)
      EXPECT_TRUE(HasMessage(row.message)) << row.name << "\n" << Messages();
    else
      EXPECT_FALSE(HasMessage("ERROR")) << row.name << "\n" << Messages();
  }
}

TEST_F(KFbxColladaControllerTest, ControllerOnTwoNodesGivesTwoBindPoses) {
  KFbxScene* scene = Read(SceneDocument(
      ControllerTestGeometries() + "<library_controllers>" +
          ControllerTestSkin("g", "j1 j2 j3", 3, true, "1 1 1 1", "0 0 1 0 2 0 0 0") + "</library_controllers>",
      std::string(kControllerTestJoints) + ControllerTestInstance("a", "k") + ControllerTestInstance("b", "k")));
  KFbxGeometry* geometry = GeometryOf(scene, "a");
  ASSERT_NE(geometry, nullptr);
  // Both nodes share one geometry, and ControllerTestSkinOf accepts exactly one skin, so the
  // second instance must not attach the skin again. The bind poses, on the other hand, are made
  // per instance, named after the nodes and kept in document order.
  EXPECT_EQ(geometry, GeometryOf(scene, "b"));
  EXPECT_NE(ControllerTestSkinOf(geometry), nullptr);
  ASSERT_EQ(scene->GetPoseCount(), 2);
  EXPECT_STREQ(scene->GetPose(0)->GetName(), "a");
  EXPECT_STREQ(scene->GetPose(1)->GetName(), "b");
}

// The targets as the schema gives them (IDREF_array) and as earlier kit
// files wrote them (Name_array) read alike.
TEST_F(KFbxColladaControllerTest, MorphTargetsBecomeBlendShapeChannels) {
  for (const std::string array : {"IDREF_array", "Name_array"}) {
    SCOPED_TRACE(array);
    // The second target names no geometry and gets no channel, but its place in the weights still
    // counts. "t2" must take the third weight, 1, and not the 0.5 that belongs to the missing
    // target.
    const std::string morph =
        "<controller id=\"m\"><morph source=\"#g\" method=\"RELATIVE\"><source id=\"m-targets\"><" + array +
        ">t1 missing t2</" + array +
        "><technique_common><accessor count=\"3\"/></technique_common></source>"
        "<source id=\"m-weights\"><float_array>0.25 0.5 1</float_array><technique_common><accessor count=\"3\"/>"
        "</technique_common></source><targets><input semantic=\"MORPH_TARGET\" source=\"#m-targets\"/>"
        "<input semantic=\"MORPH_WEIGHT\" source=\"#m-weights\"/></targets></morph></controller>";
    KFbxScene* scene =
        Read(SceneDocument(ControllerTestGeometries(true) + "<library_controllers>" + morph + "</library_controllers>",
                           ControllerTestInstance("n", "m")));
    KFbxGeometry* geometry = GeometryOf(scene, "n");
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
    auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(0, KFbxDeformer::eBlendShape));
    ASSERT_EQ(blendShape->GetChannelCount(), 2);
    // Weights in the document run from 0 to 1 and channel values are percentages, so 0.25 becomes
    // 25 and 1 becomes 100.
    const double percents[2] = {25.0, 100.0};
    for (int c = 0; c < 2; ++c) {
      KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
      // The channel has no name; its shape takes the target's.
      EXPECT_STREQ(channel->GetName(), "");
      EXPECT_NEAR(KFbxGeometry::GetChannelDeformPercent(channel), percents[c], 1e-9) << c;
      ASSERT_EQ(channel->GetTargetShapeCount(), 1);
      // The full weight is the percentage at which the shape applies completely, so it stays 100
      // whatever the channel's current value is.
      EXPECT_DOUBLE_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
      KFbxShape* shape = channel->GetTargetShape(0);
      EXPECT_STREQ(shape->GetName(), c == 0 ? "t1" : "t2");
      ASSERT_EQ(shape->GetControlPointsCount(), 4);
      // Point 2 of the base is (1, 1, 0) and of "t1" (1, 1, 1). An x of 1 shows that the shape
      // holds the target's own positions, even with method RELATIVE; a stored difference would
      // have x = 0.
      EXPECT_DOUBLE_EQ(shape->GetControlPoints()[2][2], c + 1.0);
      EXPECT_DOUBLE_EQ(shape->GetControlPoints()[2][0], 1.0);
    }
  }
}

// Animations of a morph's weights ("<weights id>(k)") become the keys of
// channel k's DeformPercent, in percent; one that cannot be read is warned:
// a weight whose target is missing, an output of two values per key.
TEST_F(KFbxColladaControllerTest, MorphWeightAnimationsBecomeDeformPercentKeys) {
  // Four weights give three channels, because the missing target has none: weights 0, 2 and 3
  // belong to channels 0, 1 and 2. Using "t1" twice still makes two separate channels.
  const std::string morph =
      "<controller id=\"m\"><morph source=\"#g\" method=\"RELATIVE\"><source id=\"m-targets\"><IDREF_array>"
      "t1 missing t2 t1</IDREF_array><technique_common><accessor count=\"4\"/></technique_common></source>"
      "<source id=\"m-weights\"><float_array>0.25 0.5 1 0</float_array><technique_common><accessor count=\"4\"/>"
      "</technique_common></source><targets><input semantic=\"MORPH_TARGET\" source=\"#m-targets\"/>"
      "<input semantic=\"MORPH_WEIGHT\" source=\"#m-weights\"/></targets></morph></controller>";
  // Builds one animation with keys at times 0 and 1 whose channel targets "m-weights(index)". The
  // index is also added to the id, so the sources of several animations stay distinct. The stride
  // is the number of output values per key: "1 0 0 1" with stride 2 gives two values for each of
  // the two keys.
  auto animation = [](const std::string& id, int index, const std::string& outputs, int stride) {
    const std::string name = id + std::to_string(index);
    return "<animation id=\"" + name + "\"><source id=\"" + name +
           "-in\"><float_array>0 1</float_array><technique_common><accessor count=\"2\"/></technique_common>"
           "</source><source id=\"" +
           name + "-out\"><float_array>" + outputs + "</float_array><technique_common><accessor count=\"2\" stride=\"" +
           std::to_string(stride) + "\"/></technique_common></source><source id=\"" + name +
           "-interp\"><Name_array>LINEAR LINEAR</Name_array><technique_common><accessor count=\"2\"/>"
           "</technique_common></source><sampler id=\"" +
           name + "-s\"><input semantic=\"INPUT\" source=\"#" + name + "-in\"/><input semantic=\"OUTPUT\" source=\"#" +
           name + "-out\"/><input semantic=\"INTERPOLATION\" source=\"#" + name +
           "-interp\"/></sampler><channel source=\"#" + name + "-s\" target=\"m-weights(" + std::to_string(index) +
           ")\"/></animation>";
  };
  // One animation for each outcome: weight 0 is readable, weight 1 belongs to the missing target,
  // and weight 2 has two values per key. Weight 3 is left without an animation.
  const std::string animations = "<library_animations>" + animation("w", 0, "0.25 0.75", 1) +
                                 animation("w", 1, "0 1", 1) + animation("w", 2, "1 0 0 1", 2) +
                                 "</library_animations>";
  KFbxScene* scene = Read(SceneDocument(
      ControllerTestGeometries(true) + animations + "<library_controllers>" + morph + "</library_controllers>",
      ControllerTestInstance("n", "m")));
  KFbxGeometry* geometry = GeometryOf(scene, "n");
  ASSERT_NE(geometry, nullptr);
  auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(0, KFbxDeformer::eBlendShape));
  ASSERT_NE(blendShape, nullptr);
  ASSERT_EQ(blendShape->GetChannelCount(), 3);
  // GetSrcObject takes the class by address, so the handle needs a named variable that lives
  // through the call.
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
  ASSERT_NE(stack, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  KFbxAnimCurve* first = KColladaGetChannelCurve(blendShape->GetChannel(0)->DeformPercent, layer, nullptr, false);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetKeyCount(), 2);
  // Key values are scaled like the static weights: 0.25 and 0.75 become 25 and 75.
  EXPECT_NEAR(first->GetKeyValue(0), 25.0, 1e-4);
  EXPECT_NEAR(first->GetKeyValue(1), 75.0, 1e-4);
  // Channel 1 is weight 2, whose animation is refused, and channel 2 is weight 3, which has none.
  // A missing curve and a curve without keys both count as not animated.
  for (int c = 1; c < 3; ++c) {
    KFbxAnimCurve* curve = KColladaGetChannelCurve(blendShape->GetChannel(c)->DeformPercent, layer, nullptr, false);
    EXPECT_TRUE(curve == nullptr || curve->GetKeyCount() == 0) << c;
  }
  // The messages give the weight's index in the document, not the channel number: weight 2 is
  // reported although its channel is number 1.
  EXPECT_TRUE(HasMessage("morph weight \"m-weights(1)\" is not read: its target geometry is missing")) << Messages();
  EXPECT_TRUE(HasMessage("morph weight \"m-weights(2)\" is not read: its output is not one value per key"))
      << Messages();
  // Weight 3 has a valid target and no animation, so there is nothing to warn about.
  EXPECT_FALSE(HasMessage("m-weights(3)")) << Messages();
}

TEST_F(KFbxColladaControllerTest, SkinOverMorphBindsTheMorphedGeometry) {
  const std::string morph =
      "<controller id=\"m\"><morph source=\"#g\"><source id=\"m-targets\"><IDREF_array>t1</IDREF_array>"
      "<technique_common><accessor count=\"1\"/></technique_common></source><source id=\"m-weights\">"
      "<float_array>1</float_array><technique_common><accessor count=\"1\"/></technique_common></source><targets>"
      "<input semantic=\"MORPH_TARGET\" source=\"#m-targets\"/><input semantic=\"MORPH_WEIGHT\" "
      "source=\"#m-weights\"/></targets></morph></controller>";
  // The skin's source is the morph controller "m" and the node instances only the skin "k". The
  // reader has to follow k to m to g, and both deformers must end up on the geometry built from
  // "g".
  KFbxScene* scene = Read(SceneDocument(ControllerTestGeometries(true) + "<library_controllers>" + morph +
                                            ControllerTestSkin("m", "j1 j2 j3", 3, true, "1 1 1 1", "0 0 1 0 2 0 0 0") +
                                            "</library_controllers>",
                                        std::string(kControllerTestJoints) + ControllerTestInstance("n", "k")));
  KFbxGeometry* geometry = GeometryOf(scene, "n");
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
  KFbxSkin* skin = ControllerTestSkinOf(geometry);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetClusterCount(), 3);
  // The skin and the morph belong to one instance, so together they give a single bind pose.
  EXPECT_EQ(scene->GetPoseCount(), 1);
}

TEST_F(KFbxColladaControllerTest, ShaderEffectBecomesAnImplementationWithParameters) {
  // The effect holds both a plain lambert technique and an import of a shader file in its extra
  // element. The setparams cover an int, a float, a vector, a string and a texture, because each
  // type takes its own form as a property on the material.
  const std::string libraries =
      "<library_images><image id=\"img\"><init_from>wood.png</init_from></image></library_images>"
      "<library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><lambert/></technique>"
      "</profile_COMMON><extra type=\"import\"><technique profile=\"NVIDIA_FXCOMPOSER\"><import "
      "url=\"shaders/glow.cgfx\" "
      "compiler_options=\"\" profile=\"CGFX\"/></technique></extra></effect></library_effects>"
      "<library_materials><material id=\"glow\" name=\"Glow\"><instance_effect url=\"#fx\">"
      "<setparam ref=\"Count\"><int>3</int></setparam><setparam ref=\"Gain\"><float>0.5</float></setparam>"
      "<setparam ref=\"Tint\"><float3>1 0.5 0.25</float3></setparam>"
      "<setparam ref=\"Mode\"><string>soft edge</string></setparam>"
      "<setparam ref=\"Map\"><surface type=\"2D\"><init_from>img</init_from></surface></setparam>"
      "</instance_effect></material></library_materials>";
  // The quad's polylist names no material symbol, yet the node must still receive the material
  // bound through the symbol "s".
  KFbxScene* scene = Read(
      SceneDocument(ControllerTestGeometries() + libraries,
                    "<node id=\"n\"><instance_geometry url=\"#g\"><bind_material><technique_common><instance_material "
                    "symbol=\"s\" target=\"#glow\"/></technique_common></bind_material></instance_geometry></node>"));
  KFbxNode* node = Find(scene->GetRootNode(), "n");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetMaterialCount(), 1) << Messages();
  KFbxObject* material = node->GetMaterial(0);
  EXPECT_STREQ(material->GetName(), "Glow");
  // The shader import takes precedence over the lambert technique, so the material must not be of
  // the Lambert class.
  EXPECT_FALSE(material->Is(KFbxSurfaceLambert::ClassId()));
  auto* implementation = static_cast<KFbxImplementation*>(material->GetMainImplementation());
  ASSERT_NE(implementation, nullptr);
  EXPECT_STREQ(implementation->GetName(), "Glow_Implementation");
  EXPECT_EQ(std::string(implementation->ShaderLanguage.GetString().Text()), "CGFX");
  EXPECT_EQ(std::string(implementation->RenderAPI.GetString().Text()), "OpenGL");
  KFbxBindingTable* table = implementation->GetRootTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::string(table->TargetType.GetString().Text()), "shader");
  // A relative shader path is made absolute against the document's folder.
  EXPECT_EQ(std::string(table->DescRelativeURL.GetString().Text()), (mDir / "shaders/glow.cgfx").string());
  // There is one entry for each setparam, in document order, so "Gain", the second one, is entry
  // 1. Its source side refers to the material's property and its destination side to the shader's
  // semantic.
  ASSERT_EQ(table->CountEntries(), 5);
  EXPECT_STREQ(table->EntryAt(1).GetSource(), "Gain");
  EXPECT_EQ(std::string(table->EntryAt(1).GetEntryType(true).Text()), "KFbxPropertyEntry");
  EXPECT_EQ(std::string(table->EntryAt(1).GetEntryType(false).Text()), "FbxSemanticEntry");

  // GetValue writes through an untyped pointer, so each variable must match the type constant
  // beside it: a 32-bit integer, a float, and three doubles for a vector.
  int32_t count = 0;
  material->FindPropertyByName("Count").GetValue(&count, eKFbxInteger);
  EXPECT_EQ(count, 3);
  float gain = 0;
  material->FindPropertyByName("Gain").GetValue(&gain, eKFbxFloat);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  double tint[3] = {0, 0, 0};
  material->FindPropertyByName("Tint").GetValue(tint, eKFbxVector);
  EXPECT_DOUBLE_EQ(tint[1], 0.5);
  // The document holds "soft edge"; the property is expected to carry the first word.
  EXPECT_EQ(std::string(material->FindPropertyByName("Mode").GetString().Text()), "soft");
  const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
  // "Map" names the image "img" by id, and the reader turns it into a file texture connected to
  // the property as a source. The test searches the path only for "wood.png", because the folder
  // in front of it depends on where the test runs.
  auto* texture = static_cast<KFbxFileTexture*>(material->FindPropertyByName("Map").GetSourceObject(&fileClass, 0));
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(std::string(texture->GetFileName()).find("wood.png"), std::string::npos);
}

}  // namespace
