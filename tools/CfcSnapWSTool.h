// CfcSnapWSTool: defines the project's world space (the user's reference
// frame) from locators. A manipulator of seven handles (origin, an end and a
// start handle per axis) is dragged onto locators of the scene; a release
// on a locator binds it to that part of the definition, a release elsewhere
// unbinds the part. Once the definition is complete and valid the scene
// graph validates it through one undoable step. Snapping sees locators only.
// GUI thread only.
#pragma once

#include "catalog/generated/CatalogIds.h"
#include "tools/CfcTool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgDrawContext;
class CsgManipulatorMaterial;
class CsgMaterial;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace scenegraph {
class CsgWorldSpace;
}  // namespace scenegraph
inline namespace tools {

class CfcSnapWSTool : public CfcTool {
public:
  // Nine ids: origin; first axis end, start, code; second axis end, start,
  // code; first kind; second kind.
  using Definition = std::array<std::int32_t, 9>;

  CfcSnapWSTool();
  ~CfcSnapWSTool() override;

  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  // Return and the Validate command: a complete world space is validated
  // (undoable), then the default tool; an incomplete one is said.
  void OnValidate() override;
  int GetMessageId() override { return kMsgWorldSpaceToolHelp; }
  bool GetSnappedPoint(Vec& out) override;

  void ResetHandles();
  bool PickHandle(const CdnVect2<int>& pointer, CsgDrawContext* ctx);
  void LoadDefinition();
  void SaveDefinition();
  bool UpdateIfChanged();
  void MoveDraggedHandle();
  void BindDraggedHandle();
  void UnbindDraggedHandle();
  void SyncHandles();
  void LayoutHandles();
  void OrientWorldSpace();

  // The handles: 0 origin, 1-3 X, Y, Z end, 4-6 X, Y, Z start.
  Vec* Handle(int i) const { return m_handles[i]; }
  int IndexOf(const Vec* handle) const;
  CsgWorldSpace* GetWorldSpace() const { return m_worldSpace; }
  const Vec* GetFirstEndHandle() const { return m_firstEnd; }
  const Vec* GetSecondEndHandle() const { return m_secondEnd; }
  const Vec* GetDraggedHandle() const { return m_dragged; }
  bool IsLocatorSnapped() const { return m_locatorSnapped; }
  std::int32_t GetHoveredLocator() const { return m_hoveredLocator; }

private:
  // Axis kind of a handle (1 X, 2 Y, 3 Z; 0 the origin).
  int KindOf(const Vec* handle) const;
  Vec* EndHandleOfKind(int kind) const { return kind >= 1 && kind <= 3 ? m_handles[kind] : nullptr; }
  Vec* StartHandleOfKind(int kind) const { return kind >= 1 && kind <= 3 ? m_handles[kind + 3] : nullptr; }
  bool IsEndHandle(const Vec* h) const;
  bool IsStartHandle(const Vec* h) const;
  Definition ReadDefinition() const;
  // The handles twice with the material: hidden parts stippled and thin,
  // then visible parts at the material's line width; nothing without a
  // manipulator material.
  void DrawManipulator(CsgDrawContext* ctx, CsgMaterial* material);
  // Axis lines in the material's axis colours; handle points in the axis
  // colours, the origin in its centre colour, the hovered one highlighted.
  void DrawHandles(const CsgManipulatorMaterial* material);

  std::int32_t m_hoveredLocator = -1;
  Definition m_loaded{};
  Definition m_saved{};
  CsgWorldSpace* m_worldSpace = nullptr;
  Vec m_snappedPosition{0, 0, 0};
  bool m_locatorSnapped = false;
  std::array<std::unique_ptr<Vec>, 7> m_owned;
  std::array<Vec*, 7> m_handles{};
  Vec* m_firstEnd = nullptr;
  Vec* m_secondEnd = nullptr;
  Vec* m_firstStart = nullptr;
  Vec* m_secondStart = nullptr;
  Vec m_firstAxisStart{0, 0, 0};
  Vec m_secondAxisStart{0, 0, 0};
  Vec* m_dragged = nullptr;
  Vec* m_hovered = nullptr;
};

}  // namespace tools
}  // namespace zp
