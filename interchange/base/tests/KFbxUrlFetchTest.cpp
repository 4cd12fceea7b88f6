// Fetching a text from an HTTP URL, against a one-shot server on the loopback.
#include "interchange/base/system/KFbxUrlFetch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Answers one request with the given bytes; request receives what was asked.
class OneShotServer {
public:
  explicit OneShotServer(std::string answer) : mAnswer(std::move(answer)) {
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(mListener, 1);
    socklen_t size = sizeof address;
    getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] {
      const int peer = accept(mListener, nullptr, nullptr);
      if (peer < 0) return;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      send(peer, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
      close(peer);
    });
  }
  ~OneShotServer() {
    Finish();
    close(mListener);
  }
  // Waits for the answer to be sent (or gives up waiting for a request).
  void Finish() {
    shutdown(mListener, SHUT_RDWR);
    if (mThread.joinable()) mThread.join();
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
  std::string request;

private:
  std::string mAnswer;
  int mListener = -1;
  int mPort = 0;
  std::thread mThread;
};

TEST(KFbxUrlFetchTest, BodiesOfHttpAnswers) {
  struct Case {
    const char* what;
    const char* answer;
    const char* text;  // null: no text
  } cases[] = {
      {"with a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", "hello"},
      {"without a length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe whole body", "the whole body"},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", nullptr},
      {"no head", "garbage", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneShotServer server(c.answer);
    char* text = KFbxFetchUrlText(server.Url("/notes/a.txt").c_str());
    if (c.text) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    KFbxFreeFetchedText(text);
  }
}

TEST(KFbxUrlFetchTest, BodiesAreCappedAndSayWhenTheyAreCut) {
  struct Case {
    const char* what;
    const char* answer;
    size_t maxBytes;
    const char* text;
    bool cut;
  } cases[] = {
      {"within the cap", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5, "hello", false},
      {"a length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 4, "0123", true},
      {"no length, a longer body", "HTTP/1.0 200 OK\r\n\r\n0123456789abcdefghij", 8, "01234567", true},
      {"no length, the body fits exactly", "HTTP/1.0 200 OK\r\n\r\n01234567", 8, "01234567", false},
      // 20 digits: past what a size_t holds; once wrapped the block had no room.
      {"a huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", 64, "abc", false},
      {"a huge length, default cap", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc", 0,
       "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneShotServer server(c.answer);
    KFbxFetchLimits limits;
    if (c.maxBytes) limits.maxBytes = c.maxBytes;
    bool cut = !c.cut;
    char* text = KFbxFetchUrlText(server.Url("/big").c_str(), &cut, limits);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(cut, c.cut);
    KFbxFreeFetchedText(text);
  }
}

TEST(KFbxUrlFetchTest, APeerThatNeverAnswersEndsAtTheDeadline) {
  // A listener that never accepts: the connection completes in its backlog
  // and no byte ever comes.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  KFbxFetchLimits limits;
  limits.seconds = 1;
  bool cut = true;
  EXPECT_EQ(KFbxFetchUrlText(url.c_str(), &cut, limits), nullptr);
  EXPECT_FALSE(cut);
  close(listener);
}

TEST(KFbxUrlFetchTest, RequestAsksForAFreshCopy) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  char* text = KFbxFetchUrlText(server.Url("/x?y=1").c_str());
  ASSERT_NE(text, nullptr);
  KFbxFreeFetchedText(text);
  server.Finish();
  EXPECT_EQ(server.request.rfind("GET /x?y=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n", 0), 0u) << server.request;
  EXPECT_NE(server.request.find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST(KFbxUrlFetchTest, OtherUrlsAnswerNull) {
  for (const char* url :
       {"https://127.0.0.1/", "ftp://host/file", "http://", "http://host:x/", "not a url", "http://host/a b"})
    EXPECT_EQ(KFbxFetchUrlText(url), nullptr) << url;
  EXPECT_EQ(KFbxFetchUrlText(nullptr), nullptr);
  KFbxFreeFetchedText(nullptr);
}

}  // namespace
