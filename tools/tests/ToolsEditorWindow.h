// The editor window for the tools' window tests (xvfb-run): settings of a
// warm start, the tool controller installed, the window shown; a locator
// helper. Tests without an X display are skipped.
#pragma once

#include "QtTestSupport.h"

#include "geometry/CdnVect.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace editor {
class Cfc3DView;
class CfcApp;
}  // namespace editor
inline namespace scenegraph {
class CsgLocator;
}  // namespace scenegraph
inline namespace tools {
class CfcToolController;
}  // namespace tools
}  // namespace zp

// Waits for the display server or a job end as soon as the state holds;
// the deadline only ends a hang, however loaded the machine.
inline constexpr int kHangGuardMs = 120000;

// While it lives, keeps the display server's pointer events from the
// process's windows. The display may be shared with other window tests
// running at the same time: the pointer is then everyone's, and its motions
// and crossings (other processes' pointer moves, and the moves the tools make
// themselves) would reach the view between a test's own events and move the
// position the tools work at. A test under the guard sends its pointer
// events to the view directly; they do not pass the window.
class DisplayPointerGuard : public QObject {
public:
  DisplayPointerGuard();
  ~DisplayPointerGuard() override;
  bool eventFilter(QObject* receiver, QEvent* event) override;
};

class ToolsEditorWindow : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A database locator at p and the locator node showing it.
  zp::CsgLocator* AddLocatorAt(const zp::CdnVect3<double>& p);

  std::unique_ptr<zp::CfcApp> window;
  zp::CfcToolController* controller = nullptr;
  zp::Cfc3DView* view = nullptr;
  zp::CdnDatabase* db = nullptr;
};
