// A computed capture as the user opens it (xvfb-run, from the test program's
// folder, where the translators lie as they do beside the client): a project
// file with three calibrated photos of a box and the box's mesh. The editor
// draws the mesh and the cameras, and orbit, pan and zoom change the view;
// File > Export writes OBJ (read back by assimp), FBX and DWG through the
// translators, and says why when there is nothing to write.
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/ExportWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportDialog.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "framework/CdnDataServer.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "tools/CfcTools.h"
#include "framework/CdnTool.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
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

// Writes "<folder>/box.3dp": three 320 x 240 photos of one device, each
// calibrated on a circle of radius 4 around the origin, looking at it, and
// an editable unit box (six quads) centred on the origin.
QString WriteBoxCapture(const QString& folder) {
  const QString project = folder + QStringLiteral("/box.3dp");
  CfcEditorKernel kernel(nullptr);
  std::int32_t device = -1;
  for (int i = 0; i < 3; ++i) {
    const QString photo = folder + QStringLiteral("/photo%1.jpg").arg(i);
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(100 * i, 160, 200));
    EXPECT_TRUE(image.save(photo));
    const std::int32_t id = kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0);
    EXPECT_GE(id, 0);
    CdnShot* shot = kernel.Database()->GetShot(id);
    if (!shot) continue;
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
  mesh->SetName(CdnString(u"Box"));
  CdnTopoMeshAPI faces(&mesh->GetTopoMesh());
  std::vector<CdnVertex*> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back(new CdnVertex(i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads)
    faces.MakeFace({corners[q[0]], corners[q[1]], corners[q[2]], corners[q[3]]});
  kernel.Database()->AddEntity(mesh, false);
  EXPECT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
  return project;
}

class CaptureProject : public ExportWindowTest {
protected:
  void SetUp() override {
    ExportWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Kept in the current folder after the run, with the view's pictures,
    // to be opened and looked at.
    const QString folder = QDir::currentPath() + QStringLiteral("/capture-fixture");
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
    QTest::qWait(50);
    CdnDatabase* db = window->GetKernel()->Database();
    return db && db->GetShotIterator().Count() == 3;
  }

  QString project;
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
  opened.save(QDir::currentPath() + QStringLiteral("/capture-fixture/opened.png"));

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
  Frame();
  const QImage overview = Frame();
  overview.save(QDir::currentPath() + QStringLiteral("/capture-fixture/overview.png"));
  // The box hidden, then the display menu's "Cameras" switch off: each
  // takes pixels away.
  CsgMesh* box = nullptr;
  for (CdnMapIterator<CdnEntity*> it = kernel->Database()->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) box = mesh;
  ASSERT_NE(box, nullptr);
  box->SetShown(false);
  view->GetDrawContext()->MarkNeedsRebuild();
  const QImage noMesh = Frame();
  box->SetShown(true);
  view->GetDrawContext()->MarkNeedsRebuild();
  EXPECT_GT(Changed(noMesh, overview), pixels / 200) << "the mesh is drawn";
  CdnDataServer& server = window->GetKernel()->Server();
  server.ExecuteById(CsgKernel::kDrawCamerasItem);
  const QImage noCameras = Frame();
  server.ExecuteById(CsgKernel::kDrawCamerasItem);
  EXPECT_GT(Changed(noCameras, overview), 20) << "the camera frusta are drawn";
}

// OBJ, FBX and DWG of the opened capture, each through the program that
// writes it; assimp reads the OBJ back with the box's faces.
TEST_F(CaptureProject, ExportWritesObjFbxAndDwgOfTheOpenedCapture) {
  const QString programs = QCoreApplication::applicationDirPath();
  for (const char* description : {"/Dnml2Fbx.dnio", "/Dnml2Dwg.dnio"})
    ASSERT_TRUE(QFileInfo(programs + QLatin1String(description)).isFile()) << description;
  ASSERT_TRUE(Open());
  CfcExportDialog dialog(window->GetEditorContext());
  auto formatIndex = [&](const QString& extension) {
    for (int i = 0; i < dialog.m_pCOFormat->count(); ++i)
      if (dialog.m_pCOFormat->itemText(i).endsWith(QLatin1Char('(') + extension + QLatin1Char(')'))) return i;
    return -1;
  };
  const QString out = work.path() + QStringLiteral("/out");
  QDir().mkpath(out);
  for (const char* extension : {"obj", "fbx", "dwg"}) {
    const QString ext = QString::fromLatin1(extension);
    dialog.InitFromProject();
    const int index = formatIndex(ext);
    ASSERT_GE(index, 0) << extension << " is offered";
    dialog.m_pCOFormat->setCurrentIndex(index);
    const QString target = out + QStringLiteral("/box.") + ext;
    dialog.m_pLEPath->setText(target);
    dialog.show();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible()) << extension;
    EXPECT_TRUE(QFileInfo(target).isFile() && QFileInfo(target).size() > 0) << extension;
  }
  if (HaveProgram("assimp")) {
    const QString info =
        QString::fromStdString(ProgramOutput("assimp info '" + (out + QStringLiteral("/box.obj")).toStdString() + "'"));
    // Six quads, fanned into twelve triangles.
    const QRegularExpressionMatch faces = QRegularExpression(QStringLiteral("Faces:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(faces.hasMatch()) << info.toStdString();
    EXPECT_EQ(faces.captured(1).toInt(), 12) << info.toStdString();
  }
  QFile dwg(out + QStringLiteral("/box.dwg"));
  ASSERT_TRUE(dwg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(dwg.read(4) == "AC10") << "a DWG drawing";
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
