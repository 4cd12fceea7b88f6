// Function curve fields cut short or out of step, under AddressSanitizer: every
// prefix of a key list and of the attribute arrays reads without a fault, and
// never yields more keys than were written.
#include "interchange/animation/KFCurve.h"
#include "interchange/io/KFbxFieldFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class KFCurveFieldsHostileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The pools have to be ready before a curve is built, and the curves in these tests are
    // locals, so they are gone before TearDown releases the pools.
    ASSERT_TRUE(KFCurveInitializePools());
    // The process id keeps test processes running side by side from writing to the same file;
    // within one process each round overwrites it.
    mPath =
        (std::filesystem::temp_directory_path() / ("kitcurvehostile-" + std::to_string(::getpid()) + ".fbx")).string();
  }
  void TearDown() override {
    std::filesystem::remove(mPath);
    KFCurveReleasePools();
  }
  // The first `kept` values of a six-key 4005 list, then read back.
  int ReadListPrefix(bool binary, int kept) {
    {
      KFbxFieldFile file;
      file.SetArraysAllowed(true);
      EXPECT_TRUE(file.Create(mPath.c_str(), nullptr, binary, false, nullptr));
      file.BeginField("C");
      file.BeginBlock();
      file.WriteDoubleField("Default", 1.0);
      file.WriteIntField("KeyVer", 4005);
      // The count stays at six however few values follow, so a short prefix contradicts it and the
      // reader has to stop at the end of the list.
      file.WriteIntField("KeyCount", 6);
      file.BeginField("Key");
      int written = 0;
      // Counts a value and tells whether it still falls within the prefix. It must be the last
      // operand in the conditions below, so that a value the tangent does not use is not counted.
      auto next = [&]() { return written++ < kept; };
      for (int k = 0; k < 6 && written < kept; ++k) {
        KTime time;
        time.SetSeconds(k);
        if (next()) file.WriteTime(time);
        if (next()) file.WriteDouble(k * 0.5);
        if (next()) file.WriteChar('U');
        const char tangent = "spqabt"[k];
        if (next()) file.WriteChar(tangent);
        // The tangent letter sets the length of the key's record: "t" is followed by three
        // numbers, "a" by none and the others by two.
        const int numbers = tangent == 't' ? 3 : tangent == 'a' ? 0 : 2;
        for (int n = 0; n < numbers; ++n)
          if (next()) file.WriteDouble(0.25 * n);
        if (tangent != 't' && tangent != 'a' && next()) file.WriteChar('a');
        if (tangent != 't' && tangent != 'a' && tangent != 's' && tangent != 'b') {
          if (next()) file.WriteDouble(0.5);
          if (next()) file.WriteDouble(0.5);
        }
        if (tangent != 't' && tangent != 's' && tangent != 'b' && next()) file.WriteChar('c');
      }
      file.EndField();
      file.EndBlock();
      file.EndField();
      EXPECT_TRUE(file.Close());
    }
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    EXPECT_TRUE(file.Open(mPath.c_str()));
    EXPECT_TRUE(file.SelectField("C") && file.EnterBlock());
    KFCurve curve;
    // A cut list is still accepted, unlike the mismatched arrays in the last test; only the number
    // of keys may shrink.
    EXPECT_TRUE(curve.Retrieve(file));
    EXPECT_TRUE(curve.IsStorageConsistent());
    // Evaluating at each key time makes the curve use the attributes it has just read, so a bad
    // record shows up here and not only in the consistency check.
    for (int k = 0; k < curve.GetKeyCount(); ++k)
      curve.Evaluate(curve.GetKeyTime(k));
    return curve.GetKeyCount();
  }
  std::string mPath;
};

TEST_F(KFCurveFieldsHostileTest, EveryPrefixOfAKeyListReads) {
  // The six keys take 7, 10, 10, 5, 7 and 7 values, 46 in all. Prefixes of 0 to 45 therefore cut
  // the list, and 46 to 60 write it whole.
  for (bool binary : {true, false})
    for (int kept = 0; kept <= 60; ++kept) {
      SCOPED_TRACE(testing::Message() << (binary ? "binary " : "ascii ") << kept);
      EXPECT_LE(ReadListPrefix(binary, kept), 6);
    }
}

TEST_F(KFCurveFieldsHostileTest, AttributeArraysOutOfStepAreRefused) {
  const int64_t times[4] = {0, 10, 20, 30};
  const float values[4] = {1, 2, 3, 4};
  const int32_t flags[2] = {0x408, 0x4};
  const float words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Two flag entries and four key times call for exactly two positive counts that add up to 4. {4}
  // has the right sum but one entry, {-1, 5} reaches 4 through a negative count, {1, 1} covers two
  // keys, and {0x7fffffff, 1} would overflow a 32-bit sum.
  const std::vector<std::vector<int32_t>> countSets = {{}, {4}, {2, 2}, {-1, 5}, {3, 1}, {1, 1}, {0x7fffffff, 1}};
  for (bool binary : {true, false})
    for (int wordCount : {0, 4, 7, 8})
      for (const std::vector<int32_t>& counts : countSets) {
        {
          KFbxFieldFile file;
          file.SetArraysAllowed(true);
          ASSERT_TRUE(file.Create(mPath.c_str(), nullptr, binary, false, nullptr));
          file.BeginField("C");
          file.BeginBlock();
          file.WriteDoubleField("Default", 1.0);
          file.WriteIntField("KeyVer", 4007);
          file.BeginField("KeyTime");
          file.WriteInt64Array(4, times);
          file.EndField();
          file.BeginField("KeyValueFloat");
          file.WriteFloatArray(4, values);
          file.EndField();
          file.BeginField("KeyAttrFlags");
          file.WriteIntArray(2, flags);
          file.EndField();
          file.BeginField("KeyAttrDataFloat");
          file.WriteFloatArray(wordCount, words);
          file.EndField();
          file.BeginField("KeyAttrRefCount");
          file.WriteIntArray(int(counts.size()), counts.data());
          file.EndField();
          file.EndBlock();
          file.EndField();
          ASSERT_TRUE(file.Close());
        }
        KFbxFieldFile file;
        file.SetArraysAllowed(true);
        ASSERT_TRUE(file.Open(mPath.c_str()));
        ASSERT_TRUE(file.SelectField("C") && file.EnterBlock());
        KFCurve curve;
        const bool accepted = curve.Retrieve(file);
        // Each of the two flag entries needs four data words, so 0, 4 and 7 words are too few
        // whatever the counts say.
        const bool valid =
            wordCount == 8 && (counts == std::vector<int32_t>{2, 2} || counts == std::vector<int32_t>{3, 1});
        EXPECT_EQ(accepted, valid) << wordCount << ' ' << counts.size();
        // A refusal must leave the curve empty, even though the time and value arrays were well
        // formed.
        EXPECT_EQ(curve.GetKeyCount(), valid ? 4 : 0);
      }
}

}  // namespace
