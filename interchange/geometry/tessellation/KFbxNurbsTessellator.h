#pragma once
// KFbxNurbsTessellator: evaluates a rational B-spline surface with arbitrary
// non-decreasing knots on a regular grid of `steps` samples per non-degenerate
// knot span (plus the end of an open direction). It keeps the patch
// tessellator's output layout, degenerate-edge repair and mapping emission.
//
// orderU/V are NURBS orders (degree + 1); closed directions (periodic or
// closed forms) wrap their windows around the control points. The window is
// 4 x 4: orders 2 and 3 leave the window's last positions at 0, orders above 4
// use the first four control points of each span. Control points give x, y,
// z; weights come from SetNurbsArray (0, ...) (all 1 without).
//
// Knot vectors are read within their real length: SetKnotCountU/V give it;
// without, an open direction is taken to hold count + order knots and a closed
// one count + 2 order - 1. Knots past the length repeat the last one. A
// direction with no non-degenerate span, fewer control points than its order
// or no knots has no points.

#include "interchange/geometry/tessellation/KFbxPatchTessellator.h"

class KFbxNurbsTessellator : public KFbxPatchTessellator {
public:
  // Array kinds of SetNurbsArray.
  enum EArrayKind { eWeights = 0, eKnotsU = 1, eKnotsV = 2, eExtraU = 3, eExtraV = 4, eHomogeneous = 5 };

  KFbxNurbsTessellator() = default;
  ~KFbxNurbsTessellator() override;

  int GetVertexCountU() override;
  int GetVertexCountV() override;
  // Weights (kind 0) rebuild the denominators, knots (1, 2) every table;
  // kinds 3 and 4 are kept only; kind 5 is the caller's work array of three
  // doubles per control point. Answers 0.
  int SetNurbsArray(int kind, double* array) override;
  // New control points also rebuild the denominators.
  int SetControlPoints(KFbxVector4* points, int countU, int countV) override;
  void Evaluate(KFbxIndexWeightTable* mapping) override;

  // Real lengths of the knot vectors (0: the length the counts imply).
  void SetKnotCountU(int count);
  void SetKnotCountV(int count);
  int GetSpanCountU() const { return mSpanCountU; }
  int GetSpanCountV() const { return mSpanCountV; }

  // Knot spans longer than 1e-8 among indices order - 1 .. knotCount - order - 1.
  static int CountKnotSpans(const double* knots, int knotCount, int order);
  // Cox-de Boor value and derivative of N(i, order) at t; fractions whose
  // denominator is not above 1e-8 contribute 0; knots past knotCount repeat
  // the last one.
  static void EvaluateBasis(const double* knots, int knotCount, int i, int order, double t, double& value,
                            double& derivative);

protected:
  void BuildBasisTableU() override;
  void BuildBasisTableV() override;
  void BuildPositionWeights() override;
  void BuildUDerivativeWeights() override;
  void BuildVDerivativeWeights() override;
  void BuildDenominators() override;
  void ComputeVertices() override;
  void FillMapping(KFbxIndexWeightTable* mapping) override;

private:
  struct Direction {
    const double* knots;
    int knotCount;
    int count, order, steps;
    bool closed;
  };
  Direction DirectionU() const;
  Direction DirectionV() const;
  static int KnotLength(const Direction& d, int explicitLength);
  int CountSpans(const Direction& d, int explicitLength) const;
  // Basis values/derivatives (4 per sample) and the window start of every span.
  void BuildDirectionTable(const Direction& d, int spans, double*& values, double*& derivs, int32_t*& starts,
                           int32_t& length);
  template <typename Visit> void ForEachNurbsPoint(Visit&& visit);

  double* mWeights = nullptr;
  double* mHomogeneous = nullptr;
  double* mDenominators = nullptr;
  double* mKnotsU = nullptr;
  double* mKnotsV = nullptr;
  int32_t mSpanCountU = 0, mSpanCountV = 0;
  int32_t mSampleCount = 0;
  // Window start of every span (the running sum of the per-span advances).
  int32_t* mSpanAdvanceU = nullptr;
  int32_t* mSpanAdvanceV = nullptr;
  double* mExtraU = nullptr;
  double* mExtraV = nullptr;
  int32_t mKnotCountU = 0, mKnotCountV = 0;
  int32_t mDenominatorsDirty = 1;
  // Output points the denominator array can hold.
  int32_t mDenominatorCapacity = 0;
  // Used when the caller gives no work array.
  double* mOwnHomogeneous = nullptr;
};

// Allocates (through the kit's hooks) a NURBS tessellator of the two orders;
// null when memory runs out. DestroyTessellator releases it.
KFbxNurbsTessellator* CreateNurbsTessellator(int orderU, int orderV);
