/*
 * Records a stroke as world-space samples on a plane facing the view and, on release, turns it
 * into a pixel polygon that selects what projects inside it. m_samples is the shared state: the
 * press starts it, drags extend it, Draw shows it, and the release reads it before clearing it.
 * Mesh faces are flagged in place, possibly on several threads; the first compact mesh is handed
 * the polygon itself; other entities are collected and applied together. The polyline points built
 * from the samples play no part in the hit tests.
 */
#include "tools/CfcStrokeTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "kernel/application/CfckKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/Qt>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace zp {
inline namespace tools {

namespace {

using StrokeVec = CdnVect3<double>;
using StrokeVec2 = CdnVect2<double>;

// Faces below which the lasso's face pass stays on the calling thread, and
// per extra worker above it.
constexpr std::size_t kStrokeFacesPerWorker = 100000;

// The face's centre (CdnFace::GetCenter), a triangle's read straight from
// its three corners with the same sums.
StrokeVec StrokeFaceCenter(const CdnFace& face) {
  const CdnHalfEdge* h = face.firstHalfEdge;
  // The short path needs a cycle that really closes after three half-edges; a side count of 3
  // alone is not enough, and such a face falls back to GetCenter.
  if (face.sideCount != 3 || !h || !h->next || !h->next->next || h->next->next->next != h) return face.GetCenter();
  StrokeVec sum;
  for (int i = 0; i < 3; ++i, h = h->next)
    sum += h->vertex->GetPosition();
  return sum / 3.0;
}

std::size_t StrokeWorkerCount() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when the count is unknown, which the clamp turns into 1; 16
  // hardware threads give 4.
  return std::clamp<std::size_t>(hardware, 1, 4);
}

CfcEditorKernel* StrokeKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

StrokeVec2 StrokeViewport(CsgDrawContext* ctx, const StrokeVec& p) {
  const double h[4] = {p.x, p.y, p.z, 1};
  return ctx->WorldToViewport(h);
}

// Which kinds a selection filter lets the stroke select.
struct StrokeKinds {
  bool meshes = false, locators = false, cameras = false, lines = false, rulers = false;
};

// One of the five single bits opens exactly its own kind. Any other value, 0 included, opens
// meshes, locators, lines and rulers, and cameras too unless 8, 32 and 1024 are all set without
// 512: 40 lets cameras in, 1064 (8 + 32 + 1024) does not.
StrokeKinds StrokeKindsOf(int f) {
  StrokeKinds k;
  switch (f) {
    case 8: k.meshes = true; break;
    case 32: k.locators = true; break;
    case 512: k.cameras = true; break;
    case 1024: k.lines = true; break;
    case 2048: k.rulers = true; break;
    default:
      k.locators = k.lines = k.rulers = k.meshes = true;
      k.cameras = !((f & 32) && (f & 8) && (f & 1024) && !(f & 512));
      break;
  }
  return k;
}

// The polygon's edges sorted into rows one pixel high, so that a point is
// tested against the few edges its row crosses; the even-odd answers of
// IsInsidePolygon.
class StrokePolygonRows {
public:
  // The polygon must not be empty, since its first point seeds the height range, and it must
  // outlive this object, which keeps a reference to it.
  explicit StrokePolygonRows(const std::vector<StrokeVec2>& polygon) : m_polygon(polygon) {
    m_bottom = m_top = polygon[0].y;
    for (const StrokeVec2& p : polygon)
      m_bottom = std::min(m_bottom, p.y), m_top = std::max(m_top, p.y);
    // Heights from 10.5 to 13.2 span 2.7, cut to 2, plus 1: three rows, the last one holding the
    // top.
    m_rows.resize(std::size_t(m_top - m_bottom) + 1);
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
      const double lo = std::min(polygon[i].y, polygon[j].y), hi = std::max(polygon[i].y, polygon[j].y);
      for (std::size_t r = Row(lo); r <= Row(hi); ++r)
        m_rows[r].push_back({i, j});
    }
  }
  bool Contains(const StrokeVec2& p) const {
    // Besides being a quick answer, this keeps a negative difference from reaching the unsigned
    // conversion in Row.
    if (p.y < m_bottom || p.y > m_top) return false;
    bool inside = false;
    for (const auto& [i, j] : m_rows[Row(p.y)]) {
      const StrokeVec2& a = m_polygon[i];
      const StrokeVec2& b = m_polygon[j];
      // Sharing a row does not mean crossing the point's height, so the full test stays. The
      // strict comparison on both ends counts a shared corner once and skips horizontal edges, so
      // the division never meets b.y == a.y.
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
  }

private:
  std::size_t Row(double y) const { return std::min(std::size_t(y - m_bottom), m_rows.size() - 1); }

  const std::vector<StrokeVec2>& m_polygon;
  double m_bottom = 0, m_top = 0;
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> m_rows;
};

}  // namespace

CfcStrokeTool::~CfcStrokeTool() = default;

// An odd number of edges to the right of p means inside. In the square (0,0) to (4,4), the point
// (1,2) has only the edge at x = 4 to its right, so it is inside. An empty polygon answers false
// because the loop does not run.
bool CfcStrokeTool::IsInsidePolygon(const std::vector<StrokeVec2>& polygon, const StrokeVec2& p) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const StrokeVec2& a = polygon[i];
    const StrokeVec2& b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// The count includes faces that were selected before. Without a camera or with fewer than three
// points nothing is touched and the answer is 0.
int CfcStrokeTool::SelectMeshFacesInPolygon(CsgMesh& mesh, CsgDrawContext* ctx,
                                            const std::vector<StrokeVec2>& polygon) {
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  if (!camera || polygon.size() < 3) return 0;
  // Mesh to clip space in one matrix (the draw context's projection, built
  // once instead of per face).
  const std::array<double, 16> projection = camera->GetProjectionMatrix();
  CdnMatrix44 clip;
  for (int i = 0; i < 16; ++i)
    clip.m[i / 4][i % 4] = projection[i];
  // The factors apply from left to right: mesh to world, world to camera, camera to clip space.
  const CdnMatrix44 toClip = mesh.GetWorldMatrix() * camera->GetWorldInverse() * clip;
  // Half sizes map the range -1 to 1 onto pixels: at a width of 800, x = 0.5 becomes (0.5 + 1) *
  // 400 = 600.
  const double halfW = ctx->GetViewportWidth() * 0.5, halfH = ctx->GetViewportHeight() * 0.5;
  const StrokePolygonRows rows(polygon);
  const std::vector<CdnFace*>& faces = mesh.GetFaces();
  // The pass waits on memory (each centre walks its face's cycle): large
  // meshes are split over worker threads, each face written by one of them.
  auto pass = [&](std::size_t begin, std::size_t end) {
    int count = 0;
    for (std::size_t k = begin; k < end; ++k) {
      CdnFace* face = faces[k];
      if (!face) continue;
      const StrokeVec c = StrokeFaceCenter(*face);
      double p[4] = {c.x, c.y, c.z, 1};
      toClip.Transform(p);
      // A w this close to zero would blow up the division below, so it is replaced by 1.
      if (std::fabs(p[3]) <= 1e-10) p[3] = 1;
      if (!rows.Contains({(p[0] / p[3] + 1) * halfW, (p[1] / p[3] + 1) * halfH})) continue;
      face->selected = 1;
      ++count;
    }
    return count;
  };
  const std::size_t n = faces.size();
  // 99,999 faces stay on the calling thread, and so do 150,000 because the division gives 1;
  // 250,000 faces ask for two workers, if the hardware offers them.
  const std::size_t workers =
      n < kStrokeFacesPerWorker ? 1 : std::min<std::size_t>(StrokeWorkerCount(), n / kStrokeFacesPerWorker);
  int count = 0;
  if (workers <= 1) {
    count = pass(0, n);
  } else {
    // Sized in full before any thread starts, so each worker writes its own slot and the vector is
    // never reallocated under them.
    std::vector<int> counts(workers, 0);
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    // Neighbouring ranges share their border, so no face is missed or done twice: 250,000 faces on
    // two workers split at 125,000. The calling thread takes range 0 itself.
    for (std::size_t w = 1; w < workers; ++w)
      threads.emplace_back([&, w] { counts[w] = pass(n * w / workers, n * (w + 1) / workers); });
    counts[0] = pass(0, n / workers);
    // The joins must come before the counts are summed and the caches invalidated; destroying a
    // thread that is still joinable would also end the program.
    for (std::thread& t : threads)
      t.join();
    for (int c : counts)
      count += c;
  }
  // The flags were written straight into the faces, so the mesh is told here that what it cached
  // may be stale.
  mesh.InvalidateCaches();
  return count;
}

bool CfcStrokeTool::AcceptsEvent(CdnToolEvent& event) {
  if (event.key == Qt::Key_Escape) return true;
  return CfcCreatePolylineTool::AcceptsEvent(event);
}

void CfcStrokeTool::SetPlaneReference(Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CfcEditorKernel* kernel = StrokeKernel(m_editor);
  if (!ctx || !kernel) return;
  m_snap.SetWorkingPlaneFacingView(ctx, kernel->Scene().GetSceneCenter());
}

void CfcStrokeTool::UpdateStrokeSnap(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // The stroke lies on the plane through the scene's centre, free of any
  // lock or axis the base's keys made.
  m_snap.ResetPlane(ctx);
  m_snap.ClearCandidateAxes();
  m_snap.ClearCandidates();
  m_snap.SetSnapKinds(0);
  // Must follow ResetPlane, which would otherwise undo the plane set here.
  SetPlaneReference(view);
  m_snap.Snap(at, ctx, nullptr, nullptr, 0);
  const int kind = m_snap.GetTarget().kind;
  if (kind == 1 || kind == 8) m_lastSnappedVertex = m_snap.GetSnappedPosition();
}

void CfcStrokeTool::ConvertStrokeToPolyline() {
  ClearPoints();
  const std::size_t n = m_samples.size();
  if (n == 0) return;
  AppendPoint(Element(m_samples[0]));
  for (std::size_t i = 2; i < n; ++i) {
    const Vec& a = m_samples[i - 2];
    const Vec& b = m_samples[i - 1];
    const Vec& c = m_samples[i];
    // A long gap keeps its starting point without looking at the angle.
    if ((b - c).Length() > 1.0) {
      AppendPoint(Element(b));
      continue;
    }
    const double lu = (b - a).Length(), lv = (c - b).Length();
    // Repeated samples have no direction, and their zero length would be divided by next.
    if (lu <= 0 || lv <= 0) continue;
    // The quotient is the cosine of the bend: 20 degrees gives 0.94 and is dropped, 30 degrees
    // gives 0.87 and is kept.
    if ((b - a).Dot(c - b) / (lu * lv) < 0.9) AppendPoint(Element(b));
  }
}

void CfcStrokeTool::OnButtonDown(CdnToolEvent& event) {
  // Samples still here belong to a stroke that never got its release; they must not join the new
  // one.
  if (!m_samples.empty()) {
    m_samples.clear();
    ClearPoints();
  }
  UpdateStrokeSnap(event);
  m_samples.push_back(m_snap.GetSnappedPosition());
}

void CfcStrokeTool::OnMouseDrag(CdnToolEvent& event) {
  m_strokeOpen = true;
  UpdateStrokeSnap(event);
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  const Vec p = m_snap.GetSnappedPosition();
  // Two pixels measured at p in world units, so the sample spacing follows the zoom and a resting
  // pointer does not pile up points.
  const double threshold = ctx->PixelSizeToWorld(p, 2);
  if (m_samples.empty() || (p - m_samples.back()).Length() > threshold) m_samples.push_back(p);
  view->Refresh();
}

void CfcStrokeTool::SelectInStroke(Cfc3DView* view, CdnToolEvent& event) {
  CsgDrawContext* ctx = view->GetDrawContext();
  CfcEditorKernel* kernel = StrokeKernel(m_editor);
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db || m_samples.empty()) return;
  std::vector<StrokeVec2> polygon;
  if (m_samples.size() == 1) {
    // A click: a small diamond around its pixel.
    const StrokeVec2 c = StrokeViewport(ctx, m_samples[0]);
    // For a pixel at (100, 50) the corners are (99, 50), (100, 51), (102, 50) and (100, 48).
    polygon = {{c.x - 1, c.y}, {c.x, c.y + 1}, {c.x + 2, c.y}, {c.x, c.y - 2}};
  } else {
    for (const Vec& s : m_samples)
      polygon.push_back(StrokeViewport(ctx, s));
  }
  const int filter = ctx->GetSelectionFilter();
  const StrokeKinds kinds = StrokeKindsOf(filter);
  const bool shift = event.flags & kToolShift, ctrl = event.flags & kToolCtrl;
  const auto inside = [&](const Vec& world) { return IsInsidePolygon(polygon, StrokeViewport(ctx, world)); };
  std::vector<CdnEntity*> found;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    CdnEntity* entity = it.Current();
    // Rulers are kept out of this branch so that they reach their own test below. Faces are
    // flagged at once, so Shift and Ctrl have no influence on them.
    if (auto* mesh = dynamic_cast<CsgMesh*>(entity); mesh && !dynamic_cast<CsgRuler*>(entity)) {
      if (!kinds.meshes || !ctx->GetDraw3dObjects()) continue;
      SelectMeshFacesInPolygon(*mesh, ctx, polygon);
      continue;
    }
    // Placed after the mesh branch, so a selected mesh still has its faces tested.
    if (shift && entity->IsSelected()) continue;
    bool hit = false;
    if (auto* locator = dynamic_cast<CsgLocator*>(entity)) {
      Vec local;
      const bool shown = locator->IsAutoLocator() ? ctx->GetDrawAutoLocators() : ctx->GetDrawManualLocators();
      // The order of the conditions matters: GetLocalPoint fills local before inside reads it.
      hit = kinds.locators && shown && locator->GetLocalPoint(local) && inside(locator->PointToWorld(local));
    } else if (auto* camera = dynamic_cast<CsgCamera*>(entity)) {
      // The camera being looked through is left out; the others are tested by their origin alone.
      hit = kinds.cameras && ctx->GetDrawCameras() && camera != ctx->GetCamera() &&
            inside(camera->PointToWorld({0, 0, 0}));
    } else if (auto* line = dynamic_cast<CsgLine*>(entity)) {
      // One point inside is enough, but a line that merely crosses the polygon with no point in it
      // is not hit.
      if (kinds.lines && ctx->GetDrawUserLines())
        for (const Vec& p : line->GetPointPositions())
          hit = hit || inside(line->PointToWorld(p));
    } else if (auto* ruler = dynamic_cast<CsgRuler*>(entity)) {
      if (kinds.rulers && ctx->GetDrawUserLines())
        for (const CdnVertex* v : ruler->GetTopoMesh().vertices)
          hit = hit || (v && inside(ruler->PointToWorld(v->GetPosition())));
    }
    if (hit) found.push_back(entity);
  }
  // The bit itself is tested, not kinds.meshes: filter 0 opens ordinary meshes above but skips
  // this pass. The first compact mesh found takes the polygon and ends the search.
  if (filter & 8)
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* compact = dynamic_cast<CsgCompactMesh*>(it.Current())) {
        compact->SelectInPolygon(ctx, polygon, shift, ctrl);
        break;
      }
  CfcApplyEntitySelection(m_editor, found, shift, ctrl, CfcSelectionPrecedence::ShiftFirst);
}

void CfcStrokeTool::OnButtonUp(CdnToolEvent& event) {
  m_strokeOpen = false;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  // Outside a 3D view the samples cannot be projected: they are dropped.
  if (view && view->GetDrawContext()) {
    ConvertStrokeToPolyline();
    SelectInStroke(view, event);
  }
  // Cleared after the selection, which projects these samples.
  m_samples.clear();
  ClearPoints();
  if (view) view->Refresh();
}

// In a 3D view the three navigation keys just repaint; other keys rebuild the polyline from the
// samples. Escape first empties the selection, with compact meshes cleared one by one. All keys
// then go to CfcTool directly, past the polyline tool's own handler.
void CfcStrokeTool::OnKeyDown(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  const bool navigation = event.key == Qt::Key_Tab || event.key == Qt::Key_PageUp || event.key == Qt::Key_PageDown;
  if (view && navigation) {
    view->Refresh();
  } else {
    if (view && event.key == Qt::Key_Escape) {
      if (CfcEditorKernel* kernel = StrokeKernel(m_editor)) {
        kernel->Kernel().SceneGraph().ResetObjectsSelection();
        if (CdnDatabase* db = kernel->Database())
          for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
            if (auto* compact = dynamic_cast<CsgCompactMesh*>(it.Current())) compact->ClearSelection();
      }
    }
    ConvertStrokeToPolyline();
  }
  CfcTool::OnKeyDown(event);
}

void CfcStrokeTool::Activate() {
  if (CfcToolController* controller = GetController()) controller->m_escapeSelectsSelectTool = false;
  segmentsHidden = true;
}

// A stroke cut short by a tool change must not be drawn or extended later.
void CfcStrokeTool::Deactivate() { m_samples.clear(); }

void CfcStrokeTool::Draw(CdnView* view) {
  CfcTool::Draw(view);
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx || m_samples.empty()) return;
  // All state changed below is restored by the pop at the end; the early return above comes before
  // the push, so the two stay paired.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(3 * ctx->GetLineWidth());
  CdnPreferences* preferences = EditorPreferences();
  const CdnColour colour = preferences ? preferences->GetToolColor() : CdnPreferences::Rgb(0, 0, 127);
  glColor4ub(colour.red, colour.green, colour.blue, 100);
  glPointSize(3);
  // Open while the pointer is dragging, closed back to the first sample otherwise.
  glBegin(m_strokeOpen ? GL_LINE_STRIP : GL_LINE_LOOP);
  for (const Vec& s : m_samples)
    glVertex3d(s.x, s.y, s.z);
  glEnd();
  glLineWidth(ctx->GetLineWidth());
  // With two samples the closing line would just repeat the stroke itself.
  if (m_samples.size() > 2) {
    glEnable(GL_LINE_STIPPLE);
    // Repeated end to end, the pattern draws four pixels and leaves four out.
    glLineStipple(1, 0xC3C3);
    glBegin(GL_LINES);
    glVertex3d(m_samples.front().x, m_samples.front().y, m_samples.front().z);
    glVertex3d(m_samples.back().x, m_samples.back().y, m_samples.back().z);
    glEnd();
  }
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
