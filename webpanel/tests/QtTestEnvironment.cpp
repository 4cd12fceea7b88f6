// One Qt application for the whole test program, settings files in a folder
// of their own and a fixed internet status.
#include "cloud/aws/TransportLibraries.h"
#include "webpanel/CjsInternetStatus.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace zp;

namespace {
class WebQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "webpanel_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0.90"));
    settings_ = new QTemporaryDir();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    CjsInternetStatus::SetOverride(true);
    aws::initializeTransportLibraries();
  }
  void TearDown() override {
    delete settings_;
    delete app_;
  }

private:
  QCoreApplication* app_ = nullptr;
  QTemporaryDir* settings_ = nullptr;
};

const auto* const kWebQtEnvironment = ::testing::AddGlobalTestEnvironment(new WebQtEnvironment);
}  // namespace
