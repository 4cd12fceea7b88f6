#include "commands/CfcCommandHandler.h"

#include "commands/CfcCommandTable.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnApplication.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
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
}

CfcCommandHandler::~CfcCommandHandler() {
  if (g_commandHandler == this) g_commandHandler = nullptr;
  if (IfcDocumentCommands::Get() == this) IfcDocumentCommands::Register(nullptr);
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

bool CfcCommandHandler::OpenProject(const CdnString& path, bool showErrors, bool) {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return false;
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
    if (showErrors)
      QMessageBox::warning(window, QCoreApplication::translate("FCUI", "Loading Error"),
                           QCoreApplication::translate("FCUI", "Loading Error"));
    return false;
  }
  m_projectPath = path;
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
