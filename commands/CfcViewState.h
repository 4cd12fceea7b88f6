// CfcViewState: the editor's view state as document preferences of the
// project: the workflow step, the splitter layout and, per saved view, its
// photo, camera, photo lock and display options (names "FC-Viewport%d_%s",
// views counted from 1). The command handler stores it before a save and
// restores it after an open; these functions hold the name and value rules.
#pragma once

#include "database/elements/CdnDocumentCamera.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDocumentPreferences;
}  // namespace database
inline namespace scenegraph {
class CsgCamera;
class CsgDrawContext;
}  // namespace scenegraph
inline namespace commands {

// "FC-Viewport<view>_<base>".
CdnString MakeViewportName(int view, const char* base);

// "PhotographingStep" (1), "CalibratingStep" (2), "MeasuringStep" (4),
// "ModelingStep" (5), "TexturingStep" (6), "ExportingStep" (7); empty for
// any other step.
CdnString WorkflowStepName(std::int32_t step);
// Whether a stored step name puts the workflow into modelling (every known
// name but "MeasuringStep").
bool StoredStepSelectsModelling(const CdnString& name);

// A stored photo id whose top byte (the element kind) is 0 gets kind 1.
std::int32_t CompleteShotKind(std::int32_t id);

// Writes, for one view, "IsViewLocked", "DrawingMode", the fourteen
// display flags, "AlphaLevel", "ExpoLevel" and "MeshesBlend".
void StoreViewDisplay(CdnDocumentPreferences& preferences, int view, const CsgDrawContext& context, bool locked);

// Sets the draw context from the values that exist: drawing mode, display
// flags ("DrawAutoLocators" follows displayPoints, not the stored value; a
// true "DrawManualLocators" also sets "DrawLocators"), alpha, exposure and
// mesh blend (truncated).
void RestoreViewDisplay(const CdnDocumentPreferences& preferences, int view, CsgDrawContext& context,
                        bool displayPoints);

// A scene camera as the document preferences read and write it: the
// translation is the position of the camera (the image of its local origin)
// whatever its rotation pivot, the rotation its XYZ angles; setting either
// keeps the other.
class CfcViewCameraWindow : public CdnCameraWindow {
public:
  explicit CfcViewCameraWindow(CsgCamera& camera) : m_camera(camera) {}

  CdnProjectionWindow GetProjectionWindow() const override;
  void SetProjectionWindow(const CdnProjectionWindow& window) override;
  double GetAspectRatio() const override;
  void GetTranslation(double& x, double& y, double& z) const override;
  void SetTranslation(double x, double y, double z) override;
  void GetRotation(double& x, double& y, double& z) const override;
  void SetRotation(double x, double y, double z) override;

private:
  CsgCamera& m_camera;
};

}  // namespace commands
}  // namespace zp
