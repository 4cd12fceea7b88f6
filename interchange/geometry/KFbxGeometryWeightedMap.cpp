/*
 * Keeps a table of weighted index links between two geometries and owns that table. The geometries
 * themselves are not stored but looked up through the object's connections, so reconnecting the
 * map changes what its indices refer to without touching the table. The table is handed in with
 * SetValues or built by Copy, and freed by Destroy or the destructor.
 */
#include "interchange/geometry/KFbxGeometryWeightedMap.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometry.h"

namespace {
const char* const kWeightedMapErrors[] = {"Error"};
}  // namespace

KFbxClassHandle KFbxGeometryWeightedMap::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxGeometryWeightedMap); }

KFbxGeometryWeightedMap* KFbxGeometryWeightedMap::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxGeometryWeightedMap>(ClassId(), manager, name);
}

KFbxGeometryWeightedMap* KFbxGeometryWeightedMap::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxGeometryWeightedMap>(ClassId(), container, name);
}

KFbxGeometryWeightedMap::KFbxGeometryWeightedMap(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mError(kWeightedMapErrors, 1) {}

KFbxGeometryWeightedMap::~KFbxGeometryWeightedMap() { KFbxDelete(mValues); }

void KFbxGeometryWeightedMap::Destroy(bool recursive, bool dependents) {
  KFbxDelete(mValues);
  // The destructor deletes mValues as well, so the pointer must not outlive the table.
  mValues = nullptr;
  KFbxObject::Destroy(recursive, dependents);
}

void KFbxGeometryWeightedMap::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  const KFbxIndexWeightTable* from = static_cast<const KFbxGeometryWeightedMap&>(other).mValues;
  // A source without a table leaves the table of this map as it is.
  if (!from) return;
  if (!mValues) mValues = KFbxNew<KFbxIndexWeightTable>();
  if (!mValues) return;
  // Every link sits in both sides' lists: adding the source side's links
  // rebuilds both; the copy owns its lists.
  const int sources = from->GetCount(KFbxIndexWeightTable::eSource);
  mValues->Init(sources, from->GetCount(KFbxIndexWeightTable::eDestination));
  for (int s = 0; s < sources; ++s)
    for (int k = 0; k < from->GetLinkCount(KFbxIndexWeightTable::eSource, s); ++k) {
      const KFbxIndexWeightTable::KFbxWeightedLink* link = from->GetLink(KFbxIndexWeightTable::eSource, s, k);
      mValues->AddLink(s, link->mIndex, link->mWeight);
    }
}

KFbxIndexWeightTable* KFbxGeometryWeightedMap::SetValues(KFbxIndexWeightTable* values) {
  // Nothing is freed here. Passing null gives up the table; passing the table already held answers
  // that same pointer, so a caller that deletes the result must compare first.
  KFbxIndexWeightTable* previous = mValues;
  mValues = values;
  return previous;
}

KFbxGeometry* KFbxGeometryWeightedMap::GetSourceGeometry() const {
  const KFbxClassHandle geometry = KFbxGeometry::ClassId();
  return static_cast<KFbxGeometry*>(GetSrcObject(&geometry, 0));
}

KFbxGeometry* KFbxGeometryWeightedMap::GetDestinationGeometry() const {
  const KFbxClassHandle geometry = KFbxGeometry::ClassId();
  return static_cast<KFbxGeometry*>(GetDstObject(&geometry, 0));
}
