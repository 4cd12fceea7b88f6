/*
 * Ties two kinds of scene object, a node attribute and a deformer, to a vertex cache through
 * source connections rather than member pointers. Both classes delegate to the same local helpers,
 * so they look up, drop and replace caches by the same rules: the first connected cache counts,
 * and setting null leaves the present one in place. Their other settings live in properties that
 * ConstructProperties sets up and the accessors read and write. Copying goes through the setters,
 * so the copy connects to the source's cache object instead of duplicating it.
 */
#include "interchange/scene/deformers/KFbxCachedEffect.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// The class filter is what the downcast relies on. Index 0 means that further connected caches are
// ignored.
KFbxCache* FirstCacheSource(const KFbxObject& owner) {
  const KFbxClassHandle cacheClass = KFbxCache::ClassId();
  return static_cast<KFbxCache*>(owner.GetSrcObject(&cacheClass, 0));
}

// Asks for index 0 on each pass because a removal changes the list of sources. The break ends the
// loop when a disconnect is refused; otherwise the same cache would be fetched forever.
void DisconnectCacheSources(KFbxObject& owner) {
  const KFbxClassHandle cacheClass = KFbxCache::ClassId();
  while (KFbxObject* cache = owner.GetSrcObject(&cacheClass, 0))
    if (!owner.DisconnectSrcObject(cache)) break;
}

// Old caches go before the new one is connected, since lookups take the first source. Null returns
// before that, so detaching needs DisconnectCaches.
void ReplaceCacheSource(KFbxObject& owner, KFbxCache* cache) {
  if (!cache) return;
  DisconnectCacheSources(owner);
  owner.ConnectSrcObject(cache);
}

// Null text is stored as an empty string.
void SetCacheText(KFbxProperty& property, const char* text) {
  const KString value(text ? text : "");
  property.SetValue(&value, eKFbxString);
}

}  // namespace

// ---- KFbxCachedEffect ----

KFbxClassHandle KFbxCachedEffect::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCachedEffect); }

KFbxCachedEffect* KFbxCachedEffect::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCachedEffect>(ClassId(), manager, name);
}

KFbxCachedEffect* KFbxCachedEffect::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCachedEffect>(ClassId(), container, name);
}

// Flag 0x2 switches both this name and the type flag below to "Null".
const char* KFbxCachedEffect::GetTypeName() const { return GetFlag(0x2) ? "Null" : "CachedEffect"; }

KStringList KFbxCachedEffect::GetTypeFlags() const {
  KStringList flags;
  flags.Add(GetFlag(0x2) ? "Null" : "Cached_Effect");
  return flags;
}

bool KFbxCachedEffect::ConstructProperties(bool firstOfClass) {
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  // A category of 3 is the default handed to the property.
  const int32_t category = 3;
  KFbxInitProperty(Category, this, "Category", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &category, firstOfClass, 0);
  return true;
}

int KFbxCachedEffect::GetCategory() const { return KFbxPropertyEnum::Get(Category); }

KFbxCache* KFbxCachedEffect::GetCache() const { return FirstCacheSource(*this); }

void KFbxCachedEffect::DisconnectCaches() { DisconnectCacheSources(*this); }

// The category is written even when the cache is null: SetCache(nullptr, 2) stores 2 and keeps the
// connected cache.
void KFbxCachedEffect::SetCache(KFbxCache* cache, int category) {
  const int32_t value = category;
  Category.SetValue(&value, eKFbxEnum);
  ReplaceCacheSource(*this, cache);
}

// A source without a cache still passes on its category, while this object keeps its own cache.
void KFbxCachedEffect::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  KFbxNodeAttribute::Copy(other);
  const auto& source = static_cast<const KFbxCachedEffect&>(other);
  SetCache(source.GetCache(), source.GetCategory());
}

// ---- KFbxVertexCacheDeformer ----

KFbxClassHandle KFbxVertexCacheDeformer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxVertexCacheDeformer); }

KFbxVertexCacheDeformer* KFbxVertexCacheDeformer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxVertexCacheDeformer>(ClassId(), manager, name);
}

KFbxVertexCacheDeformer* KFbxVertexCacheDeformer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxVertexCacheDeformer>(ClassId(), container, name);
}

KStringList KFbxVertexCacheDeformer::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Deformer");
  return flags;
}

bool KFbxVertexCacheDeformer::ConstructProperties(bool firstOfClass) {
  KFbxDeformer::ConstructProperties(firstOfClass);
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  const bool on = true;
  const KString cacheSet("FbxCacheExport");
  KFbxInitProperty(ChannelName, this, "ChannelName", text, eKFbxString, nullptr, firstOfClass, 0);
  KFbxPropertyBool::Init(Active, this, "Active", KFbxGetBuiltInDataType(eDTBool), &on, firstOfClass, 0);
  KFbxInitProperty(CacheSet, this, "CacheSet", text, eKFbxString, &cacheSet, firstOfClass, 0);
  return true;
}

KFbxCache* KFbxVertexCacheDeformer::GetCache() const { return FirstCacheSource(*this); }
void KFbxVertexCacheDeformer::DisconnectCaches() { DisconnectCacheSources(*this); }
void KFbxVertexCacheDeformer::SetCache(KFbxCache* cache) { ReplaceCacheSource(*this, cache); }
void KFbxVertexCacheDeformer::SetCacheChannel(const char* name) { SetCacheText(ChannelName, name); }
KString KFbxVertexCacheDeformer::GetCacheChannel() const { return ChannelName.GetString(); }
void KFbxVertexCacheDeformer::SetCacheSet(const char* name) { SetCacheText(CacheSet, name); }
KString KFbxVertexCacheDeformer::GetCacheSet() const { return CacheSet.GetString(); }
bool KFbxVertexCacheDeformer::IsActive() const { return KFbxPropertyBool::Get(Active); }

void KFbxVertexCacheDeformer::SetActive(bool active) { Active.SetValue(&active, eKFbxBool); }

// Self-copy and objects of another class are ignored. The base part is copied first, then each
// setting.
void KFbxVertexCacheDeformer::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  KFbxDeformer::Copy(other);
  const auto& source = static_cast<const KFbxVertexCacheDeformer&>(other);
  SetActive(source.IsActive());
  SetCacheChannel(source.GetCacheChannel().Text());
  // Without a cache in the source, the present connection stays, although channel, set and active
  // state are overwritten.
  if (KFbxCache* cache = source.GetCache()) SetCache(cache);
  SetCacheSet(source.GetCacheSet().Text());
}
