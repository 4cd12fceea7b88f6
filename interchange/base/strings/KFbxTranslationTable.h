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
  // In key order; null outside [0, count).
  const Entry* GetEntryAt(int index) const;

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
  const KString& GetLanguage() const { return mTable->GetName(); }

  // The target of the entry keyed by a non-empty text; else the default when
  // not null, else the text itself.
  KString Translate(const char* text, const char* defaultText = nullptr) const;
  bool HasTranslation(const char* text) const;
  int GetEntryCount() const { return mTable->GetEntryCount(); }
  // Entries in key order (unsigned bytes); false outside [0, count).
  bool GetEntry(int index, KString& id, KString& source, KString& target) const;
  bool AddEntry(const char* id, const char* source, const char* target) { return mTable->AddEntry(id, source, target); }
  // XLIFF 1.2 (English source); read without network, entities or DTD.
  // ReadXliff adds the file's entries for the table's language.
  bool ReadXliff(const char* path);
  bool WriteXliff(const char* path) const;

private:
  KFbxTranslationTable* mTable = nullptr;
};

// A library's translations: one XLIFF file per language in a folder, named
// prefix-language.extension, the languages by name (compared ignoring case).
// Every operation but the language count and name holds the manager's
// re-entrant lock throughout.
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

  KString GetFolder();
  KString GetPrefix();
  // Null or empty texts are ignored.
  void SetFolder(const char* folder);
  void SetPrefix(const char* prefix);
  // Once until Reset: lists the folder ("./" when empty) for files named
  // prefix (ignoring case), one character, language, ".", extension (exactly);
  // then loads "en" as the current language when there is none.
  void ScanLanguages();
  int GetLanguageCount();
  // "" outside [0, count).
  KString GetLanguageName(int index);
  // The language's table, read on first use from the file the scan found for
  // it, else from prefix-language.extension; null for an empty name or when
  // the file cannot be read. A name holding "/" or "\" or "..", which would
  // leave the folder, is refused.
  KFbxTranslationTableHolder* LoadLanguage(const char* language);
  KFbxTranslationTableHolder* GetCurrentTable();
  // False (the current table kept) when the language cannot be loaded.
  bool SetCurrentLanguage(const char* language);
  // Destroys every table and forgets the languages and the scan.
  void Reset();

  std::recursive_mutex& GetLock() { return mLock; }
  KString& Extension() { return mExtension; }
  // Owns the holders it maps.
  std::map<KString, KFbxTranslationTableHolder*, NameLess>& Tables() { return mTables; }
  KFbxTranslationTableHolder*& Current() { return mCurrent; }

private:
  std::recursive_mutex mLock;
  KString mFolder;
  KString mPrefix;
  KString mExtension{"xlf"};
  std::map<KString, KFbxTranslationTableHolder*, NameLess> mTables;
  // The file each scanned language was found in (its prefix's case may
  // differ from the manager's on a case-sensitive file system).
  std::map<KString, KString, NameLess> mFiles;
  int mCounter = 0;
  bool mScanned = false;
  KFbxTranslationTableHolder* mCurrent = nullptr;
};
