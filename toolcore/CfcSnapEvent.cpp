/*
 * Turns a pointer position into a snapped 3D point. Snap gathers candidates by element kind,
 * chooses one as the target, then passes it through distance steps, centres, locks, anchors, axis
 * lines and the guide line, where later stages read what earlier ones left in the members.
 * Separate positions are kept for the lock, the axis and the target, and GetSnappedPosition
 * prefers them in that order. Anchors must be set before the axes, because axis lines are created
 * through the anchors present at that moment. Scene, tool properties, label sink and colours sit
 * in one static record shared by all events.
 */
#include "toolcore/CfcSnapEvent.h"
#include "toolcore/CfcSnapCompactMesh.h"

#include "database/elements/CdnDatabase.h"
#include "kernel/tools/CfckToolProperties.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <utility>

namespace zp {
inline namespace toolcore {

namespace {

using SnapVec = CdnVect3<double>;

// A zero vector comes back unchanged instead of being divided by zero, so callers get length 1 or
// 0.
SnapVec SnapUnit(const SnapVec& v) {
  const double l = v.Length();
  return l > 0 ? v / l : v;
}

struct SnapServices {
  CsgScene* scene = nullptr;
  CfcSnapEvent::PropertiesSource properties;
  CfcSnapEvent::LabelSink label;
  int wording = 0;
  CdnString lastLabel;
  CfcSnapEvent::FeedbackColours colours;
};

// The function-local static is built on first use, so a setter may run during static
// initialisation of another source file.
SnapServices& SnapGlobals() {
  static SnapServices services;
  return services;
}

// The eye is the origin of the camera's own coordinates. Without a context or camera the world
// origin stands in, so callers need no null check of their own.
SnapVec SnapEye(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  return camera ? camera->PointToWorld({0, 0, 0}) : SnapVec(0, 0, 0);
}

// The camera looks along its own negative z axis; the fallback without a camera is that same
// direction in world coordinates.
SnapVec SnapViewDirection(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  return camera ? SnapUnit(camera->DirectionToWorld({0, 0, -1})) : SnapVec(0, 0, -1);
}

CdnVect2<int> SnapPixel(CsgDrawContext* ctx, const SnapVec& p) {
  const double h[4] = {p.x, p.y, p.z, 1.0};
  return ctx->WorldToViewportPixel(h);
}

// Integer pixel distance between the projections of two points.
double SnapPixelDistance(CsgDrawContext* ctx, const SnapVec& a, const CdnVect2<int>& b) {
  const CdnVect2<int> pa = SnapPixel(ctx, a);
  const double dx = pa.x - b.x, dy = pa.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The point of the line closest to the ray.
SnapVec SnapLineNearRay(const SnapVec& origin, const SnapVec& direction, const CsgPickRay& ray) {
  const SnapVec o(ray.origin[0], ray.origin[1], ray.origin[2]);
  const SnapVec& u = direction;
  const SnapVec& v = ray.direction;
  const SnapVec w = origin - o;
  const double a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
  const double den = a * c - b * b;
  // A line parallel to the ray has no single closest point, so its origin is returned.
  if (std::fabs(den) < 1e-300) return origin;
  // The direction need not have length 1, since its square a is part of den. For a line through
  // (0, 0, 0) along (2, 0, 0) and a ray from (3, 0, 5) along (0, 0, -1), a = 4, b = 0, c = 1 and d
  // = -6, so s = 6 / 4 = 1.5 and the point is (3, 0, 0).
  const double s = (b * e - c * d) / den;
  return origin + u * s;
}

bool SnapRayPlane(const CsgPickRay& ray, const SnapVec& normal, double offset, SnapVec& out) {
  const SnapVec o(ray.origin[0], ray.origin[1], ray.origin[2]);
  const double den = normal.Dot(ray.direction);
  if (std::fabs(den) < 1e-300) return false;
  // Solves normal.x + offset = 0 along the ray. t may be negative, so a plane behind the ray's
  // origin also gives a hit; out stays untouched only for a ray parallel to the plane.
  const double t = -(normal.Dot(o) + offset) / den;
  out = o + ray.direction * t;
  return true;
}

// Descends through nested groups and lists inner groups as well as their members. The group passed
// in is not added itself.
void SnapCollectMembers(const CsgGroup* group, std::vector<const CsgTransformed*>& out) {
  for (int i = 0; i < group->GetChildCount(); ++i) {
    const CsgTransformed* child = group->GetChild(i);
    if (!child) continue;
    out.push_back(child);
    if (auto* inner = dynamic_cast<const CsgGroup*>(child)) SnapCollectMembers(inner, out);
  }
}

CfcColoredLine3D SnapLine(const SnapVec& origin, const SnapVec& direction, const CdnString& name) {
  CfcColoredLine3D line;
  line.origin = origin;
  line.direction = direction;
  line.name = name;
  return line;
}

}  // namespace

// ---- Planes

CfcColoredPlane3D CfcColoredPlane3D::Through(const CdnVect3<double>& q, const CdnVect3<double>& n) {
  CfcColoredPlane3D plane;
  plane.a = n.x;
  plane.b = n.y;
  plane.c = n.z;
  // Gives the plane equation n.x + d = 0. For q = (0, 0, 5) and n = (0, 0, 1), d is -5 and the
  // orientation below is 1.
  plane.d = -n.Dot(q);
  plane.origin = q;
  // The comparisons are exact: a normal that is off an axis by a rounding error gets orientation
  // 0, the value for a general plane. Either sign of the axis gives the same orientation.
  if ((n.x == 1 || n.x == -1) && n.y == 0 && n.z == 0)
    plane.orientation = 3;
  else if (n.x == 0 && (n.y == 1 || n.y == -1) && n.z == 0)
    plane.orientation = 2;
  else if (n.x == 0 && n.y == 0 && (n.z == 1 || n.z == -1))
    plane.orientation = 1;
  else
    plane.orientation = 0;
  return plane;
}

CdnVect3<double> CfcColoredPlane3D::Foot(const CdnVect3<double>& p) const {
  const CdnVect3<double> n = Normal();
  const double nn = n.Dot(n);
  if (nn <= 0) return p;
  // Dividing by n.n makes the projection right for normals of any length. With n = (0, 0, 2) and d
  // = -10, the point (7, 2, 9) gives (18 - 10) / 4 = 2 and lands on (7, 2, 5). A zero normal has
  // no plane, so the point is returned as it came.
  return p - n * ((n.Dot(p) + d) / nn);
}

// ---- Services

CfcSnapEvent::CfcSnapEvent() { ResetTarget(); }

void CfcSnapEvent::SetScene(CsgScene* scene) { SnapGlobals().scene = scene; }
CsgScene* CfcSnapEvent::GetScene() { return SnapGlobals().scene; }
void CfcSnapEvent::SetPropertiesSource(PropertiesSource source) { SnapGlobals().properties = std::move(source); }
void CfcSnapEvent::SetLabelSink(LabelSink sink) { SnapGlobals().label = std::move(sink); }
void CfcSnapEvent::SetLabelWording(int wording) { SnapGlobals().wording = wording; }
int CfcSnapEvent::GetLabelWording() { return SnapGlobals().wording; }
const CdnString& CfcSnapEvent::GetLastLabel() { return SnapGlobals().lastLabel; }
CfcSnapEvent::FeedbackColours& CfcSnapEvent::Colours() { return SnapGlobals().colours; }

// ---- Queries

CfcSnapEvent::Vec CfcSnapEvent::GetSnappedPosition() const {
  if (IsLocked()) return m_lockPosition;
  if (HasAxes()) return m_axisPosition;
  return m_target.point;
}

// Writes the slot that GetSnappedPosition reads in the current state, so the two must keep the
// same order of tests.
void CfcSnapEvent::SetSnappedPosition(const Vec& point) {
  if (IsLocked())
    m_lockPosition = point;
  else if (HasAxes())
    m_axisPosition = point;
  else
    m_target.point = point;
}

bool CfcSnapEvent::HasSnap() const { return HasAxes() || m_onAnchor || IsLocked() || m_target.kind != 0; }

// False only when a lock is held and the present target has the same kind, entity and sub-element
// as the one stored by LockOnTargetImpl. Without a lock, or with no target, the answer is true.
bool CfcSnapEvent::IsTargetChangedSinceLock() const {
  return !(IsLocked() && m_target.kind != 0 && m_target.kind == m_lockedTarget.kind &&
           m_target.entityId == m_lockedTarget.entityId && m_target.subIndex == m_lockedTarget.subIndex);
}

// Looks the entity up by id on each call instead of trusting a kept pointer. Null when there is no
// target, scene or database, or when the entity is not a CsgTransformed.
CsgTransformed* CfcSnapEvent::GetTargetNode() const {
  if (m_target.entityId == -1) return nullptr;
  CsgScene* scene = GetScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  return db ? dynamic_cast<CsgTransformed*>(db->GetEntity(m_target.entityId)) : nullptr;
}

// ---- Settings

CfckToolProperties* CfcSnapEvent::GetToolProperties(std::int32_t toolTypeId) {
  const PropertiesSource& source = SnapGlobals().properties;
  return source ? source(toolTypeId) : nullptr;
}

void CfcSnapEvent::ApplyToolSnapProperties(std::int32_t toolTypeId) {
  CfckToolProperties* record = GetToolProperties(toolTypeId);
  // Without a record the current settings stay as they are.
  if (!record) return;
  std::int32_t kinds = 0;
  if (record->GetSnapVertices()) kinds |= kVertices;
  if (record->GetSnapEdges()) kinds |= kEdges;
  if (record->GetSnapFaces()) kinds |= kFaces;
  if (record->GetSnapLocators()) kinds |= kLocators;
  m_snapKinds = kinds;
  m_distanceSnapping = record->GetSnapDistance();
  m_distanceStep = record->GetValue();
  // The axes are laid through the anchors that exist now; with an empty anchor list this adds
  // nothing.
  if (record->GetSnapAxes()) SetAxesFrame(nullptr);
}

void CfcSnapEvent::SetPointList(const Vec& point) { m_anchors.assign(1, point); }

void CfcSnapEvent::ClearAnchorsAndAxes() {
  m_activeAxes.clear();
  m_anchors.clear();
}

void CfcSnapEvent::SetDistanceAnchor(const Vec& point) {
  m_distanceAnchor = point;
  m_distanceLabel = m_distanceSnapping;
}

void CfcSnapEvent::SetWorkingPlane(const Vec& normal, const Vec& point) {
  m_workingNormal = normal;
  m_workingPoint = point;
  m_workingPlaneSet = true;
}

void CfcSnapEvent::SetWorkingPlaneFacingView(CsgDrawContext* ctx, const Vec& point) {
  SetWorkingPlane(SnapViewDirection(ctx), point);
}

// Both the target and the lock position receive the point, so GetSnappedPosition returns it with
// or without a lock, unless an axis is active. The result is true at any distance from the
// pointer.
bool CfcSnapEvent::SnapToLine(const CfcColoredLine3D& line, const CdnVect2<int>& window, CsgDrawContext* ctx) {
  const Vec p = SnapLineNearRay(line.origin, line.direction, ctx->GetPickRay(window));
  m_target.point = p;
  m_lockPosition = p;
  return true;
}

bool CfcSnapEvent::SnapToRay(const Vec& origin, const Vec& direction, const CdnVect2<int>& window,
                             CsgDrawContext* ctx, Vec& out) {
  const CsgPickRay pick = ctx->GetPickRay(window);
  const Vec p(pick.origin[0], pick.origin[1], pick.origin[2]);
  const Vec e = pick.direction * (1.0 / pick.direction.Length());
  const Vec w = origin - p;
  // This short form holds only for a direction of length 1; the pick ray is normalised above for
  // the same reason. den is the squared sine of the angle between the two lines and nears 0 when
  // they are parallel.
  const double b = direction.Dot(e), den = 1 - b * b;
  if (den < 1e-12) return false;
  const double s = (b * e.Dot(w) - direction.Dot(w)) / den;
  // out is written before the pixel test, so it also changes when the result is false because the
  // point is too far from the pointer.
  out = origin + direction * s;
  const double h[4] = {out.x, out.y, out.z, 1};
  const CdnVect2<double> px = ctx->WorldToViewport(h);
  return std::hypot(px.x - window.x, px.y - window.y) < ctx->GetSnappingTolerance();
}

bool IsWithinSnapTolerance(const CdnVect3<double>& a, const CdnVect3<double>& b, CsgDrawContext* ctx) {
  const CdnVect2<int> pa = SnapPixel(ctx, a), pb = SnapPixel(ctx, b);
  return std::hypot(double(pa.x - pb.x), double(pa.y - pb.y)) < ctx->GetSnappingTolerance();
}

// ---- Resets

void CfcSnapEvent::ResetTarget() {
  // Clears what belongs to a single snap. Locks, anchors, candidate axes and the guide line
  // survive, which lets CollectCandidates call this at the start of each snap.
  m_target.entityId = -1;
  m_target.subIndex = -1;
  m_target.kind = 0;
  m_target.state = 1;
  m_target.point = {0, 0, 0};
  m_targetNode = nullptr;
  m_picked = false;
  m_onAnchor = false;
  m_workingPlaneSet = false;
  m_workingNormal = {0, 0, 1};
}

void CfcSnapEvent::Reset() {
  ResetTarget();
  m_candidateAxes.clear();
  m_activeAxes.clear();
  m_guideLines.clear();
}

void CfcSnapEvent::ResetForView(CsgDrawContext* ctx) {
  ResetTarget();
  m_candidateAxes.clear();
  m_activeAxes.clear();
  m_guideLines.clear();
  // Must follow ResetTarget, which sets this normal to the z axis.
  m_workingNormal = SnapViewDirection(ctx);
  m_distanceAnchor = {0, 0, 0};
}

// ---- The snap

bool CfcSnapEvent::Snap(const CdnVect2<int>& window, CsgDrawContext* ctx, Vec*, CsgTransformed* node,
                        std::int32_t excludedId, int) {
  if (!ctx || !ctx->GetCamera()) return false;
  std::vector<const CsgTransformed*> excluded;
  // An id of 0 means nothing is excluded. For a group with children its members are excluded at
  // every depth; an empty group or a single object is excluded itself.
  if (excludedId != 0) {
    CsgScene* scene = GetScene();
    CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
    if (auto* entity = db ? dynamic_cast<CsgTransformed*>(db->GetEntity(excludedId)) : nullptr) {
      auto* group = dynamic_cast<CsgGroup*>(entity);
      if (group && group->GetChildCount() > 0)
        SnapCollectMembers(group, excluded);
      else
        excluded.push_back(entity);
    }
  }
  std::vector<Candidate> candidates;
  CollectCandidates(window, ctx, node, excluded, candidates);
  m_picked = false;
  if (!candidates.empty()) {
    ChooseTarget(ctx, candidates);
    m_picked = true;
    // Distance steps come before the centre snap, so a centre within reach replaces the stepped
    // point. Both come before the locks, which project whatever point is left.
    SnapTargetToDistance();
  }
  ApplyCenterSnap(ctx);
  // With a target the locks project its point; without one they are met by the pointer ray
  // instead, so a locked drag goes on over empty space.
  if (m_picked)
    ConstrainPointToLocks(m_target.point);
  else
    ConstrainRayToLocks(window, ctx);
  m_onAnchor = SnapToAnchors(window, ctx);
  // A point under the pointer is taken where it is: an axis line passing
  // near it does not move the end off it (the label names the point).
  if (!m_onAnchor && !(m_picked && m_target.kind == kLocators))
    FollowAxes(window, ctx);
  else
    m_activeAxes.clear();
  if (m_label) UpdateLabel(window);
  if (!m_picked && !m_onAnchor) SnapToWorkingPlane(window, ctx);
  // The guide line has the last word over locks, axes and anchors. A picked element sends the
  // snapped position to its foot on the line, while over empty space the point of the line nearest
  // the pointer ray is taken.
  if (!m_guideLines.empty()) {
    const CfcColoredLine3D& guide = m_guideLines.front();
    const Vec u = SnapUnit(guide.direction);
    const Vec p = m_picked ? guide.origin + u * (GetSnappedPosition() - guide.origin).Dot(u)
                           : SnapLineNearRay(guide.origin, u, ctx->GetPickRay(window));
    SetSnappedPosition(p);
    // SetSnappedPosition may have written the lock or axis slot, so the target point is set as
    // well to keep both in agreement.
    m_target.point = p;
  }
  // True only for a picked element. A snap to an anchor, axis or lock alone returns false and has
  // to be read through HasSnap.
  return m_picked;
}

void CfcSnapEvent::SetGuideLine(const Vec& point, const Vec& direction, const CdnString& label) {
  CfcColoredLine3D line;
  line.origin = point;
  line.direction = SnapUnit(direction);
  line.colour = CfcBgr::Rgb(255, 255, 255);
  line.name = label;
  // At most one guide line exists at a time; a new one replaces the old.
  m_guideLines.assign(1, line);
}

void CfcSnapEvent::CollectCandidates(const CdnVect2<int>& window, CsgDrawContext* ctx, CsgTransformed* node,
                                     const std::vector<const CsgTransformed*>& excluded, std::vector<Candidate>& out) {
  ResetTarget();
  CsgScene* scene = GetScene();
  const int pickSize = ctx->GetSnappingTolerance();
  const std::set<const CsgTransformed*> exclusion(excluded.begin(), excluded.end());
  struct Query {
    std::int32_t kind;
    int pickKind;
    int size;
  };
  // The order matters, because ChooseTarget lets an earlier candidate win when distances are
  // nearly equal. With a tolerance of 10, vertices are searched within 20 pixels, edges within 10
  // and faces within 2.
  const Query queries[] = {{kVertices, 6, pickSize * 2}, {kEdges, 5, pickSize}, {kFaces, 4, 2}};
  const bool ownNode = node && node->IsShownInHierarchy();
  // The computed model answers no element pick: its elements come from the
  // triangle under the pointer.
  struct ModelHit {
    const CsgCompactMesh* mesh;
    CfcCompactMeshHit hit;
  };
  std::vector<ModelHit> modelHits;
  // The meshes are picked once, ahead of the loop, since one hit already holds the corner, side
  // and face that the three queries take from it.
  if (m_snapCompactMesh && (m_snapKinds & (kVertices | kEdges | kFaces))) {
    auto add = [&](const CsgCompactMesh* mesh) {
      if (!mesh || !mesh->IsShownInHierarchy() || exclusion.count(mesh)) return;
      ModelHit h{mesh, {}};
      if (PickCompactMesh(*mesh, ctx, window, pickSize * 2, pickSize, h.hit)) modelHits.push_back(h);
    };
    // A shown node given by the caller limits the search to itself. Otherwise all entities of the
    // database are tried, and the cast to null drops those that are not compact meshes.
    if (ownNode) {
      add(dynamic_cast<const CsgCompactMesh*>(node));
    } else if (CdnDatabase* db = scene ? scene->GetDatabase() : nullptr) {
      for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
        add(dynamic_cast<const CsgCompactMesh*>(it.Current()));
    }
  }
  for (const Query& q : queries) {
    if (!(m_snapKinds & q.kind)) continue;
    // This changes the caller's context. Leaving the function before the value is restored after
    // the loop would give all later pixel tests the wrong reach.
    ctx->SetSnappingTolerance(q.size);
    Vec hit(0, 0, 0);
    int pickKind = q.pickKind;
    std::int32_t sub = -1;
    CsgTransformed* hitNode = nullptr;
    if (ownNode) {
      if (node->Pick(window, ctx, &hit, &pickKind, &sub)) hitNode = node;
    } else if (scene) {
      if (!scene->PickExcluding(window, ctx, &hitNode, &hit, &pickKind, &sub, exclusion)) hitNode = nullptr;
    }
    if (hitNode) out.push_back({hit, hitNode->GetId(), q.kind, sub});
    for (const ModelHit& m : modelHits) {
      if (q.kind == kVertices && m.hit.corner >= 0)
        out.push_back({m.hit.cornerPoint, m.mesh->GetId(), q.kind, m.hit.corner});
      else if (q.kind == kEdges && m.hit.side >= 0)
        out.push_back({m.hit.sidePoint, m.mesh->GetId(), q.kind, m.hit.side});
      else if (q.kind == kFaces)
        out.push_back({m.hit.facePoint, m.mesh->GetId(), q.kind, m.hit.triangle});
    }
  }
  ctx->SetSnappingTolerance(pickSize);
  // Runs after the tolerance is restored, so locators are searched with the normal size. They are
  // picked from the whole scene even when the caller gave a node.
  if ((m_snapKinds & kLocators) && scene) {
    Vec hit(0, 0, 0);
    int pickKind = m_altLocatorPick ? 12 : 10;
    std::int32_t sub = -1;
    CsgTransformed* hitNode = nullptr;
    if (scene->PickExcluding(window, ctx, &hitNode, &hit, &pickKind, &sub, exclusion) && hitNode)
      out.push_back({hit, hitNode->GetId(), kLocators, sub});
  }
}

void CfcSnapEvent::ChooseTarget(CsgDrawContext* ctx, const std::vector<Candidate>& candidates) {
  // Distances are measured from a point 10 units behind the eye, so a candidate close to the eye
  // still gets a well-defined order.
  const Vec reference = SnapEye(ctx) - SnapViewDirection(ctx) * 10.0;
  double best = DBL_MAX;
  // A later candidate must be nearer by more than this margin to replace the current one. With
  // tolerance 10 the margin is 0.2: a vertex at distance 25.0 keeps its place against a face at
  // 24.9, but loses it to one at 24.7.
  const double bias = ctx->GetSnappingTolerance() / 50.0;
  for (const Candidate& c : candidates) {
    const double distance = (c.point - reference).Length();
    // A user's point is drawn over every surface: a pick on its marker takes
    // it, even when a surface lies in front of it.
    const bool drawnOnTop = c.kind == kLocators && IsLocatorDrawnOverSurfaces(ctx, c.entityId);
    if (drawnOnTop || distance < best - bias) {
      m_target.point = c.point;
      m_target.entityId = c.entityId;
      m_target.kind = c.kind;
      m_target.subIndex = c.index;
      // entityId must already be assigned, as GetTargetNode looks the node up by it. FollowAxes
      // uses the kept pointer later in the same snap.
      m_targetNode = GetTargetNode();
      best = distance;
    }
  }
}

bool CfcSnapEvent::IsLocatorDrawnOverSurfaces(const CsgDrawContext* ctx, std::int32_t entityId) {
  // Both drawing switches must be on, since a hidden marker can't claim priority over a surface.
  // Automatic locators get none and compete by distance like other candidates.
  if (!ctx || !ctx->GetDrawLocators() || !ctx->GetDrawManualLocators()) return false;
  CsgScene* scene = GetScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  auto* node = db ? dynamic_cast<const CsgLocator*>(db->GetEntity(entityId)) : nullptr;
  return node && !node->IsAutoLocator();
}

// Gives the target edge as a world point and unit direction from its first to its second vertex.
// The outputs are written only on success; a target of another kind, a node that is neither mesh
// nor line, or a missing edge or vertex returns false.
bool CfcSnapEvent::TargetEdgeLine(Vec& origin, Vec& direction) const {
  CsgTransformed* node = GetTargetNode();
  if (m_target.kind != kEdges || !node) return false;
  CdnEdge* edge = nullptr;
  if (auto* mesh = dynamic_cast<CsgMesh*>(node))
    edge = mesh->GetEdge(m_target.subIndex);
  else if (auto* line = dynamic_cast<CsgLine*>(node))
    edge = line->GetEdge(m_target.subIndex);
  if (!edge) return false;
  CdnVertex *a = nullptr, *b = nullptr;
  edge->GetVertices(a, b);
  if (!a || !b) return false;
  origin = node->PointToWorld(a->GetPosition());
  direction = SnapUnit(node->PointToWorld(b->GetPosition()) - origin);
  return true;
}

// The counterpart of TargetEdgeLine for faces. As each tests the target's kind, at most one of the
// two succeeds for a given target.
bool CfcSnapEvent::TargetFacePlane(Vec& centre, Vec& normal) const {
  auto* mesh = dynamic_cast<CsgMesh*>(GetTargetNode());
  if (m_target.kind != kFaces || !mesh) return false;
  CdnFace* face = mesh->GetTopoMesh().GetFace(m_target.subIndex);
  if (!face) return false;
  centre = mesh->PointToWorld(face->GetCenter());
  normal = SnapUnit(mesh->DirectionToWorld(face->GetNormal()));
  return true;
}

void CfcSnapEvent::SnapTargetToDistance() {
  if (!m_distanceSnapping || !dynamic_cast<CsgMesh*>(GetTargetNode())) return;
  Vec origin, direction;
  if (TargetEdgeLine(origin, direction)) {
    SnapPointToDistanceOnLine(m_target.point, origin, direction);
  } else if (TargetFacePlane(origin, direction)) {
    // The plane is laid through the target point itself, so the stepped point stays in the face's
    // plane.
    SnapPointToDistanceOnPlane(m_target.point, CfcColoredPlane3D::Through(m_target.point, direction));
  }
}

namespace {
// Whole steps k of a / s, or -1 when the point is not within a tenth of a
// step past a whole one (or not past the first step).
int SnapWholeSteps(double a, double s) {
  // A distance of up to one step is never snapped. With s = 10, a = 20.5 gives ratio 2.05 and k =
  // 2, while a = 19.9 gives 1.99 and fails: a point catches just past a whole step, not just
  // before it.
  if (!(s > 0) || a <= s) return -1;
  const double ratio = a / s;
  const int k = int(ratio);
  // A tenth of a step, not a tenth of the step's length.
  if (ratio - k >= 0.1) return -1;
  return k;
}
}  // namespace

bool CfcSnapEvent::SnapPointToDistanceOnLine(Vec& p, const Vec& lineOrigin, const Vec& direction) const {
  if (!m_distanceSnapping) return false;
  const Vec& anchor = m_distanceAnchor;
  const double s = m_distanceStep;
  const int k = SnapWholeSteps((p - anchor).Length(), s);
  if (k < 0) return false;
  const Vec u = SnapUnit(direction);
  const Vec foot = lineOrigin + u * (anchor - lineOrigin).Dot(u);
  const double g = (anchor - foot).Length();
  // The new point is where the line meets the sphere of radius k * s around the anchor. With the
  // anchor 3 from the line, a step of 5 and p at 4.1 from the foot, the distance is about 5.08, k
  // is 1 and r = sqrt(25 - 9) = 4, so p moves to 4 from the foot.
  const double r = std::sqrt(std::fabs((k * s) * (k * s) - g * g));
  // The line meets the sphere on both sides of the foot; the sign keeps p on the side where it
  // already was.
  const double sign = u.Dot(p - anchor) > 0 ? 1.0 : -1.0;
  p = foot + u * (r * sign);
  return true;
}

bool CfcSnapEvent::SnapPointToDistanceOnPlane(Vec& p, const CfcColoredPlane3D& plane) const {
  if (!m_distanceSnapping) return false;
  const Vec& anchor = m_distanceAnchor;
  const double s = m_distanceStep;
  const int k = SnapWholeSteps((p - anchor).Length(), s);
  if (k < 0) return false;
  const Vec foot = plane.Foot(anchor);
  // A point on the foot gives no direction in which to move it out to the circle, so it is left
  // alone.
  if ((p - foot).Length() <= 1e-10) return false;
  // On a plane the sphere cuts a circle around the foot. p moves along its own direction from the
  // foot, so only its radius changes.
  const Vec u = SnapUnit(p - foot);
  const double g = (anchor - foot).Length();
  const double r = std::sqrt(std::fabs((k * s) * (k * s) - g * g));
  const double sign = u.Dot(p - anchor) > 0 ? 1.0 : -1.0;
  p = foot + u * (r * sign);
  return true;
}

void CfcSnapEvent::ApplyCenterSnap(CsgDrawContext* ctx) {
  if (!m_centerSnap || (m_target.kind != kEdges && m_target.kind != kFaces)) return;
  auto* mesh = dynamic_cast<CsgMesh*>(GetTargetNode());
  if (!mesh) return;
  Vec centre;
  if (m_target.kind == kEdges) {
    CdnEdge* edge = mesh->GetEdge(m_target.subIndex);
    if (!edge) return;
    centre = mesh->PointToWorld(edge->GetMidpoint());
  } else {
    CdnFace* face = mesh->GetTopoMesh().GetFace(m_target.subIndex);
    if (!face) return;
    centre = mesh->PointToWorld(face->GetCenter());
  }
  // The centre is compared with the target point, not with the pointer, and the distance is in
  // screen pixels, so zooming in narrows the reach in world units. State 2 makes BuildLabel add
  // "(center)".
  if (SnapPixelDistance(ctx, centre, SnapPixel(ctx, m_target.point)) < ctx->GetSnappingTolerance()) {
    m_target.point = centre;
    m_target.state = 2;
  }
}

bool CfcSnapEvent::SnapToAnchors(const CdnVect2<int>& window, CsgDrawContext* ctx) {
  // The first anchor within reach wins, even if a later one is nearer to the pointer. Its point
  // replaces the target's, but the target's kind and entity are kept.
  for (const Vec& anchor : m_anchors) {
    if (SnapPixelDistance(ctx, anchor, window) < ctx->GetSnappingTolerance()) {
      m_activeAxes.clear();
      m_target.state = 1;
      m_target.point = anchor;
      return true;
    }
  }
  return false;
}

void CfcSnapEvent::SnapToWorkingPlane(const CdnVect2<int>& window, CsgDrawContext* ctx) {
  const CsgPickRay ray = ctx->GetPickRay(window);
  Vec normal, point;
  if (m_workingPlaneSet) {
    normal = m_workingNormal;
    point = m_workingPoint;
  } else {
    normal = SnapViewDirection(ctx);
    // The plane lies one unit in front of the eye and faces it, so the pointer has a point in
    // space even when nothing was hit.
    point = SnapEye(ctx) + normal;
  }
  Vec hit;
  if (SnapRayPlane(ray, normal, -normal.Dot(point), hit)) m_target.point = hit;
}

// ---- Locks

void CfcSnapEvent::ClearLocks() {
  m_lockTransform = CsgTransformParams();
  m_lineLocks.clear();
  m_planeLocks.clear();
}

void CfcSnapEvent::LockOnLine(const Vec& point, const Vec& direction) {
  m_lineLocks.assign(1, SnapLine(point, direction, "Line"));
  m_lockPosition = point;
  RecolourLineLock();
}

void CfcSnapEvent::ReplaceLineLock(const CfcColoredLine3D& line) {
  // Unlike LockOnLine this leaves m_lockPosition alone, so a caller that needs a starting position
  // sets it beforehand.
  m_lineLocks.assign(1, line);
  RecolourLineLock();
}

void CfcSnapEvent::RecolourLineLock() {
  m_lockColour = CfcBgr();
  if (m_lineLocks.empty()) return;
  const Vec& d = m_lineLocks.front().direction;
  // Only a component of exactly 1 counts: a line along a negative axis or slightly turned keeps
  // the default colour.
  if (d.x == 1)
    m_lockColour = CfcBgr::Rgb(255, 0, 0);
  else if (d.y == 1)
    m_lockColour = CfcBgr::Rgb(0, 255, 0);
  else if (d.z == 1)
    m_lockColour = CfcBgr::Rgb(0, 0, 255);
  m_lineLocks.front().colour = m_lockColour;
}

void CfcSnapEvent::LockOnPlane(const Vec& q, const Vec& n) {
  CfcColoredPlane3D plane = CfcColoredPlane3D::Through(q, n);
  if (n == Vec(1, 0, 0))
    plane.colour = CfcBgr::Rgb(255, 0, 0);
  else if (n == Vec(0, 1, 0))
    plane.colour = CfcBgr::Rgb(0, 255, 0);
  else if (n == Vec(0, 0, 1))
    plane.colour = CfcBgr::Rgb(0, 0, 255);
  else
    plane.colour = Colours().constraint;
  m_planeLocks.assign(1, plane);
  // The mesh under the target lends its transform to the lock; with any other target the transform
  // goes back to its default.
  m_lockOrigin = q;
  auto* mesh = dynamic_cast<CsgMesh*>(GetTargetNode());
  m_lockTransform = mesh ? mesh->GetTransform() : CsgTransformParams();
}

void CfcSnapEvent::LockOnTargetImpl(const Vec* at) {
  m_lockedTarget = m_target;
  // Read before a lock is added, because once locked GetSnappedPosition answers with
  // m_lockPosition instead of the axis or target point.
  const Vec snapped = GetSnappedPosition();
  const Vec position = at ? *at : snapped;
  Vec origin, direction;
  if (HasAxes()) {
    m_lockPosition = position;
    // Locks are appended here, while LockOnLine and LockOnPlane replace the earlier one of their
    // kind. An active axis takes precedence over the edge or face under the pointer.
    m_lineLocks.push_back(m_activeAxes.front());
    RecolourLineLock();
  } else if (TargetEdgeLine(origin, direction)) {
    m_lineLocks.push_back(SnapLine(at ? *at : origin, direction, "Line"));
    m_lockPosition = position;
  } else if (dynamic_cast<CsgMesh*>(GetTargetNode()) && TargetFacePlane(origin, direction)) {
    LockOnPlane(at ? *at : origin, direction);
  }
}

void CfcSnapEvent::LockOnTarget(bool on) {
  if (!on) {
    ClearLocks();
    return;
  }
  LockOnTargetImpl(nullptr);
}

void CfcSnapEvent::LockOnTargetAt(bool on, const Vec& p) {
  if (!on) {
    ClearLocks();
    return;
  }
  LockOnTargetImpl(&p);
}

void CfcSnapEvent::CycleAxisLock(const Vec& p) {
  static const char* const kNames[] = {"X axis", "Y axis", "Z axis"};
  static const Vec kAxes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int next = 0;
  if (IsLockedOnLine()) {
    const Vec& d = m_lineLocks.front().direction;
    // Steps from X to Y, Y to Z, and from Z or any other line back to X. This must be settled
    // before ClearLocks, since d refers to an element of the list that is emptied there.
    next = d.x == 1 ? 1 : d.y > 0.99999 ? 2 : 0;
    ClearLocks();
  } else {
    m_lockPosition = GetSnappedPosition();
  }
  // p becomes the only anchor, so the axis lock and later axis lines start from the same point.
  SetPointList(p);
  ReplaceLineLock(SnapLine(p, kAxes[next], kNames[next]));
}

void CfcSnapEvent::LockPerpendicular(bool on, const Vec& p) {
  if (!on) {
    ClearLocks();
    return;
  }
  m_lockOrigin = p;
  Vec origin, direction;
  if (IsLockedOnLine()) {
    // Copied by value because ClearLocks destroys the line it comes from. A line lock turns into
    // the plane across it, and a plane lock into the line along its normal, so repeated calls
    // alternate between the two.
    const Vec d = m_lineLocks.front().direction;
    ClearLocks();
    LockOnPlane(p, d);
  } else if (IsLockedOnPlane()) {
    const Vec n = m_planeLocks.front().Normal();
    ClearLocks();
    ReplaceLineLock(SnapLine(p, n, "plane nomal"));
  } else if (HasAxes()) {
    LockOnPlane(p, m_activeAxes.front().direction);
  } else if (dynamic_cast<CsgMesh*>(GetTargetNode()) && TargetFacePlane(origin, direction)) {
    ReplaceLineLock(SnapLine(p, direction, "face normal"));
  } else if (dynamic_cast<CsgMesh*>(GetTargetNode()) && TargetEdgeLine(origin, direction)) {
    LockOnPlane(p, direction);
  }
}

// ---- Axes

void CfcSnapEvent::SetAxesFrame(CsgTransformed* node) {
  // The given node takes priority; without one, the target's axes are used when m_localAxes is
  // set, and world axes otherwise.
  CsgTransformed* frame = node ? node : (m_localAxes ? GetTargetNode() : nullptr);
  Vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (frame)
    for (Vec& a : axes)
      a = SnapUnit(frame->DirectionToWorld(a));
  AddAxisThroughAnchors(axes[0], CfcBgr::Rgb(255, 0, 0), "X Axis");
  AddAxisThroughAnchors(axes[1], CfcBgr::Rgb(0, 255, 0), "Y Axis");
  AddAxisThroughAnchors(axes[2], CfcBgr::Rgb(0, 0, 255), "Z Axis");
}

void CfcSnapEvent::AddAxisThroughAnchors(const Vec& direction, const CfcBgr& colour, const CdnString& name) {
  // Lines are appended to those already there, one per anchor: two anchors and three axes add six.
  // Without anchors nothing is added.
  for (const Vec& anchor : m_anchors) {
    CfcColoredLine3D line = SnapLine(anchor, direction, name);
    line.colour = colour;
    m_candidateAxes.push_back(line);
  }
}

void CfcSnapEvent::ConstrainPointToLocks(const Vec& p) {
  for (const CfcColoredLine3D& line : m_lineLocks) {
    const Vec u = SnapUnit(line.direction);
    m_lockPosition = line.origin + u * (p - line.origin).Dot(u);
  }
  for (const CfcColoredPlane3D& plane : m_planeLocks)
    m_lockPosition = plane.Foot(p);
}

void CfcSnapEvent::ConstrainRayToLocks(const CdnVect2<int>& window, CsgDrawContext* ctx) {
  if (!IsLocked()) return;
  const CsgPickRay ray = ctx->GetPickRay(window);
  for (const CfcColoredLine3D& line : m_lineLocks) {
    // The position is first found from the pointer ray and then moved to a whole distance step, so
    // stepping also works along a lock with nothing under the pointer.
    m_lockPosition = SnapLineNearRay(line.origin, line.direction, ray);
    SnapPointToDistanceOnLine(m_lockPosition, line.origin, line.direction);
  }
  for (const CfcColoredPlane3D& plane : m_planeLocks) {
    Vec hit;
    if (SnapRayPlane(ray, plane.Normal(), plane.d, hit)) m_lockPosition = hit;
    SnapPointToDistanceOnPlane(m_lockPosition, plane);
  }
}

bool CfcSnapEvent::TryAxisAtPoint(const CfcColoredLine3D& line, const Vec& p, CsgDrawContext* ctx) {
  const Vec u = SnapUnit(line.direction);
  const Vec foot = line.origin + u * (p - line.origin).Dot(u);
  // The foot must lie within tolerance of p on screen, not in space. On failure neither
  // m_axisPosition nor the active axes change, so the caller can try the next line.
  if (SnapPixelDistance(ctx, foot, SnapPixel(ctx, p)) >= ctx->GetSnappingTolerance()) return false;
  m_axisPosition = foot;
  m_activeAxes.push_back(line);
  return true;
}

bool CfcSnapEvent::TryAxisNearRay(const CfcColoredLine3D& line, const CdnVect2<int>& window, CsgDrawContext* ctx) {
  const Vec near = SnapLineNearRay(line.origin, line.direction, ctx->GetPickRay(window));
  // The point of the line nearest the ray must also lie under the pointer.
  if (SnapPixelDistance(ctx, near, window) >= ctx->GetSnappingTolerance()) return false;
  // near already lies on the line, so this call serves to record it as the axis position and the
  // line as active.
  return TryAxisAtPoint(line, near, ctx);
}

bool CfcSnapEvent::IntersectAxisWithTarget(CfcColoredLine3D& line, CsgDrawContext* ctx) {
  Vec centre, n;
  if (!TargetFacePlane(centre, n)) {
    Vec origin;
    if (!TargetEdgeLine(origin, n)) return false;
  }
  // Lays the axis into the face, or square to the edge, by removing its part along n. With n = (0,
  // 0, 1) and axis (0.6, 0, 0.8), the first product is (0, 0.6, 0) and the second (0.6, 0, 0),
  // giving (1, 0, 0). An axis along n has nothing left and is refused.
  const Vec na = n.Cross(line.direction);
  if (std::fabs(na.x) < 1e-10 && std::fabs(na.y) < 1e-10 && std::fabs(na.z) < 1e-10) return false;
  line.direction = SnapUnit(na.Cross(n));
  return TryAxisAtPoint(line, HasAxes() ? m_axisPosition : m_target.point, ctx);
}

std::vector<CfcColoredLine3D> CfcSnapEvent::CollectAxisCandidates(const Vec& q, CsgDrawContext* ctx) const {
  std::vector<std::pair<double, CfcColoredLine3D>> ordered;
  const Vec v = SnapUnit(q - SnapEye(ctx));
  for (const CfcColoredLine3D& line : m_candidateAxes) {
    // Candidates of other anchors are passed over here, including those left from anchors that are
    // no longer in the list.
    if ((line.origin - q).Length() > 1e-10) continue;
    const Vec& a = line.direction;
    const double s = v.Cross(a).Length();
    // For a unit axis s is the sine of its angle to the line of sight. Below 0.12, about 7
    // degrees, the axis points almost at the eye, where a small pointer move would slide far along
    // it.
    if (s < 0.12) continue;
    // An axis nearly parallel to the locked line, within about 12 degrees, adds no second
    // constraint.
    if (IsLockedOnLine() && m_lineLocks.front().direction.Cross(a).Length() < 0.2) continue;
    if (IsLockedOnPlane() && m_planeLocks.front().Normal().Dot(a) > 0.8) continue;
    if (m_workingPlaneSet && m_workingNormal.Dot(a) > 0.95) continue;
    // Axes lying most across the view sort first: one at 90 degrees to the line of sight has key
    // 0, one at 30 degrees has 0.5. For equal keys the later line gets a slightly smaller one and
    // so goes ahead.
    double key = 1 - s;
    for (const auto& entry : ordered)
      if (entry.first == key) key -= 1e-10;
    ordered.emplace_back(key, line);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<CfcColoredLine3D> lines;
  lines.reserve(ordered.size());
  for (auto& entry : ordered)
    lines.push_back(std::move(entry.second));
  return lines;
}

void CfcSnapEvent::FollowAxes(const CdnVect2<int>& window, CsgDrawContext* ctx) {
  m_activeAxes.clear();
  // Counts the uses of the world X, Y and Z directions, so that two anchors do not both take the
  // same one.
  int used[3] = {0, 0, 0};
  for (const Vec& q : m_anchors) {
    // The line is taken by value because it may be turned below, and the candidate list must keep
    // its original direction. Each anchor contributes at most one active axis, since every success
    // leaves this loop.
    for (CfcColoredLine3D line : CollectAxisCandidates(q, ctx)) {
      int letter = -1;
      for (int i = 0; i < 3; ++i)
        if (std::fabs(line.direction[i] - 1) < 1e-10) letter = i;
      if (letter >= 0 && used[letter] > 0) break;
      if (IsLocked()) {
        // While locked, an axis is tried against the lock position, and its foot is then put
        // through the locks again. The result therefore obeys the lock rather than the axis.
        if (TryAxisAtPoint(line, m_lockPosition, ctx)) {
          ConstrainPointToLocks(m_axisPosition);
          if (letter >= 0) ++used[letter];
          break;
        }
      } else if (m_picked && m_axesOnObjects && dynamic_cast<CsgMesh*>(m_targetNode)) {
        if (m_localAxes) {
          line.direction = SnapUnit(m_targetNode->DirectionToWorld(line.direction));
          line.origin = q;
        }
        bool done = false;
        if (IntersectAxisWithTarget(line, ctx)) {
          if (letter >= 0) ++used[letter];
          done = true;
        }
        SnapPointToDistanceOnLine(m_axisPosition, line.origin, line.direction);
        if (done) break;
      } else {
        // The first axis is searched near the pointer. Once one is active, the next anchor's line
        // is tested at the position already found, so two axes join only where they pass close to
        // each other on screen.
        const bool ok =
            m_activeAxes.empty() ? TryAxisNearRay(line, window, ctx) : TryAxisAtPoint(line, m_axisPosition, ctx);
        if (ok) {
          SnapPointToDistanceOnLine(m_axisPosition, line.origin, line.direction);
          if (letter >= 0) ++used[letter];
          break;
        }
      }
    }
  }
}

// ---- Label

CdnString CfcSnapEvent::BuildLabel() const {
  std::u16string text;
  auto add = [&text](const char* s) { text += CdnString(s).Text(); };
  const bool hasKind = m_target.kind != 0;
  // Parts follow in the order lock, target, axes. A lock on the line "X axis" with a vertex target
  // and wording 0 gives "Locked on X axis &  [vertex] ". With no lock, target or axis the text
  // stays empty, which UpdateLabel takes as a request to clear the label.
  if (IsLocked()) add("Locked on ");
  if (IsLockedOnPlane()) {
    add("Plane ");
    if (IsLockedOnLine() || HasAxes() || hasKind) add(" ^ ");
  }
  if (IsLockedOnLine()) {
    text += m_lineLocks.front().name.Text();
    if (HasAxes() || hasKind) add(" & ");
  }
  if (hasKind) {
    const int k = m_target.kind;
    const int wording = SnapGlobals().wording;
    add(" [");
    if (wording == 1)
      add(k == 1 || k == 8 ? "point" : "edge");
    else if (wording == 2)
      add(k == 1 ? "vertex" : k == 2 || k == 4 ? "line" : "point");
    else
      add(k == 1 ? "vertex" : k == 2 ? "edge" : k == 4 ? "face" : k == 8 ? "locator" : "space");
    add("] ");
    if (wording == 0 && m_target.state == 2) add("(center)");
  }
  if (!m_activeAxes.empty()) {
    const CdnString& first = m_activeAxes.front().name;
    text += first.Text();
    // Names are compared with the first one only, so two anchors following axes of the same name
    // show it once.
    for (std::size_t i = 1; i < m_activeAxes.size(); ++i)
      if (!(m_activeAxes[i].name == first)) {
        add(" & ");
        text += m_activeAxes[i].name.Text();
      }
  }
  return CdnString(text);
}

void CfcSnapEvent::UpdateLabel(const CdnVect2<int>& window) {
  SnapServices& g = SnapGlobals();
  const CdnString text = BuildLabel();
  // An empty text is sent to the sink on every call and resets the stored label, so the next text
  // counts as new even if it equals the one shown before.
  if (text.IsEmpty()) {
    g.lastLabel = CdnString();
    if (g.label) g.label(CdnString(), window.x + 10, window.y - 30);
    return;
  }
  // The sink is called only for a changed text. The stored label is shared, so this comparison
  // also spans different events.
  if (text == g.lastLabel) return;
  g.lastLabel = text;
  if (g.label) g.label(text, window.x + 10, window.y - 30);
}

double CfcSnapEvent::GridSizeFor(double b) {
  int exponent = 0;
  // Zero and negative values would never leave the second loop, and infinity never the first.
  // These and NaN get a size of 1.
  if (!(b > 0) || !std::isfinite(b)) return 1.0;
  // Scales b into the range 0.1 to 1 and counts the decimal shifts: 250 becomes 0.25 after three
  // divisions and gives 1000, while 0.03 becomes 0.3 after one multiplication and gives 0.1.
  while (b > 1) {
    b /= 10;
    ++exponent;
  }
  while (b < 0.1) {
    b *= 10;
    --exponent;
  }
  return std::pow(10.0, exponent);
}

}  // namespace toolcore
}  // namespace zp
