// The snapping engine on the computed model: a cube held as a compact mesh
// (12 triangles, one group) seen by a free camera. Corners, sides and faces
// under the pointer become targets of the model, the face nearest the eye
// wins, and the model is snapped only when asked for and when not excluded.
// The pick is on the CPU and needs no display.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/nodes/CsgScene.h"
#include "toolcore/CfcSnapCompactMesh.h"
#include "toolcore/CfcSnapEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zp;

namespace {

using V = CdnVect3<double>;

class ModelSnap : public ::testing::Test {
protected:
  void SetUp() override {
    m_camera.SetAspectRatio(1);
    CsgFreeCamEditor editor(&m_camera);
    editor.SetFieldOfView(50);
    m_camera.GetTransform().SetTranslation(m_eye);
    editor.LookAt({0, 0, 0}, {0, 1, 0});
    m_ctx = std::make_unique<CsgDrawContext>(&m_camera);
    m_ctx->SetViewportSize(kSize, kSize);
    m_ctx->SetSnappingTolerance(4);
    m_ctx->SetDraw3dObjects(true);
    m_db = m_project.GetCurrentDatabase();
    m_model = new CsgCompactMesh;
    // The cube [-0.5, 0.5]^3, moved by (1, 0, 0) so that the node's
    // transform is taken into account.
    for (int i = 0; i < 8; ++i)
      for (int axis = 0; axis < 3; ++axis)
        m_model->model.vertices.push_back((i >> axis) & 1 ? 0.5f : -0.5f);
    m_model->model.vertexCount = 8;
    auto group = std::make_unique<CsgObjGroup>();
    group->name = "cube";
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
      for (int t : {0, 2, 3, 0, 1, 2})
        group->triangles.push_back(q[t]);
    group->triangleCount = 12;
    m_model->model.groups.push_back(std::move(group));
    m_model->GetTransform().SetTranslation(m_offset);
    m_db->AddEntity(m_model, false);
    m_scene = std::make_unique<CsgScene>(&m_project);
    CfcSnapEvent::SetScene(m_scene.get());
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces);
    m_snap.SetSnapCompactMesh(true);
  }
  void TearDown() override { CfcSnapEvent::SetScene(nullptr); }
  CdnVect2<int> Pixel(const V& p) const {
    const double h[4] = {p.x, p.y, p.z, 1};
    return m_ctx->WorldToViewportPixel(h);
  }
  V Corner(int i) const { return m_offset + V((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5); }

  static constexpr int kSize = 300;
  const V m_eye{3.5, 2.0, 4.0};
  const V m_offset{1, 0, 0};
  CdnProject m_project;
  CdnDatabase* m_db = nullptr;
  CsgCompactMesh* m_model = nullptr;
  CsgCamera m_camera;
  std::unique_ptr<CsgDrawContext> m_ctx;
  std::unique_ptr<CsgScene> m_scene;
  CfcSnapEvent m_snap;
};

TEST_F(ModelSnap, CornerSideAndFaceUnderThePointer) {
  // Corner 7 (0.5, 0.5, 0.5) faces the eye; the faces x = 0.5, y = 0.5 and
  // z = 0.5 are seen. The face point lies away from the top face's diagonal
  // (a side of its two triangles).
  const V corner = Corner(7), side = (Corner(7) + Corner(3)) * 0.5, face = m_offset + V(0.2, -0.15, 0.5);
  struct Case {
    const char* name;
    V at;
    std::int32_t kind;
  } cases[] = {{"corner", corner, CfcSnapEvent::kVertices},
               {"side", side, CfcSnapEvent::kEdges},
               {"face", face, CfcSnapEvent::kFaces}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_snap.Snap(Pixel(c.at), m_ctx.get()));
    EXPECT_EQ(m_snap.GetTarget().kind, c.kind);
    EXPECT_EQ(m_snap.GetTarget().entityId, m_model->GetId());
    EXPECT_EQ(m_snap.GetTargetNode(), m_model);
    // Within the rounding of the pointer's pixel, on the seen side.
    EXPECT_LT((m_snap.GetSnappedPosition() - c.at).Length(), m_ctx->PixelSizeToWorld(c.at, 3));
  }
  // The corner is named by its index in the vertex array.
  ASSERT_TRUE(m_snap.Snap(Pixel(corner), m_ctx.get()));
  EXPECT_EQ(m_snap.GetTarget().subIndex, 7);
  // The side names a triangle's side whose ends are corners 7 and 3.
  ASSERT_TRUE(m_snap.Snap(Pixel(side), m_ctx.get()));
  V ends[3];
  std::int32_t vertices[3] = {};
  ASSERT_TRUE(CompactMeshTriangle(*m_model, m_snap.GetTarget().subIndex / 3, ends, vertices));
  const int k = m_snap.GetTarget().subIndex % 3;
  EXPECT_EQ(vertices[k] + vertices[(k + 1) % 3], 10);
  EXPECT_EQ(std::abs(vertices[k] - vertices[(k + 1) % 3]), 4);
}

TEST_F(ModelSnap, TheFaceNearestTheEyeWins) {
  // The ray through the top face's centre leaves through the bottom face.
  const V top = m_offset + V(0.2, -0.15, 0.5);
  CfcCompactMeshHit hit;
  ASSERT_TRUE(PickCompactMesh(*m_model, m_ctx.get(), Pixel(top), 8, 4, hit));
  EXPECT_NEAR(hit.facePoint.z, 0.5, 1e-3);
  V corners[3];
  ASSERT_TRUE(CompactMeshTriangle(*m_model, hit.triangle, corners));
  for (const V& c : corners)
    EXPECT_DOUBLE_EQ(c.z, 0.5);
  EXPECT_EQ(hit.corner, -1) << "no corner near the face's inside";
  EXPECT_EQ(hit.side, -1) << "no side near the face's inside";
}

TEST_F(ModelSnap, OnlyWhenAskedAndNotExcluded) {
  const V face = m_offset + V(0.2, -0.15, 0.5);
  ASSERT_TRUE(m_snap.Snap(Pixel(face), m_ctx.get()));
  EXPECT_FALSE(m_snap.Snap(Pixel(face), m_ctx.get(), nullptr, nullptr, m_model->GetId())) << "excluded";
  m_snap.SetSnapCompactMesh(false);
  EXPECT_FALSE(m_snap.Snap(Pixel(face), m_ctx.get())) << "the engine's default leaves the model out";
  m_snap.SetSnapCompactMesh(true);
  EXPECT_FALSE(m_snap.Snap(Pixel(m_offset + V(3, 3, 0)), m_ctx.get())) << "empty space";
}

}  // namespace
