/*
 * Carries out the undo steps for shots, camera devices, shot cameras and mask contours by calling
 * CshotKernel. The change actions hold an old and a new set of values and pass one or the other to
 * the same kernel setter, so Prepare must read the old set before Execute overwrites it. The add,
 * delete and contour actions instead move objects between the kernel and the action, and an
 * ownership flag or a map entry tells when the action must delete them. In the add actions that
 * flag also guards the calls: Execute and Redo need the object in the action's hands, Undo needs
 * it out of them. Reinsertion passes the recorded id, so an object is put back under its old
 * number.
 */
#include "kernel/main/CshotActions.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "database/elements/CdnShot.h"
#include "kernel/main/CshotKernel.h"
#include "kernel/main/CshotNotifiers.h"

#include <QtCore/QCoreApplication>

#include <tuple>

namespace zp {
inline namespace kernel_main {

namespace {

// The markers of a shot: every entry whose shot key is the id.
void RemoveShotMarkers(CdnMarkerDatabase& markers, std::int32_t shotId) {
  // The keys are copied out first, so no entry is removed while the positions 0 to GetSize() - 1
  // are still being walked. Each key has the order category, sub-index, shot, locator, which is
  // the layout handed to Remove.
  std::vector<std::array<std::int32_t, 4>> keys;
  for (std::int32_t p = 0; p < markers.GetSize(); ++p)
    if (markers.KeyAt(DimShot, p) == shotId)
      keys.push_back(
          {markers.KeyAt(DimCategory, p), markers.KeyAt(DimSubIndex, p), shotId, markers.KeyAt(DimLocator, p)});
  for (const auto& k : keys)
    markers.Remove(k.data());
  markers.EraseRanges(shotId);
}

}  // namespace

CshotKernelAction::~CshotKernelAction() = default;

// The cast gives null when the action has no context or its context is not a CshotKernel. Callers
// therefore test the result and do nothing without a kernel.
CshotKernel* CshotKernelAction::GetKernel() const { return dynamic_cast<CshotKernel*>(GetContext()); }

CdnString CshotKernelAction::GetName() const {
  if (GetNameId() != -1) {
    // An id whose catalog text is empty falls through to the name built from the class, so the
    // undo entry still gets a label.
    const CdnString text = CdnAction::GetName();
    if (!text.IsEmpty()) return text;
  }
  std::u16string name = GetTypeName().Text();
  // Drops template arguments: CshotCreateContourAction<CdnPolygon2D> is cut to
  // CshotCreateContourAction, which then ends in the suffix tested below.
  const std::size_t angle = name.find(u'<');
  if (angle != std::u16string::npos) name.erase(angle);
  constexpr std::u16string_view kPrefix = u"Cshot", kSuffix = u"Action";
  // The size test is strict, so something is left between prefix and suffix.
  // CshotChangeScanInfoAction has 25 characters, loses 5 and 6, and leaves the 14 of
  // ChangeScanInfo; a bare CshotAction has exactly 11 and stays whole.
  if (name.size() > kPrefix.size() + kSuffix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  std::u16string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    out += name[i];
    // Looks one character ahead, so the first letter gets no space before it. ChangeScanInfo
    // becomes "Change Scan Info", while a run of capitals is split at each letter:
    // ChangePPointInfo becomes "Change P Point Info".
    if (i + 1 < name.size() && name[i + 1] >= u'A' && name[i + 1] <= u'Z') out += u' ';
  }
  return CdnString(std::move(out));
}

CshotAction::~CshotAction() {
  // m_element may still point at an element that has gone back to the kernel, because GiveBack
  // clears only the flag. The flag alone decides the deletion; testing the pointer instead would
  // delete a live element.
  if (m_owns) delete m_element;
}

// ---- shots and camera devices ----

CshotAddShotAction::CshotAddShotAction(CdnShot* shot) {
  // The action owns the shot from construction, so one that is never executed deletes it. A null
  // shot leaves m_owns false, and Execute then does nothing.
  Keep(shot);
  SetNameId(kMsgActionAddImage);
}

void CshotAddShotAction::Execute() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns) return;
  const std::int32_t id = kernel->InsertShot(static_cast<CdnShot*>(m_element), -1);
  // On failure ownership stays here, and the shot is deleted with the action. The id is recorded
  // only after success, as Undo and Redo depend on it.
  if (id == -1) return;
  m_elementId = id;
  GiveBack();
}

void CshotAddShotAction::Undo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || m_owns) return;
  // If the kernel returns null, Keep leaves m_owns false, so a following Redo does not try to
  // insert anything.
  Keep(kernel->RemoveShot(m_elementId));
}

void CshotAddShotAction::Redo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns) return;
  // Passes the recorded id rather than -1, because later actions in the undo history refer to the
  // shot by that number.
  if (kernel->InsertShot(static_cast<CdnShot*>(m_element), m_elementId) != -1) GiveBack();
}

CshotDeleteShotAction::CshotDeleteShotAction(std::int32_t shotId) {
  m_elementId = shotId;
  SetNameId(kMsgActionDeleteImage);
}

CshotDeleteShotAction::~CshotDeleteShotAction() {
  // This body runs before the base destructor, so the mask's contours are deleted while the shot
  // that the action owns still exists.
  if (m_ownsContours)
    for (const MaskContour& c : m_contours)
      delete c.contour;
}

void CshotDeleteShotAction::Prepare(bool redo) {
  CshotKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  // A redo keeps the first recording. Both the marker copy and the contour list must be taken
  // before Execute, which removes the markers and contours they describe.
  if (redo || !db) return;
  // Copies the whole marker database, not just this shot's entries, since Undo restores it by
  // assignment.
  m_markers = std::make_unique<CdnMarkerDatabase>(db->GetMarkerDatabase());
  m_contours.clear();
  CdnShot* shot = db->GetShot(m_elementId);
  CdnMaskContour* mask = shot ? kernel->GetContourMask(shot) : nullptr;
  if (!mask) return;
  // Every frame the mask may hold: the shot's frames and the current one.
  std::set<std::int32_t> frames{db->GetCurrentFrame(), 0};
  for (std::int32_t f = shot->GetFirstFrame(); f <= shot->GetLastFrame() && f >= 0; f += shot->GetFrameStep())
    frames.insert(f);
  for (std::int32_t frame : frames)
    if (auto* contours = mask->ExistingFrameMap(frame))
      for (const auto& [id, contour] : *contours)
        m_contours.push_back({id, frame, contour});
}

void CshotDeleteShotAction::Execute() {
  CshotKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  // Owning the shot means it is already out of the database, so a second Execute without an Undo
  // between does nothing.
  if (!db || m_owns) return;
  CdnShot* shot = kernel->RemoveShot(m_elementId);
  // Contours and markers are touched only once the shot has really been removed; if it has not,
  // the database keeps all three.
  if (!shot) return;
  Keep(shot);
  // The contours leave the database and stay with the shot's mask.
  for (const MaskContour& c : m_contours)
    if (db->RemoveContour(c.id, true)) m_ownsContours = true;
  RemoveShotMarkers(db->GetMarkerDatabase(), m_elementId);
}

void CshotDeleteShotAction::Undo() {
  CshotKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db || !m_owns) return;
  if (m_ownsContours) {
    // The contours return under their recorded ids, before the shot whose mask refers to them is
    // inserted.
    for (const MaskContour& c : m_contours)
      db->AddContourWithId(c.contour, c.id, true);
    m_ownsContours = false;
  }
  if (kernel->InsertShot(static_cast<CdnShot*>(m_element), m_elementId) == -1) return;
  GiveBack();
  // Replaces every marker in the database with the copy from Prepare. This relies on undo running
  // in reverse order: marker changes made after the deletion must already be undone, as the
  // assignment discards whatever is there.
  if (m_markers) db->GetMarkerDatabase() = *m_markers;
}

CshotAddCameraDeviceAction::CshotAddCameraDeviceAction(CdnCameraDevice* device) {
  Keep(device);
  SetNameId(kMsgActionAddCameraDevice);
}

void CshotAddCameraDeviceAction::Execute() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns) return;
  // As with shots, the first insertion passes -1 and stores the id it gets back, which Undo and
  // Redo then use.
  const std::int32_t id = kernel->InsertCameraDevice(static_cast<CdnCameraDevice*>(m_element), -1);
  if (id == -1) return;
  m_elementId = id;
  GiveBack();
}

void CshotAddCameraDeviceAction::Undo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || m_owns) return;
  Keep(kernel->RemoveCameraDevice(m_elementId));
}

void CshotAddCameraDeviceAction::Redo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns) return;
  if (kernel->InsertCameraDevice(static_cast<CdnCameraDevice*>(m_element), m_elementId) != -1) GiveBack();
}

CshotDeleteCameraDeviceAction::CshotDeleteCameraDeviceAction(std::int32_t deviceId) {
  m_elementId = deviceId;
  SetNameId(kMsgActionDeleteCameraDevice);
}

void CshotDeleteCameraDeviceAction::Execute() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || m_owns) return;
  // A null result leaves the action owning nothing, and Undo then returns at its ownership test.
  Keep(kernel->RemoveCameraDevice(m_elementId));
}

void CshotDeleteCameraDeviceAction::Undo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns) return;
  if (kernel->InsertCameraDevice(static_cast<CdnCameraDevice*>(m_element), m_elementId) != -1) GiveBack();
}

// ---- shot cameras and overlays ----

CshotChangeCameraAction::CshotChangeCameraAction(std::int32_t frame, const std::map<std::int32_t, CdnCamParam>& cameras)
    : m_frame(frame), m_new(cameras) {
  SetNameId(kMsgActionCameraSettings);
}

void CshotChangeCameraAction::Prepare(bool redo) {
  CshotKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (redo || !db) return;
  // Gives m_old an entry for each id in m_new, so Undo writes to the same shots that Execute does.
  for (const auto& [id, camera] : m_new) {
    CdnCamParam old;  // a shot without parameters at the frame: the default record
    if (CdnShot* shot = db->GetShot(id)) shot->GetCamera().GetCamParam(old, m_frame);
    m_old[id] = old;
  }
}

void CshotChangeCameraAction::Execute() {
  if (CshotKernel* kernel = GetKernel())
    for (const auto& [id, camera] : m_new)
      kernel->SetShotCamera(id, m_frame, camera);
}

CdnAction::FinishResult CshotChangeCameraAction::Finish(bool) {
  // One notification names all the changed shots, sent after Execute has set every camera. Undo
  // sends none from here.
  CdnShotCameraChangeNotifier notifier(true);
  for (const auto& entry : m_new)
    notifier.ids.insert(entry.first);
  CdnPublisher::Publish(&notifier);
  return kKeep;
}

void CshotChangeCameraAction::Undo() {
  if (CshotKernel* kernel = GetKernel())
    for (const auto& [id, camera] : m_old)
      kernel->SetShotCamera(id, m_frame, camera);
}

CshotChangeOverlayAction::CshotChangeOverlayAction(std::int32_t shotId, std::int32_t kind, const CdnString& path)
    : m_shotId(shotId), m_kind(kind), m_path(path) {
  SetNameId(kMsgActionOverlaySettings);
}

void CshotChangeOverlayAction::Prepare(bool redo) {
  CshotKernel* kernel = GetKernel();
  // A redo is treated like a missing shot: both give null, and the recorded kind and path stay as
  // they are.
  CdnShot* shot = kernel && kernel->GetDatabase() && !redo ? kernel->GetDatabase()->GetShot(m_shotId) : nullptr;
  if (!shot) return;
  m_oldKind = shot->GetOverlayMode();
  m_oldPath = shot->GetOverlayFile();
}

void CshotChangeOverlayAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetOverlay(m_shotId, m_kind, m_path);
}

void CshotChangeOverlayAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetOverlay(m_shotId, m_oldKind, m_oldPath);
}

// ---- camera devices ----

namespace {
CdnCameraDevice* DeviceOf(CshotKernel* kernel, std::int32_t id) {
  // Null stands for a missing kernel or database as well as for an unknown id, so callers need a
  // single test.
  return kernel && kernel->GetDatabase() ? kernel->GetDatabase()->GetCameraDevice(id) : nullptr;
}
}  // namespace

CshotChangeFilmBackInfoAction::CshotChangeFilmBackInfoAction(std::int32_t deviceId, std::int32_t kind, double width,
                                                             double height)
    : m_deviceId(deviceId), m_kind(kind), m_width(width), m_height(height) {
  SetNameId(kMsgActionFilmbackSettings);
}

void CshotChangeFilmBackInfoAction::Prepare(bool redo) {
  // On a redo the device is not looked up at all, which keeps the values recorded the first time.
  // The other device actions below use the same form.
  CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId);
  if (!device) return;
  m_oldKind = device->GetFilmBackStatus();
  m_oldWidth = device->GetFilmBackWidth();
  m_oldHeight = device->GetFilmBackHeight();
}

void CshotChangeFilmBackInfoAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetFilmBackInfo(m_deviceId, m_kind, m_width, m_height);
}

void CshotChangeFilmBackInfoAction::Undo() {
  // Kind, width and height go back in one call, just as Execute set them, so the kernel is not
  // given an old kind with a new size.
  if (CshotKernel* kernel = GetKernel()) kernel->SetFilmBackInfo(m_deviceId, m_oldKind, m_oldWidth, m_oldHeight);
}

CshotChangeFocalInfoAction::CshotChangeFocalInfoAction(std::int32_t deviceId, std::int32_t status, double fieldOfView)
    : m_deviceId(deviceId), m_status(status), m_fov(fieldOfView) {
  SetNameId(kMsgActionDeviceFocalSettings);
}

void CshotChangeFocalInfoAction::Prepare(bool redo) {
  CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId);
  if (!device) return;
  // The status is recorded with the angle because SetFocalInfo takes both; restoring the angle
  // alone would leave the new status in place.
  m_oldStatus = device->GetFieldOfViewStatus();
  m_oldFov = device->GetFieldOfView();
}

void CshotChangeFocalInfoAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetFocalInfo(m_deviceId, m_status, m_fov);
}

void CshotChangeFocalInfoAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetFocalInfo(m_deviceId, m_oldStatus, m_oldFov);
}

CshotChangeDistoTypeAction::CshotChangeDistoTypeAction(std::int32_t deviceId, std::int32_t typeCode)
    : m_deviceId(deviceId), m_type(typeCode) {
  SetNameId(kMsgActionDeviceDistortionSettings);
}

void CshotChangeDistoTypeAction::Prepare(bool redo) {
  if (CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId)) m_oldType = device->GetCameraType();
}

void CshotChangeDistoTypeAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetDistoType(m_deviceId, m_type);
}

void CshotChangeDistoTypeAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetDistoType(m_deviceId, m_oldType);
}

CshotChangeDistoInfoAction::CshotChangeDistoInfoAction(std::int32_t deviceId, std::int32_t status, double k1, double k2,
                                                       double k3)
    : m_deviceId(deviceId), m_status(status), m_k{k1, k2, k3} {
  SetNameId(kMsgActionDeviceDistortionSettings);
}

void CshotChangeDistoInfoAction::Prepare(bool redo) {
  CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId);
  if (!device) return;
  m_oldStatus = device->GetDistortionStatus();
  // Fills all three coefficients of m_oldK, which Undo passes back as one array together with the
  // old status.
  device->GetDistortion(m_oldK);
}

void CshotChangeDistoInfoAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetDistoInfo(m_deviceId, m_status, m_k);
}

void CshotChangeDistoInfoAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetDistoInfo(m_deviceId, m_oldStatus, m_oldK);
}

CshotChangePPointInfoAction::CshotChangePPointInfoAction(std::int32_t deviceId, std::int32_t status, double x, double y)
    : m_deviceId(deviceId), m_status(status), m_x(x), m_y(y) {
  SetNameId(kMsgActionDevicePrincipalPoint);
}

void CshotChangePPointInfoAction::Prepare(bool redo) {
  CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId);
  if (!device) return;
  m_oldStatus = device->GetPrincipalPointStatus();
  // Fills both coordinates through its arguments; they are restored together with the status read
  // above.
  device->GetPrincipalPoint(m_oldX, m_oldY);
}

void CshotChangePPointInfoAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetPPointInfo(m_deviceId, m_status, m_x, m_y);
}

void CshotChangePPointInfoAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetPPointInfo(m_deviceId, m_oldStatus, m_oldX, m_oldY);
}

CshotChangeScanInfoAction::CshotChangeScanInfoAction(std::int32_t deviceId, std::int32_t width, std::int32_t height)
    : m_deviceId(deviceId), m_width(width), m_height(height) {}

void CshotChangeScanInfoAction::Prepare(bool redo) {
  CdnCameraDevice* device = redo ? nullptr : DeviceOf(GetKernel(), m_deviceId);
  if (!device) return;
  m_oldWidth = device->GetImageWidth();
  m_oldHeight = device->GetImageHeight();
}

void CshotChangeScanInfoAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetScanInfo(m_deviceId, m_width, m_height);
}

void CshotChangeScanInfoAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetScanInfo(m_deviceId, m_oldWidth, m_oldHeight);
}

// ---- transformations ----

CshotChangeTransformationAction::CshotChangeTransformationAction(std::int32_t shotId, std::int32_t code)
    : m_shotId(shotId), m_code(code) {}

CdnString CshotChangeTransformationAction::GetName() const {
  // Takes the label from Qt's translations instead of the catalog. The context and the source text
  // together form the lookup key, so changing either loses the translation, and Qt then returns
  // the English text.
  return CdnString(QCoreApplication::translate("dnShotKernel", "Image Transformation Change"));
}

void CshotChangeTransformationAction::Prepare(bool redo) {
  CshotKernel* kernel = GetKernel();
  CdnShot* shot = kernel && kernel->GetDatabase() && !redo ? kernel->GetDatabase()->GetShot(m_shotId) : nullptr;
  if (shot) m_oldCode = shot->GetRotation();
}

void CshotChangeTransformationAction::Execute() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetTransformation(m_shotId, m_code);
}

void CshotChangeTransformationAction::Undo() {
  if (CshotKernel* kernel = GetKernel()) kernel->SetTransformation(m_shotId, m_oldCode);
}

// ---- contours ----

template <class P> void CshotCreateContourAction<P>::Execute() {
  CshotKernel* kernel = GetKernel();
  // A null polygon was never owned, so this test also stops it from reaching the kernel.
  if (!kernel || !m_owns) return;
  const std::int32_t id = kernel->InsertShotContour(m_shotId, m_frame, m_polygon, -1);
  // On failure m_id stays -1 and the polygon stays owned. Undo and Redo then both return early,
  // and the destructor deletes it.
  if (id == -1) return;
  m_id = id;
  m_owns = false;
}

template <class P> void CshotCreateContourAction<P>::Undo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || m_owns || m_id == -1) return;
  if (P* polygon = kernel->RemoveShotContour(m_shotId, m_frame, m_id)) {
    // Takes the pointer the kernel hands back as the one to own from here on. When it returns null
    // nothing changes, and the action still counts the polygon as the kernel's.
    m_polygon = polygon;
    m_owns = true;
  }
}

template <class P> void CshotCreateContourAction<P>::Redo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel || !m_owns || m_id == -1) return;
  // Inserts under the id from the first Execute, so GetContourId and later actions that hold the
  // number stay valid.
  if (kernel->InsertShotContour(m_shotId, m_frame, m_polygon, m_id) != -1) m_owns = false;
}

// The member bodies above are visible only in this source file, so each polygon type in use needs
// an instantiation here; without one the program does not link.
template class CshotCreateContourAction<CdnPolygon2D>;

CshotRemoveContourAction::CshotRemoveContourAction(std::int32_t shotId, std::int32_t frame,
                                                   const std::set<std::int32_t>& ids)
    : m_shotId(shotId), m_frame(frame), m_ids(ids) {}

CshotRemoveContourAction::~CshotRemoveContourAction() {
  // Being in m_kept is what marks a polygon as owned; there is no separate flag. After a complete
  // Undo the map is empty and nothing is deleted.
  for (auto& entry : m_kept)
    delete entry.second;
}

void CshotRemoveContourAction::Execute() {
  CshotKernel* kernel = GetKernel();
  if (!kernel) return;
  // An id for which the kernel returns no polygon is skipped, so m_kept may hold fewer entries
  // than m_ids and Undo restores just what was taken out.
  for (std::int32_t id : m_ids)  // ascending
    if (CdnPolygon2D* polygon = kernel->RemoveShotContour(m_shotId, m_frame, id)) m_kept[id] = polygon;
}

void CshotRemoveContourAction::Undo() {
  CshotKernel* kernel = GetKernel();
  if (!kernel) return;
  for (auto it = m_kept.begin(); it != m_kept.end();) {
    // An entry is erased only when its insertion succeeds, and erase supplies the next iterator.
    // One that fails stays in the map, still owned, and is deleted with the action or tried again
    // by a later Undo.
    if (kernel->InsertShotContour(m_shotId, m_frame, it->second, it->first) != -1)
      it = m_kept.erase(it);
    else
      ++it;
  }
}

}  // namespace kernel_main
}  // namespace zp
