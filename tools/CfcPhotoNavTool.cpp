/*
 * Draws a small set of navigation arrows over a calibrated photo and flies to the neighbouring
 * photo whose arrow is clicked. The arrow meshes and an optional camera come from a scene file
 * read at construction. Drawing places the navigator's square in the viewport, and picking reuses
 * that square, so a draw has to precede a useful pick. Mouse moves update the highlighted index
 * through GL selection; a button press turns that index into a neighbour and starts the flight.
 * The neighbours array decides which arrows are filled and can be hit.
 */
#include "tools/CfcPhotoNavTool.h"

#include "database/elements/CdnDatabase.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/scene/generated/CdnmlProjects.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "documents/scene/generated/CdnmlShots.h"
#include "documents/scene/generated/CdnmlTransformComponents.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcPhotoNavMaterial.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcShotViewNavigation.h"
#include "toolcore/CfcShotNavigation.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QCoreApplication>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <numbers>
#include <vector>

namespace zp {
inline namespace tools {

namespace photo_nav_detail {
constexpr double kDegrees = std::numbers::pi / 180.0;

// Takes any element with the three getters. With kDegrees as the scale it turns file angles into
// radians, so 90 becomes about 1.571.
template <class E> CdnVect3<double> PhotoNavTriple(const E& e, double scale = 1.0) {
  return {e.GetX() * scale, e.GetY() * scale, e.GetZ() * scale};
}

// The neighbour of `camera` in direction i among the scene's calibrated
// photos; null without a scene.
CsgCamera* PhotoNavNeighbour(const CsgCamera& camera, int direction) {
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!db) return nullptr;
  std::vector<CsgCamera*> candidates;
  int index = -1;
  CollectCalibratedShotCameras(*db, candidates, camera, index);
  return FindNeighbourShot(camera, direction, candidates);
}
}  // namespace photo_nav_detail

using namespace photo_nav_detail;

CfcPhotoNavTool::CfcPhotoNavTool() : CfcPhotoNavTool(QCoreApplication::applicationDirPath() + "/PhotoNavigator.dni") {}

CfcPhotoNavTool::CfcPhotoNavTool(const QString& path) {
  SetFlag2(true);  // value 4
  SetFlag4(true);  // value 16: drawn while not the active tool
  Load(path);
}

// The arrow meshes and the navigator camera belong to the tool. The neighbours are the scene's
// cameras, so they are only forgotten, not deleted.
CfcPhotoNavTool::~CfcPhotoNavTool() {
  for (CsgMesh*& mesh : arrowMeshes) {
    delete mesh;
    mesh = nullptr;
  }
  delete navigatorCamera;
  neighbours.fill(nullptr);
}

// Each early return leaves the arrows and the camera as they were, so an unreadable file is not an
// error for the caller.
void CfcPhotoNavTool::Load(const QString& path) {
  CdnmlDocument document;
  CdnmlParser parser;
  if (!parser.ParseFile(CdnString::FromUtf8(path.toUtf8().constData()), &document)) return;
  const CdnmlProject* project = document.GetProject();
  if (!project) return;
  const std::size_t count = std::min<std::size_t>(kArrowCount, project->GetSceneObjectCount());
  for (std::size_t i = 0; i < count; ++i) {
    const CdnmlSceneObject* object = project->GetSceneObject(i);
    if (object && object->GetMesh()) arrowMeshes[i] = LoadArrowMesh(*object);
    // An object without a usable mesh gets a cube, so its direction can still be drawn and picked.
    // Slots beyond the file's object count are not touched.
    if (!arrowMeshes[i]) arrowMeshes[i] = new CsgCube(1.0f, 1, 1, 1);
  }
  // The first camera frame that exists wins; the loop ends once a camera is set.
  for (std::size_t i = 0; i < project->GetCameraFrameCount() && !navigatorCamera; ++i)
    if (const CdnmlCameraFrame* frame = project->GetCameraFrame(i)) navigatorCamera = LoadNavigatorCamera(*frame);
}

bool CfcPhotoNavTool::IsShown() const {
  for (const CsgMesh* mesh : arrowMeshes)
    if (mesh) return true;
  return false;
}

// The caller owns the returned mesh. A null result has already freed the partly loaded one, and
// Load then puts the cube in its place.
CsgMesh* CfcPhotoNavTool::LoadArrowMesh(const CdnmlSceneObject& element) {
  auto* mesh = new CsgMesh;
  // A mesh without faces is no usable geometry.
  const bool filled = mesh->LoadFromElement(element.GetMesh()) && mesh->GetFaceCount() > 0;
  if (filled && (element.GetTransformCount() == 0 || ApplyElementTransform(*element.GetTransform(0), *mesh)))
    return mesh;
  delete mesh;
  return nullptr;
}

bool CfcPhotoNavTool::ApplyElementTransform(const CdnmlTransform& transform, CsgMesh& mesh) {
  CsgTransformParams& params = mesh.GetTransform();
  if (const auto* e = transform.GetScalingPivot()) params.SetScalePivotKeepingPosition(PhotoNavTriple(*e));
  if (const auto* e = transform.GetScalingCompensation()) params.SetScaleCompensation(PhotoNavTriple(*e));
  if (const auto* e = transform.GetScaling()) params.SetScale(PhotoNavTriple(*e));
  if (const auto* e = transform.GetRotationAxis()) params.SetRotationAxis(PhotoNavTriple(*e, kDegrees));
  if (const auto* e = transform.GetRotationPivot()) params.SetRotationPivotKeepingPosition(PhotoNavTriple(*e));
  const auto* compensation = transform.GetRotationCompensation();
  // Set after the pivot and even when the file has no value: zero then replaces whatever
  // compensation was there. The scaling compensation, in contrast, is set only when present.
  params.SetRotationCompensation(compensation ? PhotoNavTriple(*compensation) : CdnVect3<double>{0, 0, 0});
  if (const auto* e = transform.GetRotation()) params.SetRotation(PhotoNavTriple(*e, kDegrees));
  if (const auto* e = transform.GetTranslation()) params.SetTranslation(PhotoNavTriple(*e));
  return true;
}

CsgCamera* CfcPhotoNavTool::LoadNavigatorCamera(const CdnmlCameraFrame& element) {
  auto* camera = new CsgCamera;
  // A field of view of zero or less counts as not given and keeps the camera's own default.
  if (element.GetFov() > 0) camera->SetFieldOfView(element.GetFov());
  if (const auto* e = element.GetTranslation()) camera->GetTransform().SetTranslation(PhotoNavTriple(*e));
  if (const auto* e = element.GetRotation()) camera->GetTransform().SetRotation(PhotoNavTriple(*e, kDegrees));
  return camera;
}

void CfcPhotoNavTool::RefreshNeighbours() {
  Cfc3DView* view = GetActive3DView();
  RefreshNeighbours(view ? view->GetShotCamera() : nullptr);
}

void CfcPhotoNavTool::RefreshNeighbours(CsgCamera* camera) {
  Cfc3DView* view = GetActive3DView();
  // Away from a shot the old neighbours stay. On a shot they are cleared first, so a null camera
  // leaves every arrow without a target.
  if (!view || !view->IsOnShot()) return;
  neighbours.fill(nullptr);
  if (!view->GetShotCamera() || !camera) return;
  for (int i = 0; i < kArrowCount; ++i)
    neighbours[i] = PhotoNavNeighbour(*camera, i);
}

void CfcPhotoNavTool::Draw(CdnView* view) {
  auto* view3D = dynamic_cast<Cfc3DView*>(view);
  CsgCamera* shotCamera = view3D ? view3D->GetShotCamera() : nullptr;
  CsgDrawContext* ctx = view3D ? view3D->GetDrawContext() : nullptr;
  if (!shotCamera || !shotCamera->IsCalibrated() || !ctx) return;
  CfcScene* scene = NavigationScene();
  CfcPhotoNavMaterial* material = scene ? scene->GetPhotoNavMaterial() : nullptr;
  if (material) material->Begin(ctx);
  DrawNavigator(ctx);
  if (material) material->End(ctx);
}

void CfcPhotoNavTool::DrawNavigator(CsgDrawContext* ctx) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The square touches the right edge: with a viewport 1000 wide and a kSize of 100 the centre is
  // 950 and the square spans 900 to 1000.
  centreX = viewport[2] - kSize / 2;
  Cfc3DView* active = GetActive3DView();
  const CfcThumbnailsView* strip = active ? active->GetThumbnailsView() : nullptr;
  // GL rows count upwards, so this rests the square on top of the thumbnail strip; without a strip
  // it floats half a kSize above the bottom.
  centreY = strip ? strip->GetStripHeight() + kSize / 2 : kSize;

  glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT);
  if (navigatorCamera) navigatorCamera->LoadGLMatrices();
  ctx->SmoothLinesIfAntiAliased();
  glLineWidth(1.0f);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (!navigatorCamera) {
    glMatrixMode(GL_PROJECTION);
    if (CsgCamera* camera = ctx->GetCamera()) {
      const std::array<double, 16> p = camera->GetProjectionMatrix();
      CdnMatrix44 projection;
      std::copy(p.begin(), p.end(), projection.Data());
      // Multiplying by the inverse cancels the view camera's projection if that is the current
      // matrix, leaving the plain box of glOrtho in effect.
      glMultMatrixd(projection.Inverse().Data());
    }
    glOrtho(-1.5, 1.5, -1.5, 1.5, -1.5, 1.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  glViewport(centreX - kSize / 2, centreY - kSize / 2, kSize, kSize);
  for (int i = 0; i < kArrowCount; ++i) {
    // Names are ignored outside selection mode, so this has no effect on normal drawing.
    glPushName(GLuint(i));
    DrawArrow(arrowMeshes[i], ctx, i);
    glPopName();
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void CfcPhotoNavTool::DrawArrow(CsgMesh* mesh, CsgDrawContext* ctx, int index) {
  if (!mesh) return;
  if (index == highlighted)
    glColor3ub(200, 200, 0);
  else
    glColor3ub(200, 200, 200);
  glPushMatrix();
  glMultMatrixd(mesh->GetWorldMatrix().Data());
  // Only an arrow with a neighbour gets its contents drawn in the colour chosen above. Without
  // one, just the DrawFaces pass remains, in the complement of the background: 30, 30, 30 gives
  // 225, 225, 225.
  if (index >= 0 && index < kArrowCount && neighbours[index]) {
    mesh->DrawContents(ctx, nullptr);
    glColor3ub(100, 100, 100);
  } else {
    CdnPreferences* preferences = EditorPreferences();
    const CdnColour background = preferences ? preferences->Get3DBackgroundColor() : CdnColour{};
    glColor3ub(GLubyte(255 - background.red), GLubyte(255 - background.green), GLubyte(255 - background.blue));
  }
  mesh->DrawFaces(ctx, nullptr, true, false);
  glPopMatrix();
}

// Sets highlighted to the nearest arrow under the point, given in GL's bottom-up coordinates. The
// early returns come before the first push, so the GL stacks stay balanced, but they also leave
// highlighted unchanged.
bool CfcPhotoNavTool::PickArrow(const CdnVect2<int>& point, CsgDrawContext* ctx) {
  if (!ctx) return false;
  GLint previous[4];
  glGetIntegerv(GL_VIEWPORT, previous);
  const int square[4] = {centreX - kSize / 2, centreY - kSize / 2, kSize, kSize};
  const int pickSize = std::max(1, ctx->GetSnappingTolerance());
  CsgCamera* camera = navigatorCamera ? navigatorCamera : ctx->GetCamera();
  if (!camera) return false;
  glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_LIGHTING_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (navigatorCamera) {
    navigatorCamera->LoadPickMatrixAround(ctx, point, square, pickSize);
  } else {
    const int current[4] = {previous[0], previous[1], previous[2], previous[3]};
    camera->LoadPickMatrixAround(ctx, point, current, pickSize);
  }
  glLoadMatrixd(camera->GetWorldInverse().Data());
  glShadeModel(GL_FLAT);
  // GL requires the selection buffer to be set before selection mode is entered, and glInitNames
  // is ignored until it has been.
  glSelectBuffer(ctx->GetSelectBufferSize(), ctx->GetSelectBuffer());
  glRenderMode(GL_SELECT);
  glInitNames();
  glViewport(square[0], square[1], square[2], square[3]);
  for (int i = 0; i < kArrowCount; ++i) {
    // Arrows that lead nowhere are not drawn here, so they cannot be hit. The loop index is still
    // the name, so skipping one does not shift the others.
    if (!neighbours[i] || !arrowMeshes[i]) continue;
    glPushName(GLuint(i));
    glPushMatrix();
    glMultMatrixd(arrowMeshes[i]->GetWorldMatrix().Data());
    arrowMeshes[i]->DrawFaces(ctx, nullptr, true, false);
    glPopMatrix();
    glPopName();
  }
  // Leaving selection mode returns the hit count, or -1 if the buffer overflowed; an overflow
  // therefore counts as no hit.
  const int hits = glRenderMode(GL_RENDER);
  std::uint32_t names[2] = {0, 0};
  highlighted = -1;
  if (hits > 0 && ctx->GetNearestHit(hits, names)) highlighted = int(names[0]);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glViewport(previous[0], previous[1], previous[2], previous[3]);
  return hits > 0;
}

void CfcPhotoNavTool::OnMouseMove(CdnToolEvent& event) {
  previousHighlighted = highlighted;
  // Cleared before the pick, so that without a draw context no stale arrow stays highlighted.
  highlighted = -1;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  view->makeCurrent();  // GL_SELECT picking needs the view's context
  const bool hit = PickArrow(ctx->FlipY(CdnVect2<int>{event.x, event.y}), ctx);
  Cfc3DView* active = GetActive3DView();
  // Hovering makes the neighbour the active node only while no flight runs, and on a shot only
  // with Alt held. Otherwise just the highlight changes.
  if (hit && !CfcViewTransition::Get().IsRunning() && (!active || !active->IsOnShot() || (event.flags & kToolAlt))) {
    CsgCamera* from = ctx->GetSceneCamera() ? ctx->GetSceneCamera() : ctx->GetCamera();
    if (CfcScene* scene = NavigationScene())
      scene->SetActiveNode(from ? PhotoNavNeighbour(*from, highlighted) : nullptr);
  }
  view->Refresh();
  CfcTool::OnMouseMove(event);
}

void CfcPhotoNavTool::OnButtonDown(CdnToolEvent& event) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CsgCamera* interrupted = nullptr;
  if (flight.IsRunning()) {
    // The target is read before the flight stops, because the next step starts from it: a click
    // during a flight from A to B goes to a neighbour of B, not of A.
    interrupted = flight.GetTarget();
    if (view) {
      view->StopTimer(99);
      view->SetOnShot(false);
    }
    flight.Stop();
    if (view && ctx) {
      view->makeCurrent();
      // The highlight may stem from an earlier pointer position, so it is picked again at the
      // click.
      PickArrow(ctx->FlipY(CdnVect2<int>{event.x, event.y}), ctx);
    }
  } else {
    RefreshNeighbours();
  }
  // A press beside the arrows ends here, but a running flight has already been stopped by then.
  if (highlighted < 0) return;
  CsgCamera* start = interrupted;
  CsgCamera* shotCamera = ctx ? ctx->GetSceneCamera() : nullptr;
  // The order of preference is the interrupted target, the calibrated shot camera, then the view's
  // own camera.
  if (!start) start = shotCamera && shotCamera->IsCalibrated() ? shotCamera : (ctx ? ctx->GetCamera() : nullptr);
  if (!start) return;
  // Looked up anew from start, since the neighbours array may have been filled for another camera.
  CsgCamera* q = PhotoNavNeighbour(*start, highlighted);
  if (!q || !GetActive3DView()) return;
  flight.SetTarget(q);
  flight.SetContextCamera(ctx && ctx->GetDrawBackgroundImage() ? shotCamera : nullptr);
  RefreshNeighbours(q);
  PrepareShotViewForTarget(event, *q);
  StartFlightTo(*q);
}

void CfcPhotoNavTool::OnButtonDblClk(CdnToolEvent& event) {
  // A double click counts as a further press, so quick clicking keeps moving from photo to photo.
  // The base class's release handling follows at once.
  OnButtonDown(event);
  CfcTool::OnButtonUp(event);
}

}  // namespace tools
}  // namespace zp
