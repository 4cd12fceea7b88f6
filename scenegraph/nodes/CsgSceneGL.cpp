// CsgScene: material binding and the drawing passes of one view (GL).
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgManip.h"
#include "scenegraph/nodes/CsgScene.h"

#include <GL/gl.h>

#include <typeinfo>

namespace zp {
inline namespace scenegraph {

namespace {
// The world matrix already contains the transforms of the node's parents, so the node is drawn
// straight under the view matrix. Calling this while a parent's matrix is on the stack would apply
// that parent twice.
void SceneDrawUnder(CsgTransformed* node, CsgDrawContext* ctx, CsgMaterial* material) {
  glPushMatrix();
  glMultMatrixd(node->GetWorldMatrix().Data());
  node->DrawContents(ctx, material);
  glPopMatrix();
}

// Indexed by the context's blend source factor. ApplyRenderState checks the index against the
// literal 9, so a change in the length of this table has to be made there too; the destination
// table is tied to the literal 8 in the same way.
constexpr GLenum kSceneSourceFactors[] = {GL_ZERO,
                                          GL_ONE,
                                          GL_DST_COLOR,
                                          GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA,
                                          GL_SRC_ALPHA_SATURATE};
constexpr GLenum kSceneDestinationFactors[] = {GL_ZERO,      GL_ONE,
                                               GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                               GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                               GL_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
}  // namespace

// Turns the context's drawing options into GL state. Draw calls it after the background and before
// the passes, so the passes start from these settings and the background does not.
void CsgScene::ApplyRenderState(CsgDrawContext* ctx) {
  if (ctx->GetAntiAliasing()) {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
  } else {
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
  }
  // There is no branch that switches blending off. Draw disables it at its end, so a later frame
  // without blending does not inherit it.
  if (ctx->IsBlendingActive()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Polygon mode persists between frames, so each case sets both sides. Choice 1 fills front faces
  // and reduces back faces to their vertices, choice 2 is the reverse, and any other value fills
  // both.
  switch (ctx->GetPolygonModeChoice()) {
    case 1:
      glPolygonMode(GL_FRONT, GL_FILL);
      glPolygonMode(GL_BACK, GL_POINT);
      break;
    case 2:
      glPolygonMode(GL_BACK, GL_FILL);
      glPolygonMode(GL_FRONT, GL_POINT);
      break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
  }
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, ctx->GetLightModelChoice());
  // Valid indices replace the factors set above, whether or not blending is on. Source 4 with
  // destination 5 gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA; an index out of range leaves the
  // current factors in place.
  const int s = ctx->GetBlendSourceFactor(), d = ctx->GetBlendDestinationFactor();
  // Index 8 has no destination factor: the source's table entry stands alone
  // and the destination keeps its first entry.
  if (s >= 0 && s < 9 && d >= 0 && d < 8) glBlendFunc(kSceneSourceFactors[s], kSceneDestinationFactors[d]);
  // Only selects the side to cull; GL_CULL_FACE itself is not switched here.
  glCullFace(ctx->GetCullFaceChoice() == 1 ? GL_FRONT : GL_BACK);
}

// Rebuilds the entity lists of the materials in two sweeps: the first finds the special materials
// and empties the lists, the second files the entities by type. DrawByMaterial, ManipulatorPass,
// DrawLocators and DrawCameraImages read these lists.
void CsgScene::BindMaterials(CsgDrawContext*) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // The default material is looked up afresh, with the old pointer as fallback when the database
  // yields none. The other three lookups only fill an empty pointer, so a material found earlier
  // is kept.
  CsgMaterial* remembered = defaultMaterial;
  defaultMaterial = nullptr;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next()) {
    auto* m = dynamic_cast<CsgMaterial*>(it.Current());
    if (!m) continue;
    if (!defaultMaterial && dynamic_cast<CsgDefaultMaterial*>(m)) defaultMaterial = m;
    if (!locatorMaterial && dynamic_cast<CsgLocatorMaterial*>(m)) locatorMaterial = m;
    if (!cameraMaterial && dynamic_cast<CsgCameraMaterial*>(m)) cameraMaterial = m;
    if (!manipulatorMaterial && dynamic_cast<CsgManipulatorMaterial*>(m)) manipulatorMaterial = m;
    // The second sweep only adds, so without this the entities of the previous binding would stay
    // listed.
    m->ClearEntities();
  }
  if (!defaultMaterial) defaultMaterial = remembered;
  // Both materials are used below without a further null test. When one is missing, the lists
  // cleared above stay empty.
  if (!defaultMaterial || !manipulatorMaterial) return;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    CdnEntity* e = it.Current();
    // The first matching test wins, so the order matters for an entity that satisfies several.
    // Locators, cameras and lines are left out when their material is missing.
    if (dynamic_cast<CsgLocator*>(e)) {
      if (locatorMaterial) locatorMaterial->AddEntity(e);
    } else if (dynamic_cast<CsgCamera*>(e)) {
      if (cameraMaterial) cameraMaterial->AddEntity(e);
    } else if (dynamic_cast<CsgManip*>(e) || dynamic_cast<CsgWorldSpace*>(e)) {
      manipulatorMaterial->AddEntity(e);
    } else if (dynamic_cast<CsgLine*>(e)) {
      if (cameraMaterial) cameraMaterial->AddEntity(e);
    } else if (dynamic_cast<CsgCompactMesh*>(e)) {
      defaultMaterial->AddEntity(e);
    } else if (auto* mesh = dynamic_cast<CsgMesh*>(e)) {
      defaultMaterial->AddEntity(e);
      // Owners are collected before they are read. The mesh is filed under the default material
      // and under the material of each other face owner: with faces owned by the default, A and B,
      // it ends up in three lists.
      mesh->CollectFaceOwners();
      for (std::int32_t owner : mesh->GetFaceOwners())
        if (CsgMaterial* m = MaterialOfOwner(owner); m && m != defaultMaterial) m->AddEntity(e);
    }
  }
  // Draw binds again for as long as this flag is set, so it is lowered once the lists are
  // complete.
  defaultMaterial->SetFacesChanged(false);
}

// Draws the visible manipulators filed by BindMaterials. The list can also hold world-space
// entities, hence the cast before drawing.
void CsgScene::ManipulatorPass(CsgDrawContext* ctx) {
  CsgMaterial* material = GetManipulatorMaterial();
  if (!material) return;
  material->Begin(ctx);
  material->Apply(ctx);
  for (CdnEntity* e : material->GetEntities().Values())
    if (auto* manip = dynamic_cast<CsgManip*>(e); manip && manip->IsVisible() && manip->IsShownInHierarchy())
      manip->Draw(ctx, material);
  material->End(ctx);
}

// Walks the materials in database order. Begin and End enclose a run of materials with the same
// dynamic type, while Apply runs for each one: types A, A, B give Begin, Apply, Apply, End, Begin,
// Apply, End.
void CsgScene::DrawByMaterial(CsgDrawContext* ctx) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // World matrices can contain scale, which also changes the length of normals. GL_NORMALIZE
  // brings them back to unit length for lighting.
  glEnable(GL_NORMALIZE);
  CsgMaterial* previous = nullptr;
  std::vector<CsgMaterial*> materials;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (auto* m = dynamic_cast<CsgMaterial*>(it.Current())) materials.push_back(m);
  for (CsgMaterial* m : materials) {
    // SelectionPass and ManipulatorPass draw with these materials themselves, so they are left out
    // here when the scene has them assigned.
    if (dynamic_cast<CsgSelectionMaterial*>(m) && GetSelectionMaterial()) continue;
    if (dynamic_cast<CsgManipulatorMaterial*>(m) && GetManipulatorMaterial()) continue;
    const bool wire = dynamic_cast<CsgWireframeMaterial*>(m) != nullptr;
    // With 3D objects on, wireframe materials take part only in drawing mode 0. With 3D objects
    // off, wireframe and texturable colour materials are both dropped, whatever the mode.
    if (ctx->GetDraw3dObjects() && wire && ctx->GetDrawingMode() != 0) continue;
    if (!ctx->GetDraw3dObjects() && (wire || dynamic_cast<CsgTexturableColorMaterial*>(m))) continue;
    const bool isLocatorMaterial = dynamic_cast<CsgLocatorMaterial*>(m) != nullptr;
    if (isLocatorMaterial && !ctx->GetDrawLocators() && !ctx->GetDrawMarkers()) continue;
    if (!previous) {
      m->Begin(ctx);
    } else if (typeid(*previous) != typeid(*m)) {
      previous->End(ctx);
      m->Begin(ctx);
    }
    previous = m;
    m->Apply(ctx);
    // A material that draws entities uses its bound list, with each node placed by its own world
    // matrix. For the others, only root nodes are passed to Draw, and no matrix is set here.
    if (m->GetDrawsEntities()) {
      // A local copy, so the loop is not disturbed if the material's list changes while nodes are
      // drawn.
      const std::vector<CdnEntity*> list = m->GetEntities().Values();
      if (list.empty()) {
        m->ClearEntities();
      } else if (isLocatorMaterial) {
        if (ctx->GetDrawLocators()) DrawLocators(ctx, m);
      } else {
        for (CdnEntity* e : list) {
          // Skips an entry whose id does not lead back to the same object in the database.
          if (!db->GetEntity(e->GetId()) || db->GetEntity(e->GetId()) != e) continue;
          if (dynamic_cast<CsgLocator*>(e)) continue;
          // A change of face materials is passed on to the owners' materials. If the default
          // material is among them, Draw rebinds on the next frame; this frame goes on with the
          // present lists.
          if (auto* mesh = dynamic_cast<CsgMesh*>(e); mesh && mesh->ConsumeMaterialsChanged())
            for (std::int32_t owner : mesh->GetFaceOwners())
              if (CsgMaterial* om = MaterialOfOwner(owner)) om->SetFacesChanged(true);
          auto* node = dynamic_cast<CsgTransformed*>(e);
          if (node && node->IsShownInHierarchy()) SceneDrawUnder(node, ctx, m);
        }
      }
    } else {
      for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
        auto* node = dynamic_cast<CsgTransformed*>(it.Current());
        if (!node || !node->IsRoot()) continue;
        if (isLocatorMaterial && !(dynamic_cast<CsgLocator*>(node) && ctx->GetDrawLocators())) continue;
        node->Draw(ctx, m);
      }
    }
  }
  // The last run has no following material to close it. The pointer is null when no material got
  // past the filters.
  if (previous) previous->End(ctx);
  glDisable(GL_NORMALIZE);
}

// Sends meshes and cameras through the selection material. Selection itself is not tested here;
// the flag on the context marks the pass for the nodes' drawing code, and it has to be lowered
// before another pass draws.
void CsgScene::SelectionPass(CsgDrawContext* ctx) {
  CsgMaterial* material = GetSelectionMaterial();
  CdnDatabase* db = GetDatabase();
  if (!material || !db) return;
  material->Begin(ctx);
  material->Apply(ctx);
  ctx->SetSelectionPass(true);
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgTransformed*>(it.Current());
    if (!node) continue;
    // Distance rulers still qualify when 3D objects are switched off; other meshes do not.
    const bool qualifies =
        (dynamic_cast<CsgMesh*>(node) && (ctx->GetDraw3dObjects() || dynamic_cast<CsgDistanceRuler*>(node))) ||
        (dynamic_cast<CsgCamera*>(node) && ctx->GetDrawCameras());
    if (qualifies && node->IsShownInHierarchy()) SceneDrawUnder(node, ctx, material);
  }
  ctx->SetSelectionPass(false);
  material->End(ctx);
}

// Paints meshes in flat colours with lighting and blending off, so neither alters the colour a
// mesh writes. The depth test keeps the nearest mesh, and pixels that no mesh covers stay 0 in all
// channels.
void CsgScene::IdPass(CsgDrawContext* ctx) {
  CdnDatabase* db = GetDatabase();
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_FLAT);
  glDepthFunc(GL_LESS);
  glClearDepth(1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (db)
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
      if (!mesh || !(mesh->IsShown() || idPassDrawsHidden)) continue;
      glPushMatrix();
      glMultMatrixd(mesh->GetWorldMatrix().Data());
      mesh->DrawFlatColored(ctx);
      glPopMatrix();
    }
  glPopAttrib();
  // Waits until GL has carried out the drawing, so the buffer is complete when the caller
  // continues.
  glFinish();
}

// Runs one frame: camera matrices, light, background, render state, material binding if due, then
// either the id pass (drawing mode 4) or the visible passes. Binding has to come before the
// passes, which draw from the lists it builds.
void CsgScene::Draw(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  ctx->SetMaterialMgr(this);
  if (ctx->GetLoadCameraMatrices() && camera) camera->LoadGLMatrices();
  // The scene's own request moves to the context, where it can be read until the frame ends and
  // the flag is cleared.
  if (needsRefresh) {
    ctx->SetNeedsRebuild(true);
    needsRefresh = false;
  }
  ctx->SetSelectionMode(selectionMode);
  // GL transforms a light position by the current modelview matrix. With the identity loaded, the
  // direction (0, 0, 1) with w = 0 is fixed to the eye, so the light shines from the viewer
  // however the camera turns.
  glPushMatrix();
  glLoadIdentity();
  const GLfloat light[4] = {0, 0, 1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glPopMatrix();
  if (ctx->GetDrawingMode() != 4 && camera && ctx->GetDrawBackgroundImage() && ctx->GetViewLocked()) {
    if (auto* cubic = dynamic_cast<CsgCubicCamera*>(camera)) {
      CsgCamera* scene = ctx->GetSceneCamera() ? ctx->GetSceneCamera() : camera;
      glPushMatrix();
      glMultMatrixd(scene->GetWorldMatrix().Data());
      cubic->DrawFaces(ctx);
      glPopMatrix();
    } else {
      DrawBackground(ctx);
    }
  }
  ApplyRenderState(ctx);
  CdnDatabase* db = GetDatabase();
  int count = 0;
  if (db)
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      ++count;
  // The count is stored only when binding takes place, so entityCountAtBind describes the lists in
  // use and not the present database.
  if (ctx->GetNeedsRebuild() || !defaultMaterial || defaultMaterial->IsFacesChanged()) {
    BindMaterials(ctx);
    entityCountAtBind = count;
  }
  if (ctx->GetDrawingMode() == 4) {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // Without stencil planes or a camera there is no mask, and the id pass covers the whole view.
    const bool stencil = useStencil && stencilBits > 0 && camera;
    if (stencil) {
      glClearStencil(0);
      glClear(GL_STENCIL_BUFFER_BIT);
      glEnable(GL_STENCIL_TEST);
      // Writes 1 wherever the frustum covers a pixel. The colour mask keeps the frustum invisible,
      // and with the depth test off none of its fragments is lost.
      glStencilFunc(GL_ALWAYS, 1, 1);
      glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDisable(GL_DEPTH_TEST);
      glPushMatrix();
      glMultMatrixd(camera->GetWorldMatrix().Data());
      camera->DrawFrustum();
      glPopMatrix();
      // glClear obeys the colour mask, so colour writes must be on again before IdPass clears. It
      // ignores the stencil test, so the whole buffer becomes 0 while meshes reach only the pixels
      // marked 1.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      glStencilFunc(GL_EQUAL, 1, 1);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    IdPass(ctx);
    if (stencil) glDisable(GL_STENCIL_TEST);
  } else {
    PreDraw(ctx);
    UpdateSplats(ctx);
    // A camera that fails this test gets at most its images, and only with a shot id other than
    // -1. PreDraw and PostDraw run in either case.
    const bool free = camera && camera->IsCalibratedOrFree();
    if (free) {
      // With blending active the selection is drawn before the materials as well as after them, so
      // blended surfaces can mix with it.
      if (ctx->IsBlendingActive()) SelectionPass(ctx);
      DrawCameraImages(ctx);
      DrawByMaterial(ctx);
      SelectionPass(ctx);
      CsgMaterial* overlay = GetOverlayMaterial();
      if (overlay && ctx->GetDraw3dObjects() && (ctx->GetDrawNormals() || ctx->GetDrawMeshPoints()) && db) {
        // Pass 0 draws face normals and pass 1 element centres. Each opens and closes the overlay
        // material for itself, so a skipped pass touches no state.
        for (int pass = 0; pass < 2; ++pass) {
          if (pass == 0 ? !ctx->GetDrawNormals() : !ctx->GetDrawMeshPoints()) continue;
          overlay->Begin(ctx);
          overlay->Apply(ctx);
          for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
            auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
            if (!mesh || !mesh->IsShownInHierarchy()) continue;
            glPushMatrix();
            glMultMatrixd(mesh->GetWorldMatrix().Data());
            if (pass == 0)
              mesh->DrawFaceNormals(ctx);
            else
              mesh->DrawElementCenters(ctx);
            glPopMatrix();
          }
          overlay->End(ctx);
        }
      }
      if (overlay && HasSelectedMappingGroup() && db) {
        const CdnCollection<CsgMappingGroup*> selectedGroups = CsgMaterialMgr::GetSelectedMappingGroups();
        for (CsgMappingGroup* group : selectedGroups.Values()) {
          // Groups name their mesh by id; one that does not lead to a mesh gives null and is
          // skipped.
          auto* mesh = dynamic_cast<CsgMesh*>(db->GetEntity(group->GetMeshId()));
          if (!mesh || !mesh->IsShownInHierarchy()) continue;
          std::vector<CdnFace*> faces;
          mesh->GetFacesOfGroup(group->GetId(), faces);
          glPushMatrix();
          glMultMatrixd(mesh->GetWorldMatrix().Data());
          glBegin(GL_LINES);
          std::vector<CdnEdge*> edges;
          for (const CdnFace* f : faces) {
            edges.clear();
            f->CollectEdges(edges);
            for (const CdnEdge* e : edges) {
              CdnVertex *a = nullptr, *b = nullptr;
              e->GetVertices(a, b);
              glVertex3d(a->x, a->y, a->z);
              glVertex3d(b->x, b->y, b->z);
            }
          }
          glEnd();
          glPopMatrix();
        }
      }
      if (hoverNode) {
        glPushMatrix();
        glMultMatrixd(hoverNode->GetWorldMatrix().Data());
        hoverNode->DrawHighlight(ctx);
        glPopMatrix();
      }
    } else if (camera && camera->GetShotId() != -1) {
      DrawCameraImages(ctx);
    }
    if (free) ManipulatorPass(ctx);
    PostDraw(ctx);
  }
  glDisable(GL_BLEND);
  ctx->SetNeedsRebuild(false);
}

void CsgScene::DrawCameraImages(CsgDrawContext* ctx) {
  if (!cameraMaterial) return;
  // Null when the active node is not a camera; drawActive then does nothing.
  auto* activeCamera = dynamic_cast<CsgCamera*>(activeNode);
  auto drawActive = [&] {
    if (!activeCamera) return;
    glPushMatrix();
    glMultMatrixd(activeCamera->GetWorldMatrix().Data());
    activeCamera->DrawOverlay(ctx);
    activeCamera->DrawImagePlane(ctx, nullptr);
    glPopMatrix();
  };
  if (ctx->GetDrawAllCameraImages() && cameraMaterial->GetDrawsEntities()) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    drawActive();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Camera images from the list are drawn faintly, with alpha 0.1 beside an active camera and
    // 0.3 without one.
    glColor4f(0.2f, 0.2f, 0.2f, activeCamera ? 0.1f : 0.3f);
    const std::vector<CdnEntity*> list = cameraMaterial->GetEntities().Values();
    for (CdnEntity* e : list) {
      auto* c = dynamic_cast<CsgCamera*>(e);
      if (!c) continue;
      glPushMatrix();
      glMultMatrixd(c->GetWorldMatrix().Data());
      if (auto* cubic = dynamic_cast<CsgCubicCamera*>(c)) {
        if (ctx->GetDrawBackgroundImage()) cubic->DrawFaces(ctx);
      } else if (c->IsShownInHierarchy()) {
        c->DrawImagePlane(ctx, nullptr);
      }
      glPopMatrix();
    }
    // Nested inside the push above, hence the two pops. With the depth test off, the image of the
    // locked view's camera covers what was drawn before it.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    if (CsgCamera* view = ctx->GetCamera(); view && ctx->GetViewLocked()) {
      glPushMatrix();
      glMultMatrixd(view->GetWorldMatrix().Data());
      view->DrawImagePlane(ctx, nullptr);
      glPopMatrix();
    }
    glPopAttrib();
    glPopAttrib();
  }
  // Comes after the list, so an active camera is drawn once more, unblended, following the faint
  // images.
  if (activeNode) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    drawActive();
    glPopAttrib();
  }
}

void CsgScene::DrawLocators(CsgDrawContext* ctx, CsgMaterial* material) {
  if (!dynamic_cast<CsgLocatorMaterial*>(material)) return;
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  std::vector<CsgLocator*> selected;
  const std::vector<CdnEntity*> list = material->GetEntities().Values();
  for (CdnEntity* e : list) {
    auto* node = dynamic_cast<CsgLocator*>(e);
    if (!node || !node->IsShownInHierarchy()) continue;
    // Selected locators are held back and drawn as one batch of points after the others. They are
    // taken before the test for automatic locators, so that option does not hide them.
    if (node->IsSelected()) {
      selected.push_back(node);
      continue;
    }
    if (ctx->GetDrawAutoLocators() || !node->IsAutoLocator()) SceneDrawUnder(node, ctx, material);
  }
  if (!selected.empty()) {
    CdnColor c;
    CsgDrawContext::GetSelectedColor(c);
    glColor3ub(c.red, c.green, c.blue);
    // GL does not accept a point size between glBegin and glEnd, so it is set first. The pushed
    // attribute group does not include it, hence the explicit reset to 1.
    glPointSize(6);
    glBegin(GL_POINTS);
    for (CsgLocator* node : selected) {
      CsgTransformed::Vec p;
      if (!node->GetLocalPoint(p)) continue;
      const CsgTransformed::Vec t = node->GetTransform().GetTranslation();
      glVertex3d(p.x + t.x, p.y + t.y, p.z + t.z);
    }
    glEnd();
    glPointSize(1);
  }
  glPopAttrib();
}

}  // namespace scenegraph
}  // namespace zp
