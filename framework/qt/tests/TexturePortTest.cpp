// The OpenGL texture port: size choice, uploads, re-uploads on another size
// hint, the byte counter and the reference-counted registry.
#include "QtTestSupport.h"
#include "TestImages.h"

#include "framework/qt/CdnQglPort.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/qopengl.h>

#include <gtest/gtest.h>

using zp::CdnImage;

namespace {
TEST(TextureSize, RoundsToThePowerOfTwoNearestTheImage) {
  struct Case {
    int width, height;
    std::uint32_t limit;
    int textureWidth, textureHeight;
    std::uint32_t effectiveLimit;
  };
  // Each side goes to a near power of two: 300 is 44 away from 256, and 200 is 56 away from 256
  // but 72 from 128. A limit of 256 caps both sides and is returned as the effective limit; 4096
  // lies above the 2048 x 1024 chosen anyway and comes back as 0.
  const Case cases[] = {
      {300, 200, 0, 256, 256, 0},
      {640, 480, 0, 512, 512, 0},
      {1024, 768, 0, 1024, 1024, 0},  // equal scores keep the earlier candidate
      {2000, 1000, 256, 256, 256, 256},
      {2000, 1000, 4096, 2048, 1024, 0},
      {1, 1, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const CdnTextureSize size = CdnQglPort::ComputeTextureSize(c.width, c.height, c.limit, 16384);
    EXPECT_EQ(size.width, c.textureWidth) << c.width << "x" << c.height << " limit " << c.limit;
    EXPECT_EQ(size.height, c.textureHeight) << c.width << "x" << c.height << " limit " << c.limit;
    EXPECT_EQ(size.effectiveLimit, c.effectiveLimit) << c.width << "x" << c.height;
  }
  // Without the cap, the nearest power of two to 5000 would be 4096.
  EXPECT_EQ(CdnQglPort::ComputeTextureSize(5000, 100, 0, 2048).width, 2048) << "driver maximum";
}

TEST(TextureSize, FloatTexturesCountTheirSixteenBitRgba) {
  // One byte is counted per channel for 8-bit images, and a 16-bit grey also counts one byte per
  // texel. At 32 bits the count is four 16-bit values, 8 bytes, whatever the number of channels.
  EXPECT_EQ(CdnQglPort::TextureBytes(256, 256, 3, 8), 256 * 256 * 3);
  EXPECT_EQ(CdnQglPort::TextureBytes(256, 256, 1, 16), 256 * 256);
  EXPECT_EQ(CdnQglPort::TextureBytes(256, 256, 4, 32), 256 * 256 * 8);
  EXPECT_EQ(CdnQglPort::TextureBytes(256, 256, 1, 32), 256 * 256 * 8);
}

TEST(TextureExtensions, MatchWholeWordsOnly) {
  // The longer name comes first, so a search that stopped at the first substring hit would miss
  // the whole word at the end.
  const char* list = "GL_ARB_texture_compression_bptc GL_EXT_x GL_ARB_texture_compression";
  EXPECT_TRUE(CdnQglPort::HasExtensionWord(list, "GL_ARB_texture_compression"));
  EXPECT_FALSE(CdnQglPort::HasExtensionWord("GL_ARB_texture_compression_bptc GL_EXT_x", "GL_ARB_texture_compression"));
  EXPECT_TRUE(CdnQglPort::HasExtensionWord(list, "GL_EXT_x"));
  EXPECT_FALSE(CdnQglPort::HasExtensionWord(list, "GL_EXT"));
  EXPECT_FALSE(CdnQglPort::HasExtensionWord(list, ""));
  // This text does occur in the list, but it spans a space and so is not one word.
  EXPECT_FALSE(CdnQglPort::HasExtensionWord(list, "GL_EXT_x GL_ARB"));
}

// MakeCurrent() has nothing to do because GLTestContext leaves its context current after
// construction. The context is borrowed, so it must outlive the port.
class TestPort : public CdnQglPort {
public:
  explicit TestPort(GLTestContext* gl) : m_gl(gl) {}
  void MakeCurrent() override {}
  QOpenGLContext* GetGLContext() override { return m_gl->Context(); }

private:
  GLTestContext* m_gl;
};

class TexturePort : public ::testing::Test {
protected:
  void SetUp() override {
    gl = std::make_unique<GLTestContext>(16);
    // GTEST_SKIP leaves SetUp here, yet TearDown still runs, which is why TearDown tests port for
    // null.
    if (!gl->Valid()) GTEST_SKIP() << "no X display for an OpenGL context";
    CdnImageServices::Install(&services);
    port = std::make_unique<TestPort>(gl.get());
  }
  void TearDown() override {
    CdnImageServices::Install(nullptr);
    // The registry is static and outlives a test, so it is emptied for tests that expect it empty.
    // The loop starts from begin() each time because a release can remove the entry, and a texture
    // with several references takes several rounds.
    if (port)
      while (!CdnQglPort::GetRegistry().empty())
        port->ReleaseTexture(CdnQglPort::GetRegistry().begin()->first);
  }
  // Reads level 0 of whatever texture is bound now, so a bind through the port has to come first.
  static GLint BoundWidth() {
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
  }
  static GLint BoundHeight() {
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    return height;
  }

  // Members are destroyed in reverse order: the port goes first, while the services and the GL
  // context still exist.
  std::unique_ptr<GLTestContext> gl;
  TestImageServices services;
  std::unique_ptr<TestPort> port;
};

TEST_F(TexturePort, ImagesBecomePowerOfTwoTexturesAndAreCounted) {
  const struct { int width, height, side; } cases[] = {{300, 200, 256}, {640, 480, 512}, {1024, 768, 1024}};
  std::int32_t expectedBytes = 0;
  for (const auto& c : cases) {
    CdnImage image(c.width, c.height, 2, 3, 8);
    const std::uint32_t name = port->CreateTextureFromImage(&image, 0, 0, 0);
    ASSERT_NE(name, 0u);
    ASSERT_TRUE(port->BindTextureFull(name, GL_MODULATE, GL_CLAMP_TO_EDGE, GL_LINEAR));
    EXPECT_EQ(BoundWidth(), c.side) << c.width;
    EXPECT_EQ(BoundHeight(), c.side) << c.width;
    // Three bytes per texel: the 300 x 200 image becomes 256 x 256 and counts 196608 bytes.
    expectedBytes += c.side * c.side * 3;
    EXPECT_EQ(port->GetTextureBytes(), expectedBytes);
    EXPECT_EQ(port->FindTexture(name)->scaleS, 1.0);
    EXPECT_TRUE(port->ReleaseTexture(name));
    expectedBytes -= c.side * c.side * 3;
    EXPECT_EQ(port->GetTextureBytes(), expectedBytes);
  }
}

TEST_F(TexturePort, AnotherSizeHintUploadsAgain) {
  // Load() finds this entry and makes a blank 640 x 480 colour image; no file on disk is read.
  services.files[QStringLiteral("/photos/big.jpg")] = {640, 480};
  const std::uint32_t name = port->CreateTextureFromFile(CdnString(u"/photos/big.jpg"), 0, 1, 0);
  ASSERT_NE(name, 0u);
  EXPECT_EQ(services.loads, 0) << "a file texture is read at its first bind";

  // The hint of 100 limits the texture, and 128 is the power of two nearest to it (28 away,
  // against 36 for 64).
  ASSERT_TRUE(port->BindTexture(name, 100, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_EQ(BoundWidth(), 128);
  EXPECT_EQ(port->GetTextureBytes(), 128 * 128 * 3);

  ASSERT_TRUE(port->BindTexture(name, 100, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_EQ(services.loads, 1) << "same hint, no upload";

  // A hint of 0 sets no limit, so the file is loaded a second time for the 512 x 512 texture, and
  // the byte count replaces the old amount rather than adding to it.
  ASSERT_TRUE(port->BindTexture(name, 0, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_EQ(services.loads, 2);
  EXPECT_EQ(BoundWidth(), 512);
  EXPECT_EQ(port->GetTextureBytes(), 512 * 512 * 3);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), name) << "the name its users hold stays valid";

  ASSERT_TRUE(port->BindTexture(name, 1000, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_EQ(services.loads, 2) << "a hint at or above the natural size keeps the full texture";
  EXPECT_TRUE(port->ReleaseTexture(name));
  EXPECT_EQ(port->GetTextureBytes(), 0);
}

TEST_F(TexturePort, UnreadableFileNeverBinds) {
  const std::uint32_t name = port->CreateTextureFromFile(CdnString(u"/missing.jpg"), 0, 0, 0);
  // The name is handed out before the file is looked for, so a missing file shows up at the bind.
  // The second bind checks that the failure repeats.
  ASSERT_NE(name, 0u);
  EXPECT_FALSE(port->BindTexture(name, 64, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_FALSE(port->BindTexture(name, 64, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  EXPECT_EQ(port->GetTextureBytes(), 0);
}

TEST_F(TexturePort, UnsupportedImagesAreRefused) {
  CdnImage twoChannels(8, 8, 99, 2, 8);
  EXPECT_EQ(port->CreateTextureFromImage(&twoChannels, 0, 0, 0), 0u);
  CdnImage twelveBits(8, 8, 99, 3, 12);
  EXPECT_EQ(port->CreateTextureFromImage(&twelveBits, 0, 0, 0), 0u);
  // A refusal leaves no registry entry behind, besides returning the name 0.
  EXPECT_TRUE(CdnQglPort::GetRegistry().empty());
}

TEST_F(TexturePort, FloatAndGreyImagesUpload) {
  CdnImage floats(64, 64, 128, 4, 32);
  CdnImage grey(64, 64, 1, 1, 8);
  const std::uint32_t a = port->CreateTextureFromImage(&floats, 0, 0, 0);
  const std::uint32_t b = port->CreateTextureFromImage(&grey, 0, 0, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(port->FindTexture(a)->byteSize, 64 * 64 * 8);
  EXPECT_EQ(port->FindTexture(b)->byteSize, 64 * 64);
  // 8 bytes per texel for the float image and 1 for the grey one make 9, or 36864 bytes in all.
  // TearDown releases both textures.
  EXPECT_EQ(port->GetTextureBytes(), 64 * 64 * 9);
}

TEST_F(TexturePort, RegisteredTextureGoesWithItsLastReference) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  // The 48 bytes are the caller's own figure, 4 x 4 texels of 3 bytes, and the port's counter
  // takes it as given.
  port->RegisterTexture(name, nullptr, 48, 0);
  EXPECT_EQ(port->GetTextureBytes(), 48);
  // Sets up a second user by hand: the first release lowers the count to 1 and keeps the texture,
  // the second deletes it and drops the entry.
  port->FindTexture(name)->referenceCount = 2;
  EXPECT_TRUE(port->ReleaseTexture(name));
  EXPECT_TRUE(port->IsTexture(name));
  EXPECT_TRUE(port->ReleaseTexture(name));
  EXPECT_FALSE(port->IsTexture(name));
  EXPECT_EQ(port->FindTexture(name), nullptr);
  EXPECT_EQ(port->GetTextureBytes(), 0);
  EXPECT_FALSE(port->ReleaseTexture(name)) << "neither registered nor a texture";
}

TEST_F(TexturePort, ReleasingAnUnregisteredTextureDeletesIt) {
  GLuint name = 0;
  glGenTextures(1, &name);
  // A name from glGenTextures becomes a texture object at its first bind; without this line
  // IsTexture() would answer false.
  glBindTexture(GL_TEXTURE_2D, name);
  ASSERT_TRUE(port->IsTexture(name));
  EXPECT_TRUE(port->ReleaseTexture(name));
  EXPECT_FALSE(port->IsTexture(name));
}

TEST_F(TexturePort, CompressionKeepsTheDriversCount) {
  CdnQglPort::SetCompression(true);
  CdnImage image(64, 64, 2, 3, 8);
  const std::uint32_t name = port->CreateTextureFromImage(&image, 0, 0, 0);
  // The switch is static, so it is turned off again before the first assertion, which could
  // otherwise leave the test with compression on for those that follow.
  CdnQglPort::SetCompression(false);
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(port->BindTextureFull(name, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  GLint compressed = 0, compressedSize = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, 0x86A1 /* GL_TEXTURE_COMPRESSED */, &compressed);
  // The driver may decline to compress; the count is then the plain 3 bytes per texel.
  if (compressed == 1) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, 0x86A0 /* GL_TEXTURE_COMPRESSED_IMAGE_SIZE */, &compressedSize);
    EXPECT_EQ(port->GetTextureBytes(), compressedSize);
  } else {
    EXPECT_EQ(port->GetTextureBytes(), 64 * 64 * 3);
  }
}

TEST_F(TexturePort, FontAndColour) {
  EXPECT_EQ(port->GetFontSize(), 12);
  EXPECT_TRUE(port->IsCurrent());
  EXPECT_TRUE(port->IsValid());
  // The bytes are in blue, green, red order, so the 30 at the end must arrive as GL's first
  // component, red.
  const std::uint8_t bgr[3] = {10, 20, 30};
  port->SetDrawColourBytes(bgr);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[0], 30 / 255.0, 1e-3);
  EXPECT_NEAR(colour[2], 10 / 255.0, 1e-3);
}

TEST_F(TexturePort, PoolReleasesWhatIsStillATexture) {
  CdnImage image(8, 8, 2, 3, 8);
  const std::uint32_t name = port->CreateTextureFromImage(&image, 0, 0, 0);
  CdnTexturePool pool;
  pool.SetPort(port.get());
  pool.SetBudget(16);
  // The budget is set in units of 1048576 bytes: 16 becomes 16777216.
  EXPECT_EQ(pool.GetBudget(), 16 * 1048576);
  pool.GetTextures()[CdnString(u"a")] = {name, 192};
  // An entry whose name is no texture: ReleaseAll() has to get past it and still clear the map.
  // The 192 bytes of the real entry are 8 x 8 x 3.
  pool.GetTextures()[CdnString(u"gone")] = {name + 1000, 0};
  pool.GetByteTotal() = 192;
  pool.ReleaseAll();
  EXPECT_EQ(port->FindTexture(name), nullptr);
  EXPECT_TRUE(pool.GetTextures().empty());
  EXPECT_EQ(pool.GetByteTotal(), 0);
}
}  // namespace
