#pragma once
// KFbxIOFormatRegistry: every file format the kit can read and every format it
// can write. Readers are numbered from 0 in one list and writers from 0 in
// another, in registration order; the rest of the kit names a format by that
// index, which stays valid for the life of the manager that owns the registry.
//
// Adding a format: give the registry one family of entries through
// RegisterReaderFamily / RegisterWriterFamily with three plain functions:
//  - info (request, sub-index): request eInfoExtensions and eInfoDescriptions
//    answer null-terminated text lists, one item per entry of the family (the
//    list length fixes the entry count); writers answer eInfoVersions with the
//    entry's null-terminated version tags; eInfoIsFbx answers a pointer to a
//    byte that is non-zero for the kit's FBX formats (null: not FBX). The lists
//    are not copied and must live as long as the process.
//  - create (manager, importer or exporter, sub-index, index): a new reader or
//    writer made with KFbxNew (the caller destroys it with KFbxDelete), or null.
//  - fill (option tree), may be null: adds the format's option groups; it runs
//    once per entry of the family, so it adds its groups only when absent.
// The built-in families (KFbxIOBuiltInFormats.h) are registered by the
// constructor. No locking: filled at manager construction, then read from the
// thread that uses the manager.

#include "interchange/base/memory/KPtrArray.h"

#include <cstdint>

class KFbxKitManager;
class KFbxImporter;
class KFbxExporter;
class KFbxReader;
class KFbxWriter;
class KFbxIOSettings;

using KFbxReaderCreateFunction = KFbxReader* (*)(KFbxKitManager* manager, KFbxImporter* importer, int subIndex,
                                                 int index);
using KFbxWriterCreateFunction = KFbxWriter* (*)(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex,
                                                 int index);
using KFbxIOInfoFunction = const void* (*)(int request, int subIndex);
using KFbxIOFillFunction = void (*)(KFbxIOSettings* settings);

// Shared fields of a reader or writer entry.
struct KFbxIOFormatEntry {
  const char* extension = nullptr;
  const char* description = nullptr;
  KFbxIOFillFunction fill = nullptr;
  int32_t firstIndex = 0;  // index of the first entry of the family
  bool isFbx = false;
  bool builtIn = false;
};

struct KFbxIOFormatReaderEntry : KFbxIOFormatEntry {
  KFbxReaderCreateFunction create = nullptr;
};

struct KFbxIOFormatWriterEntry : KFbxIOFormatEntry {
  const char* const* versions = nullptr;
  KFbxWriterCreateFunction create = nullptr;
};

class KFbxIOFormatRegistry {
public:
  enum EInfoRequest {
    eInfoExtensions = 0,
    eInfoDescriptions = 1,
    eInfoVersions = 2,
    eInfoCompatibility = 3,
    eInfoVersionLabels = 4,
    eInfoIsFbx = 0xFBFB
  };

  // Registers the built-in formats at once.
  KFbxIOFormatRegistry();
  KFbxIOFormatRegistry(const KFbxIOFormatRegistry&) = delete;
  KFbxIOFormatRegistry& operator=(const KFbxIOFormatRegistry&) = delete;
  ~KFbxIOFormatRegistry();

  void RegisterBuiltInFormats();
  // Appends one entry per extension of info; firstIndex -1 and count 0 for an
  // empty family. Registration stops at an entry that cannot be allocated.
  void RegisterReaderFamily(KFbxReaderCreateFunction create, KFbxIOInfoFunction info, int& firstIndex, int& count,
                            KFbxIOFillFunction fill);
  void RegisterWriterFamily(KFbxWriterCreateFunction create, KFbxIOInfoFunction info, int& firstIndex, int& count,
                            KFbxIOFillFunction fill);
  // Loads a shared library (UTF-8 path) exporting "CreateReader" and
  // "GetInfoReader" ("CreateWriter" and "GetInfoWriter") and registers them as
  // one family without fill function; nothing (-1, 0) when the library cannot
  // be loaded or lacks either entry. The library stays loaded.
  void RegisterReaderLibrary(const char* path, int& firstIndex, int& count);
  void RegisterWriterLibrary(const char* path, int& firstIndex, int& count);

  int GetReaderFormatCount() const { return mReaders.GetCount(); }
  int GetWriterFormatCount() const { return mWriters.GetCount(); }
  int GetNativeReaderFormat() const { return mNativeReader; }
  int GetNativeWriterFormat() const { return mNativeWriter; }
  // Index queries answer null / false outside [0, count).
  const char* GetReaderFormatDescription(int index) const;
  const char* GetWriterFormatDescription(int index) const;
  const char* GetReaderFormatExtension(int index) const;
  const char* GetWriterFormatExtension(int index) const;
  const char* const* GetWriterFormatVersions(int index) const;
  bool IsFbxReaderFormat(int index) const;
  bool IsFbxWriterFormat(int index) const;
  bool IsBuiltInReaderFormat(int index) const;
  bool IsBuiltInWriterFormat(int index) const;

  // The entry's create function with (manager, io, index - first index,
  // index); null outside the range or without create function.
  KFbxReader* CreateReader(KFbxKitManager* manager, KFbxImporter* importer, int index) const;
  KFbxWriter* CreateWriter(KFbxKitManager* manager, KFbxExporter* exporter, int index) const;

  // First entry whose extension / description equals the text ignoring
  // letter case; -1 when none.
  int FindReaderByExtension(const char* extension) const;
  int FindWriterByExtension(const char* extension) const;
  int FindReaderByDescription(const char* description) const;
  int FindWriterByDescription(const char* description) const;
  // By the text after the last '.' of the name: false for a null name or a
  // name without '.' (index untouched); otherwise index := the entry found or
  // -1, true when one was found.
  bool DetectReaderFormat(const char* fileName, int& index) const;
  bool DetectWriterFormat(const char* fileName, int& index) const;

  // Every entry's fill function, in index order, once per entry.
  void FillReaderIOSettings(KFbxIOSettings* settings) const;
  void FillWriterIOSettings(KFbxIOSettings* settings) const;

  const KFbxIOFormatReaderEntry* GetReaderEntry(int index) const;
  const KFbxIOFormatWriterEntry* GetWriterEntry(int index) const;

private:
  KPtrArray<KFbxIOFormatReaderEntry*> mReaders;
  KPtrArray<KFbxIOFormatWriterEntry*> mWriters;
  int32_t mNativeReader = -1;
  int32_t mNativeWriter = -1;
  bool mBuiltIn = false;
};

// Installs the manager's registry creation hook (also done automatically when
// this library is linked in; see KFbxIOFormatRegistry.cpp). Idempotent.
void KFbxIOInitialize();
