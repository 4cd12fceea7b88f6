/*
 * Keeps one list of reader entries and one of writer entries, and answers lookups and creates
 * readers and writers from them by index. The constructor fills both lists from the built-in
 * families; later families and shared libraries are appended through the same RegisterFamily
 * template, so existing indexes do not move. Each entry remembers where its family starts, from
 * which the create calls derive the sub-index. The code also installs the hooks through which a
 * manager gets its registry and a format is chosen for a file name; they must be in place before a
 * manager is built.
 */
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxXRefManager.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxBufferedFile.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxUIImporter.h"

#include <cstring>
#include <dlfcn.h>

namespace {

template <typename Entry> const Entry* EntryAt(const KPtrArray<Entry*>& list, int index) {
  return index >= 0 && index < list.GetCount() ? list.GetAt(index) : nullptr;
}

// A field of the entry at index; the field's zero value outside the list.
template <typename Entry, typename Owner, typename T>
T FieldAt(const KPtrArray<Entry*>& list, int index, T Owner::*field) {
  const Entry* entry = EntryAt(list, index);
  // T{} is null for the text fields and false for the flags. Owner is a separate parameter because
  // most fields are members of the base KFbxIOFormatEntry, not of the derived entry type.
  return entry ? entry->*field : T{};
}

// Searches in registration order, so when two entries carry the same text the one registered first
// wins. The member pointer picks the text to compare, extension or description.
template <typename Entry>
int FindEntry(const KPtrArray<Entry*>& list, const char* text, const char* KFbxIOFormatEntry::*field) {
  for (int i = 0; i < list.GetCount(); ++i)
    if (KFbxCompareIgnoreCase(list.GetAt(i)->*field, text) == 0) return i;
  return -1;
}

// Entries of one family: extra (entry, sub-index) fills the kind's own fields.
template <typename Entry, typename Create, typename Extra>
void RegisterFamily(KPtrArray<Entry*>& list, Create create, KFbxIOInfoFunction info, KFbxIOFillFunction fill,
                    bool builtIn, int& firstIndex, int& count, Extra extra) {
  firstIndex = -1;
  count = 0;
  if (!info) return;
  auto* extensions = static_cast<const char* const*>(info(KFbxIOFormatRegistry::eInfoExtensions, 0));
  auto* descriptions = static_cast<const char* const*>(info(KFbxIOFormatRegistry::eInfoDescriptions, 0));
  if (!extensions) return;
  // The list length before the first append is the index of the family's first entry. With five
  // readers present, a family of two extensions gets entries 5 and 6, both with firstIndex 5, and
  // the caller receives first index 5 and count 2.
  int family = list.GetCount();
  // A description list shorter than the extension list (a library's) is
  // not read past its end.
  bool descriptionsEnded = !descriptions;
  for (int i = 0; extensions[i]; ++i) {
    descriptionsEnded = descriptionsEnded || !descriptions[i];
    auto* isFbx = static_cast<const unsigned char*>(info(KFbxIOFormatRegistry::eInfoIsFbx, i));
    Entry* entry = KFbxNew<Entry>();
    if (!entry) return;
    entry->extension = extensions[i];
    entry->description = descriptionsEnded ? nullptr : descriptions[i];
    entry->create = create;
    entry->fill = fill;
    entry->firstIndex = family;
    entry->isFbx = isFbx && *isFbx != 0;
    entry->builtIn = builtIn;
    extra(*entry, i);
    // A failed append leaves the entry outside the list, where FreeAll would not reach it, so it
    // is deleted here. Entries added earlier stay registered, and firstIndex and count describe
    // just those.
    if (list.Add(entry) < 0) {
      KFbxDelete(entry);
      return;
    }
    if (firstIndex == -1) firstIndex = list.GetCount() - 1;
    ++count;
  }
}

// Only the text after the last '.' counts: "scene.v2.obj" looks up "obj", and the dot itself is
// left out of the comparison.
template <typename Entry> bool DetectFormat(const KPtrArray<Entry*>& list, const char* fileName, int& index) {
  if (!fileName) return false;
  const char* dot = std::strrchr(fileName, '.');
  if (!dot) return false;
  index = FindEntry(list, dot + 1, &KFbxIOFormatEntry::extension);
  return index != -1;
}

template <typename Entry> void FillAll(const KPtrArray<Entry*>& list, KFbxIOSettings* settings) {
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetAt(i)->fill) list.GetAt(i)->fill(settings);
}

template <typename Entry> void FreeAll(KPtrArray<Entry*>& list) {
  for (int i = 0; i < list.GetCount(); ++i)
    KFbxDelete(list.GetAt(i));
  list.Clear();
}

// Loads a format library and hands its two entries to registerFamily; first
// -1 and count 0 when it cannot be loaded or lacks either entry.
template <typename Create, typename Register> void RegisterLibrary(const char* path, const char* createName,
                                                                   const char* infoName, int& firstIndex, int& count,
                                                                   Register registerFamily) {
  firstIndex = -1;
  count = 0;
  // RTLD_NOW resolves the library's functions here, so a library with an unresolved one fails to
  // load instead of failing at a later call. RTLD_LOCAL keeps its names out of the global scope,
  // which matters because format libraries export the same entry names.
  void* library = path && *path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!library) return;
  auto create = reinterpret_cast<Create>(dlsym(library, createName));
  auto info = reinterpret_cast<KFbxIOInfoFunction>(dlsym(library, infoName));
  // The handle is not closed after registration, because the entries keep pointers to the
  // library's code and texts.
  if (create && info) registerFamily(create, info);
}

// The manager's hooks take both functions, so a registry made with KFbxNew is also freed with
// KFbxDelete.
KFbxIOFormatRegistry* NewRegistry() { return KFbxNew<KFbxIOFormatRegistry>(); }
void DeleteRegistry(KFbxIOFormatRegistry* registry) { KFbxDelete(registry); }

// A null name, a name without '.' or an unknown extension falls back to the native FBX format,
// which is -1 when no FBX entry was registered. A failed detection may set index to -1, but index
// is returned only after a match.
int FormatForFile(const KFbxIOFormatRegistry* registry, const char* fileName, bool writer) {
  int index = -1;
  if (writer) return registry->DetectWriterFormat(fileName, index) ? index : registry->GetNativeWriterFormat();
  return registry->DetectReaderFormat(fileName, index) ? index : registry->GetNativeReaderFormat();
}

bool IsFbxWriterFormat(const KFbxIOFormatRegistry* registry, int index) { return registry->IsFbxWriterFormat(index); }

// Linking this library in installs the hooks before main; a program that
// builds managers during static initialisation calls KFbxIOInitialize first.
const bool kInitialized = (KFbxIOInitialize(), true);

}  // namespace

void KFbxIOInitialize() {
  KFbxSetIOFormatRegistryHooks(&NewRegistry, &DeleteRegistry);
  const KFbxIOFormatQueries queries = {&FormatForFile, &IsFbxWriterFormat};
  KFbxSetIOFormatQueries(&queries);
  KFbxInstallXRefHooks();
  KFbxInstallFileFactories();
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxIOSettings, &KFbxCreateObjectOf<KFbxIOSettings>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxImporter, &KFbxCreateObjectOf<KFbxImporter>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxExporter, &KFbxCreateObjectOf<KFbxExporter>);
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIImporter, &KFbxCreateObjectOf<KFbxUIImporter>);
}

KFbxIOFormatRegistry::KFbxIOFormatRegistry() {
  (void)kInitialized;
  RegisterBuiltInFormats();
}

KFbxIOFormatRegistry::~KFbxIOFormatRegistry() {
  FreeAll(mReaders);
  FreeAll(mWriters);
}

// Appends without clearing the lists, so a call after the constructor's would enter the built-in
// formats a second time and move the native indexes to the new FBX entries.
void KFbxIOFormatRegistry::RegisterBuiltInFormats() {
  mNativeReader = -1;
  mNativeWriter = -1;
  // RegisterFamily copies this flag into the entries it makes; it is cleared at the end so that
  // families registered later do not count as built in.
  mBuiltIn = true;
  int first = -1, count = 0;
  const KFbxBuiltInFamily* readers = KFbxGetBuiltInReaderFamilies();
  for (int f = 0; f < eKFbxBuiltInReaderCount; ++f) {
    RegisterReaderFamily(readers[f].createReader, readers[f].info, first, count, readers[f].fill);
    // The call above has just set first; it is -1 when the family yielded no entry, and the native
    // index then stays -1. During construction the FBX readers go into an empty list, which makes
    // the native reader 0.
    if (f == eKFbxBuiltInFbxReaders && first >= 0) mNativeReader = first;
  }
  const KFbxBuiltInFamily* writers = KFbxGetBuiltInWriterFamilies();
  for (int f = 0; f < eKFbxBuiltInWriterCount; ++f) {
    RegisterWriterFamily(writers[f].createWriter, writers[f].info, first, count, writers[f].fill);
    if (f == eKFbxBuiltInFbx7Writers && first >= 0) mNativeWriter = first;
  }
  // The 3DS writer, found by its extension; the 3DS library installs its maker.
  const KFbxExtraFormatRecord& writer3ds = KFbxGetExtraFormatRecords()[eKFbxExtra3dsWriter];
  // Runs while mBuiltIn is still true, so this writer counts as built in, and after the other
  // families, so their indexes do not depend on it.
  RegisterWriterFamily(writer3ds.createWriter, writer3ds.info, first, count, writer3ds.fillWriter);
  mBuiltIn = false;
}

void KFbxIOFormatRegistry::RegisterReaderFamily(KFbxReaderCreateFunction create, KFbxIOInfoFunction info,
                                                int& firstIndex, int& count, KFbxIOFillFunction fill) {
  RegisterFamily(mReaders, create, info, fill, mBuiltIn, firstIndex, count, [](KFbxIOFormatReaderEntry&, int) {});
}

void KFbxIOFormatRegistry::RegisterWriterFamily(KFbxWriterCreateFunction create, KFbxIOInfoFunction info,
                                                int& firstIndex, int& count, KFbxIOFillFunction fill) {
  // Version tags belong to a single entry, so info is asked again for each sub-index.
  // RegisterFamily calls this function only after its null check of info.
  RegisterFamily(mWriters, create, info, fill, mBuiltIn, firstIndex, count,
                 [info](KFbxIOFormatWriterEntry& entry, int sub) {
                   entry.versions = static_cast<const char* const*>(info(eInfoVersions, sub));
                 });
}

void KFbxIOFormatRegistry::RegisterReaderLibrary(const char* path, int& firstIndex, int& count) {
  RegisterLibrary<KFbxReaderCreateFunction>(path, "CreateReader", "GetInfoReader", firstIndex, count,
                                            [&](KFbxReaderCreateFunction create, KFbxIOInfoFunction info) {
                                              RegisterReaderFamily(create, info, firstIndex, count, nullptr);
                                            });
}

void KFbxIOFormatRegistry::RegisterWriterLibrary(const char* path, int& firstIndex, int& count) {
  RegisterLibrary<KFbxWriterCreateFunction>(path, "CreateWriter", "GetInfoWriter", firstIndex, count,
                                            [&](KFbxWriterCreateFunction create, KFbxIOInfoFunction info) {
                                              RegisterWriterFamily(create, info, firstIndex, count, nullptr);
                                            });
}

// The entry stays owned by the registry. Entries are allocated one by one, so registering more
// formats does not move them, and the pointer holds until the registry is destroyed.
const KFbxIOFormatReaderEntry* KFbxIOFormatRegistry::GetReaderEntry(int index) const {
  return EntryAt(mReaders, index);
}

const KFbxIOFormatWriterEntry* KFbxIOFormatRegistry::GetWriterEntry(int index) const {
  return EntryAt(mWriters, index);
}

const char* KFbxIOFormatRegistry::GetReaderFormatDescription(int index) const {
  return FieldAt(mReaders, index, &KFbxIOFormatEntry::description);
}

const char* KFbxIOFormatRegistry::GetWriterFormatDescription(int index) const {
  return FieldAt(mWriters, index, &KFbxIOFormatEntry::description);
}

const char* KFbxIOFormatRegistry::GetReaderFormatExtension(int index) const {
  return FieldAt(mReaders, index, &KFbxIOFormatEntry::extension);
}

const char* KFbxIOFormatRegistry::GetWriterFormatExtension(int index) const {
  return FieldAt(mWriters, index, &KFbxIOFormatEntry::extension);
}

const char* const* KFbxIOFormatRegistry::GetWriterFormatVersions(int index) const {
  return FieldAt(mWriters, index, &KFbxIOFormatWriterEntry::versions);
}

bool KFbxIOFormatRegistry::IsFbxReaderFormat(int index) const {
  return FieldAt(mReaders, index, &KFbxIOFormatEntry::isFbx);
}

bool KFbxIOFormatRegistry::IsFbxWriterFormat(int index) const {
  return FieldAt(mWriters, index, &KFbxIOFormatEntry::isFbx);
}

bool KFbxIOFormatRegistry::IsBuiltInReaderFormat(int index) const {
  return FieldAt(mReaders, index, &KFbxIOFormatEntry::builtIn);
}

bool KFbxIOFormatRegistry::IsBuiltInWriterFormat(int index) const {
  return FieldAt(mWriters, index, &KFbxIOFormatEntry::builtIn);
}

// The create function gets the place within the family as well as the global index: for entry 6 of
// a family that starts at 5 it receives sub-index 1 and index 6.
KFbxReader* KFbxIOFormatRegistry::CreateReader(KFbxKitManager* manager, KFbxImporter* importer, int index) const {
  auto* entry = GetReaderEntry(index);
  return entry && entry->create ? entry->create(manager, importer, index - entry->firstIndex, index) : nullptr;
}

KFbxWriter* KFbxIOFormatRegistry::CreateWriter(KFbxKitManager* manager, KFbxExporter* exporter, int index) const {
  auto* entry = GetWriterEntry(index);
  return entry && entry->create ? entry->create(manager, exporter, index - entry->firstIndex, index) : nullptr;
}

int KFbxIOFormatRegistry::FindReaderByExtension(const char* extension) const {
  return FindEntry(mReaders, extension, &KFbxIOFormatEntry::extension);
}

int KFbxIOFormatRegistry::FindWriterByExtension(const char* extension) const {
  return FindEntry(mWriters, extension, &KFbxIOFormatEntry::extension);
}

int KFbxIOFormatRegistry::FindReaderByDescription(const char* description) const {
  return FindEntry(mReaders, description, &KFbxIOFormatEntry::description);
}

int KFbxIOFormatRegistry::FindWriterByDescription(const char* description) const {
  return FindEntry(mWriters, description, &KFbxIOFormatEntry::description);
}

bool KFbxIOFormatRegistry::DetectReaderFormat(const char* fileName, int& index) const {
  return DetectFormat(mReaders, fileName, index);
}

bool KFbxIOFormatRegistry::DetectWriterFormat(const char* fileName, int& index) const {
  return DetectFormat(mWriters, fileName, index);
}

void KFbxIOFormatRegistry::FillReaderIOSettings(KFbxIOSettings* settings) const { FillAll(mReaders, settings); }

void KFbxIOFormatRegistry::FillWriterIOSettings(KFbxIOSettings* settings) const { FillAll(mWriters, settings); }
