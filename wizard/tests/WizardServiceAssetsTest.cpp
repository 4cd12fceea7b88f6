// Assets of captures the service refused, through the wizard against the
// service program zp-service on 127.0.0.1 (its jobs run by the stand-in
// batch program): a capture refused at its start while the member's other
// job is computed, or after its asset was made, leaves no asset in My
// corner's list, and the refusal counts one job as one.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS) && defined(DN_FAKE_BATCH_PROGRAM)

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/CjsMyAssets.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kAssetsEmail = "ann@example.org";
constexpr const char* kAssetsPassword = "service-assets-31";

}  // namespace

class WizardServiceAssets : public WizardServiceFixture {
protected:
  WizardServiceAssets() : WizardServiceFixture("service-assets", kAssetsEmail, kAssetsPassword) {}

  // zp-service with the limits given (see StartServiceAndSignIn); the wizard
  // on the photo page of three photos.
  void StartServiceAndWizard(const QStringList& limits) {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndSignIn(limits, DN_FAKE_BATCH_PROGRAM));
    ASSERT_NO_FATAL_FAILURE(AddPhotosOf(m_root + QStringLiteral("/photos"), QStringLiteral("l")));
    m_wizard->show();
  }

  // Three photos made in the folder, added as the photo dialog adds them.
  void AddPhotosOf(const QString& folder, const QString& prefix) {
    QDir().mkpath(folder);
    const QStringList files = MakeTestPhotos(folder, prefix, 3, 64, 48);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(files));
    ASSERT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  }

  // My corner's list through the bridge: each asset's name and status.
  QStringList ListedAssets() const {
    QStringList listed;
    const QJsonArray assets = QJsonDocument::fromJson(CjsListMyAssets(*ClientBridge()).toUtf8())
                                  .object()
                                  .value(QStringLiteral("ASSETS"))
                                  .toArray();
    for (const QJsonValue& asset : assets)
      listed << asset.toObject().value(QStringLiteral("ASSET_NAME")).toString() + QStringLiteral(": ") +
                    asset.toObject().value(QStringLiteral("STATUS")).toString();
    return listed;
  }
};

// While the member's first capture is computed, a second one is refused at
// its start (the box counting one job as "1 job"), and a third one once its
// asset was made (a photo past the job's limit): My corner lists the first
// capture alone, being computed, and neither refused capture keeps an
// asset in the project or the client.
TEST_F(WizardServiceAssets, CapturesRefusedAtTheirStartOrAfterTheirAssetLeaveNoAsset) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--max-running-jobs"), QStringLiteral("1"),
                                                 QStringLiteral("--max-job-files"), QStringLiteral("3")}));
  // The first capture's job waits (its batch program waits to be told to end).
  ASSERT_TRUE(QFile::remove(m_go));
  PressCreateProject(QStringLiteral("Bowl"));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(m_root + QStringLiteral("/batch.pid")); }, 30000))
      << (m_service.readOutput(), m_service.output).toStdString();
  ASSERT_TRUE(m_wizard->IsFollowingJob());
  EXPECT_EQ(ListedAssets(), QStringList{QStringLiteral("Bowl: running")});
  CkvVexholmWebBlackBox* client = m_wizard->GetCloudClient();
  ASSERT_NE(client, nullptr);

  struct Case {
    const char* name;
    int photos;
    const char* reason;
  };
  const Case cases[] = {
      {"Vase", 3,
       "you have 1 job being computed, the most a member may have at once at this service: start this one once one "
       "has ended."},
      {"Jug", 4, "a job may have at most 3 photos at this service, and this capture has more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The member's next capture, of photos of its own, through the
    // wizard's launch.
    ResetTestCapture();
    const QString folder = m_root + QLatin1Char('/') + QLatin1String(c.name);
    QDir().mkpath(folder);
    const QStringList files = MakeTestPhotos(folder, QStringLiteral("p"), c.photos, 64, 48);
    ASSERT_EQ(files.size(), c.photos);
    ASSERT_TRUE(m_wizard->AddPhotos(files));
    ModalRecorder boxes;
    PressCreateProject(QString::fromLatin1(c.name));
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("The service refused the capture: ") +
                                               QString::fromLatin1(c.reason)))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(ListedAssets(), QStringList{QStringLiteral("Bowl: running")});
    EXPECT_TRUE(TestDatabase()->GetAssetId().IsEmpty());
    EXPECT_TRUE(client->m_currentAssetId.isEmpty());
  }
}

#endif
