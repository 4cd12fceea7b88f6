#pragma once
// What the service program's tests share: the program started as a user starts
// it (its own ports and data folder), plain HTTP requests to it, and the
// client side signed in to it.

#include "processing/tests/ProcessingFixture.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <string>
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
  // Kills the program outright (SIGKILL) and waits for its end.
  void kill();
  // Expires every session and URL-signing token at once (SIGUSR1) and waits
  // for the program to say so: false when it did not within 20 s.
  bool expireSessionsAndTokens();

  // Takes in what the program wrote since (into output and errors).
  void readOutput();
  // The running program's process id (0 when it is not running).
  qint64 processId() const { return process_.processId(); }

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

// A project file's text, gzip-compressed or plain, in UTF-16 or 8-bit text;
// empty when it cannot be read.
QString ProjectText(const QString& path);

// Signs in through the service's sign-in page; the session and the secure
// session, both empty when the sign-in was refused.
std::pair<QString, QString> SignIn(const QString& webBase, const QString& email, const QString& password);

// The client's side: its settings file written as the README gives it,
// pointing at the program; a bridge reading those settings and signed in as
// the member; a project database and the processing client over them,
// installed as the processing ports (and uninstalled when this goes).
class ServiceClient {
public:
  // Private files under folder; the settings of the organisation.
  ServiceClient(const QString& folder, const QString& organisation);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // The settings file pointing at the program.
  bool pointAt(const ServiceProcess& service);
  // A new bridge reading the settings, not signed in.
  void makeBridge();
  // Settings, bridge, sign-in, database and client; the failed step, empty on success.
  QString connect(const ServiceProcess& service, const QString& email, const QString& password);
  // Adds the photos to the project as shots; false when one is refused.
  bool addPhotos(const QStringList& paths);
  // Runs the event loop until the submitted tavelore finished or failed
  // (false after the time-out).
  bool waitForTheJob(int timeoutMs);

  std::unique_ptr<zp::jsinterop> bridge;
  std::unique_ptr<zp::CdnDatabase> database;
  std::unique_ptr<zp::CkvVexholmWebBlackBox> client;
  zp::storage::cloud::processing_test::TestOwner owner;
  QList<zp::RequestReturnedMap> states, finished, errors;

private:
  QString folder_;
  QString organisation_;
};

// The client id of the tavelore API the program takes by default.
constexpr const char* kServiceSiteKey = "P4K8ZT2QW6NM9XR3LD7VB5HC1JS";

// What the site's URL-signing call answers the member of the session for
// the text (the session's headers and query, as the bridge sends them).
HttpReply SignUrl(const QString& webBase, const QString& session, const QString& verb, const QString& text);

// The whole answer to one request sent as it is on a connection of its own
// to the port ("Connection: close"), up to the program's close.
std::string ServiceRawExchange(int port, const std::string& request);

// A token of the URL-signing call for the tavelore API's version call, asked
// with the session: its token and signature, empty when it was refused.
std::pair<QByteArray, QByteArray> VersionToken(const QString& webBase, const QString& session);
// The version call made with such a token.
HttpReply VersionCall(const QString& webBase, const std::pair<QByteArray, QByteArray>& token);

}  // namespace service_test
