/*
 * Unpacks the first 26 bytes of a point record into a CLasPointRecord, the reverse of its
 * Encode().
 */
#include "converters/CLasPointRecord.h"

#include "framework/CdnByteOrder.h"

namespace converters {

CLasPointRecord CLasPointRecord::Decode(const uint8_t in[kFormat2Size]) {
  CLasPointRecord p;
  p.x = static_cast<int32_t>(Le32(in + 0));
  p.y = static_cast<int32_t>(Le32(in + 4));
  p.z = static_cast<int32_t>(Le32(in + 8));
  p.intensity = Le16(in + 12);
  // Four fields share this byte: 0x51 gives return number 1, 2 returns, scan direction 1 and edge
  // 0.
  p.returnNumber = in[14] & 7;
  p.numberOfReturns = (in[14] >> 3) & 7;
  p.scanDirectionFlag = (in[14] >> 6) & 1;
  p.edgeOfFlightLine = (in[14] >> 7) & 1;
  p.classification = in[15];
  p.scanAngleRank = static_cast<int8_t>(in[16]);
  p.userData = in[17];
  p.pointSourceId = Le16(in + 18);
  p.red = Le16(in + 20);
  p.green = Le16(in + 22);
  p.blue = Le16(in + 24);
  return p;
}

}  // namespace converters
