/*
 * Turns a grid of control points into a grid of surface points, unnormalised normals and optional
 * control-point weights. Setters store state and mark what has become stale; Evaluate then
 * rebuilds tables if needed, sizes the derivative scratch, checks the grid for collapsed edges,
 * computes the points and fills the mapping. One-dimensional basis tables are multiplied into 16
 * weights per sample, which the span walk applies to a 4 x 4 window of control points. Control
 * points and output arrays belong to the caller and must be set before Evaluate; the tables and
 * derivatives are owned here.
 */
#include "interchange/geometry/tessellation/KFbxPatchTessellator.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cmath>
#include <cstring>

namespace {

// Rows: window control point k; columns: coefficients of t^3, t^2, t, 1.
const double kPatchBezier[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
// Order 3 uses three control points, so the fourth row is zero and the window's last position
// never contributes. The rows are (1-t)^2, 2t(1-t) and t^2 with a zero cubic column.
const double kPatchBezierQuadric[16] = {0, 1, -2, 1, 0, -2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0};
const double kPatchCardinal[16] = {-0.5, 1, -0.5, 0, 1.5, -2.5, 0, 1, -1.5, 2, 0.5, 0, 0.5, -0.5, 0, 0};
const double kPatchBSpline[16] = {-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5,     -1, 0, 2.0 / 3,
                                  -0.5,     0.5, 0.5,  1.0 / 6, 1.0 / 6, 0,  0, 0};
const double kPatchLinear[16] = {0, 0, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Collapsed when the summed absolute steps along the line stay below 1e-8 in x, y and z.
bool PatchLineCollapsed(const KFbxVector4* points, int first, int stride, int count) {
  // Steps are summed rather than comparing the two ends, so a loop that returns to its start is
  // not taken for collapsed. A line of one point has no steps and counts as collapsed.
  double sum[3] = {0, 0, 0};
  for (int k = 1; k < count; ++k) {
    const KFbxVector4& a = points[first + (k - 1) * stride];
    const KFbxVector4& b = points[first + k * stride];
    for (int c = 0; c < 3; ++c)
      sum[c] += std::fabs(b[c] - a[c]);
  }
  return sum[0] < 1e-8 && sum[1] < 1e-8 && sum[2] < 1e-8;
}

KFbxVector4 PatchCross(const KFbxVector4& a, const KFbxVector4& b) {
  return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
}

// Same row layout as the constant matrices. With s = 1 the rows equal kPatchCardinal: the first
// becomes -0.5, 1, -0.5, 0 and the second 1.5, -2.5, 0, 1.
void PatchCardinalMatrix(double s, double m[16]) {
  const double rows[16] = {-s / 2,    s,     -s / 2, 0, 2 - s / 2, s / 2 - 3, 0, 1,
                           s / 2 - 2, 3 - s, s / 2,  0, s / 2,     -s / 2,    0, 0};
  std::memcpy(m, rows, sizeof rows);
}

// Differentiates each cubic row into three coefficients for t^2, t and 1, hence the stride of 3
// instead of 4. The first Bezier row -1, 3, -3, 1 becomes -3, 6, -3.
void PatchDerivativeMatrix(const double m[16], double d[12]) {
  for (int k = 0; k < 4; ++k) {
    d[3 * k] = 3 * m[4 * k];
    d[3 * k + 1] = 2 * m[4 * k + 1];
    d[3 * k + 2] = m[4 * k + 2];
  }
}

}  // namespace

KFbxPatchTessellator::KFbxPatchTessellator() = default;

// Frees the tables and derivative scratch alone; control points, output points and normals are
// borrowed pointers and stay with the caller.
KFbxPatchTessellator::~KFbxPatchTessellator() {
  KFbxFree(mDerivU);
  KFbxFree(mDerivV);
  KFbxFree(mBasisTableU);
  KFbxFree(mBasisTableV);
  KFbxFree(mDerivTableU);
  KFbxFree(mDerivTableV);
  KFbxFree(mPositionWeights);
  KFbxFree(mDerivUWeights);
  KFbxFree(mDerivVWeights);
}

// Answers null for a count of zero or less, which the table builders and ComputeVertices read as
// "no table".
double* KFbxPatchTessellator::AllocateDoubles(int count) {
  return count > 0 ? static_cast<double*>(KFbxAllocateZeroed(size_t(count), sizeof(double))) : nullptr;
}

// The closed flag changes how many spans are walked but not the samples within a span, so the
// cached count is dropped and the tables stay valid. A cached count of 0 means "compute again".
void KFbxPatchTessellator::SetClosedU(int flag) {
  mClosedU = flag;
  mVertexCountU = 0;
}

void KFbxPatchTessellator::SetClosedV(int flag) {
  mClosedV = flag;
  mVertexCountV = 0;
}

void KFbxPatchTessellator::SetStepU(int steps) {
  mStepsU = steps;
  mTablesDirty = 1;
  mVertexCountU = 0;
}

void KFbxPatchTessellator::SetStepV(int steps) {
  mStepsV = steps;
  mTablesDirty = 1;
  mVertexCountV = 0;
}

// Keeps the pointer, not a copy, so the points must outlive Evaluate. The grid is read as rows of
// countU points. After editing points in place, call this again: the collapsed-edge flags are
// refreshed only when mPointsChanged is set.
int KFbxPatchTessellator::SetControlPoints(KFbxVector4* points, int countU, int countV) {
  mControlPoints = points;
  mCountU = countU;
  mCountV = countV;
  mPointsChanged = 1;
  mVertexCountU = mVertexCountV = 0;
  return 0;
}

void KFbxPatchTessellator::SetOutputPoints(KFbxVector4* points) { mOutPoints = points; }
void KFbxPatchTessellator::SetOutputNormals(KFbxVector4* normals) { mOutNormals = normals; }
int KFbxPatchTessellator::SetNurbsArray(int, double*) { return 0; }

int KFbxPatchTessellator::PatchVertexCount(int count, int order, int advance, int steps, bool closed) {
  // The span formula needs count >= order; fewer points give no vertices
  // instead of a wrapped unsigned count.
  if (count < order || count <= 0 || order <= 0 || advance <= 0 || steps <= 0) return 0;
  // An open direction has one more vertex to finish its last span: 7 points, order 4, advance 3
  // and 4 steps give 12 samples x 2 spans + 1 = 25. A closed one ends where it began and needs
  // none: 6 points, order 4, advance 1 and 4 steps give 4 x 6 = 24.
  const long long samples = (long long)steps * advance;
  const long long spans = closed ? order + (count - order) / advance : (count - order) / advance + 1;
  const long long vertices = samples * spans + (closed ? 0 : 1);
  return vertices > INT32_MAX ? 0 : int(vertices);
}

int KFbxPatchTessellator::GetVertexCountU() {
  if (mVertexCountU == 0) mVertexCountU = PatchVertexCount(mCountU, mOrderU, mAdvanceU, mStepsU, mClosedU == 1);
  return mVertexCountU;
}

int KFbxPatchTessellator::GetVertexCountV() {
  if (mVertexCountV == 0) mVertexCountV = PatchVertexCount(mCountV, mOrderV, mAdvanceV, mStepsV, mClosedV == 1);
  return mVertexCountV;
}

// Replaces the basis, order and advance together, because a cardinal basis needs a four-point
// window moving one point at a time. The step count is kept.
int KFbxPatchTessellator::SetCardinalTensionU(double s) {
  mTensionU = s;
  double m[16];
  PatchCardinalMatrix(s, m);
  SetBasisMatrixU(m);
  SetOrderU(4);
  SetWindowAdvanceU(1);
  return 1;
}

int KFbxPatchTessellator::SetCardinalTensionV(double s) {
  mTensionV = s;
  double m[16];
  PatchCardinalMatrix(s, m);
  SetBasisMatrixV(m);
  SetOrderV(4);
  SetWindowAdvanceV(1);
  return 1;
}

// The derivative matrix is refreshed with the basis so that points and tangents describe the same
// curve. Order and advance are not touched; the caller sets them to suit the new matrix.
void KFbxPatchTessellator::SetBasisMatrixU(const double matrix[16]) {
  std::memcpy(mBasisU, matrix, sizeof mBasisU);
  PatchDerivativeMatrix(mBasisU, mDerivBasisU);
  mTablesDirty = 1;
}

void KFbxPatchTessellator::SetBasisMatrixV(const double matrix[16]) {
  std::memcpy(mBasisV, matrix, sizeof mBasisV);
  PatchDerivativeMatrix(mBasisV, mDerivBasisV);
  mTablesDirty = 1;
}

void KFbxPatchTessellator::SetOrderU(int n) {
  mOrderU = n;
  mVertexCountU = 0;
}

void KFbxPatchTessellator::SetOrderV(int n) {
  mOrderV = n;
  mVertexCountV = 0;
}

void KFbxPatchTessellator::SetWindowAdvanceU(int n) {
  mAdvanceU = n;
  mTablesDirty = 1;
  mVertexCountU = 0;
}

void KFbxPatchTessellator::SetWindowAdvanceV(int n) {
  mAdvanceV = n;
  mTablesDirty = 1;
  mVertexCountV = 0;
}

// Writes samples + 1 groups of four, from t = 0 up to the span's end, using Horner's scheme. The
// extra last group serves the closing vertex of an open direction.
void KFbxPatchTessellator::FillBasisTable(const double basis[16], const double deriv[12], int samples, double* values,
                                          double* derivs) {
  double t = 0.0;
  const double step = 1.0 / samples;
  for (int s = 0; s <= samples; ++s, t += step) {
    for (int k = 0; k < 4; ++k) {
      const double* m = basis + 4 * k;
      const double* d = deriv + 3 * k;
      values[4 * s + k] = ((m[0] * t + m[1]) * t + m[2]) * t + m[3];
      derivs[4 * s + k] = (d[0] * t + d[1]) * t + d[2];
    }
  }
}

void KFbxPatchTessellator::BuildBasisTableU() {
  KFbxFree(mBasisTableU);
  KFbxFree(mDerivTableU);
  // A window that advances several control points gets proportionally more samples: 4 steps with
  // advance 3 give 12 samples and a table of 4 * 12 + 4 = 52 doubles.
  const int samples = mStepsU * mAdvanceU;
  mBasisTableLengthU = samples > 0 ? 4 * samples + 4 : 0;
  mBasisTableU = AllocateDoubles(mBasisTableLengthU);
  mDerivTableU = AllocateDoubles(mBasisTableLengthU);
  if (mBasisTableU && mDerivTableU) FillBasisTable(mBasisU, mDerivBasisU, samples, mBasisTableU, mDerivTableU);
}

void KFbxPatchTessellator::BuildBasisTableV() {
  KFbxFree(mBasisTableV);
  KFbxFree(mDerivTableV);
  const int samples = mStepsV * mAdvanceV;
  mBasisTableLengthV = samples > 0 ? 4 * samples + 4 : 0;
  mBasisTableV = AllocateDoubles(mBasisTableLengthV);
  mDerivTableV = AllocateDoubles(mBasisTableLengthV);
  if (mBasisTableV && mDerivTableV) FillBasisTable(mBasisV, mDerivBasisV, samples, mBasisTableV, mDerivTableV);
}

// Tensor product of the two directions: position 4 * a + b pairs V row a with U column b. The
// table must hold 16 doubles for each of (samplesU + 1) * (samplesV + 1) samples, the stride that
// ForEachPatchPoint uses for its entry index.
void KFbxPatchTessellator::BuildWeightTable(double* table, const double* tableV, const double* tableU, double scale) {
  if (!table || !tableV || !tableU) return;
  const int samplesU = mStepsU * mAdvanceU, samplesV = mStepsV * mAdvanceV;
  for (int j = 0; j <= samplesV; ++j)
    for (int i = 0; i <= samplesU; ++i) {
      double* entry = table + 16 * (j * (samplesU + 1) + i);
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
          entry[4 * a + b] = tableV[4 * j + a] * tableU[4 * i + b] * scale;
    }
}

// Must run after both basis tables and before the two derivative builders, which allocate with the
// mWeightTableLength set here.
void KFbxPatchTessellator::BuildPositionWeights() {
  const int samplesU = mStepsU * mAdvanceU, samplesV = mStepsV * mAdvanceV;
  mWeightTableLength = samplesU > 0 && samplesV > 0 ? 16 * (samplesU + 1) * (samplesV + 1) : 0;
  KFbxFree(mPositionWeights);
  mPositionWeights = AllocateDoubles(mWeightTableLength);
  BuildWeightTable(mPositionWeights, mBasisTableV, mBasisTableU, 1.0);
}

void KFbxPatchTessellator::BuildUDerivativeWeights() {
  KFbxFree(mDerivUWeights);
  mDerivUWeights = AllocateDoubles(mWeightTableLength);
  // The scale turns the derivative per span into half a sample step, 1/24 for 12 samples. It is
  // positive, so it alters the length of the normals but not their direction.
  if (mStepsU * mAdvanceU > 0)
    BuildWeightTable(mDerivUWeights, mBasisTableV, mDerivTableU, 0.5 / (mStepsU * mAdvanceU));
}

void KFbxPatchTessellator::BuildVDerivativeWeights() {
  KFbxFree(mDerivVWeights);
  mDerivVWeights = AllocateDoubles(mWeightTableLength);
  if (mStepsV * mAdvanceV > 0)
    BuildWeightTable(mDerivVWeights, mDerivTableV, mBasisTableU, 0.5 / (mStepsV * mAdvanceV));
}

// Polynomial weights need no division, so this does nothing. Evaluate calls it after the weight
// tables; KFbxNurbsTessellator overrides it.
void KFbxPatchTessellator::BuildDenominators() {}

// Grows but never shrinks, and old contents are dropped on growth. If either allocation fails the
// capacity becomes 0, so the next call tries again.
bool KFbxPatchTessellator::ReserveDerivatives(int count) {
  if (count <= mDerivCapacity && mDerivU && mDerivV) return true;
  KFbxFree(mDerivU);
  KFbxFree(mDerivV);
  mDerivU = static_cast<KFbxVector4*>(KFbxAllocateZeroed(size_t(count), sizeof(KFbxVector4)));
  mDerivV = static_cast<KFbxVector4*>(KFbxAllocateZeroed(size_t(count), sizeof(KFbxVector4)));
  mDerivCapacity = mDerivU && mDerivV ? count : 0;
  return mDerivCapacity > 0;
}

// Calls visit in output order, row by row with U running fastest, passing the window's rows and
// columns and the sample's index in the weight tables. The division by samplesU and samplesV is
// sound because a positive vertex count implies positive steps and advance.
template <typename Visit> void KFbxPatchTessellator::ForEachPatchPoint(Visit&& visit) {
  const int nU = GetVertexCountU(), nV = GetVertexCountV();
  if (nU <= 0 || nV <= 0 || !mControlPoints) return;
  const int samplesU = mStepsU * mAdvanceU, samplesV = mStepsV * mAdvanceV;
  const int spansU = (nU - (mClosedU == 1 ? 0 : 1)) / samplesU;
  const int spansV = (nV - (mClosedV == 1 ? 0 : 1)) / samplesV;
  int output = 0;
  int rows[4], columns[4];
  for (int sv = 0; sv < spansV; ++sv) {
    // The modulo wraps closed directions and also keeps unused positions of short orders inside
    // the grid. With 5 points and order 2, the last open span starts at 3 and gets 3, 4, 0, 1,
    // where the last two carry zero weight.
    for (int a = 0; a < 4; ++a)
      rows[a] = (sv * mAdvanceV + a) % mCountV;
    // A span's end is the next span's start, so it is emitted once, by the next span. Only the
    // last span of an open direction adds its own end: two spans of 12 samples give 12 + 13 = 25.
    const int lastJ = samplesV - 1 + (sv == spansV - 1 && mClosedV != 1 ? 1 : 0);
    for (int j = 0; j <= lastJ; ++j)
      for (int su = 0; su < spansU; ++su) {
        for (int b = 0; b < 4; ++b)
          columns[b] = (su * mAdvanceU + b) % mCountU;
        const int lastI = samplesU - 1 + (su == spansU - 1 && mClosedU != 1 ? 1 : 0);
        for (int i = 0; i <= lastI; ++i)
          visit(output++, rows, columns, j * (samplesU + 1) + i);
      }
  }
}

void KFbxPatchTessellator::ComputeVertices() {
  if (!mPositionWeights || !mDerivUWeights || !mDerivVWeights || !mOutPoints) return;
  ForEachPatchPoint([&](int output, const int* rows, const int* columns, int entry) {
    const double* wp = mPositionWeights + 16 * entry;
    const double* wu = mDerivUWeights + 16 * entry;
    const double* wv = mDerivVWeights + 16 * entry;
    double p[3] = {0, 0, 0}, du[3] = {0, 0, 0}, dv[3] = {0, 0, 0};
    for (int a = 0; a < 4; ++a) {
      const KFbxVector4* row = mControlPoints + rows[a] * mCountU;
      for (int b = 0; b < 4; ++b) {
        const int w = 4 * a + b;
        // Skips positions that add nothing, including the wrapped ones of orders 2 and 3, so their
        // control points are not read.
        if (wp[w] == 0.0 && wu[w] == 0.0 && wv[w] == 0.0) continue;
        const KFbxVector4& c = row[columns[b]];
        for (int k = 0; k < 3; ++k) {
          p[k] += wp[w] * c[k];
          du[k] += wu[w] * c[k];
          dv[k] += wv[w] * c[k];
        }
      }
    }
    KFbxVector4& out = mOutPoints[output];
    // Only x, y and z are written; the fourth component of the caller's points and normals keeps
    // its value.
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    mDerivU[output] = KFbxVector4(du[0], du[1], du[2], 0.0);
    mDerivV[output] = KFbxVector4(dv[0], dv[1], dv[2], 0.0);
    if (mOutNormals) {
      // The order is V cross U, and RepairDegenerateNormals must use the same order or repaired
      // edges would face the other way. The result is not normalised.
      const KFbxVector4 n = PatchCross(mDerivV[output], mDerivU[output]);
      KFbxVector4& normal = mOutNormals[output];
      normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
    }
  });
  // Has to wait until the walk is done, since it reads derivatives of neighbouring samples.
  RepairDegenerateNormals();
}

void KFbxPatchTessellator::CollectWindowWeights(const int rows[4], const int columns[4], const double weights[16],
                                                int indices[16], double outWeights[16]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      indices[4 * a + b] = rows[a] * mCountU + columns[b];
      outWeights[4 * a + b] = weights[4 * a + b];
    }
}

void KFbxPatchTessellator::EmitWindowWeights(KFbxIndexWeightTable* mapping, int outputIndex, const int indices[16],
                                             const double weights[16]) {
  // Zero weights get no link, so a surface linear in both directions links each output to at most
  // four control points.
  for (int w = 0; w < 16; ++w)
    if (weights[w] != 0.0) mapping->AddLink(indices[w], outputIndex, weights[w]);
}

void KFbxPatchTessellator::FillMapping(KFbxIndexWeightTable* mapping) {
  if (!mapping || !mPositionWeights) return;
  int indices[16];
  double weights[16];
  ForEachPatchPoint([&](int output, const int* rows, const int* columns, int entry) {
    CollectWindowWeights(rows, columns, mPositionWeights + 16 * entry, indices, weights);
    EmitWindowWeights(mapping, output, indices, weights);
  });
}

// Tests the two outermost lines on each side and flags the side if either has collapsed. Clearing
// mPointsChanged first lets Evaluate and the four queries share one pass.
void KFbxPatchTessellator::DetectDegenerateEdges() {
  mPointsChanged = 0;
  mDegenerateUMin = mDegenerateUMax = mDegenerateVMin = mDegenerateVMax = false;
  if (!mControlPoints || mCountU <= 0 || mCountV <= 0) return;
  auto row = [&](int r) {
    // The range test matters for a grid of one row, where mCountV - 2 is -1.
    return r >= 0 && r < mCountV && PatchLineCollapsed(mControlPoints, r * mCountU, 1, mCountU);
  };
  auto column = [&](int c) { return c >= 0 && c < mCountU && PatchLineCollapsed(mControlPoints, c, mCountU, mCountV); };
  mDegenerateVMin = row(0) || row(1);
  mDegenerateVMax = row(mCountV - 2) || row(mCountV - 1);
  mDegenerateUMin = column(0) || column(1);
  mDegenerateUMax = column(mCountU - 2) || column(mCountU - 1);
}

// Along a collapsed edge the derivative in the edge's direction vanishes, and so does the cross
// product. Each repair takes that derivative one sample inward, the other at the edge, and gives
// the whole edge one normal. It reads the cached vertex counts directly, so they must be current.
// V edges come last and win at shared corners.
void KFbxPatchTessellator::RepairDegenerateNormals() {
  const int nU = mVertexCountU, nV = mVertexCountV;
  if (!mOutNormals || nU < 2 || nV < 2) return;
  auto at = [nU](int r, int c) { return r * nU + c; };
  auto put = [this](int index, const KFbxVector4& n) {
    KFbxVector4& normal = mOutNormals[index];
    normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
  };
  if (mDegenerateUMin) {
    const KFbxVector4 n = PatchCross(mDerivV[at(0, 1)], mDerivU[at(0, 0)]);
    for (int r = 0; r < nV; ++r)
      put(at(r, 0), n);
  }
  if (mDegenerateUMax) {
    const KFbxVector4 n = PatchCross(mDerivV[at(0, nU - 2)], mDerivU[at(0, nU - 1)]);
    for (int r = 0; r < nV; ++r)
      put(at(r, nU - 1), n);
  }
  if (mDegenerateVMin) {
    const KFbxVector4 n = PatchCross(mDerivV[at(0, 0)], mDerivU[at(1, 0)]);
    for (int c = 0; c < nU; ++c)
      put(at(0, c), n);
  }
  if (mDegenerateVMax) {
    const KFbxVector4 n = PatchCross(mDerivV[at(nV - 1, 0)], mDerivU[at(nV - 2, 0)]);
    for (int c = 0; c < nU; ++c)
      put(at(nV - 1, c), n);
  }
}

bool KFbxPatchTessellator::IsUMinDegenerate() {
  if (mPointsChanged) DetectDegenerateEdges();
  return mDegenerateUMin;
}

bool KFbxPatchTessellator::IsUMaxDegenerate() {
  if (mPointsChanged) DetectDegenerateEdges();
  return mDegenerateUMax;
}

bool KFbxPatchTessellator::IsVMinDegenerate() {
  if (mPointsChanged) DetectDegenerateEdges();
  return mDegenerateVMin;
}

bool KFbxPatchTessellator::IsVMaxDegenerate() {
  if (mPointsChanged) DetectDegenerateEdges();
  return mDegenerateVMax;
}

void KFbxPatchTessellator::Evaluate(KFbxIndexWeightTable* mapping) {
  // The order is fixed: basis tables feed the weight tables, and the position weights set the
  // length for the derivative weights.
  if (mTablesDirty) {
    BuildBasisTableU();
    BuildBasisTableV();
    BuildPositionWeights();
    BuildUDerivativeWeights();
    BuildVDerivativeWeights();
    BuildDenominators();
    ++mTableBuilds;
    mTablesDirty = 0;
  }
  // The scratch follows the vertex counts, which closed flags and orders can
  // change without a table rebuild.
  const long long count = (long long)GetVertexCountU() * GetVertexCountV();
  // With no vertices, too many for an int, or no scratch memory, it returns before touching the
  // output arrays or the mapping.
  if (count <= 0 || count > INT32_MAX || !ReserveDerivatives(int(count))) return;
  if (mPointsChanged) DetectDegenerateEdges();
  ComputeVertices();
  if (mapping) FillMapping(mapping);
}

// A type outside 0 to 4 leaves that direction with the class defaults, because SetPatchTypeU and
// SetPatchTypeV ignore it.
KFbxPatchTessellator* CreatePatchTessellator(int typeU, int typeV) {
  KFbxPatchTessellator* tessellator = KFbxNew<KFbxPatchTessellator>();
  if (!tessellator) return nullptr;
  SetPatchTypeU(tessellator, typeU);
  SetPatchTypeV(tessellator, typeV);
  return tessellator;
}

namespace {
// Order is the number of control points that carry weight, advance how far the window moves per
// span. Cubic Bezier spans share one end point (0-3, then 3-6), while B-spline windows overlap by
// three (0-3, then 1-4).
struct PatchTypeRow {
  const double* basis;
  int order, advance;
};
// Indexed directly by the type number, so the row order is part of the interface of SetPatchTypeU
// and SetPatchTypeV.
const PatchTypeRow kPatchTypes[5] = {{kPatchBezier, 4, 3},
                                     {kPatchBezierQuadric, 3, 2},
                                     {kPatchCardinal, 4, 1},
                                     {kPatchBSpline, 4, 1},
                                     {kPatchLinear, 2, 1}};
}  // namespace

void SetPatchTypeU(KFbxPatchTessellator* tessellator, int type) {
  if (!tessellator || type < 0 || type > 4) return;
  tessellator->SetBasisMatrixU(kPatchTypes[type].basis);
  tessellator->SetOrderU(kPatchTypes[type].order);
  tessellator->SetWindowAdvanceU(kPatchTypes[type].advance);
  // Resets the step count to 4, so a different count has to be set after the type.
  tessellator->SetStepU(4);
}

void SetPatchTypeV(KFbxPatchTessellator* tessellator, int type) {
  if (!tessellator || type < 0 || type > 4) return;
  tessellator->SetBasisMatrixV(kPatchTypes[type].basis);
  tessellator->SetOrderV(kPatchTypes[type].order);
  tessellator->SetWindowAdvanceV(kPatchTypes[type].advance);
  tessellator->SetStepV(4);
}

void DestroyTessellator(KFbxPatchTessellator* tessellator) { KFbxDelete(tessellator); }
