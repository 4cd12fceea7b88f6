#pragma once
// A small HTTP/1.x server on 127.0.0.1 for tests: one thread accepts, one thread per
// connection reads requests (Content-Length bodies only) and writes the handler's
// answers. Persistent connections follow HTTP/1.0 and 1.1 rules.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

class HttpServer {
public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the port of 127.0.0.1 (0: a free one) and starts serving; false when
  // no socket could be bound (error() then says why).
  bool start(Handler handler, int port = 0);
  // Closes every connection and joins every thread.
  void stop();

  int port() const { return port_; }
  // The reason the last start failed ("Address already in use", ...).
  const std::string& error() const { return error_; }
  std::uint64_t connectionsAccepted() const { return connections_.load(); }

  // Waits up to ms milliseconds unless the server stops first; false when stopped.
  bool sleepUnlessStopped(int ms);

  static constexpr std::size_t kMaxHeaderBytes = 1 << 20;
  static constexpr std::size_t kMaxBodyBytes = 64u << 20;

private:
  void acceptLoop();
  void serve(int socket, std::uint64_t id);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::string error_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> connections_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<std::thread> workers_;
  std::vector<int> openSockets_;
};

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
