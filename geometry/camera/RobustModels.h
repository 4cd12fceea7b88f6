// Models of the robust estimator (CdnRobustEstimator.h): for each one the
// datum, the solution, the fit of candidate solutions to a minimal sample
// (FitModels: number of solutions written, 0 for a degenerate sample) and the
// residual of one datum (ModelResidual, callable from several threads at once
// with the same solution). Also the sample drawing and k-subset generators.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnMatrix.h"
#include "geometry/CdnPlaneLine.h"
#include "geometry/CdnVect.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace geometry {

// An observation: the camera and the pixel where it sees a point.
struct CdnModel_P2Cam {
  CdnCamParam camera;
  double pixel[2] = {0.0, 0.0};
};

template <class A, class B> struct CdnModel_Pair {
  A first;
  B second;
};

struct CdnPlaneRobust {
  double a = 0.0, b = 0.0, c = 1.0, d = 0.0;
};

// A point of a stroke group; `flag` is read by the plane-group strategy.
struct CdnPointRobust {
  CdnVect3<double> point;
  std::int32_t group = 0;
  std::int32_t flag = 0;
};

// Candidate points, each with a vector (the line model's datum).
using CdnLineCandidates = std::vector<std::pair<CdnVect3<double>, CdnVect3<double>>>;

// A stroke of the plane-group model: two image points seen by a camera, or
// the 3D segment A-B.
struct CdnRobustGroup {
  std::int32_t reserved = 0;
  std::int32_t firstAnchor = -1, secondAnchor = -1;
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
  double image[4] = {0, 0, 0, 0};
  const CdnCamParam* camera = nullptr;
  void* userData = nullptr;
};

// Process-wide state of the plane-group model, installed before a run. The
// table must outlive the run; two plane-group runs must not overlap.
void SetRobustGroupTable(const CdnRobustGroup* table);
void SetRobustViewBasis(const double* basis);
// An empty stroke (no anchors, no camera, A = B) when no table is installed
// or the group is negative.
const CdnRobustGroup& GetRobustGroup(int group);
inline bool HasFirstAnchor(const CdnRobustGroup& g) { return g.firstAnchor != -1; }
inline bool HasSecondAnchor(const CdnRobustGroup& g) { return g.secondAnchor != -1; }
CdnVect2<double> GetGroupImageDirection(const CdnRobustGroup& g);
CdnVect3<double> GetGroupSegmentDirection(const CdnRobustGroup& g);

// Reference camera of the camera-pose model; nothing for the others.
template <class Result> struct CdnModelExtra {};
template <> struct CdnModelExtra<CdnCamParam> { CdnCamParam reference; };

// Model object: K solution slots, the current sample (keys 0 to m-1) and the
// number of solutions found for it.
template <class Datum, class Result, int M, int K> struct CdnModel : CdnModelExtra<Result> {
  using DatumType = Datum;
  using ResultType = Result;
  static constexpr int SampleSize = M;
  static constexpr int MaxSolutions = K;

  std::array<Result, K> solutions{};
  std::map<int, Datum> sample;
  std::int32_t count = 0;
};

using CdnMarkerModel = CdnModel<CdnModel_P2Cam, CdnVect3<double>, 2, 1>;
using CdnPoseModel = CdnModel<CdnModel_Pair<CdnVect2<double>, CdnVect3<double>>, CdnCamParam, 3, 4>;
using CdnHomographyModel = CdnModel<CdnModel_Pair<CdnVect3<double>, CdnVect3<double>>, CdnMatrix33, 4, 1>;
using CdnPlaneModel = CdnModel<CdnVect3<double>, CdnPlane3D, 3, 1>;
using CdnLineModel = CdnModel<CdnLineCandidates, CdnLine3D, 2, 100>;
using CdnPlaneGroupModel = CdnModel<CdnPointRobust, CdnPlaneRobust, 3, 1>;

int FitModels(const std::map<int, CdnModel_P2Cam>& sample, CdnMarkerModel& model);
int FitModels(const std::map<int, CdnPoseModel::DatumType>& sample, CdnPoseModel& model);
int FitModels(const std::map<int, CdnHomographyModel::DatumType>& sample, CdnHomographyModel& model);
int FitModels(const std::map<int, CdnVect3<double>>& sample, CdnPlaneModel& model);
int FitModels(const std::map<int, CdnLineCandidates>& sample, CdnLineModel& model);
int FitModels(const std::map<int, CdnPointRobust>& sample, CdnPlaneGroupModel& model);

double ModelResidual(const CdnModel_P2Cam& datum, const CdnVect3<double>& point);
double ModelResidual(const CdnPoseModel::DatumType& datum, const CdnCamParam& camera);
double ModelResidual(const CdnHomographyModel::DatumType& datum, const CdnMatrix33& h);
double ModelResidual(const CdnVect3<double>& datum, const CdnPlane3D& plane);
double ModelResidual(const CdnLineCandidates& datum, const CdnLine3D& line);
double ModelResidual(const CdnPointRobust& datum, const CdnPlaneRobust& plane);

// Empties the sample and resets every solution slot.
template <class D, class R, int M, int K> void ClearSample(CdnModel<D, R, M, K>& model) {
  model.solutions.fill(R{});
  model.sample.clear();
  model.count = 0;
}

// A drawn sample: its keys and how many of them were drawn at random (keys
// forced in from the pool are not counted).
struct CdnRobustSample {
  std::set<int> keys;
  std::int32_t drawn = 0;
};

// k-subsets of positions, k values per tuple.
struct IndexTupleTable {
  std::int32_t k = 0;
  std::int32_t filled = 0;
  std::int32_t* indices = nullptr;
  std::int32_t capacity = 0;
};

// Null when the array cannot be allocated (also for 2^30 values or more).
IndexTupleTable* CreateIndexTupleTable(int k, int capacity);
void FreeIndexTupleTable(IndexTupleTable* table);

// Fill the table with count k-subsets of {0, ..., n-1} (all of them, in a
// fixed order, when count reaches their number); false when n < k.
bool GenerateIndexTuples1(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples2(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples3(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples4(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples5(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples6(int count, IndexTupleTable* table, int n);
bool GenerateIndexTuples7(int count, IndexTupleTable* table, int n);
// Selects the generator by the table's k (1 to 7); reseeds this thread's
// generator with 42 first when `seeded` is set.
bool GenerateIndexTuples(int count, IndexTupleTable* table, int n, bool seeded);

// Appends up to count samples of k keys; on success count becomes the number
// appended. With a pool of p keys: p = 0 draws from the candidates; p < k
// puts the whole pool in every sample plus k - p other candidates; p >= k
// draws from the pool alone.
bool DrawSamples(int& count, int k, const std::set<int>& candidates, std::vector<CdnRobustSample>& samples,
                 const std::set<int>& pool, bool seeded);

}  // namespace geometry
}  // namespace zp
