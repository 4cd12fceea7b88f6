// Captures as the user opens them (xvfb-run, from the test program's
// folder, where the translators lie as they do beside the client). An older
// project that holds its model inline as an editable mesh (three calibrated
// photos of a textured box) still loads and exports: the editor draws the
// mesh and the cameras, and orbit, pan and zoom change the view; File >
// Export writes OBJ (read back by assimp), FBX and DWG through the
// translators, and says why when there is nothing to write. A capture
// computed by the local batch program (engine stand-in), whose model is the
// compact mesh in its package, exports its textured model in every format.
#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/ExportWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportDialog.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "framework/CdnDataServer.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgObjModel.h"
#include "tools/CfcTools.h"
#include "framework/CdnTool.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace zp;

namespace {

using editor_window_fixture::HaveProgram;
using editor_window_fixture::ProgramOutput;

// A right-handed camera frame at `centre` whose optical axis (+z) points at
// the origin, world z up.
CdnMatrix33 LookAtOrigin(const CdnVect3<double>& centre) {
  auto unit = [](CdnVect3<double> v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return CdnVect3<double>(v.x / n, v.y / n, v.z / n);
  };
  auto cross = [](const CdnVect3<double>& a, const CdnVect3<double>& b) {
    return CdnVect3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  const CdnVect3<double> z = unit(CdnVect3<double>(-centre.x, -centre.y, -centre.z));
  const CdnVect3<double> x = unit(cross(z, CdnVect3<double>(0, 0, 1)));
  const CdnVect3<double> y = cross(z, x);
  return {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

// The flat colours of the box's two texture images.
const QRgb kWarm = qRgb(200, 40, 10), kCool = qRgb(20, 160, 220);

// Writes "<folder>/box.3dp" as the local batch program wrote a capture before
// it wrote the compact mesh:
// three 320 x 240 photos of one device, each calibrated on a circle of
// radius 4 around the origin, looking at it, and a unit box (six quads)
// centred on the origin as an editable mesh whose corners carry texture
// coordinates, three faces mapped to a warm texture and three to a cool one
// (PNG images in "<folder>/box_TX", as photo materials of the first two
// photos).
QString WriteBoxCapture(const QString& folder) {
  const QString project = folder + QStringLiteral("/box.3dp");
  CfcEditorKernel kernel(nullptr);
  std::int32_t device = -1;
  std::vector<CdnShot*> shots;
  for (int i = 0; i < 3; ++i) {
    const QString photo = folder + QStringLiteral("/photo%1.jpg").arg(i);
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(100 * i, 160, 200));
    EXPECT_TRUE(image.save(photo));
    const std::int32_t id = kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0);
    EXPECT_GE(id, 0);
    CdnShot* shot = kernel.Database()->GetShot(id);
    if (!shot) continue;
    shots.push_back(shot);
    const double angle = 2.0 * 3.14159265358979 * i / 3.0;
    CdnCamParam record;
    record.Init(0x11, 320, 240);
    record.position = CdnVect3<double>(4.0 * std::cos(angle), 4.0 * std::sin(angle), 1.0);
    record.rotation = LookAtOrigin(record.position);
    record.focal = 300.0;
    record.valid = true;
    shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), record);
  }
  auto* mesh = new CsgMesh;
  mesh->SetName(CdnString(u"box"));
  CdnTopoMesh& topo = mesh->GetTopoMesh();
  CdnTopoMeshAPI faces(&topo);
  std::vector<CdnVertex*> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(faces.AddVertex(i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<CdnFace*> made;
  for (const auto& q : quads) {
    CdnFace* face = faces.MakeFace({corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]]});
    EXPECT_NE(face, nullptr);
    if (!face) continue;
    made.push_back(face);
    CdnHalfEdge* h = face->firstHalfEdge;
    for (int side = 0; h && side < face->sideCount; ++side, h = h->next)
      for (int k = 0; k < 4; ++k)
        if (h->vertex == corners[q[k]]) {
          auto* uv = new CdnUV(CdnTopoVect(square[k][0], square[k][1], 1.0));
          topo.uvs.push_back(uv);
          h->SetUV(uv);
        }
    face->RebuildCornerUVs();
  }
  CdnDatabase& database = *kernel.Database();
  database.AddEntity(mesh, false);
  const QString textures = folder + QStringLiteral("/box_TX");
  QDir().mkpath(textures);
  CsgMaterialMgr manager(&database);
  for (int m = 0; m < 2 && m < int(shots.size()) && made.size() == 6; ++m) {
    const QString file = textures + QStringLiteral("/box_photo%1.png").arg(m);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(m == 0 ? kWarm : kCool);
    EXPECT_TRUE(image.save(file));
    auto* texture = new CsgFileTextureExtracted;
    texture->SetFileName(CdnString(file));
    CdnCollection<CdnShot*> source;
    source.Append(shots[std::size_t(m)]);
    texture->SetShots(source);
    texture->SetExported(true);
    database.AddEntity(texture, false);
    auto* material = new CsgTexturableColorMaterial;
    material->SetTexture(texture);
    material->SetName(CdnString(QStringLiteral("box_photo%1").arg(m)));
    material->SetFlag(FlagSaved, true);
    EXPECT_NE(database.AddMaterial(material, false), -1);
    const std::vector<CdnFace*> mapped(made.begin() + 3 * m, made.begin() + 3 * m + 3);
    const std::int32_t id = manager.CreateMappingGroupForFaces(mesh, material, mapped, CdnString());
    if (CsgMappingGroup* group = manager.GetMappingGroup(id)) group->SetMode(2);
  }
  database.SetUseTextureFolder(true);
  database.SetTextureFolder(CdnString(textures + QLatin1Char('/')));
  EXPECT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
  return project;
}

class CaptureProject : public ExportWindowTest {
protected:
  void SetUp() override {
    ExportWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Kept in the current folder after the run, with the view's pictures,
    // to be opened and looked at; one folder per suite, since the suites run
    // side by side in the same folder.
    folder = QDir::currentPath() + QStringLiteral("/capture-fixture-") +
             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    project = WriteBoxCapture(folder);
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    view = window->GetView();
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (handler) handler->NewProject(false);
    handler.reset();
    ExportWindowTest::TearDown();
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

  QImage Frame() {
    QImage frame = view->grabFramebuffer();
    return frame.convertToFormat(QImage::Format_RGB32);
  }
  // The frame once two frames in a row are alike (a camera move may still
  // be under way when the event returns); the last one after two seconds.
  QImage SettledFrame() {
    QImage last = Frame();
    for (int i = 0; i < 40; ++i) {
      QTest::qWait(50);
      QImage next = Frame();
      if (next == last) break;
      last = std::move(next);
    }
    return last;
  }
  // Pixels that differ by more than a grey level of 24 in some channel.
  static int Changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
            std::abs(qBlue(p) - qBlue(q)) > 24)
          ++n;
      }
    return n;
  }
  void Wheel(QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
    QTest::qWait(20);
  }
  // Opened as File > Open does; a capture without calibration points is
  // opened too (the handler then offers to compute them and answers false).
  bool Open() {
    handler->OpenProject(CdnString(project), false, false);
    return QTest::qWaitFor(
        [&] {
          CdnDatabase* db = window->GetKernel()->Database();
          return db && db->GetShotIterator().Count() == m_photos;
        },
        kHangGuardMs);
  }

  QString folder;
  QString project;
  int m_photos = 3;
  std::unique_ptr<CfcCommandHandler> handler;
  Cfc3DView* view = nullptr;
};

}  // namespace

TEST_F(CaptureProject, TheEditorDrawsTheMeshAndCamerasAndNavigationMovesThem) {
  const QImage empty = Frame();
  ASSERT_TRUE(Open());
  QTest::qWait(50);
  CfcEditorKernel* kernel = window->GetKernel();
  int calibrated = 0;
  for (CdnMapIterator<CdnEntity*> it = kernel->Database()->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current()); camera && camera->IsCalibrated()) ++calibrated;
  EXPECT_EQ(calibrated, 3);
  const QImage opened = Frame();
  const int pixels = opened.width() * opened.height();
  EXPECT_GT(Changed(empty, opened), pixels / 100) << "the project draws over the empty view";
  opened.save(folder + QStringLiteral("/opened.png"));

  // The view opens on the first calibrated photo; off it, the orbit, pan and
  // dolly tools, dragged across the view about the box, each change the
  // picture.
  view->LeaveShot();
  EXPECT_FALSE(view->IsOnShot());
  const QPoint centre(view->width() / 2, view->height() / 2);
  const struct {
    const char* name;
    std::function<std::unique_ptr<CfcCameraTool>()> make;
  } moves[] = {{"orbit", [] { return std::make_unique<CfcOrbitTool>(); }},
               {"pan", [] { return std::make_unique<CfcPanTool>(); }},
               {"dolly", [] { return std::make_unique<CfcDollyTool>(); }}};
  QImage before = Frame();
  for (const auto& move : moves) {
    std::unique_ptr<CfcCameraTool> tool = move.make();
    CfcCameraTool::s_pivot = CdnVect3<double>(0, 0, 0);
    const QPoint to = centre + QPoint(60, 30);
    CdnToolEvent press(view, kToolLeftButton, centre.x(), centre.y(), centre.x(), centre.y(), centre.x(), centre.y());
    tool->OnButtonDown(press);
    CdnToolEvent drag(view, kToolLeftButton, to.x(), to.y(), centre.x(), centre.y(), centre.x(), centre.y());
    tool->OnMouseDrag(drag);
    CdnToolEvent release(view, 0, to.x(), to.y(), centre.x(), centre.y(), to.x(), to.y());
    tool->OnButtonUp(release);
    const QImage after = Frame();
    EXPECT_GT(Changed(before, after), pixels / 200) << move.name;
    before = after;
  }

  // Zoomed out over the whole capture: hiding the mesh, then the cameras,
  // takes their pixels away.
  Wheel(centre, -6);
  const QImage overview = SettledFrame();
  overview.save(folder + QStringLiteral("/overview.png"));
  // The box hidden, then the display menu's "Cameras" switch off: each
  // takes pixels away.
  CsgMesh* box = nullptr;
  for (CdnMapIterator<CdnEntity*> it = kernel->Database()->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) box = mesh;
  ASSERT_NE(box, nullptr);
  box->SetShown(false);
  view->GetDrawContext()->MarkNeedsRebuild();
  const QImage noMesh = SettledFrame();
  box->SetShown(true);
  view->GetDrawContext()->MarkNeedsRebuild();
  // Zoomed out, the light box covers some thousand pixels of a light sky,
  // not all of them far from it in colour.
  EXPECT_GT(Changed(noMesh, overview), pixels / 1000) << "the mesh is drawn";
  CdnDataServer& server = window->GetKernel()->Server();
  server.ExecuteById(CsgKernel::kDrawCamerasItem);
  const QImage noCameras = Frame();
  server.ExecuteById(CsgKernel::kDrawCamerasItem);
  EXPECT_GT(Changed(noCameras, overview), 20) << "the camera frusta are drawn";
}

namespace {

// What one export through the command left: whether the dialog closed and
// the texts of the message boxes it showed.
struct ExportRun {
  bool closed = false;
  QStringList messages;
};

// The number after "<label>:" in the output of assimp info; -1 without one.
int InfoCount(const QString& info, const QString& label) {
  const QRegularExpressionMatch m =
      QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(":\\s+(\\d+)")).match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The LAS file's points as the independent reader gives them: one
// "X Y Z R G B" line each, after its header lines.
QStringList LasPointLines(const QString& las) {
#if defined(DN_NODE_EXECUTABLE) && defined(DN_LAS_NODE_DEPS)
  const std::string script = std::string(DN_SOURCE_DIR) + "/converters/tests/node/read-las.cjs";
  const QString out = QString::fromStdString(ProgramOutput("'" + std::string(DN_NODE_EXECUTABLE) + "' '" + script +
                                                           "' '" + DN_LAS_NODE_DEPS + "' '" + las.toStdString() + "'"));
  QStringList points;
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (!line.isEmpty() && !line[0].isLetter()) points << line;
  return points;
#else
  Q_UNUSED(las);
  return {};
#endif
}

// The faces of a drawing's subdivision meshes as the project's DWG reader
// counts them (its program from translators/dwg) and as the independent
// Node reader does; -1 when the reader is not there or refuses the drawing.
struct DwgFaces {
  int own = -1, node = -1;
};

DwgFaces CountDwgFaces(const QString& drawing) {
  DwgFaces counted;
#if defined(DN_DWG_MESH_COUNT)
  const QString own = QString::fromStdString(
      ProgramOutput("'" + std::string(DN_DWG_MESH_COUNT) + "' '" + drawing.toStdString() + "' 2>&1"));
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("meshes \\d+ faces (\\d+)")).match(own);
  if (m.hasMatch()) counted.own = m.captured(1).toInt();
#endif
#if defined(DN_NODE_EXECUTABLE) && defined(DN_DWG_NODE_SCRIPT) && defined(DN_DWG_NODE_DEPS)
  const QByteArray json = QByteArray::fromStdString(
      ProgramOutput("cd '" + QFileInfo(drawing).absolutePath().toStdString() + "' && '" + DN_NODE_EXECUTABLE + "' '" +
                    DN_DWG_NODE_SCRIPT + "' '" + DN_DWG_NODE_DEPS + "' '" + drawing.toStdString() + "'"));
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  if (root.contains(QStringLiteral("meshes"))) {
    counted.node = 0;
    // Each mesh's face list: a face's corner count, then its corners.
    for (const QJsonValue& mesh : root[QStringLiteral("meshes")].toArray()) {
      const QJsonArray faces = mesh[QStringLiteral("faces")].toArray();
      for (qsizetype k = 0; k < faces.size(); k += faces[k].toInt() + 1)
        ++counted.node;
    }
  }
#endif
  return counted;
}

}  // namespace

class CaptureExport : public CaptureProject {
protected:
  // File > Export Capture As (or, with command 100069, Export Selection
  // As), as the user goes: the command opens the dialog, the format is
  // picked in the list, the name is typed into the field and OK is clicked.
  // Message boxes are answered and kept.
  ExportRun ExportAs(const QString& extension, const QString& typed, std::int32_t command = 100067) {
    ExportRun run;
    EXPECT_TRUE(handler->IsCommandEnabled(command, -1));
    handler->ExecuteCommand(command, -1);
    auto* dialog = window->findChild<CfcExportDialog*>();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return run;
    EXPECT_TRUE(dialog->isVisible());
    int index = -1;
    for (int i = 0; i < dialog->m_pCOFormat->count(); ++i)
      if (dialog->m_pCOFormat->itemText(i).contains(QLatin1Char('(') + extension + QLatin1Char(')'))) index = i;
    EXPECT_GE(index, 0) << extension.toStdString() << " is listed";
    dialog->m_pCOFormat->setCurrentIndex(index);
    dialog->m_pLEPath->setFocus();
    dialog->m_pLEPath->selectAll();
    QTest::keyClicks(dialog->m_pLEPath, typed);
    EXPECT_EQ(dialog->m_pLEPath->text(), typed) << "the name field takes what is typed";
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        run.messages << box->text();
        box->accept();
      }
    });
    answer.start(20);
    QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    answer.stop();
    run.closed = !dialog->isVisible();
    if (!run.closed) dialog->reject();
    return run;
  }
};

// Export Capture As... starts on the first format listed (the translator
// description first by name) and offers the format chosen last, with its
// extension, at each later opening of the run, after Cancel as after OK.
TEST_F(CaptureExport, TheFormatChosenStaysForTheNextOpening) {
  ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/Dnml2Dwg.dnio")).isFile());
  ASSERT_TRUE(Open());
  const auto open = [this]() -> CfcExportDialog* {
    if (!handler->IsCommandEnabled(100067, -1)) return nullptr;
    handler->ExecuteCommand(100067, -1);
    auto* dialog = window->findChild<CfcExportDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
  };
  const auto index = [](const CfcExportDialog& dialog, const char* extension) {
    return dialog.m_pCOFormat->findText(QStringLiteral("(%1)").arg(QLatin1String(extension)), Qt::MatchEndsWith);
  };
  CfcExportDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->m_pCOFormat->currentIndex(), index(*dialog, "dwg"));
  EXPECT_EQ(dialog->m_pCOFormat->currentIndex(), 0);
  EXPECT_TRUE(dialog->m_pLEPath->text().endsWith(QStringLiteral(".dwg"))) << dialog->m_pLEPath->text().toStdString();
  ASSERT_GE(index(*dialog, "fbx"), 0);
  dialog->m_pCOFormat->setCurrentIndex(index(*dialog, "fbx"));
  QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->m_pCOFormat->currentIndex(), index(*dialog, "fbx"));
  EXPECT_TRUE(dialog->m_pLEPath->text().endsWith(QStringLiteral(".fbx"))) << dialog->m_pLEPath->text().toStdString();
  QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  const QString target = work.path() + QStringLiteral("/points");
  EXPECT_TRUE(ExportAs(QStringLiteral("las"), target).closed);
  ASSERT_TRUE(QFileInfo(target + QStringLiteral(".las")).isFile());
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->m_pCOFormat->currentIndex(), index(*dialog, "las"));
  EXPECT_TRUE(dialog->m_pLEPath->text().endsWith(QStringLiteral(".las"))) << dialog->m_pLEPath->text().toStdString();
  QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  // FBX written, its cameras switched off in the dialog, another project
  // opened in between (as File > Recent Projects opens it), then the first
  // again: the format chosen last and its changed feature are still offered.
  EXPECT_TRUE(ExportAs(QStringLiteral("fbx"), work.path() + QStringLiteral("/model")).closed);
  const CdnIOKernel& io = window->GetKernel()->Kernel().IO();
  const int fbx = io.selectedExportTarget;
  ASSERT_GE(fbx, 0);
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->m_pCBCam->isEnabled() && dialog->m_pCBCam->isChecked());
  dialog->m_pCBCam->click();
  EXPECT_EQ(io.ExportTargets()[fbx]->featureStates[1], 2) << "cameras disabled for FBX";
  QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  const QString first = project;
  const QString other = folder + QStringLiteral("/other");
  ASSERT_TRUE(QDir().mkpath(other));
  for (const QString& next : {WriteBoxCapture(other), first}) {
    ASSERT_TRUE(handler->OpenProject(CdnString(next), true, true)) << next.toStdString();
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_pCOFormat->currentIndex(), index(*dialog, "fbx")) << next.toStdString();
    EXPECT_TRUE(dialog->m_pLEPath->text().endsWith(QStringLiteral(".fbx"))) << dialog->m_pLEPath->text().toStdString();
    EXPECT_EQ(io.selectedExportTarget, fbx);
    EXPECT_EQ(io.ExportTargets()[fbx]->featureStates[1], 2);
    EXPECT_FALSE(dialog->m_pCBCam->isChecked());
    QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  }
}

// OBJ, FBX, LAS and DWG of the opened capture, each through the program that
// writes it, with the names typed into the dialog: the textured mesh with
// its materials and texture images in OBJ and FBX (read back by assimp), its
// points coloured from the textures in LAS (read back by an independent
// reader).
TEST_F(CaptureExport, WritesTheTexturedMeshInEveryFormat) {
  const QString programs = QCoreApplication::applicationDirPath();
  for (const char* description : {"/Dnml2Fbx.dnio", "/Dnml2Dwg.dnio"})
    ASSERT_TRUE(QFileInfo(programs + QLatin1String(description)).isFile()) << description;
  ASSERT_TRUE(Open());
  const QString out = work.path() + QStringLiteral("/out");
  QDir().mkpath(out);
  for (const char* extension : {"obj", "fbx", "las", "dwg"}) {
    const ExportRun run = ExportAs(QString::fromLatin1(extension), out + QStringLiteral("/typed"));
    EXPECT_TRUE(run.closed) << extension << ": " << run.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join(QLatin1Char('|')).toStdString();
    const QFileInfo file(out + QStringLiteral("/typed.") + QLatin1String(extension));
    EXPECT_TRUE(file.isFile() && file.size() > 0) << extension;
  }
  const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
  // The OBJ's material library and the two texture images beside it (the FBX
  // route copies the same images under the same names).
  EXPECT_TRUE(written.contains(QStringLiteral("typed_materials.mtl"))) << written.join(' ').toStdString();
  EXPECT_EQ(written.filter(QStringLiteral(".png")).size(), 2) << written.join(' ').toStdString();
  const QString mtl = [&] {
    QFile f(out + QStringLiteral("/typed_materials.mtl"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }();
  EXPECT_EQ(mtl.count(QStringLiteral("map_Kd ")), 2) << mtl.toStdString();

  if (HaveProgram("assimp")) {
    auto info = [&](const QString& name) {
      return QString::fromStdString(
          ProgramOutput("cd '" + out.toStdString() + "' && assimp info '" + name.toStdString() + "' 2>&1"));
    };
    // OBJ: the box's twelve triangles in one mesh per material, both
    // materials with their texture images.
    const QString obj = info(QStringLiteral("typed.obj"));
    EXPECT_EQ(InfoCount(obj, QStringLiteral("Faces")), 12) << obj.toStdString();
    EXPECT_EQ(InfoCount(obj, QStringLiteral("Meshes")), 2) << obj.toStdString();
    EXPECT_EQ(InfoCount(obj, QStringLiteral("Materials")), 2) << obj.toStdString();
    for (const QString& texture : written.filter(QStringLiteral(".png")))
      EXPECT_TRUE(obj.contains(QLatin1Char('\'') + texture + QLatin1Char('\''))) << texture.toStdString();
    // FBX: the same mesh, materials and texture images beside the three
    // cameras.
    const QString fbx = info(QStringLiteral("typed.fbx"));
    EXPECT_EQ(InfoCount(fbx, QStringLiteral("Faces")), 12) << fbx.toStdString();
    EXPECT_EQ(InfoCount(fbx, QStringLiteral("Meshes")), 2) << fbx.toStdString();
    EXPECT_EQ(InfoCount(fbx, QStringLiteral("Materials")), 2) << fbx.toStdString();
    EXPECT_EQ(InfoCount(fbx, QStringLiteral("Cameras")), 3) << fbx.toStdString();
    for (const QString& texture : written.filter(QStringLiteral(".png")))
      EXPECT_TRUE(fbx.contains(QLatin1Char('\'') + texture + QLatin1Char('\''))) << texture.toStdString();
    // Texture coordinates on every face, and textures that resolve from the
    // output folder, in both files as assimp writes them out again.
    for (const char* name : {"typed.obj", "typed.fbx"}) {
      const std::string check = "cd '" + out.toStdString() + "' && assimp export '" + name + "' check.obj >/dev/null";
      ASSERT_EQ(std::system(check.c_str()), 0) << name;
      QFile again(out + QStringLiteral("/check.obj"));
      ASSERT_TRUE(again.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(again.readAll());
      const int faces = text.count(QRegularExpression(QStringLiteral("(^|\\n)f\\s")));
      EXPECT_EQ(faces, 12) << name;
      EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(^|\\n)f\\s+\\d+/\\d+"))), faces) << name;
      QFile checkMtl(out + QStringLiteral("/check.mtl"));
      ASSERT_TRUE(checkMtl.open(QIODevice::ReadOnly));
      const QString maps = QString::fromUtf8(checkMtl.readAll());
      int resolved = 0;
      for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("map_Kd (\\S+)")).globalMatch(maps))
        resolved += QFileInfo(QDir(out).filePath(m.captured(1))).isFile() ? 1 : 0;
      EXPECT_EQ(resolved, 2) << name << "\n" << maps.toStdString();
    }
  }

  // An independent importer takes the OBJ with both images.
  if (HaveProgram("blender")) {
    const std::string script =
        "import bpy\n"
        "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
        "bpy.ops.wm.obj_import(filepath=r'" +
        (out + QStringLiteral("/typed.obj")).toStdString() +
        "')\n"
        "print('FACES', sum(len(o.data.polygons) for o in bpy.data.objects))\n"
        "print('UVS', all(len(o.data.uv_layers) == 1 for o in bpy.data.objects))\n"
        "print('IMAGES', sum(1 for i in bpy.data.images if i.size[0] == 64 and i.has_data))\n";
    const QString said =
        QString::fromStdString(ProgramOutput("blender -b --python-expr \"" + script + "\" 2>/dev/null"));
    EXPECT_TRUE(said.contains(QStringLiteral("FACES 12"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("UVS True"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("IMAGES 2"))) << said.toStdString();
  }

  // LAS: a point per triangle corner, each coloured like the texture of its
  // face (JPEG-coded on the way: within a few levels).
  const QStringList points = LasPointLines(out + QStringLiteral("/typed.las"));
#if defined(DN_NODE_EXECUTABLE) && defined(DN_LAS_NODE_DEPS)
  ASSERT_EQ(points.size(), 36);
  int warm = 0, cool = 0;
  for (const QString& line : points) {
    const QStringList v = line.split(QLatin1Char(' '));
    ASSERT_EQ(v.size(), 6) << line.toStdString();
    const int r = v[3].toInt(), g = v[4].toInt(), b = v[5].toInt();
    auto near = [&](QRgb c) {
      return std::abs(r - qRed(c)) <= 6 && std::abs(g - qGreen(c)) <= 6 && std::abs(b - qBlue(c)) <= 6;
    };
    warm += near(kWarm) ? 1 : 0;
    cool += near(kCool) ? 1 : 0;
  }
  EXPECT_EQ(warm, 18);
  EXPECT_EQ(cool, 18);
#endif

  QFile dwg(out + QStringLiteral("/typed.dwg"));
  ASSERT_TRUE(dwg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(dwg.read(4) == "AC10") << "a DWG drawing";
  // The box's six quads once, from the document's own mesh.
  const DwgFaces faces = CountDwgFaces(out + QStringLiteral("/typed.dwg"));
  EXPECT_EQ(faces.own, 6);
  EXPECT_EQ(faces.node, 6);

  // A bare name is written beside the project.
  const ExportRun bare = ExportAs(QStringLiteral("obj"), QStringLiteral("bare"));
  EXPECT_TRUE(bare.closed) << bare.messages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(QFileInfo(QFileInfo(project).absolutePath() + QStringLiteral("/bare.obj")).isFile());
}

// An export that cannot be written says why, writes nothing and leaves the
// dialog open; a format whose converter is missing is listed disabled, with
// the reason.
TEST_F(CaptureExport, AFailedExportSaysWhy) {
  ASSERT_TRUE(Open());
  const QString out = work.path() + QStringLiteral("/out");
  QDir().mkpath(out + QStringLiteral("/taken.obj"));
  QFile plain(out + QStringLiteral("/plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const struct {
    const char* name;
    QString typed;
    const char* reason;
  } cases[] = {
      {"missing folder", out + QStringLiteral("/no/such/box"), "does not exist"},
      {"a folder in the way", out + QStringLiteral("/taken"), "is a folder"},
      {"a file as the folder", out + QStringLiteral("/plain/box"), "is not a folder"},
  };
  for (const auto& c : cases) {
    const ExportRun run = ExportAs(QStringLiteral("obj"), c.typed);
    EXPECT_FALSE(run.closed) << c.name;
    ASSERT_EQ(run.messages.size(), 1) << c.name;
    EXPECT_TRUE(run.messages[0].contains(QLatin1String(c.reason))) << c.name << ": " << run.messages[0].toStdString();
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("plain")});

  // Without its converter, LAS is listed disabled and says why.
  CfcExportDialog::SetConvertersFolder(out);
  handler->ExecuteCommand(100067, -1);
  auto* dialog = window->findChild<CfcExportDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* model = qobject_cast<QStandardItemModel*>(dialog->m_pCOFormat->model());
  ASSERT_NE(model, nullptr);
  int las = -1;
  for (int i = 0; i < model->rowCount(); ++i)
    if (model->item(i)->text().contains(QStringLiteral("(las)"))) las = i;
  ASSERT_GE(las, 0);
  EXPECT_FALSE(model->item(las)->isEnabled());
  EXPECT_TRUE(model->item(las)->text().contains(QStringLiteral("MeshToPoints is not installed")))
      << model->item(las)->text().toStdString();
  dialog->grab().save(folder + QStringLiteral("/export-dialog.png"));
  dialog->reject();
}

// A project without a mesh: OBJ says so, writes nothing and stays open.
TEST_F(CaptureProject, ObjExportWithoutAMeshSaysWhy) {
  CfcExportDialog dialog(window->GetEditorContext());
  int obj = -1;
  for (int i = 0; i < dialog.m_pCOFormat->count(); ++i)
    if (dialog.m_pCOFormat->itemText(i).endsWith(QStringLiteral("(obj)"))) obj = i;
  ASSERT_GE(obj, 0);
  dialog.m_pCOFormat->setCurrentIndex(obj);
  const QString target = work.path() + QStringLiteral("/empty.obj");
  dialog.m_pLEPath->setText(target);
  dialog.show();
  QString text;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  dialog.accept();
  EXPECT_TRUE(text.contains(QStringLiteral("no mesh"))) << text.toStdString();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(QFileInfo::exists(target));
}

// The computed capture: four photos of the stand-in's textured bowl, its 50
// triangles in three photo-textured materials, as the compact mesh.
class ComputedCaptureExport : public CaptureExport {
protected:
  void SetUp() override {
    CaptureExport::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    QString why;
    project = computed_capture::MakeComputedCapture(QDir::currentPath() + QStringLiteral("/computed-fixture"),
                                                    QStringLiteral("Bowl"), 4, &why);
    ASSERT_FALSE(project.isEmpty()) << why.toStdString();
    m_photos = 4;
  }
  CsgCompactMesh* Mesh() const { return window->GetKernel()->Scene().GetCompactMesh(); }
};

TEST_F(ComputedCaptureExport, WritesTheCompactMeshTexturedInEveryFormat) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs));
  ASSERT_NE(Mesh(), nullptr);
  ASSERT_EQ(Mesh()->GetTriangleCount(), 50);
  for (CdnMapIterator<CdnEntity*> it = window->GetKernel()->Database()->GetEntityIterator(); !it.IsDone(); it.Next())
    EXPECT_EQ(dynamic_cast<CsgMesh*>(it.Current()), nullptr) << "no inline copy of the model";
  // Kept after the run, beside the capture, to be looked at.
  const QString out = QFileInfo(project).absolutePath() + QStringLiteral("/out");
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  for (const char* extension : {"obj", "fbx", "las", "dwg"}) {
    const ExportRun run = ExportAs(QString::fromLatin1(extension), out + QStringLiteral("/bowl"));
    EXPECT_TRUE(run.closed) << extension << ": " << run.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join(QLatin1Char('|')).toStdString();
    const QFileInfo file(out + QStringLiteral("/bowl.") + QLatin1String(extension));
    EXPECT_TRUE(file.isFile() && file.size() > 0) << extension;
  }
  // The OBJ's material library and the three photo textures beside it.
  const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
  const QStringList images = written.filter(QRegularExpression(QStringLiteral("\\.jpg$")));
  EXPECT_EQ(images.size(), 3) << written.join(' ').toStdString();
  EXPECT_EQ(written.filter(QRegularExpression(QStringLiteral("\\.mtl$"))).size(), 1) << written.join(' ').toStdString();

  if (HaveProgram("assimp")) {
    auto info = [&](const QString& name) {
      return QString::fromStdString(
          ProgramOutput("cd '" + out.toStdString() + "' && assimp info '" + name.toStdString() + "' 2>&1"));
    };
    // OBJ and FBX: the 50 triangles, a textured material per photo texture
    // with its image; the FBX also carries the four cameras.
    for (const char* name : {"bowl.obj", "bowl.fbx"}) {
      const QString said = info(QString::fromLatin1(name));
      EXPECT_EQ(InfoCount(said, QStringLiteral("Faces")), 50) << name << "\n" << said.toStdString();
      EXPECT_GE(InfoCount(said, QStringLiteral("Materials")), 3) << name << "\n" << said.toStdString();
      for (const QString& image : images)
        EXPECT_TRUE(said.contains(QLatin1Char('\'') + image + QLatin1Char('\'')))
            << name << ": " << image.toStdString();
    }
    EXPECT_EQ(InfoCount(info(QStringLiteral("bowl.fbx")), QStringLiteral("Cameras")), 4);
    // Texture coordinates on every face, as assimp writes the OBJ out again.
    const std::string check = "cd '" + out.toStdString() + "' && assimp export bowl.obj check.obj >/dev/null";
    ASSERT_EQ(std::system(check.c_str()), 0);
    QFile again(out + QStringLiteral("/check.obj"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(again.readAll());
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("(^|\\n)f\\s+\\d+/\\d+"))), 50);
  }

  // LAS: a point per triangle corner.
  const QStringList points = LasPointLines(out + QStringLiteral("/bowl.las"));
#if defined(DN_NODE_EXECUTABLE) && defined(DN_LAS_NODE_DEPS)
  EXPECT_EQ(points.size(), 150);
#endif

  QFile dwg(out + QStringLiteral("/bowl.dwg"));
  ASSERT_TRUE(dwg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(dwg.read(4) == "AC10") << "a DWG drawing";
  // The drawing holds the model, which the document names by reference: the
  // OBJ export's 50 triangles, as both readers count them.
  const DwgFaces faces = CountDwgFaces(out + QStringLiteral("/bowl.dwg"));
  EXPECT_EQ(faces.own, 50);
  EXPECT_EQ(faces.node, 50);
}

// File > Export Selection As of the cropped model: the drawing and the FBX
// file hold the selected triangles, as independent readers count them (the
// FBX file the selected camera too), and the model is whole again
// afterwards. A drawing of a selection that shows nothing is refused,
// saying why; what a translator warns of is shown once its file is written.
TEST_F(ComputedCaptureExport, ExportSelectionHoldsTheSelectedFacesOfTheCroppedModel) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs));
  ASSERT_NE(Mesh(), nullptr);
  ASSERT_EQ(Mesh()->GetTriangleCount(), 50);
  CsgObjModel& model = Mesh()->model;
  ASSERT_GE(model.groups.size(), 2u);
  // Cropped: four triangles of the first group deleted (the notice of a
  // first cut silenced).
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/MeshModifFirst"),
                                        false);
  model.groups[0]->selection = {0, 1, 2, 3};
  ASSERT_TRUE(Mesh()->DeleteSelectedTriangles());
  const int left = Mesh()->GetTriangleCount();
  ASSERT_EQ(left, 46);
  // Every third triangle of each group selected, and one camera.
  int selected = 0;
  for (const auto& group : model.groups)
    for (int t = 0; t < group->triangleCount; t += 3) {
      group->selection.insert(t);
      ++selected;
    }
  ASSERT_GT(selected, 0);
  ASSERT_LT(selected, left);
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<CdnEntity*> cameras;
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgCamera*>(it.Current())) cameras.push_back(it.Current());
  ASSERT_EQ(cameras.size(), 4u);
  window->GetKernel()->Kernel().SceneGraph().NewObjectsSelection({cameras[0]});

  const QString out = QFileInfo(project).absolutePath() + QStringLiteral("/selection");
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  for (const char* extension : {"dwg", "fbx"}) {
    const ExportRun run = ExportAs(QString::fromLatin1(extension), out + QStringLiteral("/part"), 100069);
    EXPECT_TRUE(run.closed) << extension << ": " << run.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join(QLatin1Char('|')).toStdString();
  }
  const DwgFaces faces = CountDwgFaces(out + QStringLiteral("/part.dwg"));
  EXPECT_EQ(faces.own, selected);
  EXPECT_EQ(faces.node, selected);
  if (HaveProgram("assimp")) {
    const QString info =
        QString::fromStdString(ProgramOutput("cd '" + out.toStdString() + "' && assimp info part.fbx 2>&1"));
    EXPECT_EQ(InfoCount(info, QStringLiteral("Faces")), selected) << info.toStdString();
    EXPECT_EQ(InfoCount(info, QStringLiteral("Cameras")), 1) << info.toStdString();
  }
  // The model and its selection as they were.
  EXPECT_EQ(Mesh()->GetTriangleCount(), left);
  EXPECT_EQ(Mesh()->GetSelectedTriangleCount(), selected);

  // Cameras alone make no drawing: said, the dialog stays, nothing written.
  Mesh()->ClearSelection();
  const ExportRun cameraOnly = ExportAs(QStringLiteral("dwg"), out + QStringLiteral("/cameras"), 100069);
  EXPECT_FALSE(cameraOnly.closed);
  ASSERT_EQ(cameraOnly.messages.size(), 1);
  EXPECT_TRUE(cameraOnly.messages[0].startsWith(QStringLiteral("Nothing of the selection goes into a drawing")))
      << cameraOnly.messages[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/cameras.dwg")));

  // A photo the computation did not place: the FBX translator leaves its
  // shot out and says so, in a box once the file is written.
  CdnShot* unplaced = db->GetShotIterator().Current();
  ASSERT_NE(unplaced, nullptr);
  ASSERT_TRUE(unplaced->GetCamera().SetValid(false, unplaced->GetFirstFrame()));
  const ExportRun scene = ExportAs(QStringLiteral("fbx"), out + QStringLiteral("/scene"));
  EXPECT_TRUE(scene.closed);
  ASSERT_EQ(scene.messages.size(), 1) << scene.messages.join(QLatin1Char('|')).toStdString();
  const QString target = out + QStringLiteral("/scene.fbx");
  EXPECT_TRUE(scene.messages[0].startsWith(target + QStringLiteral(" was written, with these warnings:\n")))
      << scene.messages[0].toStdString();
  EXPECT_TRUE(scene.messages[0].contains(QStringLiteral("Dnml2Fbx: ") + target + QStringLiteral(": warning: shot \"")))
      << scene.messages[0].toStdString();
  EXPECT_TRUE(scene.messages[0].contains(QStringLiteral("\": its camera is not computed; the shot is left out")))
      << scene.messages[0].toStdString();
  if (HaveProgram("assimp")) {
    const QString info =
        QString::fromStdString(ProgramOutput("cd '" + out.toStdString() + "' && assimp info scene.fbx 2>&1"));
    EXPECT_EQ(InfoCount(info, QStringLiteral("Faces")), left) << info.toStdString();
    EXPECT_EQ(InfoCount(info, QStringLiteral("Cameras")), 3) << info.toStdString();
  }
}
