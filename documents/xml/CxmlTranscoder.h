// CxmlTranscoder: conversions of attribute text to numbers and number lists,
// always in the C locale. Each conversion reads the longest valid prefix and
// ignores the rest, as the system's documents have always been read; the
// optional `clean` output tells whether the whole text (blanks around it
// aside) was a valid number, so that a reader can report a value that did not
// read.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

class CxmlTranscoder {
public:
  virtual ~CxmlTranscoder() = default;

  // Decimal real; 0 when the text does not begin with a number.
  static double ToDouble(std::u16string_view text, bool* clean = nullptr);
  // Base-10 integer saturated to the signed 32-bit range; 0 when no number.
  static int ToInt(std::u16string_view text, bool* clean = nullptr);
  // Base-10 integer taken modulo 2^32: the reading of values that are written
  // as unsigned decimals ("4294967295" and "-1" both give 0xFFFFFFFF), so that
  // a stored -1 reads back as -1.
  static std::uint32_t ToUnsigned32(std::u16string_view text, bool* clean = nullptr);
  // ToInt of the text is not 0: only numeric text is understood.
  static bool ToBool(std::u16string_view text, bool* clean = nullptr);

  // Appends the reals of the text: runs of digits, '-' and '.' are numbers,
  // every other character separates.
  static void ParseRealList(std::u16string_view text, std::vector<double>& out);
  // Appends the non-negative integers of the text, each kept as its low 8 bits.
  static void ParseIntList(std::u16string_view text, std::vector<std::uint8_t>& out);
  // Appends the non-negative integers of the text, "a-b" standing for a, a+1, ..., b.
  // Ranges are cut at kMaxRangeLength values, and, with a budget, at what is
  // left of it (the budget is lowered by the values ranges added); returns
  // false when a range was cut. A range also ends at ceiling (the values
  // written out one by one are kept whatever they are); *pastCeiling is set
  // when one went beyond it.
  static bool ParseIntRangeList(std::u16string_view text, std::vector<int>& out, std::int64_t* budget = nullptr,
                                int ceiling = INT_MAX, bool* pastCeiling = nullptr);

  // Longest range "a-b" expanded by ParseIntRangeList, so that a hostile
  // document cannot ask for billions of values with a few characters.
  static constexpr std::int64_t kMaxRangeLength = 1 << 24;
};

}  // namespace documents
}  // namespace zp
