/*
 * Sends mouse, wheel and key events to a tool controller and checks which tool receives each
 * callback and which state follows. Logging tools append their callbacks to one shared string, and
 * a controller subclass registers a default tool, two selectable tools and three navigation tools.
 * A press first lets the controller choose a tool for the event and then delivers it; outside
 * exclusive mode the release ends that gesture. Further tests cover lookup, drawing, forced,
 * override and modal tools and deletion of the default tool, and the last ones check how event
 * descriptions match and are replaced.
 */
#include "framework/CdnToolController.h"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

// Shared by all the logging tools, so one string shows the order of callbacks across tools. Tests
// clear it before the action they check.
std::string g_log;

// Each callback adds the tool name, a dot, the callback name and a blank. Switching the selection
// from A to B therefore reads "A.Deactivate B.Activate ", and expected strings need the trailing
// blank.
class LogTool : public CdnTool {
public:
  explicit LogTool(std::string name) : m_name(std::move(name)) {}
  void OnButtonDown(CdnToolEvent&) override { Log("Down"); }
  void OnButtonUp(CdnToolEvent&) override { Log("Up"); }
  void OnButtonDblClk(CdnToolEvent&) override { Log("DblClk"); }
  void OnMouseMove(CdnToolEvent&) override { Log("Move"); }
  void OnMouseDrag(CdnToolEvent&) override { Log("Drag"); }
  void OnWheel(CdnToolEvent&) override { Log("Wheel"); }
  void OnKeyDown(CdnToolEvent&) override { Log("KeyDown"); }
  void OnKeyRepeat(CdnToolEvent&) override { Log("KeyRepeat"); }
  void OnKeyUp(CdnToolEvent&) override { Log("KeyUp"); }
  void Activate() override { Log("Activate"); }
  void Deactivate() override { Log("Deactivate"); }
  bool IsEnabled() override { return enabled; }
  // Returned by IsEnabled. A test clears it on the selected tool to make the controller refuse a
  // change of selection.
  bool enabled = true;

private:
  void Log(const char* what) { g_log += m_name + "." + what + " "; }
  std::string m_name;
};

// Ctrl + left button.
class DefaultTool : public LogTool {
public:
  DefaultTool() : LogTool("Default") {
    AddEventDescription(1, CdnEventDescription::ForButtons(kToolLeftButton, kToolCtrl));
  }
};
// Registers no event description, so it receives input through being selected or made exclusive,
// not by matching an event.
class SelectA : public LogTool {
public:
  SelectA() : LogTool("A") {}
};
class SelectB : public LogTool {
public:
  SelectB() : LogTool("B") {}
};
// Not added to a controller; its type alone serves to test lookups and selections that find
// nothing.
class Unregistered : public LogTool {
public:
  Unregistered() : LogTool("U") {}
};
// Navigation: right button orbits, the wheel zooms, the F key frames.
class OrbitTool : public LogTool {
public:
  OrbitTool() : LogTool("Orbit") { AddEventDescription(10, CdnEventDescription::ForButtons(kToolRightButton, 0)); }
};
class ZoomTool : public LogTool {
public:
  ZoomTool() : LogTool("Zoom") { AddEventDescription(11, CdnEventDescription::ForButtons(kToolWheel, 0)); }
};
class FrameTool : public LogTool {
public:
  FrameTool() : LogTool("Frame") { AddEventDescription(12, CdnEventDescription::ForCharacter('f', 0)); }
};

// The common tool set. Tests don't keep the pointers created here but fetch a tool again by its
// type through GetTool.
class TestController : public CdnToolController {
public:
  TestController() {
    SetDefaultTool(new DefaultTool);
    AddTool(new SelectA);
    AddTool(new SelectB);
    AddNavigationTool(new OrbitTool);
    AddNavigationTool(new ZoomTool);
    AddNavigationTool(new FrameTool);
  }
};

enum class Op {
  Press,
  Motion,
  Release,
  DblClk,
  Wheel,
  KeyDown,
  KeyRepeat,
  KeyUp,
  Select,
  BeginExclusive,
  EndExclusive
};

// One row of the script: the input to dispatch, then the log and state expected from it.
struct Step {
  const char* what;
  Op op;
  std::uint32_t flags;  // buttons and modifiers held
  int key;
  // Dereferenced by Select and BeginExclusive, so those rows must set it; the other rows leave it
  // null.
  const std::type_info* type;
  const char* log;  // callbacks this step must produce
  // In the script this is 0 between gestures, 2 during a button gesture, 5 while a key is held and
  // 7 from the beginning to the end of exclusive mode.
  int state;        // controller state afterwards
};

// Dispatches the way the views do.
void Dispatch(CdnToolController& c, const Step& s) {
  CdnToolEvent e(nullptr, s.flags | kToolMouseEvent, 10, 20);
  e.key = s.key;
  switch (s.op) {
    case Op::Press:
      // The tool has to be chosen before the button callback, which goes to whichever tool is
      // active by then. With A selected, a right press makes the orbit tool active here, and the
      // next call logs "Orbit.Down ".
      c.SelectCurrentTool(e);
      c.OnButtonDown(e);
      break;
    case Op::Motion:
      // Only button bits make a motion a drag; a modifier held alone still gives a move.
      if (s.flags & kToolButtons)
        c.OnMouseDrag(e);
      else
        c.OnMouseMove(e);
      break;
    case Op::Release: c.OnButtonUp(e); break;
    case Op::DblClk:
      c.SelectCurrentTool(e);
      c.OnButtonDblClk(e);
      break;
    case Op::Wheel:
      // Replaces the flags instead of adding to them, so the event carries the wheel bit alone,
      // just as the zoom tool's description asks for it.
      e.flags = kToolWheel;
      e.wheelDelta = 120;
      c.OnWheel(e);
      break;
    case Op::KeyDown: c.OnKeyDownEntry(e); break;
    case Op::KeyRepeat: c.OnKeyRepeatEntry(e); break;
    case Op::KeyUp: c.OnKeyUpEntry(e); break;
    case Op::Select: c.SelectTool(*s.type); break;
    case Op::BeginExclusive: c.BeginExclusiveTool(*s.type); break;
    case Op::EndExclusive: c.EndExclusiveTool(); break;
  }
}

constexpr std::uint32_t L = kToolLeftButton, R = kToolRightButton;

// Order matters: each row starts from the selection and state left by the rows before it. For
// example, "A.Move " after the orbit release shows that the selected tool became active again, and
// "B.Move " after exclusive mode shows that the selection of B outlived the exclusive use of A.
const Step kScript[] = {
    {"select A", Op::Select, 0, 0, &typeid(SelectA), "A.Activate ", 0},
    {"left press goes to the selected tool", Op::Press, L, 0, nullptr, "A.Down ", 2},
    {"left drag", Op::Motion, L, 0, nullptr, "A.Drag ", 2},
    {"left release returns to idle", Op::Release, 0, 0, nullptr, "A.Up ", 0},
    {"right press overrides with orbit", Op::Press, R, 0, nullptr, "Orbit.Down ", 2},
    {"key during an override drag is ignored", Op::KeyDown, R, Qt::Key_F, nullptr, "", 2},
    {"right drag", Op::Motion, R, 0, nullptr, "Orbit.Drag ", 2},
    {"release gives the selected tool back", Op::Release, 0, 0, nullptr, "Orbit.Up ", 0},
    {"move reaches the selected tool", Op::Motion, 0, 0, nullptr, "A.Move ", 0},
    {"ctrl+left goes to the default tool", Op::Press, L | kToolCtrl, 0, nullptr, "Default.Down ", 2},
    {"its release", Op::Release, kToolCtrl, 0, nullptr, "Default.Up ", 0},
    {"wheel step goes to zoom and ends", Op::Wheel, 0, 0, nullptr, "Zoom.Wheel ", 0},
    {"F key goes to frame", Op::KeyDown, 0, Qt::Key_F, nullptr, "Frame.KeyDown ", 5},
    {"repeat of that key", Op::KeyRepeat, 0, Qt::Key_F, nullptr, "Frame.KeyRepeat ", 5},
    {"repeat of another key is ignored", Op::KeyRepeat, 0, Qt::Key_G, nullptr, "", 5},
    {"release of another key is ignored", Op::KeyUp, 0, Qt::Key_G, nullptr, "", 5},
    {"F key release ends the gesture", Op::KeyUp, 0, Qt::Key_F, nullptr, "Frame.KeyUp ", 0},
    {"an unbound key reaches the selected tool", Op::KeyDown, 0, Qt::Key_G, nullptr, "A.KeyDown ", 5},
    {"and its release", Op::KeyUp, 0, Qt::Key_G, nullptr, "A.KeyUp ", 0},
    {"select B", Op::Select, 0, 0, &typeid(SelectB), "A.Deactivate B.Activate ", 0},
    {"double click", Op::DblClk, L, 0, nullptr, "B.DblClk ", 0},
    {"exclusive A", Op::BeginExclusive, 0, 0, &typeid(SelectA), "", 7},
    {"keys are ignored while exclusive", Op::KeyDown, 0, Qt::Key_F, nullptr, "", 7},
    {"double clicks too", Op::DblClk, L, 0, nullptr, "", 7},
    {"right press stays with the exclusive tool", Op::Press, R, 0, nullptr, "A.Down ", 7},
    {"drag without the left button is dropped", Op::Motion, R, 0, nullptr, "", 7},
    {"left drag", Op::Motion, L, 0, nullptr, "A.Drag ", 7},
    {"release keeps the exclusive state", Op::Release, 0, 0, nullptr, "A.Up ", 7},
    {"wheel goes to the exclusive tool only", Op::Wheel, 0, 0, nullptr, "A.Wheel ", 7},
    {"end exclusive", Op::EndExclusive, 0, 0, nullptr, "", 0},
    {"B is active again", Op::Motion, 0, 0, nullptr, "B.Move ", 0},
    {"selecting an unregistered class clears the selection", Op::Select, 0, 0, &typeid(Unregistered), "", 0},
    {"a plain left press then reaches nobody", Op::Press, L, 0, nullptr, "", 0},
    {"navigation still works", Op::Press, R, 0, nullptr, "Orbit.Down ", 2},
    {"and ends with the default tool active", Op::Release, 0, 0, nullptr, "Orbit.Up ", 0},
};

// A single controller runs the whole script, while the log is cleared before each row so that it
// holds the callbacks of that row only.
TEST(CdnToolController, ScriptedEventsReachTheRightTools) {
  TestController controller;
  for (const Step& step : kScript) {
    g_log.clear();
    Dispatch(controller, step);
    EXPECT_EQ(g_log, step.log) << step.what;
    EXPECT_EQ(controller.GetState(), step.state) << step.what;
  }
  // The script ends with nothing selected, so the default tool is the one to fall back on.
  EXPECT_EQ(controller.GetActiveTool(), controller.GetDefaultTool());
}

TEST(CdnToolController, DisabledSelectedToolKeepsSelection) {
  TestController controller;
  ASSERT_TRUE(controller.SelectTool(typeid(SelectB)));
  // The cast holds because the tools registered by TestController all derive from LogTool.
  static_cast<LogTool*>(controller.GetSelectedTool())->enabled = false;
  g_log.clear();
  // The disabled tool B blocks the change: the call returns false, B stays selected, and neither
  // Deactivate nor Activate runs.
  EXPECT_FALSE(controller.SelectTool(typeid(SelectA)));
  EXPECT_EQ(controller.GetSelectedTool(), controller.GetTool(typeid(SelectB)));
  EXPECT_EQ(g_log, "");
}

TEST(CdnToolController, RegistrationAndLookup) {
  TestController controller;
  // The controller already has a tool of this class and refuses another, so this stack object is
  // not taken over. The same goes for the orbit tool below.
  SelectA duplicate;
  EXPECT_FALSE(controller.AddTool(&duplicate));
  OrbitTool orbit;
  EXPECT_FALSE(controller.AddNavigationTool(&orbit));
  EXPECT_TRUE(controller.IsNavigationTool(typeid(ZoomTool)));
  EXPECT_FALSE(controller.IsNavigationTool(typeid(SelectA)));
  EXPECT_EQ(controller.GetTool(typeid(DefaultTool)), controller.GetDefaultTool());
  EXPECT_EQ(controller.GetTool(typeid(Unregistered)), nullptr);
  EXPECT_EQ(controller.GetTool(typeid(SelectA))->GetOwner(), &controller);

  CdnToolEvent right(nullptr, R, 0, 0);
  // Of the three navigation tools only the orbit tool describes the right button, hence a single
  // match.
  EXPECT_TRUE(controller.HasSingleNavigationMatch(right));
  EXPECT_FALSE(controller.AcceptsEvent(right));  // no selectable tool or default tool takes it
  CdnToolEvent ctrlLeft(nullptr, L | kToolCtrl, 0, 0);
  EXPECT_TRUE(controller.AcceptsEvent(ctrlLeft));
}

TEST(CdnToolController, SecondDrawnToolNeedsOptionBit4) {
  TestController controller;
  controller.SelectTool(typeid(SelectA));
  CdnToolEvent right(nullptr, R, 0, 0);
  // Makes the orbit tool active while A stays selected, so there are two candidates for drawing.
  controller.SelectCurrentTool(right);
  controller.OnButtonDown(right);
  EXPECT_EQ(controller.GetDrawnTool(nullptr), controller.GetTool(typeid(OrbitTool)));
  EXPECT_EQ(controller.GetSecondDrawnTool(nullptr), nullptr);
  // Nothing else changes between the two checks, so this flag on the selected tool alone decides
  // whether it is drawn as the second one.
  controller.GetSelectedTool()->SetFlag4(true);
  EXPECT_EQ(controller.GetSecondDrawnTool(nullptr), controller.GetSelectedTool());
}

// Takes the X key whenever it is pressed.
class ForcedTool : public LogTool {
public:
  ForcedTool() : LogTool("Forced") { AddEventDescription(13, CdnEventDescription::ForCharacter('x', 0)); }
};
class MeasureTool : public LogTool {
public:
  MeasureTool() : LogTool("Measure") {}
};

class ForcedController : public TestController {
public:
  // Puts the tool straight into the inherited map, under a string key, instead of going through
  // AddTool.
  ForcedController() { m_priorityTools.emplace("ForcedTool", new ForcedTool); }
};

TEST(CdnToolController, ForcedOverrideModalAndRestingTools) {
  ForcedController controller;
  ASSERT_TRUE(controller.SelectTool(typeid(SelectA)));
  CdnTool* selected = controller.GetSelectedTool();

  // Only a forced-registry tool that accepts the event becomes the forced tool.
  CdnToolEvent x(nullptr, 0, 0, 0);
  // The description holds a lower-case 'x' while the key is the upper-case code 88; character
  // matching accepts either case.
  x.key = 'X';
  controller.FindForcedTool(x);
  ASSERT_NE(controller.GetForcedTool(), nullptr);
  EXPECT_EQ(controller.GetForcedTool(), controller.GetPriorityTool());
  CdnToolEvent g(nullptr, 0, 0, 0);
  g.key = 'G';
  // A search without a match also clears the forced tool found by the search before it.
  controller.FindForcedTool(g);
  EXPECT_EQ(controller.GetForcedTool(), nullptr);
  g_log.clear();
  // The search for G left no forced tool, so the key-down entry has to find it anew. The log shows
  // that it goes ahead of the selected tool A, which would otherwise receive an unbound key.
  controller.OnKeyDownEntry(x);
  EXPECT_EQ(g_log, "Forced.KeyDown ");
  EXPECT_EQ(controller.GetToolToDraw(nullptr), controller.GetForcedTool());
  controller.OnKeyUpEntry(x);

  // An override tool takes its events over; a second of its class is refused.
  auto* measure = new MeasureTool;
  // No other tool in this controller describes the middle button, so the press below can match
  // only this one.
  measure->AddEventDescription(14, CdnEventDescription::ForButtons(kToolMiddleButton, 0));
  ASSERT_TRUE(controller.AddOverrideTool(measure));
  EXPECT_EQ(measure->GetOwner(), &controller);
  MeasureTool second;
  EXPECT_FALSE(controller.AddOverrideTool(&second));
  // Override tools are counted among the navigation tools when looked up by type.
  EXPECT_TRUE(controller.IsNavigationTool(typeid(MeasureTool)));
  CdnToolEvent middle(nullptr, kToolMiddleButton, 0, 0);
  controller.SelectCurrentTool(middle);
  controller.OnButtonDown(middle);
  EXPECT_EQ(controller.GetToolToDraw(nullptr), measure);
  selected->SetFlag4(true);
  // The measure tool is active here, so the selected tool, with its flag set, is offered for
  // drawing in addition to it.
  EXPECT_EQ(controller.GetSelectedToolToDraw(nullptr), selected);

  // Resting mid-gesture gives the selected tool back.
  controller.RestActiveTool();
  EXPECT_EQ(controller.GetState(), CdnToolController::kIdle);
  EXPECT_EQ(controller.GetActiveTool(), selected);
  EXPECT_EQ(controller.GetSelectedToolToDraw(nullptr), nullptr) << "the active tool is not drawn twice";

  // The modal state ends only when it was entered.
  EXPECT_FALSE(controller.EndModalTool());
  ASSERT_TRUE(controller.SetModalTool(typeid(OrbitTool)));
  // The modal tool becomes active at once, without an event to match it; ending the modal state
  // hands activity back to the selected tool.
  EXPECT_EQ(controller.GetActiveTool(), controller.GetTool(typeid(OrbitTool)));
  EXPECT_TRUE(controller.EndModalTool());
  EXPECT_EQ(controller.GetState(), CdnToolController::kIdle);
  EXPECT_EQ(controller.GetActiveTool(), selected);

  // With nothing selected, resting leaves the default tool active and no view.
  ASSERT_TRUE(controller.DeselectTool());
  int viewStandIn = 0;  // never dereferenced
  // Only a non-null view pointer is needed: SelectCurrentTool stores the view of the event, and
  // resting must clear it again along with the active tool.
  CdnToolEvent inView(reinterpret_cast<CdnView*>(&viewStandIn), kToolMiddleButton, 0, 0);
  controller.SelectCurrentTool(inView);
  ASSERT_NE(controller.GetEventView(), nullptr);
  controller.RestActiveTool();
  EXPECT_EQ(controller.GetActiveTool(), controller.GetDefaultTool());
  EXPECT_EQ(controller.GetEventView(), nullptr);
}

TEST(CdnToolController, DeletingTheDefaultToolLeavesNoDanglingActiveTool) {
  TestController controller;
  CdnToolEvent ctrlLeft(nullptr, L | kToolCtrl, 0, 0);
  // Ctrl and the left button match the default tool, so it is active when deleted. Deletion must
  // therefore clear the active pointer as well as the default one, and a second deletion finds
  // nothing and returns false.
  controller.SelectCurrentTool(ctrlLeft);
  ASSERT_EQ(controller.GetActiveTool(), controller.GetDefaultTool());
  EXPECT_TRUE(controller.DeleteDefaultTool());
  EXPECT_EQ(controller.GetActiveTool(), nullptr);
  EXPECT_FALSE(controller.DeleteDefaultTool());
  controller.OnButtonDown(ctrlLeft);  // must not reach a deleted tool
}

struct MatchCase {
  const char* name;
  // The rows show that buttons and modifiers must agree exactly: an extra right button fails, and
  // so does a missing Shift. Only the mouse event flag is left out of the comparison.
  CdnEventDescription description;
  std::uint32_t flags;
  int key;
  bool matches;
};

class EventDescriptionMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EventDescriptionMatch, Matches) {
  const MatchCase& c = GetParam();
  CdnToolEvent e(nullptr, c.flags, 0, 0);
  e.key = c.key;
  EXPECT_EQ(c.description.Matches(e), c.matches);
}

// Each row becomes a test of its own, named by the lambda at the end, so names must be unique and
// contain no blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, EventDescriptionMatch,
    ::testing::Values(
        MatchCase{"CharacterUpper", CdnEventDescription::ForCharacter('a', 0), 0, 65, true},
        MatchCase{"CharacterLower", CdnEventDescription::ForCharacter('a', 0), 0, 97, true},
        MatchCase{"CharacterNeedsModifiers", CdnEventDescription::ForCharacter('a', kToolShift), 0, 65, false},
        // Keys outside the character range never stand for a character,
        // although their low byte may spell one (F2 ends in '1', Super in 'S').
        MatchCase{"FunctionKeyIsNotADigit", CdnEventDescription::ForCharacter('1', 0), 0, Qt::Key_F2, false},
        MatchCase{"SuperKeyIsNotALetter", CdnEventDescription::ForCharacter('s', 0), 0, Qt::Key_Super_L, false},
        MatchCase{"MenuKeyIsNotALetter", CdnEventDescription::ForCharacter('u', 0), 0, Qt::Key_Menu, false},
        MatchCase{"DigitMatchesItsKey", CdnEventDescription::ForCharacter('1', 0), 0, Qt::Key_1, true},
        MatchCase{"ModifiersOnlyNeverMatch", CdnEventDescription::ForButtons(0, kToolCtrl), kToolCtrl, 0, false},
        MatchCase{"ReturnMatchesEnter", CdnEventDescription::ForKey(Qt::Key_Return, 0, true), 0, Qt::Key_Enter, true},
        MatchCase{"ReturnMatchesReturn", CdnEventDescription::ForKey(Qt::Key_Return, 0, true), 0, Qt::Key_Return, true},
        MatchCase{"StrictReturn", CdnEventDescription::ForKey(Qt::Key_Return, 0, false), 0, Qt::Key_Enter, false},
        MatchCase{"MouseFlagIgnored", CdnEventDescription::ForButtons(L, 0), L | kToolMouseEvent, 0, true},
        MatchCase{"ExtraButtonFails", CdnEventDescription::ForButtons(L, 0), L | R, 0, false}),
    [](const auto& info) { return info.param.name; });

TEST(CdnTool, DescriptionsUnderOneIdKeepOrderAndReplaceFirst) {
  CdnTool tool;
  tool.AddEventDescription(5, CdnEventDescription::ForCharacter('x', 0));
  tool.AddEventDescription(5, CdnEventDescription::ForCharacter('y', 0));
  CdnToolEvent y(nullptr, 0, 0, 0);
  y.key = 'Y';
  // The first description under the id wants 'x', so the search has to go on to the second. The id
  // remembered is the one they share, and doesn't tell which of them matched.
  EXPECT_TRUE(tool.AcceptsEvent(y));
  EXPECT_EQ(tool.GetMatchedDescriptionId(), 5);

  // With an id given, the first entry under it is replaced and the empty search description is no
  // obstacle. The list goes from x, y to z, y, so the new entry takes the old one's place.
  EXPECT_EQ(tool.ReplaceEventDescription(5, CdnEventDescription(), CdnEventDescription::ForCharacter('z', 0)), 5);
  auto it = tool.GetEventDescriptions().begin();
  EXPECT_EQ(it->second.character, 'z');
  EXPECT_EQ(std::next(it)->second.character, 'y');

  // With -1 as the id, the entry is found by its description instead, and the id it was stored
  // under comes back, here 5.
  EXPECT_EQ(tool.ReplaceEventDescription(-1, CdnEventDescription::ForCharacter('y', 0),
                                         CdnEventDescription::ForCharacter('w', 0)),
            5);
  // No entry is stored under 7, so nothing is replaced and the result is -1.
  EXPECT_EQ(tool.ReplaceEventDescription(7, CdnEventDescription(), CdnEventDescription()), -1);
  CdnToolEvent none(nullptr, 0, 0, 0);
  // A failed match also resets the remembered id, which was 5 until now.
  EXPECT_FALSE(tool.AcceptsEvent(none));
  EXPECT_EQ(tool.GetMatchedDescriptionId(), -1);

  // Return and Enter count as the same key here, even though the last argument differs between the
  // two descriptions.
  EXPECT_TRUE(CdnEventDescription::ForKey(Qt::Key_Return, 0, true)
                  .Equals(CdnEventDescription::ForKey(Qt::Key_Enter, 0, false)));
  // Nothing above sets a flag or setting on this tool, so these are the values a new tool starts
  // with. Flag 4 starts cleared, which is why the drawing tests have to set it first.
  EXPECT_TRUE(tool.GetFlag0());
  EXPECT_TRUE(tool.GetFlag3());
  EXPECT_FALSE(tool.GetFlag4());
  EXPECT_EQ(tool.GetFirstSetting(), 200);
  EXPECT_EQ(tool.GetSecondSetting(), 50);
}

}  // namespace
