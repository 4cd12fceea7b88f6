// MCD and AOA marker files: the header scan, frames, exact zeros, and the
// front ends through the kit's importer and exporter.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KAoaMarkerFile.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/geometry/KFbxVector4Array.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two lines of free text come before the header, whose words are written "Frames", "Markers" and
// "hz", while the rows further down use "frames", "markers" and "Hz". Two frames of two markers
// need four data lines. The second one is all zero in x, y, z and carries extra words, so one line
// serves both the occlusion check and the check on trailing text.
const char* const kAoaSample =
    "Recorded in the lab, session 4\n"
    "subject: walk\n"
    "Frames = 2 Markers = 2 hz = 60\n"
    "1.5 2 3\n"
    "0 0 0 99 extra\n"
    "4 5 6\n"
    "7 8 9\n";

TEST(KAoaMarkerFileTest, HeaderAfterFreeTextAndFrames) {
  MotionTempFile file(kAoaSample, ".aoa");
  for (bool exactZero : {true, false}) {
    SCOPED_TRACE(exactZero ? "exact zero occluded" : "exact zero a position");
    KAoaMarkerFile aoa;
    ASSERT_TRUE(aoa.Open(file.Path(), "r"));
    int markers = 0, frames = 0;
    KTime start;
    // Set to a nonzero time first, so that the later comparison with an empty KTime shows that
    // ReadHeader overwrites the start.
    start.SetSeconds(5.0);
    double rate = 0, scale = 0;
    ASSERT_TRUE(aoa.ReadHeader(markers, start, frames, rate, scale));
    EXPECT_EQ(markers, 2);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(rate, 60.0);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(start.Get(), KTime().Get());
    // The format holds no marker names here, so the reader makes them from a one-based index. The
    // array must have room for as many names as the header gave markers.
    KString names[2];
    ASSERT_TRUE(aoa.ReadMarkerNames(names, true));
    EXPECT_STREQ(names[0].Buffer(), "Marker1");
    EXPECT_STREQ(names[1].Buffer(), "Marker2");

    KTime time, period;
    period.SetSeconds(1.0 / 60.0);
    int number = 0;
    KFbxVector4Array frame;
    ASSERT_TRUE(aoa.ReadFrame(frame, markers, time, number, period, exactZero));
    ASSERT_EQ(frame.GetCount(), 2);
    KFbxVector4 v;
    ASSERT_TRUE(frame.GetAt(0, v));
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[3], 0.0);
    ASSERT_TRUE(frame.GetAt(1, v));  // the numbers after z are ignored
    EXPECT_EQ(v[0], 0.0);
    // The fourth component is the occlusion flag. The same 0 0 0 line gives 1 when exact zero
    // counts as occluded and 0 when it is taken as a position.
    EXPECT_EQ(v[3], exactZero ? 1.0 : 0.0);
    EXPECT_EQ(number, 1);
    // The first frame comes back as number 1 at one period (1/60 s), not at time zero.
    EXPECT_EQ(time.Get(), period.Get());
    KFbxVector4Array second;
    ASSERT_TRUE(aoa.ReadFrame(second, markers, time, number, period, exactZero));
    ASSERT_TRUE(second.GetAt(1, v));
    EXPECT_EQ(v[2], 9.0);
    KFbxVector4Array past;
    // All four data lines are used up by now, so a third read has to fail rather than repeat the
    // last frame.
    EXPECT_FALSE(aoa.ReadFrame(past, markers, time, number, period, exactZero));
  }
}

TEST(KAoaMarkerFileTest, BadHeadersAndShortFramesFail) {
  const struct {
    const char* name;
    const char* text;
  } rows[] = {
      {"no header", "markers = 1 Hz = 30\n1 2 3\n"},
      {"missing =", "frames 1 markers = 1 Hz = 30\n1 2 3\n"},
      {"negative count", "frames = -1 markers = 1 Hz = 30\n"},
      {"zero rate", "frames = 1 markers = 1 Hz = 0\n1 2 3\n"},
      {"counts past the file", "frames = 100000 markers = 100000 Hz = 30\n1 2 3\n"},
      {"marker count past the file", "frames = 0 markers = 2000000000 Hz = 30\n"},
      {"frame count past the file without markers", "frames = 2000000000 markers = 0 Hz = 30\n"},
  };
  // Opening succeeds for each row, so the refusal is ReadHeader's. In the last three rows the
  // counts are checked against the file itself: 100000 x 100000 is 10,000,000,000, which does not
  // fit a 32-bit int, and 2000000000 beside a zero count gives a product of 0, which a check on
  // the product alone would let through.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MotionTempFile file(row.text, ".mcd");
    KAoaMarkerFile aoa;
    ASSERT_TRUE(aoa.Open(file.Path(), "r"));
    int markers = 0, frames = 0;
    KTime start;
    double rate = 0, scale = 0;
    EXPECT_FALSE(aoa.ReadHeader(markers, start, frames, rate, scale));
  }
  // A missing coordinate fails the frame.
  MotionTempFile file("frames = 1 markers = 2 Hz = 30\n1 2 3\n4 5\n", ".mcd");
  KAoaMarkerFile aoa;
  ASSERT_TRUE(aoa.Open(file.Path(), "r"));
  int markers = 0, frames = 0, number = 0;
  KTime start, time, period;
  double rate = 0, scale = 0;
  // The header still passes, since its counts are plausible for this text; the line "4 5" only
  // shows as too short once the second marker is read.
  ASSERT_TRUE(aoa.ReadHeader(markers, start, frames, rate, scale));
  KFbxVector4Array frame;
  EXPECT_FALSE(aoa.ReadFrame(frame, markers, time, number, period, true));
}

TEST(KAoaMarkerFileTest, ImportExportThroughTheKitNamesMarkersByIndex) {
  KFbxMotionFormatsInitialize();
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  ASSERT_NE(registry, nullptr);
  // Registers the formats only when no reader answers to "mcd" yet, so that they are not added to
  // the registry a second time.
  if (registry->FindReaderByExtension("mcd") < 0) KFbxRegisterMotionFormats(*registry);
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  // The same settings object goes to the importer and the exporter, so it needs the option
  // defaults of both sides.
  KFbxGetExtraFormatRecords()[eKFbxExtraMcd].fillReader(settings);
  KFbxGetExtraFormatRecords()[eKFbxExtraMcd].fillWriter(settings);

  for (const char* extension : {".aoa", ".mcd"}) {
    SCOPED_TRACE(extension);
    // The root node is named after the format: ".aoa" has 'a' at index 1 and gives "AOA:optical",
    // ".mcd" gives "MCD:optical".
    const std::string root = std::string(extension[1] == 'a' ? "AOA" : "MCD") + ":optical";
    MotionTempFile file(kAoaSample, extension);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(file.Path(), -1, settings));
    ASSERT_TRUE(importer->Import(scene)) << importer->GetError().GetLastErrorText();
    importer->Delete();
    KFbxNode* optical = scene->GetRootNode()->FindChild(root.c_str(), false);
    ASSERT_NE(optical, nullptr);
    ASSERT_EQ(optical->GetChildCount(), 2);
    EXPECT_STREQ(optical->GetChild(0)->GetName(), "Marker1");

    // Exported under other names, read back as Marker1, Marker2.
    optical->GetChild(0)->SetName("LHIP");
    optical->GetChild(1)->SetName("RHIP");
    for (int i = 0; i < 2; ++i)
      optical->GetChild(i)->SetMarked(true);
    // Frame count and rate repeat the sample's 2 frames at 60 Hz; the header text expected below
    // depends on these values.
    settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 2);
    settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 60.0);
    settings->GetExportMotionOptions().SetTimeMode(0, 60.0);
    MotionTempFile out("", extension);
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    // Adding 1 skips the dot, because the registry is asked for "aoa" or "mcd".
    ASSERT_TRUE(exporter->Initialize(out.Path(), registry->FindWriterByExtension(extension + 1), settings));
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
    exporter->Delete();
    const std::string written = out.Read();
    // rfind with position 0 can only match at the very start, so this is a prefix test. It also
    // shows that the free text of the sample is not carried over.
    EXPECT_EQ(written.rfind("frames = 2 markers = 2 Hz = 60\n1.5 2 3\n", 0), 0u) << written;
    EXPECT_NE(written.find("7 8 9\n"), std::string::npos) << written;

    // The written text has no place for LHIP and RHIP, so a second import has to fall back on the
    // index names.
    MotionTempFile again(written, extension);
    KFbxScene* back = KFbxScene::Create(manager, "back");
    importer = KFbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(again.Path(), -1, settings) && importer->Import(back));
    importer->Delete();
    KFbxNode* backRoot = back->GetRootNode()->FindChild(root.c_str(), false);
    ASSERT_NE(backRoot, nullptr);
    EXPECT_STREQ(backRoot->GetChild(0)->GetName(), "Marker1");
    EXPECT_STREQ(backRoot->GetChild(1)->GetName(), "Marker2");
  }
  manager->Destroy();
}

}  // namespace
