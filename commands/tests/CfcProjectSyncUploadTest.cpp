// The photos of a project synchronisation against the storage stand-in: they
// go through the cloud processing client's upload coordinator, reduced to the
// keys' pixel budget with their metadata kept; one photo whose uploads all
// fail is retried, then reported, and the synchronisation is not recorded.
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"

#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/standin/CloudStandIn.h"
#include "commands/CfcProjectSync.h"
#include "commands/CfcSilenceableQuestion.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace zp;

namespace {

// The service is constructed with this key pair and the fixture's client signs with it, so both
// sides agree until a test changes one of them.
constexpr const char* kKeyId = "AKIDSTANDIN0001";
constexpr const char* kSecret = "stand-in-secret";
constexpr const char* kBucket = "photos";

// A JPEG of one colour whose metadata names the camera's maker.
QByteArray JpegWithMaker(int width, int height, QColor colour, const QByteArray& maker) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // The result starts with the two-byte start-of-image marker, which the return statement relies
  // on when it cuts the JPEG in two.
  image.save(&buffer, "JPG", 90);
  // Exif: a little-endian TIFF header and one directory holding Make.
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  // Low byte first, as the "II" mark of the header demands: 0x010f is appended as 0f 01.
  const auto u16 = [&tiff](int v) { tiff.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
  const auto u32 = [&u16](int v) { u16(v & 0xffff), u16(v >> 16); };
  u16(1);
  // The one entry: tag, ASCII type, count with the closing NUL, and the text's offset from the
  // start of the TIFF header. That offset is 26: 8 for the header, 2 for the entry count, 12 for
  // the entry, 4 for the next-directory link. TIFF keeps values of up to four bytes inside the
  // entry itself, so the maker needs at least four characters for an offset to be right.
  u16(0x010f), u16(2), u32(int(maker.size()) + 1), u32(8 + 2 + 12 + 4);
  // A zero link ends the chain of directories; the text must follow directly, at offset 26.
  u32(0);
  tiff.append(maker).append('\0');
  // The explicit size keeps the two NULs, at which a QByteArray built from the bare literal would
  // stop.
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  // A JPEG segment's length counts its own two bytes but not the marker. For "Maker0" the payload
  // is 6 + 26 + 7 = 39 bytes, so the length is 41.
  const int length = int(payload.size()) + 2;
  QByteArray segment("\xff\xe1", 2);
  // High byte first here, unlike the TIFF data inside: JPEG lengths are big-endian.
  segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
  // The segment goes in right behind the start-of-image marker, ahead of all the segments Qt
  // wrote.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

// The project and record calls of the synchronisation; files go to the
// stand-in through the storage client's connection.
class StandInProjectStorage : public IfcProjectStorage {
public:
  explicit StandInProjectStorage(cloud::CkvCloudConnection& connection) : m_files(&connection) {}
  // Every item gets the same record, whatever its name, and the read always succeeds.
  bool ReadProjectRecord(const std::string&, std::map<std::string, std::string>& attributes) override {
    attributes = {{"outFilename", "u1/scene.3dp"}};
    return true;
  }
  // Keeps the last value under "item/name", for example "P7/deleted", so an empty map shows that
  // no attribute was written.
  bool WriteProjectAttribute(const std::string& item, const std::string& name, const std::string& value) override {
    written[item + "/" + name] = value;
    return true;
  }
  bool IsFileStored(const std::string& key) override { return m_files.IsFileStored(key); }
  int Upload(const QString& path, const std::string& key, const std::string& type, int subtype) override {
    return m_files.Upload(path, key, type, subtype);
  }
  std::string GetStorageHost() override { return "127.0.0.1"; }
  QString GetLimitRefusal() const override { return m_files.GetLimitRefusal(); }

  std::map<std::string, std::string> written;

private:
  CfcConnectionStorage m_files;
};

// Answers any question with 1 at once, without showing it and without touching the bool, so that a
// run does not wait for a user.
int AcceptSyncQuestion(const CfcQuestion&, bool*) { return 1; }

class CfcProjectSyncUploadTest : public ::testing::Test {
protected:
  // The service must run and have its bucket before the client's connection is made from its
  // settings. The question runner is set globally here and taken back in TearDown.
  void SetUp() override {
    TestApp();
    SetQuestionRunner(AcceptSyncQuestion);
    ASSERT_TRUE(service.start());
    service.createBucket(kBucket);
    client = std::make_unique<CkvVexholmWebBlackBox>(nullptr, nullptr);
    client->SetStorageConnection(std::make_unique<cloud::CkvCloudConnection>(
        0, std::string(kKeyId), std::string(kSecret), CdnString(QString::fromLatin1(kBucket)), CdnString(), CdnString(),
        service.connectionSettings()));
    // Connection and client each have a pause hook of their own; both get one that returns
    // immediately, so repeated tries cost no waiting time.
    client->GetStorageConnection()->SetPause([](int) {});
    client->SetPause([](int) {});
    client->m_projectId = QStringLiteral("P7");
    // Uses the client's own connection, so by default the project file and the photos travel with
    // the same credentials.
    storage = std::make_unique<StandInProjectStorage>(*client->GetStorageConnection());
    document = dir.filePath(QStringLiteral("scene.3dp"));
    // Closed when SetUp returns, which flushes the text to disk before a test body starts.
    QFile project(document);
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("<project/>");
  }
  void TearDown() override {
    // Undoes the global runner, so that later tests in the process do not inherit the automatic
    // answer.
    SetQuestionRunner(nullptr);
    // The client and the connection it owns go while the service is still up.
    client.reset();
    service.stop();
  }
  // Writes a 400 x 300 JPEG and enters it in the database as a plain shot. The checks are EXPECT
  // because gtest's ASSERT macros return without a value and cannot be used in a function that
  // returns one.
  CdnShot* AddPhoto(const QString& name, QColor colour, const QByteArray& maker) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(JpegWithMaker(400, 300, colour, maker));
    // Closed before the path is handed on, so that a reader finds the whole file and not what was
    // flushed so far.
    file.close();
    auto* shot = new CdnShot;
    EXPECT_TRUE(shot->SetImageFile(CdnString(path), ShotPlain));
    EXPECT_GE(database.AddShot(shot, false), 0);
    return shot;
  }

  // Declared first and therefore destroyed last, after the client, the storage and the database.
  cloud::standin::CloudStandIn service{kKeyId, kSecret};
  std::unique_ptr<CkvVexholmWebBlackBox> client;
  std::unique_ptr<StandInProjectStorage> storage;
  CdnDatabase database{false};
  QTemporaryDir dir;
  QString document;
};

TEST_F(CfcProjectSyncUploadTest, OneFailingPhotoOfThreeIsRetriedReportedAndNotRecorded) {
  // 400 x 300 photos under a budget of 30000 pixels: halved.
  constexpr int kBudget = 30000;
  CfcProjectSync sync(*storage, database, nullptr);
  sync.documentName = document;
  sync.projectItem = "P7";
  sync.maxPixels = kBudget;
  sync.threadCount = 4;
  sync.client = client.get();
  std::vector<bool> marks;
  // Logs every call, so the later comparison with a single false also proves that there was just
  // one call.
  sync.markSynchronised = [&marks](bool synchronised) { marks.push_back(synchronised); };
  const QColor colours[] = {QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200)};
  for (int i = 0; i < 3; ++i) {
    CdnShot* shot = AddPhoto(QStringLiteral("p%1.jpg").arg(i), colours[i], "Maker" + QByteArray::number(i));
    // The key is made with the same budget as sync.maxPixels, so that the name and the reduced
    // image belong together.
    const QString key = CkvVexholmWebBlackBox::MakeShotImageKey(shot, kBudget);
    // The shot number is the low 24 bits of the id; the list of failed images is compared with
    // this number.
    sync.images.push_back({shot->GetId() & 0xffffff, key.toStdString(), shot->GetImageFile().ToQString(), shot});
  }
  // Every upload of the second photo fails.
  cloud::standin::Fault fault;
  // Matches the request line, in which the key's slash is encoded as %2F. mid(7, 4) skips the
  // seven characters of "IMAGES/" and takes the next four: a key "IMAGES/ab12..." gives "PUT
  // /photos/IMAGES%2Fab12". The three keys must differ within those four characters, or another
  // photo would be hit too.
  fault.match = "PUT /" + std::string(kBucket) + "/IMAGES%2F" +
                QString::fromStdString(sync.images[1].key).mid(7, 4).toStdString();
  fault.times = -1;
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  service.inject(fault);

  QString shown;
  // Armed before Run, because the box appears during that call; both the answer and the text are
  // read afterwards.
  auto answered = editor_window_fixture::AcceptNextBox(shown);
  EXPECT_FALSE(sync.Run());
  EXPECT_EQ(*answered, 1) << "the failure is shown";
  EXPECT_EQ(shown,
            QStringLiteral("The synchronization has failed.\nPlease check your connection and try again later."));
  // One entry although the photo was tried several times: a photo is listed once, when it is given
  // up.
  EXPECT_EQ(sync.GetFailedImages(), std::vector<std::int32_t>{sync.images[1].shotNumber});
  EXPECT_TRUE(storage->written.empty()) << "no synchronised record";
  EXPECT_EQ(marks, std::vector<bool>{false});
  // The window moved once per photo, the failed one included once given up.
  EXPECT_EQ(sync.GetProgressTrail(), (std::vector<int>{2, 3, 4}));

  // Counts the logged PUT requests for the second photo by the same four characters the fault
  // matches.
  int attempts = 0;
  for (const cloud::standin::LoggedRequest& request : service.requests())
    if (request.method == "PUT" &&
        request.path.find(QString::fromStdString(sync.images[1].key).mid(7, 4).toStdString()) != std::string::npos)
      ++attempts;
  // A lower bound, so further tries within a pass do not break the test.
  EXPECT_GE(attempts, 3) << "the failing photo was tried in three passes";

  for (int i : {0, 2}) {
    cloud::standin::StoredObject object;
    // ASSERT, since the checks below are meaningless without the stored bytes.
    ASSERT_TRUE(service.getObject(kBucket, sync.images[std::size_t(i)].key, object)) << i;
    const QByteArray bytes = QByteArray::fromStdString(object.data);
    const QImage sent = QImage::fromData(bytes, "JPG");
    // 200 x 150 is exactly 30000 pixels, a quarter of the original 120000, so an image that just
    // meets the budget is accepted.
    EXPECT_EQ(sent.size(), QSize(200, 150)) << "reduced to the key's budget";
    EXPECT_TRUE(bytes.contains(QByteArray("Exif\0\0", 6))) << i;
    // The number in the maker differs per photo, so metadata swapped between parallel uploads
    // would show here.
    EXPECT_TRUE(bytes.contains("Maker" + QByteArray::number(i))) << "the photo's own metadata";
    const QColor centre = sent.pixelColor(100, 75);
    // The colour has been through two lossy JPEG encodings, hence the tolerance: a red of 200 may
    // arrive as 188 to 212.
    EXPECT_NEAR(centre.red(), colours[i].red(), 12);
    EXPECT_NEAR(centre.green(), colours[i].green(), 12);
  }
  cloud::standin::StoredObject missing;
  EXPECT_FALSE(service.getObject(kBucket, sync.images[1].key, missing));
  EXPECT_TRUE(client->m_threads.isEmpty()) << "the coordinator and its workers are gone";
}

// The service replaced the credentials of the client's connection since it
// was made: the synchronisation asks for the new ones once, on this thread,
// and its photos go up through the upload threads with them.
TEST_F(CfcProjectSyncUploadTest, PhotosGoUpAfterTheStorageRefusedTheReplacedCredentials) {
  int asked = 0;
  // Stands for the request for new credentials: it fills in both strings by reference and returns
  // true. The plain counter needs no lock as long as the renewal stays on the test's thread.
  client->GetStorageConnection()->SetRenewal([&asked](std::string& keyId, std::string& secret) {
    ++asked;
    keyId = "AKIDRENEWED00002";
    secret = "renewed+secret/02";
    return true;
  });
  // Changes the service's side alone; the client's connection, made in SetUp, still signs with the
  // old pair and is refused at first.
  service.setCredentials("AKIDRENEWED00002", "renewed+secret/02");
  // The project file goes through another connection (the command
  // handler's), which holds the new ones.
  cloud::CkvCloudConnection files(0, "AKIDRENEWED00002", "renewed+secret/02", CdnString(QString::fromLatin1(kBucket)),
                                  CdnString(), CdnString(), service.connectionSettings());
  // Takes the place of the fixture's storage in this test, so the written record is looked up
  // here.
  StandInProjectStorage projectStorage(files);
  CfcProjectSync sync(projectStorage, database, nullptr);
  sync.documentName = document;
  sync.projectItem = "P7";
  sync.threadCount = 4;
  sync.client = client.get();
  for (int i = 0; i < 3; ++i) {
    // Red values of 0, 60 and 120 make three different pictures.
    CdnShot* shot = AddPhoto(QStringLiteral("r%1.jpg").arg(i), QColor(60 * i, 90, 30), "Maker");
    sync.images.push_back({shot->GetId() & 0xffffff, CkvVexholmWebBlackBox::MakeShotImageKey(shot, 0).toStdString(),
                           shot->GetImageFile().ToQString(), shot});
  }
  EXPECT_TRUE(sync.Run());
  // Exactly one renewal: upload threads that each asked for themselves would raise the count.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sync.GetFailedImages().empty());
  for (const CfcSyncImage& image : sync.images) {
    cloud::standin::StoredObject object;
    EXPECT_TRUE(service.getObject(kBucket, image.key, object)) << image.key;
  }
  EXPECT_EQ(projectStorage.written["P7/deleted"], "synchronized");
}

// A synchronisation whose upload the storage refuses for the member's share
// of the bodies being received (a small limit) says the storage's reason in
// its box, for the project file and for a photo (through the upload
// threads); another member's upload meanwhile goes up.
TEST(CfcProjectSyncLimit, ARefusalForTheMembersShareIsSaidWithTheStoragesReason) {
  TestApp();
  SetQuestionRunner(AcceptSyncQuestion);
  // 65536 bytes; the large project file below has twice that, 131072.
  constexpr std::uint64_t kShare = 64 << 10;
  constexpr const char* kReason = "one sender may be sending at this service";
  const struct {
    const char* name;
    bool largeProject;  // the project file past the share, else a photo
  } cases[] = {{"ProjectFile", true}, {"Photo", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service per case, so no request or stored object of one case reaches the next.
    cloud::standin::CloudStandIn service{kKeyId, kSecret};
    service.setBodyBytesPerMember(kShare);
    ASSERT_TRUE(service.start());
    service.createBucket(kBucket);
    ASSERT_TRUE(service.setMemberCredentials("M1", "AKIDSYNCANN00001", "ann+sync/01"));
    ASSERT_TRUE(service.setMemberCredentials("M2", "AKIDSYNCBOB00002", "bob+sync/02"));
    // Builds a connection signed as one member, so that the two members' shares are counted apart.
    const auto member = [&](const char* keyId, const char* secret) {
      auto connection = std::make_unique<cloud::CkvCloudConnection>(
          0, std::string(keyId), std::string(secret), CdnString(QString::fromLatin1(kBucket)), CdnString(), CdnString(),
          service.connectionSettings());
      connection->SetPause([](int) {});
      return connection;
    };
    auto client = std::make_unique<CkvVexholmWebBlackBox>(nullptr, nullptr);
    client->SetStorageConnection(member("AKIDSYNCANN00001", "ann+sync/01"));
    client->SetPause([](int) {});
    client->m_projectId = QStringLiteral("P7");
    StandInProjectStorage storage(*client->GetStorageConnection());
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("scene.3dp"));
    {
      QFile project(document);
      ASSERT_TRUE(project.open(QIODevice::WriteOnly));
      // The small project lets the photo case get past the project file, so that the refusal there
      // comes from the photo.
      project.write(c.largeProject ? QByteArray(2 * kShare, 'd') : QByteArray("<project/>"));
    }
    // A photo past the share: noise does not compress.
    QImage noise(400, 300, QImage::Format_RGB888);
    // A fixed seed makes the same picture on every run.
    std::uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
      for (int x = 0; x < noise.width(); ++x) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
        state = state * 1664525u + 1013904223u;
        // The shift drops the low eight bits, the least random ones of such a generator, and
        // leaves 24 bits for the three colour channels.
        noise.setPixel(x, y, state >> 8);
      }
    const QString photo = dir.filePath(QStringLiteral("noise.jpg"));
    ASSERT_TRUE(noise.save(photo, "JPG", 100));
    // Guards the premise of the photo case: a picture that fitted the share would not be refused.
    ASSERT_GT(QFileInfo(photo).size(), qint64(kShare));
    CdnDatabase database{false};
    auto* shot = new CdnShot;
    ASSERT_TRUE(shot->SetImageFile(CdnString(photo), ShotPlain));
    ASSERT_GE(database.AddShot(shot, false), 0);

    CfcProjectSync sync(storage, database, nullptr);
    sync.documentName = document;
    sync.projectItem = "P7";
    sync.threadCount = 2;
    sync.client = client.get();
    sync.images.push_back(
        {shot->GetId() & 0xffffff, CkvVexholmWebBlackBox::MakeShotImageKey(shot, 0).toStdString(), photo, shot});
    QString shown;
    auto answered = editor_window_fixture::AcceptNextBox(shown);
    EXPECT_FALSE(sync.Run());
    EXPECT_EQ(*answered, 1);
    // Beginning, middle and end are checked separately, which leaves the wording between them
    // open.
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("The synchronization has failed.\nThe service refused it: the "
                                        "requests you are sending announce more body bytes at once than the ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromLatin1(kReason))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("received."))) << shown.toStdString();
    EXPECT_FALSE(sync.GetLimitRefusal().isEmpty());
    EXPECT_TRUE(storage.written.empty()) << "no synchronised record";
    // The list of failed images is checked for the photo case alone, as the refusal of the other
    // case concerns the project file.
    if (!c.largeProject) {
      EXPECT_EQ(sync.GetFailedImages(), std::vector<std::int32_t>{sync.images[0].shotNumber});
    }

    // The other member's photo goes up.
    auto bob = member("AKIDSYNCBOB00002", "bob+sync/02");
    const QString small = dir.filePath(QStringLiteral("small.jpg"));
    {
      QFile file(small);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // 8192 bytes, well within the share. The content need not be an image, since UploadFile is
      // called directly with the file.
      file.write(QByteArray(8 << 10, 's'));
    }
    EXPECT_EQ(bob->UploadFile(CdnString(small), "IMAGES/small.jpg"), cloud::kTransferDone);
    client.reset();
    service.stop();
  }
  SetQuestionRunner(nullptr);
}

// The synchronisation's force-upload flag is the capture wizard's
// "forceCalculation" setting, read where the wizard keeps it (group
// "KVWizard" of ADT_UI); the same key in another group is not the user's choice.
TEST(CfcProjectSyncSettings, ForceUploadIsTheWizardsForceCalculationSetting) {
  TestApp();
  // An invalid QVariant removes the key, so "not set" can be tested apart from "set to false".
  const auto write = [](const char* group, const QVariant& value) {
    auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
    settings->beginGroup(QString::fromLatin1(group));
    if (value.isValid())
      settings->setValue(QStringLiteral("forceCalculation"), value);
    else
      settings->remove(QStringLiteral("forceCalculation"));
    settings->endGroup();
    // Writes the change out, so that a settings object opened separately can read it.
    settings->sync();
  };
  // The rows with a true in the other group expect false, whether the wizard's own value is false
  // or absent: there is no fallback to that group.
  const struct {
    QVariant wizard;
    QVariant other;
    bool chosen;
  } cases[] = {{QVariant(), QVariant(), false},
               {true, QVariant(), true},
               {false, true, false},
               {QVariant(), true, false},
               {true, false, true}};
  for (const auto& c : cases) {
    // Both groups are written for every row, so nothing is left over from the row before.
    write("KVWizard", c.wizard);
    write("ZERazaro", c.other);
    EXPECT_EQ(CfcProjectSync::ForceUploadChosen(), c.chosen)
        << c.wizard.toString().toStdString() << "/" << c.other.toString().toStdString();
  }
  // Removes both keys, so that later tests start without them.
  write("KVWizard", QVariant());
  write("ZERazaro", QVariant());
}

}  // namespace
