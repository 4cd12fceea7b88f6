/*
 * Turns mesh faces and edges into float arrays and draws them with GL client arrays. A build
 * passes each admitted face to AddFace, which hands its corners to the tesselator; the resulting
 * triangles come back through AddTriangle and EmitVertex, which subclasses override to write their
 * own vertex layout. Builds append to what is already in the buffer, so Invalidate must come
 * before a rebuild or the geometry is doubled. The select drawer stores nothing and draws as it
 * goes.
 */
#include "scenegraph/drawing/CglDrawers.h"

#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"

#include <GL/gl.h>

#include <cstring>
#include <typeinfo>

namespace zp {
inline namespace scenegraph {

bool CglSubDrawer::Accept(const CdnFace*) { return true; }
bool CglSubDrawer::Accept(const CdnEdge*) { return true; }
void CglSubDrawer::Begin(CdnTopoMesh*) {}
void CglSubDrawer::End(CdnTopoMesh*) {}

bool CglMaterialSubDrawer::Accept(const CdnFace* face) {
  return material && manager && manager->IsFaceOfMaterial(material, face);
}

// Without a manager only the owner id can be judged, so any owned face is taken to have a
// material.
bool CglDefaultSubDrawer::Accept(const CdnFace* face) {
  if (!manager) return face->owner == -1;
  return manager->GetMaterialOfMappingGroup(face->owner) == -1;
}

// Called after each write, so the next vertex can be written without a check. With 32 floats and a
// count of 30, three more need 33, and the buffer grows to 64. The data must not be empty, since
// doubling zero would never end.
void CglFloatBuffer::KeepRoomFor(int floatsPerVertex) {
  while (Capacity() < count + floatsPerVertex)
    data.resize(data.size() * 2);
}

// ---- Face drawers

bool CglFaceDrawer::BuildFaces(CdnTopoMesh* mesh, const std::vector<CdnFace*>& faces, CglSubDrawer* filter) {
  bool any = filter == nullptr;
  if (filter) filter->Begin(mesh);
  for (CdnFace* face : faces) {
    if (filter && !filter->Accept(face)) continue;
    any = true;
    AddFace(face);
  }
  if (filter) filter->End(mesh);
  // Set even when the filter admitted nothing, so an empty result also counts as built.
  SetValid();
  return any;
}

bool CglFaceDrawer::Build(CdnTopoMesh* mesh, CglSubDrawer* filter) { return BuildFaces(mesh, mesh->faces, filter); }

void CglFaceDrawer::Add(CglElement element) {
  if (CdnFace* const* face = std::get_if<CdnFace*>(&element))
    if (*face) AddFace(*face);
}

bool CglFaceDrawer::AddFace(CdnFace* face) {
  // A triangle of the plain drawer goes straight into the array: the
  // tesselator would emit its three corners in cycle order.
  if (face->sideCount == 3 && typeid(*this) == typeid(CglFaceDrawer)) {
    const CdnHalfEdge* first = face->firstHalfEdge;
    // The cycle must close after exactly three steps; a face whose links disagree with its side
    // count takes the general path. Derived drawers are kept out by the exact type test, because
    // this shortcut bypasses their AddCorner, SetFace and EmitVertex.
    if (first && first->next && first->next->next && first->next->next->next == first) {
      const CdnHalfEdge* h = first;
      for (int i = 0; i < 3; ++i, h = h->next) {
        float* out = &buffer.data[std::size_t(buffer.count)];
        out[0] = float(h->vertex->x);
        out[1] = float(h->vertex->y);
        out[2] = float(h->vertex->z);
        buffer.count += 3;
        buffer.KeepRoomFor(3);
      }
      return true;
    }
  }
  Clear();
  Reserve(face->sideCount);
  CdnHalfEdge* first = face->firstHalfEdge;
  CdnHalfEdge* h = first;
  // Bounded by the side count so that a broken cycle cannot loop.
  for (int i = 0; h && i < face->sideCount; ++i) {
    AddCorner(face, h);
    h = h->next;
    if (h == first) break;
  }
  // Must precede Triangulate: the flat drawer saves the face colour here and writes it with each
  // vertex emitted.
  SetFace(face);
  return Triangulate();
}

void CglFaceDrawer::AddCorner(CdnFace*, CdnHalfEdge* halfEdge) { AddVertex(halfEdge->vertex->GetPosition()); }

void CglFaceDrawer::AddTriangle(int a, int b, int c) {
  EmitVertex(a);
  EmitVertex(b);
  EmitVertex(c);
}

void CglFaceDrawer::EmitVertex(int index) {
  const CdnTessVertex& v = m_vertices[std::size_t(index)];
  // Taken afresh for each vertex, because KeepRoomFor may move the storage.
  float* out = &buffer.data[std::size_t(buffer.count)];
  for (int i = 0; i < 3; ++i)
    out[i] = float(v.position[i]);
  buffer.count += 3;
  buffer.KeepRoomFor(3);
}

void CglFaceDrawer::Invalidate() {
  valid = false;
  buffer.count = 0;
  // Restores the starting size only if the storage is gone; otherwise the grown capacity is
  // reused.
  if (buffer.data.empty()) buffer.data.resize(32);
}

bool CglFaceDrawer::DrawArrays(unsigned format) {
  if (buffer.count == 0) return false;
  // The interleaved format enables its arrays (the flat drawer's colour
  // array among them) over this buffer; they must not outlive the call, or
  // the next client-array drawing reads colours from a stale pointer.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glInterleavedArrays(format, 0, buffer.data.data());
  // The count is in floats, so FloatsPerVertex must match both EmitVertex and the format. Two
  // smooth triangles are 48 floats, and 48 / 8 gives 6 vertices.
  glDrawArrays(GL_TRIANGLES, 0, buffer.count / FloatsPerVertex());
  glPopClientAttrib();
  return true;
}

bool CglFaceDrawer::Draw() { return DrawArrays(GL_V3F); }

// Normal and texture coordinates are looked up per corner, so a vertex shared by two faces can
// carry different values in each. A corner without a UV value leaves the texture coordinate unset
// here.
void CglSmoothDrawer::AddCorner(CdnFace* face, CdnHalfEdge* halfEdge) {
  const int index = AddVertex(halfEdge->vertex->GetPosition());
  SetVertexNormal(index, face->GetCornerNormal(halfEdge->vertex));
  CdnTopoVect uv;
  if (halfEdge->GetUVValue(uv)) SetVertexTexCoord(index, uv.x, uv.y, uv.z);
}

void CglSmoothDrawer::EmitVertex(int index) {
  const CdnTessVertex& v = m_vertices[std::size_t(index)];
  float* out = &buffer.data[std::size_t(buffer.count)];
  // The order is fixed by GL_T2F_N3F_V3F: u, v at 0 and 1, normal at 2 to 4, position at 5 to 7.
  // The third texture coordinate is dropped.
  out[0] = float(v.texCoord[0]);
  out[1] = float(v.texCoord[1]);
  for (int i = 0; i < 3; ++i) {
    out[2 + i] = float(v.normal[i]);
    out[5 + i] = float(v.position[i]);
  }
  buffer.count += 8;
  buffer.KeepRoomFor(8);
}

bool CglSmoothDrawer::Draw() { return DrawArrays(GL_T2F_N3F_V3F); }

void CglFlatDrawer::SetFace(CdnFace* face) { colour = face->colour; }

void CglFlatDrawer::EmitVertex(int index) {
  const CdnTessVertex& v = m_vertices[std::size_t(index)];
  float* out = &buffer.data[std::size_t(buffer.count)];
  // Copies the bits, since GL reads this float slot as four colour bytes; a numeric conversion
  // would change them.
  std::memcpy(&out[0], &colour, sizeof colour);
  for (int i = 0; i < 3; ++i)
    out[1 + i] = float(v.position[i]);
  buffer.count += 4;
  buffer.KeepRoomFor(4);
}

bool CglFlatDrawer::Draw() { return DrawArrays(GL_C4UB_V3F); }

bool CglSelectBuffer::Build(CdnTopoMesh* mesh, CglSubDrawer*) {
  for (std::size_t i = 0; i < mesh->faces.size(); ++i) {
    // The name is the index in mesh->faces, so a hit leads straight back to its face. Push and pop
    // stay outside glBegin and glEnd, where GL does not allow them.
    glPushName(GLuint(i));
    AddFace(mesh->faces[i]);
    glPopName();
  }
  return false;
}

void CglSelectBuffer::AddTriangle(int a, int b, int c) {
  glBegin(GL_TRIANGLES);
  glVertex3dv(m_vertices[std::size_t(a)].position);
  glVertex3dv(m_vertices[std::size_t(b)].position);
  glVertex3dv(m_vertices[std::size_t(c)].position);
  glEnd();
}

// Sends the whole outline as one polygon instead of cutting it into triangles; GL_POLYGON is only
// defined for convex outlines.
bool CglSelectBuffer::TriangulateConvex(const std::int32_t* list, int length) {
  glBegin(GL_POLYGON);
  for (int i = 0; i < length; ++i)
    glVertex3dv(m_vertices[std::size_t(list[i])].position);
  glEnd();
  return true;
}

// ---- Lines

bool CglLineDrawer::Build(CdnTopoMesh* mesh, CglSubDrawer* filter) {
  bool any = filter == nullptr;
  if (filter) filter->Begin(mesh);
  for (CdnEdge* edge : mesh->edges) {
    if (filter && !filter->Accept(edge)) continue;
    any = true;
    AddEdge(edge);
  }
  if (filter) filter->End(mesh);
  SetValid();
  return any;
}

void CglLineDrawer::Add(CglElement element) {
  if (CdnEdge* const* edge = std::get_if<CdnEdge*>(&element))
    if (*edge) AddEdge(*edge);
}

void CglLineDrawer::AddEdge(CdnEdge* edge) {
  CdnVertex *a = nullptr, *b = nullptr;
  edge->GetVertices(a, b);
  // An edge lacking an end vertex adds nothing, though Build still counts it as admitted.
  if (!a || !b) return;
  float* out = &buffer.data[std::size_t(buffer.count)];
  const CdnTopoVect pa = a->GetPosition(), pb = b->GetPosition();
  out[0] = float(pa.x), out[1] = float(pa.y), out[2] = float(pa.z);
  out[3] = float(pb.x), out[4] = float(pb.y), out[5] = float(pb.z);
  buffer.count += 6;
  buffer.KeepRoomFor(6);
}

bool CglLineDrawer::Draw() {
  if (buffer.count == 0) return false;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glInterleavedArrays(GL_V3F, 0, buffer.data.data());
  // Three floats per vertex and two vertices per edge: 4 edges are 24 floats, drawn as 8 vertices.
  glDrawArrays(GL_LINES, 0, buffer.count / 3);
  glPopClientAttrib();
  return true;
}

void CglLineDrawer::Invalidate() {
  valid = false;
  buffer.count = 0;
}

}  // namespace scenegraph
}  // namespace zp
