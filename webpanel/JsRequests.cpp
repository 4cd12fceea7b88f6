// The synchronous request layer of the bridge: senders, downloads with
// retries, the proxy of each request, percent encoding, and the JSON and XML
// readers of replies.
#include "webpanel/CjsApplicationProxy.h"
#include "webpanel/CjsDownloadFile.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <memory>

namespace zp {
inline namespace webpanel {

QNetworkRequest jsinterop::MakeRequest(const QUrl& url) const {
  QNetworkRequest request(CjsSecureUrl(url, m_settings.allowPlainLoopback));
  return request;
}

void jsinterop::AddBridgeHeaders(QNetworkRequest& request, bool secure) const {
  request.setRawHeader("X-AFC", m_settings.applicationCode.toUtf8());
  request.setRawHeader("X-Session", m_sessionId.toUtf8());
  if (secure) request.setRawHeader("X-Secure-Session", m_secureSessionId.toUtf8());
}

QString jsinterop::ReplyText(const QByteArray& body) {
  return QString::fromLatin1(body.constData(), static_cast<qsizetype>(qstrnlen(body.constData(), body.size())));
}

// The reason a limit's refusal gives: its XML error's message, its JSON
// error, else its text.
static QString LimitReason(const QByteArray& body) {
  const QString text = QString::fromUtf8(body);
  QString reason = jsinterop::GetXmlValue(text, QStringLiteral("Message"), 0);
  if (reason.isEmpty()) reason = jsinterop::JsonValue(text, QStringLiteral("ERROR"));
  if (reason.isEmpty() && !text.trimmed().startsWith(QLatin1Char('<')) && !text.trimmed().startsWith(QLatin1Char('{')))
    reason = text.trimmed().left(300);
  return reason.isEmpty() ? QStringLiteral("Too Many Requests") : reason;
}

// The status line came, but the connection or the transfer failed before the
// body ended (closed early, a broken chunk): what was read is not the reply.
static bool JsReplyCut(const QNetworkReply& reply) {
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
  const int error = reply.error();
  return (error > QNetworkReply::NoError && error < QNetworkReply::UnknownNetworkError &&
          error != QNetworkReply::OperationCanceledError && error != QNetworkReply::TooManyRedirectsError &&
          error != QNetworkReply::InsecureRedirectError) ||
         error == QNetworkReply::UnknownNetworkError ||
         (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure &&
          error != QNetworkReply::ProtocolInvalidOperationError);
}

jsinterop::Reply jsinterop::Exchange(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                                     bool toDownload) {
  Reply result;
  m_limitRefusal.clear();
  m_requestFailure.clear();
  m_requestFailedAtProxy = false;
  // Re-checked here: a caller-prepared request passes the same transport rule.
  const QUrl url = CjsSecureUrl(request.url(), m_settings.allowPlainLoopback);
  if (!url.isValid()) return result;
  request.setUrl(url);
  // Redirects are followed here, each with a request of its own: one to
  // another origin would carry the session and authorisation headers there,
  // and a reply that follows a redirect itself may keep the redirect's body
  // ahead of the target's.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  auto manager = std::make_unique<QNetworkAccessManager>();
  ApplyProxy(manager.get());
  const bool credentials = request.hasRawHeader("X-Session") || request.hasRawHeader("X-Secure-Session") ||
                           request.hasRawHeader("Authorization") || request.hasRawHeader("X-AFC");
  constexpr int kMaxRedirects = 50;
  QByteArray currentVerb = verb, currentBody = body;
  int refusedRedirect = 0;
  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = nullptr;
  for (int hop = 0;; ++hop) {
    reply = manager->sendCustomRequest(request, currentVerb, currentBody);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::max<qint64>(0, m_requestTimeout - clock.elapsed())));
    if (!reply->isFinished()) loop.exec();
    if (!reply->isFinished() || JsReplyCut(*reply) || hop == kMaxRedirects) break;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if ((status != 301 && status != 302 && status != 303 && status != 307 && status != 308) || !location.isValid())
      break;
    const QUrl from = request.url();
    const QUrl target = from.resolved(location.toUrl());
    if (!(CjsIsSameOrigin(from, target) ||
          (!credentials && CjsSecureUrl(target, m_settings.allowPlainLoopback) == target &&
           !(from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && target.scheme() != u"https")))) {
      refusedRedirect = status;
      Log(QStringLiteral("Redirect not followed from ") + from.toDisplayString(QUrl::RemoveQuery) +
          QStringLiteral(" to another origin: ") + target.toDisplayString(QUrl::RemoveQuery));
      break;
    }
    // A 303, or a 301 or 302 of a form, is fetched; 307 and 308 repeat the request.
    if (status == 303 || ((status == 301 || status == 302) && currentVerb == "POST")) {
      currentVerb = "GET";
      currentBody.clear();
    }
    request.setUrl(target);
    reply->deleteLater();
  }
  if (refusedRedirect) {
    // Answered with the redirect itself, its body dropped.
    result.answered = true;
    result.status = refusedRedirect;
    if (toDownload)
      finishedDownload(reply);
    else
      finishedSlot(reply);
    m_replyStatus = refusedRedirect;
  } else if (reply->isFinished() && !JsReplyCut(*reply)) {
    result.answered = true;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = code.isValid() ? code.toInt() : 0;
    result.body = reply->readAll();
    if (result.status == 429) m_limitRefusal = LimitReason(result.body);
    // No status: the request did not get through (the proxy among the causes).
    if (!code.isValid()) {
      m_requestFailure = m_lastTransportError = CjsTransferFailure(*reply, manager->proxy());
      m_requestFailedAtProxy = CjsFailedAtProxy(*reply, manager->proxy());
    }
    if (toDownload)
      finishedDownload(reply);
    else
      finishedSlot(reply);
  } else if (reply->isFinished()) {
    // A body that ended before its announced end is no answer: its bytes are
    // a part of a reply only.
    Log(QStringLiteral("Reply cut before its end: ") + request.url().toDisplayString(QUrl::RemoveQuery) +
        QStringLiteral(" (") + reply->errorString() + QLatin1Char(')'));
    m_requestFailure = CjsTransferFailure(*reply, manager->proxy());
    m_requestFailedAtProxy = CjsFailedAtProxy(*reply, manager->proxy());
  } else {
    reply->abort();
    m_requestFailure = m_lastTransportError =
        QStringLiteral("no answer within %1 seconds").arg(m_requestTimeout / 1000);
  }
  reply->deleteLater();
  manager.release()->deleteLater();
  return result;
}

void jsinterop::finishedSlot(QNetworkReply* reply) {
  if (!reply) return;
  const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  m_replyStatus = code.isValid() ? code.toInt() : 0;
  m_replyText.clear();  // the body belongs to the sender that waits for it
}

void jsinterop::finishedDownload(QNetworkReply* reply) {
  if (!reply) return;
  const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  m_replyStatus = code.isValid() ? code.toInt() : 0;
  m_downloadBuffer.clear();
}

static QByteArray JsVerbOf(int method) {
  if (method == 0) return QByteArrayLiteral("GET");
  if (method == 2) return QByteArrayLiteral("POST");
  return QByteArray();
}

bool jsinterop::HttpGet(const QString& url, QString& reply, int& status, bool withHeaders, int method,
                        const QByteArray& body) {
  LogRequest(url, method, body);
  const QUrl parsed = QUrl::fromEncoded(url.toLatin1(), QUrl::TolerantMode);
  if (!parsed.isValid() || !CjsSecureUrl(parsed, m_settings.allowPlainLoopback).isValid()) return false;
  const QByteArray verb = JsVerbOf(method);
  if (verb.isEmpty()) {
    reply.clear();
    status = -1;
    return false;
  }
  QNetworkRequest request = MakeRequest(parsed);
  if (withHeaders) AddBridgeHeaders(request, false);
  const Reply r = Exchange(request, verb, method == 2 ? body : QByteArray(), false);
  reply = r.answered ? ReplyText(r.body) : QString();
  status = r.answered ? r.status : -1;
  return r.answered;
}

bool jsinterop::HttpPostAuthorized(const QString& url, QString& reply, int& status, const QString& authorization,
                                   int method, const QByteArray& body) {
  LogRequest(url, method, body);
  const QByteArray verb = JsVerbOf(method);
  const QUrl parsed = QUrl::fromUserInput(url);
  if (verb.isEmpty() || !CjsSecureUrl(parsed, m_settings.allowPlainLoopback).isValid()) {
    reply.clear();
    status = -1;
    return false;
  }
  QNetworkRequest request = MakeRequest(parsed);
  request.setRawHeader("Authorization", authorization.toLocal8Bit());
  const Reply r = Exchange(request, verb, method == 2 ? body : QByteArray(), false);
  reply = r.answered ? ReplyText(r.body) : QString();
  status = r.answered ? r.status : -1;
  return r.answered;
}

bool jsinterop::SendRequest(const QString& url, QString& reply, int& status, bool withHeaders, bool secure,
                            const QString& method, const QUrl& form) {
  QString target = url;
  // Plain loopback stays plain only where the settings allow it (tests).
  const bool plainLoopback = CjsSecureUrl(QUrl::fromUserInput(url), m_settings.allowPlainLoopback).scheme() == u"http";
  if (secure && !plainLoopback && !target.contains(QStringLiteral("https:"), Qt::CaseInsensitive))
    target.replace(QStringLiteral("http:"), QStringLiteral("https:"), Qt::CaseInsensitive);
  QNetworkRequest request = MakeRequest(QUrl::fromUserInput(target));
  if (withHeaders) AddBridgeHeaders(request, false);
  if (secure) request.setRawHeader("X-Secure-Session", m_secureSessionId.toUtf8());
  const QString name = method.toUpper();
  QByteArray body;
  if (name == u"POST" || name == u"PUT") body = form.query(QUrl::FullyEncoded).toLatin1();
  reply.clear();
  status = -1;
  if (name != u"GET" && name != u"POST" && name != u"PUT") return true;
  const Reply r = Exchange(request, name.toLatin1(), body, false);
  if (r.answered) {
    reply = ReplyText(r.body);
    status = r.status;
  }
  return true;
}

bool jsinterop::SendPreparedRequest(QString& reply, int& status, int method, const QNetworkRequest& request,
                                    const QByteArray& body) {
  reply.clear();
  status = -1;
  const QByteArray verb = JsVerbOf(method);
  if (verb.isEmpty()) return true;
  const Reply r = Exchange(request, verb, method == 2 ? body : QByteArray(), false);
  if (r.answered) {
    reply = ReplyText(r.body);
    status = r.status;
  }
  return true;
}

QString jsinterop::DownloadReplyFailure(bool answered, int status) const {
  if (answered && status > 0)
    return QCoreApplication::translate("jsinterop", "the service answered with the status %1").arg(status);
  return QCoreApplication::translate("jsinterop", "the service did not answer: %1")
      .arg(m_requestFailure.isEmpty() ? QCoreApplication::translate("jsinterop", "its reply ended too early")
                                      : m_requestFailure);
}

bool jsinterop::DownloadFile(const QString& url, const QString& filePath, int retries) {
  int wait = 5000;
  m_downloadFailure.clear();
  while (retries >= 0) {
    int lastStatus = -1;
    QByteArray bytes;
    const QUrl parsed = QUrl::fromEncoded(url.toLatin1(), QUrl::TolerantMode);
    if (parsed.isValid() && CjsIsWebUrl(parsed)) {
      QNetworkRequest request = MakeRequest(parsed);
      request.setRawHeader("Cache-Control", "no-cache");
      const Reply r = Exchange(request, "GET", QByteArray(), true);
      lastStatus = r.answered ? r.status : -1;
      bytes = r.body;
      if (!r.answered || lastStatus != 200) m_downloadFailure = DownloadReplyFailure(r.answered, lastStatus);
    } else {
      m_downloadFailure = url.isEmpty() ? QCoreApplication::translate("jsinterop", "the service gave no link to it")
                                        : QCoreApplication::translate("jsinterop",
                                                                      "the service gave a link that "
                                                                      "cannot be downloaded");
    }
    if (lastStatus == 200) {
      QString written;
      if (CjsWriteDownload(filePath, bytes, &written)) {
        m_downloadFailure.clear();
        Log(QStringLiteral("DownloadFile Successful- downloadURL:") + url);
        return true;
      }
      m_downloadFailure = QCoreApplication::translate("jsinterop", "it could not be written: %1")
                              .arg(written.isEmpty() ? QDir::toNativeSeparators(filePath) : written);
    }
    m_waitClock->Wait(wait);
    --retries;
    Log(QStringLiteral("DownloadFile Failed- downloadURL:") + url + QStringLiteral(" Status Code: ") +
        QString::number(lastStatus));
    wait *= 2;
  }
  return false;
}

bool jsinterop::ServiceAnswersThroughProxy(QString* why) {
  m_lastTransportError.clear();
  QString reply;
  int status = -1;
  const bool answered = HttpGet(m_settings.siteHost + QLatin1Char('/'), reply, status, false, 0, QByteArray());
  if (answered && status > 0) return true;
  if (why) *why = m_lastTransportError.isEmpty() ? QStringLiteral("the service did not answer") : m_lastTransportError;
  return false;
}

void jsinterop::ApplyProxy(QNetworkAccessManager* manager) {
  QNetworkProxy proxy;
  if (CjsApplicationProxyFor(CurrentPreferences(), proxy)) manager->setProxy(proxy);
}

bool jsinterop::CheckInternetQuickly(bool) {
  if (const std::optional<bool> forced = CjsInternetStatus::Override()) return *forced;
  // A service on this machine (the hosts set to a loopback address) needs no
  // network interface; nor does a proxy on it, the only host connected to
  // when one is set.
  const CdnPreferences preferences = CurrentPreferences();
  const QString host =
      preferences.GetProxyServer() ? preferences.GetProxyServerAddress().ToQString() : QUrl(m_settings.apiHost).host();
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback()) return true;
  return CjsInternetStatus::IsConnected();
}

QString jsinterop::PercentEncode(const QString& text) {
  static const char* hex = "0123456789ABCDEF";
  QString out;
  for (unsigned char c : text.toUtf8()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += QLatin1Char(static_cast<char>(c));
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 15]);
    }
  }
  return out;
}

// ---- JSON replies: parsed, never evaluated ----

namespace {
bool JsWalkPath(const QString& reply, const QString& path, QJsonValue& out) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || doc.isNull()) return false;
  QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
  if (!path.isEmpty()) {
    for (const QString& step : path.split(QLatin1Char('.'))) {
      if (value.isNull() || value.isUndefined()) return false;
      value = value.isObject() ? value.toObject().value(step) : QJsonValue(QJsonValue::Undefined);
    }
  }
  if (value.isNull()) return false;
  out = value;
  return true;
}

QString JsTextOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array: {
      QStringList parts;
      for (const QJsonValue& v : value.toArray())
        parts << JsTextOf(v);
      return parts.join(QLatin1Char(','));
    }
    case QJsonValue::Object: return QStringLiteral("[object Object]");
    default: return QString();
  }
}

QStringList JsArrayField(const QJsonValue& value, const QString& field) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& element : value.toArray())
    out << (element.isObject() ? JsTextOf(element.toObject().value(field)) : QString());
  return out;
}
}  // namespace

QString jsinterop::JsonValue(const QString& reply, const QString& path) {
  QJsonValue value;
  return JsWalkPath(reply, path, value) ? JsTextOf(value) : QString();
}

QStringList jsinterop::JsonPathArrayField(const QString& reply, const QString& path, const QString& field) {
  QJsonValue value;
  return JsWalkPath(reply, path, value) ? JsArrayField(value, field) : QStringList();
}

QString jsinterop::JsonLookup(const QString& reply, const QString& path, const QString& keyField, const QString& wanted,
                              const QString& valueField) {
  QJsonValue value;
  if (!JsWalkPath(reply, path, value) || !value.isArray()) return QString();
  QString result;
  for (const QJsonValue& element : value.toArray()) {
    const QJsonObject obj = element.toObject();
    if (JsTextOf(obj.value(keyField)).contains(wanted)) result = JsTextOf(obj.value(valueField));
  }
  return result;
}

QStringList jsinterop::JsonArrayField(const QString& reply, const QString& field) {
  return JsonPathArrayField(reply, QString(), field);
}

// ---- XML replies ----

namespace {
// Values (text of the first child) of every element named tag, in document
// order; false when the reply is not a well-formed document.
bool JsXmlValues(const QString& reply, const QString& tag, QStringList& values) {
  QXmlStreamReader xml(reply);
  bool any = false;
  bool pending = false;  // the inner walk stopped on a token not yet looked at
  while (!xml.atEnd()) {
    if (!pending) xml.readNext();
    pending = false;
    if (xml.isStartElement()) any = true;
    if (!xml.isStartElement() || xml.name() != tag) continue;
    QString text;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isCharacters()) {
        text += xml.text();
        continue;
      }
      if (xml.isComment() && text.isEmpty()) text = xml.text().toString();
      pending = xml.isStartElement();
      break;
    }
    values << text;
  }
  return any && !xml.hasError();
}
}  // namespace

QString jsinterop::GetXmlValue(const QString& reply, const QString& tag, int index) {
  QStringList values;
  if (!JsXmlValues(reply, tag, values) || index < 0 || values.size() <= index) return QString();
  return values[index];
}

bool jsinterop::HasXmlElement(const QString& reply, const QString& tag) {
  QStringList values;
  return JsXmlValues(reply, tag, values) && !values.isEmpty();
}

}  // namespace webpanel
}  // namespace zp
