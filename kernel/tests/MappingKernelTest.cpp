// The mapping sub-kernel over real meshes of the scene graph: cubic,
// cylindric and planar projections, the packing fallbacks, and the undo
// step of a projection (the records it had to create included).
#include "AppKernelHarness.h"

#include "framework/qt/CdnApplicationNotifiers.h"
#include "geometry/RectPacking.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgPrimitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace zp;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives every corner of the mesh a record of its own.
void GiveCornersRecords(CsgMesh* mesh) {
  CdnTopoMesh& topo = mesh->GetTopoMesh();
  for (CdnFace* face : topo.faces) {
    std::vector<CdnHalfEdge*> corners;
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      auto* uv = new CdnUV(CdnTopoVect(0, 0, 0));
      topo.uvs.push_back(uv);
      h->SetUV(uv);
    }
  }
}

// New vertices go to the mesh with their first face (MakeFace lists a
// vertex without half-edges itself, so AddVertex would list it twice).
CdnVertex* NewVertex(double x, double y, double z) { return new CdnVertex(x, y, z); }

// A closed cylinder about local +Y: n side quads, two n-gon caps.
CsgMesh* MakeCylinder(int n, double radius, double height) {
  auto* mesh = new CsgMesh;
  CdnTopoMeshAPI api(&mesh->GetTopoMesh());
  std::vector<CdnVertex*> bottom, top;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    bottom.push_back(NewVertex(radius * std::cos(a), 0, radius * std::sin(a)));
    top.push_back(NewVertex(radius * std::cos(a), height, radius * std::sin(a)));
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    api.MakeFace({bottom[i], top[i], top[j], bottom[j]});
  }
  // Caps as fans about their centres.
  CdnVertex* topCentre = NewVertex(0, height, 0);
  CdnVertex* bottomCentre = NewVertex(0, 0, 0);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    api.MakeFace({topCentre, top[j], top[i]});
    api.MakeFace({bottomCentre, bottom[i], bottom[j]});
  }
  return mesh;
}

// A w x h quad in z = 0 (normal +z, or -z when flipped) at x offset.
void AddQuad(CdnTopoMeshAPI& api, double x, double w, double h, bool flipped) {
  std::vector<CdnVertex*> v = {NewVertex(x, 0, 0), NewVertex(x + w, 0, 0), NewVertex(x + w, h, 0), NewVertex(x, h, 0)};
  if (flipped) std::swap(v[1], v[3]);
  api.MakeFace(v);
}

double UOf(CdnHalfEdge* h) { return h->GetUV()->GetValue().x; }

TEST(MappingKernel, CubeWithLocalZUpGetsSixChartsInTheUnitSquare) {
  AppKernelHarness app;
  auto* cube = app.Add(new CsgCube(2.0f, 1, 1, 1));
  const std::string before = app.Dump();
  const int steps = app.Steps();
  EXPECT_EQ(app.K().Mapping().GetUpAlignedAxisCode(cube), 2);

  app.K().Mapping().ApplyProjection(cube);
  EXPECT_EQ(app.Steps(), steps + 1);
  CsgMappingGroup* group = app.GroupOf(cube);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(AppKernelHarness::UVsOutsideUnitSquare(cube), "");
  EXPECT_EQ(group->GetMode(), 0);

  // Six 200 x 200 charts with a margin of 2 x 4 on each: the atlas is what
  // the packer makes of six 208 squares.
  std::vector<std::array<std::int32_t, 4>> squares(6, {0, 208, 0, 208});
  std::vector<std::int32_t*> pointers;
  for (auto& s : squares)
    pointers.push_back(s.data());
  int w = 0, h = 0;
  ASSERT_NE(PackRectangles(pointers, &w, &h, 2.0, true), -1.0);
  std::int32_t wa = -1, ha = -1;
  for (auto& s : squares) {
    wa = std::max(wa, s[1]);
    ha = std::max(ha, s[3]);
  }
  EXPECT_FLOAT_EQ(group->GetUVRatio(), float(double(wa) / ha));
  EXPECT_FLOAT_EQ(group->GetVScale(), float(ha / 100.0));

  // The +Z face is class 0: u = -dx, v = -dy, so u falls with x and v with y.
  int seen = 0;
  for (CdnFace* face : cube->GetFaces()) {
    if (face->GetNormal().z < 0.9) continue;
    ++seen;
    std::vector<CdnHalfEdge*> corners;
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* a : corners)
      for (CdnHalfEdge* b : corners) {
        if (a->vertex->x < b->vertex->x - 0.5) { EXPECT_GT(UOf(a), UOf(b)); }
        if (a->vertex->y < b->vertex->y - 0.5) { EXPECT_GT(a->GetUV()->GetValue().y, b->GetUV()->GetValue().y); }
      }
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(CheckAllMeshes(app.Db(), app.Link()), "");

  // One step; the records the projection created go with it.
  app.K().Main().UndoSteps(1);
  EXPECT_EQ(app.Dump(), before);
  app.K().Main().RedoSteps(1);
  EXPECT_EQ(AppKernelHarness::UVsOutsideUnitSquare(cube), "");
}

TEST(MappingKernel, CubeChartsOneRectanglePerSide) {
  AppKernelHarness app;
  auto* cube = app.Add(new CsgCube(2.0f, 2, 2, 2));
  GiveCornersRecords(cube);
  CfcFaceGroups charts;
  app.K().Mapping().BuildCubicCharts(charts, cube, cube->GetFaces(), 2);
  ASSERT_EQ(charts.size(), 6u);
  for (const CfcFaceGroup& chart : charts) {
    EXPECT_EQ(chart.faces.size(), 4u);
    EXPECT_EQ(CdnMappingKernel::SplitIntoConnectedSets(&cube->GetTopoMesh(), chart.faces).size(), 1u);
    const CdnRectD r = chart.GetUVRect();
    EXPECT_NEAR(r.Width(), 2.0, 1e-9);
    EXPECT_NEAR(r.Height(), 2.0, 1e-9);
  }
}

TEST(MappingKernel, FullCylinderSeamAndSideScale) {
  AppKernelHarness app;
  app.preferences.GetPreferences().SetUpAxis(1);  // +Y: code 3, no rotation
  constexpr int kSides = 16;
  CsgMesh* cylinder = app.Add(MakeCylinder(kSides, 1.0, 2.0));
  EXPECT_EQ(app.K().Mapping().GetUpAlignedAxisCode(cylinder), 3);
  GiveCornersRecords(cylinder);
  CfcFaceGroups charts;
  app.K().Mapping().BuildCylindricCharts(charts, cylinder, cylinder->GetFaces(), 1);
  ASSERT_EQ(charts.size(), 3u);
  EXPECT_EQ(charts[0].faces.size(), std::size_t(kSides));  // the cap facing +Y
  EXPECT_EQ(charts[1].faces.size(), std::size_t(kSides));
  ASSERT_EQ(charts[2].faces.size(), std::size_t(kSides));

  // Before the seam pass the side spans atan2 from -7/8 pi to pi; the caps
  // are 2 wide: k = 2 x 2 / (15/8 pi).
  const double k = 4.0 / (15.0 / 8.0 * kPi);
  for (CdnFace* face : charts[2].faces) {
    std::vector<CdnHalfEdge*> corners;
    face->CollectHalfEdges(corners);
    double lo = 1e9, hi = -1e9;
    for (CdnHalfEdge* h : corners) {
      lo = std::min(lo, UOf(h));
      hi = std::max(hi, UOf(h));
    }
    // No face spans the strip: each covers one sixteenth of a turn.
    EXPECT_NEAR(hi - lo, 2 * kPi / kSides * k, 1e-5);
  }
}

// A strip of two 3 x 1 quads with a 1 x 1 flap folded back under each end:
// one connected face set whose mean normal is +z.
CsgMesh* MakeFoldedStrip() {
  auto* mesh = new CsgMesh;
  CdnTopoMeshAPI api(&mesh->GetTopoMesh());
  CdnVertex* a0 = NewVertex(0, 0, 0);
  CdnVertex* a1 = NewVertex(0, 1, 0);
  CdnVertex* b0 = NewVertex(3, 0, 0);
  CdnVertex* b1 = NewVertex(3, 1, 0);
  CdnVertex* c0 = NewVertex(6, 0, 0);
  CdnVertex* c1 = NewVertex(6, 1, 0);
  CdnVertex* d0 = NewVertex(5, 0, 0.1);
  CdnVertex* d1 = NewVertex(5, 1, 0.1);
  CdnVertex* e0 = NewVertex(1, 0, -0.1);
  CdnVertex* e1 = NewVertex(1, 1, -0.1);
  api.MakeFace({a0, b0, b1, a1});
  api.MakeFace({b0, c0, c1, b1});
  api.MakeFace({c1, c0, d0, d1});  // folded back: normal -z
  api.MakeFace({a0, a1, e1, e0});  // folded back: normal -z
  return mesh;
}

TEST(MappingKernel, PlanarWarnsOnceForFacesTurnedAway) {
  AppKernelHarness app;
  CsgMesh* mesh = app.Add(MakeFoldedStrip());
  app.K().SceneGraph().CreateMappingGroup(mesh, nullptr, mesh->GetFaces(), 1.0f, 1.0f);
  NotificationRecorder prompts({kMessagePromptNotifierType});
  CdnMappingTarget target;
  ASSERT_TRUE(target.Init(app.GroupOf(mesh), &app.Db()));
  ASSERT_EQ(target.faces.size(), 4u);
  app.K().Mapping().ApplyPlanarProjection(target, 1);
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].ToUtf8(), "Warning: The projection may generate overlapping UVs!");
  EXPECT_EQ(AppKernelHarness::UVsOutsideUnitSquare(mesh), "");
  EXPECT_EQ(CheckAllMeshes(app.Db(), app.Link()), "");

  // Without a face turned away: no warning.
  auto* flat = new CsgMesh;
  CdnTopoMeshAPI flatApi(&flat->GetTopoMesh());
  AddQuad(flatApi, 0, 1, 1, false);
  app.Add(flat);
  app.K().SceneGraph().CreateMappingGroup(flat, nullptr, flat->GetFaces(), 1.0f, 1.0f);
  CdnMappingTarget flatTarget;
  ASSERT_TRUE(flatTarget.Init(app.GroupOf(flat), &app.Db()));
  app.K().Mapping().ApplyPlanarProjection(flatTarget, 1);
  EXPECT_EQ(prompts.prompts.size(), 1u);
}

// Two charts 1 wide and `tall` high side by side: the packer's strip is too
// low for the second below a slack of about 2 x tall.
TEST(MappingKernel, PackingFallsBackToWiderSlack) {
  const struct {
    double tall;
    std::vector<double> slacks;
  } cases[] = {{0.5, {2.0}}, {5.0, {2.0, 4.0, 30.0}}, {40.0, {2.0, 4.0, 30.0}}};
  for (const auto& c : cases) {
    AppKernelHarness app;
    auto* mesh = new CsgMesh;
    CdnTopoMeshAPI api(&mesh->GetTopoMesh());
    AddQuad(api, 0, 1, c.tall, false);
    AddQuad(api, 3, 1, c.tall, false);
    app.Add(mesh);
    GiveCornersRecords(mesh);
    CfcFaceGroups charts;
    for (CdnFace* face : mesh->GetFaces())  // +Y up: v along the height
      app.K().Mapping().BuildPlanarCharts(charts, mesh, {face}, 3);
    ASSERT_EQ(charts.size(), 2u);
    float aspect = 0, size = 0;
    const double answer = app.K().Mapping().PackCharts(charts, 4, 1.0f, &aspect, &size);
    EXPECT_EQ(app.K().Mapping().GetLastPackingSlacks(), c.slacks) << c.tall;
    EXPECT_FLOAT_EQ(float(answer), aspect);
    EXPECT_EQ(AppKernelHarness::UVsOutsideUnitSquare(mesh), "") << c.tall;
  }
  AppKernelHarness app;
  CfcFaceGroups none;
  float aspect = 7, size = 7;
  EXPECT_EQ(app.K().Mapping().PackCharts(none, 4, 1.0f, &aspect, &size), -1.0);
  EXPECT_EQ(aspect, 7);
}

TEST(MappingKernel, ZeroScaleChangesNothingAndLeavesNoStep) {
  AppKernelHarness app;
  auto* cube = app.Add(new CsgCube(1.0f, 1, 1, 1));
  cube->GetTransform().SetScale(CdnVect3<double>(1, 0, 1));
  const std::string before = app.Dump();
  const int steps = app.Steps();
  app.K().Mapping().ApplyProjection(cube);
  app.K().Mapping().ApplyProjection(nullptr);
  EXPECT_EQ(app.Steps(), steps);
  EXPECT_EQ(app.Dump(), before);
}

// Every mesh-property item of a primitive reaches the mapping kernel through
// the scene-graph kernel's projection interface: one undo step, named for
// the property change, holding the new mapping group; undo takes both back.
TEST(MappingKernel, SubdivisionItemProjectsTheSelectedPrimitive) {
  struct Case {
    std::int32_t item;
    bool real;
    double value;
  };
  for (const Case& c :
       {Case{Csg3DPrimitive::kXSubdivisionsItem, false, 2}, Case{Csg3DPrimitive::kYSubdivisionsItem, false, 3},
        Case{Csg3DPrimitive::kZSubdivisionsItem, false, 4}, Case{Csg3DPrimitive::kSizeItem, true, 5}}) {
    AppKernelHarness app;
    auto* cube = app.Add(new CsgCube(2.0f, 1, 1, 1));
    app.K().SceneGraph().SelectOnly(cube);
    const int steps = app.Steps();
    CdnDataControl record;
    record.InitQuery(c.item, -1, -1);
    if (c.real)
      record.SetDoubleValue(c.value);
    else
      record.SetIntValue(static_cast<std::int32_t>(c.value));
    app.K().Server().Execute(record);
    EXPECT_EQ(app.Steps(), steps + 1) << c.item;
    EXPECT_EQ(app.LastStep(), "mesh properties chaanged") << c.item;
    ASSERT_NE(app.GroupOf(cube), nullptr) << c.item;
    EXPECT_EQ(AppKernelHarness::UVsOutsideUnitSquare(cube), "") << c.item;
    app.K().Main().GetActionManager().Undo();
    EXPECT_EQ(app.GroupOf(cube), nullptr) << c.item;
    EXPECT_EQ(cube->GetXSubdivisions(), 1) << c.item;
  }
}

}  // namespace

namespace {

// A 2 x 1 quad in z = 0 whose corners cover u 0..0.5, v 0..0.25, in one
// mapping group of the given material.
struct MeasuredQuad {
  explicit MeasuredQuad(AppKernelHarness& app, CdnMaterial* material) {
    mesh = new CsgMesh;
    CdnTopoMeshAPI api(&mesh->GetTopoMesh());
    AddQuad(api, 0, 2, 1, false);
    GiveCornersRecords(mesh);
    for (CdnFace* face : mesh->GetFaces()) {
      std::vector<CdnHalfEdge*> corners;
      face->CollectHalfEdges(corners);
      for (CdnHalfEdge* h : corners)
        h->GetUV()->SetValue(CdnTopoVect(h->vertex->x / 4, h->vertex->y / 4, 0));
    }
    app.Add(mesh);
    const std::int32_t id =
        CsgMaterialMgr(&app.Db()).CreateMappingGroupForFaces(mesh, material, mesh->GetFaces(), CdnString("quad"));
    group = CsgMaterialMgr(&app.Db()).GetMappingGroup(id);
  }
  CsgMesh* mesh = nullptr;
  CsgMappingGroup* group = nullptr;
};

}  // namespace

// Texels per square unit: 64 x 32 texels x the UV area 0.125 over 2 square
// units gives 128; an untextured material or a texture without an image 0.
TEST(MappingKernel, TextureResolutionIsTexelsCoveredPerSquareUnit) {
  struct Case {
    const char* name;
    bool texture, image;
    double expected;
  } cases[] = {{"textured", true, true, 128.0}, {"untextured", false, false, 0.0}, {"no image", true, false, 0.0}};
  for (const Case& c : cases) {
    AppKernelHarness app;
    auto* material = new CsgTexturableColorMaterial;
    app.Db().AddMaterial(material, false);
    if (c.texture) {
      auto* texture = c.image ? new CsgFileTexture(new CdnImageColor(64, 32, 1)) : new CsgFileTexture;
      app.Db().AddEntity(texture, false);
      material->SetTexture(texture);
    }
    MeasuredQuad quad(app, material);
    ASSERT_NE(quad.group, nullptr) << c.name;
    EXPECT_LT(quad.group->GetTextureResolution(), 0.0f) << "not measured yet";
    EXPECT_NEAR(app.K().Mapping().MeasureTextureResolution(quad.group, &app.Db()), c.expected, 1e-9) << c.name;
  }
}
