#include "webpanel/CjsServiceReach.h"

#include "webpanel/CjsApplicationProxy.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zp {
inline namespace webpanel {

namespace {

using ReachClock = std::chrono::steady_clock;

std::mutex g_resolverMutex;
CjsNameResolver g_resolver;

// The system resolver's numeric addresses of a name, in its order.
std::vector<std::string> SystemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
      addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

// How a numeric address answers a connection on port before the deadline.
CjsHostReach ConnectsBefore(const std::string& address, std::uint16_t port, ReachClock::time_point deadline) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* target = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &target) != 0) return CjsHostReach::refused;
  CjsHostReach reach = CjsHostReach::refused;
  const int fd = ::socket(target->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    int result = ::connect(fd, target->ai_addr, target->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd waiting{fd, POLLOUT, 0};
      int ready = 0;
      do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ReachClock::now());
        if (left.count() <= 0) break;
        ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      } while (ready < 0 && errno == EINTR);
      int error = 0;
      socklen_t length = sizeof error;
      if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) result = 0;
      if (ready == 0) reach = CjsHostReach::timedOut;
    }
    if (result == 0) reach = CjsHostReach::accepted;
    ::close(fd);
  }
  freeaddrinfo(target);
  return reach;
}

// What the check's thread and the waiting caller share; the thread keeps it
// alive for as long as it runs.
struct ReachAnswer {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  CjsHostReach reach = CjsHostReach::timedOut;
};

quint16 PortOf(const QUrl& address) {
  return static_cast<quint16>(address.port(address.scheme() == u"http" ? 80 : 443));
}

bool IsLocalHost(const QString& host) {
  return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// The proxy's host answers a connection within ms; else its failure in why.
bool ProxyAcceptsWithin(const QNetworkProxy& proxy, int ms, QString* why) {
  const auto failed = [why, &proxy](CjsProxyFailure failure) {
    if (why) *why = CjsProxyFailureText(failure, proxy);
    return false;
  };
  switch (CjsHostReachWithin(proxy.hostName(), proxy.port(), ms)) {
    case CjsHostReach::accepted: return true;
    case CjsHostReach::notFound: return failed(CjsProxyFailure::notFound);
    case CjsHostReach::refused: return failed(CjsProxyFailure::refused);
    case CjsHostReach::timedOut: return failed(CjsProxyFailure::timedOut);
  }
  return failed(CjsProxyFailure::refused);
}

// A tunnel through the HTTP proxy to host:port opens within ms (the proxy's
// login given as the proxy asks, from the proxy's user and password); else
// why it did not, in the proxy's terms. The caller's event loop runs
// meanwhile.
bool TunnelOpensWithin(const QNetworkProxy& proxy, const QString& host, quint16 port, int ms, QString* why) {
  QTcpSocket socket;
  socket.setProxy(proxy);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(ms);
  socket.connectToHost(host, port);
  if (socket.state() != QAbstractSocket::ConnectedState && socket.error() == QAbstractSocket::UnknownSocketError)
    loop.exec();
  if (socket.state() == QAbstractSocket::ConnectedState) {
    socket.abort();
    return true;
  }
  const QAbstractSocket::SocketError error = socket.error();
  socket.abort();
  if (!why) return false;
  switch (error) {
    case QAbstractSocket::ProxyNotFoundError: *why = CjsProxyFailureText(CjsProxyFailure::notFound, proxy); break;
    case QAbstractSocket::ProxyConnectionRefusedError:
      *why = CjsProxyFailureText(CjsProxyFailure::refused, proxy);
      break;
    case QAbstractSocket::ProxyConnectionClosedError: *why = CjsProxyFailureText(CjsProxyFailure::closed, proxy); break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
      *why = CjsProxyFailureText(CjsProxyFailure::login, proxy);
      break;
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::UnknownSocketError:  // no answer before the time ran out
      *why = CjsProxyFailureText(CjsProxyFailure::timedOut, proxy);
      break;
    default:
      // The proxy answered the tunnel's request with a refusal of its own
      // (the host unknown to it, out of its reach or not allowed).
      *why = QCoreApplication::translate("jsinterop", "the proxy %1 could not reach %2")
                 .arg(proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port()),
                      host + QLatin1Char(':') + QString::number(port));
      break;
  }
  return false;
}

bool HostAccepts(const QUrl& address) {
  if (address.host().isEmpty()) return false;
  return CjsHostAcceptsWithin(address.host(), PortOf(address), 2000);
}

}  // namespace

void CjsSetNameResolver(CjsNameResolver resolver) {
  std::lock_guard lock(g_resolverMutex);
  g_resolver = std::move(resolver);
}

bool CjsHostAcceptsWithin(const QString& host, quint16 port, int ms) {
  return CjsHostReachWithin(host, port, ms) == CjsHostReach::accepted;
}

CjsHostReach CjsHostReachWithin(const QString& host, quint16 port, int ms) {
  if (host.isEmpty()) return CjsHostReach::notFound;
  if (ms <= 0) return CjsHostReach::timedOut;
  const ReachClock::time_point deadline = ReachClock::now() + std::chrono::milliseconds(ms);
  const bool literal = !QHostAddress(host).isNull();
  CjsNameResolver resolve;
  if (!literal) {
    std::lock_guard lock(g_resolverMutex);
    resolve = g_resolver;
  }
  auto answer = std::make_shared<ReachAnswer>();
  // Only standard types cross into the thread: it may outlive the caller,
  // the window and Qt itself.
  try {
    std::thread([answer, name = host.toStdString(), literal, resolve = std::move(resolve), port, deadline] {
      const std::vector<std::string> addresses = literal   ? std::vector<std::string>{name}
                                                 : resolve ? resolve(name)
                                                           : SystemResolve(name);
      CjsHostReach reach = addresses.empty() ? CjsHostReach::notFound : CjsHostReach::refused;
      for (auto it = addresses.begin(); reach != CjsHostReach::accepted && it != addresses.end(); ++it) {
        if (ReachClock::now() >= deadline) {
          reach = CjsHostReach::timedOut;
          break;
        }
        // One address out of time makes the host's failure a time-out.
        const CjsHostReach tried = ConnectsBefore(*it, port, deadline);
        if (tried != CjsHostReach::refused || reach != CjsHostReach::timedOut) reach = tried;
      }
      std::lock_guard lock(answer->mutex);
      answer->done = true;
      answer->reach = reach;
      answer->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return CjsHostReach::refused;  // no thread to be had: the host is not known to answer
  }

  const auto answered = [&answer] {
    std::lock_guard lock(answer->mutex);
    return answer->done;
  };
  if (QThread::currentThread()->eventDispatcher()) {
    // The window goes on painting and answering while the check waits.
    const QDeadlineTimer until(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (answered() || until.hasExpired()) loop.quit();
    });
    tick.start(10);
    if (!answered()) loop.exec();
  } else {
    std::unique_lock lock(answer->mutex);
    answer->changed.wait_until(lock, deadline, [&answer] { return answer->done; });
  }
  std::lock_guard lock(answer->mutex);
  return answer->done ? answer->reach : CjsHostReach::timedOut;
}

bool CjsServiceAnswers(jsinterop& bridge, QString* why) {
  if (why) why->clear();
  // The way the bridge's requests go: through the proxy, when one is set.
  const QUrl site(bridge.GetWebSettings().siteHost);
  if (site.host().isEmpty() || !bridge.CheckInternetQuickly(false) ||
      !CjsServiceReachableWithin(bridge, site, 2000, why))
    return false;
  // Reached again: a sign-out it did not hear is ended there now.
  bridge.EndUnendedSession();
  return true;
}

bool CjsServiceReachableWithin(jsinterop& bridge, const QUrl& address, int ms, QString* why) {
  if (why) why->clear();
  const CdnPreferences preferences = bridge.CurrentPreferences();
  QNetworkProxy proxy;
  if (!preferences.GetProxyServer() || !CjsApplicationProxyFor(preferences, proxy))
    return CjsHostAcceptsWithin(address.host(), PortOf(address), ms);
  // The requests connect to the proxy only: its host is the one to answer,
  // and the service is asked through it.
  QElapsedTimer clock;
  clock.start();
  const auto failed = [why, &proxy](CjsProxyFailure failure) {
    if (why) *why = CjsProxyFailureText(failure, proxy);
    return false;
  };
  if (!ProxyAcceptsWithin(proxy, ms, why)) return false;
  const qint64 left = ms - clock.elapsed();
  if (left <= 0) return failed(CjsProxyFailure::timedOut);
  const int requestTimeout = bridge.GetRequestTimeout();
  bridge.SetRequestTimeout(static_cast<int>(left));
  QString through;
  const bool answered = bridge.ServiceAnswersThroughProxy(&through);
  bridge.SetRequestTimeout(requestTimeout);
  if (answered) return true;
  // The request's time ran out (its coarse timer may end it up to 5 % early).
  if (clock.elapsed() >= ms - ms / 20) return failed(CjsProxyFailure::timedOut);
  if (why) *why = through;
  return false;
}

bool CjsHostAnswers(const QUrl& address) {
  return (IsLocalHost(address.host()) || CjsInternetStatus::IsConnected()) && HostAccepts(address);
}

bool CjsServiceAnswersAt(jsinterop& bridge, const QUrl& address, QString* why) {
  if (why) why->clear();
  if (address.host().isEmpty()) return false;
  const CdnPreferences preferences = bridge.CurrentPreferences();
  // The host connected to: the proxy's when one is set.
  const QString first = preferences.GetProxyServer() ? preferences.GetProxyServerAddress().ToQString() : address.host();
  if (!IsLocalHost(first) && !bridge.CheckInternetQuickly(false)) return false;
  return CjsServiceReachableWithin(bridge, address, 2000, why);
}

bool CjsHostReachableWithin(const CdnPreferences& preferences, const QUrl& address, int ms, QString* why) {
  if (why) why->clear();
  if (address.host().isEmpty()) return false;
  QNetworkProxy proxy;
  if (!preferences.GetProxyServer() || !CjsApplicationProxyFor(preferences, proxy))
    return (IsLocalHost(address.host()) || CjsInternetStatus::IsConnected()) &&
           CjsHostAcceptsWithin(address.host(), PortOf(address), ms);
  if (!IsLocalHost(proxy.hostName()) && !CjsInternetStatus::IsConnected()) return false;
  QElapsedTimer clock;
  clock.start();
  if (!ProxyAcceptsWithin(proxy, ms, why)) return false;
  const qint64 left = ms - clock.elapsed();
  if (left <= 0) {
    if (why) *why = CjsProxyFailureText(CjsProxyFailure::timedOut, proxy);
    return false;
  }
  return TunnelOpensWithin(proxy, address.host(), PortOf(address), static_cast<int>(left), why);
}

}  // namespace webpanel
}  // namespace zp
