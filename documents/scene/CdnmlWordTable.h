// A word table of an enumerated attribute: code n (from 1) is words[n-1].
#pragma once

#include "framework/CdnString.h"

#include <cstddef>
#include <string_view>

namespace zp {
inline namespace documents {

struct CdnmlWordTable {
  const std::u16string_view* words;
  std::size_t count;
};

// The word of a code; empty for a code outside the table.
inline std::u16string_view CdnmlWordOf(const CdnmlWordTable& table, int code) {
  if (code < 1 || static_cast<std::size_t>(code) > table.count) return {};
  return table.words[code - 1];
}

// The code of a word (exact, case-sensitive); the fallback for any other text.
inline int CdnmlCodeOf(const CdnmlWordTable& table, std::u16string_view word, int fallback) {
  for (std::size_t i = 0; i < table.count; ++i)
    if (table.words[i] == word) return static_cast<int>(i + 1);
  return fallback;
}

}  // namespace documents
}  // namespace zp
