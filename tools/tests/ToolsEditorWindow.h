// The editor window for the tools' window tests (xvfb-run): settings of a
// warm start, the tool controller installed, the window shown; a locator
// helper. Tests without an X display are skipped.
#pragma once

#include "QtTestSupport.h"

#include "geometry/CdnVect.h"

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
