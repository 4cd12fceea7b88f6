// One QApplication with WebEngine for the whole test program; settings files
// in a folder of their own. Without an X display the pages render offscreen.
#include "cloud/aws/TransportLibraries.h"
#include "webpanel/CjsInternetStatus.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

using namespace zp;

namespace {
class FormQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "webpanel_form_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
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
  QApplication* app_ = nullptr;
  QTemporaryDir* settings_ = nullptr;
};

const auto* const kFormQtEnvironment = ::testing::AddGlobalTestEnvironment(new FormQtEnvironment);
}  // namespace
