// Commands that add content to the open scene: duplicating the selected
// mesh nodes in place (100077) and importing the objects of a file into the
// project, after which the imported nodes are the selection. GUI thread
// only.
#pragma once

#include <QtCore/QString>

#include <functional>

namespace zp {
inline namespace editor {
class CfcEditorContext;
}  // namespace editor
inline namespace commands {

// Each works on the editor's document, its dialogs over the editor window.
namespace CfcSceneContentCommands {

// The scene-node selection is not empty, holds no world space, and the
// scene has no selected point and no selected distance ruler.
bool CanDuplicate(const CfcEditorContext& editor);
// Copies the selected meshes in place (one undo group "Duplicate"); the
// copies become the selection.
void DuplicateSelection(const CfcEditorContext& editor);
// The file dialog of the import; tests replace it. Answers the chosen path
// or an empty text when cancelled.
using ImportFileChooser = std::function<QString()>;
void SetImportFileChooser(ImportFileChooser chooser);
// Asks for a file and imports it; the imported nodes become the selection.
// A cancelled dialog changes nothing.
void ImportObject(const CfcEditorContext& editor);
// The import of one path (no dialog).
void ImportObjectFile(const CfcEditorContext& editor, const QString& path);

}  // namespace CfcSceneContentCommands

}  // namespace commands
}  // namespace zp
