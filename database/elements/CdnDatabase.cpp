/*
 * Keeps the elements of a project in one map per kind, together with their selection, names,
 * markers and load state. The public add, remove and look-up calls pick a map and a kind for the
 * shared templates AddElement, AddElementWithId, RemoveElement and Lookup. An id carries its kind
 * and a serial, so a call given only an id can find the right map. NotifyChanged records the
 * modified state and publishes it. Empty deletes the document's content and ends in Reset, but
 * leaves the entities and materials that the application owns.
 */
#include "database/elements/CdnDatabase.h"

#include "database/contours/CdnContour.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnShotMask.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnXreference.h"

#include <algorithm>

namespace zp {
inline namespace database {

CdnCreateShotHandler::~CdnCreateShotHandler() = default;
CdnShotLoadedHandler::~CdnShotLoadedHandler() = default;
CdnDisplayMessageHandler::~CdnDisplayMessageHandler() = default;
CdnDatabaseChangedNotifier::~CdnDatabaseChangedNotifier() = default;

namespace {

// Find remembers the entry it hits and Remembered hands it back, so one search gives both the test
// and the result. Remembered is read only after a Find that succeeded.
template <class T> T* Lookup(CdnCachedMap<T*>& map, std::int32_t id) {
  return map.Find(id) ? map.Remembered() : nullptr;
}

// Entities and materials: bit 0 set means the element belongs to the
// document (emptying deletes it); clear means the application owns it.
template <class T> bool IsDocumentOwned(const T& element) { return element.TestFlag(FlagRemovedOnEmpty); }

// The serial of the largest id left in the map, or 0.
template <class T> std::int32_t LastSerial(CdnCachedMap<T*>& map) {
  // Each step overwrites the value, so the result is the largest serial only because the map is
  // walked in ascending id order: serials 2, 5 and 9 give 9, an empty map gives 0.
  std::int32_t last = 0;
  for (auto it = map.Begin(); it != map.End(); ++it)
    last = ElementSerialOf(it->first);
  return last;
}

}  // namespace

CdnDatabase::CdnDatabase(bool uniqueNaming) : m_applicationName(u"Brinmark"), m_uniqueNaming(uniqueNaming) {
  Reset();
  // Reset leaves these two counters alone, so a new database sets them itself.
  m_entities.SetCounter(0);
  m_materials.SetCounter(0);
}

CdnDatabase::~CdnDatabase() {
  // With unique naming off, the deletions below no longer release each name to the name server,
  // which goes away with the database.
  m_uniqueNaming = false;
  m_sceneLink = nullptr;
  Empty();
  // What Empty left here belongs to the application: the entries are dropped, the elements
  // themselves are not deleted.
  m_entities.Clear();
  m_materials.Clear();
}

CdnShot* CdnDatabase::GetShot(std::int32_t id) { return Lookup(m_shots, id); }
CdnStitch* CdnDatabase::GetStitch(std::int32_t id) { return Lookup(m_stitches, id); }
CdnCameraDevice* CdnDatabase::GetCameraDevice(std::int32_t id) { return Lookup(m_cameraDevices, id); }
CdnEntity* CdnDatabase::GetEntity(std::int32_t id) { return Lookup(m_entities, id); }
CdnLocator* CdnDatabase::GetLocator(std::int32_t id) { return Lookup(m_locators, id); }
CdnMonoCalibrationManip* CdnDatabase::GetMonoCalibrationManip(std::int32_t id) {
  return Lookup(m_monoCalibrationManips, id);
}
CdnContour* CdnDatabase::GetContour(std::int32_t id) { return Lookup(m_contours, id); }
CdnGeometricConstraint* CdnDatabase::GetGeometricConstraint(std::int32_t id) { return Lookup(m_constraints, id); }
CdnXreference* CdnDatabase::GetXreference(std::int32_t id) { return Lookup(m_xreferences, id); }
CdnShotMask* CdnDatabase::GetShotMask(std::int32_t id) { return Lookup(m_shotMasks, id); }
CdnCalibElement* CdnDatabase::GetCalibElement(std::int32_t id) { return Lookup(m_calibElements, id); }
CdnKeyFrame* CdnDatabase::GetKeyFrame(std::int32_t id) { return Lookup(m_keyFrames, id); }
CdnMaterial* CdnDatabase::GetMaterial(std::int32_t id) { return Lookup(m_materials, id); }
CdnMappingGroup* CdnDatabase::GetMappingGroup(std::int32_t id) { return Lookup(m_mappingGroups, id); }

// Gives the element a new id from the map's counter and returns it, or -1 for a null element or
// when no id could be given. After -1 the element is not in the map and still belongs to the
// caller; otherwise the database deletes it when emptied, except for application-owned entities
// and materials.
template <class T>
std::int32_t CdnDatabase::AddElement(CdnCachedMap<T*>& map, std::int32_t kind, T* element, bool notify) {
  if (!element) return -1;
  CdnIdResult result;
  // A serial still held by an element that survived a reset is skipped
  // rather than handed out twice.
  while ((result = AddWithNewId(map, kind, element)) == CdnIdResult::Taken)
    map.SetCounter(map.GetCounter() + 1);
  if (result != CdnIdResult::Ok) return -1;
  // Done only after the insertion succeeded, so a refused element takes no name. The stored name
  // can therefore differ from the one the caller set.
  if (m_uniqueNaming) element->SetName(m_nameServer.MakeUnique(element->GetName()));
  if (notify) NotifyChanged(true);
  return element->GetId();
}

// Counterpart of AddElement for an id that is already settled, such as a stored one. It does not
// look for another id: if the given one is refused, the result is false and neither the element's
// name nor the modified state changes.
template <class T>
bool CdnDatabase::AddElementWithId(CdnCachedMap<T*>& map, std::int32_t kind, T* element, std::int32_t id, bool notify) {
  // An id of another kind would be unreachable through its kind's look-ups.
  if (!element || ElementKindOf(id) != kind) return false;
  if (AddWithGivenId(map, id, element) != CdnIdResult::Ok) return false;
  if (m_uniqueNaming) element->SetName(m_nameServer.MakeUnique(element->GetName()));
  if (notify) NotifyChanged(true);
  return true;
}

// Takes the element out of its map without deleting it; the caller owns the returned pointer. Null
// means that nothing was removed.
template <class T> T* CdnDatabase::RemoveElement(CdnCachedMap<T*>& map, std::int32_t id, bool notify) {
  // Has to come before the erase, because the selected flag of an entity or material is cleared
  // through a look-up by id. Dropping a selected id sends its own notification, whatever notify
  // says.
  RemoveFromSelection(id);
  // The first-element id is refused because Find would accept it and an arbitrary element would be
  // removed.
  if (id == kFirstElementId || !map.Find(id)) return nullptr;
  T* element = map.Remembered();
  map.Erase(id);
  // The name becomes available again for later elements; it is read from the element, which is
  // still alive here.
  if (m_uniqueNaming) m_nameServer.Release(element->GetName());
  if (notify) NotifyChanged(true);
  return element;
}

std::int32_t CdnDatabase::AddShot(CdnShot* shot, bool notify) { return AddElement(m_shots, KindShot, shot, notify); }
bool CdnDatabase::AddShotWithId(CdnShot* shot, std::int32_t id, bool notify) {
  return AddElementWithId(m_shots, KindShot, shot, id, notify);
}
CdnShot* CdnDatabase::RemoveShot(std::int32_t id, bool notify) { return RemoveElement(m_shots, id, notify); }
std::int32_t CdnDatabase::AddStitch(CdnStitch* stitch, bool notify) {
  return AddElement(m_stitches, KindStitch, stitch, notify);
}
CdnStitch* CdnDatabase::RemoveStitch(std::int32_t id, bool notify) { return RemoveElement(m_stitches, id, notify); }
std::int32_t CdnDatabase::AddCameraDevice(CdnCameraDevice* device, bool notify) {
  return AddElement(m_cameraDevices, KindCameraDevice, device, notify);
}
bool CdnDatabase::AddCameraDeviceWithId(CdnCameraDevice* device, std::int32_t id, bool notify) {
  return AddElementWithId(m_cameraDevices, KindCameraDevice, device, id, notify);
}
CdnCameraDevice* CdnDatabase::RemoveCameraDevice(std::int32_t id, bool notify) {
  return RemoveElement(m_cameraDevices, id, notify);
}
// Moves the counter past reserved and occupied ids before the ordinary add. With the counter at 0
// and serials 1 and 2 reserved, it stops at 2 and the entity gets serial 3. A counter that reaches
// kElementSerialMask ends the search, and AddElement then decides the outcome.
std::int32_t CdnDatabase::AddEntity(CdnEntity* entity, bool notify) {
  // A scene object of the document being loaded keeps its stored id.
  while (entity && !m_reservedEntityIds.empty() && m_entities.GetCounter() < kElementSerialMask) {
    const std::int32_t next = MakeElementId(KindEntity, m_entities.GetCounter() + 1);
    if (!m_reservedEntityIds.count(next) && !m_entities.Find(next)) break;
    m_entities.SetCounter(m_entities.GetCounter() + 1);
  }
  return AddElement(m_entities, KindEntity, entity, notify);
}
bool CdnDatabase::AddEntityWithId(CdnEntity* entity, std::int32_t id, bool notify) {
  return AddElementWithId(m_entities, KindEntity, entity, id, notify);
}
CdnEntity* CdnDatabase::RemoveEntity(std::int32_t id, bool notify) { return RemoveElement(m_entities, id, notify); }
std::int32_t CdnDatabase::AddLocator(CdnLocator* locator, bool notify) {
  return AddElement(m_locators, KindLocator, locator, notify);
}
bool CdnDatabase::AddLocatorWithId(CdnLocator* locator, std::int32_t id, bool notify) {
  return AddElementWithId(m_locators, KindLocator, locator, id, notify);
}
CdnLocator* CdnDatabase::RemoveLocator(std::int32_t id, bool notify) { return RemoveElement(m_locators, id, notify); }
std::int32_t CdnDatabase::AddMonoCalibrationManip(CdnMonoCalibrationManip* manip, bool notify) {
  return AddElement(m_monoCalibrationManips, KindMonoCalibrationManip, manip, notify);
}
bool CdnDatabase::AddMonoCalibrationManipWithId(CdnMonoCalibrationManip* manip, std::int32_t id, bool notify) {
  return AddElementWithId(m_monoCalibrationManips, KindMonoCalibrationManip, manip, id, notify);
}
std::int32_t CdnDatabase::AddContour(CdnContour* contour, bool notify) {
  return AddElement(m_contours, KindContour, contour, notify);
}
bool CdnDatabase::AddContourWithId(CdnContour* contour, std::int32_t id, bool notify) {
  return AddElementWithId(m_contours, KindContour, contour, id, notify);
}
CdnContour* CdnDatabase::RemoveContour(std::int32_t id, bool notify) { return RemoveElement(m_contours, id, notify); }
std::int32_t CdnDatabase::AddGeometricConstraint(CdnGeometricConstraint* constraint, bool notify) {
  return AddElement(m_constraints, KindGeometricConstraint, constraint, notify);
}
bool CdnDatabase::AddGeometricConstraintWithId(CdnGeometricConstraint* constraint, std::int32_t id, bool notify) {
  return AddElementWithId(m_constraints, KindGeometricConstraint, constraint, id, notify);
}
CdnGeometricConstraint* CdnDatabase::RemoveGeometricConstraint(std::int32_t id, bool notify) {
  return RemoveElement(m_constraints, id, notify);
}
std::int32_t CdnDatabase::AddXreference(CdnXreference* xreference, bool notify) {
  return AddElement(m_xreferences, KindXreference, xreference, notify);
}
CdnXreference* CdnDatabase::RemoveXreference(std::int32_t id, bool notify) {
  return RemoveElement(m_xreferences, id, notify);
}
std::int32_t CdnDatabase::AddCalibElement(CdnCalibElement* element, bool notify) {
  return AddElement(m_calibElements, KindCalibElement, element, notify);
}
std::int32_t CdnDatabase::AddKeyFrame(CdnKeyFrame* keyFrame, bool notify) {
  return AddElement(m_keyFrames, KindKeyFrame, keyFrame, notify);
}
CdnKeyFrame* CdnDatabase::RemoveKeyFrame(std::int32_t id, bool notify) {
  return RemoveElement(m_keyFrames, id, notify);
}
std::int32_t CdnDatabase::AddMaterial(CdnMaterial* material, bool notify) {
  return AddElement(m_materials, KindMaterial, material, notify);
}
bool CdnDatabase::AddMaterialWithId(CdnMaterial* material, std::int32_t id, bool notify) {
  return AddElementWithId(m_materials, KindMaterial, material, id, notify);
}
CdnMaterial* CdnDatabase::RemoveMaterial(std::int32_t id, bool notify) {
  return RemoveElement(m_materials, id, notify);
}
std::int32_t CdnDatabase::AddMappingGroup(CdnMappingGroup* group, bool notify) {
  return AddElement(m_mappingGroups, KindMappingGroup, group, notify);
}
bool CdnDatabase::AddMappingGroupWithId(CdnMappingGroup* group, std::int32_t id, bool notify) {
  return AddElementWithId(m_mappingGroups, KindMappingGroup, group, id, notify);
}
CdnMappingGroup* CdnDatabase::RemoveMappingGroup(std::int32_t id, bool notify) {
  return RemoveElement(m_mappingGroups, id, notify);
}

CdnElementNamed* CdnDatabase::GetNamedElement(std::int32_t id) {
  // -1 would give a kind's first element; it names no element here.
  if (id == kFirstElementId) return nullptr;
  // The kind in the id selects the typed look-up, and its result converts to the common named
  // base. A new element kind needs a case here, or RenameElement will not reach its elements.
  switch (ElementKindOf(id)) {
    case KindShot: return GetShot(id);
    case KindStitch: return GetStitch(id);
    case KindCameraDevice: return GetCameraDevice(id);
    case KindEntity: return GetEntity(id);
    case KindLocator: return GetLocator(id);
    case KindMonoCalibrationManip: return GetMonoCalibrationManip(id);
    case KindContour: return GetContour(id);
    case KindGeometricConstraint: return GetGeometricConstraint(id);
    case KindXreference: return GetXreference(id);
    case KindShotMask: return GetShotMask(id);
    case KindCalibElement: return GetCalibElement(id);
    case KindKeyFrame: return GetKeyFrame(id);
    case KindMaterial: return GetMaterial(id);
    case KindMappingGroup: return GetMappingGroup(id);
    default: return nullptr;
  }
}

// Returns false when the id names no element. Under unique naming the element can end up with a
// variant of the requested name, so read it back with GetName. No change notification is sent from
// here.
bool CdnDatabase::RenameElement(std::int32_t id, const CdnString& name) {
  CdnElementNamed* element = GetNamedElement(id);
  if (!element) return false;
  if (m_uniqueNaming) {
    // The old name is given back first, so that it does not count as taken when the new one is
    // chosen, for example when an element is renamed to the name it already has.
    m_nameServer.Release(element->GetName());
    element->SetName(m_nameServer.MakeUnique(name));
  } else {
    element->SetName(name);
  }
  return true;
}

// Searches with find, not operator[], since a const query must not create a list for the kind.
bool CdnDatabase::IsSelected(std::int32_t id) const {
  const auto it = m_selection.find(ElementKindOf(id));
  return it != m_selection.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

// Here operator[] creates an empty list for a kind that was never selected, so the iterator always
// gets a valid deque. The iterator points into the database's own list and not at a copy, so care
// is needed when the selection changes during a walk.
CdnDequeIterator<std::int32_t> CdnDatabase::GetSelection(std::int32_t kind) {
  return CdnDequeIterator<std::int32_t>(&m_selection[kind]);
}

bool CdnDatabase::HasSelection(std::int32_t kind) const {
  const auto it = m_selection.find(kind);
  return it != m_selection.end() && !it->second.empty();
}

// Only entities and materials carry a selected flag of their own; for other kinds the list in
// m_selection is the sole record. An id without an element is ignored.
void CdnDatabase::SetSelectedFlag(std::int32_t id, bool selected) {
  const std::int32_t kind = ElementKindOf(id);
  if (kind == KindEntity) {
    if (CdnEntity* entity = GetEntity(id)) entity->SetSelected(selected);
  } else if (kind == KindMaterial) {
    if (CdnMaterial* material = GetMaterial(id)) material->SetSelected(selected);
  }
}

// Clears the flag on every element of the kind, not just on the listed ones, and leaves the list
// in m_selection to the caller.
void CdnDatabase::ClearSelectedFlags(std::int32_t kind) {
  if (kind == KindEntity)
    for (auto it = m_entities.Begin(); it != m_entities.End(); ++it)
      it->second->SetSelected(false);
  else if (kind == KindMaterial)
    for (auto it = m_materials.Begin(); it != m_materials.End(); ++it)
      it->second->SetSelected(false);
}

// Replaces the selection of the id's own kind; the lists of other kinds stay as they are.
void CdnDatabase::SelectOnly(std::int32_t id) {
  const std::int32_t kind = ElementKindOf(id);
  m_currentSelectionKind = kind;
  std::deque<std::int32_t>& selection = m_selection[kind];
  // Already the sole selection: the current kind has been updated above, but no notification goes
  // out.
  if (selection.size() == 1 && selection.front() == id) return;
  selection.assign(1, id);
  // All flags of the kind are cleared before the new one is set; the other order would wipe it
  // again.
  ClearSelectedFlags(kind);
  SetSelectedFlag(id, true);
  NotifyChanged(true);
}

// Adds the id at the front, so the newest selection comes first: adding A and then B gives B, A.
// An id already in the list keeps its place and causes no notification, though its kind still
// becomes the current one.
void CdnDatabase::AddToSelection(std::int32_t id) {
  const std::int32_t kind = ElementKindOf(id);
  m_currentSelectionKind = kind;
  std::deque<std::int32_t>& selection = m_selection[kind];
  if (std::find(selection.begin(), selection.end(), id) != selection.end()) return;
  selection.push_front(id);
  SetSelectedFlag(id, true);
  NotifyChanged(true);
}

// Does nothing for an id that is not selected, so RemoveElement can call it for each id. The
// current selection kind stays, even when the list becomes empty.
void CdnDatabase::RemoveFromSelection(std::int32_t id) {
  if (!IsSelected(id)) return;
  std::deque<std::int32_t>& selection = m_selection[ElementKindOf(id)];
  selection.erase(std::remove(selection.begin(), selection.end(), id), selection.end());
  SetSelectedFlag(id, false);
  NotifyChanged(true);
}

// The flags and the current kind are reset even if the list is empty; a notification is sent only
// when there was something to clear. A current kind of 0 means none.
void CdnDatabase::ClearSelection(std::int32_t kind) {
  ClearSelectedFlags(kind);
  if (m_currentSelectionKind == kind) m_currentSelectionKind = 0;
  const auto it = m_selection.find(kind);
  if (it == m_selection.end() || it->second.empty()) return;
  it->second.clear();
  NotifyChanged(true);
}

void CdnDatabase::NotifyChanged(bool modified) {
  m_modified = modified;
  // While m_checking is set, the modified state is still recorded and only the publishing is held
  // back.
  if (m_checking) return;
  CdnDatabaseChangedNotifier notifier(modified);
  Publish(&notifier);
}

// Puts the load and document state back to its starting values and deletes no elements. The
// constructor uses it on empty maps and Empty calls it after deleting, so that restarted counters
// do not meet ids still in use.
void CdnDatabase::Reset() {
  m_pendingWorldSpaces.clear();
  m_loadContinue = true;
  m_keepReading = true;
  m_besideDocument = false;
  m_useTextureFolder = false;
  m_textureFolder = CdnString();
  m_savedOnce = true;
  m_currentSelectionKind = 0;
  m_currentFrame = 0;
  m_loadError = 0;
  m_modified = false;
  m_changedWhileLoading = false;
  m_locatorsChanged = false;
  // These three are dropped as well, so whoever needs them has to set them again after a Reset or
  // Empty.
  m_createShot = nullptr;
  m_shotLoaded = nullptr;
  m_displayMessage = nullptr;
  m_documentPath = CdnString();
  m_assetId = CdnString();
  m_secondProjectId = CdnString();
  m_downloadId = CdnString();
  // Entities and materials keep their counters: the application's own
  // survive, and Empty recomputes the counters from them.
  m_shots.SetCounter(0);
  m_stitches.SetCounter(0);
  m_cameraDevices.SetCounter(0);
  m_locators.SetCounter(0);
  m_monoCalibrationManips.SetCounter(0);
  m_contours.SetCounter(0);
  m_constraints.SetCounter(0);
  m_xreferences.SetCounter(0);
  m_shotMasks.SetCounter(0);
  m_calibElements.SetCounter(0);
  m_keyFrames.SetCounter(0);
  m_mappingGroups.SetCounter(0);
}

// Deletes every element of a map, for kinds that belong wholly to the document. Neither the
// selection nor the listeners are touched; Empty deals with the selection.
template <class T> void CdnDatabase::DeleteAll(CdnCachedMap<T*>& map) {
  for (auto it = map.Begin(); it != map.End(); ++it) {
    // The name is read from the element, so it must be released before the delete.
    if (m_uniqueNaming) m_nameServer.Release(it->second->GetName());
    delete it->second;
  }
  map.Clear();
}

// Deletes only the elements marked as document-owned and keeps the rest under their ids.
template <class T> void CdnDatabase::DeleteDocumentOwned(CdnCachedMap<T*>& map) {
  for (auto it = map.Begin(); it != map.End();) {
    T* element = it->second;
    if (!IsDocumentOwned(*element)) {
      ++it;
      continue;
    }
    if (m_uniqueNaming) m_nameServer.Release(element->GetName());
    const std::int32_t id = it->first;
    // Steps on before the erase, which would invalidate an iterator still standing on the erased
    // entry.
    ++it;
    map.Erase(id);
    delete element;
  }
  // Numbering resumes after the largest survivor: if serials 1 and 3 stay, the counter becomes 3,
  // and with none left it becomes 0.
  map.SetCounter(LastSerial(map));
}

// Clears the document in place, so the database can be filled again. Pointers to deleted elements
// held elsewhere become invalid, and no change notification is published.
void CdnDatabase::Empty() {
  DeleteAll(m_shots);
  DeleteAll(m_stitches);
  DeleteAll(m_cameraDevices);
  DeleteAll(m_locators);
  DeleteAll(m_monoCalibrationManips);
  DeleteAll(m_contours);
  DeleteAll(m_constraints);
  DeleteAll(m_xreferences);
  DeleteAll(m_shotMasks);
  DeleteAll(m_calibElements);
  DeleteAll(m_keyFrames);
  DeleteAll(m_mappingGroups);
  DeleteDocumentOwned(m_entities);
  DeleteDocumentOwned(m_materials);
  // Runs after the deletions, so only the application's surviving elements are visited. Their
  // flags have to be cleared because the selection lists go next.
  ClearSelectedFlags(KindMaterial);
  ClearSelectedFlags(KindEntity);
  m_selection.clear();
  m_markers.Clear();
  m_renderParams.ResetRenderParams();
  m_documentPreferences.Clear();
  Reset();
  m_nameServer.ClearCounters();
  m_documentVersion = CdnString();
}

bool CdnDatabase::AddMarker(const CdnMarker& marker, std::int32_t category, std::int32_t sub, std::int32_t shot,
                            std::int32_t locator) {
  // Markers can name a locator that has not been added yet. Raising the counter keeps its id from
  // going to another locator: with the counter at 7, a marker for serial 12 moves it to 12. The
  // test prevents it from ever being lowered.
  if (ElementSerialOf(locator) > m_locators.GetCounter()) m_locators.SetCounter(ElementSerialOf(locator));
  return m_markers.Append(marker, category, sub, shot, locator);
}

// Returns 2 as soon as one of the visited markers is of KindP, otherwise 1, which also covers a
// locator without markers.
std::int32_t CdnDatabase::CheckLocatorMarkers(std::int32_t locator) {
  CdnMarkerIterator it;
  m_markers.IterateShots(it, 4, 0, 0, locator);
  for (; it.IsValid(); it.Next())
    if (it.Current().kind == CdnMarker::KindP) return 2;
  return 1;
}

namespace {
// Shared by ReadMesh and CheckHooks, so both name the same installer for the missing hook.
constexpr const char* kMeshReaderInstaller = "the scene graph installs it";
}

// Passes the work to the installed mesh reader, along with this database. Without a reader the
// missing hook is reported and the result is null, so callers must be ready for null.
CdnEntity* CdnDatabase::ReadMesh(const CdnmlMesh* element, std::int32_t materialIdOffset) {
  if (!m_meshReader) {
    CdnReportMissingHook(kMeshReaderHook, kMeshReaderInstaller);
    return nullptr;
  }
  return m_meshReader(element, this, materialIdOffset);
}

// Meant for a caller that noted the number of warnings before a step: with first = 2 and five
// warnings, entries 2, 3 and 4 get the prefix. If none were added, nothing changes.
void CdnDatabase::PrefixLoadWarningsSince(std::size_t first, const CdnString& prefix) {
  for (std::size_t i = first; i < m_loadWarnings.size(); ++i)
    m_loadWarnings[i] = prefix + m_loadWarnings[i];
}

// Lets a missing reader be found before ReadMesh needs it. The text is appended and earlier
// entries of missing are kept, so several checks can share one list.
bool CdnDatabase::CheckHooks(CdnMissingHooks& missing) const {
  if (m_meshReader) return true;
  missing.push_back(CdnMissingHookText(kMeshReaderHook, kMeshReaderInstaller));
  return false;
}

}  // namespace database
}  // namespace zp
