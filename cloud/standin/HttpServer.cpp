#include "cloud/standin/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool sendAll(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

bool HttpRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(Handler handler, int port) {
  handler_ = std::move(handler);
  error_.clear();
  if (port < 0 || port > 65535) {
    error_ = "no such port";
    return false;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error_ = std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void HttpServer::stop() {
  if (!running_.exchange(false)) return;
  stopped_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listener_);
  listener_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int socket : openSockets_)
      ::shutdown(socket, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& worker : workers)
    worker.join();
}

bool HttpServer::sleepUnlessStopped(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
}

void HttpServer::acceptLoop() {
  while (running_) {
    pollfd pending{listener_, POLLIN, 0};
    if (::poll(&pending, 1, 200) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    const std::uint64_t id = ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      ::close(socket);
      break;
    }
    openSockets_.push_back(socket);
    workers_.emplace_back([this, socket, id] { serve(socket, id); });
  }
}

void HttpServer::serve(int socket, std::uint64_t id) {
  std::string buffer;
  char chunk[65536];
  auto readMore = [&]() -> bool {
    for (;;) {
      const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  };

  // A TLS greeting (handshake record, 0x16) is refused at once: plain HTTP only.
  bool keepOpen = readMore() && buffer[0] != '\x16';
  while (keepOpen && running_) {
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeaderBytes || !readMore()) {
        keepOpen = false;
        break;
      }
    }
    if (!keepOpen) break;

    HttpRequest request;
    request.connectionId = id;
    const std::string head = buffer.substr(0, headerEnd);
    buffer.erase(0, headerEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    {
      const auto a = requestLine.find(' ');
      const auto b = requestLine.rfind(' ');
      if (a == std::string::npos || b == a) break;
      request.method = requestLine.substr(0, a);
      request.target = requestLine.substr(a + 1, b - a - 1);
      request.version = requestLine.substr(b + 1);
    }
    while (lineEnd != std::string::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const auto colon = line.find(':');
      if (colon != std::string::npos)
        request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }

    std::string pathAndQuery = request.target;
    if (pathAndQuery.rfind("http://", 0) == 0 || pathAndQuery.rfind("https://", 0) == 0) {
      request.absoluteTarget = true;
      const auto slash = pathAndQuery.find('/', pathAndQuery.find("://") + 3);
      pathAndQuery = slash == std::string::npos ? "/" : pathAndQuery.substr(slash);
    }
    const auto question = pathAndQuery.find('?');
    request.path = pathAndQuery.substr(0, question);
    request.rawQuery = question == std::string::npos ? std::string() : pathAndQuery.substr(question + 1);

    HttpResponse response;
    const std::string lengthText = request.header("Content-Length");
    std::uint64_t contentLength = 0;
    bool badRequest = false;
    if (!request.header("Transfer-Encoding").empty()) {
      response.status = 501;
      badRequest = true;
    } else if (!lengthText.empty()) {
      const auto [end, ec] = std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), contentLength);
      if (ec != std::errc() || end != lengthText.data() + lengthText.size()) {
        response.status = 400;
        badRequest = true;
      } else if (contentLength > kMaxBodyBytes) {
        response.status = 413;
        badRequest = true;
      }
    }
    if (badRequest) {
      response.close = true;
    } else {
      while (buffer.size() < contentLength)
        if (!readMore()) {
          keepOpen = false;
          break;
        }
      if (!keepOpen) break;
      request.body = buffer.substr(0, contentLength);
      buffer.erase(0, contentLength);
      response = handler_(request);
    }
    if (response.dropConnection) break;

    const std::string connection = request.header("Connection");
    const bool http10 = request.version == "HTTP/1.0";
    const bool clientKeepsOpen =
        http10 ? equalsIgnoringCase(connection, "keep-alive") : !equalsIgnoringCase(connection, "close");
    keepOpen = clientKeepsOpen && !response.close;

    std::string out = (http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(response.status) + " " +
                      (response.reason.empty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers)
      out += name + ": " + value + "\r\n";
    const std::int64_t announced =
        response.announcedLength >= 0 ? response.announcedLength : static_cast<std::int64_t>(response.body.size());
    const bool lengthGiven = std::any_of(response.headers.begin(), response.headers.end(),
                                         [](const auto& h) { return equalsIgnoringCase(h.first, "Content-Length"); });
    if (response.status != 204 && response.status != 304 && !lengthGiven)
      out += "Content-Length: " + std::to_string(announced) + "\r\n";
    out += keepOpen ? (http10 ? "Connection: keep-alive\r\n" : "") : "Connection: close\r\n";
    out += "\r\n";
    if (!response.headOnly) out += response.body;
    if (!sendAll(socket, out)) break;
    // A body shorter than announced only shows when the connection ends.
    if (response.announcedLength >= 0) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), socket), openSockets_.end());
  ::close(socket);
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
