// CfcReferenceDistanceTool: sets the scale of the tave lore. The user picks
// two locators; the tool stores them as the reference pair of the scene's
// world space with their length in model units, and asks for the real
// length in the user's distance unit, which becomes the world space's
// reference length in metres. Either end can be dragged to another locator;
// replacing a defined scale asks first ("Redefine Scale"). GUI thread only.
#pragma once

#include "catalog/generated/CatalogIds.h"
#include "tools/CfcRulerTool.h"

#include <array>

namespace zp {
inline namespace scenegraph {
class CsgWorldSpace;
}  // namespace scenegraph
inline namespace tools {

class CfcReferenceDistanceTool : public CfcRulerTool {
public:
  CfcReferenceDistanceTool();

  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  // Only the tool base's deactivation (the ruler's clearing does not run).
  void Deactivate() override;
  void Draw(CdnView* view) override;
  // The help text: "REFERENCE DISTANCE TOOL: Define a reference distance to set
  // the scale."
  int GetMessageId() override { return kMsgReferenceDistanceToolHelp; }
  // The middle of the pair, or the first end alone; false without one.
  bool GetSnappedPoint(Vec& out) override;

  // Empties both ends; answers -1.
  int CancelOperation() override;
  // "Reset Reference Distance" (command 100147): empties both ends, and the
  // world space forgets the pair with the length given for it, so that
  // nothing is left to validate.
  void ResetReferenceDistance();
  // Return and the Validate command: the scene takes the reference distance
  // as its scale (an undoable validation of the world space), then the
  // default tool. Without a defined pair it says so and stays.
  void OnValidate() override;
  static QString NoDistanceNotice();
  // A click on a point placed in one photo only, which has no 3D position
  // to measure from yet.
  static QString OnePhotoPointNotice();
  // After the menu selected the tool: with a defined pair, asks whether to
  // replace it (a do-not-show-again box). OK drops the pair (true); Cancel
  // returns to the default tool (false).
  bool ConfirmRedefine();
  // The distance box; true when a reference length was stored.
  bool AskReferenceDistance();
  // Takes the ends from the world space's pair; true when both locator nodes
  // exist.
  bool LoadFromWorldSpace();
  // Stores both ends as the pair with their length; false (nothing stored)
  // for coincident locators or a missing end.
  bool StorePair();
  // The end under a viewport point into m_hoverEnd; true when one is hit.
  bool HitTestEnds(const CdnVect2<int>& viewportPoint, CdnView* view);
  // The locator position of a locator node; zero when there is none.
  Vec GetLocatorPosition(std::int32_t entityId) const;

  int GetPickCount() const { return m_pickCount; }
  int GetEditEnd() const { return m_editEnd; }
  int GetHoverEnd() const { return m_hoverEnd; }
  std::int32_t GetEnd(int index) const { return m_endIds[index]; }
  double GetDistance() const { return m_distance; }
  CsgWorldSpace* GetWorldSpace() const { return m_worldSpace; }

private:
  // The kernel's current world space (null without a kernel).
  CsgWorldSpace* CurrentWorldSpace() const;
  // A point without a 3D position whose marker in the view's photo lies
  // within the pick size of the viewport point (false: none).
  bool OnePhotoPointAt(const CdnVect2<int>& window, CdnView* view) const;
  void RefreshWorldSpaceItems(std::initializer_list<std::int32_t> ids);

  int m_pickCount = 0;
  int m_editEnd = -1;
  int m_hoverEnd = -1;
  Vec m_cursorPoint{0, 0, 0};
  CsgWorldSpace* m_worldSpace = nullptr;
  double m_distance = 1.0;
  std::array<std::int32_t, 2> m_endIds{-1, -1};
};

}  // namespace tools
}  // namespace zp
