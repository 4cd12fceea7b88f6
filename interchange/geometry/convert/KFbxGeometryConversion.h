#pragma once
// The geometry converter: turns a node's geometry into a triangle mesh for
// writers that only know triangles, replaces node geometry, and carries the
// layer data of polygons over to their triangles. Objects it creates belong
// to the converter's manager.

class KFbxGeometry;
class KFbxKitManager;
class KFbxLayerElement;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxLayerElementUserData;

// Appends value index of column of from to the same column of to; the new
// value's index, or -1 (missing element or column, or a type other than
// Bool, Integer, Float or Number).
int CopyUserDataValue(KFbxLayerElementUserData* from, KFbxLayerElementUserData* to, int column, int index);

class KFbxGeometryConversion {
public:
  explicit KFbxGeometryConversion(KFbxKitManager* manager) : mManager(manager) {}
  ~KFbxGeometryConversion() = default;

  // Replaces the node's mesh by its triangles; false without geometry or for
  // a geometry other than a mesh. Patches and NURBS answer false until their
  // tessellation into meshes is available.
  bool ConvertNodeToTriangles(KFbxNode* node);
  // New meshes whose polygons are the triangles of the source's polygons:
  // found geometrically, or by the strip order keeping the source's edges.
  // Polygons of fewer than three corners are left out.
  KFbxMesh* MakeTriangleMesh(KFbxMesh* source);
  KFbxMesh* MakeTriangleMeshKeepEdges(KFbxMesh* source);
  // Makes geometry the attribute of every node sharing the node's attribute,
  // then destroys the old attribute.
  void ReplaceNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry);
  // ReplaceNodeGeometry when the node has geometry. Blend-shape animation is
  // not copied yet (the animation library lies above this one).
  bool SwapNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry);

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

  // Splitting by material (KFbxGeometrySplit.cpp): one new mesh per material,
  // named after the node with "_" and the material index, added as further
  // attributes of every node holding the mesh. Polygons without a material,
  // or with an index past the node's materials, go to one extra last mesh.
  bool SplitMeshByMaterial(KFbxMesh* mesh);
  bool SplitAllMeshesByMaterial(KFbxObject* object);
  bool CloneLayerElementSet(KFbxMesh* newMesh, KFbxMesh* source);
  bool CopyCornerLayerData(KFbxMesh* newMesh, KFbxMesh* source, int polygon, int position, int corner,
                           bool skipControlPointData, bool polygonData);

  KFbxKitManager* GetManager() const { return mManager; }

private:
  // A new mesh copied from the source, with the source's direct materials
  // switched for the call; source becomes the mesh to read layer data from.
  KFbxMesh* BeginTriangulation(KFbxMesh*& source, KFbxLayerElement*& switched);
  void EndTriangulation(KFbxMesh* original, KFbxMesh* layerSource, KFbxLayerElement* switched);
  // The source itself, or a new copy of it whose edge smoothing became groups.
  KFbxMesh* WithSmoothingGroups(KFbxMesh* source);
  KFbxKitManager* mManager;
};
