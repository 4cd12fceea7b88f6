// A capture wizard for the command tests: every operation answers as a
// wizard that is online and signed in but does nothing; tests override
// what they record.
#pragma once

#include "commands/IfcCommandWizard.h"

class NullCommandWizard : public zp::IfcCommandWizard {
public:
  bool ConfirmDevelopmentLaunch() override { return true; }
  bool IsSignedIn() override { return true; }
  void ReportSignInNeeded() override {}
  bool IsLocalMode() override { return false; }
  bool SaveIntermediateProject(const QString&) override { return false; }
  QString GetLocalProgram() override { return QString(); }
  void ShowJobProgress(const zp::CfcJobProgress&) override {}
  bool SubmitMeshRegeneration(const QString&, int, bool, const QString&) override { return false; }
  QString GetUpdateLink() override { return QString(); }
  void ShowEditor() override {}
};
