// CdnShotCheckFileHandler: finds the photo of one shot while a project is
// loaded (CdnDatabase::FindReferencedFile). The database tries its candidate
// paths with Check, may fetch the photo from cloud storage, and as a last
// resort calls Ask, which asks the user (CdnShotNotFoundNotifier) and turns
// the one file the user points at into the path the shot needs: the same
// numbering pattern for a sequence, the face pattern for a panorama of cube
// faces, the file itself for a single photo or panorama image.
//
// Lives on the kernel's stack for one shot. GUI thread only.
#pragma once

#include "database/io/CdnReferencedFile.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnElement;
class CdnShot;
}  // namespace database
inline namespace kernel_main {

// Points the shot's image at the path, keeping its kind, frame range and
// step (a pattern when the shot has several frames); false when the shot
// refuses it.
bool PointShotImageAt(CdnShot& shot, const CdnString& path);

class CdnShotCheckFileHandler : public CdnReferencedFileCheck, public CdnPublisher {
public:
  // The element's shot; a handler made for another element finds nothing.
  explicit CdnShotCheckFileHandler(CdnElement* element);
  ~CdnShotCheckFileHandler() override;

  // Use a file: points the shot's image at the path (kind 6 only tests the
  // file) and answers whether its first frame's file exists.
  bool Check(const CdnString& path) override;
  // Find the file: asks the user; true when the shot still has no image.
  bool Ask(const CdnString& missingPath) override;
  // The path the last successful Ask settled on.
  CdnString GetPath() const override { return m_found; }
  // Shot images are fetched as kind 1.
  std::int32_t GetFetchKind() const override { return 1; }
  // Points the shot back at the image it had when the handler was made.
  void Restore() override;

  CdnShot* GetShot() const { return m_shot; }

private:
  bool PointShotAt(const CdnString& path);

  CdnString m_found;
  CdnShot* m_shot = nullptr;
  CdnString m_originalFile;
  bool m_moved = false;
};

}  // namespace kernel_main
}  // namespace zp
