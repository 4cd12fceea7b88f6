/*
 * Routes view events to one of the registered tools and keeps track of which one is active.
 * SelectCurrentTool picks the active tool for an event, in the order priority, navigation
 * override, default, selected; the button, mouse and key methods then pass events to it. m_state
 * records the gesture in progress and keeps the choice from changing midway, while kExclusive pins
 * one tool. Tools are looked up by class name, so each map holds one tool per class. The
 * destructor deletes the default and selectable tools, and the navigation and priority tools only
 * if their flags ask for it.
 */
#include "framework/CdnToolController.h"

#include "framework/CdnDragManager.h"
#include "framework/CdnTypeName.h"

#include <set>

CdnToolController::CdnToolController() = default;

CdnToolController::~CdnToolController() {
  // A tool registered in several maps is deleted once.
  std::set<CdnTool*> owned;
  if (m_defaultTool) owned.insert(m_defaultTool);
  for (const auto& [name, tool] : m_selectableTools)
    owned.insert(tool);
  if (m_deleteNavigationTools)
    for (const auto& [name, tool] : m_navigationTools)
      owned.insert(tool);
  if (m_deletePriorityTools)
    for (const auto& [name, tool] : m_priorityTools)
      owned.insert(tool);
  // Cleared before the deletes, so a tool destructor that reaches back through GetOwner finds no
  // half-deleted tools.
  m_defaultTool = m_priorityTool = m_selectedTool = m_activeTool = m_overrideTool = m_savedPriorityTool = nullptr;
  m_selectableTools.clear();
  m_navigationTools.clear();
  m_priorityTools.clear();
  for (CdnTool* tool : owned)
    delete tool;
}

std::string CdnToolController::KeyOf(const std::type_info& type) { return CdnDemangledName(type); }

CdnTool* CdnToolController::Find(const ToolMap& map, const std::type_info& type) {
  const auto it = map.find(KeyOf(type));
  return it == map.end() ? nullptr : it->second;
}

bool CdnToolController::AddTool(CdnTool* tool) {
  if (!tool) return false;
  // typeid of the dereferenced pointer gives the dynamic class. A second tool of the same class is
  // refused and not taken over, so it stays with the caller.
  if (!m_selectableTools.emplace(KeyOf(typeid(*tool)), tool).second) return false;
  tool->SetOwner(this);
  return true;
}

bool CdnToolController::AddNavigationTool(CdnTool* tool) {
  if (!tool) return false;
  if (!m_navigationTools.emplace(KeyOf(typeid(*tool)), tool).second) return false;
  tool->SetOwner(this);
  return true;
}

CdnTool* CdnToolController::GetTool(const std::type_info& type) const {
  // The comparison is for the exact class: asking for a base class does not find a derived tool.
  if (m_defaultTool && typeid(*m_defaultTool) == type) return m_defaultTool;
  if (CdnTool* t = Find(m_selectableTools, type)) return t;
  if (CdnTool* t = Find(m_priorityTools, type)) return t;
  return Find(m_navigationTools, type);
}

void CdnToolController::SetDefaultTool(CdnTool* tool) {
  // Without this return, setting the same tool again would delete it and then store the dangling
  // pointer.
  if (m_defaultTool == tool) return;
  if (m_defaultTool) DeleteDefaultTool();
  m_defaultTool = tool;
  if (tool) tool->SetOwner(this);
}

bool CdnToolController::DeleteDefaultTool() {
  if (!m_defaultTool) return false;
  CdnTool* tool = m_defaultTool;
  m_defaultTool = nullptr;
  ForgetTool(tool);
  DeleteTool(tool);
  return true;
}

void CdnToolController::ForgetTool(CdnTool* tool) {
  // No pointer may keep naming a deleted tool.
  for (CdnTool** p : {&m_selectedTool, &m_priorityTool, &m_savedPriorityTool, &m_overrideTool, &m_activeTool})
    if (*p == tool) *p = nullptr;
}

void CdnToolController::DeleteTool(CdnTool* tool) { delete tool; }

CdnTool* CdnToolController::GetPriorityTool() { return m_priorityTool; }

void CdnToolController::FindOverrideTool(CdnToolEvent& event) {
  m_overrideTool = nullptr;
  for (const auto& [name, tool] : m_navigationTools) {
    if (tool->AcceptsEvent(event)) {
      SetOverrideTool(typeid(*tool));
      return;
    }
  }
}

void CdnToolController::FindPriorityTool(CdnToolEvent& event) {
  // A priority tool set earlier through SetPriorityTool is dropped here, even if nothing matches.
  m_priorityTool = nullptr;
  for (const auto& [name, tool] : m_priorityTools) {
    if (tool->AcceptsEvent(event)) {
      m_priorityTool = tool;
      return;
    }
  }
}

void CdnToolController::SelectCurrentTool(CdnToolEvent& event) {
  // A tool other than the selected or default one keeps a running gesture to its end. The test
  // relies on the numeric order of the states from kButtonDown to kKeyDown.
  if (m_state >= kButtonDown && m_state <= kKeyDown && m_activeTool != m_selectedTool && m_activeTool != m_defaultTool)
    return;
  FindOverrideTool(event);
  if (!m_overrideTool) FindForcedTool(event);
  m_eventView = event.GetView();
  if (m_state == kExclusive) return;
  // A navigation tool that matches wins over a default tool matching the same event, and the
  // selected tool gets whatever the others do not accept.
  if (m_priorityTool)
    m_activeTool = m_priorityTool;
  else if (m_overrideTool)
    m_activeTool = m_overrideTool;
  else if (m_defaultTool && m_defaultTool->AcceptsEvent(event))
    m_activeTool = m_defaultTool;
  else
    m_activeTool = m_selectedTool;
  if (!m_activeTool) {
    m_state = kIdle;
    m_eventView = nullptr;
  }
}

void CdnToolController::ReturnToIdle() {
  m_state = kIdle;
  if (m_selectedTool) {
    m_activeTool = m_selectedTool;
  } else {
    m_activeTool = m_defaultTool;
    m_eventView = nullptr;
  }
}

void CdnToolController::OnButtonDown(CdnToolEvent& event) {
  if (!m_activeTool) return;
  // Set before the handler runs, so a handler that calls BeginExclusiveTool does not have
  // kExclusive overwritten.
  if (!InGesture()) m_state = kButtonDown;
  m_activeTool->OnButtonDown(event);
}

void CdnToolController::OnButtonNotify(CdnToolEvent& event) {
  if (m_activeTool) m_activeTool->OnButtonNotify(event);
}

void CdnToolController::OnButtonUp(CdnToolEvent& event) {
  if (m_activeTool) m_activeTool->OnButtonUp(event);
  // Tested after the handler, so a tool that went exclusive on this release stays active.
  if (m_state != kExclusive) RestActiveTool();
}

void CdnToolController::OnButtonDblClk(CdnToolEvent& event) {
  if (m_state == kExclusive) return;
  if (m_activeTool) {
    m_state = kDoubleClick;
    m_activeTool->OnButtonDblClk(event);
  }
  RestActiveTool();
}

void CdnToolController::OnMouseMove(CdnToolEvent& event) {
  if (m_activeTool) m_activeTool->OnMouseMove(event);
}

void CdnToolController::OnMouseDrag(CdnToolEvent& event) {
  if (m_state == kExclusive && !(event.flags & kToolLeftButton)) return;
  if (m_activeTool) m_activeTool->OnMouseDrag(event);
  if (CdnDragManager::Instance().IsDragging()) RestActiveTool();
}

void CdnToolController::OnWheel(CdnToolEvent& event) {
  if (m_state == kExclusive) {
    if (m_activeTool) m_activeTool->OnWheel(event);
    return;
  }
  // A wheel step has no release event, so choosing, delivering and resting all happen in this
  // call.
  SelectCurrentTool(event);
  if (!m_activeTool) return;
  if (!InGesture()) m_state = kWheelStep;
  m_activeTool->OnWheel(event);
  RestActiveTool();
}

void CdnToolController::OnKeyDown(CdnToolEvent& event) {
  if (m_state == kExclusive) return;
  // Leaves m_rememberedKey alone: if a navigation tool holds the gesture of one key and a second
  // is pressed, the first key's release is still the one that counts.
  if (m_state >= kButtonDown && m_state <= kKeyDown && m_activeTool != m_selectedTool && m_activeTool != m_defaultTool)
    return;
  m_rememberedKey = event.key;
  // Saved ahead of the selection so that OnKeyUp brings back the tool in force before the key
  // press.
  if (m_restorePriorityTool) m_savedPriorityTool = m_priorityTool;
  SelectCurrentTool(event);
  if (!m_activeTool) return;
  if (!InGesture()) m_state = kKeyDown;
  m_activeTool->OnKeyDown(event);
}

void CdnToolController::OnKeyRepeat(CdnToolEvent& event) {
  if (m_state == kExclusive || event.key != m_rememberedKey) return;
  if (m_activeTool) m_activeTool->OnKeyRepeat(event);
}

void CdnToolController::OnKeyUp(CdnToolEvent& event) {
  if (m_state == kExclusive || event.key != m_rememberedKey) return;
  if (m_activeTool) m_activeTool->OnKeyUp(event);
  // With a mouse button still held or the tool locked, the active tool is kept past the key
  // release.
  if (!(event.flags & kToolButtons) && !m_locked) RestActiveTool();
  m_state = kIdle;
  m_rememberedKey = 0;
  if (m_restorePriorityTool) {
    m_priorityTool = m_savedPriorityTool;
    m_savedPriorityTool = nullptr;
  }
}

void CdnToolController::Forward25(int argument) {
  Notify27(argument);
  if (m_activeTool) m_activeTool->Forward25(argument);
}

void CdnToolController::Forward26(int argument) {
  Notify28(argument);
  if (m_activeTool) m_activeTool->Forward26(argument);
  RestActiveTool();
}

bool CdnToolController::IsLocked(int argument) {
  // The answer is remembered for OnKeyUp; without an active tool the last answer stands.
  if (m_activeTool) m_locked = m_activeTool->IsLocked(argument);
  return m_locked;
}

int CdnToolController::Query5(CdnToolEvent& event) { return m_activeTool ? m_activeTool->Query5(event) : -1; }
bool CdnToolController::GetFlag1() { return m_activeTool ? m_activeTool->GetFlag1() : GetBit(1); }
int CdnToolController::GetFirstSetting() { return m_activeTool ? m_activeTool->GetFirstSetting() : m_firstSetting; }
int CdnToolController::GetSecondSetting() { return m_activeTool ? m_activeTool->GetSecondSetting() : m_secondSetting; }
bool CdnToolController::GetFlag0() { return m_activeTool ? m_activeTool->GetFlag0() : false; }

int CdnToolController::GetCursorId(CdnToolEvent& event) {
  // With no button down, pretends a left press to learn which tool a click would reach, and asks
  // that tool for its cursor.
  if (m_cursorProbing && !(event.flags & kToolButtons) && (!m_activeTool || m_activeTool == m_defaultTool)) {
    event.flags |= kToolLeftButton;
    SelectCurrentTool(event);
    const int probed = m_activeTool ? m_activeTool->GetCursorId(event) : -1;
    // The event is the caller's, so its flags must be restored: Ctrl alone, 0x20, went to 0x21 and
    // returns to 0x20. No button bit was set on entry, so clearing this one is exact.
    event.flags &= ~static_cast<std::uint32_t>(kToolLeftButton);
    RestActiveTool();
    if (probed >= 0) return probed;
  }
  return m_activeTool ? m_activeTool->GetCursorId(event) : -1;
}

bool CdnToolController::AcceptsEvent(CdnToolEvent& event) {
  for (const auto& [name, tool] : m_selectableTools)
    if (tool->AcceptsEvent(event)) return true;
  return m_defaultTool ? m_defaultTool->AcceptsEvent(event) : false;
}

CdnTool* CdnToolController::GetDrawnTool(CdnView*) { return m_activeTool; }

CdnTool* CdnToolController::GetSecondDrawnTool(CdnView* view) {
  // Bit 4 asks for drawing while inactive; the last test avoids drawing the same tool twice.
  if (m_selectedTool && m_selectedTool->GetFlag4() && m_selectedTool != GetToolToDraw(view)) return m_selectedTool;
  return nullptr;
}

bool CdnToolController::SelectTool(const std::type_info& type) {
  if (!Find(m_selectableTools, type)) {
    m_selectedTool = nullptr;
    return false;
  }
  // Taken before DeselectTool, which can change both pointers.
  const bool wasActive = m_activeTool == m_selectedTool;
  CdnTool* tool = GetTool(type);
  if (m_selectedTool && !DeselectTool()) return false;
  m_selectedTool = tool;
  if (wasActive) m_activeTool = tool;
  // Called last, so the tool finds itself selected if it asks the controller.
  tool->Activate();
  return true;
}

bool CdnToolController::DeselectTool() {
  if (!m_selectedTool || !m_selectedTool->IsEnabled()) return false;
  if (m_selectedTool == m_activeTool) m_activeTool = m_defaultTool;
  m_selectedTool->Deactivate();
  m_selectedTool = nullptr;
  return true;
}

void CdnToolController::SetOverrideTool(const std::type_info& type) { m_overrideTool = GetTool(type); }
void CdnToolController::SetPriorityTool(CdnTool* tool) { m_priorityTool = tool; }
void CdnToolController::ClearPriorityTool() { m_priorityTool = nullptr; }

bool CdnToolController::BeginExclusiveTool(const std::type_info& type) {
  CdnTool* tool = GetTool(type);
  if (!tool) return false;
  m_activeTool = tool;
  m_state = kExclusive;
  return true;
}

bool CdnToolController::EndExclusiveTool() {
  if (m_state != kExclusive) return false;
  RestActiveTool();
  return true;
}

bool CdnToolController::IsActiveTool(const std::type_info& type) const {
  CdnTool* tool = GetTool(type);
  // The null test matters: without it an unregistered class would count as active when no tool is.
  return tool && tool == m_activeTool;
}

bool CdnToolController::IsNavigationTool(const std::type_info& type) const {
  return Find(m_navigationTools, type) != nullptr;
}

bool CdnToolController::IsNavigationTool(const CdnTool* tool) const { return tool && IsNavigationTool(typeid(*tool)); }

bool CdnToolController::IsPriorityTool(const std::type_info& type) const {
  return Find(m_priorityTools, type) != nullptr;
}

void CdnToolController::ResetTool() {
  for (const auto& [name, tool] : m_selectableTools)
    tool->ResetTool();
  for (const auto& [name, tool] : m_navigationTools)
    tool->ResetTool();
  for (const auto& [name, tool] : m_priorityTools)
    tool->ResetTool();
  if (m_defaultTool) m_defaultTool->ResetTool();
}

bool CdnToolController::HasSingleNavigationMatch(CdnToolEvent& event) {
  int matches = 0;
  // Asks every navigation tool without stopping, which also refreshes their matched ids. None or
  // one match gives true, two or more false.
  for (const auto& [name, tool] : m_navigationTools)
    if (tool->AcceptsEvent(event)) ++matches;
  return matches < 2;
}
