#pragma once
// A relay on 127.0.0.1 in front of a stand-in (the web stand-in or the cloud
// stand-in): it forwards every request to the stand-in's port and its answer
// back, after an optional latency. Relays that share one RelayLog record the
// requests of both services in the order they arrived, which the client's
// synchronous calls make the order it sent them in. A relay can also play the
// processing service's own records: an answered request whose "METHOD path"
// starts with a given text gets a given body instead of the stand-in's.

#include "cloud/standin/HttpServer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zp {
inline namespace processing {

namespace standin {

struct RelayedRequest {
  std::string service;  // the relay's name
  std::string method;
  std::string path;  // raw, without the query
  std::string query;
  std::size_t bodyBytes = 0;
  int status = 0;  // 0: no answer
  // Steady-clock milliseconds at arrival and when the answer was ready.
  double arrivedMs = 0;
  double answeredMs = 0;
};

class RelayLog {
public:
  // Records the answer's status and time.
  void setStatus(std::size_t index, int status);
  std::size_t size() const;
  std::vector<RelayedRequest> entries() const;
  void clear();
  // Appends the request and gives its index.
  std::size_t reserve(const RelayedRequest& request);

private:
  mutable std::mutex mutex_;
  std::vector<RelayedRequest> entries_;
};

class Relay {
public:
  Relay(std::string name, std::shared_ptr<RelayLog> log);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Forwards to 127.0.0.1:backendPort.
  bool start(int backendPort);
  void stop();
  int port() const { return server_.port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }

  // Milliseconds waited before each request is forwarded.
  void setLatency(int ms) { latencyMs_ = ms; }
  // The body of an answered (2xx) request whose "METHOD path" starts with prefix.
  void setReplyBody(const std::string& prefix, const std::string& body);

private:
  cloud::standin::HttpResponse handle(const cloud::standin::HttpRequest& request);

  const std::string name_;
  std::shared_ptr<RelayLog> log_;
  cloud::standin::HttpServer server_;
  int backendPort_ = 0;
  std::atomic<int> latencyMs_{0};
  std::mutex mutex_;
  std::map<std::string, std::string> replyBodies_;
};

// Sends the request to 127.0.0.1:port on a connection of its own and reads the
// whole answer; a response with dropConnection when nothing usable came back.
cloud::standin::HttpResponse ForwardRequest(int port, const cloud::standin::HttpRequest& request);

}  // namespace standin

}  // namespace processing
}  // namespace zp
