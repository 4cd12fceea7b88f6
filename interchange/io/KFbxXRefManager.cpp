/*
 * Finds files that documents refer to by paths that may no longer hold. The object owns a table of
 * named project folders; for a relative path, lookups try the folders from the document's info
 * first and then the projects in table order. ResolvePath wants the exact file, while
 * FindMatchingFile accepts a name that begins with the given text. The static helpers work without
 * the table, and the hooks at the end offer its operations as plain functions.
 */
#include "interchange/io/KFbxXRefManager.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProperty.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

const char* const KFbxXRefManager::sTemporaryFileProject = "TemporaryFileProject";
const char* const KFbxXRefManager::sConfigurationProject = "ConfigurationProject";
const char* const KFbxXRefManager::sLocalizationProject = "LocalizationProject";
const char* const KFbxXRefManager::sEmbeddedFileProject = "EmbeddedFileProject";

namespace {

// A folder (possibly empty) and a relative path: an empty folder stands for
// the root.
KString XRefJoin(const KString& folder, const char* path) {
  // An absolute path ignores the folder. With an empty folder "tex/a.png" becomes "/tex/a.png".
  if (!KFbxIsRelativePath(path)) return KString(path);
  if (folder.IsEmpty()) return KString("/") + KString(path);
  return KFbxMakeAbsolutePath(folder.Text(), path);
}

// The text up to its last '/', else its last backslash; unchanged without either.
std::string XRefFolderPart(const std::string& text) {
  size_t cut = text.rfind('/');
  if (cut == std::string::npos) cut = text.rfind('\\');
  return cut == std::string::npos ? text : text.substr(0, cut);
}

// Guarantees a closing "/", so that the result reads as a folder.
KString XRefSlashed(const std::string& path) {
  std::string cleaned = KFbxCleanPath(path.c_str()).Text();
  if (cleaned.empty() || cleaned.back() != '/') cleaned += '/';
  return KString(cleaned.c_str());
}

KFbxDocumentInfo* XRefInfo(KFbxDocument* document) { return document ? document->GetDocumentInfo() : nullptr; }

// "/p/scene.fbx" gives "/p/scene.fbm/" as side folder and "/p/" otherwise. An empty URL stays
// empty and must not reach XRefSlashed, which would add a slash.
KString XRefFolderOf(const KString& url, bool sideFolder) {
  if (url.IsEmpty()) return KString();
  if (sideFolder) return XRefSlashed(KFbxChangeExtension(url.Text(), ".fbm").Text());
  return XRefSlashed(XRefFolderPart(url.Text()));
}

// The document folders in order: the embedded-media folder when not empty,
// then the four others even when empty.
int XRefDocumentFolders(KFbxDocument* document, KString (&folders)[5]) {
  // At most one embedded folder and four others are written, which is exactly the array's size;
  // adding a source means enlarging the array in every caller.
  int count = 0;
  KString embedded = KFbxXRefManager::GetEmbeddedMediaFolder(document);
  if (!embedded.IsEmpty()) folders[count++] = embedded;
  folders[count++] = KFbxXRefManager::GetDocumentFolder(document, false);
  folders[count++] = KFbxXRefManager::GetDocumentFolder(document, true);
  folders[count++] = KFbxXRefManager::GetSourceDocumentFolder(document, false);
  folders[count++] = KFbxXRefManager::GetSourceDocumentFolder(document, true);
  return count;
}

}  // namespace

// The table holds plain pointers to entries made with KFbxNew, so they have to be deleted
// explicitly.
KFbxXRefManager::~KFbxXRefManager() { RemoveAllProjects(); }

// Names are compared exactly, case included. A null or unknown name gives -1, which GetProjectPath
// turns into null for FindProjectPath.
int KFbxXRefManager::FindEntry(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < mEntries.GetCount(); ++i)
    if (std::strcmp(mEntries.GetAt(i)->name.Text(), name) == 0) return i;
  return -1;
}

const char* KFbxXRefManager::GetProjectName(int index) const {
  return index >= 0 && index < mEntries.GetCount() ? mEntries.GetAt(index)->name.Text() : nullptr;
}

const char* KFbxXRefManager::GetProjectPath(int index) const {
  return index >= 0 && index < mEntries.GetCount() ? mEntries.GetAt(index)->path.Text() : nullptr;
}

const char* KFbxXRefManager::FindProjectPath(const char* name) const { return GetProjectPath(FindEntry(name)); }

// A known name keeps its entry and place in the table, and only its second text and path are
// replaced; names therefore stay unique. Null texts are stored as empty ones.
bool KFbxXRefManager::AddProject(const char* name, const char* secondText, const char* path) {
  if (!name) return false;
  int index = FindEntry(name);
  Entry* entry = index >= 0 ? mEntries.GetAt(index) : KFbxNew<Entry>();
  if (!entry) return false;
  if (index < 0) {
    entry->name = name;
    if (mEntries.Add(entry) < 0) {
      // The table didn't take the entry, so it is still owned here and would leak.
      KFbxDelete(entry);
      return false;
    }
  }
  entry->secondText = secondText ? secondText : "";
  entry->path = KFbxCleanPath(path ? path : "");
  return true;
}

// Registers the document under its own name with the embedded-media URL, or failing that the
// ".fbm" folder beside the source document. Without either nothing is added.
bool KFbxXRefManager::AddDocumentProject(KFbxDocument* document) {
  KFbxDocumentInfo* info = XRefInfo(document);
  if (!info) return false;
  KString path = info->EmbeddedUrl.GetString();
  if (path.IsEmpty()) path = GetSourceDocumentFolder(document, true);
  if (path.IsEmpty()) return false;
  return AddProject(document->GetName(), path.Text());
}

bool KFbxXRefManager::RemoveProject(const char* name) {
  int index = FindEntry(name);
  if (index < 0) return false;
  // The entry is deleted while its pointer can still be fetched by index; RemoveAt then drops the
  // slot.
  KFbxDelete(mEntries.GetAt(index));
  mEntries.RemoveAt(index);
  return true;
}

bool KFbxXRefManager::RemoveAllProjects() {
  for (int i = 0; i < mEntries.GetCount(); ++i)
    KFbxDelete(mEntries.GetAt(i));
  mEntries.Clear();
  return true;
}

// Accepts folders as well as files, so resolving can succeed on a folder; null and empty paths
// never exist.
bool KFbxXRefManager::PathExists(const char* path) {
  return path && *path && (KFbxFileExists(path) || KFbxFolderExists(path));
}

KString KFbxXRefManager::GetEmbeddedMediaFolder(KFbxDocument* document) {
  KFbxDocumentInfo* info = XRefInfo(document);
  KString url = info ? info->EmbeddedUrl.GetString() : KString();
  // The embedded URL already names a folder, so unlike the document URLs it isn't cut at its last
  // separator.
  return url.IsEmpty() ? KString() : XRefSlashed(url.Text());
}

KString KFbxXRefManager::GetDocumentFolder(KFbxDocument* document, bool sideFolder) {
  KFbxDocumentInfo* info = XRefInfo(document);
  return info ? XRefFolderOf(info->DocumentUrl.GetString(), sideFolder) : KString();
}

KString KFbxXRefManager::GetSourceDocumentFolder(KFbxDocument* document, bool sideFolder) {
  KFbxDocumentInfo* info = XRefInfo(document);
  return info ? XRefFolderOf(info->SrcDocumentUrl.GetString(), sideFolder) : KString();
}

// One property text can hold several paths separated by "|"; GetPathToken picks one by index and
// cleans it.
int KFbxXRefManager::CountPathTokens(const KString& text) { return text.CountTokens("|"); }

int KFbxXRefManager::CountPathTokens(const KFbxProperty& property) { return CountPathTokens(property.GetString()); }

KString KFbxXRefManager::GetPathToken(const KFbxProperty& property, int index) {
  return KFbxCleanPath(property.GetString().GetToken(index, "|").Text());
}

bool KFbxXRefManager::IsRelativePathToken(const KFbxProperty& property, int index) {
  return KFbxIsRelativePath(GetPathToken(property, index).Text());
}

// Tries the path under each project, first hit wins, then repeats the search with the bare file
// name: "tex/a.png" may be found as "a.png" directly in a project folder. On false, out still
// receives a path, reduced to the bare name if folders were given.
bool KFbxXRefManager::ResolveRelativePath(const char* path, KString& out) const {
  if (!path) return false;
  if (!KFbxIsRelativePath(path)) {
    out = KFbxCleanPath(path);
    return PathExists(path);
  }
  for (int i = 0; i < mEntries.GetCount(); ++i) {
    KString candidate = XRefJoin(mEntries.GetAt(i)->path, path);
    if (PathExists(candidate.Text())) {
      out = KFbxCleanPath(candidate.Text());
      return true;
    }
  }
  KString bare = KFbxGetFileName(path, true);
  // The comparison ends the recursion: a path that already is its bare name isn't searched again.
  if (!bare.IsEmpty() && std::strcmp(bare.Text(), path) != 0) return ResolveRelativePath(bare.Text(), out);
  out = KFbxCleanPath(path);
  return false;
}

// Looks in the document's folders before the projects for a relative path. An existing absolute
// path is answered as it stands; a missing one is searched for through the projects.
bool KFbxXRefManager::ResolvePath(const char* path, KFbxDocument* document, KString& out) const {
  if (!path || !*path) {
    out = "";
    return false;
  }
  KString folders[5];
  const bool relative = KFbxIsRelativePath(path);
  if (relative && !document) return ResolveRelativePath(path, out);
  if (relative) {
    const int count = XRefDocumentFolders(document, folders);
    for (int i = 0; i < count; ++i) {
      KString candidate = XRefJoin(folders[i], path);
      if (PathExists(candidate.Text())) {
        out = candidate;
        return true;
      }
    }
    return ResolveRelativePath(path, out);
  }
  if (PathExists(path) || !document) {
    out = path;
    return PathExists(path);
  }
  const int count = XRefDocumentFolders(document, folders);
  // The missing path is rewritten relative to each document folder and tried under the projects.
  // With document folder "/old/" and project "/new", "/old/tex/a.png" can thus be found as
  // "/new/tex/a.png".
  for (int i = 0; i < count; ++i)
    if (ResolveRelativePath(MakeRelativePath(folders[i].Text(), path).Text(), out)) return true;
  // The failed attempts above have overwritten out, so the original path is put back.
  out = path;
  return false;
}

// A property without an owner object is resolved through the projects alone.
bool KFbxXRefManager::ResolvePropertyPath(const KFbxProperty& property, int token, KString& out) const {
  KFbxObject* owner = property.GetOwnerObject();
  return ResolvePath(GetPathToken(property, token).Text(), owner ? owner->GetDocument() : nullptr, out);
}

KString KFbxXRefManager::MakeRelativePath(const char* folder, const char* path) {
  // Relative to the folder itself (an empty one is the current folder): a
  // file inside it stands for the folder.
  std::string base = KFbxGetAbsolutePath(folder ? folder : "").Text();
  // Both "/a/b" and "/a/b/" give "/a/b/file", without a doubled slash.
  base += base.empty() || base.back() != '/' ? "/file" : "file";
  return KFbxGetRelativePath(base.c_str(), KFbxCleanPath(path ? path : "").Text());
}

// Answers the first file in scan order whose name starts with the wanted text, ignoring case:
// "wood" with extension "png" fits "Wood_01.PNG". A folder part in file is applied on top of
// folder, and a null extension admits every kind of file.
bool KFbxXRefManager::FindFileInFolder(const char* folder, const char* file, const char* extension, KString& out) {
  if (!file) return false;
  std::string text = file;
  std::string folderPart = XRefFolderPart(text);
  const bool hasFolderPart = folderPart != text;
  KString name = KFbxGetFileName(file, true);
  KString where =
      hasFolderPart ? KFbxGetFullPath(folder ? folder : "", folderPart.c_str()) : KString(folder ? folder : "");
  where = KFbxGetAbsolutePath(where.Text());
  KFbxDirectoryScanner scanner;
  if (!scanner.Open(where.Text())) return false;
  const size_t length = std::strlen(name.Text());
  do {
    if (scanner.IsFolder()) continue;
    const char* entry = scanner.GetName();
    // The length test skips entries shorter than the wanted name, which can't begin with it.
    if (std::strlen(entry) < length || strncasecmp(entry, name.Text(), length) != 0) continue;
    if (extension && strcasecmp(scanner.GetExtension(), extension) != 0) continue;
    out = KFbxGetFullPath(where.Text(), entry);
    return true;
  } while (scanner.Next());
  return false;
}

bool KFbxXRefManager::FindMatchingFile(const char* name, const char* extension, KFbxDocument* document,
                                       KString& out) const {
  if (!name) return false;
  // Lets callers pass ".png" or "png"; the comparison in FindFileInFolder uses the form without
  // the dot.
  if (extension && *extension == '.') ++extension;
  if (KFbxIsRelativePath(name)) {
    KString folders[5];
    // Without document info only the projects are searched.
    const int count = XRefInfo(document) ? XRefDocumentFolders(document, folders) : 0;
    for (int i = 0; i < count; ++i)
      if (FindFileInFolder(folders[i].Text(), name, extension, out)) return true;
    for (int i = 0; i < mEntries.GetCount(); ++i)
      if (FindFileInFolder(mEntries.GetAt(i)->path.Text(), name, extension, out)) return true;
    return false;
  }
  const std::string folder = XRefFolderPart(name);
  // A file directly under the root has an empty folder part, which has to be spelled "/" here.
  // Absolute names are looked up in their own folder and nowhere else.
  return FindFileInFolder(folder.empty() ? "/" : folder.c_str(), KFbxGetFileName(name, true).Text(), extension, out);
}

// A given folder is used without trying others. Otherwise TMPDIR is tried if it exists, and an
// empty answer from there falls back to the null folder.
KString KFbxTempFileName(const char* folder, const char* prefix) {
  if (folder && *folder) return KFbxMakeTempFileName(folder, prefix);
  const char* environment = std::getenv("TMPDIR");
  if (environment && *environment && KFbxFolderExists(environment)) {
    KString name = KFbxMakeTempFileName(environment, prefix);
    if (!name.IsEmpty()) return name;
  }
  return KFbxMakeTempFileName(nullptr, prefix);
}

// Moves a path from one reference file's surroundings to another's. "/a/bc/t.png" with old
// reference "/a/bd/s.fbx" and new "/n/s.fbx" gives "/n/bc/t.png". A null or empty argument leaves
// out untouched.
bool KFbxRebasePath(KString& out, const char* path, const char* oldReference, const char* newReference) {
  if (!path || !oldReference || !newReference || !*path || !*oldReference || !*newReference) return false;
  const std::string text = path;
  const std::string oldText = oldReference;
  const std::string newText = newReference;
  const size_t limit = std::min(text.size(), oldText.size());
  size_t shared = 0;
  // The character match may stop inside a folder name: in the example "/a/b" is shared, and going
  // back to the slash keeps "bc" whole.
  while (shared < limit && text[shared] == oldText[shared])
    ++shared;
  // The last "/" at or before the first differing position.
  size_t slash = text.rfind('/', shared < text.size() ? shared : text.size() - 1);
  std::string remainder = slash == std::string::npos ? text : text.substr(slash + 1);
  size_t newSlash = newText.rfind('/');
  // The new reference must have a file name after its last slash; otherwise out gets the unchanged
  // path and the answer is false.
  if (newSlash == std::string::npos || newSlash + 1 == newText.size()) {
    out = path;
    return false;
  }
  out = (newText.substr(0, newSlash + 1) + remainder).c_str();
  return true;
}

namespace {

KFbxXRefManager* XRefHookCreate() { return KFbxNew<KFbxXRefManager>(); }
void XRefHookDestroy(KFbxXRefManager* table) { KFbxDelete(table); }
// A null table counts as nothing found, and out keeps its value.
bool XRefHookResolve(const KFbxXRefManager* table, const char* path, KFbxDocument* document, KString& out) {
  return table && table->ResolvePath(path, document, out);
}
bool XRefHookFindFile(const KFbxXRefManager* table, const char* name, const char* extension, KFbxDocument* document,
                      KString& out) {
  return table && table->FindMatchingFile(name, extension, document, out);
}

}  // namespace

void KFbxInstallXRefHooks() {
  // Static storage keeps the hook table alive after the call, so the address handed over remains
  // valid; repeated calls pass the same one.
  static const KFbxXRefHooks hooks = {&XRefHookCreate, &XRefHookDestroy, &XRefHookResolve, &XRefHookFindFile};
  KFbxSetXRefHooks(&hooks);
}
