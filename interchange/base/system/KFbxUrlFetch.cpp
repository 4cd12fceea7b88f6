#include "interchange/base/system/KFbxUrlFetch.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kDefaultFetchLength = 1048576;

// host, port and path of "http://host[:port][/path]"; false for anything else.
bool SplitHttpUrl(const std::string& url, std::string& host, std::string& port, std::string& path) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t start = scheme.size();
  const size_t slash = url.find('/', start);
  const std::string authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  path = slash == std::string::npos ? "/" : url.substr(slash);
  const size_t colon = authority.rfind(':');
  host = authority.substr(0, colon);
  port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  // No blanks or line breaks may reach the request.
  return path.find_first_of(" \r\n") == std::string::npos && host.find_first_of(" \r\n@") == std::string::npos;
}

int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (fd < 0) continue;
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

bool SendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Reads until length bytes are in out, or the peer closes; false on an error.
bool ReceiveUpTo(int fd, char* out, size_t length, size_t& got) {
  got = 0;
  while (got < length) {
    const ssize_t n = recv(fd, out + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  return true;
}

// The response head (status line and header lines, up to the blank line);
// what was read past it stays in rest.
bool ReceiveHead(int fd, std::string& head, std::string& rest) {
  char buffer[4096];
  while (head.size() < 65536) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    head.append(buffer, size_t(n));
    const size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      rest = head.substr(end + 4);
      head.erase(end + 2);
      return true;
    }
  }
  return false;
}

// The Content-Length value (a decimal text of up to 32 characters); 0 when
// absent or unreadable.
size_t ContentLength(const std::string& head) {
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::string name = "content-length:";
    if (head.size() - at < name.size() || strncasecmp(head.c_str() + at, name.c_str(), name.size()) != 0) continue;
    size_t value = at + name.size();
    while (value < head.size() && head[value] == ' ')
      ++value;
    const size_t end = head.find("\r\n", value);
    const std::string digits = head.substr(value, end - value);
    if (digits.empty() || digits.size() > 32 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return size_t(std::strtoull(digits.c_str(), nullptr, 10));
  }
  return 0;
}

}  // namespace

char* KFbxFetchUrlText(const char* url) {
  std::string host, port, path;
  if (!url || !SplitHttpUrl(url, host, port, path)) return nullptr;
  const int fd = ConnectTo(host, port);
  if (fd < 0) return nullptr;
  char* text = nullptr;
  std::string head, rest;
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host +
                              "\r\nUser-Agent: KFbxFetch\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                              "Connection: close\r\n\r\n";
  if (SendAll(fd, request) && ReceiveHead(fd, head, rest) &&
      (head.compare(0, 13, "HTTP/1.0 200 ") == 0 || head.compare(0, 13, "HTTP/1.1 200 ") == 0)) {
    size_t length = ContentLength(head);
    if (length == 0) length = kDefaultFetchLength;
    text = static_cast<char*>(KFbxAllocateZeroed(length + 1, 1));
    if (text) {
      const size_t first = rest.size() < length ? rest.size() : length;
      std::memcpy(text, rest.data(), first);
      size_t got = 0;
      if (!ReceiveUpTo(fd, text + first, length - first, got)) {
        KFbxFree(text);
        text = nullptr;
      } else {
        text[first + got] = '\0';
      }
    }
  }
  close(fd);
  return text;
}

void KFbxFreeFetchedText(char* text) {
  if (text) KFbxFree(text);
}
