// The progress poll: the end states as a table, a cleared polling flag, and
// the wait for a tavelore id that only the asset record holds.
#include "processing/tests/ProcessingFixture.h"

#include <QtCore/QTimer>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class ProgressPollTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    openSession();
    makeClient();
    recordJobSignals();
  }
  std::size_t progressRequests() const { return web.requestsTo("/progress").size(); }
  std::size_t assetRequests() const { return web.requestsTo("/API/v1/Asset/").size(); }
  // Lets pending timers of the client run for a while (a poll interval is 1 ms).
  static void runEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(2);
    }
  }
  static std::string assetRecord(const char* sceneId) {
    return std::string("{\"ASSET\":{\"ASSET_ID\":\"A1\",\"EXTENSIONS\":{\"EXTENSION\":[") +
           "{\"TITLE\":\"Other\",\"VALUE\":\"x\"},{\"TITLE\":\"TaveloreSceneID\",\"VALUE\":\"" + sceneId + "\"}]}}}";
  }
};

struct PollCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> script;
  int states;
  bool finishes;
  bool fails;
};

class PollEndTest : public ProgressPollTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollEndTest, EndsOnDoneErrorOrIssueWhateverTheirCase) {
  const PollCase& c = GetParam();
  web.setProgressScript(c.script);
  client->m_currentTaveloreId = QStringLiteral("T5");
  client->m_pollingActive = true;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty() || !errors.isEmpty(); }));
  runEvents(20);  // nothing follows the end
  EXPECT_EQ(states.size(), c.states);
  EXPECT_EQ(finished.size(), c.finishes ? 1 : 0);
  EXPECT_EQ(errors.size(), c.fails ? 1 : 0);
  const RequestReturnedMap last = c.finishes ? finished.back() : errors.back();
  EXPECT_EQ(last.value(QStringLiteral("ProgressMessage")), QString::fromStdString(c.script.back().first));
  EXPECT_EQ(last.value(QStringLiteral("ProgressStatus")), QString::fromStdString(c.script.back().second));
  EXPECT_EQ(last.value(QStringLiteral("workerStatus")), c.fails ? QStringLiteral("ERROR") : QString());
  EXPECT_EQ(last.value(QString::fromLatin1(kJobEndKey)), c.fails ? QString::fromLatin1(kJobEndFailed) : QString());
  if (c.finishes) {
    EXPECT_EQ(states.back(), finished.back());
  }
  EXPECT_EQ(progressRequests(), static_cast<std::size_t>(c.states));
  EXPECT_EQ(web.requestsTo("/progress").back().path, "/3.1/API/tavelore/T5/progress");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollEndTest,
    ::testing::Values(PollCase{"DoneInLowerCase", {{"PROCESSING", "40"}, {"done", "100"}}, 2, true, false},
                      PollCase{"Issue", {{"Issue", "12"}}, 1, false, true},
                      PollCase{"Error", {{"PREPARING", "0"}, {"ERROR", "3"}}, 2, false, true}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// A computation that ended without a scene: the service's reason reaches
// the job error, and its end state tells a cancelled computation from a
// failed one.
TEST_F(ProgressPollTest, AnEndedComputationPassesOnTheServicesReasonAndHowItEnded) {
  struct Case {
    const char* name;
    std::string extra;  // the answer's elements after the progress
    const char* end;
    QString reason;  // empty: no reason in the error
  };
  const Case cases[] = {
      {"no reason", "", kJobEndFailed, QString()},
      {"failed", "<reason>the photos could not be joined &amp; none was placed</reason><endstate>FAILED</endstate>",
       kJobEndFailed, QStringLiteral("the photos could not be joined & none was placed")},
      {"cancelled",
       "<reason>the service was stopped while it computed the capture</reason><endstate>CANCELLED</endstate>",
       kJobEndCancelled, QStringLiteral("the service was stopped while it computed the capture")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    web.inject({webpanel::standin::WebFault::Kind::Status, "/progress", 1, 200,
                "<?xml version=\"1.0\"?>\n<response><progressmsg>ERROR</progressmsg><progress>0</progress>" + c.extra +
                    "</response>"});
    client->m_currentTaveloreId = QStringLiteral("T4");
    client->m_pollingActive = true;
    client->slotTimerUpdateProgress();
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].value(QString::fromLatin1(kJobEndKey)), QString::fromLatin1(c.end));
    EXPECT_EQ(errors[0].value(QString::fromLatin1(kJobReasonKey)), c.reason);
    EXPECT_EQ(errors[0].contains(QString::fromLatin1(kJobReasonKey)), !c.reason.isEmpty());
    EXPECT_EQ(errors[0].value(QStringLiteral("workerStatus")), QStringLiteral("ERROR"));
  }
}

TEST_F(ProgressPollTest, AClearedFlagEndsThePollSilentlyAfterItsState) {
  web.setProgressScript({{"PROCESSING", "20"}});
  client->m_currentTaveloreId = QStringLiteral("T6");
  client->m_pollingActive = false;
  client->slotTimerUpdateProgress();
  runEvents(30);
  EXPECT_EQ(states.size(), 1);
  EXPECT_EQ(progressRequests(), 1u);
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProgressPollTest, AFailedRequestIsAStateWithEmptyValuesAndPollingGoesOn) {
  web.setProgressScript({{"DONE", "100"}});
  webpanel::standin::WebFault fault;
  fault.match = "/progress";
  fault.times = 2;
  web.inject(fault);
  client->m_currentTaveloreId = QStringLiteral("T7");
  client->m_pollingActive = true;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }));
  ASSERT_EQ(states.size(), 3);
  EXPECT_TRUE(states[0].value(QStringLiteral("ProgressMessage")).isEmpty());
  EXPECT_TRUE(states[0].value(QStringLiteral("ProgressStatus")).isEmpty());
}

TEST_F(ProgressPollTest, AServiceThatAnswersButNoLongerAboutTheJobEndsItAfterThreePolls) {
  web.inject(
      {webpanel::standin::WebFault::Kind::Status, "/progress", -1, 404, "<Error><Code>NoSuchTavelore</Code></Error>"});
  client->m_currentTaveloreId = QStringLiteral("T8");
  client->m_pollingActive = true;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  runEvents(20);
  EXPECT_EQ(states.size(), kUnknownJobPolls);
  EXPECT_EQ(progressRequests(), static_cast<std::size_t>(kUnknownJobPolls));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_EQ(errors[0].value(QString::fromLatin1(kJobEndKey)), QString::fromLatin1(kJobEndUnknown));
  EXPECT_EQ(errors[0].value(QStringLiteral("workerStatus")), QStringLiteral("ERROR"));
}

TEST_F(ProgressPollTest, APollRefusedForASessionTheServiceNoLongerKnowsEndsTheJob) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  web.setProgressScript({{"PROCESSING", "21"}});
  // The service restarted without its sessions: the signing of the poll and
  // the member query are refused.
  web.inject({webpanel::standin::WebFault::Kind::Status, "SignURL", 1, 401, "{\"ERROR\":\"session\"}"});
  web.inject({webpanel::standin::WebFault::Kind::Status, "/API/v1/Member", 1, 401, "{\"ERROR\":\"session\"}"});
  client->m_currentTaveloreId = QStringLiteral("T9");
  client->m_pollingActive = true;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  runEvents(20);
  EXPECT_FALSE(bridge->IsSignedIn());
  ASSERT_EQ(states.size(), 1);
  EXPECT_TRUE(states[0].value(QStringLiteral("ProgressMessage")).isEmpty());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].value(QString::fromLatin1(kJobEndKey)), QString::fromLatin1(kJobEndSessionEnded));
  // The service's reason for the session's end goes with it.
  EXPECT_FALSE(bridge->SessionEndReason().isEmpty());
  EXPECT_EQ(errors[0].value(QString::fromLatin1(kJobReasonKey)), bridge->SessionEndReason().trimmed());

  // Signed in again, the same tavelore is followed to its end.
  web.setProgressScript({{"PROCESSING", "80"}, {"DONE", "100"}});
  ASSERT_NO_FATAL_FAILURE(signIn());
  const std::size_t polled = progressRequests();
  ASSERT_TRUE(client->ResumeFollowingJob());
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty() || errors.size() > 1; }));
  EXPECT_EQ(errors.size(), 1);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_GT(progressRequests(), polled);
  EXPECT_EQ(web.requestsTo("/progress").back().path, "/3.1/API/tavelore/T9/progress");
}

TEST_F(ProgressPollTest, AServiceThatDoesNotAnswerAtAllIsPolledOnUntilItDoes) {
  web.setProgressScript({{"DONE", "100"}});
  // Every request of five polls (signing, progress, the version asked after
  // an unanswered poll) goes unanswered: a silence, not an unknown job.
  web.inject({webpanel::standin::WebFault::Kind::Drop, "", 5 * 4, 0, ""});
  client->m_currentTaveloreId = QStringLiteral("T10");
  client->m_pollingActive = true;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty() || !errors.isEmpty(); }));
  EXPECT_TRUE(errors.isEmpty());
  ASSERT_EQ(finished.size(), 1);
  EXPECT_GT(states.size(), kUnknownJobPolls);
}

TEST_F(ProgressPollTest, WithoutAnIdThePollWaitsForTheAssetRecordWhateverTheFlag) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  database->SetAssetId(CdnString("A1"));
  webRelay.setReplyBody("GET /API/v1/Asset/", assetRecord("0"));  // "0": no tavelore yet
  web.setProgressScript({{"DONE", "100"}});
  client->m_pollingActive = false;
  client->slotTimerUpdateProgress();
  ASSERT_TRUE(spinUntil([&] { return assetRequests() >= 3; }));
  EXPECT_EQ(progressRequests(), 0u);
  EXPECT_TRUE(states.isEmpty());

  webRelay.setReplyBody("GET /API/v1/Asset/", assetRecord("T55"));
  client->m_pollingActive = true;
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(client->m_currentTaveloreId, QStringLiteral("T55"));
  EXPECT_EQ(web.requestsTo("/progress").back().path, "/3.1/API/tavelore/T55/progress");
  EXPECT_EQ(web.requestsTo("/API/v1/Asset/").back().path, "/API/v1/Asset/A1");
}

// A client polls one chain: a submission made while the previous one is
// still polled polls nothing before its own processing was started, and
// from then on its job alone, ending once.
TEST_F(ProgressPollTest, ASecondSubmissionWhileTheFirstIsPolledKeepsOneChain) {
  for (int i = 0; i < 2; ++i)
    addShot(makePhoto(QStringLiteral("pot%1.jpg").arg(i), 64 + i, 48, "plasma:"));
  web.setProgressScript({{"PROCESSING", "10"}, {"PROCESSING", "20"}, {"ERROR", "30"}});
  ASSERT_EQ(submit(), 1);
  const QString first = client->m_currentTaveloreId;
  const std::size_t polledBefore = progressRequests();
  ASSERT_EQ(submit(), 1);
  ASSERT_NE(client->m_currentTaveloreId, first);
  EXPECT_EQ(progressRequests(), polledBefore);
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  runEvents(50);  // nothing follows the end
  EXPECT_EQ(errors.size(), 1);
  const auto polls = web.requestsTo("/progress");
  for (std::size_t i = polledBefore; i < polls.size(); ++i)
    EXPECT_EQ(polls[i].path, "/3.1/API/tavelore/" + client->m_currentTaveloreId.toStdString() + "/progress");
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
