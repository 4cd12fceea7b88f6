/*
 * Signs in to a video service with a form post, takes a token from the reply, then posts a movie
 * with its Atom description and picks the watch link out of the answer. The stages run
 * asynchronously on one network manager: a handler disconnects itself from the finished signal
 * before the next request is posted, so a reply reaches just the stage that asked for it. The
 * request, the current reply and the body device are members shared by the stages. The multipart
 * body is streamed by a device that presents head, movie file and tail as one continuous sequence.
 * Before a request with the password or the token goes out, its address is checked for https.
 */
#include "processing/CkvVexholmYoutubeUpload.h"

#include "framework/CdnSettingsFile.h"
#include "webpanel/CjsWebSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zp {
inline namespace processing {

namespace {

constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr const char* kMediaNamespace = "http://search.yahoo.com/mrss/";
// Also the prefix of the category schemes in MakeUploadHead, so a change here alters those as well
// as the yt namespace.
constexpr const char* kServiceSchemas = "http://gdata.videoservice.example/schemas/2007";
// The constructor swaps the dots for underscores before adding this to the developer tags, giving
// 3_0_0_90.
constexpr const char* kClientVersion = "3.0.0.90";

// A 98-character token of letters, digits, "-" and "_" (a setting may replace it).
constexpr const char* kDefaultDeveloperKey =
    "AI39siPtYgjmUhBel31iEl2hpChYgCfrL1spNxnyVmihA_2O76UMFxFkM_R5Kjp1vRt-1fjORS_6ilI8ihN5KXSc7Tvo_hBKqF";

// Works on UTF-8 bytes, which is sound because the bytes of a multi-byte character are all above
// the ASCII range and cannot match a case label. Quotes pass unchanged, so the result suits
// element text, not attribute values. The reserved size is a lower bound: "A & B" grows from 5
// bytes to 9.
QByteArray EscapeMarkup(const QString& text) {
  QByteArray out;
  const QByteArray utf8 = text.toUtf8();
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// QUrl keeps the scheme in lower case, so an address typed with HTTPS in capitals passes too.
bool IsHttps(const QUrl& address) { return address.isValid() && address.scheme() == QLatin1String("https"); }

// The password and the token go only to the origin they were meant for: a
// redirect is followed within the request's scheme, host and port only; one
// elsewhere is not, and the reply then ends cancelled, as a failed request.
void KeepWithinOrigin(QNetworkRequest& request) {
  // Under this policy Qt waits for redirectAllowed before following a redirect, so a reply to such
  // a request must also go through JudgeRedirects.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

// Compares with the address first requested, not the previous hop, so a chain of redirects cannot
// drift away step by step. The reply is also the context object of the connection, which therefore
// ends with it. Returns the same reply so the call can wrap post directly.
QNetworkReply* JudgeRedirects(QNetworkReply* reply) {
  const QUrl origin = reply->request().url();
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& target) {
    if (CjsIsSameOrigin(origin, target)) {
      emit reply->redirectAllowed();
      return;
    }
    // Query and user info are left out of the log because they can carry credentials.
    qWarning("Video service: a redirect to another origin was not followed: %s",
             qPrintable(target.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    reply->abort();
  });
  return reply;
}

}  // namespace

// Leaves certificateAuthorities unset, which ApplyTls takes as no additions to the default
// authorities.
CkvVideoServiceSettings CkvVideoServiceSettings::Defaults() {
  CkvVideoServiceSettings s;
  s.signInAddress = QUrl(QStringLiteral("https://accounts.videoservice.example/accounts/ClientLogin"));
  s.uploadAddress = QUrl(QStringLiteral("https://uploads.videoservice.example/feeds/api/users/default/uploads"));
  s.apiAddress = QUrl(QStringLiteral("https://gdata.videoservice.example/feeds/api/users/default/favorites"));
  s.watchAddress = QStringLiteral("http://www.videoservice.example/watch?v=");
  s.developerKey = QByteArray(kDefaultDeveloperKey);
  return s;
}

// Starts from Defaults and replaces just those values that have a non-empty entry in the
// VideoService group, so an absent or blank entry keeps its default. Addresses are not judged
// here; the https test comes right before a request is made.
CkvVideoServiceSettings CkvVideoServiceSettings::Read(const QString& organisation) {
  CkvVideoServiceSettings s = Defaults();
  const std::unique_ptr<QSettings> settings = OpenUserSettings(organisation, QStringLiteral("ADT_CONFIG"));
  settings->beginGroup(QStringLiteral("VideoService"));
  const auto url = [&](const char* key, QUrl& value) {
    const QString text = settings->value(QLatin1String(key)).toString();
    if (!text.isEmpty()) value = QUrl(text);
  };
  url("SignInAddress", s.signInAddress);
  url("UploadAddress", s.uploadAddress);
  url("ApiAddress", s.apiAddress);
  const QString watch = settings->value(QStringLiteral("WatchAddress")).toString();
  if (!watch.isEmpty()) s.watchAddress = watch;
  const QString key = settings->value(QStringLiteral("DeveloperKey")).toString();
  // Stored as bytes because it is joined straight into a raw request header.
  if (!key.isEmpty()) s.developerKey = key.toLatin1();
  s.certificateAuthorities = settings->value(QStringLiteral("CertificateAuthorities")).toString();
  return s;
}

// ---------------------------------------------------------------------------

VexholmUploadFile::VexholmUploadFile(const QString& movieFile, const QByteArray& head, const QByteArray& tail,
                                     QObject* parent)
    : QIODevice(parent), m_movie(new QFile(movieFile, this)), m_head(head), m_tail(tail) {}

VexholmUploadFile::~VexholmUploadFile() = default;

// The network layer takes the length of the body from here, so the sum must match what readData
// delivers, tail included.
qint64 VexholmUploadFile::size() const { return m_head.size() + m_movie->size() + m_tail.size(); }

// The movie is opened first, so an unreadable file makes this fail before the device itself counts
// as open. Unbuffered mode leaves the reads to readData without a second copy held in QIODevice.
bool VexholmUploadFile::OpenUpload() {
  if (!m_movie->open(QIODevice::ReadOnly)) return false;
  m_position = 0;
  return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void VexholmUploadFile::CloseUpload() {
  m_movie->close();
  close();
}

// The network layer rewinds a body it has to send again.
bool VexholmUploadFile::seek(qint64 position) {
  if (!m_movie->isOpen() || position < 0 || position > size()) return false;
  m_position = position;
  // The movie's own offset has to follow the overall one. With a head of 100 bytes and a movie of
  // 1000, position 40 puts the movie at 0, position 600 at 500, and position 1110, inside the
  // tail, at its end, 1000.
  const qint64 inMovie = std::clamp<qint64>(position - m_head.size(), 0, m_movie->size());
  if (!m_movie->seek(inMovie)) return false;
  return QIODevice::seek(position);
}

// Fills the buffer from up to three sources in one call, moving on when one runs out. With a head
// of 100 bytes, a movie of 1000 and a tail of 20, a read of 50 at position 90 takes 10 from the
// head and 40 from the movie. A read of 50 at position 1090 takes the last 10 of the movie and the
// 20 of the tail, returning 30; the next read returns 0.
qint64 VexholmUploadFile::readData(char* data, qint64 maxSize) {
  if (!m_movie->isOpen()) return -1;
  const qint64 headSize = m_head.size();
  const qint64 movieSize = m_movie->size();
  const qint64 total = headSize + movieSize + m_tail.size();
  qint64 delivered = 0;
  if (m_position < headSize && delivered < maxSize) {
    const qint64 n = std::min(headSize - m_position, maxSize - delivered);
    std::memcpy(data + delivered, m_head.constData() + m_position, size_t(n));
    delivered += n;
  }
  const qint64 afterHead = m_position + delivered;
  if (delivered < maxSize && afterHead < headSize + movieSize) {
    // Relies on the movie's file offset already matching m_position, which seek and the reads
    // before this one maintain.
    const qint64 want = std::min(m_movie->bytesAvailable(), maxSize - delivered);
    const qint64 got = want > 0 ? m_movie->read(data + delivered, want) : 0;
    if (got < 0) return -1;
    delivered += got;
  }
  const qint64 at = m_position + delivered;
  // The tail may start only when the movie has been delivered in full; a short movie read leaves
  // it for a later call.
  if (at >= headSize + movieSize && delivered < maxSize && at < total) {
    const qint64 inTail = at - headSize - movieSize;
    const qint64 n = std::min(qint64(m_tail.size()) - inTail, maxSize - delivered);
    std::memcpy(data + delivered, m_tail.constData() + inTail, size_t(n));
    delivered += n;
  }
  m_position += delivered;
  return delivered;
}

// ---------------------------------------------------------------------------

CkvVexholmYoutubeUpload::CkvVexholmYoutubeUpload(QObject* parent, CkvVideoServiceSettings settings)
    : QObject(parent),
      m_keywords(QStringLiteral("Brinmark, Zelvo Pindle, Vexholm, 3D model photo")),
      m_developerTags(QStringLiteral("Brinmark, ZelvoPindle, desktop, ") +
                      QString::fromLatin1(kClientVersion).replace(QLatin1Char('.'), QLatin1Char('_'))),
      m_settings(std::move(settings)) {}

// The manager has no parent, so it must be deleted by hand. That happens before QObject destroys
// this object's children, among them the body device a running post may still be reading.
CkvVexholmYoutubeUpload::~CkvVexholmYoutubeUpload() { delete m_networkManager.data(); }

// Percent-encoding keeps characters of the account or password from breaking up the form: a
// password a&b=c is sent as a%26b%3Dc.
QByteArray CkvVexholmYoutubeUpload::MakeSignInForm(const QString& account, const QString& password) {
  return QByteArray("Email=") + QUrl::toPercentEncoding(account) + "&Passwd=" + QUrl::toPercentEncoding(password) +
         "&service=youtube&source=Brinmark-ZelvoPindle-desktop1.0";
}

// Takes the value from the third line of the reply, whatever its key is. It cuts at the first
// equals sign, so later ones stay in the token: a third line "Auth=ab=" gives "ab=". Trimming
// drops a carriage return left by the split. Callers treat an empty result as a failed sign-in.
QByteArray CkvVexholmYoutubeUpload::ReadSignInToken(const QByteArray& body) {
  const QList<QByteArray> lines = body.split('\n');
  if (lines.size() < 3) return {};
  const QByteArray& line = lines.at(2);
  const int equals = line.indexOf('=');
  if (equals < 0) return {};
  return line.mid(equals + 1).trimmed();
}

// Cuts the link at the next escaped ampersand, so further query parameters are dropped:
// "watch?v=abc&amp;feature=x" ends after abc. The explicit test for an empty address is needed
// because indexOf finds an empty string at position 0.
QString CkvVexholmYoutubeUpload::FindWatchLink(const QString& body, const QString& watchAddress) {
  const int start = body.indexOf(watchAddress, 0, Qt::CaseSensitive);
  if (start < 0 || watchAddress.isEmpty()) return {};
  const int end = body.indexOf(QStringLiteral("&amp"), start + watchAddress.size());
  return end < 0 ? body.mid(start) : body.mid(start, end - start);
}

// Joins three 31-bit numbers in decimal without padding, which gives digits only and at most 30 of
// them, well within the 70 characters MIME allows for a boundary.
QByteArray CkvVexholmYoutubeUpload::MakeBoundary() {
  QRandomGenerator generator(quint32(QDateTime::currentSecsSinceEpoch()));
  const quint32 first = generator.generate() & 0x7fffffff;
  const quint32 second = generator.generate() & 0x7fffffff;
  const quint32 third = generator.generate() & 0x7fffffff;
  return QByteArray::number(third) + QByteArray::number(second) + QByteArray::number(first);
}

// Builds the whole first part, the Atom entry, and just the headers of the second; the movie's
// bytes must follow directly. User-supplied text goes through EscapeMarkup, since a bare ampersand
// or angle bracket would break the XML.
QByteArray CkvVexholmYoutubeUpload::MakeUploadHead(const QByteArray& boundary) const {
  QByteArray head;
  const auto line = [&head](const QByteArray& text) { head += text + "\r\n"; };
  line("--" + boundary);
  line("Content-Type: application/atom+xml; charset=UTF-8");
  line("");
  line("<?xml version=\"1.0\"?>");
  // The start tag stays open over three lines; the bracket that closes it comes with the yt
  // namespace.
  line(QByteArray("<entry xmlns=\"") + kAtomNamespace + "\"");
  line(QByteArray("xmlns:media=\"") + kMediaNamespace + "\"");
  line(QByteArray("xmlns:yt=\"") + kServiceSchemas + "\">");
  line("<media:group>");
  // Privacy and the unlisted flag further down are independent, so an entry can carry both
  // elements.
  if (!m_public) line(QByteArray("<yt:private xmlns:yt=\"") + kServiceSchemas + "\"/>");
  line("<media:title type=\"plain\">" + EscapeMarkup(m_title) + "</media:title>");
  line("<media:description type=\"plain\">");
  line(EscapeMarkup(m_description));
  line("</media:description>");
  line(QByteArray("<media:category scheme=\"") + kServiceSchemas + "/categories.cat\">People");
  line("</media:category>");
  line(QByteArray("<media:category scheme=\"") + kServiceSchemas + "/developertags.cat\">" +
       EscapeMarkup(m_developerTags));
  line("</media:category>");
  line("<media:keywords>" + EscapeMarkup(m_keywords) + "</media:keywords>");
  line("</media:group>");
  if (m_unlisted) line("<yt:accessControl action=\"list\" permission=\"denied\"/>");
  line("</entry>");
  line("--" + boundary);
  line("Content-Type: video/mpeg");
  line("Content-Transfer-Encoding: binary");
  // This empty line ends the part's headers. Without it the start of the movie would be read as
  // header text.
  line("");
  return head;
}

// The leading line break belongs to the delimiter, not to the movie, and the two dashes after the
// boundary mark the end of the multipart body.
QByteArray CkvVexholmYoutubeUpload::MakeUploadTail(const QByteArray& boundary) {
  return "\r\n--" + boundary + "--\r\n";
}

// QUrl reports -1 when the address names no port, and then none is written. An explicit port is
// kept, so port 8443 adds ":8443".
QByteArray CkvVexholmYoutubeUpload::HostHeader(const QUrl& address) {
  QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
  if (address.port() != -1) host += ':' + QByteArray::number(address.port());
  return host;
}

// Adds the configured certificates to the default authorities rather than replacing them, and
// works on a copy, so other connections of the program are unaffected. It has to run after
// m_request is assigned anew, because that assignment discards earlier TLS settings.
void CkvVexholmYoutubeUpload::ApplyTls(QNetworkRequest& request) const {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!m_settings.certificateAuthorities.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_settings.certificateAuthorities);
    QList<QSslCertificate> authorities = tls.caCertificates();
    authorities += extra;
    tls.setCaCertificates(authorities);
  }
  // Set explicitly so that a changed default configuration cannot turn off the check of the
  // server's certificate.
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
}

// Stores the credentials only when both are given; otherwise the stored pair is used, which is
// what Upload relies on. The reply goes to replySlot, or to the plain password check when that is
// null. A slot passed here must accept a QNetworkReply pointer, as the connection is made by
// signature.
void CkvVexholmYoutubeUpload::Login(const QString& account, const QString& password, const char* replySlot) {
  if (!account.isEmpty() && !password.isEmpty()) {
    m_account = account;
    m_password = password;
  }
  // Deferred deletion, because this can be called while the old manager is still delivering a
  // signal.
  if (m_networkManager) m_networkManager->deleteLater();
  m_networkManager = new QNetworkAccessManager();
  const char* slot = replySlot ? replySlot : SLOT(handleCheckLoginPassword(QNetworkReply*));
  connect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this, slot);
  if (!IsHttps(m_settings.signInAddress)) {
    // The password never travels in the clear: answer as a failed sign-in.
    qWarning("Video service: the sign-in address is not https; nothing was sent");
    m_reply = nullptr;
    // Queued, so the caller gets the failure after Login has returned, as it would with a real
    // reply.
    QMetaObject::invokeMethod(this, &CkvVexholmYoutubeUpload::youtubeLoginPasswordFailed, Qt::QueuedConnection);
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this, slot);
    return;
  }
  m_request = QNetworkRequest(m_settings.signInAddress);
  m_request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
  ApplyTls(m_request);
  KeepWithinOrigin(m_request);
  m_reply = JudgeRedirects(m_networkManager->post(m_request, MakeSignInForm(m_account, m_password)));
}

// Signs in afresh for an upload instead of reusing the token of an earlier check; the upload
// itself begins in handleNetworkReply.
void CkvVexholmYoutubeUpload::Upload() { Login(QString(), QString(), SLOT(handleNetworkReply(QNetworkReply*))); }

// Handles a sign-in made just to test the credentials. A network error and a reply without a token
// are treated alike, and both clear the stored token.
void CkvVexholmYoutubeUpload::handleCheckLoginPassword(QNetworkReply* reply) {
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleCheckLoginPassword(QNetworkReply*)));
  const QByteArray token =
      reply && reply->error() == QNetworkReply::NoError ? ReadSignInToken(reply->readAll()) : QByteArray();
  if (reply) reply->deleteLater();
  if (token.isEmpty()) {
    m_authToken.clear();
    emit youtubeLoginPasswordFailed();
  } else {
    m_authToken = token;
    emit youtubeLoginPasswordSucceeded();
  }
}

// Second stage of an upload: turns the sign-in reply into the actual post. It must disconnect
// first, since the upload uses the same manager and its finished signal would otherwise come back
// here and be read as a sign-in.
void CkvVexholmYoutubeUpload::handleNetworkReply(QNetworkReply* reply) {
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleNetworkReply(QNetworkReply*)));
  const QByteArray token =
      reply && reply->error() == QNetworkReply::NoError ? ReadSignInToken(reply->readAll()) : QByteArray();
  if (reply) reply->deleteLater();
  if (token.isEmpty()) {
    emit youtubeLoginPasswordFailed();
    return;
  }
  m_authToken = token;
  if (!IsHttps(m_settings.uploadAddress)) {
    // The token never travels in the clear.
    qWarning("Video service: the upload address is not https; nothing was sent");
    m_watchLink.clear();
    emit youtubeUploadError();
    return;
  }

  // One boundary serves the Content-Type header, the head and the tail; if they differed, the
  // server could not split the body.
  const QByteArray boundary = MakeBoundary();
  // A fresh request drops the form content type and other settings left from the sign-in.
  m_request = QNetworkRequest(m_settings.uploadAddress);
  m_request.setRawHeader("Host", HostHeader(m_settings.uploadAddress));
  m_request.setRawHeader("Authorization", "GoogleLogin auth=" + m_authToken);
  m_request.setRawHeader("GData-Version", "2");
  m_request.setRawHeader("X-GData-Key", "key=" + m_settings.developerKey);
  m_request.setRawHeader("Slug", m_slug.toUtf8());
  m_request.setRawHeader("Content-Type", "multipart/related; boundary=\"" + boundary + "\"");
  m_request.setRawHeader("Connection", "close");
  ApplyTls(m_request);

  // Abort leaves its body device in place, so one may still be here from an earlier upload.
  if (m_bodyDevice) m_bodyDevice->deleteLater();
  m_bodyDevice = new VexholmUploadFile(m_movieFile, MakeUploadHead(boundary), MakeUploadTail(boundary), this);
  if (!m_bodyDevice->OpenUpload()) {
    // A movie that cannot be read ends the upload here rather than posting
    // a body the network layer cannot read.
    qWarning("Video service: the movie %s cannot be read", qPrintable(m_movieFile));
    m_bodyDevice->deleteLater();
    m_bodyDevice = nullptr;
    m_watchLink.clear();
    emit youtubeUploadError();
    return;
  }
  KeepWithinOrigin(m_request);
  // Qt reads the device while sending and does not take ownership, so it must stay alive until the
  // reply has finished; handleUploadReply then releases it.
  m_reply = JudgeRedirects(m_networkManager->post(m_request, m_bodyDevice));
  connect(m_reply.data(), &QNetworkReply::uploadProgress, this, &CkvVexholmYoutubeUpload::handleProgress);
  connect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this, SLOT(handleUploadReply(QNetworkReply*)));
}

// Qt gives a total of -1 when the size is unknown and can report 0 of 0, so both are skipped
// before the division. Sending 256 of 1024 bytes reports 25.0.
void CkvVexholmYoutubeUpload::handleProgress(qint64 sent, qint64 total) {
  if (!m_reply || total <= 0) return;
  const double percent = double(sent) * 100.0 / double(total);
  emit youtubeUploadProgress(percent);
  // Closing the device makes the finish signal a single event, as a further report at 100 percent
  // finds it closed. Finish means the bytes are sent; the link is not known until
  // handleUploadReply runs.
  if (percent >= 100.0 && m_bodyDevice && m_bodyDevice->isOpen()) {
    m_bodyDevice->CloseUpload();
    emit youtubeUploadFinish();
  }
}

// Decides the outcome from the server's answer. Success needs both an error-free reply and a watch
// link in its body; anything else clears the link, so none from an earlier upload remains.
void CkvVexholmYoutubeUpload::handleUploadReply(QNetworkReply* reply) {
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleUploadReply(QNetworkReply*)));
  if (m_reply)
    disconnect(m_reply.data(), &QNetworkReply::uploadProgress, this, &CkvVexholmYoutubeUpload::handleProgress);
  if (!reply) return;
  if (reply->error() != QNetworkReply::NoError) {
    m_watchLink.clear();
    emit youtubeUploadError();
  } else {
    const QString body = QString::fromUtf8(reply->readAll());
    m_watchLink = FindWatchLink(body, m_settings.watchAddress);
    if (m_watchLink.isEmpty()) {
      // A reply without the watch-page address gives no link to open.
      m_videoId.clear();
      emit youtubeUploadError();
    } else {
      // The link begins with the watch address, so what follows that prefix is the id:
      // "watch?v=abc" leaves abc. handleAddToFavorite uses it later.
      m_videoId = m_watchLink.mid(m_settings.watchAddress.size());
      emit youtubeLinkAvailable();
    }
  }
  reply->deleteLater();
  if (m_reply == reply) m_reply = nullptr;
  if (m_bodyDevice) {
    m_bodyDevice->deleteLater();
    m_bodyDevice = nullptr;
  }
}

// Disconnects before aborting because abort emits finished, which would run handleUploadReply and
// report the cancelled upload as an error. Does nothing when no reply is pending.
void CkvVexholmYoutubeUpload::Abort() {
  if (!m_reply) return;
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleUploadReply(QNetworkReply*)));
  disconnect(m_reply.data(), &QNetworkReply::uploadProgress, this, &CkvVexholmYoutubeUpload::handleProgress);
  QNetworkReply* reply = m_reply.data();
  // Cleared before abort, so code run by the signals it emits no longer sees a current reply.
  m_reply = nullptr;
  reply->abort();
  reply->close();
  reply->deleteLater();
}

// Expects a sign-in reply, so it fits as the replySlot of Login, and needs m_videoId from a
// completed upload. Its token is used for this request alone and m_authToken stays as it was.
// Failures end quietly, with no signal.
void CkvVexholmYoutubeUpload::handleAddToFavorite(QNetworkReply* reply) {
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleAddToFavorite(QNetworkReply*)));
  const QByteArray token =
      reply && reply->error() == QNetworkReply::NoError ? ReadSignInToken(reply->readAll()) : QByteArray();
  if (reply) reply->deleteLater();
  if (token.isEmpty() || !m_networkManager || !IsHttps(m_settings.apiAddress)) return;
  const QByteArray body = QByteArray("<?xml version=\"1.0\"?>\r\n<entry xmlns=\"") + kAtomNamespace + "\">\r\n<id>" +
                          EscapeMarkup(m_videoId) + "</id>\r\n</entry>\r\n";
  m_request = QNetworkRequest(m_settings.apiAddress);
  m_request.setRawHeader("Host", HostHeader(m_settings.apiAddress));
  m_request.setRawHeader("Authorization", "GoogleLogin auth=" + token);
  m_request.setRawHeader("GData-Version", "2");
  m_request.setRawHeader("X-GData-Key", "key=" + m_settings.developerKey);
  m_request.setRawHeader("Content-Type", "application/atom+xml");
  // The body is already UTF-8, so its size is the byte count the header needs, not a count of
  // characters.
  m_request.setRawHeader("Content-Length", QByteArray::number(body.size()));
  ApplyTls(m_request);
  KeepWithinOrigin(m_request);
  m_reply = JudgeRedirects(m_networkManager->post(m_request, body));
  connect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
          SLOT(handleAddToFavoriteReply(QNetworkReply*)));
}

// The server's answer is not examined; this just disconnects and releases the reply.
void CkvVexholmYoutubeUpload::handleAddToFavoriteReply(QNetworkReply* reply) {
  if (m_networkManager)
    disconnect(m_networkManager.data(), SIGNAL(finished(QNetworkReply*)), this,
               SLOT(handleAddToFavoriteReply(QNetworkReply*)));
  if (reply) reply->deleteLater();
}

}  // namespace processing
}  // namespace zp
