// The stand-ins' HTTP server and what it holds on to: a request that has not
// arrived whole within the limit is answered 408 and closed, an idle
// connection is closed; each request of a kept-alive connection has the whole
// limit; past the bound on connections the one that has waited longest for its
// request makes room, and a new connection is turned away with 503 while every
// one held is being answered; the threads of ended connections are joined.

#include "cloud/standin/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zp::inline storage::cloud::test {
namespace {

using standin::HttpLimits;
using standin::HttpRequest;
using standin::HttpResponse;
using standin::HttpServer;
using Clock = std::chrono::steady_clock;

int ServerConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool ServerSend(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What the server sends until it closes the connection, or until `text`
// has come (when given), waiting at most waitMs.
struct Received {
  std::string bytes;
  bool closed = false;
};
Received ServerRead(int fd, int waitMs, const std::string& text = {}) {
  Received received;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  char chunk[4096];
  while (text.empty() || received.bytes.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd input{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&input, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      received.closed = true;
      break;
    }
    received.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return received;
}

// Neither data nor the end of the connection has come.
bool ServerStillOpen(int fd) {
  pollfd input{fd, POLLIN, 0};
  return ::poll(&input, 1, 0) == 0;
}

// The process's mapped memory in MB (each thread that was not joined keeps its stack).
double MappedMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stod(line.substr(7)) / 1024.0;
  return 0;
}

template <typename Condition> bool WaitFor(Condition condition, int ms = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

const std::string kTimedOut = "HTTP/1.1 408 Request Timeout\r\n";

class StandInServer : public ::testing::Test {
protected:
  void TearDown() override {
    release();
    server.stop();
    for (int fd : sockets)
      ::close(fd);
  }

  // Answers "ok <path>"; a request for /hold waits until release().
  void start(const HttpLimits& limits) {
    server.setLimits(limits);
    ASSERT_TRUE(server.start([this](const HttpRequest& request) {
      if (request.path == "/hold") {
        std::unique_lock lock(gateMutex);
        ++held;
        gate.wait(lock, [this] { return released; });
      }
      HttpResponse response;
      response.body = "ok " + request.path;
      return response;
    }));
  }
  void release() {
    {
      std::lock_guard lock(gateMutex);
      released = true;
    }
    gate.notify_all();
  }
  int open() {
    const int fd = ServerConnect(server.port());
    if (fd >= 0) sockets.push_back(fd);
    return fd;
  }

  HttpServer server;
  std::vector<int> sockets;
  std::mutex gateMutex;
  std::condition_variable gate;
  bool released = false;
  int held = 0;
};

TEST_F(StandInServer, ARequestThatHasNotArrivedWholeInTimeIsClosed) {
  constexpr int kLimitMs = 400;
  start({kLimitMs, 64});
  struct Case {
    const char* name;
    std::string sent;
    std::string answer;  // before the end of the connection
  };
  const Case cases[] = {
      {"part of a request line", "GET /a HT", kTimedOut},
      {"a head without its end", "GET /a HTTP/1.1\r\nHost: h\r\n", kTimedOut},
      {"a head without all of its body", "PUT /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", kTimedOut},
      {"nothing", "", ""},
      {"nothing after an answer", "GET /a HTTP/1.1\r\nHost: h\r\n\r\n", "ok /a"},
  };
  std::vector<Clock::time_point> started;
  std::vector<int> fds;
  for (const Case& c : cases) {
    started.push_back(Clock::now());
    fds.push_back(open());
    ASSERT_GE(fds.back(), 0);
    ASSERT_TRUE(c.sent.empty() || ServerSend(fds.back(), c.sent)) << c.name;
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Received received = ServerRead(fds[i], 30000);
    EXPECT_TRUE(received.closed) << c.name;
    // Never before the limit.
    EXPECT_GE(Clock::now() - started[i], std::chrono::milliseconds(kLimitMs)) << c.name;
    if (c.answer == kTimedOut)
      EXPECT_EQ(received.bytes.rfind(kTimedOut, 0), 0u) << c.name << ": " << received.bytes;
    else if (c.answer.empty())
      EXPECT_EQ(received.bytes, "") << c.name;
    else
      EXPECT_TRUE(received.bytes.size() >= c.answer.size() &&
                  received.bytes.compare(received.bytes.size() - c.answer.size(), c.answer.size(), c.answer) == 0)
          << c.name << ": " << received.bytes;
  }
}

TEST_F(StandInServer, EachRequestOfAKeptAliveConnectionHasTheWholeLimit) {
  // Pieces well within the limit; the two requests together take longer.
  constexpr int kLimitMs = 4000;
  constexpr auto kPause = std::chrono::milliseconds(1500);
  start({kLimitMs, 64});
  const int fd = open();
  ASSERT_GE(fd, 0);
  for (const char* path : {"/first", "/second"}) {
    ASSERT_TRUE(ServerSend(fd, std::string("GET ") + path + " HTTP/1.1\r\n"));
    std::this_thread::sleep_for(kPause);
    ASSERT_TRUE(ServerSend(fd, "Host: h\r\n\r\n"));
    const Received received = ServerRead(fd, 30000, std::string("ok ") + path);
    EXPECT_FALSE(received.closed) << path << ": " << received.bytes;
    EXPECT_EQ(received.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << ": " << received.bytes;
    if (path == std::string("/first")) std::this_thread::sleep_for(kPause);
  }
}

TEST_F(StandInServer, PastTheBoundTheConnectionThatWaitedLongestMakesRoom) {
  start({60000, 4});
  std::vector<int> waiting;
  for (std::size_t k = 1; k <= 4; ++k) {
    waiting.push_back(open());
    ASSERT_GE(waiting.back(), 0);
    ASSERT_TRUE(ServerSend(waiting.back(), "GET /partial HTTP/1.1\r\n"));
    // Taken in order.
    ASSERT_TRUE(WaitFor([&] { return server.connectionsHeld() == k; }));
  }
  const int client = open();
  ASSERT_GE(client, 0);
  ASSERT_TRUE(ServerSend(client, "GET /whole HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
  const Received answer = ServerRead(client, 30000);
  EXPECT_TRUE(answer.closed);
  EXPECT_NE(answer.bytes.find("ok /whole"), std::string::npos) << answer.bytes;
  // The first one made room, answered as a request that came too late.
  const Received shed = ServerRead(waiting[0], 30000);
  EXPECT_TRUE(shed.closed);
  EXPECT_EQ(shed.bytes.rfind(kTimedOut, 0), 0u) << shed.bytes;
  for (std::size_t k = 1; k < waiting.size(); ++k)
    EXPECT_TRUE(ServerStillOpen(waiting[k])) << k;
}

TEST_F(StandInServer, ANewConnectionIsTurnedAwayWhileEveryOneHeldIsBeingAnswered) {
  start({60000, 2});
  const int first = open(), second = open();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  for (int fd : {first, second})
    ASSERT_TRUE(ServerSend(fd, "GET /hold HTTP/1.1\r\nHost: h\r\n\r\n"));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(gateMutex);
    return held == 2;
  }));
  const int third = open();
  ASSERT_GE(third, 0);
  const Received refused = ServerRead(third, 30000);
  EXPECT_TRUE(refused.closed);
  EXPECT_EQ(refused.bytes.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused.bytes;
  release();
  for (int fd : {first, second})
    EXPECT_NE(ServerRead(fd, 30000, "ok /hold").bytes.find("ok /hold"), std::string::npos);
}

TEST_F(StandInServer, TheThreadsOfEndedConnectionsAreJoined) {
  start({60000, 64});
  const double before = MappedMegabytes();
  // A thread left unjoined keeps its stack mapped (8 MB): a hundred would be 800 MB.
  for (int i = 0; i < 100; ++i) {
    const int fd = ServerConnect(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ServerSend(fd, "GET /once HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(ServerRead(fd, 30000).closed);
    ::close(fd);
  }
  EXPECT_TRUE(WaitFor([&] { return server.connectionsHeld() == 0; }));
  // The system library keeps a few stacks for new threads (40 MB at most).
  EXPECT_TRUE(WaitFor([&] { return MappedMegabytes() - before < 200; }))
      << before << " MB mapped before, " << MappedMegabytes() << " MB after";
}

}  // namespace
}  // namespace zp::storage::cloud::test
