// CsgCompactMesh: the scene node of the downloaded textured model. Holds one
// CsgObjModel by value and adds one file texture per material, drawing with
// vertex and index buffer objects (one indexed call per group and pass; the
// buffers are filled once and refilled only when the arrays change; client
// arrays without a Qt GL context), world
// bounding boxes, a per-triangle selection (click and rectangle/polygon),
// deleting the selected triangles and exporting as OBJ/MTL with textures.
// Never picked or selected as an object. GUI thread only; drawing with the
// view's context current.
#pragma once

#include "framework/CdnString.h"
#include "framework/CdnTaskManager.h"
#include "scenegraph/meshes/CsgObjModel.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CsgFileTexture;

class CsgCompactMesh : public CsgTransformed, public IdnTaskIdentifier {
public:
  CsgCompactMesh();
  ~CsgCompactMesh() override;

  // Loads the model's load path (count-only off) and sets it ready.
  bool Execute() override;

  void Draw(CsgDrawContext* ctx, CsgMaterial* material) override;
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  void DrawOverlay(CsgDrawContext*) override {}
  void DrawHighlight(CsgDrawContext*) override {}
  bool IsInRect(const CsgPickRect&, CsgDrawContext*, int*, std::vector<std::int32_t>*) override { return false; }
  bool Pick(const CdnVect2<int>&, CsgDrawContext*, Vec*, int*, std::int32_t*) override { return false; }
  CdnBox3D GetBoundingBox(bool includeChildren) override;

  std::int32_t GetXrefId() const { return xrefId; }
  void SetXrefId(std::int32_t v) { xrefId = v; }
  std::int32_t GetQuality() const { return quality; }
  void SetQuality(std::int32_t v) { quality = v; }
  // A draft mesh: quality 0, the quick mesh a higher quality one replaces.
  bool IsDraft() const { return quality == 0; }
  // Set once the project was synchronised with cloud storage; cleared when
  // that copy goes stale (a failed synchronisation, its deletion).
  bool IsSynchronised() const { return synchronised != 0; }
  void SetSynchronised(bool v) { synchronised = v ? 1 : 0; }
  const CdnString& GetBValue() const { return bValue; }
  void SetBValue(const CdnString& v) { bValue = v; }

  int GetTriangleCount() const;
  int GetSelectedTriangleCount() const;
  // Creates or refreshes the texture objects; false (and a
  // CsgTexMemoryErrorNotifier) when a texture cannot be reloaded.
  bool LoadTextures();
  CdnBox3D ComputeBoundingBox(CdnBox3D& box) const;
  CdnBox3D GetSelectionBoundingBox(CdnBox3D& box) const;
  void ClearSelection();
  // Viewport coordinates (y up); a rectangle of no extent is a click.
  void SelectInRect(CsgDrawContext* ctx, const CsgPickRect& rect, bool add, bool remove);
  void SelectInPolygon(CsgDrawContext* ctx, const std::vector<CdnVect2<double>>& polygon, bool add, bool remove);
  bool DeleteSelectedTriangles();
  void CompactVertices();
  bool ExportObj(const CdnString& path, bool writeMtlAndTextures, bool writeObj);
  bool ExportObjMerged(const CdnString& path, bool writeMtlAndTextures, bool writeObj, bool writeGroups);

  const std::map<std::int32_t, CsgFileTexture*>& GetTextures() const { return textures; }
  bool AreTexturesAvailable() const { return texturesAvailable != 0; }
  // The process-wide texture size limit: 1024, lowered once to the GL maximum.
  static int GetTextureSizeLimit();
  static void LowerTextureSizeLimit(int glMaximum);
  // The selection pass draws each group's selected triangles with one call
  // (default) or one call per triangle (the reference it must match).
  static void SetBatchedSelectionPass(bool batched);

  CsgObjModel model;

private:
  void SelectTriangles(CsgDrawContext* ctx, const CsgPickRect* rect, const std::vector<CdnVect2<double>>* polygon,
                       bool add, bool remove);
  void DrawGroup(const CsgObjGroup& group, std::size_t groupIndex) const;
  // Fills the buffer objects when the model's arrays changed (or belong to
  // another context group) and points the vertex arrays into them; false:
  // no Qt GL context, the caller uses client arrays.
  bool BindMeshBuffers(bool hasUV, bool hasNormals);
  void UnbindMeshBuffers() const;
  void ReleaseMeshBuffers();
  // What the buffers were filled from: array addresses and sizes.
  std::vector<std::uintptr_t> MeshBufferSignature() const;
  bool Export(const CdnString& path, bool writeMtlAndTextures, bool writeObj, bool merged, bool writeGroups);
  void MarkEdited();

  std::int32_t xrefId = -1;
  std::int32_t quality = 0;
  CdnString bValue;
  std::map<std::int32_t, CsgFileTexture*> textures;
  std::uint8_t firstEdit = 1;
  std::uint8_t texturesAvailable = 1;
  std::uint8_t synchronised = 0;
  // Vertex buffer (positions, then texture coordinates, then normals) and
  // index buffer (the groups' triangles one after the other).
  std::uint32_t meshBuffers[2] = {0, 0};
  const void* meshBufferGroup = nullptr;  // the QOpenGLContextGroup
  std::vector<std::uintptr_t> meshBufferSignature;
  std::vector<std::size_t> groupIndexOffsets;  // bytes into the index buffer
  std::size_t texCoordOffset = 0, normalOffset = 0;
  bool meshBuffersBound = false;
  std::uint32_t modelLoads = 0;  // part of the signature: a reload refills
};

}  // namespace scenegraph
}  // namespace zp
