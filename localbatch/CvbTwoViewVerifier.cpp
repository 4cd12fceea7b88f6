#include "localbatch/CvbTwoViewVerifier.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace zp {
inline namespace localbatch {

// A namespace of its own: the library is built as one unit with its other
// files, whose helpers have the same names.
namespace two_view {

using Matrix3 = Eigen::Matrix3d;
using Vector3 = Eigen::Vector3d;
using Matrix9 = Eigen::Matrix<double, 9, 9>;
using Vector9 = Eigen::Matrix<double, 9, 1>;

struct Point {
  double x, y;
};

// The engine's camera model codes.
constexpr int kSimplePinhole = 0, kPinhole = 1, kSimpleRadial = 2, kRadial = 3;

// The matches' points of both photos, in the coordinates a model is fitted
// in, and those it is judged in.
struct Correspondences {
  std::vector<Point> first, second;
};

// A similarity taking the points' centroid to the origin and their mean
// distance from it to sqrt(2).
Matrix3 Normalising(const std::vector<Point>& points) {
  double cx = 0, cy = 0;
  for (const Point& p : points)
    cx += p.x, cy += p.y;
  const double n = static_cast<double>(std::max<std::size_t>(points.size(), 1));
  cx /= n, cy /= n;
  double distance = 0;
  for (const Point& p : points)
    distance += std::hypot(p.x - cx, p.y - cy);
  distance /= n;
  const double scale = distance > 0 ? std::sqrt(2.0) / distance : 1.0;
  Matrix3 t;
  t << scale, 0, -scale * cx, 0, scale, -scale * cy, 0, 0, 1;
  return t;
}

std::vector<Point> Transformed(const Matrix3& t, const std::vector<Point>& points) {
  std::vector<Point> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    out[i] = {t(0, 0) * points[i].x + t(0, 2), t(1, 1) * points[i].y + t(1, 2)};
  return out;
}

// The `count` unit vectors of least eigenvalue of the symmetric a, ascending.
template <int Count> std::array<Vector9, Count> Smallest(const Matrix9& a) {
  const Eigen::SelfAdjointEigenSolver<Matrix9> solver(a);
  std::array<Vector9, Count> out;
  for (int k = 0; k < Count; ++k)
    out[static_cast<std::size_t>(k)] = solver.eigenvectors().col(k);
  return out;
}

Matrix3 FromRowMajor(const Vector9& v) {
  Matrix3 m;
  m << v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8);
  return m;
}

// The epipolar constraint x2' F x1 = 0 as a row of F's row-major entries.
Vector9 EpipolarRow(const Point& a, const Point& b) {
  Vector9 row;
  row << b.x * a.x, b.x * a.y, b.x, b.y * a.x, b.y * a.y, b.y, a.x, a.y, 1;
  return row;
}

Matrix9 EpipolarNormal(const Correspondences& c, const std::vector<std::size_t>& sample) {
  Matrix9 a = Matrix9::Zero();
  for (const std::size_t i : sample) {
    const Vector9 row = EpipolarRow(c.first[i], c.second[i]);
    a.selfadjointView<Eigen::Lower>().rankUpdate(row);
  }
  return a.selfadjointView<Eigen::Lower>();
}

// The real roots of the polynomial of the coefficients (constant first).
std::vector<double> RealRoots(std::vector<double> coefficients) {
  double largest = 0;
  for (const double c : coefficients)
    largest = std::max(largest, std::abs(c));
  while (!coefficients.empty() && std::abs(coefficients.back()) <= 1e-14 * largest)
    coefficients.pop_back();
  std::vector<double> roots;
  if (coefficients.size() < 2) return roots;
  const int degree = static_cast<int>(coefficients.size()) - 1;
  if (degree == 1) return {-coefficients[0] / coefficients[1]};
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(degree, degree);
  for (int k = 0; k < degree; ++k)
    companion(0, k) = -coefficients[static_cast<std::size_t>(degree - 1 - k)] / coefficients.back();
  for (int k = 1; k < degree; ++k)
    companion(k, k - 1) = 1;
  const Eigen::EigenSolver<Eigen::MatrixXd> solver(companion, false);
  if (solver.info() != Eigen::Success) return roots;
  for (int k = 0; k < degree; ++k) {
    const std::complex<double> root = solver.eigenvalues()(k);
    if (std::abs(root.imag()) <= 1e-8 * std::max(1.0, std::abs(root.real()))) roots.push_back(root.real());
  }
  return roots;
}

// Fundamental matrices of 7 matches: the pencil of the two matrices that
// satisfy them, where its determinant vanishes.
void SevenPoint(const Correspondences& c, const std::vector<std::size_t>& sample, std::vector<Matrix3>& out) {
  out.clear();
  const auto basis = Smallest<2>(EpipolarNormal(c, sample));
  const Matrix3 f1 = FromRowMajor(basis[0]), f2 = FromRowMajor(basis[1]);
  // det(a f1 + (1 - a) f2), a cubic, from four of its values.
  const auto d = [&](double a) { return (a * f1 + (1 - a) * f2).determinant(); };
  const double d0 = d(0), d1 = d(1), dm = d(-1), d2 = d(2);
  const double c0 = d0, c2 = (d1 + dm) / 2 - d0, odd = (d1 - dm) / 2;
  const double c3 = (d2 - 4 * c2 - c0 - 2 * odd) / 6, c1 = odd - c3;
  for (const double a : RealRoots({c0, c1, c2, c3}))
    out.push_back(a * f1 + (1 - a) * f2);
}

// The least-squares fundamental matrix of 8 matches or more, brought to rank 2.
void EightPoint(const Correspondences& c, const std::vector<std::size_t>& sample, std::vector<Matrix3>& out) {
  out.clear();
  if (sample.size() < 8) return;
  const Matrix3 f = FromRowMajor(Smallest<1>(EpipolarNormal(c, sample))[0]);
  const Eigen::JacobiSVD<Matrix3> svd(f, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Vector3 values = svd.singularValues();
  values(2) = 0;
  out.push_back(svd.matrixU() * values.asDiagonal() * svd.matrixV().transpose());
}

// The homography of 4 matches or more, least squares.
void Homography(const Correspondences& c, const std::vector<std::size_t>& sample, std::vector<Matrix3>& out) {
  out.clear();
  if (sample.size() < 4) return;
  Matrix9 a = Matrix9::Zero();
  for (const std::size_t i : sample) {
    const Point& p = c.first[i];
    const Point& q = c.second[i];
    Vector9 u, v;
    u << -p.x, -p.y, -1, 0, 0, 0, q.x * p.x, q.x * p.y, q.x;
    v << 0, 0, 0, -p.x, -p.y, -1, q.y * p.x, q.y * p.y, q.y;
    a.selfadjointView<Eigen::Lower>().rankUpdate(u);
    a.selfadjointView<Eigen::Lower>().rankUpdate(v);
  }
  out.push_back(FromRowMajor(Smallest<1>(Matrix9(a.selfadjointView<Eigen::Lower>()))[0]));
}

// Polynomials in x, y, z of degree 3 at most: the coefficients of the 20
// monomials, those with a degree of 2 or more in x and y first, then
// x z^2, x z, x, y z^2, y z, y, z^3, z^2, z, 1.
using Cubic = std::array<double, 20>;
constexpr int kMonomials[20][3] = {{3, 0, 0}, {0, 3, 0}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 0}, {0, 2, 1},
                                   {0, 2, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 2}, {1, 0, 1}, {1, 0, 0}, {0, 1, 2},
                                   {0, 1, 1}, {0, 1, 0}, {0, 0, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}};
int MonomialIndex(int a, int b, int c) {
  for (int k = 0; k < 20; ++k)
    if (kMonomials[k][0] == a && kMonomials[k][1] == b && kMonomials[k][2] == c) return k;
  return -1;
}

Cubic Times(const Cubic& p, const Cubic& q) {
  static const auto table = [] {
    std::array<std::array<int, 20>, 20> t{};
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j)
        t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            MonomialIndex(kMonomials[i][0] + kMonomials[j][0], kMonomials[i][1] + kMonomials[j][1],
                          kMonomials[i][2] + kMonomials[j][2]);
    return t;
  }();
  Cubic r{};
  for (std::size_t i = 0; i < 20; ++i) {
    if (p[i] == 0) continue;
    for (std::size_t j = 0; j < 20; ++j)
      if (q[j] != 0 && table[i][j] >= 0) r[static_cast<std::size_t>(table[i][j])] += p[i] * q[j];
  }
  return r;
}

Cubic Plus(const Cubic& p, const Cubic& q, double scale = 1) {
  Cubic r;
  for (std::size_t i = 0; i < 20; ++i)
    r[i] = p[i] + scale * q[i];
  return r;
}

// Polynomials in z, constant first.
using ZPolynomial = std::vector<double>;
ZPolynomial ZTimes(const ZPolynomial& p, const ZPolynomial& q) {
  ZPolynomial r(p.size() + q.size() - 1, 0.0);
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = 0; j < q.size(); ++j)
      r[i + j] += p[i] * q[j];
  return r;
}
ZPolynomial ZPlus(const ZPolynomial& p, const ZPolynomial& q, double scale = 1) {
  ZPolynomial r(std::max(p.size(), q.size()), 0.0);
  for (std::size_t i = 0; i < p.size(); ++i)
    r[i] += p[i];
  for (std::size_t i = 0; i < q.size(); ++i)
    r[i] += scale * q[i];
  return r;
}

// Essential matrices of 5 matches or more: E = x X + y Y + z Z + W over the
// four matrices of least error, where det E = 0 and 2 E E' E - tr(E E') E = 0
// (ten cubics in x, y, z). Eliminating the ten monomials of degree 2 or more
// in x and y leaves three equations linear in x, y and 1 with coefficients
// in z; the determinant of their matrix, of degree 10 in z, gives z, and its
// null vector x and y.
void FivePoint(const Correspondences& c, const std::vector<std::size_t>& sample, std::vector<Matrix3>& out) {
  out.clear();
  if (sample.size() < 5) return;
  const auto basis = Smallest<4>(EpipolarNormal(c, sample));
  std::array<std::array<Cubic, 3>, 3> e{};
  const int linear[4] = {MonomialIndex(1, 0, 0), MonomialIndex(0, 1, 0), MonomialIndex(0, 0, 1),
                         MonomialIndex(0, 0, 0)};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < 4; ++b)
        e[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)][static_cast<std::size_t>(linear[b])] =
            basis[static_cast<std::size_t>(b)](3 * r + k);
  const auto at = [&](int r, int k) -> const Cubic& {
    return e[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
  };
  Eigen::Matrix<double, 10, 20> m;
  const auto setRow = [&](int row, const Cubic& p) {
    for (int k = 0; k < 20; ++k)
      m(row, k) = p[static_cast<std::size_t>(k)];
  };
  const Cubic det = Plus(Plus(Times(at(0, 0), Plus(Times(at(1, 1), at(2, 2)), Times(at(1, 2), at(2, 1)), -1)),
                              Times(at(0, 1), Plus(Times(at(1, 0), at(2, 2)), Times(at(1, 2), at(2, 0)), -1)), -1),
                         Times(at(0, 2), Plus(Times(at(1, 0), at(2, 1)), Times(at(1, 1), at(2, 0)), -1)));
  setRow(0, det);
  std::array<std::array<Cubic, 3>, 3> eet{};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      Cubic sum{};
      for (int j = 0; j < 3; ++j)
        sum = Plus(sum, Times(at(r, j), at(k, j)));
      eet[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = sum;
    }
  const Cubic trace = Plus(Plus(eet[0][0], eet[1][1]), eet[2][2]);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      Cubic sum{};
      for (int j = 0; j < 3; ++j)
        sum = Plus(sum, Times(eet[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)], at(j, k)), 2);
      setRow(1 + 3 * r + k, Plus(sum, Times(trace, at(r, k)), -1));
    }
  const Eigen::PartialPivLU<Eigen::Matrix<double, 10, 10>> lu(m.leftCols<10>());
  if (!(std::abs(lu.determinant()) > 0)) return;
  const Eigen::Matrix<double, 10, 10> reduced = lu.solve(m.rightCols<10>());
  // Row i: monomial i + reduced.row(i) . (x z^2, x z, x, y z^2, y z, y, z^3, z^2, z, 1) = 0.
  // The rows of x^2 z and z x^2 (and y^2, x y) agree on their eliminated
  // monomial: their difference is linear in x, y and 1.
  constexpr int kVariable[10] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2};  // x, y, 1
  constexpr int kPower[10] = {2, 1, 0, 2, 1, 0, 3, 2, 1, 0};
  std::array<std::array<ZPolynomial, 3>, 3> b;
  const int pairs[3][2] = {{4, 5}, {6, 7}, {8, 9}};
  for (int r = 0; r < 3; ++r) {
    for (auto& entry : b[static_cast<std::size_t>(r)])
      entry.assign(5, 0.0);
    for (int j = 0; j < 10; ++j) {
      ZPolynomial& entry = b[static_cast<std::size_t>(r)][static_cast<std::size_t>(kVariable[j])];
      entry[static_cast<std::size_t>(kPower[j])] += reduced(pairs[r][0], j);
      entry[static_cast<std::size_t>(kPower[j] + 1)] -= reduced(pairs[r][1], j);
    }
  }
  const auto cofactor = [&](int r0, int k0, int r1, int k1) {
    return ZPlus(ZTimes(b[static_cast<std::size_t>(r0)][static_cast<std::size_t>(k0)],
                        b[static_cast<std::size_t>(r1)][static_cast<std::size_t>(k1)]),
                 ZTimes(b[static_cast<std::size_t>(r0)][static_cast<std::size_t>(k1)],
                        b[static_cast<std::size_t>(r1)][static_cast<std::size_t>(k0)]),
                 -1);
  };
  const ZPolynomial determinant =
      ZPlus(ZPlus(ZTimes(b[0][0], cofactor(1, 1, 2, 2)), ZTimes(b[0][1], cofactor(1, 0, 2, 2)), -1),
            ZTimes(b[0][2], cofactor(1, 0, 2, 1)));
  for (const double z : RealRoots(determinant)) {
    Matrix3 numeric;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        double value = 0;
        const ZPolynomial& p = b[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
        for (std::size_t j = p.size(); j-- > 0;)
          value = value * z + p[j];
        numeric(r, k) = value;
      }
    Vector3 best = Vector3::Zero();
    for (const auto& [r0, r1] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
      const Vector3 v = Vector3(numeric.row(r0)).cross(Vector3(numeric.row(r1)));
      if (v.norm() > best.norm()) best = v;
    }
    if (!(std::abs(best(2)) > 1e-12 * best.norm())) continue;
    const double x = best(0) / best(2), y = best(1) / best(2);
    const Vector9 v = x * basis[0] + y * basis[1] + z * basis[2] + basis[3];
    const double norm = v.norm();
    if (!(norm > 0) || !std::isfinite(norm)) continue;
    out.push_back(FromRowMajor(v / norm));
  }
}

double Sampson(const Matrix3& f, const Point& a, const Point& b) {
  const Vector3 x1(a.x, a.y, 1), x2(b.x, b.y, 1);
  const Vector3 fx1 = f * x1, ftx2 = f.transpose() * x2;
  const double epipolar = x2.dot(fx1);
  const double denominator = fx1(0) * fx1(0) + fx1(1) * fx1(1) + ftx2(0) * ftx2(0) + ftx2(1) * ftx2(1);
  return denominator > 0 ? epipolar * epipolar / denominator : std::numeric_limits<double>::max();
}

double Transfer(const Matrix3& h, const Point& a, const Point& b) {
  const Vector3 p = h * Vector3(a.x, a.y, 1);
  if (p(2) == 0) return std::numeric_limits<double>::max();
  const double dx = p(0) / p(2) - b.x, dy = p(1) / p(2) - b.y;
  return dx * dx + dy * dy;
}

// The trials after which a sample of `size` inliers has been drawn with
// the confidence, three times over, when `inliers` of `count` matches are.
std::size_t TrialsFor(std::size_t inliers, std::size_t count, int size, double confidence) {
  const double ratio = static_cast<double>(inliers) / static_cast<double>(std::max<std::size_t>(count, 1));
  const double missed = 1 - std::pow(ratio, size);
  if (missed <= 0) return 1;
  if (missed >= 1) return std::numeric_limits<std::size_t>::max();
  const double trials = 3 * std::ceil(std::log(1 - confidence) / std::log(missed));
  return trials >= 1e18 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(trials);
}

struct Estimate {
  bool found = false;
  Matrix3 model = Matrix3::Zero();  // in the coordinates it is judged in
  std::size_t inliers = 0;
  double residuals = std::numeric_limits<double>::max();
  std::vector<bool> mask;
};

// RANSAC with local optimisation. fit(fitted, sample, models): the models
// of a sample of `fitted`; toJudged: a fitted model in the coordinates of
// `judged`; error: a match's squared error there, an inlier at most
// `threshold`.
template <typename Fit, typename Refit, typename ToJudged, typename Error>
Estimate Ransac(const Correspondences& fitted, const Correspondences& judged, int size, double threshold,
                const CvbTwoViewOptions& options, std::mt19937_64& random, const Fit& fit, const Refit& refit,
                const ToJudged& toJudged, const Error& error) {
  Estimate best;
  const std::size_t count = fitted.first.size();
  if (count < static_cast<std::size_t>(size)) return best;
  const auto judge = [&](const Matrix3& model, std::size_t& inliers, double& residuals) {
    inliers = 0;
    residuals = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double r = error(model, judged.first[i], judged.second[i]);
      if (r <= threshold) ++inliers, residuals += r;
    }
  };
  const auto consider = [&](const std::vector<Matrix3>& models) {
    bool better = false;
    for (const Matrix3& candidate : models) {
      const Matrix3 model = toJudged(candidate);
      if (!model.allFinite()) continue;
      std::size_t inliers;
      double residuals;
      judge(model, inliers, residuals);
      if (inliers > best.inliers || (inliers == best.inliers && best.found && residuals < best.residuals) ||
          (!best.found && inliers > 0)) {
        best.found = true;
        best.model = model;
        best.inliers = inliers;
        best.residuals = residuals;
        better = true;
      }
    }
    return better;
  };
  const std::size_t cap = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(options.maxTrials, 1)),
      TrialsFor(static_cast<std::size_t>(options.minInlierRatio * 100000), 100000, size, options.confidence));
  std::size_t wanted = cap;
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::size_t> sample(static_cast<std::size_t>(size)), inlying;
  std::vector<Matrix3> models;
  for (std::size_t trial = 0; trial < wanted; ++trial) {
    for (std::size_t k = 0; k < sample.size(); ++k) {
      const std::size_t j = std::uniform_int_distribution<std::size_t>(k, count - 1)(random);
      std::swap(order[k], order[j]);
      sample[k] = order[k];
    }
    fit(fitted, sample, models);
    if (!consider(models)) continue;
    // Refitted to its inliers while that finds a better model.
    for (int round = 0; round < 10 && best.inliers > static_cast<std::size_t>(size); ++round) {
      inlying.clear();
      for (std::size_t i = 0; i < count; ++i)
        if (error(best.model, judged.first[i], judged.second[i]) <= threshold) inlying.push_back(i);
      refit(fitted, inlying, models);
      if (!consider(models)) break;
    }
    wanted = std::min(cap, std::max(trial + 1, TrialsFor(best.inliers, count, size, options.confidence)));
  }
  if (best.found) {
    best.mask.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      best.mask[i] = error(best.model, judged.first[i], judged.second[i]) <= threshold;
  }
  return best;
}

void Store(const Matrix3& m, std::array<double, 9>& out) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      out[static_cast<std::size_t>(3 * r + k)] = m(r, k);
}

}  // namespace two_view

bool CvbTwoViewCamera::Normalise(double x, double y, double& u, double& v) const {
  using namespace two_view;
  const auto param = [&](std::size_t k) { return k < params.size() ? params[k] : 0.0; };
  double fx, fy, cx, cy, k1 = 0, k2 = 0;
  switch (model) {
    case kSimplePinhole:
    case kSimpleRadial:
    case kRadial:
      if (params.size() < (model == kSimplePinhole ? 3u : model == kSimpleRadial ? 4u : 5u)) return false;
      fx = fy = param(0), cx = param(1), cy = param(2);
      if (model != kSimplePinhole) k1 = param(3);
      if (model == kRadial) k2 = param(4);
      break;
    case kPinhole:
      if (params.size() < 4) return false;
      fx = param(0), fy = param(1), cx = param(2), cy = param(3);
      break;
    default: return false;
  }
  if (!(fx > 0) || !(fy > 0)) return false;
  const double du = (x - cx) / fx, dv = (y - cy) / fy;
  u = du, v = dv;
  // The radial distortion undone by fixed-point steps.
  for (int step = 0; step < 100 && (k1 != 0 || k2 != 0); ++step) {
    const double r2 = u * u + v * v;
    const double factor = 1 + k1 * r2 + k2 * r2 * r2;
    const double nu = du / factor, nv = dv / factor;
    const bool settled = std::abs(nu - u) < 1e-12 && std::abs(nv - v) < 1e-12;
    u = nu, v = nv;
    if (settled) break;
  }
  return std::isfinite(u) && std::isfinite(v);
}

double CvbTwoViewCamera::Focal() const {
  using namespace two_view;
  if ((model == kSimplePinhole || model == kSimpleRadial || model == kRadial) && !params.empty()) return params[0];
  if (model == kPinhole && params.size() >= 2) return (params[0] + params[1]) / 2;
  return 0;
}

CvbTwoViewGeometry CvbVerifyTwoView(const std::vector<float>& points1, const std::vector<float>& points2,
                                    const std::vector<std::pair<std::int32_t, std::int32_t>>& matches,
                                    const CvbTwoViewCamera& camera1, const CvbTwoViewCamera& camera2,
                                    const CvbTwoViewOptions& options, std::uint64_t seed) {
  using namespace two_view;
  CvbTwoViewGeometry out;
  // The matches of keypoints both photos have.
  std::vector<std::size_t> used;
  Correspondences pixels;
  for (std::size_t m = 0; m < matches.size(); ++m) {
    const auto [i, j] = matches[m];
    if (i < 0 || j < 0 || 2 * static_cast<std::size_t>(i) + 1 >= points1.size() ||
        2 * static_cast<std::size_t>(j) + 1 >= points2.size())
      continue;
    used.push_back(m);
    pixels.first.push_back({points1[2 * static_cast<std::size_t>(i)], points1[2 * static_cast<std::size_t>(i) + 1]});
    pixels.second.push_back({points2[2 * static_cast<std::size_t>(j)], points2[2 * static_cast<std::size_t>(j) + 1]});
  }
  const std::size_t minimum = static_cast<std::size_t>(std::max(options.minInliers, 0));
  if (used.size() < minimum || used.size() < 4) return out;

  // F and H are fitted in normalised pixel coordinates and judged in pixels.
  const Matrix3 t1 = Normalising(pixels.first), t2 = Normalising(pixels.second);
  const Correspondences normalised{Transformed(t1, pixels.first), Transformed(t2, pixels.second)};
  const Matrix3 t2Inverse = t2.inverse();
  const double threshold = options.maxError * options.maxError;
  std::mt19937_64 random(seed);
  const Estimate f = Ransac(
      normalised, pixels, 7, threshold, options, random, SevenPoint, EightPoint,
      [&](const Matrix3& m) { return Matrix3(t2.transpose() * m * t1); }, Sampson);
  const Estimate h = Ransac(
      normalised, pixels, 4, threshold, options, random, Homography, Homography,
      [&](const Matrix3& m) { return Matrix3(t2Inverse * m * t1); }, Transfer);
  // E in the cameras' normalised coordinates, when both focal lengths are known.
  Estimate e;
  if (camera1.priorFocal && camera2.priorFocal && camera1.Focal() > 0 && camera2.Focal() > 0) {
    Correspondences calibrated;
    bool known = true;
    for (std::size_t k = 0; k < used.size() && known; ++k) {
      two_view::Point a, b;
      known = camera1.Normalise(pixels.first[k].x, pixels.first[k].y, a.x, a.y) &&
              camera2.Normalise(pixels.second[k].x, pixels.second[k].y, b.x, b.y);
      calibrated.first.push_back(a);
      calibrated.second.push_back(b);
    }
    if (known) {
      const double error = (options.maxError / camera1.Focal() + options.maxError / camera2.Focal()) / 2;
      e = Ransac(
          calibrated, calibrated, 5, error * error, options, random, FivePoint, FivePoint,
          [](const Matrix3& m) { return m; }, Sampson);
    }
  }

  const auto ratio = [](const Estimate& a, const Estimate& b) {
    return b.inliers > 0 ? static_cast<double>(a.inliers) / static_cast<double>(b.inliers) : 0.0;
  };
  const Estimate* chosen = nullptr;
  const auto planarOver = [&](const Estimate& model) {
    if (ratio(h, model) <= options.maxHInlierRatio) return false;
    if (h.inliers > chosen->inliers) chosen = &h;
    return true;
  };
  if (e.found && e.inliers >= minimum && ratio(e, f) > options.minEFInlierRatio) {
    chosen = f.found && f.inliers > e.inliers ? &f : &e;
    out.config = planarOver(e) ? CvbTwoViewConfig::PlanarOrPanoramic : CvbTwoViewConfig::Calibrated;
  } else if (f.found && f.inliers >= minimum) {
    chosen = &f;
    out.config = planarOver(f) ? CvbTwoViewConfig::PlanarOrPanoramic : CvbTwoViewConfig::Uncalibrated;
  } else if (h.found && h.inliers >= minimum) {
    chosen = &h;
    out.config = CvbTwoViewConfig::PlanarOrPanoramic;
  } else {
    return out;
  }
  for (std::size_t k = 0; k < used.size(); ++k)
    if (chosen->mask[k]) out.inliers.push_back(matches[used[k]]);
  Store(f.model, out.F);
  Store(e.model, out.E);
  Store(h.model, out.H);
  return out;
}

}  // namespace localbatch
}  // namespace zp
