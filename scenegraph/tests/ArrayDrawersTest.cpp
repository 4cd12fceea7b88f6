// The array drawers' arrays (GL-free: building never calls GL) and the
// texture extraction options' initial values.
#include "scenegraph/drawing/CglDrawers.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zp;

namespace array_drawers_test {

struct DrawerQuad {
  CdnTopoMesh mesh;
  CdnFace* quad = nullptr;
  CdnFace* triangle = nullptr;
  DrawerQuad() {
    CdnTopoMeshAPI api(&mesh);
    // MakeFace puts the corners into the mesh's list itself.
    CdnVertex* v[5] = {new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(1, 1, 0), new CdnVertex(0, 1, 0),
                       new CdnVertex(2, 0, 0)};
    CdnUV* uv[4] = {new CdnUV({0, 0, 0}), new CdnUV({1, 0, 0}), new CdnUV({1, 1, 0}), nullptr};
    for (CdnUV* u : uv)
      if (u) mesh.uvs.push_back(u);
    quad =
        api.MakeFace(std::vector<CdnVertex*>{v[0], v[1], v[2], v[3]}, std::vector<CdnUV*>{uv[0], uv[1], uv[2], uv[3]});
    triangle = api.MakeFace(std::vector<CdnVertex*>{v[1], v[4], v[2]});
  }
};

TEST(ArrayDrawers, QuadGivesTwoTrianglesTriangleThreeVertices) {
  DrawerQuad q;
  ASSERT_NE(q.quad, nullptr);
  ASSERT_NE(q.triangle, nullptr);
  CglFaceDrawer plain;
  plain.AddFace(q.quad);
  EXPECT_EQ(plain.GetCount(), 18);
  plain.AddFace(q.triangle);
  EXPECT_EQ(plain.GetCount(), 27);
  plain.Invalidate();
  EXPECT_EQ(plain.GetCount(), 0);
  EXPECT_FALSE(plain.IsValid());
  EXPECT_TRUE(plain.Build(&q.mesh, nullptr));
  EXPECT_TRUE(plain.IsValid());
  EXPECT_EQ(plain.GetCount(), 27);
}

// A drawer of another type takes every face through the tesselator.
class TesselatedFaceDrawer : public CglFaceDrawer {};

TEST(ArrayDrawers, TrianglesGoStraightIntoTheArrayAsTheTesselatorWouldPutThem) {
  DrawerQuad q;
  CdnTopoMeshAPI api(&q.mesh);
  CdnVertex* v[3] = {new CdnVertex(0.1, -2.7, 3.3), new CdnVertex(1e-7, 5.5, -0.25), new CdnVertex(-4, 0.3, 1.0 / 3)};
  ASSERT_NE(api.MakeFace(std::vector<CdnVertex*>{v[0], v[1], v[2]}), nullptr);
  CglFaceDrawer direct;
  TesselatedFaceDrawer tesselated;
  EXPECT_TRUE(direct.Build(&q.mesh, nullptr));
  EXPECT_TRUE(tesselated.Build(&q.mesh, nullptr));
  ASSERT_EQ(direct.GetCount(), 36);
  ASSERT_EQ(tesselated.GetCount(), direct.GetCount());
  EXPECT_EQ(std::memcmp(direct.GetArray(), tesselated.GetArray(), sizeof(float) * 36), 0);
}

TEST(ArrayDrawers, BufferDoublesAtTheTenthPositionVertex) {
  DrawerQuad q;
  CglFaceDrawer plain;
  EXPECT_EQ(plain.GetCapacity(), 32);
  plain.AddFace(q.quad);  // 6 vertices
  EXPECT_EQ(plain.GetCapacity(), 32);
  plain.AddFace(q.triangle);  // 9 vertices, count 27
  EXPECT_EQ(plain.GetCapacity(), 32);
  plain.EmitVertex(0);  // the 10th: count 30 of 32 leaves no room for another
  EXPECT_EQ(plain.GetCount(), 30);
  EXPECT_EQ(plain.GetCapacity(), 64);
  plain.Invalidate();
  EXPECT_EQ(plain.GetCapacity(), 64);  // kept across rebuilds
}

TEST(ArrayDrawers, SmoothCornerWithoutTextureCoordinateGetsZero) {
  DrawerQuad q;
  CglSmoothDrawer smooth;
  smooth.AddFace(q.quad);
  ASSERT_EQ(smooth.GetCount(), 48);
  const float* a = smooth.GetArray();
  bool sawCornerThree = false;
  for (int i = 0; i < 6; ++i) {
    const float* v = a + i * 8;
    // The corner normal: the unnormalised sum of the faces around the corner.
    EXPECT_EQ(v[2], 0.0f) << i;
    EXPECT_EQ(v[3], 0.0f) << i;
    EXPECT_GE(v[4], 1.0f) << i;
    if (v[5] == 0.0f && v[6] == 1.0f) {  // position (0, 1): the corner without a record
      sawCornerThree = true;
      EXPECT_EQ(v[0], 0.0f);
      EXPECT_EQ(v[1], 0.0f);
    }
    if (v[5] == 1.0f && v[6] == 1.0f) {
      EXPECT_EQ(v[0], 1.0f);
      EXPECT_EQ(v[1], 1.0f);
    }
  }
  EXPECT_TRUE(sawCornerThree);
}

TEST(ArrayDrawers, FlatDrawerCarriesTheFaceColourWord) {
  DrawerQuad q;
  q.triangle->colour = 0x80402010u;
  CglFlatDrawer flat;
  flat.AddFace(q.triangle);
  ASSERT_EQ(flat.GetCount(), 12);
  std::uint32_t word;
  std::memcpy(&word, flat.GetArray(), 4);
  EXPECT_EQ(word, 0x80402010u);
}

TEST(ArrayDrawers, DefaultFilterWithoutManagerTakesFacesWithoutOwner) {
  DrawerQuad q;
  q.quad->SetOwner(7);
  CglDefaultSubDrawer filter;
  EXPECT_FALSE(filter.Accept(q.quad));
  EXPECT_TRUE(filter.Accept(q.triangle));
  CglFaceDrawer plain;
  EXPECT_TRUE(plain.Build(&q.mesh, &filter));
  EXPECT_EQ(plain.GetCount(), 9);
  CglMaterialSubDrawer byMaterial;  // no material, no manager: nothing
  CglFaceDrawer none;
  EXPECT_FALSE(none.Build(&q.mesh, &byMaterial));
  CglLineDrawer lines;
  EXPECT_TRUE(lines.Build(&q.mesh, nullptr));
  EXPECT_EQ(lines.GetCount(), int(q.mesh.edges.size()) * 6);
}

// A line build through a filter takes the edges it admits, between its
// Begin and End; none admitted gives false, though the drawer is valid.
struct EdgeFilter : CglSubDrawer {
  using CglSubDrawer::Accept;
  bool Accept(const CdnEdge*) override { return seen++ < admit; }
  void Begin(CdnTopoMesh*) override { ++begun; }
  void End(CdnTopoMesh*) override { ++ended; }
  std::size_t admit = 0, seen = 0;
  int begun = 0, ended = 0;
};

TEST(ArrayDrawers, LineBuildTakesTheEdgesItsFilterAdmits) {
  DrawerQuad q;
  ASSERT_GE(q.mesh.edges.size(), 3u);
  EdgeFilter two;
  two.admit = 2;
  CglLineDrawer lines;
  EXPECT_TRUE(lines.Build(&q.mesh, &two));
  EXPECT_EQ(lines.GetCount(), 12);
  EXPECT_EQ(two.seen, q.mesh.edges.size());
  EXPECT_EQ(two.begun, 1);
  EXPECT_EQ(two.ended, 1);
  EdgeFilter none;
  CglLineDrawer empty;
  EXPECT_FALSE(empty.Build(&q.mesh, &none));
  EXPECT_TRUE(empty.IsValid());
  EXPECT_EQ(empty.GetCount(), 0);
  // One element at a time, through the drawer's Add; an element of the
  // other kind is ignored.
  CglDrawer& lineDrawer = empty;
  lineDrawer.Add(q.mesh.edges[0]);
  EXPECT_EQ(empty.GetCount(), 6);
  lineDrawer.Add(q.quad);
  EXPECT_EQ(empty.GetCount(), 6);
  CglFaceDrawer faces;
  CglDrawer& faceDrawer = faces;
  faceDrawer.Add(q.quad);
  EXPECT_EQ(faces.GetCount(), 18);
  faceDrawer.Add(q.mesh.edges[0]);
  EXPECT_EQ(faces.GetCount(), 18);
  CglFaceDrawer direct;
  EXPECT_TRUE(direct.AddFace(q.quad));
  EXPECT_EQ(direct.GetCount(), 18);
}

TEST(TextureExtractionOptions, InitialValuesIncludingAspectAndDensityScale) {
  CsgTextureExtractionOptions o;
  EXPECT_FALSE(o.GetFirstFlag());
  EXPECT_TRUE(o.GetThirdFlag());
  EXPECT_EQ(o.GetFirstChoice(), 2);
  EXPECT_EQ(o.GetSizeMode(), 4);
  EXPECT_EQ(o.GetSquareSize(), 100);
  EXPECT_EQ(o.GetDensity(), 100);
  EXPECT_EQ(o.GetPercentage(), 100);
  EXPECT_EQ(o.GetAspect(), 1.0);
  EXPECT_EQ(o.GetDensityScale(), 1.0);
  EXPECT_EQ(o.GetWeightingChoice(), 0);
}

}  // namespace array_drawers_test
