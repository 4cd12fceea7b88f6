// Damaged and unsupported files of every format: the registry refuses them
// and says why in words a user can act on.
#include "ImagingTestSupport.h"

#include "framework/CdnByteOrder.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <zlib.h>

using namespace zp;

using namespace imaging_test;

namespace {

using FileBytes = std::vector<std::uint8_t>;

// A valid file of a writer, as bytes.
FileBytes Written(CdnImageSaver&& saver, int kind, int w, int h) {
  // The saver takes a path and not a buffer, so the picture goes through a scratch folder and is
  // read back as bytes.
  TempDir dir;
  std::unique_ptr<CdnImage> image(NewClearedRaster(kind, w, h));
  // Each byte differs from its neighbours, and the sum wraps at 256: byte 9 of row 2 is 279 + 14 =
  // 293, stored as 37.
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * PixelBytesOfKind(kind); ++i)
      image->GetRow(y)[i] = static_cast<std::uint8_t>(i * 31 + y * 7);
  // The byte pattern read as floats would give arbitrary values, NaN among them, so float pixels
  // are overwritten with multiples of 0.25 from 0 to 2. Float 5 of row 7 gets 12 % 9 = 3, which is
  // 0.75.
  if (kind == PixelRGBA32)
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < 4 * w; ++i)
        reinterpret_cast<float*>(image->GetRow(y))[i] = 0.25f * static_cast<float>((i + y) % 9);
  const std::string path = dir.Path("sample");
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns bytes. After a failed save the test goes on with whatever can be read.
  EXPECT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(path)));
  return ReadBytes(path);
}

// The minimum keeps resize from padding a short file with zeros. A file no longer than `keep`
// comes back whole, so a truncation case needs a `keep` below the written size.
FileBytes Cut(FileBytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

// A PNG of the given header (IHDR with a correct CRC) and nothing after it.
FileBytes PngHeader(std::uint32_t w, std::uint32_t h, int depth, int colourType) {
  // The eight signature bytes are followed by the chunk length 13, big-endian, and the chunk type,
  // which therefore starts at offset 12.
  FileBytes b = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Bytes 10 to 12 stay zero: standard compression, standard filtering, no interlacing.
  std::uint8_t body[13] = {};
  PutBe32(body, w);
  PutBe32(body + 4, h);
  body[8] = static_cast<std::uint8_t>(depth);
  body[9] = static_cast<std::uint8_t>(colourType);
  b.insert(b.end(), body, body + 13);
  // A PNG chunk's CRC covers the type and the data but not the length. The first crc32 call takes
  // the four type bytes at offset 12, and the second carries that value on over the 13 header
  // bytes.
  const uLong crc = crc32(crc32(0, b.data() + 12, 4), body, 13);
  std::uint8_t c[4];
  PutBe32(c, static_cast<std::uint32_t>(crc));
  b.insert(b.end(), c, c + 4);
  // The start of a short image data chunk: the header ends there.
  const std::uint8_t idat[8] = {0, 0, 0, 16, 'I', 'D', 'A', 'T'};
  b.insert(b.end(), idat, idat + 8);
  // Room for the 16 announced data bytes and the chunk's 4-byte CRC, all zero.
  b.resize(b.size() + 20, 0);
  return b;
}

// The SOF0 marker's height and width set to the given values.
FileBytes JpegWithSize(FileBytes b, std::uint16_t w, std::uint16_t h) {
  // From the marker on come two marker bytes, a two-byte length, one precision byte, then the
  // height at +5 and the width at +7. The last byte written is i + 8, which the loop bound keeps
  // inside the file. Without a marker the bytes come back unchanged.
  for (std::size_t i = 0; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      PutBe16(&b[i + 5], h);
      PutBe16(&b[i + 7], w);
      break;
    }
  return b;
}

// A 24-bit BMP header of the given size and depth, with `pixelBytes` after it.
FileBytes Bmp(std::int32_t w, std::int32_t h, int bits, std::size_t pixelBytes) {
  // 54 bytes are the 14-byte file header and the 40-byte info header. Fields not set below stay
  // zero, among them the compression field, which means uncompressed. The pixel bytes need not
  // match the size: 100 x 100 at 24 bits needs 30000, and the truncated case supplies 100.
  FileBytes b(54 + pixelBytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(&b[2], static_cast<std::uint32_t>(b.size()));
  PutLe32(&b[10], 54);
  PutLe32(&b[14], 40);
  PutLe32(&b[18], static_cast<std::uint32_t>(w));
  PutLe32(&b[22], static_cast<std::uint32_t>(h));
  PutLe16(&b[26], 1);
  PutLe16(&b[28], static_cast<std::uint32_t>(bits));
  return b;
}

// The string is built from a C literal in the callers, so their text ends at the first zero byte.
FileBytes AsBytes(const std::string& s) { return FileBytes(s.begin(), s.end()); }

// A Photoshop header (no colour data, resources or layers) and a raw
// composite of zeros.
FileBytes Psd(std::int32_t w, std::int32_t h, int depth) {
  // The height comes before the width in this header. The 3 at offset 12 is the channel count, the
  // 3 at offset 24 the RGB colour mode.
  FileBytes b(26, 0);
  std::memcpy(b.data(), "8BPS", 4);
  PutBe16(&b[4], 1);
  PutBe16(&b[12], 3);
  PutBe32(&b[14], static_cast<std::uint32_t>(h));
  PutBe32(&b[18], static_cast<std::uint32_t>(w));
  PutBe16(&b[22], static_cast<std::uint32_t>(depth));
  PutBe16(&b[24], 3);
  // 12 bytes are three empty section lengths, 2 are the compression code (0 is raw), and 192 hold
  // three channels of 16 pixels at up to 4 bytes each. That is enough for a 4 x 4 picture at 32
  // bits, so the depth is the reason left for refusing it.
  b.resize(b.size() + 12 + 2 + 3 * 16 * 4, 0);
  return b;
}

struct Damage {
  const char* name;
  const char* file;  // the name decides what "not a ... file" says
  // A function and not ready bytes: the savers then run inside the test body, and a failed
  // expectation in Written counts against that case.
  std::function<FileBytes()> bytes;
  const char* reason;  // part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Damage. Without it a failing case is printed as a raw byte dump.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class ReaderRefusal : public ::testing::TestWithParam<Damage> {};

TEST_P(ReaderRefusal, NamesTheCause) {
  const Damage& d = GetParam();
  TempDir dir;
  const std::string path = dir.Path(d.file);
  WriteBytes(path, d.bytes());
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> image(registry.Load(CdnString::FromUtf8(path)));
  // A non-fatal check, so that the message is still examined when an image does come back; the
  // unique_ptr then frees it.
  EXPECT_EQ(image, nullptr);
  const std::string why = registry.GetLastError();
  EXPECT_FALSE(why.empty());
  // A substring is enough, which leaves the readers free to add details around the reason.
  EXPECT_NE(why.find(d.reason), std::string::npos) << "message: " << why;
}

// The names become parts of test names, so they must be unique and made of letters, digits and
// underscores. The "too large" files carry little or no pixel data, yet the size is the expected
// reason, so a reader has to check the size before it misses the data.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReaderRefusal,
    ::testing::Values(
        Damage{"PngTruncated", "a.png", [] { return Cut(Written(CdnPNGSaver(), PixelColor, 64, 64), 300); },
               "truncated"},
        Damage{"PngTooLarge", "a.png", [] { return PngHeader(100000, 100000, 8, 2); },
               "image too large: 100000 x 100000"},
        Damage{"PngBadDepth", "a.png", [] { return PngHeader(4, 4, 4, 2); }, "bit depth"},
        Damage{"PngNotPng", "a.png", [] { return AsBytes("just some text, no picture"); }, "not a PNG file"},
        Damage{"JpegTruncated", "a.jpg", [] { return Cut(Written(CdnJPGSaver(), PixelColor, 64, 64), 700); },
               "truncated"},
        Damage{"JpegTooLarge", "a.jpg",
               [] { return JpegWithSize(Written(CdnJPGSaver(), PixelColor, 16, 16), 60000, 60000); },
               "image too large: 60000 x 60000"},
        Damage{"JpegDamagedTables", "a.jpg", [] { return Cut(Written(CdnJPGSaver(), PixelGray8, 8, 8), 30); },
               "truncated"},
        Damage{"BmpBadDepth", "a.bmp", [] { return Bmp(4, 4, 16, 64); }, "unsupported bit depth 16"},
        Damage{"BmpTooLarge", "a.bmp", [] { return Bmp(100000, 100000, 24, 64); }, "image too large: 100000 x 100000"},
        Damage{"BmpTruncated", "a.bmp", [] { return Bmp(100, 100, 24, 100); }, "truncated"},
        Damage{"TgaBadDepth", "a.tga",
               [] {
                 // Byte 16 of a TGA header is the pixel depth; the rest of the file stays as the
                 // saver wrote it.
                 FileBytes b = Written(CdnTGASaver(), PixelColor, 8, 8);
                 b[16] = 15;
                 return b;
               },
               "unsupported bit depth 15"},
        Damage{"TgaTruncated", "a.tga", [] { return Cut(Written(CdnTGASaver(), PixelColor, 64, 64), 400); },
               "truncated"},
        Damage{"PnmTooLarge", "a.pgm", [] { return AsBytes("P5\n100000 100000\n255\n"); },
               "image too large: 100000 x 100000"},
        Damage{"PnmSixteenBits", "a.pgm", [] { return AsBytes("P5\n4 4\n65535\n"); }, "unsupported bit depth 16"},
        Damage{"PnmTruncated", "a.ppm", [] { return AsBytes("P6\n4 4\n255\nabc"); }, "truncated"},
        Damage{"PsdThirtyTwoBits", "a.psd", [] { return Psd(4, 4, 32); }, "unsupported bit depth 32"},
        Damage{"PsdTooLarge", "a.psd", [] { return Psd(400000, 400000, 8); }, "image too large: 400000 x 400000"},
        Damage{"HdrTruncated", "a.hdr", [] { return Cut(Written(CdnHDRSaver(), PixelRGBA32, 64, 64), 120); },
               "truncated"},
        Damage{"TiffTruncated", "a.tif", [] { return Cut(Written(CdnTIFFSaver(), PixelColor, 64, 64), 2000); },
               "Can not read TIFF directory"},
        Damage{"PictTruncated", "a.pic", [] { return Cut(Written(CdnPICTSaver(), PixelColor, 64, 64), 300); }, "end"},
        Damage{"EmptyFile", "a.png", [] { return FileBytes{}; }, "empty file"},
        Damage{"UnknownContents", "a.dat", [] { return AsBytes("\x01\x02 nothing known"); },
               "not an image file of a known format"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Both loads go through one registry on purpose: the first leaves a reason behind, and the second
// must remove it. A fresh registry would not show that.
TEST(ReaderRefusal, MissingFileAndSuccessClearsTheReason) {
  TempDir dir;
  CpdnLoaderList registry;
  EXPECT_EQ(registry.Load(CdnString::FromUtf8(dir.Path("none.png"))), nullptr);
  EXPECT_NE(registry.GetLastError().find("cannot open the file"), std::string::npos) << registry.GetLastError();
  const std::string good = dir.Path("good.png");
  WriteBytes(good, Written(CdnPNGSaver(), PixelColor, 8, 8));
  std::unique_ptr<CdnImage> image(registry.Load(CdnString::FromUtf8(good)));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(registry.GetLastError().empty());
}

}  // namespace
