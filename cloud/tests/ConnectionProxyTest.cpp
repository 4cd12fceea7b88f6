// A connection's proxy settings as the proxy sees them: what the connection
// sends first to the proxy address.

#include "cloud/tests/LoopbackListener.h"
#include "cloud/tests/StandInFixture.h"

#include <string>
#include <thread>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

// Accepts one connection, keeps its opening bytes (a SOCKS greeting, or an
// HTTP request's head) and hangs up without an answer.
class OpeningBytesProxy {
public:
  OpeningBytesProxy() {
    if (listener_.listening()) thread_ = std::thread([this] { serveOne(); });
  }
  ~OpeningBytesProxy() {
    if (thread_.joinable()) thread_.join();
  }

  std::string address() const { return listener_.address(); }
  bool listening() const { return listener_.listening(); }
  // After the request has failed: the bytes the proxy received.
  const std::string& opening() {
    if (thread_.joinable()) thread_.join();
    return opening_;
  }

private:
  void serveOne() {
    const int connection = listener_.acceptOne();
    if (connection < 0) return;
    // A SOCKS client waits for an answer after its greeting, an HTTP client
    // after its request head.
    LoopbackListener::receiveUntil(connection, opening_, [](const std::string& text) {
      return !text.empty() && (text[0] == 4 || text[0] == 5 || text.find("\r\n\r\n") != std::string::npos);
    });
    ::close(connection);
  }

  LoopbackListener listener_;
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
