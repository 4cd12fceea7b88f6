/*
 * Empties the caller's list after freeing its records, leaving no dangling pointers behind.
 */
#include "interchange/io/KStringMap.h"

#include "interchange/base/memory/KFbxMemory.h"

void KFbxDeleteTextTriples(KPtrArray<KFbxTextTriple*>& records) {
  for (int i = records.GetCount() - 1; i >= 0; --i)
    KFbxDelete(records.GetAt(i));
  records.Clear();
}
