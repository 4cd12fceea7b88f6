// Consensus strategies of the robust estimator: each turns the residuals of
// all data against one candidate solution into a CdnRobustScore (lower cost
// is better, then lower tie-break). Residuals are computed in parallel over
// the data (OpenMP), one datum per work item, each item writing its own entry.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace geometry {

struct CdnRobustScore {
  double cost = DBL_MAX;
  double tieBreak = 0.0;
  std::int32_t stop = 0;
  std::set<std::int32_t> inliers;
  std::set<std::int32_t> sampleKeys;
  std::vector<std::pair<std::int32_t, double>> residuals;
};

// Residual of rank trunc(n * (100 p) / 100) among the n residuals in
// ascending order; 0 for an empty list.
double PercentileResidual(const std::vector<std::pair<std::int32_t, double>>& residuals, double p);

// Below this many data the loop stays on the calling thread: waking the
// workers costs more than the residuals themselves.
inline constexpr long kParallelResidualMinimum = 256;

// (key, residual) of every datum against model.solutions[index], in
// ascending key order.
template <class Model, class Data> void ComputeResiduals(const Model& model, const Data& data, int index,
                                                         std::vector<std::pair<std::int32_t, double>>& out) {
  std::vector<const typename Data::value_type*> items;
  items.reserve(data.size());
  for (const auto& entry : data)
    items.push_back(&entry);
  out.resize(items.size());
  const auto& solution = model.solutions[index];
  const long n = static_cast<long>(items.size());
#pragma omp parallel for schedule(static) if (n >= kParallelResidualMinimum)
  for (long i = 0; i < n; ++i)
    out[i] = {items[i]->first, ModelResidual(items[i]->second, solution)};
}

struct CdnScoring_RANSAC {
  struct Params {
    std::int32_t minInliers = 10;
    double threshold = 3.0;
    CdnRobustScore working;  // residual list of the solution being scored
  };
  // Inliers: residual < threshold. Cost 1 / count, tie-break their mean.
  static CdnRobustScore Evaluate(Params& params, int sampleSize);
};

struct CdnScoring_MSAC {
  struct Params {
    std::int32_t minInliers = 10;
    double threshold = 3.0;
    double percentile = 0.3;
    double sigmaFactor = 1.96;
    double thresholdCap = 100.0;
    bool earlyStop = true;
    CdnRobustScore working;
  };
  // Threshold from the residuals' percentile; cost the mean truncated residual.
  static CdnRobustScore Evaluate(Params& params, int sampleSize);
};

template <class Scoring> class CdnGenericRANSAC {
public:
  using Params = typename Scoring::Params;
  Params params;

  // Scores solutions 0 to model.count - 1 into records[0 ...].
  template <class Model, class Data> void Score(const Model& model, const Data& data, CdnRobustScore* records) {
    for (int i = 0; i < model.count; ++i) {
      ComputeResiduals(model, data, i, params.working.residuals);
      records[i] = Scoring::Evaluate(params, Model::SampleSize);
      params.working = CdnRobustScore();
    }
  }
};

// Plane strategy: rewards planes supported by long runs of consecutive point
// groups (data are CdnPointRobust). Only residualBound and groupKeys are read.
class CdnPlaneSAC {
public:
  struct Params {
    std::int32_t minInliers = 10;
    double threshold = 3.0;
    double percentile = 0.3;
    double sigmaFactor = 1.96;
    double thresholdCap = 100.0;
    bool earlyStop = true;
    std::int32_t residualBound = 6;
    std::set<std::int32_t> groupKeys;
  };
  Params params;

  template <class Model, class Data> void Score(const Model& model, const Data& data, CdnRobustScore* records) {
    std::vector<std::pair<std::int32_t, double>> residuals;
    std::vector<std::pair<std::int32_t, std::int32_t>> groups;  // (group, flag) in key order
    groups.reserve(data.size());
    for (const auto& entry : data)
      groups.push_back({entry.second.group, entry.second.flag});
    for (int i = 0; i < model.count; ++i) {
      ComputeResiduals(model, data, i, residuals);
      records[i] = Evaluate(residuals, groups);
    }
  }

  CdnRobustScore Evaluate(const std::vector<std::pair<std::int32_t, double>>& residuals,
                          const std::vector<std::pair<std::int32_t, std::int32_t>>& groups) const;
};

}  // namespace geometry
}  // namespace zp
