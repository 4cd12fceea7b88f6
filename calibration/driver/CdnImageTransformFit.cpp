/*
 * Matches the points of two images by id, fits a plane transform from the first image to the
 * second and reports how far each transformed point misses its match. Translation is a plain mean;
 * the other three kinds supply only their equation rows and share one linear least-squares solver.
 * Each fit writes the caller's matrix only after success, so a failure leaves it untouched.
 * FitImageTransform chooses the fit and fills the residuals, and TransformResidualSums reduces
 * them to one sum of squares per axis.
 */
#include "calibration/driver/CdnImageTransformFit.h"

#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"

#include <cmath>

namespace zp {
inline namespace calibration {

namespace {

using RowFn = void (*)(const CdnVect2<double>& s, const CdnVect2<double>& t, double* rowX, double* rowY);

// Solves the stacked rows (two per pair, right-hand sides x' then y') in the
// least-squares sense; false with fewer rows than parameters or on failure.
bool fitLinearRows(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                   int parameters, RowFn rows, std::vector<double>& out) {
  const size_t n = source.size();
  // Each pair gives two equations, so similarity needs 2 pairs, affine 3 and projective 4. Empty
  // lists fail here as well.
  if (n != target.size() || static_cast<int>(2 * n) < parameters) return false;
  const int m = static_cast<int>(2 * n);
  // The matrix starts at zero because the row functions write only their nonzero columns.
  std::vector<double> a(static_cast<size_t>(m) * parameters, 0.0), b(m, 0.0);
  for (size_t i = 0; i < n; ++i) {
    rows(source[i], target[i], &a[2 * i * parameters], &a[(2 * i + 1) * parameters]);
    b[2 * i] = target[i].x;
    b[2 * i + 1] = target[i].y;
  }
  // The solver's structures point into these vectors, so the vectors must keep their size until
  // the solve is done; the solution lands directly in `out`.
  mthMat A = {m, parameters, 0, a.data()};
  out.assign(parameters, 0.0);
  mthVect x = {parameters, out.data()};
  mthVect rhs = {m, b.data()};
  // A negative return value from the solver counts as failure.
  return mthSolveAxEqualsB(A, &x, rhs) >= 0.0;
}

}  // namespace

bool FitTranslation2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                      double H[9]) {
  if (source.empty() || source.size() != target.size()) return false;
  double tx = 0.0, ty = 0.0;
  for (size_t i = 0; i < source.size(); ++i) {
    tx += target[i].x - source[i].x;
    ty += target[i].y - source[i].y;
  }
  // The mean offset is the least-squares translation: x offsets of 2 and 4 give tx = 3.
  const double n = static_cast<double>(source.size());
  const double h[9] = {1, 0, tx / n, 0, 1, ty / n, 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    H[i] = h[i];
  return true;
}

bool FitSimilarity2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                     double H[9]) {
  std::vector<double> p;
  const RowFn rows = [](const CdnVect2<double>& s, const CdnVect2<double>&, double* rx, double* ry) {
    // The unknowns are a, b, tx, ty in x' = a x - b y + tx and y' = b x + a y + ty, so both rows
    // share a and b.
    rx[0] = s.x, rx[1] = -s.y, rx[2] = 1.0, rx[3] = 0.0;
    ry[0] = s.y, ry[1] = s.x, ry[2] = 0.0, ry[3] = 1.0;
  };
  if (!fitLinearRows(source, target, 4, rows, p)) return false;
  const double h[9] = {p[0], -p[1], p[2], p[1], p[0], p[3], 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    H[i] = h[i];
  return true;
}

bool FitAffine2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                 double H[9]) {
  std::vector<double> p;
  const RowFn rows = [](const CdnVect2<double>& s, const CdnVect2<double>&, double* rx, double* ry) {
    // The x and y rows use separate unknowns, so columns 3 to 5 stay zero here and columns 0 to 2
    // stay zero in the y row.
    rx[0] = s.x, rx[1] = s.y, rx[2] = 1.0;
    ry[3] = s.x, ry[4] = s.y, ry[5] = 1.0;
  };
  if (!fitLinearRows(source, target, 6, rows, p)) return false;
  const double h[9] = {p[0], p[1], p[2], p[3], p[4], p[5], 0, 0, 1};
  for (int i = 0; i < 9; ++i)
    H[i] = h[i];
  return true;
}

bool FitProjective2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                     double H[9]) {
  std::vector<double> p;
  const RowFn rows = [](const CdnVect2<double>& s, const CdnVect2<double>& t, double* rx, double* ry) {
    // Multiplying x' = (p0 x + p1 y + p2) / (p6 x + p7 y + 1) by its denominator makes it linear.
    // The solve therefore minimises the error of that product, not the distance in the image.
    rx[0] = s.x, rx[1] = s.y, rx[2] = 1.0, rx[6] = -t.x * s.x, rx[7] = -t.x * s.y;
    ry[3] = s.x, ry[4] = s.y, ry[5] = 1.0, ry[6] = -t.y * s.x, ry[7] = -t.y * s.y;
  };
  if (!fitLinearRows(source, target, 8, rows, p)) return false;
  const double h[9] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 1};
  for (int i = 0; i < 9; ++i)
    H[i] = h[i];
  return true;
}

void FitImageTransform(const CdnImagePointMap& a, const CdnImagePointMap& b,
                       std::map<std::int32_t, CdnVect2<double>>& residuals, int kind) {
  std::vector<CdnVect2<double>> source, target;
  std::vector<std::int32_t> ids;
  auto ia = a.begin();
  auto ib = b.begin();
  // Both maps are sorted by id, so one merge pass finds the common points: ids 1, 2, 4 against 2,
  // 3, 4 give 2 and 4.
  while (ia != a.end() && ib != b.end()) {
    if (ia->first < ib->first) {
      ++ia;
    } else if (ib->first < ia->first) {
      ++ib;
    } else {
      ids.push_back(ia->first);
      source.push_back(ia->second);
      target.push_back(ib->second);
      ++ia, ++ib;
    }
  }
  if (ids.empty()) return;
  double H[9];
  bool ok = false;
  switch (kind) {
    case kImageTranslation: ok = FitTranslation2D(source, target, H); break;
    case kImageSimilarity: ok = FitSimilarity2D(source, target, H); break;
    case kImageAffine: ok = FitAffine2D(source, target, H); break;
    case kImageProjective: ok = FitProjective2D(source, target, H); break;
    default: return;
  }
  // H is uninitialised unless a fit succeeded, so nothing may read it past a failure.
  if (!ok) return;
  for (size_t i = 0; i < ids.size(); ++i) {
    const double x = source[i].x, y = source[i].y;
    const double w = H[6] * x + H[7] * y + H[8];
    // The negated test also skips a weight that is not a number. Translation, similarity and
    // affine fits have weight 1.
    if (!(std::fabs(w) > 1e-10)) continue;
    residuals[ids[i]] = {(H[0] * x + H[1] * y + H[2]) / w - target[i].x,
                         (H[3] * x + H[4] * y + H[5]) / w - target[i].y};
  }
}

std::pair<double, double> TransformResidualSums(const CdnImagePointMap& a, const CdnImagePointMap& b, int kind) {
  // Starting from an empty map keeps residuals of other fits out of the sums. A perfect fit also
  // gives (0, 0), so the result alone does not tell it from a failed one.
  std::map<std::int32_t, CdnVect2<double>> residuals;
  FitImageTransform(a, b, residuals, kind);
  double sx = 0.0, sy = 0.0;
  for (const auto& r : residuals) {
    sx += r.second.x * r.second.x;
    sy += r.second.y * r.second.y;
  }
  return {sx, sy};
}

}  // namespace calibration
}  // namespace zp
