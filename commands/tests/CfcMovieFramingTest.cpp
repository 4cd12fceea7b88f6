// The video frames its keyframes as the view showed them: keyframes made from
// the editor's own views of a computed capture (the bird's eye view, Fit to
// View, an orbit with the mouse, a photo locked from the strip, zoomed with
// the wheel about a point off its middle and panned), then the
// video at 1280 x 720. The first frame's camera puts the model where the view
// put it at the first key, and the frame's picture shows it there, in the
// view's colours.
#include "commands/tests/KnownCaptureWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcMovieRenderer.h"
#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnImageServices.h"
#include "imaging/view/CdnImagingServices.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "toolcore/CfcViewTransition.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QDir>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace movie_framing_test {

using Vec = CdnVect3<double>;

// The renderer keeps the camera of the first frame it draws.
class FirstFrameRenderer : public CfcMovieRenderer {
public:
  using CfcMovieRenderer::CfcMovieRenderer;
  std::unique_ptr<CsgCamera> first;

protected:
  void DrawFrame(CsgDrawContext* ctx) override {
    if (!first && ctx->GetCamera()) first = std::make_unique<CsgCamera>(*ctx->GetCamera());
    CfcMovieRenderer::DrawFrame(ctx);
  }
};

// A box in units of the picture's height, about the picture's centre (y down).
struct Framing {
  double left = 0, right = 0, top = 0, bottom = 0;
  int points = 0;
};

class MovieFraming : public known_capture_window::KnownCaptureWindowTest {
protected:
  QString CaptureFolderName() const override { return QStringLiteral("movie-framing"); }

  CfcAnimationPathTool* PathTool() const {
    auto* controller = dynamic_cast<CfcToolController*>(window->GetEditorTools()->GetController());
    return controller ? controller->GetAnimationPathTool() : nullptr;
  }

  // The model's points through the camera into a picture width x height,
  // of which the upper `visible` rows are seen.
  Framing Frame(const CsgCamera& camera, double width, double height, double visible) const {
    Framing box{1e300, -1e300, 1e300, -1e300, 0};
    const std::vector<float>& vertices = Mesh()->model.vertices;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
      const Vec w = Mesh()->PointToWorld(Vec(vertices[i], vertices[i + 1], vertices[i + 2]));
      double p[4] = {w.x, w.y, w.z, 1.0};
      camera.WorldToNdc(p);
      const double x = (p[0] + 1) / 2 * width, y = (1 - p[1]) / 2 * height;
      const double u = (x - width / 2) / visible, v = (y - visible / 2) / visible;
      box.left = std::min(box.left, u);
      box.right = std::max(box.right, u);
      box.top = std::min(box.top, v);
      box.bottom = std::max(box.bottom, v);
      ++box.points;
    }
    return box;
  }
  Framing ViewFraming() const {
    return Frame(*m_view->GetDrawContext()->GetCamera(), m_view->GetViewportWidth(), m_view->GetViewportHeight(),
                 m_view->GetVisibleHeight());
  }

  // The middle button dragged in eight steps with the modifiers held.
  void MiddleDrag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
    MouseMove(m_view, from);
    QTest::mousePress(m_view, Qt::MiddleButton, modifiers, from);
    for (int i = 1; i <= 8; ++i) {
      const QPoint at = from + (to - from) * i / 8;
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(m_view->mapToGlobal(at)), Qt::NoButton, Qt::MiddleButton,
                       modifiers);
      QApplication::sendEvent(m_view, &move);
      QTest::qWait(5);
    }
    QTest::mouseRelease(m_view, Qt::MiddleButton, modifiers, to);
    Settle();
  }
  // Shift and the middle button drag: the orbit.
  void Orbit(QPoint from, QPoint to) { MiddleDrag(from, to, Qt::ShiftModifier); }

  // The wheel at a point of the view: a photo view zooms about it.
  void Wheel(QPoint at, int delta) {
    MouseMove(m_view, at);
    QWheelEvent wheel(QPointF(at), QPointF(m_view->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &wheel);
    Settle();
  }
  // The middle button dragged without a modifier: a photo view pans its photo.
  void Pan(QPoint from, QPoint to) { MiddleDrag(from, to, {}); }
  // The centre of the view camera's window in units of its height: the
  // window's offset from the camera's axis.
  QPointF WindowOffset() const {
    double l, r, b, t, n, f;
    m_view->GetCamera()->GetProjectionWindow(l, r, b, t, n, f);
    return {(l + r) / 2 / (t - b), (b + t) / 2 / (t - b)};
  }

  // A right click on the photo's thumbnail and "Select and Lock Photo".
  void SelectAndLock(std::int32_t photo) {
    ASSERT_NO_FATAL_FAILURE(TriggerSelectAndLock(photo));
    EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
    Settle();
  }

  // Three keyframes from the view, the first from its present state and the
  // next two after orbits; the video's first frame against the first, within
  // `pixels` of a 720-row picture (the camera's framing; the picture's, with
  // the codec's blur, one more).
  // `afterKeys` runs once the keyframes are made, before the video.
  void ExpectFirstFrameAsTheView(const char* what, double pixels = 2.0, const std::function<void()>& afterKeys = {}) {
    SCOPED_TRACE(what);
    CfcAnimationPathTool* path = PathTool();
    ASSERT_NE(path, nullptr);
    CdnAnimationKernel* animation = path->GetAnimationKernel();
    ASSERT_NE(animation, nullptr);
    path->DeleteAllKeyFrames();
    const Framing seen = ViewFraming();
    ASSERT_TRUE(path->AppendKeyFrame(nullptr));
    m_view->grabFramebuffer().save(m_folder + QStringLiteral("/view-") + QString::fromLatin1(what) +
                                   QStringLiteral(".png"));
    const QPoint c(m_view->width() / 2, m_view->GetVisibleHeight() / 2);
    Orbit(c, c + QPoint(40, 0));
    ASSERT_TRUE(path->AppendKeyFrame(nullptr));
    Orbit(c, c + QPoint(40, 10));
    ASSERT_TRUE(path->AppendKeyFrame(nullptr));
    ASSERT_EQ(animation->GetKeyFrameCount(), 3);
    if (afterKeys) {
      ASSERT_NO_FATAL_FAILURE(afterKeys());
    }

    animation->keepAspect = false;
    animation->width = 1280;
    animation->height = 720;
    animation->frameRate = 10;
    animation->format = CdnAnimationKernel::kAviFormat;
    const QString movie = m_folder + QStringLiteral("/movie-") + QString::fromLatin1(what) + QStringLiteral(".avi");
    FirstFrameRenderer renderer(window->GetEditorContext());
    ASSERT_TRUE(renderer.RenderVideo(CdnString(movie)));
    ASSERT_NE(renderer.first, nullptr);
    const Framing shown = Frame(*renderer.first, 1280, 720, 720);
    ASSERT_EQ(shown.points, seen.points);
    const double tolerance = pixels / 720;
    EXPECT_NEAR(shown.left, seen.left, tolerance) << "left";
    EXPECT_NEAR(shown.right, seen.right, tolerance) << "right";
    EXPECT_NEAR(shown.top, seen.top, tolerance) << "top";
    EXPECT_NEAR(shown.bottom, seen.bottom, tolerance) << "bottom";

    // The picture: the model's pixels (those that change when it is moved away)
    // where the view's camera puts it, within 3 pixels (the codec's blur).
    if (!editor_window_fixture::HaveProgram("ffmpeg")) return;
    auto firstFrame = [&](const QString& avi) {
      const QString png = avi + QStringLiteral(".png");
      editor_window_fixture::ProgramOutput("ffmpeg -v error -y -i '" + avi.toStdString() + "' -frames:v 1 '" +
                                           png.toStdString() + "'");
      return QImage(png).convertToFormat(QImage::Format_RGB32);
    };
    const QImage frame = firstFrame(movie);
    const Vec kept = Mesh()->GetTransform().GetTranslation();
    Mesh()->GetTransform().SetTranslation(kept + Vec(0, 0, 1e4));
    const QString empty = m_folder + QStringLiteral("/empty-") + QString::fromLatin1(what) + QStringLiteral(".avi");
    FirstFrameRenderer without(window->GetEditorContext());
    const bool rendered = without.RenderVideo(CdnString(empty));
    Mesh()->GetTransform().SetTranslation(kept);
    ASSERT_TRUE(rendered);
    const QImage background = firstFrame(empty);
    ASSERT_EQ(frame.size(), QSize(1280, 720));
    ASSERT_EQ(background.size(), QSize(1280, 720));
    QRect drawn;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QRgb p = frame.pixel(x, y), q = background.pixel(x, y);
        if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) >
            24)
          drawn |= QRect(x, y, 1, 1);
      }
    ASSERT_FALSE(drawn.isEmpty()) << "the model is in the frame";
    const double edges[4][2] = {{double(drawn.left()), 640 + seen.left * 720},
                                {double(drawn.right() + 1), 640 + seen.right * 720},
                                {double(drawn.top()), 360 + seen.top * 720},
                                {double(drawn.bottom() + 1), 360 + seen.bottom * 720}};
    for (const auto& [got, want] : edges)
      EXPECT_NEAR(got, want, pixels + 1) << "the frame's model edge";
  }
};

TEST_F(MovieFraming, FirstFrameShowsTheModelAsTheViewAtTheFirstKey) {
  ASSERT_TRUE(Open());
  ExpectFirstFrameAsTheView("opened");
  ASSERT_TRUE(MenuEntryEnabled(window->GetViewMenuBar(), QStringLiteral("Fit to View"), true));
  Settle();
  ExpectFirstFrameAsTheView("fitted");
  const QPoint c(m_view->width() / 2, m_view->GetVisibleHeight() / 2);
  Orbit(c, c + QPoint(-60, 20));
  ExpectFirstFrameAsTheView("orbited");
  // Locked on a photo from the strip: the whole photo above the strip.
  CdnDatabase* db = window->GetKernel()->Database();
  auto shots = db->GetShotIterator();
  shots.Next();
  ASSERT_FALSE(shots.IsDone());
  const std::int32_t photo = shots.CurrentId();
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(photo));
  ASSERT_TRUE(m_view->IsOnShot());
  ExpectFirstFrameAsTheView("locked");
  // The photo zoomed with the wheel about a point off the view's middle, and
  // panned with the middle button: the view's window lies off the camera's
  // axis by about 0.05 of its height, where a key without it would put the
  // model some 35 pixels off. The key turns the camera onto the window's
  // centre; at this view's wide field (some 70 degrees tall) the turned
  // picture's perspective moves the model's far edges by some 3 pixels.
  const struct {
    const char* what;
    QPoint wheelAt, panBy;
  } cases[] = {{"zoomed", QPoint(m_view->width() / 5, -m_view->GetVisibleHeight() / 8), QPoint()},
               {"panned", QPoint(), QPoint(-m_view->width() / 18, m_view->GetVisibleHeight() / 28)}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(SelectAndLock(photo));
    if (!k.wheelAt.isNull()) Wheel(c + k.wheelAt, 120);
    if (!k.panBy.isNull()) Pan(c, c + k.panBy);
    ASSERT_TRUE(m_view->IsOnShot());
    const QPointF offset = WindowOffset();
    EXPECT_GT(std::hypot(offset.x(), offset.y()), 0.035) << "the window is off the axis";
    ExpectFirstFrameAsTheView(k.what, 4.0);
  }
}

// The video's colours are the view's: the mean colour of the model's pixels
// in the first frame against the view at the first key, the view's editing
// overlays (cameras, the animation path) off.
TEST_F(MovieFraming, FirstFrameHasTheViewsColours) {
  ASSERT_TRUE(Open());
  CfcAnimationPathTool* path = PathTool();
  ASSERT_NE(path, nullptr);
  CdnAnimationKernel* animation = path->GetAnimationKernel();
  ASSERT_NE(animation, nullptr);
  CsgDrawContext* view = m_view->GetDrawContext();
  view->SetDrawCameras(false);
  view->SetDrawAnimationPath(false);
  view->SetDrawCameraPath(false);
  path->DeleteAllKeyFrames();
  ASSERT_TRUE(path->AppendKeyFrame(nullptr));
  const QPoint c(m_view->width() / 2, m_view->GetVisibleHeight() / 2);
  Orbit(c, c + QPoint(40, 0));
  ASSERT_TRUE(path->AppendKeyFrame(nullptr));
  animation->keepAspect = false;
  animation->width = 640;
  animation->height = 360;
  animation->frameRate = 10;
  animation->format = CdnAnimationKernel::kAviFormat;
  path->ApplyPathCamera(m_view->GetCamera(), 0);
  Settle();
  const Vec kept = Mesh()->GetTransform().GetTranslation();
  // The picture with the model and the one without it, in the view and in
  // the video's first frame.
  auto shown = [&](const char* what, QImage& inView, QImage& inMovie) {
    inView = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QString movie = m_folder + QStringLiteral("/colours-") + QString::fromLatin1(what) + QStringLiteral(".avi");
    CfcMovieRenderer renderer(window->GetEditorContext());
    ASSERT_TRUE(renderer.RenderVideo(CdnString(movie)));
    const QString png = movie + QStringLiteral(".png");
    editor_window_fixture::ProgramOutput("ffmpeg -v error -y -i '" + movie.toStdString() + "' -frames:v 1 '" +
                                         png.toStdString() + "'");
    inMovie = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(inMovie.size(), QSize(640, 360));
  };
  if (!editor_window_fixture::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  QImage view1, movie1, view0, movie0;
  ASSERT_NO_FATAL_FAILURE(shown("model", view1, movie1));
  path->ApplyPathCamera(m_view->GetCamera(), 0);
  Mesh()->GetTransform().SetTranslation(kept + Vec(0, 0, 1e4));
  Settle();
  ASSERT_NO_FATAL_FAILURE(shown("empty", view0, movie0));
  Mesh()->GetTransform().SetTranslation(kept);
  // The mean colour of the pixels the model changes, away from its edges.
  auto mean = [](const QImage& with, const QImage& without, int* count) {
    double sum[3] = {0, 0, 0};
    *count = 0;
    for (int y = 2; y + 2 < with.height(); ++y)
      for (int x = 2; x + 2 < with.width(); ++x) {
        bool inside = true;
        for (const QPoint d : {QPoint(0, 0), QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)}) {
          const QRgb p = with.pixel(x + d.x(), y + d.y()), q = without.pixel(x + d.x(), y + d.y());
          inside = inside && std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))}) > 24;
        }
        if (!inside) continue;
        const QRgb p = with.pixel(x, y);
        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        ++*count;
      }
    for (double& s : sum)
      s /= std::max(*count, 1);
    return std::vector<double>(sum, sum + 3);
  };
  int inView = 0, inMovie = 0;
  const std::vector<double> seen = mean(view1, view0, &inView), rendered = mean(movie1, movie0, &inMovie);
  ASSERT_GT(inView, 500) << "the model is in the view";
  ASSERT_GT(inMovie, 500) << "the model is in the frame";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(rendered[i], seen[i], 6.0) << "channel " << i << " (red, green, blue)";
}

// A world space validated as its tool does (the scene turned, moved and
// scaled by 0.443): keyframes made after it and keyframes made before it
// (moved with the scene) are framed as their views were, and the strip's
// pictures of the earlier ones are drawn anew.
TEST_F(MovieFraming, FirstFrameShowsTheModelAsTheViewInAWorldSpace) {
  // The strip's pictures come from the movie renderer, as main installs it.
  CfcMovieRenderer pictures(window->GetEditorContext());
  CfcThumbnailsView::SetKeyframeRenderer(
      [&](const CfcEditorContext&, CdnKeyFrame* only, int w, int h) { return pictures.RenderKeyFrames(w, h, only); });
  struct Uninstall {
    ~Uninstall() { CfcThumbnailsView::SetKeyframeRenderer({}); }
  } uninstall;
  ASSERT_TRUE(Open());
  auto validate = [this] {
    auto* space = new CsgWorldSpace;
    space->GetTransform().SetTranslation({0.3, -0.2, 0.5});
    space->GetTransform().SetRotation({0.4, -0.3, 0.9});
    space->SetValidatedDistance(1.0);
    space->SetReferenceDistance(0.443);
    CsgKernel& kernel = window->GetKernel()->Kernel().SceneGraph();
    kernel.AddObject(space, false, false);
    window->GetKernel()->Scene().OnWorldSpaceChanged(space);
    ASSERT_NEAR(Mesh()->GetTransform().GetScale().x, 0.443, 1e-9) << "the scene is re-expressed";
    Settle();
  };
  std::vector<QImage> before;
  ExpectFirstFrameAsTheView("keys-then-space", 2.0, [&] {
    CfcThumbnailsView* strip = m_view->GetThumbnailsView();
    ASSERT_NE(strip, nullptr);
    for (const IfcKeyFrameTimeline::Key& key : PathTool()->GetKeys())
      before.push_back(strip->GetKeyFrameImage(key.keyFrame));
    for (const QImage& image : before)
      ASSERT_FALSE(image.isNull()) << "each keyframe has its picture";
    ASSERT_NO_FATAL_FAILURE(validate());
    const auto redrawn = [&] {
      std::size_t i = 0, count = 0;
      for (const IfcKeyFrameTimeline::Key& key : PathTool()->GetKeys())
        count += strip->GetKeyFrameImage(key.keyFrame) != before[i++];
      return count;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return redrawn() == before.size(); }, kHangGuardMs))
        << "the strip's pictures follow the moved keyframes: " << redrawn();
  });
  ExpectFirstFrameAsTheView("space-opened");
  CdnDatabase* db = window->GetKernel()->Database();
  auto shots = db->GetShotIterator();
  ASSERT_FALSE(shots.IsDone());
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(shots.CurrentId()));
  ASSERT_TRUE(m_view->IsOnShot());
  ExpectFirstFrameAsTheView("space-locked");

  // The world space's validation undone while the view is
  // locked on its photo: the strip's pictures are drawn anew and the view
  // stays on its photo.
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(shots.CurrentId()));
  ASSERT_TRUE(m_view->IsOnShot());
  CfcThumbnailsView* strip = m_view->GetThumbnailsView();
  const std::vector<IfcKeyFrameTimeline::Key> keys = PathTool()->GetKeys();
  ASSERT_FALSE(keys.empty());
  const QImage shown = strip->GetKeyFrameImage(keys[0].keyFrame);
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->GetKeyFrameImage(keys[0].keyFrame) != shown; }, kHangGuardMs));
  Settle();
  EXPECT_TRUE(m_view->IsOnShot());
}

}  // namespace movie_framing_test
