#include "framework/CdnAction.h"
#include "framework/CdnMessageServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int g_value = 0;  // the "model" the actions change
int g_alive = 0;  // actions not yet deleted
std::string g_log;

// Adds its delta to the model; Finish answers the configured result.
class CdnStepAction : public CdnAction {
public:
  explicit CdnStepAction(int delta, int finish = kKeep) : m_delta(delta), m_finish(finish) { ++g_alive; }
  ~CdnStepAction() override { --g_alive; }
  void Prepare(bool redo) override { g_log += redo ? "p" : "P"; }
  void Execute() override {
    g_log += "E";
    g_value += m_delta;
    ++m_executions;
  }
  FinishResult Finish(bool redo) override {
    g_log += redo ? "f" : "F";
    return static_cast<FinishResult>(m_finish);
  }
  void Undo() override {
    g_log += "U";
    g_value -= m_delta * m_executions;
    m_executions = 0;
  }
  void Redo() override {
    g_log += "R";
    CdnAction::Redo();
  }

private:
  int m_delta;
  int m_finish;
  int m_executions = 0;
};

class CdnAddShotAction : public CdnStepAction {
public:
  using CdnStepAction::CdnStepAction;
};
class CdnNameElementAction : public CdnStepAction {
public:
  using CdnStepAction::CdnStepAction;
};
class CshotAddShotAction : public CdnStepAction {
public:
  using CdnStepAction::CdnStepAction;
};

class ActionManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_value = 0;
    g_log.clear();
  }
  void TearDown() override {
    manager.reset();
    EXPECT_EQ(g_alive, 0) << "actions leaked or deleted twice";
  }
  std::vector<CdnString> UndoLabels(int maximum = -1) {
    std::vector<CdnString> labels;
    manager->GetUndoLabels(labels, maximum);
    return labels;
  }
  std::vector<CdnString> RedoLabels() {
    std::vector<CdnString> labels;
    manager->GetRedoLabels(labels);
    return labels;
  }
  std::unique_ptr<CdnActionManager> manager = std::make_unique<CdnActionManager>(100);
};

TEST_F(ActionManagerTest, NestedGroupIsOneStepAndOneLabel) {
  manager->BeginGroup();
  manager->Do(new CdnAddShotAction(1));
  manager->BeginGroup(u"Inner name");
  manager->Do(new CdnNameElementAction(10));
  manager->EndGroup();
  manager->Do(new CdnAddShotAction(100));
  manager->EndGroup();
  manager->Do(new CdnAddShotAction(1000));
  EXPECT_EQ(g_value, 1111);
  EXPECT_EQ(manager->GetUndoCount(), 4);
  // The inner name came after the group had started unnamed: the first
  // non-empty name is stored, so the group shows it.
  EXPECT_EQ(UndoLabels(), (std::vector<CdnString>{u"Inner name", u"Add Shot"}));

  EXPECT_EQ(manager->Undo(), 1);
  EXPECT_EQ(manager->Undo(), 3);
  EXPECT_EQ(g_value, 0);
  EXPECT_EQ(manager->GetRedoCount(), 4);
  EXPECT_EQ(manager->Redo(), 3);
  EXPECT_EQ(g_value, 111);
  EXPECT_EQ(manager->Redo(), 1);
  EXPECT_EQ(manager->Redo(), 0);
  EXPECT_EQ(g_value, 1111);
}

TEST_F(ActionManagerTest, LabelsFromGroupNamesOrActionNames) {
  manager->BeginGroup(u"Import photos");
  manager->Do(new CdnAddShotAction(1));
  manager->Do(new CdnNameElementAction(1));
  manager->EndGroup();
  manager->BeginGroup();
  manager->Do(new CdnAddShotAction(1));
  manager->Do(new CdnNameElementAction(1));
  manager->EndGroup();
  manager->Do(new CshotAddShotAction(1));
  EXPECT_EQ(UndoLabels(), (std::vector<CdnString>{u"Import photos", u"Add Shot + Name Element", u"ot Add Shot"}));
  EXPECT_EQ(UndoLabels(2), (std::vector<CdnString>{u"Import photos", u"Add Shot + Name Element"}));
  manager->Undo();
  manager->Undo();
  // The redo history holds a group newest action first.
  EXPECT_EQ(RedoLabels(), (std::vector<CdnString>{u"ot Add Shot", u"Name Element + Add Shot"}));
}

TEST_F(ActionManagerTest, DisplayNames) {
  EXPECT_EQ(CdnAddShotAction(0).GetName(), u"Add Shot");
  EXPECT_EQ(CdnNameElementAction(0).GetName(), u"Name Element");
  EXPECT_EQ(CshotAddShotAction(0).GetName(), u"ot Add Shot");
  EXPECT_TRUE(CdnAction().GetName().IsEmpty());
  EXPECT_EQ(CdnAction().GetTypeName(), u"CdnAction");
  CdnAddShotAction named(0);
  CdnMessageServer::Instance().SetMessage(-77001, u"Add Photo");
  named.SetNameId(-77001);
  EXPECT_EQ(named.GetName(), u"Add Photo");
}

TEST_F(ActionManagerTest, DepthLimitTrimsWholeOldestGroup) {
  manager->SetDepthLimit(3);
  manager->BeginGroup();
  manager->Do(new CdnAddShotAction(1));
  manager->Do(new CdnAddShotAction(1));
  manager->EndGroup();
  manager->Do(new CdnAddShotAction(1));
  ASSERT_EQ(manager->GetUndoCount(), 3);
  manager->Do(new CdnAddShotAction(1));
  EXPECT_EQ(manager->GetUndoCount(), 2);

  // A history of the current group alone is never trimmed.
  manager->Clear();
  manager->BeginGroup();
  for (int i = 0; i < 5; ++i)
    manager->Do(new CdnAddShotAction(1));
  manager->EndGroup();
  EXPECT_EQ(manager->GetUndoCount(), 5);

  // SetDepthLimit cuts single actions, splitting the group.
  manager->SetDepthLimit(2);
  EXPECT_EQ(manager->GetUndoCount(), 2);
  EXPECT_EQ(manager->GetDepthLimit(), 2u);
}

TEST_F(ActionManagerTest, FinishResultsDecideRecording) {
  manager->Do(new CdnAddShotAction(1));
  manager->Do(new CdnAddShotAction(2));
  manager->Undo();
  ASSERT_EQ(manager->GetRedoCount(), 1);

  // Nothing changed: neither recorded nor clearing the redo history.
  manager->Do(new CdnAddShotAction(0, CdnAction::kDiscard));
  EXPECT_EQ(manager->GetUndoCount(), 1);
  EXPECT_EQ(manager->GetRedoCount(), 1);

  // A recorded action deletes the redo history.
  manager->Do(new CdnAddShotAction(4));
  EXPECT_EQ(manager->GetRedoCount(), 0);
  EXPECT_EQ(manager->GetUndoCount(), 2);

  // Not undoable: both histories are emptied.
  manager->Do(new CdnAddShotAction(8, CdnAction::kCannotUndo));
  EXPECT_EQ(manager->GetUndoCount(), 0);
  EXPECT_EQ(manager->GetRedoCount(), 0);
  EXPECT_EQ(g_value, 13);
  EXPECT_EQ(manager->Undo(), 0);
  EXPECT_EQ(manager->Redo(), 0);
}

TEST_F(ActionManagerTest, ImmediateActionRunsAndIsDeleted) {
  manager->Do(new CdnAddShotAction(1));
  manager->Undo();
  manager->Do(new CdnAddShotAction(5, CdnAction::kCannotUndo), true);
  EXPECT_EQ(g_value, 5);
  EXPECT_EQ(manager->GetUndoCount(), 0);
  EXPECT_EQ(manager->GetRedoCount(), 1);
  manager->Do(nullptr);
}

TEST_F(ActionManagerTest, InteractiveActionIsPendingUntilCommitOrCancel) {
  auto* drag = new CdnAddShotAction(3);
  drag->SetState(CdnAction::kNewInteractive);
  manager->Do(drag);
  EXPECT_EQ(g_log, "PE");
  EXPECT_EQ(manager->GetPendingAction(), drag);
  manager->Do(drag);
  manager->Do(drag);
  EXPECT_EQ(g_log, "PEEE");
  EXPECT_EQ(g_value, 9);
  EXPECT_EQ(manager->GetUndoCount(), 0);
  manager->CommitPendingAction();
  EXPECT_EQ(g_log, "PEEEF");
  EXPECT_EQ(manager->GetPendingAction(), nullptr);
  EXPECT_EQ(manager->GetUndoCount(), 1);

  auto* second = new CdnAddShotAction(1);
  second->SetState(CdnAction::kNewInteractive);
  manager->Do(second);
  manager->CancelPendingAction();
  EXPECT_EQ(manager->GetPendingAction(), nullptr);
  EXPECT_EQ(manager->GetUndoCount(), 1);
  EXPECT_EQ(g_value, 9);
  manager->CancelPendingAction();  // nothing pending: no effect

  manager->Undo();
  EXPECT_EQ(g_value, 0);
  manager->Redo();
  EXPECT_EQ(g_value, 3);  // redo runs Prepare, Execute, Finish once
}

TEST_F(ActionManagerTest, AbortMacroNeedsExactlyOneGroupLevel) {
  manager->Do(new CdnAddShotAction(1));
  manager->BeginMacro();
  manager->Do(new CdnAddShotAction(2));
  manager->AbortMacro();  // no group open
  EXPECT_EQ(manager->GetUndoCount(), 2);

  manager->BeginGroup();
  manager->BeginGroup();
  manager->BeginMacro();
  manager->Do(new CdnAddShotAction(4));
  manager->AbortMacro();  // two levels open
  EXPECT_EQ(manager->GetUndoCount(), 3);
  manager->EndGroup();
  manager->EndGroup();

  manager->BeginGroup();
  manager->Do(new CdnAddShotAction(8));
  manager->BeginMacro();
  manager->Do(new CdnAddShotAction(16));
  manager->Do(new CdnAddShotAction(32));
  manager->AbortMacro();
  manager->EndGroup();
  EXPECT_EQ(manager->GetUndoCount(), 4);
  EXPECT_EQ(manager->GetRedoCount(), 0);  // aborted actions are deleted
  EXPECT_EQ(g_value, 15);
}

TEST_F(ActionManagerTest, AbortGroupUndoesAndDeletesTheGroup) {
  manager->Do(new CdnAddShotAction(1));
  manager->BeginGroup(u"Move");
  manager->Do(new CdnAddShotAction(2));
  manager->BeginGroup();
  manager->Do(new CdnAddShotAction(4));
  manager->AbortGroup();
  EXPECT_EQ(g_value, 1);
  EXPECT_EQ(manager->GetUndoCount(), 1);
  EXPECT_EQ(manager->GetRedoCount(), 0);
  manager->AbortGroup();  // no group open: nothing
  EXPECT_EQ(manager->GetUndoCount(), 1);
}

TEST_F(ActionManagerTest, UndoStepsWithDiscardDeletes) {
  manager->Do(new CdnAddShotAction(1));
  manager->Do(new CdnAddShotAction(2));
  EXPECT_EQ(manager->UndoSteps(5, true), 2);
  EXPECT_EQ(manager->GetRedoCount(), 0);
  EXPECT_EQ(g_value, 0);
}

}  // namespace
