#include "commands/CfcExportCommands.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcCommandTable.h"
#include "commands/CfcExportDialog.h"
#include "commands/CfcExportVideo.h"
#include "commands/CfcMovieRenderer.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/qt/CdnMessageBox.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QCoreApplication>

#include <memory>

namespace zp {
inline namespace commands {

CfcMovieRenderer& GetMovieRenderer(const CfcEditorContext& editor) {
  static std::unique_ptr<CfcMovieRenderer> renderer;
  if (!renderer) renderer = std::make_unique<CfcMovieRenderer>();
  renderer->SetEditor(editor);
  return *renderer;
}

bool CmdExportScene(const CfcCommandState& state, std::int32_t) {
  if (!state.kernel) return false;
  CfcScene& scene = state.kernel->Scene();
  return scene.HasMesh() || scene.HasLocator() || scene.HasCamera();
}

void ActExportScene(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) {
  handler.OpenExportDialog(false);
}

void ActExportSelection(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) {
  handler.OpenExportDialog(true);
}

namespace {
// Steps shared by the video export and the video-sharing upload: stop a
// playback, require offscreen buffers, the animation path tool and a path
// of at least two key frames. False: no dialog; without the tool selected
// the command also ends without the common tail.
bool ExportCommandsVideoReady(CfcCommandHandler& handler, const CfcCommandState& state) {
  CfcAnimationPathTool* path = state.tools ? state.tools->GetAnimationPathTool() : nullptr;
  if (path && path->IsPlaying()) path->TogglePlay(true);
  if (!CfcMovieRenderer::PixelBuffersAvailable()) {
    CdnMessageBox::Warning(
        state.window, QCoreApplication::translate("FCUI", "OpenGL 1.1 not supported"),
        QCoreApplication::translate("FCUI",
                                    "Please note that your system do not support OpenGL 1.1, which is required to "
                                    "use this feature.\n\nPlease try to update your video card driver and launch "
                                    "the application again."));
    return false;
  }
  // The strip's animation band, where key frames are made, opens with the
  // tool (its opening selects it).
  CfcThumbnailsView* strip = state.view ? state.view->GetThumbnailsView() : nullptr;
  if (state.tools && path && state.tools->GetSelectedTool() != path && strip) {
    strip->ShowKeyframeBand();
    // A tool that would not give way: no band without its tool.
    if (state.tools->GetSelectedTool() != path) strip->HideKeyframeBand();
  }
  if (!state.tools || !path || state.tools->GetSelectedTool() != path) {
    handler.SkipCommonTail();
    return false;
  }
  if (!state.kernel || state.kernel->Kernel().Animation().GetKeyFrameCount() < 2) {
    if (state.view)
      if (CfcThumbnailsView* strip = state.view->GetThumbnailsView())
        strip->ShowMessage(
            QCoreApplication::translate("FCUI", "You must define an Animation Path before you can export a video"),
            QString(), true, 1000);
    return false;
  }
  return true;
}
}  // namespace

void ActExportVideo(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t) {
  if (!ExportCommandsVideoReady(handler, state)) return;
  CfcExportVideo dialog(&GetMovieRenderer(state.editor), state.window, Qt::Dialog);
  dialog.exec();
}

void ActExportYoutube(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t) {
  if (ExportCommandsVideoReady(handler, state)) handler.ShowExportYoutube(state.window);
}

}  // namespace commands
}  // namespace zp
