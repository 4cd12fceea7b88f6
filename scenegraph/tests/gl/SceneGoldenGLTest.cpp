// Frames of a small scene (a lit box mesh, a compact mesh, locators and a
// shot camera's icon) against reference images in tests/data/golden/. A
// frame pixel matches when a reference pixel within one pixel of it lies
// within a colour tolerance, so that a rasteriser's one-pixel shifts of an
// edge pass and a wrong shade, colour or missing part does not; ImageMagick's
// `compare -metric AE -fuzz` counts the differing pixels as a second check.
// Needs an X display (xvfb-run); the second check needs ImageMagick.
// DN_UPDATE_GOLDEN=1 rewrites the references from the frames drawn.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgScene.h"

#include "GLSceneParts.h"
#include "GLTestPort.h"
#include "OffscreenGL.h"

#include <QImage>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace zp;

namespace scene_golden_gl_test {

constexpr int kGoldenSize = 128;
// Per channel: room for a rasteriser's rounding of shades; a wrong colour,
// material or light is far beyond it.
constexpr int kGoldenTolerance = 12;

std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(DN_TEST_DATA_DIR) / "golden" / (name + ".png");
}

// The frame read back, top row first, as an RGB image.
QImage ReadGoldenFrame() {
  std::vector<std::uint8_t> rgba(std::size_t(kGoldenSize) * kGoldenSize * 4);
  glReadPixels(0, 0, kGoldenSize, kGoldenSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  QImage image(kGoldenSize, kGoldenSize, QImage::Format_RGB888);
  for (int y = 0; y < kGoldenSize; ++y)
    for (int x = 0; x < kGoldenSize; ++x) {
      const std::uint8_t* p = &rgba[(std::size_t(kGoldenSize - 1 - y) * kGoldenSize + x) * 4];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image;
}

bool GoldenPixelClose(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kGoldenTolerance && std::abs(qGreen(a) - qGreen(b)) <= kGoldenTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kGoldenTolerance;
}

// Pixels of `frame` with no pixel of `reference` within one pixel and the
// tolerance.
int CountGoldenMismatches(const QImage& frame, const QImage& reference, std::string* first) {
  int bad = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
          found =
              reference.valid(x + dx, y + dy) && GoldenPixelClose(frame.pixel(x, y), reference.pixel(x + dx, y + dy));
      if (!found && bad++ == 0 && first)
        *first = std::to_string(x) + "," + std::to_string(y) + " shows " + std::to_string(qRed(frame.pixel(x, y))) +
                 " " + std::to_string(qGreen(frame.pixel(x, y))) + " " + std::to_string(qBlue(frame.pixel(x, y))) +
                 ", reference " + std::to_string(qRed(reference.pixel(x, y))) + " " +
                 std::to_string(qGreen(reference.pixel(x, y))) + " " + std::to_string(qBlue(reference.pixel(x, y)));
    }
  return bad;
}

// ImageMagick's count of pixels differing by more than the fuzz; -1 when it
// cannot be run.
long GoldenAbsoluteErrorCount(const std::string& a, const std::string& b, const std::string& fuzz) {
  const std::string command = "compare -metric AE -fuzz " + fuzz + " '" + a + "' '" + b + "' null: 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
  const int status = ::pclose(pipe);
  // 0: same, 1: different; anything else is an error.
  if (n == 0 || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  char* end = nullptr;
  const double count = std::strtod(text, &end);
  return end == text ? -1 : long(count);
}

// The program's port sets the draw colour; the view enables the head light.
class GoldenColourPort : public scenegraph_gl::GLTestPort {
public:
  void SetDrawColour(const double* rgb) override { glColor3d(rgb[0], rgb[1], rgb[2]); }
  void SetDrawColourBytes(const std::uint8_t* bgr) override { glColor3ub(bgr[2], bgr[1], bgr[0]); }
};

// The scene as the application scene fills it: its own selection material.
class GoldenScene : public CsgScene {
public:
  using CsgScene::CsgScene;
  CsgMaterial* GetSelectionMaterial() override { return &selection; }
  CsgSelectionMaterial selection;
};

class SceneGoldenGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    folder = std::filesystem::temp_directory_path() / ("sg_golden_gl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    boundFrame = std::make_unique<scenegraph_gl::BoundFrame>(kGoldenSize);
    ASSERT_TRUE(boundFrame->IsBound());
    glEnable(GL_LIGHT0);
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kGoldenSize, kGoldenSize);
    ctx->SetPort(&port);
    ctx->SetDraw3dObjects(true);
    ctx->SetDrawLocators(true);
    ctx->SetDrawCameras(true);
    ctx->SetAntiAliasing(false);
    ctx->SetUseAlpha(false);
    ctx->SetPointSize(6);
    CdnDatabase* db = project.GetCurrentDatabase();
    scenegraph_gl::AddFixedMaterials(db);

    CsgMesh* box = scenegraph_gl::MakeTurnedBox();
    db->AddEntity(box, false);
    // One selected face: the selection pass overlays it in faces mode.
    box->SelectFace(0, true);

    db->AddEntity(scenegraph_gl::MakeQuadCompactMesh({1.6, 1.2, -4}), false);

    for (const auto& [position, colour, type] :
         {std::tuple{CdnVect3<double>{-2.5, 2.5, -5}, CdnColor{0, 255, 0}, 2},
          std::tuple{CdnVect3<double>{-2.5, -2.5, -5}, CdnColor{255, 0, 255}, 2}}) {
      auto* locator = new CdnLocator;
      locator->hasPosition = true;
      locator->position = position;
      locator->type = type;
      auto* node = new CsgLocator(db);
      node->SetLocatorId(db->AddLocator(locator, false));
      node->GetTransform().SetTranslation(position);
      node->SetColor(colour);
      db->AddEntity(node, false);
    }

    // A shot camera placed in view, seen from outside: its icon only (the
    // photograph shows on image planes, checked elsewhere).
    auto* shot = new CdnShot;
    shot->SetImageSize(64, 48);
    CdnCamParam p;
    p.focal = 60;
    p.principalX = 32;
    p.principalY = 24;
    p.width = 64;
    p.height = 48;
    p.valid = true;
    shot->GetCamera().SetFrameParam(kFirstElementId, p);
    db->AddShot(shot, false);
    auto* shotCamera = new CsgCamera;
    CsgShotCamEditor(shotCamera).SetShot(ctx.get(), *shot);
    shotCamera->GetTransform().SetTranslation({2.2, -2.0, -4});
    db->AddEntity(shotCamera, false);

    scene = std::make_unique<GoldenScene>(&project);
    scene->SetSelectionMode(8);
  }
  void TearDown() override {
    scene.reset();
    boundFrame.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  // Draws one frame in the drawing mode and checks it against the reference.
  void CheckFrame(int drawingMode, const std::string& name) {
    ctx->SetDrawingMode(drawingMode, false);
    glClearColor(0.1f, 0.1f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->Draw(ctx.get());
    glFinish();
    const QImage frame = ReadGoldenFrame();
    const std::filesystem::path golden = GoldenPath(name);
    if (std::getenv("DN_UPDATE_GOLDEN")) {
      std::filesystem::create_directories(golden.parent_path());
      ASSERT_TRUE(frame.save(QString::fromStdString(golden.string()), "PNG"));
      return;
    }
    QImage reference(QString::fromStdString(golden.string()));
    ASSERT_FALSE(reference.isNull()) << golden << " missing (DN_UPDATE_GOLDEN=1 writes it)";
    reference = reference.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(reference.size(), frame.size());
    std::string first;
    EXPECT_EQ(CountGoldenMismatches(frame, reference, &first), 0) << "first at " << first;
    EXPECT_EQ(CountGoldenMismatches(reference, frame, &first), 0) << "first missing at " << first;
    // The frame is no blank: the scene's parts are there to compare.
    int lit = 0;
    for (int y = 0; y < kGoldenSize; ++y)
      for (int x = 0; x < kGoldenSize; ++x)
        lit += frame.pixel(x, y) != qRgb(26, 26, 51);
    EXPECT_GT(lit, kGoldenSize * kGoldenSize / 20);

    if (std::system("command -v compare >/dev/null 2>&1") != 0) return;
    const std::string drawn = (folder / (name + ".png")).string();
    ASSERT_TRUE(frame.save(QString::fromStdString(drawn), "PNG"));
    const long differing = GoldenAbsoluteErrorCount(golden.string(), drawn, "5%");
    ASSERT_GE(differing, 0) << "compare failed";
    // Edge pixels may move by one: at most 1 % of the frame.
    EXPECT_LE(differing, kGoldenSize * kGoldenSize / 100);
  }

  std::filesystem::path folder;
  CdnProject project;
  CsgCamera camera;
  GoldenColourPort port;
  std::unique_ptr<CsgDrawContext> ctx;
  std::unique_ptr<scenegraph_gl::BoundFrame> boundFrame;
  std::unique_ptr<GoldenScene> scene;
};

TEST_F(SceneGoldenGL, ShadedFrameMatchesItsReference) { CheckFrame(2, "scene_shaded"); }

TEST_F(SceneGoldenGL, WireFrameMatchesItsReference) { CheckFrame(0, "scene_wire"); }

}  // namespace scene_golden_gl_test
