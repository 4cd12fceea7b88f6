// CdnKVSceneManager: the process-wide owner of the editor window. It builds
// the editor window hidden behind the capture wizard, shows it and opens a
// project in it, and turns photos into shots grouped by camera device.
// Exactly one instance, a local object of main. GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <QtCore/QString>

class QProgressDialog;

namespace zp {
inline namespace editor {
class CfcApp;
}  // namespace editor
inline namespace wizard {

class CdnKVSceneManager : public CdnPublisher {
public:
  CdnKVSceneManager();
  ~CdnKVSceneManager() override;
  CdnKVSceneManager(const CdnKVSceneManager&) = delete;
  CdnKVSceneManager& operator=(const CdnKVSceneManager&) = delete;

  CfcApp* GetEditor() const { return m_editor; }
  void ShowEditor();
  void OpenProjectFile(const CdnString& path);

  // The photo as a shot: joined to the camera device it matches (name,
  // image size, film back, focal length), else to a new one. The new shot's
  // id; -1 without an active 3D view or after an import through the command
  // handler (a photo without Exif data that starts a new device); -2 when
  // the image header cannot be read or has a zero side. With a dialog the
  // counter is shown and advanced once per readable photo.
  int GroupShotsByCameraDevice(const CdnString& path, int* counter, QProgressDialog* dialog);

private:
  CfcApp* m_editor = nullptr;
};

// The scene manager (null before it is built).
CdnKVSceneManager* GetSceneManager();

}  // namespace wizard
}  // namespace zp
