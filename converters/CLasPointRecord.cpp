#include "converters/CLasPointRecord.h"

#include "framework/CdnByteOrder.h"

namespace converters {

void CLasPointRecord::Encode(uint8_t out[kFormat2Size]) const {
  PutLe32(out + 0, static_cast<uint32_t>(x));
  PutLe32(out + 4, static_cast<uint32_t>(y));
  PutLe32(out + 8, static_cast<uint32_t>(z));
  PutLe16(out + 12, intensity);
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

CLasPointRecord CLasPointRecord::Decode(const uint8_t in[kFormat2Size]) {
  CLasPointRecord p;
  p.x = static_cast<int32_t>(Le32(in + 0));
  p.y = static_cast<int32_t>(Le32(in + 4));
  p.z = static_cast<int32_t>(Le32(in + 8));
  p.intensity = Le16(in + 12);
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
