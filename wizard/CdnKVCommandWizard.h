// CdnKVCommandWizard: the capture wizard as the command handler sees it
// (IfcCommandWizard). The program's main makes one over its wizard and
// registers it for as long as both live.
#pragma once

#include "commands/IfcCommandWizard.h"

#include <QtCore/QElapsedTimer>

namespace zp {
inline namespace wizard {

class CdnKVWizard;

class CdnKVCommandWizard : public IfcCommandWizard {
public:
  // Registers itself; the destructor withdraws the registration.
  explicit CdnKVCommandWizard(CdnKVWizard& wizard);
  ~CdnKVCommandWizard() override;
  CdnKVCommandWizard(const CdnKVCommandWizard&) = delete;
  CdnKVCommandWizard& operator=(const CdnKVCommandWizard&) = delete;

  bool ConfirmDevelopmentLaunch() override;
  bool IsSignedIn() override;
  void ReportSignInNeeded() override;
  bool IsLocalMode() override;
  bool SaveIntermediateProject(const QString& path) override;
  QString GetLocalProgram() override;
  void ShowJobProgress(const CfcJobProgress& progress) override;
  bool SubmitMeshRegeneration(const QString& captureName, int quality, bool selectionOnly, const QString& box) override;
  QString GetUpdateLink() override;
  // The wizard's kept service version; "2.1.0" while the service has not
  // answered, so that a cross-reference url never begins with "/".
  QString GetServiceVersion() override;
  // The wizard's photo resolution limit (pixels).
  int GetPhotoResolutionLimit() override;
  void ShowEditor() override;
  bool ShowFirstPage() override;
  bool StartNewCapture() override;
  QString GetCreationRefusal() override;
  QString GetCaptureName() override;
  void ShowDraftMeshNotice() override;
  void SetAncestorId(const QString& id) override;
  bool IsReady() override;
  bool IsOnline() override;
  bool IsServiceInReach() override;
  bool AddPhotos(const QStringList& files) override;
  void SubmitCapture(const QString& name, const QStringList& files) override;
  void ShowJobResult() override;
  CkvVexholmWebBlackBox* GetCloudClient(bool create) override;

private:
  // Asks the wizard whether the service answers, remembering the answer
  // for a few seconds (the menus ask once per entry).
  bool AskServiceInReach();

  CdnKVWizard& m_wizard;
  QElapsedTimer m_reachAsked;
  bool m_inReach = true;
  // When the service was last asked again after it was reported out of reach.
  QElapsedTimer m_reachRetried;
};

}  // namespace wizard
}  // namespace zp
