// The minimiser through plain callbacks: a small bundle problem (3 free
// cameras, 20 points, pixel noise, gauge fixed by the first camera and one
// centre coordinate) solved by the sparse Levenberg-Marquardt path and by
// MINPACK, plain and bounded; bounds met exactly; result codes.
#include "GraphFixtures.h"

#include "calibration/graph/CdnENodeCamera.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/solver/CdnEMinimizer.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zp;

namespace {

using Vec3 = CdnVect3<double>;

// World to camera: X_c = R(w) (X - C), pixel = f (X_c.x, X_c.y) / X_c.z.
Vec3 rotate(const double* w, const Vec3& v) {
  // Rodrigues' formula: the length of w is the angle in radians and its direction the axis.
  const double theta = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  // Camera 0 has w = (0, 0, 0), which would divide by zero below; so small a turn leaves v as it
  // is.
  if (theta < 1e-15) return v;
  const Vec3 k(w[0] / theta, w[1] / theta, w[2] / theta);
  return v * std::cos(theta) + k.Cross(v) * std::sin(theta) + k * (k.Dot(v) * (1.0 - std::cos(theta)));
}

// A camera is six numbers, the rotation vector and then the centre; the focal is fixed at 1000.
// For camera 0, with no rotation and its centre at (-1.5, 0, -10), the point (0, 0, 0) becomes
// (1.5, 0, 10) and lands on pixel (150, 0).
void project(const double* camera, const double* point, double* pixel) {
  const Vec3 xc = rotate(camera, Vec3(point[0] - camera[3], point[1] - camera[4], point[2] - camera[5]));
  pixel[0] = 1000.0 * xc.x / xc.z;
  pixel[1] = 1000.0 * xc.y / xc.z;
}

// The parameter vector holds the free camera parameters first, 0 + 5 + 6 + 6 = 17, then three per
// point, 60, so n = 77. Four cameras seeing 20 points give m = 160 residuals. Holding camera 0
// removes the freedom to shift and turn the whole scene, and holding one centre coordinate of
// camera 1 removes the freedom to scale it.
struct BundleProblem {
  int cameras = 4, points = 20;
  std::vector<double> truthCameras, observed;  // 6 per camera; 2 per observation
  std::vector<double> start;                   // the free parameters
  // Free parameters of each camera (camera 0 none, camera 1 all but centre x).
  std::vector<std::vector<int>> freeOfCamera{{}, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}};
  // Comes out as {0, 0, 5, 11}: camera 0 has nothing free, so camera 1 starts at 0 as well.
  std::vector<int> cameraOffset;  // first free parameter of each camera
  int n = 0, m = 0;
  // Turns each derivative into NaN while the residuals stay sound, which gives a solver a system
  // it cannot solve.
  bool poisonJacobian = false;

  explicit BundleProblem(double pixelNoise = 0.05) {
    // A fixed seed, so that repeated runs solve the same problem.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, pixelNoise);
    std::uniform_real_distribution<double> box(-2.0, 2.0);
    for (int c = 0; c < cameras; ++c) {
      // The cameras stand one unit apart along x, 10 behind the points and turned only slightly,
      // which keeps every depth near 10 and far from a division by zero.
      const double cam[6] = {0.02 * c, -0.03 * c, 0.01 * c, -1.5 + c, 0.2 * c, -10.0};
      truthCameras.insert(truthCameras.end(), cam, cam + 6);
    }
    std::vector<double> truthPoints;
    for (int p = 0; p < points; ++p) {
      truthPoints.push_back(box(rng));
      truthPoints.push_back(box(rng));
      truthPoints.push_back(0.5 * box(rng));
    }
    for (int c = 0; c < cameras; ++c)
      for (int p = 0; p < points; ++p) {
        double pixel[2];
        project(&truthCameras[6 * c], &truthPoints[3 * p], pixel);
        observed.push_back(pixel[0] + noise(rng));
        observed.push_back(pixel[1] + noise(rng));
      }
    for (int c = 0; c < cameras; ++c) {
      // Taken before n grows by this camera's count, so it is the index of its first free
      // parameter.
      cameraOffset.push_back(n);
      for (int k : freeOfCamera[c])
        start.push_back(truthCameras[6 * c + k] + (k < 3 ? 0.01 : 0.1));
      n += static_cast<int>(freeOfCamera[c].size());
    }
    // The start is off by 0.1 in each point coordinate, with y moved the other way, so the solvers
    // have real work to do.
    for (int p = 0; p < points; ++p)
      for (int k = 0; k < 3; ++k)
        start.push_back(truthPoints[3 * p + k] + (k == 1 ? -0.1 : 0.1));
    n += 3 * points;
    m = 2 * cameras * points;
  }

  // Starts from the true camera and overwrites what is free, so the held parameters keep their
  // true values whatever x contains.
  void cameraAt(const double* x, int c, double* camera) const {
    for (int k = 0; k < 6; ++k)
      camera[k] = truthCameras[6 * c + k];
    for (size_t i = 0; i < freeOfCamera[c].size(); ++i)
      camera[freeOfCamera[c][i]] = x[cameraOffset[c] + i];
  }
  // The points fill the tail of x: 77 - 60 + 3p, so point 2 begins at 23.
  int pointOffset(int p) const { return n - 3 * points + 3 * p; }

  void residuals(const double* x, double* f) const {
    for (int c = 0; c < cameras; ++c) {
      double camera[6];
      cameraAt(x, c, camera);
      for (int p = 0; p < points; ++p) {
        double pixel[2];
        project(camera, x + pointOffset(p), pixel);
        // Rows run camera by camera, two per point: camera 1 with point 2 gives 2 * (20 + 2) = 44
        // and 45. Both Jacobian callbacks must keep this order.
        const int o = 2 * (c * points + p);
        f[o] = pixel[0] - observed[o];
        f[o + 1] = pixel[1] - observed[o + 1];
      }
    }
  }

  // Derivatives of observation (c, p) by its camera's free parameters then
  // the point's three, by central differences: rows 2 x cols.
  std::vector<double> localJacobian(const double* x, int c, int p) const {
    double camera[6], point[3];
    cameraAt(x, c, camera);
    for (int k = 0; k < 3; ++k)
      point[k] = x[pointOffset(p) + k];
    const int cols = static_cast<int>(freeOfCamera[c].size()) + 3;
    std::vector<double> j(2 * cols);
    for (int col = 0; col < cols; ++col) {
      // Picks the number to vary, first from the camera and then from the point. For camera 1,
      // column 3 is camera entry 4, since entry 3 is held, and column 5 is the point's x.
      double* value = col < cols - 3 ? &camera[freeOfCamera[c][col]] : &point[col - (cols - 3)];
      // The old value is stored and put back, not reached by undoing the step, so no rounding
      // carries over into the next column.
      const double keep = *value, h = 1e-6;
      double plus[2], minus[2];
      *value = keep + h;
      project(camera, point, plus);
      *value = keep - h;
      project(camera, point, minus);
      *value = keep;
      for (int r = 0; r < 2; ++r)
        j[r * cols + col] = poisonJacobian ? NAN : (plus[r] - minus[r]) / (2 * h);
    }
    return j;
  }
  // Places the columns of localJacobian in x and must list them in the same order. Camera 1 with
  // point 2 gives 0, 1, 2, 3, 4, 23, 24, 25.
  std::vector<int> localColumns(int c, int p) const {
    std::vector<int> cols;
    for (size_t i = 0; i < freeOfCamera[c].size(); ++i)
      cols.push_back(cameraOffset[c] + static_cast<int>(i));
    for (int k = 0; k < 3; ++k)
      cols.push_back(pointOffset(p) + k);
    return cols;
  }
  // Block sizes in the order of x: cameras {5, 6, 6}, then 20 points of 3, which add up to n = 77.
  // Camera 0 has no columns and so gets no block.
  CdnSBAStructure structure() const {
    CdnSBAStructure s;
    for (int c = 0; c < cameras; ++c)
      if (!freeOfCamera[c].empty()) s.cameraBlockSizes.push_back(static_cast<int>(freeOfCamera[c].size()));
    s.structureBlockSizes.assign(points, 3);
    return s;
  }
};

// The callbacks are plain functions without a context argument, so the problem and the leaves
// reach them through these globals, which must be set before a run.
BundleProblem* g_problem = nullptr;
std::vector<CdnENodeLeaf<double>*>* g_leaves = nullptr;
int g_residualCalls = 0;

void bundleResiduals(int, int n, const double* x, double* fvec) {
  ++g_residualCalls;
  // Writes the trial values into the leaves, where Graph::values reads the outcome. A run that
  // never gets here leaves the start values in place, and several tests rely on that.
  for (int i = 0; i < n; ++i)
    (*g_leaves)[i]->SetValue(x[i]);
  g_problem->residuals(x, fvec);
}

void bundleDenseJacobian(int m, int, const double* x, double* fjac) {
  // An observation touches just its own camera and point, and the loops write nothing else, so the
  // rest has to be zero beforehand.
  std::fill(fjac, fjac + static_cast<size_t>(m) * g_problem->n, 0.0);
  for (int c = 0; c < g_problem->cameras; ++c)
    for (int p = 0; p < g_problem->points; ++p) {
      const std::vector<double> j = g_problem->localJacobian(x, c, p);
      const std::vector<int> cols = g_problem->localColumns(c, p);
      // MINPACK stores matrices by column, so an entry sits at row + m * column: row 44, column 23
      // is at 44 + 160 * 23 = 3724.
      for (int r = 0; r < 2; ++r)
        for (size_t k = 0; k < cols.size(); ++k)
          fjac[2 * (c * g_problem->points + p) + r + static_cast<size_t>(m) * cols[k]] = j[r * cols.size() + k];
    }
}

int bundleSparseJacobian(int, int, const CdnDVector& x, CdnCsrMatrix* J, bool first, bool countOnly) {
  int count = 0;
  // Each camera has 40 rows of its free parameters plus 3 entries: 40 * (3 + 8 + 9 + 9) = 1160.
  for (int c = 0; c < g_problem->cameras; ++c)
    count += 2 * g_problem->points * (static_cast<int>(g_problem->freeOfCamera[c].size()) + 3);
  // A size query ends here, before J is touched.
  if (countOnly) return count;
  int pos = 0, row = 0;
  if (first) J->RowPointers()[0] = 0;
  for (int c = 0; c < g_problem->cameras; ++c)
    for (int p = 0; p < g_problem->points; ++p) {
      const std::vector<double> j = g_problem->localJacobian(x.Data(), c, p);
      const std::vector<int> cols = g_problem->localColumns(c, p);
      for (int r = 0; r < 2; ++r) {
        for (size_t k = 0; k < cols.size(); ++k) {
          // The pattern is written on the first call alone; later calls replace the values, so
          // they must visit the entries in exactly the same order. Camera columns lie before point
          // columns, which keeps each row ascending.
          if (first) J->Columns()[pos] = cols[k];
          J->Values()[pos++] = j[r * cols.size() + k];
        }
        // Stores where the row ends, which is also where the next one begins; the first row has 3
        // entries, so the second starts at 3.
        if (first) J->RowPointers()[++row] = pos;
      }
    }
  return count;
}

class RecordingCallback : public CdnEMinimizerCallback {
public:
  void OnIteration(int, const double*, int, const double*) override {
    // A stopAfter of 0 means never stop. Otherwise the request is raised at that report and stays
    // up; the run itself goes on until the minimiser looks at the flag.
    ++reports;
    if (stopAfter > 0 && reports >= stopAfter) minimizer->stopRequested = true;
  }
  void KeepParameters(const double*, int) override {}
  int reports = 0;
  int stopAfter = 0;
};

// Leaves and residual nodes of a problem, owned by the fixture.
struct Graph {
  std::vector<std::unique_ptr<CdnENodeLeaf<double>>> leaves;
  std::vector<std::unique_ptr<CdnENodeLeaf<CdnVect2<double>>>> residuals;
  std::vector<CdnENodeLeaf<double>*> raw;

  // The leaves keep the order of start, so raw[i] belongs to x[i]. A residual node holds a pixel
  // pair, so m = 160 rows need 80 nodes.
  Graph(const std::vector<double>& start, int m) {
    for (double v : start) {
      leaves.push_back(std::make_unique<CdnENodeLeaf<double>>(v, true));
      raw.push_back(leaves.back().get());
    }
    for (int i = 0; i < m / 2; ++i)
      residuals.push_back(std::make_unique<CdnENodeLeaf<CdnVect2<double>>>(CdnVect2<double>(0, 0), false));
  }
  // Hands over bare pointers: the graph must outlive the minimiser, which is why the tests declare
  // it first.
  void fill(CdnEMinimizer& minimizer) const {
    for (const auto& l : leaves)
      minimizer.inputs.push_back(l.get());
    for (const auto& r : residuals)
      minimizer.residuals.push_back(r.get());
  }
  std::vector<double> values() const {
    std::vector<double> v;
    for (const auto& l : leaves)
      v.push_back(*l->GetValue());
    return v;
  }
};

struct RunOutcome {
  std::int32_t result;
  std::vector<double> x;
};

// The callbacks passed choose the path: a sparse Jacobian selects the sparse solver, otherwise
// MINPACK runs, with lmder if a dense Jacobian is given and with lmdif's differences if not.
RunOutcome runBundle(BundleProblem& problem, bool sparse, int variant, bool denseJacobian) {
  Graph graph(problem.start, problem.m);
  g_problem = &problem;
  g_leaves = &graph.raw;
  RecordingCallback callback;
  CdnEMinimizer minimizer(&callback, bundleResiduals, sparse ? bundleSparseJacobian : nullptr, problem.structure(),
                          denseJacobian ? bundleDenseJacobian : nullptr);
  graph.fill(minimizer);
  minimizer.options.denseVariant = variant;
  // Tight, so that different solvers stop close enough to the optimum to be compared at 1e-6.
  minimizer.SetParameterTolerance(1e-12);
  minimizer.SetIterationLimit(200);
  const std::int32_t result = minimizer.Run();
  return {result, graph.values()};
}

TEST(MinimiserTest, SparsePathAndMinpackReachTheSameOptimum) {
  BundleProblem problem;
  // The size is 160 * 77 = 12320.
  ASSERT_GT(static_cast<double>(problem.m) * problem.n, 1000.0);
  const RunOutcome sparse = runBundle(problem, true, 0, false);
  ASSERT_EQ(sparse.result, CdnEMinimizer::kFinished);
  // The sum of squares. With 0.05 px of noise and 77 parameters fitted to 160 residuals, the root
  // mean square to expect is about 0.05 * sqrt(83 / 160) = 0.036, which leaves room below the 0.06
  // asked for at the end.
  auto cost = [&](const std::vector<double>& x) {
    std::vector<double> f(problem.m);
    problem.residuals(x.data(), f.data());
    double sum = 0.0;
    for (double v : f)
      sum += v * v;
    return sum;
  };
  // With forward differences MINPACK's relative-reduction test ends the run
  // earlier: the cost agrees, the parameters only to about 1e-4.
  struct Case {
    const char* name;
    int variant;
    bool jacobian;
    double parameterTolerance;
  } cases[] = {{"bounded lmder", 2, true, 1e-6}, {"plain lmder", 0, true, 1e-6}, {"bounded lmdif", 2, false, 1e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome dense = runBundle(problem, false, c.variant, c.jacobian);
    ASSERT_EQ(dense.result, CdnEMinimizer::kFinished);
    for (int i = 0; i < problem.n; ++i)
      EXPECT_NEAR(sparse.x[i], dense.x[i], c.parameterTolerance) << i;
    // The cost can be held much tighter than the parameters: it is flat at its minimum, so an
    // error d in x changes it only by about d squared.
    EXPECT_NEAR(cost(dense.x), cost(sparse.x), 1e-9 * cost(sparse.x));
  }
  // Without bounds the bounded loop takes MINPACK's own steps.
  const RunOutcome plain = runBundle(problem, false, 0, true), bounded = runBundle(problem, false, 2, true);
  for (int i = 0; i < problem.n; ++i)
    EXPECT_DOUBLE_EQ(plain.x[i], bounded.x[i]) << i;
  // The optimum fits the noise.
  EXPECT_LT(std::sqrt(cost(sparse.x) / problem.m), 0.06);
}

// One parameter at 0.9 with its optimum at 1.3, bounded to [0, 1].
void boundedResiduals(int m, int, const double* x, double* fvec) {
  // The rows differ in slope but all vanish at 1.3, so within [0, 1] the best value is the upper
  // bound.
  for (int i = 0; i < m; ++i)
    fvec[i] = (x[0] - 1.3) * (1.0 + 0.001 * i);
}
int boundedSparseJacobian(int m, int, const CdnDVector&, CdnCsrMatrix* J, bool first, bool countOnly) {
  if (countOnly) return m;
  // With a single column, row i has one entry and it sits at position i, so the row pointers
  // simply count up to m.
  for (int i = 0; i < m; ++i) {
    J->Values()[i] = 1.0 + 0.001 * i;
    if (first) {
      J->Columns()[i] = 0;
      J->RowPointers()[i] = i;
    }
  }
  if (first) J->RowPointers()[m] = m;
  return m;
}

TEST(MinimiserTest, BoundIsMetExactly) {
  struct Case {
    const char* name;
    int residuals;
    bool sparse;
  } cases[] = {{"bounded MINPACK", 2, false}, {"sparse path", 1001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnENodeLeaf<double> leaf(0.9, true);
    std::vector<std::unique_ptr<CdnENodeLeaf<double>>> residuals;
    CdnSBAStructure structure;
    structure.cameraBlockSizes = {1};
    CdnEMinimizer minimizer(nullptr, boundedResiduals, c.sparse ? boundedSparseJacobian : nullptr, structure, nullptr);
    minimizer.inputs.push_back(&leaf);
    for (int i = 0; i < c.residuals; ++i) {
      residuals.push_back(std::make_unique<CdnENodeLeaf<double>>(0.0, false));
      minimizer.residuals.push_back(residuals.back().get());
    }
    CdnEParameterBoundsMap bounds{{&leaf, {0.0, 1.0}}};
    minimizer.parameterBounds = &bounds;
    minimizer.options.denseVariant = 2;
    // The residual function leaves the value in x only; read it back from
    // the last trial through the projection's effect on the result.
    static double last = 0.0;
    struct Reader {
      static void residual(int m, int n, const double* x, double* f) {
        last = x[0];
        boundedResiduals(m, n, x, f);
      }
    };
    // Takes the place of the function given to the constructor, and must do so before Run.
    minimizer.residualFunction = Reader::residual;
    EXPECT_EQ(minimizer.Run(), CdnEMinimizer::kFinished);
    // Exact on purpose: the value has to land on the bound, not merely come near it.
    EXPECT_EQ(last, 1.0);
  }
}

// Three parameters pulled to 0.3, each bounded to [-0.1, 0.1].
std::vector<CdnENodeLeaf<double>*> g_pulled;
void pulledResiduals(int m, int n, const double* x, double* f) {
  // The leaves must follow x, because the test reads its results from them.
  for (int i = 0; i < n; ++i)
    g_pulled[i]->SetValue(x[i]);
  // The fourth residual is always 0: it adds a row without pulling on any parameter.
  for (int i = 0; i < m; ++i)
    f[i] = i < n ? x[i] - 0.3 : 0.0;
}

// Bounds are set for all three inputs in every case, yet they hold only for plain leaves. Angle
// leaves of a camera's rotation end at the unbounded optimum 0.3, whether all three are inputs or
// just two.
TEST(MinimiserTest, CameraRotationAnglesAreNotClamped) {
  struct Case {
    const char* name;
    int rotationInputs;  // angle leaves of the camera among the three inputs
    double expected;
  } cases[] = {{"three angles: through the camera", 3, 0.3},
               {"two angles: steps pass unchanged", 2, 0.3},
               {"plain leaves: clamped", 0, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto camera = std::make_unique<CdnENodeCamera>(0x71, false, 0);
    CdnCamParam record;
    calibtest::InstallCameraChildren(camera.get(), record, 0, false);
    std::vector<std::unique_ptr<CdnENodeLeaf<double>>> plain;
    g_pulled.clear();
    for (int i = 0; i < 3; ++i) {
      // The angles come first and plain leaves fill up to three. With two angles, inputs 0 and 1
      // should reach 0.3 and input 2 should stop at 0.1.
      if (i < c.rotationInputs) {
        g_pulled.push_back(camera->GetRotationNode()->GetAngleLeaf(i));
      } else {
        plain.push_back(std::make_unique<CdnENodeLeaf<double>>(0.0, true));
        g_pulled.push_back(plain.back().get());
      }
    }
    CdnENodeLeaf<double> r0(0.0, false), r1(0.0, false), r2(0.0, false), r3(0.0, false);
    CdnEMinimizer minimizer(nullptr, pulledResiduals, nullptr, CdnSBAStructure(), nullptr);
    CdnEParameterBoundsMap bounds;
    for (CdnENodeLeaf<double>* leaf : g_pulled) {
      minimizer.inputs.push_back(leaf);
      bounds[leaf] = {-0.1, 0.1};
    }
    minimizer.residuals = {&r0, &r1, &r2, &r3};
    minimizer.parameterBounds = &bounds;
    minimizer.options.denseVariant = 2;
    ASSERT_EQ(minimizer.Run(), CdnEMinimizer::kFinished);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(*g_pulled[i]->GetValue(), i < c.rotationInputs ? c.expected : 0.1, 1e-9) << i;
  }
}

// 70,002 parameters pulled to targets of which two in three lie outside
// [-1, 1]: more bounded entries than the clamp takes on one thread; the
// bounded ones end on their bounds, the others near their targets.
std::vector<double> g_manyTargets, g_manyLast;
void manyResiduals(int m, int, const double* x, double* f) {
  // There is one residual per parameter, so m is also the length of x. The copy kept is that of
  // the latest evaluation.
  g_manyLast.assign(x, x + m);
  for (int i = 0; i < m; ++i)
    f[i] = x[i] - g_manyTargets[i];
}
int manyJacobian(int m, int, const CdnDVector&, CdnCsrMatrix* J, bool first, bool countOnly) {
  if (countOnly) return m;
  for (int i = 0; i < m; ++i) {
    J->Values()[i] = 1.0;
    if (first) {
      J->Columns()[i] = i;
      J->RowPointers()[i] = i;
    }
  }
  if (first) J->RowPointers()[m] = m;
  return m;
}

TEST(MinimiserTest, ManyBoundsAreMetAlikeAtEveryThreadCount) {
  const int n = 70002;
  g_manyTargets.resize(n);
  // The targets repeat around -2, 0 and 2 with a small offset: i = 0 gives -2, i = 1 gives 0.001
  // and i = 2 gives 2.002, which should end at -1, 0.001 and 1.
  for (int i = 0; i < n; ++i)
    g_manyTargets[i] = 2.0 * (i % 3 - 1) + 0.001 * (i % 7);
  // The thread count outlives the test, so it is put back for those that follow.
  const int saved = omp_get_max_threads();
  std::vector<std::vector<double>> results;
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    std::vector<std::unique_ptr<CdnENodeLeaf<double>>> leaves, residuals;
    CdnSBAStructure structure;
    // Gives 23334 point blocks and no camera block; the identity Jacobian couples nothing between
    // them.
    structure.structureBlockSizes.assign(n / 3, 3);
    CdnEMinimizer minimizer(nullptr, manyResiduals, manyJacobian, structure, nullptr);
    CdnEParameterBoundsMap bounds;
    for (int i = 0; i < n; ++i) {
      // Starts between -0.2 and 0.2, inside the bounds, so each value that ends on a bound was
      // moved there by the run.
      leaves.push_back(std::make_unique<CdnENodeLeaf<double>>(0.1 * (i % 5) - 0.2, true));
      minimizer.inputs.push_back(leaves.back().get());
      bounds[leaves.back().get()] = {-1.0, 1.0};
      residuals.push_back(std::make_unique<CdnENodeLeaf<double>>(0.0, false));
      minimizer.residuals.push_back(residuals.back().get());
    }
    minimizer.parameterBounds = &bounds;
    // Without this, a run that evaluated nothing would pass with the values of the previous thread
    // count.
    g_manyLast.clear();
    EXPECT_EQ(minimizer.Run(), CdnEMinimizer::kFinished);
    results.push_back(g_manyLast);
  }
  omp_set_num_threads(saved);
  ASSERT_EQ(results[0].size(), size_t(n));
  ASSERT_EQ(results[1].size(), size_t(n));
  int differing = 0, off = 0;
  for (int i = 0; i < n; ++i) {
    // Compared without tolerance: splitting the work over threads must not change a single bit.
    if (results[0][i] != results[1][i]) ++differing;
    if (std::abs(results[0][i] - std::clamp(g_manyTargets[i], -1.0, 1.0)) > 1e-5) ++off;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(off, 0);
}

// Separates a run that could not be solved from one that merely used up its iterations, and checks
// the codes for inputs of an impossible shape.
TEST(MinimiserTest, ResultCodes) {
  BundleProblem problem;
  struct Case {
    const char* name;
    int variant;
    int iterationLimit;
    bool poison;
    bool sparse;
    std::int32_t expected;
  } cases[] = {
      {"unknown dense variant", 1, 200, false, false, CdnEMinimizer::kSolveFailed},
      {"MINPACK refuses its input", 0, -2, false, false, CdnEMinimizer::kSolveFailed},
      {"damped system never solvable", 0, 200, true, true, CdnEMinimizer::kSolveFailed},
      {"iteration limit is not a failure", 0, 1, false, true, CdnEMinimizer::kFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    problem.poisonJacobian = c.poison;
    Graph graph(problem.start, problem.m);
    g_problem = &problem;
    g_leaves = &graph.raw;
    CdnEMinimizer minimizer(nullptr, bundleResiduals, c.sparse ? bundleSparseJacobian : nullptr, problem.structure(),
                            nullptr);
    graph.fill(minimizer);
    minimizer.options.denseVariant = c.variant;
    minimizer.SetIterationLimit(c.iterationLimit);
    EXPECT_EQ(minimizer.Run(), c.expected);
    // The dense failures are refusals, so the leaves must still hold the start. The sparse failure
    // comes during the solve, after residuals may have been evaluated, and is left out.
    if (c.expected == CdnEMinimizer::kSolveFailed && !c.sparse) { EXPECT_EQ(graph.values(), problem.start); }
  }
  problem.poisonJacobian = false;

  // Too few residuals, none, no parameters: nothing is evaluated.
  CdnENodeLeaf<double> a(1.0, true), b(2.0, true), r(0.0, false);
  // The cases also fix which check comes first: with both lists empty, or with two parameters and
  // no residual, the answer is kNoResiduals, not a missing parameter or too few residuals.
  struct Shape {
    std::vector<CdnENode*> inputs, residuals;
    std::int32_t expected;
  } shapes[] = {{{&a, &b}, {&r}, CdnEMinimizer::kTooFewResiduals},
                {{}, {}, CdnEMinimizer::kNoResiduals},
                {{&a, &b}, {}, CdnEMinimizer::kNoResiduals},
                {{}, {&r}, CdnEMinimizer::kNoParameters}};
  for (const Shape& s : shapes) {
    g_residualCalls = 0;
    CdnEMinimizer minimizer(nullptr, bundleResiduals, nullptr, CdnSBAStructure(), nullptr);
    minimizer.inputs = s.inputs;
    minimizer.residuals = s.residuals;
    EXPECT_EQ(minimizer.Run(), s.expected);
    EXPECT_EQ(g_residualCalls, 0);
  }
}

// The options' check names the wrong setting; a run with one is refused
// before anything is evaluated, on either path, and x is left alone.
TEST(MinimiserTest, InvalidOptionsAreNamedAndRefused) {
  using Options = CdnEMinimizer::Options;
  // The setting is the text the error message must begin with.
  struct Case {
    const char* name;
    const char* setting;  // empty: the options are valid
    void (*set)(Options&);
  } cases[] = {
      {"defaults", "", [](Options&) {}},
      {"limits at their ends", "",
       [](Options& o) {
         // These values lie at the edge: -1 passes while -2 is refused below, and a tolerance of 0
         // passes while a negative one does not. The dense variant is no plain range, since 0 and
         // 2 pass and 1 fails.
         o.iterationLimit = -1;
         o.parameterTolerance = 0.0;
         o.denseVariant = 2;
         o.printInterval = 0;
       }},
      {"iteration limit below -1", "iterationLimit", [](Options& o) { o.iterationLimit = -2; }},
      {"negative tolerance", "parameterTolerance", [](Options& o) { o.parameterTolerance = -1e-9; }},
      {"tolerance not a number", "parameterTolerance", [](Options& o) { o.parameterTolerance = std::nan(""); }},
      {"unknown dense variant", "denseVariant", [](Options& o) { o.denseVariant = 1; }},
  };
  BundleProblem problem;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    c.set(options);
    std::string error;
    const bool valid = *c.setting == '\0';
    EXPECT_EQ(options.IsValid(&error), valid);
    // The message is optional: a null pointer must give the same verdict.
    EXPECT_EQ(options.IsValid(nullptr), valid);
    if (valid) {
      EXPECT_TRUE(error.empty()) << error;
      continue;
    }
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the setting's name.
    EXPECT_EQ(error.rfind(c.setting, 0), 0u) << error;
    // A wrong dense variant must be refused on the sparse path too: the options are judged as a
    // whole.
    for (bool sparse : {false, true}) {
      Graph graph(problem.start, problem.m);
      g_problem = &problem;
      g_leaves = &graph.raw;
      CdnEMinimizer minimizer(nullptr, bundleResiduals, sparse ? bundleSparseJacobian : nullptr, problem.structure(),
                              nullptr);
      graph.fill(minimizer);
      minimizer.options = options;
      g_residualCalls = 0;
      EXPECT_EQ(minimizer.Run(), CdnEMinimizer::kSolveFailed) << sparse;
      EXPECT_EQ(g_residualCalls, 0) << sparse;
      EXPECT_EQ(graph.values(), problem.start) << sparse;
    }
  }
}

// The dense path's work memory is checked before anything is allocated or
// evaluated: over the budget (or past MINPACK's 32-bit Jacobian indices)
// the run answers out of memory and leaves the parameters alone; the sparse
// path is not limited by it.
TEST(MinimiserTest, DenseBudgetIsCheckedFirst) {
  BundleProblem problem;
  const std::uint64_t needed = CdnEMinimizer::DenseWorkBytes(problem.m, problem.n);
  // Counts 8 bytes for each double and 4 for each of n integers. With m = 160 and n = 77 that is 8
  // * (12320 + 308 + 320) + 308 = 103892 bytes.
  EXPECT_EQ(needed, 8u * (static_cast<std::uint64_t>(problem.m) * problem.n + 4u * problem.n + 2u * problem.m) +
                        4u * problem.n);
  // One byte less than needed is refused and the exact amount accepted, so the budget is an
  // inclusive limit.
  struct Case {
    const char* name;
    bool sparse;
    std::uint64_t budget;
    std::int32_t expected;
  } cases[] = {
      {"one byte short", false, needed - 1, CdnEMinimizer::kOutOfMemory},
      {"exactly the budget", false, needed, CdnEMinimizer::kFinished},
      {"sparse path unaffected", true, 1, CdnEMinimizer::kFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph graph(problem.start, problem.m);
    g_problem = &problem;
    g_leaves = &graph.raw;
    g_residualCalls = 0;
    CdnEMinimizer minimizer(nullptr, bundleResiduals, c.sparse ? bundleSparseJacobian : nullptr, problem.structure(),
                            nullptr);
    graph.fill(minimizer);
    minimizer.options.denseVariant = 2;
    minimizer.options.denseMemoryBudget = c.budget;
    testing::internal::CaptureStderr();
    EXPECT_EQ(minimizer.Run(), c.expected);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (c.expected == CdnEMinimizer::kOutOfMemory) {
      EXPECT_EQ(g_residualCalls, 0);
      EXPECT_EQ(graph.values(), problem.start);
      EXPECT_NE(printed.find("not enough memory"), std::string::npos) << printed;
    } else {
      EXPECT_GT(g_residualCalls, 0);
    }
  }
  CdnEMinimizer minimizer(nullptr, bundleResiduals, nullptr, CdnSBAStructure(), nullptr);
  // The largest 64-bit value, so that memory cannot be the reason for a refusal and only the index
  // limit is left.
  minimizer.options.denseMemoryBudget = ~std::uint64_t(0);
  // 46340 squared is 2147395600, just under the largest signed 32-bit value 2147483647; 46341
  // squared is 2147488281 and exceeds it.
  EXPECT_TRUE(minimizer.DenseFits(46340, 46340));
  EXPECT_FALSE(minimizer.DenseFits(46341, 46341));
  EXPECT_GT(CdnEMinimizer::DefaultDenseMemoryBudget(), 0u);
}

TEST(MinimiserTest, StopRequestEndsDenseRun) {
  BundleProblem problem;
  Graph graph(problem.start, problem.m);
  g_problem = &problem;
  g_leaves = &graph.raw;
  RecordingCallback callback;
  callback.stopAfter = 2;
  CdnEMinimizer minimizer(&callback, bundleResiduals, nullptr, problem.structure(), bundleDenseJacobian);
  // The constructor must have linked the callback to this minimiser, because OnIteration raises
  // the stop flag through that pointer.
  EXPECT_EQ(callback.minimizer, &minimizer);
  graph.fill(minimizer);
  minimizer.options.denseVariant = 2;
  EXPECT_EQ(minimizer.Run(), CdnEMinimizer::kStopped);
  // At least two, not exactly two: the test leaves open whether another report arrives before the
  // flag is noticed.
  EXPECT_GE(callback.reports, 2);
}

}  // namespace
