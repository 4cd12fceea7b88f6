#pragma once
// The geometry converter: turns a node's geometry into a triangle mesh for
// writers that only know triangles, replaces node geometry, and carries the
// layer data of polygons over to their triangles. Objects it creates belong
// to the converter's manager.

#include <functional>
#include <vector>

class KFbxCluster;
class KFbxGeometry;
class KFbxKitManager;
class KFbxNurb;
class KFbxNurbsSurface;
class KFbxPatch;
class KFbxPatchTessellator;
class KFbxShape;
class KFbxNurbsCurve;
class KFbxWeightedIndexMap;
class KFbxLayerElement;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxLayerElementUserData;
class KFbxGeometryBase;

// The orderU x orderV products N_U(firstU + k) * N_V(firstV + j) at (u, v),
// at products[j * orderU + k]; scratch holds max(orderU, orderV) doubles.
void EvaluateSurfaceBasisProducts(const double* knotsV, const double* knotsU, int countU, double u, double v,
                                  int countV, int orderU, int orderV, double* scratchU, double* scratchV,
                                  double* products, int& firstU, int& firstV);

// Appends value index of column of from to the same column of to; the new
// value's index, or -1 (missing element or column, or a type other than
// Bool, Integer, Float or Number).
int CopyUserDataValue(KFbxLayerElementUserData* from, KFbxLayerElementUserData* to, int column, int index);

class KFbxGeometryConversion {
public:
  explicit KFbxGeometryConversion(KFbxKitManager* manager) : mManager(manager) {}
  ~KFbxGeometryConversion() = default;

  // Replaces the node's mesh, patch, NURBS or NURBS surface by a triangle
  // mesh; false without geometry or for any other geometry.
  bool ConvertNodeToTriangles(KFbxNode* node);
  // New meshes whose polygons are the triangles of the source's polygons:
  // found geometrically, or by the strip order keeping the source's edges.
  // Polygons of fewer than three corners are left out.
  KFbxMesh* MakeTriangleMesh(KFbxMesh* source);
  KFbxMesh* MakeTriangleMeshKeepEdges(KFbxMesh* source);
  // Makes geometry the attribute of every node sharing the node's attribute,
  // then destroys the old attribute.
  void ReplaceNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry);
  // CopyBlendShapeAnimation, then ReplaceNodeGeometry, when the node has geometry.
  bool SwapNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry);
  // For every animation layer of every stack of the scene, the
  // "DeformPercent" curve of every blend-shape channel of from copied onto
  // the channel at the same position of to (its value when the channel has no
  // curve in that layer). Counterparts to lacks are created once, unattached,
  // and left with the manager. Curves are copied through
  // KFbxSetLayerCurveCopyHook (installed by the animation library).
  void CopyBlendShapeAnimation(KFbxObject* scene, KFbxGeometry* from, KFbxGeometry* to);

  // The first direct material element switched to index-to-direct with the
  // identity index, or null; and the way back.
  static KFbxLayerElement* MaterialsDirectToIndexed(KFbxMesh* mesh);
  static void MaterialsIndexedToDirect(KFbxLayerElement* element);

  // Layer data carried over to triangles.
  static void PrepareElementsForTriangles(KFbxMesh* mesh, int cornerCount, int polygonCount, bool empty);
  static void ResizeElementForTriangles(KFbxLayerElement* element, int cornerCount, int polygonCount, bool empty);
  // corners: positions within polygon i, three per triangle (strip order);
  // cc and pc advance by 3n - 6 and n - 2.
  static void CopyTriangleLayerDataKeepEdges(KFbxMesh* target, KFbxMesh* source, int i, const int* corners, int& cc,
                                             int& pc);
  // corners: control points, three per triangle; the caller advances cc and pc.
  static void CopyTriangleLayerData(KFbxMesh* target, KFbxMesh* source, int i, const int* corners, int cc, int pc,
                                    int triangles);

  // Smoothing conversions (KFbxGeometrySmoothing.cpp). layerIndex counts the
  // layers holding a smoothing element.
  bool SmoothingGroupsToEdges(KFbxMesh* mesh, int layerIndex);
  // False, element unchanged, when more than 32 groups would be needed.
  bool EdgeSmoothingToGroups(KFbxMesh* mesh, int layerIndex);
  bool NormalsToEdgeSmoothing(KFbxMesh* mesh);
  // Every corner gets its own control point (corner j: point j), so that
  // normals per corner become normals per point; blend-shape targets and the
  // first skin follow. False, nothing changed, unless the first normal layer
  // and every target hold one normal per corner and targets match the points
  // (KFbxDeformerTransfer.cpp).
  bool SplitControlPointsPerCorner(KFbxMesh* mesh);
  // The points become points[indices[0]], points[indices[1]], ...; indices
  // outside the points give zero points.
  static void GatherControlPoints(KFbxGeometryBase* points, const int* indices, int count);

  // Splitting by material (KFbxGeometrySplit.cpp): one new mesh per material,
  // named after the node with "_" and the material index, added as further
  // attributes of every node holding the mesh. Polygons without a material,
  // or with an index past the node's materials, go to one extra last mesh.
  bool SplitMeshByMaterial(KFbxMesh* mesh);
  bool SplitAllMeshesByMaterial(KFbxObject* object);
  bool CloneLayerElementSet(KFbxMesh* newMesh, KFbxMesh* source);
  bool CopyCornerLayerData(KFbxMesh* newMesh, KFbxMesh* source, int polygon, int position, int corner,
                           bool skipControlPointData, bool polygonData);

  // Patch and NURBS conversions (KFbxSurfaceConversion.cpp). Results are new
  // unattached objects of the converter's manager, except the swapped surface
  // copy, which joins the source's first node. The patch builders accept only
  // "Bezier", "BSpline" and "Linear" in both directions (null otherwise).
  KFbxNurb* BuildNurbFromPatch(KFbxPatch* patch);
  KFbxNurbsSurface* BuildNurbsSurfaceFromPatch(KFbxPatch* patch);
  KFbxNurb* ConvertPatchToNurb(KFbxPatch* patch);
  KFbxNurbsSurface* ConvertPatchToNurbsSurface(KFbxPatch* patch);
  // "FlipNormals" set keeps U and V; otherwise the result is transposed.
  KFbxNurb* ConvertNurbsSurfaceToNurb(KFbxNurbsSurface* surface);
  KFbxNurbsSurface* ConvertNurbToNurbsSurface(KFbxNurb* nurb);
  void CopyNurbsSurfaceIntoNurb(KFbxNurb* nurb, KFbxNurbsSurface* surface);
  void CopyNurbIntoNurbsSurface(KFbxNurbsSurface* surface, KFbxNurb* nurb);
  // swapUV exchanges the directions and transposes the grid; swapLinks
  // remaps the first skin's cluster indices; either transposes the shapes.
  KFbxNurb* CopyNurbSwapped(KFbxNurb* nurb, bool swapUV, bool swapLinks);
  KFbxNurbsSurface* CopyNurbsSurfaceSwapped(KFbxNurbsSurface* surface, bool swapUV, bool swapLinks);
  static void TransposeShapeGrid(KFbxShape* shape, int countU, int countV);
  // Exchanges x and y of a two-dimensional NURBS curve's points; answers false.
  static bool SwapCurveParameters(KFbxNurbsCurve* curve);
  bool ReplacePatchByNurb(KFbxNode* node);
  bool ReplacePatchByNurbsSurface(KFbxNode* node);
  bool ReplaceNurbByNurbsSurface(KFbxNode* node);
  bool ReplaceNurbsSurfaceByNurb(KFbxNode* node);
  static void SetNormalsW(KFbxGeometryBase* geometry);
  static void SetControlPointsW(KFbxGeometryBase* geometry);
  static void RepairShapeW(KFbxGeometry* geometry);

  // Surface tessellation into meshes (KFbxSurfaceTessellation.cpp).
  KFbxMesh* PatchToMesh(KFbxPatch* patch);
  KFbxMesh* NurbToMesh(KFbxNurb* nurb);
  // Adds a mesh tessellated at stepFactor times the surface's steps beside
  // the node's NURBS or patch, linked by a weighted map; false for a null
  // node, stepFactor <= 0 or another geometry.
  bool AddTessellatedMesh(KFbxNode* node, int stepFactor);
  KFbxMesh* CreateMeshLike(KFbxGeometry* geometry);
  void BuildGridTriangles(KFbxMesh* mesh, KFbxPatchTessellator* tessellator, int nU, int nV, bool flip);
  void TessellateShapes(KFbxGeometry* surface, KFbxMesh* mesh, KFbxPatchTessellator* tessellator, int countU,
                        int countV);
  bool AttachAlternateGeometry(KFbxNode* node, KFbxGeometry* base, KFbxGeometry* alternate, KFbxWeightedIndexMap* table,
                               bool transferDeformers);
  bool TransferDeformersThroughMap(KFbxNode* node, KFbxGeometry* base, KFbxGeometry* mesh);

  // Deformer transfer through a correspondence table (source: base control
  // points, destination: derived control points) (KFbxDeformerTransfer.cpp).
  // The derived geometry's skins are replaced by a rebuild of the base's
  // first skin; the table is normalised in place on its destination side.
  void TransferSkins(KFbxGeometry* base, KFbxGeometry* derived, KFbxWeightedIndexMap* table);
  void TransferClusters(const std::vector<KFbxCluster*>& clusters, int baseCount, std::vector<KFbxCluster*>& out,
                        int derivedCount, KFbxWeightedIndexMap* table);
  static void MapClusterWeights(int clusterIndex, KFbxWeightedIndexMap& clusterTable, KFbxWeightedIndexMap& table,
                                KFbxCluster* newCluster);
  static void FillClusterTable(const std::vector<KFbxCluster*>& clusters, KFbxWeightedIndexMap& clusterTable);
  // Every blend-shape target of the base rebuilt on the derived geometry.
  void MapShapes(KFbxGeometry* base, KFbxGeometry* derived, KFbxWeightedIndexMap* table);
  // Links every mesh control point reached through an unseen diffuse UV to
  // the surface's control points, weighted by the basis products at that UV
  // (normalizeUV: UVs in [0, 1] scaled to the knot range; swapUV: u and v
  // exchanged). True when the table's destination count is the mesh's
  // control point count; false for missing objects, empty geometry or no UVs.
  bool ComputeSurfaceCorrespondence(KFbxNurbsSurface* surface, KFbxMesh* mesh, KFbxWeightedIndexMap* table,
                                    bool normalizeUV, bool swapUV);
  // Through a temporary NURBS surface built from the patch.
  bool ComputePatchCorrespondence(KFbxPatch* patch, KFbxMesh* mesh, KFbxWeightedIndexMap* table, bool normalizeUV);
  // Links every target control point to the corners of the first triangle
  // (in polygon order) that the line through it along its normal crosses,
  // weighted barycentrically; points no line reaches borrow their
  // neighbours' links scaled by distance (one summed link per source). False for missing objects, empty
  // geometry, a polygon other than a triangle in the triangle mesh, or target
  // normals that do not cover its control points.
  bool ComputeMeshCorrespondence(KFbxMesh* triangleMesh, KFbxMesh* target, KFbxWeightedIndexMap* table);
  // By the base's type (mesh, either NURBS form, patch; the mesh must be a
  // mesh), then skins and blend shapes carried over on success.
  bool ComputeGeometryCorrespondence(KFbxNodeAttribute* base, KFbxMesh* mesh, KFbxWeightedIndexMap* table,
                                     bool normalizeUV);

  KFbxKitManager* GetManager() const { return mManager; }

private:
  // A new mesh copied from the source, with the source's direct materials
  // switched for the call; source becomes the mesh to read layer data from.
  KFbxMesh* BeginTriangulation(KFbxMesh*& source, KFbxLayerElement*& switched);
  void EndTriangulation(KFbxMesh* original, KFbxMesh* layerSource, KFbxLayerElement* switched);
  // The source itself, or a new copy of it whose edge smoothing became groups.
  KFbxMesh* WithSmoothingGroups(KFbxMesh* source);
  // Calls visit (blend shape k, channel l, target, full weight) for every
  // target shape of the base, after giving the derived geometry blend shape k
  // and channel l when it lacks them (named like the base's).
  void ForEachShapeTarget(KFbxGeometry* base, KFbxGeometry* derived,
                          const std::function<void(int, int, KFbxShape*, double)>& visit);
  KFbxKitManager* mManager;
};
