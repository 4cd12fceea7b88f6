/*
 * Brings up a real editor window for each test and takes it down again. Settings, the preferences
 * port and the editor tools are put in place before the window is built, and the controller, view
 * and database pointers are then read from it. The display pointer guard is separate: an event
 * filter on the application that lives as long as its object.
 */
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace zp;

namespace {

// The local QSettings object writes its value out when it is destroyed at return, so each setting
// is stored before SetUp builds the window.
void ToolsWindowSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

}  // namespace

// Installed on the application object, the filter sees events before their receivers do, so qApp
// must already exist.
DisplayPointerGuard::DisplayPointerGuard() { qApp->installEventFilter(this); }

DisplayPointerGuard::~DisplayPointerGuard() { qApp->removeEventFilter(this); }

// Returning true swallows the event. Only QWindow receivers are filtered, so pointer events sent
// straight to a widget still arrive.
bool DisplayPointerGuard::eventFilter(QObject* receiver, QEvent* event) {
  if (!receiver->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave: return true;
    default: return false;
  }
}

void ToolsEditorWindow::SetUp() {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  // Static, so that the directory outlives the single test and is shared by the later ones in the
  // process.
  static QTemporaryDir work;
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
  ToolsWindowSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
  ToolsWindowSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
  ToolsWindowSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                     work.path() + QStringLiteral("/working"));
  ToolsWindowSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/ResetRefDistance"), true);
  InstallEditorTools();
  window = std::make_unique<CfcApp>();
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
  controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
  ASSERT_NE(controller, nullptr);
  view = window->GetView();
  db = window->GetKernel()->Database();
}

// Also runs after a skip or a failed assertion in SetUp, when view may still be null. The shot
// camera is unbound while the window still exists.
void ToolsEditorWindow::TearDown() {
  if (view) view->BindShotCamera(nullptr);
  window.reset();
  IfcEditorTools::SetFactory({});
  CfcViewTransition::Get().Stop();
}

// The database locator goes in first because the node refers to it by the id that AddLocator
// returns. The position is set on both.
CsgLocator* ToolsEditorWindow::AddLocatorAt(const CdnVect3<double>& p) {
  auto* locator = new CdnLocator;
  locator->SetPosition(p);
  const std::int32_t id = db->AddLocator(locator, false);
  auto* node = new CsgLocator(db);
  node->SetLocatorId(id);
  node->GetTransform().SetTranslation(p);
  db->AddEntity(node, false);
  return node;
}
