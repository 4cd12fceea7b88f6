/*
 * Stores a mesh as two arrays kept in step: polygon records of start, size and group, and a flat
 * list of corners naming control points. BeginPolygon opens an empty record at the end of the
 * corner list, and AddPolygon appends corners to it and grows its size. Both also write material,
 * texture and UV indices into layer 0. A rejected corner removes the open polygon and sets
 * mPolygonDropped, so later corners are ignored until a polygon is begun again. AppendPolygons
 * fills the same arrays in bulk and either adds everything or nothing.
 */
#include "interchange/geometry/KFbxMesh.h"

#include "interchange/base/objects/KFbxKitManager.h"

#include <cstring>

KFbxClassHandle KFbxMesh::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxMesh); }

KFbxMesh* KFbxMesh::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxMesh>(ClassId(), manager, name);
}

KFbxMesh* KFbxMesh::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxMesh>(ClassId(), container, name);
}

void KFbxMesh::Destroy(bool recursive, bool dependents) {
  ResetMesh();
  KFbxGeometry::Destroy(recursive, dependents);
}

void KFbxMesh::ClearPolygons() {
  mPolygons.Clear();
  mPolygonVertices.Clear();
  // The wrap cache describes the polygons just emptied. Edges hold corner indices, so those kept
  // here still refer to the old corners until they are rebuilt.
  mWrapCache.Clear();
  mWrapCacheValid = false;
}

void KFbxMesh::ResetMesh() {
  mPolygons.Clear();
  mPolygonVertices.Clear();
  mEdges.Clear();
  ControlPointArray().Clear();
  RemoveAllLayers();
  mWrapCache.Clear();
  mWrapCacheValid = false;
  CloseEdgeEditing();
  mPolygonDropped = false;
  mSmoothness = mPreviewDivisionLevels = mRenderDivisionLevels = mBoundaryRule = 0;
  mDisplaySubdivisions = mPreserveBorders = mPreserveHardEdges = mPropagateEdgeHardness = false;
}

void KFbxMesh::Copy(const KFbxObject& other) {
  // Copying onto itself must stop here, since the clearing below would empty the source as well.
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxMesh&>(other);
  KFbxGeometry::Copy(other);
  mPolygons.Clear();
  for (int p = 0; p < source.mPolygons.GetCount(); ++p)
    if (mPolygons.Add(source.mPolygons[p]) < 0) break;
  mPolygonVertices.Assign(source.mPolygonVertices);
  mEdges.Assign(source.mEdges);
  mWrapCache.Clear();
  mWrapCacheValid = false;
  mSmoothness = source.mSmoothness;
  mPreviewDivisionLevels = source.mPreviewDivisionLevels;
  mRenderDivisionLevels = source.mRenderDivisionLevels;
  mDisplaySubdivisions = source.mDisplaySubdivisions;
  mBoundaryRule = source.mBoundaryRule;
  mPreserveBorders = source.mPreserveBorders;
  mPreserveHardEdges = source.mPreserveHardEdges;
  mPropagateEdgeHardness = source.mPropagateEdgeHardness;
}

// ---- building ----

void KFbxMesh::RecordPolygonIndex(KFbxLayerElement* element, int index) {
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByPolygon) return;
  const int reference = element->GetReferenceMode();
  if (reference != KFbxLayerElement::eIndex && reference != KFbxLayerElement::eIndexToDirect) return;
  KFbxLayerElementArray& indices = element->GetIndexArray();
  const int count = GetPolygonCount();
  const int32_t value = index;
  // The array is sized to the polygon count, so the newest polygon's entry is the last one: for
  // the third polygon, count is 3 and the index goes to position 2.
  if (indices.SetCount(count)) indices.SetAt(count - 1, &value, 10);
}

// Creates the element only while the first polygon is being begun and has a real index; later
// polygons use what exists or get null, which RecordPolygonIndex ignores. Layer 0 must already
// exist.
KFbxLayerElementTexture* KFbxMesh::ChannelTextureForPolygon(int channel, int index) {
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementTexture* texture = layer->GetTextures(channel);
  if (!texture && GetPolygonCount() == 1 && index != -1) {
    texture = KFbxLayerElementTexture::Create(this, "");
    if (texture) layer->SetTextures(channel, texture);
  }
  return texture;
}

void KFbxMesh::BeginPolygon(int materialIndex, int textureIndex, int group, bool writeTextureIndex) {
  // With 7 corners stored the new record is {7, 0, group}. If it cannot be added, the flag keeps
  // AddPolygon from extending the previous polygon; success clears the flag left by an earlier
  // drop.
  mPolygonDropped = mPolygons.Add({GetPolygonVertexCount(), 0, group}) < 0;
  if (mPolygonDropped) return;
  // Without a layer the polygon still stands and can take corners, but no material or texture
  // index is recorded.
  if (GetLayerCount() == 0 && CreateLayer() < 0) return;
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementMaterial* materials = layer->GetMaterials();
  if (!materials && GetPolygonCount() == 1 && materialIndex != -1) {
    materials = KFbxLayerElementMaterial::Create(this, "");
    if (materials) layer->SetMaterials(materials);
  }
  // Once the element exists an index of -1 is recorded too, so entries stay aligned with polygon
  // numbers.
  RecordPolygonIndex(materials, materialIndex);
  if (!writeTextureIndex) return;
  RecordPolygonIndex(ChannelTextureForPolygon(KFbxLayerElement::eDiffuseTextures, textureIndex), textureIndex);
}

void KFbxMesh::BeginPolygonAllChannels(int materialIndex, const int* textureIndices) {
  // Texture writing is turned off here because the loop below covers the diffuse channel along
  // with the others.
  BeginPolygon(materialIndex, -1, -1, false);
  if (mPolygonDropped || !textureIndices || GetLayerCount() == 0) return;
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    RecordPolygonIndex(ChannelTextureForPolygon(c, textureIndices[c]), textureIndices[c]);
}

void KFbxMesh::AddPolygon(int controlPointIndex, int uvIndex) {
  if (GetPolygonCount() == 0 || mPolygonDropped) return;
  // The range test comes first, so an invalid index never enters the corner list. A failed append
  // drops the polygon in the same way.
  if (controlPointIndex < 0 || controlPointIndex >= ControlPointCount() ||
      mPolygonVertices.Add(controlPointIndex) < 0) {
    DropCurrentPolygon();
    return;
  }
  if (uvIndex != -1) {
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementUV* uvs = layer ? layer->GetUVs(KFbxLayerElement::eDiffuseTextures) : nullptr;
    if (layer && !uvs) {
      uvs = KFbxLayerElementUV::Create(this, "");
      if (uvs) layer->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
    }
    if (uvs && uvs->GetMappingMode() == KFbxLayerElement::eByPolygonVertex &&
        uvs->GetReferenceMode() == KFbxLayerElement::eIndexToDirect) {
      KFbxLayerElementArray& indices = uvs->GetIndexArray();
      // The new corner is already counted, so its UV index belongs at count - 1.
      const int count = GetPolygonVertexCount();
      const int32_t value = uvIndex;
      if (indices.SetCount(count)) indices.SetAt(count - 1, &value, 10);
    }
  }
  ++mPolygons[GetPolygonCount() - 1].size;
}

// The ends are running totals. With 10 corners already stored, ends {3, 7} give the records {10,
// 3, -1} and {13, 4, -1}.
bool KFbxMesh::AppendPolygons(const uint32_t* ends, int polygonCount, const int32_t* corners, int32_t offset) {
  if (polygonCount < 0 || (polygonCount > 0 && (!ends || !corners))) return false;
  if (polygonCount == 0) return true;
  const uint32_t cornerCount = ends[polygonCount - 1];
  const int polygonsBefore = GetPolygonCount(), cornersBefore = GetPolygonVertexCount();
  // The sums are made in 64 bits because both totals must still fit the 32-bit counts and starts.
  if (int64_t(polygonsBefore) + polygonCount > INT32_MAX || int64_t(cornersBefore) + cornerCount > INT32_MAX) return false;
  // Corners first: a bad one leaves both arrays as they were.
  const int64_t points = ControlPointCount();
  if (!mPolygonVertices.SetCount(cornersBefore + int(cornerCount))) return false;
  int32_t* out = mPolygonVertices.GetArray() + cornersBefore;
  bool inside = true;
  for (uint32_t k = 0; k < cornerCount; ++k) {
    // Subtracting in 64 bits keeps extreme values from wrapping into the valid range. The narrowed
    // result may be meaningless for a bad corner, but the rollback below discards it.
    const int64_t point = int64_t(corners[k]) - offset;
    inside &= point >= 0 && point < points;
    out[k] = int32_t(point);
  }
  uint32_t begin = 0;
  for (int p = 0; p < polygonCount && inside; ++p) {
    // Ends that never decrease, with the last equal to cornerCount, keep each polygon's size
    // non-negative and its corners within the copied block.
    inside = ends[p] >= begin;
    begin = ends[p];
  }
  // Records grow only after corners and ends have passed, so undoing a failure means just
  // shortening the corner list.
  if (!inside || !mPolygons.SetCount(polygonsBefore + polygonCount)) {
    mPolygonVertices.SetCount(cornersBefore);
    return false;
  }
  PolygonRecord* records = mPolygons.GetArray() + polygonsBefore;
  begin = 0;
  for (int p = 0; p < polygonCount; ++p) {
    records[p] = {cornersBefore + int32_t(begin), int32_t(ends[p] - begin), -1};
    begin = ends[p];
  }
  // The last polygon is now a complete stored one, so a following AddPolygon would extend it.
  mPolygonDropped = false;
  return true;
}

// Removes the last polygon with its corners and the indices recorded for it.
void KFbxMesh::DropCurrentPolygon() {
  const int last = GetPolygonCount() - 1;
  // The record's start is needed for the cut, so corners go before the record. The size is not
  // used, as AddPolygon raises it only after a corner has been fully stored.
  mPolygonVertices.SetCount(mPolygons[last].start);
  mPolygons.SetCount(last);
  mPolygonDropped = true;
  KFbxLayer* layer = GetLayer(0);
  if (!layer) return;
  auto shrink = [](KFbxLayerElement* element, int mapping, int count) {
    if (!element || element->GetMappingMode() != mapping || element->GetReferenceMode() == KFbxLayerElement::eDirect)
      return;
    KFbxLayerElementArray& indices = element->GetIndexArray();
    // Arrays are only shortened, since an element may hold fewer entries than there are polygons
    // or corners.
    if (indices.GetCount() > count) indices.SetCount(count);
  };
  shrink(layer->GetMaterials(), KFbxLayerElement::eByPolygon, last);
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
    shrink(layer->GetTextures(c), KFbxLayerElement::eByPolygon, last);
    shrink(layer->GetUVs(c), KFbxLayerElement::eByPolygonVertex, GetPolygonVertexCount());
  }
}

// ---- queries ----

int KFbxMesh::PolygonSize(int polygon) const {
  // A polygon begun without corners gives 0, which differs from the -1 for a bad index.
  return polygon >= 0 && polygon < GetPolygonCount() ? mPolygons[polygon].size : -1;
}

int KFbxMesh::PolygonVertexAt(int polygon, int position) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  const PolygonRecord& record = mPolygons[polygon];
  // Checking against the size keeps a position from reaching into the next polygon's corners.
  if (position < 0 || position >= record.size) return -1;
  return mPolygonVertices[record.start + position];
}

int KFbxMesh::PolygonStart(int polygon) const {
  return polygon >= 0 && polygon < GetPolygonCount() ? mPolygons[polygon].start : -1;
}

int KFbxMesh::PolygonGroupOf(int polygon) const {
  // An existing polygon without a group also gives -1, so the result alone does not show a bad
  // index.
  return polygon >= 0 && polygon < GetPolygonCount() ? mPolygons[polygon].group : -1;
}

int KFbxMesh::CountPolygonVertices() const {
  int64_t total = 0;
  for (int p = 0; p < GetPolygonCount(); ++p)
    total += mPolygons[p].size;
  return int(total);
}

bool KFbxMesh::IsAllTriangles() const {
  for (int p = 0; p < GetPolygonCount(); ++p)
    if (mPolygons[p].size != 3) return false;
  return true;
}

// Flags each control point as it is met, so corners 4, 7, 4 are reported at the third. Up to 64
// control points the flags fit on the stack; larger meshes allocate one byte per point on each
// call.
bool KFbxMesh::PolygonRepeatsControlPoint(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return false;
  const int points = ControlPointCount();
  uint8_t local[64] = {};
  uint8_t* seen = points <= 64 ? local : static_cast<uint8_t*>(KFbxAllocateZeroed(size_t(points), 1));
  // When memory is short the answer is false, the same as for no repeat.
  if (!seen) return false;
  bool repeated = false;
  const PolygonRecord& record = mPolygons[polygon];
  for (int k = 0; k < record.size && !repeated; ++k) {
    const int point = mPolygonVertices[record.start + k];
    if (point < 0 || point >= points) break;
    repeated = seen[point] != 0;
    seen[point] = 1;
  }
  if (seen != local) KFbxFree(seen);
  return repeated;
}
