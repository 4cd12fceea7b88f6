// The property items of the shot sub-kernel (ids 4000009-4000093): camera
// devices, the camera of one shot, the overlay and the image properties of
// the selected shots. Reading never changes the model; changes of devices,
// cameras, transformations and names go through the undoable operations,
// the use flag, the real value, the kernel's buffers and units and a device
// assignment are set directly.
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "geometry/camera/RotationParams.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/main/CshotKernel.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace zp {
// Answers reads and writes of property controls by the command id in a CdnDataControl record.
// UpdateCommand fills the record and ExecuteCommand carries out an edit; both sort the id by range
// into device, camera, overlay or shot items and resolve the current selection before calling the
// matching Query or Apply method. Members such as the check states, the unit choices, the
// position, principal point and rotation buffers and the selected locator live in the kernel
// between calls, so one item can depend on what another stored earlier. Where an edit alters how
// another item looks, the code asks for a Refresh of that item.
inline namespace kernel_main {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kMmPerInch = 25.4;

// Looks the literal up in the dnShotKernel translation context. Qt hands back the source text
// itself when no translation is installed, so the English literal doubles as the fallback.
CdnString ItemText(const char* source) { return CdnString(QCoreApplication::translate("dnShotKernel", source)); }

// Focal length in mm of a device: (film width / 2) / tan(field of view / 2).
double DeviceFocalMm(const CdnCameraDevice& device) {
  // Half the film width is the leg opposite half the view angle. With a width of 36 mm and 90
  // degrees this is 18 / tan(45°) = 18 mm. kDeviceFocalLengthItem in ApplyDeviceItem is the
  // inverse, so the two formulas must change together.
  return device.GetFilmBackWidth() * 0.5 / std::tan(device.GetFieldOfView() * kDegToRad * 0.5);
}

// Shared by the film back, focal, distortion and principal point status lists. The keys 0 to 2 are
// the numbers handed to SetChoice by the matching status items.
void FillStatusList(CdnDataControl& record) {
  record.ResetNamedValues();
  record.SetNamedString(0, ItemText("Known"));
  record.SetNamedString(1, ItemText("Variable"));
  record.SetNamedString(2, ItemText("Constant"));
}

// The keys are the values held in m_deviceFocalUnit and m_shotFocalUnit. The conversions test for
// 1 as inch and 2 as pixel and treat other values as mm, so renumbering here would break them.
void FillUnitList(CdnDataControl& record) {
  record.ResetNamedValues();
  record.SetNamedString(0, CdnString(u"mm"));
  record.SetNamedString(1, CdnString(u"inch"));
  record.SetNamedString(2, CdnString(u"pixel"));
}

// The value every shot gives, or nothing when two differ (or none gives one).
std::optional<double> CommonValue(const std::vector<CdnShot*>& shots,
                                  const std::function<std::optional<double>(CdnShot&)>& value) {
  // An empty list leaves this unset, so the result is the same as for differing values.
  std::optional<double> common;
  for (CdnShot* shot : shots) {
    const std::optional<double> v = value(*shot);
    // The comparison is exact, without a tolerance: values that differ in the last bit count as
    // different. One shot without a value ends the search even if the others agree.
    if (!v || (common && *common != *v)) return std::nullopt;
    common = v;
  }
  return common;
}

// The class alone does not decide: a CdnCubicShot object may also carry the spherical or
// cylindrical kind, and then its size is not treated as that of cube faces.
bool IsCubic(CdnShot& shot) {
  return dynamic_cast<CdnCubicShot*>(&shot) && shot.GetKind() != ShotSpherical && shot.GetKind() != ShotCylindrical;
}

bool IsPanoramaDevice(const CdnCameraDevice& device) {
  return device.GetCameraType() == kCameraTypeSpherical || device.GetCameraType() == kCameraTypeCylindrical;
}

}  // namespace

// mm per pixel of the device: film width / image width of the first (or
// last) shot using it; 1 without one.
double CshotKernel::FocalScaleOfDevice(const CdnCameraDevice& device, bool firstShot) {
  CdnDatabase* db = GetDatabase();
  CdnShot* chosen = nullptr;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetCamera().GetCameraDeviceId() == device.GetId()) {
      // Without firstShot the loop runs on and each later match overwrites this one, which leaves
      // the last shot in iteration order.
      chosen = it.Current();
      if (firstShot) break;
    }
  // A width of zero or less also gives 1, which keeps the division below defined. Otherwise a 36
  // mm film over 3600 pixels gives 0.01 mm per pixel.
  if (!chosen || chosen->GetWidth() <= 0) return 1.0;
  return device.GetFilmBackWidth() / chosen->GetWidth();
}

// Reads the device state up front and answers one item from it. Besides filling the record it
// stores the check states it shows, because ApplyDeviceItem combines the stored state of one check
// box with the new state of the other.
void CshotKernel::QueryDeviceItem(CdnDataControl& record, CdnCameraDevice& device) {
  const std::int32_t focal = device.GetFieldOfViewStatus();
  const std::int32_t disto = device.GetDistortionStatus();
  const std::int32_t type = device.GetCameraType();
  double k[3];
  device.GetDistortion(k);
  double px, py;
  device.GetPrincipalPoint(px, py);
  switch (record.GetCommandId()) {
    case kDeviceFilmBackKindItem: record.SetChoice(device.GetFilmBackStatus()); break;
    case kDeviceFilmBackKindListItem:
    case kDeviceFocalStatusListItem:
    case kDeviceDistortionStatusListItem:
    case kDevicePrincipalStatusListItem: FillStatusList(record); break;
    case kDeviceFilmWidthItem: record.SetDoubleValue(device.GetFilmBackWidth()); break;
    case kDeviceFilmHeightItem: record.SetDoubleValue(device.GetFilmBackHeight()); break;
    case kDeviceFilmAspectItem: record.SetDoubleValue(device.GetFilmBackWidth() / device.GetFilmBackHeight()); break;
    case kDeviceFocalStatusItem: record.SetChoice(focal); break;
    case kDeviceFocalKnownItem:
      // Statuses 1 and 4 count as not known, any other as known. ApplyDeviceItem moves between 4
      // and 5 when this box is toggled, so 4 is the unknown partner of 5.
      m_checkFocalKnown = focal != 1 && focal != 4;
      record.SetChecked(m_checkFocalKnown);
      break;
    case kDeviceFocalConstantItem:
      m_checkFocalConstant = focal == 0;
      record.SetChecked(m_checkFocalConstant);
      // The constant box makes sense for a known focal length alone, hence the same test as for
      // the known box.
      record.SetEnabled(focal != 1 && focal != 4);
      break;
    case kDeviceFocalUnitListItem:
      FillUnitList(record);
      record.SetEnabled(true);
      break;
    case kDeviceFocalUnitItem: record.SetChoice(m_deviceFocalUnit); break;
    case kDeviceFieldOfViewItem: record.SetDoubleValue(device.GetFieldOfView()); break;
    case kDeviceFocalLengthItem: {
      const double mm = DeviceFocalMm(device);
      // Unit 0 keeps the mm value. For 18 mm, inch gives 18 / 25.4, about 0.709, and pixel with
      // 0.01 mm per pixel gives 1800.
      double value = mm;
      if (m_deviceFocalUnit == 1) value = mm / kMmPerInch;
      if (m_deviceFocalUnit == 2) value = mm / FocalScaleOfDevice(device, true);
      record.SetDoubleValue(value);
      break;
    }
    case kDeviceTypeItem: record.SetChoice(type); break;
    case kDeviceTypeListItem:
      // The names are keyed by the camera type constants themselves, so the choice set by
      // kDeviceTypeItem finds its entry without a mapping.
      record.ResetNamedValues();
      record.SetNamedString(kCameraTypeRectilinearP3Inverse, CdnString(u"Disto 3"));
      record.SetNamedString(kCameraTypeRectilinearP35Direct, CdnString(u"Disto 3 5"));
      break;
    case kDeviceDistortionStatusItem: record.SetChoice(disto); break;
    case kDeviceDistortionKnownItem:
      m_checkDistoKnown = disto != 1;
      record.SetChecked(m_checkDistoKnown);
      break;
    case kDeviceDistortionConstantItem:
      record.SetEnabled(disto != 1);
      // Statuses other than 1 and 2 show as constant; in practice the check boxes write 0 for it.
      m_checkDistoConstant = disto != 2 && disto != 1;
      record.SetChecked(m_checkDistoConstant);
      break;
    case kDeviceStatusLabelItem: record.SetText(CdnString(u"Status")); break;
    case kDeviceDistortion1Item: record.SetDoubleValue(k[0]); break;
    case kDeviceDistortion2Item:
      // This lens type works with a single coefficient in the panel, so the second value and,
      // further down, its label are hidden together.
      if (type == kCameraTypeRectilinearP3Inverse)
        record.SetVisible(false);
      else
        record.SetDoubleValue(k[1]);
      break;
    case kDeviceDistortion1LabelItem: record.SetText(CdnString(u"k3")); break;
    case kDeviceDistortion2LabelItem:
      if (type == kCameraTypeRectilinearP3Inverse)
        record.SetVisible(false);
      else
        record.SetText(CdnString(u"k5"));
      break;
    case kDeviceDistortionLawItem:
      record.SetText(CdnString(type == kCameraTypeRectilinearP3Inverse ? u"  Polynome ax + b"
                               : type == kCameraTypeSpherical          ? u"  Panorama mode : no disto"
                                                                       : u"  Polynome axxx + bxxxxx"));
      break;
    case kDevicePrincipalStatusItem: record.SetChoice(device.GetPrincipalPointStatus()); break;
    case kDevicePrincipalPointItem:
      // Parameter 0 selects x and 1 selects y, both as fractions of the image size. Another
      // parameter leaves the record untouched.
      if (record.GetParameter() == 0 || record.GetParameter() == 1)
        record.SetDoubleValue(record.GetParameter() == 0 ? px : py);
      break;
    case kDevicePrincipalPixelItem: {
      CdnShot* shot = FindShotUsingDevice(&device);
      // The size of a shot that uses the device takes precedence over the size stored in the
      // device, which serves when no shot is found. ApplyDeviceItem picks its size in the same
      // way, so reading and writing refer to the same pixels.
      const double w = shot ? shot->GetWidth() : device.GetImageWidth();
      const double h = shot ? shot->GetHeight() : device.GetImageHeight();
      // The cast cuts off the fraction: 0.5 of a width of 4001 is 2000.5 and shows as 2000.
      if (record.GetParameter() == 0) record.SetIntValue(static_cast<std::int32_t>(px * w));
      if (record.GetParameter() == 1) record.SetIntValue(static_cast<std::int32_t>(py * h));
      break;
    }
    case kDeviceScanWidthItem:
      record.SetIntValue(device.GetImageWidth());
      record.SetReadOnly(true);
      break;
    case kDeviceScanHeightItem:
      record.SetIntValue(device.GetImageHeight());
      record.SetReadOnly(true);
      break;
    default: break;
  }
}

// The Change operations take a whole group of values, not a single one. The current values are
// therefore read first, and each case replaces the edited one and passes the rest back unchanged;
// a stale or wrong companion value here would overwrite device data.
void CshotKernel::ApplyDeviceItem(CdnDataControl& record, CdnCameraDevice& device) {
  const std::int32_t id = device.GetId();
  const std::int32_t focal = device.GetFieldOfViewStatus();
  const std::int32_t disto = device.GetDistortionStatus();
  const double width = device.GetFilmBackWidth(), height = device.GetFilmBackHeight();
  const std::int32_t kind = device.GetFilmBackStatus();
  const double value = record.GetDoubleValue();
  const std::int32_t integer = record.GetIntValue();
  double k[3];
  device.GetDistortion(k);
  double px, py;
  device.GetPrincipalPoint(px, py);
  switch (record.GetCommandId()) {
    case kDeviceFilmBackKindItem: ChangeFilmBackInfo(id, integer, width, height); break;
    // Width and height typed directly are limited to 1 to 100 mm, which keeps zero and negative
    // sizes out of the divisions that use them.
    case kDeviceFilmWidthItem: ChangeFilmBackInfo(id, kind, std::clamp(value, 1.0, 100.0), height); break;
    case kDeviceFilmHeightItem: ChangeFilmBackInfo(id, kind, width, std::clamp(value, 1.0, 100.0)); break;
    // The height stays fixed and the width follows: an aspect of 1.5 with a height of 24 mm gives
    // a width of 36 mm.
    case kDeviceFilmAspectItem: ChangeFilmBackInfo(id, kind, value * height, height); break;
    case kDeviceFocalStatusItem: ChangeFocalInfo(id, integer, device.GetFieldOfView()); break;
    case kDeviceFocalKnownItem: {
      m_checkFocalKnown = record.IsChecked();
      std::int32_t status;
      // Known gives 0 if the constant box is set, otherwise 5 when coming from 4 and 2 when not.
      // Unknown turns 5 into 4 and anything else into 1. With the constant box clear, unchecking
      // and checking again thus leads 5 to 4 and back to 5, while 2 goes to 1 and back to 2.
      if (m_checkFocalKnown)
        status = m_checkFocalConstant ? 0 : (focal == 4 ? 5 : 2);
      else
        status = focal == 5 ? 4 : 1;
      ChangeFocalInfo(id, status, device.GetFieldOfView());
      // The constant box is enabled or disabled by the known state, so it has to be queried again
      // after the status has changed.
      Refresh(kDeviceFocalConstantItem, kRefreshEverything);
      break;
    }
    case kDeviceFocalConstantItem:
      // The state is remembered even while the focal length is not known. The device then stays as
      // it is, and the stored state takes effect when the known box is checked.
      m_checkFocalConstant = record.IsChecked();
      if (m_checkFocalKnown) ChangeFocalInfo(id, m_checkFocalConstant ? 0 : 2, device.GetFieldOfView());
      break;
    case kDeviceFocalUnitItem:
      m_deviceFocalUnit = integer;
      // Switching the unit alters no device value; the focal length merely has to be shown again
      // in the new unit.
      Refresh(kDeviceFocalLengthItem, kRefreshEverything);
      break;
    case kDeviceFieldOfViewItem: ChangeFocalInfo(id, focal, value); break;
    case kDeviceFocalLengthItem: {
      // The entry is first brought back to mm, since the film width it is compared with is in mm.
      // The device stores the field of view and not the focal length: 18 mm on a 36 mm film gives
      // 2 * atan(1) = 90 degrees.
      double mm = value;
      if (m_deviceFocalUnit == 1) mm = value * kMmPerInch;
      if (m_deviceFocalUnit == 2) mm = value * FocalScaleOfDevice(device, false);
      const double fov = 2.0 * std::atan(width * 0.5 / mm) * kRadToDeg;
      std::int32_t status = focal;
      // A real change of the angle moves status 4 to 1 and 5 to 2; other statuses stay. The
      // tolerance of 1e-10 degrees absorbs rounding from the conversion there and back, so
      // confirming an equivalent value does not alter the status.
      if (std::fabs(fov - device.GetFieldOfView()) > 1e-10) status = focal == 4 ? 1 : focal == 5 ? 2 : focal;
      ChangeFocalInfo(id, status, fov);
      break;
    }
    case kDeviceTypeItem: ChangeDistoType(id, integer); break;
    case kDeviceDistortionStatusItem: ChangeDistoInfo(id, integer, k[0], k[1], k[2]); break;
    case kDeviceDistortionKnownItem:
      m_checkDistoKnown = record.IsChecked();
      // Same scheme as for the focal length but without the 4 and 5 pair: 1 for unknown, 0 for
      // known and constant, 2 for known and not constant. The coefficients are passed on
      // unchanged.
      ChangeDistoInfo(id, m_checkDistoKnown ? (m_checkDistoConstant ? 0 : 2) : 1, k[0], k[1], k[2]);
      Refresh(kDeviceDistortionConstantItem, kRefreshEverything);
      break;
    case kDeviceDistortionConstantItem:
      m_checkDistoConstant = record.IsChecked();
      if (m_checkDistoKnown) ChangeDistoInfo(id, m_checkDistoConstant ? 0 : 2, k[0], k[1], k[2]);
      break;
    case kDeviceDistortion1Item: ChangeDistoInfo(id, disto, value, k[1], k[2]); break;
    case kDeviceDistortion2Item: ChangeDistoInfo(id, disto, k[0], value, k[2]); break;
    case kDeviceDistortion3Item: ChangeDistoInfo(id, disto, k[0], k[1], value); break;
    case kDevicePrincipalStatusItem: ChangePPointInfo(id, integer, px, py); break;
    case kDevicePrincipalPointItem: {
      // The principal point is kept as a fraction of the image, so values outside 0 to 1 are
      // pulled to the nearest border.
      const double v = std::clamp(value, 0.0, 1.0);
      if (record.GetParameter() == 0) ChangePPointInfo(id, device.GetPrincipalPointStatus(), v, py);
      if (record.GetParameter() == 1) ChangePPointInfo(id, device.GetPrincipalPointStatus(), px, v);
      break;
    }
    case kDevicePrincipalPixelItem: {
      CdnShot* shot = FindShotUsingDevice(&device);
      const double w = shot ? shot->GetWidth() : device.GetImageWidth();
      const double h = shot ? shot->GetHeight() : device.GetImageHeight();
      const double size = record.GetParameter() == 0 ? w : h;
      // Without an image size the pixel cannot be turned into a fraction, and the edit is dropped
      // before the division.
      if (size <= 0) break;
      // Pixel 1000 of a width of 4000 becomes 0.25; pixel 5000 is first limited to 4000 and
      // becomes 1.
      const double v = std::clamp(static_cast<double>(integer), 0.0, size) / size;
      if (record.GetParameter() == 0) ChangePPointInfo(id, device.GetPrincipalPointStatus(), v, py);
      if (record.GetParameter() == 1) ChangePPointInfo(id, device.GetPrincipalPointStatus(), px, v);
      break;
    }
    case kDeviceScanWidthItem: ChangeScanInfo(id, integer, device.GetImageHeight()); break;
    case kDeviceScanHeightItem: ChangeScanInfo(id, device.GetImageWidth(), integer); break;
    default: break;
  }
}

// Shows one camera item from the copy that the caller read for the current frame. Position,
// principal point and rotation come from the kernel's buffers instead of that copy. Returns false
// for an id it does not handle.
bool CshotKernel::QueryCameraItem(CdnDataControl& record, CdnShot& shot, CdnCamParam& camera) {
  const int p = record.GetParameter();
  // A shot with a nonzero group has its rotation, focal length, pixel aspect and distortion fields
  // disabled.
  const bool free = shot.GetGroup() == 0;
  switch (record.GetCommandId()) {
    case kCameraPositionItem:
      record.SetEnabled(false);
      if (p >= 0 && p < 3) record.SetDoubleValue(m_position[p]);
      break;
    case kCameraPrincipalPointItem:
      record.SetEnabled(false);
      if (p >= 0 && p < 2) record.SetDoubleValue(m_principal[p]);
      break;
    case kCameraRotationItem:
      record.SetEnabled(free);
      if (p >= 0 && p < 9) record.SetDoubleValue(m_rotation[p]);
      break;
    case kCameraFocalItem:
      record.SetEnabled(free);
      record.SetDoubleValue(camera.focal);
      break;
    case kCameraFocal35mmItem:
      // Scales the focal length in pixels to a film 24 mm high: 3000 pixels in an image 2000 high
      // give 3000 * 24 / 2000 = 36 mm. The height test guards the division, and shots of another
      // kind leave the record as it came.
      if (shot.GetKind() == ShotPlane && shot.GetHeight() > 0)
        record.SetDoubleValue(camera.focal * 24.0 / shot.GetHeight());
      break;
    case kCameraPixelAspectItem:
      record.SetEnabled(free);
      record.SetDoubleValue(camera.aspect);
      break;
    case kCameraDistortionItem:
      record.SetEnabled(free);
      record.SetDoubleValue(camera.k[0]);
      break;
    default: return false;
  }
  return true;
}

// Edits the caller's copy of the camera and hands it to ChangeCamera; until that call the shot is
// unaffected. The three buffer items return early, so they neither open an action group nor alter
// the shot.
void CshotKernel::ApplyCameraItem(CdnDataControl& record, CdnShot& shot, CdnCamParam& camera) {
  const int p = record.GetParameter();
  const double value = record.GetDoubleValue();
  const std::int32_t item = record.GetCommandId();
  switch (item) {
    case kCameraPositionItem:
      if (p >= 0 && p < 3) m_position[p] = value;
      return;
    case kCameraPrincipalPointItem:
      if (p >= 0 && p < 2) m_principal[p] = value;
      return;
    case kCameraRotationItem:
      if (p >= 0 && p < 9) m_rotation[p] = value;
      return;
    case kCameraFocalItem: camera.focal = value; break;
    case kCameraFocal35mmItem:
      // The limit itself is refused too. The notifier carries the record and the lower bound, and
      // the return comes before the action group opens, so no group is left open and the camera
      // keeps its focal length.
      if (value <= 0.0001) {
        CdnDataRejectedNotifier rejected(record);
        rejected.SetAboveMessage(ItemText("Focal"), 0.0001);
        Publish(&rejected);
        return;
      }
      // Inverse of the conversion in QueryCameraItem: 36 mm at a height of 2000 pixels gives 3000
      // pixels.
      camera.focal = shot.GetHeight() * value / 24.0;
      break;
    case kCameraPixelAspectItem: camera.aspect = value; break;
    case kCameraDistortionItem:
      camera.k[0] = value;
      // The panel edits one coefficient, so the higher ones are cleared; otherwise the old terms
      // would keep acting beside the new value.
      camera.k[1] = camera.k[2] = 0.0;
      break;
    default: return;
  }
  // From here to EndActionGroup there must be no early return, since the begin and end calls have
  // to pair up. The frame passed on is the current one, the same for which the caller read the
  // camera.
  BeginActionGroup();
  ChangeCamera(shot.GetId(), GetDatabase()->GetCurrentFrame(), camera);
  if (item == kCameraFocalItem || item == kCameraFocal35mmItem) Refresh(kCameraFocalChangedItem, kRefreshEverything);
  EndActionGroup();
}

// Attaches the device to the selected shots and fits it to the first of them. The size, film back
// and lens type are taken from that shot alone, which is why QueryShotItem offers the device
// choice just for shots of equal size and kind.
void CshotKernel::AssignCameraDevice(std::int32_t deviceId) {
  CdnDatabase* db = GetDatabase();
  CdnCameraDevice* device = db->GetCameraDevice(deviceId);
  const std::vector<std::int32_t> ids = SelectedShotIds();
  CdnShot* first = ids.empty() ? nullptr : db->GetShot(ids.front());
  // An unknown device id, an empty selection or a missing first shot ends the call before anything
  // has been modified.
  if (!device || !first) return;
  const std::int32_t w = first->GetWidth(), h = first->GetHeight();
  device->SetImageSize(w, h);
  // The film height is 24 mm for landscape images and 36 mm for portrait and square ones, and the
  // width follows from the aspect ratio. With a ratio of 1.5 a landscape shot gets 36 x 24 mm.
  const double e = w > h ? 24.0 : 36.0;
  device->SetFilmBack(device->GetFilmBackStatus(), e * first->GetAspectRatio(), e);
  for (std::int32_t id : ids)
    if (CdnShot* shot = db->GetShot(id)) shot->GetCamera().SetCameraDeviceId(deviceId);
  // Any shot that is not plane, a cylindrical one included, turns the device into a spherical one
  // with fixed values. This must follow the general setup because it replaces the film back set
  // there. Afterwards UpdateCommand hides the device items, as it does for spherical devices.
  if (first->GetKind() != ShotPlane) {
    device->SetLensType(kCameraTypeSpherical);
    device->SetFilmBack(2, 32.0, 32.0);
    device->SetFieldOfView(0, 90.0);
    device->SetDistortion(0, 0, 0, 0);
    device->SetImageSize(w, h);
    device->SetPrincipalPoint(device->GetPrincipalPointStatus(), 0.5, 0.5);
  }
}

// Answers one item for the selected shots. The first shot found serves as reference for size, kind
// and camera; with several shots an item is either hidden, taken from the reference, or shown
// through showCommon when the values agree.
void CshotKernel::QueryShotItem(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  std::vector<CdnShot*> shots;
  for (std::int32_t id : SelectedShotIds())
    if (CdnShot* shot = db->GetShot(id)) shots.push_back(shot);
  const std::int32_t item = record.GetCommandId();
  // Handled ahead of the empty check so that the id item still gets an answer, -1, when no shot is
  // selected.
  if (item == kShotIdItem) {
    record.SetIntValue(shots.empty() ? -1 : shots.front()->GetId());
    return;
  }
  if (shots.empty()) return;
  CdnShot& shot = *shots.front();
  const bool single = shots.size() == 1;
  const bool tour = db->GetDocumentKind() == CdnDatabase::kVirtualTourDocument;
  const bool photo = shot.GetKind() == ShotPlane;
  // Mixing a plane shot with another kind counts as a different size even if the pixels match. A
  // single shot is compared with itself and passes.
  bool sameSize = true;
  for (CdnShot* s : shots)
    if (s->GetWidth() != shot.GetWidth() || s->GetHeight() != shot.GetHeight() || (s->GetKind() == ShotPlane) != photo)
      sameSize = false;
  const std::int32_t frame = db->GetCurrentFrame();
  CdnCamParam camera;
  // When this is false the camera values must not be shown, which is why the cases below test it
  // before reading them.
  const bool hasCamera = shot.GetCamera().GetCamParam(camera, frame);
  CdnCameraDevice* device = db->GetCameraDevice(shot.GetCamera().GetCameraDeviceId());
  auto hide = [&record] { record.SetVisible(false); };
  // Hides the item if the shots disagree or one of them has no value, and makes it read-only in
  // either case.
  auto showCommon = [&](const std::function<std::optional<double>(CdnShot&)>& value) {
    const std::optional<double> v = CommonValue(shots, value);
    if (v)
      record.SetDoubleValue(*v);
    else
      hide();
    record.SetReadOnly(true);
  };
  // Builds a getter for CommonValue. The inner lambda copies frame and pick, because it outlives
  // this call and a reference to the parameter pick would dangle. Shots that are not plane give no
  // value, so one panorama in the selection hides the item.
  auto cameraValue = [frame](const std::function<double(const CdnCamParam&)>& pick) {
    return [frame, pick](CdnShot& s) -> std::optional<double> {
      if (s.GetKind() != ShotPlane) return std::nullopt;
      CdnCamParam c;
      if (!s.GetCamera().GetCamParam(c, frame)) return std::nullopt;
      return pick(c);
    };
  };
  // Items for one shot only, unless the table says otherwise.
  const bool multiAllowed = item == kShotImageWidthItem || item == kShotImageHeightItem || item == kShotUseFlagItem ||
                            item == kShotDeviceItem || item == kShotDeviceListItem || item == kShotMarkerMeanItem ||
                            item == kShotFocalLengthItem || item == kShotPixelAspectItem ||
                            (item >= kShotPrincipalXFractionItem && item <= kShotPrincipalYItem) ||
                            item == kShotNameItem;
  if (!single && !multiAllowed) {
    hide();
    return;
  }
  switch (item) {
    case kShotImageWidthItem:
    case kShotImageHeightItem: {
      if (!sameSize) {
        hide();
        return;
      }
      const bool cubic = IsCubic(shot);
      std::int32_t v = item == kShotImageWidthItem ? shot.GetWidth() : shot.GetHeight();
      // A cubic shot stores the size of one face, but the panel shows that of the unfolded
      // panorama, 4 by 2 faces: a face width of 1000 is reported as 4000 x 2000. Both numbers come
      // from the face width.
      if (cubic) v = item == kShotImageWidthItem ? 4 * shot.GetWidth() : 2 * shot.GetWidth();
      record.SetIntValue(v);
      record.SetReadOnly(true);
      break;
    }
    // The cast is needed because both sizes are integers: 3000 / 2000 would otherwise give 1
    // instead of 1.5.
    case kShotImageAspectItem: record.SetDoubleValue(static_cast<double>(shot.GetWidth()) / shot.GetHeight()); break;
    case kShotTransformationItem: record.SetChoice(shot.GetRotation()); break;
    case kShotTransformationListItem:
      // The keys are the numbers that GetRotation returns for the choice and that ApplyShotItem
      // passes to RotateSelectedShots.
      record.ResetNamedValues();
      record.SetNamedString(0, ItemText("0°"));
      record.SetNamedString(1, ItemText("90° CW"));
      record.SetNamedString(2, ItemText("90° CCW"));
      record.SetNamedString(3, ItemText("180°"));
      record.SetNamedString(4, ItemText("Flip Horizontally"));
      record.SetNamedString(5, ItemText("Flip vertically"));
      break;
    case kShotImagePathItem:
      record.SetText(shot.GetImageFile());
      record.SetReadOnly(true);
      break;
    case kShotNameItem: record.SetText(shot.GetName()); break;
    case kShotUseFlagItem:
      if (tour)
        hide();
      else
        record.SetChecked(shot.GetTfFlag());
      break;
    case kShotDeviceItem:
      if (!sameSize || tour)
        hide();
      else
        record.SetChoice(shot.GetCamera().GetCameraDeviceId());
      break;
    case kShotDeviceListItem: {
      if (!sameSize || tour) {
        hide();
        return;
      }
      record.ResetNamedValues();
      for (auto it = db->GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
        CdnCameraDevice* d = it.Current();
        // A device without an image size is not yet bound to any format, so it skips the tests
        // below and is listed.
        const bool scanned = d->GetImageWidth() > 0 && d->GetImageHeight() > 0;
        if (scanned) {
          // Keeps panorama devices for panorama shots and the other devices for plane shots.
          if (IsPanoramaDevice(*d) != !photo) continue;
          bool used = false;
          for (auto s = db->GetShotIterator(); !s.IsDone(); s.Next())
            if (s.Current()->GetCamera().GetCameraDeviceId() == d->GetId()) used = true;
          const bool fits = d->GetImageWidth() == shot.GetWidth() && d->GetImageHeight() == shot.GetHeight();
          // Assigning a device resizes it to the shot, which would upset other shots that use it.
          // A device of another size is therefore offered only while no shot refers to it: a 4000
          // x 3000 device in use is left out for a 3000 x 2000 shot, an unused one stays in.
          if (!fits && used) continue;
        }
        record.SetNamedString(d->GetId(), d->GetName());
      }
      break;
    }
    case kShotRealValueItem: record.SetDoubleValue(shot.GetZ()); break;
    case kShotMarkerMeanItem: {
      if (tour) {
        hide();
        return;
      }
      auto mean = [db](CdnShot& s) -> std::optional<double> {
        return db->GetMarkerDatabase().AverageReOfShot(4, 0, s.GetId());
      };
      if (single) {
        const bool valid = shot.GetCamera().IsValid();
        record.SetEnabled(valid);
        // Without a valid camera the mean is not asked for; the field shows 0 and is disabled.
        record.SetDoubleValue(valid ? *mean(shot) : 0.0);
        record.SetReadOnly(true);
      } else {
        showCommon(mean);
      }
      break;
    }
    case kShotPositionXItem:
    case kShotPositionYItem:
    case kShotPositionZItem:
      // The index relies on the X, Y and Z ids following one another, giving 0 to 2.
      if (hasCamera) record.SetDoubleValue(camera.position[item - kShotPositionXItem]);
      record.SetReadOnly(true);
      break;
    case kShotDistortion1Item:
      if (!photo || !hasCamera) return;
      record.SetDoubleValue(camera.k[0]);
      record.SetReadOnly(true);
      break;
    case kShotDistortion2Item:
      // Matches the device panel, where this lens type has no second coefficient. The record is
      // left as it came, not hidden.
      if (!photo || !hasCamera || (device && device->GetCameraType() == kCameraTypeRectilinearP3Inverse)) return;
      record.SetDoubleValue(camera.k[1]);
      record.SetReadOnly(true);
      break;
    case kShotDistortion3Item:
      if (hasCamera) record.SetDoubleValue(camera.k[2]);
      record.SetReadOnly(true);
      break;
    case kShotFocalLengthItem: {
      const std::int32_t unit = m_shotFocalUnit;
      // Each shot is converted with the scale of its own device before the comparison. A focal
      // length of 5000 pixels at 36 mm film over 3600 pixels is 50 mm, or about 1.97 inch. Without
      // a device the scale is 1 and the mm value equals the pixel value.
      showCommon([db, unit, frame](CdnShot& s) -> std::optional<double> {
        CdnCamParam c;
        if (s.GetKind() != ShotPlane || !s.GetCamera().GetCamParam(c, frame)) return std::nullopt;
        const CdnCameraDevice* d = db->GetCameraDevice(s.GetCamera().GetCameraDeviceId());
        const double mmPerPixel = d && s.GetWidth() > 0 ? d->GetFilmBackWidth() / s.GetWidth() : 1.0;
        const double mm = c.focal * mmPerPixel;
        return unit == 1 ? mm / kMmPerInch : unit == 2 ? mm / mmPerPixel : mm;
      });
      break;
    }
    case kShotFocalUnitItem: record.SetChoice(m_shotFocalUnit); break;
    case kShotFocalUnitListItem:
      if (photo) FillUnitList(record);
      break;
    case kShotPixelAspectItem: showCommon(cameraValue([](const CdnCamParam& c) { return c.aspect; })); break;
    case kShotPrincipalXFractionItem:
    case kShotPrincipalYFractionItem:
    case kShotPrincipalXItem:
    case kShotPrincipalYItem: {
      // Gives 0 and 1 for the fractions and 2 and 3 for the pixel values, so the order of the ids
      // has to match the cases below. Here the camera holds pixels: 2000 at a width of 4000 is the
      // fraction 0.5.
      const int which = item - kShotPrincipalXFractionItem;
      showCommon([frame, which](CdnShot& s) -> std::optional<double> {
        CdnCamParam c;
        if (s.GetKind() != ShotPlane || !s.GetCamera().GetCamParam(c, frame)) return std::nullopt;
        switch (which) {
          case 0: return s.GetWidth() > 0 ? c.principalX / s.GetWidth() : 0.0;
          case 1: return s.GetHeight() > 0 ? c.principalY / s.GetHeight() : 0.0;
          case 2: return c.principalX;
          default: return c.principalY;
        }
      });
      break;
    }
    case kShotAngleXItem:
    case kShotAngleYItem:
    case kShotAngleZItem: {
      if (!hasCamera) return;
      double r[9], angles[3];
      // The rotation is unpacked into nine numbers, split into XYZ angles in radians and shown in
      // degrees. The three angle ids must be consecutive for the index.
      camera.rotation.ToArray(r);
      EulerXYZFromRotation(r, &angles[0], &angles[1], &angles[2]);
      record.SetDoubleValue(angles[item - kShotAngleXItem] * kRadToDeg);
      record.SetReadOnly(true);
      break;
    }
    case kShotMarkerPositionItem: {
      CdnMarker* marker =
          m_selectedLocator != -1 ? db->GetMarkerDatabase().Get(4, 0, shot.GetId(), m_selectedLocator) : nullptr;
      if (!marker) return;
      const int p = record.GetParameter();
      if (p == 0) record.SetDoubleValue(marker->x);
      if (p == 1) record.SetDoubleValue(marker->y);
      if (p == 2) {
        // Depth exists for 3D markers alone; for others the field is hidden and disabled.
        if (marker->is3D)
          record.SetDoubleValue(marker->z);
        else {
          hide();
          record.SetEnabled(false);
        }
      }
      break;
    }
    case kShotMarkerValueItem: {
      CdnMarker* marker =
          m_selectedLocator != -1 ? db->GetMarkerDatabase().Get(4, 0, shot.GetId(), m_selectedLocator) : nullptr;
      if (!marker) return;
      record.SetDoubleValue(marker->re);
      record.SetReadOnly(true);
      break;
    }
    case kShotLocatorListItem: {
      record.ResetNamedValues();
      // Filling the list also resets the selection: the last locator with a marker in this shot
      // becomes the selected one, or -1 if there is none. The locator and marker items read that
      // member, so they depend on the list having been queried for the current shot.
      m_selectedLocator = -1;
      for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
        if (db->GetMarkerDatabase().HasEntry(4, 0, shot.GetId(), it.Current()->GetId())) {
          record.SetNamedString(it.Current()->GetId(), it.Current()->GetName());
          m_selectedLocator = it.Current()->GetId();
        }
      break;
    }
    case kShotLocatorItem: record.SetChoice(m_selectedLocator); break;
    default: break;
  }
}

// Applies an edit to the selected shots. Name, use flag, device and transformation act on the
// whole selection, while the real value, focal unit and locator are accepted for a single shot.
void CshotKernel::ApplyShotItem(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  const std::vector<std::int32_t> ids = SelectedShotIds();
  if (ids.empty()) return;
  const bool single = ids.size() == 1;
  switch (record.GetCommandId()) {
    case kShotTransformationItem: RotateSelectedShots(record.GetIntValue()); break;
    case kShotNameItem:
      for (std::int32_t id : ids)
        NameElement(id, record.GetText());
      break;
    case kShotUseFlagItem:
      for (std::int32_t id : ids)
        if (CdnShot* shot = db->GetShot(id)) shot->SetTfFlag(record.IsChecked());
      break;
    case kShotDeviceItem: AssignCameraDevice(record.GetIntValue()); break;
    case kShotRealValueItem:
      if (!single) break;
      if (CdnShot* shot = db->GetShot(ids.front())) shot->SetZ(record.GetDoubleValue());
      Refresh(kShotRealValueItem, kRefreshEverything);
      break;
    case kShotFocalUnitItem:
      if (!single) break;
      m_shotFocalUnit = record.GetIntValue();
      // The unit affects the display alone, so the dependent fields are queried again and the
      // camera stays as it is.
      for (std::int32_t item : {kShotFocalLengthItem, kShotDistortion1Item, kShotDistortion2Item})
        Refresh(item, kRefreshEverything);
      break;
    case kShotLocatorItem:
      if (!single) break;
      m_selectedLocator = record.GetIntValue();
      // Both marker fields look up their marker through the locator just stored, so the refresh
      // has to follow the assignment.
      Refresh(kShotMarkerPositionItem, kRefreshEverything);
      Refresh(kShotMarkerValueItem, kRefreshEverything);
      break;
    default: break;
  }
}

// An id outside the device, camera and overlay ranges falls through to QueryShotItem, which
// ignores ids it does not know. New ranges have to be tested before that last call.
void CshotKernel::UpdateCommand(CdnDataControl& record) {
  if (!HasShotsOrDevices()) return;
  const std::int32_t item = record.GetCommandId();
  if (item >= kDeviceFirstItem && item <= kDeviceLastItem) {
    CdnCameraDevice* device = SingleSelectedDevice();
    // Device items need exactly one usable device. They disappear for a spherical one, while a
    // cylindrical one still gets through.
    if (!device || device->GetCameraType() == kCameraTypeSpherical) {
      record.SetVisible(false);
      return;
    }
    QueryDeviceItem(record, *device);
    return;
  }
  if (item >= kCameraFirstItem && item <= kCameraLastItem) {
    CdnShot* shot = SingleSelectedShot();
    CdnCamParam camera;
    // The camera is a local copy for the current frame. If it cannot be read, the record stays
    // untouched instead of showing default values.
    if (shot && shot->GetCamera().GetCamParam(camera, GetDatabase()->GetCurrentFrame()))
      QueryCameraItem(record, *shot, camera);
    return;
  }
  if (item == kOverlayKindItem || item == kOverlayPathItem) {
    CdnShot* shot = SingleSelectedShot();
    if (!shot) return;
    if (item == kOverlayKindItem) {
      record.SetChoice(m_overlayKind);
      // The parameter tells which overlay choice the control stands for; choices 2 and 3 are
      // disabled for a shot that belongs to a group.
      if (shot->GetGroup() != 0 && (record.GetParameter() == 2 || record.GetParameter() == 3)) record.SetEnabled(false);
    } else {
      // The path matters for overlay kind 1 alone and is disabled for the others; an empty path
      // shows a placeholder, which is not stored in m_overlayPath.
      record.SetEnabled(m_overlayKind == 1);
      record.SetText(m_overlayPath.IsEmpty() ? ItemText("[UNDEFINED]") : m_overlayPath);
    }
    return;
  }
  QueryShotItem(record);
}

// Uses the same ranges as UpdateCommand, so an id has to be sorted alike in both. An edit whose
// selection or camera does not fit is dropped without a message.
void CshotKernel::ExecuteCommand(CdnDataControl& record) {
  if (!HasShotsOrDevices()) return;
  const std::int32_t item = record.GetCommandId();
  if (item >= kDeviceFirstItem && item <= kDeviceLastItem) {
    CdnCameraDevice* device = SingleSelectedDevice();
    if (device && device->GetCameraType() != kCameraTypeSpherical) ApplyDeviceItem(record, *device);
    return;
  }
  if (item >= kCameraFirstItem && item <= kCameraLastItem) {
    CdnShot* shot = SingleSelectedShot();
    CdnCamParam camera;
    if (shot && shot->GetCamera().GetCamParam(camera, GetDatabase()->GetCurrentFrame()))
      ApplyCameraItem(record, *shot, camera);
    return;
  }
  if (item == kOverlayKindItem) {
    // The new kind is taken from the parameter, not from the record's value, matching the way
    // UpdateCommand tells the choices apart. The path item is refreshed because its enabled state
    // follows the kind.
    m_overlayKind = record.GetParameter();
    Refresh(kOverlayPathItem, kRefreshEverything);
    return;
  }
  if (item == kOverlayPathItem) {
    m_overlayPath = record.GetText();
    return;
  }
  ApplyShotItem(record);
}

}  // namespace kernel_main
}  // namespace zp
