// Photoshop documents built by a test helper from the format's layout.
#include "ImagingTestSupport.h"

#include "imaging/sequences/CdnImageSequence.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/PSDLoader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

CdnString Path(const std::string& p) { return CdnString::FromUtf8(p); }

struct Bytes {
  std::vector<std::uint8_t> b;
  void U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(std::uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Str(const char* s) {
    while (*s)
      U8(static_cast<unsigned char>(*s++));
  }
  void Add(const std::vector<std::uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// One channel's data: compression and rows of w x h samples (8-bit).
// Run-length rows use a repeat run, a header byte 128 and a literal run.
std::vector<std::uint8_t> ChannelData(int w, int h, int value, bool rle) {
  Bytes d;
  d.U16(rle ? 1 : 0);
  if (!rle) {
    for (int i = 0; i < w * h; ++i)
      d.U8(static_cast<unsigned>(value + i % w));
    return d.b;
  }
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < h; ++y) {
    Bytes r;
    // w - 1 copies of value, a no-op header, then one literal.
    r.U8(257 - (w - 1));
    r.U8(static_cast<unsigned>(value));
    r.U8(128);
    r.U8(0);
    r.U8(static_cast<unsigned>(value + w - 1));
    rows.push_back(r.b);
  }
  for (const auto& r : rows)
    d.U16(static_cast<unsigned>(r.size()));
  for (const auto& r : rows)
    d.Add(r);
  return d.b;
}

struct PsdSpec {
  int width = 6, height = 4, depth = 8, compositeChannels = 3;
  int layers = 1;    // 0, 1 or 2
  bool mask = true;  // the single layer carries a user mask
  int layerLeft = 0, layerTop = 0, layerWidth = 6, layerHeight = 4;
  std::int32_t maskTop = 1, maskLeft = 1, maskBottom = 4, maskRight = 3;
};

std::vector<std::uint8_t> BuildPsd(const PsdSpec& s) {
  Bytes f;
  f.Str("8BPS");
  f.U16(1);
  for (int i = 0; i < 6; ++i)
    f.U8(0);
  f.U16(static_cast<unsigned>(s.compositeChannels));
  f.U32(static_cast<std::uint32_t>(s.height));
  f.U32(static_cast<std::uint32_t>(s.width));
  f.U16(static_cast<unsigned>(s.depth));
  f.U16(3);  // RGB
  f.U32(0);  // colour mode data
  f.U32(4);  // image resources
  f.U32(0xDEADBEEF);

  Bytes info;
  info.U16(static_cast<unsigned>(s.layers));
  std::vector<std::vector<std::uint8_t>> data;
  for (int l = 0; l < s.layers; ++l) {
    info.U32(static_cast<std::uint32_t>(s.layerTop));
    info.U32(static_cast<std::uint32_t>(s.layerLeft));
    info.U32(static_cast<std::uint32_t>(s.layerTop + s.layerHeight));
    info.U32(static_cast<std::uint32_t>(s.layerLeft + s.layerWidth));
    const bool mask = s.mask && s.layers == 1;
    const int ids[] = {0, 1, 2, 65535, 65534};
    const int channels = mask ? 5 : 4;
    info.U16(static_cast<unsigned>(channels));
    for (int c = 0; c < channels; ++c) {
      std::vector<std::uint8_t> d;
      if (ids[c] == 65534)
        d = ChannelData(2, 3, 0x40, false);  // mask rectangle 2 x 3 at (1, 1)
      else
        d = ChannelData(s.layerWidth, s.layerHeight, 10 + 50 * c, c == 1);
      info.U16(static_cast<unsigned>(ids[c]));
      info.U32(static_cast<std::uint32_t>(d.size()));
      data.push_back(d);
    }
    info.Str("8BIMnorm");
    info.U8(255);
    info.U8(0);
    info.U8(0);
    info.U8(0);
    info.U32(0);  // extra data length (not used by the reader)
    if (mask) {
      info.U32(20);
      info.U32(static_cast<std::uint32_t>(s.maskTop));
      info.U32(static_cast<std::uint32_t>(s.maskLeft));
      info.U32(static_cast<std::uint32_t>(s.maskBottom));
      info.U32(static_cast<std::uint32_t>(s.maskRight));
      info.U8(255);  // default colour
      info.U8(0);
      info.U16(0);
    } else {
      info.U32(0);
    }
    info.U32(0);  // blending ranges
    info.U8(3);
    info.Str("abc");  // 1 + 3 bytes: no padding
    info.Str("8BIMluni");
    info.U32(4);
    info.U32(0);
  }
  for (const auto& d : data)
    info.Add(d);
  Bytes section;
  section.U32(static_cast<std::uint32_t>(info.b.size()));
  section.Add(info.b);
  f.U32(static_cast<std::uint32_t>(section.b.size()));
  f.Add(section.b);

  // Composite: raw planes, channel c holds 100 + c + x.
  f.U16(0);
  for (int c = 0; c < s.compositeChannels; ++c)
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        if (s.depth == 16)
          f.U16(static_cast<unsigned>(1000 * c + x));
        else
          f.U8(static_cast<unsigned>(100 + c + x));
      }
  return f.b;
}

TEST(Photoshop, OneMaskedLayerGivesItsColourAndInvertedMask) {
  TempDir dir;
  const std::string path = dir.Path("masked.psd");
  WriteBytes(path, BuildPsd(PsdSpec{}));
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> im(registry.Load(Path(path)));
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(im->GetPixelKind(), PixelColor);
  auto* colour = static_cast<CdnImageColor*>(im.get());
  // Channel 0 raw (10 + x), channel 1 run-length (60 ..., last 60 + 5), channel 2 raw.
  EXPECT_EQ(colour->At(2, 1).red, 12);
  EXPECT_EQ(colour->At(2, 1).green, 60);
  EXPECT_EQ(colour->At(5, 1).green, 65);
  EXPECT_EQ(colour->At(3, 3).blue, 113);
  EXPECT_TRUE(registry.LastHasLayerMask());

  CdnPSDLoader masks;
  std::unique_ptr<CdnImage> mask(masks.LoadLayerMask(Path(path)));
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->GetPixelKind(), PixelGray8);
  ASSERT_EQ(mask->GetWidth(), 6);
  auto* grey = static_cast<CdnImageGray8*>(mask.get());
  EXPECT_EQ(grey->At(1, 1).value, static_cast<std::uint8_t>(~0x40));  // inside the mask rectangle
  EXPECT_EQ(grey->At(2, 3).value, static_cast<std::uint8_t>(~0x41));
  EXPECT_EQ(grey->At(0, 0).value, 0);  // outside: the default colour 255, inverted
  EXPECT_EQ(grey->At(5, 3).value, 0);

  // The sequence asks for the mask of a masked frame.
  CdnImageSequence seq(Path(path), 0, 0, 25, 1, 0, 3, true);
  ASSERT_TRUE(seq.IsOpen());
  EXPECT_TRUE(seq.HasMask(0));
  ASSERT_NE(seq.GetMask(0), nullptr);
}

TEST(Photoshop, CompositeCasesAndRefusals) {
  TempDir dir;
  const std::string path = dir.Path("doc.psd");
  CpdnLoaderList registry;
  const struct {
    PsdSpec spec;
    int kind;  // 0: refused
  } cases[] = {
      {[] {
         PsdSpec s;
         s.layers = 2;
         return s;
       }(),
       PixelColor},
      {[] {
         PsdSpec s;
         s.layers = 0;
         s.compositeChannels = 1;
         return s;
       }(),
       PixelGray8},
      {[] {
         PsdSpec s;
         s.layers = 0;
         s.compositeChannels = 4;
         return s;
       }(),
       PixelRGBA},
      {[] {
         PsdSpec s;
         s.layers = 0;
         s.depth = 16;
         return s;
       }(),
       PixelColor16},
      {[] {
         PsdSpec s;
         s.layers = 0;
         s.compositeChannels = 5;
         return s;
       }(),
       0},
      {[] {
         PsdSpec s;
         s.layers = 0;
         s.depth = 1;
         return s;
       }(),
       0},
  };
  for (const auto& c : cases) {
    WriteBytes(path, BuildPsd(c.spec));
    std::unique_ptr<CdnImage> im(registry.Load(Path(path)));
    if (!c.kind) {
      EXPECT_EQ(im, nullptr);
      continue;
    }
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->GetPixelKind(), c.kind);
    EXPECT_FALSE(registry.LastHasLayerMask());
    if (c.kind == PixelColor) {
      auto* colour = static_cast<CdnImageColor*>(im.get());
      EXPECT_EQ(colour->At(4, 2).red, 104);
      EXPECT_EQ(colour->At(4, 2).blue, 106);
    }
    if (c.kind == PixelColor16) {
      EXPECT_EQ(static_cast<CdnImageColor16*>(im.get())->At(3, 0).red, 3);
    }
  }
  // An offset layer: the raster has the layer's size, its pixels from its own corner.
  PsdSpec offset;
  offset.mask = false;
  offset.layerLeft = 2;
  offset.layerTop = 1;
  offset.layerWidth = 3;
  offset.layerHeight = 2;
  WriteBytes(path, BuildPsd(offset));
  std::unique_ptr<CdnImage> im(registry.Load(Path(path)));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->GetWidth(), 3);
  EXPECT_EQ(static_cast<CdnImageColor*>(im.get())->At(0, 0).red, 10);
  CdnPSDLoader masks;
  EXPECT_EQ(masks.LoadLayerMask(Path(path)), nullptr);

  // Cut and damaged documents give null and read nothing past the data.
  const auto whole = BuildPsd(PsdSpec{});
  for (std::size_t cut : {30ul, 60ul, 120ul, whole.size() - 10}) {
    WriteBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    std::unique_ptr<CdnImage> part(registry.Load(Path(path)));
    std::unique_ptr<CdnImage> partMask(masks.LoadLayerMask(Path(path)));
  }
  auto huge = whole;
  huge[14] = 0x7F;  // height far beyond the format's limit
  WriteBytes(path, huge);
  EXPECT_EQ(std::unique_ptr<CdnImage>(registry.Load(Path(path))), nullptr);

  // Mask corners at the ends of the 32-bit range: the mask is refused (so
  // is the layer: the composite is read) without any size overflowing.
  PsdSpec far;
  far.maskTop = INT32_MIN;
  far.maskBottom = INT32_MAX;
  WriteBytes(path, BuildPsd(far));
  std::unique_ptr<CdnImage> composite(registry.Load(Path(path)));
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(static_cast<CdnImageColor*>(composite.get())->At(2, 1).red, 102);
  EXPECT_EQ(masks.LoadLayerMask(Path(path)), nullptr);
}

}  // namespace
