/*
 * Holds the state of a drag in one process-wide manager, which owns both the dragged object and
 * the drag tool. The tool takes its cursor from that object and ends the drag when the button is
 * released.
 */
#include "framework/CdnDragManager.h"

CdnDragObject::~CdnDragObject() = default;
CdnDragEvent::~CdnDragEvent() = default;
CdnDragTool::~CdnDragTool() = default;

int CdnDragTool::GetCursorId(CdnToolEvent&) {
  const CdnDragObject* object = CdnDragManager::Instance().GetDraggedObject();
  // The index is checked against the two entries of cursorIds before it is used.
  if (!object || m_cursorIndex < 0 || m_cursorIndex > 1) return -1;
  return object->cursorIds[m_cursorIndex];
}

void CdnDragTool::OnButtonUp(CdnToolEvent& event) {
  CdnDragManager& manager = CdnDragManager::Instance();
  if (event.GetView()) {
    CdnDragEvent drop(&event, manager.GetDraggedObject());
    (void)drop;  // no drop target exists yet
  }
  // Comes last because it deletes the object that the drop event points to.
  manager.EndDrag();
}

void CdnDragTool::OnMouseDrag(CdnToolEvent& event) {
  if (event.GetView()) {
    CdnDragEvent over(&event, CdnDragManager::Instance().GetDraggedObject());
    (void)over;
  }
  m_cursorIndex = 0;
}

void CdnDragTool::OnKeyUp(CdnToolEvent& event) { OnKeyDown(event); }

CdnDragManager& CdnDragManager::Instance() {
  static CdnDragManager instance;
  return instance;
}

CdnDragManager::CdnDragManager() : m_dragTool(std::make_unique<CdnDragTool>()) {}
CdnDragManager::~CdnDragManager() = default;

void CdnDragManager::EndDrag() {
  m_dragging = false;
  m_draggedObject.reset();
}
