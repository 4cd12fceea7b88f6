/*
 * Checks the quadratic, cubic and quartic solvers, first against a table of known roots and then
 * against quartics built from chosen real roots. Each table row becomes its own test: solve picks
 * the solver by the number of coefficients, and the result is compared root by root in the listed
 * order. The solvers return an allocated result that the caller gives back with PolyRootsFree.
 */
#include "geometry/PolyRoots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace zp;

namespace {

struct Root {
  double re, im;
  int multiplicity;
};

// A repeated root is listed once with its multiplicity, so the size of expected is the number of
// distinct roots and not the degree.
struct PolyCase {
  const char* name;
  std::vector<double> coefficients;  // leading first; size 3, 4 or 5
  bool realOnly;
  std::vector<Root> expected;  // in the solver's order
};

// The size of the list chooses the solver, not the true degree: {0, 2, -4} has three entries and
// goes to the quadratic solver, which must cope with the zero and return the single root 2. The
// caller owns the result.
mth::PolyRoots* solve(const PolyCase& c) {
  const auto& k = c.coefficients;
  switch (k.size()) {
    case 3: return mth::SolveQuadratic(k[0], k[1], k[2], c.realOnly);
    case 4: return mth::SolveCubic(k[0], k[1], k[2], k[3], c.realOnly);
    default: return mth::SolveQuartic(k[0], k[1], k[2], k[3], k[4], c.realOnly);
  }
}

// These must stand before the table, because namespace-scope values of one source are initialised
// in order and the table copies them.
const double s3 = std::sqrt(3.0), s2 = std::sqrt(2.0);

// The order of roots is part of what is tested and can depend on realOnly: x^4 - 1 gives -1 then 1
// with the flag set, but 1 then -1 without it.
const PolyCase kCases[] = {
    {"QuadraticTwoReal", {1, -3, 2}, false, {{2, 0, 1}, {1, 0, 1}}},
    {"QuadraticDouble", {1, -2, 1}, false, {{1, 0, 2}}},
    {"QuadraticComplex", {1, 0, 1}, false, {{0, 1, 1}, {0, -1, 1}}},
    {"QuadraticComplexRealOnly", {1, 0, 1}, true, {}},
    {"QuadraticLinear", {0, 2, -4}, false, {{2, 0, 1}}},
    {"CubicThreeReal", {1, -6, 11, -6}, false, {{3, 0, 1}, {2, 0, 1}, {1, 0, 1}}},
    {"CubicOneRealTwoComplex", {1, 0, 0, -8}, false, {{2, 0, 1}, {-1, -s3, 1}, {-1, s3, 1}}},
    {"CubicOneRealRealOnly", {1, 0, 0, -8}, true, {{2, 0, 1}}},
    {"CubicTriple", {1, -3, 3, -1}, false, {{1, 0, 3}}},
    {"CubicDoubleAndSingle", {1, 0, -3, 2}, false, {{-2, 0, 1}, {1, 0, 2}}},
    {"QuarticTwoRealRealOnly", {1, 0, 0, 0, -1}, true, {{-1, 0, 1}, {1, 0, 1}}},
    {"QuarticBiquadraticComplex", {1, 0, 0, 0, -1}, false, {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, -1, 1}}},
    {"QuarticDoubleRoot", {1, 0, -11, 18, -8}, false, {{2, 0, 1}, {-4, 0, 1}, {1, 0, 2}}},
    {"QuarticQuadruple", {1, -4, 6, -4, 1}, false, {{1, 0, 4}}},
    {"QuarticBiquadraticDoubles", {1, 0, -4, 0, 4}, true, {{-s2, 0, 2}, {s2, 0, 2}}},
    {"QuarticFourComplexRealOnly", {1, 0, 0, 0, 4}, true, {}},
};

// GoogleTest finds this by argument type and shows the name in place of the raw bytes of the case.
void PrintTo(const PolyCase& c, std::ostream* os) { *os << c.name; }

class PolyRootsCases : public testing::TestWithParam<PolyCase> {};

}  // namespace

TEST_P(PolyRootsCases, RootsMultiplicitiesAndOrder) {
  const PolyCase& c = GetParam();
  mth::PolyRoots* roots = solve(c);
  // A polynomial without real roots still gives a result, with count 0, so a null pointer is an
  // error in every row.
  ASSERT_NE(roots, nullptr);
  ASSERT_EQ(roots->count, static_cast<int>(c.expected.size()));
  for (int k = 0; k < roots->count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(roots->roots[k][0], c.expected[k].re, 1e-7);
    EXPECT_NEAR(roots->roots[k][1], c.expected[k].im, 1e-7);
    EXPECT_EQ(roots->multiplicities[k], c.expected[k].multiplicity);
  }
  mth::PolyRootsFree(roots);
}

INSTANTIATE_TEST_SUITE_P(Table, PolyRootsCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PolyCase>& info) { return std::string(info.param.name); });

// Every entry of random quartics with real roots is a root.
TEST(PolyRoots, RandomQuarticsRootsSatisfyPolynomial) {
  const double cases[][4] = {{1.5, -0.25, 3.0, -2.0}, {0.1, 0.2, 0.3, 5.0}, {-7, -3, 2, 11}};
  for (const auto& r : cases) {
    // (x - r0)(x - r1)(x - r2)(x - r3)
    const double e1 = r[0] + r[1] + r[2] + r[3];
    // The sums of products of two, three and four roots give the coefficients, with alternating
    // signs. For -7, -3, 2 and 11 they are e1 = 3, e2 = -87, e3 = 53 and e4 = 462.
    const double e2 = r[0] * r[1] + r[0] * r[2] + r[0] * r[3] + r[1] * r[2] + r[1] * r[3] + r[2] * r[3];
    const double e3 = r[0] * r[1] * r[2] + r[0] * r[1] * r[3] + r[0] * r[2] * r[3] + r[1] * r[2] * r[3];
    const double e4 = r[0] * r[1] * r[2] * r[3];
    // The common factor 2 leaves the roots unchanged but makes the solver handle a leading
    // coefficient other than 1.
    mth::PolyRoots* roots = mth::SolveQuartic(2.0, -2.0 * e1, 2.0 * e2, -2.0 * e3, 2.0 * e4, true);
    ASSERT_NE(roots, nullptr);
    ASSERT_EQ(roots->count, 4);
    for (int k = 0; k < 4; ++k) {
      const double x = roots->roots[k][0];
      // The product vanishes at any of the four roots, so this check does not depend on their
      // order.
      EXPECT_NEAR((x - r[0]) * (x - r[1]) * (x - r[2]) * (x - r[3]), 0.0, 1e-8);
    }
    mth::PolyRootsFree(roots);
  }
}
