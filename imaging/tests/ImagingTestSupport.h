// Helpers of the imaging tests: a temporary folder, outside tools and PNM files.
#pragma once

#include "imaging/model/CdnImageT.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imaging_test {

// A fresh folder under the temporary directory, removed with its content.
class TempDir {
public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return dir + "/" + name; }

private:
  std::string dir;
};

// Runs a shell command; its exit status.
int Shell(const std::string& command);
// Quotes a path for the shell.
std::string Quote(const std::string& path);
// Whether the program is found on PATH.
bool HaveTool(const std::string& program);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
// The pixel bytes of every row (without row padding), top row first.
std::vector<std::uint8_t> RasterBytes(const zp::CdnImage& image);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A binary PGM (1 channel) or PPM (3 channels, red first) of 8-bit samples.
struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> data;  // rows top-down, no padding
};
Pnm ReadPnm(const std::string& path);
void WritePnm(const std::string& path, const Pnm& pnm);

// The raster's pixels in PNM layout (colour rasters reordered to red first).
Pnm ToPnm(const zp::CdnImage& image);
// A grey or colour raster holding the PNM's pixels.
std::unique_ptr<zp::CdnImage> FromPnm(const Pnm& pnm);

// Component count of a JPEG stream's frame header, -1 when none is found;
// progressive is set when the frame is progressive.
int JpegComponents(const std::vector<std::uint8_t>& jpeg, bool* progressive = nullptr);

}  // namespace imaging_test
