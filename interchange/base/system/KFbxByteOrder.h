// Byte order of the kit's binary files: the one place that turns numbers
// between the order a file stores them in and the host's.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

inline bool KFbxHostIsBigEndian() { return std::endian::native == std::endian::big; }

// Reverses the size bytes at data (a number changing byte order).
inline void KFbxReverseBytes(void* data, size_t size) {
  unsigned char* bytes = static_cast<unsigned char*>(data);
  std::reverse(bytes, bytes + size);
}

// The number of size bytes at `at`, stored big-endian or little-endian, into
// out in the host's order.
inline void KFbxLoadNumber(const unsigned char* at, void* out, size_t size, bool bigEndian) {
  unsigned char* bytes = static_cast<unsigned char*>(out);
  const bool reverse = bigEndian != KFbxHostIsBigEndian();
  for (size_t i = 0; i < size; ++i)
    bytes[i] = reverse ? at[size - 1 - i] : at[i];
}

inline uint32_t KFbxLoadU32(const unsigned char* at, bool bigEndian) {
  uint32_t value = 0;
  KFbxLoadNumber(at, &value, 4, bigEndian);
  return value;
}
