// The upload coordinator and its workers against the stand-in: passes with
// fewer workers after failures, a photo given up after three passes, state
// counts, photos already stored, the final queue message and the end of
// upload; the worker-count rule as a table.
#include "processing/CkvUploadThreads.h"
#include "processing/tests/ProcessingFixture.h"
#include "cloud/storage/CkvCloudNames.h"

#include "processing/CkvPhotoPreparation.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class UploadThreadsTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeClient();
    connectClientStorage();
    client->GetStorageConnection()->SetPause([](int) {});
    client->SetPause([](int) {});
    client->m_projectId = QStringLiteral("P9");
    cloudService.createBucket(kBucket);
    cloudService.createQueue(GetExtractQueueName(true));
    cloudService.createQueue(GetCalibQueueName(true));
  }
  void TearDown() override {
    client->FinishUpload(false);
    ProcessingFixture::TearDown();
  }

  // count JPEG photos within the pixel limit, each of its own content.
  std::deque<CkvUploadEntry> makeQueue(int count) {
    std::deque<CkvUploadEntry> queue;
    for (int i = 0; i < count; ++i) {
      const QString path = makePhoto(QStringLiteral("p%1.jpg").arg(i), 16 + i, 12);
      CdnShot* shot = addShot(path);
      queue.push_back({shot->GetId() & 0xFFFFFF, CkvVexholmWebBlackBox::MakeShotImageKey(shot, kLimit), shot});
    }
    return queue;
  }
  // The next `times` uploads of the entry's photo fail (-1: all).
  void failUploads(const CkvUploadEntry& entry, int times) {
    cloud::standin::Fault fault;
    // The object path as sent: the key's slashes percent-encoded.
    fault.match = "PUT /" + std::string(kBucket) + "/IMAGES%2F" + entry.key.mid(7, 4).toStdString();
    fault.times = times;
    fault.status = 503;
    fault.code = "ServiceUnavailable";
    cloudService.inject(fault);
  }
  std::unique_ptr<CkvVexholmBlackBoxProxyThread> run(std::deque<CkvUploadEntry> queue, int workers,
                                                     bool sendMessages = false, int limit = kLimit,
                                                     bool force = false) {
    auto coordinator = std::make_unique<CkvVexholmBlackBoxProxyThread>(
        client.get(), std::move(queue), limit, &client->m_threads, workers, force, sendMessages);
    steps = std::make_unique<QSignalSpy>(coordinator.get(), &CkvVexholmBlackBoxProxyThread::signalAddToProgressCurrent);
    problems = std::make_unique<QSignalSpy>(coordinator.get(), &CkvVexholmBlackBoxProxyThread::signalProblem);
    coordinator->start();
    coordinator->wait();
    QCoreApplication::processEvents();
    return coordinator;
  }
  static constexpr int kLimit = 6000000;
  std::unique_ptr<QSignalSpy> steps, problems;
};

TEST_F(UploadThreadsTest, WorkerCountFollowsTheShareThatSucceeded) {
  struct Case {
    int maxWorkers, peak, failed, passCount, expected;
  };
  const std::vector<Case> cases{
      {4, 4, 5, 10, 2}, {4, 4, 10, 10, 1}, {4, 2, 1, 2, 1}, {4, 4, 1, 10, 3}, {8, 3, 1, 3, 2}, {2, 4, 1, 4, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CkvVexholmBlackBoxProxyThread::NextWorkerCount(c.maxWorkers, c.peak, c.failed, c.passCount), c.expected)
        << c.maxWorkers << " " << c.peak << " " << c.failed << "/" << c.passCount;
}

TEST_F(UploadThreadsTest, FailedPhotosGoAgainWithFewerWorkers) {
  auto queue = makeQueue(10);
  for (int i = 0; i < 10; i += 2)
    failUploads(queue[static_cast<std::size_t>(i)], 1);
  auto coordinator = run(queue, 4);

  const std::vector<int> expected{4, CkvVexholmBlackBoxProxyThread::NextWorkerCount(4, coordinator->GetPeak(), 5, 10)};
  EXPECT_EQ(coordinator->GetPassWorkers(), expected);
  EXPECT_LE(coordinator->GetPeak(), 4);
  for (const auto& [id, state] : coordinator->GetStates())
    EXPECT_EQ(state, -1) << id;
  EXPECT_EQ(coordinator->GetStates().size(), 10u);
  EXPECT_EQ(problems->count(), 5);
  // One step for the preparation and one for the upload of each photo.
  EXPECT_EQ(steps->count(), 20);
  for (const auto& entry : queue) {
    cloud::standin::StoredObject object;
    EXPECT_TRUE(cloudService.getObject(kBucket, entry.key.toStdString(), object)) << entry.key.toStdString();
  }
}

TEST_F(UploadThreadsTest, APhotoThatAlwaysFailsIsGivenUpAfterThreePasses) {
  auto queue = makeQueue(2);
  failUploads(queue[1], -1);
  client->m_expectedImages = 2;
  const std::string calib = GetCalibQueueName(true);
  QSignalSpy uploadEnds(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded);
  auto coordinator = run(queue, 4, true);

  const CkvVexholmWebBlackBox::ImageStates expected{{queue[0].imageId, -1}, {queue[1].imageId, 3}};
  EXPECT_EQ(coordinator->GetStates(), expected);
  EXPECT_EQ(coordinator->GetPassWorkers().size(), 3u);
  EXPECT_EQ(problems->count(), 3);
  // The good photo: two steps; the given-up one: its preparation and two at the end.
  EXPECT_EQ(steps->count(), 5);
  const std::string ids = std::to_string(queue[1].imageId) + "," + std::to_string(queue[0].imageId);
  EXPECT_EQ(cloudService.queueMessages(calib), std::vector<std::string>{"STITCH  P9   " + ids});
  // The end of upload ran.
  EXPECT_EQ(uploadEnds.count(), 1);
}

TEST_F(UploadThreadsTest, TwoFailuresThenSuccess) {
  auto queue = makeQueue(1);
  failUploads(queue[0], 2);
  auto coordinator = run(queue, 4);
  // 4 workers, then min(4, peak 1) x 0 -> 1 (not a try), then a try with 1.
  EXPECT_EQ(coordinator->GetPassWorkers(), (std::vector<int>{4, 1, 1}));
  EXPECT_EQ(problems->count(), 2);
  EXPECT_EQ(coordinator->GetStates(), (CkvVexholmWebBlackBox::ImageStates{{queue[0].imageId, -1}}));
}

TEST_F(UploadThreadsTest, StoredPhotosAreRecordedWithoutUpload) {
  auto queue = makeQueue(3);
  for (const auto& entry : queue)
    cloudService.putObject(kBucket, entry.key.toStdString(), "stored before");
  cloudService.clearLog();
  auto coordinator = run(queue, 4);
  for (const auto& [id, state] : coordinator->GetStates())
    EXPECT_EQ(state, -1) << id;
  EXPECT_EQ(steps->count(), 6);
  for (const auto& request : cloudService.requests())
    EXPECT_NE(request.method, "PUT");
}

// Under an 800,000 pixel limit a photo is kept whole up to 1.25 times the
// limit: 1100 x 900 goes up as its own file, 1200 x 1000 as a copy reduced
// by the square root of the ratio; a PNG kept whole goes as a JPEG copy of
// its size. The prepared file is the shot's upload file, and a later
// synchronisation sends it again without preparing the photo anew.
TEST_F(UploadThreadsTest, PhotosAreReducedByTheExtractorsRuleAndThePreparedFileIsReused) {
  constexpr int kBudget = 800000;
  const struct {
    const char* name;
    int width, height;
    bool own;
    int sentWidth, sentHeight;
  } cases[] = {{"kept.jpg", 1100, 900, true, 1100, 900},
               {"reduced.jpg", 1200, 1000, false, 979, 816},
               {"kept.png", 1000, 800, false, 1000, 800}};
  std::deque<CkvUploadEntry> queue;
  for (const auto& c : cases) {
    CdnShot* shot = addShot(makePhoto(QString::fromLatin1(c.name), c.width, c.height));
    queue.push_back({shot->GetId() & 0xFFFFFF, CkvVexholmWebBlackBox::MakeShotImageKey(shot, kBudget), shot});
  }
  run(queue, 2, false, kBudget);
  EXPECT_EQ(steps->count(), 6) << "one step for each preparation and each upload";
  QStringList sent;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const auto& c = cases[i];
    const QString file = queue[i].shot->GetUploadFile().ToQString();
    sent << file;
    if (c.own)
      EXPECT_EQ(file, ShotPhotoFile(queue[i].shot)) << c.name;
    else
      EXPECT_NE(file, ShotPhotoFile(queue[i].shot)) << c.name;
    const QImage image(file);
    EXPECT_EQ(image.size(), QSize(c.sentWidth, c.sentHeight)) << c.name;
    EXPECT_TRUE(file.endsWith(QStringLiteral(".jpg"))) << c.name;
    cloud::standin::StoredObject stored;
    ASSERT_TRUE(cloudService.getObject(kBucket, queue[i].key.toStdString(), stored)) << c.name;
    EXPECT_EQ(stored.size(), QFileInfo(file).size()) << c.name << ": the prepared file is what was stored";
  }
  run(queue, 2, false, kBudget, true);
  EXPECT_EQ(steps->count(), 3) << "uploads only: nothing was prepared again";
  for (std::size_t i = 0; i < queue.size(); ++i)
    EXPECT_EQ(queue[i].shot->GetUploadFile().ToQString(), sent[int(i)]);
}

TEST_F(UploadThreadsTest, AnEmptyQueueRunsOnlyTheEndOfUpload) {
  QSignalSpy uploadEnds(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded);
  auto coordinator = run({}, 4, true);
  EXPECT_TRUE(coordinator->GetPassWorkers().empty());
  EXPECT_EQ(uploadEnds.count(), 1);
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
