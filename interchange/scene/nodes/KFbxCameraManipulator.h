#pragma once
// KFbxCameraManipulator: moves a scene camera as an interactive viewer does:
// orbit around the point of interest, dolly along the line of sight, pan
// sideways, driven by pointer positions in pixels; and aims the camera at the
// centre of all (or the selected) mesh nodes. It works through the camera's
// properties and its node's "Lcl Translation" and "Lcl Rotation" only.
// Mesh control points come from the geometry library through
// KFbxSetControlPointsHook (without it framing finds no mesh and reports the
// missing hook).

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxObject.h"

#include <vector>

class KFbxCamera;
class KFbxNode;
class KFbxNodeAttribute;

// The control points of a geometry attribute (count; *points set to the first).
using KFbxControlPointsHook = int (*)(KFbxNodeAttribute* geometry, const KFbxVector4** points);
void KFbxSetControlPointsHook(KFbxControlPointsHook hook);
// The geometry's control points through the hook (0 and null without it,
// reporting the missing hook).
int KFbxGetControlPoints(KFbxNodeAttribute* geometry, const KFbxVector4** points);

enum KFbxCameraDragMode { eKFbxDragNone = 0, eKFbxDragOrbit = 1, eKFbxDragDolly = 2, eKFbxDragPan = 3 };

struct KFbxCameraDragState {
  KFbxVector2 startPoint{0.0, 0.0};
  KFbxVector4 cameraPosition{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 interestPosition{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 firstAxis{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 secondAxis{0.0, 0.0, 0.0, 1.0};
  KFbxVector4 dollyStep{0.0, 0.0, 0.0, 1.0};
  int32_t mode = eKFbxDragNone;
  KFbxCamera* camera = nullptr;  // not owned

  // Copies the node's "Lcl Translation" and the camera's "InterestPosition".
  void SyncFromCamera();
  KFbxNode* CameraNode() const;
  bool SetCameraPosition(const KFbxVector4& position);
  KFbxVector4 GetCameraPosition() const;
  KFbxVector4 GetCameraRotation() const;
  // Also moves the look-at target node; answers the last write's result.
  bool SetInterestPosition(const KFbxVector4& position);
  KFbxVector4 GetInterestPosition() const;
  bool SetRoll(double roll);
  double GetRoll() const;
  double GetTurnTable() const;
  double GetNearPlane() const;
  // (0, 0, 1) in a Z-up scene, else (0, 1, 0).
  KFbxVector4 SceneUpVector() const;
  // The node's X axis toward the interest, its Y axis up.
  bool AimCamera();
};

class KFbxCameraManipulator : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxCameraManipulator* Create(KFbxKitManager* manager, const char* name);
  static KFbxCameraManipulator* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  void Destroy(bool recursive, bool dependents) override;
  // The other manipulator's state values (camera included) into this one's.
  void Copy(const KFbxObject& other) override;

  // how 1 aims the camera at its interest; 2 puts the interest in front of it.
  void AttachCamera(KFbxCamera* camera, int how = 0);
  // False without a camera in a scene, or orbiting an orthogonal camera.
  bool StartDrag(int mode, double x, double y);
  bool DragTo(double x, double y);
  void StopDrag() { mState.mode = eKFbxDragNone; }
  int GetDragMode() const { return mState.mode; }
  void FrameAllNodes() { Frame(false); }
  void FrameSelectedNodes() { Frame(true); }
  const KFbxCameraDragState& GetState() const { return mState; }

  KFbxCameraManipulator(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  bool CameraInScene() const;
  void Frame(bool selectedOnly);

  KFbxCameraDragState mState;
};

// Helpers of the manipulator (row-vector matrices, translation in row 3).
void KFbxTransformPointF(float out[3], const KFbxDouble44 matrix, const float point[3]);
void KFbxVectorCross(double out[3], const double a[3], const double b[3]);
void KFbxVectorScale(double out[3], const double v[3], double s);
void KFbxMatrixCopy3x3(KFbxDouble44 out, const KFbxDouble44 m);
// forward := normalised (to - from), (1, 0, 0) when equal; side := normalised
// (forward x up); up' := side x forward.
void KFbxLookAtBasis(const KFbxVector4& from, const KFbxVector4& to, const KFbxVector4& up, KFbxVector4& forward,
                     KFbxVector4& upOut, KFbxVector4& side);
// Per-component bounds of the control points; components never reached are 0.
void KFbxControlPointBounds(const KFbxVector4* points, int count, KFbxVector4& minimum, KFbxVector4& maximum);
// The centre of the mesh nodes' bounding boxes moved by their "Lcl Translation"
// (single precision); found is whether any node had a mesh.
KFbxVector4 KFbxMeshNodesCenter(const std::vector<KFbxNode*>& nodes, bool& found);
