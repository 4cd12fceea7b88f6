#pragma once
// A small HTTP/1.x server on 127.0.0.1 for tests: one thread accepts, one thread per
// connection reads requests (Content-Length bodies only) and writes the handler's
// answers. Persistent connections follow HTTP/1.0 and 1.1 rules.
//
// Stuck clients are shed (HttpLimits): a request must arrive whole within a time
// limit from the moment the server waits for it (the connection accepted, or the
// previous answer sent); a connection whose request is still partial then gets
// "408 Request Timeout" and is closed, an idle one is closed without an answer. At
// most a number of connections are held: a new one past it takes the place of the
// connection that has waited longest for its request (closed as above), or is
// answered "503 Service Unavailable" when every one is being answered. The threads
// of closed connections are joined as they end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zp {
inline namespace storage {

namespace cloud::standin {

struct HttpRequest {
  std::string method;
  std::string target;    // as received: origin form, or absolute form through a proxy
  std::string path;      // raw (still percent-encoded), without the query
  std::string rawQuery;  // after "?", raw
  std::string version;   // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool absoluteTarget = false;
  std::uint64_t connectionId = 0;

  // First value of a header, compared without regard to case; "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason;  // empty: the standard phrase of the status
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool headOnly = false;              // announce the body's length but send no body (HEAD)
  std::int64_t announcedLength = -1;  // Content-Length to announce instead of the body's size
  bool dropConnection = false;        // close without answering
  bool close = false;                 // close after answering
};

// Standard reason phrase of a status ("OK", "Not Found", ...).
const char* reasonPhrase(int status);

// What a server holds on to for its clients.
struct HttpLimits {
  // A request (its head and body) must arrive whole within this time from the
  // moment the server waits for it.
  int requestTimeoutMs = 30000;
  // Connections held at once.
  std::size_t maxConnections = 512;
  // Body bytes all connections may be receiving at once: a request whose
  // announced body does not fit in what is left is answered 503 before its
  // body is read.
  std::uint64_t maxBodyBytesHeld = std::uint64_t{512} << 20;
  // Body bytes the requests of one sender (HttpServer::setSenderOf) may be
  // receiving at once, within the above: a request past its sender's share
  // is answered 429 with the reason before its body is read, while other
  // senders' bodies are still taken.
  std::uint64_t maxBodyBytesPerSender = std::numeric_limits<std::uint64_t>::max();
  // The same for the requests of no known sender (""), together.
  std::uint64_t maxBodyBytesUnknownSender = std::numeric_limits<std::uint64_t>::max();
};

class HttpServer {
public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Who sends a request, told from its head before its body is read (the
  // request's body is still empty); "" for a sender not known, all of whom
  // share one part of the body budget. Called from the connection threads.
  using SenderOf = std::function<std::string(const HttpRequest&)>;

  // The limits of servers made from now on (kept by the process; a program
  // sets them once before it makes its servers).
  static void setDefaultLimits(const HttpLimits& limits);
  static HttpLimits defaultLimits();

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the port of 127.0.0.1 (0: a free one) and starts serving; false when
  // no socket could be bound (error() then says why).
  bool start(Handler handler, int port = 0);
  // Closes every connection and joins every thread.
  void stop();

  // Before start.
  void setLimits(const HttpLimits& limits) { m_limits = limits; }
  void setSenderOf(SenderOf senderOf) { m_senderOf = std::move(senderOf); }
  const HttpLimits& limits() const { return m_limits; }

  int port() const { return port_; }
  // The reason the last start failed ("Address already in use", ...).
  const std::string& error() const { return error_; }
  std::uint64_t connectionsAccepted() const { return connections_.load(); }
  // Connections open now (those being closed included).
  std::size_t connectionsHeld();

  // Waits up to ms milliseconds unless the server stops first; false when stopped.
  bool sleepUnlessStopped(int ms);

  static constexpr std::size_t kMaxHeaderBytes = 1 << 20;
  static constexpr std::size_t kMaxBodyBytes = 64u << 20;

private:
  // One client connection and the thread that serves it.
  struct Connection {
    int socket = -1;
    std::uint64_t id = 0;
    // Guarded by mutex_: waiting for a request (true) or answering one, and since when.
    bool waiting = true;
    std::chrono::steady_clock::time_point waitingSince;
    // Set when the connection is to be closed for a newer one.
    std::atomic<bool> shed{false};
    std::atomic<bool> ended{false};
    std::thread thread;
  };

  void acceptLoop();
  // Joins the threads of connections that ended. Called with mutex_ held.
  void reapEnded();
  // Makes room for one more connection: false when every one held is being answered.
  // Called with mutex_ held.
  bool makeRoom();
  void serve(Connection& connection);
  void setWaiting(Connection& connection, bool waiting);
  // Takes bytes of the body budget for a request of the sender, and gives
  // them back.
  enum class BodyRoom { Held, SenderFull, ServerFull };
  BodyRoom holdBody(const std::string& sender, std::uint64_t bytes);
  void releaseBody(const std::string& sender, std::uint64_t bytes);
  std::uint64_t senderShare(const std::string& sender) const;

  Handler handler_;
  SenderOf m_senderOf;
  HttpLimits m_limits;
  int listener_ = -1;
  int port_ = 0;
  std::string error_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> connections_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::list<std::unique_ptr<Connection>> m_open;
  // Guarded by mutex_: the announced body bytes of the requests being received.
  std::uint64_t m_bodyBytesHeld = 0;
  // Guarded by mutex_: the same by sender, those holding some only.
  std::map<std::string, std::uint64_t> m_senderBodyBytes;
};

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
