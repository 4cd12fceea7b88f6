// The photo area of the wizard's photo page after photos are added as the
// photo dialog adds them: folded behind the "Organize Photos" tab, which a
// pointer over it and a click unfold with every photo's thumbnail.
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvWizardOrganize.h"
#include "wizard/tests/WizardTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace zp;

TEST(WizardPhotoArea, TheOrganizeTabUnfoldsTwentyFourPhotos) {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  QTemporaryDir first, second;
  const QStringList photos = MakeTwelvePhotos(first.path()) + MakeTwelvePhotos(second.path());
  ASSERT_EQ(photos.size(), 24);
  wizard->show();
  ASSERT_TRUE(wizard->AddPhotos(photos));
  CdnKVPictureScene* board = wizard->GetBoard();
  QWidget* area = wizard->Form().m_pWidgetIG;
  EXPECT_TRUE(area->isHidden()) << "the photo page opens with the area folded";
  CdnKvWizardOrganize* tab = wizard->Form().m_pWidgetOrganize;
  ASSERT_TRUE(tab && tab->isVisible());
  const QPoint middle(tab->width() / 2, tab->height() / 2);
  ASSERT_EQ(wizard->childAt(tab->mapTo(wizard, middle)), tab) << "nothing covers the tab";
  QMouseEvent move(QEvent::MouseMove, QPointF(middle), tab->mapToGlobal(QPointF(middle)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(tab, &move);
  ASSERT_TRUE(tab->IsHovered());
  QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, middle);
  ASSERT_TRUE(area->isVisible());
  EXPECT_TRUE(WaitFor([&] {
    board->update();
    return board->AllThumbnailsSettled();
  }));
  EXPECT_EQ(board->BoundThumbnails(), 24);
  // Folded again for the other tests.
  wizard->Form().m_pPbOrganize->click();
  EXPECT_TRUE(area->isHidden());
  ResetTestCapture();
}
