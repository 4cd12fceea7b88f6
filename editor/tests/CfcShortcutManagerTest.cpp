/*
 * Checks the table of keyboard and mouse shortcuts: its default entries, the navigation presets
 * that rebind a few of them, and the round trip through the user's settings file. A new table
 * picks up what an earlier one saved in that INI file, so the fixture empties it before and after
 * each test. Without that, saved keys from one test would show up as changed defaults in the next.
 */
#include "QtTestSupport.h"

#include "editor/CfcShortcutManager.h"
#include "framework/qt/CdnApplication.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>

#include <map>
#include <set>

using namespace zp;

namespace {

class CfcShortcutTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    ClearFile();
  }
  void TearDown() override { ClearFile(); }
  static void ClearFile() {
    // The temporary QSettings writes the cleared state back when it is destroyed at the end of the
    // statement. Organization and name must match those the table saves under.
    QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT")
        .clear();
  }
  // Copies the texts keyed by id, so that whole tables can be compared and an unwanted change to
  // any entry shows.
  static std::map<std::int32_t, QString> Texts(const CfcShortcutManager& table) {
    std::map<std::int32_t, QString> texts;
    for (const auto& [id, entry] : table.GetTable())
      texts[id] = entry->GetText();
    return texts;
  }
};

TEST_F(CfcShortcutTableTest, DefaultTableHas71EntriesWithTheirKinds) {
  CfcShortcutManager table;
  EXPECT_EQ(table.GetCount(), 71u);
  for (std::int32_t missing : {0, 6, 7, 12, 13})
    EXPECT_EQ(table.GetShortcut(missing), nullptr) << missing;
  int privates = 0, fixed = 0;
  for (const auto& [id, entry] : table.GetTable()) {
    // A bool adds 0 or 1, so this counts the private entries.
    privates += entry->IsPrivate();
    fixed += entry->GetKind() == CdnShortcut::kFixed;
  }
  EXPECT_EQ(privates, 21);
  EXPECT_EQ(fixed, 5);
  EXPECT_FALSE(table.GetShortcut(2)->IsKeyboard());
  EXPECT_EQ(table.GetShortcut(2)->GetText(), "Alt+Left Click");
  EXPECT_EQ(table.GetShortcut(55)->GetText(), "Mouse Wheel");
  EXPECT_EQ(table.GetShortcut(3)->GetIcon(), table.GetShortcut(4)->GetIcon());
  EXPECT_EQ(table.GetShortcut(10)->GetDescription(), table.GetShortcut(11)->GetDescription());
  EXPECT_EQ(table.GetShortcut(1)->GetDescription(), "Pan the 3D view\n\nMiddle Click is always active to Pan");
  // Private "left"/"right" share keys with the listed read-only entries.
  EXPECT_EQ(table.GetShortcut(60)->GetText(), table.GetShortcut(46)->GetText());
  EXPECT_EQ(table.FindShortcutByText("Right")->GetId(), 45);
  std::set<QString> groups;
  for (const auto& [group, entries] : table.GetGroups())
    groups.insert(group);
  EXPECT_EQ(groups, (std::set<QString>{"Display", "Global", "Navigation", "Selection", "Tool"}));
  // A second fill adds nothing and resets no key.
  table.ClearShortcut(10);
  table.FillDefaults();
  EXPECT_EQ(table.GetCount(), 71u);
  EXPECT_EQ(table.GetShortcut(10)->GetText(), "");
}

TEST_F(CfcShortcutTableTest, NavigationPresetsRebindPanOrbitAndDolly) {
  // A row lists only the differences from a fresh table. Presets 1, 9 and -1 change no key, yet
  // their number is still recorded.
  struct Case {
    std::int32_t preset;
    std::map<std::int32_t, QString> changed;  // every other text stays
  } cases[] = {
      {0, {{1, "Ctrl+Shift+Left Click"}}},
      {1, {}},
      {2, {{4, "Alt+Right Click"}, {5, ""}}},
      {3, {{2, "Alt+Middle Click"}, {1, ""}, {4, "Ctrl+Alt+Middle Click"}}},
      {9, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    CfcShortcutManager table;
    auto expected = Texts(table);
    for (const auto& [id, text] : c.changed)
      expected[id] = text;
    table.SelectNavigationPreset(c.preset);
    EXPECT_EQ(Texts(table), expected) << "preset " << c.preset;
    EXPECT_EQ(table.GetNavigationPreset(), c.preset);
    // Defaults never change.
    EXPECT_EQ(table.GetShortcut(1)->GetDefaultText(), "Alt+Middle Click");
  }
}

TEST_F(CfcShortcutTableTest, SavedKeysComeBackInTheNextTable) {
  {
    // The inner block destroys this table before the file is read, so the next one can get the
    // keys only from disk.
    CfcShortcutManager table;
    table.SelectNavigationPreset(3);
    table.Save();
  }
  QSettings file(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), "ADT_SHORTCUT");
  // One key more than the table's 71 entries.
  EXPECT_EQ(file.allKeys().size(), 72);
  CfcShortcutManager reloaded;
  // An empty text is a saved value too and must not fall back to the default "Alt+Middle Click".
  EXPECT_EQ(reloaded.GetShortcut(1)->GetText(), "");
  EXPECT_EQ(reloaded.GetShortcut(2)->GetText(), "Alt+Middle Click");
  EXPECT_EQ(reloaded.GetShortcut(50)->GetText(), "Esc");
}

}  // namespace
