// The motion readers' refusals through the kit's importer: an empty, cut,
// random or lying-count file fails with "File is corrupted: <reason>" naming
// the line or byte where reading stopped, never the bare "File is corrupted".
#include "MotionKitFixture.h"
#include "MotionTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

const char* const kFailureAsf =
    ":version 1.10\n:name Walker\n:units\n  mass 1.0\n  length 1\n  angle deg\n"
    ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n"
    ":bonedata\n"
    "  begin\n    id 1\n    name lhip\n    direction 0 -1 0\n    length 2\n    axis 0 0 0 XYZ\n"
    "    dof rx ry rz\n  end\n"
    "  begin\n    id 2\n    name lfemur\n    direction 1 0 0\n    length 12\n    axis 0 0 0 XYZ\n"
    "    dof rx\n  end\n"
    ":hierarchy\n  begin\n    root lhip\n    lhip lfemur\n  end\n";

const char* const kFailureAmc =
    ":FULLY-SPECIFIED\n:DEGREES\n"
    "1\nroot 0 0 0 0 0 0\nlhip 10 0 0\nlfemur 1\n"
    "2\nroot 1 0 0 0 0 0\nlhip 20 0 0\nlfemur 4\n";

void FailureWord(std::string& bytes, size_t at, int value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char((value >> 8) & 0xFF);
}

void FailureFloat(std::string& bytes, size_t at, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  for (int k = 0; k < 4; ++k)
    bytes[at + size_t(k)] = char((bits >> (8 * k)) & 0xFF);
}

// An Intel C3D file: `points` points over two frames of integer samples, the
// parameter section in block 2 (no parameter), the data in block 3.
std::string FailureC3d(int points) {
  std::string bytes(1024 + 2 * 8, '\0');
  bytes[0] = 2;
  bytes[1] = 0x50;
  FailureWord(bytes, 2, points);
  FailureWord(bytes, 4, 0);  // analog values
  FailureWord(bytes, 6, 1);  // first frame
  FailureWord(bytes, 8, 2);  // last frame
  FailureFloat(bytes, 12, 0.1f);
  FailureWord(bytes, 16, 3);  // data block
  FailureFloat(bytes, 20, 30.0f);
  bytes[512] = 1;
  bytes[513] = 80;
  bytes[514] = 1;
  bytes[515] = 84;  // Intel
  for (size_t at = 1024; at < bytes.size(); at += 8)
    FailureWord(bytes, at, 100);
  return bytes;
}

// The same bytes on every machine (the engine's output is fixed by the
// standard, unlike a distribution's).
std::string FailureRandom(size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = char(engine() & 0xFF);
  return bytes;
}

std::string FailureReplace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct FailureCase {
  const char* name;
  const char* suffix;  // the file's extension
  std::string content;
  const char* reason;  // a text the message holds
};

std::vector<FailureCase> FailureCases() {
  const std::string bvh = kMotionBvhSample;
  const std::string htr = HtrText("mm", "1.0", "Degrees");
  const std::string trc = kMarkerTrc;
  const std::string c3d = FailureC3d(1);
  return {
      {"BvhEmpty", ".bvh", "", "the file is empty"},
      {"BvhCutInTheHierarchy", ".bvh", bvh.substr(0, 120), "no MOTION section"},
      {"BvhCutInTheFrames", ".bvh", bvh.substr(0, bvh.size() - 40), "frame 3: value 8 of the 12"},
      {"BvhRandom", ".bvh", FailureRandom(600, 1), ""},
      {"BvhHugeChannelCount", ".bvh", FailureReplace(bvh, "CHANNELS 3 Zrotation", "CHANNELS 99 Zrotation"),
       "CHANNELS counts 99 channels"},
      {"BvhHugeFrameCount", ".bvh", FailureReplace(bvh, "Frames: 4", "Frames: 2000000000"),
       "frame 5 of the 2000000000 the header counts is missing"},
      {"HtrEmpty", ".htr", "", "the file is empty"},
      {"HtrCutInTheBasePositions", ".htr", htr.substr(0, htr.find("Chest 0 8")), "nexpected end of file"},
      {"HtrCutInTheFrames", ".htr", htr.substr(0, htr.size() - 40), "rotation of frame 1 in [Hips]"},
      {"HtrRandom", ".htr", FailureRandom(600, 2), ""},
      {"HtrHugeSegmentCount", ".htr", FailureReplace(htr, "NumSegments 2", "NumSegments 2000000000"),
       "the hierarchy lists 2 segments where the header counts 2000000000"},
      {"HtrHugeFrameCount", ".htr", FailureReplace(htr, "NumFrames 2", "NumFrames 2000000000"),
       "frame 3 of the 2000000000 the header counts is missing from [Chest]"},
      {"TrcEmpty", ".trc", "", "the file is empty"},
      {"TrcCutInTheNames", ".trc", trc.substr(0, trc.find("Left Hip")), "marker 2 of the 3"},
      {"TrcCutInTheFrames", ".trc", trc.substr(0, trc.rfind("3\t0.067")), "frame 3 of the 3"},
      {"TrcRandom", ".trc", FailureRandom(600, 3), ""},
      {"TrcHugeMarkerCount", ".trc", FailureReplace(trc, "\t3\t3\tMM", "\t3\t99999999\tMM"), "NumMarkers 99999999"},
      {"TrcHugeFrameCount", ".trc", FailureReplace(trc, "\t3\t3\tMM", "\t2000000000\t3\tMM"),
       "frame 4 of the 2000000000"},
      {"AsfEmpty", ".asf", "", "the file is empty"},
      {"AsfCutInTheBoneData", ".asf", std::string(kFailureAsf).substr(0, std::string(kFailureAsf).find("length 12")),
       "nexpected end of file"},
      {"AsfRandom", ".asf", FailureRandom(600, 4), ""},
      {"AsfHugeDofCount", ".asf", FailureReplace(kFailureAsf, "dof rx\n", "dof rx ry rz rx ry rz rx ry\n"),
       "too many degrees of freedom"},
      {"AmcEmpty", ".amc", "", "the file is empty"},
      {"AmcCutInABoneName", ".amc", std::string(kFailureAmc).substr(0, std::string(kFailureAmc).rfind("lhip") + 2),
       "unknown bone name (lh)"},
      {"AmcRandom", ".amc", FailureRandom(600, 5), ""},
      {"C3dEmpty", ".c3d", "", "the file is empty"},
      {"C3dCutInTheHeader", ".c3d", c3d.substr(0, 300), "the file ends inside its 512-byte header block"},
      {"C3dCutInTheFrames", ".c3d", c3d.substr(0, c3d.size() - 5), "need 16 bytes, more than the 11"},
      {"C3dRandom", ".c3d", FailureRandom(1040, 6), ""},
      {"C3dHugePointCount", ".c3d", FailureC3d(65535), "frames of 65535 points"},
  };
}

class KMotionReadFailureTest : public MotionKitTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KMotionReadFailureTest, TheMessageNamesTheReasonAndWhere) {
  const FailureCase& c = GetParam();
  if (std::string(c.suffix) == ".amc") {
    // AMC motion is read onto the skeleton of an ASF import before it.
    MotionTempFile skeleton(kFailureAsf, ".asf");
    Import(skeleton.Path());
    settings->SetBoolOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
  }
  MotionTempFile file(c.content, c.suffix);
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  const bool ok = importer->Initialize(file.Path(), -1, settings) && importer->Import(scene);
  const std::string message = importer->GetLastErrorText();
  const int code = importer->GetLastErrorID();
  importer->Delete();
  RecordProperty("message", message);
  ASSERT_FALSE(ok);
  EXPECT_EQ(code, int(KFbxReader::eFileCorrupted)) << message;
  const std::string prefix = "File is corrupted: ";
  ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_GT(message.size(), prefix.size() + 8) << message;
  EXPECT_TRUE(std::regex_search(message, std::regex("(line|byte) [0-9]+|[0-9]+ bytes"))) << message;
  EXPECT_NE(message.find(c.reason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Readers, KMotionReadFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
