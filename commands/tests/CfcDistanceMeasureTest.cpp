// A distance measure on the model, made as a user makes one in the editor
// window (xvfb-run): the model (a textured dome, read as the program reads
// the model beside a project), the menu bar's create button > Create
// Distance Measure, then two clicks on the model. Both ends snap onto the model under
// the clicks, the ruler goes to the scene, its label shows the distance in
// the chosen unit and Project Information counts it.
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/NullCommandWizard.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcProjectInfoDlg.h"
#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnGLSymbols.h"
#include "framework/qt/CdnImageServices.h"
#include "framework/qt/CdnQToolButton.h"
#include "framework/qt/CoglPort.h"
#include "imaging/view/CdnImagingServices.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcRulerTool.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

// The view's port, noting the texts drawn through it.
class TextRecordingPort : public CoglPort {
public:
  explicit TextRecordingPort(CoglPort* inner) : m_inner(inner) {}
  void MakeCurrent() override { m_inner->MakeCurrent(); }
  bool IsCurrent() override { return m_inner->IsCurrent(); }
  bool IsValid() override { return m_inner->IsValid(); }
  void DrawTextRecord(const CoglTextRecord& record) override { m_inner->DrawTextRecord(record); }
  void DrawTextRecord3D(const CoglTextRecord& record) override { m_inner->DrawTextRecord3D(record); }
  void DrawTextAt(int x, int y, const CdnString& text) override {
    texts << text.ToQString();
    m_inner->DrawTextAt(x, y, text);
  }
  void DrawTextAt3D(double x, double y, double z, const CdnString& text, int first, int second) override {
    texts << text.ToQString();
    m_inner->DrawTextAt3D(x, y, z, text, first, second);
  }
  void SetDrawColour(const double* rgb) override { m_inner->SetDrawColour(rgb); }
  void SetDrawColourBytes(const std::uint8_t* bgr) override { m_inner->SetDrawColourBytes(bgr); }
  bool IsTexture(std::uint32_t name) override { return m_inner->IsTexture(name); }
  std::uint32_t CreateTextureFromFile(const CdnString& file, std::uint32_t name, std::uint8_t flag,
                                      std::uint32_t limit) override {
    return m_inner->CreateTextureFromFile(file, name, flag, limit);
  }
  bool BindTexture(std::uint32_t name, std::uint32_t hint, int mode, int wrap, int filter) override {
    return m_inner->BindTexture(name, hint, mode, wrap, filter);
  }
  int GetFontSize() override { return m_inner->GetFontSize(); }
  CdnTextureEntry* FindTexture(std::uint32_t name) override { return m_inner->FindTexture(name); }
  bool ReleaseTexture(std::uint32_t name) override { return m_inner->ReleaseTexture(name); }
  std::uint32_t CreateTextureFromImage(CdnImage* image, std::uint32_t name, std::uint8_t flag,
                                       std::uint32_t limit) override {
    return m_inner->CreateTextureFromImage(image, name, flag, limit);
  }
  bool BindTextureFull(std::uint32_t name, int mode, int wrap, int filter) override {
    return m_inner->BindTextureFull(name, mode, wrap, filter);
  }
  void RegisterTexture(std::uint32_t name, CdnImage* image, std::int32_t size, std::uint8_t flag) override {
    m_inner->RegisterTexture(name, image, size, flag);
  }
  void ChooseTextureSize(int width, int height, std::uint32_t limit, int* outWidth, int* outHeight) override {
    m_inner->ChooseTextureSize(width, height, limit, outWidth, outHeight);
  }

  QStringList texts;

private:
  CoglPort* m_inner;
};

// A triangle of the model in world coordinates, and its centre on screen
// (widget coordinates, y down).
struct ModelTriangle {
  Vec corner[3];
  QPointF screen[3];
  QPointF centre;
  bool front = false;
};

double PointSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a, ap = p - a;
  const double l2 = QPointF::dotProduct(ab, ab);
  const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / l2, 0.0, 1.0) : 0.0;
  const QPointF d = ap - ab * t;
  return std::hypot(d.x(), d.y());
}

// Whether p lies on the triangle (within tol of its plane and inside it).
bool OnTriangle(const Vec& p, const Vec c[3], double tol) {
  const Vec n = (c[1] - c[0]).Cross(c[2] - c[0]);
  const double l = n.Length();
  if (l <= 0) return false;
  if (std::fabs((p - c[0]).Dot(n)) / l > tol) return false;
  for (int k = 0; k < 3; ++k) {
    const Vec e = c[(k + 1) % 3] - c[k];
    const Vec side = e.Cross(n);
    // Outside past this side by more than tol.
    if ((p - c[k]).Dot(side) / side.Length() > tol) return false;
  }
  return true;
}

class DistanceMeasureCapture : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    m_handler = std::make_unique<CfcCommandHandler>();
    CdnImageServices::Install(&m_images);
    IfcCommandWizard::Register(&m_wizard);
    EditorWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_folder = QDir::currentPath() + QStringLiteral("/distance-measure");
    QDir(m_folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(WriteDome(m_folder));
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
    if (window)
      if (CdnPreferences* preferences = window->GetEditorContext().Preferences())
        preferences->SetDistMeasurementUnits(2);
    CsgDrawContext::SetDistanceUnits(2);
    if (m_handler) m_handler->NewProject(false);
    EditorWindowTest::TearDown();
    if (IfcCommandWizard::Get() == &m_wizard) IfcCommandWizard::Register(nullptr);
    m_handler.reset();
    CdnImageServices::Install(nullptr);
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }
  CsgCompactMesh* Mesh() const { return window->GetKernel()->Scene().GetCompactMesh(); }

  // The dome's OBJ file read into the scene's compact mesh.
  bool Open() {
    m_handler->SetFileWaitInterval(10);
    m_handler->LoadMeshFile(m_folder + QStringLiteral("/dome.obj"));
    const bool loaded = QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs);
    QTest::qWait(50);
    return loaded;
  }
  // A dome of radius 1 (a pole and three rings of 8 vertices, 40 triangles,
  // facing outwards), textured with a checker image.
  static bool WriteDome(const QString& folder) {
    QImage texture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        texture.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(200, 140, 60) : qRgb(90, 120, 200));
    if (!texture.save(folder + QStringLiteral("/dome.jpg"), "JPEG")) return false;
    QFile mtl(folder + QStringLiteral("/dome.mtl"));
    if (!mtl.open(QIODevice::WriteOnly)) return false;
    mtl.write("newmtl skin\nKd 1 1 1\nmap_Kd dome.jpg\n");
    mtl.close();
    QString obj = QStringLiteral("mtllib dome.mtl\nv 0 0 1\nvt 0.5 0.5\n");
    const double pi = 3.14159265358979323846;
    for (int ring = 1; ring <= 3; ++ring)
      for (int k = 0; k < 8; ++k) {
        const double theta = ring * pi / 6, phi = k * pi / 4;
        obj += QStringLiteral("v %1 %2 %3\nvt %4 %5\n")
                   .arg(std::sin(theta) * std::cos(phi), 0, 'f', 6)
                   .arg(std::sin(theta) * std::sin(phi), 0, 'f', 6)
                   .arg(std::cos(theta), 0, 'f', 6)
                   .arg(0.5 + 0.5 * std::sin(theta) * std::cos(phi), 0, 'f', 6)
                   .arg(0.5 + 0.5 * std::sin(theta) * std::sin(phi), 0, 'f', 6);
      }
    obj += QStringLiteral("usemtl skin\n");
    // One-based indices: the pole is 1, ring r vertex k is 2 + 8 (r - 1) + k.
    const auto at = [](int ring, int k) { return ring == 0 ? 1 : 2 + 8 * (ring - 1) + (k % 8); };
    const auto face = [&obj](int a, int b, int c) {
      obj += QStringLiteral("f %1/%1 %2/%2 %3/%3\n").arg(a).arg(b).arg(c);
    };
    for (int k = 0; k < 8; ++k)
      face(at(0, 0), at(1, k), at(1, k + 1));
    for (int ring = 1; ring < 3; ++ring)
      for (int k = 0; k < 8; ++k) {
        face(at(ring, k), at(ring + 1, k), at(ring + 1, k + 1));
        face(at(ring, k), at(ring + 1, k + 1), at(ring, k + 1));
      }
    QFile file(folder + QStringLiteral("/dome.obj"));
    return file.open(QIODevice::WriteOnly) && file.write(obj.toUtf8()) == obj.toUtf8().size();
  }
  std::vector<ModelTriangle> Triangles() {
    std::vector<ModelTriangle> out;
    CsgDrawContext* ctx = m_view->GetDrawContext();
    CsgCamera* camera = ctx->GetCamera();
    const Vec P = camera->PointToWorld({0, 0, 0});
    const Vec V = camera->DirectionToWorld({0, 0, -1});
    const int height = ctx->GetViewportHeight();
    for (const auto& group : Mesh()->model.groups)
      for (int t = 0; t < group->triangleCount; ++t) {
        ModelTriangle m;
        m.front = true;
        for (int k = 0; k < 3; ++k) {
          const float* v = &Mesh()->model.vertices[std::size_t(group->triangles[std::size_t(t) * 3 + k]) * 3];
          m.corner[k] = Mesh()->PointToWorld(Vec(v[0], v[1], v[2]));
          const double h[4] = {m.corner[k].x, m.corner[k].y, m.corner[k].z, 1.0};
          const CdnVect2<double> at = ctx->WorldToViewport(h);
          m.screen[k] = QPointF(at.x, height - at.y);
          m.front = m.front && (m.corner[k] - P).Dot(V) > 0;
        }
        const Vec c = (m.corner[0] + m.corner[1] + m.corner[2]) * (1.0 / 3.0);
        const double h[4] = {c.x, c.y, c.z, 1.0};
        const CdnVect2<double> at = ctx->WorldToViewport(h);
        m.centre = QPointF(at.x, height - at.y);
        out.push_back(m);
      }
    return out;
  }
  // How far the click point lies from the triangle's sides and corners on
  // screen (0 when the point is outside it).
  static double Clearance(const ModelTriangle& t, const QPointF& p) {
    double d = 1e300;
    for (int k = 0; k < 3; ++k)
      d = std::min(d, PointSegmentDistance(p, t.screen[k], t.screen[(k + 1) % 3]));
    return d;
  }
  // The pointer arrives in steps, each handled before the next.
  void MoveTo(const QPoint& at) {
    for (int aside : {3, 2, 1, 0}) {
      MouseMove(m_view, at + QPoint(aside, aside));
      QTest::qWait(20);
    }
  }
  void ClickAt(const QPoint& at) {
    MoveTo(at);
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(10);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(30);
  }
  std::vector<CsgDistanceRuler*> Rulers() const {
    std::vector<CsgDistanceRuler*> found;
    CdnDatabase* db = window->GetKernel()->Database();
    for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* r = dynamic_cast<CsgDistanceRuler*>(it.Current())) found.push_back(r);
    return found;
  }
  QPointF OnScreen(const Vec& p) const {
    CsgDrawContext* ctx = m_view->GetDrawContext();
    const double h[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> at = ctx->WorldToViewport(h);
    return QPointF(at.x, ctx->GetViewportHeight() - at.y);
  }
  // The texts drawn through the view's port by one paint.
  QStringList PaintedTexts() {
    CsgDrawContext* ctx = m_view->GetDrawContext();
    CoglPort* own = ctx->GetPort();
    TextRecordingPort recording(own);
    ctx->SetPort(&recording);
    m_view->repaint();
    QTest::qWait(10);
    ctx->SetPort(own);
    return recording.texts;
  }
  // A free camera above the dome, the model framed in the view.
  void LookFromAbove() {
    CsgCamera* camera = m_view->GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->GetTransform().SetTranslation({1.5, -2.5, 3.0});
    CsgFreeCamEditor(camera).LookAt({0, 0, 0.4}, {0, 0, 1});
    CdnBox3D box;
    Mesh()->ComputeBoundingBox(box);
    m_view->FrameBox(box, false);
    m_view->Refresh();
    QTest::qWait(50);
  }
  void Shot(const QString& name) {
    m_view->grabFramebuffer().save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  std::unique_ptr<CfcCommandHandler> m_handler;
  editor_window_fixture::ModalWatch m_modals;
  NullCommandWizard m_wizard;
  CdnImagingServices m_images;
  QString m_folder;
  Cfc3DView* m_view = nullptr;
  CfcToolController* m_controller = nullptr;
};

TEST_F(DistanceMeasureCapture, TwoClicksOnTheModelMakeAMeasureThatShowsItsDistanceAndIsCounted) {
  ASSERT_TRUE(Open()) << "the model is read as the compact mesh";
  // Centimetres, two decimals.
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  preferences->SetDistMeasurementUnits(1);
  window->GetKernel()->Scene().ApplyPreferences();
  ASSERT_EQ(CsgDrawContext::GetDistanceUnits(), 1);
  // A free camera above the dome, the model filling the view.
  ASSERT_NE(m_view->GetCamera(), nullptr);
  ASSERT_TRUE(m_view->GetCamera()->IsCalibratedOrFree());
  ASSERT_NO_FATAL_FAILURE(LookFromAbove());
  Shot(QStringLiteral("model"));

  // The menu bar's create button > Create Distance Measure.
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetToolsButton(), nullptr);
  bool chosen = false;
  CfcViewMenu::SetExecHook([&](QMenu* menu, const QPoint&) {
    if (QAction* action = MenuEntry(menu, QStringLiteral("Create Distance Measure"))) {
      action->trigger();
      chosen = true;
    }
  });
  QTest::mouseClick(bar->GetToolsButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chosen; }, kHangGuardMs));
  CfcViewMenu::SetExecHook({});
  ASSERT_TRUE(chosen);
  auto* tool = dynamic_cast<CfcRulerTool*>(m_controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr) << "the ruler tool is selected";
  EXPECT_TRUE(tool->IsCreating());

  // Two front triangles far apart on screen, clicked well inside, away from
  // their sides and corners (so that the face under the pointer is what
  // snaps).
  const int pickSize = m_view->GetDrawContext()->GetSnappingTolerance();
  const std::vector<ModelTriangle> triangles = Triangles();
  const ModelTriangle* first = nullptr;
  const ModelTriangle* second = nullptr;
  double clearest = 0;
  for (const ModelTriangle& t : triangles)
    if (t.front && Clearance(t, t.centre) > clearest) clearest = Clearance(t, t.centre), first = &t;
  ASSERT_NE(first, nullptr);
  ASSERT_GT(clearest, 2.0 * pickSize + 2) << "a triangle large enough on screen";
  double farthest = 0;
  for (const ModelTriangle& t : triangles) {
    const QPointF d = t.centre - first->centre;
    if (t.front && Clearance(t, t.centre) > 2.0 * pickSize + 2 && std::hypot(d.x(), d.y()) > farthest)
      farthest = std::hypot(d.x(), d.y()), second = &t;
  }
  ASSERT_NE(second, nullptr);
  ASSERT_GT(farthest, 30.0) << "the two clicks are apart";
  const QPoint a = first->centre.toPoint(), b = second->centre.toPoint();

  ClickAt(a);
  EXPECT_EQ(tool->GetPointIndex(), 1) << "the first end is placed on the model";
  ASSERT_NE(tool->GetDistanceRuler(), nullptr);
  MoveTo(b);
  // While the second end follows the pointer, the label shows the distance.
  const double following = tool->GetDistanceRuler()->GetDistance();
  EXPECT_GT(following, 0.0);
  const QStringList whileBuilding = PaintedTexts();
  EXPECT_TRUE(whileBuilding.contains(CfcRulerTool::FormatDistance(nullptr, following).ToQString()))
      << whileBuilding.join(QLatin1Char('|')).toStdString();
  ClickAt(b);
  Shot(QStringLiteral("measure"));

  const std::vector<CsgDistanceRuler*> rulers = Rulers();
  ASSERT_EQ(rulers.size(), 1u) << "the measure is added to the scene";
  EXPECT_FALSE(tool->IsCreating());
  EXPECT_EQ(tool->GetDistanceRuler(), nullptr);
  CsgDistanceRuler* ruler = rulers[0];
  const Vec ends[2] = {ruler->PointToWorld(ruler->GetFirstPoint()), ruler->PointToWorld(ruler->GetSecondPoint())};
  const QPoint clicks[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    const QPointF d = OnScreen(ends[i]) - QPointF(clicks[i]);
    EXPECT_LT(std::hypot(d.x(), d.y()), 1.5) << "end " << i << " lies under its click";
    const double tol = m_view->GetDrawContext()->PixelSizeToWorld(ends[i], 1) + 1e-9;
    bool onModel = false;
    for (const ModelTriangle& t : triangles)
      onModel = onModel || OnTriangle(ends[i], t.corner, tol);
    EXPECT_TRUE(onModel) << "end " << i << " lies on the model";
  }
  const double distance = (ends[1] - ends[0]).Length();
  EXPECT_NEAR(ruler->GetDistance(), distance, 1e-9);
  EXPECT_GT(distance, 0.0);

  // The scene draws its label: the distance in centimetres.
  const QString label = CfcRulerTool::FormatDistance(nullptr, distance).ToQString();
  EXPECT_EQ(label, QString::number(distance * 100, 'f', CsgDrawContext::GetMeasurementDecimals()));
  // Its backdrop is the framework's rounded rectangle.
  m_view->makeCurrent();
  DeleteSymbolLists();
  m_view->doneCurrent();
  const QStringList painted = PaintedTexts();
  EXPECT_GE(CountSymbolLists(), 1) << "the label's rounded rectangle";
  EXPECT_TRUE(painted.contains(label)) << label.toStdString() << " in " << painted.join(QLatin1Char('|')).toStdString();

  // Help > Project Information counts it.
  QString measures;
  m_modals.answer = [&](QDialog* modal) {
    auto* dialog = qobject_cast<CfcProjectInfoDlg*>(modal);
    if (!dialog) return false;
    measures = dialog->ui.m_pLaMeasures->text();
    dialog->accept();
    return true;
  };
  ASSERT_TRUE(TriggerMenuEntry(window->GetHelpMenu(), QStringLiteral("Project Information")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !measures.isEmpty(); }, kHangGuardMs));
  m_modals.answer = nullptr;
  EXPECT_EQ(measures, QStringLiteral("1"));

  // One undo step takes it away again.
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Rulers().empty());
}

// A measure's label drawn over the model: a click on it with the select tool
// selects the measure alone, and Delete removes the measure and no face.
TEST_F(DistanceMeasureCapture, AClickOnAMeasuresLabelSelectsItAloneAndDeleteKeepsTheFaces) {
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(LookFromAbove());
  // Between the centres of two front triangles, both on the model.
  std::vector<Vec> centres;
  for (const ModelTriangle& t : Triangles())
    if (t.front) centres.push_back((t.corner[0] + t.corner[1] + t.corner[2]) * (1.0 / 3.0));
  ASSERT_GE(centres.size(), 2u);
  auto* ruler = new CsgDistanceRuler(centres.front().x, centres.front().y, centres.front().z, centres.back().x,
                                     centres.back().y, centres.back().z);
  window->GetKernel()->Kernel().SceneGraph().AddObject(ruler, false, false);
  const int faces = Mesh()->GetTriangleCount();
  // Faces, rulers and points, as the selection filter's command sets them.
  CsgDrawContext* ctx = m_view->GetDrawContext();
  ctx->SetSelectionMode(0x08 | 0x20 | 0x800);
  window->GetKernel()->Scene().SetSelectionMode(0x08 | 0x20 | 0x800);
  ctx->SetDrawUserLines(true);
  m_controller->SelectToolByType(typeid(CfcSelectTool));
  ASSERT_NE(dynamic_cast<CfcSelectTool*>(m_controller->GetSelectedTool()), nullptr);
  m_view->Refresh();
  QTest::qWait(20);
  // The middle of the label's box, a few pixels up from its anchor.
  const QPointF anchor = OnScreen(ruler->LabelAnchor(ctx));
  const QPoint onLabel =
      (anchor + QPointF(ctx->GetPort()->GetFontSize(), -0.5 * ctx->GetPort()->GetFontSize())).toPoint();
  ASSERT_TRUE(ruler->IsLabelAt(ctx->FlipY(CdnVect2<int>(onLabel.x(), onLabel.y())), ctx));
  ASSERT_TRUE(m_view->rect().contains(onLabel));
  ClickAt(onLabel);
  EXPECT_TRUE(ruler->IsSelected());
  EXPECT_EQ(Mesh()->GetSelectedTriangleCount(), 0) << "the faces behind the label stay unselected";
  ASSERT_TRUE(TriggerMenuEntry(window->GetEditMenu(), QStringLiteral("Delete")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rulers().empty(); }, kHangGuardMs)) << "the measure is deleted";
  EXPECT_EQ(Mesh()->GetTriangleCount(), faces) << "no face goes with it";
  // A click on the bare model still selects the face under it.
  ClickAt(onLabel);
  EXPECT_GT(Mesh()->GetSelectedTriangleCount(), 0);
}

// Off the model (beside it, as over a hole cut in it) the band from the
// first end shows no length, as no end can be placed there; back on the
// model it shows the length again. A click there says why at once: the
// strip's message is drawn at the click, not when it starts to fade.
TEST_F(DistanceMeasureCapture, TheBandShowsNoLengthOffTheModelAndTheRefusalShowsAtTheClick) {
  ASSERT_TRUE(Open());
  ASSERT_NO_FATAL_FAILURE(LookFromAbove());
  m_handler->ExecuteCommand(kCmdCreateDistanceMeasure, -1);
  auto* tool = dynamic_cast<CfcRulerTool*>(m_controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(tool->IsCreating());
  const int pickSize = m_view->GetDrawContext()->GetSnappingTolerance();
  const std::vector<ModelTriangle> triangles = Triangles();
  const ModelTriangle* first = nullptr;
  double clearest = 0;
  for (const ModelTriangle& t : triangles)
    if (t.front && Clearance(t, t.centre) > clearest) clearest = Clearance(t, t.centre), first = &t;
  ASSERT_NE(first, nullptr);
  ASSERT_GT(clearest, 2.0 * pickSize + 2);
  // A corner of the view, off the model.
  const QPoint empty(pickSize + 2, pickSize + 2);
  const QPoint a = first->centre.toPoint();
  ClickAt(a);
  ASSERT_EQ(tool->GetPointIndex(), 1);
  const auto numbers = [](const QStringList& texts) {
    QStringList found;
    for (const QString& text : texts) {
      bool number = false;
      text.toDouble(&number);
      if (number) found << text;
    }
    return found;
  };
  MoveTo(empty);
  ASSERT_EQ(tool->GetSnap().GetTarget().kind, 0) << "nothing to snap to in the corner";
  EXPECT_TRUE(numbers(PaintedTexts()).isEmpty()) << numbers(PaintedTexts()).join(QLatin1Char('|')).toStdString();
  MoveTo(a + QPoint(2, 0));
  const QString length = CfcRulerTool::FormatDistance(nullptr, tool->GetDistanceRuler()->GetDistance()).ToQString();
  EXPECT_TRUE(PaintedTexts().contains(length)) << length.toStdString();

  // The press over empty space: the next paint already shows the message,
  // while it is held (not at the fade that follows).
  CfcThumbnailsView* strip = m_view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  MoveTo(empty);
  // Notes, at each paint, whether the strip still holds its message.
  struct PaintWatch : QObject {
    CfcThumbnailsView* strip = nullptr;
    int paints = 0;
    std::vector<bool> held;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      ++paints;
      held.push_back(strip->IsTimerActive(CfcThumbnailsView::kHoldTimer));
      return false;
    }
  } watch;
  watch.strip = strip;
  m_view->installEventFilter(&watch);
  // The paints the moves asked for are done first.
  for (int pass = 0, before = -1; pass < 100 && before != watch.paints; ++pass) {
    before = watch.paints;
    QCoreApplication::processEvents();
  }
  const int before = watch.paints;
  QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, empty);
  QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_EQ(strip->GetMessageText(), CfcRulerTool::EmptySpaceNotice());
  // The first paint after the press comes while the message is held.
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.paints > before; }, kHangGuardMs));
  m_view->removeEventFilter(&watch);
  EXPECT_EQ(tool->GetLastNotice(), CfcRulerTool::EmptySpaceNotice());
  ASSERT_GT(watch.held.size(), std::size_t(before));
  EXPECT_TRUE(watch.held[std::size_t(before)]) << "the message was first drawn when its hold had ended";
  EXPECT_TRUE(Rulers().empty());
}

}  // namespace
