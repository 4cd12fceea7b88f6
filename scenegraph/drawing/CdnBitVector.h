// CdnBitVector: a bit set stored in 32-bit words, bit 0 being the most
// significant bit of the first word.
#pragma once

#include <cstdint>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CdnBitVector {
public:
  CdnBitVector() = default;
  explicit CdnBitVector(int size) { Resize(size); }

  int GetSize() const { return size; }
  // All bits cleared.
  void Resize(int n) {
    size = n < 0 ? 0 : n;
    words.assign((size + 31) / 32, 0u);
  }
  bool Get(int i) const { return i >= 0 && i < size && (words[i / 32] & Mask(i)) != 0; }
  void Set(int i, bool value) {
    if (i < 0 || i >= size) return;
    if (value)
      words[i / 32] |= Mask(i);
    else
      words[i / 32] &= ~Mask(i);
  }
  const std::vector<std::uint32_t>& Words() const { return words; }

private:
  static std::uint32_t Mask(int i) { return 0x80000000u >> (i % 32); }
  int size = 0;
  std::vector<std::uint32_t> words;
};

}  // namespace scenegraph
}  // namespace zp
