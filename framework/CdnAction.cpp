/*
 * Drives undoable actions through Prepare, Execute and Finish and keeps the finished ones on an
 * undo and a redo history. Do stamps a new action with group, macro and context, parks it in
 * m_pending and lets RunPending commit it or leave it open for more input. Commit turns the answer
 * of Finish into a state and, from that state, records the action, clears both histories or drops
 * it. Undo and Redo then move whole groups between the histories by comparing group ids at the
 * back. Label building walks the same ids from the front.
 */
#include "framework/CdnAction.h"

#include "framework/CdnMessageServer.h"
#include "framework/CdnTypeName.h"

CdnActionHandler::~CdnActionHandler() = default;
CdnAction::~CdnAction() = default;

// typeid on a polymorphic object yields the most derived class, so subclasses get their own name
// without overriding this.
CdnString CdnAction::GetTypeName() const { return CdnString::FromUtf8(CdnDemangledName(typeid(*this))); }

CdnString CdnAction::GetName() const {
  if (m_nameId != -1) return CdnMessageServer::Instance().GetMessage(m_nameId);
  std::u16string name = GetTypeName().Text();
  // Namespaces are not part of the display name.
  const std::size_t scope = name.rfind(u"::");
  // rfind finds the last "::", so nested namespaces go as well; 2 skips the colons themselves.
  if (scope != std::u16string::npos) name.erase(0, scope + 2);
  constexpr std::size_t kPrefix = 3, kSuffix = 6;  // "Cdn" ... "Action"
  // Guards the unsigned subtraction below against wrapping. "CdnAction" itself is 9 characters
  // long and gives an empty name.
  if (name.size() <= kPrefix + kSuffix) return CdnString();
  const std::u16string core = name.substr(kPrefix, name.size() - kPrefix - kSuffix);
  std::u16string out;
  for (std::size_t i = 0; i < core.size(); ++i) {
    out += core[i];
    // Looks one character ahead, so no space leads or trails. Each capital is split off by itself:
    // a core of "XMLNode" becomes "X M L Node".
    if (i + 1 < core.size() && core[i + 1] >= u'A' && core[i + 1] <= u'Z') out += u' ';
  }
  return CdnString(std::move(out));
}

void CdnAction::Prepare(bool) {}
void CdnAction::Execute() {}
CdnAction::FinishResult CdnAction::Finish(bool) { return kKeep; }
void CdnAction::Undo() {}

// Leaves the state alone, so a redone action is still kRecorded when RedoSteps puts it back on the
// undo history.
void CdnAction::Redo() {
  Prepare(true);
  Execute();
  Finish(true);
}

CdnActionNotifier::~CdnActionNotifier() = default;

CdnActionManager::CdnActionManager(std::uint32_t depthLimit) : m_depthLimit(depthLimit) {}

CdnActionManager::~CdnActionManager() {
  // A pending action is not undone here; its unique_ptr deletes it after this body.
  m_groupCounter = m_macroCounter = m_groupLevel = 0;
  m_macroOpen = false;
  while (!m_undo.empty())
    m_undo.pop_front();
  while (!m_redo.empty())
    m_redo.pop_front();
}

// Do copies this pointer into each new action, so actions stamped earlier keep the old context.
void CdnActionManager::SetContext(CdnActionHandler* context) { m_context = context; }
CdnActionHandler* CdnActionManager::GetContext() const { return m_context; }
CdnAction* CdnActionManager::GetPendingAction() const { return m_pending.get(); }

void CdnActionManager::PrepareAndExecute(CdnAction& action) {
  action.Prepare(false);
  action.SetState(CdnAction::kPrepared);
  action.Execute();
  action.SetState(CdnAction::kExecuted);
}

void CdnActionManager::MapFinish(CdnAction& action, int result) {
  switch (result) {
    case CdnAction::kKeep: action.SetState(CdnAction::kRecorded); break;
    case CdnAction::kCannotUndo: action.SetState(CdnAction::kNotUndoable); break;
    // Only 0, 1 and 2 are allowed; anything else is taken as nothing to keep.
    default: action.SetState(CdnAction::kNothingToKeep); break;
  }
}

void CdnActionManager::Do(CdnAction* action, bool immediate) {
  if (!action) return;
  // An immediate action gets no group or macro id, and whatever Finish answers, the pending action
  // and both histories stay as they are.
  if (immediate) {
    std::unique_ptr<CdnAction> owned(action);
    owned->SetContext(m_context);
    PrepareAndExecute(*owned);
    MapFinish(*owned, owned->Finish(false));
    return;
  }
  const std::int32_t state = action->GetState();
  if (state == CdnAction::kNew || state == CdnAction::kNewInteractive) {
    // Outside a group every new action gets its own number and so is undone alone. From counter 4,
    // two single actions get 5 and 6; a BeginGroup then makes 7, which all actions inside it
    // share.
    if (m_groupLevel == 0) ++m_groupCounter;
    action->SetGroupId(m_groupCounter);
    action->SetMacroId(m_macroCounter);
    action->SetContext(m_context);
    // Callers commit or cancel a pending action first; one left over is
    // deleted rather than leaked.
    if (m_pending.get() != action) m_pending.reset(action);
  }
  RunPending();
}

void CdnActionManager::RunPending() {
  if (!m_pending) return;
  switch (m_pending->GetState()) {
    // Moving the pointer out first means m_pending is already empty while the action runs.
    case CdnAction::kNew: Commit(std::move(m_pending)); break;
    case CdnAction::kNewInteractive: PrepareAndExecute(*m_pending); break;
    case CdnAction::kPrepared:
    case CdnAction::kExecuted:
      // Repeated input, such as a drag, executes again without Prepare, so what was captured
      // before the first step still serves Undo.
      m_pending->Execute();
      m_pending->SetState(CdnAction::kExecuted);
      break;
    default: break;
  }
}

void CdnActionManager::CommitPendingAction(int) {
  if (m_pending) Commit(std::move(m_pending));
}

void CdnActionManager::CancelPendingAction(int) {
  if (!m_pending) return;
  m_pending->Undo();
  m_pending.reset();
}

// Only the outermost call takes a new number. A name given by a nested call still counts if the
// group has none yet.
void CdnActionManager::BeginGroup(const CdnString& name) {
  if (m_groupLevel == 0) ++m_groupCounter;
  ++m_groupLevel;
  if (!name.IsEmpty() && !m_groupNames.count(m_groupCounter)) m_groupNames[m_groupCounter] = name;
}

void CdnActionManager::EndGroup() { --m_groupLevel; }

void CdnActionManager::AbortGroup() {
  if (m_groupLevel <= 0) return;
  // With the level at 0, AbortMacro below merely closes the macro; its recorded actions carry this
  // group's number and go with the group undo.
  m_groupLevel = 0;
  m_pending.reset();
  if (m_macroOpen) AbortMacro();
  // If the group recorded nothing, the newest action has another number and older work stays
  // untouched.
  Undo(m_groupCounter, true);
}

bool CdnActionManager::BeginMacro() {
  ++m_macroCounter;
  m_macroOpen = true;
  return true;
}

void CdnActionManager::EndMacro() { m_macroOpen = false; }

void CdnActionManager::AbortMacro() {
  m_macroOpen = false;
  m_pending.reset();
  if (m_undo.empty() || m_groupLevel != 1) return;
  // Both ids must match, which keeps earlier actions of the same group. In a group with macro ids
  // 2, 3, 3, aborting macro 3 undoes the last two.
  while (!m_undo.empty() && m_undo.back()->GetMacroId() == m_macroCounter &&
         m_undo.back()->GetGroupId() == m_groupCounter)
    UndoSteps(1, true);
}

void CdnActionManager::SetDepthLimit(std::uint32_t n) {
  while (m_undo.size() > n)
    m_undo.pop_front();
  // The front of the redo history is farthest from being redone, so the next steps survive.
  while (m_redo.size() > n)
    m_redo.pop_front();
  m_depthLimit = n;
}

void CdnActionManager::Clear() {
  m_groupCounter = m_macroCounter = m_groupLevel = 0;
  m_macroOpen = false;
  while (!m_undo.empty())
    m_undo.pop_front();
  while (!m_redo.empty())
    m_redo.pop_front();
  // The counter restarts at 0, so a kept name would reappear on a new group with the same number.
  m_groupNames.clear();
}

int CdnActionManager::Undo(std::int32_t groupId, bool discard) {
  if (m_undo.empty()) return 0;
  if (groupId == 0) groupId = m_undo.back()->GetGroupId();
  // An action handed straight to Commit may have group 0, which means no group: it is undone
  // alone.
  if (groupId == 0) return UndoSteps(1, discard);
  int done = 0;
  // Bounds the loop by the starting size, so actions recorded while undoing cannot prolong it.
  // With groups 5, 6, 6, Undo() answers 2, while Undo(5) answers 0 because 5 is not the newest.
  const std::size_t atStart = m_undo.size();
  for (std::size_t i = 0; i < atStart; ++i) {
    if (m_undo.empty() || m_undo.back()->GetGroupId() != groupId) break;
    done += UndoSteps(1, discard);
  }
  return done;
}

int CdnActionManager::Redo() {
  if (m_redo.empty()) return 0;
  const std::int32_t groupId = m_redo.back()->GetGroupId();
  if (groupId == 0) return RedoSteps(1);
  int done = 0;
  while (!m_redo.empty() && m_redo.back()->GetGroupId() == groupId)
    done += RedoSteps(1);
  return done;
}

int CdnActionManager::UndoSteps(int count, bool discard) {
  if (count > GetUndoCount()) count = GetUndoCount();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CdnAction> action = std::move(m_undo.back());
    m_undo.pop_back();
    action->Undo();
    Announce(action.get());
    // Undoing newest first leaves the group's first action at the back, so Redo replays the
    // original order.
    if (!discard) m_redo.push_back(std::move(action));
  }
  return count < 0 ? 0 : count;
}

// Unlike Commit, this neither clears the redo history nor applies the depth limit.
int CdnActionManager::RedoSteps(int count) {
  if (count > GetRedoCount()) count = GetRedoCount();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CdnAction> action = std::move(m_redo.back());
    m_redo.pop_back();
    action->Redo();
    Announce(action.get());
    m_undo.push_back(std::move(action));
  }
  return count < 0 ? 0 : count;
}

// The notifier lives on the stack and borrows the action, so both are good only during the Publish
// call.
void CdnActionManager::Announce(CdnAction* action) {
  CdnActionNotifier notifier(action);
  Publish(&notifier);
}

void CdnActionManager::Commit(std::unique_ptr<CdnAction> action) {
  if (!action) return;
  // Each pass acts on the state the last one set; a new action runs, becomes kRecorded through
  // kKeep, and is stored on the second pass.
  for (;;) {
    switch (action->GetState()) {
      case CdnAction::kNew:
        PrepareAndExecute(*action);
        MapFinish(*action, action->Finish(false));
        continue;
      case CdnAction::kPrepared:
      case CdnAction::kExecuted: MapFinish(*action, action->Finish(false)); continue;
      case CdnAction::kRecorded: {
        // The undone actions were to be replayed on the state before this new change, so they no
        // longer apply.
        m_redo.clear();
        CdnAction* recorded = action.get();
        const std::int32_t newGroup = recorded->GetGroupId();
        m_undo.push_back(std::move(action));
        if (m_undo.size() > m_depthLimit) {
          // Trims by whole group, so a group is never left half undoable. With limit 20, a 21st
          // action drops an oldest group of 3 entirely, leaving 18. If the oldest group is the one
          // still growing, it stays and the limit is exceeded.
          const std::int32_t oldest = m_undo.front()->GetGroupId();
          if (oldest == 0) {
            m_undo.pop_front();
          } else if (oldest != newGroup) {
            while (!m_undo.empty() && m_undo.front()->GetGroupId() == oldest)
              m_undo.pop_front();
          }
        }
        Announce(recorded);
        return;
      }
      case CdnAction::kNotUndoable:
        while (!m_redo.empty())
          m_redo.pop_front();
        while (!m_undo.empty())
          m_undo.pop_front();
        Announce(action.get());
        return;
      default:
        // Dropped, still interactive or nothing to keep: deleted unrecorded.
        return;
    }
  }
}

void CdnActionManager::GetLabels(const History& history, std::vector<CdnString>& labels, int maximum) const {
  if (history.empty()) return;
  auto storedName = [this](std::int32_t group) -> const CdnString* {
    const auto it = m_groupNames.find(group);
    return it == m_groupNames.end() ? nullptr : &it->second;
  };
  std::int32_t current = history.front()->GetGroupId();
  CdnString label = storedName(current) ? *storedName(current) : CdnString();
  int count = 0;
  for (const auto& action : history) {
    const std::int32_t group = action->GetGroupId();
    if (group == 0 || group != current) {
      labels.push_back(label);
      ++count;
      // Labels are written when the next group begins. For groups 5, 6, 7 and maximum 2, reaching
      // 7 writes the label of 6 and stops, so the groups nearest the front win.
      if (maximum != -1 && count >= maximum) return;
      current = group;
      label = storedName(current) ? *storedName(current) : CdnString();
    }
    // Unnamed groups join their action names, as in "Name Element + Delete"; a stored name is used
    // as it is.
    if (!storedName(current)) label = label.IsEmpty() ? action->GetName() : label + u" + " + action->GetName();
  }
  // No change of group follows the last one, so its label is added here.
  labels.push_back(label);
}

void CdnActionManager::GetUndoLabels(std::vector<CdnString>& labels, int maximum) const {
  GetLabels(m_undo, labels, maximum);
}

void CdnActionManager::GetRedoLabels(std::vector<CdnString>& labels, int maximum) const {
  GetLabels(m_redo, labels, maximum);
}
