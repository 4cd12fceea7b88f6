/*
 * Turns a view's display state and a camera's placement into values that document preferences can
 * hold, and back again. StoreViewDisplay and RestoreViewDisplay share one flag table and one key
 * builder, so a name written by one is found by the other. Restoring touches only settings whose
 * key is present, and its order matters because one flag can override another. The camera adapter
 * works on the caller's CsgCamera directly, so its setters take effect at once.
 */
#include "commands/CfcViewState.h"

#include "database/elements/CdnDocumentPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QtCore/QString>

namespace zp {
inline namespace commands {

namespace {
// Ties a preference key suffix to the getter and setter for the same flag, so that storing and
// restoring can loop over one table. Changing a name orphans the values already saved under it.
struct ViewStateFlag {
  const char* name;
  bool (CsgDrawContext::*get)() const;
  void (CsgDrawContext::*set)(bool);
};

// The fourteen display flags, in the order they are written.
const ViewStateFlag kViewStateFlags[] = {
    {"DrawTextures", &CsgDrawContext::GetDrawTextures, &CsgDrawContext::SetDrawTextures},
    {"DrawLocators", &CsgDrawContext::GetDrawLocators, &CsgDrawContext::SetDrawLocators},
    {"DrawAutoLocators", &CsgDrawContext::GetDrawAutoLocators, &CsgDrawContext::SetDrawAutoLocators},
    {"DrawManualLocators", &CsgDrawContext::GetDrawManualLocators, &CsgDrawContext::SetDrawManualLocators},
    {"DrawLocatorLabels", &CsgDrawContext::GetDrawLocatorLabels, &CsgDrawContext::SetDrawLocatorLabels},
    {"Draw3dObjects", &CsgDrawContext::GetDraw3dObjects, &CsgDrawContext::SetDraw3dObjects},
    {"DrawAnimationPath", &CsgDrawContext::GetDrawAnimationPath, &CsgDrawContext::SetDrawAnimationPath},
    {"DrawCameras", &CsgDrawContext::GetDrawCameras, &CsgDrawContext::SetDrawCameras},
    {"DrawGuidingLines", &CsgDrawContext::GetDrawGuidingLines, &CsgDrawContext::SetDrawGuidingLines},
    {"DrawBackgroundImage", &CsgDrawContext::GetDrawBackgroundImage, &CsgDrawContext::SetDrawBackgroundImage},
    {"DrawNormals", &CsgDrawContext::GetDrawNormals, &CsgDrawContext::SetDrawNormals},
    {"DrawSmartEdges", &CsgDrawContext::GetDrawSmartEdges, &CsgDrawContext::SetDrawSmartEdges},
    {"BackFaceCulling", &CsgDrawContext::GetBackFaceCulling, &CsgDrawContext::SetBackFaceCulling},
    {"UseAlpha", &CsgDrawContext::GetUseAlpha, &CsgDrawContext::SetUseAlpha},
};

// The index is the drawing mode number, and RestoreViewDisplay maps the same words back by hand,
// so both must change together.
const char* const kViewDrawingModes[] = {"WireFrame", "Solid", "Smooth"};
}  // namespace

CdnString MakeViewportName(int view, const char* base) {
  // View 2 with base "UseAlpha" gives "FC-Viewport2_UseAlpha".
  return CdnString(QStringLiteral("FC-Viewport%1_%2").arg(view).arg(QLatin1String(base)));
}

CdnString WorkflowStepName(std::int32_t step) {
  switch (step) {
    case 1: return CdnString(QStringLiteral("PhotographingStep"));
    case 2: return CdnString(QStringLiteral("CalibratingStep"));
    case 4: return CdnString(QStringLiteral("MeasuringStep"));
    case 5: return CdnString(QStringLiteral("ModelingStep"));
    case 6: return CdnString(QStringLiteral("TexturingStep"));
    case 7: return CdnString(QStringLiteral("ExportingStep"));
    // Step 3 also lands here, as the numbering has a gap between 2 and 4.
    default: return CdnString();
  }
}

bool StoredStepSelectsModelling(const CdnString& name) {
  const QString text = name.ToQString();
  // The match is exact and case-sensitive, so the empty name that WorkflowStepName returns for an
  // unlisted step gives false.
  return text == QLatin1String("PhotographingStep") || text == QLatin1String("CalibratingStep") ||
         text == QLatin1String("ModelingStep") || text == QLatin1String("TexturingStep") ||
         text == QLatin1String("ExportingStep");
}

std::int32_t CompleteShotKind(std::int32_t id) {
  // The unsigned cast makes the shift fill with zeros, so a negative id keeps its top byte. For
  // example, 0x00000005 becomes 0x01000005, while 0x02000005 is returned unchanged.
  if ((static_cast<std::uint32_t>(id) >> 24) == 0)
    return static_cast<std::int32_t>(0x01000000u | static_cast<std::uint32_t>(id));
  return id;
}

void StoreViewDisplay(CdnDocumentPreferences& preferences, int view, const CsgDrawContext& context, bool locked) {
  preferences.SetBoolean(MakeViewportName(view, "IsViewLocked"), locked);
  const int mode = context.GetDrawingMode();
  // The range check guards the array index; a mode outside 0 to 2 is written as an empty string.
  preferences.SetString(MakeViewportName(view, "DrawingMode"),
                        mode >= 0 && mode <= 2 ? CdnString(QLatin1String(kViewDrawingModes[mode])) : CdnString());
  for (const ViewStateFlag& flag : kViewStateFlags)
    preferences.SetBoolean(MakeViewportName(view, flag.name), (context.*flag.get)());
  preferences.SetInteger(MakeViewportName(view, "AlphaLevel"), context.GetAlphaLevel());
  preferences.SetReal(MakeViewportName(view, "ExpoLevel"), context.GetExpoLevel());
  preferences.SetReal(MakeViewportName(view, "MeshesBlend"), context.GetMeshesBlend());
}

void RestoreViewDisplay(const CdnDocumentPreferences& preferences, int view, CsgDrawContext& context,
                        bool displayPoints) {
  CdnString mode;
  if (preferences.GetString(MakeViewportName(view, "DrawingMode"), mode)) {
    const QString text = mode.ToQString();
    // Any text other than "Solid" or "Smooth", including an empty one, selects mode 0.
    context.SetDrawingMode(text == QLatin1String("Solid") ? 1 : text == QLatin1String("Smooth") ? 2 : 0, true);
  }
  bool manual = false;
  const bool hasManual = preferences.GetBoolean(MakeViewportName(view, "DrawManualLocators"), manual);
  for (const ViewStateFlag& flag : kViewStateFlags) {
    bool value = false;
    // A missing key leaves the context's current flag alone instead of forcing it to false.
    if (!preferences.GetBoolean(MakeViewportName(view, flag.name), value)) continue;
    // This is reached only when the key exists, so without a stored "DrawAutoLocators"
    // displayPoints has no effect.
    if (flag.set == &CsgDrawContext::SetDrawAutoLocators) value = displayPoints;
    (context.*flag.set)(value);
  }
  // This must follow the loop, which would otherwise put back a stored false: "DrawLocators" false
  // with "DrawManualLocators" true ends with both on.
  if (hasManual && manual) context.SetDrawLocators(true);
  std::int32_t alpha = 0;
  if (preferences.GetInteger(MakeViewportName(view, "AlphaLevel"), alpha)) context.SetAlphaLevel(alpha);
  double real = 0.0;
  if (preferences.GetReal(MakeViewportName(view, "ExpoLevel"), real)) context.SetExpoLevel(static_cast<float>(real));
  // The cast drops the fraction, so 49.9 becomes 49.
  if (preferences.GetReal(MakeViewportName(view, "MeshesBlend"), real)) context.SetMeshesBlend(static_cast<int>(real));
}

namespace {
CsgCamera::Vec CameraPosition(const CsgCamera& camera) {
  return camera.GetLocalMatrix().TransformPoint(CsgCamera::Vec{0, 0, 0});
}

// The translation term enters the local matrix last: shifting it moves the
// position by the same amount.
void MoveCameraTo(CsgCamera& camera, const CsgCamera::Vec& position) {
  // Translate receives a difference, not a destination: going from (1,2,3) to (4,2,3) passes
  // (3,0,0).
  camera.GetTransform().Translate(position - CameraPosition(camera));
}
}  // namespace

CdnProjectionWindow CfcViewCameraWindow::GetProjectionWindow() const {
  CdnProjectionWindow w;
  m_camera.GetProjectionWindow(w.left, w.right, w.bottom, w.top, w.nearPlane, w.farPlane);
  return w;
}

void CfcViewCameraWindow::SetProjectionWindow(const CdnProjectionWindow& w) {
  m_camera.SetProjectionWindow(w.left, w.right, w.bottom, w.top, w.nearPlane, w.farPlane);
}

double CfcViewCameraWindow::GetAspectRatio() const { return m_camera.GetAspectRatio(); }

void CfcViewCameraWindow::GetTranslation(double& x, double& y, double& z) const {
  const CsgCamera::Vec p = CameraPosition(m_camera);
  x = p.x;
  y = p.y;
  z = p.z;
}

void CfcViewCameraWindow::SetTranslation(double x, double y, double z) { MoveCameraTo(m_camera, {x, y, z}); }

void CfcViewCameraWindow::GetRotation(double& x, double& y, double& z) const {
  const CsgCamera::Vec& r = m_camera.GetTransform().GetRotation();
  x = r.x;
  y = r.y;
  z = r.z;
}

void CfcViewCameraWindow::SetRotation(double x, double y, double z) {
  // The position is taken before the rotation changes, since turning about a pivot away from the
  // camera also moves it. With the pivot at (1,0,0) and the camera at the origin, a half turn
  // about Z carries it to (2,0,0), and MoveCameraTo then shifts it back by (-2,0,0).
  const CsgCamera::Vec position = CameraPosition(m_camera);
  m_camera.GetTransform().SetRotation({x, y, z});
  MoveCameraTo(m_camera, position);
}

}  // namespace commands
}  // namespace zp
