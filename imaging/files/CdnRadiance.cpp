/*
 * Reads and writes Radiance pictures on a stdio stream, converting between float colour triples
 * and four-byte pixels that share one exponent. A caller handles the header first, which leaves
 * the stream at the first pixel, and then passes the width to the scanline routines. Those pack
 * widths of 8 to 32767 channel by channel and hand other widths to the flat routines; the reader
 * also turns to flat data when a row lacks the packed marker. The stream position is the only
 * state carried from call to call, so rows go through in file order.
 */
#include "imaging/files/CdnRadiance.h"

#include "framework/CdnByteOrder.h"
#include "framework/CdnReport.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

// Returns -1 so that callers can report and fail in one statement. The text comes from errno, so
// call it before another library call can change that.
int ReadError() {
  CdnReport("RGBE read error: %s\n", std::strerror(errno));
  return -1;
}

int WriteError() {
  CdnReport("RGBE write error: %s\n", std::strerror(errno));
  return -1;
}

int FormatError(const char* reason) {
  CdnReport("RGBE bad file format: %s\n", reason);
  return -1;
}

// Parses "<key>=<number>" in the C locale; false when line is not that key.
bool KeyValue(const char* line, const char* key, float* value) {
  const std::size_t n = std::strlen(key);
  // The '=' must follow the key directly, so GAMMA does not match a longer name that merely begins
  // with it.
  if (std::strncmp(line, key, n) != 0 || line[n] != '=') return false;
  // Numbers are in the C locale whatever the process locale is.
  const char* first = line + n + 1;
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
  // first. It stops by itself at the newline that fgets leaves in the line.
  while (*first == ' ' || *first == '\t')
    ++first;
  if (*first == '+') ++first;
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(first, first + std::strlen(first), v);
  // A number that does not parse or does not fit a float makes the line count as no match, and
  // *value keeps what it had.
  if (ec != std::errc() || end == first) return false;
  *value = v;
  return true;
}

// %g in the C locale.
std::string CText(float v) {
  char text[32];
  // Six significant digits, so 2.2f becomes "2.2". std::to_chars writes no terminator, which is
  // why the string is built up to end.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace

// The largest component sets the shared exponent and the others are scaled with it. For (1.0, 0.5,
// 0.25) frexp gives 0.5 and e = 1, the scale is 128, and the bytes are 128, 64, 32, 129.
void EncodeRgbe(float red, float green, float blue, std::uint8_t rgbe[4]) {
  float v = red;
  if (green > v) v = green;
  if (blue > v) v = blue;
  // Near-black becomes four zero bytes. At the threshold e is about -106, so a brighter pixel
  // stores an exponent byte of at least 22 and cannot be mistaken for the zero that DecodeRgbe
  // reads as black.
  if (v < 1e-32f) {
    rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
    return;
  }
  int e = 0;
  const float f = std::frexp(v, &e);
  const float scale = f * 256.0f / v;
  rgbe[0] = static_cast<std::uint8_t>(red * scale);
  rgbe[1] = static_cast<std::uint8_t>(green * scale);
  rgbe[2] = static_cast<std::uint8_t>(blue * scale);
  rgbe[3] = static_cast<std::uint8_t>(e + 128);
}

void DecodeRgbe(const std::uint8_t rgbe[4], float* red, float* green, float* blue) {
  if (rgbe[3] == 0) {
    *red = *green = *blue = 0.0f;
    return;
  }
  // Takes off the exponent bias of 128 and the 8 bits of the mantissa bytes. For 128, 64, 32, 129
  // the factor is 2 to the power -7, which gives back 1.0, 0.5, 0.25.
  const float f = std::ldexp(1.0f, rgbe[3] - (128 + 8));
  *red = rgbe[0] * f;
  *green = rgbe[1] * f;
  *blue = rgbe[2] * f;
}

int RadianceWriteHeader(std::FILE* f, int width, int height, const RadianceHeaderInfo* info) {
  const char* program = info && (info->flags & 1) ? info->programType : "RGBE";
  if (std::fprintf(f, "#?%s\n", program) < 0) return WriteError();
  if (info && (info->flags & 2) && std::fprintf(f, "GAMMA=%s\n", CText(info->gamma).c_str()) < 0) return WriteError();
  if (info && (info->flags & 4) && std::fprintf(f, "EXPOSURE=%s\n", CText(info->exposure).c_str()) < 0)
    return WriteError();
  // Written whatever info holds, because RadianceReadHeader fails without this line. The second
  // newline makes the blank line that ends the keys, and the size line must come straight after
  // it.
  if (std::fprintf(f, "FORMAT=32-bit_rle_rgbe\n\n") < 0) return WriteError();
  if (std::fprintf(f, "-Y %d +X %d\n", height, width) < 0) return WriteError();
  return 0;
}

int RadianceReadHeader(std::FILE* f, int* width, int* height, RadianceHeaderInfo* info, RadianceCameraInfo* camera) {
  char line[128];
  bool formatFound = false;
  if (info) {
    *info = RadianceHeaderInfo{};
  }
  if (camera) *camera = RadianceCameraInfo{};
  if (!std::fgets(line, sizeof line, f)) return ReadError();
  if (line[0] != '#' || line[1] != '?') return FormatError("bad initial token");
  if (info) {
    info->flags |= 1;
    int i = 0;
    // At most 15 characters are copied, up to the first white space, which leaves room for the
    // terminator in the 16-byte field.
    for (; i < 15 && line[i + 2] && !std::isspace(static_cast<unsigned char>(line[i + 2])); ++i)
      info->programType[i] = line[i + 2];
    info->programType[i] = 0;
    // The token line is used up here, so the loop starts on the next one. Without info the loop
    // gets the token line itself, which matches no key and is passed over.
    if (!std::fgets(line, sizeof line, f)) return ReadError();
  }
  for (;;) {
    float value = 0.0f;
    if (line[0] == 0) {
      return FormatError("no FORMAT specifier found");
    } else if (std::strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0) {
      // Only the exact line counts. Another FORMAT value is passed over like an unknown key, and
      // the header then fails at its blank line.
      formatFound = true;
    } else if (info && KeyValue(line, "GAMMA", &value)) {
      info->gamma = value;
      info->flags |= 2;
    } else if (info && KeyValue(line, "EXPOSURE", &value)) {
      info->exposure = value;
      info->flags |= 4;
    } else if (camera && KeyValue(line, "FOCAL_PLANE_XRESOLUTION", &value)) {
      camera->focalPlaneXResolution = value;
    } else if (camera && KeyValue(line, "FOCAL_LENGTH", &value)) {
      camera->focalLength = value;
    } else if (camera && KeyValue(line, "FOCAL_PLANE_RESOLUTIONUNIT", &value)) {
      camera->focalPlaneResolutionUnit = static_cast<std::int16_t>(value);
    } else if (camera && KeyValue(line, "35MM_EQUIV", &value)) {
      camera->equivalent35mm = value;
    } else if (camera && std::strncmp(line, "CAMERA=", 7) == 0 &&
               std::strspn(line + 7, " \t\r\n") < std::strlen(line + 7)) {
      const std::size_t n = std::strlen(line + 7);
      // Leaves out the last character, the newline kept by fgets. The strspn test above has
      // already turned away a name made only of blanks.
      camera->camera.assign(line + 7, n > 0 ? n - 1 : 0);
    } else if (std::strcmp(line, "\n") == 0) {
      if (!formatFound) return ReadError();
      if (!std::fgets(line, sizeof line, f)) return ReadError();
      // The file gives the height before the width, hence the order of the arguments.
      if (std::sscanf(line, "-Y %d +X %d", height, width) < 2) return FormatError("missing image size specifier");
      if (*width < 1 || *height < 1 || *width > kRadianceMaxSide || *height > kRadianceMaxSide)
        return FormatError("image size out of range");
      return 0;
    }
    line[0] = 0;
    if (!std::fgets(line, sizeof line, f)) {
      // fgets returns null both at the end of the file and on an error; errno is worth reporting
      // only for the latter.
      if (std::ferror(f)) return ReadError();
      return FormatError("no FORMAT specifier found");
    }
  }
}

int RadianceWriteFlat(std::FILE* f, const float* data, std::int64_t pixels) {
  for (std::int64_t i = 0; i < pixels; ++i, data += 3) {
    std::uint8_t rgbe[4];
    EncodeRgbe(data[0], data[1], data[2], rgbe);
    if (std::fwrite(rgbe, 4, 1, f) != 1) return WriteError();
  }
  return 0;
}

int RadianceReadFlat(std::FILE* f, float* data, std::int64_t pixels) {
  for (std::int64_t i = 0; i < pixels; ++i, data += 3) {
    std::uint8_t rgbe[4];
    if (std::fread(rgbe, 4, 1, f) != 1) return ReadError();
    DecodeRgbe(rgbe, &data[0], &data[1], &data[2]);
  }
  return 0;
}

// Splits the block into runs (128 + length, value) and literals (length, bytes). For 7 7 9 9 9 9 9
// it writes 130 7 133 9; for 1 2 3 5 5 5 5 it writes 3 1 2 3 132 5.
int RadianceWriteChannelRle(std::FILE* f, const std::uint8_t* bytes, int n) {
  int cur = 0;
  while (cur < n) {
    int b = cur, k = 0, k0 = 0;
    // Moves b from run to run until one of at least 4 bytes starts there or the block ends. k is
    // the length of the run at b and k0 that of the run before it. Runs stop at 127 so that 128 +
    // k fits a byte.
    while (k < 4 && b < n) {
      b += k;
      k0 = k;
      k = 1;
      while (k < 127 && b + k < n && bytes[b + k] == bytes[b])
        ++k;
    }
    // True when everything before b is one short run of 2 or 3 equal bytes, which takes two bytes
    // as a run packet and more as a literal.
    if (k0 > 1 && k0 == b - cur) {
      const std::uint8_t run[2] = {static_cast<std::uint8_t>(128 + k0), bytes[cur]};
      if (std::fwrite(run, 2, 1, f) != 1) return WriteError();
      cur = b;
    }
    while (cur < b) {
      // The reader takes counts up to 128 as literals and larger ones as runs, so a literal must
      // not exceed 128.
      int m = b - cur;
      if (m > 128) m = 128;
      const std::uint8_t count = static_cast<std::uint8_t>(m);
      if (std::fwrite(&count, 1, 1, f) != 1 ||
          std::fwrite(bytes + cur, 1, static_cast<std::size_t>(m), f) != static_cast<std::size_t>(m))
        return WriteError();
      cur += m;
    }
    if (k >= 4) {
      const std::uint8_t run[2] = {static_cast<std::uint8_t>(128 + k), bytes[b]};
      if (std::fwrite(run, 2, 1, f) != 1) return WriteError();
      cur += k;
    }
  }
  return 0;
}

int RadianceWriteScanlines(std::FILE* f, const float* data, int width, int count) {
  // RadianceReadScanlines tests the same limits; the two must agree, or rows would be read in the
  // wrong layout.
  if (width < 8 || width > 32767) return RadianceWriteFlat(f, data, std::int64_t{width} * count);
  std::vector<std::uint8_t> planes(static_cast<std::size_t>(width) * 4);
  for (int row = 0; row < count; ++row) {
    // The row marker: 2, 2 and the width with its high byte first, so 1920 is stored as 7, 128.
    // Widths up to 32767 keep the top bit of the third byte clear, which the reader relies on.
    const std::uint8_t head[4] = {2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF)};
    if (std::fwrite(head, 4, 1, f) != 1) return WriteError();
    for (int x = 0; x < width; ++x, data += 3) {
      std::uint8_t rgbe[4];
      EncodeRgbe(data[0], data[1], data[2], rgbe);
      // Splits the pixels into four planes of width bytes each, since every channel is packed as a
      // block of its own.
      for (int c = 0; c < 4; ++c)
        planes[static_cast<std::size_t>(c) * width + x] = rgbe[c];
    }
    for (int c = 0; c < 4; ++c)
      if (RadianceWriteChannelRle(f, planes.data() + static_cast<std::size_t>(c) * width, width) != 0) return -1;
  }
  return 0;
}

int RadianceReadScanlines(std::FILE* f, float* data, int width, int count) {
  if (width < 8 || width > 32767) return RadianceReadFlat(f, data, std::int64_t{width} * count);
  std::vector<std::uint8_t> planes;
  for (int row = 0; row < count; ++row) {
    std::uint8_t head[4];
    if (std::fread(head, 4, 1, f) != 1) return ReadError();
    // Without the marker these four bytes are already the first pixel. It is decoded here, and the
    // rest of this row and all later rows are read as flat data, one pixel fewer in total.
    if (head[0] != 2 || head[1] != 2 || (head[2] & 0x80)) {
      DecodeRgbe(head, &data[0], &data[1], &data[2]);
      return RadianceReadFlat(f, data + 3, std::int64_t{width} * (count - row) - 1);
    }
    if (Be16(head + 2) != width) return FormatError("wrong scanline width");
    if (planes.empty()) planes.resize(static_cast<std::size_t>(width) * 4);
    for (int c = 0; c < 4; ++c) {
      std::uint8_t* p = planes.data() + static_cast<std::size_t>(c) * width;
      std::uint8_t* const end = p + width;
      while (p < end) {
        std::uint8_t packet[2];
        if (std::fread(packet, 2, 1, f) != 1) return ReadError();
        if (packet[0] > 128) {
          const int n = packet[0] - 128;
          // A packet may not run past its own channel, so the plane buffer is not overrun and the
          // next channel starts on a packet boundary.
          if (n > end - p) return FormatError("bad scanline data");
          std::memset(p, packet[1], static_cast<std::size_t>(n));
          p += n;
        } else {
          const int n = packet[0];
          // A zero count would store nothing and leave p where it was, so it is refused as damage.
          if (n == 0 || n > end - p) return FormatError("bad scanline data");
          *p++ = packet[1];
          // The two-byte packet read has already delivered the first literal byte, so n - 1
          // remain.
          if (n > 1 && std::fread(p, 1, static_cast<std::size_t>(n - 1), f) != static_cast<std::size_t>(n - 1))
            return ReadError();
          p += n - 1;
        }
      }
    }
    for (int x = 0; x < width; ++x, data += 3) {
      const std::uint8_t rgbe[4] = {planes[x], planes[static_cast<std::size_t>(width) + x],
                                    planes[2 * static_cast<std::size_t>(width) + x],
                                    planes[3 * static_cast<std::size_t>(width) + x]};
      DecodeRgbe(rgbe, &data[0], &data[1], &data[2]);
    }
  }
  return 0;
}

}  // namespace imaging
}  // namespace zp
