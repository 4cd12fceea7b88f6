#include "processing/service/tests/ServiceTestSupport.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <signal.h>

namespace service_test {

ServiceProcess::~ServiceProcess() {
  if (process_.state() != QProcess::NotRunning) stop();
}

void ServiceProcess::readOutput() {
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
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  return finish();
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

}  // namespace service_test
