/*
 * Keeps two separate tables: ordered factory lists per object class, and reference-counted records
 * of finished previews. CreateGeneratorFor walks the factory lists, including those of ancestor
 * classes if asked, to obtain a generator for a source. Preview records are looked up with
 * FindPreview, added with AddPreview, counted up with AddPreviewRef and given back through
 * ReleasePreviewRecord. They are addressed by position in a vector, so an index is valid only
 * until an earlier or the same record is removed.
 */
#include "interchange/base/images/KFbxPreviewCache.h"

#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxObject.h"

#include <algorithm>

// Looks up with find, so asking about a class without factories does not add an empty list for it.
const std::vector<KFbxPreviewGeneratorFactory*>* KFbxPreviewCache::ListOf(const KFbxClassHandle& classId) const {
  auto found = mFactories.find(classId.GetRecord());
  return found == mFactories.end() ? nullptr : &found->second;
}

// Order decides priority, because CreateGeneratorFor starts at the end of the list. Duplicates are
// not filtered: a factory registered twice is listed twice.
bool KFbxPreviewCache::RegisterFactory(KFbxPreviewGeneratorFactory* factory, const KFbxClassHandle& classId,
                                       int32_t position) {
  if (!factory) return false;
  std::vector<KFbxPreviewGeneratorFactory*>& list = mFactories[classId.GetRecord()];
  if (position == -3) position = 0;
  if (position == -2) position = int32_t(list.size());
  if (position < 0 || position > int32_t(list.size())) return false;
  list.insert(list.begin() + position, factory);
  return true;
}

// Removes just the first occurrence, so a factory registered twice needs two calls. The list stays
// in the map even when it becomes empty.
bool KFbxPreviewCache::UnregisterFactory(KFbxPreviewGeneratorFactory* factory, const KFbxClassHandle& classId) {
  if (!factory) return false;
  auto found = mFactories.find(classId.GetRecord());
  if (found == mFactories.end()) return false;
  auto& list = found->second;
  auto item = std::find(list.begin(), list.end(), factory);
  if (item == list.end()) return false;
  list.erase(item);
  return true;
}

int32_t KFbxPreviewCache::GetFactoryCount(const KFbxClassHandle& classId, bool includeAncestors) const {
  const auto* list = ListOf(classId);
  int32_t count = list ? int32_t(list->size()) : 0;
  const KFbxClassHandle parent = classId.GetParent();
  if (includeAncestors && parent.IsValid()) count += GetFactoryCount(parent, true);
  return count;
}

// With 3 inherited and 2 own factories, indexes 0..2 go to the parent, which splits them again in
// the same way, and 3 and 4 are the class's own 0 and 1.
KFbxPreviewGeneratorFactory* KFbxPreviewCache::GetFactory(const KFbxClassHandle& classId, int32_t index,
                                                          bool includeAncestors) const {
  const auto* list = ListOf(classId);
  const int32_t own = list ? int32_t(list->size()) : 0;
  const KFbxClassHandle parent = classId.GetParent();
  // These two codes climb to the parent whenever the class has no factories itself, even if
  // includeAncestors is false.
  if (index == -2 || index == -3) {
    if (own > 0) return index == -2 ? list->back() : list->front();
    return parent.IsValid() ? GetFactory(parent, index, includeAncestors) : nullptr;
  }
  const int32_t inherited = includeAncestors && parent.IsValid() ? GetFactoryCount(parent, true) : 0;
  if (index >= inherited && index < inherited + own) return (*list)[size_t(index - inherited)];
  if (index >= 0 && index < inherited) return GetFactory(parent, index, true);
  return nullptr;
}

KFbxPreviewGenerator* KFbxPreviewCache::CreateGeneratorFor(KFbxObject* source, const KFbxPreviewRequest& request,
                                                           bool includeAncestors) const {
  if (!source) return nullptr;
  const KFbxClassHandle classId = source->GetClassId();
  // Counting down tries the class's own factories before its ancestors', and later entries of a
  // list before earlier ones.
  for (int32_t n = GetFactoryCount(classId, includeAncestors) - 1; n >= 0; --n) {
    KFbxPreviewGeneratorFactory* factory = GetFactory(classId, n, includeAncestors);
    if (!factory || !factory->Accepts(source, request)) continue;
    KFbxPreviewGenerator* generator =
        factory->Accepts(source, request) ? factory->CreateGenerator(source, request) : nullptr;
    if (generator) {
      generator->SetSource(source);
      generator->SetParameter(0);
    }
    return generator;
  }
  return nullptr;
}

// ---- Preview records ---------------------------------------------------------------

int KFbxPreviewCache::FindPreview(const KFbxPreviewGenerator* generator, const KFbxObject* source,
                                  int32_t parameter) const {
  if (!generator || !source) return -1;
  // A record whose source has since changed its revision no longer matches, but it stays in the
  // vector until its references are released.
  for (size_t i = 0; i < mRecords.size(); ++i) {
    const Record& record = mRecords[i];
    if (record.source == source && record.parameter == parameter && record.sourceState == source->GetRevision() &&
        record.generatorClass == generator->GetClassId() && record.settings &&
        record.settings->HasSameProperties(generator, 0))
      return int(i);
  }
  return -1;
}

int KFbxPreviewCache::AddPreview(KFbxObject* source, KFbxPreviewGenerator* generator, int32_t parameter,
                                 KFbxObject* preview) {
  if (!source || !generator || !preview) return -1;
  // The settings are cloned so that the record keeps the state the preview was made with, whatever
  // the caller does with its generator later.
  auto* settings = static_cast<KFbxPreviewGenerator*>(generator->Clone(0, nullptr));
  // The count starts at 0, so AddPreviewRef has to be called before the first release. No search
  // for an equal record is made here; callers wanting one shared preview call FindPreview first.
  mRecords.push_back(Record{source, parameter, preview, settings, generator->GetClassId(), source->GetRevision(), 0});
  return int(mRecords.size()) - 1;
}

void KFbxPreviewCache::AddPreviewRef(int index) {
  if (index >= 0 && index < int(mRecords.size())) ++mRecords[size_t(index)].references;
}

int32_t KFbxPreviewCache::GetPreviewRefCount(int index) const {
  return index >= 0 && index < int(mRecords.size()) ? mRecords[size_t(index)].references : 0;
}

KFbxObject* KFbxPreviewCache::GetPreviewAt(int index) const {
  return index >= 0 && index < int(mRecords.size()) ? mRecords[size_t(index)].preview : nullptr;
}

int KFbxPreviewCache::FindPreviewRecord(const KFbxObject* preview) const {
  for (size_t i = 0; preview && i < mRecords.size(); ++i)
    if (mRecords[i].preview == preview) return int(i);
  return -1;
}

int32_t KFbxPreviewCache::ReleasePreviewRecord(int index, KFbxPreviewGenerator* generator) {
  if (!generator || index < 0 || index >= int(mRecords.size())) return -1;
  Record& record = mRecords[size_t(index)];
  // The record goes only when the count lands exactly on 0: with 2 references the first release
  // returns 1 and the second removes it.
  if (--record.references != 0) return record.references;
  // Cleared before the preview is destroyed, so FindPreview can no longer match this record while
  // DestroyPreview runs.
  record.source = nullptr;
  if (record.preview) generator->DestroyPreview(record.preview);
  record.preview = nullptr;
  if (record.settings) record.settings->Delete();
  record.settings = nullptr;
  // Later records move down by one: after removing index 1 of three, the former index 2 is 1.
  // Callers can find the new position with FindPreviewRecord.
  mRecords.erase(mRecords.begin() + index);
  return 0;
}
