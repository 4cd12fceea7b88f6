// Usage analytics: batching, the JSON written, the instance's life and the
// posts received by the stand-in's event log.
#include "webpanel/Analytics.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/qtestsupport_core.h>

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

}  // namespace
}  // namespace zp::webpanel::test
