#pragma once
// KFbxNurbsCurve: a geometry holding one NURBS curve: control points (x, y, z
// and the weight w), an order k, a form and a knot vector of K values, with
// K = P + k (open), P + k + 1 (closed) or P + 2k - 1 (periodic) for P control
// points. Filling order: order and dimension, InitControlPoints (count, form),
// the control points, then the K knots. An unset order (-1) or fewer control
// points than the order leaves the curve without knot vector; a new knot
// vector is zeroed.

#include "interchange/geometry/KFbxGeometry.h"

class KFbxLine;

class KFbxNurbsCurve : public KFbxGeometry {
public:
  // The file's "Form" texts: "Open", "Closed", "Periodic". Over int, so that
  // an unknown form (evaluated as open) is a value of the type.
  enum EForm : int { eOpen = 0, eClosed = 1, ePeriodic = 2 };

  static KFbxClassHandle ClassId();
  static KFbxNurbsCurve* Create(KFbxKitManager* manager, const char* name);
  static KFbxNurbsCurve* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxNurbsCurve; }

  KFbxNurbsCurve(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}
  ~KFbxNurbsCurve() override;

  // Frees the knot vector (order -1, step 16), then the geometry's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Same class only: order, step, dimension, form, control points and knots
  // (the rational flag stays).
  void Copy(const KFbxObject& other) override;

  // Stores the form, count zeroed control points and a zeroed knot vector of
  // GetKnotCount values (none while the order is unset or above the count).
  void InitControlPoints(int count, EForm form);
  int GetKnotCount() const;
  // -1 without control points.
  int GetSpanCount() const;
  // GetKnotCount values; null while there is none.
  double* GetKnotVector() const { return mKnots; }
  // Length the knot vector was allocated with.
  int GetKnotVectorLength() const { return mKnots ? mKnotLength : 0; }
  // Any weight differing from 1 by more than 1e-6.
  bool IsRational() const;
  // The first k knots equal and the last k knots equal.
  bool HasClampedEnds() const;
  // The inner knots form runs of k - 1 equal values (a chain of Bezier segments).
  bool HasBezierKnots() const;
  // Frees the knot vector; order -1, step 16.
  void Reset();

  // Samples the curve, `steps` points per span and the end point; answers the
  // number of points appended (x, y, z, 1).
  int Tessellate(KFbxVector4Array& points, int steps) const;
  // A new line through the samples, named after the curve; null without samples.
  KFbxLine* TessellateToLine(int steps) const;

  void SetOrder(int order) { mOrder = order; }
  int GetOrder() const { return mOrder; }
  void SetDimension(int dimension) { mDimension = dimension; }
  int GetDimension() const { return mDimension; }
  void SetStep(int step) { mStep = step; }
  int GetStep() const { return mStep; }
  EForm GetType() const { return EForm(mForm); }
  void SetRationalFlag(bool rational) { mRational = rational; }
  bool GetRationalFlag() const { return mRational != 0; }

private:
  // Control points the basis functions run over: P, P + 1 or P + k - 1.
  int EffectiveCount() const;
  // The form the evaluation uses: an unknown form counts as open.
  int EvaluationForm() const { return mForm == eClosed || mForm == ePeriodic ? mForm : eOpen; }
  // The knots that may be read: 0 when the vector no longer matches the
  // order, form and count it was made for.
  int ReadableKnots() const { return mKnots && mKnotLength == GetKnotCount() ? mKnotLength : 0; }
  void FreeKnots();

  uint8_t mRational = 1;
  double* mKnots = nullptr;
  int32_t mForm = eOpen;
  int32_t mOrder = -1;
  int32_t mDimension = 3;
  int32_t mStep = 16;
  int32_t mKnotLength = 0;
};

// The file texts of the curve forms ("Open", "Closed", "Periodic"); null for others.
const char* KFbxNurbsCurveFormName(int form);
