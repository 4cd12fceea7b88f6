// Publishing a capture computed by the service from the editor's web panel,
// as the program builds it: the wizard against the service program
// zp-service on 127.0.0.1 opens the computed capture in the editor, whose
// panel is the web form with its installed home page; Publish is pressed on
// that page with the mouse and the keyboard.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "editor/CfcWebPanel.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/CjsMyAssets.h"
#include "webpanel/form/fcBrowser.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

constexpr const char* kPublishEmail = "ann@example.org";
constexpr const char* kPublishPassword = "service-publish-17";
constexpr const char* kOtherEmail = "bob@example.org";

// The editor window's panel as the program's main makes it: the web form
// around the window's bridge.
std::unique_ptr<IfcWebPanel> MakeWebForm(QWidget* parent, const QString& programFolder) {
  auto* bridge = parent ? parent->findChild<jsinterop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  auto* form = new fcBrowser(parent, programFolder, bridge);
  return std::make_unique<CfcWidgetWebPanel>(
      form, [form](const QString& url) { form->LoadUrl(url); }, [form](int w, int h) { form->ResizeView(w, h); });
}

// The script's value in the page (null when it gave none in time).
QVariant Eval(QWebEnginePage* page, const QString& script) {
  auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
  page->runJavaScript(script, [answer](const QVariant& value) { *answer = {true, value}; });
  WaitFor([&] { return answer->first; }, 20000);
  return answer->second;
}

bool PageSays(QWebEnginePage* page, const QString& condition, int timeoutMs = 20000) {
  return WaitFor([&] { return Eval(page, QStringLiteral("!!(") + condition + QLatin1Char(')')).toBool(); }, timeoutMs);
}

// The member's assets the service lists, by name, each with whether it is published.
QList<QPair<QString, bool>> ListedAssets(jsinterop& bridge) {
  QList<QPair<QString, bool>> assets;
  const QJsonArray listed =
      QJsonDocument::fromJson(CjsListMyAssets(bridge).toUtf8()).object().value(QStringLiteral("ASSETS")).toArray();
  for (const QJsonValue& asset : listed)
    assets.append({asset[QStringLiteral("ASSET_NAME")].toString(), asset[QStringLiteral("PUBLISHED")].toBool()});
  return assets;
}

}  // namespace

class WizardServicePublish : public ::testing::Test {
protected:
  void TearDown() override {
    m_host.reset();
    m_boxes.reset();
    CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_started) {
      EXPECT_EQ(m_service.stop(), 0);
    }
    RestoreTemporaryFolder(m_savedTemp);
  }

  // zp-service in <test root>/<folder> (TMPDIR inside it) with the member
  // and the arguments given, the client signed in as the member, a capture
  // of three photos computed by the service and opened in the editor, whose
  // panel is the web form; the wizard, window, bridge and page are kept.
  void OpenAComputedCapture(const char* folder, const QStringList& arguments = {}) {
    m_root = TestRoot().path() + QLatin1Char('/') + QLatin1String(folder);
    QDir(m_root).removeRecursively();
    m_savedTemp = UseTemporaryFolderIn(m_root);
    ASSERT_TRUE(WriteFixtureFile(m_root + QStringLiteral("/password"), QByteArray(kPublishPassword) + "\n"));
    ASSERT_TRUE(m_service.start(BatchProgramServiceArguments(m_root + QStringLiteral("/data"), m_root, kPublishEmail)
                                    << arguments,
                                {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
        << m_service.output.toStdString() << m_service.errors.toStdString();
    m_started = true;
    PointClientAtMember(m_service, kPublishEmail, QStringLiteral("Ann"));
    UseServiceClient();
    IfcWebPanel::SetFactory(MakeWebForm);
    m_wizard = QuietTestWizard();
    ASSERT_NE(m_wizard, nullptr);
    m_window = GetMainWindow();
    ASSERT_NE(m_window, nullptr);
    m_bridge = m_window->GetJsInterop();
    ASSERT_NE(m_bridge, nullptr);
    // The bridge's access to the open project and the capture's details, as
    // the program installs them.
    m_host = std::make_unique<CfcJsInteropHost>(m_window);
    wizard::InstallCaptureNameSource();
    auto* form = m_window->findChild<fcBrowser*>();
    ASSERT_NE(form, nullptr) << "the editor's panel is not the web form";
    m_view = form->GetWebView();
    m_page = m_view->page();

    ASSERT_TRUE(SignInTheClient(m_service, kPublishEmail, kPublishPassword));
    ResetTestCapture();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    m_photoFolder = m_root + QStringLiteral("/photos");
    QDir().mkpath(m_photoFolder);
    ASSERT_TRUE(m_wizard->AddPhotos(MakeTestPhotos(m_photoFolder, QStringLiteral("b"), 3, 64, 48)));
    m_wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();

    // Create Project, answered with the capture's name, details and category;
    // the boxes shown from then on are recorded away.
    m_boxes = std::make_unique<ModalRecorder>();
    auto answered = AnswerModal([](QWidget* modal) {
      auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
      if (!dialog || !dialog->isVisible()) return false;
      auto& submit = dialog->Form();
      submit.m_pLeProjectName->setText(QStringLiteral("Bowl"));
      submit.m_pLeTags->setText(QStringLiteral("bowl"));
      submit.m_pTeDescription->setPlainText(QStringLiteral("A bowl"));
      submit.m_pCoCategory->setCurrentIndex(submit.m_pCoCategory->findText(QStringLiteral("Geometric Shapes")));
      submit.m_pPBWait->click();
      return true;
    });
    m_wizard->on_m_pBLaunchStitch_clicked();
    ASSERT_EQ(*answered, 1);
    ASSERT_TRUE(WaitFor(
        [&] {
          CsgCompactMesh* mesh = m_window->GetKernel()->Scene().GetCompactMesh();
          return !m_wizard->isVisible() && mesh && mesh->GetTriangleCount() > 0;
        },
        60000))
        << "the computed capture did not open; service: " << (m_service.readOutput(), m_service.output).toStdString();
  }

  service_test::ServiceProcess m_service;
  bool m_started = false;
  QByteArray m_savedTemp;
  QString m_root, m_photoFolder;
  CdnKVWizard* m_wizard = nullptr;
  CfcApp* m_window = nullptr;
  jsinterop* m_bridge = nullptr;
  std::unique_ptr<CfcJsInteropHost> m_host;
  std::unique_ptr<ModalRecorder> m_boxes;
  QWebEngineView* m_view = nullptr;
  QWebEnginePage* m_page = nullptr;
};

// One press of Publish on the home page of a capture the wizard opened gives
// one published asset and "Published.". Enter and Space held on the button
// publish once each: Enter's repeats pressed the button again, a new asset
// each time the last publish had ended, for as long as the key repeated. A
// later click publishes once more: four presses, four assets, nothing else.
TEST_F(WizardServicePublish, OnePressPublishesOnceAndAHeldKeyPublishesNothingMore) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(OpenAComputedCapture("service-publish"));
  CfcApp* window = m_window;
  jsinterop* bridge = m_bridge;
  QWebEngineView* view = m_view;
  QWebEnginePage* page = m_page;

  // The editor shown with its panel's home page, its publish form filled
  // with the capture's name and details, Publish offered.
  window->show();
  window->raise();
  window->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return view->isVisible() && view->width() > 100 && view->height() > 100; }));
  ASSERT_TRUE(PageSays(page,
                       QStringLiteral("window.jsinteropReady === true && "
                                      "document.getElementById('name').value === 'Bowl' && "
                                      "document.getElementById('description').value === 'A bowl' && "
                                      "!document.getElementById('publish').disabled"),
                       30000))
      << Eval(page, QStringLiteral("document.body.innerText")).toString().toStdString();
  // The states the client reports to the page, in order.
  Eval(page, QStringLiteral("window.said = []; var shown = UpdateUploadDialog;"
                            "UpdateUploadDialog = function (state) { window.said.push(state); shown(state); }; 1"));
  const auto saidText = [&] { return Eval(page, QStringLiteral("window.said.join(',')")).toString(); };
  QWidget* input = view->focusProxy();
  ASSERT_NE(input, nullptr);
  const auto clickPublish = [&] {
    const QVariantList centre = Eval(page, QStringLiteral("(function () { var b = document.getElementById('publish');"
                                                          "b.scrollIntoView(); var r = b.getBoundingClientRect();"
                                                          "return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
                                    .toList();
    ASSERT_EQ(centre.size(), 2);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier,
                      QPoint(qRound(centre[0].toDouble()), qRound(centre[1].toDouble())));
  };

  // One click: one publish, "Published.", the button keeping the focus.
  ASSERT_NO_FATAL_FAILURE(clickPublish());
  ASSERT_TRUE(WaitFor([&] { return saidText() == QStringLiteral("started,done"); }, 60000)) << saidText().toStdString();
  EXPECT_EQ(Eval(page, QStringLiteral("document.getElementById('status').textContent")).toString(),
            QStringLiteral("Published."));
  ASSERT_EQ(Eval(page, QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("publish"));

  // Enter, then Space, pressed on the button and held (the key repeated as
  // X repeats it: a release and a press, both marked repeated), then let
  // go, each under a name of its own: each publishes once, Enter as it goes
  // down, Space as it comes up; Enter's repeats after its publish has ended
  // press nothing.
  // The window may have lost the activation meanwhile (another program's
  // window on a loaded display): it is asked for again until the page has
  // the keyboard.
  ASSERT_TRUE(WaitFor([&] {
    if (!window->isActiveWindow()) window->activateWindow();
    if (!input->hasFocus()) input->setFocus();
    return Eval(page, QStringLiteral("document.hasFocus()")).toBool();
  }));
  const struct {
    Qt::Key key;
    const char* text;
    bool pressesGoingDown;
    const char* name;
  } heldKeys[] = {{Qt::Key_Return, "\r", true, "Bowl enter"}, {Qt::Key_Space, " ", false, "Bowl space"}};
  const auto nameAs = [&](const QString& name) {
    Eval(page, QStringLiteral("document.getElementById('name').value = %1; 1").arg(jsinterop::JsonString(name)));
  };
  QString expected = QStringLiteral("started,done");
  for (const auto& held : heldKeys) {
    SCOPED_TRACE(held.name);
    const QString text = QString::fromLatin1(held.text);
    nameAs(QString::fromLatin1(held.name));
    expected += QStringLiteral(",started,done");
    const auto published = [&] { return WaitFor([&] { return saidText() == expected; }, 60000); };
    QTest::keyPress(input, held.key);
    if (held.pressesGoingDown) {
      ASSERT_TRUE(published()) << saidText().toStdString();
    }
    for (int repeat = 0; repeat < 4; ++repeat) {
      QKeyEvent release(QEvent::KeyRelease, held.key, Qt::NoModifier, text, true);
      QApplication::sendEvent(input, &release);
      QKeyEvent press(QEvent::KeyPress, held.key, Qt::NoModifier, text, true);
      QApplication::sendEvent(input, &press);
    }
    QTest::keyRelease(input, held.key);
    if (!held.pressesGoingDown) {
      ASSERT_TRUE(published()) << saidText().toStdString();
    }
  }

  // A later click, under another name: its publish comes after anything the
  // keys started, and is the only one more.
  nameAs(QStringLiteral("Bowl again"));
  ASSERT_NO_FATAL_FAILURE(clickPublish());
  ASSERT_TRUE(WaitFor(
      [&] {
        const QList<QPair<QString, bool>> assets = ListedAssets(*bridge);
        return assets.contains({QStringLiteral("Bowl again"), true}) && saidText().endsWith(QStringLiteral(",done"));
      },
      60000))
      << saidText().toStdString();
  // Each press published once, and nothing else was published.
  const QList<QPair<QString, bool>> assets = ListedAssets(*bridge);
  QStringList published;
  for (const auto& asset : assets)
    if (asset.second) published << asset.first;
  published.sort();
  EXPECT_EQ(published.join(QLatin1Char('|')).toStdString(), "Bowl|Bowl again|Bowl enter|Bowl space")
      << saidText().toStdString();
  EXPECT_EQ(saidText().toStdString(), "started,done,started,done,started,done,started,done");
  EXPECT_EQ(Eval(page, QStringLiteral("document.getElementById('status').textContent")).toString(),
            QStringLiteral("Published."));
  window->grab().save(TestOutputFolder() + QStringLiteral("/wizard-service-publish.png"));
}

// A published capture names none of the publisher's folders: the project
// another member downloads names itself by its file name only, and opens
// there with its three photos, fetched beside it, and its mesh. That member's
// update of the publisher's asset is refused with the service's reason, and
// the asset stays as published.
TEST_F(WizardServicePublish, APublishedCaptureNamesNoFolderOfThePublisherAndOpensForAnotherMember) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(
      OpenAComputedCapture("service-publish-shared", {QStringLiteral("--add-member"), QLatin1String(kOtherEmail)}));
  m_window->show();
  m_window->raise();
  ASSERT_TRUE(PageSays(m_page,
                       QStringLiteral("window.jsinteropReady === true && "
                                      "document.getElementById('name').value === 'Bowl' && "
                                      "!document.getElementById('publish').disabled"),
                       30000))
      << Eval(m_page, QStringLiteral("document.body.innerText")).toString().toStdString();
  const QString status = QStringLiteral("document.getElementById('status').textContent");
  Eval(m_page, QStringLiteral("document.getElementById('name').value = 'Bowl shared';"
                              "document.getElementById('publish').click(); 1"));
  ASSERT_TRUE(PageSays(m_page, status + QStringLiteral(" === 'Published.'"), 60000))
      << Eval(m_page, status).toString().toStdString();
  QString asset;
  for (const QJsonValue listed :
       QJsonDocument::fromJson(CjsListMyAssets(*m_bridge).toUtf8()).object().value(QStringLiteral("ASSETS")).toArray())
    if (listed[QStringLiteral("ASSET_NAME")].toString() == u"Bowl shared")
      asset = listed[QStringLiteral("ASSET_ID")].toString();
  ASSERT_FALSE(asset.isEmpty());

  // The other member opens it from the service.
  QFile passwordFile(m_root + QStringLiteral("/data/password-M2"));
  ASSERT_TRUE(passwordFile.open(QIODevice::ReadOnly));
  const QByteArray otherPassword = passwordFile.readAll().trimmed();
  // The sign-in reloads the page: the capture is opened once it has.
  Eval(m_page, QStringLiteral("window.beforeTheSignIn = true; 1"));
  ASSERT_TRUE(SignInTheClient(m_service, kOtherEmail, otherPassword.constData()));
  ASSERT_TRUE(PageSays(m_page, QStringLiteral("window.beforeTheSignIn === undefined && window.jsinteropReady === true"),
                       30000));
  m_boxes->boxes.clear();
  m_bridge->DownloadMyFile(asset);
  const auto document = [&] { return m_window->GetKernel()->GetDocumentName().ToQString(); };
  ASSERT_TRUE(WaitFor(
      [&] {
        CdnDatabase* database = TestDatabase();
        CsgCompactMesh* mesh = m_window->GetKernel()->Scene().GetCompactMesh();
        return QFileInfo(document()).fileName() == u"Bowl shared.3dp" &&
               document().startsWith(m_bridge->GetPrivateFolder() + QLatin1Char('/')) && database &&
               database->GetShotIterator().Count() == 3 && mesh && mesh->GetTriangleCount() > 0;
      },
      60000))
      << "the published capture did not open: " << document().toStdString();
  for (const ModalRecorder::Box& box : m_boxes->boxes)
    if (!box.text.startsWith(QStringLiteral("Do you want to save the changes")))
      ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();
  const QString opened = QFileInfo(document()).absolutePath();
  for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
    const QFileInfo photo(it.Current()->GetImageFile().ToQString());
    EXPECT_TRUE(it.Current()->IsImagePresent()) << photo.filePath().toStdString();
    EXPECT_EQ(photo.absolutePath().toStdString(), opened.toStdString());
    EXPECT_EQ(QImage(photo.filePath()).size(), QSize(64, 48)) << photo.filePath().toStdString();
  }
  // The bytes the service handed out name the file only, no folder of the
  // publisher's: its home, its temporary folders or its photos' folder.
  const QString text = service_test::ProjectText(document());
  ASSERT_FALSE(text.isEmpty());
  EXPECT_TRUE(text.contains(QStringLiteral("path=\"Bowl shared.3dp\""))) << text.left(400).toStdString();
  for (const QString& folder : {m_root, m_photoFolder, QDir::tempPath(), QDir::homePath()})
    EXPECT_FALSE(text.contains(folder + QLatin1Char('/'))) << folder.toStdString() << " in\n" << text.toStdString();
  // Its photos are named by their file names, with no way from its folder to
  // the publisher's.
  static const QRegularExpression image(QStringLiteral("img=\"([^\"]*)\""));
  int images = 0;
  for (auto match = image.globalMatch(text); match.hasNext(); ++images) {
    const QString named = match.next().captured(1);
    EXPECT_FALSE(named.contains(QLatin1Char('/')) || named.contains(QLatin1Char('\\'))) << named.toStdString();
  }
  EXPECT_EQ(images, 3);

  // Its update by the other member is refused with the service's reason,
  // asked for once the page has taken the opened capture's details.
  ASSERT_TRUE(PageSays(m_page,
                       QStringLiteral("window.jsinteropReady === true && "
                                      "document.getElementById('name').value === 'Bowl shared' && "
                                      "!document.getElementById('update').disabled"),
                       30000))
      << Eval(m_page, QStringLiteral("document.body.innerText")).toString().toStdString();
  Eval(m_page, QStringLiteral("document.getElementById('name').value = 'Not mine';"
                              "var c = document.getElementById('category');"
                              "for (var i = 0; i < c.options.length; ++i)"
                              "  if (c.options[i].value) { c.value = c.options[i].value; break; }"
                              "document.getElementById('update-asset').value = %1;"
                              "document.getElementById('update').click(); 1")
                   .arg(jsinterop::JsonString(asset)));
  EXPECT_TRUE(PageSays(m_page,
                       status + QStringLiteral(" === 'The asset could not be updated. The service refused it: "
                                               "no such asset.'"),
                       60000))
      << "status: " << Eval(m_page, status).toString().toStdString()
      << "\nservice: " << (m_service.readOutput(), m_service.output).right(1500).toStdString();
  EXPECT_EQ(jsinterop::JsonValue(m_bridge->GetAsset(asset), QStringLiteral("ASSET.ASSET_NAME")),
            QStringLiteral("Bowl shared"));
  m_window->grab().save(TestOutputFolder() + QStringLiteral("/wizard-service-publish-shared.png"));
}

#endif
