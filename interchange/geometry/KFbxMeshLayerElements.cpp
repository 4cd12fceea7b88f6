// The mesh's layer-element operations: set-up of indices and UV mappings,
// per-polygon and per-corner access, UV channels, creases and holes.

#include "interchange/geometry/KFbxMesh.h"

#include <cstring>

namespace {

// Creates a layer only when the container has none, so the set-up methods work on an empty mesh;
// null means the layer could not be made.
KFbxLayer* KgeoLayerZero(KFbxLayerContainer& container) {
  if (container.GetLayerCount() == 0 && container.CreateLayer() < 0) return nullptr;
  return container.GetLayer(0);
}

// Returns the channel's texture element, creating layer and element when absent. The channel
// number is tested before anything is created, so a bad one leaves the container unchanged. The
// element is read back from the layer, so the caller gets what the layer really holds.
KFbxLayerElementTexture* KgeoChannelTexture(KFbxLayerContainer& container, int channel) {
  if (!KFbxLayer::IsChannel(channel)) return nullptr;
  KFbxLayer* layer = KgeoLayerZero(container);
  if (!layer) return nullptr;
  if (!layer->GetTextures(channel)) layer->SetTextures(channel, KFbxLayerElementTexture::Create(&container, ""));
  return layer->GetTextures(channel);
}

// The UV counterpart of KgeoChannelTexture. Mind the argument order: SetUVs takes the element
// first, SetTextures the channel first.
KFbxLayerElementUV* KgeoChannelUV(KFbxLayerContainer& container, int channel) {
  if (!KFbxLayer::IsChannel(channel)) return nullptr;
  KFbxLayer* layer = KgeoLayerZero(container);
  if (!layer) return nullptr;
  if (!layer->GetUVs(channel)) layer->SetUVs(KFbxLayerElementUV::Create(&container, ""), channel);
  return layer->GetUVs(channel);
}

// Sets an element to index-to-direct with count zeroed indices.
void KgeoIndexToDirect(KFbxLayerElement* element, int mapping, int count) {
  // The reference mode is not touched here: SetupMaterialIndices and SetupTextureIndices set it to
  // index-to-direct beforehand. They also clear the index array first, so no old index survives
  // the resize.
  element->SetMappingMode(mapping);
  element->GetIndexArray().SetCount(count);
}

}  // namespace

// ---- set-up ----

void KFbxMesh::SetupMaterialIndices(int mappingMode) {
  // Gives the material element one index per control point, one per polygon, or a single one. A
  // mapping mode other than the first two falls back to all-same. The element is created when
  // layer 0 has none.
  KFbxLayer* layer = KgeoLayerZero(*this);
  if (!layer) return;
  if (!layer->GetMaterials()) layer->SetMaterials(KFbxLayerElementMaterial::Create(this, ""));
  KFbxLayerElementMaterial* materials = layer->GetMaterials();
  if (!materials) return;
  materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  materials->GetIndexArray().Clear();
  if (mappingMode == KFbxLayerElement::eByControlPoint) {
    // Without control points the index array stays empty and the mapping mode keeps its earlier
    // value.
    if (ControlPointCount() > 0) KgeoIndexToDirect(materials, mappingMode, ControlPointCount());
  } else if (mappingMode == KFbxLayerElement::eByPolygon) {
    KgeoIndexToDirect(materials, mappingMode, GetPolygonCount());
  } else {
    KgeoIndexToDirect(materials, KFbxLayerElement::eAllSame, 1);
  }
}

// Only by-polygon mapping is kept. Any other mode, by control point included, becomes all-same
// with one index, unlike the material set-up.
void KFbxMesh::SetupTextureIndices(KFbxLayerElementTexture* textureElement, int mappingMode) {
  if (!textureElement) return;
  textureElement->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  textureElement->GetIndexArray().Clear();
  if (mappingMode == KFbxLayerElement::eByPolygon)
    KgeoIndexToDirect(textureElement, mappingMode, GetPolygonCount());
  else
    KgeoIndexToDirect(textureElement, KFbxLayerElement::eAllSame, 1);
}

// A channel number that is refused yields a null element, which SetupTextureIndices ignores.
void KFbxMesh::SetupChannelTextureIndices(int mappingMode, int channel) {
  SetupTextureIndices(KgeoChannelTexture(*this, channel), mappingMode);
}

// Clears the channel's UV element before giving it its new modes, so values must be filled in
// after this call, not before. The element is created when missing.
void KFbxMesh::SetupChannelUVMapping(int mappingMode, int channel) {
  KFbxLayerElementUV* uvs = KgeoChannelUV(*this, channel);
  if (!uvs) return;
  uvs->Clear();
  switch (mappingMode) {
    case KFbxLayerElement::eByControlPoint:
      uvs->SetMappingMode(mappingMode);
      uvs->SetReferenceMode(KFbxLayerElement::eDirect);
      break;
    // Per-corner mapping is the one case that uses an index array, so corners can share a UV.
    // GetChannelUVIndex and SetChannelUVIndex work only on an element in exactly this form.
    case KFbxLayerElement::eByPolygonVertex:
      uvs->SetMappingMode(mappingMode);
      uvs->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
      break;
    case KFbxLayerElement::eAllSame:
      uvs->SetMappingMode(mappingMode);
      uvs->SetReferenceMode(KFbxLayerElement::eDirect);
      break;
    // An unsupported mode leaves the element mapped to nothing.
    default:
      uvs->SetMappingMode(KFbxLayerElement::eNone);
      uvs->SetReferenceMode(KFbxLayerElement::eDirect);
      break;
  }
}

void KFbxMesh::ResizeChannelUVs(int count, int channel) {
  KFbxLayerElementUV* uvs = KgeoChannelUV(*this, channel);
  if (!uvs) return;
  // Emptying first means no earlier UV survives the resize. A count of zero or less leaves the
  // array empty, and the index array is not changed.
  uvs->GetDirectArray().Clear();
  if (count > 0) uvs->GetDirectArray().SetCount(count);
}

// ---- arrays of layer 0 ----

bool KFbxMesh::GetChannelUVArray(KFbxLayerElementArray** out, int channel) const {
  // The output is reset before any test, so a failed call leaves null there and not an old
  // pointer. The array handed out belongs to the element, so writing to it changes the mesh. The
  // other array getters below follow the same pattern.
  if (out) *out = nullptr;
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
  if (!uvs || !out) return false;
  *out = &uvs->GetDirectArray();
  return true;
}

// A missing channel and an empty one both count as 0.
int KFbxMesh::CountChannelUVs(int channel) const {
  KFbxLayerElementArray* uvs = nullptr;
  if (!GetChannelUVArray(&uvs, channel)) return 0;
  const int count = uvs->GetCount();
  return count > 0 ? count : 0;
}

bool KFbxMesh::GetMaterialIndexArray(KFbxLayerElementArray** out) const {
  if (out) *out = nullptr;
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
  // A direct element does not look its values up through indices, so there is no index array to
  // hand out and the call fails.
  if (!materials || !out || materials->GetReferenceMode() == KFbxLayerElement::eDirect) return false;
  *out = &materials->GetIndexArray();
  return true;
}

bool KFbxMesh::GetChannelTextureIndexArray(KFbxLayerElementArray** out, int channel) const {
  if (out) *out = nullptr;
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementTexture* textures = layer ? layer->GetTextures(channel) : nullptr;
  if (!textures || !out || textures->GetReferenceMode() == KFbxLayerElement::eDirect) return false;
  *out = &textures->GetIndexArray();
  return true;
}

// ---- per-corner UV indices ----

namespace {

// Unlike KgeoChannelUV, this never creates a layer or an element. Null covers a missing element as
// well as one in another mapping or reference form.
KFbxLayerElementUV* KgeoCornerMappedUV(const KFbxMesh& mesh, int channel) {
  KFbxLayer* layer = mesh.GetLayer(0);
  KFbxLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
  if (!uvs || uvs->GetMappingMode() != KFbxLayerElement::eByPolygonVertex ||
      uvs->GetReferenceMode() != KFbxLayerElement::eIndexToDirect)
    return nullptr;
  return uvs;
}

}  // namespace

int KFbxMesh::GetChannelUVIndex(int polygon, int position, int channel) const {
  KFbxLayerElementUV* uvs = KgeoCornerMappedUV(*this, channel);
  if (!uvs || position < 0 || position >= PolygonSize(polygon)) return -1;
  const int corner = PolygonStart(polygon) + position;
  KFbxLayerElementArray& indices = uvs->GetIndexArray();
  // The index array can be shorter than the corner list, because SetChannelUVIndex sizes it on
  // first use. With a polygon starting at corner 3, position 2 asks for entry 5, and an array of
  // five entries gives -1.
  if (corner >= indices.GetCount()) return -1;
  return indices.GetIntAt(corner);
}

// The UV index is stored without being compared with the number of UVs, so indices may be written
// before the UVs are added; ElementPosition tests the range on reading. A corner outside the
// polygon is ignored.
void KFbxMesh::SetChannelUVIndex(int polygon, int position, int uvIndex, int channel) {
  KFbxLayerElementUV* uvs = KgeoCornerMappedUV(*this, channel);
  if (!uvs || position < 0 || position >= PolygonSize(polygon)) return;
  KFbxLayerElementArray& indices = uvs->GetIndexArray();
  // Grown to the full corner count in one go, so the write below lands on an existing entry.
  if (indices.GetCount() < GetPolygonVertexCount()) indices.SetCount(GetPolygonVertexCount());
  const int32_t value = uvIndex;
  indices.SetAt(PolygonStart(polygon) + position, &value, 10);
}

// Adds nothing when the channel has no UV element yet; SetupChannelUVMapping or ResizeChannelUVs
// creates one.
void KFbxMesh::AddChannelUV(const KFbxVector2& uv, int channel) {
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
  if (uvs) uvs->GetDirectArray().Add(&uv, 13);
}

// ---- UV channels ----

void KFbxMesh::ListUVChannels(KPtrArray<int32_t>& channels, int layerIndex) const {
  // Cleared first, so a missing layer gives an empty list.
  channels.Clear();
  if (KFbxLayer* layer = GetLayer(layerIndex)) layer->ListUVChannels(channels);
}

// Counts layers, not channels: a layer with UVs in three channels adds 1.
int KFbxMesh::CountUVLayers() const {
  int count = 0;
  for (int l = 0; l < GetLayerCount(); ++l)
    if (GetLayer(l)->CountUVChannels() > 0) ++count;
  return count;
}

// ---- creases and holes ----

KFbxLayerElement* KFbxMesh::FirstOfType(int type, int mapping) const {
  // Finds the element that the crease and hole methods share. A mapping of zero or more must match
  // the element's own; a negative one accepts any, which the writing methods use. Elements that
  // are not direct are refused, because the callers use the edge, point or polygon number straight
  // as the position in the value array.
  KFbxLayer* layer = GetLayerOfType(0, type, false);
  KFbxLayerElement* element = layer ? layer->ElementAt(type, false) : nullptr;
  if (!element || element->GetReferenceMode() != KFbxLayerElement::eDirect) return nullptr;
  if (mapping >= 0 && element->GetMappingMode() != mapping) return nullptr;
  return element;
}

bool KFbxMesh::CreaseOrHoleArray(int type, int mapping, KFbxLayerElementArray** out) const {
  if (out) *out = nullptr;
  KFbxLayerElement* element = FirstOfType(type, mapping);
  if (!element || !out) return false;
  *out = &element->GetDirectArray();
  return true;
}

bool KFbxMesh::GetEdgeCreaseArray(KFbxLayerElementArray** out) const {
  return CreaseOrHoleArray(KFbxLayerElement::eEdgeCrease, KFbxLayerElement::eByEdge, out);
}
bool KFbxMesh::GetVertexCreaseArray(KFbxLayerElementArray** out) const {
  return CreaseOrHoleArray(KFbxLayerElement::eVertexCrease, KFbxLayerElement::eByControlPoint, out);
}
bool KFbxMesh::GetHoleArray(KFbxLayerElementArray** out) const {
  return CreaseOrHoleArray(KFbxLayerElement::eHole, KFbxLayerElement::eByPolygon, out);
}

// Reads one value, or returns zero or false when the element is missing, mapped differently, out
// of range or of another type. The caller cannot tell such a default from a stored zero. limit is
// the mesh's own count of edges, control points or polygons.
template <typename T> T KFbxMesh::ReadCreaseOrHole(int type, int mapping, int index, int limit, int code) const {
  T value{};
  KFbxLayerElement* element = FirstOfType(type, mapping);
  // The type has to match before the copy, because GetAt receives only the address of a T and must
  // not write some other size there.
  if (!element || index < 0 || index >= limit || element->GetDirectArray().GetType() != code) return value;
  element->GetDirectArray().GetAt(index, &value);
  return value;
}

// Changes one existing value and never creates an element or lengthens its array. T and code
// belong together, double with 12 and bool with 9 in the callers below, since the buffer is
// indexed in steps of sizeof(T).
template <typename T> bool KFbxMesh::WriteCreaseOrHole(int type, int index, int limit, T value, int code) {
  KFbxLayerElement* element = FirstOfType(type, -1);
  if (!element || index < 0 || index >= limit) return false;
  KFbxLayerElementArray& direct = element->GetDirectArray();
  const int count = direct.GetCount();
  // The index has passed the mesh's limit, but the array may be shorter than that.
  if (count <= 0 || index >= count) return false;
  void* buffer = direct.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, code);
  if (!buffer) return false;
  static_cast<T*>(buffer)[index] = value;
  // A buffer acquired for writing has to be given back, and nothing between the two calls may
  // return early.
  direct.ReturnBuffer(buffer, code);
  return true;
}

// Overwrites all values at once. The count comes from the element's array, not from the mesh, so
// the caller's array must hold at least that many entries; with 12 stored creases, 12 doubles are
// read.
template <typename T> bool KFbxMesh::WriteCreasesOrHoles(int type, const T* values, int code) {
  KFbxLayerElement* element = FirstOfType(type, -1);
  if (!element || !values) return false;
  KFbxLayerElementArray& direct = element->GetDirectArray();
  const int count = direct.GetCount();
  if (count <= 0) return false;
  void* buffer = direct.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, code);
  if (!buffer) return false;
  std::memcpy(buffer, values, sizeof(T) * size_t(count));
  direct.ReturnBuffer(buffer, code);
  return true;
}

double KFbxMesh::GetEdgeCrease(int edge) const {
  return ReadCreaseOrHole<double>(KFbxLayerElement::eEdgeCrease, KFbxLayerElement::eByEdge, edge, GetEdgeCount(), 12);
}
double KFbxMesh::GetVertexCrease(int controlPoint) const {
  return ReadCreaseOrHole<double>(KFbxLayerElement::eVertexCrease, KFbxLayerElement::eByControlPoint, controlPoint,
                                  ControlPointCount(), 12);
}
// False means either that the polygon is no hole or that the mesh has no usable hole element.
bool KFbxMesh::GetPolygonHole(int polygon) const {
  return ReadCreaseOrHole<bool>(KFbxLayerElement::eHole, KFbxLayerElement::eByPolygon, polygon, GetPolygonCount(), 9);
}
// Returns false when the mesh has no edge-crease element; the element must exist before a crease
// can be set.
bool KFbxMesh::SetEdgeCrease(int edge, double value) {
  return WriteCreaseOrHole(KFbxLayerElement::eEdgeCrease, edge, GetEdgeCount(), value, 12);
}
bool KFbxMesh::SetVertexCrease(int controlPoint, double value) {
  return WriteCreaseOrHole(KFbxLayerElement::eVertexCrease, controlPoint, ControlPointCount(), value, 12);
}
bool KFbxMesh::SetPolygonHole(int polygon, bool value) {
  return WriteCreaseOrHole(KFbxLayerElement::eHole, polygon, GetPolygonCount(), value, 9);
}
bool KFbxMesh::SetEdgeCreases(const double* values) {
  return WriteCreasesOrHoles(KFbxLayerElement::eEdgeCrease, values, 12);
}
bool KFbxMesh::SetVertexCreases(const double* values) {
  return WriteCreasesOrHoles(KFbxLayerElement::eVertexCrease, values, 12);
}
bool KFbxMesh::SetPolygonHoles(const bool* values) { return WriteCreasesOrHoles(KFbxLayerElement::eHole, values, 9); }

// ---- per-corner lookups ----

int KFbxMesh::ElementPosition(const KFbxLayerElement* element, int polygon, int position) const {
  // Finds the place in the element's value array that serves one polygon corner, in two steps: the
  // mapping mode picks an entry, then an element that is not direct sends it through its index
  // array. With polygon 1 starting at corner 3, position 2 gives entry 5 per corner, 1 per
  // polygon, or the control point stored at corner 5.
  if (!element || position < 0 || position >= PolygonSize(polygon)) return -1;
  const int corner = PolygonStart(polygon) + position;
  int at = -1;
  switch (element->GetMappingMode()) {
    case KFbxLayerElement::eByControlPoint:
      if (corner >= GetPolygonVertexCount()) return -1;
      at = mPolygonVertices[corner];
      break;
    case KFbxLayerElement::eByPolygonVertex: at = corner; break;
    case KFbxLayerElement::eByPolygon: at = polygon; break;
    // Other mappings, such as by edge or all-same, have no place per corner here.
    default: return -1;
  }
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KFbxLayerElementArray& indices = element->GetIndexArray();
    if (at < 0 || at >= indices.GetCount()) return -1;
    at = indices.GetIntAt(at);
  }
  // This last test also catches a negative control point or index.
  return at >= 0 && at < element->GetDirectArray().GetCount() ? at : -1;
}

bool KFbxMesh::GetPolygonVertexValue(KFbxLayerElement* element, int polygon, int position, KFbxVector4& out) const {
  // On failure out keeps the value it had.
  const int at = ElementPosition(element, polygon, position);
  if (at < 0) return false;
  out = element->GetDirectArray().GetVector4Copy(at);
  return true;
}

bool KFbxMesh::GetPolygonVertexValue2(KFbxLayerElement* element, int polygon, int position, KFbxVector2& out) const {
  const int at = ElementPosition(element, polygon, position);
  if (at < 0) return false;
  out = element->GetDirectArray().GetVector2Copy(at);
  return true;
}

bool KFbxMesh::GetPolygonVertexNormal(int polygon, int position, KFbxVector4& normal) const {
  KFbxLayer* layer = GetLayerOfType(0, KFbxLayerElement::eNormal, false);
  return layer && GetPolygonVertexValue(layer->GetNormals(), polygon, position, normal);
}

bool KFbxMesh::GetPolygonVertexUV(int polygon, int position, const char* uvSetName, KFbxVector2& uv) const {
  KFbxLayerElementUV* uvs = FindUVElement(uvSetName);
  return uvs && GetPolygonVertexValue2(uvs, polygon, position, uv);
}

// All or nothing: one corner without a normal empties the list and gives false. Normals come in
// polygon order, then corner order. A missing element fails at the first corner, so a mesh without
// corners still gives true and an empty list.
bool KFbxMesh::GetAllPolygonVertexNormals(KFbxVector4Array& normals) const {
  normals.Clear();
  KFbxLayer* layer = GetLayerOfType(0, KFbxLayerElement::eNormal, false);
  KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    for (int k = 0; k < PolygonSize(p); ++k) {
      KFbxVector4 normal;
      if (!GetPolygonVertexValue(element, p, k, normal) || normals.InsertAt(normals.GetCount(), normal) < 0) {
        normals.Clear();
        return false;
      }
    }
  }
  return true;
}

bool KFbxMesh::GetAllPolygonVertexUVs(const char* uvSetName, KFbxGeometryArray<KFbxVector2>& uvs) const {
  uvs.Clear();
  KFbxLayerElementUV* element = FindUVElement(uvSetName);
  // A missing UV set fails at once, even on a mesh without corners, unlike the normals above.
  if (!element) return false;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    for (int k = 0; k < PolygonSize(p); ++k) {
      KFbxVector2 uv;
      if (!GetPolygonVertexValue2(element, p, k, uv) || uvs.Add(uv) < 0) {
        uvs.Clear();
        return false;
      }
    }
  }
  return true;
}
