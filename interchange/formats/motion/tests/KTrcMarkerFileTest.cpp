#include "interchange/formats/motion/KNameTable.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Type 4 in MM: three markers (one name with a blank, one unnamed), a gap.

TEST(KTrcMarkerFileTest, ReadsHeaderNamesAndFrames) {
  MotionTempFile file(kMotionTrcSample, ".trc");
  KTrcMarkerFile trc;
  ASSERT_TRUE(trc.Open(file.Path(), "r"));
  int markers = 0, frames = 0;
  KTime start;
  double rate = 0.0, scale = 0.0;
  ASSERT_TRUE(trc.ReadHeader(markers, start, frames, rate, scale));
  EXPECT_EQ(markers, 3);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(rate, 100.0);
  EXPECT_EQ(scale, 0.1);
  EXPECT_DOUBLE_EQ(start.GetSeconds(), 1.0);
  KString names[3];
  ASSERT_TRUE(trc.ReadMarkerNames(names, true));
  EXPECT_STREQ(names[0].Buffer(), "Left_Hip");
  EXPECT_STREQ(names[1].Buffer(), "RFWT");
  EXPECT_STREQ(names[2].Buffer(), "*Unnamed_3");

  const int expectedSizes[3] = {3, 3, 2};
  for (int f = 0; f < 3; ++f) {
    KFbxVector4Array frame;
    KTime time;
    int number = 0;
    ASSERT_TRUE(trc.ReadFrame(frame, 3, time, number, KTime(), true));
    EXPECT_EQ(number, f + 1);
    ASSERT_EQ(frame.GetCount(), expectedSizes[f]);
    KFbxVector4 v;
    frame.GetAt(0, v);
    EXPECT_EQ(v[3], f == 1 ? 1.0 : 0.0);
    EXPECT_EQ(v[0], f == 1 ? 0.0 : 10.0 + (f == 2));
  }
  KFbxVector4Array none;
  KTime time;
  int number = 0;
  EXPECT_FALSE(trc.ReadFrame(none, 3, time, number, KTime(), true));
}

TEST(KTrcMarkerFileTest, EmptyFieldsThenAMarker) {
  const std::string text = std::string(kMotionTrcSample).substr(0, std::string(kMotionTrcSample).find("\n\n") + 2) +
                           "1\t0.000\t\t\t\t10.0\t20.0\t30.0\n" + "1\t0.000\n";
  MotionTempFile file(text, ".trc");
  KTrcMarkerFile trc;
  ASSERT_TRUE(trc.Open(file.Path(), "r"));
  int markers = 0, frames = 0;
  KTime start, time;
  double rate = 0.0, scale = 0.0;
  KString names[3];
  ASSERT_TRUE(trc.ReadHeader(markers, start, frames, rate, scale));
  ASSERT_TRUE(trc.ReadMarkerNames(names, true));
  KFbxVector4Array frame;
  int number = 0;
  ASSERT_TRUE(trc.ReadFrame(frame, 3, time, number, KTime(), true));
  ASSERT_EQ(frame.GetCount(), 2);
  KFbxVector4 a, b;
  frame.GetAt(0, a);
  frame.GetAt(1, b);
  EXPECT_EQ(a[3], 1.0);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(b[0], 10.0);
  EXPECT_EQ(b[2], 30.0);
  EXPECT_EQ(b[3], 0.0);
  KFbxVector4Array bare;
  EXPECT_FALSE(trc.ReadFrame(bare, 3, time, number, KTime(), true));
}

struct TrcHeaderCase {
  const char* name;
  const char* third;  // line 3 of a type-4 header
  const char* first;
  bool ok;
  double scale;
};

TEST(KTrcMarkerFileTest, HeaderRows) {
  const TrcHeaderCase cases[] = {
      {"units m", "100\t100\t3\t3\tm\t100\t1\t3", "PathFileType\t4\t(X/Y/Z)\tx", true, 100.0},
      {"units cm", "100\t100\t3\t3\tcm\t100\t1\t3", "PathFileType\t4\t(X/Y/Z)\tx", true, 1.0},
      {"units inch", "100\t100\t3\t3\tinch\t100\t1\t3", "PathFileType\t4\t(X/Y/Z)\tx", false, 0},
      {"zero rate", "0\t100\t3\t3\tmm\t100\t1\t3", "PathFileType\t4\t(X/Y/Z)\tx", false, 0},
      {"negative markers", "100\t100\t3\t-3\tmm\t100\t1\t3", "PathFileType\t4\t(X/Y/Z)\tx", false, 0},
      {"type 5", "100\t100\t3\t3\tmm\t100\t1\t3", "PathFileType\t5\t(X/Y/Z)\tx", false, 0},
      {"type 4 without OrigNumFrames", "100\t100\t3\t3\tmm\t100\t1", "PathFileType\t4\t(X/Y/Z)\tx", false, 0},
  };
  for (const TrcHeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(c.first) +
                             "\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\t"
                             "OrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n" +
                             c.third + "\n";
    MotionTempFile file(text, ".trc");
    KTrcMarkerFile trc;
    ASSERT_TRUE(trc.Open(file.Path(), "r"));
    int markers = 0, frames = 0;
    KTime start;
    double rate = 0.0, scale = 0.0;
    ASSERT_EQ(trc.ReadHeader(markers, start, frames, rate, scale), c.ok);
    if (c.ok) EXPECT_EQ(scale, c.scale);
  }
}

TEST(KTrcMarkerFileTest, LyingMarkerCountFailsWithoutAllocating) {
  MotionTempFile file(
      "PathFileType\t3\t(X/Y/Z)\tx\nDataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\n"
      "100\t100\t2000000000\t2000000000\tmm\nFrame#\tTime\tA\n");
  KTrcMarkerFile trc;
  ASSERT_TRUE(trc.Open(file.Path(), "r"));
  int markers = 0, frames = 0;
  KTime start;
  double rate = 0.0, scale = 0.0;
  EXPECT_FALSE(trc.ReadHeader(markers, start, frames, rate, scale));
  EXPECT_EQ(markers, 0);
}

TEST(KTrcMarkerFileTest, WriterGoldenAndReadBack) {
  MotionTempFile out("", ".trc");
  KString a("LHIP"), b("RHIP");
  KString* names[2] = {&a, &b};
  struct StartCase {
    double seconds, rate;
    int startFrame;
  };
  for (const StartCase& c : {StartCase{0.0, 120.0, 1}, StartCase{0.5, 30.0, 16}}) {
    KTrcMarkerFile trc;
    ASSERT_TRUE(trc.Open(out.Path(), "w"));
    KTime start;
    start.SetSeconds(c.seconds);
    trc.WriteHeader(2, start, 2, c.rate, 1.0);
    trc.Close();
    EXPECT_NE(out.Read().find("\tmm\t" + std::to_string(int(c.rate)) + ".00\t" + std::to_string(c.startFrame) + "\t"),
              std::string::npos);
  }
  {
    KTrcMarkerFile trc;
    ASSERT_TRUE(trc.Open(out.Path(), "w"));
    KTime start;
    trc.WriteHeader(2, start, 2, 120.0, 1.0);
    trc.WriteMarkerNames(names, 2);
    KFbxVector4 frame1[2] = {KFbxVector4(1, 2, 3, 0), KFbxVector4(4, 5, 6, 1)};
    KFbxVector4 frame2[2] = {KFbxVector4(0, 0, 0, 1), KFbxVector4(0.5, 0.25, -1, 0)};
    KTime t;
    trc.WriteFrame(frame1, 2, t, 1);
    t.SetSeconds(1.0 / 120.0);
    trc.WriteFrame(frame2, 2, t, 2);
    trc.WriteEnd();
    // The file is placed by a checked close, never by the destructor.
    ASSERT_TRUE(trc.Close());
  }
  EXPECT_EQ(out.Read(),
            "PathFileType\t4\t(X/Y/Z)\tMorvent\t\n"
            "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n"
            "120.00\t120.00\t2\t2\tmm\t120.00\t1\t2\t\n"
            "Frame#\tTime\tLHIP\t\t\tRHIP\t\t\t\n"
            "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\t\n"
            "\n"
            "1\t0.000\t10.00000\t20.00000\t30.00000\t\t\t \n"
            "2\t0.008\t\t\t\t5.00000\t2.50000\t-10.00000 \n");

  KTrcMarkerFile trc;
  ASSERT_TRUE(trc.Open(out.Path(), "r"));
  int markers = 0, frames = 0;
  KTime start, time;
  double rate = 0.0, scale = 0.0;
  ASSERT_TRUE(trc.ReadHeader(markers, start, frames, rate, scale));
  KString read[2];
  ASSERT_TRUE(trc.ReadMarkerNames(read, true));
  const double occlusion[2][2] = {{0, 1}, {1, 0}};
  for (int f = 0; f < 2; ++f) {
    KFbxVector4Array frame;
    int number = 0;
    ASSERT_TRUE(trc.ReadFrame(frame, 2, time, number, KTime(), true));
    ASSERT_EQ(frame.GetCount(), 2);
    for (int m = 0; m < 2; ++m) {
      KFbxVector4 v;
      frame.GetAt(m, v);
      EXPECT_EQ(v[3], occlusion[f][m]);
    }
  }
}

TEST(KNameTableTest, UniqueNames) {
  KNameTable table(8, 64);
  EXPECT_STREQ(table.AddUnique("LHIP", 1), "LHIP");
  EXPECT_STREQ(table.AddUnique("LHIP", 2), "LHIP 1");
  EXPECT_STREQ(table.AddUnique("lhip", 3), "lhip");  // another bucket
  EXPECT_STREQ(table.AddUnique("RFWT2", 4), "RFWT2");
  EXPECT_STREQ(table.AddUnique("RFWT2", 5), "RFWT3");
  EXPECT_STREQ(table.AddUnique("clip.mp3", 6), "clip.mp3");
  EXPECT_STREQ(table.AddUnique("clip.mp3", 7), "clip.mp3 1");
  EXPECT_STREQ(table.AddUnique("   ", 8), "Default");
  EXPECT_STREQ(table.AddUnique(" X ", 9), "X");
  EXPECT_EQ(table.AddUnique("", 10), nullptr);
  EXPECT_STREQ(table.NameOfKey(2), "LHIP 1");
  EXPECT_EQ(table.KeyOfName("LHIP 1"), 2);
  EXPECT_TRUE(table.Remove("LHIP 1"));
  EXPECT_EQ(table.KeyOfName("LHIP 1"), 0);
  EXPECT_STREQ(table.NameAt(1), "Empty Space");
}

// The texts handed out stay valid and unchanged while the table grows.
TEST(KNameTableTest, ManyAddsLeaveEveryNameValid) {
  KNameTable table(8, 64);
  std::vector<std::pair<const char*, std::string>> handed;
  for (int i = 0; i < 500; ++i) {
    const char* text = table.AddUnique(i % 2 ? "M" : "Marker", i + 1);
    ASSERT_NE(text, nullptr);
    handed.emplace_back(text, text);
  }
  for (size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(std::string(handed[i].first), handed[i].second) << i;
    EXPECT_STREQ(table.NameOfKey(int(i) + 1), handed[i].second.c_str()) << i;
  }
  EXPECT_EQ(handed[3].second, "M 1");
}

}  // namespace
