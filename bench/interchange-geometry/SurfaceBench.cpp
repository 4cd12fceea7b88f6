// NURBS surface evaluation: the tessellator on a 100 x 100 cubic net against
// a direct de Boor loop over the same parameters (ratio reported as
// "vs_de_boor"), and NurbToMesh of the same net at 4, 8 and 16 steps with the
// process's peak resident size (run one size alone, --benchmark_filter, for
// that size's own peak). Argument: steps per knot span.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/tessellation/KFbxNurbsTessellator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kSurfaceBenchCount = 100;
constexpr int kSurfaceBenchOrder = 4;

struct SurfaceBenchNet {
  std::vector<KFbxVector4> points;
  std::vector<double> knots, weights;
  SurfaceBenchNet() {
    const int n = kSurfaceBenchCount;
    for (int v = 0; v < n; ++v)
      for (int u = 0; u < n; ++u)
        points.emplace_back(u, v, std::sin(0.3 * u) * std::cos(0.2 * v), 1.0 + 0.25 * ((u + v) % 3));
    for (const KFbxVector4& p : points)
      weights.push_back(p[3]);
    // Clamped, non-uniform: spans grow slowly along the direction.
    for (int i = 0; i < kSurfaceBenchOrder; ++i)
      knots.push_back(0.0);
    double t = 0.0;
    for (int i = 0; i < n - kSurfaceBenchOrder; ++i)
      knots.push_back(t += 1.0 + 0.01 * i);
    t += 1.0;
    for (int i = 0; i < kSurfaceBenchOrder; ++i)
      knots.push_back(t);
  }
};

const SurfaceBenchNet& SurfaceNet() {
  static const SurfaceBenchNet net;
  return net;
}

// The same parameters as the tessellator: steps samples per span, plus the end.
std::vector<double> SurfaceBenchSamples(const std::vector<double>& knots, int steps) {
  std::vector<double> samples;
  const int spans = kSurfaceBenchCount - kSurfaceBenchOrder + 1;
  for (int s = 0; s < spans; ++s) {
    const double t0 = knots[size_t(s + 3)], t1 = knots[size_t(s + 4)];
    const double step = (t1 - t0) / (steps + 1e-8);
    double t = t0;
    for (int i = 0; i < steps + (s == spans - 1 ? 1 : 0); ++i, t += step)
      samples.push_back(t);
  }
  return samples;
}

// Rational cubic surface point by de Boor: four rows in U, then the column in V.
void SurfaceBenchDeBoor(const SurfaceBenchNet& net, double u, double v, int spanU, int spanV, double out[3]) {
  const int n = kSurfaceBenchCount;
  const double* k = net.knots.data();
  auto deBoor = [k](double t, int span, double d[4][4]) {
    for (int r = 1; r <= 3; ++r)
      for (int j = 3; j >= r; --j) {
        const int i = span - 3 + j;
        const double a = (t - k[i]) / (k[i + 4 - r] - k[i]);
        for (int c = 0; c < 4; ++c)
          d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
      }
  };
  double column[4][4];
  for (int r = 0; r < 4; ++r) {
    double d[4][4];
    for (int j = 0; j < 4; ++j) {
      const KFbxVector4& p = net.points[size_t((spanV - 3 + r) * n + spanU - 3 + j)];
      d[j][0] = p[0] * p[3], d[j][1] = p[1] * p[3], d[j][2] = p[2] * p[3], d[j][3] = p[3];
    }
    deBoor(u, spanU, d);
    for (int c = 0; c < 4; ++c)
      column[r][c] = d[3][c];
  }
  deBoor(v, spanV, column);
  for (int c = 0; c < 3; ++c)
    out[c] = column[3][c] / column[3][3];
}

void BM_NurbsTessellator(benchmark::State& state) {
  const SurfaceBenchNet& net = SurfaceNet();
  const int steps = int(state.range(0));
  KFbxNurbsTessellator* t = CreateNurbsTessellator(4, 4);
  std::vector<KFbxVector4> points(net.points);
  t->SetStepU(steps);
  t->SetStepV(steps);
  t->SetControlPoints(points.data(), kSurfaceBenchCount, kSurfaceBenchCount);
  t->SetNurbsArray(1, const_cast<double*>(net.knots.data()));
  t->SetNurbsArray(2, const_cast<double*>(net.knots.data()));
  t->SetNurbsArray(0, const_cast<double*>(net.weights.data()));
  const size_t count = size_t(t->GetVertexCountU()) * size_t(t->GetVertexCountV());
  std::vector<KFbxVector4> out(count), normals(count);
  t->SetOutputPoints(out.data());
  t->SetOutputNormals(normals.data());

  // One untimed evaluation first: the output, scratch and tables are touched once.
  t->Evaluate(nullptr);

  // The reference in the same run: one de Boor evaluation per point.
  const std::vector<double> samples = SurfaceBenchSamples(net.knots, steps);
  std::vector<int> spans;
  const int spanCount = kSurfaceBenchCount - 3;
  for (int s = 0; s < spanCount; ++s)
    for (int i = 0; i < steps + (s == spanCount - 1 ? 1 : 0); ++i)
      spans.push_back(s + 3);
  std::vector<double> reference(3 * count);
  const auto start = std::chrono::steady_clock::now();
  for (size_t j = 0; j < samples.size(); ++j)
    for (size_t i = 0; i < samples.size(); ++i)
      SurfaceBenchDeBoor(net, samples[i], samples[j], spans[i], spans[j], &reference[3 * (j * samples.size() + i)]);
  const double deBoorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  double seconds = 0.0;
  for (auto _ : state) {
    // A fresh evaluation each time: the tables are rebuilt as for a new surface.
    t->SetNurbsArray(1, const_cast<double*>(net.knots.data()));
    const auto begin = std::chrono::steady_clock::now();
    t->Evaluate(nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(out.data());
  }
  double worst = 0.0;
  for (size_t p = 0; p < count; ++p)
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::fabs(out[p][c] - reference[3 * p + size_t(c)]));
  state.counters["points"] = double(count);
  state.counters["de_boor_ms"] = deBoorSeconds * 1e3;
  state.counters["vs_de_boor"] = seconds / double(state.iterations()) / deBoorSeconds;
  state.counters["max_diff"] = worst;
  DestroyTessellator(t);
}

double SurfaceBenchPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_NurbToMesh(benchmark::State& state) {
  const SurfaceBenchNet& net = SurfaceNet();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxNurb* nurb = KFbxNurb::Create(manager, "net");
  nurb->SetOrder(4, 4);
  nurb->InitControlPoints(kSurfaceBenchCount, KFbxNurb::eOpen, kSurfaceBenchCount, KFbxNurb::eOpen);
  nurb->SetStep(int(state.range(0)), int(state.range(0)));
  std::copy(net.knots.begin(), net.knots.end(), nurb->GetUKnotVector());
  std::copy(net.knots.begin(), net.knots.end(), nurb->GetVKnotVector());
  std::copy(net.points.begin(), net.points.end(), nurb->GetControlPoints());
  KFbxGeometryConversion converter(manager);
  int points = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    KFbxMesh* mesh = converter.NurbToMesh(nurb);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    points = mesh->GetControlPointsCount();
    mesh->Delete();
  }
  state.counters["points"] = points;
  state.counters["peak_rss_MB"] = SurfaceBenchPeakMegabytes();
  state.counters["ns_per_point"] = seconds * 1e9 / double(state.iterations()) / double(points);
  manager->Destroy();
}

}  // namespace

BENCHMARK(BM_NurbsTessellator)->Arg(16)->Unit(benchmark::kMillisecond);
// Ascending sizes: a run's peak includes only the runs before it.
BENCHMARK(BM_NurbToMesh)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
