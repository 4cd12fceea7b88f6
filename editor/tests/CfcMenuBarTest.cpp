// The floating menu-bar strip over the editor window's 3D view (xvfb-run):
// dragged by real events it stays inside the view, a click leaves it where
// it is, and its window mask keeps the first size's rounded shape.
#include "MenuWindowFixture.h"
#include "QtTestSupport.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcMenuBar.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QDockWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

class CfcMenuBarStrip : public MenuWindowFixture {
protected:
  void SetUp() override {
    MenuWindowFixture::SetUp();
    if (!window) return;
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->GetDock()->hide();  // the whole width for the view
    QTest::qWait(50);
    view = window->GetView();
    strip = new CfcMenuBar(window.get());
    strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
    viewArea = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    strip->move(viewArea.topLeft() + QPoint(20, 30));
    QTest::qWait(20);
  }
  // Moves the held pointer to a global position (local to the strip as it
  // stands now).
  void MoveTo(const QPoint& global) { MouseMove(strip, strip->mapFromGlobal(global)); }

  Cfc3DView* view = nullptr;
  CfcMenuBar* strip = nullptr;
  QRect viewArea;
};

TEST_F(CfcMenuBarStrip, DragStaysInsideTheViewAndAClickLeavesIt) {
  ASSERT_GT(viewArea.width(), strip->width() + 40);
  const QPoint start = strip->pos();
  const QPoint grip(40, 25);  // on the left end cap
  QPoint pointer = strip->mapToGlobal(grip);
  QTest::mousePress(strip, Qt::LeftButton, {}, grip);
  EXPECT_TRUE(strip->IsDragging());
  // Right, one pixel at a time, past the view's right edge, and down.
  const int steps = viewArea.right() - pointer.x() + 60;
  for (int i = 0; i < steps; ++i) {
    pointer += QPoint(1, i % 4 == 0 ? 1 : 0);
    MoveTo(pointer);
  }
  QTest::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFromGlobal(pointer));
  EXPECT_FALSE(strip->IsDragging());
  EXPECT_EQ(strip->x() + strip->width(), viewArea.left() + viewArea.width()) << "the right end on the view's edge";
  EXPECT_GT(strip->y(), start.y()) << "still moving vertically";

  // Press and release without moving: the strip stays.
  const QPoint before = strip->pos();
  QTest::mouseClick(strip, Qt::LeftButton, {}, grip);
  EXPECT_EQ(strip->pos(), before);

  // The create button opens the create menu (mode 5) below itself.
  int popups = window->GetViewMenu().GetPopupCount();
  CfcViewMenu::SetExecHook([](QMenu*, const QPoint&) {});
  strip->on_m_pTbTools_clicked();
  CfcViewMenu::SetExecHook({});
  EXPECT_EQ(window->GetViewMenu().GetPopupCount(), popups + 1);
  EXPECT_EQ(window->GetViewMenu().GetLastMode(), 5);
}

TEST_F(CfcMenuBarStrip, ButtonsAreBoundAndTheMaskKeepsTheFirstShape) {
  EXPECT_EQ(strip->GetSelectButton()->GetDirectCommandId(), 100150);
  EXPECT_EQ(strip->GetLockButton()->GetDirectCommandId(), 100092);
  EXPECT_TRUE(strip->GetLockButton()->isCheckable());
  EXPECT_EQ(strip->GetGenerateButton()->GetDirectCommandId(), 100158);
  EXPECT_EQ(strip->GetYoutubeButton()->GetDirectCommandId(), 100161);
  EXPECT_EQ(strip->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(strip->windowFlags() & Qt::FramelessWindowHint);

  ASSERT_TRUE(strip->IsShaped());
  const QSize first = strip->GetShape().size();
  const QRegion mask = strip->mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the rounded corner is cut away";
  EXPECT_FALSE(mask.contains(QPoint(first.width() - 1, 0)));
  EXPECT_TRUE(mask.contains(QPoint(first.width() / 2, 25)));
  strip->resize(first.width() + 80, 50);
  QTest::qWait(20);
  EXPECT_EQ(strip->GetShape().size(), first);
  EXPECT_EQ(strip->mask().boundingRect().width(), first.width()) << "the mask is made from the first shape";
}

// The display button opens its options panel under itself and closes it on
// the next click; Escape in the 3D view closes the window strip's open
// panel, and the key still reaches the view's routing.
TEST_F(CfcMenuBarStrip, TheDisplayButtonOpensItsPanelAndEscapeInTheViewClosesIt) {
  CdnQToolButton* display = strip->GetDisplayButton();
  CkvSubWidget* panel = strip->GetDisplayPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->isVisible());
  display->click();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry().top(), display->mapToGlobal(QPoint(0, display->height() - 1)).y());
  display->click();
  EXPECT_FALSE(panel->isVisible());

  CfcMenuBar* own = window->GetMenuBar();
  ASSERT_NE(own, nullptr);
  CdnQToolButton* ownDisplay = own->GetDisplayButton();
  ownDisplay->click();
  QWidget* ownPanel = QApplication::activePopupWidget();
  ASSERT_NE(ownPanel, nullptr);
  ASSERT_EQ(dynamic_cast<CkvSubWidget*>(ownPanel)->GetOwner(), ownDisplay);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(ownPanel->isVisible());
  EXPECT_FALSE(ownDisplay->isChecked());
  QTest::keyClick(view, Qt::Key_Escape);  // nothing open: nothing happens
  EXPECT_FALSE(ownPanel->isVisible());
}

// Every image the strip's style sheet names (each button in its normal,
// roll-over, pressed and disabled states, the caps, the separator) is in the
// resources.
TEST_F(CfcMenuBarStrip, EveryImageOfTheStyleSheetIsInTheResources) {
  const QString sheet = strip->styleSheet();
  QRegularExpression url(QStringLiteral("url\\(\"(:/[^\"]+)\"\\)"));
  QStringList images;
  for (auto it = url.globalMatch(sheet); it.hasNext();)
    images << it.next().captured(1);
  images.removeDuplicates();
  EXPECT_GE(images.size(), 4 * 18 + 4);
  for (const QString& image : images) {
    EXPECT_TRUE(QFile::exists(image)) << image.toStdString();
    EXPECT_FALSE(QImage(image).isNull()) << image.toStdString();
  }
}

}  // namespace
