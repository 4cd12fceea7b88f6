// IfcEditorTools: what the editor window asks of the tool controller beyond
// the framework's routing (CdnToolController). The controller lives above the
// editor, so the program installs a factory for it; the window builds it at
// start-up through that factory. Without a factory the window has no tools
// and routes no event. GUI thread only.
#pragma once

#include "framework/CdnMissingHook.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class CdnTool;
class CdnToolController;
class CdnToolEvent;
class CdnView;

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace editor {

class CfcEditorContext;
struct CfcViewMenuToolState;

class IfcEditorTools {
public:
  virtual ~IfcEditorTools() = default;

  // The routing part; never null.
  virtual CdnToolController* GetController() = 0;
  // A right press that opens a context menu: the thumbnail strip's tool
  // learns what is under the pointer; true when a strip item is there.
  virtual bool OnMenuPress(CdnToolEvent& event) = 0;
  // Stops the animation path's preview; true when it was playing.
  virtual bool StopAnimationPreview() = 0;
  // The photo navigator tool when it is switched on, else null.
  virtual CdnTool* GetPhotoNavToolToDraw() = 0;
  // The photo navigator, when switched on, recomputes its neighbouring
  // photos from the active 3D view (after a flight only when it asks to).
  virtual void RefreshPhotoNavigator(bool /*afterFlight*/) {}
  // The start-up choice: the select tool, then the stroke tool unless the
  // rectangle selection is the default.
  virtual void SelectStartTools(bool rectangleSelectionDefault) = 0;
  // Whether Escape returns to the select tool (saved as "defaultIsRect").
  virtual bool IsRectangleSelectionDefault() const = 0;
  // What the views' context menus need to know of the tools; the default
  // leaves the state as it is (no tool known).
  virtual void DescribeForViewMenu(CfcViewMenuToolState&) {}
  // The selected tool's marks over a photo thumbnail that may stand out of
  // the image, drawn after its overlay clipped to the image (the arguments
  // of CdnTool::DrawOnPhoto); nothing by default.
  virtual void DrawThumbnailBadges(double /*x*/, double /*y*/, double /*width*/, double /*height*/, double /*scaleX*/,
                                   double /*scaleY*/, CdnShot* /*shot*/) {}

  // What the 3D view's overlays need of the tools: the selected tool places
  // markers or polyline points (the epipolar guide lines are drawn), and the
  // current tool orbits (the marker symbols are not drawn).
  virtual bool SelectedToolUsesGuides() { return false; }
  virtual bool CurrentToolOrbits() { return false; }
  // The current tool moves the camera (orbit, free orbit, pan, dolly, zoom):
  // the scene thins dense locator clouds meanwhile.
  virtual bool CurrentToolNavigates() { return false; }
  // The status text of the active editing tool while its status display is
  // on; empty otherwise. The scene draws it at the 3D view's top left.
  virtual QString GetToolStatusText() { return QString(); }
  // The active tool defines the world space (the world-space or the
  // reference-distance tool), and its end once the world space is validated.
  virtual bool ActiveToolDefinesWorldSpace() { return false; }
  virtual void FinishWorldSpaceTool() {}

  // The factory gets what the window gives its tools.
  using Factory = std::function<std::unique_ptr<IfcEditorTools>(const CfcEditorContext& editor)>;
  // Installs (or, with an empty function, removes) the factory.
  static void SetFactory(Factory factory);
  // A new controller, or null without a factory.
  static std::unique_ptr<IfcEditorTools> Create(const CfcEditorContext& editor);
  // The factory as a seam, for a program's start-up check.
  static const CdnSeam kSeam;
};

}  // namespace editor
}  // namespace zp
