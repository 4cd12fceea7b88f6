#pragma once
// KFbxLayerElementUserData: named, typed per-element attributes (columns).
// The direct array holds one pointer per column to a typed value array of
// its own: Bool (9), Integer (10), Float (11) or Number (12, doubles);
// columns of any other type have no array (a null pointer) and are skipped
// by copies. The index array is shared by every column.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/geometry/KFbxLayerElement.h"

class KFbxLayerElementUserData : public KFbxLayerElement {
public:
  // Copies of the column types and names, arrays allocated, attached to owner.
  static KFbxLayerElementUserData* Create(KFbxLayerContainer* owner, const char* name, int id, int columnCount,
                                          const KFbxDataType* types, const char* const* names);
  // A copy of source (empty name) attached to owner: id, columns with their
  // values, modes, and the index array for the Index and IndexToDirect modes.
  static KFbxLayerElementUserData* Clone(KFbxLayerContainer* owner, const KFbxLayerElementUserData& source);
  static KFbxLayerElementUserData* Create(KFbxLayerContainer* owner, const KFbxLayerElementUserData& source) {
    return Clone(owner, source);
  }

  KFbxLayerElementUserData() = default;
  ~KFbxLayerElementUserData() override;

  // Destroys every column array, frees names and types, empties both arrays.
  bool Clear() override;
  // 4 x direct count + 4 x index count + 4 (+ 8 x columns when any) + 4 x names.
  size_t MemoryFootprint() override;
  size_t MemorySize() { return MemoryFootprint(); }
  // The column values do not travel: the direct array is written as null
  // references, and reading skips the record (the element stays as it is).
  bool ReadContent(KFbxStream& stream) override;
  // A pointer direct array sized to the columns, an Integer index array, and
  // each column's typed array.
  bool AllocateArrays() override;

  int GetId() const { return mId; }
  int GetColumnCount() const { return mTypes.GetCount(); }
  // The undefined data type outside the columns.
  KFbxDataType GetColumnType(int column) const;
  const char* GetColumnName(int column) const;
  // Null outside the columns or for a column without values.
  KFbxLayerElementArray* GetColumn(int column) const;
  // Every Bool, Integer, Float or Number column gets exactly count values.
  void ResizeColumns(int count);
  // Removes one position from every column.
  void RemoveFromColumns(int index);

  bool GetBool(int column, int index) const;
  int GetInt(int column, int index) const;
  float GetFloat(int column, int index) const;
  double GetDouble(int column, int index) const;

private:
  void FreeLists();
  void DestroyColumns();

  int32_t mId = 0;
  KPtrArray<KFbxDataType*> mTypes;
  KPtrArray<KString*> mNames;
};
