#pragma once
// Translation tables of the localisation managers: the entries of one
// localisation file with a pool of unique texts, and the process's tables by name.

#include "interchange/base/strings/KString.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

class KFbxTranslationTable {
public:
  struct TextLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  // Every text is a pooled copy: each distinct text exists once per table.
  struct Entry {
    const char* first;
    const char* second;
    const char* value;
  };

  KFbxTranslationTable() = default;
  ~KFbxTranslationTable();
  KFbxTranslationTable(const KFbxTranslationTable&) = delete;
  KFbxTranslationTable& operator=(const KFbxTranslationTable&) = delete;

  // The pooled copy of text (made when missing); null for a null text or when
  // the copy cannot be made.
  const char* Intern(const char* text);
  // Stores {first, second, value} under first, or second when first is empty.
  // False for a null value or a text that cannot be pooled (nothing changed);
  // true without storing when both texts are empty.
  bool AddEntry(const char* first, const char* second, const char* value);
  // Null when the key is absent.
  const Entry* FindEntry(const char* key) const;

  const KString& GetName() const { return mName; }
  void SetName(const char* name) { mName = name; }
  int GetEntryCount() const { return int(mEntries.size()); }
  int GetPoolSize() const { return int(mPool.size()); }

private:
  KString mName;
  std::map<const char*, Entry, TextLess> mEntries;
  std::set<char*, TextLess> mPool;
};

// Owner of one table, both made with the kit's allocation hook.
class KFbxTranslationTableHolder {
public:
  // Null when either allocation fails.
  static KFbxTranslationTableHolder* Create(const char* name);
  static void Destroy(KFbxTranslationTableHolder* holder);
  KFbxTranslationTable* Get() const { return mTable; }

private:
  KFbxTranslationTable* mTable = nullptr;
};

// The process's translation tables by name (compared ignoring case). Users hold
// GetLock while they read or change the table map.
class KFbxLocalizationManager {
public:
  struct NameLess {
    bool operator()(const KString& a, const KString& b) const { return a.CompareIgnoreCase(b.Text()) < 0; }
  };

  // Made with the kit's allocation hook; null when that fails.
  static KFbxLocalizationManager* Create();
  static void Destroy(KFbxLocalizationManager* manager);

  KFbxLocalizationManager();
  ~KFbxLocalizationManager();

  std::recursive_mutex& GetLock() { return mLock; }
  KString& Folder() { return mFolder; }
  KString& Prefix() { return mPrefix; }
  KString& Extension() { return mExtension; }
  // Owns the holders it maps.
  std::map<KString, KFbxTranslationTableHolder*, NameLess>& Tables() { return mTables; }
  int& Counter() { return mCounter; }
  // The current table's holder (owned by the map when it is one of its holders).
  KFbxTranslationTableHolder*& Current() { return mCurrent; }

private:
  std::recursive_mutex mLock;
  KString mFolder;
  KString mPrefix;
  KString mExtension{"xlf"};
  std::map<KString, KFbxTranslationTableHolder*, NameLess> mTables;
  int mCounter = 0;
  KFbxTranslationTableHolder* mCurrent = nullptr;
};
