// CkvVexholmYoutubeUpload: publishes a rendered movie on the video-sharing
// service. It signs the user in, posts the movie as a multipart Atom entry
// streamed from its file (VexholmUploadFile), reports the progress and finds
// the watch link of the new video. Everything runs on the GUI thread through
// Qt's asynchronous network access; no call blocks.
//
// The service's addresses, its developer key and an extra certificate
// authority come from the settings (CkvVideoServiceSettings). Certificates
// are checked, and the password and the token travel over https only: an
// address that is not https is refused before anything is sent.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

namespace zp {
inline namespace processing {

// Where the uploader finds the service, read from the group "VideoService"
// of the ADT_CONFIG settings file; every key falls back to its default.
struct CkvVideoServiceSettings {
  QUrl signInAddress;              // "SignInAddress": the account provider's ClientLogin
  QUrl uploadAddress;              // "UploadAddress": the upload feed
  QUrl apiAddress;                 // "ApiAddress": the favourites feed
  QString watchAddress;            // "WatchAddress": watch-page address up to "/watch?v="
  QByteArray developerKey;         // "DeveloperKey": identifies the client
  QString certificateAuthorities;  // "CertificateAuthorities": PEM file of extra CAs

  static CkvVideoServiceSettings Defaults();
  // The defaults overridden by the stored settings of the organisation.
  static CkvVideoServiceSettings Read(const QString& organisation);
};

// The read-only body of an upload: the multipart head, the movie file's bytes
// and the multipart tail, without loading the movie into memory.
class VexholmUploadFile : public QIODevice {
  Q_OBJECT
public:
  VexholmUploadFile(const QString& movieFile, const QByteArray& head, const QByteArray& tail,
                    QObject* parent = nullptr);
  ~VexholmUploadFile() override;

  qint64 size() const override;
  bool isSequential() const override { return false; }
  bool seek(qint64 position) override;

  // Opens the movie read-only and, when that succeeded, the device.
  bool OpenUpload();
  void CloseUpload();

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QFile* m_movie;
  QByteArray m_head;
  QByteArray m_tail;
  qint64 m_position = 0;
};

class CkvVexholmYoutubeUpload : public QObject {
  Q_OBJECT
public:
  explicit CkvVexholmYoutubeUpload(QObject* parent = nullptr,
                                   CkvVideoServiceSettings settings = CkvVideoServiceSettings::Defaults());
  ~CkvVexholmYoutubeUpload() override;

  // Signs in; the reply goes to replySlot (a slot signature of this object,
  // as SLOT() gives it), or to handleCheckLoginPassword without one. Empty
  // account or password keep the stored ones.
  void Login(const QString& account, const QString& password, const char* replySlot = nullptr);
  // Signs in again with the stored account and uploads the movie.
  void Upload();
  // Stops the current request; no signal is emitted.
  void Abort();
  bool IsSignedIn() const { return !m_authToken.isEmpty(); }

  void SetMovieFile(const QString& path) { m_movieFile = path; }
  void SetSlug(const QString& slug) { m_slug = slug; }
  void SetTitle(const QString& title) { m_title = title; }
  void SetDescription(const QString& description) { m_description = description; }
  void SetKeywords(const QString& keywords) { m_keywords = keywords; }
  void SetPublic(bool isPublic) { m_public = isPublic; }
  void SetUnlisted(bool unlisted) { m_unlisted = unlisted; }

  QString GetKeywords() const { return m_keywords; }
  QString GetDeveloperTags() const { return m_developerTags; }
  QString GetWatchLink() const { return m_watchLink; }
  QString GetVideoId() const { return m_videoId; }
  const CkvVideoServiceSettings& GetSettings() const { return m_settings; }

  // The multipart head of an upload with the given boundary (CR LF lines).
  QByteArray MakeUploadHead(const QByteArray& boundary) const;
  static QByteArray MakeUploadTail(const QByteArray& boundary);
  // Three draws of a generator seeded with the time in seconds, joined in
  // reverse order of drawing.
  static QByteArray MakeBoundary();
  // The sign-in form with both values percent-encoded.
  static QByteArray MakeSignInForm(const QString& account, const QString& password);
  // The token of a sign-in reply: the text after the first "=" of its third
  // line; empty when the reply has fewer lines or the line no "=".
  static QByteArray ReadSignInToken(const QByteArray& body);
  // The watch link of an upload reply, from the watch-page address up to the
  // next "&amp"; empty when the address is missing.
  static QString FindWatchLink(const QString& body, const QString& watchAddress);

signals:
  void youtubeUploadError();
  void youtubeUploadFinish();
  void youtubeLinkAvailable();
  void youtubeLoginPasswordFailed();
  void youtubeLoginPasswordSucceeded();
  void youtubeUploadAborted();
  void youtubeUploadProgress(double percent);

private slots:
  void handleNetworkReply(QNetworkReply* reply);
  void handleUploadReply(QNetworkReply* reply);
  void handleCheckLoginPassword(QNetworkReply* reply);
  void handleAddToFavorite(QNetworkReply* reply);
  void handleAddToFavoriteReply(QNetworkReply* reply);
  void handleProgress(qint64 sent, qint64 total);

private:
  // The request's TLS settings: the system's authorities plus the configured ones.
  void ApplyTls(QNetworkRequest& request) const;
  static QByteArray HostHeader(const QUrl& address);

  QPointer<QNetworkAccessManager> m_networkManager;
  QNetworkRequest m_request;
  QPointer<QNetworkReply> m_reply;
  QString m_account;
  QString m_password;
  QString m_movieFile;
  QString m_slug;
  QString m_title;
  QString m_description;
  QString m_keywords;
  QString m_developerTags;
  bool m_public = false;
  bool m_unlisted = false;
  QByteArray m_authToken;
  QString m_watchLink;
  QString m_videoId;
  VexholmUploadFile* m_bodyDevice = nullptr;
  CkvVideoServiceSettings m_settings;
};

}  // namespace processing
}  // namespace zp
