/*
 * Gives layer elements their storage, lifetime and stream form. An element pairs a direct array of
 * values with an int32 index array, and its reference mode tells which of them count. Creation
 * sets the data type, then allocates the arrays, then sets the owner, which enters the element in
 * the container's registry; Destroy takes it out again before freeing it. Reading and writing
 * handle the same fields in the same order, so a change to one side needs the other.
 */
#include "interchange/geometry/KFbxLayerElement.h"

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxContentStream.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxMesh.h"

#include <cstring>

namespace {

// Mode numbers index these tables directly, so the order of the words must follow the mode values
// 0 to 5 here and 0 to 2 below.
constexpr const char* kMappingWords[] = {
    "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
constexpr const char* kReferenceWords[] = {"Direct", "Index", "IndexToDirect"};

// Writes one array: count, then the raw elements (references as zero).
bool KgeoWriteArray(KFbxStream& stream, KFbxLayerElementArray& array) {
  int32_t count = array.GetCount();
  if (count < 0) count = 0;
  if (!KFbxWriteInt32(stream, count)) return false;
  if (count == 0) return true;
  const size_t size = size_t(count) * size_t(KFbxLayerElementSizeOf(array.GetType()));
  // References are replaced by zeros of the same total size, so the reader can work out the byte
  // length from count and type as for any other array.
  if (array.GetType() == 20) return KFbxWriteZeros(stream, size);
  void* data = array.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, array.GetType());
  if (!data) return false;
  const bool written = stream.Write(data, size) == size;
  // The buffer goes back before the result is returned, so a short write does not leave the array
  // locked.
  array.ReturnBuffer(data, array.GetType());
  return written;
}

bool KgeoReadArray(KFbxStream& stream, KFbxLayerElementArray& array) {
  int32_t count = 0;
  if (!KFbxReadInt32(stream, count) || count < 0) return false;
  const size_t size = size_t(count) * size_t(KFbxLayerElementSizeOf(array.GetType()));
  // A count the stream cannot hold is refused before anything is allocated.
  if (!KFbxStreamCanHold(stream, size) || !array.Resize(count)) return false;
  if (count == 0) return true;
  void* data = array.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, array.GetType());
  if (!data) return false;
  // The bytes are read even for references, which are then zeroed, because the stream must move
  // past them to reach the next field.
  const bool read = stream.Read(data, size) == size;
  // Object references from another process are meaningless here.
  if (array.GetType() == 20) std::memset(data, 0, size);
  array.ReturnBuffer(data, array.GetType());
  return read;
}

}  // namespace

const char* KFbxLayerElement::MappingModeWord(int mode) { return mode >= 0 && mode <= 5 ? kMappingWords[mode] : ""; }
const char* KFbxLayerElement::ReferenceModeWord(int mode) {
  return mode >= 0 && mode <= 2 ? kReferenceWords[mode] : "";
}

// The undefined type is a placeholder, and arrays do not exist until AllocateArrays runs; methods
// that need them test HasArrays first.
KFbxLayerElement::KFbxLayerElement() : mDataType(&KFbxGetBuiltInDataType(eDTLayerElementUndefined)) {}

// Frees the arrays but does not leave the registry. An element that has an owner must therefore
// end through Destroy, or the container would keep a dangling pointer.
KFbxLayerElement::~KFbxLayerElement() {
  KFbxDelete(mDirect);
  KFbxDelete(mIndex);
}

bool KFbxLayerElement::Clear() {
  bool any = false;
  if (mDirect) any = mDirect->Clear() || any;
  // The call stands left of || on purpose of evaluation order: with any first, a cleared direct
  // array would short-circuit and the index array would keep its content.
  if (mIndex) any = mIndex->Clear() || any;
  return any;
}

// Leaves the old registry before entering the new one, so an element is never listed by two
// containers through this call. A null owner only detaches it, and no container will then destroy
// it.
void KFbxLayerElement::SetOwner(KFbxLayerContainer* owner) {
  if (mOwner) mOwner->UnregisterElement(this);
  mOwner = owner;
  if (mOwner) mOwner->RegisterElement(this);
}

void KFbxLayerElement::Destroy() {
  if (mOwner) mOwner->UnregisterElement(this);
  mOwner = nullptr;
  KFbxDelete(this);
}

size_t KFbxLayerElement::MemoryFootprint() {
  if (!HasArrays()) return 0;
  size_t elementSize = 4;
  // Bytes per direct value by type code, 4 when not listed. For type 13 with 100 values and 300
  // indices the result is 100 * 16 + 300 * 4 = 2800.
  switch (mDirect->GetType()) {
    case 13: elementSize = 16; break;
    case 15: elementSize = 32; break;
    case 12: elementSize = 8; break;
    case 9: elementSize = 1; break;
    default: break;
  }
  const int direct = mDirect->GetCount();
  const int index = mIndex->GetCount();
  return size_t(direct > 0 ? direct : 0) * elementSize + size_t(index > 0 ? index : 0) * 4;
}

// Fixes the direct array's type from the current data type, so SetDataType has to come first.
// Earlier arrays and their content are lost.
bool KFbxLayerElement::AllocateArrays() {
  KFbxDelete(mDirect);
  KFbxDelete(mIndex);
  mDirect = KFbxNew<KFbxLayerElementArray>(mDataType->GetType());
  mIndex = KFbxNew<KFbxLayerElementArray>(10);
  return HasArrays();
}

// Unlike the base version, the direct array here holds object references and does not depend on
// the data type.
bool KFbxLayerElementMaterial::AllocateArrays() {
  KFbxDelete(mDirect);
  KFbxDelete(mIndex);
  mDirect = KFbxLayerElementArray::CreateReferenceArray();
  mIndex = KFbxNew<KFbxLayerElementArray>(10);
  return HasArrays();
}

void KFbxLayerElementMaterial::SetOwner(KFbxLayerContainer* owner, int) {
  KFbxLayerElement::SetOwner(owner);
  // The direct array is told the owner too, which needs the array to exist already.
  if (mDirect) mDirect->SetOwner(owner, 0);
}

bool KFbxLayerElement::WriteContent(KFbxStream& stream) {
  if (!HasArrays() || !KgeoWriteArray(stream, *mDirect) || !KgeoWriteArray(stream, *mIndex)) return false;
  // The name is written as a length and its bytes, without a terminator.
  const int32_t length = int32_t(mName.GetLen());
  return KFbxWriteInt32(stream, mMappingMode) && KFbxWriteInt32(stream, mReferenceMode) &&
         KFbxWriteInt32(stream, length) &&
         (length == 0 || stream.Write(mName.Text(), size_t(length)) == size_t(length));
}

bool KFbxLayerElement::ReadContent(KFbxStream& stream) {
  if (!HasArrays() || !KgeoReadArray(stream, *mDirect) || !KgeoReadArray(stream, *mIndex)) return false;
  int32_t mapping = 0, reference = 0, length = 0;
  if (!KFbxReadInt32(stream, mapping) || !KFbxReadInt32(stream, reference) || !KFbxReadInt32(stream, length))
    return false;
  mMappingMode = mapping;
  mReferenceMode = reference;
  if (length < 0 || !KFbxStreamCanHold(stream, size_t(length))) return false;
  if (length == 0) return true;
  // One extra zeroed byte ends the string, since the stream carries no terminator.
  char* text = static_cast<char*>(KFbxAllocateZeroed(size_t(length) + 1, 1));
  if (!text) return false;
  const bool read = stream.Read(text, size_t(length)) == size_t(length);
  if (read) mName = text;
  KFbxFree(text);
  return read;
}

// Copies only the arrays the source's mode uses; with eDirect the target's index array keeps its
// old content. Name and owner are not copied.
void KFbxLayerElement::Assign(KFbxLayerElement& other) {
  if (&other == this || !HasArrays() || !other.HasArrays()) return;
  const int reference = other.mReferenceMode;
  if (reference == eDirect || reference == eIndexToDirect) mDirect->Assign(*other.mDirect);
  if (reference == eIndex || reference == eIndexToDirect) mIndex->Assign(*other.mIndex);
  mMappingMode = other.mMappingMode;
  mReferenceMode = other.mReferenceMode;
}

template <typename T> T* KFbxCreateLayerElement(KFbxLayerContainer* owner, const char* name, int dataTypeRow) {
  T* element = KFbxNew<T>();
  if (!element) return nullptr;
  element->SetName(name);
  element->SetDataType(KFbxGetBuiltInDataType(EKFbxBuiltInDataType(dataTypeRow)));
  // The owner is set only after this succeeds, so a failed element was never registered and a
  // plain delete is enough.
  if (!element->AllocateArrays()) {
    KFbxDelete(element);
    return nullptr;
  }
  element->SetOwner(owner);
  return element;
}

// The template body is in this unit, so the explicit instantiation provides the function for
// callers elsewhere.
template KFbxLayerElementVisibility* KFbxCreateLayerElement<KFbxLayerElementVisibility>(KFbxLayerContainer*,
                                                                                        const char*, int);

// The row selects the built-in data type, which in turn sets the direct array's type for classes
// using the base AllocateArrays.
#define KFBX_LAYER_ELEMENT_CREATE(Class, row)                         \
  Class* Class::Create(KFbxLayerContainer* owner, const char* name) { \
    return KFbxCreateLayerElement<Class>(owner, name, row);           \
  }

KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementNormal, eDTLayerElementNormal)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementBinormal, eDTLayerElementBinormal)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementTangent, eDTLayerElementTangent)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementPolygonGroup, eDTLayerElementPolygonGroup)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementUV, eDTLayerElementUV)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementVertexColor, eDTLayerElementVertexColor)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementSmoothing, eDTLayerElementSmoothing)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementCrease, eDTLayerElementCrease)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementHole, eDTLayerElementHole)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementVisibility, eDTLayerElementVisibility)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementMaterial, eDTLayerElementMaterial)
KFBX_LAYER_ELEMENT_CREATE(KFbxLayerElementTexture, eDTLayerElementTexture)
#undef KFBX_LAYER_ELEMENT_CREATE

int RemapIndexArray(KFbxLayerElement* element, int mapping, KFbxLayerElementArray* indexArray) {
  // Answers 1 when the indices are converted or need no change, -1 when the modes do not allow it,
  // and 0 when an argument, the mesh or memory is lacking.
  if (!element || !indexArray) return 0;
  if (element->GetReferenceMode() == KFbxLayerElement::eDirect) return -1;
  const int current = element->GetMappingMode();
  if (mapping == current || mapping > 5 || current > 5) return 1;
  if (current != KFbxLayerElement::eByPolygon || mapping != KFbxLayerElement::eByPolygonVertex) return -1;
  KFbxLayerContainer* owner = element->GetOwner();
  if (!owner || !owner->Is(KFbxMesh::ClassId())) return 0;
  const KFbxMesh* mesh = static_cast<const KFbxMesh*>(owner);
  const int polygons = mesh->GetPolygonCount();
  // Each polygon's index is repeated once per corner: a triangle with index 7 and a quad with
  // index 2 become 7, 7, 7, 2, 2, 2, 2. The list is built apart because writing in place would
  // overwrite indices not yet read.
  KPtrArray<int32_t> perCorner;
  for (int p = 0; p < polygons; ++p) {
    const int value = indexArray->GetIntAt(p);
    for (int k = mesh->PolygonSize(p); k > 0; --k)
      if (perCorner.Add(value) < 0) return 0;
  }
  if (!indexArray->SetCount(perCorner.GetCount())) return 0;
  for (int i = 0; i < perCorner.GetCount(); ++i) {
    const int32_t value = perCorner[i];
    indexArray->SetAt(i, &value, 10);
  }
  // The mode changes last, so a failure above leaves the old mapping in force.
  element->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  return 1;
}
