#pragma once
// Renamers make object names unique within one file: the first object of a
// name keeps it, each later one gets the name followed by a running number
// (Box, Box1, Box2). Readers and writers may derive their own renamers.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxNameParts.h"

#include <cstdint>

class KFbxNameRenamer {
public:
  virtual ~KFbxNameRenamer() = default;
  // Forgets every registered name.
  virtual void Clear() = 0;
  // Registers the record's current name or renames the record; true when
  // the record was renamed.
  virtual bool Rename(KFbxNameParts& record) = 0;
  // A new, empty renamer of the same kind made with KFbxNew (the caller
  // destroys it with KFbxDelete); null when out of memory.
  virtual KFbxNameRenamer* Create() = 0;
};

struct KFbxRenameEntry {
  KString name;
  int32_t uses = 0;
};

class KFbxNumberedRenamer : public KFbxNameRenamer {
public:
  KFbxNumberedRenamer() = default;
  KFbxNumberedRenamer(const KFbxNumberedRenamer&) = delete;
  KFbxNumberedRenamer& operator=(const KFbxNumberedRenamer&) = delete;
  ~KFbxNumberedRenamer() override;

  void Clear() override;
  // Exact comparison with the registered names in registration order; a
  // match gets its counter raised and the record becomes name + counter
  // (which is not registered itself).
  bool Rename(KFbxNameParts& record) override;
  KFbxNameRenamer* Create() override;
  // Convenience for plain names: the unique name for name.
  KString Unique(const char* name);

private:
  KPtrArray<KFbxRenameEntry*> mEntries;
};
