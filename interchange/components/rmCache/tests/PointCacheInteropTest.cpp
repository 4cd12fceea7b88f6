// PC2 files against the 3D suite installed on the machine (blender): its
// bundled PC2 export read by us, ours applied through its Mesh Cache modifier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheDescription.h"

namespace {

// Runs the suite's script in background mode; false when it failed.
bool suiteRun(const char* mode, const std::string& pc2, const std::string& json) {
  // timeout kills a run that hangs past 300 seconds, and its non-zero status then counts as a
  // failure like any other. Everything after the bare -- is left alone by blender and reaches the
  // script as its own arguments: mode, PC2 path, JSON path.
  const std::string cmd = std::string("timeout 300 blender -b --factory-startup --python '") + DN_SOURCE_DIR +
                          "/interchange/components/rmCache/tests/data/blender_pc2.py' -- " + mode + " '" + pc2 + "' '" +
                          json + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Frames of positions from the script's JSON (a list of flat lists).
std::vector<std::vector<double>> suiteFrames(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::vector<double>> frames;
  size_t at = 0;
  // The search begins at index 1, so the outer bracket is skipped and each later one opens a
  // frame: [[1,2],[3,4]] gives {1,2} and {3,4}. An empty or unreadable file gives no frames, which
  // the callers' count checks catch.
  while ((at = text.find('[', at + 1)) != std::string::npos) {
    const size_t end = text.find(']', at);
    std::string inner = text.substr(at + 1, end - at - 1);
    // Stream extraction would stop at the first comma, so commas become blanks.
    for (char& c : inner)
      if (c == ',') c = ' ';
    std::istringstream numbers(inner);
    // The frame is added before its numbers are read, so an empty list still takes its place and
    // later frames keep their index.
    frames.emplace_back();
    for (double v; numbers >> v;)
      frames.back().push_back(v);
  }
  return frames;
}

class PointCacheInteropTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so neither test needs its own check for
    // the program.
    if (std::system("command -v blender > /dev/null 2>&1") != 0) GTEST_SKIP() << "the 3D suite is not installed";
  }
  IffScratch scratch_;
};

TEST_F(PointCacheInteropTest, SuiteExportReadsWithItsPositions) {
  const std::string pc2 = scratch_.path("suite.pc2"), json = scratch_.path("suite.json");
  ASSERT_TRUE(suiteRun("export", pc2, json));
  const auto frames = suiteFrames(json);
  // Fatal on purpose: the code below indexes frames 0 to 4.
  ASSERT_EQ(frames.size(), 5u);
  KFbxPointCacheFile file;
  ASSERT_TRUE(file.OpenPath(pc2.c_str(), false));
  EXPECT_EQ(file.SampleCount(), 5);
  EXPECT_EQ(file.StartFrame(), 1.0f);
  EXPECT_EQ(file.SampleRate(), 1.0f);
  int points = file.PointCount();
  ASSERT_EQ(size_t(points) * 3, frames[0].size());
  std::vector<float> sample(frames[0].size());
  for (int s = 0; s < 5; ++s) {
    ASSERT_TRUE(file.ReadSample(s, sample.data(), points)) << s;
    for (size_t i = 0; i < sample.size(); ++i)
      EXPECT_NEAR(sample[i], frames[size_t(s)][i], 1e-6) << s << " " << i;
  }
  file.ClosePath();

  // Through a geometry cache and back to PC2: the same floats.
  ASSERT_TRUE(ImportPointCacheFile(pc2.c_str(), scratch_.dir().c_str(), "viaCache", 1, 250));
  const std::string back = scratch_.path("back.pc2");
  ASSERT_TRUE(ExportPointCacheFile(back.c_str(), scratch_.dir().c_str(), "viaCache", 0, 250));
  // Comparing whole files byte for byte covers the header as well as the positions.
  EXPECT_EQ(iffTestSlurp(back), iffTestSlurp(pc2));
}

TEST_F(PointCacheInteropTest, OursAppliedThroughTheMeshCacheModifier) {
  // A cache of 7 points over 6 frames, exported to PC2 by the handle.
  constexpr int kPoints = 7, kFrames = 6;
  std::vector<std::vector<double>> ours;
  {
    // The handle lives only in this block, so it is destroyed before ExportPointCacheFile opens
    // the same cache by folder and name.
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.CreateNew(scratch_.dir().c_str(), "ours", 0, 250));
    int c = 0;
    ASSERT_TRUE(cache.AddNewChannel("ours", "Points", kRmCacheDoubleVectorArray, c));
    for (int f = 0; f < kFrames; ++f) {
      std::vector<double> xyz(kPoints * 3);
      for (int i = 0; i < kPoints * 3; ++i)
        xyz[size_t(i)] = std::sin(0.3 * f + 0.7 * i) * (1 + i % 4);
      // Frame f lies at f * 250 ticks, 0 to 1250, matching the 250 given to CreateNew and to the
      // export.
      ASSERT_TRUE(cache.BeginBlock(f * 250));
      ASSERT_TRUE(cache.WriteChannel(c, f * 250, xyz.data(), kPoints));
      cache.EndBlock();
      ours.push_back(xyz);
    }
    ASSERT_TRUE(cache.SaveDescriptionFile());
  }
  const std::string pc2 = scratch_.path("ours.pc2"), json = scratch_.path("ours.json");
  ASSERT_TRUE(ExportPointCacheFile(pc2.c_str(), scratch_.dir().c_str(), "ours", 0, 250));
  ASSERT_TRUE(suiteRun("apply", pc2, json));
  const auto frames = suiteFrames(json);
  ASSERT_EQ(frames.size(), size_t(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(frames[size_t(f)].size(), size_t(kPoints * 3));
    // The doubles pass through floats on the way, so equality is to 1e-5 and not exact.
    for (int i = 0; i < kPoints * 3; ++i)
      EXPECT_NEAR(frames[size_t(f)][size_t(i)], ours[size_t(f)][size_t(i)], 1e-5) << f << " " << i;
  }
}

}  // namespace
