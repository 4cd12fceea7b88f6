// The AVI writer checked with ffprobe and ffmpeg.
#include "ImagingTestSupport.h"

#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "imaging/sequences/CdnNumberedName.h"
#include "imaging/sequences/CdnVideoCompressor.h"
#include "imaging/files/readers/CpdnLoaderList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

CdnString AviPath(const std::string& p) { return CdnString::FromUtf8(p); }

// Runs a command through the shell and returns its standard output. Error output is not captured
// unless the command itself redirects it with 2>&1.
std::string Capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p))
      out += buffer;
    pclose(p);
  }
  return out;
}

// Frame k: smooth colours and a square that moves with k.
std::unique_ptr<CdnImageColor> Frame(int k, int w = 320, int h = 240) {
  auto im = std::make_unique<CdnImageColor>(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // In frame 7 the square covers x 28 to 67 and y 100 to 139. As its place depends on k, a
      // frame that comes back from the wrong index does not match.
      const bool square = x >= 4 * k && x < 4 * k + 40 && y >= 100 && y < 140;
      im->At(x, y) = {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
                      static_cast<std::uint8_t>(square ? 250 : 60)};
    }
  return im;
}

// Compares three bytes per pixel over the size of the first raster, so both must be 8-bit colour
// of equal size; callers check the kind before.
double Psnr(const CdnImage& a, const CdnImage& b) {
  double sum = 0;
  const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * 3;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (std::size_t i = 0; i < n; ++i) {
      const double d = double(a.GetRow(y)[i]) - b.GetRow(y)[i];
      sum += d * d;
    }
  const double mse = sum / (n * a.GetHeight());
  // Equal images have no error to divide by, so 99 stands for an exact match. A result of 30 dB
  // means a mean squared error of about 65, roughly 8 levels per channel.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class AviWriterTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own
    // for the tools.
    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  }
  TempDir dir;
};

// 50 frames of 320 x 240 at 25 frames per second: ffprobe counts them at the
// right size and rate, ffmpeg decodes them without a word, and frame 7 comes
// back equal (uncompressed) or within 30 dB (motion JPEG at quality 85).
TEST_P(AviWriterTest, FiftyFramesDecodeWithFfmpeg) {
  const std::uint32_t code = GetParam();
  CdnAVISequenceSaver saver(code);
  const std::string out = dir.Path("out.avi");
  ASSERT_EQ(saver.Open(AviPath(out)), 0);
  for (int k = 0; k < 50; ++k)
    ASSERT_EQ(saver.AddFrame(Frame(k).get()), 0) << k;
  // A frame of another size is refused; the movie goes on.
  EXPECT_NE(saver.AddFrame(Frame(0, 160, 120).get()), 0);
  EXPECT_EQ(saver.Close(), 0);
  // The saver forgets its file name on Close, which tells a closed saver from an open one.
  EXPECT_TRUE(saver.GetFileName().IsEmpty());

  // With -count_frames ffprobe decodes the stream and counts what it gets, so 50 does not rest on
  // the header alone. Had the refused frame been written, the count would differ.
  const std::string probe = Capture(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=nb_read_frames,width,height,r_frame_rate -of "
      "default=noprint_wrappers=1 " +
      Quote(out));
  EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=50"), std::string::npos) << probe;
  // At -v error ffmpeg prints nothing unless something fails, and 2>&1 brings its messages to
  // where Capture reads them. The null output format throws the decoded frames away.
  EXPECT_EQ(Capture("ffmpeg -v error -i " + Quote(out) + " -f null - 2>&1"), "");

  const std::string png = dir.Path("frame7.png");
  // The select filter counts from 0 as the loop above does, so n = 7 is Frame(7). The backslash
  // keeps the filter parser from taking the comma as the end of the filter, and the single quotes
  // keep the shell away from both.
  ASSERT_EQ(Shell("ffmpeg -v error -y -i " + Quote(out) + " -vf 'select=eq(n\\,7)' -vframes 1 " + Quote(png)), 0);
  CpdnLoaderList registry;
  std::unique_ptr<CdnImage> back(registry.Load(AviPath(png)));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetPixelKind(), PixelColor);
  const double psnr = Psnr(*back, *Frame(7));
  // The MSVC run takes the second branch too, since its frames are written as motion JPEG.
  if (code == CdnVideoCompressor::CodeDIB)
    EXPECT_EQ(psnr, 99) << "uncompressed frames come back exactly";
  else
    EXPECT_GT(psnr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviWriterTest,
                         ::testing::Values(CdnVideoCompressor::CodeDIB, CdnVideoCompressor::CodeMJPG,
                                           CdnVideoCompressor::CodeMSVC));

TEST(AviWriter, StateRateNamesAndFailures) {
  TempDir dir;
  CdnAVISequenceSaver msvc(CdnVideoCompressor::CodeMSVC);
  // The rate is cut to a whole number, not rounded, and is still 29 in the clone made near the
  // end, after two more codec choices.
  msvc.SetFrameRate(29.97f);
  EXPECT_EQ(msvc.GetFrameRate(), 29);
  EXPECT_EQ(msvc.AddFrame(Frame(0).get()), -1);
  ASSERT_EQ(msvc.Open(AviPath(dir.Path("take_###.avi"))), 0);
  // The stream keeps the code that was asked for although the fallback compressor writes it. The
  // quality of 8500 is the 85 on the encoder's scale.
  EXPECT_EQ(msvc.GetStreamInfo().handler, CdnVideoCompressor::CodeMSVC);
  EXPECT_EQ(msvc.GetStreamInfo().quality, 8500u);
  EXPECT_EQ(msvc.GetFileName(), AviPath(dir.Path("take_###.avi")));
  EXPECT_EQ(msvc.AddFrame(Frame(1).get()), 0);
  msvc.Close();
  EXPECT_EQ(msvc.AddFrame(Frame(0).get()), -1);
  // The saver reports the name it was given, but the file on disk has the placeholder taken out;
  // test -s also demands that it is not empty.
  EXPECT_EQ(Shell("test -s " + Quote(dir.Path("take_.avi"))), 0);

  // A cancelled choice answers 0 and still changes the settings: the next Open declares 7500
  // instead of 8500.
  struct Cancel : CdnCodecChooser {
    bool Choose(CdnCompressorVariables&) override { return false; }
  } cancel;
  EXPECT_EQ(msvc.ChooseCodec(cancel), 0);
  ASSERT_EQ(msvc.Open(AviPath(dir.Path("b.avi"))), 0);
  EXPECT_EQ(msvc.GetStreamInfo().quality, 7500u);
  msvc.Close();

  struct PickMjpg : CdnCodecChooser {
    // The chooser edits the variables in place and returns true to accept them. The quality of
    // 6000 then shows up as the state bytes 0x70 0x17 0 0.
    bool Choose(CdnCompressorVariables& v) override {
      v.handler = CdnVideoCompressor::CodeMJPG;
      v.quality = 6000;
      v.compressorOpen = true;
      return true;
    }
  } pick;
  msvc.ChooseCodec(pick);
  EXPECT_EQ(msvc.GetCodecName(), CdnString("MJPEG"));
  EXPECT_EQ(msvc.GetState(), CdnVideoCompressor::MakeState(6000));
  std::unique_ptr<CdnAVISequenceSaver> clone(msvc.Clone());
  EXPECT_EQ(clone->GetState(), msvc.GetState());
  EXPECT_EQ(clone->GetFrameRate(), 29);

  CdnAVISequenceSaver unknown(0x34363258);  // "X264": no compressor here
  EXPECT_EQ(unknown.GetCodecName(), CdnString("unknown codec"));
  // Resolve gives 0 for this code, so Open has no compressor to write with and must report an
  // error.
  EXPECT_NE(unknown.Open(AviPath(dir.Path("c.avi"))), 0);
  CdnAVISequenceSaver dib(CdnVideoCompressor::CodeDIB);
  EXPECT_EQ(dib.GetCodecName(), CdnString("uncompressed"));

  // 16-bit RGBA frames are written as 8-bit RGBA.
  ASSERT_EQ(dib.Open(AviPath(dir.Path("rgba.avi"))), 0);
  CdnImageRGBA16 wide(32, 16, 1);
  EXPECT_EQ(dib.AddFrame(&wide), 0);
  CdnImageRGBA narrow(32, 16, 1);
  EXPECT_EQ(dib.AddFrame(&narrow), 0);
  // The first frame fixed the stream as 8-bit RGBA, so a narrow RGBA frame fits while a colour
  // raster of the same size is refused for its layout.
  CdnImageColor other(32, 16, 1);
  EXPECT_NE(dib.AddFrame(&other), 0);
  dib.Close();
}

// A frame that would take the file past its size limit (1 GiB in use; 1 MB
// here) is refused, and the file keeps every frame before it, readable.
TEST(AviContainer, RefusesFramesPastTheLimitAndStaysValid) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  TempDir dir;
  const std::string out = dir.Path("limit.avi");
  CdnAviContainer avi(1 << 20);
  CdnAviStreamInfo info;
  info.type = MakeFourCC('v', 'i', 'd', 's');
  info.handler = CdnVideoCompressor::CodeDIB;
  ASSERT_EQ(avi.Create(AviPath(out), info), 0);
  auto frame = Frame(0);
  std::vector<std::uint8_t> format;
  ASSERT_TRUE(CdnVideoCompressor::MakeFormat(CdnVideoCompressor::CodeDIB, *frame, format));
  ASSERT_EQ(avi.SetFormat(format, 320, 240), 0);
  // A row of 320 pixels takes 960 bytes, so a frame has 230400. Four make 921600, which fits below
  // 1048576; a fifth would reach 1152000.
  const std::size_t bytes = static_cast<std::size_t>(frame->GetRowBytes()) * 240;
  int written = 0, result = 0;
  while ((result = avi.WriteFrame(frame->GetPixels(), bytes, false)) == 0)
    ++written;
  EXPECT_EQ(result, AviErrors::FileWrite);
  EXPECT_EQ(written, 4);  // 230 kB each
  // Close must still succeed after the refusal, as ffprobe reads the finished file next.
  EXPECT_EQ(avi.Close(), 0);
  const std::string probe = Capture(
      "ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
      "-of default=noprint_wrappers=1 " +
      Quote(out));
  EXPECT_NE(probe.find("nb_read_frames=4"), std::string::npos) << probe;
}

TEST(NumberedName, Placeholders) {
  const struct {
    const char* name;
    const char* base;
    // The position is that of the first digit or mark, and the count leaves out the mark behind
    // digits: take_12#.avi gives 5, 2 and 12. A lone @ or * has the count 0, a lone # the count 1,
    // and -1 stands for no placeholder or no number.
    int position, count, number;
  } cases[] = {
      {"movie.avi", "movie.avi", -1, 0, -1},
      {"take_###.avi", "take_.avi", 5, 3, -1},
      {"take_12#.avi", "take_.avi", 5, 2, 12},
      {"take_@.avi", "take_.avi", 5, 0, -1},
      {"a*b", "ab", 1, 0, -1},
      {"###.avi", ".avi", 0, 3, -1},
      {"x#.avi", "x.avi", 1, 1, -1},
      {"99999999999#", "", 0, 11, 999999999},
  };
  for (const auto& c : cases) {
    CdnNumberedName n{CdnString(c.name)};
    EXPECT_EQ(n.GetBaseName(), CdnString(c.base)) << c.name;
    EXPECT_EQ(n.GetPosition(), c.position) << c.name;
    EXPECT_EQ(n.GetCount(), c.count) << c.name;
    EXPECT_EQ(n.GetNumber(), c.number) << c.name;
  }
  EXPECT_EQ(CdnNumberedName(CdnString("a*b")).GetPattern(), CdnString("a@b"));
}

}  // namespace
