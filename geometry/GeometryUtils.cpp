/*
 * Solves small independent geometry problems on plain arrays and vectors; no state is kept between
 * calls. The line solver sums one 3x3 normal equation per line, pins the given coordinates and
 * inverts what is left. The peak, triangle and packing helpers each build on a small scalar
 * function, such as a parabola vertex, a 2D cross product or a rectangle area.
 */
#include "geometry/GeometryUtils.h"

#include "geometry/CdnMatrix.h"

#include <cmath>

namespace zp {
inline namespace geometry {

bool NearestPointToLines(const std::vector<CdnVect3<double>>& points, const std::vector<CdnVect3<double>>& directions,
                         mthVect x, const bool* givenFlags, const CdnVect3<double>& given, double* residual) {
  int givenCount = 0;
  for (int i = 0; i < 3; ++i) {
    // Written before any check, so x holds the given values or zeros even when the function
    // returns false.
    x.values[i] = givenFlags && givenFlags[i] ? given[i] : 0.0;
    givenCount += givenFlags && givenFlags[i] ? 1 : 0;
  }
  if (givenCount == 3) return true;
  if (points.size() < 2 || directions.size() < 2) return false;
  CdnMatrix33 a(0, 0, 0, 0, 0, 0, 0, 0, 0);
  CdnVect3<double> b(0, 0, 0);
  for (size_t i = 0; i < directions.size() && i < points.size(); ++i) {
    const CdnVect3<double>&d = directions[i], &p = points[i];
    // Dividing by h = d . d lets directions have any length. A line along x through the origin and
    // one along y through (0, 0, 2) sum to diag(2, 2, 4) and right side (0, 0, 4), which gives (0,
    // 0, 1), midway between them.
    const double h = d.Dot(d);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        a(r, c) += 2.0 * ((r == c ? 1.0 : 0.0) - d[r] * d[c] / h);
    b += (p - d * (d.Dot(p) / h)) * 2.0;
  }
  // Given coordinates are fixed: their rows become identity rows and their
  // columns move to the right-hand side.
  CdnMatrix33 reduced = a;
  CdnVect3<double> rhs = b;
  for (int c = 0; c < 3; ++c) {
    if (!(givenFlags && givenFlags[c])) continue;
    for (int r = 0; r < 3; ++r) {
      rhs[r] -= a(r, c) * given[c];
      reduced(r, c) = 0.0;
      reduced(c, r) = 0.0;
    }
    reduced(c, c) = 1.0;
  }
  // Needs its own pass after the elimination: handling one fixed coordinate also subtracts from
  // the right-hand side of the other fixed rows, which must end up as exactly the given value.
  for (int c = 0; c < 3; ++c)
    if (givenFlags && givenFlags[c]) rhs[c] = given[c];
  CdnMatrix33 inverse;
  if (!reduced.Invert(inverse, 1e-10)) return false;
  const CdnVect3<double> solution = inverse * rhs;
  // A zero or non-finite direction or point leaves no usable system (the
  // test on the determinant lets a NaN through).
  if (!std::isfinite(solution.x) || !std::isfinite(solution.y) || !std::isfinite(solution.z)) return false;
  for (int i = 0; i < 3; ++i)
    x.values[i] = solution[i];
  if (residual) *residual = -1.0;
  return true;
}

bool NearestPointToLinesFree(const std::vector<CdnVect3<double>>& points,
                             const std::vector<CdnVect3<double>>& directions, CdnVect3<double>* result,
                             double* residual) {
  double values[4] = {0, 0, 0, 0};
  const bool none[3] = {false, false, false};
  if (!NearestPointToLines(points, directions, mthVect{4, values}, none, CdnVect3<double>(), residual)) return false;
  *result = {values[0], values[1], values[2]};
  return true;
}

// Vertex of the parabola through (-1, a), (0, centre), (1, b); 0 when a == b.
static double parabolaVertex(double a, double centre, double b) {
  // Also covers three equal samples, where the quotient would be 0 / 0. Samples 1, 3, 2 give 0.5 *
  // -1 / -3 = 0.167, towards the larger neighbour.
  if (a == b) return 0.0;
  return 0.5 * (a - b) / (a + b - 2.0 * centre);
}

// The diagonal fits g and l measure (x + y) / 2 and (x - y) / 2 for a round peak, so g + l and g -
// l are second estimates of x and y, weighted 2 to 1 against the row and column fits. A peak at
// (0.3, 0.1) has g = 0.2, l = 0.1, h = 0.3 and x = (0.6 + 0.3) / 3 = 0.3.
void SubPixelPeak3x3(const float* v, float* x, float* y) {
  const double h = parabolaVertex(v[3], v[4], v[5]);
  const double w = parabolaVertex(v[1], v[4], v[7]);
  const double g = parabolaVertex(v[0], v[4], v[8]);
  const double l = parabolaVertex(v[6], v[4], v[2]);
  *x = static_cast<float>((2.0 * (g + l) + h) / 3.0);
  *y = static_cast<float>((2.0 * (g - l) + w) / 3.0);
}

static double cross2(const CdnVect2<double>& u, const CdnVect2<double>& v) { return u.x * v.y - u.y * v.x; }

bool SameSideOfEdge(const CdnVect2<double>& a, const CdnVect2<double>& b, const CdnVect2<double>& p,
                    const CdnVect2<double>& c, int* flags, int bit) {
  const double s = cross2(b - a, p - a);
  if (s == 0.0) *flags |= bit;
  const double t = cross2(b - a, c - a);
  // With c itself on the line there is no side to compare, so p passes just when it is on the line
  // too.
  if (t == 0.0) return s == 0.0;
  return s * t >= 0.0;
}

// Comparing with the opposite vertex makes the test independent of winding. The bits refer to
// infinite lines and the chain stops at the first failure, so flags mean something only when the
// result is true: for (0,0), (4,0), (0,4), the point (6,0) returns false with bit 1 set.
bool PointInTriangle2D(const double* tri, const CdnVect2<double>& p, int* flags) {
  *flags = 0;
  const CdnVect2<double> a(tri[0], tri[1]), b(tri[2], tri[3]), c(tri[4], tri[5]);
  return SameSideOfEdge(a, b, p, c, flags, 1) && SameSideOfEdge(b, c, p, a, flags, 2) &&
         SameSideOfEdge(c, a, p, b, flags, 4);
}

void FrameFromDirection(double* frame, const CdnVect3<double>& d) {
  CdnMatrix33().ToArray(frame);
  const double c = std::sqrt(d.x * d.x + d.z * d.z);
  // The identity written above stays in place here, so the second column is then (0, 1, 0) and not
  // d.
  if (c <= 1e-6) return;
  const double col0[3] = {-d.z / c, 0.0, d.x / c};
  // This is col0 x d, which makes the frame right-handed, and orthonormal when d has unit length.
  const double col2[3] = {-d.x * d.y / c, c, -d.z * d.y / c};
  for (int r = 0; r < 3; ++r) {
    frame[3 * r] = col0[r];
    frame[3 * r + 1] = d[r];
    frame[3 * r + 2] = col2[r];
  }
}

void NormalizeArray(double* values, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    sum += values[i] * values[i];
  const double norm = std::sqrt(sum);
  for (int i = 0; i < n; ++i)
    values[i] /= norm;
}

static double rectArea(const std::int32_t* r) {
  // The cast comes before the product, so 60000 x 60000 does not overflow 32 bits.
  return (r[0] < r[1] && r[2] < r[3]) ? static_cast<double>(r[1] - r[0]) * (r[3] - r[2]) : 0.0;
}

bool RectAreaGreater(const std::int32_t* a, const std::int32_t* b) { return rectArea(b) < rectArea(a); }

// second must be at least as long as first. Empty input returns 0, so callers check for emptiness
// beforehand.
int ArgMinLexicographic(std::vector<std::int32_t> first, std::vector<std::int32_t> second) {
  int best = 0;
  for (size_t i = 1; i < first.size(); ++i)
    if (first[i] < first[best] || (first[i] == first[best] && second[i] < second[best])) best = static_cast<int>(i);
  return best;
}

}  // namespace geometry
}  // namespace zp
