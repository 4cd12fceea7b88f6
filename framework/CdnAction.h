// Undoable actions and the action manager.
//
// Every change a user can undo is a CdnAction handed to the one
// CdnActionManager (embedded in the main kernel). The manager runs the
// action's steps (Prepare, Execute, Finish), records it on the undo history,
// moves it between the undo and redo histories, groups consecutive actions
// into one user-visible step and builds the undo and redo labels.
//
// GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

// The context of every undoable action. Every part of the application kernel
// derives from it (as a virtual base); the kernel gives the action manager a
// pointer to this base as its context, and an action casts it
// (dynamic_cast) to the interface it needs.
class CdnActionHandler {
public:
  virtual ~CdnActionHandler();
};

class CdnAction {
public:
  enum State : std::int32_t {
    kDropped = 0,
    kNew = 1,             // Do runs it to the end at once
    kNewInteractive = 2,  // Do prepares and executes it and leaves it pending
    kPrepared = 3,
    kExecuted = 4,
    kRecorded = 5,     // finished, kept for undo
    kNotUndoable = 6,  // finished, clears the whole history
    kNothingToKeep = 7,
  };
  // Results of Finish.
  enum FinishResult : int { kKeep = 0, kCannotUndo = 1, kDiscard = 2 };

  CdnAction() = default;
  CdnAction(const CdnAction&) = delete;
  CdnAction& operator=(const CdnAction&) = delete;
  virtual ~CdnAction();

  // The class name as run-time type information gives it (demangled).
  virtual CdnString GetTypeName() const;
  // The message of the name id, or, with name id -1, the class name without
  // its three-letter prefix and "Action" suffix, split before capitals
  // (CdnNameElementAction gives "Name Element").
  virtual CdnString GetName() const;
  // redo is false the first time and true on redo. Captures what Undo needs.
  virtual void Prepare(bool redo);
  virtual void Execute();
  // Answers kKeep, kCannotUndo or kDiscard (nothing changed); nothing else.
  virtual FinishResult Finish(bool redo);
  virtual void Undo();
  // Prepare(true), Execute, Finish(true) (its result ignored).
  virtual void Redo();

  CdnActionHandler* GetContext() const { return m_context; }
  void SetContext(CdnActionHandler* context) { m_context = context; }
  std::int32_t GetState() const { return m_state; }
  void SetState(std::int32_t state) { m_state = state; }
  std::int32_t GetGroupId() const { return m_groupId; }
  void SetGroupId(std::int32_t id) { m_groupId = id; }
  std::int32_t GetMacroId() const { return m_macroId; }
  void SetMacroId(std::int32_t id) { m_macroId = id; }
  std::int32_t GetNameId() const { return m_nameId; }
  void SetNameId(std::int32_t id) { m_nameId = id; }

protected:
  // Set by the manager before the action runs; null when the manager has
  // no context.
  CdnActionHandler* m_context = nullptr;
  std::int32_t m_state = kNew;
  std::int32_t m_groupId = 0;
  std::int32_t m_macroId = 0;
  std::int32_t m_nameId = -1;
};

// Announces a committed, undone or redone action. Its type stays -1, so the
// dispatcher drops it; nothing subscribes to it.
class CdnActionNotifier : public CdnNotifier {
public:
  explicit CdnActionNotifier(CdnAction* action) : m_action(action) {}
  ~CdnActionNotifier() override;
  CdnAction* GetAction() const { return m_action; }

private:
  CdnAction* m_action;
};

class CdnActionManager : public CdnPublisher {
public:
  explicit CdnActionManager(std::uint32_t depthLimit = 20);
  ~CdnActionManager() override;
  CdnActionManager(const CdnActionManager&) = delete;
  CdnActionManager& operator=(const CdnActionManager&) = delete;

  virtual void SetContext(CdnActionHandler* context);
  virtual CdnActionHandler* GetContext() const;
  // Runs or records an action. Ownership: a new action (state 1 or 2) passes
  // to the manager, which deletes it when it is done with it. With immediate
  // set the action is run to its end and deleted, nothing is recorded. An
  // action in another state is not looked at and stays the caller's: the
  // pending action is executed again (interactive edits such as drags).
  virtual void Do(CdnAction* action, bool immediate = false);
  virtual CdnAction* GetPendingAction() const;
  virtual void CommitPendingAction(int unused = 0);
  // Undoes and deletes the pending action.
  virtual void CancelPendingAction(int unused = 0);
  // Opens a group (nesting shares the outer group); the first non-empty name
  // given to a group becomes its label.
  virtual void BeginGroup(const CdnString& name = CdnString());
  virtual void EndGroup();
  // Closes every open group and undoes and deletes the current group's actions.
  virtual void AbortGroup();
  virtual bool BeginMacro();
  virtual void EndMacro();
  // Undoes and deletes the current macro's actions when exactly one group
  // level is open.
  virtual void AbortMacro();

  // Deletes the oldest actions (not by group) beyond n on both histories.
  void SetDepthLimit(std::uint32_t n);
  std::uint32_t GetDepthLimit() const { return m_depthLimit; }
  // Empties both histories and the group names; the pending action stays.
  void Clear();
  // Undoes the newest group (groupId 0) or the newest actions of groupId;
  // with discard set the undone actions are deleted instead of moving to the
  // redo history. Answers the number of actions undone.
  int Undo(std::int32_t groupId = 0, bool discard = false);
  // Redoes the next group. Answers the number of actions redone.
  int Redo();
  int UndoSteps(int count, bool discard = false);
  int RedoSteps(int count);
  // One label per group, oldest first (undo) or farthest first (redo);
  // maximum -1 means no limit.
  void GetUndoLabels(std::vector<CdnString>& labels, int maximum = -1) const;
  void GetRedoLabels(std::vector<CdnString>& labels, int maximum = -1) const;
  int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
  int GetRedoCount() const { return static_cast<int>(m_redo.size()); }
  // Finishes and records an action (see Do); takes ownership.
  void Commit(std::unique_ptr<CdnAction> action);

private:
  using History = std::deque<std::unique_ptr<CdnAction>>;
  void RunPending();
  void Announce(CdnAction* action);
  void GetLabels(const History& history, std::vector<CdnString>& labels, int maximum) const;
  static void PrepareAndExecute(CdnAction& action);
  static void MapFinish(CdnAction& action, int result);

  std::uint32_t m_depthLimit;
  std::int32_t m_groupLevel = 0;
  bool m_macroOpen = false;
  std::int32_t m_groupCounter = 0;
  std::int32_t m_macroCounter = 0;
  CdnActionHandler* m_context = nullptr;
  std::unique_ptr<CdnAction> m_pending;
  std::map<std::int32_t, CdnString> m_groupNames;
  History m_undo;  // oldest at the front
  History m_redo;  // next to redo at the back
};
