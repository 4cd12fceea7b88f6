// The scene content the database's savers read: groups with their
// transforms and properties, and free cameras, saved as a scene document.
#include "database/elements/CdnDatabase.h"
#include "database/io/CdnSaveWriters.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "documents/scene/generated/CdnmlTransformComponents.h"
#include "scenegraph/nodes/CsgSceneContent.h"
#include "scenegraph/tests/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zp;

namespace scene_content_test {

namespace fs = std::filesystem;

// The nodes are plain members, not heap objects, so the database only borrows them: the
// constructor registers them and the destructor takes them out again. Each test gets a new
// fixture, with the roof under the house and the camera standing alone.
class SceneContentTest : public ::testing::Test {
protected:
  SceneContentTest() : db(false) {
    house.SetName("House");
    roof.SetName("Roof");
    camera.SetName("Overview");
    house.AddChild(&roof);
    roof.GetTransform().SetTranslation({1.5, 2, 3});
    // Set after the translation on purpose: this setter moves the pivot without moving the node,
    // so the translation still reads 1.5, 2, 3 in the test below.
    roof.GetTransform().SetRotationPivotKeepingPosition({0.25, 0, 0});
    auto* floors = new CdnIntProperty("Floors");
    floors->SetValue(3);
    house.AddOwnedProperty(floors, true);
    camera.SetFieldOfView(60);
    // The casts give the list a single element type; a mix of CsgGroup and CsgCamera pointers
    // could not be deduced in a range-based for.
    for (CsgTransformed* n : {static_cast<CsgTransformed*>(&house), static_cast<CsgTransformed*>(&roof),
                              static_cast<CsgTransformed*>(&camera)}) {
      n->SetFlag(FlagSaved, true);
      db.AddEntity(n, false);
    }
    db.SetSceneContent(&content);
  }
  // Members are destroyed in reverse order, so the nodes go before db does. They must leave the
  // database here, while both sides still exist, or it would hold pointers to dead nodes.
  ~SceneContentTest() override {
    for (CsgTransformed* n : {static_cast<CsgTransformed*>(&house), static_cast<CsgTransformed*>(&roof),
                              static_cast<CsgTransformed*>(&camera)})
      db.RemoveEntity(n->GetId(), false);
  }
  // Declared before db because db keeps a pointer to it from SetSceneContent; this way the content
  // is destroyed after the database that uses it.
  CsgSceneContent content;
  CdnDatabase db;
  CsgGroup house, roof;
  CsgCamera camera;
};

TEST_F(SceneContentTest, AnswersForGroupsTransformsAndCameras) {
  EXPECT_EQ(content.GetNodeKind(&house), CdnSceneContent_Itf::NodeGroup);
  EXPECT_EQ(content.GetNodeKind(&camera), CdnSceneContent_Itf::NodeCamera);
  CsgTransformed plain;
  EXPECT_EQ(content.GetNodeKind(&plain), CdnSceneContent_Itf::NodeTransformed);
  CdnEntity other;
  EXPECT_EQ(content.GetNodeKind(&other), CdnSceneContent_Itf::NodeUnknown);
  CdnSceneTransform t;
  EXPECT_FALSE(content.GetTransform(&other, t));
  // A camera passes as a group too, so IsGroup alone cannot tell the two apart; GetNodeKind gives
  // the more specific answer.
  EXPECT_TRUE(content.IsGroup(&camera));
  EXPECT_TRUE(content.IsTopLevel(&house));
  EXPECT_FALSE(content.IsTopLevel(&roof));
  EXPECT_EQ(content.GetChildCount(&house), 1);
  EXPECT_EQ(content.GetChild(&house, 0), &roof);
  // The house has one child, so index 1 is just past the end and yields null instead of failing.
  EXPECT_EQ(content.GetChild(&house, 1), nullptr);
  ASSERT_TRUE(content.GetTransform(&roof, t));
  EXPECT_EQ(t.translation, CdnVect3<double>(1.5, 2, 3));
  EXPECT_NEAR(t.rotationPivot.x, 0.25, 1e-15);
  EXPECT_EQ(content.GetCameraShotId(&camera), -1);
  EXPECT_EQ(content.GetCameraFieldOfView(&camera), 60.0);
}

TEST_F(SceneContentTest, SavedDocumentHoldsTheHierarchyAndTheFreeCamera) {
  std::string pattern = (fs::temp_directory_path() / "sgcontentXXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  CdnString text;
  const bool saved =
      db.SaveToFile(CdnString::FromUtf8(pattern + "/scene.3dp"), TexturePng, -1, false, true, &text, false);
  std::error_code ignored;
  // The directory goes before the result is asserted, so a failed save leaves nothing behind. The
  // checks work on the captured text and no longer need the file.
  fs::remove_all(pattern, ignored);
  ASSERT_TRUE(saved);
  const std::string xml = text.ToUtf8();
  // This loop also backs the order check below: find returns npos, the largest possible offset,
  // for a missing Roof, and that alone would pass as coming after House.
  for (const char* expected : {"House", "Roof", "Floors", "Overview", "1.5"})
    EXPECT_NE(xml.find(expected), std::string::npos) << expected;
  // The roof is written inside the house, not at the top level.
  EXPECT_LT(xml.find("House"), xml.find("Roof"));
}

// Reads one stored component; absent components keep their defaults.
template <class E> void ReadXYZ(const E* e, CdnVect3<double>& out, double factor = 1.0) {
  // Leaving out alone when the element is absent matters most for scaling, where writing zeros
  // would flatten the node. The factor is applied to all three components and turns stored degrees
  // into radians.
  if (e) out = CdnVect3<double>(e->GetX(), e->GetY(), e->GetZ()) * factor;
}

// The three-level hierarchy is saved as a scene document, read back with
// the document parser and restored in the reader's order: the world
// matrices come back.
TEST(SceneContentRoundTrip, SavedAndReadHierarchyKeepsItsWorldMatrices) {
  scene_fixtures::Hierarchy h;
  CsgSceneContent content;
  CdnDatabase db(false);
  db.SetSceneContent(&content);
  CsgTransformed* nodes[3] = {&h.root, &h.middle, &h.leaf};
  const char* names[3] = {"Root", "Middle", "Leaf"};
  for (int i = 0; i < 3; ++i) {
    nodes[i]->SetName(names[i]);
    nodes[i]->SetFlag(FlagSaved, true);
    db.AddEntity(nodes[i], false);
  }
  std::string dir = (fs::temp_directory_path() / "sgroundXXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  CdnString text;
  const bool saved = db.SaveToFile(CdnString::FromUtf8(dir + "/h.3dp"), TexturePng, -1, false, true, &text, false);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  // The nodes are members of h and must not stay registered when the test ends. Doing this before
  // the assertion on saved covers the return after a failed save too.
  for (CsgTransformed* n : nodes)
    db.RemoveEntity(n->GetId(), false);
  ASSERT_TRUE(saved);

  CdnmlDocument document;
  CdnmlParser parser;
  const std::u16string& utf16 = text.Text();
  // The parser takes a length in bytes while the text counts 16-bit units, so 1000 units are
  // passed as 2000 bytes.
  ASSERT_TRUE(parser.ParseMemory(utf16.data(), utf16.size() * sizeof(char16_t), &document));
  CsgGroup root, middle;
  CsgGroup leaf;
  // Only names and transforms are read from the document; the parent links are rebuilt by hand in
  // the shape the fixture has.
  root.AddChild(&middle);
  middle.AddChild(&leaf);
  CsgTransformed* restored[3] = {&root, &middle, &leaf};
  constexpr double kToRadians = 1.0 / 57.29577951308232;
  CdnSceneTransform stored[3];
  for (int i = 0; i < 3; ++i) {
    // The serial is derived from the id of the original node, so this relies on a node keeping its
    // id after it has been removed from the database.
    const CdnmlSceneObject* object = document.FindSceneObject(ElementSerialOf(nodes[i]->GetId()));
    ASSERT_NE(object, nullptr) << names[i];
    EXPECT_EQ(object->GetName(), CdnString(names[i]));
    ASSERT_EQ(object->GetTransformCount(), 1u) << names[i];
    const CdnmlTransform* xf = object->GetTransform(0);
    CdnSceneTransform t;
    ReadXYZ(xf->GetTranslation(), t.translation);
    // Rotation, and the rotation axis further down, are angles and need the conversion: 90 stored
    // degrees become about 1.5708. The other components are lengths or factors and are taken as
    // they are.
    ReadXYZ(xf->GetRotation(), t.rotation, kToRadians);
    ReadXYZ(xf->GetScaling(), t.scaling);
    ReadXYZ(xf->GetScalingPivot(), t.scalingPivot);
    ReadXYZ(xf->GetScalingCompensation(), t.scalingCompensation);
    ReadXYZ(xf->GetRotationPivot(), t.rotationPivot);
    ReadXYZ(xf->GetRotationCompensation(), t.rotationCompensation);
    ReadXYZ(xf->GetRotationAxis(), t.rotationAxis, kToRadians);
    SetSceneTransform(restored[i]->GetTransform(), t);
    stored[i] = t;
  }
  // The document keeps six significant digits: the corners (a few units
  // from the origin, ten components per level) agree to about 1e-5.
  const std::vector<CdnVect3<double>> before = h.WorldCorners();
  // Both sides use the corner order of CubeCorners, so index k means the same corner before and
  // after. The tolerance leaves a factor of ten over the expected error.
  for (int k = 0; k < 8; ++k) {
    const CdnVect3<double> p = leaf.PointToWorld(scene_fixtures::CubeCorners()[k]);
    EXPECT_NEAR(p.x, before[k].x, 1e-4);
    EXPECT_NEAR(p.y, before[k].y, 1e-4);
    EXPECT_NEAR(p.z, before[k].z, 1e-4);
  }
  // Setting a compensation before its pivot loses it: the pivot setter
  // recomputes the compensation.
  CsgTransformParams wrong;
  // The middle level is used because the fixture gives it both pivots and then changes its scale
  // and rotation, so its stored compensations cannot simply be worked out again from the final
  // values.
  const CdnSceneTransform& t = stored[1];
  wrong.SetRotationAxis(t.rotationAxis);
  wrong.SetRotation(t.rotation);
  wrong.SetScaleCompensation(t.scalingCompensation);
  wrong.SetScalePivotKeepingPosition(t.scalingPivot);
  wrong.SetScale(t.scaling);
  wrong.SetRotationCompensation(t.rotationCompensation);
  wrong.SetRotationPivotKeepingPosition(t.rotationPivot);
  wrong.SetTranslation(t.translation);
  // One point is enough to show the loss. The limit on the summed differences is a hundred times
  // the tolerance used for the corners, so rounding in the document cannot explain it.
  const CdnVect3<double> a = wrong.TransformPoint({1, 1, 1}), b = h.middle.GetTransform().TransformPoint({1, 1, 1});
  EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z), 1e-2);
}

}  // namespace scene_content_test
