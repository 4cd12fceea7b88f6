/*
 * Moves integers and zero padding between memory and a KFbxStream byte by byte, so the stored
 * order does not depend on the machine.
 */
#include "interchange/geometry/KFbxContentStream.h"

bool KFbxWriteInt32(KFbxStream& stream, int32_t value) {
  const uint32_t bits = uint32_t(value);
  // The lowest byte goes first: 258 is stored as 2, 1, 0, 0.
  const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  return stream.Write(bytes, 4) == 4;
}

bool KFbxReadInt32(KFbxStream& stream, int32_t& value) {
  uint8_t bytes[4];
  // A short read leaves value untouched.
  if (stream.Read(bytes, 4) != 4) return false;
  value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

bool KFbxWriteUInt8(KFbxStream& stream, uint8_t value) { return stream.Write(&value, 1) == 1; }

bool KFbxReadUInt8(KFbxStream& stream, uint8_t& value) { return stream.Read(&value, 1) == 1; }

bool KFbxWriteZeros(KFbxStream& stream, size_t size) {
  static const uint8_t kZeros[4096] = {};
  while (size > 0) {
    const size_t chunk = size < sizeof(kZeros) ? size : sizeof(kZeros);
    if (stream.Write(kZeros, chunk) != chunk) return false;
    size -= chunk;
  }
  return true;
}

bool KFbxStreamCanHold(KFbxStream& stream, size_t size) {
  if (size == 0) return true;
  const int64_t position = stream.Tell();
  // A stream that cannot tell its position or seek to its end has no known length, so the answer
  // is true. Otherwise the old position is restored before comparing.
  if (position < 0 || stream.Seek(2, 0) != 0) return true;
  const int64_t end = stream.Tell();
  stream.SetPosition(position);
  return end < 0 || (end >= position && uint64_t(end - position) >= size);
}
