// Function objects applied to every shot of a set (shot id, shot node), and
// the base of those applied to every (shot, point) pair. The shot-parameter
// family fills splines from the key shots and writes interpolated values
// into the parameter groups of target shots that have no estimate yet.
#pragma once

#include "framework/CdnSpline.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/CdnSplineQuaternionDelta.h"
#include "calibration/graph/CdnENode.h"
#include "calibration/graph/CdnENodeLeaf.h"

#include <set>

namespace zp {
inline namespace calibration {

// The key-frame curve of a shot-parameter group: vectors and scalars move
// along CdnSplineLinear<T>, rotations along the quaternion curve.
template <class T> struct CdnShotParamCurveOf { using type = CdnSplineLinear<T>; };
template <> struct CdnShotParamCurveOf<CdnQuaternion> {
  using type = CdnSpline<CdnQuaternion, CdnVect3<double>, CdnSplineQuaternionDelta>;
};
template <class T> using CdnShotParamSpline = typename CdnShotParamCurveOf<T>::type;

class CdnMapFuncObject {
public:
  virtual bool Apply(int id, CdnENode* node) = 0;
  virtual ~CdnMapFuncObject() = default;
};

// Called with each (point, shot) pair's node; the bundle solve's residual
// walks use it as CdnResidualFunctor (CdnBundleSolve.h).
template <typename K, typename S, typename N> class CdnMapMapFuncObject {
public:
  virtual void operator()(K pointId, S shotId, N node) = 0;
  virtual ~CdnMapMapFuncObject() = default;
};

// True when the node exists and is not initialised.
bool NeedsEstimate(const CdnENode* node);
using CdnNodePredicate = bool (*)(const CdnENode*);

// Applies `object` to each id of `ids` (ascending) whose child of
// `shotMap` is a shot; true when a call answered true.
bool ApplyToShots(const CdnENodeCompositeMap& shotMap, CdnMapFuncObject& object, const std::set<int>& ids);

// Adds the key (shot id, value of group `group`) when the group is
// initialised. T: CdnVect3<double>, CdnVect2<double> or double.
template <class T> class CdnFuncObjInitShotParamSpline : public CdnMapFuncObject {
public:
  CdnFuncObjInitShotParamSpline(int group, CdnShotParamSpline<T>* spline) : group(group), spline(spline) {}
  bool Apply(int id, CdnENode* node) override;
  std::int32_t group;
  CdnShotParamSpline<T>* spline;
};

// Writes the spline's value at the shot id into the coordinate leaves of a
// vector group the predicate selects (only leaves without an estimate).
template <class T> class CdnFuncObjInterpolateNode_sSpline : public CdnMapFuncObject {
public:
  CdnFuncObjInterpolateNode_sSpline(int group, CdnShotParamSpline<T>* spline, CdnNodePredicate predicate)
      : group(group), spline(spline), predicate(predicate) {}
  bool Apply(int id, CdnENode* node) override;
  std::int32_t group;
  CdnShotParamSpline<T>* spline;
  CdnNodePredicate predicate;
};

template <class T> class CdnFuncObjInterpolateLeafSpline : public CdnMapFuncObject {
public:
  CdnFuncObjInterpolateLeafSpline(int group, CdnShotParamSpline<T>* spline, CdnNodePredicate predicate)
      : group(group), spline(spline), predicate(predicate) {}
  bool Apply(int id, CdnENode* node) override;
  std::int32_t group;
  CdnShotParamSpline<T>* spline;
  CdnNodePredicate predicate;
};

// Rotation keys as unit quaternions, each kept in the hemisphere of the one
// before so that the interpolation takes the short way.
class CdnFuncObjInitShotRotQuaternionSpline : public CdnMapFuncObject {
public:
  explicit CdnFuncObjInitShotRotQuaternionSpline(CdnShotParamSpline<CdnQuaternion>* spline) : spline(spline) {}
  bool Apply(int id, CdnENode* node) override;
  CdnShotParamSpline<CdnQuaternion>* spline;
  CdnQuaternion previousKey{0, 0, 0, 1};
  bool firstKey = true;
};

class CdnFuncObjInterpolateShotRotQuaternionSpline : public CdnMapFuncObject {
public:
  CdnFuncObjInterpolateShotRotQuaternionSpline(CdnShotParamSpline<CdnQuaternion>* spline, CdnNodePredicate predicate)
      : spline(spline), predicate(predicate) {}
  bool Apply(int id, CdnENode* node) override;
  CdnShotParamSpline<CdnQuaternion>* spline;
  CdnNodePredicate predicate;
};

}  // namespace calibration
}  // namespace zp
