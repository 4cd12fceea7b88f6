// Weight of one observation: multiplies a residual by the matrix of the
// observation's covariance object (read through the single child), or
// leaves it unchanged when the observation has none.
#pragma once

#include "calibration/graph/CdnEDataHolder.h"
#include "calibration/graph/CdnENodeLeaf.h"

namespace zp {
inline namespace calibration {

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
    Apply(*w, r, out);
    return true;
  }
  // out = W r for the covariance object's matrix W.
  static void Apply(const CdnECovariance& w, const T& r, T& out) {
    constexpr int n = sizeof(T) / sizeof(double);
    T result;
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        sum += w.At(i, j) * r[j];
      result[i] = sum;
    }
    out = result;
  }
  const CdnECovariance* GetCovariance() const {
    const auto* holder = covarianceHolder();
    return holder ? *holder->GetValue() : nullptr;
  }
  void Invalidate() override {
    m_holderKnown = false;
    CdnENodeMono::Invalidate();
  }

private:
  // The child's cast is kept while this node stays valid (replacing the
  // child invalidates it); the residual that owns the node reads it from
  // one thread at a time.
  const CdnEDataHolder<CdnECovariance*>* covarianceHolder() const {
    if (!IsValid()) return dynamic_cast<const CdnEDataHolder<CdnECovariance*>*>(m_child);
    if (!m_holderKnown) {
      m_holder = dynamic_cast<const CdnEDataHolder<CdnECovariance*>*>(m_child);
      m_holderKnown = true;
    }
    return m_holder;
  }
  mutable const CdnEDataHolder<CdnECovariance*>* m_holder = nullptr;
  mutable bool m_holderKnown = false;
};

using CdnENodeResidualWeight2 = CdnENodeResidualWeight<CdnVect2<double>>;
using CdnENodeResidualWeight3 = CdnENodeResidualWeight<CdnVect3<double>>;

}  // namespace calibration
}  // namespace zp
