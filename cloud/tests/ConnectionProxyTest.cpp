// A connection's proxy settings as the proxy sees them: what the connection
// sends first to the proxy address.

#include "cloud/tests/StandInFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

// Accepts one connection on 127.0.0.1, keeps its opening bytes (a SOCKS
// greeting, or an HTTP request's head) and hangs up without an answer.
class OpeningBytesProxy {
public:
  OpeningBytesProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }
  ~OpeningBytesProxy() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool listening() const { return port_ != 0; }
  // After the request has failed: the bytes the proxy received.
  const std::string& opening() {
    if (thread_.joinable()) thread_.join();
    return opening_;
  }

private:
  void serveOne() {
    // The guard only keeps a broken client from hanging the test.
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 60000) != 1) return;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    // A SOCKS client waits for an answer after its greeting, an HTTP client
    // after its request head.
    while (opening_.empty() ||
           (opening_[0] != 4 && opening_[0] != 5 && opening_.find("\r\n\r\n") == std::string::npos)) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      opening_.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string opening_;
};

class ConnectionProxyTest : public StandInFixture {};

TEST_F(ConnectionProxyTest, SocksSettingChoosesTheProxyKind) {
  struct Case {
    const char* socks;  // null: no "SOCKS" entry
    char firstByte;     // 4 or 5 for a SOCKS greeting, 'G' for an HTTP proxy request
  };
  const Case cases[] = {{"4", 4}, {"5", 5}, {"6", 'G'}, {"socks5", 'G'}, {nullptr, 'G'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socks ? c.socks : "(none)");
    OpeningBytesProxy proxy;
    ASSERT_TRUE(proxy.listening());
    aws::ProxySettings settings{{"URL", proxy.address()}};
    if (c.socks) settings["SOCKS"] = c.socks;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(objectStore(kSecret, settings)->listAllBuckets(), aws::AWSConnectionException);
    const std::string report = ::testing::internal::GetCapturedStderr();
    // The transport's code goes to the standard error stream, one line.
    EXPECT_EQ(report.rfind("[S3Connection::makeRequest] Response CURLCode is: ", 0), 0u) << report;
    EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
    const std::string& opening = proxy.opening();
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening[0], c.firstByte);
    if (c.firstByte == 'G') {
      // An HTTP proxy is asked for the absolute URL, without credentials when none are set.
      EXPECT_EQ(opening.rfind("GET http://127.0.0.1:" + std::to_string(service.port()) + "/ HTTP/1.0\r\n", 0), 0u)
          << opening;
      EXPECT_EQ(opening.find("Proxy-Authorization"), std::string::npos) << opening;
    }
  }
}

TEST_F(ConnectionProxyTest, LoginAndPasswordGoToTheProxyTogether) {
  OpeningBytesProxy proxy;
  ASSERT_TRUE(proxy.listening());
  const aws::ProxySettings settings{
      {"URL", proxy.address()}, {"LOGIN", "proxyuser"}, {"PASSWD", "pw"}, {"AUTH", "BASIC"}};
  EXPECT_THROW(queue(kSecret, settings)->listQueues(""), aws::ListQueuesException);
  // Basic credentials of "proxyuser:pw".
  EXPECT_NE(proxy.opening().find("Proxy-Authorization: Basic cHJveHl1c2VyOnB3\r\n"), std::string::npos)
      << proxy.opening();
}

}  // namespace
}  // namespace zp::storage::cloud::test
