// CfcProjectSync: project synchronisation with cloud storage (the project
// file, the files its cross-references name and the photos not stored
// yet) and the record it leaves in the cloud database. The project, file and
// record calls go through IfcProjectStorage; CfcConnectionStorage is the one
// over the storage client's connection. The photos go through the cloud
// processing client's upload coordinator (re-encoded to the keys' pixel
// budget with their metadata, retried), in its threads while the GUI keeps
// its event loop; a photo left unstored fails the synchronisation.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QProgressDialog;

namespace zp {
inline namespace processing {
class CkvVexholmWebBlackBox;
}  // namespace processing
inline namespace storage {
namespace cloud {
class CkvCloudConnection;
}  // namespace cloud
}  // namespace storage
}  // namespace zp
class QWidget;

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace commands {

class IfcProjectStorage {
public:
  virtual ~IfcProjectStorage() = default;
  // Every attribute of an item of the projects domain; false when the
  // record cannot be read.
  virtual bool ReadProjectRecord(const std::string& item, std::map<std::string, std::string>& attributes) = 0;
  // One attribute, replacing its value.
  virtual bool WriteProjectAttribute(const std::string& item, const std::string& name, const std::string& value) = 0;
  virtual bool IsFileStored(const std::string& key) = 0;
  // 0 on success. type "project", "xref" or "image".
  virtual int Upload(const QString& localPath, const std::string& key, const std::string& type, int subtype) = 0;
  virtual std::string GetStorageHost() = 0;
  // The storage's reason for the last upload it refused for a member's
  // limit (429); empty when it refused none.
  virtual QString GetLimitRefusal() const { return QString(); }
};

// Over the storage client's connection. Its key-value record calls are
// no-ops (nothing read, nothing written): a synchronisation over it fails
// and no mail link is built.
class CfcConnectionStorage : public IfcProjectStorage {
public:
  explicit CfcConnectionStorage(cloud::CkvCloudConnection* connection) : m_connection(connection) {}
  bool ReadProjectRecord(const std::string& item, std::map<std::string, std::string>& attributes) override;
  bool WriteProjectAttribute(const std::string& item, const std::string& name, const std::string& value) override;
  bool IsFileStored(const std::string& key) override;
  int Upload(const QString& localPath, const std::string& key, const std::string& type, int subtype) override;
  std::string GetStorageHost() override;
  QString GetLimitRefusal() const override { return m_limitRefusal; }

private:
  cloud::CkvCloudConnection* m_connection;
  QString m_limitRefusal;
};

// A cross-reference's storage key: its url when it holds "/", else
// "2.1.0/XREF/" + url.
QString XrefStorageKey(const QString& url);

struct CfcSyncItem {
  QString localPath;
  std::string key;
  int subtype = 0;
};

struct CfcSyncImage {
  std::int32_t shotNumber = 0;
  std::string key;
  QString path;             // the photo's file
  CdnShot* shot = nullptr;  // not owned
};

class CfcProjectSync {
public:
  CfcProjectSync(IfcProjectStorage& storage, CdnDatabase& database, QWidget* window);

  QString documentName;
  std::string projectItem;  // the project's cloud identifier
  int threadCount = 4;
  // The photos of the project with their storage keys ("IMAGES/..."), made
  // for maxPixels.
  std::vector<CfcSyncImage> images;
  int maxPixels = 0;
  // Upload photos even when their key is stored.
  bool forceUpload = false;
  // The user's choice to send photos again even when they are stored: the
  // capture wizard's "forceCalculation" setting, in its own group.
  static bool ForceUploadChosen();
  // The client whose coordinator uploads the photos (not owned); without
  // one, photos to upload fail the synchronisation.
  CkvVexholmWebBlackBox* client = nullptr;

  // The synchronisation: the question (key "synchronizedatawithserver"),
  // the uploads with their progress window, the record's "deleted"
  // attribute. True unless it failed; declining answers true.
  bool Run();
  bool WasCancelled() const { return m_cancelled; }
  // Photos the last run left unstored (by shot number).
  const std::vector<std::int32_t>& GetFailedImages() const { return m_failedImages; }
  // The storage's reason when the last run failed on an upload it refused
  // for a member's limit; empty otherwise.
  const QString& GetLimitRefusal() const { return m_limitRefusal; }
  // Progress values set while photos upload (what the window showed).
  const std::vector<int>& GetProgressTrail() const { return m_trail; }
  // Marks the mesh's synchronised flag: false after a failure, true after a
  // synchronisation that ran to its end; not called when declined or
  // cancelled.
  std::function<void(bool synchronised)> markSynchronised;
  // Cancels at the next step (tests; the window's Cancel does the same).
  std::function<bool(int step)> cancelAt;

private:
  // Runs the upload coordinator and waits for it, moving the window one step
  // per finished photo; false when a photo was not stored.
  bool UploadImages(QProgressDialog& progress, int first);

  IfcProjectStorage& m_storage;
  CdnDatabase& m_database;
  QWidget* m_window;
  bool m_cancelled = false;
  std::vector<int> m_trail;
  std::vector<std::int32_t> m_failedImages;
  QString m_limitRefusal;
};

// The project file's key from the record ("outFilename"); empty when the
// record cannot be read or names no file.
QString BuildProjectStorageKey(IfcProjectStorage& storage, const std::string& item, const QString& documentName);

}  // namespace commands
}  // namespace zp
