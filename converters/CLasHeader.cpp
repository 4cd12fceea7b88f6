/*
 * Translates the LAS 1.1 header between the CLasHeader struct and its 227 bytes on disk, one field
 * at a time at a fixed offset. Encode() and Decode() mirror each other, so an offset or order
 * changed in one must change in the other too. Neither checks a value: CLasReader::Open() and
 * CLasWriter::Open() refuse the headers they cannot handle.
 */
#include "converters/CLasHeader.h"

#include "framework/CdnByteOrder.h"

#include <cstring>

namespace converters {

CLasHeader CLasHeader::ForPointFormat2() {
  CLasHeader h;
  h.fileSignature = {'L', 'A', 'S', 'F'};
  h.versionMajor = 1;
  h.versionMinor = 1;
  h.headerSize = kSize;
  h.offsetToPointData = kSize;
  h.pointDataFormat = 2;
  // Must equal CLasPointRecord::kFormat2Size, or CLasWriter::Open() refuses the header.
  h.pointDataRecordLength = 26;
  // With offset 0, a stored integer of 1234 stands for the coordinate 12.34.
  h.xScale = h.yScale = h.zScale = 0.01;
  return h;
}

void CLasHeader::Encode(uint8_t out[kSize]) const {
  std::memset(out, 0, kSize);
  std::memcpy(out + 0, fileSignature.data(), 4);
  PutLe16(out + 4, fileSourceId);
  PutLe16(out + 6, globalEncoding);
  PutLe32(out + 8, projectGuid1);
  PutLe16(out + 12, projectGuid2);
  PutLe16(out + 14, projectGuid3);
  std::memcpy(out + 16, projectGuid4.data(), 8);
  out[24] = versionMajor;
  out[25] = versionMinor;
  std::memcpy(out + 26, systemIdentifier.data(), 32);
  std::memcpy(out + 58, generatingSoftware.data(), 32);
  PutLe16(out + 90, creationDayOfYear);
  PutLe16(out + 92, creationYear);
  PutLe16(out + 94, headerSize);
  PutLe32(out + 96, offsetToPointData);
  PutLe32(out + 100, numberOfVariableLengthRecords);
  out[104] = pointDataFormat;
  // The one-byte format before it puts this field and all later ones at odd offsets, so the padded
  // struct could not be copied out whole.
  PutLe16(out + 105, pointDataRecordLength);
  PutLe32(out + kPointCountOffset, numberOfPointRecords);
  for (int i = 0; i < 5; ++i)
    PutLe32(out + kPointsByReturnOffset + 4 * i, numberOfPointsByReturn[i]);
  // Each axis has its maximum before its minimum. maxX has index 6 and lands at 131 + 8 * 6 = 179,
  // which is kBoundsOffset, where CLasWriter::Close() rewrites the bounds.
  const double doubles[12] = {xScale, yScale, zScale, xOffset, yOffset, zOffset, maxX, minX, maxY, minY, maxZ, minZ};
  for (int i = 0; i < 12; ++i)
    PutLeF64(out + 131 + 8 * i, doubles[i]);
}

CLasHeader CLasHeader::Decode(const uint8_t in[kSize]) {
  CLasHeader h;
  std::memcpy(h.fileSignature.data(), in + 0, 4);
  h.fileSourceId = Le16(in + 4);
  h.globalEncoding = Le16(in + 6);
  h.projectGuid1 = Le32(in + 8);
  h.projectGuid2 = Le16(in + 12);
  h.projectGuid3 = Le16(in + 14);
  std::memcpy(h.projectGuid4.data(), in + 16, 8);
  h.versionMajor = in[24];
  h.versionMinor = in[25];
  std::memcpy(h.systemIdentifier.data(), in + 26, 32);
  std::memcpy(h.generatingSoftware.data(), in + 58, 32);
  h.creationDayOfYear = Le16(in + 90);
  h.creationYear = Le16(in + 92);
  h.headerSize = Le16(in + 94);
  h.offsetToPointData = Le32(in + 96);
  h.numberOfVariableLengthRecords = Le32(in + 100);
  h.pointDataFormat = in[104];
  h.pointDataRecordLength = Le16(in + 105);
  h.numberOfPointRecords = Le32(in + kPointCountOffset);
  for (int i = 0; i < 5; ++i)
    h.numberOfPointsByReturn[i] = Le32(in + kPointsByReturnOffset + 4 * i);
  // Must keep the order of the array in Encode().
  double* doubles[12] = {&h.xScale, &h.yScale, &h.zScale, &h.xOffset, &h.yOffset, &h.zOffset,
                         &h.maxX,   &h.minX,   &h.maxY,   &h.minY,    &h.maxZ,    &h.minZ};
  for (int i = 0; i < 12; ++i)
    *doubles[i] = LeF64(in + 131 + 8 * i);
  return h;
}

}  // namespace converters
