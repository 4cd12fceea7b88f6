/*
 * Samples a NURBS surface into a grid of points, derivatives and normals. The setters keep the
 * caller's arrays and mark what has gone stale; basis values are then tabulated per direction, and
 * ComputeVertices combines them with a 4 x 4 window of control points. The direction tables must
 * exist before BuildPositionWeights sets the sample count, and that count must be known before
 * BuildDenominators sizes its array. FillMapping walks the same grid in the same order to report
 * the influence of the control points on an output point.
 */
#include "interchange/geometry/tessellation/KFbxNurbsTessellator.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>
#include <vector>

namespace {

// Neighbouring knots no farther apart than this count as one repeated knot. The limit is absolute
// and does not scale with the knot range.
constexpr double kNurbsKnotEpsilon = 1e-8;

// An index outside the array reads the nearest end knot, as if the end knots went on repeating.
// knotCount must be at least 1.
double NurbsKnot(const double* knots, int knotCount, int i) { return knots[std::clamp(i, 0, knotCount - 1)]; }

// a / b, or 0 when b is not above 1e-8.
double NurbsRatio(double a, double b) { return b > kNurbsKnotEpsilon ? a / b : 0.0; }

KFbxVector4 NurbsCross(const double a[3], const double b[3]) {
  return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
}

}  // namespace

// Frees the arrays allocated by this class. The weights, knots and homogeneous buffer handed to
// SetNurbsArray are borrowed and not released here.
KFbxNurbsTessellator::~KFbxNurbsTessellator() {
  KFbxFree(mDenominators);
  KFbxFree(mSpanAdvanceU);
  KFbxFree(mSpanAdvanceV);
  KFbxFree(mOwnHomogeneous);
}

// Stores the pointer without copying, so the array must stay alive while the tessellator uses it.
// Passing the same array again is a way to announce that its knots or weights have changed. An
// unknown kind stores nothing, and the return value is still 0.
int KFbxNurbsTessellator::SetNurbsArray(int kind, double* array) {
  switch (kind) {
    case eWeights:
      mWeights = array;
      mDenominatorsDirty = 1;
      break;
    case eKnotsU:
      mKnotsU = array;
      mTablesDirty = 1;
      break;
    case eKnotsV:
      mKnotsV = array;
      mTablesDirty = 1;
      break;
    case eExtraU: mExtraU = array; break;
    case eExtraV: mExtraV = array; break;
    case eHomogeneous: mHomogeneous = array; break;
    default: break;
  }
  // Zero means not counted yet, so the next GetVertexCountU and GetVertexCountV count the spans
  // afresh.
  mVertexCountU = mVertexCountV = 0;
  return 0;
}

int KFbxNurbsTessellator::SetControlPoints(KFbxVector4* points, int countU, int countV) {
  // The denominators read the weights through the window, which the counts place.
  mDenominatorsDirty = 1;
  // The comparison has to come before the base class is handed the new counts.
  if (countU != mCountU || countV != mCountV) mTablesDirty = 1;
  return KFbxPatchTessellator::SetControlPoints(points, countU, countV);
}

// A count of 0 or less selects the length implied by the control point count and the order.
void KFbxNurbsTessellator::SetKnotCountU(int count) {
  mKnotCountU = count;
  mTablesDirty = 1;
  mVertexCountU = 0;
}

void KFbxNurbsTessellator::SetKnotCountV(int count) {
  mKnotCountV = count;
  mTablesDirty = 1;
  mVertexCountV = 0;
}

KFbxNurbsTessellator::Direction KFbxNurbsTessellator::DirectionU() const {
  Direction d{mKnotsU, 0, mCountU, mOrderU, mStepsU, mClosedU == 1};
  // Filled in afterwards because KnotLength reads the other fields of d.
  d.knotCount = KnotLength(d, mKnotCountU);
  return d;
}

KFbxNurbsTessellator::Direction KFbxNurbsTessellator::DirectionV() const {
  Direction d{mKnotsV, 0, mCountV, mOrderV, mStepsV, mClosedV == 1};
  d.knotCount = KnotLength(d, mKnotCountV);
  return d;
}

// An open direction needs count + order knots and a closed one count + 2 * order - 1: 7 points of
// order 4 need 11 or 14. An explicit length can shorten this but not extend it. The sum is formed
// in 64 bits so that large counts cannot overflow, and missing input gives 0.
int KFbxNurbsTessellator::KnotLength(const Direction& d, int explicitLength) {
  if (!d.knots || d.count <= 0 || d.order <= 0) return 0;
  const long long implied = d.closed ? (long long)d.count + 2LL * d.order - 1 : (long long)d.count + d.order;
  const long long length = explicitLength > 0 ? std::min<long long>(explicitLength, implied) : implied;
  return int(std::min<long long>(length, INT32_MAX));
}

// Counts the non-empty knot intervals inside the usable range. For order 4 and knots 0 0 0 0 1 2 2
// 2 2 the loop visits i = 3 and 4 and finds 2 spans; repeated inner knots add none.
int KFbxNurbsTessellator::CountKnotSpans(const double* knots, int knotCount, int order) {
  if (!knots || order <= 0) return 0;
  int spans = 0;
  for (int i = order - 1; i < knotCount - order; ++i)
    if (knots[i + 1] - knots[i] > kNurbsKnotEpsilon) ++spans;
  return spans;
}

int KFbxNurbsTessellator::CountSpans(const Direction& d, int) const {
  if (d.count < d.order || d.steps <= 0 || d.knotCount <= 0) return 0;
  return CountKnotSpans(d.knots, d.knotCount, d.order);
}

// Runs the Cox-de Boor recurrence for one basis function, with order meaning degree + 1. The
// derivative comes from differentiating the same recurrence at each level. For order 2, knots 0 1
// 2, i = 0 and t = 0.25 the value is 0.25 and the derivative 1.
void KFbxNurbsTessellator::EvaluateBasis(const double* knots, int knotCount, int i, int order, double t, double& value,
                                         double& derivative) {
  value = derivative = 0.0;
  if (!knots || knotCount <= 0 || order <= 0) return;
  // N(i + m, p) and N'(i + m, p) for m = 0 .. order - p, built up from p = 1.
  std::vector<double> n(size_t(order), 0.0), d(size_t(order), 0.0);
  // The intervals are half open, so a t equal to the last knot falls in none of them and would
  // give zeros throughout.
  for (int m = 0; m < order; ++m)
    n[size_t(m)] = NurbsKnot(knots, knotCount, i + m) <= t && t < NurbsKnot(knots, knotCount, i + m + 1) ? 1.0 : 0.0;
  for (int p = 2; p <= order; ++p)
    for (int m = 0; m + p <= order; ++m) {
      const int j = i + m;
      const double kj = NurbsKnot(knots, knotCount, j);
      const double kjp1 = NurbsKnot(knots, knotCount, j + 1);
      const double kjp = NurbsKnot(knots, knotCount, j + p);
      const double kjpm1 = NurbsKnot(knots, knotCount, j + p - 1);
      const double left = kjpm1 - kj, right = kjp - kjp1;
      // m rises, so slot m + 1 still holds the previous level when it is read here. Running m
      // downwards would mix two levels.
      const double value0 = n[size_t(m)], value1 = n[size_t(m + 1)];
      const double deriv0 = d[size_t(m)], deriv1 = d[size_t(m + 1)];
      // Repeated knots make left or right zero; NurbsRatio then drops the term, following the
      // usual 0 / 0 = 0 convention.
      n[size_t(m)] = NurbsRatio(t - kj, left) * value0 + NurbsRatio(kjp - t, right) * value1;
      d[size_t(m)] = NurbsRatio(value0 + (t - kj) * deriv0, left) + NurbsRatio((kjp - t) * deriv1 - value1, right);
    }
  value = n[0];
  derivative = d[0];
}

// Also sets mSpanCountU, which the table and vertex loops depend on. With 3 steps and 2 spans an
// open direction has 7 samples; a closed one has 6, because its end would repeat its start.
int KFbxNurbsTessellator::GetVertexCountU() {
  if (mVertexCountU == 0) {
    const Direction d = DirectionU();
    mSpanCountU = CountSpans(d, mKnotCountU);
    mVertexCountU = mSpanCountU > 0 ? mStepsU * mSpanCountU + (d.closed ? 0 : 1) : 0;
  }
  return mVertexCountU;
}

int KFbxNurbsTessellator::GetVertexCountV() {
  if (mVertexCountV == 0) {
    const Direction d = DirectionV();
    mSpanCountV = CountSpans(d, mKnotCountV);
    mVertexCountV = mSpanCountV > 0 ? mStepsV * mSpanCountV + (d.closed ? 0 : 1) : 0;
  }
  return mVertexCountV;
}

// Replaces the three arrays of one direction: four basis values and four derivatives per sample,
// and per span the first control index of its window. Old arrays are released first, and length
// stays 0 when there are no spans or an allocation fails, which later steps read as no table.
void KFbxNurbsTessellator::BuildDirectionTable(const Direction& d, int spans, double*& values, double*& derivs,
                                               int32_t*& starts, int32_t& length) {
  KFbxFree(values);
  KFbxFree(derivs);
  KFbxFree(starts);
  values = derivs = nullptr;
  starts = nullptr;
  length = 0;
  if (spans <= 0) return;
  const int samples = d.steps * spans + (d.closed ? 0 : 1);
  length = 4 * samples;
  values = AllocateDoubles(length);
  derivs = AllocateDoubles(length);
  starts = static_cast<int32_t*>(KFbxAllocateZeroed(size_t(spans), sizeof(int32_t)));
  if (!values || !derivs || !starts) {
    length = 0;
    return;
  }
  const int window = std::min(d.order, 4);
  // Knots order + k - 1 and order + k bound the current span, and start is the control index at
  // which its window begins.
  int k = 0, start = 0, sample = 0;
  for (int s = 0; s < spans; ++s) {
    int advance = s == 0 ? 0 : 1;
    // Skips empty intervals, shifting the window by one point for each. With order 4 and knots 0 0
    // 0 0 1 1 2 2 2 2 the second span skips one interval and starts at control point 2. The bound
    // on knotCount matters because clamped lookups past the end would differ by 0 for ever.
    while (d.order + k < d.knotCount &&
           NurbsKnot(d.knots, d.knotCount, d.order + k) - NurbsKnot(d.knots, d.knotCount, d.order + k - 1) <
               kNurbsKnotEpsilon) {
      ++advance;
      ++k;
    }
    start += advance;
    starts[s] = start;
    const double t0 = NurbsKnot(d.knots, d.knotCount, d.order + k - 1);
    const double t1 = NurbsKnot(d.knots, d.knotCount, d.order + k);
    // The small addition makes the step slightly short, so the closing sample stays below t1 and
    // inside the half-open interval. With 4 steps over 0 .. 1 it lands near 0.9999999975 instead
    // of 1.
    const double step = (t1 - t0) / (d.steps + 1e-8);
    // The last span of an open direction gets one more sample for the far edge, matching the + 1
    // in samples.
    const int last = d.steps - 1 + (s == spans - 1 && !d.closed ? 1 : 0);
    double t = t0;
    for (int i = 0; i <= last; ++i, t += step, ++sample)
      for (int j = 0; j < window; ++j)
        EvaluateBasis(d.knots, d.knotCount, k + j, d.order, t, values[4 * sample + j], derivs[4 * sample + j]);
    ++k;
  }
}

void KFbxNurbsTessellator::BuildBasisTableU() {
  // Clearing the count forces GetVertexCountU to recount, which refreshes mSpanCountU before it is
  // passed on.
  mVertexCountU = 0;
  const int nU = GetVertexCountU();
  BuildDirectionTable(DirectionU(), nU > 0 ? mSpanCountU : 0, mBasisTableU, mDerivTableU, mSpanAdvanceU,
                      mBasisTableLengthU);
}

void KFbxNurbsTessellator::BuildBasisTableV() {
  mVertexCountV = 0;
  const int nV = GetVertexCountV();
  BuildDirectionTable(DirectionV(), nV > 0 ? mSpanCountV : 0, mBasisTableV, mDerivTableV, mSpanAdvanceV,
                      mBasisTableLengthV);
}

// The 16 products per output point come from the two direction tables when
// they are needed (48 stored doubles per point would dominate the memory of
// a large net); these steps only fix how many points the tables cover.
void KFbxNurbsTessellator::BuildPositionWeights() {
  // With either table absent the count is 0, and both the vertex and the mapping loop then do
  // nothing.
  mSampleCount = mBasisTableLengthU > 0 && mBasisTableLengthV > 0 ? GetVertexCountU() * GetVertexCountV() : 0;
  mWeightTableLength = 16;
}

// There is nothing to prepare for derivatives: ComputeVertices reads mDerivTableU and mDerivTableV
// directly.
void KFbxNurbsTessellator::BuildUDerivativeWeights() {}
void KFbxNurbsTessellator::BuildVDerivativeWeights() {}

// Visits the grid with U running fastest, the order in which ComputeVertices writes its points, so
// output indexes the same vertex in both. The callback receives the control rows and columns of
// the window and the sample number in each table.
template <typename Visit> void KFbxNurbsTessellator::ForEachNurbsPoint(Visit&& visit) {
  if (mSampleCount <= 0 || !mControlPoints || mCountU <= 0 || mCountV <= 0) return;
  int output = 0;
  int rows[4], columns[4];
  for (int sv = 0; sv < mSpanCountV; ++sv) {
    for (int a = 0; a < 4; ++a)
      rows[a] = (mSpanAdvanceV[sv] + a) % mCountV;
    const int lastJ = mStepsV - 1 + (sv == mSpanCountV - 1 && mClosedV != 1 ? 1 : 0);
    for (int j = 0; j <= lastJ; ++j) {
      const int sampleV = sv * mStepsV + j;
      for (int su = 0; su < mSpanCountU; ++su) {
        for (int b = 0; b < 4; ++b)
          columns[b] = (mSpanAdvanceU[su] + b) % mCountU;
        const int lastI = mStepsU - 1 + (su == mSpanCountU - 1 && mClosedU != 1 ? 1 : 0);
        for (int i = 0; i <= lastI; ++i)
          visit(output++, rows, columns, sampleV, su * mStepsU + i);
      }
    }
  }
}

// D, Du and Dv of every output point are by-products of ComputeVertices,
// which contracts the homogeneous window (weight included) in U once per row
// and V span; this step sizes their array.
void KFbxNurbsTessellator::BuildDenominators() {
  mDenominatorsDirty = 0;
  // The capacity is counted in points, three doubles apiece. A buffer that is large enough is kept
  // when the grid shrinks.
  if (mDenominators && mDenominatorCapacity >= mSampleCount) return;
  KFbxFree(mDenominators);
  mDenominators = mSampleCount > 0 ? AllocateDoubles(3 * mSampleCount) : nullptr;
  mDenominatorCapacity = mDenominators ? mSampleCount : 0;
}

void KFbxNurbsTessellator::Evaluate(KFbxIndexWeightTable* mapping) {
  // Closed flags and orders change the tables' shape without marking them.
  const int nU = GetVertexCountU(), nV = GetVertexCountV();
  const int lengthU = nU > 0 ? 4 * nU : 0, lengthV = nV > 0 ? 4 * nV : 0;
  // The tables hold four values per sample, so 7 vertices must match a length of 28; a different
  // length means they were built for another shape.
  if (lengthU != mBasisTableLengthU || lengthV != mBasisTableLengthV) mTablesDirty = 1;
  // While the tables are dirty mSampleCount may still describe the old grid, so the array is not
  // sized from it here.
  if (!mTablesDirty && mDenominatorsDirty) BuildDenominators();
  KFbxPatchTessellator::Evaluate(mapping);
}

// Contracts in two stages: first the four columns of each window row in U, then the four rows in
// V. The U sums are reused for the V samples of a span, which avoids visiting 16 control points
// per vertex. Dividing by the summed weight then gives the rational point and its derivatives.
void KFbxNurbsTessellator::ComputeVertices() {
  if (!mDenominators || !mOutPoints || mSampleCount <= 0 || mCountU <= 0 || mCountV <= 0) return;
  const int controlCount = mCountU * mCountV;
  // A buffer supplied by the caller is overwritten and needs room for 3 doubles per control point.
  // Otherwise a private one is allocated and kept until the next run or the destructor.
  double* homogeneous = mHomogeneous;
  if (!homogeneous) {
    KFbxFree(mOwnHomogeneous);
    homogeneous = mOwnHomogeneous = AllocateDoubles(3 * controlCount);
    if (!homogeneous) return;
  }
  for (int c = 0; c < controlCount; ++c) {
    // Without a weight array each control point weighs 1 and the surface is not rational.
    const double w = mWeights ? mWeights[c] : 1.0;
    for (int k = 0; k < 3; ++k)
      homogeneous[3 * c + k] = w * mControlPoints[c][k];
  }
  const int nU = mStepsU * mSpanCountU + (mClosedU == 1 ? 0 : 1);
  // Per output column and window row: the U sums of (wx, wy, wz, w) with the
  // basis (across) and with its derivative (derivU).
  std::vector<double> across(size_t(nU) * 16), derivU(size_t(nU) * 16);
  int output = 0;
  int rows[4], columns[4];
  for (int sv = 0; sv < mSpanCountV; ++sv) {
    for (int a = 0; a < 4; ++a)
      rows[a] = (mSpanAdvanceV[sv] + a) % mCountV;
    int column = 0;
    for (int su = 0; su < mSpanCountU; ++su) {
      for (int b = 0; b < 4; ++b)
        columns[b] = (mSpanAdvanceU[su] + b) % mCountU;
      const int lastI = mStepsU - 1 + (su == mSpanCountU - 1 && mClosedU != 1 ? 1 : 0);
      for (int i = 0; i <= lastI; ++i, ++column) {
        const double* nu = mBasisTableU + 4 * (su * mStepsU + i);
        const double* dnu = mDerivTableU + 4 * (su * mStepsU + i);
        for (int a = 0; a < 4; ++a) {
          double* x = &across[size_t(column) * 16 + 4 * a];
          double* y = &derivU[size_t(column) * 16 + 4 * a];
          x[0] = x[1] = x[2] = x[3] = y[0] = y[1] = y[2] = y[3] = 0.0;
          for (int b = 0; b < 4; ++b) {
            const int point = rows[a] * mCountU + columns[b];
            const double* h = homogeneous + 3 * point;
            const double w = mWeights ? mWeights[point] : 1.0;
            x[0] += nu[b] * h[0], x[1] += nu[b] * h[1], x[2] += nu[b] * h[2], x[3] += nu[b] * w;
            y[0] += dnu[b] * h[0], y[1] += dnu[b] * h[1], y[2] += dnu[b] * h[2], y[3] += dnu[b] * w;
          }
        }
      }
    }
    const int lastJ = mStepsV - 1 + (sv == mSpanCountV - 1 && mClosedV != 1 ? 1 : 0);
    for (int j = 0; j <= lastJ; ++j) {
      const double* nv = mBasisTableV + 4 * (sv * mStepsV + j);
      const double* dnv = mDerivTableV + 4 * (sv * mStepsV + j);
      for (int c = 0; c < nU; ++c, ++output) {
        const double* x = &across[size_t(c) * 16];
        const double* y = &derivU[size_t(c) * 16];
        double p[4] = {0, 0, 0, 0}, su[4] = {0, 0, 0, 0}, svv[4] = {0, 0, 0, 0};
        for (int a = 0; a < 4; ++a)
          for (int k = 0; k < 4; ++k) {
            p[k] += nv[a] * x[4 * a + k];
            su[k] += nv[a] * y[4 * a + k];
            svv[k] += dnv[a] * x[4 * a + k];
          }
        double* den = mDenominators + 3 * output;
        // Stores the undivided weight sum and its U and V derivatives.
        den[0] = p[3], den[1] = su[3], den[2] = svv[3];
        // A zero weight sum puts the point at the origin with zero derivatives instead of dividing
        // by zero.
        const double inv = p[3] != 0.0 ? 1.0 / p[3] : 0.0;
        double du[3], dv[3];
        for (int k = 0; k < 3; ++k) {
          // p[k] must be divided first, because the quotient rule below uses the finished point.
          // With su[k] = 6, p[k] = 2, su[3] = 1 and p[3] = 2 the derivative is (6 - 2 * 1) / 2 =
          // 2.
          p[k] *= inv;
          du[k] = (su[k] - p[k] * su[3]) * inv;
          dv[k] = (svv[k] - p[k] * svv[3]) * inv;
        }
        KFbxVector4& out = mOutPoints[output];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        mDerivU[output] = KFbxVector4(du[0], du[1], du[2], 0.0);
        mDerivV[output] = KFbxVector4(dv[0], dv[1], dv[2], 0.0);
        if (mOutNormals) {
          // The order of the operands fixes the side the normal points to: du along x and dv along
          // y give -z. The length is not brought to 1 here.
          const KFbxVector4 n = NurbsCross(dv, du);
          KFbxVector4& normal = mOutNormals[output];
          normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
        }
      }
    }
  }
  // The setters may have zeroed the counts; they match the grid just written again before the
  // normals are repaired.
  mVertexCountU = nU;
  mVertexCountV = mStepsV * mSpanCountV + (mClosedV == 1 ? 0 : 1);
  RepairDegenerateNormals();
}

// Rebuilds the 16 products of each point from the direction tables. They include the control
// weight but are not yet divided by the weight sum when they go to CollectWindowWeights.
void KFbxNurbsTessellator::FillMapping(KFbxIndexWeightTable* mapping) {
  if (!mapping) return;
  int indices[16];
  double products[16], weights[16];
  ForEachNurbsPoint([&](int output, const int* rows, const int* columns, int sampleV, int sampleU) {
    const double* nv = mBasisTableV + 4 * sampleV;
    const double* nu = mBasisTableU + 4 * sampleU;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        const double w = mWeights ? mWeights[rows[a] * mCountU + columns[b]] : 1.0;
        products[4 * a + b] = nv[a] * nu[b] * w;
      }
    CollectWindowWeights(rows, columns, products, indices, weights);
    EmitWindowWeights(mapping, output, indices, weights);
  });
}

// Returns null when the object cannot be created; otherwise the caller owns it. Knots, control
// points and the remaining settings still have to be supplied.
KFbxNurbsTessellator* CreateNurbsTessellator(int orderU, int orderV) {
  KFbxNurbsTessellator* tessellator = KFbxNew<KFbxNurbsTessellator>();
  if (!tessellator) return nullptr;
  tessellator->SetOrderU(orderU);
  tessellator->SetOrderV(orderV);
  return tessellator;
}
