#include "commands/CfcCommandHandler.h"

#include "commands/CfcCommandTable.h"
#include "commands/CfcExportVideo.h"
#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcProjectFiles.h"
#include "commands/CfcProjectSync.h"
#include "commands/CfcShareMail.h"
#include "commands/CfcSilenceableQuestion.h"
#include "commands/IfcCommandWizard.h"
#include "cloud/processing/CkvVexholmWebBlackBox.h"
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
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "webpanel/jsinterop.h"
#include "framework/qt/CdnApplication.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "manualstitch/CkvMsWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryFile>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace {
CfcCommandHandler* g_commandHandler = nullptr;

void RefreshEditorAfterLoad() {
  CfcApp* window = GetMainWindow();
  if (!window) return;
  window->UpdateTitle(false);
  if (Cfc3DView* view = GetActive3DView()) view->update();
}
}  // namespace

CfcCommandHandler* GetCommandHandler() { return g_commandHandler; }

CfcCommandHandler::CfcCommandHandler() {
  g_commandHandler = this;
  IfcDocumentCommands::Register(this);
  IfcMarkerMatchDeletion::Install(this);
  Subscribe(CdnEncodeFileUpdateDatabaseNotifier::Type);
  Subscribe(CdnGetFromS3Notifier::Type);
  Subscribe(CdnLoadingXrefNotifier::Type);
  // Temporary storage credentials from the web bridge, 3 tries.
  m_cloud.SetCredentials([](QString& keyId, QString& secret, QString& bucket) {
    CfcApp* window = GetMainWindow();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    return bridge && bridge->GetStorageCredentials(keyId, secret, bucket, 3);
  });
  m_missing.download = [this](const QString& key, const QString& path) { return DownloadXrefFile(key, path); };
  m_missing.isStored = [this](const QString& key) {
    cloud::CkvCloudConnection* connection = GetCloudConnection();
    return connection && connection->ObjectExists(key.toStdString());
  };
  m_missing.stopLoading = [] {
    CfcApp* window = GetMainWindow();
    if (CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr)
      db->SetLoadContinue(false);
  };
}

CfcCommandHandler::~CfcCommandHandler() {
  delete m_xrefProgress;
  if (g_commandHandler == this) g_commandHandler = nullptr;
  if (IfcDocumentCommands::Get() == this) IfcDocumentCommands::Register(nullptr);
  if (IfcMarkerMatchDeletion::Get() == this) IfcMarkerMatchDeletion::Install(nullptr);
}

bool CfcCommandHandler::QueryCloseProject() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db || !db->IsModified()) return false;
  QString name = QFileInfo(kernel->GetDocumentName().ToQString()).completeBaseName();
  if (name.isEmpty()) name = QCoreApplication::translate("FCUI", "Untitled");
  const QMessageBox::StandardButton answer = QMessageBox::question(
      window, QCoreApplication::translate("FCUI", "Save"),
      QCoreApplication::translate("FCUI", "Do you want to save the changes to ") + name + QStringLiteral("?"),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel) return true;
  if (answer == QMessageBox::Yes && !kernel->Main().Save(nullptr)) return true;
  return false;
}

void CfcCommandHandler::ReloadSelectedTextures() {
  CfcApp* window = GetMainWindow();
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

bool CfcCommandHandler::OpenProject(const CdnString& path, bool showErrors, bool) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  m_missing.missingImagesChoice = 0;
  m_missing.loadAborted = false;
  m_missing.parent = window;
  const QString file = path.ToQString();
  if (!QFileInfo(file).isFile()) {
    if (showErrors)
      QMessageBox::warning(window, QCoreApplication::translate("FCUI", "Open"),
                           QCoreApplication::translate("FCUI", "The file does not exist."));
    return false;
  }
  BeginWaitCursor();
  const bool loaded = kernel->App().Load(path);
  EndWaitCursor();
  if (!loaded) {
    kernel->App().Empty();
    RefreshEditorAfterLoad();
    if (showErrors && !m_missing.loadAborted)
      QMessageBox::warning(window, QCoreApplication::translate("FCUI", "Loading Error"),
                           QCoreApplication::translate("FCUI", "Loading Error"));
    return false;
  }
  m_projectPath = path;
  // The next video export starts in the remembered images folder.
  CfcExportVideo::firstOpening = true;
  RestoreViewState(true);
  RefreshEditorAfterLoad();
  return true;
}

bool CfcCommandHandler::NewProject(bool) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  kernel->App().Empty();
  m_projectPath = CdnString();
  RefreshEditorAfterLoad();
  return true;
}

bool CfcCommandHandler::LoadPhotos(std::vector<CdnString> files, std::int32_t sequenceSetting, std::int32_t deviceId,
                                   const CdnString& deviceName, double fieldOfView) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel || files.empty()) return false;
  std::sort(files.begin(), files.end(),
            [](const CdnString& a, const CdnString& b) { return a.ToQString() < b.ToQString(); });
  Cfc3DView* view = GetActive3DView();
  return kernel->App().LoadImages(files, sequenceSetting, view ? view->GetDrawContext() : nullptr, deviceId, deviceName,
                                  fieldOfView);
}

void CfcCommandHandler::MoveProjectToWorkingDir(const CdnString& path) {
  const QString file = path.ToQString();
  if (file.isEmpty()) return;
  CfcApp* window = GetMainWindow();
  const QString working = window ? window->GetWorkingFolder() : QString();
  if (!working.isEmpty()) {
    const QFileInfo info(file);
    QDir().mkpath(working);
    QFile::rename(file, working + QLatin1Char('/') + info.fileName());
    const QString folder = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    if (QFileInfo(folder).isDir()) QDir().rename(folder, working + QLatin1Char('/') + info.completeBaseName());
  }
  m_projectPath = CdnString();
}

bool CfcCommandHandler::IsCommandEnabled(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandRow* row = FindCommandRow(commandId, sub);
  return row && row->enabled && row->enabled(GatherCommandState(), sub);
}

bool CfcCommandHandler::IsCommandChecked(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandRow* row = FindCommandRow(commandId, sub);
  return row && row->checked && row->checked(GatherCommandState(), sub);
}

bool CfcCommandHandler::ExecuteCommand(std::int32_t commandId, std::int32_t sub) {
  const CfcCommandState state = GatherCommandState();
  // Resetting the view camera's rotation without a 3D view skips the tail.
  if (commandId == 100134 && !state.view) return false;
  if (const CfcCommandRow* row = FindCommandRow(commandId, sub); row && row->action) row->action(*this, state, sub);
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
  const CfcCommandState state = GatherCommandState();
  if (!state.tools) return;
  CdnTool* active = state.tools->GetActiveTool();
  if (dynamic_cast<CfcDollyTool*>(active))
    state.tools->SetModalToolByType(typeid(CfcZoomTool));
  else if (dynamic_cast<CfcPanTool*>(active))
    state.tools->SetModalToolByType(typeid(Cfc2DpanTool));
}

void CfcCommandHandler::UseFreeNavigationTools() {
  const CfcCommandState state = GatherCommandState();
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

bool CfcCommandHandler::AskSaveChanges() { return QueryCloseProject(); }

bool CfcCommandHandler::SaveProject(bool saveAs, const QString& path, int) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
  m_saveMode = saveAs ? 2 : 1;
  m_previousDocumentName = kernel->GetDocumentName();
  QString name = saveAs ? QString() : ProjectSaveName(path, kernel->GetDocumentName().ToQString());
  if (name.isEmpty()) {
    name = QFileDialog::getSaveFileName(window, QCoreApplication::translate("FCUI", "Saving..."), QString(),
                                        window->GetProjectFileFilter());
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
  BeginWaitCursor();
  StoreViewState();
  const bool written = kernel->Main().SaveAs(CdnString(name), nullptr);
  m_previousDocumentName = CdnString();
  if (written) {
    if (!m_pendingTildePath.isEmpty()) {
      MoveProjectToWorkingDir(CdnString(m_pendingTildePath));
      m_pendingTildePath.clear();
    }
    RemoveUnreferencedFiles(CdnString(ProjectDataFolder(name)));
  }
  EndWaitCursor();
  m_saveMode = 0;
  return written;
}

void CfcCommandHandler::SaveNewVersion() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  QString path = kernel->GetDocumentName().ToQString();
  if (path.isEmpty()) path = QFileDialog::getSaveFileName(window, QCoreApplication::translate("FCUI", "Save in file"));
  if (path.isEmpty()) return;
  int suffixEnd = 0;
  path = NextVersionPath(path, &suffixEnd);
  if (QFileInfo::exists(path) &&
      QMessageBox::question(window, QCoreApplication::translate("FCUI", "Version Already Exist"),
                            QCoreApplication::translate("FCUI",
                                                        "This file version already exist.<br>Create a new "
                                                        "hierarchie?<br>If no it will overwrite it."),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
    path = SubVersionPath(path, suffixEnd);
  SaveProject(false, path, 0);
}

bool CfcCommandHandler::RemoveUnreferencedFiles(CdnString folder) {
  CfcApp* window = GetMainWindow();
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
  CfcApp* window = GetMainWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db) return true;
  CdnDocumentPreferences& preferences = db->GetDocumentPreferences();
  preferences.Clear();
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
      StoreViewDisplay(preferences, number, *view->GetDrawContext(), view->IsOnShot());
    }
  }
  return true;
}

bool CfcCommandHandler::RestoreViewState(bool) {
  CfcApp* window = GetMainWindow();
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
      const std::int32_t override = number <= 4 ? m_viewShotOverride[number - 1] : -1;
      CsgCamera* camera = FindCameraOfShot(override != -1 ? override : stored, *db);
      if (!camera) camera = FindCameraOfShot(stored + 1, *db);
      if (camera && camera->IsCalibrated()) {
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
  }
  CdnString layout;
  if (preferences.GetString(CdnString(QStringLiteral("FC-SplitterLayout")), layout)) {
    const QString text = layout.ToQString();
    if (text == QLatin1String("SplitOnTwoVertically"))
      splitter->SetSplitMode(true);
    else if (text == QLatin1String("SplitOnTwoHorizontally") || text == QLatin1String("SplitOnFourPanes"))
      splitter->ShowMainViewport();
  }
  // The display popup's widgets bound to the scene-graph kernel's items.
  static const std::int32_t kDisplayItems[] = {15000600, 15000604, 15000588, 15000586, 15000620, 15000590, 15000591,
                                               15000592, 15000589, 15000593, 15000596, 15000594, 15000595, 15000597,
                                               15000598, 15000606, 15000633, 15000599, 15000621, 15000605, 15000607};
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
  const CfcMeshTechResolutions r = ComputeMeshTechResolutions(
      0, read("proxyResolutionForMeshTech"), read("proxyTextureResolutionForMeshTech"), GetOverrideVeryHigh());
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
    const bool ok = m_kernel.App().Load(CdnString(path));
    if (ok) m_handler.SetProjectPath(CdnString(path));
    return ok;
  }
  bool SaveProject(const QString& path) override {
    return !path.isEmpty() && m_kernel.Main().SaveAs(CdnString(path), nullptr);
  }
  void NewDocument() override { m_kernel.App().Empty(); }
  int Import(const QString& path) override { return m_kernel.Kernel().IO().ImportFile(CdnString(path), nullptr); }
  int Export(const QString& path) override { return m_kernel.Kernel().IO().ExportScene(CdnString(path)); }
  void Redraw() override {
    if (Cfc3DView* view = GetActive3DView()) view->update();
  }
  Calibration Calibrate() override {
    CdnCalibrationResult result;
    m_kernel.Kernel().Calibration().Calibrate(result, 0, false);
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
  CfcCommandHandler& m_handler;
  CfcEditorKernel& m_kernel;
};
}  // namespace

std::optional<int> CfcCommandHandler::RunScript(const QString& path) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return std::nullopt;
  CfcKernelScriptHost host(*this, *kernel);
  const std::optional<int> status = RunScriptFile(path, host);
  RefreshEditorAfterLoad();
  return status;
}

bool CfcCommandHandler::OpenImage(const QString& path) {
  if (path.isEmpty()) return false;
  return LoadPhotos({CdnString(path)}, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
}

// ---- New mesh, key-point job ---------------------------------------------

CfcKeyPointJob& CfcCommandHandler::GetKeyPointJob() {
  if (!m_keyPointJob) {
    m_keyPointJob = std::make_unique<CfcKeyPointJob>(GetMainWindow());
    m_keyPointJob->onFinished = [this] { OpenLocalKeyPointResult(); };
    m_keyPointJob->onProgress = [](const CfcJobProgress& progress) {
      if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowJobProgress(progress);
    };
  }
  return *m_keyPointJob;
}

void CfcCommandHandler::RequestNewMesh() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (!kernel || !wizard || !wizard->ConfirmDevelopmentLaunch()) return;
  if (!wizard->IsSignedIn()) {
    wizard->ReportSignInNeeded();
    return;
  }
  CfcMeshControlDlg dialog(window, Qt::Dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const int quality = dialog.GetServiceQuality();
  const QString level = KeyPointLevelText(dialog.GetSelectedQuality(), GetOverrideVeryHigh());
  // The scene's compact mesh (its selection and edit state) is not reached
  // from here yet: the whole scene is processed, boxed by its locators.
  const bool selectionOnly = false;
  if (AskSilenceable(window, {QString(),
                              QCoreApplication::translate(
                                  "FCUI",
                                  "No selection was made on the mesh. The entire tave lore will be processed.\n\n"
                                  "The scene will now close while the refined mesh is processed."),
                              QCoreApplication::translate("FCUI", "OK"), QCoreApplication::translate("FCUI", "Cancel"),
                              QStringLiteral("MeshSelection"), 3}) == 0)
    return;
  CdnBox3D region;
  if (!kernel->Scene().GetRobustLocatorBox(region)) region.Clear();
  const QString box = QString::fromStdString(MeshBoundingBoxText({region.centre[0], region.centre[1], region.centre[2]},
                                                                 {region.size[0], region.size[1], region.size[2]}));
  const QString document = kernel->GetDocumentName().ToQString();
  if (wizard->IsLocalMode()) {
    const QString path = TildeProjectPath(document);
    wizard->SaveIntermediateProject(path);
    QTemporaryFile progress(QDir::tempPath() + QStringLiteral("/kpXXXXXX"));
    progress.setAutoRemove(false);
    progress.open();
    const QString progressFile = progress.fileName() + QStringLiteral(".progressKP.txt");
    GetKeyPointJob().Start(wizard->GetLocalProgram(), KeyPointArguments(path, level, box, progressFile), progressFile);
    return;
  }
  if (!GetCloudConnection()) return;
  wizard->SubmitMeshRegeneration(QFileInfo(document).completeBaseName(), quality, selectionOnly, box);
}

void CfcCommandHandler::OpenLocalKeyPointResult() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  const QString path = TildeProjectPath(kernel->GetDocumentName().ToQString());
  if (QProgressDialog* progress = GetKeyPointJob().GetProgressDialog()) {
    progress->setLabelText(QCoreApplication::translate("FCUI", "Opening Project."));
    progress->setMaximum(100);
    progress->setValue(99);
    progress->hide();
  }
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowEditor();
  OpenProject(CdnString(path), true, false);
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
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return false;
  CfcConnectionStorage connectionStorage(m_storage ? nullptr : GetCloudConnection());
  IfcProjectStorage& storage = m_storage ? *m_storage : connectionStorage;
  CfcProjectSync sync(storage, *db, window);
  sync.documentName = kernel->GetDocumentName().ToQString();
  sync.projectItem = CloudProjectItem(*db);
  sync.threadCount =
      OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("PrefKernel/MaxUploadThreadNb"), 4).toInt();
  int maxResolution = 0, base = 0, proxy = 0, texture = 0;
  GetMeshTechResolutions(maxResolution, base, proxy, texture);
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot) continue;
    sync.images.push_back({it.CurrentId() & 0x00ffffff,
                           cloud::CkvVexholmWebBlackBox::MakeShotImageKey(shot, maxResolution).toStdString(),
                           shot->GetImageFile().ToQString()});
  }
  return sync.Run();
}

void CfcCommandHandler::ShareProjectByMail() {
  CfcApp* window = GetMainWindow();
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

// ---- Notifications: the project's cross-referenced files ------------------

namespace {
QString ServiceVersion() {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  return wizard ? wizard->GetServiceVersion() : QStringLiteral("2.1.0");
}
}  // namespace

void CfcCommandHandler::OnNotify(CdnNotifier* notifier) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (auto* written = dynamic_cast<CdnEncodeFileUpdateDatabaseNotifier*>(notifier)) {
    if (written->GetSubId() != 0 || !db) return;
    for (const auto& [path, kind] : written->files) {
      // The mesh package needs the scene's compact mesh, which the editor
      // scene does not hand out yet: its entry is skipped as for a scene
      // without a mesh.
      if (kind == 4) continue;
      StoreSetAsideFile(*db, path.ToQString(), kind, ServiceVersion());
    }
  } else if (auto* missing = dynamic_cast<CdnGetFromS3Notifier*>(notifier)) {
    CfcMissingFileRequest request;
    request.mode = missing->askFirst;
    request.kind = missing->fetchKind;
    request.answer = missing->reply;
    for (const auto& [key, path] : missing->requests)
      request.files[key.ToQString()] = path.ToQString();
    m_missing.parent = window;
    m_missing.Handle(request);
    missing->reply = request.answer;
    missing->answered = request.result;
    return;
  } else if (auto* loading = dynamic_cast<CdnLoadingXrefNotifier*>(notifier)) {
    switch (loading->stage) {
      case 1:
        delete m_xrefProgress;
        m_xrefProgress = new QProgressDialog(QCoreApplication::translate("FCUI", "Loading project files..."), QString(),
                                             0, loading->total, window);
        m_xrefProgress->setCancelButton(nullptr);
        m_xrefProgress->setWindowModality(Qt::WindowModal);
        m_xrefProgress->show();
        break;
      case 2:
        if (m_xrefProgress) m_xrefProgress->setValue(loading->done);
        RefreshViews();
        break;
      case 3:
        if (m_xrefProgress) m_xrefProgress->hide();
        delete m_xrefProgress;
        m_xrefProgress = nullptr;
        break;
      case 4:
        if (cloud::CkvCloudConnection* connection = GetCloudConnection())
          connection->PutItemAttributes(loading->text.ToQString().toStdString(), "alreadyLoaded", "true", true,
                                        cloud::GetProjectsDomainName());
        m_missing.autoDownload = false;
        break;
      case 5:
        if (cloud::CkvCloudConnection* connection = GetCloudConnection()) {
          std::string value;
          if (connection->GetItemAttribute(loading->text.ToQString().toStdString(), "alreadyLoaded", value,
                                           cloud::GetProjectsDomainName()) &&
              value == "false")
            m_missing.autoDownload = true;
        }
        break;
      default: break;
    }
  } else {
    return;
  }
  if (window && db) window->UpdateTitle(db->IsModified());
}

bool CfcCommandHandler::DownloadXrefFile(const QString& key, const QString& localPath) {
  QDir().mkpath(QFileInfo(localPath).absolutePath());
  cloud::CkvCloudConnection* connection = GetCloudConnection();
  if (!connection) return false;
  // Paths go to the storage client as they are: no code-page detour here.
  if (connection->DownloadFile(key.toStdString(), CdnString(localPath)) != 0) return false;
  return QFileInfo::exists(localPath);
}

// ---- Photo cameras ----------------------------------------------------------

void CfcCommandHandler::LookThroughFirstCalibratedCamera(bool birdsEye) {
  CfcApp* window = GetMainWindow();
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
  if (!birdsEye) view->LeaveShot();
  view->update();
}

void CfcCommandHandler::RemapViewShot(std::int32_t photoId, std::int32_t replacementId) {
  CfcApp* window = GetMainWindow();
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

// ---- Photo commands --------------------------------------------------------

void CfcCommandHandler::RemovePhotos(std::int32_t current, const std::vector<std::int32_t>& selection) {
  CfcApp* window = GetMainWindow();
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
  const std::vector<std::int32_t> photos = PhotosToRemove(current, selection);
  if (photos.empty()) return;
  if (CsgCamera* camera = view->GetShotCamera(); camera && camera->GetShotId() == current) {
    view->BindShotCamera(nullptr);
    LookThroughFirstCalibratedCamera(true);
  }
  kernel->App().RemoveShots(photos);
}

CfcManualStitchLists CfcCommandHandler::ManualStitch(std::int32_t current) {
  CfcApp* window = GetMainWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (!db || db->GetShotIterator().Count() == 0) return {};
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get(); wizard && !wizard->IsSignedIn()) {
    wizard->ReportSignInNeeded();
    return {};
  }
  if (current == -1) return {};
  std::vector<CfcStitchPhoto> photos;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (CdnShot* shot = it.Current())
      photos.push_back({it.CurrentId(), shot->GetCamera().IsValid() || (shot->GetLoadFlags() & kMsShotLocated),
                        shot->IsImagePresent()});
  CfcManualStitchLists lists = BuildManualStitchLists(photos, current);
  if (!lists.warningText.isEmpty()) {
    QMessageBox::warning(window, lists.warningTitle, lists.warningText);
    return lists;
  }
  auto stitch = std::make_unique<CkvMsWindow>(window, Qt::WindowFlags(5));
  stitch->SetRightShots(lists.references, lists.referencePosition);
  stitch->SetLeftShots(lists.toStitch, lists.stitchPosition);
  stitch->Initialise();
  stitch->exec();
  return lists;
}
