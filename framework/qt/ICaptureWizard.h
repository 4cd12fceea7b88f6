// ICaptureWizard: what the editor, its commands, the manual-stitch window and
// the preferences ask of the capture wizard. The wizard lives above them all,
// so it implements this interface and registers itself when it is built;
// until then (and in programs without a wizard) GetCaptureWizard answers
// null and the callers skip the call. GUI thread only.
#pragma once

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
