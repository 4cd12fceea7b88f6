// The web stand-in with a processor: what it computed is its member's. The
// scene and file links it hands out are signed for the member and expire; a
// link that is forged, expired or missing is refused with 401, another
// member's tavelore with 403, and another member's file or asset is answered
// as none (404), also with that member's own valid session.
#include "webpanel/tests/BridgeFixture.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

constexpr const char* kOtherSession = "sess-other-11";
constexpr const char* kOtherSecure = "secure-other-12";
constexpr const char* kMeshKey = "0123456789abcdef0123456789abcdef01234567";

// Every tavelore computed at once: its scene and one mesh package.
class InstantProcessor : public standin::TaveloreProcessor {
public:
  void taveloreCreated(const std::string& id, const std::vector<std::pair<std::string, std::string>>&) override {
    last = id;
  }
  void fileAdded(const standin::TaveloreFile&) override {}
  bool startProcessing(const std::string&, std::string&) override { return true; }
  bool progress(const std::string&, std::string& message, std::string& value) override {
    message = "DONE";
    value = "100";
    return true;
  }
  bool scene(const std::string& id, const std::string&, std::string& bytes) override {
    bytes = "scene of " + id;
    return true;
  }
  bool keyedFile(const std::string& tavelore, const std::string& key, std::string& bytes) override {
    bytes = "mesh " + key + " of " + tavelore;
    return key == kMeshKey && std::find(holders.begin(), holders.end(), tavelore) != holders.end();
  }
  std::string keyedFileTavelore(const std::string& key,
                                const std::function<bool(const std::string&)>& mine) override {
    if (key != kMeshKey) return {};
    for (const std::string& tavelore : holders)
      if (mine(tavelore)) return tavelore;
    return {};
  }
  std::string last;
  // The tavelores whose scenes name the mesh package (captures of the same
  // content), in the order a look-up meets them.
  std::vector<std::string> holders;
};

class MemberLinksTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    web.addMember({kOtherSession, kOtherSecure, "Bob", "bob@example.org", "M78", "[]"});
    web.setProcessor(&processor);
    makeBridge(500);
    signIn();
  }
  void TearDown() override {
    web.setProcessor(nullptr);
    BridgeFixture::TearDown();
  }
  // The status the stand-in answered the last request to /files/ with.
  int lastFileStatus() {
    const auto answered = web.requestsTo("/files/");
    return answered.empty() ? 0 : answered.back().status;
  }
  bool download(const QString& link) { return bridge->DownloadFile(link, folder.path() + QStringLiteral("/got"), 0); }
  QByteArray got() {
    QFile file(folder.path() + QStringLiteral("/got"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void asOther() {
    bridge->SetSessionID(QString::fromLatin1(kOtherSession));
    bridge->SetSecureSessionID(QString::fromLatin1(kOtherSecure));
  }

  InstantProcessor processor;
};

TEST_F(MemberLinksTest, TheLinksAreTheMembersUntilTheyExpire) {
  const QString id = bridge->CreateTavelore(QStringLiteral("42"), QStringLiteral("Lion"), false);
  ASSERT_FALSE(id.isEmpty());
  processor.holders = {id.toStdString()};
  const QString scene = bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  const QString mesh = bridge->GetFileLink(QString::fromLatin1(kMeshKey), QStringLiteral("xref"));
  for (const QString& link : {scene, mesh}) {
    EXPECT_TRUE(link.contains(QStringLiteral("member=M77&expires="))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("&signature="))) << link.toStdString();
  }
  ASSERT_TRUE(download(scene));
  EXPECT_EQ(got(), "scene of " + id.toUtf8());
  ASSERT_TRUE(download(mesh));
  EXPECT_EQ(got(), QByteArray("mesh ") + kMeshKey + " of " + id.toUtf8());

  // Without the link's query, with another member named, another file or
  // another expiry under the same signature: refused, 401.
  const QString bare = scene.left(scene.indexOf(QLatin1Char('?')));
  QString otherMember = scene;
  otherMember.replace(QStringLiteral("member=M77"), QStringLiteral("member=M78"));
  QString otherFile = scene;
  otherFile.replace(QStringLiteral("/files/%1.3DP").arg(id), QStringLiteral("/files/%1.obj").arg(id));
  const qsizetype expiry = scene.indexOf(QStringLiteral("&signature="));
  const QString later = scene.left(expiry) + QLatin1Char('9') + scene.mid(expiry);
  for (const QString& link : {bare, otherMember, otherFile, later}) {
    EXPECT_FALSE(download(link)) << link.toStdString();
    EXPECT_EQ(lastFileStatus(), 401) << link.toStdString();
  }
  // A link past its expiry.
  web.setLinkLifetime(-1);
  const QString expired = bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  ASSERT_FALSE(expired.isEmpty());
  EXPECT_FALSE(download(expired));
  EXPECT_EQ(lastFileStatus(), 401);
  EXPECT_EQ(web.requestsTo("/files/").back().refusal, "link expired");
}

TEST_F(MemberLinksTest, AnotherMembersTavelorePackageAndAssetAreRefused) {
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"Lion\"}"));
  ASSERT_FALSE(asset.isEmpty());
  const QString id =
      bridge->CreateTaveloreWithCallback(asset, QStringLiteral("Lion"), false, 2, QString(), false, QString());
  ASSERT_FALSE(id.isEmpty());
  processor.holders = {id.toStdString()};
  ASSERT_TRUE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/own.3dp")));

  asOther();
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  EXPECT_TRUE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  EXPECT_EQ(web.requestsTo("/3.1/API/tavelore/").back().status, 403);
  EXPECT_TRUE(bridge->GetFileLink(QString::fromLatin1(kMeshKey), QStringLiteral("xref")).isEmpty());
  EXPECT_EQ(web.requestsTo("/3.1/API/file/").back().status, 404);
  QString progress;
  EXPECT_NE(bridge->GetTaveloreProgress(id, progress), QStringLiteral("DONE"));
  // Refining it or computing it again, and registering files with it.
  EXPECT_TRUE(bridge->CreateTaveloreFromReference(QStringLiteral("Mine"), 2, id, false, QString()).isEmpty());
  EXPECT_FALSE(bridge->AddImages(id, QStringLiteral("abcd-1-2"), 0, 10, 10, QStringLiteral("a.jpg")));
  EXPECT_FALSE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/theirs.3dp")));
  EXPECT_FALSE(bridge->DeleteAssetRequest(asset));
  EXPECT_FALSE(bridge->PublishAsset(asset, false));
  EXPECT_FALSE(bridge->UpdateAssetMetadata(asset, QStringLiteral("{}")));
  // A tavelore of its own naming the other member's asset is answered as
  // one naming an unknown asset (so that ids cannot be counted), and
  // computes no asset of the other's.
  EXPECT_FALSE(bridge->CreateTaveloreWithCallback(asset, QStringLiteral("Mine"), false, 2, QString(), false, QString())
                   .isEmpty());
  const standin::WebRequest others = web.requestsTo("/3.1/API/tavelore").back();
  EXPECT_FALSE(bridge
                   ->CreateTaveloreWithCallback(QStringLiteral("987654"), QStringLiteral("Mine"), false, 2, QString(),
                                                false, QString())
                   .isEmpty());
  const standin::WebRequest unknown = web.requestsTo("/3.1/API/tavelore").back();
  EXPECT_EQ(others.status, unknown.status);
  EXPECT_EQ(others.accepted, unknown.accepted);

  // The owner still has all of it, and deletes its asset.
  signIn();
  EXPECT_FALSE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  EXPECT_TRUE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/still.3dp")));
  EXPECT_TRUE(bridge->DeleteAssetRequest(asset));
  EXPECT_FALSE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/gone.3dp")));
}

// Two members whose captures hold the same content (one mesh package key):
// each gets its own capture's file, whichever job the look-up meets first;
// a key of another member's capture only is answered as none, like a key
// no capture has, and so is another's asset id.
TEST_F(MemberLinksTest, TheSameContentKeyGivesEachMemberItsOwnFileAndAnothersIsNone) {
  const QString own = bridge->CreateTavelore(QStringLiteral("42"), QStringLiteral("Lion"), false);
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"Lion\"}"));
  asOther();
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  const QString others = bridge->CreateTavelore(QStringLiteral("43"), QStringLiteral("Lion too"), false);
  ASSERT_FALSE(own.isEmpty());
  ASSERT_FALSE(others.isEmpty());
  ASSERT_FALSE(asset.isEmpty());
  const QString key = QString::fromLatin1(kMeshKey);
  struct Side {
    const char* name;
    bool other;
    QString tavelore;
  };
  for (const auto& order : {std::vector<QString>{own, others}, std::vector<QString>{others, own}}) {
    processor.holders = {order[0].toStdString(), order[1].toStdString()};
    for (const Side& side : {Side{"owner", false, own}, Side{"other", true, others}}) {
      SCOPED_TRACE(std::string(side.name) + " with " + processor.holders[0] + " met first");
      if (side.other)
        asOther();
      else
        signIn();
      const QString link = bridge->GetFileLink(key, QStringLiteral("xref"));
      ASSERT_FALSE(link.isEmpty());
      ASSERT_TRUE(download(link));
      EXPECT_EQ(got(), QByteArray("mesh ") + kMeshKey + " of " + side.tavelore.toUtf8());
    }
  }
  // Only the owner's capture holds it: to the other member it is no file,
  // as a key nobody's capture holds, and the owner's asset is no asset.
  processor.holders = {own.toStdString()};
  asOther();
  for (const QString& asked : {key, QString(key).replace(0, 1, QLatin1Char('f'))}) {
    EXPECT_TRUE(bridge->GetFileLink(asked, QStringLiteral("xref")).isEmpty());
    EXPECT_EQ(web.requestsTo("/3.1/API/file/").back().status, 404);
  }
  EXPECT_FALSE(bridge->DeleteAssetRequest(asset));
  EXPECT_EQ(web.requestsTo("/Pindle/v1/DeleteAsset").back().status, 404);
  EXPECT_FALSE(bridge->DeleteAssetRequest(QStringLiteral("999999")));
  EXPECT_EQ(web.requestsTo("/Pindle/v1/DeleteAsset").back().status, 404);
}

// Signed tokens are kept per member: another member signing in a loop, past
// what a member keeps, pushes out its own oldest token and no other's.
TEST_F(MemberLinksTest, OneMembersLoopDoesNotEvictAnothersToken) {
  web.setLogLimit(8);
  const QString url = QString::fromStdString(web.base()) + QStringLiteral("/3.1/API/version?clientID=") +
                      QString::fromLatin1(kSiteKey) + QStringLiteral("&timestamp=1");
  const QString owners = bridge->SignUrl(url, QStringLiteral("GET"));
  asOther();
  const QString othersFirst = bridge->SignUrl(url, QStringLiteral("GET"));
  ASSERT_FALSE(owners.isEmpty());
  ASSERT_FALSE(othersFirst.isEmpty());
  constexpr int kPastWhatAMemberKeeps = 4096;
  for (int i = 0; i < kPastWhatAMemberKeeps; ++i)
    ASSERT_FALSE(bridge->SignUrl(url, QStringLiteral("GET")).isEmpty()) << i;
  QString reply;
  int status = -1;
  ASSERT_TRUE(bridge->HttpPostAuthorized(url, reply, status, owners, 0, QByteArray()));
  EXPECT_EQ(status, 200) << reply.toStdString();
  ASSERT_TRUE(bridge->HttpPostAuthorized(url, reply, status, othersFirst, 0, QByteArray()));
  EXPECT_EQ(status, 401);
  EXPECT_EQ(web.requestsTo("/3.1/API/version").back().refusal, "unknown token");
}

// An asset whose computation ended without a scene is listed as failed, or
// as cancelled when the service stopped it before its end.
TEST_F(MemberLinksTest, AComputationStoppedBeforeItsEndIsListedCancelledNotFailed) {
  struct EndedProcessor : InstantProcessor {
    bool progress(const std::string&, std::string& message, std::string& value) override {
      message = "ERROR";
      value = "40";
      return true;
    }
    bool failure(const std::string&, std::string& reason, bool& stopped) override {
      reason = "the service was stopped";
      stopped = cancelled;
      return true;
    }
    bool cancelled = false;
  } ended;
  web.setProcessor(&ended);
  web.addAsset("61", "M77", "Lion", "T62");
  for (const bool cancelled : {false, true}) {
    ended.cancelled = cancelled;
    QString reply;
    int status = -1;
    ASSERT_TRUE(bridge->HttpGet(QString::fromStdString(web.base()) + QStringLiteral("/API/v1/Member/Assets"), reply,
                                status, true, 0, QByteArray()));
    EXPECT_TRUE(reply.contains(cancelled ? QStringLiteral("\"STATUS\":\"cancelled\"")
                                         : QStringLiteral("\"STATUS\":\"failed\"")))
        << reply.toStdString();
  }
  web.setProcessor(&processor);
}

// After a restart the ids the stand-in issues go above the tavelores it
// keeps (of the assets and of their members), also of one never started,
// which left no job behind: another member's new tavelore never takes such
// an id, and with it the member's tavelore and the asset it computes.
TEST_F(MemberLinksTest, ATaveloreKeptAcrossARestartStaysItsMembers) {
  const std::string assetFile = (folder.path() + QStringLiteral("/assets")).toStdString();
  const std::string ownerFile = (folder.path() + QStringLiteral("/tavelore-owners")).toStdString();
  ASSERT_TRUE(web.setAssetFile(assetFile));
  ASSERT_TRUE(web.setTaveloreOwnerFile(ownerFile));
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"Lion\"}"));
  ASSERT_FALSE(asset.isEmpty());
  const QString id =
      bridge->CreateTaveloreWithCallback(asset, QStringLiteral("Lion"), false, 2, QString(), false, QString());
  ASSERT_FALSE(id.isEmpty());

  // Restarted as the service restarts with no job of its own.
  const int port = web.port();
  web.setProcessor(nullptr);
  web.stop();
  standin::WebStandIn again{kSiteKey, kAppCode};
  again.addMember({kSession, kSecureSession, "Ann O'Brien", "ann@example.org", "M77", "[]"});
  again.addMember({kOtherSession, kOtherSecure, "Bob", "bob@example.org", "M78", "[]"});
  again.setNextId(101);
  ASSERT_TRUE(again.setAssetFile(assetFile));
  ASSERT_TRUE(again.setTaveloreOwnerFile(ownerFile));
  again.setProcessor(&processor);
  ASSERT_TRUE(again.start(port)) << again.startError();

  asOther();
  for (int i = 0; i < 5; ++i) {
    const QString other = bridge->CreateTaveloreFromReference(QStringLiteral("Mine"), 2, QString(), false, QString());
    ASSERT_FALSE(other.isEmpty());
    EXPECT_NE(other, id);
  }
  EXPECT_TRUE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  signIn();
  EXPECT_FALSE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  again.setProcessor(nullptr);
  again.stop();
}

}  // namespace
}  // namespace zp::webpanel::test
