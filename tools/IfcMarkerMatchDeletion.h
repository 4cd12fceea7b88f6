// IfcMarkerMatchDeletion: deleting the selected points' markers in the photo
// the active view shows (Backspace in the select and marker tools). The
// command handler implements it and installs itself; the tools only call it.
// GUI thread only.
#pragma once

namespace zp {
inline namespace tools {

class IfcMarkerMatchDeletion {
public:
  virtual ~IfcMarkerMatchDeletion() = default;

  // Deletes the markers of the selected point nodes in the active view's
  // photo (one undo step) and refreshes the views; nothing without an
  // active 3D view or a photo.
  virtual void DeletePointMatches() = 0;

  // The installed implementation (not owned), or null.
  static IfcMarkerMatchDeletion* Get();
  // Null uninstalls.
  static void Install(IfcMarkerMatchDeletion* deletion);
};

}  // namespace tools
}  // namespace zp
