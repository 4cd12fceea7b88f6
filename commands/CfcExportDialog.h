// CfcExportDialog: writes the project's mesh and scene into another format.
// The user types or browses a file name (a bare name lies beside the
// project) and picks a format (the import and export kernel's list; a format
// whose converter or translator program is missing is listed disabled, with
// the reason); OK takes the format's route: OBJ written directly with its
// material library and textures; KVR and LAS through an OBJ with JPEG
// textures in a temporary folder and the converter programs beside the
// client; FBX and DWG through an OBJ with group lines in a temporary folder
// read by the translator (for DWG the compact mesh only: the scene document
// holds editable meshes itself); any other translator format through the
// kernel's export. Exporting the selection, FBX and DWG take the selection's
// scene document and the selected part of the model (the compact mesh's
// selected triangles; for FBX the selected editable meshes), and a drawing
// of a selection that shows nothing is refused, saying so. Warnings a
// converter or translator prints on a file it wrote are shown after the
// export. The mesh is the scene's compact mesh or, without one, the
// project's editable meshes with their texture coordinates and the materials
// of their mapping groups. A target the user's code page cannot represent is
// written under a temporary name and copied. A target that cannot be
// written, a converter or translator that fails or leaves no output, and a
// mesh format chosen for a project without a mesh are reported with the
// reason, nothing is written at the target and the dialog stays open. GUI
// thread only; the programs run to completion while the interface waits.
#pragma once

#include "editor/CfcEditorContext.h"

#include "framework/CdnString.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <memory>

class CdnQBrowseButton;
class CdnQCheckBox;
class CdnQComboBox;
class CdnQLineEdit;
class QDialogButtonBox;
class QLabel;

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace kernels {
class CdnIOKernel;
}  // namespace kernels
inline namespace scenegraph {
class CsgCompactMesh;
}  // namespace scenegraph
inline namespace commands {

class CfcDialogBinding;

class CfcExportDialog : public QDialog {
  Q_OBJECT

public:
  // Over the editor window, exporting the editor's document.
  explicit CfcExportDialog(const CfcEditorContext& editor, Qt::WindowFlags flags = {});
  ~CfcExportDialog() override;

  // The commands' entry: warns "No Mesh Found" (until silenced) without mesh
  // faces, then shows the one dialog of the main window, re-initialised.
  static CfcExportDialog* Open(const CfcEditorContext& editor, bool selectionOnly);

  void InitFromProject();
  void SetSelectionMode(bool selection);
  CdnString GetTargetPath() const;

  // The rules of the file name field, apart for the tables of cases.
  static QString ProposedName(const QString& documentName, const QString& extension);
  static QString ChangedName(const QString& name, const QString& formatText);
  static QString TargetPathFor(const QString& text, const QString& extension);
  // Whether the path survives the user's code page (narrow text and back).
  static bool SurvivesCodePage(const CdnString& path);

  // The folder of the converter programs (empty: the client's own folder).
  static void SetConvertersFolder(const QString& folder);
  static QString ConverterPath(const QString& name);

  bool IsSelectionOnly() const { return selectionOnly; }

  QLabel* m_pTitleLabel = nullptr;
  CdnQLineEdit* m_pLEPath = nullptr;
  CdnQBrowseButton* m_pBrowse = nullptr;
  CdnQComboBox* m_pCOFormat = nullptr;
  QLabel* label_4 = nullptr;
  CdnQCheckBox* m_pCBCam = nullptr;
  CdnQCheckBox* m_pCBMarker = nullptr;
  CdnQCheckBox* m_pCBLocator = nullptr;
  CdnQCheckBox* m_pCBModels = nullptr;
  CdnQCheckBox* m_pCBMat = nullptr;
  CdnQComboBox* m_pCOMat = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

  // Closing releases the widgets' binding (re-made at each opening).
  void done(int result) override;
  // Keeps the file name field editable.
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void accept() override;
  void ChangeExtention();

public:
  // The routes of accept (kStayOpen: no mesh cross-reference, the dialog
  // stays open).
  enum class Route { kDone, kNothing, kStayOpen, kFailed };
  // The mesh the routes write: the scene's compact mesh, else the project's
  // editable meshes gathered into one model (owned here).
  struct MeshSource {
    CsgCompactMesh* mesh = nullptr;
    std::unique_ptr<CsgCompactMesh> gathered;
    bool editable = false;
    bool hasXref = false;
  };
  static MeshSource FindMesh(CdnDatabase* database);
  Route ExportObj(CsgCompactMesh* mesh, const CdnString& target, const CdnString& working, bool& temporaryName);
  Route ExportThroughConverter(CsgCompactMesh* mesh, bool hasMeshXref, const CdnString& working, const QString& program,
                               const QString& extension, bool withModelName);
  Route ExportFbx(CdnIOKernel& io, CsgCompactMesh* mesh, bool hasMeshXref, const CdnString& target,
                  const CdnString& working);
  // The scene through the DWG translator, with the model (the compact mesh;
  // null when the document holds the meshes itself) as an OBJ beside its
  // output.
  Route ExportDwg(CdnIOKernel& io, CsgCompactMesh* model, const CdnString& target, const CdnString& working);
  // The selection through the FBX or DWG translator, with the selected part
  // of the model as an OBJ beside its output: the compact mesh's selected
  // triangles (written while the model is narrowed to them), or for FBX the
  // editable meshes selected (a drawing takes those from the scene
  // document). Without a selected part only the selection's document goes.
  Route ExportSelectionThroughTranslator(CdnIOKernel& io, MeshSource& source, const CdnString& target,
                                         const CdnString& working, const QString& extension);
  // Asks once before replacing the target or any of the files the export
  // writes beside it (besides) that are there and not the program's own (an
  // export of this run wrote them as they are), naming each; false when the
  // export must not go on.
  bool CheckOverwrite(const CdnString& target, const QStringList& besides = QStringList());
  // Why the last route that answered kFailed failed (accept shows it).
  const QString& LastFailure() const { return m_failure; }
  // What the converter or translator of the last route that answered kDone
  // warned of, one line each (accept shows them).
  const QStringList& LastWarnings() const { return m_warnings; }
  // Why the format of that extension cannot be written here (its converter
  // or translator program is not beside the program); empty when it can.
  QString UnavailableReason(const QString& extension) const;
  // The target path; a relative name lies beside the project (in the home
  // folder for a project never saved).
  CdnString ResolvedTarget() const;
  // Why nothing can be written at the path (its folder is missing or cannot
  // be written, the path is a folder); empty when it can.
  static QString TargetProblem(const QString& target);

private:
  CfcEditorContext m_editor;
  void Warn(const QString& text);
  // Keeps the reason for the message of accept.
  Route Fail(const QString& why);
  // Format entries (rows first to last) whose format cannot be written are
  // disabled, with the reason in their text and tool tip.
  void MarkUnavailableFormats(int first, int last);

  // The scene through the translator of the extension, the mesh as an OBJ
  // (with group lines) beside its output under the same title; the output
  // is copied to the target, with the texture images beside it when
  // withTextures.
  Route ExportThroughTranslator(CdnIOKernel& io, CsgCompactMesh* mesh, const CdnString& target,
                                const CdnString& working, const QString& extension, bool withTextures);

  // Why the last route failed.
  QString m_failure;
  // What the converter or translator of the last route warned of.
  QStringList m_warnings;

  bool selectionOnly = false;
  bool initialising = false;
  std::unique_ptr<CfcDialogBinding> binding;
};

}  // namespace commands
}  // namespace zp
