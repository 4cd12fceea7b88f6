// CfcApp: the editor's main window, as far as the capture wizard and the
// program's start-up need it: the process-wide window built hidden by the
// scene manager, owning the kernel parts, the thumbnail store and the web
// bridge; its 3D view; showing and hiding it; its title; the photo and
// project file filters; the shortcut table; the production flag and the reset flag. The full
// editor (menus, tools, splitter, web panel form, dock, window state) grows
// here in place.
//
// One instance, created at start-up and alive until exit. GUI thread only.
#pragma once

#include "framework/CdnString.h"
#include "framework/qt/CdnApplication.h"

#include <QtCore/QString>

#include <memory>

class Cfc3DView;
class CfcShortcutManager;
class CfcEditorKernel;
class CdnThumbnailStore;
class jsinterop;

class CfcApp : public CdnApplication {
  Q_OBJECT

public:
  // The program's version text, split into the version record.
  static constexpr const char* kVersionText = "3.0.0.90";

  explicit CfcApp(QWidget* parent = nullptr);
  ~CfcApp() override;

  // Shows the window (the argument is kept for the callers' form).
  void ShowEditor(bool show);
  void HideEditor();
  // Records the usage event "app.close" when usage data are allowed; false
  // without posting otherwise.
  bool SendCloseEvent();
  // "Brinmark Zelvo Pindle - " and the document's title (or "Untitled"),
  // with "*" when modified.
  void UpdateTitle(bool modified);

  QString GetImageFileFilter() const;
  QString GetCaptureFileFilter() const;
  QString GetProjectFileFilter() const;

  CfcEditorKernel* GetKernel() const { return m_kernel.get(); }
  CdnThumbnailStore* GetThumbnailStore() const { return m_thumbnails.get(); }
  jsinterop* GetJsInterop() const { return m_jsinterop; }
  Cfc3DView* GetView() const { return m_view; }
  // The working folder: the WorkingDir preference, else the product's folder
  // in the system's temporary folder.
  QString GetWorkingFolder() const;
  // Set when the user reset every preference; the wizard then saves nothing.
  bool IsResetOnExit() const { return m_resetSettingsOnExit; }
  void SetResetOnExit(bool on) { m_resetSettingsOnExit = on; }

  // CdnApplication.
  CdnDataServer* GetDataServer() override;
  // The editor's shortcut table, built with the window; saved on closing.
  CdnShortcutManager* GetShortcutManager() override;
  void GetVersion(CdnVersionRecord& version) override;
  bool QueryState(std::int32_t) override { return false; }
  bool QueryState2(std::int32_t, std::int32_t) override { return false; }
  QString GetFileFilter(std::int32_t kind) override;
  void WriteWindowSettings(const CdnString& first, const CdnString& productName) override;
  void ReadWindowSettings(const CdnString& first, const CdnString& productName) override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  std::unique_ptr<CfcEditorKernel> m_kernel;
  std::unique_ptr<CdnThumbnailStore> m_thumbnails;
  std::unique_ptr<CfcShortcutManager> m_shortcuts;
  jsinterop* m_jsinterop = nullptr;
  Cfc3DView* m_view = nullptr;
  bool m_resetSettingsOnExit = false;
};

// The process-wide editor window (null before it is built).
CfcApp* GetMainWindow();
// The active 3D view of the editor window, or null.
Cfc3DView* GetActive3DView();
// False when the ADT_PREF setting "ProdVersion" was false at start-up.
bool IsProductionVersion();
// Nested wait cursor of the application.
void BeginWaitCursor();
void EndWaitCursor();
// Settings file of the client's organisation (INI, user scope).
std::unique_ptr<class QSettings> OpenClientSettings(const QString& file);
