/*
 * Turns pointer positions into camera movement. StartDrag copies the camera and interest positions
 * into the drag state and prepares the axes or step of the chosen mode; DragTo then works out each
 * new position from that start, not from the previous call, so the copies must stay unchanged
 * while a drag runs. Results go straight into the properties of the camera and its node, and
 * AimCamera reads them back from there, so positions have to be written before it is called.
 * Framing uses no drag: it averages the boxes of mesh nodes, puts the interest there and turns the
 * camera toward it.
 */
#include "interchange/scene/nodes/KFbxCameraManipulator.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/math/KFbxVectorRotation.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>

namespace {

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxControlPointsHook gControlPointsHook = nullptr;

// Camera-to-interest distances up to this length count as zero; dolly and pan then take -X as the
// viewing direction instead of dividing by almost nothing.
constexpr double kDragLengthLimit = 1.1920929e-7;

double ManipulatorLength(const KFbxVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Tests the length first, so a zero vector gives a default KFbxVector4 and not a division by zero.
KFbxVector4 ManipulatorNormalised(const KFbxVector4& v) {
  const double length = ManipulatorLength(v);
  return length > 0.0 ? KFbxVector4(v[0] / length, v[1] / length, v[2] / length, 0.0) : KFbxVector4();
}

KFbxVector4 ManipulatorCross(const KFbxVector4& a, const KFbxVector4& b) {
  double out[3];
  const double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  KFbxVectorCross(out, x, y);
  return KFbxVector4(out[0], out[1], out[2], 0.0);
}

// The result is a direction, hence w = 0; the positions built in this code carry w = 1.
KFbxVector4 ManipulatorDifference(const KFbxVector4& a, const KFbxVector4& b) {
  return KFbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

double ManipulatorDot(const KFbxVector4& a, const KFbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v as a row vector times the 3x3 of m.
KFbxVector4 ManipulatorRotate(const KFbxVector4& v, const KFbxDouble44 m) {
  KFbxVector4 out(0.0, 0.0, 0.0, 0.0);
  for (int c = 0; c < 3; ++c)
    out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
  return out;
}

// The buffer starts at zero, so an invalid property reads as the origin.
KFbxVector4 ManipulatorReadVector(const KFbxProperty& property) {
  double xyz[3] = {0.0, 0.0, 0.0};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 1.0);
}

// False for an invalid property as well as for a refused write; w is dropped, since the property
// takes three numbers.
bool ManipulatorWriteVector(KFbxProperty& property, const KFbxVector4& v) {
  const double xyz[3] = {v[0], v[1], v[2]};
  return property.IsValid() && property.SetValue(xyz, eKFbxVector);
}

double ManipulatorReadNumber(const KFbxProperty& property) {
  double value = 0.0;
  if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
  return value;
}

}  // namespace

void KFbxSetControlPointsHook(KFbxControlPointsHook hook) { gControlPointsHook = hook; }

// Clears *points before anything can fail, so a caller that gets 0 from either early exit also
// holds a null pointer. The missing hook is reported even when geometry is null, because it is
// tested first.
int KFbxGetControlPoints(KFbxNodeAttribute* geometry, const KFbxVector4** points) {
  *points = nullptr;
  if (!gControlPointsHook) {
    KFbxReportMissingHook("the mesh control points (KFbxSetControlPointsHook)", "the geometry library");
    return 0;
  }
  return geometry ? gControlPointsHook(geometry, points) : 0;
}

// ---- helpers ----

void KFbxTransformPointF(float out[3], const KFbxDouble44 m, const float p[3]) {
  // Collected in a temporary so that out and p may be the same array; writing out[0] directly
  // would spoil the input of the next two components.
  float result[3];
  for (int i = 0; i < 3; ++i)
    result[i] = float(p[0] * float(m[0][i]) + p[1] * float(m[1][i]) + p[2] * float(m[2][i]) + float(m[3][i]));
  for (int i = 0; i < 3; ++i)
    out[i] = result[i];
}

// The full product is computed before out is written, so out may be a or b.
void KFbxVectorCross(double out[3], const double a[3], const double b[3]) {
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int i = 0; i < 3; ++i)
    out[i] = r[i];
}

void KFbxVectorScale(double out[3], const double v[3], double s) {
  for (int i = 0; i < 3; ++i)
    out[i] = v[i] * s;
}

// Row 3 and column 3 of out keep their values, so the caller has to fill them.
void KFbxMatrixCopy3x3(KFbxDouble44 out, const KFbxDouble44 m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = m[r][c];
}

// Example: from the origin to (0, 0, -5) with up (0, 1, 0) gives forward (0, 0, -1), side (1, 0,
// 0) and upOut (0, 1, 0). side needs normalising because forward x up gets shorter as the two
// approach each other; upOut does not, being the product of two perpendicular unit vectors. An up
// parallel to forward leaves no side direction to normalise.
void KFbxLookAtBasis(const KFbxVector4& from, const KFbxVector4& to, const KFbxVector4& up, KFbxVector4& forward,
                     KFbxVector4& upOut, KFbxVector4& side) {
  const KFbxVector4 d = ManipulatorDifference(to, from);
  forward = ManipulatorLength(d) > 0.0 ? ManipulatorNormalised(d) : KFbxVector4(1.0, 0.0, 0.0, 0.0);
  side = ManipulatorNormalised(ManipulatorCross(forward, up));
  upOut = ManipulatorCross(side, forward);
}

void KFbxControlPointBounds(const KFbxVector4* points, int count, KFbxVector4& minimum, KFbxVector4& maximum) {
  constexpr double kStart = 3.4028234663852886e38;
  double low[3] = {kStart, kStart, kStart}, high[3] = {-kStart, -kStart, -kStart};
  for (int i = 0; points && i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      // The running bound is the first argument on purpose: std::min and std::max return it when
      // the comparison with a NaN is false, so NaN components are passed over.
      low[c] = std::min(low[c], points[i][c]);
      high[c] = std::max(high[c], points[i][c]);
    }
  // A bound still at its start value was never reached, as with a null array or a count of 0, and
  // becomes 0.
  for (int c = 0; c < 3; ++c) {
    minimum[c] = low[c] == kStart ? 0.0 : low[c];
    maximum[c] = high[c] == -kStart ? 0.0 : high[c];
  }
}

// Averages the two box corners of each mesh node, so every mesh weighs the same whatever its size;
// this is not the centre of one box around all of them. Example: boxes from -1 to 1 in x on nodes
// at x = 0 and x = 10 sum to -1 + 1 + 9 + 11 = 20, and 20 / 4 = 5. Null nodes and nodes with
// another attribute are skipped.
KFbxVector4 KFbxMeshNodesCenter(const std::vector<KFbxNode*>& nodes, bool& found) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int count = 0;
  for (KFbxNode* node : nodes) {
    KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (!attribute || attribute->GetAttributeType() != eKFbxMesh) continue;
    const KFbxVector4* points = nullptr;
    const int pointCount = KFbxGetControlPoints(attribute, &points);
    KFbxVector4 low, high;
    KFbxControlPointBounds(points, pointCount, low, high);
    double moved[4][4];
    // Only the node's translation enters the matrix; its rotation and scaling do not affect the
    // box.
    KFbxMatrixSetIdentity(moved);
    const KFbxVector4 t = ManipulatorReadVector(node->LclTranslation);
    for (int c = 0; c < 3; ++c)
      moved[3][c] = t[c];
    for (const KFbxVector4* corner : {&low, &high}) {
      const float p[3] = {float((*corner)[0]), float((*corner)[1]), float((*corner)[2])};
      float out[3];
      KFbxTransformPointF(out, moved, p);
      for (int c = 0; c < 3; ++c)
        sum[c] += out[c];
    }
    ++count;
  }
  found = count > 0;
  // Two corners were added per mesh, hence 2 * count; the lower limit of 1 avoids a division by
  // zero when no mesh was found, and the result is then the origin.
  const float factor = 1.0f / float(2 * std::max(count, 1));
  return KFbxVector4(sum[0] * factor, sum[1] * factor, sum[2] * factor, 1.0);
}

// ---- state ----

KFbxNode* KFbxCameraDragState::CameraNode() const { return camera ? camera->GetNode(0) : nullptr; }

// Refreshes only the two positions; mode, start point, axes and dolly step stay as they are.
void KFbxCameraDragState::SyncFromCamera() {
  cameraPosition = GetCameraPosition();
  interestPosition = GetInterestPosition();
}

bool KFbxCameraDragState::SetCameraPosition(const KFbxVector4& position) {
  KFbxNode* node = CameraNode();
  return node && ManipulatorWriteVector(node->LclTranslation, position);
}

// The origin when there is no camera or it has no node, so callers need no null test of their own
// before reading.
KFbxVector4 KFbxCameraDragState::GetCameraPosition() const {
  KFbxNode* node = CameraNode();
  return node ? ManipulatorReadVector(node->LclTranslation) : KFbxVector4(0.0, 0.0, 0.0, 1.0);
}

KFbxVector4 KFbxCameraDragState::GetCameraRotation() const {
  KFbxNode* node = CameraNode();
  return node ? ManipulatorReadVector(node->LclRotation) : KFbxVector4(0.0, 0.0, 0.0, 1.0);
}

// Writes the same point to the camera's property and to the look-at target, if the node has one,
// to keep both in step. GetInterestPosition reads only the property.
bool KFbxCameraDragState::SetInterestPosition(const KFbxVector4& position) {
  if (!camera) return false;
  bool result = ManipulatorWriteVector(camera->InterestPosition, position);
  if (KFbxNode* node = CameraNode())
    if (KFbxNode* target = node->GetLookAtTarget()) result = ManipulatorWriteVector(target->LclTranslation, position);
  return result;
}

KFbxVector4 KFbxCameraDragState::GetInterestPosition() const {
  return camera ? ManipulatorReadVector(camera->InterestPosition) : KFbxVector4(0.0, 0.0, 0.0, 1.0);
}

bool KFbxCameraDragState::SetRoll(double roll) { return camera && camera->Roll.SetValue(&roll, eKFbxNumber); }
double KFbxCameraDragState::GetRoll() const { return camera ? ManipulatorReadNumber(camera->Roll) : 0.0; }
double KFbxCameraDragState::GetTurnTable() const { return camera ? ManipulatorReadNumber(camera->TurnTable) : 0.0; }
double KFbxCameraDragState::GetNearPlane() const { return camera ? ManipulatorReadNumber(camera->NearPlane) : 0.0; }

KFbxVector4 KFbxCameraDragState::SceneUpVector() const {
  KFbxObject* scene = camera ? camera->GetScene() : nullptr;
  // The scene arrives as a plain object, so its class is checked before the cast.
  if (scene && scene->Is(KFbxScene::ClassId()))
    if (KFbxGlobalSettings* settings = static_cast<KFbxScene*>(scene)->GetGlobalSettings()) {
      int sign = 1;
      if (settings->GetAxisSystem().GetUpVector(sign) == KFbxAxisConvention::ZAxis)
        return KFbxVector4(0.0, 0.0, 1.0, 0.0);
    }
  return KFbxVector4(0.0, 1.0, 0.0, 0.0);
}

// Works on the property values, not on the copies in this state, so a position just written by
// SetCameraPosition or SetInterestPosition takes effect here. False without a camera node.
bool KFbxCameraDragState::AimCamera() {
  KFbxVector4 forward, up, side;
  KFbxLookAtBasis(GetCameraPosition(), GetInterestPosition(), SceneUpVector(), forward, up, side);
  double m[4][4], angles[3];
  KFbxMatrixSetIdentity(m);
  // With row vectors, row 0 is where the node's X axis goes, row 1 its Y axis and row 2 its Z
  // axis. As side is forward x up, the three rows form a proper rotation that can be expressed as
  // Euler angles.
  for (int c = 0; c < 3; ++c) {
    m[0][c] = forward[c];
    m[1][c] = up[c];
    m[2][c] = side[c];
  }
  KFbxMatrixToEuler(angles, m);
  KFbxNode* node = CameraNode();
  return node && ManipulatorWriteVector(node->LclRotation, KFbxVector4(angles[0], angles[1], angles[2]));
}

// ---- manipulator ----

KFbxClassHandle KFbxCameraManipulator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCameraManipulator); }

KFbxCameraManipulator* KFbxCameraManipulator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCameraManipulator>(ClassId(), manager, name);
}

KFbxCameraManipulator* KFbxCameraManipulator::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCameraManipulator>(ClassId(), container, name);
}

// Drops the state, and with it the unowned camera pointer, before the base class takes the object
// down.
void KFbxCameraManipulator::Destroy(bool recursive, bool dependents) {
  mState = KFbxCameraDragState();
  KFbxObject::Destroy(recursive, dependents);
}

// The class test comes before the cast that relies on it. Afterwards both manipulators refer to
// the same camera, and a drag in progress is copied along with its start values.
void KFbxCameraManipulator::Copy(const KFbxObject& other) {
  if (&other == this || other.GetClassId() != GetClassId()) return;
  KFbxObject::Copy(other);
  mState = static_cast<const KFbxCameraManipulator&>(other).mState;
}

bool KFbxCameraManipulator::CameraInScene() const { return mState.camera && mState.camera->GetScene(); }

// A null camera detaches: the positions then read as the origin, and StartDrag, DragTo and framing
// do nothing.
void KFbxCameraManipulator::AttachCamera(KFbxCamera* camera, int how) {
  mState.camera = camera;
  mState.SyncFromCamera();
  if (how == 1) {
    mState.AimCamera();
  } else if (how == 2) {
    // Keeps the current distance and changes only the direction. Example: a camera at (0, 0, 10)
    // without rotation and with its interest at the origin has d = 10, so the interest moves to
    // (10, 0, 10).
    const KFbxVector4 p = mState.GetCameraPosition();
    const double d = ManipulatorLength(ManipulatorDifference(mState.GetInterestPosition(), p));
    // P plus d times the node's X axis.
    KFbxAffineMat44 placement(p, mState.GetCameraRotation(), KFbxVector4(1.0, 1.0, 1.0));
    const KFbxVector4 interest = placement.MultiplyVector(KFbxVector4(d, 0.0, 0.0));
    mState.SetInterestPosition(KFbxVector4(interest[0], interest[1], interest[2], 1.0));
  }
}

// A refused start returns before anything is stored, so the previous mode and start values remain
// in force.
bool KFbxCameraManipulator::StartDrag(int mode, double x, double y) {
  if (!CameraInScene()) return false;
  const KFbxVector4 up = mState.SceneUpVector();
  switch (mode) {
    case eKFbxDragOrbit: {
      // Starts as 0, the perspective value, which stands if the property delivers nothing.
      int32_t projection = 0;
      mState.camera->ProjectionType.GetValue(&projection, eKFbxEnum);
      if (projection == eKFbxProjectionOrthogonal) return false;
      mState.mode = mode;
      mState.startPoint = KFbxVector2(x, y);
      mState.SyncFromCamera();
      // The horizontal axis across the line of sight, about which vertical pointer movement tilts
      // the camera; horizontal movement turns about the scene's up vector.
      mState.firstAxis = ManipulatorNormalised(
          ManipulatorCross(ManipulatorDifference(mState.interestPosition, mState.cameraPosition), up));
      mState.secondAxis = up;
      return true;
    }
    case eKFbxDragDolly: {
      mState.mode = mode;
      mState.startPoint = KFbxVector2(x, y);
      mState.SyncFromCamera();
      KFbxVector4 d = ManipulatorDifference(mState.interestPosition, mState.cameraPosition);
      if (ManipulatorLength(d) <= kDragLengthLimit) d = KFbxVector4(-1.0, 0.0, 0.0, 0.0);
      // 1/400 of the way to the interest per pixel, so the speed depends on the distance at the
      // start of the drag: from 100 units away a pixel moves the camera 0.25.
      mState.dollyStep = KFbxVector4(d[0] * 0.0025, d[1] * 0.0025, d[2] * 0.0025, 0.0);
      mState.firstAxis = mState.secondAxis = KFbxVector4(0.0, 0.0, 0.0, 0.0);
      return true;
    }
    case eKFbxDragPan: {
      mState.mode = mode;
      mState.startPoint = KFbxVector2(x, y);
      mState.SyncFromCamera();
      const KFbxVector4 toInterest = ManipulatorDifference(mState.interestPosition, mState.cameraPosition);
      const KFbxVector4 f = ManipulatorLength(toInterest) <= kDragLengthLimit ? KFbxVector4(-1.0, 0.0, 0.0, 0.0)
                                                                              : ManipulatorNormalised(toInterest);
      // When the view runs along the scene's up vector the product vanishes and gives no sideways
      // direction.
      const KFbxVector4 o = ManipulatorNormalised(ManipulatorCross(f, up));
      const KFbxVector4 u = ManipulatorCross(o, f);
      KFbxMat44 roll;
      KFbxMatrixFromAxisAngle(roll, mState.GetRoll(), f);
      const KFbxVector4 turned = ManipulatorRotate(o, roll.Double44());
      // Scales the pan with the distance: at 200 units a pixel moves 0.5. If camera and interest
      // coincide, s is 0 and the pan moves nothing.
      const double s = ManipulatorLength(toInterest) / 400.0;
      mState.firstAxis = KFbxVector4(turned[0] * s, turned[1] * s, turned[2] * s, 0.0);
      mState.secondAxis = KFbxVector4(u[0] * s, u[1] * s, u[2] * s, 0.0);
      return true;
    }
    default: return false;
  }
}

bool KFbxCameraManipulator::DragTo(double x, double y) {
  if (!CameraInScene()) return false;
  // Movement is measured from the start point cut to whole pixels; a start at 10.7 counts as 10.
  const double x0 = std::trunc(mState.startPoint[0]), y0 = std::trunc(mState.startPoint[1]);
  if (x == x0 && y == y0) return true;
  switch (mState.mode) {
    case eKFbxDragOrbit: {
      // Read again because the projection type can change between StartDrag and this call.
      int32_t projection = 0;
      mState.camera->ProjectionType.GetValue(&projection, eKFbxEnum);
      if (projection == eKFbxProjectionOrthogonal) return false;
      KFbxMat44 r1, r2;
      // Half a degree per pixel, so 180 pixels make a quarter turn.
      KFbxMatrixFromAxisAngle(r1, (y - y0) * 0.5, mState.firstAxis);
      KFbxMatrixFromAxisAngle(r2, (x - x0) * 0.5, mState.secondAxis);
      double m[4][4];
      // The product fills only the 3x3 part; the identity supplies the rest of the matrix.
      KFbxMatrixSetIdentity(m);
      KFbxMatrixMultiply3x3(m, r2.Double44(), r1.Double44());
      // The transpose of a rotation is its inverse, so the camera's offset turns against the
      // combined pointer rotation.
      KFbxMatrixTranspose(m, m);
      KFbxVector4 g = ManipulatorRotate(ManipulatorDifference(mState.cameraPosition, mState.interestPosition), m);
      // The up vector goes through the same matrix, so the turntable angle applies about the
      // tilted axis and not the scene's own. Both steps are pure rotations about the interest,
      // which keeps the camera's distance.
      const KFbxVector4 u = ManipulatorRotate(mState.SceneUpVector(), m);
      KFbxMat44 turnTable;
      KFbxMatrixFromAxisAngle(turnTable, mState.GetTurnTable(), u);
      g = ManipulatorRotate(g, turnTable.Double44());
      const KFbxVector4 position(mState.interestPosition[0] + g[0], mState.interestPosition[1] + g[1],
                                 mState.interestPosition[2] + g[2], 1.0);
      mState.SetCameraPosition(position);
      // Must follow SetCameraPosition, since the aim is computed from the stored translation.
      mState.AimCamera();
      KFbxVector4 forward, newUp, side, startUp;
      const KFbxVector4 sceneUp = mState.SceneUpVector();
      KFbxLookAtBasis(position, mState.interestPosition, sceneUp, forward, newUp, side);
      KFbxLookAtBasis(mState.cameraPosition, mState.interestPosition, sceneUp, forward, startUp, side);
      if (ManipulatorDot(newUp, startUp) < 0.0) mState.SetRoll(mState.GetRoll() + 180.0);
      return true;
    }
    case eKFbxDragDolly: {
      // Growing x and shrinking y both move toward the interest; 400 such pixels would cover the
      // whole starting distance.
      const double n = (x - x0) + (y0 - y);
      KFbxVector4 p(mState.cameraPosition[0] + n * mState.dollyStep[0],
                    mState.cameraPosition[1] + n * mState.dollyStep[1],
                    mState.cameraPosition[2] + n * mState.dollyStep[2], 1.0);
      const double stepLength = ManipulatorLength(mState.dollyStep);
      const double near = mState.GetNearPlane();
      if (stepLength > 0.0) {
        const KFbxVector4 direction = ManipulatorNormalised(mState.dollyStep);
        const double along = ManipulatorDot(ManipulatorDifference(mState.interestPosition, p), direction);
        // Stops the camera one near-plane distance short of the interest, which also prevents
        // passing through it. Example: camera at x = 0, interest at x = 100, near 10 and n = 380
        // give p = 95 with 5 left, so p goes back to 100 - 10 = 90.
        if (near > along)
          for (int c = 0; c < 3; ++c)
            p[c] = mState.interestPosition[c] - near / stepLength * mState.dollyStep[c];
      }
      mState.SetCameraPosition(p);
      return true;
    }
    case eKFbxDragPan: {
      KFbxVector4 offset(0.0, 0.0, 0.0, 0.0);
      // x enters reversed, so the camera moves against the pointer's horizontal movement. Camera
      // and interest get the same offset, which keeps line of sight and distance, and no new aim
      // is needed.
      for (int c = 0; c < 3; ++c)
        offset[c] = (x0 - x) * mState.firstAxis[c] + (y - y0) * mState.secondAxis[c];
      mState.SetCameraPosition(KFbxVector4(mState.cameraPosition[0] + offset[0], mState.cameraPosition[1] + offset[1],
                                           mState.cameraPosition[2] + offset[2], 1.0));
      mState.SetInterestPosition(KFbxVector4(mState.interestPosition[0] + offset[0],
                                             mState.interestPosition[1] + offset[1],
                                             mState.interestPosition[2] + offset[2], 1.0));
      return true;
    }
    // Without an active drag the call succeeds and changes nothing.
    default: return true;
  }
}

// Turns the camera without moving it: only the interest and the node's rotation are written.
// Nothing changes when no node qualifies or none of them has a mesh.
void KFbxCameraManipulator::Frame(bool selectedOnly) {
  if (!CameraInScene()) return;
  KFbxObject* scene = mState.camera->GetScene();
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  std::vector<KFbxNode*> nodes;
  // The class filter restricts the sources to nodes, which the cast relies on.
  for (int i = 0; i < scene->GetSrcObjectCount(&nodeClass); ++i) {
    auto* node = static_cast<KFbxNode*>(scene->GetSrcObject(&nodeClass, i));
    if (node && (!selectedOnly || node->GetSelected())) nodes.push_back(node);
  }
  if (nodes.empty()) return;
  mState.SyncFromCamera();
  bool found = false;
  const KFbxVector4 centre = KFbxMeshNodesCenter(nodes, found);
  if (!found) return;
  // The interest has to be stored before AimCamera, which reads it back from the camera. The copy
  // in mState keeps the earlier interest until the next SyncFromCamera, which StartDrag performs
  // for each of its modes.
  mState.SetInterestPosition(centre);
  mState.AimCamera();
}
