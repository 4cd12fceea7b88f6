#include "webpanel/Analytics.h"

#include "webpanel/CjsWebSettings.h"

#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpSocket>

#include <ctime>

namespace zp {
inline namespace webpanel {

namespace {
std::string AnUtcNow(const char* pattern) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, pattern, &tm);
  return buffer;
}

std::string AnJsonString(const std::string& latin1) {
  const QByteArray json = QJsonDocument(QJsonArray{QString::fromLatin1(latin1.c_str())}).toJson(QJsonDocument::Compact);
  return json.mid(1, json.size() - 2).toStdString();
}

struct AnState {
  QtAnalytics* instance = nullptr;
  std::string eventLogUrl = "https://events.zelvopindle.net/Event/v1/Log";
  std::string probe = "1.1.1.1:53";
  bool allowPlainLoopback = false;
  std::function<QtAnalytics::ProxySettings()> proxy;
  std::string cachedIp;
  int postTimeoutMs = 30000;
};
AnState& AnGlobals() {
  static AnState state;
  return state;
}
}  // namespace

Analytics::Analytics() { GetSessionId(); }
Analytics::~Analytics() = default;

const std::string& Analytics::GetSessionId() {
  if (m_sessionId.empty()) m_sessionId = AnUtcNow("%Y-%m-%dT%H:%M:%S");
  return m_sessionId;
}

std::string Analytics::BuildJson() {
  std::string json = "[";
  bool first = true;
  while (!m_queue.empty()) {
    const AnalyticsEvent e = m_queue.front();
    m_queue.pop_front();
    if (!first) json += ",";
    first = false;
    json += "{";
    json += " \"afc\":" + AnJsonString(m_applicationCode) + ",";
    json += " \"client_ip\":" + AnJsonString(GetClientIp()) + ",";
    json += " \"version\":" + AnJsonString(m_version) + ",";
    json += " \"session_id\":" + AnJsonString(GetSessionId()) + ",";
    json += " \"sub_system\":\"Zelvo_Pindle_Windows\",";
    json += " \"timestamp\":\"" + AnUtcNow("%Y-%m-%dT%H:%M:%S") + ".000\",";
    if (!e.command.empty()) {
      json += " \"command\":" + AnJsonString(e.command) + ",";
      json += " \"command_data\":" + AnJsonString(e.command_data) + ",";
    }
    json += " \"event_type\":" + AnJsonString(e.event_type);
    json += "}";
  }
  json += "]";
  return json;
}

void Analytics::LogEvent(const std::string& eventType, const std::string& command, const std::string& commandData,
                         bool sendNow) {
  m_queue.push_back(AnalyticsEvent{eventType, command, commandData});
  if (eventType == "app.open") {
    Send();
  } else if (eventType == "app.close") {
    Send();
    delete this;
  } else if (sendNow) {
    Send();
  }
}

void Analytics::LogEvent(const std::string& eventType, bool sendNow) { LogEvent(eventType, {}, {}, sendNow); }

QtAnalytics* QtAnalytics::GetInstance() {
  if (!AnGlobals().instance) AnGlobals().instance = new QtAnalytics();
  return AnGlobals().instance;
}

QtAnalytics::~QtAnalytics() {
  if (AnGlobals().instance == this) AnGlobals().instance = nullptr;
}

void QtAnalytics::SetEventLogUrl(const std::string& url) { AnGlobals().eventLogUrl = url; }
void QtAnalytics::SetClientIpProbe(const std::string& hostPort) { AnGlobals().probe = hostPort; }
void QtAnalytics::SetAllowPlainLoopback(bool allow) { AnGlobals().allowPlainLoopback = allow; }
void QtAnalytics::SetProxySource(std::function<ProxySettings()> source) { AnGlobals().proxy = std::move(source); }
void QtAnalytics::ResetClientIpCache() { AnGlobals().cachedIp.clear(); }
void QtAnalytics::SetPostTimeout(int ms) { AnGlobals().postTimeoutMs = ms; }

std::string QtAnalytics::GetClientIp() {
  std::string& cached = AnGlobals().cachedIp;
  if (!cached.empty() && cached != "127.0.0.1") return cached;
  const QString probe = QString::fromStdString(AnGlobals().probe);
  const qsizetype colon = probe.lastIndexOf(QLatin1Char(':'));
  const QString host = colon > 0 ? probe.left(colon) : probe;
  const quint16 port = colon > 0 ? static_cast<quint16>(probe.mid(colon + 1).toUInt()) : 53;
  QTcpSocket socket;
  socket.setProxy(QNetworkProxy::NoProxy);
  socket.connectToHost(host, port);
  if (socket.waitForConnected(3000))
    cached = socket.localAddress().toString().toStdString();
  else
    cached = "127.0.0.1";
  socket.abort();
  return cached;
}

void QtAnalytics::Send() {
  const std::string json = BuildJson();
  const QUrl url = CjsSecureUrl(QUrl(QString::fromStdString(AnGlobals().eventLogUrl)), AnGlobals().allowPlainLoopback);
  if (!url.isValid()) return;
  QNetworkAccessManager manager;
  if (AnGlobals().proxy) {
    const ProxySettings p = AnGlobals().proxy();
    QNetworkProxy proxy;
    if (p.server) {
      proxy.setType(QNetworkProxy::HttpProxy);
      proxy.setHostName(QString::fromStdString(p.host));
      proxy.setPort(static_cast<quint16>(p.port));
    }
    if (p.authentication) {
      proxy.setUser(QString::fromStdString(p.login));
      proxy.setPassword(QString::fromStdString(p.password));
      manager.setProxy(proxy);
    } else if (p.server) {
      manager.setProxy(proxy);
    }
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(json));
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(AnGlobals().postTimeoutMs);
  if (!reply->isFinished()) loop.exec();
  if (!reply->isFinished()) reply->abort();
  (void)reply->error();
  delete reply;
}

}  // namespace webpanel
}  // namespace zp
