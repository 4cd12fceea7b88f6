/*
 * Sorts photos into shots of the editor's database by comparing pixel size, film back and Exif
 * data with the camera devices already there. The film back is computed from the image's
 * proportions alone. GroupShotsByCameraDevice() reads the size first, then the Exif data, then
 * searches for a device and adds the shot. Photos without usable Exif data take a separate path
 * with made-up device names. A newly made device is searched for again after the insertion,
 * because its film back and statuses are set on the device itself.
 */
#include "wizard/CdnKVSceneManager.h"

#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/camera/CdnCameraSensorTable.h"
#include "imaging/files/readers/CpdnLoaderList.h"

#include <QtWidgets/QProgressDialog>

#include <cmath>
#include <functional>

namespace zp {
inline namespace wizard {

namespace {

CdnKVSceneManager* g_sceneManager = nullptr;

constexpr double kRadiansToDegrees = 57.29577951308232;
// Field of view of a new device for a photo without Exif data.
constexpr double kUnknownDeviceFov = 49.1343;

// Null entries are skipped, so match may take a reference. The first hit in iterator order wins;
// null means no device fits.
CdnCameraDevice* FirstDevice(CdnDatabase& db, const std::function<bool(CdnCameraDevice&)>& match) {
  for (auto it = db.GetCameraDeviceIterator(); !it.IsDone(); it.Next())
    if (CdnCameraDevice* device = it.Current(); device && match(*device)) return device;
  return nullptr;
}

}  // namespace

CdnKVSceneManager* GetSceneManager() { return g_sceneManager; }

CdnKVSceneManager::CdnKVSceneManager() {
  // Set before the editor is built, so GetSceneManager() already answers during that construction,
  // while GetEditor() has no new window to give yet.
  g_sceneManager = this;
  m_editor = new CfcApp(nullptr);
  m_editor->HideEditor();
}

CdnKVSceneManager::~CdnKVSceneManager() {
  // Sent before the global is cleared, so code run by this call still finds the manager.
  if (m_editor) m_editor->SendCloseEvent();
  if (g_sceneManager == this) g_sceneManager = nullptr;
}

void CdnKVSceneManager::ShowEditor() {
  if (m_editor) m_editor->ShowEditor(true);
}

void CdnKVSceneManager::OpenProjectFile(const CdnString& path) {
  if (CfcCommandHandler* handler = GetCommandHandler()) handler->OpenProject(path, true, true);
}

int CdnKVSceneManager::GroupShotsByCameraDevice(const CdnString& path, int* counter, QProgressDialog* dialog) {
  Cfc3DView* view = GetActive3DView();
  CfcEditorKernel* kernel = m_editor ? m_editor->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  // Checked before the file is touched, so this failure leaves the counter and the dialog as they
  // were.
  if (!view || !db) return -1;

  int w = 0, h = 0;
  {
    CpdnLoaderList loaders;
    if (!loaders.GetSize(path, w, h) || w <= 0 || h <= 0) return -2;
  }
  // The short side is fixed at 24 and the long side follows the proportions: 6000 x 4000 pixels
  // give 36 x 24, and 3000 x 4000 give 24 x 32. Both sides were checked to be above zero, so
  // neither division can fail.
  const double fbw = w > h ? 24.0 * w / h : 24.0;
  const double fbh = w > h ? 24.0 : 24.0 * h / w;
  if (dialog && counter) {
    dialog->setValue(*counter);
    ++*counter;
    dialog->setLabelText(path.ToQString());
  }

  auto addShot = [&](std::int32_t& deviceId, const CdnString& name, double fov) {
    kernel->Shots().BeginActionGroup(CdnString());
    const std::int32_t shotId = kernel->App().AddShotFromFile(path, 0, view->GetDrawContext(), deviceId, name, fov);
    kernel->Shots().EndActionGroup();
    return shotId;
  };

  CdnExifTagList tags;
  const int method = ReadCameraInfo(path, tags);
  if (method < 1 || tags.entries.empty()) {
    ClearExifTagList(tags);
    // Without a focal length to compare, only the name text and the pixel size decide.
    CdnCameraDevice* match = FirstDevice(*db, [&](CdnCameraDevice& d) {
      return d.GetName().ToQString().contains(QStringLiteral("Unknown Device")) && d.GetImageHeight() == h &&
             d.GetImageWidth() == w;
    });
    if (match) {
      std::int32_t deviceId = match->GetId();
      const std::int32_t shotId = addShot(deviceId, match->GetName(), match->GetFieldOfView());
      match->SetFilmBack(0, fbw, fbh);
      return shotId;
    }
    // The next number is the count plus one: with two such devices present the new one becomes
    // "Unknown Device 3".
    int unknown = 0;
    for (auto it = db->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetName().ToQString().contains(QStringLiteral("Unknown Device"))) ++unknown;
    const CdnString name(QStringLiteral("Unknown Device ") + QString::number(unknown + 1));
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->LoadPhotos({path}, 0, -1, name, kUnknownDeviceFov);
    if (CdnCameraDevice* device = FirstDevice(*db, [&](CdnCameraDevice& d) { return d.GetName() == name; })) {
      device->SetDistortionStatus(4);
      device->SetFieldOfViewStatus(4);
      device->SetFilmBack(0, fbw, fbh);
    }
    return -1;
  }

  double f35 = 35.0;
  GetExifReal(tags, TagFocal35, f35);
  CdnString model, make;
  GetExifString(tags, TagModel, model);
  GetExifString(tags, TagMake, make);
  ClearExifTagList(tags);
  // Horizontal angle in degrees: a width of 36 and a focal length of 35 give 2 * atan(18 / 35),
  // about 54.4.
  const double fov = 2.0 * std::atan((fbw * 0.5) / f35) * kRadiansToDegrees;
  // The table is consulted only when the method is SensorTable. A model without variable focal
  // length then gives 4, and everything else gives 5.
  const int kind = method == SensorTable && !LookupCameraSensor(model).VariableFocal ? 4 : 5;
  const QString cameraName = make.ToQString() + QLatin1Char(' ') + model.ToQString();
  // With make and model both empty only the joining space is left, which is replaced by a readable
  // name.
  const CdnString name(cameraName == QStringLiteral(" ") ? QStringLiteral("Camera Without Name") : cameraName);
  const QString nameText = name.ToQString();

  auto sameCamera = [&](CdnCameraDevice& d) {
    // The focal length has a tolerance: 35.005 still joins a device of 35.0, while 35.02 does not.
    return d.GetImageHeight() == h && d.GetImageWidth() == w && d.GetFilmBackWidth() == fbw &&
           d.GetFilmBackHeight() == fbh && std::abs(d.GetFocalLength() - f35) < 0.01;
  };
  // An equal name goes first. Only without one does a longer name that contains the camera's name
  // count.
  CdnCameraDevice* match = FirstDevice(*db, [&](CdnCameraDevice& d) { return d.GetName() == name && sameCamera(d); });
  if (!match)
    match = FirstDevice(
        *db, [&](CdnCameraDevice& d) { return d.GetName().ToQString().contains(nameText) && sameCamera(d); });
  if (match) {
    std::int32_t deviceId = match->GetId();
    const std::int32_t shotId = addShot(deviceId, name, fov);
    match->SetFilmBack(0, fbw, fbh);
    return shotId;
  }
  std::int32_t deviceId = -1;
  const std::int32_t shotId = addShot(deviceId, name, fov);
  // The fov just passed in is compared exactly to pick out the new device. Only this path sets the
  // statuses; a matched device keeps its own.
  if (CdnCameraDevice* device = FirstDevice(*db, [&](CdnCameraDevice& d) {
        return d.GetFieldOfView() == fov && d.GetName().ToQString().contains(nameText) && d.GetImageHeight() == h &&
               d.GetImageWidth() == w;
      })) {
    device->SetFilmBack(0, fbw, fbh);
    device->SetFieldOfViewStatus(kind);
    device->SetDistortionStatus(kind);
  }
  return shotId;
}

}  // namespace wizard
}  // namespace zp
