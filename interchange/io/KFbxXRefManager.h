#pragma once
// KFbxXRefManager: the external-reference table, an ordered list of named
// folders (projects) in which referenced files (textures, videos, caches,
// extracted media) are looked for; and the rules that resolve a referenced
// path to an existing file: first the folders that belong to the document
// (its extracted-media folder, the folder of its file and that file's ".fbm"
// side folder, then the same two for the file it was read from), then the
// table's folders. Every query probes the file system anew.
//
// Paths follow the kit's POSIX rules (KFbxPath.h): a path is relative unless
// it starts with a separator; cleaned paths use '/'. Paths of any length are
// handled in full.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

class KFbxDocument;
class KFbxProperty;

class KFbxXRefManager {
public:
  // Entry names the kit uses.
  static const char* const sTemporaryFileProject;  // "TemporaryFileProject"
  static const char* const sConfigurationProject;  // "ConfigurationProject"
  static const char* const sLocalizationProject;   // "LocalizationProject"
  static const char* const sEmbeddedFileProject;   // "EmbeddedFileProject"

  KFbxXRefManager() = default;
  KFbxXRefManager(const KFbxXRefManager&) = delete;
  KFbxXRefManager& operator=(const KFbxXRefManager&) = delete;
  virtual ~KFbxXRefManager();

  int GetProjectCount() const { return mEntries.GetCount(); }
  // Null outside [0, count).
  const char* GetProjectName(int index) const;
  const char* GetProjectPath(int index) const;
  // The path of the first entry with exactly this name (case counts); null when none.
  const char* FindProjectPath(const char* name) const;
  // An entry of that name keeps its place and gets the new texts; else a new
  // entry is appended. The path is stored cleaned. False for a null name.
  bool AddProject(const char* name, const char* secondText, const char* path);
  bool AddProject(const char* name, const char* path) { return AddProject(name, "", path); }
  // Named after the document, at its extracted-media folder, else its source
  // side folder; false without document info or when that is empty.
  bool AddDocumentProject(KFbxDocument* document);
  // Frees the first entry of that name; false when none.
  bool RemoveProject(const char* name);
  bool RemoveAllProjects();

  // An absolute path: cleaned, true when it exists. A relative one: the
  // first entry folder under which it exists; else its bare file name is
  // tried the same way. False with out = the path cleaned when none exists.
  bool ResolveRelativePath(const char* path, KString& out) const;
  // Looked up in order: document folders, then the table; an absolute path
  // that does not exist is looked for at the same place relative to each
  // entry folder as it had relative to each document folder.
  bool ResolvePath(const char* path, KFbxDocument* document, KString& out) const;
  // The token of the property's "|"-separated text, cleaned and resolved
  // against the document of the object that owns the property.
  bool ResolvePropertyPath(const KFbxProperty& property, int token, KString& out) const;
  // The first file (never a folder) whose name begins with the given name
  // (ignoring case) and, when an extension is given, has it (ignoring case;
  // a leading dot is dropped; an empty one matches files without one), in the
  // document folders, then the entry folders; an absolute name is looked for
  // in its own folder only.
  bool FindMatchingFile(const char* name, const char* extension, KFbxDocument* document, KString& out) const;

  static bool FindFileInFolder(const char* folder, const char* file, const char* extension, KString& out);
  // The path relative to the folder ("../tex/a.jpg"); the full path when
  // they share no root.
  static KString MakeRelativePath(const char* folder, const char* path);
  static int CountPathTokens(const KString& text);
  static int CountPathTokens(const KFbxProperty& property);
  static KString GetPathToken(const KFbxProperty& property, int index);
  static bool IsRelativePathToken(const KFbxProperty& property, int index);
  static bool PathExists(const char* path);
  // Each cleaned and followed by "/"; empty without document or document info.
  static KString GetDocumentFolder(KFbxDocument* document, bool sideFolder);
  static KString GetSourceDocumentFolder(KFbxDocument* document, bool sideFolder);
  static KString GetEmbeddedMediaFolder(KFbxDocument* document);

private:
  struct Entry {
    KString name;
    KString secondText;
    KString path;
  };
  int FindEntry(const char* name) const;

  KPtrArray<Entry*> mEntries;
};

// A new empty file with a unique name beginning with the prefix, made with
// mkstemp in the folder, else in $TMPDIR, else in the system's temporary
// folder; its name, or "" when none can be made.
KString KFbxTempFileName(const char* folder, const char* prefix);

// The path moved from the old reference path's folder to the new one's: the
// part after the last "/" that lies within the text shared with the old
// reference, behind the new reference's folder. False (out untouched) for a
// missing or empty text; false with out = path when the new reference has no
// "/" or ends with one.
bool KFbxRebasePath(KString& out, const char* path, const char* oldReference, const char* newReference);

// Installs the kit manager's external-reference table hooks (KFbxSetXRefHooks):
// each manager then owns a table of this class (KFbxIOInitialize calls it).
void KFbxInstallXRefHooks();
