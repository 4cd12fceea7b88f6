#pragma once
// KFbxPatchTessellator: evaluates a rectangular net of control points (row by
// row, U fastest) on a regular grid of surface points with one normal each
// (derivV x derivU, not normalised), and can record which control points
// influence every output point with what weight. One 4 x 4 window of control
// points is evaluated per span; each patch basis is a 4 x 4 polynomial matrix
// (row k: control point k of the window; columns: t^3, t^2, t, 1).
//
// Calling order: CreatePatchTessellator (typeU, typeV); SetClosedU/V;
// SetStepU/V; SetControlPoints; size the output to GetVertexCountV() x
// GetVertexCountU() points; SetOutputPoints, SetOutputNormals; Evaluate
// (mapping or null); DestroyTessellator. Point arrays belong to the caller;
// only x, y, z are read and written.
//
// A direction with fewer control points than its order has no points
// (vertex count 0), and a direction whose type was never set has a zero basis.

#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxPatchTessellator {
public:
  // The patch types written to files: "Bezier", "BezierQuadric", "Cardinal",
  // "BSpline", "Linear".
  enum EPatchType { eBezier = 0, eBezierQuadric = 1, eCardinal = 2, eBSpline = 3, eLinear = 4 };

  KFbxPatchTessellator();
  KFbxPatchTessellator(const KFbxPatchTessellator&) = delete;
  KFbxPatchTessellator& operator=(const KFbxPatchTessellator&) = delete;

  virtual ~KFbxPatchTessellator();
  // Builds the tables when needed, tests the edges when the points changed,
  // computes the points and normals and, with a table, records every
  // (control point, output point, weight) link whose weight is not 0.
  virtual void Evaluate(KFbxIndexWeightTable* mapping);
  virtual void SetClosedU(int flag);
  virtual void SetClosedV(int flag);
  virtual void SetStepU(int steps);
  virtual void SetStepV(int steps);
  virtual bool IsUMinDegenerate();
  virtual bool IsUMaxDegenerate();
  virtual bool IsVMinDegenerate();
  virtual bool IsVMaxDegenerate();
  virtual void SetOutputPoints(KFbxVector4* points);
  virtual int GetVertexCountU();
  virtual int GetVertexCountV();
  virtual void SetOutputNormals(KFbxVector4* normals);
  // Installs the cardinal basis of tension s; answers 1.
  virtual int SetCardinalTensionU(double s);
  virtual int SetCardinalTensionV(double s);
  // Answers 0.
  virtual int SetControlPoints(KFbxVector4* points, int countU, int countV);
  // Nothing here; the NURBS tessellator takes weights, knots and work arrays.
  virtual int SetNurbsArray(int kind, double* array);

protected:
  virtual void BuildBasisTableU();
  virtual void BuildBasisTableV();
  virtual void BuildPositionWeights();
  virtual void BuildUDerivativeWeights();
  virtual void BuildVDerivativeWeights();
  virtual void BuildDenominators();
  virtual void ComputeVertices();
  virtual void FillMapping(KFbxIndexWeightTable* mapping);
  // The 16 window control points of an output point and their weights.
  virtual void CollectWindowWeights(const int rows[4], const int columns[4], const double weights[16], int indices[16],
                                    double outWeights[16]);
  virtual void EmitWindowWeights(KFbxIndexWeightTable* mapping, int outputIndex, const int indices[16],
                                 const double weights[16]);

public:
  // Copy the 16 doubles and derive the derivative matrix; tables rebuilt.
  void SetBasisMatrixU(const double matrix[16]);
  void SetBasisMatrixV(const double matrix[16]);
  void SetOrderU(int n);
  void SetOrderV(int n);
  void SetWindowAdvanceU(int n);
  void SetWindowAdvanceV(int n);

  int GetOrderU() const { return mOrderU; }
  int GetOrderV() const { return mOrderV; }
  int GetAdvanceU() const { return mAdvanceU; }
  int GetAdvanceV() const { return mAdvanceV; }
  int GetStepU() const { return mStepsU; }
  int GetStepV() const { return mStepsV; }
  bool IsClosedU() const { return mClosedU == 1; }
  bool IsClosedV() const { return mClosedV == 1; }
  // How many times the basis tables were built (kept for callers that check
  // that a second evaluation reuses them).
  int GetTableBuildCount() const { return mTableBuilds; }

protected:
  // Degenerate-edge test over the control points; clears pointsChanged.
  void DetectDegenerateEdges();
  // Normals of collapsed edges from the derivatives of their neighbours.
  void RepairDegenerateNormals();
  // Makes the derivative scratch hold count points.
  bool ReserveDerivatives(int count);
  double* AllocateDoubles(int count);

  int32_t mClosedU = 0, mClosedV = 0;
  int32_t mOrderU = 4, mOrderV = 4;
  int32_t mStepsU = 4, mStepsV = 4;
  int32_t mAdvanceU = 1, mAdvanceV = 1;
  int32_t mVertexCountU = 0, mVertexCountV = 0;
  KFbxVector4* mOutPoints = nullptr;
  KFbxVector4* mOutNormals = nullptr;
  double mTensionU = 0.0, mTensionV = 0.0;
  int32_t mCountU = 0, mCountV = 0;
  KFbxVector4* mControlPoints = nullptr;
  KFbxVector4* mDerivU = nullptr;
  KFbxVector4* mDerivV = nullptr;
  int32_t mTablesDirty = 1;
  int32_t mPointsChanged = 1;
  bool mDegenerateUMin = false, mDegenerateUMax = false, mDegenerateVMin = false, mDegenerateVMax = false;
  double mBasisU[16] = {}, mBasisV[16] = {};
  double mDerivBasisU[12] = {}, mDerivBasisV[12] = {};
  int32_t mBasisTableLengthU = 0, mBasisTableLengthV = 0;
  int32_t mWeightTableLength = 0;
  double* mBasisTableU = nullptr;
  double* mBasisTableV = nullptr;
  double* mDerivTableU = nullptr;
  double* mDerivTableV = nullptr;
  double* mPositionWeights = nullptr;
  double* mDerivUWeights = nullptr;
  double* mDerivVWeights = nullptr;
  // Points the derivative scratch can hold.
  int32_t mDerivCapacity = 0;
  int32_t mTableBuilds = 0;

private:
  static int PatchVertexCount(int count, int order, int advance, int steps, bool closed);
  static void FillBasisTable(const double basis[16], const double deriv[12], int samples, double* values,
                             double* derivs);
  void BuildWeightTable(double* table, const double* tableV, const double* tableU, double scale);
  // Visits every output point in output order with its window and its entry
  // in the weight tables.
  template <typename Visit> void ForEachPatchPoint(Visit&& visit);
};

// Allocates (through the kit's hooks) a tessellator with the two patch types;
// null when memory runs out.
KFbxPatchTessellator* CreatePatchTessellator(int typeU, int typeV);
// Types 0..4 set basis, order and advance, then steps 4; other types are ignored.
void SetPatchTypeU(KFbxPatchTessellator* tessellator, int type);
void SetPatchTypeV(KFbxPatchTessellator* tessellator, int type);
// Destroys either tessellator class; null is ignored.
void DestroyTessellator(KFbxPatchTessellator* tessellator);
