// Mesh drawing and picking read back from an off-screen framebuffer: the
// face drawn in its own colour at a pixel, the GL_SELECT pick and the CPU
// pick name the same face; rectangles of faces, edges and vertices agree;
// culling hides the far side; a rectangle over more than 25,600 faces
// overflows GL_SELECT but not the CPU path; a compact mesh's group whose
// texture cannot be read is drawn grey. Needs an X display (xvfb-run).
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"

#include "GLTestPort.h"
#include "OffscreenView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace zp;

namespace mesh_gl_test {

constexpr int kSize = 128;

class MeshGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!view.Open(kSize, {2.5, 2.0, 5.5})) GTEST_SKIP() << "no X display with OpenGL";
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    ctx->SetSnappingTolerance(2);
    // A box of 2 x 2 x 3 faces per side, turned and moved a little.
    ASSERT_TRUE(CdnTopoMeshCreator(&mesh.GetTopoMesh()).CreateBox(2.0f, 2, 2, 3));
    mesh.GetTransform().SetRotation({0.1, -0.2, 0.05});
    mesh.GetTransform().SetTranslation({0.1, -0.1, 0});
    for (std::size_t i = 0; i < mesh.GetFaces().size(); ++i)
      mesh.GetFaces()[i]->colour = std::uint32_t(i + 1) | 0xff000000u;
  }
  void TearDown() override {
    CsgMesh::SetPickMethod(CsgMesh::PickCpu);
    CsgDrawContext::SetPickNearest(true);
  }
  // The face index drawn at every pixel (-1: background).
  std::vector<int> FlatFaces() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_FLAT);
    camera.LoadGLMatrices();
    glPushMatrix();
    glMultMatrixd(mesh.GetWorldMatrix().Data());
    mesh.DrawFlatColored(ctx.get());
    glPopMatrix();
    glFinish();
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<int> out(kSize * kSize);
    for (int i = 0; i < kSize * kSize; ++i)
      out[std::size_t(i)] = int(rgba[std::size_t(4 * i)]) + 256 * int(rgba[std::size_t(4 * i + 1)]) - 1;
    return out;
  }
  int PickFace(CsgMesh::PickMethod method, const CdnVect2<int>& p) {
    CsgMesh::SetPickMethod(method);
    int kind = 0;
    std::int32_t sub = -1;
    CdnVect3<double> hit;
    return mesh.Pick(p, ctx.get(), &hit, &kind, &sub) ? sub : -1;
  }
  std::vector<std::int32_t> InRect(CsgMesh::PickMethod method, const CsgPickRect& r, int kind) {
    CsgMesh::SetPickMethod(method);
    std::vector<std::int32_t> ids;
    mesh.IsInRect(r, ctx.get(), &kind, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  scenegraph_gl::OffscreenView view;
  CsgCamera& camera = view.camera;
  std::unique_ptr<CsgDrawContext>& ctx = view.ctx;
  CsgMesh mesh;
};

TEST_F(MeshGL, FlatColourGLSelectAndCpuPickAgree) {
  for (bool culling : {false, true}) {
    ctx->SetBackFaceCulling(culling);
    const std::vector<int> faces = FlatFaces();
    int probes = 0;
    for (int y = 2; y < kSize - 2; y += 3)
      for (int x = 2; x < kSize - 2; x += 3) {
        const int f = faces[std::size_t(y * kSize + x)];
        // Only pixels whose neighbourhood shows one face: the pick square
        // (two pixels) then sees that face in front.
        bool uniform = f >= 0;
        for (int dy = -2; dy <= 2 && uniform; ++dy)
          for (int dx = -2; dx <= 2 && uniform; ++dx)
            uniform = faces[std::size_t((y + dy) * kSize + x + dx)] == f;
        if (!uniform) continue;
        ++probes;
        ASSERT_EQ(PickFace(CsgMesh::PickGLSelect, {x, y}), f) << x << "," << y << " culling " << culling;
        ASSERT_EQ(PickFace(CsgMesh::PickCpu, {x, y}), f) << x << "," << y << " culling " << culling;
      }
    EXPECT_GT(probes, 100);
  }
  // Background pixels pick nothing either way.
  EXPECT_EQ(PickFace(CsgMesh::PickGLSelect, {1, 1}), -1);
  EXPECT_EQ(PickFace(CsgMesh::PickCpu, {1, 1}), -1);
}

TEST_F(MeshGL, CullingHidesTheFarSide) {
  const std::vector<int> faces = FlatFaces();
  const CdnVect2<int> centre{kSize / 2, kSize / 2};
  const int front = faces[std::size_t(centre.y * kSize + centre.x)];
  ASSERT_GE(front, 0);
  CsgDrawContext::SetPickNearest(false);
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu}) {
    ctx->SetBackFaceCulling(false);
    const int far = PickFace(method, centre);
    EXPECT_NE(far, front);
    ctx->SetBackFaceCulling(true);
    EXPECT_EQ(PickFace(method, centre), front);
  }
}

TEST_F(MeshGL, RectanglesAgree) {
  const CsgPickRect rects[] = {{30, 40, 90, 100}, {0, 0, kSize, kSize}, {60, 60, 64, 64}, {5, 5, 20, 20}};
  for (bool culling : {false, true}) {
    ctx->SetBackFaceCulling(culling);
    for (const CsgPickRect& r : rects)
      for (int kind : {0, 5, 6}) {
        const std::vector<std::int32_t> gl = InRect(CsgMesh::PickGLSelect, r, kind);
        EXPECT_EQ(InRect(CsgMesh::PickCpu, r, kind), gl) << r.left << "," << r.top << " kind " << kind;
        if (r.right - r.left == kSize) {
          EXPECT_FALSE(gl.empty());
        }
      }
  }
  // With culling the far vertices are not in the whole-view rectangle.
  ctx->SetBackFaceCulling(false);
  const std::size_t all = InRect(CsgMesh::PickCpu, {0, 0, kSize, kSize}, 6).size();
  ctx->SetBackFaceCulling(true);
  EXPECT_LT(InRect(CsgMesh::PickCpu, {0, 0, kSize, kSize}, 6).size(), all);
}

// More than 25,600 faces in a rectangle: GL_SELECT's buffer overflows and
// nothing is selected; the CPU path selects every face.
TEST_F(MeshGL, LargeRectangleOverflowsOnlyGLSelect) {
  CsgMesh grid;
  ASSERT_TRUE(CdnTopoMeshCreator(&grid.GetTopoMesh()).CreateGrid(1.0f, 170, 170));
  std::vector<std::int32_t> ids;
  int kind = 0;
  CsgMesh::SetPickMethod(CsgMesh::PickGLSelect);
  EXPECT_FALSE(grid.IsInRect({0, 0, kSize, kSize}, ctx.get(), &kind, &ids));
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  EXPECT_TRUE(grid.IsInRect({0, 0, kSize, kSize}, ctx.get(), &kind, &ids));
  EXPECT_EQ(ids.size(), std::size_t(grid.GetFaceCount()));
}

// The node's own drawing fills pixels with and without a material.
TEST_F(MeshGL, DrawContentsDrawsFaces) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3ub(200, 100, 50);
  camera.LoadGLMatrices();
  glPushMatrix();
  glMultMatrixd(mesh.GetWorldMatrix().Data());
  mesh.DrawContents(ctx.get(), nullptr);
  glPopMatrix();
  unsigned char rgba[4] = {};
  glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[0], 200);
  EXPECT_FALSE(mesh.IsDisplayDirty());
}

// A scratch folder for one test, named after the test and this process.
std::filesystem::path ScratchFolder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// An 8 x 8 red picture at dir/red.png.
bool WriteRedPicture(const std::filesystem::path& dir) {
  CdnImageT<CdnColor> red(8, 8, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<CdnColor*>(red.GetRow(y))[x] = {0, 0, 255};
  CdnPNGSaver saver;
  return saver.Save(&red, CdnString::FromUtf8((dir / "red.png").string()));
}

// A unit square at x, y 0..1 textured with red.png.
void WriteRedSquare(const std::filesystem::path& dir) {
  std::ofstream(dir / "m.mtl") << "newmtl red\nmap_Kd red.png\n";
  std::ofstream(dir / "m.obj") << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl red\nf 1 2 3\nf 1 3 4\n";
}

// dir/m.obj loaded into `mesh` at `quality`, its textures read from dir.
bool LoadCompactMesh(CsgCompactMesh& mesh, const std::filesystem::path& dir, int quality) {
  mesh.SetQuality(quality);
  mesh.model.folder = dir.string() + "/";
  return mesh.model.loadObj((dir / "m.obj").string(), false);
}

// The view draws its 3D objects, their textures bound through `port`.
void DrawObjectsThrough(scenegraph_gl::OffscreenView& view, scenegraph_gl::GLTestPort& port) {
  view.ctx->SetPort(&port);
  view.ctx->SetDraw3dObjects(true);
}

// Draws a compact mesh unlit over a cleared (black, transparent) view.
void DrawCompactMesh(scenegraph_gl::OffscreenView& view, CsgCompactMesh& mesh) {
  glDisable(GL_LIGHTING);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  view.camera.LoadGLMatrices();
  mesh.DrawContents(view.ctx.get(), nullptr);
  glFinish();
}

// The colours seen across the unit square's diagonal, inside its border.
std::set<std::array<unsigned char, 4>> DiagonalColours(scenegraph_gl::OffscreenView& view, double step) {
  std::set<std::array<unsigned char, 4>> colours;
  for (double t = 0.2; t <= 0.8; t += step) {
    const CdnVect2<int> p = view.PixelOf({t, 1 - t, 0});
    std::array<unsigned char, 4> rgba{};
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    colours.insert(rgba);
  }
  return colours;
}

// Gives back every texture the port still holds.
void ReleaseAllTextures(scenegraph_gl::GLTestPort& port) {
  for (auto& [name, count] : port.references)
    while (count > 0)
      port.ReleaseTexture(name);
}

// A material whose texture file cannot be read is drawn untextured (grey),
// not with the texture that the group drawn before it left bound.
TEST(CompactMeshGL, AGroupWhoseTextureCannotBeReadIsDrawnGrey) {
  scenegraph_gl::OffscreenView view;
  if (!view.Open(kSize, {1.5, 0.5, 4}, {1.5, 0.5, 0})) GTEST_SKIP() << "no X display with OpenGL";
  const std::filesystem::path dir = ScratchFolder("sg_compact_gl");
  ASSERT_TRUE(WriteRedPicture(dir));
  std::ofstream(dir / "broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n not a picture";
  std::ofstream(dir / "m.mtl") << "newmtl broken\nmap_Kd broken.png\nnewmtl red\nmap_Kd red.png\n";
  // Two unit squares, x 0..1 (red) and 2..3 (broken); the red group is the
  // newer one, so it is drawn first.
  std::ofstream(dir / "m.obj") << "mtllib m.mtl\n"
                                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                  "usemtl broken\nf 5 6 7\nf 5 7 8\nusemtl red\nf 1 2 3\nf 1 3 4\n";
  CsgCompactMesh mesh;
  ASSERT_TRUE(LoadCompactMesh(mesh, dir, 1));
  scenegraph_gl::GLTestPort port;
  DrawObjectsThrough(view, port);
  DrawCompactMesh(view, mesh);
  const auto pixel = [&](const CdnVect3<double>& at) {
    const CdnVect2<int> p = view.PixelOf(at);
    std::array<unsigned char, 4> rgba{};
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  };
  const auto shown = pixel({0.5, 0.5, 0});
  EXPECT_GT(shown[0], 200);
  EXPECT_LT(shown[1], 50);
  const auto broken = pixel({2.5, 0.5, 0});
  EXPECT_GT(broken[0], 20);
  EXPECT_EQ(broken[0], broken[1]);
  EXPECT_EQ(broken[1], broken[2]);
  ReleaseAllTextures(port);
  std::filesystem::remove_all(dir);
}

// The textured mode (2) draws a draft mesh's faces alone; the textured + wire
// mode (3) draws its wire over them; the wire-frame mode (0) its wire alone.
TEST(CompactMeshGL, TexturedModeDrawsNoWireEvenOfADraft) {
  scenegraph_gl::OffscreenView view;
  if (!view.Open(kSize, {0.5, 0.5, 1.6}, {0.5, 0.5, 0})) GTEST_SKIP() << "no X display with OpenGL";
  const std::filesystem::path dir = ScratchFolder("sg_compact_wire");
  ASSERT_TRUE(WriteRedPicture(dir));
  WriteRedSquare(dir);
  CsgCompactMesh mesh;
  ASSERT_TRUE(LoadCompactMesh(mesh, dir, 0));
  ASSERT_TRUE(mesh.IsDraft());
  scenegraph_gl::GLTestPort port;
  DrawObjectsThrough(view, port);
  view.ctx->SetDraftMeshDisplay(true);
  // The colours seen across the square's diagonal in one drawing mode.
  const auto diagonalColours = [&](int mode) {
    view.ctx->SetDrawingMode(mode, false);
    // As the 3D view draws: a line over its own face passes the depth test.
    glDepthFunc(GL_LEQUAL);
    DrawCompactMesh(view, mesh);
    return DiagonalColours(view, 0.01);
  };
  const auto textured = diagonalColours(2);
  EXPECT_EQ(textured.size(), 1u) << "the faces alone";
  EXPECT_GT((*textured.begin())[0], 50);
  const auto wired = diagonalColours(3);
  EXPECT_GT(wired.size(), 1u) << "the wire across the diagonal edge";
  EXPECT_EQ(wired.count(std::array<unsigned char, 4>{}), 0u) << "over the faces";
  // The wire-frame mode (0): the edges alone, the cleared background
  // between them.
  const auto wireOnly = diagonalColours(0);
  EXPECT_GT(wireOnly.size(), 1u) << "the wire across the diagonal edge";
  EXPECT_EQ(wireOnly.count(std::array<unsigned char, 4>{}), 1u) << "no face drawn";
  ReleaseAllTextures(port);
  std::filesystem::remove_all(dir);
}

// The wire-frame mode (0) draws the edges alone and untextured: a draft's
// in its blue, any other mesh's in the wire-frame colour; the texture shows
// nowhere, the faces leave the background.
TEST(CompactMeshGL, WireModeDrawsTheEdgesAloneInTheWireColour) {
  scenegraph_gl::OffscreenView view;
  if (!view.Open(kSize, {0.5, 0.5, 1.6}, {0.5, 0.5, 0})) GTEST_SKIP() << "no X display with OpenGL";
  const std::filesystem::path dir = ScratchFolder("sg_compact_wiremode");
  ASSERT_TRUE(WriteRedPicture(dir));
  WriteRedSquare(dir);
  CdnColor savedWire;
  CsgDrawContext::GetWireframeColor(savedWire);
  CsgDrawContext::SetWireframeColor({0, 255, 0});
  const struct {
    int quality;
    std::array<unsigned char, 4> wire;  // RGBA
  } cases[] = {{0, {0, 0, 255, 255}}, {1, {0, 255, 0, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    CsgCompactMesh mesh;
    ASSERT_TRUE(LoadCompactMesh(mesh, dir, c.quality));
    scenegraph_gl::GLTestPort port;
    DrawObjectsThrough(view, port);
    view.ctx->SetDraftMeshDisplay(true);
    view.ctx->SetDrawingMode(0, false);
    glDepthFunc(GL_LEQUAL);
    DrawCompactMesh(view, mesh);
    // Across the square's diagonal edge, inside its border.
    EXPECT_EQ(DiagonalColours(view, 0.002), (std::set<std::array<unsigned char, 4>>{{0, 0, 0, 0}, c.wire}))
        << "the background and the wire, no texture";
    ReleaseAllTextures(port);
  }
  CsgDrawContext::SetWireframeColor(savedWire);
  std::filesystem::remove_all(dir);
}

}  // namespace mesh_gl_test
