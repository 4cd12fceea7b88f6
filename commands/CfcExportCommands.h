// The export commands' entries: the scene export (100067), the selection
// export (100069) and the video export (100160), with the movie renderer
// they share. GUI thread only.
#pragma once

#include <cstdint>

class CfcCommandHandler;
class CfcMovieRenderer;
struct CfcCommandState;

// The movie renderer of the command handler, made on first use.
CfcMovieRenderer& GetMovieRenderer();

// 100067: the scene has a mesh, a locator or a camera.
bool CmdExportScene(const CfcCommandState& state, std::int32_t sub);
void ActExportScene(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
void ActExportSelection(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
// 100160: stops a playback, checks for offscreen buffers and a path of at
// least two key frames, then runs the video export dialog modally.
void ActExportVideo(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
