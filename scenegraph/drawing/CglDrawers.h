// OpenGL array drawers: the half-edge mesh's faces and edges compiled once
// into client-side interleaved arrays and replayed with glInterleavedArrays
// and glDrawArrays until invalidated. Face drawers cut polygons through the
// tesselator they derive from. CglSelectBuffer draws faces at once under
// their GL names for GL_SELECT picking. Sub-drawers filter the faces a
// build takes (by material, or the faces of no material).
//
// Layouts (floats per vertex): face V3F (3), flat C4UB_V3F (4: the face's
// colour word, x, y, z), smooth T2F_N3F_V3F (8: u, v, normal, position),
// lines V3F (3, two vertices per edge). Buffers start at 32 floats and
// double so that one more vertex always fits; an invalidation keeps them.
#pragma once

#include "geometry/CdnTesselator.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace zp {
inline namespace database {
class CdnMaterial;
}  // namespace database
inline namespace scenegraph {

class CdnEdge;
class CdnFace;
class CdnHalfEdge;
class CdnTopoMesh;
class CsgMaterialMgr;

class CglSubDrawer {
public:
  virtual ~CglSubDrawer() = default;
  virtual bool Accept(const CdnFace* face);
  // Edges of a line drawer's build: every one.
  virtual bool Accept(const CdnEdge* edge);
  virtual void Begin(CdnTopoMesh* mesh);
  virtual void End(CdnTopoMesh* mesh);
  virtual void SetMaterial(const CdnMaterial* value) { material = value; }
  virtual void SetMaterialManager(const CsgMaterialMgr* value) { manager = value; }

protected:
  const CdnMaterial* material = nullptr;
  const CsgMaterialMgr* manager = nullptr;
};

// Faces whose mapping group uses the material (both must be set).
class CglMaterialSubDrawer : public CglSubDrawer {
public:
  using CglSubDrawer::Accept;
  bool Accept(const CdnFace* face) override;
};

// Faces of no material: no owner, or (with a manager) a group without one.
class CglDefaultSubDrawer : public CglSubDrawer {
public:
  using CglSubDrawer::Accept;
  bool Accept(const CdnFace* face) override;
};

// One element of the half-edge mesh given to a drawer: a face or an edge.
using CglElement = std::variant<CdnFace*, CdnEdge*>;

class CglDrawer {
public:
  virtual ~CglDrawer() = default;
  // Appends the admitted elements (all without a filter); true when at
  // least one was admitted (always without a filter). Marks the drawer valid.
  virtual bool Build(CdnTopoMesh* mesh, CglSubDrawer* filter) = 0;
  // Nothing and false when empty.
  virtual bool Draw() = 0;
  // Appends one element of the drawer's kind; an element of the other kind
  // is ignored.
  virtual void Add(CglElement element) = 0;
  virtual void Invalidate() { valid = false; }
  virtual bool IsValid() const { return valid; }
  virtual void SetValid() { valid = true; }

protected:
  bool valid = false;
};

// A growable float buffer: capacity in floats, count written.
struct CglFloatBuffer {
  CglFloatBuffer() : data(32) {}
  std::vector<float> data;
  int count = 0;
  int Capacity() const { return int(data.size()); }
  // Doubles the capacity while fewer than floatsPerVertex floats are free.
  void KeepRoomFor(int floatsPerVertex);
};

class CglFaceDrawer : public CglDrawer, public CdnTesselator {
public:
  bool Build(CdnTopoMesh* mesh, CglSubDrawer* filter) override;
  bool Draw() override;
  // A face through AddFace.
  void Add(CglElement element) override;
  void Invalidate() override;
  virtual bool BuildFaces(CdnTopoMesh* mesh, const std::vector<CdnFace*>& faces, CglSubDrawer* filter);
  // Tesselates one face into the array; the tesselator's result.
  bool AddFace(CdnFace* face);
  virtual void AddCorner(CdnFace* face, CdnHalfEdge* halfEdge);
  virtual void SetFace(CdnFace*) {}
  virtual void EmitVertex(int index);
  void AddTriangle(int a, int b, int c) override;

  int GetCount() const { return buffer.count; }
  int GetCapacity() const { return buffer.Capacity(); }
  const float* GetArray() const { return buffer.data.data(); }

protected:
  virtual int FloatsPerVertex() const { return 3; }
  bool DrawArrays(unsigned format);
  CglFloatBuffer buffer;
  int spare = 0;
};

class CglSmoothDrawer : public CglFaceDrawer {
public:
  bool Draw() override;
  void AddCorner(CdnFace* face, CdnHalfEdge* halfEdge) override;
  void EmitVertex(int index) override;

protected:
  int FloatsPerVertex() const override { return 8; }
};

class CglFlatDrawer : public CglFaceDrawer {
public:
  bool Draw() override;
  void SetFace(CdnFace* face) override;
  void EmitVertex(int index) override;

protected:
  int FloatsPerVertex() const override { return 4; }

private:
  std::uint32_t colour = 0;
};

// Draws each face at once under glPushName(face index): triangles, or the
// convex rest of a face as one GL_POLYGON.
class CglSelectBuffer : public CglFaceDrawer {
public:
  // Ignores the filter; false, validity unchanged.
  bool Build(CdnTopoMesh* mesh, CglSubDrawer* filter) override;
  void AddTriangle(int a, int b, int c) override;
  bool TriangulateConvex(const std::int32_t* list, int length) override;
};

class CglLineDrawer : public CglDrawer {
public:
  bool Build(CdnTopoMesh* mesh, CglSubDrawer* filter) override;
  bool Draw() override;
  // An edge through AddEdge.
  void Add(CglElement element) override;
  void Invalidate() override;
  void AddEdge(CdnEdge* edge);
  int GetCount() const { return buffer.count; }
  int GetCapacity() const { return buffer.Capacity(); }
  const float* GetArray() const { return buffer.data.data(); }

private:
  CglFloatBuffer buffer;
};

}  // namespace scenegraph
}  // namespace zp
