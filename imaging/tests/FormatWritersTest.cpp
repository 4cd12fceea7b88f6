// The TIFF, TGA, PNM and PIC writers: layouts, read back by our readers and
// by identify; Kesh and PIC files round-trip through our readers.
#include "ImagingTestSupport.h"

#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/writers/CdnPNMSaver.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/TIFFLoader.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPixelConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

using namespace zp;

using namespace imaging_test;

namespace {

// A raster of the kind with every byte of its pixels set from a pattern.
std::unique_ptr<CdnImage> Pattern(int kind, int w, int h) {
  // Clears the raster first, so row padding the pattern loop does not reach holds no stray values.
  std::unique_ptr<CdnImage> image(NewClearedRaster(kind, w, h));
  // Counts pixel bytes only: 19 pixels of three bytes give 57, whatever the raster's row stride
  // is.
  const std::size_t row = static_cast<std::size_t>(w) * PixelBytesOfKind(kind);
  for (int y = 0; y < h; ++y)
    for (std::size_t i = 0; i < row; ++i)
      image->GetRow(y)[i] = static_cast<std::uint8_t>((i * 7 + y * 13 + i / 3) & 0xFF);
  // Arbitrary bytes could form NaN or huge floats, so float rasters get ordinary values instead,
  // negative ones included: x 4, y 1 gives -0.46.
  if (kind == PixelGrayFloat)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<float*>(image->GetRow(y))[x] = 0.01f * x - 0.5f * y;
  return image;
}

// Answers width and height as identify prints them, such as "19 7". The format has no line end, so
// callers compare the text exactly. A non-zero exit, also from a missing tool, gives "failed",
// which matches no size. Each call overwrites the same identify.txt in the test's folder.
std::string Identify(TempDir& dir, const std::string& file) {
  const std::string out = dir.Path("identify.txt");
  if (Shell("identify -format '%w %h' " + Quote(file) + " > " + Quote(out) + " 2>/dev/null") != 0) return "failed";
  return ReadText(out);
}

TEST(TiffWriter, EveryKindAndCompressionRoundTrips) {
  TempDir dir;
  const int kinds[] = {PixelGray8, PixelColor, PixelRGBA, PixelGray16, PixelColor16, PixelRGBA16, PixelGrayFloat};
  for (int compression : {0, 1, 2}) {
    for (int kind : kinds) {
      // 19 pixels make rows of 19 or 57 bytes for the 8-bit grey and colour kinds, not multiples
      // of four, so a reader or writer that mixes up row length and stride shows up here.
      const auto image = Pattern(kind, 19, 7);
      const std::string path = dir.Path("k" + std::to_string(kind) + "c" + std::to_string(compression) + ".tif");
      CdnTIFFSaver saver;
      saver.SetCompression(compression);
      ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(path))) << kind;
      CpdnLoaderList loaders;
      std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
      ASSERT_NE(back, nullptr) << kind << " " << compression;
      // The kind has to survive as well as the bytes: a 16-bit or float file read back as 8-bit
      // would be a failure even if it looked right.
      EXPECT_EQ(back->GetPixelKind(), kind);
      EXPECT_EQ(RasterBytes(*back), RasterBytes(*image)) << kind << " " << compression;
      EXPECT_EQ(Identify(dir, path), "19 7") << kind;
    }
  }
  // Tile kinds and missing folders are refused.
  CdnTIFFSaver saver;
  // Begin itself answers false for the tile kind, before any rows are offered.
  EXPECT_FALSE(saver.Begin(PixelTileColor, 4, 4, CdnString::FromUtf8(dir.Path("tile.tif"))));
  const auto image = Pattern(PixelColor, 4, 4);
  // Here the kind is fine and only the path is bad, so this covers the failure to create the file.
  EXPECT_FALSE(saver.Save(image.get(), CdnString("/no/such/folder/x.tif")));
}

TEST(TiffWriter, TagsAsTiffdumpShowsThem) {
  TempDir dir;
  // present and absent hold pieces of tiffdump's text. A tag is matched with its number, type,
  // count and value, so a tag written with the wrong type fails too.
  struct Case {
    int kind;
    int compression;
    std::vector<std::string> present, absent;
  };
  // The cases tie SetCompression to the file: 0 gives Compression 1, 1 gives 5 (LZW) and 2 gives
  // 32773 (PackBits). ExtraSamples belongs only to the kind with alpha, and SampleFormat only to
  // floats, where 3 means IEEE floating point.
  const Case cases[] = {
      {PixelRGBA,
       1,
       {"ImageWidth (256)", "ImageLength (257)", "BitsPerSample (258)", "Compression (259) SHORT (3) 1<5>",
        "Photometric (262) SHORT (3) 1<2>", "Orientation (274) SHORT (3) 1<1>", "SamplesPerPixel (277) SHORT (3) 1<4>",
        "FillOrder (266) SHORT (3) 1<1>", "PlanarConfig (284) SHORT (3) 1<1>", "ExtraSamples (338) SHORT (3) 1<2>",
        "RowsPerStrip (278)"},
       {"SampleFormat", "XResolution", "Software"}},
      {PixelGrayFloat,
       2,
       {"Compression (259) SHORT (3) 1<32773>", "SampleFormat (339) SHORT (3) 1<3>",
        "BitsPerSample (258) SHORT (3) 1<32>", "Photometric (262) SHORT (3) 1<1>"},
       {"ExtraSamples"}},
      {PixelColor16,
       0,
       {"Compression (259) SHORT (3) 1<1>", "BitsPerSample (258) SHORT (3) 3<16 16 16>"},
       {"ExtraSamples", "SampleFormat"}},
  };
  for (const Case& c : cases) {
    const auto image = Pattern(c.kind, 8, 3);
    const std::string path = dir.Path("t.tif"), dump = dir.Path("t.txt");
    CdnTIFFSaver saver;
    saver.SetCompression(c.compression);
    ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(path)));
    // ASSERT stops here when tiffdump is missing or rejects the file; otherwise the absent tags
    // would pass against an empty dump.
    ASSERT_EQ(Shell("tiffdump " + Quote(path) + " > " + Quote(dump)), 0);
    const std::string text = ReadText(dump);
    for (const auto& tag : c.present)
      EXPECT_NE(text.find(tag), std::string::npos) << tag << "\n" << text;
    for (const auto& tag : c.absent)
      EXPECT_EQ(text.find(tag), std::string::npos) << tag;
  }
}

TEST(TiffWriter, FloatRgbaToneMappedAndRowsInPieces) {
  TempDir dir;
  CdnImageRGBA32 hdr(6, 1, 1);
  // Equal red, green and blue keep channel order out of this check. The values run from mid grey
  // to well past what a byte can show.
  const float values[6] = {0.18f, 0.5f, 1.0f, 2.0f, 2.1f, 5.0f};
  for (int x = 0; x < 6; ++x)
    hdr.At(x, 0) = CdnRGBA32{values[x], values[x], values[x], x == 0 ? 0.5f : 1.7f};
  const std::string path = dir.Path("hdr.tif");
  CdnTIFFSaver saver;
  ASSERT_TRUE(saver.Save(&hdr, CdnString::FromUtf8(path)));
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetPixelKind(), PixelRGBA);
  // The wanted bytes fit 184 * v^(1/2.2), cut at 255: 0.5 gives 134, 1.0 gives 184, 2.0 gives 252,
  // and 2.1 would give about 258 and so ends at 255.
  const int want[6] = {84, 134, 184, 252, 255, 255};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(back->GetRow(0)[4 * x], want[x]) << x;
    // Alpha skips the tone curve: 0.5 comes back as 128, not 134, and 1.7 is cut to 255.
    EXPECT_EQ(back->GetRow(0)[4 * x + 3], x == 0 ? 128 : 255) << x;
  }

  // Rows in pieces: -1 appends after the counter, a given first row sets it.
  const auto a = Pattern(PixelGray8, 5, 10), b = Pattern(PixelGray8, 5, 10);
  // b becomes flat 200 while a keeps the pattern, so a block of rows written to the wrong place is
  // visible.
  for (int y = 0; y < 10; ++y)
    std::memset(b->GetRow(y), 200, 5);
  const std::string rows = dir.Path("rows.tif");
  // The saver that finished a whole Save is used again, now for a file of 40 rows fed ten at a
  // time between Begin and End.
  ASSERT_TRUE(saver.Begin(PixelGray8, 5, 40, CdnString::FromUtf8(rows)));
  // The four calls fill rows 0-9, 10-19, 20-29 and 30-39 with a, b, b, a. After two appends the
  // counter stands at 20, so the explicit 20 and 30 continue in order.
  EXPECT_TRUE(saver.WriteRows(a.get(), -1, nullptr));
  EXPECT_TRUE(saver.WriteRows(b.get(), -1, nullptr));
  EXPECT_TRUE(saver.WriteRows(b.get(), 20, nullptr));
  EXPECT_TRUE(saver.WriteRows(a.get(), 30, nullptr));
  const auto colour = Pattern(PixelColor, 5, 10);
  // The refused piece must leave the file usable: End still succeeds and all 40 rows read back
  // below.
  EXPECT_FALSE(saver.WriteRows(colour.get(), -1, nullptr)) << "another kind";
  EXPECT_TRUE(saver.End());
  std::unique_ptr<CdnImage> all(loaders.Load(CdnString::FromUtf8(rows)));
  ASSERT_NE(all, nullptr);
  for (int y = 0; y < 40; ++y) {
    const CdnImage& source = y < 10 || y >= 30 ? *a : *b;
    EXPECT_EQ(std::memcmp(all->GetRow(y), source.GetRow(y % 10), 5), 0) << y;
  }
  // Line reading through the TIFF reader.
  TIFFLoader lines;
  // The header carries just the little-endian mark, and Accept is satisfied with that; the rows
  // come from the path given beside it.
  unsigned char header[256] = {'I', 'I'};
  ASSERT_TRUE(lines.Accept(nullptr, header, CdnString::FromUtf8(rows)));
  ASSERT_TRUE(lines.BeginLines(0));
  CdnImageGray8 line(5, 1, 1);
  // Row 12 lies in the first b block, hence 200.
  ASSERT_TRUE(lines.ReadLine(12, &line));
  EXPECT_EQ(line.GetRow(0)[0], 200);
  // Rows run from 0 to 39, so 40 is the first one out of range.
  EXPECT_FALSE(lines.ReadLine(40, &line));
  CdnImageGray8 wide(6, 1, 1);
  // The target line must be as wide as the file: 6 pixels against 5 is refused.
  EXPECT_FALSE(lines.ReadLine(0, &wide));
  EXPECT_TRUE(lines.EndLines());
  // Lines can be read only between BeginLines and EndLines.
  EXPECT_FALSE(lines.ReadLine(0, &line));
}

TEST(TgaWriter, SizeFooterAndPackets) {
  TempDir dir;
  CdnImageColor image(3, 2, 1);
  for (int x = 0; x < 3; ++x) {
    image.At(x, 0) = CdnColor{1, 2, 3};
    // The first byte differs per column and from row 0, so the first stored pixel byte tells which
    // row was written first.
    image.At(x, 1) = CdnColor{static_cast<std::uint8_t>(10 + x), 20, 30};
  }
  const std::string path = dir.Path("small.tga");
  CdnTGASaver saver;
  ASSERT_TRUE(saver.Save(&image, CdnString::FromUtf8(path)));
  const auto bytes = ReadBytes(path);
  // 18 bytes of header, 18 of pixels (3 x 2 x 3, uncompressed), 495 of extension area and 26 of
  // footer make 557.
  ASSERT_EQ(bytes.size(), 557u);
  // The footer opens with the offset of the extension area, which follows the pixels at 18 + 18 =
  // 36.
  EXPECT_EQ(Le32(&bytes[557 - 26]), 36u);
  EXPECT_EQ(bytes[18], 10) << "bottom row first";
  // The signature takes the last 18 bytes; the final one is its terminating zero, left out of the
  // comparison.
  EXPECT_EQ(std::string(bytes.end() - 18, bytes.end() - 1), "TRUEVISION-XFILE.");
  // 426 is where the extension area keeps its software ID.
  EXPECT_EQ(std::string(&bytes[36 + 426], &bytes[36 + 426] + 8), "Brinmark");
  EXPECT_EQ(Identify(dir, path), "3 2");

  const std::uint8_t a = 1, b = 2, c = 3;
  struct Case {
    std::vector<std::uint8_t> row, packets;
  };
  std::vector<std::uint8_t> same130(130, 7), same129(129, 7), different(200);
  for (int i = 0; i < 200; ++i)
    different[i] = static_cast<std::uint8_t>(i);
  // 200 different pixels exceed the 128 a packet can hold, so they split into raw packets of 128
  // and 72, with headers 127 and 71.
  std::vector<std::uint8_t> raw200 = {127};
  raw200.insert(raw200.end(), different.begin(), different.begin() + 128);
  raw200.push_back(71);
  raw200.insert(raw200.end(), different.begin() + 128, different.end());
  // A packet header is the count less one, plus 128 for a run: three a give 130, a lone b gives 0
  // (raw), two c give 129. A run of 130 splits into 128 and 2, so 255 and 129; a run of 129 leaves
  // one pixel, stored raw.
  const Case cases[] = {
      {{a, a, a, b, c, c}, {130, a, 0, b, 129, c}},
      {same130, {255, 7, 129, 7}},
      {same129, {255, 7, 0, 7}},
      {different, raw200},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CdnTGASaver::EncodeRow(k.row.data(), static_cast<int>(k.row.size()), 1), k.packets);
  // Three-byte pixels compare whole pixels.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 1, 2, 3, 1, 2, 4};
  EXPECT_EQ(CdnTGASaver::EncodeRow(rgb.data(), 3, 3), (std::vector<std::uint8_t>{129, 1, 2, 3, 0, 1, 2, 4}));
}

TEST(SmallWriters, ReadBackByOurReadersAndIdentify) {
  TempDir dir;
  struct Case {
    const char* name;
    int kind;
    int readKind;
    bool rle;
  };
  // readKind is what our reader returns, which can be less than was written: 16-bit TGA and PNM
  // come back as 8-bit colour, PNM without its alpha, and a grey PIC comes back as colour.
  const Case cases[] = {
      {"grey.tga", PixelGray8, PixelGray8, false},    {"grey.rle.tga", PixelGray8, PixelGray8, true},
      {"rgb.tga", PixelColor, PixelColor, true},      {"rgba.tga", PixelRGBA, PixelRGBA, true},
      {"rgb16.tga", PixelColor16, PixelColor, false}, {"grey.pnm", PixelGray8, PixelGray8, false},
      {"rgb.pnm", PixelColor, PixelColor, false},     {"rgba16.pnm", PixelRGBA16, PixelColor, false},
      {"rgb.pic", PixelColor, PixelColor, false},     {"rgba.pic", PixelRGBA, PixelRGBA, false},
      {"grey.pic", PixelGray8, PixelColor, false},
  };
  for (const Case& c : cases) {
    // 131 is past the 128-pixel packet limit, so each compressed TGA row needs at least two
    // packets.
    const auto image = Pattern(c.kind, 131, 5);
    const std::string path = dir.Path(c.name);
    const std::string name = c.name;
    std::unique_ptr<CdnImageSaver> saver;
    if (name.ends_with(".tga")) {
      auto tga = std::make_unique<CdnTGASaver>();
      tga->SetCompression(c.rle);
      saver = std::move(tga);
    } else if (name.ends_with(".pnm")) {
      saver = std::make_unique<CdnPNMSaver>();
    } else {
      saver = std::make_unique<CdnPICTSaver>();
    }
    ASSERT_TRUE(saver->Save(image.get(), CdnString::FromUtf8(path))) << name;
    CpdnLoaderList loaders;
    std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
    ASSERT_NE(back, nullptr) << name;
    EXPECT_EQ(back->GetPixelKind(), c.readKind) << name;
    // Where the kinds differ, the model's own conversion is the yardstick, so a writer must narrow
    // 16-bit values exactly as MakeConvertedImage does.
    std::unique_ptr<CdnImage> want(image->GetPixelKind() == c.readKind ? image->Clone()
                                                                       : MakeConvertedImage(c.readKind, *image));
    EXPECT_EQ(RasterBytes(*back), RasterBytes(*want)) << name;
    if (!name.ends_with(".pic")) {
      EXPECT_EQ(Identify(dir, path), "131 5") << name;
    }
  }
  // Float and tile kinds are refused by the 8-bit writers.
  CdnImageFloat f(2, 2, 1);
  CdnTGASaver tga;
  CdnPNMSaver pnm;
  CdnPICTSaver pic;
  EXPECT_FALSE(tga.Save(&f, CdnString::FromUtf8(dir.Path("f.tga"))));
  EXPECT_FALSE(pnm.Save(&f, CdnString::FromUtf8(dir.Path("f.pnm"))));
  EXPECT_FALSE(pic.Save(&f, CdnString::FromUtf8(dir.Path("f.pic"))));
  CdnImageColor small(2, 2, 1);
  // On Linux /dev/full opens normally but fails writes for lack of space. So small a file may sit
  // in a stream buffer until it is flushed, so Save has to notice that late failure too.
  EXPECT_FALSE(tga.Save(&small, CdnString("/dev/full")));
  EXPECT_FALSE(pnm.Save(&small, CdnString("/dev/full")));
}

}  // namespace
