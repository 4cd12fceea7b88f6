// The web stand-in with a processor: what it computed is its member's. The
// scene and file links it hands out are signed for the member and expire; a
// link that is forged, expired or missing is refused with 401, and another
// member's tavelore, scene, file or asset with 403, also with that member's
// own valid session.
#include "webpanel/tests/BridgeFixture.h"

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
  bool keyedFile(const std::string& key, std::string& bytes) override {
    bytes = "mesh " + key;
    return key == kMeshKey;
  }
  std::string keyedFileTavelore(const std::string& key) override { return key == kMeshKey ? first : std::string(); }
  std::string last;
  std::string first;  // the tavelore whose scene names the mesh package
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
  processor.first = id.toStdString();
  const QString scene = bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  const QString mesh = bridge->GetFileLink(QString::fromLatin1(kMeshKey), QStringLiteral("xref"));
  for (const QString& link : {scene, mesh}) {
    EXPECT_TRUE(link.contains(QStringLiteral("member=M77&expires="))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("&signature="))) << link.toStdString();
  }
  ASSERT_TRUE(download(scene));
  EXPECT_EQ(got(), "scene of " + id.toUtf8());
  ASSERT_TRUE(download(mesh));
  EXPECT_EQ(got(), QByteArray("mesh ") + kMeshKey);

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
  processor.first = id.toStdString();
  ASSERT_TRUE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/own.3dp")));

  asOther();
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  EXPECT_TRUE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  EXPECT_EQ(web.requestsTo("/3.1/API/tavelore/").back().status, 403);
  EXPECT_TRUE(bridge->GetFileLink(QString::fromLatin1(kMeshKey), QStringLiteral("xref")).isEmpty());
  EXPECT_EQ(web.requestsTo("/3.1/API/file/").back().status, 403);
  QString progress;
  EXPECT_NE(bridge->GetTaveloreProgress(id, progress), QStringLiteral("DONE"));
  // Refining it or computing it again, and registering files with it.
  EXPECT_TRUE(bridge->CreateTaveloreFromReference(QStringLiteral("Mine"), 2, id, false, QString()).isEmpty());
  EXPECT_FALSE(bridge->AddImages(id, QStringLiteral("abcd-1-2"), 0, 10, 10, QStringLiteral("a.jpg")));
  EXPECT_FALSE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/theirs.3dp")));
  EXPECT_FALSE(bridge->DeleteAssetRequest(asset));
  EXPECT_FALSE(bridge->PublishAsset(asset, false));
  EXPECT_FALSE(bridge->UpdateAssetMetadata(asset, QStringLiteral("{}")));
  // A tavelore of its own may not compute the other member's asset.
  EXPECT_TRUE(bridge->CreateTaveloreWithCallback(asset, QStringLiteral("Mine"), false, 2, QString(), false, QString())
                  .isEmpty());

  // The owner still has all of it, and deletes its asset.
  signIn();
  EXPECT_FALSE(bridge->GetTaveloreLink(id, QStringLiteral("3DP")).isEmpty());
  EXPECT_TRUE(bridge->DeleteAssetRequest(asset));
  EXPECT_FALSE(bridge->DownloadAssetFile(asset, id, folder.path() + QStringLiteral("/gone.3dp")));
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
