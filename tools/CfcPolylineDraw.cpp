// Drawing of the polyline tool: vertices and segments over the 3D views, the
// observation glyphs in the photo a view looks through, the viewing rays of
// the other photos while a vertex is dragged, and the polyline projected over
// the thumbnails. Immediate-mode GL in the caller's context; nothing cached.
#include "tools/CfcPolylineTool.h"

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgLine.h"
#include "tools/CfcMarkerGlyph.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace zp {
// Renders m_points along two separate paths. Draw emits segments, then the photo overlay when the
// view is on a shot, then the vertex dots; it refills m_drawnSegments and m_drawnDots as it goes,
// so they describe the latest call. DrawPhotoOverlay switches to pixel coordinates for its glyphs
// and restores the world matrices before drawing rays. DrawOnPhoto projects the vertices through
// the shot's camera into a thumbnail rectangle and records the result in m_thumbnailStrip.
inline namespace tools {

namespace {

CfcBgr PolylinePreferenceColour(const CdnPreferences* preferences, bool guiding) {
  if (!preferences) return guiding ? CfcBgr::Rgb(255, 128, 0) : CfcBgr::Rgb(0, 0, 127);
  const CdnColour c = guiding ? preferences->GetGuidingLinesColor() : preferences->GetToolColor();
  // The braces fill CfcBgr in blue, green, red order, unlike the Rgb helper used above.
  return {c.blue, c.green, c.red};
}

void PolylineVertex(const CdnVect3<double>& p) { glVertex3d(p.x, p.y, p.z); }

}  // namespace

// Without preferences m_toolColour keeps the value it had.
void CfcCreatePolylineTool::ReadToolColour() {
  if (const CdnPreferences* preferences = EditorPreferences())
    m_toolColour = PolylinePreferenceColour(preferences, false);
}

void CfcCreatePolylineTool::Draw(CdnView* view) {
  // Cleared ahead of the early returns, so a call that draws nothing also leaves the records
  // empty.
  m_drawnSegments.clear();
  m_drawnDots = 0;
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  if (!view3d) return;
  CsgDrawContext* ctx = view3d->GetDrawContext();
  if (!ctx) return;
  ReadToolColour();
  if (m_hoveredLine)
    m_hoveredLine->DrawOverlay(ctx);
  else
    CfcTool::Draw(view);
  glEnable(GL_POINT_SMOOTH);
  // Returning before glPushAttrib keeps the attribute stack balanced; any exit added further down
  // must pop first.
  if (m_points.empty()) return;

  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT);
  glDisable(GL_LIGHTING);
  glLineWidth(ctx->GetLineWidth());
  glPointSize(3);
  glColor3ub(m_toolColour.red, m_toolColour.green, m_toolColour.blue);
  const int count = int(m_points.size());
  // -1 means the view is on no photo, which makes segments between photo-only vertices count as
  // unseen below.
  const std::int32_t shotId = view3d->IsOnShot() ? ViewShotId(view3d) : -1;
  if (!segmentsHidden && count >= 2) {
    for (int i = 0; i + 1 < count; ++i) {
      const Element& a = m_points[i];
      const Element& b = m_points[i + 1];
      const bool last = i + 1 == count - 1;
      bool dashed = false;
      if (m_rubberBand) {
        // The last segment ends at the cursor vertex, so it is dropped while the cursor is outside
        // the image.
        if (last && !m_cursorInImage) continue;
        const bool photoOnly = a.kind == 0 && b.kind == 0;
        const bool unseen = !a.observations.count(shotId) || !b.observations.count(shotId);
        // While the rubber band is active, the cursor segment is dashed, and so is one joining two
        // kind 0 vertices when either lacks an observation in this photo. If a is seen in photos 1
        // and 2 but b only in 1, their segment is solid in 1 and dashed in 2.
        dashed = last || (photoOnly && unseen);
      }
      if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xC3C3);
      }
      glBegin(GL_LINES);
      PolylineVertex(a.point);
      PolylineVertex(b.point);
      glEnd();
      if (dashed) glDisable(GL_LINE_STIPPLE);
      m_drawnSegments.push_back({i, i + 1, dashed});
    }
  }
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  if (view3d->IsOnShot()) DrawPhotoOverlay(view3d);

  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With a point size of 5, s is 9: the black dots are 7.65 wide and the white ones 6.3, leaving a
  // dark rim.
  const double s = ctx->GetPointSize() * 1.2 + 3;
  // Skips the rubber band's cursor vertex and the vertex being dragged. The size is set before
  // glBegin because GL does not accept glPointSize inside the pair.
  auto dots = [&](double size, int r, int g, int b, int alpha, bool count) {
    glPointSize(float(size));
    glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), GLubyte(alpha));
    glBegin(GL_POINTS);
    for (int i = 0; i < int(m_points.size()); ++i) {
      if (m_rubberBand && i == int(m_points.size()) - 1) continue;
      if (m_dragging && i == m_hoverIndex) continue;
      PolylineVertex(m_points[i].point);
      if (count) ++m_drawnDots;
    }
    glEnd();
  };
  // Only this pass counts, so m_drawnDots holds vertices rather than points drawn.
  dots(s * 0.85, 0, 0, 0, 255, true);
  dots(s * 0.7, 255, 255, 255, 180, false);
  if (m_hoverIndex >= 0 && m_hoverIndex < count && !m_dragging) {
    glPointSize(float(s * 1.1));
    glColor3ub(0, 0, 0);
    glBegin(GL_POINTS);
    PolylineVertex(m_points[m_hoverIndex].point);
    glEnd();
    glPointSize(float(s * 0.8));
    glColor4ub(125, 125, 255, 180);
    glBegin(GL_POINTS);
    PolylineVertex(m_points[m_hoverIndex].point);
    glEnd();
  }
  glPointSize(1);
  glPopAttrib();
}

void CfcCreatePolylineTool::DrawPhotoOverlay(Cfc3DView* view) {
  CsgDrawContext* ctx = view->GetDrawContext();
  const std::int32_t shotId = ViewShotId(view);
  if (!ctx || shotId == -1) return;
  const CfcBgr guiding = PolylinePreferenceColour(EditorPreferences(), true);
  const int w = ctx->GetViewportWidth(), h = ctx->GetViewportHeight();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit becomes one viewport pixel, with the origin at the lower left.
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The usual GL offset that keeps lines at whole coordinates from falling on pixel boundaries
  // when rasterised.
  glTranslated(0.375, 0.375, 0);
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(0.5f);
  for (int i = 0; i < int(m_points.size()); ++i) {
    if ((m_rubberBand && i == int(m_points.size()) - 1) || i == m_hoverIndex) continue;
    const auto it = m_points[i].observations.find(shotId);
    if (it == m_points[i].observations.end()) continue;
    const CdnVect2<double> at = ctx->ImagePointToViewport(it->second);
    // GL applies these in reverse: the glyph is turned by 90 degrees, enlarged 16 times, then
    // moved to the observation.
    glPushMatrix();
    glTranslated(at.x, at.y, 0);
    glScaled(16, 16, 1);
    glRotated(90, 0, 0, 1);
    if (m_points[i].state == kSolvedMode)
      glColor4ub(0, 255, 0, 128);
    else
      glColor4ub(guiding.red, guiding.green, guiding.blue, 128);
    DrawMarkerGlyph(true);
    glColor4ub(0, 0, 0, 128);
    DrawMarkerGlyph(false);
    glPopMatrix();
  }
  // Both matrices must be back before the rays, whose end points are in world coordinates.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glPopClientAttrib();

  // The other photos' viewing rays of the dragged vertex.
  if (!m_dragging || m_magnifier || m_currentIndex < 0 || m_currentIndex >= int(m_points.size())) return;
  CdnDatabase* db = Database();
  if (!m_editor.Kernel() || !db) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  if (m_multiViewFallback) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glColor3ub(guiding.red, guiding.green, guiding.blue);
  for (const auto& [otherId, pixel] : m_points[m_currentIndex].observations) {
    // Seen through its own photo, this ray would shrink to a point.
    if (otherId == shotId) continue;
    CsgCamera* node = m_editor.Kernel()->Kernel().Calibration().FindShotCameraNode(db->GetShot(otherId));
    if (!node) continue;
    glBegin(GL_LINES);
    PolylineVertex(node->PointToWorld({0, 0, 0}));
    PolylineVertex(node->ImagePointToWorld(pixel));
    glEnd();
  }
  glPopAttrib();
}

void CfcCreatePolylineTool::DrawOnPhoto(double x, double y, double width, double height, double, double,
                                        CdnShot* shot) {
  m_thumbnailStrip.clear();
  if (!shot || !shot->GetCamera().IsValid()) return;
  const double W = shot->GetWidth(), H = shot->GetHeight();
  // Written so that a NaN size is refused as well as zero; both values are divisors below.
  if (!(W > 0 && H > 0)) return;
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glLineWidth(0.5f);
  glColor3ub(0, 255, 0);
  glBegin(GL_LINE_STRIP);
  for (const Element& e : m_points) {
    CdnCamParam camera;
    if (!CameraToCamParam(shot->GetCamera(), camera)) continue;
    const double p[3] = {e.point.x, e.point.y, e.point.z};
    double pixel[2];
    // A vertex that does not project is left out, and the strip joins its neighbours directly.
    if (!camera.ProjectWorldPoint(p, pixel)) continue;
    // Scales photo pixels to the thumbnail and flips y. For a 4000 x 3000 photo in a 200 x 150
    // rectangle at (10, 20), pixel (1000, 750) lands at (60, 132.5).
    const CdnVect2<double> v(x + pixel[0] * width / W, y + (H - pixel[1]) * height / H);
    glVertex2d(v.x, v.y);
    m_thumbnailStrip.push_back(v);
  }
  glEnd();
}

}  // namespace tools
}  // namespace zp
