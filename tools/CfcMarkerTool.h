// CfcMarkerTool: places and moves markers, the 2D observations of a point
// (locator) in one photo, in a photo-locked 3D view. A click on free photo
// space creates a point with its first marker (matched into the other photos
// with automatic placement, else placed on its viewing ray); a click on or
// near the current point moves its marker or adds one in this photo, and a
// point seen in two or more photos is triangulated. A magnifier can open
// under the cursor; while dragging with it the photo slides under a still
// cursor. Model changes go through the locator kernel's undoable
// operations. Trace lines go to the standard output. GUI thread only.
#pragma once

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnMarker.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcMagnifier.h"
#include "editor/IfcMagnifierOwner.h"
#include "imaging/model/CdnImageT.h"
#include "tools/CfcTool.h"

#include <QtCore/QPointer>

#include <array>
#include <memory>
#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgLocator;
}  // namespace scenegraph
inline namespace tools {

class CfcMarkerTool : public CfcTool, public IfcMagnifierOwner {
public:
  using Vec2 = CdnVect2<double>;

  CfcMarkerTool();
  ~CfcMarkerTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  // The hovered or current point's marker over one photo thumbnail.
  void DrawOnPhoto(double x, double y, double sx, double sy, double ex, double ey, CdnShot* shot) override;
  // The help text: "PLACE MARKER TOOL: Place markers in your shots to create 3D points."
  int GetMessageId() override { return kMsgPlaceMarkerToolHelp; }
  bool GetSnappedPoint(Vec& out) override;

  // The badge of a photo thumbnail in which the point has a marker.
  virtual void DrawThumbnailBadge(double x, double y, double sx, double sy, double ex, double ey, CdnShot* shot);
  // Creates a point with the marker and places it on its viewing ray.
  virtual bool AddLocatorOnRay(const CdnMarker& marker, CdnShot* shot);
  // Decides create, move or add mode for the position under the cursor.
  virtual void UpdateHover(CdnToolEvent& event);

  // The node's translation := camera centre + depth * unit ray through the
  // image point (not undoable). True also when the id names no point node.
  bool PlaceLocatorOnRay(const Vec2& imagePoint, std::int32_t nodeId);
  // Matches the point into the other photos and triangulates it; without a
  // match, shows the hint and keeps the point on its viewing ray.
  void AutoPlace(const Vec2& imagePoint, CdnShot* shot, CsgLocator* locator);
  // Places the current point again from its markers (command 100019 too).
  void RecomputeCurrentLocator();
  // The first selected node when it is a point (the others deselected).
  void RefreshCurrentLocator();
  void UpdateInsidePhoto(CdnToolEvent& event);
  void OpenMagnifier(CdnToolEvent& event, bool fromDrag);
  void CloseMagnifiers();
  bool IsMagnifierOpen() const { return m_magnifier != nullptr; }
  // Called by the magnifier while the user works inside it.
  void SetPressPoint(const Vec2& point) { m_pressPoint = point; }
  void SetPointerPoint(const Vec2& point);
  // The panoramic magnifier's image made by the last Update3DMagnifier, or
  // null.
  const CdnImage* GetMagnifierImage() const { return m_magnifierImage.get(); }
  // The panoramic magnifier's look-at point and the marker's offset from
  // the press point (window pixels); with a magnifier open, also its image:
  // the panorama seen from the camera centre towards the look-at point, one
  // image pixel per view pixel.
  void Update3DMagnifier(Cfc3DView* view);
  // Panoramic photos: for each other calibrated photo in which the single
  // selected point has a marker, the part of its epipolar plane (through
  // that camera's centre, the marker's ray and this view's centre) that
  // crosses the magnifier's square, in 3D and in the magnifier's window
  // pixels. Needs a last marker.
  void ComputeEpipolarSegments(Cfc3DView* view, std::vector<CfcGuideSegment2D>& segments,
                               std::vector<CfcGuideLine3D>& lines);
  bool AreSegmentsFound() const { return m_segmentsFound; }
  // Intersection of the segment P0-P1 with the plane a x + b y + c z + d = 0;
  // true when it lies on the segment.
  static bool IntersectSegmentPlane(const double plane[4], const Vec& p0, const Vec& p1, Vec& out);
  static std::int32_t GetEventShotId(CdnToolEvent& event);

  // IfcMagnifierOwner.
  void OnMagnifierEscape() override { CloseMagnifiers(); }

  // The depth at which a point without a match is placed on its ray: the
  // default image depth the scene gave the active view's photo camera.
  double GetDefaultImageDepth() const;

  CsgLocator* GetCurrentLocator() const { return m_currentLocator; }
  CsgLocator* GetHoveredLocator() const { return m_hoveredLocator; }
  CfcMagnifier* GetMagnifier() const { return m_magnifier; }
  bool IsCreateMode() const { return m_createMode; }
  bool IsMoveMode() const { return m_moveMode; }
  bool IsAddMode() const { return m_addMode; }
  bool IsInsidePhoto() const { return m_insidePhoto; }
  bool IsWarpPending() const { return m_warpPending; }
  const CdnMarker* GetLastMarker() const { return m_lastMarker.get(); }

private:
  CdnShot* ViewShot(Cfc3DView* view) const;
  bool IsOnShot(Cfc3DView* view) const;
  Vec2 ImagePointAt(Cfc3DView* view, double x, double y) const;
  void WarpCursor(Cfc3DView* view, const Vec2& window);
  void ShowNoMatchHint();
  // The epipolar segments handed to the open magnifier.
  void HandEpipolarSegments(Cfc3DView* view);
  void ReleaseCapture();

  Vec2 m_pointerPoint{0, 0};
  Vec2 m_pressPoint{0, 0};
  std::array<Vec, 5> m_squareCorners{};
  bool m_segmentsFound = false;
  bool m_insidePhoto = true;
  bool m_createMode = true;
  bool m_moveMode = false;
  bool m_addMode = false;
  bool m_otherHighlighted = false;
  CsgLocator* m_hoveredLocator = nullptr;
  bool m_rayShown = false;
  bool m_magnifierEnabled = false;
  bool m_idle = true;
  CsgLocator* m_currentLocator = nullptr;
  bool m_onShot = false;
  // Children of the view: they may go with it first.
  QPointer<CfcMagnifier> m_magnifier;
  QPointer<CfcMagnifier> m_secondMagnifier;
  Vec m_cameraCentre{0, 0, 0};
  std::unique_ptr<CdnMarker> m_lastMarker;
  CsgLocator* m_lastLocator = nullptr;
  CdnShot* m_lastShot = nullptr;
  Vec2 m_cursorPoint{0, 0};
  Vec2 m_magnifierOffset{0, 0};
  std::unique_ptr<CdnImageT<CdnColor>> m_magnifierImage;
  bool m_warpPending = false;
  bool m_pointerFromMagnifier = false;
  bool m_deselected = false;
  bool m_pressed = false;
  Vec2 m_crossPoint{0, 0};
  bool m_crossShown = false;
  bool m_automaticPlacement = true;
  CsgLocator* m_lastHighlighted = nullptr;
  // The epipolar ray the hover snapped to.
  Vec m_rayOrigin{0, 0, 0}, m_rayDirection{0, 0, 1};
  // Its point nearest to the pointer's viewing ray.
  Vec m_rayPoint{0, 0, 0};
  QPointer<Cfc3DView> m_captureView;
};

}  // namespace tools
}  // namespace zp
