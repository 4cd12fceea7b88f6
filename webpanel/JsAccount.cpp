// Account and sign-in: the outside sign-in program, the session file, the
// member record, the account form and the avatar, sign-out.
#include "webpanel/Analytics.h"
#include "webpanel/CjsLoopbackRedirect.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTextStream>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkRequest>

#include <utility>

namespace zp {
inline namespace webpanel {

namespace {
// How long the premium page's one-time address waits for the browser.
constexpr int kPremiumHopLifetimeMs = 120000;
}  // namespace

// The sign-in page always goes over https (plain only to loopback where the
// settings allow it, for tests).
static QString JsForceHttps(QString url, bool allowPlainLoopback) {
  if (CjsSecureUrl(QUrl::fromUserInput(url), allowPlainLoopback).scheme() == u"http") return url;
  if (!url.contains(QStringLiteral("https:"), Qt::CaseInsensitive))
    url.replace(QStringLiteral("http:"), QStringLiteral("https:"), Qt::CaseInsensitive);
  return url;
}

void jsinterop::openLoginWindow() {
  // The sign-in program leaves the session in the private folder: without
  // one the user would sign in for nothing, and be asked again and again.
  QString folder, reason;
  if (!CanKeepSignIn(&folder, &reason)) {
    ReportSignInNotKept(folder, reason);
    return;
  }
  // Out of the service's reach the sign-in page cannot load: the panel's page
  // says so at once instead.
  if (QString why; !CjsServiceAnswers(*this, &why)) {
    Log(QStringLiteral("Sign-in not started: the service cannot be reached"));
    if (m_panel) RunScript(QStringLiteral("HandleMessage('msgSignInOffline');"));
    // Through the proxy the preferences set: said with the proxy's failure.
    if (!why.isEmpty()) {
      m_signInFailure = QCoreApplication::translate("jsinterop",
                                                    "the sign-in page could not be reached (%1); check the proxy "
                                                    "settings")
                            .arg(why);
      Log(QStringLiteral("Sign-in not started: ") + m_signInFailure);
      if (m_signInFailed) m_signInFailed();
    }
    return;
  }
  const QString page = JsForceHttps(
      m_settings.siteHost + QStringLiteral("/TokenAPI/login.cfm?afc=") + PercentEncode(m_settings.applicationCode) +
          QStringLiteral("&mid=") + PercentEncode(m_settings.clientGuid) + QStringLiteral("&secure=1&display=mobile"),
      m_settings.allowPlainLoopback);
  const CdnPreferences prefs = m_preferences ? m_preferences() : CdnPreferences();
  // The proxy password travels on standard input: arguments are visible to
  // every user of the machine. The ninth argument stays, empty.
  const QStringList arguments{QStringLiteral("Zelvo Pindle"),
                              page,
                              prefs.GetProxyAutomaticDetection() ? QStringLiteral("1") : QStringLiteral("0"),
                              prefs.GetProxyServer() ? QStringLiteral("1") : QStringLiteral("0"),
                              prefs.GetProxyAuthentication() ? QStringLiteral("1") : QStringLiteral("0"),
                              prefs.GetProxyServerAddress().ToQString(),
                              QString::number(prefs.GetProxyServerPort()),
                              prefs.GetProxyLogin().ToQString(),
                              QString()};
  QProcess process;
  process.setProgram(m_programFolder + QStringLiteral("/CobaltinePackage/CobaltineSignIn"));
  process.setArguments(arguments);
  // The program leaves the session where this bridge reads it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kSignInFolderVariable), folder);
  process.setProcessEnvironment(environment);
  process.start();
  if (process.waitForStarted()) {
    process.write(prefs.GetProxyPasswd().ToQString().toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // The program could not leave the session: the folder failed meanwhile,
    // or the file could not be written there (the program says why).
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == kSignInNotKeptExit) {
      if (CanKeepSignIn(&folder, &reason)) {
        const QStringList said = QString::fromLocal8Bit(process.readAllStandardError())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .filter(QStringLiteral("CobaltineSignIn: "));
        reason = said.isEmpty() ? QStringLiteral("the sign-in window could not leave the session there")
                                : said.last().mid(said.last().indexOf(QStringLiteral(": ")) + 2);
      }
      ReportSignInNotKept(folder, reason);
    }
  }
  LoadSession(true);
}

void jsinterop::LoadSession(bool afterSignIn) {
  if (m_sessionFile.isEmpty() || !QFile::exists(m_sessionFile)) return;
  QFile file(m_sessionFile);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QStringList words =
        QString::fromUtf8(file.read(64 * 1024)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    m_sessionId = words.value(0);
    m_secureSessionId = words.value(1);
    m_sessionEndReason.clear();
    file.close();
  }
  if (m_sessionId.isEmpty()) return;
  m_lastTransportError.clear();
  if (DoQueryMemberInfo()) {
    m_signInFailure.clear();
    emit signalSignedIn();
    if (m_allowAnalytics) QtAnalytics::GetInstance()->LogEvent("app.command", "Authenticate", "", false);
    return;
  }
  // A kept session the service could not be reached to confirm at the start
  // is said as after a sign-in; one it answered for (ended) needs no reason.
  if (!afterSignIn && m_lastTransportError.isEmpty()) return;
  // The session came, but the service did not confirm it: said, with why.
  m_signInFailure = m_lastTransportError.isEmpty()
                        ? QCoreApplication::translate("jsinterop", "the service did not confirm the sign-in")
                        : QCoreApplication::translate("jsinterop",
                                                      "the service could not be reached to confirm it (%1); check "
                                                      "the proxy settings")
                              .arg(m_lastTransportError);
  Log(QStringLiteral("Sign-in not confirmed: ") + m_signInFailure);
  if (m_signInFailed) m_signInFailed();
}

bool jsinterop::DoQueryMemberInfo() {
  QString reply;
  int status = -1;
  HttpGet(m_settings.siteHost + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray());
  if (reply.isEmpty() || status != 200) return false;
  m_accountName = JsonValue(reply, QStringLiteral("MEMBERNAME"));
  m_premium = GetSubscriptions();
  RunScript(QStringLiteral("window.location.reload();"));
  RunScript(QStringLiteral("SetMemberName('") + ScriptString(m_accountName) + QStringLiteral("');"));
  m_accountEmail = JsonValue(reply, QStringLiteral("EMAIL"));
  m_memberId = JsonValue(reply, QStringLiteral("MEMBERID"));
  DeleteAssetsLeftAtSessionEnd();
  return true;
}

void jsinterop::CheckSessionAfterRefusal(int status) {
  if (status != 401 || m_sessionId.isEmpty()) return;
  // A refusal may have other reasons (a refused value, the application's
  // code): only a refused member query says that the session is unknown.
  const QString session = m_sessionId;
  QString reply;
  int memberStatus = -1;
  HttpGet(m_settings.siteHost + QStringLiteral("/API/v1/Member"), reply, memberStatus, true, 0, QByteArray());
  if (memberStatus != 401 || m_sessionId != session) return;
  Log(QStringLiteral("The service no longer knows the session: signed out"));
  ForgetSession();
  m_sessionEndReason = JsonValue(reply, QStringLiteral("ERROR"));
  // Not signed out here: the page says that the service ended the sign-in.
  RunScript(QStringLiteral("LogoutDone(true);"));
}

bool jsinterop::ConfirmSession() {
  CheckSessionAfterRefusal(401);
  return IsSignedIn();
}

void jsinterop::ForgetSession() {
  m_sessionId.clear();
  m_secureSessionId.clear();
  m_accountName.clear();
  m_accountEmail.clear();
  m_premium = false;
}

// The client attaches no sign-in view: nothing to read.
void jsinterop::finishLoading(bool) {}

QString jsinterop::avatarOpenPictureDialog() {
  if (!m_panel) {
    qWarning("jsinterop: no web panel installed; no picture dialog");
    return QString();
  }
  m_chosenAvatar =
      m_panel->ChooseOpenFile(tr("Open Document"), QDir::currentPath(),
                              tr("*.jpg (*.jpg);;*.jpeg (*.jpeg);;*.gif (*.gif);;*.bmp (*.bmp);;*.png (*.png)"));
  return m_chosenAvatar;
}

void jsinterop::DoSaveAccountInformation(QString memberName, QString password, QString email, QString location,
                                         QString description, QString twitter, QString facebook, QString personal,
                                         QString newsletters, QString avatarImage) {
  QStringList fields;
  auto add = [&](const char* key, const QString& value) {
    if (!value.isEmpty()) fields << QLatin1String(key) + QLatin1Char('=') + PercentEncode(value);
  };
  // Every value is encoded, not only the location: "&" or "="
  // in a description would otherwise start a new field.
  add("username", memberName);
  add("password", password);
  add("emailaddress", email);
  add("description", description);
  add("location", location);
  add("twitterlink", twitter);
  add("facebooklink", facebook);
  add("personallink", personal);
  add("newsletters", newsletters);
  QUrl form;
  form.setQuery(fields.join(QLatin1Char('&')), QUrl::TolerantMode);
  RunScript(QStringLiteral("ShowProgressBar();"));
  RunScript(QStringLiteral("UpdateUploadDialog('started');"));
  QString reply;
  int status = -1;
  SendRequest(m_settings.siteHost + QStringLiteral("/API/v1/Member"), reply, status, true, true, QStringLiteral("PUT"),
              form);
  bool done = status == 200;
  // The service keeps the name it took: the page's header shows it from now on.
  if (done && !memberName.isEmpty()) {
    m_accountName = memberName;
    RunScript(QStringLiteral("SetMemberName('") + ScriptString(m_accountName) + QStringLiteral("');"));
  }
  if (done && !avatarImage.isEmpty()) {
    // Only the picture the user chose in the dialog is sent; a page cannot
    // name another local file.
    done = !m_chosenAvatar.isEmpty() && QFileInfo(avatarImage) == QFileInfo(m_chosenAvatar) &&
           UploadAvatar(m_chosenAvatar);
  }
  const QString refusal = done ? QString() : m_limitRefusal;
  RunScript(done ? QStringLiteral("UpdateUploadDialog('done');") : QStringLiteral("UpdateUploadDialog('failed');"));
  if (!refusal.isEmpty()) SayLimitRefusal(refusal);
}

bool jsinterop::UploadAvatar(const QString& picturePath) {
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  const QString address = m_settings.uploadUrl + QStringLiteral("?guid=") + guid + QStringLiteral("&stgfile=") + guid;
  QFile file(picturePath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray body = MultipartBody("name", "application", file.readAll());
  QNetworkRequest request(QUrl::fromUserInput(address));
  SetMultipartHeaders(request, body);
  // The upload service takes a member's upload only with its session.
  AddBridgeHeaders(request, false);
  QString reply;
  int status = -1;
  SendPreparedRequest(reply, status, 2, request, body);
  QString uploadId;
  if (!reply.isEmpty() && status == 200) {
    QString text = reply;
    text.remove(QStringLiteral("Upload Completed\nUploadID="));
    text.replace(QStringLiteral("\nUploadServer="), QStringLiteral(":"));
    uploadId = text.section(QLatin1Char(':'), 0, 0);
  }
  // A picture the service refused for a member's limit is attached to nothing.
  if (uploadId.isEmpty() && !m_limitRefusal.isEmpty()) return false;
  QUrl form;
  form.setQuery(QStringLiteral("uploadid=") + PercentEncode(uploadId) + QStringLiteral("&uploadserver=") +
                    PercentEncode(GetUploadServer()),
                QUrl::TolerantMode);
  SendRequest(m_settings.siteHost + QStringLiteral("/API/v1/Member/Avatar"), reply, status, true, true,
              QStringLiteral("PUT"), form);
  return status == 200;
}

void jsinterop::DoLogout() {
  // The service ends the session too, so that the old one opens nothing and
  // the next sign-in gets a new one; here the sign-out happens whatever it
  // answers. A session it no longer knows (401) is ended as well.
  bool reached = true;
  if (!m_sessionId.isEmpty()) {
    QString reply;
    int status = -1;
    SendRequest(m_settings.siteHost + QStringLiteral("/TokenAPI/logout.cfm"), reply, status, true, false,
                QStringLiteral("POST"), QUrl());
    reached = status == 200 || status == 401;
    if (!reached)
      Log(QStringLiteral("Sign-out: the service could not be reached to end the session (status ") +
          QString::number(status) + QLatin1Char(')'));
  }
  // A session the service did not hear the end of is ended there once it
  // answers again (CjsServiceAnswers, and before the next sign-in), so that
  // it opens nothing and the next sign-in gets a new one.
  if (!reached) {
    m_unendedSession = m_sessionId;
    m_unendedSecureSession = m_secureSessionId;
  } else {
    EndUnendedSession();
  }
  ForgetSession();
  if (!m_sessionFile.isEmpty() && QFile::exists(m_sessionFile)) QFile::remove(m_sessionFile);
  RunScript(QStringLiteral("LogoutDone();"));
  if (!reached) RunScript(QStringLiteral("HandleMessage('msgSignOutNotReached');"));
}

bool jsinterop::EndUnendedSession() {
  if (m_unendedSession.isEmpty()) return true;
  // The request carries the ended session in the bridge's headers.
  const QString session = std::exchange(m_sessionId, m_unendedSession);
  const QString secure = std::exchange(m_secureSessionId, m_unendedSecureSession);
  QString reply;
  int status = -1;
  SendRequest(m_settings.siteHost + QStringLiteral("/TokenAPI/logout.cfm"), reply, status, true, false,
              QStringLiteral("POST"), QUrl());
  m_sessionId = session;
  m_secureSessionId = secure;
  // 401: the service no longer knows it either.
  if (status != 200 && status != 401) return false;
  Log(QStringLiteral("Sign-out: the session signed out while the service could not be reached is ended there"));
  m_unendedSession.clear();
  m_unendedSecureSession.clear();
  return true;
}

void jsinterop::goPremium() {
  const QString premium = m_settings.siteHost + QStringLiteral("/gopremium");
  const QString url = m_settings.siteHost + QStringLiteral("/Login/Index.cfm?Action=Transfer&session=") +
                      PercentEncode(m_sessionId) + QStringLiteral("&SecureSession=") +
                      PercentEncode(m_secureSessionId) + QStringLiteral("&stgRU=") + PercentEncode(premium);
  if (!m_panel) {
    qWarning("jsinterop: no web panel installed; no browser opened");
    return;
  }
  const QUrl transfer = CjsSecureUrl(QUrl(url), m_settings.allowPlainLoopback);
  if (m_sessionId.isEmpty() && m_secureSessionId.isEmpty()) {
    m_panel->OpenExternalUrl(transfer);
    return;
  }
  // The browser is started with its address as an argument, which every
  // user of the machine can read: the session goes by a one-time address
  // on this machine that sends this user's browser on.
  auto* hop = new CjsLoopbackRedirect(this);
  const QUrl local = hop->Start(transfer, kPremiumHopLifetimeMs);
  if (local.isValid()) {
    m_panel->OpenExternalUrl(local);
    return;
  }
  delete hop;
  Log(QStringLiteral("The premium page opens without the session: no address on this machine could be had"));
  m_panel->OpenExternalUrl(CjsSecureUrl(QUrl(premium), m_settings.allowPlainLoopback));
}

}  // namespace webpanel
}  // namespace zp
