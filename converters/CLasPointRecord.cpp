#include "converters/CLasPointRecord.h"

#include "converters/LasBytes.h"

namespace converters {

using namespace las;

void CLasPointRecord::Encode(uint8_t out[kFormat2Size]) const {
  PutI32(out + 0, x);
  PutI32(out + 4, y);
  PutI32(out + 8, z);
  PutU16(out + 12, intensity);
  out[14] = static_cast<uint8_t>((returnNumber & 7) | ((numberOfReturns & 7) << 3) | ((scanDirectionFlag & 1) << 6) |
                                 ((edgeOfFlightLine & 1) << 7));
  out[15] = classification;
  out[16] = static_cast<uint8_t>(scanAngleRank);
  out[17] = userData;
  PutU16(out + 18, pointSourceId);
  PutU16(out + 20, red);
  PutU16(out + 22, green);
  PutU16(out + 24, blue);
}

CLasPointRecord CLasPointRecord::Decode(const uint8_t in[kFormat2Size]) {
  CLasPointRecord p;
  p.x = GetI32(in + 0);
  p.y = GetI32(in + 4);
  p.z = GetI32(in + 8);
  p.intensity = GetU16(in + 12);
  p.returnNumber = in[14] & 7;
  p.numberOfReturns = (in[14] >> 3) & 7;
  p.scanDirectionFlag = (in[14] >> 6) & 1;
  p.edgeOfFlightLine = (in[14] >> 7) & 1;
  p.classification = in[15];
  p.scanAngleRank = static_cast<int8_t>(in[16]);
  p.userData = in[17];
  p.pointSourceId = GetU16(in + 18);
  p.red = GetU16(in + 20);
  p.green = GetU16(in + 22);
  p.blue = GetU16(in + 24);
  return p;
}

}  // namespace converters
