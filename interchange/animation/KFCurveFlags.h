// Tests of a key's interpolation and tangent flags, shared by the function
// curve's tangent and editing code.
#pragma once

#include "interchange/animation/KFCurve.h"

#include <cstdint>

namespace kfcurve_flags {

inline bool IsCubic(uint32_t flags) { return (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC; }
inline bool IsTCB(uint32_t flags) { return (flags & KFCURVE_TANGEANT_TCB) != 0; }
inline bool IsUser(uint32_t flags) { return !IsTCB(flags) && (flags & KFCURVE_TANGEANT_USER) != 0; }
inline bool IsAuto(uint32_t flags) {
  return !IsTCB(flags) && !(flags & KFCURVE_TANGEANT_USER) && (flags & KFCURVE_TANGEANT_AUTO) != 0;
}
inline bool IsBroken(uint32_t flags) { return (flags & KFCURVE_GENERIC_BREAK) != 0; }

}  // namespace kfcurve_flags
