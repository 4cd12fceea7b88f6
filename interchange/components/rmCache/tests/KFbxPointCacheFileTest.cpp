/*
 * Checks the PC2 reader and writer at byte level. The helpers assemble files by hand, field by
 * field, so that the expected bytes do not depend on the writer under test. Hand-made headers are
 * fed to the reader, and the writer's output is compared with a hand-made file before it is read
 * back.
 */
#include "interchange/components/rmCache/KFbxPointCacheFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"

namespace {

namespace fs = std::filesystem;

class PointCacheFileTest : public ::testing::Test {
protected:
  std::string Path(const char* name) const { return scratch_.path(name); }

  IffScratch scratch_;
};

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, so 1 becomes 01 00 00 00. The cast to unsigned keeps the shift free
// of sign extension for negative values.
void pc2TestPutInt(Bytes& b, int32_t v) {
  for (int k = 0; k < 4; ++k)
    b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
// Copies the bit pattern instead of converting the number: 1.0f is 0x3f800000 and is stored as 00
// 00 80 3f.
void pc2TestPutFloat(Bytes& b, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  pc2TestPutInt(b, v);
}

// A header with the given fields followed by `payloadFloats` zero floats.
Bytes pc2TestFile(const char sig[12], int version, int points, float start, float rate, int samples,
                  size_t payloadFloats) {
  // sig is really a pointer here, so it must have 12 readable bytes. With five 4-byte fields after
  // it the header is 32 bytes long.
  Bytes b(sig, sig + 12);
  pc2TestPutInt(b, version);
  pc2TestPutInt(b, points);
  pc2TestPutFloat(b, start);
  pc2TestPutFloat(b, rate);
  pc2TestPutInt(b, samples);
  b.resize(b.size() + payloadFloats * 4, 0);
  return b;
}

// The zero byte is the twelfth signature byte and part of the format, so the signature is handled
// by length and not as a C string.
const char kSig[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
const char kSigNoZero[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', 'X'};

// payload counts floats, not bytes. A complete file has points * 3 * samples of them: 2 * 3 * 3 =
// 18 in the valid case.
struct HeaderCase {
  const char* name;
  const char* sig;
  int version, points;
  float start, rate;
  int samples;
  size_t payload;
  bool opens;
};

TEST_F(PointCacheFileTest, HeaderValidation) {
  // With the huge counts, points * samples * 12 bytes is about 5.5e19, which does not fit in 64
  // bits, so a plain product could wrap to a small size.
  const HeaderCase cases[] = {
      {"valid", kSig, 1, 2, 0.0f, 1.0f, 3, 18, true},
      {"negative start frame", kSig, 1, 2, -10.0f, 0.5f, 1, 6, true},
      {"zero points", kSig, 1, 0, 0.0f, 1.0f, 3, 0, false},
      {"zero samples", kSig, 1, 2, 0.0f, 1.0f, 0, 0, false},
      {"zero rate", kSig, 1, 2, 0.0f, 0.0f, 3, 18, false},
      {"negative rate", kSig, 1, 2, 0.0f, -1.0f, 3, 18, false},
      {"version 2", kSig, 2, 2, 0.0f, 1.0f, 3, 18, false},
      {"signature without zero byte", kSigNoZero, 1, 2, 0.0f, 1.0f, 3, 18, false},
      // Counts are checked against the file before anything is allocated.
      {"samples missing", kSig, 1, 2, 0.0f, 1.0f, 3, 17, false},
      {"huge counts", kSig, 1, 0x7fffffff, 0.0f, 1.0f, 0x7fffffff, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = Path("h.pc2");
    iffTestSpit(p, pc2TestFile(c.sig, c.version, c.points, c.start, c.rate, c.samples, c.payload));
    KFbxPointCacheFile f;
    EXPECT_EQ(f.OpenPath(p.c_str(), false), c.opens);
  }
  // A file shorter than the signature.
  iffTestSpit(Path("short.pc2"), Bytes{'P', 'O', 'I'});
  KFbxPointCacheFile f;
  EXPECT_FALSE(f.OpenPath(Path("short.pc2").c_str(), false));
  EXPECT_FALSE(f.OpenPath(Path("missing.pc2").c_str(), false));
}

TEST_F(PointCacheFileTest, WriteGoldenAndReadBack) {
  const std::string p = Path("w.pc2");
  const std::vector<float> s0 = {1, 2, 3, 4, 5, 6};
  const std::vector<float> s1 = {-1.5f, 0, 7, 8.25f, 9, 1e-3f};
  {
    // No ClosePath is called here: the end of the scope must leave a complete file for the
    // comparison below.
    KFbxPointCacheFile w;
    ASSERT_TRUE(w.OpenPath(p.c_str(), true));
    ASSERT_TRUE(w.WriteHeader(2, 2, -3.0f, 0.5f));
    EXPECT_FALSE(w.WriteSample(1, s1.data()));  // out of order: nothing written
    ASSERT_TRUE(w.WriteSample(0, s0.data()));
    ASSERT_TRUE(w.WriteSample(1, s1.data()));
    EXPECT_FALSE(w.WriteSample(2, s1.data()));  // beyond the sample count
  }
  Bytes want = pc2TestFile(kSig, 1, 2, -3.0f, 0.5f, 2, 0);
  for (float v : s0)
    pc2TestPutFloat(want, v);
  for (float v : s1)
    pc2TestPutFloat(want, v);
  EXPECT_EQ(iffTestSlurp(p), want);

  KFbxPointCacheFile r;
  ASSERT_TRUE(r.OpenPath(p.c_str(), false));
  EXPECT_EQ(r.Version(), 1);
  EXPECT_EQ(r.SampleCount(), 2);
  EXPECT_EQ(r.StartFrame(), -3.0f);
  EXPECT_EQ(r.SampleRate(), 0.5f);
  std::vector<float> buf(6);
  int points = 5;  // wrong: reported, then accepted
  EXPECT_FALSE(r.ReadSample(1, buf.data(), points));
  EXPECT_EQ(points, 2);
  ASSERT_TRUE(r.ReadSample(1, buf.data(), points));
  EXPECT_EQ(buf, s1);
  // Sample 0 is read after sample 1, so reads may go backwards, while writes must follow sample
  // order.
  ASSERT_TRUE(r.ReadSample(0, buf.data(), points));
  EXPECT_EQ(buf, s0);
  EXPECT_FALSE(r.ReadSample(2, buf.data(), points));
  EXPECT_FALSE(r.ReadSample(-1, buf.data(), points));
  r.ClosePath();
  EXPECT_FALSE(r.ReadSample(0, buf.data(), points));
}

TEST_F(PointCacheFileTest, WriterEdgeCases) {
  KFbxPointCacheFile w;
  EXPECT_FALSE(w.WriteHeader(1, 1, 0, 1));  // no file
  ASSERT_TRUE(w.OpenPath(Path("e.pc2").c_str(), true));
  EXPECT_FALSE(w.WriteHeader(-1, 1, 0, 1));
  EXPECT_FALSE(w.WriteHeader(1, -1, 0, 1));
  EXPECT_FALSE(w.WriteHeader(1, 1, 0, 0));
  // 0 points and 0 samples are accepted; sample 0 is then beyond the count.
  ASSERT_TRUE(w.WriteHeader(0, 0, 0, 1));
  const float one[3] = {0, 0, 0};
  EXPECT_FALSE(w.WriteSample(0, one));
  w.ClosePath();
  // 32 bytes is exactly one header: the refused headers and the refused sample have added nothing
  // to the file.
  EXPECT_EQ(iffTestSlurp(Path("e.pc2")).size(), 32u);
}

}  // namespace
