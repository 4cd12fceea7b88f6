/*
 * Reduces the residuals of one candidate solution to a cost, a tie-break and a set of inlier keys.
 * RANSAC counts residuals under a fixed threshold, MSAC derives its threshold from the residuals
 * themselves, and the plane strategy looks for runs of well-supported groups. A candidate is
 * refused by returning a record with no inliers and cost DBL_MAX, which the estimator passes over.
 * Nothing is kept between calls; the first two read their residuals from params.working, which
 * must be filled beforehand.
 */
#include "geometry/camera/CdnRobustScore.h"

namespace zp {
inline namespace geometry {

double PercentileResidual(const std::vector<std::pair<std::int32_t, double>>& residuals, double p) {
  if (residuals.empty()) return 0.0;
  std::vector<double> values;
  values.reserve(residuals.size());
  for (const auto& r : residuals)
    values.push_back(r.second);
  std::sort(values.begin(), values.end());
  const double percent = 100.0 * p;
  // For 10 values and p = 0.3 the rank is 3, the fourth smallest; p = 1 gives 10 and is pulled
  // back to the last entry.
  std::size_t rank = static_cast<std::size_t>(static_cast<double>(values.size()) * percent / 100.0);
  if (rank >= values.size()) rank = values.size() - 1;
  return values[rank];
}

CdnRobustScore CdnScoring_RANSAC::Evaluate(Params& params, int /*sampleSize*/) {
  CdnRobustScore record;
  double sum = 0.0;
  for (const auto& [key, residual] : params.working.residuals)
    if (residual < params.threshold) {
      record.inliers.insert(key);
      sum += residual;
    }
  const int count = static_cast<int>(record.inliers.size());
  // The test for 0 protects the divisions below when minInliers is 0 or less.
  if (count < params.minInliers || count == 0) return CdnRobustScore();
  record.cost = 1.0 / count;
  record.tieBreak = sum / count;
  record.residuals = params.working.residuals;
  return record;
}

CdnRobustScore CdnScoring_MSAC::Evaluate(Params& params, int sampleSize) {
  const auto& residuals = params.working.residuals;
  const int n = static_cast<int>(residuals.size());
  const double v = PercentileResidual(residuals, params.percentile);
  double t = (1.0 + 5.0 / static_cast<double>(n - sampleSize)) * 1.4826 * v * params.sigmaFactor;
  // Written as a negation so that NaN also ends at the cap: with n equal to sampleSize the factor
  // is infinite, and times v = 0 it is NaN.
  if (!(t < params.thresholdCap)) t = params.thresholdCap;
  CdnRobustScore record;
  double sum = 0.0, sumIn = 0.0;
  for (const auto& [key, residual] : residuals) {
    record.residuals.push_back({key, residual});
    // A residual equal to t is an inlier, so exact fits still count when the percentile, and with
    // it t, is 0.
    if (residual > t) {
      sum += t;
    } else {
      sum += residual;
      sumIn += residual;
      record.inliers.insert(key);
    }
  }
  const int count = static_cast<int>(record.inliers.size());
  if (count < params.minInliers || count == 0) {
    CdnRobustScore empty;
    empty.residuals = std::move(record.residuals);
    return empty;
  }
  record.cost = sum / n;
  record.tieBreak = sumIn / count;
  // Here threshold bounds the mean truncated residual, not single residuals: at 3.0, a cost of 2.5
  // asks the loop to stop.
  record.stop = params.earlyStop && params.threshold > record.cost ? 1 : 0;
  return record;
}

// residuals[i] and groups[i] must describe the same datum, both lists being in ascending key
// order.
CdnRobustScore CdnPlaneSAC::Evaluate(const std::vector<std::pair<std::int32_t, double>>& residuals,
                                     const std::vector<std::pair<std::int32_t, std::int32_t>>& groups) const {
  const double bound = params.residualBound;
  const std::size_t n = residuals.size();
  int top = 0;
  for (const auto& g : groups)
    top = std::max(top, g.first);
  const int size = top + 1;
  std::vector<int> inl(size, 0), cnt(size, 0), high(size, 0), low(size, top + 2);
  CdnRobustScore record;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const int g = groups[i].first;
    const double r = residuals[i].second;
    if (g < 0) {  // a datum without a group supports nothing
      sum += bound;
      continue;
    }
    const int position = cnt[g];
    if (r < bound) {
      sum += r;
      record.inliers.insert(residuals[i].first);
      ++inl[g];
      high[g] = std::max(high[g], position);
      low[g] = std::min(low[g], position);
    } else {
      sum += bound;
    }
    ++cnt[g];
  }
  for (std::size_t i = 0; i < n; ++i) {
    const int g = groups[i].first;
    if (groups[i].second == 0 || g < 2) continue;
    ++cnt[g];
    if (residuals[i].second < bound) {
      ++inl[g - 1];
      high[g] = cnt[g];
    }
  }
  int run = 0, longest = 0, goodInKeys = 0;
  for (int j = 0; j < size; ++j) {
    // The inliers must also spread along the group: with 10 members, positions 2 to 7 span 5 > 4
    // and pass, while 2 to 4 span only 2.
    const bool good = inl[j] >= 3 && 0.4 * cnt[j] < static_cast<double>(high[j] - low[j]);
    if (good) {
      // Groups share the set with data keys as negative numbers; the extra -1 turns group 0 into
      // -1, distinct from key 0.
      record.inliers.insert(-j - 1);
      if (params.groupKeys.count(j)) ++goodInKeys;
      longest = std::max(longest, ++run);
    } else {
      run = 0;
    }
  }
  // Needs two good groups from groupKeys, though the run may include others. Empty input leaves
  // here, before the division by n.
  if (!(goodInKeys > 1 && longest > 0)) return CdnRobustScore();
  record.cost = 1.0 / longest;
  record.tieBreak = sum / static_cast<double>(n);
  return record;
}

}  // namespace geometry
}  // namespace zp
