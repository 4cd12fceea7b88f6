// CfcProjectFiles: the file-name rules of the project commands and the data
// folder beside a project file. A project is "<name>.3dp" (older: ".dni")
// plus the folder "<name>/" beside it, which holds the cross-referenced
// files, each named by its content key (the lowercase hexadecimal SHA-1 of
// the whole file). Pure functions over paths and the file system; no GUI.
#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

namespace zp {
inline namespace commands {

// The name a plain save writes to: the given path, else the document name;
// a document name ending in ".dni" (case-sensitive) loses that extension.
QString ProjectSaveName(const QString& path, const QString& documentName);

// True when the file name part (no folder, no extension) holds one of
// " / \ : * ? < > | + % #.
bool HasForbiddenNameCharacter(const QString& path);

// Appends ".3dp" unless the extension already is "3dp".
QString WithProjectExtension(const QString& path);

// The next version of a project path: the last "_vNNNN" counts up (9999
// wraps to 0001); without one, "_v0001" goes in front of the last ".3dp"
// (any character followed by "3dp"), or "_v0001.3dp" is appended.
// suffixEnd (optional) receives the index just past the version written.
QString NextVersionPath(const QString& path, int* suffixEnd = nullptr);

// A new level of versions: "_v0001" inserted at suffixEnd.
QString SubVersionPath(const QString& path, int suffixEnd);

// folder + "/" + base + "~" + extension (the base ends before the last
// "."); a name without a dot gets "~" appended.
QString TildeProjectPath(const QString& path);

// The data folder of a project file: its folder joined with its name
// without the last extension (no trailing "/").
QString ProjectDataFolder(const QString& projectPath);

// folder joined with the file name, the extension kept unless it is ".3dp"
// (case-insensitive): the project's data folder for a ".3dp" path.
QString StripProjectExtensions(const QString& path);

// Whether a name can be a content key: 40 lowercase hexadecimal digits.
bool IsContentKeyName(const QString& name);

// The content key of a file; empty when it cannot be read.
QString MakeContentKey(const QString& path);

// Deletes the regular files of the folder (not links, not folders, only the
// user's own) whose names are content keys, are not in referenced and are
// the content key of the file's bytes (a file named like a key that holds
// other bytes is not one the program stored). Returns the number deleted; a
// missing folder deletes nothing.
int RemoveUnreferencedDataFiles(const QString& folder, const QSet<QString>& referenced);

// Whether the folder is a data folder the program wrote: a folder of the
// user's own (not a link) that holds files only, each a regular file of the
// user's named by the content key of its bytes. An empty folder, or one
// holding anything else (a sub-folder, a link, a file of other bytes or
// another owner), is taken for a folder of the user's.
bool IsStoredDataFolder(const QString& folder);

}  // namespace commands
}  // namespace zp
