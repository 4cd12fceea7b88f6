// The tavelore web API against the stand-in, which checks each request against
// the URL it signed; edge cases as tables.
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using standin::WebFault;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class TaveloreApiTest : public BridgeFixture {
protected:
  // The order matters: the bridge has to exist before signIn() can give it a session, and the
  // calls in the tests are signed with that session.
  void SetUp() override {
    BridgeFixture::SetUp();
    makeBridge(500);
    signIn();
  }
  // The decoded pairs of the last tavelore request (body of a POST, query of a GET).
  Pairs lastTaveloreRequest() {
    const auto all = web.requestsTo("/3.1/API/");
    EXPECT_FALSE(all.empty());
    // EXPECT notes the failure but goes on, so the empty log has to be left here, before back() is
    // called on it.
    if (all.empty()) return {};
    const auto& r = all.back();
    EXPECT_TRUE(r.accepted) << r.refusal;
    if (r.method != "POST") return r.query;
    Pairs out;
    // The body is split before it is decoded, so an encoded "&" inside a value does not cut it:
    // "scenename=a%26b%3Dc" stays one part and becomes the pair "scenename", "a&b=c".
    for (const QString& part : QString::fromStdString(r.body).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
      // The cut is at the first "=", so a further bare "=" would stay in the value.
      const qsizetype eq = part.indexOf(QLatin1Char('='));
      out.emplace_back(QUrl::fromPercentEncoding(part.left(eq).toLatin1()).toStdString(),
                       QUrl::fromPercentEncoding(part.mid(eq + 1).toLatin1()).toStdString());
    }
    return out;
  }
  // Keeps order and duplicates, so comparing the result with a list also catches a pair that is
  // extra, missing or moved. Tests compare names alone where a value such as the timestamp changes
  // from run to run.
  static std::vector<std::string> keysOf(const Pairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& p : pairs)
      keys.push_back(p.first);
    return keys;
  }
};

// The creation calls place their pairs differently, and the lists below pin each order down. The
// reference id, for one, comes after the timestamp in CreateTaveloreFromReference but before the
// client id in the calls with a callback.
TEST_F(TaveloreApiTest, CreateRequestsSendTheirPairsInOrder) {
  // A scene name with "&" and "=" arrives whole: every value is encoded.
  ASSERT_FALSE(bridge->CreateTavelore(QStringLiteral("42"), QStringLiteral("a&b=c"), false).isEmpty());
  Pairs p = lastTaveloreRequest();
  EXPECT_EQ(keysOf(p),
            (std::vector<std::string>{"scenename", "callback", "meshquality", "format", "clientID", "timestamp"}));
  EXPECT_EQ(p[0].second, "a&b=c");
  // The callback has an "&" and "=" of its own; it arrives as one value because it is encoded too.
  EXPECT_EQ(p[1].second, "mycorner://assetID=42&sourceType=mobile_v3");
  EXPECT_EQ(p[4].second, kSiteKey);
  // The raw body is checked as well because decoding hides a lesser encoding: "scenename=a%26b=c",
  // with its second "=" left bare, would give the same pair.
  EXPECT_NE(web.requestsTo("/3.1/API/").back().body.find("scenename=a%26b%3Dc&"), std::string::npos);

  // With no reference and no box, both pairs are left out altogether rather than sent empty. This
  // call sends no callback either.
  ASSERT_FALSE(bridge->CreateTaveloreFromReference(QStringLiteral("s"), 1, QString(), false, QString()).isEmpty());
  EXPECT_EQ(keysOf(lastTaveloreRequest()),
            (std::vector<std::string>{"scenename", "meshquality", "format", "clientID", "timestamp"}));

  ASSERT_FALSE(bridge
                   ->CreateTaveloreFromReference(QStringLiteral("s"), 3, QStringLiteral("R9"), true,
                                                 QStringLiteral("0 0 0,1 1 1"))
                   .isEmpty());
  p = lastTaveloreRequest();
  // The two optional pairs are added at the end, behind the timestamp.
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"scenename", "meshquality", "format", "clientID", "timestamp",
                                                 "refPID", "meshbbox"}));
  EXPECT_EQ(p[1].second, "3");
  EXPECT_EQ(p[6].second, "0 0 0,1 1 1");
  // Spaces must go out as %20, not as "+", and the comma as %2C.
  EXPECT_NE(web.requestsTo("/3.1/API/").back().body.find("meshbbox=0%200%200%2C1%201%201"), std::string::npos);

  // Here the empty reference is sent as an empty "refPID", unlike in CreateTaveloreFromReference,
  // which drops it. The third argument, true, puts an email entry before the app link, parted by a
  // comma.
  ASSERT_FALSE(
      bridge
          ->CreateTaveloreWithCallback(QStringLiteral("42"), QStringLiteral("s"), true, 2, QString(), false, QString())
          .isEmpty());
  p = lastTaveloreRequest();
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"scenename", "callback", "meshquality", "format", "refPID", "clientID",
                                                 "timestamp"}));
  EXPECT_EQ(p[1].second, "email://ann@example.org,mycorner://assetID=42&sourceType=mobile_v3");
  EXPECT_EQ(p[4].second, "");

  ASSERT_FALSE(bridge->CreateRefinedTavelore(QStringLiteral("42"), QStringLiteral("x y"), false, QStringLiteral("R1"))
                   .isEmpty());
  p = lastTaveloreRequest();
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"scenename", "callback", "meshquality", "format", "refPID", "clientID",
                                                 "timestamp"}));
  // The caller gives no mesh quality for a refinement; the bridge itself sends 7.
  EXPECT_EQ(p[2].second, "7");
}

TEST_F(TaveloreApiTest, RegisteringFilesAndQueries) {
  EXPECT_TRUE(
      bridge->AddImages(QStringLiteral("T1"), QStringLiteral("cap/a.jpg"), 2, 640, 480, QStringLiteral("a.jpg")));
  // The index passed in, 2, numbers the "file" pair alone; the file name and the metadata count
  // from 0. The timestamp is taken from the request itself, so its place at the end is checked but
  // not its value.
  EXPECT_EQ(lastTaveloreRequest(), (Pairs{{"taveloreid", "T1"},
                                          {"type", "image"},
                                          {"file[2]", "local://cap/a.jpg"},
                                          {"filename[0]", "a.jpg"},
                                          {"metadata_name[0][0]", "width"},
                                          {"metadata_name[0][1]", "height"},
                                          {"metadata_value[0][0]", "640"},
                                          {"metadata_value[0][1]", "480"},
                                          {"clientID", kSiteKey},
                                          {"timestamp", lastTaveloreRequest().back().second}}));
  EXPECT_TRUE(bridge->AddFiles(QStringLiteral("T1"), QStringLiteral("x.dni"), 0, QStringLiteral("x.dni"),
                               QStringLiteral("source")));
  // AddFiles takes no picture size, so its request has none of the metadata pairs AddImages sends.
  EXPECT_EQ(keysOf(lastTaveloreRequest()),
            (std::vector<std::string>{"taveloreid", "type", "file[0]", "filename[0]", "clientID", "timestamp"}));
  EXPECT_EQ(bridge->GetServiceVersion(), QStringLiteral("3.1.7"));
  EXPECT_EQ(bridge->GetFileLink(QStringLiteral("F5"), QStringLiteral("xref")).toStdString(), web.base() + "/files/F5");
  // The file id is not among the pairs of the query; the type is the one argument that shows up
  // there.
  EXPECT_EQ(keysOf(lastTaveloreRequest()), (std::vector<std::string>{"type", "clientID", "timestamp"}));
  const QString oneFile = bridge->GetTaveloreLink(QStringLiteral("T1"), QStringLiteral("3DP"));
  EXPECT_EQ(oneFile.toStdString(), web.base() + "/files/T1.3DP");
}

// The text must come back unchanged, with its line breaks, its "<=>" separators and the quotes and
// markup of the link.
TEST_F(TaveloreApiTest, AppInfoKeepsSeparatorsAndLinks) {
  web.setAppInfo("# header\nMSG<=>see <a href='x'>y</a>\nLEVEL<=>1");
  EXPECT_EQ(bridge->GetAppInfo(QStringLiteral("ZelvoPindle_key"), QStringLiteral("3.0.0")),
            QStringLiteral("# header\nMSG<=>see <a href='x'>y</a>\nLEVEL<=>1"));
  const Pairs p = lastTaveloreRequest();
  // In this request the client id comes first, while the creation calls put it next to last or
  // further from the start.
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"clientID", "appname", "version", "timestamp"}));
}

// One faulty reply to the credentials request and what the bridge should make of it. `waits` lists
// the pauses asked of the fixture's clock, in order; an empty list means that the attempts follow
// each other without a pause.
struct CredentialCase {
  const char* name;
  WebFault::Kind kind;
  int status;
  const char* body;
  bool expected;
  std::vector<int> waits;
  std::size_t requests;  // 0: not counted (the network layer may resend after a drop)
};

class CredentialRetryTest : public TaveloreApiTest, public ::testing::WithParamInterface<CredentialCase> {};

// A last argument of 3 allows three more attempts after the first, four in all. A reply that
// arrives but lacks a value is followed by a pause of 5000, after the fourth attempt too; a server
// error or an empty body is retried without one.
TEST_P(CredentialRetryTest, RetriesFourTimesPausingOnlyAfterAnsweredAttempts) {
  const auto& c = GetParam();
  web.setCredentials("KEY", "SECRET", "bucket");
  web.inject({c.kind, "GET /3.1/API/service/credentials", -1, c.status, c.body});
  QString key = QStringLiteral("before"), secret = QStringLiteral("before"), bucket;
  EXPECT_EQ(bridge->GetStorageCredentials(key, secret, bucket, 3), c.expected);
  EXPECT_EQ(clock->waits, c.waits);
  if (c.requests) EXPECT_EQ(web.requestsTo("/service/credentials").size(), c.requests);
  // A failed call must leave the caller's key and secret as they were, even when the reply held
  // one of them, as in the EmptySecret case.
  EXPECT_EQ(key, QStringLiteral("before"));
  EXPECT_EQ(secret, QStringLiteral("before"));
}

INSTANTIATE_TEST_SUITE_P(Replies, CredentialRetryTest,
                         ::testing::Values(CredentialCase{"EmptyKeyId",
                                                          WebFault::Kind::Status,
                                                          200,
                                                          "<r><keyID></keyID><secret>x</secret><bucket>b</bucket></r>",
                                                          false,
                                                          {5000, 5000, 5000, 5000},
                                                          4},
                                           CredentialCase{"EmptySecret",
                                                          WebFault::Kind::Status,
                                                          200,
                                                          "<r><keyID>QUJD</keyID><secret/><bucket>b</bucket></r>",
                                                          false,
                                                          {5000, 5000, 5000, 5000},
                                                          4},
                                           CredentialCase{"EmptyBucket",
                                                          WebFault::Kind::Status,
                                                          200,
                                                          "<r><keyID>QUJD</keyID><secret>QUJD</secret><bucket/></r>",
                                                          false,
                                                          {5000, 5000, 5000, 5000},
                                                          4},
                                           CredentialCase{"ServerError", WebFault::Kind::Status, 500, "", false, {}, 4},
                                           // A refusal is asked once: asked again, it is refused again.
                                           CredentialCase{"NotSignedIn",
                                                          WebFault::Kind::Status,
                                                          401,
                                                          "<Error><Code>SignatureDoesNotMatch</Code></Error>",
                                                          false,
                                                          {},
                                                          1},
                                           CredentialCase{"Forbidden", WebFault::Kind::Status, 403, "", false, {}, 1},
                                           CredentialCase{
                                               "EmptyBody", WebFault::Kind::EmptyBody, 200, "", false, {}, 4},
                                           CredentialCase{"Dropped", WebFault::Kind::Drop, 0, "", false, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text has 44 characters and the key 8, so the key is run through five times and then half of
// a sixth. A decoder that stopped at the key's end would fail here. The decoder is static, so
// neither a bridge nor a session is needed.
TEST(CredentialDecoding, UsesTheClientIdCyclically) {
  const std::string key = "SHORTKEY";
  const std::string longText = "a credential longer than the key, twice over";
  EXPECT_EQ(jsinterop::DecodeCredential(QString::fromStdString(standin::WebStandIn::scramble(longText, key)),
                                        QString::fromStdString(key))
                .toStdString(),
            longText);
}

// One fault tried on two calls. The results are kept apart because a reply can be a success for
// ProcessTavelore and still hold no id for CreateTavelore to return.
struct OutcomeCase {
  const char* name;
  WebFault fault;
  bool processResult;
  const char* createdId;  // "*" = any non-empty id
};

class TaveloreOutcomeTest : public TaveloreApiTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Failure shows as an empty id from CreateTavelore and as false from ProcessTavelore.
TEST_P(TaveloreOutcomeTest, NoFailurePassesAsSuccess) {
  const auto& c = GetParam();
  WebFault fault = c.fault;
  web.inject(fault);
  const QString id = bridge->CreateTavelore(QStringLiteral("1"), QStringLiteral("s"), false);
  if (std::string(c.createdId) == "*")
    EXPECT_FALSE(id.isEmpty());
  else
    EXPECT_EQ(id.toStdString(), c.createdId);
  // A fault with a count of 1 is used up by the creation request, so it is set again for the
  // second call.
  web.inject(fault);
  EXPECT_EQ(bridge->ProcessTavelore(QStringLiteral("T1")), c.processResult);
}

// In "Answered" the pattern matches no request, so the service replies normally. "ErrorElement"
// has status 200 and must fail all the same, which means the body is judged as well as the status.
// "EmptyElement" is well formed but has no id: processing succeeds and creation gives an empty id.
// "Dropped" uses -1 so that a resent request is dropped too.
INSTANTIATE_TEST_SUITE_P(
    Replies, TaveloreOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Answered", {WebFault::Kind::Status, "no-match", 1}, true, "*"},
        OutcomeCase{"Stall", {WebFault::Kind::Stall, "POST /3.1/API/tavelore", 1}, false, ""},
        OutcomeCase{"Dropped", {WebFault::Kind::Drop, "POST /3.1/API/tavelore", -1}, false, ""},
        OutcomeCase{"Cut", {WebFault::Kind::Cut, "POST /3.1/API/tavelore", 1}, false, ""},
        OutcomeCase{"ServerError", {WebFault::Kind::Status, "POST /3.1/API/tavelore", 1, 500, ""}, false, ""},
        OutcomeCase{"ErrorElement",
                    {WebFault::Kind::Status, "POST /3.1/API/tavelore", 1, 200, "<Error><Code>X</Code></Error>"},
                    false,
                    ""},
        OutcomeCase{"EmptyElement",
                    {WebFault::Kind::Status, "POST /3.1/API/tavelore", 1, 200, "<r><taveloreid/></r>"},
                    true,
                    ""},
        OutcomeCase{"NotFound", {WebFault::Kind::Status, "POST /3.1/API/tavelore", 1, 404, "<r/>"}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ERROR and ISSUE are states of the job, not failures of the call, so they are returned as the
// service sent them, along with their progress.
TEST_F(TaveloreApiTest, ProgressReportsTheServiceStateAndFailuresLeaveProgressAlone) {
  web.setProgressScript({{"ERROR", "10"}, {"ISSUE", "20"}});
  QString progress = QStringLiteral("unchanged");
  EXPECT_EQ(bridge->GetTaveloreProgress(QStringLiteral("T1"), progress), QStringLiteral("ERROR"));
  EXPECT_EQ(progress, QStringLiteral("10"));
  EXPECT_EQ(bridge->GetTaveloreProgress(QStringLiteral("T1"), progress), QStringLiteral("ISSUE"));
  // The lookup itself now fails: the state comes back empty and `progress` keeps the "20" of the
  // call before.
  web.inject({WebFault::Kind::Status, "/progress", 1, 404, "<r/>"});
  EXPECT_TRUE(bridge->GetTaveloreProgress(QStringLiteral("T1"), progress).isEmpty());
  EXPECT_EQ(progress, QStringLiteral("20"));
}

// The service's answer is not taken on trust: a link with another scheme than the web's comes back
// empty. RegisteringFilesAndQueries shows an http link passing.
TEST_F(TaveloreApiTest, LinksOtherThanWebAreRefused) {
  for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/y"}) {
    web.setSceneLink(link);
    EXPECT_TRUE(bridge->GetTaveloreLink(QStringLiteral("T1"), QStringLiteral("3DP")).isEmpty()) << link;
  }
}

// A category chosen by its number is the one written, named by the
// service as the client offers it; one the service does not name gives no
// description and the reason, never another category. No number chosen:
// the service's default.
TEST_F(TaveloreApiTest, SceneDescriptionWritesTheChosenCategoryOrNoneAndEncodesTexts) {
  struct Case {
    const char* id;
    const char* written;  // the category written, null: no description
    const char* reason;
  };
  // The order matters: "pindle" follows the failing "999" and expects no reason, so a successful
  // call has to clear the one left by the failure. As it is not a number, it gets the default
  // "aircraft", whose small "a" tells it from the chosen "Aircraft".
  const Case cases[] = {
      {"920380", "Geometric Shapes", ""},
      {"920258", "Aircraft", ""},
      {"999", nullptr, "it names no category 999, the one chosen (answer 404)"},
      {"pindle", "aircraft", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString text = bridge->BuildSceneDescription(QStringLiteral("t"), QString(), QString(),
                                                       QString::fromLatin1(c.id), QString(), QStringLiteral("1"));
    if (c.written)
      EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("category")).toString(),
                QString::fromUtf8(c.written))
          << text.toStdString();
    else
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    EXPECT_EQ(bridge->LimitRefusal(), QString::fromLatin1(c.reason));
  }
  // The same category that succeeded above now fails on the service's side. The reason gives its
  // name as well as its number, since the client knows the name itself; for 999 it had the number
  // alone.
  web.inject({WebFault::Kind::Status, "GetCategoryNameForID", 1, 500, "{}"});
  EXPECT_TRUE(bridge
                  ->BuildSceneDescription(QStringLiteral("t"), QString(), QString(), QStringLiteral("920380"),
                                          QString(), QStringLiteral("1"))
                  .isEmpty());
  EXPECT_EQ(bridge->LimitRefusal(),
            QStringLiteral("it names no category \"Geometric Shapes\" (920380), the one chosen (answer 500)"));
  // Nothing is created without a description.
  const std::size_t created = web.requestsTo("CreateAsset").size();
  EXPECT_TRUE(bridge->CreateAsset(QString()).isEmpty());
  // The count is unchanged, so the empty description was turned down before a request was sent.
  EXPECT_EQ(web.requestsTo("CreateAsset").size(), created);
  // The raw text is compared here, as parsing would undo the escapes: a quote must be written as
  // \" and a line break as \n. The parent id is expected as the last member.
  const QString withQuote =
      bridge->BuildSceneDescription(QStringLiteral("a \"b\""), QStringLiteral("l1\nl2"), QString(), QString(),
                                    QStringLiteral("P7"), QStringLiteral("1"));
  EXPECT_TRUE(withQuote.startsWith(QStringLiteral("{\"title\":\"a \\\"b\\\"\",\"description\":\"l1\\nl2\"")));
  EXPECT_TRUE(withQuote.endsWith(QStringLiteral(", \"parentAssetId\":\"P7\" }")));
  // fromJson gives a null document for malformed text, so this shows that the escaped texts and
  // the added parent id still form valid JSON.
  EXPECT_FALSE(QJsonDocument::fromJson(withQuote.toUtf8()).isNull());
  const auto category = web.requestsTo("/Utility/v1/GetCategoryNameForID").back();
  EXPECT_EQ(category.method, "POST");
  EXPECT_TRUE(category.body.empty());
}

TEST_F(TaveloreApiTest, AnUnsignedRequestIsRefusedByTheService) {
  QString reply;
  int status = 0;
  bridge->HttpPostAuthorized(bridge->GetWebSettings().taveloreApiBase + QStringLiteral("/version?clientID=") +
                                 bridge->GetSiteKey() + QStringLiteral("&timestamp=1"),
                             reply, status, QStringLiteral("OAuth oauth_token=\"forged\""), 0, QByteArray());
  EXPECT_EQ(status, 401);
  // A refused request is logged too, marked as not accepted.
  EXPECT_FALSE(web.requestsTo("/3.1/API/version").back().accepted);
}

// A stand-in that runs long keeps only its last requests (none at all for
// the service program); signing and answering go on the same.
TEST_F(TaveloreApiTest, ALogLimitKeepsTheLastRequestsAndTheServiceAnswersTheSame) {
  web.setLogLimit(2);
  // Setting the limit also trims what is already logged, such as the requests of the sign-in.
  EXPECT_LE(web.requests().size(), 2u);
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(bridge->CreateTavelore(QStringLiteral("42"), QStringLiteral("kept"), false).isEmpty()) << i;
  const auto kept = web.requests();
  ASSERT_EQ(kept.size(), 2u);
  // rfind with position 0 looks at the start alone, so this asks whether the path begins with the
  // API's prefix.
  EXPECT_EQ(kept.back().path.rfind("/3.1/API/", 0), 0u) << kept.back().path;
  EXPECT_TRUE(kept.back().accepted) << kept.back().refusal;
  web.setLogLimit(0);
  EXPECT_TRUE(web.requests().empty());
  // With nothing logged, the returned id is the one sign that the request was signed and answered;
  // lastTaveloreRequest() would fail here.
  EXPECT_FALSE(bridge->CreateTavelore(QStringLiteral("42"), QStringLiteral("unlogged"), false).isEmpty());
  EXPECT_TRUE(web.requests().empty());
}

}  // namespace
}  // namespace zp::webpanel::test
