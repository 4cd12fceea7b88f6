// Cfc3DView: turning the camera towards a point, the selection or a face,
// and the rectangle pick of the tools' rectangle tracker.
#include "editor/Cfc3DView.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnApplication.h"
#include "geometry/CdnQuaternion.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <algorithm>
#include <cmath>

namespace zp {
// Brings a point, the selection or a face into view, and gathers what lies in a dragged rectangle.
// LookAtLocator and LookAtSelection lead to LookAtPoint, which starts from the pose of
// m_shotCamera and writes the result into m_camera. A view on an ordinary photo goes through
// CentreOnPointInPhoto instead, which shifts the visible window over the image plane.
// CenterOnSelection picks between these by the kind of shot, and in a free view edits m_camera
// directly.
inline namespace editor {

namespace {

using FramingVec = CdnVect3<double>;

// Turns the transform (its rotation pivot at the camera) so that its local
// direction `from`, taken to world, lies along `to`.
void FramingTurn(CsgTransformParams& transform, const FramingVec& to) {
  const FramingVec from = transform.TransformDirection({0, 0, -1});
  // A vector too short to give a direction leaves the transform as it is. LookAtPoint meets this
  // when the target lies straight along the up axis, where nothing perpendicular to it remains.
  if (to.Length() <= 1e-12 || from.Length() <= 1e-12) return;
  transform.SetRotationContinuous(EulerXYZFromQuaternion(QuaternionFromTwoVectors(from, to)));
}

// The first entity of the scene's selection (kind 4), or null.
CdnEntity* FramingFirstSelected(CfcScene* scene) {
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!db) return nullptr;
  auto it = db->GetSelection(4);
  return it.IsDone() ? nullptr : db->GetEntity(it.Current());
}

}  // namespace

void Cfc3DView::LookAtPoint(double x, double y, double z) {
  if (!m_camera || !m_shotCamera) return;
  const FramingVec target(x, y, z);
  CsgTransformParams transform = m_shotCamera->GetTransform();
  transform.SetRotationPivotKeepingPosition({0, 0, 0});
  const FramingVec up = m_shotCamera->DirectionToWorld({0, 1, 0});
  const FramingVec position = m_shotCamera->PointToWorld({0, 0, 0});
  // Turn about the up axis towards the part of the target direction
  // perpendicular to it, then tilt onto the target.
  const FramingVec v = target - position;
  // The squared length lets up be other than a unit vector, and the test keeps a zero up out of
  // the division. With up (0, 2, 0) and v (3, 4, 0), the dot product 8 over 4 takes off twice up
  // and leaves (3, 0, 0).
  const double upLength2 = up.Dot(up);
  if (upLength2 > 0) FramingTurn(transform, v - up * (v.Dot(up) / upLength2));
  FramingTurn(transform, target - transform.TransformPoint({0, 0, 0}));
  m_camera->GetTransform() = transform;
}

void Cfc3DView::LookAtLocator(CsgLocator* locator) {
  CfcScene* scene = EditorScene();
  CsgScene::Vec p;
  if (scene && scene->GetLocatorPoint(m_shotCamera, locator, p)) LookAtPoint(p.x, p.y, p.z);
}

void Cfc3DView::LookAtSelection() {
  CfcScene* scene = EditorScene();
  CdnBox3D box;
  // Nothing selected in the scene (a photo of the strip, say): nothing to
  // look at, rather than the world's origin.
  if (!scene || !scene->GetSelectionBox(box)) return;
  // A view on an ordinary photo shows it in its own frame: turned away from
  // the photo's pose it would slide the model off the photo. It is centred
  // on the point instead, as CenterOnSelection does.
  if (m_onShot && m_camera && m_camera->GetShotId() != -1) {
    CdnDatabase* db = scene->GetDatabase();
    CdnShot* shot = db ? db->GetShot(m_camera->GetShotId()) : nullptr;
    if (shot && shot->GetKind() == ShotPlane) {
      // The result is ignored: a centre behind the camera or outside the photo's window leaves the
      // view as it was, and no turn follows.
      CentreOnPointInPhoto(box.GetCentre());
      return;
    }
  }
  LookAtPoint(box.centre[0], box.centre[1], box.centre[2]);
}

bool Cfc3DView::CentreOnPointInPhoto(const CdnVect3<double>& world) {
  const FramingVec local = m_camera->PointFromWorld(world);
  // The camera looks along its negative z axis. The negated test also refuses a NaN, and a z of 0
  // never reaches the division below.
  if (!(local.z < 0)) return false;
  // Similar triangles: with an image plane distance of 5, the local point (2, 1, -10) gives k =
  // 0.5 and lands at (1, 0.5).
  const double k = -m_camera->GetImagePlaneDistance() / local.z;
  const double px = local.x * k, py = local.y * k;
  double l, r, b, t;
  m_camera->GetImageWindow(l, r, b, t);
  // The window's sides may come in either order, hence min and max. A point exactly on an edge
  // counts as outside.
  if (!(px > std::min(l, r) && px < std::max(l, r) && py > std::min(b, t) && py < std::max(b, t))) return false;
  EditVisibleWindow([px, py](CsgShotCamEditor& editor) { editor.CentreOn({px, py}); });
  return true;
}

void Cfc3DView::CenterOnSelection() {
  CfcScene* scene = EditorScene();
  if (!scene || !m_camera) return;
  CdnEntity* first = FramingFirstSelected(scene);
  auto* locator = dynamic_cast<CsgLocator*>(first);
  // With a camera neither solved nor free, only a locator whose point can be found goes on. The
  // point itself serves just as that test.
  if (!m_camera->IsCalibratedOrFree()) {
    CsgScene::Vec p;
    if (!locator || !scene->GetLocatorPoint(m_shotCamera, locator, p)) return;
  }
  if (m_onShot && first) {
    CdnDatabase* db = scene->GetDatabase();
    CdnShot* shot = db ? db->GetShot(m_camera->GetShotId()) : nullptr;
    const bool ordinary = shot && shot->GetKind() == ShotPlane;
    if (locator) {
      if (ordinary) {
        FramingVec point;
        const CdnMarker* marker = locator->GetMarkerInCamera(m_camera.get());
        if (marker && marker->is3D) {
          double x = 0, y = 0, z = 0;
          marker->GetPosition(x, y, z);
          point = m_camera->CameraPointToWorld({x, y, z});
        } else if (marker) {
          double x = 0, y = 0;
          marker->GetImagePoint(x, y);
          point = m_camera->ImagePointToWorld({x, y});
        } else {
          point = locator->PointToWorld(locator->GetLocalOrigin());
        }
        CentreOnPointInPhoto(point);
      } else {
        LookAtLocator(locator);
      }
    } else {
      CdnBox3D box;
      scene->GetSelectionBox(box);
      if (ordinary)
        CentreOnPointInPhoto(box.GetCentre());
      else
        LookAtSelection();
    }
  } else if (!m_onShot && first) {
    CdnBox3D box;
    scene->GetSelectionBox(box);
    CsgFreeCamEditor editor(m_camera.get());
    editor.LookAt(box.GetCentre(), {0, 0, 0});
    editor.SetFocalWindow(editor.GetFocalLength(32.0), 32.0);
  }
  Refresh();
}

CdnVect3<double> Cfc3DView::FaceAlignmentUp(const CdnVect3<double>& normal, const CdnVect3<double>& preferredUp) {
  FramingVec up = preferredUp;
  // An up along the normal has no part left in the face's plane, so another axis takes over.
  // Normal and up both (0, 0, 1) give (1, 0, 0); both (1, 0, 0) fail the second test too and give
  // (0, 0, 1), as does a zero normal.
  if (normal.Cross(up).Length() < 0.001) {
    up = {1, 0, 0};
    if (normal.Cross(up).Length() < 0.001) up = {0, 0, 1};
  }
  const double n2 = normal.Dot(normal);
  // Takes off the part along the normal: for normal (0, 0.6, 0.8) and up (0, 0, 1) it leaves (0,
  // -0.48, 0.36), which is scaled to (0, -0.8, 0.6) below.
  if (n2 > 0) up = up - normal * (up.Dot(normal) / n2);
  const double length = up.Length();
  return length > 0 ? up / length : up;
}

void Cfc3DView::AlignToSelectedFace() {
  CfcScene* scene = EditorScene();
  if (!scene || !m_camera) return;
  std::vector<CdnFace*> faces;
  CsgMesh* mesh = nullptr;
  if (scene->GetSelectionMode() == 8) {
    std::vector<CsgMesh*> meshes;
    scene->GetSelectedMeshes(meshes);
    if (!meshes.empty()) {
      mesh = meshes.front();
      mesh->GetSelectedFaces(faces);
    }
  } else if (scene->GetSelectionMode() == 128) {
    if (CdnMaterial* material = scene->GetSelectedTexturableColorMaterial()) {
      std::vector<CsgMesh*> meshes;
      scene->CollectMeshesWithMaterial(material, meshes);
      for (CsgMesh* candidate : meshes) {
        scene->CollectFacesOfMaterialOnMesh(candidate, material, faces);
        // The search ends at the first mesh that adds faces, so they all belong to the mesh kept
        // with them, whose transform later takes the first face's centre and normal to world.
        if (!faces.empty()) {
          mesh = candidate;
          break;
        }
      }
    }
  }
  if (!mesh || faces.empty()) return;
  const FramingVec centre = mesh->PointToWorld(faces.front()->GetCenter());
  FramingVec n = mesh->DirectionToWorld(faces.front()->GetNormal());
  if (n.Length() <= 0) return;
  n = n / n.Length();
  FramingVec preferred(0, 0, 1);
  if (CdnPreferencesKernel* preferences = CdnApplication::GetPreferencesKernel()) {
    const auto axis = preferences->GetUpAxisVector();
    preferred = {axis[0], axis[1], axis[2]};
  }
  CsgFreeCamEditor(m_camera.get()).AimAt(centre, -n, FaceAlignmentUp(n, preferred));
  update();
}

bool Cfc3DView::PickInRect(const CdnVect2<int>& corner1, const CdnVect2<int>& corner2,
                           std::vector<CsgTransformed*>& result, int pickKind) {
  CfcScene* scene = EditorScene();
  if (!scene || !m_context) return false;
  // The corners may come from a drag in any direction, and flipping reverses their order in y, so
  // min and max are taken afterwards.
  const CdnVect2<int> a = m_context->FlipY(corner1), b = m_context->FlipY(corner2);
  CsgPickRect rect;
  rect.left = std::min(a.x, b.x);
  rect.right = std::max(a.x, b.x);
  rect.top = std::min(a.y, b.y);
  rect.bottom = std::max(a.y, b.y);
  std::vector<std::int32_t> subIds;
  // pickKind is this method's own copy, so a change made through the pointer does not reach the
  // caller. The sub-ids are dropped, and result is not emptied here beforehand.
  const bool hit = scene->PickInRect(rect, m_context.get(), result, &pickKind, subIds, nullptr, nullptr);
  return hit && !result.empty();
}

}  // namespace editor
}  // namespace zp
