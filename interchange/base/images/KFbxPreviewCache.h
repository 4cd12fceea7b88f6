#pragma once
// The manager's preview cache (KFbxKitManager::GetMediaTable): the shared
// previews, each made once for a source, parameter, state of the source
// (its revision), generator class and generator settings, and reference
// counted; and per object class, an ordered list of factories that can make a
// preview generator for a source of that class. The factories stay their
// owners'. Not locked: used from one thread at a time.

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class KFbxObject;
class KFbxPreviewGenerator;

// What a caller asks of a preview: two optional texts.
class KFbxPreviewRequest {
public:
  KFbxPreviewRequest() = default;
  KFbxPreviewRequest(const char* first, const char* second) { Set(first, second); }
  void Set(const char* first, const char* second) {
    mHasFirst = first != nullptr;
    mHasSecond = second != nullptr;
    mFirst = first ? first : "";
    mSecond = second ? second : "";
  }
  // Null when the text was not given.
  const char* GetFirst() const { return mHasFirst ? mFirst.Text() : nullptr; }
  const char* GetSecond() const { return mHasSecond ? mSecond.Text() : nullptr; }

private:
  KString mFirst;
  KString mSecond;
  bool mHasFirst = false;
  bool mHasSecond = false;
};

// Implemented by whoever can make generators for some sources.
class KFbxPreviewGeneratorFactory {
public:
  virtual ~KFbxPreviewGeneratorFactory() = default;
  // Whether this factory makes a generator for source and request.
  virtual bool Accepts(KFbxObject* source, const KFbxPreviewRequest& request) = 0;
  // A new generator (in source's manager) or null; the caller owns it.
  virtual KFbxPreviewGenerator* CreateGenerator(KFbxObject* source, const KFbxPreviewRequest& request) = 0;
};

class KFbxPreviewCache {
public:
  struct Record {
    KFbxObject* source;
    int32_t parameter;
    KFbxObject* preview;
    KFbxPreviewGenerator* settings;  // a clone of the generator, owned
    KFbxClassHandle generatorClass;
    int32_t sourceState;
    int32_t references;
  };

  // The first record of the source and parameter, made while the source had
  // its current revision, by a generator of the same class and properties;
  // -1 when none.
  int FindPreview(const KFbxPreviewGenerator* generator, const KFbxObject* source, int32_t parameter) const;
  // Appends a record (count 0) with a settings clone of the generator; -1 for
  // a null source, generator or preview.
  int AddPreview(KFbxObject* source, KFbxPreviewGenerator* generator, int32_t parameter, KFbxObject* preview);
  void AddPreviewRef(int index);
  // 0 outside the records.
  int32_t GetPreviewRefCount(int index) const;
  KFbxObject* GetPreviewAt(int index) const;
  int GetPreviewRecordCount() const { return int(mRecords.size()); }
  int FindPreviewRecord(const KFbxObject* preview) const;
  // One reference less; at 0 the generator destroys the preview, the settings
  // clone is deleted and the record removed. The new count; -1 for a null
  // generator or an index outside the records.
  int32_t ReleasePreviewRecord(int index, KFbxPreviewGenerator* generator);

  // Position -3 puts the factory first, -2 last; 0..count inserts before that
  // position. False for a null factory, another negative position or one
  // beyond the count (the class's list is made all the same).
  bool RegisterFactory(KFbxPreviewGeneratorFactory* factory, const KFbxClassHandle& classId, int32_t position);
  // False for a null factory, a class without list or a factory not in it.
  bool UnregisterFactory(KFbxPreviewGeneratorFactory* factory, const KFbxClassHandle& classId);
  // The class's own factories, plus its ancestors' when includeAncestors.
  int32_t GetFactoryCount(const KFbxClassHandle& classId, bool includeAncestors) const;
  // With includeAncestors the ancestors' factories come first (0..d-1), the
  // class's own after them. -2 is the last and -3 the first of the class's own
  // list (an ancestor's when that list is empty). Null out of range.
  KFbxPreviewGeneratorFactory* GetFactory(const KFbxClassHandle& classId, int32_t index, bool includeAncestors) const;
  // Asks the factories from the last index down; the first that accepts makes
  // the generator (aimed at source, parameter 0) and no other is asked. Null
  // when none accepts or it made nothing.
  KFbxPreviewGenerator* CreateGeneratorFor(KFbxObject* source, const KFbxPreviewRequest& request,
                                           bool includeAncestors) const;

private:
  const std::vector<KFbxPreviewGeneratorFactory*>* ListOf(const KFbxClassHandle& classId) const;
  std::unordered_map<const KFbxClassRecord*, std::vector<KFbxPreviewGeneratorFactory*>> mFactories;
  std::vector<Record> mRecords;
};
