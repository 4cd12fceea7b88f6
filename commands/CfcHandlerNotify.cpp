// The command handler's notification handling: the project writer's and
// reader's file work (set-aside files, the mesh package, missing files, the
// loading progress) and the reactions to the kernels' and the scene graph's
// events.
#include "commands/CfcCommandHandler.h"

#include "catalog/generated/CatalogIds.h"
#include "commands/CdnQFeedback.h"
#include "commands/CdnFileWatcher.h"
#include "commands/CfcMeshPackage.h"
#include "commands/CfcProjectFiles.h"
#include "commands/CfcXrefFiles.h"
#include "commands/IfcCommandWizard.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnReferencedFile.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "editor/CkvMsDNSA.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnGLSymbols.h"
#include "framework/qt/CdnQglPort.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/main/CdnProgressKernel.h"
#include "kernel/main/CshotNotifiers.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/texture/CtxTextureActions.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QOpenGLContext>
#include <QtGui/QWindow>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <memory>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace zp {
inline namespace commands {

namespace {
QString NotifyServiceVersion() {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  return wizard ? wizard->GetServiceVersion() : QStringLiteral("2.1.0");
}

QString NotifyText(const char* text) { return QCoreApplication::translate("FCUI", text); }

// The "Loading project files..." window. The load holds the GUI thread, so
// the window is let onto the screen and painted when it is shown and at each
// step; a box or another modal window shown during the load hides it until
// the next step after that window has gone.
class LoadingProgressDialog : public QProgressDialog {
public:
  LoadingProgressDialog(int total, QWidget* parent)
      : QProgressDialog(NotifyText("Loading project files..."), QString(), 0, total, parent) {
    setCancelButton(nullptr);
    // Up until the load ends, also once every file is counted.
    setAutoReset(false);
    setAutoClose(false);
    qApp->installEventFilter(this);
  }

  void ShowPainted() {
    if (std::exchange(m_presented, true))
      show();
    else
      ShowFeedbackDialog(this);
    Present();
  }

  // Takes the display server's events for the window (its mapping, a move
  // or an expose that cleared it) and paints it there. Only the display
  // server's own events and posted ones, no user input or timers, waiting a
  // second at most for the window to be mapped.
  void Present() {
    constexpr QEventLoop::ProcessEventsFlags paintOnly =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QCoreApplication::processEvents(paintOnly);
    QElapsedTimer exposing;
    exposing.start();
    while (isVisible() && !(windowHandle() && windowHandle()->isExposed()) && exposing.elapsed() < 1000)
      QCoreApplication::processEvents(paintOnly);
    if (!isVisible()) return;
    repaint();
    // Sends the painting to the display server.
    QCoreApplication::processEvents(paintOnly);
  }

  void Step(int value) {
    if (isHidden()) {
      if (m_box && m_box->isVisible()) return;
      m_box.clear();
      setValue(value);
      ShowPainted();
      return;
    }
    if (value == this->value()) return;
    setValue(value);
    if (isVisible()) Present();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes before the other window is mapped.
    if (event->type() != QEvent::Show || watched == this || !isVisible() || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() &&
        (dialog->isModal() || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QProgressDialog*>(dialog))) {
      m_box = dialog;
      hide();
    }
    return false;
  }

private:
  QPointer<QDialog> m_box;
  bool m_presented = false;
};

// The textures of the model that do not decode (or are no 8-bit colour
// image, which the mesh does not show), one line each: the file and why.
QStringList NotifyUnreadableTextures(const CsgObjModel& model) {
  QStringList lines;
  std::set<std::string> seen;
  for (int i = 0; i < model.materialCount; ++i) {
    const std::string& path = model.materials[std::size_t(i)].texturePath;
    if (path.empty() || !seen.insert(path).second) continue;
    CpdnLoaderList loaders;
    const std::unique_ptr<CdnImage> image(loaders.Load(CdnFromFsPath(path)));
    if (image && image->GetPixelKind() == PixelColor) continue;
    QString reason;
    if (image)
      reason = NotifyText("not an 8-bit colour image");
    else if (loaders.GetLastError() == "truncated")
      reason = NotifyText("the file ends early (truncated)");
    else if (loaders.GetLastError() == "empty file")
      reason = NotifyText("the file is empty");
    else
      reason = loaders.GetLastError().empty() ? NotifyText("damaged or unsupported file")
                                              : QString::fromStdString(loaders.GetLastError());
    lines << QFile::decodeName(path.c_str()) + QStringLiteral(": ") + reason;
  }
  return lines;
}

// The project's mesh package each unpacked folder of the run came from.
std::map<QString, QString>& NotifyPackageOfFolder() {
  static std::map<QString, QString> packages;
  return packages;
}

// text with each file of the unpacked folder named as the file of the
// project's package that it is ("tex0.jpg in the mesh package <package>"):
// the unpacked folder is gone once the capture closes.
QString NotifyNamedInPackage(QString text, const QString& folder) {
  const auto it = NotifyPackageOfFolder().find(QDir::cleanPath(folder));
  if (it == NotifyPackageOfFolder().end()) return text;
  const QRegularExpression member(QRegularExpression::escape(QDir::cleanPath(folder)) + QStringLiteral("/+([^/:\n]+)"));
  return text.replace(member,
                      QStringLiteral("\\1 ") + NotifyText("in the mesh package") + QLatin1Char(' ') + it->second);
}

// The id of the first cross-reference of the kind, or -1.
std::int32_t NotifyFirstXrefOfKind(CdnDatabase& database, std::int32_t kind) {
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current() && it.Current()->GetKind() == kind) return it.Current()->GetId();
  return -1;
}
}  // namespace

bool CfcCommandHandler::StoreSetAsideFiles(CdnEncodeFileUpdateDatabaseNotifier& written) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return true;
  for (const auto& [entry, kind] : written.files) {
    const QString path = entry.ToQString();
    QString failure;
    if (kind != 4) {
      QString created;
      const bool stored = StoreSetAsideFile(*db, path, kind, NotifyServiceVersion(), &failure, &created);
      if (!created.isEmpty()) m_storedThisSave << created;
      if (!stored) {
        written.failure = CdnString(failure);
        return false;
      }
      continue;
    }
    CsgCompactMesh* mesh = kernel->Scene().GetCompactMesh();
    if (!mesh || !mesh->model.modified) {
      // An unedited mesh keeps its package: copied into the new data folder
      // when the project moves, else left where it is. So does the package
      // of a mesh that did not load: the project still names it.
      QString source;
      if (!m_pendingTildePath.isEmpty())
        source = m_pendingTildePath;
      else if (m_saveMode == 2 || (m_saveMode == 1 && !m_previousDocumentName.IsEmpty()))
        // A plain save under another name (a new version) moves the project
        // as Save As does.
        source = m_previousDocumentName.ToQString();
      else if (m_saveMode == 1)
        source = path;
      const QString sourceFolder = m_saveMode == 0 ? QString() : StripProjectExtensions(source);
      const QString destinationFolder = m_saveMode == 0 ? QString() : StripProjectExtensions(path);
      // Packages the carry adds to the destination go again when the project
      // file is not written.
      QStringList carried;
      if (!destinationFolder.isEmpty() && destinationFolder != sourceFolder)
        for (auto it = db->GetXreferenceIterator(); !it.IsDone(); it.Next())
          if (it.Current() && it.Current()->GetKind() == 4 &&
              IsPlainFileName(it.Current()->GetRefProject().ToQString()))
            if (const QString target = destinationFolder + QLatin1Char('/') + it.Current()->GetRefProject().ToQString();
                !QFileInfo::exists(target))
              carried << target;
      if (CarryMeshPackageOver(*db, sourceFolder, destinationFolder)) {
        for (const QString& target : carried)
          if (QFileInfo::exists(target)) m_storedThisSave << target;
        if (mesh) return false;
      }
    }
    // Without a mesh there is nothing to pack.
    if (!mesh) continue;
    // A mesh that is not stored fails the save: the project file would name
    // a package that does not hold it.
    QString package = WriteMeshPackage(*mesh, &failure);
    QString created;
    bool refused = false;
    if (!package.isEmpty() &&
        !StoreMeshPackage(*db, package, path, NotifyServiceVersion(), &failure, &created, &refused))
      package.clear();
    if (!created.isEmpty()) m_storedThisSave << created;
    if (package.isEmpty() && refused) {
      // A name the save may not write through: the name and why, as for the
      // side files, without the advice about rights, space and a new mesh.
      written.failure = CdnString(failure);
      return false;
    }
    if (package.isEmpty()) {
      // Said once, in the save's own box.
      written.failure =
          CdnString(NotifyText("An error occurred while saving the mesh data for this project.\n\nIf this "
                               "problem continues, check that you have permission/space to write to "
                               "the project directory and try to recalculate the mesh.") +
                    QStringLiteral("\n\n") + failure);
      return false;
    }
    // Stored in the data folder: the packing folder is of no further use.
    if (!package.isEmpty()) RemoveTempName(CdnString(package));
    // A mesh read into a new node names its package from now on.
    if (mesh->GetXrefId() == -1 || !db->GetXreference(mesh->GetXrefId()))
      mesh->SetXrefId(NotifyFirstXrefOfKind(*db, 4));
  }
  return true;
}

bool CfcCommandHandler::OnMeshPackageFetched(const QString& package) {
  if (!QFileInfo(package).isFile() || !QFile(package).open(QIODevice::ReadOnly)) return true;
  if (IsEndMeshMarker(package)) {
    LoadMeshFile();
    return true;
  }
  QString folder, why;
  const bool extracted = ExtractMeshPackage(package, folder, &why);
  // The unpacked files belong to the open capture: they go when it closes.
  if (!folder.isEmpty()) m_captureTempFolders << folder;
  if (!folder.isEmpty()) NotifyPackageOfFolder()[QDir::cleanPath(folder)] = package;
  if (!extracted) {
    // Said once the project is open (the package is read while it loads),
    // naming the project's own file and what is wrong with it.
    const QString text = NotifyText(
                             "An error occurred while loading the project mesh and it cannot be "
                             "displayed.\n\nIf this problem continues, try recalculating the mesh for this "
                             "project.") +
                         QStringLiteral("\n\n") + why;
    if (!m_waitContext) m_waitContext = std::make_unique<QObject>();
    RunWhenReady(
        m_waitContext.get(), [this] { return !m_loadingProject; },
        [text] { QMessageBox::warning(QApplication::activeWindow(), NotifyText("Error Loading Mesh"), text); },
        std::numeric_limits<int>::max(), 20);
    return false;
  }
  // The database keeps the unpacked folder (the web panel looks there for
  // the project's icon).
  if (CdnDatabase* db =
          m_editor.Window() && m_editor.Window()->GetKernel() ? m_editor.Window()->GetKernel()->Database() : nullptr)
    db->SetResultFolder(CdnString(folder));
  if (!m_waitContext) m_waitContext = std::make_unique<QObject>();
  // Three files at least: material library, an image and the OBJ file.
  RunWhenReady(
      m_waitContext.get(),
      [folder] { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() >= 3; },
      [this, folder] {
        const QString obj = FirstObjFile(folder);
        if (!obj.isEmpty()) LoadMeshFile(obj);
      },
      100, m_fileWaitIntervalMs);
  return true;
}

void CfcCommandHandler::LoadMeshFile(const QString& path) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  QString meshPath = path;
  if (meshPath.isEmpty()) {
    const QFileInfo document(kernel->GetDocumentName().ToQString());
    meshPath = document.absolutePath() + QLatin1Char('/') + document.completeBaseName() + QStringLiteral(".obj");
  }
  if (!m_waitContext) m_waitContext = std::make_unique<QObject>();
  RunWhenReady(
      m_waitContext.get(), [meshPath] { return QFile(meshPath).open(QIODevice::ReadOnly); },
      [this, meshPath] {
        CfcApp* app = m_editor.Window();
        CfcEditorKernel* editor = app ? app->GetKernel() : nullptr;
        if (!editor) return;
        CfcScene& scene = editor->Scene();
        CsgCompactMesh* mesh = scene.GetCompactMesh();
        const bool added = mesh == nullptr;
        std::unique_ptr<CsgCompactMesh> fresh;
        if (added) {
          fresh = std::make_unique<CsgCompactMesh>();
          mesh = fresh.get();
          IfcCommandWizard* wizard = IfcCommandWizard::Get();
          QString name = wizard ? wizard->GetCaptureName() : QString();
          if (name.isEmpty()) name = QFileInfo(editor->GetDocumentName().ToQString()).completeBaseName();
          mesh->SetName(CdnString(name));
        }
        // Its material library and images lie beside the OBJ file.
        mesh->model.folder = (QFileInfo(meshPath).absolutePath() + QLatin1Char('/')).toStdString();
        const bool read = mesh->model.loadObj(meshPath.toStdString(), false);
        if (!read || !mesh->model.GetLoadFailure().empty()) {
          // A damaged mesh is not shown in part: the project keeps its
          // package and stays as it was.
          QString reason = QString::fromStdString(mesh->model.GetLoadFailure());
          if (reason.isEmpty()) reason = meshPath + QStringLiteral(": the file cannot be read");
          reason = NotifyNamedInPackage(reason, QFileInfo(meshPath).absolutePath());
          mesh->model.ClearGeometry();
          QMessageBox::warning(QApplication::activeWindow(), NotifyText("Error Loading Mesh"),
                               NotifyText("An error occurred while loading the project mesh and it cannot be "
                                          "displayed.\n\nIf this problem continues, try recalculating the mesh "
                                          "for this project.") +
                                   QStringLiteral("\n\n") + reason);
          return;
        }
        // A texture that does not decode leaves its faces untextured: said
        // once the mesh is shown, naming each file, as photos that do not
        // decode are.
        QStringList unreadable = NotifyUnreadableTextures(mesh->model);
        for (QString& line : unreadable)
          line = NotifyNamedInPackage(line, QFileInfo(meshPath).absolutePath());
        // A mesh replaces the point splats shown without one.
        if (scene.GetSplatDrawer()) scene.SetSplatDrawer(nullptr);
        fresh.release();
        mesh->model.ready = 1;
        mesh->model.modified = 0;
        if (added) editor->Kernel().SceneGraph().AddObject(mesh, true, false);
        if (Cfc3DView* view = GetActive3DView(); view && view->GetDrawContext()) {
          view->GetDrawContext()->SetDrawSplats(false);
          view->GetDrawContext()->SetDraw3dObjects(true);
        }
        RefreshViews();
        if (unreadable.isEmpty()) return;
        // Said once the project is open: its title then shows whether the
        // user changed it, not the open's own marks.
        const QString text = NotifyText("These textures of the mesh cannot be read and are not shown:") +
                             QStringLiteral("\n\n") + unreadable.join(QLatin1Char('\n'));
        RunWhenReady(
            m_waitContext.get(), [this] { return !m_loadingProject; },
            [text] {
              QMessageBox::warning(QApplication::activeWindow(), CdnApplication::GetProductName().ToQString(), text);
            },
            std::numeric_limits<int>::max(), 20);
      },
      100, m_fileWaitIntervalMs);
}

bool CfcCommandHandler::OnTextureExtraction(CtxFaceExtractedNotifier& report) {
  // Counts the stages of every extraction of the process.
  static int stageCounter = 0;
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return true;
  CdnProgressKernel& progress = kernel->Progress();
  if (!progress.ShouldContinue()) {
    report.step = 8;
    return false;
  }
  CdnMessageServer& messages = CdnMessageServer::Instance();
  switch (report.step) {
    case 1: {
      progress.NextStage(++stageCounter);
      progress.Reset();
      progress.SetStepTotal(report.sizeB);
      CdnStatusNotifier status;
      status.SetStatusText(messages.GetMessage(kMsgPreparingTextureExtraction));
      Publish(&status);
      break;
    }
    case 2:
    case 4: progress.RaiseOverall(); break;
    case 3:
      progress.NextStage(++stageCounter);
      progress.Reset();
      progress.SetStepTotal(report.sizeA * report.sizeB);
      break;
    case 5: {
      CdnStatusNotifier status;
      if (report.groupCount > 0) {
        status.SetStatusText(CdnString(QStringLiteral("Processing mapping group: %1.").arg(report.name.ToQString())));
        status.SetDetailText(CdnString(
            QStringLiteral("Extracting Texture %1 of %2...").arg(report.groupIndex + 1).arg(report.groupCount)));
      } else if (report.groupCount == 0) {
        status.SetStatusText(CdnString(messages.GetMessage(kMsgTextureMaterial)
                                           .ToQString()
                                           .replace(QStringLiteral("%s"), report.name.ToQString())));
        status.SetDetailText(messages.GetMessage(kMsgReextractingTexture));
      } else {
        status.SetStatusText(messages.GetMessage(kMsgExtractingTextures));
      }
      Publish(&status);
      break;
    }
    case 6: progress.Advance(report.advance); break;
    case 7: progress.Advance(1); break;
    case 9: {
      CdnMessagePromptNotifier prompt(messages.GetMessage(kMsgNoObjectsOrFacesSelected));
      Publish(&prompt);
      break;
    }
    default: break;
  }
  return true;
}

void CfcCommandHandler::RefreshTextures() {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (!kernel) return;
  BeginWaitCursor();
  if (kernel->Kernel().Texture().ReloadChangedTextures()) {
    if (CdnTexturePool* store = kernel->Scene().GetTextureStore()) {
      // The port asks GL about each name: a context must be current.
      if (Cfc3DView* view = GetActive3DView()) view->makeCurrent();
      store->ReleaseAll();
    }
    RefreshViews();
  }
  EndWaitCursor();
}

void CfcCommandHandler::RewatchFile(const CdnString& path) {
  const std::int32_t code = m_fileWatcher->GetCode(path);
  m_fileWatcher->Unwatch(path);
  m_fileWatcher->Watch(path, CdnString(), true, code);
}

void CfcCommandHandler::OnCalibrated() {
  CfcApp* window = m_editor.Window();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->SetSplitMode(false);
  if (!db) return;
  if (auto it = db->GetShotIterator(); !it.IsDone()) {
    const std::int32_t id = it.CurrentId();
    CsgCamera* camera = FindCameraOfShot(id, *db);
    if (!camera) camera = FindCameraOfShot(id + 1, *db);
    if (Cfc3DView* view = GetActive3DView(); camera && view) {
      view->BindShotCamera(camera);
      view->EnterShot();
      view->update();
    }
  }
  ColorPointsFromPhotos();
}

void CfcCommandHandler::OnNotify(CdnNotifier* notifier) {
  CfcApp* window = m_editor.Window();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  const std::int32_t type = notifier->GetType(), sub = notifier->GetSubId();
  if (type == CsgNotifier::kType && sub == CsgUpdateMeshFirstNotifier::kSubId) {
    // The mesh was edited (its faces are gone already): the project is
    // marked and its title says so while the box is up.
    if (db) db->NotifyChanged(true);
    if (window && db) window->UpdateTitle(db->IsModified());
    CkvMsDNSA box(window, NotifyText("Mesh Editing"),
                  NotifyText("Before you edit your mesh, make sure you are working at the desired mesh resolution. "
                             "If you request a different mesh resolution later, any edits you have made may be "
                             "lost."),
                  NotifyText("OK"), QString(), 2);
    box.Exec(QStringLiteral("MeshModifFirst"));
  } else if (type == CsgNotifier::kType && sub == CsgShowHideTransformedNotifier::kSubId) {
    RefreshViews();
  } else if (auto* extracted = dynamic_cast<CtxFaceExtractedNotifier*>(notifier)) {
    if (!OnTextureExtraction(*extracted)) return;
  } else if (auto* changed = dynamic_cast<CtxTextureChangedNotifier*>(notifier)) {
    // The texture items of the scene-graph kernel.
    if (kernel)
      for (const std::int32_t item :
           {CsgKernel::kReloadTextureItem, CsgKernel::kMaterialIdItem, CsgKernel::kTextureWidthItem,
            CsgKernel::kTextureHeightItem, CsgKernel::kTexturePixelFormatItem})
        kernel->Server().RefreshCommand(item, 0x1f);
    // A change written by the program is not an outside edit: the watcher
    // compares with the file as it is now.
    if (!changed->reload && changed->texture) {
      const CdnString path = changed->texture->GetFileName();
      if (m_fileWatcher->IsWatched(path)) RewatchFile(path);
    }
    RefreshViews();
    if (changed->texture) changed->texture->SetReloadNeeded(true);
    RefreshViews();
  } else if (auto* updated = dynamic_cast<CdnFileUpdatedNotifier*>(notifier)) {
    // Code 99: the reader fetched the mesh package.
    if (updated->code == 99 && !updated->files.empty() && !OnMeshPackageFetched(updated->files.begin()->ToQString()))
      return;
    // Any other code names a texture whose file changed on disk.
    if (updated->code != 99 && updated->code != 0 && !updated->files.empty()) {
      const QString text = QStringLiteral("%1 \n %2")
                               .arg(CdnMessageServer::Instance().GetMessage(kMsgImageChangedReloadQuestion).ToQString(),
                                    QFileInfo(updated->files.begin()->ToQString()).fileName());
      if (QMessageBox::question(QApplication::activeWindow(), QString(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes) {
        if (kernel) {
          kernel->Main().BeginActionGroup(CdnString(NotifyText("Reload Texture from PSD")));
          BeginWaitCursor();
          CpdnLoaderList loaders;
          if (CdnImage* loaded = loaders.Load(*updated->files.begin())) {
            auto* rgba = new CdnImageT<CdnRGBA>(*loaded);
            delete loaded;
            kernel->Kernel().Texture().ReplaceTextureImage(updated->code, rgba);
            RefreshTextures();
          }
          EndWaitCursor();
          kernel->Main().EndActionGroup();
        }
      } else {
        // The same change is not reported again.
        RewatchFile(*updated->files.begin());
      }
      updated->files.clear();
    }
  } else if (type == CdnShotNotifier::kType && sub == CdnShotNotifier::ReleaseShot) {
    if (kernel && db && db->GetShotIterator().Count() == 0) kernel->App().SetStep(5);
  } else if (type == kDatabaseNotification && sub == DatabaseEmptied) {
    m_fileWatcher->Clear();
  } else if (type == CsgNotifier::kType && sub == CsgAddEntityNotifier::kSubId) {
    auto* added = static_cast<CsgAddEntityNotifier*>(notifier);
    if (db)
      for (const std::int32_t id : added->GetIds())
        if (dynamic_cast<CsgCamera*>(db->GetEntity(id))) {
          if (db->GetShotIterator().Count() > 0) {
            ShowShotCamerasInViews();
            if (kernel) kernel->App().SetStep(5);
          }
          return;
        }
  } else if (type == CdnCalibrationNotifier::kType && sub == 1) {
    if (db)
      for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
        if (auto* cubic = dynamic_cast<CdnCubicShot*>(it.Current())) cubic->UpdateFaceCameras();
    // The symbols' display lists are compiled again by the next paint; they
    // live in the views' shared context group.
    if (Cfc3DView* view = GetActive3DView(); view && view->context()) {
      const bool current = QOpenGLContext::currentContext() == view->context();
      if (!current) view->makeCurrent();
      DeleteSymbolLists();
      if (!current) view->doneCurrent();
    }
  } else if (type == CsgNotifier::kType && sub == CsgCalibrationNotifier::kSubId) {
    OnCalibrated();
  } else if (type == CsgNotifier::kType && sub == CsgWorldSpaceChangedNotifier::kSubId) {
    if (CsgSplatDraw* splats = kernel ? kernel->Scene().GetSplatDrawer() : nullptr) {
      splats->Cancel();
      splats->ClearDone();
      splats->StartExtraction(true);
      if (Cfc3DView* view = GetActive3DView()) view->update();
    }
  } else if (auto* written = dynamic_cast<CdnEncodeFileUpdateDatabaseNotifier*>(notifier)) {
    if (written->GetSubId() != 0 || !db || !StoreSetAsideFiles(*written)) return;
  } else if (auto* missing = dynamic_cast<CdnGetFromS3Notifier*>(notifier)) {
    CfcMissingFileRequest request;
    request.mode = missing->askFirst;
    request.kind = missing->fetchKind;
    request.answer = missing->reply;
    for (const auto& [key, path] : missing->requests)
      request.files[key.ToQString()] = path.ToQString();
    m_missing.parent = window;
    m_missing.Handle(request);
    missing->reply = request.answer;
    missing->answered = request.result;
    // The calibration points (kind 3) could not be had: the open offers to
    // recalculate them.
    if (request.kind == 3 && !request.result) m_locatorsFound = false;
    return;
  } else if (auto* loading = dynamic_cast<CdnLoadingXrefNotifier*>(notifier)) {
    switch (loading->stage) {
      case 1: {
        delete m_xrefProgress;
        auto* progress = new LoadingProgressDialog(loading->total, window);
        m_xrefProgress = progress;
        progress->ShowPainted();
        break;
      }
      case 2:
        if (!m_xrefProgress) break;
        if (auto* progress = dynamic_cast<LoadingProgressDialog*>(m_xrefProgress))
          progress->Step(loading->done);
        else
          m_xrefProgress->setValue(loading->done);
        RefreshViews();
        break;
      case 3:
        if (m_xrefProgress) m_xrefProgress->hide();
        delete m_xrefProgress;
        m_xrefProgress = nullptr;
        break;
      case 4:
        if (cloud::CkvCloudConnection* connection = GetCloudConnection())
          connection->PutItemAttributes(loading->text.ToQString().toStdString(), "alreadyLoaded", "true", true,
                                        cloud::GetProjectsDomainName());
        m_missing.autoDownload = false;
        break;
      case 5:
        if (cloud::CkvCloudConnection* connection = GetCloudConnection()) {
          std::string value;
          if (connection->GetItemAttribute(loading->text.ToQString().toStdString(), "alreadyLoaded", value,
                                           cloud::GetProjectsDomainName()) &&
              value == "false")
            m_missing.autoDownload = true;
        }
        break;
      default: break;
    }
  }
  if (window && db) window->UpdateTitle(db->IsModified());
}

}  // namespace commands
}  // namespace zp
