// The snap feedback in a 3D view: lock lines and arrows, the grid of a locked
// plane, axis lines with their circles, the cross at the snapped point, the
// highlighted target and the optional cursor axes. Every length is given in
// pixels and converted at its own point, so the feedback keeps its size at
// every zoom. Runs inside the view's paint with its context current.
#include "toolcore/CfcSnapEvent.h"

#include "framework/qt/CdnGLSymbols.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "toolcore/CfcSnapCompactMesh.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace zp {
// Draws the current snap state with immediate-mode OpenGL. DrawFeedback is the entry: it saves the
// GL state, draws cursor axes, distance text, axis and lock lines, arrows, crosses and plane grid,
// then the target highlight, and restores the state. The member helpers change colour, widths and
// enables freely and rely on that outer save, so they must run between its push and pop. They read
// the locks, axes and target held by CfcSnapEvent; the one thing written back is the set of grid
// sizes kept in the first plane lock.
inline namespace toolcore {

namespace {

using FeedVec = CdnVect3<double>;

void FeedVertex(const FeedVec& v) { glVertex3d(v.x, v.y, v.z); }

// OpenGL takes red first although the bytes are stored blue first. Alpha is cut to one byte, so it
// has to stay within 0 to 255; 256 would wrap to 0 and vanish under blending.
void FeedColour(const CfcBgr& c, int alpha) { glColor4ub(c.red, c.green, c.blue, GLubyte(alpha)); }

CdnColor FeedColor(const CfcBgr& c) { return CdnColor{c.blue, c.green, c.red}; }

// A zero vector comes back unchanged instead of being divided by zero, so callers must not count
// on unit length for such input.
FeedVec FeedUnit(const FeedVec& v) {
  const double l = v.Length();
  return l > 0 ? v / l : v;
}

// The camera's X and Y axes in world coordinates.
void FeedCameraAxes(CsgDrawContext* ctx, FeedVec& x, FeedVec& y) {
  // The directions are normalised after the transform, so a scale in the camera's matrix cannot
  // alter the pixel sizes that callers multiply onto them.
  CsgCamera* camera = ctx->GetCamera();
  x = FeedUnit(camera->DirectionToWorld({1, 0, 0}));
  y = FeedUnit(camera->DirectionToWorld({0, 1, 0}));
}

void FeedDashed(CsgDrawContext* ctx, const FeedVec& origin, const FeedVec& direction, int halfPixels,
                const CfcBgr& first, const CfcBgr& second, int alpha) {
  const double half = ctx->PixelSizeToWorld(origin, halfPixels);
  const FeedVec u = FeedUnit(direction);
  ctx->DrawDashedLine(origin - u * half, origin + u * half, 10, FeedColor(first), FeedColor(second),
                      std::uint8_t(alpha));
}

// A circle of radius 12 pixels facing the camera.
void FeedCircle(CsgDrawContext* ctx, const FeedVec& centre) {
  FeedVec x, y;
  FeedCameraAxes(ctx, x, y);
  const FeedVec z = x.Cross(y);
  const double r = ctx->PixelSizeToWorld(centre, 12);
  // OpenGL reads the matrix column by column: the first three groups of four are the scaled axes
  // and the last is the centre. The unit circle's own X and Y thus land on the camera's, which
  // turns it to the viewer.
  const double m[16] = {x.x * r, x.y * r, x.z * r, 0, y.x * r,  y.y * r,  y.z * r,  0,
                        z.x * r, z.y * r, z.z * r, 0, centre.x, centre.y, centre.z, 1};
  glPushMatrix();
  glMultMatrixd(m);
  DrawUnitCircle(false);
  glPopMatrix();
}

// Multiplies the frame (x, y, z scaled by s, origin o) onto the matrix.
void FeedFrame(const FeedVec& x, const FeedVec& y, const FeedVec& z, double s, const FeedVec& o) {
  // Column order again, so the local point (1, 0, 0) lands at o + x * s. The caller must push the
  // matrix first and pop it afterwards, because this multiplies onto the current one.
  const double m[16] = {x.x * s, x.y * s, x.z * s, 0, y.x * s, y.y * s, y.z * s, 0,
                        z.x * s, z.y * s, z.z * s, 0, o.x,     o.y,     o.z,     1};
  glMultMatrixd(m);
}

}  // namespace

void CfcSnapEvent::DrawCross(CsgDrawContext* ctx, const Vec& point) const {
  // Callers need not test the cross setting themselves. The colour and line width are whatever
  // they set before the call, and as this opens its own glBegin it must not be called inside
  // another.
  if (!m_cross) return;
  auto* mesh = dynamic_cast<CsgMesh*>(m_targetNode);
  const Vec at = mesh ? mesh->PointToWorld({0, 0, 0}) : GetSnappedPosition();
  const double s = ctx->PixelSizeToWorld(at, 5);
  Vec x, y;
  FeedCameraAxes(ctx, x, y);
  glBegin(GL_LINES);
  FeedVertex(point - x * s);
  FeedVertex(point + x * s);
  FeedVertex(point - y * s);
  FeedVertex(point + y * s);
  glEnd();
}

void CfcSnapEvent::DrawAxisArrows(CsgDrawContext* ctx, int opacity) const {
  const bool locks = IsLocked();
  // Locks take precedence over active axes. With only a plane lock the chosen list is empty, so no
  // arrows appear.
  const std::vector<CfcColoredLine3D>& lines = locks ? m_lineLocks : m_activeAxes;
  const Vec p = GetSnappedPosition();
  for (const CfcColoredLine3D& line : lines) {
    const Vec u = FeedUnit(line.direction);
    const Vec a = p - u * ctx->PixelSizeToWorld(p, 150), b = p + u * ctx->PixelSizeToWorld(p, 150);
    glLineWidth(2);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    FeedColour(line.colour, opacity);
    // The same segment is drawn in both directions so that each end gets a head. This first pass
    // is outline only; for locks a second, filled pass in a lighter colour follows.
    ctx->DrawArrow(a, b, 20, 3, false, false);
    ctx->DrawArrow(b, a, 20, 3, false, false);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (locks) {
      FeedColour(line.colour.Lighter(), opacity);
      ctx->DrawArrow(a, b, 20, 3, false, false);
      ctx->DrawArrow(b, a, 20, 3, false, false);
    } else {
      glLineWidth(ctx->GetLineWidth() / 2);
    }
  }
}

void CfcSnapEvent::DrawPlaneGrid(CsgDrawContext* ctx) {
  if (m_planeLocks.empty()) return;
  CfcColoredPlane3D& plane = m_planeLocks.front();
  // The sizes are worked out at the first draw and kept while the flag is set, so a later zoom
  // scales the grid on screen instead of respacing it.
  if (!plane.gridComputed) {
    plane.gridSize = GridSizeFor(ctx->PixelSizeToWorld(plane.origin, 500));
    plane.size2 = ctx->PixelSizeToWorld(plane.origin, 50);
    plane.gridComputed = true;
  }
  // The frame: Z turned onto the normal by the shortest rotation.
  const Vec n = FeedUnit(plane.Normal());
  Vec e1, e2;
  // For axis-aligned planes e1 and e2 are fixed world axes, which lets the marker colours below
  // match them: with orientation 3, e1 is Z and drawn blue, e2 is Y and drawn green.
  switch (plane.orientation) {
    case 1: e1 = {1, 0, 0}, e2 = {0, 1, 0}; break;
    case 2: e1 = {1, 0, 0}, e2 = {0, 0, 1}; break;
    case 3: e1 = {0, 0, 1}, e2 = {0, 1, 0}; break;
    default: {
      // The helper must not be nearly parallel to the normal, or removing its normal component
      // would leave almost nothing to normalise. For n = (0, 0.6, 0.8) the helper is X, giving e1
      // = (1, 0, 0) and e2 = (0, 0.8, -0.6).
      const Vec helper = std::fabs(n.x) < 0.9 ? Vec(1, 0, 0) : Vec(0, 1, 0);
      e1 = FeedUnit(helper - n * helper.Dot(n));
      e2 = n.Cross(e1);
    }
  }
  const FeedbackColours& colours = Colours();
  const CfcBgr red = CfcBgr::Rgb(255, 0, 0), green = CfcBgr::Rgb(0, 255, 0), blue = CfcBgr::Rgb(0, 0, 255);
  const CfcBgr first = plane.orientation == 3 ? blue : plane.orientation == 0 ? colours.constraint : red;
  const CfcBgr second = plane.orientation == 2 ? blue : plane.orientation == 0 ? colours.constraint : green;
  // GL_COLOR_BUFFER_BIT covers both the blend switch and the blend function, so the blending set
  // here ends at the matching pop.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const Vec o = plane.origin;
  const double size = plane.gridSize, step = size / 10;
  FeedColour(colours.constraint, 127);
  glLineWidth(1);
  glBegin(GL_LINES);
  for (int i = -10; i <= 10; ++i) {
    FeedVertex(o + e1 * (i * step) - e2 * size);
    FeedVertex(o + e1 * (i * step) + e2 * size);
    FeedVertex(o + e2 * (i * step) - e1 * size);
    FeedVertex(o + e2 * (i * step) + e1 * size);
  }
  glEnd();
  // The marker at the foot of the snapped point.
  const Vec f = plane.Foot(GetSnappedPosition());
  // size2 is 50 pixels when computed, so each arm runs from 37.5 to 75 pixels from the foot,
  // leaving the middle free for the ring.
  const double l = 1.5 * plane.size2;
  glBegin(GL_LINES);
  FeedColour(first, 150);
  FeedVertex(f - e1 * l), FeedVertex(f - e1 * (l / 2)), FeedVertex(f + e1 * (l / 2)), FeedVertex(f + e1 * l);
  FeedColour(second, 150);
  FeedVertex(f - e2 * l), FeedVertex(f - e2 * (l / 2)), FeedVertex(f + e2 * (l / 2)), FeedVertex(f + e2 * l);
  glEnd();
  // Ring of radii 0.7 and 1, then four outward triangles.
  const double r = plane.size2;
  FeedColour(CfcBgr::Rgb(255, 255, 0), 60);
  glPushMatrix();
  FeedFrame(e1, e2, n, r, f);
  DrawDisk(0.7);
  glPopMatrix();
  const double h = 0.5 * r;
  const Vec outwards[4] = {e2, -e1, -e2, e1};
  for (int i = 0; i < 4; ++i) {
    // side is out x n, which makes side, out and n a right-handed frame for each of the four
    // directions. The triangle's origin sits at 3 * h = 1.5 * r, the outer end of the arm, and
    // even indices lie along e2, hence the second colour.
    const Vec out = outwards[i], side = out.Cross(n);
    FeedColour(i % 2 == 0 ? second : first, 150);
    glPushMatrix();
    FeedFrame(side, out, n, h, f + out * (3 * h));
    DrawTriangle(true);
    glPopMatrix();
  }
  glPopAttrib();
}

void CfcSnapEvent::DrawTargetHighlight(CsgDrawContext* ctx, int opacity) const {
  CsgTransformed* node = m_targetNode;
  // A computed model is handled first and separately because its elements are looked up by
  // triangle number, not through mesh or line topology.
  if (auto* model = dynamic_cast<CsgCompactMesh*>(node)) {
    DrawModelHighlight(ctx, *model, opacity);
    return;
  }
  auto* mesh = dynamic_cast<CsgMesh*>(node);
  auto* line = dynamic_cast<CsgLine*>(node);
  if (!mesh && !line) return;
  const FeedbackColours& colours = Colours();
  FeedColour(colours.objectSelected.Lighter(), opacity);
  glLineWidth(ctx->GetLineWidth() * 2);
  glPointSize(ctx->GetPointSize());
  glDisable(GL_LIGHTING);
  glPushMatrix();
  // Vertex positions are local to the node, so its world matrix has to be in force while they are
  // drawn.
  glMultMatrixd(node->GetWorldMatrix().Data());
  auto vertexAt = [&](CdnVertex* v) {
    // An index that no longer yields a vertex draws nothing, and the surrounding glBegin and glEnd
    // still pair up.
    if (v) FeedVertex(v->GetPosition());
  };
  auto drawEdge = [&](CdnEdge* e) {
    if (!e) return;
    CdnVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    glBegin(GL_LINES);
    vertexAt(a);
    vertexAt(b);
    glEnd();
  };
  if (m_target.kind == kVertices) {
    glBegin(GL_POINTS);
    vertexAt(mesh ? mesh->GetVertex(m_target.subIndex) : line->GetVertex(m_target.subIndex));
    glEnd();
  } else if (m_target.kind == kEdges) {
    drawEdge(mesh ? mesh->GetEdge(m_target.subIndex) : line->GetEdge(m_target.subIndex));
  } else if (m_target.kind == kFaces && mesh) {
    if (CdnFace* face = mesh->GetTopoMesh().GetFace(m_target.subIndex)) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glBegin(GL_POLYGON);
      std::vector<CdnVertex*> corners;
      face->CollectVertices(corners);
      for (CdnVertex* v : corners)
        vertexAt(v);
      glEnd();
    }
  }
  glPopMatrix();
  // This comes after the pop because the target point is used as a world position; under the
  // node's matrix it would be transformed twice.
  if (mesh && (m_target.kind == kEdges || m_target.kind == kFaces)) {
    glLineWidth(ctx->GetLineWidth() / 2);
    FeedColour(colours.objectSelected.Darker(), opacity);
    DrawCross(ctx, m_target.point);
  }
}

void CfcSnapEvent::DrawModelHighlight(CsgDrawContext* ctx, const CsgCompactMesh& model, int opacity) const {
  const FeedbackColours& colours = Colours();
  FeedColour(colours.objectSelected.Lighter(), opacity);
  glLineWidth(ctx->GetLineWidth() * 2);
  glPointSize(ctx->GetPointSize());
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  Vec corners[3];
  if (m_target.kind == kVertices) {
    Vec p;
    // The model's points are drawn without a node matrix, unlike those of meshes and lines. A
    // failed lookup leaves no highlight.
    if (!CompactMeshVertex(model, m_target.subIndex, p)) return;
    glBegin(GL_POINTS);
    FeedVertex(p);
    glEnd();
    return;
  }
  if (m_target.kind == kEdges && CompactMeshTriangle(model, m_target.subIndex / 3, corners)) {
    // An edge index is three times the triangle number plus the corner it starts at: 14 means
    // triangle 4, corner 2, so the edge runs from corner 2 round to corner 0.
    const int k = m_target.subIndex % 3;
    glBegin(GL_LINES);
    FeedVertex(corners[k]);
    FeedVertex(corners[(k + 1) % 3]);
    glEnd();
  } else if (m_target.kind == kFaces && CompactMeshTriangle(model, m_target.subIndex, corners)) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_POLYGON);
    for (const Vec& c : corners)
      FeedVertex(c);
    glEnd();
  } else {
    return;
  }
  glLineWidth(ctx->GetLineWidth() / 2);
  FeedColour(colours.objectSelected.Darker(), opacity);
  DrawCross(ctx, m_target.point);
}

void CfcSnapEvent::DrawFeedback(CsgDrawContext* ctx, int opacity) {
  if (!ctx || !ctx->GetCamera()) return;
  // With a locator as target and both locator displays off, all feedback is skipped, lock lines
  // and grid included.
  if (m_target.kind == kLocators && !ctx->GetDrawLocators() && !ctx->GetDrawManualLocators()) return;
  const FeedbackColours& colours = Colours();
  glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
  glLineWidth(1);
  const Vec snapped = GetSnappedPosition();
  // A snapped position of exactly (0, 0, 0) shows no cursor axes. On a mesh target they follow the
  // mesh's own directions, otherwise the world's.
  if (m_cursorAxes && !(snapped == Vec(0, 0, 0))) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto* mesh = dynamic_cast<CsgMesh*>(m_targetNode);
    const Vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const CfcBgr axisColours[3] = {colours.xAxis, colours.yAxis, colours.zAxis};
    for (int i = 0; i < 3; ++i)
      FeedDashed(ctx, snapped, mesh ? FeedUnit(mesh->DirectionToWorld(axes[i])) : axes[i], 500, axisColours[i],
                 colours.wireframe, 100);
  }
  if (m_distanceLabel) {
    // The distance from the anchor, with the context's decimals, in white
    // midway between the two points.
    if (CoglPort* port = ctx->GetPort()) {
      char text[64];
      // With 2 decimals, an anchor at the origin and a snap at (3, 4, 0) give "5.00", placed at
      // (1.5, 2, 0). Longer text is cut to fit the buffer.
      std::snprintf(text, sizeof text, "%.*f", CsgDrawContext::GetMeasurementDecimals(),
                    (snapped - m_distanceAnchor).Length());
      const Vec middle = (snapped + m_distanceAnchor) * 0.5;
      glColor4d(1, 1, 1, 1);
      port->DrawTextAt3D(middle.x, middle.y, middle.z, CdnString(text), 0, 0);
    }
  }
  for (const CfcColoredLine3D& line : m_activeAxes) {
    FeedDashed(ctx, line.origin, line.direction, 500, line.colour, colours.wireframe, opacity);
    FeedColour(line.colour, 255);
    FeedCircle(ctx, line.origin);
    FeedColour(line.colour, opacity);
    DrawCross(ctx, m_axisPosition);
  }
  for (const CfcColoredLine3D& line : m_lineLocks)
    FeedDashed(ctx, line.origin, line.direction, 1000, m_lockColour, colours.constraint, 255);
  for (const CfcColoredLine3D& line : m_guideLines)
    FeedDashed(ctx, line.origin, line.direction, 1000, line.colour, colours.constraint, 255);
  if (IsLocked() || HasAxes()) DrawAxisArrows(ctx, opacity);
  // Locked, the cross marks the lock position; with neither lock nor axis it marks the snapped
  // point. Active axes have already drawn theirs in the loop above.
  if (IsLocked()) {
    FeedColour(m_lockColour, 255);
    DrawCross(ctx, m_lockPosition);
    if (m_planeGrid) DrawPlaneGrid(ctx);
  } else if (!HasAxes()) {
    FeedColour(colours.constraint, 255);
    DrawCross(ctx, snapped);
  }
  DrawTargetHighlight(ctx, opacity);
  glPopAttrib();
}

}  // namespace toolcore
}  // namespace zp
