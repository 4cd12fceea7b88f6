// CsgMesh: the editable polygon mesh node. A group node that owns a
// half-edge mesh and the drawing arrays built from it, loads from and saves
// to the scene document's mesh element, and draws and picks its faces, edges
// and vertices.
//
// Element data, caches, geometry and the document transfer are in
// CsgMesh.cpp (GL-free); drawing and GL_SELECT picking in CsgMeshGL.cpp; the
// CPU picking path (the same hits as GL_SELECT, computed by clipping the
// elements against the pick volume) in CsgMeshPicker.cpp.
#pragma once

#include "scenegraph/drawing/CglDrawers.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace documents {
class CdnmlMesh;
}  // namespace documents
inline namespace scenegraph {

class CsgMesh : public CsgGroup {
public:
  // How picks are computed: through OpenGL selection mode, or on the CPU
  // (the same elements, culling, pick square and nearest-or-farthest rule;
  // no selection-buffer limit).
  enum PickMethod { PickGLSelect = 0, PickCpu = 1 };

  CsgMesh();
  ~CsgMesh() override;

  void Invalidate(std::int32_t propertyId) override;
  CdnEntity* Clone() const override;
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override;
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  bool IsPickable() const override { return true; }
  CdnBox3D GetBoundingBox(bool includeChildren) override;

  virtual void BuildBoundingCube(CdnTopoMesh& target);
  virtual bool PickElementOfFaces(const CdnVect2<int>& point, CsgDrawContext* ctx, const std::vector<CdnFace*>& faces,
                                  Vec* hitPoint, int* pickKind, int* index);
  virtual bool IsHit(const CdnVect2<int>& point, CsgDrawContext* ctx);

  // Process-wide; the CPU path by default.
  static PickMethod GetPickMethod() { return s_pickMethod; }
  static void SetPickMethod(PickMethod method) { s_pickMethod = method; }

  // ---- Element access (positions in the half-edge mesh's lists).
  CdnTopoMesh& GetTopoMesh() { return topoMesh; }
  const CdnTopoMesh& GetTopoMesh() const { return topoMesh; }
  const std::vector<CdnVertex*>& GetVertices() const { return topoMesh.vertices; }
  const std::vector<CdnEdge*>& GetEdges() const { return topoMesh.edges; }
  const std::vector<CdnFace*>& GetFaces() const { return topoMesh.faces; }
  CdnVertex* GetVertex(int index) const { return topoMesh.GetVertex(index); }
  CdnEdge* GetEdge(int index) const { return topoMesh.GetEdge(index); }
  CdnFace* GetFace(int index) const { return topoMesh.GetFace(index); }
  int IndexOfVertex(const CdnVertex* v) const { return topoMesh.IndexOfVertex(v); }
  int IndexOfEdge(const CdnEdge* e) const { return topoMesh.IndexOfEdge(e); }
  int IndexOfFace(const CdnFace* f) const { return topoMesh.IndexOfFace(f); }
  int GetFaceCount() const { return static_cast<int>(topoMesh.faces.size()); }
  void GetSelectedVertices(std::vector<CdnVertex*>& out) const { topoMesh.GetSelectedVertices(out); }
  void GetSelectedEdges(std::vector<CdnEdge*>& out) const { topoMesh.GetSelectedEdges(out); }
  void GetSelectedFaces(std::vector<CdnFace*>& out) const { topoMesh.GetSelectedFaces(out); }
  // The triangles drawn over the selected faces.
  const CglFaceDrawer& GetSelectedFaceDrawer() const { return selectedFaceDrawer; }
  bool HasSelectedFaces() const;
  bool HasSelectedEdges() const;
  void GetVerticesOfFaces(const std::vector<CdnFace*>& faces, std::vector<CdnVertex*>& out) {
    topoMesh.GetVerticesOfFaces(faces, out);
  }
  void GetEdgesOfFaces(const std::vector<CdnFace*>& faces, std::vector<CdnEdge*>& out) {
    topoMesh.GetEdgesOfFaces(faces, out);
  }
  // Appends the faces owned by the mapping group; the size of out after.
  int GetFacesOfGroup(std::int32_t groupId, std::vector<CdnFace*>& out) const;
  void SetVertexSelected(int index, std::uint8_t value);
  void SelectEdge(int index, bool on) { topoMesh.SelectEdge(index, on ? 1 : 0); }
  void SelectFace(int index, bool on);
  void SelectFaceUVs(int index, bool on);
  void ClearSelection();
  void DeleteFace(int index);
  void InvertNormals(bool selectedRegionsOnly);
  void SetSharpEdgesByAngle(double degrees);
  void CollectFaceOwners();
  const std::vector<std::int32_t>& GetFaceOwners() const { return faceOwners; }
  bool HasFaceOwner(std::int32_t id) const;
  bool ConsumeMaterialsChanged();
  void InvalidateCaches();
  void RebuildSelectedFaceDrawer();
  bool IsDisplayDirty() const { return displayDirty; }

  // ---- Geometry.
  Vec GetLocalCenter() const;
  Vec GetWorldCenter() const;
  bool GetWorldFaceNormal(const CdnFace* face, Vec& out) const;
  bool GetScaledFaceNormal(const CdnFace* face, Vec& out) const;
  // The scaled normal of the face of that index (DirectionToWorld takes it
  // to the world normal); (0, 0, 0) when there is no such face.
  Vec GetFaceNormal(int index) const;
  double GetWorldFaceArea(const CdnFace* face) const;
  bool IsFaceFrontFacing(const CdnFace* face, const Vec& eye) const;
  void CollectFrontFaces(CsgDrawContext* ctx, std::vector<CdnFace*>& out) const;

  // ---- Scene document.
  // What a load left out of the document's faces (numbers from 1).
  struct LoadReport {
    struct Face {
      std::size_t number = 0;
      int index = 0;       // the first corner's number that named nothing
      std::size_t of = 0;  // the points or texture coordinates there were
    };
    std::size_t faces = 0;
    std::vector<Face> cut;         // loaded without the corners that name no point
    std::vector<Face> withoutUVs;  // loaded without texture coordinates
    std::vector<std::size_t> dropped;
    bool IsEmpty() const { return cut.empty() && withoutUVs.empty() && dropped.empty(); }
    // One line in the reader's words; empty when nothing was left out.
    std::string Describe() const;
  };
  bool LoadFromElement(const CdnmlMesh* element, LoadReport* report = nullptr);
  bool SaveToElement(CdnmlMesh* element, bool writeNormals);
  // The mesh reader installed on the database: a loaded mesh node or null.
  static CdnEntity* ReadFromDocument(const CdnmlMesh* element, CdnDatabase* database, std::int32_t materialIdOffset);

  // ---- Drawing (node coordinates, inside the node's matrix; GL).
  void DrawFaces(CsgDrawContext* ctx, CsgMaterial* material, bool plain, bool retried);
  bool DrawEdges(CsgDrawContext* ctx);
  void DrawEdgesSmart(CsgDrawContext* ctx, bool onlyMarked, CsgMaterial* material, bool smart);
  void DrawSelectedEdges(std::uint8_t value, bool onlyMarked, bool smart);
  void DrawMarkedEdges(CsgDrawContext* ctx, std::uint8_t value, bool onlyMarked, bool smart);
  void DrawSelectedVertices(std::uint8_t value, bool onlyMarked);
  void DrawMarkedVertices(std::uint8_t value, bool onlyMarked);
  void DrawVertexPoints(bool onlyMarked);
  void DrawFaceNormals(CsgDrawContext* ctx);
  void DrawElementCenters(CsgDrawContext* ctx);
  void DrawFlatColored(CsgDrawContext* ctx);
  void DrawFacesForPicking(CsgDrawContext* ctx, bool cull);
  void DrawEdgesForPicking(CsgDrawContext* ctx, bool onlyMarked);
  void DrawVerticesForPicking(CsgDrawContext* ctx, bool onlyMarked);
  void DrawEdgeListForPicking(CsgDrawContext* ctx, const std::vector<CdnEdge*>& list, bool onlyMarked);
  void DrawVertexListForPicking(CsgDrawContext* ctx, const std::vector<CdnVertex*>& list, bool onlyMarked);
  void MarkFrontFacing(CsgDrawContext* ctx);
  void UnmarkFrontFacing(CsgDrawContext* ctx);

  // Copies the node part, the half-edge mesh and the display flag.
  void CopyMeshFrom(const CsgMesh& source);

  // The normal numbering of saving: unit length, three decimals; the number
  // (from 1) of the normal's key.
  static int FindOrAddNormal(const Vec& normal, std::map<std::string, int>& keys, std::vector<Vec>& list);

  // The eye of the context's view camera in world coordinates.
  static Vec CameraEye(const CsgDrawContext* ctx);

protected:
  // Names of the vertices (edges false) or edges under the window rectangle,
  // by the current pick method, without culling; single: only the nearest
  // hit, whatever the context's pick-through choice.
  bool PickElementNames(CsgDrawContext* ctx, const int rect[4], bool edges, bool single,
                        std::vector<std::uint32_t>& names);
  // The point of the edge's line nearest to the pick ray through the pixel.
  Vec EdgeHitPoint(CsgDrawContext* ctx, const CdnVect2<int>& point, const CdnEdge* edge) const;

private:
  // GL_SELECT hit count of one pick: kind 0 faces (cull), 5 edges, 6
  // vertices, 9 every face (IsHit), or the edge/vertex lists.
  int SelectGL(CsgDrawContext* ctx, const int rect[4], int what, bool cull, const std::vector<CdnEdge*>* edges,
               const std::vector<CdnVertex*>* vertices);
  // Hit names by either method; single: one hit, the nearest or farthest per
  // the context unless nearest is forced.
  bool PickNames(CsgDrawContext* ctx, const int rect[4], int what, bool cull, const std::vector<CdnEdge*>* edges,
                 const std::vector<CdnVertex*>* vertices, bool single, std::vector<std::uint32_t>& names,
                 bool forceNearest = false);
  bool FaceHitPoint(CsgDrawContext* ctx, const CdnVect2<int>& point, const CdnFace* face, Vec& hitPoint) const;

  CdnTopoMesh topoMesh;
  bool displayDirty = true;
  bool materialsChanged = false;
  std::vector<std::int32_t> faceOwners;
  CglSmoothDrawer plainDrawer;
  CglSmoothDrawer defaultMaterialDrawer;
  CglFaceDrawer selectedFaceDrawer;
  CglLineDrawer edgeDrawer;
  CglSelectBuffer pickDrawer;
  CglMaterialSubDrawer materialFilter;
  CglDefaultSubDrawer defaultFilter;

  static PickMethod s_pickMethod;
};

}  // namespace scenegraph
}  // namespace zp
