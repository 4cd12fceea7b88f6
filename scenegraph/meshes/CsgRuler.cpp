/*
 * Stores measuring points as mesh vertices and derives distances, angles and label text from them
 * on demand. The constructors create the edges in a fixed vertex order, and the accessors address
 * points by their index in it. The public point setters write node coordinates and then call
 * UpdateMeasure, which picks the new origin and passes it to RecentreOn. Unit conversion and
 * formatting are separate static steps that read the draw context's settings.
 */
#include "scenegraph/meshes/CsgRuler.h"

#include "catalog/generated/CatalogIds.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zp {
inline namespace scenegraph {

namespace {

CdnString RulerNameOf(std::int32_t message, const char* fallback) {
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(message, name)) name = CdnString(fallback);
  return name;
}
}  // namespace

// ---- CsgRuler

CsgTransformed::Vec CsgRuler::VertexPosition(int index) const {
  const CdnVertex* v = GetVertex(index);
  return v ? v->GetPosition() : Vec{0, 0, 0};
}

// Writes the coordinates only and ignores an index without a vertex. The caller has to clear the
// caches afterwards, through RecentreOn or directly as Clone does.
void CsgRuler::SetVertexPosition(int index, const Vec& p) {
  if (CdnVertex* v = GetVertex(index)) {
    v->x = p.x;
    v->y = p.y;
    v->z = p.z;
  }
}

void CsgRuler::RecentreOn(const Vec& worldOrigin) {
  // The world positions must be saved before the transform changes, because the same node
  // coordinates mean other world points afterwards.
  std::vector<Vec> world;
  for (const CdnVertex* v : GetVertices())
    world.push_back(PointToWorld(v->GetPosition()));
  GetTransform().SetTranslation(PointFromParentWorld(worldOrigin));
  // The translation is the last factor, but pivot compensations may shift
  // where the local origin lands: correct by the actual offset.
  const Vec landed = PointToWorld({0, 0, 0});
  GetTransform().Translate(PointFromParentWorld(worldOrigin) - PointFromParentWorld(landed));
  for (std::size_t i = 0; i < world.size(); ++i)
    SetVertexPosition(int(i), PointFromWorld(world[i]));
  GetTransform().SetRotationPivotKeepingPosition({0, 0, 0});
  GetTransform().SetScalePivotKeepingPosition({0, 0, 0});
  InvalidateCaches();
}

// Coordinates are copied as they stand, without applying the node's transform. Each edge gets two
// new vertices, so the count matches only because ruler edges share none.
void CsgRuler::CopyMeshTo(CdnTopoMesh& target) const {
  // MakeEdge appends the new (edgeless) vertices itself, in edge order,
  // which is the rulers' vertex order.
  CdnTopoMeshAPI api(&target);
  for (const CdnEdge* e : GetEdges()) {
    CdnVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    api.MakeEdge(new CdnVertex(a->x, a->y, a->z), new CdnVertex(b->x, b->y, b->z));
  }
}

// The result is for display only. With code 1, 2.5 becomes 250; with code 6, 1609.34 becomes 1.
double CsgRuler::ToDisplayUnits(double metres) {
  switch (CsgDrawContext::GetDistanceUnits()) {
    case 0: return metres * 1000.0;
    case 1: return metres * 100.0;
    case 2: return metres;
    case 3: return metres * 0.001;
    case 4: return metres * 39.3701;
    case 5: return metres * 3.28084;
    case 6: return metres * 0.0006213727366498068;
    default: return metres;
  }
}

// A quarter turn, about 1.5708 radians, becomes 90 with code 8 and 100 with code 9.
double CsgRuler::AngleToDisplayUnits(double radians) {
  switch (CsgDrawContext::GetAngleUnits()) {
    case 8: return radians * 57.29577951308232;
    case 9: return radians * 63.66197723675813;
    default: return radians;  // 7 radians, and unknown codes
  }
}

CdnString CsgRuler::FormatMeasure(double value) {
  // The clamp keeps the built format short enough for its buffer. Two decimals give the format
  // "%.2f", which turns 3.14159 into "3.14".
  const int decimals = std::clamp(CsgDrawContext::GetMeasurementDecimals(), 0, 15);
  char format[16], text[64];
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  std::snprintf(text, sizeof text, format, value);
  return CdnString(text);
}

// ---- CsgDistanceRuler

CsgDistanceRuler::CsgDistanceRuler() : CsgDistanceRuler(-1, 0, 0, 1, 0, 0) {}

CsgDistanceRuler::CsgDistanceRuler(double x1, double y1, double z1, double x2, double y2, double z2) {
  Build({x1, y1, z1}, {x2, y2, z2});
  UpdateMeasure();
}

CsgDistanceRuler::CsgDistanceRuler(const CsgDistanceRuler& other) : CsgRuler() {
  Build(other.GetFirstPoint(), other.GetSecondPoint());
  // The points built above are node coordinates, so the transform has to be in place before
  // UpdateMeasure converts them to world space.
  GetTransform() = other.GetTransform();
  UpdateMeasure();
}

void CsgDistanceRuler::Build(const Vec& first, const Vec& second) {
  // MakeEdge appends its edgeless vertices in this order.
  CdnTopoMeshCreator creator(&GetTopoMesh());
  creator.MakeEdge(new CdnVertex(first.x, first.y, first.z), new CdnVertex(second.x, second.y, second.z));
  SetName(RulerNameOf(kMsgDistanceRulerName, "Ruler"));
}

CdnEntity* CsgDistanceRuler::Clone() const {
  auto* copy = new CsgDistanceRuler;
  copy->GetTransform() = GetTransform();
  copy->SetVertexPosition(0, GetFirstPoint());
  copy->SetVertexPosition(1, GetSecondPoint());
  copy->InvalidateCaches();
  return copy;
}

// With an identity transform, ends at x = 1 and x = 5 put the origin at x = 3 and are rewritten as
// -2 and 2.
void CsgDistanceRuler::UpdateMeasure() {
  RecentreOn((PointToWorld(GetFirstPoint()) + PointToWorld(GetSecondPoint())) * 0.5);
}

// Both points are read in the node frame as it is at the call. Re-centring between the two writes
// would shift the frame under the second one.
void CsgDistanceRuler::SetPoints(const Vec& first, const Vec& second) {
  SetVertexPosition(0, first);
  SetVertexPosition(1, second);
  UpdateMeasure();
}

// The stored value may differ from v afterwards because the origin moves. With ends at x = -1 and
// 1 and an identity transform, setting the second to 3 puts the origin at 1 and leaves the ends at
// -2 and 2.
void CsgDistanceRuler::SetCoordinate(int vertex, int axis, double v) {
  Vec p = VertexPosition(vertex);
  p[axis] = v;
  SetVertexPosition(vertex, p);
  UpdateMeasure();
}

double CsgDistanceRuler::GetDistance() const {
  return (PointToWorld(GetSecondPoint()) - PointToWorld(GetFirstPoint())).Length();
}

double CsgDistanceRuler::Extent(int axis) const {
  return std::fabs(PointToWorld(GetSecondPoint())[axis] - PointToWorld(GetFirstPoint())[axis]);
}

// ---- CsgAngleRuler

CsgAngleRuler::CsgAngleRuler() : CsgAngleRuler(-1, 0, 0, 1, 0, 0, 2, 2, 0) {}

CsgAngleRuler::CsgAngleRuler(double ax, double ay, double az, double x1, double y1, double z1, double x2, double y2,
                             double z2) {
  Build({ax, ay, az}, {x1, y1, z1}, {x2, y2, z2});
  UpdateMeasure();
}

CsgAngleRuler::CsgAngleRuler(const CsgAngleRuler& other) : CsgRuler() {
  Build(other.GetFirstPoint(), other.GetFirstArmEnd(), other.GetSecondArmEnd());
  GetTransform() = other.GetTransform();
  UpdateMeasure();
}

void CsgAngleRuler::Build(const Vec& apex, const Vec& first, const Vec& second) {
  CdnTopoMeshCreator creator(&GetTopoMesh());
  // MakeEdge appends its edgeless vertices: apex, first arm end, apex copy,
  // second arm end.
  creator.MakeEdge(new CdnVertex(apex.x, apex.y, apex.z), new CdnVertex(first.x, first.y, first.z));
  creator.MakeEdge(new CdnVertex(apex.x, apex.y, apex.z), new CdnVertex(second.x, second.y, second.z));
  SetName(RulerNameOf(kMsgAngleRulerName, "Ruler Angle"));
}

void CsgAngleRuler::UpdateMeasure() { RecentreOn(PointToWorld(GetFirstPoint())); }

// The two arms share no vertex, so moving just one apex vertex would detach an arm.
void CsgAngleRuler::SetApex(const Vec& p) {
  SetVertexPosition(kApex, p);
  SetVertexPosition(kApexCopy, p);
  UpdateMeasure();
}

void CsgAngleRuler::SetFirstArmEnd(const Vec& p) {
  SetVertexPosition(kFirstArm, p);
  UpdateMeasure();
}

void CsgAngleRuler::SetSecondArmEnd(const Vec& p) {
  SetVertexPosition(kSecondArm, p);
  UpdateMeasure();
}

double CsgAngleRuler::GetAngle() const {
  const Vec apex = PointToWorld(GetFirstPoint());
  const Vec u = PointToWorld(GetFirstArmEnd()) - apex, v = PointToWorld(GetSecondArmEnd()) - apex;
  const double lu = u.Length(), lv = v.Length();
  // The negated comparison also catches a NaN length, not only zero, before the division.
  if (!(lu > 0) || !(lv > 0)) return 0.0;
  return std::acos(std::clamp(u.Dot(v) / (lu * lv), -1.0, 1.0));
}

std::vector<CsgTransformed::Vec> CsgAngleRuler::GetSectorOutline() const {
  const Vec apex = GetFirstPoint();
  // The arms are halved, so the sector reaches half the length of the shorter arm.
  const Vec a = (GetFirstArmEnd() - apex) * 0.5, b = (GetSecondArmEnd() - apex) * 0.5;
  const double la = a.Length(), lb = b.Length();
  if (!(la > 0) || !(lb > 0)) return {};
  const double r = std::min(la, lb);
  const Vec A = a / la, B = b / lb;
  std::vector<Vec> out{apex};
  for (int i = 0; i <= 50; ++i) {
    const double t = i * 0.02;
    // The curve runs from the first arm at t = 0 to the second at t = 1. For perpendicular arms t
    // + (1 - t) = 1 keeps each point at distance r; at 60 degrees the middle point lies at about
    // 1.22 r. The fixed 0.0 for the last step keeps rounding in t from putting a negative number
    // under the root.
    out.push_back(apex + (B * std::sqrt(t) + A * std::sqrt(i == 50 ? 0.0 : 1.0 - t)) * r);
  }
  out.push_back(apex);
  return out;
}

}  // namespace scenegraph
}  // namespace zp
