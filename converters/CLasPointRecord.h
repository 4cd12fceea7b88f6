/*
 * Holds one point in unpacked form and packs it into the 26 bytes that CLasWriter stores and
 * Decode() reads back.
 */
#pragma once
// One point of LAS point data format 2 (26 bytes, little-endian).

#include "framework/CdnByteOrder.h"

#include <cstdint>

namespace converters {

struct CLasPointRecord {
  static constexpr int kFormat2Size = 26;

  int32_t x = 0, y = 0, z = 0;  // scaled integers: coordinate = value * scale + offset
  uint16_t intensity = 0;
  uint8_t returnNumber = 0;     // 3 bits
  uint8_t numberOfReturns = 0;  // 3 bits
  uint8_t scanDirectionFlag = 0;
  uint8_t edgeOfFlightLine = 0;
  uint8_t classification = 0;
  int8_t scanAngleRank = 0;
  uint8_t userData = 0;
  uint16_t pointSourceId = 0;
  // 16 bits per channel; CLasWriter::WriteColouredPoint() stores its 8-bit values unscaled, so 255
  // stays 255.
  uint16_t red = 0, green = 0, blue = 0;

  void Encode(uint8_t out[kFormat2Size]) const {
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and Decode() casts it back to
    // -1.
    PutLe32(out + 0, static_cast<uint32_t>(x));
    PutLe32(out + 4, static_cast<uint32_t>(y));
    PutLe32(out + 8, static_cast<uint32_t>(z));
    PutLe16(out + 12, intensity);
    // The masks keep an oversized value out of its neighbours' bits: a return number of 9 is
    // stored as 1.
    out[14] = static_cast<uint8_t>((returnNumber & 7) | ((numberOfReturns & 7) << 3) | ((scanDirectionFlag & 1) << 6) |
                                   ((edgeOfFlightLine & 1) << 7));
    out[15] = classification;
    out[16] = static_cast<uint8_t>(scanAngleRank);
    out[17] = userData;
    PutLe16(out + 18, pointSourceId);
    PutLe16(out + 20, red);
    PutLe16(out + 22, green);
    PutLe16(out + 24, blue);
  }
  static CLasPointRecord Decode(const uint8_t in[kFormat2Size]);
};

}  // namespace converters
