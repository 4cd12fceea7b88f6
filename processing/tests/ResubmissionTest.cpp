// Resubmission against the stand-ins: only photos not yet stored are sent,
// reference files from the companion folder under the service version and
// "/XREF/", the project document under "3.0.0/IN/", and the processing is
// started after all of it; a failed photo upload is retried next time; the
// open project keeps its photo paths.
#include "processing/CkvPhotoPreparation.h"
#include "framework/tests/FolderLeavingNoRoom.h"
#include "processing/tests/ProcessingFixture.h"
#include "database/elements/CdnXreference.h"

#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class ResubmissionTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    openSession();
    makeClient();
    CkvProcessingPorts ports = GetProcessingPorts();
    document = folder.path() + QStringLiteral("/work/House.3dp");
    QDir().mkpath(folder.path() + QStringLiteral("/work/House~/sub"));
    ports.documentName = [this]() { return document; };
    ports.saveProjectForUpload = [this](QStringList* saved, const std::map<CdnShot*, CkvUploadName>& names) {
      namesInCopy.clear();
      QString text;
      for (const auto& [shot, name] : names) {
        namesInCopy << name.fileName;
        text += name.fileName + QLatin1Char('\n');
      }
      // The map is keyed by shot address: its order is not the photos' order.
      namesInCopy.sort();
      const QString copy = folder.path() + QStringLiteral("/House.3dp");
      QFile file(copy);
      if (!file.open(QIODevice::WriteOnly)) return QString();
      file.write(text.toUtf8());
      if (saved) saved->append(copy);
      return copy;
    };
    InstallProcessingPorts(ports);
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem, [this](int code) { problems << code; });
    database->SetProjectId(CdnString("T-old"));
    database->SetAssetId(CdnString("A-kept"));
  }

  CdnShot* addSmallShot(int i) { return addShot(makePhoto(QStringLiteral("s%1.jpg").arg(i), 40 + i, 30, "plasma:")); }
  void addReference(int kind, const char* url, const char* refProject, bool present) {
    auto* xref = new CdnXreference();
    xref->SetKind(kind);
    xref->SetUrl(CdnString(url));
    xref->SetRefProject(CdnString(refProject));
    database->AddXreference(xref, false);
    if (present) {
      QFile file(folder.path() + QStringLiteral("/work/House~/") + QString::fromLatin1(refProject));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("reference ") + refProject);
    }
  }
  // Object keys the storage received with PUT, in order.
  std::vector<std::string> storedKeys() const {
    std::vector<std::string> keys;
    for (const auto& e : relayLog->entries())
      if (e.service == "storage" && e.method == "PUT")
        keys.push_back(QUrl::fromPercentEncoding(QByteArray::fromStdString(e.path)).toStdString().substr(8));
    return keys;
  }
  int resubmit(const QList<CdnShot*>* added = nullptr) {
    QStringList saved;
    return client->ResubmitCapture(QStringLiteral("/some/where/House.3dp"), 6000000, &saved, added);
  }
  void noFileLinks() {
    webpanel::standin::WebFault fault;
    fault.match = "GET /3.1/API/file/";
    fault.times = -1;
    fault.status = 404;
    web.inject(fault);
  }

  QString document;
  QStringList namesInCopy;
  QList<int> problems;
};

TEST_F(ResubmissionTest, SendsUnsentPhotosReferencesAndTheDocumentThenStarts) {
  signIn();
  CdnShot* stored = addSmallShot(0);
  stored->SetRemoteKey(CdnString("ab/cd-1-2"));
  CdnShot* first = addSmallShot(1);
  CdnShot* second = addSmallShot(2);
  const QString firstPath = first->GetImageFile().ToQString();
  addReference(3, "wall.dwg", "wall.dwg", true);
  addReference(3, "custom/path/roof.dwg", "sub/roof.dwg", true);
  addReference(2, "other.dwg", "other.dwg", true);
  addReference(3, "secret.dwg", "../secret.dwg", false);
  addReference(3, "gone.dwg", "gone.dwg", false);
  QFile outside(folder.path() + QStringLiteral("/work/secret.dwg"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.close();
  noFileLinks();
  QSignalSpy progress(client.get(), &CkvVexholmWebBlackBox::signalProgress);

  ASSERT_EQ(resubmit(), 1) << logText().toStdString();
  const std::string id = client->m_currentTaveloreId.toStdString();
  const QString documentCopy = folder.path() + QStringLiteral("/House.3dp");
  const std::string digest = MakeFileContentId(CdnString(documentCopy)).toStdString();
  const auto keys = storedKeys();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], CkvVexholmWebBlackBox::MakeImageKey(firstPath, 6000000).toStdString());
  EXPECT_EQ(keys[1].rfind("IMAGES/", 0), 0u);
  // References by local path: "sub/roof.dwg" sorts before "wall.dwg".
  EXPECT_EQ(keys[2], "custom/path/roof.dwg");
  EXPECT_EQ(keys[3], "3.1.7/XREF/wall.dwg");
  EXPECT_EQ(keys[4], "3.0.0/IN/" + digest + "/" + id + "-IN.3dp");
  // The processing starts after everything was sent.
  const auto kinds = RequestKinds(relayLog->entries());
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), "process");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "process"), 1);

  EXPECT_EQ(progress.count(), 2);
  EXPECT_EQ(progress.at(1).at(1).toInt(), 3);
  // The copy sent names the photos sent by file name; the open project keeps paths.
  EXPECT_EQ(namesInCopy, (QStringList{QStringLiteral("s1.jpg"), QStringLiteral("s2.jpg")}));
  EXPECT_EQ(first->GetImageFile().ToQString(), firstPath);
  EXPECT_FALSE(first->GetRemoteKey().IsEmpty());
  EXPECT_FALSE(second->GetRemoteKey().IsEmpty());
  EXPECT_EQ(database->GetProjectId().ToQString(), client->m_currentTaveloreId);
  EXPECT_TRUE(problems.isEmpty());
}

// A project reopened from its file (no asset): the resubmission makes an
// asset for its tavelore. When the service gives no tavelore for the
// reference, the one made from the photos names no asset, and the asset
// made is deleted again instead of being listed as computed for good.
TEST_F(ResubmissionTest, AnAssetMadeForATaveloreThatDoesNotNameItIsDeleted) {
  struct Case {
    const char* name;
    bool referenceRefused;
  };
  for (const Case& c : {Case{"reference taken", false}, Case{"reference refused", true}}) {
    SCOPED_TRACE(c.name);
    relayLog->clear();
    signIn();
    database->SetAssetId(CdnString());
    if (!database->GetShotIterator().Count()) {
      addSmallShot(0);
      addSmallShot(1);
    }
    if (c.referenceRefused) {
      webpanel::standin::WebFault fault;
      fault.match = "POST /3.1/API/tavelore";
      fault.status = 404;
      web.inject(fault);
    }
    ASSERT_EQ(resubmit(), 1) << logText().toStdString();
    int made = 0, deleted = 0;
    for (const auto& e : relayLog->entries()) {
      made += e.path.rfind("/Pindle/v1/CreateAsset", 0) == 0;
      deleted += e.path.rfind("/Pindle/v1/DeleteAsset", 0) == 0;
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(deleted, c.referenceRefused ? 1 : 0);
    EXPECT_EQ(client->m_currentAssetId.isEmpty(), c.referenceRefused);
    EXPECT_TRUE(problems.isEmpty());
  }
}

TEST_F(ResubmissionTest, APhotoWhoseUploadFailedIsSentAgainNextTime) {
  signIn();
  CdnShot* shot = addSmallShot(0);
  cloud::standin::Fault fault;
  fault.match = "PUT /photos/IMAGES";
  fault.times = -1;
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  cloudService.inject(fault);
  ASSERT_EQ(resubmit(), 1);
  EXPECT_TRUE(shot->GetRemoteKey().IsEmpty());

  cloudService.clearFaults();
  relayLog->clear();
  ASSERT_EQ(resubmit(), 1);
  EXPECT_FALSE(shot->GetRemoteKey().IsEmpty());
  const auto keys = storedKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], "IMAGES/" + shot->GetRemoteKey().ToQString().toStdString());

  // Once stored, nothing but the document goes up.
  relayLog->clear();
  QSignalSpy ends(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded);
  ASSERT_EQ(resubmit(), 1);
  EXPECT_EQ(storedKeys().size(), 1u);
  ASSERT_EQ(ends.count(), 1);
  EXPECT_EQ(ends.at(0).at(0).toInt(), 3);
}

// A photo or the document the storage refuses for a member's limit ends the
// resubmission with the storage's reason, and nothing is started.
TEST_F(ResubmissionTest, AnUploadTheStorageRefusesForALimitEndsItWithTheReason) {
  signIn();
  CdnShot* shot = addSmallShot(0);
  const char* reason = "the requests you are sending announce more body bytes at once than the 1048576 one sender "
                       "may be sending at this service: send this once they are received";
  struct Case {
    const char* name;
    const char* match;
    std::size_t puts;  // the refused one included
  };
  for (const Case& c : {Case{"photo", "PUT /photos/IMAGES", 1}, Case{"document", "PUT /photos/3.0.0", 2}}) {
    SCOPED_TRACE(c.name);
    problems.clear();
    relayLog->clear();
    cloud::standin::Fault fault;
    fault.kind = cloud::standin::Fault::Kind::RawReply;
    fault.match = c.match;
    fault.status = 429;
    fault.body = reason;
    cloudService.inject(fault);
    EXPECT_EQ(resubmit(), -1);
    EXPECT_EQ(problems, QList<int>{kProblemServiceRefused});
    EXPECT_EQ(client->GetProblemReason(), QString::fromUtf8(reason));
    EXPECT_EQ(storedKeys().size(), c.puts);
    const auto kinds = RequestKinds(relayLog->entries());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "process"), 0);
    cloudService.clearFaults();
  }
  EXPECT_FALSE(shot->GetRemoteKey().IsEmpty());
}

TEST_F(ResubmissionTest, LinkedReferencesAreNotSentAndAFailedOneFailsTheResubmission) {
  signIn();
  addReference(3, "wall.dwg", "wall.dwg", true);
  ASSERT_EQ(resubmit(), 1);
  EXPECT_EQ(storedKeys().size(), 1u);  // the document only

  relayLog->clear();
  noFileLinks();
  cloud::standin::Fault fault;
  fault.match = "PUT /photos/3.1.7";
  fault.times = -1;
  fault.status = 503;
  fault.code = "ServiceUnavailable";
  cloudService.inject(fault);
  EXPECT_EQ(resubmit(), -1);
  EXPECT_EQ(problems, QList<int>{2});
  for (const auto& kind : RequestKinds(relayLog->entries()))
    EXPECT_NE(kind, "process");
}

// The copy saved for the upload is given back once, after its upload ended,
// whatever the end: sent and started, refused by the storage, or the
// resubmission failing on a reference before it was sent. A resubmission
// that saved no copy gives nothing back.
TEST_F(ResubmissionTest, TheCopySavedForTheUploadIsGivenBackAtItsEnd) {
  CkvProcessingPorts ports = GetProcessingPorts();
  int released = 0;
  std::size_t storedAtRelease = 0;
  ports.releaseUploadCopy = [&] {
    ++released;
    storedAtRelease = storedKeys().size();
  };
  InstallProcessingPorts(ports);
  struct Case {
    const char* name;
    bool signedIn;
    const char* fault;  // storage request refused, or none
    int result;
    int releases;
  };
  // Signed out first: the fixture's session names no member.
  const Case cases[] = {{"signed out", false, nullptr, -1, 0},
                        {"sent", true, nullptr, 1, 1},
                        {"document refused", true, "PUT /photos/3.0.0", -1, 1},
                        {"reference refused", true, "PUT /photos/3.1.7", -1, 1}};
  addReference(3, "wall.dwg", "wall.dwg", true);
  noFileLinks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    released = 0;
    storedAtRelease = 0;
    relayLog->clear();
    cloudService.clearFaults();
    if (c.signedIn && !bridge->IsSignedIn()) signIn();
    if (c.fault) {
      cloud::standin::Fault fault;
      fault.match = c.fault;
      fault.times = -1;
      fault.status = 503;
      fault.code = "ServiceUnavailable";
      cloudService.inject(fault);
    }
    EXPECT_EQ(resubmit(), c.result) << logText().toStdString();
    EXPECT_EQ(released, c.releases);
    // Given back after every storage request of the resubmission.
    if (c.releases) {
      EXPECT_EQ(storedAtRelease, storedKeys().size());
    }
  }
}

TEST_F(ResubmissionTest, ReferencePathsStayInsideTheCompanionFolder) {
  const QString companion = CkvVexholmWebBlackBox::CompanionFolder(QStringLiteral("/w/House.3dp"));
  EXPECT_EQ(companion, QStringLiteral("/w/House~/"));
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("wall.dwg"), QStringLiteral("/w/House~/wall.dwg")},
      {QStringLiteral("sub\\roof.dwg"), QStringLiteral("/w/House~/sub/roof.dwg")},
      {QStringLiteral("../secret"), QString()},
      {QStringLiteral("sub/../../secret"), QString()},
      {QStringLiteral("/etc/passwd"), QString()},
      {QStringLiteral("C:\\x.dwg"), QString()},
      {QString(), QString()},
  };
  for (const auto& [refProject, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::ReferenceFilePath(companion, refProject), expected) << refProject.toStdString();
}

// The working folder's name taken in advance by another user (open to all)
// is never used: the photos are prepared in a private folder beside it. A
// TMPDIR naming a file is replaced by /tmp. A temporary folder where the
// working folder cannot be made (its name too long) ends the resubmission
// before anything is sent, the problem naming the folder and why.
TEST_F(ResubmissionTest, AnotherUsersWorkingFolderIsReplacedAndAnUnusableOneIsNamed) {
  signIn();
  addSmallShot(1);
  noFileLinks();
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  QStringList saved;
  relayLog->clear();

  // A TMPDIR of the user's whose path leaves no room for the working folder's
  // name (mkdir: too long, as root too) ends the resubmission before anything
  // is sent, the folder and the reason named.
  const QString deep = FolderLeavingNoRoomFor(folder.path(), name);
  ASSERT_FALSE(deep.isEmpty());
  qputenv("TMPDIR", deep.toLocal8Bit());
  const int refused = client->ResubmitCapture(QStringLiteral("/some/where/House.3dp"), 600, &saved, nullptr);
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(problems, QList<int>{kProblemLocalFolder});
  EXPECT_EQ(client->GetProblemFolder(), deep + name);
  EXPECT_EQ(client->GetProblemReason(), QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
  EXPECT_TRUE(relayLog->entries().empty()) << RequestKinds(relayLog->entries()).size() << " requests sent";
  EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));

  // A TMPDIR naming a file is replaced by /tmp: the photo is prepared in the
  // user's private folder there, nothing refused, the file left as it was.
  const QString plain = folder.path() + QStringLiteral("/plain");
  ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
  const QString inTmp = QStringLiteral("/tmp") + name;
  const bool tmpHadIt = QFileInfo::exists(inTmp) || QFileInfo(inTmp).isSymLink();
  qputenv("TMPDIR", plain.toLocal8Bit());
  problems.clear();
  QStringList preparedInTmp;
  const QMetaObject::Connection watch =
      QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [&](int, int) {
        const QDir used(bridge->GetTempFolder());
        for (const QString& upload : used.entryList({QStringLiteral("upload-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
          preparedInTmp << QDir(used.filePath(upload)).entryList(QDir::Files);
      });
  const int replaced = client->ResubmitCapture(QStringLiteral("/some/where/House.3dp"), 600, &saved, nullptr);
  QObject::disconnect(watch);
  const QString inPlace = bridge->GetTempFolder();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(replaced, 1) << logText().toStdString();
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(inPlace == inTmp || inPlace.startsWith(inTmp + QLatin1Char('-'))) << inPlace.toStdString();
  EXPECT_EQ(preparedInTmp, QStringList{QStringLiteral("s1.jpg")});
  EXPECT_TRUE(QFileInfo(plain).isFile());
  EXPECT_EQ(QFileInfo(plain).size(), 0);
  // What the test made in /tmp goes with it (an empty folder only).
  if (!tmpHadIt) ::rmdir(QFile::encodeName(inPlace).constData());

  if (::geteuid() != 0) return;  // another user's folder needs root to arrange
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const QString shared = folder.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared + name));
  ASSERT_EQ(::chown(QFile::encodeName(shared + name).constData(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared + name).constData(), 0777), 0);
  addSmallShot(2);  // s1 went above
  qputenv("TMPDIR", shared.toLocal8Bit());
  problems.clear();
  // While the photo goes, its prepared copy is in the replacement only.
  QStringList prepared, inTheTakenOne;
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [&](int, int) {
    const QDir used(bridge->GetTempFolder());
    for (const QString& upload : used.entryList({QStringLiteral("upload-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
      prepared << QDir(used.filePath(upload)).entryList(QDir::Files);
    inTheTakenOne << QDir(shared + name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  });
  const int result = client->ResubmitCapture(QStringLiteral("/some/where/House.3dp"), 600, &saved, nullptr);
  const QString used = bridge->GetTempFolder();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(result, 1) << logText().toStdString();
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(used.startsWith(shared + name + QLatin1Char('-'))) << used.toStdString();
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(prepared, QStringList{QStringLiteral("s2.jpg")});
  EXPECT_TRUE(inTheTakenOne.isEmpty()) << inTheTakenOne.join(u' ').toStdString();
  EXPECT_TRUE(QDir(shared + name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(ResubmissionTest, SignedOutFailsWithProblemTwo) {
  addSmallShot(0);
  EXPECT_EQ(resubmit(), -1);
  EXPECT_EQ(problems, QList<int>{2});
  EXPECT_TRUE(storedKeys().empty());
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
