#pragma once
// KFbxMesh: the kit's polygon mesh, a geometry whose control points are joined
// into polygons of any size. Readers fill it with BeginPolygon / AddPolygon /
// FinishPolygon, or in bulk with AppendPolygons (after the control points,
// whose count every corner is checked against) and writers walk the polygons
// and layer 0's elements.
//
// Polygon k's corners are the polygon-vertex entries start(k) ..
// start(k) + size(k) - 1, polygon after polygon. A corner naming a control
// point outside [0, control-point count) drops its whole polygon (record,
// corners and the indices recorded for it), so every stored corner can index
// tables by control point.

#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryArray.h"

class KFbxMesh : public KFbxGeometry {
public:
  struct PolygonRecord {
    int32_t start;
    int32_t size;
    int32_t group;  // -1 when none
  };

  static KFbxClassHandle ClassId();
  static KFbxMesh* Create(KFbxKitManager* manager, const char* name);
  static KFbxMesh* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxMesh; }

  KFbxMesh(KFbxKitManager* manager, const char* name) : KFbxGeometry(manager, name) {}

  // ResetMesh, then the geometry's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Same class only: the geometry's copy, polygons, corners, edges and the
  // subdivision settings (not the caches).
  void Copy(const KFbxObject& other) override;
  // Frees polygons, corners, edges, control points, layers and caches; zero settings.
  void ResetMesh();
  // Empties the polygons and polygon vertices; edges, points and layers stay.
  void ClearPolygons();

  // Building.
  void BeginPolygon(int materialIndex = -1, int textureIndex = -1, int group = -1, bool writeTextureIndex = true);
  // textureIndices: 31 entries indexed by layer element type (14-30 used).
  void BeginPolygonAllChannels(int materialIndex, const int* textureIndices);
  // Appends a corner to the last begun polygon; nothing before any BeginPolygon.
  void AddPolygon(int controlPointIndex, int uvIndex = -1);
  void FinishPolygon() {}
  // Room for that many polygons and corners in all, so that a reader knowing
  // its sizes builds without regrowing; false when memory is short.
  bool ReservePolygons(int polygons, int polygonVertices) {
    return mPolygons.Reserve(polygons) && mPolygonVertices.Reserve(polygonVertices);
  }
  // Bulk building for the kit's readers: appends polygonCount polygons
  // without group, polygon k taking the corners corners[ends[k - 1]] ..
  // corners[ends[k] - 1] (from corners[0] for the first), each less offset.
  // Layer elements are left to the caller. False, and nothing added, when a
  // corner falls outside the control points, the ends decrease or memory is
  // short.
  bool AppendPolygons(const uint32_t* ends, int polygonCount, const int32_t* corners, int32_t offset);

  // Queries (-1 outside the range).
  int GetPolygonCount() const { return mPolygons.GetCount(); }
  int PolygonSize(int polygon) const;
  int PolygonVertexAt(int polygon, int position) const;
  int PolygonStart(int polygon) const;
  int PolygonGroupOf(int polygon) const;
  int GetPolygonVertexCount() const { return mPolygonVertices.GetCount(); }
  // The sum of all polygon sizes.
  int CountPolygonVertices() const;
  // Null when the array has no storage.
  int* PolygonVertexData() const { return mPolygonVertices.GetArray(); }
  // True for a mesh without polygons.
  bool IsAllTriangles() const;
  bool PolygonRepeatsControlPoint(int polygon) const;

  // Subdivision display settings.
  int GetSmoothness() const { return mSmoothness; }
  void SetSmoothness(int value) { mSmoothness = value; }
  int GetPreviewDivisionLevels() const { return mPreviewDivisionLevels; }
  void SetPreviewDivisionLevels(int value) { mPreviewDivisionLevels = value < 0 ? 0 : value; }
  int GetRenderDivisionLevels() const { return mRenderDivisionLevels; }
  void SetRenderDivisionLevels(int value) { mRenderDivisionLevels = value < 0 ? 0 : value; }
  bool GetDisplaySubdivisions() const { return mDisplaySubdivisions; }
  void SetDisplaySubdivisions(bool value) { mDisplaySubdivisions = value; }
  int GetBoundaryRule() const { return mBoundaryRule; }
  void SetBoundaryRule(int value) { mBoundaryRule = value; }
  bool GetPreserveBorders() const { return mPreserveBorders; }
  void SetPreserveBorders(bool value) { mPreserveBorders = value; }
  bool GetPreserveHardEdges() const { return mPreserveHardEdges; }
  void SetPreserveHardEdges(bool value) { mPreserveHardEdges = value; }
  bool GetPropagateEdgeHardness() const { return mPropagateEdgeHardness; }
  void SetPropagateEdgeHardness(bool value) { mPropagateEdgeHardness = value; }

  // Layer-element set-up (layer 0, created when missing; missing elements are
  // created with an empty name).
  void SetupMaterialIndices(int mappingMode);
  void SetupTextureIndices(KFbxLayerElementTexture* textureElement, int mappingMode);
  void SetupChannelTextureIndices(int mappingMode, int channel);
  void SetupChannelUVMapping(int mappingMode, int channel);
  void ResizeChannelUVs(int count, int channel);

  // Arrays of layer 0 (false and null when the layer or element is missing).
  bool GetChannelUVArray(KFbxLayerElementArray** out, int channel) const;
  int CountChannelUVs(int channel) const;
  bool GetMaterialIndexArray(KFbxLayerElementArray** out) const;
  bool GetChannelTextureIndexArray(KFbxLayerElementArray** out, int channel) const;

  // Per-corner UV indices of a channel mapped by polygon vertex, index-to-direct.
  int GetChannelUVIndex(int polygon, int position, int channel) const;
  void SetChannelUVIndex(int polygon, int position, int uvIndex, int channel);
  void AddChannelUV(const KFbxVector2& uv, int channel);

  void ListUVChannels(KPtrArray<int32_t>& channels, int layerIndex) const;
  int CountUVLayers() const;

  // Crease and hole elements (first layer holding the type, direct reference).
  bool GetEdgeCreaseArray(KFbxLayerElementArray** out) const;
  bool GetVertexCreaseArray(KFbxLayerElementArray** out) const;
  bool GetHoleArray(KFbxLayerElementArray** out) const;
  double GetEdgeCrease(int edge) const;
  double GetVertexCrease(int controlPoint) const;
  bool GetPolygonHole(int polygon) const;
  bool SetEdgeCrease(int edge, double value);
  bool SetVertexCrease(int controlPoint, double value);
  bool SetPolygonHole(int polygon, bool value);
  bool SetEdgeCreases(const double* values);
  bool SetVertexCreases(const double* values);
  bool SetPolygonHoles(const bool* values);

  // Per-corner lookups through an element's mapping and reference.
  bool GetPolygonVertexValue(KFbxLayerElement* element, int polygon, int position, KFbxVector4& out) const;
  bool GetPolygonVertexValue2(KFbxLayerElement* element, int polygon, int position, KFbxVector2& out) const;
  bool GetPolygonVertexNormal(int polygon, int position, KFbxVector4& normal) const;
  bool GetPolygonVertexUV(int polygon, int position, const char* uvSetName, KFbxVector2& uv) const;
  bool GetAllPolygonVertexNormals(KFbxVector4Array& normals) const;
  bool GetAllPolygonVertexUVs(const char* uvSetName, KFbxGeometryArray<KFbxVector2>& uvs) const;

  // ---- Edges (KFbxMeshEdges.cpp) ----
  // An edge is the corner where it starts; it ends at the next corner of the
  // same polygon (the first after the last). Edge numbers give by-edge layer
  // elements their order.
  int GetEdgeCount() const { return mEdges.GetCount(); }
  int EdgeCount() const { return mEdges.GetCount(); }
  // The mesh edge array as stored (null when empty).
  const int32_t* GetEdgeData() const { return mEdges.GetArray(); }
  // Exact count; new entries 0.
  void ResizeEdges(int count);
  // Stores the corner at which edge starts; false outside the edges.
  bool SetEdgeCorner(int edge, int corner);
  // The distinct sides of the polygons, numbered in order of first
  // appearance, each stored at the corner of its first appearance.
  void RebuildEdges();
  // Start and end control points; both -1 outside the edges.
  void EdgeEnds(int edge, int& start, int& end) const;
  int EdgePolygon(int edge) const;
  // The first edge among the first limit (-1: all) joining a and b; reversed
  // 1 when it runs from b to a. -1 for bad points, a limit above the count or
  // no match.
  int FindEdge(int a, int b, int& reversed, int limit = -1) const;
  int FindSideEdge(int polygon, int position) const;
  void OpenEdgeEditing();
  void CloseEdgeEditing();
  bool IsEdgeEditingOpen() const { return mEdgeCachesBuilt; }
  // Edge on success, -1 for bad arguments or no side joining a and b, -2
  // when checkExisting finds the edge stored.
  int AssignEdge(int edge, int a, int b, bool checkExisting, int limit = -1);
  bool AssignEdgeFromSide(int edge, int polygon, int position);
  int AppendEdge(int a, int b, bool checkExisting);
  int AppendSideEdge(int polygon, int position);
  // Removes the listed edges and their entries in layer 0's by-edge
  // elements; the list is sorted and freed of repeats first. The number of
  // edges removed, -1 for an index outside the edges or without layer 0.
  int RemoveEdges(const int32_t* edges, int count);
  // Entries and offsets of each pair: polygons of every edge, edges of every
  // polygon (corner order).
  void BuildEdgeConnectivity(KFbxGeometryArray<int32_t>& edgePolygons, KFbxGeometryArray<int32_t>& edgePolygonOffsets,
                             KFbxGeometryArray<int32_t>& polygonEdges, KFbxGeometryArray<int32_t>& polygonEdgeOffsets);
  void BuildWrapCache();
  void DropWrapCache();

  // ---- Normals and tangents (KFbxMeshNormals.cpp) ----
  // Layer 0's normals become one per control point: the normalised mean of
  // the unnormalised corner cross products ((0, 0, 0, 1) for an unused point).
  void ComputeControlPointNormals(bool clockwise = false);
  bool NormalsAgreeWithWinding() const;
  // Per-corner tangents and binormals in layer layerIndex (an existing layer
  // or the layer count) from a UV element; triangles only, layer 0 normals.
  bool GenerateTangents(KFbxLayerElementUV* uvElement, int layerIndex);
  bool GenerateTangentsForUVSet(const char* uvSetName);
  bool GenerateTangentsForLayer(int layerIndex);
  bool GenerateAllTangents();

  // ---- Clean-up (KFbxMeshCleanup.cpp) ----
  int RemovePolygon(int polygon);
  bool FindDegeneratePolygons(KFbxGeometryArray<int32_t>& polygons, bool stopAtFirst) const;
  bool HasDegeneratePolygons() const;
  int RemoveBadPolygons();
  // map[i]: the first point within 0.0001 of point i; true when any two meet.
  bool FindCoincidentControlPoints(KFbxGeometryArray<int32_t>& map, bool skip = false) const;
  bool SplitSharedControlPoints(int uvChannel = KFbxLayerElement::eDiffuseTextures);

private:
  // The side starting at corner c (polygon record of c given): end corner.
  int SideEndCorner(int polygon, int corner) const;
  bool CornerPointsValid() const;
  void RemoveLayerEntries(int polygon);
  void RecordPolygonIndex(KFbxLayerElement* element, int index);
  KFbxLayerElementTexture* ChannelTextureForPolygon(int channel, int index);
  void DropCurrentPolygon();
  int ElementPosition(const KFbxLayerElement* element, int polygon, int position) const;
  KFbxLayerElement* FirstOfType(int type, int mapping) const;
  bool CreaseOrHoleArray(int type, int mapping, KFbxLayerElementArray** out) const;
  template <typename T> T ReadCreaseOrHole(int type, int mapping, int index, int limit, int code) const;
  template <typename T> bool WriteCreaseOrHole(int type, int index, int limit, T value, int code);
  template <typename T> bool WriteCreasesOrHoles(int type, const T* values, int code);

  int32_t mSmoothness = 0;
  int32_t mPreviewDivisionLevels = 0;
  int32_t mRenderDivisionLevels = 0;
  bool mDisplaySubdivisions = false;
  int32_t mBoundaryRule = 0;
  bool mPreserveBorders = false;
  bool mPreserveHardEdges = false;
  bool mPropagateEdgeHardness = false;
  KFbxGeometryArray<PolygonRecord> mPolygons;
  KFbxGeometryArray<int32_t> mPolygonVertices;
  // The wrap cache and its valid flag (edge code).
  KFbxGeometryArray<int32_t> mWrapCache;
  bool mWrapCacheValid = false;
  KFbxGeometryArray<int32_t> mEdges;
  // Edge-editing caches: per control point the offset of its corner uses
  // (count + 1 running sums), the uses as (polygon, position) pairs in
  // polygon order, and the other end of the last edge stored from it.
  KFbxGeometryArray<int32_t> mUseOffsets;
  KFbxGeometryArray<int32_t> mUses;
  KFbxGeometryArray<int32_t> mOtherEnd;
  bool mEdgeCachesBuilt = false;
  // Set when the current polygon was dropped; its further corners are ignored.
  bool mPolygonDropped = false;
};
