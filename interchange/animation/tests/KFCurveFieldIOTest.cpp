// Function curves in the fields of FBX files, written and reopened through the
// kit's field file, binary and ASCII, over the key versions 4004-4008 and the
// older list forms.

#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/tests/KitToolRunner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks that function curves survive storing in and retrieving from field files, in binary and
// ASCII. Tests take one of two routes: a curve writes itself with Store, or a test writes the
// fields by hand to reach older layouts and malformed data. WriteCurveFile puts the fields in the
// block of "C" and closes the file, then ReadCurveFile reopens it and runs the checks there.
// Scratch files share one folder per process, which the fixture removes after each test. The last
// test wraps stored curves in a small scene and compares the keys that the assimp tool exports
// from it.
std::string FieldIOScratch(const std::string& name) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  // Within one process the folder stays the same, which lets TearDown find it again.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kitcurvefields-" + std::to_string(::getpid()));
  // An existing folder is no error here, so each call may repeat this. It also brings the folder
  // back after an earlier test's TearDown removed it.
  std::filesystem::create_directories(folder);
  return (folder / (name + ".fbx")).string();
}

// Writes what write() puts under the field "C" { ... } of a new file.
std::string WriteCurveFile(const std::string& name, bool binary, const std::function<void(KFbxFieldFile&)>& write) {
  // The suffix keeps the two encodings of one name apart: "mixed4004" gives mixed4004-bin.fbx and
  // mixed4004-ascii.fbx. Writing the same name and encoding again reuses the path, so a file has
  // to be read before the next one of that name is written.
  std::string path = FieldIOScratch(name + (binary ? "-bin" : "-ascii"));
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  // This has to be EXPECT: the ASSERT macros return without a value and so compile only in
  // functions returning void. After a failed Create the function therefore carries on and write()
  // still runs.
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr)) << file.GetLastErrorText();
  file.BeginField("C");
  file.BeginBlock();
  write(file);
  file.EndBlock();
  file.EndField();
  // The file is closed before the path is handed back, because the callers open it again by name.
  EXPECT_TRUE(file.Close());
  return path;
}

// Opens path and calls read() inside the block of "C".
void ReadCurveFile(const std::string& path, const std::function<void(KFbxFieldFile&)>& read) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  // A failed ASSERT here leaves ReadCurveFile but not the calling test. The failure is recorded,
  // read() is skipped, and the test goes on after the call.
  ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
  ASSERT_TRUE(file.SelectField("C"));
  ASSERT_TRUE(file.EnterBlock());
  // An ASSERT that fails inside the callback returns from the callback alone, so the block and the
  // field are still left in order below.
  read(file);
  file.LeaveBlock();
  file.LeaveField();
}

const char* EncodingName(bool binary) { return binary ? "binary" : "ascii"; }

// Pools per test; the scratch files go with the test.
class KFCurveFieldIOTest : public KFCurvePoolsTest {
protected:
  void TearDown() override {
    // The name "x" does not matter, since only its parent folder is used. The base TearDown
    // follows once the files are gone.
    std::filesystem::remove_all(std::filesystem::path(FieldIOScratch("x")).parent_path());
    KFCurvePoolsTest::TearDown();
  }
};

// One key of every kind the list form knows.
void BuildMixedCurve(KFCurve& curve) {
  // One key object is refilled for each second from 0 to 5. The keys go in by rising time, so
  // index and second agree, and the round-trip test relies on that when it treats key 2 as the TCB
  // key and key 5 as the clamped automatic one.
  KFCurveKey key;
  key.Set(Sec(0), 1.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0.5f, -0.25f, KFCURVE_WEIGHTED_ALL, 0.2f,
          0.4f);
  curve.AddKey(key.mTime, key);
  key.Set(Sec(1), 2.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_BREAK, 1.0f, 2.0f);
  curve.AddKey(key.mTime, key);
  key.SetTCB(Sec(2), 0.0f, 0.1f, 0.2f, 0.3f);
  curve.AddKey(key.mTime, key);
  key.Set(Sec(3), 5.0f, KFCURVE_INTERPOLATION_CONSTANT, 0);
  key.mFlags |= KFCURVE_CONSTANT_NEXT;
  curve.AddKey(key.mTime, key);
  key.Set(Sec(4), 6.0f, KFCURVE_INTERPOLATION_LINEAR, 0);
  curve.AddKey(key.mTime, key);
  key.Set(Sec(5), 7.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP);
  curve.AddKey(key.mTime, key);
  // The default value and the post-extrapolation get values a fresh curve would not be expected to
  // have. The pre-extrapolation is left alone, so the test can also see it come back as constant.
  curve.SetValue(-2.5f);
  curve.SetPostExtrapolation(KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
  curve.SetPostExtrapolationCount(3);
}

TEST_F(KFCurveFieldIOTest, MixedKeysRoundTripEveryVersionAndEncoding) {
  for (int version : {4004, 4005, 4006, 4007, 4008}) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(testing::Message() << version << ' ' << EncodingName(binary));
      KFCurve source;
      BuildMixedCurve(source);
      // The version is passed to Store but not to Retrieve, which has to find out the layout from
      // the file itself.
      std::string path = WriteCurveFile("mixed" + std::to_string(version), binary,
                                        [&](KFbxFieldFile& f) { EXPECT_TRUE(source.Store(f, false, true, version)); });
      KFCurve read;
      ReadCurveFile(path, [&](KFbxFieldFile& f) { EXPECT_TRUE(read.Retrieve(f, false, true)); });
      EXPECT_EQ(read.GetValue(), -2.5f);
      EXPECT_EQ(read.GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
      EXPECT_EQ(read.GetPostExtrapolationCount(), 3);
      EXPECT_EQ(read.GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_CONST);
      // Reading must leave the curve ready for use: callbacks enabled and no event still pending
      // from the keys that were added.
      EXPECT_TRUE(read.GetFlags() & KFCurve::kCallbacksEnabled);
      EXPECT_EQ(read.GetPendingEvent().mEventType, KFCURVEEVENT_NONE);
      // The loop below runs over the source's keys and indexes both curves, so differing counts
      // have to stop the test here.
      ASSERT_EQ(read.GetKeyCount(), source.GetKeyCount());
      // The list forms carry the generic bits of automatic keys from 4005 on,
      // the time-independent bit from 4006 on.
      const uint32_t generic = version == 4004 ? 0u : version == 4005 ? 0x1000u : 0x3000u;
      for (int k = 0; k < source.GetKeyCount(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(read.GetKeyTime(k), source.GetKeyTime(k));
        EXPECT_EQ(read.GetKeyValue(k), source.GetKeyValue(k));
        uint32_t expected = source.GetKeyFlags(k);
        // The two bits are replaced rather than added, so a bit that should have been lost fails
        // the test as well. For 4005 the mask clears 0x3000 and puts back 0x1000, which means
        // 0x2000 must be absent after reading. From 4007 on, the source's flags are expected
        // unchanged.
        if (k == 5 && version < 4007) expected = (expected & ~0x3000u) | generic;
        EXPECT_EQ(read.GetKeyFlags(k), expected);
        EXPECT_EQ(read.GetKeyData(k, 0), source.GetKeyData(k, 0));
        EXPECT_EQ(read.GetKeyData(k, 1), source.GetKeyData(k, 1));
        const KFCurveKeyAttr* a = read.KeyAddress(k).attr;
        const KFCurveKeyAttr* b = source.KeyAddress(k).attr;
        // ASCII 4007 files hold the data words as float text: only the TCB
        // bias, a real float, is kept exactly there.
        if (k == 2 || version == 4008 || (version == 4007 && binary)) {
          // For keys other than TCB this word packs two weights, one in each 16-bit half, so a
          // single comparison covers both. In the TCB key the same word is a float.
          EXPECT_EQ(a->data[2], b->data[2]);
        } else {
          // Weights travel as decimal fractions of 9999: within one step.
          EXPECT_NEAR(KFCurveKeyAttrWords::GetDataValue(a->data, 2), KFCurveKeyAttrWords::GetDataValue(b->data, 2),
                      1.5e-4);
          // One step is 1/9999, about 1.0e-4. The tolerance of 1.5e-4 lets a weight move by one
          // step but not by two, which would be about 2.0e-4.
          EXPECT_NEAR(KFCurveKeyAttrWords::GetDataValue(a->data, 3), KFCurveKeyAttrWords::GetDataValue(b->data, 3),
                      1.5e-4);
        }
      }
    }
  }
}

TEST_F(KFCurveFieldIOTest, TheKeyFlagsCommentNamesEverySetBit) {
  KFCurve source;
  KFCurveKey key;
  key.Set(Sec(0), 1.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
  source.AddKey(key.mTime, key);
  key.Set(Sec(1), 2.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP);
  source.AddKey(key.mTime, key);
  // Makes sure the first key really has both bits set, since the text searched for below names
  // them both.
  ASSERT_EQ(source.GetKeyFlags(0) & 0x6000u, 0x6000u);
  // ASCII is needed here because the comment is looked up in the file as plain text.
  const std::string path = WriteCurveFile("flags", false, [&](KFbxFieldFile& f) { source.Store(f); });
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t line = text.find("KeyAttrFlags: ");
  // Has to stop the test, because substr throws when its start position is npos.
  ASSERT_NE(line, std::string::npos) << text;
  // Cutting the text at the end of the line keeps both searches inside this one comment, so names
  // elsewhere in the file cannot satisfy them.
  const std::string comment = text.substr(line, text.find('\n', line) - line);
  EXPECT_NE(comment.find("Cubic|TangeantAuto|GenericTimeIndependent|GenericClampProgressive"), std::string::npos)
      << comment;
  // The first key cannot produce this match: in its text TangeantAuto is followed by
  // GenericTimeIndependent, not by GenericClamp.
  EXPECT_NE(comment.find("Cubic|TangeantAuto|GenericClamp"), std::string::npos) << comment;
}

TEST_F(KFCurveFieldIOTest, TenSharedKeysWriteOneRunAndDataWordsFollowTheEncoding) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(EncodingName(binary));
    KFCurve source;
    KFCurveKey key;
    // The slopes and the values k * 0.5 are exact in binary floating point, which allows the
    // equality checks after the round trip.
    key.Set(Sec(0), 0.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0.75f, -1.5f);
    for (int k = 0; k < 10; ++k) {
      key.mTime = Sec(k);
      key.mValue = float(k) * 0.5f;
      source.AddKey(key.mTime, key);
    }
    // Makes the ten keys point to one attribute record. The address check that follows confirms it
    // before anything is written, as the single run expected in the file depends on it.
    source.MergeKeyAttributes(0, 9);
    ASSERT_EQ(source.KeyAddress(0).attr, source.KeyAddress(9).attr);
    std::string path = WriteCurveFile("shared", binary, [&](KFbxFieldFile& f) { source.Store(f); });
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      int n = 0;
      ASSERT_TRUE(f.SelectField("KeyAttrFlags"));
      f.ReadIntArray(n);
      // There is one flag word for the whole run, not one per key. The read call reports the
      // array's length through n.
      EXPECT_EQ(n, 1);
      f.LeaveField();
      ASSERT_TRUE(f.SelectField("KeyAttrDataFloat"));
      if (binary) {
        const float* words = f.ReadFloatArray(n);
        // One run has four data words, however many keys share it. The length is asserted before
        // the pointer is indexed.
        ASSERT_EQ(n, 4);
        EXPECT_EQ(words[0], 0.75f);
      } else {
        const int32_t* words = f.ReadIntArray(n);
        ASSERT_EQ(n, 4);
        // ASCII stores the bits of the float as an integer. For -1.5f they are 0xBFC00000, which
        // reads as a negative int32_t, hence the cast to unsigned before comparing.
        EXPECT_EQ(uint32_t(words[1]), KFCurveFloatToWord(-1.5f));
      }
      f.LeaveField();
      ASSERT_TRUE(f.SelectField("KeyAttrRefCount"));
      const int32_t* counts = f.ReadIntArray(n);
      ASSERT_EQ(n, 1);
      // The reference count is the number of consecutive keys that use the run, here all ten.
      EXPECT_EQ(counts[0], 10);
      f.LeaveField();
      // Constant extrapolation without repetitions writes no block.
      EXPECT_FALSE(f.SelectField("Pre-Extrapolation"));
      EXPECT_FALSE(f.SelectField("Post-Extrapolation"));
      // The searches above have moved through the block, so the scope is rewound before Retrieve
      // looks for its own fields in the same open file.
      f.RewindScope();
      KFCurve read;
      ASSERT_TRUE(read.Retrieve(f));
      ASSERT_EQ(read.GetKeyCount(), 10);
      // Sharing must survive the round trip: the first and last key point to one record again, not
      // to equal copies.
      EXPECT_EQ(read.KeyAddress(0).attr, read.KeyAddress(9).attr);
      for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(read.GetKeyValue(k), float(k) * 0.5f);
        EXPECT_EQ(read.GetKeyData(k, 0), 0.75f);
        EXPECT_EQ(read.GetKeyData(k, 1), -1.5f);
        EXPECT_EQ(read.GetKeyFlags(k), source.GetKeyFlags(k));
      }
    });
  }
}

TEST_F(KFCurveFieldIOTest, DefaultOnlyAndEmptyCurves) {
  for (bool binary : {true, false}) {
    KFCurve source;
    source.SetValue(4.25f);
    std::string path = WriteCurveFile("empty", binary, [&](KFbxFieldFile& f) { source.Store(f, false, true); });
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      // A curve without keys writes no key version, yet its "Color" field is still there when it
      // is stored with these arguments.
      EXPECT_FALSE(f.SelectField("KeyVer"));
      EXPECT_TRUE(f.SelectField("Color"));
      f.LeaveField();
      f.RewindScope();
      // This call makes the curve itself and hands it to the caller, so the test has to destroy it
      // after the checks.
      KFCurve* read = KFCurveRetrieveNew(f);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->GetValue(), 4.25f);
      EXPECT_EQ(read->GetKeyCount(), 0);
      KFCurveDestroy(read);
    });
    // No "Default" at all: nothing to read.
    std::string none = WriteCurveFile("none", binary, [](KFbxFieldFile& f) { f.WriteIntField("KeyVer", 4008); });
    ReadCurveFile(none, [&](KFbxFieldFile& f) {
      KFCurve curve;
      // Without a default value Retrieve reports false and KFCurveRetrieveNew returns null, so
      // this branch has no curve to destroy.
      EXPECT_FALSE(curve.Retrieve(f));
      EXPECT_EQ(KFCurveRetrieveNew(f), nullptr);
    });
  }
}

// Array-form fields written by hand.
struct FieldIOArrays {
  const char* name;
  std::vector<int64_t> times;
  // Values are kept as double for both field kinds and narrowed to float when "KeyValueFloat" is
  // written.
  std::vector<double> values;
  bool doubleValues;
  // One entry per run of keys, matched by position with counts; words holds four entries for each
  // run.
  std::vector<int32_t> flags;
  std::vector<float> words;
  // Number of consecutive keys in each run. Each count must be positive, and together they must
  // equal the number of keys.
  std::vector<int32_t> counts;
  bool accepted;
};

TEST_F(KFCurveFieldIOTest, ArrayFormsReadOrRefused) {
  const int64_t s = KTime::kOneSecond;
  // The data words of a single run; 0.5 comes first so that the accepted cases can recognise it as
  // data 0 of the first key.
  const std::vector<float> run = {0.5f, 0.0f, 0.0f, 0.0f};
  // In "two runs" the counts {1, 2} give key 0 the flags 0x408 and keys 1 and 2 the flags 0x4. The
  // counts {2, 0} do add up to the two keys, so that case is refused for the zero alone. Two equal
  // times are refused too, as times must strictly increase.
  const FieldIOArrays cases[] = {
      {"double values converted", {0, s}, {1.5, 2.25}, true, {0x408}, run, {2}, true},
      {"two runs", {0, s, 2 * s}, {1, 2, 3}, false, {0x408, 0x4}, {0.5f, 0, 0, 0, 0, 0, 0, 0}, {1, 2}, true},
      {"run count not positive", {0, s}, {1, 2}, false, {0x408, 0x4}, {0.5f, 0, 0, 0, 0, 0, 0, 0}, {2, 0}, false},
      {"runs do not sum to the keys", {0, s}, {1, 2}, false, {0x408}, run, {1}, false},
      {"runs sum past the keys", {0, s}, {1, 2}, false, {0x408}, run, {3}, false},
      {"too few values", {0, s}, {1}, false, {0x408}, run, {2}, false},
      {"data words short", {0, s}, {1, 2}, false, {0x408}, {0.5f, 0, 0}, {2}, false},
      {"flags and counts disagree", {0, s}, {1, 2}, false, {0x408, 0x4}, run, {2}, false},
      {"times not increasing", {s, s}, {1, 2}, false, {0x408}, run, {2}, false},
  };
  for (bool binary : {true, false}) {
    for (const FieldIOArrays& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ' ' << EncodingName(binary));
      std::string path = WriteCurveFile("arrays", binary, [&](KFbxFieldFile& f) {
        f.WriteDoubleField("Default", 9.0);
        // In this version the data words are float text in ASCII as well, so one WriteFloatArray
        // call serves both encodings.
        f.WriteIntField("KeyVer", 4007);
        f.BeginField("KeyTime");
        f.WriteInt64Array(int(c.times.size()), c.times.data());
        f.EndField();
        if (c.doubleValues) {
          f.BeginField("KeyValueDouble");
          f.WriteDoubleArray(int(c.values.size()), c.values.data());
        } else {
          std::vector<float> v(c.values.begin(), c.values.end());
          f.BeginField("KeyValueFloat");
          f.WriteFloatArray(int(v.size()), v.data());
        }
        f.EndField();
        f.BeginField("KeyAttrFlags");
        f.WriteIntArray(int(c.flags.size()), c.flags.data());
        f.EndField();
        f.BeginField("KeyAttrDataFloat");
        f.WriteFloatArray(int(c.words.size()), c.words.data());
        f.EndField();
        f.BeginField("KeyAttrRefCount");
        f.WriteIntArray(int(c.counts.size()), c.counts.data());
        f.EndField();
      });
      ReadCurveFile(path, [&](KFbxFieldFile& f) {
        KFCurve curve;
        EXPECT_EQ(curve.Retrieve(f), c.accepted);
        // The default value is kept even when the key arrays are refused.
        EXPECT_EQ(curve.GetValue(), 9.0f);
        if (!c.accepted) {
          // Refusal is all or nothing: no keys from the start of the arrays may stay in the curve.
          EXPECT_EQ(curve.GetKeyCount(), 0);
          return;
        }
        ASSERT_EQ(curve.GetKeyCount(), int(c.times.size()));
        for (int k = 0; k < curve.GetKeyCount(); ++k)
          EXPECT_EQ(curve.GetKeyValue(k), float(c.values[size_t(k)]));
        EXPECT_EQ(curve.GetKeyData(0, 0), 0.5f);
        // The last key must carry the flags of the last run. With two runs, key 2 is checked
        // against 0x4, which shows that the runs were spread over the right keys.
        EXPECT_EQ(curve.GetKeyInterpolation(curve.GetKeyCount() - 1),
                  uint32_t(c.flags.back()) & KFCURVE_INTERPOLATION_ALL);
      });
    }
  }
}

// One value of a hand-written "Key" list.
struct FieldIOValue {
  // Tells which member holds the value: letter for kChar, number for the other two.
  enum Kind { kTime, kDouble, kChar } kind;
  // Seconds for kTime, converted by Sec when the list is written; the plain value for kDouble.
  double number;
  char letter;
};
FieldIOValue T(double seconds) { return {FieldIOValue::kTime, seconds, 0}; }
FieldIOValue D(double value) { return {FieldIOValue::kDouble, value, 0}; }
FieldIOValue L(char letter) { return {FieldIOValue::kChar, 0.0, letter}; }

// keyCount is written exactly as given and is not compared with values, so a test can declare a
// wrong count. "Default" is written first because Retrieve reads nothing without it.
std::string WriteKeyList(const std::string& name, bool binary, int version, int keyCount,
                         const std::vector<FieldIOValue>& values) {
  return WriteCurveFile(name, binary, [&](KFbxFieldFile& f) {
    f.WriteDoubleField("Default", 0.0);
    f.WriteIntField("KeyVer", version);
    f.WriteIntField("KeyCount", keyCount);
    f.BeginField("Key");
    for (const FieldIOValue& v : values) {
      if (v.kind == FieldIOValue::kTime)
        f.WriteTime(Sec(v.number));
      else if (v.kind == FieldIOValue::kDouble)
        f.WriteDouble(v.number);
      else
        f.WriteChar(v.letter);
    }
    f.EndField();
  });
}

TEST_F(KFCurveFieldIOTest, ListFormDropsBadKeysAndBoundsTheDeclaredCount) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(EncodingName(binary));
    // The middle key's interpolation letter is unknown.
    std::string path =
        WriteKeyList("badletter", binary, 4005, 3, {T(0), D(1), L('L'), T(1), D(2), L('X'), T(2), D(3), L('L')});
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      KFCurve curve;
      EXPECT_TRUE(curve.Retrieve(f));
      // After the unknown letter the reader must still find the start of the next key. The keys at
      // 0 and 2 seconds remain and move together, so the last one now has index 1 and value 3.
      ASSERT_EQ(curve.GetKeyCount(), 2);
      EXPECT_EQ(curve.GetKeyTime(0), Sec(0));
      EXPECT_EQ(curve.GetKeyTime(1), Sec(2));
      EXPECT_EQ(curve.GetKeyValue(1), 3.0f);
    });
    // A key out of time order is dropped too.
    path = WriteKeyList("order", binary, 4005, 3, {T(0), D(1), L('L'), T(2), D(2), L('L'), T(1), D(3), L('L')});
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      KFCurve curve;
      curve.Retrieve(f);
      // The late key is not sorted in: 1 second arrives after 2 seconds, so the curve keeps the
      // keys at 0 and 2.
      ASSERT_EQ(curve.GetKeyCount(), 2);
      EXPECT_EQ(curve.GetKeyTime(1), Sec(2));
    });
    // A count far past the values reserves only what the field can hold.
    path = WriteKeyList("count", binary, 4005, 50000000, {T(0), D(1), L('L'), T(1), D(2), L('L')});
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      KFCurve curve;
      curve.Retrieve(f);
      EXPECT_EQ(curve.GetKeyCount(), 2);
      // Six values make two keys, while the field declares fifty million. The capacity limit shows
      // that the declared count is not reserved as it stands.
      EXPECT_LT(curve.GetStorage().GetCapacity(), 50000);
    });
  }
}

TEST_F(KFCurveFieldIOTest, ClampedAutomaticKeyOfVersion4005) {
  for (bool binary : {true, false}) {
    KFCurve source;
    KFCurveKey key;
    key.Set(Sec(0), 0.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP, 0.25f, 0.0f);
    source.AddKey(key.mTime, key);
    key.Set(Sec(1), 1.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP);
    source.AddKey(key.mTime, key);
    std::string path =
        WriteCurveFile("clamped", binary, [&](KFbxFieldFile& f) { source.Store(f, false, false, 4005); });
    ReadCurveFile(path, [&](KFbxFieldFile& f) {
      ASSERT_TRUE(f.SelectField("Key"));
      // Time and value come before the letters in a key's list and have to be read to get past
      // them. 'U' then stands for the cubic interpolation and 'p' for the clamped automatic
      // tangent.
      f.ReadTime();
      f.ReadDouble();
      EXPECT_EQ(f.ReadChar(), 'U');
      EXPECT_EQ(f.ReadChar(), 'p');
      f.LeaveField();
      f.RewindScope();
      KFCurve read;
      ASSERT_TRUE(read.Retrieve(f));
      ASSERT_EQ(read.GetKeyCount(), 2);
      // Masking out the other bits checks two things at once: the clamp bit is set and the tangent
      // mode is still automatic.
      for (int k = 0; k < 2; ++k)
        EXPECT_EQ(read.GetKeyFlags(k) & (KFCURVE_GENERIC_CLAMP | KFCURVE_TANGEANT_TYPE_MASK),
                  KFCURVE_GENERIC_CLAMP | KFCURVE_TANGEANT_AUTO);
      EXPECT_EQ(read.GetKeyData(0, 0), 0.25f);
    });
  }
}

// Lists of files before key version 4000 and the tangents they convert to.
struct FieldIOOldList {
  const char* step;
  std::vector<FieldIOValue> values;
  int keys;
  int key;         // the key checked
  uint32_t mode;   // its tangent mode afterwards (0xF00 bits)
  bool checkData;  // and its two data words
  float data0, data1;
};

TEST_F(KFCurveFieldIOTest, OldListsConvertTheirTangents) {
  // In "automatic after constant" the keys are (0, 0), (1, 1) and (2, 3). Key 1 turns into a user
  // key with right slope 0 after the constant segment and next-left slope (3 - 1) / (2 - 1) = 2.
  // In "linear after TCB" the values 0, 2 and 4 lie one second apart, so both slopes of key 1 are
  // 2.
  const FieldIOOldList cases[] = {
      {"1: last key cubic automatic",
       {T(0), D(0), L('L'), T(1), D(1), L('L')},
       2,
       1,
       KFCURVE_TANGEANT_AUTO,
       false,
       0,
       0},
      {"2: automatic after constant",
       {T(0), D(0), L('C'), T(1), D(1), L('U'), L('a'), T(2), D(3), L('L')},
       3,
       1,
       KFCURVE_TANGEANT_USER,
       true,
       0.0f,
       2.0f},
      {"2: linear after TCB",
       {T(0), D(0), L('U'), L('t'), D(0), D(0), D(0), T(1), D(2), L('L'), T(2), D(4), L('L')},
       3,
       1,
       KFCURVE_TANGEANT_BREAK,
       true,
       2.0f,
       2.0f},
      {"3: automatic before a constant key",
       {T(0), D(0), L('U'), L('a'), T(1), D(1), L('C'), T(2), D(1), L('L')},
       3,
       0,
       KFCURVE_TANGEANT_USER,
       false,
       0,
       0},
      {"4: TCB after a user key",
       {T(0), D(0), L('U'), L('s'), D(1), D(1), T(1), D(1), L('U'), L('t'), D(0), D(0), D(0), T(2), D(3), L('L')},
       3,
       1,
       KFCURVE_TANGEANT_BREAK,
       false,
       0,
       0},
  };
  for (bool binary : {true, false}) {
    for (const FieldIOOldList& c : cases) {
      SCOPED_TRACE(testing::Message() << c.step << ' ' << EncodingName(binary));
      // 3999 is the highest version below 4000, so these lists still go through the conversion.
      std::string path = WriteKeyList("old", binary, 3999, c.keys, c.values);
      ReadCurveFile(path, [&](KFbxFieldFile& f) {
        KFCurve curve;
        ASSERT_TRUE(curve.Retrieve(f));
        ASSERT_EQ(curve.GetKeyCount(), c.keys);
        // The checked key must end up cubic even where its list letter was 'L', as in the first
        // case and in "linear after TCB".
        EXPECT_EQ(curve.GetKeyInterpolation(c.key), KFCURVE_INTERPOLATION_CUBIC);
        EXPECT_EQ(curve.GetKeyFlags(c.key) & KFCURVE_TANGEANT_TYPE_MASK, c.mode);
        if (c.checkData) {
          EXPECT_FLOAT_EQ(curve.GetKeyData(c.key, 0), c.data0);
          EXPECT_FLOAT_EQ(curve.GetKeyData(c.key, 1), c.data1);
        }
      });
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- an outside reader

namespace {

using kittool::kAssimp;
using kittool::RunTool;

// Leaves the object's block open so that the caller can write its contents, and must be paired
// with FieldIOEndObject. Id, name and subclass are the field's own values and therefore come
// before the block.
void FieldIOObject(KFbxFieldFile& f, const char* type, int64_t id, const char* name, const char* subclass) {
  f.BeginField(type);
  f.WriteInt64(id);
  f.WriteString(name);
  f.WriteString(subclass);
  f.BeginBlock();
}

void FieldIOEndObject(KFbxFieldFile& f) {
  f.EndBlock();
  f.EndField();
}

void FieldIOConnect(KFbxFieldFile& f, int64_t child, int64_t parent, const char* property = nullptr) {
  f.BeginField("C");
  f.WriteString(property ? "OP" : "OO");
  f.WriteInt64(child);
  f.WriteInt64(parent);
  // The kind and the extra value both depend on the pointer being non-null, so an "OP" connection
  // always carries its property name.
  if (property) f.WriteString(property);
  f.EndField();
}

// Attribute value of name in an XML element's text (empty when absent).
std::string FieldIOAttribute(const std::string& element, const std::string& name) {
  // The leading space stops the name from matching the end of a longer attribute name. The 3 added
  // below covers that space, the equals sign and the opening quote: for "time" the value starts 7
  // characters after the match.
  size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return element.substr(at, element.find('"', at) - at);
}

TEST_F(KFCurveFieldIOTest, OutsideReaderSeesTheStoredTranslationKeys) {
  if (!std::filesystem::exists(kAssimp)) GTEST_SKIP() << "assimp-utils is not installed";
  const double times[3] = {0.0, 0.5, 1.25};
  // Rows are keys and columns are axes, so the loops below read values[k][axis] to fill one curve
  // per axis.
  const float values[3][3] = {{1, 2, 3}, {4.5f, -1, 0.25f}, {7, 8, -9}};
  KFCurve curves[3];
  for (int axis = 0; axis < 3; ++axis) {
    for (int k = 0; k < 3; ++k) {
      KFCurveKey key;
      key.Set(Sec(times[k]), values[k][axis], KFCURVE_INTERPOLATION_LINEAR, 0);
      curves[axis].AddKey(key.mTime, key);
    }
    curves[axis].SetValue(values[0][axis]);
  }
  const std::string path = FieldIOScratch("outside");
  const std::string xml = path + ".assxml";
  {
    KFbxFieldFile f;
    f.SetArraysAllowed(true);
    ASSERT_TRUE(f.Create(path.c_str(), nullptr, false, false, nullptr));
    f.BeginField("Objects");
    f.BeginBlock();
    FieldIOObject(f, "Model", 200, "Model::node", "Null");
    f.WriteIntField("Version", 232);
    FieldIOEndObject(f);
    FieldIOObject(f, "AnimationStack", 300, "AnimStack::Take 001", "");
    FieldIOEndObject(f);
    FieldIOObject(f, "AnimationLayer", 400, "AnimLayer::Layer0", "");
    FieldIOEndObject(f);
    FieldIOObject(f, "AnimationCurveNode", 500, "AnimCurveNode::T", "");
    FieldIOEndObject(f);
    for (int axis = 0; axis < 3; ++axis) {
      // The ids run from 601 to 603 in the order X, Y, Z, and the connections below repeat these
      // numbers. Changing an id on one side alone would detach the curve from its axis.
      FieldIOObject(f, "AnimationCurve", 601 + axis, "AnimCurve::", "");
      EXPECT_TRUE(curves[axis].Store(f));
      FieldIOEndObject(f);
    }
    f.EndBlock();
    f.EndField();
    f.BeginField("Connections");
    f.BeginBlock();
    FieldIOConnect(f, 200, 0);
    FieldIOConnect(f, 400, 300);
    // The curve node has two parents: the layer makes it part of the animation, and the connection
    // after this one names the model's property it drives.
    FieldIOConnect(f, 500, 400);
    FieldIOConnect(f, 500, 200, "Lcl Translation");
    FieldIOConnect(f, 601, 500, "d|X");
    FieldIOConnect(f, 602, 500, "d|Y");
    FieldIOConnect(f, 603, 500, "d|Z");
    f.EndBlock();
    f.EndField();
    // -1 means that no error was recorded. Checking once after all the writing covers the calls
    // above whose results are not looked at.
    ASSERT_EQ(f.GetLastErrorCode(), -1) << f.GetLastErrorText();
    ASSERT_TRUE(f.Close());
  }
  std::string output;
  ASSERT_TRUE(RunTool(std::string(kAssimp) + " export '" + path + "' '" + xml + "'", output)) << output;
  std::string text;
  {
    std::ifstream in(xml);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t animation = text.find("<Animation ");
  ASSERT_NE(animation, std::string::npos) << text.substr(0, 2000);
  // A missing tick_cnt gives an empty string, which strtod turns into 0. The division below then
  // uses 1.0, so the key times are taken as seconds.
  const double ticksPerSecond = std::strtod(
      FieldIOAttribute(text.substr(animation, text.find('>', animation) - animation), "tick_cnt").c_str(), nullptr);
  size_t keys = text.find("<PositionKeyList", animation);
  ASSERT_NE(keys, std::string::npos);
  int found = 0;
  // The space after PositionKey keeps the search from matching the PositionKeyList element.
  // Stopping at three keys keeps found inside the bounds of times and values.
  for (size_t at = text.find("<PositionKey ", keys); at != std::string::npos && found < 3;
       at = text.find("<PositionKey ", at + 1)) {
    const size_t close = text.find("</PositionKey>", at);
    const std::string element = text.substr(at, close - at);
    const double time = std::strtod(FieldIOAttribute(element, "time").c_str(), nullptr);
    // The three coordinates are the element's text, which starts after the closing bracket of its
    // opening tag.
    const std::string body = element.substr(element.find('>') + 1);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(body.c_str(), " %lf %lf %lf", &x, &y, &z), 3) << element;
    EXPECT_NEAR(time / (ticksPerSecond > 0 ? ticksPerSecond : 1.0), times[found], 1e-6) << element;
    EXPECT_NEAR(x, values[found][0], 1e-6);
    EXPECT_NEAR(y, values[found][1], 1e-6);
    EXPECT_NEAR(z, values[found][2], 1e-6);
    ++found;
  }
  // Catches an export with too few keys, for which the loop would simply have ended early without
  // a failure.
  EXPECT_EQ(found, 3) << text.substr(keys, 1500);
}

}  // namespace
