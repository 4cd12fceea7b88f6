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

class CdnKVWizard;
class CdnImage;
class QFileSystemWatcher;
class QFontMetrics;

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

public slots:
  void ZoomIn();
  void ZoomOut();
  void Fit() {}
  void show();

private slots:
  void FileNotify(const QString& path);
  void MakePendingThumbnails();

protected:
  void initializeGL() override {}
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void OnTimer(std::int32_t id) override;

private:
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
};
