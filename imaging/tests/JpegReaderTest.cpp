// The JPEG reader through the registry, against the JPEG library's own tools
// on fixtures made at run time.
#include "ImagingTestSupport.h"

#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/JPGLoader.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace imaging_jpeg_reader_test {
namespace {

// Makes JPEG fixtures with command-line tools, loads them through CpdnLoaderList and compares the
// pixels with what djpeg writes for the same file. A case table supplies the shell command and the
// expected pixel kind; Expand fills in the paths, and Make or MakeLarge runs the command once per
// suite and hands back the file. The files live in a static folder that has to exist before a path
// is asked for, so the suite's set-up comes first. Further tests feed cut, damaged, renamed and
// unsupported files, where a load has to return null, and the last two check the registry itself.
struct ReaderCase {
  const char* name;
  const char* make;  // shell command; {in} is the source PPM, {out} the JPEG
  // Kind the loaded raster must report; it also decides between 3 bytes per pixel and 1 in the
  // size check.
  int kind;
};

// Names serve as file names and as test name suffixes, so they must be unique and made of letters,
// digits or underscores. With a repeated name Make would hand out the first case's file for both.
const ReaderCase kCases[] = {
    {"baseline420", "cjpeg -quality 90 {in} > {out}", PixelColor},
    {"baseline422", "cjpeg -sample 2x1 {in} > {out}", PixelColor},
    {"baseline444", "cjpeg -sample 1x1 -quality 95 {in} > {out}", PixelColor},
    {"baseline440", "cjpeg -sample 1x2 {in} > {out}", PixelColor},
    {"progressive", "cjpeg -progressive {in} > {out}", PixelColor},
    {"restarts", "cjpeg -restart 1 {in} > {out}", PixelColor},
    {"grey", "cjpeg -grayscale {in} > {out}", PixelGray8},
    {"greyProgressive", "cjpeg -grayscale -progressive {in} > {out}", PixelGray8},
    {"otherEncoder", "convert {in} -quality 80 {out}", PixelColor},
    // An EXIF block turning the picture a quarter: the rows come as stored.
    {"exifOrientation", "cjpeg -quality 90 {in} > {out} && exiftool -q -overwrite_original -n -Orientation=6 {out}",
     PixelColor},
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Takes the command by value and edits that copy. A placeholder may occur more than once: the
// exifOrientation command uses {out} for cjpeg and again for exiftool.
std::string Expand(std::string text, const std::string& in, const std::string& out) {
  // The first element fixes the pair type for the list, which lets the second be written as a bare
  // brace pair.
  for (const auto& [key, value] : {std::pair{std::string("{in}"), in}, {"{out}", out}}) {
    // The search starts again from the front after each replacement, so it ends only because the
    // inserted paths do not contain the placeholder themselves.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  return text;
}

class JpegFixtures : public ::testing::Test {
public:
  // Runs once for each suite built on this fixture, the derived ones included, so each suite works
  // in a new folder with its own source picture.
  static void SetUpTestSuite() {
    dir = new TempDir;
    // Odd sizes: rows need padding and the last MCUs are partial.
    ASSERT_EQ(Shell("convert -size 203x157 -seed 3 plasma:red-blue -depth 8 " + Quote(Source())), 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    // Cleared so that the next suite does not start with a pointer to the deleted folder.
    dir = nullptr;
  }
  static std::string Source() { return dir->Path("photo.ppm"); }
  // Several tests ask for the same case; the encoder runs for the first of them and the rest share
  // the file. Tests that need altered bytes therefore write them under another name.
  static std::string Make(const ReaderCase& c) {
    const std::string out = dir->Path(std::string(c.name) + ".jpg");
    // An empty read is taken to mean that the file has not been made yet.
    if (ReadBytes(out).empty()) {
      // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
      EXPECT_EQ(Shell(Expand(c.make, Quote(Source()), Quote(out))), 0) << c.make;
    }
    return out;
  }
  static CdnString Path(const std::string& p) { return CdnString::FromUtf8(p); }
  static TempDir* dir;
};
TempDir* JpegFixtures::dir = nullptr;

class JpegReader : public JpegFixtures, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(JpegReader, SizeMatchesIdentifyAndPixelsMatchDjpeg) {
  const ReaderCase& c = GetParam();
  const std::string file = Make(c);

  int identW = 0, identH = 0;
  {
    // Shell hands back just the exit status, so the output of identify takes the way through a
    // file.
    const std::string sizes = dir->Path(std::string(c.name) + ".size");
    ASSERT_EQ(Shell("identify -format '%w %h' " + Quote(file) + " > " + Quote(sizes)), 0);
    FILE* f = std::fopen(sizes.c_str(), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fscanf(f, "%d %d", &identW, &identH), 2);
    std::fclose(f);
  }
  CpdnLoaderList registry;
  int w = 0, h = 0, bytes = 0;
  ASSERT_TRUE(registry.GetSize(Path(file), w, h));
  EXPECT_EQ(w, identW);
  EXPECT_EQ(h, identH);
  ASSERT_TRUE(registry.GetByteSize(Path(file), bytes));
  const int bpp = c.kind == PixelColor ? 3 : 1;
  // Rows are padded to a multiple of 4 bytes. At width 203 a colour row has 609 bytes and takes
  // 612, a grey one has 203 and takes 204; times 157 rows that gives 96084 and 32028.
  EXPECT_EQ(bytes, (w * bpp + 3) / 4 * 4 * h);

  std::unique_ptr<CdnImage> image(registry.Load(Path(file)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelKind(), c.kind);
  const std::string reference = dir->Path(std::string(c.name) + ".pnm");
  ASSERT_EQ(Shell("djpeg -pnm " + Quote(file) + " > " + Quote(reference)), 0);
  const Pnm expected = ReadPnm(reference);
  const Pnm got = ToPnm(*image);
  EXPECT_EQ(got.width, expected.width);
  EXPECT_EQ(got.height, expected.height);
  EXPECT_EQ(got.channels, expected.channels);
  // Compared as a plain bool, so a mismatch prints the message rather than sample values.
  EXPECT_TRUE(got.data == expected.data) << "decoded pixels differ from djpeg";
}

// The full load serves as the reference here: each region must equal the same rectangle copied out
// of it, in kind, size and pixels.
TEST_P(JpegReader, RegionsEqualCropsOfTheFullLoad) {
  const std::string file = Make(GetParam());
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> full(registry.Load(Path(file)));
  ASSERT_NE(full, nullptr);
  const int W = full->GetWidth(), H = full->GetHeight();
  struct Rect {
    int x, y, w, h;
  };
  // Whole picture, starts inside and across MCU rows, the last row and column.
  const Rect rects[] = {{0, 0, W, H},           {0, 0, 1, 1},   {5, 7, 40, 9},   {17, 15, 100, 33},
                        {W - 13, H - 1, 13, 1}, {0, 16, W, 16}, {101, 77, 0, 5}, {W - 1, 0, 1, H}};
  // The zero-width rectangle at 101,77 belongs to the valid ones: LoadRegion must return a raster
  // for it, not null.
  for (const Rect& r : rects) {
    SCOPED_TRACE(::testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    std::unique_ptr<CdnImage> region(registry.LoadRegion(Path(file), r.x, r.y, r.w, r.h));
    ASSERT_NE(region, nullptr);
    std::unique_ptr<CdnImage> crop(full->CopyRegion(r.x, r.y, r.w, r.h, nullptr));
    EXPECT_EQ(region->GetPixelKind(), full->GetPixelKind());
    EXPECT_EQ(region->GetWidth(), crop->GetWidth());
    EXPECT_EQ(region->GetHeight(), crop->GetHeight());
    EXPECT_TRUE(ToPnm(*region).data == ToPnm(*crop).data);
  }
  // Mostly one step too far: 204 columns of 203, a full width starting at column 1, row 157 where
  // 156 is the last. A negative origin or width is refused too, and nothing is clipped to fit.
  const Rect outside[] = {{0, 0, W + 1, 1}, {1, 0, W, 1}, {0, H, 1, 1}, {-1, 0, 2, 2}, {0, 0, -1, 3}};
  for (const Rect& r : outside)
    EXPECT_EQ(registry.LoadRegion(Path(file), r.x, r.y, r.w, r.h), nullptr)
        << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// The JPEG library itself only warns when data ends early and fills up the rest of the picture, so
// a cut file turns into a failure only if the reader treats it as one.
TEST_P(JpegReader, FileCutShortIsAFailure) {
  const std::string file = Make(GetParam());
  auto bytes = ReadBytes(file);
  const std::string cut = dir->Path(std::string(GetParam().name) + "-cut.jpg");
  for (std::size_t keep : {bytes.size() / 2, bytes.size() - 40}) {
    WriteBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
    CpdnLoaderList registry;
    EXPECT_EQ(registry.Load(Path(cut)), nullptr) << "kept " << keep << " bytes";
    // A complete load gives a raster of the size and kind the cut file announces, which makes it a
    // candidate for reuse. The failing load must not delete it, since the unique_ptr still owns
    // it.
    std::unique_ptr<CdnImage> into(registry.Load(Path(file)));
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(registry.Load(Path(cut), into.get()), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures of a megapixel and more decode in bands on several threads: the
// pixels must be those of one decoder, for every sampling, at band edges
// inside the picture, and a cut file still fails.
class LargeJpeg : public JpegFixtures, public ::testing::WithParamInterface<ReaderCase> {
public:
  // The source is scaled to 1203x1029, about 1.24 million pixels, which puts it above the
  // megapixel mark. It is made once and shared by the cases of this suite.
  static std::string MakeLarge(const ReaderCase& c) {
    const std::string source = dir->Path("large.ppm");
    if (ReadBytes(source).empty()) {
      // Odd sizes: the last MCU row and column are partial.
      EXPECT_EQ(Shell("convert -size 301x257 -seed 5 plasma:fractal -depth 8 -resize 1203x1029! " + Quote(source)), 0);
    }
    const std::string out = dir->Path(std::string("large-") + c.name + ".jpg");
    if (ReadBytes(out).empty()) {
      EXPECT_EQ(Shell(Expand(c.make, Quote(source), Quote(out))), 0) << c.make;
    }
    return out;
  }
};

const ReaderCase kLargeCases[] = {
    {"baseline420", "cjpeg -quality 90 {in} > {out}", PixelColor},
    {"baseline422", "cjpeg -sample 2x1 {in} > {out}", PixelColor},
    {"baseline440", "cjpeg -sample 1x2 {in} > {out}", PixelColor},
    {"baseline444", "cjpeg -sample 1x1 {in} > {out}", PixelColor},
    {"restarts", "cjpeg -restart 3 {in} > {out}", PixelColor},
    {"grey", "cjpeg -grayscale {in} > {out}", PixelGray8},
    {"progressive", "cjpeg -progressive {in} > {out}", PixelColor},
    {"otherEncoder", "convert {in} -quality 85 -sampling-factor 2x2 {out}", PixelColor},
};

TEST_P(LargeJpeg, PixelsMatchDjpegAndCutFilesFail) {
  const ReaderCase& c = GetParam();
  const std::string file = MakeLarge(c);
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> image(registry.Load(Path(file)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetPixelKind(), c.kind);
  // djpeg decodes the picture as one stream, so a seam between bands would show up as a
  // difference.
  const std::string reference = dir->Path(std::string("large-") + c.name + ".pnm");
  ASSERT_EQ(Shell("djpeg -pnm " + Quote(file) + " > " + Quote(reference)), 0);
  const Pnm expected = ReadPnm(reference);
  const Pnm got = ToPnm(*image);
  EXPECT_EQ(got.width, 1203);
  EXPECT_EQ(got.height, 1029);
  EXPECT_EQ(got.width, expected.width);
  EXPECT_EQ(got.height, expected.height);
  EXPECT_TRUE(got.data == expected.data) << "decoded pixels differ from djpeg";

  // Cut in the first band's data, in the last band's and just before the end.
  const auto bytes = ReadBytes(file);
  const std::string cut = dir->Path(std::string("large-") + c.name + "-cut.jpg");
  for (std::size_t keep : {bytes.size() / 5, bytes.size() * 4 / 5, bytes.size() - 20}) {
    WriteBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
    EXPECT_EQ(registry.Load(Path(cut)), nullptr) << "kept " << keep << " bytes";
    // A null result alone is not enough: the reason must be the truncation. The registry is the
    // one that has just loaded the whole file, so the text has to come from the latest call.
    EXPECT_EQ(registry.GetLastError(), "truncated") << "kept " << keep << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LargeJpeg, ::testing::ValuesIn(kLargeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A four-component file still gets its size and a colour description, while both ways of loading
// it return null.
TEST_F(JpegFixtures, CmykIsDescribedButNotDecoded) {
  const std::string file = dir->Path("cmyk.jpg");
  ASSERT_EQ(Shell("convert " + Quote(Source()) + " -colorspace CMYK " + Quote(file)), 0);
  CpdnLoaderList registry;
  CpdnImageInfo info;
  ASSERT_TRUE(registry.GetInfo(Path(file), &info));
  EXPECT_EQ(info.pixelKind, PixelColor);
  EXPECT_EQ(info.width, 203);
  // The size of the colour raster, not of four components: 203 * 3 = 609 bytes, padded to 612 per
  // row.
  EXPECT_EQ(info.byteSize, 612 * 157);
  // GetInfo answers from a record whose known flag is set without needing the file, so the flag
  // must stay off for this picture.
  EXPECT_FALSE(info.known);
  EXPECT_EQ(registry.Load(Path(file)), nullptr);
  EXPECT_EQ(registry.LoadRegion(Path(file), 0, 0, 4, 4), nullptr);
}

TEST_F(JpegFixtures, RecognisedByContentNotByName) {
  const std::string file = Make(kCases[0]);
  // Non-ASCII bytes, blanks, a quote and a wrong extension in one name. The blank after the last
  // escape matters: a hex digit there would be read as part of the escape.
  const std::string renamed = dir->Path("\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe with ' quote.png");
  WriteBytes(renamed, ReadBytes(file));
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> image(registry.Load(Path(renamed)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 203);
  EXPECT_FALSE(registry.LastHasLayerMask());

  // Other content under a JPEG name: read by what it is (a PPM here), or by
  // no reader at all.
  const std::string ppmAsJpeg = dir->Path("photo.jpg");
  WriteBytes(ppmAsJpeg, ReadBytes(Source()));
  std::unique_ptr<CdnImage> ppm(registry.Load(Path(ppmAsJpeg)));
  ASSERT_NE(ppm, nullptr);
  EXPECT_EQ(ppm->GetWidth(), 203);
  const std::string textAsJpeg = dir->Path("text.jpg");
  const std::string text = "neither a picture nor anything else\n";
  WriteBytes(textAsJpeg, std::vector<std::uint8_t>(text.begin(), text.end()));
  // Marker values: a GetSize that fails must leave the caller's width as it was.
  int w = -7, h = -7;
  EXPECT_EQ(registry.Load(Path(textAsJpeg)), nullptr);
  EXPECT_FALSE(registry.GetSize(Path(textAsJpeg), w, h));
  EXPECT_EQ(w, -7);
  EXPECT_EQ(registry.Load(CdnString()), nullptr);
  EXPECT_EQ(registry.Load(Path(dir->Path("missing.jpg"))), nullptr);
}

TEST_F(JpegFixtures, IntoIsReusedOnlyWhenSizeAndKindMatch) {
  const std::string file = Make(kCases[0]);
  CpdnLoaderList registry;
  CdnImageColor same(203, 157, 1);
  // On reuse the caller's own pointer comes back. It points to a local here, so it must not go
  // into a unique_ptr.
  EXPECT_EQ(registry.Load(Path(file), &same), &same);
  EXPECT_NE(same.At(100, 100).red + same.At(100, 100).green + same.At(100, 100).blue, 0);

  // Same size but another kind: a new raster is returned, owned by the caller, and the one passed
  // in must not be written to.
  CdnImageGray8 otherKind(203, 157, 1);
  std::unique_ptr<CdnImage> made(registry.Load(Path(file), &otherKind));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made.get(), &otherKind);
  EXPECT_TRUE(otherKind.IsUniform());
}

TEST_F(JpegFixtures, DamagedAndOversizedHeadersFail) {
  CpdnLoaderList registry;
  const std::string garbage = dir->Path("garbage.jpg");
  // A valid start marker followed by filler without a marker behind it. The cast keeps the low
  // byte, so i = 7 gives 259 and stores 3.
  std::vector<std::uint8_t> bytes{0xFF, 0xD8};
  for (int i = 0; i < 500; ++i)
    bytes.push_back(static_cast<std::uint8_t>(i * 37));
  WriteBytes(garbage, bytes);
  EXPECT_EQ(registry.Load(Path(garbage)), nullptr);
  CpdnImageInfo info;
  EXPECT_FALSE(registry.GetInfo(Path(garbage), &info));

  // A frame header claiming 65500 x 65500 colour pixels (12.9 GB decoded).
  auto jpeg = ReadBytes(Make(kCases[0]));
  // Walks the segments from behind the two-byte start marker. A stored length counts its own two
  // bytes but not the marker, so length 16 at offset 2 leads to offset 20. The search works on a
  // baseline file, whose frame marker is 0xC0; a progressive one has another.
  std::size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
    sof += 2 + ((std::size_t{jpeg[sof + 2]} << 8) | jpeg[sof + 3]);
  ASSERT_LT(sof + 9, jpeg.size());
  // Height and width are big-endian pairs behind marker, length and precision byte; 0xFF * 256 +
  // 0xDC = 65500.
  jpeg[sof + 5] = 0xFF;  // height
  jpeg[sof + 6] = 0xDC;
  jpeg[sof + 7] = 0xFF;  // width
  jpeg[sof + 8] = 0xDC;
  // A new name, because the file the bytes came from is shared with other tests.
  const std::string huge = dir->Path("huge.jpg");
  WriteBytes(huge, jpeg);
  int w = 0, h = 0;
  EXPECT_FALSE(registry.GetSize(Path(huge), w, h));
  EXPECT_EQ(registry.Load(Path(huge)), nullptr);
  // Even a 10x10 region is refused, although it would need little memory itself.
  EXPECT_EQ(registry.LoadRegion(Path(huge), 0, 0, 10, 10), nullptr);
}

TEST(ReaderRegistry, HasTwelveSlotsWithJpegNinth) {
  CpdnLoaderList registry;
  CpdnImageInfo known;
  known.known = true;
  known.width = 7;
  EXPECT_TRUE(registry.GetInfo(CdnString("/no/such/file"), &known));  // answered from the record
  EXPECT_EQ(known.width, 7);
  // Slots count from 0, so the ninth is index 8 and index 12 is the first beyond the end.
  EXPECT_NE(dynamic_cast<JPGLoader*>(registry.GetLoader(8)), nullptr);
  EXPECT_EQ(registry.GetLoader(12), nullptr);
  EXPECT_EQ(registry.GetLoader(-1), nullptr);
}

TEST(ReaderRegistry, ReadBigEndian32) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Five bytes: the first call uses four, most significant first, and the second finds too few for
  // a value and returns 0.
  const unsigned char b[] = {0x12, 0x34, 0x56, 0x78, 0xFF};
  std::fwrite(b, 1, sizeof b, f);
  std::rewind(f);
  EXPECT_EQ(CpdnLoaderList::ReadBigEndian32(f), 0x12345678);
  EXPECT_EQ(CpdnLoaderList::ReadBigEndian32(f), 0);  // one byte left
  std::fclose(f);
}

}  // namespace
}  // namespace imaging_jpeg_reader_test
