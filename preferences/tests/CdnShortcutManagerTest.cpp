/*
 * Exercises the shortcut table through a ten-entry subclass of CdnShortcutManager: who keeps a
 * text that two entries want, which tool events match, how actions follow their entries, and what
 * is saved and loaded. Tests call TestApp() before they build a table. A message box is answered
 * by PressInBox, which has to be set up before the call that opens the box. The file tests share
 * the ADT_SHORTCUT file of the application's organization, so they clear it at both ends and put
 * back folder modes they change.
 */
#include "QtTestSupport.h"

#include "framework/CdnTool.h"
#include "framework/qt/CdnApplication.h"
#include "preferences/CdnShortcutManager.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <unistd.h>

using namespace zp;

namespace {

// A few entries of each kind, as the editor's table has them.
class SmallShortcutTable : public CdnShortcutManager {
public:
  // A virtual call made while the base class is being constructed would not reach this override,
  // so the table is filled from here.
  SmallShortcutTable() { FillDefaults(); }
  // The order and the overlaps matter to the tests. Right is held by private entry 61 and fixed
  // entry 45, and the navigation entries are added as 45, 1, 2. An empty group on a private entry
  // comes back as "Private".
  void FillDefaults() override {
    AddShortcut(50, "Escape", "Esc", "", "", "", CdnShortcut::kPrivate);
    AddShortcut(61, "right", "Right", "", "", "", CdnShortcut::kPrivate);
    AddShortcut(53, "Plus", "+", "", "", "", CdnShortcut::kPrivate);
    AddShortcut(8, "Create Capture", "Ctrl+N", "Global", "", "", CdnShortcut::kFixed);
    AddShortcut(10, "Save", "Ctrl+S", "Global", "", "", CdnShortcut::kEditable);
    AddShortcut(11, "Save As...", "Ctrl+Alt+S", "Global", "", "", CdnShortcut::kEditable);
    AddShortcut(45, "Next Photo", "Right", "Navigation", "", "", CdnShortcut::kFixed);
    AddShortcut(1, "Pan", "Alt+Middle Click", "Navigation", "", "", CdnShortcut::kEditable);
    AddShortcut(2, "Orbit", "Alt+Left Click", "Navigation", "", "", CdnShortcut::kEditable);
    AddShortcut(30, "Select Points", "", "Selection", "", "", CdnShortcut::kEditable);
  }
};

// Key 0 stands for an event without a key, as the mouse cases use it.
CdnToolEvent ShortcutEvent(std::uint32_t flags, std::int32_t key = 0) {
  CdnToolEvent event(nullptr, flags, 0, 0);
  event.key = key;
  return event;
}

void ClearShortcutFile() {
  // The temporary QSettings is destroyed at the end of the statement, which writes the cleared
  // state to disk.
  QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT")
      .clear();
}

// The tests read the returned number as the count of boxes answered. A modal widget that is not a
// message box is declined with false. Title and text are copied before the click, because the
// click closes the box, and seen must outlive the answer. The button has to be one the box offers.
std::shared_ptr<int> PressInBox(QMessageBox::StandardButton button, QString* seen = nullptr) {
  return AnswerModal([button, seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    if (seen) *seen = box->windowTitle() + "|" + box->text();
    box->button(button)->click();
    return true;
  });
}

TEST(CdnShortcutManager, EntriesKeepKindGroupAndKeyboardFlag) {
  TestApp();
  SmallShortcutTable table;
  EXPECT_EQ(table.GetCount(), 10u);
  EXPECT_EQ(table.GetShortcut(50)->GetGroup(), "Private");
  EXPECT_TRUE(table.GetShortcut(1)->GetText() == "Alt+Middle Click");
  EXPECT_FALSE(table.GetShortcut(1)->IsKeyboard());
  EXPECT_TRUE(table.GetShortcut(10)->IsKeyboard());
  EXPECT_EQ(table.GetShortcut(6), nullptr);
  // A second fill changes nothing; private entries are not listed.
  table.SetShortcut(10, "Ctrl+Shift+S", true);
  // Entries that exist keep the text they were given; a fill that wrote defaults again would bring
  // back Ctrl+S.
  table.FillDefaults();
  EXPECT_EQ(table.GetShortcut(10)->GetText(), "Ctrl+Shift+S");
  EXPECT_EQ(table.GetGroups().count("Private"), 0u);
  ASSERT_EQ(table.GetGroups().at("Navigation").size(), 3u);
  // A group lists its entries in the order they were added, not by id: 45 comes before 1 and 2.
  EXPECT_EQ(table.GetGroups().at("Navigation")[0]->GetId(), 45);
  // The lower id wins among equal texts; the flag stays after a new text.
  EXPECT_EQ(table.FindShortcutByText("Right")->GetId(), 45);
  // Entry 1 began with a mouse text, and that decides the flag for good, even once its text names
  // a key.
  table.GetShortcut(1)->SetText("Ctrl+K");
  EXPECT_FALSE(table.GetShortcut(1)->IsKeyboard());
  EXPECT_EQ(CdnShortcut::MouseButtonText(4), "");
}

TEST(CdnShortcutManager, FixedAndPrivateHoldersKeepTheirText) {
  TestApp();
  SmallShortcutTable table;
  // Ctrl+N is held by fixed entry 8, Esc and + by private ones, Right by one of each kind. Nothing
  // is set up to answer a box, so the refusal has to come without a question.
  for (const char* text : {"Ctrl+N", "Right", "Esc", "+"}) {
    EXPECT_FALSE(table.SetShortcut(11, text, false)) << text;
    EXPECT_EQ(table.GetShortcut(11)->GetText(), "Ctrl+Alt+S") << text;
  }
  EXPECT_EQ(table.GetShortcut(8)->GetText(), "Ctrl+N");
  // An id without an entry is refused as well.
  EXPECT_FALSE(table.SetShortcut(99, "F9", false));
  EXPECT_TRUE(table.SetShortcut(10, "Ctrl+S", false));  // its own text
  EXPECT_TRUE(table.SetShortcut(30, "F7", false));
  EXPECT_EQ(table.GetShortcut(30)->GetText(), "F7");
}

TEST(CdnShortcutManager, EditableHolderLosesItsTextOnlyAfterConfirmation) {
  TestApp();
  SmallShortcutTable table;
  QString seen;
  // Set up first because SetShortcut does not return until its box has been answered.
  auto cancelled = PressInBox(QMessageBox::Cancel, &seen);
  EXPECT_FALSE(table.SetShortcut(11, "Ctrl+S", false));
  EXPECT_EQ(*cancelled, 1);
  EXPECT_EQ(seen,
            "Shortcut Erase Confirmation|You are going to erase the shortcut for :<br><center>Save (Global)</center>");
  // Cancel leaves both sides alone: the holder keeps its text and entry 11 its old one.
  EXPECT_EQ(table.GetShortcut(10)->GetText(), "Ctrl+S");
  EXPECT_EQ(table.GetShortcut(11)->GetText(), "Ctrl+Alt+S");

  auto accepted = PressInBox(QMessageBox::Ok);
  EXPECT_TRUE(table.SetShortcut(11, "Ctrl+S", false));
  EXPECT_EQ(*accepted, 1);
  // After Ok the text moves: the former holder ends up empty, so two editable entries do not share
  // it.
  EXPECT_EQ(table.GetShortcut(10)->GetText(), "");
  EXPECT_EQ(table.GetShortcut(11)->GetText(), "Ctrl+S");
}

TEST(CdnShortcutManager, QuietNavigationAssignmentAsksNothing) {
  TestApp();
  SmallShortcutTable table;
  // With true as the last argument the holder is emptied without a box; with false the same
  // conflict would wait for an answer.
  EXPECT_TRUE(table.SetShortcut(2, "Alt+Middle Click", true));
  EXPECT_EQ(table.GetShortcut(1)->GetText(), "");
  EXPECT_EQ(table.GetShortcut(2)->GetText(), "Alt+Middle Click");
}

TEST(CdnShortcutManager, MatchNeedsExactModifiersAndButtonsOrKey) {
  TestApp();
  SmallShortcutTable table;
  // Modifiers and buttons must equal those of the text exactly, so one too many fails just like
  // one too few. An id without an entry matches the bare event, while an entry with an empty text
  // does not match the key tried.
  struct Case {
    const char* what;
    std::int32_t id;
    std::uint32_t flags;
    std::int32_t key;
    bool matches;
  } cases[] = {
      {"id without entry", 99, 0, 0, true},
      {"alt left", 2, kToolAlt | kToolLeftButton, 0, true},
      {"alt shift left", 2, kToolAlt | kToolShift | kToolLeftButton, 0, false},
      {"alt left and right", 2, kToolAlt | kToolLeftButton | kToolRightButton, 0, false},
      {"left without alt", 2, kToolLeftButton, 0, false},
      {"alt middle", 1, kToolAlt | kToolMiddleButton, 0, true},
      {"ctrl s", 10, kToolCtrl, Qt::Key_S, true},
      {"s alone", 10, 0, Qt::Key_S, false},
      {"ctrl alt s", 11, kToolCtrl | kToolAlt, Qt::Key_S, true},
      {"escape", 50, 0, Qt::Key_Escape, true},
      {"plus never matches a key", 53, 0, Qt::Key_Plus, false},
      {"empty text", 30, 0, Qt::Key_A, false},
  };
  for (const Case& c : cases) {
    // Both functions must agree on each case, so a change to one of them has to be made to the
    // other.
    EXPECT_EQ(table.Match(ShortcutEvent(c.flags, c.key), c.id), c.matches) << c.what;
    EXPECT_EQ(table.MatchesEvent(ShortcutEvent(c.flags, c.key), c.id), c.matches) << c.what;
  }
}

TEST(CdnShortcutManager, ActionsFollowTheirEntries) {
  TestApp();
  SmallShortcutTable table;
  QObject owner;
  // Comes before GetAction, as the owner becomes the parent of the actions. owner is declared
  // after table, so it is destroyed first and takes its actions with it.
  table.SetActionOwner(&owner, nullptr);
  EXPECT_EQ(table.GetAction(6, -1, -1), nullptr);
  QAction* save = table.GetAction(10, 5, -1);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->parent(), &owner);
  EXPECT_EQ(save->text(), "Save");
  EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
  // One action exists per entry: a second request returns the first one, even with other
  // arguments.
  EXPECT_EQ(table.GetAction(10, 7, 2), save);
  QAction* orbit = table.GetAction(2, -1, -1);
  // A mouse text cannot be a QKeySequence, so it is shown in brackets in the action's text and the
  // shortcut stays empty.
  EXPECT_EQ(orbit->text(), "Orbit (Alt+Left Click)");
  EXPECT_TRUE(orbit->shortcut().isEmpty());
  // The action already handed out changes too; its brackets remain with nothing in them.
  table.ClearShortcut(2);
  EXPECT_EQ(orbit->text(), "Orbit ()");
  table.SetShortcut(2, "Ctrl+Left Click", false);
  EXPECT_EQ(orbit->text(), "Orbit (Ctrl+Left Click)");
  table.ClearShortcut(10);
  EXPECT_TRUE(save->shortcut().isEmpty());
}

TEST(CdnShortcutManager, SavedTextsComeBackOnLoad) {
  TestApp();
  ClearShortcutFile();
  {
    SmallShortcutTable table;
    table.Load();  // no file: the defaults stay
    EXPECT_EQ(table.GetShortcut(10)->GetText(), "Ctrl+S");
    table.SetShortcut(30, "F7", false);
    // Clears a text that has a default, so the load has to bring back the emptiness and not the
    // default.
    table.ClearShortcut(2);
    EXPECT_EQ(table.Save(), QString()) << "written: nothing to tell";
  }
  QSettings file(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT");
  // Ten entries plus firstUse make 11, so private and fixed entries are written too, under their
  // names.
  EXPECT_EQ(file.allKeys().size(), 11) << file.fileName().toStdString();
  EXPECT_TRUE(file.value("firstUse").toBool());
  EXPECT_EQ(file.value("Escape").toString(), "Esc");
  // The removal is synced to disk before the second table loads.
  file.remove("Save");
  file.sync();
  SmallShortcutTable second;
  second.Load();
  EXPECT_EQ(second.GetShortcut(30)->GetText(), "F7");
  EXPECT_EQ(second.GetShortcut(2)->GetText(), "");
  // A file without this key empties the entry, whereas no file at all leaves the default Ctrl+S.
  EXPECT_EQ(second.GetShortcut(10)->GetText(), "");  // missing key
  EXPECT_EQ(second.GetShortcut(50)->GetText(), "Esc");
  ClearShortcutFile();
}

// Saving keeps a damaged shortcut file as it is and writes nothing through a
// link in a folder the group may write in.
TEST(CdnShortcutManager, SavingKeepsADamagedFileAndALinksTarget) {
  TestApp();
  ClearShortcutFile();
  // Asking QSettings for the name makes the test write to the same file the table uses.
  const QString path =
      QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT")
          .fileName();
  QFile::remove(path);
  // The first two lines are valid settings; the group line without its bracket is what makes the
  // file damaged.
  const QByteArray damaged("firstUse=true\nSave=Ctrl+S\n[unclosed\n");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  SmallShortcutTable table;
  // Save tells its outcome by text: empty when written, else the problem with the file's name in
  // native form.
  const QString damagedProblem = table.Save();
  EXPECT_TRUE(damagedProblem.contains(QDir::toNativeSeparators(path))) << damagedProblem.toStdString();
  EXPECT_TRUE(damagedProblem.contains(QStringLiteral("damaged"))) << damagedProblem.toStdString();
  QFile read(path);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(read.readAll(), damaged);
  read.close();
  // Checked because the link made below needs the name to be free.
  ASSERT_TRUE(QFile::remove(path));

  const QString target = path + QStringLiteral(".target");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Notes]\nmine=1\n");
  }
  ASSERT_TRUE(QFile::link(target, path));
  const QString folder = QFileInfo(path).path();
  // Other tests use the same folder, so its mode is remembered and put back right after the save.
  // Only the group bits are added to it.
  const QFileDevice::Permissions held = QFile::permissions(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, held | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
  const QString linkProblem = table.Save();
  QFile::setPermissions(folder, held);
  EXPECT_TRUE(linkProblem.contains(QDir::toNativeSeparators(path))) << linkProblem.toStdString();
  EXPECT_TRUE(linkProblem.contains(QStringLiteral("another user"))) << linkProblem.toStdString();
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("[Notes]\nmine=1\n"));
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  // Removing a link leaves its target, hence two removals. Both come before ClearShortcutFile, so
  // that it does not work through the link.
  QFile::remove(path);
  QFile::remove(target);
  ClearShortcutFile();
}

// Shortcuts another user may have written (their file at the name, when run
// by root) are neither loaded nor saved over: the save says so by name and
// the file keeps its bytes.
TEST(CdnShortcutManager, AnotherUsersShortcutFileIsNeitherLoadedNorWritten) {
  // The skip leaves the test at once, before the shared file is touched.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TestApp();
  ClearShortcutFile();
  const QString path =
      QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT")
          .fileName();
  QFile::remove(path);
  // Ctrl+Q differs from the default Ctrl+S, so the text of entry 10 tells whether the file was
  // loaded.
  const QByteArray theirs("firstUse=true\nSave=Ctrl+Q\n");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(theirs);
  }
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
  SmallShortcutTable table;
  table.Load();
  EXPECT_EQ(table.GetShortcut(10)->GetText(), "Ctrl+S");
  const QString problem = table.Save();
  EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(path))) << problem.toStdString();
  EXPECT_TRUE(problem.contains(QStringLiteral("belongs to another user"))) << problem.toStdString();
  QFile read(path);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(read.readAll(), theirs);
  read.close();
  // Removed before the clearing, so that what ClearShortcutFile leaves behind is the user's own
  // and not a file of the other user.
  QFile::remove(path);
  ClearShortcutFile();
}

}  // namespace
