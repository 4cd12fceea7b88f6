// Cfc3DView: the editor's OpenGL 3D view. It shows the application scene
// through its view camera (a free camera, or the camera of one photo while
// bound to a shot), owns its camera, draw context and snapping state, paints
// its layers in a fixed order, repaints on scene and database notifications,
// runs the camera flights of the navigation tools from its timer id 99 and
// opens a project file dropped on it. Mouse, wheel and key events go through
// CfcToolView to the editor window's routing.
//
// Every timer id has a timer of its own: the message fade (11) and the
// flight onto a photo (99) run side by side. GUI thread only; GL work only
// in initializeGL, resizeGL and paintGL or with the context made current.
#pragma once

#include "editor/CfcToolView.h"
#include "framework/CdnTimersOwner.h"
#include "scenegraph/nodes/CdnMatrix44.h"
#include "toolcore/CfcSnapEvent.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class QTimer;

namespace zp {
inline namespace scenegraph {
class CsgCamera;
class CsgDrawContext;
class CsgLocator;
class CsgShotCamEditor;
class CsgTransformed;
}  // namespace scenegraph
inline namespace editor {

class CfcScene;
class CfcThumbnailsView;

class Cfc3DView : public CfcToolView, public CdnTimersOwner {
  Q_OBJECT

public:
  // One epipolar guide segment in the bound photo's pixels.
  struct GuideSegment {
    double x1, y1, x2, y2;
  };

  explicit Cfc3DView(QWidget* parent = nullptr, QWidget* shareWidget = nullptr,
                     const CfcEditorContext& editor = CfcEditorContext());
  ~Cfc3DView() override;

  CfcThumbnailsView* GetThumbnailsView() const { return m_strip.get(); }
  CsgCamera* GetCamera() const { return m_camera.get(); }
  CsgCamera* GetShotCamera() const { return m_shotCamera; }
  CsgDrawContext* GetDrawContext() const { return m_context.get(); }
  CfcSnapEvent& GetSnapEvent() { return m_snapEvent; }
  bool IsOnShot() const override { return m_onShot; }
  bool HasShotCamera() const { return m_hasShot; }
  // width / height; 1.0 while the size is not known.
  double GetAspectRatio() const;
  int GetViewportWidth() const { return m_width; }
  int GetViewportHeight() const { return m_height; }
  // The view's pixels that the thumbnail strip covers along its bottom
  // while it is drawn (0 without it), and the view's part above it, where a
  // locked photo is fitted and centred: the camera's projection window runs
  // on under the strip by that part's share of the view.
  int GetStripCover() const;
  int GetVisibleHeight() const { return m_height - GetStripCover(); }
  // width / visible height; 1.0 while the size is not known.
  double GetVisibleAspectRatio() const;
  // The share of the view camera's projection window that runs on under the
  // strip.
  double GetWindowInset() const { return m_windowInset; }
  // Runs a window made for the view's part above the strip (at its aspect:
  // a camera posed for what the user sees there) on under the strip as it is
  // now, at the view's aspect; the view's own camera keeps it as its window.
  void RunWindowUnderStrip(CsgCamera& camera);
  // Edits the view camera's photo window as the window of the view's part
  // above the strip: the window is cut to that part (as it was last run on
  // under the strip), edited at that part's aspect, and run on under the
  // strip as it is now.
  void EditVisibleWindow(const std::function<void(CsgShotCamEditor&)>& edit);
  bool IsRedrawSuspended() const { return m_redrawSuspended; }
  bool IsPaintFinished() const { return m_painted; }
  // Set while a renderer draws offscreen in the view's context: the view
  // keeps its last picture instead of drawing.
  void SetOffscreenRendering(bool on) { m_offscreenRendering = on; }
  bool IsOffscreenRendering() const { return m_offscreenRendering; }

  // Binds the view to a photo's camera: the view camera becomes a copy of
  // it (a cubical one for a panorama). Null frees the view: a new free
  // camera at (0, 0, 10).
  void BindShotCamera(CsgCamera* shotCamera);
  // The on-shot flag of the view and its draw context; stops the message
  // fade. No repaint.
  void SetOnShot(bool on);
  // Onto the bound photo's viewpoint, or off it (nothing without a photo).
  void EnterShot();
  void LeaveShot();
  // With restore, gives the view camera the bound photo's pose, keeping its
  // projection window (and a panorama its viewing direction).
  void AlignToShot(bool restore);
  // The camera's target distance: its distance from the world origin (1.0
  // when that is at most 1e-10).
  void ResetPivotDistance(CsgCamera* camera);
  // Frames the box; on a photo, wholePhoto shows the whole photo instead.
  void FrameBox(const CdnBox3D& box, bool wholePhoto);
  // The whole photo, or a 90-degree vertical view for a photo that is not
  // an ordinary one.
  void ResetShotZoom();
  // Frees the view and rebuilds its drawing.
  void ResetView();
  // Turns the view camera, from the bound photo's viewpoint, towards the
  // point: first about the photo's up axis, then tilting. Nothing without a
  // bound photo.
  void LookAtPoint(double x, double y, double z);
  void LookAtLocator(CsgLocator* locator);
  void LookAtSelection();
  // On a photo, pans an ordinary photo onto the selection (or turns towards
  // it on a panorama); off a photo, looks at the selection keeping the zoom.
  void CenterOnSelection();
  // Looks along the first selected face's normal onto its centre.
  void AlignToSelectedFace();
  // The up direction for looking along a face normal: the preferred up,
  // else x, else z when the normal is parallel to them; made perpendicular
  // to the normal.
  static CdnVect3<double> FaceAlignmentUp(const CdnVect3<double>& normal, const CdnVect3<double>& preferredUp);
  // The scene's rectangle pick over two window corners (top-left origin);
  // true when something was hit.
  bool PickInRect(const CdnVect2<int>& corner1, const CdnVect2<int>& corner2, std::vector<CsgTransformed*>& result,
                  int pickKind = 0);

  // CdnView: schedules a repaint (update).
  void Redraw() override;
  void Refresh() { update(); }
  // One timer per id: starting an id leaves the others running.
  void StartTimer(std::int32_t timerId, int milliseconds);
  void StopTimer(std::int32_t timerId);
  bool IsTimerRunning(std::int32_t timerId) const { return IsTimerActive(timerId); }
  void OnTimer(std::int32_t timerId) override;

  void OnNotify(CdnNotifier* notifier) override;
  // A scene-graph sub id that no notifier class carries; the view repaints on it.
  static constexpr std::int32_t kSceneRepaintSubId = 12;
  // Copies the display preferences into the draw context.
  void ApplyDisplayPreferences();
  void ClearBackground();
  // The thumbnail strip's drawing (nothing while the strip is not built).
  void DrawThumbnails(int originX, int originY, const std::vector<int>& items, int flag);
  // The strip's pick at the window point (x, y): every name hit, and the
  // topmost one (0: none); nothing without a bound photo.
  int PickThumbnails(int x, int y, std::vector<int>& hits);
  // Refreshes the view after the thumbnails of a shot changed (-1: all).
  void UpdateThumbnails(int shotId);

  // The class-wide clear colour (red, green, blue, alpha).
  static const std::array<double, 4>& GetClearColour() { return s_clearColour; }

  // The epipolar guide lines of the one selected locator and the marker
  // symbols over the bound photo (Cfc3DViewGuides.cpp); paintGL only.
  void DrawEpipolarLines();
  void DrawMarkerSymbols();
  // Appends a segment while the view camera has its background image.
  void AddGuideSegment(double x1, double y1, double x2, double y2);
  std::vector<GuideSegment> CopyGuideSegments() const { return m_guideSegments; }

  // Text in a colour with alpha at a window point from the top left.
  void DrawTopLeftText(double x, double y, const QString& text, const QColor& colour);
  // The rectangle (widget pixels from the top left) that DrawTopLeftText
  // fills with the text, its baseline at (x, y).
  QRect TopLeftTextRect(double x, double y, const QString& text) const;
  // The baseline of the tool's status text (drawn white at (2, baseline),
  // its black shadow one pixel right and down): 2 + 2.5 line heights from
  // the top, or, while the editor's floating tool bar covers the text
  // there, the first baseline that puts it just below the bar.
  double ToolStatusTextBaseline(const QString& text) const;

  bool m_showPaintTime = false;
  std::vector<GuideSegment> m_guideSegments;

protected:
  void enterEvent(QEnterEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

public:
  // The drag and drop rule: true (the event accepted) when it names a
  // project file; the drop opens it.
  bool HandleDrag(QDropEvent* event, bool drop);

private:
  // The editor's scene, null for a view made without an editor window.
  CfcScene* EditorScene() const;
  // The photo navigator's neighbours follow the view's photo.
  void RefreshNavigator(bool afterFlight) const;
  // The view camera is replaced; the draw context draws with the new one.
  void ReplaceCamera(std::unique_ptr<CsgCamera> camera);
  // Pans the photo view onto a world point when it falls inside the photo
  // in front of the camera.
  bool CentreOnPointInPhoto(const CdnVect3<double>& world);
  // The share of the view's height under the strip (GetStripCover).
  double StripInset() const;
  // After a strip shown, hidden or resized: the photo window keeps what it
  // shows of the photo in the view's part above the strip.
  void FollowStripInset();
  void SetupGLState();
  // The background colour of the view's preferences into the shared clear
  // colour.
  void ReadClearColour();

  std::unique_ptr<CsgCamera> m_camera;
  std::unique_ptr<CsgDrawContext> m_context;
  CsgCamera* m_shotCamera = nullptr;
  int m_width = -1;
  int m_height = -1;
  bool m_onShot = false;
  bool m_hasShot = false;
  bool m_redrawSuspended = false;
  bool m_offscreenRendering = false;
  CfcSnapEvent m_snapEvent;
  std::unique_ptr<CfcThumbnailsView> m_strip;
  QTimer* m_updateTimer = nullptr;
  double m_zoomFactor = 4.0;
  // The share of the view camera's projection window that runs on under the
  // strip (0: the window is the visible part's, as a photo camera's own).
  double m_windowInset = 0.0;
  // The photo camera last made ready for the view (RunWindowUnderStrip),
  // with its window and that window's share under the strip.
  const CsgCamera* m_preparedCamera = nullptr;
  double m_preparedWindow[4] = {0, 0, 0, 0};
  double m_preparedInset = 0.0;

  static std::array<double, 4> s_clearColour;
};

}  // namespace editor
}  // namespace zp
