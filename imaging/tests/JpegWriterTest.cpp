// The JPEG writer against cjpeg on the same pixels, and its handling of the
// pixel kinds and settings.
#include "ImagingTestSupport.h"

#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnPixelConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

// Saves one picture through CdnJPGSaver and compares the files byte for byte with what cjpeg makes
// of the same pixels. Set-up writes a PPM and builds the colour raster from it, so both encoders
// start from equal samples. The tests then vary the pixel kind and the settings, and check that a
// refused save or a row-wise call leaves no file. Each test has its own folder, which makes plain
// file names enough.
class JpegWriter : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Shell("convert -size 150x101 -seed 5 plasma:green-yellow -depth 8 " + Quote(dir.Path("src.ppm"))), 0);
    colour = FromPnm(ReadPnm(dir.Path("src.ppm")));
  }
  CdnString Path(const std::string& name) const { return CdnString::FromUtf8(dir.Path(name)); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir.Path(name)); }

  TempDir dir;
  std::unique_ptr<CdnImage> colour;
};

TEST_F(JpegWriter, Quality85EqualsCjpegOnTheSamePixels) {
  // No quality is set, so this also pins the default: it has to match cjpeg at 85.
  CdnJPGSaver saver;
  ASSERT_TRUE(saver.Save(colour.get(), Path("ours.jpg")));
  ASSERT_EQ(Shell("cjpeg -quality 85 " + Quote(dir.Path("src.ppm")) + " > " + Quote(dir.Path("cjpeg.jpg"))), 0);
  EXPECT_TRUE(Bytes("ours.jpg") == Bytes("cjpeg.jpg"));
  EXPECT_EQ(JpegComponents(Bytes("ours.jpg")), 3);

  // Grey: a one-component file, again as cjpeg writes it.
  std::unique_ptr<CdnImage> grey(MakeConvertedImage(PixelGray8, *colour));
  // cjpeg gets the converted grey samples, not the colour source, so its own grey conversion plays
  // no part in the comparison.
  WritePnm(dir.Path("grey.pgm"), ToPnm(*grey));
  ASSERT_TRUE(saver.Save(grey.get(), Path("oursGrey.jpg")));
  ASSERT_EQ(Shell("cjpeg -quality 85 " + Quote(dir.Path("grey.pgm")) + " > " + Quote(dir.Path("cjpegGrey.jpg"))), 0);
  EXPECT_TRUE(Bytes("oursGrey.jpg") == Bytes("cjpegGrey.jpg"));
  EXPECT_EQ(JpegComponents(Bytes("oursGrey.jpg")), 1);

  // And it reads back with the pixels the library decodes.
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> back(registry.Load(Path("ours.jpg")));
  ASSERT_NE(back, nullptr);
  // Decoding cjpeg's file serves as well as decoding ours, because the two were found equal above.
  ASSERT_EQ(Shell("djpeg -pnm " + Quote(dir.Path("cjpeg.jpg")) + " > " + Quote(dir.Path("back.ppm"))), 0);
  EXPECT_TRUE(ToPnm(*back).data == ReadPnm(dir.Path("back.ppm")).data);
}

TEST_F(JpegWriter, OtherKindsAreWrittenThroughTheirConversion) {
  CdnJPGSaver saver;
  ASSERT_TRUE(saver.Save(colour.get(), Path("direct.jpg")));
  struct Case {
    int kind;
    int components;
    bool sameAsColour;  // the conversion back to 8 bits is exact
  };
  const Case cases[] = {{PixelRGBA, 3, true},
                        {PixelColor16, 3, true},
                        {PixelRGBA16, 3, true},
                        {PixelRGBA32, 3, false},
                        {PixelGray16, 1, false}};
  for (const Case& c : cases) {
    std::unique_ptr<CdnImage> image(MakeConvertedImage(c.kind, *colour));
    // The numeric kind goes into the file name, and the check after the loop relies on that for
    // kind8.jpg.
    const std::string name = "kind" + std::to_string(c.kind) + ".jpg";
    ASSERT_TRUE(saver.Save(image.get(), Path(name))) << c.kind;
    EXPECT_EQ(JpegComponents(Bytes(name)), c.components) << c.kind;
    if (c.sameAsColour) {
      EXPECT_TRUE(Bytes(name) == Bytes("direct.jpg")) << c.kind;
    }
    EXPECT_EQ(image->GetPixelKind(), c.kind);  // the caller's raster is untouched
  }
  // The 16-bit grey file is checked against the same two steps done by hand, colour to 16 bits and
  // then to 8. Going straight to 8 bits could round differently.
  std::unique_ptr<CdnImage> grey16(MakeConvertedImage(PixelGray16, *colour));
  std::unique_ptr<CdnImage> grey8(MakeConvertedImage(PixelGray8, *grey16));
  ASSERT_TRUE(saver.Save(grey8.get(), Path("grey8.jpg")));
  EXPECT_TRUE(Bytes("kind8.jpg") == Bytes("grey8.jpg"));

  // Float grey and tiles have no JPEG form: Save fails before any file is
  // made.
  CdnImageFloat floats(8, 8, 1);
  EXPECT_FALSE(saver.Save(&floats, Path("float.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("float.jpg")));
  EXPECT_FALSE(saver.Save(colour.get(), Path("no/such/folder.jpg")));
  EXPECT_FALSE(saver.Save(nullptr, Path("null.jpg")));
}

TEST_F(JpegWriter, SettingsReachTheEncoder) {
  // Out-of-range values are pulled to the nearest limit: quality 0 acts as 1 and 150 as 100,
  // smoothing 250 acts as 100 and -5 as none.
  CdnJPGSaver low, one, high, hundred, smooth, smoothMax, noSmooth, plain;
  low.SetQuality(0);
  one.SetQuality(1);
  high.SetQuality(150);
  hundred.SetQuality(100);
  smooth.SetSmoothing(250);
  smoothMax.SetSmoothing(100);
  noSmooth.SetSmoothing(-5);
  const std::pair<CdnJPGSaver*, const char*> savers[] = {
      {&low, "q0.jpg"},      {&one, "q1.jpg"},         {&high, "q150.jpg"},    {&hundred, "q100.jpg"},
      {&smooth, "s250.jpg"}, {&smoothMax, "s100.jpg"}, {&noSmooth, "sm5.jpg"}, {&plain, "plain.jpg"}};
  for (auto [saver, name] : savers)
    ASSERT_TRUE(saver->Save(colour.get(), Path(name))) << name;
  EXPECT_TRUE(Bytes("q0.jpg") == Bytes("q1.jpg"));
  EXPECT_TRUE(Bytes("q150.jpg") == Bytes("q100.jpg"));
  EXPECT_TRUE(Bytes("s250.jpg") == Bytes("s100.jpg"));
  // Shows that smoothing changes the file at all; otherwise the equalities around it would prove
  // nothing.
  EXPECT_FALSE(Bytes("s100.jpg") == Bytes("plain.jpg"));
  EXPECT_TRUE(Bytes("sm5.jpg") == Bytes("plain.jpg"));

  CdnJPGSaver configured;
  configured.SetQuality(70);
  configured.SetProgressive(true);
  configured.SetOptimize(true);
  configured.SetSmoothing(10);
  // Cloned after the four settings are made, so the copy has to carry them to produce the same
  // file.
  std::unique_ptr<CdnJPGSaver> clone(configured.Clone());
  ASSERT_TRUE(configured.Save(colour.get(), Path("configured.jpg")));
  ASSERT_TRUE(clone->Save(colour.get(), Path("clone.jpg")));
  EXPECT_TRUE(Bytes("configured.jpg") == Bytes("clone.jpg"));
  bool progressive = false;
  EXPECT_EQ(JpegComponents(Bytes("configured.jpg"), &progressive), 3);
  EXPECT_TRUE(progressive);
  ASSERT_EQ(Shell("cjpeg -quality 70 -progressive -optimize -smooth 10 " + Quote(dir.Path("src.ppm")) + " > " +
                  Quote(dir.Path("cjpegConfigured.jpg"))),
            0);
  EXPECT_TRUE(Bytes("configured.jpg") == Bytes("cjpegConfigured.jpg"));
}

TEST_F(JpegWriter, WritesOnlyWholeRasters) {
  CdnJPGSaver saver;
  // Row-wise writing is refused from the start: Begin, WriteRows and End each return false, and no
  // file appears. Save is the way to write a raster.
  EXPECT_FALSE(saver.Begin(PixelColor, 4, 4, Path("begin.jpg")));
  EXPECT_FALSE(saver.WriteRows(colour.get(), -1, nullptr));
  EXPECT_FALSE(saver.End());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("begin.jpg")));
}

}  // namespace
