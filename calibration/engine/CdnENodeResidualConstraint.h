// Residuals of geometric relations between points (angle, distance,
// plane) and of soft camera priors: one double each, computed from nodes
// looked up by id, with an analytic gradient. They hold no children; the
// looked-up nodes must outlive them (one bundle run).
//
// Degenerate relations (coincident points, zero target distance) count as
// incomplete: value 0 and no gradient, never a non-finite number.
#pragma once

#include "calibration/graph/CdnENodeLeaf.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

class CdnCalibEngine;
template <typename N> class CdnENodeResidualConstraint;

template <> class CdnENodeResidualConstraint<CdnENode*> : public CdnENodeCompositeVector,
                                                          public CdnEDataHolder<double> {
public:
  CdnENodeResidualConstraint(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids)
      : CdnENodeCompositeVector(1), nodeMap(nodeMap), ids(ids) {}
  const char* GetClassName() const override { return "CdnENodeResidualConstraint"; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnEDataHolder<double>::PrintSelf(out, indent);
    CdnENodeCompositeVector::PrintSelf(out, indent);
  }
  CdnENode* Clone() const override { return nullptr; }
  // The value follows the looked-up nodes: always recomputed.
  bool IsValid() const override { return false; }
  void ReadFromArray(const double*, int) override {}

  virtual bool IsComplete(int* count) const = 0;
  virtual bool GetGradient(double* out) = 0;
  virtual std::int32_t GetRowCount() const { return 1; }

  CdnENodeCompositeMap* nodeMap;
  std::vector<std::int32_t> ids;

protected:
  // Initialised point i (by position in ids), or null.
  CdnENode_s3* point(size_t i) const;
};

using CdnEConstraintResidual = CdnENodeResidualConstraint<CdnENode*>;

// 100 |cos| of the angle at the second of three points.
class CdnENodeResidualAngular : public CdnEConstraintResidual {
public:
  using CdnEConstraintResidual::CdnEConstraintResidual;
  const char* GetClassName() const override { return "CdnENodeResidualAngular"; }
  void Update() override;
  bool IsComplete(int* count) const override;
  bool GetGradient(double* out) override;
};

// 150 (1 - d / D)^2 for two points d apart.
class CdnENodeResidualDistance : public CdnEConstraintResidual {
public:
  CdnENodeResidualDistance(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids, double target)
      : CdnEConstraintResidual(nodeMap, ids), targetDistance(target) {}
  const char* GetClassName() const override { return "CdnENodeResidualDistance"; }
  void Update() override;
  bool IsComplete(int* count) const override;
  bool GetGradient(double* out) override;
  double targetDistance;
};

// Mean distance of the points to their fitted plane, each point weighted
// by 1 / its observation count in the running bundle.
class CdnENodeResidualPlanar : public CdnEConstraintResidual {
public:
  using CdnEConstraintResidual::CdnEConstraintResidual;
  const char* GetClassName() const override { return "CdnENodeResidualPlanar"; }
  void Update() override;
  bool IsComplete(int* count) const override;
  bool GetGradient(double* out) override;
  double plane[4] = {0, 0, 0, 0};
  double normalLength = 0.0;
  // Points-per-node statistics (count, sum of residual lengths) of the
  // bundle run evaluating it, set by that run while it runs: a point is
  // weighed only when the run has observations of it. Null outside a run.
  const std::map<CdnENode*, std::pair<std::int32_t, double>>* statistics = nullptr;

private:
  bool fit();
  double weightOf(CdnENode* point, int count) const;
};

// Sum of weight ((value - c) / h)^2 over the soft priors of the shots.
class CdnENodeResidualMotionControl : public CdnEConstraintResidual {
public:
  CdnENodeResidualMotionControl(CdnENodeCompositeMap* pointMap, CdnENodeCompositeMap* shotMap, CdnCalibEngine* engine,
                                const std::vector<std::int32_t>& shotIds, double weight)
      : CdnEConstraintResidual(pointMap, shotIds), shotMap(shotMap), engine(engine), weight(weight) {}
  const char* GetClassName() const override { return "CdnENodeResidualMotionControl"; }
  void Update() override;
  bool IsComplete(int* count) const override;
  // 16 doubles per shot id, at the shot's local parameter indices, by the
  // values the leaves hold.
  bool GetGradient(double* out) override;
  CdnENodeCompositeMap* shotMap;
  CdnCalibEngine* engine;
  double weight;

private:
  // Penalties by leaf (a leaf several shots share counts once, with its
  // last value), kept in the order the leaves first come so that their sum
  // does not depend on where the nodes lie in memory.
  struct Penalties {
    std::vector<std::pair<CdnENode*, double>> entries;
    std::map<CdnENode*, size_t> index;
    void Set(CdnENode* leaf, double value);
  };
  // Penalties (or, with `gradient`, derivatives at local indices) of one
  // shot; answers false when the shot is not usable.
  bool evaluate(std::int32_t shotId, Penalties* penalties, double* gradient);
};

// Keeps a point at `distance` from the centre node.
class CdnENodeDistanceConstraint : public CdnEDataModifier<CdnVect3<double>>, public CdnENodeMono {
public:
  CdnENodeDistanceConstraint(CdnENode* centre, double distance) : distance(distance) { SetChild(centre); }
  const char* GetClassName() const override { return "CdnENodeDistanceConstraint"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override;
  bool Modify(const CdnVect3<double>& input, CdnVect3<double>& output) override;
  CdnENode_s3* GetCentreNode() const { return dynamic_cast<CdnENode_s3*>(m_child); }
  double distance;
};

// Creators of the constraint residuals over the points (or shots) of
// `nodeMap` named by ids, and of the distance constraint; each answers a
// node with no father.
CdnENodeResidualPlanar* CdnCreatePlanarResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids);
CdnENodeResidualAngular* CdnCreateAngularResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids);
CdnENodeResidualDistance* CdnCreateDistanceResidual(CdnENodeCompositeMap* nodeMap, const std::vector<std::int32_t>& ids,
                                                    double target);
CdnENodeResidualMotionControl* CdnCreateMotionControlResidual(CdnENodeCompositeMap* pointMap,
                                                              CdnENodeCompositeMap* shotMap, CdnCalibEngine* engine,
                                                              const std::vector<std::int32_t>& shotIds, double weight);
CdnENodeDistanceConstraint* CdnCreateDistanceConstraint(CdnENode* centre, double distance);

}  // namespace calibration
}  // namespace zp
