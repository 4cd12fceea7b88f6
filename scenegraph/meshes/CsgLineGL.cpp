// Polylines: drawing, rectangle tests and picking.
#include "framework/qt/CoglPort.h"
#include "geometry/LinePlane.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgMeshPicker.h"

#include <GL/gl.h>

namespace zp {
// Draws the polyline and answers rectangle and click picks on it. Drawing sends the stored node
// coordinates straight to OpenGL, so the world matrix must already be in force, while the picking
// code applies that matrix itself. Pick asks PickName for the number of the primitive hit, then
// turns that number into a world point. PickName has two routes, OpenGL selection and a CPU
// picker, and both must number the primitives alike because Pick reads the result without knowing
// which one ran.
inline namespace scenegraph {

namespace {

// Only emits vertices, so each call has to stand between glBegin and glEnd.
void LineVertices(const std::vector<CdnVertex*>& vertices) {
  for (const CdnVertex* v : vertices) {
    const CdnTopoVect p = v->GetPosition();
    glVertex3d(p.x, p.y, p.z);
  }
}

// A point size of 5 gives 9: DrawContents then draws a ring of 6.75 and a dot of 4.5, and
// DrawOverlay a dot of 12.6.
float LineDotSize(const CsgDrawContext* ctx) { return ctx->GetPointSize() * 1.2f + 3.0f; }

}  // namespace

void CsgLine::DrawContents(CsgDrawContext* ctx, CsgMaterial*) {
  if (!ctx || !ctx->GetDrawUserLines()) return;
  // Covers the depth function, line width and colour changed below, so that the next node drawn
  // does not inherit them.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  float width = ctx->GetLineWidth();
  if (IsSelected()) {
    if (CoglPort* port = ctx->GetPort()) {
      CdnColor c;
      CsgDrawContext::GetSelectedColor(c);
      // The port takes its bytes in blue, green, red order, unlike the glColor calls here.
      const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
      port->SetDrawColourBytes(bgr);
    }
    width *= 2.0f;
  } else {
    glColor4ub(s_lineColour.red, s_lineColour.green, s_lineColour.blue, 180);
  }
  glLineWidth(width);
  glBegin(GL_LINE_STRIP);
  LineVertices(points.vertices);
  glEnd();
  const float e = LineDotSize(ctx);
  // The dot lies at the ring's depth: let it pass the depth test (restored
  // with the attributes).
  glDepthFunc(GL_LEQUAL);
  // The larger black points go first and the smaller coloured ones over them; what remains visible
  // of the black is the ring.
  glPointSize(0.75f * e);
  glColor3ub(0, 0, 0);
  glBegin(GL_POINTS);
  LineVertices(points.vertices);
  glEnd();
  glColor4ub(s_pointColour.red, s_pointColour.green, s_pointColour.blue, 180);
  glPointSize(0.5f * e);
  glBegin(GL_POINTS);
  LineVertices(points.vertices);
  glEnd();
  glPopAttrib();
}

void CsgLine::DrawOverlay(CsgDrawContext* ctx) {
  if (!ctx || points.vertices.size() < 2) return;
  CdnColor selected;
  CsgDrawContext::GetSelectedColor(selected);
  glColor4ub(selected.red, selected.green, selected.blue, 100);
  glBegin(GL_LINE_STRIP);
  LineVertices(points.vertices);
  glEnd();
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POINT_SMOOTH);
  glColor4ub(s_pointColour.red, s_pointColour.green, s_pointColour.blue, 100);
  glPointSize(1.4f * LineDotSize(ctx));
  glBegin(GL_POINTS);
  LineVertices(points.vertices);
  glEnd();
}

bool CsgLine::IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int*, std::vector<std::int32_t>*) {
  // A line that is not drawn cannot be caught by the rectangle either.
  if (!ctx || !ctx->GetDrawUserLines()) return false;
  // Tests the points alone: a segment that crosses the rectangle with both ends outside does not
  // count. The borders belong to the rectangle, which must come with left <= right and top <=
  // bottom.
  for (const CdnVertex* v : points.vertices) {
    const Vec w = PointToWorld(v->GetPosition());
    const double p[4] = {w.x, w.y, w.z, 1.0};
    const CdnVect2<int> px = ctx->WorldToViewportPixel(p);
    if (px.x >= rect.left && px.x <= rect.right && px.y >= rect.top && px.y <= rect.bottom) return true;
  }
  return false;
}

// Kind 5 segments (and the closing chord, named with the edge count, for
// two edges or more), 6 points, anything else the whole strip under name 0.
void CsgLine::DrawPickGeometry(int kind) {
  const auto& vertices = points.vertices;
  if (kind == 5) {
    for (std::size_t i = 0; i < points.edges.size(); ++i) {
      CdnVertex *a = nullptr, *b = nullptr;
      points.edges[i]->GetVertices(a, b);
      // OpenGL does not accept glLoadName between glBegin and glEnd, so every named primitive
      // needs a glBegin of its own.
      glLoadName(GLuint(i));
      glBegin(GL_LINES);
      LineVertices({a, b});
      glEnd();
    }
    // With two edges the names are 0 and 1, and the chord gets 2. With a single edge the chord
    // would only repeat it.
    if (points.edges.size() >= 2) {
      glLoadName(GLuint(points.edges.size()));
      glBegin(GL_LINES);
      LineVertices({vertices.back(), vertices.front()});
      glEnd();
    }
  } else if (kind == 6) {
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      glLoadName(GLuint(i));
      glBegin(GL_POINTS);
      LineVertices({vertices[i]});
      glEnd();
    }
  } else {
    glLoadName(0);
    glBegin(GL_LINE_STRIP);
    LineVertices(vertices);
    glEnd();
  }
}

bool CsgLine::PickName(CsgDrawContext* ctx, const CdnVect2<int>& point, int kind, std::uint32_t& name) {
  CsgCamera* camera = ctx->GetCamera();
  if (!camera) return false;
  int rect[4];
  CsgPickSquare(point, ctx->GetSnappingTolerance(), rect);
  if (CsgMesh::GetPickMethod() == CsgMesh::PickGLSelect) {
    camera->LoadGLMatrices();
    camera->LoadPickRectMatrix(ctx, rect);
    glShadeModel(GL_FLAT);
    // OpenGL wants the buffer set before it enters selection mode, and it ignores the name stack
    // calls outside that mode, so this order is fixed.
    glSelectBuffer(ctx->GetSelectBufferSize(), ctx->GetSelectBuffer());
    glRenderMode(GL_SELECT);
    glInitNames();
    // Puts one entry on the stack for glLoadName to replace; on an empty stack that call is an
    // error.
    glPushName(0);
    glPushMatrix();
    glMultMatrixd(GetWorldMatrix().Data());
    DrawPickGeometry(kind);
    glPopMatrix();
    // Leaving selection mode returns the number of hit records, or a negative number when the
    // buffer overflowed, which counts as no hit.
    const int hits = glRenderMode(GL_RENDER);
    if (hits <= 0) return false;
    std::uint32_t pair[2] = {0, 0};
    if (CsgDrawContext::GetPickNearest())
      ctx->GetNearestHit(hits, pair);
    else
      ctx->GetFarthestHit(hits, pair);
    name = pair[0];
    return true;
  }
  // The same primitives through the CPU picker.
  const int viewport[4] = {0, 0, ctx->GetViewportWidth(), ctx->GetViewportHeight()};
  const CsgMeshPicker picker(*camera, GetWorldMatrix(), rect, viewport);
  const auto& vertices = points.vertices;
  std::vector<CsgPickHit> hits;
  CsgPickHit hit;
  // Records a hit under name n when the segment passes through the pick square; hit is scratch
  // space shared by all tests and copied into the list.
  const auto segment = [&](const CdnVertex* a, const CdnVertex* b, std::uint32_t n) {
    if (picker.TestSegment(a->GetPosition(), b->GetPosition(), hit.minDepth, hit.maxDepth)) {
      hit.name = n;
      hits.push_back(hit);
    }
  };
  if (kind == 5) {
    for (std::size_t i = 0; i < points.edges.size(); ++i) {
      CdnVertex *a = nullptr, *b = nullptr;
      points.edges[i]->GetVertices(a, b);
      segment(a, b, std::uint32_t(i));
    }
    // Same condition and same name for the closing chord as in DrawPickGeometry; a change to one
    // needs the other.
    if (points.edges.size() >= 2) segment(vertices.back(), vertices.front(), std::uint32_t(points.edges.size()));
  } else if (kind == 6) {
    for (std::size_t i = 0; i < vertices.size(); ++i)
      if (picker.TestPoint(vertices[i]->GetPosition(), hit.minDepth)) {
        // A point has a single depth, so its range is closed on itself.
        hit.maxDepth = hit.minDepth;
        hit.name = std::uint32_t(i);
        hits.push_back(hit);
      }
  } else {
    // One strip under one name: its depth range spans every segment hit.
    CsgPickHit strip;
    // The first hit sets the range and later ones widen it: segments at 0.2 to 0.4 and 0.3 to 0.7
    // give one hit from 0.2 to 0.7, like the single record selection mode makes for one name.
    bool any = false;
    for (std::size_t i = 1; i < vertices.size(); ++i)
      if (picker.TestSegment(vertices[i - 1]->GetPosition(), vertices[i]->GetPosition(), hit.minDepth, hit.maxDepth)) {
        strip.minDepth = any ? std::min(strip.minDepth, hit.minDepth) : hit.minDepth;
        strip.maxDepth = any ? std::max(strip.maxDepth, hit.maxDepth) : hit.maxDepth;
        any = true;
      }
    if (any) hits.push_back(strip);
  }
  const CsgPickHit* chosen = CsgMeshPicker::ChooseHit(hits, CsgDrawContext::GetPickNearest());
  if (!chosen) return false;
  name = chosen->name;
  return true;
}

bool CsgLine::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind, std::int32_t* subId) {
  // pickKind is only read here, as the kind the caller asks for; a null pointer means the whole
  // line.
  const int kind = pickKind ? *pickKind : 0;
  if (!ctx || !ctx->GetDrawUserLines() || kind == 8) return false;
  if (kind == 1 || kind == 2) return false;
  std::uint32_t name = 0;
  if (!PickName(ctx, point, kind, name)) return false;
  // Written before the tests below, which can still return false, so the value counts only
  // together with a true result.
  if (subId) *subId = std::int32_t(name);
  Vec hit;
  if (kind == 6) {
    const CdnVertex* v = points.GetVertex(int(name));
    if (!v) return false;
    hit = PointToWorld(v->GetPosition());
  } else if (kind == 5) {
    // The closing chord has no edge record: no hit.
    const CdnEdge* edge = points.GetEdge(int(name));
    if (!edge) return false;
    CdnVertex *a = nullptr, *b = nullptr;
    edge->GetVertices(a, b);
    const Vec mid = PointToWorld(edge->GetMidpoint());
    const Vec dir = DirectionToWorld(a->GetPosition() - b->GetPosition());
    const CsgPickRay ray = ctx->GetPickRay(point);
    // The edge goes first because ClosestPointOnLine answers with a point of its first line. That
    // line has no ends, so the hit can lie beyond the segment.
    const double edgeLine[6] = {mid.x, mid.y, mid.z, dir.x, dir.y, dir.z};
    const double rayLine[6] = {ray.origin[0],   ray.origin[1],   ray.origin[2],
                               ray.direction.x, ray.direction.y, ray.direction.z};
    double p[3];
    ClosestPointOnLine(edgeLine, rayLine, p);
    hit = Vec(p[0], p[1], p[2]);
  } else {
    if (points.vertices.empty()) return false;
    const Vec centre = GetWorldCenter();
    const CsgPickRay ray = ctx->GetPickRay(point);
    const double rayLine[6] = {ray.origin[0],   ray.origin[1],   ray.origin[2],
                               ray.direction.x, ray.direction.y, ray.direction.z};
    const double c[3] = {centre.x, centre.y, centre.z};
    double p[3];
    // The hit lies on the viewing ray, at the place nearest to the centre of the points: under the
    // cursor and about as deep as the line, but not necessarily on it.
    ProjectPointOnLine(rayLine, c, p);
    hit = Vec(p[0], p[1], p[2]);
  }
  if (hitPoint) *hitPoint = hit;
  return true;
}

}  // namespace scenegraph
}  // namespace zp
