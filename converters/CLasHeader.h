#pragma once
// The public header block of a LAS 1.1 file (227 bytes, little-endian).

#include <array>
#include <cstdint>

namespace converters {

/// Every field of the LAS 1.1 public header block, in file order. A default
/// header is all zeros; `CLasHeader::ForPointFormat2()` gives the set-up
/// MeshToPoints writes.
struct CLasHeader {
  static constexpr int kSize = 227;
  // Byte offsets the converter rewrites after the writer has closed.
  static constexpr long kPointCountOffset = 107;
  static constexpr long kPointsByReturnOffset = 111;
  static constexpr long kBoundsOffset = 179;

  std::array<char, 4> fileSignature{};  // "LASF"
  uint16_t fileSourceId = 0;
  uint16_t globalEncoding = 0;  // reserved in 1.1
  uint32_t projectGuid1 = 0;
  uint16_t projectGuid2 = 0;
  uint16_t projectGuid3 = 0;
  std::array<uint8_t, 8> projectGuid4{};
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  std::array<char, 32> systemIdentifier{};
  std::array<char, 32> generatingSoftware{};
  uint16_t creationDayOfYear = 0;
  uint16_t creationYear = 0;
  uint16_t headerSize = 0;
  uint32_t offsetToPointData = 0;
  uint32_t numberOfVariableLengthRecords = 0;
  uint8_t pointDataFormat = 0;
  uint16_t pointDataRecordLength = 0;
  uint32_t numberOfPointRecords = 0;
  std::array<uint32_t, 5> numberOfPointsByReturn{};
  double xScale = 0, yScale = 0, zScale = 0;
  double xOffset = 0, yOffset = 0, zOffset = 0;
  double maxX = 0, minX = 0, maxY = 0, minY = 0, maxZ = 0, minZ = 0;

  /// LAS 1.1, header of 227 bytes directly followed by the points, point data
  /// format 2 in 26-byte records, scale 0.01 and offset 0 on every axis;
  /// every other field zero.
  static CLasHeader ForPointFormat2();

  void Encode(uint8_t out[kSize]) const;
  static CLasHeader Decode(const uint8_t in[kSize]);
};

}  // namespace converters
