// The scene's passes read back from an off-screen framebuffer: material
// binding, the flat-colour ID pass against the scene's pick, locators drawn
// by their material, rebinding once per structural change. Needs an X
// display (xvfb-run); skipped without one.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnCubicShot.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include "GLSceneParts.h"
#include "GLTestPort.h"
#include "OffscreenGL.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

using namespace zp;

namespace scene_gl_test {

constexpr int kSize = 100;

class SceneGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
    ASSERT_TRUE(fbo->bind());
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CsgMesh::SetPickMethod(CsgMesh::PickCpu);
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kSize, kSize);
    ctx->SetSnappingTolerance(2);
    ctx->SetDraw3dObjects(true);
    ctx->SetDrawLocators(true);
    ctx->SetAntiAliasing(false);
    ctx->SetUseAlpha(false);
    db = project.GetCurrentDatabase();
    scenegraph_gl::AddFixedMaterials(db);
    mesh = scenegraph_gl::MakeTurnedBox();
    for (std::size_t i = 0; i < mesh->GetFaces().size(); ++i)
      mesh->GetFaces()[i]->colour = std::uint32_t(i + 1) | 0xff000000u;
    db->AddEntity(mesh, false);
    scene = std::make_unique<CsgScene>(&project);
  }
  void TearDown() override {
    scene.reset();
    if (fbo) fbo->release();
    fbo.reset();
  }
  static std::array<int, 3> Pixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }
  int PickedFace(int x, int y) {
    CsgTransformed* node = nullptr;
    std::int32_t sub = -1;
    int kind = 7;
    return scene->Pick({x, y}, ctx.get(), &node, nullptr, &kind, &sub, nullptr, nullptr) && node == mesh ? sub : -1;
  }

  CdnProject project;
  CdnDatabase* db = nullptr;
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  CsgMesh* mesh = nullptr;
  std::unique_ptr<CsgScene> scene;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

// The ID pass paints each face in its colour word; the scene's pick names
// the same face at every probe inside one face.
TEST_F(SceneGL, IdPassAndPickNameTheSameFace) {
  ctx->SetDrawingMode(4, false);
  scene->SetUseStencil(false);
  scene->Draw(ctx.get());
  int probes = 0;
  for (int y = 20; y < 80; y += 4)
    for (int x = 20; x < 80; x += 4) {
      const std::array<int, 3> c = Pixel(x, y);
      const int face = c[0] + 256 * c[1] - 1;
      if (face < 0) continue;
      bool uniform = true;
      for (int d = -2; d <= 2 && uniform; ++d)
        uniform = Pixel(x + d, y)[0] == c[0] && Pixel(x, y + d)[0] == c[0] && Pixel(x + d, y + d)[0] == c[0] &&
                  Pixel(x + d, y - d)[0] == c[0];
      if (!uniform) continue;
      ++probes;
      EXPECT_EQ(PickedFace(x, y), face) << x << "," << y;
    }
  EXPECT_GT(probes, 8);
  // Culling: the far side is never named.
  ctx->SetBackFaceCulling(true);
  CsgDrawContext::SetPickNearest(false);
  const int front = Pixel(50, 50)[0] - 1;
  EXPECT_EQ(PickedFace(50, 50), front);
  CsgDrawContext::SetPickNearest(true);
}

// Binding puts the mesh in the default material and the locator in the
// locator material; a frame draws both.
TEST_F(SceneGL, FrameDrawsMeshAndLocator) {
  auto* l = new CdnLocator;
  l->hasPosition = true;
  l->position = {2, 2, -5};  // pixel (70, 70)
  l->type = 2;
  auto* node = new CsgLocator(db);
  node->SetLocatorId(db->AddLocator(l, false));
  node->GetTransform().SetTranslation(l->position);
  node->SetColor(CdnColor{0, 255, 0});
  db->AddEntity(node, false);
  ctx->SetDrawingMode(1, false);
  ctx->SetPointSize(6);
  scene->Draw(ctx.get());
  ASSERT_NE(scene->GetDefaultMaterial(), nullptr);
  EXPECT_EQ(scene->GetDefaultMaterial()->GetEntities().Values().size(), 1u);
  ASSERT_NE(scene->GetLocatorMaterial(), nullptr);
  EXPECT_EQ(scene->GetLocatorMaterial()->GetEntities().Values().size(), 1u);
  EXPECT_NE(Pixel(50, 50), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Pixel(70, 70)[1], 255);
  EXPECT_EQ(Pixel(5, 5), (std::array<int, 3>{0, 0, 0}));
}

// The "3D Models" switch off hides the editable mesh in every drawing mode
// whatever material draws it, while the locator stays.
TEST_F(SceneGL, ThreeDModelsSwitchHidesTheEditableMesh) {
  auto* l = new CdnLocator;
  l->hasPosition = true;
  l->position = {2, 2, -5};  // pixel (70, 70)
  l->type = 2;
  auto* node = new CsgLocator(db);
  node->SetLocatorId(db->AddLocator(l, false));
  node->GetTransform().SetTranslation(l->position);
  node->SetColor(CdnColor{0, 255, 0});
  db->AddEntity(node, false);
  ctx->SetPointSize(6);
  for (const int mode : {1, 2, 3}) {
    for (const bool shown : {true, false}) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      ctx->SetDrawingMode(mode, false);
      ctx->SetDraw3dObjects(shown);
      scene->Draw(ctx.get());
      int lit = 0;
      for (int y = 30; y <= 70; y += 5)
        for (int x = 30; x <= 60; x += 5)
          lit += Pixel(x, y) != std::array<int, 3>{0, 0, 0} ? 1 : 0;
      if (shown)
        EXPECT_GT(lit, 0) << "mode " << mode;
      else
        EXPECT_EQ(lit, 0) << "mode " << mode;
      EXPECT_EQ(Pixel(70, 70)[1], 255) << "mode " << mode << " shown " << shown;
    }
  }
}

// With 3D objects hidden a frame's selection pass still draws a selected
// distance ruler, while a selected mesh is hidden.
TEST_F(SceneGL, SelectionPassKeepsSelectedRulersWithoutThreeDObjects) {
  // The application's scene names its selection material.
  struct SelectingScene : CsgScene {
    using CsgScene::CsgScene;
    CsgMaterial* GetSelectionMaterial() override { return &selection; }
    CsgSelectionMaterial selection;
  };
  scene = std::make_unique<SelectingScene>(&project);
  scenegraph_gl::GLTestPort port;
  ctx->SetPort(&port);
  auto* ruler = new CsgDistanceRuler(-3, -3, -5, 3, -3, -5);  // pixel row 20
  ruler->SetSelected(true);
  db->AddEntity(ruler, false);
  mesh->SetSelected(true);
  const auto litRow = [](int y, int from, int to) {
    int lit = 0;
    for (int x = from; x <= to; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        lit += Pixel(x, y + dy) != std::array<int, 3>{0, 0, 0} ? 1 : 0;
    return lit;
  };
  for (const bool shown : {true, false}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ctx->SetDraw3dObjects(shown);
    ctx->SetDrawingMode(1, false);
    scene->Draw(ctx.get());
    glFinish();
    EXPECT_GT(litRow(20, 30, 70), 10) << "the ruler, 3D objects shown " << shown;
    if (shown)
      EXPECT_GT(litRow(50, 40, 60), 0) << "the selected mesh";
    else
      EXPECT_EQ(litRow(50, 40, 60), 0) << "the selected mesh is hidden with the 3D objects";
  }
  ctx->SetPort(nullptr);
}

// After a structural change only the first view's frame rebinds.
TEST_F(SceneGL, OneRebindPerStructuralChange) {
  CsgDrawContext second(&camera);
  second.SetViewportSize(kSize, kSize);
  scene->Draw(ctx.get());
  second.SetNeedsRebuild(false);
  scene->Draw(&second);
  CsgAddEntityNotifier added;
  CdnPublisher::Publish(&added);
  db->AddEntity(new CsgGroup, false);
  scene->Draw(ctx.get());
  EXPECT_EQ(scene->GetEntityCountAtBind(), 2);
  db->AddEntity(new CsgGroup, false);
  scene->Draw(&second);
  EXPECT_EQ(scene->GetEntityCountAtBind(), 2);
}

// Without any material nothing is bound and nothing is drawn.
TEST(SceneGLEmpty, NoMaterialsDrawNothing) {
  if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
  QOpenGLFramebufferObject fbo(kSize, kSize, QOpenGLFramebufferObject::Depth);
  ASSERT_TRUE(fbo.bind());
  glViewport(0, 0, kSize, kSize);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  CdnProject project;
  auto* mesh = new CsgMesh;
  CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateBox(2.0f, 1, 1, 1);
  mesh->GetTransform().SetTranslation({0, 0, -5});
  project.GetCurrentDatabase()->AddEntity(mesh, false);
  CsgScene scene(&project);
  CsgCamera camera;
  CsgFreeCamEditor(&camera).SetFieldOfView(90);
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(kSize, kSize);
  scene.Draw(&ctx);
  EXPECT_EQ(scene.GetDefaultMaterial(), nullptr);
  unsigned char rgba[4] = {1, 1, 1, 1};
  glReadPixels(50, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 0);
  fbo.release();
}

// Binding a camera to a shot gives it the shot's id and a texture name; a
// shot whose image is absent leaves the camera off shot. A cubic camera
// gets six face cameras and records its shot.
TEST(ShotCamEditorGL, BindingToShots) {
  if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
  CdnDatabase db(true);
  auto* shot = new CdnShot;
  shot->SetImageSize(400, 300);
  CdnCamParam p;
  p.focal = 300;
  shot->GetCamera().SetFrameParam(kFirstElementId, p);
  const std::int32_t id = db.AddShot(shot, false);
  CsgCamera camera;
  CsgShotCamEditor editor(&camera);
  editor.SetShot(nullptr, *shot);
  EXPECT_EQ(editor.GetShotId(), id);
  EXPECT_TRUE(editor.IsOnShot());
  EXPECT_EQ(camera.GetImageWidth(), 400);
  EXPECT_EQ(GetShotOfCamera(&camera, &db), shot);
  shot->SetImagePresent(false);
  editor.SetShot(nullptr, *shot);
  EXPECT_FALSE(editor.IsOnShot());

  auto* cubic = new CdnCubicShot;
  cubic->SetImageSize(600, 600);
  cubic->GetCamera().SetFrameParam(kFirstElementId, p);
  const std::int32_t cubicId = db.AddShot(cubic, false);
  CsgCubicCamera panorama;
  CsgShotCamEditor(&panorama).SetCubicShot(nullptr, *cubic);
  EXPECT_EQ(panorama.GetFaceCameraCount(), 6);
  EXPECT_EQ(panorama.GetCubicShot(), cubic);
  EXPECT_EQ(panorama.GetShotId(), cubicId);
  // Not a cubic camera: nothing happens.
  CsgCamera plain;
  CsgShotCamEditor(&plain).SetCubicShot(nullptr, *cubic);
  EXPECT_EQ(plain.GetShotId(), -1);
}

// A spherical panorama shows its display shot, the six-face chain extracted
// from it: the camera takes the chain's photograph path and face size, and
// keeps the panorama's id and name.
TEST(ShotCamEditorGL, CubicCameraShowsThePanoramasDisplayShot) {
  if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sg_cubic_gl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "pano.png").string();
  CdnImageColor image(64, 32, 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      image.At(x, y) = {std::uint8_t(x * 4), std::uint8_t(y * 8), 128};
  ASSERT_TRUE(CdnPNGSaver().Save(&image, CdnString(path)));
  CdnDatabase db(true);
  auto* cubic = new CdnCubicShot;
  cubic->SetName(CdnString(path));
  ASSERT_TRUE(cubic->SetImageFile(CdnString(path), ShotSpherical));
  cubic->InitCameras(0x71);
  const std::int32_t id = db.AddShot(cubic, false);
  CsgCubicCamera panorama;
  CsgShotCamEditor(&panorama).SetCubicShot(nullptr, *cubic);
  const CdnShot* chain = cubic->GetFaceChain();
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(panorama.GetImagePath(), chain->GetImageFile());
  EXPECT_NE(panorama.GetImagePath(), CdnString(path));
  EXPECT_EQ(panorama.GetImageWidth(), 16);
  EXPECT_EQ(panorama.GetImageHeight(), 16);
  EXPECT_EQ(panorama.GetShotId(), id);
  EXPECT_EQ(panorama.GetName(), CdnString(u"pano"));
  EXPECT_EQ(panorama.GetCubicShot(), cubic);
  // Focal = half the face height: a 90-degree square face.
  double l, r, b, t;
  panorama.GetImageWindow(l, r, b, t);
  EXPECT_NEAR(t, panorama.GetImagePlaneDistance(), 1e-9);
  EXPECT_NEAR(r, t, 1e-9);
  cubic->DeleteCubeFaces();
  std::filesystem::remove_all(folder);
}

}  // namespace scene_gl_test
