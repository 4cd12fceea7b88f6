/*
 * Renders the animation path into an AVI, and its key frames into thumbnails, by drawing the scene
 * into an offscreen buffer in the active 3D view's OpenGL context. Both runs copy the view's
 * camera and drawing settings, move the copy along the path and read each picture back. Movie
 * pictures pass through a frame of fixed size to the sequence saver, followed by a fade to an
 * overlay picture and a hold of it; thumbnails go to a list and to the view's strip. Progress
 * dialogs run events between frames, so the context is made current again before each drawing. A
 * run that is aborted returns false with the cancelled flag set.
 */
#include "commands/CfcMovieRenderer.h"

#include "database/elements/CdnKeyFrame.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/CdnReplacedFile.h"
#include "framework/qt/CdnApplication.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <GL/gl.h>

#include <algorithm>
#include <limits>

namespace zp {
inline namespace commands {

const char* const CfcMovieRenderer::kOverlayResource = ":/ui/ui_video_overlay.png";

namespace {
// The view keeps its picture while frames are drawn in its context; every
// exit of a run clears the flag.
class MovieOffscreenFlag {
public:
  explicit MovieOffscreenFlag(Cfc3DView* view) : m_view(view) { m_view->SetOffscreenRendering(true); }
  ~MovieOffscreenFlag() { m_view->SetOffscreenRendering(false); }
  MovieOffscreenFlag(const MovieOffscreenFlag&) = delete;
  MovieOffscreenFlag& operator=(const MovieOffscreenFlag&) = delete;

private:
  Cfc3DView* m_view;
};

// The first character goes into the lowest byte: 'M', 'S', 'V', 'C' gives 0x4356534D, which reads
// "MSVC" in little-endian memory. The cast through uint8_t keeps a negative char from filling the
// higher bytes with its sign.
constexpr std::uint32_t MovieFourCC(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
         std::uint32_t(std::uint8_t(d)) << 24;
}

// Null when there is no window or its tools are of another type; both render runs then take it
// that there is no path tool and return false.
CfcToolController* MovieToolController(const CfcEditorContext& editor) {
  CfcApp* window = editor.Window();
  return window ? dynamic_cast<CfcToolController*>(window->GetEditorTools()) : nullptr;
}

// A copy of the view's camera, cubic when the view's is.
std::unique_ptr<CsgCamera> CopyViewCamera(const CsgCamera& camera) {
  // Tested first, because the plain copy below would cut a cubic camera down to its base part.
  if (auto* cubic = dynamic_cast<const CsgCubicCamera*>(&camera)) return std::make_unique<CsgCubicCamera>(*cubic);
  return std::make_unique<CsgCamera>(camera);
}

// The division is done in doubles: 1920 x 1080 gives about 1.78, where whole numbers would give 1.
// It is called again after each path step, so the frame's ratio holds whatever the step wrote into
// the camera.
void MovieAspect(CsgCamera& camera, int width, int height) {
  CsgFreeCamEditor(&camera).SetAspectRatio(double(width) / double(height));
}

// The progress of a run on the kernel's progress object, when there is one.
CdnProgressKernel* MovieProgress(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = editor.Kernel();
  return kernel ? &kernel->Progress() : nullptr;
}

// Why the movie writer did not open or take the movie at path: the file's
// own reason where a file cannot be made there, else the writer's.
QString MovieWriterFailure(const QString& path, int error) {
  CdnReplacedFile probe;
  if (!probe.Create(CdnString(path))) return QString::fromStdString(probe.GetFailure());
  probe.Abandon();
  QString reason;
  // A code without a text of its own is shown as unsigned hex padded to eight digits, so -2 reads
  // 0xfffffffe.
  if (error == AviErrors::NoCompressor)
    reason = QObject::tr("no compressor writes the chosen codec");
  else if (error == AviErrors::FileWrite)
    reason = QObject::tr("the file could not be written whole");
  else if (error == AviErrors::BadFormat || error == AviErrors::BadSize || error == AviErrors::Unsupported)
    reason = QObject::tr("the frames could not be encoded");
  else
    reason = QObject::tr("the movie writer failed (error 0x%1)").arg(std::uint32_t(error), 8, 16, QLatin1Char('0'));
  return QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
}

}  // namespace

}  // namespace commands
}  // namespace zp

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function that must be found in
// the global one. The call registers the resources even when they are linked from a static
// library, whose own start-up code the linker may drop.
static void CfcInitCommandsResources() { Q_INIT_RESOURCE(commands); }

namespace zp {
inline namespace commands {

CfcMovieRenderer::CfcMovieRenderer(const CfcEditorContext& editor)
    : m_editor(editor), saver(std::make_unique<CdnAVISequenceSaver>(MovieFourCC('M', 'S', 'V', 'C'))) {
  CfcInitCommandsResources();
}

CfcMovieRenderer::~CfcMovieRenderer() = default;

// The question needs a current context. When there is one it is asked directly and left current;
// otherwise the active view's context is borrowed and released again. Without a view or a context
// the answer is false.
bool CfcMovieRenderer::PixelBuffersAvailable() {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (current) return QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
  Cfc3DView* view = GetActive3DView();
  if (!view || !view->context()) return false;
  view->makeCurrent();
  const bool available = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
  view->doneCurrent();
  return available;
}

// Counts by adding up the same steps as RenderVideo, so rounding in the step affects both alike.
// For 2000 ms at 25 frames a second the step is 40 ms: 50 path frames, 25 fade frames and 38 hold
// frames, the last at 1480 ms. The rate must be above 0, since a negative step would never reach
// the limit.
CfcMovieRenderer::FrameCounts CfcMovieRenderer::CountFrames(double durationMs, double frameRate) {
  FrameCounts counts;
  const double step = 1000.0 / frameRate;
  if (durationMs > 0)
    for (double t = 0; t < durationMs; t += step)
      ++counts.path;
  for (double t = 0; t < 1000; t += step)
    ++counts.fade;
  for (double t = 0; t < 1500; t += step)
    ++counts.hold;
  return counts;
}

// Puts the image, unscaled and centred, into the frame. With a background, weight is the image's
// share and must lie between 0 and 1 to stay within a byte; without one, weight is not used and
// the margins are black. Pixels are filled in the order blue, green, red, alpha.
void CfcMovieRenderer::CopyImageToFrame(CdnImageRGBA* frame, const QImage& image, const CdnImageRGBA* background,
                                        double weight) {
  if (!frame || image.isNull()) return;
  const int fw = frame->GetWidth(), fh = frame->GetHeight();
  // Nothing is cropped: an image larger than the frame leaves the frame as it was, and so does a
  // background of another size.
  if (image.width() > fw || image.height() > fh) return;
  if (background && (background->GetWidth() != fw || background->GetHeight() != fh)) return;
  // RGB32 fixes the layout of 32 bits a pixel that the cast of the scan lines to QRgb relies on.
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  const int left = (fw - source.width()) / 2;
  const int top = (fh - source.height()) / 2;
  // The sum is cut, not rounded, to a byte: weight 0.25 with 200 over 100 gives 50 + 75 = 125.
  auto blend = [weight](int ours, int theirs) { return std::uint8_t(weight * ours + (1 - weight) * theirs); };
  // The sizes are tested as well as the offsets because halving drops a remainder: an image one
  // pixel narrower than the frame has left 0 but still leaves a column to fill. The whole frame is
  // filled and the image then overwrites its part.
  if (left > 0 || top > 0 || source.width() < fw || source.height() < fh) {
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x) {
        CdnRGBA& p = frame->At(x, y);
        // The margins fade as if the image were black there: at weight 0.25 a background value of
        // 200 becomes 150.
        if (background) {
          const CdnRGBA& b = background->At(x, y);
          p = {std::uint8_t(b.blue * (1 - weight)), std::uint8_t(b.green * (1 - weight)),
               std::uint8_t(b.red * (1 - weight)), 255};
        } else {
          p = {0, 0, 0, 255};
        }
      }
  }
  for (int y = 0; y < source.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      CdnRGBA& p = frame->At(x + left, y + top);
      const QRgb c = row[x];
      if (background) {
        const CdnRGBA& b = background->At(x + left, y + top);
        p = {blend(qBlue(c), b.blue), blend(qGreen(c), b.green), blend(qRed(c), b.red), 255};
      } else {
        p = {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 255};
      }
    }
  }
}

// Takes over the view's settings first and then overrides those that a movie must not show, so the
// order of the two blocks matters. The viewport size set here is the view's; both callers replace
// it afterwards with the size of their buffer.
void CfcMovieRenderer::PrepareDrawContext(Cfc3DView* view, CsgDrawContext* ctx) {
  const CsgDrawContext* from = view->GetDrawContext();
  ctx->SetViewportSize(view->GetViewportWidth(), view->GetViewportHeight());
  ctx->SetMaterialMgr(from->GetMaterialMgr());
  ctx->SetPort(from->GetPort());
  ctx->SetDrawingMode(from->GetDrawingMode(), false);
  ctx->SetDrawTextures(from->GetDrawTextures());
  ctx->SetUseAlpha(from->GetUseAlpha());
  ctx->SetAlphaLevel(from->GetAlphaLevel());
  ctx->SetBackFaceCulling(from->GetBackFaceCulling());
  ctx->SetPointSize(from->GetPointSize());
  ctx->SetSelectedPointSize(from->GetSelectedPointSize());
  ctx->SetLineWidth(from->GetLineWidth());
  ctx->SetSelectedLineWidth(from->GetSelectedLineWidth());
  ctx->SetMeshThickness(from->GetMeshThickness());
  ctx->SetMeshesBlend(from->GetMeshesBlend());
  ctx->SetExpoLevel(from->GetExpoLevel());
  ctx->SetAntiAliasing(from->GetAntiAliasing());
  ctx->SetPolygonModeChoice(from->GetPolygonModeChoice());
  ctx->SetCullFaceChoice(from->GetCullFaceChoice());
  ctx->SetLightModelChoice(from->GetLightModelChoice());
  ctx->SetBlendSourceFactor(from->GetBlendSourceFactor());
  ctx->SetBlendDestinationFactor(from->GetBlendDestinationFactor());
  ctx->SetSelectionMode(from->GetSelectionMode());
  // No editing overlays in a movie.
  ctx->SetDrawCameras(false);
  ctx->SetDrawGrid(false);
  ctx->SetDrawGuidingLines(false);
  ctx->SetDrawNormals(false);
  ctx->SetDrawAnimationPath(false);
  ctx->SetDrawCameraPath(false);
  ctx->SetDrawMarkers(false);
  ctx->SetDrawDimensions(false);
  ctx->SetDrawSmartEdges(false);
  ctx->SetDrawLocatorLabels(false);
  ctx->SetDrawAutoLocators(false);
  ctx->SetDrawUserLines(false);
  ctx->SetDrawThumbnails(false);
  ctx->SetDrawLogo(false);
  CfcEditorKernel* kernel = m_editor.Kernel();
  CfcScene* scene = kernel ? &kernel->Scene() : nullptr;
  // The project's mesh is the compact mesh; other meshes count too.
  const bool hasMesh =
      scene && (scene->HasMesh() || (scene->GetCompactMesh() && scene->GetCompactMesh()->GetTriangleCount() > 0));
  // A background image is drawn only if the view draws it and there is no mesh.
  ctx->SetDrawBackgroundImage(from->GetDrawBackgroundImage() && !hasMesh);
  // The picture shows either the meshes or the locators. With a mesh, locators and splats are off
  // whatever the view shows; without one, locators are on and only the splats follow the view.
  if (hasMesh) {
    ctx->SetDraw3dObjects(true);
    ctx->SetDrawLocators(false);
    ctx->SetDrawSplats(false);
    if (const CdnPreferences* preferences = CdnApplication::GetPreferences())
      ctx->SetDraftMeshDisplay(preferences->GetDraftMeshDisplay());
  } else {
    ctx->SetDraw3dObjects(false);
    ctx->SetDrawLocators(true);
    ctx->SetDrawSplats(from->GetDrawSplats());
  }
}

// Sets fixed-function state and also clears the colour and depth buffers, so it must run before
// the scene is drawn and after the clear colour is set.
void CfcMovieRenderer::SetupLighting() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // OpenGL transforms a light's position by the modelview matrix in force when it is set. The
  // identity therefore ties the light to the camera: with w at 0, (0, 0, 1, 0) is a direction, and
  // the light shines along the line of sight. The push and pop keep the caller's matrix.
  glLoadIdentity();
  const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  const GLfloat position[4] = {0, 0, 1, 0};
  const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1};
  const GLfloat specular[4] = {0.1f, 0.1f, 0.1f, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  // Back faces are lit with their normals reversed, so surfaces seen from behind are not left to
  // the ambient light alone.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120);
  glEnable(GL_LIGHT0);
  glPopMatrix();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

// The background is black when there are no preferences. The colour must be set before
// SetupLighting, which clears again with it. Without a kernel the frame is the bare background.
void CfcMovieRenderer::DrawFrame(CsgDrawContext* ctx) {
  CdnDataColour colour{0, 0, 0};
  if (const CdnPreferences* preferences = CdnApplication::GetPreferences())
    colour = preferences->GetRenderBackgroundColor();
  glClearColor(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetupLighting();
  if (CfcEditorKernel* kernel = m_editor.Kernel()) kernel->Scene().Draw(ctx);
}

// The caller must have made the view's context current. Buffer and viewport are set on each call
// because events run since the last frame may have changed them.
QImage CfcMovieRenderer::RenderFrame(QOpenGLFramebufferObject& fbo, CsgDrawContext* ctx) {
  fbo.bind();
  glViewport(0, 0, fbo.width(), fbo.height());
  DrawFrame(ctx);
  glFinish();
  // Read upright: top row first. The buffer's alpha is what the blending of
  // the half-seen meshes left, not a coverage: the frame is the colours drawn,
  // as the view shows them (taken as premultiplied, they came out lighter).
  QImage image = fbo.toImage(true);
  // Only the format's name changes, not the bytes. A conversion from premultiplied would divide by
  // alpha: a value of 100 at alpha 128 would turn into about 199. Each pair has the same pixel
  // size, which reinterpretAsFormat requires.
  switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32: image.reinterpretAsFormat(QImage::Format_RGB32); break;
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA8888: image.reinterpretAsFormat(QImage::Format_RGBX8888); break;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA64: image.reinterpretAsFormat(QImage::Format_RGBX64); break;
    default: break;
  }
  return image;
}

// Works in stages: check the settings, copy the camera, make the buffer, open the writer, then add
// the path, fade and hold frames and close. An empty path means the output path in the animation
// settings. On false, m_failure holds the reason, or is empty with cancelled set after an abort.
bool CfcMovieRenderer::RenderVideo(const CdnString& requestedPath) {
  m_failure.clear();
  // For exits that have no writer to undo: it records the reason and nothing else.
  auto failed = [this](const QString& why) {
    m_failure = why;
    return false;
  };
  if (!PixelBuffersAvailable()) return failed(QObject::tr("OpenGL offers no offscreen buffers here"));
  cancelled = false;
  CfcEditorKernel* kernel = m_editor.Kernel();
  Cfc3DView* view = GetActive3DView();
  CfcToolController* tools = MovieToolController(m_editor);
  CfcAnimationPathTool* pathTool = tools ? tools->GetAnimationPathTool() : nullptr;
  if (!kernel || !view || !view->GetCamera() || !pathTool)
    return failed(QObject::tr("there is no 3D view or animation path to render"));
  CdnAnimationKernel& animation = kernel->Kernel().Animation();
  const CdnString path = requestedPath.IsEmpty() ? animation.outputPath : requestedPath;
  const QString shownPath = QDir::toNativeSeparators(path.ToQString());
  const int width = animation.width, height = animation.height;
  const double rate = animation.frameRate;
  if (animation.format != CdnAnimationKernel::kAviFormat || width <= 0 || height <= 0 || rate <= 0)
    return failed(shownPath + QObject::tr(": the movie settings are not an AVI of a size and frame rate"));
  saver->SetFrameRate(float(rate));
  if (view->IsOnShot()) view->LeaveShot();

  // The path moves this copy, so the view's own camera stays where the user left it. The draw
  // context is given the bare pointer, so the camera is declared first and destroyed after it.
  std::unique_ptr<CsgCamera> camera = CopyViewCamera(*view->GetCamera());
  CsgDrawContext ctx(camera.get());
  const MovieOffscreenFlag offscreen(view);
  const double duration = pathTool->GetAnimationDuration();

  view->makeCurrent();
  // The buffer can only be made while a context is current. The depth attachment is needed for the
  // depth test set in SetupLighting.
  QOpenGLFramebufferObject fbo(width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
  const QString file = path.ToQString();
  // Ends an unfinished run: the partial movie is dropped and a file that
  // was at its name stays; an abort by the user (or the kernel's progress)
  // marks the run cancelled.
  auto stop = [&](bool aborted) {
    saver->Abandon();
    fbo.release();
    view->doneCurrent();
    cancelled = aborted;
    view->Refresh();
    return false;
  };
  // An abort leaves m_failure empty and sets cancelled, while a writer error does the opposite, so
  // the caller can tell the two apart.
  auto abort = [&] { return stop(true); };
  auto fail = [&](int error) {
    m_failure = MovieWriterFailure(file, error);
    return stop(false);
  };
  // The writer is not open yet, so the context is released by hand here and not through stop().
  if (!fbo.isValid()) {
    view->doneCurrent();
    return failed(shownPath +
                  QObject::tr(": no offscreen buffer of %1 x %2 pixels could be made").arg(width).arg(height));
  }

  CdnProgressKernel* progress = MovieProgress(m_editor);
  // The total covers path frames alone, as fade and hold do not advance it: 2000 ms at 25 frames a
  // second gives 50.
  if (progress)
    progress->Start(std::int32_t(duration / 1000.0 * int(rate)), std::int32_t(duration / 1000.0 * int(rate)), false);
  fbo.bind();
  glViewport(0, 0, width, height);
  PrepareDrawContext(view, &ctx);
  ctx.SetViewportSize(width, height);
  MovieAspect(*camera, width, height);
  if (const int error = saver->Open(path)) return fail(error);
  SetupLighting();

  // The range is the path's time plus 5000: a lead of 2500, 1000 of fade and 1500 of hold. For
  // 2000 ms at 25 frames a second the last path time is 1960, so the fade starts at 4460, the hold
  // at 5460, and the last value is 6940 of 7000.
  QProgressDialog dialog(QObject::tr("Rendering video"), QObject::tr("Abort Rendering"), 0, int(duration) + 5000,
                         m_editor.DialogParent());
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setSizeGripEnabled(false);
  dialog.setMinimumDuration(0);
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog.setValue(0);

  QImage overlay(QString::fromLatin1(kOverlayResource));
  if (overlay.isNull()) {
    overlay = QImage(width, height, QImage::Format_RGB32);
    overlay.fill(Qt::black);
  }
  // Keeping the proportions means the picture is never larger than the frame, as CopyImageToFrame
  // demands. A 16:9 picture in an 800 x 800 frame becomes 800 x 450, with 175 black rows above and
  // below.
  overlay = overlay.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Two frames are needed: during the fade, frame keeps the last path picture as the background
  // while overlayFrame takes each blend.
  CdnImageRGBA frame(width, height, 1);
  CdnImageRGBA overlayFrame(width, height, 1);
  CopyImageToFrame(&overlayFrame, overlay, nullptr, 1);

  // Each call re-binds: the progress dialog's events may paint the view.
  int frameError = 0;
  auto addFrame = [&](const CdnImageRGBA& image) {
    view->makeCurrent();
    frameError = saver->AddFrame(&image);
    return frameError == 0;
  };
  const double step = 1000.0 / rate;
  double lastPathTime = 0;
  int frameNumber = 0;
  // The end time itself is not drawn: 2000 ms in steps of 40 stops at 1960. A path without
  // duration adds no frames here and the movie goes straight to the fade.
  for (double t = 0; duration > 0 && t < duration; t += step) {
    // Setting a value on a modal progress dialog handles waiting events. A click on the abort
    // button therefore shows in the test that follows, and the context is made current only after
    // it.
    dialog.setValue(int(t) + (frameNumber == 0 ? 1500 : 2500));
    if (dialog.wasCanceled()) return abort();
    if (progress && !progress->ShouldContinue()) return abort();
    view->makeCurrent();
    pathTool->ApplyPathCamera(camera.get(), t);
    MovieAspect(*camera, width, height);
    QImage image = RenderFrame(fbo, &ctx);
    if (frameNumber == 0) image = RenderFrame(fbo, &ctx);  // the first drawing primes the textures
    CopyImageToFrame(&frame, image, nullptr, 1);
    if (!addFrame(frame)) return fail(frameError);
    ++frameNumber;
    if (progress) progress->Advance(1);
    lastPathTime = t;
  }
  for (double t = 0; t < 1000; t += step) {
    dialog.setValue(int(lastPathTime + 2500 + t));
    if (dialog.wasCanceled()) return abort();
    // The weight starts at 0, so the first fade frame repeats the last path picture. At 25 frames
    // a second it rises by 0.04 to 0.96; the full overlay comes with the hold.
    CopyImageToFrame(&overlayFrame, overlay, &frame, t / 1000.0);
    if (!addFrame(overlayFrame)) return fail(frameError);
  }
  // The fade no longer needs the last path picture, so its frame is reused for the overlay, which
  // is copied once and added for each hold step.
  CopyImageToFrame(&frame, overlay, nullptr, 1);
  for (double t = 0; t < 1500; t += step) {
    dialog.setValue(int(lastPathTime + 3500 + t));
    if (dialog.wasCanceled()) return abort();
    if (!addFrame(frame)) return fail(frameError);
  }
  dialog.hide();
  const int closed = saver->Close();
  fbo.release();
  view->doneCurrent();
  view->Refresh();
  // A writer that failed while closing placed nothing: a file that was at
  // the name is left as it was.
  if (closed != 0)
    m_failure = MovieWriterFailure(file, closed);
  else if (!QFile::exists(file))
    m_failure = shownPath + QObject::tr(": the written movie is not there");
  return closed == 0 && QFile::exists(file);
}

namespace {

// Keeps a progress window out of the way of message boxes while it lives.
class BoxesFirst : public QObject {
 public:
  // Looks for a message box that is already up, then watches the whole application for new ones.
  // The object must not outlive the dialog it refers to: declared after it, it is destroyed first.
  explicit BoxesFirst(QProgressDialog& dialog) : m_dialog(dialog) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool boxUp = std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
      return window->isVisible() && qobject_cast<const QMessageBox*>(window);
    });
    // A progress dialog shows itself once its minimum duration has passed; the largest int, almost
    // 25 days in milliseconds, keeps it hidden for any real run.
    dialog.setMinimumDuration(boxUp ? std::numeric_limits<int>::max() : 0);
    qApp->installEventFilter(this);
  }
  ~BoxesFirst() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the application, so it sees the events of its widgets. Hiding alone would
    // not do, as a later value could show the dialog again; the duration is raised too. Returning
    // false lets the box get its event.
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
      m_dialog.setMinimumDuration(std::numeric_limits<int>::max());
      m_dialog.hide();
    }
    return false;
  }

 private:
  QProgressDialog& m_dialog;
};

}  // namespace

// Draws one picture for each key frame, or just for the one given. Without key frames it returns
// true before touching the thumbnails; a given key frame that is not found also gives true, with
// an empty list.
bool CfcMovieRenderer::RenderKeyFrames(int width, int height, CdnKeyFrame* only) {
  if (!PixelBuffersAvailable()) return false;
  cancelled = false;
  CfcEditorKernel* kernel = m_editor.Kernel();
  Cfc3DView* view = GetActive3DView();
  if (!kernel || !view || !view->GetCamera() || width <= 0 || height <= 0) return false;
  CdnAnimationKernel& animation = kernel->Kernel().Animation();
  const int count = animation.GetKeyFrameCount();
  if (count == 0) return true;
  CfcToolController* tools = MovieToolController(m_editor);
  CfcAnimationPathTool* pathTool = tools ? tools->GetAnimationPathTool() : nullptr;
  if (!pathTool) return false;
  if (view->IsOnShot()) view->LeaveShot();
  std::unique_ptr<CsgCamera> camera = CopyViewCamera(*view->GetCamera());
  CsgDrawContext ctx(camera.get());
  const MovieOffscreenFlag offscreen(view);
  view->makeCurrent();
  QOpenGLFramebufferObject fbo(width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
  if (!fbo.isValid()) {
    view->doneCurrent();
    return false;
  }
  fbo.bind();
  glViewport(0, 0, width, height);
  PrepareDrawContext(view, &ctx);
  ctx.SetPixelScale(0.2);
  ctx.SetViewportSize(width, height);
  MovieAspect(*camera, width, height);
  SetupLighting();
  QProgressDialog dialog(QObject::tr("Rendering KeyFrame"), QObject::tr("Abort Rendering"), 0, count,
                         m_editor.DialogParent());
  dialog.setWindowModality(Qt::WindowModal);
  // A box (a load's error, say) stays in front: the progress window is not
  // shown while one is up, and makes way as one comes up.
  const BoxesFirst boxesFirst(dialog);
  if (!only) dialog.setValue(0);
  bool first = true;
  // Cleared only once the buffer is ready, so an earlier failure keeps the previous pictures. An
  // abort keeps those drawn so far.
  thumbnails.clear();
  for (int i = 0; i < count; ++i) {
    const double t = animation.GetKeyTime(i);
    CdnKeyFrame* keyFrame = animation.FindKeyFrameAt(t);
    if (only && keyFrame != only) continue;
    // For a single key frame the dialog gets no values and no abort is looked for.
    if (!only) {
      dialog.setValue(i);
      if (dialog.wasCanceled()) {
        fbo.release();
        view->doneCurrent();
        cancelled = true;
        return false;
      }
    }
    view->makeCurrent();
    pathTool->ApplyPathCamera(camera.get(), t);
    MovieAspect(*camera, width, height);
    QImage image = RenderFrame(fbo, &ctx);
    // The first picture is drawn twice, as in the movie. A flag is used and not the index, because
    // with a given key frame the first one drawn can have any index.
    if (first) image = RenderFrame(fbo, &ctx);
    first = false;
    // Upright as read: no turn.
    thumbnails.emplace_back(keyFrame, image);
    // The strip gets each picture as soon as it is drawn, so it does not depend on the run
    // reaching its end.
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetKeyframeTexture(keyFrame, image);
  }
  dialog.hide();
  fbo.release();
  view->doneCurrent();
  view->Refresh();
  return true;
}

}  // namespace commands
}  // namespace zp
