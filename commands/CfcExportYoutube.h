// CfcExportYoutube: publishes the camera animation path on the video-sharing
// service. The user signs in, gives a title, a description, the size and the
// visibility, accepts the terms and presses Publish; the path is rendered
// into a temporary AVI by the command handler's movie renderer and handed to
// the upload client, followed in a progress window. The account name is kept
// in ADT_UI "Youtube/youtubeAccount"; the password is never stored. GUI
// thread only; the upload runs on the client's asynchronous replies.
#pragma once

#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <memory>

class CdnQComboBox;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTextEdit;

namespace zp {
inline namespace processing {
class CkvVexholmYoutubeUpload;
struct CkvVideoServiceSettings;
}  // namespace processing
inline namespace commands {

class CfcDialogBinding;
class CfcMovieRenderer;

class CfcExportYoutube : public QDialog {
  Q_OBJECT

public:
  // The renderer is the command handler's (not owned); the upload client
  // reads the service's addresses from the ADT_CONFIG settings.
  CfcExportYoutube(CfcMovieRenderer* renderer, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  // The same with the service's addresses given.
  CfcExportYoutube(CfcMovieRenderer* renderer, const CkvVideoServiceSettings& service, QWidget* parent,
                   Qt::WindowFlags flags);
  ~CfcExportYoutube() override;

  CkvVexholmYoutubeUpload* GetUploader() const { return uploader.get(); }
  QProgressDialog* GetUploadProgress() const { return uploadProgress; }
  const QString& GetVideoPath() const { return videoPath; }
  // The pause between the rendering and the upload (5000 ms).
  void SetUploadDelay(int milliseconds) { uploadDelayMs = milliseconds; }
  // Empty while the service's sign-in host can be reached within two seconds
  // the way the upload goes (CjsHostReachableWithin: through the proxy of the
  // preferences when one is set; a loopback host needs no network);
  // otherwise what the user is told at once instead of being asked for an
  // account: that exporting needs the video-sharing service, which cannot be
  // reached, and the proxy's failure.
  QString OutOfReachReason() const;

  QLineEdit* m_pLeAccount = nullptr;
  QLineEdit* m_pLePass = nullptr;
  QCheckBox* m_pCbPass = nullptr;
  QLabel* m_pLeCheck = nullptr;
  QLineEdit* m_pLeTitle = nullptr;
  QTextEdit* m_pTeDescr = nullptr;
  QRadioButton* m_pRadioPublic = nullptr;
  QRadioButton* m_pRadioUnlisted = nullptr;
  QRadioButton* radioButton_2 = nullptr;
  QButtonGroup* buttonGroup = nullptr;
  CdnQComboBox* m_pCoSize = nullptr;
  QPushButton* m_pCHOOSE_CODEC = nullptr;
  QCheckBox* m_pCbTerms = nullptr;
  QLabel* label_3 = nullptr;
  QPushButton* m_pPbPublish = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

public slots:
  void on_m_pPbPublish_clicked();
  void on_m_pLeAccount_editingFinished();
  void on_m_pLePass_editingFinished();
  void on_m_pCbTerms_clicked();
  void on_m_pCHOOSE_CODEC_clicked();
  void onYoutubeCheckLogin();
  void onYoutubeFinish();
  void onYoutubeError();
  void onYoutubeUploadProgress(double percent);
  void onYoutubeAbort();
  void onYoutubeUploadAborted();
  void onYoutubeLinkAvailable();

private:
  void BuildForm();
  void StartUpload();
  void DeleteVideo();
  void ConnectFinish(bool connected);

  QString videoPath;
  CfcMovieRenderer* renderer = nullptr;
  QProgressDialog* uploadProgress = nullptr;
  bool aborted = false;
  // Between Publish and the upload's end: a refused sign-in then ends the
  // publication as an upload error.
  bool publishing = false;
  // The movie is sent and the service's answer not yet in.
  bool awaitingAnswer = false;
  int uploadDelayMs = 5000;
  QUrl m_signInAddress;
  std::unique_ptr<CkvVexholmYoutubeUpload> uploader;
  std::unique_ptr<CfcDialogBinding> binding;
};

}  // namespace commands
}  // namespace zp
