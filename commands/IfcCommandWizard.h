// IfcCommandWizard: what the cloud and mesh commands ask of the capture
// wizard and the web bridge, which live above the commands. The program's
// main installs the implementation; without one Get() answers null and the
// commands that need it stop (a new-mesh request does nothing). GUI
// thread only.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zp {
inline namespace processing {
class CkvVexholmWebBlackBox;
}  // namespace processing
inline namespace commands {

struct CfcJobProgress;

class IfcCommandWizard {
public:
  virtual ~IfcCommandWizard() = default;

  // The development environment's confirmation; true elsewhere.
  virtual bool ConfirmDevelopmentLaunch() = 0;
  // The user is signed in to the web services.
  virtual bool IsSignedIn() = 0;
  // Makes the processing client report problem 15 ("Please sign in.") and
  // offers the sign-in; out of the service's reach says why instead.
  virtual void ReportSignInNeeded() = 0;
  // The wizard's local processing mode is selected.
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
  // The wizard's photo resolution limit in pixels; 0 without one.
  virtual int GetPhotoResolutionLimit() { return 0; }
  // Shows the wizard on its first page (a failed open goes back to it);
  // false when the wizard cannot, and the editor then stays shown.
  virtual bool ShowFirstPage() { return false; }
  // Starts a new capture and shows the wizard (command 100060); false
  // when the wizard cannot, and the editor then stays shown.
  virtual bool StartNewCapture() { return false; }
  // Why no capture can be started now, for command 100060's disabled entry;
  // empty when one can (in the cloud or on this computer).
  virtual QString GetCreationRefusal() { return QString(); }
  // The capture's name, which names a mesh read into a new node; empty
  // when the wizard has none.
  virtual QString GetCaptureName() { return QString(); }
  // The wizard's draft mesh notice, when it applies, after an open.
  virtual void ShowDraftMeshNotice() {}
  // The cloud record the opened project descends from (its processing
  // client's ancestor id); empty for none.
  virtual void SetAncestorId(const QString&) {}
  // Whether the wizard can take a capture (it exists, is online and the
  // service was reachable) and whether it is online.
  virtual bool IsReady() { return false; }
  virtual bool IsOnline() { return false; }
  // Whether the service answered when last asked (asked again after a few
  // seconds); true when unknown.
  virtual bool IsServiceInReach() { return true; }
  // Adds the photo files to the capture's photo board; true when photos
  // were added.
  virtual bool AddPhotos(const QStringList&) { return false; }
  // Shows the wizard and submits the capture again under the name with
  // the files just added.
  virtual void SubmitCapture(const QString&, const QStringList&) {}
  // A key-point job finished: the progress panel gives way to the result
  // panel.
  virtual void ShowJobResult() {}
  // The wizard's cloud processing client; with create, made when the
  // wizard has none yet. Null without one.
  virtual CkvVexholmWebBlackBox* GetCloudClient(bool /*create*/) { return nullptr; }

  static IfcCommandWizard* Get() { return Slot(); }
  static void Register(IfcCommandWizard* wizard) { Slot() = wizard; }

private:
  static IfcCommandWizard*& Slot() {
    static IfcCommandWizard* wizard = nullptr;
    return wizard;
  }
};

}  // namespace commands
}  // namespace zp
