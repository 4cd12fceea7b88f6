#pragma once
// KStringMap: an ordered map from a KString key to a pointer (not owned),
// ordered by KString less-than and kept balanced (a red-black tree). The FBX
// readers find the objects they have read by their names through it.
// KFbxDeleteTextTriples empties a list of three-text records.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

#include <map>
#include <utility>

class KStringMap {
public:
  using Record = std::pair<const KString, void*>;

  // The new record and true, or the existing record (its value kept) and false.
  std::pair<Record*, bool> Insert(const KString& key, void* value) {
    auto [where, added] = mMap.emplace(key, value);
    return {&*where, added};
  }
  // False when the key is absent.
  bool Remove(const KString& key) { return mMap.erase(key) != 0; }
  // Null when absent.
  Record* Find(const KString& key) {
    auto where = mMap.find(key);
    return where == mMap.end() ? nullptr : &*where;
  }
  void Clear() { mMap.clear(); }
  int GetCount() const { return int(mMap.size()); }

private:
  std::map<KString, void*> mMap;
};

struct KFbxTextTriple {
  KString first, second, third;
};

// Destroys and frees every record, last first, then the array's block.
void KFbxDeleteTextTriples(KPtrArray<KFbxTextTriple*>& records);
