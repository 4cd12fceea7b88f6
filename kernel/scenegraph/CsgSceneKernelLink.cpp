#include "kernel/scenegraph/CsgSceneKernelLink.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "geometry/camera/RotationParams.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <cstdio>

namespace zp {
inline namespace scenegraph_kernel {

namespace {

template <class T> std::vector<T*> ElementsOfKind(const std::vector<CdnElementNamed*>& elements) {
  std::vector<T*> out;
  for (CdnElementNamed* e : elements)
    if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
  return out;
}

template <class T> std::vector<CdnElementNamed*> AsNamedElements(const std::vector<T*>& elements) {
  return std::vector<CdnElementNamed*>(elements.begin(), elements.end());
}

}  // namespace

CsgMaterialMgr* CsgSceneKernelLink::GetMaterialMgr() { return m_scene; }

int CsgSceneKernelLink::GetSelectionMode() const { return m_scene->GetSelectionMode(); }

void CsgSceneKernelLink::CollectSelectedEntities(std::vector<CdnEntity*>& out) {
  m_scene->CollectSelectedEntities(out);
}

void CsgSceneKernelLink::SelectEntity(CdnEntity* node, bool notify) { m_scene->SelectEntity(node, notify); }

void CsgSceneKernelLink::SelectEntities(const std::vector<CdnEntity*>& nodes, bool notify) {
  m_scene->SelectEntities(nodes, notify);
}

void CsgSceneKernelLink::DeselectEntities(const std::vector<CdnEntity*>& nodes, bool notify) {
  m_scene->DeselectEntities(nodes, notify);
}

void CsgSceneKernelLink::SelectMaterials(const std::vector<CdnElementNamed*>& elements, bool notify) {
  m_scene->SelectMaterials(ElementsOfKind<CdnMaterial>(elements), notify);
  const std::vector<CdnMappingGroup*> groups = ElementsOfKind<CdnMappingGroup>(elements);
  CdnDatabase* db = m_scene->GetDatabase();
  if (groups.empty() || !db) return;
  CdnSelectionChangeNotifier change(CdnSelectionChangeNotifier::Added);
  if (notify) m_scene->TakeSelectionSnapshot(change, false);
  for (CdnMappingGroup* group : groups) {
    group->SetSelected(true);
    db->AddToSelection(group->GetId());
  }
  m_scene->SetSelectionChanged(true);
  if (!notify) return;
  m_scene->TakeSelectionSnapshot(change, true);
  Publish(&change);
  CsgSelectionChangedNotifier changed;
  Publish(&changed);
}

void CsgSceneKernelLink::DeselectMaterials(const std::vector<CdnElementNamed*>& materials, bool notify) {
  m_scene->DeselectMaterials(ElementsOfKind<CdnMaterial>(materials), notify);
}

void CsgSceneKernelLink::DeselectMappingGroups(const std::vector<CdnElementNamed*>& groups, bool notify) {
  m_scene->DeselectMappingGroups(ElementsOfKind<CdnMappingGroup>(groups), notify);
}

std::vector<CdnElementNamed*> CsgSceneKernelLink::GetSelectedMaterials() {
  std::vector<CdnMaterial*> materials;
  m_scene->GetSelectedMaterials(materials);
  return AsNamedElements(materials);
}

std::vector<CdnElementNamed*> CsgSceneKernelLink::GetSelectedMappingGroups() {
  std::vector<CdnMappingGroup*> groups;
  m_scene->GetSelectedMappingGroups(groups);
  return AsNamedElements(groups);
}

CdnTopoMesh* CsgSceneKernelLink::GetTopoMesh(CdnEntity* node) {
  auto* mesh = dynamic_cast<CsgMesh*>(node);
  return mesh ? &mesh->GetTopoMesh() : nullptr;
}

void CsgSceneKernelLink::InvalidateMeshCaches(CdnEntity* mesh) {
  if (auto* m = dynamic_cast<CsgMesh*>(mesh)) m->InvalidateCaches();
}

void CsgSceneKernelLink::InvertNormals(CdnEntity* mesh, bool selectedRegions) {
  if (auto* m = dynamic_cast<CsgMesh*>(mesh)) m->InvertNormals(selectedRegions);
}

void CsgSceneKernelLink::SelectMeshFace(CdnEntity* mesh, std::int32_t index, bool on) {
  auto* m = dynamic_cast<CsgMesh*>(mesh);
  if (!m) return;
  m->SelectFace(index, on);
  m->SelectFaceUVs(index, on);
}

void CsgSceneKernelLink::ClearMeshSelection(CdnEntity* mesh) {
  if (auto* m = dynamic_cast<CsgMesh*>(mesh)) m->ClearSelection();
}

bool CsgSceneKernelLink::IsLocatorNode(const CdnEntity* node) const {
  return dynamic_cast<const CsgLocator*>(node) != nullptr;
}

bool CsgSceneKernelLink::GetWorldSpaceFrame(CdnEntity* worldSpace, CsgTransformParams& params, double& scaleRatio) {
  auto* ws = dynamic_cast<CsgWorldSpace*>(worldSpace);
  if (!ws) return false;
  params = ws->GetTransform();
  scaleRatio = ws->GetValidatedDistance() != 0 ? ws->GetReferenceDistance() / ws->GetValidatedDistance() : 1.0;
  return true;
}

namespace {

using LinkVec = CdnVect3<double>;

// The map of a world point into the world space (forward) or back (undo).
struct WorldSpaceMap {
  LinkVec origin;
  CdnMatrix33 r, rt;
  double s = 1.0;
  bool undo = false;

  LinkVec Apply(const LinkVec& x) const { return undo ? (r * x) / s + origin : (rt * (x - origin)) * s; }
};

// Moves a node's placement: its translation by the map, turned by Rt (R on
// undo), scaled by h unless a camera. Mesh pivots go to the node's origin
// for the move and come back after it, keeping the node in place.
void MoveNodeIntoWorldSpace(CsgTransformed* node, const WorldSpaceMap& map, const LinkVec& turn, double h,
                            bool isCamera) {
  CsgTransformParams& t = node->GetTransform();
  const bool isMesh = dynamic_cast<CsgMesh*>(node) != nullptr;
  const LinkVec rotationPivot = t.GetRotationPivot(), scalePivot = t.GetScalePivot();
  if (isMesh) {
    const LinkVec q = t.InverseTransformPoint(t.GetTranslation());
    t.SetRotationPivotKeepingPosition(q);
    t.SetScalePivotKeepingPosition(q);
  }
  t.SetTranslation(map.Apply(t.GetTranslation()));
  t.SetRotationContinuous(turn);
  if (!isCamera) t.MultiplyScale({h, h, h});
  if (isMesh) {
    t.SetRotationPivotKeepingPosition(rotationPivot);
    t.SetScalePivotKeepingPosition(scalePivot);
    static_cast<CsgMesh*>(node)->InvalidateCaches();
  }
}

}  // namespace

// Shot frames, locators and nodes are changed in place (the validating
// action's Do and Undo call this); the kernel refreshes its items after.
void CsgSceneKernelLink::ReexpressInWorldSpace(CdnEntity* worldSpaceEntity, const CsgTransformParams& params,
                                               double scaleRatio, bool undo) {
  auto* worldSpace = dynamic_cast<CsgWorldSpace*>(worldSpaceEntity);
  CdnDatabase* db = m_scene ? m_scene->GetDatabase() : nullptr;
  if (!worldSpace || !db || !(scaleRatio > 0)) return;

  WorldSpaceMap map;
  map.origin = params.GetTranslation();
  const LinkVec angles = params.GetRotation();
  double r[9];
  RotationFromEulerXYZ(r, &angles.x, &angles.y, &angles.z);
  map.r = CdnMatrix33::FromArray(r);
  map.rt = map.r.Transposed();
  map.s = scaleRatio;
  map.undo = undo;
  LinkVec inverseAngles;
  double rt[9];
  map.rt.ToArray(rt);
  EulerXYZFromRotation(rt, &inverseAngles.x, &inverseAngles.y, &inverseAngles.z);
  const double h = undo ? 1.0 / scaleRatio : scaleRatio;
  const LinkVec turn = undo ? angles : inverseAngles;

  worldSpace->MultiplyScale(h);

  // Shot frames: the rotation is camera-to-world (columns are the camera's
  // axes in the world), so the frame turns by Rt on the left (R on undo).
  for (CdnMapIterator<CdnShot*> it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnCamera& camera = it.Current()->GetCamera();
    bool valid = false;
    CdnCamParam frame;
    if (!camera.GetValid(valid, -1) || !valid || !camera.GetCamParam(frame, -1)) continue;
    frame.position = map.Apply(frame.position);
    frame.rotation = (undo ? map.r : map.rt) * frame.rotation;
    camera.SetCamParam(frame, -1);
  }

  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgTransformed*>(it.Current());
    if (!node || node == worldSpace) continue;
    auto* camera = dynamic_cast<CsgCamera*>(node);
    auto* locator = dynamic_cast<CsgLocator*>(node);
    if (auto* line = dynamic_cast<CsgLine*>(node)) {
      // Line points and their snap records are mapped through world
      // coordinates; the line node itself stays.
      for (CdnVertex* v : line->GetVertices()) {
        const LinkVec p = line->PointFromWorld(map.Apply(line->PointToWorld(v->GetPosition())));
        v->x = p.x;
        v->y = p.y;
        v->z = p.z;
      }
      for (int i = 0; i < int(line->GetElements().size()); ++i)
        line->SetElementPoint(i, map.Apply(line->GetElements()[std::size_t(i)].point));
      continue;
    }
    if (!camera && !locator && !dynamic_cast<CsgMesh*>(node) && !dynamic_cast<CsgCompactMesh*>(node)) continue;
    // Rulers are meshes: their points are node coordinates and follow the
    // node, which maps each of them once.
    MoveNodeIntoWorldSpace(node, map, turn, h, camera != nullptr);
    // A point without a position (placed in one photo only) keeps none.
    if (locator)
      if (CdnLocator* point = locator->GetLocator(); point && point->hasPosition)
        point->position = node->GetTransform().GetTranslation();
    if (auto* cubic = dynamic_cast<CsgCubicCamera*>(node)) cubic->SetFirstFaceTransform(*cubic);
  }

  std::int32_t a = -1, b = -1;
  if (worldSpace->GetScaleLocators(a, b)) {
    auto* la = dynamic_cast<CsgLocator*>(db->GetEntity(a));
    auto* lb = dynamic_cast<CsgLocator*>(db->GetEntity(b));
    if (la && lb) {
      auto pointOf = [](const CsgLocator* l) {
        const CdnLocator* located = l->GetLocator();
        return located ? located->position : l->GetTransform().GetTranslation();
      };
      worldSpace->SetValidatedDistance((pointOf(la) - pointOf(lb)).Length());
    }
  }

  worldSpace->GetTransform().Reset();

  // The map just applied, as p' = scale * rotation * (p - origin): those who
  // keep world points of their own (the animation's key frames) apply it.
  // Undo publishes the backward map, x = (1 / s) R (x' + s Rt O).
  CsgWorldSpaceChangedNotifier changed;
  const LinkVec origin = undo ? (map.rt * map.origin) * -scaleRatio : map.origin;
  changed.origin[0] = origin.x;
  changed.origin[1] = origin.y;
  changed.origin[2] = origin.z;
  (undo ? map.r : map.rt).ToArray(changed.rotation);
  changed.scale = h;
  Publish(&changed);

  worldSpace->SetReferenceDistance(worldSpace->GetValidatedDistance());
  db->NotifyChanged(true);
}

}  // namespace scenegraph_kernel
}  // namespace zp
