// Sampling-consensus estimator over a model (RobustModels.h) and a consensus
// strategy (CdnRobustScore.h). Samples are pregenerated after reseeding this
// thread's generator with 42, so a run over the same data always gives the
// same result, whatever the number of OpenMP threads.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/camera/CdnRobustScore.h"
#include "geometry/camera/RobustModels.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

namespace zp {
inline namespace geometry {

struct CdnRobust_Seq {};

// Data of the camera-pose instantiation: pairs by key and the camera whose
// intrinsics the poses share.
struct CdnRobustPoseData {
  std::map<int, CdnPoseModel::DatumType> pairs;
  CdnCamParam camera;
};

// Run draws the samples, then MainLoop fits the model to each one, scores its solutions against
// all data and keeps the best. Callers fill the data and options first and read the winner at
// index 0 through GetModel and GetInliers. results and models are parallel, entry i of one
// belonging to entry i of the other, so a change to one must be made to both.
template <class Model, class Method, class Sequence = CdnRobust_Seq> class CdnRobustEstimator {
public:
  using Datum = typename Model::DatumType;
  using Result = typename Model::ResultType;
  static constexpr int M = Model::SampleSize;
  // Number of records allotted per sample. FitModels must not return more solutions than this,
  // because Score writes one record for each.
  static constexpr int K = Model::MaxSolutions;
  static constexpr bool IsPose = std::is_same_v<Result, CdnCamParam>;

  Method method;
  Model model;
  std::vector<Result> models;
  std::map<int, Datum> data;
  CdnCamParam dataCamera;  // camera-pose instantiation only
  std::set<int> poolKeys;
  std::set<int> requiredKeys;
  bool pregenerate = true;
  // Read by index when progressive is false. With pregenerate false the caller fills it before
  // Run, which then sets maxSamples to its size so that the index stays in range.
  std::vector<CdnRobustSample> samples;
  std::vector<CdnRobustScore> results;
  std::int32_t keepCount = 1;
  std::int32_t maxSamples;
  bool adaptive;
  bool requireCheck = false;
  double requireRatio = 1.0;
  bool progressive = false;

  CdnRobustEstimator(int maxSamples_, bool adaptive_) : maxSamples(maxSamples_), adaptive(adaptive_) { Reset(); }
  virtual ~CdnRobustEstimator() = default;

  typename Method::Params& Parameters() { return method.params; }

  // A repeated key overwrites its datum; passing pool as false does not take a key already in
  // poolKeys out again.
  void AddDatum(int key, const Datum& datum, bool pool) requires(!IsPose) {
    data[key] = datum;
    if (pool) poolKeys.insert(key);
  }

  // P repeats IsPose as a template parameter so that the condition is tested only when SetData is
  // used, and the class still compiles for the other models. Replaces data and camera but leaves
  // poolKeys alone.
  template <bool P = IsPose, std::enable_if_t<P, int> = 0> void SetData(const CdnRobustPoseData& record) {
    data = record.pairs;
    dataCamera = record.camera;
  }

  bool Run() {
    std::set<int> candidates;
    for (const auto& entry : data)
      candidates.insert(entry.first);
    if (pregenerate) {
      samples.clear();
      int count = maxSamples;
      if (DrawSamples(count, M, candidates, samples, poolKeys, true)) maxSamples = count;
    } else {
      maxSamples = static_cast<std::int32_t>(samples.size());
    }
    return MainLoop();
  }

  // Empty for an index past the results.
  void GetInliers(std::set<int>& keys, int index) const {
    keys.clear();
    if (index < 0 || index >= static_cast<int>(results.size())) return;
    keys.insert(results[index].inliers.begin(), results[index].inliers.end());
  }
  // index must be below models.size(). Index 0 exists even before Run, since Reset leaves one
  // default entry.
  Result GetModel(int index) const { return models[index]; }

  void Reset() {
    results.clear();
    models.clear();
    results.emplace_back();
    models.emplace_back();
  }

  // Keeps the best keepCount records, best first; true when the best changed.
  bool UpdateBest(std::vector<CdnRobustScore>& records, const Result* solutions, int count) {
    bool changed = false;
    for (int i = 0; i < count; ++i) {
      if (records[i].inliers.empty()) continue;
      if (static_cast<std::int32_t>(results.size()) < keepCount) {
        changed = changed || results.empty();
        results.push_back(records[i]);
        models.push_back(solutions[i]);
      } else if (Better(records[i], results.back())) {
        // The entry left by Reset has cost DBL_MAX, so with keepCount 1 the first scored record
        // that has inliers replaces it here.
        results.back() = records[i];
        models.back() = solutions[i];
        changed = changed || results.size() == 1;
      } else {
        continue;
      }
      // The new entry sits last and moves up while it beats its neighbour; the model is swapped
      // along to keep the indices matched.
      for (std::size_t p = results.size() - 1; p > 0 && Better(results[p], results[p - 1]); --p) {
        std::swap(results[p], results[p - 1]);
        std::swap(models[p], models[p - 1]);
      }
    }
    return changed;
  }

private:
  // With RANSAC scores, 20 inliers cost 0.05 and beat 10 inliers at 0.1; equal counts are settled
  // by the lower mean residual.
  static bool Better(const CdnRobustScore& a, const CdnRobustScore& b) {
    return a.cost < b.cost || (a.cost == b.cost && a.tieBreak < b.tieBreak);
  }

  bool MainLoop() {
    const int n = static_cast<int>(data.size());
    // Returns before Reset, so the results of an earlier run remain. StartProgressive relies on
    // this test too, as it takes the first M keys and divides by count - i.
    if (n < M) return false;
    Reset();
    std::vector<int> keys;
    for (const auto& entry : data)
      keys.push_back(entry.first);
    Progress progress;
    if (progressive) StartProgressive(progress, keys);
    if constexpr (IsPose) model.reference = dataCamera;
    std::vector<CdnRobustScore> records;
    std::vector<CdnRobustSample> drawn;
    // maxSamples is read again on each pass, so a lower value set by AdaptiveCount or
    // ProgressiveCount shortens this same loop.
    for (int j = 0; j < maxSamples; ++j) {
      const CdnRobustSample* sample = nullptr;
      if (progressive) {
        drawn.clear();
        DrawProgressive(progress, keys, j, drawn);
        if (drawn.empty()) break;
        sample = &drawn.back();
      } else {
        sample = &samples[j];
      }
      int index = 0;
      for (int key : sample->keys) {
        const auto found = data.find(key);
        if (found != data.end()) model.sample[index++] = found->second;
      }
      const int solutions = FitModels(model.sample, model);
      model.count = solutions;
      // Fresh records for each sample: slots past model.count keep empty inliers and carry nothing
      // over from the previous sample.
      records.assign(K, CdnRobustScore());
      method.Score(model, data, records.data());
      for (auto& record : records)
        record.sampleKeys = sample->keys;
      if (requireCheck)
        for (auto& record : records) {
          if (record.inliers.empty()) continue;
          int present = 0;
          for (int key : requiredKeys)
            present += static_cast<int>(record.inliers.count(key));
          // With 5 required keys and a ratio of 0.5, ceil(2.5) = 3 of them must be inliers.
          // Clearing the inliers refuses the record, because UpdateBest skips empty ones.
          if (std::ceil(requiredKeys.size() * requireRatio) > present) record.inliers.clear();
        }
      if (UpdateBest(records, model.solutions.data(), solutions) && !results[0].inliers.empty()) {
        if (progressive)
          ProgressiveCount(keys);
        else
          AdaptiveCount(n);
      }
      // The flag is set by the scoring but takes effect only once its record has become the best.
      if (results[0].stop) break;
      ClearSample(model);
    }
    // Covers the exits by break, which bypass the call inside the loop.
    ClearSample(model);
    return !results[0].inliers.empty();
  }

  // Number of draws after which the chance of having met no all-inlier sample is down to 1%, for
  // inlier share e. With M = 3 and e = 0.5, log(0.01) / log(0.875) = 34.5, so 35 draws. e = 1
  // gives k = 0, which leaves maxSamples as it is.
  void AdaptiveCount(int n) {
    const double e = static_cast<double>(results[0].inliers.size()) / n;
    const double k = std::ceil(std::log(0.01) / std::log(1.0 - std::pow(e, M)));
    // A very small e makes the divisor 0 and k infinite. The negated test refuses that and NaN, so
    // the cast below stays in range.
    if (!(k >= INT32_MIN && k <= INT32_MAX)) return;
    const auto count = static_cast<std::int32_t>(k);
    if (adaptive && count > 0 && count < maxSamples) maxSamples = count;
  }

  // State of the progressive draw: top holds the first n keys, t is the running draw count from
  // which growth is computed, and tPrime is the last draw index before the pool grows.
  struct Progress {
    int n = M;
    double t = 0.0;
    std::int64_t tPrime = 1;
    std::set<int> top;
  };

  // t becomes 2 maxSamples / C(count, M). With maxSamples 100, M = 3 and 6 keys that is 200 / 20 =
  // 10.
  void StartProgressive(Progress& p, const std::vector<int>& keys) {
    const int count = static_cast<int>(keys.size());
    p.n = M;
    p.t = 2.0 * maxSamples;
    for (int i = 0; i < M; ++i)
      p.t *= static_cast<double>(M - i) / (count - i);
    p.tPrime = 1;
    p.top.clear();
    p.top.insert(keys.begin(), keys.begin() + M);
  }

  // Earlier keys are drawn first, so ascending key order acts as a ranking. With t = 10, M = 3 and
  // 6 keys, draws 0 and 1 use three keys; at j = 2 n becomes 4, t 40 and tPrime 1 + 30 = 31, so
  // the fifth key waits until j = 32.
  void DrawProgressive(Progress& p, const std::vector<int>& keys, int j, std::vector<CdnRobustSample>& out) {
    // The growth never passes the last key.
    if (j > p.tPrime && p.n < static_cast<int>(keys.size())) {
      ++p.n;
      const double tNew = p.t * p.n / (p.n - M);
      p.top.insert(keys[p.n - 1]);
      p.tPrime += static_cast<std::int64_t>(std::ceil(tNew - p.t));
      p.t = tNew;
    }
    int one = 1;
    // Each growth lifts tPrime by at least 1, so this holds only when the pool already contains
    // every key and can grow no more.
    if (j > p.tPrime) {
      DrawSamples(one, M, p.top, out, poolKeys, false);
    } else if (p.n <= M) {
      DrawSamples(one, M, p.top, out, poolKeys, true);
    } else {
      // The newest key is forced into the sample, so it differs from what the smaller pool could
      // give. Erasing it from the rest first keeps the M keys distinct.
      std::set<int> rest = p.top;
      const int last = keys[p.n - 1];
      rest.erase(last);
      if (DrawSamples(one, M - 1, rest, out, poolKeys, false) && !out.empty()) out.back().keys.insert(last);
    }
  }

  // Tries ever shorter prefixes of the key order, dropping the last key's flag each time, and
  // lowers maxSamples to the smallest draw count found. It does not consult adaptive, and 10 keys
  // or fewer change nothing.
  void ProgressiveCount(const std::vector<int>& keys) {
    const int count = static_cast<int>(keys.size());
    const auto& inliers = results[0].inliers;
    std::vector<int> flag(count);
    for (int i = 0; i < count; ++i)
      flag[i] = inliers.count(keys[i]) ? 1 : 0;
    double in = static_cast<double>(inliers.size());
    double e = in / count;
    std::int64_t best = 2147483647;
    if (count > 10)
      for (int n = count; n >= 11; --n) {
        const double r = in / n;
        // The prefix must hold clearly more inliers than share e predicts. For n = 100 and e = 0.5
        // the margin is sqrt(67.65) = 8.2, so at least 59 are needed.
        if (n * e < in && in > n * e + std::sqrt(2.706 * n * e * (1.0 - e))) {
          const auto minimum =
              static_cast<std::int64_t>(std::ceil(0.01 * n + M + std::sqrt(2.706) * std::sqrt(n * 0.01 * 0.99)));
          if (minimum >= in) break;
          const double k = std::log(0.01) / std::log(1.0 - std::pow(r, M));
          if (k > 0 && k < best) {
            best = static_cast<std::int64_t>(k);
            // Raises the bar: a shorter prefix must now beat this richer share.
            e = r;
          }
        }
        in -= flag[n - 1];
      }
    if (best < maxSamples) maxSamples = static_cast<std::int32_t>(best);
  }
};

// The six instantiations of the client.
using CdnMarkerEstimator = CdnRobustEstimator<CdnMarkerModel, CdnGenericRANSAC<CdnScoring_RANSAC>>;
using CdnPoseEstimator = CdnRobustEstimator<CdnPoseModel, CdnGenericRANSAC<CdnScoring_RANSAC>>;
using CdnHomographyEstimator = CdnRobustEstimator<CdnHomographyModel, CdnGenericRANSAC<CdnScoring_RANSAC>>;
using CdnPlaneEstimator = CdnRobustEstimator<CdnPlaneModel, CdnGenericRANSAC<CdnScoring_MSAC>>;
using CdnLineEstimator = CdnRobustEstimator<CdnLineModel, CdnGenericRANSAC<CdnScoring_MSAC>>;
using CdnPlaneGroupEstimator = CdnRobustEstimator<CdnPlaneGroupModel, CdnPlaneSAC>;

}  // namespace geometry
}  // namespace zp
