// The editor window of the menu tests, built with the recording tool
// controller and the recording command target (needs a display).
#pragma once

#include "EditorTestSupport.h"
#include "MenuTestSupport.h"

#include "editor/CfcApp.h"

#include <gtest/gtest.h>

#include <memory>

class MenuWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrepareWarmStart();
    InstallRecordingTools();
    target = std::make_unique<RecordingCommandTarget>();
    window = std::make_unique<zp::CfcApp>();
  }
  void TearDown() override {
    window.reset();
    target.reset();
    zp::IfcEditorTools::SetFactory({});
  }

  std::unique_ptr<RecordingCommandTarget> target;
  std::unique_ptr<zp::CfcApp> window;
};
