// CsgMesh: drawing and picking (GL, and the CPU picking path).
#include "framework/qt/CoglPort.h"
#include "geometry/CdnTesselator.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgMeshPicker.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zp {
inline namespace scenegraph {

namespace {
// Temporary value put in the stamp of faces, edges and vertices that face the eye. MarkFrontFacing
// writes it and UnmarkFrontFacing takes it out again; code that runs between the two and is asked
// for marked elements compares stamps with it.
constexpr std::int32_t kFrontMark = -3;
inline double MeshDot(const CdnTopoVect& a, const CdnTopoVect& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Codes for what a pick tests. The two list codes differ from 5 and 6 because the names they give
// are positions in a caller's list, not in the mesh, and because marks are not checked for them.
constexpr int kPickFaces = 0, kPickAllFaces = 9, kPickEdges = 5, kPickVertices = 6, kPickEdgeList = 15,
              kPickVertexList = 16;

// The port takes its bytes as blue, green, red, so the colour is reordered first. Without a
// context or port the colour goes straight to GL in red, green, blue order.
void MeshPortColour(CsgDrawContext* ctx, const CdnColor& c) {
  const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
  if (ctx && ctx->GetPort())
    ctx->GetPort()->SetDrawColourBytes(bgr);
  else
    glColor3ub(c.red, c.green, c.blue);
}

// A node counts as selected when it or an ancestor is. A node that is its own parent ends the
// walk, which would otherwise loop forever.
bool MeshIsSelected(const CsgTransformed* node) {
  for (const CsgTransformed* n = node; n; n = n->GetParent() == n ? nullptr : n->GetParent())
    if (n->IsSelected()) return true;
  return false;
}

inline void MeshVertex(const CdnVertex* v) { glVertex3d(v->x, v->y, v->z); }

bool MeshEdgeShown(const CdnEdge* e, bool onlyMarked) { return !onlyMarked || e->stamp == kFrontMark; }

// One edge in the smart style: stippled inner smooth edges, doubled width
// on borders, plain sharp edges.
void MeshSmartEdge(const CdnEdge* e) {
  CdnVertex *a = nullptr, *b = nullptr;
  e->GetVertices(a, b);
  if (!a || !b) return;
  const bool border = e->IsBoundary();
  // The current width is read back so that it can be doubled and then restored. With a width of
  // 1.5, a border edge draws at 3 and the next edge starts at 1.5 again.
  GLfloat width = 1;
  if (border) {
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(width * 2);
  } else if (!e->sharp) {
    // Just the switch is set here; the dash pattern comes from the caller, as DrawContents does
    // with glLineStipple.
    glEnable(GL_LINE_STIPPLE);
  }
  glBegin(GL_LINES);
  MeshVertex(a);
  MeshVertex(b);
  glEnd();
  if (border)
    glLineWidth(width);
  else if (!e->sharp)
    glDisable(GL_LINE_STIPPLE);
}

// Smart edges change the line width or stipple, which GL does not allow between glBegin and glEnd,
// so they are drawn one by one. Plain edges share one state and go out in a single batch.
template <class Pred> void MeshDrawEdgesWhere(const std::vector<CdnEdge*>& edges, bool smart, Pred pred) {
  if (smart) {
    for (const CdnEdge* e : edges)
      if (pred(e)) MeshSmartEdge(e);
    return;
  }
  glBegin(GL_LINES);
  for (const CdnEdge* e : edges)
    if (pred(e)) {
      CdnVertex *a = nullptr, *b = nullptr;
      e->GetVertices(a, b);
      MeshVertex(a);
      MeshVertex(b);
    }
  glEnd();
}

// Corners of a face in cycle order.
void MeshFaceCorners(const CdnFace* face, std::vector<CdnTopoVect>& out) {
  // Two conditions end the walk: the side count and the return to the first half-edge. A ring that
  // does not close therefore cannot run on, and a face without a first half-edge leaves the list
  // empty.
  out.clear();
  const CdnHalfEdge* first = face->firstHalfEdge;
  const CdnHalfEdge* h = first;
  for (int i = 0; h && i < face->sideCount; ++i) {
    out.push_back(h->vertex->GetPosition());
    h = h->next;
    if (h == first) break;
  }
}

// The closest point of the line p + s d to the ray o + t e.
CdnTopoVect MeshClosestPointOnLine(const CdnTopoVect& p, const CdnTopoVect& d, const CdnTopoVect& o,
                                   const CdnTopoVect& e) {
  // Solves for the s at which the line comes closest to the ray's line. With p = (0,0,0), d =
  // (1,0,0), o = (3,5,0), e = (0,0,1): a = c = 1, b = 0, dd = -3, ee = 0, so s = 3 and the point
  // is (3,0,0). Parallel directions or a zero-length d make denom vanish; then s is 0 and p itself
  // is returned.
  const CdnTopoVect w = p - o;
  const double a = MeshDot(d, d), b = MeshDot(d, e), c = MeshDot(e, e), dd = MeshDot(d, w), ee = MeshDot(e, w);
  const double denom = a * c - b * b;
  const double s = std::fabs(denom) > 1e-300 ? (b * ee - c * dd) / denom : 0.0;
  return p + d * s;
}
}  // namespace

// ---- Drawing

void CsgMesh::DrawContents(CsgDrawContext* ctx, CsgMaterial* material) {
  // The "3D Models" switch hides the scene's meshes; a tool's own shapes
  // (drawn without a material) stay.
  if (material && !ctx->GetDraw3dObjects()) return;
  // Saves the culling and polygon offset state changed below. The returns after this point need a
  // matching glPopAttrib, and the selection material's path pushes a second level that it also has
  // to pop.
  glPushAttrib(GL_POLYGON_BIT);
  const bool smart = ctx->GetDrawSmartEdges();
  const bool culling = ctx->GetBackFaceCulling();
  if (culling)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  const Vec eye = CameraEye(ctx), pivot = PivotInWorld();
  // The offset depends on the distance from the eye to the node's pivot. It applies to filled
  // polygons and not to lines, so it separates faces in depth from edges drawn at the same place.
  const float o = ctx->GetPolygonOffsetFactor(std::sqrt(MeshDot(eye - pivot, eye - pivot)));
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(o, o);
  const bool wireMode = ctx->GetDrawingMode() == 0;
  // The material decides which part is drawn: none gives plain faces, a wireframe or ordinary
  // material gives faces, and a selection material gives edges and highlights. A full picture of
  // the mesh thus takes several calls with different materials.
  if (!material) {
    DrawFaces(ctx, nullptr, true, false);
    glPopAttrib();
    return;
  }
  if (!dynamic_cast<CsgSelectionMaterial*>(material)) {
    if (dynamic_cast<CsgWireframeMaterial*>(material)) {
      // Plain faces are drawn for the wireframe material in the filled modes. In wire mode they
      // are drawn just when back faces are culled.
      if (!wireMode)
        DrawFaces(ctx, material, true, false);
      else if (culling)
        DrawFaces(ctx, nullptr, true, false);
    } else if (!wireMode) {
      DrawFaces(ctx, material, false, false);
    }
    glPopAttrib();
    return;
  }
  // Keeps colour, line and depth settings of the edge and highlight drawing from reaching the next
  // node.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  if (smart) glLineStipple(1, 0x0F0F);
  const bool selected = MeshIsSelected(this);
  const int mode = ctx->GetSelectionMode();
  CdnColor selectedColor, wireColor, toolColor;
  CsgDrawContext::GetSelectedColor(selectedColor);
  CsgDrawContext::GetWireframeColor(wireColor);
  CsgDrawContext::GetToolColor(toolColor);
  if (wireMode) {
    const CdnColor& c = selected && mode == 16 ? selectedColor : wireColor;
    glColor3ub(c.red, c.green, c.blue);
    if (smart)
      DrawEdgesSmart(ctx, false, material, smart);
    else
      DrawEdges(ctx);
  }
  if (ctx->IsSelectionPass()) {
    // The marks set here serve the highlight drawing in the switch below and stay until
    // UnmarkFrontFacing after it. The mesh's topology must not change in between, as unmarking
    // walks the same faces again.
    if (culling) MarkFrontFacing(ctx);
    const bool onlyMarked = culling;
    if (!wireMode && selected) {
      if (smart) {
        // onlyMarked is false on purpose here: with true, DrawEdgesSmart would remove the marks
        // when done, and the highlights below would find no marked element.
        DrawEdgesSmart(ctx, false, material, smart);
      } else {
        glLineWidth(ctx->GetLineWidth());
        DrawEdges(ctx);
      }
    }
    // Selected elements are drawn in the full selection colour, marked ones in this half-strength
    // colour.
    const CdnColor half = CdnColorScaled(selectedColor, 0.5);
    switch (mode) {
      case 2: {
        GLfloat w = 1;
        glGetFloatv(GL_LINE_WIDTH, &w);
        if (selected) {
          // The points of unselected vertices grow with the line width so that they stand out from
          // the edges: size 4 with width 1.5 gives 7.
          glPointSize(ctx->GetPointSize() + 2 * w);
          MeshPortColour(ctx, toolColor);
          DrawSelectedVertices(0, onlyMarked);
        }
        glPointSize(ctx->GetSelectedPointSize());
        MeshPortColour(ctx, selectedColor);
        DrawSelectedVertices(1, onlyMarked);
        MeshPortColour(ctx, half);
        DrawMarkedVertices(1, onlyMarked);
        break;
      }
      // An unselected node still gets its edges here, so that there is something to choose from.
      // In wire mode they were already drawn above.
      case 4:
        if (!selected && !wireMode) {
          MeshPortColour(ctx, wireColor);
          glLineWidth(ctx->GetLineWidth());
          DrawEdges(ctx);
        }
        MeshPortColour(ctx, selectedColor);
        glLineWidth(ctx->GetSelectedLineWidth());
        DrawSelectedEdges(1, onlyMarked, smart);
        glPointSize(ctx->GetSelectedPointSize());
        DrawSelectedVertices(1, onlyMarked);
        MeshPortColour(ctx, half);
        DrawMarkedEdges(ctx, 1, onlyMarked, smart);
        break;
      case 8:
        glLineWidth(ctx->GetSelectedLineWidth());
        // The fourth value is the alpha of the face highlight, higher in wire mode (200 of 255)
        // than over filled faces (100).
        glColor4ub(selectedColor.red, selectedColor.green, selectedColor.blue, wireMode ? 200 : 100);
        // Draws the triangles the drawer already holds; nothing in this method rebuilds them after
        // the face selection changes.
        selectedFaceDrawer.Draw();
        DrawSelectedEdges(1, onlyMarked, smart);
        glColor3ub(half.red, half.green, half.blue);
        DrawMarkedEdges(ctx, 1, onlyMarked, smart);
        break;
      case 64: CsgTransformed::DrawContents(ctx, material); break;
      default: break;
    }
    // Must come after the last drawing that passes onlyMarked and before anything else relies on
    // the stamps.
    if (culling) UnmarkFrontFacing(ctx);
  }
  glPopAttrib();
  glPopAttrib();
}

// Draws from a cached drawer if it may be reused, or else rebuilds and then draws. There are three
// caches: the plain drawer, the default material's drawer, and one drawer held by each other
// material.
void CsgMesh::DrawFaces(CsgDrawContext* ctx, CsgMaterial* material, bool plain, bool retried) {
  const bool isDefault = dynamic_cast<CsgDefaultMaterial*>(material) != nullptr;
  const bool reusable = !displayDirty && ctx->GetUseDisplayLists();
  // The plain drawer's validity also opens this short path for ordinary materials, though they
  // draw from their own drawer. Until a plain build has been made, they go through the branch
  // below that checks for changed faces.
  if (plainDrawer.IsValid() && reusable && !isDefault) {
    if (plain) {
      if (!plainDrawer.Draw()) {
        plainDrawer.Invalidate();
        edgeDrawer.Invalidate();
        // The plain drawer has just been invalidated, so the repeated call takes the rebuild path.
        // The retried flag limits this to one repeat if drawing keeps failing.
        if (!retried) DrawFaces(ctx, material, plain, true);
      }
    } else if (material) {
      CglSmoothDrawer& drawer = material->GetFaceDrawer();
      if (!drawer.Draw()) {
        drawer.Invalidate();
        if (!retried) DrawFaces(ctx, material, false, true);
      }
    }
    displayDirty = false;
    return;
  }
  if (defaultMaterialDrawer.IsValid() && reusable && isDefault) {
    defaultMaterialDrawer.Draw();
    displayDirty = false;
    return;
  }
  if (plain || !material) {
    // Plain faces and edges are rebuilt as a pair. This method clears displayDirty at its end, so
    // edge arrays left from before the change would pass as current in DrawEdges.
    plainDrawer.Invalidate();
    edgeDrawer.Invalidate();
    plainDrawer.Build(&topoMesh, nullptr);
    edgeDrawer.Build(&topoMesh, nullptr);
    plainDrawer.Draw();
  } else if (!isDefault) {
    CglSmoothDrawer& drawer = material->GetFaceDrawer();
    // The material's own flag, not displayDirty, decides whether its drawer is rebuilt here. A
    // change to the mesh that affects a material's faces therefore has to set that flag too.
    if (material->IsFacesChanged()) {
      drawer.Invalidate();
      // The filter must know the material and the manager before Build, which uses it to choose
      // the faces. When Build returns false, nothing is drawn, but the flag is still cleared.
      materialFilter.SetMaterial(material);
      materialFilter.SetMaterialManager(ctx->GetMaterialMgr());
      if (drawer.Build(&topoMesh, &materialFilter)) drawer.Draw();
      material->SetFacesChanged(false);
    } else {
      drawer.Draw();
    }
  } else {
    // Unlike the other materials, the default one is rebuilt whenever this point is reached,
    // whatever its changed flag says.
    defaultMaterialDrawer.Invalidate();
    defaultFilter.SetMaterialManager(ctx->GetMaterialMgr());
    if (defaultMaterialDrawer.Build(&topoMesh, &defaultFilter)) defaultMaterialDrawer.Draw();
    material->SetFacesChanged(false);
  }
  displayDirty = false;
}

// Uses the cached edges when they are valid, the mesh is unchanged and display lists are on. If
// the cached draw fails, it rebuilds once and returns the result of the second attempt.
bool CsgMesh::DrawEdges(CsgDrawContext* ctx) {
  const bool reusable = !displayDirty && ctx->GetUseDisplayLists();
  bool drew = false;
  if (edgeDrawer.IsValid() && reusable) {
    drew = edgeDrawer.Draw();
    if (!drew) {
      edgeDrawer.Invalidate();
      plainDrawer.Invalidate();
      edgeDrawer.Build(&topoMesh, nullptr);
      drew = edgeDrawer.Draw();
    }
  } else {
    edgeDrawer.Invalidate();
    // The plain faces have to go stale together with the edges. displayDirty is cleared below, so
    // DrawFaces would otherwise take the old face arrays for current ones.
    plainDrawer.Invalidate();
    edgeDrawer.Build(&topoMesh, nullptr);
    drew = edgeDrawer.Draw();
  }
  displayDirty = false;
  return drew;
}

// Goes through the edges directly instead of using the edge drawer, since the style can differ
// from edge to edge. With onlyMarked it sets and removes the marks itself, so it must not be
// called that way while a caller still needs its own marks.
void CsgMesh::DrawEdgesSmart(CsgDrawContext* ctx, bool onlyMarked, CsgMaterial*, bool smart) {
  glLineWidth(ctx->GetLineWidth());
  if (onlyMarked) MarkFrontFacing(ctx);
  MeshDrawEdgesWhere(topoMesh.edges, smart, [&](const CdnEdge* e) { return MeshEdgeShown(e, onlyMarked); });
  if (onlyMarked) UnmarkFrontFacing(ctx);
}

// The value is compared with the edge's flag, so 1 draws the selected edges and 0 the others. With
// onlyMarked, the caller must have run MarkFrontFacing first.
void CsgMesh::DrawSelectedEdges(std::uint8_t value, bool onlyMarked, bool smart) {
  MeshDrawEdgesWhere(topoMesh.edges, smart,
                     [&](const CdnEdge* e) { return e->selected == value && MeshEdgeShown(e, onlyMarked); });
}

void CsgMesh::DrawMarkedEdges(CsgDrawContext*, std::uint8_t value, bool onlyMarked, bool smart) {
  MeshDrawEdgesWhere(topoMesh.edges, smart,
                     [&](const CdnEdge* e) { return e->marked == value && MeshEdgeShown(e, onlyMarked); });
}

void CsgMesh::DrawSelectedVertices(std::uint8_t value, bool onlyMarked) {
  glBegin(GL_POINTS);
  for (const CdnVertex* v : topoMesh.vertices)
    if (v->selected == value && (!onlyMarked || v->stamp == kFrontMark)) MeshVertex(v);
  glEnd();
}

void CsgMesh::DrawMarkedVertices(std::uint8_t value, bool onlyMarked) {
  glBegin(GL_POINTS);
  for (const CdnVertex* v : topoMesh.vertices)
    if (v->marked == value && (!onlyMarked || v->stamp == kFrontMark)) MeshVertex(v);
  glEnd();
}

void CsgMesh::DrawVertexPoints(bool onlyMarked) {
  glBegin(GL_POINTS);
  for (const CdnVertex* v : topoMesh.vertices)
    if (!onlyMarked || v->stamp == kFrontMark) MeshVertex(v);
  glEnd();
}

void CsgMesh::DrawFaceNormals(CsgDrawContext* ctx) {
  const bool culling = ctx->GetBackFaceCulling();
  if (culling) MarkFrontFacing(ctx);
  // Lighting is turned off so that lines and points take the current colour, and is put back
  // afterwards only if it was on.
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  glBegin(GL_LINES);
  for (const CdnFace* f : topoMesh.faces) {
    if (culling && f->stamp != kFrontMark) continue;
    Vec m;
    GetScaledFaceNormal(f, m);
    // The line is a fifth of the scaled normal: from a centre at (1,1,0) with normal (0,0,1) it
    // ends at (1,1,0.2). The points drawn afterwards show at which end it starts.
    const Vec c = f->GetCenter(), tip = c + m * 0.2;
    glVertex3d(c.x, c.y, c.z);
    glVertex3d(tip.x, tip.y, tip.z);
  }
  glEnd();
  glBegin(GL_POINTS);
  for (const CdnFace* f : topoMesh.faces)
    if (!culling || f->stamp == kFrontMark) {
      const Vec c = f->GetCenter();
      glVertex3d(c.x, c.y, c.z);
    }
  glEnd();
  if (lighting) glEnable(GL_LIGHTING);
  if (culling) UnmarkFrontFacing(ctx);
}

void CsgMesh::DrawElementCenters(CsgDrawContext* ctx) {
  const bool culling = ctx->GetBackFaceCulling();
  if (culling) MarkFrontFacing(ctx);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  glBegin(GL_POINTS);
  for (const CdnFace* f : topoMesh.faces)
    if (!culling || f->stamp == kFrontMark) {
      const Vec c = f->GetCenter();
      glVertex3d(c.x, c.y, c.z);
    }
  for (const CdnEdge* e : topoMesh.edges)
    if (!culling || e->stamp == kFrontMark) {
      const Vec c = e->GetMidpoint();
      glVertex3d(c.x, c.y, c.z);
    }
  glEnd();
  if (lighting) glEnable(GL_LIGHTING);
  if (culling) UnmarkFrontFacing(ctx);
}

void CsgMesh::DrawFlatColored(CsgDrawContext* ctx) {
  // The drawer lives for this one call, so the arrays are rebuilt on every draw and later changes
  // to the mesh need no invalidation.
  CglFlatDrawer drawer;
  drawer.Invalidate();
  if (ctx->GetBackFaceCulling()) {
    // Back faces are left out while building, by their position to the eye, and not by GL culling.
    std::vector<CdnFace*> front;
    CollectFrontFaces(ctx, front);
    drawer.BuildFaces(&topoMesh, front, nullptr);
  } else {
    drawer.Build(&topoMesh, nullptr);
  }
  drawer.Draw();
}

// Edges and vertices are reached through front faces, so one front face is enough to mark them. An
// outline edge between a front and a back face is marked; an edge or vertex that belongs to no
// face never is.
void CsgMesh::MarkFrontFacing(CsgDrawContext* ctx) {
  const Vec eye = CameraEye(ctx);
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* f : topoMesh.faces) {
    if (!IsFaceFrontFacing(f, eye)) continue;
    f->stamp = kFrontMark;
    f->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      h->edge->stamp = kFrontMark;
      h->vertex->stamp = kFrontMark;
    }
    corners.clear();
  }
}

void CsgMesh::UnmarkFrontFacing(CsgDrawContext*) {
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* f : topoMesh.faces) {
    if (f->stamp != kFrontMark) continue;
    // Elements get the mesh's current stamp, not the value they had before marking. An edge shared
    // by two marked faces is simply reset twice.
    f->stamp = topoMesh.stamp;
    f->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      h->edge->stamp = topoMesh.stamp;
      h->vertex->stamp = topoMesh.stamp;
    }
    corners.clear();
  }
}

// ---- Named drawing for GL_SELECT

void CsgMesh::DrawFacesForPicking(CsgDrawContext*, bool cull) {
  // Culling is switched to suit the pick and restored at the end, because back faces that GL culls
  // leave no hit record.
  glPushAttrib(GL_ENABLE_BIT);
  // Faces must be filled, or a pick square in the middle of a large face would touch no outline
  // and miss it.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (cull)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  pickDrawer.Invalidate();
  // Built anew for every pick while GL is in selection mode; no separate Draw call follows.
  pickDrawer.Build(&topoMesh, nullptr);
  glPopAttrib();
}

void CsgMesh::DrawEdgesForPicking(CsgDrawContext* ctx, bool onlyMarked) {
  DrawEdgeListForPicking(ctx, topoMesh.edges, onlyMarked);
}

void CsgMesh::DrawVerticesForPicking(CsgDrawContext* ctx, bool onlyMarked) {
  DrawVertexListForPicking(ctx, topoMesh.vertices, onlyMarked);
}

void CsgMesh::DrawEdgeListForPicking(CsgDrawContext*, const std::vector<CdnEdge*>& list, bool onlyMarked) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!MeshEdgeShown(list[i], onlyMarked)) continue;
    CdnVertex *a = nullptr, *b = nullptr;
    list[i]->GetVertices(a, b);
    // The name is the position in the given list, which PickNames hands back. GL forbids changing
    // the name stack between glBegin and glEnd, so each edge needs its own block.
    glPushName(GLuint(i));
    glBegin(GL_LINES);
    MeshVertex(a);
    MeshVertex(b);
    glEnd();
    glPopName();
  }
}

void CsgMesh::DrawVertexListForPicking(CsgDrawContext*, const std::vector<CdnVertex*>& list, bool onlyMarked) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (onlyMarked && list[i]->stamp != kFrontMark) continue;
    glPushName(GLuint(i));
    glBegin(GL_POINTS);
    MeshVertex(list[i]);
    glEnd();
    glPopName();
  }
}

// ---- Picking

int CsgMesh::SelectGL(CsgDrawContext* ctx, const int rect[4], int what, bool cull, const std::vector<CdnEdge*>* edges,
                      const std::vector<CdnVertex*>* vertices) {
  // The order matters: the buffer has to be given before GL_SELECT mode starts, and glInitNames
  // has no effect outside that mode.
  CsgCamera* camera = ctx->GetCamera();
  camera->LoadGLMatrices();
  camera->LoadPickRectMatrix(ctx, rect);
  glShadeModel(GL_FLAT);
  glSelectBuffer(ctx->GetSelectBufferSize(), ctx->GetSelectBuffer());
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushMatrix();
  // The elements are drawn in node coordinates, so the world matrix goes on top of the camera's
  // matrices.
  glMultMatrixd(GetWorldMatrix().Data());
  switch (what) {
    case kPickEdges: DrawEdgesForPicking(ctx, cull); break;
    case kPickVertices: DrawVerticesForPicking(ctx, cull); break;
    case kPickEdgeList: DrawEdgeListForPicking(ctx, *edges, false); break;
    case kPickVertexList: DrawVertexListForPicking(ctx, *vertices, false); break;
    default: DrawFacesForPicking(ctx, what == kPickAllFaces ? false : cull); break;
  }
  glPopMatrix();
  // Leaving selection mode returns the number of hit records, or a negative number if they did not
  // fit the buffer.
  return glRenderMode(GL_RENDER);
}

bool CsgMesh::PickNames(CsgDrawContext* ctx, const int rect[4], int what, bool cull, const std::vector<CdnEdge*>* edges,
                        const std::vector<CdnVertex*>* vertices, bool single, std::vector<std::uint32_t>& names,
                        bool forceNearest) {
  // Common end of the picking methods. Names are appended, and a true result means that at least
  // one was added, which lets callers read names.front(). For edges and vertices, cull means "only
  // marked ones", so the caller must have set the marks.
  if (!ctx || !ctx->GetCamera()) return false;
  const bool nearest = forceNearest || CsgDrawContext::GetPickNearest();
  if (s_pickMethod == PickGLSelect) {
    const int hits = SelectGL(ctx, rect, what, cull, edges, vertices);
    // This also covers the negative count of a full buffer, which is treated as no hit.
    if (hits <= 0) return false;
    if (single) {
      std::uint32_t pair[2] = {0, 0};
      if (nearest)
        ctx->GetNearestHit(hits, pair);
      else
        ctx->GetFarthestHit(hits, pair);
      names.push_back(pair[0]);
    } else {
      // Limits the temporary array: of 60000 hits, 51200 are read and the rest are dropped.
      const int count = std::min(hits, 51200);
      std::unique_ptr<std::uint32_t[][2]> pairs(new std::uint32_t[std::size_t(count)][2]);
      ctx->GetHits(count, pairs.get());
      for (int i = 0; i < count; ++i)
        names.push_back(pairs[std::size_t(i)][0]);
    }
    return true;
  }
  const int viewport[4] = {0, 0, ctx->GetViewportWidth(), ctx->GetViewportHeight()};
  const CsgMeshPicker picker(*ctx->GetCamera(), GetWorldMatrix(), rect, viewport, ctx->GetCullFaceChoice() == 1);
  std::vector<CsgPickHit> hits;
  CsgPickHit hit;
  switch (what) {
    case kPickEdges:
    case kPickEdgeList: {
      const std::vector<CdnEdge*>& list = what == kPickEdges ? topoMesh.edges : *edges;
      // Marks are checked just for the whole mesh; elements of a caller's list are tested
      // whichever way they face, as in SelectGL.
      const bool onlyMarked = what == kPickEdges && cull;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (!MeshEdgeShown(list[i], onlyMarked)) continue;
        CdnVertex *a = nullptr, *b = nullptr;
        list[i]->GetVertices(a, b);
        if (picker.TestSegment(a->GetPosition(), b->GetPosition(), hit.minDepth, hit.maxDepth)) {
          hit.name = std::uint32_t(i);
          hits.push_back(hit);
        }
      }
      break;
    }
    case kPickVertices:
    case kPickVertexList: {
      const std::vector<CdnVertex*>& list = what == kPickVertices ? topoMesh.vertices : *vertices;
      const bool onlyMarked = what == kPickVertices && cull;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (onlyMarked && list[i]->stamp != kFrontMark) continue;
        if (picker.TestPoint(list[i]->GetPosition(), hit.minDepth)) {
          // A point has a single depth, so both ends of its range are equal.
          hit.maxDepth = hit.minDepth;
          hit.name = std::uint32_t(i);
          hits.push_back(hit);
        }
      }
      break;
    }
    default: {
      const bool faceCull = what == kPickAllFaces ? false : cull;
      std::vector<CdnTopoVect> corners;
      CdnTesselator2 tess;
      for (std::size_t i = 0; i < topoMesh.faces.size(); ++i) {
        MeshFaceCorners(topoMesh.faces[i], corners);
        bool found = false;
        double lo = 0, hi = 0;
        if (corners.size() == 3) {
          found = picker.TestPolygon(corners.data(), 3, faceCull, lo, hi);
        } else if (corners.size() > 3) {
          // The triangles the pick drawer would draw.
          tess.Clear();
          for (const CdnTopoVect& c : corners)
            tess.AddVertex(c);
          // A face that cannot be triangulated gives no hit. Faces with fewer than three corners
          // do not get this far and stay unfound as well.
          if (!tess.Triangulate()) continue;
          // Start values that the first triangle hit replaces. Triangles hit at depths 0.3 to 0.4
          // and 0.35 to 0.6 give the face one range, 0.3 to 0.6, and so one hit.
          hit.minDepth = 2;
          hit.maxDepth = -1;
          for (int t = 0; t < tess.TriangleCount(); ++t) {
            CdnTopoVect tri[3];
            for (int k = 0; k < 3; ++k) {
              const double* p = tess.Vertices()[std::size_t(tess.triangles[std::size_t(3 * t + k)])].position;
              tri[k] = {p[0], p[1], p[2]};
            }
            double a = 0, b = 0;
            if (picker.TestPolygon(tri, 3, faceCull, a, b)) {
              found = true;
              hit.minDepth = std::min(hit.minDepth, a);
              hit.maxDepth = std::max(hit.maxDepth, b);
            }
          }
          lo = hit.minDepth;
          hi = hit.maxDepth;
        }
        if (found) {
          hit.name = std::uint32_t(i);
          hit.minDepth = lo;
          hit.maxDepth = hi;
          hits.push_back(hit);
        }
      }
      break;
    }
  }
  if (hits.empty()) return false;
  if (single) {
    // Chooses one hit by depth, with the same nearest-or-farthest setting as the GL branch. The
    // list is known not to be empty here.
    names.push_back(CsgMeshPicker::ChooseHit(hits, nearest)->name);
  } else {
    for (const CsgPickHit& h : hits)
      names.push_back(h.name);
  }
  return true;
}

// Finds the world point at which the ray through the pixel meets the face, by trying the face's
// triangles one after another. Returns false if the face yields no triangles.
bool CsgMesh::FaceHitPoint(CsgDrawContext* ctx, const CdnVect2<int>& point, const CdnFace* face, Vec& hitPoint) const {
  std::vector<CdnTopoVect> corners;
  MeshFaceCorners(face, corners);
  CdnTesselator2 tess;
  tess.Reserve(100);
  for (const CdnTopoVect& c : corners)
    tess.AddVertex(c);
  if (!tess.Triangulate() || tess.TriangleCount() == 0) return false;
  const CsgPickRay ray = ctx->GetPickRay(point);
  const Vec origin(ray.origin[0], ray.origin[1], ray.origin[2]);
  const CdnMatrix44 world = GetWorldMatrix();
  for (int t = tess.TriangleCount() - 1; t >= 0; --t) {
    Vec tri[3];
    for (int k = 0; k < 3; ++k) {
      const double* p = tess.Vertices()[std::size_t(tess.triangles[std::size_t(3 * t + k)])].position;
      tri[k] = {p[0], p[1], p[2]};
    }
    // Plane of the triangle in world coordinates, through its centre.
    const Vec w0 = world.TransformPoint(tri[0]), w1 = world.TransformPoint(tri[1]), w2 = world.TransformPoint(tri[2]);
    Vec n(0, 0, 0);
    {
      const Vec a = w1 - w0, b = w2 - w0;
      n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    const Vec c = (w0 + w1 + w2) * (1.0 / 3.0);
    const double denom = MeshDot(n, ray.direction);
    // The ray runs parallel to the plane, or the triangle has no area, so there is no single point
    // of intersection.
    if (std::fabs(denom) < 1e-300) continue;
    // Distance along the ray to the plane. With the origin at z = 10, direction (0,0,-1), the
    // plane z = 2 and n = (0,0,4): -32 / -4 = 8, which lands on z = 2.
    const double s = MeshDot(n, c - origin) / denom;
    hitPoint = origin + ray.direction * s;
    // Strictly inside the triangle, in node coordinates.
    const Vec q = PointFromWorld(hitPoint);
    // This normal comes from the node-space triangle, like the edges tested below. The signs
    // therefore agree even if the world matrix mirrors the node.
    const Vec nl = [&] {
      const Vec a = tri[1] - tri[0], b = tri[2] - tri[0];
      return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }();
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const Vec e = tri[(k + 1) % 3] - tri[k], r = q - tri[k];
      const Vec x(e.y * r.z - e.z * r.y, e.z * r.x - e.x * r.z, e.x * r.y - e.y * r.x);
      // The point must lie on the inner side of all three edges. For corners (0,0), (4,0), (0,4),
      // the point (1,1) gives cross products 4, 8 and 4 and is inside; (2,2) gives 0 on the second
      // edge and is not.
      inside = MeshDot(x, nl) > 0;
    }
    if (inside) return true;
  }
  // No triangle strictly contains the point, for example when the pick square touches the face but
  // the ray passes beside it, or when the point falls on a diagonal. hitPoint keeps the
  // intersection with the last plane computed.
  return true;
}

bool CsgMesh::PickElementNames(CsgDrawContext* ctx, const int rect[4], bool edges, bool single,
                               std::vector<std::uint32_t>& names) {
  // The last argument forces the nearest hit, and culling is off, so no marks are needed
  // beforehand.
  return PickNames(ctx, rect, edges ? kPickEdges : kPickVertices, false, nullptr, nullptr, single, names, true);
}

CsgMesh::Vec CsgMesh::EdgeHitPoint(CsgDrawContext* ctx, const CdnVect2<int>& point, const CdnEdge* edge) const {
  CdnVertex *a = nullptr, *b = nullptr;
  edge->GetVertices(a, b);
  // The midpoint stands for the edge's line, so an edge seen end-on, parallel to the ray, gives
  // its midpoint. Both inputs are taken to world coordinates because the ray is given there.
  const Vec mid = PointToWorld(edge->GetMidpoint());
  const Vec dir = DirectionToWorld(a->GetPosition() - b->GetPosition());
  const CsgPickRay ray = ctx->GetPickRay(point);
  return MeshClosestPointOnLine(mid, dir, Vec(ray.origin[0], ray.origin[1], ray.origin[2]), ray.direction);
}

bool CsgMesh::IsInRect(const CsgPickRect& r, CsgDrawContext* ctx, int* pickKind, std::vector<std::int32_t>* hitSubIds) {
  // Without a pickKind the kind is 0, which picks faces. Kind 8 goes to the base class, and kinds
  // 1 and 2 never hit a mesh.
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 8) return CsgTransformed::IsInRect(r, ctx, pickKind, hitSubIds);
  if (kind == 1 || kind == 2 || !ctx) return false;
  const bool culling = ctx->GetBackFaceCulling();
  const int rect[4] = {r.left, r.top, r.right, r.bottom};
  const int what = kind == 5 ? kPickEdges : kind == 6 ? kPickVertices : kPickFaces;
  if (culling) MarkFrontFacing(ctx);
  std::vector<std::uint32_t> names;
  const bool hit = PickNames(ctx, rect, what, culling, nullptr, nullptr, false, names);
  // Done before the result is looked at, so the marks are removed after a miss as well.
  if (culling) UnmarkFrontFacing(ctx);
  if (hit && hitSubIds)
    for (std::uint32_t n : names)
      hitSubIds->push_back(std::int32_t(n));
  return hit;
}

bool CsgMesh::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind, std::int32_t* subId) {
  const int kind = pickKind ? *pickKind : 0;
  if (kind == 8) return CsgTransformed::Pick(point, ctx, hitPoint, pickKind, subId);
  if (kind == 1 || kind == 2 || !ctx) return false;
  const bool culling = ctx->GetBackFaceCulling();
  int rect[4];
  // Widens the pixel to a square by the snapping tolerance, so that thin edges and single points
  // can be hit.
  CsgPickSquare(point, ctx->GetSnappingTolerance(), rect);
  const int what = kind == 5 ? kPickEdges : kind == 6 ? kPickVertices : kPickFaces;
  // Faces need no marks, as GL or the CPU picker culls them itself. Lines and points have no back
  // side, so they depend on the marks.
  const bool marks = culling && (kind == 5 || kind == 6);
  if (marks) MarkFrontFacing(ctx);
  std::vector<std::uint32_t> names;
  const bool hit = PickNames(ctx, rect, what, culling, nullptr, nullptr, true, names);
  if (marks) UnmarkFrontFacing(ctx);
  if (!hit) return false;
  const std::uint32_t name = names.front();
  if (subId) *subId = std::int32_t(name);
  Vec p;
  if (what == kPickEdges) {
    if (const CdnEdge* e = topoMesh.GetEdge(int(name))) {
      p = EdgeHitPoint(ctx, point, e);
      if (hitPoint) *hitPoint = p;
    }
  } else if (what == kPickVertices) {
    if (const CdnVertex* v = topoMesh.GetVertex(int(name)))
      if (hitPoint) *hitPoint = PointToWorld(v->GetPosition());
  } else if (const CdnFace* f = topoMesh.GetFace(int(name))) {
    // The pick has already succeeded by name. If no point can be computed, hitPoint stays as the
    // caller left it and the method still returns true.
    if (FaceHitPoint(ctx, point, f, p) && hitPoint) *hitPoint = p;
  }
  return true;
}

bool CsgMesh::PickElementOfFaces(const CdnVect2<int>& point, CsgDrawContext* ctx, const std::vector<CdnFace*>& faces,
                                 Vec* hitPoint, int* pickKind, int* index) {
  const int kind = pickKind ? *pickKind : 0;
  if ((kind != 5 && kind != 6) || !ctx) return false;
  std::vector<CdnVertex*> vertices;
  std::vector<CdnEdge*> edges;
  // These lists give the names their meaning: the index returned is a position in them, not in the
  // mesh. To find the element, a caller has to collect the same faces in the same order through
  // the same two methods.
  GetVerticesOfFaces(faces, vertices);
  GetEdgesOfFaces(faces, edges);
  int rect[4];
  CsgPickSquare(point, ctx->GetSnappingTolerance(), rect);
  std::vector<std::uint32_t> names;
  if (!PickNames(ctx, rect, kind == 5 ? kPickEdgeList : kPickVertexList, false, &edges, &vertices, true, names))
    return false;
  const std::uint32_t name = names.front();
  if (index) *index = int(name);
  // The name is checked against the list size before it is used as an index.
  if (kind == 5 && name < edges.size()) {
    if (hitPoint) *hitPoint = EdgeHitPoint(ctx, point, edges[name]);
  } else if (kind == 6 && name < vertices.size()) {
    if (hitPoint) *hitPoint = PointToWorld(vertices[name]->GetPosition());
  }
  return true;
}

bool CsgMesh::IsHit(const CdnVect2<int>& point, CsgDrawContext* ctx) {
  if (!ctx) return false;
  int rect[4];
  CsgPickSquare(point, ctx->GetSnappingTolerance(), rect);
  std::vector<std::uint32_t> names;
  // Back faces count here even when the context culls them; the name found is dropped and just the
  // result is used.
  return PickNames(ctx, rect, kPickAllFaces, false, nullptr, nullptr, true, names);
}

}  // namespace scenegraph
}  // namespace zp
