/*
 * Computes penalty values and analytic gradients for point relations and soft camera priors, plus
 * a modifier that puts a point at a set distance from a centre. Each residual looks its nodes up
 * by id on every call, checks IsComplete and then brings the nodes up to date before reading them,
 * so no geometry is carried over from an earlier step. Gradients are written in blocks that follow
 * the order of ids: three doubles per point, sixteen per shot. Update and GetGradient repeat the
 * same computation independently, so a change of formula in one has to be made in the other.
 */
#include "calibration/engine/CdnENodeResidualConstraint.h"

#include "calibration/engine/CdnCalibEngine.h"
#include "geometry/camera/RotationParams.h"
#include "geometry/matrix/mthSolvers.h"

#include <cmath>

namespace zp {
inline namespace calibration {

namespace {

CdnVect3<double> valueOf(CdnENode_s3* p) {
  p->Update();
  return *p->GetValue();
}

double dot(const CdnVect3<double>& a, const CdnVect3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void put(double* out, int at, const CdnVect3<double>& v) {
  out[at] = v.x;
  out[at + 1] = v.y;
  out[at + 2] = v.z;
}

}  // namespace

// Answers null for a missing map, an index past the end, an unknown id, a node of another type or
// one not initialised, so callers need a single test.
CdnENode_s3* CdnEConstraintResidual::point(size_t i) const {
  if (!nodeMap || i >= ids.size()) return nullptr;
  auto* p = dynamic_cast<CdnENode_s3*>(nodeMap->GetChild(ids[i]));
  return p && p->IsInit() ? p : nullptr;
}

// ------------------------------------------------------------------ angular

bool CdnENodeResidualAngular::IsComplete(int*) const {
  if (ids.size() != 3) return false;
  CdnENode_s3* p[3] = {point(0), point(1), point(2)};
  if (!p[0] || !p[1] || !p[2]) return false;
  const CdnVect3<double> u = valueOf(p[0]) - valueOf(p[1]), v = valueOf(p[2]) - valueOf(p[1]);
  // Both legs need a length, since Update and GetGradient divide by their product.
  return dot(u, u) > 0.0 && dot(v, v) > 0.0;
}

void CdnENodeResidualAngular::Update() {
  m_value = 0.0;
  if (!IsComplete(nullptr)) return;
  const CdnVect3<double> p1 = valueOf(point(1));
  const CdnVect3<double> u = valueOf(point(0)) - p1, v = valueOf(point(2)) - p1;
  // Zero for a right angle, 50 for 60 degrees and 100 for collinear points. The absolute value
  // makes 60 and 120 degrees count the same.
  m_value = 100.0 * std::fabs(dot(u, v)) / std::sqrt(dot(u, u) * dot(v, v));
}

bool CdnENodeResidualAngular::GetGradient(double* out) {
  if (!IsComplete(nullptr)) return false;
  const CdnVect3<double> p1 = valueOf(point(1));
  const CdnVect3<double> u = valueOf(point(0)) - p1, v = valueOf(point(2)) - p1;
  const double uv = dot(u, v), a = dot(u, u), b = dot(v, v);
  // The sign s undoes the absolute value in the derivative; at exactly a right angle, where there
  // is a kink, +1 is chosen.
  const double s = uv >= 0.0 ? 1.0 : -1.0, root = std::sqrt(a * b);
  const double k = std::fabs(uv) / std::pow(a * b, 1.5);
  // Derivative of |uv| / sqrt(ab) by u: the first part comes from the numerator, the second from
  // the length of u. With u = (1,0,0) and v = (1,1,0) the result is about (0, 70.7, 0), turning u
  // towards v.
  const CdnVect3<double> d0 = (v * (s / root) - u * (k * b)) * 100.0;
  const CdnVect3<double> d2 = (u * (s / root) - v * (k * a)) * 100.0;
  put(out, 0, d0);
  // Shifting all three points together leaves the angle unchanged, so the three derivatives sum to
  // zero and the middle one follows from the others.
  put(out, 3, -(d0 + d2));
  put(out, 6, d2);
  return true;
}

// ----------------------------------------------------------------- distance

bool CdnENodeResidualDistance::IsComplete(int*) const {
  // The target divides in the formula, so zero counts as incomplete; coincident points have no
  // direction for the gradient.
  if (ids.size() != 2 || targetDistance == 0.0) return false;
  CdnENode_s3 *a = point(0), *b = point(1);
  if (!a || !b) return false;
  const CdnVect3<double> d = valueOf(a) - valueOf(b);
  return dot(d, d) > 0.0;
}

void CdnENodeResidualDistance::Update() {
  m_value = 0.0;
  if (!IsComplete(nullptr)) return;
  const CdnVect3<double> diff = valueOf(point(0)) - valueOf(point(1));
  const double t = 1.0 - std::sqrt(dot(diff, diff)) / targetDistance;
  // The error is relative to the target: a distance of 1 against a target of 2 gives 150 * 0.25 =
  // 37.5.
  m_value = 150.0 * t * t;
}

bool CdnENodeResidualDistance::GetGradient(double* out) {
  if (!IsComplete(nullptr)) return false;
  const CdnVect3<double> diff = valueOf(point(0)) - valueOf(point(1));
  // Here big is simply the target distance.
  const double d = std::sqrt(dot(diff, diff)), big = targetDistance;
  // Chain rule over the square and the length. For d = 1 and a target of 2 the factor is -75: the
  // value falls as the points move apart, as it should when they are too close.
  const CdnVect3<double> d0 = diff * (-300.0 * (1.0 - d / big) / (big * d));
  put(out, 0, d0);
  put(out, 3, -d0);
  return true;
}

// ------------------------------------------------------------------- planar

bool CdnENodeResidualPlanar::IsComplete(int* count) const {
  int n = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (point(i)) ++n;
  if (count) *count = n;
  // Three points lie on some plane whatever their positions, so a fourth is needed before there is
  // anything to measure.
  return n > 3;
}

// Fits the plane by solving A x = 0 with one row (x, y, z, 1) per usable point. The four
// coefficients are kept as solved, not normalised, so users of plane must divide by normalLength.
// A true answer guarantees that length is above zero.
bool CdnENodeResidualPlanar::fit() {
  int count = 0;
  if (!IsComplete(&count)) return false;
  mthMat a = mthMatAllocZero(count, 4);
  int row = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (CdnENode_s3* p = point(i)) {
      const CdnVect3<double> v = valueOf(p);
      const double r[4] = {v.x, v.y, v.z, 1.0};
      for (int c = 0; c < 4; ++c)
        (a.transposed ? a.values[row + c * a.rows] : a.values[row * 4 + c]) = r[c];
      ++row;
    }
  mthVect x = mthVectorAllocZero(4);
  const double answer = mthSolveAxEqualsZero(a, &x, 0);
  bool ok = answer >= 0.0 && x.values && x.dimension == 4;
  if (ok) {
    for (int i = 0; i < 4; ++i)
      plane[i] = x.values[i];
    normalLength = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    ok = normalLength > 0.0;
  }
  // Reached on success and failure alike, so both allocations are released on each path after the
  // solve.
  mthVectorFree(&x);
  mthMatFree(&a);
  return ok;
}

double CdnENodeResidualPlanar::weightOf(CdnENode* p, int count) const {
  return statistics && statistics->count(p) && count > 0 ? 1.0 / count : 0.0;
}

void CdnENodeResidualPlanar::Update() {
  int count = 0;
  if (!IsComplete(&count) || !fit()) return;
  double sum = 0.0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (CdnENode_s3* p = point(i)) {
      const CdnVect3<double> v = valueOf(p);
      sum += std::fabs(plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3]) / normalLength * weightOf(p, count);
    }
  m_value = sum;
}

bool CdnENodeResidualPlanar::GetGradient(double* out) {
  int count = 0;
  if (!IsComplete(&count) || !fit()) return false;
  for (size_t i = 0; i < ids.size(); ++i)
    if (CdnENode_s3* p = point(i)) {
      const CdnVect3<double> v = valueOf(p);
      // The side of the plane the point lies on gives the sign of the absolute distance's
      // derivative.
      const double e = plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3] >= 0.0 ? 1.0 : -1.0;
      const double w = weightOf(p, count) * e / normalLength;
      // The fitted plane is treated as constant, so the derivative is the signed, weighted unit
      // normal. The place follows the position in ids, and an unusable point doesn't shift those
      // after it.
      put(out, static_cast<int>(3 * i), {plane[0] * w, plane[1] * w, plane[2] * w});
    }
  return true;
}

// ----------------------------------------------------------- camera priors

bool CdnENodeResidualMotionControl::IsComplete(int*) const { return !ids.empty() && engine; }

void CdnENodeResidualMotionControl::Penalties::Set(CdnENode* leaf, double value) {
  // The candidate index is the place a new entry would take. If the leaf is already known,
  // try_emplace keeps the old index and only the value is replaced.
  auto [at, fresh] = index.try_emplace(leaf, entries.size());
  if (fresh)
    entries.push_back({leaf, value});
  else
    entries[at->second].second = value;
}

bool CdnENodeResidualMotionControl::evaluate(std::int32_t shotId, Penalties* penalties, double* gradient) {
  auto* shot = dynamic_cast<CdnNodeShot*>(shotMap ? shotMap->GetChild(shotId) : nullptr);
  if (!shot || !shot->IsInit()) return false;
  shot->Update();
  // Works on a copy because Bounds inserts missing map entries, which would otherwise change the
  // engine's table. A shot without a record keeps an empty mask, so no term applies.
  CdnCameraConstraintRecord record;
  if (auto found = engine->cameraConstraints.find(shotId); found != engine->cameraConstraints.end())
    record = found->second;
  // A slot holds either a vector of leaves or one node directly; in the second case the index is
  // ignored.
  auto leafOf = [&](int slot, int index) -> CdnENode* {
    auto* composite = dynamic_cast<CdnENodeCompositeVector*>(shot->GetChild(slot));
    return composite ? composite->GetChild(index) : shot->GetChild(slot);
  };
  CdnVect3<double> position, distortion;
  shot->GetPosition(position);
  shot->GetDistortion(distortion);
  CdnVect2<double> principal, pixelScale;
  shot->GetPrincipalPoint(principal);
  shot->GetPixelScale(pixelScale);
  double angles[3] = {0, 0, 0};
  CdnENodeGeneral3Rotation* rotation = shot->GetRotationNode();
  // The angles are extracted only for a rotation of order 1. For another order they stay zero and
  // the rotation priors are skipped below.
  const bool eulerOrder = rotation && rotation->GetOrder() == 1;
  if (eulerOrder) {
    rotation->Update();
    double r[9];
    rotation->GetValue()->ToArray(r);
    EulerXYZFromRotation(r, &angles[0], &angles[1], &angles[2]);
  }
  struct Term {
    std::int32_t bit;
    double value;
    CdnENode* leaf;
    int local;
    double leafScale;  // d value / d leaf
  };
  // Each row joins a prior's bit and current value with the leaf that the solver varies and its
  // place in the shot's gradient block. The scale converts the derivative by value into one by
  // leaf, for parameters whose value is a multiple of the leaf.
  const Term terms[] = {
      {kShotParamCentreX, position.x, leafOf(0, 0), 0, 1.0},
      {kShotParamCentreY, position.y, leafOf(0, 1), 1, 1.0},
      {kShotParamCentreZ, position.z, leafOf(0, 2), 2, 1.0},
      {kShotParamRotationX, angles[0], leafOf(1, 0), 3, 1.0},
      {kShotParamRotationY, angles[1], leafOf(1, 1), 4, 1.0},
      {kShotParamRotationZ, angles[2], leafOf(1, 2), 5, 1.0},
      {kShotParamFocal, shot->GetFocal(), leafOf(4, 0), 9, shot->GetPixelScaleX()},
      {kShotParamAspect, shot->GetPixelAspect(), leafOf(3, 0), 8, shot->GetPixelScaleRatio()},
      {kShotParamPrincipalX, principal.x, leafOf(2, 0), 6, pixelScale.x},
      {kShotParamPrincipalY, principal.y, leafOf(2, 1), 7, pixelScale.y},
      {kShotParamDistortion, distortion.x, leafOf(5, 0), 10, 1.0},
  };
  for (const Term& term : terms) {
    if (!record.IsSoft(term.bit) || ((term.bit & kShotParamRotation) && !eulerOrder)) continue;
    double lower, upper;
    record.Bounds(term.bit, lower, upper);
    const double c = (lower + upper) / 2.0;
    // The penalty is 0 at the middle of the bounds and equals the weight at either end: bounds 190
    // to 210 and value 205 give a quarter of the weight. Equal bounds use a half width of 1 to
    // avoid dividing by zero. For unbounded priors the width overflows to infinity, and both
    // penalty and gradient become zero.
    const double h = upper == lower ? 1.0 : (upper - lower) / 2.0;
    if (penalties) penalties->Set(term.leaf, weight * ((term.value - c) / h) * ((term.value - c) / h));
    if (gradient) gradient[term.local] = weight * 2.0 * (term.value - c) / (h * h) * term.leafScale;
  }
  return true;
}

void CdnENodeResidualMotionControl::Update() {
  m_value = 0.0;
  if (!IsComplete(nullptr)) return;
  Penalties penalties;
  for (std::int32_t id : ids)
    evaluate(id, &penalties, nullptr);
  // Summed only after all shots are in, since a later shot may replace the penalty of a shared
  // leaf.
  for (const auto& entry : penalties.entries)
    m_value += entry.second;
}

bool CdnENodeResidualMotionControl::GetGradient(double* out) {
  if (!IsComplete(nullptr)) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    double* block = out + 16 * i;
    // Cleared first because evaluate writes only the places of soft priors; an unusable shot thus
    // leaves a block of zeros.
    for (int k = 0; k < 16; ++k)
      block[k] = 0.0;
    evaluate(ids[i], nullptr, block);
  }
  return true;
}

// ------------------------------------------------------ distance modifier

void CdnENodeDistanceConstraint::PrintSelf(std::wostream& out, int indent) const {
  CdnENodeMono::PrintSelf(out, indent);
  CdnPrintBlanks(out, indent);
  out << L"dist:" << distance;
  CdnEndLine(out);
}

CdnENode* CdnENodeDistanceConstraint::Clone() const {
  return new CdnENodeDistanceConstraint(m_child ? m_child->Clone() : nullptr, distance);
}

// Moves the input along its ray from the centre onto the sphere of radius distance: centre at the
// origin, input (3,4,0) and distance 10 give (6,8,0). On false the output is the unchanged input.
bool CdnENodeDistanceConstraint::Modify(const CdnVect3<double>& input, CdnVect3<double>& output) {
  CdnENode_s3* centre = GetCentreNode();
  if (!centre) {
    output = input;
    return false;
  }
  centre->Update();
  const CdnVect3<double> c = *centre->GetValue();
  const CdnVect3<double> d = input - c;
  const double length = std::sqrt(dot(d, d));
  // Too close to the centre there is no dependable direction, and the division would blow up.
  if (length <= 1e-10) {
    output = input;
    return false;
  }
  output = c + d * (distance / length);
  return true;
}

CdnENodeResidualPlanar* CdnCreatePlanarResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids) {
  return new CdnENodeResidualPlanar(nodeMap, ids);
}

CdnENodeResidualAngular* CdnCreateAngularResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids) {
  return new CdnENodeResidualAngular(nodeMap, ids);
}

CdnENodeResidualDistance* CdnCreateDistanceResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids,
                                                    double target) {
  return new CdnENodeResidualDistance(nodeMap, ids, target);
}

// The ids name shots, which are looked up in shotMap; pointMap is only handed to the base class.
CdnENodeResidualMotionControl* CdnCreateMotionControlResidual(CdnENodeCompositeMap* pointMap,
                                                              CdnENodeCompositeMap* shotMap, CdnCalibEngine* engine,
                                                              const std::vector<std::int32_t>& shotIds, double weight) {
  return new CdnENodeResidualMotionControl(pointMap, shotMap, engine, shotIds, weight);
}

CdnENodeDistanceConstraint* CdnCreateDistanceConstraint(CdnENode* centre, double distance) {
  return new CdnENodeDistanceConstraint(centre, distance);
}

}  // namespace calibration
}  // namespace zp
