// Camera information of photos whose Exif data exiftool wrote, against the
// estimate rules and exiftool's own raw values.
#include "ImagingTestSupport.h"
#include "framework/tests/ExternalResultCache.h"

#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/camera/CdnCameraSensorTable.h"
#include "imaging/camera/CdnExifTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace zp;

using namespace imaging_test;

namespace {

struct PhotoCase {
  const char* name;
  const char* container;  // "jpg" (convert's JFIF + exiftool's Exif) or "tif" (big-endian)
  // The arguments go to the shell as they are, so values with blanks bring their own quotes. A #
  // after a tag name makes exiftool store the raw number, here 2 for inches and 3 for centimetres.
  const char* tags;       // exiftool arguments
  // The source of the estimate that ReadCameraInfo is expected to return.
  int code;
  // The expected focal length in 35 mm terms, as stored in the TagFocal35 entry.
  double focal35;
};

// The expected values follow from the tags. Guesses multiply the focal length by 5 below 12 mm and
// by 2 from 12 mm on, so 10 gives 50 and 12 gives 24. The focal plane cases scale by 24 mm over
// the sensor height: 3000 pixels at 4000 per inch are 19.05 mm, and 18 * 24 / 19.05 is 22.677;
// 2000 pixels at 1000 per centimetre are 20 mm and give 21.6. A 35 mm value of 0 counts as absent.
const PhotoCase kPhotos[] = {
    {"exif35mm", "jpg", "-Model=NIKON -FocalLength=5 -FocalLengthIn35mmFormat=28", Exif35mm, 28},
    {"zero35mmUsesTable", "jpg", "'-Model=Canon PowerShot SD990 IS' -FocalLength=10 -FocalLengthIn35mmFormat=0",
     SensorTable, 57},
    {"tableTiff", "tif", "'-Model=Canon PowerShot SD990 IS' -FocalLength=10", SensorTable, 57},
    {"trailingBlankNotInTable", "jpg", "'-Model=Canon PowerShot SD990 IS ' -FocalLength=10", FocalGuess, 50},
    {"zeroFocalInTable", "jpg", "'-Model=NIKON D60' -FocalLength=0", FallbackFocal, 34},
    {"guessBelow12", "jpg", "-Model=Unknown -FocalLength=10", FocalGuess, 50},
    {"guessFrom12", "tif", "-Model=Unknown -FocalLength=12", FocalGuess, 24},
    {"focalPlaneInches", "jpg",
     "-Model=Unknown -FocalLength=18 -FocalPlaneXResolution=4000 -FocalPlaneResolutionUnit#=2 "
     "-ExifImageWidth=4000 -ExifImageHeight=3000",
     FocalPlane, 22.677},
    {"focalPlaneCentimetresTiff", "tif",
     "-Model=Unknown -FocalLength=18 -FocalPlaneXResolution=1000 -FocalPlaneResolutionUnit#=3 "
     "-ExifImageWidth=3000 -ExifImageHeight=2000",
     FocalPlane, 21.6},
    {"focalPlaneUnknownUnitGuesses", "jpg",
     "-Model=Unknown -FocalLength=18 -FocalPlaneXResolution=4000 -FocalPlaneResolutionUnit#=9 "
     "-ExifImageWidth=4000 -ExifImageHeight=3000",
     FocalGuess, 36},
    {"noFocal", "jpg", "-Model=Unknown", NoFocal, 35},
    {"noFocalTiff", "tif", "-Make=Someone", NoFocal, 35},
};

// gtest finds this overload by the argument's type and prints the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

// "Tag: value" lines of exiftool -n -s -s into a map.
std::map<std::string, std::string> ExiftoolValues(TempDir& dir, const std::string& file) {
  const std::string out = dir.Path("values.txt");
  // With -n values are printed as plain numbers, which the comparisons below need. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(dntest::RunExternal("exiftool -n -s -s -Model -FocalLength -FocalLengthIn35mmFormat "
                                "-FocalPlaneXResolution -FocalPlaneResolutionUnit -ExifImageWidth "
                                "-ExifImageHeight " +
                                    Quote(file) + " > " + Quote(out),
                                {file}, {out})
                .status,
            0);
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadText(out));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    // A tag the photo lacks has no line and so no entry here, which lets the test compare presence
    // as well as values. The split is at the first colon and blank, so a later one stays in the
    // value.
    if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return values;
}

class CameraInfo : public ::testing::TestWithParam<PhotoCase> {
protected:
  static void SetUpTestSuite() {
    // The rows are added when the table is empty; the Radiance test below makes the same check, so
    // whichever runs first fills the table and the other leaves it as it is.
    if (CameraSensorRowCount() == 0) AddBuiltInCameraSensors();
  }
  std::string MakePhoto(const PhotoCase& c) {
    const std::string file = dir.Path(std::string(c.name) + "." + c.container);
    // The picture is made first without camera data and exiftool then writes the tags into it. The
    // TIFF byte order is forced to big-endian, so that one byte order check serves both
    // containers.
    const std::string make = std::string(c.container) == "jpg"
                                 ? "convert -size 48x32 xc:gray " + Quote(file)
                                 : "convert -size 48x32 xc:gray -define tiff:endian=msb -compress none " + Quote(file);
    EXPECT_EQ(dntest::RunExternal(make, {}, {file}).status, 0);
    // Without -overwrite_original exiftool would leave a backup copy next to the photo; the two -q
    // options silence its messages and warnings.
    EXPECT_EQ(dntest::RunExternal("exiftool -q -q -overwrite_original " + std::string(c.tags) + " " + Quote(file),
                                  {file}, {file})
                  .status,
              0);
    return file;
  }
  TempDir dir;
};

TEST_P(CameraInfo, EstimateAndSourceFollowTheRulesAndRawTagsAgreeWithExiftool) {
  const PhotoCase& c = GetParam();
  const std::string file = MakePhoto(c);
  CdnExifTagList list;
  EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(file), list), c.code);
  double focal35 = 0;
  ASSERT_TRUE(GetExifReal(list, TagFocal35, focal35));
  // The estimate is kept as a fraction, 22677/1000 for the inch case, so the table's rounded
  // decimals match this closely.
  EXPECT_NEAR(focal35, c.focal35, 1e-9);
  ASSERT_FALSE(list.entries.empty());
  // The byte order entry leads the list and carries its answer in count: 0 for big-endian, 1 for
  // little-endian.
  EXPECT_EQ(list.entries.front().tag, TagByteOrder);
  EXPECT_EQ(list.entries.front().count, 0) << "the fixtures hold big-endian data";

  const auto tool = ExiftoolValues(dir, file);
  // exiftool's names differ from the tag names here: its ExifImageWidth and ExifImageHeight are
  // the pixel dimension tags.
  const std::pair<const char*, int> ints[] = {{"FocalLengthIn35mmFormat", TagFocalLengthIn35mmFilm},
                                              {"FocalPlaneResolutionUnit", TagFocalPlaneResolutionUnit},
                                              {"ExifImageWidth", TagPixelXDimension},
                                              {"ExifImageHeight", TagPixelYDimension}};
  for (const auto& [name, tag] : ints) {
    int value = 0;
    const bool have = GetExifInt(list, tag, value);
    // Presence must agree both ways, so a value that is made up fails just like one that is lost.
    // The lookup below is guarded as well, since at() throws for a missing key and EXPECT does not
    // stop the test.
    EXPECT_EQ(have, tool.count(name) == 1) << name;
    if (have && tool.count(name)) {
      EXPECT_EQ(std::to_string(value), tool.at(name)) << name;
    }
  }
  const std::pair<const char*, int> reals[] = {{"FocalLength", TagFocalLength},
                                               {"FocalPlaneXResolution", TagFocalPlaneXResolution}};
  for (const auto& [name, tag] : reals) {
    double value = 0;
    const bool have = GetExifReal(list, tag, value);
    EXPECT_EQ(have, tool.count(name) == 1) << name;
    if (have && tool.count(name)) {
      // The fixtures use whole numbers, so exiftool's printed text keeps the full value.
      EXPECT_DOUBLE_EQ(value, std::stod(tool.at(name))) << name;
    }
  }
  CdnString model;
  // One fixture sets just the maker and has no model to compare.
  if (tool.count("Model")) {
    ASSERT_TRUE(GetExifString(list, TagModel, model));
    // exiftool prints values without trailing blanks.
    std::string ours = model.ToUtf8();
    // Our reader keeps the trailing blank of the fixture that has one, and for that reason the
    // table lookup misses it; the blank is removed here for the comparison alone.
    while (!ours.empty() && ours.back() == ' ')
      ours.pop_back();
    EXPECT_EQ(ours, tool.at("Model"));
  }
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Photos, CameraInfo, ::testing::ValuesIn(kPhotos),
                         [](const auto& info) { return std::string(info.param.name); });

// Little-endian TIFF: the byte order entry says so, and values decode.
TEST(CameraInfoFiles, LittleEndianTiffAndExifAfterOtherSegments) {
  TempDir dir;
  const std::string tif = dir.Path("le.tif");
  ASSERT_EQ(dntest::RunExternal("convert -size 16x16 xc:white -define tiff:endian=lsb " + Quote(tif), {}, {tif}).status,
            0);
  ASSERT_EQ(
      dntest::RunExternal("exiftool -q -q -overwrite_original -FocalLength=12 " + Quote(tif), {tif}, {tif}).status, 0);
  CdnExifTagList list;
  // With 12 mm and no model the estimate falls through to the guess, which shows that the rational
  // was decoded in the right byte order.
  EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(tif), list), FocalGuess);
  EXPECT_EQ(list.entries.front().count, 1);

  // Exif behind a comment segment is not found by this reader.
  const std::string jpg = dir.Path("late.jpg");
  ASSERT_EQ(dntest::RunExternal("convert -size 16x16 xc:white " + Quote(jpg), {}, {jpg}).status, 0);
  ASSERT_EQ(
      dntest::RunExternal("exiftool -q -q -overwrite_original -FocalLength=12 " + Quote(jpg), {jpg}, {jpg}).status, 0);
  auto bytes = ReadBytes(jpg);
  // Two bytes of start marker, two of the JFIF marker and a segment of 16 end at byte 20. If the
  // next marker is not Exif, the insertion below would test something else, so the test stops
  // here.
  ASSERT_EQ(bytes[20], 0xFF);
  ASSERT_EQ(bytes[21], 0xE1);  // Exif right after the 16-byte JFIF segment
  // The length of 4 counts its own two bytes and the two letters, as JPEG segment lengths do.
  const std::vector<std::uint8_t> comment = {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'};
  // Exif offsets count from its own TIFF header, so moving the segment by six bytes leaves its
  // data intact; what changes is its place in the file.
  bytes.insert(bytes.begin() + 20, comment.begin(), comment.end());
  WriteBytes(jpg, bytes);
  CdnExifTagList late;
  EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(jpg), late), Failed);
}

// Damaged directories: counts and offsets beyond the file fail the read.
TEST(CameraInfoFiles, OutOfFileCountsAndOffsetsFail) {
  TempDir dir;
  // Builds a big-endian TIFF of 48 bytes with two entries: a Model entry with the type, count and
  // offset under test, then a sound FocalLength. That one comes second, so reading it proves that
  // the reader got past the first.
  auto tiff = [](std::uint32_t count, std::uint32_t offset, std::uint16_t type) {
    std::vector<std::uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2};
    auto put16 = [&b](std::uint16_t v) {
      b.push_back(v >> 8);
      b.push_back(v & 0xFF);
    };
    auto put32 = [&b](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8)
        b.push_back((v >> s) & 0xFF);
    };
    put16(0x0110);
    put16(type);
    put32(count);
    put32(offset);
    put16(0x920A);
    put16(5);
    put32(1);
    put32(40);  // FocalLength 35/1 at 40
    // A next directory offset of 0 ends the chain.
    put32(0);
    // Header, entry count, two entries and the next offset take 38 bytes; the padding brings the
    // fraction to 40, where its entry points.
    while (b.size() < 40)
      b.push_back(0);
    put32(35);
    put32(1);
    return b;
  };
  struct Case {
    const char* name;
    std::uint32_t count, offset;
    std::uint16_t type;
    bool ok;
  };
  // Four characters fit into the entry itself, so the sound case needs no data elsewhere. Type 2
  // has one byte per element: the third case asks for 100 bytes far behind the end. Entries of
  // type 13 or 0 must be skipped without their count and offset being judged, however wild they
  // are.
  const Case cases[] = {
      {"sound", 4, 0, 2, true},
      {"hugeCount", 0x7FFFFFF0, 8, 2, false},
      {"offsetPastEnd", 100, 0xFFFFFF00, 2, false},
      {"unknownTypePassedOver", 0xFFFFFFFF, 0xFFFFFFFF, 13, true},
      {"typeZeroPassedOver", 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".tif");
    WriteBytes(path, tiff(c.count, c.offset, c.type));
    CdnExifTagList list;
    EXPECT_EQ(ReadExifTags(CdnString::FromUtf8(path), list), c.ok) << c.name;
    double focal = 0;
    // The list is looked at after a successful read; for the failing cases the result alone is
    // checked.
    if (c.ok) {
      EXPECT_TRUE(GetExifReal(list, TagFocalLength, focal)) << c.name;
      EXPECT_EQ(focal, 35.0) << c.name;
    }
  }
}

// Entries pointing many times at the same bytes must not load more than the
// file holds: a small file could otherwise ask for terabytes.
TEST(CameraInfoFiles, EntriesSharingTheirDataFailTheRead) {
  TempDir dir;
  constexpr std::uint32_t kBlock = 64 * 1024;
  // IFD0 at 8 with the given (offset, count) UNDEFINED entries and FocalLength
  // 35/1, then two blocks of kBlock bytes.
  auto tiff = [](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values) {
    std::vector<std::uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto put16 = [&b](std::uint32_t v) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    };
    auto put32 = [&b](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<std::uint8_t>((v >> s) & 0xFF));
    };
    // The header takes 8 bytes, the entry count 2, each entry 12 and the next offset 4. With two
    // values plus FocalLength the fraction is at 50 and the blocks start at 58.
    const std::uint32_t focalAt = 8 + 2 + 12 * static_cast<std::uint32_t>(values.size() + 1) + 4;
    const std::uint32_t dataAt = focalAt + 8;
    put16(static_cast<std::uint32_t>(values.size() + 1));
    put16(0x920A);
    put16(5);
    put32(1);
    put32(focalAt);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Numbering from 0xC000 keeps the tags in ascending order behind 0x920A, as TIFF asks, and
      // gives each value a tag to be found by.
      put16(0xC000 + static_cast<std::uint32_t>(i));
      // Type 7 has one byte per element, so the count is the size in bytes.
      put16(7);
      put32(values[i].second);
      // The offsets in values count from the first block; the file needs them from its start.
      put32(dataAt + values[i].first);
    }
    put32(0);
    // These eight bytes land at focalAt because the directory has just ended there.
    put32(35);
    put32(1);
    b.resize(b.size() + 2 * kBlock, 0x5A);
    return b;
  };
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> apart = {{0, kBlock}, {kBlock, kBlock}};
  // 64 entries of 128 KiB ask for 8 MiB from a file of about 129 KiB. Each range lies inside the
  // file, so a check of single entries would let them pass; what must fail is their sum.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shared(64, {0, 2 * kBlock});
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> values;
    bool ok;
  };
  const Case cases[] = {{"apart", apart, true}, {"shared", shared, false}};
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".tif");
    WriteBytes(path, tiff(c.values));
    CdnExifTagList list;
    EXPECT_EQ(ReadExifTags(CdnString::FromUtf8(path), list), c.ok) << c.name;
    CdnExifTagList camera;
    // FocalLength is present without a model, so the sound file ends in the guess, while the
    // failed read carries through to the camera information.
    EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(path), camera), c.ok ? FocalGuess : Failed) << c.name;
    if (c.ok) {
      // 0xC001 is the second entry; its full size shows that separate blocks are loaded whole.
      EXPECT_EQ(FindExifTag(list, 0xC001)->value.size(), kBlock) << c.name;
    }
  }
}

TEST(ExifTagList, SettersGettersAndRationals) {
  CdnExifTagList list;
  SetExifShort(list, 0x100, ExifShort, 7);
  EXPECT_TRUE(list.entries.empty()) << "no byte order: setters do nothing";
  InitExifTagList(list);
  // Decimals become fractions in lowest terms: 28.8 is 288/10 and reduces to 144/5, while
  // 22677/1000 has no common factor.
  const std::pair<double, std::pair<int, int>> reals[] = {
      {28.8, {144, 5}}, {17.5, {35, 2}}, {34.56, {864, 25}}, {22.677, {22677, 1000}}, {48, {48, 1}}};
  for (const auto& [x, fraction] : reals) {
    // The tag is set again in each round and found by its number, so a new value must replace the
    // old one or the later rounds would read the first fraction.
    SetExifReal(list, TagFocal35, ExifRational, x);
    const CdnExifTag* e = FindExifTag(list, TagFocal35);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(DecodeUnsigned(false, 4, e->value.data()), fraction.first) << x;
    // A rational is eight bytes, the numerator first and the denominator four bytes on.
    EXPECT_EQ(DecodeUnsigned(false, 4, e->value.data() + 4), fraction.second) << x;
  }
  // A string under a numeric type is ignored and no entry is made, so the lookup must come back
  // null.
  SetExifString(list, TagModel, ExifShort, CdnString("ignored"));
  EXPECT_EQ(FindExifTag(list, TagModel), nullptr);
  SetExifString(list, TagModel, ExifAscii, CdnString("NIKON D60"));
  CdnString model;
  ASSERT_TRUE(GetExifString(list, TagModel, model));
  EXPECT_EQ(model.ToUtf8(), "NIKON D60");
  // Nine characters and the closing NUL.
  EXPECT_EQ(FindExifTag(list, TagModel)->count, 10);
  // Three bytes without a NUL give those three characters.
  CdnExifTag raw{0x131, ExifAscii, 3, {'a', 'b', 'c', 'd'}};
  // The entry is added by hand because SetExifString counts a NUL. The fourth byte lies past the
  // count of 3 and must not show up in the text.
  list.entries.push_back(raw);
  ASSERT_TRUE(GetExifString(list, 0x131, model));
  EXPECT_EQ(model.ToUtf8(), "abc");
  SetExifShort(list, 0x100, ExifShort, 65535);
  int v = 0;
  ASSERT_TRUE(GetExifInt(list, 0x100, v));
  EXPECT_EQ(v, 65535);
  // 65535 is 0xFFFF, the same two bytes in either byte order, and means -1 when taken as signed.
  EXPECT_EQ(DecodeSigned(true, 2, FindExifTag(list, 0x100)->value.data()), -1);
}

// Radiance photos: camera keys give the focal length; only the lower-case
// ".hdr" ending is tried.
TEST(CameraInfoFiles, RadianceHeaderCameraKeys) {
  if (CameraSensorRowCount() == 0) AddBuiltInCameraSensors();
  TempDir dir;
  // The empty line ends the header, and the size line announces a single pixel, so the file is
  // complete with the four RGBE bytes added below.
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nFOCAL_LENGTH=5.9\nCAMERA=iPhone\n\n-Y 1 +X 1\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (std::uint8_t b : {128, 128, 128, 129})
    bytes.push_back(b);
  WriteBytes(dir.Path("photo.hdr"), bytes);
  // Both files hold the same bytes, so a different result can come from the name alone.
  WriteBytes(dir.Path("photo.HDR"), bytes);
  CdnExifTagList list;
  EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(dir.Path("photo.hdr")), list), Radiance);
  double focal = 0, focal35 = 0;
  ASSERT_TRUE(GetExifReal(list, TagFocalLength, focal));
  // The stored focal length is cut to a whole number, but the estimate below still works from 5.9:
  // 9.62 * 5.9 is about 56.76, where 5 would give 48.1.
  EXPECT_EQ(focal, 5.0);
  ASSERT_TRUE(GetExifReal(list, TagFocal35, focal35));
  EXPECT_NEAR(focal35, 9.62 * 5.9f, 1e-3);
  CdnString model;
  ASSERT_TRUE(GetExifString(list, TagModel, model));
  EXPECT_EQ(model.ToUtf8(), "iPhone");
  CdnExifTagList upper;
  EXPECT_EQ(ReadCameraInfo(CdnString::FromUtf8(dir.Path("photo.HDR")), upper), Failed);
}

}  // namespace
