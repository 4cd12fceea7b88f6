#include "wizard/CdnKVCommandWizard.h"

#include "processing/CkvVexholmWebBlackBox.h"
#include "commands/CfcKeyPointJob.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcEditorKernel.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailsView.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

namespace zp {
inline namespace wizard {

CdnKVCommandWizard::CdnKVCommandWizard(CdnKVWizard& wizard) : m_wizard(wizard) { Register(this); }

CdnKVCommandWizard::~CdnKVCommandWizard() {
  if (Get() == this) Register(nullptr);
}

bool CdnKVCommandWizard::ConfirmDevelopmentLaunch() { return m_wizard.ConfirmDevelopmentLaunch(); }

bool CdnKVCommandWizard::IsSignedIn() {
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  if (!bridge || !bridge->IsSignedIn()) return false;
  // A session the service ended meanwhile (unused too long) is found before
  // the command goes on, not by the job it starts once the scene is closed.
  return !IsServiceInReach() || bridge->ConfirmSession();
}

// Signing in needs the service. Out of its reach nothing asks for a sign-in:
// the photo strip says why the command cannot act. Within reach the wizard
// reports problem 15 ("Please sign in.") and the sign-in window opens, so
// that the caller may go on once the user has signed in.
void CdnKVCommandWizard::ReportSignInNeeded() {
  if (!AskServiceInReach()) {
    Cfc3DView* view = GetActive3DView();
    if (CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr) {
      strip->ShowMessage(QCoreApplication::translate("CdnKVWizard", "Offline:"),
                         QCoreApplication::translate("CdnKVWizard", "this needs the service, which cannot be reached."),
                         true, 6000);
      view->update();
    }
    return;
  }
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  // The service ended the session: its reason is said, then the sign-in.
  if (bridge && !bridge->SessionEndReason().isEmpty())
    QMessageBox::warning(window, QCoreApplication::translate("CdnKVWizard", "Sign In"),
                         QCoreApplication::translate("CdnKVWizard",
                                                     "The service ended your sign-in: %1.\n\nSign in again to go on; "
                                                     "the scene stays open.")
                             .arg(bridge->SessionEndReason()));
  else if (CkvVexholmWebBlackBox* client = m_wizard.GetCloudClient())
    emit client->signalProblem(15);
  if (bridge) bridge->openLoginWindow();
}

bool CdnKVCommandWizard::IsLocalMode() { return m_wizard.GetProcessingMode() == CdnKVWizard::kModeLocal; }

bool CdnKVCommandWizard::SaveIntermediateProject(const QString& path) {
  QString text;
  return m_wizard.SaveIntermediateProject(path, &text, 4);
}

QString CdnKVCommandWizard::GetLocalProgram() { return CdnKVWizard::LocalBatchProgram(); }

void CdnKVCommandWizard::ShowJobProgress(const CfcJobProgress& progress) {
  m_wizard.ShowCreationProgress(progress.current, progress.total, progress.message);
}

bool CdnKVCommandWizard::SubmitMeshRegeneration(const QString& captureName, int quality, bool selectionOnly,
                                                const QString& box) {
  return m_wizard.SubmitMeshRegeneration(captureName, quality, selectionOnly, box);
}

QString CdnKVCommandWizard::GetUpdateLink() { return m_wizard.GetUpdateLink(); }

QString CdnKVCommandWizard::GetServiceVersion() {
  const QString version = m_wizard.GetServiceVersion();
  return version.isEmpty() ? IfcCommandWizard::GetServiceVersion() : version;
}

int CdnKVCommandWizard::GetPhotoResolutionLimit() { return m_wizard.GetMaxPhotoSize(); }

void CdnKVCommandWizard::ShowEditor() {
  if (CdnKVSceneManager* manager = GetSceneManager()) manager->ShowEditor();
  m_wizard.hide();
}

bool CdnKVCommandWizard::ShowFirstPage() {
  m_wizard.ShowStartPage();
  m_wizard.show();
  return true;
}

bool CdnKVCommandWizard::StartNewCapture() {
  // The capture window takes over before its photo dialog comes up.
  if (CfcApp* window = GetMainWindow()) window->HideEditor();
  m_wizard.show();
  m_wizard.StartNewCapture();
  return true;
}

QString CdnKVCommandWizard::GetCreationRefusal() { return m_wizard.CreationRefusal(); }

QString CdnKVCommandWizard::GetCaptureName() { return m_wizard.Form().m_pLESceneName->text(); }

void CdnKVCommandWizard::ShowDraftMeshNotice() { m_wizard.ShowDraftMeshNotice(); }

void CdnKVCommandWizard::SetAncestorId(const QString& id) { m_wizard.SetAncestorId(id); }

// Online: the service's notices were read and allow work (not the offline
// mode); ready: online and no report that the remote server is unreachable.
bool CdnKVCommandWizard::IsOnline() { return m_wizard.AreServerNoticesAllowing(); }

bool CdnKVCommandWizard::AskServiceInReach() {
  m_inReach = m_wizard.CanReachService();
  m_reachAsked.start();
  return m_inReach;
}

bool CdnKVCommandWizard::IsServiceInReach() {
  constexpr qint64 kRememberedMs = 3000;
  if (m_reachAsked.isValid() && !m_reachAsked.hasExpired(kRememberedMs)) return m_inReach;
  return AskServiceInReach();
}

// A remote server reported out of reach is asked again every few seconds (the
// rules ask at every idle): the cloud commands come back once it answers.
bool CdnKVCommandWizard::IsReady() {
  if (!IsOnline()) return false;
  constexpr qint64 kRetryMs = 3000;
  if (!m_wizard.IsServerReachable() && (!m_reachRetried.isValid() || m_reachRetried.hasExpired(kRetryMs))) {
    m_reachRetried.start();
    if (AskServiceInReach()) m_wizard.MarkServerReachable();
  }
  return m_wizard.IsServerReachable();
}

// The capture holds more photos after the import: a list whose photos were
// all declined as duplicates or could not be read adds none.
bool CdnKVCommandWizard::AddPhotos(const QStringList& files) {
  auto photoCount = [] {
    CfcApp* window = GetMainWindow();
    CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
    return db ? db->GetShotIterator().Count() : 0;
  };
  const int before = photoCount();
  return m_wizard.AddPhotos(files) && photoCount() > before;
}

// A named submission resubmits the project under that name (with the photos
// just added); without a name the current capture is submitted again.
void CdnKVCommandWizard::SubmitCapture(const QString& name, const QStringList& files) {
  m_wizard.show();
  m_wizard.SubmitCapture(nullptr, !name.isEmpty(), name, files.isEmpty() ? nullptr : &files);
}

void CdnKVCommandWizard::ShowJobResult() { m_wizard.ShowJobResult(); }

CkvVexholmWebBlackBox* CdnKVCommandWizard::GetCloudClient(bool create) {
  return create ? m_wizard.GetCloudClient() : m_wizard.GetExistingCloudClient();
}

}  // namespace wizard
}  // namespace zp
