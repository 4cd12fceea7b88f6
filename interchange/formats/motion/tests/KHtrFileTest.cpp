/*
 * Checks HTR motion reading and writing by way of small temporary text files. Reading goes through
 * Open, ReadHierarchy and then ReadFrameSections; ReadOptions may come before ReadHierarchy, but
 * the later tests do without it. Lengths are expected in centimetres and angles in degrees
 * whatever units the header declares, and a bad header or hierarchy must make ReadHierarchy return
 * false. The last test compares the writer's output character by character, then reads that same
 * file back.
 */
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HtrUnitCase {
  const char* name;
  std::string text;
  // Takes in the file's scale factor, which divides: cm with scale 2 gives 0.5, so a stored 20
  // must read as 10.
  double length;    // factor to centimetres
  double rotation;  // factor to degrees
};

TEST(KHtrFileTest, UnitsScaleAndRotationUnits) {
  const HtrUnitCase cases[] = {
      {"cm with scale 2", HtrText("cm", "2", "Degrees"), 0.5, 1.0},
      {"mm", HtrText("mm", "1.0", "Degrees"), 0.1, 1.0},
      {"radians", HtrText("cm", "1", "Radians"), 1.0, 57.29577951308232},
  };
  for (const HtrUnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTempFile file(c.text, ".htr");
    KHtrFile htr;
    ASSERT_TRUE(htr.Open(file.Path(), "r"));
    ASSERT_TRUE(htr.ReadOptions());
    ASSERT_TRUE(htr.ReadHierarchy());
    EXPECT_EQ(htr.GetDeclaredSegmentCount(), 2);
    EXPECT_EQ(htr.GetFrameCount(), 2);
    EXPECT_EQ(htr.GetEulerOrderCode(), 10);
    const KHtrSegment& hips = htr.GetSegment(0);
    EXPECT_DOUBLE_EQ(hips.baseTranslation[1], 20 * c.length);
    EXPECT_DOUBLE_EQ(hips.boneLength, 4 * c.length);
    EXPECT_EQ(htr.GetSegment(1).parent, 0);
    ASSERT_TRUE(htr.ReadFrameSections(2));
    const KHtrSegment& chest = htr.GetSegment(1);
    // Two frames of six values each, translation before rotation. The size is asserted first
    // because indexing a shorter vector is undefined. In the radians case frames[3] must be 0.25 *
    // 57.29577951308232, about 14.32 degrees.
    ASSERT_EQ(chest.frames.size(), 12u);
    EXPECT_DOUBLE_EQ(chest.frames[2], 6 * c.length);
    EXPECT_DOUBLE_EQ(chest.frames[3], 0.25 * c.rotation);
  }
}

struct HtrFailCase {
  const char* name;
  std::string text;
};

TEST(KHtrFileTest, RefusedFiles) {
  const HtrFailCase cases[] = {
      {"bad segment count", HtrText("mm", "1", "Degrees", 2, "Hips GLOBAL\n")},
      {"parent named after its child", HtrText("mm", "1", "Degrees", 2, "Chest Hips\nHips GLOBAL\n")},
      {"parents naming no segment", HtrText("mm", "1", "Degrees", 2, "Hips GLOBAL\nChest NOWHERE\n")},
      {"unknown data type",
       [] {
         std::string t = HtrText("mm", "1", "Degrees");
         // If the sample text ever loses HTRS, find returns npos and replace throws, so this case
         // cannot quietly run on unaltered text.
         return t.replace(t.find("HTRS"), 4, "HTRX");
       }()},
      {"scale factor 0", HtrText("mm", "0", "Degrees")},
      {"lying segment count",
       [] {
         std::string t = HtrText("mm", "1", "Degrees");
         // 13 is the length of "NumSegments 2". The new count still fits a signed 32-bit integer,
         // so overflow is not what gets it refused.
         return t.replace(t.find("NumSegments 2"), 13, "NumSegments 2000000000");
       }()},
  };
  for (const HtrFailCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTempFile file(c.text, ".htr");
    KHtrFile htr;
    // Opening has to succeed, which pins the refusal on ReadHierarchy.
    ASSERT_TRUE(htr.Open(file.Path(), "r"));
    EXPECT_FALSE(htr.ReadHierarchy());
  }
}

TEST(KHtrFileTest, FewerFramesThanTheFileSkipsTheRest) {
  MotionTempFile file(HtrText("cm", "1", "Degrees", 100), ".htr");
  KHtrFile htr;
  ASSERT_TRUE(htr.Open(file.Path(), "r"));
  ASSERT_TRUE(htr.ReadHierarchy());
  ASSERT_TRUE(htr.ReadFrameSections(50));
  EXPECT_EQ(htr.GetSegment(0).frames.size(), 300u);
  // 50 frames of six values make 300. The second segment reaches that size only if the 50 unread
  // lines of the first section were passed over.
  EXPECT_EQ(htr.GetSegment(1).frames.size(), 300u);
  // A lying frame count fails at the end of the data without reserving it.
  std::string text = HtrText("cm", "1", "Degrees", 2);
  text.replace(text.find("NumFrames 2"), 11, "NumFrames 2000000000");
  MotionTempFile big(text, ".htr");
  KHtrFile bad;
  ASSERT_TRUE(bad.Open(big.Path(), "r"));
  ASSERT_TRUE(bad.ReadHierarchy());
  EXPECT_FALSE(bad.ReadFrameSections(2000000000));
}

TEST(KHtrFileTest, WriterGoldenAndReadBack) {
  MotionTempFile out("", ".htr");
  {
    KHtrFile htr;
    ASSERT_TRUE(htr.Open(out.Path(), "w"));
    htr.WriteHeader(2, 1, 29);
    htr.WriteHierarchyHeader();
    // A null parent comes out as GLOBAL in the hierarchy section.
    htr.WriteHierarchyLine("Hips", nullptr);
    htr.WriteHierarchyLine("Chest", "Hips");
    htr.WriteBaseHeader();
    // The third value has twelve decimals; the expected text keeps nine significant digits.
    const double t[3] = {100, 200, 0.123456789012};
    const double r[3] = {0, 90, -45};
    htr.WriteBaseLine("Hips", t, r, 1);
    htr.WriteBaseLine("Chest", t, r, 1);
    for (const char* name : {"Hips", "Chest"}) {
      htr.WriteFrameHeader(name);
      htr.WriteFrameLine(1, t, r);
    }
    htr.WriteEnd();
    // The file is placed by a checked close, never by the destructor.
    ASSERT_TRUE(htr.Close());
  }
  EXPECT_EQ(out.Read(),
            "[Header]\nFileType HTR\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 1\nDataFrameRate 29\n"
            "EulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\nGlobalAxisofGravity Y\n"
            "BoneLengthAxis Y\nScaleFactor 1.0\n"
            "[SegmentNames&Hierarchy]\nHips\tGLOBAL\nChest\tHips\n"
            "[BasePosition]\nHips\t100\t200\t0.123456789\t0\t90\t-45\t1\nChest\t100\t200\t0.123456789\t0\t90\t-45\t1\n"
            "[Hips]\n1\t100\t200\t0.123456789\t0\t90\t-45\t1.0\n"
            "[Chest]\n1\t100\t200\t0.123456789\t0\t90\t-45\t1.0\n"
            "[EndOfFile]\n");
  KHtrFile htr;
  ASSERT_TRUE(htr.Open(out.Path(), "r"));
  ASSERT_TRUE(htr.ReadHierarchy());
  ASSERT_TRUE(htr.ReadFrameSections(1));
  // The writer declares mm, so the stored 200 reads back as 20 cm.
  EXPECT_NEAR(htr.GetSegment(1).baseTranslation[1], 20.0, 1e-6);
  EXPECT_NEAR(htr.GetSegment(0).frames[2], 0.0123456789, 1e-6);
  EXPECT_EQ(htr.GetEulerOrderCode(), 0);
}

}  // namespace
