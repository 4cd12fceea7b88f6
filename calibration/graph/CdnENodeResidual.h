// Reprojection residuals: one observation of a point in one photograph,
// compared with the camera model's prediction, with analytic derivatives
// by the camera's parameters and the point's coordinates.
//
// Slots: 0 camera (CdnENodeCamera; a CdnNodePanoramicShot for the panoramic
// residual), 1 observation (a node holding a CdnVect2 in pixels), 2 point
// (CdnENode_s3), 3 weight (CdnENodeResidualWeight).
//
// Local Jacobian columns: 0-2 camera centre, 3-5 rotation parameters, 6-7
// principal point, 8 pixel aspect, 9 focal, 10-12 distortion coefficients,
// 13-15 point; all refer to the values the leaves hold.
//
// A residual that cannot be evaluated (point in the camera's plane or at its
// centre, a projection the camera model refuses, a null viewing ray) is
// flagged degenerate: its value and derivatives are zero, so nothing
// non-finite reaches the minimiser.
#pragma once

#include "calibration/graph/CdnENodeCamera.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnENodeResidualWeight.h"

namespace zp {
inline namespace calibration {

class CdnENodeResidualInterface {
public:
  // out: GetResidualDimension() rows of 16 columns, row by row.
  virtual void ComputeJacobian(double* out) = 0;
  virtual CdnENodeCamera* GetCamera() const = 0;
  virtual CdnENode_s3* GetPointNode() const = 0;
  virtual const CdnVect2<double>* GetObservation() const = 0;
  virtual const CdnVect3<double>* GetPoint() const = 0;
  virtual int GetResidualDimension() const = 0;
  virtual ~CdnENodeResidualInterface() = default;
  // Whether the last update could not evaluate the camera model.
  bool IsDegenerate() const { return m_degenerate; }

protected:
  bool m_degenerate = false;
};

template <typename T>
class CdnENodeResidualT : public CdnENodeResidualInterface, public CdnENodeCompositeVector, public CdnEDataHolder<T> {
public:
  // Adopts the four children without invalidating.
  CdnENodeResidualT(CdnENode* camera, CdnENode* observation, CdnENode* point, CdnENode* weight)
      : CdnENodeCompositeVector(4) {
    CdnENode* children[4] = {camera, observation, point, weight};
    for (int i = 0; i < 4; ++i) {
      m_children[i] = children[i];
      if (children[i]) children[i]->AddFather(this);
    }
  }
  const char* GetClassName() const override { return "CdnENodeResidualT"; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnEDataHolder<T>::PrintSelf(out, indent);
    CdnENodeCompositeVector::PrintSelf(out, indent);
  }
  CdnENode* Clone() const override { return nullptr; }
  void Update() override {}
  CdnENodeCamera* GetCamera() const override { return typed().camera; }
  CdnENode_s3* GetPointNode() const override { return typed().pointNode; }
  const CdnVect2<double>* GetObservation() const override {
    const auto* holder = typed().observation;
    return holder ? holder->GetValue() : nullptr;
  }
  const CdnVect3<double>* GetPoint() const override {
    const auto* holder = typed().point;
    return holder ? holder->GetValue() : nullptr;
  }
  int GetResidualDimension() const override { return sizeof(T) / sizeof(double); }
  CdnEDataModifier<T>* GetWeight() const { return typed().weight; }
  // The weight child as the usual covariance weight node, or null.
  CdnENodeResidualWeight<T>* GetCovarianceWeight() const { return typed().covarianceWeight; }

protected:
  // The children under the types the residual reads them as. The casts are
  // kept until a child slot changes (ChildrenChanged): new values of the
  // children, which invalidate the node at every step of a run, leave the
  // children themselves and so their casts as they are.
  struct TypedChildren {
    CdnENodeCamera* camera = nullptr;
    CdnENode_s3* pointNode = nullptr;
    CdnEDataHolder<CdnVect2<double>>* observation = nullptr;
    CdnEDataHolder<CdnVect3<double>>* point = nullptr;
    CdnEDataModifier<T>* weight = nullptr;
    CdnENodeResidualWeight<T>* covarianceWeight = nullptr;
  };
  static TypedChildren castChildren(const CdnENodeResidualT& node) {
    TypedChildren out;
    out.camera = dynamic_cast<CdnENodeCamera*>(node.GetChild(0));
    out.observation = dynamic_cast<CdnEDataHolder<CdnVect2<double>>*>(node.GetChild(1));
    out.pointNode = dynamic_cast<CdnENode_s3*>(node.GetChild(2));
    out.point = dynamic_cast<CdnEDataHolder<CdnVect3<double>>*>(node.GetChild(2));
    out.weight = dynamic_cast<CdnEDataModifier<T>*>(node.GetChild(3));
    out.covarianceWeight = dynamic_cast<CdnENodeResidualWeight<T>*>(out.weight);
    return out;
  }
  // Each residual is read by one thread at a time, so the kept casts need
  // no lock.
  TypedChildren typed() const {
    if (!m_typedKnown) {
      m_typed = castChildren(*this);
      m_typedKnown = true;
    }
    return m_typed;
  }
  // Clones of the four children, for Clone of the concrete kinds.
  void cloneChildren(CdnENode** out) const {
    for (int i = 0; i < 4; ++i)
      out[i] = GetChild(i) ? GetChild(i)->Clone() : nullptr;
  }
  void applyWeight(T& value) const {
    if (CdnEDataModifier<T>* weight = GetWeight()) weight->Modify(value, value);
  }

  void ChildrenChanged() override {
    m_typedKnown = false;
    CdnENodeCompositeVector::ChildrenChanged();
  }

private:
  mutable TypedChildren m_typed;
  mutable bool m_typedKnown = false;
};

// What the image residuals of one camera read of it: its record as the
// camera model takes it and, for derivatives, the derivatives of its
// world-to-camera matrix by the rotation parameters and the scales of its
// pixel-unit leaves. Read once per camera, it lets many residuals be
// evaluated without walking the graph (CdnENodeResidualProj::Evaluate).
struct CdnProjectionCamera {
  CdnCamParam record;
  bool focalFromGraph = true;
  bool transposed = false;
  double rotationDerivatives[27] = {};
  // Scales of columns 6 (principal x), 7 (principal y), 8 (aspect), 9 (focal).
  double columnScale[4] = {1.0, 1.0, 1.0, 1.0};
  // Reads `camera` (up to date); the derivative parts only with `derivatives`.
  void Read(CdnENodeCamera* camera, bool derivatives);
};

// How an image residual is weighted: by the matrix of its observation's
// covariance object (the usual weight node; none: unweighted), or by
// another modifier.
struct CdnProjectionWeight {
  const CdnECovariance* covariance = nullptr;
  CdnEDataModifier<CdnVect2<double>>* modifier = nullptr;
};

// Image residual in pixels, optionally made robust with Huber's cost.
class CdnENodeResidualProj : public CdnENodeResidualT<CdnVect2<double>> {
public:
  using CdnENodeResidualT::CdnENodeResidualT;
  const char* GetClassName() const override { return "CdnENodeResidualProj"; }
  CdnENode* Clone() const override;
  void Update() override;
  void ComputeJacobian(double* out) override;

  // Huber's cost is applied when k > 0.
  void SetHuberThreshold(double k) { m_huber = k; }
  double GetHuberThreshold() const { return m_huber; }
  const CdnVect2<double>& GetRawResidual() const { return m_raw; }

  // The weight child as Evaluate takes it (its children up to date).
  CdnProjectionWeight GetProjectionWeight() const;
  // The residual of observation o of point p through `camera`, weighted by
  // `weight` and rescaled with Huber's cost for huber > 0:
  // the values Update and ComputeJacobian give, computed by the same code
  // without the graph. value: the residual (0 when degenerate); raw and
  // weighted (optional): the stages before the rescaling; jacobian
  // (optional, needs a camera read with derivatives): 2 rows of 16
  // columns. Answers false for a degenerate residual.
  static bool Evaluate(const CdnProjectionCamera& camera, const CdnVect2<double>& o, const CdnVect3<double>& p,
                       const CdnProjectionWeight& weight, double huber, double* value, double* jacobian,
                       CdnVect2<double>* raw = nullptr, CdnVect2<double>* weighted = nullptr);

private:
  // Weighted raw residual and, with k > 0, its Huber rescaling.
  void applyWeighting();
  double m_huber = 0.0;
  CdnVect2<double> m_raw;
  CdnVect2<double> m_weighted;  // argument of the Huber rescaling
};

// Difference of viewing directions on a panoramic shot, scaled to pixels by
// the image width / (2 pi). The observation's ray is held fixed: columns 6
// to 12 of its Jacobian are left as the caller provided them.
class CdnENodeResidualPanoramicProj : public CdnENodeResidualT<CdnVect3<double>> {
public:
  using CdnENodeResidualT::CdnENodeResidualT;
  const char* GetClassName() const override { return "CdnENodeResidualProj"; }
  CdnENode* Clone() const override;
  void Update() override;
  void ComputeJacobian(double* out) override;
};

double HuberCost(double x, double k);
double HuberInfluence(double x, double k);
CdnVect2<double> HuberRescale(double k, const CdnVect2<double>& r);
// 2x2 derivative of HuberRescale at r, row-major.
void HuberRescaleDerivative(double k, const CdnVect2<double>& r, double* h);

}  // namespace calibration
}  // namespace zp
