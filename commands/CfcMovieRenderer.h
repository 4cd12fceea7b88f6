// CfcMovieRenderer: renders the camera animation path offscreen, at the
// movie's size and independent of the window, into an AVI movie that ends
// with a one-second fade to the overlay picture and 1.5 seconds of it, or
// into one thumbnail per key frame for the thumbnails strip. Frames are drawn
// through a draw context of their own on a copy of the active 3D view's
// camera into a framebuffer object in the view's GL context, so the view on
// screen is not disturbed. A progress dialog lets the user abort; an abort or
// a movie-writer error deletes the partial file. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "framework/CdnString.h"
#include "imaging/model/CdnImageT.h"

#include <QtGui/QImage>

#include <memory>
#include <utility>
#include <vector>

class QOpenGLFramebufferObject;

namespace zp {
inline namespace database {
class CdnKeyFrame;
}  // namespace database
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace imaging {
class CdnAVISequenceSaver;
}  // namespace imaging
inline namespace scenegraph {
class CsgCamera;
class CsgDrawContext;
}  // namespace scenegraph
inline namespace commands {

class CfcMovieRenderer {
public:
  // Frames of a movie: path frames every 1000 / rate ms below the duration,
  // then the fade (below 1000 ms) and the hold (below 1500 ms), the times
  // accumulated by repeated addition as the run does.
  struct FrameCounts {
    int path = 0;
    int fade = 0;
    int hold = 0;
    int Total() const { return path + fade + hold; }
  };

  // A renderer of the editor's scene, views and animation path.
  explicit CfcMovieRenderer(const CfcEditorContext& editor = CfcEditorContext());
  virtual ~CfcMovieRenderer();
  void SetEditor(const CfcEditorContext& editor) { m_editor = editor; }
  const CfcEditorContext& Editor() const { return m_editor; }
  CfcMovieRenderer(const CfcMovieRenderer&) = delete;
  CfcMovieRenderer& operator=(const CfcMovieRenderer&) = delete;

  // The movie of the animation path at the kernel's size, rate and format
  // into the path (empty: the kernel's movie path). False without offscreen
  // buffers, for a format other than AVI, without an active 3D view or an
  // animation path tool, on abort and on a movie-writer error; the partial
  // file is deleted then.
  bool RenderVideo(const CdnString& path);
  // One upright thumbnail per key frame (only the given one, silently) for
  // the active view's strip. False without offscreen buffers, without an
  // animation path tool or when the user cancels.
  bool RenderKeyFrames(int width, int height, CdnKeyFrame* keyFrame = nullptr);

  // Whether the GL implementation offers framebuffer objects.
  static bool PixelBuffersAvailable();
  static FrameCounts CountFrames(double durationMs, double frameRate);
  // Centres the image on the frame, blending weight x image + (1 - weight) x
  // background (black margins fade from the background); alpha 255.
  // Nothing for a missing frame, an image larger than the frame or a
  // background of another size.
  static void CopyImageToFrame(CdnImageRGBA* frame, const QImage& image, const CdnImageRGBA* background, double weight);

  CdnAVISequenceSaver& GetSaver() { return *saver; }
  bool IsCancelled() const { return cancelled; }
  // Why the last movie run failed ("<path>: <reason>" where the path is
  // known); empty after a run that ended or was aborted.
  const QString& GetFailure() const { return m_failure; }
  // The key frames' pictures of the last thumbnail run, in time order.
  const std::vector<std::pair<CdnKeyFrame*, QImage>>& GetThumbnails() const { return thumbnails; }

  // The overlay picture of the closing sequence.
  static const char* const kOverlayResource;

protected:
  // Copies the view's drawing options into ctx, without editing overlays.
  void PrepareDrawContext(Cfc3DView* view, CsgDrawContext* ctx);
  void SetupLighting();
  virtual void DrawFrame(CsgDrawContext* ctx);
  // Draws one frame into the bound framebuffer and reads it (top row first).
  QImage RenderFrame(QOpenGLFramebufferObject& fbo, CsgDrawContext* ctx);

private:
  CfcEditorContext m_editor;
  std::unique_ptr<CdnAVISequenceSaver> saver;
  bool cancelled = false;
  QString m_failure;
  std::vector<std::pair<CdnKeyFrame*, QImage>> thumbnails;
};

}  // namespace commands
}  // namespace zp
