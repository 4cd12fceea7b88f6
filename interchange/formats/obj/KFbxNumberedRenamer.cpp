/*
 * Keeps one owned entry per distinct name in a list searched linearly, and numbers repeats from
 * that entry's counter.
 */
#include "interchange/formats/obj/KFbxNumberedRenamer.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

KFbxNumberedRenamer::~KFbxNumberedRenamer() { Clear(); }

void KFbxNumberedRenamer::Clear() {
  // The array holds plain pointers, so the entries are deleted before it is emptied.
  for (int i = 0; i < mEntries.GetCount(); ++i)
    KFbxDelete(mEntries[i]);
  mEntries.Clear();
}

bool KFbxNumberedRenamer::Rename(KFbxNameParts& record) {
  const char* name = record.GetCurrentName();
  for (int i = 0; i < mEntries.GetCount(); ++i) {
    KFbxRenameEntry* entry = mEntries[i];
    if (std::strcmp(entry->name.Text(), name) != 0) continue;
    // Raised before use, so the second "Box" becomes "Box1".
    ++entry->uses;
    KString renamed = entry->name;
    renamed += int(entry->uses);
    record.SetCurrentName(renamed.Text());
    return true;
  }
  KFbxRenameEntry* entry = KFbxNew<KFbxRenameEntry>();
  // Out of memory also returns false: the record keeps its name, which stays unregistered.
  if (!entry) return false;
  entry->name = name;
  mEntries.Add(entry);
  return false;
}

KFbxNameRenamer* KFbxNumberedRenamer::Create() { return KFbxNew<KFbxNumberedRenamer>(); }

KString KFbxNumberedRenamer::Unique(const char* name) {
  KFbxNameParts record(name ? name : "");
  Rename(record);
  return KString(record.GetCurrentName());
}
