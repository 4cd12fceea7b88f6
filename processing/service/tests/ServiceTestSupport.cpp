#include "processing/service/tests/ServiceTestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

using namespace zp;

namespace service_test {

ServiceProcess::~ServiceProcess() {
  if (process_.state() != QProcess::NotRunning) stop();
}

void ServiceProcess::readOutput() {
  // The pipes are drained here rather than by the event loop: the process may
  // have been started before the application object, with no notifier on them.
  if (process_.state() == QProcess::Running)
    while (process_.waitForReadyRead(0)) {}
  output += QString::fromUtf8(process_.readAllStandardOutput());
  errors += QString::fromUtf8(process_.readAllStandardError());
}

bool ServiceProcess::start(const QStringList& arguments, const QStringList& environment) {
  QStringList env = QProcess::systemEnvironment();
  env << environment;
  process_.setEnvironment(env);
  process_.start(QStringLiteral(DN_SERVICE_PROGRAM), arguments);
  if (!process_.waitForStarted(10000)) return false;
  QDeadlineTimer deadline(20000);
  while (!output.contains(QStringLiteral("\nready\n"))) {
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
      readOutput();
      return false;
    }
    process_.waitForReadyRead(100);
    readOutput();
  }
  const QRegularExpression web(QStringLiteral("^web: http://127\\.0\\.0\\.1:(\\d+)$"),
                               QRegularExpression::MultilineOption);
  const QRegularExpression storage(QStringLiteral("^storage: http://127\\.0\\.0\\.1:(\\d+)$"),
                                   QRegularExpression::MultilineOption);
  webPort = web.match(output).captured(1).toInt();
  storagePort = storage.match(output).captured(1).toInt();
  return webPort > 0 && storagePort > 0;
}

int ServiceProcess::finish() {
  if (!process_.waitForFinished(20000)) {
    process_.kill();
    process_.waitForFinished();
    return -1;
  }
  readOutput();
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

int ServiceProcess::run(const QStringList& arguments) {
  process_.start(QStringLiteral(DN_SERVICE_PROGRAM), arguments);
  return finish();
}

int ServiceProcess::stop() {
  // A program that already ended has no id: kill(0) would stop the test's own group.
  const auto pid = static_cast<pid_t>(process_.processId());
  if (pid > 0) ::kill(pid, SIGTERM);
  return finish();
}

void ServiceProcess::kill() {
  const auto pid = static_cast<pid_t>(process_.processId());
  if (pid > 0) ::kill(pid, SIGKILL);
  finish();
}

bool ServiceProcess::expireSessionsAndTokens() {
  const auto pid = static_cast<pid_t>(process_.processId());
  if (pid <= 0) return false;
  const QString said = QStringLiteral("sessions and tokens expired\n");
  readOutput();
  const qsizetype before = output.count(said);
  ::kill(pid, SIGUSR1);
  const QDeadlineTimer deadline(20000);
  while (output.count(said) == before) {
    if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
    process_.waitForReadyRead(100);
    readOutput();
  }
  return true;
}

HttpReply Fetch(const QByteArray& method, const QUrl& url, const QByteArray& body,
                const std::vector<std::pair<QByteArray, QByteArray>>& headers) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers)
    request.setRawHeader(name, value);
  QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  HttpReply result;
  if (reply->isFinished()) {
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.location = reply->rawHeader("Location");
  }
  reply->deleteLater();
  return result;
}

QString ProjectText(const QString& path) {
  gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
  if (!file) return {};
  QByteArray bytes;
  char buffer[65536];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, n);
  gzclose(file);
  if (n < 0) return {};
  if (bytes.size() >= 2 && (bytes[1] == '\0' || (uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xfe)))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  return QString::fromLatin1(bytes);
}

std::pair<QString, QString> SignIn(const QString& webBase, const QString& email, const QString& password) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("email"), email);
  form.addQueryItem(QStringLiteral("password"), password);
  const HttpReply reply =
      Fetch("POST", QUrl(webBase + QStringLiteral("/TokenAPI/login.cfm?afc=ZPD3AC")),
            form.toString(QUrl::FullyEncoded).toUtf8(), {{"Content-Type", "application/x-www-form-urlencoded"}});
  if (reply.status != 303) return {};
  const QUrlQuery query(QUrl(QString::fromUtf8(reply.location)));
  return {query.queryItemValue(QStringLiteral("Session")), query.queryItemValue(QStringLiteral("SecureSession"))};
}

ServiceClient::ServiceClient(const QString& folder, const QString& organisation)
    : folder_(folder), organisation_(organisation) {}

ServiceClient::~ServiceClient() {
  client.reset();
  InstallProcessingPorts(CkvProcessingPorts());
  bridge.reset();
  database.reset();
}

bool ServiceClient::pointAt(const ServiceProcess& service) {
  const QString path =
      QSettings(QSettings::IniFormat, QSettings::UserScope, organisation_, QStringLiteral("ADT_CONFIG")).fileName();
  QDir().mkpath(QFileInfo(path).path());
  const QString web = service.webBase();
  const QString text = QStringLiteral(
                           "[WebPanel]\n"
                           "Production\\SiteHost=%1\n"
                           "Production\\ApiHost=%1\n"
                           "Production\\UploadUrl=%1/Upload/index.php\n"
                           "Production\\TaveloreApiBase=%1/3.1/API\n"
                           "EventLogUrl=%1/Event/v1/Log\n"
                           "ClientIpProbe=127.0.0.1:%2\n"
                           "AllowPlainLoopback=true\n"
                           "\n"
                           "[Storage]\n"
                           "Endpoint=%3\n")
                           .arg(web)
                           .arg(service.webPort)
                           .arg(service.storageBase());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) != text.toUtf8().size())
    return false;
  file.close();
  QSettings(QSettings::IniFormat, QSettings::UserScope, organisation_, QStringLiteral("ADT_CONFIG")).sync();
  return true;
}

void ServiceClient::makeBridge() {
  jsinterop::Options options;
  options.waitClock = std::make_shared<cloud::processing_test::NoWaitClock>();
  options.privateFolder = folder_ + QStringLiteral("/private");
  options.organisation = organisation_;
  bridge = std::make_unique<jsinterop>(nullptr, folder_ + QStringLiteral("/program"), options);
}

QString ServiceClient::connect(const ServiceProcess& service, const QString& email, const QString& password) {
  if (!pointAt(service)) return QStringLiteral("the client's settings cannot be written");
  makeBridge();
  database = std::make_unique<CdnDatabase>(true);
  CkvProcessingPorts ports;
  ports.bridge = [this]() { return bridge.get(); };
  ports.database = [this]() { return database.get(); };
  ports.isManualLocator = [](CdnEntity*) { return false; };
  ports.organisation = organisation_;
  InstallProcessingPorts(ports);

  const auto [session, secure] = SignIn(service.webBase(), email, password);
  if (session.isEmpty()) return QStringLiteral("the sign-in was refused");
  bridge->SetSessionID(session);
  bridge->SetSecureSessionID(secure);
  if (!bridge->DoQueryMemberInfo() || !bridge->IsSignedIn()) return QStringLiteral("the member is not signed in");

  client = std::make_unique<CkvVexholmWebBlackBox>(nullptr, &owner);
  client->SetPollInterval(20);
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalJobState, [this](RequestReturnedMap m) { states << m; });
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalJobFinished,
                   [this](RequestReturnedMap m) { finished << m; });
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalJobError, [this](RequestReturnedMap m) { errors << m; });
  return QString();
}

bool ServiceClient::addPhotos(const QStringList& paths) {
  for (const QString& path : paths) {
    auto* shot = new CdnShot();
    if (!shot->SetImageFile(CdnString(path), ShotPlain)) {
      delete shot;
      return false;
    }
    if (database->AddShot(shot, false) < 0) return false;
  }
  return !paths.isEmpty();
}

bool ServiceClient::waitForTheJob(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (finished.isEmpty() && errors.isEmpty()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

HttpReply SignUrl(const QString& webBase, const QString& session, const QString& verb, const QString& text) {
  const QUrl url(webBase + QStringLiteral("/API/V1/Z720/SignURL?session=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(session)) + QStringLiteral("&httpVerb=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(verb)) + QStringLiteral("&url=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(text)));
  return Fetch("GET", url, {}, {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toUtf8()}});
}

namespace {
QString VersionUrl(const QString& webBase) {
  return webBase + QStringLiteral("/3.1/API/version?clientID=%1&timestamp=1").arg(QLatin1String(kServiceSiteKey));
}
}  // namespace

std::pair<QByteArray, QByteArray> VersionToken(const QString& webBase, const QString& session) {
  const HttpReply reply = SignUrl(webBase, session, QStringLiteral("GET"), VersionUrl(webBase));
  if (reply.status != 200) return {};
  const QString signedUrl = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("SIGNED_URL")).toString();
  const QUrlQuery query(QUrl(signedUrl).query());
  return {query.queryItemValue(QStringLiteral("oauth_token")).toLatin1(),
          query.queryItemValue(QStringLiteral("oauth_signature")).toLatin1()};
}

HttpReply VersionCall(const QString& webBase, const std::pair<QByteArray, QByteArray>& token) {
  return Fetch("GET", QUrl(VersionUrl(webBase)), {},
               {{"Authorization", "OAuth oauth_token=\"" + token.first + "\",oauth_signature=\"" + token.second + "\""}});
}

// The whole answer to one request sent as it is on a connection of its own
// to the port ("Connection: close"), up to the program's close.
std::string ServiceRawExchange(int port, const std::string& request) {
  std::string received;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return received;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (pollfd input{fd, POLLIN, 0}; ::poll(&input, 1, 20000) > 0;) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return received;
}

}  // namespace service_test
