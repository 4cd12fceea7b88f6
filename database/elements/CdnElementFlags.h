// The three flag bits of entities and materials (bit 0 removed when the
// database is emptied, bit 1 saved, bit 2 unused), all set on construction.
#pragma once

#include <bitset>
#include <stdexcept>

namespace zp {
inline namespace database {

class CdnElementFlags {
public:
  // A bit of 3 or more is a programming error: std::out_of_range, nothing changed.
  bool Test(int bit) const {
    Check(bit);
    return bits.test(static_cast<std::size_t>(bit));
  }
  void Set(int bit, bool value) {
    Check(bit);
    bits.set(static_cast<std::size_t>(bit), value);
  }
  unsigned long Value() const { return bits.to_ulong(); }

private:
  static void Check(int bit) {
    if (bit < 0 || bit >= 3) throw std::out_of_range("invalid bitset<N> position");
  }
  std::bitset<3> bits{7};
};

enum CdnElementFlagBit { FlagRemovedOnEmpty = 0, FlagSaved = 1, FlagUnused = 2 };

}  // namespace database
}  // namespace zp
