// The photo board under the user's hands (under an X display; skipped
// without one): clicks, selection, rubber band, dragging photos between
// groups and into a new group, deletion, the wheel and the context menu;
// the organise tab; the duplicate-photo question and the camera-device
// properties dialog.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CkvNoElementPopup.h"
#include "commands/IfcCommandWizard.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVManagerPropertiesDialog.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvShotAlreadyInListDlg.h"
#include "wizard/CdnKvWizardOrganize.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

CdnDatabase* BoardDb() { return TestDatabase(); }
int BoardShotCount() { return BoardDb() ? BoardDb()->GetShotIterator().Count() : 0; }
int BoardDeviceCount() { return BoardDb() ? BoardDb()->GetCameraDeviceIterator().Count() : 0; }

// Photos of the board tests: A three 4000 x 3000 without Exif data, B one
// 3000 x 4000, C two 4000 x 3000 of another camera.
struct BoardPhotos {
  QStringList a, b, c;
};

const BoardPhotos& MakeBoardPhotos() {
  static BoardPhotos photos = [] {
    BoardPhotos made;
    const QString folder = TestRoot().path() + QStringLiteral("/board");
    QDir().mkpath(folder);
    made.a = MakeTestPhotos(folder, QStringLiteral("a"), 3, 4000, 3000);
    made.b = MakeTestPhotos(folder, QStringLiteral("b"), 1, 3000, 4000);
    made.c = MakeTestPhotos(folder, QStringLiteral("c"), 2, 4000, 3000);
    for (const QString& path : made.c)
      TagTestPhoto(path, {QStringLiteral("-Make=MakerC"), QStringLiteral("-Model=ModelC")});
    return made;
  }();
  return photos;
}

// The shot of a photo file.
int ShotOf(const QString& path) {
  for (auto it = BoardDb()->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetImageFile().ToQString() == path) return it.Current()->GetId();
  return -1;
}

CdnKVPictureGroup* GroupHolding(CdnKVPictureScene* board, int shotId) {
  for (const auto& [id, group] : board->Groups())
    if (group->Contains(shotId)) return group.get();
  return nullptr;
}

// Board units to widget pixels.
QPoint ToWindow(CdnKVPictureScene* board, const QPointF& units) {
  return QPointF(units.x() * board->GetZoom(), (units.y() - board->GetScrollOffset()) * board->GetZoom()).toPoint();
}

CdnKVBoardLayout BoardLayout(CdnKVPictureScene* board) { return board->ComputeLayout(QFontMetrics(board->font())); }

QPoint PhotoPoint(CdnKVPictureScene* board, int shotId) {
  for (const CdnKVGroupPlacement& group : BoardLayout(board).groups)
    for (const auto& [id, rect] : group.photos)
      if (id == shotId) return ToWindow(board, rect.center());
  return {-1, -1};
}

const CdnKVGroupPlacement* PlacementOf(const CdnKVBoardLayout& layout, int deviceId) {
  for (const CdnKVGroupPlacement& group : layout.groups)
    if (group.deviceId == deviceId) return &group;
  return nullptr;
}

QPoint HeaderPoint(CdnKVPictureScene* board, int deviceId) {
  const CdnKVBoardLayout layout = BoardLayout(board);
  const CdnKVGroupPlacement* group = PlacementOf(layout, deviceId);
  return group ? ToWindow(board, group->header.center()) : QPoint(-1, -1);
}

QPoint EditPoint(CdnKVPictureScene* board, int deviceId) {
  const CdnKVBoardLayout layout = BoardLayout(board);
  const CdnKVGroupPlacement* group = PlacementOf(layout, deviceId);
  return group ? ToWindow(board, group->edit.center()) : QPoint(-1, -1);
}

// Empty space: right of the first group, level with its body.
QPoint EmptyPoint(CdnKVPictureScene* board) {
  const CdnKVBoardLayout layout = BoardLayout(board);
  if (layout.groups.empty()) return {-1, -1};
  return QPoint(board->width() - 20, ToWindow(board, layout.groups[0].body.center()).y());
}

void Move(CdnKVPictureScene* board, const QPoint& at, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(board->mapToGlobal(at)), Qt::NoButton, buttons, modifiers);
  QApplication::sendEvent(board, &move);
}

// Press, moves in steps to the target, release.
void Drag(CdnKVPictureScene* board, const QPoint& from, const QPoint& to) {
  QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, from);
  Move(board, from + QPoint(10, 0), Qt::LeftButton);
  Move(board, to, Qt::LeftButton);
  Move(board, to + QPoint(1, 0), Qt::LeftButton);
  QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, to + QPoint(1, 0));
}

void Wheel(CdnKVPictureScene* board, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(board->width() / 2.0, board->height() / 2.0);
  QWheelEvent wheel(at, board->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(board, &wheel);
}

std::vector<int> Sorted(std::vector<int> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<int> ShotsOf(CdnKVPictureGroup* group) {
  return group ? Sorted(std::vector<int>(group->Shots().begin(), group->Shots().end())) : std::vector<int>{};
}

}  // namespace

class WizardBoard : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
    const BoardPhotos& photos = MakeBoardPhotos();
    ASSERT_EQ(photos.a.size() + photos.b.size() + photos.c.size(), 6);
    ASSERT_TRUE(wizard->AddPhotos(photos.a + photos.b + photos.c));
    board = wizard->GetBoard();
    areaWasHidden = wizard->Form().m_pWidgetIG->isHidden();
    zoomBefore = wizard->Form().m_pSliderZoom->value();
    if (areaWasHidden) wizard->Form().m_pPbOrganize->click();
    // The smallest zoom keeps the three groups in view.
    wizard->Form().m_pSliderZoom->setValue(0);
    board->ClearSelection();
    QApplication::processEvents();
    for (const QString& p : photos.a)
      a.push_back(ShotOf(p));
    for (const QString& p : photos.b)
      b.push_back(ShotOf(p));
    for (const QString& p : photos.c)
      c.push_back(ShotOf(p));
    groupA = GroupHolding(board, a[0]);
    groupB = GroupHolding(board, b[0]);
    groupC = GroupHolding(board, c[0]);
    ASSERT_TRUE(groupA && groupB && groupC);
    ASSERT_NE(groupA, groupC);
    ASSERT_EQ(board->Groups().size(), 3u);
  }
  void TearDown() override {
    if (!board) return;
    board->ClearSelection();
    // The photo area and the zoom as the other tests expect them.
    wizard->Form().m_pSliderZoom->setValue(zoomBefore);
    if (areaWasHidden != wizard->Form().m_pWidgetIG->isHidden()) wizard->Form().m_pPbOrganize->click();
    // The shared thumbnail store keeps only the other tests' photos.
    const BoardPhotos& photos = MakeBoardPhotos();
    const QString store = GetMainWindow()->GetThumbnailStore()->GetFolder().ToQString();
    for (const QString& photo : photos.a + photos.b + photos.c)
      QFile::remove(store + QLatin1Char('/') + CdnThumbnailStore::KeyOfPhoto(CdnString(photo)).ToQString() +
                    QStringLiteral(".png"));
  }

  CdnKVWizard* wizard = nullptr;
  CdnKVPictureScene* board = nullptr;
  bool areaWasHidden = true;
  int zoomBefore = 50;
  std::vector<int> a, b, c;
  CdnKVPictureGroup* groupA = nullptr;
  CdnKVPictureGroup* groupB = nullptr;
  CdnKVPictureGroup* groupC = nullptr;
};

// Photos added in process (AddPhotos, as the photo dialog does) open the
// photo page with the board folded behind "Organize Photos"; unfolded, it
// shows every photo's thumbnail in its camera's group.
TEST_F(WizardBoard, PhotosAddedInProcessShowEveryThumbnailByCamera) {
  EXPECT_TRUE(areaWasHidden) << "the photo page opens with the board hidden";
  EXPECT_TRUE(wizard->Form().m_pWidgetIG->isVisible());
  EXPECT_TRUE(WaitFor([this] {
    board->update();
    return board->AllThumbnailsSettled();
  }));
  EXPECT_EQ(board->BoundThumbnails(), 6);
  EXPECT_EQ(ShotsOf(groupA), Sorted(a));
  EXPECT_EQ(ShotsOf(groupB), Sorted(b));
  EXPECT_EQ(ShotsOf(groupC), Sorted(c));
}

TEST_F(WizardBoard, ClickAndPressSelect) {
  // A click selects the photo.
  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, PhotoPoint(board, a[0]));
  EXPECT_EQ(board->Selection(), std::vector<int>{a[0]});
  // Ctrl-click adds a photo of the same group.
  QTest::mouseClick(board, Qt::LeftButton, Qt::ControlModifier, PhotoPoint(board, a[1]));
  EXPECT_EQ(board->Selection(), (std::vector<int>{a[0], a[1]}));
  // Ctrl-click on a photo of another group does nothing.
  QTest::mouseClick(board, Qt::LeftButton, Qt::ControlModifier, PhotoPoint(board, c[0]));
  EXPECT_EQ(board->Selection(), (std::vector<int>{a[0], a[1]}));
  // A press on one photo of the selection keeps it (for a drag) ...
  QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, PhotoPoint(board, a[1]));
  EXPECT_EQ(board->Selection(), (std::vector<int>{a[0], a[1]}));
  // ... and its release selects that photo alone.
  QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, PhotoPoint(board, a[1]));
  EXPECT_EQ(board->Selection(), std::vector<int>{a[1]});
  // Ctrl-click on a selected photo deselects it.
  QTest::mouseClick(board, Qt::LeftButton, Qt::ControlModifier, PhotoPoint(board, a[1]));
  EXPECT_TRUE(board->Selection().empty());
  // A plain press on empty space empties the selection.
  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, PhotoPoint(board, a[2]));
  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, EmptyPoint(board));
  EXPECT_TRUE(board->Selection().empty());
}

TEST_F(WizardBoard, DragThresholdIsMoreThanThreePixels) {
  struct Case {
    int dx;
    bool drags;
  };
  for (const Case& k : {Case{3, false}, Case{4, true}}) {
    const QPoint at = PhotoPoint(board, a[0]);
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, at);
    Move(board, at + QPoint(k.dx, 0), Qt::LeftButton);
    EXPECT_EQ(board->ArePhotosInFlight(), k.drags) << k.dx;
    Move(board, at + QPoint(0, k.dx), Qt::LeftButton);
    EXPECT_EQ(board->ArePhotosInFlight(), k.drags) << k.dx;
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, k.dx));
    EXPECT_FALSE(board->ArePhotosInFlight());
    // Either way the photo stays where it was (a drop on its own group is refused).
    EXPECT_EQ(ShotsOf(GroupHolding(board, a[0])), Sorted(a)) << k.dx;
  }
}

TEST_F(WizardBoard, RubberBandKeepsTheFirstGroup) {
  const CdnKVBoardLayout layout = BoardLayout(board);
  ASSERT_GE(layout.groups.size(), 2u);
  // From the empty space right of the first group, across its photos, into
  // the first row of the second one.
  const QPoint from(board->width() - 20, ToWindow(board, layout.groups[0].body.topLeft()).y() + 2);
  const QPoint to(ToWindow(board, layout.groups[1].body.topLeft()).x() - 5,
                  ToWindow(board, layout.groups[1].photos.front().second.center()).y());
  ASSERT_GT(ToWindow(board, layout.groups[0].body.topRight()).x(), 0);
  ASSERT_LT(ToWindow(board, layout.groups[0].body.topRight()).x(), from.x()) << "no empty space right of the group";
  QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, from);
  Move(board, from + QPoint(-5, 5), Qt::LeftButton);
  Move(board, to, Qt::LeftButton);
  QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, to);
  std::vector<int> first;
  for (const auto& [id, rect] : layout.groups[0].photos)
    first.push_back(id);
  EXPECT_EQ(Sorted(board->Selection()), Sorted(first));
}

// Pixels of the board's frame within the rectangle (widget pixels) whose
// colour is within 2 of the given one in each channel.
int PixelsOfColour(CdnKVPictureScene* board, const QRect& within, const QColor& colour) {
  const QImage frame = board->grabFramebuffer();
  const double ratio = frame.width() / double(std::max(1, board->width()));
  const QRect area = QRect(QPoint(int(within.left() * ratio), int(within.top() * ratio)),
                           QPoint(int(within.right() * ratio), int(within.bottom() * ratio)))
                         .intersected(frame.rect());
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 2 && std::abs(c.green() - colour.green()) <= 2 &&
          std::abs(c.blue() - colour.blue()) <= 2)
        ++count;
    }
  return count;
}

// A group's edit square under the cursor is filled light blue and outlined
// dark blue (the other squares stay grey); the rubber band has its outline
// colour.
TEST_F(WizardBoard, HoveredIconAndRubberBandColours) {
  wizard->Form().m_pSliderZoom->setValue(50);
  QApplication::processEvents();
  const QColor fill = QColor::fromRgbF(0.815f, 0.921f, 0.98f);
  const QColor outline = QColor::fromRgbF(0.007f, 0.38f, 0.749f);
  const CdnKVBoardLayout layout = BoardLayout(board);
  const CdnKVGroupPlacement* group = PlacementOf(layout, groupA->DeviceId());
  ASSERT_NE(group, nullptr);
  const QRect edit(ToWindow(board, group->edit.topLeft()) - QPoint(1, 1),
                   ToWindow(board, group->edit.bottomRight()) + QPoint(1, 1));
  const QRect remove(ToWindow(board, group->remove.topLeft()) - QPoint(1, 1),
                     ToWindow(board, group->remove.bottomRight()) + QPoint(1, 1));
  Move(board, HeaderPoint(board, groupA->DeviceId()), Qt::NoButton);
  EXPECT_EQ(PixelsOfColour(board, edit, outline), 0);
  Move(board, EditPoint(board, groupA->DeviceId()), Qt::NoButton);
  ASSERT_NE(board->HoveredEditIcon(), -1);
  EXPECT_GT(PixelsOfColour(board, edit, outline), 8);
  EXPECT_GT(PixelsOfColour(board, edit, fill), 0);
  EXPECT_EQ(PixelsOfColour(board, remove, outline), 0);
  Move(board, EmptyPoint(board), Qt::NoButton);

  wizard->Form().m_pSliderZoom->setValue(0);
  QApplication::processEvents();
  const QPoint from = EmptyPoint(board);
  const QPoint to = from + QPoint(-40, 40);
  QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, from);
  Move(board, from + QPoint(-5, 5), Qt::LeftButton);
  Move(board, to, Qt::LeftButton);
  const QRect band(to - QPoint(1, 1), from + QPoint(1, 1));
  EXPECT_GT(PixelsOfColour(board, band, QColor(60, 163, 255)), 40);
  QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(PixelsOfColour(board, band, QColor(60, 163, 255)), 0);
}

TEST_F(WizardBoard, DraggingPhotosBetweenGroups) {
  const int devices = BoardDeviceCount();
  // Onto a group of another image size: refused, nothing changes.
  Drag(board, PhotoPoint(board, a[0]), HeaderPoint(board, groupB->DeviceId()));
  EXPECT_EQ(ShotsOf(GroupHolding(board, a[0])), Sorted(a));
  EXPECT_EQ(ShotsOf(GroupHolding(board, b[0])), Sorted(b));
  EXPECT_EQ(BoardDeviceCount(), devices);

  // Onto a group of the same size: the photo moves.
  const int deviceA = GroupHolding(board, a[0])->DeviceId();
  const int deviceC = GroupHolding(board, c[0])->DeviceId();
  Drag(board, PhotoPoint(board, a[0]), HeaderPoint(board, deviceC));
  EXPECT_EQ(GroupHolding(board, a[0])->DeviceId(), deviceC);
  EXPECT_EQ(BoardDb()->GetShot(a[0])->GetCamera().GetCameraDeviceId(), deviceC);
  EXPECT_EQ(GroupHolding(board, a[1])->Shots().size(), 2u);
  EXPECT_EQ(BoardDeviceCount(), devices);

  // Onto empty space: a new device with the source's name and focal.
  CdnCameraDevice* source = BoardDb()->GetCameraDevice(deviceA);
  ASSERT_NE(source, nullptr);
  const QString name = source->GetName().ToQString();
  const double fieldOfView = source->GetFieldOfView();
  Drag(board, PhotoPoint(board, a[1]), EmptyPoint(board));
  CdnKVPictureGroup* moved = GroupHolding(board, a[1]);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved->DeviceId(), deviceA);
  EXPECT_TRUE(moved->DeviceName().startsWith(name)) << moved->DeviceName().toStdString();
  EXPECT_DOUBLE_EQ(moved->Device()->GetFieldOfView(), fieldOfView);
  int w = 0, h = 0;
  moved->ImageSize(w, h);
  EXPECT_EQ(w, 4000);
  EXPECT_EQ(h, 3000);
  EXPECT_EQ(BoardDeviceCount(), devices + 1);
  EXPECT_EQ(board->Groups().size(), 4u);

  // The last photo out of a group deletes its device.
  const int deviceB = GroupHolding(board, b[0])->DeviceId();
  Drag(board, PhotoPoint(board, b[0]), EmptyPoint(board));
  EXPECT_EQ(BoardDb()->GetCameraDevice(deviceB), nullptr);
  EXPECT_NE(GroupHolding(board, b[0])->DeviceId(), deviceB);
  EXPECT_EQ(BoardDeviceCount(), devices + 1);
  EXPECT_EQ(BoardShotCount(), 6);
}

TEST_F(WizardBoard, DeleteRemovesTheSelectionInOneUndoStep) {
  CdnKernel& kernel = GetMainWindow()->GetKernel()->Main();
  // Nothing selected: nothing happens.
  const int stepsBefore = kernel.CanUndo();
  QTest::keyClick(board, Qt::Key_Delete);
  EXPECT_EQ(BoardShotCount(), 6);
  EXPECT_EQ(kernel.CanUndo(), stepsBefore);

  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, PhotoPoint(board, a[0]));
  QTest::mouseClick(board, Qt::LeftButton, Qt::ControlModifier, PhotoPoint(board, a[2]));
  ASSERT_EQ(board->Selection().size(), 2u);
  QTest::keyClick(board, Qt::Key_Delete);
  EXPECT_EQ(BoardShotCount(), 4);
  EXPECT_EQ(BoardDb()->GetShot(a[0]), nullptr);
  EXPECT_EQ(BoardDb()->GetShot(a[2]), nullptr);
  EXPECT_TRUE(board->Selection().empty());
  // One undo brings both back.
  kernel.UndoSteps(1);
  EXPECT_EQ(BoardShotCount(), 6);
  EXPECT_NE(BoardDb()->GetShot(a[0]), nullptr);
  EXPECT_NE(BoardDb()->GetShot(a[2]), nullptr);
}

TEST_F(WizardBoard, PlainWheelScrollsNinetyPixelsPerNotch) {
  wizard->Form().m_pSliderZoom->setValue(100);  // zoom 2: the content overflows
  QApplication::processEvents();
  QScrollBar* bar = wizard->Form().verticalScrollBar;
  ASSERT_GE(bar->maximum(), 200);
  for (int delta : {-120, -15, -480}) {
    bar->setValue(0);
    board->ScrollBy(1000);  // to the top
    const double before = board->GetScrollOffset();
    Wheel(board, delta);
    EXPECT_DOUBLE_EQ((board->GetScrollOffset() - before) * board->GetZoom(), 90.0) << delta;
    EXPECT_EQ(bar->value(), 90) << delta;
  }
  Wheel(board, 15);
  EXPECT_EQ(bar->value(), 0);
  // Ctrl zooms out and in by the slider's step.
  const int slider = wizard->Form().m_pSliderZoom->value();
  Wheel(board, -120, Qt::ControlModifier);
  EXPECT_LT(wizard->Form().m_pSliderZoom->value(), slider);
  wizard->Form().m_pSliderZoom->setValue(0);
}

TEST_F(WizardBoard, RightClickMenuOnlyWithASelection) {
  std::vector<QStringList> menus;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    QStringList texts;
    for (QAction* action : menu->actions())
      texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    menus.push_back(texts);
    menu->close();
  });
  watch.start();
  const QPoint at = PhotoPoint(board, a[0]);
  // A right click: the press and release, then the menu request, which the
  // board leaves to its parents.
  auto rightClick = [&] {
    QTest::mouseClick(board, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, board->mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(board, &request);
    QTest::qWait(100);
  };
  rightClick();
  EXPECT_TRUE(menus.empty());
  EXPECT_TRUE(board->Selection().empty());  // the right click selected nothing

  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, at);
  rightClick();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0],
            (QStringList{QStringLiteral("Remove Selected"), QStringLiteral("-"), QStringLiteral("Group Properties")}));
  EXPECT_EQ(board->Selection(), std::vector<int>{a[0]});
}

TEST_F(WizardBoard, PropertiesDialogEditsTheDeviceThroughItsCommands) {
  const int device = groupC->DeviceId();
  struct Seen {
    QString title, name, width, height;
    bool asInitShownBefore = false, asInitShownFixed = true, asInitShownAgain = false;
  } seen;
  auto answered = AnswerModal([&seen](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKVManagerPropertiesDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    PropertiesDialogUI& form = dialog->Form();
    seen.title = dialog->windowTitle();
    seen.name = form.m_pLEName->text();
    seen.width = form.m_pLEWidth->text();
    seen.height = form.m_pLEHeight->text();
    seen.asInitShownBefore = form.label_2->isVisible();
    form.m_pCBFocalFixed->click();
    seen.asInitShownFixed = form.label_2->isVisible();
    form.m_pCBFocalFixed->click();
    seen.asInitShownAgain = form.label_2->isVisible();
    form.m_pLEName->setFocus();
    form.m_pLEName->setText(QStringLiteral("Studio Camera"));
    emit form.m_pLEName->editingFinished();
    form.m_pLEFocal->setValue(35.0);
    emit form.m_pLEFocal->editingFinished();
    dialog->resize(300, 400);
    form.pushButton->click();
    return true;
  });
  Move(board, EditPoint(board, device), Qt::NoButton);
  ASSERT_NE(board->HoveredEditIcon(), -1);
  QTest::mouseClick(board, Qt::LeftButton, Qt::NoModifier, EditPoint(board, device));
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(seen.title, QStringLiteral("MakerC ModelC properties"));
  EXPECT_EQ(seen.name, QStringLiteral("MakerC ModelC"));
  EXPECT_EQ(seen.width, QStringLiteral("4000"));
  EXPECT_EQ(seen.height, QStringLiteral("3000"));
  EXPECT_TRUE(seen.asInitShownBefore);
  EXPECT_FALSE(seen.asInitShownFixed);
  EXPECT_TRUE(seen.asInitShownAgain);
  CdnCameraDevice* edited = BoardDb()->GetCameraDevice(device);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->GetName().ToQString(), QStringLiteral("Studio Camera"));
  EXPECT_NEAR(edited->GetFocalLength(), 35.0, 1e-6);
  ASSERT_NE(board->PropertiesDialog(), nullptr);
  EXPECT_EQ(board->PropertiesDialog()->LastWidth(), 300);
  EXPECT_EQ(board->PropertiesDialog()->LastHeight(), 400);
  // Properties with nothing selected and no icon hovered show nothing.
  board->ClearSelection();
  board->ClearHits();
  Move(board, EmptyPoint(board), Qt::NoButton);
  auto none = AnswerModal([](QWidget* modal) { return qobject_cast<CdnKVManagerPropertiesDialog*>(modal) != nullptr; });
  board->ShowProperties();
  EXPECT_EQ(*none, 0);
}

namespace {

// Answers every duplicate question with the given button and check box;
// counts the questions.
struct DuplicateAnswers {
  bool yes = true;
  bool applyToAll = true;
  int asked = 0;
  QStringList names;
};

std::unique_ptr<QTimer> AnswerDuplicates(DuplicateAnswers& answers) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(10);
  QObject::connect(timer.get(), &QTimer::timeout, [&answers] {
    // The dialog has no meta-object of its own: it is known by its form's name.
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = modal && modal->objectName() == QLatin1String("ShotAlreadyInListUI")
                       ? static_cast<CdnKvShotAlreadyInListDlg*>(modal)
                       : nullptr;
    if (!dialog || !dialog->isVisible()) return;
    ++answers.asked;
    answers.names << dialog->Form().m_pLaShotName->text();
    dialog->Form().checkBox->setChecked(answers.applyToAll);
    dialog->Form().buttonBox->button(answers.yes ? QDialogButtonBox::Yes : QDialogButtonBox::No)->click();
  });
  timer->start();
  return timer;
}

}  // namespace

TEST_F(WizardBoard, DuplicateQuestionAppliesToAllOfOneImport) {
  const BoardPhotos& photos = MakeBoardPhotos();
  DuplicateAnswers answers;
  auto timer = AnswerDuplicates(answers);
  // Yes with "Apply to all": asked once, the other two loaded again.
  board->ImportPhotos(photos.a, false);
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(answers.names, QStringList{photos.a[0]});
  EXPECT_EQ(BoardShotCount(), 9);
  // No with "Apply to all": asked once (again), the others skipped.
  answers.yes = false;
  board->ImportPhotos(photos.c, false);
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(BoardShotCount(), 9);
  // Without "Apply to all": asked for each photo.
  answers.applyToAll = false;
  board->ImportPhotos(photos.c, false);
  EXPECT_EQ(answers.asked, 4);
  EXPECT_EQ(BoardShotCount(), 9);
}

// Edit > Add Photos to Capture: the resubmission is offered when photos were
// added, and not for a list whose one photo was declined as a duplicate and
// whose other cannot be read.
namespace {
QStringList g_offered;
}  // namespace

TEST_F(WizardBoard, AddPhotosToCaptureOffersProcessingOnlyWhenPhotosWereAdded) {
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  std::unique_ptr<CdnKVCommandWizard> installed;
  if (!IfcCommandWizard::Get()) installed = std::make_unique<CdnKVCommandWizard>(*wizard);
  ASSERT_TRUE(IfcCommandWizard::Get()->IsOnline());
  g_offered.clear();
  SetPopupRunner([](QWidget*, const QString& title, const QString&, const QString&, const QString&, const QString&) {
    g_offered << title;
    return 3;  // Return to Capture
  });
  const QString folder = TestRoot().path() + QStringLiteral("/add-to-capture");
  QDir().mkpath(folder);
  const QStringList fresh = MakeTestPhotos(folder, QStringLiteral("new"), 1, 64, 48);
  ASSERT_EQ(fresh.size(), 1);
  QFile whole(fresh[0]);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const QString cut = folder + QStringLiteral("/cut.jpg");
  QFile half(cut);
  ASSERT_TRUE(half.open(QIODevice::WriteOnly));
  half.write(bytes.left(bytes.size() / 2));
  half.close();

  const struct {
    const char* what;
    QStringList files;
    int added;
  } cases[] = {{"a declined duplicate and an unreadable file", {MakeBoardPhotos().a[0], cut}, 0},
               {"a new photo", fresh, 1}};
  DuplicateAnswers answers;
  answers.yes = false;
  answers.applyToAll = false;
  auto timer = AnswerDuplicates(answers);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_offered.clear();
    const int before = BoardShotCount();
    {
      ModalRecorder boxes;
      handler->AddPhotosToCapture(c.files);
    }
    EXPECT_EQ(BoardShotCount(), before + c.added);
    EXPECT_EQ(g_offered, c.added ? QStringList{QStringLiteral("Add Photos to Capture")} : QStringList());
  }
  SetPopupRunner(nullptr);
}

// Dark pixels of a widget's own drawing: its text, when that is readable on
// its light background.
int DarkPixels(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).lightness() < 100) ++count;
  return count;
}

TEST_F(WizardBoard, DialogsOpenedOnTheBoardKeepTheirDarkText) {
  // The duplicate question, as an import with its progress asks it.
  int questionText = -1, applyText = -1, progressText = -1;
  QTimer question;
  question.setInterval(10);
  QObject::connect(&question, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String("ShotAlreadyInListUI") || !modal->isVisible()) return;
    auto* dialog = static_cast<CdnKvShotAlreadyInListDlg*>(modal);
    questionText = DarkPixels(dialog->Form().label_3);
    applyText = DarkPixels(dialog->Form().checkBox);
    if (auto* progress = board->findChild<QProgressDialog*>())
      if (auto* label = progress->findChild<QLabel*>()) progressText = DarkPixels(label);
    dialog->Form().buttonBox->button(QDialogButtonBox::No)->click();
  });
  question.start();
  board->ImportPhotos({MakeBoardPhotos().b[0]}, true);
  question.stop();
  EXPECT_GT(questionText, 20);
  EXPECT_GT(applyText, 20);
  // The import's progress dialog behind it, with the photo's path.
  EXPECT_GT(progressText, 20);

  // The busy dialog of the organise button, shown while the area opens.
  wizard->Form().m_pPbOrganize->click();
  ASSERT_FALSE(wizard->Form().m_pWidgetIG->isVisible());
  int busyText = -1;
  QTimer::singleShot(0, board, [&] {
    if (auto* busy = board->findChild<QProgressDialog*>())
      if (auto* label = busy->findChild<QLabel*>()) busyText = DarkPixels(label);
  });
  wizard->Form().m_pPbOrganize->click();
  EXPECT_GT(busyText, 20);

  // The photo page's own labels stay white on the dark page.
  QLabel* count = wizard->Form().m_pLaNumberOfPic;
  EXPECT_EQ(count->palette().color(count->foregroundRole()), QColor(Qt::white));
  QCheckBox* local = wizard->Form().m_pCbLocal;
  EXPECT_EQ(local->palette().color(local->foregroundRole()), QColor(Qt::white));
}

TEST_F(WizardBoard, OrganiseTabTogglesThePhotoArea) {
  CdnKvWizardOrganize* tab = wizard->Form().m_pWidgetOrganize;
  ASSERT_NE(tab, nullptr);
  QWidget* area = wizard->Form().m_pWidgetIG;
  tab->repaint();
  const QRect text = tab->TextRect();
  ASSERT_GT(text.width(), 0);
  // Outside the band from L - 60 to R + 61: no hover, no click.
  const QPoint outside(tab->width() / 2, std::min(tab->height() - 1, text.right() + 70));
  ASSERT_GT(outside.y(), text.right() + 61) << "the tab is too short for the case";
  QMouseEvent moveOut(QEvent::MouseMove, QPointF(outside), tab->mapToGlobal(QPointF(outside)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tab, &moveOut);
  EXPECT_FALSE(tab->IsHovered());
  QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, outside);
  EXPECT_TRUE(area->isVisible());

  // The light style while the area is shown: base colour, with black text.
  auto pixelAt = [tab](const QPoint& p) { return tab->grab().toImage().pixelColor(p); };
  const QPoint fill(3, text.left() - 45);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tab, &leave);
  const QColor shown = pixelAt(fill);
  EXPECT_EQ(shown.rgb(), wizard->palette().color(QPalette::Base).rgb());

  // Inside the band: hovered, and the click hides the area.
  const QPoint inside(tab->width() / 2, text.center().x());
  QMouseEvent moveIn(QEvent::MouseMove, QPointF(inside), tab->mapToGlobal(QPointF(inside)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
  QApplication::sendEvent(tab, &moveIn);
  EXPECT_TRUE(tab->IsHovered());
  QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_FALSE(area->isVisible());
  QApplication::sendEvent(tab, &leave);
  EXPECT_FALSE(tab->IsHovered());
  // The dark, translucent style: black at alpha 150 over the window.
  const QColor hidden = pixelAt(fill);
  EXPECT_LT(hidden.lightness(), shown.lightness() - 60);
  tab->grab().save(TestOutputFolder() + QStringLiteral("/organise-tab-hidden.png"));
  // And back.
  QApplication::sendEvent(tab, &moveIn);
  QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_TRUE(area->isVisible());
}
