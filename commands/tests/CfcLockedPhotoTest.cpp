// A view locked on a photo of a computed capture, in the editor window
// (xvfb-run): the whole photo fitted to the view's part above the thumbnail
// strip, its frame touching two sides of it, and the model drawn over it, each of its points on the photo's
// pixel that the photo's camera gives it. The capture's cameras are known:
// the computed capture's cameras are replaced by cameras that look at the
// model from an arc in front of it, and its photos by plain photos that
// mark where the model's points are.
#include "commands/tests/KnownCaptureWindowFixture.h"
#include "commands/tests/KnownCamerasCapture.h"

#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnImageServices.h"
#include "geometry/camera/CdnCamParam.h"
#include "imaging/view/CdnImagingServices.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "toolcore/CfcViewTransition.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

using known_cameras::IsPhotoColour;
using known_cameras::kPhotoColour;
using known_cameras::kPhotoHeight;
using known_cameras::kPhotoWidth;
using known_cameras::PhotoPixelOfIdeal;

class LockedPhoto : public known_capture_window::KnownCaptureWindowTest {
protected:
  // Kept in the current folder after the run, with the view's pictures.
  QString CaptureFolderName() const override { return QStringLiteral("locked-photo"); }

  void TearDown() override {
    m_modals.Stop();
    EXPECT_TRUE(m_modals.noted.isEmpty()) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
    KnownCaptureWindowTest::TearDown();
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

  CdnDatabase* Database() const { return window->GetKernel()->Database(); }

  // Where the view puts the locked photo, its model points, and what a
  // click on each point's pixel gives.
  struct Fit {
    QString name;
    QRectF expected;                                   // the photo fitted whole into the view (y down)
    int left = -1, top = -1, right = -1, bottom = -1;  // its frame as drawn
    bool bottomSeen = false;
    int points = 0;
    double worst = 0;        // a point's distance from its photo pixel (photo pixels)
    double worstMarker = 0;  // the photo pixel a click there names, from that pixel
    double worstRay = 0;     // the click's ray from the point, as seen in the photo
  };
  Fit Measure(const QString& name) {
    Fit fit;
    fit.name = name;
    CsgDrawContext* ctx = m_view->GetDrawContext();
    CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
    CdnShot* shot = camera ? Database()->GetShot(camera->GetShotId()) : nullptr;
    if (!shot || !Mesh()) return fit;
    CdnCamParam record;
    shot->GetCamera().GetCamParam(record, kFirstElementId);
    // The photo is fitted into the view's part above the thumbnail strip.
    const double W = ctx->GetViewportWidth(), H = ctx->GetViewportHeight(), V = m_view->GetVisibleHeight();
    const double s = std::min(W / record.width, V / record.height);
    fit.expected = QRectF((W - s * record.width) / 2, (V - s * record.height) / 2, s * record.width, s * record.height);
    const std::vector<float>& vertices = Mesh()->model.vertices;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
      const Vec w = Mesh()->PointToWorld(Vec(vertices[i], vertices[i + 1], vertices[i + 2]));
      const double world[3] = {w.x, w.y, w.z}, h[4] = {w.x, w.y, w.z, 1.0};
      double want[2] = {0, 0};
      if (!record.ProjectWorldPoint(world, want)) continue;
      const CdnVect2<double> at = ctx->WorldToViewport(h);
      const double x = at.x, y = H - at.y;  // window pixel, y down
      const CdnVect2<double> got =
          PhotoPixelOfIdeal(record, {(x - fit.expected.left()) / s, (y - fit.expected.top()) / s});
      fit.worst = std::max(fit.worst, std::hypot(got.x - want[0], got.y - want[1]));
      const CdnVect2<double> marker = ctx->WindowToImagePoint(x, y);
      fit.worstMarker = std::max(fit.worstMarker, std::hypot(marker.x - want[0], marker.y - want[1]));
      const CsgPickRay ray = ctx->GetPickRay(x, H - y);
      const Vec o(ray.origin[0], ray.origin[1], ray.origin[2]);
      const Vec d = w - o, across = d - ray.direction * d.Dot(ray.direction);
      fit.worstRay = std::max(fit.worstRay, across.Length() / (w - record.position).Length() * record.focal);
      ++fit.points;
    }
    // The frame as drawn: the first photo-coloured pixel from each side
    // along the middle row and column of the part above the thumbnail strip
    // (the model lies inside the photo).
    const QImage image = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    image.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    const int row = int(V) / 2, column = image.width() / 2;
    for (int x = 0; x < image.width() && fit.left < 0; ++x)
      if (IsPhotoColour(image.pixel(x, row))) fit.left = x;
    for (int x = image.width() - 1; x >= 0 && fit.right < 0; --x)
      if (IsPhotoColour(image.pixel(x, row))) fit.right = x + 1;
    for (int y = 0; y < image.height() && fit.top < 0; ++y)
      if (IsPhotoColour(image.pixel(column, y))) fit.top = y;
    const CfcThumbnailsView* strip = m_view->GetThumbnailsView();
    const int clear = image.height() - (strip ? strip->GetStripHeight() : 0);
    EXPECT_EQ(clear, int(V)) << name.toStdString() << ": the strip covers the view below its visible part";
    fit.bottomSeen = fit.expected.bottom() <= clear + 0.5;
    for (int y = std::min(clear, image.height()) - 1; fit.bottomSeen && y >= 0 && fit.bottom < 0; --y)
      if (IsPhotoColour(image.pixel(column, y))) fit.bottom = y + 1;
    return fit;
  }
  // The photo whole in the view, touching two of its sides, and every
  // model point on its pixel of the photo within 2 pixels.
  void ExpectFitted(const QString& name) {
    const Fit fit = Measure(name);
    const std::string what = name.toStdString();
    ASSERT_GE(fit.points, 36) << what << ": the model's points are in front of the photo's camera";
    EXPECT_LE(fit.worst, 2.0) << what << ": the model is drawn over the photo";
    EXPECT_LE(fit.worstMarker, 2.0) << what << ": a click on a point names its pixel of the photo";
    EXPECT_LE(fit.worstRay, 2.0) << what << ": a click on a point picks along its ray";
    EXPECT_NEAR(fit.left, fit.expected.left(), 2) << what << ": the photo's left side";
    EXPECT_NEAR(fit.right, fit.expected.right(), 2) << what << ": the photo's right side";
    EXPECT_NEAR(fit.top, fit.expected.top(), 2) << what << ": the photo's top";
    if (fit.bottomSeen) {
      EXPECT_NEAR(fit.bottom, fit.expected.bottom(), 2) << what << ": the photo's bottom";
    }
  }

  // The photos in the database's order.
  std::vector<std::int32_t> Shots() const {
    std::vector<std::int32_t> shots;
    for (auto it = Database()->GetShotIterator(); !it.IsDone(); it.Next())
      shots.push_back(it.CurrentId());
    return shots;
  }
  // Marketplace > Toggle Show/Hide: the web panel shown or hidden.
  void ToggleWebPanel() {
    ASSERT_TRUE(TriggerMenuEntry(window->GetMarketplaceMenu(), QStringLiteral("Toggle Show/Hide")));
    Settle();
  }
  // A right click on the photo's thumbnail and "Select and Lock Photo".
  void SelectAndLock(std::int32_t photo) {
    ASSERT_NO_FATAL_FAILURE(TriggerSelectAndLock(photo));
    Settle();
  }
};

}  // namespace

// The project opens on its first photo and flies from it to the bird's eye
// view; locked on that photo again from the strip, the photo is shown whole:
// narrow beside the web panel (bars above and below the photo), wide without
// it (bars left and right). A key frame made from the locked view plays it
// back.
TEST_F(LockedPhoto, TheOpenedProjectShowsItsFirstPhotoWholeUnderTheModel) {
  ASSERT_TRUE(Open());
  EXPECT_FALSE(m_view->IsOnShot()) << "the bird's eye view";
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(Shots()[0]));
  ASSERT_TRUE(m_view->IsOnShot());
  ASSERT_EQ(m_view->GetCamera()->GetShotId(), Shots()[0]);
  ASSERT_LT(m_view->width(), m_view->height()) << "the view beside the web panel is narrower than the photo";
  ExpectFitted(QStringLiteral("first-photo-beside-panel"));
  ASSERT_NO_FATAL_FAILURE(ToggleWebPanel());
  ASSERT_GT(m_view->width() * 3, m_view->height() * 4) << "the view alone is wider than the photo";
  ExpectFitted(QStringLiteral("first-photo-alone"));
  ASSERT_NO_FATAL_FAILURE(ToggleWebPanel());
  ExpectFitted(QStringLiteral("first-photo-beside-panel-again"));
  // View > Hide Thumbnails folds the strip to its bar: the photo is fitted
  // to the taller part above it, and again above the strip shown again.
  // The entry is ticked while the strip is hidden, as its name says, also
  // after the strip was folded or unfolded by itself.
  const auto hideTicked = [this] {
    QMenu* view = window->GetViewMenuBar();
    view->popup(window->mapToGlobal(QPoint(10, 10)));
    QAction* action = MenuEntry(view, QStringLiteral("Hide Thumbnails"));
    const bool ticked = action && action->isCheckable() && action->isChecked();
    view->hide();
    QTest::qWait(10);
    return ticked;
  };
  CfcThumbnailsView* strip = m_view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->IsExpanded());
  EXPECT_FALSE(hideTicked()) << "the strip is shown";
  const int shown = m_view->GetVisibleHeight();
  ASSERT_TRUE(TriggerMenuEntry(window->GetViewMenuBar(), QStringLiteral("Hide Thumbnails")));
  Settle();
  ASSERT_GT(m_view->GetVisibleHeight(), shown);
  EXPECT_TRUE(hideTicked()) << "the strip is hidden";
  ExpectFitted(QStringLiteral("first-photo-strip-hidden"));
  ASSERT_TRUE(TriggerMenuEntry(window->GetViewMenuBar(), QStringLiteral("Hide Thumbnails")));
  Settle();
  ASSERT_EQ(m_view->GetVisibleHeight(), shown);
  EXPECT_FALSE(hideTicked()) << "the strip is shown again";
  ExpectFitted(QStringLiteral("first-photo-strip-shown-again"));
  for (const bool expanded : {false, true}) {
    strip->ToggleExpanded();
    Settle();
    ASSERT_EQ(strip->IsExpanded(), expanded);
    EXPECT_EQ(hideTicked(), !expanded) << "folded by the strip itself: " << !expanded;
  }

  auto* controller = dynamic_cast<CfcToolController*>(window->GetEditorTools()->GetController());
  CfcAnimationPathTool* path = controller ? controller->GetAnimationPathTool() : nullptr;
  ASSERT_NE(path, nullptr);
  CdnAnimationKernel* animation = path->GetAnimationKernel();
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(path->AppendKeyFrame(nullptr));
  const double time = animation->GetKeyTime(animation->GetKeyFrameCount() - 1);
  const CsgCamera* camera = m_view->GetCamera();
  CsgCamera played(*camera);
  played.GetTransform().SetTranslation({5, 5, 5});
  // As the view shows it: above its thumbnail strip.
  path->ApplyPathCamera(&played, time, m_view);
  const double W = m_view->GetViewportWidth(), H = m_view->GetViewportHeight();
  const std::vector<float>& vertices = Mesh()->model.vertices;
  double worst = 0;
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
    const Vec w = Mesh()->PointToWorld(Vec(vertices[i], vertices[i + 1], vertices[i + 2]));
    double a[4] = {w.x, w.y, w.z, 1.0}, b[4] = {w.x, w.y, w.z, 1.0};
    camera->WorldToNdc(a);
    played.WorldToNdc(b);
    worst = std::max(worst, std::hypot((a[0] - b[0]) * W / 2, (a[1] - b[1]) * H / 2));
  }
  EXPECT_LE(worst, 0.5) << "the key frame shows the model where the locked view does";
}

// Select and Lock Photo on another thumbnail, in both shapes of the view;
// then View > Photo Lock off and on again.
TEST_F(LockedPhoto, APhotoLockedFromTheStripLinesUpWithTheModel) {
  ASSERT_TRUE(Open());
  const std::vector<std::int32_t> shots = Shots();
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(shots[2]));
  ASSERT_TRUE(m_view->IsOnShot());
  ASSERT_EQ(m_view->GetCamera()->GetShotId(), shots[2]);
  ExpectFitted(QStringLiteral("third-photo-beside-panel"));
  ASSERT_NO_FATAL_FAILURE(ToggleWebPanel());
  ExpectFitted(QStringLiteral("third-photo-alone"));
  ASSERT_NO_FATAL_FAILURE(SelectAndLock(shots[1]));
  ASSERT_EQ(m_view->GetCamera()->GetShotId(), shots[1]);
  ExpectFitted(QStringLiteral("second-photo-alone"));

  ASSERT_TRUE(TriggerMenuEntry(window->GetViewMenuBar(), QStringLiteral("Photo Lock")));
  EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
  ASSERT_FALSE(m_view->IsOnShot());
  ASSERT_NO_FATAL_FAILURE(ToggleWebPanel());
  ASSERT_TRUE(TriggerMenuEntry(window->GetViewMenuBar(), QStringLiteral("Photo Lock")));
  Settle();
  ASSERT_TRUE(m_view->IsOnShot());
  ExpectFitted(QStringLiteral("second-photo-locked-again"));
}
