#pragma once

#include "calibration/solver/ParallelLoop.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zp {
inline namespace calibration {

// sum_i term(i) for i in [0, count), in chunks of `chunk` entries set by the
// count alone: each chunk sums in index order and the chunks are added in
// chunk order, so the result is the same for any thread count. Chunks run on
// several threads when there are more than a few of them.
template <class Term> double ChunkedSum(std::int64_t count, std::int64_t chunk, Term&& term) {
  if (count <= 0) return 0.0;
  const int chunks = static_cast<int>((count + chunk - 1) / chunk);
  std::vector<double> partial(static_cast<size_t>(chunks), 0.0);
  ParallelFor(
      0, chunks, 1,
      [&](std::int64_t c) {
        const std::int64_t last = std::min(count, (c + 1) * chunk);
        double sum = 0.0;
        for (std::int64_t i = c * chunk; i < last; ++i)
          sum += term(i);
        partial[static_cast<size_t>(c)] = sum;
      },
      chunks > 4 ? LoopThreads() : 1);
  double sum = 0.0;
  for (double value : partial)
    sum += value;
  return sum;
}

}  // namespace calibration
}  // namespace zp
