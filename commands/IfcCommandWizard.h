// IfcCommandWizard: what the cloud and mesh commands ask of the capture
// wizard and the web bridge, which live above the commands. The program's
// main installs the implementation; without one Get() answers null and the
// commands that need it stop (a new-mesh request does nothing). GUI
// thread only.
#pragma once

#include <QtCore/QString>

struct CfcJobProgress;

class IfcCommandWizard {
public:
  virtual ~IfcCommandWizard() = default;

  // The development environment's confirmation; true elsewhere.
  virtual bool ConfirmDevelopmentLaunch() = 0;
  // The user is signed in to the web services.
  virtual bool IsSignedIn() = 0;
  // Makes the processing client report problem 15 ("Please sign in.").
  virtual void ReportSignInNeeded() = 0;
  // Local processing mode (12000001) is selected.
  virtual bool IsLocalMode() = 0;
  // Writes the open project to path for the batch program (mode 4).
  virtual bool SaveIntermediateProject(const QString& path) = 0;
  // The local batch program's path.
  virtual QString GetLocalProgram() = 0;
  // The wizard's progress panel.
  virtual void ShowJobProgress(const CfcJobProgress& progress) = 0;
  // Cloud route: the submit dialog with the capture name preset; when it
  // is accepted the editor is hidden and the regeneration is requested
  // with the name, the service quality (7 to 9), the selection flag and
  // the box text. False when the dialog was cancelled.
  virtual bool SubmitMeshRegeneration(const QString& captureName, int quality, bool selectionOnly,
                                      const QString& box) = 0;
  // The service's update link ("UpdateLink" of its notices; empty before).
  virtual QString GetUpdateLink() = 0;
  // Shows the editor and hides the wizard (opening a job's result).
  virtual void ShowEditor() = 0;
  // The service version text that prefixes cross-reference urls.
  virtual QString GetServiceVersion() { return QStringLiteral("2.1.0"); }

  static IfcCommandWizard* Get() { return Slot(); }
  static void Register(IfcCommandWizard* wizard) { Slot() = wizard; }

private:
  static IfcCommandWizard*& Slot() {
    static IfcCommandWizard* wizard = nullptr;
    return wizard;
  }
};
