#pragma once
// Cloning objects with what they depend on: KFbxObjectSet collects objects in
// the order they are first met; KFbxCloneSet maps each prototype to how it is
// cloned and to its clone, in insertion order (so that two runs clone and
// write in the same order); KFbxCloner clones every entry and links the clones
// to each other the way the prototypes were linked.

#include "interchange/base/objects/KFbxObject.h"

#include <unordered_map>
#include <utility>
#include <vector>

class KFbxMatchCriterion;

// Objects in insertion order, each once.
class KFbxObjectSet {
public:
  // False when the object is null or already in the set.
  bool Add(KFbxObject* object);
  bool Contains(const KFbxObject* object) const { return mIndex.count(object) != 0; }
  int GetCount() const { return int(mObjects.size()); }
  KFbxObject* GetAt(int index) const { return mObjects[size_t(index)]; }

private:
  std::vector<KFbxObject*> mObjects;
  std::unordered_map<const KFbxObject*, int> mIndex;
};

struct KFbxCloneEntry {
  enum ESourceLink { eLinkSources = 0x01, eLinkSourcesToClones = 0x02 };
  enum EDestinationLink { eLinkExternalDestinations = 0x01 };

  KFbxCloneEntry(int sourceLinkMode = 0, int destinationLinkMode = 0, int cloneType = 0)
      : cloneType(cloneType), sourceLinkMode(sourceLinkMode), destinationLinkMode(destinationLinkMode) {}

  int32_t cloneType;
  int32_t sourceLinkMode;
  int32_t destinationLinkMode;
  KFbxObject* clone = nullptr;
};

class KFbxCloneSet {
public:
  // Adds the prototype with a copy of the entry; an existing entry is kept.
  // Answers the prototype's entry (null for a null prototype).
  KFbxCloneEntry* Add(KFbxObject* prototype, const KFbxCloneEntry& entry);
  KFbxCloneEntry* Find(const KFbxObject* prototype);
  const KFbxCloneEntry* Find(const KFbxObject* prototype) const;
  int GetCount() const { return int(mEntries.size()); }
  KFbxObject* GetPrototype(int index) const { return mEntries[size_t(index)].first; }
  KFbxCloneEntry& GetEntry(int index) { return mEntries[size_t(index)].second; }

private:
  std::vector<std::pair<KFbxObject*, KFbxCloneEntry>> mEntries;
  std::unordered_map<const KFbxObject*, size_t> mIndex;
};

// Adds every object reachable from the object through its properties' source
// connections (objects passing the criterion, and owners of source properties
// whose root property passes it), exploring each object when first added, at
// most depth levels deep; only for 1 <= depth <= 255. Answers how many objects
// were added. The criterion stays the caller's (null: every object).
int KFbxCollectDependents(KFbxObjectSet& set, KFbxObject* object, KFbxMatchCriterion* criterion, int depth);

class KFbxCloner {
public:
  virtual ~KFbxCloner() = default;
  // Clones every entry (its clone type, into the container), then relinks
  // every clone; false when any clone or relink failed.
  virtual bool CloneAll(KFbxCloneSet& set, KFbxObject* container);
  // The object's dependents, each added with a copy of the template.
  virtual void AddDependents(KFbxCloneSet& set, KFbxObject* object, const KFbxCloneEntry& entryTemplate,
                             KFbxMatchCriterion* criterion, int depth);
  // Re-creates the prototype's connections on its clone by the entry's link
  // modes; a source property whose owner was cloned is replaced by the same
  // property of the owner's clone.
  bool RelinkClone(KFbxObject* prototype, const KFbxCloneEntry& entry, const KFbxCloneSet& set);
};
