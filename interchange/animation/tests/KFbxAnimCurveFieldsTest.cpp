// Animation curve objects in the fields of an FBX file: the object's
// extrapolation copy goes out with the curve and comes back after reading;
// the older store form of 2011 files.

#include "interchange/animation/tests/KitAnimationFixture.h"
#include "interchange/io/KFbxFieldFile.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Gives each test a scratch folder and a write-then-read helper. The process id in the folder name
// keeps test processes running at the same time apart. The base fixture is set up first and torn
// down last, so the scene is there for as long as the folder is.
class KitAnimCurveFieldsTest : public KitAnimationTest {
protected:
  void SetUp() override {
    KitAnimationTest::SetUp();
    mFolder = std::filesystem::temp_directory_path() / ("kitanimfields-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override {
    std::filesystem::remove_all(mFolder);
    KitAnimationTest::TearDown();
  }
  // Writes the curve under "C" { } with store, then reads it into read.
  template <typename Store> bool RoundTrip(bool binary, Store store, KFbxAnimCurve* read) {
    const std::string path = (mFolder / (binary ? "c-bin.fbx" : "c-ascii.fbx")).string();
    {
      // The inner scope ends the writer's life before the same path is opened for reading.
      KFbxFieldFile file;
      file.SetArraysAllowed(true);
      EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      file.BeginField("C");
      file.BeginBlock();
      EXPECT_TRUE(store(file));
      file.EndBlock();
      file.EndField();
      EXPECT_TRUE(file.Close());
    }
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    EXPECT_TRUE(file.Open(path.c_str()));
    EXPECT_TRUE(file.SelectField("C") && file.EnterBlock());
    // The key version is read ahead so that a test can tell which store form was written; it
    // becomes 0 if the field is absent. The rewind then lets Retrieve start from the top of the
    // block again.
    mKeyVersion = file.ReadIntField("KeyVer", 0);
    file.RewindScope();
    return read->Retrieve(file);
  }
  std::filesystem::path mFolder;
  int mKeyVersion = 0;
};

TEST_F(KitAnimCurveFieldsTest, StoreAndRetrieveCarryTheExtrapolationCopy) {
  // Both objects are created anew for each format, so nothing read in the binary pass can make the
  // ASCII pass succeed.
  for (bool binary : {true, false}) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "c");
    KFbxAnimCurve* read = KFbxAnimCurve::Create(mScene, "r");
    ASSERT_TRUE(curve && read);
    KFbxAnimCurveKey key(KitSeconds(1), 4.0f);
    curve->AddKey(key.GetTime(), &key);
    KFbxAnimCurveKey second(KitSeconds(2), 6.0f);
    curve->AddKey(second.GetTime(), &second);
    // The two sides get different modes, so a mix-up of pre and post would show.
    curve->SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    curve->SetPreExtrapolationCount(2);
    curve->SetPostExtrapolation(KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
    ASSERT_TRUE(RoundTrip(
        binary, [&](KFbxFieldFile& f) { return curve->Store(f); }, read));
    EXPECT_EQ(mKeyVersion, 4008);
    ASSERT_EQ(read->GetKeyCount(), 2);
    EXPECT_EQ(read->GetKeyValue(1), 6.0f);
    EXPECT_EQ(read->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
    EXPECT_EQ(read->GetPreExtrapolationCount(), 2);
    EXPECT_EQ(read->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
  }
}

// The older form writes the slopes a progressive clamp key evaluates to as fixed user tangents.
// Its key version is 4007, against 4008 from Store.
TEST_F(KitAnimCurveFieldsTest, OlderStoreTurnsProgressiveClampKeysIntoUserTangents) {
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "c");
  KFbxAnimCurve* read = KFbxAnimCurve::Create(mScene, "r");
  ASSERT_TRUE(curve && read);
  auto* backed = static_cast<KFbxAnimCurveKFCurve*>(curve);
  const float values[3] = {0.0f, 3.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    KFCurveKey record;
    record.Set(KitSeconds(k), values[k], KFCURVE_INTERPOLATION_CUBIC,
               KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
    backed->AddKeyRecord(record.mTime, record);
  }
  KFCurve* source = curve->GetKFCurve();
  // Taken at the middle key, the one with a neighbour on both sides, and before storing, as the
  // reference for the slopes that are read back.
  const float left = source->EvaluateLeftSlope(KitSeconds(1));
  const float right = source->EvaluateRightSlope(KitSeconds(1));
  ASSERT_TRUE(RoundTrip(
      true, [&](KFbxFieldFile& f) { return backed->StoreOlderVersion(f); }, read));
  EXPECT_EQ(mKeyVersion, 4007);
  // The object's own curve is left as it was.
  EXPECT_EQ(source->GetKeyFlags(1) & KFCURVE_GENERIC_CLAMP_PROGRESSIVE, KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
  KFCurve* stored = read->GetKFCurve();
  ASSERT_EQ(stored->GetKeyCount(), 3);
  // The mask leaves only the tangent type, so other bits in the key flags don't disturb the
  // comparison.
  EXPECT_EQ(stored->GetKeyFlags(1) & KFCURVE_TANGEANT_TYPE_MASK, KFCURVE_TANGEANT_USER);
  EXPECT_FLOAT_EQ(stored->GetKeyLeftSlope(1), left);
  EXPECT_FLOAT_EQ(stored->GetKeyRightSlope(1), right);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(stored->GetKeyValue(k), values[k]);
}

}  // namespace
