// What needs a service says so at once, in the editor window, while that
// service cannot be reached: Generate Mesh is greyed with the reason at the
// end of its tool tip (gone again once the service answers), the strip's
// hint on a photo left to stitch by hand gives the reason in place of
// "Double-click to stitch", and Export video to YouTube says in the strip
// that the video-sharing service cannot be reached instead of asking for an
// account (the dialog opens once its host answers).
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/NullCommandWizard.h"

#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQToolButton.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

// A wizard that processes captures on this computer, as it does offline,
// whose service answers or not, as the test says.
class ReachWizard : public NullCommandWizard {
public:
  bool IsServiceInReach() override { return inReach; }
  bool IsReady() override { return true; }
  bool IsOnline() override { return true; }
  bool IsLocalMode() override { return true; }
  bool inReach = false;
};

class OfflineCommands : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    TestApp();
    IfcCommandWizard::Register(&m_wizard);
    m_handler = std::make_unique<CfcCommandHandler>();
    EditorWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_strip = window->GetView() ? window->GetView()->GetThumbnailsView() : nullptr;
    ASSERT_NE(m_strip, nullptr);
    m_modals.Start();
  }
  void TearDown() override {
    m_modals.Stop();
    EditorWindowTest::TearDown();
    m_handler.reset();
    if (IfcCommandWizard::Get() == &m_wizard) IfcCommandWizard::Register(nullptr);
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

  // The video-sharing service's sign-in address (empty: the default).
  static void SetVideoSignIn(const QString& address) {
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("VideoService/SignInAddress"),
                                          address);
  }
  // Export video to YouTube, the strip's message cleared before: the titles
  // of the dialogs it opened, each cancelled (a box's text in m_boxTexts).
  QStringList ExportToYoutube() {
    QStringList dialogs;
    m_boxTexts.clear();
    m_modals.answer = [&](QDialog* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        m_boxTexts << box->text();
      } else {
        dialogs << dialog->windowTitle();
      }
      dialog->reject();
      return true;
    };
    m_strip->ShowMessage(QString(), QString(), false, 0);
    m_handler->ShowExportYoutube(window.get());
    QTest::qWait(100);
    m_modals.answer = nullptr;
    return dialogs;
  }

  // The reason out of reach is said whole: in the strip when it fits its
  // line in the view, else in a box.
  void ExpectOfflineReason(const QString& reason) {
    const int width = window->GetView()->width();
    if (CfcThumbnailsView::ShowsWhole(width, reason, QString())) {
      EXPECT_TRUE(m_boxTexts.isEmpty()) << m_boxTexts.join(QLatin1Char(',')).toStdString();
      EXPECT_EQ(m_strip->GetMessageText().toStdString(), reason.toStdString());
    } else {
      EXPECT_EQ(m_boxTexts, QStringList{reason}) << "a view " << width << " wide";
      EXPECT_TRUE(m_strip->GetMessageText().isEmpty()) << m_strip->GetMessageText().toStdString();
    }
  }

  ReachWizard m_wizard;
  QStringList m_boxTexts;
  std::unique_ptr<CfcCommandHandler> m_handler;
  CfcThumbnailsView* m_strip = nullptr;
  editor_window_fixture::ModalWatch m_modals;
};

TEST_F(OfflineCommands, GenerateMeshIsGreyedWithItsReasonWhileTheServiceIsOutOfReach) {
  const QString reason = QStringLiteral("Offline: generating a mesh needs the service, which cannot be reached.");
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  CdnQToolButton* button = bar->GetGenerateButton();
  ASSERT_NE(button, nullptr);
  for (const bool inReach : {false, true, false}) {
    SCOPED_TRACE(inReach ? "in reach" : "out of reach");
    m_wizard.inReach = inReach;
    const bool enabled = m_handler->IsCommandEnabled(kCmdGenerateMesh, -1);
    EXPECT_FALSE(enabled) << "an empty project has no photos for a mesh either way";
    EXPECT_EQ(button->toolTip().endsWith(QLatin1Char('\n') + reason), !inReach) << button->toolTip().toStdString();
    EXPECT_EQ(m_handler->GetDisabledReason(kCmdGenerateMesh, -1), inReach ? QString() : reason);
    if (inReach) { EXPECT_FALSE(button->toolTip().contains(reason)); }
  }
  // The button's own text (here: why an empty project gets no mesh) stays
  // above the reason.
  EXPECT_EQ(button->toolTip(),
            QStringLiteral("This scene does not contain enough images to generate a detailed mesh\n") + reason);
}

TEST_F(OfflineCommands, TheStitchHintSaysThatStitchingNeedsTheService) {
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_NE(db, nullptr);
  auto* shot = new CdnShot;
  shot->SetImageFile("/photos/house side.jpg", 0);
  shot->SetImageSize(900, 1200);
  shot->SetStitchFlag(1);
  db->AddShot(shot, false);
  struct Case {
    bool inReach;
    const char* detail;
  };
  const Case cases[] = {
      {false, "Offline: manual stitching needs the service, which cannot be reached."},
      {true, "Double-click to stitch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    m_wizard.inReach = c.inReach;
    m_strip->ShowStitchHint(shot->GetId());
    EXPECT_EQ(m_strip->GetMessageText(), QStringLiteral("house side: "));
    EXPECT_EQ(m_strip->GetMessageDetail(), QLatin1String(c.detail));
    EXPECT_EQ(m_strip->StitchHintDetail(true),
              c.inReach ? QStringLiteral("Double-click to modify stitching") : QLatin1String(c.detail));
  }
  m_strip->ShowStitchHint(-1);
}

TEST_F(OfflineCommands, ExportToYoutubeSaysAtOnceThatTheVideoServiceCannotBeReached) {
  // A port of this machine: nothing listens on it, then a host that accepts.
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
  }
  SetVideoSignIn(QStringLiteral("https://127.0.0.1:%1/accounts/ClientLogin").arg(port));
  QTcpServer host;
  for (const bool hostAnswers : {false, true}) {
    SCOPED_TRACE(hostAnswers ? "in reach" : "out of reach");
    if (hostAnswers) { ASSERT_TRUE(host.listen(QHostAddress::LocalHost, port)); }
    const QStringList dialogs = ExportToYoutube();
    if (hostAnswers) {
      EXPECT_EQ(dialogs, QStringList{QStringLiteral("Export To Youtube")});
    } else {
      EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(',')).toStdString();
      const QString reason = QStringLiteral(
          "Offline: exporting to YouTube needs the video-sharing service, which cannot be reached.");
      ExpectOfflineReason(reason);
      // A view too narrow for the reason's line: the box says it whole.
      const QSize size = window->size();
      window->resize(360, size.height());
      QCoreApplication::processEvents();
      ASSERT_FALSE(CfcThumbnailsView::ShowsWhole(window->GetView()->width(), reason, QString()));
      EXPECT_TRUE(ExportToYoutube().isEmpty());
      ExpectOfflineReason(reason);
      window->resize(size);
      QCoreApplication::processEvents();
    }
  }
  SetVideoSignIn(QString());
}

// With a proxy server set, the video-sharing service's host is asked through
// it, as the upload goes: a proxy that does not exist is said as the
// proxy's failure; a proxy that opens the way to the host lets the dialog
// open, the host named to the proxy only.
TEST_F(OfflineCommands, ExportToYoutubeAsksTheVideoServiceThroughTheProxy) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  const CdnPreferences kept = *preferences;
  QTcpServer host;
  ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
  zp::test::TestHttpProxy logging(zp::test::TestHttpProxy::Mode::forward);
  logging.route(QStringLiteral("video.offline.invalid"), QStringLiteral("127.0.0.1"), host.serverPort());
  SetVideoSignIn(QStringLiteral("https://video.offline.invalid/accounts/ClientLogin"));
  const QString offline =
      QStringLiteral("Offline: exporting to YouTube needs the video-sharing service, which cannot be reached.");
  struct Case {
    const char* name;
    QString proxyHost;
    quint16 proxyPort;
    bool opens;
    QString message;
  };
  const Case cases[] = {
      {"a proxy that does not exist", QStringLiteral("noproxy.invalid"), 3128, false,
       offline + QStringLiteral(" It cannot be reached through the proxy: the proxy noproxy.invalid:3128 could not "
                                "be found; check the proxy settings.")},
      {"a proxy that reaches the host", QStringLiteral("127.0.0.1"), logging.port(), true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zp::test::SetProxy(*preferences, c.proxyHost, c.proxyPort);
    const QStringList dialogs = ExportToYoutube();
    if (c.opens) {
      EXPECT_EQ(dialogs, QStringList{QStringLiteral("Export To Youtube")});
      EXPECT_TRUE(logging.sawRequestStartingWith(QStringLiteral("CONNECT video.offline.invalid:443 ")));
    } else {
      EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(',')).toStdString();
      ExpectOfflineReason(c.message);
    }
  }
  *preferences = kept;
  SetVideoSignIn(QString());
}

}  // namespace
