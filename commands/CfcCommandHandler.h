// CfcCommandHandler: the editor's command handler. Every command-bound menu
// entry, tool-bar button and shortcut targets its command-widget part: the
// handler answers whether a command (id, sub) is enabled, whether it shows a
// tick, and executes it from one command table (CfcCommandTable.h). It also
// opens projects, starts empty ones and adds photos for the wizard and the
// program's start-up.
//
// One instance, built at start-up; reachable process-wide. The commands work
// on the editor window through the context it gives the handler
// (CfcEditorContext). GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnNameClaims.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "framework/CdnWidget.h"

#include "commands/CfcCloudAccess.h"
#include "commands/CkvDisplaySubMenu.h"
#include "commands/CfcPhotoRules.h"
#include "commands/CfcXrefFiles.h"
#include "tools/IfcMarkerMatchDeletion.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CdnQToolButton;
class QObject;
class QProgressDialog;
namespace zp {
inline namespace storage {
namespace cloud {
class CkvCloudConnection;
}  // namespace cloud
}  // namespace storage
}  // namespace zp

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnEncodeFileUpdateDatabaseNotifier;
}  // namespace database
inline namespace editor {
class CfcEditorKernel;
}  // namespace editor
inline namespace kernels {
class CtxFaceExtractedNotifier;
}  // namespace kernels
inline namespace scenegraph {
class CsgCamera;
class CsgLocator;
}  // namespace scenegraph
inline namespace commands {

class CdnFileWatcher;
class CfcExportYoutube;
class CfcKeyPointJob;
class IfcProjectStorage;

// The image files LoadPhotos makes photos of, and how.
struct CfcPhotoLoadRequest {
  std::vector<CdnString> files;
  std::int32_t planeMode = 0;
  // An existing camera device, or -1 for a new one named cameraDeviceName.
  std::int32_t cameraDeviceId = -1;
  CdnString cameraDeviceName;
  // Horizontal, in degrees: the focal length of the new photos.
  double fieldOfView = 0;
};

class CfcCommandHandler : public IfcDocumentCommands,
                          public CdnCommandWidget,
                          public CdnSubscriber,
                          public IfcMarkerMatchDeletion {
public:
  // A handler built before the editor window, which attaches itself when
  // it is built (AttachEditor).
  CfcCommandHandler() : CfcCommandHandler(CfcEditorContext()) {}
  // A handler of a window built already.
  explicit CfcCommandHandler(const CfcEditorContext& editor);
  ~CfcCommandHandler() override;
  CfcCommandHandler(const CfcCommandHandler&) = delete;
  CfcCommandHandler& operator=(const CfcCommandHandler&) = delete;

  // Closes the current project and loads the file (".3dp" or ".dni") into
  // the editor, then restores its view state, the mesh or point display,
  // the mesh button and the remembered folders. An empty path asks for the
  // file. showErrors marks the interactive opens: they ask to save changes
  // first and report a failure ("Loading Error") before going back to the
  // wizard; a failed open always leaves an empty project and false. The
  // other opens (a computed job's result) give the active view the display
  // preferences over the project's stored view display. A project without
  // photos is refused.
  bool OpenProject(const CdnString& path, bool showErrors, bool addToRecent) override;
  // With unsaved changes asks "Do you want to save the changes to <name>?"
  // (Yes saves, No drops them); true when the user cancelled.
  bool QueryCloseProject() override;
  CdnDataServer* GetCommandServer() override { return &m_server; }
  // The editor window the commands work on.
  void AttachEditor(const CfcEditorContext& editor) override { m_editor = editor; }
  const CfcEditorContext& Editor() const { return m_editor; }
  // The target of the menu entries (the handler itself).
  CdnCommandWidget* GetCommandTarget() override { return this; }
  // Starts an empty project: with ask, the save question first (false when
  // the user cancelled). Resets the per-project handler state.
  bool NewProject(bool ask);
  // Command 100060: after the save question, an empty project, the editor
  // hidden and a new capture started in the wizard. Nothing without a
  // wizard.
  void CreateNewCapture();
  // Sorted, the files become shots sharing one camera device (deviceId -1:
  // a new one named deviceName with the field of view in degrees), one undo
  // step; false for an empty list, without an active 3D view or when the
  // kernel refused them.
  bool LoadPhotos(CfcPhotoLoadRequest request);
  bool LoadPhotos(std::vector<CdnString> files, std::int32_t sequenceSetting, std::int32_t deviceId,
                  const CdnString& deviceName, double fieldOfView) {
    return LoadPhotos(CfcPhotoLoadRequest{std::move(files), sequenceSetting, deviceId, deviceName, fieldOfView});
  }

  // Asks "Do you want to save the changes to <name>?" when the project is
  // modified: true means stop (Cancel, or Yes and the save failed); No
  // drops the changes (and a pending "~" project moves to the working
  // folder).
  bool AskSaveChanges();
  // Writes the project: saveAs or an empty name asks for one, and so does a
  // plain save of a project in the program's temporary folders (a capture
  // opened from My corner), whose answer must lie outside them, its photos
  // in those folders copied beside the project it writes; names with
  // a forbidden character are refused ("Invalid name"); ".3dp" is added.
  // True only when the kernel wrote the file; the data folder is purged of
  // unreferenced key files after a successful write only.
  // askIfReplaced: the user's own save (Save, the question before a close),
  // which asks before replacing a project file changed on disk since this
  // client read or wrote it.
  bool SaveProject(bool saveAs, const QString& path, int noRecentUpdate, bool askIfReplaced = false);
  // Command 100065: saves as the next "_vNNNN" version of the document
  // (where the user chooses, for a document in the temporary folders).
  void SaveNewVersion();
  // Deletes the key-named files of the folder that no cross-reference
  // names (never other files, links or folders). True.
  bool RemoveUnreferencedFiles(CdnString folder);
  // Gives each point its colour once: the locator's own, else the photo
  // thumbnail's pixel under its first marker in a photo with a thumbnail,
  // else the LocatorColor preference; the locator keeps it.
  void ColorPointsFromPhotos();
  // The view state as document preferences of the current database.
  bool StoreViewState();
  bool RestoreViewState(bool validatePhotos);
  // Puts the active view on the first calibrated photo camera (see
  // FirstCalibratedShotCamera); nothing without one or without a view.
  // While no stitch is selected, with birdsEye the view flies from the
  // photo to the bird's eye view, without it the view leaves the photo
  // again; a selected stitch keeps the view on the photo.
  void LookThroughFirstCalibratedCamera(bool birdsEye);
  // A later restore puts view (1 to 4) on the replacement photo when its
  // stored photo is photoId.
  void RemapViewShot(std::int32_t photoId, std::int32_t replacementId);

  // The handler's cloud connection (made on first use; null while no
  // storage credentials can be had) and its credentials source.
  cloud::CkvCloudConnection* GetCloudConnection() { return m_cloud.Get(); }
  CfcCloudAccess& GetCloudAccess() { return m_cloud; }
  // maximum, base, proxy and proxy texture resolutions of mesh uploads.
  void GetMeshTechResolutions(int& maxResolution, int& baseResolution, int& proxyResolution,
                              int& proxyTextureResolution);
  // "OverrideVeryHigh" of ADT_PREF.
  bool GetOverrideVeryHigh() const;

  // Runs a batch script on the open project; the exit status when the
  // script asked to end the program.
  std::optional<int> RunScript(const QString& path);
  // Loads one photo (script "openImage"); true when loaded.
  bool OpenImage(const QString& path);

  // Command "Generate Mesh": the quality dialog, then the local key-point
  // job or the cloud regeneration through the wizard (IfcCommandWizard).
  void RequestNewMesh();
  // Opens the "~" copy the local job wrote; the next save moves it into
  // the working folder.
  void OpenLocalKeyPointResult();
  // Downloads the key-point result named by the cloud record of the item
  // into the "~" copy beside its "localFilename" (one plain file name in
  // "WorkingDir"), opens it with missing files fetched, and records
  // "downloadTime" and "alreadyLoaded". Nothing opens when the download
  // fails.
  void OpenKeyPointJobResult(const QString& item);
  CfcKeyPointJob& GetKeyPointJob();
  // A local key-point job runs: Generate Mesh is greyed, a new-mesh request
  // refused.
  bool IsKeyPointJobRunning() const;
  // Uploads the project, its cross-referenced files and the photos not
  // stored yet; true unless it failed (declining answers true).
  bool SynchronizeProject();
  // Command 100162: save, synchronise, then a "mailto:" with the link.
  void ShareProjectByMail();
  // The cloud calls of synchronisation and mail; null: over the handler's
  // connection. Not owned.
  void SetProjectStorage(IfcProjectStorage* storage) { m_storage = storage; }

  // The project writer's and reader's file work: files set aside by a
  // save (CdnEncodeFileUpdateDatabaseNotifier, the mesh packed into
  // "out.kpi" unless it was not edited), files missing while loading
  // (CdnGetFromS3Notifier), the loading progress (CdnLoadingXrefNotifier),
  // the fetched mesh package (CdnFileUpdatedNotifier code 99; other codes:
  // a texture file changed on disk). Also: the first mesh edit, shown or
  // hidden objects, changed textures, new cameras, calibration and world
  // space changes. The window title follows the modified state.
  void OnNotify(CdnNotifier* notifier) override;
  // Fetches a cross-referenced file from cloud storage; true when the file
  // is at localPath afterwards.
  bool DownloadXrefFile(const QString& key, const QString& localPath);
  // Reads an OBJ mesh into the scene's compact mesh (a new one named after
  // the document when the scene has none). An empty path means the
  // document's own "<name>.obj". A file not there yet is waited for on a
  // timer (100 checks, 500 ms apart) and read all the same afterwards.
  void LoadMeshFile(const QString& path = QString());
  // The interval of those checks (tests shorten it).
  void SetFileWaitInterval(int ms) { m_fileWaitIntervalMs = ms; }
  // The scene camera showing the photo, or null.
  CsgCamera* FindSceneCameraOfShot(std::int32_t shotId);
  // Puts each kept view on the camera of the photo of the same rank (a
  // virtual tour: the active view on the first photo's camera); a view
  // already showing its photo keeps it.
  void ShowShotCamerasInViews();

  // Removes the current strip photo, or the selection when it holds it,
  // after "Remove Photo Confirmation" (silenced by "removeShotConfirm").
  // A view looking through the current photo moves to the first
  // calibrated photo camera.
  void RemovePhotos(std::int32_t current, const std::vector<std::int32_t>& selection);
  // Command 100154: photos chosen in the file dialog (starting in the
  // remembered "Images" folder) go to the wizard's capture; online, the
  // user may submit the capture again at once ("Process Capture").
  void AddPhotosToCapture();
  void AddPhotosToCapture(const QStringList& files);
  // Command 100156: the photo, when its camera is calibrated, becomes the
  // only selected photo and the active view locks onto it (keeping the
  // view's projection window) with the photo navigation tools.
  void SelectAndLockPhoto(std::int32_t current);
  // The lists of the manual stitch window and its two warnings; without a
  // warning the window runs modally on those lists.
  CfcManualStitchLists ManualStitch(std::int32_t current);

  // Reads again the file texture of each selected material (selection kind
  // 13), one undo step each; selected materials without a file texture are
  // passed over.
  void ReloadSelectedTextures() override;
  // Under the wait cursor: when the texture kernel reports a texture whose
  // image changed, the scene's texture store lets its GL textures go, so
  // every view makes them again.
  void RefreshTextures();

  // The decisions on missing cross-referenced files of the current open.
  CfcMissingFiles& GetMissingFiles() { return m_missing; }
  int GetSaveMode() const { return m_saveMode; }

  void SetPendingProject(const QString& path) { m_pendingTildePath = path; }
  QString GetPendingProject() const { return m_pendingTildePath; }
  void SetAutoDownload(bool on) { m_missing.autoDownload = on; }
  // False when a project open found no calibration points (reset by every
  // open and new project).
  bool GetLocatorsFound() const { return m_locatorsFound; }
  bool KeyFrameRenderFailed() const { return m_keyFrameRenderFailed; }
  // Watches texture files edited outside the program; a change is
  // reported with the texture's id as code (the reload question).
  CdnFileWatcher& GetFileWatcher() { return *m_fileWatcher; }

  // The file of the current project: set by an open and by every save
  // (under the name written), emptied by a new project.
  void SetProjectPath(const CdnString& path) {
    m_projectPath = path;
    // An emptied path (a computed result opened in place of its capture)
    // keeps what the open read: a save under that file's name still finds
    // another program's save since.
    if (!path.IsEmpty()) NoteProjectOnDisk(path.ToQString());
  }
  CdnString GetProjectPath() const { return m_projectPath; }
  // Renames the project file and, when it is a data folder the program
  // wrote (IsStoredDataFolder), the folder of its name beside it into the
  // working folder, then forgets the project path; nothing for an empty
  // path. Rename failures are not reported.
  void MoveProjectToWorkingDir(const CdnString& path);
  // Commands 100067 (false) and 100069 (true): the export dialog for the
  // scene or for the selection only.
  void OpenExportDialog(bool selectionOnly);
  // Command 100077: a copy of each selected scene object.
  void DuplicateSelection();
  // A scene object read from a file the user chooses (the command slots'
  // importObject).
  void importObject();
  // Commands 100120 to 100126: the constraints of the selected points or
  // camera (one undo step each), and the toggle of a point's kind.
  void AddDistanceConstraint();
  void AddCameraConstraint();
  void AddSurveyPoint();
  void AddPlanarConstraint(std::int32_t axis);
  void TogglePointKind();
  // The same for the pending "~" copy of a project.
  void MovePendingProject(const CdnString& path) { MoveProjectToWorkingDir(path); }
  // The strip, scrolled back to its start, shows the photo the active 3D
  // view looks through.
  void ShowViewShotInStrip();
  // The current database's state (its document kind) equals 5.
  bool IsProjectInState5() const override;

  // The command-widget part. ExecuteCommand runs the command's action and
  // then the common tail (title with the modified mark, idle timer, views);
  // it always answers false.
  bool ExecuteCommand(std::int32_t commandId, std::int32_t sub) override;
  // Called by an action that ends its command without the common tail.
  void SkipCommonTail() { m_skipCommonTail = true; }
  bool IsCommandEnabled(std::int32_t commandId, std::int32_t sub) override;
  bool IsCommandChecked(std::int32_t commandId, std::int32_t sub) override;
  QString GetDisabledReason(std::int32_t commandId, std::int32_t sub) override;
  void RegisterCommands() override {}
  void OnUpdateCommandWidget() override {}
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}

  // The menu bar's display options pop-up: made for the menu bar, or, when
  // the window was there before the handler, hung on its display button.
  // Null without one.
  CkvDisplaySubMenu* GetDisplayPopup() const { return m_displayPopup; }
  CkvSubWidget* MakeDisplayPanel(CdnQToolButton* button) override;
  // After a load: the title and, through the idle timer, the command states.
  bool RefreshState() override;
  // The kind of the save in progress, as the wizard's intermediate saves set it.
  bool SetSaveMode(int kind) override;
  // The preferences dialog on a page (100091: page 0), modal.
  void ShowPreferences(int page);
  // The video-sharing dialog (100161), kept for the handler's life.
  void ShowExportYoutube(QWidget* parent);

  // Swaps the active navigation tool for its photo counterpart (dolly to
  // zoom, pan to 2D pan), and back.
  void UsePhotoNavigationTools();
  void UseFreeNavigationTools();

  // ---- Unstitch, delete and rename (CfcUnstitchCommands.cpp).
  // Drops the computed camera of each stitched photo and its automatic
  // matches; a view looking through one of them is freed first.
  void UnstitchPhotos(std::vector<std::int32_t> photoIds);
  // Removes the markers of automatically matched points in the photos and
  // deletes the points left without any marker (after the constraint
  // question); only deleted points are announced as removed.
  void RemoveUnstitchedMatches(const std::vector<std::int32_t>& photoIds);
  // For the selected points among `points` (every one without
  // selectedOnly): resets a world space using one, asks once when point
  // constraints use them and deletes those constraints. False when the user
  // declined (nothing deleted).
  bool ConfirmAndDeleteConstraints(const std::vector<CsgLocator*>& points, bool selectedOnly = true);
  // Deletes what the database's current selection kind holds.
  void DeleteSelection();
  // IfcMarkerMatchDeletion (command 100019, Backspace in the tools).
  void DeletePointMatches() override;
  // Asks a label and gives it, made unique, to every selected point; false
  // without a selected node or when cancelled.
  bool RenamePoints();

private:
  CfcEditorContext m_editor;
  // "Back to the wizard" after a failed open: the path leaves the recent
  // files and, when the wizard shows its first page, the editor hides.
  void ReturnToWizard(const QString& path);
  // The cloud record the project descends from: the "ancestor" of the
  // record named by its first source-images reference, else that record;
  // empty without such a reference.
  QString AncestorOf(CdnDatabase& database);
  // The notification branches of the mesh and its package.
  // False when an unedited mesh kept its package, which ends the handling
  // of the notification, and when a file could not be stored (the
  // notifier's failure then says why and the save stops).
  bool StoreSetAsideFiles(CdnEncodeFileUpdateDatabaseNotifier& written);
  // False when the package could not be unpacked (reported; the title is
  // then left as it is).
  bool OnMeshPackageFetched(const QString& package);
  void OnCalibrated();
  // The mesh button's tooltip and state and the display popup's mesh or
  // point controls, after an open.
  void UpdateMeshDisplay();
  // The document names this program and its version as its creator.
  void StampCreator(CfcEditorKernel& kernel);
  // After an open with key frames: the animation path, the strip's key
  // frames and their pictures.
  void RebuildKeyFrames(CfcEditorKernel& kernel);
  // A project read without its calibration points: "Missing locators"
  // (recalculate through the wizard) when the photos are there and the
  // wizard is ready, else "Loading project"; then an empty project and the
  // wizard's first page unless recalculating.
  void OnLocatorsMissing(CdnDatabase& database);
  // One texture extraction report (answers 8 in its step on cancel).
  // False when the extraction was cancelled.
  bool OnTextureExtraction(CtxFaceExtractedNotifier& report);
  // Unwatches and watches the file again (same code): its current time
  // becomes the one compared with.
  void RewatchFile(const CdnString& path);
  // The closed capture's temporary files: its unpacked meshes and, but for
  // the one of keepPath, the captures opened from the temporary folders.
  void ReleaseCaptureFiles(const QString& keepPath);
  // Copies the photos of the project that lie in the program's temporary
  // folders into folder (their own names, numbered when another file holds
  // one) and points their shots there; false with the reason when one
  // cannot be copied. Photos gone from those folders are named in a
  // question: saved without them, their shots point into folder; refused,
  // false with an empty reason.
  bool KeepTemporaryPhotos(const QString& folder, QString* failure);
  // The save dialog, started in the remembered projects folder (the home
  // folder when that is a temporary one) on the document's name; an answer
  // in the program's temporary folders is refused and asked again. A name
  // the save refuses (another user's link, a read-only file, a folder that
  // cannot be written) is refused with the save's own box before the
  // question whether to replace an existing file; empty then, as when
  // cancelled.
  QString AskProjectSaveName(const QString& document);
  // Shows the refused save's box and answers true when a save to path is
  // refused before anything is written (CdnKernel::SaveRefusal).
  bool SayIfSaveRefused(const QString& path);
  // The project file as this client last read or wrote it (empty path: none
  // known); a save at that name asks before replacing a file changed since.
  struct DiskStamp {
    QString path;
    QByteArray digest;  // of the file's bytes
    bool operator==(const DiskStamp&) const = default;
  };
  static DiskStamp StampOf(const QString& path);
  void NoteProjectOnDisk(const QString& path) { m_projectOnDisk = StampOf(path); }
  // True when the save at name may go on: the file there is the one noted,
  // or the user chose to replace the other.
  bool MayReplaceProjectOnDisk(const QString& name);

  CdnString m_projectPath;
  DiskStamp m_projectOnDisk;
  CdnDataServer m_server;
  // 0 idle, 1 saving, 2 saving under a new name.
  int m_saveMode = 0;
  bool m_skipCommonTail = false;
  CdnString m_previousDocumentName;
  QString m_pendingTildePath;
  // The files the running save stored in a data folder (mesh packages,
  // keyed side files): removed when the project file is not written after
  // all.
  QStringList m_storedThisSave;
  // The folders the open capture's mesh packages were unpacked into.
  QStringList m_captureTempFolders;
  // The project an open is loading (kept by the close of the previous one).
  QString m_openingPath;
  // An open is loading a project: its progress lets events through, and a
  // close of the editor asked meanwhile waits for the open's end instead of
  // asking about a half-loaded project (or being lost).
  bool m_loadingProject = false;
  // A command changed the project while it was being opened: the open ends
  // with the project marked changed instead of unchanged.
  bool m_changedWhileOpening = false;
  bool m_closeAfterLoad = false;
  // A save is under way (with the synchronisation it may start, which lets
  // events through): a close of the editor asked meanwhile waits for the
  // save's end, then goes on as after any save.
  bool m_savingProject = false;
  bool m_closeAfterSave = false;
  std::array<std::int32_t, 4> m_viewShotOverride{-1, -1, -1, -1};
  CfcCloudAccess m_cloud;
  CfcMissingFiles m_missing;
  std::unique_ptr<CfcKeyPointJob> m_keyPointJob;
  // The name a local new mesh is computed into, taken at its request (the
  // project's "~" name, or the next free one).
  CdnNameClaims m_keyPointClaims;
  QString m_keyPointResultPath;
  IfcProjectStorage* m_storage = nullptr;
  QProgressDialog* m_xrefProgress = nullptr;
  bool m_locatorsFound = true;
  // The last key-frame picture run after an open failed.
  bool m_keyFrameRenderFailed = false;
  // Texture files edited outside the program.
  std::unique_ptr<CdnFileWatcher> m_fileWatcher;
  int m_fileWaitIntervalMs = 500;
  // Parent of the file-wait timers: they end with the handler.
  std::unique_ptr<QObject> m_waitContext;
  // The display pop-up; the one hung on an existing button is owned here.
  QPointer<CkvDisplaySubMenu> m_displayPopup;
  QPointer<CfcExportYoutube> m_exportYoutube;
  std::unique_ptr<CkvDisplaySubMenu> m_ownDisplayPopup;
  QPointer<CdnQToolButton> m_displayButton;
};

// The one command handler (null before it is built).
CfcCommandHandler* GetCommandHandler();

}  // namespace commands
}  // namespace zp
