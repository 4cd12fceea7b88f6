#pragma once
// Two process-wide name tables. KFbxNameTable interns names: a KFbxNameHandle
// is one word, the address of the name's entry, so two handles are equal
// exactly when their names are. The table exists from the first kit manager's
// class registration to the last manager's teardown; handles must not be used
// after it. KFbxPairIdTable numbers pairs of texts (first, second) in order of
// first insertion from 0, for the whole process. Neither is locked: used from
// the managers' thread only.

#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxNameHandle {
public:
  KFbxNameHandle() = default;
  // The handle of the name, inserting it when absent; a null handle for a
  // null text or while the table does not exist.
  static KFbxNameHandle Intern(const char* text);
  static KFbxNameHandle Intern(const KString& text) { return Intern(text.Text()); }
  // The name; null for a null handle.
  const char* Get() const;
  bool IsNull() const { return mEntry == nullptr; }
  void Clear() { mEntry = nullptr; }
  bool operator==(const KFbxNameHandle& other) const { return mEntry == other.mEntry; }
  bool operator!=(const KFbxNameHandle& other) const { return mEntry != other.mEntry; }

private:
  explicit KFbxNameHandle(const void* entry) : mEntry(entry) {}
  const void* mEntry = nullptr;
};

// Made by the first manager's class registration, destroyed at the last
// manager's teardown (both idempotent).
void KFbxCreateNameTable();
void KFbxDestroyNameTable();
bool KFbxHasNameTable();

class KFbxPairIdTable {
public:
  // The pair's id, adding the pair with the next id when absent; (a, b) and
  // (b, a) are different pairs. Null texts count as empty.
  static int32_t GetId(const char* first, const char* second);
  static int32_t GetCount();
};
