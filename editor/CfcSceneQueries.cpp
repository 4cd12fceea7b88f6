// CfcScene: presence tests, bounds and the locator picks.
#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "framework/CdnTool.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace editor {

namespace {

// True when some entity of the database passes the test.
template <class F> bool AnySceneEntity(CdnDatabase* db, F&& test) {
  // A scene without a database answers no to each presence test instead of failing.
  if (!db) return false;
  // The scan stops at the first entity that passes, so a yes is usually cheap and a no walks the
  // whole database.
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (test(it.Current())) return true;
  return false;
}

// Passed by name as the test for AnySceneEntity. Entities of another type fail the cast and count
// as not shown.
template <class Node> bool IsShownNode(CdnEntity* e) {
  auto* node = dynamic_cast<Node*>(e);
  return node && node->IsShown();
}

// The locator's drawing point in world space; false without one.
bool LocatorWorldPoint(const CsgLocator* node, CsgScene::Vec& out) {
  // GetLocalPoint is asked for a local copy, so out keeps its value when the locator has no point.
  // GetLocatorPoint relies on that when it goes on to its marker fallback.
  CsgScene::Vec local;
  if (!node->GetLocalPoint(local)) return false;
  out = node->PointToWorld(local);
  return true;
}

// Declared early because GetSceneBox needs it. The body is in the second unnamed namespace further
// down, which is the same namespace within one source file.
CdnBox3D QueriesMeshWorldBox(CsgMesh* mesh);

}  // namespace

// An editable mesh that is not a ruler, or a downloaded (compact) mesh.
bool CfcScene::HasMesh() const {
  return AnySceneEntity(GetDatabase(), [](CdnEntity* e) {
    return (dynamic_cast<CsgMesh*>(e) && !dynamic_cast<CsgRuler*>(e)) || dynamic_cast<CsgCompactMesh*>(e);
  });
}
bool CfcScene::HasVisibleMesh() const { return AnySceneEntity(GetDatabase(), IsShownNode<CsgMesh>); }
bool CfcScene::HasLocator() const {
  return AnySceneEntity(GetDatabase(), [](CdnEntity* e) { return dynamic_cast<CsgLocator*>(e) != nullptr; });
}
bool CfcScene::HasVisibleLocator() const { return AnySceneEntity(GetDatabase(), IsShownNode<CsgLocator>); }
bool CfcScene::HasVisibleLine() const { return AnySceneEntity(GetDatabase(), IsShownNode<CsgLine>); }
bool CfcScene::HasVisibleRuler() const { return AnySceneEntity(GetDatabase(), IsShownNode<CsgRuler>); }
bool CfcScene::HasCamera() const {
  return AnySceneEntity(GetDatabase(), [](CdnEntity* e) { return dynamic_cast<CsgCamera*>(e) != nullptr; });
}
bool CfcScene::HasVisibleCamera() const { return AnySceneEntity(GetDatabase(), IsShownNode<CsgCamera>); }

// Gives a lone point some extent, so a scene or selection of one locator still yields a box that
// is not flat. The box builders here start from it and then extend.
CdnBox3D CfcScene::PointBox(const Vec& p) {
  CdnBox3D box;
  box.Set(p, 1.0, 1.0, 1.0);
  return box;
}

// Takes its lists by value because it sorts each axis on its own, which would break the pairing of
// x, y and z in the caller's lists. Fewer than two points, or lists of unequal length, give back a
// default box.
CdnBox3D CfcScene::RobustBox(std::vector<double> xs, std::vector<double> ys, std::vector<double> zs) {
  CdnBox3D box;
  const std::size_t n = xs.size();
  if (n < 2 || ys.size() != n || zs.size() != n) return box;
  // Drops roughly the outer 8% at each end of an axis. With 20 points i is 1 and j is 18, so
  // sorted values 0 to 19 give centre 9.5 and size 17. Up to 12 points i is 0 and j is the last
  // index, so nothing is trimmed.
  const auto i = static_cast<std::size_t>(std::floor(0.08 * static_cast<double>(n)));
  const auto j = std::min(n - 1, static_cast<std::size_t>(std::floor(0.92 * static_cast<double>(n))));
  std::vector<double>* axes[3] = {&xs, &ys, &zs};
  for (int a = 0; a < 3; ++a) {
    std::vector<double>& v = *axes[a];
    std::sort(v.begin(), v.end());
    box.centre[a] = (v[i] + v[j]) / 2;
    box.size[a] = std::fabs(v[j] - v[i]);
  }
  return box;
}

// Takes the median of the locators' origins on each axis separately, so a few stray locators
// hardly move it and the result need not coincide with a real locator. It stores nothing itself:
// GetSceneBox keeps the value and lowers m_contentChanged.
CsgScene::Vec CfcScene::GetReferencePoint() {
  if (!m_contentChanged) return m_referencePoint;
  std::vector<double> coords[3];
  if (CdnDatabase* db = GetDatabase())
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* node = dynamic_cast<CsgLocator*>(it.Current())) {
        const Vec p = node->PointToWorld(node->GetLocalOrigin());
        for (int a = 0; a < 3; ++a)
          coords[a].push_back(p[a]);
      }
  // Without locators the world origin stands in, and the median below never indexes an empty list.
  if (coords[0].empty()) return {0, 0, 0};
  double median[3];
  for (int a = 0; a < 3; ++a) {
    std::sort(coords[a].begin(), coords[a].end());
    // For an even count this is the upper of the two middle values: 1, 2, 8, 9 gives index 2 and
    // so 8.
    median[a] = coords[a][coords[a].size() / 2];
  }
  return {median[0], median[1], median[2]};
}

// Not a plain getter: after a content change it rebuilds the scene box, with locators and cameras,
// and refreshes the stored state. When nothing is found the centre is the world origin.
CfcScene::Vec CfcScene::GetSceneCenter() {
  CdnBox3D box;
  return GetSceneBox(box, true, true) ? box.GetCentre() : Vec(0, 0, 0);
}

// Serves the stored box until m_contentChanged is raised, then walks the database once and
// refreshes the box, the reference point and both flags together. The return value of a rebuild
// tells whether an entity contributed.
bool CfcScene::GetSceneBox(CdnBox3D& box, bool withLocators, bool withCameras) {
  if (!m_contentChanged) {
    box = m_sceneBox;
    return true;
  }
  // Has to run while m_contentChanged is still set. Once the flag is lowered GetReferencePoint
  // only hands back the stored value, so a later call would keep the old point.
  m_referencePoint = GetReferencePoint();
  box.Clear();
  bool found = false;
  std::vector<double> coords[3];
  if (CdnDatabase* db = GetDatabase())
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      CdnEntity* e = it.Current();
      if (auto* mesh = dynamic_cast<CsgMesh*>(e)) {
        box.Extend(QueriesMeshWorldBox(mesh));
        found = true;
      } else if (auto* locator = dynamic_cast<CsgLocator*>(e); locator && withLocators) {
        Vec p;
        // A locator without a drawing point adds nothing and does not count as found.
        if (!LocatorWorldPoint(locator, p)) continue;
        for (int a = 0; a < 3; ++a)
          coords[a].push_back(p[a]);
        // The first point replaces the empty box with a point box; later points stretch what is
        // there, including mesh boxes already merged.
        if (box.IsEmpty())
          box = PointBox(p);
        else
          box.Extend(p);
        found = true;
      } else if (auto* camera = dynamic_cast<CsgCamera*>(e); camera && withCameras) {
        // A camera counts by its centre alone, the origin of its local space.
        const Vec p = camera->PointToWorld({0, 0, 0});
        if (box.IsEmpty())
          box = PointBox(p);
        else
          box.Extend(p);
        found = true;
      }
    }
  // RobustBox needs two points and would return a default box for one.
  if (coords[0].size() >= 2) box.Extend(RobustBox(coords[0], coords[1], coords[2]));
  m_sceneBox = box;
  m_contentChanged = false;
  // Raised on each rebuild, but not when the stored box is served.
  m_boundsChanged = true;
  return found;
}

// Rebuilds on every call and touches no stored state. It returns true even without locators, in
// which case box is simply left cleared, so the result does not tell whether there was a point.
bool CfcScene::GetRobustLocatorBox(CdnBox3D& box) const {
  box.Clear();
  std::vector<double> coords[3];
  if (CdnDatabase* db = GetDatabase())
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      auto* locator = dynamic_cast<CsgLocator*>(it.Current());
      Vec p;
      if (!locator || !LocatorWorldPoint(locator, p)) continue;
      for (int a = 0; a < 3; ++a)
        coords[a].push_back(p[a]);
      // The point was pushed just above, so a count of one means this is the first and starts the
      // box.
      if (coords[0].size() == 1)
        box = PointBox(p);
      else
        box.Extend(p);
    }
  if (coords[0].size() >= 2) box.Extend(RobustBox(coords[0], coords[1], coords[2]));
  return true;
}

// Locators enter as one point box at their mean position, so their spread does not widen the view,
// while each camera centre does. With locators, what box holds on entry is extended rather than
// replaced. Without a database it is left untouched.
bool CfcScene::GetContentBox(CdnBox3D& box) const {
  // Locators and cameras only: the meshes' extents are not framed.
  CdnDatabase* db = GetDatabase();
  if (!db) return true;
  Vec sum(0, 0, 0);
  int locators = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* locator = dynamic_cast<CsgLocator*>(it.Current())) {
      sum = sum + locator->PointToWorld(locator->GetLocalOrigin());
      ++locators;
    }
  // Origins at x 0, 2 and 10 give a mean of 4. The count test also keeps the division away from
  // zero.
  if (locators > 0) box.Extend(PointBox(sum * (1.0 / locators)));
  // When the locators have set the box, cameras must extend it; otherwise the first camera starts
  // it.
  bool first = locators == 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current())) {
      const Vec p = camera->PointToWorld({0, 0, 0});
      if (first)
        box = PointBox(p);
      else
        box.Extend(p);
      first = false;
    }
  return true;
}

// For kinds 9 and 12, drawn manual locators take over: only they can be picked, and the general
// locator switch is not asked. In the other cases that switch must be on, and then the switch for
// the locator's own sort decides.
bool CfcScene::LocatorPickable(const CsgLocator* node, const CsgDrawContext* ctx, int kind) {
  if (!node->IsShown()) return false;
  const bool automatic = node->IsAutoLocator();
  if ((kind == 9 || kind == 12) && ctx->GetDrawManualLocators()) return !automatic;
  if (!ctx->GetDrawLocators()) return false;
  return automatic ? ctx->GetDrawAutoLocators() : ctx->GetDrawManualLocators();
}

// Sends locator kinds through its own nearest-to-cursor search and the remaining kinds to
// CsgScene::Pick. A null pickKind counts as kind 0, and kind 2 never hits.
bool CfcScene::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut, Vec* hitPointOut,
                    int* pickKind, std::int32_t* subIdOut, const CsgTransformed* exclude1,
                    const CsgTransformed* exclude2) {
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 2) return false;
  const bool locatorKind = kind == 9 || kind == 10 || (kind == 11 && ctx->GetDrawAutoLocators()) ||
                           (kind == 12 && ctx->GetDrawManualLocators());
  // Kinds 11 and 12 must not fall back to the base pick when their locators are not drawn; they
  // report no hit instead.
  if (kind == 11 || kind == 12) {
    if (!locatorKind) return false;
  } else if (!locatorKind) {
    return CsgScene::Pick(point, ctx, nodeOut, hitPointOut, pickKind, subIdOut, exclude1, exclude2);
  }
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  bool hit = false;
  // The hit flag lets the first candidate through whatever its distance, so this start value is
  // never decisive.
  double best = 3.4028234663852886e38;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!node || !LocatorPickable(node, ctx, kind)) continue;
    Vec p(0, 0, 0);
    // The node fills local values, so a candidate that loses on distance does not overwrite the
    // caller's hit point or sub id.
    std::int32_t sub = 0;
    if (!node->Pick(point, ctx, &p, pickKind, &sub)) continue;
    const double world[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> pixel = ctx->WorldToViewport(world);
    // Nearness is measured in viewport pixels, not in depth. A hit projected to (103, 204) for a
    // cursor at (100, 200) is 5 away.
    const double d = std::hypot(pixel.x - point.x, pixel.y - point.y);
    // On equal distance the earlier entity in database order stays chosen.
    if (hit && d >= best) continue;
    best = d;
    hit = true;
    if (nodeOut) *nodeOut = node;
    if (hitPointOut) *hitPointOut = p;
    if (subIdOut) *subIdOut = sub;
  }
  return hit;
}

// Only kind 9 is gathered here. Kinds 11 and 12 go to the base class once their draw switch is on,
// as do the other kinds, kind 10 included, which Pick handles itself.
bool CfcScene::PickInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                          int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                          const CsgTransformed* exclude2) {
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 11 && !ctx->GetDrawAutoLocators()) return false;
  if (kind == 12 && !ctx->GetDrawManualLocators()) return false;
  if (kind != 9) return CsgScene::PickInRect(rect, ctx, nodesOut, pickKind, subIdsOut, exclude1, exclude2);
  CdnDatabase* db = GetDatabase();
  if (!db || !ctx->GetDrawLocators()) return false;
  bool hit = false;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!node || node == exclude1 || node == exclude2 || !node->IsShown()) continue;
    if (!(node->IsAutoLocator() ? ctx->GetDrawAutoLocators() : ctx->GetDrawManualLocators())) continue;
    // Unlike Pick, this collects from each matching locator, so the loop goes on after a hit. The
    // output lists are not cleared here.
    if (AppendRectHits(node, rect, ctx, pickKind, nodesOut, subIdsOut)) hit = true;
  }
  return hit;
}

namespace {

// The mesh's local box in world space, its sizes positive.
CdnBox3D QueriesMeshWorldBox(CsgMesh* mesh) {
  CdnBox3D world = mesh->GetBoundingBox(false).Transformed(mesh->GetWorldMatrix());
  for (double& s : world.size)
    s = std::fabs(s);
  return world;
}

// A box grown point by point: the first point starts it as a point box.
struct QueriesBoxBuilder {
  // A reference, so the box must outlive the builder, and results land directly in the caller's
  // variable.
  CdnBox3D& box;
  bool found = false;
  void Add(const CsgScene::Vec& p) {
    if (found)
      box.Extend(p);
    else
      box = CfcScene::PointBox(p);
    found = true;
  }
  // Unlike Add, the first call does not replace the box but extends it, so box should be cleared
  // beforehand.
  void Merge(const CdnBox3D& other) {
    box.Extend(other);
    found = true;
  }
};

// The world points of the vertices as one box merged into the builder.
void QueriesAddVertices(QueriesBoxBuilder& builder, const CsgTransformed* node,
                        const std::vector<CdnVertex*>& vertices) {
  // Without this return an untouched box would be merged and found would be set for a line that
  // has no vertices.
  if (vertices.empty()) return;
  CdnBox3D own;
  QueriesBoxBuilder part{own};
  for (const CdnVertex* v : vertices)
    part.Add(node->PointToWorld(v->GetPosition()));
  builder.Merge(own);
}

}  // namespace

// A mesh with selected vertices is framed by those vertices alone, otherwise by its whole world
// box. Locators count by their origin, cameras by their centre and lines by their vertices; null
// entries and other types are skipped. False means nothing contributed and box is cleared.
bool CfcScene::GetNodesBox(const std::vector<CdnEntity*>& nodes, CdnBox3D& box) const {
  box.Clear();
  QueriesBoxBuilder builder{box};
  for (CdnEntity* e : nodes) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(e)) {
      std::vector<CdnVertex*> selected;
      mesh->GetSelectedVertices(selected);
      if (selected.empty()) {
        const CdnBox3D world = QueriesMeshWorldBox(mesh);
        // The first mesh box is assigned, so it is taken exactly as computed; later ones are
        // merged.
        if (builder.found)
          builder.Merge(world);
        else {
          box = world;
          builder.found = true;
        }
      } else {
        for (const CdnVertex* v : selected)
          builder.Add(mesh->PointToWorld(v->GetPosition()));
      }
    } else if (auto* locator = dynamic_cast<CsgLocator*>(e)) {
      builder.Add(locator->PointToWorld(locator->GetLocalOrigin()));
    } else if (auto* line = dynamic_cast<CsgLine*>(e)) {
      QueriesAddVertices(builder, line, line->GetVertices());
    } else if (auto* camera = dynamic_cast<CsgCamera*>(e)) {
      builder.Add(camera->PointToWorld({0, 0, 0}));
    }
  }
  return builder.found;
}

bool CfcScene::GetSelectionBox(CdnBox3D& box) {
  CdnDatabase* db = GetDatabase();
  if (!IsSelectionChanged()) {
    box = m_selectionBox;
    // Only the box is stored, so whether there is a selection is asked again from the database.
    return db && db->HasSelection(4);
  }
  std::vector<CdnEntity*> selected;
  // The selection holds ids; one that no longer leads to an entity is left out.
  if (db)
    for (auto it = db->GetSelection(4); !it.IsDone(); it.Next())
      if (CdnEntity* e = db->GetEntity(it.Current())) selected.push_back(e);
  const bool found = GetNodesBox(selected, box);
  // Stored even when nothing was found, so an empty selection is not scanned again until it
  // changes.
  m_selectionBox = box;
  SetSelectionChanged(false);
  return found;
}

// Frames faces of the first selected mesh only. A mapping group under edit takes precedence over
// the selected faces, and -1 means there is none. The early false returns leave the changed flag
// raised, so the next call tries again.
bool CfcScene::GetSelectedFacesBox(CdnBox3D& box) {
  if (!IsSelectionChanged()) {
    box = m_selectionBox;
    return true;
  }
  box.Clear();
  std::vector<CsgMesh*> meshes;
  GetSelectedMeshes(meshes);
  if (meshes.empty()) return false;
  CsgMesh* mesh = meshes.front();
  std::vector<CdnFace*> faces;
  const std::int32_t group = GetFirstMappingGroupToEdit();
  if (group != -1)
    mesh->GetFacesOfGroup(group, faces);
  else
    mesh->GetSelectedFaces(faces);
  if (faces.empty()) return false;
  std::vector<CdnVertex*> vertices;
  mesh->GetVerticesOfFaces(faces, vertices);
  QueriesBoxBuilder builder{box};
  for (const CdnVertex* v : vertices)
    builder.Add(mesh->PointToWorld(v->GetPosition()));
  m_selectionBox = box;
  SetSelectionChanged(false);
  return builder.found;
}

// Tries three sources in turn: the locator's own point, a 3D marker in the given camera, then an
// image marker. An image marker gives a direction but no depth, so the result lies one unit from
// the camera centre. On failure out is not written.
bool CfcScene::GetLocatorPoint(const CsgCamera* camera, const CsgLocator* locator, Vec& out) const {
  if (!camera || !locator) return false;
  if (LocatorWorldPoint(locator, out)) return true;
  const CdnMarker* marker = locator->GetMarkerInCamera(camera);
  if (!marker) return false;
  if (marker->is3D) {
    double x = 0, y = 0, z = 0;
    marker->GetPosition(x, y, z);
    out = camera->CameraPointToWorld({x, y, z});
    return true;
  }
  double x = 0, y = 0;
  marker->GetImagePoint(x, y);
  const Vec eye = camera->PointToWorld({0, 0, 0});
  const Vec ray = camera->ImagePointToWorld({x, y}) - eye;
  const double length = ray.Length();
  // Written as a negation so that a NaN length is refused along with zero, before the division
  // below.
  if (!(length > 0)) return false;
  // A ray of (0, 3, 4) has length 5 and adds (0, 0.6, 0.8) to the eye.
  out = eye + ray / length;
  return true;
}

// Needs a Cfc3DView that is on its shot and has a shot camera; otherwise it returns false and
// leaves out alone.
bool CfcScene::GetShotRayPoint(const CdnToolEvent& event, Vec& out) const {
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  if (!view || !view->HasShotCamera() || !view->IsOnShot() || !view->GetShotCamera()) return false;
  CsgCamera* shot = view->GetShotCamera();
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> pixel = ctx->FlipY(CdnVect2<double>(event.x, event.y));
  // With an ordinary camera outside stitch display, the viewport's pick ray gives the direction.
  // It is applied from the shot's centre, not from the ray's own start.
  if (!dynamic_cast<CsgCubicCamera*>(view->GetCamera()) && !m_stitchDisplayMode) {
    const CsgPickRay ray = ctx->GetPickRay(pixel.x, pixel.y);
    out = shot->PointToWorld({0, 0, 0}) + ray.direction;
    return true;
  }
  CdnDatabase* db = GetDatabase();
  // Cubic cameras and stitch display convert the pixel through the shot's own record, so a shot
  // the database does not know ends the call.
  CdnShot* record = db ? db->GetShot(shot->GetShotId()) : nullptr;
  if (!record) return false;
  const CdnMarker marker = ctx->ViewportPointToShotMarker(pixel, *record);
  double x = 0, y = 0, z = 0;
  marker.GetPosition(x, y, z);
  out = shot->CameraPointToWorld({x, y, z});
  return true;
}

}  // namespace editor
}  // namespace zp
