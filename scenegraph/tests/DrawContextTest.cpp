// The draw context: initial values, the rebuild and blending rules, the
// vendor rule, the texture-scale clamp and the selection-buffer walks.
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zp;

namespace {

// One row of the table: the getter's result is widened to double, so flags, integers, enumerations
// and floats can all be checked by the same loop.
struct MemberCase {
  const char* name;
  // A std::function rather than a plain function pointer, because the two camera rows capture the
  // local camera to compare addresses.
  std::function<double(const CsgDrawContext&)> get;
  // Compared exactly, so a float member needs a float literal: 1.2f widened to double differs from
  // 1.2, and the row would fail with the latter.
  double initial;
};

// The members of a new context with their initial values (pointers as 0/1:
// 1 = the constructor's camera).
TEST(DrawContext, NewContextHasTheTableValues) {
  CsgCamera camera;
  // The context refers to the camera it is given, so the camera is declared first and outlives it.
  CsgDrawContext c(&camera);
  const MemberCase cases[] = {
      {"MaterialMgr", [](auto& c) { return c.GetMaterialMgr() != nullptr; }, 0},
      {"ViewportWidth", [](auto& c) { return c.GetViewportWidth(); }, 0},
      {"ViewportHeight", [](auto& c) { return c.GetViewportHeight(); }, 0},
      {"UnitCubeList", [](auto& c) { return c.GetUnitCubeList(); }, 0},
      {"SnappingTolerance", [](auto& c) { return c.GetSnappingTolerance(); }, 10},
      {"Camera", [&](auto& c) { return c.GetCamera() == &camera; }, 1},
      {"SceneCamera", [&](auto& c) { return c.GetSceneCamera() == &camera; }, 1},
      {"LoadCameraMatrices", [](auto& c) { return c.GetLoadCameraMatrices(); }, 1},
      {"UseDisplayLists", [](auto& c) { return c.GetUseDisplayLists(); }, 0},
      {"NeedsRebuild", [](auto& c) { return c.GetNeedsRebuild(); }, 1},
      {"DrawingMode", [](auto& c) { return c.GetDrawingMode(); }, 2},
      {"RenderTarget", [](auto& c) { return c.GetRenderTarget(); }, 2},
      {"DrawTextures", [](auto& c) { return c.GetDrawTextures(); }, 1},
      {"SelectionMode", [](auto& c) { return c.GetSelectionMode(); }, 32},
      {"AntiAliasing", [](auto& c) { return c.GetAntiAliasing(); }, 1},
      {"BackFaceCulling", [](auto& c) { return c.GetBackFaceCulling(); }, 0},
      {"SelectionPass", [](auto& c) { return c.IsSelectionPass(); }, 0},
      {"DraftMeshDisplay", [](auto& c) { return c.GetDraftMeshDisplay(); }, 1},
      {"UseAlpha", [](auto& c) { return c.GetUseAlpha(); }, 1},
      {"AlphaLevel", [](auto& c) { return c.GetAlphaLevel(); }, 100},
      {"MeshesBlend", [](auto& c) { return c.GetMeshesBlend(); }, 100},
      {"ExpoLevel", [](auto& c) { return c.GetExpoLevel(); }, 1.0},
      {"LineWidth", [](auto& c) { return c.GetLineWidth(); }, 1.2f},
      {"SelectedLineWidth", [](auto& c) { return c.GetSelectedLineWidth(); }, 2.4f},
      {"PointSize", [](auto& c) { return c.GetPointSize(); }, 4.0},
      {"SelectedPointSize", [](auto& c) { return c.GetSelectedPointSize(); }, 8.0},
      {"MeshThickness", [](auto& c) { return c.GetMeshThickness(); }, 1.0},
      {"Port", [](auto& c) { return c.GetPort() != nullptr; }, 0},
      {"DrawLocators", [](auto& c) { return c.GetDrawLocators(); }, 1},
      {"DrawLocatorLabels", [](auto& c) { return c.GetDrawLocatorLabels(); }, 0},
      {"DrawAutoLocators", [](auto& c) { return c.GetDrawAutoLocators(); }, 0},
      {"DrawManualLocators", [](auto& c) { return c.GetDrawManualLocators(); }, 1},
      {"DrawMarkers", [](auto& c) { return c.GetDrawMarkers(); }, 1},
      {"Draw3dObjects", [](auto& c) { return c.GetDraw3dObjects(); }, 1},
      {"DrawCameras", [](auto& c) { return c.GetDrawCameras(); }, 1},
      {"DrawGrid", [](auto& c) { return c.GetDrawGrid(); }, 1},
      {"DrawGuidingLines", [](auto& c) { return c.GetDrawGuidingLines(); }, 1},
      {"DrawBackgroundImage", [](auto& c) { return c.GetDrawBackgroundImage(); }, 1},
      {"DrawNormals", [](auto& c) { return c.GetDrawNormals(); }, 0},
      {"DrawMeshPoints", [](auto& c) { return c.GetDrawMeshPoints(); }, 0},
      {"DrawSmartEdges", [](auto& c) { return c.GetDrawSmartEdges(); }, 0},
      {"ViewLocked", [](auto& c) { return c.GetViewLocked(); }, 0},
      {"DrawThumbnails", [](auto& c) { return c.GetDrawThumbnails(); }, 1},
      {"DrawDimensions", [](auto& c) { return c.GetDrawDimensions(); }, 1},
      {"DrawAllCameraImages", [](auto& c) { return c.GetDrawAllCameraImages(); }, 0},
      {"DrawSplats", [](auto& c) { return c.GetDrawSplats(); }, 1},
      {"DrawCameraPath", [](auto& c) { return c.GetDrawCameraPath(); }, 1},
      {"DrawUserLines", [](auto& c) { return c.GetDrawUserLines(); }, 1},
      {"DrawAnimationPath", [](auto& c) { return c.GetDrawAnimationPath(); }, 1},
      {"PolygonModeChoice", [](auto& c) { return c.GetPolygonModeChoice(); }, 0},
      {"CullFaceChoice", [](auto& c) { return c.GetCullFaceChoice(); }, 0},
      {"LightModelChoice", [](auto& c) { return c.GetLightModelChoice(); }, 0},
      {"BlendSourceFactor", [](auto& c) { return c.GetBlendSourceFactor(); }, 4},
      {"BlendDestinationFactor", [](auto& c) { return c.GetBlendDestinationFactor(); }, 5},
      {"PixelScale", [](auto& c) { return c.GetPixelScale(); }, 1.0},
      {"DrawLogo", [](auto& c) { return c.GetDrawLogo(); }, 0},
      {"RebuildOnModeChange", [](auto& c) { return c.GetRebuildOnModeChange(); }, 1},
      {"VendorChecked", [](auto& c) { return c.IsVendorChecked(); }, 0},
  };
  // The name is printed on a mismatch, since the loop would otherwise not tell which row failed.
  // One wrong row does not stop the others from being checked.
  for (const MemberCase& m : cases)
    EXPECT_EQ(m.get(c), m.initial) << m.name;
  EXPECT_EQ(c.GetSelectBufferSize(), 102400);
}

// These settings are static and shared by every context in the process. A test that changes one
// has to put it back, as the texture scale test does, or this one would depend on the order in
// which tests run.
TEST(DrawContext, ProcessWideSettingsStartAtTheTableValues) {
  EXPECT_EQ(CsgDrawContext::GetImagePlaneSize(), 1024);
  EXPECT_EQ(CsgDrawContext::GetDistanceUnits(), 2);
  EXPECT_EQ(CsgDrawContext::GetTextureScale(), 1.0);
  EXPECT_EQ(CsgDrawContext::GetAngleUnits(), 7);
  EXPECT_EQ(CsgDrawContext::GetMeasurementDecimals(), 2);
  EXPECT_TRUE(CsgDrawContext::GetApplyToAllViews());
  EXPECT_TRUE(CsgDrawContext::GetPickNearest());
  struct ColorCase {
    const char* name;
    // Plain function pointers are enough here: the getters are static and fill the colour passed
    // by reference.
    void (*get)(CdnColor&);
    int red, green, blue;
  } colours[] = {{"Wireframe", CsgDrawContext::GetWireframeColor, 200, 200, 200},
                 {"Selected", CsgDrawContext::GetSelectedColor, 255, 128, 64},
                 {"ActiveCamera", CsgDrawContext::GetActiveCameraColor, 150, 255, 150},
                 {"Default", CsgDrawContext::GetDefaultColor, 200, 200, 200},
                 {"Ruler", CsgDrawContext::GetRulerColor, 250, 250, 250},
                 {"Tool", CsgDrawContext::GetToolColor, 0, 0, 250}};
  for (const ColorCase& c : colours) {
    // Zeroed first, so a channel the getter failed to write would be read as 0 and not as an
    // indeterminate value.
    CdnColor colour{};
    c.get(colour);
    EXPECT_EQ(colour.red, c.red) << c.name;
    EXPECT_EQ(colour.green, c.green) << c.name;
    EXPECT_EQ(colour.blue, c.blue) << c.name;
  }
}

TEST(DrawContext, RebuildOnModeChangeStopsForOffScreenTargets) {
  CsgDrawContext c(nullptr);
  c.SetNeedsRebuild(false);
  // The second argument asks for a rebuild. With false the flag stays down even though the mode
  // goes from 2 to 1.
  c.SetDrawingMode(1, false);
  EXPECT_FALSE(c.GetNeedsRebuild());
  // The mode is already 1, so the flag goes up because of the request and not because the mode
  // differs.
  c.SetDrawingMode(1, true);
  EXPECT_TRUE(c.GetNeedsRebuild());
  // Cleared again so that the last check sees only what the final call does.
  c.SetNeedsRebuild(false);
  // Going to target 3 ends the rebuild on mode changes, and returning to target 2 does not bring
  // it back. The same call that raised the flag above then leaves it down.
  c.SetRenderTarget(3);
  c.SetRenderTarget(2);
  c.SetDrawingMode(1, true);
  EXPECT_FALSE(c.GetNeedsRebuild());
}

TEST(DrawContext, BlendingNeedsAlphaAndSmoothModeOrOffScreen) {
  CsgDrawContext c(nullptr);
  // A new context has alpha on, drawing mode 2 and render target 2, which is enough for blending
  // on screen.
  EXPECT_TRUE(c.IsBlendingActive());
  c.SetDrawingMode(0, false);
  EXPECT_FALSE(c.IsBlendingActive());
  // Target 3 turns blending on even in mode 0, so either the mode or the target can satisfy the
  // second half of the rule.
  c.SetRenderTarget(3);
  EXPECT_TRUE(c.IsBlendingActive());
  c.SetUseAlpha(false);
  EXPECT_FALSE(c.IsBlendingActive());
  // Both mode 2 and target 3 now hold, yet blending stays off because alpha is off: neither can
  // replace it.
  c.SetDrawingMode(2, false);
  EXPECT_FALSE(c.IsBlendingActive());
}

TEST(DrawContext, PolygonOffsetFollowsTheVendor) {
  struct Case {
    const char* vendor;
    double distance;
    // The expected factors 0.5, 1 and 2 are exact in a float, so they can be compared without a
    // tolerance.
    float factor;
  } cases[] = {{"NVIDIA Corporation", 2000, 2.0f},
               {"NVIDIA Corporation", 4000, 1.0f},
               {"ATI Technologies Inc.", 2, 0.5f},
               {"Mesa", 2, 1.0f},
               {"Mesa", 5000, 1.0f}};
  for (const Case& k : cases) {
    // A new context for each row, so that nothing decided for one vendor carries over to the next.
    // The rows show distance mattering for NVIDIA, whose factor drops from 2 to 1 between 2000 and
    // 4000, while Mesa gets 1 at both 2 and 5000.
    CsgDrawContext c(nullptr);
    c.SetVendor(k.vendor);
    EXPECT_EQ(c.GetPolygonOffsetFactor(k.distance), k.factor) << k.vendor << " " << k.distance;
  }
}

TEST(DrawContext, TextureScaleIsClampedAndManualLocatorsCarryUserLines) {
  CsgDrawContext::SetTextureScale(5);
  EXPECT_EQ(CsgDrawContext::GetTextureScale(), 1.0);
  // Zero is raised to 0.01 and 5 is lowered to 1.0, while 0.5 lies inside the range and is kept.
  CsgDrawContext::SetTextureScale(0);
  EXPECT_EQ(CsgDrawContext::GetTextureScale(), 0.01);
  CsgDrawContext::SetTextureScale(0.5);
  EXPECT_EQ(CsgDrawContext::GetTextureScale(), 0.5);
  // Puts the process-wide scale back to its starting value for the other tests.
  CsgDrawContext::SetTextureScale(1.0);
  CsgDrawContext c(nullptr);
  // User lines are on in a new context, so finding them off shows that this setter switches both.
  c.SetDrawManualLocators(false);
  EXPECT_FALSE(c.GetDrawUserLines());
}

TEST(DrawContext, NearestFarthestAndAllHitsOfAHandMadeBuffer) {
  CsgDrawContext c(nullptr);
  std::uint32_t* b = c.GetSelectBuffer();
  // Record 1: one name (7), min depth 2^31 (1.0). Record 2: three names
  // (4, 5, 6), min depth 2^30 (0.5). Record 3: two names (8, 9), depth 2^30
  // again: a tie keeps the earlier record.
  const std::uint32_t records[] = {1, 1u << 31, 0xFFFFFFFFu, 7,        3,        1u << 30, 1u << 31, 4,
                                   5, 6,        2,           1u << 30, 1u << 30, 8,        9};
  // The layout is OpenGL's: name count, minimum depth, maximum depth, then the names. Records
  // therefore differ in length, here 4, 6 and 5 entries, and a walk has to step by 3 plus the
  // count.
  std::copy(std::begin(records), std::end(records), b);
  std::uint32_t names[2] = {99, 99};
  // No hits still returns true and leaves names untouched, so a caller must set them beforehand to
  // recognise an empty result.
  EXPECT_TRUE(c.GetNearestHit(0, names));
  EXPECT_EQ(names[0], 99u);
  EXPECT_TRUE(c.GetNearestHit(3, names));
  // The result is the first and the last name of the chosen record: 4 and 6 from record 2, with
  // the 5 between them left out.
  EXPECT_EQ(names[0], 4u);
  EXPECT_EQ(names[1], 6u);
  EXPECT_TRUE(c.GetFarthestHit(3, names));
  // Record 1 is the farthest, and its single name serves as both first and last.
  EXPECT_EQ(names[0], 7u);
  EXPECT_EQ(names[1], 7u);
  // One row per record in buffer order, again first and last name: {7, 7}, {4, 6}, {8, 9}.
  std::uint32_t pairs[3][2] = {};
  EXPECT_TRUE(c.GetHits(3, pairs));
  EXPECT_EQ(pairs[1][0], 4u);
  EXPECT_EQ(pairs[1][1], 6u);
  EXPECT_EQ(pairs[2][1], 9u);
  // OpenGL reports a negative hit count when the selection buffer overflows. GetHits then returns
  // false, whereas GetNearestHit below returns true and leaves the names as they were.
  EXPECT_FALSE(c.GetHits(-1, pairs));
  names[0] = names[1] = 99;
  EXPECT_TRUE(c.GetNearestHit(-1, names));
  EXPECT_EQ(names[0], 99u);
}

TEST(DrawContext, ColorScaleTruncates) {
  // The fields are listed blue, green, red. Halving gives 5, 50.5 and 127.5, and the fractions are
  // dropped; rounding would give 51 and 128.
  const CdnColor c = CdnColorScaled(CdnColor{10, 101, 255}, 0.5);
  EXPECT_EQ(c.blue, 5);
  EXPECT_EQ(c.green, 50);
  EXPECT_EQ(c.red, 127);
}

}  // namespace
