// The start page says which working folder is used in place of one that
// was refused, and why: a chosen folder below a folder another user may
// write in is named with that folder and the one used instead, above the
// start page's buttons, shown with it as the offline notice is shown (white
// on the dark frame); nothing is said when every folder was used as named.
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "commands/CfcTemporaryFiles.h"
#include "editor/CfcWorkingFolder.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zp;

namespace {

TEST(WizardFoldersNotice, TheStartPageSaysWhichWorkingFolderIsUsedAndWhy) {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  QWidget* page = wizard->Form().page_1;
  const bool saidBefore = !TemporaryFoldersNotice().isEmpty();
  if (!saidBefore) {
    EXPECT_EQ(ShowTemporaryFoldersNotice(page), nullptr) << "nothing to say";
  }

  const QString open = TestRoot().path() + QStringLiteral("/notice-open");
  ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/projects")));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  const QString wanted = open + QStringLiteral("/projects/work");
  QString refusal;
  const QString used = CfcWorkingFolder::Choose(wanted, &refusal);
  ASSERT_FALSE(refusal.isEmpty());

  QLabel* label = ShowTemporaryFoldersNotice(page);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parentWidget(), page);
  EXPECT_TRUE(label->text().contains(QStringLiteral("The working folder ") + wanted +
                                     QStringLiteral(" cannot be used: other users can write in the folder ") + open +
                                     QStringLiteral("; the working files go to ") + used + QStringLiteral(" instead.")))
      << label->text().toStdString();
  EXPECT_EQ(ShowTemporaryFoldersNotice(page), label) << "one label, its text renewed";
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
  wizard->show();
  EXPECT_TRUE(label->isVisible());
  // Read as the offline notice is: its white text on the dark frame, not
  // the page's dark text on the dark picture.
  QLabel* offline = wizard->Form().m_pLaService;
  label->ensurePolished();
  offline->ensurePolished();
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), offline->palette().color(QPalette::WindowText));
  const QImage shown = label->grab().toImage();
  const QImage frame = wizard->Form().m_pOnlineF->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(shown.pixelColor(1, 1), frame.pixelColor(1, 1)) << "the offline notice's background";
  EXPECT_LT(qGray(shown.pixel(1, 1)), 80);
  wizard->hide();
}

}  // namespace
