// What the wizard's tests against the service program zp-service share.
#pragma once

#include "QtTestSupport.h"
#include "WizardTestSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QString>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <memory>

// The client's settings naming the service's site, API, upload and tavelore
// addresses below web.
inline void PointClientWebAt(const QString& web) {
  const QString production = QStringLiteral("WebPanel/Production/");
  const QString config = QStringLiteral("ADT_CONFIG");
  SetClientSetting(config, production + QStringLiteral("SiteHost"), web);
  SetClientSetting(config, production + QStringLiteral("ApiHost"), web);
  SetClientSetting(config, production + QStringLiteral("UploadUrl"), web + QStringLiteral("/Upload/index.php"));
  SetClientSetting(config, production + QStringLiteral("TaveloreApiBase"), web + QStringLiteral("/3.1/API"));
}

// The client's settings naming the service program's ports: the site, API,
// upload, tavelore and event-log addresses on its web port, the storage
// endpoint on its storage port.
inline void PointClientAtService(const service_test::ServiceProcess& service) {
  const QString web = service.webBase();
  PointClientWebAt(web);
  const QString config = QStringLiteral("ADT_CONFIG");
  SetClientSetting(config, QStringLiteral("WebPanel/EventLogUrl"), web + QStringLiteral("/Event/v1/Log"));
  SetClientSetting(config, QStringLiteral("WebPanel/ClientIpProbe"),
                   QStringLiteral("127.0.0.1:%1").arg(service.webPort));
  SetClientSetting(config, QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  SetClientSetting(config, QStringLiteral("Storage/Endpoint"), service.storageBase());
}

// Answers the next Mesh Quality (or resubmission) dialog with Create, under
// name when one is given, else under the name it proposes, which goes to
// *proposed when asked for. The count of dialogs answered.
inline std::shared_ptr<int> AnswerNewMeshDialog(const QString& name = QString(), QString* proposed = nullptr) {
  return AnswerModal([name, proposed](QWidget* modal) {
    auto* dialog = qobject_cast<zp::CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    if (proposed) *proposed = dialog->Form().m_pLeProjectName->text();
    if (!name.isEmpty()) dialog->SetCaptureName(name);
    dialog->Form().m_pPBWait->click();
    return true;
  });
}

// Answers the next submit dialog as a member does: the capture's name, a
// tag, the description and a category, then Create. The count of dialogs
// answered.
inline std::shared_ptr<int> AnswerSubmitDialog(const QString& name,
                                               const QString& description = QStringLiteral("A clay pot")) {
  return AnswerModal([name, description](QWidget* modal) {
    auto* dialog = qobject_cast<zp::CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto& submit = dialog->Form();
    submit.m_pLeProjectName->setText(name);
    submit.m_pLeTags->setText(QStringLiteral("clay"));
    submit.m_pTeDescription->setPlainText(description);
    submit.m_pCoCategory->setCurrentIndex(submit.m_pCoCategory->findText(QStringLiteral("Aircraft")));
    submit.m_pPBWait->click();
    return true;
  });
}
