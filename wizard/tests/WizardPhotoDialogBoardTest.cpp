// Photos chosen in the photo dialog behind "Create a New Capture": the photo
// page opens with its area folded and counts them; its "N photos" link
// unfolds the area, where every photo is drawn as its thumbnail in one group
// under the camera's name and size, the status line counting them.
#include "QtTestSupport.h"
#include "WizardTestSupport.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace zp;

namespace {

// The colour the board drew at the point (board units of its layout).
QColor BoardColourAt(CdnKVPictureScene* board, const QImage& frame, const QPointF& units) {
  const double ratio = frame.width() / double(std::max(1, board->width()));
  const QPointF window((units.x() * board->GetZoom()) * ratio,
                       ((units.y() - board->GetScrollOffset()) * board->GetZoom()) * ratio);
  return frame.pixelColor(window.toPoint());
}

}  // namespace

TEST(WizardPhotoDialogBoard, PhotosChosenInTheDialogAreDrawnOnceTheCountLinkUnfoldsTheArea) {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  const QString folder = TestRoot().path() + QStringLiteral("/photo-dialog-board");
  QDir().mkpath(folder);
  // Orange at the top to navy at the bottom: no thumbnail pixel is the
  // board's white or grey.
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("v"), 16, 160, 120);
  ASSERT_EQ(photos.size(), 16);
  QStringList quoted;
  for (const QString& photo : photos)
    quoted << QLatin1Char('"') + QFileInfo(photo).fileName() + QLatin1Char('"');
  auto chosen = AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!dialog || !dialog->isVisible() || !edit) return false;
    dialog->setDirectory(folder);
    edit->setText(quoted.join(QLatin1Char(' ')));
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
  });
  auto& form = wizard->Form();
  wizard->show();
  form.m_pMainStackedWidget->setCurrentIndex(0);
  form.m_pBCreateScene->click();
  ASSERT_EQ(*chosen, 1);
  ASSERT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_TRUE(form.m_pLaNumberOfPic->text().contains(QStringLiteral(">16 photos<")))
      << form.m_pLaNumberOfPic->text().toStdString();
  QWidget* area = form.m_pWidgetIG;
  EXPECT_TRUE(area->isHidden()) << "the photo page opens with its area folded";

  // The count's link, as a click on it sends it.
  emit form.m_pLaNumberOfPic->linkActivated(QStringLiteral("toto"));
  ASSERT_TRUE(area->isVisible());
  CdnKVPictureScene* board = wizard->GetBoard();
  ASSERT_TRUE(WaitFor([&] {
    board->update();
    return board->AllThumbnailsSettled() && board->BoundThumbnails() == 16;
  })) << board->BoundThumbnails();
  EXPECT_EQ(form.m_pLaStatus->text(), QStringLiteral("1 group with a total of 16 Photos"));

  const CdnKVBoardLayout layout = board->ComputeLayout(QFontMetrics(board->font()));
  ASSERT_EQ(layout.groups.size(), 1u);
  EXPECT_TRUE(layout.groups[0].caption.endsWith(QStringLiteral(" - 160x120")))
      << layout.groups[0].caption.toStdString();
  ASSERT_EQ(layout.groups[0].photos.size(), 16u);
  const QImage frame = board->grabFramebuffer();
  int shown = 0, drawn = 0;
  for (const auto& [shot, rect] : layout.groups[0].photos) {
    // Each thumbnail in the area's view: its upper part is orange.
    const QPointF upper(rect.center().x(), rect.top() + rect.height() / 4);
    if ((upper.y() - board->GetScrollOffset()) * board->GetZoom() >= board->height() - 2) continue;
    ++shown;
    const QColor colour = BoardColourAt(board, frame, upper);
    if (colour.red() - colour.blue() > 60) ++drawn;
  }
  EXPECT_GE(shown, 8) << "thumbnails in the area's view";
  EXPECT_EQ(drawn, shown);

  // Folded again for the other tests.
  form.m_pPbOrganize->click();
  EXPECT_TRUE(area->isHidden());
  ResetTestCapture();
}
