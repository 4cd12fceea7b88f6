// CfcSnapEvent: turns a pointer position in a 3D view into a point of the
// scene. It picks the vertex, edge, face or locator under the pointer, keeps
// the point on the lines and planes the user locked, follows the X, Y and Z
// axes through the tool's anchor points, snaps to whole multiples of a
// distance step and falls back to a plane when nothing is under the pointer.
// It also draws what the user sees of it (CfcSnapEventGL.cpp). Every editing
// tool owns two, the 3D view one for its own feedback. GUI thread only.
#pragma once

#include "framework/CdnString.h"
#include "geometry/CdnVect.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/nodes/CsgTransformParams.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zp {
inline namespace kernels {
class CfckToolProperties;
}  // namespace kernels
inline namespace scenegraph {
class CsgCompactMesh;
class CsgDrawContext;
class CsgScene;
class CsgTransformed;
}  // namespace scenegraph
inline namespace toolcore {

// A colour as three bytes stored blue, green, red.
struct CfcBgr {
  std::uint8_t blue = 255, green = 255, red = 255;
  static CfcBgr Rgb(int r, int g, int b) { return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)}; }
  CfcBgr Lighter() const {
    return {std::uint8_t((blue + 255) / 2), std::uint8_t((green + 255) / 2), std::uint8_t((red + 255) / 2)};
  }
  CfcBgr Darker() const { return {std::uint8_t(blue / 2), std::uint8_t(green / 2), std::uint8_t(red / 2)}; }
  bool operator==(const CfcBgr&) const = default;
};

// A constraint or axis line.
struct CfcColoredLine3D {
  CdnVect3<double> origin{0, 0, 0};
  CdnVect3<double> direction{1, 0, 0};  // unit length
  CfcBgr colour;
  CdnString name{"Line"};
};

// A constraint plane a x + b y + c z + d = 0.
struct CfcColoredPlane3D {
  double a = 0, b = 0, c = 1, d = 0;
  double gridSize = 500;
  double size1 = 50, size2 = 50;
  bool gridComputed = false;
  CfcBgr colour;
  CdnString name{"Plane"};
  CdnVect3<double> origin{0, 0, 0};
  int orientation = 0;  // 3 normal along X, 2 along Y, 1 along Z, 0 other

  // The plane through q with normal n (as given), with its orientation code.
  static CfcColoredPlane3D Through(const CdnVect3<double>& q, const CdnVect3<double>& n);
  CdnVect3<double> Normal() const { return {a, b, c}; }
  // The foot of p on the plane.
  CdnVect3<double> Foot(const CdnVect3<double>& p) const;
};

class CfcSnapEvent {
public:
  using Vec = CdnVect3<double>;

  // Bits of the snap kinds.
  enum Kind : std::int32_t { kVertices = 1, kEdges = 2, kFaces = 4, kLocators = 8 };

  CfcSnapEvent();

  // ---- Process-wide services (installed by the program; tests set them).
  // The scene that is picked and whose database holds the targets.
  static void SetScene(CsgScene* scene);
  static CsgScene* GetScene();
  // The tool property record of a tool type id (null: none).
  using PropertiesSource = std::function<CfckToolProperties*(std::int32_t)>;
  static void SetPropertiesSource(PropertiesSource source);
  static CfckToolProperties* GetToolProperties(std::int32_t toolTypeId);
  // Shows the snap label (empty text: hide it) next to (x, y) in viewport
  // orientation; the editor makes it the scene's message.
  using LabelSink = std::function<void(const CdnString& text, int x, int y)>;
  static void SetLabelSink(LabelSink sink);
  // Wording of the label's element part: 0 the ordinary one, 1 while the
  // ruler or the reference distance tool is active, 2 the polyline tool.
  static void SetLabelWording(int wording);
  static int GetLabelWording();
  static const CdnString& GetLastLabel();
  // Feedback colours (preferences ConstraintColor, WireframeColor,
  // ObjectSelectedColor, XAxisColor, YAxisColor, ZAxisColor).
  struct FeedbackColours {
    CfcBgr constraint = CfcBgr::Rgb(255, 128, 0);
    CfcBgr wireframe = CfcBgr::Rgb(0, 0, 0);
    CfcBgr objectSelected = CfcBgr::Rgb(255, 255, 0);
    CfcBgr xAxis = CfcBgr::Rgb(255, 0, 0);
    CfcBgr yAxis = CfcBgr::Rgb(0, 255, 0);
    CfcBgr zAxis = CfcBgr::Rgb(0, 0, 255);
  };
  static FeedbackColours& Colours();

  // ---- Queries.
  Vec GetSnappedPosition() const;
  void SetSnappedPosition(const Vec& point);
  bool IsLocked() const { return !m_lineLocks.empty() || !m_planeLocks.empty(); }
  bool IsLockedOnLine() const { return !m_lineLocks.empty(); }
  bool IsLockedOnPlane() const { return !m_planeLocks.empty(); }
  bool HasAxes() const { return !m_activeAxes.empty(); }
  bool HasSnap() const;
  bool IsTargetChangedSinceLock() const;
  CsgTransformed* GetTargetNode() const;
  const CsgIntersectionElement& GetTarget() const { return m_target; }
  CsgIntersectionElement& Target() { return m_target; }
  bool IsPicked() const { return m_picked; }
  bool IsOnAnchor() const { return m_onAnchor; }
  const std::vector<CfcColoredLine3D>& GetLineLocks() const { return m_lineLocks; }
  const std::vector<CfcColoredPlane3D>& GetPlaneLocks() const { return m_planeLocks; }
  std::vector<CfcColoredPlane3D>& PlaneLocks() { return m_planeLocks; }
  const std::vector<CfcColoredLine3D>& GetActiveAxes() const { return m_activeAxes; }
  const std::vector<CfcColoredLine3D>& GetCandidateAxes() const { return m_candidateAxes; }
  const std::vector<Vec>& GetAnchors() const { return m_anchors; }
  const CfcBgr& GetLockColour() const { return m_lockColour; }
  const Vec& GetLockOrigin() const { return m_lockOrigin; }
  const CsgTransformParams& GetLockTransform() const { return m_lockTransform; }
  const CsgIntersectionElement& GetLockedTarget() const { return m_lockedTarget; }

  // ---- Settings.
  std::int32_t GetSnapKinds() const { return m_snapKinds; }
  void SetSnapKinds(std::int32_t kinds) { m_snapKinds = kinds; }
  void ApplyToolSnapProperties(std::int32_t toolTypeId);
  void SetPointList(const Vec& point);
  void AddAnchorPoint(const Vec& point) { m_anchors.push_back(point); }
  void ClearAnchorsAndAxes();
  void ClearCandidateAxes() { m_candidateAxes.clear(); }
  // Holds the snapping to one white guide line through the point (every
  // snapped position is brought onto it) until the next Reset.
  void SetGuideLine(const Vec& point, const Vec& direction, const CdnString& label);
  const std::vector<CfcColoredLine3D>& GetGuideLines() const { return m_guideLines; }
  void SetDistanceAnchor(const Vec& point);
  void HideDistanceLabel() { m_distanceLabel = false; }
  void SetDistanceSnapping(bool on, double step) {
    m_distanceSnapping = on;
    m_distanceStep = step;
  }
  bool GetDistanceSnapping() const { return m_distanceSnapping; }
  void SetWorkingPlane(const Vec& normal, const Vec& point);
  void SetWorkingPlaneFacingView(CsgDrawContext* ctx, const Vec& point);
  bool SnapToLine(const CfcColoredLine3D& line, const CdnVect2<int>& window, CsgDrawContext* ctx);
  void SetCenterSnap(bool on) { m_centerSnap = on; }
  void SetAlternativeLocatorPick(bool on) { m_altLocatorPick = on; }
  void SetCross(bool on) { m_cross = on; }
  void SetCursorAxes(bool on) { m_cursorAxes = on; }
  void SetLabel(bool on) { m_label = on; }
  void SetPlaneGrid(bool on) { m_planeGrid = on; }
  void SetAxesOnObjects(bool on) { m_axesOnObjects = on; }
  bool GetAxesOnObjects() const { return m_axesOnObjects; }
  void SetLocalAxes(bool on) { m_localAxes = on; }
  // The computed model (CsgCompactMesh) gives vertex, edge and face targets
  // too; off by default.
  void SetSnapCompactMesh(bool on) { m_snapCompactMesh = on; }
  bool GetSnapCompactMesh() const { return m_snapCompactMesh; }

  // ---- Resets.
  void ResetTarget();
  // Target, axis collections and working plane; the locks stay.
  void Reset();
  void ResetForView(CsgDrawContext* ctx);

  // ---- The snap. window is in viewport orientation (rows from the
  // bottom); node restricts the pick to it; excludedId (0 none) and, for a
  // group, its members are never picked. True when a target was picked.
  bool Snap(const CdnVect2<int>& window, CsgDrawContext* ctx, Vec* scratch = nullptr, CsgTransformed* node = nullptr,
            std::int32_t excludedId = 0, int reserved = 0);

  // Distance snapping of P (anchor A, step s); true when P moved.
  bool SnapPointToDistanceOnLine(Vec& p, const Vec& lineOrigin, const Vec& direction) const;
  bool SnapPointToDistanceOnPlane(Vec& p, const CfcColoredPlane3D& plane) const;

  // ---- Locks.
  void ClearLocks();
  void LockOnLine(const Vec& point, const Vec& direction);
  void ReplaceLineLock(const CfcColoredLine3D& line);
  void RecolourLineLock();
  void LockOnPlane(const Vec& q, const Vec& n);
  void LockOnTarget(bool on = true);
  void LockOnTargetAt(bool on, const Vec& p);
  void CycleAxisLock(const Vec& p);
  void LockPerpendicular(bool on, const Vec& p);

  // ---- Axes.
  void SetAxesFrame(CsgTransformed* node);
  void AddAxisThroughAnchors(const Vec& direction, const CfcBgr& colour, const CdnString& name);
  void ConstrainPointToLocks(const Vec& p);
  void ConstrainRayToLocks(const CdnVect2<int>& window, CsgDrawContext* ctx);
  void FollowAxes(const CdnVect2<int>& window, CsgDrawContext* ctx);
  // The candidate axis lines through q (origin within 1e-10) that FollowAxes
  // tries, ordered by 1 - s, s the sine of the angle between the line and
  // the line of sight from the view camera to q; of two equal keys the later
  // line goes first. Dropped: s below 0.12, a line whose cross product with
  // the line lock's direction is shorter than 0.2, and one whose signed dot
  // product with the plane lock's normal exceeds 0.8 or with the working
  // plane's exceeds 0.95.
  std::vector<CfcColoredLine3D> CollectAxisCandidates(const Vec& q, CsgDrawContext* ctx) const;

  // ---- Label and feedback.
  // The label text for the current state (without showing it).
  CdnString BuildLabel() const;
  void UpdateLabel(const CdnVect2<int>& window);
  void DrawFeedback(CsgDrawContext* ctx, int opacity);
  // Grid sizes of a plane lock: 10^e where 500 pixels at the plane's origin
  // cover b units (e grows while b > 1, falls while b < 0.1).
  static double GridSizeFor(double worldLengthOf500Pixels);

  // ---- The names the tools go by.
  void ApplyToolProperties(std::int32_t toolTypeId) { ApplyToolSnapProperties(toolTypeId); }
  // Locks, target, axis collections and working plane.
  void ClearSnapState() {
    ClearLocks();
    Reset();
  }
  void ResetPlane(CsgDrawContext* ctx) { ResetForView(ctx); }
  void SetAnchorPoint(const Vec& point) { SetPointList(point); }
  void SetAxisConstraints(CsgTransformed* frame) { SetAxesFrame(frame); }
  void SetPlaneThroughPoint(CsgDrawContext* ctx, const Vec& point) { SetWorkingPlaneFacingView(ctx, point); }
  // The plane a x + b y + c z + d = 0 through the point.
  void SetConstraintPlane(const double plane[4], const Vec& point) { SetWorkingPlane({plane[0], plane[1], plane[2]}, point); }
  void ClearCandidates() { ClearLocks(); }
  // The distance anchor, with the distance label while distance snapping is
  // on; ClearReferenceFlag hides the label.
  void SetReferencePoint(const Vec& point) { SetDistanceAnchor(point); }
  void ClearReferenceFlag() { HideDistanceLabel(); }
  bool HasWorkingPlane() const { return IsLockedOnPlane(); }
  const Vec& GetWorkingPoint() const { return m_workingPoint; }
  // Candidates are the locks, the constraint the active axis lines, the
  // secondary candidates the candidate axis lines.
  bool HasCandidates() const { return IsLocked(); }
  bool HasConstraint() const { return HasAxes(); }
  void ClearSecondaryCandidates() { ClearCandidateAxes(); }
  bool HasSnapResult() const { return HasSnap(); }
  CsgTransformed* GetSnappedNode() const { return GetTargetNode(); }
  bool IsNewLock() const { return IsTargetChangedSinceLock(); }
  void LockOnPoint(const Vec& point) { LockOnTargetAt(true, point); }
  void LockConstraint(bool on, const Vec& point) { LockOnTargetAt(on, point); }
  void LockPlane(bool on, const Vec& point) { LockPerpendicular(on, point); }
  bool SnapOnLine(const Vec& point, const Vec& direction, const CdnVect2<int>& window, CsgDrawContext* ctx) {
    CfcColoredLine3D line;
    line.origin = point;
    line.direction = direction;
    return SnapToLine(line, window, ctx);
  }
  // True when the viewing ray of the window point (viewport orientation)
  // passes within the snapping tolerance of the 3D ray (origin, unit
  // direction); out is the ray's point nearest to the viewing ray. Changes
  // nothing of the snap state.
  static bool SnapToRay(const Vec& origin, const Vec& direction, const CdnVect2<int>& window, CsgDrawContext* ctx,
                        Vec& out);

private:
  struct Candidate {
    Vec point;
    std::int32_t entityId;
    std::int32_t kind;
    std::int32_t index;
  };
  void CollectCandidates(const CdnVect2<int>& window, CsgDrawContext* ctx, CsgTransformed* node,
                         const std::vector<const CsgTransformed*>& excluded, std::vector<Candidate>& out);
  void ChooseTarget(CsgDrawContext* ctx, const std::vector<Candidate>& candidates);
  // A user-made point whose marker the view draws over the surfaces.
  static bool IsLocatorDrawnOverSurfaces(const CsgDrawContext* ctx, std::int32_t entityId);
  void SnapTargetToDistance();
  void ApplyCenterSnap(CsgDrawContext* ctx);
  bool SnapToAnchors(const CdnVect2<int>& window, CsgDrawContext* ctx);
  void SnapToWorkingPlane(const CdnVect2<int>& window, CsgDrawContext* ctx);
  bool TryAxisAtPoint(const CfcColoredLine3D& line, const Vec& p, CsgDrawContext* ctx);
  bool TryAxisNearRay(const CfcColoredLine3D& line, const CdnVect2<int>& window, CsgDrawContext* ctx);
  bool IntersectAxisWithTarget(CfcColoredLine3D& line, CsgDrawContext* ctx);
  bool TargetEdgeLine(Vec& origin, Vec& direction) const;
  bool TargetFacePlane(Vec& centre, Vec& normal) const;
  void LockOnTargetImpl(const Vec* at);
  // Feedback drawing helpers (CfcSnapEventGL.cpp).
  void DrawCross(CsgDrawContext* ctx, const Vec& point) const;
  void DrawAxisArrows(CsgDrawContext* ctx, int opacity) const;
  void DrawPlaneGrid(CsgDrawContext* ctx);
  void DrawTargetHighlight(CsgDrawContext* ctx, int opacity) const;
  void DrawModelHighlight(CsgDrawContext* ctx, const CsgCompactMesh& model, int opacity) const;

  CsgTransformed* m_targetNode = nullptr;
  CsgTransformParams m_lockTransform;
  std::vector<CfcColoredPlane3D> m_planeLocks;
  std::vector<CfcColoredLine3D> m_lineLocks;
  Vec m_lockOrigin{0, 0, 0};
  std::vector<Vec> m_anchors;
  std::vector<CfcColoredLine3D> m_candidateAxes;
  std::vector<CfcColoredLine3D> m_activeAxes;
  std::vector<CfcColoredLine3D> m_guideLines;
  CsgIntersectionElement m_target;
  std::int32_t m_snapKinds = 0;
  Vec m_lockPosition{0, 0, 0};
  Vec m_axisPosition{0, 0, 0};
  bool m_picked = false;
  bool m_onAnchor = false;
  bool m_workingPlaneSet = false;
  bool m_axesOnObjects = true;
  bool m_localAxes = true;
  bool m_cursorAxes = false;
  bool m_distanceLabel = false;
  bool m_label = false;
  bool m_planeGrid = true;
  CfcBgr m_lockColour;
  bool m_distanceSnapping = false;
  bool m_cross = false;
  bool m_centerSnap = false;
  bool m_altLocatorPick = false;
  bool m_snapCompactMesh = false;
  Vec m_workingNormal{0, 0, 1};
  Vec m_workingPoint{0, 0, 0};
  Vec m_distanceAnchor{0, 0, 0};
  double m_distanceStep = 1.0;
  CsgIntersectionElement m_lockedTarget;
};

// The two points, projected to integer viewport pixels, lie closer than the
// snapping tolerance.
bool IsWithinSnapTolerance(const CdnVect3<double>& a, const CdnVect3<double>& b, CsgDrawContext* ctx);

}  // namespace toolcore
}  // namespace zp
