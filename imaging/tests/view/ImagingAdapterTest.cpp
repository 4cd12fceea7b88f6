// The interactive layer over the real imaging layer: a JPEG file becomes a
// texture and a display image.
#include "imaging/view/CdnImagingServices.h"

#include "framework/qt/CdnFileUtilities.h"
#include "framework/qt/CdnQglPort.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtGui/qopengl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace zp;

namespace {
// The instance is built on the first call and lives until the process ends, because Qt allows one
// application object at a time and every test here shares it.
QGuiApplication* App() {
  static QGuiApplication* app = [] {
    // Has to come before the constructor, which is where Qt picks its platform plugin.
    if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);
    // QGuiApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of the lambda.
    static int argc = 1;
    static char name[] = "framework_qt_imaging_tests";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

class ImagingAdapter : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    CdnImageServices::Install(&services);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    path = dir.filePath("photo.jpg");
    if (!picture.save(path, "JPG", 95)) GTEST_SKIP() << "no JPEG writer in Qt";
  }
  // Runs after a skipped SetUp too, so the global pointer is cleared before the services member it
  // points to is destroyed.
  void TearDown() override { CdnImageServices::Install(nullptr); }

  CdnImagingServices services;
  QTemporaryDir dir;
  QString path;
};

TEST_F(ImagingAdapter, PhotoConvertsForDisplay) {
  std::unique_ptr<CdnImage> image(services.Load(CdnString(path)));
  ASSERT_NE(image, nullptr);
  const QImage shown = ImageToQImage(image.get());
  ASSERT_EQ(shown.size(), QSize(300, 200));
  const QRgb pixel = shown.pixel(150, 100);
  // JPEG is lossy even at quality 95, hence the tolerance of 6 levels per channel instead of an
  // exact match.
  EXPECT_NEAR(qRed(pixel), 200, 6);
  EXPECT_NEAR(qGreen(pixel), 40, 6);
  EXPECT_NEAR(qBlue(pixel), 10, 6);
}

class Port : public CdnQglPort {
public:
  explicit Port(QOpenGLContext* context) : m_context(context) {}
  // Nothing to do: the test makes the context current itself before it calls the port.
  void MakeCurrent() override {}
  QOpenGLContext* GetGLContext() override { return m_context; }

private:
  QOpenGLContext* m_context;
};

TEST_F(ImagingAdapter, PhotoFileBecomesATexture) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X display";
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  ASSERT_TRUE(context.create());
  ASSERT_TRUE(context.makeCurrent(&surface));
  Port port(&context);
  const std::uint32_t name = port.CreateTextureFromFile(CdnString(path), 0, 1, 0);
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(port.BindTexture(name, 0, GL_MODULATE, GL_REPEAT, GL_LINEAR));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  // The 300 x 200 photo must arrive as a 256 x 256 texture, accounted at three bytes per texel:
  // 196608 bytes.
  EXPECT_EQ(width, 256);
  EXPECT_EQ(port.GetTextureBytes(), 256 * 256 * 3);
  EXPECT_TRUE(port.ReleaseTexture(name));
  EXPECT_EQ(port.GetTextureBytes(), 0);
  context.doneCurrent();
}
}  // namespace
