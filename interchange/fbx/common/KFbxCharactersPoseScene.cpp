// Nested legacy content of character poses: option switching and the nesting
// limit of writing around the exporter's and importer's field-file transfers.

#include "interchange/fbx/common/KFbxCharactersPoseScene.h"

#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/document/KFbxScene.h"

#include <array>

namespace {

// The depth of pose scenes nested in the one this thread reads or writes:
// each level runs another reader or writer object, so the guard is per thread
// rather than a member of one of them.
thread_local int tCharacterPoseSceneDepth = 0;

// The options a nested pose scene is written or read without; each saved
// value is read with default false and put back afterwards.
template <size_t N> class PoseSceneOptionGuard {
public:
  PoseSceneOptionGuard(KFbxIOSettings* settings, const char* prefix, const std::array<const char*, N>& names)
      : mSettings(settings) {
    if (!mSettings) return;
    for (size_t i = 0; i < N; ++i) {
      mPaths[i] = KString(prefix) + names[i];
      mSaved[i] = mSettings->GetBoolOption(mPaths[i].Text(), false);
    }
    for (size_t i = 0; i < N; ++i)
      mSettings->SetBoolOption(mPaths[i].Text(), false);
  }
  ~PoseSceneOptionGuard() {
    if (!mSettings) return;
    for (size_t i = 0; i < N; ++i)
      mSettings->SetBoolOption(mPaths[i].Text(), mSaved[i]);
  }
  PoseSceneOptionGuard(const PoseSceneOptionGuard&) = delete;
  PoseSceneOptionGuard& operator=(const PoseSceneOptionGuard&) = delete;

private:
  KFbxIOSettings* mSettings;
  std::array<KString, N> mPaths;
  std::array<bool, N> mSaved{};
};

class PoseSceneDepth {
public:
  PoseSceneDepth() : mEntered(tCharacterPoseSceneDepth < kKFbxCharacterPoseMaxNesting) {
    if (mEntered) ++tCharacterPoseSceneDepth;
  }
  ~PoseSceneDepth() {
    if (mEntered) --tCharacterPoseSceneDepth;
  }
  PoseSceneDepth(const PoseSceneDepth&) = delete;
  PoseSceneDepth& operator=(const PoseSceneDepth&) = delete;
  bool Entered() const { return mEntered; }

private:
  bool mEntered;
};

}  // namespace

bool KFbxWriteCharacterPoseScene(KFbxKitManager* manager, KFbxIOSettings* settings, KFbxFieldFile* file,
                                 KFbxCharacterPose* pose) {
  if (!manager || !file || !pose || !pose->GetPrivateScene()) return false;
  PoseSceneDepth depth;
  if (!depth.Entered()) return false;
  PoseSceneOptionGuard<9> options(
      settings, "Export|AdvOptGrp|Fbx|",
      {"Model", "Material", "Texture", "Shape", "Gobo", "Pivot", "Animation", "Global_Settings", "EMBEDDED"});
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  if (!exporter) return false;
  if (settings) exporter->SetIOSettings(settings);
  // The nested scene is legacy content in the model layout.
  const bool layout = file->IsModelLayout();
  file->SetModelLayout(true);
  const bool written = exporter->WriteIntoFieldFile(pose->GetPrivateScene(), file);
  file->SetModelLayout(layout);
  exporter->Delete();
  return written;
}

bool KFbxReadCharacterPoseScene(KFbxKitManager* manager, KFbxIOSettings* settings, KFbxFieldFile* file,
                                KFbxCharacterPose* pose) {
  // The legacy reader itself refuses nesting beyond its limit.
  if (!manager || !file || !pose || !pose->GetPrivateScene()) return false;
  PoseSceneOptionGuard<8> options(
      settings, "Import|AdvOptGrp|FileFormat|Fbx|",
      {"Model", "Material", "Texture", "Shape", "Gobo", "Pivot", "Animation", "Global_Settings"});
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  if (!importer) return false;
  if (settings) importer->SetIOSettings(settings);
  const bool read = importer->ReadFromFieldFile(pose->GetPrivateScene(), file);
  importer->Delete();
  return read;
}
