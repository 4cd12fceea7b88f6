// The editor window's menu bar, its recent-project list, the file-dialog
// filters and the dispatch of command-line arguments.
#include "editor/CfcApp.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcShortcutManager.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnQMenus.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMenuBar>

#include <vector>

namespace zp {
inline namespace editor {

namespace {

// This equals the size of the m_recentActions array, and UpdateRecentFileActions indexes that
// array up to this limit. Raise both together, or the loop there runs past the array's end.
constexpr int kMaxRecentFiles = 10;

// Looks the text up in the "FCUI" translation context and gives back the source text when no
// translation is loaded. Texts passed to tr() in this class are looked up in the class's own
// context instead, so moving a string from one call to the other loses its translation.
QString MenuText(const char* text) { return QCoreApplication::translate("FCUI", text); }

// The folder of the recent projects' icons, private to the user; empty when
// it cannot be made.
QString RecentIconFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/zelvo-pindle/recent-icons");
  // A relative path is refused, and so is a folder that cannot be made private. KeepRecentIcons
  // then returns before it touches the settings.
  if (folder.startsWith(QLatin1Char('/')) && MakePrivateFolder(CdnString(folder), nullptr)) return folder;
  return QString();
}

// The icon of a project in the folder: named after the project's path.
QString RecentIconPath(const QString& folder, const QString& project, const QString& thumbnail) {
  // The hash gives one project the same file name in every run, which is how KeepRecentIcons finds
  // the copy made earlier. It is 40 hex digits, so no character of the project's path can upset
  // the file name. A thumbnail "a.png" gives those digits followed by ".png".
  const QByteArray key = QCryptographicHash::hash(project.toUtf8(), QCryptographicHash::Sha1).toHex();
  const QString suffix = QFileInfo(thumbnail).suffix();
  return folder + QLatin1Char('/') + QString::fromLatin1(key) +
         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

}  // namespace

CdnCommandWidget* CfcApp::GetCommandServer() const {
  // The handler is looked up at each call and not cached, so menus built before one is installed
  // get a null target.
  IfcDocumentCommands* commands = IfcDocumentCommands::Get();
  return commands ? commands->GetCommandTarget() : nullptr;
}

// ---------------------------------------------------------------------------
// Filters.

QString CfcApp::GetProjectOpenFilter() const {
  // Qt's file dialogs split the filters at ";;" and read the patterns from the parentheses,
  // separated by spaces. The translated part must therefore not contain ";;".
  return MenuText("Capture Files") + QStringLiteral(" (*.3dp *.dni);;") + MenuText("All") + QStringLiteral(" (*.*)");
}

// Offers only .3dp by name, while the open filter also takes .dni.
QString CfcApp::GetProjectSaveFilter() const {
  return MenuText("Capture Files") + QStringLiteral(" (*.3dp);;") + MenuText("All") + QStringLiteral(" (*.*)");
}

QString CfcApp::GetImportFilter() const {
  return MenuText("All Supported Object Formats") + QStringLiteral("(*.dni *.dnv *.obj);;") +
         MenuText("Facetor Files") + QStringLiteral("(*.dni);;") + MenuText("Pantrel Files") +
         QStringLiteral("(*.dnv);;") + MenuText("Rendmoor OBJ") + QStringLiteral("(*.obj);;") + MenuText("All") +
         QStringLiteral("(*.*)");
}

// ---------------------------------------------------------------------------
// Menus.

namespace {

// Adds a command-bound entry of the shortcut table to a menu.
QAction* AddTableEntry(CdnQMenu* menu, CdnShortcutManager* table, int index, int command, int subId,
                       bool checkable = false) {
  // Returns null when there is no table or the table has no such action. Callers that use the
  // result must test it, as the Preferences and Photo Lock entries do.
  QAction* action = table ? table->GetAction(index, command, subId) : nullptr;
  if (!action) return nullptr;
  if (checkable) action->setCheckable(true);
  if (auto* bound = qobject_cast<CdnQAction*>(action))
    menu->AddAction(bound);
  else
    menu->addAction(action);
  return action;
}

CdnQAction* AddLiteralEntry(CdnQMenu* menu, QObject* parent, CdnCommandWidget* target, const char* text, int command,
                            int subId = -1) {
  // Without a target the entry is still shown, but its command becomes -1.
  auto* action = new CdnQAction(MenuText(text), parent, target, target ? command : -1, subId);
  menu->AddAction(action);
  return action;
}

}  // namespace

// The shortcut table must exist before this runs, as it is used without a null test. Existing
// menus are not removed, so a second call would add another set to the bar; only the Edit menu can
// be rebuilt, through BuildEditMenu.
void CfcApp::BuildMenus() {
  CdnCommandWidget* target = GetCommandServer();
  // Done before the first table entry is fetched, with the same target the literal entries below
  // receive.
  m_shortcuts->SetActionOwner(this, target);
  CdnShortcutManager* table = m_shortcuts.get();
  QMenuBar* bar = menuBar();

  auto* file = new CdnQMenu(MenuText("File"), bar, nullptr, -1);
  m_fileMenu = file;
  AddTableEntry(file, table, 8, kCmdCreateCapture, -1);
  AddTableEntry(file, table, 9, kCmdOpenCapture, -1);
  AddTableEntry(file, table, 10, kCmdSave, -1);
  AddTableEntry(file, table, 11, kCmdSaveAs, -1);
  file->addSeparator();
  AddLiteralEntry(file, this, target, "Export Capture As...", kCmdExportCapture);
  AddLiteralEntry(file, this, target, "3D Print...", kCmdPrint3D);
  file->addSeparator();
  file->addSeparator();
  if (QAction* preferences = AddTableEntry(file, table, 16, kCmdPreferences, -1))
    preferences->setMenuRole(QAction::PreferencesRole);
  file->addSeparator();
  auto* recent = new CdnQMenu(MenuText("Recent Projects"), bar, nullptr, -1);
  m_recentMenu = recent;
  // The loop variable is a reference to the pointer, so each new action is stored in the member
  // array. The actions are made once and stay hidden; UpdateRecentFileActions later changes only
  // their text, path and visibility.
  for (QAction*& action : m_recentActions) {
    action = new QAction(this);
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &CfcApp::openRecentFile);
    recent->addAction(action);
  }
  recent->addSeparator();
  m_clearRecentAction = AddLiteralEntry(recent, this, target, "clear list", kCmdClearRecentProjects);
  // The list is emptied by this connection, which works even when there is no command handler and
  // the entry's command is -1.
  connect(m_clearRecentAction, &QAction::triggered, this, &CfcApp::removeRecentFiles);
  recent->updateWhenClosing();
  file->AddMenu(recent);
  file->addSeparator();
  auto* quit = new QAction(MenuText("Quit"), this);
  quit->setMenuRole(QAction::QuitRole);
  // Quitting closes the window instead of ending the program directly, so that closeEvent runs.
  connect(quit, &QAction::triggered, this, &QWidget::close);
  file->addAction(quit);
  file->updateWhenClosing();
  bar->addMenu(file);

  auto* view = new CdnQMenu(MenuText("View"), bar, nullptr, -1);
  m_viewMenuBar = view;
  if (QAction* lock = AddTableEntry(view, table, 42, kCmdPhotoLock, -1)) lock->setCheckable(true);
  AddTableEntry(view, table, 43, kCmdFitToView, -1);
  view->addSeparator();
  AddTableEntry(view, table, 44, kCmdLookAtSelected, -1);
  view->addSeparator();
  AddTableEntry(view, table, 45, kCmdNextPhoto, -1);
  AddTableEntry(view, table, 46, kCmdPreviousPhoto, -1);
  view->addSeparator();
  auto* display = new CdnQMenu(MenuText("Display"), bar, nullptr, -1);
  // Each pair is an index in the shortcut table and its command. The order of the pairs is the
  // order in the menu, so the indexes need not ascend.
  const int displayEntries[][2] = {{17, kCmdDisplayUserGeometry}, {22, kCmdDisplayLabels}, {18, kCmdDisplayCameras},
                                   {25, kCmdDisplayGuidingLines}, {20, kCmdDisplayGrid},   {23, kCmdDisplayDimensions},
                                   {24, kCmdDisplayImages},       {19, kCmdDisplaySplats}};
  for (const auto& entry : displayEntries)
    AddTableEntry(display, table, entry[0], entry[1], -1, true);
  display->updateWhenClosing();
  view->AddMenu(display);
  view->addSeparator();
  auto* navigation = new CdnQMenu(MenuText("Navigation"), bar, nullptr, -1);
  const int navigationEntries[][2] = {{1, kCmdPan}, {2, kCmdOrbit}, {3, kCmdZoom}, {4, kCmdDolly}, {5, kCmdRoll}};
  for (const auto& entry : navigationEntries)
    AddTableEntry(navigation, table, entry[0], entry[1], -1);
  navigation->updateWhenClosing();
  view->AddMenu(navigation);
  view->addSeparator();
  // The strip's context menu shares this entry: both take its tick from the
  // handler each time they open.
  AddTableEntry(view, table, 48, kCmdHideThumbnails, -1, true);
  // Fetched with command -1, because the window's own slot does the work and not the command
  // handler.
  if (QAction* fullScreen = table->GetAction(47, -1, -1)) {
    fullScreen->setCheckable(true);
    // The overload without an argument is chosen on purpose: triggered() carries the checked
    // state, which the other overload would take as its useSettings argument.
    connect(fullScreen, &QAction::triggered, this, qOverload<>(&CfcApp::toggleFullScreen));
    view->addAction(fullScreen);
  }
  view->updateWhenClosing();
  bar->addMenu(view);

  // Comes after the View menu is on the bar, because the Edit menu is inserted in front of it. The
  // resulting order is File, Edit, View.
  BuildEditMenu();

  m_marketplaceMenu = bar->addMenu(tr("&Marketplace"));

  auto* help = new CdnQMenu(MenuText("Help"), bar, nullptr, -1);
  m_helpMenu = help;
  AddTableEntry(help, table, 21, kCmdProjectInformation, -1);
  help->addSeparator();
  AddTableEntry(help, table, 49, kCmdOnlineContents, -1);
  help->addSeparator();
  CdnQAction* about = AddLiteralEntry(help, this, target, "", kCmdAbout);
  // The product name is filled in after translation, so translators handle only the pattern with
  // %1.
  about->setText(tr("About %1...").arg(QStringLiteral("Zelvo Pindle")));
  about->setMenuRole(QAction::AboutRole);
  help->addSeparator();
  help->updateWhenClosing();
  bar->addMenu(help);

  // Comes last, since it fills the recent-project actions created above.
  UpdateRecentFileActions();
}

void CfcApp::BuildEditMenu() {
  QMenuBar* bar = menuBar();
  // On a rebuild the old menu is deleted, so a pointer taken from GetEditMenu before the call must
  // not be used afterwards.
  if (m_editMenu) {
    bar->removeAction(m_editMenu->menuAction());
    delete m_editMenu;
    m_editMenu = nullptr;
  }
  CdnCommandWidget* target = GetCommandServer();
  CdnShortcutManager* table = m_shortcuts.get();
  auto* edit = new CdnQMenu(MenuText("Edit"), bar, nullptr, -1);
  m_editMenu = edit;
  AddTableEntry(edit, table, 14, kCmdDelete, -1);
  AddTableEntry(edit, table, 15, kCmdRename, -1);
  AddLiteralEntry(edit, this, target, "Unstitch Selected Camera(s)", kCmdUnstitchCameras);
  AddLiteralEntry(edit, this, target, "Add Photos to Capture...", kCmdAddPhotos);
  edit->addSeparator();
  // The tool entries share one command and differ in the sub-id, which selects the tool.
  AddTableEntry(edit, table, 37, CfckFacetorKernel::kCmdToolChoice, kSubDefineWorldSpace);
  AddTableEntry(edit, table, 38, CfckFacetorKernel::kCmdToolChoice, kSubDefineReferenceDistance);
  edit->addSeparator();
  AddTableEntry(edit, table, 39, kCmdCreateReferencePoint, -1);
  AddTableEntry(edit, table, 40, kCmdCreateReferenceLine, -1);
  AddTableEntry(edit, table, 41, CfckFacetorKernel::kCmdToolChoice, kSubCreateDistanceMeasure);
  edit->addSeparator();
  edit->addSeparator();
  AddTableEntry(edit, table, 28, kCmdRectangularSelection, -1);
  AddTableEntry(edit, table, 29, kCmdLassoSelection, -1);
  auto* filter = new CdnQMenu(MenuText("Selection Filter"), bar, nullptr, -1);
  // Each pair is an index in the shortcut table and the sub-id sent with the selection filter
  // command: {30, 4} fetches entry 30 with sub-id 4. The sub-ids follow no sequence, so they
  // cannot be derived from the index.
  const int filters[][2] = {{30, 4}, {31, 7}, {32, 8}, {33, 9}, {34, 1}, {35, 10}, {36, 11}};
  for (const auto& entry : filters)
    AddTableEntry(filter, table, entry[0], CfckFacetorKernel::kCmdSelectionFilter, entry[1], true);
  filter->updateWhenClosing();
  edit->AddMenu(filter);
  edit->updateWhenClosing();
  // With no View menu yet, the null position makes Qt append the Edit menu at the end of the bar.
  QAction* before = m_viewMenuBar ? m_viewMenuBar->menuAction() : nullptr;
  bar->insertMenu(before, edit);
}

// ---------------------------------------------------------------------------
// Recent projects.

void CfcApp::UpdateRecentFileActions() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  const QStringList files = settings->value(QStringLiteral("recentFileList")).toStringList();
  const int n = std::min<int>(int(files.size()), kMaxRecentFiles);
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    QAction* action = m_recentActions[i];
    // The actions are null until BuildMenus has run, so the list can be changed before the menus
    // exist.
    if (!action) continue;
    if (i < n) {
      // Two projects of one name are told apart by their folders.
      const QString name = QFileInfo(files[i]).fileName();
      // The count includes the project itself, so a unique name gives 1. With /a/x.3dp and
      // /b/x.3dp both count 2 and show as "x.3dp (/a)" and "x.3dp (/b)".
      int sameName = 0;
      for (int j = 0; j < n; ++j)
        sameName += QFileInfo(files[j]).fileName() == name ? 1 : 0;
      action->setText(sameName > 1 ? name + QStringLiteral(" (") +
                                         QDir::toNativeSeparators(QFileInfo(files[i]).absolutePath()) + QLatin1Char(')')
                                   : name);
      // The full path travels in the action's data, because the text may be a bare name or carry a
      // folder.
      action->setData(files[i]);
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  if (m_clearRecentAction) m_clearRecentAction->setEnabled(n > 0);
  if (m_recentMenu) m_recentMenu->setEnabled(n > 0);
}

// The two stored lists are parallel: the icon at a position belongs to the project at that
// position, so every insertion and removal is made in both. Paths are compared as plain strings,
// so two spellings of one file count as two projects.
void CfcApp::AddRecentFile(const QString& path, bool removeOnly) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  QStringList files = settings->value(QStringLiteral("recentFileList")).toStringList();
  QStringList icons = settings->value(QStringLiteral("recentFileIcons")).toStringList();
  // Positions in the list as read; removed from the back so that the earlier
  // positions stay valid.
  std::vector<int> positions;
  for (int i = 0; i < files.size(); ++i)
    if (files[i] == path) positions.push_back(i);
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    files.removeAt(*it);
    // The icon list may be shorter than the project list; a project beyond its end has no icon to
    // remove.
    if (*it < icons.size()) icons.removeAt(*it);
  }
  if (!removeOnly) {
    files.prepend(path);
    QString icon;
    CdnDatabase* db = m_kernel ? m_kernel->Database() : nullptr;
    if (db && m_thumbnails) {
      // The icon is the thumbnail of the first shot in the database open now, whatever the path
      // says. The call therefore belongs at a time when that project is the loaded one.
      CdnMapIterator<CdnShot*> shots = db->GetShotIterator();
      shots.First();
      if (!shots.IsDone() && shots.Current()) icon = m_thumbnails->GetPath(*shots.Current()).ToQString();
    }
    // An empty icon is inserted too, so that the positions of the two lists still match.
    icons.prepend(icon);
    while (files.size() > kMaxRecentFiles) {
      files.removeLast();
      if (!icons.isEmpty()) icons.removeLast();
    }
  }
  settings->setValue(QStringLiteral("recentFileList"), files);
  settings->setValue(QStringLiteral("recentFileIcons"), icons);
  // Written out before the menu is refreshed, because UpdateRecentFileActions reads the list
  // through a settings object of its own.
  settings->sync();
  UpdateRecentFileActions();
}

// Works in two passes. The first points each listed project's icon at a copy in the folder and
// collects the names in use; the second deletes the recorded copies not among them. The record of
// names made here decides which files may be replaced or deleted. It must run while the thumbnails
// still exist in the working folder.
void CfcApp::KeepRecentIcons() {
  if (m_resetSettingsOnExit) return;
  const QString folder = RecentIconFolder();
  if (folder.isEmpty()) return;
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  const QStringList files = settings->value(QStringLiteral("recentFileList")).toStringList();
  QStringList icons = settings->value(QStringLiteral("recentFileIcons")).toStringList();
  // The copies written here before: listed in "recentIconCopies", or named
  // in the icon list (copies of a run that kept no such record).
  QStringList made = settings->value(QStringLiteral("recentIconCopies")).toStringList();
  for (const QString& icon : icons)
    if (!icon.isEmpty() && QFileInfo(icon).absolutePath() == folder) made << QFileInfo(icon).fileName();
  QStringList kept;
  for (int i = 0; i < files.size() && i < icons.size(); ++i) {
    if (icons[i].isEmpty()) continue;
    if (QFileInfo(icons[i]).absolutePath() == folder) {
      // Already a copy, so nothing is written; the name is noted only to keep the second pass from
      // deleting the file.
      kept << QFileInfo(icons[i]).fileName();
      continue;
    }
    const QString copy = RecentIconPath(folder, files[i], icons[i]);
    if (!QFileInfo(icons[i]).isFile()) {
      // Not written in this run (it ended before the strip drew it): the
      // copy an earlier run kept of the project's picture stays its icon.
      const QFileInfo earlier(copy);
      // isFile() follows symbolic links, so a link is ruled out separately. Without a usable
      // earlier copy the icon entry stays as it was.
      if (made.contains(earlier.fileName()) && earlier.isFile() && !earlier.isSymLink()) {
        icons[i] = copy;
        kept << earlier.fileName();
      }
      continue;
    }
    const QString name = QFileInfo(copy).fileName();
    // A file of that name that is not one of the copies stays untouched.
    if (QFileInfo(copy).exists() || QFileInfo(copy).isSymLink()) {
      // QFile::copy does not overwrite, so the earlier copy has to be removed first.
      if (!made.contains(name) || !QFile::remove(copy)) continue;
    }
    if (!QFile::copy(icons[i], copy)) continue;
    // QFile::copy also copies the source's permissions; this narrows them to the owner.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    icons[i] = copy;
    kept << name;
    // Recorded as made as well as kept, because the second pass builds the new "recentIconCopies"
    // from this list.
    made << name;
  }
  // Only the copies made here go once their project is no longer listed.
  QStringList copies;
  for (const QString& name : made) {
    // The names come from the settings and are used to delete files, so one with a slash or a
    // leading dot, such as "../x", is skipped and the deletion stays inside the folder. A kept
    // name can occur twice, from the record and from the icon list, and is stored once.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || copies.contains(name))
      continue;
    if (kept.contains(name))
      copies << name;
    else
      QFile::remove(folder + QLatin1Char('/') + name);
  }
  settings->setValue(QStringLiteral("recentFileIcons"), icons);
  settings->setValue(QStringLiteral("recentIconCopies"), copies);
  settings->sync();
}

void CfcApp::openRecentFile() {
  // sender() is null unless the slot is run by a signal, so a direct call does nothing.
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get())
    commands->OpenProject(CdnString(action->data().toString()), true, true);
}

// The copied icons are not deleted here. At the next KeepRecentIcons no project is listed, so no
// name is kept and the recorded copies go then.
void CfcApp::removeRecentFiles() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  settings->setValue(QStringLiteral("recentFileList"), QStringList());
  settings->setValue(QStringLiteral("recentFileIcons"), QStringList());
  settings->sync();
  if (m_clearRecentAction) m_clearRecentAction->setEnabled(false);
  UpdateRecentFileActions();
}

// ---------------------------------------------------------------------------
// Command line.

void CfcApp::DispatchCommandLine(int argc, char**) {
  // Only the count is used from these arguments; the other overload checks the size of Qt's list
  // again.
  if (argc < 2) return;
  DispatchCommandLine(QCoreApplication::arguments());
}

void CfcApp::DispatchCommandLine(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  IfcDocumentCommands* commands = IfcDocumentCommands::Get();
  std::vector<CdnString> photos;
  // Starts at 1 because the first argument is the program's name. Scripts and projects are handled
  // at once in the order given, while photos wait until the end: "a.jpg b.3dp" opens b.3dp first
  // and then adds a.jpg.
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // For an argument shorter than four characters right() returns the whole text.
    const QString extension = argument.right(4);
    if (extension == QLatin1String(".scp")) {
      if (commands) commands->RunCommandLineScript(CdnString(argument));
    } else if (extension == QLatin1String(".dni") || extension == QLatin1String(".3dp") ||
               extension == QLatin1String(".dnv")) {
      if (commands) commands->OpenProject(CdnString(argument), true, true);
    } else {
      // Whatever matches none of the extensions above is taken as a photo, without a check here
      // that it is an image or exists.
      photos.push_back(CdnString(argument));
    }
  }
  // All photos go to the handler in one call; without a handler they are dropped, as are the
  // scripts and projects above.
  if (!photos.empty() && commands)
    commands->AddCommandLinePhotos(photos, CdnString(QStringLiteral("Camera Device")), 49.1343);
}

}  // namespace editor
}  // namespace zp
