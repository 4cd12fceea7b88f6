#pragma once
// A listening socket on 127.0.0.1 for tests that play the far end of one
// connection by hand: a proxy, or a service whose socket shows when the
// client lets go of it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace zp::inline storage::cloud::test {

class LoopbackListener {
public:
  // How long a step waits for a client that never comes: only a broken client
  // reaches it, and the test then fails instead of hanging.
  static constexpr int kGuardMs = 60000;

  LoopbackListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 4) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    if (socket_ >= 0) ::close(socket_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool listening() const { return port_ != 0; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The next connection (its socket, which the caller closes), or -1.
  int acceptOne() const {
    pollfd waiting{socket_, POLLIN, 0};
    if (::poll(&waiting, 1, kGuardMs) != 1) return -1;
    return ::accept(socket_, nullptr, nullptr);
  }

  // Appends what arrives on connection until done(text) holds; false when the
  // peer closed first (true for a clean end: received 0 bytes) or nothing came
  // within the guard. closed tells which.
  template <class Done> static bool receiveUntil(int connection, std::string& text, Done done, bool* closed = nullptr) {
    if (closed) *closed = false;
    char buffer[4096];
    while (!done(text)) {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, kGuardMs) != 1) return false;
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) {
        if (closed) *closed = got == 0;
        return false;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace zp::storage::cloud::test
