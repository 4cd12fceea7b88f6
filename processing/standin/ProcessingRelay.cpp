#include "processing/standin/ProcessingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zp {
inline namespace processing {

namespace standin {

namespace {
double RelayNowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

using cloud::standin::HttpRequest;
using cloud::standin::HttpResponse;

std::size_t RelayLog::reserve(const RelayedRequest& request) {
  std::lock_guard lock(mutex_);
  entries_.push_back(request);
  return entries_.size() - 1;
}

void RelayLog::setStatus(std::size_t index, int status) {
  std::lock_guard lock(mutex_);
  if (index < entries_.size()) {
    entries_[index].status = status;
    entries_[index].answeredMs = RelayNowMs();
  }
}

std::size_t RelayLog::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<RelayedRequest> RelayLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void RelayLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

namespace {

bool RelaySendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RelayLower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool RelayIsHopHeader(const std::string& name) {
  const std::string lower = RelayLower(name);
  return lower == "connection" || lower == "content-length" || lower == "keep-alive" || lower == "transfer-encoding";
}

}  // namespace

HttpResponse ForwardRequest(int port, const HttpRequest& request) {
  HttpResponse failed;
  failed.dropConnection = true;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return failed;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(socket);
    return failed;
  }
  std::string out = request.method + " " + request.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.headers)
    if (!RelayIsHopHeader(name)) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(request.body.size()) + "\r\nConnection: close\r\n\r\n" + request.body;
  if (!RelaySendAll(socket, out)) {
    ::close(socket);
    return failed;
  }
  std::string in;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(socket);

  const std::size_t headerEnd = in.find("\r\n\r\n");
  if (headerEnd == std::string::npos || in.compare(0, 5, "HTTP/") != 0) return failed;
  HttpResponse response;
  const std::size_t firstLineEnd = in.find("\r\n");
  const std::string statusLine = in.substr(0, firstLineEnd);
  const std::size_t space = statusLine.find(' ');
  response.status = std::atoi(statusLine.c_str() + space + 1);
  const std::size_t reasonAt = statusLine.find(' ', space + 1);
  if (reasonAt != std::string::npos) response.reason = statusLine.substr(reasonAt + 1);
  std::int64_t announced = -1;
  std::size_t at = firstLineEnd + 2;
  while (at < headerEnd) {
    const std::size_t end = in.find("\r\n", at);
    const std::string line = in.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(value.begin());
    if (RelayIsHopHeader(name)) {
      if (RelayLower(name) == "content-length") announced = std::atoll(value.c_str());
      continue;
    }
    response.headers.emplace_back(name, value);
  }
  response.body = in.substr(headerEnd + 4);
  if (request.method == "HEAD") {
    response.headOnly = true;
    response.announcedLength = announced;
  }
  return response;
}

Relay::Relay(std::string name, std::shared_ptr<RelayLog> log) : name_(std::move(name)), log_(std::move(log)) {}

Relay::~Relay() { stop(); }

bool Relay::start(int backendPort) {
  backendPort_ = backendPort;
  return server_.start([this](const HttpRequest& request) { return handle(request); });
}

void Relay::stop() { server_.stop(); }

void Relay::setReplyBody(const std::string& prefix, const std::string& body) {
  std::lock_guard lock(mutex_);
  replyBodies_[prefix] = body;
}

HttpResponse Relay::handle(const HttpRequest& request) {
  RelayedRequest entry{name_, request.method, request.path, request.rawQuery, request.body.size(), 0, RelayNowMs(), 0};
  const std::size_t index = log_->reserve(entry);
  if (const int latency = latencyMs_.load(); latency > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(latency));
  HttpResponse response = ForwardRequest(backendPort_, request);
  if (!response.dropConnection && response.status >= 200 && response.status < 300) {
    const std::string subject = request.method + " " + request.path;
    std::lock_guard lock(mutex_);
    for (const auto& [prefix, body] : replyBodies_)
      if (subject.compare(0, prefix.size(), prefix) == 0) response.body = body;
  }
  log_->setStatus(index, response.dropConnection ? 0 : response.status);
  return response;
}

}  // namespace standin

}  // namespace processing
}  // namespace zp
