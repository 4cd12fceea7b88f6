// Job-queue messages against the stand-in's queues (the message table, the
// retry after a failed send, the final message that cannot be sent, senders
// on several threads), the machine and instance keys, shot keys and
// downloads to paths outside ASCII.
#include "processing/CkvPhotoPreparation.h"
#include "processing/tests/ProcessingFixture.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnShot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>

#include <sys/resource.h>

#include <csignal>
#include <thread>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class JobQueueTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeClient();
    connectClientStorage();
    client->SetPause([this](int ms) { pauses.push_back(ms); });
    client->m_projectId = QStringLiteral("P1");
    extract = GetExtractQueueName(true);
    calib = GetCalibQueueName(true);
    cloudService.createQueue(extract);
    cloudService.createQueue(calib);
    cloudService.createBucket(kBucket);
  }
  // Copies the messages after the first `before` ones. `before` has to be a size read earlier from
  // the same queue: a larger number than the queue now holds would put the start past the end.
  std::vector<std::string> newMessages(const std::string& queue, std::size_t before) const {
    auto all = cloudService.queueMessages(queue);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  std::string extract, calib;
  std::vector<int> pauses;
};

struct MessageCase {
  const char* name;
  std::int32_t expected;
  // Image id to state. In the rows below -1 is a finished image and 3 one given up; an image in
  // state 1 is left out of the message.
  CkvVexholmWebBlackBox::ImageStates states;
  bool final;
  std::vector<std::string> toExtract;
  std::vector<std::string> toCalib;
  bool allSent;
};

TEST_F(JobQueueTest, MessagesFollowTheTable) {
  // Finished ids are listed from high to low as numbers: 10 comes before 9, which an order by text
  // would reverse. In a final call the given-up ids come first, so 1 and 3 finished with 2 given
  // up reads 2,3,1. The same states without the final flag give 3,1 on the extract queue, as only
  // two of three images count. With no image expected and none present the upload is already
  // complete.
  const std::vector<MessageCase> cases{
      {"uploads so far", 3, {{2, -1}, {5, -1}, {4, 1}}, false, {"STITCH  P1   5,2"}, {}, false},
      {"final with a given-up photo", 3, {{1, -1}, {2, 3}, {3, -1}}, true, {}, {"STITCH  P1   2,3,1"}, true},
      {"given-up photos count only when final", 3, {{1, -1}, {2, 3}, {3, -1}}, false, {"STITCH  P1   3,1"}, {}, false},
      {"empty upload", 0, {}, false, {}, {"STITCH  P1   "}, true},
      {"every id finished", 2, {{10, -1}, {9, -1}}, false, {}, {"STITCH  P1   10,9"}, true},
  };
  for (const MessageCase& c : cases) {
    // A new client for each row starts with no message counted and none marked as the last.
    // Storage and project id must be given again, because SetUp gave them to the client replaced
    // here.
    makeClient();
    connectClientStorage();
    client->m_projectId = QStringLiteral("P1");
    client->m_expectedImages = c.expected;
    // The queues outlive the client and still hold the messages of earlier rows, so the sizes are
    // taken before the call and only what is added after them is compared.
    const std::size_t extractBefore = cloudService.queueMessages(extract).size();
    const std::size_t calibBefore = cloudService.queueMessages(calib).size();
    client->SendQueueMessage(c.states, c.final);
    EXPECT_EQ(newMessages(extract, extractBefore), c.toExtract) << c.name;
    EXPECT_EQ(newMessages(calib, calibBefore), c.toCalib) << c.name;
    EXPECT_EQ(client->m_allMessagesSent, c.allSent) << c.name;
    EXPECT_EQ(client->m_messagesSent, 1) << c.name;
  }
}

// The first call completes the upload (one image of one) and so goes to the calib queue although
// its final flag is false. The two later calls raise m_messagesSent to 3 but add nothing to either
// queue, whatever their flag or ids.
TEST_F(JobQueueTest, AfterTheFinalMessageCallsAreOnlyCounted) {
  client->m_expectedImages = 1;
  client->SendQueueMessage({{4, -1}}, false);
  ASSERT_TRUE(client->m_allMessagesSent);
  client->SendQueueMessage({{4, -1}}, true);
  client->SendQueueMessage({{4, -1}, {5, -1}}, false);
  EXPECT_EQ(client->m_messagesSent, 3);
  EXPECT_TRUE(cloudService.queueMessages(extract).empty());
  EXPECT_EQ(cloudService.queueMessages(calib), std::vector<std::string>{"STITCH  P1   4"});
}

// Call n carries n finished ids. With a period of 3, calls 3 and 6 are sent and calls 1, 2, 4 and
// 5 are not. Ten images are expected, so six never complete the upload and both messages stay on
// the extract queue.
TEST_F(JobQueueTest, MessagePeriodSendsEveryNthCall) {
  client->m_expectedImages = 10;
  client->m_messagePeriod = 3;
  for (std::int32_t id = 1; id <= 6; ++id) {
    CkvVexholmWebBlackBox::ImageStates states;
    for (std::int32_t done = 1; done <= id; ++done)
      states[done] = -1;
    client->SendQueueMessage(states, false);
  }
  const std::vector<std::string> expected{"STITCH  P1   3,2,1", "STITCH  P1   6,5,4,3,2,1"};
  EXPECT_EQ(cloudService.queueMessages(extract), expected);
}

TEST_F(JobQueueTest, AFailedSendIsRepeatedOnceAfterAPause) {
  client->m_expectedImages = 2;
  cloud::standin::Fault fault;
  fault.match = "SendMessage";
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  cloudService.inject(fault);
  client->SendQueueMessage({{1, -1}}, false);
  // One fault, one pause: the repeat goes through, and the queue holds the message once.
  EXPECT_EQ(pauses, std::vector<int>{5000});
  EXPECT_EQ(cloudService.queueMessages(extract), std::vector<std::string>{"STITCH  P1   1"});
}

TEST_F(JobQueueTest, AnUnsentFinalMessageReportsProblemElevenAndIsTriedAgain) {
  QSignalSpy allSent(client.get(), &CkvVexholmWebBlackBox::signalAllMessagesSent);
  QSignalSpy problems(client.get(), &CkvVexholmWebBlackBox::signalProblem);
  client->m_expectedImages = 1;
  cloud::standin::Fault fault;
  fault.match = "SendMessage";
  // Two faults use up both the first send and its repeat, so the whole call fails; a single one
  // would be hidden by the retry.
  fault.times = 2;
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  cloudService.inject(fault);
  client->SendQueueMessage({{1, -1}}, true);
  EXPECT_FALSE(client->m_allMessagesSent);
  // The signal is emitted even though the message did not get out; m_allMessagesSent, not the
  // signal, tells whether it did.
  EXPECT_EQ(allSent.count(), 1);
  ASSERT_EQ(problems.count(), 1);
  EXPECT_EQ(problems.at(0).at(0).toInt(), 11);
  EXPECT_TRUE(cloudService.queueMessages(calib).empty());

  // As the flag stayed false, this call is sent and not merely counted. The faults are spent, so
  // it arrives and adds no second problem.
  client->SendQueueMessage({{1, -1}}, true);
  EXPECT_TRUE(client->m_allMessagesSent);
  EXPECT_EQ(cloudService.queueMessages(calib), std::vector<std::string>{"STITCH  P1   1"});
  EXPECT_EQ(problems.count(), 1);
}

TEST_F(JobQueueTest, SendersOnSeveralThreadsSendTheFinalMessageOnce) {
  constexpr std::int32_t kPhotos = 16;
  client->m_expectedImages = kPhotos;
  std::vector<std::thread> senders;
  for (std::int32_t t = 0; t < 4; ++t)
    senders.emplace_back([this, t]() {
      for (std::int32_t i = 0; i < 8; ++i) {
        CkvVexholmWebBlackBox::ImageStates states;
        // Each thread covers its own four counts, each twice: thread 0 goes 1,1,2,2,3,3,4,4 and
        // thread 3 goes 13,13 up to 16,16. Two calls therefore report all 16 photos finished, and
        // just one of them may send the final message.
        const std::int32_t finished = t * 4 + i / 2 + 1;
        for (std::int32_t id = 1; id <= kPhotos; ++id)
          states[id] = id <= finished ? -1 : 0;
        client->SendQueueMessage(states, false);
      }
    });
  for (auto& sender : senders)
    sender.join();
  // Four threads with eight calls each: none may be lost from the count, including those that come
  // after the final message.
  EXPECT_EQ(client->m_messagesSent, 32);
  EXPECT_TRUE(client->m_allMessagesSent);
  EXPECT_EQ(cloudService.queueMessages(calib).size(), 1u);
}

TEST_F(JobQueueTest, MachineAndInstanceKeysAreKeptUntilRenewed) {
  const QString address = CkvVexholmWebBlackBox::GetMachineAddress();
  // An empty address is accepted here, and the machine key must have its 28 characters in that
  // case too.
  EXPECT_TRUE(address.isEmpty() ||
              QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(address).hasMatch())
      << address.toStdString();
  const QString machine = CkvVexholmWebBlackBox::GetMachineKey(false);
  EXPECT_EQ(machine, MakeContentId(address.toLatin1()));
  EXPECT_EQ(machine.size(), 28);
  const QString instance = CkvVexholmWebBlackBox::GetInstanceKey(false);
  EXPECT_EQ(instance.size(), 28);
  EXPECT_EQ(CkvVexholmWebBlackBox::GetInstanceKey(false), instance);
  // Asked again after the instance key was made, to show that making one key leaves the other
  // unchanged.
  EXPECT_EQ(CkvVexholmWebBlackBox::GetMachineKey(false), machine);
}

TEST_F(JobQueueTest, ShotKeyIsStoredOnTheShot) {
  const QString path = makePhoto(QStringLiteral("key.png"), 40, 30);
  CdnShot* shot = addShot(path);
  const QString key = CkvVexholmWebBlackBox::MakeShotImageKey(shot, 6000000);
  EXPECT_EQ(key, CkvVexholmWebBlackBox::MakeImageKey(path, 6000000));
  // The shot keeps the key without its IMAGES/ prefix, so the prefix is put back before comparing.
  EXPECT_EQ(QStringLiteral("IMAGES/") + shot->GetRemoteKey().ToQString(), key);
}

TEST_F(JobQueueTest, DownloadToAPathOutsideAsciiGoesThroughATemporaryFile) {
  cloudService.putObject(kBucket, "RESULTS/P1.3dp", "the result");
  const QString target = folder.path() + QStringLiteral("/r\u00e9sultat \u4e2d.3dp");
  cloud::standin::Fault fault;
  fault.match = "GET /";
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  cloudService.inject(fault);
  EXPECT_EQ(client->DownloadObject(QStringLiteral("RESULTS/P1.3dp"), target, false), 0);
  EXPECT_EQ(pauses, std::vector<int>{5000});
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("the result"));

  // An object that does not exist gives a nonzero result and must not leave an empty file at the
  // target.
  EXPECT_NE(client->DownloadObject(QStringLiteral("RESULTS/none"), folder.path() + QStringLiteral("/none"), false), 0);
  EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/none")));
}

// A download to a path outside ASCII replaces the file at the name only when
// whole: one that cannot be written whole (past the file size limit) keeps
// the file that was there, and neither leaves anything beside it.
TEST_F(JobQueueTest, DownloadOutsideAsciiReplacesTheFileOnlyWhenWhole) {
  // 65536 bytes, four times the 16384 allowed by the limit below, so the limited write has to fail
  // partway.
  const QByteArray large(64 * 1024, 'r');
  cloudService.putObject(kBucket, "RESULTS/small.3dp", "the new result");
  cloudService.putObject(kBucket, "RESULTS/large.3dp", large.toStdString());
  struct Case {
    const char* key;
    bool limited;  // written under a file size limit below the object's size
    QByteArray expected;
  };
  // The large object comes twice, so the failure of the first row can be put down to the limit and
  // not to the object.
  const Case cases[] = {{"RESULTS/large.3dp", true, "the user's project"},
                        {"RESULTS/small.3dp", false, "the new result"},
                        {"RESULTS/large.3dp", false, large}};
  const QString downloads = folder.path() + QStringLiteral("/downloads");
  const QString target = downloads + QStringLiteral("/projet \u00e9t\u00e9.3dp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(c.limited ? " limited" : ""));
    // Each row starts from an empty folder; otherwise a file left by the row before would be
    // counted against this one.
    QDir(downloads).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(downloads));
    {
      // The inner block closes the file, so its text is on disk before the download starts.
      QFile user(target);
      ASSERT_TRUE(user.open(QIODevice::WriteOnly));
      user.write("the user's project");
    }
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. Keeping the hard limit lets the process raise the soft one
    // again without privileges.
    const struct rlimit small = {16 * 1024, limit.rlim_max};
    // By default SIGXFSZ ends the process; ignored, the write past the limit fails with an error
    // the client can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (c.limited) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const int result = client->DownloadObject(QString::fromLatin1(c.key), target, false);
    // The limit holds for the whole process, so it is lifted before the checks and before other
    // files are written.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result == 0, !c.limited);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.expected);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    EXPECT_EQ(QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(target).fileName()});
  }
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
