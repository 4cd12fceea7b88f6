// Finding the files a scene document names (photos, textures, side files)
// when they are not where the document says: a fixed list of candidate
// paths, each judged by a check (what kind of file it looks for), then a
// request to fetch the file from the project's cloud storage or to let the
// user locate it.
//
// GUI thread only; the receiver of CdnGetFromS3Notifier answers before
// Publish returns.
#pragma once

#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "framework/qt/CdnCheckFileHandler.h"

#include <cstdint>
#include <map>
#include <set>

namespace zp {
inline namespace database {

class CdnDatabase;

// Judges candidate paths of one referenced file. Check may apply the
// candidate to the file's owner (a shot's image, a texture's file) before
// testing it; Restore puts back what the owner held before the search.
class CdnReferencedFileCheck {
public:
  virtual ~CdnReferencedFileCheck();
  // True when the file at the path is usable.
  virtual bool Check(const CdnString& path) = 0;
  // Asks the user; true when the file is still missing afterwards.
  virtual bool Ask(const CdnString& path) = 0;
  // The path the last Ask settled on.
  virtual CdnString GetPath() const = 0;
  // Cloud fetch kind: 0 none (nothing is requested), 1 shot image, 2 mesh
  // file, 3 locators file, 4 locator-colour file.
  virtual std::int32_t GetFetchKind() const = 0;
  virtual void Restore() {}
};

// A cross-referenced file, judged by the document handler
// (CdnDNMLCheckFileHandler): usable when it exists; asking publishes a
// CdnFileNotFoundNotifier and the answer becomes the path. subId, the
// handler's kind: 1 locators, 2 locator colours, 3 mesh file.
class CdnXrefFileCheck : public CdnReferencedFileCheck {
public:
  CdnXrefFileCheck(const CdnString& path, std::int32_t subId) : m_handler(nullptr, path) { m_handler.SetKind(subId); }
  ~CdnXrefFileCheck() override;
  bool Check(const CdnString& path) override { return m_handler.TryFile(path); }
  bool Ask(const CdnString& path) override { return m_handler.AskUser(path); }
  CdnString GetPath() const override { return m_handler.GetPath(); }
  std::int32_t GetFetchKind() const override;

private:
  CdnDNMLCheckFileHandler m_handler;
};

// A file the loader has just obtained (type 1000016, sub id 0): the loader
// publishes the path of a compact-mesh file with code 99.
class CdnFileUpdatedNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t Type = kFileUpdatedNotifierType;
  CdnFileUpdatedNotifier() : CdnNotifier(Type, 0) {}
  ~CdnFileUpdatedNotifier() override;
  std::set<CdnString> files;
  std::int32_t code = 0;
};

// Asks the user interface to fetch files from cloud storage (type 1000033).
class CdnGetFromS3Notifier : public CdnNotifier {
public:
  static constexpr std::int32_t Type = kGetFromCloudNotifierType;
  CdnGetFromS3Notifier() : CdnNotifier(Type, 0) {}
  ~CdnGetFromS3Notifier() override;

  std::map<CdnString, CdnString> requests;  // cloud key -> local target
  CdnString projectId;
  std::int32_t askFirst = 0;
  bool answered = false;
  // 1 fetched to the local target; 2 the user will locate it; 3 give up.
  std::int32_t reply = 0;
  std::int32_t fetchKind = 0;
};

// A cloud key or a stored relative path that can be used as it is: no ".."
// component, no leading "/" or "\", no NUL.
bool IsContainedRelativePath(const CdnString& path);

}  // namespace database
}  // namespace zp
