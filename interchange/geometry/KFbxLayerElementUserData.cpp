/*
 * Holds a table of named, typed attributes whose values sit in one separate array per column.
 * Create fills the type and name lists first, and AllocateArrays then sizes the direct array from
 * the type list and stores a pointer to a fresh value array for each supported column. Readers go
 * through GetColumn, which fetches that pointer, and then check the type code before they copy a
 * value out. The direct array holds bare pointers, so DestroyColumns has to delete the columns
 * before that array is emptied or replaced.
 */
#include "interchange/geometry/KFbxLayerElementUserData.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxLayerContainer.h"

namespace {

// The range covers the four codes that get a value array and for which a typed getter exists: 9,
// 10, 11 and 12. A new column type needs a change here and a getter that tests for its code.
bool KgeoIsValueColumn(int code) { return code >= 9 && code <= 12; }

// Element copy rule of the kit: assigning an array to itself does nothing;
// a refused write access leaves the target as it was.
void KgeoCopyColumn(KFbxLayerElementArray& target, KFbxLayerElementArray& source) {
  if (&target == &source) return;
  target.Assign(source);
}

}  // namespace

KFbxLayerElementUserData* KFbxLayerElementUserData::Create(KFbxLayerContainer* owner, const char* name, int id,
                                                           int columnCount, const KFbxDataType* types,
                                                           const char* const* names) {
  // The element is built without an owner and attached only as the last step, so a failure on the
  // way deletes an element that no container has been given.
  auto* element = KFbxNew<KFbxLayerElementUserData>();
  if (!element) return nullptr;
  element->SetName(name);
  element->SetDataType(KFbxGetBuiltInDataType(eDTLayerElementUserData));
  element->mId = id;
  for (int c = 0; c < columnCount; ++c) {
    // The element keeps heap copies of its own, so the caller's arrays are needed only during this
    // call. Null arrays are allowed, as is a null entry among the names, which becomes an empty
    // name.
    KFbxDataType* type = KFbxNew<KFbxDataType>(types ? types[c] : KFbxDataType());
    KString* text = KFbxNew<KString>(names && names[c] ? names[c] : "");
    if (!type || !text || element->mTypes.Add(type) < 0 || element->mNames.Add(text) < 0) {
      KFbxDelete(type);
      KFbxDelete(text);
      KFbxDelete(element);
      return nullptr;
    }
  }
  // This has to follow the loop, because the number of columns and their value types are taken
  // from mTypes.
  if (!element->AllocateArrays()) {
    KFbxDelete(element);
    return nullptr;
  }
  element->SetOwner(owner);
  return element;
}

KFbxLayerElementUserData* KFbxLayerElementUserData::Clone(KFbxLayerContainer* owner,
                                                          const KFbxLayerElementUserData& source) {
  const int count = source.GetColumnCount();
  // These entries only borrow the text of the source's names; Create makes the lasting copies.
  // With no columns, types stays null and Create's loop does not run.
  KPtrArray<const char*> names;
  KFbxDataType* types =
      count > 0 ? static_cast<KFbxDataType*>(KFbxAllocate(sizeof(KFbxDataType) * size_t(count))) : nullptr;
  if (count > 0 && !types) return nullptr;
  for (int c = 0; c < count; ++c) {
    new (&types[c]) KFbxDataType(*source.mTypes[c]);
    names.Add(source.mNames[c]->Text());
  }
  KFbxLayerElementUserData* copy = Create(nullptr, "", source.mId, count, types, names.GetArray());
  KFbxFree(types);
  if (!copy) return nullptr;
  for (int c = 0; c < count; ++c) {
    KFbxLayerElementArray* from = source.GetColumn(c);
    KFbxLayerElementArray* to = copy->GetColumn(c);
    // A column without a value array gives null on both sides and is passed over, so the copy
    // keeps the same column numbering as the source.
    if (from && to) KgeoCopyColumn(*to, *from);
  }
  copy->SetMappingMode(source.GetMappingMode());
  copy->SetReferenceMode(source.GetReferenceMode());
  // In the other reference modes the copy keeps the new index array that AllocateArrays made,
  // whatever the source's index array holds.
  if (source.GetReferenceMode() == eIndex || source.GetReferenceMode() == eIndexToDirect)
    copy->GetIndexArray().Assign(source.GetIndexArray());
  copy->SetOwner(owner);
  return copy;
}

KFbxLayerElementUserData::~KFbxLayerElementUserData() {
  DestroyColumns();
  FreeLists();
}

// Reads each pointer back out of the direct array and deletes the column behind it. The final
// Clear drops the dangling pointers, so a second call finds a count of 0 and deletes nothing
// twice.
void KFbxLayerElementUserData::DestroyColumns() {
  if (!mDirect) return;
  for (int c = 0; c < mDirect->GetCount(); ++c) {
    KFbxLayerElementArray* column = nullptr;
    if (mDirect->GetAt(c, &column)) KFbxDelete(column);
  }
  mDirect->Clear();
}

void KFbxLayerElementUserData::FreeLists() {
  for (int c = 0; c < mTypes.GetCount(); ++c)
    KFbxDelete(mTypes[c]);
  mTypes.Clear();
  mNames.DeleteStrings();
}

// The direct and index array objects survive, only emptied. With the type list gone too,
// GetColumnCount answers 0 and GetColumn returns null for every column.
bool KFbxLayerElementUserData::Clear() {
  DestroyColumns();
  FreeLists();
  if (mIndex) mIndex->Clear();
  return true;
}

// Counts entries, not the values inside the columns. Two columns and six indices give 8 + 24 + 4,
// then 16 for the types and 8 for the names, 60 in all.
size_t KFbxLayerElementUserData::MemoryFootprint() {
  const int direct = mDirect ? mDirect->GetCount() : 0;
  const int index = mIndex ? mIndex->GetCount() : 0;
  size_t total = size_t(4) * size_t(direct) + size_t(4) * size_t(index) + 4;
  if (mTypes.GetCount() > 0) total += size_t(8) * size_t(mTypes.GetCount());
  return total + size_t(4) * size_t(mNames.GetCount());
}

// Lets a throwaway element without columns consume the record through the base class reader, so
// the stream moves on while this element's columns and indices stay untouched. The answer is the
// base reader's.
bool KFbxLayerElementUserData::ReadContent(KFbxStream& stream) {
  KFbxLayerElementUserData* scratch = Create(nullptr, "", 0, 0, nullptr, nullptr);
  if (!scratch) return false;
  const bool read = scratch->KFbxLayerElement::ReadContent(stream);
  scratch->Clear();
  KFbxDelete(scratch);
  return read;
}

bool KFbxLayerElementUserData::AllocateArrays() {
  // Must run before mDirect is deleted, since the pointers stored there are what leads to the old
  // columns.
  DestroyColumns();
  KFbxDelete(mDirect);
  KFbxDelete(mIndex);
  mDirect = KFbxNew<KFbxLayerElementArray>(20);
  mIndex = KFbxNew<KFbxLayerElementArray>(10);
  // The direct array gets one slot per column, including those of unsupported types, so that a
  // column number is also the index into it.
  if (!HasArrays() || !mDirect->SetCount(mTypes.GetCount())) return false;
  for (int c = 0; c < mTypes.GetCount(); ++c) {
    const int code = mTypes[c]->GetType();
    if (!KgeoIsValueColumn(code)) continue;
    KFbxLayerElementArray* column = KFbxNew<KFbxLayerElementArray>(code);
    if (!column) return false;
    // What is stored is the pointer itself, hence the address of the local variable; code 20
    // matches the type mDirect was created with.
    mDirect->SetAt(c, &column, 20);
  }
  return true;
}

KFbxDataType KFbxLayerElementUserData::GetColumnType(int column) const {
  return column >= 0 && column < mTypes.GetCount() ? *mTypes[column] : KFbxDataType();
}

const char* KFbxLayerElementUserData::GetColumnName(int column) const {
  return column >= 0 && column < mNames.GetCount() ? mNames[column]->Text() : nullptr;
}

// Null covers three cases alike: no direct array, a column out of range and a column whose type
// has no values. Callers test only the result.
KFbxLayerElementArray* KFbxLayerElementUserData::GetColumn(int column) const {
  KFbxLayerElementArray* array = nullptr;
  if (!mDirect || column < 0 || column >= mDirect->GetCount() || !mDirect->GetAt(column, &array)) return nullptr;
  return array;
}

void KFbxLayerElementUserData::ResizeColumns(int count) {
  for (int c = 0; c < GetColumnCount(); ++c)
    if (KFbxLayerElementArray* column = GetColumn(c)) column->Resize(count);
}

void KFbxLayerElementUserData::RemoveFromColumns(int index) {
  // Each column has its own value type, so type 0 is passed to skip the type check; the null
  // pointer means the removed value is not wanted.
  for (int c = 0; c < GetColumnCount(); ++c)
    if (KFbxLayerElementArray* column = GetColumn(c)) column->RemoveAt(index, nullptr, 0);
}

// GetAt takes no type code, so the test for 9 has to come before it: a Number column would
// otherwise be asked to put an eight-byte double into a bool. The other getters follow the same
// order with their own codes. A wrong type, column or index reads as false or zero, which looks
// the same as a stored false or zero.
bool KFbxLayerElementUserData::GetBool(int column, int index) const {
  KFbxLayerElementArray* array = GetColumn(column);
  bool value = false;
  return array && array->GetType() == 9 && array->GetAt(index, &value) ? value : false;
}

int KFbxLayerElementUserData::GetInt(int column, int index) const {
  KFbxLayerElementArray* array = GetColumn(column);
  int32_t value = 0;
  return array && array->GetType() == 10 && array->GetAt(index, &value) ? value : 0;
}

float KFbxLayerElementUserData::GetFloat(int column, int index) const {
  KFbxLayerElementArray* array = GetColumn(column);
  float value = 0.0f;
  return array && array->GetType() == 11 && array->GetAt(index, &value) ? value : 0.0f;
}

double KFbxLayerElementUserData::GetDouble(int column, int index) const {
  KFbxLayerElementArray* array = GetColumn(column);
  double value = 0.0;
  return array && array->GetType() == 12 && array->GetAt(index, &value) ? value : 0.0;
}
