// The video-sharing dialog in a real editor window against the video
// service's loopback TLS stand-in: sign-in texts, the terms gate, the stored
// account (never the password), publishing a rendered path for each
// visibility, the watch link, and the error and abort paths.
#include "EditorWindowFixture.h"

#include "processing/tests/VideoServiceStandIn.h"
#include "commands/CfcExportYoutube.h"
#include "commands/CfcMovieRenderer.h"
#include "database/elements/CdnKeyFrame.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/animation/CdnAnimationKernel.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace export_youtube_test {

using cloud::video_service_standin::Certificates;
using cloud::video_service_standin::VideoServiceStandIn;
using cloud::video_service_standin::WaitUntil;

class YoutubeUrlCatcher : public QObject {
  Q_OBJECT
public slots:
  void Catch(const QUrl& url) { urls.append(url); }

public:
  YoutubeUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Catch"); }
  ~YoutubeUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
  QList<QUrl> urls;
};

class YoutubeWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (!window) return;
    if (!Certificates().ok) GTEST_SKIP() << "openssl could not make the test certificates";
    service = std::make_unique<VideoServiceStandIn>(Certificates());
    service->password = QStringLiteral("s3cr&t-pw");
    CdnAnimationKernel& animation = window->GetKernel()->Kernel().Animation();
    animation.keepAspect = false;
    animation.width = 160;
    animation.height = 120;
    animation.frameRate = 10;
    animation.format = CdnAnimationKernel::kAviFormat;
    animation.AddKeyFrame(new CdnKeyFrame(0, {0, 0, 10}, 35, {0, 0, 0, 1}));
    animation.AddKeyFrame(new CdnKeyFrame(500, {1, 0, 10}, 35, {0, 0, 0, 1}));
    renderer.SetEditor(window->GetEditorContext());
    dialog = std::make_unique<CfcExportYoutube>(&renderer, service->settings(), window.get(), Qt::Dialog);
    dialog->SetUploadDelay(10);
  }
  void TearDown() override {
    dialog.reset();
    EditorWindowTest::TearDown();
  }
  void SignIn() {
    dialog->m_pLeAccount->setText(service->account);
    dialog->m_pLePass->setText(service->password);
    emit dialog->m_pLePass->editingFinished();
    ASSERT_TRUE(WaitUntil([&] { return dialog->GetUploader()->IsSignedIn(); }, kHangGuardMs));
  }
  // What a watched message box showed. The watch outlives the test (it ends
  // only with a box), so it holds its own copy; an inactive one passes.
  struct SeenBox {
    int count = 0;
    QString text;
    bool active = true;
  };
  // Answers the next message box, keeping its title and text.
  static std::shared_ptr<SeenBox> AnswerBox() {
    auto seen = std::make_shared<SeenBox>();
    AnswerModal([seen](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || !seen->active) return false;
      seen->text = box->windowTitle() + QStringLiteral("|") + box->text();
      ++seen->count;
      box->accept();
      return true;
    });
    return seen;
  }
  // The progress window's "Abort Exporting" button, as the user presses it.
  void PressAbort() {
    auto* abort = dialog->GetUploadProgress()->findChild<QPushButton*>();
    ASSERT_TRUE(abort);
    EXPECT_EQ(abort->text(), QStringLiteral("Abort Exporting"));
    abort->click();
  }
  static QByteArray UploadHead(const VideoServiceStandIn::Request& upload) {
    return upload.body.left(upload.body.indexOf("</entry>"));
  }

  CfcMovieRenderer renderer;
  std::unique_ptr<VideoServiceStandIn> service;
  std::unique_ptr<CfcExportYoutube> dialog;
};

TEST_F(YoutubeWindow, SignInTextsTermsGateAndOnlyTheAccountIsStored) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export To Youtube"));
  EXPECT_FALSE(dialog->m_pPbPublish->isEnabled());
  EXPECT_TRUE(dialog->m_pCbPass->isHidden());
  EXPECT_EQ(dialog->m_pLeTitle->text(), QStringLiteral("Untitled"));
  EXPECT_EQ(dialog->m_pTeDescr->toPlainText(), QStringLiteral("Created using Zelvo Pindle."));
  EXPECT_TRUE(dialog->m_pRadioPublic->isChecked());
  EXPECT_TRUE(dialog->GetUploadProgress()->isHidden());

  // An account alone is stored without signing in, and comes back next time.
  dialog->m_pLeAccount->setText(service->account);
  emit dialog->m_pLeAccount->editingFinished();
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(service->count("/ClientLogin"), 0);
  EXPECT_EQ(CfcExportYoutube(&renderer, service->settings(), window.get(), Qt::Dialog).m_pLeAccount->text(),
            service->account);

  // A wrong password: the red text, Publish off.
  dialog->m_pLePass->setText(QStringLiteral("wrong"));
  emit dialog->m_pLePass->editingFinished();
  EXPECT_EQ(dialog->m_pLeCheck->text(), QStringLiteral("Waiting for Authentication ..."));
  ASSERT_TRUE(WaitUntil([&] { return dialog->m_pLeCheck->text().contains(QStringLiteral("failed")); }, kHangGuardMs));
  EXPECT_EQ(dialog->m_pLeCheck->text(), QStringLiteral("<font color=\"red\">Authentication failed</font>, please "
                                                       "check your login or password."));
  dialog->m_pCbTerms->click();
  EXPECT_FALSE(dialog->m_pPbPublish->isEnabled());
  dialog->m_pCbTerms->click();

  // The right one: green; Publish follows the terms box.
  dialog->m_pLePass->setText(service->password);
  emit dialog->m_pLeAccount->editingFinished();
  EXPECT_EQ(dialog->m_pLeCheck->text(), QStringLiteral("Checking Login and Password ..."));
  ASSERT_TRUE(WaitUntil([&] { return dialog->GetUploader()->IsSignedIn(); }, kHangGuardMs));
  EXPECT_EQ(dialog->m_pLeCheck->text(), QStringLiteral("<font color=\"green\">Authentication successful</font>"));
  EXPECT_FALSE(dialog->m_pPbPublish->isEnabled());
  dialog->m_pCbTerms->click();
  EXPECT_TRUE(dialog->m_pPbPublish->isEnabled());
  dialog->m_pCbTerms->click();
  EXPECT_FALSE(dialog->m_pPbPublish->isEnabled());

  // No settings file holds the password.
  const QString settingsFile = OpenClientSettings(QStringLiteral("ADT_UI"))->fileName();
  EXPECT_EQ(OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("Youtube/youtubeAccount")).toString(),
            service->account);
  QDirIterator files(QFileInfo(settingsFile).absolutePath(), QDir::Files, QDirIterator::Subdirectories);
  int scanned = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(service->password.toUtf8())) << file.fileName().toStdString();
    EXPECT_FALSE(bytes.contains("s3cr%26t-pw")) << file.fileName().toStdString();
    ++scanned;
  }
  EXPECT_GT(scanned, 0);
}

TEST_F(YoutubeWindow, PublishRendersUploadsEachVisibilityAndOpensTheLink) {
  YoutubeUrlCatcher catcher;
  SignIn();
  dialog->m_pCbTerms->click();
  // The progress window follows the client's percentages, truncated (it
  // resets itself at 100).
  int progressSeen = 0;
  QObject::connect(dialog->GetUploader(), &CkvVexholmYoutubeUpload::youtubeUploadProgress, dialog.get(),
                   [&](double percent) {
                     const int shown = dialog->GetUploadProgress()->value();
                     EXPECT_TRUE(shown == int(percent) || (percent >= 100 && shown == -1)) << percent << " " << shown;
                     ++progressSeen;
                   });
  struct Case {
    QRadioButton* choice;
    const char* title;
    bool privateElement, unlistedElement;
  };
  const Case cases[] = {{dialog->m_pRadioPublic, "Tour & Co", false, false},
                        {dialog->radioButton_2, "", true, true},
                        {dialog->m_pRadioUnlisted, "Unlisted one", false, true}};
  for (const Case& c : cases) {
    c.choice->setChecked(true);
    dialog->m_pLeTitle->setText(QString::fromUtf8(c.title));
    dialog->m_pTeDescr->setHtml(QStringLiteral("<b>Bold</b> words"));
    dialog->show();
    const int uploadsBefore = service->count("/uploads");
    auto box = AnswerBox();
    dialog->m_pPbPublish->click();
    const QString movie = dialog->GetVideoPath();
    EXPECT_TRUE(movie.endsWith(QStringLiteral(".tmp.avi"))) << movie.toStdString();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return box->count == 1; }, kHangGuardMs)) << c.title;
    EXPECT_EQ(box->text,
              QStringLiteral("YouTube Export|Your upload to YouTube is complete. <br><br>Your video may need "
                             "several minutes to process before it can be viewed at full quality."));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->GetUploadProgress()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(movie));
    ASSERT_EQ(service->count("/uploads"), uploadsBefore + 1);
    // The upload is the last request to its path, whatever came after it.
    const auto uploaded =
        std::find_if(service->requests.crbegin(), service->requests.crend(),
                     [](const VideoServiceStandIn::Request& r) { return r.path.endsWith("/uploads"); });
    ASSERT_NE(uploaded, service->requests.crend());
    const VideoServiceStandIn::Request& upload = *uploaded;
    EXPECT_EQ(upload.headers.at("slug"), QByteArray(c.title) + ".avi");
    const QByteArray head = UploadHead(upload);
    EXPECT_EQ(head.contains("<yt:private"), c.privateElement) << c.title;
    EXPECT_EQ(head.contains("permission=\"denied\""), c.unlistedElement) << c.title;
    EXPECT_TRUE(head.contains("Bold words")) << "the description is sent as plain text";
    EXPECT_TRUE(upload.body.contains("RIFF")) << "the rendered AVI is the body";
  }
  EXPECT_GE(progressSeen, 3);
  ASSERT_TRUE(WaitUntil([&] { return catcher.urls.size() == 3; }, kHangGuardMs));
  EXPECT_EQ(catcher.urls[0].toString(), QString::fromLatin1(cloud::video_service_standin::kWatch) + "Zx9_aB3");
  // Still signed in, title kept, for the next opening.
  EXPECT_TRUE(dialog->GetUploader()->IsSignedIn());
  EXPECT_EQ(dialog->m_pLeTitle->text(), QStringLiteral("Unlisted one"));
}

TEST_F(YoutubeWindow, ErrorsAndAbortDeleteTheMovieAndBringTheDialogBack) {
  SignIn();
  dialog->m_pCbTerms->click();
  enum class Abort { kNo, kDuringThePause, kWhileSending };
  struct Case {
    const char* name;
    bool failUpload, refuseSignIn;
    Abort abort;
    const char* text;
  };
  const Case cases[] = {
      {"refused upload", true, false, Abort::kNo, "YouTube Export|An error occured while uploading to YouTube"},
      {"refused sign-in", false, true, Abort::kNo, "YouTube Export|An error occured while uploading to YouTube"},
      {"abort in the pause", false, false, Abort::kDuringThePause, "YouTube Export|Upload aborted by user"},
      {"abort while sending", false, false, Abort::kWhileSending, "YouTube Export|Upload aborted by user"},
  };
  const QString password = service->password;
  for (const Case& c : cases) {
    service->failUpload = c.failUpload;
    service->password = c.refuseSignIn ? QStringLiteral("changed") : password;
    dialog->SetUploadDelay(c.abort == Abort::kDuringThePause ? 400 : 10);
    QMetaObject::Connection onProgress;
    if (c.abort == Abort::kWhileSending)
      onProgress =
          QObject::connect(dialog->GetUploader(), &CkvVexholmYoutubeUpload::youtubeUploadProgress, dialog.get(), [&] {
            QObject::disconnect(onProgress);
            EXPECT_TRUE(dialog->GetUploadProgress()->isVisible());
            PressAbort();
          });
    const int uploadsBefore = service->count("/uploads");
    const int signInsBefore = service->count("/ClientLogin");
    dialog->show();
    auto box = AnswerBox();
    dialog->m_pPbPublish->click();
    const QString movie = dialog->GetVideoPath();
    if (c.abort == Abort::kDuringThePause) {
      EXPECT_TRUE(dialog->GetUploadProgress()->isVisible());
      PressAbort();
    }
    ASSERT_TRUE(WaitUntil([&] { return box->count == 1; }, kHangGuardMs)) << c.name;
    EXPECT_EQ(box->text, QString::fromLatin1(c.text)) << c.name;
    EXPECT_TRUE(dialog->isVisible()) << c.name;
    EXPECT_FALSE(dialog->GetUploadProgress()->isVisible()) << c.name;
    EXPECT_FALSE(QFileInfo::exists(movie)) << c.name;
    // Nothing more follows: no second box, and an abort in the pause sends nothing.
    auto more = AnswerBox();
    WaitUntil([] { return false; }, 600);
    more->active = false;
    EXPECT_EQ(more->count, 0) << c.name << ": " << more->text.toStdString();
    if (c.abort == Abort::kDuringThePause) {
      EXPECT_EQ(service->count("/uploads"), uploadsBefore);
      EXPECT_EQ(service->count("/ClientLogin"), signInsBefore);
    }
  }
}

TEST_F(YoutubeWindow, FailedRenderingReportsAndShowsTheDialogAgain) {
  SignIn();
  dialog->m_pCbTerms->click();
  window->GetKernel()->Kernel().Animation().format = CdnAnimationKernel::kAviFormat + 1;
  dialog->show();
  auto box = AnswerBox();
  dialog->m_pPbPublish->click();
  ASSERT_TRUE(WaitUntil([&] { return box->count == 1; }, kHangGuardMs));
  EXPECT_EQ(box->text, QStringLiteral("Rendering Video|An error occured while rendering the video"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(service->count("/uploads"), 0);
}

}  // namespace export_youtube_test

#include "CfcExportYoutubeTest.moc"

using namespace zp;
