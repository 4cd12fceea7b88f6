// The writers of small 8-bit formats: TGA, PNM and Quenfold PIC. Each checks
// that it can write the raster before it creates anything, and writes through
// a temporary file renamed into place once complete.
#include "framework/CdnReplacedFile.h"
#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/writers/CdnPNMSaver.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/model/CdnPixelConversion.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

constexpr char kSoftware[] = "Brinmark";

// The raster converted to one of the kinds the writer takes (by the table
// from -> to), or image itself; null for a kind the writer refuses.
const CdnImage* Writable(const CdnImage* image, std::unique_ptr<CdnImage>& converted,
                         std::initializer_list<std::pair<int, int>> conversions) {
  if (!image) return nullptr;
  // The first entry whose from matches decides. An entry with equal kinds returns the caller's
  // image uncopied; otherwise the copy lives in converted, which must outlast the returned
  // pointer.
  for (const auto& [from, to] : conversions) {
    if (image->GetPixelKind() != from) continue;
    if (from == to) return image;
    try {
      converted.reset(MakeConvertedImage(to, *image));
    } catch (CdnImage::EException) {
      return nullptr;
    }
    return converted.get();
  }
  // A kind without an entry in the table is refused, which is how float and tile rasters are kept
  // out.
  return nullptr;
}

void PutFloatBe(std::uint8_t* p, float v) {
  std::uint32_t bits;
  // Copying the bits avoids reading a float through an integer pointer. 1.0f has the bits
  // 0x3F800000 and gives the bytes 63, 128, 0, 0.
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
}

}  // namespace

// Packs one row on its own, so no packet crosses into the next row. A header byte below 128
// announces that many plus one literal pixels; from 128 up, the following pixel repeats header
// minus 127 times. The one-byte pixels A A A B C become 130 A 1 B C.
std::vector<std::uint8_t> CdnTGASaver::EncodeRow(const std::uint8_t* row, int n, int bytes) {
  std::vector<std::uint8_t> out;
  // Enough for the worst case of one header byte before each pixel.
  out.reserve(static_cast<std::size_t>(n) * (bytes + 1));
  const auto pixel = [&](int i) { return row + static_cast<std::size_t>(i) * bytes; };
  const auto same = [&](int a, int b) { return std::memcmp(pixel(a), pixel(b), bytes) == 0; };
  const auto put = [&](int i) { out.insert(out.end(), pixel(i), pixel(i) + bytes); };
  // Position of the open raw packet's header in out, or -1 when none is open. An index stays valid
  // if the vector grows.
  std::ptrdiff_t rawHeader = -1;
  int i = 0;
  while (i < n) {
    int k = 1;
    while (i + k < n && same(i, i + k))
      ++k;
    if (k >= 2) {
      // The run packet is written behind the raw one, so that one can take no more pixels.
      rawHeader = -1;
      int rest = k;
      // A packet covers at most 128 pixels: a run of 300 is written as 128, 128 and 44, with the
      // headers 255, 255 and 171.
      while (rest > 128) {
        out.push_back(255);
        put(i);
        rest -= 128;
      }
      if (rest >= 2) {
        out.push_back(static_cast<std::uint8_t>(127 + rest));
        put(i);
        rest = 0;
      }
      // A run of 129 leaves one pixel over: i advances by 128 and the last pixel falls through to
      // the raw packet code below.
      i += k - rest;
      if (rest == 0) continue;
    }
    // A single pixel joins the open raw packet or opens one.
    if (rawHeader < 0 || out[static_cast<std::size_t>(rawHeader)] == 127) {
      rawHeader = static_cast<std::ptrdiff_t>(out.size());
      out.push_back(0);
    } else {
      ++out[static_cast<std::size_t>(rawHeader)];
    }
    put(i);
    ++i;
  }
  return out;
}

bool CdnTGASaver::Save(const CdnImage* image, const CdnString& path) {
  ClearFailure();
  std::unique_ptr<CdnImage> converted;
  const CdnImage* source = Writable(image, converted,
                                    {{PixelGray8, PixelGray8},
                                     {PixelColor, PixelColor},
                                     {PixelRGBA, PixelRGBA},
                                     {PixelGray16, PixelGray8},
                                     {PixelColor16, PixelColor},
                                     {PixelRGBA16, PixelRGBA}});
  if (!source) return false;
  CdnReplacedFile output;
  if (!output.Create(path)) return FailedWriting(output);
  std::FILE* file = output.Get();
  const int kind = source->GetPixelKind();
  const int bytes = PixelBytesOfKind(kind);
  std::uint8_t head[18] = {};
  // Type 2 is true-colour and 3 is grey; the run-length types are 8 higher.
  head[2] = static_cast<std::uint8_t>(kind == PixelGray8 ? (runLength ? 11 : 3) : (runLength ? 10 : 2));
  PutLe16(head + 12, static_cast<std::uint32_t>(source->GetWidth()));
  PutLe16(head + 14, static_cast<std::uint32_t>(source->GetHeight()));
  head[16] = static_cast<std::uint8_t>(bytes * 8);
  // The low bits give the number of alpha bits. The row-order bit stays clear, meaning bottom row
  // first, and the loop below must match it.
  head[17] = kind == PixelRGBA ? 8 : 0;
  if (!WriteExactly(file, head, sizeof head)) return FailedWriting(output);
  const int width = source->GetWidth();
  for (int y = source->GetHeight() - 1; y >= 0; --y) {
    // TGA stores blue first, as the raster does, so rows need no reordering.
    const std::uint8_t* row = source->GetRow(y);
    if (runLength) {
      const auto packets = EncodeRow(row, width, bytes);
      if (!WriteExactly(file, packets.data(), packets.size())) return FailedWriting(output);
    } else if (!WriteExactly(file, row, static_cast<std::size_t>(width) * bytes)) {
      return FailedWriting(output);
    }
  }
  // Taken before the extension area is written, because the footer has to point at its start. A
  // failure, -1, is caught below before the offset reaches the file.
  const long extensionAt = std::ftell(file);
  std::uint8_t ext[495] = {};
  PutLe16(ext, 495);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the local time cannot be had, the date fields stay zero.
  if (localtime_r(&now, &local)) {
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    const int stamp[6] = {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                          local.tm_hour,    local.tm_min,  local.tm_sec};
    for (int i = 0; i < 6; ++i)
      PutLe16(ext + 367 + 2 * i, static_cast<std::uint32_t>(stamp[i]));
  }
  // The terminating zero is not copied, as the array is already zeroed.
  std::memcpy(ext + 426, kSoftware, sizeof kSoftware - 1);
  PutLe16(ext + 467, 100);
  ext[469] = ' ';
  PutLe16(ext + 474, 1);
  PutLe16(ext + 476, 1);
  PutLe16(ext + 478, 1000);
  PutLe16(ext + 480, 1000);
  ext[494] = kind == PixelRGBA ? 3 : 0;
  std::uint8_t footer[26] = {};
  const std::uint32_t offset = static_cast<std::uint32_t>(extensionAt);
  // The offset is stored low byte first; the next four bytes, for a developer area, stay zero.
  for (int i = 0; i < 4; ++i)
    footer[i] = static_cast<std::uint8_t>(offset >> (8 * i));
  // The text has 17 characters; the 18th byte copied is its terminating zero, which fills the
  // footer to 26 bytes.
  std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
  if (extensionAt < 0 || !WriteExactly(file, ext, sizeof ext) || !WriteExactly(file, footer, sizeof footer))
    return FailedWriting(output);
  return output.Commit() || FailedWriting(output);
}

bool CdnPNMSaver::Save(const CdnImage* image, const CdnString& path) {
  ClearFailure();
  std::unique_ptr<CdnImage> converted;
  // Both RGBA kinds map to plain colour, which is where alpha is dropped.
  const CdnImage* source = Writable(image, converted,
                                    {{PixelGray8, PixelGray8},
                                     {PixelColor, PixelColor},
                                     {PixelRGBA, PixelColor},
                                     {PixelGray16, PixelGray8},
                                     {PixelColor16, PixelColor},
                                     {PixelRGBA16, PixelColor}});
  if (!source) return false;
  CdnReplacedFile output;
  if (!output.Create(path)) return FailedWriting(output);
  std::FILE* file = output.Get();
  const bool grey = source->GetPixelKind() == PixelGray8;
  // A 640 by 480 colour picture begins "P6", "640 480", "255", each ended by a newline; the
  // samples follow the last newline directly.
  const std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(source->GetWidth()) + " " +
                           std::to_string(source->GetHeight()) + "\n255\n";
  if (!WriteExactly(file, head.data(), head.size())) return FailedWriting(output);
  const int width = source->GetWidth();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < source->GetHeight(); ++y) {
    const std::uint8_t* row = source->GetRow(y);
    if (grey) {
      if (!WriteExactly(file, row, static_cast<std::size_t>(width))) return FailedWriting(output);
      continue;
    }
    // PPM wants red first while the raster stores blue first, so the outer samples trade places.
    for (int x = 0; x < width; ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    if (!WriteExactly(file, rgb.data(), rgb.size())) return FailedWriting(output);
  }
  return output.Commit() || FailedWriting(output);
}

bool CdnPICTSaver::Save(const CdnImage* image, const CdnString& path) {
  ClearFailure();
  std::unique_ptr<CdnImage> converted;
  // Grey kinds become colour here, so only three-byte and four-byte pixels reach the row loop.
  const CdnImage* source = Writable(image, converted,
                                    {{PixelGray8, PixelColor},
                                     {PixelColor, PixelColor},
                                     {PixelRGBA, PixelRGBA},
                                     {PixelGray16, PixelColor},
                                     {PixelColor16, PixelColor},
                                     {PixelRGBA16, PixelRGBA}});
  if (!source) return false;
  CdnReplacedFile output;
  if (!output.Create(path)) return FailedWriting(output);
  std::FILE* file = output.Get();
  const bool alpha = source->GetPixelKind() == PixelRGBA;
  // Bytes not listed are zero, so the text field below needs no terminator of its own.
  std::uint8_t head[104] = {83, 128, 246, 52};
  PutFloatBe(head + 4, 1.0f);
  std::memcpy(head + 8, kSoftware, sizeof kSoftware - 1);
  std::memcpy(head + 88, "PICT", 4);
  PutBe16(head + 92, static_cast<std::uint32_t>(source->GetWidth()));
  PutBe16(head + 94, static_cast<std::uint32_t>(source->GetHeight()));
  PutFloatBe(head + 96, 1.0f);
  PutBe16(head + 100, 3);
  // The first byte is 1 only when the alpha packet follows it.
  const std::uint8_t rgbPacket[4] = {static_cast<std::uint8_t>(alpha ? 1 : 0), 8, 0, 224};
  const std::uint8_t alphaPacket[4] = {0, 8, 0, 16};
  if (!WriteExactly(file, head, sizeof head) || !WriteExactly(file, rgbPacket, 4) ||
      (alpha && !WriteExactly(file, alphaPacket, 4)))
    return FailedWriting(output);
  const int width = source->GetWidth();
  const int bytes = alpha ? 4 : 3;
  // One output row holds all colour triples and then, with alpha, all alpha bytes: at width 4 the
  // colours take bytes 0 to 11 and the alphas 12 to 15.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * bytes);
  for (int y = 0; y < source->GetHeight(); ++y) {
    const std::uint8_t* row = source->GetRow(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
      out[3 * x] = p[2];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[0];
      if (alpha) out[3 * static_cast<std::size_t>(width) + x] = p[3];
    }
    if (!WriteExactly(file, out.data(), out.size())) return FailedWriting(output);
  }
  return output.Commit() || FailedWriting(output);
}

}  // namespace imaging
}  // namespace zp
