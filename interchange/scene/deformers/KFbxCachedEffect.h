#pragma once
// The two users of a vertex cache (KFbxCache): KFbxCachedEffect, a node
// attribute for an effect animated from a cache ("Category", a plain integer,
// default 3), and KFbxVertexCacheDeformer, the deformer that drives a
// geometry's control points from one cache channel ("ChannelName", "Active",
// "CacheSet"). Each holds at most one cache as its first KFbxCache source;
// setting another first disconnects the old ones. The cache is not owned.

#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

class KFbxCache;

class KFbxCachedEffect : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxCachedEffect* Create(KFbxKitManager* manager, const char* name);
  static KFbxCachedEffect* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxCachedEffect; }
  // "CachedEffect" / "Cached_Effect"; "Null" for an object flagged not to be written.
  const char* GetTypeName() const override;
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: the object copy, then the source's category and cache (shared).
  void Copy(const KFbxObject& other) override;

  KFbxCachedEffect(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

  int GetCategory() const;
  KFbxCache* GetCache() const;
  void DisconnectCaches();
  // Stores the category; a given cache replaces the connected ones.
  void SetCache(KFbxCache* cache, int category);

  KFbxProperty Category;
};

class KFbxVertexCacheDeformer : public KFbxDeformer {
public:
  static KFbxClassHandle ClassId();
  static KFbxVertexCacheDeformer* Create(KFbxKitManager* manager, const char* name);
  static KFbxVertexCacheDeformer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetDeformerType() const override { return eVertexCache; }
  // The one entry "Deformer".
  KStringList GetTypeFlags() const override;
  // "ChannelName" (empty), "Active" (true), "CacheSet" ("FbxCacheExport").
  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: the object copy, "Active", "ChannelName", the source's
  // cache (shared) when it has one, "CacheSet".
  void Copy(const KFbxObject& other) override;

  KFbxVertexCacheDeformer(KFbxKitManager* manager, const char* name) : KFbxDeformer(manager, name) {}

  KFbxCache* GetCache() const;
  void DisconnectCaches();
  // A null cache changes nothing.
  void SetCache(KFbxCache* cache);
  void SetCacheChannel(const char* name);
  KString GetCacheChannel() const;
  void SetActive(bool active);
  bool IsActive() const;
  void SetCacheSet(const char* name);
  KString GetCacheSet() const;

  KFbxProperty ChannelName, Active, CacheSet;
};
