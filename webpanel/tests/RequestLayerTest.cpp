// The request layer: replies kept per request, time-outs, download retries on
// the injected clock, the transport rule, the readers and the web log.
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using standin::WebFault;

// The class adds nothing to BridgeFixture and only gives the tests below their suite name.
// GoogleTest builds a new fixture object for each TEST_F, so a test prepares its own bridge,
// session and faults.
class RequestLayerTest : public BridgeFixture {};

TEST_F(RequestLayerTest, ARequestStartedInsideAnotherWaitGetsItsOwnReply) {
  jsinterop& b = makeBridge();
  signIn();
  // The upload-server reply is held until the download-server request, started
  // by a timer inside the first request's wait, has been answered.
  web.inject({WebFault::Kind::HoldUntil, "GET /API/v1/Server/Upload", 1, 200, "", "/API/v1/Server/Download"});
  QString inner;
  // A timer fires only while an event loop runs, and this test runs none, so it is the wait inside
  // GetUploadServer that calls the lambda. It has to be armed before that call: the held Upload
  // reply is released only by the Download request that the lambda sends.
  QTimer::singleShot(20, [&] { inner = b.GetDownloadServer(); });
  const QString outer = b.GetUploadServer();
  EXPECT_EQ(outer.toStdString(), web.hostPort());
  EXPECT_EQ(inner.toStdString(), web.hostPort());
  // The held Upload request is expected last although it was started first. Only the two newest
  // entries are looked at, so requests made earlier do not matter, and the size check keeps the
  // unsigned size() - 2 from wrapping.
  const auto order = web.requests();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2].path, "/API/v1/Server/Download");
  EXPECT_EQ(order.back().path, "/API/v1/Server/Upload");
}

TEST_F(RequestLayerTest, AStallTimesOutAndTheNextRequestStillWorks) {
  jsinterop& b = makeBridge(300);
  // The 1 limits the fault to one request, so the first HttpGet stalls and the second, to the same
  // address, is answered normally.
  web.inject({WebFault::Kind::Stall, "GET /API/v1/Member", 1});
  b.SetSessionID(QString::fromLatin1(kSession));
  // Neither start value can come from the call by chance. An empty reply and a status of -1
  // therefore show that HttpGet overwrites both when it times out, and no stale reply is left for
  // the caller to read.
  QString reply = QStringLiteral("untouched");
  int status = 7;
  EXPECT_FALSE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(reply.contains(QStringLiteral("MEMBERNAME")));
}

// A retry count of 3 means four attempts, and a pause follows the last failure too: 5000, 10000,
// 20000, 40000. These are 75000 ms in total, which the injected clock records instead of sleeping.
TEST_F(RequestLayerTest, FailedDownloadsWaitDoublingPausesOnTheClock) {
  ::setenv("Zelvo_Pindle_Logging", "1", 1);
  // The logging variable has to be set before the bridge is made. It is removed again straight
  // afterwards, yet the later download still logs, so the bridge keeps the setting it found while
  // being built.
  jsinterop& b = makeBridge();
  ::unsetenv("Zelvo_Pindle_Logging");
  const QString target = folder.path() + QStringLiteral("/kept.bin");
  // The old content shows whether a failed download touches the target: it must still read OLD
  // after four 404 replies.
  writeFile(target, "OLD");
  const QString url = QString::fromStdString(web.base() + "/files/missing.3dp");
  EXPECT_FALSE(b.DownloadFile(url, target, 3));
  EXPECT_EQ(clock->waits, (std::vector<int>{5000, 10000, 20000, 40000}));
  EXPECT_EQ(web.requestsTo("/files/missing.3dp").size(), 4u);
  EXPECT_EQ(readFile(target), "OLD");
  // Each failed attempt leaves its own log entry with the status code, hence four entries and not
  // one for the whole call.
  EXPECT_EQ(QString::fromUtf8(readFile(b.GetLogFilePath()))
                .count(QStringLiteral("DownloadFile Failed- downloadURL:") + url + QStringLiteral(" Status Code: 404")),
            4);

  // The clock adds up waits across calls, so the list is emptied first. The second download then
  // records a single 5000, which shows that the doubling starts afresh with each call and stops at
  // the first success.
  clock->waits.clear();
  web.putFile("late.3dp", "LATE");
  web.inject({WebFault::Kind::Status, "GET /files/late.3dp", 1, 404});
  EXPECT_TRUE(b.DownloadFile(QString::fromStdString(web.base() + "/files/late.3dp"), target, 3));
  EXPECT_EQ(clock->waits, std::vector<int>{5000});
  EXPECT_EQ(readFile(target), "LATE");
}

// A download whose file cannot be written whole (here past the process's
// file size limit) keeps the file that was at the name, and leaves nothing
// beside it.
TEST_F(RequestLayerTest, AFailedWriteKeepsTheFileThatWasThere) {
  jsinterop& b = makeBridge();
  const QString target = folder.path() + QStringLiteral("/kept.3dp");
  writeFile(target, "OLD");
  web.putFile("large.3dp", std::string(64 * 1024, 'x'));
  struct rlimit limit {};
  // The current limits are read first so that they can be put back. Only the soft limit is lowered
  // below, because a process without privileges cannot raise its hard limit again.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const struct rlimit small = {16 * 1024, limit.rlim_max};
  // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it lets
  // the write fail with an error that DownloadFile can handle, so this must come before the limit
  // is lowered.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept in a variable and checked only after the limit and the signal handler are
  // restored. Both apply to the whole process and would otherwise affect later writes by the test
  // program too.
  const bool downloaded = b.DownloadFile(QString::fromStdString(web.base() + "/files/large.3dp"), target, 0);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(readFile(target), "OLD");
  // Hidden files are listed as well, so a temporary file with a leading dot would also be noticed.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.3dp")});
  // The same download works once the limit is back, so the failure came from the 64 KiB body
  // meeting the 16 KiB limit and not from the link or the target.
  EXPECT_TRUE(b.DownloadFile(QString::fromStdString(web.base() + "/files/large.3dp"), target, 0));
  EXPECT_EQ(readFile(target).size(), 64 * 1024);
}

// A reply whose connection closes before the body it announced has ended is
// no answer: a cut download is retried and writes nothing until it comes
// whole, and a cut reply reads as none.
TEST_F(RequestLayerTest, ACutReplyIsNoAnswer) {
  jsinterop& b = makeBridge();
  const QString target = folder.path() + QStringLiteral("/kept.3dp");
  writeFile(target, "OLD");
  const std::string whole(64 * 1024, 'p');
  web.putFile("cut.3dp", whole);
  const QString url = QString::fromStdString(web.base() + "/files/cut.3dp");
  web.inject({WebFault::Kind::Cut, "GET /files/cut.3dp", 1});
  // With a retry count of 0 there is a single attempt, and the fault cuts exactly that one, so the
  // old file must survive.
  EXPECT_FALSE(b.DownloadFile(url, target, 0));
  EXPECT_EQ(readFile(target), "OLD");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.3dp")});
  // A failed last attempt is followed by a pause too, so the list is cleared before the next call
  // is measured.
  clock->waits.clear();
  // With one retry the first attempt is cut, a pause of 5000 follows, and the second attempt
  // brings all 64 KiB.
  web.inject({WebFault::Kind::Cut, "GET /files/cut.3dp", 1});
  EXPECT_TRUE(b.DownloadFile(url, target, 1));
  EXPECT_EQ(clock->waits, std::vector<int>{5000});
  EXPECT_EQ(readFile(target).toStdString(), whole);

  b.SetSessionID(QString::fromLatin1(kSession));
  // HttpGet reports a cut reply just as it reports a time-out: false, an empty reply and a status
  // of -1. The part of the body that did arrive is not handed to the caller.
  web.inject({WebFault::Kind::Cut, "GET /API/v1/Member", 1});
  QString reply = QStringLiteral("untouched");
  int status = 7;
  EXPECT_FALSE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_EQ(status, 200);
}

// The refusal must come before anything is created at the target, so the test checks that no file
// exists there as well as the return value.
TEST_F(RequestLayerTest, DownloadsRefuseLinksOtherThanWeb) {
  jsinterop& b = makeBridge();
  const QString target = folder.path() + QStringLiteral("/x");
  EXPECT_FALSE(b.DownloadFile(QStringLiteral("file:///etc/hostname"), target, 0));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(RequestLayerTest, InvalidUrlsSendNothingButAreLogged) {
  ::setenv("Zelvo_Pindle_Logging", "1", 1);
  jsinterop& b = makeBridge();
  ::unsetenv("Zelvo_Pindle_Logging");
  QString reply = QStringLiteral("keep");
  int status = 5;
  // The bracket opens an IPv6 address that is never closed, which makes the QUrl invalid. Unlike a
  // time-out, this leaves reply and status as the caller set them, so a caller has to look at the
  // return value first.
  EXPECT_FALSE(b.HttpGet(QStringLiteral("http://[bad"), reply, status, false, 0, QByteArray()));
  EXPECT_EQ(reply, QStringLiteral("keep"));
  EXPECT_EQ(status, 5);
  EXPECT_TRUE(QString::fromUtf8(readFile(b.GetLogFilePath())).contains(QStringLiteral("\nGET\nhttp://[bad\n")));
  // This can demand an empty record only because the test does not sign in or send anything else
  // beforehand.
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(RequestLayerTest, SecureSendRequestAddsTheSecureSessionAndTakesAnyCase) {
  jsinterop& b = makeBridge();
  signIn();
  QString reply;
  int status = 0;
  // SendRequest returns true although the server answers 401: the return value does not mean that
  // the request was accepted, so callers must read status. The lower-case method name reaches the
  // server as PUT.
  EXPECT_TRUE(b.SendRequest(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, false,
                            QStringLiteral("put"), QUrl()));
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().method, "PUT");
  EXPECT_EQ(status, 401);  // without the secure session header
  // Only the fifth argument and the case of the method name differ from the call above. The true
  // adds the X-Secure-Session header, which turns the 401 into a 200.
  EXPECT_TRUE(b.SendRequest(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, true,
                            QStringLiteral("PUT"), QUrl()));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().header("X-Secure-Session"), kSecureSession);
}

TEST_F(RequestLayerTest, SecureRequestsNeverGoPlainWithoutTheLoopbackSetting) {
  jsinterop::Options options;
  // The test changes its own copy of the settings, so the fixture's stay as they are. It also
  // builds the bridge itself, because plain loopback has to be off before the bridge is
  // constructed.
  auto s = std::make_shared<CjsWebSettings>(settings());
  s->allowPlainLoopback = false;
  options.settings = s;
  options.privateFolder = privateFolder();
  options.requestTimeoutMs = 2000;
  jsinterop b(nullptr, programFolder(), options);
  b.SetSessionID(QString::fromLatin1(kSession));
  QString reply;
  int status = 0;
  // With the setting off, a plain loopback link is turned into https on the same port (see
  // LoopbackNotAllowed below). The call still returns true, so the status and the empty request
  // record are what show that nothing went out in plain form.
  EXPECT_TRUE(b.SendRequest(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, true,
                            QStringLiteral("GET"), QUrl()));
  EXPECT_NE(status, 200);
  // HttpGet may either fail or return another status; only success with 200 is ruled out. The call
  // stands left of the && so that status is read after it has been written.
  EXPECT_FALSE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()) &&
               status == 200);
  EXPECT_TRUE(web.requestsTo("/API/v1/Member").empty());
}

// A redirect within the service's origin is followed with the session; one
// to another origin (localhost is another host than 127.0.0.1) is not
// followed by a request carrying the session or an authorisation, which
// then never reaches it, while a download carrying neither follows it.
TEST_F(RequestLayerTest, RedirectsToAnotherOriginCarryNoSession) {
  jsinterop& b = makeBridge();
  signIn();
  web.putFile("moved.3dp", "MOVED");
  // The other name leads to the same port and so to the same server, whose record can then show
  // whether a redirected request arrived.
  const std::string other = "http://localhost:" + std::to_string(web.port());
  const std::string redirected = other + "/files/moved.3dp";
  QString reply;
  int status = 0;

  web.inject({WebFault::Kind::Redirect, "GET /API/v1/Member", 1, 302, web.base() + "/API/v1/Member?again=1"});
  EXPECT_TRUE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(reply.contains(QStringLiteral("MEMBERNAME")));
  // The followed request, looked up by what it asked for, not as the last
  // one the stand-in saw.
  const auto members = web.requestsTo("/API/v1/Member");
  const auto followed = std::find_if(members.begin(), members.end(),
                                     [](const standin::WebRequest& r) { return r.param("again") == "1"; });
  ASSERT_NE(followed, members.end());
  EXPECT_EQ(followed->header("X-Session"), kSession);

  // A redirect that is not followed is handed back as the answer: the call returns true with
  // status 302 and an empty reply. The caller must not take true for a delivered result.
  web.inject({WebFault::Kind::Redirect, "GET /API/v1/Member", 1, 302, redirected});
  EXPECT_TRUE(b.HttpGet(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, QByteArray()));
  EXPECT_EQ(status, 302);
  EXPECT_TRUE(reply.isEmpty());
  // Codes 307 and 308 tell a client to repeat the request with the same method and body. They are
  // tried here with a secure session and with an authorisation header, since following them would
  // pass on the most.
  web.inject({WebFault::Kind::Redirect, "GET /API/v1/Member", 1, 307, redirected});
  EXPECT_TRUE(b.SendRequest(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, true,
                            QStringLiteral("GET"), QUrl()));
  EXPECT_EQ(status, 307);
  web.inject({WebFault::Kind::Redirect, "POST /API/v1/Member", 1, 308, redirected});
  EXPECT_TRUE(b.HttpPostAuthorized(b.HostName() + QStringLiteral("/API/v1/Member"), reply, status,
                                   QStringLiteral("Bearer secret"), 2, QByteArray("x=1")));
  EXPECT_EQ(status, 308);
  // This check has to stand before the download below, which does fetch the moved file and would
  // add to the record.
  EXPECT_TRUE(web.requestsTo("/files/moved.3dp").empty());

  web.inject({WebFault::Kind::Redirect, "GET /files/first.3dp", 1, 302, redirected});
  const QString target = folder.path() + QStringLiteral("/moved.3dp");
  EXPECT_TRUE(b.DownloadFile(QString::fromStdString(web.base() + "/files/first.3dp"), target, 0));
  EXPECT_EQ(readFile(target), "MOVED");
  const auto moved = web.requestsTo("/files/moved.3dp");
  ASSERT_EQ(moved.size(), 1u);
  // The bridge is signed in, yet the download arrives without a session header; header() gives an
  // empty string for one that was not sent.
  EXPECT_EQ(moved[0].header("X-Session"), "");
}

// One row of the transport table. The name becomes part of the test's name, so it must be unique
// in the table and made of letters and digits only.
struct TransportCase {
  const char* name;
  const char* url;
  bool allowLoopback;
  const char* expected;  // "" = refused
};

class TransportRuleTest : public ::testing::TestWithParam<TransportCase> {};

// A refused link comes back as an empty QUrl, whose text is "", so one comparison covers both
// upgraded and refused links.
TEST_P(TransportRuleTest, SendsTokensOnlyOverHttpsOrToLoopback) {
  const auto& c = GetParam();
  EXPECT_EQ(CjsSecureUrl(QUrl(QString::fromLatin1(c.url)), c.allowLoopback).toString().toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, TransportRuleTest,
    ::testing::Values(TransportCase{"HttpsKept", "https://a.example/x?y=1", false, "https://a.example/x?y=1"},
                      TransportCase{"HttpUpgraded", "http://a.example/x", true, "https://a.example/x"},
                      TransportCase{"Port80Dropped", "http://a.example:80/x", false, "https://a.example/x"},
                      TransportCase{"LoopbackAllowed", "http://127.0.0.1:8080/x", true, "http://127.0.0.1:8080/x"},
                      TransportCase{"LoopbackNotAllowed", "http://127.0.0.1:8080/x", false, "https://127.0.0.1:8080/x"},
                      TransportCase{"FileRefused", "file:///etc/passwd", true, ""},
                      TransportCase{"ScriptRefused", "javascript:alert(1)", true, ""},
                      TransportCase{"NoHostRefused", "http:///x", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct JsonCase {
  const char* name;
  const char* reply;
  const char* path;
  const char* expected;
};

class JsonValueTest : public ::testing::TestWithParam<JsonCase> {};

// The path is split at the dots and followed object by object: ASSET.ASSET_ID enters ASSET and
// finds the number 42, returned as "42". A missing key, a null on the way, text that is not JSON
// and an empty reply all give "", so a caller cannot tell them apart.
TEST_P(JsonValueTest, WalksDottedPaths) {
  const auto& c = GetParam();
  EXPECT_EQ(jsinterop::JsonValue(QString::fromUtf8(c.reply), QString::fromLatin1(c.path)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, JsonValueTest,
    ::testing::Values(JsonCase{"NestedNumber", "{\"ASSET\":{\"ASSET_ID\":42}}", "ASSET.ASSET_ID", "42"},
                      JsonCase{"Text", "{\"A\":\"x y\"}", "A", "x y"}, JsonCase{"Missing", "{\"A\":1}", "B", ""},
                      JsonCase{"NullStep", "{\"A\":null}", "A.B", ""}, JsonCase{"Bool", "{\"A\":true}", "A", "true"},
                      JsonCase{"Fraction", "{\"A\":1.5}", "A", "1.5"},
                      JsonCase{"NotJson", "ASSETID=5; alert(1)", "ASSETID", ""}, JsonCase{"Empty", "", "A", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply has three rows, with k being ab, xab and c. Looking up ab returns 2, the value of the
// second row: the field need not equal the text sought, and the last matching row wins.
TEST(JsonArrays, ReadFieldsAndLookUpTheLastMatch) {
  const QString reply =
      QStringLiteral("{\"L\":[{\"k\":\"ab\",\"v\":\"1\"},{\"k\":\"xab\",\"v\":\"2\"},{\"k\":\"c\",\"v\":\"3\"}]}");
  EXPECT_EQ(
      jsinterop::JsonLookup(reply, QStringLiteral("L"), QStringLiteral("k"), QStringLiteral("ab"), QStringLiteral("v")),
      QStringLiteral("2"));
  EXPECT_EQ(
      jsinterop::JsonLookup(reply, QStringLiteral("L"), QStringLiteral("k"), QStringLiteral("zz"), QStringLiteral("v")),
      QString());
  EXPECT_EQ(jsinterop::JsonPathArrayField(reply, QStringLiteral("L"), QStringLiteral("v")),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  // The path has to end at an array. L is one, but k belongs to its rows and not to L itself, so
  // L.k gives an empty list.
  EXPECT_TRUE(jsinterop::JsonPathArrayField(reply, QStringLiteral("L.k"), QStringLiteral("v")).isEmpty());
  // JsonArrayField reads a reply whose top level is the array, and returns numbers and strings
  // alike as text.
  EXPECT_EQ(jsinterop::JsonArrayField(QStringLiteral("[{\"id\":7},{\"id\":\"8\"}]"), QStringLiteral("id")),
            (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
}

// One row of the XML table. The index counts from 0, so 1 asks for the second element with that
// tag.
struct XmlCase {
  const char* name;
  const char* reply;
  const char* tag;
  int index;
  const char* expected;
};

class XmlValueTest : public ::testing::TestWithParam<XmlCase> {};

// Elements are counted in document order at every depth: in <r><a>1</a><b><a>2</a></b></r> index 1
// is the a inside b, giving 2. Only text as the first child counts, so an element that begins with
// another element gives "".
TEST_P(XmlValueTest, ReadsTheFirstChildOfTheNthElement) {
  const auto& c = GetParam();
  EXPECT_EQ(jsinterop::GetXmlValue(QString::fromUtf8(c.reply), QString::fromLatin1(c.tag), c.index).toStdString(),
            c.expected);
}

// Malformed lacks only its closing r tag, yet the complete a element before it yields nothing: a
// reply has to be well formed as a whole before any value is taken from it. Tag names are compared
// with case, as CaseMatters shows.
INSTANTIATE_TEST_SUITE_P(Replies, XmlValueTest,
                         ::testing::Values(XmlCase{"Text", "<r><taveloreid>T1</taveloreid></r>", "taveloreid", 0, "T1"},
                                           XmlCase{"Second", "<r><a>1</a><b><a>2</a></b></r>", "a", 1, "2"},
                                           XmlCase{"TooFew", "<r><a>1</a></r>", "a", 1, ""},
                                           XmlCase{"EmptyElement", "<r><taveloreid/></r>", "taveloreid", 0, ""},
                                           XmlCase{"ElementChild", "<r><a><b>x</b></a></r>", "a", 0, ""},
                                           XmlCase{"NestedSameTagAfterElement", "<a><a>in</a></a>", "a", 1, "in"},
                                           XmlCase{"Entity", "<r><a>x &amp; y</a></r>", "a", 0, "x & y"},
                                           XmlCase{"CaseMatters", "<r><Version>1</Version></r>", "version", 0, ""},
                                           XmlCase{"Malformed", "<r><a>1</a>", "a", 0, ""},
                                           XmlCase{"NotXml", "plain text", "a", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The root element itself counts as a match, and error in lower case does not. An empty reply
// holds no element, so a false result does not by itself mean that a request succeeded.
TEST(XmlElements, ErrorIsFoundOnlyInWellFormedReplies) {
  EXPECT_TRUE(jsinterop::HasXmlElement(QStringLiteral("<Error><Code>x</Code></Error>"), QStringLiteral("Error")));
  EXPECT_FALSE(jsinterop::HasXmlElement(QStringLiteral("<r><error/></r>"), QStringLiteral("Error")));
  EXPECT_FALSE(jsinterop::HasXmlElement(QString(), QStringLiteral("Error")));
}

// Letters, digits and the signs - . _ ~ stay as they are. Everything else is encoded byte by byte
// from its UTF-8 form, so é becomes the two groups %C3%A9, and a space becomes %20 and not a plus
// sign.
TEST(PercentEncoding, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(jsinterop::PercentEncode(QStringLiteral("Paris, France")), QStringLiteral("Paris%2C%20France"));
  EXPECT_EQ(jsinterop::PercentEncode(QStringLiteral("a-b.c_d~e&f=g+h/")), QStringLiteral("a-b.c_d~e%26f%3Dg%2Bh%2F"));
  EXPECT_EQ(jsinterop::PercentEncode(QStringLiteral("\u00e9")), QStringLiteral("%C3%A9"));
}

TEST(ScriptStrings, CannotCloseTheQuoteOrTheScript) {
  EXPECT_EQ(jsinterop::ScriptString(QStringLiteral("O'Brien \"x\"\\")), QStringLiteral("O\\'Brien \\\"x\\\"\\\\"));
  EXPECT_EQ(jsinterop::ScriptString(QStringLiteral("</script>\n")), QStringLiteral("\\u003c/script\\u003e\\u000a"));
}

TEST_F(RequestLayerTest, WriteLogMakesOneLineAndDropsOnlyThePlainDeclaration) {
  ::setenv("Zelvo_Pindle_Logging", "1", 1);
  jsinterop& b = makeBridge();
  ::unsetenv("Zelvo_Pindle_Logging");
  // The second argument chooses the word in the line, false giving ERROR and true SUCCESS, and the
  // last one is put at its front. Line breaks in the text are removed, as the log is read line by
  // line.
  b.WriteLog(QStringLiteral("Op"), false, QStringLiteral("F"),
             QStringLiteral("<?xml version=\"1.0\"?>\n<r>\n<a>1</a>\n</r>"), false, QStringLiteral("START"));
  // This declaration also names an encoding, so it is not the exact plain form and stays in the
  // logged text.
  b.WriteLog(QStringLiteral("Op"), true, QStringLiteral("F"),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"), false, QString());
  const QStringList lines =
      QString::fromUtf8(readFile(b.GetLogFilePath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The test must stop here on a wrong count, because the next checks index both lines.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("START;")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(";ERROR;Op;F;<r><a>1</a></r>")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";SUCCESS;Op;F;<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>")));
}

TEST_F(RequestLayerTest, TheLogRedactsSecretsByValueAndByKey) {
  jsinterop& b = makeBridge();
  b.SetSessionID(QStringLiteral("S3SS10N"));
  // The text mixes both kinds of secret. The session and the site key are recognised by their
  // values, the latter standing bare at the end with no key in front; the password and keyID
  // values are recognised by their names, one as a query parameter and one as an XML element. The
  // afc parameter has to stay readable.
  const QString text =
      b.RedactSecrets(QStringLiteral("u?afc=ZPD3AC&session=S3SS10N&clientID=x&password=hunter2 <keyID>abc</keyID> ") +
                      QString::fromLatin1(kSiteKey));
  EXPECT_FALSE(text.contains(QStringLiteral("S3SS10N")));
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
  EXPECT_FALSE(text.contains(QStringLiteral("abc")));
  EXPECT_FALSE(text.contains(QString::fromLatin1(kSiteKey)));
  EXPECT_TRUE(text.contains(QStringLiteral("afc=ZPD3AC")));
}

TEST_F(RequestLayerTest, TheLogNamesASignedLinkWithoutItsSignatures) {
  ::setenv("Zelvo_Pindle_Logging", "1", 1);
  jsinterop& b = makeBridge();
  ::unsetenv("Zelvo_Pindle_Logging");
  web.putFile("scene.3dp", "SCENE");
  // A member link of the service, an object store's signed links of both forms.
  const QStringList signatures{QStringLiteral("5f0c9a7e11d2b3c4"), QStringLiteral("Zm9vYmFyYmF6cXV4"),
                               QStringLiteral("9e8d7c6b5a493827")};
  // The arg call applies only to the literal, not to the server address in front of it. Passing
  // all three signatures in one call fills the places in a single pass, so a percent sign inside a
  // value could not be taken for another place.
  const QString link = QString::fromStdString(web.base()) +
                       QStringLiteral(
                           "/files/scene.3dp?member=M77&expires=4102444800&signature=%1&Signature=%2"
                           "&X-Amz-Signature=%3")
                           .arg(signatures[0], signatures[1], signatures[2]);
  // A failed download would log a different entry, so the test stops here instead of checking the
  // log for a success line.
  ASSERT_TRUE(b.DownloadFile(link, folder.path() + QStringLiteral("/scene.3dp"), 0));
  const QString log = QString::fromUtf8(readFile(b.GetLogFilePath()));
  // The parameter name stays in the log with its value taken out, while member and expires remain
  // whole, so an entry can still be matched to its link.
  EXPECT_TRUE(log.contains(QStringLiteral("DownloadFile Successful- downloadURL:") +
                           QString::fromStdString(web.base()) +
                           QStringLiteral("/files/scene.3dp?member=M77&expires=4102444800&signature=")))
      << log.toStdString();
  for (const QString& signature : signatures)
    EXPECT_FALSE(log.contains(signature)) << signature.toStdString();
  // The name of a signing method is no secret.
  EXPECT_EQ(b.RedactSecrets(QStringLiteral("oauth_signature_method=HMAC-SHA1")),
            QStringLiteral("oauth_signature_method=HMAC-SHA1"));
}

}  // namespace
}  // namespace zp::inline webpanel::test
