// KFCurveNode: evaluation over time warps and layers, with quaternion
// interpolation of Euler rotation nodes.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFCurveNodeLayerMath.h"
#include "interchange/animation/KFCurveTangentMath.h"
#include "interchange/base/animation/KFCurveLayerCompose.h"
#include "interchange/base/math/KFbxRotation.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Evaluates a node's curve and child channels at a time, folds in the layers chained behind it,
// and interpolates three-angle rotations as quaternions. EvaluateOver is the main path: it warps
// the time, tries the cache, evaluates the node's own curve and children, composes later layers by
// position or by name, then stores the result. Rotation nodes branch into EvaluateRotation, which
// finds the key pair on X, builds quaternions relative to the first key, blends them and converts
// back to angles. Evaluators write doubles in sequence and most return the position after the last
// one, so the output order is the own curve first, then the children.
double QuatDot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// q and -q stand for the same rotation, so flipping the sign changes no orientation but keeps a
// later blend on the short way round. A dot product of exactly 0 leaves q as it is.
void QuatNegateIfOpposed(double* q, const double* reference) {
  if (QuatDot(q, reference) < 0.0)
    for (int k = 0; k < 4; ++k)
      q[k] = -q[k];
}

// The opposed case is folded into the weight of b, so neither input is modified and the shorter
// arc is taken. Both inputs are expected to have unit length, since their dot product is used as a
// cosine.
void QuatSlerp(double* out, const double* a, const double* b, double u) {
  double d = QuatDot(a, b), sign = 1.0;
  if (d < 0.0) {
    sign = -1.0;
    d = -d;
  }
  double k1 = 1.0 - u, k2 = sign * u;
  // Nearly equal inputs keep the linear weights, because sin(theta) would approach zero as a
  // divisor. The test also keeps acos away from a d that rounding has pushed just above 1. With d
  // = 0.5 and u = 0.5, theta is 60 degrees and both weights are sin 30 / sin 60, about 0.577.
  if (1.0 - d > 1e-10) {
    const double theta = std::acos(d), s = std::sin(theta);
    k1 = std::sin((1.0 - u) * theta) / s;
    k2 = sign * std::sin(u * theta) / s;
  }
  // The sum goes through a temporary so that out may be the same array as a or b.
  double r[4];
  for (int k = 0; k < 4; ++k)
    r[k] = k1 * a[k] + k2 * b[k];
  std::memcpy(out, r, sizeof r);
}

// Plain component blend: it neither picks the shorter arc nor renormalises, so callers must align
// the signs of a and b beforehand.
void QuatLerp(double* out, const double* a, const double* b, double u) {
  double r[4];
  for (int k = 0; k < 4; ++k)
    r[k] = (1.0 - u) * a[k] + u * b[k];
  std::memcpy(out, r, sizeof r);
}

// de Casteljau over four control quaternions with slerp or lerp.
void QuatBezier(double* out, const double* p0, const double* p1, const double* p2, const double* p3, double u,
                bool spherical) {
  auto mix = spherical ? QuatSlerp : QuatLerp;
  double a1[4], a2[4], a3[4], b1[4], b2[4];
  // Three rounds of mixing reduce four points to three, two and one. At u = 0 the result is p0 and
  // at u = 1 it is p3, so the curve meets both keys and is only drawn towards p1 and p2.
  mix(a1, p0, p1, u);
  mix(a2, p1, p2, u);
  mix(a3, p2, p3, u);
  mix(b1, a1, a2, u);
  mix(b2, a2, a3, u);
  mix(out, b1, b2, u);
}

// Finds the inner control point next to key qb. qa is mirrored through qb and added to qc, and the
// normalised sum points midway between continuing the old motion and heading for the next key. The
// control point lies a third of the way from qb towards it.
void QuatBezierControl(double* out, const double* qa, const double* qb, const double* qc, bool outgoing) {
  double m[4];
  const double dab = 2.0 * QuatDot(qa, qb);
  for (int k = 0; k < 4; ++k)
    m[k] = dab * qb[k] - qa[k] + qc[k];
  const double length = std::sqrt(QuatDot(m, m));
  // A zero sum has no direction; it stays zero rather than being divided by zero.
  if (length > 0.0)
    for (double& v : m)
      v /= length;
  // The incoming handle is the outgoing direction mirrored through qb, which puts the two handles
  // on opposite sides of the key and lets the motion pass through it smoothly.
  if (!outgoing) {
    const double dmb = 2.0 * QuatDot(m, qb);
    for (int k = 0; k < 4; ++k)
      m[k] = dmb * qb[k] - m[k];
  }
  QuatSlerp(out, qb, m, 0.3333333333333333);
}

// result = a^T x b (b relative to a).
void MatrixRelative(KFbxDouble44 result, const KFbxDouble44 a, const KFbxDouble44 b) {
  KFbxDouble44 at;
  KFbxMatrixSetIdentity(at);
  KFbxMatrixTranspose(at, a);
  KFbxMatrixMultiply3x3(result, at, b);
}

double SecondsBetween(KTime from, KTime to) { return KFCurveSeconds(from, to); }

}  // namespace

// Counts values written, not children: a base node of layer type 4 combines its children into a
// quaternion but outputs three angles, so four component children count as 3. Later layers add
// nothing, as they are composed into the same values.
int KFCurveNode::GetValueCount() const {
  int count = mCurve ? 1 : 0;
  if (mLayerType == 4 && mLayerId == 0 && mChildren.GetCount() > 0) return count + 3;
  for (int i = 0; i < mChildren.GetCount(); ++i)
    count += mChildren[i]->GetValueCount();
  return count;
}

// Depth-first read of the raw curves, without time warps, layers, caches or quaternion
// interpolation. SegmentQuaternions relies on this to sample the keyed angles without re-entering
// EvaluateRotation.
double* KFCurveNode::EvaluateCurves(double* out, KTime time, int* hint) {
  if (mCurve) *out++ = mCurve->Evaluate(time, hint);
  for (int i = 0; i < mChildren.GetCount(); ++i)
    out = mChildren[i]->EvaluateCurves(out, time, hint);
  return out;
}

// Compares the direct children only: same number, same names in the same order, and a curve
// present or absent on both sides. Layers that pass can be composed by position.
bool KFCurveNode::HasChannelLayoutOf(const KFCurveNode& base) const {
  const int children = mChildren.GetCount();
  if (base.mChildren.GetCount() != children) return false;
  for (int i = 0; i < children; ++i) {
    const KFCurveNode* mine = mChildren[i];
    const KFCurveNode* theirs = base.mChildren[i];
    if (!mine->mCurve != !theirs->mCurve) return false;
    const char* a = mine->GetName();
    const char* b = theirs->GetName();
    while (*a && *a == *b) {
      ++a;
      ++b;
    }
    // Both names must end together: "X" against "XY" stops with one at its end and the other at
    // 'Y', so they differ.
    if (*a != *b) return false;
  }
  return true;
}

// A layer lacking a curve that this node has fails the test, while an additional curve on the
// layer is accepted; EvaluateOver steps over that value.
bool KFCurveNode::LaterLayersAlike() const {
  for (const KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer)
    if ((mCurve && !layer->mCurve) || !layer->HasChannelLayoutOf(*this)) return false;
  return true;
}

void KFCurveNode::ComposeLayersByName(double* out, double* channels, double* quaternion, KTime time, bool useCache) {
  const int children = mChildren.GetCount();
  // For the other layer types the node's own value stays as the base layer gave it.
  const bool ownComposed = mCurve && (mLayerType == 0 || mLayerType == 1 || mLayerType == 3);
  if (children == 0) {
    // The own curve is the one channel.
    if (!ownComposed) return;
    for (KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer) {
      double value = 0.0;
      KFCurveNodeEvaluateLayerChannels(*this, *layer, &value, 1, time, useCache);
      KFCurveNodeCompose(*this, out, out, &value, 1);
    }
    return;
  }
  if (ownComposed)
    for (KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer) {
      // A layer without its own curve contributes its type's identity value instead of dropping
      // out of the loop.
      KFCurve* curve = layer->mCurve;
      const double value = curve ? (useCache ? curve->EvaluateCached(time) : curve->Evaluate(time))
                                 : KFCurveNodeLayerIdentity(layer->mLayerType, 0);
      KFCurveNodeCompose(*this, out, out, &value, 1);
    }
  // Each channel's place among the values: a rotation's first three are its
  // three angles, a channel writing no value has none (-1).
  constexpr int kMaxChannels = 16;
  // Channels beyond the sixteenth are not composed and keep their base layer value.
  const int count = children < kMaxChannels ? children : kMaxChannels;
  double gathered[kMaxChannels];
  int place[kMaxChannels];
  double* values = quaternion ? quaternion : gathered;
  if (!quaternion) {
    for (int c = 0; c < kMaxChannels; ++c)
      gathered[c] = KFCurveNodeLayerIdentity(mLayerType, c);
    const bool angles = mLayerType == 2 && children >= 3;
    for (int c = 0, at = 0; c < count; ++c) {
      // EvaluateRotation writes exactly one value for each of the first three channels, whatever
      // those children would report. Elsewhere widths of 1, 0 and 2 give places 0, -1 and 1, and
      // the next channel starts at 3; only the first value of a wide channel takes part in the
      // composition.
      const int width = angles && c < 3 ? 1 : mChildren[c]->GetValueCount();
      place[c] = width > 0 ? at : -1;
      if (place[c] >= 0) gathered[c] = channels[at];
      at += width;
    }
  }
  // Layers are folded in list order, each working on the result of those before it, so reordering
  // the list can change the result.
  for (KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer) {
    double layerValues[kMaxChannels];
    for (int c = 0; c < 4; ++c)
      layerValues[c] = KFCurveNodeLayerIdentity(layer->mLayerType, c);
    KFCurveNodeEvaluateLayerChannels(*this, *layer, layerValues, count, time, useCache);
    KFCurveNodeCompose(*layer, values, values, layerValues, quaternion ? 4 : count);
  }
  if (!quaternion)
    for (int c = 0; c < count; ++c)
      if (place[c] >= 0) channels[place[c]] = gathered[c];
}

double* KFCurveNode::EvaluateOver(double* out, KTime time, int* hint, bool useCache, bool laterLayersAlike) {
  // The warp comes before everything else, so the children, the later layers and the cached time
  // all use warped time. The warp's value is read as seconds.
  if (mTimeWarp) {
    double warped = 0.0;
    int warpHint = 0;
    mTimeWarp->Evaluate(&warped, time, &warpHint, useCache);
    time.SetSeconds(warped);
  }
  const int children = mChildren.GetCount();
  const bool quaternionBase = mLayerType == 4 && mLayerId == 0;
  const int own = mCurve ? 1 : 0;
  const int outputCount = own + (quaternionBase ? 3 : children);
  // A quaternion base node keeps its combined quaternion in the cache.
  const bool cacheable = useCache && mLayerId == 0 && outputCount <= 4 && !(quaternionBase && mCurve);
  // The stored time must match exactly unless kCacheAlwaysValid is set, which returns the stored
  // values for whatever time is asked.
  if (cacheable && ((mTotalCandidateMethod == 2 && mCandidateTotalTime == time) || (mFlags & kCacheAlwaysValid))) {
    // The slots hold the quaternion here, not angles, so a hit still has to be converted.
    if (quaternionBase && children > 0) {
      KFbxDouble44 m;
      KFbxMatrixSetIdentity(m);
      KFbxQuaternionToMatrix(m, mCandidateTotalValue);
      KFbxMatrixToEuler(out, m);
      return out + 3;
    }
    for (int i = 0; i < outputCount; ++i)
      out[i] = mCandidateTotalValue[i];
    return out + outputCount;
  }

  double* p = out;
  if (mCurve) *p++ = useCache ? mCurve->EvaluateCached(time, hint) : mCurve->Evaluate(time, hint);
  double* childValues = p;
  // Starts as the identity rotation, so a node with fewer than four children leaves the remaining
  // components at sensible defaults.
  double quaternion[4] = {0.0, 0.0, 0.0, 1.0};
  if (quaternionBase) {
    for (int i = 0; i < children && i < 4; ++i)
      mChildren[i]->Evaluate(&quaternion[i], time, hint, useCache);
  } else if (mLayerType == 2 && children >= 3) {
    EvaluateRotation(p, time, hint, useCache);
    p += 3;
    for (int i = 3; i < children; ++i)
      p = mChildren[i]->Evaluate(p, time, hint, useCache);
  } else {
    for (int i = 0; i < children; ++i)
      p = mChildren[i]->Evaluate(p, time, hint, useCache);
  }

  // The layout check walks the whole chain, so it runs once at the head; the recursive call below
  // passes true to skip it.
  if (mNextLayer && !laterLayersAlike && !LaterLayersAlike()) {
    ComposeLayersByName(out, childValues, quaternionBase ? quaternion : nullptr, time, useCache);
  } else if (mNextLayer) {
    double local[16];
    std::vector<double> wide;
    // Four spare places are added to the layer's own count: 12 values still fit the 16 on the
    // stack, 13 move to the heap.
    const int layerCount = mNextLayer->GetValueCount() + 4;
    double* layer = local;
    if (layerCount > 16) {
      wide.resize(size_t(layerCount));
      layer = wide.data();
    }
    // The next layer merges its own successors before returning, so this path composes from the
    // end of the chain back to the base.
    mNextLayer->EvaluateOver(layer, time, nullptr, useCache, true);
    // Skips the layer's own curve value so that child values line up with child values.
    const double* layerChildren = layer + (mNextLayer->mCurve ? 1 : 0);
    if (mCurve && (mLayerType == 0 || mLayerType == 1 || mLayerType == 3))
      KFCurveNodeCompose(*this, out, out, layer, 1);
    const int count = mNextLayer->mChildren.GetCount() < children ? mNextLayer->mChildren.GetCount() : children;
    if (quaternionBase)
      KFCurveNodeCompose(*this, quaternion, quaternion, layerChildren, 4);
    else if (count > 0)
      KFCurveNodeCompose(*this, childValues, childValues, layerChildren, count);
  }

  // Conversion waits until the layers are composed, because they combine quaternion components
  // rather than angles.
  if (quaternionBase && children > 0) {
    KFbxDouble44 m;
    KFbxMatrixSetIdentity(m);
    KFbxQuaternionToMatrix(m, quaternion);
    KFbxMatrixToEuler(childValues, m);
    p = childValues + 3;
  }
  if (cacheable) {
    mTotalCandidateMethod = 2;
    mCandidateTotalTime = time;
    // The values stored already include the later layers. For a quaternion base outputCount is 3,
    // so the fourth component needs its own assignment below.
    for (int i = 0; i < outputCount; ++i)
      mCandidateTotalValue[i] = quaternionBase ? quaternion[i] : out[i];
    if (quaternionBase) mCandidateTotalValue[3] = quaternion[3];
  }
  return p;
}

// Writes the values of one layer alone, without time warp or composition. The chain is followed
// while its ids are below the wanted one; if the id is missing, nothing is written and out comes
// back unchanged, which a caller can test for.
double* KFCurveNode::EvaluateLayerWith(double* out, KTime time, int layerId, int* hint, bool cached) {
  layerId = GetEffectiveLayerId(layerId);
  if (layerId == mLayerId) {
    if (mCurve) *out++ = cached ? mCurve->EvaluateCached(time, hint) : mCurve->Evaluate(time, hint);
    if (mLayerType == 2 && mChildren.GetCount() >= 3) {
      EvaluateRotation(out, time, hint, cached);
      out += 3;
      for (int i = 3; i < mChildren.GetCount(); ++i)
        out = mChildren[i]->EvaluateLayerWith(out, time, layerId, hint, cached);
    } else {
      for (int i = 0; i < mChildren.GetCount(); ++i)
        out = mChildren[i]->EvaluateLayerWith(out, time, layerId, hint, cached);
    }
    return out;
  }
  if (mLayerId < layerId && mNextLayer) return mNextLayer->EvaluateLayerWith(out, time, layerId, hint, cached);
  return out;
}

double* KFCurveNode::EvaluateLayer(double* out, KTime time, int layerId, int* hint) {
  return EvaluateLayerWith(out, time, layerId, hint, false);
}

double* KFCurveNode::EvaluateLayerCached(double* out, KTime time, int layerId, int* hint) {
  return EvaluateLayerWith(out, time, layerId, hint, true);
}

namespace {

// The rotation segment of a rotation node around a time: keys B and A of its
// X channel with their neighbours' times, and the Y and Z key pairs.
struct RotationSegment {
  // Curves are in X, Y, Z order. X alone decides the segment; the Y and Z indexes matter only
  // where those channels have a key exactly at tB or tA.
  KFCurve* curves[3];
  int b = 0, a = 0, n = 0;
  int floorY = 0, ceilY = 0, floorZ = 0, ceilZ = 0;
  double u = 0.0;
  KTime previous, tB, tA, next;
  bool hasPrevious = false, hasNext = false;
};

// Fills the segment; false when the node is not an X, Y, Z rotation with two
// keys on X or the time's key pair lies outside the keys. onKey: B = A.
bool FindRotationSegment(KFCurveNode& node, KTime time, int* hint, RotationSegment& s, bool* onKey) {
  if (node.GetChildCount() < 3) return false;
  for (int c = 0; c < 3; ++c) {
    s.curves[c] = node.GetChildAt(c)->GetKFCurve();
    if (!s.curves[c]) return false;
  }
  s.n = s.curves[0]->GetKeyCount();
  if (s.n < 2) return false;
  // The result is a fractional key index: 2.25 gives B = 2, A = 3 and u = 0.25, while a whole
  // number means the time is on a key.
  const double fx = s.curves[0]->FindKeyExtrapolated(time, hint);
  const double fy = s.curves[1]->FindKeyExtrapolated(time, hint);
  const double fz = s.curves[2]->FindKeyExtrapolated(time, hint);
  s.b = int(std::floor(fx));
  s.a = int(std::ceil(fx));
  s.floorY = int(std::floor(fy));
  s.ceilY = int(std::ceil(fy));
  s.floorZ = int(std::floor(fz));
  s.ceilZ = int(std::ceil(fz));
  s.u = fx - s.b;
  *onKey = s.b == s.a;
  // Times before the first or after the last key have no pair to interpolate between, and the
  // caller falls back to the separate channels.
  if (s.b < 0 || s.a < 0 || s.b >= s.n || s.a >= s.n) return false;
  KFCurve& x = *s.curves[0];
  s.tB = x.GetKeyTime(s.b);
  s.tA = x.GetKeyTime(s.a);
  s.hasPrevious = s.b - 1 >= 0 && s.b - 1 < s.n;
  s.hasNext = s.a + 1 >= 0 && s.a + 1 < s.n;
  // A missing neighbour gets a time mirrored across the segment: with B at 10 and A at 14,
  // previous becomes 6 and next becomes 18.
  s.previous = s.hasPrevious ? x.GetKeyTime(s.b - 1) : s.tB - (s.tA - s.tB);
  s.next = s.hasNext ? x.GetKeyTime(s.a + 1) : s.tA + (s.tA - s.tB);
  return true;
}

// Builds q0..q3 relative to the rotation R at tB; cubicRules: mode 1's
// stand-ins for missing neighbours.
void SegmentQuaternions(KFCurveNode& node, const RotationSegment& s, bool cubicRules, KFbxDouble44 r, double q[4][4]) {
  const KFbxRotationOrder order(node.GetRotationOrder());
  const KTime times[4] = {s.previous, s.tB, s.tA, s.next};
  const int hints[4] = {s.b - 1, s.b, s.a, s.a + 1};
  KFbxDouble44 m[4];
  for (int k = 0; k < 4; ++k) {
    double angles[3];
    int h = hints[k] < 0 ? 0 : hints[k];
    node.EvaluateCurves(angles, times[k], &h);
    KFbxMatrixSetIdentity(m[k]);
    order.EulerToMatrix(m[k], angles);
  }
  // R has to be copied out first: the loop below turns m[1] into the identity, while m[2] and m[3]
  // still need the original.
  KFbxMatrixCopy(r, m[1]);
  for (int k = 0; k < 4; ++k)
    MatrixRelative(m[k], r, m[k]);
  // The step from B to A is repeated outwards, so a 30 degree step gives -30 degrees before B and
  // 60 degrees after A. This depends on the matrices already being relative to B, where the
  // transpose is the inverse.
  if (cubicRules && !s.hasPrevious) KFbxMatrixTranspose(m[0], m[2]);
  if (cubicRules && !s.hasNext) KFbxMatrixMultiply3x3(m[3], m[2], m[2]);
  for (int k = 0; k < 4; ++k)
    KFbxMatrixToQuaternion(q[k], m[k]);
  // Each quaternion is aligned with its already aligned predecessor, so the loop must run upwards
  // for the whole chain to share one sign.
  for (int k = 1; k < 4; ++k)
    QuatNegateIfOpposed(q[k], q[k - 1]);
}

// The control rotation at a Bezier handle of the Y and Z channels (X's handle
// given), relative to r, as a quaternion.
void HandleQuaternion(const RotationSegment& s, bool right, const KFbxDouble44 r, double* out) {
  KFCurve& x = *s.curves[0];
  double angles[3];
  angles[0] = right ? x.GetKeyRightHandleValue(s.b) : x.GetKeyLeftHandleValue(s.a);
  const KTime at = right ? s.tB : s.tA;
  const KTime third = KTime((s.tA - s.tB).Get() / 3);
  for (int c = 1; c < 3; ++c) {
    KFCurve& curve = *s.curves[c];
    const int key = right ? (c == 1 ? s.floorY : s.floorZ) : (c == 1 ? s.ceilY : s.ceilZ);
    // Y and Z have a handle of their own only if they are keyed at the very same time as X.
    // Otherwise the curve is sampled a third of the way into the segment, where such a handle
    // would sit.
    if (key >= 0 && key < curve.GetKeyCount() && curve.GetKeyTime(key) == at)
      angles[c] = right ? curve.GetKeyRightHandleValue(key) : curve.GetKeyLeftHandleValue(key);
    else
      angles[c] = curve.Evaluate(right ? s.tB + third : s.tA - third);
  }
  KFbxDouble44 m;
  KFbxMatrixSetIdentity(m);
  KFbxEulerToMatrix(m, angles[0], angles[1], angles[2]);
  MatrixRelative(m, r, m);
  KFbxMatrixToQuaternion(out, m);
}

// Tangents of the cubic segment: C1 and C2 (control points), from the keys'
// TCB, weighted or Bezier handle settings.
void CubicControlPoints(const RotationSegment& s, const KFbxDouble44 r, double q[4][4], double c1[4], double c2[4]) {
  KFCurve& x = *s.curves[0];
  double dp[4], dc[4], dn[4];
  // Differences become rates per second, so neighbouring segments of unequal length can be weighed
  // against each other. A zero duration leaves the plain difference and avoids the division.
  const double sp = SecondsBetween(s.previous, s.tB), sc = SecondsBetween(s.tB, s.tA),
               sn = SecondsBetween(s.tA, s.next);
  for (int k = 0; k < 4; ++k) {
    dp[k] = q[1][k] - q[0][k];
    dc[k] = q[2][k] - q[1][k];
    dn[k] = q[3][k] - q[2][k];
    if (sp > 0.0) dp[k] /= sp;
    if (sc > 0.0) dc[k] /= sc;
    if (sn > 0.0) dn[k] /= sn;
  }
  // A cubic Bezier's inner points lie a third of the duration along the end derivatives, so
  // derivatives are scaled by this further down.
  const double third = sc / 3.0;
  // Outgoing at B.
  const uint32_t modeB = x.GetKeyTangentMode(s.b, true);
  bool direct1 = false;
  double to[4];
  if (modeB & KFCURVE_TANGEANT_TCB) {
    const double t = x.GetKeyData(s.b, 0), c = x.GetKeyData(s.b, 1), b = x.GetKeyData(s.b, 2);
    for (int k = 0; k < 4; ++k) {
      // Tension, continuity and bias weigh the rates on both sides of the key. With all three at 0
      // the tangent is their average, so rates 2 and 4 give 3; a tension of 1 flattens it to 0.
      const double cur = (1 - b) * (1 - c) * dc[k];
      const double prev = sp > 0.0 ? (1 + b) * (1 + c) * dp[k] : cur;
      to[k] = (cur + prev) * (1 - t) * 0.5;
    }
  } else if (modeB & KFCURVE_TANGEANT_AUTO) {
    double w[4];
    w[0] = x.GetKeyRightWeight(s.b);
    for (int c = 1; c < 3; ++c) {
      KFCurve& curve = *s.curves[c];
      const int key = c == 1 ? s.floorY : s.floorZ;
      w[c] = key > 0 && key < curve.GetKeyCount() && curve.GetKeyTime(key) == s.tB ? curve.GetKeyRightWeight(key) : 0.0;
    }
    // The fourth component belongs to no channel, so it takes the mean of the three weights: 0.3,
    // 0 and 0.6 give 0.3.
    w[3] = (w[0] + w[1] + w[2]) / 3.0;
    for (int k = 0; k < 4; ++k)
      to[k] = KFCurveRightDerivativeFromBias(float(w[k]), float(dp[k]), float(dc[k]));
  } else {
    // Other tangent modes store handle values, which yield the control point itself; the flag
    // keeps the derivative step below from overwriting it.
    HandleQuaternion(s, true, r, c1);
    direct1 = true;
  }
  // Incoming at A.
  const uint32_t modeA = x.GetKeyTangentMode(s.a, true);
  bool direct2 = false;
  double ti[4];
  if (modeA & KFCURVE_TANGEANT_TCB) {
    const double t = x.GetKeyData(s.a, 0), c = x.GetKeyData(s.a, 1), b = x.GetKeyData(s.a, 2);
    for (int k = 0; k < 4; ++k) {
      // Continuity enters with the opposite sign to the outgoing side, so a nonzero value makes
      // the two tangents differ and puts a corner at the key.
      const double prev = (1 - c) * (1 + b) * dc[k];
      const double next = sn > 0.0 ? (1 - b) * (1 + c) * dn[k] : prev;
      ti[k] = (prev + next) * (1 - t) * 0.5;
    }
  } else if (modeA & KFCURVE_TANGEANT_AUTO) {
    double w[4];
    w[0] = x.GetKeyLeftWeight(s.a);
    for (int c = 1; c < 3; ++c) {
      KFCurve& curve = *s.curves[c];
      const int key = c == 1 ? s.ceilY : s.ceilZ;
      w[c] = key >= 0 && key < curve.GetKeyCount() - 1 && curve.GetKeyTime(key) == s.tA ? curve.GetKeyLeftWeight(key)
                                                                                        : w[0];
    }
    w[3] = (w[0] + w[1] + w[2]) / 3.0;
    for (int k = 0; k < 4; ++k)
      ti[k] = KFCurveLeftDerivativeFromBias(float(w[k]), float(dc[k]), float(dn[k]));
  } else {
    HandleQuaternion(s, false, r, c2);
    direct2 = true;
  }
  for (int k = 0; k < 4; ++k) {
    if (!direct1) c1[k] = q[1][k] + to[k] * third;
    if (!direct2) c2[k] = q[2][k] - ti[k] * third;
  }
  // Signs are aligned along the curve from B to A. The last step may flip q[2] in the caller's
  // array, so the end point must be read after this call.
  QuatNegateIfOpposed(c1, q[1]);
  QuatNegateIfOpposed(c2, c1);
  QuatNegateIfOpposed(q[2], c2);
}

}  // namespace

void KFCurveNode::EvaluateRotation(double* out, KTime time, int* hint, bool useCache) {
  RotationSegment s;
  bool onKey = false;
  const bool found = FindRotationSegment(*this, time, hint, s, &onKey);
  auto channelByChannel = [&] {
    double* p = out;
    for (int i = 0; i < mChildren.GetCount() && i < 3; ++i)
      p = mChildren[i]->Evaluate(p, time, hint, useCache);
  };
  // On a key, the channels already give the keyed angles, so the quaternion round trip is skipped.
  // Mode 0 means plain interpolation of each angle.
  if (!found || onKey || mQuaternionInterpolation == 0) {
    channelByChannel();
    return;
  }
  KFbxDouble44 r;
  double q[4][4];
  double result[4];
  const int mode = mQuaternionInterpolation;
  if (mode == 1) {
    SegmentQuaternions(*this, s, true, r, q);
    // In mode 1 the interpolation of X's key B governs all three channels; Y and Z settings are
    // not consulted for this choice.
    const uint32_t interpolation = s.curves[0]->GetKeyInterpolation(s.b);
    if (interpolation == KFCURVE_INTERPOLATION_LINEAR) {
      QuatLerp(result, q[1], q[2], s.u);
    } else if (interpolation == KFCURVE_INTERPOLATION_CUBIC) {
      double c1[4], c2[4];
      CubicControlPoints(s, r, q, c1, c2);
      QuatBezier(result, q[1], c1, c2, q[2], s.u, false);
    } else {
      channelByChannel();
      return;
    }
  } else {
    // These modes keep the curves' own values at the mirrored times when a neighbour is missing,
    // instead of repeating the step.
    SegmentQuaternions(*this, s, false, r, q);
    if (mode == 2) {
      QuatSlerp(result, q[1], q[2], s.u);
    } else if (mode == 4 && s.curves[0]->GetKeyInterpolation(s.b) == KFCURVE_INTERPOLATION_CONSTANT) {
      std::memcpy(result, (s.curves[0]->GetKeyConstantMode(s.b) & KFCURVE_CONSTANT_NEXT) ? q[2] : q[1], sizeof result);
    } else {
      double a[4], b[4];
      QuatBezierControl(a, q[0], q[1], q[2], true);
      QuatBezierControl(b, q[1], q[2], q[3], false);
      QuatBezier(result, q[1], a, b, q[2], s.u, true);
    }
  }
  KFbxDouble44 m;
  KFbxMatrixSetIdentity(m);
  KFbxQuaternionToMatrix(m, result);
  // The blend was relative to the rotation at B, so multiplying by R on the left brings it back to
  // the node's space.
  KFbxMatrixMultiply3x3(m, r, m);
  KFbxRotationOrder(mRotationOrder).MatrixToEuler(out, m);
  if (useCache) {
    for (int c = 0; c < 3; ++c) {
      KFCurveNode* child = mChildren[c];
      // The blended angles generally differ from what each curve alone gives at this time. The
      // curve caches are therefore reset, and on the base layer each child's cache receives its
      // angle, so a cached read of X, Y or Z at this time agrees with the rotation.
      child->mCurve->ResetEvaluationCache();
      if (mLayerId == 0) {
        child->mTotalCandidateMethod = 2;
        child->mCandidateTotalTime = time;
        child->mCandidateTotalValue[0] = out[c];
      }
    }
  }
}

// Gives the segment around the time as four Bezier control quaternions, p and s at the keys,
// following mode 1's rules for any nonzero mode. The outputs are written only at the end, so a
// false return leaves them untouched.
bool KFCurveNode::GetSegmentBezierQuaternions(KTime time, double p[4], double q[4], double r[4], double s[4]) {
  RotationSegment seg;
  bool onKey = false;
  if (!FindRotationSegment(*this, time, nullptr, seg, &onKey) || mQuaternionInterpolation == 0) return false;
  KFbxDouble44 rm;
  double quats[4][4];
  SegmentQuaternions(*this, seg, true, rm, quats);
  const uint32_t interpolation = seg.curves[0]->GetKeyInterpolation(seg.b);
  double out[4][4];
  std::memcpy(out[0], quats[1], sizeof out[0]);
  std::memcpy(out[3], quats[2], sizeof out[3]);
  if (interpolation == KFCURVE_INTERPOLATION_CUBIC) {
    CubicControlPoints(seg, rm, quats, out[1], out[2]);
    // Copied again because CubicControlPoints may have flipped the sign of quats[2].
    std::memcpy(out[3], quats[2], sizeof out[3]);
  } else if (interpolation == KFCURVE_INTERPOLATION_LINEAR) {
    for (int k = 0; k < 4; ++k) {
      // Evenly spaced inner points make the Bezier curve reproduce the straight line at uniform
      // speed: ends 0 and 3 give 1 and 2.
      out[1][k] = quats[1][k] + (quats[2][k] - quats[1][k]) / 3.0;
      out[2][k] = quats[1][k] + 2.0 * (quats[2][k] - quats[1][k]) / 3.0;
    }
  } else if (interpolation == KFCURVE_INTERPOLATION_CONSTANT) {
    std::memcpy(out[2], quats[1], sizeof out[2]);
    std::memcpy(out[1], quats[2], sizeof out[1]);
  } else {
    return false;
  }
  for (int k = 1; k < 4; ++k)
    QuatNegateIfOpposed(out[k], out[k - 1]);
  double e[4];
  // The control points are relative to B until here; multiplying by B's own quaternion on the left
  // makes them absolute.
  KFbxMatrixToQuaternion(e, rm);
  double* targets[4] = {p, q, r, s};
  for (int k = 0; k < 4; ++k)
    KFbxQuaternionMultiply(targets[k], e, out[k]);
  return true;
}
