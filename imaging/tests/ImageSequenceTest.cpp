// Image sequences: name patterns, folder detection, image lists, Norpix
// frame files and the frame cache.
#include "ImagingTestSupport.h"

#include "imaging/files/CdnFileOpen.h"
#include "imaging/sequences/CdnIFLLoader.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "imaging/sequences/CdnNorpixSeqLoader.h"
#include "imaging/files/writers/CdnPNGSaver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

CdnString Path(const std::string& p) { return CdnString::FromUtf8(p); }

// A grey PNG whose every pixel is value.
void WriteGrey(const std::string& path, int value, int w = 8, int h = 6) {
  CdnImageGray8 im(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im.At(x, y).value = static_cast<std::uint8_t>(value);
  CdnPNGSaver saver;
  ASSERT_TRUE(saver.Save(&im, Path(path)));
}

// -1 stands for a missing frame and can never equal a pixel byte, so a null frame fails the
// comparison instead of crashing the test.
int FirstValue(CdnImage* im) { return im ? im->GetRow(0)[0] : -1; }

TEST(ImageSequence, FrameNames) {
  // An empty expected name means the frame or pattern is refused. With first 8, last 12 and step
  // 2, frames 8, 10 and 12 have names, 9 is off the step and 14 is past the end. A run of # sets
  // the zero-padded width, * takes the bare number, and a bracket list picks one item by frame,
  // where {ab} counts as one item and {!c.jpg} replaces the whole name.
  const struct {
    const char* pattern;
    int frame, first, last, step;
    const char* expected;
  } cases[] = {
      {"shot_##.tif", 8, 8, 12, 2, "shot_08.tif"},
      {"shot_##.tif", 10, 8, 12, 2, "shot_10.tif"},
      {"shot_##.tif", 12, 8, 12, 2, "shot_12.tif"},
      {"shot_##.tif", 9, 8, 12, 2, ""},
      {"shot_##.tif", 14, 8, 12, 2, ""},
      {"img####.jpg", 12, 0, 99, 1, "img0012.jpg"},
      {"img*.jpg", 12, 0, 99, 1, "img12.jpg"},
      {"a*b*.png", 7, 0, 9, 1, "a7b*.png"},
      {"img[xy{ab}z].jpg", 0, 0, 9, 1, "imgx.jpg"},
      {"img[xy{ab}z].jpg", 1, 0, 9, 1, "imgy.jpg"},
      {"img[xy{ab}z].jpg", 2, 0, 9, 1, "imgab.jpg"},
      {"img[xy{ab}z].jpg", 3, 0, 9, 1, "imgz.jpg"},
      {"img[xy{ab}z].jpg", 4, 0, 9, 1, "img].jpg"},
      {"img[x{!c.jpg}].jpg", 1, 0, 9, 1, "c.jpg"},
      {"img[x{ab].jpg", 1, 0, 9, 1, "img.jpg"},
      {"img[x].jpg", 40, 0, 99, 1, "img.jpg"},
      {"plain.jpg", 5, 0, 9, 1, "plain.jpg"},
      // A "%" field from a project file: only %d, %<w>d, %0<w>d and %%.
      {"a%%b%03d.png", 7, 0, 9, 1, "a%b007.png"},
      {"f%5d.png", 7, 0, 9, 1, "f    7.png"},
      {"f%s.png", 7, 0, 9, 1, ""},
      {"f%n.png", 7, 0, 9, 1, ""},
      {"f%d%d.png", 7, 0, 9, 1, ""},
      {"f%999999d.png", 7, 0, 9, 1, ""},
      {"f%.png", 7, 0, 9, 1, ""},
      {"f%", 7, 0, 9, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CdnImageSequence::ExpandFrameName(c.frame, CdnString(c.pattern), c.first, c.last, c.step),
              CdnString(c.expected))
        << c.pattern << " " << c.frame;
  // Only the first run of # becomes a number field, its length giving the width; the later # stays
  // as text.
  EXPECT_EQ(CdnImageSequence::MakeFramePattern(CdnString("x##y#")), CdnString("x%02dy#"));
}

TEST(ImageSequence, DetectsPatternsAndStopsAtTheGap) {
  // The number nearest the end of the file name is replaced. Leading zeros, as in 0042, fix the
  // width and give ####, while 7 gives *. Digits in folder names are left alone, so /a7/ does not
  // count.
  EXPECT_EQ(CdnImageSequence::DetectSequencePattern(CdnString("D:\\shots\\IMG_0042.JPG")),
            CdnString("D:\\shots\\IMG_####.JPG"));
  EXPECT_EQ(CdnImageSequence::DetectSequencePattern(CdnString("scan7.png")), CdnString("scan*.png"));
  EXPECT_EQ(CdnImageSequence::DetectSequencePattern(CdnString("/a7/noDigits.png")), CdnString("/a7/noDigits.png"));
  TempDir dir;
  // One byte is enough content, since detection goes by names and never decodes these files. 46 is
  // left out to make the gap.
  for (int n : {40, 41, 42, 43, 44, 45, 47})
    WriteBytes(dir.Path("scan" + std::to_string(n) + ".png"), {1});
  WriteBytes(dir.Path("scan046x.png"), {1});
  WriteBytes(dir.Path("scan046.png"), {1});  // "046" is not a "*" number
  int first = 0, last = 0;
  // The range starts at the file named, 42, not at the lowest number 40, and runs up to the last
  // number before the gap.
  EXPECT_EQ(CdnImageSequence::DetectSequence(Path(dir.Path("scan42.png")), first, last, true),
            Path(dir.Path("scan*.png")));
  EXPECT_EQ(first, 42);
  EXPECT_EQ(last, 45);
  // scan39.png does not exist, so the range begins at a frame that does, 40.
  CdnImageSequence::DetectSequence(Path(dir.Path("scan39.png")), first, last, true);
  EXPECT_EQ(first, 40);
  EXPECT_EQ(last, 45);
  // Names are padded to four digits, so the run passes from 0009 to 0010 at constant width; the
  // missing 0011 ends it at 10.
  for (int n : {8, 9, 10, 12})
    WriteBytes(dir.Path("IMG_" + std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".JPG"), {1});
  CdnImageSequence::DetectSequence(Path(dir.Path("IMG_0008.JPG")), first, last, true);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(last, 10);
}

TEST(ImageSequence, NumberedFramesWithStepAndReduction) {
  TempDir dir;
  // Each file holds ten times its number, so a pixel tells which file a frame came from: 80, 100
  // or 120.
  for (int n : {8, 10, 12})
    WriteGrey(dir.Path(std::string(n < 10 ? "shot_0" : "shot_") + std::to_string(n) + ".png"), n * 10);
  // The step of 2 makes 8, 10 and 12 the only frames, which is why 9 answers null below even
  // though it lies within the range.
  CdnImageSequence seq(Path(dir.Path("shot_##.png")), 8, 12, 25, 2, 0, 3, true);
  ASSERT_TRUE(seq.IsOpen());
  EXPECT_EQ(seq.GetWidth(), 8);
  EXPECT_EQ(seq.GetFrameFileName(8), Path(dir.Path("shot_08.png")));
  EXPECT_EQ(seq.GetFrameFileName(10), Path(dir.Path("shot_10.png")));
  for (int n : {8, 10, 12})
    EXPECT_EQ(FirstValue(seq.GetFrame(n)), n * 10) << n;
  EXPECT_EQ(seq.GetFrame(9), nullptr);
  EXPECT_EQ(seq.GetFrame(14), nullptr);
  EXPECT_TRUE(seq.HasFrame(10));
  // Starts as true so that only a write by GetFrame can make it false, which it does for a frame
  // already cached.
  bool loaded = true;
  seq.GetFrame(10, &loaded);
  EXPECT_FALSE(loaded);

  // With a reduction, each frame still shows its own pixels.
  seq.SetReduction(2);
  // Cached frames have the old size, so changing the reduction has to drop them.
  EXPECT_FALSE(seq.HasFrame(10));
  CdnImage* a = seq.GetFrame(8, &loaded);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(a->GetWidth(), 4);
  EXPECT_EQ(FirstValue(a), 80);
  seq.ReleaseFrame(8);
  // Visits the other frames and then 8 again, so pixels left over from an earlier frame would show
  // as a wrong value.
  for (int n : {10, 12, 8}) {
    CdnImage* im = seq.GetFrame(n);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(FirstValue(im), n * 10) << n;
    EXPECT_EQ(im->GetWidth(), 4) << n;
  }
  // Lock survives a purge that keeps locked frames.
  EXPECT_TRUE(seq.LockFrame(12));
  seq.PurgeCache(false);
  EXPECT_TRUE(seq.HasFrame(12));
  EXPECT_TRUE(seq.UnlockFrame(12));
  EXPECT_EQ(seq.Close(), 0);
  // The second Close has nothing to close and reports -1.
  EXPECT_EQ(seq.Close(), -1);
}

// A region of a frame not yet decoded is read from its file and rebuilt from
// the same field as the whole frame, whatever the parity of its first row.
TEST(ImageSequence, RegionsKeepTheFramesField) {
  TempDir dir;
  CdnImageGray8 im(6, 12, 1);
  // Every row differs by 20 and the largest value is 20 * 11 + 5 = 225, so nothing wraps and a row
  // taken from the wrong field is visible.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 6; ++x)
      im.At(x, y).value = static_cast<std::uint8_t>(20 * y + x);
  CdnPNGSaver saver;
  ASSERT_TRUE(saver.Save(&im, Path(dir.Path("f_1.png"))));
  // Both files hold the same pixels, so frame 1 decoded whole can serve as the reference for
  // regions of frame 2.
  ASSERT_TRUE(saver.Save(&im, Path(dir.Path("f_2.png"))));
  for (int mode : {1, 2}) {
    CdnImageSequence seq(Path(dir.Path("f_#.png")), 1, 2, 25, 1, mode, 3, true);
    ASSERT_TRUE(seq.IsOpen());
    CdnImage* whole = seq.GetFrame(1);
    ASSERT_NE(whole, nullptr);
    // One odd and one even first row: fields alternate by row, so a region that counted parity
    // from its own top would pick the wrong field for one of them.
    for (int y0 : {1, 2}) {
      // The region starts at column 1 and row y0 and is 3 wide and 7 high, hence column 0 here is
      // compared with column 1 of the whole frame.
      CdnImage* region = seq.GetFrameRegion(2, 1, y0, 3, 7);  // frame 2 is not cached
      ASSERT_NE(region, nullptr);
      for (int y = 1; y < 6; ++y)  // the region's own edge rows are copies
        EXPECT_EQ(region->GetRow(y)[0], whole->GetRow(y0 + y)[1]) << mode << " " << y0 << " " << y;
    }
  }
}

TEST(ImageSequence, SingleFileAndReductionSizes) {
  TempDir dir;
  WriteGrey(dir.Path("one.png"), 33, 40, 30);
  CdnImageSequence seq(Path(dir.Path("one.png")), 5, 5, 25, 1, 0, 3, true);
  ASSERT_TRUE(seq.IsOpen());
  // Without a number pattern every frame is the file itself, even 123, which lies outside the
  // range 5 to 5.
  EXPECT_EQ(seq.GetFrameFileName(123), Path(dir.Path("one.png")));
  // A long side of 10 turns 40 x 30 into 10 x 7, as 7.5 is cut down. A long side of 50 would
  // enlarge, so nothing changes. The square form gives up the aspect ratio, and mode 3 divides by
  // three: 13 x 10.
  const struct {
    int mode, size, w, h;
    bool reduced;
  } cases[] = {{9, 10, 10, 7, true},
               {9, 50, 40, 30, false},
               {10, 10, 10, 10, true},
               {3, 0, 13, 10, true},
               {5, 0, 40, 30, false}};
  for (const auto& c : cases) {
    CdnImage* im = new CdnImageGray8(40, 30, 1);
    // Resets the long side first, so the setting of the case before does not carry over.
    seq.SetReductionToLongSide(0);
    // 9 and 10 are this table's own marks for the two size-based setters; the other modes go to
    // SetReduction as they are.
    if (c.mode == 9)
      seq.SetReductionToLongSide(c.size);
    else if (c.mode == 10)
      seq.SetReductionToSquare(c.size);
    else
      seq.SetReduction(c.mode);
    EXPECT_EQ(seq.ReduceFrame(im), c.reduced) << c.mode;
    EXPECT_EQ(im->GetWidth(), c.w) << c.mode;
    EXPECT_EQ(im->GetHeight(), c.h) << c.mode;
    // ReduceFrame leaves ownership with the caller, so whatever im points to afterwards is deleted
    // here.
    delete im;
  }
  const unsigned flags = seq.GetFlags();
  EXPECT_TRUE(seq.SetFlags(flags));
  CdnImageSequence missing(Path(dir.Path("none.png")), 0, 0, 25, 1, 0, 3, true);
  EXPECT_FALSE(missing.IsOpen());
}

// An image list written by a test helper: names relative to the list's
// folder, Windows line ends, an empty line.
TEST(ImageSequence, ImageListsReadRelativeToTheirFolder) {
  TempDir dir;
  Shell("mkdir -p " + Quote(dir.Path("frames")));
  WriteGrey(dir.Path("frames/a.png"), 11);
  WriteGrey(dir.Path("frames/b.png"), 22);
  WriteGrey(dir.Path("c.png"), 33);
  // The first two names only resolve against the list's folder, frames; the third is an absolute
  // path to a file outside it.
  const std::string list = "a.png\r\nb.png\r\n" + dir.Path("c.png") + "\r\n";
  WriteBytes(dir.Path("frames/list.ifl"), std::vector<std::uint8_t>(list.begin(), list.end()));
  CdnIFLLoader reader;
  EXPECT_TRUE(reader.Probe(Path(dir.Path("frames/list.ifl"))));
  ASSERT_EQ(reader.Open(Path(dir.Path("frames/list.ifl"))), 0);
  EXPECT_EQ(reader.GetFrameCount(), 3);
  EXPECT_EQ(reader.GetWidth(), 8);
  for (int k = 0; k < 3; ++k) {
    std::unique_ptr<CdnImage> im(reader.ReadFrame(k));
    // The files hold 11, 22 and 33, so this also checks that the list's order is kept.
    EXPECT_EQ(FirstValue(im.get()), 11 * (k + 1));
  }
  EXPECT_EQ(reader.ReadFrame(3), nullptr);
  EXPECT_EQ(reader.ReadFrame(-1), nullptr);

  const std::string gap = "a.png\n\nb.png\n";
  WriteBytes(dir.Path("frames/gap.ifl"), std::vector<std::uint8_t>(gap.begin(), gap.end()));
  CdnIFLLoader gapped;
  ASSERT_EQ(gapped.Open(Path(dir.Path("frames/gap.ifl"))), 0);
  EXPECT_EQ(gapped.GetFrameCount(), 2);
  EXPECT_EQ(gapped.ReadFrame(1), nullptr);  // frame 1 is the empty line

  // The first listed image decides: with it missing, Probe answers false and Open returns 1 rather
  // than 0, although the second name exists.
  const std::string missingFirst = "nothere.png\na.png\n";
  WriteBytes(dir.Path("frames/bad.ifl"), std::vector<std::uint8_t>(missingFirst.begin(), missingFirst.end()));
  CdnIFLLoader bad;
  EXPECT_FALSE(bad.Probe(Path(dir.Path("frames/bad.ifl"))));
  EXPECT_EQ(bad.Open(Path(dir.Path("frames/bad.ifl"))), 1);

  // Opened on an empty pattern, the sequence gets its frames from OpenMovie instead; its last
  // frame is the reader's count less one.
  CdnImageSequence seq(CdnString(), 0, 0, 25, 1, 0, 3, false);
  ASSERT_EQ(seq.OpenMovie(Path(dir.Path("frames/list.ifl")), 0), 0);
  EXPECT_TRUE(seq.IsMovie());
  EXPECT_EQ(seq.GetLastFrame(), 2);
  EXPECT_EQ(FirstValue(seq.GetFrame(1)), 22);
  EXPECT_EQ(MovieReaderSet, 0x60);
}

// A Norpix file built from the header table.
struct NorpixFile {
  // The defaults give 16 * 8 * 8 / 8 = 128 pixel bytes and, with the time stamp, records of 136
  // bytes.
  int width = 16, height = 8, depth = 8, frames = 3;
  std::uint32_t trueSize = 0;  // 0: pixels + 8
  double rate = 29.97;

  // With sparseFrame at 0 or more, just that frame is written, while the header still announces
  // all of them.
  void Write(const std::string& path, std::int64_t sparseFrame = -1) const {
    const std::uint32_t pixels = static_cast<std::uint32_t>(width * height * depth / 8);
    const std::uint32_t record = trueSize ? trueSize : pixels + 8;
    std::vector<std::uint8_t> h(1024, 0);
    // Fields are copied in the machine's own byte order, so these files suit the reader only on a
    // little-endian machine.
    auto put = [&h](std::size_t at, std::uint32_t v) { std::memcpy(&h[at], &v, 4); };
    put(0, 0xFEED);
    put(32, 1024);
    // The 13 letters need no terminator of their own, as the rest of the header is already zero.
    std::memcpy(&h[36], "test sequence", 13);
    put(548, static_cast<std::uint32_t>(width));
    put(552, static_cast<std::uint32_t>(height));
    put(556, static_cast<std::uint32_t>(depth));
    put(572, static_cast<std::uint32_t>(frames));
    put(580, record);
    std::memcpy(&h[584], &rate, 8);
    CdnFilePtr f(std::fopen(path.c_str(), "wb"));
    std::fwrite(h.data(), 1, h.size(), f.get());
    for (int k = 0; k < frames; ++k) {
      if (sparseFrame >= 0 && k != sparseFrame) continue;
      std::vector<std::uint8_t> frame(pixels + 8, 0);  // the rest of the record stays a hole
      // The frame number sets the base and the byte index adds 0 to 6, so both a wrong frame and a
      // wrong row offset change the value.
      for (std::uint32_t i = 0; i < pixels; ++i)
        frame[i] = static_cast<std::uint8_t>(k * 40 + i % 7);
      // The stamp follows the pixels directly: four bytes of seconds, two of milliseconds, and two
      // left zero.
      const std::uint32_t seconds = 1700000000u + static_cast<std::uint32_t>(k);
      const std::uint16_t ms = static_cast<std::uint16_t>(100 * k + 5);
      std::memcpy(&frame[pixels], &seconds, 4);
      std::memcpy(&frame[pixels + 4], &ms, 2);
      // The offset is computed in 64 bits: frame 2 with records of 0x60000000 bytes starts past 3
      // GiB, beyond a signed 32-bit offset. Seeking past the end leaves a hole, so skipped frames
      // need hardly any disk space.
      fseeko(f.get(), 1024 + static_cast<std::int64_t>(k) * record, SEEK_SET);
      std::fwrite(frame.data(), 1, frame.size(), f.get());
    }
  }
};

TEST(NorpixSequence, ReadsFramesTimesAndRefusesOtherDepths) {
  TempDir dir;
  const std::string path = dir.Path("a.seq");
  NorpixFile{}.Write(path);
  CdnNorpixSeqLoader reader;
  EXPECT_TRUE(reader.Probe(Path(path)));
  ASSERT_EQ(reader.Open(Path(path)), 0);
  // The stored 29.97 is cut, not rounded.
  EXPECT_EQ(reader.GetFrameRate(), 29);
  EXPECT_EQ(reader.GetFrameCount(), 3);
  EXPECT_STREQ(reader.GetDescription(), "test sequence");
  for (int k = 0; k < 3; ++k) {
    std::unique_ptr<CdnImage> im(reader.ReadFrame(k));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->GetPixelKind(), PixelGray8);
    // Row 1, column 3 is byte 19, and 19 % 7 is 5, so the frames show 5, 45 and 85. That holds
    // only if file rows are packed at 16 bytes.
    EXPECT_EQ(im->GetRow(1)[3], k * 40 + (16 + 3) % 7);
    const CdnFrameInfo info = reader.GetFrameInfo(k);
    EXPECT_EQ(info.milliseconds, 100 * k + 5);
    // Years count from 1900, as in struct tm.
    EXPECT_EQ(info.year, 123);  // 2023
  }
  EXPECT_EQ(reader.ReadFrame(3), nullptr);
  // Past the last frame the info comes back with year 0, which no written stamp can give.
  EXPECT_EQ(reader.GetFrameInfo(3).year, 0);

  NorpixFile rgba;
  rgba.depth = 32;
  rgba.Write(path);
  // The same reader opens the rewritten file, so nothing of the earlier 8-bit file may linger.
  ASSERT_EQ(reader.Open(Path(path)), 0);
  std::unique_ptr<CdnImage> im(reader.ReadFrame(1));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->GetPixelKind(), PixelRGBA);

  for (int depth : {16, 24, 0}) {
    NorpixFile other;
    other.depth = depth;
    other.Write(path);
    EXPECT_EQ(reader.Open(Path(path)), 1) << depth;
  }
  NorpixFile tight;
  // The record holds exactly the 128 pixel bytes, eight short of what a stamped frame needs, so
  // Open refuses the file.
  tight.trueSize = 16 * 8;  // no room for the time stamp
  tight.Write(path);
  EXPECT_EQ(reader.Open(Path(path)), 1);

  // A text list is never taken for a Norpix file.
  WriteBytes(dir.Path("l.ifl"), {'a', '\n'});
  EXPECT_FALSE(reader.Probe(Path(dir.Path("l.ifl"))));
}

// Frames past 2 GB are reached with 64-bit seeks (a sparse file).
TEST(NorpixSequence, FramesPastTwoGigabytes) {
  TempDir dir;
  const std::string path = dir.Path("big.seq");
  NorpixFile big;
  big.trueSize = 0x60000000u;  // 1.5 GiB per frame record
  big.Write(path, 2);          // frame 2 starts at 3 GiB
  CdnNorpixSeqLoader reader;
  ASSERT_EQ(reader.Open(Path(path)), 0);
  std::unique_ptr<CdnImage> im(reader.ReadFrame(2));
  ASSERT_NE(im, nullptr);
  // 80 is frame 2's base, 2 * 40; a read that landed in the hole would give 0.
  EXPECT_EQ(im->GetRow(0)[0], 80);
  EXPECT_EQ(reader.GetFrameInfo(2).milliseconds, 205);
}

}  // namespace
