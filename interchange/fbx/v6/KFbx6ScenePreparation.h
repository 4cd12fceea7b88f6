#pragma once
// The scene preparation of the FBX 6.1 writer and its undoing. A 6.1 file
// holds no blend shapes, shapes, lines, procedural textures, cached effects
// (nor the caches that only serve them) and no animation objects (6.1 keeps
// animation as takes): Prepare sets object flag 1 on them so that the
// sections leave them out, names unnamed node attributes, deformers and
// sub-deformers, hides the properties an older 6.x version tag does not know
// (property flag 32, eKFbxSkipOnWrite) and makes object names unique
// (KFbxNameClashStrategy). Restore gives every object its flags back and
// shows the hidden properties again; the renamings for uniqueness and the
// names given to unnamed objects stay.
//
// The saved flags and the hidden properties are members: two preparations
// (two 6.1 writes) may run at once on different scenes.

#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KFbxObject;
class KFbxScene;

class KFbx6ScenePreparation {
public:
  // "FBX200508_KN70" 2005, "FBX60_KN60" 60, "FBX200602_KN75" 200602,
  // "FBX200608" 200608, "FBX200611" 200611, "FBX200900" 200900,
  // "FBX201000" 201000; anything else 0.
  static int ParseVersionTag(const KString& tag);
  // One of the seven tags above.
  static bool IsOlderVersionTag(const KString& tag);

  // Applying: hides (flag 32) every property the version code does not know
  // and records it; undoing: shows the recorded properties again, last first.
  void HideNewerProperties(KFbxScene* scene, bool apply, int versionCode);

  void Prepare(KFbxScene* scene, const KString& versionTag);
  void Restore(KFbxScene* scene);

  int GetHiddenCount() const { return int(mHidden.size()); }

private:
  std::vector<std::pair<KFbxObject*, std::string>> mHidden;
  std::vector<uint32_t> mSavedFlags;
};
