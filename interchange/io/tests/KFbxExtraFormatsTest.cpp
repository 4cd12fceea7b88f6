// The records of the 3DS writer and the motion-capture formats, registered by
// hand as a program would.
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <gtest/gtest.h>

#include "KitIOTestFormats.h"

namespace {

// The kind handed to whichever maker ran last; -1 until one has run.
int gExtraKind = -1;

// Makes the same test reader for every kind and only records the kind, so a test can tell which
// format's creator called it. The reader comes from KFbxNew and is released with KFbxDelete.
KFbxReader* MakeExtraReader(KFbxKitManager* manager, int index, int kind) {
  gExtraKind = kind;
  return KFbxNew<KitIOTestReader>(manager, index);
}

// Writes to the same variable as the reader maker, so a later call of either one replaces the
// recorded kind.
KFbxWriter* MakeExtraWriter(KFbxKitManager* manager, int index, int kind) {
  gExtraKind = kind;
  return KFbxNew<KitIOTestWriter>(manager, index);
}

// Registers the extra formats afresh for each test and remembers the index each one received. Both
// arrays are filled by record position and read by EKFbxExtraFormat value, so the records must
// stand in the order of the enum.
class KFbxExtraFormatsTest : public KitIOTest {
protected:
  void SetUp() override {
    KitIOTest::SetUp();
    registry = manager->GetIOFormatRegistry();
    const KFbxExtraFormatRecord* records = KFbxGetExtraFormatRecords();
    for (int f = 0; f < eKFbxExtraFormatCount; ++f) {
      int first = -1, count = 0;
      // A record without a reader creator is registered for writing only. Its entry in readers
      // keeps the initial 0, so tests use that array only for formats that can be read.
      if (records[f].createReader) {
        // The registry hands back the first index and the count of the family; the first is enough
        // to address the format later.
        registry->RegisterReaderFamily(records[f].createReader, records[f].info, first, count, records[f].fillReader);
        readers[f] = first;
      }
      registry->RegisterWriterFamily(records[f].createWriter, records[f].info, first, count, records[f].fillWriter);
      writers[f] = first;
    }
  }
  void TearDown() override {
    // Makers are set per format and not through this test's registry, so one left installed could
    // reach the next test and spoil the check that no reader is made without a maker.
    for (int f = 0; f < eKFbxExtraFormatCount; ++f)
      KFbxSetExtraFormatMakers(EKFbxExtraFormat(f), nullptr, nullptr);
    KitIOTest::TearDown();
  }

  KFbxIOFormatRegistry* registry = nullptr;
  int readers[eKFbxExtraFormatCount] = {};
  int writers[eKFbxExtraFormatCount] = {};
};

TEST_F(KFbxExtraFormatsTest, TextsAndOptionGroups) {
  struct Case {
    const char* file;
    EKFbxExtraFormat format;
    const char* description;
  } cases[] = {
      {"a.bvh", eKFbxExtraBvh, "Biovision BVH (*.bvh)"},       {"a.HTR", eKFbxExtraHtr, "Motion Analysis HTR (*.htr)"},
      {"a.trc", eKFbxExtraTrc, "Motion Analysis TRC (*.trc)"}, {"a.asf", eKFbxExtraAsf, "Acclaim ASF (*.asf)"},
      {"a.amc", eKFbxExtraAmc, "Acclaim AMC (*.amc)"},         {"a.c3d", eKFbxExtraC3d, "Vicon C3D (*.c3d)"},
      {"a.aoa", eKFbxExtraAoa, "Adaptive Optics AOA (*.aoa)"}, {"a.mcd", eKFbxExtraMcd, "Superfluo MCD (*.mcd)"}};
  // Detection goes by extension and ignores case, as "a.HTR" shows. The result is compared with
  // the remembered index because the number depends on the order of registration.
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_TRUE(registry->DetectReaderFormat(c.file, index)) << c.file;
    EXPECT_EQ(index, readers[c.format]) << c.file;
    EXPECT_STREQ(registry->GetReaderFormatDescription(index), c.description);
  }
  EXPECT_STREQ(registry->GetWriterFormatDescription(writers[eKFbxExtra3dsWriter]), "Quarrow 3DS (*.3ds)");

  // Created after SetUp has registered the families, whose fill functions supply the option groups
  // looked up below.
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  // The import and export sides are filled separately: MotionFromGlobalPosition exists under
  // Export but not under Import, although both have a Motion_Base group.
  struct Option {
    const char* path;
    bool exists;
  } options[] = {
      {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", true},
      {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", false},
      {"Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", true},
      {"Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", true},
      {"Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", true},
      {"Import|AdvOptGrp|FileFormat|Acclaim_AMC|MotionLimits", true},
      {"Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionFrameRange", true},
      {"Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation", true},
      {"Export|AdvOptGrp|FileFormat|MotionAnalysis_TRC", true},
      {"Export|AdvOptGrp|FileFormat|Torvek_Ed|TexuvbyPoly", true},
  };
  for (const Option& o : options)
    EXPECT_EQ(settings->FindOption(o.path).IsValid(), o.exists) << o.path;
  // The fallback passed to each getter here differs from the expected value, so an option that was
  // missing would fail the check and not slip through.
  EXPECT_TRUE(settings->GetBoolOption("Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionDummyNodes", false));
  EXPECT_FALSE(settings->GetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData", true));
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0),
                   KTime::GetFrameRate(KTime::GetGlobalTimeMode()));
  EXPECT_EQ(settings->GetTimeOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", KTime(9)), KTime(0));
  EXPECT_TRUE(settings->FindOption("Import|AdvOptGrp|FileFormat|Acclaim_ASF").HasFlag(eKFbxSkipOnWrite))
      << "the format groups are not saved";
  EXPECT_FALSE(settings->FindOption("Import|AdvOptGrp|FileFormat|Motion_Base").HasFlag(eKFbxSkipOnWrite));

  // The motion options now reach their frame-rate option.
  settings->GetExportMotionOptions().SetTimeMode(0, 17.0);
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0), 17.0);
}

TEST_F(KFbxExtraFormatsTest, CreatedThroughInstalledMakersWithTheOptionTree) {
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  // The tree is given to the importer, and the reader is expected to take it from there.
  importer->SetIOSettings(settings);
  EXPECT_EQ(registry->CreateReader(manager, importer, readers[eKFbxExtraMcd]), nullptr) << "no maker yet";

  // Both formats share one maker, so the recorded kind, 1 for MCD and 0 for AOA, is what tells
  // their creators apart.
  KFbxSetExtraFormatMakers(eKFbxExtraMcd, &MakeExtraReader, &MakeExtraWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraAoa, &MakeExtraReader, &MakeExtraWriter);
  KFbxReader* reader = registry->CreateReader(manager, importer, readers[eKFbxExtraMcd]);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(gExtraKind, 1);
  EXPECT_EQ(reader->GetIOSettings(), settings);
  // The registry leaves the reader to its caller, so the test deletes it.
  KFbxDelete(reader);
  reader = registry->CreateReader(manager, importer, readers[eKFbxExtraAoa]);
  EXPECT_EQ(gExtraKind, 0);
  KFbxDelete(reader);

  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // The exporter receives the tree through Initialize, and the writer created for it must report
  // the same one.
  exporter->Initialize("out.mcd", -1, settings);
  KFbxWriter* writer = registry->CreateWriter(manager, exporter, writers[eKFbxExtraMcd]);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->GetIOSettings(), settings);
  KFbxDelete(writer);
  // Makers were installed for MCD and AOA only, so the 3DS writer still cannot be created.
  EXPECT_EQ(registry->CreateWriter(manager, exporter, writers[eKFbxExtra3dsWriter]), nullptr);
  exporter->Delete();
  importer->Delete();
  // The tree belongs to the test and is deleted last, after the importer and the exporter that
  // referred to it.
  settings->Delete();
}

}  // namespace
