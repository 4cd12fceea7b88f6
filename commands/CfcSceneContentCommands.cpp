/*
 * Duplicates the selected scene nodes through the scene graph and imports object files through the
 * kernel's IO. ImportObject gets a path from the replaceable chooser or from the file dialog and
 * hands it to ImportObjectFile, which gathers the created nodes in a temporary group, selects them
 * and publishes a notifier. CanDuplicate only answers whether duplicating is allowed;
 * DuplicateSelection does not call it and filters the selection itself. A missing kernel or an
 * empty path ends an import before anything changes.
 */
#include "commands/CfcSceneContentCommands.h"

#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/main/CdnKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtCore/QCoreApplication>

#include <vector>

namespace zp {
inline namespace commands {

namespace {

// Built on first use and empty until SetImportFileChooser assigns through the returned reference;
// while it is empty, ImportObject opens the real dialog.
CfcSceneContentCommands::ImportFileChooser& ContentChooser() {
  static CfcSceneContentCommands::ImportFileChooser chooser;
  return chooser;
}

// The object import filter: every entry its label directly followed by its
// patterns in parentheses.
QString ContentImportFilter() {
  auto entry = [](const char* label, const char* patterns) {
    return QCoreApplication::translate("FCUI", label) + QStringLiteral("(") + QLatin1String(patterns) +
           QStringLiteral(")");
  };
  // Qt splits the filter text at ";;" and offers the first entry by default, so the entry for all
  // formats leads. Only labels are translated, never patterns.
  return QStringList{entry("All Supported Object Formats", "*.dni *.dnv *.obj"), entry("Facetor Files", "*.dni"),
                     entry("Pantrel Files", "*.dnv"), entry("Rendmoor OBJ", "*.obj"), entry("All", "*.*")}
      .join(QStringLiteral(";;"));
}

// Walks the whole database rather than the selection list and stops at the first hit. The test is
// a plain function pointer, so lambdas passed here cannot capture.
bool ContentHasSelectedOf(CdnDatabase& db, bool (*test)(CdnEntity*)) {
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (it.Current()->IsSelected() && test(it.Current())) return true;
  return false;
}

}  // namespace

namespace CfcSceneContentCommands {

bool CanDuplicate(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  if (!db) return false;
  auto selection = db->GetSelection(4);
  if (selection.IsDone()) return false;
  for (; !selection.IsDone(); selection.Next())
    if (dynamic_cast<CsgWorldSpace*>(db->GetEntity(selection.Current()))) return false;
  if (ContentHasSelectedOf(*db, [](CdnEntity* e) { return dynamic_cast<CsgLocator*>(e) != nullptr; })) return false;
  return !ContentHasSelectedOf(*db, [](CdnEntity* e) { return dynamic_cast<CsgDistanceRuler*>(e) != nullptr; });
}

void DuplicateSelection(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  std::vector<CdnEntity*> entities;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next()) {
    CdnEntity* entity = db->GetEntity(it.Current());
    // Rulers and ids that no longer give an entity are left out, so a selection of rulers alone
    // ends below without a wait cursor.
    if (entity && !dynamic_cast<CsgRuler*>(entity)) entities.push_back(entity);
  }
  if (entities.empty()) return;
  BeginWaitCursor();
  kernel->Kernel().SceneGraph().DuplicateObjects(entities, {0, 0, 0});
  EndWaitCursor();
}

void SetImportFileChooser(ImportFileChooser chooser) { ContentChooser() = std::move(chooser); }

void ImportObject(const CfcEditorContext& editor) {
  QString path;
  if (ContentChooser()) {
    path = ContentChooser()();
  } else {
    path = GetOpenFileNameWithDefault(
        editor.DialogParent(), QCoreApplication::translate("FCUI", "Select the object to import"),
        QStringLiteral("Import"), QString(), ContentImportFilter(), nullptr, QFileDialog::Options(8));
  }
  if (path.isEmpty()) return;
  ImportObjectFile(editor, path);
}

void ImportObjectFile(const CfcEditorContext& editor, const QString& path) {
  CfcEditorKernel* kernel = editor.Kernel();
  if (!kernel) return;
  BeginWaitCursor();
  // The group only gathers the created nodes; it never joins the scene.
  auto* group = new CsgGroup;
  group->SetName(CdnString("IGroup"));
  CfcScene& scene = kernel->Scene();
  // Set before the import, because the camera step below gathers its nodes in this group too.
  scene.SetImportGroup(group);
  // The database reads through the main kernel's shot handlers.
  if (CdnDatabase* db = kernel->Database()) {
    db->SetCreateShotHandler(&kernel->Main());
    db->SetShotLoadedHandler(&kernel->Main());
  }
  kernel->Kernel().IO().ImportFile(CdnString(path), group);
  // Imported photos without a camera get one, gathered with the import.
  scene.BuildShotCameras(true);
  // The old selection goes first, so that afterwards only the imported nodes are selected.
  scene.ClearSelection();
  for (int i = 0; i < group->GetChildCount(); ++i)
    if (CsgTransformed* child = group->GetChild(i)) kernel->Main().AddToSelection(child->GetId());
  // The children are detached before the delete, so that only the helper group goes and the
  // imported nodes stay out of it.
  group->RemoveAllChildren();
  delete group;
  // The scene must not keep a pointer to the deleted group.
  scene.SetImportGroup(nullptr);
  EndWaitCursor();
  CsgAddEntityNotifier notifier;
  CdnPublisher::Publish(&notifier);
}

}  // namespace CfcSceneContentCommands

}  // namespace commands
}  // namespace zp
