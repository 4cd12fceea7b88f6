// The web panel form in a real web view: local pages reach the bridge through
// window.jsinterop, pages of other origins do not, publishing from a page
// drives the stand-in, and the bridge's page calls reach the page.
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/IJsInteropHost.h"
#include "webpanel/form/fcBrowser.h"
#include "webpanel/tests/BridgeFixture.h"
#include "webpanel/tests/StubJsInteropHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <functional>
#include <memory>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

class PageHost : public StubJsInteropHost {
public:
  QStringList ShotThumbnailPaths(int maxCount) override { return maxCount < 0 ? thumbs : thumbs.mid(0, maxCount); }
  bool SaveProject(const QString& path) override {
    if (whileSaving) whileSaving();
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("PROJECT") == 7;
  }
  QStringList thumbs;
  // Run inside each save of the project copy (as a request's loop would).
  std::function<void()> whileSaving;
};

// A local test page: records the page functions the client calls.
const char kProbePage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.states = []; window.messages = [];
function ShowProgressBar() { window.states.push('show'); }
function HideProgressBar() { window.states.push('hide'); }
function UpdateUploadDialog(s) { window.states.push(s); }
function HandleMessage(m) { window.messages.push(m); }
</script></head><body>probe</body></html>)";

class WebPanelFormTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    const QString pages = programFolder() + QStringLiteral("/Marketplace/display/en-US");
    ASSERT_TRUE(QDir().mkpath(pages));
    for (const char* name : {"content_home.html", "mycorner.html", "panel.js"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(DN_PANEL_PAGES "/Marketplace/display/en-US/") + QLatin1String(name),
                              pages + QLatin1Char('/') + QLatin1String(name)));
    writeFile(pages + QStringLiteral("/probe.html"), kProbePage);
    web.putFile("foreign.html", kProbePage);
  }
  void TearDown() override {
    browser.reset();
    BridgeFixture::TearDown();
  }

  fcBrowser& open() {
    makeBridge();
    bridge->SetHost(&host);
    bridge->SetCaptureNameSource([this] { return m_captureName; });
    browser = std::make_unique<fcBrowser>(nullptr, programFolder(), bridge.get());
    return *browser;
  }

  QUrl localPage(const char* name) const {
    return QUrl::fromLocalFile(programFolder() + QStringLiteral("/Marketplace/display/en-US/") + QLatin1String(name));
  }

  // Loads url and waits for the load to finish.
  // A navigation still under way (one a sign-in started) ends as failed
  // when this load replaces it: the load is then made again.
  bool load(const QUrl& url) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      QEventLoop loop;
      bool ok = false;
      auto c = QObject::connect(browser->GetWebView(), &QWebEngineView::loadFinished, &loop, [&](bool result) {
        ok = result;
        loop.quit();
      });
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      browser->LoadUrl(url);
      loop.exec();
      QObject::disconnect(c);
      if (ok) return true;
    }
    return false;
  }

  // The value of a script in the page shown (test side, not through the panel).
  QVariant eval(const QString& script) {
    QEventLoop loop;
    QVariant value;
    browser->GetWebView()->page()->runJavaScript(script, [&](const QVariant& v) {
      value = v;
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return value;
  }

  // Waits until the script is true in the page.
  bool waitFor(const QString& script, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      if (eval(script).toBool()) return true;
      QEventLoop pause;
      QTimer::singleShot(50, &pause, &QEventLoop::quit);
      pause.exec();
    }
    return false;
  }

  bool bridgeReady() { return waitFor(QStringLiteral("window.jsinteropReady === true")); }

  // My corner's avatar chosen: the picture made in the test's folder, the
  // picture dialog answered as the user answers it, until the page names it.
  void chooseAvatar() {
    const QString picture = folder.path() + QStringLiteral("/face.jpg");
    writeFile(picture, "PICTURE");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      // Typed into the file name field (selectFile leaves a focused field as
      // it is); queued, so that the dialog's own event loop takes it.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setText(picture);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    answer.start(50);
    eval(QStringLiteral("document.getElementById('account-avatar').click()"));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('account-avatar-name').textContent === 'face.jpg'")));
  }

  PageHost host;
  QString m_captureName;  // the open capture's name, as the program gives it
  std::unique_ptr<fcBrowser> browser;
};

TEST_F(WebPanelFormTest, LocalPageGetsTheBridgeWithSynchronousGettersAndPromises) {
  open();
  host.thumbs = {QStringLiteral("/t/a.png"), QStringLiteral("/t/b.png")};
  ASSERT_TRUE(load(localPage("probe.html")));
  ASSERT_TRUE(bridgeReady());
  EXPECT_EQ(eval(QStringLiteral("jsinterop.AFC()")).toString(), QString::fromLatin1(kAppCode));
  EXPECT_EQ(eval(QStringLiteral("jsinterop.IsSignedIn()")).toBool(), false);
  EXPECT_EQ(eval(QStringLiteral("jsinterop.IsConnectedToInternet()")).toBool(), true);
  // Only the published members: nothing of the bridge's client side.
  EXPECT_EQ(eval(QStringLiteral("typeof jsinterop.GetSiteKey + typeof jsinterop.HttpGet")).toString(),
            QStringLiteral("undefinedundefined"));
  // Setters update the page's cache at once and reach the bridge.
  EXPECT_EQ(eval(QStringLiteral("jsinterop.SetAccountName('Ann'); jsinterop.AccountName()")).toString(),
            QStringLiteral("Ann"));
  const QDeadlineTimer deadline(10000);
  while (bridge->AccountName() != u"Ann" && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(bridge->AccountName(), QStringLiteral("Ann"));
  // The client's own changes reach the cache.
  bridge->SetAccountEmail(QStringLiteral("ann@example.org"));
  EXPECT_TRUE(waitFor(QStringLiteral("jsinterop.GetAccountEmail() === 'ann@example.org'")));
  // Queries answer through promises.
  eval(QStringLiteral("jsinterop.GetShotsFilePaths().then(function (p) { window.paths = p; })"));
  EXPECT_TRUE(waitFor(QStringLiteral("window.paths === '/t/a.png;/t/b.png;'")));
  eval(QStringLiteral("jsinterop.GetInternetStatus().then(function (v) { window.online = v; })"));
  EXPECT_TRUE(waitFor(QStringLiteral("window.online === true")));
}

TEST_F(WebPanelFormTest, PublishingFromThePageReportsStartedThenDone) {
  open();
  signIn();
  ASSERT_TRUE(load(localPage("probe.html")));
  ASSERT_TRUE(bridgeReady());
  // Actions return at once: the publish runs after the call has returned.
  EXPECT_EQ(eval(QStringLiteral("jsinterop.FennicAPIPublish('Mill', '', '920258', 'd', 't')")).toString(), QString());
  ASSERT_TRUE(
      waitFor(QStringLiteral("window.states.indexOf('done') >= 0 || window.states.indexOf('failed') >= 0"), 60000));
  EXPECT_EQ(eval(QStringLiteral("window.states.join(',')")).toString(), QStringLiteral("show,started,done"));
  EXPECT_EQ(web.requestsTo("CreateAsset").size(), 1u);
  EXPECT_EQ(web.requestsTo("PublishAsset").back().param("gallery"), "true");  // the five-argument form
  EXPECT_EQ(web.requestsTo("UpdateAssetMetadata").size(), 1u);
}

// One Publish click gives one asset and "Published.": a second click while
// the publish runs (the publish form filled again meanwhile), which reaches
// the client once the first has returned, starts nothing.
TEST_F(WebPanelFormTest, ASecondPublishClickWhilePublishingStartsNothing) {
  open();
  signIn();
  m_captureName = QStringLiteral("Vase");
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('name').value === 'Vase'")));
  int saves = 0;
  host.whileSaving = [&] {
    if (++saves > 1) return;
    bridge->CaptureDetailsChanged();
    browser->RunJavaScript(QStringLiteral("document.getElementById('publish').click();"));
  };
  eval(QStringLiteral("document.getElementById('publish').click();"));
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('status').textContent === 'Published.'"), 60000))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  // The channel answers in order: anything the second click sent came first.
  eval(QStringLiteral("jsinterop.CaptureName().then(function () { window.answered = true; });"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.answered === true")));
  host.whileSaving = nullptr;
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(web.requestsTo("CreateAsset").size(), 1u);
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('status').textContent")).toString(),
            QStringLiteral("Published."));
  // Once it has ended, Publish publishes again.
  eval(
      QStringLiteral("document.getElementById('publish').click();"
                     "jsinterop.CaptureName().then(function () { window.answeredAgain = true; });"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.answeredAgain === true"), 60000));
  EXPECT_EQ(web.requestsTo("CreateAsset").size(), 2u);
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('status').textContent")).toString(),
            QStringLiteral("Published."));
}

// The pages' account line and Publish follow the sign-in: signed out (and
// offline) the line says so, never "Signed in as" without a name, and
// Publish is greyed with its reason; signed in, Publish is offered. Offline,
// Sign in and My corner's Open, Save as and Delete are greyed with their
// reasons too, and Sign in says its reason at once when clicked.
TEST_F(WebPanelFormTest, TheAccountLineAndPublishFollowTheSignIn) {
  struct Case {
    const char* name;
    bool signedIn;
    bool online;
    QString line;     // the account line as shown
    QString tooltip;  // Publish's; empty: Publish enabled
  };
  const Case cases[] = {
      {"signed out", false, true, QStringLiteral("Not signed in. Sign in"),
       QStringLiteral("Publishing goes through the service: sign in first.")},
      {"offline", false, false, QStringLiteral("Not signed in. Sign in"),
       QStringLiteral("Offline: publishing needs the service, which cannot be reached.")},
      {"signed in", true, true, QStringLiteral("Signed in as Ann O'Brien Sign out"), QString()},
  };
  const QString signInOffline = QStringLiteral("Offline: signing in needs the service, which cannot be reached.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser.reset();
    open();
    CjsInternetStatus::SetOverride(c.online);
    if (c.signedIn) ASSERT_NO_FATAL_FAILURE(signIn());
    for (const char* page : {"content_home.html", "mycorner.html"}) {
      SCOPED_TRACE(page);
      ASSERT_TRUE(load(localPage(page)));
      ASSERT_TRUE(bridgeReady());
      const QString line = QStringLiteral("document.getElementById('member').parentNode.parentNode.innerText");
      ASSERT_TRUE(
          waitFor(line + QStringLiteral(" === ") +
                  QStringLiteral("'%1'").arg(QString(c.line).replace(QLatin1Char('\''), QStringLiteral("\\'")))))
          << eval(line).toString().toStdString();
      const QString signInTitle = c.online ? QString() : signInOffline;
      EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('signin').title === '%1'").arg(signInTitle)))
          << eval(QStringLiteral("document.getElementById('signin').title")).toString().toStdString();
      EXPECT_EQ(eval(QStringLiteral("document.getElementById('signin').classList.contains('unavailable')")).toBool(),
                !c.online);
      if (!c.online) {
        eval(QStringLiteral("document.getElementById('signin').click()"));
        EXPECT_TRUE(
            waitFor(QStringLiteral("document.getElementById('status').textContent === '%1'").arg(signInOffline)))
            << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
      }
      if (QString::fromLatin1(page) == QLatin1String("mycorner.html")) {
        for (const char* button : {"download", "saveas", "delete"}) {
          SCOPED_TRACE(button);
          const QString element = QStringLiteral("document.getElementById('%1')").arg(QLatin1String(button));
          EXPECT_EQ(eval(element + QStringLiteral(".disabled")).toBool(), !c.online);
          EXPECT_EQ(eval(element + QStringLiteral(".title")).toString().startsWith(QStringLiteral("Offline: ")),
                    !c.online);
        }
        continue;
      }
      EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('publish').title === '%1'").arg(c.tooltip)))
          << eval(QStringLiteral("document.getElementById('publish').title")).toString().toStdString();
      EXPECT_EQ(eval(QStringLiteral("document.getElementById('publish').disabled")).toBool(), !c.signedIn);
    }
  }
  CjsInternetStatus::SetOverride(std::nullopt);
}

TEST_F(WebPanelFormTest, PricedDownloadShowsTheMessageInThePage) {
  open();
  signIn();
  web.putAsset("78", R"({"ASSET":{"ASSET_ID":"78","ASSET_NAME":"Paid","PRICE":"0.99",)"
                     R"("FILEFORMATS":{"FILEFORMAT":[{"NAME":"3dp","FILEID":"F2"}]}}})");
  ASSERT_TRUE(load(localPage("probe.html")));
  ASSERT_TRUE(bridgeReady());
  eval(QStringLiteral("jsinterop.DownloadMyFile('78')"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.states.indexOf('hide') >= 0")));
  EXPECT_EQ(eval(QStringLiteral("window.messages.join(',')")).toString(), QStringLiteral("msgNotFreeAsset"));
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
}

TEST_F(WebPanelFormTest, NavigatingToAnotherLocalPageHasTheBridgeAgain) {
  open();
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  QEventLoop loop;
  auto c = QObject::connect(browser->GetWebView(), &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  eval(QStringLiteral("jsinterop.NavigateTo(1)"));
  loop.exec();
  QObject::disconnect(c);
  EXPECT_TRUE(browser->GetWebView()->url().path().endsWith(QStringLiteral("/mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  EXPECT_EQ(eval(QStringLiteral("typeof jsinterop.DownloadMyFile")).toString(), QStringLiteral("function"));
}

TEST_F(WebPanelFormTest, PageOfAnotherOriginHasNoBridge) {
  open();
  const QUrl foreign(QString::fromStdString(web.base()) + QStringLiteral("/files/foreign.html"));
  ASSERT_TRUE(load(foreign));
  EXPECT_EQ(eval(QStringLiteral("document.body.textContent")).toString(), QStringLiteral("probe"));
  // Give a channel, were there one, the time to come up.
  QEventLoop pause;
  QTimer::singleShot(1500, &pause, &QEventLoop::quit);
  pause.exec();
  EXPECT_EQ(eval(QStringLiteral("typeof window.jsinterop")).toString(), QStringLiteral("undefined"));
  // Going round the script to the channel itself reaches nothing either.
  eval(
      QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) { var o = c.objects.jsinteropFacade;"
                     " window.afc = o.AFC; o.AccountName = 'Mallory'; o.NavigateTo(1); })"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.afc !== undefined")));
  EXPECT_EQ(eval(QStringLiteral("window.afc")).toString(), QString());
  // The bridge's page calls do not reach it either.
  bridge->HandleMessage(QStringLiteral("msgNotFreeAsset"));
  QTimer::singleShot(1000, &pause, &QEventLoop::quit);
  pause.exec();
  EXPECT_TRUE(bridge->AccountName().isEmpty());
  EXPECT_EQ(browser->GetWebView()->url(), foreign);
  EXPECT_EQ(eval(QStringLiteral("window.messages.length")).toInt(), 0);
  EXPECT_FALSE(browser->IsBridgeOrigin(foreign));
  EXPECT_FALSE(browser->IsBridgeOrigin(QUrl::fromLocalFile(programFolder() + QStringLiteral("/other.html"))));
  EXPECT_FALSE(
      browser->IsBridgeOrigin(QUrl::fromLocalFile(programFolder() + QStringLiteral("/Marketplace/../other.html"))));
  EXPECT_FALSE(browser->IsBridgeOrigin(QUrl(QStringLiteral("https://elsewhere.example/page.html"))));
}

// Records the addresses the panel opens in the system browser.
class BrowserRecorder : public QObject {
  Q_OBJECT
public:
  BrowserRecorder() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  ~BrowserRecorder() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  QList<QUrl> opened;
public slots:
  void open(const QUrl& url) { opened << url; }
};

// An account save whose avatar the service refuses for the bytes a
// member's uploads may hold: the page says that the account could not be
// saved and the service's reason, and no avatar is set.
TEST_F(WebPanelFormTest, AnAccountSaveRefusedForTheUploadLimitSaysTheServicesReason) {
  open();
  signIn();
  ASSERT_TRUE(load(localPage("mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  const QString save = QStringLiteral("document.getElementById('account-save')");
  ASSERT_TRUE(waitFor(save + QStringLiteral(".disabled === false")));
  standin::MemberLimits limits;
  limits.uploadBytesHeld = 3;
  web.setMemberLimits(limits);
  ASSERT_NO_FATAL_FAILURE(chooseAvatar());
  eval(QStringLiteral("document.getElementById('account-location').value = 'Paris';"));
  eval(save + QStringLiteral(".click()"));
  const QString said = QStringLiteral(
      "Your account could not be saved. The service refused it: the upload holds 7 bytes, more than the 3 a "
      "member's uploads may hold at this service.");
  EXPECT_TRUE(waitFor(
      QStringLiteral("document.getElementById('status').textContent === %1").arg(jsinterop::JsonString(said)), 60000))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  EXPECT_TRUE(web.requestsTo("/API/v1/Member/Avatar").empty());
}

// My corner's account section: greyed while signed out; signed in, Save
// sends the filled fields as the member update (the empty ones left out),
// then the chosen avatar, and the page says the account was saved. A paid
// account is said to be one; another is offered Go premium, which opens the
// subscription page.
TEST_F(WebPanelFormTest, MyCornersAccountSectionSavesTheMemberRecordAndItsAvatar) {
  open();
  ASSERT_TRUE(load(localPage("mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  const QString save = QStringLiteral("document.getElementById('account-save')");
  EXPECT_TRUE(waitFor(save + QStringLiteral(".disabled === true")));
  EXPECT_EQ(eval(save + QStringLiteral(".title")).toString(),
            QStringLiteral("Your account is saved on the service: sign in first."));
  EXPECT_TRUE(eval(QStringLiteral("document.getElementById('gopremium').hidden")).toBool());

  signIn();
  ASSERT_TRUE(load(localPage("mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(save + QStringLiteral(".disabled === false")));
  // Ann has a paid subscription.
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('premium').hidden === false")));
  EXPECT_TRUE(eval(QStringLiteral("document.getElementById('gopremium').hidden")).toBool());
  ASSERT_NO_FATAL_FAILURE(chooseAvatar());
  eval(
      QStringLiteral("document.getElementById('account-location').value = 'Paris, France';"
                     "document.getElementById('account-description').value = 'pots & jugs';"
                     "document.getElementById('account-newsletters').value = '0';"
                     "document.getElementById('account-password').value = 's3cret';"));
  eval(save + QStringLiteral(".click()"));
  ASSERT_TRUE(
      waitFor(QStringLiteral("document.getElementById('status').textContent === 'Your account was saved.'"), 60000))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  std::vector<standin::WebRequest> updates;
  for (const auto& request : web.requestsTo("/API/v1/Member"))
    if (request.method == "PUT" && request.path == "/API/v1/Member") updates.push_back(request);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].body, "password=s3cret&description=pots%20%26%20jugs&location=Paris%2C%20France&newsletters=0");
  ASSERT_EQ(web.requestsTo("/Upload/index.php").size(), 1u);
  EXPECT_NE(web.requestsTo("/Upload/index.php")[0].body.find("PICTURE"), std::string::npos);
  EXPECT_EQ(web.requestsTo("/API/v1/Member/Avatar").size(), 1u);
  // Saved: the form is empty again, the password first of all.
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('account-password').value")).toString(), QString());
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('account-avatar-name').textContent")).toString(),
            QStringLiteral("unchanged"));

  // Signed out, then in as a member without one: Go premium is offered.
  bridge->DoLogout();
  web.addMember({"sess-5b1d2e90", "secure-5b1d2e90", "Bob", "bob@example.org", "M78"});
  bridge->SetSessionID(QStringLiteral("sess-5b1d2e90"));
  bridge->SetSecureSessionID(QStringLiteral("secure-5b1d2e90"));
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  ASSERT_TRUE(load(localPage("mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('gopremium').hidden === false")));
  EXPECT_TRUE(eval(QStringLiteral("document.getElementById('premium').hidden")).toBool());
  BrowserRecorder browserPages;
  eval(QStringLiteral("document.getElementById('gopremium').click()"));
  const QDeadlineTimer deadline(10000);
  while (browserPages.opened.isEmpty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(browserPages.opened.size(), 1);
  // The browser is handed an address on this machine that sends it on to the
  // transfer, the session kept off its arguments.
  const QUrl handed = browserPages.opened[0];
  EXPECT_EQ(handed.host(), QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(handed.toString().contains(QStringLiteral("sess-5b1d2e90")));
  QNetworkAccessManager browser;
  QNetworkRequest request(handed);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(browser.get(request));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 303);
  EXPECT_TRUE(reply->rawHeader("Location").contains("/Login/Index.cfm?Action=Transfer&session=sess-5b1d2e90&"))
      << reply->rawHeader("Location").toStdString();
}

// A session the service ended (signed out on another computer) is not said
// as a sign-out here: the page says that the sign-in ended at the service.
TEST_F(WebPanelFormTest, ASessionTheServiceEndedIsNotSaidAsASignOutHere) {
  open();
  CjsInternetStatus::SetOverride(true);
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  bridge->SetSessionID(QStringLiteral("sess-the-service-ended"));
  EXPECT_FALSE(bridge->ConfirmSession());
  EXPECT_TRUE(
      waitFor(QStringLiteral("document.getElementById('status').textContent === 'Your sign-in has ended at the "
                             "service (signed out elsewhere, or unused too long): sign in again.'")))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
}

// Signing out from the page greys Publish and Update with their reason at
// once, as the page that loads signed out shows them.
TEST_F(WebPanelFormTest, SigningOutFromThePageGreysPublishAndUpdateAtOnce) {
  open();
  CjsInternetStatus::SetOverride(true);
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('publish').disabled === false")));
  eval(QStringLiteral("document.getElementById('signout').click()"));
  EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('status').textContent === 'Signed out.'")))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  EXPECT_FALSE(bridge->IsSignedIn());
  const struct {
    const char* id;
    QString reason;
  } greyed[] = {{"publish", QStringLiteral("Publishing goes through the service: sign in first.")},
                {"update", QStringLiteral("Updating an asset goes through the service: sign in first.")}};
  for (const auto& control : greyed) {
    SCOPED_TRACE(control.id);
    const QString element = QStringLiteral("document.getElementById('%1')").arg(QLatin1String(control.id));
    EXPECT_TRUE(eval(element + QStringLiteral(".disabled")).toBool());
    EXPECT_EQ(eval(element + QStringLiteral(".title")).toString(), control.reason);
  }
  CjsInternetStatus::SetOverride(std::nullopt);
}

// The home page's publish form starts with the open capture's name and the
// service's categories by name, the first chosen; Publish sends the chosen
// category's number, which the scene description names. A name the member
// typed stays when the capture's name comes later.
TEST_F(WebPanelFormTest, ThePublishFormStartsWithTheCapturesNameAndTheCategoriesByName) {
  open();
  signIn();
  web.setCategory("920264", "Containers");
  m_captureName = QStringLiteral("Vase");
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('name').value === 'Vase'")))
      << eval(QStringLiteral("document.getElementById('name').value")).toString().toStdString();
  const QString category = QStringLiteral("document.getElementById('category')");
  ASSERT_TRUE(waitFor(category + QStringLiteral(".options.length === 18")));
  EXPECT_EQ(
      eval(category + QStringLiteral(".selectedOptions[0].textContent + '=' + ") + category + QStringLiteral(".value"))
          .toString(),
      QStringLiteral("Aircraft=920258"));
  EXPECT_EQ(eval(QStringLiteral("Array.from(") + category +
                 QStringLiteral(".options).slice(4, 7).map(function (o) { return o.textContent + '=' + o.value; })"
                                ".join(',')"))
                .toString(),
            QStringLiteral("Collection=920263,Containers=920264,Electronics=920265"));

  eval(category + QStringLiteral(".value = '920264';"));
  eval(QStringLiteral("document.getElementById('publish').click();"));
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('status').textContent === 'Published.'"), 60000))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  const auto created = web.requestsTo("CreateAsset");
  ASSERT_EQ(created.size(), 1u);
  const std::string metadata = created.back().param("metadata");
  EXPECT_NE(metadata.find("\"title\":\"Vase\""), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("\"category\":\"Containers\""), std::string::npos) << metadata;
  EXPECT_EQ(web.requestsTo("GetCategoryNameForID").back().param("categoryId"), "920264");

  // Typed before the capture's name arrives: the member's name stays.
  m_captureName = QStringLiteral("Jug");
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  eval(
      QStringLiteral("document.getElementById('name').value = 'My jug'; panelFillPublishForm();"
                     "jsinterop.CaptureName().then(function () { window.nameAnswered = true; });"));
  // The channel answers in order: the form's own question was answered first.
  ASSERT_TRUE(waitFor(QStringLiteral("window.nameAnswered === true")));
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('name').value")).toString(), QStringLiteral("My jug"));
}

// The publish form starts with the category, description and tags the
// capture was created with: those given at its submission, else those of its
// asset's record at the service; what the member chose or typed stays.
TEST_F(WebPanelFormTest, ThePublishFormStartsWithTheCapturesDetails) {
  open();
  signIn();
  struct Case {
    const char* name;
    jsinterop::CaptureDetails details;
    const char* record;  // the asset record the service gives, or null
    const char* expected;
  };
  const Case cases[] = {
      {"given at the submission",
       {true, "A7", "pot, blue", "A blue pot", 920264},
       nullptr,
       "920264|A blue pot|pot, blue"},
      {"from the asset's record",
       {false, "A7", "", "", 0},
       R"({"ASSET":{"ASSET_ID":"A7","CATEGORY":"containers","DESCRIPTION":"Old jug","TAGS":"jug"}})",
       "920264|Old jug|jug"},
      {"from the record of an asset made without details",
       {false, "A7", "", "", 0},
       R"({"ASSET":{"ASSET_ID":"A7","CATEGORY":"aircraft","DESCRIPTION":"-","TAGS":"-"}})",
       "920258||"},
      {"none known", {false, "", "", "", 0}, nullptr, "920258||"},
  };
  const QString fields = QStringLiteral(
      "['category', 'description', 'tags'].map(function (id) { return document.getElementById(id).value; })"
      ".join('|')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.record) web.putAsset("A7", c.record);
    const jsinterop::CaptureDetails details = c.details;
    bridge->SetCaptureDetailsSource([details] { return details; });
    ASSERT_TRUE(load(localPage("content_home.html")));
    ASSERT_TRUE(bridgeReady());
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('category').options.length === 18")));
    eval(QStringLiteral("jsinterop.CaptureDetails().then(function () { window.detailsAnswered = true; });"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.detailsAnswered === true")));
    EXPECT_EQ(eval(fields).toString(), QLatin1String(c.expected));
  }
  // Chosen and typed before the details arrive: the member's stay.
  bridge->SetCaptureDetailsSource([] { return jsinterop::CaptureDetails{true, "A7", "pot", "A pot", 920264}; });
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('category').options.length === 18")));
  eval(
      QStringLiteral("var c = document.getElementById('category'); c.value = '920265';"
                     "c.dispatchEvent(new Event('change'));"
                     "document.getElementById('tags').value = 'mine'; panelFillCaptureDetails();"
                     "jsinterop.CaptureDetails().then(function () { window.detailsAnswered = true; });"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.detailsAnswered === true")));
  EXPECT_EQ(eval(fields).toString(), QStringLiteral("920265|A pot|mine"));
}

// Details that became known after the page first asked (the capture's
// asset kept once it opened) fill the form when the bridge says so; what
// the member typed meanwhile stays.
TEST_F(WebPanelFormTest, DetailsKnownAfterThePageAskedFillThePublishForm) {
  open();
  signIn();
  jsinterop::CaptureDetails details;
  bridge->SetCaptureDetailsSource([&details] { return details; });
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('category').options.length === 18")));
  eval(QStringLiteral("jsinterop.CaptureDetails().then(function () { window.detailsAnswered = true; });"));
  ASSERT_TRUE(waitFor(QStringLiteral("window.detailsAnswered === true")));
  const QString fields = QStringLiteral(
      "['category', 'description', 'tags'].map(function (id) { return document.getElementById(id).value; })"
      ".join('|')");
  EXPECT_EQ(eval(fields).toString(), QStringLiteral("920258||"));
  eval(QStringLiteral("document.getElementById('tags').value = 'mine';"));
  details = {true, "A7", "cube, box", "A cube", 920380};
  bridge->CaptureDetailsChanged();
  EXPECT_TRUE(waitFor(fields + QStringLiteral(" === '920380|A cube|mine'"))) << eval(fields).toString().toStdString();
}

// The home page's Update sends the publish form's fields as the update of
// the asset named, and says how it went.
TEST_F(WebPanelFormTest, TheHomePagesUpdateUpdatesTheNamedAsset) {
  open();
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  const QString update = QStringLiteral("document.getElementById('update')");
  EXPECT_TRUE(waitFor(update + QStringLiteral(".disabled === true")));
  EXPECT_EQ(eval(update + QStringLiteral(".title")).toString(),
            QStringLiteral("Updating an asset goes through the service: sign in first."));
  signIn();
  web.addAsset("A5", "M77", "Mill", "T6");
  web.addAsset("A8", "M99", "Barn", "T9");
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(update + QStringLiteral(".disabled === false")));
  // An asset the service does not hold, and another member's, are said not
  // updated, with the service's reason after it.
  eval(
      QStringLiteral("document.getElementById('name').value = 'Old mill';"
                     "document.getElementById('category').value = '920264';"
                     "document.getElementById('gallery').checked = false;"));
  for (const char* refused : {"A404", "A8"}) {
    SCOPED_TRACE(refused);
    eval(QStringLiteral("document.getElementById('status').textContent = '';"
                        "document.getElementById('update-asset').value = '%1';")
             .arg(QLatin1String(refused)));
    eval(update + QStringLiteral(".click()"));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('status').textContent === "
                                       "'The asset could not be updated. The service refused it: no such asset.'"),
                        60000))
        << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  }
  EXPECT_TRUE(web.requestsTo("PublishAsset").empty());
  const std::size_t updates = web.requestsTo("UpdateAssetMetadata").size();
  eval(QStringLiteral("document.getElementById('update-asset').value = 'A5';"));
  const std::size_t publishes = web.requestsTo("PublishAsset").size();
  eval(update + QStringLiteral(".click()"));
  ASSERT_TRUE(
      waitFor(QStringLiteral("document.getElementById('status').textContent === 'The asset was updated.'"), 60000))
      << eval(QStringLiteral("document.getElementById('status').textContent")).toString().toStdString();
  const auto metadata = web.requestsTo("UpdateAssetMetadata");
  ASSERT_EQ(metadata.size(), updates + 1);
  EXPECT_EQ(metadata.back().param("assetId"), "A5");
  EXPECT_NE(metadata.back().param("metadata").find("Old mill"), std::string::npos) << metadata.back().param("metadata");
  ASSERT_EQ(web.requestsTo("PublishAsset").size(), publishes + 1);
  EXPECT_EQ(web.requestsTo("PublishAsset").back().param("gallery"), "false");
  // Without "Replace its model" nothing but the record is sent.
  EXPECT_TRUE(web.requestsTo("CreatePindleTaveLore").empty());
  EXPECT_TRUE(web.requestsTo("CreateAsset").empty());
}

// A failed download of My corner's Open is said on the page with why it
// failed, after the page's own sentence.
TEST_F(WebPanelFormTest, MyCornerSaysWhyADownloadFailed) {
  open();
  ASSERT_TRUE(load(localPage("mycorner.html")));
  ASSERT_TRUE(bridgeReady());
  const QString status = QStringLiteral("document.getElementById('status').textContent");
  bridge->HandleMessage(QStringLiteral("msgDownloadFailed"),
                        QStringLiteral("The download failed: the service answered with the status 404."));
  EXPECT_TRUE(waitFor(status + QStringLiteral(" === 'The capture could not be downloaded from the service. The "
                                              "download failed: the service answered with the status 404.'")))
      << eval(status).toString().toStdString();
}

// Another project open in the editor: both pages drop the status line they
// showed of the former one; the home page empties its publish and update
// forms and shows the new project's photos.
TEST_F(WebPanelFormTest, AnotherProjectLeavesNothingOfTheFormerOnThePages) {
  open();
  const QString status = QStringLiteral("document.getElementById('status').textContent");
  const QString shots = QStringLiteral(
      "Array.from(document.querySelectorAll('#shots img')).map(function (i) { return i.src; }).join(',')");
  for (const char* page : {"content_home.html", "mycorner.html"}) {
    SCOPED_TRACE(page);
    const bool home = QString::fromLatin1(page) == QLatin1String("content_home.html");
    host.thumbs = {QStringLiteral("/t/old1.png"), QStringLiteral("/t/old2.png")};
    ASSERT_TRUE(load(localPage(page)));
    ASSERT_TRUE(bridgeReady());
    if (home) {
      ASSERT_TRUE(waitFor(shots + QStringLiteral(" === 'file:///t/old1.png,file:///t/old2.png'")));
      eval(
          QStringLiteral("document.getElementById('name').value = 'Old mill';"
                         "document.getElementById('category').value = '920264';"
                         "document.getElementById('description').value = 'by the river';"
                         "document.getElementById('tags').value = 'mill';"
                         "document.getElementById('gallery').checked = false;"
                         "document.getElementById('update-asset').value = 'A5';"
                         "document.getElementById('update-model').checked = true;"));
    }
    bridge->HandleMessage(QStringLiteral("msgAssetRunning"));
    ASSERT_TRUE(waitFor(status + QStringLiteral(" !== ''")));

    host.thumbs = {QStringLiteral("/t/new.png")};
    m_captureName = QStringLiteral("New mill");
    bridge->ProjectChanged();
    EXPECT_TRUE(waitFor(status + QStringLiteral(" === ''"))) << eval(status).toString().toStdString();
    if (!home) continue;
    EXPECT_TRUE(waitFor(shots + QStringLiteral(" === 'file:///t/new.png'"))) << eval(shots).toString().toStdString();
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('name').value === 'New mill'")));
    EXPECT_EQ(eval(QStringLiteral("['name', 'category', 'description', 'tags', 'update-asset'].map(function (id) {"
                                  "  return document.getElementById(id).value; }).join('|')"))
                  .toString(),
              QStringLiteral("New mill|920258|||"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('gallery').checked")).toBool(), true);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('update-model').checked")).toBool(), false);
  }
}

// The open project saved under another name: the publish form's name
// follows it while the member typed none, and the rest of the form stays;
// a name the member typed stays through the next rename.
TEST_F(WebPanelFormTest, ThePublishFormsNameFollowsTheProjectsNewName) {
  open();
  m_captureName = QStringLiteral("proj");
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  const QString name = QStringLiteral("document.getElementById('name').value");
  ASSERT_TRUE(waitFor(name + QStringLiteral(" === 'proj'")));
  eval(QStringLiteral("document.getElementById('description').value = 'by the river';"));
  m_captureName = QStringLiteral("Capture_2027_01_02_09_22_29");
  bridge->ProjectRenamed();
  EXPECT_TRUE(waitFor(name + QStringLiteral(" === 'Capture_2027_01_02_09_22_29'")))
      << eval(name).toString().toStdString();
  EXPECT_EQ(eval(QStringLiteral("document.getElementById('description').value")).toString(),
            QStringLiteral("by the river"));

  eval(QStringLiteral("document.getElementById('name').value = 'My mill';"));
  m_captureName = QStringLiteral("mill");
  bridge->ProjectRenamed();
  eval(QStringLiteral("jsinterop.CaptureName().then(function () { window.renameAnswered = true; });"));
  // The channel answers in order: the form's own question was answered first.
  ASSERT_TRUE(waitFor(QStringLiteral("window.renameAnswered === true")));
  EXPECT_EQ(eval(name).toString(), QStringLiteral("My mill"));
}

// Photos removed from the open capture: the home page's publish form shows
// the photos left and keeps what the member typed.
TEST_F(WebPanelFormTest, ACaptureChangeShowsThePhotosLeftAndKeepsTheForm) {
  open();
  const QString shots = QStringLiteral(
      "Array.from(document.querySelectorAll('#shots img')).map(function (i) { return i.src; }).join(',')");
  const QString fields = QStringLiteral(
      "['name', 'category', 'description', 'tags'].map(function (id) {"
      "  return document.getElementById(id).value; }).join('|')");
  host.thumbs = {QStringLiteral("/t/1.png"), QStringLiteral("/t/2.png"), QStringLiteral("/t/3.png"),
                 QStringLiteral("/t/4.png"), QStringLiteral("/t/5.png")};
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  ASSERT_TRUE(waitFor(shots + QStringLiteral(".split(',').length === 4"))) << eval(shots).toString().toStdString();
  eval(
      QStringLiteral("document.getElementById('name').value = 'Old mill';"
                     "document.getElementById('description').value = 'by the river';"));

  host.thumbs = {QStringLiteral("/t/1.png"), QStringLiteral("/t/3.png"), QStringLiteral("/t/4.png")};
  bridge->CaptureChanged();
  EXPECT_TRUE(waitFor(shots + QStringLiteral(" === 'file:///t/1.png,file:///t/3.png,file:///t/4.png'")))
      << eval(shots).toString().toStdString();
  EXPECT_EQ(eval(fields).toString(), QStringLiteral("Old mill|920258|by the river|"));
}

// The home page shows the capture's photos whatever the folder of their
// thumbnails is called: a name holding a character that means something in an
// address ('#', '?', '%', a blank) still names the file.
TEST_F(WebPanelFormTest, ThumbnailsInFoldersOfAnyNameAreShown) {
  open();
  host.thumbs.clear();
  for (const char* name : {"Capture #2", "what?", "100% mill", "plain"}) {
    const QString dir = folder.path() + QLatin1Char('/') + QLatin1String(name);
    ASSERT_TRUE(QDir().mkpath(dir));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/thumb.png")));
    host.thumbs << dir + QStringLiteral("/thumb.png");
  }
  ASSERT_TRUE(load(localPage("content_home.html")));
  ASSERT_TRUE(bridgeReady());
  const QString loaded = QStringLiteral(
      "Array.from(document.querySelectorAll('#shots img')).map(function (i) {"
      "  return i.complete && i.naturalWidth === 8 ? 'shown' : 'missing'; }).join(',')");
  EXPECT_TRUE(waitFor(loaded + QStringLiteral(" === 'shown,shown,shown,shown'")))
      << eval(loaded).toString().toStdString();
}

TEST_F(WebPanelFormTest, FormKeepsItsWidgetsAndTitle) {
  open();
  EXPECT_EQ(browser->objectName(), QStringLiteral("fcBrowser"));
  EXPECT_EQ(browser->GetWebView()->objectName(), QStringLiteral("webView"));
  EXPECT_EQ(browser->GetWebView()->geometry(), QRect(0, 0, 535, 981));
  browser->setWindowTitle(QStringLiteral("changed"));
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(browser.get(), &change);
  EXPECT_EQ(browser->windowTitle(), QStringLiteral("Form"));
  browser->ResizeView(300, 200);
  EXPECT_EQ(browser->GetWebView()->size(), QSize(300, 200));
  EXPECT_EQ(bridge->GetPanel(), browser.get());
  browser.reset();
  EXPECT_EQ(bridge->GetPanel(), nullptr);
}

}  // namespace
}  // namespace zp::inline webpanel::test

#include "WebPanelFormTest.moc"
