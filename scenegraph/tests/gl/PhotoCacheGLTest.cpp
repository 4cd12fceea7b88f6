// The photo texture cache's banded upload read back with glGetTexImage, and
// the compact mesh's drawing of a model without textures. Needs an X
// display (run under xvfb-run); skipped without one.
#include "framework/qt/CdnQglPort.h"
#include "framework/qt/CoglPort.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CdnOpenGLExtention.h"
#include "scenegraph/drawing/CsgPhotoTextureCache.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/nodes/CsgScene.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnProject.h"
#include "framework/CdnNotificationTypes.h"

#include "GLSceneParts.h"
#include "GLTestPort.h"
#include "OffscreenGL.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>
#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

using namespace zp;

namespace photo_cache_gl_test {

// Checks how photos and mesh textures reach GL, by reading back textures and framebuffers. Photo
// makes a pattern computed from the pixel position, and Mismatches compares a texture with it byte
// by byte. The upload cases start an upload in the cache, or let a camera do so, and then advance
// it slice by slice; the mesh cases bind a framebuffer of their own and compare frames. Cache,
// photo loader and GL context outlive a case, so SetUp empties the cache and the cases put back
// the shared settings they change.
class PhotoCacheGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    CsgPhotoTextureCache::Instance().Clear();
  }

  // Pixel (x, y) of the photo (y = 0 top) is (x, y, x + y) modulo 256.
  static std::unique_ptr<CdnImageT<CdnColor>> Photo(int w, int h) {
    auto image = std::make_unique<CdnImageT<CdnColor>>(w, h, 1);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<CdnColor*>(image->GetRow(y));
      // The casts wrap at 256 and the channels are stored blue first: x = 300, y = 5 gives red 44,
      // green 5 and blue 305 - 256 = 49.
      for (int x = 0; x < w; ++x)
        row[x] = {std::uint8_t(x + y), std::uint8_t(y), std::uint8_t(x)};
    }
    return image;
  }

  // The texture's rows (first row = the photo's bottom row) against the photo.
  static int Mismatches(std::uint32_t texture, const CdnImageT<CdnColor>& photo) {
    const int w = photo.GetWidth(), h = photo.GetHeight();
    // The buffer is sized from the photo, but glGetTexImage writes the whole of level 0, so the
    // texture must have exactly the photo's size.
    std::vector<std::uint8_t> texels(std::size_t(w) * h * 3);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Alignment 1 packs the rows without padding, which the index row * w * 3 relies on for widths
    // whose rows are not a multiple of four bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, texels.data());
    int bad = 0;
    for (int row = 0; row < h; ++row) {
      // Texture row 0 pairs with photo row h - 1. The bytes compare directly because GL_BGR_EXT
      // has the blue-first order of CdnColor. The result counts differing channel bytes, not
      // pixels.
      const auto* source = reinterpret_cast<const std::uint8_t*>(photo.GetRow(h - 1 - row));
      for (int i = 0; i < w * 3; ++i)
        bad += texels[std::size_t(row) * w * 3 + i] != source[i];
    }
    return bad;
  }
};

TEST_F(PhotoCacheGL, PhotoOf1024UploadsInFourSlices) {
  CsgPhotoTextureCache& cache = CsgPhotoTextureCache::Instance();
  const auto photo = Photo(1024, 1024);
  // StartUpload gives a non-null result only when it begins an upload. It refuses an id it already
  // holds and, while one photo is still going up, any other id.
  ASSERT_NE(cache.StartUpload(7, *photo, 1024, 1024, false), nullptr);
  EXPECT_EQ(cache.StartUpload(7, *photo, 1024, 1024, false), nullptr);  // already there
  EXPECT_EQ(cache.StartUpload(8, *photo, 1024, 1024, false), nullptr);  // busy
  for (int band = 0; band < 4; ++band) {
    // Checked before each slice, so completion must come with the fourth slice and not sooner.
    EXPECT_FALSE(cache.IsUploadComplete(7)) << band;
    cache.UploadNextSlice();
  }
  EXPECT_TRUE(cache.IsUploadComplete(7));
  EXPECT_EQ(cache.GetUploadedSize(7), 1048576);
  EXPECT_EQ(Mismatches(cache.GetTextureName(7), *photo), 0);
  EXPECT_TRUE(cache.IsIdle());
  // The name is read before Remove, because the cache no longer knows id 7 afterwards; the second
  // Remove returns false. The texture is then deleted here by name.
  const std::uint32_t name = cache.GetTextureName(7);
  EXPECT_TRUE(cache.Remove(7));
  EXPECT_FALSE(cache.Remove(7));
  GLuint n = name;
  glDeleteTextures(1, &n);
}

// A shot camera showing its thumbnail takes its full photo through the
// cache: with the texture-compression switch on the photo goes up at once,
// compressed; with it off it is still in bands after that frame.
TEST_F(PhotoCacheGL, ShotCameraUploadsCompressedWithTheCompressionSwitch) {
  // The process id in the folder name keeps test runs at the same time from sharing files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sg_compress_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "photo.png").string();
  const auto photo = Photo(1024, 512);
  ASSERT_TRUE(CdnPNGSaver().Save(photo.get(), CdnString::FromUtf8(file)));
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  scenegraph_gl::GLTestPort port;
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetPort(&port);
  for (const bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    CdnQglPort::SetCompression(compressed);
    CsgPhotoTextureCache::Instance().Clear();
    // Each pass has its own shot id, so the image loaded for 71 cannot make the loader report 72
    // as ready.
    const int shot = compressed ? 71 : 72;
    CsgCamera camera;
    camera.SetImage(CdnString::FromUtf8(file), -1, 1, -1, 1, 1024, 512, shot, nullptr);
    // The thumbnail is just a number, 9171 or 9172, entered in the port with one reference; a
    // texture name other than this number later shows that the photo took its place.
    loader.SetThumbnail(shot, 9100 + shot);
    port.references[9100 + shot] = 1;
    camera.UpdateTexture(&ctx, nullptr);  // shows the thumbnail, asks for the photo
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && !loader.IsImageReady(shot); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(loader.IsImageReady(shot));
    // The first update only asked for the photo. This second one, after the loader has it, starts
    // the upload, so the wait between them is needed.
    camera.UpdateTexture(&ctx, nullptr);
    if (compressed) {
      // PollTextureUpload returns true while slices remain. No UploadNextSlice is called in this
      // case, so false here means that the update itself uploaded everything.
      EXPECT_FALSE(camera.PollTextureUpload(&ctx)) << "uploaded in one go";
      EXPECT_NE(camera.GetTexture(), std::uint32_t(9100 + shot)) << "the photo replaced the thumbnail";
      GLint isCompressed = 0;
      glBindTexture(GL_TEXTURE_2D, camera.GetTexture());
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
      EXPECT_EQ(isCompressed, 1);
    } else {
      EXPECT_TRUE(camera.PollTextureUpload(&ctx)) << "four bands to go";
    }
    camera.ReleaseTexture(&ctx);
  }
  // The compression switch and both singletons outlive the case, so later cases would see what is
  // left in them.
  CdnQglPort::SetCompression(false);
  CsgPhotoTextureCache::Instance().Clear();
  loader.CancelAll();
  loader.Clear();
  std::filesystem::remove_all(dir);
}

// A project emptied while a camera's photo is still going up in bands: the
// next project's camera of the same shot id gets its own photo, not the
// texture of the one before.
TEST_F(PhotoCacheGL, EmptiedProjectLeavesNoUploadForTheNextProjectsShot) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sg_emptied_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto before = Photo(1024, 512);
  auto after = Photo(1024, 512);
  // Inverts each channel byte. No byte equals 255 minus itself, so the two photos differ in every
  // byte and any band left from the first one shows up as mismatches.
  for (int y = 0; y < 512; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(after->GetRow(y));
    for (int i = 0; i < 1024 * 3; ++i)
      row[i] = std::uint8_t(255 - row[i]);
  }
  const std::string fileBefore = (dir / "before.png").string(), fileAfter = (dir / "after.png").string();
  ASSERT_TRUE(CdnPNGSaver().Save(before.get(), CdnString::FromUtf8(fileBefore)));
  ASSERT_TRUE(CdnPNGSaver().Save(after.get(), CdnString::FromUtf8(fileAfter)));
  CdnProject project;
  // The scene must exist when the notification is published below, since it is the listener that
  // this case exercises.
  CsgScene scene(&project);
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  scenegraph_gl::GLTestPort port;
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetPort(&port);
  // Without compression the photo goes up in bands, which leaves an unfinished upload to
  // interrupt.
  CdnQglPort::SetCompression(false);
  constexpr int kShot = 5, kThumbnail = 9305;
  // Takes a camera through thumbnail, load and start of the upload, always with the same shot id
  // and thumbnail. ASSERT_TRUE needs a function returning void, and on failure it leaves this
  // lambda only.
  auto showPhoto = [&](CsgCamera& camera, const std::string& file) {
    camera.SetImage(CdnString::FromUtf8(file), -1, 1, -1, 1, 1024, 512, kShot, nullptr);
    loader.SetThumbnail(kShot, kThumbnail);
    port.references[kThumbnail] = 1;
    camera.UpdateTexture(&ctx, nullptr);
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && !loader.IsImageReady(kShot); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(loader.IsImageReady(kShot));
    camera.UpdateTexture(&ctx, nullptr);
  };
  auto first = std::make_unique<CsgCamera>();
  showPhoto(*first, fileBefore);
  ASSERT_TRUE(first->PollTextureUpload(&ctx)) << "still in bands";
  // The camera goes away in the middle of its upload and without ReleaseTexture, so the cache is
  // left with a started entry for shot 5.
  first.reset();
  // What the application does when the project is closed: the views forget
  // the photos; the scene hears the database emptied.
  loader.CancelAll();
  loader.Clear();
  CdnNotifier emptied(kDatabaseNotification, DatabaseEmptied);
  CdnPublisher::Publish(&emptied);

  CsgCamera second;
  showPhoto(second, fileAfter);
  CsgPhotoTextureCache& cache = CsgPhotoTextureCache::Instance();
  // Each round stands for one frame that sends one slice. A photo 1024 wide needs four, so the
  // limit of eight leaves room and still ends the loop if the upload never completes.
  for (int frame = 0; frame < 8 && second.PollTextureUpload(&ctx); ++frame)
    cache.UploadNextSlice();
  EXPECT_FALSE(second.PollTextureUpload(&ctx));
  // Were the thumbnail still showing, the comparison below would read a made-up texture name
  // instead of the photo.
  ASSERT_NE(second.GetTexture(), std::uint32_t(kThumbnail));
  EXPECT_EQ(Mismatches(second.GetTexture(), *after), 0);
  second.ReleaseTexture(&ctx);
  cache.Clear();
  loader.CancelAll();
  loader.Clear();
  std::filesystem::remove_all(dir);
}

// 1023 rows in four bands: the last band takes the three rows left over.
TEST_F(PhotoCacheGL, HeightNotAMultipleOfTheBandsLeavesNoGarbageRows) {
  CsgPhotoTextureCache& cache = CsgPhotoTextureCache::Instance();
  const auto photo = Photo(1024, 1023);
  // 1023 / 4 is 255 with 3 left over, so the bands are 255, 255, 255 and 258 rows. Rows missed at
  // the end would show in the comparison, as it covers all 1023.
  ASSERT_NE(cache.StartUpload(9, *photo, 1024, 1023, false), nullptr);
  for (int band = 0; band < 4; ++band)
    cache.UploadNextSlice();
  ASSERT_TRUE(cache.IsUploadComplete(9));
  EXPECT_EQ(cache.GetUploadedSize(9), 1024 * 1023);
  EXPECT_EQ(Mismatches(cache.GetTextureName(9), *photo), 0);
  // These widths give one band per 256 columns, and a narrower photo still gets one: 128 gives 1,
  // 2048 gives 8.
  EXPECT_EQ(CsgPhotoTextureCache::BandCountForWidth(128), 1);
  EXPECT_EQ(CsgPhotoTextureCache::BandCountForWidth(2048), 8);
  EXPECT_EQ(CsgPhotoTextureCache::BandCountForWidth(4096), 16);
}

TEST_F(PhotoCacheGL, ExtensionProbeWithoutMultitexture) {
  CdnOpenGLExtention probe;
  // The probe is fed a fixed extension list, so its answers do not depend on the driver;
  // GL_ARB_multitexture is left out on purpose of the check. The last expectation asks the shared
  // instance instead.
  probe.Probe("GL_ARB_texture_compression GL_EXT_bgra", 2048, 4096, 4096);
  EXPECT_FALSE(probe.HasMultitexture());
  EXPECT_EQ(probe.GetMaxTextureSize(), 2048);
  EXPECT_TRUE(CdnOpenGLExtention::Instance().GetMaxTextureSize() > 0);
}

// A model whose materials name no texture is drawn, grey.
TEST_F(PhotoCacheGL, UntexturedModelIsDrawnGrey) {
  QOpenGLFramebufferObject fbo(32, 32);
  ASSERT_TRUE(fbo.bind());
  glViewport(0, 0, 32, 32);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgCompactMesh mesh;
  mesh.SetQuality(1);
  // Four corners at the limits of clip space: with identity matrices the two triangles fill the
  // whole framebuffer, so the centre pixel is certainly covered.
  mesh.model.vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  mesh.model.vertexCount = 4;
  CsgObjGroup* g = mesh.model.FindOrAddGroup("plain");
  g->triangles = {0, 1, 2, 0, 2, 3};
  g->triangleCount = 2;
  mesh.DrawContents(&ctx, nullptr);
  glFinish();
  unsigned char rgba[4] = {};
  glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Grey 0.5 at alpha 0.5 over black.
  EXPECT_NEAR(rgba[0], 64, 1);
  // 0.5 * 0.5 * 255 is 63.75, hence 64 within 1 above; equal channels make the colour a grey.
  EXPECT_EQ(rgba[0], rgba[1]);
  EXPECT_EQ(rgba[1], rgba[2]);
  fbo.release();
}

// The textured model seen face on: every pixel centre is a texel centre and
// shows that texel of the ImageMagick texture; an exposure change uploads
// again.
TEST_F(PhotoCacheGL, TexturedModelShowsItsTexture) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("sg_tex_gl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string texture = (dir / "tex.png").string();
  // A different colour at each corner makes a flipped, mirrored or shifted texture visible in the
  // comparison.
  ASSERT_EQ(std::system(("convert -size 1024x256 xc: -sparse-color bilinear "
                         "'0,0 red 1023,0 lime 0,255 blue 1023,255 white' -type TrueColor PNG24:'" +
                         texture + "'")
                            .c_str()),
            0);
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before loadObj reads them.
  std::ofstream(dir / "m.mtl") << "newmtl tex\nmap_Kd tex.png\n";
  std::ofstream(dir / "q.obj") << "mtllib m.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl tex\nf 1/1 2/2 3/3 4/4\n";
  // The framebuffer has the texture's size, so one pixel covers one texel and filtering has
  // nothing to blend. A different size would break the exact comparison.
  constexpr int kW = 1024, kH = 256;
  QOpenGLFramebufferObject fbo(kW, kH, QOpenGLFramebufferObject::Depth);
  ASSERT_TRUE(fbo.bind());
  glViewport(0, 0, kW, kH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  scenegraph_gl::GLTestPort port;
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  ctx.SetPort(&port);
  CsgCompactMesh mesh;
  mesh.SetQuality(1);
  // The material names tex.png without a folder, so the mesh is told where the files are.
  mesh.model.folder = dir.string() + "/";
  ASSERT_TRUE(mesh.model.loadObj((dir / "q.obj").string(), false));
  mesh.DrawContents(&ctx, nullptr);
  glFinish();
  ASSERT_EQ(mesh.GetTextures().size(), 1u);
  EXPECT_TRUE(mesh.AreTexturesAvailable());
  EXPECT_EQ(port.uploads, 1);

  CpdnLoaderList loaders;
  // The expected pixels come from decoding the same file apart from the mesh. The unique_ptr takes
  // ownership of the image that Load returns.
  std::unique_ptr<CdnImage> decoded(loaders.Load(CdnString::FromUtf8(texture)));
  ASSERT_TRUE(decoded);
  CdnImageT<CdnColor> expected(*decoded);
  std::vector<std::uint8_t> shown(std::size_t(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
  int bad = 0;
  for (int y = 0; y < kH; ++y) {
    // glReadPixels starts at the bottom row and the image at the top, so y = 0 pairs with image
    // row 255. Channels are compared by name because GL_RGBA is red first, and bad counts pixels
    // here.
    const auto* row = reinterpret_cast<const CdnColor*>(expected.GetRow(kH - 1 - y));
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = &shown[(std::size_t(y) * kW + x) * 4];
      bad += p[0] != row[x].red || p[1] != row[x].green || p[2] != row[x].blue;
    }
  }
  EXPECT_EQ(bad, 0);

  // Exposure 1.5: uploaded again from the image, brighter.
  ctx.SetExpoLevel(1.5f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  mesh.DrawContents(&ctx, nullptr);
  glFinish();
  EXPECT_EQ(port.uploads, 2);
  unsigned char rgba[4] = {};
  glReadPixels(512, 128, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Framebuffer row 128 is image row 256 - 1 - 128 = 127.
  const auto* middle = reinterpret_cast<const CdnColor*>(expected.GetRow(kH - 1 - 128));
  // Scaled, rounded and capped: a red of 127 gives 190.5 + 0.5 = 191, and values from 170 up end
  // at 255.
  EXPECT_EQ(rgba[0], std::min(255, int(middle[512].red * 1.5 + 0.5)));
  fbo.release();
  std::filesystem::remove_all(dir);
}

// The selection drawn with one call per group gives the pixels of one call
// per triangle.
TEST_F(PhotoCacheGL, BatchedSelectionPassGivesIdenticalPixels) {
  constexpr int kSide = 128, kCells = 24;
  QOpenGLFramebufferObject fbo(kSide, kSide, QOpenGLFramebufferObject::Depth);
  ASSERT_TRUE(fbo.bind());
  glViewport(0, 0, kSide, kSide);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgCompactMesh mesh;
  mesh.SetQuality(1);
  // Builds 25 by 25 vertices over clip space. The heights step between 0 and 0.4, for example 7 %
  // 5 * 0.1 = 0.2 at x = 1, y = 0, so the selection has to match sloping triangles in depth and
  // not one flat plane.
  for (int y = 0; y <= kCells; ++y)
    for (int x = 0; x <= kCells; ++x)
      mesh.model.vertices.insert(mesh.model.vertices.end(),
                                 {x * 2.0f / kCells - 1, y * 2.0f / kCells - 1, float((x * 7 + y * 3) % 5) * 0.1f});
  mesh.model.vertexCount = (kCells + 1) * (kCells + 1);
  CsgObjGroup* g = mesh.model.FindOrAddGroup("grid");
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      // Vertices are numbered row by row, 25 to a row. Cell (0, 0) has a = 0, b = 1, c = 26 and d
      // = 25, and its two triangles share the diagonal from a to c.
      const int a = y * (kCells + 1) + x, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
      g->triangles.insert(g->triangles.end(), {a, b, c, a, c, d});
    }
  g->triangleCount = kCells * kCells * 2;
  // The selection holds triangle numbers, not positions in the index list. Every third of the 1152
  // triangles is selected, 384 in all, so selected and plain ones are mixed.
  for (int t = 0; t < g->triangleCount; t += 3)
    g->selection.insert(t);
  glDepthFunc(GL_LEQUAL);  // as the views draw: overlays at equal depth pass
  auto frame = [&](bool batched) {
    // The switch is static and applies to all meshes, so it is set before each frame; the second
    // call below leaves it on.
    CsgCompactMesh::SetBatchedSelectionPass(batched);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mesh.DrawContents(&ctx, nullptr);
    glFinish();
    std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  const std::vector<std::uint8_t> reference = frame(false);
  const std::vector<std::uint8_t> batched = frame(true);
  EXPECT_TRUE(reference == batched);
  CdnColor selected;
  CsgDrawContext::GetSelectedColor(selected);
  // Two frames that both lack the selection would also be equal. The selected third of the grid
  // covers about 5461 of the 16384 pixels, well over the 2048 demanded.
  int lit = 0;
  for (std::size_t i = 0; i < batched.size(); i += 4)
    lit += batched[i] == selected.red && batched[i + 1] == selected.green && batched[i + 2] == selected.blue;
  EXPECT_GT(lit, kSide * kSide / 8);  // the selection is there to compare
  // GL_LESS is GL's default, put back because later cases draw in the same context.
  glDepthFunc(GL_LESS);
  fbo.release();
}

// The mesh's arrays live in buffer objects: drawn again unchanged the frame
// is the same; after triangles are deleted the frame equals that of a new
// mesh holding only the remaining triangles.
TEST_F(PhotoCacheGL, MeshBuffersFollowTheMeshWhenItChanges) {
  constexpr int kSide = 96, kCells = 12;
  scenegraph_gl::BoundFrame frameBuffer(kSide);
  ASSERT_TRUE(frameBuffer.IsBound());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  // Fills a flat grid of 12 by 12 cells. All 169 vertices are added either way; with keepOddRows
  // false only the triangles of rows 1, 3, 5 and so on are left out.
  const auto build = [&](CsgCompactMesh& mesh, bool keepOddRows) {
    mesh.SetQuality(1);
    for (int y = 0; y <= kCells; ++y)
      for (int x = 0; x <= kCells; ++x)
        mesh.model.vertices.insert(mesh.model.vertices.end(), {x * 2.0f / kCells - 1, y * 2.0f / kCells - 1, 0});
    mesh.model.vertexCount = (kCells + 1) * (kCells + 1);
    CsgObjGroup* g = mesh.model.FindOrAddGroup("grid");
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        if (!keepOddRows && y % 2) continue;
        const int a = y * (kCells + 1) + x, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
        g->triangles.insert(g->triangles.end(), {a, b, c, a, c, d});
      }
    // Taken from the index list, three per triangle: 288 for the full grid and 144 without the odd
    // rows.
    g->triangleCount = int(g->triangles.size() / 3);
  };
  const auto frame = [&](CsgCompactMesh& mesh) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mesh.DrawContents(&ctx, nullptr);
    glFinish();
    std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // Counts pixels whose red byte is above 20, which separates the drawn grid from the black
  // background.
  const auto lit = [](const std::vector<std::uint8_t>& pixels) {
    int count = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
      count += pixels[i] > 20;
    return count;
  };
  CsgCompactMesh mesh, expected;
  build(mesh, true);
  build(expected, false);
  const std::vector<std::uint8_t> whole = frame(mesh);
  // The second frame draws from buffers that already exist, and nothing in the mesh has changed in
  // between.
  EXPECT_EQ(frame(mesh), whole);
  EXPECT_GT(lit(whole), kSide * kSide * 9 / 10);
  // The triangles of the odd rows go.
  CsgObjGroup* g = mesh.model.groups.front().get();
  // Each row of cells added 24 triangles in order, so row y holds numbers y * 24 to y * 24 + 23;
  // row 1 is 24 to 47.
  for (int y = 1; y < kCells; y += 2)
    for (int t = y * kCells * 2; t < (y + 1) * kCells * 2; ++t)
      g->selection.insert(t);
  ASSERT_TRUE(mesh.DeleteSelectedTriangles());
  const std::vector<std::uint8_t> after = frame(mesh);
  // Half the rows are gone, so about half the pixels stay lit. The limit of six tenths catches a
  // frame still drawn from the old buffers before the exact comparison with the newly built mesh.
  EXPECT_LT(lit(after), lit(whole) * 6 / 10);
  const std::vector<std::uint8_t> reference = frame(expected);
  EXPECT_TRUE(after == reference);
}

}  // namespace photo_cache_gl_test
