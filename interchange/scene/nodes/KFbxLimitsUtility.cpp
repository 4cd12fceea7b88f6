/*
 * Reads and writes a node's translation, rotation and scaling limits by type number 0, 1 and 2,
 * and derives default values for components in automatic mode. Translation and scaling keep their
 * default in the limits themselves, while rotation keeps it in the owner node's pre-rotation and
 * its axis in the post-rotation. UpdateAutoLimits ties these together: it takes the bone axis from
 * the children or the geometry, builds a frame around it and stores the resulting angles through
 * SetDefault and SetRotationAxis.
 */
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/nodes/KFbxCameraManipulator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <cmath>

namespace {

// Covers bits 1 to 6. Bit 0 lies outside, so on its own it does not make GetEnable true.
constexpr uint32_t kLimitBoundBits = 0x7e;

double LimitsLength(const KFbxVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The rotation part of a global transform with every row normalised.
void LimitsNormalisedRotation(double out[4][4], const KFbxAffineMat44& m) {
  KFbxMatrixSetIdentity(out);
  for (int r = 0; r < 3; ++r) {
    const KFbxVector4 row = m.GetRow(r);
    const double length = LimitsLength(row);
    // A row of length zero stays zero instead of being divided by zero. A scaled row such as (0,
    // 2, 0) becomes (0, 1, 0).
    for (int c = 0; c < 3; ++c)
      out[r][c] = length > 0.0 ? row[c] / length : 0.0;
  }
}

KFbxVector4 LimitsCross(const KFbxVector4& a, const KFbxVector4& b) {
  return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

}  // namespace

// Null means that there are no limits or that the type is outside 0 to 2, so each caller tests the
// answer before use.
KFbxLimits* KFbxLimitsUtility::Component(int type) const {
  if (!mLimits) return nullptr;
  switch (type) {
    case 0: return &mLimits->GetTranslationLimits();
    case 1: return &mLimits->GetRotationLimits();
    case 2: return &mLimits->GetScalingLimits();
    default: return nullptr;
  }
}

// Automatic is the opposite of active: isAuto = false activates the limits. For rotation, leaving
// automatic mode also sets a flag on the owner node.
void KFbxLimitsUtility::SetAuto(int type, bool isAuto) {
  KFbxLimits* limits = Component(type);
  if (!limits) return;
  limits->SetActive(!isAuto);
  if (type == 1 && !isAuto)
    if (KFbxNode* owner = Owner()) owner->SetRotationSpaceForLimitOnly(0, true);
}

bool KFbxLimitsUtility::GetAuto(int type) const {
  const KFbxLimits* limits = Component(type);
  // A component that cannot be found counts as automatic.
  return !limits || !limits->GetActive();
}

void KFbxLimitsUtility::SetEnable(int type, bool enable) {
  KFbxLimits* limits = Component(type);
  // One bound switched on is enough for GetEnable, so enabling a partly enabled component returns
  // here and keeps its bounds as they are.
  if (!limits || GetEnable(type) == enable) return;
  limits->SetMinActive(enable, enable, enable);
  limits->SetMaxActive(enable, enable, enable);
}

bool KFbxLimitsUtility::GetEnable(int type) const {
  const KFbxLimits* limits = Component(type);
  return limits && (limits->GetFlags() & kLimitBoundBits) != 0;
}

void KFbxLimitsUtility::SetDefault(int type, const KFbxVector4& v) {
  if (type == 1) {
    if (KFbxNode* owner = Owner()) owner->SetPreRotation(0, v);
  } else if (KFbxLimits* limits = Component(type)) {
    // Minimum and maximum both become v, which replaces any range set before. GetDefault can then
    // read the minimum alone.
    limits->SetMin(v);
    limits->SetMax(v);
  }
}

KFbxVector4 KFbxLimitsUtility::GetDefault(int type) const {
  if (type == 1) {
    KFbxNode* owner = Owner();
    return owner ? owner->GetPivotVector(0, KFbxPivotSet::ePreRotation) : KFbxVector4();
  }
  const KFbxLimits* limits = Component(type);
  return limits ? limits->GetMin() : KFbxVector4();
}

void KFbxLimitsUtility::SetMin(int type, const KFbxVector4& v) {
  if (KFbxLimits* limits = Component(type)) limits->SetMin(v);
}

KFbxVector4 KFbxLimitsUtility::GetMin(int type) const {
  const KFbxLimits* limits = Component(type);
  return limits ? limits->GetMin() : KFbxVector4();
}

void KFbxLimitsUtility::SetMax(int type, const KFbxVector4& v) {
  if (KFbxLimits* limits = Component(type)) limits->SetMax(v);
}

KFbxVector4 KFbxLimitsUtility::GetMax(int type) const {
  const KFbxLimits* limits = Component(type);
  return limits ? limits->GetMax() : KFbxVector4();
}

void KFbxLimitsUtility::SetRotationType(bool type) {
  if (KFbxNode* owner = Owner()) owner->SetRotationOrder(0, type ? 0 : 6);
}

int KFbxLimitsUtility::GetRotationType() const {
  int order = 0;
  if (KFbxNode* owner = Owner()) owner->GetRotationOrder(0, order);
  // Any order except 6 reads as type 1, the value for true in SetRotationType. Without an owner
  // the order stays 0, which also gives 1.
  return order != 6 ? 1 : 0;
}

int KFbxLimitsUtility::GetClampType() const { return GetRotationType() == 0 ? 1 : 0; }

void KFbxLimitsUtility::SetRotationAxis(const KFbxVector4& v) {
  if (KFbxNode* owner = Owner()) owner->SetPostRotation(0, v);
}

KFbxVector4 KFbxLimitsUtility::GetRotationAxis() const {
  KFbxNode* owner = Owner();
  return owner ? owner->GetPivotVector(0, KFbxPivotSet::ePostRotation) : KFbxVector4();
}

KFbxVector4 KFbxLimitsUtility::GetFarthestControlPoint(KFbxNode* node) const {
  KFbxVector4 farthest(0.0, 0.0, 0.0, 1.0);
  KFbxNodeAttribute* geometry = node ? node->GetGeometry() : nullptr;
  const KFbxVector4* points = nullptr;
  const int count = geometry ? KFbxGetControlPoints(geometry, &points) : 0;
  // Starting below zero lets a point at the origin be taken. On equal lengths the earlier point
  // stays.
  double longest = -1.0;
  for (int i = 0; points && i < count; ++i) {
    const double length = LimitsLength(points[i]);
    if (length > longest) {
      longest = length;
      farthest = points[i];
    }
  }
  return farthest;
}

KFbxVector4 KFbxLimitsUtility::GetBoneAxis(KFbxNode* node) const {
  if (!node) return KFbxVector4(0.0, 0.0, 0.0, 1.0);
  // Longest of all, without attribute, markers, non-root skeletons, root skeletons.
  KFbxVector4 best[5];
  double lengths[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  auto track = [&](int slot, const KFbxVector4& v, double length) {
    // The comparison is strict and starts at 0, so a child at no distance never fills a slot, and
    // the first of equally long ones is kept.
    if (length > lengths[slot]) {
      lengths[slot] = length;
      best[slot] = v;
    }
  };
  auto skeletonType = [](const KFbxNode* n) {
    const auto* skeleton = static_cast<const KFbxSkeleton*>(n->GetSkeleton());
    return skeleton ? int(skeleton->GetSkeletonType()) : -1;
  };
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    if (!child) continue;
    const KFbxVector4 v = child->EvaluateLocalTranslation();
    const double length = LimitsLength(v);
    // A child can enter several slots: a marker counts here and again in slot 2.
    track(0, v, length);
    KFbxNodeAttribute* attribute = child->GetNodeAttribute();
    if (!attribute) track(1, v, length);
    if (child->GetMarker()) track(2, v, length);
    const int type = skeletonType(child);
    if (type > 0) track(3, v, length);
    if (type == 0) track(4, v, length);
  }
  // The node's own kind picks the slot, so a bone looks to other bones first. For a non-root
  // skeleton node with a skeleton child at distance 5 and a mesh child at 9, slot 3 holds 5 and
  // slot 0 holds 9, and the child at 5 decides.
  int chosen = -1;
  const int ownType = skeletonType(node);
  if (ownType > 0)
    chosen = 3;
  else if (ownType == 0)
    chosen = 4;
  else if (node->GetMarker())
    chosen = 2;
  else if (!node->GetNodeAttribute())
    chosen = 1;
  // An empty preferred slot falls back to the longest child of any kind, and then to the farthest
  // control point of the node's own geometry.
  if (chosen >= 0 && lengths[chosen] > 0.0) return best[chosen];
  if (lengths[0] > 0.0) return best[0];
  return GetFarthestControlPoint(node);
}

void KFbxLimitsUtility::UpdateAutoLimits(KFbxNode* node) {
  if (!node || !node->GetParent() || !mLimits) return;
  const bool translation = GetAuto(0), rotation = GetAuto(1), scaling = GetAuto(2);
  if (!translation && !rotation && !scaling) return;
  if (translation) SetDefault(0, node->EvaluateLocalTranslation());
  if (rotation) {
    const KFbxVector4 a = GetBoneAxis(node);
    const double l = LimitsLength(a);
    // Both global transforms are taken before the pre- and post-rotation are written further down,
    // so the calculation works from one consistent pose.
    const KFbxAffineMat44 parentGlobal = node->GetParent()->EvaluateGlobalTransform();
    const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
    const KFbxVector4 p = parentGlobal.GetTranslation(), n = global.GetTranslation();
    const KFbxVector4 d(n[0] - p[0], n[1] - p[1], n[2] - p[2]);
    const double dLength = LimitsLength(d);
    double w[4][4], parentRotation[4][4], b[4][4];
    LimitsNormalisedRotation(w, global);
    LimitsNormalisedRotation(parentRotation, parentGlobal);
    // With no bone axis the frame stays the node's own rotation, and the post-rotation matrix
    // below comes out as the identity.
    KFbxMatrixCopy(b, w);
    if (l > 0.0) {
      KFbxVector4 h;
      // Turns the bone axis into global space, with vectors as rows, and scales it to length one.
      // An axis (0, 5, 0) with l = 5 gives exactly the second row of w.
      for (int c = 0; c < 3; ++c)
        h[c] = (a[0] * w[0][c] + a[1] * w[1][c] + a[2] * w[2][c]) / l;
      const KFbxVector4 cross =
          dLength > 0.0 ? LimitsCross(KFbxVector4(d[0] / dLength, d[1] / dLength, d[2] / dLength), h) : KFbxVector4();
      const double crossLength = LimitsLength(cross);
      if (dLength > 0.0 && crossLength > 0.0) {
        // The new frame has the bone direction as first row and the normal of the plane through d
        // and h as third. With d along (1, 0, 0) and h = (0, 1, 0), side is (0, 0, 1) and up is
        // (-1, 0, 0), a right-handed set.
        const KFbxVector4 side(cross[0] / crossLength, cross[1] / crossLength, cross[2] / crossLength);
        const KFbxVector4 up = LimitsCross(side, h);
        for (int c = 0; c < 3; ++c) {
          b[0][c] = h[c];
          b[1][c] = up[c];
          b[2][c] = side[c];
        }
      } else {
        // Here d is zero or parallel to h and spans no plane with it, so the frame is instead w
        // turned by the rotation between its first row and h. The quaternion is not normalised:
        // when both directions agree it is (0, 0, 0, 2).
        const KFbxVector4 first(w[0][0], w[0][1], w[0][2]);
        const KFbxVector4 axis = LimitsCross(first, h);
        const double q[4] = {
            axis[0], axis[1], axis[2],
            LimitsLength(first) * LimitsLength(h) + first[0] * h[0] + first[1] * h[1] + first[2] * h[2]};
        double g[4][4];
        KFbxMatrixSetIdentity(g);
        KFbxQuaternionToMatrix(g, q);
        KFbxMatrixMultiply3x3(b, w, g);
      }
    }
    double pre[4][4], post[4][4], angles[3];
    KFbxMatrixSetIdentity(pre);
    KFbxMatrixSetIdentity(post);
    // B . A^T and B . W^T.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Multiplying by the transpose undoes a pure rotation, which is why the matrices were
        // normalised first. This gives the frame relative to the parent, and the next line gives
        // it relative to the node itself.
        pre[r][c] = b[r][0] * parentRotation[c][0] + b[r][1] * parentRotation[c][1] + b[r][2] * parentRotation[c][2];
        post[r][c] = b[r][0] * w[c][0] + b[r][1] * w[c][1] + b[r][2] * w[c][2];
      }
    KFbxMatrixToEuler(angles, pre);
    SetDefault(1, KFbxVector4(angles[0], angles[1], angles[2]));
    // The angles array is reused, so the pre-rotation has to be stored before this call.
    KFbxMatrixToEuler(angles, post);
    SetRotationAxis(KFbxVector4(angles[0], angles[1], angles[2]));
    SetAxisLength(l);
    // A node away from its parent gets order 0, one at the same place gets 6, which
    // GetRotationType reads as 1 and 0.
    node->SetRotationOrder(0, dLength > 0.0 ? 0 : 6);
  }
  if (scaling) SetDefault(2, node->EvaluateLocalScaling());
}
