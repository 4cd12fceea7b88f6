// Drag support consulted by the tool controller while the pointer is
// dragged. Nothing in the client starts a drag yet: the manager only keeps
// the state and ends a drag.
#pragma once

#include "framework/CdnTool.h"

#include <cstdint>
#include <memory>

// The object being dragged: its first two fields are the two cursor ids the
// drag tool shows.
class CdnDragObject {
public:
  virtual ~CdnDragObject();
  std::int32_t cursorIds[2] = {-1, -1};
};

// What a drop target would receive; built by the drag tool, delivered to
// nobody.
class CdnDragEvent {
public:
  CdnDragEvent(CdnToolEvent* event, CdnDragObject* object) : toolEvent(event), draggedObject(object) {}
  virtual ~CdnDragEvent();
  CdnToolEvent* toolEvent;
  CdnDragObject* draggedObject;
};

class CdnDragTool : public CdnTool {
public:
  ~CdnDragTool() override;
  // The dragged object's cursor id chosen by the cursor index; -1 without one.
  int GetCursorId(CdnToolEvent& event) override;
  // Ends the drag.
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyUp(CdnToolEvent& event) override;

private:
  std::int32_t m_cursorIndex = 1;
};

class CdnDragManager {
public:
  // The process's drag manager.
  static CdnDragManager& Instance();
  virtual ~CdnDragManager();

  bool IsDragging() const { return m_dragging; }
  CdnDragObject* GetDraggedObject() const { return m_draggedObject.get(); }
  CdnDragTool* GetDragTool() const { return m_dragTool.get(); }
  // Clears the dragging flag and deletes the dragged object.
  void EndDrag();

private:
  CdnDragManager();

  bool m_dragging = false;
  std::unique_ptr<CdnDragObject> m_draggedObject;
  std::unique_ptr<CdnDragTool> m_dragTool;
};
