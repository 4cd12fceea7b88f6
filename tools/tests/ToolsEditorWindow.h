// The editor window for the tools' window tests (xvfb-run): settings of a
// warm start, the tool controller installed, the window shown; a locator
// helper. Tests without an X display are skipped.
#pragma once

#include "QtTestSupport.h"

#include "geometry/CdnVect.h"

#include <gtest/gtest.h>

#include <memory>

class CdnDatabase;
class Cfc3DView;
class CfcApp;
class CfcToolController;
class CsgLocator;

class ToolsEditorWindow : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A database locator at p and the locator node showing it.
  CsgLocator* AddLocatorAt(const CdnVect3<double>& p);

  std::unique_ptr<CfcApp> window;
  CfcToolController* controller = nullptr;
  Cfc3DView* view = nullptr;
  CdnDatabase* db = nullptr;
};
