/*
 * Estimates missing shot parameters by interpolating over the shot id. For each parameter group,
 * InterpolateShotParameters makes two passes through ApplyToShots: an init object copies the
 * group's value from the key shots into a local spline, then an interpolate object evaluates that
 * spline at the target ids and writes where its predicate agrees. The two objects share only the
 * spline, so the key pass has to come first. Groups are handled independently, and one without
 * usable keys is skipped.
 */
#include "calibration/engine/CdnMapFuncObject.h"

#include "calibration/engine/CdnCalibEngine.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/graph/CdnNodeShot.h"

namespace zp {
inline namespace calibration {

namespace {

// Null for a null node or one that is not a shot; the callers' own dynamic_cast passes that null
// on.
CdnENode* groupOf(CdnENode* node, int group) {
  auto* shot = dynamic_cast<CdnNodeShot*>(node);
  return shot ? shot->GetChild(group) : nullptr;
}

// Counts the doubles packed in T, so CdnVect3<double> gives 24 / 8 = 3. It holds only for types
// made of nothing but doubles.
template <class T> constexpr int kDimension = sizeof(T) / sizeof(double);

template <class T> double component(const T& v, int i) { return v[i]; }

// The group node of a parameter kind: scalars are leaves, vectors CdnENode_s.
template <class T> struct GroupNode { using type = CdnENode_s<T>; };
template <> struct GroupNode<double> { using type = CdnENodeLeaf<double>; };

}  // namespace

// Null answers false, so the Apply methods below may dereference the node once this predicate has
// passed.
bool NeedsEstimate(const CdnENode* node) { return node && !node->IsInit(); }

bool ApplyToShots(const CdnENodeCompositeMap& shotMap, CdnMapFuncObject& object, const std::set<int>& ids) {
  bool any = false;
  // Apply stands to the left of ||, so it still runs after any has become true; the other way
  // round, the first success would end the work.
  for (int id : ids)
    if (auto* shot = dynamic_cast<CdnNodeShot*>(shotMap.GetChild(id))) any = object.Apply(id, shot) || any;
  return any;
}

template <class T> bool CdnFuncObjInitShotParamSpline<T>::Apply(int id, CdnENode* node) {
  auto* value = dynamic_cast<typename GroupNode<T>::type*>(groupOf(node, group));
  if (!value || !value->IsInit() || !spline) return false;
  value->Update();
  spline->SetKey(static_cast<double>(id), *value->GetValue());
  return true;
}

template <class T> bool CdnFuncObjInterpolateNode_sSpline<T>::Apply(int id, CdnENode* node) {
  auto* value = dynamic_cast<CdnENode_s<T>*>(groupOf(node, group));
  if (!spline || !predicate || !predicate(value)) return false;
  const T v = spline->Evaluate(static_cast<double>(id));
  bool wrote = false;
  // Leaves are tested one by one: if only x has an estimate, x is kept and y and z take the
  // spline's values.
  for (int i = 0; i < kDimension<T>; ++i)
    if (CdnENodeLeaf<double>* leaf = value->GetComponentLeaf(i); leaf && !leaf->IsInit()) {
      leaf->SetValue(component(v, i));
      wrote = true;
    }
  return wrote;
}

template <class T> bool CdnFuncObjInterpolateLeafSpline<T>::Apply(int id, CdnENode* node) {
  auto* leaf = dynamic_cast<CdnENodeLeaf<T>*>(groupOf(node, group));
  if (!spline || !predicate || !predicate(leaf)) return false;
  leaf->SetValue(spline->Evaluate(static_cast<double>(id)));
  return true;
}

bool CdnFuncObjInitShotRotQuaternionSpline::Apply(int id, CdnENode* node) {
  auto* rotation = dynamic_cast<CdnENodeGeneral3Rotation*>(groupOf(node, CdnENodeCamera::kRotation));
  if (!rotation || !rotation->IsInit() || !spline) return false;
  rotation->Update();
  CdnQuaternion q = CdnQuaternion::FromMatrix(*rotation->GetValue());
  // q and -q are the same rotation, but blending between opposite signs takes the long way round.
  // After (0,0,0,1), a key (0,0,0,-1) has dot product -1 and is stored as (0,0,0,1).
  if (!firstKey && q.Dot(previousKey) < 0.0) q = CdnQuaternion(-q.x, -q.y, -q.z, -q.w);
  spline->SetKey(static_cast<double>(id), q);
  // Keep the key as stored, after any sign change, so the next one is compared with its real
  // neighbour; this relies on ids arriving in ascending order.
  previousKey = q;
  firstKey = false;
  return true;
}

bool CdnFuncObjInterpolateShotRotQuaternionSpline::Apply(int id, CdnENode* node) {
  auto* rotation = dynamic_cast<CdnENodeGeneral3Rotation*>(groupOf(node, CdnENodeCamera::kRotation));
  if (!rotation || !spline || !predicate || !predicate(rotation)) return false;
  rotation->SetRotation(spline->Evaluate(static_cast<double>(id)).GetMatrix());
  return true;
}

// The template bodies live in this source file, so a new T needs a line here or it will not link.
template class CdnFuncObjInitShotParamSpline<CdnVect3<double>>;
template class CdnFuncObjInitShotParamSpline<CdnVect2<double>>;
template class CdnFuncObjInitShotParamSpline<double>;
template class CdnFuncObjInterpolateNode_sSpline<CdnVect3<double>>;
template class CdnFuncObjInterpolateNode_sSpline<CdnVect2<double>>;
template class CdnFuncObjInterpolateLeafSpline<double>;

CdnCalibResult CdnCalibEngine::InterpolateShotParameters(const std::set<int>& targetShots,
                                                         const std::set<int>& keyShots) {
  if (keyShots.empty() || !m_shots) return kCalibFailed;
  m_shots->Update();
  bool done = false;
  // Refreshes the graph only after a write; done stays true once any group has written.
  auto finish = [&](bool wrote) {
    if (wrote) {
      m_shots->Update();
      done = true;
    }
  };
  // The argument zero only carries the type T; its value is not used.
  auto vectorGroup = [&](auto zero, int group) {
    using T = decltype(zero);
    CdnShotParamSpline<T> spline;
    CdnFuncObjInitShotParamSpline<T> init(group, &spline);
    // Without keys the spline would write zeros (a zero focal, say).
    if (!ApplyToShots(*m_shots, init, keyShots)) return;
    CdnFuncObjInterpolateNode_sSpline<T> interpolate(group, &spline, NeedsEstimate);
    finish(ApplyToShots(*m_shots, interpolate, targetShots));
  };
  auto scalarGroup = [&](int group) {
    CdnShotParamSpline<double> spline;
    CdnFuncObjInitShotParamSpline<double> init(group, &spline);
    if (!ApplyToShots(*m_shots, init, keyShots)) return;
    CdnFuncObjInterpolateLeafSpline<double> interpolate(group, &spline, NeedsEstimate);
    finish(ApplyToShots(*m_shots, interpolate, targetShots));
  };
  vectorGroup(CdnVect3<double>(), CdnENodeCamera::kCentre);
  {
    CdnShotParamSpline<CdnQuaternion> spline;
    CdnFuncObjInitShotRotQuaternionSpline init(&spline);
    if (ApplyToShots(*m_shots, init, keyShots)) {
      CdnFuncObjInterpolateShotRotQuaternionSpline interpolate(&spline, NeedsEstimate);
      finish(ApplyToShots(*m_shots, interpolate, targetShots));
    }
  }
  vectorGroup(CdnVect2<double>(), CdnENodeCamera::kPrincipalPoint);
  scalarGroup(CdnENodeCamera::kAspect);
  scalarGroup(CdnENodeCamera::kFocal);
  vectorGroup(CdnVect3<double>(), CdnENodeCamera::kDistortion);
  // Failure also covers the case where no target lacked an estimate, because only a write sets
  // done.
  return done ? kCalibDone : kCalibFailed;
}

}  // namespace calibration
}  // namespace zp
