// CdnKVPictureScene: the photo board of the capture wizard's photo page. It
// shows the capture's photos in groups, one per camera device of the
// project, each with a header (device name and image size, edit and remove
// icons) and the photos as thumbnails in rows; it drives the wizard's scroll
// bar, status line and photo count, follows the zoom slider, takes photo
// files into the project and watches them on disk.
//
// The layout (CdnKVBoardLayout) is computed apart from the drawing, so that
// painting and picking share it. Thumbnails come from the editor's thumbnail
// store; a missing one is made outside painting: decoded and reduced to at
// most 256 x 256 on worker threads, stored and bound back on the GUI thread.
// GUI thread only (but the decoding); lives as long as the wizard.
#pragma once

#include "framework/CdnTimersOwner.h"
#include "wizard/CdnKVPictureGroup.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtOpenGLWidgets/QOpenGLWidget>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QProgressDialog;

class QFileSystemWatcher;
class QFontMetrics;
class QUrl;

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace wizard {

class CdnKVManagerPropertiesDialog;
class CdnKVWizard;

// Where one group lies on the board, in board units (y downward from the
// top of the content).
struct CdnKVGroupPlacement {
  int deviceId = -1;
  QRectF body;    // the body below the header strip
  QRectF header;  // the header strip (20 pixels high)
  QRectF edit;    // edit icon square
  QRectF remove;  // remove icon square
  QString caption;
  std::vector<std::pair<int, QRectF>> photos;  // shot id and its thumbnail rectangle
};

struct CdnKVBoardLayout {
  std::vector<CdnKVGroupPlacement> groups;
  double contentHeight = 0.0;  // sum of body heights and gaps between groups
};

class CdnKVPictureScene : public QOpenGLWidget, public CdnTimersOwner {
  Q_OBJECT

public:
  static constexpr int kItem = 90;
  static constexpr int kSpacing = 16;
  static constexpr int kGroupGap = 40;
  static constexpr int kThumbnailSide = 256;

  explicit CdnKVPictureScene(QWidget* parent = nullptr);
  ~CdnKVPictureScene() override;

  // The wizard whose scroll bar, status line and photo count the board drives.
  void SetWizard(CdnKVWizard* wizard) { m_wizard = wizard; }

  // Adds photo files to the project through the scene manager (sorted, each
  // checked for a duplicate) and refreshes the board; true when at least one
  // photo was added.
  bool ImportPhotos(QStringList files, bool showProgress);
  // ".jpg", ".tif", ".tiff", ".jpe" or ".jpeg", ignoring case.
  static bool IsImageFile(const QString& path);
  // Why the photo does not decode whole (the reader's reason in the user's
  // words); empty when it does.
  static QString PhotoDecodeRefusal(const QString& path);
  // PhotoDecodeRefusal of each file, on worker threads, the dialog (when
  // given) showing the progress; files left by a cancel are refused too.
  static std::vector<QString> CheckPhotosDecode(const QStringList& files, QProgressDialog* dialog);
  // One box naming each refused photo with its reason ("name: reason").
  void ReportRefusedPhotos(const QStringList& lines);
  void RebuildGroups(bool repaint);
  void WatchPhotoFiles();
  void UnwatchPhotoFiles();
  void ReleaseTextures();
  void DeleteGroups();
  void UpdateStatus();
  void UpdateScrollBar(bool reset);
  // Scrolls by delta screen pixels (positive: toward the top).
  void ScrollBy(double delta);
  void SetZoom(double zoom);
  void LayoutGroups();
  // Makes sure the shot's thumbnail is on its way (made outside painting).
  void LoadThumbnailTexture(int shotId);

  // The board's layout at the current zoom and width.
  CdnKVBoardLayout ComputeLayout(const QFontMetrics& metrics) const;
  // The same with an explicit zoom and available width.
  CdnKVBoardLayout ComputeLayout(const QFontMetrics& metrics, double zoom, double availableWidth) const;

  double GetZoom() const { return m_zoom; }
  double GetScrollOffset() const { return m_offset; }
  double GetContentHeight() const { return m_contentHeight; }
  double GetAvailableWidth() const { return m_availableWidth; }
  const std::map<int, std::unique_ptr<CdnKVPictureGroup>>& Groups() const { return m_groups; }
  // Painting only clears the background while set (the organise toggle).
  void SetBlankPaint(bool on) { m_blankPaint = on; }
  void SetSuspendPainting(bool on) { m_suspendPainting = on; }
  // Thumbnails bound as textures, and those still to be made.
  int BoundThumbnails() const;
  int PendingThumbnails() const { return static_cast<int>(m_queued.size() + m_decoding.size()); }
  // True when every shown photo has a texture or has been given up.
  bool AllThumbnailsSettled() const;

  // Interaction (pick names as in the layout: a group's header name stands
  // for its body and header strip, then its edit and remove icons, then its
  // thumbnails under their shot ids).
  // Hit test of the region of width x height pixels (each at least 2)
  // centred on (x, y); refreshes the hit list and the hovered icons.
  void Pick(int x, int y, int width, int height, bool update);
  void SelectHits();
  void ToggleHits();
  void ClearSelection();
  void UpdateRubberBand(int x1, int y1, int x2, int y2);
  void BeginDrag();
  void UpdateDropTarget(int x, int y);
  void DropPhotos();
  // false: anything was hit; true: some hit is a photo of a group.
  bool IsOverPhoto(bool photosOnly) const;
  bool IsHovered(int id) const;
  bool IsSelected(int id) const;
  void ShowToolTip();
  void RemoveGroupUnderCursor();
  // The group whose header name, or which holds the shot, is given.
  CdnKVPictureGroup* GroupOfHeader(int headerName) const;
  CdnKVPictureGroup* GroupOfShot(int shotId) const;
  const std::vector<int>& Hits() const { return m_hits; }
  void ClearHits() { m_hits.clear(); }
  const std::vector<int>& Selection() const { return m_selection; }
  int SelectionGroup() const { return m_selectionGroup; }
  bool IsDropAllowed() const { return m_dropAllowed; }
  bool ArePhotosInFlight() const { return m_photosInFlight; }
  int HoveredEditIcon() const { return m_hoveredEdit; }
  int HoveredRemoveIcon() const { return m_hoveredRemove; }
  // The properties dialog (null before its first use).
  CdnKVManagerPropertiesDialog* PropertiesDialog() const { return m_properties; }

  // Where each dragged photo of the pile lies, offsets from the anchor in
  // window pixels (x right, y down); n photos, box of width x height.
  static std::vector<QRect> PileLayout(int n, int width, int height);

public slots:
  void ZoomIn();
  void ZoomOut();
  void Fit() {}
  void show();
  void DeleteSelected();
  void ShowProperties();

private slots:
  void FileNotify(const QString& path);
  void MakePendingThumbnails();

protected:
  void initializeGL() override {}
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void OnTimer(std::int32_t id) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // The names of the layout's items under the region, in drawing order.
  std::vector<int> HitTest(const QRect& region) const;
  bool IsHeaderName(int name) const;
  bool IsEditName(int name) const;
  bool IsRemoveName(int name) const;
  void SetDropCursor();
  void PaintInteraction(const CdnKVBoardLayout& layout);
  void PaintPile();
  void ForgetShotTexture(int shotId);
  // The tool-tip timer (timer 1 follows the photo files on disk).
  void OnTimerTip(std::int32_t id);
  // The first URL's path when it names a photo file; empty otherwise.
  static QString DroppedPhotoPath(const QUrl& url);

  bool ConfirmNewPhoto(const QString& path);
  void HandleFileChange(const QString& path);
  void RemoveShotAndMaybeGroup(int shotId);
  void ScheduleThumbnails();
  // Decoded and reduced to at most 256 x 256 (worker thread); null on failure.
  static CdnImage* ReduceForThumbnail(const QString& photo);
  // A worker's result back on the GUI thread (takes the image).
  void FinishThumbnail(int shotId, const QString& photo, int generation, CdnImage* reduced);
  unsigned BindTexture(const QImage& image);
  void DeleteTexture(int shotId);
  void ShowTempDirError();
  std::vector<int> ShownShots() const;

  CdnKVWizard* m_wizard = nullptr;
  double m_zoom = 0.9;
  double m_offset = 0.0;
  double m_contentHeight = 0.0;
  double m_availableWidth = 850.0;
  std::map<int, int> m_textures;  // shot id -> GL texture name, -1 while none
  std::map<int, std::unique_ptr<CdnKVPictureGroup>> m_groups;
  std::map<QString, int> m_watched;
  QFileSystemWatcher* m_watcher;
  bool m_suspendPainting = false;
  bool m_blankPaint = false;
  bool m_duplicateRemembered = false;
  bool m_duplicateSkip = true;
  // Thumbnails made outside painting and waiting to be bound.
  std::map<int, QImage> m_ready;
  std::set<int> m_queued;
  std::set<int> m_decoding;          // on a worker thread
  std::map<int, int> m_generations;  // bumped whenever a shot's texture is dropped
  std::set<int> m_retried;
  std::set<int> m_retryPending;  // waiting for the second try's timer
  std::set<int> m_givenUp;
  bool m_thumbnailTurnArmed = false;
  QSet<QString> m_changedFiles;

  // Interaction state.
  std::vector<int> m_hits;
  std::vector<int> m_previousHits;
  bool m_hitsChanged = false;
  int m_hoveredEdit = -1;
  int m_hoveredRemove = -1;
  std::vector<int> m_selection;
  int m_selectionGroup = 0;
  std::vector<int> m_dragList;
  CdnKVPictureGroup* m_dragSource = nullptr;
  bool m_photosInFlight = false;
  bool m_dropAllowed = false;
  QRect m_pickRegion{0, 0, 2, 2};  // x, y: centre; width, height: size
  QRect m_band;                    // press corner (x, y) and current corner (width, height fields)
  QPoint m_pressPos, m_lastPos;
  bool m_buttonDown = false;
  bool m_moved = false;
  bool m_bandActive = false;
  bool m_dragStarted = false;
  bool m_ignoreGesture = false;
  CdnKVManagerPropertiesDialog* m_properties = nullptr;
};

}  // namespace wizard
}  // namespace zp
