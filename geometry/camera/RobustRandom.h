// The pseudo-random generator of robust sampling: values 0 to 32767 from a
// linear congruential sequence whose state is kept per thread, so that a
// seeded run draws the same samples whatever other threads do.
#pragma once

namespace zp {
inline namespace geometry {

void RobustSeed(unsigned seed);
int RobustRand();
// A position in [0, n): one draw modulo n while n <= 32768, otherwise a
// 30-bit value made of two draws, so that every position can come out.
int RobustRandIndex(int n);

}  // namespace geometry
}  // namespace zp
