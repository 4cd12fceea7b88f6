// A capture computed by the local batch program (engine stand-in), opened in
// the editor window as the user opens it, and cropped through the window
// (xvfb-run): Select Faces, then a click, a rectangle and a lasso select
// triangles of its compact mesh; Edit > Delete, the view's context menu and
// the Delete key remove them; the save keeps the cut in a new mesh package
// and the reopened project shows it. Project Information counts the faces,
// the mesh button names the quality and the new-mesh request warns of the
// edits.
#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/NullCommandWizard.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcMeshPackage.h"
#include "commands/CfcProjectInfoDlg.h"
#include "commands/CfcSilenceableQuestion.h"
#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnImageServices.h"
#include "framework/qt/CdnQToolButton.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcStrokeTool.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace zp;

namespace {

using editor_window_fixture::HaveProgram;
using editor_window_fixture::ProgramOutput;
using Vec = CdnVect3<double>;

// One triangle of the mesh as the view shows it: its corners in widget
// coordinates (y down) and whether all of them lie in front of the camera.
struct ScreenTriangle {
  QPointF corner[3];
  bool front = false;
  QPointF Centre() const { return (corner[0] + corner[1] + corner[2]) / 3.0; }
};

// The project file's text (a gzip-compressed UTF-16 document), read with
// gzip.
QString ProjectText(const QString& path) {
  QProcess gzip;
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
  if (!gzip.waitForFinished(kHangGuardMs)) return QString();
  const QByteArray bytes = gzip.readAllStandardOutput();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The key of the mesh package that the compact mesh names: its CMESH
// element's cross-reference id, when a mesh cross-reference has that id and
// its file is named by it.
QString PackageKey(const QString& project) {
  const QString text = ProjectText(project);
  const QRegularExpressionMatch mesh = QRegularExpression(QStringLiteral("<CMESH xrefid=\"([0-9a-f]+)\"")).match(text);
  if (!mesh.hasMatch()) return QString();
  const QString key = mesh.captured(1);
  const QString xref = QStringLiteral("<XREF url=\"[^\"]*/") + key + QStringLiteral("\" t=\"mesh\" id=\"") + key;
  return text.contains(QRegularExpression(xref)) ? key : QString();
}

// A capture wizard that notes whether the draft-mesh notice, when the
// opening asks for it, finds the compact mesh with its triangles (the
// wizard shows the notice only then).
class DraftNoticeWizard : public NullCommandWizard {
public:
  void ShowDraftMeshNotice() override {
    CfcApp* window = GetMainWindow();
    CsgCompactMesh* mesh = window ? window->GetKernel()->Scene().GetCompactMesh() : nullptr;
    notices.push_back(mesh && mesh->IsDraft() && mesh->GetTriangleCount() > 0);
  }
  std::vector<bool> notices;
};

class ComputedCapture : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    TestApp();
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/DraftMesh"), true);
    // The first cut's notice is shown, whatever a test before silenced.
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/MeshModifFirst"),
                                          true);
    // The handler first, as the program builds it: the window's menus take
    // it as their target.
    m_handler = std::make_unique<CfcCommandHandler>();
    CdnImageServices::Install(&m_images);
    IfcCommandWizard::Register(&m_wizard);
    EditorWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Kept in the current folder after the run, with the view's pictures.
    m_folder = QDir::currentPath() + QStringLiteral("/computed-capture");
    QDir(m_folder).removeRecursively();
    QString why;
    m_project = computed_capture::MakeComputedCapture(m_folder, QStringLiteral("Bowl"), 4, &why);
    ASSERT_FALSE(m_project.isEmpty()) << why.toStdString();
    m_view = window->GetView();
    ASSERT_NE(m_view, nullptr);
    m_controller = dynamic_cast<CfcToolController*>(window->GetEditorTools()->GetController());
    ASSERT_NE(m_controller, nullptr);
    m_modals.Start();
  }
  void TearDown() override {
    m_modals.Stop();
    EXPECT_TRUE(m_modals.noted.isEmpty()) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
    CfcViewMenu::SetExecHook({});
    SetQuestionRunner(nullptr);
    if (m_handler) m_handler->NewProject(false);
    EditorWindowTest::TearDown();
    if (IfcCommandWizard::Get() == &m_wizard) IfcCommandWizard::Register(nullptr);
    m_handler.reset();
    CdnImageServices::Install(nullptr);
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

  CsgCompactMesh* Mesh() const { return window->GetKernel()->Scene().GetCompactMesh(); }

  // Opened as File > Open does; true once the compact mesh has triangles.
  bool Open() {
    m_handler->OpenProject(CdnString(m_project), false, false);
    const bool loaded = QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs);
    QTest::qWait(50);
    return loaded;
  }

  static QMenu* Sub(QMenu* menu, const QString& text) {
    QAction* action = MenuEntry(menu, text);
    return action ? action->menu() : nullptr;
  }

  // The mesh's triangles group by group, in the view's widget coordinates.
  std::vector<std::vector<ScreenTriangle>> ScreenTriangles() {
    std::vector<std::vector<ScreenTriangle>> out;
    CsgCompactMesh* mesh = Mesh();
    CsgDrawContext* ctx = m_view->GetDrawContext();
    CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
    if (!mesh || !camera) return out;
    const Vec P = camera->PointToWorld({0, 0, 0});
    const Vec V = camera->DirectionToWorld({0, 0, -1});
    const int height = ctx->GetViewportHeight();
    for (const auto& group : mesh->model.groups) {
      std::vector<ScreenTriangle>& triangles = out.emplace_back();
      for (int t = 0; t < group->triangleCount; ++t) {
        ScreenTriangle s;
        s.front = true;
        for (int k = 0; k < 3; ++k) {
          const float* v = &mesh->model.vertices[std::size_t(group->triangles[std::size_t(t) * 3 + k]) * 3];
          const Vec w = mesh->PointToWorld(Vec(v[0], v[1], v[2]));
          const double h[4] = {w.x, w.y, w.z, 1.0};
          const CdnVect2<double> at = ctx->WorldToViewport(h);
          s.corner[k] = QPointF(at.x, height - at.y);
          const Vec d = w - P;
          s.front = s.front && d.x * V.x + d.y * V.y + d.z * V.z > 0;
        }
        triangles.push_back(s);
      }
    }
    return out;
  }
  std::vector<std::set<std::int32_t>> Selection() const {
    std::vector<std::set<std::int32_t>> out;
    for (const auto& group : Mesh()->model.groups)
      out.push_back(group->selection);
    return out;
  }
  // The part of the view the mesh covers (widget coordinates).
  QRectF MeshRect() {
    QRectF box;
    for (const auto& group : ScreenTriangles())
      for (const ScreenTriangle& t : group)
        for (const QPointF& p : t.corner)
          box = box.isNull() ? QRectF(p, QSizeF(1e-6, 1e-6)) : box.united(QRectF(p, QSizeF(1e-6, 1e-6)));
    return box;
  }
  void Drag(const std::vector<QPoint>& path) {
    MouseMove(m_view, path.front());
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) {
      QMouseEvent move(QEvent::MouseMove, QPointF(path[i]), QPointF(m_view->mapToGlobal(path[i])), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(m_view, &move);
      QTest::qWait(5);
    }
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, path.back());
    QTest::qWait(30);
  }
  void Shot(const QString& name) {
    m_view->grabFramebuffer().save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  std::unique_ptr<CfcCommandHandler> m_handler;
  // The first cut of the mesh is announced once.
  editor_window_fixture::ModalWatch m_modals{[this](QDialog* dialog) {
    if (dialog->windowTitle() != QStringLiteral("Mesh Editing")) return false;
    ++m_meshEditingNotices;
    if (m_meshEditingShown) m_meshEditingShown();
    dialog->accept();
    return true;
  }};
  int m_meshEditingNotices = 0;
  // Called while the first cut's notice is up, before it is answered.
  std::function<void()> m_meshEditingShown;
  DraftNoticeWizard m_wizard;
  CdnImagingServices m_images;
  QString m_folder, m_project;
  Cfc3DView* m_view = nullptr;
  CfcToolController* m_controller = nullptr;
};

int Count(const std::vector<std::set<std::int32_t>>& selection) {
  int n = 0;
  for (const auto& s : selection)
    n += int(s.size());
  return n;
}

// The keys of the questions asked, each declined.
QStringList g_questions;
int RecordQuestion(const CfcQuestion& question, bool*) {
  g_questions << question.key;
  return 0;
}

}  // namespace

// The editor closed from its frame while a capture is opening (the open
// lets the window system's events through): the close waits for the open's
// end, asks nothing about changes nobody made, and is not lost.
TEST_F(ComputedCapture, ACloseAskedWhileTheCaptureOpensClosesTheEditorOnceItHasOpened) {
  bool asked = false;
  QTimer::singleShot(0, window.get(), [&] {
    asked = true;
    window->close();
  });
  EXPECT_TRUE(m_handler->OpenProject(CdnString(m_project), false, false));
  ASSERT_TRUE(asked) << "the open let no event through";
  EXPECT_TRUE(window->isVisible()) << "the editor closed under the open";
  ASSERT_NE(Mesh(), nullptr);
  EXPECT_EQ(Mesh()->GetTriangleCount(), 50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kHangGuardMs)) << "the close was lost";
}

TEST_F(ComputedCapture, FacesAreSelectedDeletedSavedAndReopened) {
  ASSERT_TRUE(Open()) << "the computed model opens as the compact mesh";
  const int total = Mesh()->GetTriangleCount();
  EXPECT_EQ(total, 50);
  EXPECT_EQ(Mesh()->GetQuality(), 0);
  EXPECT_EQ(m_wizard.notices, std::vector<bool>{true}) << "the draft-mesh notice finds the draft mesh";
  const QString firstKey = PackageKey(m_project);
  ASSERT_FALSE(firstKey.isEmpty()) << ProjectText(m_project).left(2000).toStdString();
  QStringList firstFiles;
  {
    QString unpacked;
    ASSERT_TRUE(ExtractMeshPackage(m_folder + QStringLiteral("/Bowl/") + firstKey, unpacked));
    firstFiles = QDir(unpacked).entryList(QDir::Files, QDir::Name);
  }
  EXPECT_EQ(firstFiles,
            (QStringList{QStringLiteral("tex.obj"), QStringLiteral("tex_tex.mtl"), QStringLiteral("tex_tex0.jpg"),
                         QStringLiteral("tex_tex1.jpg"), QStringLiteral("tex_tex2.jpg")}));

  // The mesh button names the quality.
  CfcMenuBar* bar = window->findChild<CfcMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetGenerateButton(), nullptr);
  EXPECT_EQ(bar->GetGenerateButton()->toolTip(), QStringLiteral("Generate Mesh\nCurrent Quality: Draft"));

  // Help > Project Information: the model's faces, no point count.
  QString faces;
  bool pointsShown = true;
  m_modals.answer = [&](QDialog* modal) {
    auto* dialog = qobject_cast<CfcProjectInfoDlg*>(modal);
    if (!dialog) return false;
    faces = dialog->ui.label_7->text() + QLatin1Char(' ') + dialog->ui.m_pLaNumberOfFaces->text();
    pointsShown = dialog->ui.label->isVisibleTo(dialog) || dialog->ui.m_pLaNumberOfAuto->isVisibleTo(dialog);
    dialog->grab().save(m_folder + QStringLiteral("/project-information.png"));
    dialog->accept();
    return true;
  };
  ASSERT_TRUE(MenuEntryEnabled(window->GetHelpMenu(), QStringLiteral("Project Information"), true));
  EXPECT_EQ(faces, QStringLiteral("Computed Faces : 50"));
  EXPECT_FALSE(pointsShown) << "Computed 3D Points is hidden";
  m_modals.answer = nullptr;

  // Edit > Selection Filter > Select Faces, and the select tool.
  ASSERT_TRUE(MenuEntryEnabled(Sub(window->GetEditMenu(), QStringLiteral("Selection Filter")),
                               QStringLiteral("Select Faces"), true));
  EXPECT_EQ(m_view->GetDrawContext()->GetSelectionMode(), 8);
  ASSERT_TRUE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Rectangular Selection"), true));
  // Off the photo (the opened capture flies from its first photo to the
  // bird's eye view), the whole capture in view: View > Fit to View.
  EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
  Shot(QStringLiteral("opened"));
  EXPECT_FALSE(m_view->IsOnShot());
  ASSERT_TRUE(MenuEntryEnabled(window->GetViewMenuBar(), QStringLiteral("Fit to View"), true));
  EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  EXPECT_NE(dynamic_cast<CfcSelectTool*>(m_controller->GetSelectedTool()), nullptr);
  // Then closer, the mesh filling the view.
  CdnBox3D box;
  Mesh()->ComputeBoundingBox(box);
  m_view->FrameBox(box, false);
  m_view->Refresh();
  QTest::qWait(50);
  Shot(QStringLiteral("framed"));
  const QRectF area = MeshRect();
  ASSERT_GT(area.width(), 40) << "the mesh is in view";
  ASSERT_GT(area.height(), 40) << "the mesh is in view";
  EXPECT_FALSE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Delete"), false)) << "nothing selected";

  // A click on a triangle's centre selects it: the nearest triangle under the
  // point in each group, so at least that one.
  std::vector<std::vector<ScreenTriangle>> screen = ScreenTriangles();
  int group = -1, triangle = -1;
  double bestArea = 0;
  for (std::size_t g = 0; g < screen.size(); ++g)
    for (std::size_t t = 0; t < screen[g].size(); ++t) {
      const ScreenTriangle& s = screen[g][t];
      const QPointF a = s.corner[1] - s.corner[0], b = s.corner[2] - s.corner[0];
      const double size = std::abs(a.x() * b.y() - a.y() * b.x()) / 2;
      if (s.front && size > bestArea) bestArea = size, group = int(g), triangle = int(t);
    }
  ASSERT_GE(group, 0);
  const QPoint click = screen[std::size_t(group)][std::size_t(triangle)].Centre().toPoint();
  QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, click);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Selection()) >= 1; }, kHangGuardMs));
  std::vector<std::set<std::int32_t>> selected = Selection();
  EXPECT_GE(Count(selected), 1);
  EXPECT_LE(Count(selected), int(selected.size())) << "one triangle per group at most";
  EXPECT_EQ(selected[std::size_t(group)].count(triangle) + selected[std::size_t(group)].size(), 2u)
      << "the clicked triangle is the one of its group";
  Shot(QStringLiteral("clicked"));

  // Edit > Delete removes it.
  ASSERT_TRUE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Delete"), true));
  int left = total - Count(selected);
  EXPECT_EQ(Mesh()->GetTriangleCount(), left);
  EXPECT_EQ(Count(Selection()), 0);
  EXPECT_FALSE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Delete"), false));
  EXPECT_EQ(m_meshEditingNotices, 1) << "the first cut is announced";

  // A rectangle over the left third of the mesh: every triangle whose
  // corners all lie in it is selected, none whose corners all lie right of
  // it (with a pixel of slack for rounding).
  screen = ScreenTriangles();
  const QRect rect(QPoint(int(area.left()) - 5, int(area.top()) - 5),
                   QPoint(int(area.left() + area.width() / 3), int(area.bottom()) + 5));
  Drag({rect.topLeft(), rect.center(), rect.bottomRight()});
  selected = Selection();
  Shot(QStringLiteral("rectangle"));
  int inside = 0;
  for (std::size_t g = 0; g < screen.size(); ++g)
    for (std::size_t t = 0; t < screen[g].size(); ++t) {
      const ScreenTriangle& s = screen[g][t];
      bool allIn = s.front, allRight = true;
      for (const QPointF& p : s.corner) {
        allIn = allIn && rect.adjusted(1, 1, -1, -1).contains(p.toPoint());
        allRight = allRight && p.x() > rect.right() + 1;
      }
      if (allIn) {
        ++inside;
        EXPECT_TRUE(selected[g].count(std::int32_t(t))) << g << "/" << t;
      }
      if (allRight) { EXPECT_FALSE(selected[g].count(std::int32_t(t))) << g << "/" << t; }
    }
  EXPECT_GT(inside, 0);
  const int inRect = Count(selected);
  EXPECT_LT(inRect, left);

  // The view's context menu: Delete enabled, and it removes them.
  bool contextDelete = false;
  CfcViewMenu::SetExecHook([&](QMenu* menu, const QPoint&) {
    if (QAction* del = MenuEntry(menu, QStringLiteral("Delete")); del && del->isEnabled()) {
      contextDelete = true;
      del->trigger();
    }
  });
  const QPoint inView = rect.center() + QPoint(int(area.width() / 2), 0);
  QTest::mouseClick(m_view, Qt::RightButton, Qt::NoModifier, inView);
  EXPECT_TRUE(QTest::qWaitFor([&] { return contextDelete; }, kHangGuardMs));
  CfcViewMenu::SetExecHook({});
  EXPECT_TRUE(contextDelete);
  left -= inRect;
  EXPECT_EQ(Mesh()->GetTriangleCount(), left);

  // Edit > Lasso Selection: a stroke around the right part of the mesh
  // selects the triangles with a corner inside it.
  ASSERT_TRUE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Lasso Selection"), true));
  EXPECT_NE(dynamic_cast<CfcStrokeTool*>(m_controller->GetSelectedTool()), nullptr);
  screen = ScreenTriangles();
  const QPointF c(area.right() - area.width() / 5, area.center().y());
  const double r = std::min(area.width(), area.height()) / 4;
  std::vector<QPoint> lasso;
  for (int i = 0; i <= 24; ++i) {
    const double a = 2 * 3.14159265358979 * i / 24;
    lasso.push_back((c + QPointF(r * std::cos(a), r * std::sin(a))).toPoint());
  }
  Drag(lasso);
  selected = Selection();
  Shot(QStringLiteral("lasso"));
  // A triangle with a corner well inside the stroke is selected, one with
  // every corner well outside it is not (the stroke is a 24-gon inscribed in
  // the circle: a tenth of the radius covers its edges and the rounding).
  int strokeInside = 0;
  for (std::size_t g = 0; g < screen.size(); ++g)
    for (std::size_t t = 0; t < screen[g].size(); ++t) {
      const ScreenTriangle& s = screen[g][t];
      bool cornerIn = false, allOut = true;
      for (const QPointF& p : s.corner) {
        const double d = std::hypot(p.x() - c.x(), p.y() - c.y());
        cornerIn = cornerIn || d < 0.9 * r;
        allOut = allOut && d > 1.1 * r;
      }
      if (s.front && cornerIn) {
        ++strokeInside;
        EXPECT_TRUE(selected[g].count(std::int32_t(t))) << g << "/" << t;
      }
      if (allOut) { EXPECT_FALSE(selected[g].count(std::int32_t(t))) << g << "/" << t; }
    }
  EXPECT_GT(strokeInside, 0);
  const int inLasso = Count(selected);
  EXPECT_LT(inLasso, left);

  // The Delete key removes them.
  // Made the active window at once, not waiting for the display server.
  QApplication::setActiveWindow(window.get());
  EXPECT_EQ(QApplication::activeWindow(), window.get());
  m_view->setFocus();
  QTest::keyClick(m_view, Qt::Key_Delete);
  left -= inLasso;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Mesh()->GetTriangleCount() == left; }, kHangGuardMs))
      << Mesh()->GetTriangleCount() << " triangles, not " << left;
  Shot(QStringLiteral("cropped"));

  // The new-mesh request warns that the edits may be lost.
  g_questions.clear();
  SetQuestionRunner(RecordQuestion);
  m_handler->RequestNewMesh();
  SetQuestionRunner(nullptr);
  EXPECT_EQ(g_questions, QStringList{QStringLiteral("looseMeshModif")});

  // File > Save, in place: a new package under a new key holds the cut.
  ASSERT_TRUE(MenuEntryEnabled(window->GetFileMenu(), QStringLiteral("Save"), true));
  const QString key = PackageKey(m_project);
  EXPECT_FALSE(key.isEmpty());
  EXPECT_NE(key, firstKey);
  const QString package = m_folder + QStringLiteral("/Bowl/") + key;
  ASSERT_TRUE(QFileInfo(package).isFile()) << package.toStdString();
  EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/Bowl/") + firstKey)) << "the replaced package is gone";
  const QString saved = ProjectText(m_project);
  EXPECT_EQ(saved.count(QStringLiteral("<CMESH ")), 1);
  EXPECT_EQ(saved.count(QStringLiteral("<MESH")), 0) << "no inline copy of the model";
  // The package holds the same files as the one the batch program wrote:
  // packing again keeps their names.
  const auto packed = [](const QString& file) {
    QString unpacked;
    EXPECT_TRUE(ExtractMeshPackage(file, unpacked)) << file.toStdString();
    return QDir(unpacked).entryList(QDir::Files, QDir::Name);
  };
  EXPECT_EQ(packed(package), firstFiles);
  QString extracted;
  ASSERT_TRUE(ExtractMeshPackage(package, extracted));
  if (HaveProgram("assimp")) {
    const QString info =
        QString::fromStdString(ProgramOutput("cd '" + extracted.toStdString() + "' && assimp info tex.obj 2>&1"));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Faces:\\s+(\\d+)")).match(info);
    EXPECT_TRUE(m.hasMatch() && m.captured(1).toInt() == left) << info.toStdString();
  }

  // Closed and opened again: the cut is kept.
  m_handler->NewProject(false);
  EXPECT_EQ(Mesh(), nullptr);
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mesh()->GetTriangleCount(), left);
  Shot(QStringLiteral("reopened"));
}

// The first cut's notice comes up over the view, which goes on drawing the
// cut model behind it: the view drawn while the box is up shows the mesh's
// remaining triangles as the view drawn before the cut did.
TEST_F(ComputedCapture, TheMeshIsDrawnWhileTheFirstCutsNoticeIsUp) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(MenuEntryEnabled(Sub(window->GetEditMenu(), QStringLiteral("Selection Filter")),
                               QStringLiteral("Select Faces"), true));
  ASSERT_TRUE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Rectangular Selection"), true));
  ASSERT_TRUE(MenuEntryEnabled(window->GetViewMenuBar(), QStringLiteral("Photo Lock"), true));
  ASSERT_TRUE(MenuEntryEnabled(window->GetViewMenuBar(), QStringLiteral("Fit to View"), true));
  EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
  CdnBox3D box;
  Mesh()->ComputeBoundingBox(box);
  m_view->FrameBox(box, false);
  m_view->Refresh();
  QTest::qWait(50);
  const QImage before = m_view->grabFramebuffer();
  before.save(m_folder + QStringLiteral("/before-the-cut.png"));

  // The largest triangle in front selected by a click on its centre, then
  // Edit > Delete.
  const std::vector<std::vector<ScreenTriangle>> screen = ScreenTriangles();
  std::size_t group = 0, triangle = 0;
  double bestArea = 0;
  for (std::size_t g = 0; g < screen.size(); ++g)
    for (std::size_t t = 0; t < screen[g].size(); ++t) {
      const ScreenTriangle& s = screen[g][t];
      const QPointF a = s.corner[1] - s.corner[0], b = s.corner[2] - s.corner[0];
      const double size = std::abs(a.x() * b.y() - a.y() * b.x()) / 2;
      if (s.front && size > bestArea) bestArea = size, group = g, triangle = t;
    }
  ASSERT_GT(bestArea, 0);
  QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, screen[group][triangle].Centre().toPoint());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Selection()) >= 1; }, kHangGuardMs));
  ASSERT_EQ(Count(Selection()), 1);
  QImage during;
  m_meshEditingShown = [&] { during = m_view->grabFramebuffer(); };
  ASSERT_TRUE(MenuEntryEnabled(window->GetEditMenu(), QStringLiteral("Delete"), true));
  m_meshEditingShown = nullptr;
  EXPECT_EQ(m_meshEditingNotices, 1);
  ASSERT_FALSE(during.isNull()) << "the view was drawn while the notice was up";
  during.save(m_folder + QStringLiteral("/drawn-behind-the-notice.png"));

  // Inside every other triangle in front (a point a third of the way from
  // its centre to each corner), the view behind the box shows what it
  // showed before the cut.
  const auto same = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
  };
  const QRect inside = before.rect().adjusted(2, 2, -2, -2);
  int points = 0, kept = 0;
  for (std::size_t g = 0; g < screen.size(); ++g)
    for (std::size_t t = 0; t < screen[g].size(); ++t) {
      const ScreenTriangle& s = screen[g][t];
      if (!s.front || (g == group && t == triangle)) continue;
      for (const QPointF& corner : s.corner) {
        const QPoint p = (s.Centre() + (corner - s.Centre()) / 3.0).toPoint();
        if (!inside.contains(p)) continue;
        ++points;
        if (same(during.pixel(p), before.pixel(p))) ++kept;
      }
    }
  ASSERT_GT(points, 30) << "the mesh is in view";
  EXPECT_GT(kept, points * 8 / 10) << kept << " of " << points << " points of the mesh drawn behind the box";
}
