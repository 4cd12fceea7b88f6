// Usage analytics: batching, the JSON written, the instance's life and the
// posts received by the stand-in's event log.
#include "webpanel/Analytics.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/qtestsupport_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

// Writes JSON without posting, with a fixed address.
class OfflineAnalytics : public Analytics {
public:
  std::string GetClientIp() override { return "10.1.2.3"; }
  int sends = 0;

protected:
  void Send() override { ++sends; }
};

QJsonArray ParseBatch(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return doc.array();
}

TEST(AnalyticsJson, WritesPairsInOrderAndEscapesValues) {
  OfflineAnalytics a;
  EXPECT_EQ(a.BuildJson(), "[]");
  a.SetApplicationCode("ZPD3AC");
  a.SetVersion("3.0.0.90");
  a.LogEvent("app.command", "Download", "", false);
  a.LogEvent("app.command", "Note", "say \"hi\"\\", false);
  a.LogEvent("app.command", false);
  EXPECT_EQ(a.sends, 0);
  const std::string json = a.BuildJson();
  EXPECT_EQ(a.QueuedEvents(), 0u);
  EXPECT_EQ(
      json.rfind("[{ \"afc\":\"ZPD3AC\", \"client_ip\":\"10.1.2.3\", \"version\":\"3.0.0.90\", \"session_id\":\"" +
                     a.GetSessionId() + "\", \"sub_system\":\"Zelvo_Pindle_Windows\", \"timestamp\":\"",
                 0),
      0u);
  EXPECT_NE(json.find(".000\", \"command\":\"Download\", \"command_data\":\"\", \"event_type\":\"app.command\"},{"),
            std::string::npos);
  const QJsonArray batch = ParseBatch(json);
  ASSERT_EQ(batch.size(), 3);
  EXPECT_EQ(batch[1].toObject().value(QStringLiteral("command_data")).toString(), QStringLiteral("say \"hi\"\\"));
  EXPECT_FALSE(batch[2].toObject().contains(QStringLiteral("command")));
  EXPECT_FALSE(batch[2].toObject().contains(QStringLiteral("command_data")));
  EXPECT_EQ(batch[0].toObject().value(QStringLiteral("timestamp")),
            batch[2].toObject().value(QStringLiteral("timestamp")));
}

TEST(AnalyticsJson, OpenSendsAtOnceWhateverTheFlag) {
  OfflineAnalytics a;
  a.LogEvent("app.command", "X", "", false);
  a.LogEvent("app.open", false);
  EXPECT_EQ(a.sends, 1);
  a.LogEvent("app.command", "Y", "", true);
  EXPECT_EQ(a.sends, 2);
}

constexpr int kSendGuardMs = 120000;  // a hang guard only

// The posts arrive from the sending thread.
bool WaitForPosts(const webpanel::standin::WebStandIn& web, std::size_t count) {
  return QTest::qWaitFor([&] { return web.eventPosts().size() >= count && QtAnalytics::PendingSends() == 0; },
                         kSendGuardMs);
}

class AnalyticsPostTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    makeBridge(2000);  // points the analytics at the stand-in's event log
    QtAnalytics::ResetClientIpCache();
  }
  void TearDown() override {
    if (auto* a = QtAnalytics::GetInstance()) a->LogEvent("app.close", false);
    EXPECT_TRUE(QTest::qWaitFor([] { return QtAnalytics::PendingSends() == 0; }, kSendGuardMs));
    BridgeFixture::TearDown();
  }
};

// A send returns at once: the address probe and the post run on the sending
// thread, and the window's thread runs no event loop of its own meanwhile
// (an event due at once is still waiting when the send returns).
TEST_F(AnalyticsPostTest, ASendLeavesTheWindowsThreadAnswering) {
  QtAnalytics* a = QtAnalytics::GetInstance();
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  a->LogEvent("app.command", "Save", "", true);
  EXPECT_FALSE(handled) << "the send ran an event loop on the caller's thread";
  EXPECT_EQ(a->QueuedEvents(), 0u) << "the send took the events";
  ASSERT_TRUE(WaitForPosts(web, 1));
  EXPECT_TRUE(handled);
  const QJsonArray batch = ParseBatch(web.eventPosts()[0]);
  ASSERT_EQ(batch.size(), 1);
  EXPECT_EQ(batch[0].toObject().value(QStringLiteral("command")).toString(), QStringLiteral("Save"));
}

TEST_F(AnalyticsPostTest, ThreeQueuedAndOneSentNowPostOneArrayOfFour) {
  QtAnalytics* a = QtAnalytics::GetInstance();
  a->SetApplicationCode("ZPD3AC");
  a->SetVersion("3.0.0.90");
  a->LogEvent("app.command", "AddMorePhotos", "", false);
  a->LogEvent("app.command", "CreateProject", "", false);
  a->LogEvent("app.command", "Save", "Clicked", false);
  EXPECT_TRUE(web.eventPosts().empty());
  a->LogEvent("app.command", "AnalyticsOK", "", true);
  ASSERT_TRUE(WaitForPosts(web, 1));
  ASSERT_EQ(web.eventPosts().size(), 1u);
  const QJsonArray batch = ParseBatch(web.eventPosts()[0]);
  ASSERT_EQ(batch.size(), 4);
  QStringList commands;
  for (const auto& e : batch)
    commands << e.toObject().value(QStringLiteral("command")).toString();
  EXPECT_EQ(commands, (QStringList{QStringLiteral("AddMorePhotos"), QStringLiteral("CreateProject"),
                                   QStringLiteral("Save"), QStringLiteral("AnalyticsOK")}));
  EXPECT_EQ(batch[0].toObject().value(QStringLiteral("client_ip")).toString(), QStringLiteral("127.0.0.1"));

  a->LogEvent("app.open", false);
  ASSERT_TRUE(WaitForPosts(web, 2));
  ASSERT_EQ(web.eventPosts().size(), 2u);
  EXPECT_EQ(ParseBatch(web.eventPosts()[1])[0].toObject().value(QStringLiteral("event_type")).toString(),
            QStringLiteral("app.open"));
}

TEST_F(AnalyticsPostTest, CloseEndsTheSessionAndTheNextInstanceStartsEmpty) {
  QtAnalytics* a = QtAnalytics::GetInstance();
  a->SetApplicationCode("ZPD3AC");
  a->LogEvent("app.close", false);
  ASSERT_TRUE(WaitForPosts(web, 1));
  ASSERT_EQ(web.eventPosts().size(), 1u);
  QtAnalytics* next = QtAnalytics::GetInstance();
  EXPECT_TRUE(next->GetApplicationCode().empty());
  EXPECT_TRUE(next->GetVersion().empty());
  EXPECT_FALSE(next->GetSessionId().empty());
}

TEST_F(AnalyticsPostTest, TheBridgeRecordsOnlyWithConsent) {
  signIn();
  ASSERT_TRUE(bridge->IsAnalyticsAllowed());
  QtAnalytics* a = QtAnalytics::GetInstance();
  const std::size_t before = a->QueuedEvents();
  web.addAsset("5", "M77", "Jug", "T6");
  EXPECT_TRUE(bridge->PublishAsset(QStringLiteral("5"), false));
  EXPECT_EQ(a->QueuedEvents(), before + 1);
}

// An event log of a test's own on 127.0.0.1 that answers each post as its
// script says, on a thread of its own, one connection after the other.
class ScriptedEventLog {
public:
  enum class Script {
    answerAndClose,       // the whole answer, then the connection closed
    answerNoLengthClose,  // an answer ended by the close only
    answerKeepOpen,       // the whole answer, the connection held open
    partThenStall,        // the head and part of the body, then nothing
    trickle,              // the head, then a byte of the body now and then
    silent,               // the request read, never answered
    answerWhenReleased,   // the whole answer once Release is called, then the close
  };
  explicit ScriptedEventLog(Script script) : m_script(script) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    m_ready = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::listen(m_listener, 16) == 0 &&
              ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    m_port = ntohs(address.sin_port);
    if (m_ready) m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedEventLog() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
  }
  ScriptedEventLog(const ScriptedEventLog&) = delete;
  ScriptedEventLog& operator=(const ScriptedEventLog&) = delete;

  bool ready() const { return m_ready; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/Event/v1/Log"; }
  // Posts received whole.
  int posts() const { return m_posts.load(); }
  void Release() { m_released = true; }

private:
  static bool Readable(int socket, int ms) {
    pollfd input{socket, POLLIN, 0};
    return ::poll(&input, 1, ms) > 0;
  }
  void Serve() {
    while (!m_stop) {
      if (!Readable(m_listener, 20)) continue;
      const int socket = ::accept(m_listener, nullptr, nullptr);
      if (socket < 0) continue;
      std::string request;
      char buffer[4096];
      bool open = true;
      while (open && !m_stop && request.find("}]") == std::string::npos)
        if (Readable(socket, 20)) {
          const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
          open = n > 0;
          if (open) request.append(buffer, static_cast<std::size_t>(n));
        }
      if (open && !m_stop) {
        ++m_posts;
        Answer(socket);
      }
      ::close(socket);
    }
  }
  static void Put(int socket, const std::string& bytes) { ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Keeps the connection until the client closes it, a byte every
  // byteEveryMs when that is set.
  void Hold(int socket, int byteEveryMs) {
    char buffer[256];
    while (!m_stop) {
      if (Readable(socket, byteEveryMs > 0 ? byteEveryMs : 20) && ::recv(socket, buffer, sizeof buffer, 0) <= 0) return;
      if (byteEveryMs > 0) Put(socket, " ");
    }
  }
  void Answer(int socket) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    switch (m_script) {
      case Script::answerAndClose: Put(socket, head + "Content-Length: 2\r\n\r\n{}"); break;
      case Script::answerNoLengthClose: Put(socket, head + "Connection: close\r\n\r\n{}"); break;
      case Script::answerKeepOpen:
        Put(socket, head + "Content-Length: 2\r\n\r\n{}");
        Hold(socket, 0);
        break;
      case Script::partThenStall:
        Put(socket, head + "Content-Length: 40\r\n\r\n{\"ok\"");
        Hold(socket, 0);
        break;
      case Script::trickle:
        Put(socket, head + "Content-Length: 1000000\r\n\r\n");
        Hold(socket, 50);
        break;
      case Script::silent: Hold(socket, 0); break;
      case Script::answerWhenReleased:
        while (!m_released && !m_stop)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Put(socket, head + "Content-Length: 2\r\n\r\n{}");
        break;
    }
  }

  Script m_script;
  int m_listener = -1;
  int m_port = 0;
  bool m_ready = false;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_released{false};
  std::atomic<int> m_posts{0};
  std::thread m_thread;
};

// Longer than any wait of these tests: a post that ends took its reply or
// was ended by the end of the run, not by this time-out.
constexpr int kNeverMs = 600000;

class AnalyticsScriptedPostTest : public ::testing::TestWithParam<ScriptedEventLog::Script> {
protected:
  void SetUp() override {
    QtAnalytics::ResetClientIpCache();
    QtAnalytics::SetAllowPlainLoopback(true);
    QtAnalytics::SetClientIpProbe("127.0.0.1:9");
    QtAnalytics::SetProxySource({});
  }
  void TearDown() override {
    QtAnalytics::ResumeSending();
    QtAnalytics::SetPostTimeout(30000);
  }
  static void SendOne(const char* command) { QtAnalytics::GetInstance()->LogEvent("app.command", command, "", true); }
  static bool SendsEnded() {
    return QTest::qWaitFor([] { return QtAnalytics::PendingSends() == 0; }, kSendGuardMs);
  }
};

using AnalyticsAnsweredPostTest = AnalyticsScriptedPostTest;
using AnalyticsStalledPostTest = AnalyticsScriptedPostTest;

// The reply is taken as soon as the server has answered, whether it closes
// the connection after the answer, ends the answer by closing it, or keeps
// it open.
TEST_P(AnalyticsAnsweredPostTest, ThePostEndsWithTheAnswer) {
  ScriptedEventLog log(GetParam());
  ASSERT_TRUE(log.ready());
  QtAnalytics::SetEventLogUrl(log.url());
  QtAnalytics::SetPostTimeout(kNeverMs);
  SendOne("Save");
  ASSERT_TRUE(SendsEnded()) << "the answered post waited for its time-out";
  EXPECT_EQ(log.posts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AnalyticsAnsweredPostTest,
                         ::testing::Values(ScriptedEventLog::Script::answerAndClose,
                                           ScriptedEventLog::Script::answerNoLengthClose,
                                           ScriptedEventLog::Script::answerKeepOpen));

// A server that never finishes its answer ends the post at the time-out
// counted from the post's start, also when it keeps sending a byte now and
// then.
TEST_P(AnalyticsStalledPostTest, ThePostEndsAtItsTimeOut) {
  ScriptedEventLog log(GetParam());
  ASSERT_TRUE(log.ready());
  QtAnalytics::SetEventLogUrl(log.url());
  QtAnalytics::SetPostTimeout(500);
  SendOne("Save");
  SendOne("Download");
  ASSERT_TRUE(SendsEnded()) << "a post outlived its time-out";
  EXPECT_EQ(log.posts(), 2);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AnalyticsStalledPostTest,
                         ::testing::Values(ScriptedEventLog::Script::partThenStall, ScriptedEventLog::Script::trickle,
                                           ScriptedEventLog::Script::silent));

// At the end of the run a post in flight gets what is left of one time-out
// from the end, and batches still waiting behind it are dropped, whatever
// their own time-outs: the end never waits for one time-out per batch.
TEST_F(AnalyticsScriptedPostTest, TheEndBoundsEveryBatchToOneTimeOut) {
  ScriptedEventLog log(ScriptedEventLog::Script::silent);
  ASSERT_TRUE(log.ready());
  QtAnalytics::SetEventLogUrl(log.url());
  QtAnalytics::SetPostTimeout(kNeverMs);
  SendOne("Save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.posts() == 1; }, kSendGuardMs));
  SendOne("Download");
  SendOne("CreateProject");
  QtAnalytics::SetPostTimeout(300);
  QtAnalytics::EndSending();
  ASSERT_TRUE(SendsEnded()) << "the end waited for the posts' own time-outs";
  EXPECT_EQ(log.posts(), 1);
}

// The closing batch, handed over once the end has begun, still goes out
// within the end's time-out.
TEST_F(AnalyticsScriptedPostTest, TheClosingBatchGoesOutAfterTheEndBegan) {
  ScriptedEventLog log(ScriptedEventLog::Script::answerAndClose);
  ASSERT_TRUE(log.ready());
  QtAnalytics::SetEventLogUrl(log.url());
  QtAnalytics::SetPostTimeout(kNeverMs);
  QtAnalytics::EndSending();
  QtAnalytics::GetInstance()->LogEvent("app.close", false);
  ASSERT_TRUE(SendsEnded());
  EXPECT_EQ(log.posts(), 1);
}

// Run in a process of its own: a post still open when the application
// object is destroyed (the closing batch at the client's end) gets its
// answer and ends, where no thread was given its events any more once the
// object was gone and the end waited for it for good.
void PostThroughTheApplicationsEnd() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSendGuardMs));
    std::_Exit(3);
  }).detach();
  static ScriptedEventLog* log = nullptr;
  log = new ScriptedEventLog(ScriptedEventLog::Script::answerWhenReleased);
  if (!log->ready()) std::_Exit(5);
  QtAnalytics::SetAllowPlainLoopback(true);
  QtAnalytics::SetClientIpProbe("127.0.0.1:9");
  QtAnalytics::SetEventLogUrl(log->url());
  QtAnalytics::SetPostTimeout(kNeverMs);
  QtAnalytics::GetInstance()->LogEvent("app.close", false);
  if (!QTest::qWaitFor([] { return log->posts() == 1; }, kSendGuardMs)) std::_Exit(6);
  // The answer comes once the application's destruction has begun.
  qAddPostRoutine([] { log->Release(); });
  delete QCoreApplication::instance();
  std::_Exit(QtAnalytics::PendingSends() == 0 ? 0 : 4);
}

// Run in a process of its own: the application's loop ends (Quit, or a
// stop signal) while a post hangs and another batch waits behind it, and
// the closing batch is handed over after the loop, as the client does;
// the application's destruction then returns within one time-out from the
// loop's end, whatever the batches' own time-outs.
void QuitWhilePostsHang() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSendGuardMs));
    std::_Exit(3);
  }).detach();
  static ScriptedEventLog* log = nullptr;
  log = new ScriptedEventLog(ScriptedEventLog::Script::silent);
  if (!log->ready()) std::_Exit(5);
  QtAnalytics::SetAllowPlainLoopback(true);
  QtAnalytics::SetClientIpProbe("127.0.0.1:9");
  QtAnalytics::SetEventLogUrl(log->url());
  QtAnalytics::SetPostTimeout(kNeverMs);
  QtAnalytics::GetInstance()->LogEvent("app.command", "Save", "", true);
  if (!QTest::qWaitFor([] { return log->posts() == 1; }, kSendGuardMs)) std::_Exit(6);
  QtAnalytics::GetInstance()->LogEvent("app.command", "Download", "", true);
  QtAnalytics::SetPostTimeout(300);
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
  QCoreApplication::exec();
  QtAnalytics::GetInstance()->LogEvent("app.close", false);
  delete QCoreApplication::instance();
  std::_Exit(QtAnalytics::PendingSends() == 0 ? 0 : 4);
}

TEST(AnalyticsEndDeathTest, APostOpenWhenTheApplicationGoesStillEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PostThroughTheApplicationsEnd(), ::testing::ExitedWithCode(0), "");
}

TEST(AnalyticsEndDeathTest, TheEndOfTheLoopBoundsTheWaitToOneTimeOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitWhilePostsHang(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zp::inline webpanel::test
