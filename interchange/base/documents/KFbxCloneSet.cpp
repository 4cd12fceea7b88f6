/*
 * Gathers the objects an object depends on, clones a set of prototypes, and rebuilds their
 * connections on the clones. Collection walks source connections depth first into a KFbxObjectSet;
 * the cloner turns the result into KFbxCloneSet entries. CloneAll then runs two passes over that
 * set: the first fills every entry's clone, the second reconnects, looking up other entries to
 * replace prototypes by their clones. Both sets pair a vector, which fixes the order, with a hash
 * index for lookup.
 */
#include "interchange/base/documents/KFbxCloneSet.h"

#include "interchange/base/objects/KFbxMatchCriterion.h"

namespace {

// The property's root first, then the object's properties in order.
std::vector<KFbxProperty> ClonePropertiesOf(const KFbxObject* object) {
  std::vector<KFbxProperty> properties{object->RootProperty()};
  for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
       property = object->GetNextProperty(property))
    properties.push_back(property);
  return properties;
}

// The property of the same place on another object: its root for a root.
KFbxProperty ClonePropertyOn(const KFbxObject* object, const KFbxProperty& property) {
  // A root is matched by its role; other properties are looked up by hierarchical name, and the
  // result is invalid when the object has none of that name.
  if (property.IsRoot()) return object->RootProperty();
  return object->FindProperty(property.GetHierarchicalName().Text());
}

void CollectInto(KFbxObjectSet& set, KFbxObject* object, KFbxMatchCriterion* criterion, int depth, int& added) {
  // The depth bound also ends the recursion: with depth 1 the direct sources are added, and the
  // calls made for them arrive with depth 0 and return.
  if (!object || depth < 1 || depth > 255) return;
  for (const KFbxProperty& property : ClonePropertiesOf(object)) {
    const int sources = property.CountSourceObjects(nullptr, criterion);
    for (int i = 0; i < sources; ++i) {
      KFbxObject* source = property.GetSourceObject(nullptr, i, criterion);
      // Add fails for an object already collected, which stops cycles from being walked again. The
      // starting object is not put in the set beforehand, so a cycle leading back to it adds it.
      if (set.Add(source)) {
        ++added;
        CollectInto(set, source, criterion, depth - 1, added);
      }
    }
    const int sourceProperties = property.CountSrcPlainProperties();
    for (int i = 0; i < sourceProperties; ++i) {
      KFbxObject* owner = property.GetSrcPlainProperty(i).GetOwnerObject();
      if (!owner || set.Contains(owner)) continue;
      // The plain property list is not filtered by the criterion, so the owner is tested here
      // through its root property.
      if (criterion && !criterion->Match(owner->RootProperty())) continue;
      set.Add(owner);
      ++added;
      CollectInto(set, owner, criterion, depth - 1, added);
    }
  }
}

}  // namespace

bool KFbxObjectSet::Add(KFbxObject* object) {
  // The index stored is the size before the push, which is the slot the object is about to take; a
  // failed emplace means a duplicate and leaves both containers alone.
  if (!object || !mIndex.emplace(object, int(mObjects.size())).second) return false;
  mObjects.push_back(object);
  return true;
}

KFbxCloneEntry* KFbxCloneSet::Add(KFbxObject* prototype, const KFbxCloneEntry& entry) {
  if (!prototype) return nullptr;
  const auto [at, inserted] = mIndex.emplace(prototype, mEntries.size());
  if (inserted) mEntries.emplace_back(prototype, entry);
  // The pointer leads into the vector, so adding another prototype may invalidate it.
  return &mEntries[at->second].second;
}

KFbxCloneEntry* KFbxCloneSet::Find(const KFbxObject* prototype) {
  const auto at = mIndex.find(prototype);
  return at == mIndex.end() ? nullptr : &mEntries[at->second].second;
}

const KFbxCloneEntry* KFbxCloneSet::Find(const KFbxObject* prototype) const {
  const auto at = mIndex.find(prototype);
  return at == mIndex.end() ? nullptr : &mEntries[at->second].second;
}

int KFbxCollectDependents(KFbxObjectSet& set, KFbxObject* object, KFbxMatchCriterion* criterion, int depth) {
  int added = 0;
  CollectInto(set, object, criterion, depth, added);
  return added;
}

void KFbxCloner::AddDependents(KFbxCloneSet& set, KFbxObject* object, const KFbxCloneEntry& entryTemplate,
                               KFbxMatchCriterion* criterion, int depth) {
  KFbxObjectSet dependents;
  // Dependents are gathered in a separate set first, so entries already in the clone set do not
  // cut the walk short.
  KFbxCollectDependents(dependents, object, criterion, depth);
  for (int i = 0; i < dependents.GetCount(); ++i)
    set.Add(dependents.GetAt(i), entryTemplate);
}

bool KFbxCloner::CloneAll(KFbxCloneSet& set, KFbxObject* container) {
  bool ok = true;
  for (int i = 0; i < set.GetCount(); ++i) {
    KFbxCloneEntry& entry = set.GetEntry(i);
    // A failed clone does not stop the loop; the remaining entries are still cloned, but relinking
    // is then skipped for the whole set.
    entry.clone = set.GetPrototype(i)->Clone(entry.cloneType, container);
    ok = ok && entry.clone != nullptr;
  }
  if (!ok) return false;
  // Relinking waits until every clone exists, because an entry may refer to a prototype that comes
  // later in the set.
  for (int i = 0; i < set.GetCount(); ++i)
    ok = RelinkClone(set.GetPrototype(i), set.GetEntry(i), set) && ok;
  return ok;
}

bool KFbxCloner::RelinkClone(KFbxObject* prototype, const KFbxCloneEntry& entry, const KFbxCloneSet& set) {
  KFbxObject* clone = entry.clone;
  if (!prototype || !clone) return false;
  if (entry.sourceLinkMode == 0 && entry.destinationLinkMode == 0) return true;
  const bool toClones = (entry.sourceLinkMode & KFbxCloneEntry::eLinkSourcesToClones) != 0;
  const bool toSources = (entry.sourceLinkMode & KFbxCloneEntry::eLinkSources) != 0;
  const bool toDestinations = (entry.destinationLinkMode & KFbxCloneEntry::eLinkExternalDestinations) != 0;
  const std::vector<KFbxProperty> from = ClonePropertiesOf(prototype);
  const std::vector<KFbxProperty> to = ClonePropertiesOf(clone);
  bool ok = true;
  // Properties are paired by position, and a pair whose names differ is skipped. The shorter list
  // ends the loop.
  for (size_t p = 0; p < from.size() && p < to.size(); ++p) {
    const KFbxProperty& source = from[p];
    KFbxProperty target = to[p];
    if (source.GetName() != target.GetName()) continue;
    // 1. Source objects: the clone of one in the set, else the object itself.
    const int objects = source.CountSourceObjects();
    for (int i = 0; i < objects; ++i) {
      KFbxObject* object = source.GetSourceObject(i);
      const KFbxCloneEntry* other = set.Find(object);
      // With mode 1 the clone is connected to the original source even if that was cloned too;
      // with mode 2 only cloned sources are connected, to their clones; with mode 3 cloned sources
      // are replaced and the others kept.
      if (toClones && other) {
        // The old result is tested last, so an earlier failure does not keep this connection from
        // being tried.
        ok = other->clone && target.ConnectSourceObject(other->clone) && ok;
      } else if (toSources) {
        ok = target.ConnectSourceObject(object) && ok;
      }
    }
    // 2. Source properties: the same property of the owner's clone when the
    // owner was cloned, else the property itself.
    const int properties = source.CountSrcPlainProperties();
    for (int i = 0; i < properties; ++i) {
      const KFbxProperty property = source.GetSrcPlainProperty(i);
      const KFbxCloneEntry* owner = set.Find(property.GetOwnerObject());
      if (toClones && owner) {
        // An owner without a clone, or a clone lacking the property, gives an invalid property and
        // counts as a failure.
        const KFbxProperty cloned = owner->clone ? ClonePropertyOn(owner->clone, property) : KFbxProperty();
        ok = cloned.IsValid() && target.ConnectSrcProperty(cloned) && ok;
      } else if (toSources) {
        ok = target.ConnectSrcProperty(property) && ok;
      }
    }
    // 3. Destinations outside the set.
    if (!toDestinations) continue;
    const int destinations = source.CountDestinationObjects();
    for (int i = 0; i < destinations; ++i) {
      KFbxObject* object = source.GetDestinationObject(i);
      // A destination inside the set is left out here: that link belongs to the destination's own
      // source pass, if its source mode asks for it.
      if (!set.Find(object)) ok = target.ConnectDestinationObject(object) && ok;
    }
    const int destinationProperties = source.CountDstPlainProperties();
    for (int i = 0; i < destinationProperties; ++i) {
      const KFbxProperty property = source.GetDstPlainProperty(i);
      if (!set.Find(property.GetOwnerObject())) ok = target.ConnectDstProperty(property) && ok;
    }
  }
  return ok;
}
