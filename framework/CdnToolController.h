// CdnToolController: the tool that owns the registered tools, decides for
// each input event which tool receives it and forwards the event.
//
// Views call, on a button press SelectCurrentTool then OnButtonDown; on
// release OnButtonUp; on a double click SelectCurrentTool then
// OnButtonDblClk; on motion OnMouseDrag while a button is held, else
// OnMouseMove; on the wheel OnWheel; on keys OnKeyDownEntry / OnKeyUpEntry.
//
// Which tool is active: the priority tool, else a navigation tool that
// accepts the event (the override tool), else the default tool when it
// accepts the event, else the selected tool. A gesture (button, double
// click, wheel step, key) keeps its tool until it ends and the controller
// returns to idle.
#pragma once

#include "framework/CdnTool.h"

#include <map>
#include <string>
#include <typeinfo>

class CdnToolController : public CdnTool {
public:
  enum State : std::int32_t {
    kIdle = 0,
    kButtonDown = 2,
    kDoubleClick = 3,
    kWheelStep = 4,
    kKeyDown = 5,
    kExclusive = 7,
  };

  CdnToolController();
  // Deletes the default and selectable tools, and the navigation and
  // priority tools while their delete flags are set.
  ~CdnToolController() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  int Query5(CdnToolEvent& event) override;
  void SelectCurrentTool(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonNotify(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void OnKeyRepeat(CdnToolEvent& event) override;
  void OnKeyUp(CdnToolEvent& event) override;
  void Forward25(int argument) override;
  void Forward26(int argument) override;
  // The active tool (drawn first) and the selected tool when it is drawn
  // while inactive (option bit 4) and is not the active tool.
  CdnTool* GetDrawnTool(CdnView* view) override;
  CdnTool* GetSecondDrawnTool(CdnView* view) override;
  // The same two, as the views' overlay pass asks for them.
  CdnTool* GetToolToDraw(CdnView* view) { return GetDrawnTool(view); }
  CdnTool* GetSelectedToolToDraw(CdnView* view) { return GetSecondDrawnTool(view); }
  bool GetFlag1() override;
  int GetFirstSetting() override;
  int GetSecondSetting() override;
  bool GetFlag0() override;
  void ResetTool() override;
  bool IsLocked(int argument) override;

  virtual CdnTool* GetPriorityTool();
  virtual void FindPriorityTool(CdnToolEvent& event);
  // The priority tool is also called the forced tool.
  CdnTool* GetForcedTool() { return GetPriorityTool(); }
  void FindForcedTool(CdnToolEvent& event) { FindPriorityTool(event); }
  virtual void FindOverrideTool(CdnToolEvent& event);
  // True when fewer than two navigation tools accept the event.
  virtual bool HasSingleNavigationMatch(CdnToolEvent& event);
  virtual void DeleteTool(CdnTool* tool);

  // Registration sets the tool's owner and takes ownership; false, the tool
  // staying the caller's, when a tool of the same class is already there.
  bool AddTool(CdnTool* tool);
  bool AddNavigationTool(CdnTool* tool);
  // Navigation tools are the override tools: they take an event over
  // whenever they accept it.
  bool AddOverrideTool(CdnTool* tool) { return AddNavigationTool(tool); }
  // The default, selectable, priority or navigation tool of the class.
  CdnTool* GetTool(const std::type_info& type) const;
  bool SelectTool(const std::type_info& type);
  bool DeselectTool();
  void SetOverrideTool(const std::type_info& type);
  void SetPriorityTool(CdnTool* tool);
  void ClearPriorityTool();
  bool BeginExclusiveTool(const std::type_info& type);
  bool EndExclusiveTool();
  // The exclusive state is the modal state.
  bool SetModalTool(const std::type_info& type) { return BeginExclusiveTool(type); }
  bool EndModalTool() { return EndExclusiveTool(); }
  bool IsActiveTool(const std::type_info& type) const;
  // Idle, the selected tool active again (the default tool, and no event
  // view, with none selected).
  void ReturnToIdle();
  void RestActiveTool() { ReturnToIdle(); }
  bool IsExclusive() const { return m_state == kExclusive; }
  bool IsNavigationTool(const std::type_info& type) const;
  bool IsNavigationTool(const CdnTool* tool) const;
  bool IsPriorityTool(const std::type_info& type) const;
  bool DeleteDefaultTool();
  CdnTool* GetDefaultTool() const { return m_defaultTool; }
  CdnTool* GetSelectedTool() const { return m_selectedTool; }
  CdnTool* GetActiveTool() const { return m_activeTool; }
  CdnTool* GetOverrideTool() const { return m_overrideTool; }
  std::int32_t GetState() const { return m_state; }
  CdnView* GetEventView() const { return m_eventView; }

protected:
  // Takes ownership of the default tool (a previous one is deleted).
  void SetDefaultTool(CdnTool* tool);
  bool InGesture() const { return m_state >= kButtonDown && m_state <= kExclusive; }
  using ToolMap = std::map<std::string, CdnTool*>;  // ordered by class name

  CdnView* m_eventView = nullptr;
  std::int32_t m_rememberedKey = 0;
  std::int32_t m_state = kIdle;
  bool m_deleteNavigationTools = true;
  bool m_deletePriorityTools = true;
  bool m_locked = false;
  bool m_restorePriorityTool = true;
  bool m_cursorProbing = false;
  ToolMap m_selectableTools;
  ToolMap m_navigationTools;
  ToolMap m_priorityTools;
  CdnTool* m_defaultTool = nullptr;
  CdnTool* m_selectedTool = nullptr;
  CdnTool* m_priorityTool = nullptr;
  CdnTool* m_savedPriorityTool = nullptr;
  CdnTool* m_overrideTool = nullptr;
  CdnTool* m_activeTool = nullptr;

private:
  static std::string KeyOf(const std::type_info& type);
  static CdnTool* Find(const ToolMap& map, const std::type_info& type);
  void ForgetTool(CdnTool* tool);
};
