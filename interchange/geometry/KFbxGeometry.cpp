/*
 * Holds the control points, layer elements, deformers and pivot of a geometry and stores its
 * points and layers in a content stream. KFbxGeometryBase keeps the points in mControlPoints and
 * reaches normals, tangents and binormals through its layers, with shared helpers that take the
 * element kind. KFbxGeometry adds deformers and weighted maps, which are found as connected
 * objects filtered by class, and a pivot matrix allocated on first use. Vector elements take their
 * size from the control points unless a count is given, so points are normally set up before the
 * Init methods are called.
 */
#include "interchange/geometry/KFbxGeometry.h"

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxContentStream.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>

namespace {

// The constructor hands this table to mError together with eErrorCount, so a new error code needs
// its text at the matching place.
constexpr const char* kGeometryErrors[KFbxGeometry::eErrorCount] = {
    "Parameter out of range.",     "Parameter is NULL.",    "Shape already added.", "Shape name is invalid.",
    "Shape name is already used.", "No shape curve found.", "Unknown error."};

// The deformer class of a deformer type (0: every deformer).
KFbxClassHandle KgeoDeformerClass(int type) {
  switch (type) {
    case 1: return KFbxKernelClassId(eKFbxClass_KFbxSkin);
    case 2: return KFbxKernelClassId(eKFbxClass_KFbxBlendShape);
    case 3: return KFbxKernelClassId(eKFbxClass_KFbxVertexCacheDeformer);
    // Any type other than 1 to 3 ends here, not just 0.
    default: return KFbxKernelClassId(eKFbxClass_KFbxDeformer);
  }
}

KFbxLayerElement* KgeoVectorElement(const KFbxLayer* layer, int kind) {
  // Accepting a null layer lets callers pass the result of GetLayer without checking it.
  return layer ? layer->ElementAt(kind, false) : nullptr;
}

bool KgeoWriteDoubles(KFbxStream& stream, const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint64_t bits;
    // Copying the bits avoids reading a double through an integer pointer. The lowest byte is
    // written first: 1.0 has the bits 3FF0000000000000 and is stored as six zero bytes, then F0
    // and 3F.
    std::memcpy(&bits, &values[i], sizeof(bits));
    uint8_t bytes[8];
    for (int b = 0; b < 8; ++b)
      bytes[b] = uint8_t(bits >> (8 * b));
    if (stream.Write(bytes, 8) != 8) return false;
  }
  return true;
}

bool KgeoReadDoubles(KFbxStream& stream, double* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t bytes[8];
    // A failure part way leaves the values read so far in place.
    if (stream.Read(bytes, 8) != 8) return false;
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b)
      bits |= uint64_t(bytes[b]) << (8 * b);
    std::memcpy(&values[i], &bits, sizeof(bits));
  }
  return true;
}

}  // namespace

// ---- KFbxGeometryBase ----

KFbxClassHandle KFbxGeometryBase::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxGeometryBase); }

KFbxGeometryBase* KFbxGeometryBase::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxGeometryBase>(ClassId(), manager, name);
}

KFbxGeometryBase* KFbxGeometryBase::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxGeometryBase>(ClassId(), container, name);
}

bool KFbxGeometryBase::ConstructProperties(bool firstOfClass) {
  KFbxLayerContainer::ConstructProperties(firstOfClass);
  const KFbxVector4 zero;
  KFbxPropertyVector::Init(BBoxMin, this, "BBoxMin", KFbxGetDataTypeOfCode(eKFbxVector), &zero, firstOfClass, 0);
  KFbxPropertyVector::Init(BBoxMax, this, "BBoxMax", KFbxGetDataTypeOfCode(eKFbxVector), &zero, firstOfClass, 0);
  return true;
}

void KFbxGeometryBase::Copy(const KFbxObject& other) {
  // The class check must come before the cast below; an object of another class is ignored without
  // any report.
  if (&other == this || !IsSameClass(other)) return;
  KFbxLayerContainer::Copy(other);
  mControlPoints.Assign(static_cast<const KFbxGeometryBase&>(other).mControlPoints);
}

void KFbxGeometryBase::ContentClear() {
  mControlPoints.Clear();
  RemoveAllLayers();
}

void KFbxGeometryBase::AllocateControlPoints(int count) {
  // Old points are discarded even when the count stays the same; ResizeControlPoints is the one
  // that keeps them.
  mControlPoints.Clear();
  if (count > 0) mControlPoints.AddZeroed(count);
}

void KFbxGeometryBase::ResizeControlPoints(int count) {
  if (count < 0) return;
  if (count > mControlPoints.GetCount())
    mControlPoints.AddZeroed(count - mControlPoints.GetCount());
  else
    while (mControlPoints.GetCount() > count)
      mControlPoints.RemoveAt(mControlPoints.GetCount() - 1);
}

void KFbxGeometryBase::PutControlPoint(const KFbxVector4& position, int index) {
  if (index < 0) return;
  // Writing past the end grows the array. Index 9 with 4 points adds 9 + 1 - 4 = 6, and the points
  // in between stay zeroed.
  if (index >= mControlPoints.GetCount() && mControlPoints.AddZeroed(index + 1 - mControlPoints.GetCount()) == 0)
    return;
  mControlPoints.SetAt(index, position[0], position[1], position[2], position[3]);
}

KFbxVector4 KFbxGeometryBase::ReadControlPoint(int index) const {
  KFbxVector4 point;
  if (!mControlPoints.GetAt(index, point)) point = KFbxVector4();
  return point;
}

KFbxVector4* KFbxGeometryBase::ControlPointData() const {
  // Gives writable access even from a const object; ReadContent and BakePivot change points
  // through it. ReadContent asks for it only once the array has its final size.
  return const_cast<KFbxVector4Array&>(mControlPoints).GetArray();
}

void KFbxGeometryBase::PutControlPointWithNormal(const KFbxVector4& position, const KFbxVector4& normal, int index,
                                                 bool reuse) {
  KFbxLayer* layer = GetLayer(0);
  // Without a normal element on layer 0 nothing is stored, not even the position, so InitNormals
  // has to come first.
  if (!layer || !layer->GetNormals()) return;
  PutControlPoint(position, index);
  PutControlPointNormal(normal, index, reuse);
}

void KFbxGeometryBase::PutControlPointNormal(const KFbxVector4& normal, int index, bool reuse) {
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
  if (!element || index < 0) return;
  KFbxLayerElementArray& direct = element->GetDirectArray();
  const bool isDirect = element->GetReferenceMode() == KFbxLayerElement::eDirect;
  int position = -1;
  // Looks for an equal normal so that several indices can share one entry. This makes sense only
  // with an index array; in direct mode each index has its own slot.
  if (reuse && !isDirect) position = direct.Find(&normal);
  if (position < 0) {
    if (isDirect) {
      if (index >= direct.GetCount()) direct.SetCount(index + 1);
      direct.SetAt(index, &normal, 15);
      return;
    }
    // Adds the value and then records its place. If the direct array held 3 normals, the new one
    // is entry 3, and that number is stored at the given index.
    position = direct.Add(&normal, 15);
  }
  KFbxLayerElementArray& indices = element->GetIndexArray();
  if (index >= indices.GetCount()) indices.SetCount(index + 1);
  const int32_t value = position;
  indices.SetAt(index, &value, 10);
}

size_t KFbxGeometryBase::MemoryFootprint() {
  // 32 bytes are the four doubles of one control point.
  size_t total = sizeof(*this) + size_t(ControlPointCount()) * 32;
  for (int l = 0; l < GetLayerCount(); ++l)
    total += GetLayer(l)->MemoryFootprint();
  return total;
}

void KFbxGeometryBase::InitVectorElement(int kind, int count, int layerIndex, const char* name) {
  // Creates each layer up to the one asked for: layer 2 on an empty geometry makes layers 0, 1 and
  // 2.
  while (GetLayerCount() <= layerIndex)
    if (CreateLayer() < 0) return;
  KFbxLayer* layer = GetLayer(layerIndex);
  if (!layer) return;
  KFbxLayerElement* element = layer->ElementAt(kind, false);
  if (!element) {
    element = layer->MakeElement(kind, false);
    if (!element) return;
    element->SetName(name);
  }
  const int points = ControlPointCount();
  // The count decides the mapping. With 8 points, a count of 24 maps by polygon vertex with 24
  // entries, while 8, 0 or a negative count maps by control point with 8 entries.
  element->SetMappingMode(count > 0 && count != points ? KFbxLayerElement::eByPolygonVertex
                                                       : KFbxLayerElement::eByControlPoint);
  const int used = count > 0 ? count : points;
  // The index array is cleared while the element is still in an indexed mode, before the switch to
  // direct.
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) element->GetIndexArray().Clear();
  element->SetReferenceMode(KFbxLayerElement::eDirect);
  KFbxLayerElementArray& direct = element->GetDirectArray();
  direct.Clear();
  direct.SetCount(used);
}

void KFbxGeometryBase::InitNormals(int count) { InitVectorElement(KFbxLayerElement::eNormal, count, 0, ""); }
void KFbxGeometryBase::InitTangents(int count, int layer, const char* name) {
  InitVectorElement(KFbxLayerElement::eTangent, count, layer, name);
}
void KFbxGeometryBase::InitBinormals(int count, int layer, const char* name) {
  InitVectorElement(KFbxLayerElement::eBinormal, count, layer, name);
}

bool KFbxGeometryBase::GetVectorArray(int kind, int layer, bool indices, KFbxLayerElementArray** out) const {
  // The caller's pointer is cleared first, so it is null after any failure. A direct element has
  // no indices to offer and counts as a failure when they are asked for.
  if (out) *out = nullptr;
  KFbxLayerElement* element = KgeoVectorElement(GetLayer(layer), kind);
  if (!element || !out) return false;
  if (indices && element->GetReferenceMode() == KFbxLayerElement::eDirect) return false;
  *out = indices ? &element->GetIndexArray() : &element->GetDirectArray();
  return true;
}

bool KFbxGeometryBase::GetNormalValues(KFbxLayerElementArray** out) const {
  return GetVectorArray(KFbxLayerElement::eNormal, 0, false, out);
}
bool KFbxGeometryBase::GetNormalIndices(KFbxLayerElementArray** out) const {
  return GetVectorArray(KFbxLayerElement::eNormal, 0, true, out);
}
bool KFbxGeometryBase::GetTangentValues(KFbxLayerElementArray** out, int layer) const {
  return GetVectorArray(KFbxLayerElement::eTangent, layer, false, out);
}
bool KFbxGeometryBase::GetTangentIndices(KFbxLayerElementArray** out, int layer) const {
  return GetVectorArray(KFbxLayerElement::eTangent, layer, true, out);
}
bool KFbxGeometryBase::GetBinormalValues(KFbxLayerElementArray** out, int layer) const {
  return GetVectorArray(KFbxLayerElement::eBinormal, layer, false, out);
}
bool KFbxGeometryBase::GetBinormalIndices(KFbxLayerElementArray** out, int layer) const {
  return GetVectorArray(KFbxLayerElement::eBinormal, layer, true, out);
}

void KFbxGeometryBase::CopyVectorElement(int kind, const KFbxGeometryBase& source, int layerIndex) {
  KFbxLayerElement* from = KgeoVectorElement(source.GetLayer(layerIndex), kind);
  // Stops before a layer is created when the source has no such element, so the target keeps what
  // it had.
  if (!from || layerIndex < 0) return;
  while (GetLayerCount() <= layerIndex)
    if (CreateLayer() < 0) return;
  KFbxLayer* layer = GetLayer(layerIndex);
  KFbxLayerElement* element = layer->ElementAt(kind, false);
  if (!element) {
    element = layer->MakeElement(kind, false);
    if (!element) return;
    // A new normal element gets an empty name, as InitNormals does; the other kinds take the name
    // of the source element.
    element->SetName(kind == KFbxLayerElement::eNormal ? "" : from->GetName());
  }
  element->Assign(*from);
}

void KFbxGeometryBase::CopyNormals(const KFbxGeometryBase& source) {
  CopyVectorElement(KFbxLayerElement::eNormal, source, 0);
}
void KFbxGeometryBase::CopyTangents(const KFbxGeometryBase& source, int layer) {
  CopyVectorElement(KFbxLayerElement::eTangent, source, layer);
}
void KFbxGeometryBase::CopyBinormals(const KFbxGeometryBase& source, int layer) {
  CopyVectorElement(KFbxLayerElement::eBinormal, source, layer);
}

int KFbxGeometryBase::GetUVElementNames(KStringList& names) const {
  names.Clear();
  for (int l = 0; l < GetLayerCount(); ++l)
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
      if (KFbxLayerElementUV* uv = GetLayer(l)->GetUVs(c)) names.Add(uv->GetName());
  // The result counts layers; the number of names found is the size of the list.
  return GetLayerCount();
}

void KFbxGeometryBase::UpdateBoundingBox() {
  double low[3] = {0.0, 0.0, 0.0}, high[3] = {0.0, 0.0, 0.0};
  const int count = ControlPointCount();
  if (count > 0) {
    for (int k = 0; k < 3; ++k) {
      // The limits start reversed, so the first point replaces both. Points with x of 2 and -1
      // give a low of -1 and a high of 2, while a geometry without points keeps a box of zeros.
      low[k] = 3.4028234663852886e38;
      high[k] = -3.4028234663852886e38;
    }
    const KFbxVector4* points = ControlPointData();
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) {
        if (points[i][k] < low[k]) low[k] = points[i][k];
        if (points[i][k] > high[k]) high[k] = points[i][k];
      }
    }
  }
  // The control point setters above do not refresh the box, so this method has to be called after
  // points change.
  BBoxMin.SetValue(low, eKFbxVector);
  BBoxMax.SetValue(high, eKFbxVector);
}

bool KFbxGeometryBase::WriteContent(KFbxStream& stream) const {
  const int count = ControlPointCount();
  // ReadContent expects this exact order: point count, four doubles per point, layer count, then
  // each layer's own content. A change here needs the same change there.
  if (!KFbxWriteInt32(stream, count)) return false;
  const KFbxVector4* points = ControlPointData();
  for (int i = 0; i < count; ++i)
    if (!KgeoWriteDoubles(stream, points[i].Buffer(), 4)) return false;
  if (!KFbxWriteInt32(stream, GetLayerCount())) return false;
  for (int l = 0; l < GetLayerCount(); ++l)
    if (!GetLayer(l)->WriteContent(stream)) return false;
  return true;
}

bool KFbxGeometryBase::ReadContent(KFbxStream& stream) {
  int32_t count = 0;
  // The count is checked against the bytes left before anything is allocated: 1,000 points need
  // 32,000 more bytes. A refusal here leaves the current points untouched.
  if (!KFbxReadInt32(stream, count) || count < 0 || !KFbxStreamCanHold(stream, size_t(count) * 32)) return false;
  mControlPoints.Clear();
  if (count > 0 && mControlPoints.AddZeroed(count) != count) return false;
  KFbxVector4* points = ControlPointData();
  for (int i = 0; i < count; ++i)
    if (!KgeoReadDoubles(stream, points[i].Buffer(), 4)) return false;
  int32_t layers = 0;
  if (!KFbxReadInt32(stream, layers) || layers < 0) return false;
  for (int l = 0; l < layers; ++l) {
    KFbxLayer* layer = GetLayer(l);
    // Layers already present are read into, and only missing ones are created. The null check
    // below also catches a layer that could not be made.
    if (!layer) layer = GetLayer(CreateLayer());
    if (!layer || !layer->ReadContent(stream)) return false;
  }
  return true;
}

// ---- KFbxGeometry ----

KFbxClassHandle KFbxGeometry::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxGeometry); }

KFbxGeometry* KFbxGeometry::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxGeometry>(ClassId(), manager, name);
}

KFbxGeometry* KFbxGeometry::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxGeometry>(ClassId(), container, name);
}

KFbxGeometry::KFbxGeometry(KFbxKitManager* manager, const char* name)
    : KFbxGeometryBase(manager, name), mError(kGeometryErrors, eErrorCount) {}

KFbxGeometry::~KFbxGeometry() {
  FreeShapeNames();
  KFbxDelete(mPivot);
}

void KFbxGeometry::FreeShapeNames() {
  mShapeNames.DeleteStrings();
  mShapeExchangeNames.DeleteStrings();
  mShapeExchangePropertyNames.DeleteStrings();
}

void KFbxGeometry::Destroy(bool recursive, bool dependents) {
  KFbxDelete(mPivot);
  // The destructor deletes mPivot too, so it must be null by then or the matrix would be freed
  // twice.
  mPivot = nullptr;
  KFbxGeometryBase::Destroy(recursive, dependents);
}

void KFbxGeometry::Copy(const KFbxObject& other) {
  // KFbxGeometryBase::Copy makes the same check, but it is needed here as well, because the
  // deformers, shapes and pivot are copied whatever that call did.
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxGeometry&>(other);
  KFbxGeometryBase::Copy(other);
  CopyDeformers(source);
  CopyShapes(source);
  CopyPivot(source);
}

int KFbxGeometry::GetDeformerCount(int type) const {
  const KFbxClassHandle deformer = KgeoDeformerClass(type);
  return GetSrcObjectCount(&deformer);
}

KFbxObject* KFbxGeometry::GetDeformer(int index, int type) {
  const KFbxClassHandle deformer = KgeoDeformerClass(type);
  // The index counts only deformers of the given type. If a skin was connected before a blend
  // shape, the blend shape is number 1 for type 0 but number 0 for type 2.
  if (index < 0 || index >= GetSrcObjectCount(&deformer)) {
    mError.SetLastError(eParameterOutOfRange);
    return nullptr;
  }
  return GetSrcObject(&deformer, index);
}

int KFbxGeometry::AttachDeformer(KFbxObject* deformer) {
  if (!deformer || !deformer->Is(KgeoDeformerClass(0))) return -1;
  // The count before connecting is the index of the new deformer, so the first one attached gets
  // 0.
  const int index = GetDeformerCount(0);
  return ConnectSrcObject(deformer) ? index : -1;
}

KFbxObject* KFbxGeometry::DetachDeformer(int index) {
  KFbxObject* deformer = GetDeformer(index, 0);
  // The deformer is only disconnected, not deleted, and is handed to the caller; CopyDeformers
  // deletes what it gets back.
  if (deformer) DisconnectSrcObject(deformer);
  return deformer;
}

void KFbxGeometry::CopyDeformers(const KFbxGeometry& source) {
  // The list shrinks with each detach, so index 0 is taken every time. The break keeps a failed
  // detach from looping for ever.
  while (GetDeformerCount(0) > 0) {
    KFbxObject* deformer = DetachDeformer(0);
    if (!deformer) break;
    deformer->Delete();
  }
  const KFbxClassHandle deformerClass = KgeoDeformerClass(0);
  const int count = source.GetSrcObjectCount(&deformerClass);
  for (int i = 0; i < count; ++i) {
    // Deformers are cloned rather than shared, so changing or deleting one geometry's deformers
    // leaves the other's alone.
    KFbxObject* clone = source.GetSrcObject(&deformerClass, i)->Clone(0);
    if (clone && clone->Is(deformerClass)) AttachDeformer(clone);
  }
}

void KFbxGeometry::SetPivotMatrix(const KFbxAffineMat44& matrix) {
  if (!mPivot) mPivot = KFbxNew<KFbxAffineMat44>();
  if (mPivot) *mPivot = matrix;
}

// Without a pivot the default matrix is returned, so callers need not know whether one was
// allocated.
KFbxAffineMat44 KFbxGeometry::GetPivotMatrix() const { return mPivot ? *mPivot : KFbxAffineMat44(); }

void KFbxGeometry::CopyPivot(const KFbxGeometry& source) {
  // An existing pivot is overwritten even when the source has none, which resets it to the default
  // matrix. Without one, memory is taken only for a source pivot that differs from the default.
  if (mPivot)
    *mPivot = source.GetPivotMatrix();
  else if (source.mPivot && *source.mPivot != KFbxAffineMat44())
    SetPivotMatrix(*source.mPivot);
}

void KFbxGeometry::BakePivot() {
  if (!mPivot) return;
  const KFbxAffineMat44& m = *mPivot;
  auto bake = [&m](KFbxVector4* points, int count) {
    for (int i = 0; i < count; ++i) {
      // A copy is needed because each new component uses all three old ones. Row 3 of the matrix
      // holds the translation: with 5, 0, 0 there and no rotation or scale, the point 1, 2, 3
      // becomes 6, 2, 3. The fourth component is left alone.
      const KFbxVector4 p = points[i];
      for (int k = 0; k < 3; ++k)
        points[i][k] = p[0] * m.Get(0, k) + p[1] * m.Get(1, k) + p[2] * m.Get(2, k) + m.Get(3, k);
    }
  };
  bake(ControlPointData(), ControlPointCount());
  for (int s = 0; s < CountShapes(); ++s) {
    KFbxShape* shape = ShapeAt(s);
    // Only shapes with as many points as the geometry are transformed.
    if (shape->ControlPointCount() == ControlPointCount()) bake(shape->ControlPointData(), shape->ControlPointCount());
  }
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
  if (!normals) return;
  double angles[3];
  // Normals are directions, so only the rotation is applied to them: the angles are taken without
  // scale and turned back into a matrix, and the translation in row 3 is left out.
  KFbxMatrixToEulerNoScale(angles, m.Double44());
  KFbxDouble44 r = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  KFbxMakeRotationMatrix(r, angles);
  KFbxLayerElementArray& direct = normals->GetDirectArray();
  const int count = direct.GetCount();
  KFbxVector4* values = direct.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  if (!values) return;
  for (int i = 0; i < count; ++i) {
    const KFbxVector4 n = values[i];
    for (int k = 0; k < 3; ++k)
      values[i][k] = n[0] * r[0][k] + n[1] * r[1][k] + n[2] * r[2][k];
  }
  void* buffer = values;
  // Ends the access begun by LockVector4, so every path that obtained the values has to reach this
  // call.
  direct.ReturnBuffer(buffer, 15);
}

KFbxObject* KFbxGeometry::GetSourceWeightedMap() const {
  const KFbxClassHandle map = KFbxKernelClassId(eKFbxClass_KFbxGeometryWeightedMap);
  // Only the first connected source map is looked at, whereas destination maps are counted and
  // fetched by index.
  return GetSrcObject(&map, 0);
}

int KFbxGeometry::CountDestinationWeightedMaps() const {
  const KFbxClassHandle map = KFbxKernelClassId(eKFbxClass_KFbxGeometryWeightedMap);
  return GetDstObjectCount(&map);
}

KFbxObject* KFbxGeometry::GetDestinationWeightedMap(int index) const {
  const KFbxClassHandle map = KFbxKernelClassId(eKFbxClass_KFbxGeometryWeightedMap);
  // The index runs from 0 to CountDestinationWeightedMaps() - 1. Unlike GetDeformer, this method
  // makes no range check of its own and sets no error.
  return GetDstObject(&map, index);
}
