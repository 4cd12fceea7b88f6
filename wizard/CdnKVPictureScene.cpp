/*
 * Shows the project's enabled shots as thumbnails grouped by camera on a zoomable OpenGL board,
 * and takes in new photos and outside file changes. An import decodes each file as a test, hands
 * the good ones to the scene manager, then rebuilds the groups from the database, which stays the
 * source of truth. Painting lays out the groups and queues a request for each missing thumbnail; a
 * zero timer serves the queue from the store or a worker thread, and the next paint uploads the
 * result as a texture. The per-shot sets and maps behind this are touched on the GUI thread alone;
 * workers get copies of a path and a generation number. Positions and the scroll offset are in
 * board units, which m_zoom turns into window pixels.
 */
#include "wizard/CdnKVPictureScene.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "framework/CdnSystemInfo.h"
#include "framework/qt/CdnDialogOwner.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvShotAlreadyInListDlg.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace zp {
inline namespace wizard {

namespace {

// Looked up afresh on each call instead of being cached. Null means there is no main window or
// kernel yet, and callers treat that as an empty project.
CdnDatabase* BoardDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

// For a sequence, frame 0 stands for the whole shot. FinishThumbnail compares this path again when
// a decode returns, so both places must use the same rule.
QString ShotPhotoPath(const CdnShot& shot) {
  const CdnImageSequence* sequence = shot.GetImageSequence();
  return sequence ? sequence->GetFrameFileName(0).ToQString() : shot.GetImageFile().ToQString();
}

// Converts in one direction: a backslash anywhere wins, so "a\b/c" becomes "a/b/c", while "a/b"
// becomes "a\b". A path without separators comes back unchanged.
QString SwappedSeparators(const QString& path) {
  QString swapped = path;
  if (swapped.contains(QLatin1Char('\\')))
    swapped.replace(QLatin1Char('\\'), QLatin1Char('/'));
  else if (swapped.contains(QLatin1Char('/')))
    swapped.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return swapped;
}

// Emits vertices only, so the caller must be between glBegin and glEnd. The corners run around the
// rectangle, which suits both GL_QUADS and GL_LINE_LOOP.
void BoardQuad(const QRectF& r) {
  glVertex2d(r.left(), r.top());
  glVertex2d(r.right(), r.top());
  glVertex2d(r.right(), r.bottom());
  glVertex2d(r.left(), r.bottom());
}

void BoardOutline(const QRectF& r) {
  glBegin(GL_LINE_LOOP);
  BoardQuad(r);
  glEnd();
}

// Four quads fading from black at alpha to nothing at distance outward.
void BoardShadow(const QRectF& r, double alpha, double distance) {
  const QRectF o = r.adjusted(-distance, -distance, distance, distance);
  const QPointF inner[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  const QPointF outer[4] = {o.topLeft(), o.topRight(), o.bottomRight(), o.bottomLeft()};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    // Wraps to corner 0 after corner 3, so the fourth quad closes the ring.
    const int j = (i + 1) % 4;
    // The inner edge gets alpha and the outer edge gets zero; GL interpolates between them to make
    // the fade. The caller must have blending enabled, or the alpha has no effect.
    glColor4d(0, 0, 0, alpha);
    glVertex2d(inner[i].x(), inner[i].y());
    glVertex2d(inner[j].x(), inner[j].y());
    glColor4d(0, 0, 0, 0);
    glVertex2d(outer[j].x(), outer[j].y());
    glVertex2d(outer[i].x(), outer[i].y());
  }
  glEnd();
}

// Shared by every board in the process. Once set it stays set, so the message appears at most once
// per run.
bool g_tempDirErrorShown = false;

// The reader's reason in the words of the intake's message.
QString DecodeReasonText(const std::string& reason) {
  // Matches the loader's exact wording. A reason not listed here is shown as the loader gave it,
  // untranslated.
  if (reason == "truncated") return CdnKVPictureScene::tr("the file ends early (truncated)");
  if (reason == "empty file") return CdnKVPictureScene::tr("the file is empty");
  return QString::fromStdString(reason);
}

}  // namespace

// An empty result means the photo decodes. The image is loaded in full and thrown away, so damage
// late in the file is found too. CheckPhotosDecode calls this from several threads, which is why
// each call builds its own loader list.
QString CdnKVPictureScene::PhotoDecodeRefusal(const QString& path) {
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString(path)));
  if (image) return QString();
  const std::string& reason = loaders.GetLastError();
  // A failure must yield some text, because callers take an empty string as success.
  return DecodeReasonText(reason.empty() ? std::string("damaged or unsupported file") : reason);
}

// Entry i of the result belongs to files[i], so the caller must not reorder the list afterwards.
// An empty entry means the photo passed.
std::vector<QString> CdnKVPictureScene::CheckPhotosDecode(const QStringList& files, QProgressDialog* dialog) {
  const std::size_t count = static_cast<std::size_t>(files.size());
  std::vector<QString> refusals(count);
  if (count == 0) return refusals;
  // Each photo is decoded whole on a few workers (a decoded photo is large)
  // while the dialog stays live; a cancel leaves the rest unchecked.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  std::vector<char> checked(count, 0);  // one byte per worker write
  auto work = [&] {
    // The atomic counter gives each index to one worker, so the writes to refusals[i] and
    // checked[i] need no lock. The stop flag is tested before a photo is begun; one already being
    // decoded is finished.
    for (std::size_t i = next++; i < count && !stop; i = next++) {
      refusals[i] = PhotoDecodeRefusal(files[static_cast<qsizetype>(i)]);
      checked[i] = 1;
      ++done;
    }
  };
  // Between one and four workers, but not more than there are photos: eight processors and two
  // photos give two workers.
  const std::size_t workers =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::clamp(CdnProcessorCount(), 1, 4)));
  // With a dialog this thread keeps it live and every worker is a thread.
  std::vector<std::thread> threads;
  // Without a dialog the calling thread is itself a worker, so the count starts at 1: four workers
  // are then three threads plus this one.
  for (std::size_t i = dialog ? 0 : 1; i < workers; ++i)
    threads.emplace_back(work);
  if (!dialog) {
    work();
  } else {
    dialog->setLabelText(tr("Checking the photos ..."));
    while (done < count && !stop) {
      dialog->setValue(static_cast<int>(done));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (dialog->wasCanceled()) stop = true;
      QThread::msleep(10);
    }
  }
  // The joins must come before checked is read and before the locals captured by reference go out
  // of scope.
  for (std::thread& thread : threads)
    thread.join();
  // Skipped photos get a text as well, otherwise their empty entry would pass for a successful
  // check.
  for (std::size_t i = 0; i < count; ++i)
    if (!checked[i]) refusals[i] = tr("not checked: the import was cancelled");
  return refusals;
}

void CdnKVPictureScene::ReportRefusedPhotos(const QStringList& lines) {
  if (lines.isEmpty()) return;
  constexpr qsizetype kShown = 12;
  QString text = tr("These photos cannot be read and were not added:") + QStringLiteral("\n");
  // The box lists at most kShown lines: 15 refusals give 12 lines followed by "and 3 more".
  for (qsizetype i = 0; i < std::min(lines.size(), kShown); ++i)
    text += QStringLiteral("\n") + lines[i];
  if (lines.size() > kShown) text += QStringLiteral("\n") + tr("and %1 more").arg(lines.size() - kShown);
  // Owned by the wizard's window rather than by the photo page, whose white
  // label text would be unreadable on the box.
  QMessageBox box(QMessageBox::Warning, CdnApplication::GetProductName().ToQString(), text, QMessageBox::Ok,
                  m_wizard ? static_cast<QWidget*>(m_wizard) : window());
  // File names may hold characters that automatic detection would take for rich text, so the text
  // is forced to plain.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

CdnKVPictureScene::CdnKVPictureScene(QWidget* parent) : QOpenGLWidget(parent), m_watcher(new QFileSystemWatcher(this)) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CdnKVPictureScene::FileNotify);
}

CdnKVPictureScene::~CdnKVPictureScene() {
  // There is no context until the widget has been initialised for GL, and then no texture exists
  // that would have to be freed.
  if (context()) {
    makeCurrent();
    ReleaseTextures();
    doneCurrent();
  }
}

// Judges by the end of the name, ignoring case: "A.JPG" passes and "a.jpg.bak" does not. The
// content is not looked at.
bool CdnKVPictureScene::IsImageFile(const QString& path) {
  for (const char* extension : {".jpg", ".tif", ".tiff", ".jpe", ".jpeg"})
    if (path.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return true;
  return false;
}

// Returns true when the photo should be added. The user is asked only if an enabled shot already
// uses the path, and an answer given for all files is reused until ImportPhotos clears it.
bool CdnKVPictureScene::ConfirmNewPhoto(const QString& path) {
  CdnDatabase* db = BoardDatabase();
  if (!db) return true;
  bool duplicate = false;
  for (auto it = db->GetShotIterator(); !it.IsDone() && !duplicate; it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot->IsEnabled()) continue;
    const QString stored = shot->GetImageFile().ToQString();
    // A stored path may use the other kind of separator, so it is compared both as stored and
    // swapped. The comparison is case-sensitive.
    duplicate = stored == path || SwappedSeparators(stored) == path;
  }
  if (!duplicate) return true;
  if (m_duplicateRemembered) return !m_duplicateSkip;
  CdnKvShotAlreadyInListDlg dialog(this);
  dialog.SetShotName(path);
  const bool again = dialog.exec() == QDialog::Accepted;
  if (dialog.IsApplyToAll()) {
    m_duplicateRemembered = true;
    // Holds the opposite of the answer, and has a meaning only while m_duplicateRemembered is set.
    m_duplicateSkip = !again;
  }
  return again;
}

bool CdnKVPictureScene::ImportPhotos(QStringList files, bool showProgress) {
  // An "apply to all" answer holds for one import, so the next one asks again.
  m_duplicateRemembered = false;
  CdnKVSceneManager* manager = GetSceneManager();
  QProgressDialog dialog(QString(), tr("Abort"), 0, static_cast<int>(files.size()), this);
  if (showProgress) {
    dialog.setWindowFlags(kCdnProgressWindowFlags);
    dialog.setWindowTitle(tr("Reading Images Information..."));
    dialog.setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setValue(0);
    dialog.setLabelText(files.isEmpty() ? QString() : files.first());
    dialog.show();
    if (QWidget* centre = window()) dialog.move(centre->geometry().center() - dialog.rect().center());
  }
  // Paths relative to the current folder name the same photos after it changes.
  for (QString& file : files)
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();
  // Sorting has to come before the check, because the refusals are matched to the files by index.
  files.sort();
  const std::vector<QString> refusals = CheckPhotosDecode(files, showProgress ? &dialog : nullptr);
  QStringList refused;
  bool unsupported = false;
  bool added = false;
  int counter = 0;
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString& file = files[i];
    // A cancel ends the loop here, but photos already handed to the manager stay in the project,
    // and the steps after the loop still run to show them.
    if (showProgress && dialog.wasCanceled()) break;
    if (!refusals[static_cast<std::size_t>(i)].isEmpty()) {
      refused << QFileInfo(file).fileName() + QStringLiteral(": ") + refusals[static_cast<std::size_t>(i)];
      continue;
    }
    if (!ConfirmNewPhoto(file)) continue;
    const int result =
        manager ? manager->GroupShotsByCameraDevice(CdnString(file), &counter, showProgress ? &dialog : nullptr) : -1;
    // A result of -2 leads to the unsupported-format message, shown once after the loop however
    // many files gave it.
    if (result == -2)
      unsupported = true;
    else
      added = true;
  }
  ReportRefusedPhotos(refused);
  if (unsupported)
    QMessageBox::information(m_wizard ? static_cast<QWidget*>(m_wizard) : window(),
                             CdnApplication::GetProductName().ToQString(),
                             tr("The application encountered a problem while loading images. One or more of the "
                                "selected images use an unsupported format."));
  if (showProgress) dialog.setLabelText(tr("Updating Texture ..."));
  // The order matters from here on: the rebuild computes m_contentHeight, which UpdateScrollBar
  // reads, and the watcher takes its paths from the shots just added.
  RebuildGroups(true);
  WatchPhotoFiles();
  m_offset = 0.0;
  UpdateScrollBar(true);
  update();
  return added;
}

// Throws the groups away and reads them again from the database. Texture entries are kept, so
// thumbnails already uploaded survive a rebuild.
void CdnKVPictureScene::RebuildGroups(bool repaint) {
  DeleteGroups();
  CdnDatabase* db = BoardDatabase();
  if (db) {
    // Groups are made for the cameras first so that each shot below can find its own. A camera
    // without enabled shots still gets an empty group.
    for (auto it = db->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
      if (!m_groups.count(it.Current()->GetId()))
        m_groups[it.Current()->GetId()] = std::make_unique<CdnKVPictureGroup>(it.Current());
    for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
      CdnShot* shot = it.Current();
      if (!shot->IsEnabled()) continue;
      auto group = m_groups.find(shot->GetCamera().GetCameraDeviceId());
      // A shot whose camera has no group is left off the board.
      if (group == m_groups.end()) continue;
      group->second->Add(shot->GetId());
      // The value -1 marks a shot without a texture. emplace leaves an existing entry alone, which
      // is what keeps a loaded thumbnail.
      m_textures.emplace(shot->GetId(), -1);
    }
  }
  LayoutGroups();
  UpdateStatus();
  if (repaint) update();
}

void CdnKVPictureScene::DeleteGroups() { m_groups.clear(); }

std::vector<int> CdnKVPictureScene::ShownShots() const {
  std::vector<int> shots;
  for (const auto& [id, group] : m_groups)
    shots.insert(shots.end(), group->Shots().begin(), group->Shots().end());
  return shots;
}

// Can be called after each import, since paths already in m_watched are skipped. If two shots
// share a file, the first one met is recorded for it.
void CdnKVPictureScene::WatchPhotoFiles() {
  CdnDatabase* db = BoardDatabase();
  if (!db) return;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot->IsEnabled()) continue;
    const QString path = shot->GetImageFile().ToQString();
    if (path.isEmpty() || m_watched.count(path)) continue;
    m_watcher->addPath(path);
    m_watched[path] = shot->GetId();
  }
}

void CdnKVPictureScene::UnwatchPhotoFiles() {
  const QStringList files = m_watcher->files();
  // Qt prints a warning when asked to remove an empty list.
  if (!files.isEmpty()) m_watcher->removePaths(files);
  m_watched.clear();
}

// Puts a shot back to the state "no thumbnail, none requested" but keeps its map entry. It
// releases the GL context at the end, so it must not be called in the middle of paintGL.
void CdnKVPictureScene::DeleteTexture(int shotId) {
  auto it = m_textures.find(shotId);
  if (it == m_textures.end()) return;
  if (it->second > 0 && context()) {
    makeCurrent();
    const GLuint name = static_cast<GLuint>(it->second);
    glDeleteTextures(1, &name);
    doneCurrent();
  }
  it->second = -1;
  // Makes a running decode stale: it was started with, say, 3, the shot now stands at 4, and
  // FinishThumbnail drops the result. m_decoding is left alone because that worker still occupies
  // its slot until it reports back.
  ++m_generations[shotId];
  m_ready.erase(shotId);
  m_queued.erase(shotId);
  m_retried.erase(shotId);
  m_retryPending.erase(shotId);
  m_givenUp.erase(shotId);
}

void CdnKVPictureScene::ReleaseTextures() {
  const bool current = context() != nullptr;
  if (current) makeCurrent();
  for (const auto& [id, name] : m_textures)
    if (name > 0 && current) {
      const GLuint texture = static_cast<GLuint>(name);
      glDeleteTextures(1, &texture);
    }
  if (current) doneCurrent();
  m_textures.clear();
  // The numbers are raised, not cleared. After a clear they would start from 0 again, and a late
  // decode could match by accident.
  for (auto& [id, generation] : m_generations)
    ++generation;
  m_ready.clear();
  m_queued.clear();
  m_retried.clear();
  m_retryPending.clear();
  m_givenUp.clear();
}

void CdnKVPictureScene::UpdateStatus() {
  CdnDatabase* db = BoardDatabase();
  const int p = db ? db->GetShotIterator().Count() : 0;
  const int g = db ? db->GetCameraDeviceIterator().Count() : 0;
  QString text;
  // The text stays empty unless there is at least one photo and one group. Two groups and five
  // photos read "2 groups with a total of 5 Photos".
  if (p > 0 && g > 0)
    text = QString::number(g) + (g <= 1 ? tr(" group with a total of ") : tr(" groups with a total of ")) +
           QString::number(p) + (p <= 1 ? tr(" Photo") : tr(" Photos"));
  if (m_wizard) {
    m_wizard->SetStatusText(text);
    m_wizard->UpdatePhotoCountLink(p);
  }
}

void CdnKVPictureScene::LayoutGroups() {
  // The 40 is a margin in window pixels; dividing by the zoom gives board units. A 1040 pixel wide
  // window has 500 units at zoom 2 and 2000 at zoom 0.5.
  m_availableWidth = static_cast<int>((width() - 40) / m_zoom);
  double content = 0.0;
  for (const auto& [id, group] : m_groups)
    content += group->Height(m_availableWidth, kItem, kSpacing, kSpacing) + kGroupGap;
  // The gap belongs between groups, so the one added after the last group is taken off again.
  if (!m_groups.empty()) content -= kGroupGap;
  m_contentHeight = content;
}

void CdnKVPictureScene::UpdateScrollBar(bool reset) {
  if (!m_wizard) return;
  // The same 70 units of room below the content that ScrollBy allows. With content 1000, height
  // 600 and zoom 1, both end at 470; change them together.
  const int margin = static_cast<int>(70 * m_zoom);
  const int maximum = static_cast<int>(m_contentHeight * m_zoom - height() + margin);
  m_wizard->SetBoardScrollRange(maximum, height(), reset ? 0 : static_cast<int>(m_offset * m_zoom));
}

// The delta is in window pixels, and a positive one moves towards the top. At zoom 2 a delta of
// 100 lowers m_offset by 50 units. A board that fits the window is pinned to offset 0.
void CdnKVPictureScene::ScrollBy(double delta) {
  const double view = height() / m_zoom;
  if (view < m_contentHeight + 70) {
    m_offset -= delta / m_zoom;
    m_offset = std::clamp(m_offset, 0.0, std::max(0.0, m_contentHeight - view + 70));
  } else {
    m_offset = 0.0;
  }
  UpdateScrollBar(false);
  update();
}

void CdnKVPictureScene::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.5, 2.0);
  // Keeps the scroll distance in pixels: offset 100 at zoom 1 becomes 50 at zoom 2. This needs the
  // old m_zoom, so it comes before the assignment.
  m_offset = m_offset * m_zoom / zoom;
  m_zoom = zoom;
  LayoutGroups();
  // A zero scroll moves nothing by itself, but it brings the offset into the new range, updates
  // the scroll bar and repaints.
  ScrollBy(0);
}

void CdnKVPictureScene::ZoomIn() {
  // Goes through the wizard's slider instead of setting m_zoom directly; without a wizard nothing
  // happens.
  if (m_wizard) m_wizard->StepZoomSlider(1);
}

void CdnKVPictureScene::ZoomOut() {
  if (m_wizard) m_wizard->StepZoomSlider(-1);
}

// QWidget::show is not virtual, so the groups are rebuilt only when show is called through this
// class, not through a QWidget pointer.
void CdnKVPictureScene::show() {
  RebuildGroups(true);
  QOpenGLWidget::show();
}

void CdnKVPictureScene::resizeGL(int width, int) {
  m_availableWidth = static_cast<int>((width - 40) / m_zoom);
  // Must run before UpdateScrollBar, which relies on the content height for the new width.
  LayoutGroups();
  UpdateScrollBar(false);
}

CdnKVBoardLayout CdnKVPictureScene::ComputeLayout(const QFontMetrics& metrics) const {
  return ComputeLayout(metrics, m_zoom, m_availableWidth);
}

// Changes no member, so a layout can be computed for a zoom and width other than the current ones.
// All rectangles are in board units and do not include the scroll offset.
CdnKVBoardLayout CdnKVPictureScene::ComputeLayout(const QFontMetrics& metrics, double zoom,
                                                  double availableWidth) const {
  CdnKVBoardLayout board;
  CdnDatabase* db = BoardDatabase();
  double top = 15.0;
  // Sizes divided by the zoom keep a fixed size on screen: the strip is 10 units high at zoom 2,
  // which is drawn as 20 pixels again.
  const double strip = 20.0 / zoom;
  const double icon = 16.0 / zoom;
  const double inset = 2.0 / zoom;
  for (const auto& [id, group] : m_groups) {
    const CdnKVGroupLayout l = group->Layout(availableWidth, kItem, kSpacing, kSpacing);
    CdnKVGroupPlacement p;
    p.deviceId = id;
    const CdnKVGroupHeader header =
        CdnKVGroupHeader::Compute(group->DeviceName(), group->SizeText(), l.width, zoom, metrics);
    p.caption = header.caption;
    p.body = QRectF(10.0 + 12.0, top + 28.0, header.width, l.height);
    // The strip sits directly on top of the body, its lower edge touching the body's upper edge.
    p.header = QRectF(p.body.left(), p.body.top() - strip, header.width, strip);
    p.edit = QRectF(p.header.left() + inset, p.header.top() + inset, icon, icon);
    p.remove = QRectF(p.header.right() - inset - icon, p.header.top() + inset, icon, icon);
    for (std::size_t i = 0; i < group->Shots().size(); ++i) {
      const int shotId = group->Shots()[i];
      CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
      // The shot's own proportions are used where known. A missing shot or a height of zero falls
      // back to the group's aspect, which also avoids a division by zero.
      const double r =
          shot && shot->GetHeight() > 0 ? static_cast<double>(shot->GetWidth()) / shot->GetHeight() : l.aspect;
      const QPointF cell = p.body.topLeft() + l.CellOrigin(static_cast<int>(i), kSpacing, kSpacing);
      const QRectF photo = CdnKVGroupLayout::PhotoRect(l.cellWidth, l.cellHeight, r);
      // PhotoRect works relative to the cell, so the result is moved to the cell's place on the
      // board.
      p.photos.emplace_back(shotId, photo.translated(cell));
    }
    board.groups.push_back(std::move(p));
    const double advance = l.height + kGroupGap;
    top += advance;
    board.contentHeight += advance;
  }
  if (!board.groups.empty()) board.contentHeight -= kGroupGap;
  return board;
}

// Needs a current GL context, and the caller owns the returned name. Row 0 of the image is its
// top, which is why paintGL puts texture coordinate 0 at the upper edge.
unsigned CdnKVPictureScene::BindTexture(const QImage& image) {
  // This format's byte order is what GL_RGBA with GL_UNSIGNED_BYTE expects.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // GL's default minifying filter wants mipmaps. None are uploaded, so without this line the
  // texture would be incomplete and not be drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
  return name;
}

// Called by paintGL for each photo still without a texture, possibly on every paint, so it just
// queues and returns. A second insert of the same shot has no effect.
void CdnKVPictureScene::LoadThumbnailTexture(int shotId) {
  auto it = m_textures.find(shotId);
  if (it != m_textures.end() && it->second > 0) return;
  // These shots need no new request: they have failed for good, wait for upload, are being
  // decoded, or wait for their retry timer.
  if (m_givenUp.count(shotId) || m_ready.count(shotId) || m_decoding.count(shotId) || m_retryPending.count(shotId))
    return;
  m_textures.emplace(shotId, -1);
  m_queued.insert(shotId);
  ScheduleThumbnails();
}

void CdnKVPictureScene::ScheduleThumbnails() {
  // One armed timer is enough however many shots are queued.
  if (m_thumbnailTurnArmed || m_queued.empty()) return;
  m_thumbnailTurnArmed = true;
  QTimer::singleShot(0, this, &CdnKVPictureScene::MakePendingThumbnails);
}

void CdnKVPictureScene::ShowTempDirError() {
  if (g_tempDirErrorShown) return;
  // Set before the box opens, because its event loop can deliver another finished thumbnail that
  // fails in the same way.
  g_tempDirErrorShown = true;
  CfcApp* window = GetMainWindow();
  const QString folder = window ? window->GetWorkingFolder() : QString();
  QMessageBox::critical(window, tr("Temp Dir Error"),
                        tr("A problem occurred with the temporary folder :") + QStringLiteral("\n%1\n").arg(folder) +
                            tr("\nOne of the reason could be that you lack space on this disk.") +
                            tr("\nThe photos concerned are shown without their stored thumbnails."));
}

// Thumbnails already stored are read here, one per turn of the event loop;
// photos are decoded and reduced on worker threads and their results stored
// back here, so painting and the window never wait for a decode.
void CdnKVPictureScene::MakePendingThumbnails() {
  // Cleared first so that the call at the end can arm the next turn.
  m_thumbnailTurnArmed = false;
  // Leaves one processor for the GUI thread, but allows at least one worker on a single-core
  // machine.
  const int workers = std::max(1, QThread::idealThreadCount() - 1);
  while (!m_queued.empty()) {
    const int shotId = *m_queued.begin();
    CdnDatabase* db = BoardDatabase();
    CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
    // The shot may have been removed while it waited in the queue.
    if (!shot) {
      m_queued.erase(m_queued.begin());
      continue;
    }
    CfcApp* window = GetMainWindow();
    CdnThumbnailStore* store = window ? window->GetThumbnailStore() : nullptr;
    if (std::unique_ptr<QImage> stored = store ? store->LoadQImage(*shot) : nullptr) {
      m_queued.erase(m_queued.begin());
      m_ready[shotId] = *stored;
      update();
      break;  // one stored thumbnail per turn
    }
    // With the workers all busy the shot stays in the queue for a later turn.
    if (static_cast<int>(m_decoding.size()) >= workers) break;
    m_queued.erase(m_queued.begin());
    m_decoding.insert(shotId);
    const QString photo = ShotPhotoPath(*shot);
    const int generation = m_generations[shotId];
    // The board may be destroyed while the worker runs. The pointer is tested on the GUI thread,
    // where widgets are destroyed, so it cannot become null between the test and the call.
    QPointer<CdnKVPictureScene> board(this);
    QThreadPool::globalInstance()->start([board, shotId, photo, generation] {
      CdnImage* reduced = ReduceForThumbnail(photo);
      // Posted to qApp and not to the board, so the lambda also runs after the board is gone and
      // can free the image.
      QMetaObject::invokeMethod(
          qApp,
          [board, shotId, photo, generation, reduced] {
            if (board)
              board->FinishThumbnail(shotId, photo, generation, reduced);
            else
              delete reduced;
          },
          Qt::QueuedConnection);
    });
  }
  ScheduleThumbnails();
}

// Runs on a worker thread and uses nothing but its argument. The caller owns the result; null
// means that the photo could not be decoded or reduced.
CdnImage* CdnKVPictureScene::ReduceForThumbnail(const QString& photo) {
  // Declared outside the try, so the decoded image is deleted even when Resize throws.
  CdnImage* decoded = nullptr;
  CdnImage* reduced = nullptr;
  try {
    CpdnLoaderList loaders;
    decoded = loaders.Load(CdnString(photo));
    if (decoded && decoded->GetWidth() > 0 && decoded->GetHeight() > 0) {
      const int w = decoded->GetWidth();
      const int h = decoded->GetHeight();
      // The longer side becomes kThumbnailSide and the other follows in proportion: 4000 x 3000
      // gives the full side by three quarters of it.
      const int tw = w >= h ? kThumbnailSide : static_cast<int>(static_cast<double>(kThumbnailSide) * w / h);
      const int th = w >= h ? static_cast<int>(static_cast<double>(kThumbnailSide) * h / w) : kThumbnailSide;
      // For a very long, narrow photo the shorter side can truncate to 0, so it is raised to one
      // pixel.
      reduced = decoded->Resize(std::max(1, tw), std::max(1, th), 3, nullptr);
    }
  } catch (CdnImage::EException) {
    reduced = nullptr;
  }
  delete decoded;
  return reduced;
}

// Runs on the GUI thread and takes over the reduced image: it is either deleted here or given to
// the store.
void CdnKVPictureScene::FinishThumbnail(int shotId, const QString& photo, int generation, CdnImage* reduced) {
  // Frees the worker slot before anything else, so that each way out of the method leaves room for
  // the next decode.
  m_decoding.erase(shotId);
  CdnDatabase* db = BoardDatabase();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  // A result of a photo that has changed or left since is dropped; the next
  // paint asks again.
  if (!shot || !m_textures.count(shotId) || ShotPhotoPath(*shot) != photo || m_generations[shotId] != generation) {
    delete reduced;
    update();
    ScheduleThumbnails();
    return;
  }
  if (!reduced) {
    // The first failure earns one more try, the second puts the shot in m_givenUp. DeleteTexture,
    // for example after the file has changed, makes it eligible again.
    if (!m_retried.count(shotId)) {
      // One more try after 2000 ms, on a timer: the board stays live. A
      // coarse timer (Qt's choice from 2 s on) may fire up to 5 % early.
      m_retried.insert(shotId);
      // Keeps paints during the wait from queueing the shot ahead of the timer.
      m_retryPending.insert(shotId);
      QTimer::singleShot(2000, Qt::PreciseTimer, this, [this, shotId] {
        // The erase finds nothing if DeleteTexture or ReleaseTextures reset the shot during the
        // wait, and then this timer has no more to do.
        if (!m_retryPending.erase(shotId) || m_givenUp.count(shotId)) return;
        m_queued.insert(shotId);
        ScheduleThumbnails();
      });
    } else {
      m_givenUp.insert(shotId);
    }
    update();
    ScheduleThumbnails();
    return;
  }
  CfcApp* window = GetMainWindow();
  CdnThumbnailStore* store = window ? window->GetThumbnailStore() : nullptr;
  std::unique_ptr<QImage> image;
  if (store) {
    store->Store(reduced, *shot);  // the store owns it from here
    image = store->LoadQImage(*shot);
  } else {
    delete reduced;
  }
  // Reached when there is no store or the thumbnail cannot be read back from it. The photo is then
  // read here directly, on the GUI thread.
  if (!image) {
    ShowTempDirError();
    QImage direct(photo);
    if (!direct.isNull())
      image = std::make_unique<QImage>(direct.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio));
  }
  // The upload waits for paintGL, where the GL context is current. A shot without an image keeps
  // its grey box.
  if (image)
    m_ready[shotId] = *image;
  else
    m_givenUp.insert(shotId);
  update();
  ScheduleThumbnails();
}

int CdnKVPictureScene::BoundThumbnails() const {
  int n = 0;
  for (const auto& [id, name] : m_textures)
    if (name > 0) ++n;
  return n;
}

// An image waiting in m_ready still counts as unsettled, because it gets its texture in the next
// paint. An empty board is settled.
bool CdnKVPictureScene::AllThumbnailsSettled() const {
  for (int id : ShownShots()) {
    auto it = m_textures.find(id);
    if ((it == m_textures.end() || it->second <= 0) && !m_givenUp.count(id)) return false;
  }
  return true;
}

void CdnKVPictureScene::paintGL() {
  const QColor base = palette().color(QPalette::Base);
  glClearColor(base.redF(), base.greenF(), base.blueF(), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The background has been cleared by now, so a suspended board shows a plain surface.
  if (m_suspendPainting || m_blankPaint) return;

  const QFontMetrics metrics(font());
  const CdnKVBoardLayout layout = ComputeLayout(metrics);
  m_contentHeight = layout.contentHeight;

  // Bind the thumbnails made since the last paint.
  for (auto& [id, image] : m_ready) {
    auto it = m_textures.find(id);
    // Uploading again would overwrite the name of the existing texture, which could then no longer
    // be deleted.
    if (it != m_textures.end() && it->second > 0) continue;
    m_textures[id] = static_cast<int>(BindTexture(image));
  }
  m_ready.clear();

  // The viewport is in device pixels, unlike width() and height(), so it has to be scaled on
  // high-density screens.
  glViewport(0, 0, static_cast<GLsizei>(width() * devicePixelRatio()),
             static_cast<GLsizei>(height() * devicePixelRatio()));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Board units, y downward from the top of the content.
  glOrtho(0.0, width() / m_zoom, m_offset + height() / m_zoom, m_offset, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const double pixel = 1.0 / m_zoom;
  glLineWidth(1.0f);
  // A pick region of up to 2 in both directions is not treated as a band, so hovered photos are
  // tinted only during a real drag.
  const bool banding = m_pickRegion.width() > 2 || m_pickRegion.height() > 2;
  for (const CdnKVGroupPlacement& group : layout.groups) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Dragged photos over this group: light blue where they may land, light red where not.
    QColor bodyColour(255, 255, 255);
    // The layout carries just the camera id; the group itself is needed for the names that the hit
    // and hover state are compared with.
    auto shown = m_groups.find(group.deviceId);
    if (m_photosInFlight && shown != m_groups.end() && !m_hits.empty() && m_hits.front() == shown->second->HeaderName())
      bodyColour = m_dropAllowed ? QColor::fromRgbF(0.815f, 0.921f, 0.98f) : QColor::fromRgbF(0.98f, 0.9f, 0.9f);
    glBegin(GL_QUADS);
    glColor3d(0.9, 0.9, 0.9);
    glVertex2d(group.body.left(), group.body.top());
    glVertex2d(group.body.right(), group.body.top());
    glColor3d(bodyColour.redF(), bodyColour.greenF(), bodyColour.blueF());
    glVertex2d(group.body.right(), group.body.bottom());
    glVertex2d(group.body.left(), group.body.bottom());
    glColor3d(0.9, 0.9, 0.9);
    glVertex2d(group.header.left(), group.header.top());
    glVertex2d(group.header.right(), group.header.top());
    glColor3d(1.0, 1.0, 1.0);
    glVertex2d(group.header.right(), group.header.bottom());
    glVertex2d(group.header.left(), group.header.bottom());
    glEnd();
    glColor3d(0.66, 0.66, 0.66);
    BoardOutline(group.body);
    BoardOutline(group.header);
    // The edit and remove squares: light blue outlined dark blue under the cursor.
    const bool shownGroup = shown != m_groups.end();
    for (const auto& [square, hovered] :
         {std::pair<QRectF, bool>{group.edit, shownGroup && m_hoveredEdit == shown->second->EditName()},
          std::pair<QRectF, bool>{group.remove, shownGroup && m_hoveredRemove == shown->second->RemoveName()}}) {
      if (hovered) {
        glColor3d(0.815, 0.921, 0.98);
        glBegin(GL_QUADS);
        BoardQuad(square);
        glEnd();
        glColor3d(0.007, 0.38, 0.749);
      } else {
        glColor3d(0.807, 0.811, 0.82);
      }
      BoardOutline(square);
    }
    for (const auto& [shotId, rect] : group.photos) {
      const bool selected = IsSelected(shotId);
      const bool tinted = selected || (banding && IsHovered(shotId));
      // Blending is needed for the fading shadow and switched off again before the opaque outline
      // and photo.
      glEnable(GL_BLEND);
      if (selected)
        BoardShadow(rect, 0.87, 8.0);
      else
        BoardShadow(rect, 0.47, 6.0);
      glDisable(GL_BLEND);
      glColor3d(0, 0, 0);
      // Drawn one window pixel outside the photo, so that the photo does not cover it.
      BoardOutline(rect.adjusted(-pixel, -pixel, pixel, pixel));
      auto texture = m_textures.find(shotId);
      if (texture == m_textures.end() || texture->second <= 0) {
        // Safe to call during a paint because it only queues; the grey box stands in until a later
        // paint finds the texture.
        LoadThumbnailTexture(shotId);
        glColor3d(0.8, 0.8, 0.8);
        glBegin(GL_QUADS);
        BoardQuad(rect);
        glEnd();
        continue;
      }
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->second));
      // GL_MODULATE multiplies the photo by the current colour, so a white pixel appears as 118,
      // 157, 204. GL_REPLACE ignores the colour.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, tinted ? GL_MODULATE : GL_REPLACE);
      if (tinted)
        glColor3d(118 / 255.0, 157 / 255.0, 204 / 255.0);
      else
        glColor3d(1, 1, 1);
      glBegin(GL_QUADS);
      glTexCoord2d(0, 0);
      glVertex2d(rect.left(), rect.top());
      glTexCoord2d(1, 0);
      glVertex2d(rect.right(), rect.top());
      glTexCoord2d(1, 1);
      glVertex2d(rect.right(), rect.bottom());
      glTexCoord2d(0, 1);
      glVertex2d(rect.left(), rect.bottom());
      glEnd();
      // Otherwise the shadow and outline of the next photo would be drawn with this texture.
      glDisable(GL_TEXTURE_2D);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  PaintInteraction(layout);

  // Text through the widget's painter, after the raw GL drawing.
  QPainter painter(this);

  // Captions and icons in window pixels.
  painter.setPen(Qt::black);
  // The counterpart of the glOrtho call for the painter: y 150 with offset 100 and zoom 2 lands on
  // pixel 100.
  auto toWindow = [this](const QPointF& p) { return QPointF(p.x() * m_zoom, (p.y() - m_offset) * m_zoom); };
  for (const CdnKVGroupPlacement& group : layout.groups) {
    const QPointF origin = toWindow(group.header.topLeft());
    // The text starts 38 pixels in, past the edit square, which ends 18 pixels from the strip's
    // left edge at any zoom.
    painter.drawText(QRectF(origin.x() + 38, origin.y(), group.header.width() * m_zoom - 48, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, group.caption);
    const QRectF edit(toWindow(group.edit.topLeft()), group.edit.size() * m_zoom);
    const QRectF remove(toWindow(group.remove.topLeft()), group.remove.size() * m_zoom);
    painter.drawPixmap(edit.toRect(), QPixmap(QStringLiteral(":/icons/edit.png")));
    painter.drawPixmap(remove.toRect(), QPixmap(QStringLiteral(":/icons/Planwickcross.png")));
  }
}

void CdnKVPictureScene::FileNotify(const QString& path) {
  // A file being rewritten signals several times: react once it is quiet.
  m_changedFiles.insert(path);
  // The set holds a path once however often it is signalled, and OnTimer handles all the collected
  // paths together.
  StartTimer(1, 500, true);
}

void CdnKVPictureScene::OnTimer(std::int32_t id) {
  if (id != 1) {
    OnTimerTip(id);
    return;
  }
  StopTimer(1);
  // The set is emptied before the loop, because the message boxes in HandleFileChange run an event
  // loop in which FileNotify may insert again.
  const QSet<QString> changed = std::exchange(m_changedFiles, {});
  for (const QString& path : changed)
    HandleFileChange(path);
}

void CdnKVPictureScene::RemoveShotAndMaybeGroup(int shotId) {
  CfcApp* window = GetMainWindow();
  if (window && window->GetKernel()) window->GetKernel()->App().RemoveShots({shotId});
  // Must come before the erase: the map entry holds the GL name to be freed, and the call also
  // makes a running decode stale.
  DeleteTexture(shotId);
  m_textures.erase(shotId);
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (!it->second->Contains(shotId)) continue;
    it->second->Remove(shotId);
    if (it->second->Shots().empty()) {
      // The group has to delete its camera while it still exists, since the erase on the next line
      // destroys it. The loop then breaks without using the iterator again.
      it->second->DeleteDevice();
      m_groups.erase(it);
    }
    break;
  }
}

// There are three outcomes: same size reloads the thumbnail, another size removes the shot and
// imports the file anew, and a missing file removes the shot.
void CdnKVPictureScene::HandleFileChange(const QString& path) {
  auto watched = m_watched.find(path);
  if (watched == m_watched.end()) return;
  const int shotId = watched->second;
  CdnDatabase* db = BoardDatabase();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  // The shot has left the project by another way, so the path is simply forgotten.
  if (!shot) {
    m_watched.erase(watched);
    m_watcher->removePath(path);
    return;
  }
  if (QFileInfo::exists(path)) {
    // A file replaced by renaming leaves the watcher: watch it again.
    if (!m_watcher->files().contains(path)) m_watcher->addPath(path);
    int w = 0, h = 0;
    CpdnLoaderList loaders;
    const bool read = loaders.GetSize(CdnString(path), w, h);
    // An unreadable size is handled like a changed one. The import below then tests the file and
    // reports it if it cannot be decoded.
    if (read && w == shot->GetWidth() && h == shot->GetHeight()) {
      DeleteTexture(shotId);
      // Does nothing while a decode of the old content is still running. When that stale result is
      // dropped, the repaint requests the thumbnail again.
      LoadThumbnailTexture(shotId);
      QMessageBox::information(window(), tr("External Files Modifications"),
                               tr("This file was modified outside the application : ") + QStringLiteral("\n") + path +
                                   QStringLiteral("\n") + tr("Reload complete."));
      update();
      return;
    }
    QMessageBox::information(window(), tr("External Files Modifications"),
                             tr("The size of this file was modified outside the application : ") +
                                 QStringLiteral("\n") + path + QStringLiteral("\n") + tr("Reloading it..."));
    // The old shot has to go first, or ConfirmNewPhoto would find its path in the database and ask
    // about a duplicate.
    RemoveShotAndMaybeGroup(shotId);
    // Forgetting the path lets WatchPhotoFiles, called by the import, record it again under the
    // new shot's id.
    m_watched.erase(path);
    m_watcher->removePath(path);
    ImportPhotos({path}, false);
    RebuildGroups(true);
    return;
  }
  m_watcher->removePath(path);
  RemoveShotAndMaybeGroup(shotId);
  m_watched.erase(path);
  // Done before the box opens, so the board behind it no longer shows the removed photo.
  RebuildGroups(true);
  QMessageBox::information(m_wizard, tr("Missing Image"),
                           tr("The following image cannot be found : ") + QStringLiteral("\n") + path +
                               QStringLiteral("\n\t") + tr("This file has been removed from the Tave Lore."));
}

}  // namespace wizard
}  // namespace zp
