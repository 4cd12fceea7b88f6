#include "commands/CfcExportDialog.h"
#include "framework/CdnTempFiles.h"

#include "commands/CfcDialogBinding.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CkvMsDNSA.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnFileUtilities.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "kernel/io/CdnIOKernel.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgObjModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace commands {

namespace {

QString& ExportConvertersFolder() {
  static QString folder;
  return folder;
}

// The project's editable meshes with faces, in the database's order.
std::vector<CsgMesh*> ExportEditableMeshes(CdnDatabase* database) {
  std::vector<CsgMesh*> meshes;
  if (!database) return meshes;
  for (CdnMapIterator<CdnEntity*> it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current()); mesh && mesh->GetFaceCount() > 0) meshes.push_back(mesh);
  return meshes;
}

// The editable meshes gathered into one untextured model in world
// coordinates (faces of more corners fanned from their first corner).
std::unique_ptr<CsgCompactMesh> ExportGatherEditableMeshes(const std::vector<CsgMesh*>& meshes) {
  auto gathered = std::make_unique<CsgCompactMesh>();
  CsgObjModel& model = gathered->model;
  CsgObjGroup* group = model.FindOrAddGroup(std::string());
  group->materialIndex = CsgObjGroup::kNoMaterial;
  std::vector<CdnVertex*> corners;
  for (CsgMesh* mesh : meshes) {
    const CdnMatrix44 world = mesh->GetWorldMatrix();
    const std::int32_t first = model.vertexCount;
    for (CdnVertex* vertex : mesh->GetVertices()) {
      const CdnVect3<double> p = world.TransformPoint(CdnVect3<double>{vertex->x, vertex->y, vertex->z});
      model.vertices.insert(model.vertices.end(), {float(p.x), float(p.y), float(p.z)});
      ++model.vertexCount;
    }
    for (CdnFace* face : mesh->GetFaces()) {
      corners.clear();
      face->CollectVertices(corners);
      for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        for (CdnVertex* corner : {corners[0], corners[i], corners[i + 1]})
          group->triangles.push_back(first + mesh->IndexOfVertex(corner));
        ++group->triangleCount;
      }
    }
  }
  model.ready = 1;
  return gathered;
}

// A cross-reference of the scene document's kind "mesh".
bool ExportHasMeshXref(CdnDatabase* database) {
  if (!database) return false;
  for (CdnMapIterator<CdnXreference*> it = database->GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current() && it.Current()->GetKind() == 4) return true;
  return false;
}

// Writes the mesh with its material library and textures.
bool ExportMeshObj(CsgCompactMesh* mesh, const CdnString& path, bool groups) {
  return mesh->ExportObjMerged(path, true, true, groups);
}

// A fresh name in the temporary folder that the code page can represent,
// with the extension kept (the file itself does not exist).
CdnString ExportLocalTempName(const QString& extension) {
  QString folder = QDir::tempPath();
  if (!CfcExportDialog::SurvivesCodePage(CdnString(folder))) folder = QDir::rootPath() + QStringLiteral("tmp");
  QTemporaryFile file(folder + QStringLiteral("/dnXXXXXX.") + extension);
  file.setAutoRemove(true);
  if (!file.open()) return CdnString(folder + QStringLiteral("/dnexport.") + extension);
  return CdnString(file.fileName());
}

// Copies, replacing the destination; the data reaches the destination only
// when the whole source was read.
bool ExportCopyFile(const QString& from, const QString& to) {
  if (from == to) return true;
  if (!QFileInfo(from).isFile()) return false;
  if (QFileInfo::exists(to) && !QFile::remove(to)) return false;
  return QFile::copy(from, to);
}

// The folder of a path with its drive (a trailing separator).
QString ExportFolderOf(const CdnString& path) {
  CdnString drive, folder, title, extension;
  SplitPath(path, &drive, &folder, &title, &extension);
  return (drive + folder).ToQString();
}

QString ExportTitleOf(const CdnString& path) {
  CdnString drive, folder, title, extension;
  SplitPath(path, &drive, &folder, &title, &extension);
  return title.ToQString();
}

// Runs a program with its arguments (no shell) to completion: true when it
// exited normally with code 0.
bool ExportRunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start();
  if (!process.waitForStarted(-1)) return false;
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

CfcExportDialog::MeshSource CfcExportDialog::FindMesh(CdnDatabase* database) {
  MeshSource source;
  if (!database) return source;
  for (CdnMapIterator<CdnEntity*> it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current()); mesh && mesh->GetTriangleCount() > 0) {
      source.mesh = mesh;
      source.hasXref = ExportHasMeshXref(database);
      return source;
    }
  const std::vector<CsgMesh*> editable = ExportEditableMeshes(database);
  if (editable.empty()) return source;
  source.gathered = ExportGatherEditableMeshes(editable);
  source.mesh = source.gathered.get();
  source.editable = true;
  // The editable meshes are the project's own: nothing to fetch.
  source.hasXref = true;
  return source;
}

CfcExportDialog::CfcExportDialog(const CfcEditorContext& editor, Qt::WindowFlags flags)
    : QDialog(editor.HasWindow() ? editor.DialogParent() : nullptr, flags), m_editor(editor) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("ExportDialogUI"));
  resize(480, 280);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setSizeGripEnabled(false);
  setModal(true);
  setWindowTitle(tr("Export Scene"));
  auto* top = new QVBoxLayout(this);
  m_pTitleLabel = new QLabel(tr("<b>Export Scene<b>"), this);
  m_pTitleLabel->setFrameShape(QFrame::StyledPanel);
  m_pTitleLabel->setAlignment(Qt::AlignCenter);
  top->addWidget(m_pTitleLabel);
  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel(tr("<b>File</b>"), this));
  header->addStretch();
  top->addLayout(header);
  auto* file = new QGridLayout;
  file->addWidget(new QLabel(tr("File Name"), this), 0, 0);
  m_pLEPath = new CdnQLineEdit(this);
  m_pLEPath->setObjectName(QStringLiteral("m_pLEPath"));
  file->addWidget(m_pLEPath, 0, 1);
  m_pBrowse = new CdnQBrowseButton(this);
  m_pBrowse->setObjectName(QStringLiteral("m_pBrowse"));
  m_pBrowse->setText(QStringLiteral("..."));
  file->addWidget(m_pBrowse, 0, 2);
  file->addWidget(new QLabel(tr("Format"), this), 1, 0);
  m_pCOFormat = new CdnQComboBox(this);
  m_pCOFormat->setObjectName(QStringLiteral("m_pCOFormat"));
  file->addWidget(m_pCOFormat, 1, 1);
  top->addLayout(file);
  label_4 = new QLabel(tr("<b>Options</b>"), this);
  top->addWidget(label_4);
  auto* options = new QGridLayout;
  auto check = [this](const QString& name, const QString& text) {
    auto* box = new CdnQCheckBox(this);
    box->setObjectName(name);
    box->setText(text);
    return box;
  };
  m_pCBCam = check(QStringLiteral("m_pCBCam"), tr("Cameras"));
  m_pCBMarker = check(QStringLiteral("m_pCBMarker"), tr("Markers"));
  m_pCBLocator = check(QStringLiteral("m_pCBLocator"), tr("Geometry"));
  m_pCBModels = check(QStringLiteral("m_pCBModels"), tr("3D Models"));
  m_pCBMat = check(QStringLiteral("m_pCBMat"), tr("Materials"));
  m_pCOMat = new CdnQComboBox(this);
  m_pCOMat->setObjectName(QStringLiteral("m_pCOMat"));
  options->addWidget(m_pCBCam, 0, 1);
  options->addWidget(m_pCBMarker, 0, 3);
  options->addWidget(m_pCBLocator, 1, 1);
  options->addWidget(m_pCBModels, 2, 1);
  options->addWidget(m_pCBMat, 3, 1);
  options->addWidget(m_pCOMat, 3, 3);
  top->addLayout(options);
  top->addStretch();
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  top->addWidget(buttonBox);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CfcExportDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  setWindowOpacity(1.0);
  m_pBrowse->targetLineEdit = m_pLEPath;
  m_pBrowse->kind = CdnQBrowseButton::kFile;
  m_pBrowse->dialogKind = CdnQBrowseButton::kSaveDialog;
  for (QWidget* hidden : std::initializer_list<QWidget*>{label_4, m_pCBMarker, m_pCBModels, m_pCOMat, m_pCBMat,
                                                         m_pCBCam, m_pCBLocator, m_pTitleLabel})
    hidden->hide();
  InitFromProject();
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  resize(422, 150);
}

CfcExportDialog::~CfcExportDialog() = default;

void CfcExportDialog::done(int result) {
  QDialog::done(result);
  binding.reset();
}

CfcExportDialog* CfcExportDialog::Open(const CfcEditorContext& editor, bool selection) {
  QWidget* window = editor.DialogParent();
  CfcEditorKernel* kernel = editor.Kernel();
  const MeshSource source = FindMesh(kernel ? kernel->Database() : nullptr);
  if (!source.mesh) {
    CkvMsDNSA box(window, tr("No Mesh Found"),
                  tr("This project does not contain any mesh data. You must generate a mesh before you can export "
                     "to KVR or OBJ format."),
                  tr("OK"), QString(), 2);
    box.Exec(QStringLiteral("NoMeshForExport"));
  }
  static QPointer<CfcExportDialog> dialog;
  if (!dialog) dialog = new CfcExportDialog(editor);
  dialog->InitFromProject();
  dialog->SetSelectionMode(selection);
  dialog->show();
  return dialog;
}

QString CfcExportDialog::ProposedName(const QString& documentName, const QString& extension) {
  QString name = documentName;
  name.remove(QStringLiteral(".dni"), Qt::CaseSensitive);
  name.remove(QStringLiteral(".3dp"), Qt::CaseSensitive);
  return name + QLatin1Char('.') + extension;
}

QString CfcExportDialog::ChangedName(const QString& name, const QString& formatText) {
  const QString fileName = QFileInfo(name).fileName();
  const int dot = fileName.indexOf(QLatin1Char('.'));
  QString base = name;
  if (dot >= 0) base.remove(fileName.mid(dot), Qt::CaseSensitive);
  const int open = formatText.indexOf(QLatin1Char('('));
  if (open < 0) return name;
  const int close = formatText.indexOf(QLatin1Char(')'), open + 1);
  const QString extension = formatText.mid(open + 1, close < 0 ? -1 : close - open - 1);
  return base + QLatin1Char('.') + extension;
}

QString CfcExportDialog::TargetPathFor(const QString& text, const QString& extension) {
  const QString suffix = QLatin1Char('.') + extension;
  return text.endsWith(suffix, Qt::CaseSensitive) ? text : text + suffix;
}

bool CfcExportDialog::SurvivesCodePage(const CdnString& path) { return IsNarrowSafe(path); }

void CfcExportDialog::SetConvertersFolder(const QString& folder) { ExportConvertersFolder() = folder; }

QString CfcExportDialog::ConverterPath(const QString& name) {
  const QString folder =
      ExportConvertersFolder().isEmpty() ? QCoreApplication::applicationDirPath() : ExportConvertersFolder();
  return folder + QLatin1Char('/') + name;
}

void CfcExportDialog::InitFromProject() {
  initialising = true;
  binding.reset();
  binding = std::make_unique<CfcDialogBinding>(m_editor.Kernel());
  binding->Bind(m_pLEPath, CdnIOKernel::kExportPathItem);
  CfcEditorKernel* kernel = m_editor.Kernel();
  if (kernel) {
    const QString extension = kernel->Kernel().IO().GetExportExtension().ToQString();
    m_pLEPath->setText(ProposedName(kernel->GetDocumentName().ToQString(), extension));
  }
  m_pBrowse->targetLineEdit = m_pLEPath;
  m_pBrowse->kind = CdnQBrowseButton::kFile;
  m_pBrowse->SetFolders(QStringLiteral("Projects"), QString());
  binding->Bind(m_pCOFormat, CdnIOKernel::kExportFormatItem, CdnIOKernel::kExportFormatListItem);
  binding->Bind(m_pCBCam, CdnIOKernel::kExportCamerasItem);
  binding->Bind(m_pCBModels, CdnIOKernel::kExportModelsItem);
  binding->Bind(m_pCBMat, CdnIOKernel::kExportMaterialsItem);
  binding->Bind(m_pCBMarker, CdnIOKernel::kExportMarkersItem);
  binding->Bind(m_pCBLocator, CdnIOKernel::kExportGeometryItem);
  binding->Bind(m_pCOMat, CdnIOKernel::kExportTextureFormatItem, CdnIOKernel::kExportTextureFormatListItem);
  connect(m_pCOFormat, &QComboBox::currentIndexChanged, this, &CfcExportDialog::ChangeExtention, Qt::UniqueConnection);
  initialising = false;
}

void CfcExportDialog::SetSelectionMode(bool selection) {
  selectionOnly = selection;
  m_pCBCam->setEnabled(!selection);
  m_pCBMarker->setEnabled(!selection);
  m_pCBLocator->setEnabled(!selection);
  setWindowTitle(selection ? tr("Export Selection As ...") : tr("Export Scene As ..."));
}

void CfcExportDialog::ChangeExtention() {
  if (initialising) return;
  m_pLEPath->setText(ChangedName(m_pLEPath->text(), m_pCOFormat->currentText()));
}

CdnString CfcExportDialog::GetTargetPath() const {
  CfcEditorKernel* kernel = m_editor.Kernel();
  const QString extension = kernel ? kernel->Kernel().IO().GetExportExtension().ToQString() : QString();
  return CdnString(TargetPathFor(m_pLEPath->text(), extension));
}

void CfcExportDialog::Warn(const QString& text) {
  CdnMessageBox::Warning(this, CdnApplication::GetProductName().ToQString(), text);
}

bool CfcExportDialog::CheckOverwrite(const CdnString& target) {
  const QString path = target.ToQString();
  const QFileInfo info(path);
  if (!info.exists()) return true;
  const QString app = CdnApplication::GetProductName().ToQString();
  if (CdnMessageBox::Question(this, app, tr("The file %1 already exists.\nDo you want to replace it?").arg(path),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return false;
  QFile file(path);
  if (!file.open(QIODevice::Append)) {
    CdnMessageBox::Warning(this, app, tr("Cannot overwrite file :") + path);
    return false;
  }
  file.close();
  file.remove();
  return true;
}

CfcExportDialog::Route CfcExportDialog::ExportObj(CsgCompactMesh* mesh, const CdnString& target,
                                                  const CdnString& working, bool& temporaryName) {
  if (!mesh) return Route::kNothing;
  if (!temporaryName) {
    CdnString drive, folder, title, extension;
    SplitPath(target, &drive, &folder, &title, &extension);
    return ExportMeshObj(mesh, drive + folder + title + CdnString(u".obj"), false) ? Route::kDone : Route::kFailed;
  }
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Route::kFailed;
  const QString tempFolder = temp.ToQString();
  bool ok = ExportMeshObj(mesh, JoinPath(temp, CdnString(ExportTitleOf(working) + QStringLiteral(".obj"))), false);
  const QString targetFolder = ExportFolderOf(target);
  if (ok) {
    const QDir dir(tempFolder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const QString to =
          name.endsWith(QStringLiteral(".obj"), Qt::CaseSensitive) ? target.ToQString() : targetFolder + name;
      ok = ExportCopyFile(dir.filePath(name), to) && ok;
    }
  }
  RemoveDirectoryTree(QDir(tempFolder));
  temporaryName = false;
  return ok ? Route::kDone : Route::kFailed;
}

CfcExportDialog::Route CfcExportDialog::ExportThroughConverter(CsgCompactMesh* mesh, bool hasMeshXref,
                                                               const CdnString& working, const QString& program,
                                                               const QString& extension, bool withModelName) {
  if (!mesh) return Route::kNothing;
  if (!hasMeshXref) return Route::kStayOpen;
  const QString converter = ConverterPath(program);
  if (!QFileInfo(converter).isExecutable()) {
    Warn(tr("The converter %1 was not found beside the program.").arg(program));
    return Route::kFailed;
  }
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Route::kFailed;
  const QString tempFolder = temp.ToQString();
  const QString name = ExportTitleOf(working);
  const QString objPath = JoinPath(temp, CdnString(name + QStringLiteral(".obj"))).ToQString();
  const QString outPath = JoinPath(temp, CdnString(name + QLatin1Char('.') + extension)).ToQString();
  bool ok = ExportMeshObj(mesh, CdnString(objPath), false);
  if (ok) {
    QStringList arguments{objPath, outPath};
    if (withModelName) arguments << name << QStringLiteral("Zelvo Pindle");
    ok = ExportRunProgram(converter, arguments) && QFileInfo(outPath).isFile();
    if (!ok) Warn(tr("%1 could not convert the mesh; nothing was written.").arg(program));
  }
  if (ok) ok = ExportCopyFile(outPath, working.ToQString());
  RemoveDirectoryTree(QDir(tempFolder));
  return ok ? Route::kDone : Route::kFailed;
}

CfcExportDialog::Route CfcExportDialog::ExportFbx(CdnIOKernel& io, CsgCompactMesh* mesh, bool hasMeshXref,
                                                  const CdnString& target, const CdnString& working) {
  if (mesh && !hasMeshXref) return Route::kStayOpen;
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Route::kFailed;
  const QString tempFolder = temp.ToQString();
  const QString name = ExportTitleOf(working);
  bool ok = true;
  if (mesh) ok = ExportMeshObj(mesh, JoinPath(temp, CdnString(name + QStringLiteral(".obj"))), true);
  // The translator reads the mesh beside its output, under the same title.
  if (ok) ok = io.ExportScene(JoinPath(temp, CdnString(name + QStringLiteral(".fbx")))) == CdnIOKernel::kDone;
  if (!ok) Warn(tr("The FBX translator could not export the scene; nothing was written."));
  const QString targetFolder = ExportFolderOf(target);
  if (ok) {
    const QDir dir(tempFolder);
    for (const QString& entry : dir.entryList(QDir::Files, QDir::Name)) {
      if (entry.endsWith(QStringLiteral(".obj"), Qt::CaseSensitive) ||
          entry.endsWith(QStringLiteral(".mtl"), Qt::CaseSensitive))
        continue;
      const QString to =
          entry.endsWith(QStringLiteral(".fbx"), Qt::CaseSensitive) ? target.ToQString() : targetFolder + entry;
      ok = ExportCopyFile(dir.filePath(entry), to) && ok;
    }
  }
  RemoveDirectoryTree(QDir(tempFolder));
  return ok ? Route::kDone : Route::kFailed;
}

void CfcExportDialog::accept() {
  const bool wanted = m_pCBCam->isChecked() || m_pCBLocator->isChecked();
  const CdnString target = GetTargetPath();
  CdnString working = target;
  bool temporaryName = false;
  const QString extension = QFileInfo(target.ToQString()).suffix();
  if (!SurvivesCodePage(target)) {
    working = ExportLocalTempName(extension.isEmpty() ? QStringLiteral("tmp") : extension);
    temporaryName = true;
  }
  const QString app = CdnApplication::GetProductName().ToQString();
  if (m_pLEPath->text().isEmpty()) {
    CdnMessageBox::Critical(this, app, tr("The filename cannot be empty."));
    return;
  }
  if (!wanted) {
    CdnMessageBox::Critical(this, app, tr("Select geometry and/or cameras to be exported."));
    return;
  }
  // The question is asked for the file the user chose.
  if (!CheckOverwrite(target)) {
    done(QDialog::Accepted);
    return;
  }
  if (temporaryName) QFile::remove(working.ToQString());
  CfcEditorKernel* kernel = m_editor.Kernel();
  if (!kernel) {
    done(QDialog::Accepted);
    return;
  }
  CdnIOKernel& io = kernel->Kernel().IO();
  CdnDatabase* database = kernel->Database();
  const MeshSource source = FindMesh(database);
  CsgCompactMesh* mesh = source.mesh;
  const bool hasMeshXref = source.hasXref;
  const QString format = io.GetExportExtension().ToQString();
  Route route = Route::kDone;
  const bool meshFormat =
      format == QStringLiteral("obj") || format == QStringLiteral("kvr") || format == QStringLiteral("las");
  if (meshFormat && !mesh) {
    // Nothing to write: said, and the dialog stays for another format.
    Warn(tr("This project has no mesh: nothing was written to %1.").arg(target.ToQString()));
    return;
  }
  if (mesh && !hasMeshXref && (meshFormat || format == QStringLiteral("fbx")) && format != QStringLiteral("obj")) {
    Warn(tr("The mesh of this project has not been stored with it yet: save the project, then export again."));
    return;
  }
  if (format == QStringLiteral("obj")) {
    route = ExportObj(mesh, target, working, temporaryName);
    if (route == Route::kFailed) Warn(tr("The mesh could not be written to %1.").arg(target.ToQString()));
  } else if (format == QStringLiteral("kvr")) {
    route = ExportThroughConverter(mesh, hasMeshXref, working, QStringLiteral("Obj2KVR"), format, true);
  } else if (format == QStringLiteral("las")) {
    route = ExportThroughConverter(mesh, hasMeshXref, working, QStringLiteral("MeshToPoints"), format, false);
  } else if (format == QStringLiteral("fbx")) {
    // Editable meshes travel in the scene document itself.
    route = ExportFbx(io, source.editable ? nullptr : mesh, hasMeshXref, target, working);
    temporaryName = false;  // the route copies to the target itself
  } else {
    const int result = selectionOnly ? io.ExportSelection(working) : io.ExportScene(working);
    if (result != CdnIOKernel::kDone) {
      route = Route::kFailed;
      Warn(tr("The export to %1 failed; nothing was written.").arg(target.ToQString()));
    }
  }
  if (route == Route::kStayOpen) return;
  done(QDialog::Accepted);
  if (temporaryName && route == Route::kDone) {
    ExportCopyFile(working.ToQString(), target.ToQString());
    QFile::remove(working.ToQString());
  }
}

}  // namespace commands
}  // namespace zp
