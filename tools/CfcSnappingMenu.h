// CfcSnappingMenu: the axis and plane chooser of an editing tool, drawn with
// OpenGL at the cursor of a 3D view: three arrows (pick names 4, 5, 6 the X,
// Y and Z axes) and three faces (7, 8, 9 the planes normal to Z, Y and X) in
// an isometric layout inside the menu's square [-1.1, 1.1]^2, shown in the
// viewport (x - 100, y - 50, 200, 200). Moving the pointer highlights the
// item under it (GL_SELECT picking); the owning tool sets open, x and y and
// reads item. Besides, the tool base takes a choice handed to Choose (1 to 3
// and -1 as the tool base uses them; 0 none) once at its next drawing.
// GUI thread only; Draw and Pick need the view's GL context current.
#pragma once

#include "geometry/CdnVect.h"

class CdnToolEvent;

namespace zp {
inline namespace scenegraph {
class CsgDrawContext;
}  // namespace scenegraph
inline namespace tools {

class CfcSnappingMenu {
public:
  static constexpr int kAxisX = 4, kAxisY = 5, kAxisZ = 6;
  static constexpr int kPlaneZ = 7, kPlaneY = 8, kPlaneX = 9;
  // The menu's viewport relative to its anchor: (x - 100, y - 50, 200, 200).
  static constexpr int kLeft = -100, kBottom = -50, kSize = 200;
  static constexpr double kHalfExtent = 1.1;

  CfcSnappingMenu() = default;
  virtual ~CfcSnappingMenu();

  bool IsActive() const { return open != 0; }
  void SetActive(bool on) { open = on ? 1 : 0; }
  void Close() { open = 0; }

  // Draws the menu (with a camera) and answers the pending choice, 0 when
  // none; the choice is taken once.
  int DrawAndChoose(CsgDrawContext* ctx);
  void Choose(int chosen) { m_chosen = chosen; }

  // Draws the menu for display, or for picking inside a GL_SELECT pass.
  void Draw(CsgDrawContext* ctx);
  // Picks at the viewport point (y upwards): item becomes the nearest hit's
  // name or -1; true when something was hit.
  bool Pick(CsgDrawContext* ctx, const CdnVect2<int>& point);
  // Picks at the event's position; when the item changed, sets changed and
  // repaints the event's 3D view (answering true); otherwise the pick's
  // result.
  bool OnMouseMove(CdnToolEvent& event);
  // Repaints the event's 3D view.
  void Refresh(CdnToolEvent& event);

  // The viewport pixel (y upwards) of a point of the menu's square for the
  // anchor (x, y).
  static CdnVect2<double> MenuToViewport(int anchorX, int anchorY, const CdnVect2<double>& m);

  int open = 0;
  bool changed = false;
  int x = 0;
  int y = 0;
  int item = -1;

private:
  void DrawItems() const;

  int m_chosen = 0;
};

}  // namespace tools
}  // namespace zp
