/*
 * Lets the user place and move a locator's markers on the photo a 3D view looks through, and
 * derives the locator's 3D position from them. UpdateHover reads the selection and what lies under
 * the pointer and sets the create, move and add flags; a press then opens the magnifier or
 * selects, and a drag shifts the magnifier. Nothing is written to the database before the release,
 * where OnButtonUp turns the final position into a marker and triangulates, matches or places the
 * locator on the viewing ray. The selection in the scene is the source of the current locator,
 * which is read again on each hover. The drawing methods show the result in the 3D view and on the
 * photo thumbnails.
 */
#include "tools/CfcMarkerTool.h"

#include "calibration/solver/Triangulation.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "geometry/camera/CdnCamParam.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcMarkerGlyph.h"
#include "tools/CfcPanoramaView.h"
#include "tools/IfcMarkerMatchDeletion.h"

#include <QtCore/Qt>
#include <QtGui/QCursor>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace zp {
inline namespace tools {

namespace {

using MarkerVec = CdnVect3<double>;
using MarkerVec2 = CdnVect2<double>;

// Serves both as the tool's type id and as the key under which OnButtonUp looks up its properties,
// so the two uses must stay equal.
constexpr std::int32_t kMarkerToolType = 13;
constexpr double kMagnifierDragDistance = 2.0;
constexpr int kHintFade = 150;
constexpr std::int32_t kHintTimer = 11;

CfcEditorKernel* MarkerKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

CfcScene* MarkerScene(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = MarkerKernel(editor);
  return kernel ? &kernel->Scene() : nullptr;
}

CdnDatabase* MarkerDatabase(const CfcEditorContext& editor) {
  CfcScene* scene = MarkerScene(editor);
  return scene ? scene->GetDatabase() : nullptr;
}

// Ordinary photos (plain or planar images); the others are panoramic.
bool MarkerIsOrdinary(const CdnShot* shot) {
  return shot && (shot->GetKind() == ShotPlain || shot->GetKind() == ShotPlane);
}

// The view is photo-locked: it looks through a photo's camera.
Cfc3DView* MarkerLockedView(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  return view3d && view3d->IsOnShot() && view3d->GetDrawContext() ? view3d : nullptr;
}

MarkerVec MarkerCameraCentre(const CsgCamera* camera) { return camera->PointToWorld({0, 0, 0}); }

void MarkerTrace(const char* label, const MarkerVec2& p) { std::printf("%s%g %g\n", label, p.x, p.y); }
void MarkerTrace(const char* label, const MarkerVec& p) { std::printf("%s%g %g %g\n", label, p.x, p.y, p.z); }

// The point's observations: shot id -> pixel position truncated to integers.
std::map<std::int32_t, MarkerVec2> MarkerObservations(CdnDatabase* db, CsgLocator* node) {
  std::map<std::int32_t, MarkerVec2> out;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    const CdnMarker* marker = node->GetMarker(it.Current()->GetId());
    // Direction markers of panoramic photos are left out, so they add no observation when
    // MarkerTriangulate works from this map.
    if (marker && !marker->is3D) out[it.Current()->GetId()] = {std::trunc(marker->x), std::trunc(marker->y)};
  }
  return out;
}

// Least-squares point of the observations from the shots' cameras; false
// with fewer than two valid cameras.
bool MarkerTriangulate(CdnDatabase* db, const std::map<std::int32_t, MarkerVec2>& observations, MarkerVec& out) {
  std::vector<CdnCamParam> cameras;
  std::map<int, MarkerVec2> keyed;
  for (const auto& [shotId, pixel] : observations) {
    CdnShot* shot = db->GetShot(shotId);
    CdnCamParam camera;
    if (!shot || !shot->GetCamera().IsValid() || !shot->GetCamera().GetCamParam(camera, -1)) continue;
    // The key is the camera's index in the vector, not the shot id, so that pixels and cameras
    // stay paired when a shot is skipped. With shots 4, 7 and 9 and no valid camera for 7, the
    // keys are 0 for shot 4 and 1 for shot 9.
    keyed[int(cameras.size())] = pixel;
    cameras.push_back(camera);
  }
  return cameras.size() >= 2 && TriangulateFromCameras(cameras, keyed, out);
}

// The point of the ray (origin o, unit direction d) nearest to the pick ray
// through the viewport point, when it projects within the snapping tolerance.
// Rows bottom to top, 10 bits each, most significant pixel first.
void MarkerSetColour(const CdnColor& c, int alpha) { glColor4ub(c.red, c.green, c.blue, GLubyte(alpha)); }

// The X of a panoramic photo's marker over its thumbnail: the marker's
// direction placed in a 2000 x 1000 equirectangular image.
void MarkerDrawPanoramicCross(const CdnMarker& marker, double x, double y, double sx, double sy, double ex, double ey,
                              GLubyte r, GLubyte g, GLubyte b) {
  CdnCamParam lens;
  InitLensRecord(lens, kCameraTypeSpherical, 2000);
  lens.height = 1000;
  lens.principalY = 500;
  const double direction[3] = {marker.x, marker.y, marker.z};
  double pixel[2];
  if (!ProjectDirectionToPixel(lens, pixel, direction)) return;
  // Image rows run down and the thumbnail's y runs up, hence the subtraction. Pixel (500, 250)
  // lands a quarter of the width from the left and three quarters of the height from the bottom.
  const double px = x + sx * pixel[0] / 2000, py = y + sy * (1000 - pixel[1]) / 1000;
  const auto cross = [&](double width, double half) {
    glLineWidth(float(width));
    glBegin(GL_LINES);
    glVertex2d(px - half * ex, py - half * ey), glVertex2d(px + half * ex, py + half * ey);
    glVertex2d(px - half * ex, py + half * ey), glVertex2d(px + half * ex, py - half * ey);
    glEnd();
  };
  // The wider and longer black cross goes first, so that it stays visible as a rim around the
  // coloured one.
  glColor3ub(0, 0, 0);
  cross(4, 5);
  glColor3ub(r, g, b);
  cross(2, 4);
}

}  // namespace

CfcMarkerTool::CfcMarkerTool() {
  m_needsCalibratedView = false;
  m_toolTypeId = kMarkerToolType;
}

// Both members are QPointers, which turn null when Qt destroys the widget first, so the deletes do
// not reach a magnifier that is already gone.
CfcMarkerTool::~CfcMarkerTool() {
  delete m_secondMagnifier;
  delete m_magnifier;
}

// Accepts the null that MarkerLockedView returns for an unsuitable view and answers null, so
// callers need to test only the shot.
CdnShot* CfcMarkerTool::ViewShot(Cfc3DView* view) const {
  CdnDatabase* db = MarkerDatabase(m_editor);
  CsgCamera* camera = view ? view->GetShotCamera() : nullptr;
  return db && camera ? db->GetShot(camera->GetShotId()) : nullptr;
}

bool CfcMarkerTool::IsOnShot(Cfc3DView* view) const {
  return view && view->GetCamera() && view->GetCamera()->IsOnShot();
}

// The half pixel moves the sample from the pixel's corner to its centre: event position (10, 20)
// is read at (10.5, 20.5). The view and its draw context must exist.
CfcMarkerTool::Vec2 CfcMarkerTool::ImagePointAt(Cfc3DView* view, double x, double y) const {
  return view->GetDrawContext()->WindowToImagePoint(x + 0.5, y + 0.5);
}

std::int32_t CfcMarkerTool::GetEventShotId(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  return camera ? camera->GetShotId() : -1;
}

// Takes window coordinates with the origin at the top left. Moving the cursor can make Qt deliver
// a mouse event of its own, which the move and drag handlers have to tell from real motion.
void CfcMarkerTool::WarpCursor(Cfc3DView* view, const Vec2& window) {
  QCursor::setPos(view->mapToGlobal(QPoint(int(std::lround(window.x)), int(std::lround(window.y)))));
}

// Can be called repeatedly: it releases the mouse only while a grabbing view is remembered, then
// forgets it. OnButtonUp and Deactivate both rely on that.
void CfcMarkerTool::ReleaseCapture() {
  if (m_captureView) m_captureView->releaseMouse();
  m_captureView = nullptr;
}

// Ctrl with the left button, without Alt or Shift, is decided here alone: it is refused, and not
// passed to the base class, when the view is not locked to a photo or the photo's image is absent.
bool CfcMarkerTool::AcceptsEvent(CdnToolEvent& event) {
  if ((event.flags & kToolLeftButton) && (event.flags & kToolCtrl) && !(event.flags & (kToolAlt | kToolShift))) {
    Cfc3DView* view = MarkerLockedView(event.view);
    CdnShot* shot = ViewShot(view);
    return shot && shot->IsImagePresent();
  }
  return CfcTool::AcceptsEvent(event);
}

// The early returns keep the previous answer. With a magnifier open the cursor is moved by the
// tool itself and its position says nothing about the photo; panoramic photos are not tested for
// bounds. The range is half open, so x equal to the width is already outside.
void CfcMarkerTool::UpdateInsidePhoto(CdnToolEvent& event) {
  Cfc3DView* view = MarkerLockedView(event.view);
  if (!view || m_magnifier) return;
  CdnShot* shot = ViewShot(view);
  if (!MarkerIsOrdinary(shot)) return;
  const Vec2 p = ImagePointAt(view, event.x, event.y);
  m_insidePhoto = p.x >= 0 && p.y >= 0 && p.x < shot->GetWidth() && p.y < shot->GetHeight();
}

// The open magnifier is tested first, before the view. Besides choosing the cursor this refreshes
// m_insidePhoto and m_onShot, so a call changes the tool's state.
int CfcMarkerTool::GetCursorId(CdnToolEvent& event) {
  if (m_magnifierEnabled && m_magnifier) return 25;
  if (!dynamic_cast<Cfc3DView*>(event.view)) return -1;
  UpdateInsidePhoto(event);
  Cfc3DView* view = MarkerLockedView(event.view);
  if (!view || !m_insidePhoto) return -1;
  m_onShot = IsOnShot(view);
  if (!m_onShot) return -1;
  if (m_createMode || (event.flags & kToolCtrl)) return 24;
  return m_moveMode || m_addMode ? 23 : -1;
}

// Works out what a press would do here. Over the current locator it is a move, over another
// locator a selection with all three modes off, near a guiding ray a move of the current locator,
// and elsewhere on the photo a creation.
void CfcMarkerTool::UpdateHover(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  m_rayShown = false;
  RefreshCurrentLocator();
  m_createMode = true;
  m_moveMode = false;
  m_otherHighlighted = false;
  m_hoveredLocator = nullptr;
  // With Ctrl the pick is skipped and create mode stays on, so a new point can be placed even on
  // top of an existing locator.
  if (event.flags & kToolCtrl) return;
  m_insidePhoto = true;
  CfcScene* scene = MarkerScene(m_editor);
  if (scene) scene->ClearHover();
  CdnShot* shot = ViewShot(view);
  if (!shot || !scene) return;
  if (MarkerIsOrdinary(shot)) {
    const Vec2 p = ImagePointAt(view, event.x, event.y);
    if (p.x < 0 || p.y < 0 || p.x >= shot->GetWidth() || p.y >= shot->GetHeight()) {
      m_insidePhoto = false;
      return;
    }
  }
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  if (ctx->GetDrawAutoLocators() || ctx->GetDrawLocators()) {
    CsgTransformed* node = nullptr;
    int kind = 9;
    view->makeCurrent();
    // A computed locator counts as hovered only while automatic locators are drawn; otherwise the
    // user would grab a point that is not visible.
    if (scene->Pick(at, ctx, &node, nullptr, &kind, nullptr, nullptr, nullptr))
      if (auto* locator = dynamic_cast<CsgLocator*>(node);
          locator && !(locator->IsComputedLocator() && !ctx->GetDrawAutoLocators())) {
        m_hoveredLocator = locator;
        m_createMode = false;
        m_otherHighlighted = true;
        scene->SetActiveNode(locator);
      }
  }
  // Each other photo that holds a marker of the current locator gives a ray on which the point
  // should lie. The first ray near enough to the pointer wins and ends the search, so the order of
  // the shots decides when several are close.
  if (!m_hoveredLocator && m_currentLocator && ctx->GetDrawGuidingLines()) {
    CdnDatabase* db = MarkerDatabase(m_editor);
    for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
      CdnShot* other = it.Current();
      const CdnMarker* marker = other->GetId() != shot->GetId() ? m_currentLocator->GetMarker(other->GetId()) : nullptr;
      CdnCamParam camera;
      if (!marker || marker->is3D || !other->GetCamera().IsValid() || !other->GetCamera().GetCamParam(camera, -1))
        continue;
      MarkerVec d;
      const double px[2] = {marker->x, marker->y};
      camera.GetPixelRay(&d.x, px);
      // The direction is brought to unit length so that Draw can multiply it by a world length to
      // find the ends of the dashed line.
      d = d * (1.0 / d.Length());
      MarkerVec on;
      if (!CfcSnapEvent::SnapToRay(camera.position, d, at, ctx, on)) {
        m_snap.ClearCandidates();
        continue;
      }
      m_rayPoint = on;
      m_rayOrigin = camera.position;
      m_rayDirection = d;
      m_rayShown = true;
      m_moveMode = true;
      m_createMode = false;
      return;
    }
  }
  if (m_hoveredLocator && m_hoveredLocator == m_currentLocator) {
    m_moveMode = m_insidePhoto;
    m_createMode = false;
  } else if (m_hoveredLocator) {
    // With the three modes off, the press selects this locator, and a release without a drag
    // writes no marker.
    m_createMode = m_moveMode = m_addMode = false;
  } else {
    m_createMode = m_insidePhoto;
    m_moveMode = false;
  }
}

void CfcMarkerTool::OnButtonDown(CdnToolEvent& event) {
  m_segmentsFound = m_deselected = m_warpPending = m_pressed = false;
  // A right press leaves m_pressed false, so the matching OnButtonUp returns at once.
  if (event.flags & kToolRightButton) return;
  m_pressed = true;
  CdnPreferences* preferences = EditorPreferences();
  m_magnifierEnabled = preferences && preferences->GetMagnifierEnable();
  // From here until the release the gesture is live. While m_idle is true a drag opens no
  // magnifier and OnButtonUp commits nothing.
  m_idle = false;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  UpdateInsidePhoto(event);
  if (MarkerLockedView(view) && m_insidePhoto) {
    // Moves outside the window keep arriving: Qt grabs on press; the
    // explicit grab backs it up.
    if (view->isVisible()) {
      view->grabMouse();
      m_captureView = view;
    }
    // m_pressPoint is the fixed spot to which the cursor is warped back during a magnifier drag,
    // while m_pointerPoint is a virtual pointer that collects the motion on panoramic photos. They
    // can therefore drift far apart without the cursor leaving the window.
    m_pointerPoint = {double(event.x), double(event.y)};
    m_pressPoint = {double(event.pressX), double(event.pressY)};
    m_magnifierOffset = {0, 0};
  }
  m_onShot = IsOnShot(view);
  if (!m_onShot) return;
  UpdateHover(event);
  if (m_magnifier && preferences) m_magnifier->SetZoom(preferences->GetMagnifierZoom());
  // Creating or moving only opens the magnifier here. The marker is written on release, when the
  // final position is known.
  if (m_createMode || m_moveMode) {
    if (m_magnifierEnabled) OpenMagnifier(event, false);
  } else if (!m_currentLocator || m_hoveredLocator) {
    if (m_hoveredLocator) {
      if (CfcEditorKernel* kernel = MarkerKernel(m_editor)) kernel->Kernel().SceneGraph().SelectOnly(m_hoveredLocator);
      m_currentLocator = m_hoveredLocator;
    }
  } else {
    if (CfcScene* scene = MarkerScene(m_editor)) scene->DeselectEntity(m_currentLocator, false);
    if (CdnDatabase* db = MarkerDatabase(m_editor)) {
      db->ClearSelection(4);
      db->ClearSelection(5);
    }
    m_currentLocator = nullptr;
    m_deselected = true;
  }
}

void CfcMarkerTool::OnMouseMove(CdnToolEvent& event) {
  // While a warp is pending, the next event may be the echo of the cursor being put back and must
  // not change the hover state.
  if (m_warpPending || !MarkerLockedView(event.view)) return;
  CfcTool::OnMouseMove(event);
  auto* view = static_cast<Cfc3DView*>(event.view);
  const CdnVect2<int> at = view->GetDrawContext()->FlipY(CdnVect2<int>(event.x, event.y));
  m_cursorPoint = {double(at.x), double(at.y)};
  UpdateHover(event);
  if (m_currentLocator != m_lastHighlighted) {
    view->Refresh();
    m_lastHighlighted = m_currentLocator;
  }
  // The reset leaves m_lastHighlighted set only when the pointer was over a locator, which is what
  // OnMouseDrag checks before it opens a magnifier. It also makes the view refresh on each move
  // while a locator is current but none is hovered.
  if (!m_otherHighlighted) m_lastHighlighted = nullptr;
  m_crossShown = false;
}

void CfcMarkerTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  UpdateInsidePhoto(event);
  if (!MarkerLockedView(view) || !m_insidePhoto || !IsOnShot(view)) return;
  // The first drag event after a panoramic warp is taken as its echo and dropped; counted as
  // motion, it would undo the step just made.
  if (m_warpPending && m_magnifier) {
    m_warpPending = false;
    return;
  }
  const Vec2 current(event.x, event.y);
  const bool panoramic = m_magnifier && m_magnifier->IsDirect();
  // The motion since the press is added to the virtual pointer and the cursor returns to the press
  // point. A press at x = 400 followed by an event at 407 advances the pointer by 7. When
  // SetPointerPoint has supplied the position, this step is skipped once so that the motion is not
  // counted twice.
  if (panoramic && !m_pointerFromMagnifier) {
    m_pointerPoint = m_pointerPoint + (current - m_pressPoint);
    WarpCursor(view, m_pressPoint);
    m_warpPending = true;
  }
  if (m_magnifierEnabled) {
    if (panoramic) {
      Update3DMagnifier(view);
      if (!m_createMode) {
        HandEpipolarSegments(view);
        m_magnifier->MoveBy(current.x - m_pressPoint.x, current.y - m_pressPoint.y);
      }
      if (!m_pointerFromMagnifier) m_magnifier->SetImage(GetMagnifierImage());
      m_pointerFromMagnifier = false;
    } else if (m_magnifier) {
      // On ordinary photos the warp needs no pending flag: its echo arrives at the press point
      // itself, so the motion computed from it is zero.
      const Vec2 motion = current - m_pressPoint;
      m_magnifier->MoveBy(motion.x, motion.y);
      WarpCursor(view, m_pressPoint);
    } else if (!m_idle && m_lastHighlighted &&
               std::hypot(current.x - m_pressPoint.x, current.y - m_pressPoint.y) > kMagnifierDragDistance) {
      OpenMagnifier(event, true);
      m_addMode = true;
    }
  } else if (m_currentLocator) {
    // Without the magnifier a drag only arms add mode; OnButtonUp then takes the marker's position
    // from the pointer.
    m_addMode = true;
  }
}

void CfcMarkerTool::OnButtonUp(CdnToolEvent& event) {
  if (!m_pressed) return;
  m_pressed = false;
  m_crossShown = false;
  // A lost echo of a warp must not leave the moves ignored.
  m_warpPending = false;
  // The grab ends with the gesture wherever the release happens.
  ReleaseCapture();
  Cfc3DView* view = MarkerLockedView(event.view);
  if (!view || !m_insidePhoto) return;
  if (event.flags & kToolRightButton) return;
  // A press that selected or deselected leaves nothing to place, unless a drag has armed add mode
  // since. Such a gesture just goes idle below.
  const bool placing = (m_createMode || m_moveMode || m_addMode) && !m_deselected && IsOnShot(view);
  CdnShot* shot = placing ? ViewShot(view) : nullptr;
  if (!shot) {
    m_idle = true;
    m_deselected = false;
    return;
  }
  CsgDrawContext* ctx = view->GetDrawContext();
  CdnMarker marker;
  marker.is3D = false;
  if (!MarkerIsOrdinary(shot)) {
    Vec2 window(event.x, event.y);
    if (m_magnifierEnabled) {
      // The cursor stood still during the drag, so the position is the press point plus the
      // scaled-down offset that Update3DMagnifier computed, not the event's own coordinates.
      window = m_pressPoint + m_magnifierOffset;
      WarpCursor(view, window);
    }
    marker = ctx->MakeDirectionMarker(ctx->FlipY(window), *shot);
  } else if (m_magnifierEnabled) {
    if (!m_magnifier) {
      m_idle = true;
      m_deselected = false;
      return;
    }
    // The magnifier's centre is the chosen point. The cursor is then moved onto it, so that it
    // does not stay at the press point, away from the new marker.
    const CdnPoint2 centre = m_magnifier->GetCenter();
    marker.SetPosition2D(centre.x, centre.y);
    const CdnVect2<double> viewport = ctx->ImagePointToViewport({centre.x, centre.y});
    WarpCursor(view, ctx->FlipY(viewport));
  } else {
    const Vec2 p = ImagePointAt(view, event.x, event.y);
    marker.SetPosition2D(p.x, p.y);
  }
  marker.is3D = !MarkerIsOrdinary(shot);
  m_cameraCentre = MarkerCameraCentre(view->GetCamera());
  m_lastMarker = std::make_unique<CdnMarker>(marker);
  m_lastShot = shot;
  m_lastLocator = m_currentLocator;
  m_crossPoint = {marker.x, marker.y};
  // Closing clears m_magnifier, so this must follow the reading of its centre above.
  if (m_magnifierEnabled) CloseMagnifiers();
  CfcEditorKernel* kernel = MarkerKernel(m_editor);
  if (!m_idle && kernel) {
    CdnLocatorKernel& locators = kernel->Kernel().Locator();
    CfckToolProperties* properties = kernel->App().GetToolProperties(kMarkerToolType);
    // Without a properties record for the tool, matching counts as switched on.
    m_automaticPlacement = !properties || properties->IsLineMatchingOn();
    const Vec2 point(marker.x, marker.y);
    MarkerTrace("marker: ", point);
    if (m_createMode) {
      BeginWaitCursor();
      if (m_automaticPlacement)
        AutoPlace(point, shot, nullptr);
      else
        AddLocatorOnRay(marker, shot);
      EndWaitCursor();
      RefreshCurrentLocator();
      RefreshEditorViews();
    } else if ((m_addMode || m_moveMode) && m_currentLocator) {
      BeginWaitCursor();
      const std::int32_t nodeId = m_currentLocator->GetId();
      // The marker is added before the count is taken. A count of 1 then means that this photo
      // holds the only marker, with nothing to triangulate from, and the position has to come from
      // image matching instead.
      if (!m_currentLocator->GetMarker(shot->GetId())) locators.AddMarker(marker, shot->GetId(), nodeId);
      if (m_automaticPlacement && m_currentLocator->CountMarkers() == 1) {
        AutoPlace(point, shot, m_currentLocator);
        locators.MoveMarker(marker, shot->GetId(), nodeId);
        std::printf("AddLocatorAutoMatched\n");
        MarkerTrace("new: ", point);
      } else {
        locators.MoveMarker(marker, shot->GetId(), nodeId);
        CdnDatabase* db = MarkerDatabase(m_editor);
        MarkerVec old(0, 0, 0), position(0, 0, 0);
        m_currentLocator->GetLocalPoint(old);
        old = m_currentLocator->PointToWorld(old);
        // The position is recomputed from all pixel markers after the move. With fewer than two
        // valid cameras the marker still moves, but the 3D position keeps its old value.
        if (db && MarkerTriangulate(db, MarkerObservations(db, m_currentLocator), position)) {
          std::printf("MDB_MoveMarker\n");
          MarkerTrace("old: ", old);
          MarkerTrace("new: ", position);
          locators.SetLocatorPosition(point, shot->GetId(), nodeId, position);
        }
      }
      EndWaitCursor();
      // UpdateHover does not clear add mode on every path, so it is ended here; otherwise a later
      // click could be taken for a continued drag.
      m_addMode = false;
      RefreshCurrentLocator();
      RefreshEditorViews();
    }
  }
  m_idle = true;
  m_deselected = false;
}

bool CfcMarkerTool::AddLocatorOnRay(const CdnMarker& marker, CdnShot* shot) {
  CfcEditorKernel* kernel = MarkerKernel(m_editor);
  if (!kernel || !shot) return false;
  const std::int32_t nodeId = kernel->Kernel().Locator().AddLocator(marker, shot->GetId(), false);
  return PlaceLocatorOnRay({marker.x, marker.y}, nodeId);
}

// The distance, in world units, at which a point known from one photo alone is put in front of the
// camera. Without a scene or an active view it is 1.
double CfcMarkerTool::GetDefaultImageDepth() const {
  Cfc3DView* view = GetActive3DView();
  CfcScene* scene = MarkerScene(m_editor);
  return scene && view ? scene->GetCameraDefaultDepth(view->GetShotCamera()) : 1.0;
}

bool CfcMarkerTool::PlaceLocatorOnRay(const Vec2& imagePoint, std::int32_t nodeId) {
  CdnDatabase* db = MarkerDatabase(m_editor);
  auto* node = db ? dynamic_cast<CsgLocator*>(db->GetEntity(nodeId)) : nullptr;
  Cfc3DView* view = GetActive3DView();
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!node || !camera) return true;
  const MarkerVec c = MarkerCameraCentre(camera);
  const MarkerVec q = camera->ImagePointToWorld(imagePoint);
  const MarkerVec d = q - c;
  const double length = d.Length();
  if (length <= 0) return true;
  // The ray through the image point is scaled to the default depth, measured from the camera
  // centre. If q lies 2 units from the centre and the depth is 10, the factor is 5 and the locator
  // ends 10 units away.
  node->GetTransform().SetTranslation(c + d * (GetDefaultImageDepth() / length));
  return true;
}

void CfcMarkerTool::ShowNoMatchHint() {
  Cfc3DView* view = GetActive3DView();
  if (CfcScene* scene = MarkerScene(m_editor)) {
    scene->SetMessage(QStringLiteral("Place point in another image."), kHintFade);
    // 10 pixels right of and 30 below the pointer (viewport rows upwards).
    if (CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr) {
      const QPoint at = view->mapFromGlobal(QCursor::pos());
      const CdnVect2<int> cursor = ctx->FlipY(CdnVect2<int>(at.x(), at.y()));
      scene->SetMessageAnchor(cursor.x + 10, cursor.y - 30, true);
    }
  }
  if (view) view->StartTimer(kHintTimer, 50);
}

// Matches the point in other photos and triangulates the result, then moves the given locator or,
// with null, creates one. When no match is found or the triangulation fails, the user gets the
// hint and the locator goes on the viewing ray at the default depth. A shot without a valid camera
// changes nothing.
void CfcMarkerTool::AutoPlace(const Vec2& imagePoint, CdnShot* shot, CsgLocator* locator) {
  CfcEditorKernel* kernel = MarkerKernel(m_editor);
  CdnDatabase* db = MarkerDatabase(m_editor);
  if (!kernel || !db || !shot || !shot->GetCamera().IsValid()) return;
  CdnLocatorKernel& locators = kernel->Kernel().Locator();
  std::map<std::int32_t, MarkerVec2> matches;
  MarkerVec position(0, 0, 0);
  // The matcher works with the low 24 bits of the id. MakeElementId turns the numbers it returns
  // back into full shot ids, which MarkerTriangulate needs to look up the cameras.
  const std::int32_t shotNumber = shot->GetId() & 0xFFFFFF;
  const bool matched = locators.MatchPointInShots(shotNumber, imagePoint, matches, position) && !matches.empty();
  if (matched) {
    std::map<std::int32_t, MarkerVec2> observations;
    for (const auto& [number, pixel] : matches)
      observations[MakeElementId(KindShot, number)] = pixel;
    // The clicked point is written last and so replaces a match reported for the same shot. It is
    // truncated like the pixels in MarkerObservations.
    observations[shot->GetId()] = {std::trunc(imagePoint.x), std::trunc(imagePoint.y)};
    if (MarkerTriangulate(db, observations, position)) {
      if (locator)
        locators.SetLocatorPosition(imagePoint, shot->GetId(), locator->GetId(), position);
      else
        locators.AddLocatorAtPoint(imagePoint.x, imagePoint.y, shot->GetId(), position);
      return;
    }
  }
  ShowNoMatchHint();
  std::int32_t nodeId = locator ? locator->GetId() : -1;
  if (!locator) {
    CdnMarker marker;
    marker.SetPosition2D(imagePoint.x, imagePoint.y);
    marker.is3D = false;
    nodeId = locators.AddLocator(marker, shot->GetId(), false);
  }
  PlaceLocatorOnRay(imagePoint, nodeId);
}

void CfcMarkerTool::RecomputeCurrentLocator() {
  CfcEditorKernel* kernel = MarkerKernel(m_editor);
  CdnDatabase* db = MarkerDatabase(m_editor);
  if (!m_currentLocator || !kernel || !db) return;
  BeginWaitCursor();
  // With fewer than two markers the loop finds the one photo that has a marker and matches from
  // there; with none it does nothing. From two markers on, the locator is triangulated directly.
  if (m_currentLocator->CountMarkers() < 2) {
    for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
      const CdnMarker* marker = m_currentLocator->GetMarker(it.Current()->GetId());
      if (marker) AutoPlace({marker->x, marker->y}, it.Current(), m_currentLocator);
    }
  } else {
    kernel->Kernel().Locator().TriangulateLocators({m_currentLocator});
  }
  EndWaitCursor();
}

// Takes the current locator from the selection and narrows a multiple selection to its first
// entity, so a mere hover can deselect the others. The result is null when nothing is selected or
// the first entity is not a locator.
void CfcMarkerTool::RefreshCurrentLocator() {
  CfcScene* scene = MarkerScene(m_editor);
  CdnDatabase* db = MarkerDatabase(m_editor);
  m_currentLocator = nullptr;
  if (!scene || !db) return;
  std::vector<CdnEntity*> selected;
  scene->CollectSelectedEntities(selected);
  if (selected.empty()) return;
  if (selected.size() > 1) scene->DeselectEntities(std::vector<CdnEntity*>(selected.begin() + 1, selected.end()), true);
  m_currentLocator = dynamic_cast<CsgLocator*>(selected.front());
}

// The flag tells the next panoramic drag to use this point as it stands, without adding cursor
// motion or warping.
void CfcMarkerTool::SetPointerPoint(const Vec2& point) {
  m_pointerPoint = point;
  m_magnifierOffset = {0, 0};
  m_pointerFromMagnifier = true;
}

void CfcMarkerTool::OpenMagnifier(CdnToolEvent& event, bool fromDrag) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CdnShot* shot = ViewShot(view);
  CdnPreferences* preferences = EditorPreferences();
  if (!shot || !preferences) return;
  const int size = preferences->GetMagnifierSize();
  const int zoom = preferences->GetMagnifierZoom();
  Vec2 centre = ImagePointAt(view, event.x, event.y);
  // A drag that starts on an existing marker centres on the marker, not on the pointer. Otherwise
  // the marker would jump by the few pixels between the two as soon as it was grabbed.
  if (fromDrag && m_currentLocator && MarkerIsOrdinary(shot))
    if (const CdnMarker* marker = m_currentLocator->GetMarker(shot->GetId())) centre = {marker->x, marker->y};
  CloseMagnifiers();
  const bool ordinary = MarkerIsOrdinary(shot);
  if (ordinary && m_crossShown) centre = m_crossPoint;
  m_magnifier =
      new CfcMagnifier(view, this, shot->GetImage(-1), shot, centre.x, centre.y, zoom, size, !ordinary, m_editor);
  if (!ordinary) {
    // This must come before HandEpipolarSegments below, because it sets the corners of the square
    // against which the guide lines are cut.
    Update3DMagnifier(view);
    m_magnifier->SetImage(GetMagnifierImage());
  }
  if (!m_createMode) {
    if (ordinary) {
      std::vector<CfcGuideSegment2D> segments;
      for (const Cfc3DView::GuideSegment& g : view->CopyGuideSegments())
        segments.push_back({g.x1, g.y1, g.x2, g.y2});
      m_magnifier->SetGuideSegments(segments, view->GetDrawContext());
    } else {
      HandEpipolarSegments(view);
    }
  }
  Vec2 at(event.x, event.y);
  if (m_crossShown) {
    const CdnVect2<double> cross = view->GetDrawContext()->ImagePointToViewport(m_crossPoint);
    at = view->GetDrawContext()->FlipY(cross);
  }
  m_magnifier->resize(size, size);
  // These flags make the magnifier a window of its own, so it is placed in screen coordinates. Qt
  // hides a widget when its flags change, which is why show() comes last.
  m_magnifier->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Centred on the point, kept on the screen.
  m_magnifier->PlaceNear(view->mapToGlobal(QPoint(int(at.x) - size / 2, int(at.y) - size / 2)));
  m_magnifier->show();
}

// deleteLater leaves the deletion to the event loop, so a handler of the magnifier that is still
// running can finish. The pointers are cleared at once, and later tests already see no magnifier.
void CfcMarkerTool::CloseMagnifiers() {
  for (QPointer<CfcMagnifier>* magnifier : {&m_secondMagnifier, &m_magnifier}) {
    if (!*magnifier) continue;
    (*magnifier)->hide();
    (*magnifier)->deleteLater();
    *magnifier = nullptr;
  }
}

// The plane is n.x + d = 0. For the plane z = 1, given as (0, 0, 1, -1), and a segment from z = 0
// to z = 4, l is 4 and t is 0.25, so the hit is at z = 1. A parallel segment leaves out untouched,
// while a hit beyond the ends is written to out but returns false.
bool CfcMarkerTool::IntersectSegmentPlane(const double plane[4], const Vec& p0, const Vec& p1, Vec& out) {
  const Vec n(plane[0], plane[1], plane[2]);
  const double l = n.Dot(p1 - p0);
  if (std::fabs(l) < 1e-10) return false;
  const double t = -(plane[3] + n.Dot(p0)) / l;
  out = p0 + (p1 - p0) * t;
  return t >= 0 && t <= 1;
}

void CfcMarkerTool::Update3DMagnifier(Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CdnShot* shot = ViewShot(view);
  CdnPreferences* preferences = EditorPreferences();
  if (!ctx || !shot) return;
  const double zoom = m_magnifier ? m_magnifier->GetZoom() : preferences ? preferences->GetMagnifierZoom() : 2;
  const MarkerVec c = MarkerCameraCentre(view->GetCamera());
  MarkerVec n = view->GetCamera()->DirectionToWorld({0, 0, -1});
  n = n * (1.0 / n.Length());
  m_cameraCentre = c;
  // The plane faces the camera one unit ahead of its centre. Pointer positions are compared on it,
  // as points in space rather than window pixels.
  const double plane[4] = {n.x, n.y, n.z, -n.Dot(c + n)};
  const auto onPlane = [&](const Vec2& window, MarkerVec& out) {
    const CsgPickRay ray = ctx->WindowToRay(window.x, ctx->GetViewportHeight() - window.y);
    const MarkerVec o(ray.origin[0], ray.origin[1], ray.origin[2]);
    // A segment of a million units stands in for the ray. One that points away from the plane
    // misses it, and the update then stops with the previous state kept.
    return IntersectSegmentPlane(plane, o, o + ray.direction * 1e6, out);
  };
  MarkerVec p0, p1, p;
  if (!onPlane(m_pressPoint, p0) || !onPlane(m_pressPoint + Vec2(100, 0), p1) || !onPlane(m_pointerPoint, p)) return;
  const auto angles = [&](const MarkerVec& w, double& yaw, double& pitch) {
    const CdnVect3<float> f(float(w.x), float(w.y), float(w.z));
    yaw = std::atan2(f.z, f.x) + M_PI;
    pitch = std::acos(f.y / std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z));
  };
  double yaw0, pitch0, yaw1, pitch1;
  angles(p0 - c, yaw0, pitch0);
  angles(p1 - c, yaw1, pitch1);
  // The yaw difference as a fraction of a full turn, corrected where the angle wraps. With yaw0 =
  // 6.2 and yaw1 = 0.1 the second branch gives about 0.029 instead of a large negative value.
  const double dyaw = yaw0 < yaw1 ? (yaw1 - yaw0) / (2 * M_PI) : (yaw1 + 2 * M_PI - yaw0) / (2 * M_PI);
  const double z = (shot->GetWidth() * dyaw * 4 + shot->GetHeight() * std::fabs(pitch0 - pitch1) / M_PI * 2) * zoom;
  MarkerVec lookAt = p0;
  if (std::fabs(z) <= 1e-10) {
    m_magnifierOffset = {0, 0};
  } else {
    // Slows the pointer down so that fine placement is possible. With z = 400, k is 0.25, and 40
    // pixels of collected motion shift the target by 10 pixels. The same factor is applied to the
    // 3D target and to the offset that OnButtonUp adds, so the marker lands where the magnifier
    // looks.
    const double k = 100 / z;
    lookAt = p0 + (p - p0) * k;
    m_magnifierOffset = (m_pointerPoint - m_pressPoint) * k;
  }
  if (!m_magnifier) return;
  m_magnifier->SetTargetPoint(lookAt);
  m_magnifier->SetTargetDirection(c);
  // One image pixel per view pixel at the view's centre; the magnifier
  // enlarges it by its zoom.
  m_magnifierImage.reset();
  const double cx = ctx->GetViewportWidth() * 0.5, cy = ctx->GetViewportHeight() * 0.5;
  const MarkerVec a = ctx->GetPickRay(cx, cy).direction, b = ctx->GetPickRay(cx + 1, cy).direction;
  // The angle between the rays of two neighbouring pixels. Cross and dot product with atan2 keep
  // their precision at such small angles, where acos of the dot product would lose it.
  const double angle = std::atan2(a.Cross(b).Length(), a.Dot(b));
  // Fewer pixels are rendered at a higher zoom because the magnifier enlarges them: size 200 at
  // zoom 4 needs a side of 50.
  const int side = preferences && zoom > 0 ? int(preferences->GetMagnifierSize() / zoom) : 0;
  const MarkerVec right = view->GetCamera()->DirectionToWorld({1, 0, 0});
  // The square the magnifier shows, one unit ahead of the centre: corners
  // at its window's (0, 0), (S, 0), (S, S), (0, S), then the first again.
  MarkerVec f = lookAt - c;
  if (f.Length() > 0) {
    f = f * (1.0 / f.Length());
    // Removes the part of right that lies along the line of sight, so the square stands
    // perpendicular to it. The cross product below then points down, in the direction in which
    // window rows grow.
    MarkerVec r = right - f * f.Dot(right);
    if (r.Length() > 0) {
      r = r * (1.0 / r.Length());
      const MarkerVec d = f.Cross(r) * (side * 0.5 * std::tan(angle));
      r = r * (side * 0.5 * std::tan(angle));
      m_squareCorners = {c + f - r - d, c + f + r - d, c + f + r + d, c + f - r + d, c + f - r - d};
    }
  }
  const CdnImage* panorama = shot->GetImage(-1);
  CdnCamParam record;
  // The image was reset before this point, so leaving here shows no picture rather than that of an
  // earlier position.
  if (!panorama || !shot->GetCamera().GetCamParam(record, -1)) return;
  m_magnifierImage = RenderPanoramaView(*panorama, record, lookAt - c, right, angle, side);
}

// Needs exactly one selected locator, a marker from an earlier release and the square corners from
// Update3DMagnifier. It appends to both lists in step: entry i of segments is the window form of
// entry i of lines.
void CfcMarkerTool::ComputeEpipolarSegments(Cfc3DView* view, std::vector<CfcGuideSegment2D>& segments,
                                            std::vector<CfcGuideLine3D>& lines) {
  m_segmentsFound = false;
  CdnDatabase* db = MarkerDatabase(m_editor);
  CfcScene* scene = MarkerScene(m_editor);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  CdnPreferences* preferences = EditorPreferences();
  if (!m_lastMarker || !camera || !db || !scene || !preferences) return;
  std::vector<CdnEntity*> selected;
  scene->CollectSelectedEntities(selected);
  auto* locator = selected.size() == 1 ? dynamic_cast<CsgLocator*>(selected.front()) : nullptr;
  if (!locator) return;
  const double size = preferences->GetMagnifierSize();
  const Vec2 square[5] = {{0, 0}, {size, 0}, {size, size}, {0, size}, {0, 0}};
  const MarkerVec centre = MarkerCameraCentre(camera);
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* other = dynamic_cast<CsgCamera*>(it.Current());
    if (!other || !other->IsCalibrated() || other->GetShotId() < 0 || other->GetShotId() == camera->GetShotId())
      continue;
    const CdnMarker* marker = locator->GetMarker(other->GetShotId());
    CdnShot* shot = db->GetShot(other->GetShotId());
    CdnCamParam record;
    if (!marker || !shot || !shot->GetCamera().GetCamParam(record, -1)) continue;
    // The marker's ray: a pixel of an ordinary photo, a direction of a panorama.
    MarkerVec ray;
    if (marker->is3D) {
      ray = record.rotation * MarkerVec(marker->x, marker->y, marker->z);
    } else {
      const double pixel[2] = {marker->x, marker->y};
      record.GetPixelRay(&ray.x, pixel);
    }
    // The plane through the other camera's centre, its marker's ray and this view's centre cuts
    // the magnifier's square along the line on which the point must appear. If the ray runs
    // through this view's centre the normal is zero and no plane exists; the negated test rejects
    // NaN as well.
    const MarkerVec o = record.position, n = ray.Cross(centre - o);
    if (!(n.Length() > 0)) continue;
    const double plane[4] = {n.x, n.y, n.z, -n.Dot(o)};
    MarkerVec ends[2];
    Vec2 flat[2];
    int found = 0;
    for (int k = 0; k < 4; ++k) {
      MarkerVec hit;
      if (!IntersectSegmentPlane(plane, m_squareCorners[k], m_squareCorners[k + 1], hit)) continue;
      if (found < 2) {
        // The hit's fraction along the 3D side is carried over to the window's side. A hit a
        // quarter of the way along the first side of a 200 pixel window becomes (50, 0).
        const double t = (hit - m_squareCorners[k]).Length() / (m_squareCorners[k + 1] - m_squareCorners[k]).Length();
        ends[found] = hit;
        flat[found] = square[k] + (square[k + 1] - square[k]) * t;
      }
      ++found;
    }
    // Hits beyond the second are still counted, so that a plane through a corner, which meets both
    // sides there, can be told apart and skipped.
    if (found != 2) continue;
    segments.push_back({flat[0].x, flat[0].y, flat[1].x, flat[1].y});
    lines.push_back({ends[0], ends[1]});
    m_segmentsFound = true;
  }
}

void CfcMarkerTool::HandEpipolarSegments(Cfc3DView* view) {
  if (!m_magnifier) return;
  std::vector<CfcGuideSegment2D> segments;
  std::vector<CfcGuideLine3D> lines;
  ComputeEpipolarSegments(view, segments, lines);
  m_magnifier->SetGuideLines(lines, segments, view->GetDrawContext());
}

void CfcMarkerTool::OnKeyDown(CdnToolEvent& event) {
  if (event.key == Qt::Key_Backspace) {
    // The matches are deleted first, so the locator is recomputed from what remains. The key is
    // passed on to the base class as well.
    if (IfcMarkerMatchDeletion* deletion = IfcMarkerMatchDeletion::Get()) deletion->DeletePointMatches();
    RecomputeCurrentLocator();
  }
  CfcTool::OnKeyDown(event);
}

void CfcMarkerTool::Activate() {
  m_insidePhoto = true;
  m_createMode = true;
  m_lastMarker.reset();
  m_lastLocator = nullptr;
  m_moveMode = m_addMode = m_idle = m_deselected = false;
  // A locator selected beforehand is fetched only to be deselected, so that the first click
  // creates a new point instead of adding to the old one.
  RefreshCurrentLocator();
  if (m_currentLocator)
    if (CfcScene* scene = MarkerScene(m_editor)) scene->DeselectEntity(m_currentLocator, true);
  m_currentLocator = m_hoveredLocator = nullptr;
  m_snap.ClearSnapState();
  m_rayShown = m_crossShown = false;
  CfcTool::Activate();
}

void CfcMarkerTool::Deactivate() {
  m_idle = true;
  if (CfcEditorKernel* kernel = MarkerKernel(m_editor))
    for (std::int32_t kind : {5, 4, 1})
      kernel->Main().ClearSelection(kind, true);
  CloseMagnifiers();
  // A grab that outlived the tool would keep mouse events away from the other widgets.
  ReleaseCapture();
  CfcTool::Deactivate();
}

// Tries three sources in order: the stored translation of a current locator that has no local
// point yet, the anchor of the selection, and finally a snap at the cursor. It returns false when
// there is no view context or the snap finds nothing.
bool CfcMarkerTool::GetSnappedPoint(Vec& out) {
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  Vec local;
  if (m_currentLocator && !m_currentLocator->GetLocalPoint(local)) {
    out = m_currentLocator->GetTransform().GetTranslation();
    return true;
  }
  if (CfcTool::GetSelectionAnchor(out)) return true;
  SetSnapRange(8, 17);
  const QPoint cursor = view->mapFromGlobal(QCursor::pos());
  if (!m_snap.Snap(ctx->FlipY(CdnVect2<int>(cursor.x(), cursor.y())), ctx, nullptr, nullptr, 0)) return false;
  out = m_snap.GetSnappedPosition();
  return true;
}

void CfcMarkerTool::Draw(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  CdnColor wire;
  CsgDrawContext::GetWireframeColor(wire);
  if (m_rayShown) {
    // The length is 1000 pixels converted to world units at the ray's origin, so the line's extent
    // follows the view's scale. It is drawn to both sides of the origin.
    const double len = ctx->PixelSizeToWorld(m_rayOrigin, 1000);
    CdnColor black;
    black.red = black.green = black.blue = 0;
    ctx->DrawDashedLine(m_rayOrigin - m_rayDirection * len, m_rayOrigin + m_rayDirection * len, 10, black, wire, 150);
  }
  CsgCamera* camera = view3d->GetCamera();
  Vec local;
  const CdnMarker* marker = m_currentLocator && camera ? m_currentLocator->GetMarker(camera->GetShotId()) : nullptr;
  if (marker && !marker->is3D && m_currentLocator->GetLocalPoint(local)) {
    // Joins the marked image point to the locator's 3D position, which makes the gap between the
    // observation and the solved point visible.
    const Vec a = camera->ImagePointToWorld({marker->x, marker->y});
    const Vec b = m_currentLocator->PointToWorld(local);
    glLineWidth(1);
    MarkerSetColour(wire, 255);
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
  }
  if (m_crossShown && ctx->GetViewLocked()) DrawCrossMark(ctx, m_crossPoint, 0);
  glPopAttrib();
}

void CfcMarkerTool::DrawThumbnailBadge(double x, double y, double, double sy, double, double, CdnShot* shot) {
  // The hovered locator takes precedence over the current one, so pointing at a locator shows
  // which photos hold its markers without selecting it.
  CsgLocator* locator = m_hoveredLocator ? m_hoveredLocator : m_currentLocator;
  if (!locator || !shot || !shot->GetCamera().IsValid() || !locator->GetMarker(shot->GetId())) return;
  // The badge glyph with its tip 22 pixels right of the thumbnail's left
  // edge and 10 below its top, filled, then outlined.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glLineWidth(0.5f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPushMatrix();
  glTranslated(x + 22, y + sy - 10, 0);
  glScaled(16, 16, 1);
  glColor4d(0, 1, 0, 0.5);
  DrawBadgeGlyph(true);
  glColor4d(0, 0, 0, 0.6);
  DrawBadgeGlyph(false);
  glPopMatrix();
  glPopAttrib();
}

void CfcMarkerTool::DrawOnPhoto(double x, double y, double sx, double sy, double ex, double ey, CdnShot* shot) {
  CsgLocator* locator = m_hoveredLocator ? m_hoveredLocator : m_currentLocator;
  CdnCamParam camera;
  if (!locator || !shot || !shot->GetCamera().IsValid() || !shot->GetCamera().GetCamParam(camera, -1)) return;
  const CdnMarker* marker = locator->GetMarker(shot->GetId());
  const double residual = marker ? marker->re : 0.0;
  CdnPreferences* preferences = EditorPreferences();
  const double low = preferences ? preferences->GetLowResidual() : 1.0;
  const double high = preferences ? preferences->GetHighResidual() : 3.0;
  Vec local;
  const bool placed = locator->GetLocalPoint(local);
  GLubyte r = 150, g = 150, b = 150;
  // Grey means no 3D position. Otherwise the marker's residual decides: with the fallback limits 1
  // and 3, a value of 0.5 is green, 3 is still yellow and 3.1 is red. A photo without a marker has
  // residual 0 here.
  if (placed) {
    if (residual < low)
      r = 0, g = 255, b = 0;
    else if (residual <= high)
      r = 255, g = 255, b = 0;
    else
      r = 255, g = 0, b = 0;
  }
  // A panoramic photo shows the marker as observed. An ordinary one shows the projected 3D
  // position, so a point can appear there even without a marker.
  if (!MarkerIsOrdinary(shot)) {
    if (marker) MarkerDrawPanoramicCross(*marker, x, y, sx, sy, ex, ey, r, g, b);
    return;
  }
  const Vec world = locator->PointToWorld(local);
  const double point[3] = {world.x, world.y, world.z};
  double pixel[2];
  if (!placed || !camera.ProjectWorldPoint(point, pixel)) return;
  // Scales image pixels to the thumbnail and turns the rows upward. In a 4000 x 3000 photo, pixel
  // (1000, 750) falls a quarter of the way across and three quarters of the way up.
  const double px = x + sx * pixel[0] / shot->GetWidth(),
               py = y + sy * (shot->GetHeight() - pixel[1]) / shot->GetHeight();
  glPointSize(6);
  glColor3ub(0, 0, 0);
  glBegin(GL_POINTS);
  glVertex2d(px, py);
  glEnd();
  glPointSize(4);
  glColor3ub(r, g, b);
  glBegin(GL_POINTS);
  glVertex2d(px, py);
  glEnd();
}

}  // namespace tools
}  // namespace zp
