// One Qt application for the whole test program, a temporary folder and
// settings files of its own, a fixed internet status and the transport
// libraries set up once.
#include "cloud/aws/TransportLibraries.h"
#include "webpanel/CjsInternetStatus.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace zp;

namespace {
class ProcessingQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Temporary files of the run (upload folders, narrow-safe copies) stay in
    // a folder of this process, so that a test can see what was left behind.
    base_ = new QTemporaryDir();
    qputenv("TMPDIR", base_->path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "processing_tests";
    static char* argv[] = {name, nullptr};
    // A widget application: the fallbacks of a regeneration show a dialog.
    app_ = new QApplication(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0.90"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, base_->path() + QStringLiteral("/settings"));
    CjsInternetStatus::SetOverride(true);
    aws::initializeTransportLibraries();
  }
  void TearDown() override {
    delete app_;
    delete base_;
  }

private:
  QCoreApplication* app_ = nullptr;
  QTemporaryDir* base_ = nullptr;
};

const auto* const kProcessingQtEnvironment = ::testing::AddGlobalTestEnvironment(new ProcessingQtEnvironment);
}  // namespace
