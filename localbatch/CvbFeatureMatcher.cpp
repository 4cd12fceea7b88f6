#include "localbatch/CvbFeatureMatcher.h"

#include "framework/CdnSystemInfo.h"
#include "localbatch/CvbError.h"
#include "localbatch/CvbParallel.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CVB_MATCH_X86 1
#include <immintrin.h>
#endif

namespace zp {
inline namespace localbatch {

namespace {

constexpr int kDimensions = 128;
// The engine stores unit descriptors scaled by 512 and rounded to bytes.
constexpr double kDotScale = 1.0 / (512.0 * 512.0);

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
// Integer dot product of two descriptors widened to 16 bits (exact; the
// compiler turns it into multiply-add vector instructions).
std::int32_t Dot(const std::int16_t* a, const std::int16_t* b) {
  std::int32_t sum = 0;
  for (int k = 0; k < kDimensions; ++k)
    sum += static_cast<std::int32_t>(a[k]) * static_cast<std::int32_t>(b[k]);
  return sum;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

struct Nearest {
  std::int32_t index = -1;
  std::int32_t best = std::numeric_limits<std::int32_t>::min();
  std::int32_t second = std::numeric_limits<std::int32_t>::min();
  // The first of equal dots wins, so the result follows the features' order.
  void Offer(std::int32_t dot, std::int32_t candidate) {
    if (dot > best) {
      second = best;
      best = dot;
      index = candidate;
    } else if (dot > second) {
      second = dot;
    }
  }
};

double Angle(std::int32_t dot) {
  if (dot == std::numeric_limits<std::int32_t>::min()) return M_PI;
  return std::acos(std::clamp(dot * kDotScale, -1.0, 1.0));
}

// The nearest feature when it passes the distance and ratio tests, else -1.
std::int32_t Accepted(const Nearest& n, const CvbMatchOptions& options) {
  if (n.index < 0) return -1;
  const double best = Angle(n.best), second = Angle(n.second);
  if (best > options.maxDistance || best >= options.maxRatio * second) return -1;
  return n.index;
}

std::vector<std::int16_t> Widen(const CvbDescriptors& d) {
  return std::vector<std::int16_t>(d.data.begin(), d.data.begin() + static_cast<std::ptrdiff_t>(d.count) * kDimensions);
}

// Every feature's nearest and second nearest of the other photo: ofA[i]
// offered b's features in order, ofB[j] offered a's in order.
void NearestPlain(const CvbDescriptors& a, const CvbDescriptors& b, std::vector<Nearest>& ofA,
                  std::vector<Nearest>& ofB) {
  const std::vector<std::int16_t> wa = Widen(a), wb = Widen(b);
  for (std::int32_t i = 0; i < a.count; ++i) {
    const std::int16_t* da = wa.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
    Nearest& row = ofA[static_cast<std::size_t>(i)];
    for (std::int32_t j = 0; j < b.count; ++j) {
      const std::int32_t dot = Dot(da, wb.data() + static_cast<std::ptrdiff_t>(j) * kDimensions);
      row.Offer(dot, j);
      ofB[static_cast<std::size_t>(j)].Offer(dot, i);
    }
  }
}

// Zeroed memory on a 64-byte boundary, for aligned vector loads and stores.
class Aligned {
public:
  explicit Aligned(std::size_t words)
      : m_data(static_cast<std::int32_t*>(
            ::operator new (std::max<std::size_t>(words * sizeof(std::int32_t), 64), std::align_val_t{64}))) {
    std::memset(m_data, 0, words * sizeof(std::int32_t));
  }
  ~Aligned() { ::operator delete (m_data, std::align_val_t{64}); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
  std::int32_t* Words() const { return m_data; }

private:
  std::int32_t* m_data;
};

// How a kernel takes a group of dimensions in a 32-bit word: four bytes, a
// as signed bytes a - 128 and b as unsigned ones (whose dot is a.b - 128
// sum(b), so each column starts at 128 sum(b)); four bytes of features whose
// values are all below 128, a as unsigned bytes and b as signed ones b - 64
// (whose dot is a.b - 64 sum(a), so each row starts at 64 sum(a); padding
// columns hold b = 0, so that they stay at the lowest dot); or two 16-bit
// values.
enum class Packing { SignedBytes, SmallBytes, Words };

// The largest value of the features the SmallBytes packing takes: products
// of a (0..127) and b - 64 (-64..63) summed four at a time fit 16 bits.
constexpr std::uint8_t kSmallByteLimit = 127;

// The sum of a descriptor's values.
std::int32_t ValueSum(const std::uint8_t* d) {
  std::int32_t sum = 0;
  for (int k = 0; k < kDimensions; ++k)
    sum += d[k];
  return sum;
}

constexpr int kMaxRows = 4;
alignas(64) constexpr std::int32_t kLaneNumbers[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The two photos' descriptors laid out for a kernel of `lanes` lanes that
// takes `step` panels at a time (interleaved group by group), and the
// kernel's running nearest of each feature of b and, lane by lane, of each
// feature of a.
struct Layout {
  Layout(const CvbDescriptors& a, const CvbDescriptors& b, int lanes, int step, Packing packing)
      : rowCount(a.count), columnCount(b.count), groups(packing == Packing::Words ? kDimensions / 2 : kDimensions / 4),
        panels(static_cast<std::size_t>(((b.count + lanes - 1) / lanes + step - 1) / step * step)),
        rows(static_cast<std::size_t>(a.count + kMaxRows) * static_cast<std::size_t>(groups), 0),
        panel(panels * static_cast<std::size_t>(groups * lanes)), base(panels * static_cast<std::size_t>(lanes)),
        columnBest(panels * static_cast<std::size_t>(lanes)), columnSecond(panels * static_cast<std::size_t>(lanes)),
        columnIndex(panels * static_cast<std::size_t>(lanes)),
        rowBest(static_cast<std::size_t>(a.count + kMaxRows) * static_cast<std::size_t>(lanes)),
        rowSecond(static_cast<std::size_t>(a.count + kMaxRows) * static_cast<std::size_t>(lanes)),
        rowIndex(static_cast<std::size_t>(a.count + kMaxRows) * static_cast<std::size_t>(lanes)),
        rowBase(static_cast<std::size_t>(a.count + kMaxRows), 0) {
    const bool bytes = packing != Packing::Words;
    // The byte added to each of a's and b's values.
    const std::uint8_t rowShift = packing == Packing::SignedBytes ? 0x80 : 0;
    const std::uint8_t columnShift = packing == Packing::SmallBytes ? 0xc0 : 0;
    const auto word = [&](const std::uint8_t* d, int g, std::uint8_t shift) {
      if (!bytes) return static_cast<std::uint32_t>(d[2 * g]) | static_cast<std::uint32_t>(d[2 * g + 1]) << 16;
      std::uint32_t w = 0;
      for (int t = 0; t < 4; ++t)
        w |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[4 * g + t] + shift)) << (8 * t);
      return w;
    };
    for (int i = 0; i < a.count; ++i) {
      const std::uint8_t* d = a.data.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
      for (int g = 0; g < groups; ++g)
        rows[static_cast<std::size_t>(i) * static_cast<std::size_t>(groups) + static_cast<std::size_t>(g)] =
            word(d, g, rowShift);
      if (packing == Packing::SmallBytes) rowBase[static_cast<std::size_t>(i)] = 64 * ValueSum(d);
    }
    if (columnShift != 0)
      std::memset(panel.Words(), columnShift, panels * static_cast<std::size_t>(groups * lanes) * sizeof(std::int32_t));
    const std::size_t cells = panels * static_cast<std::size_t>(lanes);
    for (std::size_t k = 0; k < cells; ++k) {
      // Padding columns start at the lowest dot and stay there (b is zero).
      base.Words()[k] = columnBest.Words()[k] = columnSecond.Words()[k] = std::numeric_limits<std::int32_t>::min();
      columnIndex.Words()[k] = -1;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(a.count + kMaxRows) * static_cast<std::size_t>(lanes); ++k) {
      rowBest.Words()[k] = rowSecond.Words()[k] = std::numeric_limits<std::int32_t>::min();
      rowIndex.Words()[k] = -1;
    }
    for (int j = 0; j < b.count; ++j) {
      const std::uint8_t* d = b.data.data() + static_cast<std::ptrdiff_t>(j) * kDimensions;
      // Word g of feature j: panel q = j / lanes of the step s = q / step,
      // at s's group g, panel q % step, lane j % lanes.
      const std::size_t q = static_cast<std::size_t>(j / lanes), lane = static_cast<std::size_t>(j % lanes);
      const std::size_t first = (q / static_cast<std::size_t>(step)) * static_cast<std::size_t>(groups * step);
      for (int g = 0; g < groups; ++g)
        panel.Words()[(first + static_cast<std::size_t>(g * step) + q % static_cast<std::size_t>(step)) *
                          static_cast<std::size_t>(lanes) +
                      lane] = static_cast<std::int32_t>(word(d, g, columnShift));
      base.Words()[j] = packing == Packing::SignedBytes ? 128 * ValueSum(d) : 0;
    }
  }

  int rowCount, columnCount, groups;
  std::size_t panels;
  std::vector<std::uint32_t> rows;  // a's words, kMaxRows zero rows after them
  Aligned panel, base;
  Aligned columnBest, columnSecond, columnIndex;
  Aligned rowBest, rowSecond, rowIndex;  // kMaxRows rows after a's
  std::vector<std::int32_t> rowBase;      // each row's first dot (the columns' base added)
};

#if defined(CVB_MATCH_X86)
#pragma GCC push_options
#pragma GCC optimize("O3")
// The compiler's own vector maximum reads a deliberately undefined operand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vnni")
// 512-bit byte dot products.
namespace vnni {
using V = __m512i;
constexpr int kLanes = 16, kRows = 4, kPanels = 4;
constexpr int kBlockPanels = 128;  // 256 KiB of b's panels
constexpr Packing kPacking = Packing::SignedBytes;
inline V Load(const std::int32_t* p) { return _mm512_load_si512(p); }
inline void Store(std::int32_t* p, V v) { _mm512_store_si512(p, v); }
inline V Splat(std::int32_t value) { return _mm512_set1_epi32(value); }
inline V Add(V a, V b) { return _mm512_add_epi32(a, b); }
inline V Max(V a, V b) { return _mm512_max_epi32(a, b); }
// Whether a lane of x is above that of y.
inline bool AnyAbove(V x, V y) { return _mm512_cmpgt_epi32_mask(x, y) != 0; }
// Nearest::Offer of a dot in each lane.
inline void OfferLanes(V& best, V& second, V& index, V dot, V candidate) {
  const __mmask16 better = _mm512_cmpgt_epi32_mask(dot, best);
  second = _mm512_mask_mov_epi32(_mm512_max_epi32(second, dot), better, best);
  best = _mm512_mask_mov_epi32(best, better, dot);
  index = _mm512_mask_mov_epi32(index, better, candidate);
}
inline std::int32_t MaxLane(V v) { return _mm512_reduce_max_epi32(v); }
// The largest lane but the first that holds value.
inline std::int32_t MaxLaneBesidesFirst(V v, std::int32_t value) {
  const __mmask16 equal = _mm512_cmpeq_epi32_mask(v, Splat(value));
  const __mmask16 first = equal & static_cast<__mmask16>(-equal);
  return _mm512_mask_reduce_max_epi32(static_cast<__mmask16>(~first), v);
}
// The smallest lane of index where v holds value.
inline std::int32_t MinLaneWhere(V index, V v, std::int32_t value) {
  return _mm512_mask_reduce_min_epi32(_mm512_cmpeq_epi32_mask(v, Splat(value)), index);
}
inline void AddDots(V (&dot)[kRows][kPanels], const std::uint32_t* row, int groups, const std::int32_t* block) {
#pragma GCC unroll 4
  for (int g = 0; g < groups; ++g) {
    V columns[kPanels];
    for (int p = 0; p < kPanels; ++p)
      columns[p] = Load(block + (g * kPanels + p) * kLanes);
    for (int r = 0; r < kRows; ++r) {
      const V group = Splat(static_cast<std::int32_t>(row[r * groups + g]));
      for (int p = 0; p < kPanels; ++p)
        dot[r][p] = _mm512_dpbusd_epi32(dot[r][p], columns[p], group);
    }
  }
}
#include "localbatch/CvbFeatureMatcherKernel.inc"
}  // namespace vnni
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
// 256-bit multiply-adds of 16-bit pairs (on AVX2, the pairs with a feature
// whose values are not all below 128; the others go to avx2bytes).
namespace avx2 {
using V = __m256i;
// Two rows by six panels: twelve sums, a row's word and a product fill the
// 16 registers, and each panel word loaded serves two multiply-adds.
constexpr int kLanes = 8, kRows = 2, kPanels = 6;
constexpr int kBlockPanels = 60;  // 120 KiB of b's panels
constexpr Packing kPacking = Packing::Words;
inline V Load(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
inline void Store(std::int32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
inline V Splat(std::int32_t value) { return _mm256_set1_epi32(value); }
inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
inline V Max(V a, V b) { return _mm256_max_epi32(a, b); }
inline bool AnyAbove(V x, V y) { return !_mm256_testz_si256(_mm256_cmpgt_epi32(x, y), _mm256_cmpgt_epi32(x, y)); }
inline void OfferLanes(V& best, V& second, V& index, V dot, V candidate) {
  const V better = _mm256_cmpgt_epi32(dot, best);
  second = _mm256_blendv_epi8(_mm256_max_epi32(second, dot), best, better);
  best = _mm256_blendv_epi8(best, dot, better);
  index = _mm256_blendv_epi8(index, candidate, better);
}
inline std::int32_t MaxLane(V v) {
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4e));
  return _mm_cvtsi128_si32(_mm_max_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
}
inline std::int32_t MinLane(V v) {
  __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
  return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
}
inline std::int32_t MaxLaneBesidesFirst(V v, std::int32_t value) {
  const unsigned equal =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, Splat(value)))));
  const V first = _mm256_cmpeq_epi32(Load(kLaneNumbers), Splat(__builtin_ctz(equal)));
  return MaxLane(_mm256_blendv_epi8(v, Splat(std::numeric_limits<std::int32_t>::min()), first));
}
inline std::int32_t MinLaneWhere(V index, V v, std::int32_t value) {
  return MinLane(
      _mm256_blendv_epi8(Splat(std::numeric_limits<std::int32_t>::max()), index, _mm256_cmpeq_epi32(v, Splat(value))));
}
// Group U of a step for row R (rows are 64 words, 256 bytes, apart): the
// row's word in every lane, times the group's words of the six panels (32
// bytes each, a group 192), added to the row's six sums. The compiler's own code for these loops moves
// sums between registers or spills them; this is the loop as meant.
#define CVB_AVX2_ROW(R, U)                                              \
  "vpbroadcastd " #R "*256+" #U "*4(%[row]), %%ymm15\n\t"              \
  "vpmaddwd 0*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "0], %[d" #R "0]\n\t"                       \
  "vpmaddwd 1*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "1], %[d" #R "1]\n\t"                       \
  "vpmaddwd 2*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "2], %[d" #R "2]\n\t"                       \
  "vpmaddwd 3*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "3], %[d" #R "3]\n\t"                       \
  "vpmaddwd 4*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "4], %[d" #R "4]\n\t"                       \
  "vpmaddwd 5*32+" #U "*192(%[cols]), %%ymm15, %%ymm14\n\t"            \
  "vpaddd %%ymm14, %[d" #R "5], %[d" #R "5]\n\t"
inline void AddDots(V (&dot)[kRows][kPanels], const std::uint32_t* row, int groups, const std::int32_t* block) {
  static_assert(kRows == 2 && kPanels == 6 && kDimensions / 2 == 64);
  (void)groups;
  V d00 = dot[0][0], d01 = dot[0][1], d02 = dot[0][2], d03 = dot[0][3], d04 = dot[0][4], d05 = dot[0][5];
  V d10 = dot[1][0], d11 = dot[1][1], d12 = dot[1][2], d13 = dot[1][3], d14 = dot[1][4], d15 = dot[1][5];
  const std::uint32_t* words = row;
  const std::int32_t* cols = block;
  const std::int32_t* end = block + kPanels * 64 * kLanes;
  // Two groups a step.
  asm("1:\n\t" CVB_AVX2_ROW(0, 0) CVB_AVX2_ROW(1, 0) CVB_AVX2_ROW(0, 1) CVB_AVX2_ROW(1, 1)
      "add $8, %[row]\n\t"
      "add $384, %[cols]\n\t"
      "cmp %[end], %[cols]\n\t"
      "jne 1b"
      : [d00] "+x"(d00), [d01] "+x"(d01), [d02] "+x"(d02), [d03] "+x"(d03), [d04] "+x"(d04), [d05] "+x"(d05),
        [d10] "+x"(d10), [d11] "+x"(d11), [d12] "+x"(d12), [d13] "+x"(d13), [d14] "+x"(d14), [d15] "+x"(d15),
        [row] "+r"(words), [cols] "+r"(cols)
      : [end] "r"(end)
      : "xmm14", "xmm15", "cc", "memory");
  dot[0][0] = d00, dot[0][1] = d01, dot[0][2] = d02, dot[0][3] = d03, dot[0][4] = d04, dot[0][5] = d05;
  dot[1][0] = d10, dot[1][1] = d11, dot[1][2] = d12, dot[1][3] = d13, dot[1][4] = d14, dot[1][5] = d15;
}
#undef CVB_AVX2_ROW
#include "localbatch/CvbFeatureMatcherKernel.inc"
}  // namespace avx2

// 256-bit byte products of features whose values are all below 128: each
// product of four bytes (a unsigned, b - 64 signed) gives two 16-bit sums,
// two groups' of which add in 16 bits before one multiply-add widens them,
// so that 64 multiply-adds take five instructions instead of eight.
namespace avx2bytes {
using avx2::Add;
using avx2::AnyAbove;
using avx2::Load;
using avx2::Max;
using avx2::MaxLane;
using avx2::MaxLaneBesidesFirst;
using avx2::MinLaneWhere;
using avx2::OfferLanes;
using avx2::Splat;
using avx2::Store;
using avx2::V;
constexpr int kLanes = 8, kRows = 2, kPanels = 5;
constexpr int kBlockPanels = 120;  // 120 KiB of b's panels
constexpr Packing kPacking = Packing::SmallBytes;
alignas(32) constexpr std::int16_t kOnes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Two rows by five panels: ten sums, the ones, two words of a row and two
// products fill the 16 registers. Groups U and U + 1 of a step for row R
// (rows are 32 words, 128 bytes, apart): the row's two words in every lane,
// times the two groups' words of the five panels (a group 160 bytes), the two
// products added in 16 bits and widened into the row's five sums.
#define CVB_AVX2_BYTES_PANEL(R, P, U)                                   \
  "vpmaddubsw " #P "*32+" #U "*160(%[cols]), %%ymm15, %%ymm13\n\t"     \
  "vpmaddubsw " #P "*32+" #U "*160+160(%[cols]), %%ymm14, %%ymm12\n\t" \
  "vpaddw %%ymm12, %%ymm13, %%ymm13\n\t"                                \
  "vpmaddwd %[ones], %%ymm13, %%ymm13\n\t"                              \
  "vpaddd %%ymm13, %[d" #R #P "], %[d" #R #P "]\n\t"
#define CVB_AVX2_BYTES_ROW(R, U)                                                         \
  "vpbroadcastd " #R "*128+" #U "*4(%[row]), %%ymm15\n\t"                              \
  "vpbroadcastd " #R "*128+" #U "*4+4(%[row]), %%ymm14\n\t" CVB_AVX2_BYTES_PANEL(R, 0, U) \
      CVB_AVX2_BYTES_PANEL(R, 1, U) CVB_AVX2_BYTES_PANEL(R, 2, U) CVB_AVX2_BYTES_PANEL(R, 3, U) \
          CVB_AVX2_BYTES_PANEL(R, 4, U)
inline void AddDots(V (&dot)[kRows][kPanels], const std::uint32_t* row, int groups, const std::int32_t* block) {
  static_assert(kRows == 2 && kPanels == 5 && kDimensions / 4 == 32);
  (void)groups;
  V d00 = dot[0][0], d01 = dot[0][1], d02 = dot[0][2], d03 = dot[0][3], d04 = dot[0][4];
  V d10 = dot[1][0], d11 = dot[1][1], d12 = dot[1][2], d13 = dot[1][3], d14 = dot[1][4];
  const V ones = Load(reinterpret_cast<const std::int32_t*>(kOnes));
  const std::uint32_t* words = row;
  const std::int32_t* cols = block;
  const std::int32_t* end = block + kPanels * 32 * kLanes;
  // Two groups a step.
  asm("1:\n\t" CVB_AVX2_BYTES_ROW(0, 0) CVB_AVX2_BYTES_ROW(1, 0)
      "add $8, %[row]\n\t"
      "add $320, %[cols]\n\t"
      "cmp %[end], %[cols]\n\t"
      "jne 1b"
      : [d00] "+x"(d00), [d01] "+x"(d01), [d02] "+x"(d02), [d03] "+x"(d03), [d04] "+x"(d04), [d10] "+x"(d10),
        [d11] "+x"(d11), [d12] "+x"(d12), [d13] "+x"(d13), [d14] "+x"(d14), [row] "+r"(words), [cols] "+r"(cols)
      : [end] "r"(end), [ones] "x"(ones)
      : "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  dot[0][0] = d00, dot[0][1] = d01, dot[0][2] = d02, dot[0][3] = d03, dot[0][4] = d04;
  dot[1][0] = d10, dot[1][1] = d11, dot[1][2] = d12, dot[1][3] = d13, dot[1][4] = d14;
}
#undef CVB_AVX2_BYTES_ROW
#undef CVB_AVX2_BYTES_PANEL
#include "localbatch/CvbFeatureMatcherKernel.inc"
}  // namespace avx2bytes
#pragma GCC pop_options

#pragma GCC diagnostic pop
#pragma GCC pop_options

static_assert(vnni::kRows <= kMaxRows && avx2::kRows <= kMaxRows && avx2bytes::kRows <= kMaxRows);
static_assert(vnni::kBlockPanels % vnni::kPanels == 0 && avx2::kBlockPanels % avx2::kPanels == 0 &&
              avx2bytes::kBlockPanels % avx2bytes::kPanels == 0);

bool HasVnni() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The nearest of two disjoint sets of candidates: the same as offering them
// all in the order of their indices.
Nearest Join(const Nearest& x, const Nearest& y) {
  if (y.index < 0) return x;
  if (x.index < 0) return y;
  if (x.best == y.best) return {std::min(x.index, y.index), x.best, x.best};
  const Nearest& high = x.best > y.best ? x : y;
  const Nearest& low = x.best > y.best ? y : x;
  return {high.index, high.best, std::max(high.second, low.best)};
}

// n with its candidate's index in the whole set (`whole` of each index of a part).
Nearest InWhole(Nearest n, const std::vector<std::int32_t>& whole) {
  if (n.index >= 0) n.index = whole[static_cast<std::size_t>(n.index)];
  return n;
}

// A photo's features in two parts, in order: those whose values are all at
// most kSmallByteLimit and the others, each with its features' indices.
struct Parts {
  CvbDescriptors small, large;
  std::vector<std::int32_t> smallIndex, largeIndex;
};

Parts SplitBySize(const CvbDescriptors& d) {
  Parts parts;
  for (std::int32_t i = 0; i < d.count; ++i) {
    const auto first = d.data.begin() + static_cast<std::ptrdiff_t>(i) * kDimensions;
    const bool small = *std::max_element(first, first + kDimensions) <= kSmallByteLimit;
    CvbDescriptors& part = small ? parts.small : parts.large;
    part.data.insert(part.data.end(), first, first + kDimensions);
    ++part.count;
    (small ? parts.smallIndex : parts.largeIndex).push_back(i);
  }
  return parts;
}

template <typename Kernel>
void NearestOfParts(const CvbDescriptors& a, const CvbDescriptors& b, std::vector<Nearest>& ofA,
                    std::vector<Nearest>& ofB, Kernel kernel) {
  ofA.assign(static_cast<std::size_t>(a.count), {});
  ofB.assign(static_cast<std::size_t>(b.count), {});
  if (a.count > 0 && b.count > 0) kernel(a, b, ofA, ofB);
}

// NearestPlain on AVX2: the features below 128 of both photos in bytes, all
// pairs with a larger feature (about one feature in a hundred of the
// engine's) in 16-bit words, the parts' nearest joined.
void NearestAvx2(const CvbDescriptors& a, const CvbDescriptors& b, std::vector<Nearest>& ofA,
                 std::vector<Nearest>& ofB) {
  const auto bytes = [](const CvbDescriptors& x, const CvbDescriptors& y, std::vector<Nearest>& ofX,
                        std::vector<Nearest>& ofY) {
    avx2bytes::NearestBlocked(Layout(x, y, avx2bytes::kLanes, avx2bytes::kPanels, avx2bytes::kPacking), ofX, ofY);
  };
  const auto words = [](const CvbDescriptors& x, const CvbDescriptors& y, std::vector<Nearest>& ofX,
                        std::vector<Nearest>& ofY) {
    avx2::NearestBlocked(Layout(x, y, avx2::kLanes, avx2::kPanels, avx2::kPacking), ofX, ofY);
  };
  const Parts pa = SplitBySize(a), pb = SplitBySize(b);
  if (pa.large.count == 0 && pb.large.count == 0) return NearestOfParts(a, b, ofA, ofB, bytes);
  std::vector<Nearest> smallA, smallB, anyA, largeB, largeA, ofLargeA;
  NearestOfParts(pa.small, pb.small, smallA, smallB, bytes);  // small with small
  NearestOfParts(a, pb.large, anyA, largeB, words);           // every feature of a with b's large ones
  NearestOfParts(pa.large, pb.small, largeA, ofLargeA, words);  // a's large ones with b's small ones
  for (std::size_t k = 0; k < pa.smallIndex.size(); ++k) {
    const auto i = static_cast<std::size_t>(pa.smallIndex[k]);
    ofA[i] = Join(InWhole(smallA[k], pb.smallIndex), InWhole(anyA[i], pb.largeIndex));
  }
  for (std::size_t k = 0; k < pa.largeIndex.size(); ++k) {
    const auto i = static_cast<std::size_t>(pa.largeIndex[k]);
    ofA[i] = Join(InWhole(largeA[k], pb.smallIndex), InWhole(anyA[i], pb.largeIndex));
  }
  for (std::size_t k = 0; k < pb.smallIndex.size(); ++k)
    ofB[static_cast<std::size_t>(pb.smallIndex[k])] =
        Join(InWhole(smallB[k], pa.smallIndex), InWhole(ofLargeA[k], pa.largeIndex));
  for (std::size_t k = 0; k < pb.largeIndex.size(); ++k)
    ofB[static_cast<std::size_t>(pb.largeIndex[k])] = largeB[k];
}
#endif

struct Database {
  sqlite3* handle = nullptr;
  ~Database() {
    if (handle) sqlite3_close(handle);
  }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() {
    if (handle) sqlite3_finalize(handle);
  }
};

// The photos' summaries for choosing pairs: a vocabulary of kWords
// descriptors (k-means of a sample), each photo the normalised sums of its
// descriptors' differences from their nearest word (a global descriptor,
// alike for photos that show the same parts of a scene).
constexpr int kWords = 64;
constexpr std::size_t kVocabularySample = 12000;
constexpr int kVocabularyRounds = 8;
constexpr std::size_t kSummarySize = static_cast<std::size_t>(kWords) * kDimensions;

// A hash of a descriptor's bytes (FNV-1a).
std::uint64_t ContentHash(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t k = 0; k < size; ++k)
    hash = (hash ^ bytes[k]) * 1099511628211ull;
  return hash;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
// The nearest word of a descriptor; words are stored dimension by dimension
// (word k of dimension d at d * kWords + k).
int NearestWord(const std::uint8_t* d, const float* words) {
  float distance[kWords] = {};
  for (int k = 0; k < kDimensions; ++k) {
    const float value = d[k];
    const float* row = words + static_cast<std::ptrdiff_t>(k) * kWords;
    for (int w = 0; w < kWords; ++w)
      distance[w] += (value - row[w]) * (value - row[w]);
  }
  int best = 0;
  for (int w = 1; w < kWords; ++w)
    if (distance[w] < distance[best]) best = w;
  return best;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// The vocabulary from the descriptors of lowest hash (the same sample, in
// the same order, whatever the order of the photos).
std::vector<float> Vocabulary(const std::vector<CvbDescriptors>& photos) {
  struct Sample {
    std::uint64_t hash;
    const std::uint8_t* bytes;
  };
  std::vector<Sample> all;
  for (const CvbDescriptors& photo : photos)
    for (int i = 0; i < photo.count; ++i) {
      const std::uint8_t* d = photo.data.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
      all.push_back({ContentHash(d, kDimensions), d});
    }
  const auto before = [](const Sample& x, const Sample& y) {
    return x.hash != y.hash ? x.hash < y.hash : std::memcmp(x.bytes, y.bytes, kDimensions) < 0;
  };
  const std::size_t count = std::min(all.size(), kVocabularySample);
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(), before);
  all.resize(count);
  std::vector<float> words(kSummarySize, 0.0f);
  for (std::size_t s = 0; s < all.size() && s < static_cast<std::size_t>(kWords); ++s)
    for (int k = 0; k < kDimensions; ++k)
      words[static_cast<std::size_t>(k) * kWords + s] = all[s].bytes[k];
  std::vector<double> sums(kSummarySize);
  std::vector<int> members(kWords);
  for (int round = 0; round < kVocabularyRounds && all.size() > static_cast<std::size_t>(kWords); ++round) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(members.begin(), members.end(), 0);
    for (const Sample& sample : all) {
      const int w = NearestWord(sample.bytes, words.data());
      ++members[static_cast<std::size_t>(w)];
      for (int k = 0; k < kDimensions; ++k)
        sums[static_cast<std::size_t>(k) * kWords + static_cast<std::size_t>(w)] += sample.bytes[k];
    }
    for (int w = 0; w < kWords; ++w)
      if (members[static_cast<std::size_t>(w)] > 0)
        for (int k = 0; k < kDimensions; ++k) {
          const std::size_t at = static_cast<std::size_t>(k) * kWords + static_cast<std::size_t>(w);
          words[at] = static_cast<float>(sums[at] / members[static_cast<std::size_t>(w)]);
        }
  }
  return words;
}

// A photo's summary: per word the sum of its descriptors' differences from
// it, each word's part and then the whole of unit length (after a signed
// square root, so that many features alike do not swamp the others).
std::vector<float> Summary(const CvbDescriptors& photo, const std::vector<float>& words) {
  std::vector<double> sums(kSummarySize, 0.0);
  for (int i = 0; i < photo.count; ++i) {
    const std::uint8_t* d = photo.data.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
    const int w = NearestWord(d, words.data());
    for (int k = 0; k < kDimensions; ++k)
      sums[static_cast<std::size_t>(w) * kDimensions + static_cast<std::size_t>(k)] +=
          d[k] - words[static_cast<std::size_t>(k) * kWords + static_cast<std::size_t>(w)];
  }
  for (double& value : sums)
    value = std::copysign(std::sqrt(std::abs(value)), value);
  double total = 0;
  for (int w = 0; w < kWords; ++w) {
    double length = 0;
    for (int k = 0; k < kDimensions; ++k)
      length += sums[static_cast<std::size_t>(w) * kDimensions + static_cast<std::size_t>(k)] *
                sums[static_cast<std::size_t>(w) * kDimensions + static_cast<std::size_t>(k)];
    if (length > 0)
      for (int k = 0; k < kDimensions; ++k)
        sums[static_cast<std::size_t>(w) * kDimensions + static_cast<std::size_t>(k)] /= std::sqrt(length);
    total += length > 0 ? 1.0 : 0.0;
  }
  std::vector<float> summary(kSummarySize);
  for (std::size_t k = 0; k < kSummarySize; ++k)
    summary[k] = total > 0 ? static_cast<float>(sums[k] / std::sqrt(total)) : 0.0f;
  return summary;
}

}  // namespace

bool CvbReadDescriptors(const std::string& path, const std::vector<std::string>& names,
                        std::vector<CvbDescriptors>& out, std::string* error) {
  Database db;
  if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features in " + path);
  Statement query;
  if (sqlite3_prepare_v2(db.handle,
                         "SELECT d.rows, d.cols, d.data FROM images AS i JOIN descriptors AS d "
                         "ON d.image_id = i.image_id WHERE i.name = ?",
                         -1, &query.handle, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features: " + std::string(sqlite3_errmsg(db.handle)));
  out.assign(names.size(), {});
  for (std::size_t i = 0; i < names.size(); ++i) {
    sqlite3_reset(query.handle);
    sqlite3_bind_text(query.handle, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
    const int step = sqlite3_step(query.handle);
    if (step == SQLITE_DONE) continue;
    if (step != SQLITE_ROW)
      return CvbFail(error, "cannot read the engine's features: " + std::string(sqlite3_errmsg(db.handle)));
    const std::int64_t rows = sqlite3_column_int64(query.handle, 0), cols = sqlite3_column_int64(query.handle, 1);
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(query.handle, 2));
    const std::int64_t size = sqlite3_column_bytes(query.handle, 2);
    if (rows < 0 || rows > (1 << 24) || (rows > 0 && (cols != kDimensions || size != rows * kDimensions || !bytes)))
      return CvbFail(error, "the engine's features of " + names[i] + " are not 128-byte descriptors");
    out[i].count = static_cast<int>(rows);
    out[i].data.assign(bytes, bytes + size);
  }
  return true;
}

CvbVectorUnits CvbMatchKernel(CvbVectorUnits allowed) {
#if defined(CVB_MATCH_X86)
  if (allowed >= CvbVectorUnits::Avx512Vnni && HasVnni()) return CvbVectorUnits::Avx512Vnni;
  if (allowed >= CvbVectorUnits::Avx2 && HasAvx2()) return CvbVectorUnits::Avx2;
#endif
  (void)allowed;
  return CvbVectorUnits::None;
}

std::vector<std::pair<std::int32_t, std::int32_t>> CvbMatchDescriptors(const CvbDescriptors& a, const CvbDescriptors& b,
                                                                       const CvbMatchOptions& options) {
  std::vector<std::pair<std::int32_t, std::int32_t>> matches;
  if (a.count == 0 || b.count == 0) return matches;
  std::vector<Nearest> ofA(static_cast<std::size_t>(a.count)), ofB(static_cast<std::size_t>(b.count));
  switch (CvbMatchKernel(options.vectorUnits)) {
#if defined(CVB_MATCH_X86)
    case CvbVectorUnits::Avx512Vnni:
      vnni::NearestBlocked(Layout(a, b, vnni::kLanes, vnni::kPanels, vnni::kPacking), ofA, ofB);
      break;
    case CvbVectorUnits::Avx2: NearestAvx2(a, b, ofA, ofB); break;
#endif
    default: NearestPlain(a, b, ofA, ofB);
  }
  for (std::int32_t i = 0; i < a.count; ++i) {
    const std::int32_t j = Accepted(ofA[static_cast<std::size_t>(i)], options);
    if (j >= 0 && Accepted(ofB[static_cast<std::size_t>(j)], options) == i) matches.emplace_back(i, j);
  }
  return matches;
}

bool CvbMatchesEveryPair(std::size_t photos, int exhaustiveLimit, int neighbours) {
  const auto count = static_cast<long long>(photos);
  return count <= exhaustiveLimit || count - 1 <= neighbours;
}

std::vector<std::pair<int, int>> CvbChoosePairs(const std::vector<CvbDescriptors>& photos, int exhaustiveLimit,
                                                int neighbours, int threads) {
  const int count = static_cast<int>(photos.size());
  std::vector<std::pair<int, int>> pairs;
  if (CvbMatchesEveryPair(photos.size(), exhaustiveLimit, neighbours)) {
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        pairs.emplace_back(i, j);
    return pairs;
  }
  const std::vector<float> words = Vocabulary(photos);
  std::vector<std::vector<float>> summaries(photos.size());
  CvbForEachIndex(photos.size(), 1, threads, [&](std::size_t i) { summaries[i] = Summary(photos[i], words); });
  // Equal likeness goes to the photo of lower content hash.
  std::vector<std::uint64_t> hashes(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i)
    hashes[i] = ContentHash(photos[i].data.data(), photos[i].data.size());
  std::vector<float> likeness(photos.size() * photos.size(), 0.0f);
  CvbForEachIndex(photos.size(), 1, threads, [&](std::size_t i) {
    for (std::size_t j = 0; j < photos.size(); ++j) {
      float dot = 0;
      for (std::size_t k = 0; k < kSummarySize; ++k)
        dot += summaries[i][k] * summaries[j][k];
      likeness[i * photos.size() + j] = dot;
    }
  });
  std::vector<char> chosen(photos.size() * photos.size(), 0);
  std::vector<int> others;
  for (int i = 0; i < count; ++i) {
    others.clear();
    for (int j = 0; j < count; ++j)
      if (j != i) others.push_back(j);
    const float* row = likeness.data() + static_cast<std::size_t>(i) * photos.size();
    std::partial_sort(others.begin(), others.begin() + neighbours, others.end(), [&](int x, int y) {
      const float lx = row[x], ly = row[y];
      if (lx != ly) return lx > ly;
      return hashes[static_cast<std::size_t>(x)] < hashes[static_cast<std::size_t>(y)];
    });
    for (int n = 0; n < neighbours; ++n) {
      const int j = others[static_cast<std::size_t>(n)];
      chosen[static_cast<std::size_t>(std::min(i, j)) * photos.size() + static_cast<std::size_t>(std::max(i, j))] = 1;
    }
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (chosen[static_cast<std::size_t>(i) * photos.size() + static_cast<std::size_t>(j)]) pairs.emplace_back(i, j);
  return pairs;
}

bool CvbMatchPhotos(const std::vector<CvbDescriptors>& descriptors, const std::vector<std::pair<int, int>>& pairs,
                    const CvbMatchOptions& options, const std::atomic<bool>* cancel,
                    const std::function<void(double fraction)>& progress, std::vector<CvbPairMatches>* out,
                    std::string* error) {
  out->clear();
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> results(pairs.size());
  std::atomic<std::size_t> next{0};
  CvbWatchedCount done(pairs.size());
  auto worker = [&] {
    for (std::size_t p; !done.Stopped() && (p = next.fetch_add(1)) < pairs.size();) {
      const auto [i, j] = pairs[p];
      results[p] = CvbMatchDescriptors(descriptors[static_cast<std::size_t>(i)],
                                       descriptors[static_cast<std::size_t>(j)], options);
      done.Done();
    }
  };
  const unsigned wanted =
      static_cast<unsigned>(options.threads > 0 ? options.threads : std::max(1, CdnProcessorCount()));
  const unsigned count = std::max(1u, std::min<unsigned>(wanted, static_cast<unsigned>(pairs.size())));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < count; ++t)
    threads.emplace_back(worker);
  // This thread reports and watches for a cancellation.
  const bool whole = done.Watch(cancel, progress);
  for (std::thread& thread : threads)
    thread.join();
  if (!whole) return CvbFail(error, "the computation was cancelled");
  for (std::size_t p = 0; p < pairs.size(); ++p)
    if (!results[p].empty()) out->push_back({pairs[p].first, pairs[p].second, std::move(results[p])});
  if (progress) progress(1.0);
  return true;
}

struct CvbProgressiveMatcher::State {
  std::size_t photos = 0;
  std::vector<std::pair<int, int>> pairs;
  CvbMatchOptions options;
  std::vector<int> pairOf;  // photos x photos: the index of the pair of two photos, -1 for none
  std::vector<CvbDescriptors> offered;
  std::vector<char> isOffered;
  // The descriptors matched from: those offered, then Finish's.
  const std::vector<CvbDescriptors>* source = nullptr;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> results;
  std::vector<char> done;
  std::deque<std::size_t> ready;  // pairs whose photos are both there, in the order they became so
  CvbWatchedCount* finishing = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  int allowed = 0, active = 0;
  std::size_t matched = 0;
  bool stop = false, finished = false;
  std::vector<std::thread> threads;

  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || (active < allowed && !ready.empty()); });
      if (stop) return;
      const std::size_t p = ready.front();
      ready.pop_front();
      ++active;
      const CvbDescriptors& a = (*source)[static_cast<std::size_t>(pairs[p].first)];
      const CvbDescriptors& b = (*source)[static_cast<std::size_t>(pairs[p].second)];
      lock.unlock();
      auto result = CvbMatchDescriptors(a, b, options);
      lock.lock();
      results[p] = std::move(result);
      done[p] = 1;
      ++matched;
      --active;
      if (finishing) finishing->Done();
      wake.notify_all();
    }
  }
};

CvbProgressiveMatcher::CvbProgressiveMatcher(std::size_t photos, std::vector<std::pair<int, int>> pairs,
                                             const CvbMatchOptions& options)
    : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.photos = photos;
  s.pairs = std::move(pairs);
  s.options = options;
  s.pairOf.assign(photos * photos, -1);
  for (std::size_t p = 0; p < s.pairs.size(); ++p) {
    const auto i = static_cast<std::size_t>(s.pairs[p].first), j = static_cast<std::size_t>(s.pairs[p].second);
    s.pairOf[i * photos + j] = s.pairOf[j * photos + i] = static_cast<int>(p);
  }
  s.offered.resize(photos);
  s.isOffered.assign(photos, 0);
  s.source = &s.offered;
  s.results.resize(s.pairs.size());
  s.done.assign(s.pairs.size(), 0);
  const int wanted = options.threads > 0 ? options.threads : std::max(1, CdnProcessorCount());
  const std::size_t count =
      std::clamp<std::size_t>(static_cast<std::size_t>(wanted), 1, std::max<std::size_t>(1, s.pairs.size()));
  for (std::size_t t = 0; t < count; ++t)
    s.threads.emplace_back([&s] { s.Work(); });
}

CvbProgressiveMatcher::~CvbProgressiveMatcher() {
  {
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stop = true;
  }
  m_state->wake.notify_all();
  for (std::thread& thread : m_state->threads)
    thread.join();
}

void CvbProgressiveMatcher::Offer(int photo, CvbDescriptors descriptors) {
  State& s = *m_state;
  const std::lock_guard<std::mutex> lock(s.mutex);
  const auto k = static_cast<std::size_t>(photo);
  if (photo < 0 || k >= s.photos || s.isOffered[k] || s.finished) return;
  s.offered[k] = std::move(descriptors);
  s.isOffered[k] = 1;
  for (std::size_t other = 0; other < s.photos; ++other)
    if (const int p = s.pairOf[k * s.photos + other]; p >= 0 && s.isOffered[other])
      s.ready.push_back(static_cast<std::size_t>(p));
  s.wake.notify_all();
}

void CvbProgressiveMatcher::SetThreads(int threads) {
  State& s = *m_state;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.finished) return;
    s.allowed = std::max(0, threads);
  }
  s.wake.notify_all();
}

std::size_t CvbProgressiveMatcher::Matched() const {
  const std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->matched;
}

bool CvbProgressiveMatcher::Drain(const std::atomic<bool>* cancel) {
  State& s = *m_state;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.finished) return true;
  s.allowed = static_cast<int>(s.threads.size());
  s.wake.notify_all();
  while (!s.ready.empty() || s.active > 0) {
    if (cancel && cancel->load()) return false;
    s.wake.wait_for(lock, std::chrono::milliseconds(100));
  }
  return true;
}

bool CvbProgressiveMatcher::Finish(const std::vector<CvbDescriptors>& descriptors, const std::atomic<bool>* cancel,
                                   const std::function<void(double fraction)>& progress,
                                   std::vector<CvbPairMatches>* out, std::string* error) {
  State& s = *m_state;
  out->clear();
  if (descriptors.size() != s.photos) return CvbFail(error, "the matching was given descriptors of other photos");
  std::unique_ptr<CvbWatchedCount> left;
  std::size_t early = 0;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.finished = true;
    s.allowed = 0;
    s.wake.wait(lock, [&] { return s.active == 0; });
    // A pair matched from descriptors other than the final ones is matched
    // again (a photo the run left out has none).
    std::vector<char> stale(s.photos, 0);
    for (std::size_t k = 0; k < s.photos; ++k)
      stale[k] =
          !s.isOffered[k] || s.offered[k].count != descriptors[k].count || s.offered[k].data != descriptors[k].data;
    s.source = &descriptors;
    s.offered.clear();
    s.ready.clear();
    for (std::size_t p = 0; p < s.pairs.size(); ++p) {
      if (s.done[p] &&
          (stale[static_cast<std::size_t>(s.pairs[p].first)] || stale[static_cast<std::size_t>(s.pairs[p].second)]))
        s.done[p] = 0;
      if (s.done[p])
        ++early;
      else
        s.ready.push_back(p);
    }
    left = std::make_unique<CvbWatchedCount>(s.ready.size());
    s.finishing = left.get();
    s.allowed = static_cast<int>(s.threads.size());
  }
  s.wake.notify_all();
  const double total = static_cast<double>(std::max<std::size_t>(1, s.pairs.size()));
  const double share = static_cast<double>(s.pairs.size() - early) / total;
  const std::function<void(double)> report = [&](double fraction) {
    if (progress) progress(static_cast<double>(early) / total + share * fraction);
  };
  const bool whole = left->Watch(cancel, report);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.ready.clear();
    s.wake.wait(lock, [&] { return s.active == 0; });
    s.finishing = nullptr;
  }
  if (!whole) return CvbFail(error, "the computation was cancelled");
  for (std::size_t p = 0; p < s.pairs.size(); ++p)
    if (!s.results[p].empty()) out->push_back({s.pairs[p].first, s.pairs[p].second, std::move(s.results[p])});
  if (progress) progress(1.0);
  return true;
}

}  // namespace localbatch
}  // namespace zp
