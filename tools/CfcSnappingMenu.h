// CfcSnappingMenu: the axis and plane gizmo of an editing tool. Until the
// gizmo is drawn for real it is a stand-in: an active flag and the chosen
// item (pick names 4 to 6 the X, Y and Z arrows, 7 to 9 the XY, XZ and YZ
// squares; 1 to 3 and -1 as the tool base uses them; 0 nothing), both set
// from outside. GUI thread only.
#pragma once

class CdnToolEvent;
class CsgDrawContext;

class CfcSnappingMenu {
public:
  bool IsActive() const { return m_active; }
  void SetActive(bool on) { m_active = on; }
  void Close() { m_active = false; }
  // Draws the gizmo and answers the chosen item (0: none); the choice is
  // taken once.
  int DrawAndChoose(CsgDrawContext*) {
    const int item = m_chosen;
    m_chosen = 0;
    return item;
  }
  void Choose(int item) { m_chosen = item; }
  // Highlights the item under the pointer; true when one changed.
  bool OnMouseMove(CdnToolEvent&) { return false; }

private:
  bool m_active = false;
  int m_chosen = 0;
};
