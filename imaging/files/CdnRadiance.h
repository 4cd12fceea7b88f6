// Radiance RGBE files: the text header (with the camera keys) and the pixel
// data, plain or run-length encoded. Every routine returns 0 on success and
// -1 on failure, after printing the reason on the standard error stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zp {
inline namespace imaging {

// Optional header fields; flags: 1 program type, 2 gamma, 4 exposure.
struct RadianceHeaderInfo {
  int flags = 0;
  char programType[16] = {};
  float gamma = 1.0f;
  float exposure = 1.0f;
};

// Camera keys of a header; numbers 0 and an empty name when absent.
struct RadianceCameraInfo {
  float equivalent35mm = 0.0f;
  float focalLength = 0.0f;
  float focalPlaneXResolution = 0.0f;
  std::int16_t focalPlaneResolutionUnit = 0;
  std::string camera;
};

// Largest width or height a header may give.
constexpr int kRadianceMaxSide = 1 << 20;

void EncodeRgbe(float red, float green, float blue, std::uint8_t rgbe[4]);
void DecodeRgbe(const std::uint8_t rgbe[4], float* red, float* green, float* blue);

int RadianceWriteHeader(std::FILE* f, int width, int height, const RadianceHeaderInfo* info);
// Width and height must lie in 1..kRadianceMaxSide.
int RadianceReadHeader(std::FILE* f, int* width, int* height, RadianceHeaderInfo* info, RadianceCameraInfo* camera);
// data: red, green, blue floats per pixel.
int RadianceWriteFlat(std::FILE* f, const float* data, std::int64_t pixels);
int RadianceReadFlat(std::FILE* f, float* data, std::int64_t pixels);
int RadianceWriteScanlines(std::FILE* f, const float* data, int width, int count);
int RadianceReadScanlines(std::FILE* f, float* data, int width, int count);
// One channel block of count bytes as run and literal packets.
int RadianceWriteChannelRle(std::FILE* f, const std::uint8_t* bytes, int count);

}  // namespace imaging
}  // namespace zp
