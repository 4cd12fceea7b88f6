#include "interchange/base/system/KFbxUrlFetch.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

using Clock = std::chrono::steady_clock;

// Milliseconds left before deadline (0 once it has passed).
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 1000000000 ? 1000000000 : int(left);
}

// Waits until fd is ready for events; false at the deadline or on an error.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int n = poll(&entry, 1, MillisecondsLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// The name look-up runs on a thread of its own: getaddrinfo has no time-out,
// and a look-up still running at the deadline is left to end by itself.
addrinfo* LookUp(const std::string& host, const std::string& port, Clock::time_point deadline) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo* found = nullptr;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, host, port] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
      std::lock_guard<std::mutex> hold(shared->lock);
      if (shared->abandoned) {
        if (found) freeaddrinfo(found);
      } else {
        shared->found = found;
      }
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  std::unique_lock<std::mutex> hold(shared->lock);
  if (!shared->done.wait_until(hold, deadline, [&] { return shared->finished; })) {
    shared->abandoned = true;
    return nullptr;
  }
  return shared->found;
}

// A connected non-blocking socket; -1 when none could be made by the deadline.
int ConnectTo(const std::string& host, const std::string& port, Clock::time_point deadline) {
  addrinfo* found = LookUp(host, port, deadline);
  if (!found) return -1;
  int fd = -1;
  for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    bool connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS && WaitReady(fd, POLLOUT, deadline)) {
      int failure = 0;
      socklen_t size = sizeof failure;
      connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
    }
    if (!connected) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

bool SendAll(int fd, const std::string& text, Clock::time_point deadline) {
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// One read of at most size bytes: the count, 0 when the peer closed, -1 on
// an error or at the deadline.
ssize_t ReceiveSome(int fd, char* out, size_t size, Clock::time_point deadline) {
  for (;;) {
    const ssize_t n = recv(fd, out, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitReady(fd, POLLIN, deadline)) return -1;
  }
}

// Reads until length bytes are in out, or the peer closes; false on an error.
bool ReceiveUpTo(int fd, char* out, size_t length, size_t& got, Clock::time_point deadline) {
  got = 0;
  while (got < length) {
    const ssize_t n = ReceiveSome(fd, out + got, length - got, deadline);
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  return true;
}

// The response head (status line and header lines, up to the blank line);
// what was read past it stays in rest.
bool ReceiveHead(int fd, std::string& head, std::string& rest, Clock::time_point deadline) {
  char buffer[4096];
  while (head.size() < 65536) {
    const ssize_t n = ReceiveSome(fd, buffer, sizeof buffer, deadline);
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

// The Content-Length value; false when absent or unreadable. A value past
// what size_t holds saturates.
bool ContentLength(const std::string& head, size_t& length) {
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
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    length = 0;
    for (char digit : digits) {
      const size_t d = size_t(digit - '0');
      if (length > (SIZE_MAX - d) / 10) {
        length = SIZE_MAX;
        return true;
      }
      length = length * 10 + d;
    }
    return true;
  }
  return false;
}

}  // namespace

char* KFbxFetchUrlText(const char* url, bool* cut, const KFbxFetchLimits& limits) {
  if (cut) *cut = false;
  std::string host, port, path;
  if (!url || !SplitHttpUrl(url, host, port, path)) return nullptr;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds > 0 ? limits.seconds : 0);
  const int fd = ConnectTo(host, port, deadline);
  if (fd < 0) return nullptr;
  char* text = nullptr;
  std::string head, rest;
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host +
                              "\r\nUser-Agent: KFbxFetch\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                              "Connection: close\r\n\r\n";
  if (SendAll(fd, request, deadline) && ReceiveHead(fd, head, rest, deadline) &&
      (head.compare(0, 13, "HTTP/1.0 200 ") == 0 || head.compare(0, 13, "HTTP/1.1 200 ") == 0)) {
    size_t announced = 0;
    const bool sized = ContentLength(head, announced);
    const size_t wanted = sized ? announced : kDefaultFetchLength;
    const size_t length = wanted < limits.maxBytes ? wanted : limits.maxBytes;
    text = static_cast<char*>(KFbxAllocateZeroed(length + 1, 1));
    if (text) {
      const size_t first = rest.size() < length ? rest.size() : length;
      std::memcpy(text, rest.data(), first);
      size_t got = 0;
      bool ok = ReceiveUpTo(fd, text + first, length - first, got, deadline);
      bool longer = sized && announced > length && first + got == length;
      if (ok && !sized && first + got == length) {
        // Without a length the body may go on past what is kept.
        char more = 0;
        longer = rest.size() > length || ReceiveSome(fd, &more, 1, deadline) > 0;
      }
      if (!ok) {
        KFbxFree(text);
        text = nullptr;
      } else {
        text[first + got] = '\0';
        if (cut) *cut = longer;
      }
    }
  }
  close(fd);
  return text;
}

void KFbxFreeFetchedText(char* text) {
  if (text) KFbxFree(text);
}
