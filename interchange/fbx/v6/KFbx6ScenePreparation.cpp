/*
 * Readies a scene for a 6.1 write by flagging objects to be left out, naming unnamed ones, hiding
 * properties and renaming for uniqueness, then undoes the flags and the hiding. Prepare and
 * Restore form a pair around one write and communicate through mSavedFlags and mHidden. Objects
 * are found by class name through ForEachOfClass, and HiddenForVersion decides property by
 * property what an older version code hides. The saved flags are matched to objects purely by
 * visiting order, so the set and order of animation objects must not change between the two calls.
 */
#include "interchange/fbx/v6/KFbx6ScenePreparation.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/common/KFbxNameClashStrategy.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <cstring>

namespace {

const struct {
  const char* tag;
  int code;
} kFbx6VersionTags[] = {{"FBX200508_KN70", 2005}, {"FBX60_KN60", 60},    {"FBX200602_KN75", 200602},
                        {"FBX200608", 200608},    {"FBX200611", 200611}, {"FBX200900", 200900},
                        {"FBX201000", 201000}};

// Classes a 6.1 file cannot hold, and the animation classes it keeps as takes.
const char* const kFbx6HiddenClasses[] = {"KFbxBlendShape", "KFbxBlendShapeChannel", "KFbxShape",
                                          "KFbxLine",       "KFbxProceduralTexture", "KFbxCachedEffect"};
// Prepare and Restore both walk this one array, which keeps the entries of mSavedFlags in step
// with the objects they came from.
const char* const kFbx6AnimationClasses[] = {"KFbxAnimStack", "KFbxAnimLayer", "KFbxAnimCurveNode", "KFbxAnimCurve"};

constexpr uint32_t kFbx6SkipObject = 1;

// Every source object of the scene of the named class, in index order.
template <typename Visit> void ForEachOfClass(KFbxScene* scene, const char* className, Visit&& visit) {
  // An unknown class name gives an invalid handle, and nothing is visited. The count is read once
  // before the loop, so a visitor must not connect or disconnect objects of the class.
  const KFbxClassHandle handle = KFbxKitManager::FindClass(className);
  if (!handle.IsValid()) return;
  const int count = scene->GetSrcObjectCount(&handle);
  for (int i = 0; i < count; ++i)
    if (KFbxObject* object = scene->GetSrcObject(&handle, i)) visit(object, i);
}

bool IsEmptyName(const KFbxObject* object) { return !object->GetName() || !*object->GetName(); }

// The rules of the older version codes, the later overriding the earlier.
bool HiddenForVersion(const KFbxObject* object, const KFbxProperty& property, int code) {
  // Each matching test assigns hide afresh instead of adding to it, so the order of the tests is
  // part of the rule. For code 200900 a Compound gives 200900 < 200900, false, and stays, while a
  // type between eKFbxByte and eKFbxHalfFloat gives 200900 < 201000, true, and is hidden.
  bool hide = false;
  const KString name = property.GetName();
  if (object->Is(KFbxVideo::ClassId()) && (name == "ImageSequence" || name == "ImageSequenceOffset"))
    hide = code < 201001;
  const char* typeName = property.GetDataType().GetName();
  if (typeName && std::strcmp(typeName, "Compound") == 0) hide = code < 200900;
  // Independent of the code, though the type tests below can still overwrite it.
  if (typeName && std::strcmp(typeName, "Visibility Inheritance") == 0) hide = true;
  const int type = property.GetTypeCode();
  // An inclusive range over the enum's values: a type code added between these two falls under
  // this rule as well.
  if (type >= eKFbxByte && type <= eKFbxHalfFloat) hide = code < 201000;
  if (type == eKFbxVector2 || type == eKFbxBlob || type == eKFbxDistance || type == eKFbxDateTime) hide = code < 200900;
  return hide;
}

}  // namespace

int KFbx6ScenePreparation::ParseVersionTag(const KString& tag) {
  for (const auto& row : kFbx6VersionTags)
    if (tag == row.tag) return row.code;
  // No row has code 0, so a caller can test the result against 0 to recognise an unlisted tag.
  return 0;
}

bool KFbx6ScenePreparation::IsOlderVersionTag(const KString& tag) {
  for (const auto& row : kFbx6VersionTags)
    if (tag == row.tag) return true;
  return false;
}

void KFbx6ScenePreparation::HideNewerProperties(KFbxScene* scene, bool apply, int versionCode) {
  if (!apply) {
    // Undoing works from the recorded list alone and ignores the scene argument, so the recorded
    // objects must still be alive here. Each property is looked up again by name, and one that no
    // longer exists is passed over.
    for (auto it = mHidden.rbegin(); it != mHidden.rend(); ++it) {
      KFbxProperty property = it->first->FindProperty(it->second.c_str());
      if (property.IsValid()) property.ModifyFlag(eKFbxSkipOnWrite, false);
    }
    // Emptying the list makes a second undo do nothing.
    mHidden.clear();
    return;
  }
  if (!scene) return;
  const int count = scene->GetSrcObjectCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = scene->GetSrcObject(nullptr, i);
    if (!object) continue;
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
      // A property that already carries the flag is not recorded, so undoing leaves it hidden as
      // it was before.
      if (!HiddenForVersion(object, property, versionCode) || property.HasFlag(eKFbxSkipOnWrite)) continue;
      property.ModifyFlag(eKFbxSkipOnWrite, true);
      mHidden.emplace_back(object, property.GetHierarchicalName().Text());
    }
  }
}

void KFbx6ScenePreparation::Prepare(KFbxScene* scene, const KString& versionTag) {
  if (!scene) return;
  for (const char* name : kFbx6HiddenClasses)
    ForEachOfClass(scene, name, [](KFbxObject* object, int) { object->SetFlag(kFbx6SkipObject, true); });
  // A cache that serves nothing but cached effects.
  const KFbxClassHandle effect = KFbxKitManager::FindClass("KFbxCachedEffect");
  // Compares the number of all sources with the number of effects plus one. With 3 sources of
  // which 2 are effects, 3 == 2 + 1 and the cache is flagged; with 4 sources and 2 effects it is
  // kept.
  ForEachOfClass(scene, "KFbxCache", [&](KFbxObject* cache, int) {
    if (effect.IsValid() && cache->GetSrcObjectCount() == cache->GetSrcObjectCount(&effect) + 1)
      cache->SetFlag(kFbx6SkipObject, true);
  });

  // The unnamed get names.
  ForEachOfClass(scene, "KFbxNodeAttribute", [](KFbxObject* object, int index) {
    // The index in the fallback name counts all node attributes, not just the unnamed ones: an
    // unnamed fifth attribute without a node becomes "NodeAttribute 4".
    if (!IsEmptyName(object)) return;
    KFbxNode* node = static_cast<KFbxNodeAttribute*>(object)->GetNode(0);
    object->SetName(node ? node->GetName() : (KString("NodeAttribute ") + KString(index)).Text());
  });
  const KFbxClassHandle attributeClass = KFbxKitManager::FindClass("KFbxNodeAttribute");
  const KFbxClassHandle skinClass = KFbxKitManager::FindClass("KFbxSkin");
  const KFbxClassHandle cacheDeformerClass = KFbxKitManager::FindClass("KFbxVertexCacheDeformer");
  ForEachOfClass(scene, "KFbxDeformer", [&](KFbxObject* deformer, int) {
    if (!IsEmptyName(deformer) || !attributeClass.IsValid()) return;
    // The name comes from the first node of the first node attribute the deformer is connected to;
    // if either is absent the deformer stays unnamed.
    auto* geometry = static_cast<KFbxNodeAttribute*>(deformer->GetDstObject(&attributeClass, 0));
    KFbxNode* node = geometry ? geometry->GetNode(0) : nullptr;
    if (!node) return;
    // A skin on node "Arm" becomes "Skin Arm"; a deformer of neither class gets just a leading
    // space, " Arm".
    const char* word = skinClass.IsValid() && deformer->Is(skinClass)                     ? "Skin "
                       : cacheDeformerClass.IsValid() && deformer->Is(cacheDeformerClass) ? "VertexCache "
                                                                                          : " ";
    deformer->SetName((KString(word) + node->GetName()).Text());
  });
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  ForEachOfClass(scene, "KFbxSubDeformer", [&](KFbxObject* cluster, int) {
    if (!IsEmptyName(cluster)) return;
    if (KFbxObject* link = cluster->GetSrcObject(&nodeClass, 0))
      cluster->SetName((KString("Cluster ") + link->GetName()).Text());
  });

  // The guard matters because an unlisted tag parses to 0, which would pass every "code <" test
  // and hide properties as if for the oldest version.
  if (IsOlderVersionTag(versionTag)) HideNewerProperties(scene, true, ParseVersionTag(versionTag));

  mSavedFlags.clear();
  for (const char* name : kFbx6AnimationClasses)
    ForEachOfClass(scene, name, [this](KFbxObject* object, int) {
      // The flags are read before the skip flag is set, so the saved word is the state to return
      // to.
      mSavedFlags.push_back(object->GetFlags());
      object->SetFlag(kFbx6SkipObject, true);
    });

  // A texture names its video (its media name); the reference follows the
  // video's renaming.
  std::vector<std::pair<KFbxFileTexture*, KFbxObject*>> media;
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  ForEachOfClass(scene, "KFbxFileTexture", [&](KFbxObject* object, int) {
    auto* texture = static_cast<KFbxFileTexture*>(object);
    KFbxObject* video = texture->GetSrcObject(&videoClass, 0);
    // The comparison has to happen before EncodeScene: once a video is renamed, its texture's
    // media name no longer matches and the pair could not be recognised.
    if (video && texture->GetMediaName() == KString(video->GetName())) media.emplace_back(texture, video);
  });
  KFbxNameClashStrategy names;
  // Runs after the naming steps above so that generated names take part too; two unnamed skins on
  // one node, for example, both arrive here with the same name.
  names.EncodeScene(scene);
  for (const auto& [texture, video] : media)
    texture->SetMediaName(video->GetName());
}

void KFbx6ScenePreparation::Restore(KFbxScene* scene) {
  // A null scene skips the object flags, but the saved flags are still dropped and the hidden
  // properties shown again.
  if (scene) {
    for (const char* name : kFbx6HiddenClasses)
      ForEachOfClass(scene, name, [](KFbxObject* object, int) { object->SetFlag(kFbx6SkipObject, false); });
    ForEachOfClass(scene, "KFbxCache", [](KFbxObject* object, int) { object->SetFlag(kFbx6SkipObject, false); });
    size_t next = 0;
    for (const char* name : kFbx6AnimationClasses)
      ForEachOfClass(scene, name, [&](KFbxObject* object, int) {
        // Writes back the whole flag word, not just the skip flag. The bound leaves objects beyond
        // the saved count untouched, as when Restore runs without a Prepare.
        if (next < mSavedFlags.size()) object->SetFlags(mSavedFlags[next++]);
      });
  }
  mSavedFlags.clear();
  HideNewerProperties(scene, false, 0);
}
