#include "webpanel/Analytics.h"

#include "webpanel/CjsWebSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
  std::mutex cachedIpMutex;
  int postTimeoutMs = 30000;
  std::atomic<int> pendingSends{0};
  // The program's end: no post lasts past it, and a batch whose turn comes
  // after it is dropped. Guarded by endMutex; endChanged wakes the posts.
  std::mutex endMutex;
  std::condition_variable endChanged;
  std::optional<std::chrono::steady_clock::time_point> end;
};
AnState& AnGlobals() {
  static AnState state;
  return state;
}

using AnClock = std::chrono::steady_clock;

// The earlier of the given time and the program's end.
AnClock::time_point AnBoundedByEnd(AnClock::time_point until) {
  const std::lock_guard<std::mutex> lock(AnGlobals().endMutex);
  return AnGlobals().end && *AnGlobals().end < until ? *AnGlobals().end : until;
}

QPointer<QThreadPool>& AnSenderPool() {
  static QPointer<QThreadPool> pool;
  return pool;
}

// Run by the application's destruction while its object still exists:
// once it is gone no thread is given its events any more (not a reply's,
// not a time-out's), so a post still open then would never end.
void AnFinishSending() {
  QtAnalytics::EndSending();
  if (QThreadPool* pool = AnSenderPool().data()) pool->waitForDone();
}

// One sending thread, owned by the application, whose destruction waits
// for the batches handed over, bounded by the end of the run to one
// time-out.
QThreadPool* AnSender() {
  QPointer<QThreadPool>& pool = AnSenderPool();
  if (!pool && QCoreApplication::instance()) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(1);
    // The closing batch is handed over after the loop has ended, while
    // the run's clean-up goes on: both share the one time-out from here.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool.data(),
                     [] { QtAnalytics::EndSending(); });
    qAddPostRoutine(AnFinishSending);
  }
  return pool.data();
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

void QtAnalytics::EndSending() {
  {
    const std::lock_guard<std::mutex> lock(AnGlobals().endMutex);
    const auto end = AnClock::now() + std::chrono::milliseconds(std::max(0, AnGlobals().postTimeoutMs));
    if (!AnGlobals().end || end < *AnGlobals().end) AnGlobals().end = end;
  }
  AnGlobals().endChanged.notify_all();
}

void QtAnalytics::ResumeSending() {
  const std::lock_guard<std::mutex> lock(AnGlobals().endMutex);
  AnGlobals().end.reset();
}

int QtAnalytics::PendingSends() { return AnGlobals().pendingSends.load(); }

std::string QtAnalytics::GetClientIp() {
  QString probe;
  {
    const std::lock_guard<std::mutex> lock(AnGlobals().cachedIpMutex);
    const std::string& cached = AnGlobals().cachedIp;
    if (!cached.empty() && cached != "127.0.0.1") return cached;
    probe = QString::fromStdString(AnGlobals().probe);
  }
  const qsizetype colon = probe.lastIndexOf(QLatin1Char(':'));
  const QString host = colon > 0 ? probe.left(colon) : probe;
  const quint16 port = colon > 0 ? static_cast<quint16>(probe.mid(colon + 1).toUInt()) : 53;
  // At the program's end the probe has no more than what is left of it.
  const auto now = AnClock::now();
  const auto until = AnBoundedByEnd(now + std::chrono::milliseconds(3000));
  const int waitMs =
      until > now ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()) : 0;
  QTcpSocket socket;
  socket.setProxy(QNetworkProxy::NoProxy);
  if (waitMs > 0) socket.connectToHost(host, port);
  // Not found: "127.0.0.1", and the next call tries again.
  const std::string found = waitMs > 0 && socket.waitForConnected(waitMs)
                                ? socket.localAddress().toString().toStdString()
                                : std::string("127.0.0.1");
  socket.abort();
  const std::lock_guard<std::mutex> lock(AnGlobals().cachedIpMutex);
  AnGlobals().cachedIp = found;
  return found;
}

namespace {
// Asks a loop of another thread to quit at a time, or at the program's end
// when that comes first, unless cancelled before. The loop is told through
// its posted events, which wake its thread whatever its sockets and timers
// do. Destroy it before the loop.
class AnLoopDeadline {
public:
  AnLoopDeadline(QEventLoop& loop, AnClock::time_point until)
      : m_thread([this, &loop, until] {
          std::unique_lock<std::mutex> lock(AnGlobals().endMutex);
          for (;;) {
            if (m_cancelled) return;
            const auto due = AnGlobals().end && *AnGlobals().end < until ? *AnGlobals().end : until;
            if (AnClock::now() >= due) break;
            AnGlobals().endChanged.wait_until(lock, due);
          }
          QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }) {}
  ~AnLoopDeadline() {
    {
      const std::lock_guard<std::mutex> lock(AnGlobals().endMutex);
      m_cancelled = true;
    }
    AnGlobals().endChanged.notify_all();
    m_thread.join();
  }
  AnLoopDeadline(const AnLoopDeadline&) = delete;
  AnLoopDeadline& operator=(const AnLoopDeadline&) = delete;

private:
  bool m_cancelled = false;  // guarded by AnGlobals().endMutex
  std::thread m_thread;
};

// Writes the batch (finding the address may block) and posts it, waiting
// for the reply, the time-out counted from the post's start or the
// program's end, whichever comes first; on the sending thread. A batch
// whose turn comes after the program's end is dropped.
void AnPost(QtAnalytics& batch, const QUrl& url, const std::optional<QtAnalytics::ProxySettings>& proxySettings,
            int timeoutMs) {
  if (AnBoundedByEnd(AnClock::time_point::max()) <= AnClock::now()) return;
  const std::string json = batch.BuildJson();
  const AnClock::time_point until = AnClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  if (AnBoundedByEnd(until) <= AnClock::now()) return;
  QNetworkAccessManager manager;
  if (proxySettings) {
    const QtAnalytics::ProxySettings& p = *proxySettings;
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
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  {
    const AnLoopDeadline deadline(loop, until);
    if (!reply->isFinished()) loop.exec();
  }
  if (!reply->isFinished()) reply->abort();
  (void)reply->error();
  delete reply;
}
}  // namespace

void QtAnalytics::Send() {
  const QUrl url = CjsSecureUrl(QUrl(QString::fromStdString(AnGlobals().eventLogUrl)), AnGlobals().allowPlainLoopback);
  // Every send takes the queued events, posted or not.
  std::shared_ptr<QtAnalytics> batch(new QtAnalytics(*this));
  ClearQueue();
  QThreadPool* sender = AnSender();
  if (!url.isValid() || !sender) return;
  std::optional<ProxySettings> proxy;
  if (AnGlobals().proxy) proxy = AnGlobals().proxy();
  const int timeoutMs = AnGlobals().postTimeoutMs;
  ++AnGlobals().pendingSends;
  sender->start([batch, url, proxy, timeoutMs] {
    AnPost(*batch, url, proxy, timeoutMs);
    --AnGlobals().pendingSends;
  });
}

}  // namespace webpanel
}  // namespace zp
