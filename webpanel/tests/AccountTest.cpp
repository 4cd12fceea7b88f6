// The account page's operations: the member form, the avatar, sign-out and
// the premium page.
#include "webpanel/CjsServiceReach.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using standin::WebFault;

class AccountTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    makeBridge(500);
    signIn();
    panel.scripts.clear();
  }
  QStringList pageResult() const { return panel.scripts.filter(QStringLiteral("UpdateUploadDialog")); }
};

TEST_F(AccountTest, AnEmptyFormSendsAnEmptyPutAndReportsDone) {
  bridge->DoSaveAccountInformation({}, {}, {}, {}, {}, {}, {}, {}, {}, {});
  const auto put = web.requestsTo("/API/v1/Member").back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_TRUE(put.body.empty());
  EXPECT_EQ(put.header("X-Secure-Session"), kSecureSession);
  EXPECT_EQ(panel.scripts,
            (QStringList{QStringLiteral("ShowProgressBar();"), QStringLiteral("UpdateUploadDialog('started');"),
                         QStringLiteral("UpdateUploadDialog('done');")}));
}

TEST_F(AccountTest, FormValuesAreEncodedSoNoValueStartsAField) {
  bridge->DoSaveAccountInformation(QStringLiteral("ann"), QStringLiteral("p&w=1"), QString(),
                                   QStringLiteral("Paris, France"), QStringLiteral("pots & vases"), {}, {}, {},
                                   QStringLiteral("1"), {});
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().body,
            "username=ann&password=p%26w%3D1&description=pots%20%26%20vases&location=Paris%2C%20France&newsletters=1");
  EXPECT_EQ(pageResult().last(), QStringLiteral("UpdateUploadDialog('done');"));
  web.inject({WebFault::Kind::Status, "PUT /API/v1/Member", 1, 403});
  bridge->DoSaveAccountInformation(QStringLiteral("ann"), {}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(pageResult().last(), QStringLiteral("UpdateUploadDialog('failed');"));
}

// A name the service took is the account's at once: the page's header shows
// it; a refused one changes nothing.
TEST_F(AccountTest, ASavedMemberNameIsTheAccountsAtOnce) {
  const QString before = bridge->AccountName();
  ASSERT_FALSE(before.isEmpty());
  web.inject({WebFault::Kind::Status, "PUT /API/v1/Member", 1, 403});
  bridge->DoSaveAccountInformation(QStringLiteral("Ann O'Neil"), {}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(bridge->AccountName(), before);
  EXPECT_TRUE(panel.scripts.filter(QStringLiteral("SetMemberName")).isEmpty());
  bridge->DoSaveAccountInformation(QStringLiteral("Ann O'Neil"), {}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(pageResult().last(), QStringLiteral("UpdateUploadDialog('done');"));
  EXPECT_EQ(bridge->AccountName(), QStringLiteral("Ann O'Neil"));
  EXPECT_EQ(panel.scripts.filter(QStringLiteral("SetMemberName")),
            QStringList{QStringLiteral("SetMemberName('Ann O\\'Neil');")});
  // The service's own record says the same.
  QString reply;
  int status = -1;
  bridge->HttpGet(bridge->HostName() + QStringLiteral("/API/v1/Member"), reply, status, true, 0, {});
  EXPECT_EQ(jsinterop::JsonValue(reply, QStringLiteral("MEMBERNAME")), QStringLiteral("Ann O'Neil"));
}

TEST_F(AccountTest, OnlyThePictureTheUserChoseIsUploaded) {
  const QString chosen = folder.path() + QStringLiteral("/me.png");
  const QString other = folder.path() + QStringLiteral("/secret.txt");
  writeFile(chosen, "PNGDATA");
  writeFile(other, "PRIVATE");
  // A path the user never chose: the record is saved, the picture is not sent.
  bridge->DoSaveAccountInformation(QStringLiteral("ann"), {}, {}, {}, {}, {}, {}, {}, {}, other);
  EXPECT_EQ(pageResult().last(), QStringLiteral("UpdateUploadDialog('failed');"));
  EXPECT_TRUE(web.uploads().empty());

  panel.choice = chosen;
  EXPECT_EQ(bridge->avatarOpenPictureDialog(), chosen);
  bridge->DoSaveAccountInformation(QStringLiteral("ann"), {}, {}, {}, {}, {}, {}, {}, {}, chosen);
  EXPECT_EQ(pageResult().last(), QStringLiteral("UpdateUploadDialog('done');"));
  ASSERT_EQ(web.uploads().size(), 1u);
  EXPECT_EQ(web.uploads()[0].second,
            "--margin\r\nContent-Disposition: form-data; name=\"uploaded\"; filename=\"name\"\r\n"
            "Content-Type: application\r\n\r\nPNGDATA\r\n--margin--\r\n");
  const auto avatar = web.requestsTo("/API/v1/Member/Avatar").back();
  EXPECT_EQ(avatar.method, "PUT");
  EXPECT_EQ(avatar.body.rfind("uploadid=U", 0), 0u);
  EXPECT_NE(avatar.body.find("&uploadserver=127.0.0.1%3A"), std::string::npos);
  const auto upload = web.requestsTo("/Upload/index.php").back();
  EXPECT_EQ(upload.param("guid"), upload.param("stgfile"));
  EXPECT_EQ(upload.param("guid").size(), 36u);
}

TEST_F(AccountTest, LogoutForgetsTheSessionButNotTheMemberId) {
  QFile session(bridge->GetSessionFilePath());
  ASSERT_TRUE(session.open(QIODevice::WriteOnly));
  session.write("a b\n");
  session.close();
  bridge->DoLogout();
  EXPECT_FALSE(bridge->IsSignedIn());
  EXPECT_TRUE(bridge->SessionID().isEmpty());
  EXPECT_TRUE(bridge->SecureSessionID().isEmpty());
  EXPECT_TRUE(bridge->GetAccountEmail().isEmpty());
  EXPECT_FALSE(bridge->IsPremiumUser());
  EXPECT_EQ(bridge->GetMemberID(), QStringLiteral("M77"));
  EXPECT_FALSE(QFile::exists(bridge->GetSessionFilePath()));
  EXPECT_EQ(panel.scripts.last(), QStringLiteral("LogoutDone();"));
}

TEST_F(AccountTest, SignOutEndsTheSessionAtTheServiceAndTheNextSignInGetsANewOne) {
  bridge->DoLogout();
  ASSERT_EQ(web.requestsTo("/TokenAPI/logout.cfm").size(), 1u);
  EXPECT_EQ(web.requestsTo("/TokenAPI/logout.cfm").back().status, 200);
  EXPECT_EQ(panel.scripts, QStringList{QStringLiteral("LogoutDone();")});
  // The old session opens nothing any more.
  bridge->SetSessionID(QString::fromLatin1(kSession));
  bridge->SetSecureSessionID(QString::fromLatin1(kSecureSession));
  EXPECT_FALSE(bridge->DoQueryMemberInfo());
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().status, 401);
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().refusal, "signed out: sign in again");
  // The next sign-in hands out another session, which opens the account.
  QString page;
  int status = -1;
  ASSERT_TRUE(bridge->HttpGet(
      QString::fromStdString(web.base()) + QStringLiteral("/TokenAPI/login.cfm?afc=") + QString::fromLatin1(kAppCode),
      page, status, false, 0, QByteArray()));
  const QString fresh = QRegularExpression(QStringLiteral("Session=([0-9a-f]+)")).match(page).captured(1);
  ASSERT_FALSE(fresh.isEmpty()) << page.toStdString();
  EXPECT_NE(fresh, QString::fromLatin1(kSession));
  bridge->SetSessionID(fresh);
  EXPECT_TRUE(bridge->DoQueryMemberInfo());
}

TEST_F(AccountTest, ASignOutTheServiceDoesNotHearSignsOutHereAndSaysSo) {
  // Every try of the request meets the fault (the network layer sends a
  // dropped one again).
  const WebFault faults[] = {{WebFault::Kind::Status, "POST /TokenAPI/logout.cfm", -1, 503},
                             {WebFault::Kind::Drop, "POST /TokenAPI/logout.cfm", -1}};
  for (const WebFault& fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.kind));
    signIn();
    writeFile(bridge->GetSessionFilePath(), "a b\n");
    panel.scripts.clear();
    web.inject(fault);
    bridge->DoLogout();
    web.clearFaults();
    EXPECT_FALSE(bridge->IsSignedIn());
    EXPECT_TRUE(bridge->SessionID().isEmpty());
    EXPECT_FALSE(QFile::exists(bridge->GetSessionFilePath()));
    EXPECT_EQ(panel.scripts,
              (QStringList{QStringLiteral("LogoutDone();"), QStringLiteral("HandleMessage('msgSignOutNotReached');")}));
  }
}

// A sign-out the service did not hear: once the service is reached again the
// session is ended there, so it opens nothing, and the next sign-in gets a
// new one.
TEST_F(AccountTest, ASignOutTheServiceDidNotHearEndsTheSessionOnceItIsReached) {
  signIn();
  bridge->SetSecureSessionID(QString::fromLatin1(kSecureSession));
  web.inject({WebFault::Kind::Status, "POST /TokenAPI/logout.cfm", -1, 503});
  bridge->DoLogout();
  web.clearFaults();
  ASSERT_FALSE(bridge->IsSignedIn());
  EXPECT_TRUE(panel.scripts.contains(QStringLiteral("HandleMessage('msgSignOutNotReached');")));
  const std::size_t tried = web.requestsTo("/TokenAPI/logout.cfm").size();
  // The service answers again.
  ASSERT_TRUE(CjsServiceAnswers(*bridge));
  ASSERT_EQ(web.requestsTo("/TokenAPI/logout.cfm").size(), tried + 1);
  const auto ended = web.requestsTo("/TokenAPI/logout.cfm").back();
  EXPECT_EQ(ended.status, 200);
  EXPECT_EQ(ended.header("X-Session"), kSession);
  EXPECT_TRUE(bridge->SessionID().isEmpty());  // still signed out here
  // Ended once: reaching the service again sends nothing more.
  ASSERT_TRUE(CjsServiceAnswers(*bridge));
  EXPECT_EQ(web.requestsTo("/TokenAPI/logout.cfm").size(), tried + 1);
  // The old session opens nothing, and a sign-in gets another.
  bridge->SetSessionID(QString::fromLatin1(kSession));
  EXPECT_FALSE(bridge->DoQueryMemberInfo());
  EXPECT_EQ(web.requestsTo("/API/v1/Member").back().refusal, "signed out: sign in again");
  QString page;
  int status = -1;
  ASSERT_TRUE(bridge->HttpGet(
      QString::fromStdString(web.base()) + QStringLiteral("/TokenAPI/login.cfm?afc=") + QString::fromLatin1(kAppCode),
      page, status, false, 0, QByteArray()));
  const QString fresh = QRegularExpression(QStringLiteral("Session=([0-9a-f]+)")).match(page).captured(1);
  ASSERT_FALSE(fresh.isEmpty()) << page.toStdString();
  EXPECT_NE(fresh, QString::fromLatin1(kSession));
}

// Before a command that the service would refuse once the scene is closed,
// the session is confirmed: one the service ended is forgotten with the
// reason the service gave, a live one stays and one the service does not
// answer for is kept.
TEST_F(AccountTest, ConfirmingTheSessionFindsOneTheServiceEndedWithItsReason) {
  signIn();
  EXPECT_TRUE(bridge->ConfirmSession());
  EXPECT_TRUE(bridge->SessionEndReason().isEmpty());

  web.inject({WebFault::Kind::Drop, "GET /API/v1/Member", -1});
  EXPECT_TRUE(bridge->ConfirmSession());
  web.clearFaults();

  bridge->SetSessionID(QStringLiteral("sess-the-service-ended"));
  EXPECT_FALSE(bridge->ConfirmSession());
  EXPECT_FALSE(bridge->IsSignedIn());
  EXPECT_EQ(bridge->SessionEndReason(), QStringLiteral("unknown session: sign in"));
  EXPECT_EQ(panel.scripts.last(), QStringLiteral("LogoutDone(true);"));
}

TEST_F(AccountTest, ASessionTheServiceNoLongerKnowsIsForgottenAndOtherRefusalsKeepIt) {
  struct Case {
    const char* name;
    bool sessionKnown;   // the stand-in issued the session
    int refusal;         // status injected on the call (0: none)
    bool communityCall;  // CreateAsset, else a site call
    bool forgotten;
    std::size_t memberQueries;
  };
  const Case cases[] = {
      {"unknown session, community call", false, 0, true, true, 1},
      {"unknown session, site call", false, 0, false, true, 1},
      {"known session, call refused", true, 401, true, false, 1},
      {"known session, call failed", true, 500, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge->SetSessionID(QString::fromLatin1(c.sessionKnown ? kSession : "sess-of-a-restarted-service"));
    bridge->SetSecureSessionID(QString::fromLatin1(kSecureSession));
    bridge->SetAccountName(QStringLiteral("Ann O'Brien"));
    bridge->SetAccountEmail(QStringLiteral("ann@example.org"));
    ASSERT_TRUE(bridge->IsSignedIn());
    if (c.refusal) {
      WebFault fault;
      fault.match = "GET /Pindle/v1/CreateAsset";
      fault.status = c.refusal;
      fault.body = "{}";
      web.inject(fault);
    }
    panel.scripts.clear();
    const std::size_t before = web.requestsTo("/API/v1/Member").size();
    if (c.communityCall)
      EXPECT_TRUE(bridge->CreateAsset(QStringLiteral("{}")).isEmpty());
    else
      EXPECT_TRUE(bridge->GetUploadServer().isEmpty());
    EXPECT_EQ(web.requestsTo("/API/v1/Member").size() - before, c.memberQueries);
    EXPECT_EQ(bridge->IsSignedIn(), !c.forgotten);
    EXPECT_EQ(bridge->SessionID().isEmpty(), c.forgotten);
    EXPECT_EQ(bridge->SecureSessionID().isEmpty(), c.forgotten);
    EXPECT_EQ(bridge->GetAccountEmail().isEmpty(), c.forgotten);
    EXPECT_EQ(bridge->GetMemberID(), QStringLiteral("M77"));
    EXPECT_EQ(panel.scripts.contains(QStringLiteral("LogoutDone(true);")), c.forgotten);
    EXPECT_FALSE(panel.scripts.contains(QStringLiteral("LogoutDone();")));
  }
}

TEST_F(AccountTest, PremiumPageWhileSignedOutCarriesEmptySessionValues) {
  bridge->DoLogout();
  bridge->goPremium();
  ASSERT_EQ(panel.opened.size(), 1);
  EXPECT_EQ(panel.opened[0].toString().toStdString(),
            web.base() + "/Login/Index.cfm?Action=Transfer&session=&SecureSession=&stgRU=" +
                QUrl::toPercentEncoding(QString::fromStdString(web.base() + "/gopremium")).toStdString());
}

// The answer to a GET of the address: its status and Location (redirects not
// followed); status 0 when there was no answer.
std::pair<int, QByteArray> GetOnce(const QUrl& url) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray location = reply->rawHeader("Location");
  delete reply;
  return {status, location};
}

// The status line another user's program gets for a GET of the address
// (run as "nobody" in a child process; the test must run as root).
QByteArray StatusLineAsNobody(const QUrl& url) {
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return "no user nobody";
  // Made before the fork: the child only calls what is safe after it.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const std::string request = "GET " + url.path().toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(url.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    if (::write(s, request.data(), request.size()) != static_cast<ssize_t>(request.size())) ::_exit(4);
    char buffer[256];
    const ssize_t n = ::read(s, buffer, sizeof buffer);
    if (n > 0 && ::write(out[1], buffer, static_cast<std::size_t>(n)) != n) ::_exit(5);
    ::_exit(0);
  }
  ::close(out[1]);
  // The bridge answers on this thread: its events run while the child waits.
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QByteArray answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, n);
  ::close(out[0]);
  return answer.left(answer.indexOf("\r\n"));
}

TEST_F(AccountTest, ThePremiumPageIsReachedWithoutTheSessionInTheBrowsersArguments) {
  bridge->goPremium();
  ASSERT_EQ(panel.opened.size(), 1);
  const QUrl local = panel.opened[0];
  EXPECT_EQ(local.scheme(), QStringLiteral("http"));
  EXPECT_EQ(local.host(), QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(local.toString().contains(QLatin1String(kSession)));
  EXPECT_FALSE(local.toString().contains(QLatin1String(kSecureSession)));
  // Another address of the same place, and another user's program, get nothing.
  QUrl other = local;
  other.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(GetOnce(other).first, 404);
  if (::geteuid() == 0) {
    EXPECT_EQ(StatusLineAsNobody(local).toStdString(), "HTTP/1.1 404 Not Found");
  }
  // This user's browser is sent on to the transfer, once.
  const std::string premium = QUrl::toPercentEncoding(QString::fromStdString(web.base() + "/gopremium")).toStdString();
  const auto [status, location] = GetOnce(local);
  EXPECT_EQ(status, 303);
  EXPECT_EQ(location.toStdString(), web.base() + "/Login/Index.cfm?Action=Transfer&session=" + kSession +
                                        "&SecureSession=" + kSecureSession + "&stgRU=" + premium);
  EXPECT_NE(GetOnce(local).first, 303);
}

TEST_F(AccountTest, SettersChangeStateWithoutRequests) {
  // The sign-out tells the service; the setters after it ask nothing.
  bridge->DoLogout();
  const std::size_t before = web.requests().size();
  bridge->SetSessionID(QStringLiteral("x"));
  EXPECT_FALSE(bridge->IsSignedIn());
  bridge->SetAccountName(QStringLiteral("someone"));
  EXPECT_TRUE(bridge->IsSignedIn());
  EXPECT_EQ(web.requests().size(), before);
}

}  // namespace
}  // namespace zp::inline webpanel::test
