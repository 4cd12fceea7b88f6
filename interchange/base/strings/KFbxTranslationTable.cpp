/*
 * Keeps each localisation text once in a pool and builds the sorted entry map from pointers into
 * it, so entries and map keys live as long as the pool. AddEntry goes through Intern for each
 * non-empty text, then files the entry under its first text or, failing that, its second. The
 * holder functions pair a table with its owner and take both down together.
 */
#include "interchange/base/strings/KFbxTranslationTable.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <iterator>

KFbxTranslationTable::~KFbxTranslationTable() {
  // Entries go first because their keys point into the pool. Clearing the set afterwards compares
  // nothing, so the freed texts are not read.
  mEntries.clear();
  for (char* text : mPool)
    KFbxFree(text);
  mPool.clear();
}

const char* KFbxTranslationTable::Intern(const char* text) {
  if (!text) return nullptr;
  auto found = mPool.find(const_cast<char*>(text));
  if (found != mPool.end()) return *found;
  char* copy = KFbxDuplicateText(text);
  if (!copy) return nullptr;
  mPool.insert(copy);
  return copy;
}

bool KFbxTranslationTable::AddEntry(const char* first, const char* second, const char* value) {
  if (!value) return false;
  const char* pooledValue = Intern(value);
  if (!pooledValue) return false;
  const char* pooledFirst = "";
  const char* pooledSecond = "";
  if (first && *first && !(pooledFirst = Intern(first))) return false;
  if (second && *second && !(pooledSecond = Intern(second))) return false;
  const char* key = *pooledFirst ? pooledFirst : pooledSecond;
  if (!*key) return true;
  // A repeated key overwrites the earlier entry; the replaced texts stay pooled.
  mEntries[key] = Entry{pooledFirst, pooledSecond, pooledValue};
  return true;
}

const KFbxTranslationTable::Entry* KFbxTranslationTable::FindEntry(const char* key) const {
  if (!key) return nullptr;
  auto found = mEntries.find(key);
  return found == mEntries.end() ? nullptr : &found->second;
}

const KFbxTranslationTable::Entry* KFbxTranslationTable::GetEntryAt(int index) const {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  auto at = mEntries.begin();
  // Steps through the map node by node, so cost grows with the index.
  std::advance(at, index);
  return &at->second;
}

KFbxTranslationTableHolder* KFbxTranslationTableHolder::Create(const char* name) {
  auto* holder = KFbxNew<KFbxTranslationTableHolder>();
  if (!holder) return nullptr;
  holder->mTable = KFbxNew<KFbxTranslationTable>();
  if (!holder->mTable) {
    KFbxDelete(holder);
    return nullptr;
  }
  holder->mTable->SetName(name);
  return holder;
}

void KFbxTranslationTableHolder::Destroy(KFbxTranslationTableHolder* holder) {
  if (!holder) return;
  // The holder has no destructor that frees its table.
  KFbxDelete(holder->mTable);
  KFbxDelete(holder);
}

KFbxLocalizationManager* KFbxLocalizationManager::Create() { return KFbxNew<KFbxLocalizationManager>(); }

void KFbxLocalizationManager::Destroy(KFbxLocalizationManager* manager) { KFbxDelete(manager); }

KFbxLocalizationManager::KFbxLocalizationManager() = default;

KFbxLocalizationManager::~KFbxLocalizationManager() { Reset(); }
