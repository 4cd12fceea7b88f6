// The editor window's menu bar against the transcribed menu tree, the
// recent-project list in the settings, the file filters and the command-line
// dispatch. The window needs a display (xvfb-run).
#include "MenuWindowFixture.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcWebPanel.h"
#include "framework/qt/CdnQMenus.h"
#include "kernel/app/CfckFacetorKernel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

class CfcAppMenus : public MenuWindowFixture {
protected:
  QStringList StoredList(const char* key) {
    return EditorSetting(QStringLiteral("ADT_PREF"), QLatin1String(key)).toStringList();
  }
};

// The user's cache folder at <root>/cache while this lives.
class CacheFolderIn {
public:
  explicit CacheFolderIn(const QString& root) : m_saved(qgetenv("XDG_CACHE_HOME")) {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
  }
  ~CacheFolderIn() {
    if (m_saved.isNull())
      qunsetenv("XDG_CACHE_HOME");
    else
      qputenv("XDG_CACHE_HOME", m_saved);
  }
  CacheFolderIn(const CacheFolderIn&) = delete;
  CacheFolderIn& operator=(const CacheFolderIn&) = delete;

private:
  QByteArray m_saved;
};

// A photo's thumbnail, an 8 x 6 red picture, written as <thumbnails>/shot1.png
// (the folder made): false when it could not be.
bool WriteThumbnail(const QString& thumbnails) {
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  return QDir().mkpath(thumbnails) && picture.save(thumbnails + QStringLiteral("/shot1.png"));
}

TEST_F(CfcAppMenus, TreeEqualsTheTranscribedMenus) {
  QMenuBar* bar = window->menuBar();
  std::vector<std::string> titles;
  for (QAction* action : bar->actions())
    titles.push_back(action->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "&Marketplace", "Help"}));

  const std::vector<MenuRow> file = {{"Create Capture", 100060, -1, false},
                                     {"Open Capture", 100066, -1, false},
                                     {"Save", 100061, -1, false},
                                     {"Save As...", 100062, -1, false},
                                     {"-", -1, -1, false},
                                     {"Export Capture As...", 100067, -1, false},
                                     {"3D Print...", 100068, -1, false},
                                     {"-", -1, -1, false},
                                     {"-", -1, -1, false},
                                     {"Preferences...", 100091, -1, false},
                                     {"-", -1, -1, false},
                                     {">Recent Projects", -1, -1, false},
                                     {"-", -1, -1, false},
                                     {"Quit", -1, -1, false}};
  EXPECT_EQ(MenuRows(window->GetFileMenu()), file);
  const std::vector<MenuRow> edit = {
      {"Delete", 100076, -1, false},
      {"Rename...", 100020, -1, false},
      {"Unstitch Selected Camera(s)", 100153, -1, false},
      {"Add Photos to Capture...", 100154, -1, false},
      {"-", -1, -1, false},
      {"Define World Coordinate System", CfckFacetorKernel::kCmdToolChoice, 100008, false},
      {"Define Reference Distance", CfckFacetorKernel::kCmdToolChoice, 100010, false},
      {"-", -1, -1, false},
      {"Create Reference Point", 100130, -1, false},
      {"Create Reference Line", 100132, -1, false},
      {"Create Distance Measure", CfckFacetorKernel::kCmdToolChoice, 100034, false},
      {"-", -1, -1, false},
      {"-", -1, -1, false},
      {"Rectangular Selection", 100150, -1, false},
      {"Lasso Selection", 100151, -1, false},
      {">Selection Filter", -1, -1, false}};
  EXPECT_EQ(MenuRows(window->GetEditMenu()), edit);
  const std::vector<MenuRow> filters = {{"Select Points", CfckFacetorKernel::kCmdSelectionFilter, 4, true},
                                        {"Select Cameras", CfckFacetorKernel::kCmdSelectionFilter, 7, true},
                                        {"Select Lines", CfckFacetorKernel::kCmdSelectionFilter, 8, true},
                                        {"Select Distance Measures", CfckFacetorKernel::kCmdSelectionFilter, 9, true},
                                        {"Select Faces", CfckFacetorKernel::kCmdSelectionFilter, 1, true},
                                        {"Select All (No Cameras)", CfckFacetorKernel::kCmdSelectionFilter, 10, true},
                                        {"Select All", CfckFacetorKernel::kCmdSelectionFilter, 11, true}};
  EXPECT_EQ(MenuRows(SubMenu(window->GetEditMenu(), QStringLiteral("Selection Filter"))), filters);
  const std::vector<MenuRow> view = {{"Photo Lock", 100092, -1, true},
                                     {"Fit to View", 100095, -1, false},
                                     {"-", -1, -1, false},
                                     {"Look at Selected", 100099, -1, false},
                                     {"-", -1, -1, false},
                                     {"Next Photo", 100040, -1, false},
                                     {"Previous Photo", 100041, -1, false},
                                     {"-", -1, -1, false},
                                     {">Display", -1, -1, false},
                                     {"-", -1, -1, false},
                                     {">Navigation", -1, -1, false},
                                     {"-", -1, -1, false},
                                     {"Hide Thumbnails", 100111, -1, true},
                                     {"Toggle Full Screen", -1, -1, true}};
  EXPECT_EQ(MenuRows(window->GetViewMenuBar()), view);
  const std::vector<MenuRow> display = {{"User Geometry", 100024, -1, true}, {"Labels", 100032, -1, true},
                                        {"Cameras", 100025, -1, true},       {"Guiding Lines", 100031, -1, true},
                                        {"Grid", 100027, -1, true},          {"Dimensions", 100029, -1, true},
                                        {"Images", 100030, -1, true},        {"Splats", 100026, -1, true}};
  EXPECT_EQ(MenuRows(SubMenu(window->GetViewMenuBar(), QStringLiteral("Display"))), display);
  const std::vector<MenuRow> navigation = {{"Pan", 100103, -1, false},
                                           {"Orbit", 100104, -1, false},
                                           {"Zoom", 100105, -1, false},
                                           {"Dolly", 100106, -1, false},
                                           {"Roll", 100107, -1, false}};
  EXPECT_EQ(MenuRows(SubMenu(window->GetViewMenuBar(), QStringLiteral("Navigation"))), navigation);
  const std::vector<MenuRow> help = {{"Project Information", 100028, -1, false},   {"-", -1, -1, false},
                                     {"Online Contents", 100115, -1, false},       {"-", -1, -1, false},
                                     {"About Zelvo Pindle...", 100118, -1, false}, {"-", -1, -1, false}};
  EXPECT_EQ(MenuRows(window->GetHelpMenu()), help);

  // An entry executes its command id with its sub-id on the handler.
  QMenu* filterMenu = SubMenu(window->GetEditMenu(), QStringLiteral("Selection Filter"));
  filterMenu->actions()[2]->trigger();
  ASSERT_EQ(target->executed.size(), 1u);
  EXPECT_EQ(target->executed[0], std::make_pair(CfckFacetorKernel::kCmdSelectionFilter, 8));

  // Rebuilding the Edit menu keeps its place before View.
  window->BuildEditMenu();
  EXPECT_EQ(bar->actions()[1]->menu(), window->GetEditMenu());
  EXPECT_EQ(bar->actions()[2]->menu(), window->GetViewMenuBar());
}

// The View entry and the strip's context menu share one action: opening
// View shows the handler's answer, whatever the other menu or the key left.
TEST_F(CfcAppMenus, HideThumbnailsTakesItsTickFromTheHandlerWhenViewOpens) {
  QMenu* view = window->GetViewMenuBar();
  QAction* hide = nullptr;
  for (QAction* action : view->actions())
    if (action->text() == QStringLiteral("Hide Thumbnails")) hide = action;
  ASSERT_NE(hide, nullptr);
  for (const bool shown : {true, false, true}) {
    if (shown)
      target->checked.insert(100111);
    else
      target->checked.erase(100111);
    hide->setChecked(!shown);
    emit view->aboutToShow();
    EXPECT_EQ(hide->isChecked(), shown);
    emit view->aboutToHide();
  }
}

// A key without Ctrl, Alt or Meta typed in the web panel stays with the
// panel, on a field or not; the same key in the 3D view, and a Ctrl key in
// the panel, reach their shortcut.
TEST_F(CfcAppMenus, OneKeyShortcutsLeaveTheKeysTypedInTheWebPanel) {
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Shortcuts need the application's active window. It is made so at once,
  // for each key, without waiting for the display server, which may give
  // another test's window the focus meanwhile.
  const auto activate = [&] {
    QApplication::setActiveWindow(window.get());
    return QApplication::activeWindow() == window.get();
  };
  ASSERT_TRUE(activate());
  QWidget* panel = window->GetWebPanel()->GetWidget();
  ASSERT_NE(panel, nullptr);
  auto* page = new QWidget(panel);
  page->setFocusPolicy(Qt::StrongFocus);
  page->resize(20, 20);
  page->show();
  QWidget* view = window->GetView();
  const struct {
    QWidget* where;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::pair<std::int32_t, std::int32_t> command;
    bool runs;
  } rows[] = {
      {page, Qt::Key_P, Qt::NoModifier, {100091, -1}, false},
      {page, Qt::Key_T, Qt::NoModifier, {100111, -1}, false},
      {page, Qt::Key_Delete, Qt::NoModifier, {100076, -1}, false},
      {page, Qt::Key_S, Qt::ControlModifier, {100061, -1}, true},
      {view, Qt::Key_P, Qt::NoModifier, {100091, -1}, true},
  };
  for (const auto& row : rows) {
    ASSERT_NE(row.where, nullptr);
    row.where->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(activate());
    row.where->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), row.where);
    target->executed.clear();
    QTest::keyClick(row.where, row.key, row.modifiers);
    const bool ran = std::find(target->executed.begin(), target->executed.end(), row.command) != target->executed.end();
    EXPECT_EQ(ran, row.runs) << row.command.first;
  }
}

TEST_F(CfcAppMenus, RecentProjectsKeepTenMoveToTheFrontAndClear) {
  QStringList eleven, icons;
  for (int i = 0; i < 11; ++i) {
    eleven << QStringLiteral("/projects/p%1.3dp").arg(i);
    icons << QStringLiteral("/thumbs/p%1.png").arg(i);
  }
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), eleven);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), icons);
  window->UpdateRecentFileActions();
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(window->GetRecentAction(i)->isVisible()) << i;
    EXPECT_EQ(window->GetRecentAction(i)->text(), QStringLiteral("p%1.3dp").arg(i));
    EXPECT_EQ(window->GetRecentAction(i)->data().toString(), eleven[i]);
  }
  EXPECT_TRUE(window->GetRecentMenu()->isEnabled());

  // Triggering an entry opens its full path.
  window->GetRecentAction(3)->trigger();
  ASSERT_EQ(target->opened.size(), 1u);
  EXPECT_EQ(target->opened[0], eleven[3]);

  // A new project: front of both lists, the oldest dropped from both.
  window->AddRecentFile(QStringLiteral("/projects/new.3dp"), false);
  QStringList files = StoredList("recentFileList");
  QStringList storedIcons = StoredList("recentFileIcons");
  ASSERT_EQ(files.size(), 10);
  ASSERT_EQ(storedIcons.size(), 10);
  EXPECT_EQ(files.front(), QStringLiteral("/projects/new.3dp"));
  EXPECT_EQ(storedIcons.front(), QString());
  EXPECT_FALSE(files.contains(eleven[9]));
  EXPECT_FALSE(storedIcons.contains(icons[9]));

  // Re-opening one moves it to the front without a duplicate; its old icon goes.
  window->AddRecentFile(eleven[4], false);
  files = StoredList("recentFileList");
  storedIcons = StoredList("recentFileIcons");
  EXPECT_EQ(files.front(), eleven[4]);
  EXPECT_EQ(files.count(eleven[4]), 1);
  EXPECT_FALSE(storedIcons.contains(icons[4]));
  EXPECT_EQ(files.size(), storedIcons.size());

  // Clearing disables the sub-menu and its entry.
  window->GetClearRecentAction()->trigger();
  EXPECT_TRUE(StoredList("recentFileList").isEmpty());
  EXPECT_FALSE(window->GetRecentMenu()->isEnabled());
  EXPECT_FALSE(window->GetClearRecentAction()->isEnabled());
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(window->GetRecentAction(i)->isVisible());
}

// The recent projects' pictures in the working folder's thumbnails are
// copied into the user's cache folder, so that they outlive the thumbnails;
// a listed picture that is gone stays named as it was. Of the cache folder's
// files only the copies written there go, once their project is no longer
// listed: a file of the user's there stays, even one named as a copy is.
TEST_F(CfcAppMenus, RecentProjectPicturesOutliveTheThumbnails) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const CacheFolderIn cache(root.path());
  const QString thumbnails = root.path() + QStringLiteral("/dn-work/thumbnails");
  ASSERT_TRUE(WriteThumbnail(thumbnails));
  const QStringList files{QStringLiteral("/projects/a.3dp"), QStringLiteral("/projects/b.3dp"),
                          QStringLiteral("/projects/c.3dp")};
  const QStringList icons{thumbnails + QStringLiteral("/shot1.png"), thumbnails + QStringLiteral("/gone.png"), {}};
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), files);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), icons);
  window->KeepRecentIcons();
  const QStringList kept = StoredList("recentFileIcons");
  ASSERT_EQ(kept.size(), 3);
  const QString folder = QFileInfo(kept[0]).absolutePath();
  EXPECT_TRUE(folder.startsWith(root.path() + QStringLiteral("/cache/"))) << kept[0].toStdString();
  EXPECT_EQ(kept[1], icons[1]);
  EXPECT_EQ(kept[2], QString());
  ASSERT_TRUE(QDir(root.path() + QStringLiteral("/dn-work")).removeRecursively());
  EXPECT_EQ(QImage(kept[0]).size(), QSize(8, 6)) << "the copy outlives the thumbnails";

  // a.3dp leaves the list; files of the user's lie beside its copy.
  const QString copyName = QFileInfo(kept[0]).fileName();
  const QString usersLookalike = folder + QLatin1Char('/') + QString(40, QLatin1Char('e')) + QStringLiteral(".png");
  const QString usersNote = folder + QStringLiteral("/note.txt");
  for (const QString& path : {usersLookalike, usersNote}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
  }
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), files.mid(1));
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), kept.mid(1));
  window->KeepRecentIcons();
  EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + copyName)) << "the copy of an unlisted project goes";
  EXPECT_TRUE(QFileInfo::exists(usersLookalike));
  EXPECT_TRUE(QFileInfo::exists(usersNote));
  EXPECT_EQ(StoredList("recentFileIcons"), kept.mid(1));

  // Settings reset at the end: nothing is copied.
  ASSERT_TRUE(WriteThumbnail(thumbnails));
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), files);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), icons);
  window->SetResetOnExit(true);
  window->KeepRecentIcons();
  window->SetResetOnExit(false);
  EXPECT_EQ(StoredList("recentFileIcons"), icons);
}

// A run that ends before its strip has written the thumbnail a recent
// project's icon names (stopped as soon as it opened) keeps the copy an
// earlier run made as that project's icon.
TEST_F(CfcAppMenus, ARecentProjectKeepsItsPictureThroughARunThatWroteNone) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const CacheFolderIn cache(root.path());
  const QString thumbnails = root.path() + QStringLiteral("/dn-work/thumbnails");
  ASSERT_TRUE(WriteThumbnail(thumbnails));
  const QStringList files{QStringLiteral("/projects/a.3dp")};
  const QStringList icons{thumbnails + QStringLiteral("/shot1.png")};
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), files);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), icons);
  window->KeepRecentIcons();
  const QString copy = StoredList("recentFileIcons").value(0);
  ASSERT_TRUE(copy.startsWith(root.path() + QStringLiteral("/cache/"))) << copy.toStdString();
  ASSERT_TRUE(QDir(root.path() + QStringLiteral("/dn-work")).removeRecursively());

  // The next run opens the project again (its icon names the thumbnail to
  // be written) and ends before it is written.
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), icons);
  window->KeepRecentIcons();
  EXPECT_EQ(StoredList("recentFileIcons"), QStringList{copy});
  EXPECT_EQ(QImage(copy).size(), QSize(8, 6)) << "the earlier copy went";
}

// Two recent projects of one name are told apart by their folders; a name
// of its own is shown alone.
TEST_F(CfcAppMenus, RecentProjectsOfOneNameShowTheirFolders) {
  const QStringList files{QStringLiteral("/home/ann/pots/Pot.3dp"), QStringLiteral("/home/ann/vases/Pot.3dp"),
                          QStringLiteral("/home/ann/Jug.3dp")};
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), files);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), QStringList{{}, {}, {}});
  window->UpdateRecentFileActions();
  EXPECT_EQ(window->GetRecentAction(0)->text(), QStringLiteral("Pot.3dp (/home/ann/pots)"));
  EXPECT_EQ(window->GetRecentAction(1)->text(), QStringLiteral("Pot.3dp (/home/ann/vases)"));
  EXPECT_EQ(window->GetRecentAction(2)->text(), QStringLiteral("Jug.3dp"));
  EXPECT_EQ(window->GetRecentAction(1)->data().toString(), files[1]);
}

TEST_F(CfcAppMenus, FileFiltersAndCommandLine) {
  EXPECT_EQ(window->GetProjectOpenFilter(), QStringLiteral("Capture Files (*.3dp *.dni);;All (*.*)"));
  EXPECT_EQ(window->GetProjectSaveFilter(), QStringLiteral("Capture Files (*.3dp);;All (*.*)"));
  EXPECT_EQ(window->GetImportFilter(),
            QStringLiteral("All Supported Object Formats(*.dni *.dnv *.obj);;Facetor Files(*.dni);;Pantrel "
                           "Files(*.dnv);;Rendmoor OBJ(*.obj);;All(*.*)"));
  EXPECT_EQ(window->GetImageFileFilter(),
            QStringLiteral("All Supported Image Formats(*.jpg *.jpeg *.tif *.tiff);;JPEG(*.jpg *.jpeg *.jpe);;Tagged "
                           "Image File Formats(*.tif *.tiff);;All(*.*)"));

  window->DispatchCommandLine(QStringList{QStringLiteral("ZelvoPindle")});
  EXPECT_TRUE(target->opened.empty() && target->photos.empty());
  window->DispatchCommandLine(QStringList{QStringLiteral("ZelvoPindle"), QStringLiteral("/p/house.3DP"),
                                          QStringLiteral("/p/run.scp"), QStringLiteral("/p/a.3dp"),
                                          QStringLiteral("/p/\u0436\u0438\u043b\u044c\u0451.jpg")});
  EXPECT_EQ(target->opened, (std::vector<QString>{QStringLiteral("/p/a.3dp")}));
  EXPECT_EQ(target->scripts, (std::vector<QString>{QStringLiteral("/p/run.scp")}));
  EXPECT_EQ(target->photos, (std::vector<QString>{QStringLiteral("/p/house.3DP"),
                                                  QStringLiteral("/p/\u0436\u0438\u043b\u044c\u0451.jpg")}))
      << "the comparison keeps case, and non-Latin paths keep their characters";
  EXPECT_EQ(target->deviceName, QStringLiteral("Camera Device"));
  EXPECT_DOUBLE_EQ(target->deviceValue, 49.1343);
}

}  // namespace
