// The entity property items (15000000 to 15000499) written and shown through
// the data server as widgets do: every selected entity edited in one undo
// step, refusals with the catalog's texts, the shared value shown.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "framework/CdnDataControl.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zp;

namespace {

// kTransformItem and kNamedItem cover several values each, so a query for them also names a
// parameter. For the transform it is the component: 0 is translation x, 4 and 5 are rotation about
// y and z, 6 is scale x and 9 is pivot x. For named values it is the index of the owned property.
constexpr std::int32_t kTransformItem = 15000000, kOpacityItem = 15000001, kLevelItem = 15000002,
                       kVisibleItem = 15000003, kNoteItem = 15000004, kNamedItem = 15000499;
constexpr double kPi = 3.141592653589793;

// Keeps the text of each refusal published after construction, so a test must create it before the
// edit it watches. The texts are held as UTF-8 to compare directly with plain literals.
class RejectionRecorder : public CdnSubscriber {
public:
  RejectionRecorder() { Subscribe(CdnDataRejectedNotifier::kType); }
  void OnNotify(CdnNotifier* n) override {
    if (auto* r = dynamic_cast<CdnDataRejectedNotifier*>(n)) messages.push_back(r->GetMessage().ToUtf8());
  }
  std::vector<std::string> messages;
};

// Subscribes to a single sub id, so count rises only for entity updates and not for other
// scene-graph notifications.
class UpdateRecorder : public CdnSubscriber {
public:
  UpdateRecorder() { Subscribe(CsgNotifier::kType, CsgUpdateEntityNotifier::kSubId); }
  void OnNotify(CdnNotifier*) override { ++count; }
  int count = 0;
};

// A kernel with count meshes, all selected, each starting at opacity 1.0 and level 4; the tests
// compare against these two numbers. The setup writes straight to the properties and the database,
// so the undo history is still empty when a test begins.
struct PropertyScene {
  SgTestKernel kernel;
  std::vector<SgTestMesh*> meshes;

  explicit PropertyScene(int count) {
    for (int i = 0; i < count; ++i) {
      auto* mesh = new SgTestMesh;
      mesh->opacity.SetValue(1.0);
      mesh->level.SetValue(4);
      kernel.Db().AddEntity(mesh, false);
      kernel.Db().AddToSelection(mesh->GetId());
      meshes.push_back(mesh);
    }
  }
  // Goes the way a widget does: the query names the item, then the value is set, then the kernel
  // applies it. The default parameter -1 is for items that have no components.
  void ApplyInt(std::int32_t id, std::int32_t value, std::int32_t parameter = -1) {
    CdnDataControl r;
    r.InitQuery(id, -1, parameter);
    r.SetIntValue(value);
    kernel.Apply(r);
  }
  void ApplyReal(std::int32_t id, double value, std::int32_t parameter = -1) {
    CdnDataControl r;
    r.InitQuery(id, -1, parameter);
    r.SetDoubleValue(value);
    kernel.Apply(r);
  }
};

// Integers outside 1..40 and reals not above 0.001 are refused with the
// catalog texts; nothing changes and nothing enters the undo history.
TEST(SgPropertyItems, RefusedValuesChangeNothingAndSayWhy) {
  struct Case {
    const char* name;
    std::int32_t id;
    double value;
    bool refused;
    const char* message;
  };
  // The cases sit on both sides of each limit: 1 and 40 are accepted, while 0.001 itself is still
  // refused. NaN compares false with everything, so a check that only asked whether the value is
  // too small would let it through.
  const Case cases[] = {
      {"integer 0", kLevelItem, 0, true, "This value must be an integer between 1 and 40."},
      {"integer 41", kLevelItem, 41, true, "This value must be an integer between 1 and 40."},
      {"integer 1", kLevelItem, 1, false, ""},
      {"integer 40", kLevelItem, 40, false, ""},
      {"real 0.001", kOpacityItem, 0.001, true, "This value must be greater than 0."},
      {"real NaN", kOpacityItem, std::nan(""), true, "This value must be greater than 0."},
      {"real 0.0011", kOpacityItem, 0.0011, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own kernel, so the undo counts below start from zero and no earlier
    // case's value remains.
    PropertyScene s(2);
    RejectionRecorder rejections;
    if (c.id == kLevelItem)
      s.ApplyInt(c.id, static_cast<std::int32_t>(c.value));
    else
      s.ApplyReal(c.id, c.value);
    // A refusal is reported once, not once per selected mesh, although two are selected. Both
    // properties are compared on both meshes to show that no part of the selection was edited
    // before the refusal.
    if (c.refused) {
      ASSERT_EQ(rejections.messages.size(), 1u);
      EXPECT_EQ(rejections.messages[0], c.message);
      EXPECT_EQ(s.kernel.UndoCount(), 0);
      for (SgTestMesh* m : s.meshes) {
        EXPECT_EQ(m->level.GetValue(), 4);
        EXPECT_EQ(m->opacity.GetValue(), 1.0);
      }
    } else {
      EXPECT_TRUE(rejections.messages.empty());
      for (SgTestMesh* m : s.meshes)
        EXPECT_EQ(c.id == kLevelItem ? double(m->level.GetValue()) : m->opacity.GetValue(), c.value);
      // UndoLabels gives one entry per step, while UndoCount counts the actions inside the steps,
      // so only the labels can show that two edited meshes make one step.
      EXPECT_EQ(s.kernel.UndoLabels().size(), 1u) << "one step for the whole selection";
      s.kernel.Undo();
      for (SgTestMesh* m : s.meshes)
        EXPECT_EQ(m->level.GetValue(), 4);
    }
  }
}

TEST(SgPropertyItems, NothingSelectedChangesNothing) {
  PropertyScene s(1);
  // Takes back the selecting done by the PropertyScene constructor, so the edits below find no
  // target.
  s.kernel.Db().ClearSelection(4);
  RejectionRecorder rejections;
  // 0 is out of range and 7 is in range. With nothing selected both are ignored alike, and even
  // the bad value gives no refusal text.
  s.ApplyInt(kLevelItem, 0);
  s.ApplyInt(kLevelItem, 7);
  EXPECT_TRUE(rejections.messages.empty());
  EXPECT_EQ(s.meshes[0]->level.GetValue(), 4);
  EXPECT_EQ(s.kernel.UndoCount(), 0);
  EXPECT_FALSE(s.kernel.Query(kLevelItem).IsEnabled());
}

TEST(SgPropertyItems, SharedValuesAreShownAndDifferentOnesDisableTheWidget) {
  struct Case {
    const char* name;
    double second;
    bool enabled;
  };
  // The first pair differs by 1e-11, which is below the tolerance of 1e-10, and the second by
  // 1e-3.
  const Case cases[] = {{"equal within 1e-10", 1.00000000001, true}, {"different", 1.001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyScene s(2);
    s.meshes[1]->opacity.SetValue(c.second);
    const CdnDataControl shown = s.kernel.Query(kOpacityItem);
    EXPECT_EQ(shown.IsEnabled(), c.enabled);
    // A disabled widget carries no number either, so no single mesh's value is shown as if it were
    // shared.
    EXPECT_EQ(shown.HasDoubleValue(), c.enabled);
    if (c.enabled) { EXPECT_NEAR(shown.GetDoubleValue(), 1.0, 1e-10); }

    // Named reals compare the same way (index 0: "Weight").
    static_cast<CdnDoubleProperty*>(s.meshes[0]->GetOwnedProperty(0))->SetValue(1.0);
    // The static casts here rely on the order in which the SgTestMesh constructor adds its owned
    // properties: index 0 is a double and index 1 an integer.
    static_cast<CdnDoubleProperty*>(s.meshes[1]->GetOwnedProperty(0))->SetValue(c.second);
    EXPECT_EQ(s.kernel.Query(kNamedItem, 0).IsEnabled(), c.enabled);
  }
  PropertyScene s(2);
  s.meshes[0]->note.SetValue(CdnString(u"wall"));
  s.meshes[1]->note.SetValue(CdnString(u"wall"));
  EXPECT_EQ(s.kernel.Query(kNoteItem).GetText(), CdnString(u"wall"));
  // Only the second mesh is changed; the first keeps its initial value, so the two no longer
  // agree.
  s.meshes[1]->visible.SetValue(true);
  EXPECT_FALSE(s.kernel.Query(kVisibleItem).IsEnabled());
}

TEST(SgPropertyItems, RotationsAreShownInMinus180To180Degrees) {
  struct Case {
    double degrees, shown;
  };
  // The shown range includes -180 but not 180: -540 + 360 gives -180 and stays there. Likewise 190
  // - 360 = -170, and 750 takes two turns off to give 30.
  const Case cases[] = {{190, -170}, {-540, -180}, {45, 45}, {720 + 30, 30}, {-190, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    PropertyScene s(1);
    // The transform holds radians and the widget shows degrees, so the angle is converted here and
    // compared in degrees below.
    s.meshes[0]->GetTransform().SetRotation({0, c.degrees * kPi / 180, 0});
    const CdnDataControl shown = s.kernel.Query(kTransformItem, 4);
    ASSERT_TRUE(shown.IsEnabled());
    EXPECT_NEAR(shown.GetDoubleValue(), c.shown, 1e-9);
  }
}

TEST(SgPropertyItems, EditingXOfThreeNodesIsOneUndoStepWithThreeUpdates) {
  PropertyScene s(3);
  // Created after the meshes were added, so updates from the setup are not counted.
  UpdateRecorder updates;
  s.ApplyReal(kTransformItem, 2.5, 0);
  for (SgTestMesh* m : s.meshes)
    EXPECT_EQ(m->GetTransform().GetTranslation().x, 2.5);
  EXPECT_EQ(updates.count, 3);
  EXPECT_EQ(s.kernel.UndoLabels().size(), 1u);
  EXPECT_EQ(s.kernel.UndoCount(), 3) << "three property actions in the group";
  // This second edit makes its own step, which is why two undos are needed below.
  s.ApplyReal(kTransformItem, 90, 5);  // degrees in, radians stored
  EXPECT_NEAR(s.meshes[2]->GetTransform().GetRotation().z, kPi / 2, 1e-15);
  s.kernel.Undo();
  s.kernel.Undo();
  // The first undo takes back the rotation and the second the translation, leaving each transform
  // equal to a default one.
  for (SgTestMesh* m : s.meshes)
    EXPECT_EQ(m->GetTransform(), CsgTransformParams());
}

// Pivot components move the pivots in the objects mode only; scale and
// pivot components leave world spaces alone; locators show read-only.
TEST(SgPropertyItems, PivotScaleAndReadOnlyRules) {
  PropertyScene s(1);
  SgTestMesh* m = s.meshes[0];
  m->GetTransform().SetTranslation({1, 2, 3});
  m->GetTransform().SetScale({2, 2, 2});
  // Kept for comparison after the pivot edit. With scale 2, moving the scale pivot to 0.5 and
  // nothing else would shift the node by 0.5 * (1 - 2) = -0.5 in x, so an unchanged matrix shows
  // that the shift was made up for.
  const CdnMatrix44 placed = m->GetTransform().GetMatrix();
  s.kernel.Scene().mode = 8;
  s.ApplyReal(kTransformItem, 0.5, 9);
  EXPECT_EQ(m->GetTransform().GetRotationPivot().x, 0.0) << "faces mode: the copy stays as it was";
  s.kernel.Scene().mode = 16;
  // The same edit as before, now in mode 16. One component moves the rotation pivot and the scale
  // pivot together.
  s.ApplyReal(kTransformItem, 0.5, 9);
  EXPECT_NEAR(m->GetTransform().GetRotationPivot().x, 0.5, 1e-12);
  EXPECT_NEAR(m->GetTransform().GetScalePivot().x, 0.5, 1e-12);
  const CdnMatrix44 after = m->GetTransform().GetMatrix();
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(after.Data()[i], placed.Data()[i], 1e-12) << "the node stays in place";

  auto* ws = new CsgWorldSpace;
  s.kernel.Db().AddEntity(ws, false);
  // The mesh must leave the selection first, or the edit and the queries below would cover it
  // along with the world space.
  s.kernel.Db().ClearSelection(4);
  s.kernel.Db().AddToSelection(ws->GetId());
  // Scale x is ignored for a world space and stays at 1. The queries after it show the same rule
  // in the widget: scale is read-only while translation can still be edited.
  s.ApplyReal(kTransformItem, 3, 6);
  EXPECT_EQ(ws->GetTransform().GetScale().x, 1.0);
  EXPECT_TRUE(s.kernel.Query(kTransformItem, 6).IsReadOnly());
  EXPECT_FALSE(s.kernel.Query(kTransformItem, 0).IsReadOnly());

  auto* locator = new CsgLocator(&s.kernel.Db());
  s.kernel.Db().AddEntity(locator, false);
  s.kernel.Db().ClearSelection(4);
  s.kernel.Db().AddToSelection(locator->GetId());
  EXPECT_TRUE(s.kernel.Query(kTransformItem, 0).IsReadOnly());
  EXPECT_FALSE(s.kernel.Query(kTransformItem, 7).IsVisible());
}

TEST(SgPropertyItems, NamedPropertiesByIndex) {
  PropertyScene s(2);
  s.ApplyInt(kNamedItem, 77, 1);  // "Count": no range check for named values
  for (SgTestMesh* m : s.meshes)
    EXPECT_EQ(static_cast<CdnIntProperty*>(m->GetOwnedProperty(1))->GetValue(), 77);
  const CdnDataControl shown = s.kernel.Query(kNamedItem, 1);
  EXPECT_TRUE(shown.IsEnabled());
  EXPECT_EQ(shown.GetIntValue(), 77);
  // Named values follow the same grouping as the built-in items: two meshes edited, one step.
  EXPECT_EQ(s.kernel.UndoLabels().size(), 1u);
}

}  // namespace

namespace {

// A cube's "Y-Subdivisions" edited through its widget: rebuilt with its size
// and its inward faces, and back to one subdivision on undo.
TEST(SgPropertyItems, CubeSubdivisionsThroughTheWidget) {
  SgTestKernel kernel;
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  // Turned inward before the cube enters the database, so this is part of the starting state and
  // not an undo step.
  cube->InvertNormals(false);
  kernel.Db().AddEntity(cube, false);
  kernel.Db().AddToSelection(cube->GetId());
  CdnDataControl r;
  r.InitQuery(Csg3DPrimitive::kYSubdivisionsItem, -1, -1);
  r.SetIntValue(3);
  kernel.Apply(r);
  EXPECT_EQ(cube->GetYSubdivisions(), 3);
  // Three subdivisions along y cut each of the four side faces in three, and the top and bottom
  // stay whole: 4 * 3 + 2 = 14. After undo it is the plain 6 again.
  EXPECT_EQ(cube->GetFaceCount(), 14);
  const CdnTopoVect centre = cube->GetLocalCenter();
  // The vector from the centre to a face's centre points outward, so a negative dot product with
  // the normal means the face looks inward. A rebuild that forgot the inversion would give
  // positive values.
  for (const CdnFace* f : cube->GetFaces())
    EXPECT_LT((f->GetCenter() - centre).Dot(f->GetNormal()), 0);
  // The label is compared letter for letter, so this literal has to match the kernel's text
  // exactly.
  EXPECT_EQ(kernel.UndoLabels(), std::vector<CdnString>{CdnString(u"mesh properties chaanged")});
  kernel.Undo();
  EXPECT_EQ(cube->GetFaceCount(), 6);
  EXPECT_DOUBLE_EQ(cube->GetSize(), 2.0);
}

}  // namespace
