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
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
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
    CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_started) {
      EXPECT_EQ(m_service.stop(), 0);
    }
    RestoreTemporaryFolder(m_savedTemp);
  }

  service_test::ServiceProcess m_service;
  bool m_started = false;
  QByteArray m_savedTemp;
};

// One press of Publish on the home page of a capture the wizard opened gives
// one published asset and "Published.". Enter and Space held on the button
// publish once each: Enter's repeats pressed the button again, a new asset
// each time the last publish had ended, for as long as the key repeated. A
// later click publishes once more: four presses, four assets, nothing else.
TEST_F(WizardServicePublish, OnePressPublishesOnceAndAHeldKeyPublishesNothingMore) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  const QString root = TestRoot().path() + QStringLiteral("/service-publish");
  QDir(root).removeRecursively();
  m_savedTemp = UseTemporaryFolderIn(root);
  ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/password"), QByteArray(kPublishPassword) + "\n"));
  ASSERT_TRUE(m_service.start(BatchProgramServiceArguments(root + QStringLiteral("/data"), root, kPublishEmail),
                              {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
      << m_service.output.toStdString() << m_service.errors.toStdString();
  m_started = true;
  PointClientAtMember(m_service, kPublishEmail, QStringLiteral("Ann"));
  UseServiceClient();
  IfcWebPanel::SetFactory(MakeWebForm);
  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  jsinterop* bridge = window->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  // The bridge's access to the open project and the capture's details, as
  // the program installs them.
  CfcJsInteropHost host(window);
  wizard::InstallCaptureNameSource();
  auto* form = window->findChild<fcBrowser*>();
  ASSERT_NE(form, nullptr) << "the editor's panel is not the web form";
  QWebEngineView* view = form->GetWebView();
  QWebEnginePage* page = view->page();

  ASSERT_TRUE(SignInTheClient(m_service, kPublishEmail, kPublishPassword));
  ResetTestCapture();
  ASSERT_TRUE(ChooseCloudProcessing(*wizard));
  const QString photoFolder = root + QStringLiteral("/photos");
  QDir().mkpath(photoFolder);
  ASSERT_TRUE(wizard->AddPhotos(MakeTestPhotos(photoFolder, QStringLiteral("b"), 3, 64, 48)));
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
  wizard->show();

  // Create Project, answered with the capture's name, details and category.
  ModalRecorder boxes;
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
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_EQ(*answered, 1);
  ASSERT_TRUE(WaitFor(
      [&] {
        CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
        return !wizard->isVisible() && mesh && mesh->GetTriangleCount() > 0;
      },
      60000))
      << "the computed capture did not open; service: " << (m_service.readOutput(), m_service.output).toStdString();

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

#endif
