// Validating a world space re-expresses shot frames, locators, cameras,
// meshes, rulers and lines in its frame (x' = s Rt (x - O)); undo takes it back.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "geometry/camera/RotationParams.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zp;

namespace scenegraph_world_space_reexpress_test {
namespace {

using V = CdnVect3<double>;
constexpr double kPi = 3.141592653589793;

// These are EXPECT checks, so a mismatch in x still lets y and z be reported and the caller's loop
// run on. EXPECT_NEAR accepts a difference equal to the tolerance, so tol 0 demands equal values.
void ExpectNear(const V& a, const V& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A scene on the kernel: one shot with a frame, a camera node, a located
// locator, a rotated and scaled mesh with a pivot, both rulers and a world
// space (origin O, rotation angles, reference over validated distance = s).
struct ReexpressScene {
  // Construction runs in this order and destruction in reverse: the scene holds on to the kernel's
  // project and the link to the scene, so each must be declared after what it points to.
  SgTestKernel kernel;
  CsgScene scene{&kernel.Main().GetProject()};
  CsgSceneKernelLink link{&scene};
  // The constructor creates these objects and hands them to the database; nothing in this struct
  // deletes them.
  CsgWorldSpace* ws = nullptr;
  CsgCamera* camera = nullptr;
  CsgLocator* locator = nullptr;
  CsgMesh* mesh = nullptr;
  CsgDistanceRuler* ruler = nullptr;
  CsgAngleRuler* angle = nullptr;
  CsgLine* line = nullptr;
  CdnShot* shot = nullptr;

  // Leaves the world space current but not yet validated, so that a test can record the old
  // positions before it calls ValidateWorldSpace.
  ReexpressScene(const V& origin, const V& angles, double s) {
    kernel.Sg().SetScene(&link);
    shot = new CdnShot;
    CdnCamParam frame;
    frame.valid = true;
    frame.position = {5, -1, 2};
    double r[9];
    const double a = 0.3, b = -0.2, c = 1.1;
    RotationFromEulerXYZ(r, &a, &b, &c);
    frame.rotation = CdnMatrix33::FromArray(r);
    // WorldPoints reads the frame back under this same index, -1.
    shot->GetCamera().SetFrameParam(-1, frame);
    kernel.Db().AddShot(shot, false);

    camera = new CsgCamera;
    camera->GetTransform().SetTranslation({3, 2, 3});
    kernel.Db().AddEntity(camera, false);

    auto* point = new CdnLocator;
    point->hasPosition = true;
    point->position = {2, 0, 1};
    const std::int32_t locatorId = kernel.Db().AddLocator(point, false);
    locator = new CsgLocator(&kernel.Db());
    locator->SetLocatorId(locatorId);
    locator->GetTransform().SetTranslation(point->position);
    kernel.Db().AddEntity(locator, false);

    mesh = new CsgMesh;
    CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(2.0f, 1, 1);
    // Turn, uneven scale and an off-centre pivot together make the mesh a hard case: a
    // re-expression that only moved the translation, or put the new rotation inside the scale,
    // would misplace its vertices.
    mesh->GetTransform().SetTranslation({-1, 4, 0.5});
    mesh->GetTransform().SetRotation({0.2, 0.4, -0.7});
    mesh->GetTransform().SetScale({1.5, 0.5, 2});
    mesh->GetTransform().SetRotationPivotKeepingPosition({0.3, -0.2, 0.1});
    kernel.Db().AddEntity(mesh, false);

    ruler = new CsgDistanceRuler(0, 0, 0, 1.5, 0, 0);
    kernel.Db().AddEntity(ruler, false);
    angle = new CsgAngleRuler(1, 1, 1, 2, 1, 1, 1, 3, 1);
    kernel.Db().AddEntity(angle, false);

    // A moved line whose snap records hold the world positions of its points.
    line = new CsgLine;
    line->GetTransform().SetTranslation({0.5, 0, -1});
    for (const V& p : {V{0, 0, 0}, V{1, 2, 3}, V{2, -1, 0}})
      line->AddElement(CsgIntersectionElement(line->PointToWorld(p), 7, 1, 2));
    // Each record is rewritten from its vertex's actual world position, so record i and vertex i
    // start at the same point. For instance a vertex at local {1, 2, 3} gives {1.5, 2, 2} under
    // the line's translation.
    for (int i = 0; i < 3; ++i)
      line->SetElementPoint(i, line->PointToWorld(line->GetVertex(i)->GetPosition()));
    kernel.Db().AddEntity(line, false);

    ws = new CsgWorldSpace;
    ws->GetTransform().SetTranslation(origin);
    ws->GetTransform().SetRotation(angles);
    // With a validated distance of 1 the ratio of the two distances is s itself.
    ws->SetValidatedDistance(1.0);
    ws->SetReferenceDistance(s);
    kernel.Db().AddEntity(ws, false);
    kernel.Sg().SetCurrentWorldSpace(ws);
  }
  // The kernel was given the address of the link member, so it must let go of it before the
  // members are destroyed.
  ~ReexpressScene() { kernel.Sg().SetScene(nullptr); }

  // Every world point the test follows.
  std::vector<V> WorldPoints() {
    std::vector<V> out{camera->PointToWorld({0, 0, 0}),
                       locator->PointToWorld({0, 0, 0}),
                       ruler->PointToWorld(ruler->GetFirstPoint()),
                       ruler->PointToWorld(ruler->GetSecondPoint()),
                       angle->PointToWorld(angle->GetFirstPoint()),
                       angle->PointToWorld(angle->GetFirstArmEnd()),
                       angle->PointToWorld(angle->GetSecondArmEnd())};
    for (const CdnVertex* v : mesh->GetVertices())
      out.push_back(mesh->PointToWorld(v->GetPosition()));
    for (const CdnVertex* v : line->GetVertices())
      out.push_back(line->PointToWorld(v->GetPosition()));
    // These are stored in world coordinates and so are not passed through PointToWorld. They catch
    // a line whose transform was re-expressed while its snap records stayed behind.
    for (const CsgIntersectionElement& e : line->GetElements())
      out.push_back(e.point);
    // This is the shot's own camera in the database, separate from the camera node at the head of
    // the list.
    CdnCamParam frame;
    shot->GetCamera().GetCamParam(frame, -1);
    out.push_back(frame.position);
    // A point in front of the shot camera, at the world space's accumulated
    // scale (1 before, s after), follows the frame's rotation.
    out.push_back(frame.position + frame.rotation * V{0, 0, ws->GetScale()});
    return out;
  }
};

// With no rotation the map is easy to follow by hand: the camera at {3, 2, 3} less the origin {1,
// 2, 3} is {2, 0, 0}, and twice that is {4, 0, 0}.
TEST(SgWorldSpaceReexpress, OriginAndScaleMoveTheCameraAndUndoBringsItBack) {
  ReexpressScene t({1, 2, 3}, {0, 0, 0}, 2.0);
  const std::vector<V> before = t.WorldPoints();
  t.kernel.Sg().ValidateWorldSpace();
  ExpectNear(t.camera->GetTransform().GetTranslation(), {4, 0, 0});
  EXPECT_DOUBLE_EQ(t.ws->GetScale(), 2.0);
  // The world space's own frame is the identity now.
  EXPECT_EQ(t.ws->GetTransform(), CsgTransformParams());
  // Checks the database record behind the locator node: {2, 0, 1} less the origin is {1, -2, -2},
  // doubled {2, -4, -4}.
  ExpectNear(t.locator->GetLocator()->position, {2, -4, -4});
  t.kernel.Undo();
  ExpectNear(t.camera->GetTransform().GetTranslation(), {3, 2, 3});
  EXPECT_DOUBLE_EQ(t.ws->GetScale(), 1.0);
  const std::vector<V> after = t.WorldPoints();
  for (std::size_t i = 0; i < before.size(); ++i)
    ExpectNear(after[i], before[i]);
}

// With a turned, moved and scaled frame, every followed point lands on the
// forward map of its old position: distances scale by s, angles stay.
TEST(SgWorldSpaceReexpress, EveryKindOfNodeKeepsItsRelativeGeometry) {
  const V origin{0.5, -1, 2}, angles{0.4, -0.3, 1.2};
  const double s = 2.5;
  ReexpressScene t(origin, angles, s);
  double r[9];
  RotationFromEulerXYZ(r, &angles.x, &angles.y, &angles.z);
  // The transpose of a rotation matrix is its inverse, so rt takes world directions into the
  // frame's axes.
  const CdnMatrix33 rt = CdnMatrix33::FromArray(r).Transposed();
  // Everything is recorded by value here, because the validation changes the nodes in place.
  const std::vector<V> before = t.WorldPoints();
  const double distance = t.ruler->GetDistance(), angle = t.angle->GetAngle();
  const V pivotBefore = t.mesh->GetTransform().GetRotationPivot();

  t.kernel.Sg().ValidateWorldSpace();
  const std::vector<V> moved = t.WorldPoints();
  // Fatal on purpose: the loop below indexes moved by the size of before, and a shorter list would
  // be read past its end.
  ASSERT_EQ(moved.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    // The order matters: the origin is subtracted in old world coordinates, then the result is
    // turned and scaled. The trace gives the index, since the failure itself is reported inside
    // ExpectNear.
    ExpectNear(moved[i], (rt * (before[i] - origin)) * s);
  }
  // The ruler spans 1.5 before, so 1.5 * 2.5 = 3.75 is expected after.
  EXPECT_NEAR(t.ruler->GetDistance(), distance * s, 1e-9);
  EXPECT_NEAR(t.angle->GetAngle(), angle, 1e-9);
  // The pivot is in the mesh's local coordinates, so it must not go through the map; the mesh's
  // own transform carries the change.
  ExpectNear(t.mesh->GetTransform().GetRotationPivot(), pivotBefore);
  // A locator's position is kept twice, in the database record and in the node's transform, and
  // both must have moved alike.
  ExpectNear(t.locator->GetLocator()->position, t.locator->GetTransform().GetTranslation());

  t.kernel.Undo();
  const std::vector<V> back = t.WorldPoints();
  for (std::size_t i = 0; i < before.size(); ++i)
    ExpectNear(back[i], before[i]);
}

TEST(SgWorldSpaceReexpress, ALocatorOnTheFirstAxisOfATurnedFrameEndsOnX) {
  // A quarter turn about z. The locator at {1, 4, 0} is {0, 3, 0} from the origin, three units
  // along the turned x axis, hence {3, 0, 0}. The cosine of kPi / 2 is not exactly zero in
  // doubles; the tolerance absorbs that.
  ReexpressScene t({1, 1, 0}, {0, 0, kPi / 2}, 1.0);
  // The frame's x axis points along world +y.
  t.locator->GetTransform().SetTranslation({1, 4, 0});
  t.kernel.Sg().ValidateWorldSpace();
  ExpectNear(t.locator->GetTransform().GetTranslation(), {3, 0, 0});
}

TEST(SgWorldSpaceReexpress, ScaleLocatorsSetTheValidatedAndReferenceDistances) {
  ReexpressScene t({0, 0, 0}, {0, 0, 0}, 3.0);
  auto* other = new CsgLocator(&t.kernel.Db());
  other->GetTransform().SetTranslation({2, 0, 1.5});  // no database locator: its translation counts
  t.kernel.Db().AddEntity(other, false);
  t.ws->SetScaleLocators(t.locator->GetId(), other->GetId());
  // The two positions differ by 0.5 in z only, so measured is 0.5 and the reference distance
  // becomes 1.5, a ratio of 3.
  const double measured = (V{2, 0, 1} - V{2, 0, 1.5}).Length();
  // GetWorldSpaceFrame's ratio: reference over validated distance.
  t.ws->SetValidatedDistance(measured);
  t.ws->SetReferenceDistance(3.0 * measured);

  struct Recorder : CdnSubscriber {
    int changes = 0;
    void OnNotify(CdnNotifier* n) override {
      if (n->GetSubId() == CsgWorldSpaceChangedNotifier::kSubId) ++changes;
    }
  } recorder;
  // Subscribed before the validation, so that its notification is counted.
  recorder.Subscribe(CsgNotifier::kType, CsgWorldSpaceChangedNotifier::kSubId);
  t.kernel.Sg().ValidateWorldSpace();
  // The validated distance takes on the new length between the locators, 3 * 0.5 = 1.5. The
  // reference distance equals it, so the ratio is now 1 and the scale is not still pending.
  EXPECT_NEAR(t.ws->GetValidatedDistance(), 3.0 * measured, 1e-12);
  EXPECT_NEAR(t.ws->GetReferenceDistance(), t.ws->GetValidatedDistance(), 1e-12);
  EXPECT_EQ(recorder.changes, 1);
  // The world-space panel's items are refreshed.
  for (std::int32_t item : {15000573, 15000575, 15000576, 15000577, 15000578})
    EXPECT_NE(std::find(t.kernel.refreshed.begin(), t.kernel.refreshed.end(), item), t.kernel.refreshed.end()) << item;
}

// Validate, undo, redo, undo, redo: each undo gives the world space the
// frame and distances it had (so that the cancel and validate items show it
// as before), each redo the state of the first validation, and the maps that
// the notifications carry (which the animation's key frames follow) take a
// point forward and back again.
TEST(SgWorldSpaceReexpress, UndoAndRedoGiveTheWorldSpaceStateBack) {
  struct Case {
    const char* name;
    bool scaleLocators;
  };
  for (const Case& c : {Case{"reference distance alone", false}, Case{"two scale locators", true}}) {
    SCOPED_TRACE(c.name);
    const V origin{0.5, -1, 2}, angles{0.4, -0.3, 1.2};
    ReexpressScene t(origin, angles, 2.5);
    // The second locator is 0.5 from the scene's own one at {2, 0, 1}, matching the validated
    // distance. 1.25 / 0.5 is again 2.5, so both cases expect the same map.
    if (c.scaleLocators) {
      auto* other = new CsgLocator(&t.kernel.Db());
      other->GetTransform().SetTranslation({2, 0, 1.5});
      t.kernel.Db().AddEntity(other, false);
      t.ws->SetScaleLocators(t.locator->GetId(), other->GetId());
      t.ws->SetValidatedDistance(0.5);
      t.ws->SetReferenceDistance(1.25);
    }
    // Applies each notified map to a point of its own, as a listener with world positions would.
    // The inverse of x' = s Rt (x - O) has the same form, with origin -s Rt O, rotation R and
    // scale 1 / s, so this code can follow an undo too.
    struct Follower : CdnSubscriber {
      V point{3, -2, 7};
      void OnNotify(CdnNotifier* n) override {
        auto* change = dynamic_cast<CsgWorldSpaceChangedNotifier*>(n);
        if (!change) return;
        // The nine values are read row by row: m[0] to m[2] give the new x.
        const double* m = change->rotation;
        const V p = point - V{change->origin[0], change->origin[1], change->origin[2]};
        point = V{m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                  m[6] * p.x + m[7] * p.y + m[8] * p.z} *
                change->scale;
      }
    } follower;
    follower.Subscribe(CsgNotifier::kType, CsgWorldSpaceChangedNotifier::kSubId);
    const V start = follower.point;
    // A copy, taken before the validation resets the world space's frame to the identity.
    const CsgTransformParams frame = t.ws->GetTransform();
    const double reference = t.ws->GetReferenceDistance(), validated = t.ws->GetValidatedDistance();
    const std::vector<V> before = t.WorldPoints();

    t.kernel.Sg().ValidateWorldSpace();
    const double s = reference / validated;
    const V forward = follower.point;
    double r[9];
    RotationFromEulerXYZ(r, &angles.x, &angles.y, &angles.z);
    ExpectNear(forward, (CdnMatrix33::FromArray(r).Transposed() * (start - origin)) * s);
    const std::vector<V> validatedPoints = t.WorldPoints();
    const double referenceAfter = t.ws->GetReferenceDistance(), validatedAfter = t.ws->GetValidatedDistance();
    // The second round undoes a redo rather than the first validation, which shows that a redo
    // leaves a state that can be undone again.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Cleared so that the items found below come from the undo and not from the validation or
      // the last redo.
      t.kernel.refreshed.clear();
      ASSERT_EQ(t.kernel.Undo(), 1);
      // The frame and both distances are compared exactly: values worked out again through the
      // inverse map could differ in their last bits.
      EXPECT_EQ(t.ws->GetTransform(), frame) << "the frame being edited is back";
      EXPECT_EQ(t.ws->GetReferenceDistance(), reference);
      EXPECT_EQ(t.ws->GetValidatedDistance(), validated);
      EXPECT_NEAR(t.ws->GetScale(), 1.0, 1e-12);
      ExpectNear(follower.point, start);
      const std::vector<V> back = t.WorldPoints();
      for (std::size_t i = 0; i < before.size(); ++i)
        ExpectNear(back[i], before[i]);
      for (std::int32_t item : {15000573, 15000575, 15000576, 15000577, 15000578})
        EXPECT_NE(std::find(t.kernel.refreshed.begin(), t.kernel.refreshed.end(), item), t.kernel.refreshed.end())
            << item;

      ASSERT_EQ(t.kernel.Redo(), 1);
      EXPECT_EQ(t.ws->GetTransform(), CsgTransformParams());
      EXPECT_NEAR(t.ws->GetReferenceDistance(), referenceAfter, 1e-12);
      EXPECT_NEAR(t.ws->GetValidatedDistance(), validatedAfter, 1e-12);
      // The follower is never reset between rounds, so an undo or redo that sent no notification,
      // or sent it twice, would leave it in the wrong place.
      ExpectNear(follower.point, forward);
      const std::vector<V> again = t.WorldPoints();
      for (std::size_t i = 0; i < before.size(); ++i)
        ExpectNear(again[i], validatedPoints[i]);
    }
  }
}

TEST(SgWorldSpaceReexpress, WithoutAWorldSpaceNothingChanges) {
  ReexpressScene t({1, 2, 3}, {0, 0, 0}, 2.0);
  const std::vector<V> before = t.WorldPoints();
  // The link is called directly, past ValidateWorldSpace, first with no node and then with a node
  // that is not a world space. Had either call applied the frame, the camera would have gone from
  // {3, 2, 3} to {4, 0, 0}; tolerance 0 allows no change at all.
  t.link.ReexpressInWorldSpace(nullptr, t.ws->GetTransform(), 2.0, false);
  t.link.ReexpressInWorldSpace(t.camera, t.ws->GetTransform(), 2.0, false);
  const std::vector<V> after = t.WorldPoints();
  for (std::size_t i = 0; i < before.size(); ++i)
    ExpectNear(after[i], before[i], 0);
}

}  // namespace
}  // namespace scenegraph_world_space_reexpress_test
