// CfcXrefFiles: the cross-referenced files of a project as the command
// handler handles them while the project is written and read: the files
// the writer sets aside become keyed files of the data folder, missing ones
// are fetched from cloud storage (asking the user where the rules say so).
// GUI thread only.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>

class QWidget;

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace commands {

// A refproject is used as a file name inside the data folder only when it
// is one plain name: not empty, no "/" or "\", not "." or "..".
bool IsPlainFileName(const QString& name);

// Every cross-reference of the kind gets the url and the key as
// refproject; without one, a new cross-reference is added (published).
void PointXreferencesAt(CdnDatabase& database, std::int32_t kind, const QString& url, const QString& key);

// A set-aside file other than the mesh package: a gzip copy (level 9)
// "<path>zil" is written (under another new name beside it when something
// has that name: what is there stays), moved to "<folder>/<key of the
// copy>" (a file already there under that key is kept), the file removed
// and the references of the kind point at the key. A copy that cannot be
// written or moved leaves the file and its references as they were and
// nothing new in the folder (false, failure saying why when given); so does
// a key name that is another user's link in a shared folder. created
// (optional) receives the path of the keyed file this call made, empty when
// none (a file of that key was kept).
bool StoreSetAsideFile(CdnDatabase& database, const QString& path, std::int32_t kind, const QString& serviceVersion,
                       QString* failure = nullptr, QString* created = nullptr);

// The mesh package written at packagePath moves to "<dataFolder>/<key>"
// (kept when a file of that key is there) and every kind-4 reference points
// at it. False, with the references and the data folder as they were and
// failure saying why, when it cannot be read or placed (a data folder or
// key name that is another user's link in a shared folder is not followed). created (optional)
// receives the path of the file this call made, empty when none. refused
// (optional) is set when the data folder or the key name was refused as
// not the user's to write through (another user's link or folder, no
// folder), not for a write that failed.
bool StoreMeshPackage(CdnDatabase& database, const QString& packagePath, const QString& dataFolder,
                      const QString& serviceVersion, QString* failure = nullptr, QString* created = nullptr,
                      bool* refused = nullptr);

// One request of the reader for missing files (a CdnGetFromS3Notifier).
struct CfcMissingFileRequest {
  std::int32_t mode = 0;  // 0 fetch everything, 1 decide per kind
  std::int32_t kind = 0;  // 1 source images, 2 mesh, 3 always fetched
  bool force = false;
  std::int32_t answer = 0;           // out: 1 fetched, 2 locate on disk, 3 continue
  bool result = false;               // out: whether the last download succeeded
  std::map<QString, QString> files;  // storage key -> local path
};

// The decisions on missing files during one open.
class CfcMissingFiles {
public:
  std::function<bool(const QString& key)> isStored;
  std::function<bool(const QString& key, const QString& localPath)> download;
  // Clears the reader's continue-loading flag (the user cancelled).
  std::function<void()> stopLoading;
  QWidget* parent = nullptr;

  // Reset at the start of every open.
  int missingImagesChoice = 0;
  bool autoDownload = false;
  bool loadAborted = false;

  void Handle(CfcMissingFileRequest& request);

private:
  bool Available(const QString& key) const { return !key.isEmpty() && isStored && isStored(key); }
  bool Fetch(const QString& key, const QString& path) { return download && download(key, path); }
};

}  // namespace commands
}  // namespace zp
