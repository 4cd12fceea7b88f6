// CsgDrawContext: the per-view drawing state handed to every draw, pick and
// overlay call of the scene graph (cameras, viewport, GL port, drawing mode,
// display options, sizes, selection buffer), and the process-wide draw
// settings (colours, units, texture sizes) in static members.
//
// The projection and picking operations (GL-free) are in
// CsgDrawContextProjection.cpp, the GL ones (vendor probe, overlay shapes)
// in CsgDrawContextGL.cpp. GUI thread only, with the view's context current.
#pragma once

#include "framework/CdnString.h"
#include "geometry/CdnVect.h"
#include "imaging/model/CdnPixel.h"
#include "scenegraph/nodes/CdnMatrix44.h"

#include <cstdint>
#include <memory>
#include <string>

class CoglPort;

namespace zp {
inline namespace database {
class CdnMarker;
class CdnShot;
}  // namespace database
inline namespace scenegraph {

class CsgCamera;
class CsgMaterialMgr;
class CsgTransformed;

// Scales the three bytes by a factor, truncating toward zero (no clamping).
void CdnColorScale(CdnColor& color, double factor);
CdnColor CdnColorScaled(const CdnColor& color, double factor);

// A pick ray: origin on the near plane (homogeneous) and unit direction.
// The pick square of side `size` pixels around p: left, bottom, right, top.
inline void CsgPickSquare(const CdnVect2<int>& p, int size, int rect[4]) {
  const int half = size / 2;
  rect[0] = p.x - half;
  rect[1] = p.y - half;
  rect[2] = p.x + half;
  rect[3] = p.y + half;
}

struct CsgPickRay {
  double origin[4] = {0, 0, 0, 1};
  CdnVect3<double> direction{0, 0, -1};
};

class CsgDrawContext {
public:
  static constexpr int kSelectBufferSize = 102400;

  explicit CsgDrawContext(CsgCamera* camera);
  virtual ~CsgDrawContext();
  CsgDrawContext(const CsgDrawContext&) = delete;
  CsgDrawContext& operator=(const CsgDrawContext&) = delete;

#define CSG_DC_ACCESSOR(Type, Name)           \
  Type Get##Name() const { return m_##Name; } \
  void Set##Name(Type value) { m_##Name = value; }

  CSG_DC_ACCESSOR(CsgMaterialMgr*, MaterialMgr)
  CSG_DC_ACCESSOR(int, SnappingTolerance)
  CSG_DC_ACCESSOR(CsgCamera*, Camera)
  CSG_DC_ACCESSOR(CsgCamera*, SceneCamera)
  CSG_DC_ACCESSOR(bool, LoadCameraMatrices)
  CSG_DC_ACCESSOR(bool, UseDisplayLists)
  CSG_DC_ACCESSOR(bool, NeedsRebuild)
  CSG_DC_ACCESSOR(bool, DrawTextures)
  CSG_DC_ACCESSOR(int, SelectionMode)
  // The selection mode is the view's selection filter (8 faces, 32 points,
  // 512 cameras, 1024 lines, 2048 distance measures; -1 every kind).
  int GetSelectionFilter() const { return m_SelectionMode; }
  void SetSelectionFilter(int filter) { m_SelectionMode = filter; }
  CSG_DC_ACCESSOR(bool, AntiAliasing)
  CSG_DC_ACCESSOR(bool, BackFaceCulling)
  CSG_DC_ACCESSOR(bool, DraftMeshDisplay)
  CSG_DC_ACCESSOR(bool, UseAlpha)
  CSG_DC_ACCESSOR(int, AlphaLevel)
  CSG_DC_ACCESSOR(int, MeshesBlend)
  CSG_DC_ACCESSOR(float, ExpoLevel)
  CSG_DC_ACCESSOR(float, LineWidth)
  CSG_DC_ACCESSOR(float, SelectedLineWidth)
  CSG_DC_ACCESSOR(float, PointSize)
  CSG_DC_ACCESSOR(float, SelectedPointSize)
  CSG_DC_ACCESSOR(float, MeshThickness)
  CSG_DC_ACCESSOR(CoglPort*, Port)
  CSG_DC_ACCESSOR(bool, DrawLocators)
  CSG_DC_ACCESSOR(bool, DrawLocatorLabels)
  CSG_DC_ACCESSOR(bool, DrawAutoLocators)
  CSG_DC_ACCESSOR(bool, DrawMarkers)
  CSG_DC_ACCESSOR(bool, Draw3dObjects)
  CSG_DC_ACCESSOR(bool, DrawCameras)
  CSG_DC_ACCESSOR(bool, DrawGrid)
  CSG_DC_ACCESSOR(bool, DrawGuidingLines)
  CSG_DC_ACCESSOR(bool, DrawBackgroundImage)
  CSG_DC_ACCESSOR(bool, DrawNormals)
  CSG_DC_ACCESSOR(bool, DrawMeshPoints)
  CSG_DC_ACCESSOR(bool, DrawSmartEdges)
  CSG_DC_ACCESSOR(bool, ViewLocked)
  CSG_DC_ACCESSOR(bool, DrawThumbnails)
  CSG_DC_ACCESSOR(bool, DrawDimensions)
  CSG_DC_ACCESSOR(bool, DrawAllCameraImages)
  CSG_DC_ACCESSOR(bool, DrawSplats)
  // The scene re-sorts the splats for this context before drawing it.
  CSG_DC_ACCESSOR(bool, SplatPreSort)
  CSG_DC_ACCESSOR(bool, DrawCameraPath)
  CSG_DC_ACCESSOR(bool, DrawUserLines)
  CSG_DC_ACCESSOR(bool, DrawAnimationPath)
  CSG_DC_ACCESSOR(int, PolygonModeChoice)
  CSG_DC_ACCESSOR(int, CullFaceChoice)
  CSG_DC_ACCESSOR(int, LightModelChoice)
  CSG_DC_ACCESSOR(int, BlendSourceFactor)
  CSG_DC_ACCESSOR(int, BlendDestinationFactor)
  CSG_DC_ACCESSOR(double, PixelScale)
  CSG_DC_ACCESSOR(bool, DrawLogo)
#undef CSG_DC_ACCESSOR

  bool IsSelectionPass() const { return m_SelectionPass; }
  void SetSelectionPass(bool value) { m_SelectionPass = value; }
  void MarkNeedsRebuild() { m_NeedsRebuild = true; }
  bool GetDrawManualLocators() const { return m_DrawManualLocators; }
  // Also sets DrawUserLines.
  void SetDrawManualLocators(bool value) { m_DrawManualLocators = m_DrawUserLines = value; }
  int GetViewportWidth() const { return m_ViewportWidth; }
  int GetViewportHeight() const { return m_ViewportHeight; }
  void SetViewportSize(int width, int height) {
    m_ViewportWidth = width;
    m_ViewportHeight = height;
  }
  int GetDrawingMode() const { return m_DrawingMode; }
  // markRebuild marks NeedsRebuild unless the context is off-screen.
  void SetDrawingMode(int mode, bool markRebuild);
  int GetRenderTarget() const { return m_RenderTarget; }
  // An odd target turns off rebuilding on mode changes for good.
  void SetRenderTarget(int target);
  bool GetRebuildOnModeChange() const { return m_RebuildOnModeChange; }
  unsigned GetUnitCubeList() const { return m_UnitCubeList; }
  bool IsBlendingActive() const { return m_UseAlpha && (m_DrawingMode == 2 || m_RenderTarget == 3); }

  // Polygon offset for a node at a world distance from the camera; the GL
  // vendor is probed once per context through the port.
  float GetPolygonOffsetFactor(double distance);
  // The vendor rule on a known vendor string (sets the vendor flags as the
  // probe does); for contexts whose vendor is known without GL.
  void SetVendor(const std::string& vendor);
  bool IsVendorChecked() const { return m_VendorChecked; }

  // Selection buffer (GL_SELECT layout: name count, min depth, max depth,
  // names). Allocated on the first request.
  int GetSelectBufferSize() const { return kSelectBufferSize; }
  std::uint32_t* GetSelectBuffer();
  // names[0] = first, names[1] = last name of the hit of smallest (largest)
  // minimum depth; names untouched without hits. Always true.
  bool GetNearestHit(int hitCount, std::uint32_t names[2]);
  bool GetFarthestHit(int hitCount, std::uint32_t names[2]);
  // (first, last) name of each hit; false for a negative count (overflow).
  bool GetHits(int hitCount, std::uint32_t (*pairs)[2]);

  // Process-wide settings.
  static int GetImagePlaneSize() { return s_ImagePlaneSize; }
  static void SetImagePlaneSize(int v) { s_ImagePlaneSize = v; }
  static int GetDistanceUnits() { return s_DistanceUnits; }
  static void SetDistanceUnits(int v) { s_DistanceUnits = v; }
  static double GetTextureScale() { return s_TextureScale; }
  // Kept within 0.01 .. 1.
  static void SetTextureScale(double v);
  static int GetAngleUnits() { return s_AngleUnits; }
  static void SetAngleUnits(int v) { s_AngleUnits = v; }
  static int GetMeasurementDecimals() { return s_MeasurementDecimals; }
  static void SetMeasurementDecimals(int v) { s_MeasurementDecimals = v; }
  static bool GetApplyToAllViews() { return s_ApplyToAllViews; }
  static void SetApplyToAllViews(bool v) { s_ApplyToAllViews = v; }
  static bool GetPickNearest() { return s_PickNearest; }
  static void SetPickNearest(bool v) { s_PickNearest = v; }
  static void GetWireframeColor(CdnColor& c) { c = s_WireframeColor; }
  static void SetWireframeColor(const CdnColor& c) { s_WireframeColor = c; }
  static void GetSelectedColor(CdnColor& c) { c = s_SelectedColor; }
  static void SetSelectedColor(const CdnColor& c) { s_SelectedColor = c; }
  static void GetActiveCameraColor(CdnColor& c) { c = s_ActiveCameraColor; }
  static void GetDefaultColor(CdnColor& c) { c = s_DefaultColor; }
  static void SetDefaultColor(const CdnColor& c) { s_DefaultColor = c; }
  static void GetRulerColor(CdnColor& c) { c = s_RulerColor; }
  static void SetRulerColor(const CdnColor& c) { s_RulerColor = c; }
  static void GetToolColor(CdnColor& c) { c = s_ToolColor; }
  static void SetToolColor(const CdnColor& c) { s_ToolColor = c; }

  // ---- Projection and picking (GL-free).
  CdnVect2<int> FlipY(const CdnVect2<int>& window) const { return {window.x, m_ViewportHeight - window.y}; }
  CdnVect2<double> FlipY(const CdnVect2<double>& window) const { return {window.x, m_ViewportHeight - window.y}; }
  CdnVect2<double> WorldToViewport(const double point[4]) const;
  CdnVect2<int> WorldToViewportPixel(const double point[4]) const;
  CdnVect2<double> ImagePointToViewport(const CdnVect2<double>& pixel) const;
  CdnVect2<int> ImagePointToViewportPixel(const CdnVect2<double>& pixel) const;
  // The marker's point is in SceneCamera's vision axes; true when in front of Camera.
  bool MarkerToViewport(const CdnVect3<double>& markerPoint, CdnVect2<double>& out) const;
  bool MarkerToViewport(const CdnMarker& marker, CdnVect2<double>& out) const;
  CsgPickRay GetPickRay(double x, double y) const;
  CsgPickRay GetPickRay(const CdnVect2<int>& p) const { return GetPickRay(double(p.x), double(p.y)); }
  CsgPickRay WindowToRay(const CdnVect2<int>& p) const { return GetPickRay(p); }
  CsgPickRay WindowToRay(double x, double y) const { return GetPickRay(x, y); }
  CdnVect2<double> WindowToCameraPlane(double x, double y) const;
  CdnVect2<double> WindowToCameraPlane(const CdnVect2<int>& p) const {
    return WindowToCameraPlane(double(p.x), double(p.y));
  }
  CdnVect2<double> WindowToImagePoint(double x, double y) const;
  CdnVect2<double> WindowToImagePoint(const CdnVect2<int>& p) const {
    return WindowToImagePoint(double(p.x), double(p.y));
  }
  // A marker holding the unit direction of the viewport pixel's ray in
  // SceneCamera's camera frame (value 0); shot is the one SceneCamera shows.
  CdnMarker ViewportPointToShotMarker(const CdnVect2<double>& pixel, CdnShot& shot) const;
  CdnMarker MakeDirectionMarker(const CdnVect2<double>& pixel, CdnShot& shot) const;
  double PixelSizeToWorld(const CdnVect3<double>& point, int pixels) const;
  CdnMatrix44 GetScreenAlignedMatrix(const CsgTransformed& node) const;

  // ---- Overlay drawing (GL; the caller's colour, width and material).
  // With anti-aliasing on: smooth lines and points, blended by alpha (the
  // caller's GL_ENABLE_BIT push restores them).
  void SmoothLinesIfAntiAliased() const;
  void DrawArrow(const CdnVect3<double>& from, const CdnVect3<double>& to, double size, double ratio, bool startHead,
                 bool shaft);
  void DrawDashedLine(const CdnVect3<double>& from, const CdnVect3<double>& to, int n, const CdnColor& first,
                      const CdnColor& second, std::uint8_t alpha);
  void DrawUnitCube(bool filled);
  // Leaves blending on and the depth test off for the caller. The box is
  // n - 1 font sizes wide for n characters (UTF-16 units); a text of one
  // character is sized as two.
  void DrawLabelBox(const CdnVect3<double>& anchor, const CdnVect3<double>& position, const CdnString& text);

private:
  void ProbeVendor();
  bool FindHit(int hitCount, std::uint32_t names[2], bool nearest);

  CsgMaterialMgr* m_MaterialMgr = nullptr;
  int m_ViewportWidth = 0, m_ViewportHeight = 0;
  unsigned m_UnitCubeList = 0;
  // The view sets the preference after construction; 10 pixels until then.
  int m_SnappingTolerance = 10;
  CsgCamera* m_Camera;
  CsgCamera* m_SceneCamera;
  bool m_LoadCameraMatrices = true;
  std::unique_ptr<std::uint32_t[]> m_SelectBuffer;
  bool m_UseDisplayLists = false;
  bool m_NeedsRebuild = true;
  int m_DrawingMode = 2;
  int m_RenderTarget = 2;
  bool m_DrawTextures = true;
  int m_SelectionMode = 32;
  bool m_AntiAliasing = true;
  bool m_BackFaceCulling = false;
  bool m_SelectionPass = false;
  bool m_DraftMeshDisplay = true;
  bool m_UseAlpha = true;
  int m_AlphaLevel = 100;
  int m_MeshesBlend = 100;
  float m_ExpoLevel = 1.0f;
  float m_LineWidth = 1.2f;
  float m_SelectedLineWidth = 2.4f;
  float m_PointSize = 4.0f;
  float m_SelectedPointSize = 8.0f;
  float m_MeshThickness = 1.0f;
  CoglPort* m_Port = nullptr;
  bool m_DrawLocators = true;
  bool m_DrawLocatorLabels = false;
  bool m_DrawAutoLocators = false;
  bool m_DrawManualLocators = true;
  bool m_DrawMarkers = true;
  bool m_Draw3dObjects = true;
  bool m_DrawCameras = true;
  bool m_DrawGrid = true;
  bool m_DrawGuidingLines = true;
  bool m_DrawBackgroundImage = true;
  bool m_DrawNormals = false;
  bool m_DrawMeshPoints = false;
  bool m_DrawSmartEdges = false;
  bool m_ViewLocked = false;
  bool m_DrawThumbnails = true;
  bool m_DrawDimensions = true;
  bool m_DrawAllCameraImages = false;
  bool m_DrawSplats = true;
  bool m_SplatPreSort = false;
  bool m_DrawCameraPath = true;
  bool m_DrawUserLines = true;
  bool m_DrawAnimationPath = true;
  int m_PolygonModeChoice = 0;
  int m_CullFaceChoice = 0;
  int m_LightModelChoice = 0;
  int m_BlendSourceFactor = 4;
  int m_BlendDestinationFactor = 5;
  double m_PixelScale = 1.0;
  bool m_DrawLogo = false;
  bool m_RebuildOnModeChange = true;
  bool m_VendorChecked = false, m_VendorIsNvidia = false, m_VendorIsAti = false;

  static int s_ImagePlaneSize;
  static int s_DistanceUnits;
  static double s_TextureScale;
  static int s_AngleUnits;
  static int s_MeasurementDecimals;
  static bool s_ApplyToAllViews;
  static bool s_PickNearest;
  static CdnColor s_WireframeColor, s_SelectedColor, s_ActiveCameraColor, s_DefaultColor, s_RulerColor, s_ToolColor;
};

}  // namespace scenegraph
}  // namespace zp
