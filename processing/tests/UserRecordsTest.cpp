// User and project records and the end of an upload: the record rules as
// tables, the end-of-upload signals, the owner's signal, the temporary files
// and the upload threads, which are asked to stop and never terminated.
#include "processing/tests/ProcessingFixture.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnEntity.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <atomic>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

// Runs until asked to stop.
class RecordsWorkerThread : public QThread {
public:
  // The flag is set before the loop, so a test that has seen it true knows the loop is about to
  // run or is running. The interruption request is polled about once a millisecond, so a requested
  // stop takes effect after at most one short sleep.
  void run() override {
    started = true;
    while (!isInterruptionRequested())
      QThread::msleep(1);
  }
  // Atomic because the worker writes it while the test's thread polls it. It is not reset, so one
  // object serves for a single run.
  std::atomic<bool> started{false};
};

// Gives each test a fresh client with no bridge or session yet. Tests about a missing connection
// use it as it is; the others call makeBridge() and openSession() themselves before they submit.
class UserRecordsTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeClient();
  }
};

// The result is the folder with its slash, the new name, then the last four characters of the
// whole previous path, whatever they are. For "a/b/c" those four are "/b/c", so "a/b/" + "X" +
// "/b/c" gives "a/b/X/b/c". A text shorter than four characters is appended whole, so "ab" gives
// "Xab".
TEST_F(UserRecordsTest, OutputFileNameKeepsTheFolderAndTheLastFourCharacters) {
  const std::vector<std::tuple<QString, QString, QString>> cases{
      {QStringLiteral("a/b/old.3dp"), QStringLiteral("X"), QStringLiteral("a/b/X.3dp")},
      {QString(), QStringLiteral("X"), QStringLiteral("X")},
      {QStringLiteral("a/b/c"), QStringLiteral("X"), QStringLiteral("a/b/X/b/c")},
      {QStringLiteral("ab"), QStringLiteral("X"), QStringLiteral("Xab")},
  };
  for (const auto& [previous, name, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::MakeOutFilename(previous, name), expected) << previous.toStdString();
}

// The number read is increased by one: "12x" is read as 12 and gives 13. Text without leading
// digits counts as 0 and gives 1, and so does a run of digits too long for 64 bits, rather than
// wrapping around or stopping at the maximum.
TEST_F(UserRecordsTest, ReturningCountReadsTheLeadingDigits) {
  const std::vector<std::pair<QString, std::int64_t>> cases{
      {QStringLiteral("7"), 8},
      {QStringLiteral("abc"), 1},
      {QString(), 1},
      {QStringLiteral("12x"), 13},
      {QStringLiteral("99999999999999999999999"), 1},
  };
  for (const auto& [previous, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::NextReturningCount(previous), expected) << previous.toStdString();
}

TEST_F(UserRecordsTest, RegisteringFillsTheUserIdAndNeedsAConnectionToWrite) {
  EXPECT_FALSE(client->RegisterUserProject(QStringLiteral("Ann@Example.org"), QStringLiteral("P1"),
                                           QStringLiteral("Lion"), true));
  // The call above returned false for want of a connection, yet the id is already filled: it is
  // derived before the write is attempted and does not depend on its success.
  EXPECT_EQ(client->m_userId.size(), 28);

  makeBridge();
  openSession();
  addShot(makePhoto(QStringLiteral("r.jpg"), 40, 30, "plasma:"));
  // The submission is what gives the client its connection to the database; the same kind of call
  // that failed above succeeds from here on, with or without a project id.
  ASSERT_EQ(submit(), 1);
  EXPECT_TRUE(client->RegisterUserProject(QStringLiteral("ann@example.org"), QString(), QString(), false));
  EXPECT_TRUE(client->RegisterUserProject(QStringLiteral("ann@example.org"), QStringLiteral("P1"), QString(), true));
}

TEST_F(UserRecordsTest, TheProjectRecordHoldsTheNameAndTheEmailWishOnlyWhenGiven) {
  makeBridge();
  openSession();
  addShot(makePhoto(QStringLiteral("n.jpg"), 40, 30, "plasma:"));
  ASSERT_EQ(submit(), 1);
  const std::string projects = GetProjectsDomainName();
  struct Case {
    const char* project;
    const char* name;
    bool sendEmail;
    std::map<std::string, std::string> written;  // besides userID
  };
  const Case cases[] = {
      {"PN1", "", true, {{"sendEmail", "true"}}},
      {"PN2", "", false, {}},
      // Without an earlier output file name the new one is the name itself.
      {"PN3", "Lion", false, {{"name", "Lion"}, {"outFilename", "Lion"}}},
      {"PN4", "L\xc3\xb6we", true, {{"name", "L\xc3\xb6we"}, {"outFilename", "L\xc3\xb6we"}, {"sendEmail", "true"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    // The name is decoded as UTF-8 because PN4 holds the two bytes of one accented letter; read as
    // Latin-1 they would become two characters and the stored value would differ. Each case has
    // its own project id, so no record carries over attributes of an earlier case.
    ASSERT_TRUE(client->RegisterUserProject(QStringLiteral("Ann@Example.org"), QString::fromLatin1(c.project),
                                            QString::fromUtf8(c.name), c.sendEmail));
    std::map<std::string, std::string> record;
    for (const auto& [name, value] : cloudService.itemAttributes(projects, c.project))
      record[name] = value;
    // Asserted before the lookup below, since operator[] on the map would insert an empty userID
    // and hide a missing one.
    ASSERT_EQ(record.count("userID"), 1u);
    EXPECT_EQ(record["userID"], client->m_userId.toStdString());
    // With userID taken out, the whole rest is compared. An attribute written without need
    // therefore fails the case too: for PN2 nothing at all may be left.
    record.erase("userID");
    EXPECT_EQ(record, c.written);
  }
}

TEST_F(UserRecordsTest, ARegistrationWithoutAConnectionGoesWithTheSubmissionAndARefusedOneWithTheNext) {
  // Clears the three settings on entry, against values left by an earlier run, and again in the
  // destructor, which also runs when a failed ASSERT leaves the test early.
  struct Cleanup {
    Cleanup() { clear(); }
    ~Cleanup() { clear(); }
    static void clear() {
      for (const char* key : {"EMail", "UserName", "RegisteredEMail"})
        WriteSetting("ADT_AGR", "UserSettings", key, QVariant());
    }
  } cleanup;
  // The registration form's answers, as the wizard stores them.
  WriteSetting("ADT_AGR", "UserSettings", "EMail", QStringLiteral("Ann@Example.org"));
  WriteSetting("ADT_AGR", "UserSettings", "UserName", QStringLiteral("Ann"));
  const std::string users = GetUsersDomainName();
  // Opens the settings anew on each call, so it reads what is stored now and not a value kept from
  // before the submission.
  auto registered = [] {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation),
                     QStringLiteral("ADT_AGR"))
        .value(QStringLiteral("UserSettings/RegisteredEMail"))
        .toString();
  };
  auto userWrites = [&] {
    int count = 0;
    for (const auto& request : cloudService.requests())
      if (request.action == "PutAttributes") ++count;
    return count;
  };

  // Returns false as there is no connection yet, and the store stays empty. The data has to wait
  // in the settings written above until a submission can carry it.
  EXPECT_FALSE(client->RegisterUserProject(QStringLiteral("Ann@Example.org"), QString(), QString(), false));
  EXPECT_TRUE(cloudService.itemNames(users).empty());

  makeBridge();
  openSession();
  addShot(makePhoto(QStringLiteral("g.jpg"), 40, 30, "plasma:"));
  // The database refuses the first submission's write: the capture goes on.
  cloud::standin::Fault refusal;
  refusal.match = "PutAttributes";
  refusal.status = 503;
  refusal.code = "ServiceUnavailable";
  // The fault is not withdrawn later in the test. The second submission can only succeed because
  // this refusal is used up by the first one.
  cloudService.inject(refusal);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(submit(), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cloudService.itemNames(users).empty());
  // RegisteredEMail marks a registration as delivered, so it has to stay empty after a refused
  // write; were it set here, the next submission would have no reason to try again.
  EXPECT_TRUE(registered().isEmpty());

  EXPECT_EQ(submit(), 1);
  const std::vector<std::string> items = cloudService.itemNames(users);
  ASSERT_EQ(items.size(), 1u);
  std::map<std::string, std::string> record;
  for (const auto& [name, value] : cloudService.itemAttributes(users, items[0]))
    record[name] = value;
  EXPECT_EQ(record["email"], "ann@example.org");
  EXPECT_EQ(record["userName"], "Ann");
  EXPECT_EQ(record["termsAccepted"], "true");
  // The item is stored under the user id itself, so its name and its userID attribute have to
  // agree.
  EXPECT_EQ(record["userID"], items[0]);
  EXPECT_FALSE(record["userCreationDate"].empty());
  EXPECT_EQ(registered(), QStringLiteral("ann@example.org"));

  // Sent once: the next submission writes no user record.
  const int writes = userWrites();
  EXPECT_EQ(submit(), 1);
  // The count covers every PutAttributes request whatever its domain, so equality means that the
  // third submission wrote no attributes at all.
  EXPECT_EQ(userWrites(), writes);
}

TEST_F(UserRecordsTest, FinishingAnUploadReportsItsEndAndLetsGoOfTheOwner) {
  QSignalSpy toUpload(client.get(), &CkvVexholmWebBlackBox::signalFileToUpload);
  QSignalSpy uploaded(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded);
  // The connection is made by signature text, as a real owner's would be for the client to cut it
  // again while it handles the first signal.
  QObject::connect(&owner, SIGNAL(signalUploadFinished(bool)), client.get(), SLOT(OnUploadFinished(bool)));
  emit owner.signalUploadFinished(false);
  // Asserted, not just expected, because the next lines index the first recorded emission.
  ASSERT_EQ(uploaded.count(), 1);
  EXPECT_EQ(uploaded[0][0].toInt(), 3);
  EXPECT_EQ(uploaded[0][1].toInt(), 0);
  ASSERT_EQ(toUpload.count(), 1);
  EXPECT_EQ(toUpload[0][0].toInt(), 3);
  // Disconnected by the first one: a second emission reaches nothing.
  emit owner.signalUploadFinished(false);
  EXPECT_EQ(uploaded.count(), 1);
}

TEST_F(UserRecordsTest, TemporaryFilesOfTheUploadAreRemoved) {
  const CdnString temp = GetTempDirectory(true);
  QFile made(JoinPath(temp, CdnString("upload-left.jpg")).ToQString());
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.close();
  // The entries hold bare file names, without a folder; FinishUpload has to look for them in the
  // temporary directory used above. The second entry names a file that does not exist, which must
  // neither stop the clean-up nor keep the entry in the list.
  client->m_temporaryFiles.push_back({1, CdnString("upload-left.jpg"), nullptr});
  client->m_temporaryFiles.push_back({2, CdnString("never-made.jpg"), nullptr});
  client->FinishUpload(false);
  EXPECT_FALSE(made.exists());
  EXPECT_TRUE(client->m_temporaryFiles.empty());
}

TEST_F(UserRecordsTest, ThreadsAreAskedToStopAndWaitedForWhenAsked) {
  // Allocated on the heap because FinishUpload(true) deletes the thread. The QPointer turns null
  // when that happens; the raw pointer must not be used after the call.
  auto* running = new RecordsWorkerThread();
  QPointer<QThread> watch(running);
  running->start();
  ASSERT_TRUE(spinUntil([&] { return running->started.load(); }));
  client->m_threads.append(running);
  client->FinishUpload(true);
  EXPECT_TRUE(watch.isNull());  // stopped, finished and deleted
  EXPECT_TRUE(client->m_threads.isEmpty());
}

TEST_F(UserRecordsTest, WithoutStoppingARunningThreadIsDroppedAndAFinishedOneDeleted) {
  // Lives on the stack, so it works only while FinishUpload(false) drops a running thread from the
  // list without deleting it.
  RecordsWorkerThread running;
  running.start();
  ASSERT_TRUE(spinUntil([&] { return running.started.load(); }));
  auto* done = new RecordsWorkerThread();
  QPointer<QThread> watchDone(done);
  done->start();
  // The request comes after start(), as Qt ignores one made on a thread that is not running.
  // wait() then makes sure the thread has finished before FinishUpload looks at it.
  done->requestInterruption();
  done->wait();
  client->m_threads = {&running, done};
  client->FinishUpload(false);
  EXPECT_TRUE(running.isRunning());  // never stopped by this call
  EXPECT_TRUE(watchDone.isNull());
  EXPECT_TRUE(client->m_threads.isEmpty());
  // The dropped thread is now the test's to end: destroying a QThread that is still running aborts
  // the program.
  running.requestInterruption();
  running.wait();
}

TEST_F(UserRecordsTest, AProjectWithAManualLocatorAsksTheSceneNotTheCount) {
  // The locator test is the program's (the scene graph knows locator nodes):
  // FinishUpload asks it for every node of the project.
  int asked = 0;
  // The installed ports are copied and just one of them is replaced, so the rest of the program's
  // hooks keep working during the call.
  CkvProcessingPorts ports = GetProcessingPorts();
  ports.isManualLocator = [&](CdnEntity*) {
    ++asked;
    return true;
  };
  InstallProcessingPorts(ports);
  auto* first = new CdnEntity();
  auto* second = new CdnEntity();
  database->AddEntity(first, false);
  database->AddEntity(second, false);
  QSignalSpy uploaded(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded);
  client->FinishUpload(false);
  EXPECT_EQ(asked, 1);  // the first manual locator settles it
  EXPECT_EQ(uploaded.count(), 1);
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
