// CobaltineSignIn: the sign-in program the web bridge starts. It shows the
// community site's sign-in page and, once the site has sent the browser to an
// address carrying the query items "Session" and "SecureSession", writes the
// two words into the session file of the user's private folder and exits 0.
// Only an address of the sign-in page's own site (scheme, host and port)
// counts; another site's address carrying those items is passed by.
//
// Arguments (nine): product name, sign-in page address, proxy automatic
// detection ("1"/"0"), proxy server ("1"/"0"), proxy authentication
// ("1"/"0"), proxy host, proxy port, proxy login, and an unused ninth argument:
// the proxy password is read from standard input (one line). The web engine
// follows the client's proxy rule for every host, loopback included, and is
// given the proxy login when it asks for it.
//
// Exit codes: 0 signed in, 1 window closed without a sign-in, 2 bad arguments,
// 3 (kSignInNotKeptExit) the session cannot be kept: the private folder
// cannot be used (checked before the page is shown) or the file not written;
// the error stream names the folder and the system's reason. The session
// goes to the folder the environment variable kSignInFolderVariable names
// (the client's), else to the user's private folder (CjsDefaultPrivateFolder).
#include "webpanel/CjsApplicationProxy.h"
#include "webpanel/CjsWebSettings.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>
#include <QtCore/QUrlQuery>
#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkProxy>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using namespace zp;

namespace {

// The private folder made the user's own, or false after saying why.
bool PreparePrivateFolder(const QString& folder) {
  QString reason;
  if (CjsMakePrivateFolder(folder, &reason)) return true;
  std::fprintf(stderr, "CobaltineSignIn: the sign-in cannot be kept: the folder %s cannot be used: %s\n",
               qPrintable(folder), qPrintable(reason));
  return false;
}

// The folder the client named, else the user's own private folder.
QString SessionFolder() {
  const QString named = qEnvironmentVariable(kSignInFolderVariable);
  return named.isEmpty() ? CjsDefaultPrivateFolder() : named;
}

bool WriteSessionFile(const QString& session, const QString& secureSession) {
  const QString folder = SessionFolder();
  if (!PreparePrivateFolder(folder)) return false;
  QSaveFile file(folder + QStringLiteral("/PindleSession.txt"));
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (written) {
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write((session + QLatin1Char(' ') + secureSession + QLatin1Char('\n')).toUtf8());
    written = file.commit();
  }
  if (!written)
    std::fprintf(stderr, "CobaltineSignIn: the session file %s could not be written: %s\n", qPrintable(file.fileName()),
                 qPrintable(file.errorString()));
  return written;
}

// A proxy host the engine's switches can carry as it is: an address, or a
// host name of letters, digits, '-', '_' and dots (nothing that could end
// the switch or start another rule).
bool IsPlainProxyHost(const QString& host) {
  if (!QHostAddress(host).isNull()) return true;
  static const QRegularExpression name(
      QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?"
                     "(\\.[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?)*\\.?$"));
  return host.size() <= 253 && name.match(host).hasMatch();
}

// The engine reads its proxy from its own switches before it starts; left to
// itself it would go to loopback hosts directly, whatever proxy is set. The
// switches join those the environment already gives it.
void UseProxyServerForEveryHost(const QString& host, int port) {
  const QHostAddress address(host);
  const QString server = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : host;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.isEmpty()) flags += ' ';
  flags += "--proxy-server=http://" + server.toLatin1() + ':' + QByteArray::number(port) +
           " --proxy-bypass-list=<-loopback>";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 9) {
    std::fprintf(stderr,
                 "CobaltineSignIn: expected 9 arguments (product, sign-in address, auto-detect, proxy server, "
                 "proxy authentication, proxy host, proxy port, proxy login, unused), got %d\n",
                 static_cast<int>(args.size()));
    return 2;
  }
  const CjsWebSettings settings = CjsWebSettings::Load(QStringLiteral("Brinmark/Zelvo Pindle"),
                                                       qEnvironmentVariable("Zelvo_Pindle_Staging") == u"1");
  const QUrl page = QUrl(args[1], QUrl::StrictMode);
  const QUrl secure = CjsSecureUrl(page, settings.allowPlainLoopback);
  if (!secure.isValid() || secure != page) {
    std::fprintf(stderr, "CobaltineSignIn: the sign-in address must be an https address\n");
    return 2;
  }
  std::string password;
  if (args[4] == u"1") std::getline(std::cin, password);
  // The client's own proxy rule, from the preferences it passed.
  CdnPreferences proxyPreferences;
  proxyPreferences.SetProxyServer(args[3] == u"1");
  proxyPreferences.SetProxyAuthentication(args[4] == u"1");
  if (args[3] == u"1") {
    bool portOk = false;
    const int port = args[6].toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535 || !IsPlainProxyHost(args[5])) {
      std::fprintf(stderr, "CobaltineSignIn: invalid proxy host or port\n");
      return 2;
    }
    proxyPreferences.SetProxyServerAddress(CdnString(args[5]));
    proxyPreferences.SetProxyServerPort(port);
    UseProxyServerForEveryHost(args[5], port);
  }
  if (args[4] == u"1") {
    proxyPreferences.SetProxyLogin(CdnString(args[7]));
    proxyPreferences.SetProxyPasswd(CdnString(QString::fromStdString(password)));
  }
  // An application proxy would take the place of the engine's switches, and
  // with it the engine passes loopback hosts by: only the rule without a
  // server of its own (the login alone) goes that way.
  if (!proxyPreferences.GetProxyServer()) CjsApplyApplicationProxy(proxyPreferences);
  app.setApplicationDisplayName(args[0]);
  // A sign-in that cannot be kept is not offered.
  if (!PreparePrivateFolder(SessionFolder())) return kSignInNotKeptExit;

  int result = 1;
  QWebEngineView view;
  view.setWindowTitle(args[0]);
  // The proxy login goes to the engine only when the proxy asks for it, and
  // once: a login the proxy refused is not sent again and again.
  bool loginGiven = false;
  QObject::connect(view.page(), &QWebEnginePage::proxyAuthenticationRequired,
                   [&](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
                     // An address may come back written otherwise ("[::1]").
                     QString asked = proxyHost;
                     if (asked.startsWith(QLatin1Char('[')) && asked.endsWith(QLatin1Char(']')))
                       asked = asked.mid(1, asked.size() - 2);
                     const bool ours = !proxyPreferences.GetProxyServer() ||
                                       asked.compare(args[5], Qt::CaseInsensitive) == 0 ||
                                       (!QHostAddress(asked).isNull() && QHostAddress(asked) == QHostAddress(args[5]));
                     if (!proxyPreferences.GetProxyAuthentication() || !ours || loginGiven) {
                       *authenticator = QAuthenticator();
                       return;
                     }
                     loginGiven = true;
                     authenticator->setUser(proxyPreferences.GetProxyLogin().ToQString());
                     authenticator->setPassword(proxyPreferences.GetProxyPasswd().ToQString());
                   });
  QObject::connect(&view, &QWebEngineView::urlChanged, [&](const QUrl& url) {
    // Only the service hands out the session: an address of another site
    // naming one (its own account's) is passed by.
    if (!CjsIsSameOrigin(url, page)) return;
    const QUrlQuery query(url);
    const QString session = query.queryItemValue(QStringLiteral("Session"));
    if (session.isEmpty()) return;
    if (!WriteSessionFile(session, query.queryItemValue(QStringLiteral("SecureSession")))) {
      result = kSignInNotKeptExit;
    } else {
      result = 0;
    }
    app.quit();
  });
  view.resize(480, 640);
  // Centred on the screen the user works on (the pointer's), inside its free
  // area: placed nowhere, the window came up in the screen's top-left corner.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    QRect place(QPoint(0, 0), view.size());
    place.moveCenter(area.center());
    view.move(std::max(place.left(), area.left()), std::max(place.top(), area.top()));
  }
  view.load(page);
  view.show();
  // The user asked for the sign-in just now: it comes in front of the
  // client's windows (a maximised editor among them), not behind them.
  view.raise();
  view.activateWindow();
  app.exec();
  return result;
}
