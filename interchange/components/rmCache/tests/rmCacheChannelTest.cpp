/*
 * Checks the two sides of a cache channel: the set of sample times it knows, and the frames of
 * data it buffers. Sample times start out as a regular grid of start, end and rate, and turn into
 * an explicit sorted list once an added time does not fit. Frames are stored by time, either
 * copied or kept by pointer, and can be replaced, looked up and evicted one at a time. The last
 * test reads and writes the buffer from two threads at once.
 */
#include "interchange/components/rmCache/rmCacheChannel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CacheChannelTest, NewChannelIsEmpty) {
  rmCacheChannel c("pts", "Points", 6);
  EXPECT_TRUE(c.isEmpty());
  EXPECT_EQ(c.sampleCount(), 0);
  EXPECT_FALSE(c.hasSampleAt(0));
  int32_t t = 0;
  // An empty channel still answers 0 as the next time while hasSampleAt(0) is false, so a true
  // result here does not prove that a sample exists.
  ASSERT_TRUE(c.nextSampleTime(-5, t));
  EXPECT_EQ(t, 0);
  EXPECT_EQ(c.interpolation(), 3);
  // The default interpolation depends on the kind given to the constructor: 3 for kind 6, 1 for
  // kind 4.
  EXPECT_EQ(rmCacheChannel("i", "", 4).interpolation(), 1);
  EXPECT_TRUE(c.isNamed("pts"));
  EXPECT_FALSE(c.isNamed("PTS"));
}

// One row of added times and the state expected afterwards. With irregular at 0 the list of times
// stays empty, because start, end and rate describe the samples.
struct SamplingCase {
  const char* name;
  std::vector<int32_t> added;
  int irregular;
  int32_t start, end, rate;
  std::vector<int32_t> times;
};

TEST(CacheChannelTest, AddSampleTimeRows) {
  // Two differing times fix the rate: 100 and 350 give 250. Then 600 extends the grid, but 475
  // falls between grid points and forces the list. In the gap row 40 is a multiple of 10, yet 20
  // and 30 were never added, so a grid would claim samples that do not exist. The rate keeps its
  // value after the switch.
  const SamplingCase cases[] = {
      {"regular 100 350 600", {100, 350, 600}, 0, 100, 600, 250, {}},
      {"475 goes irregular", {100, 350, 600, 475}, 1, 100, 600, 250, {100, 350, 475, 600}},
      {"descending pair", {200, 100}, 0, 100, 200, 100, {}},
      {"extends before", {200, 300, 100}, 0, 100, 300, 100, {}},
      {"repeat regular", {100, 350, 350, 100}, 0, 100, 350, 250, {}},
      {"repeat irregular", {0, 10, 15, 10, 15}, 1, 0, 15, 10, {0, 10, 15}},
      {"gap beyond end", {0, 10, 40}, 1, 0, 40, 10, {0, 10, 40}},
      {"single", {7}, 0, 7, 7, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rmCacheChannel ch("c", "", 6);
    for (int32_t t : c.added)
      ch.addSampleTime(t);
    EXPECT_EQ(ch.samplingType(), c.irregular);
    EXPECT_EQ(ch.start(), c.start);
    EXPECT_EQ(ch.end(), c.end);
    EXPECT_EQ(ch.rate(), c.rate);
    EXPECT_EQ(ch.times(), c.times);
    const int n = ch.sampleCount();
    // Index and time must agree: each index below the count gives a time the channel says it
    // holds, and the count itself is refused.
    for (int i = 0; i < n; ++i) {
      int32_t t = 0;
      ASSERT_TRUE(ch.sampleTimeAt(i, t));
      EXPECT_TRUE(ch.hasSampleAt(t));
    }
    int32_t t = 0;
    EXPECT_FALSE(ch.sampleTimeAt(n, t));
  }
}

TEST(CacheChannelTest, PreviousAndNextTimes) {
  rmCacheChannel reg("r", "", 6);
  for (int32_t t : {100, 350, 600})
    reg.addSampleTime(t);
  rmCacheChannel irr("i", "", 6);
  for (int32_t t : {100, 350, 600, 475})
    irr.addSampleTime(t);
  struct Row {
    rmCacheChannel* ch;
    int32_t t;
    bool prevOk;
    int32_t prev;
    bool nextOk;
    int32_t next;
  };
  // Neighbours are strictly earlier or later: at 350 the answers are 100 and 600. A time between
  // samples works too, so 351 has 350 before it, and 700, past the end, has 600.
  const Row rows[] = {
      {&reg, 600, true, 350, false, 0},  {&reg, 700, true, 600, false, 0},  {&reg, 100, false, 0, true, 350},
      {&reg, 350, true, 100, true, 600}, {&reg, 351, true, 350, true, 600}, {&reg, 50, false, 0, true, 100},
      {&irr, 475, true, 350, true, 600}, {&irr, 400, true, 350, true, 475}, {&irr, 600, true, 475, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ch->name() << " at " << r.t);
    int32_t out = -1;
    EXPECT_EQ(r.ch->previousSampleTime(r.t, out), r.prevOk);
    if (r.prevOk) {
      EXPECT_EQ(out, r.prev);
    }
    // Reset so that a value left by the previous call cannot satisfy the check.
    out = -1;
    EXPECT_EQ(r.ch->nextSampleTime(r.t, out), r.nextOk);
    if (r.nextOk) {
      EXPECT_EQ(out, r.next);
    }
  }
  EXPECT_FALSE(reg.hasSampleAt(475));
  EXPECT_TRUE(irr.hasSampleAt(475));
  // Going back to regular sampling drops the explicit list.
  irr.setSamplingType(0);
  EXPECT_TRUE(irr.times().empty());
}

TEST(CacheChannelTest, FrameBuffer) {
  rmCacheChannel c("c", "", 6);
  // Kind 6 takes three floats per element, so two elements fill six.
  std::vector<float> a(6, 1.0f), b(6, 2.0f), out(6, 0.0f);
  ASSERT_TRUE(c.addArrayFrame(a.data(), 2, true, 500, true));
  // Added after 500 although it is earlier, to show below that frames are ordered by time and not
  // by arrival.
  ASSERT_TRUE(c.addArrayFrame(a.data(), 2, true, 250, true));
  a.assign(6, 9.0f);  // the channel holds its own copy
  ASSERT_TRUE(c.copyFrame(out.data(), 2, 500));
  EXPECT_EQ(out, std::vector<float>(6, 1.0f));
  EXPECT_FALSE(c.copyFrame(out.data(), 3, 500));  // wrong count copies nothing
  EXPECT_FALSE(c.copyFrame(out.data(), 2, 750));
  // Same time: the frame is replaced.
  ASSERT_TRUE(c.addArrayFrame(b.data(), 2, true, 500, false));
  EXPECT_EQ(c.frameCount(), 2);
  ASSERT_TRUE(c.copyFrame(out.data(), 2, 500));
  EXPECT_EQ(out, b);
  int index = -1;
  ASSERT_TRUE(c.findFrame(500, index, true));
  EXPECT_EQ(index, 1);  // sorted by time
  // The first two calls recorded 500 and 250 as samples; replacing the frame at 500 adds none.
  EXPECT_EQ(c.sampleCount(), 2);
  // A frame kept by pointer is handed out as it is.
  ASSERT_TRUE(c.addArrayFrame(a.data(), 2, false, 750, false));
  const void* p = nullptr;
  int32_t n = 0;
  ASSERT_TRUE(c.frameData(750, p, n));
  // The channel returns the caller's own pointer, so that memory must outlive the frame.
  EXPECT_EQ(p, a.data());
  // One call removes one frame whose time is not listed. Of 250, 500 and 750 only 500 qualifies.
  c.evictOneFrameOutside({250, 750});
  EXPECT_FALSE(c.findFrame(500, index, true));
  // With nothing protected, 250 goes and 750 stays.
  c.evictOneFrameOutside({});
  EXPECT_FALSE(c.findFrame(250, index, true));
  c.clearFrames();
  EXPECT_EQ(c.frameCount(), 0);
  EXPECT_FALSE(c.addArrayFrame(a.data(), -1, true, 1, false));
}

// A writer and a reader share the buffer (run under ThreadSanitizer too).
TEST(CacheChannelTest, ConcurrentFramesAreConsistent) {
  rmCacheChannel c("c", "", 2);
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      // All four values are equal, so a copy mixed from two writes would show as unequal elements.
      const std::vector<double> v(4, double(i % 3));
      c.addArrayFrame(v.data(), 4, true, i % 3, false);
      // The frame just written is protected, and the buffer is brought back to two.
      if (c.frameCount() > 2) c.evictOneFrameOutside({i % 3});
    }
  });
  for (int i = 0; i < 300; ++i) {
    std::vector<double> out(4, -1.0);
    // A false result is allowed, since the frame may not be written yet or may have been evicted.
    // Only a successful copy has to be whole.
    if (c.copyFrame(out.data(), 4, i % 3)) {
      EXPECT_EQ(out, std::vector<double>(4, double(i % 3)));
    }
  }
  // Joined before the channel goes out of scope, as the writer holds a reference to it; destroying
  // a joinable thread would also end the program.
  writer.join();
}

}  // namespace
