// The legacy status poll: the status table, the problems of an empty map and
// of ten failed reads, and one pending poll however many projects run.
#include "processing/tests/ProcessingFixture.h"

#include <QtTest/QSignalSpy>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

// Runs the poll by calling slotTimerUpdateOnAmazon directly and checks the signals it gives,
// recorded in states, finished and errors or by a spy. With the interval at zero a following poll
// waits as a posted call until a test delivers it, so rounds can be counted without a timer.
// m_pollingActive decides whether a poll queues the next one. SetUp connects no storage: a test
// whose progress reads are to succeed must call connectClientStorage first.
class LegacyPollTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeClient();
    recordJobSignals();
  }
  // Delivers the polls queued so far (a zero interval queues the next poll
  // as a call); polls queued meanwhile wait for the next round.
  void deliverQueuedPolls() { QCoreApplication::sendPostedEvents(client.get(), QEvent::MetaCall); }
};

TEST_F(LegacyPollTest, StatusTableIgnoresLetterCase) {
  using Status = CkvVexholmWebBlackBox::LegacyStatus;
  // DONE finishes whatever the message says. ERROR and ISSUE fail only together with the message
  // true; without it the project still counts as running, as it does for an empty or other status.
  const std::vector<std::tuple<const char*, const char*, Status>> cases{
      {"DONE", "", Status::finished},       {"done", "false", Status::finished}, {"Done", "true", Status::finished},
      {"ERROR", "false", Status::running},  {"ERROR", "", Status::running},      {"ISSUE", "true", Status::failed},
      {"Error", "TRUE", Status::failed},    {"issue", "True", Status::failed},   {"", "true", Status::running},
      {"RUNNING", "true", Status::running},
  };
  for (const auto& [status, message, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::ClassifyLegacyStatus(QString::fromLatin1(status), QString::fromLatin1(message)),
              expected)
        << status << " / " << message;
}

TEST_F(LegacyPollTest, NoTrackedProjectReportsProblemOneAndStops) {
  QSignalSpy problems(client.get(), &CkvVexholmWebBlackBox::signalProblem);
  client->m_pollingActive = true;
  client->SetPollInterval(0);
  client->slotTimerUpdateOnAmazon();
  // Polling is active, so a poll queued by mistake would run here and raise the count of problems
  // to 2.
  deliverQueuedPolls();
  ASSERT_EQ(problems.count(), 1);
  EXPECT_EQ(problems.at(0).at(0).toInt(), 1);
  EXPECT_TRUE(states.isEmpty());
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LegacyPollTest, TrackedProjectIsReportedWithItsIdAndStatus) {
  connectClientStorage();
  client->m_trackedProjects[QStringLiteral("P7")] = QString();
  client->slotTimerUpdateOnAmazon();
  ASSERT_EQ(states.size(), 1);
  const RequestReturnedMap expected{{QStringLiteral("projectID"), QStringLiteral("P7")},
                                    {QStringLiteral("workerStatus"), QString()}};
  EXPECT_EQ(states.at(0), expected);
  // An empty status that was read without error is reported as it is and does not count as a
  // failed read.
  EXPECT_EQ(client->m_legacyPollFailures, 0);
  // Polling inactive: reported once, not polled again.
  client->SetPollInterval(0);
  deliverQueuedPolls();
  EXPECT_EQ(states.size(), 1);
}

TEST_F(LegacyPollTest, TenFailedReadsReportProblemTwoOnce) {
  // Without a storage connection every progress read fails.
  QSignalSpy problems(client.get(), &CkvVexholmWebBlackBox::signalProblem);
  client->m_trackedProjects[QStringLiteral("P1")] = QString();
  for (int poll = 1; poll <= 11; ++poll) {
    client->slotTimerUpdateOnAmazon();
    // The problem comes with the tenth failure exactly. The eleventh still raises the counter but
    // must not report again, so the count stays at 1.
    EXPECT_EQ(problems.count(), poll >= 10 ? 1 : 0) << "poll " << poll;
  }
  EXPECT_EQ(problems.at(0).at(0).toInt(), 2);
  EXPECT_EQ(client->m_legacyPollFailures, 11);
  // A failed read does not silence the poll: the project's state is reported on each of the eleven
  // calls.
  EXPECT_EQ(states.size(), 11);
}

TEST_F(LegacyPollTest, SeveralRunningProjectsKeepOnePendingPoll) {
  connectClientStorage();
  client->m_trackedProjects[QStringLiteral("P1")] = QString();
  client->m_trackedProjects[QStringLiteral("P2")] = QString();
  client->m_trackedProjects[QStringLiteral("P3")] = QString();
  client->m_pollingActive = true;
  client->SetPollInterval(0);
  client->slotTimerUpdateOnAmazon();
  ASSERT_EQ(states.size(), 3);
  for (int round = 2; round <= 4; ++round) {
    deliverQueuedPolls();
    // Each poll reports three projects, so the rounds reach 6, 9 and 12. If every project queued
    // its own poll, round 2 would already stand at 12.
    EXPECT_EQ(states.size(), 3 * round) << "round " << round;
  }
  // One poll is still queued from round 4. It runs and brings the total from 12 to 15, but queues
  // no other, so the second delivery adds nothing.
  client->m_pollingActive = false;
  deliverQueuedPolls();
  deliverQueuedPolls();
  EXPECT_EQ(states.size(), 15);
  // Within a round the projects are reported in the order of their ids.
  EXPECT_EQ(states.at(0).value(QStringLiteral("projectID")), QStringLiteral("P1"));
  EXPECT_EQ(states.at(2).value(QStringLiteral("projectID")), QStringLiteral("P3"));
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
