// Menus, actions and direct-mode tool buttons against a command target.
#include "QtTestSupport.h"

#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQMenus.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {
class TestTarget : public CdnCommandWidget {
public:
  bool ExecuteCommand(std::int32_t id, std::int32_t parameter) override {
    executed.push_back({id, parameter});
    return true;
  }
  bool IsCommandEnabled(std::int32_t id, std::int32_t) override { return enabled[id]; }
  bool IsCommandChecked(std::int32_t id, std::int32_t) override { return checked[id]; }
  QString GetDisabledReason(std::int32_t id, std::int32_t) override { return reasons[id]; }
  void RegisterCommands() override {}
  void OnUpdateCommandWidget() override {}
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}

  std::map<std::int32_t, bool> enabled, checked;
  std::map<std::int32_t, QString> reasons;
  std::vector<std::pair<std::int32_t, std::int32_t>> executed;
};

class CommandMenus : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    app = std::make_unique<TestApplication>();
  }
  std::unique_ptr<TestApplication> app;
  TestTarget target;
};

TEST_F(CommandMenus, ActionExecutesOnlyAnEnabledCommand) {
  target.enabled[100150] = false;
  CdnQAction action("Undo", nullptr, &target, 100150, 4);
  EXPECT_FALSE(action.isEnabled());
  action.setEnabled(true);  // as after its menu closed
  action.trigger();         // a shortcut
  EXPECT_TRUE(target.executed.empty());
  target.enabled[100150] = true;
  action.trigger();
  ASSERT_EQ(target.executed.size(), 1u);
  EXPECT_EQ(target.executed[0], std::make_pair(100150, 4));
}

// A disabled entry shows why as its tool tip in the menu; enabled again it
// drops the reason and keeps a tool tip set by its owner otherwise.
TEST_F(CommandMenus, DisabledEntryShowsItsReason) {
  target.enabled = {{1, false}, {2, false}};
  target.reasons[1] = QStringLiteral("Offline: needs the service.");
  QWidget host;
  CdnQMenu menu("Photo", &host, nullptr, -1);
  auto* why = new CdnQAction("Stitch", &menu, &target, 1, -1);
  auto* plain = new CdnQAction("Other", &menu, &target, 2, -1);
  plain->setToolTip(QStringLiteral("its own tip"));
  menu.AddAction(why);
  menu.AddAction(plain);
  EXPECT_FALSE(why->isEnabled());
  EXPECT_EQ(why->toolTip(), QStringLiteral("Offline: needs the service."));
  EXPECT_EQ(why->statusTip(), QStringLiteral("Offline: needs the service."));
  EXPECT_TRUE(menu.toolTipsVisible());
  emit menu.aboutToShow();
  EXPECT_EQ(plain->toolTip(), QStringLiteral("its own tip"));

  target.enabled[1] = true;
  emit menu.aboutToShow();
  EXPECT_TRUE(why->isEnabled());
  EXPECT_EQ(why->toolTip(), QStringLiteral("Stitch"));  // Qt's default: the text
  EXPECT_TRUE(why->statusTip().isEmpty());
}

TEST_F(CommandMenus, UnboundActionIsLeftAlone) {
  CdnQAction action("Plain", nullptr, nullptr, -1, -1);
  action.setEnabled(false);
  action.RefreshState();
  EXPECT_FALSE(action.isEnabled());
  action.trigger();
  EXPECT_TRUE(target.executed.empty());
}

TEST_F(CommandMenus, MenuFollowsItsActionsAndReopensEnabled) {
  target.enabled = {{1, false}, {2, false}};
  target.checked[2] = true;
  QWidget host;
  CdnQMenu menu("Edit", &host, nullptr, -1);
  auto* a1 = new CdnQAction("a1", &menu, &target, 1, -1);
  auto* a2 = new CdnQAction("a2", &menu, &target, 2, -1);
  a2->setCheckable(true);
  menu.AddAction(a1);
  menu.AddAction(a2);

  emit menu.aboutToShow();
  EXPECT_FALSE(a1->isEnabled());
  EXPECT_FALSE(a2->isEnabled());
  EXPECT_TRUE(a2->isChecked());
  EXPECT_FALSE(menu.isEnabled()) << "no enabled entry";

  emit menu.aboutToHide();
  EXPECT_TRUE(a1->isEnabled());
  EXPECT_TRUE(a2->isEnabled());

  target.enabled[2] = true;
  emit menu.aboutToShow();
  EXPECT_TRUE(menu.isEnabled());
  EXPECT_TRUE(a2->isEnabled());
}

TEST_F(CommandMenus, MenuInTheMenuBarStaysEnabled) {
  target.enabled[1] = false;
  QMenuBar bar;
  auto* menu = new CdnQMenu("File", &bar, nullptr, -1);
  menu->AddAction(new CdnQAction("a", menu, &target, 1, -1));
  bar.addMenu(menu);
  emit menu->aboutToShow();
  EXPECT_TRUE(menu->isEnabled());
}

TEST_F(CommandMenus, SubMenuWithDisabledCommandEndsDisabled) {
  target.enabled = {{1, true}, {50, false}};
  QWidget host;
  CdnQMenu menu("Top", &host, nullptr, -1);
  auto* sub = new CdnQMenu("Sub", &menu, &target, 50);
  sub->AddAction(new CdnQAction("a", sub, &target, 1, -1));
  menu.AddMenu(sub);
  auto* other = new CdnQAction("b", &menu, &target, 1, -1);
  menu.AddAction(other);
  emit menu.aboutToShow();
  EXPECT_FALSE(sub->isEnabled());
  EXPECT_FALSE(sub->menuAction()->isEnabled());
  EXPECT_TRUE(menu.isEnabled());
  emit menu.aboutToHide();
  EXPECT_TRUE(sub->isEnabled());
}

TEST_F(CommandMenus, DirectToolButtonTakesTheTargetsStateAtTheIdleTick) {
  target.enabled[100103] = true;
  target.checked[100103] = false;
  CdnQToolButton button;
  button.SetCommandTarget(&target, 100103, -1);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button) || !HasDisplay());

  button.click();  // toggles the button on
  ASSERT_EQ(target.executed.size(), 1u);
  EXPECT_TRUE(button.isChecked());
  EXPECT_TRUE(CdnApplication::GetIdleTimer()->isActive());
  // The target says unchecked and disabled: the next idle tick corrects it.
  target.enabled[100103] = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isChecked() && !button.isEnabled(); }));
  EXPECT_EQ(target.executed.size(), 1u);
}

TEST_F(CommandMenus, HiddenDirectToolButtonIsNotRefreshed) {
  target.enabled[7] = false;
  CdnQToolButton button;
  button.SetCommandTarget(&target, 7, -1);
  CdnApplication::RestartIdleTimer();
  QTimer* idle = CdnApplication::GetIdleTimer();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !idle->isActive(); }));
  EXPECT_TRUE(button.isEnabled());
}

class TestPanel : public CkvSubWidget {
public:
  using CkvSubWidget::CkvSubWidget;
  void BindCommands() override { ++binds; }
  int binds = 0;
};

TEST_F(CommandMenus, PopupPanelClosedAwayFromItsButtonUnchecksIt) {
  CdnQToolButton button;
  TestPanel panel(&button);
  panel.resize(60, 40);
  button.SetPopupPanel(&panel);
  EXPECT_FALSE(panel.isVisible());
  button.click();
  EXPECT_TRUE(button.isChecked());
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.binds, 1);
  panel.close();  // a click outside the popup
  EXPECT_FALSE(button.isChecked());
  EXPECT_FALSE(panel.isVisible());
}

class ScriptedBrowseButton : public CdnQBrowseButton {
public:
  QString answer;

protected:
  QString ChoosePath() override { return answer; }
};

TEST_F(CommandMenus, BrowseButtonAppendsItsSuffixCaseSensitively) {
  struct Case {
    const char* chosen;
    const char* result;
  };
  const Case cases[] = {
      {"/data/movie", "/data/movie.avi"},
      {"/data/movie.avi", "/data/movie.avi"},
      {"/data/movie.AVI", "/data/movie.AVI.avi"},
  };
  for (const Case& c : cases) {
    ScriptedBrowseButton browse;
    QLineEdit edit;
    browse.targetLineEdit = &edit;
    browse.suffix = ".avi";
    browse.answer = c.chosen;
    browse.click();
    EXPECT_EQ(edit.text(), c.result) << c.chosen;
  }
}

TEST_F(CommandMenus, BrowseButtonFillsAComboBoxOrNothingWhenCancelled) {
  ScriptedBrowseButton browse;
  QComboBox combo;
  combo.addItem("first");
  browse.targetComboBox = &combo;
  browse.kind = CdnQBrowseButton::kFolder;
  browse.answer = "/data/folder";
  browse.click();
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.currentText(), "/data/folder");
  browse.answer.clear();
  browse.click();
  EXPECT_EQ(combo.count(), 2);
}

TEST_F(CommandMenus, BrowseButtonSendsThroughABoundLineEditOnce) {
  app->part.Command(3000).text = QString("");
  CdnQLineEdit edit;
  edit.RegisterCommand(3000, 0, -1);
  ScriptedBrowseButton browse;
  browse.targetLineEdit = &edit;
  browse.answer = "/data/out.obj";
  browse.click();
  ASSERT_EQ(app->part.executed.size(), 1u);
  EXPECT_EQ(app->part.executed[0].GetText().ToQString(), "/data/out.obj");
}
}  // namespace
