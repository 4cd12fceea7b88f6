// CfcScene: the photos of the cameras (stitch images, flight cross-fades,
// faint images of every camera, the view's photo, the active camera's photo)
// and the locators (points, markers, highlights and labels).
#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgPhotoTextureCache.h"
#include "toolcore/CfcCameraTool.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace editor {

namespace {

using SceneImagesVec = CsgScene::Vec;

// Repaint period while a camera's photo is decoded or uploaded.
constexpr int kPhotoPollMs = 50;

// Blends what follows as if drawn in (grey, grey, grey, alpha) modulating
// the photo. The photos are bound with their texels replacing the fragment
// colour, so colour and alpha go through the blend constant instead.
void SceneImagesFade(double grey, double alpha) {
  const float a = float(std::clamp(alpha, 0.0, 1.0)), g = float(grey) * a;
  glEnable(GL_BLEND);
  glBlendColor(g, g, g, a);
  glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_ALPHA);
  glColor4d(grey, grey, grey, alpha);
}

// The photo of a camera in its own frame (a cubic camera's six faces).
void SceneImagesDrawPhoto(CsgCamera* camera, CsgDrawContext* ctx) {
  glPushMatrix();
  glMultMatrixd(camera->GetWorldMatrix().Data());
  if (auto* cubic = dynamic_cast<CsgCubicCamera*>(camera))
    cubic->DrawFaces(ctx);
  else
    camera->DrawImagePlane(ctx, nullptr);
  glPopMatrix();
}

// Whether a photo is on its way to a camera: a decode runs, or a camera
// still shows its shot's thumbnail while the photo is decoded (a decode may
// end within the frame that asked for it), or its upload is not adopted.
bool SceneImagesAwaitPhotos(CsgMaterial* cameras, CsgDrawContext* ctx) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  if (loader.IsAnyLoading()) return true;
  const auto awaits = [&loader](const CsgCamera* camera) {
    if (!camera) return false;
    if (camera->IsUploadPending()) return true;
    const std::int32_t shot = camera->GetShotId();
    return loader.HasThumbnail(shot) && camera->GetTexture() == std::uint32_t(loader.GetThumbnail(shot)) &&
           loader.IsImageReady(shot);
  };
  if (awaits(ctx->GetCamera())) return true;
  if (!cameras) return false;
  for (CdnEntity* e : cameras->GetEntities().Values())
    if (awaits(dynamic_cast<CsgCamera*>(e))) return true;
  return false;
}

SceneImagesVec SceneImagesViewDirection(const CsgCamera* camera) {
  const SceneImagesVec d = camera->DirectionToWorld({0, 0, -1});
  const double n = d.Length();
  return n > 0 ? d * (1 / n) : d;
}

// The point of a locator node in world space: its 3D point, else its origin.
SceneImagesVec SceneImagesLocatorWorld(const CsgLocator* node) {
  SceneImagesVec local;
  node->GetLocalPoint(local);
  return node->PointToWorld(local);
}

void SceneImagesPoints(const std::vector<CsgLocator*>& nodes, double size, const CdnColor& colour, double alpha) {
  if (nodes.empty()) return;
  glPointSize(float(size));
  glColor4d(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, alpha);
  glBegin(GL_POINTS);
  for (const CsgLocator* node : nodes) {
    const SceneImagesVec p = SceneImagesLocatorWorld(node);
    glVertex3d(p.x, p.y, p.z);
  }
  glEnd();
}

// A name beside a locator's window position, black under the colour.
void SceneImagesLabel(CsgDrawContext* ctx, const CsgLocator* node, const QColor& colour) {
  auto* view = dynamic_cast<Cfc3DView*>(ctx->GetPort());
  SceneImagesVec local;
  if (!view || !node->GetLocalPoint(local) || !node->IsInFrontOfCamera(ctx, local)) return;
  const SceneImagesVec p = node->PointToWorld(local);
  const double world[4] = {p.x, p.y, p.z, 1.0};
  const CdnVect2<double> v = ctx->WorldToViewport(world);
  // Window text runs from the top-left corner.
  const double x = v.x, y = ctx->GetViewportHeight() - v.y;
  const QString name = node->GetLabel().ToQString();
  QColor black(Qt::black);
  black.setAlphaF(colour.alphaF());
  view->DrawTopLeftText(x + 6, y - 4, name, black);
  view->DrawTopLeftText(x + 5, y - 5, name, colour);
}

CdnColor SceneImagesLocatorColour(const CdnPreferences* p) {
  const CdnColour c = p ? p->GetLocatorColor() : CdnColour{255, 128, 128};
  return CdnColor{c.blue, c.green, c.red};
}

}  // namespace

int CfcScene::ActiveImageAlpha(const Vec& cameraDirection, const Vec& viewPosition, const Vec& pivot) {
  const Vec toPivot = pivot - viewPosition;
  const double a = cameraDirection.Length(), b = toPivot.Length();
  if (a <= 0 || b <= 0) return 0;
  const double cosine = std::clamp(cameraDirection.Dot(toPivot) / (a * b), 0.0, 1.0);
  return std::clamp(int(200 * cosine), 0, 255);
}

void CfcScene::DrawCameraImages(CsgDrawContext* ctx) {
  if (!ctx) return;
  // A photo in transfer goes up one band per frame.
  CsgPhotoTextureCache& uploads = CsgPhotoTextureCache::Instance();
  uploads.UploadNextSlice();
  if (m_stitchDisplayMode)
    DrawStitchImages(ctx);
  else
    DrawShotCameraImages(ctx);
  // While a photo decodes or uploads, the view keeps repainting so that the
  // cameras take it as soon as it is there.
  if (SceneImagesAwaitPhotos(cameraMaterial, ctx) || !uploads.IsIdle()) {
    QPointer<Cfc3DView> view = dynamic_cast<Cfc3DView*>(ctx->GetPort());
    if (view)
      QTimer::singleShot(kPhotoPollMs, view, [view] {
        if (view) view->update();
      });
  }
}

void CfcScene::DrawStitchImages(CsgDrawContext* ctx) {
  if (!cameraMaterial) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_BLEND);
  glColor3f(1, 1, 1);
  for (CdnEntity* e : cameraMaterial->GetEntities().Values())
    if (auto* camera = dynamic_cast<CsgCamera*>(e); camera && camera->IsShownInHierarchy() && camera->IsCalibrated())
      SceneImagesDrawPhoto(camera, ctx);
  if (CsgCamera* view = ctx->GetCamera()) SceneImagesDrawPhoto(view, ctx);
  glPopAttrib();
}

void CfcScene::DrawShotCameraImages(CsgDrawContext* ctx) {
  if (!cameraMaterial) return;
  const CfcViewTransition& flight = CfcViewTransition::Get();
  const bool throughShot = ctx->GetViewLocked();
  const double t = flight.GetParameter();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);

  // A flight shows only its cross-fade from the photo it leaves to the one
  // it lands on.
  if (flight.IsRunning()) {
    CsgCamera* target = flight.GetTarget();
    CsgCamera* from = flight.GetContextCamera();
    if (ctx->GetDrawBackgroundImage() && (target || (from && from->GetParent()))) {
      glDisable(GL_DEPTH_TEST);
      for (const auto& [camera, alpha] : {std::pair{from, 1 - t}, std::pair{target, t}}) {
        if (!camera) continue;
        camera->SetImagePlaneDistance(GetStoredImageDepth(camera));
        SceneImagesFade(1.0, alpha);
        SceneImagesDrawPhoto(camera, ctx);
      }
    }
    glPopAttrib();
    return;
  }

  auto* active = dynamic_cast<CsgCamera*>(activeNode);
  if (!throughShot && ctx->GetDrawAllCameraImages() && !(t > 0 && t < 1) && ctx->GetDrawBackgroundImage() &&
      cameraMaterial->GetDrawsEntities()) {
    SceneImagesFade(0.2, active ? 0.1 : 0.3);
    for (CdnEntity* e : cameraMaterial->GetEntities().Values()) {
      auto* camera = dynamic_cast<CsgCamera*>(e);
      if (!camera) continue;
      if (dynamic_cast<CsgCubicCamera*>(camera) || (camera->IsShownInHierarchy() && camera->IsCalibrated()))
        SceneImagesDrawPhoto(camera, ctx);
    }
  }

  const bool orbiting = IsOrbiting();
  if (throughShot) {
    if (!ctx->GetDrawBackgroundImage()) {
      glPopAttrib();
      return;
    }
    glDisable(GL_DEPTH_TEST);
    CsgCamera* shot = ctx->GetCamera();
    if (shot && !(active && orbiting)) {
      SceneImagesFade(1.0, ctx->GetAlphaLevel() / 100.0);
      SceneImagesDrawPhoto(shot, ctx);
    }
  }

  if (active) {
    glDisable(GL_DEPTH_TEST);
    Cfc3DView* view = GetActive3DView();
    const CsgCamera* eye = view ? view->GetCamera() : ctx->GetCamera();
    const int alpha =
        eye ? ActiveImageAlpha(SceneImagesViewDirection(active), eye->PointToWorld({0, 0, 0}), CfcCameraTool::s_pivot)
            : 0;
    const double kept = active->GetImagePlaneDistance();
    if (!orbiting) {
      double depth = GetStoredImageDepth(active), common = 0;
      if (throughShot && GetCommonPointDepth(active->GetShotId(), common)) depth = common;
      active->SetImagePlaneDistance(depth);
    }
    SceneImagesFade(1.0, alpha / 255.0);
    SceneImagesDrawPhoto(active, ctx);
    if (!orbiting) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glPushMatrix();
      glMultMatrixd(active->GetWorldMatrix().Data());
      active->DrawOverlay(ctx);
      glPopMatrix();
    }
    active->SetImagePlaneDistance(kept);
  }
  glPopAttrib();
}

void CfcScene::DrawLocators(CsgDrawContext* ctx, CsgMaterial* material) {
  if (!ctx->GetDrawLocators() || !(ctx->GetDrawManualLocators() || ctx->GetDrawAutoLocators())) return;
  if (!material) return;
  const std::vector<CdnEntity*> list = material->GetEntities().Values();
  // Navigating a dense cloud: every fifth locator keeps the view moving.
  const bool thin = ThinsLocators(list.size(), IsNavigating());
  const double b = 1.2 * ctx->GetPointSize() + 3;
  const bool throughShot = ctx->GetViewLocked();
  CdnColor highlight;
  CsgDrawContext::GetSelectedColor(highlight);
  const CdnColor black{0, 0, 0};

  glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  std::vector<CsgLocator*> selected, user, touched;
  m_lastLocatorsDrawn = 0;
  glPointSize(ctx->GetPointSize() > 0 ? ctx->GetPointSize() : 1.0f);
  glBegin(GL_POINTS);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (thin && i % 5 != 1) continue;
    auto* node = dynamic_cast<CsgLocator*>(list[i]);
    if (!node || !node->IsShownInHierarchy()) continue;
    ++m_lastLocatorsDrawn;
    const bool automatic = node->IsAutoLocator();
    if (automatic && !ctx->GetDrawAutoLocators()) continue;
    const CdnLocator* locator = node->GetLocator();
    if (node->IsSelected()) {
      selected.push_back(node);
    } else if (!automatic) {
      user.push_back(node);
    } else if (locator && locator->origin == CdnLocator::UserMade) {
      touched.push_back(node);
    } else {
      Vec local;
      if (!node->GetLocalPoint(local)) continue;
      const Vec p = node->PointToWorld(local);
      const CdnColor& c = node->GetColor();
      glColor3ub(c.red, c.green, c.blue);
      glVertex3d(p.x, p.y, p.z);
    }
  }
  glEnd();

  if (ctx->GetDrawManualLocators()) {
    glDisable(GL_DEPTH_TEST);
    DrawLocatorMarkers(ctx, 0.5, user, touched, b);
    glEnable(GL_DEPTH_TEST);
    DrawLocatorMarkers(ctx, 1.0, user, touched, b);
  }
  if (throughShot) SceneImagesPoints(selected, 1.7 * b, black, 1.0);
  SceneImagesPoints(selected, 1.4 * b, highlight, 1.0);
  if (ctx->GetDrawLocatorLabels())
    for (const CsgLocator* node : selected)
      if (!node->IsAutoLocator()) SceneImagesLabel(ctx, node, QColor(highlight.red, highlight.green, highlight.blue));
  if (auto* active = dynamic_cast<CsgLocator*>(activeNode)) {
    glDisable(GL_DEPTH_TEST);
    if (throughShot) SceneImagesPoints({active}, 2.2 * b, black, 1.0);
    SceneImagesPoints({active}, 2 * b, active->IsSelected() ? highlight : SceneImagesLocatorColour(EditorPreferences()),
                      1.0);
  }
  glPopAttrib();
}

void CfcScene::DrawLocatorMarkers(CsgDrawContext* ctx, double alpha, const std::vector<CsgLocator*>& user,
                                  const std::vector<CsgLocator*>& touched, double b) {
  const double pixel = ctx->GetPixelScale() > 0 ? ctx->GetPixelScale() : 1.0;
  const bool throughShot = ctx->GetViewLocked();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Locators without a 3D point are shown as discs at their node.
  std::vector<CsgLocator*> placed, aside;
  for (CsgLocator* node : user) {
    Vec local;
    (node->GetLocalPoint(local) ? placed : aside).push_back(node);
  }
  SceneImagesPoints(placed, 1.5 * b * pixel, CdnColor{0, 0, 0}, alpha);
  if (!throughShot) SceneImagesPoints(touched, b * pixel, CdnColor{0, 0, 255}, alpha);
  const CdnColor colour = SceneImagesLocatorColour(EditorPreferences());
  const double markerAlpha = int(180 * alpha) / 255.0;
  if (ctx->GetDrawManualLocators()) {
    SceneImagesPoints(placed, b * pixel, colour, markerAlpha);
    CsgCamera* camera = ctx->GetCamera();
    if (camera && !aside.empty()) {
      // Facing the camera: in the plane of its x and y axes.
      Vec right = camera->DirectionToWorld({1, 0, 0}), up = camera->DirectionToWorld({0, 1, 0});
      right = right * (1 / std::max(right.Length(), 1e-300));
      up = up * (1 / std::max(up.Length(), 1e-300));
      glColor4d(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, markerAlpha);
      for (const CsgLocator* node : aside) {
        const Vec centre = node->PointToWorld({0, 0, 0});
        const double radius = 0.8 * ctx->PixelSizeToWorld(centre, int(1.5 * b));
        glBegin(GL_TRIANGLE_FAN);
        glVertex3d(centre.x, centre.y, centre.z);
        for (int k = 0; k <= 24; ++k) {
          const double angle = 2 * 3.14159265358979323846 * k / 24;
          const Vec p = centre + right * (radius * std::cos(angle)) + up * (radius * std::sin(angle));
          glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
      }
    }
  }
  if (ctx->GetDrawLocatorLabels() && throughShot)
    for (const CsgLocator* node : user)
      SceneImagesLabel(ctx, node, QColor(colour.red, colour.green, colour.blue, 180));
}

}  // namespace editor
}  // namespace zp
