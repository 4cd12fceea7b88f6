// The select tool and the rectangle zoom in the box scene (xvfb-run, pointer
// events sent to the view): the modifier table over points and lines, cameras and
// rulers by their filter bits, a drag along the press row, Escape, and the
// zoom's refusals.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

using namespace zp;

namespace {

using SV = CdnVect3<double>;

// Both points lie in the plane z = 0.5 at the same height, mirrored about x = 0, so (0, 0, 0.5)
// below and between them serves the tests as empty space to press on.
class SelectBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    KeepDisplayPointerAway();
    a = AddLocatorAt({0.5, 0.5, 0.5});
    b = AddLocatorAt({-0.5, 0.5, 0.5});
    // The tests below show what these bits admit: 0x20 lets the points be picked, 0x400 the lines.
    SetFilter(0x20 | 0x400);
    controller->SelectToolByType(typeid(CfcSelectTool));
    // The cast yields null when the controller has some other tool selected. The fatal assertion
    // then ends SetUp, and googletest skips the test body.
    tool = dynamic_cast<CfcSelectTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
    Click(At({0, 0, 0.5}));  // the first gesture makes the tool the active one
  }
  // The view's filter and the scene's mode, as the filter command sets them.
  void SetFilter(int filter) {
    view->GetDrawContext()->SetSelectionMode(filter);
    window->GetKernel()->Scene().SetSelectionMode(filter);
  }
  // Walks the whole database rather than looking at a and b, so comparing the result also catches
  // an entity selected by mistake.
  std::set<CdnEntity*> Selected() const {
    std::set<CdnEntity*> out;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (it.Current()->IsSelected()) out.insert(it.Current());
    return out;
  }
  // A rectangle around both points (and nothing else of theirs).
  void Rectangle(Qt::KeyboardModifiers modifiers) {
    // Which point projects further left is not assumed, hence min and max. Pixels (300, 100) and
    // (200, 100) give a drag from (192, 92) to (308, 108). The margin also keeps press and release
    // on different rows, since a drag along one row acts as a click.
    const QPoint pa = At({0.5, 0.5, 0.5}), pb = At({-0.5, 0.5, 0.5});
    Drag(QPoint(std::min(pa.x(), pb.x()) - 8, std::min(pa.y(), pb.y()) - 8),
         QPoint(std::max(pa.x(), pb.x()) + 8, std::max(pa.y(), pb.y()) + 8), modifiers);
  }

  CsgLocator* a = nullptr;
  CsgLocator* b = nullptr;
  CfcSelectTool* tool = nullptr;
};

struct SelectCase {
  const char* name;
  bool rectangle;
  Qt::KeyboardModifiers modifiers;
  bool startWithA;  // a selected before the gesture (b never)
  bool expectA, expectB;
};

class SelectModifierTable : public SelectBoxScene, public ::testing::WithParamInterface<SelectCase> {};

// The starting selection is made with a plain click, so the table relies on the "Click" row
// working.
TEST_P(SelectModifierTable, ChangesTheSelectionAsTheModifiersSay) {
  const SelectCase& c = GetParam();
  if (c.startWithA) Click(At({0.5, 0.5, 0.5}));
  // Checks both starts: a is selected where the row asks for it, and otherwise still unselected
  // after SetUp's click.
  ASSERT_EQ(a->IsSelected(), c.startWithA);
  if (c.rectangle)
    Rectangle(c.modifiers);
  else
    Click(At({0.5, 0.5, 0.5}), c.modifiers);
  EXPECT_EQ(a->IsSelected(), c.expectA);
  EXPECT_EQ(b->IsSelected(), c.expectB);
}

const Qt::KeyboardModifiers kShift = Qt::ShiftModifier, kCtrl = Qt::ControlModifier,
                            kBoth = Qt::ShiftModifier | Qt::ControlModifier;

// Shift with Ctrl is the uneven case: it adds on a click but removes in a rectangle. The name
// function must give each row a unique name that googletest accepts in a test name, so no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Select, SelectModifierTable,
                         ::testing::Values(SelectCase{"Click", false, {}, false, true, false},
                                           SelectCase{"ShiftClickAdds", false, kShift, false, true, false},
                                           SelectCase{"CtrlClickRemoves", false, kCtrl, true, false, false},
                                           SelectCase{"BothOnTheHighlightAdd", false, kBoth, false, true, false},
                                           SelectCase{"Rectangle", true, {}, false, true, true},
                                           SelectCase{"ShiftRectangleAdds", true, kShift, true, true, true},
                                           SelectCase{"CtrlRectangleRemoves", true, kCtrl, true, false, false},
                                           SelectCase{"BothInARectangleRemove", true, kBoth, true, false, false}),
                         [](const ::testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// The steps share one selection and their order matters: a must stay selected through the modified
// gestures for the plain click to have something to clear.
TEST_F(SelectBoxScene, EmptySpaceAndTheRowDragAndEscape) {
  Click(At({0.5, 0.5, 0.5}));
  ASSERT_TRUE(a->IsSelected());
  const QPoint empty = At({0, 0, 0.5});
  Click(empty, Qt::ShiftModifier);
  EXPECT_TRUE(a->IsSelected()) << "Shift on empty space keeps the selection";
  Drag(empty + QPoint(-20, 0), empty + QPoint(20, 0), Qt::ControlModifier);
  EXPECT_TRUE(a->IsSelected()) << "a rectangle that finds nothing with Ctrl keeps it";
  Click(empty);
  EXPECT_TRUE(Selected().empty()) << "a plain click on empty space clears";

  // A drag along the press row is a click at the release point.
  const QPoint pb = At({-0.5, 0.5, 0.5});
  // Press and release share a y and the release is exactly on b, so b alone must end up selected
  // although the press was 30 pixels to its left.
  Drag(pb + QPoint(-30, 0), pb);
  EXPECT_EQ(Selected(), std::set<CdnEntity*>({b}));

  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectBoxScene, LinesFollowTheirFilterBit) {
  auto* line = new CsgLine;
  line->AddPoint(SV(0.5, -0.5, 0.5));
  line->AddPoint(SV(-0.5, -0.5, 0.5));
  db->AddEntity(line, false);
  view->GetDrawContext()->SetDrawUserLines(true);
  view->Refresh();
  QTest::qWait(20);
  // Halfway between the two ends, so the click has to hit the segment itself and not an end point.
  const QPoint middle = At({0, -0.5, 0.5});
  // The refused click comes first and the accepted one uses the same pixel, which shows that the
  // filter and not the aim made the first one miss.
  SetFilter(0x20);
  Click(middle);
  EXPECT_FALSE(line->IsSelected()) << "lines are not in the filter";
  SetFilter(0x400);
  Click(middle);
  EXPECT_TRUE(line->IsSelected());
}

// From a free view behind the photos: a click on photo 2's camera or on a
// ruler selects it only with its own filter bit (cameras 0x200, rulers
// 0x800); a rectangle over the ruler's ends likewise.
TEST_F(SelectBoxScene, CamerasAndRulersFollowTheirFilterBits) {
  auto* ruler = new CsgDistanceRuler(0.5, -0.5, 0.5, -0.5, -0.5, 0.5);
  db->AddEntity(ruler, false);
  // Cameras are drawn (and picked) with the scene's materials.
  window->GetKernel()->Scene().BindMaterials(view->GetDrawContext());
  // Unbinding comes before GetCamera, so that the camera moved below is the one the free view
  // uses.
  view->BindShotCamera(nullptr);
  CsgCamera* camera = view->GetCamera();
  const SV photoEye = cameras[1]->PointToWorld({0, 0, 0});
  camera->GetTransform().SetTranslation(photoEye + SV(1.2, 1, 8));
  // The target is the midpoint between the photo's eye and the ruler's middle (0, -0.5, 0.5),
  // which keeps both near the view's centre. An eye at (0, 0, 4) would give (0, -0.25, 2.25). The
  // translation is set first because the direction depends on it.
  CsgFreeCamEditor(camera).LookAt((photoEye + SV(0, -0.5, 0.5)) * 0.5, {0, 1, 0});
  CsgDrawContext* ctx = view->GetDrawContext();
  ctx->SetDrawCameras(true);
  ctx->SetDrawUserLines(true);
  view->Refresh();
  QTest::qWait(20);
  // Pixels are taken only after the camera is placed, as they depend on its position.
  const QPoint onCamera = At(cameras[1]->PointToWorld({0, 0, 0}));
  const QPoint onRuler = At({0, -0.5, 0.5});
  // A click outside the view would select nothing, and the rows expecting false would pass without
  // testing the filter.
  ASSERT_TRUE(view->rect().contains(onCamera)) << onCamera.x() << " " << onCamera.y();
  ASSERT_TRUE(view->rect().contains(onRuler)) << onRuler.x() << " " << onRuler.y();
  const struct {
    const char* name;
    int filter;
    bool camera, ruler;
  } cases[] = {{"locators only", 0x20, false, false},
               {"cameras", 0x200, true, false},
               {"rulers", 0x800, false, true},
               {"both", 0x200 | 0x800, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetFilter(c.filter);
    // Escape drops what the previous row selected, so each row starts from an empty selection.
    QTest::keyClick(view, Qt::Key_Escape);
    Click(onCamera);
    // Checked before the next click, because a plain click replaces the selection and would drop
    // the camera in the "both" row.
    EXPECT_EQ(cameras[1]->IsSelected(), c.camera);
    Click(onRuler);
    EXPECT_EQ(ruler->IsSelected(), c.ruler);
    // Without this the ruler could still be selected from the click, and the rectangle check would
    // prove nothing.
    QTest::keyClick(view, Qt::Key_Escape);
    const QPoint ends[2] = {At({0.5, -0.5, 0.5}), At({-0.5, -0.5, 0.5})};
    // The ends may project in either order, so the rectangle is normalized. The 6 pixel margin
    // gives it height even if the ruler projects to a single row.
    const QRect around = QRect(ends[0], ends[1]).normalized().adjusted(-6, -6, 6, 6);
    Drag(around.topLeft(), around.bottomRight());
    EXPECT_EQ(ruler->IsSelected(), c.ruler) << "rectangle";
  }
}

TEST_F(SelectBoxScene, RectangleZoomRefusesShortDiagonalsAndFramesThePhotoWindow) {
  double before[6], after[6];
  view->GetCamera()->GetProjectionWindow(before[0], before[1], before[2], before[3], before[4], before[5]);
  const QPoint centre = At({0, 0, 0.5});
  // The diagonal of 4 by 4 pixels is about 5.7, just under the limit of 6.
  Drag(centre, centre + QPoint(4, 4), Qt::AltModifier | Qt::ShiftModifier);
  view->GetCamera()->GetProjectionWindow(after[0], after[1], after[2], after[3], after[4], after[5]);
  for (int i = 0; i < 4; ++i)
    EXPECT_DOUBLE_EQ(after[i], before[i]) << "under 6 pixels nothing changes";

  // An 80 by 60 rectangle has a diagonal of 100 pixels, well over the limit. The zoom must shrink
  // the projection window while the view stays on its photo.
  Drag(centre - QPoint(40, 30), centre + QPoint(40, 30), Qt::AltModifier | Qt::ShiftModifier);
  view->GetCamera()->GetProjectionWindow(after[0], after[1], after[2], after[3], after[4], after[5]);
  EXPECT_LT(after[1] - after[0], before[1] - before[0]) << "the photo's window narrows to the rectangle";
  EXPECT_TRUE(view->IsOnShot());
}

// On a photo with the thumbnail strip shown, the rectangle is fitted and
// centred in the view's part above the strip.
TEST_F(SelectBoxScene, RectangleZoomCentresTheRectangleAboveTheThumbnailStrip) {
  // With no strip cover, centring above the strip could not be told from centring in the whole
  // view.
  ASSERT_GT(view->GetStripCover(), 0) << "the strip is shown";
  const SV p(0.5, 0.5, 0.5), q(-0.5, 0.5, 0.5);
  // Projects both points anew on each call, so the same lambda measures their pixel distance
  // before and after the zoom.
  auto apart = [&] { return std::hypot(double(At(p).x() - At(q).x()), double(At(p).y() - At(q).y())); };
  const double before = apart();
  const QPoint centre = At(p), half(30, 20);
  Drag(centre - half, centre + half, Qt::AltModifier | Qt::ShiftModifier);
  QTest::qWait(20);
  view->grabFramebuffer();  // drawn with the new window
  ASSERT_TRUE(view->IsOnShot());
  EXPECT_NEAR(At(p).x(), view->GetViewportWidth() / 2.0, 2.0);
  EXPECT_NEAR(At(p).y(), view->GetVisibleHeight() / 2.0, 2.0) << "centred above the strip";
  // The smaller ratio keeps the whole 60 by 40 rectangle in sight. A visible area of 600 by 440
  // gives 10 across and 11 down, so the scale is 10. The tolerance of 2 pixels allows for
  // whole-pixel positions.
  const double scale =
      std::min(view->GetViewportWidth() / (2.0 * half.x()), view->GetVisibleHeight() / (2.0 * half.y()));
  EXPECT_NEAR(apart(), before * scale, 2.0) << "fitted to the part above the strip";
}

TEST_F(SelectBoxScene, RectangleZoomOverEmptySpaceInAFreeViewChangesNothing) {
  view->BindShotCamera(nullptr);
  view->Refresh();
  QTest::qWait(20);
  const SV before = view->GetCamera()->GetTransform().GetTranslation();
  // The diagonal is about 25 pixels, so the short-diagonal refusal does not apply here; the camera
  // must stay put because nothing lies under the rectangle.
  Drag(QPoint(2, 2), QPoint(20, 20), Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(view->GetCamera()->GetTransform().GetTranslation(), before);
}

}  // namespace

namespace {

// The computed mesh's faces (filter 8): a rectangle selects them, Ctrl
// removes them, Escape clears them.
TEST_F(SelectBoxScene, ComputedMeshFacesFollowTheRectangleAndEscape) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("front.obj"));
  {
    // The inner block destroys the file object, which flushes and closes it, before loadObj reads
    // the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A unit square in the plane z = 0.5, cut along the diagonal from vertex 1 to vertex 3 into
    // two triangles. OBJ counts vertices from 1.
    file.write("v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\nusemtl front\nf 1 2 3\nf 1 3 4\n");
  }
  auto* mesh = new CsgCompactMesh;
  ASSERT_TRUE(mesh->model.loadObj(path.toStdString(), false));
  db->AddEntity(mesh, false);
  view->GetDrawContext()->SetDraw3dObjects(true);
  SetFilter(0x08);
  // These are opposite corners of the square in pixels; the local a hides the fixture's point of
  // that name.
  const QPoint a = At({-0.5, -0.5, 0.5}), c = At({0.5, 0.5, 0.5});
  const QRect around = QRect(a, c).normalized().adjusted(-10, -10, 10, 10);
  ASSERT_EQ(mesh->GetTriangleCount(), 2);
  Drag(around.topLeft(), around.bottomRight());
  EXPECT_EQ(mesh->GetSelectedTriangleCount(), 2);
  Drag(around.topLeft(), around.bottomRight(), Qt::ControlModifier);
  EXPECT_EQ(mesh->GetSelectedTriangleCount(), 0);
  // Selects the faces again, since the Ctrl drag emptied the selection and Escape needs something
  // to clear.
  Drag(around.topLeft(), around.bottomRight());
  ASSERT_EQ(mesh->GetSelectedTriangleCount(), 2);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(mesh->GetSelectedTriangleCount(), 0);
}

}  // namespace
