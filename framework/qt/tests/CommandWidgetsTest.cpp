// Command-bound widgets against a scripted data server: one execute per user
// change, refreshes never echo a value back, unanswered commands disable and
// clear.
#include "QtTestSupport.h"

#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQToolButton.h"
#include "framework/qt/CdnQValueWidgets.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Two separate ids, so a test can refresh the value a widget shows apart from the named list a
// combo box is filled from.
constexpr std::int32_t kCommand = 2000117;
constexpr std::int32_t kChoices = 2000118;

// Each test scripts replies through State(), registers a widget, then checks both what the widget
// shows and how many commands it sent. A test that changes the script afterwards calls
// KernelRefresh() before it looks at the widget again.
class CommandWidgets : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made, and nothing else in the
    // fixture sees to that, so this call comes first.
    TestApp();
    app = std::make_unique<TestApplication>();
  }
  // The widgets are locals of the test bodies, so they are already destroyed when the application
  // goes here.
  void TearDown() override { app.reset(); }

  // Returns a reference, so tests edit the script in place. Ask for it again after states.clear()
  // instead of keeping the reference.
  TestCommandState& State(std::int32_t id = kCommand) { return app->part.Command(id); }
  // The count runs through the whole test and is not reset, so an unchanged number after a refresh
  // means that nothing was echoed.
  std::size_t Executed() const { return app->part.executed.size(); }
  // Needs at least one executed command. The tests therefore use ASSERT on Executed() first, which
  // ends the test before back() could meet an empty list.
  const CdnDataControl& Last() const { return app->part.executed.back(); }
  // The kernel side announces a change of the command.
  void KernelRefresh(std::int32_t id = kCommand, std::uint32_t flags = kRefreshAll) {
    app->dataServer.Refresh(id, flags);
  }

  std::unique_ptr<TestApplication> app;
};

TEST_F(CommandWidgets, ComboBoxShowsNamedChoicesAndSendsTheChosenValue) {
  // The values 1 and 3 leave a gap so that value and index cannot be confused: choice 3 has to
  // select index 1.
  State(kChoices).named = {{1, "Low"}, {3, "High"}};
  State().choice = 3;
  CdnQComboBox combo;
  combo.RegisterCommand(kCommand, kChoices, -1, -1);
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), "Low");
  EXPECT_EQ(combo.itemText(1), "High");
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(Executed(), 0u);

  combo.setCurrentIndex(0);  // the user's choice
  ASSERT_EQ(Executed(), 1u);
  EXPECT_TRUE(Last().HasChoice());
  EXPECT_EQ(Last().GetIntValue(), 1);

  // The box now stands at index 0. Answering 3 forces the refresh to move it back to index 1, and
  // that change of index is the one which must not be sent.
  State().choice = 3;
  KernelRefresh();
  // Refilling the list must replace the two entries instead of appending to them, and must keep
  // the selection.
  KernelRefresh(kChoices, kRefreshList);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(Executed(), 1u) << "a refresh must not echo the value back";
}

TEST_F(CommandWidgets, ComboBoxChoiceOutsideTheValueListIsAnIndex) {
  State(kChoices).named = {{10, "a"}, {20, "b"}, {30, "c"}};
  // 2 is not among the values 10, 20 and 30, so it is taken as a position and selects "c".
  State().choice = 2;
  CdnQComboBox combo;
  combo.RegisterCommand(kCommand, kChoices, -1, -1);
  EXPECT_EQ(combo.currentIndex(), 2);
  // 7 is neither a listed value nor a position from 0 to 2, which leaves the box without a
  // selection.
  State().choice = 7;
  KernelRefresh();
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, UnregisteredComboBoxNeverSends) {
  CdnQComboBox combo;
  combo.AddChoice(1, "one");
  combo.AddChoice(2, "two");
  // A real change of selection, but without RegisterCommand() there is no command to send it
  // under.
  combo.setCurrentIndex(1);
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, UnansweredCommandsDisableAndClear) {
  // Nothing registered under the ids: every query comes back unanswered.
  CdnQComboBox combo;
  // The entry goes in before registration, so a count of 0 proves that the widget was cleared and
  // not merely never filled.
  combo.AddChoice(1, "stale");
  combo.RegisterCommand(kCommand, kChoices, -1, -1);
  EXPECT_FALSE(combo.isEnabled());
  EXPECT_EQ(combo.count(), 0);

  CdnQSpinBox spin;
  // 5 differs from the spin box's initial 0, so the 0 expected below can only come from clearing.
  spin.setValue(5);
  spin.RegisterCommand(kCommand, 0, -1);
  EXPECT_FALSE(spin.isEnabled());
  EXPECT_EQ(spin.value(), 0);

  CdnQLabel label;
  label.setText("stale");
  label.RegisterCommand(kCommand, 0, -1);
  EXPECT_FALSE(label.isEnabled());
  EXPECT_TRUE(label.text().isEmpty());
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, SpinBoxSendsEachChangeOnce) {
  State().intValue = 5;
  CdnQSpinBox spin;
  spin.RegisterCommand(kCommand, 0, -1);
  EXPECT_EQ(spin.value(), 5);

  // Qt emits this signal on Return or loss of focus even if nothing was edited, so the widget must
  // compare values before it sends.
  emit spin.editingFinished();
  EXPECT_EQ(Executed(), 0u) << "unchanged value";

  spin.setValue(7);
  emit spin.editingFinished();
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetIntValue(), 7);
  // Finishing again with 7 still in place adds nothing: the value already sent counts as the
  // unchanged one.
  emit spin.editingFinished();
  EXPECT_EQ(Executed(), 1u);

  State().intValue = 9;
  KernelRefresh();
  EXPECT_EQ(spin.value(), 9);
  EXPECT_EQ(Executed(), 1u);

  // A step sends at once, without editingFinished: 9 becomes 10 and the count goes from 1 to 2.
  spin.stepBy(1);
  ASSERT_EQ(Executed(), 2u);
  EXPECT_EQ(Last().GetIntValue(), 10);
}

TEST_F(CommandWidgets, DoubleSpinBoxSendsRealValues) {
  State().doubleValue = 1.5;
  CdnQSpinBoxDouble spin;
  spin.RegisterCommand(kCommand, 0, -1);
  EXPECT_DOUBLE_EQ(spin.value(), 1.5);
  spin.setValue(2.25);
  emit spin.editingFinished();
  ASSERT_EQ(Executed(), 1u);
  // The value has to travel as a real number; as an integer, 2.25 would lose its fraction.
  EXPECT_TRUE(Last().HasDoubleValue());
  EXPECT_DOUBLE_EQ(Last().GetDoubleValue(), 2.25);
  State().doubleValue = 3.0;
  KernelRefresh();
  EXPECT_EQ(Executed(), 1u);
}

TEST_F(CommandWidgets, DraggingASpinBoxUpwardRaisesItByOneStepAPixel) {
  State().intValue = 100;
  CdnQSpinBox spin;
  spin.setSingleStep(2);
  spin.RegisterCommand(kCommand, 0, -1);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 20), QPointF(5, 20), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&spin, &press);
  // Taken after the press, so the comparison below covers the move alone.
  const std::size_t before = Executed();
  // Moving from y 20 to y 15 is five pixels up, as y grows downward. Five steps of 2 raise 100 to
  // 110. A move event names no button as its cause, only the left one as held down.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 15), QPointF(5, 15), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&spin, &move);
  EXPECT_EQ(spin.value(), 110);
  ASSERT_EQ(Executed(), before + 1);
  EXPECT_EQ(Last().GetIntValue(), 110);
}

TEST_F(CommandWidgets, CheckBoxSendsUserClicksOnly) {
  State().checked = false;
  CdnQCheckBox box;
  box.RegisterCommand(kCommand, 0, -1);
  EXPECT_EQ(box.checkState(), Qt::Unchecked);
  box.click();
  ASSERT_EQ(Executed(), 1u);
  EXPECT_TRUE(Last().IsChecked());
  // The click left the box checked, so this refresh really flips it, and an echo would show up as
  // a second command.
  State().checked = false;
  KernelRefresh();
  EXPECT_EQ(box.checkState(), Qt::Unchecked);
  EXPECT_EQ(Executed(), 1u);
}

TEST_F(CommandWidgets, GroupBoxIsUncheckedWhenItsCommandIsUnanswered) {
  State().checked = true;
  CdnQGroupBox group;
  // QGroupBox ignores setChecked() while it is not checkable, so this has to precede registration.
  group.setCheckable(true);
  group.RegisterCommand(kCommand, 0, -1);
  EXPECT_TRUE(group.isChecked());
  // The scripted checked stays true; only the missing answer can uncheck the group.
  State().answered = false;
  KernelRefresh();
  EXPECT_FALSE(group.isChecked());
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, LineEditShowsEachValueKind) {
  struct Case {
    const char* name;
    std::function<void(TestCommandState&)> script;
    const char* shown;
  };
  const Case cases[] = {
      {"integer", [](TestCommandState& s) { s.intValue = 42; }, "42"},
      {"real", [](TestCommandState& s) { s.doubleValue = 1.0 / 3.0; }, "0.333333"},
      {"text", [](TestCommandState& s) { s.text = QString("abc"); }, "abc"},
      {"none", [](TestCommandState&) {}, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's script, so that its value, such as the integer 42, cannot show
    // through in the next one.
    app->part.states.clear();
    c.script(State());
    CdnQLineEdit edit;
    edit.RegisterCommand(kCommand, 0, -1);
    EXPECT_EQ(edit.text(), c.shown);
    KernelRefresh();
    EXPECT_EQ(edit.text(), c.shown);
  }
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, EditableLineEditSendsOncePerEdit) {
  State().intValue = 3;
  CdnQLineEdit edit;
  edit.RegisterCommand(kCommand, 0, -1);
  edit.setText("17");
  EXPECT_EQ(Executed(), 0u) << "typing alone sends nothing";
  // The first signal sends 17 and the second must find nothing left to send, although both end the
  // same edit.
  emit edit.returnPressed();
  emit edit.editingFinished();  // a Return press emits both
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetIntValue(), 17);
}

TEST_F(CommandWidgets, ReadOnlyLineEditSendsTextPutIntoIt) {
  State().text = QString("/old");
  State().readOnly = true;
  CdnQLineEdit edit;
  edit.RegisterCommand(kCommand, 0, -1);
  EXPECT_TRUE(edit.isReadOnly());
  KernelRefresh();
  EXPECT_EQ(Executed(), 0u);
  // The refresh above also puts text into the field. Only text set from outside counts as a change
  // here, since nobody can type into a read-only field.
  edit.setText("/new/path");
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetText().ToQString(), "/new/path");
}

TEST_F(CommandWidgets, SliderSendsOnlyAfterItsFirstValue) {
  CdnQSlider slider;
  slider.setValue(30);
  State().intValue = 10;
  State().intRange = {{0, 50}};
  // Registration moves the value from 30 to 10 and narrows the range to 0 to 50. Both can make the
  // slider emit signals, and none of them may become a command.
  slider.RegisterCommand(kCommand, 0, -1);
  EXPECT_EQ(slider.maximum(), 50);
  EXPECT_EQ(slider.value(), 10);
  EXPECT_EQ(Executed(), 0u);
  slider.setValue(20);
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetIntValue(), 20);
  State().intValue = 25;
  KernelRefresh();
  EXPECT_EQ(slider.value(), 25);
  EXPECT_EQ(Executed(), 1u);
}

TEST_F(CommandWidgets, SliderNeverRefreshedSendsNothing) {
  State().answered = false;
  CdnQSlider slider;
  slider.RegisterCommand(kCommand, 0, -1);
  // Rules out a disabled slider as the reason why nothing is sent.
  slider.setEnabled(true);
  slider.setValue(40);
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, LabelShowsTextWithoutSending) {
  State().text = QString("12 photos");
  CdnQLabel label;
  label.RegisterCommand(kCommand, 0, -1);
  EXPECT_EQ(label.text(), "12 photos");
  State().text = QString("13 photos");
  KernelRefresh();
  EXPECT_EQ(label.text(), "13 photos");
  EXPECT_EQ(Executed(), 0u);
}

TEST_F(CommandWidgets, ColourButtonSendsOnlyAPickedColour) {
  State().colour = CdnDataColour{30, 20, 10};  // blue, green, red
  CdnQColorButton button;
  button.RegisterCommand(kCommand, 0, -1);
  EXPECT_EQ(button.GetButtonColour(), QColor(10, 20, 30));

  // Arranged before click(), which does not return until the modal dialog has been closed.
  auto cancelled = AnswerModal([](QWidget* modal) {
    if (!qobject_cast<QColorDialog*>(modal)) return false;
    static_cast<QDialog*>(modal)->reject();
    return true;
  });
  button.click();
  // Confirms that the dialog did open; otherwise the unchanged colour below would prove nothing.
  EXPECT_EQ(*cancelled, 1);
  EXPECT_EQ(Executed(), 0u);
  EXPECT_EQ(button.GetButtonColour(), QColor(10, 20, 30));

  AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QColorDialog*>(modal);
    if (!dialog) return false;
    dialog->setCurrentColor(QColor(200, 100, 50));
    dialog->accept();
    return true;
  });
  button.click();
  ASSERT_EQ(Executed(), 1u);
  // The command holds blue first, so the picked red 200, green 100, blue 50 arrives in reverse
  // order.
  EXPECT_EQ(Last().GetColour(), (CdnDataColour{50, 100, 200}));
}

TEST_F(CommandWidgets, ToolButtonsOnOneChoiceBehaveLikeRadioButtons) {
  State().choice = 1;
  CdnQToolButton buttons[3];
  // All three share one command, and the second argument is the choice a button stands for.
  for (int i = 0; i < 3; ++i)
    buttons[i].RegisterCommand(kCommand, i, -1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(buttons[i].isChecked(), i == 1) << i;
  buttons[2].click();
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetIntValue(), 2);
  // The script is not edited after the click, so executing the command must itself have moved the
  // stored choice from 1 to 2; otherwise button 1 would be checked again.
  KernelRefresh();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(buttons[i].isChecked(), i == 2) << i;
  EXPECT_EQ(Executed(), 1u);
}

TEST_F(CommandWidgets, CompanionsFollowTheWrappersVisibility) {
  State(kChoices).named = {{1, "x"}};
  State().choice = 1;
  QWidget form;
  auto* caption = new QLabel("caption", &form);
  auto* combo = new CdnQComboBox(&form);
  combo->AddCompanion(caption);
  combo->RegisterCommand(kCommand, kChoices, -1, -1);
  // isVisible() is true only if the parent is shown as well, so the form has to appear before the
  // checks.
  form.show();
  EXPECT_TRUE(caption->isVisible());
  State().visible = false;
  KernelRefresh();
  EXPECT_FALSE(combo->isVisible());
  EXPECT_FALSE(caption->isVisible());
  State().visible = true;
  KernelRefresh();
  EXPECT_TRUE(caption->isVisible());
}

TEST_F(CommandWidgets, RegisteringAgainMovesTheWrapper) {
  State(kCommand).intValue = 1;
  State(kCommand + 10).intValue = 2;
  CdnQSpinBox spin;
  spin.RegisterCommand(kCommand, 0, -1);
  spin.RegisterCommand(kCommand + 10, 0, -1);
  EXPECT_EQ(spin.value(), 2);
  // A spin box still listening to its first command would now jump to 5.
  State(kCommand).intValue = 5;
  KernelRefresh(kCommand);
  EXPECT_EQ(spin.value(), 2);
  spin.setValue(3);
  emit spin.editingFinished();
  ASSERT_EQ(Executed(), 1u);
  EXPECT_EQ(Last().GetCommandId(), kCommand + 10);
}
}  // namespace
