// CdnDatabase: the in-memory model of the open project.
//
// The database owns every element through one cached map per element kind
// (1 shots ... 14 mapping groups), issues their ids, keeps their names unique
// through its name server when unique naming is on, keeps a selection per
// kind, holds the markers, the panorama render parameters and the document
// preferences, and publishes CdnDatabaseChangedNotifier on every notifying
// change.
//
// Ownership: Add<Kind> takes the element; Remove<Kind> hands it back
// undeleted (an undoable removal keeps it to insert it again under the same
// id); Empty and the destructor delete what the maps hold, except the
// application's own entities and materials (document bit clear), which their
// owners delete.
//
// GUI thread only; no locks.
#pragma once

#include "database/elements/CdnCachedMap.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnDocumentPreferences.h"
#include "database/elements/CdnElement.h"
#include "database/elements/CdnMapIterator.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "database/elements/CdnNameServer.h"
#include "database/elements/CdnStrelmoRenderParams.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgGroup;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace documents {
class CdnmlDocument;
}  // namespace documents
inline namespace geometry {
struct CdnCamParam;
}  // namespace geometry
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace database {

class CdnCalibElement;
class CdnCameraDevice;
class CdnContour;
class CdnEntity;
class CdnGeometricConstraint;
class CdnKeyFrame;
class CdnLocator;
class CdnMappingGroup;
class CdnMarker;
class CdnMaterial;
class CdnMonoCalibrationManip;
class CdnShot;
class CdnShotMask;
class CdnStitch;
class CdnXreference;
class CdnSceneContent_Itf;
class CdnReferencedFileCheck;

class CdnDatabase : public CdnElementNamed, public CdnPublisher {
public:
  // Document kind of the virtual-tour product (and of documents with a
  // calibration system).
  static constexpr std::int32_t kVirtualTourDocument = 5;

  // uniqueNaming: every add makes the element's name unique, every removal
  // releases it.
  explicit CdnDatabase(bool uniqueNaming);
  // Empties the document without releasing names, then forgets the
  // application's entities and materials without deleting them.
  ~CdnDatabase() override;
  CdnDatabase(const CdnDatabase&) = delete;
  CdnDatabase& operator=(const CdnDatabase&) = delete;

  // Per kind: look-up (null when absent; -1 gives the kind's first element)
  // and an iterator at the kind's first element.
  CdnShot* GetShot(std::int32_t id);
  CdnStitch* GetStitch(std::int32_t id);
  CdnCameraDevice* GetCameraDevice(std::int32_t id);
  CdnEntity* GetEntity(std::int32_t id);
  CdnLocator* GetLocator(std::int32_t id);
  CdnMonoCalibrationManip* GetMonoCalibrationManip(std::int32_t id);
  CdnContour* GetContour(std::int32_t id);
  CdnGeometricConstraint* GetGeometricConstraint(std::int32_t id);
  CdnXreference* GetXreference(std::int32_t id);
  CdnShotMask* GetShotMask(std::int32_t id);
  CdnCalibElement* GetCalibElement(std::int32_t id);
  CdnKeyFrame* GetKeyFrame(std::int32_t id);
  CdnMaterial* GetMaterial(std::int32_t id);
  CdnMappingGroup* GetMappingGroup(std::int32_t id);
  CdnMapIterator<CdnShot*> GetShotIterator() { return CdnMapIterator<CdnShot*>(&m_shots); }
  CdnMapIterator<CdnStitch*> GetStitchIterator() { return CdnMapIterator<CdnStitch*>(&m_stitches); }
  CdnMapIterator<CdnCameraDevice*> GetCameraDeviceIterator() {
    return CdnMapIterator<CdnCameraDevice*>(&m_cameraDevices);
  }
  CdnMapIterator<CdnEntity*> GetEntityIterator() { return CdnMapIterator<CdnEntity*>(&m_entities); }
  CdnMapIterator<CdnLocator*> GetLocatorIterator() { return CdnMapIterator<CdnLocator*>(&m_locators); }
  CdnMapIterator<CdnMonoCalibrationManip*> GetMonoCalibrationManipIterator() {
    return CdnMapIterator<CdnMonoCalibrationManip*>(&m_monoCalibrationManips);
  }
  CdnMapIterator<CdnContour*> GetContourIterator() { return CdnMapIterator<CdnContour*>(&m_contours); }
  CdnMapIterator<CdnGeometricConstraint*> GetGeometricConstraintIterator() {
    return CdnMapIterator<CdnGeometricConstraint*>(&m_constraints);
  }
  CdnMapIterator<CdnXreference*> GetXreferenceIterator() { return CdnMapIterator<CdnXreference*>(&m_xreferences); }
  CdnMapIterator<CdnShotMask*> GetShotMaskIterator() { return CdnMapIterator<CdnShotMask*>(&m_shotMasks); }
  CdnMapIterator<CdnCalibElement*> GetCalibElementIterator() {
    return CdnMapIterator<CdnCalibElement*>(&m_calibElements);
  }
  CdnMapIterator<CdnKeyFrame*> GetKeyFrameIterator() { return CdnMapIterator<CdnKeyFrame*>(&m_keyFrames); }
  CdnMapIterator<CdnMaterial*> GetMaterialIterator() { return CdnMapIterator<CdnMaterial*>(&m_materials); }
  CdnMapIterator<CdnMappingGroup*> GetMappingGroupIterator() {
    return CdnMapIterator<CdnMappingGroup*>(&m_mappingGroups);
  }

  // Add<Kind>(element, notify): numbers the element with the kind's next id,
  // makes its name unique (unique naming on), inserts it and, with notify,
  // publishes a change; returns the id. Takes ownership. Ids still held by
  // elements that survived a reset are skipped. -1 when the kind's 24-bit
  // serials are used up: the element is then not inserted and stays the
  // caller's.
  // Add<Kind>WithId(element, id, notify): the same under a given id; false,
  // changing nothing (the element stays the caller's), when the id is taken
  // or of another kind. Later ids of the kind continue past the given one.
  // Remove<Kind>(id, notify): removes the id from the selection (which
  // publishes when it was selected, whatever notify says), takes the element
  // out, releases its name (unique naming on) and with notify publishes a
  // change. Returns the element, now the caller's, or null when absent.
  std::int32_t AddShot(CdnShot* shot, bool notify);
  bool AddShotWithId(CdnShot* shot, std::int32_t id, bool notify);
  CdnShot* RemoveShot(std::int32_t id, bool notify);
  std::int32_t AddStitch(CdnStitch* stitch, bool notify);
  CdnStitch* RemoveStitch(std::int32_t id, bool notify);
  std::int32_t AddCameraDevice(CdnCameraDevice* device, bool notify);
  bool AddCameraDeviceWithId(CdnCameraDevice* device, std::int32_t id, bool notify);
  CdnCameraDevice* RemoveCameraDevice(std::int32_t id, bool notify);
  std::int32_t AddEntity(CdnEntity* entity, bool notify);
  bool AddEntityWithId(CdnEntity* entity, std::int32_t id, bool notify);
  CdnEntity* RemoveEntity(std::int32_t id, bool notify);
  std::int32_t AddLocator(CdnLocator* locator, bool notify);
  bool AddLocatorWithId(CdnLocator* locator, std::int32_t id, bool notify);
  CdnLocator* RemoveLocator(std::int32_t id, bool notify);
  std::int32_t AddMonoCalibrationManip(CdnMonoCalibrationManip* manip, bool notify);
  bool AddMonoCalibrationManipWithId(CdnMonoCalibrationManip* manip, std::int32_t id, bool notify);
  std::int32_t AddContour(CdnContour* contour, bool notify);
  bool AddContourWithId(CdnContour* contour, std::int32_t id, bool notify);
  CdnContour* RemoveContour(std::int32_t id, bool notify);
  std::int32_t AddGeometricConstraint(CdnGeometricConstraint* constraint, bool notify);
  bool AddGeometricConstraintWithId(CdnGeometricConstraint* constraint, std::int32_t id, bool notify);
  CdnGeometricConstraint* RemoveGeometricConstraint(std::int32_t id, bool notify);
  std::int32_t AddXreference(CdnXreference* xreference, bool notify);
  CdnXreference* RemoveXreference(std::int32_t id, bool notify);
  std::int32_t AddCalibElement(CdnCalibElement* element, bool notify);
  std::int32_t AddKeyFrame(CdnKeyFrame* keyFrame, bool notify);
  CdnKeyFrame* RemoveKeyFrame(std::int32_t id, bool notify);
  std::int32_t AddMaterial(CdnMaterial* material, bool notify);
  bool AddMaterialWithId(CdnMaterial* material, std::int32_t id, bool notify);
  CdnMaterial* RemoveMaterial(std::int32_t id, bool notify);
  std::int32_t AddMappingGroup(CdnMappingGroup* group, bool notify);
  bool AddMappingGroupWithId(CdnMappingGroup* group, std::int32_t id, bool notify);
  CdnMappingGroup* RemoveMappingGroup(std::int32_t id, bool notify);

  // The element of any kind (1 to 14) under the id, or null.
  CdnElementNamed* GetNamedElement(std::int32_t id);
  // Gives the element under the id a new name: with unique naming on, its old
  // name is released and the new one made unique by the name server. False,
  // changing nothing, when the id names no element. Publishes nothing.
  bool RenameElement(std::int32_t id, const CdnString& name);

  // Selection, per kind (kind = id >> 24), the most recently added id first.
  // Every operation that changes a selection publishes a change. Only
  // entities and materials carry a selected flag of their own, kept in step.
  bool IsSelected(std::int32_t id) const;
  // A kind without a selection gets an empty one.
  CdnDequeIterator<std::int32_t> GetSelection(std::int32_t kind);
  CdnDequeIterator<std::int32_t> GetCurrentSelection() { return GetSelection(m_currentSelectionKind); }
  bool HasSelection(std::int32_t kind) const;
  bool IsCurrentSelectionKind(std::int32_t kind) const { return m_currentSelectionKind == kind; }
  std::int32_t GetCurrentSelectionKind() const { return m_currentSelectionKind; }
  // Gives back a current kind read earlier (an undone selection change).
  void SetCurrentSelectionKind(std::int32_t kind) { m_currentSelectionKind = kind; }
  void SelectOnly(std::int32_t id);
  void AddToSelection(std::int32_t id);
  void RemoveFromSelection(std::int32_t id);
  void ClearSelection(std::int32_t kind);

  // Stores the modified flag and publishes CdnDatabaseChangedNotifier.
  void NotifyChanged(bool modified);
  bool IsModified() const { return m_modified; }
  // Clears the document state; elements, selection, names, markers, render
  // parameters, document preferences, document kind and identifiers other
  // than the asset, second project and download ones stay.
  void Reset();
  // Deletes the document's elements (the application's entities and
  // materials stay) and clears the document state. Publishes nothing.
  void Empty();

  // Raises the locator counter to the serial of the last key, then appends
  // a copy of the marker under the four keys (the last is the locator id).
  bool AddMarker(const CdnMarker& marker, std::int32_t category, std::int32_t sub, std::int32_t shot,
                 std::int32_t locator);
  // 2 when one of the locator's markers has kind "p" (0), otherwise 1.
  std::int32_t CheckLocatorMarkers(std::int32_t locator);
  // The mesh reader's node for the element; null without a reader (the
  // missing reader is reported once, see CdnReportMissingHook).
  CdnEntity* ReadMesh(const CdnmlMesh* element, std::int32_t materialIdOffset);
  // Null by default: the scene graph installs its reader.
  void SetMeshReader(CdnMeshReader reader) { m_meshReader = reader; }
  bool HasMeshReader() const { return m_meshReader != nullptr; }
  // Appends the text of each hook of this database that is not installed;
  // true when none is missing. The program checks it once the kernel is built.
  bool CheckHooks(CdnMissingHooks& missing) const;
  static constexpr const char* kMeshReaderHook = "the database's mesh reader (CdnDatabase::SetMeshReader)";

  CdnMarkerDatabase& GetMarkerDatabase() { return m_markers; }
  CdnStrelmoRenderParams& GetStrelmoRenderParams() { return m_renderParams; }
  CdnNameServer& GetNameServer() { return m_nameServer; }
  CdnDocumentPreferences& GetDocumentPreferences() { return m_documentPreferences; }

  void SetApplicationName(const CdnString& name) { m_applicationName = name; }
  CdnString GetApplicationName() const { return m_applicationName; }
  CdnString GetProjectId() const { return m_projectId; }
  void SetProjectId(const CdnString& id) { m_projectId = id; }
  CdnString GetAssetId() const { return m_assetId; }
  void SetAssetId(const CdnString& id) { m_assetId = id; }
  void SetSecondProjectId(const CdnString& id) { m_secondProjectId = id; }
  CdnString GetResultFolder() const { return m_resultFolder; }
  void SetResultFolder(const CdnString& folder) { m_resultFolder = folder; }
  CdnString GetDownloadId() const { return m_downloadId; }
  void SetDownloadId(const CdnString& id) { m_downloadId = id; }
  CdnString GetDocumentVersion() const { return m_documentVersion; }
  void SetDocumentVersion(const CdnString& version) { m_documentVersion = version; }
  CdnString GetDocumentPath() const { return m_documentPath; }
  void SetDocumentPath(const CdnString& path) { m_documentPath = path; }
  // The path a saved project names as its own (its root's path) when it is
  // written under another name and moved into place afterwards; empty: the
  // path it is written to.
  CdnString GetRecordedPath() const { return m_recordedPath; }
  void SetRecordedPath(const CdnString& path) { m_recordedPath = path; }
  CdnString GetPreviousDocumentPath() const { return m_previousDocumentPath; }
  void SetPreviousDocumentPath(const CdnString& path) { m_previousDocumentPath = path; }
  CdnString GetTextureFolder() const { return m_textureFolder; }
  void SetTextureFolder(const CdnString& folder) { m_textureFolder = folder; }

  bool IsUniqueNaming() const { return m_uniqueNaming; }
  // 0 by default; 5 for a virtual-tour document; while it is 2 the
  // preferences leave out the cube and the outside blending choices.
  std::int32_t GetDocumentKind() const { return m_documentKind; }
  void SetDocumentKind(std::int32_t kind) { m_documentKind = kind; }
  bool IsVirtualTourDocument() const { return m_documentKind == kVirtualTourDocument; }
  std::int32_t GetCurrentFrame() const { return m_currentFrame; }
  void SetCurrentFrame(std::int32_t frame) { m_currentFrame = frame; }
  void SetChangedWhileLoading(bool value) { m_changedWhileLoading = value; }
  bool IsChangedWhileLoading() const { return m_changedWhileLoading; }
  void SetLocatorsChanged(bool value) { m_locatorsChanged = value; }
  bool IsLocatorsChanged() const { return m_locatorsChanged; }
  void SetLoadContinue(bool value) { m_loadContinue = value; }
  bool IsLoadContinue() const { return m_loadContinue; }
  void SetKeepReading(bool value) { m_keepReading = value; }
  bool IsKeepReading() const { return m_keepReading; }
  // A database that reads a document only to see whether it loads whole:
  // it publishes nothing (no change, no loading progress, no question or
  // download for a missing file: a referenced file is looked for on disk
  // only) and reports no missing scene content.
  void SetChecking(bool value) { m_checking = value; }
  bool IsChecking() const { return m_checking; }
  void SetBesideDocument(bool value) { m_besideDocument = value; }
  bool IsBesideDocument() const { return m_besideDocument; }
  void SetUseTextureFolder(bool value) { m_useTextureFolder = value; }
  bool IsUseTextureFolder() const { return m_useTextureFolder; }
  void SetSavedOnce(bool value) { m_savedOnce = value; }
  bool IsSavedOnce() const { return m_savedOnce; }
  // Why the last SaveToFile failed, when it knows: a side file that could
  // not be stored or the project file that could not be written. Empty
  // after a save that succeeded.
  const CdnString& GetSaveFailure() const { return m_saveFailure; }
  // 1: a mosaic with hot spots and no stitch; 2: cancelled; other: failure.
  std::int32_t GetLoadError() const { return m_loadError; }
  void SetLoadError(std::int32_t error) { m_loadError = error; }
  // What the last load left out of content it read anyway (a mesh's corners
  // that name no point of it), one line each; emptied when a load starts.
  const std::vector<CdnString>& GetLoadWarnings() const { return m_loadWarnings; }
  void AddLoadWarning(const CdnString& text) { m_loadWarnings.push_back(text); }
  void PrefixLoadWarningsSince(std::size_t first, const CdnString& prefix);
  // Why the last LoadDocument failed in the document's content, when it
  // knows (the first reason given stays); emptied when a load starts.
  const CdnString& GetLoadFailure() const { return m_loadFailure; }
  // Records the reason unless one is recorded; returns false for the reader
  // that fails.
  bool FailLoad(const CdnString& reason);

  void SetCreateShotHandler(CdnCreateShotHandler* handler) { m_createShot = handler; }
  CdnCreateShotHandler* GetCreateShotHandler() const { return m_createShot; }
  void SetShotLoadedHandler(CdnShotLoadedHandler* handler) { m_shotLoaded = handler; }
  CdnShotLoadedHandler* GetShotLoadedHandler() const { return m_shotLoaded; }
  void SetDisplayMessageHandler(CdnDisplayMessageHandler* handler) { m_displayMessage = handler; }
  CdnDisplayMessageHandler* GetDisplayMessageHandler() const { return m_displayMessage; }
  void SetSceneLink(CsgMaterialMgr* link) { m_sceneLink = link; }
  CsgMaterialMgr* GetSceneLink() const { return m_sceneLink; }
  // The scene graph's view of its nodes, materials and textures (not owned);
  // null by default: the savers then write no 3D content.
  void SetSceneContent(CdnSceneContent_Itf* content) { m_sceneContent = content; }
  CdnSceneContent_Itf* GetSceneContent() const { return m_sceneContent; }
  // Reported (CdnReportMissingHook) when a save meets 3D content without it.
  static constexpr const char* kSceneContentHook = "the database's scene content (CdnDatabase::SetSceneContent)";

  // Saving as a scene document (database/io). kinds: CdnSaveKinds bits, -1
  // for all; textureFormat: CdnTextureFormat, other values export no texture.
  //
  // SaveToFile writes the whole project to path: UTF-16 XML, gzip-compressed
  // unless in copy mode, written to temporary files beside the target and
  // renamed over it only when everything was written, so that a failed save
  // leaves the previous file as it was. With sideFiles the locators go to
  // the side files (WriteLocatorSideFiles) and the cross-references are
  // written; projectMode leaves the automatically matched locators and
  // markers out. text, when given, receives the uncompressed XML text.
  // False when the document cannot be made, the export fails or the file
  // cannot be written.
  bool SaveToFile(const CdnString& path, std::int32_t textureFormat, std::int32_t kinds, bool copyMode,
                  bool projectMode, CdnString* text, bool sideFiles);
  // A new document with its root, whose path is the given one; with
  // storePath the database's document path becomes the path. The caller
  // owns it until WriteSceneDocument. Null when no root can be made.
  CdnmlDocument* CreateSceneDocument(const CdnString& path, bool storePath);
  // Adds the database's elements to the document's root; false without a
  // root or when a writer fails (what was added stays).
  bool ExportToDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds, bool copyMode,
                        bool projectMode, bool sideFiles);
  // Adds what the scene shows (visible top-level nodes) to the root.
  bool ExportVisibleToDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds, bool copyMode);
  // Adds the current selection to the root, written as the visible export
  // writes its nodes: the selected top-level nodes (entity selection), the
  // shots of selected shot cameras and the selected shots with their camera
  // devices, the materials and mapping groups of the selected meshes. False
  // without a root or when a writer fails.
  bool FillSelectionDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds, bool copyMode);
  // One XREF per cross-reference.
  bool ExportCrossReferences(CdnmlDocument* document);
  // Writes "color.tmp" and "loc.tmp" into the side-file folder of the
  // document's path and the manually made locators into the document.
  bool WriteLocatorSideFiles(CdnmlDocument* document, std::int32_t kinds);
  // Writes the document to the file named by its root's path (UTF-16 when
  // wide, else ISO-8859-1) through a temporary file, then deletes the
  // document. False without a root or when the file cannot be written; the
  // previous file is then unchanged.
  bool WriteSceneDocument(CdnmlDocument* document, bool preferences, bool wide, bool keepIdentity);

  // Loading a scene document (database/io). mode -1 opens; any other value
  // merges (locators, constraints, reference and calibration systems,
  // camera descriptions and shots are then not read). A plain UTF-16LE file
  // starting with "<?xml" is parsed as it is; any other goes through a
  // private temporary file (gzip decompressed, anything else copied as it
  // is), deleted after parsing. Stored ids of shots, camera devices,
  // locators, manipulators and materials are shifted by the counters taken
  // at the start, so a second document lands above the first. Shots need
  // the create-shot handler; 3D content (scene objects, rulers, free
  // cameras, materials, mapping groups, the world space) needs the scene
  // content, materials the mesh reader too. group (may be null) receives the
  // nodes the load makes. Point constraints and the world space keep
  // locator ids until ResolveLocatorNodeIds. False when the file does not
  // parse or a reader fails (load error 1: a mosaic with hot spots and no
  // stitch; 2: cancelled); what was inserted stays.
  bool LoadDocument(const CdnString& path, std::int32_t mode, CsgGroup* group);
  // Runs the scene document reader over the file; false when it is not
  // well formed.
  bool ParseSceneFile(const CdnString& path, CdnmlDocument& document);
  // Reads the L elements of a side file into the locators (shift: stored
  // ids are shifted by the locator count plus one).
  bool LoadLocators(const CdnString& path, bool shift);
  // Reads only the colours of the L elements of a side file.
  bool LoadLocatorColours(const CdnString& path, bool shift);
  // Looks for a referenced file: the path as stored (absolute), rebased on
  // each base, its name in each base's folder, the "../Tutorial/" folder
  // next to the application; then, with ask, a cloud request
  // (CdnGetFromS3Notifier) acted on by its reply. On failure the owner gets
  // back its stored path (check.Restore). out receives the path found.
  bool FindReferencedFile(CdnReferencedFileCheck& check, const CdnString& firstBase, const CdnString& secondBase,
                          const CdnString& file, CdnString* out, bool ask, const CdnString& cloudKey);
  // The document version of this database's last load was below "1.1.1" (y
  // measured from the bottom of the image); kept until its next load.
  bool IsOldCoordinates() const { return m_oldCoordinates; }
  // The loader stores locator ids (kind 5) where the scene keeps locator
  // nodes (point constraints, the world space). Once the locator nodes
  // exist (the scene's answer to the database-loaded notification), this
  // turns every such locator id into the id of the node that shows the
  // locator (-1 when none does) and deletes a loaded world space that is
  // then not valid. Ids that already name nodes stay as they are.
  void ResolveLocatorNodeIds();
  // A world space made by the loader whose ids wait for ResolveLocatorNodeIds.
  void AddPendingWorldSpace(std::int32_t id) { m_pendingWorldSpaces.push_back(id); }
  // Warps a planar nadir image (8-bit RGBA) into the geometry of a shot's
  // fish-eye camera: every target pixel the camera sees, whose ray falls on
  // the source seen by a planar camera looking straight down, takes the
  // source pixel; other pixels keep their value. Both images 8-bit RGBA
  // (others are left alone).
  static void RenderNadirImage(const CdnImage& source, CdnImage& target, const CdnCamParam& camera);

private:
  template <class T> std::int32_t AddElement(CdnCachedMap<T*>& map, std::int32_t kind, T* element, bool notify);
  template <class T>
  bool AddElementWithId(CdnCachedMap<T*>& map, std::int32_t kind, T* element, std::int32_t id, bool notify);
  template <class T> T* RemoveElement(CdnCachedMap<T*>& map, std::int32_t id, bool notify);
  template <class T> void DeleteAll(CdnCachedMap<T*>& map);
  template <class T> void DeleteDocumentOwned(CdnCachedMap<T*>& map);
  void SetSelectedFlag(std::int32_t id, bool selected);
  void ClearSelectedFlags(std::int32_t kind);

  CdnCachedMap<CdnShot*> m_shots;
  CdnCachedMap<CdnStitch*> m_stitches;
  CdnCachedMap<CdnCameraDevice*> m_cameraDevices;
  CdnCachedMap<CdnEntity*> m_entities;
  CdnCachedMap<CdnLocator*> m_locators;
  CdnCachedMap<CdnMonoCalibrationManip*> m_monoCalibrationManips;
  CdnCachedMap<CdnContour*> m_contours;
  CdnCachedMap<CdnGeometricConstraint*> m_constraints;
  CdnCachedMap<CdnXreference*> m_xreferences;
  CdnCachedMap<CdnShotMask*> m_shotMasks;
  CdnCachedMap<CdnCalibElement*> m_calibElements;
  CdnCachedMap<CdnKeyFrame*> m_keyFrames;
  CdnCachedMap<CdnMaterial*> m_materials;
  CdnCachedMap<CdnMappingGroup*> m_mappingGroups;
  bool m_loadContinue = true;
  bool m_oldCoordinates = false;
  bool m_keepReading = true;
  bool m_checking = false;
  bool m_besideDocument = false;
  bool m_useTextureFolder = false;
  CdnString m_textureFolder;
  std::int32_t m_documentKind = 0;
  CdnString m_applicationName;
  CdnString m_projectId;
  CdnString m_assetId;
  CdnString m_secondProjectId;
  CdnString m_resultFolder;
  CdnString m_downloadId;
  CdnString m_documentVersion;
  std::int32_t m_currentFrame = 0;
  std::map<std::int32_t, std::deque<std::int32_t>> m_selection;
  std::int32_t m_currentSelectionKind = 0;
  bool m_modified = false;
  bool m_changedWhileLoading = false;
  bool m_locatorsChanged = false;
  CdnMarkerDatabase m_markers;
  CdnStrelmoRenderParams m_renderParams;
  CdnCreateShotHandler* m_createShot = nullptr;
  CdnShotLoadedHandler* m_shotLoaded = nullptr;
  CsgMaterialMgr* m_sceneLink = nullptr;
  CdnSceneContent_Itf* m_sceneContent = nullptr;
  CdnDisplayMessageHandler* m_displayMessage = nullptr;
  CdnMeshReader m_meshReader = nullptr;
  CdnNameServer m_nameServer;
  bool m_uniqueNaming;
  CdnDocumentPreferences m_documentPreferences;
  std::int32_t m_loadError = 0;
  std::vector<CdnString> m_loadWarnings;
  CdnString m_loadFailure;
  CdnString m_documentPath;
  CdnString m_previousDocumentPath;
  CdnString m_recordedPath;
  bool m_savedOnce = true;
  CdnString m_saveFailure;
  std::vector<std::int32_t> m_pendingWorldSpaces;
  // While a document loads: the stored ids of its scene objects, which
  // entities given new ids before them skip.
  std::set<std::int32_t> m_reservedEntityIds;
};

}  // namespace database
}  // namespace zp
