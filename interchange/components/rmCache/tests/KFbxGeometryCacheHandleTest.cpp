/*
 * Runs the geometry cache handle against real files in a scratch folder: caches are written block
 * by block, opened again, and compared with the values, times and bytes that went in. Writing
 * follows one order: create, add a channel, then begin block, write and end block for each time,
 * and last save the description. PC2 files are imported into such caches and exported back, with
 * refused and failing exports alongside. Writers often sit in an inner scope, so that their
 * destructors have run before the files are inspected.
 */
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"
#include "interchange/components/rmCache/tests/CacheTestSupport.h"
#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string feSlurpText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// GoogleTest builds a new fixture object for each test, so scratch_ is not shared between tests.
class CacheHandleTest : public ::testing::Test {
protected:
  std::string Folder() const { return scratch_.dir(); }
  std::string Path(const char* name) const { return scratch_.path(name); }
  IffScratch scratch_;
};

TEST_F(CacheHandleTest, CreateOpenAndFileRows) {
  {
    KFbxGeometryCacheHandle cache;
    // The per-frame argument takes 0 or 1, and 2 is refused. The files are looked for after the
    // handle is destroyed, so neither the refused call nor the destructor may leave one behind.
    EXPECT_FALSE(cache.CreateNew(Folder().c_str(), "bad", 2, 250));
  }
  EXPECT_FALSE(fs::exists(Path("bad.mc")));
  EXPECT_FALSE(fs::exists(Path("bad.xml")));

  KFbxGeometryCacheHandle cache;
  ASSERT_TRUE(cache.CreateNew(Folder().c_str(), "one", 0, 250));
  int c = 0;
  ASSERT_TRUE(cache.AddNewChannel("v", "Points", kRmCacheFloatVectorArray, c));
  const float xyz[3] = {1, 2, 3};
  ASSERT_TRUE(cache.BeginBlock(750));
  ASSERT_TRUE(cache.WriteChannel(c, 750, xyz, 1));
  cache.EndBlock();
  ASSERT_TRUE(cache.SaveDescriptionFile());
  // The result is 0 only if xmllint was found and parsed the description as well-formed XML, so
  // the test needs that tool on the PATH.
  EXPECT_EQ(std::system(("xmllint --noout --nonet '" + Path("one.xml") + "'").c_str()), 0);
  // The handle hands out names as C allocations that the caller owns; each one is released with
  // std::free, not delete.
  char* name = nullptr;
  ASSERT_TRUE(cache.FileNameAt(0, name));
  EXPECT_EQ(std::string(name), Path("one.xml"));
  std::free(name);
  EXPECT_EQ(cache.FileCount(), 2);
  EXPECT_FALSE(cache.IsNotOneFile());

  // A second open releases the writer attached before: its data file is complete.
  KFbxGeometryCacheHandle other;
  ASSERT_TRUE(other.CreateNew(Folder().c_str(), "frames", 1, 250));
  ASSERT_TRUE(cache.OpenExisting("one", Folder().c_str()));
  rmCacheFileIffIO io(rmCacheFileIffIO::kRead);
  ASSERT_TRUE(io.open(Path("one.mc")));
  // The only block is at 750, outside the header's 0 to 1. Readers therefore have to find samples
  // by block time, as the seek below does, and not by the header range.
  EXPECT_EQ(io.startTime(), 0);
  EXPECT_EQ(io.endTime(), 1) << "the one-file header says 0 to 1";
  int32_t found = 0;
  EXPECT_TRUE(io.seekToTime(750, found));
  const std::string tree = cacheTestWalk(Path("one.mc"));
  EXPECT_NE(tree.find("MYCH"), std::string::npos) << tree;

  float read[3] = {};
  // The count is in elements, not floats: one vector element fills the three floats of the buffer.
  int count = 1;
  ASSERT_TRUE(cache.ReadChannel(0, 750, read, count));
  EXPECT_EQ(read[2], 3.0f);
  char* copy = cache.BaseNameCopy();
  EXPECT_STREQ(copy, "one");
  std::free(copy);
  copy = cache.FolderCopy();
  EXPECT_EQ(std::string(copy), Folder() + "/");
  std::free(copy);
  EXPECT_FALSE(cache.AttachNewWriter()) << "one-file caches keep their reader";
  EXPECT_TRUE(other.AttachNewWriter());
}

// PC2 to cache and back: blocks at 250, 375 and 500, then the same header and floats.
TEST_F(CacheHandleTest, PointCacheRoundTrip) {
  const std::string pc2 = Path("anim.pc2");
  {
    KFbxPointCacheFile f;
    ASSERT_TRUE(f.OpenPath(pc2.c_str(), true));
    // Start frame 1 and a step of 0.5 frames at 250 ticks per frame give 1 * 250 = 250 and a step
    // of 0.5 * 250 = 125 ticks.
    ASSERT_TRUE(f.WriteHeader(2, 3, 1.0f, 0.5f));
    for (int s = 0; s < 3; ++s) {
      const float v[6] = {float(s), 0.5f * s, -1.25f, 3.0f + s, 1e-3f * s, 7.5f};
      ASSERT_TRUE(f.WriteSample(s, v));
    }
    f.ClosePath();
  }
  std::ifstream in(pc2, std::ios::binary);
  const std::vector<char> original((std::istreambuf_iterator<char>(in)), {});

  for (int perFrame : {0, 1}) {
    SCOPED_TRACE(perFrame);
    const std::string base = perFrame ? "perframe" : "onefile";
    ASSERT_TRUE(ImportPointCacheFile(pc2.c_str(), Folder().c_str(), base.c_str(), perFrame, 250));
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.OpenExisting(base.c_str(), Folder().c_str()));
    char* channel = nullptr;
    ASSERT_TRUE(cache.ChannelNameAt(0, channel));
    // The channel takes its name from the PC2 file, anim.pc2, and not from the cache's base name.
    EXPECT_STREQ(channel, "anim");
    std::free(channel);
    int rate = 0;
    ASSERT_TRUE(cache.ChannelRateAt(0, rate));
    EXPECT_EQ(rate, 125);
    std::vector<int> times;
    // The call returns false once the index passes the last sample, which ends the loop.
    for (int s = 0, t = 0; cache.ChannelSampleTimeAt(0, s, t); ++s)
      times.push_back(t);
    EXPECT_EQ(times, (std::vector<int>{250, 375, 500}));
    EXPECT_NE(feSlurpText(Path((base + ".xml").c_str())).find("Range=\"250-500\""), std::string::npos);
    if (perFrame) {
      // The middle block at 375 is one whole frame of 250 ticks plus 125 more, hence Frame1Tick125
      // in the file name.
      EXPECT_NE(cacheTestWalk(Path("perframeFrame1Tick125.mc")).find("DVCA"), std::string::npos);
    }

    const std::string back = Path((base + ".pc2").c_str());
    ASSERT_TRUE(ExportPointCacheFile(back.c_str(), Folder().c_str(), base.c_str(), 0, 250));
    std::ifstream again(back, std::ios::binary);
    EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(again)), {}), original);
  }
}

// An export is written beside the file at its name and renamed over it once
// whole: one that cannot be written whole (past the file size limit) keeps
// the user's file and leaves nothing beside it.
TEST_F(CacheHandleTest, ExportReplacesTheFileOnlyWhenWhole) {
  const int points = 2000;
  const std::string pc2 = Path("large.pc2");
  {
    KFbxPointCacheFile f;
    ASSERT_TRUE(f.OpenPath(pc2.c_str(), true));
    ASSERT_TRUE(f.WriteHeader(points, 2, 0.0f, 1.0f));
    std::vector<float> v(size_t(points) * 3);
    for (int s = 0; s < 2; ++s) {
      for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) * 0.5f + float(s);
      ASSERT_TRUE(f.WriteSample(s, v.data()));
    }
    ASSERT_TRUE(f.ClosePath());
  }
  ASSERT_TRUE(ImportPointCacheFile(pc2.c_str(), Folder().c_str(), "large", 0, 250));
  // The exports get their own folder so that the listing below holds nothing of the source cache.
  const fs::path exports = fs::path(Folder()) / "exports";
  fs::create_directories(exports);
  const std::string out = (exports / "user.pc2").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // export starts.
  std::ofstream(out) << "the user's cache";
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(exports))
      names.push_back(entry.path().filename().string());
    return names;
  };
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // The whole export takes 32 + 2 * 2000 * 3 * 4 = 48032 bytes, well past 16384. Only the soft
  // limit is lowered; the hard limit stays, so the old value can be set again.
  const struct rlimit small = {16 * 1024, limit.rlim_max};
  // By default SIGXFSZ ends the process. Ignored, it lets the oversized write fail with an error
  // that the export can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after limit and signal handler are restored, so that a
  // failing check does not leave them changed for later tests.
  const bool limited = ExportPointCacheFile(out.c_str(), Folder().c_str(), "large", 0, 250);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(limited);
  EXPECT_EQ(feSlurpText(out), "the user's cache");
  EXPECT_EQ(entries(), std::vector<std::string>{"user.pc2"});

  ASSERT_TRUE(ExportPointCacheFile(out.c_str(), Folder().c_str(), "large", 0, 250));
  std::ifstream a(pc2, std::ios::binary), b(out, std::ios::binary);
  EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(b)), {}),
            std::vector<char>((std::istreambuf_iterator<char>(a)), {}));
  EXPECT_EQ(entries(), std::vector<std::string>{"user.pc2"});
}

TEST_F(CacheHandleTest, ExportRefusals) {
  {
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.CreateNew(Folder().c_str(), "ints", 0, 250));
    int c = 0;
    ASSERT_TRUE(cache.AddNewChannel("i", "", kRmCacheInt32Array, c));
    const int32_t v[2] = {1, 2};
    ASSERT_TRUE(cache.BeginBlock(0));
    ASSERT_TRUE(cache.WriteChannel(c, 0, v, 2));
    cache.EndBlock();
    ASSERT_TRUE(cache.SaveDescriptionFile());
  }
  const struct {
    const char* what;
    const char* base;
    int channel;
  } rows[] = {{"Int32Array channel", "ints", 0}, {"no such channel", "ints", 3}, {"no cache", "absent", 0}};
  for (const auto& r : rows) {
    const std::string out = Path("out.pc2");
    // Channel 3 does not exist because the cache has one channel, at index 0. The integer channel
    // does exist but is refused for its type.
    EXPECT_FALSE(ExportPointCacheFile(out.c_str(), Folder().c_str(), r.base, r.channel, 250)) << r.what;
    EXPECT_FALSE(fs::exists(out)) << r.what << ": no PC2 file is created";
  }
  EXPECT_FALSE(ImportPointCacheFile(Path("absent.pc2").c_str(), Folder().c_str(), "x", 0, 250));
  EXPECT_FALSE(fs::exists(Path("x.xml")));
}

// Destroying a handle whose worker runs stops the worker and waits for it.
TEST_F(CacheHandleTest, HandleStopsItsWorker) {
  cacheTestWriteSeries(Folder(), "run", 1, {{0, 0.0}, {250, 1.0}, {500, 2.0}, {750, 3.0}});
  // Several rounds give the destructor a chance to meet the worker at different points of its
  // reading.
  for (int round = 0; round < 3; ++round) {
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.OpenExisting("run", Folder().c_str()));
    ASSERT_TRUE(cache.EnableBuffering(true));
    cache.SetReadAheadFrames(4);
    ASSERT_TRUE(cache.StartReadAhead(false));
    // -1 is not among the stored values, so a read that reports success without filling v is
    // caught.
    double v = -1;
    int count = 1;
    ASSERT_TRUE(cache.ReadChannel(0, 500, &v, count));
    EXPECT_EQ(v, 2.0);
  }
}

}  // namespace
