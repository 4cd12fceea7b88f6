// Every single-byte change (to 0x00, 0xFF and with its lowest bit flipped)
// and every cut of a drawing is either read or refused with a reason; none
// may crash or allocate for a damaged count (the sanitized twin of the tests
// checks the memory accesses). More changes than bytes must be refused.
#pragma once

#include "translators/dwg/writer/CDwgFile.h"

#include <gtest/gtest.h>

namespace dwg_test {

inline void ExpectMutationsReadOrRefused(const std::vector<std::uint8_t>& good) {
  std::size_t refused = 0;
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(good[at] ^ 0x01)}) {
      std::vector<std::uint8_t> bad = good;
      bad[at] = value;
      CDwgFile back;
      std::string error;
      if (!back.Read(bad.data(), bad.size(), &error)) {
        ++refused;
        EXPECT_FALSE(error.empty());
      }
    }
    CDwgFile back;
    std::string error;
    EXPECT_FALSE(back.Read(good.data(), at, &error)) << "cut at " << at;
  }
  EXPECT_GT(refused, good.size());
}

}  // namespace dwg_test
