/*
 * Steps a per-thread 32-bit state and reduces the drawn values to a range.
 */
#include "geometry/camera/RobustRandom.h"

#include <cstdint>

namespace zp {
inline namespace geometry {

namespace {
thread_local std::uint32_t g_state = 1;
}  // namespace

void RobustSeed(unsigned seed) { g_state = seed; }

int RobustRand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7fff);
}

int RobustRandIndex(int n) {
  if (n <= 32768) return RobustRand() % n;
  // A statement of its own fixes which draw supplies the high bits.
  const int high = RobustRand();
  return ((high << 15) | RobustRand()) % n;
}

}  // namespace geometry
}  // namespace zp
