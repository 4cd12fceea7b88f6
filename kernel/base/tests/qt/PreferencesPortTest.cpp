// The application base over the real preferences kernel: settings in the
// client's organisation, and a preferences file that cannot be written moved
// to the place the user picks.
#include "framework/qt/tests/QtTestSupport.h"
#include "kernel/base/CdnPreferencesKernelPort.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zp;

namespace {
class PreferencesPort : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    app = std::make_unique<TestApplication>();
  }
  void TearDown() override {
    app.reset();
    CdnPreferencesPort::SetFactory({});
  }
  std::unique_ptr<TestApplication> app;
};

TEST_F(PreferencesPort, SettingsLiveInTheClientsOrganisation) {
  ASSERT_NE(CdnApplication::GetPreferencesKernel(), nullptr);
  ASSERT_EQ(CdnApplication::GetPreferences(), &CdnApplication::GetPreferencesKernel()->GetPreferences());
  EXPECT_EQ(CdnApplication::GetPreferences()->GetOrganization(), "Brinmark/Zelvo Pindle");
  app->InitialiseSettings(CdnString(u"/tmp/rescue.dni"));
  app->SaveSettings(CdnString());
  const QSettings written(QSettings::IniFormat, QSettings::UserScope, "Brinmark/Zelvo Pindle", "ADT_PREF");
  EXPECT_TRUE(QFileInfo::exists(written.fileName())) << written.fileName().toStdString();
  EXPECT_GE(app->windowWrites, 1);
}

// A save of the preferences that leaves a settings file unwritten (a
// damaged one, kept as it is) is said: the application keeps the reason for
// the windows to show.
TEST_F(PreferencesPort, ARefusedSaveOfThePreferencesIsSaid) {
  const QString path =
      QSettings(QSettings::IniFormat, QSettings::UserScope, "Brinmark/Zelvo Pindle", "ADT_PREF").fileName();
  QFile file(path);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QByteArray damaged = "[PrefKernel]\n[Broken\n";
  file.write(damaged);
  file.close();
  app->SaveSettings(CdnString());
  EXPECT_EQ(app->GetSettingsSaveNotice().ToQString(),
            QStringLiteral("The settings file %1 is damaged and was left unchanged.").arg(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), damaged);
  file.close();
  QFile::remove(path);
  app->SaveSettings(CdnString());
  EXPECT_TRUE(app->GetSettingsSaveNotice().IsEmpty());
}

TEST_F(PreferencesPort, UnwritablePreferencesFileMovesWhereTheUserSays) {
  QTemporaryDir folder;
  const QString replacement = folder.filePath("prefs.xml");
  AnswerModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  // The file does not exist yet: the dialog takes a new name.
  auto chosen = AnswerFileDialog(replacement);
  CdnApplication::GetPreferencesKernel()->SetPreferencesFileName(CdnString(u"/no/such/folder/prefs.xml"));
  EXPECT_EQ(chosen->answered, 1);
  EXPECT_EQ(chosen->problem, "");
  EXPECT_EQ(CdnApplication::GetPreferencesKernel()->GetPreferencesFileName().ToQString(), replacement);
  EXPECT_TRUE(QFileInfo::exists(replacement));
  EXPECT_EQ(app->GetPreferencesNameField().ToQString(), replacement);
}
}  // namespace
