// ICaptureWizard: what the editor, its commands, the manual-stitch window and
// the preferences ask of the capture wizard. The wizard lives above them all,
// so it implements this interface and registers itself when it is built;
// until then (and in programs without a wizard) GetCaptureWizard answers
// null and the callers skip the call. GUI thread only.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;
class QWidget;

class ICaptureWizard {
public:
  virtual ~ICaptureWizard() = default;

  // The wizard's window (never null while the wizard exists).
  virtual QWidget* GetWizardWindow() = 0;
  // Shows the start page (page 0).
  virtual void ShowStartPage() = 0;
  // Shows the draft-mesh notice when the open project holds a draft mesh.
  virtual void ShowDraftMeshNotice() = 0;
  // True when the service's notices allow new captures.
  virtual bool IsCreationAllowed() const = 0;
  // The two flags behind IsCreationAllowed: the server notices allow
  // creating, and no problem has switched creation off.
  virtual bool AreServerNoticesAllowing() const { return false; }
  virtual bool IsCreationFlagSet() const { return false; }

  // Every submission of the open project (recalculation, resubmission with
  // the project file's base name, added photo files); false when the
  // capture has fewer than three photos. name: optional, see the wizard.
  virtual bool SubmitCapture(QString* /*name*/, bool /*resubmit*/, const QString& /*captureName*/,
                             const QStringList* /*addedPhotos*/) {
    return false;
  }
  // A new capture from the start page; false when sign-in was started instead.
  virtual bool StartNewCapture() { return false; }
  // The processing client (a cloud::CkvVexholmWebBlackBox), made first when
  // there is none; null only when that failed.
  virtual QObject* GetProcessingClient() { return nullptr; }
  // Writes the open project to path for processing (kind 3 or 4); false
  // (after the wizard's message) when no file could be written.
  virtual bool SaveIntermediateProject(QString /*path*/, QString* /*output*/, int /*kind*/) { return false; }
  // A new mesh of the open capture (another quality, or inside a bounding
  // box in the web API's text form); false when the user is not signed in.
  virtual bool RequestMeshRegeneration(const QString& /*name*/, int /*meshQuality*/, bool /*useBox*/,
                                       const QString& /*box*/) {
    return false;
  }
  // True when the computation may be launched (asked in the development environment).
  virtual bool ConfirmDevelopmentLaunch() { return false; }

  // The registered wizard (not owned), or null.
  static ICaptureWizard* Get() { return Slot(); }
  // Registers (or, with null, forgets) the process-wide wizard.
  static void Register(ICaptureWizard* wizard) { Slot() = wizard; }

private:
  static ICaptureWizard*& Slot() {
    static ICaptureWizard* wizard = nullptr;
    return wizard;
  }
};

// The wizard as every layer below it reaches it; null without one.
inline ICaptureWizard* GetCaptureWizard() { return ICaptureWizard::Get(); }
