// The community asset API against the stand-in; edge cases as tables.
#include "webpanel/CjsMyAssets.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using standin::WebFault;

class CommunityApiTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    makeBridge(500);
    signIn();
  }
};

// asset and tavelore are what CreateAsset and CreateAssetTaveLore must return for the same reply;
// an empty string means that no id may be taken from it.
struct CreateCase {
  const char* name;
  int status;
  const char* body;
  const char* asset;
  const char* tavelore;
};

class AssetCreationTest : public CommunityApiTest, public ::testing::WithParamInterface<CreateCase> {};

// One body holds both ids, so each call has to pick its own: ASSETID for the asset, taveLoreId for
// the tavelore.
TEST_P(AssetCreationTest, RefusalCodesDecideNotTheStatus) {
  const auto& c = GetParam();
  // The paths of both create calls match this text, and the count of 2 covers one request of each.
  web.inject({WebFault::Kind::Status, "/Pindle/v1/Create", 2, c.status, c.body});
  EXPECT_EQ(bridge->CreateAsset(QStringLiteral("{}")).toStdString(), c.asset);
  EXPECT_EQ(bridge->CreateAssetTaveLore(QStringLiteral("5")).toStdString(), c.tavelore);
}

// The code counts as text ("101") and as a number (102). Code 100 refuses nothing, and the reply
// with status 500 and no code still gives "9" and "8". A body that is empty or not JSON gives no
// id, though its status is 200.
INSTANTIATE_TEST_SUITE_P(
    Replies, AssetCreationTest,
    ::testing::Values(
        CreateCase{"Refused101", 200, "{\"CODE\":\"101\",\"ASSETID\":\"9\",\"taveLoreId\":\"8\"}", "", ""},
        CreateCase{"Refused102", 200, "{\"CODE\":102,\"ASSETID\":\"9\",\"taveLoreId\":\"8\"}", "", ""},
        CreateCase{"Status500WithIds", 500, "{\"ASSETID\":\"9\",\"taveLoreId\":\"8\"}", "9", "8"},
        CreateCase{"OtherCode", 200, "{\"CODE\":\"100\",\"ASSETID\":\"9\",\"taveLoreId\":\"8\"}", "9", "8"},
        CreateCase{"EmptyBody", 200, "", "", ""}, CreateCase{"NotJson", 200, "<html>busy</html>", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommunityApiTest, CallsCarryIdentityAndEncodedValues) {
  // Asset 5 must belong to M77, the member the fixture signs in as: AddAssetPhoto returns false
  // for an asset the service does not hold.
  web.addAsset("5", "M77", "Jug", "T6");
  ASSERT_TRUE(bridge->AddAssetPhoto(QStringLiteral("5"), QStringLiteral("11,12"), false));
  const auto r = web.requestsTo("/Pindle/v1/AddPindlePhoto").back();
  EXPECT_TRUE(r.accepted);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"afc", kAppCode},
      {"session", kSession},
      {"assetId", "5"},
      {"generateThumbnail", "false"},
      {"fileItemId", "11,12"},
      {"ModelToCentimeters", "-1"},
      {"thumbnailData", jsinterop::DefaultViewerSettings().toStdString()}};
  // Comparing the whole list fixes the order of the parameters as well as their values, and shows
  // that "11,12" travels as one fileItemId rather than two.
  EXPECT_EQ(r.query, expected);
  // The comparison above takes the settings text from the same function on both sides, so it would
  // not notice a changed default; the length does.
  EXPECT_EQ(jsinterop::DefaultViewerSettings().size(), 153);

  // A metadata text with "&" and "#" reaches the service whole.
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"a&b #1\"}"));
  EXPECT_FALSE(asset.isEmpty());
  // Sent unencoded, the "&" would end the metadata value after {"title":"a and the "#" would cut
  // the rest off as a fragment.
  EXPECT_EQ(web.requestsTo("/CreateAsset").back().param("metadata"), "{\"title\":\"a&b #1\"}");
  // Here the query starts with type, while that of AddPindlePhoto starts with afc.
  EXPECT_EQ(web.requestsTo("/CreateAsset").back().query.front().first, "type");

  EXPECT_TRUE(bridge->UpdateAssetMetadata(asset, QStringLiteral("{}")));
  EXPECT_TRUE(bridge->PublishAsset(asset, true));
  EXPECT_EQ(web.requestsTo("/PublishAsset").back().param("gallery"), "true");
  EXPECT_TRUE(bridge->DeleteTaveLore(asset, QStringLiteral("3")));
  EXPECT_EQ(bridge->GetTaveLoresForAsset(asset), QStringLiteral("[{\"id\":\"7\"}]"));
  EXPECT_FALSE(bridge
                   ->AddTaveLoreFile(asset, QStringLiteral("m.obj"), QStringLiteral("3"), QStringLiteral("4"),
                                     QStringLiteral("OBJ"))
                   .isEmpty());
  EXPECT_TRUE(bridge->DeleteAssetRequest(asset));
  EXPECT_EQ(bridge->GetAsset(QStringLiteral("77")), QStringLiteral("{\"ASSET\":{\"ASSET_ID\":\"77\"}}"));
  // This looks at every request logged so far, so it has to run before the session is replaced
  // below and a call is meant to fail.
  for (const auto& req : web.requests())
    EXPECT_TRUE(req.accepted) << req.path << ": " << req.refusal;

  bridge->SetSessionID(QStringLiteral("expired"));
  EXPECT_FALSE(bridge->DeleteAssetRequest(asset));
}

// DeleteAsset deletes only an asset the service holds for the member: an id
// it does not know, an empty one or one deleted already is answered with an
// error (the bridge's false), and the asset made stays listed until its own
// deletion.
TEST_F(CommunityApiTest, DeletingAnAssetTheServiceDoesNotHoldFails) {
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"Jug\"}"));
  ASSERT_FALSE(asset.isEmpty());
  // The rows run in this order on one shared asset: "deleted already" is true only because the row
  // before it deleted the asset.
  const struct {
    const char* name;
    QString asset;
    bool deleted;
    int status;
  } cases[] = {
      {"unknown", QStringLiteral("99999"), false, 404},
      {"empty", QString(), false, 404},
      {"its own", asset, true, 200},
      {"deleted already", asset, false, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bridge->DeleteAssetRequest(c.asset), c.deleted);
    // The bridge returns a bare false for any failure; the logged status shows that the service
    // itself answered 404.
    const auto answered = web.requestsTo("/Pindle/v1/DeleteAsset");
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.back().status, c.status);
    // This holds for the empty id too: the bridge still sends the request, with an empty assetId,
    // and leaves the refusal to the service.
    EXPECT_EQ(answered.back().param("assetId"), c.asset.toStdString());
    // The quotes around the id keep it from matching inside a longer one, as 12 would inside
    // "112".
    const bool listed = CjsListMyAssets(*bridge).contains(QLatin1Char('"') + asset + QLatin1Char('"'));
    // The first two rows must leave the asset listed; from "its own" on it is gone.
    EXPECT_EQ(listed, std::string_view(c.name) == "unknown" || std::string_view(c.name) == "empty");
  }
}

// Every other call about an asset fails as well for one the service does
// not hold: none reports a success for nothing done.
TEST_F(CommunityApiTest, CallsAboutAnAssetTheServiceDoesNotHoldFail) {
  // An unknown id and an empty one must fail alike, so that an empty id is not taken to mean some
  // default asset.
  for (const QString& asset : {QStringLiteral("99999"), QString()}) {
    SCOPED_TRACE(asset.toStdString());
    EXPECT_FALSE(bridge->UpdateAssetMetadata(asset, QStringLiteral("{\"sceneStatus\":0}")));
    EXPECT_FALSE(bridge->PublishAsset(asset, true));
    EXPECT_FALSE(bridge->AddAssetPhoto(asset, QStringLiteral("11"), true));
    EXPECT_TRUE(bridge->CreateAssetTaveLore(asset).isEmpty());
    EXPECT_TRUE(bridge
                    ->AddTaveLoreFile(asset, QStringLiteral("m.3dp"), QStringLiteral("3"), QStringLiteral("4"),
                                      QStringLiteral("3DP"))
                    .isEmpty());
    EXPECT_TRUE(bridge->GetTaveLoresForAsset(asset).isEmpty());
    EXPECT_FALSE(bridge->DeleteTaveLore(asset, QStringLiteral("7")));
  }
  // The refused calls must not have created an asset on the way: the member had none at the start
  // and still has none.
  const QString listed = CjsListMyAssets(*bridge);
  EXPECT_TRUE(listed.contains(QStringLiteral("\"ASSETS\":[]"))) << listed.toStdString();
}

// subscriptions is put into the reply as raw JSON, so a row can also hold something other than an
// array. before and after are the premium flag around the query.
struct SubscriptionCase {
  const char* name;
  const char* subscriptions;
  bool before;
  bool after;
};

class SubscriptionTest : public CommunityApiTest, public ::testing::WithParamInterface<SubscriptionCase> {};

TEST_P(SubscriptionTest, TheFirstNonEmptyIdDecides) {
  const auto& c = GetParam();
  // The sign-in of SetUp found a paid subscription; a free one clears the flag.
  if (!c.before) {
    // The member query uses up this single reply, so the next one injected is left for
    // GetSubscriptions.
    web.inject({WebFault::Kind::Status, "/Member/Subscription", 1, 200, "{\"SUBSCRIPTIONS\":[{\"ID\":\"1\"}]}"});
    ASSERT_TRUE(bridge->DoQueryMemberInfo());
  }
  ASSERT_EQ(bridge->IsPremiumUser(), c.before);
  web.inject({WebFault::Kind::Status, "/Member/Subscription", 1, 200,
              std::string("{\"SUBSCRIPTIONS\":") + c.subscriptions + "}"});
  // After a successful query the return value is the flag itself, also when the reply did not
  // change it: an empty array returns true if the member was premium before.
  EXPECT_EQ(bridge->GetSubscriptions(), c.after);
  EXPECT_EQ(bridge->IsPremiumUser(), c.after);
}

// In EmptyThenOne the blank ID is passed over and "1" decides, which is the free subscription. "3"
// is a paid one and sets the flag. With an empty array no ID decides, so the flag keeps either
// value.
INSTANTIATE_TEST_SUITE_P(Replies, SubscriptionTest,
                         ::testing::Values(SubscriptionCase{"EmptyThenOne", "[{\"ID\":\"\"},{\"ID\":\"1\"}]", false,
                                                            false},
                                           SubscriptionCase{"Paid", "[{\"ID\":\"3\"}]", false, true},
                                           SubscriptionCase{"EmptyArrayKeepsTrue", "[]", true, true},
                                           SubscriptionCase{"EmptyArrayKeepsFalse", "[]", false, false},
                                           SubscriptionCase{"NotAnArray", "{\"ID\":\"3\"}", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommunityApiTest, FailedSubscriptionQueryReturnsFalseAndKeepsTheFlag) {
  ASSERT_TRUE(bridge->IsPremiumUser());
  // The body names the free subscription, so reading it in spite of status 500 would clear the
  // flag. The create calls differ: they take ids from such a reply.
  web.inject({WebFault::Kind::Status, "/Member/Subscription", 1, 500, "{\"SUBSCRIPTIONS\":[{\"ID\":\"1\"}]}"});
  // On failure the return value and the flag part ways: false says that the query failed, not that
  // the member is on a free subscription.
  EXPECT_FALSE(bridge->GetSubscriptions());
  EXPECT_TRUE(bridge->IsPremiumUser());
}

TEST_F(CommunityApiTest, SigningWithoutTokenGivesAnEmptyAuthorization) {
  const QString signedValue =
      bridge->SignUrl(QStringLiteral("http://x/3.1/API/version?clientID=a&timestamp=1"), QStringLiteral("GET"));
  EXPECT_TRUE(signedValue.startsWith(QStringLiteral("OAuth oauth_token=\"tok")));
  EXPECT_TRUE(signedValue.endsWith(QLatin1Char('"')));
  EXPECT_TRUE(signedValue.contains(QStringLiteral("\",oauth_signature=\"")));
  // The url holds an "&" of its own and must arrive as one parameter, otherwise the service would
  // sign a shortened address.
  EXPECT_EQ(web.requestsTo("/SignURL").back().param("url"), "http://x/3.1/API/version?clientID=a&timestamp=1");
  // This signed address has a nonce but no oauth_token. SignUrl then returns nothing rather than a
  // header without a token.
  web.inject({WebFault::Kind::Status, "/SignURL", 1, 200, "{\"SIGNED_URL\":\"http://x/?a=b&oauth_nonce=1\"}"});
  EXPECT_TRUE(bridge->SignUrl(QStringLiteral("http://x/"), QStringLiteral("GET")).isEmpty());
}

TEST_F(CommunityApiTest, MultipartUploadsNameTheFileByItsBaseName) {
  const QString missing = folder.path() + QStringLiteral("/missing.jpg");
  // The count of requests shows that a missing file is noticed before anything is sent.
  const std::size_t before = web.requests().size();
  EXPECT_TRUE(bridge->UploadFilesMultipart(QString::fromStdString(web.base() + "/v1/Upload"), missing).isEmpty());
  EXPECT_EQ(web.requests().size(), before);

  const QString empty = folder.path() + QStringLiteral("/empty.jpg");
  writeFile(empty, QByteArray());
  EXPECT_FALSE(bridge->UploadFilesMultipart(QString::fromStdString(web.base() + "/v1/Upload"), empty).isEmpty());
  const auto r = web.requestsTo("/v1/Upload").back();
  EXPECT_TRUE(r.accepted) << r.refusal;
  // With no content, the blank line that ends the part's headers is followed directly by the line
  // break and the closing boundary. An empty file is therefore still a complete part, unlike a
  // missing one.
  EXPECT_EQ(r.body,
            "--margin\r\nContent-Disposition: form-data; name=\"uploaded\"; filename=\"empty.jpg\"\r\n"
            "Content-Type: multipart/form-data\r\n\r\n\r\n--margin--\r\n");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=margin");
  // The local folder must not reach the service in any part of the body.
  EXPECT_EQ(r.body.find(folder.path().toStdString()), std::string::npos);

  const QString photo = folder.path() + QStringLiteral("/photo.jpg");
  // The length is given because the data holds a zero byte: 4 + 1 + 4 = 9. Without it the text
  // would end after "JPEG".
  writeFile(photo, QByteArray("JPEG\0DATA", 9));
  EXPECT_FALSE(bridge->UploadFilesMultipart(QString::fromStdString(web.base() + "/v1/Upload"), photo).isEmpty());
  EXPECT_EQ(web.uploads().back(), (std::pair<std::string, std::string>{"photo.jpg", std::string("JPEG\0DATA", 9)}));
}

TEST_F(CommunityApiTest, AssetDownloadsWriteOnlyOnSuccess) {
  const QString target = folder.path() + QStringLiteral("/asset.3dp");
  writeFile(target, "OLD");
  // Nothing is stored for this download yet, so it fails, and the existing file must not have been
  // emptied beforehand.
  EXPECT_FALSE(bridge->DownloadAssetFile(QStringLiteral("5"), QStringLiteral("9"), target));
  EXPECT_EQ(readFile(target), "OLD");
  // The key joins the asset id and the tavelore id that DownloadAssetFile is given: 5 and 9 make
  // 5_9.
  web.putDownload("5_9", "NEW");
  EXPECT_TRUE(bridge->DownloadAssetFile(QStringLiteral("5"), QStringLiteral("9"), target));
  EXPECT_EQ(readFile(target), "NEW");
  // Downloads carry the application code in a header, not in the afc query parameter that
  // AddPindlePhoto uses.
  EXPECT_EQ(web.requestsTo("/Download/").back().header("X-AFC"), kAppCode);
}

// A link that another user put in a shared folder, a sticky one anyone may
// write in or one a group shares, is not written through by either download:
// the file of ours it names keeps its bytes. The user's own link there is
// followed.
TEST_F(CommunityApiTest, DownloadsRefuseAnotherUsersLinkInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const QString shared = folder.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  for (const mode_t mode : {01777, 0775}) {
    SCOPED_TRACE(mode);
    // The mode is set explicitly because mkpath leaves it to the umask. 01777 is the sticky folder
    // open to everyone, 0775 the one its group may write in.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), mode), 0);
    const QString ours = folder.path() + QStringLiteral("/ours.3dp");
    writeFile(ours, "OURS");
    web.putDownload("5_9", "NEW");
    web.putFile("scene.3dp", "SCENE");
    const QString fileLink = QString::fromStdString(web.base() + "/files/scene.3dp");
    for (const bool othersLink : {true, false}) {
      SCOPED_TRACE(othersLink ? "another user's link" : "our own link");
      for (const char* name : {"asset.3dp", "scene.3dp"}) {
        const QString at = shared + QLatin1Char('/') + QLatin1String(name);
        // This removes the link of the round before, not the file it names, so that each round
        // starts with a link owned by the user running the test.
        QFile::remove(at);
        ASSERT_TRUE(QFile::link(ours, at));
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // file it names.
        if (othersLink) ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), 65534, 65534), 0);
      }
      writeFile(ours, "OURS");
      const QString assetAt = shared + QStringLiteral("/asset.3dp");
      EXPECT_EQ(bridge->DownloadAssetFile(QStringLiteral("5"), QStringLiteral("9"), assetAt), !othersLink);
      EXPECT_EQ(readFile(ours), othersLink ? QByteArray("OURS") : QByteArray("NEW"));
      // The first download may have written "NEW" through the link, so the bytes are put back
      // before the second is judged.
      writeFile(ours, "OURS");
      EXPECT_EQ(bridge->DownloadFile(fileLink, shared + QStringLiteral("/scene.3dp"), 0), !othersLink);
      EXPECT_EQ(readFile(ours), othersLink ? QByteArray("OURS") : QByteArray("SCENE"));
      // The link is still a link in both rounds: a permitted download writes through it and does
      // not put a file in its place.
      EXPECT_TRUE(QFileInfo(assetAt).isSymLink());
    }
  }
}

}  // namespace
}  // namespace zp::inline webpanel::test
