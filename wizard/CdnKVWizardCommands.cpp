// What the command handler asks of the wizard: the cloud route of a new mesh
// and the progress of a local key-point job.
#include "editor/CfcApp.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>

namespace zp {
inline namespace wizard {

bool CdnKVWizard::SubmitMeshRegeneration(const QString& captureName, int quality, bool selectionOnly,
                                         const QString& box) {
  EnsureCloudClient();
  CdnKvStopWaitConfirmDlg dialog(nullptr);
  dialog.SetWaitAllowed(true);
  dialog.SetMetadataDisabled(true);
  dialog.SetCaptureName(captureName);
  if (dialog.exec() != QDialog::Accepted) return false;
  m_emailMe = dialog.IsEmailMeChosen();
  m_details.email = dialog.GetEmail();
  m_details.name = dialog.GetCaptureName();
  // A new mesh is given no details: its asset's record has them, and those
  // of an earlier submission are another capture's.
  m_details.tags.clear();
  m_details.description.clear();
  m_details.categoryId = 0;
  if (m_emailMe) showMinimized();
  show();
  if (CfcApp* window = GetMainWindow()) window->HideEditor();
  m_ui.m_pMainStackedWidget->setCurrentIndex(2);
  return RequestMeshRegeneration(m_details.name, quality, selectionOnly, box);
}

void CdnKVWizard::ShowJobResult() {
  m_ui.m_pMainStackedWidget->setCurrentIndex(2);
  m_ui.m_pWidgetCreate->hide();
  m_ui.m_pWidgetDownload->show();
}

void CdnKVWizard::ShowCreationProgress(int current, int total, const QString& text) {
  m_ui.m_pMainStackedWidget->setCurrentIndex(2);
  m_ui.m_pWidgetCreate->show();
  m_ui.m_pProgressCreation->setEnabled(true);
  m_ui.m_pProgressCreation->setValue(total > 0 ? int(qint64(current) * 100 / total) : 0);
  m_ui.m_pLaCreate->setText(text);
}

}  // namespace wizard
}  // namespace zp
