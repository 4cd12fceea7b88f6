// Weight of one observation: multiplies a residual by the matrix of the
// observation's covariance object (read through the single child), or
// leaves it unchanged when the observation has none.
#pragma once

#include "calibration/graph/CdnEDataHolder.h"
#include "calibration/graph/CdnENodeLeaf.h"

template <typename T> class CdnENodeResidualWeight : public CdnEDataModifier<T>, public CdnENodeMono {
public:
  // child: a node holding a CdnECovariance pointer (null = unweighted).
  explicit CdnENodeResidualWeight(CdnENode* child) { SetChild(child); }
  const char* GetClassName() const override { return "CdnENodeResidualWeight"; }
  void PrintSelf(std::wostream& out, int indent) const override { CdnENodeMono::PrintSelf(out, indent); }
  CdnENode* Clone() const override { return new CdnENodeResidualWeight(m_child ? m_child->Clone() : nullptr); }
  bool Modify(const T& r, T& out) override {
    const CdnECovariance* w = GetCovariance();
    if (!w) {
      out = r;
      return true;
    }
    constexpr int n = sizeof(T) / sizeof(double);
    T result;
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        sum += w->At(i, j) * r[j];
      result[i] = sum;
    }
    out = result;
    return true;
  }
  const CdnECovariance* GetCovariance() const {
    auto* holder = dynamic_cast<const CdnEDataHolder<CdnECovariance*>*>(m_child);
    return holder ? *holder->GetValue() : nullptr;
  }
};

using CdnENodeResidualWeight2 = CdnENodeResidualWeight<CdnVect2<double>>;
using CdnENodeResidualWeight3 = CdnENodeResidualWeight<CdnVect3<double>>;
