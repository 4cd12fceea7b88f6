// Polygons of 5 to 8 corners (one in five concave) through one reused
// triangulator, beside GLU's tessellator on the same polygons; the ordered map
// beside std::map on inserts, finds and erases. Compare the pairs as ratios.
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <sys/resource.h>

#ifdef KFBXTESS_HAVE_GLU
#include <GL/glu.h>
#endif

using namespace KFbxTess;

namespace {

// Times triangulation of a large set of small polygons and of a million-key ordered map, each next
// to a reference implementation fed with the same data. The polygons are generated once from a
// fixed seed and shared by both triangulation runs; the map keys are regenerated from their own
// fixed seed, so both maps see one sequence. Generation stays outside the timed loops, but
// converting each polygon to the form its triangulator takes is timed.
constexpr int kPolygons = 1000000;

// Corner i of polygon p starts at xy[2 * (first[p] + i)]. If polygon 0 has 6 corners, first[1] is
// 6 and its coordinates begin at xy[12].
struct PolygonSet {
  std::vector<double> xy;    // two doubles per corner
  std::vector<int> corners;  // corner count per polygon
  std::vector<int> first;    // first corner per polygon
};

const PolygonSet& Polygons() {
  static PolygonSet set = [] {
    PolygonSet s;
    std::mt19937 rng(99);
    for (int p = 0; p < kPolygons; ++p) {
      const int n = 5 + int(rng() % 4);
      const bool concave = rng() % 5 == 0;
      s.first.push_back(int(s.xy.size() / 2));
      s.corners.push_back(n);
      for (int i = 0; i < n; ++i) {
        // The jitter stays below 0.3 of a step, so angles strictly increase around the circle and
        // the outline can't cross itself.
        const double a = 6.283185307179586 * (i + 0.3 * (rng() % 100) / 100.0) / n;
        // Pulls corner 1 towards the centre. With 8 corners and no jitter, the line between its
        // neighbours passes at cos 45° = 0.71, so a radius of 0.4 makes a dent.
        const double r = concave && i == 1 ? 0.4 : 1.0;
        s.xy.push_back(r * std::cos(a));
        s.xy.push_back(r * std::sin(a));
      }
    }
    return s;
  }();
  return set;
}

// The peak for the whole process so far, in KiB on Linux. It never falls, so it includes the
// polygon set and earlier benchmarks.
long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Triangulator(benchmark::State& state) {
  const PolygonSet& s = Polygons();
  KFbxPolygonTriangulator t;
  KFbxTypedArray points(&kTypedArrayVec2), indices(&kTypedArrayInt32), lengths(&kTypedArrayInt32),
      out(&kTypedArrayInt32);
  long triangles = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPolygons; ++p) {
      const int n = s.corners[size_t(p)];
      points.Clear();
      indices.Clear();
      lengths.Clear();
      for (int i = 0; i < n; ++i) {
        points.PushBack(&s.xy[2 * size_t(s.first[size_t(p)] + i)]);
        indices.PushBackWord(uint32_t(i));
      }
      // Closes the loop by repeating the first index, hence a length of n + 1: five corners give 0
      // 1 2 3 4 0 and length 6.
      indices.PushBackWord(0);
      lengths.PushBackWord(uint32_t(n + 1));
      t.Triangulate(points, n, indices, lengths, true, out);
      triangles += out.Count() / 3;
    }
  }
  state.counters["triangles"] = double(triangles);
  state.counters["peak_rss_KiB"] = double(PeakRssKiB());
}
BENCHMARK(BM_Triangulator)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef KFBXTESS_HAVE_GLU
// A global because the vertex callback gets no pointer to the benchmark. It isn't reset, so the
// triangle count relies on the single registered iteration.
long gGluVertices = 0;
void GLAPIENTRY BenchGluVertex(void*) { ++gGluVertices; }
// Empty but needed: with an edge flag callback set, GLU emits separate triangles instead of fans
// and strips. Without it, dividing the vertices by 3 would miscount, as a pentagon sent as one fan
// has 5 vertices, not 9.
void GLAPIENTRY BenchGluEdgeFlag(GLboolean) {}
void GLAPIENTRY BenchGluBegin(GLenum) {}
void GLAPIENTRY BenchGluEnd() {}

void BM_GluReference(benchmark::State& state) {
  const PolygonSet& s = Polygons();
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(GLAPIENTRY*)()>(BenchGluBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(GLAPIENTRY*)()>(BenchGluVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<void(GLAPIENTRY*)()>(BenchGluEdgeFlag));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(GLAPIENTRY*)()>(BenchGluEnd));
  // Gives GLU the plane's normal, so it needn't work one out for each polygon.
  gluTessNormal(tess, 0, 0, 1);
  // Room for 8 corners of 3 doubles, the largest polygon generated. Each corner needs its own
  // slot, since GLU requires the coordinates to stay unchanged until the polygon ends.
  std::vector<double> xyz(24);
  for (auto _ : state) {
    for (int p = 0; p < kPolygons; ++p) {
      const int n = s.corners[size_t(p)];
      gluTessBeginPolygon(tess, nullptr);
      gluTessBeginContour(tess);
      for (int i = 0; i < n; ++i) {
        xyz[3 * size_t(i)] = s.xy[2 * size_t(s.first[size_t(p)] + i)];
        xyz[3 * size_t(i) + 1] = s.xy[2 * size_t(s.first[size_t(p)] + i) + 1];
        xyz[3 * size_t(i) + 2] = 0;
        gluTessVertex(tess, &xyz[3 * size_t(i)], nullptr);
      }
      gluTessEndContour(tess);
      gluTessEndPolygon(tess);
    }
  }
  gluDeleteTess(tess);
  state.counters["triangles"] = double(gGluVertices / 3);
}
BENCHMARK(BM_GluReference)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

constexpr int64_t kMapKeys = 1000000;

std::vector<int64_t> MapKeys() {
  std::vector<int64_t> keys(kMapKeys);
  std::mt19937_64 rng(3);
  // The shift clears the top bit, so the conversion to a signed key can't give a negative number.
  for (auto& k : keys)
    k = int64_t(rng() >> 1);
  return keys;
}

void BM_TreeMap(benchmark::State& state) {
  const std::vector<int64_t> keys = MapKeys();
  for (auto _ : state) {
    KFbxTreeMap m(&kTreeMapInt64ToInt64);
    for (const int64_t& k : keys)
      m.InsertUnique(&k, &k);
    int64_t found = 0;
    for (const int64_t& k : keys)
      found += m.Find(&k) != m.End();
    // Erases in insertion order, not sorted order, so removals hit scattered places in the tree.
    // The map's construction and destruction are timed too.
    for (const int64_t& k : keys)
      m.EraseKey(&k);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_TreeMap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdMapReference(benchmark::State& state) {
  const std::vector<int64_t> keys = MapKeys();
  for (auto _ : state) {
    std::map<int64_t, int64_t> m;
    for (const int64_t& k : keys)
      m.emplace(k, k);
    int64_t found = 0;
    for (const int64_t& k : keys)
      found += m.find(k) != m.end();
    for (const int64_t& k : keys)
      m.erase(k);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_StdMapReference)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
