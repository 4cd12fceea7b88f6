/*
 * Draws small sets of keys, turns the data under them into candidate solutions and measures how
 * far one datum lies from a solution. DrawSamples lists the usable keys, has the tuple generators
 * pick k-subsets of their positions and maps these back to keys. FitModels writes candidates into
 * the model's slots and returns how many count; ModelResidual scores one datum against one
 * solution. The plane-group pair also reads process-wide state, so SetRobustGroupTable and
 * SetRobustViewBasis come before it. Random draws advance the calling thread's generator.
 */
#include "geometry/camera/RobustModels.h"

#include "geometry/GeometryUtils.h"
#include "geometry/LinePlane.h"
#include "geometry/camera/ReprojectionResidual.h"
#include "geometry/projective/Resection.h"
#include "geometry/camera/RobustRandom.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

namespace zp {
inline namespace geometry {

using V3 = CdnVect3<double>;

namespace {

// Installed by the caller before a plane-group run and read by the models'
// callbacks, which carry no user data. Process-wide: the residuals run on the
// estimator's worker threads, which must all see the caller's table.
const CdnRobustGroup* g_groups = nullptr;
// B0 followed by B1. Until a basis is installed these are the x and y axes, so offsets along z
// count for nothing.
double g_viewBasis[6] = {1, 0, 0, 0, 1, 0};
// |N . B0| and |N . B1| of the last fitted plane-group solution.
double g_normalComponents[2] = {0, 0};

V3 B0() { return {g_viewBasis[0], g_viewBasis[1], g_viewBasis[2]}; }
V3 B1() { return {g_viewBasis[3], g_viewBasis[4], g_viewBasis[5]}; }

// Pointers come in ascending key order, so index 0 is the datum with the smallest key. They aim
// into the map and hold only while its entries stay in place.
template <class Map> std::vector<const typename Map::mapped_type*> SampleValues(const Map& sample) {
  std::vector<const typename Map::mapped_type*> values;
  for (const auto& entry : sample)
    values.push_back(&entry.second);
  return values;
}

// Normal (p1 - p0) x (p2 - p0); false when the three points are (nearly)
// collinear, so that no plane with a vanishing normal can gather every datum.
bool PlaneThroughPoints(const V3& p0, const V3& p1, const V3& p2, double* plane) {
  // The normal is not scaled to unit length. For (0,0,2), (1,0,2) and (0,1,2) it is (0,0,1) and
  // the fourth value is -2, which is the plane z - 2 = 0.
  const V3 n = (p1 - p0).Cross(p2 - p0);
  if (n.Length() <= 1e-10) return false;
  plane[0] = n.x;
  plane[1] = n.y;
  plane[2] = n.z;
  plane[3] = -n.Dot(p0);
  return true;
}

}  // namespace

void SetRobustGroupTable(const CdnRobustGroup* table) { g_groups = table; }

// Unlike the group table, the six values are copied, so the caller's array may go afterwards.
void SetRobustViewBasis(const double* basis) { std::copy(basis, basis + 6, g_viewBasis); }

const CdnRobustGroup& GetRobustGroup(int group) {
  // Without a table (or for a negative group) an empty stroke: it supports
  // no plane.
  static const CdnRobustGroup none;
  // The table carries no length, so a non-negative group has to be a valid index into it.
  return g_groups && group >= 0 ? g_groups[group] : none;
}

CdnVect2<double> GetGroupImageDirection(const CdnRobustGroup& g) {
  return {g.image[2] - g.image[0], g.image[3] - g.image[1]};
}

CdnVect3<double> GetGroupSegmentDirection(const CdnRobustGroup& g) {
  return {g.b[0] - g.a[0], g.b[1] - g.a[1], g.b[2] - g.a[2]};
}

// Marker position from two observations.
int FitModels(const std::map<int, CdnModel_P2Cam>& sample, CdnMarkerModel& model) {
  std::vector<V3> points, directions;
  for (const auto& [key, datum] : sample) {
    V3 dir;
    datum.camera.GetPixelRay(&dir.x, datum.pixel);
    points.push_back(datum.camera.position);
    directions.push_back(dir);
  }
  return NearestPointToLinesFree(points, directions, &model.solutions[0], nullptr) ? 1 : 0;
}

double ModelResidual(const CdnModel_P2Cam& datum, const CdnVect3<double>& point) {
  return ReprojectionResidual(datum.camera, datum.pixel, point).Length();
}

// Photo pose from three 2D-3D pairs.
int FitModels(const std::map<int, CdnPoseModel::DatumType>& sample, CdnPoseModel& model) {
  // The solver yields only a rotation and a translation, so every slot starts as the reference
  // camera and keeps its other parameters.
  model.solutions.fill(model.reference);
  if (sample.size() < 3) return 0;
  const auto values = SampleValues(sample);
  V3 rays[3], world[3];
  for (int i = 0; i < 3; ++i) {
    const double pixel[2] = {values[i]->first.x, values[i]->first.y};
    rays[i] = model.reference.Unproject(pixel);
    world[i] = values[i]->second;
  }
  V3 e1 = world[1] - world[0], e2 = world[2] - world[0];
  e1 = e1 / e1.Length();
  e2 = e2 / e2.Length();
  // Refuses world points seen from the first one within about 5 degrees of a common line (cos 5
  // degrees is about 0.9962). The test is negated so that a NaN, as from 0/0 with coincident
  // points, is refused too.
  if (!(std::fabs(e1.Dot(e2)) <= 0.9962)) return 0;
  double poses[4][12];
  const int count = SolvePoseThreePoints(rays, world, poses);
  for (int s = 0; s < count; ++s) {
    const double* p = poses[s];
    const CdnMatrix33 m(p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]);
    CdnCamParam& camera = model.solutions[s];
    camera.rotation = m.Transposed();
    camera.position = -(camera.rotation * V3(p[3], p[7], p[11]));
  }
  return count;
}

double ModelResidual(const CdnPoseModel::DatumType& datum, const CdnCamParam& camera) {
  const double pixel[2] = {datum.first.x, datum.first.y};
  return ReprojectionResidual(camera, pixel, datum.second).Length();
}

// Plane homography y ~ H x from four or more pairs.
int FitModels(const std::map<int, CdnHomographyModel::DatumType>& sample, CdnHomographyModel& model) {
  const int n = static_cast<int>(sample.size());
  if (n <= 3) return 0;
  mthMat a = mthMatAllocZero(2 * n, 9);
  mthVect h = mthVectorAlloc(9, 1);
  int result = 0;
  if (a.values && h.values) {
    int row = 0;
    for (const auto& [key, pair] : sample) {
      const double x1 = pair.first.x, x2 = pair.first.y, y1 = pair.second.x, y2 = pair.second.y;
      // Multiplying y1 = (h0 x1 + h1 x2 + h2) / (h6 x1 + h7 x2 + h8) by its denominator gives an
      // equation linear in H; r1 does the same for y2. For x = (2,3) and y = (4,5), r0 is {2, 3,
      // 1, 0, 0, 0, -8, -12, -4}. Four pairs give eight equations, enough for nine entries known
      // up to scale.
      const double r0[9] = {x1, x2, 1, 0, 0, 0, -y1 * x1, -y1 * x2, -y1};
      const double r1[9] = {0, 0, 0, x1, x2, 1, -y2 * x1, -y2 * x2, -y2};
      for (int j = 0; j < 9; ++j) {
        mthMatAt(a, row, j) = r0[j];
        mthMatAt(a, row + 1, j) = r1[j];
      }
      row += 2;
    }
    if (mthSolveAxEqualsZero(a, &h, 0) >= 0.0) {
      model.solutions[0] = CdnMatrix33::FromArray(h.values);
      result = 1;
    }
  }
  mthMatFree(&a);
  mthVectorFree(&h);
  return result;
}

double ModelResidual(const CdnHomographyModel::DatumType& datum, const CdnMatrix33& h) {
  const V3 hx = h * datum.first;
  const double w = hx.z;
  // Dividing by the third coordinate removes the free scale of H. d3 is zero when the second point
  // has third coordinate 1, as the fit takes for granted.
  const double d1 = datum.second.x - hx.x / w, d2 = datum.second.y - hx.y / w, d3 = datum.second.z - 1.0;
  return std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

int FitModels(const std::map<int, CdnVect3<double>>& sample, CdnPlaneModel& model) {
  const auto p = SampleValues(sample);
  if (p.size() < 3) return 0;
  double plane[4];
  if (!PlaneThroughPoints(*p[0], *p[1], *p[2], plane)) return 0;
  model.solutions[0] = {plane[0], plane[1], plane[2], plane[3]};
  return 1;
}

double ModelResidual(const CdnVect3<double>& datum, const CdnPlane3D& plane) {
  const double n[4] = {plane.a, plane.b, plane.c, plane.d};
  double distance = 0.0;
  PointPlaneDistance(&datum.x, n, &distance);
  return distance;
}

// One line per pair of candidates of the two data, as many as there are slots.
// Lines through two equal points have no direction and are left out.
int FitModels(const std::map<int, CdnLineCandidates>& sample, CdnLineModel& model) {
  const auto data = SampleValues(sample);
  if (data.size() < 2) return 0;
  int count = 0;
  for (const auto& [p, q] : *data[0])
    for (const auto& [p2, q2] : *data[1]) {
      const V3 dir = p2 - p;
      if (dir.Dot(dir) <= 1e-10) continue;
      // Pairs are taken with the second datum's candidates running fastest, and the rest is
      // dropped: of 11 by 10 usable pairs, the first 100 stay.
      if (count == CdnLineModel::MaxSolutions) return count;
      model.solutions[count++] = {p.x, p.y, p.z, dir.x, dir.y, dir.z};
    }
  return count;
}

double ModelResidual(const CdnLineCandidates& datum, const CdnLine3D& line) {
  // Stays at DBL_MAX when the datum has no candidates or none of them gets a closest point, so
  // such a datum fits no line.
  double best = DBL_MAX;
  const V3 dir(line.dx, line.dy, line.dz);
  for (const auto& [p, q] : datum) {
    double nearest[3], distance = 0.0;
    if (!ClosestPointOnLine(&line.ox, &p.x, false, nearest, &distance)) continue;
    best = std::min(best, (1.0 - std::fabs(dir.Dot(q))) * distance);
  }
  return best;
}

// Fits the plane through three points, then tests it against the strokes they belong to. It writes
// g_normalComponents, so unlike the residuals it must not run on two threads at once. The slot is
// filled before the stroke test and counts only when 1 is returned.
int FitModels(const std::map<int, CdnPointRobust>& sample, CdnPlaneGroupModel& model) {
  const auto p = SampleValues(sample);
  if (p.size() < 3) return 0;
  double plane[4];
  if (!PlaneThroughPoints(p[0]->point, p[1]->point, p[2]->point, plane)) return 0;
  model.solutions[0] = {plane[0], plane[1], plane[2], plane[3]};
  V3 normal(plane[0], plane[1], plane[2]);
  normal = normal / normal.Length();
  g_normalComponents[0] = std::fabs(normal.Dot(B0()));
  g_normalComponents[1] = std::fabs(normal.Dot(B1()));
  for (const CdnPointRobust* datum : p) {
    const CdnRobustGroup& group = GetRobustGroup(datum->group);
    // A stroke with both anchors is not tested. Otherwise b is tested when the first anchor is
    // set, and a when it is not, which includes strokes without anchors.
    if (HasFirstAnchor(group) && HasSecondAnchor(group)) continue;
    const double* end = HasFirstAnchor(group) ? group.b : group.a;
    double a = 0.0;
    PointPlaneDistance(end, plane, &a);
    const double s0 = a * g_normalComponents[1], s1 = a * g_normalComponents[0];
    // With the normal along B0 the components are 1 and 0, so an end at distance 2 gives 4 and
    // passes, while distance 3 gives 9 and rejects the whole sample.
    if (s0 * s0 + s1 * s1 > 6.0) return 0;
  }
  return 1;
}

double ModelResidual(const CdnPointRobust& datum, const CdnPlaneRobust& plane) {
  // Usable results are squared distances below 6, so this value cannot be mistaken for one.
  const double unusable = 1e9;
  const CdnRobustGroup& group = GetRobustGroup(datum.group);
  const double n[4] = {plane.a, plane.b, plane.c, plane.d};
  double segment[6];
  if (group.camera) {
    const CdnCamParam& camera = *group.camera;
    const V3 axis(camera.rotation.m02, camera.rotation.m12, camera.rotation.m22);
    V3 ends[2];
    for (int i = 0; i < 2; ++i) {
      V3 dir;
      camera.GetPixelRay(&dir.x, group.image + 2 * i);
      dir = dir / dir.Length();
      const double line[6] = {camera.position.x, camera.position.y, camera.position.z, dir.x, dir.y, dir.z};
      // Both pixels must meet the plane in front of the camera, on the positive side of its third
      // axis. The negated comparison also refuses a NaN.
      if (!IntersectLinePlane(n, line, &ends[i].x) || !((ends[i] - camera.position).Dot(axis) > 0.0)) return unusable;
    }
    const V3 d = ends[1] - ends[0];
    const double s[6] = {ends[0].x, ends[0].y, ends[0].z, d.x, d.y, d.z};
    std::copy(s, s + 6, segment);
  } else {
    const V3 d = GetGroupSegmentDirection(group);
    const double s[6] = {group.a[0], group.a[1], group.a[2], d.x, d.y, d.z};
    std::copy(s, s + 6, segment);
  }
  V3 q;
  double distance = 0.0;
  if (!ClosestPointOnLine(segment, &datum.point.x, false, &q.x, &distance)) return unusable;
  const V3 d = q - datum.point;
  // Only the offset along B0 and B1 counts; what is perpendicular to both is ignored. Components 1
  // and 2 give 5, which is returned, while 2 and 2 give 8, which becomes 1e9.
  const double c1 = d.Dot(B1()), c0 = d.Dot(B0());
  const double r = c1 * c1 + c0 * c0;
  return r < 6.0 ? r : unusable;
}

// ---------------------------------------------------------------------------
// Samples.

IndexTupleTable* CreateIndexTupleTable(int k, int capacity) {
  if (k < 1 || capacity < 0) return nullptr;
  // Widened before multiplying: k = 7 with a capacity of 400000000 makes 2.8 billion, too much for
  // a 32-bit int.
  const std::int64_t values = static_cast<std::int64_t>(k) * capacity;
  if (values >= (std::int64_t(1) << 30)) return nullptr;
  auto* table = new (std::nothrow) IndexTupleTable;
  if (!table) return nullptr;
  table->k = k;
  table->capacity = capacity;
  table->indices = new (std::nothrow) std::int32_t[values > 0 ? values : 1];
  if (!table->indices) {
    delete table;
    return nullptr;
  }
  return table;
}

void FreeIndexTupleTable(IndexTupleTable* table) {
  if (!table) return;
  delete[] table->indices;
  delete table;
}

namespace {

// Number of k-subsets of n, saturated at 2^62.
std::int64_t ExactBinomial(int n, int k) {
  // After step i, c is the number of (i + 1)-subsets, a whole number: n = 6, k = 3 runs through 6,
  // 15 and 20. Adding 0.5 below turns truncation into rounding.
  long double c = 1;
  for (int i = 0; i < k; ++i)
    c = c * (n - i) / (i + 1);
  return c > 4.6e18L ? (std::int64_t(1) << 62) : static_cast<std::int64_t>(c + 0.5L);
}

bool WantsAllTuples(int count, int n, int k) {
  if (k == 1) return count >= n;
  if (k == 2) return static_cast<std::int64_t>(count) >= static_cast<std::int64_t>(n) * (n - 1) / 2;
  // A cheap early answer: n(n - 1)/24 is below the number of 4-subsets, because the missing factor
  // (n - 2)(n - 3) is at least 2 once n >= 4, which Generate has checked. The line for k = 5 works
  // alike.
  if (k == 4 && static_cast<std::int64_t>(count) * 24 < static_cast<std::int64_t>(n) * (n - 1)) return false;
  if (k == 5 && static_cast<std::int64_t>(count) * 120 < static_cast<std::int64_t>(n) * (n - 1)) return false;
  float c = 1.0f;
  for (int i = 0; i < k; ++i)
    c = c * static_cast<float>(n - i) / static_cast<float>(i + 1);
  // The exact count guards the random branch against a rounded-up estimate,
  // which would leave it looking for tuples that do not exist.
  return static_cast<float>(count) >= c || count >= ExactBinomial(n, k);
}

// Every k-subset, largest index first running from n-1 down.
void EnumerateAll(IndexTupleTable* table, int n) {
  const int k = table->k;
  std::vector<int> idx(k);
  int filled = 0;
  // idx[k-1] is the largest index; positions below it are filled downward.
  auto recurse = [&](auto& self, int level, int top) -> void {
    // Stopping at v = level leaves enough smaller values for the levels below. For n = 4, k = 2
    // the tuples are (2,3), (1,3), (0,3), (1,2), (0,2), (0,1).
    for (int v = top; v >= level; --v) {
      idx[level] = v;
      if (level == 0) {
        std::copy(idx.begin(), idx.end(), table->indices + static_cast<std::int64_t>(filled) * k);
        ++filled;
      } else {
        self(self, level - 1, v - 1);
      }
    }
  };
  recurse(recurse, k - 1, n - 1);
  table->filled = filled;
}

void DrawRandom(int count, IndexTupleTable* table, int n) {
  const int k = table->k;
  std::set<std::vector<int>> seen;
  std::vector<int> tuple(k);
  int filled = 0;
  while (filled < count) {
    for (int i = 0; i < k; ++i) {
      bool repeated;
      do {
        tuple[i] = RobustRandIndex(n);
        repeated = std::find(tuple.begin(), tuple.begin() + i, tuple[i]) != tuple.begin() + i;
      } while (repeated);
    }
    // Sorting makes the set see (4,1) and (1,4) as one subset, and stores tuples in ascending
    // order as EnumerateAll does.
    std::vector<int> sorted = tuple;
    std::sort(sorted.begin(), sorted.end());
    if (!seen.insert(sorted).second) continue;
    std::copy(sorted.begin(), sorted.end(), table->indices + static_cast<std::int64_t>(filled) * k);
    ++filled;
  }
  table->filled = filled;
}

bool Generate(int k, int count, IndexTupleTable* table, int n) {
  if (!table || table->k != k || n < k) return false;
  if (count > table->capacity) count = table->capacity;
  if (WantsAllTuples(count, n, k)) {
    // WantsAllTuples may have agreed on a float rounded down, so the exact number is compared
    // before EnumerateAll writes without a bounds check of its own.
    if (ExactBinomial(n, k) > table->capacity) return false;
    EnumerateAll(table, n);
  } else {
    DrawRandom(count, table, n);
  }
  return true;
}

}  // namespace

bool GenerateIndexTuples1(int count, IndexTupleTable* table, int n) { return Generate(1, count, table, n); }
bool GenerateIndexTuples2(int count, IndexTupleTable* table, int n) { return Generate(2, count, table, n); }
bool GenerateIndexTuples3(int count, IndexTupleTable* table, int n) { return Generate(3, count, table, n); }
bool GenerateIndexTuples4(int count, IndexTupleTable* table, int n) { return Generate(4, count, table, n); }
bool GenerateIndexTuples5(int count, IndexTupleTable* table, int n) { return Generate(5, count, table, n); }
bool GenerateIndexTuples6(int count, IndexTupleTable* table, int n) { return Generate(6, count, table, n); }
bool GenerateIndexTuples7(int count, IndexTupleTable* table, int n) { return Generate(7, count, table, n); }

bool GenerateIndexTuples(int count, IndexTupleTable* table, int n, bool seeded) {
  // Done before the checks, so the thread's sequence restarts even when the call then fails.
  if (seeded) RobustSeed(42);
  if (!table) return false;
  static bool (*const generators[7])(int, IndexTupleTable*, int) = {
      GenerateIndexTuples1, GenerateIndexTuples2, GenerateIndexTuples3, GenerateIndexTuples4,
      GenerateIndexTuples5, GenerateIndexTuples6, GenerateIndexTuples7};
  if (table->k < 1 || table->k > 7) return false;
  return generators[table->k - 1](count, table, n);
}

// For k = 3, pool {7} and candidates {2, 5, 7, 9}, choose becomes {2, 5, 9} and k drops to 2. A
// request for 5 samples then yields all 3 pairs, each with 7 added and drawn = 2, and count
// becomes 3.
bool DrawSamples(int& count, int k, const std::set<int>& candidates, std::vector<CdnRobustSample>& samples,
                 const std::set<int>& pool, bool seeded) {
  std::vector<int> choose;
  bool addPool = false;
  if (pool.empty()) {
    choose.assign(candidates.begin(), candidates.end());
  } else if (static_cast<int>(pool.size()) < k) {
    for (int key : candidates)
      if (!pool.count(key)) choose.push_back(key);
    k -= static_cast<int>(pool.size());
    addPool = true;
  } else {
    choose.assign(pool.begin(), pool.end());
  }
  IndexTupleTable* table = CreateIndexTupleTable(k, count);
  const bool ok = table && GenerateIndexTuples(count, table, static_cast<int>(choose.size()), seeded);
  // On failure, for instance with fewer than k keys to choose from, count and samples stay as they
  // were.
  if (ok) {
    count = table->filled;
    for (int t = 0; t < table->filled; ++t) {
      CdnRobustSample sample;
      for (int i = 0; i < k; ++i)
        sample.keys.insert(choose[table->indices[static_cast<std::int64_t>(t) * k + i]]);
      sample.drawn = k;
      if (addPool) sample.keys.insert(pool.begin(), pool.end());
      samples.push_back(std::move(sample));
    }
  }
  FreeIndexTupleTable(table);
  return ok;
}

}  // namespace geometry
}  // namespace zp
