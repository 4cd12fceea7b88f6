// CdnMappingKernel: texture coordinates for the faces of a mesh by
// projection (cubic, cylindric, planar, spherical).
//
// A projection works on the faces of one mapping group: it gives each of
// their corners a texture-coordinate record of its own, splits the faces
// into connected pieces, projects each piece into one or more charts, packs
// all charts into one atlas normalised to the unit square, stores the
// atlas's aspect (width over height) and size (atlas height in reference
// lengths) in the mapping group, and records every change, the records it
// had to create included, in one named undo group of the scene-graph
// kernel.
//
// It registers no item ids; the placement tools, the scene-graph kernel
// (after a primitive's mesh properties changed, through
// CsgMappingProjection_Itf) and the application scene call it directly.
// GUI thread only.
#pragma once

#include "database/elements/CdnCollection.h"
#include "geometry/CdnRect.h"
#include "geometry/CdnVect.h"
#include "kernel/base/CdnSubKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgMappingProjection_Itf.h"
#include "scenegraph/nodes/CdnMatrix44.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {
class CdnFace;
class CdnTopoMesh;
class CsgMappingGroup;
class CsgMaterial;
class CsgMesh;
}  // namespace scenegraph
inline namespace scenegraph_kernel {
class CsgKernelScene_Itf;
}  // namespace scenegraph_kernel
inline namespace kernels {

// The faces of one mapping group, built on the stack by each caller.
class CdnMappingTarget {
public:
  // False when the group is null or its mesh is not a CsgMesh.
  bool Init(CsgMappingGroup* group, CdnDatabase* database);
  // The undoable step that gives every corner of the faces without a
  // texture-coordinate record a new one (0, 0, 0); null when none lacks one.
  CdnAction* CreateMissingUVs() const;
  // The distinct texture-coordinate records of the faces with their (u, v, w).
  CsgUVOldValues CollectUVs() const;
  const std::vector<CdnFace*>& GetFaces() const { return faces; }
  // The mesh's drawing caches are rebuilt at the next use.
  void InvalidateMesh();
  // Stored here and, as a float, in the mapping group.
  void SetTextureAspect(double value);
  void SetTextureSize(double value);
  // The world length that u from 0 to 1 covers: sqrt(world area / UV area x
  // aspect) over the faces' fan triangles; 0 when the UVs span no area.
  // Metres of the scene: no unit conversion.
  double ComputeTextureWidth() const;
  // The UV and world areas of the faces' fan triangles, and the area of
  // their UV bounding box.
  void ComputeAreas(double& uvArea, double& worldArea, double& uvBoxArea) const;

  CsgMaterial* material = nullptr;
  CsgMesh* mesh = nullptr;
  std::vector<CdnFace*> faces;
  CsgMappingGroup* group = nullptr;
  std::int32_t groupId = -1;
  double textureAspect = 1.0;
  double textureSize = 1.0;
};

// One chart of the atlas.
class CfcFaceGroup {
public:
  CdnRectD GetUVRect() const;
  // On every distinct record of the faces; w kept.
  void TranslateUVs(float du, float dv) const;
  void ScaleUVs(float su, float sv) const;

  std::vector<CdnFace*> faces;
  CsgMesh* mesh = nullptr;
  double uFactor = 1.0;
  double sizeFactor = 1.0;
};

using CfcFaceGroups = std::vector<CfcFaceGroup>;

class CdnMappingKernel : public CdnSubKernel, public CsgMappingProjection_Itf {
public:
  CdnMappingKernel();
  ~CdnMappingKernel() override;

  void SetSceneKernel(CsgKernel* scene) { m_sceneKernel = scene; }
  CsgKernel* GetSceneKernel() const { return m_sceneKernel; }
  // The scene the scene-graph kernel stores before it asks for a projection.
  void SetScene(CsgKernelScene_Itf* scene) { m_scene = scene; }
  // The stored scene, else the scene-graph kernel's; null without either.
  CsgKernelScene_Itf* GetScene() const;

  // No item ids.
  void RegisterIds() override {}
  bool CanCommitItem(std::int32_t) override { return true; }

  // CsgMappingProjection_Itf: the projection after a primitive's mesh
  // properties changed, on the given scene.
  void ProjectAfterMeshChange(CsgKernelScene_Itf* scene, CdnEntity* mesh) override;

  // One new mapping group with every face of the mesh, projected by the
  // mesh's kind (plane: planar; other meshes: cubic), in the undo group
  // "Apply Projection". Nothing for null or a zero scale factor.
  void ApplyProjection(CsgMesh* mesh);
  // The projections of one target (mode 1: the mesh's up-aligned axis;
  // 2..7 an explicit orientation code).
  void ApplyCubicProjection(CdnMappingTarget& target, int mode);
  void ApplyCylindricProjection(CdnMappingTarget& target, int mode);
  void ApplyPlanarProjection(CdnMappingTarget& target, int mode);
  void ApplySphericalProjection(CdnMappingTarget& target, int mode);

  // Chart builders: write (u, v, 0) into every corner of the faces and
  // append their charts (cubic 6, cylindric 3, planar and spherical 1).
  void BuildCubicCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode);
  void BuildCylindricCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode);
  void BuildPlanarCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode);
  void BuildSphericalCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode);

  // The texture resolution of a mapping group: the texels of its material's
  // file texture that its faces cover, per square unit of the scene (scene
  // units, no unit conversion); 0 without a texture, an image or an area.
  double MeasureTextureResolution(CsgMappingGroup* group, CdnDatabase* database);

  // The local axis closest to the UpAxis preference (unit vector), and its
  // orientation code: 2 +Z, 3 +Y, 4 +X, 5 -Z, 6 -Y, 7 -X.
  CdnVect3<double> GetUpAlignedAxis(CsgMesh* mesh);
  int GetUpAlignedAxisCode(CsgMesh* mesh);
  // The box of the local origin and every corner of the faces.
  static CdnBox3D GetFacesBox(CsgMesh* mesh, const std::vector<CdnFace*>& faces);

  // Packs the charts into one atlas and normalises their UVs to 0..1;
  // border in atlas units, worldFactor the reference length. The aspect
  // (also in *aspect, *size the atlas height in reference lengths); -1 and
  // nothing written for an empty list. Slack 2.0, then 4.0, then 30.0.
  double PackCharts(CfcFaceGroups& charts, int border, float worldFactor, float* aspect, float* size);
  // The slack factors the last PackCharts call tried, in order.
  const std::vector<double>& GetLastPackingSlacks() const { return m_lastSlacks; }

  // The faces of the mesh split into sets connected through shared edges,
  // each in collection order of its first face (the half-edge editor's
  // connected parts); none without a mesh.
  static std::vector<std::vector<CdnFace*>> SplitIntoConnectedSets(CdnTopoMesh* mesh,
                                                                   const std::vector<CdnFace*>& faces);

private:
  using ChartBuilder = void (CdnMappingKernel::*)(CfcFaceGroups&, CsgMesh*, std::vector<CdnFace*>, int);
  void Project(CdnMappingTarget& target, int mode, const CdnString& groupName, ChartBuilder builder);
  float WorldFactor() const;
  int Preference(int which) const;

  CsgKernel* m_sceneKernel = nullptr;
  CsgKernelScene_Itf* m_scene = nullptr;
  std::vector<double> m_lastSlacks;
};

}  // namespace kernels
}  // namespace zp
