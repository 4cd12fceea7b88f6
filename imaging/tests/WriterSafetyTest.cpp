// Writers never leave a partial file and never lose the file they replace:
// a raster they cannot write is refused before anything is created, a write
// that fails half-way (here: the process's file-size limit) keeps the old
// file, and a complete write replaces it without leaving anything beside it.
#include "ImagingTestSupport.h"

#include "framework/tests/DiskFaults.h"

#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/writers/CdnPNMSaver.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "imaging/sequences/CdnVideoCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <sys/resource.h>

using namespace zp;

using namespace imaging_test;

namespace {

// A raster of noise (so that no format compresses it much).
std::unique_ptr<CdnImage> SafetyNoise(int kind, int w, int h) {
  std::unique_ptr<CdnImage> image(NewClearedRaster(kind, w, h));
  std::mt19937 random(7);
  const std::size_t row = static_cast<std::size_t>(w) * PixelBytesOfKind(kind);
  for (int y = 0; y < h; ++y)
    for (std::size_t i = 0; i < row; ++i)
      image->GetRow(y)[i] = static_cast<std::uint8_t>(random());
  if (kind == PixelRGBA32)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 4 * w; ++x)
        reinterpret_cast<float*>(image->GetRow(y))[x] = static_cast<float>(random() % 1000) / 100.0f;
  return image;
}

const std::vector<std::uint8_t> kOldBytes = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

// The names in the folder (to find stray temporary files).
std::vector<std::string> SafetyListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes beyond `bytes` fail with EFBIG while it lives (instead of the
// signal that would end the process).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
  }

private:
  rlimit previous{};
  void (*previousHandler)(int) = nullptr;
};

struct WriterCase {
  const char* name;
  std::function<CdnImageSaver*()> make;
  int goodKind;
  int badKind;  // 0: every raster kind of this test is writable
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class WriterSafety : public ::testing::TestWithParam<WriterCase> {
protected:
  void SetUp() override {
    folder = dir.Path("out");
    std::filesystem::create_directory(folder);
    path = folder + "/picture";
    WriteBytes(path, kOldBytes);
    saver.reset(GetParam().make());
  }
  CdnString Target() const { return CdnString::FromUtf8(path); }

  TempDir dir;
  std::string folder, path;
  std::unique_ptr<CdnImageSaver> saver;
};

TEST_P(WriterSafety, RefusedRasterCreatesNothing) {
  const WriterCase& c = GetParam();
  if (c.badKind == 0) GTEST_SKIP() << "the writer takes every raster kind";
  const auto bad = SafetyNoise(c.badKind, 16, 8);
  EXPECT_FALSE(saver->Save(bad.get(), Target()));
  EXPECT_EQ(ReadBytes(path), kOldBytes);
  const std::string fresh = folder + "/fresh";
  EXPECT_FALSE(saver->Save(bad.get(), CdnString::FromUtf8(fresh)));
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(SafetyListing(folder), std::vector<std::string>{"picture"});
}

TEST_P(WriterSafety, FailedWriteKeepsTheOldFile) {
  const auto image = SafetyNoise(GetParam().goodKind, 256, 128);
  {
    FileSizeLimit limit(4096);
    EXPECT_FALSE(saver->Save(image.get(), Target()));
  }
  EXPECT_EQ(ReadBytes(path), kOldBytes);
  EXPECT_EQ(SafetyListing(folder), std::vector<std::string>{"picture"});
}

TEST_P(WriterSafety, CompleteWriteReplacesTheFile) {
  const auto image = SafetyNoise(GetParam().goodKind, 64, 32);
  ASSERT_TRUE(saver->Save(image.get(), Target()));
  EXPECT_GT(ReadBytes(path).size(), kOldBytes.size());
  EXPECT_EQ(SafetyListing(folder), std::vector<std::string>{"picture"});
  // A link is followed: the file it names is replaced, the link stays.
  const std::string link = folder + "/link";
  std::filesystem::create_symlink("picture", link);
  ASSERT_TRUE(saver->Save(image.get(), CdnString::FromUtf8(link)));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(SafetyListing(folder), (std::vector<std::string>{"link", "picture"}));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterSafety,
    ::testing::Values(WriterCase{"JPEG", [] { return new CdnJPGSaver; }, PixelColor, PixelGrayFloat},
                      WriterCase{"PNG", [] { return new CdnPNGSaver; }, PixelRGBA16, PixelGrayFloat},
                      WriterCase{"TIFF", [] { return new CdnTIFFSaver; }, PixelColor16, 0},
                      WriterCase{"HDR", [] { return new CdnHDRSaver; }, PixelRGBA32, PixelColor},
                      WriterCase{"TGA", [] { return new CdnTGASaver; }, PixelRGBA, PixelGrayFloat},
                      WriterCase{"PNM", [] { return new CdnPNMSaver; }, PixelColor, PixelGrayFloat},
                      WriterCase{"PICT", [] { return new CdnPICTSaver; }, PixelColor, PixelGrayFloat}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

const WriterCase kWriters[] = {
    {"JPEG", [] { return new CdnJPGSaver; }, PixelColor, PixelGrayFloat},
    {"PNG", [] { return new CdnPNGSaver; }, PixelRGBA16, PixelGrayFloat},
    {"TIFF", [] { return new CdnTIFFSaver; }, PixelColor16, 0},
    {"HDR", [] { return new CdnHDRSaver; }, PixelRGBA32, PixelColor},
    {"TGA", [] { return new CdnTGASaver; }, PixelRGBA, PixelGrayFloat},
    {"PNM", [] { return new CdnPNMSaver; }, PixelColor, PixelGrayFloat},
    {"PICT", [] { return new CdnPICTSaver; }, PixelColor, PixelGrayFloat},
};

using WriterFault = std::tuple<int, disk_faults::Case>;  // index into kWriters, the fault

class WriterDiskFaults : public ::testing::TestWithParam<WriterFault> {};

// Each writer on a full disk, a read-only folder, a missing folder and an
// output that is a folder, with and without an old file: Save fails with a
// reason naming the file, the old file is intact and nothing is left beside
// it. The picture is noise of
// more than 12 KB in every format.
TEST_P(WriterDiskFaults, FailAndLeaveTheOldFile) {
  const WriterCase& writer = kWriters[std::get<0>(GetParam())];
  const disk_faults::Case& fault = std::get<1>(GetParam());
  const auto image = SafetyNoise(writer.goodKind, 256, 128);
  const std::string old(kOldBytes.begin(), kOldBytes.end());
  TempDir dir;
  const disk_faults::Outcome outcome = disk_faults::Run(
      fault, dir.Path("faults"), "picture", old, [](const std::string&) {},
      [&](const std::string& destination) {
        std::unique_ptr<CdnImageSaver> saver(writer.make());
        const bool saved = saver->Save(image.get(), CdnString::FromUtf8(destination));
        return disk_faults::Answer{saved ? 0 : 1, saver->GetFailure()};
      });
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(fault, outcome, 1, "/picture: ", old);
}

TEST(WriterDiskFaultsFixture, EveryPictureIsLargerThanTheFreeSpace) {
  TempDir dir;
  for (const WriterCase& writer : kWriters) {
    const auto image = SafetyNoise(writer.goodKind, 256, 128);
    std::unique_ptr<CdnImageSaver> saver(writer.make());
    const std::string path = dir.Path(writer.name);
    ASSERT_TRUE(saver->Save(image.get(), CdnString::FromUtf8(path))) << writer.name;
    EXPECT_GT(std::filesystem::file_size(path), 12u * 1024 + 4096) << writer.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterDiskFaults,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWriters))),
                                            ::testing::ValuesIn(disk_faults::AllCases())),
                         [](const ::testing::TestParamInfo<WriterFault>& info) {
                           return std::string(kWriters[std::get<0>(info.param)].name) + "_" +
                                  std::get<1>(info.param).Name();
                         });

// A movie whose first frame cannot be written leaves no file and keeps the
// old one; a complete movie replaces it.
TEST(AviWriterSafety, FloatFrameLeavesNoFile) {
  TempDir dir;
  const std::string path = dir.Path("movie.avi");
  WriteBytes(path, kOldBytes);
  CdnAVISequenceSaver saver(CdnVideoCompressor::CodeDIB);
  ASSERT_EQ(saver.Open(CdnString::FromUtf8(path)), 0);
  const auto floats = SafetyNoise(PixelGrayFloat, 16, 8);
  EXPECT_NE(saver.AddFrame(floats.get()), 0);
  saver.Close();
  EXPECT_EQ(ReadBytes(path), kOldBytes);
  const std::string fresh = dir.Path("fresh.avi");
  ASSERT_EQ(saver.Open(CdnString::FromUtf8(fresh)), 0);
  EXPECT_NE(saver.Close(), 0);  // no frame: no movie
  EXPECT_FALSE(std::filesystem::exists(fresh));

  ASSERT_EQ(saver.Open(CdnString::FromUtf8(path)), 0);
  const auto frame = SafetyNoise(PixelColor, 16, 8);
  EXPECT_EQ(saver.AddFrame(frame.get()), 0);
  EXPECT_EQ(saver.Close(), 0);
  const std::vector<std::uint8_t> movie = ReadBytes(path);
  ASSERT_GT(movie.size(), 12u);
  EXPECT_EQ(std::string(movie.begin() + 8, movie.begin() + 12), "AVI ");
  EXPECT_EQ(SafetyListing(dir.Path("")).size(), 1u);
}

}  // namespace
