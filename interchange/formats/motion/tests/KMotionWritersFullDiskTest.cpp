// The motion writers on a full disk (/dev/full: every write is refused with
// ENOSPC), through the kit's exporter: the export fails and its message
// carries the system's reason, whichever of the writes, the flush or the
// close found it.
#include "MotionKitFixture.h"
#include "MotionTestFiles.h"

#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Marks the first node with a T attribute on each path from node (all of
// them unless firstOnly).
template <class T> void FullDiskMark(KFbxNode* node, bool firstOnly) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    const bool match = dynamic_cast<T*>(child->GetNodeAttribute()) != nullptr;
    if (match) child->SetMarked(true);
    if (!match || !firstOnly) FullDiskMark<T>(child, firstOnly);
  }
}

// Frames that make a file larger than the stream's buffer (the failure is
// then found by a write, not only by the flush).
std::string FullDiskBvh(int frames) {
  std::string text = kMotionBvhHierarchy;
  text.replace(text.find("Frames: 4"), 9, "Frames: " + std::to_string(frames));
  for (int f = 0; f < frames; ++f)
    text += "1 2 " + std::to_string(f) + " 0 0 0 0 0 0 0 0 0\n";
  return text;
}

class KMotionWritersFullDiskTest : public MotionKitTest {
protected:
  void SetUp() override {
    MotionKitTest::SetUp();
    struct stat info {};
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full";
    settings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
    settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
  }
};

TEST_F(KMotionWritersFullDiskTest, TheMessageCarriesTheSystemsReason) {
  const std::string reason = std::strerror(ENOSPC);
  for (int frames : {3, 400}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    MotionTempFile bvh(FullDiskBvh(frames), ".bvh");
    KFbxScene* skeleton = Import(bvh.Path());
    FullDiskMark<KFbxSkeleton>(skeleton->GetRootNode(), true);
    MotionTempFile trc(kMarkerTrc, ".trc");
    KFbxScene* markers = Import(trc.Path());
    FullDiskMark<KFbxMarker>(markers->GetRootNode(), false);
    const struct {
      const char* extension;
      KFbxScene* scene;
    } writers[] = {{"bvh", skeleton}, {"htr", skeleton}, {"asf", skeleton}, {"amc", skeleton},
                   {"trc", markers},  {"c3d", markers},  {"aoa", markers}};
    for (const auto& writer : writers) {
      SCOPED_TRACE(writer.extension);
      // The AMC writer keys the skeleton an ASF export left in the options.
      settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
      if (std::string(writer.extension) == "amc") {
        MotionTempFile asf("", ".asf");
        std::string text;
        ASSERT_TRUE(ExportTo(writer.scene, asf.Path(), frames, &text)) << text;
        settings->SetBoolOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false);
      }
      KFbxExporter* exporter = KFbxExporter::Create(manager, "");
      settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
      const bool ok = exporter->Initialize("/dev/full", registry->FindWriterByExtension(writer.extension), settings) &&
                      exporter->Export(writer.scene);
      const std::string text = exporter->GetLastErrorText();
      exporter->Delete();
      EXPECT_FALSE(ok);
      EXPECT_NE(text.find("/dev/full: " + reason), std::string::npos) << text;
    }
  }
}

}  // namespace
