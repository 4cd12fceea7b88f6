/*
 * Evaluates a point on a NURBS curve: finds the knot span that holds the parameter, computes the p
 * + 1 basis functions that are nonzero there, and blends as many control points with them.
 */
#include "interchange/base/animation/KFbxBSpline.h"

#include "interchange/base/memory/KFbxMemory.h"

int KFbxFindKnotSpan(int n, int p, double u, const double* knots, int knotCount) {
  if (p < 0 || n < p || !knots || knotCount < n + 2) return -1;
  // Spans are half open, so the end of the range would match none; it is given to the last span.
  if (u == knots[n + 1]) return n;
  int low = p, high = n + 1;
  int mid = (low + high) / 2;
  // With knots 0,0,0,1,2,3,3,3, n = 4 and p = 2, u = 1.5 gives span 3. Outside the range the
  // search stops at p or n.
  while ((u < knots[mid] || u >= knots[mid + 1]) && high - low > 1) {
    if (u < knots[mid])
      high = mid;
    else
      low = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

void KFbxBasisFunctions(int n, int form, int p, int span, double u, const double* knots, double* N) {
  if (p < 0 || !N) return;
  double* left = static_cast<double*>(KFbxAllocate(sizeof(double) * size_t(p + 1)));
  double* right = static_cast<double*>(KFbxAllocate(sizeof(double) * size_t(p + 1)));
  if (!left || !right) {
    KFbxFree(left);
    KFbxFree(right);
    for (int k = 0; k <= p; ++k)
      N[k] = 0.0;
    return;
  }
  N[0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double sum = right[r + 1] + left[j - r];
      // Repeated knots can make the sum zero; the term then counts as 0.
      const double temp = sum != 0.0 ? N[r] / sum : 0.0;
      N[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    N[j] = saved;
  }
  // Open and closed curves end on the last basis function's control point.
  if ((form == 0 || form == 1) && span == n && u >= knots[n + 1]) {
    for (int k = 0; k < p; ++k)
      N[k] = 0.0;
    N[p] = 1.0;
  }
  KFbxFree(right);
  KFbxFree(left);
}

KFbxVector4 KFbxNurbsCurvePoint(int n, int controlPointCount, int form, int p, double u, const double* knots,
                                int knotCount, const KFbxVector4* controlPoints) {
  const KFbxVector4 none(0.0, 0.0, 0.0, -1.0);
  if (p < 0 || n < p || controlPointCount < 1 || !controlPoints || knotCount < n + p + 1) return none;
  const int span = KFbxFindKnotSpan(n, p, u, knots, knotCount);
  if (span < 0) return none;
  double stackBasis[16];
  // The stack array serves degrees up to 15, which need 16 values.
  double* basis = p < 16 ? stackBasis : static_cast<double*>(KFbxAllocate(sizeof(double) * size_t(p + 1)));
  if (!basis) return none;
  KFbxBasisFunctions(n, form, p, span, u, knots, basis);
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  const int c = controlPointCount;
  for (int k = 0; k <= p; ++k) {
    const int j = span - p + k;
    int g = j;
    // With 5 control points, j = 6 becomes 1 for form 2, 0 for form 1 and 4 otherwise.
    if (j >= c) g = form == 2 ? j % c : form == 1 ? 0 : c - 1;
    const KFbxVector4& point = controlPoints[g];
    x += basis[k] * point[0];
    y += basis[k] * point[1];
    z += basis[k] * point[2];
    w += basis[k] * point[3];
  }
  if (basis != stackBasis) KFbxFree(basis);
  // Coordinates are summed as stored, so a control point (2, 0, 0, 2) stands for x = 1 with weight
  // 2.
  if (w != 0.0) return KFbxVector4(x / w, y / w, z / w, 1.0);
  return KFbxVector4(x, y, z, -1.0);
}
