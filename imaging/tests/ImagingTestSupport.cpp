/*
 * Gives the tests throwaway folders, shell calls, whole-file reads and writes, and a plain pixel
 * form for comparing images. Output of outside tools goes through a file that ReadText then loads.
 * A PNM file becomes a raster through ReadPnm and FromPnm, and a raster becomes a file through
 * ToPnm and WritePnm. Pnm data is in red, green, blue order while colour rasters store blue first,
 * so the swap belongs in ToPnm and FromPnm alone.
 */
#include "ImagingTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace zp;

namespace imaging_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "imaging-test-XXXXXX").string();
  // mkdtemp creates the folder and writes its final name over the X characters, so it needs the
  // writable string and dir is set only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a failed delete, which matters in a destructor.
  std::filesystem::remove_all(dir, ec);
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // -1 covers a command ended by a signal and a failed system call, so it never looks like an exit
  // code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& path) {
  std::string out = "'";
  for (char c : path)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HaveTool(const std::string& program) { return Shell("command -v " + program + " >/dev/null 2>&1") == 0; }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> RasterBytes(const CdnImage& image) {
  std::vector<std::uint8_t> out;
  // Bytes per row without padding, so rasters with different strides compare equal: three channels
  // of 16 bits give 6 bytes a pixel.
  const std::size_t row =
      static_cast<std::size_t>(image.GetWidth()) * (image.GetChannelCount() * image.GetBitsPerChannel() / 8);
  for (int y = 0; y < image.GetHeight(); ++y)
    out.insert(out.end(), image.GetRow(y), image.GetRow(y) + row);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Next header number of a PNM, skipping blanks and comments.
int PnmNumber(const std::vector<std::uint8_t>& b, std::size_t& i) {
  // Loops because a comment may be followed by more blanks and further comments.
  for (;;) {
    while (i < b.size() && std::isspace(b[i]))
      ++i;
    if (i < b.size() && b[i] == '#') {
      while (i < b.size() && b[i] != '\n')
        ++i;
      continue;
    }
    break;
  }
  // Without digits the answer is 0, which ReadPnm rejects when it stands for the maximum value.
  int v = 0;
  while (i < b.size() && std::isdigit(b[i]))
    v = v * 10 + (b[i++] - '0');
  return v;
}

}  // namespace

Pnm ReadPnm(const std::string& path) {
  const auto b = ReadBytes(path);
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
    throw std::runtime_error("not a binary PNM: " + path);
  Pnm pnm;
  pnm.channels = b[1] == '5' ? 1 : 3;
  std::size_t i = 2;
  pnm.width = PnmNumber(b, i);
  pnm.height = PnmNumber(b, i);
  if (PnmNumber(b, i) != 255) throw std::runtime_error("not 8-bit: " + path);
  // Exactly one blank separates the header from the pixels. Skipping more would swallow pixel
  // bytes that happen to equal a blank.
  ++i;
  const std::size_t n = static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels;
  if (b.size() < i + n) throw std::runtime_error("short PNM: " + path);
  pnm.data.assign(b.begin() + static_cast<std::ptrdiff_t>(i), b.begin() + static_cast<std::ptrdiff_t>(i + n));
  return pnm;
}

void WritePnm(const std::string& path, const Pnm& pnm) {
  const std::string head = std::string(pnm.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(pnm.width) + " " +
                           std::to_string(pnm.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), pnm.data.begin(), pnm.data.end());
  WriteBytes(path, bytes);
}

Pnm ToPnm(const CdnImage& image) {
  Pnm pnm;
  pnm.width = image.GetWidth();
  pnm.height = image.GetHeight();
  // Every kind but PixelColor is read as one byte per pixel, so callers should pass 8-bit grey or
  // colour.
  pnm.channels = image.GetPixelKind() == PixelColor ? 3 : 1;
  for (int y = 0; y < pnm.height; ++y) {
    const std::uint8_t* row = image.GetRow(y);
    for (int x = 0; x < pnm.width; ++x) {
      if (pnm.channels == 3) {
        pnm.data.push_back(row[3 * x + 2]);
        pnm.data.push_back(row[3 * x + 1]);
        pnm.data.push_back(row[3 * x]);
      } else {
        pnm.data.push_back(row[x]);
      }
    }
  }
  return pnm;
}

// Expects data to hold width * height * channels bytes, as ReadPnm ensures; there is no check
// here.
std::unique_ptr<CdnImage> FromPnm(const Pnm& pnm) {
  std::unique_ptr<CdnImage> image;
  if (pnm.channels == 3)
    image = std::make_unique<CdnImageColor>(pnm.width, pnm.height, 0);
  else
    image = std::make_unique<CdnImageGray8>(pnm.width, pnm.height, 0);
  std::size_t i = 0;
  for (int y = 0; y < pnm.height; ++y) {
    std::uint8_t* row = image->GetRow(y);
    for (int x = 0; x < pnm.width; ++x) {
      if (pnm.channels == 3) {
        row[3 * x + 2] = pnm.data[i++];
        row[3 * x + 1] = pnm.data[i++];
        row[3 * x] = pnm.data[i++];
      } else {
        row[x] = pnm.data[i++];
      }
    }
  }
  return image;
}

int JpegComponents(const std::vector<std::uint8_t>& jpeg, bool* progressive) {
  // Starts after the two-byte start-of-image marker and walks the segments.
  std::size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    if (jpeg[i] != 0xFF) return -1;
    const int marker = jpeg[i + 1];
    const std::size_t length = (std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
    if (marker >= 0xC0 && marker <= 0xC3) {
      if (progressive) *progressive = marker == 0xC2;
      // The component count follows marker, length, precision, height and width: 2 + 2 + 1 + 2 + 2
      // = 9 bytes in.
      return i + 9 < jpeg.size() ? jpeg[i + 9] : -1;
    }
    // The stored length includes its own two bytes but not the marker, hence the extra 2.
    i += 2 + length;
  }
  return -1;
}

}  // namespace imaging_test
