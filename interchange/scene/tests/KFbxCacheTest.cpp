/*
 * Checks animation caches from the scene object down to the bytes on disk, mostly by writing files
 * into a scratch folder and reading them back. A KFbxCache takes a name and a format, is opened
 * either for reading or for writing, and reports failures through its last error. The tests then
 * reopen, convert, damage or remove files to see how reading copes. The layers below are also
 * driven directly: the point cache file, the geometry cache handle with its description and data
 * files, and the chunk reader and writer. Test values encode sample, point and axis, so a
 * misplaced number shows.
 */
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"
#include "interchange/components/rmUtil/rmMemory.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/deformers/KFbxCachedEffect.h"

#include "KFbxSceneTestFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Sample s, point p, axis a holds s * 100 + p * 10 + a.
double KitCacheValue(int s, int p, int a) { return s * 100 + p * 10 + a; }

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector and no
// error.
std::vector<char> KitReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Adds builders for caches to the file fixture. They use EXPECT, not ASSERT, so a failed step is
// recorded and the helper still returns its result.
class KitCacheTest : public KitSceneFileTest {
protected:
  // A cache of the format named after `file` in the scratch folder.
  KFbxCache* MakeCache(const char* file, int format, const char* relative = nullptr) {
    KFbxCache* cache = KFbxCache::Create(mManager, "cache");
    const std::string absolute = (mDir / file).string();
    cache->SetCacheFileName(relative ? relative : file, absolute.c_str());
    cache->SetCacheFileFormat(format);
    return cache;
  }

  // A point cache of 3 samples of 4 points written through the kit.
  std::filesystem::path WritePointCache(const char* file) {
    KFbxCache* cache = MakeCache(file, KFbxCache::ePC2);
    // Both counts have to be known on opening: 3 samples of 4 points, starting at frame 0.0.
    EXPECT_TRUE(cache->OpenFileForWritePointCache(0.0, 24.0, 3, 4));
    for (int s = 0; s < 3; ++s) {
      double values[12];
      for (int p = 0; p < 4; ++p)
        for (int a = 0; a < 3; ++a)
          values[p * 3 + a] = KitCacheValue(s, p, a);
      // Samples go out in rising order from 0, as the point cache file accepts no other.
      EXPECT_TRUE(cache->WritePointCacheSample(unsigned(s), values));
    }
    EXPECT_TRUE(cache->CloseFile());
    // The writing object is gone after this, so a test that reads the file sets up a cache of its
    // own.
    cache->Delete();
    return mDir / file;
  }

  // A one-file geometry cache with two DoubleVectorArray channels of 2 points at 0, 250, 500 ticks.
  KFbxCache* WriteTwoChannelCache(const char* file) {
    KFbxCache* cache = MakeCache(file, KFbxCache::eMC);
    EXPECT_TRUE(
        cache->OpenFileForWriteGeometryCache(KFbxCache::eOneFile, 24.0, "first", KFbxCache::eDoubleVectorArray));
    // Opening has already created channel 0 under the name "first", hence the expected index 1 for
    // the added one.
    int second = -1;
    EXPECT_TRUE(cache->AddChannel("second", KFbxCache::eDoubleVectorArray, "Points", second));
    EXPECT_EQ(second, 1);
    for (int s = 0; s < 3; ++s) {
      const KTime time = KFbxCacheTicksToKTime(s * 250);
      double values[6];
      for (int v = 0; v < 6; ++v)
        values[v] = KitCacheValue(s, v / 3, v % 3);
      // With two channels, the writes for one time have to stand between BeginWriteAt and
      // EndWriteAt. Both channels receive the same values.
      EXPECT_TRUE(cache->BeginWriteAt(time));
      EXPECT_TRUE(cache->Write(0, time, values, 2));
      EXPECT_TRUE(cache->Write(1, time, values, 2));
      EXPECT_TRUE(cache->EndWriteAt());
    }
    // The cache is returned still open for writing; the caller has to close it before anything
    // reads the file.
    return cache;
  }
};

TEST_F(KitCacheTest, NewCacheAndOpeningErrors) {
  KFbxCache* cache = KFbxCache::Create(mManager, "c");
  EXPECT_EQ(cache->GetCacheFileFormat(), 0);
  // -1 stands for no error so far.
  EXPECT_EQ(cache->GetLastErrorID(), -1);
  EXPECT_FALSE(cache->IsOpen());
  EXPECT_STREQ(cache->GetNamePrefix(), "Cache::");
  // The format is checked first: without one, opening stops before any file is looked for.
  EXPECT_FALSE(cache->OpenFileForRead());
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidCacheFormat);
  EXPECT_STREQ(cache->GetLastErrorString(), "Invalid/unspecified cache format");
  cache->SetCacheFileFormat(KFbxCache::eMC);
  // No file name has been set either, yet the rate of 0.0 is what gets reported.
  EXPECT_FALSE(cache->OpenFileForWriteGeometryCache(0, 0.0, "c", 3));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidSamplingRate);
  EXPECT_STREQ(cache->GetLastErrorString(), "Invalid sampling rate");
  EXPECT_FALSE(cache->IsOpen());

  cache->SetCacheFileName("missing.xml", (mDir / "missing.xml").string().c_str());
  EXPECT_FALSE(cache->OpenFileForRead());
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eCacheFileNotFound);
  // Compares just the fixed 22 characters at the front, because the rest of the message depends on
  // the scratch folder.
  EXPECT_EQ(std::strncmp(cache->GetLastErrorString(), "Cache file not found /", 22), 0);
  // On a closed cache the count is -1 and not 0, and the failed query replaces the last error.
  EXPECT_EQ(cache->GetChannelCount(), -1);
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eCacheFileNotOpened);
}

// The scene library installs the kit's allocation entries under the caches'
// file library, so that a host routing the kit's memory routes theirs too.
TEST_F(KitCacheTest, FileLibraryAllocatesThroughTheKit) {
  // The entries are compared by address, so even a wrapper that does the same work would fail
  // here.
  const rmAllocationHooks hooks = rmGetAllocationHooks();
  EXPECT_EQ(hooks.allocate, &KFbxAllocate);
  EXPECT_EQ(hooks.allocateZeroed, &KFbxAllocateZeroed);
  EXPECT_EQ(hooks.reallocate, &KFbxReallocate);
  EXPECT_EQ(hooks.release, &KFbxFree);
}

TEST_F(KitCacheTest, TimeConversions) {
  KFbxCache* cache = MakeCache("rate.xml", KFbxCache::eMC);
  ASSERT_TRUE(cache->OpenFileForWriteGeometryCache(KFbxCache::eOneFile, 24.0, "c", KFbxCache::eDoubleArray));
  // A second has 46186158000 KTime units, and divided by 24 frames that is 1924423250.
  EXPECT_EQ(cache->GetTimePerSample().Get(), 1924423250);
  EXPECT_DOUBLE_EQ(cache->GetSamplingFrameRate(), 24.0);
  // A cache tick is 1/6000 of a second, or 7697693 KTime units. One frame at 24 per second is
  // therefore 250 ticks, the step used throughout these tests.
  EXPECT_EQ(KFbxKTimeToCacheTicks(KTime(46186158000LL)), 6000);
  EXPECT_EQ(KFbxCacheTicksToKTime(6000).Get(), 46186158000LL);
  EXPECT_EQ(KFbxKTimeToCacheTicks(KTime(-7697693)), -1);
  // Products beyond 64 bits neither wrap nor overflow.
  EXPECT_EQ(KFbxKTimeToCacheTicks(KTime(INT64_MAX)), INT32_MAX);
  // INT64_MIN / 7697693 is about -1.2e12, far outside 32 bits, so the result is held at the limit.
  EXPECT_EQ(KFbxKTimeToCacheTicks(KTime(INT64_MIN)), INT32_MIN);
  // The expected product is about 1.65e16. The cast makes the multiplication run in 64 bits, since
  // two ints would overflow.
  EXPECT_EQ(KFbxCacheTicksToKTime(INT32_MAX).Get(), int64_t(INT32_MAX) * 7697693);
  cache->CloseFile();
}

TEST_F(KitCacheTest, PointCacheRoundTripAndPublicLayout) {
  const std::filesystem::path path = WritePointCache("points.pc2");
  // A 32-byte header, then 3 samples of 4 points at 12 bytes, which is three 4-byte floats: 32 +
  // 144 = 176. The doubles passed in are narrowed on the way.
  EXPECT_EQ(std::filesystem::file_size(path), 32u + 3 * 4 * 12);

  KFbxCache* cache = MakeCache("points.pc2", KFbxCache::ePC2);
  ASSERT_TRUE(cache->OpenFileForRead());
  EXPECT_TRUE(cache->OpenFileForRead()) << "a second open for reading keeps the file";
  EXPECT_FALSE(cache->OpenFileForWritePointCache(0.0, 24.0, 3, 4)) << "not for writing";
  EXPECT_EQ(cache->GetPointCacheSampleCount(), 3u);
  // Counts numbers, not points: 4 points with 3 axes each.
  EXPECT_EQ(cache->GetPointCacheValueCount(), 12u);
  EXPECT_EQ(cache->GetPointCacheStartFrame(), 0.0);
  EXPECT_EQ(cache->GetChannelCount(), 1);
  double values[12];
  ASSERT_TRUE(cache->ReadPointCacheSample(2, values, 4));
  // The last number of the last sample: 2 * 100 + 3 * 10 + 2 = 232.
  EXPECT_EQ(values[11], KitCacheValue(2, 3, 2));
  // Samples are numbered 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(cache->ReadPointCacheSample(3, values, 4));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eErrorReadingSample);
  EXPECT_FALSE(cache->WritePointCacheSample(0, values));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidOpenFlag);
  cache->CloseFile();

  // Read back from the public layout by numpy.
  const std::filesystem::path data = std::filesystem::path(__FILE__).parent_path() / "data";
  // A reader independent of the kit confirms the layout. The arguments repeat what was written,
  // beginning with 4 points and 3 samples, and the exit status alone decides.
  const std::string numpy =
      DN_PYTHON3 " " + (data / "check_pc2.py").string() + " " + path.string() + " 4 3 0 1 > /dev/null";
  EXPECT_EQ(std::system(numpy.c_str()), 0) << numpy;
}

TEST_F(KitCacheTest, PointCacheFileRefusesBadHeadersAndOrder) {
  KFbxPointCacheFile file;
  const std::string path = (mDir / "raw.pc2").string();
  ASSERT_TRUE(file.OpenPath(path.c_str(), true));
  // A negative point count is refused without spoiling the open file: the correct header can still
  // follow.
  EXPECT_FALSE(file.WriteHeader(-1, 1, 0.0f, 1.0f));
  // The order is points, samples, start frame, rate: one point in two samples from frame -5.
  ASSERT_TRUE(file.WriteHeader(1, 2, -5.0f, 0.5f));
  const float sample[3] = {1, 2, 3};
  EXPECT_FALSE(file.WriteSample(1, sample)) << "out of order";
  EXPECT_TRUE(file.WriteSample(0, sample));
  EXPECT_TRUE(file.WriteSample(1, sample));
  EXPECT_FALSE(file.WriteSample(2, sample)) << "past the sample count";
  file.ClosePath();
  ASSERT_TRUE(file.OpenPath(path.c_str(), false));
  EXPECT_EQ(file.StartFrame(), -5.0f);
  float read[3];
  // The count goes in as the number of points wanted and comes back as the number stored. Asking
  // for 2 fails but sets it to 1, so the next call with the same variable succeeds.
  int count = 2;
  EXPECT_FALSE(file.ReadSample(0, read, count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(file.ReadSample(1, read, count));
  EXPECT_EQ(read[2], 3.0f);

  // Headers with 0 points, 0 samples or rate 0, and a signature without its zero byte.
  struct Case {
    const char* what;
    int offset;
    uint8_t byte;
  } cases[] = {{"zero points", 16, 0}, {"zero rate", 27, 0}, {"zero samples", 28, 0}, {"signature", 11, 'X'}};
  // Taken before the loop, because each case overwrites the file under the same path.
  std::vector<char> good = KitReadBytes(path);
  for (const Case& c : cases) {
    // Starting from the good bytes each time leaves one defect per case, so a refusal can be
    // traced to it.
    std::vector<char> bad = good;
    // The rate takes up the four bytes from offset 24, which are cleared together; the store below
    // then writes the last of them again.
    if (c.offset == 27) std::memset(&bad[24], 0, 4);
    bad[size_t(c.offset)] = char(c.byte);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // file is opened.
    std::ofstream(path, std::ios::binary).write(bad.data(), std::streamsize(bad.size()));
    EXPECT_FALSE(file.OpenPath(path.c_str(), false)) << c.what;
  }
}

TEST_F(KitCacheTest, GeometryCacheWriteNeedsBeginWithSeveralChannels) {
  KFbxCache* cache = WriteTwoChannelCache("two.xml");
  const double values[6] = {0, 1, 2, 3, 4, 5};
  // 750 would be the next regular time, so the refusal comes from the missing BeginWriteAt and not
  // from the time.
  EXPECT_FALSE(cache->Write(0, KFbxCacheTicksToKTime(750), values, 2));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eBeginWriteAtNotCalled);
  EXPECT_STREQ(cache->GetLastErrorString(), "BeginWriteAt not called");
  EXPECT_TRUE(cache->CloseFile());
  // Checks that the description is well-formed XML; the xmllint tool has to be on the path.
  EXPECT_EQ(std::system(("xmllint --noout " + (mDir / "two.xml").string()).c_str()), 0);

  KFbxCache* single = MakeCache("one.xml", KFbxCache::eMC);
  ASSERT_TRUE(
      single->OpenFileForWriteGeometryCache(KFbxCache::eOneFilePerFrame, 24.0, "only", KFbxCache::eDoubleVectorArray));
  // A single channel may be written without BeginWriteAt and EndWriteAt. In this form each time
  // gets a file of its own, and 250 ticks further on is frame 1.
  EXPECT_TRUE(single->Write(0, KTime(0), values, 2));
  EXPECT_TRUE(single->Write(0, KFbxCacheTicksToKTime(250), values, 2));
  EXPECT_TRUE(single->CloseFile());
  EXPECT_TRUE(std::filesystem::exists(mDir / "oneFrame0.mc"));
  EXPECT_TRUE(std::filesystem::exists(mDir / "oneFrame1.mc"));

  // The same object is opened again for reading; closing kept its name and format.
  ASSERT_TRUE(single->OpenFileForRead());
  int form = -1;
  EXPECT_TRUE(single->GetGeometryCacheFileForm(form));
  EXPECT_EQ(form, KFbxCache::eOneFilePerFrame);
  // The description counts along with the two frame files. Valid indexes are 0 to 2: 1 is the
  // second frame file, and 3 is refused.
  EXPECT_EQ(single->GetDataFileCount(), 3);
  KString relative, absolute;
  ASSERT_TRUE(single->GetDataFileName(1, relative, absolute));
  EXPECT_EQ(absolute, KString((mDir / "oneFrame1.mc").string().c_str()));
  EXPECT_EQ(relative, KString("oneFrame1.mc"));
  EXPECT_FALSE(single->GetDataFileName(3, relative, absolute));
  EXPECT_EQ(single->GetLastErrorID(), KFbxCache::eInvalidFileIndex);
  float read[6];
  // The channel was written as doubles and is read into floats, which the read converts.
  ASSERT_TRUE(single->Read(0, KFbxCacheTicksToKTime(250), read, 2));
  EXPECT_EQ(read[5], 5.0f);
}

// The absolute name is stale; the relative one, against the working folder, finds the description.
TEST_F(KitCacheTest, ReadsThroughTheRelativeNameAndConvertsVectors) {
  // The helper returns the cache open, so it is closed here to complete the files.
  WriteTwoChannelCache("moved.xml")->CloseFile();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(mDir.parent_path());
  // Folder name plus file name, which is valid only while the parent folder is the working folder.
  const std::string relative = (mDir.filename() / "moved.xml").string();
  KFbxCache* cache = KFbxCache::Create(mManager, "moved");
  cache->SetCacheFileName(relative.c_str(), "/nowhere/at/all/moved.xml");
  cache->SetCacheFileFormat(KFbxCache::eMC);
  const bool opened = cache->OpenFileForRead();
  // The working folder belongs to the whole process. It is restored before the assertion below,
  // which could leave the test early and leave other tests in the wrong folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(opened) << cache->GetLastErrorString();

  EXPECT_EQ(cache->GetChannelCount(), 2);
  EXPECT_EQ(cache->GetChannelIndex("second"), 1);
  // An unknown name gives -1.
  EXPECT_EQ(cache->GetChannelIndex("third"), -1);
  KString name, interpretation;
  EXPECT_TRUE(cache->GetChannelName(1, name));
  EXPECT_EQ(name, KString("second"));
  // Channel 0 was opened without naming an interpretation, so "Points" is the default here.
  EXPECT_TRUE(cache->GetChannelInterpretation(0, interpretation));
  EXPECT_EQ(interpretation, KString("Points"));
  int type = -1;
  EXPECT_TRUE(cache->GetChannelDataType(0, type));
  EXPECT_EQ(type, KFbxCache::eDoubleVectorArray);
  // The channels are 0 and 1, so 2 is one past the end.
  EXPECT_FALSE(cache->GetChannelInterpretation(2, interpretation));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidChannelIndex);
  EXPECT_EQ(cache->GetChannelSampleCount(0), 3u);
  KTime rate, start, stop, next;
  EXPECT_TRUE(cache->GetChannelSamplingRate(0, rate));
  // One frame at 24 per second: 250 ticks * 7697693 = 1924423250.
  EXPECT_EQ(rate.Get(), 1924423250);
  EXPECT_TRUE(cache->GetAnimationRange(1, start, stop));
  EXPECT_EQ(stop, KFbxCacheTicksToKTime(500));
  // The search is strict: although 250 has data itself, the answer is the sample after it.
  EXPECT_TRUE(cache->GetNextTimeWithData(KFbxCacheTicksToKTime(250), next));
  EXPECT_EQ(next, KFbxCacheTicksToKTime(500));
  unsigned points = 0;
  EXPECT_TRUE(cache->GetChannelPointCount(0, KFbxCacheTicksToKTime(250), points));
  EXPECT_EQ(points, 2u);
  // The last sample is at 500. Asking for a point count beyond it is an error and does not fall
  // back to that sample.
  EXPECT_FALSE(cache->GetChannelPointCount(0, KFbxCacheTicksToKTime(750), points));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eErrorTimeOutOfRange);

  // A DoubleVectorArray of 2 points read into floats converts 6 values.
  float floats[6] = {};
  ASSERT_TRUE(cache->Read(1, KFbxCacheTicksToKTime(500), floats, 2));
  // The last value, for example, is point 1, axis 2 of sample 2: 200 + 10 + 2 = 212.
  for (int v = 0; v < 6; ++v)
    EXPECT_EQ(floats[v], float(KitCacheValue(2, v / 3, v % 3))) << v;
  // A vector channel is not converted to integers; the read is refused with an error of its own.
  int ints[6];
  EXPECT_FALSE(cache->Read(1, KFbxCacheTicksToKTime(500), ints, 2));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eErrorDataTypeNotSupported);
  EXPECT_FALSE(cache->BeginWriteAt(KTime(0)));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidOpenFlag);
}

TEST_F(KitCacheTest, PointCacheThroughGeometryCacheKeepsEveryBit) {
  const std::filesystem::path original = WritePointCache("anim.pc2");
  // Kept in memory because the file itself is removed further down.
  const std::vector<char> bytes = KitReadBytes(original);
  KFbxCache* cache = MakeCache("anim.pc2", KFbxCache::ePC2);
  // The rate is checked before the conversion, so 0.0 is refused. The cache is not opened here:
  // converting opens what it needs.
  EXPECT_FALSE(cache->ConvertPointCacheToGeometryCache(KFbxCache::eOneFile, 0.0));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eInvalidSamplingRate);
  ASSERT_TRUE(cache->ConvertPointCacheToGeometryCache(KFbxCache::eOneFile, 24.0));
  EXPECT_EQ(std::system(("xmllint --noout " + (mDir / "anim.xml").string()).c_str()), 0);
  // With the source gone, the conversion back has to create the file anew. Otherwise the
  // comparison could pass on the file left from before.
  std::filesystem::remove(original);

  cache->SetCacheFileFormat(KFbxCache::eMC);
  cache->SetCacheFileName("anim.xml", (mDir / "anim.xml").string().c_str());
  ASSERT_TRUE(cache->OpenFileForRead());
  KString name;
  EXPECT_TRUE(cache->GetChannelName(0, name));
  // The channel is named after the file, without its extension.
  EXPECT_EQ(name, KString("anim"));
  EXPECT_EQ(cache->GetChannelSampleCount(0), 3u);
  cache->CloseFile();
  ASSERT_TRUE(cache->ConvertGeometryCacheToPointCache(24.0, 0));
  // Equality of all bytes covers the header, with its counts and rate, as well as the samples.
  EXPECT_EQ(KitReadBytes(original), bytes);
  // The cache has only channel 0.
  EXPECT_FALSE(cache->ConvertGeometryCacheToPointCache(24.0, 5));
  EXPECT_EQ(cache->GetLastErrorID(), KFbxCache::eConversionFromMCFailed);
  // A channel that cannot be exported is refused before the point cache is
  // opened: the file written before stays as it was.
  EXPECT_EQ(KitReadBytes(original), bytes);

  // The name swap needs three characters.
  cache->SetCacheFileName("", "ab");
  cache->SetCacheFileFormat(KFbxCache::eMC);
  EXPECT_FALSE(cache->ConvertGeometryCacheToPointCache(24.0, 0));
}

TEST_F(KitCacheTest, ChannelSampling) {
  rmCacheChannel channel("c", "Points", 3);
  EXPECT_TRUE(channel.isEmpty());
  int t = 0;
  // An empty channel answers with success and time 0 instead of failing.
  EXPECT_TRUE(channel.nextSampleTime(-5, t));
  EXPECT_EQ(t, 0);
  // The steps from 100 to 350 to 600 are equal, so the channel counts as regular with a rate of
  // 250.
  for (int time : {100, 350, 600})
    channel.addSampleTime(time);
  EXPECT_TRUE(channel.samplingType() == kRmCacheRegular);
  EXPECT_EQ(channel.rate(), 250);
  EXPECT_EQ(channel.sampleCount(), 3);
  // Both searches are strict: before 600 comes 350, and after 350 comes 600. Past the end, 700
  // leads back to the last sample. Before the first sample and after the last there is nothing,
  // and the call returns false.
  EXPECT_TRUE(channel.previousSampleTime(600, t));
  EXPECT_EQ(t, 350);
  EXPECT_TRUE(channel.previousSampleTime(700, t));
  EXPECT_EQ(t, 600);
  EXPECT_FALSE(channel.previousSampleTime(100, t));
  EXPECT_TRUE(channel.nextSampleTime(350, t));
  EXPECT_EQ(t, 600);
  EXPECT_FALSE(channel.nextSampleTime(600, t));
  // 475 breaks the even spacing, so the channel turns irregular. The time is sorted in, giving
  // 100, 350, 475, 600, which puts it at index 2.
  channel.addSampleTime(475);
  EXPECT_FALSE(channel.samplingType() == kRmCacheRegular);
  EXPECT_EQ(channel.sampleCount(), 4);
  EXPECT_TRUE(channel.sampleTimeAt(2, t));
  EXPECT_EQ(t, 475);

  KFbxGeometryCacheHandle cache;
  ASSERT_TRUE(cache.CreateNew(mDir.string().c_str(), "cache", 1, 250));
  // The form is either 0 or 1 in these tests, and 2 is refused.
  EXPECT_FALSE(cache.CreateNew(mDir.string().c_str(), "cache", 2, 250));
  // The time is split by the rate of 250: 1125 = 4 * 250 + 125 gives frame 4 with a tick part,
  // while 1000 has no remainder and so no tick part. A time of -100 gives the same name as 0.
  for (auto [time, name] : {std::pair{1000, "cacheFrame4.mc"},
                            {1125, "cacheFrame4Tick125.mc"},
                            {0, "cacheFrame0.mc"},
                            {-250, "cacheFrame-1.mc"},
                            {-100, "cacheFrame0.mc"}})
    EXPECT_EQ(cache.accessor().frameFileName(time), (mDir / name).string());
}

TEST_F(KitCacheTest, CachedEffectAndVertexCacheDeformer) {
  KFbxCachedEffect* effect = KFbxCachedEffect::Create(mManager, "effect");
  EXPECT_EQ(effect->GetCategory(), 3);
  EXPECT_EQ(effect->GetCache(), nullptr);
  EXPECT_STREQ(effect->GetTypeName(), "CachedEffect");
  EXPECT_EQ(effect->GetTypeFlags().GetCount(), 1);
  EXPECT_EQ(effect->GetAttributeType(), eKFbxCachedEffect);
  KFbxCache* a = KFbxCache::Create(mManager, "a");
  KFbxCache* b = KFbxCache::Create(mManager, "b");
  effect->SetCache(a, 1);
  // The second cache takes the place of the first, so one source of the cache class remains.
  effect->SetCache(b, 2);
  // A named variable, because the count below takes the address of the class handle.
  const KFbxClassHandle cacheClass = KFbxCache::ClassId();
  EXPECT_EQ(effect->GetSrcObjectCount(&cacheClass), 1);
  EXPECT_EQ(effect->GetCache(), b);
  // A null cache does not detach the current one; only the category changes.
  effect->SetCache(nullptr, 5);
  EXPECT_EQ(effect->GetCache(), b);
  EXPECT_EQ(effect->GetCategory(), 5);
  KFbxCachedEffect* effectCopy = KFbxCachedEffect::Create(mManager, "effectCopy");
  // The copy refers to the same cache object, not to a duplicate of it.
  effectCopy->Copy(*effect);
  EXPECT_EQ(effectCopy->GetCache(), b);
  EXPECT_EQ(effectCopy->GetCategory(), 5);

  KFbxVertexCacheDeformer* deformer = KFbxVertexCacheDeformer::Create(mManager, "deformer");
  EXPECT_TRUE(deformer->IsActive());
  EXPECT_EQ(deformer->GetCacheChannel(), KString(""));
  EXPECT_EQ(deformer->GetCacheSet(), KString("FbxCacheExport"));
  EXPECT_EQ(deformer->GetDeformerType(), KFbxDeformer::eVertexCache);
  EXPECT_STREQ(deformer->GetTypeName(), "VertexCacheDeformer");
  deformer->SetCache(a);
  deformer->SetCacheChannel("points");
  deformer->SetActive(false);
  KFbxVertexCacheDeformer* copy = KFbxVertexCacheDeformer::Create(mManager, "copy");
  // Copying connects the one cache to both deformers, and the original keeps its connection.
  copy->Copy(*deformer);
  EXPECT_EQ(copy->GetCache(), a);
  EXPECT_EQ(deformer->GetCache(), a);
  EXPECT_FALSE(copy->IsActive());
  EXPECT_EQ(copy->GetCacheChannel(), KString("points"));
  // Detaching has a call of its own, after which the getter gives null.
  deformer->DisconnectCaches();
  EXPECT_EQ(deformer->GetCache(), nullptr);
}

TEST_F(KitCacheTest, DataFileBytes) {
  const std::string path = (mDir / "golden.mc").string();
  {
    // The writer is never closed by hand: leaving this scope ends it, and only then are the bytes
    // read.
    rmCacheFileIffIO io(rmCacheFileIffIO::kWrite);
    ASSERT_TRUE(io.open(path));
    ASSERT_TRUE(io.writeHeader("0.1", 250, 250));
    // The group calls return 0 for success, unlike the other calls here, which return true.
    ASSERT_EQ(io.beginChannelGroup(), 0);
    ASSERT_TRUE(io.writeChannelName("abc"));
    const float vectors[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(io.writeFloatVectorArray(vectors, 2));
    ASSERT_EQ(io.endChannelGroup(), 0);
  }
  const std::vector<char> bytes = KitReadBytes(path);
  const unsigned char expected[] = {
      'F',  'O',  'R', '4', 0,    0,    0,   40,  'C',  'A',  'C', 'H', 'V',  'R',  'S', 'N', 0,    0,   0,   4,
      '0',  '.',  '1', 0,   'S',  'T',  'I', 'M', 0,    0,    0,   4,   0,    0,    0,   250, 'E',  'T', 'I', 'M',
      0,    0,    0,   4,   0,    0,    0,   250, 'F',  'O',  'R', '4', 0,    0,    0,   60,  'M',  'Y', 'C', 'H',
      'C',  'H',  'N', 'M', 0,    0,    0,   4,   'a',  'b',  'c', 0,   'S',  'I',  'Z', 'E', 0,    0,   0,   4,
      0,    0,    0,   2,   'F',  'V',  'C', 'A', 0,    0,    0,   24,  0x3f, 0x80, 0,   0,   0x40, 0,   0,   0,
      0x40, 0x40, 0,   0,   0x40, 0x80, 0,   0,   0x40, 0xa0, 0,   0,   0x40, 0xc0, 0,   0};
  // The size is asserted first, so the comparison below cannot run past the end of the bytes read.
  ASSERT_EQ(bytes.size(), sizeof(expected));
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);

  rmCacheFileIffIO reader(rmCacheFileIffIO::kRead);
  ASSERT_TRUE(reader.open(path));
  EXPECT_EQ(reader.version(), "0.1");
  EXPECT_EQ(reader.startTime(), 250);
  // Reading goes step by step: opening takes in the header, then comes the next channel group,
  // then a channel by name within it. The size and data calls refer to the channel found last.
  ASSERT_TRUE(reader.findNextChannelGroup());
  ASSERT_TRUE(reader.findChannel("abc"));
  // Counts vectors: 2, though the array holds 6 floats.
  EXPECT_EQ(reader.readSize(), 2);
  float read[6];
  EXPECT_TRUE(reader.readFloatVectorArray(read, 2));
  EXPECT_EQ(read[5], 6.0f);
  // A chunk whose size claims more than the file holds is refused before any allocation.
  std::vector<char> damaged = bytes;
  damaged[88] = 0x7f;
  std::ofstream(path, std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
  // The same reader is opened again without an explicit close and starts over on the damaged file.
  ASSERT_TRUE(reader.open(path));
  ASSERT_TRUE(reader.findNextChannelGroup());
  ASSERT_TRUE(reader.findChannel("abc"));
  // The count can still be read, so a plausible size alone does not promise that the array can be.
  EXPECT_EQ(reader.readSize(), 2);
  EXPECT_FALSE(reader.readFloatVectorArray(read, 2));
  // An empty name fails the open.
  EXPECT_FALSE(reader.open(""));
  EXPECT_FALSE(reader.open((mDir / "absent.mc").string()));
}

// Between samples a read is interpolated by the channel's mode: linear for
// doubles, the sample before for integers (truncated).
TEST_F(KitCacheTest, ReadsBetweenSamplesAreInterpolated) {
  KFbxGeometryCacheHandle writer;
  ASSERT_TRUE(writer.CreateNew(mDir.string().c_str(), "lerp", 0, 250));
  // Each index is filled in by AddNewChannel and has to be passed to the writes and reads that
  // follow.
  int doubles = -1, ints = -1, vectors = -1;
  ASSERT_TRUE(writer.AddNewChannel("d", "Values", 2, doubles));
  ASSERT_TRUE(writer.AddNewChannel("i", "Values", 4, ints));
  ASSERT_TRUE(writer.AddNewChannel("v", "Points", 3, vectors));
  const double d[4] = {1.0, 3.5, 6.0, 6.0};
  const int32_t i[4] = {1, 2, 4, 4};
  for (int s = 0; s < 4; ++s) {
    const double v[3] = {double(s), double(s * s), 0.0};
    // All three channels of one time go into a single block.
    ASSERT_TRUE(writer.BeginBlock(s * 250));
    ASSERT_TRUE(writer.WriteChannel(doubles, s * 250, &d[s], 1));
    ASSERT_TRUE(writer.WriteChannel(ints, s * 250, &i[s], 1));
    ASSERT_TRUE(writer.WriteChannel(vectors, s * 250, v, 1));
    writer.EndBlock();
  }
  // The description is what OpenExisting reads, so it has to be saved before the cache is opened
  // again.
  ASSERT_TRUE(writer.SaveDescriptionFile());

  KFbxGeometryCacheHandle cache;
  ASSERT_TRUE(cache.OpenExisting("lerp", mDir.string().c_str()));
  double value = 0;
  int count = 1;
  // Tick 100 is 0.4 of the way from 1.0 to 3.5: 1.0 + 0.4 * 2.5 = 2.0.
  ASSERT_TRUE(cache.ReadChannel(doubles, 100, &value, count));
  EXPECT_DOUBLE_EQ(value, 2.0);
  int32_t integer = 0;
  // The integer channel keeps the sample at tick 0 and does not move towards the 2 at 250.
  ASSERT_TRUE(cache.ReadChannel(ints, 100, &integer, count));
  EXPECT_EQ(integer, 1);
  // Mode 3 is linear: 350 lies 0.4 of the way from 2 to 4, which gives 2.8.
  cache.accessor().setInterpolation(ints, 3);
  ASSERT_TRUE(cache.ReadChannel(ints, 350, &integer, count));
  EXPECT_EQ(integer, 2) << "2.8 truncated";
  // Catmull-Rom through (0, 0), (1, 1), (2, 4), (3, 9) hits the parabola at 1.5.
  cache.accessor().setInterpolation(vectors, 4);
  double point[3] = {};
  ASSERT_TRUE(cache.ReadChannel(vectors, 375, point, count));
  EXPECT_DOUBLE_EQ(point[0], 1.5);
  // Tick 375 is halfway between samples 1 and 2. A straight line would give 2.5 here; the curve
  // through all four samples gives (9 * 1 + 9 * 4 - 9) / 16 = 2.25.
  EXPECT_DOUBLE_EQ(point[1], 2.25);
  // Past the end: the last sample; with another count: the stored count.
  ASSERT_TRUE(cache.ReadChannel(doubles, 5000, &value, count));
  EXPECT_DOUBLE_EQ(value, 6.0);
  double two[2];
  count = 2;
  EXPECT_FALSE(cache.ReadChannel(doubles, 250, two, count));
  EXPECT_EQ(count, 1);
}

// A frame file the description promises is missing: the channel's real times
// are rescanned from the folder and the read uses the samples that exist.
TEST_F(KitCacheTest, MissingFrameFileMakesTheChannelIrregular) {
  KFbxGeometryCacheHandle writer;
  ASSERT_TRUE(writer.CreateNew(mDir.string().c_str(), "gap", 1, 250));
  int channel = -1;
  ASSERT_TRUE(writer.AddNewChannel("d", "Values", 2, channel));
  // Writes 0.0, 10.0 and 20.0 at ticks 0, 250 and 500, each to a frame file of its own.
  for (int s = 0; s < 3; ++s) {
    const double value = 10.0 * s;
    ASSERT_TRUE(writer.BeginBlock(s * 250));
    ASSERT_TRUE(writer.WriteChannel(channel, s * 250, &value, 1));
    writer.EndBlock();
  }
  ASSERT_TRUE(writer.SaveDescriptionFile());
  // Three frame files and the description.
  EXPECT_EQ(writer.FileCount(), 4);
  // Removed after the description was saved, which therefore still lists a regular channel of
  // three samples.
  std::filesystem::remove(mDir / "gapFrame1.mc");

  KFbxGeometryCacheHandle cache;
  ASSERT_TRUE(cache.OpenExisting("gap", mDir.string().c_str()));
  // Opening goes by the description alone, so the gap stays unnoticed until a read needs the file.
  EXPECT_TRUE(cache.IsChannelRegular(0));
  double value = 0;
  int count = 1;
  // The neighbours are now 0 and 500, so 125 / 500 * 20.0 = 5.0. The complete cache would give 5.0
  // as well, so it is the checks after the read that show the rescan.
  ASSERT_TRUE(cache.ReadChannel(0, 125, &value, count));
  EXPECT_DOUBLE_EQ(value, 5.0) << "between 0 (0.0) and 500 (20.0)";
  EXPECT_FALSE(cache.IsChannelRegular(0));
  EXPECT_EQ(cache.ChannelSampleTotal(0), 2);
  // The two frame files left and the description; the missing file is no longer counted.
  EXPECT_EQ(cache.FileCount(), 3);
}
