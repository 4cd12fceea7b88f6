// The metadata transplant onto a re-encoded copy, checked with exiftool and djpeg.
#include "ImagingTestSupport.h"
#include "framework/tests/ExternalResultCache.h"

#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/CdnJpegTransplant.h"
#include "imaging/files/readers/CpdnLoaderList.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zp;

using namespace imaging_test;

namespace {

// The metadata groups of exiftool -a -G1 (no file, JFIF or composite lines).
std::string Metadata(TempDir& dir, const std::string& file) {
  // Each call overwrites the same file, so the text is read back before returning. Its name must
  // not begin with "target", or FilesIn would count it.
  const std::string out = dir.Path("meta.txt");
  EXPECT_EQ(dntest::RunExternal("exiftool -a -G1 -s -IFD0:all -ExifIFD:all -IPTC:all -XMP:all -File:Comment " +
                                    Quote(file) + " > " + Quote(out),
                                {file}, {out})
                .status,
            0);
  return ReadText(out);
}

// Returns the whole PPM, header included, so comparing two results also compares the picture
// sizes.
std::string DecodedPixels(TempDir& dir, const std::string& file) {
  const std::string out = dir.Path("pixels.ppm");
  EXPECT_EQ(dntest::RunExternal("djpeg -ppm " + Quote(file) + " > " + Quote(out), {file}, {out}).status, 0);
  return ReadText(out);
}

// Files whose name starts with the target's (a temporary file would).
std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().filename().string().rfind("target", 0) == 0 ? 1 : 0;
  return n;
}

// Every test gets its own folder with a tagged source and a re-encoded target, so it may change
// both freely.
class Transplant : public ::testing::Test {
protected:
  // The order matters: the tags go into the source first, then the target is encoded from its
  // pixels. Tests that need the files unchanged read the target's bytes before they call the
  // transplant.
  void SetUp() override {
    source = dir.Path("source.jpg");
    target = dir.Path("target.jpg");
    ASSERT_EQ(
        dntest::RunExternal("convert -size 64x48 -seed 5 plasma:green-yellow " + Quote(source), {}, {source}).status,
        0);
    ASSERT_EQ(dntest::RunExternal("exiftool -q -q -overwrite_original -Model=TestCam -FocalLength=18 "
                                  "-IPTC:Keywords=alpha -IPTC:Caption-Abstract='A caption' "
                                  "-XMP-dc:Title='XMP title' -Comment='first comment' " +
                                      Quote(source),
                                  {source}, {source})
                  .status,
              0);
    // The upload's re-encoding: our reader and writer.
    CpdnLoaderList loaders;
    std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(source)));
    ASSERT_NE(image, nullptr);
    CdnJPGSaver saver;
    ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(target)));
  }
  TempDir dir;
  std::string source, target;
};

TEST_F(Transplant, MetadataMatchesSourcePixelsModeAndTimeKept) {
  // Mode and time are set to values a newly created file would hardly have, so a replacement that
  // fails to carry them over is noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(Shell("touch -d '2020-02-03 04:05:06' " + Quote(target)), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const std::string pixels = DecodedPixels(dir, target);
  // Counted before the call, so that a leftover beside the target shows as a higher number
  // afterwards.
  const std::size_t files = FilesIn(dir.Path(""));

  // The call prints the source's IPTC records to stdout, and the checks below read them from the
  // capture.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(CopyExifHeader(CdnString::FromUtf8(source), CdnString::FromUtf8(target)));
  const std::string listing = testing::internal::GetCapturedStdout();
  EXPECT_NE(listing.find("======= IPTC data: =======\n"), std::string::npos);
  EXPECT_NE(listing.find("Keywords      : alpha\n"), std::string::npos);
  EXPECT_NE(listing.find("Caption       : A caption\n"), std::string::npos);

  const std::string want = Metadata(dir, source);
  // These two guard the comparison that follows: without them two empty listings would count as
  // equal.
  EXPECT_NE(want.find("TestCam"), std::string::npos);
  EXPECT_NE(want.find("XMP title"), std::string::npos);
  EXPECT_EQ(Metadata(dir, target), want);
  EXPECT_EQ(DecodedPixels(dir, target), pixels);
  const auto bytes = ReadBytes(target);
  // Fatal, because the next checks index bytes 2 and 3, the marker right behind the start of the
  // image.
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xE1) << "Exif first, no JFIF segment";
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  // The mask drops the file type bits, which stat returns in the same field.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(FilesIn(dir.Path("")), files) << "no temporary file is left";
}

TEST_F(Transplant, PngOrMissingSourceLeavesTargetUntouched) {
  const std::string png = dir.Path("source.png");
  ASSERT_EQ(Shell("convert -size 8x8 xc:red " + Quote(png)), 0);
  const auto original = ReadBytes(target);
  const std::size_t files = FilesIn(dir.Path(""));
  // One source exists but is not a JPEG, the other does not exist. Both must return 0, say
  // something on stderr and leave the target byte for byte the same.
  for (const std::string& from : {png, dir.Path("missing.jpg")}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(TransplantExifHeader(from.c_str(), target.c_str()), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(ReadBytes(target), original);
    EXPECT_EQ(FilesIn(dir.Path("")), files);
  }
}

// A write that fails half-way (file size limit) leaves the photo as it was.
TEST_F(Transplant, FailedWriteKeepsThePhoto) {
  const auto original = ReadBytes(target);
  const std::size_t files = FilesIn(dir.Path(""));
  // The size limit holds for a whole process, so it is set in a child and the parent keeps writing
  // normally.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the code under test has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // 100 bytes are less than the finished photo needs, so writing it cannot succeed.
    const struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    // The result is not looked at; the parent judges by the files. The child then leaves through
    // _exit, which skips destructors: a normal end would remove the temporary folder the parent
    // still checks.
    TransplantExifHeader(source.c_str(), target.c_str());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Only a regular exit is asked for: a crash in the child would show up here as an end by signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadBytes(target), original);
  EXPECT_EQ(FilesIn(dir.Path("")), files);
}

TEST_F(Transplant, SourceWithoutExifGetsJfifAndOnlyFirstComment) {
  const std::string plain = dir.Path("plain.jpg");
  ASSERT_EQ(Shell("convert -size 8x8 xc:blue -density 72 -units PixelsPerInch " + Quote(plain)), 0);
  // Two comment segments right after the JFIF segment.
  auto bytes = ReadBytes(plain);
  // Each length of 5 counts its own two bytes and three letters.
  const std::vector<std::uint8_t> comments = {0xFF, 0xFE, 0, 5, 'o', 'n', 'e', 0xFF, 0xFE, 0, 5, 't', 'w', 'o'};
  // Offset 20 is the end of the JFIF segment: 2 bytes of start marker, 2 of segment marker and 16
  // of segment length.
  bytes.insert(bytes.begin() + 20, comments.begin(), comments.end());
  WriteBytes(plain, bytes);
  testing::internal::CaptureStdout();
  TransplantExifHeader(plain.c_str(), target.c_str());
  testing::internal::GetCapturedStdout();
  const auto out = ReadBytes(target);
  ASSERT_GT(out.size(), 30u);
  // Bytes 2 to 5 hold the first segment's marker and length; here it is the JFIF segment rather
  // than Exif.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 2, out.begin() + 6),
            (std::vector<std::uint8_t>{0xFF, 0xE0, 0, 16}));
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("one"), std::string::npos);
  EXPECT_EQ(text.find("\xFF\xFE\x00\x05two", 0, 8), std::string::npos);
}

TEST_F(Transplant, NamePatternAndConcurrentCallers) {
  // The name takes the place of &i and the rest of the pattern stays; a pattern without &i comes
  // back unchanged.
  EXPECT_EQ(ExpandNamePattern("/a/&i.src", "photo"), "/a/photo.src");
  EXPECT_EQ(ExpandNamePattern("plain", "photo"), "plain");
  // Upload workers call the transplant at the same time on their own files.
  std::vector<std::string> targets;
  for (int i = 0; i < 4; ++i) {
    targets.push_back(dir.Path("t" + std::to_string(i) + ".jpg"));
    std::filesystem::copy_file(target, targets.back());
  }
  // The capture covers the whole process, so it starts before the first thread and ends after the
  // last join.
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  // The list of targets is complete by now and each thread holds its own copy of the path. The
  // source is the one file they share, and it is only read.
  for (const auto& t : targets)
    threads.emplace_back([&, t] {
      // From the second round on the target already carries the metadata. The final listing must
      // still equal the source's, so a repeat has to replace segments, not add to them.
      for (int k = 0; k < 5; ++k)
        TransplantExifHeader(source.c_str(), t.c_str());
    });
  for (auto& t : threads)
    t.join();
  testing::internal::GetCapturedStdout();
  const std::string want = Metadata(dir, source);
  for (const auto& t : targets)
    EXPECT_EQ(Metadata(dir, t), want) << t;
}

TEST(TransplantScan, MalformedStreamsFailAndIptcListingIsBounded) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // In the first case the segment's length of 8 covers itself and six bytes, then one stray byte
  // follows and the file ends while the next marker is sought. In the second a length of 1 cannot
  // even cover its own two bytes. The third ends the image before any scan data, and the fourth
  // lacks the start marker.
  const Case cases[] = {
      {"endDuringMarkerSearch", {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0, 0x12}},
      {"lengthBelowTwo", {0xFF, 0xD8, 0xFF, 0xFE, 0, 1, 0xFF, 0xDA, 0, 2}},
      {"endOfImageFirst", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"notJpeg", {0x89, 'P', 'N', 'G'}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(c.name);
    WriteBytes(path, c.bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<JpegSegment> segments;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ScanJpegSegments(f, 3, segments)) << c.name;
    testing::internal::GetCapturedStderr();
    std::fclose(f);
  }
  // An extended-length IPTC record (top bit set) ends the listing.
  std::vector<std::uint8_t> seg = {0, 0};
  const std::string head = "Photoshop 3.0";
  seg.insert(seg.end(), head.begin(), head.end());
  seg.push_back(0);
  for (char ch : std::string("8BIM"))
    seg.push_back(static_cast<std::uint8_t>(ch));
  const std::vector<std::uint8_t> block = {0x04, 0x04, 0,   0,    0, 0, 0, 30, 0x1C, 0x02, 25,   0, 3, 'a', 'b', 'c',
                                           0x1C, 0x02, 120, 0x80, 4, 0, 0, 0,  1,    0x1C, 0x02, 5, 0, 1,   'x'};
  seg.insert(seg.end(), block.begin(), block.end());
  testing::internal::CaptureStdout();
  PrintIptcRecords(seg.data(), seg.size(), stdout);
  const std::string listing = testing::internal::GetCapturedStdout();
  // The record holding x stands behind the extended one, so it must be missing here.
  EXPECT_EQ(listing, "======= IPTC data: =======\nKeywords      : abc\n");
  // Cut anywhere, the listing never reads past the block.
  for (std::size_t n = 0; n < seg.size(); ++n) {
    std::vector<std::uint8_t> cut(seg.begin(), seg.begin() + static_cast<std::ptrdiff_t>(n));
    testing::internal::CaptureStdout();
    PrintIptcRecords(cut.data(), cut.size(), stdout);
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
