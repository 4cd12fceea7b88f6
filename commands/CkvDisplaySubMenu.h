// CkvDisplaySubMenu: the display options' pop-up of the menu bar's display
// button. Its check boxes, mode buttons and transparency slider are bound
// to the scene-graph kernel's display items, which read and toggle the
// active view's draw context; the splat-size slider scales the scene's
// splat drawer around a reference size. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"

#include "framework/qt/CdnQPanels.h"

#include <memory>

class CdnQCheckBox;
class CdnQSlider;
class CdnQToolButton;
class QFrame;
class QSlider;

namespace zp {
inline namespace commands {

class CfcDialogBinding;

class CkvDisplaySubMenu : public CkvSubWidget {
  Q_OBJECT

public:
  // The pop-up of the button, showing the editor's display state.
  CkvDisplaySubMenu(CdnQToolButton* owner, const CfcEditorContext& editor);
  ~CkvDisplaySubMenu() override;

  // Binds the controls to their items (once); later calls refresh them.
  void BindCommands() override;
  // The reference becomes the splat drawer's size (50 without a drawer);
  // the slider goes to its middle, which stands for the reference, so the
  // size stays as it is.
  void SyncSplatSlider();
  // Each hides (hide true) or shows its controls and limits the pop-up's
  // height to 100 pixels.
  void ShowSplatControls(bool hide);
  void ShowMeshControls(bool hide);
  void ShowPointCloudControl(bool hide);

  float GetSplatReference() const { return splatReference; }
  void SetSplatReference(float reference) { splatReference = reference; }

  CdnQCheckBox* m_pTbShowMesh = nullptr;
  CdnQToolButton* m_pTbWire = nullptr;
  CdnQToolButton* m_pTbWireText = nullptr;
  CdnQToolButton* m_pTbText = nullptr;
  CdnQSlider* m_pSMeshTrans = nullptr;
  CdnQCheckBox* m_pTbBackFace = nullptr;
  QFrame* line = nullptr;
  CdnQCheckBox* m_pTBDisplayBgImg = nullptr;
  CdnQCheckBox* m_pTBDisplayCam = nullptr;
  CdnQCheckBox* m_pTBDisplayAuto = nullptr;
  CdnQCheckBox* m_pTBDisplayAnimPath = nullptr;
  CdnQCheckBox* m_pTBDisplayGrid = nullptr;
  CdnQCheckBox* m_pTBDisplayRuler = nullptr;
  CdnQCheckBox* m_pTBDisplayManual = nullptr;
  CdnQCheckBox* m_pTBDisplayLabel = nullptr;
  CdnQCheckBox* m_pTBDisplayGuidLines = nullptr;
  CdnQCheckBox* m_pTBDisplaySplat = nullptr;
  QSlider* m_pSliderSplat = nullptr;

public slots:
  // New splat size: reference x value / 50, at least a tenth of the
  // reference; nothing without a splat drawer.
  void on_m_pSliderSplat_valueChanged(int value);

protected:
  // Escape closes the pop-up.
  void keyPressEvent(QKeyEvent* event) override;

private:
  CfcEditorContext m_editor;
  void BuildForm();

  float splatReference = 50.0f;
  std::unique_ptr<CfcDialogBinding> m_binding;
};

}  // namespace commands
}  // namespace zp
