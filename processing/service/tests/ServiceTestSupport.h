#pragma once
// What the service program's tests share: the program started as a user starts
// it (its own ports and data folder) and plain HTTP requests to it.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <utility>
#include <vector>

namespace service_test {

// zp-service in a child process.
class ServiceProcess {
public:
  ~ServiceProcess();
  // Starts the program and waits for its "ready" line (false when it ended
  // first or took longer than 20 s); the ports come from its output.
  bool start(const QStringList& arguments, const QStringList& environment = {});
  // Runs the program to its end (bad arguments); the exit code, -1 on a time-out.
  int run(const QStringList& arguments);
  // Asks the program to stop (SIGTERM) and gives its exit code.
  int stop();

  // Takes in what the program wrote since (into output and errors).
  void readOutput();

  QString webBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(webPort); }
  QString storageBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(storagePort); }

  int webPort = 0;
  int storagePort = 0;
  QString output;  // standard output so far
  QString errors;  // standard error so far

private:
  // Waits for the end; the exit code, -1 on a time-out (the program is killed) or a crash.
  int finish();
  QProcess process_;
};

struct HttpReply {
  int status = 0;  // 0: no answer
  QByteArray body;
  QByteArray location;
};

// One request without following redirects.
HttpReply Fetch(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                const std::vector<std::pair<QByteArray, QByteArray>>& headers = {});

// Signs in through the service's sign-in page; the session and the secure
// session, both empty when the sign-in was refused.
std::pair<QString, QString> SignIn(const QString& webBase, const QString& email, const QString& password);

}  // namespace service_test
