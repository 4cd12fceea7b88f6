#include "converters/CLasHeader.h"

#include "converters/LasBytes.h"

#include <cstring>

namespace converters {

using namespace las;

CLasHeader CLasHeader::ForPointFormat2() {
  CLasHeader h;
  h.fileSignature = {'L', 'A', 'S', 'F'};
  h.versionMajor = 1;
  h.versionMinor = 1;
  h.headerSize = kSize;
  h.offsetToPointData = kSize;
  h.pointDataFormat = 2;
  h.pointDataRecordLength = 26;
  h.xScale = h.yScale = h.zScale = 0.01;
  return h;
}

void CLasHeader::Encode(uint8_t out[kSize]) const {
  std::memset(out, 0, kSize);
  std::memcpy(out + 0, fileSignature.data(), 4);
  PutU16(out + 4, fileSourceId);
  PutU16(out + 6, globalEncoding);
  PutU32(out + 8, projectGuid1);
  PutU16(out + 12, projectGuid2);
  PutU16(out + 14, projectGuid3);
  std::memcpy(out + 16, projectGuid4.data(), 8);
  PutU8(out + 24, versionMajor);
  PutU8(out + 25, versionMinor);
  std::memcpy(out + 26, systemIdentifier.data(), 32);
  std::memcpy(out + 58, generatingSoftware.data(), 32);
  PutU16(out + 90, creationDayOfYear);
  PutU16(out + 92, creationYear);
  PutU16(out + 94, headerSize);
  PutU32(out + 96, offsetToPointData);
  PutU32(out + 100, numberOfVariableLengthRecords);
  PutU8(out + 104, pointDataFormat);
  PutU16(out + 105, pointDataRecordLength);
  PutU32(out + kPointCountOffset, numberOfPointRecords);
  for (int i = 0; i < 5; ++i)
    PutU32(out + kPointsByReturnOffset + 4 * i, numberOfPointsByReturn[i]);
  const double doubles[12] = {xScale, yScale, zScale, xOffset, yOffset, zOffset, maxX, minX, maxY, minY, maxZ, minZ};
  for (int i = 0; i < 12; ++i)
    PutF64(out + 131 + 8 * i, doubles[i]);
}

CLasHeader CLasHeader::Decode(const uint8_t in[kSize]) {
  CLasHeader h;
  std::memcpy(h.fileSignature.data(), in + 0, 4);
  h.fileSourceId = GetU16(in + 4);
  h.globalEncoding = GetU16(in + 6);
  h.projectGuid1 = GetU32(in + 8);
  h.projectGuid2 = GetU16(in + 12);
  h.projectGuid3 = GetU16(in + 14);
  std::memcpy(h.projectGuid4.data(), in + 16, 8);
  h.versionMajor = in[24];
  h.versionMinor = in[25];
  std::memcpy(h.systemIdentifier.data(), in + 26, 32);
  std::memcpy(h.generatingSoftware.data(), in + 58, 32);
  h.creationDayOfYear = GetU16(in + 90);
  h.creationYear = GetU16(in + 92);
  h.headerSize = GetU16(in + 94);
  h.offsetToPointData = GetU32(in + 96);
  h.numberOfVariableLengthRecords = GetU32(in + 100);
  h.pointDataFormat = in[104];
  h.pointDataRecordLength = GetU16(in + 105);
  h.numberOfPointRecords = GetU32(in + kPointCountOffset);
  for (int i = 0; i < 5; ++i)
    h.numberOfPointsByReturn[i] = GetU32(in + kPointsByReturnOffset + 4 * i);
  double* doubles[12] = {&h.xScale, &h.yScale, &h.zScale, &h.xOffset, &h.yOffset, &h.zOffset,
                         &h.maxX,   &h.minX,   &h.maxY,   &h.minY,    &h.maxZ,    &h.minZ};
  for (int i = 0; i < 12; ++i)
    *doubles[i] = GetF64(in + 131 + 8 * i);
  return h;
}

}  // namespace converters
