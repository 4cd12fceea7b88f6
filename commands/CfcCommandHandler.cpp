#include "commands/CfcCommandHandler.h"

#include "commands/CdnFileWatcher.h"
#include "commands/CfcCommandTable.h"
#include "commands/CkvDisplaySubMenu.h"
#include "commands/CfcExportCommands.h"
#include "commands/CfcSceneContentCommands.h"
#include "commands/CfcExportDialog.h"
#include "commands/CfcConstraintCommands.h"
#include "commands/CfcMovieRenderer.h"
#include "commands/CkvNoElementPopup.h"
#include "commands/CfcExportVideo.h"
#include "commands/CfcExportYoutube.h"
#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcProjectFiles.h"
#include "commands/CfcProjectSync.h"
#include "commands/CfcShareMail.h"
#include "commands/CfcSilenceableQuestion.h"
#include "commands/CfcTemporaryFiles.h"
#include "commands/IfcCommandWizard.h"
#include "editor/CfcCommandIds.h"
#include "preferences/CdnPreferences.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnShot.h"
#include "database/io/CdnReferencedFile.h"
#include "commands/CfcScriptRunner.h"
#include "commands/CfcViewState.h"
#include "database/elements/CdnXreference.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "commands/CfcPhotoRules.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "imaging/model/CdnImage.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcPrefDialog.h"
#include "editor/CfcWorkingFolder.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "webpanel/jsinterop.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/main/CdnKernel.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "manualstitch/CkvMsWindow.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcThumbnailsView.h"
#include "kernel/texture/CtxTextureActions.h"
#include "kernel/main/CdnLoadFailureReport.h"
#include "kernel/main/CdnShotCheckFileHandler.h"
#include "kernel/main/CshotNotifiers.h"
#include "framework/qt/CdnQToolButton.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace zp {
inline namespace commands {

namespace {
CfcCommandHandler* g_commandHandler = nullptr;

// Removes the file at path that a failed save stored: only while it is a
// file of the user's, never what a link there names.
void RemoveFileOfFailedSave(const QString& path) {
  CdnNameWalk walk;
  struct stat info {};
  if (walk.Walk(QFile::encodeName(path).toStdString()) && !walk.Name().empty() && walk.Stat(info) &&
      S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    walk.RemoveEntry(walk.Name());
}

// Removes the folder at path that a failed save made, with everything in
// it: only while it is a folder of the user's, never through a link.
void RemoveFolderOfFailedSave(const QString& path) {
  CdnNameWalk walk;
  struct stat info {};
  if (walk.Walk(QFile::encodeName(QDir::cleanPath(path)).toStdString()) && !walk.Name().empty() && walk.Stat(info) &&
      S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
    CdnRemoveTreeAt(walk.Folder(), walk.Name());
}

void RefreshEditorAfterLoad(CfcApp* window) {
  if (!window) return;
  CdnDatabase* db = window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  window->UpdateTitle(db && db->IsModified());
  if (Cfc3DView* view = GetActive3DView()) view->update();
}

// Marks a step of the handler under way (`busy`) while it lasts. A close of
// the editor asked meanwhile (`closeAfter`) is carried out once the
// outermost such step has ended, whatever its outcome, from the event loop,
// and only while the editor is still shown: one closed meanwhile (the end of
// a stop by signal closes it) gets no second close.
class CloseAfterBusyStep {
public:
  CloseAfterBusyStep(bool& busy, bool& closeAfter, CfcApp* editor)
      : m_busy(busy), m_closeAfter(closeAfter), m_editor(editor), m_outer(std::exchange(busy, true)) {}
  CloseAfterBusyStep(const CloseAfterBusyStep&) = delete;
  CloseAfterBusyStep& operator=(const CloseAfterBusyStep&) = delete;
  ~CloseAfterBusyStep() {
    m_busy = m_outer;
    if (m_outer || !std::exchange(m_closeAfter, false)) return;
    if (m_editor && m_editor->isVisible())
      QMetaObject::invokeMethod(
          m_editor.data(),
          [editor = m_editor] {
            if (editor && editor->isVisible()) editor->close();
          },
          Qt::QueuedConnection);
  }
  // Whether a step of the same kind was already under way.
  bool Outer() const { return m_outer; }

private:
  bool& m_busy;
  bool& m_closeAfter;
  QPointer<CfcApp> m_editor;
  const bool m_outer;
};
}  // namespace

CfcCommandHandler* GetCommandHandler() { return g_commandHandler; }

CfcCommandHandler::CfcCommandHandler(const CfcEditorContext& editor) : m_editor(editor) {
  g_commandHandler = this;
  IfcDocumentCommands::Register(this);
  IfcMarkerMatchDeletion::Install(this);
  Subscribe(CtxTextureChangedNotifier::kType, CtxTextureChangedNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgShowHideTransformedNotifier::kSubId);
  Subscribe(CdnFileUpdatedNotifier::Type);
  Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgCalibrationNotifier::kSubId);
  Subscribe(CdnCalibrationNotifier::kType, 1);
  Subscribe(CsgNotifier::kType, CsgWorldSpaceChangedNotifier::kSubId);
  Subscribe(CdnEncodeFileUpdateDatabaseNotifier::Type);
  Subscribe(CdnGetFromS3Notifier::Type);
  Subscribe(CdnLoadingXrefNotifier::Type);
  Subscribe(CsgNotifier::kType, CsgUpdateMeshFirstNotifier::kSubId);
  Subscribe(CtxFaceExtractedNotifier::kType, CtxFaceExtractedNotifier::kSubId);
  Subscribe(CdnShotNotifier::kType, CdnShotNotifier::ReleaseShot);
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  // The window title follows the database's modified state (the common tail of OnNotify).
  Subscribe(kDatabaseNotification, DatabaseChanged);
  m_fileWatcher = std::make_unique<CdnFileWatcher>(46394);
  // Temporary storage credentials from the web bridge, 3 tries.
  m_cloud.SetCredentials([this](QString& keyId, QString& secret, QString& bucket) {
    CfcApp* window = m_editor.Window();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    return bridge && bridge->GetStorageCredentials(keyId, secret, bucket, 3);
  });
  // The user's proxy settings reach the new connection through the
  // wizard's processing client.
  m_cloud.SetPrepare([](cloud::CkvCloudConnection& connection) {
    IfcCommandWizard* wizard = IfcCommandWizard::Get();
    CkvVexholmWebBlackBox* client = wizard ? wizard->GetCloudClient(true) : nullptr;
    if (CdnPreferences* preferences = CdnApplication::GetPreferences(); client && preferences)
      client->Init(*preferences, false, &connection);
  });
  m_missing.download = [this](const QString& key, const QString& path) { return DownloadXrefFile(key, path); };
  m_missing.isStored = [this](const QString& key) {
    cloud::CkvCloudConnection* connection = GetCloudConnection();
    return connection && connection->ObjectExists(key.toStdString());
  };
  m_missing.stopLoading = [this] {
    CfcApp* window = m_editor.Window();
    if (CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr)
      db->SetLoadContinue(false);
  };
  // The display options pop-up replaces the menu bar's plain panel of a
  // window built before the handler (a later window asks MakeDisplayPanel).
  CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr;
  if (CdnQToolButton* button = window && window->GetMenuBar() ? window->GetMenuBar()->GetDisplayButton() : nullptr) {
    m_ownDisplayPopup = std::make_unique<CkvDisplaySubMenu>(button, m_editor);
    m_displayPopup = m_ownDisplayPopup.get();
    m_displayButton = button;
    button->SetPopupPanel(m_displayPopup);
  }
}

CkvSubWidget* CfcCommandHandler::MakeDisplayPanel(CdnQToolButton* button) {
  auto* popup = new CkvDisplaySubMenu(button, m_editor);
  m_displayPopup = popup;
  return popup;
}

CfcCommandHandler::~CfcCommandHandler() {
  if (m_ownDisplayPopup && m_displayButton) m_displayButton->SetPopupPanel(nullptr);
  delete m_xrefProgress;
  delete m_exportYoutube.data();
  if (g_commandHandler == this) g_commandHandler = nullptr;
  if (IfcDocumentCommands::Get() == this) IfcDocumentCommands::Register(nullptr);
  if (IfcMarkerMatchDeletion::Get() == this) IfcMarkerMatchDeletion::Install(nullptr);
}

bool CfcCommandHandler::QueryCloseProject() {
  if (m_loadingProject) {
    m_closeAfterLoad = true;
    return true;
  }
  if (m_savingProject) {
    m_closeAfterSave = true;
    return true;
  }
  return AskSaveChanges();
}

void CfcCommandHandler::ReloadSelectedTextures() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  // The ids are taken first: each reload is an undo step that publishes.
  std::vector<std::int32_t> ids;
  for (auto it = db->GetSelection(13); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  BeginWaitCursor();
  for (const std::int32_t id : ids)
    if (auto* material = dynamic_cast<CsgTexturableColorMaterial*>(db->GetMaterial(id)))
      kernel->Kernel().Texture().ReloadTexture(material);
  EndWaitCursor();
}

namespace {
QString HandlerText(const char* text) { return QCoreApplication::translate("FCUI", text); }

// A usage event, only with the user's consent ("AllowAnalytics").
void PostHandlerUsage(CfcApp* window, const char* category, const char* action, const char* label) {
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  if (bridge && bridge->IsAnalyticsAllowed()) CfcApp::PostUsageEvent(category, action, label);
}

// The folders the file dialogs start in ("ADT_FOLDER").
QString HandlerRememberedFolder(const QString& key) {
  return OpenClientSettings(QStringLiteral("ADT_FOLDER"))
      ->value(key.isEmpty() ? QStringLiteral("defaultPathID") : key)
      .toString();
}
void HandlerRememberFolder(const QString& key, const QString& folder) {
  OpenClientSettings(QStringLiteral("ADT_FOLDER"))
      ->setValue(key.isEmpty() ? QStringLiteral("defaultPathID") : key, folder);
}
}  // namespace

bool CfcCommandHandler::OpenProject(const CdnString& path, bool showErrors, bool addToRecent) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  m_missing.missingImagesChoice = 0;
  m_missing.loadAborted = false;
  m_missing.parent = window;
  m_locatorsFound = true;
  if (showErrors && AskSaveChanges()) return false;
  QString file = path.ToQString();
  if (file.isEmpty()) {
    file = GetOpenFileNameWithDefault(window, HandlerText("Select the project to open"), QStringLiteral("Projects"),
                                      QString(), window->GetProjectOpenFilter(), nullptr,
                                      QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return false;
    HandlerRememberFolder(QStringLiteral("Projects"), QFileInfo(file).absolutePath());
  }
  // A close of the editor asked during the load is carried out once the open
  // has ended, while the editor is still shown.
  const CloseAfterBusyStep loading(m_loadingProject, m_closeAfterLoad, window);
  if (!loading.Outer()) m_changedWhileOpening = false;
  BeginWaitCursor();
  // The capture closed now leaves its temporary files, but not the one
  // being opened (a capture downloaded again lies where it lay).
  m_openingPath = file;
  NewProject(false);
  m_openingPath.clear();
  if (!QFileInfo(file).isFile()) {
    EndWaitCursor();
    if (showErrors) {
      QMessageBox::critical(window, HandlerText("Loading Error"), HandlerText("The file does not exist."));
      ReturnToWizard(file);
    }
    return false;
  }
  PostHandlerUsage(m_editor.Window(), "app.command", "OpenAnExistingCapture", "");
  // The application kernel reads it: its calibration part learns of the
  // loaded project too. A failure is told below, with the kernel's reason,
  // instead of by the kernel's own message.
  std::optional<CdnLoadFailureReport> reported;
  if (showErrors) reported.emplace();
  const DiskStamp read = StampOf(file);
  const bool loaded = kernel->Kernel().Load(CdnString(file));
  reported.reset();
  // The load has ended, also where it stopped before its last step.
  delete std::exchange(m_xrefProgress, nullptr);
  CdnDatabase* db = kernel->Database();
  if (db) db->ClearSelection(3);
  window->UpdateTitle(false);
  if (!loaded || !db) {
    EndWaitCursor();
    if (showErrors && !m_missing.loadAborted) {
      QString text = HandlerText("A problem occurs with the loading the file\n %1").arg(file);
      // The kernel's reason follows the file's name.
      QString reason = kernel->Main().GetLoadFailure().ToQString();
      const QString named = file + QStringLiteral(":\n");
      if (reason.startsWith(named)) reason.remove(0, named.size());
      if (!reason.isEmpty()) text += QStringLiteral("\n\n") + reason;
      QMessageBox::critical(window, HandlerText("Loading Error"), text);
    }
    NewProject(false);
    if (showErrors) ReturnToWizard(file);
    return false;
  }
  if (!m_locatorsFound) {
    OnLocatorsMissing(*db);
    return false;
  }
  StampCreator(*kernel);
  if (db->GetShotIterator().Count() == 0) {
    EndWaitCursor();
    if (showErrors)
      QMessageBox::critical(window, HandlerText("Loading Error"),
                            HandlerText("This file cannot be loaded because it does not contain any Source Photos."));
    NewProject(false);
    if (showErrors) ReturnToWizard(file);
    return false;
  }
  m_projectPath = CdnString(file);
  m_projectOnDisk = read;
  RestoreViewState(true);
  // The other opens (a computed job's result) show the project with the
  // display preferences.
  if (!showErrors)
    if (Cfc3DView* view = GetActive3DView()) view->ApplyDisplayPreferences();
  if (db->IsVirtualTourDocument()) {
    if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->SetSplitMode(true);
    ShowShotCamerasInViews();
  }
  // The strip shows the view's photo and lists the project's photos anew.
  if (Cfc3DView* view = GetActive3DView(); view && view->GetThumbnailsView()) {
    CfcThumbnailsView* strip = view->GetThumbnailsView();
    strip->InvalidatePhotoList();
    strip->ComputeMarkerStatus();
    strip->ReleaseShotTextures();
  }
  ShowViewShotInStrip();
  kernel->App().SetStep(5);
  // The remembered folders: the first photo's and the project's.
  // Photos fetched with a capture into the program's temporary folders (one
  // opened from My corner) are no folder of the user's photos either.
  if (auto it = db->GetShotIterator(); !it.IsDone() && it.Current()) {
    const QString photos = QFileInfo(it.Current()->GetImageFile().ToQString()).absolutePath();
    if (!IsInProgramTemporaryFolder(photos)) HandlerRememberFolder(QStringLiteral("Images"), photos);
  }
  // A capture opened from the program's temporary folders is removed when
  // it is closed; its folder is no place to offer for the user's projects.
  if (IsInProgramTemporaryFolder(file))
    NoteDownloadedCapture(file);
  else
    HandlerRememberFolder(QStringLiteral("Projects"), QFileInfo(file).absolutePath());
  if (addToRecent) window->AddRecentFile(file, false);
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->SetAncestorId(AncestorOf(*db));
  // Opened unchanged, unless the user changed it meanwhile (a command run
  // while the open let events through).
  db->NotifyChanged(m_changedWhileOpening);
  QCoreApplication::processEvents();
  UpdateMeshDisplay();
  RebuildKeyFrames(*kernel);
  // The point display control only while the preferences draw points.
  if (CdnPreferences* preferences = m_editor.Preferences(); preferences && m_displayPopup)
    m_displayPopup->ShowPointCloudControl(!preferences->GetDisplayPoints());
  // The next video export starts in the remembered images folder.
  CfcExportVideo::firstOpening = true;
  if (auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools()))
    if (CfcThumbnailTool* thumbnails = tools->GetThumbnailTool()) thumbnails->ResetPick();
  EndWaitCursor();
  RefreshEditorAfterLoad(m_editor.Window());
  CdnApplication::RestartIdleTimer();
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowDraftMeshNotice();
  return true;
}

void CfcCommandHandler::StampCreator(CfcEditorKernel& kernel) {
  CdnVersionRecord version;
  if (CfcApp* window = m_editor.Window()) window->GetVersion(version);
  kernel.Main().SetCreator(CdnString(QCoreApplication::applicationName()), version.major, version.minor,
                           version.revision, version.build);
}

void CfcCommandHandler::RebuildKeyFrames(CfcEditorKernel& kernel) {
  CdnDatabase* db = kernel.Database();
  if (!db || db->GetKeyFrameIterator().Count() == 0) return;
  kernel.Kernel().Animation().RebuildPath();
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  strip->RebuildKeyframeSlots();
  const int height = strip->GetThumbnailHeight() > 0 ? strip->GetThumbnailHeight() : 50;
  m_keyFrameRenderFailed = !GetMovieRenderer(m_editor).RenderKeyFrames(62, height);
}

void CfcCommandHandler::OnLocatorsMissing(CdnDatabase& database) {
  CfcApp* window = m_editor.Window();
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  bool photosOnDisk = true;
  for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current() && !QFileInfo(it.Current()->GetImageFile().ToQString()).isFile()) photosOnDisk = false;
  if (photosOnDisk && wizard && wizard->IsReady()) {
    EndWaitCursor();
    const int choice = RunNoElementPopup(
        window, HandlerText("Missing locators"),
        HandlerText("The calibration points for your scene cannot be found. You will need to recalculate these "
                    "points before the scene can open."),
        QString(), HandlerText("Recalculate"), HandlerText("Cancel"));
    BeginWaitCursor();
    if (choice == 2) {
      // Every reference goes: the capture is computed anew.
      std::vector<std::int32_t> ids;
      for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
        if (it.Current()) ids.push_back(it.Current()->GetId());
      for (const std::int32_t id : ids)
        delete database.RemoveXreference(id, true);
      EndWaitCursor();
      if (window) window->HideEditor();
      wizard->SubmitCapture(QString(), QStringList());
      return;
    }
  } else {
    EndWaitCursor();
    RunNoElementPopup(window, HandlerText("Loading project"),
                      HandlerText("The data for this project cannot be found on the server. This file cannot be "
                                  "opened."),
                      QString(), QString(), HandlerText("Ok"));
  }
  EndWaitCursor();
  NewProject(false);
  if (window) window->HideEditor();
  if (wizard) wizard->ShowFirstPage();
}

QString CfcCommandHandler::AncestorOf(CdnDatabase& database) {
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    CdnXreference* xref = it.Current();
    if (!xref || xref->GetKind() != 1) continue;
    const std::string item = xref->GetRefProject().ToQString().toStdString();
    std::string ancestor;
    if (cloud::CkvCloudConnection* connection = GetCloudConnection())
      connection->GetItemAttribute(item, "ancestor", ancestor, cloud::GetProjectsDomainName());
    return QString::fromStdString(ancestor.empty() ? item : ancestor);
  }
  return QString();
}

void CfcCommandHandler::ReturnToWizard(const QString& path) {
  CfcApp* window = m_editor.Window();
  if (!window) return;
  window->AddRecentFile(path, true);
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (wizard && wizard->ShowFirstPage()) window->HideEditor();
}

bool CfcCommandHandler::NewProject(bool ask) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  if (ask && AskSaveChanges()) return false;
  PostHandlerUsage(window, "app.command", "CreateAnEmptyProject", "");
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (strip) strip->ScrollRowTo(0);
  m_viewShotOverride = {-1, -1, -1, -1};
  auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools());
  if (tools) tools->SelectDefaultEditTool();
  BeginWaitCursor();
  // Every kind but cameras can be picked.
  const std::int32_t filter = SelectionFilterForSub(10);
  if (view && view->GetDrawContext()) view->GetDrawContext()->SetSelectionMode(filter);
  kernel->Scene().SetSelectionMode(filter);
  if (tools) tools->CancelManipulation();
  CsgKernel& sceneGraph = kernel->Kernel().SceneGraph();
  sceneGraph.SetCurrentWorldSpace(nullptr);
  kernel->Kernel().Empty();
  kernel->Main().ClearUndo();
  // The emptied project is an ordinary one: a virtual tour's kind does not
  // pass to the next project.
  if (CdnDatabase* db = kernel->Database()) db->SetDocumentKind(0);
  ReleaseCaptureFiles(m_openingPath);
  StampCreator(*kernel);
  m_projectPath = CdnString();
  m_projectOnDisk = DiskStamp();
  if (strip) strip->RebuildKeyframeSlots();
  EndWaitCursor();
  RefreshEditorAfterLoad(m_editor.Window());
  // Texture extraction starts again from its defaults.
  sceneGraph.GetCommittedTextureExtractionOptions() = CsgTextureExtractionOptions();
  sceneGraph.GetWorkingTextureExtractionOptions() = CsgTextureExtractionOptions();
  m_missing.loadAborted = false;
  m_locatorsFound = true;
  return true;
}

void CfcCommandHandler::CreateNewCapture() {
  CfcApp* window = m_editor.Window();
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (!window || !wizard || AskSaveChanges()) return;
  NewProject(false);
  if (wizard->StartNewCapture()) window->HideEditor();
}

bool CfcCommandHandler::LoadPhotos(CfcPhotoLoadRequest request) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel || request.files.empty()) return false;
  Cfc3DView* view = GetActive3DView();
  if (!view) return false;
  std::stable_sort(request.files.begin(), request.files.end(),
                   [](const CdnString& a, const CdnString& b) { return a.ToQString() < b.ToQString(); });
  return kernel->App().LoadImages(request.files, request.planeMode, view->GetDrawContext(), request.cameraDeviceId,
                                  request.cameraDeviceName, request.fieldOfView);
}

void CfcCommandHandler::OpenExportDialog(bool selectionOnly) { CfcExportDialog::Open(m_editor, selectionOnly); }
void CfcCommandHandler::DuplicateSelection() { CfcSceneContentCommands::DuplicateSelection(m_editor); }
void CfcCommandHandler::importObject() { CfcSceneContentCommands::ImportObject(m_editor); }
void CfcCommandHandler::AddDistanceConstraint() { CfcConstraintCommands::AddDistanceConstraint(m_editor); }
void CfcCommandHandler::AddCameraConstraint() { CfcConstraintCommands::AddCameraConstraint(m_editor); }
void CfcCommandHandler::AddSurveyPoint() { CfcConstraintCommands::AddSurveyPoint(m_editor); }
void CfcCommandHandler::AddPlanarConstraint(std::int32_t axis) {
  CfcConstraintCommands::AddPlanarConstraint(m_editor, axis);
}
void CfcCommandHandler::TogglePointKind() { CfcConstraintCommands::TogglePointKind(m_editor); }

bool CfcCommandHandler::IsProjectInState5() const {
  CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr;
  const CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  return db && db->GetDocumentKind() == CdnDatabase::kVirtualTourDocument;
}

void CfcCommandHandler::ShowViewShotInStrip() {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  strip->ScrollRowTo(0);
  if (CsgCamera* camera = view->GetShotCamera()) strip->CenterOnShot(camera->GetShotId());
}

void CfcCommandHandler::MoveProjectToWorkingDir(const CdnString& path) {
  const QString file = path.ToQString();
  if (file.isEmpty()) return;
  CfcApp* window = m_editor.Window();
  const QString working = window ? window->GetWorkingFolder() : QString();
  if (!working.isEmpty()) {
    const QFileInfo info(file);
    QDir().mkpath(working);
    QFile::rename(file, working + QLatin1Char('/') + info.fileName());
    // Only the data folder the program wrote goes along: a folder of the
    // user's that merely has the project's name stays where it is (the
    // working folder is emptied at the end of the run).
    const QString folder = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    if (IsStoredDataFolder(folder)) QDir().rename(folder, working + QLatin1Char('/') + info.completeBaseName());
  }
  m_projectPath = CdnString();
}

bool CfcCommandHandler::IsCommandEnabled(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandRow* row = FindCommandRow(commandId, sub);
  return row && row->enabled && row->enabled(GatherCommandState(m_editor), sub);
}

bool CfcCommandHandler::IsCommandChecked(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandRow* row = FindCommandRow(commandId, sub);
  return row && row->checked && row->checked(GatherCommandState(m_editor), sub);
}

QString CfcCommandHandler::GetDisabledReason(std::int32_t commandId, std::int32_t) {
  return CommandDisabledReason(commandId);
}

bool CfcCommandHandler::ExecuteCommand(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandState state = GatherCommandState(m_editor);
  // Resetting the view camera's rotation without a 3D view skips the tail.
  if (commandId == kCmdResetStitchRotation && !state.view) return false;
  m_skipCommonTail = false;
  // During an open the loader's own marks are set aside: only what the
  // command changes counts.
  CdnDatabase* opening = m_loadingProject && state.kernel ? state.kernel->Database() : nullptr;
  const bool markedBefore = opening && opening->IsModified();
  if (markedBefore) opening->NotifyChanged(false);
  if (const CfcCommandRow* row = FindCommandRow(commandId, sub); row && row->action) row->action(*this, state, sub);
  if (opening && opening == (state.kernel ? state.kernel->Database() : nullptr)) {
    if (opening->IsModified())
      m_changedWhileOpening = true;
    else if (markedBefore)
      opening->NotifyChanged(true);
  }
  if (std::exchange(m_skipCommonTail, false)) return false;
  // The common tail.
  if (state.window) {
    CdnDatabase* db = state.kernel ? state.kernel->Database() : nullptr;
    state.window->UpdateTitle(db && db->IsModified());
  }
  CdnApplication::RestartIdleTimer();
  RefreshViews();
  return false;
}

void CfcCommandHandler::UsePhotoNavigationTools() {
  const CfcCommandState state = GatherCommandState(m_editor);
  if (state.tools) state.tools->AdaptNavigationTool();
}

bool CfcCommandHandler::RefreshState() {
  const CfcCommandState state = GatherCommandState(m_editor);
  if (state.window) {
    CdnDatabase* db = state.kernel ? state.kernel->Database() : nullptr;
    state.window->UpdateTitle(db && db->IsModified());
  }
  CdnApplication::RestartIdleTimer();
  return true;
}

bool CfcCommandHandler::SetSaveMode(int kind) {
  m_saveMode = kind;
  return true;
}

void CfcCommandHandler::ShowPreferences(int page) { CfcPrefDialog::ShowModal(m_editor.Window(), page); }

void CfcCommandHandler::ShowExportYoutube(QWidget* parent) {
  if (!m_exportYoutube) m_exportYoutube = new CfcExportYoutube(&GetMovieRenderer(m_editor), parent, Qt::Dialog);
  // Out of the video service's reach nothing could be signed in to or sent:
  // the strip says so at once instead of the dialog asking for an account; a
  // reason too long for the strip's one line (a proxy's failure with it, a
  // narrow view) is said in a box, whole.
  if (const QString offline = m_exportYoutube->OutOfReachReason(); !offline.isEmpty()) {
    Cfc3DView* view = GetActive3DView();
    CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
    if (strip && CfcThumbnailsView::ShowsWhole(view->width(), offline, QString())) {
      strip->ShowMessage(offline, QString(), true, 6000);
      view->update();
    } else {
      CdnMessageBox::Information(parent, m_exportYoutube->windowTitle(), offline);
    }
    return;
  }
  m_exportYoutube->exec();
}

void CfcCommandHandler::UseFreeNavigationTools() {
  const CfcCommandState state = GatherCommandState(m_editor);
  if (!state.tools) return;
  CdnTool* active = state.tools->GetActiveTool();
  if (dynamic_cast<CfcZoomTool*>(active))
    state.tools->SetModalToolByType(typeid(CfcDollyTool));
  else if (dynamic_cast<CfcMarkerTool*>(active))
    state.tools->SelectDefaultEditTool();
  else if (dynamic_cast<Cfc2DpanTool*>(active))
    state.tools->SetModalToolByType(typeid(CfcPanTool));
}

// ---- Project files --------------------------------------------------------

bool CfcCommandHandler::AskSaveChanges() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db || !db->IsModified()) return false;
  const QString document = kernel->GetDocumentName().ToQString();
  const QString name = document.isEmpty() ? HandlerText("Untitled.3dp") : QFileInfo(document).fileName();
  const QMessageBox::StandardButton answer =
      QMessageBox::question(QApplication::activeWindow(), QString(),
                            HandlerText("Do you want to save the changes to ") + name + QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
  if (answer == QMessageBox::Yes) return !SaveProject(false, QString(), 0, true);
  if (answer == QMessageBox::No) {
    MovePendingProject(CdnString(m_pendingTildePath));
    m_pendingTildePath.clear();
    return false;
  }
  return true;
}

void CfcCommandHandler::ReleaseCaptureFiles(const QString& keepPath) {
  for (const QString& folder : std::exchange(m_captureTempFolders, {}))
    RemoveTempName(CdnString(folder));
  RemoveDownloadedCaptures(keepPath);
}

bool CfcCommandHandler::KeepTemporaryPhotos(const QString& folder, QString* failure) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return true;
  // Photos gone from the temporary folders (removed under the program) are
  // named and the user decides: the project never points into those folders.
  std::vector<CdnShot*> gone;
  QStringList goneNames;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    // A shot the project does not write (a panorama's cube face) stays the program's.
    const QString photo = shot && shot->IsEnabled() ? shot->GetImageFile().ToQString() : QString();
    if (photo.isEmpty() || shot->HasSeveralFrames() || !IsInProgramTemporaryFolder(photo) || QFileInfo(photo).isFile())
      continue;
    gone.push_back(shot);
    goneNames << QDir::toNativeSeparators(photo);
  }
  if (!gone.empty()) {
    const QString question =
        HandlerText(
            "These photos of the capture can no longer be found, so they cannot be kept beside the "
            "project:\n\n%1\n\nSave the project without them?")
            .arg(goneNames.join(QLatin1Char('\n')));
    if (QMessageBox::question(window, HandlerText("Saving..."), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
      failure->clear();
      return false;
    }
  }
  for (CdnShot* shot : gone) {
    shot->SetImageFile(CdnString(folder + QLatin1Char('/') + QFileInfo(shot->GetImageFile().ToQString()).fileName()),
                       0);
    shot->SetImagePresent(false);
  }
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    const QString photo = shot && shot->IsEnabled() ? shot->GetImageFile().ToQString() : QString();
    if (photo.isEmpty() || shot->HasSeveralFrames() || !IsInProgramTemporaryFolder(photo) || !QFileInfo(photo).isFile())
      continue;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
      *failure = HandlerText("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
      return false;
    }
    // The photo's own name, numbered when another file holds it there.
    const QFileInfo info(photo);
    QString target = folder + QLatin1Char('/') + info.fileName();
    for (int n = 1; QFileInfo::exists(target) && MakeContentKey(target) != MakeContentKey(photo); ++n)
      target = folder + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_') + QString::number(n) +
               (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    if (!QFileInfo::exists(target) && !CopyFileContents(CdnString(photo), CdnString(target))) {
      QFile::remove(target);
      *failure =
          HandlerText("The photo %1 cannot be copied into %2.").arg(info.fileName(), QDir::toNativeSeparators(folder));
      return false;
    }
    PointShotImageAt(*shot, CdnString(target));
  }
  return true;
}

QString CfcCommandHandler::AskProjectSaveName(const QString& document) {
  CfcApp* window = m_editor.Window();
  QString folder = HandlerRememberedFolder(QStringLiteral("Projects"));
  if (folder.isEmpty() || IsInProgramTemporaryFolder(folder) || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  // A capture opened from My corner (or its new mesh) has no folder of the
  // user's: it goes where the user's captures go, not into the folder of the
  // last project, another capture's.
  const bool temporary = !document.isEmpty() && IsInProgramTemporaryFolder(document);
  if (temporary) folder = CfcWorkingFolder::UsersCapturesFolder();
  QString start = document.isEmpty() ? folder : folder + QLatin1Char('/') + QFileInfo(document).fileName();
  // A capture opened from My corner takes its photos along: it is offered a
  // new folder of its own, so that they never mix with another capture's of
  // the same names. The folder goes again unless the project is saved in it.
  QString made;
  if (temporary) {
    const QString title = QFileInfo(document).completeBaseName();
    QString own = folder + QLatin1Char('/') + title;
    for (int n = 2; QFileInfo::exists(own) && n < 1000; ++n)
      own = folder + QLatin1Char('/') + title + QLatin1Char(' ') + QString::number(n);
    if (!title.isEmpty() && !QFileInfo::exists(own) && QDir().mkdir(own)) {
      made = own;
      start = own + QLatin1Char('/') + QFileInfo(document).fileName();
    }
  }
  const auto chosen = [&made](const QString& name) {
    if (!made.isEmpty() && (name.isEmpty() || QFileInfo(name).absolutePath() != made)) QDir().rmdir(made);
    return name;
  };
  for (;;) {
    // The replace question is asked here, after the save's own check of the
    // name: a name the save refuses is refused before anything is asked.
    const QString name =
        QFileDialog::getSaveFileName(window, HandlerText("Saving..."), start, window->GetProjectSaveFilter(), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) return chosen(name);
    if (IsInProgramTemporaryFolder(name)) {
      // The program empties these folders: the project would be lost there.
      QMessageBox::warning(window, HandlerText("Saving..."),
                           HandlerText("%1 is in a temporary folder of the program, which is emptied when the "
                                       "capture is closed or the program ends.\n\nPlease choose another folder "
                                       "for your project.")
                               .arg(QDir::toNativeSeparators(name)));
      start = QDir::homePath() + QLatin1Char('/') + QFileInfo(name).fileName();
      continue;
    }
    const QString target = WithProjectExtension(name);
    if (SayIfSaveRefused(target)) return chosen(QString());
    const QFileInfo existing(target);
    if ((!existing.exists() && !existing.isSymLink()) ||
        QMessageBox::warning(window, HandlerText("Saving..."),
                             HandlerText("%1 already exists.\nDo you want to replace it?").arg(existing.fileName()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
      return chosen(name);
    start = name;
  }
}

bool CfcCommandHandler::SayIfSaveRefused(const QString& path) {
  const CdnString refusal = CdnKernel::SaveRefusal(CdnString(path));
  if (refusal.IsEmpty()) return false;
  // The box of the refused save itself.
  CdnMessagePromptNotifier prompt(refusal);
  Publish(&prompt);
  return true;
}

CfcCommandHandler::DiskStamp CfcCommandHandler::StampOf(const QString& path) {
  // The bytes, not the file's dates: a file only touched, or written again
  // with the same bytes, holds nothing this save would lose.
  DiskStamp stamp;
  QFile file(path);
  if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return stamp;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return stamp;
  stamp.path = QFileInfo(path).absoluteFilePath();
  stamp.digest = hash.result();
  return stamp;
}

bool CfcCommandHandler::MayReplaceProjectOnDisk(const QString& name) {
  // Only the file this client read or wrote at that name is known; a file
  // gone since holds nothing to lose.
  if (m_projectOnDisk.path.isEmpty() || QFileInfo(name).absoluteFilePath() != m_projectOnDisk.path) return true;
  const DiskStamp now = StampOf(name);
  if (now.path.isEmpty() || now == m_projectOnDisk) return true;
  // Another window or program saved the project meanwhile: its package and
  // edits would go with this save.
  return QMessageBox::warning(m_editor.Window(), HandlerText("Saving..."),
                              HandlerText("%1 was changed on disk since it was opened or saved here (by another "
                                          "window or program).\nDo you want to replace it? Its changes will be lost.")
                                  .arg(QFileInfo(name).fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool CfcCommandHandler::SaveProject(bool saveAs, const QString& path, int noRecentUpdate, bool askIfReplaced) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  PostHandlerUsage(m_editor.Window(), "app.command", "Save", "Clicked");
  m_saveMode = saveAs ? 2 : 1;
  m_previousDocumentName = kernel->GetDocumentName();
  const QString document = kernel->GetDocumentName().ToQString();
  QString name = saveAs ? QString() : ProjectSaveName(path, document);
  // A project in the program's temporary folders (a capture opened from My
  // corner) goes where the user chooses: its folder is removed with it.
  if (path.isEmpty() && IsInProgramTemporaryFolder(name)) name.clear();
  if (name.isEmpty()) {
    name = AskProjectSaveName(document);
    if (!name.isEmpty()) HandlerRememberFolder(QStringLiteral("Projects"), QFileInfo(name).absolutePath());
    if (name.isEmpty()) {
      m_saveMode = 0;
      return false;
    }
  }
  if (HasForbiddenNameCharacter(name)) {
    QMessageBox::warning(window, QCoreApplication::translate("FCUI", "Invalid name"),
                         QCoreApplication::translate("FCUI",
                                                     "Tave Lore names containing '+','%','#' are invalid.\n\n"
                                                     "Please use another file name."));
    m_saveMode = 0;
    return false;
  }
  name = WithProjectExtension(name);
  // A name the save refuses is refused before anything is copied or written.
  if (SayIfSaveRefused(name)) {
    m_saveMode = 0;
    return false;
  }
  // Save As has asked already whether to replace the file it names.
  if (askIfReplaced && !saveAs && !MayReplaceProjectOnDisk(name)) {
    m_saveMode = 0;
    return false;
  }
  // Photos in the program's temporary folders (fetched with a capture
  // opened from My corner) go with the project saved out of them.
  if (!IsInProgramTemporaryFolder(name)) {
    QString failure;
    if (!KeepTemporaryPhotos(QFileInfo(name).absolutePath(), &failure)) {
      // An empty reason: the user chose not to save without its photos.
      if (!failure.isEmpty())
        QMessageBox::warning(
            window, HandlerText("Saving..."),
            HandlerText("The project was not saved: its photos cannot be kept beside it.\n\n") + failure);
      m_saveMode = 0;
      return false;
    }
  }
  // A close of the editor asked while the project is written is carried out
  // once the save has ended, while the editor is still shown: the save
  // question then sees the saved (or still changed) project.
  const CloseAfterBusyStep saving(m_savingProject, m_closeAfterSave, window);
  BeginWaitCursor();
  StoreViewState();
  m_storedThisSave.clear();
  // A data folder this save makes goes again, with all it holds, when the
  // save fails; in one that was there, only the files this save stored go.
  const QString dataFolder = ProjectDataFolder(name);
  const bool dataFolderThere = QFileInfo::exists(dataFolder) || QFileInfo(dataFolder).isSymLink();
  // The title names the project as it is on disk until the save is done: a
  // refused save's box shows the name kept, not the one that was not written.
  window->HoldTitle(true);
  const bool written = kernel->Kernel().SaveProjectAs(CdnString(name));
  window->HoldTitle(false);
  window->UpdateTitle(kernel->Database() && kernel->Database()->IsModified());
  m_previousDocumentName = CdnString();
  if (!written) {
    for (const QString& stored : std::exchange(m_storedThisSave, {}))
      RemoveFileOfFailedSave(stored);
    if (!dataFolderThere) RemoveFolderOfFailedSave(dataFolder);
  }
  m_storedThisSave.clear();
  if (written) {
    if (!m_pendingTildePath.isEmpty()) {
      MovePendingProject(CdnString(m_pendingTildePath));
      m_pendingTildePath.clear();
    }
    // The project is the file just written from now on, also under a new
    // name (Save As, a new version).
    m_projectPath = CdnString(name);
    NoteProjectOnDisk(name);
    if (noRecentUpdate == 0) window->AddRecentFile(name, false);
    RemoveUnreferencedFiles(CdnString(ProjectDataFolder(name)));
  }
  EndWaitCursor();
  if (written &&
      OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("PrefKernel/SynchroOnSave"), false).toBool())
    SynchronizeProject();
  m_saveMode = 0;
  if (written) PostHandlerUsage(m_editor.Window(), "app.command", "Save", "Saved");
  return written;
}

void CfcCommandHandler::SaveNewVersion() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  QString path = kernel->GetDocumentName().ToQString();
  // An unnamed project: the dialog starts in the remembered projects folder
  // and remembers the folder chosen.
  if (path.isEmpty()) {
    path = QFileDialog::getSaveFileName(window, QCoreApplication::translate("FCUI", "Save in file"),
                                        HandlerRememberedFolder(QStringLiteral("Projects")));
    if (path.isEmpty()) return;
    HandlerRememberFolder(QStringLiteral("Projects"), QFileInfo(path).absolutePath());
  }
  int suffixEnd = 0;
  path = NextVersionPath(path, &suffixEnd);
  // A capture in the program's temporary folders: its next version goes
  // where the user chooses, as its Save does.
  if (IsInProgramTemporaryFolder(path)) {
    path = AskProjectSaveName(path);
    if (!path.isEmpty()) SaveProject(false, path, 0);
    return;
  }
  if (QFileInfo::exists(path) &&
      QMessageBox::question(window, QCoreApplication::translate("FCUI", "Version Already Exist"),
                            QCoreApplication::translate("FCUI",
                                                        "This file version already exist.<br>Create a new "
                                                        "hierarchie?<br>If no it will overwrite it."),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
    path = SubVersionPath(path, suffixEnd);
    // Yes was the answer not to write over a file: a version of the new
    // level that exists already is passed over for the next free one.
    for (int tries = 1; QFileInfo::exists(path) && tries < 9999; ++tries)
      path = NextVersionPath(path);
  }
  SaveProject(false, path, 0);
}

void CfcCommandHandler::ColorPointsFromPhotos() {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db) return;
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  CdnPreferences* preferences = m_editor.Preferences();
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    CdnLocator* locator = node ? node->GetLocator() : nullptr;
    if (!locator) continue;
    // Computed once per point: the locator keeps it.
    if (locator->hasColour) {
      node->SetColor(CdnColor{locator->colour[0], locator->colour[1], locator->colour[2]});
      continue;
    }
    bool found = false;
    std::uint8_t bytes[3] = {0, 0, 0};
    CdnMarkerIterator markers;
    db->GetMarkerDatabase().IterateShots(markers, 4, 0, 0, node->GetLocatorId());
    for (; markers.IsValid() && !found && strip; markers.Next()) {
      CdnShot* shot = db->GetShot(markers.Key(2));
      CdnImage* thumbnail = shot ? strip->GetShotThumbnailImage(shot) : nullptr;
      if (!thumbnail || thumbnail->GetChannelCount() < 3 || thumbnail->GetBitsPerChannel() != 8) continue;
      double x = 0, y = 0;
      markers.Current().GetImagePoint(x, y);
      int column = 0, row = 0;
      if (!ThumbnailPixelOf(std::trunc(x), std::trunc(y), shot->GetWidth(), shot->GetHeight(), thumbnail->GetWidth(),
                            thumbnail->GetHeight(), column, row))
        continue;
      const std::uint8_t* line = thumbnail->GetRow(row);
      if (!line) continue;
      const std::uint8_t* pixel = line + column * thumbnail->GetChannelCount();
      std::copy(pixel, pixel + 3, bytes);
      found = true;
    }
    if (!found) {
      const CdnColour c = preferences ? preferences->GetLocatorColor() : CdnColour{255, 255, 0};
      bytes[0] = c.blue;
      bytes[1] = c.green;
      bytes[2] = c.red;
    }
    node->SetColor(CdnColor{bytes[0], bytes[1], bytes[2]});
    std::copy(bytes, bytes + 3, locator->colour);
    locator->hasColour = true;
  }
}

bool CfcCommandHandler::RemoveUnreferencedFiles(CdnString folder) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  QSet<QString> referenced;
  if (db)
    for (auto it = db->GetXreferenceIterator(); !it.IsDone(); it.Next())
      if (CdnXreference* xref = it.Current()) referenced.insert(xref->GetRefProject().ToQString());
  RemoveUnreferencedDataFiles(folder.ToQString(), referenced);
  return true;
}

// ---- View state -----------------------------------------------------------

namespace {
// The views whose state the project keeps, numbered from 1, that are 3D
// views with a draw context.
std::vector<std::pair<int, Cfc3DView*>> SavedViews(CfcViewSplitter& splitter) {
  std::vector<QWidget*> views;
  splitter.CollectViews(views);
  std::vector<std::pair<int, Cfc3DView*>> out;
  int number = 0;
  for (QWidget* widget : views) {
    ++number;
    auto* view = qobject_cast<Cfc3DView*>(widget);
    if (view && view->GetDrawContext()) out.emplace_back(number, view);
  }
  return out;
}
}  // namespace

bool CfcCommandHandler::StoreViewState() {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db) return true;
  CdnDocumentPreferences& preferences = db->GetDocumentPreferences();
  preferences.Clear();
  preferences.SetString(CdnString(QStringLiteral("FC-Step")), WorkflowStepName(window->GetKernel()->App().GetStep()));
  if (CfcViewSplitter* splitter = GetViewSplitter()) {
    preferences.SetString(CdnString(QStringLiteral("FC-SplitterLayout")),
                          CdnString(splitter->IsMainViewportVisible() ? QStringLiteral("SinglePane")
                                                                      : QStringLiteral("SplitOnTwoVertically")));
    if (splitter->GetActive3DView())
      preferences.SetBoolean(CdnString(QStringLiteral("FC-ApplyToAllViews")), CsgDrawContext::GetApplyToAllViews());
    for (const auto& [number, view] : SavedViews(*splitter)) {
      if (CsgCamera* camera = view->GetShotCamera();
          camera && camera->GetShotId() != -1 && db->GetShot(camera->GetShotId()))
        preferences.SetInteger(MakeViewportName(number, "ShotId"), camera->GetShotId() & 0x00ffffff);
      if (CsgCamera* camera = view->GetCamera())
        preferences.SetCamera(MakeViewportName(number, "Camera"), CfcViewCameraWindow(*camera));
      StoreViewDisplay(preferences, number, *view->GetDrawContext(), view->IsOnShot());
    }
  }
  return true;
}

bool CfcCommandHandler::RestoreViewState(bool validatePhotos) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  CfcViewSplitter* splitter = GetViewSplitter();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!db || !splitter) return false;
  const CdnDocumentPreferences& preferences = db->GetDocumentPreferences();
  if (preferences.IsEmpty()) LookThroughFirstCalibratedCamera(true);
  for (const auto& [number, view] : SavedViews(*splitter)) {
    std::int32_t stored = 0;
    if (preferences.GetInteger(MakeViewportName(number, "ShotId"), stored)) {
      stored = CompleteShotKind(stored);
      if (CdnShot* shot = db->GetShot(stored); validatePhotos && (!shot || !shot->IsStitched())) {
        for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
          if (it.Current() && it.Current()->IsStitched()) {
            stored = it.CurrentId();
            break;
          }
      }
      const std::int32_t override = number <= 4 ? m_viewShotOverride[number - 1] : -1;
      CsgCamera* camera = FindCameraOfShot(override != -1 ? override : stored, *db);
      if (!camera) camera = FindCameraOfShot(stored + 1, *db);
      if (camera && camera->IsCalibrated()) {
        CfcTool::ResetQuickZoom(view);
        view->BindShotCamera(camera);
        view->EnterShot();
      } else {
        LookThroughFirstCalibratedCamera(true);
      }
    }
    CsgDrawContext::SetApplyToAllViews(true);
    CsgDrawContext& context = *view->GetDrawContext();
    // The automatic points follow the display preference the view applied.
    RestoreViewDisplay(preferences, number, context, context.GetDrawAutoLocators());
    bool locked = true;
    if (preferences.GetBoolean(MakeViewportName(number, "IsViewLocked"), locked) && !locked) view->LeaveShot();
    if (CsgCamera* camera = view->GetCamera()) {
      CfcViewCameraWindow window(*camera);
      if (preferences.GetCamera(MakeViewportName(number, "Camera"), window)) view->Refresh();
    }
  }
  CdnString layout;
  if (preferences.GetString(CdnString(QStringLiteral("FC-SplitterLayout")), layout)) {
    const QString text = layout.ToQString();
    if (text == QLatin1String("SplitOnTwoVertically"))
      splitter->RestoreSplitLayout();
    else if (text == QLatin1String("SplitOnTwoHorizontally") || text == QLatin1String("SplitOnFourPanes"))
      splitter->ShowMainViewport();
  }
  CdnString step;
  if (kernel && preferences.GetString(CdnString(QStringLiteral("FC-Step")), step) && StoredStepSelectsModelling(step))
    kernel->App().SetStep(5);
  // The display popup's widgets bound to the scene-graph kernel's items.
  static const std::int32_t kDisplayItems[] = {
      CsgKernel::kDrawingModeItem,     CsgKernel::kDrawTexturesItem,        CsgKernel::kUseAlphaItem,
      CsgKernel::kAlphaLevelItem,      CsgKernel::kPickThroughItem,         CsgKernel::kBackFaceCullingItem,
      CsgKernel::kDrawNormalsItem,     CsgKernel::kDrawSmartEdgesItem,      CsgKernel::kDraw3dObjectsItem,
      CsgKernel::kDrawLocatorsItem,    CsgKernel::kDrawAutomaticPointsItem, CsgKernel::kDrawUserGeometryItem,
      CsgKernel::kDrawLabelsItem,      CsgKernel::kDrawImagesItem,          CsgKernel::kDrawCamerasItem,
      CsgKernel::kDrawGridItem,        CsgKernel::kDrawAnimationPathItem,   CsgKernel::kDrawGuidingLinesItem,
      CsgKernel::kApplyToAllViewsItem, CsgKernel::kDrawSplatsItem,          CsgKernel::kDrawDimensionsItem};
  for (const std::int32_t item : kDisplayItems)
    kernel->Server().RefreshCommand(item, 0x1f);
  return true;
}

// ---- Cloud ----------------------------------------------------------------

bool CfcCommandHandler::GetOverrideVeryHigh() const {
  return OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("OverrideVeryHigh"), false).toBool();
}

void CfcCommandHandler::GetMeshTechResolutions(int& maxResolution, int& baseResolution, int& proxyResolution,
                                               int& proxyTextureResolution) {
  auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
  const auto read = [&](const char* key) -> std::optional<int> {
    const QVariant value = ui->value(QStringLiteral("MeshPrefs/") + QLatin1String(key));
    if (!value.isValid()) return std::nullopt;
    return value.toInt();
  };
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  const CfcMeshTechResolutions r =
      ComputeMeshTechResolutions(wizard ? wizard->GetPhotoResolutionLimit() : 0, read("proxyResolutionForMeshTech"),
                                 read("proxyTextureResolutionForMeshTech"), GetOverrideVeryHigh());
  maxResolution = r.maximum;
  baseResolution = r.base;
  proxyResolution = r.proxy;
  proxyTextureResolution = r.proxyTexture;
}

// ---- Scripts --------------------------------------------------------------

namespace {
// The script language over the editor's kernels.
class CfcKernelScriptHost : public IfcScriptHost {
public:
  CfcKernelScriptHost(CfcCommandHandler& handler, CfcEditorKernel& kernel) : m_handler(handler), m_kernel(kernel) {}
  bool OpenProject(const QString& path) override {
    const bool ok = m_kernel.Kernel().Load(CdnString(path));
    if (ok) m_handler.SetProjectPath(CdnString(path));
    if (ok) AddRecent(path);
    return ok;
  }
  bool SaveProject(const QString& path) override {
    const bool ok = !path.isEmpty() && m_kernel.Kernel().SaveProjectAs(CdnString(path));
    if (ok) m_handler.SetProjectPath(CdnString(path));
    if (ok) AddRecent(path);
    return ok;
  }
  void NewDocument() override { m_kernel.Kernel().Empty(); }
  int Import(const QString& path) override { return m_kernel.Kernel().IO().ImportFile(CdnString(path), nullptr); }
  int Export(const QString& path) override { return m_kernel.Kernel().IO().ExportScene(CdnString(path)); }
  void Redraw() override {
    if (Cfc3DView* view = GetActive3DView()) view->update();
  }
  Calibration Calibrate() override {
    CdnCalibrationResult result;
    // A dry run: the script learns whether a calibration would succeed.
    m_kernel.Kernel().Calibration().CalibrateOnRequest(result, true);
    return {result.possible ? 1 : 0, result.accepted, result.residual};
  }
  void SelectElement(std::int32_t elementId) override { m_kernel.Main().AddToSelection(elementId); }
  bool OpenImage(const QString& path) override { return m_handler.OpenImage(path); }
  bool OpenImages(const QStringList& paths) override {
    std::vector<CdnString> files;
    for (const QString& p : paths)
      files.emplace_back(p);
    return m_handler.LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
  }
  void OpenPano() override {}

private:
  // A project the script opened or saved joins File > Recent Projects.
  void AddRecent(const QString& path) {
    CfcApp* window = m_handler.Editor().HasWindow() ? m_handler.Editor().Window() : nullptr;
    if (window && !path.isEmpty()) window->AddRecentFile(QFileInfo(path).absoluteFilePath(), false);
  }

  CfcCommandHandler& m_handler;
  CfcEditorKernel& m_kernel;
};
}  // namespace

std::optional<int> CfcCommandHandler::RunScript(const QString& path) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return std::nullopt;
  CfcKernelScriptHost host(*this, *kernel);
  const std::optional<int> status = RunScriptFile(path, host);
  RefreshEditorAfterLoad(m_editor.Window());
  return status;
}

bool CfcCommandHandler::OpenImage(const QString& path) {
  if (path.isEmpty()) return false;
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  const bool hadPhotos = db && !db->GetShotIterator().IsDone();
  const bool loaded = LoadPhotos({CdnString(path)}, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
  if (!loaded || !kernel) return loaded;
  if (db && !db->GetShotIterator().IsDone()) {
    ShowShotCamerasInViews();
    kernel->App().SetStep(5);
  }
  if (Cfc3DView* view = GetActive3DView(); view && view->IsOnShot()) view->AlignToShot(true);
  if (!hadPhotos) HandlerRememberFolder(QStringLiteral("Projects"), HandlerRememberedFolder(QStringLiteral("Images")));
  return loaded;
}

// ---- New mesh, key-point job ---------------------------------------------

CfcKeyPointJob& CfcCommandHandler::GetKeyPointJob() {
  if (!m_keyPointJob) {
    m_keyPointJob = std::make_unique<CfcKeyPointJob>(m_editor.Window());
    m_keyPointJob->onFinished = [this] { OpenLocalKeyPointResult(); };
    m_keyPointJob->onProgress = [](const CfcJobProgress& progress) {
      if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowJobProgress(progress);
    };
  }
  return *m_keyPointJob;
}

bool CfcCommandHandler::IsKeyPointJobRunning() const { return m_keyPointJob && m_keyPointJob->IsRunning(); }

void CfcCommandHandler::RequestNewMesh() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  // One run at a time: a second one would rewrite the project the first
  // run's program reads.
  if (IsKeyPointJobRunning()) {
    CdnMessageBox::Information(window, QCoreApplication::translate("FCUI", "Generate Mesh"),
                               QCoreApplication::translate("FCUI",
                                                           "A mesh is being computed on this computer: wait for the "
                                                           "end of its computation before requesting another."));
    return;
  }
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (!kernel || !wizard || !wizard->ConfirmDevelopmentLaunch()) return;
  if (!wizard->IsSignedIn()) {
    wizard->ReportSignInNeeded();
    return;
  }
  // The batch program reads a copy saved beside the project file: without a
  // file it would be a bare "~" in the current folder.
  if (wizard->IsLocalMode() && kernel->GetDocumentName().IsEmpty()) {
    CdnMessageBox::Information(window, QCoreApplication::translate("FCUI", "Generate Mesh"),
                               QCoreApplication::translate("FCUI",
                                                           "Save the project first: the mesh is computed on this "
                                                           "computer from a copy saved beside the project file."));
    return;
  }
  CsgCompactMesh* mesh = kernel->Scene().GetCompactMesh();
  if (mesh && mesh->model.modified &&
      AskSilenceable(window, {QCoreApplication::translate("FCUI", "Mesh Edits May Be Lost"),
                              QCoreApplication::translate("FCUI",
                                                          "You are about to request a new mesh for this project. Any "
                                                          "edits you have made may be lost. "),
                              QCoreApplication::translate("FCUI", "OK"), QCoreApplication::translate("FCUI", "Cancel"),
                              QStringLiteral("looseMeshModif"), 0}) == 0)
    return;
  CfcMeshControlDlg dialog(window, Qt::Dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const int quality = dialog.GetServiceQuality();
  const QString level = KeyPointLevelText(dialog.GetSelectedQuality(), GetOverrideVeryHigh());
  const bool selectionOnly = mesh && mesh->GetSelectedTriangleCount() > 0;
  const QString question =
      selectionOnly
          ? QCoreApplication::translate("FCUI",
                                        "The selected portion of your mesh will now be refined. Any "
                                        "unselected portions will be discarded.\n\nThe scene will now close "
                                        "while the refined mesh is processed.")
          : QCoreApplication::translate("FCUI",
                                        "No selection was made on the mesh. The entire Tave Lore will be processed.\n\n"
                                        "The scene will now close while the refined mesh is processed.");
  if (AskSilenceable(window, {QString(), question, QCoreApplication::translate("FCUI", "OK"),
                              QCoreApplication::translate("FCUI", "Cancel"), QStringLiteral("MeshSelection"), 3}) == 0)
    return;
  // The scene closes for the new mesh: an unsaved change (an animation path
  // too) is asked about first, as closing asks. Don't save goes on with the
  // scene as it is; its computed copy still holds the change.
  if (CdnDatabase* db = kernel->Database(); db && db->IsModified()) {
    const QString current = kernel->GetDocumentName().ToQString();
    const QString name = current.isEmpty() ? HandlerText("Untitled.3dp") : QFileInfo(current).fileName();
    const QString text = HandlerText("Do you want to save the changes to ") + name + QStringLiteral("?");
    const QMessageBox::StandardButton answer = QMessageBox::question(
        window, QString(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes && !SaveProject(false, QString(), 0, true)) return;
  }
  // The region: the selected faces, else the whole mesh, else the locators.
  CdnBox3D region;
  region.Clear();
  if (mesh) {
    if (selectionOnly)
      mesh->GetSelectionBoundingBox(region);
    else
      mesh->ComputeBoundingBox(region);
  } else if (!kernel->Scene().GetRobustLocatorBox(region)) {
    region.Clear();
  }
  const QString box = QString::fromStdString(MeshBoundingBoxText({region.centre[0], region.centre[1], region.centre[2]},
                                                                 {region.size[0], region.size[1], region.size[2]}));
  const QString document = kernel->GetDocumentName().ToQString();
  if (wizard->IsLocalMode()) {
    // The copy the program computes takes its name now, only where nothing
    // is: a file at the project's "~" name (an earlier new mesh the user
    // kept) stays as it is, and the next free name is taken.
    m_keyPointClaims.Release();
    std::string failure;
    const QString path = QFile::decodeName(
        m_keyPointClaims.Claim(QFile::encodeName(TildeProjectPath(document)).toStdString(), &failure).c_str());
    if (path.isEmpty()) {
      QMessageBox::warning(
          window, QStringLiteral(" "),
          QCoreApplication::translate("FCUI", "The mesh could not be computed: its file\n%1\ncannot be made (%2).")
              .arg(QDir::toNativeSeparators(TildeProjectPath(document)), QString::fromLocal8Bit(failure.c_str())));
      return;
    }
    m_keyPointResultPath = path;
    // The intermediate project goes without the mesh.
    const bool meshSaved = mesh && mesh->TestFlag(FlagSaved);
    if (mesh) mesh->SetFlag(FlagSaved, false);
    const bool written = wizard->SaveIntermediateProject(path);
    if (mesh) mesh->SetFlag(FlagSaved, meshSaved);
    // The wizard has said why; a program started now would compute an
    // earlier run's copy, or none.
    if (!written) {
      m_keyPointClaims.Release();
      return;
    }
    // Named after a name reserved in the private temporary folder, where no
    // other user can put a file or a link in its place.
    const QString reserved = MakeTempFileName(CdnString(), true).ToQString();
    if (reserved.isEmpty()) {
      m_keyPointClaims.Release();
      QMessageBox::warning(window, QStringLiteral(" "),
                           QCoreApplication::translate(
                               "FCUI", "The mesh could not be computed: no file can be made in the temporary folder."));
      return;
    }
    const QString progressFile = reserved + QStringLiteral(".progressKP.txt");
    GetKeyPointJob().Start(wizard->GetLocalProgram(), KeyPointArguments(path, level, box, progressFile), progressFile);
    return;
  }
  if (!GetCloudConnection()) return;
  wizard->SubmitMeshRegeneration(QFileInfo(document).completeBaseName(), quality, selectionOnly, box);
}

void CfcCommandHandler::OpenLocalKeyPointResult() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  const QString path =
      !m_keyPointResultPath.isEmpty() ? m_keyPointResultPath : TildeProjectPath(kernel->GetDocumentName().ToQString());
  if (QProgressDialog* progress = GetKeyPointJob().GetProgressDialog()) {
    progress->setLabelText(QCoreApplication::translate("FCUI", "Opening Project."));
    progress->setMaximum(100);
    progress->setValue(99);
    progress->hide();
  }
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowEditor();
  // The result carries the project it replaces (its copy was computed): no
  // save question.
  if (CdnDatabase* db = kernel->Database()) db->NotifyChanged(false);
  // A result that does not open has been reported and left an empty
  // project: nothing is pending, nothing to save under the result's name.
  if (!OpenProject(CdnString(path), true, false)) return;
  m_pendingTildePath = path;
  kernel->Main().SetDocumentName(CdnString(path));
  if (CdnDatabase* db = kernel->Database()) db->NotifyChanged(true);
}

// ---- Synchronisation and mail ---------------------------------------------

namespace {
// The project's record in the cloud database: named by the refproject of
// its first source-images reference.
std::string CloudProjectItem(CdnDatabase& database) {
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current() && it.Current()->GetKind() == 1) return it.Current()->GetRefProject().ToQString().toStdString();
  return std::string();
}
}  // namespace

bool CfcCommandHandler::SynchronizeProject() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return false;
  CfcConnectionStorage connectionStorage(m_storage ? nullptr : GetCloudConnection());
  IfcProjectStorage& storage = m_storage ? *m_storage : connectionStorage;
  CfcProjectSync sync(storage, *db, window);
  sync.documentName = kernel->GetDocumentName().ToQString();
  sync.projectItem = CloudProjectItem(*db);
  sync.markSynchronised = [kernel](bool synchronised) {
    if (CsgCompactMesh* mesh = kernel->Scene().GetCompactMesh()) mesh->SetSynchronised(synchronised);
  };
  sync.threadCount =
      OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("PrefKernel/MaxUploadThreadNb"), 4).toInt();
  int maxResolution = 0, base = 0, proxy = 0, texture = 0;
  GetMeshTechResolutions(maxResolution, base, proxy, texture);
  sync.maxPixels = maxResolution;
  sync.forceUpload = CfcProjectSync::ForceUploadChosen();
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  sync.client = wizard ? wizard->GetCloudClient(true) : nullptr;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot) continue;
    // A photo already stored keeps its key; only a shot without one gets
    // the key of its photo at the upload resolution.
    const QString stored = shot->GetRemoteKey().ToQString();
    const QString key = stored.isEmpty() ? CkvVexholmWebBlackBox::MakeShotImageKey(shot, maxResolution)
                                         : QStringLiteral("IMAGES/") + stored;
    sync.images.push_back({it.CurrentId() & 0x00ffffff, key.toStdString(), shot->GetImageFile().ToQString(), shot});
  }
  return sync.Run();
}

void CfcCommandHandler::ShareProjectByMail() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  SaveProject(false, QString(), 0);
  if (!SynchronizeProject()) return;
  CfcConnectionStorage connectionStorage(m_storage ? nullptr : GetCloudConnection());
  IfcProjectStorage& storage = m_storage ? *m_storage : connectionStorage;
  std::map<std::string, std::string> record;
  if (!storage.ReadProjectRecord(CloudProjectItem(*db), record)) return;
  const std::string host = storage.GetStorageHost();
  const QString link = ProjectDownloadLink(
      QString::fromStdString(host), QString::fromStdString(host), QString::fromStdString(cloud::GetCloudConfigSuffix()),
      QString::fromStdString(record["outFilename"]), kernel->GetDocumentName().ToQString());
  if (link.isEmpty()) return;
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  QDesktopServices::openUrl(ShareMailUrl(link, wizard ? wizard->GetUpdateLink() : QString()));
}

bool CfcCommandHandler::DownloadXrefFile(const QString& key, const QString& localPath) {
  QDir().mkpath(QFileInfo(localPath).absolutePath());
  // A path the user's code page cannot write is downloaded under a
  // temporary name that it can, then copied into place.
  const bool detour = !IsNarrowSafe(CdnString(localPath));
  const QString target = detour ? MakeNarrowSafeTempFileName(true).ToQString() : localPath;
  // The copy is written beside the file and renamed over it once whole: a
  // failed copy keeps the file that was at the name.
  const auto intoPlace = [&](bool fetched) {
    if (!detour) return fetched && QFileInfo::exists(localPath);
    const bool copied = fetched && CopyFileContents(CdnString(target), CdnString(localPath));
    QFile::remove(target);
    return copied;
  };
  if (key.contains(QLatin1String("xref"), Qt::CaseInsensitive)) {
    CfcApp* window = m_editor.Window();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    const QString link =
        bridge ? bridge->GetFileLink(key.split(QLatin1Char('/')).last(), QStringLiteral("xref")) : QString();
    if (!link.isEmpty() && bridge->DownloadFile(link, target, 3)) return intoPlace(true);
  }
  cloud::CkvCloudConnection* connection = GetCloudConnection();
  if (!connection) return intoPlace(false);
  return intoPlace(connection->DownloadFile(key.toStdString(), CdnString(target)) == 0);
}

// ---- Photo cameras ----------------------------------------------------------

void CfcCommandHandler::LookThroughFirstCalibratedCamera(bool birdsEye) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  Cfc3DView* view = GetActive3DView();
  if (!db || !view) return;
  std::vector<std::int32_t> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.CurrentId());
  CsgCamera* camera = FirstCalibratedShotCamera<CsgCamera>(
      shots, [db](std::int32_t id) { return FindCameraOfShot(id, *db); },
      [](CsgCamera* c) { return c->IsCalibrated(); });
  if (!camera) return;
  view->BindShotCamera(camera);
  view->EnterShot();
  // While a stitch (selection kind 2) is selected the view stays on the photo.
  constexpr std::int32_t kStitchSelection = 2;
  if (!db->HasSelection(kStitchSelection)) {
    if (birdsEye && StartBirdsEyeView()) return;
    if (!birdsEye) view->LeaveShot();
  }
  view->update();
}

void CfcCommandHandler::RemapViewShot(std::int32_t photoId, std::int32_t replacementId) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  CfcViewSplitter* splitter = GetViewSplitter();
  if (!db || !splitter) return;
  for (const auto& [number, view] : SavedViews(*splitter)) {
    if (number > 4) continue;
    std::int32_t stored = 0;
    if (db->GetDocumentPreferences().GetInteger(MakeViewportName(number, "ShotId"), stored) &&
        CompleteShotKind(stored) == photoId) {
      m_viewShotOverride[number - 1] = replacementId;
      return;
    }
  }
}

CsgCamera* CfcCommandHandler::FindSceneCameraOfShot(std::int32_t shotId) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  return db ? FindCameraOfShot(shotId, *db) : nullptr;
}

void CfcCommandHandler::ShowShotCamerasInViews() {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db) return;
  if (db->IsVirtualTourDocument()) {
    Cfc3DView* view = GetActive3DView();
    auto it = db->GetShotIterator();
    if (!view || it.IsDone()) return;
    view->BindShotCamera(FindCameraOfShot(it.CurrentId(), *db));
    view->EnterShot();
    view->update();
    return;
  }
  CfcViewSplitter* splitter = GetViewSplitter();
  if (!splitter) return;
  const std::vector<std::pair<int, Cfc3DView*>> views = SavedViews(*splitter);
  std::size_t index = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone() && index < views.size(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot) continue;
    Cfc3DView* view = views[index++].second;
    CsgCamera* camera = FindCameraOfShot(it.CurrentId(), *db);
    // A view already showing a photo keeps it.
    if (!camera || (view->IsOnShot() && view->GetShotCamera())) continue;
    view->BindShotCamera(camera);
    view->EnterShot();
    view->update();
  }
}

namespace {
QString MeshQualityName(std::int32_t level) {
  switch (level) {
    case 7: return QStringLiteral("Mobile");
    case 8: return QStringLiteral("Standard");
    case 9: return QStringLiteral("Maximum");
    default: return QStringLiteral("Draft");
  }
}
}  // namespace

void CfcCommandHandler::UpdateMeshDisplay() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  CfcScene& scene = kernel->Scene();
  CsgCompactMesh* mesh = scene.GetCompactMesh();
  const bool hasMesh = mesh && mesh->GetTriangleCount() > 0;
  // The "3D Models" switch hides editable meshes too: it stays on while the
  // project holds one with faces.
  bool hasEditableMesh = false;
  for (auto it = db->GetEntityIterator(); !hasEditableMesh && !it.IsDone(); it.Next()) {
    auto* editable = dynamic_cast<CsgMesh*>(it.Current());
    hasEditableMesh = editable && !dynamic_cast<CsgRuler*>(editable) && !editable->GetFaces().empty();
  }
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* context = view ? view->GetDrawContext() : nullptr;
  if (!hasMesh) {
    auto splats = std::make_unique<CsgSplatDraw>(db);
    if (CdnPreferences* preferences = m_editor.Preferences())
      splats->SetDrawByCamera(preferences->GetSplatDrawMode() != 0);
    if (context && context->GetDrawSplats()) splats->StartExtraction(true);
    scene.SetSplatDrawer(std::move(splats));
  }
  if (context) {
    context->SetDrawSplats(!hasMesh);
    context->SetDraw3dObjects(hasMesh || hasEditableMesh);
  }
  if (m_displayPopup) {
    m_displayPopup->ShowSplatControls(hasMesh);
    m_displayPopup->ShowMeshControls(!hasMesh);
    m_displayPopup->SyncSplatSlider();
  }
  CfcMenuBar* bar = window->findChild<CfcMenuBar*>();
  CdnQToolButton* button = bar ? bar->GetGenerateButton() : nullptr;
  if (!button) return;
  button->setToolTip(hasMesh
                         ? QStringLiteral("Generate Mesh\nCurrent Quality: %1").arg(MeshQualityName(mesh->GetQuality()))
                         : QStringLiteral("Generate Mesh\nCurrently No Mesh"));
  int cameras = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone() && cameras < 3; it.Next()) {
    if (it.Current() && it.Current()->GetCamera().IsValid()) ++cameras;
  }
  const bool enough = db->GetShotIterator().Count() >= 3 && cameras >= 3;
  if (!enough)
    button->setToolTip(QCoreApplication::translate(
        "MenuBarAdtUI", "This scene does not contain enough images to generate a detailed mesh"));
  button->setEnabled(enough);
}

void CfcCommandHandler::OpenKeyPointJobResult(const QString& item) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  // The record is read and the result fetched through the wizard's
  // processing client and its connection.
  IfcCommandWizard* wizardPort = IfcCommandWizard::Get();
  CkvVexholmWebBlackBox* client = wizardPort ? wizardPort->GetCloudClient(true) : nullptr;
  cloud::CkvCloudConnection* connection = client ? client->GetStorageConnection() : nullptr;
  if (!kernel || !connection) return;
  const std::string name = item.toStdString();
  std::string outFilename, localFilename;
  connection->GetItemAttribute(name, "outFilename", outFilename, cloud::GetProjectsDomainName());
  connection->GetItemAttribute(name, "localFilename", localFilename, cloud::GetProjectsDomainName());
  // The record names the file only: it lands in the working folder, never
  // where a path in the record would put it.
  const QString fileName =
      QFileInfo(QString::fromStdString(localFilename).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
  if (outFilename.empty() || !IsPlainFileName(fileName)) return;
  const QString local = window->GetWorkingFolder() + QLatin1Char('/') + fileName;
  const QString target = TildeProjectPath(local);
  QDir().mkpath(QFileInfo(target).absolutePath());
  const auto started = std::chrono::steady_clock::now();
  if (client->DownloadObject(QString::fromStdString(outFilename), target, false) != 0) return;
  const auto downloaded = std::chrono::steady_clock::now();
  window->ShowEditor(true);
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowEditor();
  m_missing.autoDownload = true;
  const bool opened = OpenProject(CdnString(target), true, false);
  m_missing.autoDownload = false;
  // A result that does not open is not recorded as loaded: the record
  // still offers it, and the empty project is not renamed after it.
  if (!opened) return;
  m_pendingTildePath = target;
  kernel->Main().SetDocumentName(CdnString(local));
  if (CdnDatabase* db = kernel->Database()) db->NotifyChanged(true);
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(downloaded - started).count();
  connection->PutItemAttributes(name, "downloadTime", std::to_string(seconds), true, cloud::GetProjectsDomainName());
  connection->PutItemAttributes(name, "alreadyLoaded", "true", true, cloud::GetProjectsDomainName());
}

// ---- Photo commands --------------------------------------------------------

void CfcCommandHandler::RemovePhotos(std::int32_t current, const std::vector<std::int32_t>& selection) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  Cfc3DView* view = GetActive3DView();
  if (!kernel || !view) return;
  if (AskSilenceable(window,
                     {QCoreApplication::translate("FCUI", "Remove Photo Confirmation"),
                      QCoreApplication::translate(
                          "FCUI", "Are you sure you want to remove this photo(s)? This action cannot be undone."),
                      QCoreApplication::translate("FCUI", "OK"), QCoreApplication::translate("FCUI", "Cancel"),
                      QStringLiteral("removeShotConfirm")}) == 0)
    return;
  bool resetPick = false;
  const std::vector<std::int32_t> photos = PhotosToRemove(current, selection, &resetPick);
  if (photos.empty()) return;
  CfcThumbnailTool* thumbnails = nullptr;
  if (auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools())) thumbnails = tools->GetThumbnailTool();
  if (resetPick && thumbnails) thumbnails->ResetPick();
  // A view on a photo that goes is freed first and put on a photo that
  // stays once they are gone: before, the first calibrated one could be
  // among them.
  const CsgCamera* shown = view->GetShotCamera();
  const bool showsRemoved = shown && std::find(photos.begin(), photos.end(), shown->GetShotId()) != photos.end();
  if (showsRemoved) view->BindShotCamera(nullptr);
  if (thumbnails) thumbnails->ResetPick();
  kernel->App().RemoveShots(photos);
  if (showsRemoved) LookThroughFirstCalibratedCamera(true);
}

void CfcCommandHandler::AddPhotosToCapture() {
  CfcApp* window = m_editor.Window();
  if (!window || !IfcCommandWizard::Get()) return;
  QString folder = HandlerRememberedFolder(QStringLiteral("Images"));
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const QStringList files = QFileDialog::getOpenFileNames(
      window, QCoreApplication::translate("CfcCommandHandler", "Select photos you want to add"), folder,
      window->GetImageFileFilter());
  if (files.isEmpty()) return;
  HandlerRememberFolder(QStringLiteral("Images"), QFileInfo(files.first()).absolutePath());
  AddPhotosToCapture(files);
}

void CfcCommandHandler::AddPhotosToCapture(const QStringList& files) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (!kernel || !wizard || files.isEmpty()) return;
  if (!wizard->AddPhotos(files) || !wizard->IsOnline()) return;
  if (CfcAddImagePopup(window).exec() != 1) return;
  const QString name = QFileInfo(kernel->GetDocumentName().ToQString()).completeBaseName();
  window->HideEditor();
  wizard->SubmitCapture(name, files);
}

void CfcCommandHandler::SelectAndLockPhoto(std::int32_t current) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  Cfc3DView* view = GetActive3DView();
  if (!kernel || !view || current == -1) return;
  CsgCamera* camera = FindSceneCameraOfShot(current);
  if (!camera || !camera->IsCalibrated()) return;
  kernel->Main().SelectOnly(current);
  if (CsgCamera* viewCamera = view->GetDrawContext() ? view->GetDrawContext()->GetCamera() : nullptr;
      viewCamera && viewCamera != camera) {
    double l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
    viewCamera->GetProjectionWindow(l, r, b, t, n, f);
    camera->SetProjectionWindow(l, r, b, t, n, f);
  }
  view->BindShotCamera(camera);
  view->EnterShot();
  view->CenterOnSelection();
  UsePhotoNavigationTools();
  view->update();
}

CfcManualStitchLists CfcCommandHandler::ManualStitch(std::int32_t current) {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db || db->GetShotIterator().Count() == 0) return {};
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get(); wizard && !wizard->IsSignedIn()) {
    // The report may have let the user sign in.
    wizard->ReportSignInNeeded();
    if (!wizard->IsSignedIn()) return {};
  }
  if (current == -1) return {};
  std::vector<CfcStitchPhoto> photos;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (CdnShot* shot = it.Current()) photos.push_back({it.CurrentId(), shot->IsStitched(), shot->IsImagePresent()});
  CfcManualStitchLists lists = BuildManualStitchLists(photos, current);
  if (!lists.warningText.isEmpty()) {
    QMessageBox::warning(window, lists.warningTitle, lists.warningText);
    return lists;
  }
  auto stitch = std::make_unique<CkvMsWindow>(m_editor, Qt::WindowFlags(5));
  stitch->SetRightShots(lists.references, lists.referencePosition);
  stitch->SetLeftShots(lists.toStitch, lists.stitchPosition);
  stitch->Initialise();
  stitch->exec();
  return lists;
}

}  // namespace commands
}  // namespace zp
