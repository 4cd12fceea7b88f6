// The bundle run evaluates plain image residuals straight from their
// cameras' models; through the graph (every residual node updated and
// differentiated) the residuals and the Jacobian must be the same, bit for
// bit, for every camera kind, with covariance weights and Huber's cost.
#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnCalibMiniBundle.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/tests/SyntheticScene.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <barrier>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

using namespace zp;

namespace {

// At every accepted step of its run: the residuals and the sparse Jacobian
// at the current parameters, once on the lean path and once through the
// graph, compared entry by entry; the residual nodes must then hold the
// values the lean path gave.
class ComparingBundle : public CdnCalibMiniBundle {
public:
  using CdnCalibMiniBundle::CdnCalibMiniBundle;

  bool ReportResidual(double) override {
    if (!compare) return true;
    CdnEMinimizer* run = minimizer;  // the running bundle's
    const int m = run->residualCount, n = run->parameterCount;
    CdnDVector x(n);
    int offset = 0;
    for (CdnENode* input : run->inputs)
      if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(input)) {
        array->WriteToArray(x.Data(), offset);
        offset += array->GetDimension();
      }
    struct Evaluation {
      std::vector<double> f, values;
      std::vector<std::int32_t> columns, rows;
    } both[2];
    for (int graph = 1; graph >= 0; --graph) {
      CdnBundleEvaluateThroughGraph(*run, graph == 1);
      Evaluation& e = both[graph];
      e.f.assign(m, 0.0);
      run->residualFunction(m, n, x.Data(), e.f.data());
      const int count = run->sparseJacobian(m, n, x, nullptr, true, true);
      CdnCsrMatrix J(new double[count], new std::int32_t[count], new std::int32_t[m + 1], count, m, n, false);
      run->sparseJacobian(m, n, x, &J, true, false);
      e.values.assign(J.Values(), J.Values() + count);
      e.columns.assign(J.Columns(), J.Columns() + count);
      e.rows.assign(J.RowPointers(), J.RowPointers() + m + 1);
    }
    // The residual nodes, updated through the graph at x, give the lean
    // path's values.
    std::vector<double> held(m, 0.0);
    offset = 0;
    for (CdnENode* node : run->residuals)
      if (auto* array = dynamic_cast<CdnEDataArrayInterface*>(node)) {
        node->Update();
        array->WriteToArray(held.data(), offset);
        offset += array->GetDimension();
      }
    // The next evaluation plans the run again (and invalidates the nodes
    // updated here).
    CdnBundleEvaluateThroughGraph(*run, false);
    ++comparisons;
    residualsDiffer += both[0].f != both[1].f || held != both[0].f;
    patternsDiffer += both[0].columns != both[1].columns || both[0].rows != both[1].rows;
    jacobiansDiffer += both[0].values != both[1].values;
    for (double v : both[0].values)
      nonZero += v != 0.0;
    return true;
  }

  bool compare = true;
  int comparisons = 0, residualsDiffer = 0, patternsDiffer = 0, jacobiansDiffer = 0;
  long nonZero = 0;
};

struct EvaluationCase {
  std::int32_t type;
  double k[3];
  bool weighted;
  double huber;
};

void PrintTo(const EvaluationCase& c, std::ostream* out) {
  *out << "kind 0x" << std::hex << c.type << std::dec << (c.weighted ? ", weighted" : "") << ", Huber " << c.huber;
}

// A seeded problem of one camera kind: cameras on an arc looking at a box
// of points, noisy observations, some with covariances, a perturbed start;
// the extrinsics of shot 0 and the centre x of shot 1 held.
struct Problem {
  std::vector<CdnMiniBundle_ScanDev> devices;  // outlive the engine
  std::unique_ptr<ComparingBundle> engine;
  std::set<int> shotIds, pointIds;
  bool graph = false;  // every residual through its node

  Problem(const EvaluationCase& c, int cameras, int points) {
    std::mt19937 rng(20261216u + static_cast<unsigned>(c.type));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.5);
    CdnCamParam device;
    device.Init(c.type, 4000, 3000);
    if ((c.type & 0xF) == 1) {
      device.focal = 3000.0;
      device.principalX = 2010.0;
      device.principalY = 1490.0;
    }
    for (int i = 0; i < 3; ++i)
      device.k[i] = c.k[i];
    std::vector<CdnCamParam> truth;
    for (int i = 0; i < cameras; ++i) {
      CdnCamParam camera = device;
      const double angle = 0.6 * i / cameras;
      camera.position = {20.0 * std::sin(angle), 0.5 * u(rng), -20.0 * std::cos(angle)};
      camera.rotation = calibtest::LookAt(camera.position, {0.0, 0.0, 0.0});
      truth.push_back(camera);
      devices.emplace_back(camera);
    }
    engine = std::make_unique<ComparingBundle>(CdnCalibMiniBundle::DeviceShots{}, CdnCalibMiniBundle::CameraRecords{},
                                               CdnCalibMiniBundle::Observations{}, CdnCalibMiniBundle::Points{}, 0);
    for (int i = 0; i < cameras; ++i) {
      CdnCamParam start = truth[i];
      if (i > 0) start.position += CdnVect3<double>{0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng)};
      start.focal *= 1.01;
      EXPECT_TRUE(engine->AddShot(c.type, i, &devices[i], -1, -1, 0, 0, 0, 0));
      engine->InitShotFromCamParam(i, devices[i], start, true);
      shotIds.insert(i);
    }
    CdnCalibMiniBundle::Observations observed;
    CdnCalibMiniBundle::Points start;
    for (int p = 0; p < points; ++p) {
      const CdnVect3<double> X{3.0 * u(rng), 2.0 * u(rng), 3.0 * u(rng)};
      int seen = 0;
      for (int i = 0; i < cameras; ++i) {
        if (rng() % 4 == 0) continue;
        CdnVect2<double> pixel;
        if (!calibtest::ProjectPoint(truth[i], X, pixel)) continue;
        observed[i][p] = {pixel.x + noise(rng), pixel.y + noise(rng)};
        ++seen;
        if (c.weighted && rng() % 2) {
          const double a = 0.5 + std::fabs(u(rng)), b = 0.3 * u(rng), d = 0.5 + std::fabs(u(rng));
          const double w[4] = {a, b, b, d};
          engine->GetExtraObservations()->Insert(i, p, new CdnECovariance(2, w));  // the engine owns it
        }
      }
      if (seen < 2) continue;
      start[p] = X + CdnVect3<double>{0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng)};
      pointIds.insert(p);
    }
    engine->SetObservations(observed, true);
    engine->SetPoints(start, true);
    for (int i = 0; i < cameras; ++i)
      engine->LockShotParameters(i, 0x7ff, false, false);
    engine->LockShotParameters(0, 0x3f, true, false);
    engine->LockShotParameters(1, 0x1, true, false);
    engine->options.huberThreshold = c.huber;
  }

  // The minimiser's answer; `statistics` (optional) of a sparse run.
  int Solve(CdnSparseLMStatistics* statistics = nullptr) { return Solve(shotIds, pointIds, statistics); }
  int Solve(const std::set<int>& freeShots, const std::set<int>& freePoints, CdnSparseLMStatistics* statistics) {
    CdnBundleSolve solve = CdnBundleSolveOver(*engine);
    solve.evaluateThroughGraph = graph;
    const int answer =
        solve.Solve(shotIds, pointIds, freeShots, freePoints, engine->options.tolerance, CdnBundleFlag::kClear);
    if (statistics) *statistics = solve.sparseStatistics;
    return answer;
  }
};

class BundleEvaluationTest : public ::testing::TestWithParam<EvaluationCase> {};

TEST_P(BundleEvaluationTest, LeanPathGivesTheGraphsValues) {
  Problem problem(GetParam(), 8, 300);
  ComparingBundle& engine = *problem.engine;
  engine.options.maxIterations = 4;
  CdnSparseLMStatistics statistics;
  EXPECT_EQ(problem.Solve(&statistics), CdnEMinimizer::kFinished);
  EXPECT_GT(statistics.iterations, 0);
  EXPECT_GT(engine.comparisons, 0);
  EXPECT_GT(engine.nonZero, 0);
  EXPECT_EQ(engine.residualsDiffer, 0);
  EXPECT_EQ(engine.patternsDiffer, 0);
  EXPECT_EQ(engine.jacobiansDiffer, 0);
}

// Where one sparse run ends: cameras, points and per-point statistics.
struct RunOutcome {
  std::map<int, CdnCamParam> cameras;
  std::map<int, CdnVect3<double>> points;
  std::map<int, std::pair<std::int32_t, double>> statistics;
};

// A sparse run of `problem` through the graph or not, on `threads`.
RunOutcome solveSparse(Problem& problem, bool graph, int threads) {
  RunOutcome out;
  const int saved = omp_get_max_threads();
  problem.graph = graph;
  omp_set_num_threads(threads);
  CdnSparseLMStatistics sparse;
  EXPECT_EQ(problem.Solve(&sparse), CdnEMinimizer::kFinished);
  omp_set_num_threads(saved);
  EXPECT_GT(sparse.iterations, 0);
  problem.engine->GetCameras(out.cameras);
  problem.engine->GetPoints(out.points);
  for (int id : problem.pointIds) {
    auto found = problem.engine->constraintAccumulators.find(problem.engine->GetPointNode(id));
    if (found != problem.engine->constraintAccumulators.end()) out.statistics[id] = found->second;
  }
  return out;
}

// Equal outcomes, bit for bit.
void expectSameOutcome(const RunOutcome& a, const RunOutcome& b) {
  auto same = [](double x, double y) { return x == y; };
  ASSERT_EQ(a.statistics.size(), b.statistics.size());
  for (const auto& [id, entry] : a.statistics) {
    EXPECT_EQ(b.statistics.at(id).first, entry.first) << "point " << id;
    EXPECT_TRUE(same(b.statistics.at(id).second, entry.second)) << "point " << id;
  }
  ASSERT_EQ(a.cameras.size(), b.cameras.size());
  for (const auto& [id, record] : a.cameras) {
    const CdnCamParam& other = b.cameras.at(id);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same(record.position[i], other.position[i])) << "camera " << id;
      EXPECT_TRUE(same(record.k[i], other.k[i])) << "camera " << id;
      for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(same(record.rotation(i, c), other.rotation(i, c))) << "camera " << id;
    }
    EXPECT_TRUE(same(record.focal, other.focal)) << "camera " << id;
  }
  ASSERT_EQ(a.points.size(), b.points.size());
  for (const auto& [id, x] : a.points) {
    const CdnVect3<double>& y = b.points.at(id);
    EXPECT_TRUE(same(x.x, y.x) && same(x.y, y.y) && same(x.z, y.z)) << "point " << id;
  }
}

// A whole sparse run whose image residuals never go through the graph
// (no node per observation) ends where the graph alone takes it, and at
// four threads where it ends at one: bit for bit, also with a camera prior
// (a row on cameras only, whose weight follows the number of image
// residuals and whose penalties are summed in a fixed order).
TEST_P(BundleEvaluationTest, SparseRunEndsWhereTheGraphsDoes) {
  for (bool prior : {false, true}) {
    SCOPED_TRACE(prior ? "with a camera prior" : "no prior");
    struct Run {
      bool graph;
      int threads;
    };
    const Run runs[] = {{true, 1}, {false, 1}, {false, 4}};
    RunOutcome outcomes[3];
    for (int k = 0; k < 3; ++k) {
      Problem problem(GetParam(), 8, 300);
      problem.engine->compare = false;
      problem.engine->options.maxIterations = 6;
      if (prior) {
        // A precision prior on the centre of shot 3, off its start.
        CdnCamParam start;
        ASSERT_EQ(problem.engine->GetShotCamParam(3, start), kCalibDone);
        CdnCameraConstraintRecord& record = problem.engine->cameraConstraints[3];
        record.mask = 0x7;
        for (int i = 0; i < 3; ++i) {
          record.modes[1 << i] = {2, 0, 0.0, 0.0, 0};
          record.ValueSlot(1 << i) = start.position[i] + 0.2;
        }
        problem.engine->appliedConstraints.insert(3);
        problem.engine->constraintsEnabled = true;
      }
      outcomes[k] = solveSparse(problem, runs[k].graph, runs[k].threads);
    }
    ASSERT_GT(outcomes[0].statistics.size(), 256u);  // more than one chunk of points
    for (int k = 1; k < 3; ++k) {
      SCOPED_TRACE(runs[k].threads);
      expectSameOutcome(outcomes[k - 1], outcomes[k]);
    }
  }
}

// Large enough for the inputs, the points and the statistics to be brought
// up to date on several threads: the run ends where it ends on one.
TEST(BundleEvaluation, LargeRunDoesNotDependOnThreadCount) {
  RunOutcome outcomes[2];
  for (int k = 0; k < 2; ++k) {
    Problem problem(EvaluationCase{0x61, {-0.05, 0.01, 0.02}, true, 2.0}, 6, 7000);
    problem.engine->compare = false;
    problem.engine->options.maxIterations = 3;
    outcomes[k] = solveSparse(problem, false, k == 0 ? 1 : 4);
  }
  ASSERT_GT(outcomes[0].points.size(), 6000u);
  expectSameOutcome(outcomes[0], outcomes[1]);
}

// A run over some fixed shots and points (the observations between two
// fixed ones left out) ends where the graph alone takes it, at one thread
// and at four (the observations then walked and planned on several
// threads); the fixed points and the pose of the fixed shot stay where
// they started, the free ones move.
TEST(BundleEvaluation, RunOverFixedShotsAndPointsEndsWhereTheGraphsDoes) {
  struct Run {
    bool graph;
    int threads;
  };
  const Run runs[] = {{true, 1}, {false, 1}, {false, 4}};
  RunOutcome outcomes[3];
  std::set<int> freeShots, freePoints;
  std::map<int, CdnVect3<double>> startPoints;
  std::map<int, CdnCamParam> startCameras;
  for (int k = 0; k < 3; ++k) {
    Problem problem(EvaluationCase{0x61, {-0.05, 0.01, 0.02}, true, 2.0}, 6, 7000);
    problem.engine->compare = false;
    problem.engine->options.maxIterations = 2;
    if (k == 0) {
      freeShots = {1, 3, 4, 5};  // 0 (the gauge) and 2 fixed
      for (int id : problem.pointIds)
        if (id % 5 != 0) freePoints.insert(id);
      problem.engine->GetPoints(startPoints);
      problem.engine->GetCameras(startCameras);
    }
    const int saved = omp_get_max_threads();
    problem.graph = runs[k].graph;
    omp_set_num_threads(runs[k].threads);
    CdnSparseLMStatistics sparse;
    EXPECT_EQ(problem.Solve(freeShots, freePoints, &sparse), CdnEMinimizer::kFinished);
    omp_set_num_threads(saved);
    EXPECT_GT(sparse.iterations, 0);
    problem.engine->GetCameras(outcomes[k].cameras);
    problem.engine->GetPoints(outcomes[k].points);
    for (int id : problem.pointIds) {
      auto found = problem.engine->constraintAccumulators.find(problem.engine->GetPointNode(id));
      if (found != problem.engine->constraintAccumulators.end()) outcomes[k].statistics[id] = found->second;
    }
  }
  ASSERT_GT(freePoints.size(), 4096u);
  int moved = 0;
  for (const auto& [id, x] : outcomes[0].points) {
    const CdnVect3<double>& start = startPoints.at(id);
    const bool same = x.x == start.x && x.y == start.y && x.z == start.z;
    if (freePoints.count(id))
      moved += !same;
    else
      EXPECT_TRUE(same) << "fixed point " << id;
  }
  EXPECT_GT(moved, 4000);
  EXPECT_EQ(outcomes[0].cameras.at(2).position.x, startCameras.at(2).position.x);
  EXPECT_NE(outcomes[0].cameras.at(3).position.x, startCameras.at(3).position.x);
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(runs[k].threads);
    expectSameOutcome(outcomes[0], outcomes[k]);
  }
}

// The free parameters of a point only the point map holds are taken
// without walking it; a point with another father goes through the graph
// walk. Both give the same run: a run where every third point also has a
// second father ends where the plain run ends, on one thread and on four
// (its points' columns then worked out on several threads), with the y
// coordinate of every seventh point locked in all runs and left where it
// started.
TEST(BundleEvaluation, PointsWithAndWithoutOtherFathersRunAlike) {
  struct Run {
    bool otherFathers;
    int threads;
  };
  const Run runs[] = {{false, 1}, {true, 1}, {true, 4}};
  RunOutcome outcomes[3];
  std::map<int, double> lockedStart;
  for (int k = 0; k < 3; ++k) {
    Problem problem(EvaluationCase{0x61, {-0.05, 0.01, 0.02}, true, 0.0}, 6, 4500);
    problem.engine->compare = false;
    problem.engine->options.maxIterations = 3;
    std::vector<std::unique_ptr<CdnENodeCompositeVector>> holders;
    for (int id : problem.pointIds) {
      CdnENode_s3* point = problem.engine->GetPointNode(id);
      if (id % 7 == 0) {
        point->GetComponentLeaf(1)->SetLocked(true);
        if (k == 0) lockedStart[id] = *point->GetComponentLeaf(1)->GetValue();
      }
      if (runs[k].otherFathers && id % 3 == 0) {
        holders.push_back(std::make_unique<CdnENodeCompositeVector>(1));
        holders.back()->SetChild(0, point);
      }
    }
    outcomes[k] = solveSparse(problem, false, runs[k].threads);
    for (auto& holder : holders)
      holder->RemoveAllChildren();
  }
  ASSERT_GT(outcomes[0].points.size(), 4096u);
  ASSERT_FALSE(lockedStart.empty());
  for (const auto& [id, y] : lockedStart)
    EXPECT_EQ(outcomes[0].points.at(id).y, y) << "point " << id;
  EXPECT_NE(outcomes[0].points.begin()->second.x, 0.0);
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(runs[k].threads);
    expectSameOutcome(outcomes[0], outcomes[k]);
  }
}

// A bundle small enough for the dense path (MINPACK with the graph's
// Jacobian between lean residual evaluations, nodes updated through the
// graph and by the lean path in turn) ends where the graph alone takes it.
TEST_P(BundleEvaluationTest, DensePathEndsWhereTheGraphsDoes) {
  std::map<int, CdnCamParam> cameras[2];
  std::map<int, CdnVect3<double>> points[2];
  for (int graph = 0; graph < 2; ++graph) {
    // Shot 1 alone is adjusted (pose, focal and distortion) over fixed
    // points.
    Problem problem(GetParam(), 2, 20);
    problem.engine->compare = false;
    problem.engine->LockShotParameters(0, 0x7ff, true, false);
    problem.engine->LockShotParameters(1, 0x7ff, true, false);
    problem.engine->LockShotParameters(1, 0x47f, false, false);
    problem.engine->options.maxIterations = 20;
    std::map<int, CdnCamParam> start;
    problem.engine->GetCameras(start);
    problem.graph = graph == 1;
    CdnSparseLMStatistics statistics;
    EXPECT_EQ(problem.Solve({1}, {}, &statistics), CdnEMinimizer::kFinished);
    EXPECT_EQ(statistics.iterations, 0);  // the dense path ran
    problem.engine->GetCameras(cameras[graph]);
    problem.engine->GetPoints(points[graph]);
    EXPECT_NE(cameras[graph].at(1).position.x, start.at(1).position.x);
  }
  ASSERT_EQ(cameras[0].size(), 2u);
  for (const auto& [id, record] : cameras[0]) {
    const CdnCamParam& other = cameras[1].at(id);
    EXPECT_EQ(record.position.x, other.position.x);
    EXPECT_EQ(record.position.y, other.position.y);
    EXPECT_EQ(record.position.z, other.position.z);
    EXPECT_EQ(record.focal, other.focal);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(record.k[i], other.k[i]);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(record.rotation(i, k), other.rotation(i, k));
  }
  for (const auto& [id, x] : points[0]) {
    EXPECT_EQ(x.x, points[1].at(id).x);
    EXPECT_EQ(x.y, points[1].at(id).y);
    EXPECT_EQ(x.z, points[1].at(id).z);
  }
}

// Two adjustments of different problems at once on two threads (their
// graphs built at once as well) end each where it ends alone, bit for bit:
// two sparse runs, then two dense ones (MINPACK's callbacks find their run
// on their own thread).
TEST(BundleEvaluation, RunsAtOnceOnTwoThreadsEndWhereEachEndsAlone) {
  struct Run {
    EvaluationCase kind;
    int cameras, points;
    bool dense;
  };
  const Run pairs[2][2] = {
      {{{0x61, {-0.05, 0.01, 0.02}, true, 2.0}, 6, 3000, false},
       {{0x31, {0.03, 0.0, 0.0}, false, 2.0}, 8, 2000, false}},
      {{{0x41, {-0.04, 0.01, 0.0}, true, 0.0}, 2, 20, true}, {{0x68, {0.01, 0.005, -0.002}, false, 2.0}, 2, 20, true}}};
  // One run on two OpenMP threads; with `start`, the solve waits there for
  // the other thread's.
  auto solve = [](const Run& run, std::barrier<>* start) {
    Problem problem(run.kind, run.cameras, run.points);
    problem.engine->compare = false;
    if (start) start->arrive_and_wait();
    if (!run.dense) {
      problem.engine->options.maxIterations = 4;
      return solveSparse(problem, false, 2);
    }
    // Shot 1 alone adjusted over fixed points.
    problem.engine->LockShotParameters(0, 0x7ff, true, false);
    problem.engine->LockShotParameters(1, 0x7ff, true, false);
    problem.engine->LockShotParameters(1, 0x47f, false, false);
    problem.engine->options.maxIterations = 20;
    RunOutcome out;
    CdnSparseLMStatistics statistics;
    EXPECT_EQ(problem.Solve({1}, {}, &statistics), CdnEMinimizer::kFinished);
    EXPECT_EQ(statistics.iterations, 0);  // the dense path ran
    problem.engine->GetCameras(out.cameras);
    problem.engine->GetPoints(out.points);
    return out;
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0].dense ? "dense" : "sparse");
    RunOutcome alone[2], together[2];
    for (int k = 0; k < 2; ++k)
      alone[k] = solve(pair[k], nullptr);
    std::barrier<> start(2);
    std::thread other([&] { together[1] = solve(pair[1], &start); });
    together[0] = solve(pair[0], &start);
    other.join();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      ASSERT_FALSE(alone[k].points.empty());
      expectSameOutcome(alone[k], together[k]);
    }
  }
}

// Every distortion law of the forward and the closed-form rectilinear
// kinds, and fish-eyes (the direction form).
INSTANTIATE_TEST_SUITE_P(CameraKinds, BundleEvaluationTest,
                         ::testing::Values(EvaluationCase{0x21, {-0.04, 0.0, 0.0}, false, 0.0},
                                           EvaluationCase{0x41, {-0.04, 0.01, 0.0}, true, 0.0},
                                           EvaluationCase{0x61, {-0.05, 0.01, 0.02}, true, 2.0},
                                           EvaluationCase{0x31, {0.03, 0.0, 0.0}, false, 2.0},
                                           EvaluationCase{0x51, {0.03, -0.01, 0.0}, true, 0.0},
                                           EvaluationCase{0x71, {0.03, 0.01, -0.01}, true, 2.0},
                                           EvaluationCase{0x48, {0.01, 0.0, 0.0}, true, 0.0},
                                           EvaluationCase{0x68, {0.01, 0.005, -0.002}, false, 2.0}),
                         [](const ::testing::TestParamInfo<EvaluationCase>& info) {
                           char name[32];
                           std::snprintf(name, sizeof(name), "Kind%02x", info.param.type);
                           return std::string(name);
                         });

}  // namespace
