// What the export and movie tests share: a program's standard output, a
// settings value, and an editor window over a fresh working folder.
#pragma once

#include "QtTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Waits for the display server or a job end as soon as the state holds;
// the deadline only ends a hang, however loaded the machine.
inline constexpr int kHangGuardMs = 120000;

namespace editor_window_fixture {

// The standard output of a shell command line (test tools only).
inline std::string ProgramOutput(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p))
      out += buffer;
    pclose(p);
  }
  return out;
}

inline bool HaveProgram(const char* name) { return !ProgramOutput(std::string("command -v ") + name).empty(); }

// The next message box that comes up modal accepted, its text kept in said:
// the count of boxes answered (0 or 1).
inline std::shared_ptr<int> AcceptNextBox(QString& said) {
  return AnswerModal([&said](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    said = box->text();
    box->accept();
    return true;
  });
}

inline void SetTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

// Points the web bridge's services at a closed loopback port: a request the
// handler makes (storage credentials, key links) is refused at once instead
// of waiting for a remote server's time-out. Written before the window
// builds its bridge.
inline void KeepWebServicesLocal() {
  const QString closed = QStringLiteral("http://127.0.0.1:1");
  const QString p = QStringLiteral("WebPanel/Production/");
  for (const char* key : {"SiteHost", "ApiHost", "UploadUrl", "TaveloreApiBase"})
    SetTestSetting(QStringLiteral("ADT_CONFIG"), p + QLatin1String(key), closed);
  SetTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/EventLogUrl"), closed);
  SetTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/ClientIpProbe"), QStringLiteral("127.0.0.1:1"));
  SetTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/AllowPlainLoopback"), true);
}

// What an editor window of a test starts from: the preferences kept by the
// kernel, the analytics question answered (analytics off), the working folder
// in folder/working, the web services kept local and the editor's tools.
inline void PrepareEditorWindowSettings(const QString& folder) {
  CdnPreferencesPort::SetFactory([] { return std::make_unique<zp::CdnPreferencesKernelPort>(); });
  SetTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
  SetTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
  SetTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"), folder + QStringLiteral("/working"));
  KeepWebServicesLocal();
  zp::InstallEditorTools();
}

// The editor window made with the commands' handler on it, then shown.
inline void ShowEditorWindowWithHandler(std::unique_ptr<zp::CfcApp>& window,
                                        std::unique_ptr<zp::CfcCommandHandler>& handler) {
  window = std::make_unique<zp::CfcApp>();
  handler = std::make_unique<zp::CfcCommandHandler>(window->GetEditorContext());
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
}

// The handler and the window gone, the editor's tools and view transition
// with them.
inline void CloseEditorWindowWithHandler(std::unique_ptr<zp::CfcApp>& window,
                                         std::unique_ptr<zp::CfcCommandHandler>& handler) {
  handler.reset();
  window.reset();
  zp::IfcEditorTools::SetFactory({});
  zp::CfcViewTransition::Get().Stop();
}

// Answers the modal windows a test meets, every 50 ms, so that a failure
// never waits for a user: progress windows close by themselves; any other
// goes to the test's answer, then to the fixture's standing one (each true
// when it answered it), else is noted as "title|text" and rejected.
class ModalWatch {
public:
  explicit ModalWatch(std::function<bool(QDialog*)> standing = {}) : m_standing(std::move(standing)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || qobject_cast<QProgressDialog*>(dialog)) return;
      if (answer && answer(dialog)) return;
      if (m_standing && m_standing(dialog)) return;
      auto* box = qobject_cast<QMessageBox*>(dialog);
      noted << dialog->windowTitle() + QLatin1Char('|') + (box ? box->text() : dialog->metaObject()->className());
      dialog->reject();
    });
  }
  void Start() { m_timer.start(50); }
  void Stop() { m_timer.stop(); }

  std::function<bool(QDialog*)> answer;
  QStringList noted;

private:
  std::function<bool(QDialog*)> m_standing;
  QTimer m_timer;
};

class EditorWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrepareEditorWindowSettings(work.path());
    window = std::make_unique<zp::CfcApp>();
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
  }
  void TearDown() override {
    window.reset();
    zp::IfcEditorTools::SetFactory({});
    zp::CfcViewTransition::Get().Stop();
    // The working folder became the temporary folder; it goes with the test.
    SetTempDirectory(CdnString());
  }

  // The entry of the menu whose text (without '&' and its key text) is text.
  static QAction* MenuEntry(QMenu* menu, const QString& text) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
      if (action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == text) return action;
    return nullptr;
  }
  // Opens the menu as a click on its title does (its entries are brought up
  // to date) and gives whether the entry is enabled; triggers it when asked.
  bool MenuEntryEnabled(QMenu* menu, const QString& text, bool trigger) {
    if (!menu) return false;
    // The state the menu shows as it opens (refreshed then): read at once,
    // since a menu closed meanwhile enables all its entries again.
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    QAction* action = MenuEntry(menu, text);
    const bool enabled = action && action->isEnabled();
    QTest::qWait(20);
    menu->hide();
    QTest::qWait(10);
    if (enabled && trigger) action->trigger();
    QTest::qWait(50);
    return enabled;
  }
  // Triggers the entry as a user does; false when it is missing or greyed.
  bool TriggerMenuEntry(QMenu* menu, const QString& text) { return MenuEntryEnabled(menu, text, true); }

  QTemporaryDir work;
  std::unique_ptr<zp::CfcApp> window;
};

}  // namespace editor_window_fixture
