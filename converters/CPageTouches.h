#pragma once
// Fresh pages of arrays touched ahead of their first writes, on several
// threads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <latch>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace converters {

/// Pages to be written soon, touched beforehand on several threads: the
/// first write of a fresh page costs more than what is written into it.
class CPageTouches {
public:
  /// The room `array` has past its end up to `total` elements, made first.
  template <class T, class Allocator>
  void Add(std::vector<T, Allocator>& array, size_t total) {
    if (total <= array.size()) return;
    try {
      array.reserve(total);
    } catch (const std::exception&) {
      return;  // the array grows as it is filled
    }
    m_ranges.emplace_back(reinterpret_cast<uintptr_t>(array.data() + array.size()),
                          reinterpret_cast<uintptr_t>(array.data() + total));
  }

  /// Touches the whole pages of the ranges added, a share on each thread.
  void Touch(size_t threads) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::pair<uintptr_t, uintptr_t>> pages;
    size_t bytes = 0;
    for (const auto& [from, to] : m_ranges) {
      const uintptr_t first = (from + page - 1) / page * page, last = to / page * page;
      if (first < last) {
        pages.emplace_back(first, last);
        bytes += last - first;
      }
    }
    if (bytes < (size_t{8} << 20)) return;  // not worth the threads
    const size_t share = (bytes / threads + page - 1) / page * page;
    // The pages of shares [begin, end) of the ranges, in order.
    auto touch = [&](size_t begin, size_t end) {
      size_t at = 0;
      for (const auto& [from, to] : pages) {
        const size_t lo = std::max(at, begin), hi = std::min(at + (to - from), end);
        if (lo < hi) ::madvise(reinterpret_cast<void*>(from + (lo - at)), hi - lo, MADV_POPULATE_WRITE);
        at += to - from;
      }
    };
    // The helpers start together: a thread started while pages are being
    // touched waits for the touching to end.
    std::latch started(static_cast<std::ptrdiff_t>(threads));
    std::vector<std::thread> helpers;
    std::vector<size_t> leftOver;
    for (size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([&, t] {
          started.arrive_and_wait();
          touch(t * share, (t + 1) * share);
        });
      } catch (const std::system_error&) {
        leftOver.push_back(t);
        started.count_down();
      }
    }
    started.arrive_and_wait();
    touch(0, share);
    for (size_t t : leftOver)
      touch(t * share, (t + 1) * share);
    for (std::thread& helper : helpers)
      helper.join();
#else
    (void)threads;
#endif
  }

private:
  std::vector<std::pair<uintptr_t, uintptr_t>> m_ranges;
};

}  // namespace converters
