// CfcCommandTable: the editor's commands as data. One row per (id, sub)
// with its enabled rule, checked rule and action; the handler looks a
// command up here, asks the rules and runs the action. A command without a
// row (or whose action is not built yet) runs only the handler's common
// tail. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"

#include <QtCore/QString>

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace editor {
class Cfc3DView;
class CfcApp;
class CfcEditorKernel;
}  // namespace editor
inline namespace scenegraph {
class CsgScene;
class CsgDrawContext;
}  // namespace scenegraph
inline namespace tools {
class CfcToolController;
}  // namespace tools
inline namespace commands {

struct CfcProjectCounts;
class CfcCommandHandler;

// What the rules read, gathered once per question.
struct CfcCommandState {
  // What the editor window gave the handler; window is its window.
  CfcEditorContext editor;
  CfcApp* window = nullptr;
  CfcEditorKernel* kernel = nullptr;
  CfcToolController* tools = nullptr;
  Cfc3DView* view = nullptr;
  // The draw context the display flags and the selection filter live in:
  // the active 3D view's.
  CsgDrawContext* context = nullptr;
  // The active 3D view looks through its photo.
  bool photoLocked = false;
  // Kernel, current viewport, scene and tool controller all exist (the
  // workflow evaluation's precondition).
  bool workflowReady = false;
  // The database's stitch selection (kind 2) is not empty.
  bool stitchSelected = false;
  // The view camera is a free camera or a calibrated photo camera.
  bool cameraUsable = false;
  // The application kernel's workflow step (0 without a kernel).
  std::int32_t step = 0;
  // The capture wizard can take a capture (exists, online, reachable).
  bool wizardReady = false;
  // Some photo's file is not present.
  bool missingPhoto = false;
  // The photo the strip's photo commands act on: its active photo, else
  // its highlighted one; -1 for none.
  std::int32_t pointedShot = -1;
  // Scene questions over the entity selection: a selected mesh that is not
  // a ruler, point, line, distance ruler, camera; any world space.
  bool selectedMesh = false, selectedPoint = false, selectedLine = false, selectedRuler = false, selectedCamera = false,
       selectedWorldSpace = false;
};

// Gathers the state from the editor the handler was given.
CfcCommandState GatherCommandState(const CfcEditorContext& editor);

struct CfcCommandRow {
  // Matches every sub-item.
  static constexpr std::int32_t kAnySub = -2;

  std::int32_t id;
  std::int32_t sub;
  bool (*enabled)(const CfcCommandState& state, std::int32_t sub);
  // Null: never checked.
  bool (*checked)(const CfcCommandState& state, std::int32_t sub);
  // Null: only the common tail runs.
  void (*action)(CfcCommandHandler& handler, const CfcCommandState& state, std::int32_t sub);
};

// The counts "Project Information" shows: shots with a camera node in the
// scene and the calibrated ones, computed locators with a 3D position,
// manual locators, lines, distance rulers and the compact mesh's faces.
CfcProjectCounts CountProjectContent(CdnDatabase& database, CsgScene& scene);

// Why the command cannot act now, for its menu entry; empty when it can or
// when there is nothing to say.
QString CommandDisabledReason(std::int32_t id);

// The row of (id, sub): an exact sub first, then a row for every sub;
// null when the command has none.
const CfcCommandRow* FindCommandRow(std::int32_t id, std::int32_t sub);
// The rows of the ids no menu, tool bar or shortcut binds
// (CfcUnboundCommands.cpp); FindCommandRow consults them.
const CfcCommandRow* FindUnboundCommandRow(std::int32_t id, std::int32_t sub);

// Frames the whole scene in the active 3D view.
void FitSceneInView(const CfcCommandState& state);
// A photo-locked view is put back on its photo, whole; otherwise
// FitSceneInView.
void FitPhotoInView(const CfcCommandState& state);

// The selection filter a sub-item of CfckFacetorKernel::kCmdSelectionFilter writes (bits: 8 faces, 32
// points, 512 cameras, 1024 lines, 2048 distance measures; -1 all).
std::int32_t SelectionFilterForSub(std::int32_t sub);
// Whether the entry of that sub-item shows its tick for the filter.
bool IsSelectionFilterChecked(std::int32_t sub, std::int32_t filter);

}  // namespace commands
}  // namespace zp
