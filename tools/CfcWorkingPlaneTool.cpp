/*
 * Lets the user set a working plane in a 3D view by placing or dragging up to three points, and
 * hands the resulting plane to snapping. Pointer moves look for a snap candidate, a press or drag
 * turns it into a point, and each point change recomputes the plane, turns the plane node to match
 * and stores the plane in the tool record. Return ends the editing and applies the plane to the
 * snap event. Activation loads the stored plane and points or makes a default triangle, and
 * deactivation writes the points back. The members for candidate, hover and drag carry state
 * between events, so a press relies on the pointer move before it.
 */
#include "tools/CfcWorkingPlaneTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcViewSplitter.h"
#include "geometry/CdnMatrix.h"
#include "geometry/LinePlane.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/Qt>
#include <GL/gl.h>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

constexpr double kWpPi = 3.14159265358979323846;

CdnDatabase* WpDatabase() {
  CsgScene* scene = CfcSnapEvent::GetScene();
  return scene ? scene->GetDatabase() : nullptr;
}

CfckFacetorKernel* WpAppKernel(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = editor.Kernel();
  return kernel ? &kernel->App() : nullptr;
}

CfcPlane3D WpPlaneOf(const CfckPlaneRecord& r) { return {r.a, r.b, r.c, r.d}; }
CfckPlaneRecord WpRecordOf(const CfcPlane3D& p) { return {p.a, p.b, p.c, p.d}; }

// The normal of a face in world space: the unit normal divided by the
// square of the node's scale along each axis (negated for a mirroring
// scale), normalised, then turned to world.
CdnVect3<double> WpFaceNormalToWorld(const CsgTransformed& node, const CdnVect3<double>& n) {
  // Dividing by the squared scale tilts the normal away from stretched axes. With scale (2,1,1),
  // the direction (1,1,0) becomes (0.25,1,0), about (0.24,0.97,0) once normalised. A zero scale
  // leaves that component undivided, which avoids a division by zero.
  const CdnVect3<double> s = node.GetTransform().GetScale();
  CdnVect3<double> v(s.x != 0 ? n.x / (s.x * s.x) : n.x, s.y != 0 ? n.y / (s.y * s.y) : n.y,
                     s.z != 0 ? n.z / (s.z * s.z) : n.z);
  if (s.x * s.y * s.z < 0) v = -v;
  return WpNormalised(node.DirectionToWorld(WpNormalised(v)));
}

}  // namespace

// Dividing by the squared length lets the plane's normal have any length. For the plane
// (0,0,2,-4), which is z = 2, and q = (1,1,5), the factor is (10 - 4) / 4 = 1.5 and the result
// (1,1,2). A plane with a zero normal gives q back.
CdnVect3<double> CfcPlane3D::Project(const CdnVect3<double>& q) const {
  const CdnVect3<double> n = Normal();
  const double len = n.Length();
  if (len == 0) return q;
  return q - n * ((n.Dot(q) + d) / (len * len));
}

// A zero vector comes back unchanged, so callers can still test the result's length for zero.
CdnVect3<double> WpNormalised(const CdnVect3<double>& v) {
  const double len = v.Length();
  return len > 0 ? v / len : v;
}

CdnVect3<double> QuaternionToEulerAngles(const CdnQuaternion& q) {
  const CdnMatrix33 m = q.GetMatrix();
  // cy is the cosine of the y angle. Near zero the x and z angles turn about the same axis and
  // cannot be told apart, so the last return puts the whole turn into x and sets z to 0.
  const double cy = std::sqrt(m.m00 * m.m00 + m.m10 * m.m10);
  constexpr double kNear = kWpPi - 1e-10;
  if (cy > 1e-10) {
    const double x = std::atan2(m.m21, m.m22), y = std::atan2(-m.m20, cy), z = std::atan2(m.m10, m.m00);
    // The same rotation has a second set of angles: x and z moved by half a turn and y mirrored to
    // pi - y. The set with the smaller sum of absolute angles wins. For (-3, 0, -3) the second set
    // is about (0.14, 3.14, 0.14), a sum of 3.42 against 6, so it is returned.
    const double x2 = x <= kNear ? x + kWpPi : x - kWpPi;
    const double y2 = y >= -kNear ? kWpPi - y : -kWpPi - y;
    const double z2 = z <= kNear ? z + kWpPi : z - kWpPi;
    if (std::fabs(x) + std::fabs(y) + std::fabs(z) > std::fabs(x2) + std::fabs(y2) + std::fabs(z2)) return {x2, y2, z2};
    return {x, y, z};
  }
  return {std::atan2(-m.m12, m.m11), std::atan2(-m.m20, cy), 0.0};
}

void TurnNodeAxisOnto(CsgTransformed& node, const CdnVect3<double>& localAxis, const CdnVect3<double>& target) {
  const CdnVect3<double> from = WpNormalised(node.DirectionToWorld(localAxis));
  const CdnVect3<double> to = WpNormalised(target);
  // No turn is defined from or to a zero direction, so the node keeps its rotation.
  if (from.Length() == 0 || to.Length() == 0) return;
  node.GetTransform().SetRotationContinuous(QuaternionToEulerAngles(QuaternionFromTwoVectors(from, to)));
}

CfcWorkingPlaneTool::CfcWorkingPlaneTool() {
  AddEventDescription(1, CdnEventDescription::ForButtons(kToolLeftButton, kToolCtrl | kToolShift | kToolAlt));
  // The type id selects the tool record and the snap properties. GetRecord follows this member,
  // while GetWorkingPlaneRecord stays with 3 whatever the member holds.
  m_toolTypeId = 3;
  SetFlag4(true);
  SetFlag2(true);
  m_planeNode = std::make_unique<CsgPlane>(1.0f, 1, 1, 1);
  // A starting size that holds until ComputePlane scales the node by m_planeSize.
  m_planeNode->GetTransform().SetScale({5, 5, 5});
}

CfcWorkingPlaneTool::~CfcWorkingPlaneTool() = default;

bool CfcWorkingPlaneTool::AcceptsEvent(CdnToolEvent& event) { return CfcTool::AcceptsEvent(event); }

int CfcWorkingPlaneTool::GetCursorId(CdnToolEvent&) { return 24; }

// Null without a kernel, so every caller tests the result before use.
CfckToolProperties* CfcWorkingPlaneTool::GetRecord() const {
  CfckFacetorKernel* app = WpAppKernel(m_editor);
  return app ? app->GetToolProperties(m_toolTypeId) : nullptr;
}

CfckToolProperties* CfcWorkingPlaneTool::GetWorkingPlaneRecord() const {
  CfckFacetorKernel* app = WpAppKernel(m_editor);
  return app ? app->GetToolProperties(3) : nullptr;
}

Cfc3DView* CfcWorkingPlaneTool::As3DView(CdnToolEvent& event) { return dynamic_cast<Cfc3DView*>(event.view); }

// m_pointCount is not touched here. The caller has to set it to 0 as well, as Activate does, or
// the next point would go into a later slot.
void CfcWorkingPlaneTool::FreePoints() {
  for (auto& p : m_points)
    p.reset();
  m_plane.reset();
  m_pendingNormal.reset();
}

void CfcWorkingPlaneTool::SetPendingNormal(double x, double y, double z) {
  m_pendingNormal = std::make_unique<Vec>(x, y, z);
}

// The mean of the three points, (1,1,0) for (0,0,0), (3,0,0) and (0,3,0). With fewer than three it
// is the first point, the same position ComputePlane gives the plane node then.
CfcWorkingPlaneTool::Vec CfcWorkingPlaneTool::GetCentre() const {
  if (m_points[0] && m_points[1] && m_points[2]) return (*m_points[0] + *m_points[1] + *m_points[2]) / 3.0;
  if (m_points[0]) return *m_points[0];
  return {0, 0, 0};
}

// Compares in viewport pixels, so the reach of a handle does not change with the zoom. The
// distance must be below the tolerance: with a tolerance of 10, an offset of (6,8) is exactly 10
// and misses. Where handles overlap, the lowest index wins.
int CfcWorkingPlaneTool::PickPointIndex(const Vec& point, CsgDrawContext* ctx) const {
  if (!ctx) return -1;
  const double h[4] = {point.x, point.y, point.z, 1.0};
  const CdnVect2<int> at = ctx->WorldToViewportPixel(h);
  const int tolerance = ctx->GetSnappingTolerance();
  for (int i = 0; i < 3; ++i) {
    if (!m_points[i]) continue;
    const double p[4] = {m_points[i]->x, m_points[i]->y, m_points[i]->z, 1.0};
    const CdnVect2<int> q = ctx->WorldToViewportPixel(p);
    const double dx = q.x - at.x, dy = q.y - at.y;
    if (std::sqrt(dx * dx + dy * dy) < tolerance) return i;
  }
  return -1;
}

// Fills the candidate members and returns the snap kind, or 0 when nothing usable was hit. Past
// the draw context test a candidate is always set, if need be a free position. An entity id of -2
// marks a plain position, -1 a locator with its node id as the index, and other values a mesh
// whose vertex is the index.
int CfcWorkingPlaneTool::SearchCandidate(CdnToolEvent& event, Cfc3DView* view, bool dragCase) {
  m_hasCandidate = false;
  m_candidateIsReference = false;
  m_hoverIndex = -1;
  CsgDrawContext* ctx = view->GetDrawContext();
  if (!ctx) return 0;
  const CdnVect2<int> window = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // A local snap event, separate from m_snap, which carries the applied working plane.
  CfcSnapEvent snap;
  snap.ApplyToolSnapProperties(m_toolTypeId);
  bool snapped = false;
  CsgTransformed* node = nullptr;
  // The model mesh found at activation goes first, so a hit on it wins over other nodes. The
  // second snap runs when there is no such mesh or it was missed.
  if (m_modelMesh) {
    snapped = snap.Snap(window, ctx, nullptr, m_modelMesh);
    if (snapped) node = m_modelMesh;
  }
  if (!snapped) {
    snapped = snap.Snap(window, ctx, nullptr, nullptr, m_modelMesh ? m_modelMesh->GetId() : 0);
    if (snapped) node = snap.GetTargetNode();
  }
  const CsgIntersectionElement& target = snap.GetTarget();
  // The surface normal matters just while the first point is placed or dragged, because
  // ComputePlane uses the pending normal only as long as the second point is empty.
  const bool pendingCase = dragCase ? m_dragIndex == 0 : m_pointCount == 0;
  int kind = 0;
  auto* mesh = dynamic_cast<CsgMesh*>(node);
  if (snapped && node) kind = target.kind;
  if (kind == CfcSnapEvent::kVertices && mesh) {
    CdnVertex* vertex = mesh->GetVertex(target.subIndex);
    m_candidateEntityId = mesh->GetId();
    m_candidateIndex = target.subIndex;
    m_hasCandidate = m_candidateIsReference = true;
    m_candidatePoint = vertex ? mesh->PointToWorld(vertex->GetPosition()) : target.point;
    if (pendingCase && vertex) {
      const Vec n = WpNormalised(mesh->DirectionToWorld(WpNormalised(vertex->GetNormal())));
      SetPendingNormal(n.x, n.y, n.z);
    }
  } else if (kind == CfcSnapEvent::kEdges && mesh) {
    m_candidatePoint = target.point;
    m_candidateEntityId = -2;
    m_hasCandidate = true;
    CdnEdge* edge = mesh->GetEdge(target.subIndex);
    if (pendingCase && edge) {
      CdnFace *f1 = nullptr, *f2 = nullptr;
      edge->GetFaces(f1, f2);
      CdnVertex *a = nullptr, *b = nullptr;
      edge->GetVertices(a, b);
      Vec n(0, 0, 0);
      if (f1 && f2) {
        // Between two faces the normal is the mean direction of both. ComputePlane normalises it
        // again after the turn to world.
        n = WpNormalised(f1->GetNormal() + f2->GetNormal());
      } else if ((f1 || f2) && a && b) {
        CdnFace* face = f1 ? f1 : f2;
        // On a border edge the plane stands upright on the one face and holds the edge: face
        // normal (0,0,1) and edge (1,0,0) give (0,1,0).
        n = face->GetNormal().Cross(b->GetPosition() - a->GetPosition());
        m_points[1] = std::make_unique<Vec>(mesh->PointToWorld(b->GetPosition()));
        if (dragCase) m_pointCount = 2;
      }
      n = mesh->DirectionToWorld(n);
      SetPendingNormal(n.x, n.y, n.z);
    }
  } else if (kind == CfcSnapEvent::kFaces && mesh) {
    m_candidatePoint = target.point;
    m_candidateEntityId = -2;
    m_hasCandidate = true;
    if (pendingCase) {
      if (CdnFace* face = mesh->GetFace(target.subIndex)) {
        const Vec n = WpFaceNormalToWorld(*mesh, face->GetNormal());
        SetPendingNormal(n.x, n.y, n.z);
      }
    }
  } else if (kind == CfcSnapEvent::kLocators && node) {
    m_candidateEntityId = -1;
    m_candidateIndex = node->GetId();
    m_hasCandidate = m_candidateIsReference = true;
    // A node's translation is given in its parent's space, hence the parent transform rather than
    // the node's own.
    m_candidatePoint = node->PointToParentWorld(node->GetTransform().GetTranslation());
  } else {
    kind = 0;
  }
  // With no snap, the pointer's ray is cut with a plane that faces the camera. Once a press has
  // recorded a reference, that plane passes through the last candidate point, so a free point
  // keeps its depth. If the ray misses the plane, the previous candidate point stays in use.
  if (!m_hasCandidate && !m_candidateIsReference) {
    CsgCamera* camera = view->GetCamera();
    if (camera) {
      const Vec reference = !m_vertexReferences.empty() ? m_candidatePoint : camera->PointToParentWorld(Vec(0, 0, 0));
      const Vec dir = WpNormalised(camera->DirectionToWorld(Vec(0, 0, -1)));
      const CsgPickRay ray = ctx->GetPickRay(window);
      const double plane[4] = {dir.x, dir.y, dir.z, -dir.Dot(reference)};
      const double line[6] = {ray.origin[0],   ray.origin[1],   ray.origin[2],
                              ray.direction.x, ray.direction.y, ray.direction.z};
      double hit[3];
      if (IntersectLinePlane(plane, line, hit)) m_candidatePoint = Vec(hit[0], hit[1], hit[2]);
    }
    m_candidateEntityId = -2;
    m_hasCandidate = true;
  }
  return kind;
}

void CfcWorkingPlaneTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = As3DView(event);
  if (!view) return;
  SearchCandidate(event, view, false);
  // Must follow the search, which resets m_hoverIndex and supplies the point tested here.
  m_hoverIndex = PickPointIndex(m_candidatePoint, view->GetDrawContext());
  RefreshViews();
}

void CfcWorkingPlaneTool::OnButtonDown(CdnToolEvent& event) {
  Cfc3DView* view = As3DView(event);
  if (!view) return;
  // A press on a handle starts a drag. With all three points set, a press elsewhere changes
  // nothing. Otherwise it places the candidate as the next point.
  if (m_hoverIndex != -1) {
    m_dragIndex = m_hoverIndex;
    m_dragging = true;
  } else if (m_points[0] && m_points[1] && m_points[2] && m_dragIndex == -1) {
    m_hoverIndex = -1;
    m_dragIndex = -1;
  } else {
    m_currentView = event.view;
    if (!m_hasCandidate) return;
    m_vertexReferences.push_back({m_candidateEntityId, m_candidateIndex});
    if (m_candidateEntityId == -1 || m_candidateEntityId == -2) {
      AddOrMovePoint(m_candidatePoint);
    } else {
      // A vertex is looked up again by mesh id and index, so the point takes the vertex's position
      // at the time of the press. If the mesh or the vertex is gone, no point is added.
      CdnDatabase* db = WpDatabase();
      auto* mesh = db ? dynamic_cast<CsgMesh*>(db->GetEntity(m_candidateEntityId)) : nullptr;
      CdnVertex* vertex = mesh ? mesh->GetVertex(m_candidateIndex) : nullptr;
      if (vertex) AddOrMovePoint(mesh->PointToWorld(vertex->GetPosition()));
    }
  }
  RefreshViews();
}

void CfcWorkingPlaneTool::OnMouseDrag(CdnToolEvent& event) {
  if (!m_dragging) return;
  Cfc3DView* view = As3DView(event);
  if (!view) return;
  // The search clears m_hoverIndex, so during a drag the handle is highlighted through
  // m_dragIndex.
  const int kind = SearchCandidate(event, view, true);
  AddOrMovePoint(m_candidatePoint);
  if (kind == CfcSnapEvent::kEdges) ComputePlane();
  RefreshViews();
}

void CfcWorkingPlaneTool::OnButtonUp(CdnToolEvent&) {
  m_dragging = false;
  m_dragIndex = -1;
  m_hasCandidate = false;
  RefreshViews();
}

// Moves the dragged point, or fills the next free slot when none is dragged. A fourth point is
// ignored.
void CfcWorkingPlaneTool::AddOrMovePoint(const Vec& point) {
  if (m_dragIndex != -1) {
    m_points[m_dragIndex] = std::make_unique<Vec>(point);
    // Moving the first point drops the other two and the plane. ComputePlane then builds the plane
    // from the pending normal, so it follows the surface under the pointer, and the next point
    // placed goes into slot 1.
    if (m_dragIndex == 0) {
      m_points[1].reset();
      m_points[2].reset();
      m_plane.reset();
      m_pointCount = 1;
    }
  } else if (m_pointCount < 3) {
    m_points[m_pointCount] = std::make_unique<Vec>(point);
    ++m_pointCount;
  }
  ComputePlane();
}

// One point with a pending normal gives a plane through that point; three points give a plane
// through their mean. With (0,0,0), (1,0,0) and (0,1,0) the cross product is (0,0,1) and the
// centre (1/3,1/3,0). Two points build no new plane but can still turn the node.
void CfcWorkingPlaneTool::ComputePlane() {
  if (!m_points[0]) return;
  const Vec p0 = *m_points[0];
  Vec c = p0;
  // A zero pending normal or three collinear points define no plane: the
  // previous plane stays.
  if (m_pendingNormal && !m_points[1]) {
    if (m_pendingNormal->Length() > 0) {
      *m_pendingNormal = WpNormalised(*m_pendingNormal);
      m_plane = std::make_unique<CfcPlane3D>(CfcPlane3D::Through(p0, *m_pendingNormal));
    }
  }
  if (m_points[1] && m_points[2]) {
    const Vec p1 = *m_points[1], p2 = *m_points[2];
    const Vec cross = (p0 - p1).Cross(p0 - p2);
    const double l = std::max({(p0 - p1).Length(), (p0 - p2).Length(), (p1 - p2).Length()});
    // The size never shrinks here, so the drawn plane does not jump smaller while points are
    // dragged closer. Activate sets the starting value.
    m_planeSize = std::max(m_planeSize, l);
    if (cross.Length() > 0) {
      c = (p0 + p1 + p2) / 3.0;
      m_plane = std::make_unique<CfcPlane3D>(CfcPlane3D::Through(c, WpNormalised(cross)));
    }
  }
  if (m_plane) {
    CsgPlane& node = *m_planeNode;
    // The normal comes first, then the local y axis is lined up with the edge from the first to
    // the second point. With two points that edge may leave the plane, and turning onto it would
    // pull the node off the normal, hence the test.
    TurnNodeAxisOnto(node, {0, 0, 1}, m_plane->Normal());
    if (m_points[1]) {
      const Vec p1 = *m_points[1];
      const bool onPlane = (m_plane->Project(p1) - p1).Length() < 1e-10;
      if (m_points[2] || onPlane) TurnNodeAxisOnto(node, {0, 1, 0}, p1 - p0);
    }
    node.GetTransform().SetTranslation(c);
    node.GetTransform().SetScale({m_planeSize, m_planeSize, m_planeSize});
    // Stored at every change, not just on deactivation, so the record follows the plane as it is
    // edited.
    if (CfckToolProperties* record = GetWorkingPlaneRecord()) {
      const CfckPlaneRecord stored = WpRecordOf(*m_plane);
      record->SetUserPlane(&stored);
    }
  }
}

// Kinds 1 to 3 are planes through the origin with normals z, y and x; kind 4 is the user's plane.
// While the user plane flag is set the plane is still being edited, so snapping runs without one.
void CfcWorkingPlaneTool::ApplyWorkingPlane() {
  CfckToolProperties* record = GetRecord();
  if (!record) return;
  Vec c(0, 0, 0);
  const std::int32_t mode = record->GetPlaneKind();
  const bool editing = record->GetUserPlaneFlag();
  static const Vec kNormals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  if (mode >= 1 && mode <= 3) {
    m_plane = std::make_unique<CfcPlane3D>(CfcPlane3D::Through(c, kNormals[mode - 1]));
  } else if (mode == 4) {
    if (editing) {
      m_snap.Reset();
    } else {
      ComputePlane();
      c = GetCentre();
    }
  } else {
    m_snap.Reset();
  }
  if (mode != 0 && !editing && m_plane)
    m_snap.SetWorkingPlane(m_plane->Normal(), c);
  else
    m_snap.Reset();
}

// Unlike ApplyWorkingPlane this never resets m_snap: with kind 0 or during editing, the snap event
// keeps what it had.
void CfcWorkingPlaneTool::RefreshWorkingPlane() {
  CfckToolProperties* record = GetRecord();
  if (!record) return;
  Vec c(0, 0, 0);
  const std::int32_t mode = record->GetPlaneKind();
  const bool editing = record->GetUserPlaneFlag();
  static const Vec kNormals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  if (mode >= 1 && mode <= 3) {
    m_plane = std::make_unique<CfcPlane3D>(CfcPlane3D::Through(c, kNormals[mode - 1]));
  } else if (mode == 4) {
    ComputePlane();
    c = GetCentre();
  }
  if (mode >= 1 && mode <= 4 && !editing && m_plane) m_snap.SetWorkingPlane(m_plane->Normal(), c);
}

void CfcWorkingPlaneTool::OnKeyDown(CdnToolEvent& event) {
  if (event.key == Qt::Key_Return) {
    // The flag has to be cleared before ApplyWorkingPlane, which would otherwise still see an edit
    // in progress and reset the snap plane.
    if (CfckToolProperties* record = GetRecord()) record->SetUserPlaneFlag(false);
    if (CfckFacetorKernel* app = WpAppKernel(m_editor)) app->RefreshToolItems(m_toolTypeId);
    ApplyWorkingPlane();
  }
  RefreshViews();
}

void CfcWorkingPlaneTool::Activate() {
  m_modelMesh = nullptr;
  if (CdnDatabase* db = WpDatabase()) {
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
      // Takes the first shown mesh in the database's order. Rulers are passed over, so they never
      // become the model to snap to first.
      if (mesh && !dynamic_cast<CsgRuler*>(mesh) && mesh->IsShown()) {
        m_modelMesh = mesh;
        break;
      }
    }
  }
  m_currentView = nullptr;
  FreePoints();
  m_hoverIndex = -1;
  m_pointCount = 0;
  m_dragIndex = -1;
  m_dragging = false;
  CfckToolProperties* record = GetWorkingPlaneRecord();
  if (record && record->GetUserPlane()) {
    for (int i = 0; i < 3; ++i)
      if (const CfckPoint3* p = record->GetPlanePoint(i)) {
        m_points[i] = std::make_unique<Vec>(p->x, p->y, p->z);
        // Ends as the last stored index plus one: with points 0 and 1 stored it is 2, and the next
        // press fills slot 2.
        m_pointCount = i + 1;
      }
    m_plane = std::make_unique<CfcPlane3D>(WpPlaneOf(*record->GetUserPlane()));
    // Needed when just the first point was stored, since ComputePlane then builds the plane from
    // this normal.
    const Vec n = m_plane->Normal();
    SetPendingNormal(n.x, n.y, n.z);
  }
  Cfc3DView* view = GetActive3DView();
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (camera && ctx) {
    const Vec t = camera->GetTargetPoint();
    // Without a stored first point, a right-angled triangle with legs 40 pixels long on screen is
    // set at the camera's target, along world x and y. For h = 2 the cross product in ComputePlane
    // is (0,0,4), so the default plane faces z.
    if (!m_points[0]) {
      m_points[0] = std::make_unique<Vec>(t);
      const Vec dir = WpNormalised(camera->DirectionToWorld(Vec(0, 0, -1)));
      SetPendingNormal(dir.x, dir.y, dir.z);
      const double h = ctx->PixelSizeToWorld(t, 40);
      m_points[1] = std::make_unique<Vec>(t + Vec(h, 0, 0));
      m_points[2] = std::make_unique<Vec>(t + Vec(0, h, 0));
      m_pointCount = 3;
    }
    // Must come before ComputePlane, which can only enlarge this value; a size left from an
    // earlier activation would otherwise persist.
    m_planeSize = ctx->PixelSizeToWorld(t, 500);
    ComputePlane();
  }
}

void CfcWorkingPlaneTool::Deactivate() {
  // Empty slots are written as null, so a point removed during this session does not stay behind
  // from an earlier one. The plane itself was already stored by ComputePlane.
  if (CfckToolProperties* record = GetWorkingPlaneRecord()) {
    for (int i = 0; i < 3; ++i) {
      if (m_points[i]) {
        const CfckPoint3 p{m_points[i]->x, m_points[i]->y, m_points[i]->z};
        record->SetPlanePoint(i, &p);
      } else {
        record->SetPlanePoint(i, nullptr);
      }
    }
  }
  CfcTool::Deactivate();
}

void CfcWorkingPlaneTool::Draw(CdnView* view) {
  CfcTool::Draw(view);
  CfckToolProperties* record = GetRecord();
  auto* toolView = dynamic_cast<Cfc3DView*>(view);
  // The handles and the grid show only while a user plane is being edited.
  if (!record || !toolView || record->GetPlaneKind() != 4 || !record->GetUserPlaneFlag()) return;
  CsgDrawContext* ctx = toolView->GetDrawContext();
  if (!ctx) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const float s = 2.0f * ctx->GetPointSize();
  for (int i = 0; i < 3; ++i) {
    if (!m_points[i]) continue;
    const bool hot = i == m_hoverIndex || i == m_dragIndex;
    // The hovered or dragged point is light grey, the first point reddish and the other two
    // bluish.
    const float colour[4] = {hot ? 0.8f : (i == 0 ? 0.8f : 0.4f), hot ? 0.8f : 0.4f,
                             hot ? 0.8f : (i == 0 ? 0.4f : 1.0f), hot ? 0.8f : 0.7f};
    // Two blended passes, the second twice as large, give each point a denser core with a paler
    // rim.
    for (const float size : {s, 2 * s}) {
      glPointSize(size);
      glColor4fv(colour);
      glBegin(GL_POINTS);
      glVertex3d(m_points[i]->x, m_points[i]->y, m_points[i]->z);
      glEnd();
    }
  }
  if (!m_plane) return;
  // The groups cover the depth test, lighting, culling and line width changed below, so
  // glPopAttrib can restore them. The return above comes before the push, which keeps push and pop
  // paired.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  CdnPreferences* preferences = EditorPreferences();
  const CdnColour constraint = preferences ? preferences->GetConstraintColor() : CdnPreferences::Rgb(0, 200, 200);
  glColor4ub(constraint.red, constraint.green, constraint.blue, 220);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Row-vector storage is OpenGL's column-major layout.
  glMultMatrixd(m_planeNode->GetWorldMatrix().Data());
  glLineWidth(2.0f);
  // The outline runs from -1 to 1 in the node's space. The node's scale makes each side twice
  // m_planeSize.
  glBegin(GL_LINE_LOOP);
  glVertex3d(-1, 1, 0);
  glVertex3d(1, 1, 0);
  glVertex3d(1, -1, 0);
  glVertex3d(-1, -1, 0);
  glEnd();
  glLineWidth(ctx->GetLineWidth());
  glBegin(GL_LINES);
  // Grid lines lie a tenth of m_planeSize apart. Repeated float addition may step just past 1 and
  // skip the last pair, but the outline already draws those edges.
  for (float k = -1.0f; k <= 1.0f; k += 0.1f) {
    glVertex3d(k, 1, 0);
    glVertex3d(k, -1, 0);
    glVertex3d(-1, k, 0);
    glVertex3d(1, k, 0);
  }
  glEnd();
  glPopMatrix();
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
