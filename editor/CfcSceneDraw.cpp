// CfcScene: what the application scene draws around the scene graph: the
// sky dome, the working-plane grid, the axis triad, the world axes, the
// camera path, the logo and the fading message (photos and locators are in
// CfcSceneImages.cpp).
#include "editor/CfcScene.h"

#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "kernel/application/CfckKernel.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/IfcEditorTools.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "toolcore/CfcViewTransition.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
// Draws one frame of the scene with fixed-function OpenGL. Draw first lets UpdateDrawing settle
// the cameras' planes, then paints the sky and grid, the scene graph itself and the overlays, with
// the logo last. Steps that load matrices of their own do so inside a SceneDrawGLScope, so the
// next step finds the stacks unchanged. The sky list, the grid extent and the logo texture are
// kept in members between frames. DrawSceneMessage is not part of Draw and has to be called
// separately.
inline namespace editor {

namespace {

constexpr double kSceneDrawPi = 3.14159265358979323846;

// A preference colour as GL takes it (red, green, blue in 0..1).
void SceneDrawColour(const CdnColour& c, double alpha = 1.0) {
  glColor4d(c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

// The inverse of the camera's world matrix without its translation.
CdnMatrix44 SceneDrawRotationOnly(const CsgCamera* camera) {
  CdnMatrix44 view = camera->GetWorldMatrix().Inverse();
  // Row 3 holds the translation. Without it the eye sits at the origin, so whatever is drawn turns
  // with the camera but never comes closer; the sky dome and the axis triad depend on this.
  view.m[3][0] = view.m[3][1] = view.m[3][2] = 0.0;
  return view;
}

// Keeps the GL attributes and both matrix stacks of one drawing step.
class SceneDrawGLScope {
public:
  // Attributes are restored only for the groups passed in, so a caller that changes more state has
  // to name more bits. OpenGL guarantees only two entries in the projection stack, so two of these
  // scopes should not be alive at once.
  explicit SceneDrawGLScope(GLbitfield attributes) {
    glPushAttrib(attributes);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
  }
  ~SceneDrawGLScope() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
  }
  SceneDrawGLScope(const SceneDrawGLScope&) = delete;
  SceneDrawGLScope& operator=(const SceneDrawGLScope&) = delete;
};

}  // namespace

double CfcScene::MessageAlpha(int counter) {
  // Counter 50 gives 0.5, 100 to 230 give 1, 240 gives 0.6 and 255 gives 0. Both branches meet at
  // 230 with 1.0; past 255 the value turns negative, which DrawSceneMessage treats as invisible.
  if (counter > 230) return 10.2 - counter / 25.0;
  return std::min(1.0, counter * 0.01);
}

// 40000 locators are still drawn in full; with 40001, DrawLocators keeps one in five while
// navigating, which makes 8000.
bool CfcScene::ThinsLocators(std::size_t count, bool navigating) { return navigating && count > 40000; }

void CfcScene::Draw(CsgDrawContext* ctx) {
  if (!ctx) return;
  // Has to come first, because the later steps work with the near and far planes it sets.
  UpdateDrawing(ctx);
  const bool reset = ctx->GetNeedsRebuild();
  DrawSkyDome(ctx);
  DrawWorkingPlaneGrid(ctx);
  // Gives the scene graph the rebuild flag as it was on entry, whatever the sky and grid steps did
  // to it.
  ctx->SetNeedsRebuild(reset);
  const bool background = ctx->GetDrawBackgroundImage();
  CsgScene::Draw(ctx);
  ctx->SetDrawBackgroundImage(background);
  if (ctx->GetDrawingMode() != 4 && ctx->GetRenderTarget() != 3) {
    DrawConstraints(ctx);
    DrawToolStatusText(ctx);
    DrawAxisTriad(ctx);
    CdnPreferences* preferences = EditorPreferences();
    if (!preferences || preferences->GetDrawAxis()) DrawWorldAxes(ctx);
    DrawCameraPath(ctx);
  }
  DrawLogo(ctx);
}

void CfcScene::DrawSkyDome(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  if (!camera) return;
  // The colours are baked into the list, so changed preferences show only after m_skyStale forces
  // a rebuild. The frame that rebuilds it draws no dome.
  if (m_skyStale && m_skyList != -1) {
    glDeleteLists(GLuint(m_skyList), 1);
    m_skyList = -1;
  }
  m_skyStale = false;
  if (m_skyList == -1) {
    // First call: only build the list.
    CdnPreferences* p = EditorPreferences();
    const CdnColour horizon = p ? p->Get3DBackgroundColor() : CdnColour{};
    const CdnColour top = p ? p->Get3DBackgroundColorTop() : horizon;
    const CdnColour bottom = p ? p->Get3DBackgroundColorBottom() : horizon;
    m_skyList = int(glGenLists(1));
    glNewList(GLuint(m_skyList), GL_COMPILE);
    for (int lat = -90; lat < 90; lat += 18) {
      const CdnColour& pole = lat >= 0 ? top : bottom;
      glBegin(GL_TRIANGLE_STRIP);
      for (int lon = 0; lon <= 360; lon += 18)
        for (int band : {lat + 18, lat}) {
          const double la = band * kSceneDrawPi / 180, lo = lon * kSceneDrawPi / 180;
          // The weight is 0 at the horizon, about 0.72 at 18 degrees and 1 at the pole, so the
          // horizon colour fades within a narrow strip.
          const double a = std::pow(std::fabs(band) / 90.0, 0.2);
          glColor3d((a * pole.red + (1 - a) * horizon.red) / 255.0, (a * pole.green + (1 - a) * horizon.green) / 255.0,
                    (a * pole.blue + (1 - a) * horizon.blue) / 255.0);
          const double n[3] = {std::cos(la) * std::sin(lo), std::sin(la), std::cos(la) * std::cos(lo)};
          glNormal3dv(n);
          glVertex3d(100 * n[0], 100 * n[1], 100 * n[2]);
        }
      glEnd();
    }
    glEndList();
    return;
  }
  double l, r, b, t, n, f;
  // The window is read before SetNearFar and put back at the end, since the following steps use
  // the same camera. The temporary range keeps the dome, at radius 100, inside the clipping planes
  // for any scene size.
  camera->GetProjectionWindow(l, r, b, t, n, f);
  camera->SetNearFar(0.01, 1000.0);
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(camera->GetProjectionMatrix().data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(SceneDrawRotationOnly(camera).Data());
  // The list has its poles on the y axis; this turns them onto z, with the top colour at +z.
  glRotated(90, 1, 0, 0);
  // Seen from inside: the strips face outwards.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  // With the depth test off nothing is written to the depth buffer either, so later geometry is
  // not hidden by the dome.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glCallList(GLuint(m_skyList));
  camera->SetProjectionWindow(l, r, b, t, n, f);
}

void CfcScene::DrawWorkingPlaneGrid(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  if (!ctx->GetDrawGrid() || !camera) return;
  if (!m_gridCached || m_contentChanged) {
    CdnBox3D box;
    GetSceneBox(box, true, true);
    // Twice the mean edge length: a box of 3 x 6 x 9 gives 12, so the lines run from -12 to 12 at
    // a spacing of 1.2. A box without extent falls back to 1.
    double e = (box.size[0] + box.size[1] + box.size[2]) * 2 / 3;
    if (std::fabs(e) <= 1e-10) e = 1.0;
    m_gridExtent = e;
    m_gridCached = true;
  }
  const double e = m_gridExtent, spacing = e / 10;
  CdnPreferences* p = EditorPreferences();
  const CdnColour colour = p ? p->GetGridColor() : CdnColour{220, 220, 220};
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT);
  camera->LoadGLMatrices();
  // Multiplied after the camera's matrices, so the vertices below are in working-plane coordinates
  // with z = 0.
  glMultMatrixd(m_planeFrame.Data());
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.0f);
  SceneDrawColour(colour, 127 / 255.0);
  glBegin(GL_LINES);
  for (int i = -10; i <= 10; ++i) {
    const double x = i * spacing;
    glVertex3d(x, -e, 0);
    glVertex3d(x, e, 0);
    glVertex3d(-e, x, 0);
    glVertex3d(e, x, 0);
  }
  glEnd();
}

void CfcScene::DrawConstraints(CsgDrawContext* ctx) {
  CdnDatabase* db = GetDatabase();
  CsgCamera* camera = ctx->GetCamera();
  // Only in the calibrating step of the workflow, the constraint mode.
  if (!db || !camera || !m_kernel || m_kernel->Application().GetStep() != 2) return;
  CdnPreferences* p = EditorPreferences();
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
  camera->LoadGLMatrices();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(ctx->GetLineWidth() > 0 ? ctx->GetLineWidth() : 1.0f);
  // Fails for an id that is not a locator node or has no usable point. The cases below then leave
  // out the whole constraint, or in the axis case only that locator.
  const auto point = [&](std::int32_t nodeId, Vec& out) {
    auto* node = dynamic_cast<CsgLocator*>(db->GetEntity(nodeId));
    return node && GetLocatorPoint(camera, node, out);
  };
  for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next()) {
    auto* constraint = dynamic_cast<CdnPointConstraint*>(it.Current());
    if (!constraint) continue;
    CdnColor colour{};
    if (db->IsSelected(constraint->GetId())) {
      CsgDrawContext::GetSelectedColor(colour);
    } else {
      const CdnColour c = p ? p->GetConstraintColor() : CdnColour{0, 200, 200};
      // CdnColor starts with blue, so the channels are passed in reverse. The port is handed the
      // address of that first byte, which makes the member order matter.
      colour = CdnColor{c.blue, c.green, c.red};
    }
    glColor3ub(colour.red, colour.green, colour.blue);
    if (CoglPort* port = ctx->GetPort()) port->SetDrawColourBytes(&colour.blue);
    const std::vector<std::int32_t>& ids = constraint->GetLocators();
    Vec a, b, c;
    switch (constraint->GetType()) {
      case 1:  // right angle at the middle locator
        if (ids.size() < 3 || !point(ids[0], a) || !point(ids[1], b) || !point(ids[2], c)) break;
        {
          // For a = (4, 0, 0), b = (0, 0, 0) and c = (0, 4, 0) the mark runs (1, 0, 0), (1, 1, 0),
          // (0, 1, 0). Its sides are a quarter of each leg, so it scales with them.
          const Vec start = a + (b - a) * 0.75, end = b + (c - b) * 0.25;
          const Vec corner = start + (c - b) * 0.25;
          glBegin(GL_LINE_STRIP);
          glVertex3d(start.x, start.y, start.z);
          glVertex3d(corner.x, corner.y, corner.z);
          glVertex3d(end.x, end.y, end.z);
          glEnd();
        }
        break;
      case 3: {  // along an axis
        const int code = constraint->GetAxis();
        // Any code other than 1 or 2 counts as Z, here and for the label.
        const Vec axis = code == 1 ? Vec(1, 0, 0) : code == 2 ? Vec(0, 1, 0) : Vec(0, 0, 1);
        const char* label = code == 1 ? "X" : code == 2 ? "Y" : "Z";
        for (std::int32_t id : ids) {
          if (!point(id, a)) continue;
          // The arrow length is fixed in pixels, not in scene units, so it is converted anew at
          // each locator. The label sits 1.3 times as far out, at about 39 pixels.
          const double length = ctx->PixelSizeToWorld(a, 30);
          ctx->DrawArrow(a, a + axis * length, 10, 3, false, true);
          if (CoglPort* port = ctx->GetPort()) {
            const Vec at = a + axis * (1.3 * length);
            port->DrawTextAt3D(at.x, at.y, at.z, CdnString(label), 0, 0);
          }
        }
        break;
      }
      case 4:  // a fixed point
        if (ids.empty() || !point(ids[0], a)) break;
        glPointSize(7.0f);
        glBegin(GL_POINTS);
        glVertex3d(a.x, a.y, a.z);
        glEnd();
        break;
      case 5:  // a distance
        if (ids.size() < 2 || !point(ids[0], a) || !point(ids[1], b)) break;
        ctx->DrawArrow(a, b, 10, 3, true, true);
        break;
      default: break;
    }
  }
}

void CfcScene::DrawToolStatusText(CsgDrawContext* ctx) {
  auto* view = dynamic_cast<Cfc3DView*>(ctx->GetPort());
  IfcEditorTools* tools = m_editorTools;
  const QString text = tools ? tools->GetToolStatusText() : QString();
  if (!view || text.isEmpty()) return;
  const double baseline = view->ToolStatusTextBaseline(text);
  // The black copy goes first, one pixel down and to the right, and shows as a shadow under the
  // white one.
  view->DrawTopLeftText(3, baseline + 1, text, Qt::black);
  view->DrawTopLeftText(2, baseline, text, Qt::white);
}

void CfcScene::DrawAxisTriad(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  if (!camera) return;
  int bottom = 0;
  // Raises the triad by the height of the thumbnail strip when that is shown, so the two do not
  // overlap.
  if (Cfc3DView* view = dynamic_cast<Cfc3DView*>(ctx->GetPort()))
    if (view->HasShotCamera() && view->GetThumbnailsView() && ctx->GetDrawThumbnails())
      bottom = view->GetThumbnailsView()->GetStripHeight();
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
  glViewport(0, bottom, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Four units across 64 pixels make 16 pixels per unit, so an axis is at most 16 pixels long and
  // its label stands about 22 pixels from the centre.
  glOrtho(-2, 2, -2, 2, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(SceneDrawRotationOnly(camera).Data());
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(ctx->GetLineWidth() > 0 ? ctx->GetLineWidth() : 1.0f);
  CdnColor axes[3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // blue, green, red bytes
  if (auto* manipulator = dynamic_cast<CsgManipulatorMaterial*>(manipulatorMaterial)) {
    axes[0] = manipulator->GetXAxisColor();
    axes[1] = manipulator->GetYAxisColor();
    axes[2] = manipulator->GetZAxisColor();
  }
  glBegin(GL_LINES);
  for (int a = 0; a < 3; ++a) {
    glColor3ub(axes[a].red, axes[a].green, axes[a].blue);
    const double tip[3] = {a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
    glVertex3d(0, 0, 0);
    glVertex3dv(tip);
  }
  glEnd();
  if (CoglPort* port = ctx->GetPort()) {
    const char* labels[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      const double p = 1.4;
      port->SetDrawColourBytes(&axes[a].blue);
      port->DrawTextAt3D(a == 0 ? p : 0, a == 1 ? p : 0, a == 2 ? p : 0, CdnString(labels[a]), 0, 0);
    }
  }
}

void CfcScene::DrawWorldAxes(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  if (!camera || !camera->IsCalibratedOrFree()) return;
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  camera->LoadGLMatrices();
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  glColor3d(1, 0, 0);
  // The axes are one world unit long, so their size on screen depends on the scale of the scene.
  glVertex3d(0, 0, 0);
  glVertex3d(1, 0, 0);
  glColor3d(0, 1, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 1, 0);
  glColor3d(0, 0, 1);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 0, 1);
  glEnd();
  if (CoglPort* port = ctx->GetPort()) {
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double at[3][3] = {{1, 0.05, 0.05}, {0.05, 1, 0.05}, {0.05, 0.05, 1}};
    const char* labels[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      port->SetDrawColour(colours[a]);
      port->DrawTextAt3D(at[a][0], at[a][1], at[a][2], CdnString(labels[a]), 0, 0);
    }
  }
}

void CfcScene::DrawCameraPath(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  if (!camera || ctx->GetViewLocked() || !ctx->GetDrawCameras() || !ctx->GetDrawCameraPath()) return;
  std::vector<CsgCamera*> cameras;
  GetCameras(cameras);
  if (cameras.size() < 2) return;
  CdnPreferences* p = EditorPreferences();
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  camera->LoadGLMatrices();
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(3 * (ctx->GetLineWidth() > 0 ? ctx->GetLineWidth() : 1.0f));
  SceneDrawColour(p ? p->GetCameraColor() : CdnColour{255, 255, 255}, 250 / 255.0);
  glBegin(GL_LINES);
  for (std::size_t i = 1; i < cameras.size(); ++i) {
    // A camera without calibration breaks the path instead of being bridged: with the second of
    // four uncalibrated, only the segment from the third to the fourth remains.
    if (!cameras[i - 1]->IsCalibrated() || !cameras[i]->IsCalibrated()) continue;
    const Vec a = cameras[i - 1]->PointToWorld({0, 0, 0}), b = cameras[i]->PointToWorld({0, 0, 0});
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
  }
  glEnd();
}

void CfcScene::DrawLogo(CsgDrawContext* ctx) {
  if (!ctx->GetDrawLogo()) return;
  if (m_logoTexture == -1) {
    const QImage image = QImage(QStringLiteral(":/ui/ui_logo.png")).convertToFormat(QImage::Format_RGBA8888);
    // Nothing is cached on failure, so the image is tried again on the next draw.
    if (image.isNull()) return;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // RGBA rows take four bytes a pixel, so they meet this alignment without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.constBits());
    m_logoTexture = int(name);
    m_logoWidth = image.width();
    m_logoHeight = image.height();
  }
  const int width = ctx->GetViewportWidth(), height = ctx->GetViewportHeight();
  const SceneDrawGLScope scope(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel from here on. With a viewport 800 wide, a logo 120 wide covers x 670 to
  // 790, ten pixels from the right edge.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GLuint(m_logoTexture));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const double x0 = width - m_logoWidth - 10, x1 = width - 10, y0 = 10, y1 = m_logoHeight + 10;
  // Image rows run top to bottom.
  glBegin(GL_QUADS);
  glTexCoord2d(0, 1);
  glVertex2d(x0, y0);
  glTexCoord2d(1, 1);
  glVertex2d(x1, y0);
  glTexCoord2d(1, 0);
  glVertex2d(x1, y1);
  glTexCoord2d(0, 0);
  glVertex2d(x0, y1);
  glEnd();
}

void CfcScene::DrawSceneMessage(CsgDrawContext* ctx) {
  auto* view = ctx ? dynamic_cast<Cfc3DView*>(ctx->GetPort()) : nullptr;
  if (!view || view != GetActive3DView() || m_messageFade <= 0 || m_message.isEmpty()) return;
  const double alpha = MessageAlpha(m_messageFade);
  if (alpha <= 0) return;
  const double textWidth = QFontMetrics(view->GetFont()).horizontalAdvance(m_message);
  const int width = ctx->GetViewportWidth(), height = ctx->GetViewportHeight();
  double x, y;
  if (m_messageAnchored) {
    x = m_messageX + 1 - textWidth / 2;
    // m_messageY counts from the bottom edge while the text position counts from the top, hence
    // the subtraction.
    y = height - m_messageY + 1;
  } else {
    // The extra 1 belongs to the black copy; the yellow one, drawn one pixel less, is the centred
    // one. A text 100 wide in a viewport of 800 gives 351 and 350.
    x = width / 2.0 + 1 - textWidth / 2;
    y = 21;
  }
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  view->DrawTopLeftText(x, y, m_message, QColor::fromRgbF(0, 0, 0, alpha));
  view->DrawTopLeftText(x - 1, y - 1, m_message, QColor::fromRgbF(1, 1, 0, alpha));
  glPopAttrib();
}

void CfcScene::SetMessageAnchor(double x, double y, bool anchored) {
  m_messageX = x;
  m_messageY = y;
  m_messageAnchored = anchored;
}

// Wider than IsOrbiting: a running view transition or a navigating tool counts too. DrawLocators
// asks this to decide on thinning.
bool CfcScene::IsNavigating() const {
  if (CfcViewTransition::Get().IsRunning()) return true;
  IfcEditorTools* tools = m_editorTools;
  return tools && (tools->CurrentToolNavigates() || tools->CurrentToolOrbits());
}

}  // namespace editor
}  // namespace zp
