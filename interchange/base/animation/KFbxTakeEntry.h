#pragma once
// Small records of the file layer: a take's description, an object tally
// (item names with counts) and a name pair keying a kind of handler.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTimeInterval.h"

#include <cstdint>

class KFbxThumbnail;

class KFbxTakeEntry {
public:
  // One owned record of a take entry.
  struct Record {
    KString text;
    int32_t value;
  };

  KFbxTakeEntry();
  KFbxTakeEntry(const KFbxTakeEntry& other);
  KFbxTakeEntry& operator=(const KFbxTakeEntry& other);
  virtual ~KFbxTakeEntry();

  // The thumbnail is shared, never owned.
  KFbxThumbnail* GetThumbnail() const { return mThumbnail; }
  void SetThumbnail(KFbxThumbnail* thumbnail) { mThumbnail = thumbnail; }
  // Appends a record; false when memory runs out.
  bool AddRecord(const char* text, int32_t value);
  int GetRecordCount() const { return mRecords.GetCount(); }
  const Record* GetRecord(int index) const { return mRecords.GetAt(index); }

  KString mName;
  KString mSecondName;
  KString mComments;             // "Comments" when not empty
  bool mSelect = true;           // writers skip unselected takes
  KTimeInterval mLocalTime;      // "LocalTime"
  KTimeInterval mReferenceTime;  // "ReferenceTime"
  KTime mTime;
  int32_t mInteger = 1;
  int32_t mIndex = -1;

private:
  void FreeRecords();
  void CopyRecords(const KFbxTakeEntry& other);

  KPtrArray<Record*> mRecords;
  KFbxThumbnail* mThumbnail = nullptr;
};

class KFbxObjectTally {
public:
  KFbxObjectTally() = default;
  KFbxObjectTally(const KFbxObjectTally&) = delete;
  KFbxObjectTally& operator=(const KFbxObjectTally& other);
  virtual ~KFbxObjectTally();

  // The base refuses every item; counting tallies derive from it.
  virtual bool AddItem(const char* name, int32_t count);
  int GetCount() const { return mNames.GetCount(); }
  // False, with the outputs untouched, for an index outside [0, count).
  bool GetItem(int index, KString& name, int32_t& count) const;
  void Clear();

protected:
  // Appends a copy of the name and the count; false when memory runs out.
  bool AppendItem(const char* name, int32_t count);

private:
  KPtrArray<KString*> mNames;
  KPtrArray<int32_t> mCounts;
};

// A tally that keeps every item (the readers' tally).
class KFbxCountingObjectTally : public KFbxObjectTally {
public:
  bool AddItem(const char* name, int32_t count) override { return AppendItem(name, count); }
};

class KFbxNamePair {
public:
  // Copies each text that is not null.
  KFbxNamePair(const char* name = nullptr, const char* className = nullptr);
  KFbxNamePair(const KFbxNamePair& other);
  KFbxNamePair& operator=(const KFbxNamePair& other);
  ~KFbxNamePair();

  void Clear();
  // False when any of the four texts is null.
  bool operator==(const KFbxNamePair& other) const;
  const char* GetName() const { return mName; }
  const char* GetClassName() const { return mClassName; }

private:
  char* mName = nullptr;
  char* mClassName = nullptr;
};
