/*
 * Changes shots, camera devices and mask contours by two routes that meet in the database.
 * User-facing operations such as ChangeCamera wrap their arguments in an action and submit it with
 * DoAction; the actions then call the apply operations such as SetShotCamera, which write the
 * data, refresh dependent items or publish a notifier. Dialog commands use member buffers:
 * BeginItem fills them from the single selected shot, and CommitItem writes them to the selected
 * shots through the undoable route. Menu-like commands pair UpdateConditional, which sets the
 * enabled and checked state, with ExecuteConditional, which acts on the same selection.
 */
#include "kernel/main/CshotKernel.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "kernel/main/CdnShotCheckFileHandler.h"
#include "kernel/main/CshotActions.h"
#include "kernel/main/CshotNotifiers.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace zp {
inline namespace kernel_main {

// The notifier destructors are defined out of line, so code that merely includes the header links
// against these definitions. A notifier that still declares its destructor needs its line here.
CdnShotNotifier::~CdnShotNotifier() = default;
CdnAddShotNotifier::~CdnAddShotNotifier() = default;
CdnReleaseShotNotifier::~CdnReleaseShotNotifier() = default;
CdnAddCameraDeviceNotifier::~CdnAddCameraDeviceNotifier() = default;
CdnReleaseCameraDeviceNotifier::~CdnReleaseCameraDeviceNotifier() = default;
CdnShotSequenceChangeNotifier::~CdnShotSequenceChangeNotifier() = default;
CdnShotCameraChangeNotifier::~CdnShotCameraChangeNotifier() = default;
CdnShotTransformationChangeNotifier::~CdnShotTransformationChangeNotifier() = default;
CdnShotsTransformChangeNotifier::~CdnShotsTransformChangeNotifier() = default;
CshotPolygon2DNotifier::~CshotPolygon2DNotifier() = default;

namespace {

// The context string is part of the lookup key: a translation is found under the same context and
// source text, and Qt returns the source text when there is none.
CdnString ShotKernelText(const char* source) { return CdnString(QCoreApplication::translate("dnShotKernel", source)); }

// The notifier is sent without a shot, frame or contour id, so it says that contours changed but
// not which ones.
void PublishContourChange() {
  CshotPolygon2DNotifier notifier;
  CdnPublisher::Publish(&notifier);
}

}  // namespace

// The operation is applied on top of the current code and does not replace it. Repeating operation
// 1 from code 0 gives 1, 3, 2 and then 0 again, a full turn in four steps. Operation 4 on code 1
// gives 2, and on 2 gives 1 back. The range check comes first because both values index the table
// directly.
std::int32_t CshotKernel::ComposeTransformation(std::int32_t current, std::int32_t operation) {
  if (current < 0 || current > 5 || operation < 0 || operation > 5) return current;
  return kTransformTable[current][operation];
}

CshotKernel::CshotKernel() = default;

// The file names are rebuilt from the base and a list of suffixes chosen by kind: one file for
// kind 5, six for kind 6. Another kind leaves the list empty, so nothing is removed. The result of
// remove is ignored, so a file that is already gone does no harm.
CshotKernel::~CshotKernel() {
  if (m_panoramaBase.IsEmpty()) return;
  std::vector<const char16_t*> suffixes;
  if (m_panoramaKind == 5) suffixes = {u"_cylindric.jpg"};
  if (m_panoramaKind == 6) suffixes = {u"_b.jpg", u"_d.jpg", u"_f.jpg", u"_l.jpg", u"_r.jpg", u"_u.jpg"};
  for (const char16_t* suffix : suffixes)
    std::remove(CdnFsPath(m_panoramaBase + CdnString(suffix)).c_str());
  m_panoramaBase.Empty();
}

// Null while the kernel is not connected to an owning kernel, so users of the contour editor must
// expect that.
CdnActionManager* CshotKernel::GetEditingActionManager() {
  return GetOwningKernel() ? &GetOwningKernel()->GetActionManager() : nullptr;
}

// ---- undoable operations ----

std::int32_t CshotKernel::AddShot(CdnShot* shot) {
  // Ownership passes with the call. Without an owning kernel or a database the shot is deleted
  // here, so the caller must not touch the pointer after that -1.
  if (!shot) return -1;
  if (!GetOwningKernel() || !GetDatabase()) {
    delete shot;
    return -1;
  }
  auto* action = new CshotAddShotAction(shot);
  // The id is read from the shot after the action has been submitted. If it is still
  // kUnsetElementId, the shot never received one, and the caller sees -1.
  DoAction(action);
  // The manager keeps the action for undo; its id stays valid until then.
  return shot->GetId() == kUnsetElementId ? -1 : shot->GetId();
}

void CshotKernel::DeleteShot(std::int32_t shotId) { DoAction(new CshotDeleteShotAction(shotId)); }

std::int32_t CshotKernel::AddCameraDevice(CdnCameraDevice* device) {
  if (!device) return -1;
  // Same ownership rule as AddShot: an unconnected kernel deletes the device before answering -1.
  if (!GetOwningKernel() || !GetDatabase()) {
    delete device;
    return -1;
  }
  DoAction(new CshotAddCameraDeviceAction(device));
  return device->GetId() == kUnsetElementId ? -1 : device->GetId();
}

void CshotKernel::DeleteCameraDevice(std::int32_t deviceId) { DoAction(new CshotDeleteCameraDeviceAction(deviceId)); }

void CshotKernel::ChangeOverlay(std::int32_t shotId, std::int32_t kind, const CdnString& path) {
  DoAction(new CshotChangeOverlayAction(shotId, kind, path));
}

void CshotKernel::ChangeCamera(std::int32_t shotId, std::int32_t frame, const CdnCamParam& camera) {
  // The action takes shot and camera pairs; this call passes a single pair, so one shot changes at
  // one frame.
  DoAction(new CshotChangeCameraAction(frame, {{shotId, camera}}));
}

void CshotKernel::ChangeFilmBackInfo(std::int32_t deviceId, std::int32_t kind, double width, double height) {
  DoAction(new CshotChangeFilmBackInfoAction(deviceId, kind, width, height));
}

void CshotKernel::ChangeFocalInfo(std::int32_t deviceId, std::int32_t status, double fieldOfView) {
  DoAction(new CshotChangeFocalInfoAction(deviceId, status, fieldOfView));
}

void CshotKernel::ChangeDistoType(std::int32_t deviceId, std::int32_t typeCode) {
  DoAction(new CshotChangeDistoTypeAction(deviceId, typeCode));
}

void CshotKernel::ChangeDistoInfo(std::int32_t deviceId, std::int32_t status, double k1, double k2, double k3) {
  DoAction(new CshotChangeDistoInfoAction(deviceId, status, k1, k2, k3));
}

void CshotKernel::ChangePPointInfo(std::int32_t deviceId, std::int32_t status, double x, double y) {
  DoAction(new CshotChangePPointInfoAction(deviceId, status, x, y));
}

void CshotKernel::ChangeScanInfo(std::int32_t deviceId, std::int32_t width, std::int32_t height) {
  DoAction(new CshotChangeScanInfoAction(deviceId, width, height));
}

void CshotKernel::ChangeTransformation(std::int32_t shotId, std::int32_t code) {
  DoAction(new CshotChangeTransformationAction(shotId, code));
}

CshotCreateContourAction<CdnPolygon2D>* CshotKernel::CreateContour(std::int32_t shotId, std::int32_t frame,
                                                                   CdnPolygon2D* polygon) {
  // The action is built before the connection is tested, so the polygon has passed to it in both
  // outcomes. A caller that gets null has still given the polygon up.
  auto* action = new CshotCreateContourAction<CdnPolygon2D>(shotId, frame, polygon);
  if (!GetOwningKernel()) {
    delete action;
    return nullptr;
  }
  DoAction(action);
  return action;
}

void CshotKernel::RemoveContours(std::int32_t shotId, std::int32_t frame, const std::set<std::int32_t>& contourIds) {
  DoAction(new CshotRemoveContourAction(shotId, frame, contourIds));
}

void CshotKernel::RotateSelectedShots(std::int32_t operation) {
  CdnDatabase* db = GetDatabase();
  // Leaving before BeginActionGroup keeps begin and end paired; no return may be added between
  // them.
  if (!db) return;
  BeginActionGroup(ShotKernelText("Image Transformation Change"));
  // Selection order: the database lists the most recent first.
  std::vector<std::int32_t> ids = SelectedShotIds();
  // The operation is combined with each shot's own code, so a mixed selection stays mixed. With
  // operation 1, shots at codes 0 and 1 become 1 and 3.
  for (std::int32_t id : ids)
    if (CdnShot* shot = db->GetShot(id))
      ChangeTransformation(id, ComposeTransformation(shot->GetRotation(), operation));
  EndActionGroup();
}

// ---- apply operations ----

std::int32_t CshotKernel::InsertShot(CdnShot* shot, std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  if (!db || !shot) return -1;
  // An id of -1 lets the database choose one; another value asks for exactly that id. A refused id
  // is turned into -1, so the single test below covers both ways of failing, and nothing is
  // published then.
  if (id == -1)
    id = db->AddShot(shot, true);
  else if (!db->AddShotWithId(shot, id, true))
    id = -1;
  if (id == -1) return -1;
  CdnAddShotNotifier notifier(id);
  Publish(&notifier);
  return id;
}

CdnShot* CshotKernel::RemoveShot(std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  // The element with kFirstElementId is never removed; the request is answered with null, like an
  // unknown id.
  CdnShot* shot = db && id != kFirstElementId ? db->RemoveShot(id, true) : nullptr;
  if (!shot) return nullptr;
  // Published after the removal, so subscribers get the id of a shot that has already left the
  // database. The object itself still exists and goes to the caller.
  CdnReleaseShotNotifier notifier(id);
  Publish(&notifier);
  return shot;
}

std::int32_t CshotKernel::InsertCameraDevice(CdnCameraDevice* device, std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  if (!db || !device) return -1;
  // Works as in InsertShot: -1 asks for a new id, another value must be granted as given, and a
  // failure publishes nothing.
  if (id == -1)
    id = db->AddCameraDevice(device, true);
  else if (!db->AddCameraDeviceWithId(device, id, true))
    id = -1;
  if (id == -1) return -1;
  CdnAddCameraDeviceNotifier notifier(id);
  Publish(&notifier);
  return id;
}

CdnCameraDevice* CshotKernel::RemoveCameraDevice(std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  // As with shots, kFirstElementId is refused. On success the removed device is handed to the
  // caller after subscribers have been told its id.
  CdnCameraDevice* device = db && id != kFirstElementId ? db->RemoveCameraDevice(id, true) : nullptr;
  if (!device) return nullptr;
  CdnReleaseCameraDeviceNotifier notifier(id);
  Publish(&notifier);
  return device;
}

void CshotKernel::SetOverlay(std::int32_t shotId, std::int32_t kind, const CdnString& path) {
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  // The first element is protected here too: neither its overlay nor the database's changed state
  // is touched.
  if (!shot || shotId == kFirstElementId) return;
  shot->SetOverlayImage(path);
  shot->SetOverlayMode(kind);
  db->NotifyChanged(true);
  RefreshItems({kOverlayKindItem, kOverlayPathItem});
}

void CshotKernel::SetShotCamera(std::int32_t shotId, std::int32_t frame, const CdnCamParam& camera) {
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db && shotId != kFirstElementId ? db->GetShot(shotId) : nullptr;
  if (!shot) return;
  // A frame without parameters gets them (an undone first change restores
  // the default record).
  if (!shot->GetCamera().SetCamParam(camera, frame)) shot->GetCamera().SetFrameParam(frame, camera);
  // The new record is stored before the items are refreshed and subscribers are told, so whoever
  // reads the camera in response sees the new values.
  db->NotifyChanged(true);
  RefreshItems({kCameraPositionItem, kCameraPrincipalPointItem, kCameraRotationItem, kCameraFocalItem,
                kCameraFocal35mmItem, kCameraPixelAspectItem, kCameraDistortionItem});
  CdnShotCameraChangeNotifier notifier(false);
  notifier.ids.insert(shotId);
  Publish(&notifier);
}

namespace {
// Common guard of the device setters below. A missing database, the first element or an unknown id
// gives null, and the setter then returns without refreshing anything.
CdnCameraDevice* FindDevice(CdnDatabase* db, std::int32_t id) {
  return db && id != kFirstElementId ? db->GetCameraDevice(id) : nullptr;
}
}  // namespace

void CshotKernel::SetFilmBackInfo(std::int32_t deviceId, std::int32_t kind, double width, double height) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetFilmBack(kind, width, height);
  RefreshItems({kDeviceFilmBackKindItem, kDeviceFilmWidthItem, kDeviceFilmHeightItem, kDeviceFilmAspectItem});
}

void CshotKernel::SetFocalInfo(std::int32_t deviceId, std::int32_t status, double fieldOfView) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetFieldOfView(status, fieldOfView);
  RefreshItems({kDeviceFocalStatusItem, kDeviceFocalKnownItem, kDeviceFocalConstantItem, kDeviceFieldOfViewItem,
                kDeviceFocalLengthItem});
}

void CshotKernel::SetDistoType(std::int32_t deviceId, std::int32_t typeCode) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetLensType(typeCode);
  // Two ranges are refreshed instead of a list, and ids lying between them are left out. This
  // relies on the numbering of the item ids: an item that depends on the lens type must be
  // numbered inside one of the ranges.
  RefreshRange(kDeviceTypeItem, kDeviceDistortionStatusItem);
  RefreshRange(kDeviceStatusLabelItem, kDeviceDistortionLawItem);
}

// k must point to at least three readable values; they are passed on in order as the three
// coefficients.
void CshotKernel::SetDistoInfo(std::int32_t deviceId, std::int32_t status, const double* k) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetDistortion(status, k[0], k[1], k[2]);
  RefreshRange(kDeviceTypeItem, kDeviceDistortionStatusItem);
  RefreshRange(kDeviceStatusLabelItem, kDeviceDistortionLawItem);
}

void CshotKernel::SetPPointInfo(std::int32_t deviceId, std::int32_t status, double x, double y) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetPrincipalPoint(status, x, y);
  RefreshItems({kDevicePrincipalStatusItem, kDevicePrincipalPointItem, kDevicePrincipalPixelItem});
}

void CshotKernel::SetScanInfo(std::int32_t deviceId, std::int32_t width, std::int32_t height) {
  CdnCameraDevice* device = FindDevice(GetDatabase(), deviceId);
  if (!device) return;
  device->SetImageSize(width, height);
  RefreshItems({kDeviceScanWidthItem, kDeviceScanHeightItem});
}

// code is the final code to store, not an operation; combining the two is done earlier, by
// ComposeTransformation.
void CshotKernel::SetTransformation(std::int32_t shotId, std::int32_t code) {
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db && shotId != kFirstElementId ? db->GetShot(shotId) : nullptr;
  if (!shot) return;
  CdnShotTransformationChangeNotifier notifier;
  notifier.ids.insert(shotId);
  // The old code must be recorded before SetRotation, or subscribers would find the new one as the
  // previous value.
  notifier.previous[shotId] = shot->GetRotation();
  shot->SetRotation(code);
  Publish(&notifier);
}

CdnMaskContour* CshotKernel::GetContourMask(CdnShot* shot) const {
  // Null covers three cases: no shot, a shot without a mask, and a mask of another type. Callers
  // can therefore pass an unchecked shot and test the result alone.
  return shot ? dynamic_cast<CdnMaskContour*>(shot->GetMask()) : nullptr;
}

CdnPolygon2D* CshotKernel::RemoveShotContour(std::int32_t shotId, std::int32_t frame, std::int32_t contourId) {
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db && shotId != kFirstElementId ? db->GetShot(shotId) : nullptr;
  CdnMaskContour* mask = GetContourMask(shot);
  if (!mask || !GetEditableContour(contourId)) return nullptr;
  // -1 is resolved after the mask test, which also proves that there is a database: without one
  // there is no shot and so no mask.
  if (frame == -1) frame = db->GetCurrentFrame();
  // A contour is held in two places, by the editor and in the mask's frame. The mask is changed
  // once the editor has given up the polygon, so a failure leaves both as they were.
  CdnPolygon2D* polygon = RemoveContour(contourId);
  if (!polygon) return nullptr;
  mask->RemoveContour(frame, contourId);
  PublishContourChange();
  return polygon;
}

std::int32_t CshotKernel::InsertShotContour(std::int32_t shotId, std::int32_t frame, CdnPolygon2D* polygon,
                                            std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db && shotId != kFirstElementId ? db->GetShot(shotId) : nullptr;
  CdnMaskContour* mask = GetContourMask(shot);
  if (!mask || !polygon) return -1;
  if (frame == -1) frame = db->GetCurrentFrame();
  // The id that AddContour returns, not the one passed in, becomes the key in the mask, so the
  // editor and the mask know the polygon under the same id.
  id = AddContour(polygon, id);
  if (id == -1) return -1;
  mask->SetContour(frame, id, polygon);
  PublishContourChange();
  return id;
}

// ---- images ----

bool CshotKernel::CheckImageFile(CdnImageSequence* sequence, CdnString& path) {
  if (!sequence) return true;
  const int first = sequence->GetFirstFrame();
  // Asking for the first frame is the test itself: the image counts as present when the sequence
  // can deliver it, not when the file merely exists.
  if (sequence->GetFrame(first)) return true;
  CdnString name = sequence->GetFrameFileName(first);
  if (name.IsEmpty()) name = path;
  // Subscribers answer by filling in the request, which is read as soon as Publish returns. False
  // is returned even when a path was found, since the sequence has not been changed yet; the
  // caller tells the cases apart by whether path is empty.
  CdnShotNotFoundNotifier request(name);
  Publish(&request);
  path = request.found ? request.path : CdnString();
  return false;
}

bool CshotKernel::RelocateShotImage(CdnShot* shot) {
  if (!shot) return false;
  CdnString path = shot->GetImageFile();
  // path goes in as the shot's stored file, a fallback name for the question, and comes back as
  // the answer. An image that is already available ends here with true and no notification.
  if (CheckImageFile(shot->GetImageSequence(), path)) return true;
  if (path.IsEmpty()) return false;
  if (!PointShotImageAt(*shot, path)) return false;
  if (CdnDatabase* db = GetDatabase()) db->NotifyChanged(true);
  // The sequence is fetched again after the shot was pointed at the new path, and its first frame
  // must load before the change is announced. A path that yields no image therefore gives false.
  CdnImageSequence* sequence = shot->GetImageSequence();
  if (!sequence || !sequence->GetFrame(sequence->GetFirstFrame())) return false;
  CdnShotSequenceChangeNotifier notifier(shot->GetId());
  Publish(&notifier);
  return true;
}

CdnShot* CshotKernel::FindShotUsingDevice(const CdnCameraDevice* device) {
  CdnDatabase* db = GetDatabase();
  if (!db || !device) return nullptr;
  CdnShot* found = nullptr;
  // The loop runs to the end on purpose, with later matches replacing earlier ones; stopping at
  // the first match would return a different shot when several share the device.
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetCamera().GetCameraDeviceId() == device->GetId()) found = it.Current();
  return found;
}

// ---- contour editing ----

void CshotKernel::RestoreContours(const SnapshotMap& snapshots) {
  // The call names the base class explicitly; an unqualified call would reach this override again
  // and never end. The two overrides below do the same.
  CdnContourEditor<CdnPolygon2D>::RestoreContours(snapshots);
  PublishContourChange();
}

void CshotKernel::SetNodePositions(std::int32_t id, const PositionMap& positions) {
  CdnContourEditor<CdnPolygon2D>::SetNodePositions(id, positions);
  PublishContourChange();
}

void CshotKernel::InsertNode(std::int32_t id, const Iterator& at, const CdnVect2<double>& position) {
  CdnContourEditor<CdnPolygon2D>::InsertNode(id, at, position);
  PublishContourChange();
}

CdnPolygon2D* CshotKernel::CopyWithoutNodes(std::int32_t id, const std::vector<Iterator>& nodes) {
  CdnPolygon2D* copy = CdnContourEditor<CdnPolygon2D>::CopyWithoutNodes(id, nodes);
  if (!copy) return nullptr;
  CdnShot* shot = SingleSelectedShot();
  // The selected shot and its mask are checked while the old contour is still in place, so a
  // refusal costs no more than the copy.
  if (!shot || !GetContourMask(shot)) {
    delete copy;
    return nullptr;
  }
  // The old polygon is taken out and destroyed first, which frees its id for the copy. Pointers to
  // the old polygon are invalid from here on; the returned copy takes its place.
  delete RemoveShotContour(shot->GetId(), -1, id);
  if (InsertShotContour(shot->GetId(), -1, copy, id) == -1) {
    delete copy;
    return nullptr;
  }
  PublishContourChange();
  return copy;
}

// ---- selection and helpers ----

void CshotKernel::RefreshItems(std::initializer_list<std::int32_t> ids) {
  for (std::int32_t id : ids)
    Refresh(id, kRefreshEverything);
}

void CshotKernel::RefreshRange(std::int32_t first, std::int32_t last) {
  // last is included, so a range with equal bounds refreshes one item, and one with first above
  // last refreshes none.
  for (std::int32_t id = first; id <= last; ++id)
    Refresh(id, kRefreshEverything);
}

bool CshotKernel::HasShotsOrDevices() {
  CdnDatabase* db = GetDatabase();
  // A fresh iterator that is already done means an empty collection.
  return db && (!db->GetShotIterator().IsDone() || !db->GetCameraDeviceIterator().IsDone());
}

// Returns a copy, so callers can change or delete shots while looping over it. If the database
// lists 7, 3, 5, the result is 5, 3, 7. Without a database it is empty.
std::vector<std::int32_t> CshotKernel::SelectedShotIds() {
  std::vector<std::int32_t> ids;
  CdnDatabase* db = GetDatabase();
  if (!db) return ids;
  for (auto it = db->GetSelection(KindShot); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  // The database keeps the most recently selected first; selection order is
  // the order in which the shots were selected.
  std::reverse(ids.begin(), ids.end());
  return ids;
}

CdnShot* CshotKernel::SingleSelectedShot() {
  const std::vector<std::int32_t> ids = SelectedShotIds();
  // GetDatabase needs no test here: a list with one id can only have come from an existing
  // database.
  return ids.size() == 1 ? GetDatabase()->GetShot(ids.front()) : nullptr;
}

CdnCameraDevice* CshotKernel::SingleSelectedDevice() {
  CdnDatabase* db = GetDatabase();
  if (!db) return nullptr;
  auto it = db->GetSelection(KindCameraDevice);
  if (it.Count() != 1) return nullptr;
  return db->GetCameraDevice(it.Current());
}

// ---- data server ----

void CshotKernel::RegisterIds() {
  RegisterItemRanges(kShotDialogItemsBefore, kShotDialogItemsAfter, kShotDataItemsBefore, kShotDataItemsAfter,
                     kShotCommandItemsBefore, kShotCommandItemsAfter);
}

void CshotKernel::BeginItem(std::int32_t itemId) {
  CdnDatabase* db = GetDatabase();
  if (!db || db->GetShotIterator().IsDone()) return;
  CdnShot* shot = SingleSelectedShot();
  // With no shot or several selected, the buffers keep their earlier contents, as there is no
  // single value to show.
  if (!shot) return;
  CdnCamParam camera;
  // The camera buffers are filled when the current frame has parameters, and otherwise stay as
  // they are. The overlay belongs to the shot and is read either way.
  const bool hasCamera = shot->GetCamera().GetCamParam(camera, db->GetCurrentFrame());
  switch (itemId) {
    case kShotRotationCommand:
      if (hasCamera) camera.rotation.ToArray(m_rotation);
      break;
    case kShotPositionCommand:
      if (hasCamera) {
        m_position[0] = camera.position.x;
        m_position[1] = camera.position.y;
        m_position[2] = camera.position.z;
      }
      break;
    case kShotPrincipalPointCommand:
      if (hasCamera) {
        m_principal[0] = camera.principalX;
        m_principal[1] = camera.principalY;
      }
      break;
    case kShotOverlayCommand:
      m_overlayKind = shot->GetOverlayMode();
      m_overlayPath = shot->GetOverlayFile();
      break;
    default: break;
  }
}

void CshotKernel::CommitItem(std::int32_t itemId) {
  CdnDatabase* db = GetDatabase();
  if (!db || db->GetShotIterator().IsDone()) return;
  const std::int32_t frame = db->GetCurrentFrame();
  for (std::int32_t id : SelectedShotIds()) {
    CdnShot* shot = db->GetShot(id);
    if (!shot) continue;
    if (itemId == kShotOverlayCommand) {
      if (shot->GetOverlayMode() == m_overlayKind && shot->GetOverlayFile() == m_overlayPath) return;
      // Kind 1 needs a path; it is refused with a warning before an action is made, so nothing
      // reaches the undo history. Other kinds may have an empty path.
      if (m_overlayKind == 1 && m_overlayPath.IsEmpty()) {
        CdnMessagePromptNotifier warning(ShotKernelText("Inconsistent Overlay Data"));
        Publish(&warning);
        return;
      }
      ChangeOverlay(id, m_overlayKind, m_overlayPath);
      continue;
    }
    // Relies on the rotation, position and principal point commands having adjacent ids, with
    // position in the middle. The final else below takes whatever is left in this range as the
    // principal point, so a new id inside it needs its own branch.
    if (itemId < kShotRotationCommand || itemId > kShotPrincipalPointCommand) return;
    CdnCamParam camera;
    // The shot's whole record is read first and one part of it replaced, so the other camera
    // values of each shot survive.
    if (!shot->GetCamera().GetCamParam(camera, frame)) return;
    if (itemId == kShotRotationCommand) {
      double current[9];
      camera.rotation.ToArray(current);
      // Compared exactly, without a tolerance: the smallest edit counts as a change, while values
      // copied unedited from the same camera compare equal.
      if (std::equal(m_rotation, m_rotation + 9, current)) return;
      camera.rotation = CdnMatrix33::FromArray(m_rotation);
    } else if (itemId == kShotPositionCommand) {
      if (camera.position.x == m_position[0] && camera.position.y == m_position[1] &&
          camera.position.z == m_position[2])
        return;
      camera.position = CdnVect3<double>(m_position[0], m_position[1], m_position[2]);
    } else {
      if (camera.principalX == m_principal[0] && camera.principalY == m_principal[1]) return;
      camera.principalX = m_principal[0];
      camera.principalY = m_principal[1];
    }
    ChangeCamera(id, frame, camera);
  }
}

void CshotKernel::ExecuteConditional(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  if (!db || db->GetShotIterator().IsDone()) return;
  const std::int32_t item = record.GetCommandId();
  std::vector<std::int32_t> ids = SelectedShotIds();
  if (item == kDeleteShotsCommand) {
    // Shots are deleted in ascending id order, whatever the order of selection, and the group lets
    // one undo bring them all back.
    std::sort(ids.begin(), ids.end());
    BeginActionGroup(ShotKernelText("Delete shot"));
    for (std::int32_t id : ids)
      DeleteShot(id);
    EndActionGroup();
  } else if (item == kRelocateShotsCommand) {
    for (std::int32_t id : ids)
      if (CdnShot* shot = db->GetShot(id)) {
        // The cache is emptied first, so the check in RelocateShotImage asks the sequence for its
        // first frame afresh and is not answered by an image kept from before.
        if (CdnImageSequence* sequence = shot->GetImageSequence()) sequence->PurgeCache(true);
        RelocateShotImage(shot);
      }
  } else if (item >= kRotateShotsFirstCommand && item <= kRotateShotsLastCommand) {
    // The distance from the first rotate command is the operation number, so the command ids must
    // follow the column order of kTransformTable. The fourth command gives 3, a half turn.
    RotateSelectedShots(item - kRotateShotsFirstCommand);
    // One notifier lists all the selected shots together, sent after the group of single changes
    // is closed.
    CdnShotsTransformChangeNotifier notifier;
    notifier.shotIds = SelectedShotIds();
    Publish(&notifier);
  } else if (item == kRemoveContoursCommand) {
    CdnShot* shot = SingleSelectedShot();
    CdnMaskContour* mask = GetContourMask(shot);
    // A mask implies a shot, so shot can be used below without its own test.
    if (!mask) return;
    std::set<std::int32_t> selected;
    // The candidates are the contours of the current frame; a contour selected on another frame is
    // not removed.
    if (auto* contours = mask->ExistingFrameMap(db->GetCurrentFrame()))
      for (const auto& entry : *contours)
        if (db->IsSelected(entry.first)) selected.insert(entry.first);
    RemoveContours(shot->GetId(), db->GetCurrentFrame(), selected);
  }
}

void CshotKernel::UpdateConditional(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  // Without a database or shots the record is left untouched, neither enabled nor disabled here.
  if (!db || db->GetShotIterator().IsDone()) return;
  const std::int32_t item = record.GetCommandId();
  const std::vector<std::int32_t> ids = SelectedShotIds();
  if (item == kDeleteShotsCommand) {
    bool any = false;
    // One selected shot with group 0 is enough to enable deletion.
    for (std::int32_t id : ids)
      if (CdnShot* shot = db->GetShot(id); shot && shot->GetGroup() == 0) any = true;
    record.SetEnabled(any);
  } else if (item == kRelocateShotsCommand) {
    record.SetEnabled(true);
  } else if (item >= kRotateShotsFirstCommand && item <= kRotateShotsLastCommand) {
    // An empty selection needs its own branch: the loop below would find no mismatch and show each
    // rotate command as checked.
    if (ids.empty()) {
      record.SetEnabled(false);
      record.SetChecked(false);
      return;
    }
    record.SetEnabled(true);
    bool all = true;
    // The check mark shows the code the shots have now, not the operation run last. Two shots at
    // code 1 check the second command; shots at 1 and 3 check none. An id without a shot counts as
    // a mismatch.
    for (std::int32_t id : ids)
      if (CdnShot* shot = db->GetShot(id); !shot || shot->GetRotation() != item - kRotateShotsFirstCommand) all = false;
    record.SetChecked(all);
  } else if (item == kRemoveContoursCommand) {
    CdnShot* shot = SingleSelectedShot();
    CdnMaskContour* mask = GetContourMask(shot);
    // Uses the same test as the removal in ExecuteConditional, so the command is enabled when at
    // least one contour would be collected there.
    bool any = false;
    if (mask)
      if (auto* contours = mask->ExistingFrameMap(db->GetCurrentFrame()))
        for (const auto& entry : *contours)
          if (db->IsSelected(entry.first)) any = true;
    record.SetEnabled(any);
  }
}

}  // namespace kernel_main
}  // namespace zp
