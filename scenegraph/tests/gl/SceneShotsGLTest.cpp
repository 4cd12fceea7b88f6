// A scene of the fixed materials, a compact mesh, a box mesh and two shot
// cameras on photos made by ImageMagick, read back from an off-screen
// framebuffer: the flat-colour pass, GL_SELECT and the CPU picker name the
// same face; a view locked on an undistorted shot shows its photo exactly;
// with k1 set, the photo's grid lines land where the lens projection puts
// them. Also lines, rulers and manipulators picked through the scene. Needs
// an X display (xvfb-run) and `convert`; skipped without them.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgManip.h"
#include "scenegraph/nodes/CsgScene.h"

#include "GLSceneParts.h"
#include "GLTestPort.h"
#include "OffscreenGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zp;

namespace scene_shots_gl_test {

using V = CdnVect3<double>;
constexpr int kSize = 128;

// A manipulator of the tests: a filled square about its origin, picked
// within 6 pixels of its origin.
class SquareManip : public CsgManip {
public:
  bool IsVisible() const override { return visible; }
  void DrawContents(CsgDrawContext*, CsgMaterial*) override {
    glColor3ub(0, 255, 0);
    glBegin(GL_QUADS);
    glVertex3d(-0.3, -0.3, 0);
    glVertex3d(0.3, -0.3, 0);
    glVertex3d(0.3, 0.3, 0);
    glVertex3d(-0.3, 0.3, 0);
    glEnd();
  }
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hit, int*, std::int32_t*) override {
    double w[4] = {0, 0, 0, 1};
    GetWorldMatrix().Transform(w);
    ctx->GetCamera()->LoadGLMatrices();
    const CdnVect2<double> p = ctx->WorldToViewport(w);
    if (std::hypot(p.x - point.x, p.y - point.y) > 6) return false;
    *hit = PointToWorld({0, 0, 0});
    return true;
  }
  bool visible = true;
};

// The scene as the application scene fills it: the manipulator material it
// bound.
class ShotsScene : public CsgScene {
public:
  using CsgScene::CsgScene;
  CsgMaterial* GetManipulatorMaterial() override { return manipulatorMaterial; }
};

class SceneShotsGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
    folder = std::filesystem::temp_directory_path() / ("sg_shots_gl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    frame = std::make_unique<scenegraph_gl::BoundFrame>(kSize);
    ASSERT_TRUE(frame->IsBound());
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kSize, kSize);
    ctx->SetPort(&port);
    ctx->SetSnappingTolerance(2);
    ctx->SetDraw3dObjects(true);
    ctx->SetAntiAliasing(false);
    ctx->SetUseAlpha(false);
    db = project.GetCurrentDatabase();
    scenegraph_gl::AddFixedMaterials(db);
  }
  void TearDown() override {
    scene.reset();
    CsgMesh::SetPickMethod(CsgMesh::PickCpu);
    CsgDrawContext::SetPickNearest(true);
    frame.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string Path(const std::string& name) const { return (folder / name).string(); }
  static bool Convert(const std::string& arguments, const std::string& path) {
    return std::system(("convert " + arguments + " 'PNG24:" + path + "' 2>/dev/null").c_str()) == 0;
  }
  // A shot of the photo with one valid frame: identity turn at the origin.
  CdnShot* AddShot(const std::string& photo, double focal, double k1) {
    auto* shot = new CdnShot;
    shot->SetName(CdnString::FromUtf8(photo));
    EXPECT_TRUE(shot->SetImageFile(CdnString::FromUtf8(Path(photo)), ShotPlain));
    shot->InitCameras(0x71);
    CdnCamParam p;
    shot->GetCamera().GetCamParam(p, kFirstElementId);
    p.focal = focal;
    p.principalX = shot->GetWidth() * 0.5;
    p.principalY = shot->GetHeight() * 0.5;
    p.width = shot->GetWidth();
    p.height = shot->GetHeight();
    p.k[0] = k1;
    p.valid = true;
    shot->GetCamera().SetCamParam(p, kFirstElementId);
    shot->GetCamera().SetValid(true, kFirstElementId);
    db->AddShot(shot, false);
    return shot;
  }
  CsgCamera* AddShotCamera(CdnShot* shot) {
    auto* node = new CsgCamera;
    CsgShotCamEditor(node).SetShot(ctx.get(), *shot);
    db->AddEntity(node, false);
    return node;
  }
  static std::vector<std::uint8_t> ReadFrame() {
    std::vector<std::uint8_t> pixels(std::size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Draws what a view locked on the shot camera shows of its photograph.
  std::vector<std::uint8_t> DrawLockedView(CsgCamera* shotCamera, const std::string& photo) {
    CpdnLoaderList loaders;
    std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(Path(photo))));
    EXPECT_TRUE(image);
    CsgDrawContext locked(shotCamera);
    locked.SetViewportSize(kSize, kSize);
    locked.SetPort(&port);
    locked.SetViewLocked(true);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);  // the program's port enables texturing as it binds
    shotCamera->LoadGLMatrices();
    glPushMatrix();
    glMultMatrixd(shotCamera->GetWorldMatrix().Data());
    shotCamera->DrawImagePlane(&locked, image.get());
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glFinish();
    return ReadFrame();
  }

  std::filesystem::path folder;
  CdnProject project;
  CdnDatabase* db = nullptr;
  CsgCamera camera;
  scenegraph_gl::GLTestPort port;
  std::unique_ptr<CsgDrawContext> ctx;
  std::unique_ptr<scenegraph_gl::BoundFrame> frame;
  std::unique_ptr<ShotsScene> scene;
};

// Every probe pixel inside one face of the box: the flat-colour pass, the
// GL_SELECT pick and the CPU pick give the same face; with culling and the
// farthest-hit rule both methods still name the front face.
TEST_F(SceneShotsGL, FlatColourAndBothPickMethodsAgree) {
  ASSERT_TRUE(Convert("-size 64x48 gradient:red-blue", Path("a.png")));
  ASSERT_TRUE(Convert("-size 48x64 gradient:green-white", Path("b.png")));
  CsgMesh* box = scenegraph_gl::MakeTurnedBox();
  for (std::size_t i = 0; i < box->GetFaces().size(); ++i)
    box->GetFaces()[i]->colour = std::uint32_t(i + 1) | 0xff000000u;
  db->AddEntity(box, false);
  db->AddEntity(scenegraph_gl::MakeQuadCompactMesh({4.2, 2.0, -5}), false);
  CsgCamera* first = AddShotCamera(AddShot("a.png", 60, 0));
  first->GetTransform().SetTranslation({-1, 0, 3});
  CsgCamera* second = AddShotCamera(AddShot("b.png", 60, 0));
  second->GetTransform().SetTranslation({1, 0, 3});
  scene = std::make_unique<ShotsScene>(&project);

  ctx->SetDrawingMode(4, false);
  scene->SetUseStencil(false);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene->Draw(ctx.get());
  glFinish();
  // The flat-colour arrays are not left enabled over a freed buffer.
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  const std::vector<std::uint8_t> ids = ReadFrame();
  auto faceAt = [&](int x, int y) {
    const std::uint8_t* p = &ids[(std::size_t(y) * kSize + x) * 4];
    return p[0] + 256 * p[1] - 1;
  };
  auto picked = [&](int x, int y, CsgMesh::PickMethod method) {
    CsgMesh::SetPickMethod(method);
    CsgTransformed* node = nullptr;
    std::int32_t sub = -1;
    int kind = 7;
    return scene->Pick({x, y}, ctx.get(), &node, nullptr, &kind, &sub, nullptr, nullptr) && node == box ? sub : -1;
  };
  int probes = 0, faces = 0, lastFace = -2;
  for (int y = 16; y < kSize - 16; y += 5)
    for (int x = 16; x < kSize - 16; x += 5) {
      const int face = faceAt(x, y);
      if (face < 0) continue;
      bool uniform = true;
      for (int d = -2; d <= 2 && uniform; ++d)
        uniform = faceAt(x + d, y) == face && faceAt(x, y + d) == face && faceAt(x + d, y + d) == face &&
                  faceAt(x + d, y - d) == face;
      if (!uniform) continue;
      ++probes;
      faces += face != lastFace;
      lastFace = face;
      EXPECT_EQ(picked(x, y, CsgMesh::PickGLSelect), face) << x << "," << y;
      EXPECT_EQ(picked(x, y, CsgMesh::PickCpu), face) << x << "," << y;
    }
  EXPECT_GT(probes, 8);
  EXPECT_GT(faces, 2);
  ctx->SetBackFaceCulling(true);
  CsgDrawContext::SetPickNearest(false);
  const int front = faceAt(kSize / 2, kSize / 2);
  ASSERT_GE(front, 0);
  EXPECT_EQ(picked(kSize / 2, kSize / 2, CsgMesh::PickGLSelect), front);
  EXPECT_EQ(picked(kSize / 2, kSize / 2, CsgMesh::PickCpu), front);
  // The two shot cameras are bound to their shots and listed by the scene.
  scene->BindMaterials(ctx.get());
  EXPECT_EQ(scene->FindCameraOfShot(first->GetShotId()), first);
  EXPECT_EQ(scene->FindCameraOfShot(second->GetShotId()), second);
}

// Locked on an undistorted shot whose photo has the view's size, every
// pixel of the view is the photo's pixel.
TEST_F(SceneShotsGL, LockedUndistortedViewShowsItsPhotoExactly) {
  ASSERT_TRUE(
      Convert("-size 128x128 xc: -sparse-color bilinear '0,0 red 127,0 lime 0,127 blue 127,127 white' "
              "-fill black -draw 'rectangle 30,40 33,90' -type TrueColor",
              Path("photo.png")));
  CsgCamera* shotCamera = AddShotCamera(AddShot("photo.png", 100, 0));
  const std::vector<std::uint8_t> shown = DrawLockedView(shotCamera, "photo.png");
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> decoded(loaders.Load(CdnString::FromUtf8(Path("photo.png"))));
  ASSERT_TRUE(decoded);
  CdnImageT<CdnColor> expected(*decoded);
  int bad = 0;
  for (int y = 0; y < kSize; ++y) {
    const auto* row = reinterpret_cast<const CdnColor*>(expected.GetRow(kSize - 1 - y));
    for (int x = 0; x < kSize; ++x) {
      const std::uint8_t* p = &shown[(std::size_t(y) * kSize + x) * 4];
      const bool wrong = p[0] != row[x].red || p[1] != row[x].green || p[2] != row[x].blue;
      if (wrong && bad < 3)
        ADD_FAILURE() << x << "," << y << " shows " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " for "
                      << int(row[x].red) << " " << int(row[x].green) << " " << int(row[x].blue);
      bad += wrong;
    }
  }
  EXPECT_EQ(bad, 0);
}

// A photo of white grid lines (5 pixels wide, centred on rows and columns
// 16, 48, 80, 112) seen through a lens with k1 = 0.2: the view pixel whose
// ideal ray the lens projects (CdnCamParam::Project) onto a line centre
// shows the line, one whose ray lands well between lines shows black.
TEST_F(SceneShotsGL, DistortedGridLinesLandWhereTheLensProjects) {
  std::string draw = "-size 128x128 xc:black -fill white";
  for (int c : {16, 48, 80, 112})
    draw += " -draw 'rectangle " + std::to_string(c - 2) + ",0 " + std::to_string(c + 2) + ",127' -draw 'rectangle 0," +
            std::to_string(c - 2) + " 127," + std::to_string(c + 2) + "'";
  ASSERT_TRUE(Convert(draw + " -type TrueColor", Path("grid.png")));
  constexpr double kFocal = 100, kK1 = 0.2;
  CsgCamera* shotCamera = AddShotCamera(AddShot("grid.png", kFocal, kK1));
  const std::vector<std::uint8_t> shown = DrawLockedView(shotCamera, "grid.png");
  CdnCamParam lens;
  lens.focal = kFocal;
  lens.principalX = lens.principalY = kSize * 0.5;
  lens.k[0] = kK1;
  auto lineDistance = [](double v) {
    double best = 1e9;
    for (int c : {16, 48, 80, 112})
      best = std::min(best, std::fabs(v - (c + 0.5)));
    return best;
  };
  int onLine = 0, between = 0, bad = 0, moved = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // The view pixel's ideal ray (rows of the photo run downwards).
      const double u = x + 0.5, v = kSize - y - 0.5;
      const double ray[3] = {(u - kSize * 0.5) / kFocal, (v - kSize * 0.5) / kFocal, 1};
      double pixel[2] = {0, 0};
      ASSERT_TRUE(lens.Project(ray, pixel));
      if (pixel[0] < 0 || pixel[1] < 0 || pixel[0] >= kSize || pixel[1] >= kSize) continue;
      const double d = std::min(lineDistance(pixel[0]), lineDistance(pixel[1]));
      const bool white = shown[(std::size_t(y) * kSize + x) * 4] > 200;
      if (d < 1.0) {
        ++onLine;
        bad += !white;
        moved += std::min(lineDistance(u), lineDistance(v)) > 2.5;  // off the undistorted line
      } else if (d > 4.0) {
        ++between;
        bad += white;
      }
    }
  EXPECT_GT(onLine, 1000);
  EXPECT_GT(between, 4000);
  EXPECT_GT(moved, 20);  // the lens moves lines visibly near the corners
  EXPECT_EQ(bad, 0);
}

// PickLines and PickRulers ask every line or ruler (only while DrawUserLines
// is set); pick kind 1 finds manipulators alone, kind 8 never; the
// manipulator pass draws the visible manipulators last.
TEST_F(SceneShotsGL, LinesRulersAndManipulatorsThroughTheScene) {
  auto* line = new CsgLine;
  line->AddSnappedPoint({-1, 1, -4});
  line->AddSnappedPoint({1, 1, -4});
  db->AddEntity(line, false);
  auto* ruler = new CsgDistanceRuler(-1, -1, -4, 1, -1, -4);
  db->AddEntity(ruler, false);
  auto* manip = new SquareManip;
  manip->GetTransform().SetTranslation({0, 0, -4});
  db->AddEntity(manip, false);
  scene = std::make_unique<ShotsScene>(&project);
  ctx->SetSnappingTolerance(4);
  ctx->SetDrawUserLines(true);
  auto pixelOf = [&](const V& p) {
    camera.LoadGLMatrices();
    const double h[4] = {p.x, p.y, p.z, 1};
    const CdnVect2<double> v = ctx->WorldToViewport(h);
    return CdnVect2<int>{int(v.x + 0.5), int(v.y + 0.5)};
  };
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu}) {
    SCOPED_TRACE(method);
    CsgMesh::SetPickMethod(method);
    std::int32_t id = -1;
    int kind = 0;
    EXPECT_TRUE(scene->PickLines(pixelOf({0, 1, -4}), ctx.get(), &kind, &id));
    EXPECT_EQ(id, line->GetId());
    id = -1;
    EXPECT_FALSE(scene->PickLines(pixelOf({0, -1, -4}), ctx.get(), &kind, &id));
    EXPECT_TRUE(scene->PickRulers(pixelOf({0, -1, -4}), ctx.get(), &kind, &id));
    EXPECT_EQ(id, ruler->GetId());
    EXPECT_FALSE(scene->PickRulers(pixelOf({0, 1, -4}), ctx.get(), &kind, nullptr));
  }
  ctx->SetDrawUserLines(false);
  EXPECT_FALSE(scene->PickLines(pixelOf({0, 1, -4}), ctx.get(), nullptr, nullptr));
  EXPECT_FALSE(scene->PickRulers(pixelOf({0, -1, -4}), ctx.get(), nullptr, nullptr));

  // Hidden, a line, a ruler or a camera is neither drawn nor picked.
  ctx->SetDrawUserLines(true);
  auto* eye = new CsgCamera;
  eye->GetTransform().SetTranslation({0, 0, -6});
  db->AddEntity(eye, false);
  scene->BindMaterials(ctx.get());
  std::int32_t picked = -1;
  int pickKind = 0;
  ASSERT_TRUE(scene->PickCameras(pixelOf({0, 0, -6}), ctx.get(), &pickKind, &picked));
  EXPECT_EQ(picked, eye->GetId());
  for (CsgTransformed* node : std::initializer_list<CsgTransformed*>{line, ruler, eye}) {
    ASSERT_TRUE(node->IsHideable());
    node->SetShown(false);
  }
  EXPECT_FALSE(scene->PickLines(pixelOf({0, 1, -4}), ctx.get(), &pickKind, nullptr));
  EXPECT_FALSE(scene->PickRulers(pixelOf({0, -1, -4}), ctx.get(), &pickKind, nullptr));
  EXPECT_FALSE(scene->PickCameras(pixelOf({0, 0, -6}), ctx.get(), &pickKind, nullptr));
  for (CsgTransformed* node : std::initializer_list<CsgTransformed*>{line, ruler, eye})
    node->SetShown(true);
  ctx->SetDrawUserLines(false);

  // Rectangles over the whole view: one line, one ruler.
  ctx->SetDrawUserLines(true);
  const CsgPickRect all{0, 0, kSize - 1, kSize - 1};
  std::vector<CsgTransformed*> nodes;
  std::vector<std::int32_t> subs;
  int kind = 0;
  EXPECT_TRUE(scene->PickLinesInRect(all, ctx.get(), nodes, &kind, subs, nullptr, nullptr));
  for (CsgTransformed* n : nodes)
    EXPECT_EQ(n, line);
  nodes.clear();
  subs.clear();
  EXPECT_TRUE(scene->PickRulersInRect(all, ctx.get(), nodes, &kind, subs, nullptr, nullptr));
  for (CsgTransformed* n : nodes)
    EXPECT_EQ(n, ruler);
  nodes.clear();
  subs.clear();
  EXPECT_FALSE(scene->PickRulersInRect(all, ctx.get(), nodes, &kind, subs, ruler, nullptr));

  // Pick kinds 1 and 8 at the manipulator's origin.
  CsgTransformed* node = nullptr;
  kind = 1;
  EXPECT_TRUE(scene->Pick(pixelOf({0, 0, -4}), ctx.get(), &node, nullptr, &kind, nullptr, nullptr, nullptr));
  EXPECT_EQ(node, manip);
  kind = 1;
  EXPECT_FALSE(scene->Pick(pixelOf({0, 1, -4}), ctx.get(), &node, nullptr, &kind, nullptr, nullptr, nullptr));
  node = nullptr;
  kind = 8;
  scene->Pick(pixelOf({0, 0, -4}), ctx.get(), &node, nullptr, &kind, nullptr, nullptr, nullptr);
  EXPECT_NE(node, manip);

  // The manipulator pass: the green square over the view centre, only while
  // the manipulator is visible.
  ctx->SetDrawingMode(2, false);
  auto centreIsGreen = [&] {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->Draw(ctx.get());
    glFinish();
    const std::vector<std::uint8_t> frame = ReadFrame();
    const std::uint8_t* p = &frame[(std::size_t(kSize / 2) * kSize + kSize / 2) * 4];
    return p[0] < 40 && p[1] > 200 && p[2] < 40;
  };
  EXPECT_TRUE(centreIsGreen());
  manip->visible = false;
  EXPECT_FALSE(centreIsGreen());
}

}  // namespace scene_shots_gl_test
