/*
 * Implements the copying, growth and release of three small owning records. The take entry and the
 * tally keep heap items in pointer arrays, so each item is freed one by one before its array is
 * cleared, and a failed append frees the new item again. Assignment replaces the old content with
 * deep copies, while a take's thumbnail pointer is merely shared. When memory runs out during a
 * copy, the target keeps the items copied so far.
 */
#include "interchange/base/animation/KFbxTakeEntry.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

KFbxTakeEntry::KFbxTakeEntry() = default;

KFbxTakeEntry::KFbxTakeEntry(const KFbxTakeEntry& other) { *this = other; }

KFbxTakeEntry& KFbxTakeEntry::operator=(const KFbxTakeEntry& other) {
  // Without this test, self-assignment would free the records before CopyRecords could read them.
  if (&other == this) return *this;
  mName = other.mName;
  mSecondName = other.mSecondName;
  mComments = other.mComments;
  mSelect = other.mSelect;
  mLocalTime = other.mLocalTime;
  mReferenceTime = other.mReferenceTime;
  mTime = other.mTime;
  mInteger = other.mInteger;
  mThumbnail = other.mThumbnail;
  mIndex = other.mIndex;
  FreeRecords();
  CopyRecords(other);
  return *this;
}

KFbxTakeEntry::~KFbxTakeEntry() { FreeRecords(); }

bool KFbxTakeEntry::AddRecord(const char* text, int32_t value) {
  auto* record = KFbxNew<Record>(Record{KString(text), value});
  if (!record) return false;
  // A negative result means the array did not take the pointer, so the record still belongs to
  // this function.
  if (mRecords.Add(record) < 0) {
    KFbxDelete(record);
    return false;
  }
  return true;
}

void KFbxTakeEntry::FreeRecords() {
  for (int i = mRecords.GetCount() - 1; i >= 0; --i)
    KFbxDelete(mRecords.GetAt(i));
  mRecords.Clear();
}

void KFbxTakeEntry::CopyRecords(const KFbxTakeEntry& other) {
  for (int i = 0; i < other.mRecords.GetCount(); ++i) {
    const Record* source = other.mRecords.GetAt(i);
    if (!AddRecord(source->text.Text(), source->value)) break;
  }
}

KFbxObjectTally& KFbxObjectTally::operator=(const KFbxObjectTally& other) {
  if (&other == this) return *this;
  Clear();
  for (int i = 0; i < other.GetCount(); ++i)
    if (!AppendItem(other.mNames.GetAt(i)->Text(), other.mCounts.GetAt(i))) break;
  return *this;
}

KFbxObjectTally::~KFbxObjectTally() { Clear(); }

bool KFbxObjectTally::AddItem(const char*, int32_t) { return false; }

bool KFbxObjectTally::AppendItem(const char* name, int32_t count) {
  KString* copy = KFbxNew<KString>(name);
  if (!copy) return false;
  if (mNames.Add(copy) < 0) {
    KFbxDelete(copy);
    return false;
  }
  // Names and counts are parallel arrays matched by index. If the count cannot be stored, the name
  // just added is taken out again, so both arrays stay equally long and GetItem can rely on one
  // bounds check.
  if (mCounts.Add(count) < 0) {
    mNames.RemoveLast();
    KFbxDelete(copy);
    return false;
  }
  return true;
}

bool KFbxObjectTally::GetItem(int index, KString& name, int32_t& count) const {
  if (index < 0 || index >= GetCount()) return false;
  name = *mNames.GetAt(index);
  count = mCounts.GetAt(index);
  return true;
}

void KFbxObjectTally::Clear() {
  mNames.DeleteStrings();
  mCounts.Clear();
}

KFbxNamePair::KFbxNamePair(const char* name, const char* className)
    : mName(KFbxDuplicateText(name)), mClassName(KFbxDuplicateText(className)) {}

KFbxNamePair::KFbxNamePair(const KFbxNamePair& other)
    : mName(KFbxDuplicateText(other.mName)), mClassName(KFbxDuplicateText(other.mClassName)) {}

KFbxNamePair& KFbxNamePair::operator=(const KFbxNamePair& other) {
  if (&other != this) {
    Clear();
    mName = KFbxDuplicateText(other.mName);
    mClassName = KFbxDuplicateText(other.mClassName);
  }
  return *this;
}

KFbxNamePair::~KFbxNamePair() { Clear(); }

void KFbxNamePair::Clear() {
  KFbxFree(mName);
  KFbxFree(mClassName);
  mName = nullptr;
  mClassName = nullptr;
}

bool KFbxNamePair::operator==(const KFbxNamePair& other) const {
  // A pair with a missing text equals nothing, not even itself, so two default pairs compare
  // unequal.
  if (!mName || !mClassName || !other.mName || !other.mClassName) return false;
  return std::strcmp(mName, other.mName) == 0 && std::strcmp(mClassName, other.mClassName) == 0;
}
