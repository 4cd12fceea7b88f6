// CfcToolController: the editor's tool controller. It creates every tool of
// the editor, keeps the selected, active, forced and override tools and the
// dispatch state (the framework's CdnToolController), and routes the views'
// events with the editor's rules: the thumbnail strip's claim in the modal
// state, the photo navigator, interrupting a camera flight, the photo-lock
// guard (an unsolved photo only takes markers), the hover pick and Escape's
// return to the default editing tool. It also answers the cursor and the
// tools a view draws, and follows model notifications.
//
// Framework names: the override registry is the navigation registry, the
// forced tool the priority tool, the modal state kExclusive (7).
//
// One instance, made by the editor window through the factory the program
// installs (InstallEditorTools), with the window's context, which it gives
// to every tool and to the camera tools' handlers. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnToolController.h"

#include <typeinfo>

namespace zp {
inline namespace editor {
class CfcScene;
}  // namespace editor
inline namespace tools {

class CfcAnimationPathTool;
class CfcPhotoNavTool;
class CfcThumbnailTool;

class CfcToolController : public CdnToolController, public CdnSubscriber, public IfcEditorTools {
public:
  // A controller without an editor window: its tools find no kernel.
  CfcToolController() : CfcToolController(CfcEditorContext()) {}
  explicit CfcToolController(const CfcEditorContext& editor);
  ~CfcToolController() override;

  const CfcEditorContext& Editor() const { return m_editor; }
  // Adds an editing tool (or, with AddEditNavigationTool, a navigation
  // tool), giving it the controller's context when it is one of the
  // editor's tools.
  void AddEditTool(CdnTool* tool);
  void AddEditNavigationTool(CdnTool* tool);

  // CdnTool / CdnToolController.
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void OnKeyRepeat(CdnToolEvent& event) override;
  CdnTool* GetDrawnTool(CdnView* view) override;
  CdnTool* GetSecondDrawnTool(CdnView* view) override;
  // ClearForcedTool, then PickForcedTool.
  void FindPriorityTool(CdnToolEvent& event) override;
  void OnNotify(CdnNotifier* notifier) override;

  // IfcEditorTools.
  CdnToolController* GetController() override { return this; }
  bool OnMenuPress(CdnToolEvent& event) override;
  bool StopAnimationPreview() override;
  CdnTool* GetPhotoNavToolToDraw() override;
  void RefreshPhotoNavigator(bool afterFlight) override;
  void SelectStartTools(bool rectangleSelectionDefault) override;
  bool IsRectangleSelectionDefault() const override { return m_escapeSelectsSelectTool; }
  // CfcToolControllerOverlays.cpp.
  bool SelectedToolUsesGuides() override;
  bool CurrentToolOrbits() override;
  bool CurrentToolNavigates() override;
  QString GetToolStatusText() override;
  bool ActiveToolDefinesWorldSpace() override;
  void FinishWorldSpaceTool() override;
  // The marker tool's badge on the thumbnails of photos holding a marker.
  void DrawThumbnailBadges(double x, double y, double width, double height, double scaleX, double scaleY,
                           CdnShot* shot) override;
  // CfcToolMenuState.cpp.
  void DescribeForViewMenu(CfcViewMenuToolState& state) override;

  void SelectToolByType(const std::type_info& type);
  void SelectDefaultEditTool();
  void SelectDefaultTool() { SelectDefaultEditTool(); }
  bool SetModalToolByType(const std::type_info& type);
  bool SelectNavigationTool(const std::type_info& type) { return SetModalToolByType(type); }
  void ClearForcedTool();
  // Drops the pending manipulated object: the tool a manipulator hit forced
  // for the next gesture (commands call it before selecting a tool).
  void CancelManipulation() { ClearForcedTool(); }
  void PickForcedTool(CdnToolEvent& event);
  bool ThumbnailToolWantsEvent(CdnToolEvent& event);
  // The photo-lock guard.
  bool IsViewBlockedForTool(CdnToolEvent& event);
  // Steps from photo to photo with the arrow keys; nothing while the view
  // has no photos to step through.
  void NavigateWithArrowKey(CdnToolEvent& event);
  // On entering a photo: the active dolly tool gives way to the zoom tool,
  // the active pan tool to the 2D pan tool.
  void AdaptNavigationTool();

  CfcThumbnailTool* GetThumbnailTool() const { return m_thumbnailTool; }
  CfcPhotoNavTool* GetPhotoNavTool() const { return m_photoNavTool; }
  CfcAnimationPathTool* GetAnimationPathTool() const { return m_animationPathTool; }

  // Which editing tool Escape returns to: the select tool when true, the
  // stroke tool when false.
  bool m_escapeSelectsSelectTool = true;

private:
  void ClearHoverHighlight();
  // The application sub-kernel's mode is 2 (the constraint mode).
  bool InConstraintMode() const;
  CfcScene* Scene() const { return m_editor.Scene(); }

  CfcEditorContext m_editor;

  CfcThumbnailTool* m_thumbnailTool = nullptr;
  CfcPhotoNavTool* m_photoNavTool = nullptr;
  CfcAnimationPathTool* m_animationPathTool = nullptr;
};

// Installs the factory through which the editor window builds this
// controller (called by the program before the window is built).
void InstallEditorTools();

}  // namespace tools
}  // namespace zp
