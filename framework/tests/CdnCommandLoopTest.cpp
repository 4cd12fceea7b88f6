// The command loop without a user interface: widgets query a data-server
// part through the widget server, execute a command that runs a grouped
// action, the action publishes, and the part's refresh reaches the widgets.
#include "framework/CdnAction.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnWidget.h"
#include "framework/CdnWidgetServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBase = 15000000;              // the part's range and notifier type
constexpr int kValueCommand = kBase + 10;    // value of the element given by the parameter
constexpr int kChoicesCommand = kBase + 11;  // choice list
constexpr int kModeCommand = kBase + 12;
constexpr int kConditional = 1000001;
constexpr int kValueChanged = 1;  // notifier sub id

// A sub-kernel: answers commands from its model, changes the model through
// grouped actions and refreshes the widgets when notified.
class TestKernel : public CdnDataServerPart, public CdnSubscriber {
public:
  explicit TestKernel(CdnDataServer& server) {
    SetDataServer(&server);
    Subscribe(kBase, kValueChanged);
  }
  void RegisterIds() override { RegisterIdRanges(kBase, kBase + 3, kBase - 1, kBase + 645, kBase + 646, kBase + 647); }
  void UpdateCommand(CdnDataControl& r) override {
    ++queries[{r.GetCommandId(), r.GetParameter()}];
    if (r.GetCommandId() == kValueCommand) r.SetIntValue(values[r.GetParameter()]);
    if (r.GetCommandId() == kModeCommand) r.SetIntValue(2);
    if (r.GetCommandId() == kChoicesCommand) {
      r.SetNamedString(1, u"one");
      r.SetNamedString(2, u"two");
    }
  }
  void ExecuteCommand(CdnDataControl& r) override;
  void BeginItem(std::int32_t item) override { itemLog += "begin" + std::to_string(item - kBase) + " "; }
  void CommitItem(std::int32_t item) override { itemLog += "commit" + std::to_string(item - kBase) + " "; }
  bool CanCommitItem(std::int32_t) override { return canCommit; }
  std::string itemLog;
  bool canCommit = true;
  void OnNotify(CdnNotifier* n) override {
    if (n->Is(kBase, kValueChanged)) {
      ++refreshRequests;
      Refresh(kValueCommand, kRefreshAll);
    }
  }

  std::map<int, int> values;
  std::map<std::pair<int, int>, int> queries;
  int executions = 0;
  int refreshRequests = 0;
  CdnActionManager actions{100};
};

class CdnSetValueAction : public CdnAction, public CdnPublisher {
public:
  CdnSetValueAction(TestKernel& kernel, int element, int value)
      : m_kernel(kernel), m_element(element), m_value(value) {}
  void Prepare(bool) override { m_old = m_kernel.values[m_element]; }
  void Execute() override { m_kernel.values[m_element] = m_value; }
  FinishResult Finish(bool) override {
    if (m_old == m_value) return kDiscard;
    CdnNotifier changed(kBase, kValueChanged);
    Publish(&changed);
    return kKeep;
  }
  void Undo() override {
    m_kernel.values[m_element] = m_old;
    CdnNotifier changed(kBase, kValueChanged);
    Publish(&changed);
  }

private:
  TestKernel& m_kernel;
  int m_element, m_value, m_old = 0;
};

void TestKernel::ExecuteCommand(CdnDataControl& r) {
  if (r.GetCommandId() != kValueCommand) return;
  ++executions;
  actions.BeginGroup(u"Set value");
  actions.Do(new CdnSetValueAction(*this, r.GetParameter(), r.GetIntValue()));
  actions.EndGroup();
}

// A headless stand-in for a spin box bound to a command.
class TestWidget : public CdnWidget {
public:
  explicit TestWidget(std::string name) : name(std::move(name)) {}
  void SetEnabled(bool on) override { enabled = on; }
  void SetVisible(bool on) override { visible = on; }
  bool IsModified() const override { return modified; }
  bool IsRefreshDone(std::int32_t, std::int32_t) const override { return refreshDone; }
  void RefillList() override {
    choices.clear();
    const CdnDataControl& r = GetWidgetServer()->Top();
    for (auto it = r.NamedValuesBegin(); it != r.NamedValuesEnd(); ++it)
      choices.push_back(it->first);
  }
  void Refresh() override {
    ++refreshes;
    shown = GetWidgetServer()->Top().GetIntValue();
    // Showing a value is not a user edit: the change handler must not execute.
    OnWidgetChanged(this);
  }
  bool StoreValue() override {
    GetWidgetServer()->Top().SetIntValue(edited);
    modified = false;
    return true;
  }
  // The user typed a value.
  void Edit(int value) {
    edited = value;
    modified = true;
    OnWidgetChanged(this);
  }

  std::string name;
  bool enabled = true, visible = true, modified = false, refreshDone = true;
  int shown = -1, edited = 0, refreshes = 0;
  std::vector<int> choices;
};

class CommandLoop : public ::testing::Test {
protected:
  void SetUp() override {
    widgets.SetDataServer(&server);
    kernel.RegisterIds();
  }
  CdnDataServer server;
  CdnWidgetServer widgets;
  TestKernel kernel{server};
};

TEST_F(CommandLoop, RangesRegisterOpenIntervals) {
  struct Case {
    int id;
    bool known;
  };
  const Case cases[] = {{kBase - 1, false},   {kBase, true},        {kBase + 644, true},
                        {kBase + 645, false}, {kBase + 646, false}, {kBase + 647, false}};
  for (const Case& c : cases) {
    CdnDataControl r;
    server.QueryById(r, c.id);
    EXPECT_EQ(kernel.queries.count({c.id, -1}) == 1, c.known) << c.id;
  }
}

TEST_F(CommandLoop, UnregisteredAndConditionalAnswers) {
  CdnDataControl r;
  server.QueryById(r, 42);
  EXPECT_TRUE(r.IsUnanswered());
  EXPECT_TRUE(r.IsEnabled());

  class Conditional : public CdnDataServerPart {
  public:
    void RegisterIds() override { RegisterIdRanges(0, 0, 0, 0, kConditional - 1, kConditional + 1); }
  } part;
  part.SetDataServer(&server);
  part.RegisterIds();
  server.QueryById(r, kConditional);
  EXPECT_FALSE(r.IsEnabled());
  EXPECT_FALSE(r.IsUnanswered());
  EXPECT_FALSE(server.IsEnabledById(kConditional));
}

TEST_F(CommandLoop, OneQueryPerDistinctParameter) {
  kernel.values = {{0, 5}, {1, 7}};
  TestWidget a("a"), b("b"), c("c");
  widgets.RegisterWidget(&a, kValueCommand, kValueCommand, -1, -1, 0);
  widgets.RegisterWidget(&b, kValueCommand, kValueCommand, -1, -1, 1);
  widgets.RegisterWidget(&c, kValueCommand, kValueCommand, -1, -1, 1);
  widgets.RefreshCommand(kValueCommand, kRefreshAll);
  EXPECT_EQ((kernel.queries[{kValueCommand, 0}]), 1);
  EXPECT_EQ((kernel.queries[{kValueCommand, 1}]), 1);
  EXPECT_EQ(a.shown, 5);
  EXPECT_EQ(b.shown, 7);
  EXPECT_EQ(c.shown, 7);
}

TEST_F(CommandLoop, GroupedActionRefreshesEveryBoundWidgetOnce) {
  kernel.values = {{0, 5}, {1, 7}};
  TestWidget editor("editor"), mirror("mirror"), other("other");
  widgets.RegisterWidget(&editor, kValueCommand, kValueCommand, -1, -1, 0);
  widgets.RegisterWidget(&mirror, kValueCommand, kValueCommand, -1, -1, 0);
  widgets.RegisterWidget(&other, kValueCommand, kValueCommand, -1, -1, 1);

  editor.Edit(9);

  EXPECT_EQ(kernel.executions, 1);
  EXPECT_EQ(kernel.refreshRequests, 1);
  EXPECT_EQ(kernel.values[0], 9);
  for (TestWidget* w : {&editor, &mirror, &other})
    EXPECT_EQ(w->refreshes, 1) << w->name;
  EXPECT_EQ(editor.shown, 9);
  EXPECT_EQ(mirror.shown, 9);
  EXPECT_EQ(other.shown, 7);
  EXPECT_EQ(kernel.actions.GetUndoCount(), 1);
  std::vector<CdnString> labels;
  kernel.actions.GetUndoLabels(labels);
  EXPECT_EQ(labels, std::vector<CdnString>{u"Set value"});

  // Undo publishes as well; the widgets follow.
  kernel.actions.Undo();
  EXPECT_EQ(mirror.shown, 5);
  EXPECT_EQ(kernel.executions, 1);

  // Setting the same value again changes nothing and records nothing.
  editor.Edit(5);
  EXPECT_EQ(kernel.executions, 2);
  EXPECT_EQ(kernel.refreshRequests, 2);
  EXPECT_EQ(kernel.actions.GetUndoCount(), 0);
}

TEST_F(CommandLoop, WidgetThatNeverFinishesDoesNotLoop) {
  TestWidget stubborn("stubborn");
  stubborn.refreshDone = false;
  widgets.RegisterWidget(&stubborn, kValueCommand, kValueCommand, -1, -1, 0);
  widgets.RefreshCommand(kValueCommand, kRefreshAll);
  EXPECT_EQ(stubborn.refreshes, 1);
}

TEST_F(CommandLoop, ListWidgetsAndUnansweredRecords) {
  TestWidget combo("combo");
  widgets.RegisterWidget(&combo, kModeCommand, kModeCommand, -1, kChoicesCommand, -1);
  widgets.RefreshCommand(kChoicesCommand, kRefreshAll);
  EXPECT_EQ(combo.choices, (std::vector<int>{1, 2}));
  EXPECT_EQ(combo.refreshes, 1);  // the list pass refreshed its value, the bound pass skipped it

  TestWidget orphan("orphan");
  widgets.RegisterWidget(&orphan, 77, 77);
  widgets.RefreshWidget(&orphan, kRefreshAll);
  EXPECT_FALSE(orphan.enabled);
  EXPECT_EQ(orphan.refreshes, 0);
}

TEST_F(CommandLoop, UnregisterKeepsItemAndSecondaryIds) {
  auto combo = std::make_unique<TestWidget>("combo");
  widgets.RegisterWidget(combo.get(), 3, kModeCommand, 9, kChoicesCommand, 2);
  widgets.UnregisterWidget(combo.get());
  EXPECT_EQ(combo->GetCommandId(), -1);
  EXPECT_EQ(combo->GetIndex(), -1);
  EXPECT_EQ(combo->GetParameterField(), -1);
  EXPECT_EQ(combo->GetItemId(), 9);
  EXPECT_EQ(combo->GetSecondaryCommandId(), kChoicesCommand);
  EXPECT_EQ(combo->GetWidgetServer(), nullptr);
  widgets.RefreshCommand(kChoicesCommand, kRefreshAll);  // no dangling widget left
  EXPECT_TRUE(combo->choices.empty());
}

TEST_F(CommandLoop, ItemsCommitAfterAnExecutedChange) {
  const int item = kBase + 1;
  TestWidget field("field"), page("page");
  widgets.RegisterWidget(&field, kValueCommand, kValueCommand, item, -1, 0);
  widgets.RegisterWidget(&page, kModeCommand, kModeCommand);

  widgets.ReloadItem(item, kRefreshAll);
  EXPECT_EQ(kernel.itemLog, "begin1 ");
  EXPECT_EQ(field.refreshes, 1);

  // The page reports the field's edit: the field executes, then its item commits.
  field.edited = 4;
  field.modified = true;
  EXPECT_TRUE(page.OnWidgetChanged(&field));
  EXPECT_EQ(kernel.itemLog, "begin1 commit1 ");
  EXPECT_FALSE(widgets.WasCommandExecuted());

  // Nothing executed since the commit: no second commit.
  EXPECT_FALSE(page.OnWidgetChanged(&field));
  EXPECT_EQ(kernel.itemLog, "begin1 commit1 ");

  // The part may refuse the commit.
  kernel.canCommit = false;
  field.modified = true;
  page.OnWidgetChanged(&field);
  EXPECT_EQ(kernel.itemLog, "begin1 commit1 ");
}

class TestCommandWidget : public CdnCommandWidget {
public:
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}
  void RegisterCommands() override { m_ownCommands.insert(kModeCommand); }
  void OnUpdateCommandWidget() override {
    log += "own" + std::to_string(GetWidgetServer()->Top().GetCommandId() - kBase) + " ";
  }
  void Refresh() override { log += "refresh" + std::to_string(GetWidgetServer()->Top().GetCommandId() - kBase) + " "; }
  bool StoreValue() override {
    GetWidgetServer()->Top().SetIntValue(6);
    return true;
  }
  void BeginExecute() override { log += "begin "; }
  void EndExecute() override { log += "end "; }
  std::string log;
};

TEST_F(CommandLoop, CommandWidgetsRouteOwnCommandsAndExecuteAs) {
  TestCommandWidget handler;
  handler.RegisterCommands();
  widgets.RegisterWidget(&handler, kModeCommand, kModeCommand, -1, -1, -1);
  widgets.RefreshCommand(kModeCommand, kRefreshAll);
  handler.RefreshAs(kValueCommand, 0);
  EXPECT_EQ(handler.log, "own12 refresh10 ");

  handler.log.clear();
  handler.ExecuteAs(kValueCommand, 3, true);
  EXPECT_EQ(handler.log, "begin end ");
  EXPECT_EQ(kernel.values[3], 6);
  EXPECT_EQ(handler.GetCommandId(), kModeCommand);
  EXPECT_EQ(handler.GetParameterField(), -1);
}

TEST(CdnWidgetServer, WithoutDataServer) {
  CdnWidgetServer widgets;
  EXPECT_FALSE(widgets.IsEnabledById(5));
  EXPECT_TRUE(widgets.CanCommitItem(5));
  CdnDataControl r;
  r.SetText(u"stale");
  widgets.QueryById(r, 5);
  EXPECT_TRUE(r.IsUnanswered());
  EXPECT_FALSE(r.HasText());

  // Destroying the data server disconnects the widget server.
  auto server = std::make_unique<CdnDataServer>();
  widgets.SetDataServer(server.get());
  EXPECT_EQ(server->GetWidgetServer(), &widgets);
  server.reset();
  EXPECT_FALSE(widgets.HasDataServer());
}

}  // namespace
