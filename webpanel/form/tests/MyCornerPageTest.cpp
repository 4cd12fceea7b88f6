// The My corner page in a real web view against the web stand-in: it lists
// the member's assets with their state (not another member's); Open on a
// computed asset downloads its capture and hands it to the editor to open,
// on one still being computed the page says so and downloads nothing.
#include "webpanel/IJsInteropHost.h"
#include "webpanel/form/fcBrowser.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

#include <functional>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using standin::WebFault;

class CornerHost : public IJsInteropHost {
public:
  QStringList ShotThumbnailPaths(int) override { return {}; }
  // Saves the open capture as `project` when one is set.
  bool SaveProject(const QString& path) override {
    QFile f(path);
    return !project.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(project) == project.size();
  }
  void OpenProject(const QString& path) override { opened << path; }
  QString ChooseProjectSaveFile(const QString&) override { return saveAs; }
  QString GetDownloadId() override { return parent; }
  void SetDownloadId(const QString& assetId) override { parent = assetId; }
  QString GetResultFolder() override { return {}; }
  bool ExportSceneMeshObj(const QString&) override { return false; }
  QStringList opened;
  QString parent;
  QString saveAs;  // what the save dialog gives
  QByteArray project;
};

class MyCornerPageTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    const QString pages = programFolder() + QStringLiteral("/Marketplace/display/en-US");
    ASSERT_TRUE(QDir().mkpath(pages));
    for (const char* name : {"mycorner.html", "panel.js"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(DN_PANEL_PAGES "/Marketplace/display/en-US/") + QLatin1String(name),
                              pages + QLatin1Char('/') + QLatin1String(name)));
  }
  void TearDown() override {
    m_browser.reset();
    BridgeFixture::TearDown();
  }

  // The page shown with the bridge ready.
  bool showMyCorner() {
    makeBridge();
    bridge->SetHost(&m_host);
    signIn();
    m_browser = std::make_unique<fcBrowser>(nullptr, programFolder(), bridge.get());
    QEventLoop loop;
    bool loaded = false;
    auto c = QObject::connect(m_browser->GetWebView(), &QWebEngineView::loadFinished, &loop, [&](bool ok) {
      loaded = ok;
      loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    m_browser->LoadUrl(
        QUrl::fromLocalFile(programFolder() + QStringLiteral("/Marketplace/display/en-US/mycorner.html")));
    loop.exec();
    QObject::disconnect(c);
    return loaded && waitFor([&] { return eval(QStringLiteral("window.jsinteropReady === true")).toBool(); });
  }

  QVariant eval(const QString& script) {
    QEventLoop loop;
    QVariant value;
    m_browser->GetWebView()->page()->runJavaScript(script, [&](const QVariant& v) {
      value = v;
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return value;
  }

  static bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QEventLoop pause;
      QTimer::singleShot(50, &pause, &QEventLoop::quit);
      pause.exec();
    }
    return true;
  }

  QString text(const QString& selector) {
    return eval(QStringLiteral("(function(){var e=document.querySelector('%1');return e?e.textContent:'';})()")
                    .arg(selector))
        .toString();
  }

  CornerHost m_host;
  std::unique_ptr<fcBrowser> m_browser;
};

TEST_F(MyCornerPageTest, ListsTheMembersAssetsAndOpenDownloadsAComputedOne) {
  web.addAsset("301", "M77", "Vase", "T302");
  web.putDownload("301_T302", "VASE-3DP");
  web.addAsset("303", "M77", "Bowl", "T304");  // still computed: nothing to download yet
  web.addAsset("305", "M99", "Not hers", "T306");
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(waitFor([&] {
    return eval(QStringLiteral("document.querySelectorAll('#assets li').length")).toInt() == 2;
  })) << text(QStringLiteral("#status")).toStdString()
      << "; listed " << web.requestsTo("/API/v1/Member/Assets").size()
      << " times; page: " << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
  EXPECT_EQ(text(QStringLiteral("#asset-301 .name")), QStringLiteral("Vase"));
  EXPECT_EQ(text(QStringLiteral("#asset-301 .state")), QStringLiteral(" (ready) "));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .name")), QStringLiteral("Bowl"));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .state")), QStringLiteral(" (being computed) "));
  EXPECT_EQ(text(QStringLiteral("#asset-305")), QString());
  // Listed by the bridge with its identity headers: the session is in no
  // address, neither of the listing nor of anything the page loaded.
  const auto listings = web.requestsTo("/API/v1/Member/Assets");
  ASSERT_FALSE(listings.empty());
  EXPECT_EQ(listings.back().header("X-Session"), kSession);
  EXPECT_EQ(listings.back().header("X-AFC"), kAppCode);
  for (const auto& request : web.requests()) {
    for (const auto& [key, value] : request.query)
      EXPECT_NE(value, kSession) << request.method << " " << request.path << " carries the session in " << key;
  }
  const QString addresses =
      eval(QStringLiteral("[location.href].concat(performance.getEntriesByType('resource').map(function (e) "
                          "{ return e.name; })).join('\\n')"))
          .toString();
  EXPECT_TRUE(addresses.contains(QStringLiteral("mycorner.html"))) << addresses.toStdString();
  EXPECT_FALSE(addresses.contains(QLatin1String(kSession))) << addresses.toStdString();

  // Open on the one still computed: the page says so, nothing is downloaded.
  eval(QStringLiteral("document.querySelector('#asset-303 .open').click()"));
  EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")).contains(QStringLiteral("still being computed")); }))
      << text(QStringLiteral("#status")).toStdString();
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
  EXPECT_TRUE(m_host.opened.isEmpty());

  // Open on the computed one: its capture is downloaded and opened, the
  // opened project carrying the asset.
  eval(QStringLiteral("document.querySelector('#asset-301 .open').click()"));
  ASSERT_TRUE(waitFor([&] { return !m_host.opened.isEmpty(); }));
  EXPECT_EQ(m_host.opened, QStringList{privateFolder() + QStringLiteral("/301/Vase.3dp")});
  EXPECT_EQ(readFile(m_host.opened[0]), "VASE-3DP");
  EXPECT_EQ(m_host.parent, QStringLiteral("301"));
  EXPECT_EQ(web.requestsTo("/Download/").back().param("id"), "301_T302");
}

// Open reached with an asset the record gives no capture file for, or whose
// record the service does not give: the page says why instead of doing
// nothing, and never blames the asset for the service's silence.
TEST_F(MyCornerPageTest, OpenWithoutACaptureFileSaysWhy) {
  struct Case {
    const char* name;
    const char* record;
    const char* said;
    bool unanswered = false;
  };
  const Case cases[] = {
      {"still computed", R"({"ASSET":{"ASSET_ID":"41","STATUS":"running","FILEFORMATS":{"FILEFORMAT":[]}}})",
       "still being computed"},
      {"failed", R"({"ASSET":{"ASSET_ID":"41","STATUS":"failed","FILEFORMATS":{"FILEFORMAT":[]}}})",
       "could not compute"},
      {"cancelled", R"({"ASSET":{"ASSET_ID":"41","STATUS":"cancelled","FILEFORMATS":{"FILEFORMAT":[]}}})",
       "stopped before it finished computing"},
      {"no file", R"({"ASSET":{"ASSET_ID":"41"}})", "no capture file"},
      {"record not given", R"({"ASSET":{"ASSET_ID":"41"}})", "did not give this asset", true},
  };
  ASSERT_TRUE(showMyCorner());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web.putAsset("41", c.record);
    if (c.unanswered) web.inject({WebFault::Kind::Status, "GET /API/v1/Asset/41", -1, 500, "{}"});
    eval(QStringLiteral("document.getElementById('status').textContent = ''"));
    eval(QStringLiteral("document.getElementById('asset').value = '41'; document.getElementById('download').click()"));
    EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")).contains(QLatin1String(c.said)); }))
        << text(QStringLiteral("#status")).toStdString();
  }
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
  EXPECT_TRUE(m_host.opened.isEmpty());
}

// A listing the service does not give is said, with its reason, instead of
// an empty account ("No assets yet." stays hidden).
TEST_F(MyCornerPageTest, AFailedListingSaysWhy) {
  struct Case {
    const char* name;
    WebFault fault;
    const char* said;
  };
  const std::string listing = "GET /API/v1/Member/Assets";
  const Case cases[] = {
      {"server error", {WebFault::Kind::Status, listing, -1, 500, "{}"}, "an error (HTTP 500)"},
      {"refused", {WebFault::Kind::Status, listing, -1, 401, "{}"}, "refused the request"},
      {"unreadable", {WebFault::Kind::Status, listing, -1, 200, "<html>maintenance</html>"}, "could not be read"},
      {"no answer", {WebFault::Kind::Drop, listing, -1, 0, ""}, "did not answer"},
  };
  web.addAsset("301", "M77", "Vase", "T302");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_browser.reset();
    web.inject(c.fault);
    ASSERT_TRUE(showMyCorner());
    EXPECT_TRUE(waitFor([&] { return !text(QStringLiteral("#listing")).isEmpty(); }))
        << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
    const QString said = text(QStringLiteral("#listing"));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Your assets could not be listed: "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
    EXPECT_FALSE(eval(QStringLiteral("document.getElementById('listing').hidden")).toBool());
    EXPECT_TRUE(eval(QStringLiteral("document.getElementById('noassets').hidden")).toBool());
    web.clearFaults();
  }
  // Listed again once the service gives the list: the reason goes.
  m_browser.reset();
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(
      waitFor([&] { return eval(QStringLiteral("document.querySelectorAll('#assets li').length")).toInt() == 1; }));
  EXPECT_TRUE(eval(QStringLiteral("document.getElementById('listing').hidden")).toBool());
}

// A job that ends while the page says that its capture is still being
// computed: the client's end-of-job notice lists the assets again at once,
// the asset shows its new state and the status line says it is ready.
TEST_F(MyCornerPageTest, AJobsEndShowsTheCapturesNewStateAtOnce) {
  web.addAsset("303", "M77", "Bowl", "T304");
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(
      waitFor([&] { return text(QStringLiteral("#asset-303 .state")) == QStringLiteral(" (being computed) "); }));
  // The page's own relisting while a capture is computed is held back: only
  // the end-of-job notice lists again.
  eval(QStringLiteral("window.setTimeout = function () { return 0; }"));
  eval(QStringLiteral("document.querySelector('#asset-303 .open').click()"));
  ASSERT_TRUE(
      waitFor([&] { return text(QStringLiteral("#status")).contains(QStringLiteral("still being computed")); }));

  // The job ends: the asset's capture can be downloaded, and the client's
  // poll of the job learns that it is done.
  web.putDownload("303_T304", "BOWL-3DP");
  web.setProgressScript({{"DONE", "100"}});
  QString progress;
  EXPECT_EQ(bridge->GetTaveloreProgress(QStringLiteral("T304"), progress), QStringLiteral("DONE"));
  EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#asset-303 .state")) == QStringLiteral(" (ready) "); }))
      << "listed " << web.requestsTo("/API/v1/Member/Assets").size() << " times";
  EXPECT_TRUE(waitFor([&] {
    return text(QStringLiteral("#status")) == QStringLiteral("Bowl is ready: press its Open to open it.");
  })) << text(QStringLiteral("#status")).toStdString();
}

// The processing client's poll ends a job on its end word in any case, so the
// page is told of the end in any case too; a running message tells it nothing.
TEST_F(MyCornerPageTest, AJobsEndIsToldToThePageWhateverTheCaseOfItsWord) {
  web.addAsset("303", "M77", "Bowl", "T304");
  ASSERT_TRUE(showMyCorner());
  eval(QStringLiteral("window.endsTold = 0; window.panelJobEnded = function () { ++window.endsTold; };"));
  const struct {
    const char* message;
    bool ends;
  } cases[] = {
      {"done", true}, {"Done", true},        {"error", true},      {"Issue", true},
      {"DONE", true}, {"processing", false}, {"PREPARING", false}, {"Analyzing Project Data", false},
  };
  int told = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    web.setProgressScript({{c.message, "50"}});
    QString progress;
    EXPECT_EQ(bridge->GetTaveloreProgress(QStringLiteral("T304"), progress), QString::fromLatin1(c.message));
    if (c.ends) ++told;
    // Run after the bridge's notice on the same page, so it sees it.
    EXPECT_EQ(eval(QStringLiteral("window.endsTold")).toInt(), told);
  }
}

// Signed out, by the user or because the service ended the session: the
// account line says so and the member's assets leave the page. A listing
// refused because the service ended the session says so beside the signed-out
// line, never beside the member's name.
TEST_F(MyCornerPageTest, ASignOutTakesTheAssetsOffThePage) {
  web.addAsset("301", "M77", "Vase", "T302");
  web.putDownload("301_T302", "VASE-3DP");
  const auto listed = [&] { return eval(QStringLiteral("document.querySelectorAll('#assets li').length")).toInt(); };
  const auto shown = [&](const char* id) {
    return !eval(QStringLiteral("document.getElementById('%1').hidden").arg(QLatin1String(id))).toBool();
  };
  // The service ends the session while the page is open: the next listing
  // finds it ended.
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(waitFor([&] { return listed() == 1; }));
  bridge->SetSessionID(QStringLiteral("sess-the-service-ended"));
  eval(QStringLiteral("panelListAssets()"));
  EXPECT_TRUE(waitFor([&] { return listed() == 0 && shown("signedout"); }))
      << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
  EXPECT_FALSE(shown("signedin"));
  EXPECT_FALSE(bridge->IsSignedIn());

  // Sign out pressed.
  m_browser.reset();
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(waitFor([&] { return listed() == 1; }));
  eval(QStringLiteral("document.getElementById('signout').click()"));
  EXPECT_TRUE(waitFor([&] { return listed() == 0 && shown("signedout"); }));
  EXPECT_FALSE(shown("signedin"));
  EXPECT_FALSE(shown("noassets"));
}

// A service out of reach is said on the page at once, not only in the
// greyed controls' tooltips.
TEST_F(MyCornerPageTest, AServiceOutOfReachIsSaid) {
  ASSERT_TRUE(showMyCorner());
  web.stop();
  eval(QStringLiteral("panelStatus(''); panelShowAccount()"));
  EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")).contains(QStringLiteral("cannot be reached")); }))
      << text(QStringLiteral("#status")).toStdString();
}

// A job the client stopped following because the session or the tavelore is
// gone at the service: the page says why and what to do.
TEST_F(MyCornerPageTest, AJobTheServiceForgotIsToldWithWhatToDo) {
  ASSERT_TRUE(showMyCorner());
  const struct {
    const char* end;
    const char* said;
  } cases[] = {{"SESSION_ENDED", "Sign in again"}, {"UNKNOWN", "no longer knows a capture"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    eval(QStringLiteral("document.getElementById('status').textContent = ''"));
    bridge->TellJobEnded(QString::fromLatin1(c.end));
    EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")).contains(QLatin1String(c.said)); }))
        << text(QStringLiteral("#status")).toStdString();
    EXPECT_TRUE(text(QStringLiteral("#status")).contains(QStringLiteral("Create Project")));
  }
}

// A capture published from the panel is listed ready, and the page does not
// list the assets again and again as for one being computed; its Open opens
// the project published.
TEST_F(MyCornerPageTest, APublishedCaptureIsListedReadyAndOpens) {
  web.setCategory("12", "Art");
  m_host.project = "JUG-3DP";
  ASSERT_TRUE(showMyCorner());
  eval(QStringLiteral("window.jsinterop.FennicAPIPublish('Jug', '', '12', 'Blue', 'pot', '0')"));
  ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("#status")) == QStringLiteral("Published."); }))
      << text(QStringLiteral("#status")).toStdString();
  // Back on My corner, as the user goes there to see it.
  m_browser.reset();
  ASSERT_TRUE(showMyCorner());
  const auto state = [&] {
    return eval(QStringLiteral("(function(){var e=document.querySelector('#assets li');"
                               "return e?e.dataset.state+' '+e.querySelector('.state').textContent:'';})()"))
        .toString();
  };
  ASSERT_TRUE(waitFor([&] { return state() == QStringLiteral("done  (ready) "); })) << state().toStdString();
  EXPECT_TRUE(eval(QStringLiteral("panelListTimer === null")).toBool());
  eval(QStringLiteral("document.querySelector('#assets li .open').click()"));
  ASSERT_TRUE(waitFor([&] { return !m_host.opened.isEmpty(); }));
  EXPECT_EQ(readFile(m_host.opened[0]), "JUG-3DP");
}

// Delete of an asset named in the field: the member's own goes from the list
// at once (none of them being computed, the page would not list again by
// itself); another member's, or one the service does not know, is said not
// deleted and the list stays as it was.
TEST_F(MyCornerPageTest, DeleteTakesTheDeletedAssetOffTheList) {
  web.addAsset("301", "M77", "Vase", "T302");
  web.putDownload("301_T302", "VASE-3DP");
  web.addAsset("303", "M77", "Bowl", "T304");
  web.putDownload("303_T304", "BOWL-3DP");
  web.addAsset("305", "M99", "Not hers", "T306");
  ASSERT_TRUE(showMyCorner());
  const auto listed = [&] {
    return eval(QStringLiteral("Array.from(document.querySelectorAll('#assets li')).map(function (e) {"
                               "  return e.id; }).join(',')"))
        .toString();
  };
  ASSERT_TRUE(waitFor([&] { return listed() == QStringLiteral("asset-301,asset-303"); })) << listed().toStdString();
  const struct {
    const char* asset;
    const char* said;
    const char* left;
  } cases[] = {
      {"305", "The asset could not be deleted.", "asset-301,asset-303"},
      {"999", "The asset could not be deleted.", "asset-301,asset-303"},
      {"", "Choose one of your assets in the list first.", "asset-301,asset-303"},
      {"303", "Deleted.", "asset-301"},
      {"303", "The asset could not be deleted.", "asset-301"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asset);
    eval(QStringLiteral("document.getElementById('status').textContent = ''"));
    eval(QStringLiteral("document.getElementById('asset').value = '%1'; document.getElementById('delete').click()")
             .arg(QLatin1String(c.asset)));
    // Delete asks first; "Delete it" deletes.
    if (*c.asset) {
      EXPECT_FALSE(eval(QStringLiteral("document.getElementById('confirm-delete').hidden")).toBool());
      eval(QStringLiteral("document.getElementById('delete-yes').click()"));
    }
    EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")) == QLatin1String(c.said); }))
        << text(QStringLiteral("#status")).toStdString();
    EXPECT_TRUE(waitFor([&] { return listed() == QLatin1String(c.left); })) << listed().toStdString();
  }
}

// Two assets of one name are told apart on the page by their id, date and
// published mark; Save as and Delete act on the row chosen, never on an id
// typed in. Without a chosen row each says so; Delete asks first and "Keep
// it" deletes nothing; Save as writes the capture under the name chosen with
// its .3dp and says so, the earlier error gone.
TEST_F(MyCornerPageTest, RowsAreToldApartAndChosenForSaveAsAndDelete) {
  web.addAsset("301", "M77", "Bars orbit", "T302");
  web.putDownload("301_T302", "FIRST-3DP");
  web.addAsset("303", "M77", "Bars orbit", "T304");
  web.putDownload("303_T304", "SECOND-3DP");
  // The listing as the service gives it, with the fields the page shows.
  web.inject({WebFault::Kind::Status, "GET /API/v1/Member/Assets", -1, 200,
              R"({"ASSETS":[{"ASSET_ID":"301","ASSET_NAME":"Bars orbit","STATUS":"done",)"
              R"("DATE":"2027-01-01T18:48:35.000Z","PUBLISHED":true},)"
              R"({"ASSET_ID":"303","ASSET_NAME":"Bars orbit","STATUS":"done",)"
              R"("DATE":"2027-01-01T19:02:10.000Z","PUBLISHED":false}]})"});
  ASSERT_TRUE(showMyCorner());
  ASSERT_TRUE(
      waitFor([&] { return eval(QStringLiteral("document.querySelectorAll('#assets li').length")).toInt() == 2; }));
  EXPECT_EQ(text(QStringLiteral("#asset-301 .id")), QStringLiteral("id 301"));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .id")), QStringLiteral("id 303"));
  EXPECT_EQ(text(QStringLiteral("#asset-301 .published")), QStringLiteral("published"));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .published")), QStringLiteral("not published"));
  // The time in the page's own zone, to the minute: the two rows differ.
  const QString first = text(QStringLiteral("#asset-301 .date")), second = text(QStringLiteral("#asset-303 .date"));
  EXPECT_TRUE(first.startsWith(QStringLiteral("2027-01-0"))) << first.toStdString();
  EXPECT_EQ(first.size(), 16) << first.toStdString();
  EXPECT_NE(first, second);

  // Nothing chosen: each says so and nothing is asked of the service.
  const auto deletions = [&] { return web.requestsTo("/Pindle/v1/DeleteAsset").size(); };
  for (const char* button : {"saveas", "delete", "download"}) {
    SCOPED_TRACE(button);
    eval(QStringLiteral("document.getElementById('status').textContent = ''"));
    eval(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(button)));
    EXPECT_TRUE(waitFor([&] {
      return text(QStringLiteral("#status")) == QStringLiteral("Choose one of your assets in the list first.");
    })) << text(QStringLiteral("#status")).toStdString();
  }
  EXPECT_EQ(deletions(), 0u);
  EXPECT_TRUE(web.requestsTo("/Download/").empty());

  // The second row chosen; Delete asks, naming it, and "Keep it" keeps it.
  eval(QStringLiteral("document.querySelector('#asset-303 input.choose').click()"));
  EXPECT_EQ(text(QStringLiteral("#chosen")), QStringLiteral("Bars orbit (id 303)"));
  eval(QStringLiteral("document.getElementById('delete').click()"));
  EXPECT_FALSE(eval(QStringLiteral("document.getElementById('confirm-delete').hidden")).toBool());
  EXPECT_TRUE(text(QStringLiteral("#confirm-delete-text")).contains(QStringLiteral("Bars orbit (id 303)")));
  eval(QStringLiteral("document.getElementById('delete-no').click()"));
  EXPECT_TRUE(eval(QStringLiteral("document.getElementById('confirm-delete').hidden")).toBool());
  EXPECT_EQ(text(QStringLiteral("#status")), QStringLiteral("Nothing was deleted."));
  EXPECT_EQ(deletions(), 0u);

  // Save as after an error: the chosen row's capture goes to the name given,
  // with .3dp, and the page says so.
  const QString folder = privateFolder() + QStringLiteral("/saved");
  ASSERT_TRUE(QDir().mkpath(folder));
  m_host.saveAs = folder + QStringLiteral("/four_copy");
  eval(QStringLiteral("document.getElementById('status').textContent = 'The service has no asset of this id.'"));
  eval(QStringLiteral("document.getElementById('saveas').click()"));
  EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")) == QStringLiteral("The capture was saved."); }))
      << text(QStringLiteral("#status")).toStdString();
  EXPECT_EQ(readFile(folder + QStringLiteral("/four_copy.3dp")), "SECOND-3DP");
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/four_copy")));
  EXPECT_TRUE(m_host.opened.isEmpty());
}

// A publish refused because the service ended the session says so, with the
// reason the service gave, after "Publishing failed.".
TEST_F(MyCornerPageTest, APublishRefusedForAnEndedSessionSaysTheServicesReason) {
  m_host.project = "JUG-3DP";
  ASSERT_TRUE(showMyCorner());
  bridge->SetSessionID(QStringLiteral("sess-the-service-ended"));
  eval(QStringLiteral("window.jsinterop.FennicAPIPublish('Jug', '', '920258', 'Blue', 'pot', '0')"));
  EXPECT_TRUE(waitFor([&] {
    return text(QStringLiteral("#status")).startsWith(QStringLiteral("Publishing failed. "));
  })) << text(QStringLiteral("#status")).toStdString();
  const QString said = text(QStringLiteral("#status"));
  EXPECT_TRUE(said.contains(QStringLiteral("The service ended your sign-in (unknown session: sign in)")))
      << said.toStdString();
  EXPECT_FALSE(bridge->IsSignedIn());
}

// A publish the service refuses for a limit of the member's says the
// service's reason after "Publishing failed.".
TEST_F(MyCornerPageTest, APublishRefusedForAMembersLimitSaysTheServicesReason) {
  m_host.project = "JUG-3DP";
  ASSERT_TRUE(showMyCorner());
  standin::MemberLimits limits;
  limits.assets = 0;
  web.setMemberLimits(limits);
  eval(QStringLiteral("window.jsinterop.FennicAPIPublish('Jug', '', '920258', 'Blue', 'pot', '0')"));
  EXPECT_TRUE(waitFor([&] {
    return text(QStringLiteral("#status")).startsWith(QStringLiteral("Publishing failed. "));
  })) << text(QStringLiteral("#status")).toStdString();
  EXPECT_EQ(text(QStringLiteral("#status")).toStdString(),
            "Publishing failed. The service refused it: you hold 0 assets, the most a member may hold at this "
            "service: delete some first.");
  EXPECT_TRUE(bridge->IsSignedIn());
}

}  // namespace
}  // namespace zp::webpanel::test
