/*
 * Exercises the accessor that ties a cache's description, its data files, its frame buffer and its
 * read-ahead worker together. Most read tests first write a small cache through a handle, let that
 * handle go, and open the cache again by name. The larger comparison takes its samples from a
 * formula, so any stored value can be recomputed without reading a file, and checks the same reads
 * directly, buffered and with the worker. Other tests cover file names, read windows, counts that
 * do not fit their chunk and a missing frame file.
 */
#include "interchange/components/rmCache/rmCacheFileAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/tests/CacheTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Deleter for accessors in tests (release drops the creator's reference).
struct AccRelease {
  void operator()(rmCacheFileAccessor* a) const { a->release(); }
};
using AccPtr = std::unique_ptr<rmCacheFileAccessor, AccRelease>;

AccPtr accNew() { return AccPtr(new rmCacheFileAccessor); }

// Value v of element i of a channel's sample at time t (exact in float).
double accValue(int channel, int32_t t, int i) {
  // The terms are multiples of a quarter and stay small, hence exact in float. For channel 0, time
  // 250, element 1: 0.25 + (7 + 5) * 0.5 - 5 = 1.25.
  return double(channel + 1) * 0.25 + double((i * 7 + t / 50) % 101) * 0.5 - double(t % 7);
}

// A cache of three channels of 1,000 elements: "pos" DoubleVectorArray every
// 250 ticks, "vel" FloatVectorArray at irregular times, "w" DoubleArray
// every 500 ticks, all from 0 to 2000.
struct AccChannelPlan {
  const char* name;
  int kind;
  std::vector<int32_t> times;
};
const std::vector<AccChannelPlan>& accPlan() {
  static const std::vector<AccChannelPlan> plan = {
      {"pos", kRmCacheDoubleVectorArray, {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000}},
      {"vel", kRmCacheFloatVectorArray, {0, 600, 1000, 1750, 2000}},
      {"w", kRmCacheDoubleArray, {0, 500, 1000, 1500, 2000}},
  };
  return plan;
}
constexpr int kAccPoints = 1000;

// The plain array holds one scalar per element, 1,000 in all; the two vector kinds hold three,
// 3,000 in all.
int accScalars(int kind) { return kind == kRmCacheDoubleArray ? kAccPoints : 3 * kAccPoints; }

std::vector<double> accSample(int channel, int32_t t) {
  std::vector<double> v(size_t(accScalars(accPlan()[size_t(channel)].kind)));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = accValue(channel, t, int(i));
  return v;
}

void accWriteCache(const std::string& folder, const char* base, int perFrame) {
  KFbxGeometryCacheHandle cache;
  ASSERT_TRUE(cache.CreateNew(folder.c_str(), base, perFrame, 250));
  // Channels are added in plan order, so a channel's index in the cache equals its position in the
  // plan. The reference and the read helper rely on that.
  for (const auto& p : accPlan()) {
    int index = 0;
    ASSERT_TRUE(cache.AddNewChannel(p.name, "Points", p.kind, index));
  }
  // All sample times of the three channels merged in ascending order: ten blocks, hence ten data
  // files when each frame has its own.
  for (int32_t t : {0, 250, 500, 600, 750, 1000, 1250, 1500, 1750, 2000}) {
    ASSERT_TRUE(cache.BeginBlock(t));
    for (int c = 0; c < 3; ++c) {
      const AccChannelPlan& p = accPlan()[size_t(c)];
      // A channel without a sample at this time writes nothing into the block. At 600 only vel is
      // stored, which is what makes it irregular.
      if (std::find(p.times.begin(), p.times.end(), t) == p.times.end()) continue;
      const std::vector<double> v = accSample(c, t);
      // WriteChannel gets a bare pointer, so the buffer type has to match the channel's kind. The
      // count is in elements, not scalars.
      if (p.kind == kRmCacheFloatVectorArray) {
        const std::vector<float> f(v.begin(), v.end());
        ASSERT_TRUE(cache.WriteChannel(c, t, f.data(), kAccPoints));
      } else {
        ASSERT_TRUE(cache.WriteChannel(c, t, v.data(), kAccPoints));
      }
    }
    cache.EndBlock();
  }
  ASSERT_TRUE(cache.SaveDescriptionFile());
}

// The reference of a read at t by mode, computed from the plan.
std::vector<double> accReference(int c, int32_t t, int mode) {
  const std::vector<int32_t>& times = accPlan()[size_t(c)].times;
  const bool single = accPlan()[size_t(c)].kind == kRmCacheFloatVectorArray;
  // Times outside the samples take the nearest end in every mode. This also guarantees a neighbour
  // on both sides for the code below.
  if (t <= times.front()) return accSample(c, times.front());
  if (t >= times.back()) return accSample(c, times.back());
  if (std::find(times.begin(), times.end(), t) != times.end()) return accSample(c, t);
  // Index of the first sample later than t. For vel at 700 that is 2, so p is 600, q is 1000 and f
  // becomes 0.25.
  const size_t k = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  const int32_t p = times[k - 1], q = times[k];
  // Mode 1 holds the earlier sample, 2 takes the later one, 3 blends linearly and 4 is cubic.
  if (mode == 1) return accSample(c, p);
  if (mode == 2) return accSample(c, q);
  const std::vector<double> a = accSample(c, p), b = accSample(c, q);
  // At either end the missing outer neighbour is replaced by the nearest sample, so the cubic
  // needs no special case there.
  const std::vector<double> a0 = k >= 2 ? accSample(c, times[k - 2]) : a;
  const std::vector<double> b3 = k + 1 < times.size() ? accSample(c, times[k + 1]) : b;
  const double f = double(t - p) / double(q - p);
  std::vector<double> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (mode == 3) {
      // Float channels are blended in single precision, since a blend in doubles would round
      // differently.
      out[i] = single ? double((1.0f - float(f)) * float(a[i]) + float(f) * float(b[i])) : (1 - f) * a[i] + f * b[i];
    } else {
      const double p0 = a0[i], p1 = a[i], p2 = b[i], p3 = b3[i];
      // A Catmull-Rom curve: f = 0 gives p1 and f = 1 gives p2. Distances between samples do not
      // enter, so irregular times are treated as evenly spaced.
      out[i] = 0.5 * (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f +
                      (3 * p1 - p0 - 3 * p2 + p3) * f * f * f);
    }
  }
  return out;
}

// One read through the handle, as doubles.
bool accRead(KFbxGeometryCacheHandle& cache, int c, int32_t t, std::vector<double>& out) {
  // The buffer type follows the channel's kind, as in writing. Float results are widened to double
  // so that the caller can compare every channel in the same way.
  const int kind = accPlan()[size_t(c)].kind;
  int count = kAccPoints;
  if (kind == kRmCacheFloatVectorArray) {
    std::vector<float> f(size_t(accScalars(kind)));
    if (!cache.ReadChannel(c, t, f.data(), count)) return false;
    out.assign(f.begin(), f.end());
    return true;
  }
  out.assign(size_t(accScalars(kind)), 0.0);
  return cache.ReadChannel(c, t, out.data(), count);
}

class CacheAccessorTest : public ::testing::Test {
protected:
  std::string Folder() const { return scratch_.dir(); }
  IffScratch scratch_;
};

TEST_F(CacheAccessorTest, FrameFileNamesAndFolderListing) {
  AccPtr a = accNew();
  a->setFolder(scratch_.path("sub"));  // the trailing separator is added
  a->setBaseName("cache");
  const std::string f = scratch_.path("sub") + "/";
  // At 250 ticks per frame, 1000 is frame 4 exactly, while 1125 is frame 4 with 125 ticks left
  // over, which go into the name.
  const struct {
    int32_t t;
    const char* name;
  } rows[] = {{1000, "cacheFrame4.mc"},
              {1125, "cacheFrame4Tick125.mc"},
              {0, "cacheFrame0.mc"},
              {-250, "cacheFrame-1.mc"},
              {-100, "cacheFrame0.mc"}};
  for (const auto& r : rows)
    EXPECT_EQ(a->frameFileName(r.t), f + r.name) << r.t;

  fs::create_directories(f);
  // Of these only the first two may be listed: frame 9 is time 2250, outside the range set below,
  // and the last two are not frame files of this cache.
  for (const char* n : {"cacheFrame4.mc", "cacheFrame4Tick125.mc", "cacheFrame9.mc", "cache.xml", "other.mc"})
    std::ofstream(f + n) << "x";
  int index = 0;
  ASSERT_TRUE(a->addChannel("c", "Points", kRmCacheDoubleArray, index));
  a->channel(index)->setRange(1000, 2000);
  std::vector<int32_t> times;
  ASSERT_TRUE(a->listFrameTimes(times));
  // Sorted here because the test does not depend on the order of the listing.
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<int32_t>{1000, 1125}));
}

TEST_F(CacheAccessorTest, ChannelsDescriptionAndFileRows) {
  AccPtr a = accNew();
  a->setFolder(Folder());
  a->setBaseName("empty");
  a->setLayout(kRmCacheOneFilePerFrame);
  // Without channels the time range 0-0 is written all the same.
  ASSERT_TRUE(a->saveDescription());
  std::ifstream in(a->descriptionFileName());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Range=\"0-0\""), std::string::npos) << text;
  EXPECT_EQ(std::system(("xmllint --noout --nonet '" + a->descriptionFileName() + "'").c_str()), 0);
  // The description just saved does not count as a data file in this layout.
  EXPECT_EQ(a->dataFileCount(), 0);

  int index = -1;
  ASSERT_TRUE(a->addChannel("p", "Points", 3, index));
  EXPECT_EQ(index, 0);
  // Names are unique within a cache; a different kind or interpretation does not make the second
  // one acceptable.
  EXPECT_FALSE(a->addChannel("p", "Other", 6, index));
  EXPECT_EQ(index, 1) << "the channel count";
  int32_t rate = 7;
  // A failed lookup still writes its output: the 7 is replaced by 0.
  EXPECT_FALSE(a->channelRate(5, rate));
  EXPECT_EQ(rate, 0);
  EXPECT_EQ(a->allocateSampleBuffer(0, -1), nullptr);
  void* block = a->allocateSampleBuffer(0, 4);
  EXPECT_NE(block, nullptr);
  // The buffer belongs to the caller and is given back with std::free, not delete.
  std::free(block);

  // A description with two channels of one name and no time per frame.
  const std::string doc = Folder() + "/dup.xml";
  std::ofstream(doc) << "<?xml version=\"1.0\"?>\n<Brinmark_Cache_File><cacheType Type=\"OneFile\"/>"
                        "<cacheVersion Version=\"2.0\"/><extra>e1</extra><Channels>"
                        "<channel0 ChannelName=\"a\" ChannelType=\"DoubleArray\" ChannelInterpretation=\"x\" "
                        "SamplingType=\"Regular\" SamplingRate=\"250\" StartTime=\"0\" EndTime=\"500\"/>"
                        "<channel1 ChannelName=\"a\" ChannelType=\"Int32Array\" ChannelInterpretation=\"y\" "
                        "SamplingType=\"Irregular\" SamplingRate=\"0\" StartTime=\"0\" EndTime=\"1\"/>"
                        "</Channels></Brinmark_Cache_File>\n";
  AccPtr b = accNew();
  // A repeated name does not fail the load. The first channel is kept, as the kind below shows,
  // and the second is dropped.
  ASSERT_TRUE(b->loadDescription("dup", Folder()));
  EXPECT_EQ(b->channelCount(), 1);
  int kind = 0;
  ASSERT_TRUE(b->channelKind(0, kind));
  EXPECT_EQ(kind, kRmCacheDoubleArray);
  EXPECT_EQ(b->timePerFrame(), 250);
  EXPECT_EQ(b->layout(), kRmCacheOneFile);
  // With one data file the count covers the description and the data file, in that order, even
  // though no dup.mc was written here.
  EXPECT_EQ(b->dataFileCount(), 2);
  std::string name;
  ASSERT_TRUE(b->dataFileNameAt(0, name));
  EXPECT_EQ(name, b->descriptionFileName());
  ASSERT_TRUE(b->dataFileNameAt(1, name));
  EXPECT_EQ(name, b->dataFileName());
  EXPECT_FALSE(b->dataFileNameAt(2, name));
  ASSERT_TRUE(b->extra(0, name));
  EXPECT_EQ(name, "e1");
  // A failed load keeps folder and base name and changes no channel.
  EXPECT_FALSE(b->loadDescription("absent", Folder()));
  EXPECT_EQ(b->baseName(), "absent");
  EXPECT_EQ(b->channelCount(), 1);
}

TEST_F(CacheAccessorTest, ReadWindowsCapacitiesAndWorkerControl) {
  // No file is needed: read windows follow from the channel's sample times alone.
  AccPtr a = accNew();
  int index = 0;
  ASSERT_TRUE(a->addChannel("c", "", kRmCacheDoubleArray, index));
  for (int32_t t = 0; t <= 2000; t += 250)
    a->channel(0)->addSampleTime(t);
  // The requested time comes first, then the next sample, then the previous one. At either end the
  // missing side is left out, so 2000 gives just itself and 1750.
  const struct {
    int32_t t;
    std::vector<int32_t> window;
  } rows[] = {{1000, {1000, 1250, 750}}, {2000, {2000, 1750}}, {0, {0, 250}}};
  for (const auto& r : rows)
    EXPECT_EQ(a->readWindow(r.t), r.window) << r.t;

  // Three is the smallest capacity, enough for a sample and both neighbours, so 2 is raised and
  // shrinking stops there.
  a->setBufferCapacity(2);
  EXPECT_EQ(a->bufferCapacity(), 3);
  a->shrinkBufferCapacity();
  EXPECT_EQ(a->bufferCapacity(), 3);
  a->setBufferCapacity(25);
  // One call takes 2 off: 25 becomes 23.
  a->shrinkBufferCapacity();
  EXPECT_EQ(a->bufferCapacity(), 23);
  a->setBufferCapacity(4);
  // The extra slot goes to a second sample ahead, while one earlier sample is still kept.
  EXPECT_EQ(a->readWindow(1000), (std::vector<int32_t>{1000, 1250, 1500, 750}));

  EXPECT_FALSE(a->stopMultiThreadRead());
  ASSERT_TRUE(a->startMultiThreadRead(false));
  // A second start is refused while a worker is active.
  EXPECT_FALSE(a->startMultiThreadRead(false));
  EXPECT_TRUE(a->isMultiThreadReadActive());
  EXPECT_TRUE(a->stopMultiThreadRead());
  // Stopping only asks the worker to end. It has to be waited for before it is certain to be
  // inactive.
  EXPECT_TRUE(a->waitForWorkerEnd());
  EXPECT_FALSE(a->isMultiThreadReadActive());
  // The objects stay and a new worker reuses them.
  ASSERT_TRUE(a->startMultiThreadRead(false));
  EXPECT_TRUE(a->stopMultiThreadRead());
  a->waitForWorkerEnd();
}

// Between samples: linear 2.0 on doubles; 1 on Int32 (1.4 truncated); cubic
// ends use the first sample as P0 and the last as P3.
TEST_F(CacheAccessorTest, InterpolationRows) {
  {
    KFbxGeometryCacheHandle w;
    ASSERT_TRUE(w.CreateNew(Folder().c_str(), "lerp", 0, 250));
    int d = 0, i = 0;
    ASSERT_TRUE(w.AddNewChannel("d", "", kRmCacheDoubleArray, d));
    ASSERT_TRUE(w.AddNewChannel("i", "", kRmCacheInt32Array, i));
    const double dv[3] = {1.0, 3.5, 9.0};
    const int32_t iv[3] = {1, 2, 5};
    for (int s = 0; s < 3; ++s) {
      ASSERT_TRUE(w.BeginBlock(s * 250));
      ASSERT_TRUE(w.WriteChannel(d, s * 250, &dv[s], 1));
      ASSERT_TRUE(w.WriteChannel(i, s * 250, &iv[s], 1));
      w.EndBlock();
    }
    ASSERT_TRUE(w.SaveDescriptionFile());
  }
  KFbxGeometryCacheHandle r;
  ASSERT_TRUE(r.OpenExisting("lerp", Folder().c_str()));
  rmCacheFileAccessor& a = r.accessor();
  double value = 0;
  int32_t count = 0;
  // 100 of 250 ticks gives f = 0.4, so 1 + 0.4 * (3.5 - 1) = 2.
  ASSERT_TRUE(a.readInterpolated(0, 100, 1, &value, count));
  EXPECT_DOUBLE_EQ(value, 2.0);
  int32_t integer = 0;
  a.setInterpolation(1, 3);
  ASSERT_TRUE(a.readInterpolated(1, 100, 1, &integer, count));
  EXPECT_EQ(integer, 1);
  a.setInterpolation(0, 4);
  // Between the first two: P0 = P1 = 1, P2 = 3.5, P3 = 9; between the last two: P3 = P2.
  const double f = 0.5;
  // For the first interval: 0.5 * (2 + 1.25 + 0.5 + 0.0625) = 1.90625, a little below the linear
  // 2.25.
  const auto cubic = [f](double p0, double p1, double p2, double p3) {
    return 0.5 *
           (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f + (3 * p1 - p0 - 3 * p2 + p3) * f * f * f);
  };
  ASSERT_TRUE(a.readInterpolated(0, 125, 1, &value, count));
  EXPECT_DOUBLE_EQ(value, cubic(1.0, 1.0, 3.5, 9.0));
  ASSERT_TRUE(a.readInterpolated(0, 375, 1, &value, count));
  EXPECT_DOUBLE_EQ(value, cubic(1.0, 3.5, 9.0, 9.0));
  // A capacity other than the stored count fails and reports the count.
  double two[2];
  EXPECT_FALSE(a.readSample(0, 250, 2, two, count));
  EXPECT_EQ(count, 1);
  a.setInterpolation(0, 0);
  // 0 is no interpolation mode. The read fails and does not fall back to another one.
  EXPECT_FALSE(a.readInterpolated(0, 100, 1, &value, count));
}

// A SIZE chunk claiming more elements than its data chunk holds: the length
// and the buffered load refuse it before allocating anything of that size.
TEST_F(CacheAccessorTest, CountsAreCheckedAgainstTheirDataChunk) {
  {
    KFbxGeometryCacheHandle w;
    ASSERT_TRUE(w.CreateNew(Folder().c_str(), "big", 0, 250));
    int c = 0;
    ASSERT_TRUE(w.AddNewChannel("d", "", kRmCacheDoubleArray, c));
    const double v[2] = {1, 2};
    ASSERT_TRUE(w.BeginBlock(0));
    ASSERT_TRUE(w.WriteChannel(c, 0, v, 2));
    w.EndBlock();
    ASSERT_TRUE(w.SaveDescriptionFile());
  }
  const std::string data = Folder() + "/big.mc";
  IffBytes bytes = iffTestSlurp(data);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("SIZE");
  // Must be fatal, as the patch below indexes from this position.
  ASSERT_NE(at, std::string::npos);
  // The tag and the chunk length take four bytes each, so the count starts at offset 8. It is
  // stored high byte first, which makes this its top byte.
  bytes[at + 8] = 0x10;  // 2 elements become 0x10000002
  iffTestSpit(data, bytes);
  // Direct and buffered reads are both tried, because each has to refuse the count before using
  // it.
  for (bool buffered : {false, true}) {
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.OpenExisting("big", Folder().c_str()));
    ASSERT_TRUE(cache.EnableBuffering(buffered));
    int length = 0;
    EXPECT_FALSE(cache.ArrayLength(0, 0, length)) << buffered;
    double v[2] = {};
    int count = 2;
    EXPECT_FALSE(cache.ReadChannel(0, 0, v, count)) << buffered;
  }
}

// Two caches (one file, one file per frame) of three channels over regular
// and irregular samples: every read mode against the reference, directly,
// buffered and with the read-ahead worker.
TEST_F(CacheAccessorTest, ReadsMatchTheReferenceWithAndWithoutReadAhead) {
  // A mix of stored times, times between samples, and the ends. 1999 lies one tick before the last
  // sample; 600 is stored for vel but lies between samples for the others.
  const int32_t queries[] = {0, 100, 250, 300, 600, 700, 1000, 1100, 1600, 1999, 2000};
  for (int perFrame : {0, 1}) {
    // Neither name is a prefix of the other, so the walk below can pick out this round's files in
    // the shared folder.
    const std::string base = perFrame ? "frames" : "single";
    accWriteCache(Folder(), base.c_str(), perFrame);
    // The independent walker reads every data file written.
    int walked = 0;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(base, 0) != 0 || entry.path().extension() != ".mc") continue;
      const std::string tree = cacheTestWalk(entry.path().string());
      EXPECT_EQ(tree.find("malformed"), std::string::npos) << name << ": " << tree;
      EXPECT_NE(tree.find("FOR4 MYCH"), std::string::npos) << name;
      ++walked;
    }
    EXPECT_EQ(walked, perFrame ? 10 : 1);
    // Results of the first pass by mode, channel and time, kept to compare the later passes
    // against.
    std::map<std::tuple<int, int, int32_t>, std::vector<double>> direct;
    // Pass 0 reads directly, pass 1 turns buffering on, pass 2 adds the worker on top of that.
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(base + " pass " + std::to_string(pass));
      KFbxGeometryCacheHandle cache;
      ASSERT_TRUE(cache.OpenExisting(base.c_str(), Folder().c_str()));
      if (pass >= 1) {
        ASSERT_TRUE(cache.EnableBuffering(true));
      }
      if (pass == 2) {
        ASSERT_TRUE(cache.StartReadAhead(false));
      }
      ASSERT_EQ(cache.ChannelSampleTotal(1), 5);
      EXPECT_FALSE(cache.IsChannelRegular(1));
      for (int mode = 1; mode <= 4; ++mode) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_TRUE(cache.accessor().setInterpolation(c, mode));
          for (int32_t t : queries) {
            std::vector<double> got;
            ASSERT_TRUE(accRead(cache, c, t, got)) << "mode " << mode << " channel " << c << " t " << t;
            const std::vector<double> want = accReference(c, t, mode);
            const bool single = accPlan()[size_t(c)].kind == kRmCacheFloatVectorArray;
            double worst = 0;
            for (size_t i = 0; i < want.size(); ++i)
              worst = std::max(worst, std::fabs(got[i] - want[i]) / std::max(1.0, std::fabs(want[i])));
            EXPECT_LE(worst, single ? 1e-5 : 1e-12) << "mode " << mode << " channel " << c << " t " << t;
            // Later passes must equal the first exactly and not just within the tolerance, since
            // buffering may change where data comes from but not the result.
            auto& first = direct[{mode, c, t}];
            if (pass == 0)
              first = got;
            else
              EXPECT_EQ(got, first) << "mode " << mode << " channel " << c << " t " << t;
          }
        }
      }
      if (pass == 2) {
        // Had the worker ended early, this pass would have repeated the buffered one without
        // testing read-ahead.
        EXPECT_TRUE(cache.IsReadAheadActive());
      }
    }
  }
}

// A regular channel whose description claims a sample no file holds: the
// read is answered from the samples that exist, with and without the worker
// (which gives up on the missing frame instead of keeping the reader waiting).
TEST_F(CacheAccessorTest, MissingSampleIsAnsweredFromTheSamplesThatExist) {
  cacheTestWriteSeries(Folder(), "gap", 1, {{0, 0.0}, {250, 10.0}, {500, 20.0}, {750, 30.0}, {1000, 40.0}});
  // Frame 2 is the sample at 500. The description still claims it.
  ASSERT_TRUE(fs::remove(Folder() + "/gapFrame2.mc"));
  for (bool worker : {false, true}) {
    SCOPED_TRACE(worker ? "worker" : "direct");
    KFbxGeometryCacheHandle cache;
    ASSERT_TRUE(cache.OpenExisting("gap", Folder().c_str()));
    // Opening does not notice the gap; the channel is regular until a read needs the missing
    // sample.
    ASSERT_TRUE(cache.IsChannelRegular(0));
    if (worker) {
      ASSERT_TRUE(cache.EnableBuffering(true));
      ASSERT_TRUE(cache.StartReadAhead(false));
    }
    double v = 0;
    int count = 1;
    ASSERT_TRUE(cache.ReadChannel(0, 600, &v, count));
    // 600 would lie between 500 and 750, but with 500 gone its neighbours are 250 and 750: 10 + 20
    // * 350 / 500 = 24.
    EXPECT_DOUBLE_EQ(v, 10.0 + 20.0 * (600.0 - 250.0) / 500.0);
    // The read corrected the channel: it is now irregular and lists the four remaining times.
    EXPECT_FALSE(cache.IsChannelRegular(0));
    EXPECT_EQ(cache.ChannelSampleTotal(0), 4);
  }
}

}  // namespace
