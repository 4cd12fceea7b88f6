// The photo board's interaction: hit testing over the layout the paint uses,
// hovering and tool tips, selection (click, Ctrl-click, rubber band), moving
// photos between groups or into a new camera device by dragging, panning,
// wheel scrolling and zooming, the Delete key, the group icons, and photo
// files dropped from outside.
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "wizard/CdnKVManagerPropertiesDialog.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
// Turns mouse, wheel, key and drop events on the board into picks, selections, photo moves,
// scrolling and zooming. Pick asks HitTest which names lie under a small region and keeps them in
// m_hits; selection, dragging, tool tips and icon clicks then read that list instead of testing
// again. A gesture runs press, move, release, with flags telling a click, a rubber band, a pan and
// a photo drag apart, and release resets them. Photo moves and deletions change the project's data
// first and then call RebuildGroups. The paint functions at the end draw the band and the dragged
// pile from the same state.
inline namespace wizard {

namespace {

constexpr int kToolTipTimer = 2;

// Null while there is no main window or no kernel, so callers check before use.
CdnDatabase* InputDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

CfcEditorKernel* InputKernel() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetKernel() : nullptr;
}

// The first call pushes an override cursor and later calls replace it, so repeated moves during a
// drag don't pile up entries on Qt's cursor stack. A centred cursor has its hot spot in the middle
// of the pixmap, the others at the top left corner.
void SetBoardCursor(const char* pixmap, bool centred) {
  const QPixmap image{QString::fromLatin1(pixmap)};
  const QCursor cursor = centred ? QCursor(image) : QCursor(image, 0, 0);
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(cursor);
  else
    QApplication::setOverrideCursor(cursor);
}

// Empties the whole override stack, including entries pushed by other code, so the normal cursor
// is back whatever the gesture did.
void RestoreBoardCursor() {
  while (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

// Emits four corners and must be called between glBegin and glEnd; it serves filled quads and line
// loops alike. It adds width and height to the left and top because QRect::right() and bottom()
// lie one pixel short of that edge.
void PileQuad(const QRect& r) {
  glVertex2d(r.left(), r.top());
  glVertex2d(r.left() + r.width(), r.top());
  glVertex2d(r.left() + r.width(), r.top() + r.height());
  glVertex2d(r.left(), r.top() + r.height());
}

}  // namespace

// ---- hit testing ----

std::vector<int> CdnKVPictureScene::HitTest(const QRect& region) const {
  const QFontMetrics metrics(font());
  const CdnKVBoardLayout layout = ComputeLayout(metrics);
  // The picked region in window pixels: width x height around the centre.
  const QRectF pick(region.x() - region.width() / 2.0, region.y() - region.height() / 2.0, region.width(),
                    region.height());
  // Maps board units to window pixels: the scroll offset is in board units and is subtracted
  // before scaling. At zoom 0.9 and offset 100, an item whose top is at 150 lands at pixel (150 -
  // 100) * 0.9 = 45.
  auto hit = [&](const QRectF& units) {
    const QRectF window(units.left() * m_zoom, (units.top() - m_offset) * m_zoom, units.width() * m_zoom,
                        units.height() * m_zoom);
    // QRectF::intersects needs a real overlap; rectangles that merely touch along an edge do not
    // count.
    return window.intersects(pick);
  };
  std::vector<int> names;
  for (const CdnKVGroupPlacement& placement : layout.groups) {
    auto group = m_groups.find(placement.deviceId);
    if (group == m_groups.end()) continue;
    // Body and header strip answer to one name, and it is pushed before the icons and photos
    // inside it. A click on a photo therefore yields the header name first and the shot id after
    // it, which is why callers filter by kind.
    if (hit(placement.body.united(placement.header))) names.push_back(group->second->HeaderName());
    if (hit(placement.edit)) names.push_back(group->second->EditName());
    if (hit(placement.remove)) names.push_back(group->second->RemoveName());
    for (const auto& [shotId, rect] : placement.photos)
      if (hit(rect)) names.push_back(shotId);
  }
  return names;
}

// Group names and shot ids share one list of ints, so their kind is found by comparing with the
// current groups. A name left over from a removed group is no longer recognised here, so stale
// hits have to be cleared when groups go away.
bool CdnKVPictureScene::IsHeaderName(int name) const {
  return std::any_of(m_groups.begin(), m_groups.end(),
                     [name](const auto& g) { return g.second->HeaderName() == name; });
}

bool CdnKVPictureScene::IsEditName(int name) const {
  return std::any_of(m_groups.begin(), m_groups.end(), [name](const auto& g) { return g.second->EditName() == name; });
}

bool CdnKVPictureScene::IsRemoveName(int name) const {
  return std::any_of(m_groups.begin(), m_groups.end(),
                     [name](const auto& g) { return g.second->RemoveName() == name; });
}

CdnKVPictureGroup* CdnKVPictureScene::GroupOfHeader(int headerName) const {
  for (const auto& [id, group] : m_groups)
    if (group->HeaderName() == headerName) return group.get();
  return nullptr;
}

// Also used as the test for "this name is a photo": null means that no group holds it.
CdnKVPictureGroup* CdnKVPictureScene::GroupOfShot(int shotId) const {
  for (const auto& [id, group] : m_groups)
    if (group->Contains(shotId)) return group.get();
  return nullptr;
}

void CdnKVPictureScene::Pick(int x, int y, int width, int height, bool updateWidget) {
  // Keeps the size as asked for, while the hit test below widens it to at least 2. A flat band of
  // 50 x 0 is tested as 50 x 2; PaintInteraction reads the stored size to decide whether a band is
  // shown.
  m_pickRegion = QRect(x, y, width, height);
  m_hits = HitTest(QRect(x, y, std::max(2, width), std::max(2, height)));
  m_hitsChanged = false;
  // Compares with the unfiltered hits of the last pick. Callers that trim m_hits afterwards leave
  // m_previousHits alone, so an unmoved region does not count as a change.
  if (m_hits != m_previousHits) {
    m_hoveredEdit = -1;
    m_hoveredRemove = -1;
    m_hitsChanged = true;
    m_previousHits = m_hits;
    // During a photo drag the icons stay unhovered, so passing over them does not light them up.
    if (!m_photosInFlight)
      for (int name : m_hits) {
        if (IsEditName(name)) m_hoveredEdit = name;
        if (IsRemoveName(name)) m_hoveredRemove = name;
      }
  }
  if (updateWidget) update();
}

bool CdnKVPictureScene::IsOverPhoto(bool photosOnly) const {
  if (!photosOnly) return !m_hits.empty();
  return std::any_of(m_hits.begin(), m_hits.end(), [this](int name) { return GroupOfShot(name) != nullptr; });
}

bool CdnKVPictureScene::IsHovered(int id) const { return std::find(m_hits.begin(), m_hits.end(), id) != m_hits.end(); }

bool CdnKVPictureScene::IsSelected(int id) const {
  return std::find(m_selection.begin(), m_selection.end(), id) != m_selection.end();
}

// ---- selection ----

void CdnKVPictureScene::SelectHits() {
  m_selection.clear();
  for (int name : m_hits) {
    if (IsHeaderName(name) || IsEditName(name) || IsRemoveName(name)) continue;
    m_selection.push_back(name);
    if (m_selectionGroup == 0)
      if (CdnKVPictureGroup* group = GroupOfShot(name)) m_selectionGroup = group->HeaderName();
  }
  update();
}

void CdnKVPictureScene::ToggleHits() {
  for (int name : m_hits) {
    auto selected = std::find(m_selection.begin(), m_selection.end(), name);
    // Deselecting comes before the group check, so a selected photo can be taken out whichever
    // group is fixed. Emptying the selection releases the group, and the next photo may then come
    // from another one.
    if (selected != m_selection.end()) {
      m_selection.erase(selected);
      if (m_selection.empty()) m_selectionGroup = 0;
      continue;
    }
    if (IsHeaderName(name) || IsEditName(name) || IsRemoveName(name)) continue;
    if (m_selectionGroup == 0) {
      CdnKVPictureGroup* group = GroupOfShot(name);
      if (!group) continue;
      m_selectionGroup = group->HeaderName();
    }
    // A photo joins when it belongs to the fixed group; hits in other groups are passed over
    // silently.
    CdnKVPictureGroup* confined = GroupOfHeader(m_selectionGroup);
    if (confined && confined->Contains(name)) m_selection.push_back(name);
  }
  update();
}

void CdnKVPictureScene::ClearSelection() {
  m_selection.clear();
  update();
}

// Picks the rectangle between the press corner and the current corner and reduces the hits to
// photos of one group. The selection itself does not change until the button is released. Pressing
// at (10, 20) and dragging to (110, 60) picks 100 x 40 around (60, 40).
void CdnKVPictureScene::UpdateRubberBand(int x1, int y1, int x2, int y2) {
  const int w = std::abs(x2 - x1);
  const int h = std::abs(y2 - y1);
  if (w > 2 || h > 2) {
    Pick((x1 + x2) / 2, (y1 + y2) / 2, w, h, false);
    std::vector<int> photos;
    for (int name : m_hits) {
      if (IsHeaderName(name)) continue;
      if (IsEditName(name) || IsRemoveName(name)) {
        // Pick has just marked icons inside the band as hovered; that is undone, since a band does
        // not aim at icons.
        if (name == m_hoveredEdit) m_hoveredEdit = -1;
        if (name == m_hoveredRemove) m_hoveredRemove = -1;
        continue;
      }
      photos.push_back(name);
    }
    // A band that no longer covers photos lets go of its group, so it can settle on another one as
    // it grows again.
    if (photos.empty()) m_selectionGroup = 0;
    m_hits.clear();
    for (int name : photos) {
      // The first photo in drawing order decides the group, and the band stays with it while it
      // covers photos.
      if (m_selectionGroup == 0)
        if (CdnKVPictureGroup* group = GroupOfShot(name)) m_selectionGroup = group->HeaderName();
      CdnKVPictureGroup* confined = GroupOfHeader(m_selectionGroup);
      if (confined && confined->Contains(name)) m_hits.push_back(name);
    }
  }
  // The width and height fields hold the second corner, not a size, so the band may run in any
  // direction; PaintInteraction sorts the corners.
  m_band = QRect(x1, y1, x2, y2);
  update();
}

// ---- moving photos ----

void CdnKVPictureScene::BeginDrag() {
  m_dropAllowed = false;
  m_photosInFlight = true;
  m_dragSource = nullptr;
  m_dragList.clear();
  int candidate = 0;
  bool haveCandidate = false;
  bool found = false;
  for (int name : m_hits) {
    if (IsHeaderName(name)) continue;
    if (IsSelected(name)) {
      m_dragList = m_selection;
      found = true;
      break;
    }
    candidate = name;
    haveCandidate = true;
  }
  if (!found) {
    if (haveCandidate)
      m_dragList = {candidate};
    else
      m_photosInFlight = false;
  }
  if (!m_dragList.empty()) m_dragSource = GroupOfShot(m_dragList.front());
}

// Leaves just header names in m_hits, which SetDropCursor and DropPhotos rely on: an empty list
// means bare board, where a drop creates a new device, and otherwise the front entry is the target
// group.
void CdnKVPictureScene::UpdateDropTarget(int x, int y) {
  Pick(x, y, 2, 2, true);
  m_hits.erase(std::remove_if(m_hits.begin(), m_hits.end(), [this](int name) { return !IsHeaderName(name); }),
               m_hits.end());
  m_dropAllowed = false;
  if (m_dragSource) {
    if (m_hits.empty()) {
      m_dropAllowed = true;
    } else if (CdnKVPictureGroup* target = GroupOfHeader(m_hits.front()); target && target != m_dragSource) {
      int targetWidth = 0, targetHeight = 0, sourceWidth = 0, sourceHeight = 0;
      target->ImageSize(targetWidth, targetHeight);
      m_dragSource->ImageSize(sourceWidth, sourceHeight);
      // Photos of one device share an image size, so 6000 x 4000 photos may join a 6000 x 4000
      // group or one that has no size yet, but not a 4000 x 6000 group.
      m_dropAllowed = target->HasNoImageSize() || (targetWidth == sourceWidth && targetHeight == sourceHeight);
    }
  }
  update();
}

// Carries out the move that UpdateDropTarget last allowed, then clears the drag state whether or
// not anything moved. A drop that is not allowed changes no photo.
void CdnKVPictureScene::DropPhotos() {
  if (m_dropAllowed && m_dragSource) {
    CdnKVPictureGroup* source = m_dragSource;
    CdnDatabase* db = InputDatabase();
    if (!m_hits.empty()) {
      if (CdnKVPictureGroup* target = GroupOfHeader(m_hits.front()))
        for (int id : m_dragList) {
          target->Add(id);
          source->Remove(id);
        }
    } else if (CfcEditorKernel* kernel = InputKernel()) {
      CdnCameraDevice* from = source->Device();
      // The new device takes over the source's name and field of view; without a source device it
      // gets an empty name and 50.0.
      const std::int32_t deviceId =
          kernel->App().AddCameraDevice(from ? from->GetName() : CdnString(), from ? from->GetFieldOfView() : 50.0);
      CdnCameraDevice* device = db ? db->GetCameraDevice(deviceId) : nullptr;
      if (device) {
        if (from) device->SetFieldOfViewStatus(from->GetFieldOfViewStatus());
        for (int id : m_dragList) {
          if (CdnShot* shot = db->GetShot(id)) {
            shot->GetCamera().SetCameraDeviceId(deviceId);
            const int w = shot->GetWidth();
            const int h = shot->GetHeight();
            device->SetImageSize(w, h);
            // The film back follows the photo's shape: 6000 x 4000 gives 24 * 1.5 = 36 by 24, and
            // 4000 x 6000 gives 36 * 0.667 = 24 by 36. A square photo takes the 36 branch. A zero
            // height falls back to a square and avoids the division.
            const double e = w > h ? 24.0 : 36.0;
            device->SetFilmBack(device->GetFilmBackStatus(), h > 0 ? e * (static_cast<double>(w) / h) : e, e);
          }
          source->Remove(id);
        }
      }
    }
    // A source left without photos loses its device and its group. Erasing the map entry destroys
    // the group, so source must not be used after this block, and m_dragSource is cleared before
    // the rebuild.
    if (source->Shots().empty()) {
      source->DeleteDevice();
      for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        if (it->second.get() == source) {
          m_groups.erase(it);
          break;
        }
    }
    m_dragSource = nullptr;
    RebuildGroups(false);
  }
  m_dragList.clear();
  m_photosInFlight = false;
  m_dropAllowed = false;
  m_dragSource = nullptr;
  repaint();
  UpdateScrollBar(false);
  update();
}

// Call after UpdateDropTarget, which sets m_dropAllowed and trims the hits to headers. The copy
// cursor stands for an existing group, the other one for a new device.
void CdnKVPictureScene::SetDropCursor() {
  if (!m_dropAllowed)
    SetBoardCursor(":ui/noDropCursor.png", false);
  else if (!m_hits.empty())
    SetBoardCursor(":ui/copyCursor.png", false);
  else
    SetBoardCursor(":ui/dropNew.png", false);
}

// ---- gestures ----

void CdnKVPictureScene::mousePressEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (!(modifiers & Qt::ControlModifier)) m_selectionGroup = 0;
  if (event->button() == Qt::RightButton &&
      !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
    // A plain right click is passed on to the parent widget, and this flag makes the following
    // move and release keep out of it too.
    m_ignoreGesture = true;
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  m_pressPos = at;
  m_lastPos = at;
  Pick(at.x(), at.y(), 2, 2, true);
  if (modifiers == Qt::NoModifier) {
    const bool onSelected = std::any_of(m_hits.begin(), m_hits.end(), [this](int n) { return IsSelected(n); });
    // Pressing on a photo that is already selected keeps the selection, so that a drag can carry
    // all of it. If no drag follows, the release narrows the selection to the photo clicked.
    if (m_selection.empty() || !onSelected) SelectHits();
  } else if (modifiers == Qt::ControlModifier) {
    ToggleHits();
  }
  if (modifiers == Qt::AltModifier) SetBoardCursor(":ui/cursorPan.png", true);
  m_buttonDown = true;
}

void CdnKVPictureScene::mouseMoveEvent(QMouseEvent* event) {
  if (m_ignoreGesture) return;
  const QPoint at = event->position().toPoint();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Any move with the button down counts as movement at first; the drag threshold below may take
  // that back.
  m_moved = m_buttonDown;
  if (!m_moved) {
    // Hovering.
    Pick(at.x(), at.y(), 2, 2, true);
    if (!m_hits.empty()) {
      if (m_hitsChanged) {
        // A visible tip is replaced at once when the hits change; otherwise it waits half a second
        // over the new item.
        if (QToolTip::isVisible()) {
          QToolTip::hideText();
          ShowToolTip();
        } else {
          StartTimer(kToolTipTimer, 500, true);
        }
      }
    } else {
      StopTimer(kToolTipTimer);
      QToolTip::hideText();
      QToolTip::showText(event->globalPosition().toPoint(), QString(), this);
    }
    m_lastPos = at;
    return;
  }
  if (modifiers == Qt::AltModifier) {
    const int dy = at.y() - m_lastPos.y();
    if (m_wizard) m_wizard->ScrollBoardScrollBar(dy, true);
    ScrollBy(dy);
  } else if (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier) {
    // No pick has been made since the press, so this asks whether the press landed on a photo.
    // Once a band is active its hits contain photos as well, and m_bandActive keeps it from
    // turning into a drag.
    if (!m_bandActive && IsOverPhoto(true)) {
      if (!m_dragStarted) {
        // The pointer must leave the press point by more than 3 pixels along one axis. Up to that,
        // m_moved is cleared again, so a shaky click still ends as a click.
        if (std::abs(at.x() - m_pressPos.x()) > 3 || std::abs(at.y() - m_pressPos.y()) > 3) {
          SetBoardCursor(":ui/noDropCursor.png", false);
          BeginDrag();
          m_dragStarted = true;
        } else {
          m_moved = false;
        }
      } else {
        UpdateDropTarget(at.x(), at.y());
        SetDropCursor();
      }
    } else if (m_dragStarted) {
      UpdateDropTarget(at.x(), at.y());
      SetDropCursor();
    } else {
      m_bandActive = true;
      if (!(modifiers & Qt::ControlModifier)) ClearSelection();
      UpdateRubberBand(m_pressPos.x(), m_pressPos.y(), at.x(), at.y());
    }
  }
  // Panning measures from the previous move, so this must be updated at the end of each one.
  m_lastPos = at;
}

void CdnKVPictureScene::mouseReleaseEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const QPoint at = event->position().toPoint();
  if (!(modifiers & Qt::ControlModifier)) m_selectionGroup = 0;
  if (m_ignoreGesture) {
    m_ignoreGesture = false;
    event->ignore();
    return;
  }
  RestoreBoardCursor();
  // m_dragStarted stays set until the end of the function, which keeps the click and band branches
  // below from also acting on a finished drag.
  if (m_dragStarted) DropPhotos();
  const bool plainOrCtrl = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
  // End of a rubber band: its hits become the selection, or with Ctrl are toggled in it. The small
  // pick afterwards restores ordinary hover state and shrinks m_pickRegion, which takes the band
  // off the screen.
  if (m_moved && !m_dragStarted && plainOrCtrl) {
    if (modifiers == Qt::ControlModifier)
      ToggleHits();
    else
      SelectHits();
    Pick(at.x(), at.y(), 2, 2, true);
  }
  // Covers releases with other modifiers, where no new pick was made and a band would stay
  // visible.
  if (m_moved && !m_dragStarted) m_pickRegion.setSize(QSize(2, 2));
  // A true click. Icons come before photos, and clicking one photo of a larger selection leaves
  // that photo selected alone.
  if (!m_moved && !m_dragStarted && modifiers == Qt::NoModifier) {
    if (m_hoveredEdit != -1) {
      ShowProperties();
    } else if (m_hoveredRemove != -1) {
      RemoveGroupUnderCursor();
    } else if (!m_selection.empty() &&
               std::any_of(m_hits.begin(), m_hits.end(), [this](int n) { return GroupOfShot(n) && IsSelected(n); })) {
      ClearSelection();
      SelectHits();
    }
  }
  m_buttonDown = false;
  m_moved = false;
  m_bandActive = false;
  m_dragStarted = false;
  update();
}

void CdnKVPictureScene::wheelEvent(QWheelEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Falls back to the horizontal angle when the vertical one is zero, as with wheels or modifiers
  // that report sideways movement.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (modifiers & Qt::AltModifier) {
    event->ignore();
    return;
  }
  if (modifiers & Qt::ControlModifier) {
    if (delta > 0)
      ZoomIn();
    else
      ZoomOut();
  } else if (modifiers & Qt::ShiftModifier) {
    // Brings the point under the pointer to the middle before zooming, then moves the pointer
    // after it. In a board 400 pixels high with the pointer at 100, the content moves down by 200
    // - 100 = 100.
    ScrollBy(height() / 2.0 - event->position().y());
    QCursor::setPos(mapToGlobal(QPoint(width() / 2, height() / 2)));
    if (delta > 0)
      ZoomIn();
    else
      ZoomOut();
  } else {
    // One wheel event moves by 90 pixels whatever the size of its delta; the scroll bar and the
    // board get the same step.
    const int step = delta >= 0 ? kItem : -kItem;
    if (m_wizard) m_wizard->ScrollBoardScrollBar(step, true);
    ScrollBy(step);
  }
  event->accept();
}

void CdnKVPictureScene::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    DeleteSelected();
    event->accept();
    return;
  }
  event->ignore();
}

// ---- tool tips, icons, deletion, properties ----

void CdnKVPictureScene::ShowToolTip() {
  QString text;
  int photo = 0;
  bool overPhoto = false;
  for (int name : m_hits)
    if (GroupOfShot(name)) {
      photo = name;
      overPhoto = true;
      break;
    }
  if (overPhoto) {
    CdnDatabase* db = InputDatabase();
    CdnShot* shot = db ? db->GetShot(photo) : nullptr;
    if (shot) text = shot->GetName().ToQString();
  } else if (m_hoveredEdit != -1) {
    text = tr("Edit this group properties");
  } else if (m_hoveredRemove != -1) {
    text = tr("Remove this group and his content");
  }
  QToolTip::showText(QCursor::pos(), text, this);
}

void CdnKVPictureScene::ForgetShotTexture(int shotId) {
  // The texture is released while its map entry still exists; the entry goes afterwards.
  DeleteTexture(shotId);
  m_textures.erase(shotId);
}

// Removes the group whose remove icon is hovered, together with its photos. Paths are read from
// the shots, so unwatching the files and dropping the textures must come before DeleteWithContent.
void CdnKVPictureScene::RemoveGroupUnderCursor() {
  CdnKVPictureGroup* group = nullptr;
  for (const auto& [id, g] : m_groups)
    if (g->RemoveName() == m_hoveredRemove) group = g.get();
  if (!group) return;
  CdnDatabase* db = InputDatabase();
  for (int shotId : group->Shots()) {
    if (CdnShot* shot = db ? db->GetShot(shotId) : nullptr) {
      const QString path = shot->GetImageFile().ToQString();
      m_watcher->removePath(path);
      m_watched.erase(path);
    }
    ForgetShotTexture(shotId);
  }
  const int deviceId = group->DeviceId();
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
    if (it->second.get() == group && it->first == deviceId) {
      it->second->DeleteWithContent();
      m_groups.erase(it);
      break;
    }
  m_hoveredRemove = -1;
  // These lists may hold ids of the removed group, which would no longer be recognised as headers
  // or icons. With m_previousHits empty, the next pick that hits anything counts as a change.
  m_selection.clear();
  m_hits.clear();
  m_previousHits.clear();
  LayoutGroups();
  ScrollBy(0);
  UpdateStatus();
  update();
}

// Unwatches and forgets each selected photo, then removes them from the project in a single call.
// Ids without a shot in the database are skipped.
void CdnKVPictureScene::DeleteSelected() {
  if (m_selection.empty()) return;
  CdnKVPictureGroup* first = GroupOfShot(m_selection.front());
  CdnDatabase* db = InputDatabase();
  std::vector<std::int32_t> removed;
  for (int id : m_selection) {
    CdnShot* shot = db ? db->GetShot(id) : nullptr;
    if (!shot) continue;
    const QString path = shot->GetImageFile().ToQString();
    m_watcher->removePath(path);
    m_watched.erase(path);
    ForgetShotTexture(id);
    removed.push_back(id);
  }
  if (CfcEditorKernel* kernel = InputKernel(); kernel && !removed.empty()) kernel->App().RemoveShots(removed);
  // Remembered as a number because the rebuild may replace the group objects; the group is looked
  // up again afterwards.
  const int deviceId = first ? first->DeviceId() : -1;
  RebuildGroups(false);
  auto group = m_groups.find(deviceId);
  // The first rebuild has brought the group's photo list up to date, so an emptied device can be
  // recognised and deleted before the final rebuild repaints.
  if (group != m_groups.end() && group->second->Shots().empty()) {
    group->second->DeleteDevice();
    m_groups.erase(group);
  }
  m_selection.clear();
  m_selectionGroup = 0;
  m_hits.clear();
  m_previousHits.clear();
  RebuildGroups(true);
}

// A hovered edit icon decides the group; otherwise it is the group of the first selected photo,
// and with neither the dialog gets null.
void CdnKVPictureScene::ShowProperties() {
  if (!m_properties) {
    m_properties = new CdnKVManagerPropertiesDialog(nullptr);
    m_properties->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // The dialog is created once, without a parent, and reused. No parent will delete it, so its
    // deletion is tied to the destruction of the board.
    connect(this, &QObject::destroyed, m_properties, &QObject::deleteLater);
  }
  CdnKVPictureGroup* group = nullptr;
  if (m_hoveredEdit != -1) {
    for (const auto& [id, g] : m_groups)
      if (g->EditName() == m_hoveredEdit) group = g.get();
  } else if (!m_selection.empty()) {
    group = GroupOfShot(m_selection.front());
  }
  m_properties->SetGroup(group);
  m_properties->exec();
  // The device may have changed (name, size): show it as it now is.
  RebuildGroups(true);
}

// ---- photo files from outside ----

QString CdnKVPictureScene::DroppedPhotoPath(const QUrl& url) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
  return IsImageFile(path) ? path : QString();
}

// Judges the drag by its first URL alone; dropEvent filters the remaining ones.
void CdnKVPictureScene::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data && data->hasUrls() && !data->urls().isEmpty() && !DroppedPhotoPath(data->urls().first()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CdnKVPictureScene::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data && data->hasUrls() && !data->urls().isEmpty() && !DroppedPhotoPath(data->urls().first()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CdnKVPictureScene::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls() || data->urls().isEmpty() || DroppedPhotoPath(data->urls().first()).isEmpty()) {
    event->ignore();
    return;
  }
  QStringList photos;
  for (const QUrl& url : data->urls())
    if (const QString path = DroppedPhotoPath(url); !path.isEmpty()) photos << path;
  if (!photos.isEmpty()) {
    // The folder of the first photo becomes the default for both projects and images, stored with
    // a trailing slash.
    const QString folder = QFileInfo(photos.first()).absolutePath() + QLatin1Char('/');
    SetDefaultFolder(QStringLiteral("Projects"), folder);
    SetDefaultFolder(QStringLiteral("Images"), folder);
    ImportPhotos(photos, true);
  }
  event->acceptProposedAction();
}

// ---- painting of the interaction ----

std::vector<QRect> CdnKVPictureScene::PileLayout(int n, int W, int H) {
  std::vector<QRect> placed;
  // At most 11 rectangles come back however many photos are dragged, so callers must loop over the
  // result and not over n.
  n = std::min(n, 11);
  if (n <= 0) return placed;
  if (n == 1) {
    placed.emplace_back(0, 0, W, H);
    return placed;
  }
  const int A = static_cast<int>(0.8 * H);
  // Two photos overlap diagonally, the second shifted by a fifth of the box in both directions.
  if (n == 2) {
    const int B = static_cast<int>(0.2 * W);
    const int F = static_cast<int>(0.2 * H);
    placed.emplace_back(QPoint(0, 0), QPoint(W - B, H - F));
    placed.emplace_back(QPoint(B, F), QPoint(W, H));
    for (QRect& r : placed)
      r.adjust(0, 0, 1, 1);  // QRect's corners are inclusive
    return placed;
  }
  const int B = static_cast<int>(0.1 * W);
  // The vertical steps share the fifth of the height that a photo leaves free. For 5 photos in 100
  // x 100, F is 20 / 4 = 5, so the tops lie at 0, 5, 10, 15 and 20 and the last photo ends at 100.
  const int F = static_cast<int>(0.2 * H / (n - 1));
  for (int k = 0; k < n; ++k) {
    // Photos are 8 tenths of the width and cycle through middle, right and left: for W = 100 they
    // span 10 to 90, 20 to 100 and 0 to 80.
    int x0 = B, x1 = W - B;
    if (k % 3 == 1) x0 = 2 * B, x1 = W;
    if (k % 3 == 2) x0 = 0, x1 = W - 2 * B;
    placed.emplace_back(x0, k * F, x1 - x0, A);
  }
  return placed;
}

void CdnKVPictureScene::PaintPile() {
  if (!m_photosInFlight || m_dragList.empty()) return;
  int W = 100, H = 100;
  if (m_dragSource) {
    int w = 0, h = 0;
    m_dragSource->ImageSize(w, h);
    // The longer side stays at 100 pixels: a 3:2 photo gives a box of 100 x 66, a 2:3 photo one of
    // 66 x 100. An unknown size counts as square.
    const double r = h > 0 && w > 0 ? static_cast<double>(w) / h : 1.0;
    if (r > 1) H = static_cast<int>(100 / r);
    if (r < 1) W = static_cast<int>(100 * r);
  }
  // The pile hangs a little right of and below the pointer and is held inside the window. The
  // upper limit is applied last, so it wins when the window is too small for both.
  const int x = std::min(std::max(m_pickRegion.x() + 10, 1), width() - 1 - W);
  const int y = std::min(std::max(m_pickRegion.y() + 20, 1), height() - H - 1);
  const std::vector<QRect> pile = PileLayout(static_cast<int>(m_dragList.size()), W, H);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width(), height(), 0, 1, 3);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Moves the pile to depth -2, midway between the near plane 1 and the far plane 3 set above; at
  // depth 0 it would be clipped away.
  glTranslated(x, y, -2);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // Drawn from last to first, so the first dragged photo ends up on top. The black quad, one pixel
  // larger on each side, forms its frame.
  for (int k = static_cast<int>(pile.size()) - 1; k >= 0; --k) {
    const QRect& r = pile[static_cast<std::size_t>(k)];
    glDisable(GL_TEXTURE_2D);
    glColor3d(0, 0, 0);
    glBegin(GL_QUADS);
    PileQuad(r.adjusted(-1, -1, 1, 1));
    glEnd();
    auto texture = m_textures.find(m_dragList[static_cast<std::size_t>(k)]);
    // An entry of -1 means there is no texture yet; texturing then stays off and the photo shows
    // as a plain white card.
    if (texture != m_textures.end() && texture->second > 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->second));
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glColor3d(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(r.left(), r.top());
    glTexCoord2d(1, 0);
    glVertex2d(r.left() + r.width(), r.top());
    glTexCoord2d(1, 1);
    glVertex2d(r.left() + r.width(), r.top() + r.height());
    glTexCoord2d(0, 1);
    glVertex2d(r.left(), r.top() + r.height());
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

void CdnKVPictureScene::PaintInteraction(const CdnKVBoardLayout&) {
  // The rubber band while it is drawn (window pixels).
  if (m_pickRegion.width() > 2 || m_pickRegion.height() > 2) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width(), height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Sorts the two corners kept in m_band, so a band pulled up or to the left gives a proper
    // rectangle too.
    const QRect band(QPoint(std::min(m_band.x(), m_band.width()), std::min(m_band.y(), m_band.height())),
                     QPoint(std::max(m_band.x(), m_band.width()), std::max(m_band.y(), m_band.height())));
    glColor4ub(0, 60, 113, 60);
    glBegin(GL_QUADS);
    PileQuad(band);
    glEnd();
    glColor4ub(60, 163, 255, 255);
    glBegin(GL_LINE_LOOP);
    PileQuad(band);
    glEnd();
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
  }
  PaintPile();
}

void CdnKVPictureScene::OnTimerTip(std::int32_t id) {
  if (id != kToolTipTimer) return;
  // Stopped before showing, so the tip appears once for each start of the timer.
  StopTimer(kToolTipTimer);
  ShowToolTip();
}

}  // namespace wizard
}  // namespace zp
