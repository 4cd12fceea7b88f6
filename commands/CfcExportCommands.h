// The export commands' entries: the scene export (100067), the selection
// export (100069), the video export (100160) and the video-sharing upload
// (100161), with the movie renderer they share. GUI thread only.
#pragma once

#include <cstdint>

namespace zp {
inline namespace editor {
class CfcEditorContext;
}  // namespace editor
inline namespace commands {

class CfcCommandHandler;
class CfcMovieRenderer;
struct CfcCommandState;

// The movie renderer of the command handler, made on first use, working on
// the editor given.
CfcMovieRenderer& GetMovieRenderer(const CfcEditorContext& editor);

// 100067: the scene has a mesh, a locator or a camera.
bool CmdExportScene(const CfcCommandState& state, std::int32_t sub);
void ActExportScene(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
void ActExportSelection(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
// 100160 and 100161: stop a playback, check for offscreen buffers, select
// the animation path tool (ending without the common tail when it cannot be
// selected) and require a path of at least two key frames; then the video
// export dialog, or the video-sharing dialog, runs modally.
void ActExportVideo(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
void ActExportYoutube(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);

}  // namespace commands
}  // namespace zp
