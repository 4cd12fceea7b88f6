// Rulers: drawing (arrows, arms, the angle sector, labels) and picking.
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgRuler.h"

#include <GL/gl.h>

#include <algorithm>

namespace zp {
inline namespace scenegraph {

namespace {

// Covers the state the draw methods change: blending, lighting and depth test switches, point size
// and current colour. A new kind of state change needs its bit added here, or it leaks past
// glPopAttrib.
constexpr GLbitfield kRulerAttributes =
    GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT;

void RulerGLColour() {
  CdnColor c;
  CsgDrawContext::GetRulerColor(c);
  glColor3ub(c.red, c.green, c.blue);
}

// Label text is drawn through the port, whose colour is set apart from the GL colour. Without a
// port this does nothing.
void RulerPortColour(CsgDrawContext* ctx) {
  CdnColor c;
  CsgDrawContext::GetRulerColor(c);
  if (CoglPort* port = ctx->GetPort()) port->SetColor(c);
}

int DistanceVertexName(std::uint32_t name) { return int(name); }
// The apex copy (vertex 2) stands for the apex.
int AngleVertexName(std::uint32_t name) { return name == 2 ? 0 : int(name); }

}  // namespace

// ---- Shared

void CsgRuler::DrawRulerLabel(CsgDrawContext* ctx, const Vec& position, const CdnString& text) {
  RulerGLColour();
  RulerPortColour(ctx);
  if (CoglPort* port = ctx->GetPort()) port->DrawText(position.x, position.y, position.z, text);
}

void CsgDistanceRuler::DrawLabelBackdrop(CsgDrawContext* ctx, const Vec& anchor, const Vec& position,
                                         const CdnString& text) {
  ctx->DrawLabelBox(anchor, position, text);
}

bool CsgRuler::IsInRectShared(const CsgPickRect& r, CsgDrawContext* ctx, int* pickKind,
                              std::vector<std::int32_t>* hitSubIds) {
  // A null pickKind counts as kind 0, so both vertices and edges are tested.
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 8 || !ctx || !ctx->GetDrawDimensions()) return false;
  if (kind != 0 && kind != 5 && kind != 6) return false;
  const int rect[4] = {r.left, r.top, r.right, r.bottom};
  std::vector<std::uint32_t> names;
  bool hit = false;
  if (kind == 0 || kind == 6) hit = PickElementNames(ctx, rect, false, false, names) || hit;
  // The call stands to the left of ||, so the edges are tested even when a vertex was already hit,
  // and the earlier hit is kept.
  if (kind == 0 || kind == 5) hit = PickElementNames(ctx, rect, true, false, names) || hit;
  if (hitSubIds)
    for (std::uint32_t n : names)
      hitSubIds->push_back(std::int32_t(n));
  return hit;
}

// Kind 0 draws vertices and edges under overlapping names; a vertex hit is
// answered as the vertex (its position), not read as an edge index.
bool CsgRuler::PickShared(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                          std::int32_t* subId, int (*vertexName)(std::uint32_t)) {
  // pickKind is only read here; the caller does not learn from it whether a vertex or an edge was
  // hit.
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 8 || !ctx || !ctx->GetDrawDimensions()) return false;
  if (kind != 0 && kind != 5 && kind != 6) return false;
  int rect[4];
  CsgPickSquare(point, ctx->GetSnappingTolerance(), rect);
  std::vector<std::uint32_t> names;
  if (kind != 5 && PickElementNames(ctx, rect, false, true, names)) {
    // The name is mapped before both uses, so the reported id and the hit position belong to the
    // same vertex.
    const int index = vertexName(names.front());
    if (subId) *subId = index;
    if (hitPoint)
      if (const CdnVertex* v = GetVertex(index)) *hitPoint = PointToWorld(v->GetPosition());
    return true;
  }
  // For kind 0 this is reached only when no vertex was hit, so a vertex wins over the edge it
  // ends. Kind 5 comes straight here.
  if (kind == 6 || !PickElementNames(ctx, rect, true, true, names)) return false;
  if (subId) *subId = std::int32_t(names.front());
  if (hitPoint)
    if (const CdnEdge* e = GetEdge(int(names.front()))) *hitPoint = EdgeHitPoint(ctx, point, e);
  return true;
}

// ---- Distance ruler

void CsgDistanceRuler::DrawContents(CsgDrawContext* ctx, CsgMaterial* material) {
  if (!material || !ctx || !ctx->GetDrawDimensions()) return;
  const bool selectionMaterial = dynamic_cast<CsgSelectionMaterial*>(material) != nullptr;
  // The next two tests split the work by material: the selection material draws only in the
  // selection pass, and an ordinary material skips a selected ruler, which keeps it from being
  // drawn in both styles.
  if (selectionMaterial && !ctx->IsSelectionPass()) return;
  if (!selectionMaterial && IsSelected()) return;
  // Pushed after the early returns, so each push meets the glPopAttrib at the end. A return added
  // in between would leave the attribute stack unbalanced.
  glPushAttrib(kRulerAttributes);
  glDisable(GL_LIGHTING);
  RulerGLColour();
  glPointSize(0.75f * ctx->GetSelectedPointSize());
  const Vec first = GetFirstPoint(), second = GetSecondPoint();
  if (selectionMaterial) {
    if (IsSelected()) {
      if (CoglPort* port = ctx->GetPort()) {
        CdnColor c;
        CsgDrawContext::GetSelectedColor(c);
        port->SetColor(c);
      }
      DrawEdgesSmart(ctx, false, material, false);
      DrawVertexPoints(false);
    }
  } else {
    glPushMatrix();
    ctx->DrawArrow(first, second, 12, 3, true, true);
    glPopMatrix();
  }
  const Vec middle = LabelAnchor(ctx);
  // The anchor is a world point, but the label is drawn in node coordinates like the vertices. The
  // backdrop needs both.
  const Vec label = PointFromWorld(middle);
  const CdnString text = FormatMeasure(ToDisplayUnits(GetDistance()));
  DrawLabelBackdrop(ctx, middle, label, text);
  DrawRulerLabel(ctx, label, text);
  glPopAttrib();
}

CsgTransformed::Vec CsgDistanceRuler::LabelAnchor(CsgDrawContext* ctx) const {
  // 10 pixels beside the ruler on screen.
  const Vec w1 = PointToWorld(GetFirstPoint()), w2 = PointToWorld(GetSecondPoint());
  Vec middle = (w1 + w2) * 0.5;
  // The cross product is perpendicular to the ruler and to the viewing direction, so the shift
  // shows sideways on screen. A ruler along (2, 0, 0) seen along (0, 0, -1) gives (0, 2, 0), and
  // dividing by its length 2 leaves a pure +y direction. Callers check ctx for null first.
  if (CsgCamera* camera = ctx->GetCamera()) {
    const Vec side = (w2 - w1).Cross(camera->DirectionToWorld({0, 0, -1}));
    const double length = side.Length();
    // When the view runs along the ruler the cross product vanishes and has no usable direction;
    // the label then stays at the midpoint.
    if (!(length < 1e-10)) middle += side * (ctx->PixelSizeToWorld(middle, 10) / length);
  }
  return middle;
}

bool CsgDistanceRuler::IsLabelAt(const CdnVect2<int>& point, CsgDrawContext* ctx) const {
  if (!ctx || !ctx->GetDrawDimensions() || !ctx->GetCamera()) return false;
  // The label box of CsgDrawContext::DrawLabelBox, in viewport pixels.
  const int n = std::max<int>(2, static_cast<int>(FormatMeasure(ToDisplayUnits(GetDistance())).Text().size()));
  const double fontSize = ctx->GetPort() ? ctx->GetPort()->GetFontSize() : 12;
  // Uses the same text and anchor as DrawContents, so a change to the label there must be repeated
  // here. Five characters at font size 12 give width 48, which accepts x from -2.4 to 43.2 and y
  // from -2.4 to 14.4 around the anchor. The minimum of two characters keeps the width above zero.
  const double width = (n - 1) * fontSize;
  const Vec anchor = LabelAnchor(ctx);
  const double h[4] = {anchor.x, anchor.y, anchor.z, 1};
  const CdnVect2<double> at = ctx->WorldToViewport(h);
  const double x = point.x - at.x, y = point.y - at.y;
  return x >= -0.05 * width && x <= 0.9 * width && y >= -0.2 * fontSize && y <= 1.2 * fontSize;
}

bool CsgDistanceRuler::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                            std::int32_t* subId) {
  return PickShared(point, ctx, hitPoint, pickKind, subId, &DistanceVertexName);
}

// ---- Angle ruler

void CsgAngleRuler::DrawContents(CsgDrawContext* ctx, CsgMaterial* material) {
  // Draws only while the ruler is unselected, and the next test leaves out the selection material
  // as well.
  if (!material || !ctx || IsSelected() || !ctx->GetDrawDimensions()) return;
  if (dynamic_cast<CsgSelectionMaterial*>(material)) return;
  glPushAttrib(kRulerAttributes);
  glDisable(GL_LIGHTING);
  RulerGLColour();
  glPointSize(0.75f * ctx->GetSelectedPointSize());
  DrawEdgesSmart(ctx, false, material, false);
  DrawVertexPoints(false);
  const std::vector<Vec> sector = GetSectorOutline();
  if (!sector.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With the depth test off, scene geometry in front does not hide the sector or the label drawn
    // after it. glPopAttrib restores the previous setting.
    glDisable(GL_DEPTH_TEST);
    CdnColor c;
    CsgDrawContext::GetRulerColor(c);
    // Alpha 20 of 255 is about 8 percent, so what lies behind the sector stays visible.
    glColor4ub(c.red, c.green, c.blue, 20);
    glBegin(GL_POLYGON);
    for (const Vec& p : sector)
      glVertex3d(p.x, p.y, p.z);
    glEnd();
    glDisable(GL_BLEND);
    // Label inside the sector: apex + (0.6 B + 0.8 A) r / 2.
    const Vec apex = GetFirstPoint();
    // Dividing by both arm lengths below relies on the sector being non-empty, which rules out an
    // arm of zero length.
    const Vec a = GetFirstArmEnd() - apex, b = GetSecondArmEnd() - apex;
    const double r = std::min(a.Length(), b.Length()) * 0.5;
    // The weights 0.6 and 0.8 are the square roots of 0.36 and 0.64, so the label lies in the
    // direction of the outline point for t = 0.36, halfway out. Perpendicular arms of length 4 and
    // 6 give r = 2 and a label at distance 1 from the apex.
    const Vec label = apex + (b * (0.6 / b.Length()) + a * (0.8 / a.Length())) * (r / 2);
    const CdnString text = FormatMeasure(AngleToDisplayUnits(GetAngle()));
    ctx->DrawLabelBox(label, label, text);
    DrawRulerLabel(ctx, label, text);
  }
  glPopAttrib();
}

// AngleVertexName turns a hit on vertex 2 into 0, so coinciding apex vertices give the same answer
// whichever one is hit.
bool CsgAngleRuler::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                         std::int32_t* subId) {
  return PickShared(point, ctx, hitPoint, pickKind, subId, &AngleVertexName);
}

}  // namespace scenegraph
}  // namespace zp
