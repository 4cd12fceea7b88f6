/*
 * Renders the camera path into a temporary AVI and uploads it, driven by the upload client's
 * signals instead of one blocking call. Sign-in replies end in onYoutubeCheckLogin, which together
 * with the terms box decides whether Publish is enabled. Publish renders, fills in the client and,
 * after a pause, StartUpload sends the movie; progress, the finish and then the watch link or an
 * error come back as signals. The flags aborted, publishing and awaitingAnswer tell the slots
 * which late replies still count. The temporary movie is deleted on finish, error and abort.
 */
#include "commands/CfcExportYoutube.h"

#include "processing/CkvVexholmYoutubeUpload.h"
#include "commands/CfcCodecChooserDlg.h"
#include "commands/CfcDialogBinding.h"
#include "commands/CfcMovieRenderer.h"
#include "editor/CfcApp.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQComboBox.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "preferences/CdnPreferences.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "webpanel/CjsServiceReach.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextEdit>

namespace zp {
inline namespace commands {

namespace {

constexpr const char* kYoutubeAccountKey = "Youtube/youtubeAccount";
constexpr const char* kYoutubeTermsAddress = "https://www.videoservice.example/t/terms";

// The translation context matches the object name BuildForm gives the dialog; strings looked up
// under another context would stay untranslated.
QString YoutubeText(const char* text) { return QCoreApplication::translate("ExportYoutubeUI", text); }

}  // namespace

CfcExportYoutube::CfcExportYoutube(CfcMovieRenderer* movieRenderer, QWidget* parent, Qt::WindowFlags flags)
    : CfcExportYoutube(movieRenderer, CkvVideoServiceSettings::Read(CdnApplication::GetSettingsOrganization()), parent,
                       flags) {}

// BuildForm has to run first, because the binding, the hidden check box and the stored account
// name all use widgets it creates. The sign-in address is kept apart from the client for
// OutOfReachReason.
CfcExportYoutube::CfcExportYoutube(CfcMovieRenderer* movieRenderer, const CkvVideoServiceSettings& service,
                                   QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), renderer(movieRenderer), m_signInAddress(service.signInAddress) {
  BuildForm();
  setWindowOpacity(1.0);
  setSizeGripEnabled(false);

  // Without a renderer the binding gets a null kernel; on_m_pCHOOSE_CODEC_clicked therefore tests
  // the data server before it queries.
  binding = std::make_unique<CfcDialogBinding>(renderer ? renderer->Editor().Kernel() : nullptr);
  binding->Bind(m_pCoSize, CdnAnimationKernel::kPresetItem, CdnAnimationKernel::kPresetListItem);
  // Nothing here stores the password, so the box offering to save it is not shown.
  m_pCbPass->hide();
  aborted = false;
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);

  // The range 0 to 100 lets onYoutubeUploadProgress pass percentages straight through. The parent
  // is the dialog's own parent, since the dialog is hidden while the upload runs.
  uploadProgress = new QProgressDialog(YoutubeText("Exporting to YouTube"), YoutubeText("Abort Exporting"), 0, 100,
                                       parentWidget(), Qt::Dialog | Qt::CustomizeWindowHint);
  uploadProgress->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  uploadProgress->setWindowModality(Qt::WindowModal);
  uploadProgress->setSizeGripEnabled(false);
  // Stops the progress window's own show timer: it appears only with an upload.
  uploadProgress->reset();
  uploadProgress->hide();
  // With no parent window the dialog itself takes ownership. The flags are passed again because
  // the one-argument setParent would clear them and turn the window into an embedded child.
  if (!parentWidget()) uploadProgress->setParent(this, uploadProgress->windowFlags());

  uploader = std::make_unique<CkvVexholmYoutubeUpload>(nullptr, service);
  // Success and failure share one slot, which asks the client for its state instead of relying on
  // which signal came.
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordSucceeded, this,
          &CfcExportYoutube::onYoutubeCheckLogin);
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed, this,
          &CfcExportYoutube::onYoutubeCheckLogin);
  // The upload signs in again first: a refusal then ends the publication.
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed, this, [this] {
    // Qt calls slots in the order they were connected, so onYoutubeCheckLogin has already updated
    // the label and the Publish button when this runs. A refusal while the user is only filling in
    // the form stops at that label.
    if (publishing && !aborted) onYoutubeError();
  });
  ConnectFinish(true);
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadError, this, &CfcExportYoutube::onYoutubeError);
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadProgress, this,
          &CfcExportYoutube::onYoutubeUploadProgress);
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadAborted, this,
          &CfcExportYoutube::onYoutubeUploadAborted);
  connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeLinkAvailable, this,
          &CfcExportYoutube::onYoutubeLinkAvailable);
  connect(uploadProgress, &QProgressDialog::canceled, this, &CfcExportYoutube::onYoutubeAbort);

  // setText does not emit editingFinished, so restoring the name starts no sign-in.
  m_pLeAccount->setText(
      OpenClientSettings(QStringLiteral("ADT_UI"))->value(QLatin1String(kYoutubeAccountKey)).toString());
}

// Defined here, where the client and binding types are complete; the header only declares them,
// and unique_ptr needs the full type to delete.
CfcExportYoutube::~CfcExportYoutube() = default;

void CfcExportYoutube::BuildForm() {
  setObjectName(QStringLiteral("ExportYoutubeUI"));
  resize(399, 302);
  setWindowTitle(YoutubeText("Export To Youtube"));
  auto* grid = new QGridLayout(this);
  // Gives the widget its object name and returns it with its concrete type, so creation and naming
  // fit in one assignment.
  const auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(YoutubeText(text), this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  const auto named = [](auto* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
  };

  grid->addWidget(label("label", "Account"), 0, 0);
  m_pLeAccount = named(new QLineEdit(this), "m_pLeAccount");
  grid->addWidget(m_pLeAccount, 0, 1, 1, 2);

  grid->addWidget(label("label_2", "Password"), 1, 0);
  m_pLePass = named(new QLineEdit(this), "m_pLePass");
  m_pLePass->setEchoMode(QLineEdit::Password);
  grid->addWidget(m_pLePass, 1, 1);
  m_pCbPass = named(new QCheckBox(YoutubeText("Save password"), this), "m_pCbPass");
  grid->addWidget(m_pCbPass, 1, 2);

  m_pLeCheck = named(new QLabel(this), "m_pLeCheck");
  grid->addWidget(m_pLeCheck, 2, 1, 1, 2);

  grid->addWidget(label("label_4", "Title"), 3, 0);
  m_pLeTitle = named(new QLineEdit(YoutubeText("Untitled"), this), "m_pLeTitle");
  grid->addWidget(m_pLeTitle, 3, 1, 1, 2);

  grid->addWidget(label("label_5", "Description\n(Optional)"), 4, 0);
  m_pTeDescr = named(new QTextEdit(this), "m_pTeDescr");
  m_pTeDescr->setAcceptRichText(true);
  m_pTeDescr->setPlainText(YoutubeText("Created using Zelvo Pindle."));
  grid->addWidget(m_pTeDescr, 4, 1, 1, 2);

  auto* visibility = new QHBoxLayout;
  buttonGroup = new QButtonGroup(this);
  buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
  m_pRadioPublic = named(new QRadioButton(YoutubeText("Public"), this), "m_pRadioPublic");
  m_pRadioPublic->setChecked(true);
  m_pRadioUnlisted = named(new QRadioButton(YoutubeText("Unlisted"), this), "m_pRadioUnlisted");
  radioButton_2 = named(new QRadioButton(YoutubeText("Private"), this), "radioButton_2");
  for (QRadioButton* radio : {m_pRadioPublic, m_pRadioUnlisted, radioButton_2}) {
    buttonGroup->addButton(radio);
    visibility->addWidget(radio);
  }
  grid->addLayout(visibility, 5, 1, 1, 2);

  grid->addWidget(label("label_6", "Size to Publish"), 6, 0);
  m_pCoSize = named(new CdnQComboBox(this), "m_pCoSize");
  grid->addWidget(m_pCoSize, 6, 1);
  m_pCHOOSE_CODEC = named(new QPushButton(YoutubeText("Codec..."), this), "m_pCHOOSE_CODEC");
  grid->addWidget(m_pCHOOSE_CODEC, 6, 2);

  m_pCbTerms = named(new QCheckBox(this), "m_pCbTerms");
  grid->addWidget(m_pCbTerms, 7, 0, Qt::AlignRight);
  label_3 = named(new QLabel(this), "label_3");
  label_3->setTextFormat(Qt::RichText);
  label_3->setText(YoutubeText("I have read and agreed with the ") + QStringLiteral("<a href=\"") +
                   QLatin1String(kYoutubeTermsAddress) + QStringLiteral("\">") +
                   YoutubeText("YouTube Terms of Service") + QStringLiteral("</a>"));
  label_3->setOpenExternalLinks(true);
  grid->addWidget(label_3, 7, 1, 1, 2);

  m_pPbPublish = named(new QPushButton(YoutubeText("Publish"), this), "m_pPbPublish");
  m_pPbPublish->setEnabled(false);
  grid->addWidget(m_pPbPublish, 8, 1);
  buttonBox = named(new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this), "buttonBox");
  grid->addWidget(buttonBox, 8, 2);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Must stay last: it connects the slots named on_<object name>_<signal> to children that already
  // exist and carry that name. Renaming a widget or its slot alone silently drops the connection.
  QMetaObject::connectSlotsByName(this);
}

QString CfcExportYoutube::OutOfReachReason() const {
  // Asked the way the upload goes: through the proxy of the preferences.
  const CdnPreferences* preferences = CdnApplication::GetPreferences();
  QString why;
  // Blocks for up to 2000 ms. When no preferences exist, default ones are used for the check.
  if (CjsHostReachableWithin(preferences ? *preferences : CdnPreferences(), m_signInAddress, 2000, &why))
    return QString();
  QString text = YoutubeText("Offline: exporting to YouTube needs the video-sharing service, which cannot be reached.");
  if (!why.isEmpty())
    text += QLatin1Char(' ') +
            YoutubeText("It cannot be reached through the proxy: %1; check the proxy settings.").arg(why);
  return text;
}

// Disconnecting first keeps at most one connection. The constructor and Publish both pass true,
// and without this step onYoutubeFinish would run twice for one upload.
void CfcExportYoutube::ConnectFinish(bool connected) {
  disconnect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadFinish, this, &CfcExportYoutube::onYoutubeFinish);
  if (connected)
    connect(uploader.get(), &CkvVexholmYoutubeUpload::youtubeUploadFinish, this, &CfcExportYoutube::onYoutubeFinish);
}

// Qt emits editingFinished on Return and on loss of focus, so leaving the field with both fields
// filled starts a sign-in. Publish stays disabled until the reply reaches onYoutubeCheckLogin. The
// name is stored even when it is empty or the sign-in later fails.
void CfcExportYoutube::on_m_pLeAccount_editingFinished() {
  if (!m_pLeAccount->text().isEmpty() && !m_pLePass->text().isEmpty()) {
    uploader->Login(m_pLeAccount->text(), m_pLePass->text());
    m_pLeCheck->setText(YoutubeText("Checking Login and Password ..."));
  }
  m_pPbPublish->setEnabled(false);
  OpenClientSettings(QStringLiteral("ADT_UI"))->setValue(QLatin1String(kYoutubeAccountKey), m_pLeAccount->text());
}

void CfcExportYoutube::on_m_pLePass_editingFinished() {
  if (!m_pLeAccount->text().isEmpty() && !m_pLePass->text().isEmpty()) {
    uploader->Login(m_pLeAccount->text(), m_pLePass->text());
    m_pLeCheck->setText(YoutubeText("Waiting for Authentication ..."));
  }
  m_pPbPublish->setEnabled(false);
}

void CfcExportYoutube::onYoutubeCheckLogin() {
  if (uploader->IsSignedIn()) {
    m_pLeCheck->setText(QStringLiteral("<font color=\"green\">") + YoutubeText("Authentication successful") +
                        QStringLiteral("</font>"));
    m_pPbPublish->setEnabled(m_pCbTerms->isChecked());
    return;
  }
  m_pPbPublish->setEnabled(false);
  m_pLeCheck->setText(QStringLiteral("<font color=\"red\">") + YoutubeText("Authentication failed") +
                      QStringLiteral("</font>") + YoutubeText(", please check your login or password."));
}

void CfcExportYoutube::on_m_pCbTerms_clicked() {
  // Either condition may be met last: this covers the terms accepted after the sign-in,
  // onYoutubeCheckLogin the reverse.
  m_pPbPublish->setEnabled(m_pCbTerms->isChecked() && uploader->IsSignedIn());
}

void CfcExportYoutube::on_m_pCHOOSE_CODEC_clicked() {
  CdnDataControl record;
  record.InitQuery(CdnAnimationKernel::kFormatItem);
  if (CdnDataServer* server = binding->GetDataServer()) server->Query(record, 0);
  // The codec applies to the AVI format only; with another format selected, or no renderer to hold
  // the choice, the button does nothing.
  if (record.GetIntValue() != CdnAnimationKernel::kAviFormat || !renderer) return;
  CfcCodecChooserDlg chooser(nullptr);
  renderer->GetSaver().ChooseCodec(chooser);
}

void CfcExportYoutube::on_m_pPbPublish_clicked() {
  hide();
  // Clears what an earlier attempt left behind: an abort leaves aborted set, and both abort and
  // error disconnect the finish signal.
  aborted = false;
  awaitingAnswer = false;
  ConnectFinish(true);
  videoPath = MakeTempFileName(CdnString(), true).ToQString() + QStringLiteral(".avi");
  if (!renderer || !renderer->RenderVideo(CdnString(videoPath))) {
    // A rendering the user cancelled returns to the form without a message; a missing renderer
    // counts as an error.
    if (!renderer || !renderer->IsCancelled())
      CdnMessageBox::Critical(parentWidget(), YoutubeText("Rendering Video"),
                              YoutubeText("An error occured while rendering the video"));
    show();
    return;
  }
  // Set only once the movie exists, so a cancel or a refused sign-in before this point is not
  // treated as the end of an upload.
  publishing = true;
  uploadProgress->setValue(0);
  uploadProgress->show();
  uploader->SetDescription(m_pTeDescr->toPlainText());
  uploader->SetTitle(m_pLeTitle->text());
  // Public gives public true and unlisted false, Unlisted gives true and true, Private gives false
  // and true.
  uploader->SetPublic(m_pRadioPublic->isChecked() || m_pRadioUnlisted->isChecked());
  // Listed only when public: a private entry also denies listing.
  uploader->SetUnlisted(!m_pRadioPublic->isChecked());
  uploader->SetMovieFile(videoPath);
  // The title "Untitled" gives the slug "Untitled.avi".
  uploader->SetSlug(m_pLeTitle->text() + QStringLiteral(".avi"));
  // The pause runs on a timer: the progress window stays live.
  QTimer::singleShot(uploadDelayMs, this, &CfcExportYoutube::StartUpload);
}

void CfcExportYoutube::StartUpload() {
  // The single-shot timer is not stopped by an abort during the pause, so the flags are tested
  // when it fires.
  if (aborted || !publishing) return;
  uploader->Upload();
}

// The path is kept after removal, so a second call finds no file and does nothing.
void CfcExportYoutube::DeleteVideo() {
  if (!videoPath.isEmpty() && QFile::exists(videoPath)) QFile::remove(videoPath);
}

// The fraction is cut off, so 99.9 shows as 99. At 100 the progress dialog resets and hides itself
// by default. Being modal, it also processes events inside setValue, so a click on its abort
// button can be handled during this call.
void CfcExportYoutube::onYoutubeUploadProgress(double percent) { uploadProgress->setValue(int(percent)); }

void CfcExportYoutube::onYoutubeFinish() {
  // publishing stays set past this point, until the link or an error arrives.
  if (aborted) return;
  DeleteVideo();
  uploadProgress->hide();
  // The movie is sent; the service's answer decides between the completion
  // message (with the watch link) and the error.
  awaitingAnswer = true;
}

void CfcExportYoutube::onYoutubeLinkAvailable() {
  // The completion message appears only for a movie just sent; clearing the flag first keeps a
  // repeated signal from showing it again. The link is opened in either case.
  if (awaitingAnswer) {
    awaitingAnswer = false;
    publishing = false;
    CdnMessageBox::Information(parentWidget(), YoutubeText("YouTube Export"),
                               YoutubeText("Your upload to YouTube is complete. <br><br>Your video may need several "
                                           "minutes to process before it can be viewed at full quality."));
  }
  QDesktopServices::openUrl(QUrl(uploader->GetWatchLink()));
}

void CfcExportYoutube::onYoutubeError() {
  // Done even after an abort, so that a late finish signal cannot mark the failed movie as sent.
  // The next Publish connects it again.
  ConnectFinish(false);
  awaitingAnswer = false;
  // The abort has already told the user and cleaned up.
  if (aborted) return;
  publishing = false;
  uploadProgress->hide();
  DeleteVideo();
  CdnMessageBox::Critical(parentWidget(), YoutubeText("YouTube Export"),
                          YoutubeText("An error occured while uploading to YouTube"));
  show();
}

void CfcExportYoutube::onYoutubeAbort() {
  // Honoured at any point of the publication: the client stops any request.
  if (!uploader || !publishing) return;
  // Set before the client is stopped, so that an error or finish it reports from here on is
  // ignored.
  aborted = true;
  ConnectFinish(false);
  uploader->Abort();
  onYoutubeUploadAborted();
}

void CfcExportYoutube::onYoutubeUploadAborted() {
  // Cleared before the message is shown, so a pending StartUpload returns without uploading the
  // deleted movie.
  publishing = false;
  awaitingAnswer = false;
  uploadProgress->hide();
  DeleteVideo();
  CdnMessageBox::Critical(parentWidget(), YoutubeText("YouTube Export"), YoutubeText("Upload aborted by user"));
  show();
}

}  // namespace commands
}  // namespace zp
