// The editor's 3D view and its tool bar as a user sees them on a desktop
// with a window manager (openbox, on a display of the test's own), read
// from the X server: a computed capture locked on a photo shows the photo
// whole in the part of the view above the thumbnail strip's bar, centred
// there, with the model drawn over it, maximized, restored to its normal
// frame and with the strip hidden, and again on the next photo after Right
// typed while a reference line is being drawn; the tool bar keeps the place
// the user dragged it to relative to the editor through Maximise, Restore and
// full screen, inside the editor's frame and clear of the web panel, and a
// first start's maximized editor restored keeps it there too. Each case runs
// in a process of its own, on the settings of a first start.
#include "DesktopDisplay.h"
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/KnownCamerasCapture.h"
#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcWebPanel.h"
#include "editor/CkvMsDNSA.h"
#include "editor/IfcEditorTools.h"
#include "geometry/camera/CdnCamParam.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "toolcore/CfcViewTransition.h"
#include "tools/CfcPolylineTool.h"
#include "tools/CfcToolController.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtGui/QAction>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zp;

// A named namespace: the unity build puts the other desktop cases' helpers
// beside these.
namespace desktop_view {
namespace {

std::string Text(const desktop::Rect& rect) {
  return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") " + std::to_string(rect.width) + " x " +
         std::to_string(rect.height);
}

using Vec = CdnVect3<double>;

std::string g_viewDesktopError;

bool Managed(QWidget* widget) {
  return WaitFor([&] { return widget->isVisible() && desktop::IsManaged(widget->window()->winId()); }, 15000);
}

// The client area of one of the process's windows, as the X server has it.
desktop::Rect AreaOf(QWidget* window) {
  for (const desktop::ClientWindow& shown : desktop::ProcessWindows(QCoreApplication::applicationPid()))
    if (shown.id == window->winId()) return shown.area;
  return {};
}

bool Inside(const desktop::Rect& inner, const desktop::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool Overlap(const desktop::Rect& a, const desktop::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Answers every do-not-show-again box (the draft mesh's notice) with its
// first button while it lives.
class NoticeAnswerer {
public:
  NoticeAnswerer() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [] {
      auto* notice = dynamic_cast<CkvMsDNSA*>(QApplication::activeModalWidget());
      if (notice && notice->isVisible()) notice->GetProceedButton()->click();
    });
    m_timer.start();
  }

private:
  QTimer m_timer;
};

class DesktopView : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_viewDesktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() { desktop::StopWindowManager(); }

  void SetUp() override {
    ASSERT_TRUE(g_viewDesktopError.empty()) << "no desktop for the test: " << g_viewDesktopError;
    TestApp();
    wizard = TestWizard();
    ASSERT_NE(wizard, nullptr) << "the client found no X display";
    editor = GetMainWindow();
    ASSERT_NE(editor, nullptr);
    // The user is in the editor, shown as at a first start: maximized.
    ResetTestCapture();
    wizard->hide();
    editor->ShowEditor(true);
    ASSERT_TRUE(Managed(editor));
    ASSERT_TRUE(Managed(editor->GetMenuBar()));
    // An editor an earlier case left restored is maximized again.
    if (!editor->isMaximized()) desktop::SetMaximized(editor->winId(), true);
    ASSERT_TRUE(WaitFor([&] { return desktop::IsMaximized(editor->winId()) && editor->isMaximized(); }, 15000))
        << "the first editor is not maximized";
    ASSERT_NO_FATAL_FAILURE(Settle(WorkArea(), "maximized"));
  }

  // Maximise or Restore from the frame; restored, the editor settles in the
  // frame wanted (by default any but the maximized one).
  void SetMaximized(bool maximized, std::function<bool(const desktop::Rect&)> restored = nullptr) {
    const desktop::Rect before = desktop::FrameOf(editor->winId());
    desktop::SetMaximized(editor->winId(), maximized);
    ASSERT_TRUE(WaitFor(
        [&] { return desktop::IsMaximized(editor->winId()) == maximized && editor->isMaximized() == maximized; },
        15000));
    if (!restored) restored = [before](const desktop::Rect& frame) { return frame != before; };
    ASSERT_NO_FATAL_FAILURE(Settle(maximized ? WorkArea() : restored, maximized ? "maximized" : "restored"));
  }
  // Toggle Full Screen; back, the editor settles in the frame wanted.
  void SetFullScreen(bool fullScreen, const std::function<bool(const desktop::Rect&)>& back = nullptr) {
    editor->toggleFullScreen();
    ASSERT_TRUE(WaitFor([&] { return editor->isFullScreen() == fullScreen; }, 15000));
    ASSERT_NO_FATAL_FAILURE(Settle(fullScreen ? ScreenArea() : back, fullScreen ? "full screen" : "back"));
  }

  // The editor and its tool bar as the X server shows them and as the
  // client placed them.
  struct Placement {
    desktop::Rect frame, area, bar;
    QRect editor, strip;
    bool operator==(const Placement& other) const {
      return frame == other.frame && area == other.area && bar == other.bar && editor == other.editor &&
             strip == other.strip;
    }
  };
  Placement Current() const {
    return {desktop::FrameOf(editor->winId()), EditorArea(), Bar(), editor->geometry(),
            editor->GetMenuBar()->geometry()};
  }
  static bool Shows(const desktop::Rect& shown, const QRect& placed) {
    return shown == desktop::Rect{placed.x(), placed.y(), placed.width(), placed.height()};
  }
  using FrameWanted = std::function<bool(const desktop::Rect&)>;
  static FrameWanted Is(const desktop::Rect& wanted) {
    return [wanted](const desktop::Rect& frame) { return frame == wanted; };
  }
  static desktop::Rect Of(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
  static FrameWanted WorkArea() { return Is(Of(QGuiApplication::primaryScreen()->availableGeometry())); }
  static FrameWanted ScreenArea() { return Is(Of(QGuiApplication::primaryScreen()->geometry())); }
  // Waits until the window manager has given the editor the frame wanted
  // and the client has taken it: the server shows the editor and its tool
  // bar where the client has them, and still does after further turns of
  // the event loop (a placement the client leaves for its next turn is
  // made by then). Nothing is read at a set moment of the change.
  void Settle(const FrameWanted& frameWanted, const char* state) const {
    Placement last;
    int turns = 0;
    const bool settled = WaitFor(
        [&] {
          const Placement now = Current();
          const bool taken = frameWanted(now.frame) && Shows(now.area, now.editor) && Shows(now.bar, now.strip);
          turns = taken && now == last ? turns + 1 : 0;
          last = now;
          return turns >= 3;
        },
        30000);
    const Placement now = Current();
    ASSERT_TRUE(settled) << state << ": the editor did not settle: frame " << Text(now.frame) << ", client area "
                         << Text(now.area) << " (the client's " << Text(Of(now.editor)) << "), tool bar "
                         << Text(now.bar) << " (the client's " << Text(Of(now.strip)) << ")";
  }

  // The tool bar, the editor and its web panel as the X server has them.
  desktop::Rect Bar() const { return AreaOf(editor->GetMenuBar()); }
  desktop::Rect EditorArea() const { return AreaOf(editor); }
  desktop::Rect WebPanel() const {
    const desktop::Rect area = EditorArea();
    const QRect dock = editor->GetDock()->geometry();
    return {area.x + dock.x(), area.y + dock.y(), dock.width(), dock.height()};
  }
  // The tool bar inside the editor's frame, clear of the web panel (and its
  // account line at its top).
  void ExpectBarInside(const char* where) const {
    SCOPED_TRACE(where);
    const desktop::Rect bar = Bar(), area = EditorArea();
    EXPECT_TRUE(Inside(bar, area)) << Text(bar) << " outside the editor " << Text(area);
    ASSERT_TRUE(editor->GetDock()->isVisible());
    EXPECT_FALSE(Overlap(bar, WebPanel())) << Text(bar) << " over the web panel " << Text(WebPanel());
  }
  // The bar's place relative to the editor's frame.
  desktop::Rect BarOffset() const {
    const desktop::Rect bar = Bar(), frame = desktop::FrameOf(editor->winId());
    return {bar.x - frame.x, bar.y - frame.y, 0, 0};
  }

  CdnKVWizard* wizard = nullptr;
  CfcApp* editor = nullptr;
};

// ---- The locked photo.

using known_cameras::IsPhotoColour;
using known_cameras::kPhotoColour;
using known_cameras::kPhotoHeight;
using known_cameras::kPhotoWidth;
using known_cameras::PhotoPixelOfIdeal;

bool IsStripColour(QRgb c) { return qRed(c) < 70 && qGreen(c) < 70 && qBlue(c) < 70; }

class DesktopLockedPhoto : public DesktopView {
protected:
  void SetUp() override {
    DesktopView::SetUp();
    if (HasFatalFailure()) return;
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    folder = TestOutputFolder() + QStringLiteral("/desktop-locked-photo");
    QDir(folder).removeRecursively();
    QString why;
    project = computed_capture::MakeComputedCapture(folder, QStringLiteral("Orbit"), 4, &why);
    ASSERT_FALSE(project.isEmpty()) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(known_cameras::PlaceKnownCameras(project));
    view = editor->GetView();
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->NewProject(false);
  }

  CsgCompactMesh* Mesh() const { return editor->GetKernel()->Scene().GetCompactMesh(); }

  // File > Open's way: the capture opens on its first photo and flies from
  // it to the bird's eye view; the strip's Select and Lock Photo locks the
  // view on that photo again.
  void Open() {
    CfcCommandHandler* handler = GetCommandHandler();
    ASSERT_NE(handler, nullptr);
    NoticeAnswerer notices;
    handler->OpenProject(CdnString(project), false, false);
    ASSERT_TRUE(WaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, 20000)) << "no model";
    ASSERT_TRUE(WaitFor([&] { return !CfcViewTransition::Get().IsRunning(); }, 10000)) << "the flight lands";
    const std::int32_t first = editor->GetKernel()->Database()->GetShotIterator().CurrentId();
    ASSERT_TRUE(handler->IsCommandEnabled(kCmdSelectAndLockPhoto, first));
    handler->ExecuteCommand(kCmdSelectAndLockPhoto, first);
    ASSERT_TRUE(WaitFor([&] { return view->IsOnShot() && !CfcViewTransition::Get().IsRunning(); }, 10000))
        << "the view is not locked on a photo";
  }

  // The screen once the editor has settled in its frame and the view has
  // drawn what it shows: the same picture on two grabs with the events
  // between them taken (a repaint still waiting would change it).
  QImage SettledScreen() {
    Settle([](const desktop::Rect&) { return true; }, "shown");
    if (HasFatalFailure()) return QImage();
    QImage last, screen;
    const bool still = WaitFor(
        [&] {
          screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
          const bool same = !screen.isNull() && screen == last;
          last = screen;
          return same;
        },
        20000);
    EXPECT_TRUE(still) << "the view kept changing on the screen";
    return screen;
  }

  // The photo's frame read from the screen, in the part of the view above
  // the strip's bar (read from the screen too): whole there and centred,
  // touching two of its sides; every model point drawn on the photo's
  // pixel of it.
  void ExpectPhotoFitted(const QString& name) {
    const std::string what = name.toStdString();
    SCOPED_TRACE(what);
    view->Refresh();
    const QImage screen = SettledScreen();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(screen.isNull());
    screen.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const QRect shown(origin, view->size());
    const desktop::Rect area = EditorArea();
    ASSERT_TRUE(Inside({shown.x(), shown.y(), shown.width(), shown.height()}, area)) << "the view is on the screen";
    // The strip's bar: the dark rows along the view's bottom at its left
    // edge (the folded strip leaves its lowest row to the view).
    int barTop = shown.bottom() + 1;
    while (barTop > shown.bottom() - 2 && !IsStripColour(screen.pixel(shown.left() + 1, barTop - 1)))
      --barTop;
    while (barTop - 1 > shown.top() && IsStripColour(screen.pixel(shown.left() + 1, barTop - 1)))
      --barTop;
    const CfcThumbnailsView* strip = view->GetThumbnailsView();
    ASSERT_NE(strip, nullptr);
    EXPECT_NEAR(barTop, shown.bottom() + 1 - strip->GetStripHeight(), 1) << "the strip's bar on the screen";
    // The photo's sides: the outermost photo-coloured pixels, over the
    // columns and rows of the view above the bar, leaving out the tool bar
    // over the view; the bottom over the columns clear of the axis triad
    // and the photo navigator (bottom left and right), the sides over the
    // rows of the upper half, clear of them too.
    const desktop::Rect bar = Bar();
    const QRect toolBar(bar.x, bar.y, bar.width, bar.height);
    auto photo = [&](int x, int y) { return !toolBar.contains(x, y) && IsPhotoColour(screen.pixel(x, y)); };
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int x = shown.left() + 2; x < shown.right() - 1; x += 3)
      for (int y = shown.top(); y < barTop; ++y)
        if (photo(x, y)) {
          if (top < 0 || y < top) top = y;
          break;
        }
    for (int x = shown.left() + 70; x < shown.right() - 150; x += 3)
      for (int y = barTop - 1; y >= shown.top(); --y)
        if (photo(x, y)) {
          bottom = std::max(bottom, y + 1);
          break;
        }
    for (int y = shown.top(); y < (shown.top() + barTop) / 2; y += 3) {
      for (int x = shown.left(); x <= shown.right(); ++x)
        if (photo(x, y)) {
          if (left < 0 || x < left) left = x;
          break;
        }
      for (int x = shown.right(); x >= shown.left(); --x)
        if (photo(x, y)) {
          right = std::max(right, x + 1);
          break;
        }
    }
    ASSERT_TRUE(top >= 0 && bottom > top && left >= 0 && right > left) << "no photo in the view";
    const int above = top - shown.top(), below = barTop - bottom;
    const int beside = left - shown.left(), besideRight = shown.right() + 1 - right;
    EXPECT_GE(above, 0);
    EXPECT_GE(below, 0) << "the photo runs under the strip's bar";
    EXPECT_NEAR(above, below, 2) << "the photo is not centred between the view's top (" << shown.top()
                                 << ") and the strip's bar (" << barTop << "): " << top << " to " << bottom;
    EXPECT_NEAR(beside, besideRight, 2) << "not centred across: " << left << " to " << right;
    EXPECT_TRUE(above <= 2 || beside <= 2) << "the photo does not fill the view's width or its height above the bar";
    EXPECT_NEAR(double(right - left) / (bottom - top), double(kPhotoWidth) / kPhotoHeight, 0.02);

    // The model's points as the view draws them, against the photo's pixels
    // of them where the frame read from the screen shows them.
    CsgDrawContext* ctx = view->GetDrawContext();
    CsgCamera* camera = ctx->GetCamera();
    CdnShot* shot = editor->GetKernel()->Database()->GetShot(camera->GetShotId());
    ASSERT_NE(shot, nullptr);
    CdnCamParam record;
    shot->GetCamera().GetCamParam(record, kFirstElementId);
    const double scale = double(right - left) / record.width, H = ctx->GetViewportHeight();
    const std::vector<float>& vertices = Mesh()->model.vertices;
    double worst = 0;
    int points = 0;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
      const Vec w = Mesh()->PointToWorld(Vec(vertices[i], vertices[i + 1], vertices[i + 2]));
      const double world[3] = {w.x, w.y, w.z}, h[4] = {w.x, w.y, w.z, 1.0};
      double want[2] = {0, 0};
      if (!record.ProjectWorldPoint(world, want)) continue;
      const CdnVect2<double> at = ctx->WorldToViewport(h);
      const double x = shown.left() + at.x, y = shown.top() + H - at.y;  // on the screen
      const CdnVect2<double> got = PhotoPixelOfIdeal(record, {(x - left) / scale, (y - top) / scale});
      worst = std::max(worst, std::hypot(got.x - want[0], got.y - want[1]) * scale);
      ++points;
    }
    EXPECT_GE(points, 36);
    EXPECT_LE(worst, 2.0) << "a model point is drawn off its pixel of the photo (screen pixels)";
  }
  // View > Hide Thumbnails.
  void ToggleStrip() {
    QAction* hide = nullptr;
    for (QAction* action : editor->GetViewMenuBar()->actions())
      if (action->text() == QStringLiteral("Hide Thumbnails")) hide = action;
    ASSERT_NE(hide, nullptr);
    const int before = view->GetThumbnailsView()->GetStripHeight();
    hide->trigger();
    ASSERT_TRUE(WaitFor([&] { return view->GetThumbnailsView()->GetStripHeight() != before; }, 5000))
        << "the strip kept its height";
  }

  QString folder, project;
  Cfc3DView* view = nullptr;
};

TEST_F(DesktopLockedPhoto, ThePhotoIsWholeAndCentredAboveTheStripAtEverySize) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ExpectPhotoFitted(QStringLiteral("maximized"));
  ASSERT_NO_FATAL_FAILURE(SetMaximized(false));
  ASSERT_EQ(EditorArea().width, 1024);
  ExpectPhotoFitted(QStringLiteral("restored"));
  const int strip = view->GetThumbnailsView()->GetStripHeight();
  ASSERT_NO_FATAL_FAILURE(ToggleStrip());
  ASSERT_LT(view->GetThumbnailsView()->GetStripHeight(), strip) << "the strip is not hidden";
  ExpectPhotoFitted(QStringLiteral("restored-strip-hidden"));
  ASSERT_NO_FATAL_FAILURE(SetMaximized(true));
  ExpectPhotoFitted(QStringLiteral("maximized-strip-hidden"));
  ASSERT_NO_FATAL_FAILURE(ToggleStrip());
  ASSERT_EQ(view->GetThumbnailsView()->GetStripHeight(), strip);
  ExpectPhotoFitted(QStringLiteral("maximized-strip-shown"));
}

// Create Reference Line on the locked photo, a vertex placed with a click,
// then Right (Next Photo) typed on the keyboard: the view is locked on the
// next photo of the project, its camera at that photo's viewpoint with the
// zoom it had, the photo whole and centred above the strip, and the line
// being drawn is kept. (The step aims the view at the vertex: placed on the
// photo alone it lies at a depth guessed, and the view used to centre its
// image in the next photo, the photo half out of the view and stretched.)
TEST_F(DesktopLockedPhoto, RightDuringReferenceLineLocksTheNextPhoto) {
  ASSERT_NO_FATAL_FAILURE(Open());
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_TRUE(handler->IsCommandEnabled(kCmdCreateReferenceLine, -1));
  handler->ExecuteCommand(kCmdCreateReferenceLine, -1);
  auto* tools = dynamic_cast<CfcToolController*>(editor->GetEditorTools()->GetController());
  ASSERT_NE(tools, nullptr);
  auto* line = dynamic_cast<CfcCreatePolylineTool*>(tools->GetSelectedTool());
  ASSERT_NE(line, nullptr) << "Create Reference Line is the tool";
  ASSERT_NO_FATAL_FAILURE(Settle([](const desktop::Rect&) { return true; }, "shown"));
  // A click on a point of the model, through the server.
  CsgDrawContext* ctx = view->GetDrawContext();
  const std::vector<float>& vertices = Mesh()->model.vertices;
  const std::size_t middle = vertices.size() / 6 * 3;
  const Vec w = Mesh()->PointToWorld(Vec(vertices[middle], vertices[middle + 1], vertices[middle + 2]));
  const double h[4] = {w.x, w.y, w.z, 1.0};
  const CdnVect2<double> at = ctx->WorldToViewport(h);
  const QPoint screen = view->mapToGlobal(QPoint(int(at.x), int(ctx->GetViewportHeight() - at.y)));
  desktop::Click(screen.x(), screen.y());
  ASSERT_TRUE(WaitFor([&] { return !line->GetPoints().empty(); }, 10000)) << "no vertex placed";

  // The photo after the locked one in the project's order.
  CdnDatabase* db = editor->GetKernel()->Database();
  std::vector<std::int32_t> ids;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetTfFlag()) ids.push_back(it.CurrentId());
  const auto here = std::find(ids.begin(), ids.end(), view->GetShotCamera()->GetShotId());
  ASSERT_NE(here, ids.end());
  CsgCamera* next = editor->GetKernel()->Scene().FindCameraOfShot(here + 1 == ids.end() ? ids[0] : *(here + 1));
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, view->GetShotCamera());
  double before[6];
  view->GetCamera()->GetProjectionWindow(before[0], before[1], before[2], before[3], before[4], before[5]);

  desktop::PressKey(desktop::RightKey());
  ASSERT_TRUE(WaitFor([&] { return view->GetShotCamera() == next; }, 10000)) << "Right did not go to the next photo";
  ASSERT_NO_FATAL_FAILURE(Settle([](const desktop::Rect&) { return true; }, "stepped"));
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  EXPECT_EQ(view->GetShotCamera(), next);
  // The view's camera is the photo's: its viewpoint and its axes.
  const CsgCamera& camera = *view->GetCamera();
  EXPECT_NEAR((camera.PointToWorld({0, 0, 0}) - next->PointToWorld({0, 0, 0})).Length(), 0.0, 1e-9);
  for (const Vec& axis : {Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)})
    EXPECT_NEAR((camera.DirectionToWorld(axis) - next->DirectionToWorld(axis)).Length(), 0.0, 1e-9);
  // With the window it had on the first photo: the same zoom, the photos
  // being alike.
  double after[6];
  camera.GetProjectionWindow(after[0], after[1], after[2], after[3], after[4], after[5]);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(after[i] / after[4], before[i] / before[4], 1e-9 * std::fabs(before[3] - before[2]) / before[4]) << i;
  EXPECT_FALSE(line->GetPoints().empty()) << "the line being drawn is kept";
  ExpectPhotoFitted(QStringLiteral("next-photo"));
}

// ---- The tool bar.

TEST_F(DesktopView, TheToolBarKeepsItsPlaceThroughMaximiseRestoreAndFullScreen) {
  // The first start's maximized editor restored: the bar comes inside it.
  ExpectBarInside("the first editor, maximized");
  ASSERT_NO_FATAL_FAILURE(SetMaximized(false));
  ASSERT_EQ(EditorArea().width, 1024);
  ExpectBarInside("the first editor, restored");

  // Dragged down and left in the normal editor.
  const desktop::Rect before = Bar();
  const desktop::Rect normal = desktop::FrameOf(editor->winId());
  desktop::Drag(before.x + 40, before.y + 25, before.x + 10, before.y + 325);
  ASSERT_TRUE(WaitFor([&] { return Bar().x == before.x - 30 && Bar().y == before.y + 300; }, 5000))
      << "the tool bar was not dragged: " << Text(Bar());
  ASSERT_NO_FATAL_FAILURE(Settle(Is(normal), "dragged"));
  const desktop::Rect dragged = Bar(), offset = BarOffset(), frame = desktop::FrameOf(editor->winId());
  ExpectBarInside("dragged");

  // Each state is left for the normal frame the bar was dragged in.
  const struct {
    const char* name;
    std::function<void()> enter, leave;
  } states[] = {
      {"maximized", [&] { SetMaximized(true); }, [&] { SetMaximized(false, Is(frame)); }},
      {"full screen", [&] { SetFullScreen(true); }, [&] { SetFullScreen(false, Is(frame)); }},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    state.enter();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(EditorArea().width, 1024) << "the editor did not grow";
    EXPECT_TRUE(BarOffset() == offset) << "the bar left its place relative to the editor: " << Text(BarOffset())
                                       << ", dragged " << Text(offset);
    ExpectBarInside(state.name);
    state.leave();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(desktop::FrameOf(editor->winId()) == frame)
        << "the editor is not back at its place: " << Text(desktop::FrameOf(editor->winId()));
    EXPECT_TRUE(Bar() == dragged) << "the bar is not back where it was dragged: " << Text(Bar()) << ", dragged to "
                                  << Text(dragged);
    ExpectBarInside("back");
  }
}

// Full screen and back from the maximized editor: the web panel has its
// width again beside the 3D view, not its minimum with its page cut at the
// window's edge.
TEST_F(DesktopView, FullScreenAndBackLeavesTheWebPanelWhole) {
  QDockWidget* dock = editor->GetDock();
  ASSERT_NE(dock, nullptr);
  // The whole panel beside the centred bar, as at a first maximized start (an
  // earlier case's restored editor narrowed it).
  editor->resizeDocks({dock}, {535}, Qt::Horizontal);
  ASSERT_TRUE(WaitFor([&] { return dock->width() == 535; }, 5000));
  ASSERT_NO_FATAL_FAILURE(Settle(WorkArea(), "maximized"));
  for (int round = 0; round < 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(SetFullScreen(true));
    EXPECT_TRUE(WaitFor([&] { return dock->width() == 535; }, 5000)) << "full screen, round " << round << ": "
                                                                        << dock->width();
    ASSERT_NO_FATAL_FAILURE(SetFullScreen(false, WorkArea()));
    ASSERT_TRUE(WaitFor([&] { return editor->isMaximized(); }, 15000));
    EXPECT_TRUE(WaitFor([&] { return dock->width() == 535; }, 5000)) << "back, round " << round << ": "
                                                                        << dock->width();
    ASSERT_NO_FATAL_FAILURE(Settle(WorkArea(), "back"));
    ExpectBarInside("back");
  }
}

// The web panel's page in a view of its own that the editor sizes, as the
// program's form does.
class DesktopWebPanelWidth : public DesktopView {
protected:
  void SetUp() override {
    IfcWebPanel::SetFactory([this](QWidget* parent, const QString&) -> std::unique_ptr<IfcWebPanel> {
      auto* panel = new QWidget(parent);
      page = new QWidget(panel);
      QWidget* shown = page;
      return std::make_unique<CfcWidgetWebPanel>(panel, [](const QString&) {},
                                                 [shown](int width, int height) { shown->resize(width, height); });
    });
    DesktopView::SetUp();
  }

  QWidget* page = nullptr;
};

// Restore from the frame narrows the web panel's dock beside the centred
// tool bar and its page is as wide as it (not cut at the window's edge);
// maximized again, the panel has its own width back (the layout kept the
// dock at its minimum), and so it does after a dock narrowed further.
TEST_F(DesktopWebPanelWidth, ThePanelHasItsWidthThroughMaximiseAndRestoreAndItsPageIsNeverCut) {
  QDockWidget* dock = editor->GetDock();
  ASSERT_NE(dock, nullptr);
  ASSERT_NE(page, nullptr);
  const auto pageFits = [&] {
    return page->width() == std::min(535, dock->widget()->width()) &&
           page->x() + page->width() <= dock->widget()->width();
  };
  const auto state = [&] {
    return "the editor " + std::to_string(editor->width()) + ", its dock " + std::to_string(dock->width()) +
           ", its page " + std::to_string(page->width());
  };
  ASSERT_TRUE(WaitFor([&] { return dock->width() == 535 && pageFits(); }, 5000)) << "maximized: " << state();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(SetMaximized(false));
    // Restored to 1024, the centred tool bar leaves the panel less than its
    // width: the page fits what it has.
    EXPECT_TRUE(WaitFor(pageFits, 5000)) << "restored: " << state();
    editor->resizeDocks({dock}, {300}, Qt::Horizontal);
    EXPECT_TRUE(WaitFor([&] { return dock->width() == 300 && pageFits(); }, 5000)) << "narrowed: " << state();
    ASSERT_NO_FATAL_FAILURE(SetMaximized(true));
    EXPECT_TRUE(WaitFor([&] { return dock->width() == 535 && pageFits(); }, 5000)) << "maximized: " << state();
  }
}

}  // namespace
}  // namespace desktop_view
