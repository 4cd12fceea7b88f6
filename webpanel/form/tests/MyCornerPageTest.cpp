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

namespace zp::webpanel::test {
namespace {

class CornerHost : public IJsInteropHost {
public:
  QStringList ShotThumbnailPaths(int) override { return {}; }
  bool SaveProject(const QString&) override { return false; }
  void OpenProject(const QString& path) override { opened << path; }
  QString ChooseProjectSaveFile(const QString&) override { return {}; }
  QString GetParentAssetId() override { return parent; }
  void SetParentAssetId(const QString& assetId) override { parent = assetId; }
  QString GetMeshFolder() override { return {}; }
  bool ExportSceneMeshObj(const QString&) override { return false; }
  QStringList opened;
  QString parent;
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
      << "; listed " << web.requestsTo("GetMyAssets").size()
      << " times; page: " << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
  EXPECT_EQ(text(QStringLiteral("#asset-301 .name")), QStringLiteral("Vase"));
  EXPECT_EQ(text(QStringLiteral("#asset-301 .state")), QStringLiteral(" (ready) "));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .name")), QStringLiteral("Bowl"));
  EXPECT_EQ(text(QStringLiteral("#asset-303 .state")), QStringLiteral(" (being computed) "));
  EXPECT_EQ(text(QStringLiteral("#asset-305")), QString());
  const auto listings = web.requestsTo("/Pindle/v1/GetMyAssets");
  ASSERT_FALSE(listings.empty());
  EXPECT_EQ(listings.back().param("session"), kSession);
  EXPECT_EQ(listings.back().param("afc"), kAppCode);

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

// Open reached with an asset the record gives no capture file for: the page
// says why instead of doing nothing.
TEST_F(MyCornerPageTest, OpenWithoutACaptureFileSaysWhy) {
  struct Case {
    const char* name;
    const char* record;
    const char* said;
  };
  const Case cases[] = {
      {"still computed", R"({"ASSET":{"ASSET_ID":"41","STATUS":"running","FILEFORMATS":{"FILEFORMAT":[]}}})",
       "still being computed"},
      {"failed", R"({"ASSET":{"ASSET_ID":"41","STATUS":"failed","FILEFORMATS":{"FILEFORMAT":[]}}})",
       "could not compute"},
      {"no file", R"({"ASSET":{"ASSET_ID":"41"}})", "no capture file"},
  };
  ASSERT_TRUE(showMyCorner());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web.putAsset("41", c.record);
    eval(QStringLiteral("document.getElementById('status').textContent = ''"));
    eval(QStringLiteral("document.getElementById('asset').value = '41'; document.getElementById('download').click()"));
    EXPECT_TRUE(waitFor([&] { return text(QStringLiteral("#status")).contains(QLatin1String(c.said)); }))
        << text(QStringLiteral("#status")).toStdString();
  }
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
  EXPECT_TRUE(m_host.opened.isEmpty());
}

}  // namespace
}  // namespace zp::webpanel::test
