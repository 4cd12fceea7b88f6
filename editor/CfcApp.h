// CfcApp: the editor's main window. Its constructor is the editor's start-up
// sequence (view splitter with the 3D view, shortcut table, settings, splash,
// message catalog, kernel and application scene, tool controller, menu-bar
// strip and its placement, web panel, usage analytics and its one-time
// notice, dock, default tool). Afterwards it
// owns the window state in the settings, the title, the close sequence (save
// question, settings, clean-up of the working folder), the routing of the
// views' mouse, wheel and key events to the tool controller with the cursor
// table, and the process-wide accessors of the central objects.
//
// The tool controller, the command handler and the web form live above the
// editor: the program installs them (IfcEditorTools, IfcDocumentCommands,
// IfcWebPanel). One instance, created at start-up by the capture wizard's
// scene manager and alive until exit. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "editor/CfcViewMenu.h"
#include "editor/QTDispatchMessage.h"
#include "framework/CdnString.h"
#include "preferences/CdnProductionFlag.h"

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <string>

class CdnCommandWidget;
class QSettings;
class QMenu;
class CdnToolController;
class CdnToolEvent;
class QAction;
class QDockWidget;
class QKeyEvent;
class QMouseEvent;
class QSplashScreen;
class QWheelEvent;

namespace zp {
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
inline namespace thumbnails {
class CdnThumbnailStore;
}  // namespace thumbnails
inline namespace webpanel {
class jsinterop;
}  // namespace webpanel
inline namespace editor {

class Cfc3DView;
class CfcShortcutManager;
class CfcEditorKernel;
class CfcMenuBar;
class CfcViewSplitter;
class IfcEditorTools;
class IfcWebPanel;

class CfcApp : public QTDispatchMessage {
  Q_OBJECT

public:
  // The program's version text, split into the version record.
  static constexpr const char* kVersionText = "3.0.0.90";

  explicit CfcApp(QWidget* parent = nullptr);
  ~CfcApp() override;

  // Shows the window where and as it was left (maximized, full screen or
  // its normal frame at its place), then the menu-bar strip over it (the
  // argument is kept for the callers' form); arms the screenshot when the
  // database's state is 7.
  void ShowEditor(bool show = true);
  // ShowEditor for a job's result that arrives on its own: while the user
  // works in another program's window the editor shows without taking the
  // keyboard and asks for attention (the window manager's urgency hint),
  // and comes up with the focus when the user comes back to the program.
  void ShowEditorForResult();
  // Shown by ShowEditorForResult without the focus, until the user comes
  // back to the program.
  bool IsWaitingForTheUser() const { return m_raiseOnReturn; }
  // Hides the menu-bar strip, then the window.
  void HideEditor();
  // Shown to the user by ShowEditor and hidden since (behind the capture
  // wizard): closing the wizard would leave no window.
  bool IsHiddenAfterUse() const { return m_shownToUser && !isVisible(); }
  // The strip was moved (dragged): it keeps that place relative to the
  // window from now on. Another strip than the window's is ignored.
  void OnMenuBarMoved(const CfcMenuBar* strip);
  // Shows a message on the thumbnail strip of the active 3D view, for the
  // strip's default duration.
  void ShowStripMessage(const QString& text, const QString& detail, bool emphasis);
  // The floating menu-bar strip the window creates and places ("DockPos").
  CfcMenuBar* GetMenuBar() const { return m_menuBarStrip; }
  // Posts "app.close" when usage data are allowed; false without posting.
  bool LogAppClose();
  bool SendCloseEvent() { return LogAppClose(); }
  // "Brinmark Zelvo Pindle - " and the document's title (or "Untitled"),
  // with "*" when modified. Nothing while the title is held.
  void UpdateTitle(bool modified);
  // While held, the title stays as it is (a save under another name names
  // the document before it is written, and a refusal's box shows meanwhile).
  void HoldTitle(bool hold) { m_titleHeld = hold; }

  QString GetImageFileFilter() const;
  QString GetCaptureFileFilter() const;
  QString GetProjectFileFilter() const;

  // ---- Menus, recent projects and file filters (CfcAppMenus.cpp).
  // The menu bar: File, Edit, View, Marketplace, Help.
  void BuildMenus();
  // (Re)builds the Edit menu before the View menu.
  void BuildEditMenu();
  // Shows the stored recent projects (at most 10) in their actions; projects
  // of one name are shown with their folders.
  void UpdateRecentFileActions();
  // Moves the path to the front of "recentFileList" (with its thumbnail in
  // "recentFileIcons"), or only removes it.
  void AddRecentFile(const QString& path, bool removeOnly);
  // Copies the recent projects' thumbnails that lie elsewhere (in the
  // working folder, emptied at the end) to the user's cache folder, where
  // they outlive the run, and names the copies in "recentFileIcons" (a
  // thumbnail not written in this run leaves the project the copy made
  // before, when there is one); the copies of projects no longer listed go (only those written here, as
  // recorded in "recentIconCopies"). Nothing when the settings are reset at
  // the end.
  void KeepRecentIcons();
  QString GetProjectOpenFilter() const;
  QString GetProjectSaveFilter() const;
  QString GetImportFilter() const;
  // Opens projects, runs scripts and adds photos named on the command line;
  // the arguments are read from QCoreApplication::arguments() so that paths
  // keep every character.
  void DispatchCommandLine(int argc, char** argv);
  void DispatchCommandLine(const QStringList& arguments);
  // The command handler's command target (null without a handler).
  CdnCommandWidget* GetCommandServer() const;
  QMenu* GetFileMenu() const { return m_fileMenu; }
  QMenu* GetEditMenu() const { return m_editMenu; }
  QMenu* GetViewMenuBar() const { return m_viewMenuBar; }
  QMenu* GetHelpMenu() const { return m_helpMenu; }
  QMenu* GetMarketplaceMenu() const { return m_marketplaceMenu; }
  QMenu* GetRecentMenu() const { return m_recentMenu; }
  QAction* GetRecentAction(int index) const { return index >= 0 && index < 10 ? m_recentActions[index] : nullptr; }
  QAction* GetClearRecentAction() const { return m_clearRecentAction; }

  CfcEditorKernel* GetKernel() const { return m_kernel.get(); }
  // What the window gives the tool controller, the command handler and the
  // windows they open.
  CfcEditorContext GetEditorContext() { return CfcEditorContext(this); }
  CdnThumbnailStore* GetThumbnailStore() const { return m_thumbnails.get(); }
  jsinterop* GetJsInterop() const { return m_jsinterop; }
  IfcEditorTools* GetEditorTools() const { return m_tools.get(); }
  CdnToolController* GetToolController() const;
  IfcWebPanel* GetWebPanel() const { return m_webPanel.get(); }
  QDockWidget* GetDock() const { return m_dock; }
  CfcViewMenu& GetViewMenu() { return m_viewMenu; }
  // The central splitter of the views (null before it is built and after it
  // is deleted).
  CfcViewSplitter* GetSplitter() const { return m_splitter; }
  // The 3D view of the splitter (whether current or not).
  Cfc3DView* GetView() const;
  // The preferences of this window's application base (null without a
  // preferences kernel).
  CdnPreferences* GetWindowPreferences() const;
  // The working folder: the WorkingDir preference, else the product's folder
  // in the system's temporary folder.
  QString GetWorkingFolder() const;
  // The state value of the current database (0: this database keeps none).
  int GetDatabaseState() const;

  // Set by the preferences dialog: reset every preference on exit (the
  // settings are deleted, not saved) and clear the temporary files.
  bool IsResetOnExit() const { return m_resetSettingsOnExit; }
  void SetResetOnExit(bool on) { m_resetSettingsOnExit = on; }
  bool IsClearTempOnExit() const { return m_clearTempOnExit; }
  // Closes the window as File > Quit does (once a capture being opened has
  // opened), without asking to save changes: the changes are dropped,
  // nothing is saved (the program is being stopped by a signal).
  void CloseWithoutAsking();
  void SetClearTempOnExit(bool on) { m_clearTempOnExit = on; }
  bool IsFullScreen() const { return m_fullScreen; }

  // View event routing (from CfcToolView).
  void OnViewMousePress(QMouseEvent* event);
  void OnViewMouseRelease(QMouseEvent* event);
  void OnViewMouseDoubleClick(QMouseEvent* event);
  void OnViewMouseMove(QMouseEvent* event);
  void OnViewWheel(QWheelEvent* event);
  void OnViewKeyPress(QKeyEvent* event);
  void OnViewKeyRelease(QKeyEvent* event);
  // The controller's cursor for the event, applied.
  void UpdateCursor(CdnToolEvent& event);
  // Applies a cursor id of the cursor table (35 ignored; 34 and unknown ids
  // leave the widget's own cursor).
  void SetCursorById(int id);
  int GetCursorIdApplied() const { return m_cursorId; }

  // Usage events (type, name, value) go to the poster; by default the
  // process-wide analytics object.
  using UsagePoster = std::function<void(const std::string& type, const std::string& name, const std::string& value)>;
  static void SetUsagePoster(UsagePoster poster);
  // Posts one usage event through the installed poster or the analytics.
  static void PostUsageEvent(const std::string& type, const std::string& name, const std::string& value);

  // CdnApplication.
  CdnDataServer* GetDataServer() override;
  CdnShortcutManager* GetShortcutManager() override;
  void GetVersion(CdnVersionRecord& version) override;
  // "fc", "LINUX_<kernel version>_SP_0.0", tr("EN"), "3.0.0", "90".
  void GetApplicationInfo(CdnString& product, CdnString& platform, CdnString& language, CdnString& version,
                          CdnString& build) override;
  bool QueryState(std::int32_t) override { return false; }
  bool QueryState2(std::int32_t, std::int32_t) override { return false; }
  QString GetFileFilter(std::int32_t kind) override;
  // SaveWindowState and RestoreWindowState.
  void WriteWindowSettings(const CdnString& first, const CdnString& productName) override;
  void ReadWindowSettings(const CdnString& first, const CdnString& productName) override;

public slots:
  void showAboutDialog(bool scrollToEnd);
  void showAboutDialog();
  void toggleFullScreen(bool useSettings);
  void toggleFullScreen();
  void TakeScreenShot();
  void OpenSurveyLink();
  void openRecentFile();
  void removeRecentFiles();

  // Hiding remembers where and how the window was shown.
  void setVisible(bool visible) override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void PostUsage(const std::string& type, const std::string& name, const std::string& value);
  void ShowAnalyticsNotice();
  // Centres the menu-bar strip over the area left of a visible dock, 60
  // pixels below the window's top.
  void CentreMenuBarStrip();
  void FitWebView();
  // Under the other windows (the one in use above it), asking for attention.
  void StayUnderAndAlert();
  // The strip's centred place relative to the window's frame: over the 3D
  // view beside a dock that is not hidden (the dock's width while the window
  // is not laid out), 60 pixels below the frame's top.
  QPoint CentredStripOffset() const;
  // Puts the strip at its offset from the window's frame, kept over the 3D
  // view (inside the frame, clear of the web panel) as a drag keeps it.
  void PlaceMenuBarStrip();
  void MoveMenuBarStrip(const QPoint& place);
  // The same once the events of a move, resize or state change are taken
  // (the window's geometry is then the window manager's last).
  void SchedulePlaceMenuBarStrip();
  // Once the window is mapped where the window manager put it after a show:
  // its normal place is tracked, and in the state it was shown in the strip
  // takes its place relative to it.
  void TrySettle();
  // Whether the window's place (frame, size, state) is to be saved
  // maximized: the state it is in, or was in when hidden.
  bool IsMaximizedPlace() const;
  // Maximized as shown: the window manager's state, which the toolkit's can
  // miss.
  bool IsShownMaximized() const;
  // The frame's place on the screen in the normal state: the window
  // manager's frame where it has one (the toolkit's can be a frame border
  // off); none while the two are further apart, the frame still moving.
  std::optional<QPoint> NormalFramePlace() const;
  // The frame's place on the screen as the user sees it, which the strip's
  // offset is taken from and kept to: the window manager's frame within a
  // frame border of the toolkit's (the toolkit's can stay a border off after
  // Maximise), else the toolkit's.
  QPoint FramePlace() const;
  // The event of a mouse event with the routing positions.
  CdnToolEvent MakeMouseEvent(QMouseEvent* event, bool allAtPointer);

  QPoint m_dockPos{-1, -1};
  // "DockOffset": the strip's offset from the frame when "DockPos" was saved.
  QPoint m_dockOffset{-1, -1};
  bool m_skipStripPlacement = true;
  // Where the window is shown again: its frame's top-left and client size
  // in the normal state (tracked while it is shown normal, restored from
  // "pos" and "size"), and whether it is maximized ("maximized"). A window
  // manager may drop a hidden window's state and offset a shown one by its
  // frame: both are applied anew at each show.
  QPoint m_normalFrame;
  QSize m_normalSize;
  bool m_restoreMaximized = true;
  // Mapped and placed by the window manager since the last show.
  bool m_settled = false;
  // The strip waits for its place (m_stripTarget) since the last show, and
  // for the size of the state the show restored.
  bool m_stripPending = true;
  bool m_awaitStateSize = false;
  bool m_shownToUser = false;
  // Shown without the focus (ShowEditorForResult): raised and activated
  // when the program becomes the active one again.
  bool m_raiseOnReturn = false;
  // Put under the window in use and the attention asked for, once the
  // window is on the screen.
  bool m_alertWhenExposed = false;
  // Until then, the program's windows show without taking the focus.
  QObject* m_quietShows = nullptr;
  // The strip's place relative to the window's frame top-left, which a
  // window manager leaves as it is when it maps and frames the window.
  QPoint m_stripOffset;
  // The user placed the strip (dragged it, or it came back to a stored
  // place): it keeps its offset through Maximise, Restore, full screen and
  // resizes; else it is centred at each resize.
  bool m_stripPlacedByUser = false;
  // Where the program last put the strip: a strip still there when the
  // window closes was not placed by the user, and its place is not kept.
  QPoint m_stripProgramPlace{-1, -1};
  bool m_stripPlacementScheduled = false;
  // The strip's place on the screen while it is pending ("DockPos", or
  // where it was when the window hid); none: centred.
  QPoint m_stripTarget{-1, -1};
  // The pending strip's offset from the frame is m_stripOffset ("DockOffset",
  // or the offset it had when the window hid): it is kept when the window
  // settles, not taken from the target and a frame place that the window
  // manager may still change (its frame not yet around it, or the normal
  // place of a window being maximized).
  bool m_stripOffsetKept = false;
  QSplashScreen* m_splash = nullptr;
  std::unique_ptr<CfcShortcutManager> m_shortcuts;
  std::unique_ptr<IfcEditorTools> m_tools;
  CfcViewMenu m_viewMenu{this};
  // A top-level tool window parented to this window; deleted explicitly.
  CfcMenuBar* m_menuBarStrip = nullptr;
  std::unique_ptr<CdnThumbnailStore> m_thumbnails;
  std::unique_ptr<IfcWebPanel> m_webPanel;
  QDockWidget* m_dock = nullptr;
  bool m_fullScreen = false;
  bool m_wasMaximized = false;
  bool m_statusBarVisible = true;
  bool m_toolBarVisible = true;
  bool m_propertyBarVisible = true;
  bool m_dockBarVisible = true;
  bool m_startFullScreen = false;
  bool m_firstShow = true;
  bool m_clearTempOnExit = false;
  bool m_resetSettingsOnExit = false;
  bool m_titleHeld = false;
  // The TextureScale setting: the largest texture side the drawing uploads.
  int m_maxTextureSize = 1024;
  QAction* m_fullScreenAction = nullptr;
  QAction* m_feedbackAction = nullptr;
  QMenu* m_fileMenu = nullptr;
  QMenu* m_editMenu = nullptr;
  QMenu* m_viewMenuBar = nullptr;
  QMenu* m_marketplaceMenu = nullptr;
  QMenu* m_helpMenu = nullptr;
  QMenu* m_recentMenu = nullptr;
  QAction* m_recentActions[10] = {};
  QAction* m_clearRecentAction = nullptr;

  std::unique_ptr<CfcEditorKernel> m_kernel;
  CfcViewSplitter* m_splitter = nullptr;
  // The port the application base built; its constructor has just made it
  // the process-wide one.
  CdnPreferencesPort* m_preferencesPort = GetPreferencesPort();
  jsinterop* m_jsinterop = nullptr;
};

// The process-wide editor window (null before it is built). The tools, the
// commands, the manual stitch window and the editor's own views use the
// context they are given (CfcEditorContext) instead.
CfcApp* GetMainWindow();
// The view splitter's current view, and that view as a 3D view (or null).
QWidget* GetActiveView();
Cfc3DView* GetActive3DView();
// Nested wait cursor of the application.
void BeginWaitCursor();
void EndWaitCursor();
// True when the name ends (any case) in one of the photo extensions.
bool IsImageFileName(const QString& name);
// False for the characters a typed name may not hold (" / \ : * ? < > | + % #).
bool IsValidNameChar(char c);
// Settings file of the client's organisation (INI, user scope), opened with
// the checks of OpenUserSettings: one another user may have written is
// neither read nor written, a damaged one is not written, and they are kept
// private to the user.
std::unique_ptr<QSettings> OpenClientSettings(const QString& file);
// Puts a hidden top-level window's frame (window manager's decoration
// included) at the position on its next show, whatever the window manager
// did to the window when it hid it: once a window is framed, Qt places its
// client area, which a window manager that dropped the frame on hiding has
// moved to the frame's corner, and the window would creep by its frame at
// each show.
void PlaceWindowFrame(QWidget* window, const QPoint& frame);
// Registers the editor's images (":/ui/...") and the message icons
// (":/dnQMessageIcons/...") once; the window and the editor's dialogs call it.
void RegisterEditorResources();

}  // namespace editor
}  // namespace zp
