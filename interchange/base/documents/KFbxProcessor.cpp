/*
 * Walks the objects of a collection and copies the files they refer to into an output folder,
 * changing the references to match. Process calls BeginProcess, then ProcessObject for the
 * sources, then EndProcess, and the subclasses decide what happens to an object. The XRef copy
 * processors handle URL properties, with the user library variant narrowing the choice in
 * ShouldCopy. The shader dependency processor follows the include directives of a binding table's
 * files and rewrites them in the copies. Both put files in place through CopyBeside. Filters for
 * implementations and shading objects close the code.
 */
#include "interchange/base/documents/KFbxProcessor.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 5 MiB in bytes. A file of exactly this size is still read; one byte more makes ReadLimited fail.
constexpr size_t kShaderFileLimit = 5242880;
// ProcessFile gives up when its counter reaches this value, so the highest number it tries in a
// file name is 9997.
constexpr int kShaderMaxNumberedName = 9998;

// Find-or-create under the object's root; the default is written for the
// first object of the class or a new property.
KFbxProperty ProcessorProperty(KFbxObject* object, EKFbxBuiltInDataType type, const char* name, bool firstOfClass,
                               const void* value, int code) {
  bool found = false;
  KFbxProperty property =
      KFbxProperty::Create(object->RootProperty(), KFbxGetBuiltInDataType(type), name, "", true, &found);
  // A property that was already there keeps its value, except on the first object of the class,
  // where the default is written regardless.
  if (property.IsValid() && (firstOfClass || !found)) property.GetRef().SetValue(value, code);
  return property;
}

KFbxProperty ProcessorBool(KFbxObject* object, const char* name, bool firstOfClass, bool value) {
  return ProcessorProperty(object, eDTBool, name, firstOfClass, &value, eKFbxBool);
}

KFbxProperty ProcessorText(KFbxObject* object, const char* name, bool firstOfClass) {
  KString empty;
  return ProcessorProperty(object, eDTKString, name, firstOfClass, &empty, eKFbxString);
}

// SetValue needs a handle that is not const. The copied handle refers to the same property, so the
// write reaches the original.
void SetPropertyText(const KFbxProperty& property, const KString& text) {
  KFbxProperty target = property;
  target.SetValue(&text, eKFbxString);
}

// Splits at each bar and keeps empty parts: "a.png|b.png" gives two entries and "a.png|" gives
// "a.png" and an empty one. Empty text gives no entries at all.
std::vector<KString> SplitUrlList(const KString& text) {
  std::vector<KString> entries;
  if (text.IsEmpty()) return entries;
  const char* start = text.Text();
  for (const char* bar; (bar = std::strchr(start, '|'));) {
    entries.emplace_back(start, int(bar - start));
    start = bar + 1;
  }
  entries.emplace_back(start);
  return entries;
}

// Relative: no ":" and not starting with two slashes or two backslashes.
bool IsRelativeReference(const char* path) {
  // Null and anything with a colon, such as a drive letter or a URL scheme, are not relative. A
  // single leading slash or backslash is already enough to rule a path out below.
  if (!path || std::strchr(path, ':')) return false;
  return !((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\') || path[0] == '/' ||
           path[0] == '\\');
}

// The name a reference's copy takes under the output folder: a relative
// reference keeps its relative path unless, cleaned, it climbs out of the
// folder; then, like any other reference, it takes its file name.
KString CopyNameOf(const KString& entry) {
  // "maps/wood.png" stays as it is, whereas "../wood.png" would leave the output folder and
  // becomes "wood.png". The cleaned path only serves the test; the entry is answered as written.
  if (IsRelativeReference(entry.Text())) {
    const KString cleaned = KFbxCleanPath(entry.Text());
    if (!cleaned.IsEmpty() && cleaned != ".." && std::strncmp(cleaned.Text(), "../", 3) != 0) return entry;
  }
  return KFbxGetFileName(entry.Text());
}

bool IsSystemLibraryDocument(const KFbxDocument* document) {
  return document && document->Is(KFbxLibrary::ClassId()) &&
         static_cast<const KFbxLibrary*>(document)->IsSystemLibrary();
}

// On failure the text may hold the part read so far, so callers must look at the result first.
bool ReadLimited(const char* path, std::string& text) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[65536];
  bool ok = true;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 || text.size() + size_t(n) > kShaderFileLimit) {
      ok = false;
      break;
    }
    text.append(buffer, size_t(n));
  }
  close(fd);
  return ok;
}

// A link of another user (root aside) on the way to a copy: the copy would
// land where that user chose.
bool IsForeignLink(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself and not at its target. A path that does not exist is not a
  // link, which lets folders pass that are still to be created.
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0;
}

// The output folder and every folder of the copy's name below it that exists
// now: none may be another user's link.
bool FoldersAreOurs(const KString& folder, const KString& name) {
  // For the name "maps/wood/a.png" this tests the output folder, then "maps" and "maps/wood" below
  // it; the file itself is left to CopyReference.
  std::string path = KFbxCleanPath(folder.Text()).Text();
  if (IsForeignLink(path)) return false;
  const std::string parent = KFbxGetDirectory(KFbxCleanPath(name.Text()).Text()).Text();
  for (size_t start = 0; start < parent.size();) {
    const size_t end = std::min(parent.find('/', start), parent.size());
    path += "/" + parent.substr(start, end - start);
    if (IsForeignLink(path)) return false;
    start = end + 1;
  }
  return true;
}

// Answers false when either file cannot be opened.
bool SameContent(const char* a, const char* b) {
  FILE* files[2] = {std::fopen(a, "rb"), std::fopen(b, "rb")};
  bool same = files[0] && files[1];
  while (same) {
    char x[65536];
    char y[65536];
    const size_t n = std::fread(x, 1, sizeof x, files[0]);
    // Files of different length differ in the count of some block, so no separate size check is
    // needed.
    same = std::fread(y, 1, sizeof y, files[1]) == n && std::memcmp(x, y, n) == 0;
    if (n < sizeof x) break;
  }
  for (FILE* file : files)
    if (file) std::fclose(file);
  return same;
}

// Copies source to a new file beside destination (never through a link) and
// puts it at the destination's name: over what is there when replace is set,
// otherwise only where nothing is. With a time, the copy gets it as access
// and modification time. An empty or unreadable source, a failed write or a
// taken name leave nothing behind and answer false.
bool CopyBeside(const std::string& destination, const char* source, bool replace, const int64_t* time) {
  // The source is opened first, so an unreadable one fails before a temporary file exists.
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temporary;
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
    // The temporary file lies in the destination's own folder, so that the rename stays within one
    // file system. For "wood.png" in process 1234 the first try is ".wood.png.copy.1234.0".
    temporary = KFbxGetDirectory(destination.c_str()).Text() + std::string("/.") +
                KFbxGetFileName(destination.c_str()).Text() + ".copy." + std::to_string(getpid()) + "." +
                std::to_string(attempt);
    out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name that is taken is worth another number; other errors would come back with the
    // next one.
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    close(in);
    return false;
  }
  std::vector<char> block(1048576);
  bool copied = false;
  bool ok = true;
  for (ssize_t n; ok && (n = read(in, block.data(), block.size())) != 0;) {
    ok = n > 0;
    // write may take fewer bytes than asked for, so the rest of the block is offered again until
    // it is done.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t wrote = write(out, block.data() + done, size_t(n - done));
      ok = wrote > 0;
      done += ok ? wrote : 0;
    }
    // Stays false when the source has no bytes, which turns an empty source into a failure below.
    copied = copied || ok;
  }
  close(in);
  // Set after the last write, because writing would change the modification time again. Fractions
  // of a second are set to zero.
  if (ok && copied && time) {
    const timespec times[2] = {{time_t(*time), 0}, {time_t(*time), 0}};
    futimens(out, times);
  }
  // The data goes to disk before the file gets its final name, so that name does not stand for a
  // half-written copy.
  ok = ok && copied && fsync(out) == 0;
  // close comes first in the condition so that the descriptor is closed even when an earlier step
  // failed.
  ok = close(out) == 0 && ok;
  if (ok && replace) {
    ok = std::rename(temporary.c_str(), destination.c_str()) == 0;
  } else if (ok) {
    // Takes no name that is already there, a link included; a file system
    // without that rename takes the hard link instead.
    ok = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok && (errno == EINVAL || errno == ENOSYS)) ok = link(temporary.c_str(), destination.c_str()) == 0;
  }
  // Removes the leftover after a failure and the second name after a hard link; after a successful
  // rename there is nothing under this name and the call has no effect.
  unlink(temporary.c_str());
  return ok;
}

}  // namespace

// ---- KFbxProcessor -----------------------------------------------------------------

KFbxClassHandle KFbxProcessor::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxProcessor); }

KFbxProcessor* KFbxProcessor::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProcessor>(ClassId(), manager, name);
}

KFbxProcessor* KFbxProcessor::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProcessor>(ClassId(), container, name);
}

// The results of ProcessObject are not gathered, so one object that fails does not stop the rest.
bool KFbxProcessor::ProcessCollection(KFbxObject* collection) {
  if (!collection) return true;
  const KFbxProperty root = collection->RootProperty();
  // Counted each time: a processor may disconnect what it processed.
  for (int i = 0; i < root.CountSourceObjects(); ++i)
    ProcessObject(root.GetSourceObject(i));
  return true;
}

// EndProcess runs only after a BeginProcess that succeeded, and then whatever the collection's
// result was.
bool KFbxProcessor::Process(KFbxObject* collection) {
  if (!BeginProcess(collection)) return false;
  bool result = ProcessCollection(collection);
  EndProcess(collection);
  return result;
}

// ---- KFbxProcessorXRefCopy ---------------------------------------------------------

KFbxClassHandle KFbxProcessorXRefCopy::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxProcessorXRefCopy); }

KFbxProcessorXRefCopy* KFbxProcessorXRefCopy::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProcessorXRefCopy>(ClassId(), manager, name);
}

KFbxProcessorXRefCopy* KFbxProcessorXRefCopy::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProcessorXRefCopy>(ClassId(), container, name);
}

// Out of the box, files are copied even if an equal copy exists, they keep the source's time, and
// the properties are changed without recording their old values.
bool KFbxProcessorXRefCopy::ConstructProperties(bool firstOfClass) {
  KFbxProcessor::ConstructProperties(firstOfClass);
  OutputDirectory = ProcessorText(this, "OutputDirectory", firstOfClass);
  UpdateProperties = ProcessorBool(this, "UpdateProperties", firstOfClass, true);
  TrackUpdatedProperties = ProcessorBool(this, "TrackUpdatedProperties", firstOfClass, false);
  ForceCopy = ProcessorBool(this, "ForceCopy", firstOfClass, true);
  CopyFileTimes = ProcessorBool(this, "CopyFileTimes", firstOfClass, true);
  return true;
}

// Refuses an empty output folder. Whether creating the folder worked is judged by testing for it
// again.
bool KFbxProcessorXRefCopy::BeginProcess(KFbxObject*) {
  const KString folder = OutputDirectory.GetString();
  if (folder.IsEmpty()) return false;
  if (!KFbxFolderExists(folder.Text())) {
    KFbxDirectoryScanner scanner;
    scanner.OpenCreating(folder.Text());
  }
  return KFbxFolderExists(folder.Text());
}

// Picks properties whose data type is named "XRefUrl" and which have text. Subclasses call this
// first and narrow the choice further.
bool KFbxProcessorXRefCopy::ShouldCopy(KFbxObject*, const KFbxProperty& property) {
  if (!property.IsValid() || std::strcmp(property.GetDataType().GetName(), "XRefUrl") != 0) return false;
  return !property.GetString().IsEmpty();
}

bool KFbxProcessorXRefCopy::ProcessObject(KFbxObject* object) {
  if (!object) return true;
  for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
       property = object->GetNextProperty(property))
    if (ShouldCopy(object, property)) ProcessProperty(property);
  return true;
}

// With ForceCopy off, an existing copy counts as current when both time and size equal the
// source's. That depends on CopyFileTimes: without it the copy has the time of its making and
// normally looks outdated.
bool KFbxProcessorXRefCopy::NeedsFileCopy(const char* destination, const char* source) {
  if (ForceCopy.GetBool() || !KFbxFileExists(destination)) return true;
  if (KFbxGetFileModificationTime(destination) != KFbxGetFileModificationTime(source)) return true;
  return KFbxGetFileSize(destination) != KFbxGetFileSize(source);
}

void KFbxProcessorXRefCopy::PostCopyFailure(KFbxObject* object, const KFbxProperty& property, const KString& source,
                                            const KString& destination) {
  KFbxLogMsg* message =
      KFbxLogMsg::CreateError("{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".", "");
  if (!message) return;
  message->SetValue("object", object ? object->GetName() : "");
  message->SetValue("property", property.GetHierarchicalName().Text());
  message->SetValue("source", source.Text());
  message->SetValue("dest", destination.Text());
  SendMessage(message);
}

// Treats the text as a bar-separated list, handles the entries one by one and joins them again in
// the same order and number. With output folder "/out", the text "/a/x.png|maps/y.png" becomes
// "x.png|maps/y.png" once both resolve.
bool KFbxProcessorXRefCopy::ProcessProperty(const KFbxProperty& property) {
  if (!property.IsValid()) return true;
  KFbxObject* object = property.GetOwnerObject();
  const KString old = property.GetString();
  const KString folder = OutputDirectory.GetString();
  KString updated;
  const std::vector<KString> entries = SplitUrlList(old);
  for (size_t i = 0; i < entries.size(); ++i) {
    const KString& entry = entries[i];
    // An entry that cannot be resolved keeps its text and is reported to MissingUrlHandler if
    // there is one.
    KString newEntry = entry;
    KString source;
    if (KFbxResolveXRef(GetManager(), entry.Text(), object ? object->GetDocument() : nullptr, source)) {
      const KString name = CopyNameOf(entry);
      const KString destination = KFbxGetFullPath(folder.Text(), name.Text());
      // Stays true when no copy is needed, because the file is already at its destination.
      bool taken = true;
      if (destination != source && NeedsFileCopy(destination.Text(), source.Text())) {
        const ECopy copied = CopyReference(folder, name, destination, source);
        if (copied != eCopied) PostCopyFailure(object, property, source, destination);
        // Only a refusal keeps the old reference, since the destination then holds something else.
        // A copy that failed for another reason is reported as well, but the entry still takes the
        // new name.
        taken = copied != eRefused;
      }
      if (taken) newEntry = name;
    } else if (MissingUrlHandler) {
      MissingUrlHandler->MissingUrl(entry, property);
    }
    if (i > 0) updated += "|";
    updated += newEntry;
  }
  if (UpdateProperties.GetBool()) {
    // emplace does not replace an existing record, so processing the same property twice keeps the
    // text from before the first change, and that is what RevertPathModifications restores.
    if (TrackUpdatedProperties.GetBool() && object)
      mRecord[object].emplace(std::string(property.GetName().Text()), Tracked{property, old});
    SetPropertyText(property, updated);
  }
  return true;
}

// Separates a refusal, where the destination or a folder on the way is not this processor's to
// use, from a failure of the copying itself. ProcessProperty treats the two differently.
KFbxProcessorXRefCopy::ECopy KFbxProcessorXRefCopy::CopyReference(const KString& folder, const KString& name,
                                                                  const KString& destination, const KString& source) {
  // Tested before folders are created, so that none is created through such a link.
  if (!FoldersAreOurs(folder, name)) return eRefused;
  KFbxCreateFolders(destination.Text());
  // Tested again because more folders exist now than at the first test.
  if (!FoldersAreOurs(folder, name)) return eRefused;
  const std::string target = destination.Text();
  struct stat info {};
  bool replace = false;
  if (lstat(target.c_str(), &info) == 0) {
    // Only a file of this processor's own is replaced; a file of the user's
    // with the same bytes already is the copy.
    if (!S_ISREG(info.st_mode)) return eRefused;
    // A destination counts as this processor's own when it made that path earlier and the current
    // user still owns the file.
    replace = mMade.count(target) != 0 && info.st_uid == geteuid();
    if (!replace) return SameContent(target.c_str(), source.Text()) ? eCopied : eRefused;
  }
  const int64_t time = KFbxGetFileModificationTime(source.Text());
  if (!CopyBeside(target, source.Text(), replace, CopyFileTimes.GetBool() ? &time : nullptr)) return eFailed;
  // Remembered only after success, so a later reference to the same destination may replace the
  // file.
  mMade.insert(target);
  return eCopied;
}

// Puts back the texts that ProcessProperty recorded; without TrackUpdatedProperties there is no
// record and nothing changes. The copied files stay in place.
void KFbxProcessorXRefCopy::RevertPathModifications() {
  for (auto& [object, properties] : mRecord)
    for (auto& [name, tracked] : properties)
      SetPropertyText(tracked.property, tracked.previous);
}

// ---- KFbxProcessorXRefCopyUserLibrary ------------------------------------------

KFbxClassHandle KFbxProcessorXRefCopyUserLibrary::ClassId() {
  return KFbxKernelClassId(eKFbxClass_KFbxProcessorXRefCopyUserLibrary);
}

KFbxProcessorXRefCopyUserLibrary* KFbxProcessorXRefCopyUserLibrary::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProcessorXRefCopyUserLibrary>(ClassId(), manager, name);
}

KFbxProcessorXRefCopyUserLibrary* KFbxProcessorXRefCopyUserLibrary::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProcessorXRefCopyUserLibrary>(ClassId(), container, name);
}

// With these defaults, relative references are copied unless they belong to a system library, and
// other references are left alone.
bool KFbxProcessorXRefCopyUserLibrary::ConstructProperties(bool firstOfClass) {
  KFbxProcessorXRefCopy::ConstructProperties(firstOfClass);
  CopyAllAssets = ProcessorBool(this, "CopyAllAssets", firstOfClass, false);
  CopyExternalAssets = ProcessorBool(this, "CopyExternalAssets", firstOfClass, true);
  CopyAbsoluteUrlAssets = ProcessorBool(this, "CopyAbsoluteUrlAssets", firstOfClass, false);
  return true;
}

// Decides in a fixed order: the base test, then CopyAllAssets, then the kind of reference, then
// where the object comes from. An earlier answer settles the matter, so CopyAllAssets also
// overrides the system library exceptions.
bool KFbxProcessorXRefCopyUserLibrary::ShouldCopy(KFbxObject* object, const KFbxProperty& property) {
  if (!KFbxProcessorXRefCopy::ShouldCopy(object, property)) return false;
  if (CopyAllAssets.GetBool()) return true;
  const KString text = property.GetString();
  if (text.IsEmpty()) return false;
  // The test looks at the property's whole text, so a list with one absolute entry counts as
  // absolute.
  if (!IsRelativeReference(text.Text())) return CopyAbsoluteUrlAssets.GetBool();
  KFbxDocument* document = object ? object->GetDocument() : nullptr;
  KString resolved;
  // With external assets off, a relative reference is copied only if it resolves to a file now.
  if (!CopyExternalAssets.GetBool()) return KFbxResolveXRef(GetManager(), text.Text(), document, resolved);
  if (IsSystemLibraryDocument(document)) return false;
  const KString name = property.GetName();
  const KFbxDataType type = property.GetDataType();
  // Follows the chain of objects this one was instanced from. If one of them lives in a system
  // library and its property of the same name and type resolves there, the file belongs to that
  // library and is not copied. The walk ends at the first source without such a property.
  for (KFbxObject* source = object ? object->GetInstanceSource() : nullptr; source;
       source = source->GetInstanceSource()) {
    const KFbxProperty same = source->FindPropertyOfType(name.Text(), type);
    if (!same.IsValid()) break;
    KFbxDocument* sourceDocument = source->GetDocument();
    if (IsSystemLibraryDocument(sourceDocument) &&
        KFbxResolveXRef(GetManager(), same.GetString().Text(), sourceDocument, resolved))
      return false;
  }
  return true;
}

// ---- KFbxProcessorShaderDependency -----------------------------------------------

KFbxClassHandle KFbxProcessorShaderDependency::ClassId() {
  return KFbxKernelClassId(eKFbxClass_KFbxProcessorShaderDependency);
}

KFbxProcessorShaderDependency* KFbxProcessorShaderDependency::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProcessorShaderDependency>(ClassId(), manager, name);
}

KFbxProcessorShaderDependency* KFbxProcessorShaderDependency::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProcessorShaderDependency>(ClassId(), container, name);
}

bool KFbxProcessorShaderDependency::ConstructProperties(bool firstOfClass) {
  KFbxProcessor::ConstructProperties(firstOfClass);
  RootProcessPath = ProcessorText(this, "RootProcessPath", firstOfClass);
  CleanupOnDestroy = ProcessorBool(this, "CleanupOnDestroy", firstOfClass, true);
  AdditionalIncludePaths = ProcessorText(this, "AdditionalIncludePaths", firstOfClass);
  return true;
}

// Cleanup reads properties of this object, so it has to run before the base class destroys it.
void KFbxProcessorShaderDependency::Destroy(bool recursive, bool dependents) {
  if (CleanupOnDestroy.IsValid() && CleanupOnDestroy.GetBool()) Cleanup();
  KFbxProcessor::Destroy(recursive, dependents);
}

// Null and the empty string both hash to 0. The arithmetic is unsigned and wraps at 32 bits, which
// is well defined.
uint32_t KFbxProcessorShaderDependency::HashPath(const char* text) {
  uint32_t h = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    // The byte is sign-extended explicitly, so the hash does not depend on whether plain char is
    // signed: byte 0xE9 adds -23 modulo 2^32.
    h = (h + uint32_t(int32_t(static_cast<signed char>(*p)))) * 1025u;
    h ^= h >> 16;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

// Deletes the working folder only if this processor made it and RootProcessPath still names it; a
// folder set by a caller is left with its files.
void KFbxProcessorShaderDependency::Cleanup() {
  const KString root = RootProcessPath.GetString();
  if (root.IsEmpty()) return;
  // Both sides are cleaned because the property has a trailing slash and the remembered folder has
  // none.
  if (!mMadeFolder.empty() && KFbxCleanPath(root.Text()) == KFbxCleanPath(mMadeFolder.c_str())) {
    struct stat info {};
    // Only the folder itself, never what a link in its place points to.
    if (lstat(mMadeFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) KFbxDeleteFolder(mMadeFolder.c_str(), true);
    mMadeFolder.clear();
  }
  // Emptied so that the next ProcessObject makes a new folder instead of using one that is gone.
  SetPropertyText(RootProcessPath, KString());
}

// Looks for an include below the folders of the files now being processed, first under its full
// relative name and then under its bare file name. Absolute names are taken as they are or not at
// all, and out is set only on success.
bool KFbxProcessorShaderDependency::ResolveInclude(const std::string& name, std::string& out) const {
  auto exists = [](const std::string& path) { return KFbxFileExists(path.c_str()) || KFbxFolderExists(path.c_str()); };
  if (name.empty()) return false;
  if (name[0] == '/') {
    if (!exists(name)) return false;
    out = name;
    return true;
  }
  // mRoots starts with the outermost file, so when several folders hold the name, the one of the
  // file listed in the binding table is preferred over that of a nested include.
  auto tryRoots = [&](const std::string& relative) {
    for (const auto& root : mRoots) {
      const KString candidate = KFbxGetFullPath(root.second.c_str(), relative.c_str());
      if (!candidate.IsEmpty() && exists(candidate.Text())) {
        out = candidate.Text();
        return true;
      }
    }
    return false;
  };
  if (tryRoots(name)) return true;
  const KString bare = KFbxGetFileName(name.c_str());
  // The second round is skipped when the name had no folder part, since it would repeat the first.
  return bare != name.c_str() && tryRoots(bare.Text());
}

// Ignores anything but binding tables. For a table it copies the described files with their
// includes and then writes the paths of the copies into DescAbsoluteURL; on a failure that
// property keeps its old text.
bool KFbxProcessorShaderDependency::ProcessObject(KFbxObject* object) {
  if (!object || !object->Is(KFbxKernelClassId(eKFbxClass_KFbxBindingTable))) return true;
  if (RootProcessPath.GetString().IsEmpty()) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is unset or not absolute is replaced by "/tmp".
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    folder += "/fbx.shader.temp." + std::to_string(GetUniqueId()) + "." + std::to_string(getpid()) + ".XXXXXX";
    // mkdtemp replaces the six X characters in place and creates a new folder for this user alone.
    // If it fails, the property stays empty and the method answers false below.
    if (mkdtemp(folder.data())) {
      mMadeFolder = folder;
      // The trailing slash is needed because ProcessFile joins the root and the file name by plain
      // concatenation.
      SetPropertyText(RootProcessPath, KString((folder + "/").c_str()));
    }
  }
  const KString root = RootProcessPath.GetString();
  if (root.IsEmpty()) return false;
  if (!KFbxFolderExists(root.Text()) && !KFbxCreateFolders((KString(root) + "/").Text())) return false;
  // The records belong to one binding table, so a file shared by two tables is copied once for
  // each.
  mProcessed.clear();
  mProcessedOrder.clear();
  mRoots.clear();
  KFbxProperty description = object->FindPropertyByName("DescAbsoluteURL");
  const KString value = description.IsValid() ? description.GetString() : KString();
  if (value.IsEmpty()) return false;
  const std::vector<KString> entries = SplitUrlList(value);
  // In the loop ProcessFile stands on the left of the condition, so the remaining entries are
  // still processed after one has failed.
  bool ok = true;
  for (const KString& entry : entries)
    ok = ProcessFile(entry.Text()) && ok;
  if (!ok) return false;
  // The listed files come first in their old order, followed by the includes found on the way. If
  // "a.fx|b.fx" is listed and a.fx includes c.h, the result is the copies of a.fx, b.fx and c.h,
  // although c.h was processed before b.fx.
  KString rebuilt;
  std::vector<std::string> listed;
  for (const KString& entry : entries) {
    const auto found = mProcessed.find(entry.Text());
    if (found == mProcessed.end()) continue;
    if (!rebuilt.IsEmpty()) rebuilt += "|";
    rebuilt += found->second.c_str();
    listed.push_back(found->second);
  }
  for (const std::string& source : mProcessedOrder) {
    const std::string& copy = mProcessed[source];
    // Skips the copies already written by the first loop.
    if (std::find(listed.begin(), listed.end(), copy) != listed.end()) continue;
    rebuilt += "|";
    rebuilt += copy.c_str();
  }
  SetPropertyText(description, rebuilt);
  return true;
}

// Copies one file into the working folder, then does the same for its includes, and finally points
// the directives in the copy at the new names.
bool KFbxProcessorShaderDependency::ProcessFile(const char* path) {
  if (!path) return false;
  if (mProcessed.count(path)) return true;
  if (!KFbxFileExists(path)) return false;
  const KString root = RootProcessPath.GetString();
  const KString name = KFbxGetFileName(path);
  const KString base = KFbxGetFileName(path, false);
  const KString extension = KFbxGetExtension(path);
  KString destination = root + name;
  // Files from different folders may share a name, so a number is put before the extension until a
  // free name is found: "util.h", then "util1.h", then "util2.h".
  for (int k = 1; KFbxFileExists(destination.Text()) || KFbxFolderExists(destination.Text()); ++k) {
    if (k >= kShaderMaxNumberedName) return false;
    destination = root + base + KString(std::to_string(k).c_str()) + "." + extension;
  }
  if (!CopyBeside(destination.Text(), path, false, nullptr)) return false;
  // Recorded before the includes are followed. Two files that include each other would otherwise
  // recurse without end, and the rewriting needs the destination as well.
  mProcessed[path] = destination.Text();
  mProcessedOrder.emplace_back(path);
  // Makes the file's own folder searchable while its includes are resolved; the entry is removed
  // again at the end.
  mRoots.emplace_back(path, KFbxGetParentPath(path).Text());
  std::vector<Include> includes;
  bool result = true;
  // False when the file cannot be read within the limit or an include is not found. That does not
  // fail the file, since its copy is already in place.
  const bool collected = CollectIncludes(path, includes);
  if (collected && !includes.empty()) {
    for (const Include& include : includes)
      result = ProcessFile(include.path.Text()) && result;
    // Runs after the includes are copied, because only then are the names of their copies known.
    if (result) RewriteIncludes(path, destination.Text(), includes);
  } else {
    RewriteIncludes(path, destination.Text(), includes);
  }
  // Removes just this file's entry, so the folders of the files that include it stay searchable
  // for their remaining includes.
  for (auto at = mRoots.begin(); at != mRoots.end(); ++at)
    if (at->first == path) {
      mRoots.erase(at);
      break;
    }
  return result;
}

// Scans the text without parsing the language, so a directive inside a comment or an inactive
// block counts too. The first include that cannot be resolved ends the scan with false.
bool KFbxProcessorShaderDependency::CollectIncludes(const char* path, std::vector<Include>& includes) {
  std::string text;
  if (!path || !ReadLimited(path, text)) return false;
  static const char kDirective[] = "#include";
  for (size_t i = 0; i + 8 < text.size();) {
    if (text.compare(i, 8, kDirective) != 0) {
      ++i;
      continue;
    }
    const size_t open = text.find_first_of("<\"", i + 7);
    // The closing mark depends on the opening one: a greater-than sign for an angle bracket, a
    // second quote for a quote.
    const size_t close =
        open == std::string::npos ? std::string::npos : text.find(text[open] == '<' ? '>' : '"', open + 1);
    if (close == std::string::npos) {
      i += 8;
      continue;
    }
    std::string resolved;
    if (!ResolveInclude(text.substr(open + 1, close - open - 1), resolved)) return false;
    // Keeps the directive exactly as written, from the hash to the closing mark, because
    // RewriteIncludes searches the text for it literally.
    includes.push_back(Include{KString(text.substr(i, close + 1 - i).c_str()), KString(resolved.c_str()), KString()});
    i = close + 1;
  }
  return true;
}

// Works out the replacements first and then reads the source; the copy is opened only when both
// have succeeded, so an early failure leaves it as a plain copy.
bool KFbxProcessorShaderDependency::RewriteIncludes(const char* source, const char* copy,
                                                    const std::vector<Include>& includes) {
  const KString root = RootProcessPath.GetString();
  std::vector<std::pair<std::string, std::string>> replacements;
  for (const Include& include : includes) {
    const auto found = mProcessed.find(include.path.Text());
    if (found == mProcessed.end()) return false;
    // Cuts the root off the path of the copy: root "/tmp/x/" has 7 characters, so "/tmp/x/util1.h"
    // leaves "util1.h".
    const KString relative =
        KFbxCleanPath(found->second.substr(std::min(found->second.size(), size_t(root.GetLen()))).c_str());
    // Angle brackets become quotes too, so that the compiler looks beside the including file,
    // where the copies lie.
    replacements.emplace_back(include.directive.Text(), std::string("#include \"") + relative.Text() + "\"");
  }
  std::string text;
  if (!source || !copy || !ReadLimited(source, text)) return false;
  for (const auto& [directive, replacement] : replacements) {
    if (directive == replacement || directive.empty()) continue;
    // The search goes on behind the inserted text, so that a replacement is not searched again.
    for (size_t at = text.find(directive); at != std::string::npos; at = text.find(directive, at + replacement.size()))
      text.replace(at, directive.size(), replacement);
  }
  // The copy this processor made: rewritten in place, never through a link.
  const int out = open(copy, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) return false;
  bool written = true;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = write(out, text.data() + done, text.size() - done);
    written = n > 0;
    done += written ? size_t(n) : 0;
  }
  // close is called first so that it happens even after a failed write, and its own error counts
  // as a failure.
  return close(out) == 0 && written;
}

// ---- Filters ----------------------------------------------------------------------

KFbxImplementationFilter::KFbxImplementationFilter(const char* renderApi, const char* renderApiVersion,
                                                   const char* shadingLanguage, const char* shadingLanguageVersion)
    : RenderApi(renderApi ? renderApi : "*"),
      RenderApiVersion(renderApiVersion ? renderApiVersion : "*"),
      ShadingLanguage(shadingLanguage ? shadingLanguage : "*"),
      ShadingLanguageVersion(shadingLanguageVersion ? shadingLanguageVersion : "*") {}

// Accepts an implementation when all four texts fit. "*", which the constructor also uses for
// null, fits anything; other texts must be equal exactly, so an empty one fits only an empty
// property.
bool KFbxImplementationFilter::Accept(const KFbxObject* object) const {
  if (!object || !object->Is(KFbxKernelClassId(eKFbxClass_KFbxImplementation))) return false;
  const std::pair<const KString*, const char*> criteria[] = {{&RenderApi, "RenderAPI"},
                                                             {&RenderApiVersion, "RenderAPIVersion"},
                                                             {&ShadingLanguage, "ShaderLanguage"},
                                                             {&ShadingLanguageVersion, "ShaderLanguageVersion"}};
  for (const auto& [wanted, name] : criteria) {
    if (*wanted == "*") continue;
    const KFbxProperty property = object->FindPropertyByName(name);
    if (!property.IsValid() || property.GetString() != *wanted) return false;
  }
  return true;
}

// The test behind the library's asset count, its asset index and AddShadingObject, so these three
// agree on what an asset is.
bool KFbxIsShadingObject(const KFbxObject* object) {
  return object && (object->Is(KFbxKernelClassId(eKFbxClass_KFbxLight)) ||
                    object->Is(KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial)) ||
                    object->Is(KFbxKernelClassId(eKFbxClass_KFbxTexture)));
}

// Joins the class matches into one criterion that accepts an object of any listed class. The
// caller owns the returned reference.
KFbxMatchCriterion* KFbxShadingObjectCriteria() {
  const EKFbxKernelClass rows[] = {eKFbxClass_KFbxLight, eKFbxClass_KFbxSurfaceMaterial, eKFbxClass_KFbxTexture,
                                   eKFbxClass_KFbxEnvironment};
  KFbxMatchCriterion* result = nullptr;
  for (EKFbxKernelClass row : rows) {
    KFbxMatchCriterion* match = KFbxClassMatch::GetCached(KFbxKernelClassId(row));
    if (!match) {
      // The partial result is released before giving up, as nobody else holds this reference.
      if (result) result->Release();
      return nullptr;
    }
    if (!result) {
      result = match;
      continue;
    }
    // The second argument true asks for "or". The new criterion takes the place of both inputs,
    // whose references are released right after, also when combining failed.
    KFbxMatchCriterion* combined = KFbxMatchCriterion::CreateAndOr(result, true, match);
    result->Release();
    match->Release();
    result = combined;
    if (!result) return nullptr;
  }
  return result;
}
