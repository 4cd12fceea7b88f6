/*
 * Counts the objects of a write by FBX type name and answers which classes have writers of their
 * own. Entries sit in a vector that keeps first-use order, while a map from type name to vector
 * position makes lookups quick; Add keeps the two in step and Clear empties both together with the
 * total. AddObject derives the name from an object and passes it to Add, and IsGenericObject
 * derives it the same way to look the entry up again. The class tests at the top don't touch the
 * table: they compare a class handle with two fixed lists of kernel classes.
 */
#include "interchange/fbx/common/KFbxDefinitionTable.h"

#include "interchange/base/objects/KFbxObject.h"

namespace {

// Classes with a dedicated writer in both the FBX 7 and the 6.1 writer.
const EKFbxKernelClass kDedicatedClasses[] = {eKFbxClass_KFbxSurfaceMaterial,
                                              eKFbxClass_KFbxVideo,
                                              eKFbxClass_KFbxTexture,
                                              eKFbxClass_KFbxImplementation,
                                              eKFbxClass_KFbxBindingTable,
                                              eKFbxClass_KFbxLayeredTexture,
                                              eKFbxClass_KFbxCollection,
                                              eKFbxClass_KFbxThumbnail,
                                              eKFbxClass_KFbxCache,
                                              eKFbxClass_KFbxDocument,
                                              eKFbxClass_KFbxGeometry,
                                              eKFbxClass_KFbxMesh,
                                              eKFbxClass_KFbxNurb,
                                              eKFbxClass_KFbxPatch,
                                              eKFbxClass_KFbxNurbsCurve,
                                              eKFbxClass_KFbxBoundary,
                                              eKFbxClass_KFbxNurbsSurface,
                                              eKFbxClass_KFbxGeometryWeightedMap,
                                              eKFbxClass_KFbxSkin,
                                              eKFbxClass_KFbxCluster,
                                              eKFbxClass_KFbxVertexCacheDeformer,
                                              eKFbxClass_KFbxConstraint,
                                              eKFbxClass_KFbxNode,
                                              eKFbxClass_KFbxCharacter,
                                              eKFbxClass_KFbxCharacterPose,
                                              eKFbxClass_KFbxControlSetPlug,
                                              eKFbxClass_KFbxPose,
                                              eKFbxClass_KFbxNodeAttribute,
                                              eKFbxClass_KFbxLayerContainer,
                                              eKFbxClass_KFbxGenericNode,
                                              eKFbxClass_KFbxGlobalSettings,
                                              eKFbxClass_KFbxContainer,
                                              eKFbxClass_KFbxSelectionNode};

// Classes with a dedicated writer in the FBX 7 writer only.
const EKFbxKernelClass kDedicatedFbx7Classes[] = {
    eKFbxClass_KFbxBindingOperator, eKFbxClass_KFbxFileTexture, eKFbxClass_KFbxProceduralTexture,
    eKFbxClass_KFbxSelectionSet,    eKFbxClass_KFbxBlendShape,  eKFbxClass_KFbxBlendShapeChannel,
    eKFbxClass_KFbxDocumentInfo,    eKFbxClass_KFbxAnimCurve,   eKFbxClass_KFbxAnimCurveNode,
    eKFbxClass_KFbxAnimLayer,       eKFbxClass_KFbxAnimStack,   eKFbxClass_KFbxReference};

}  // namespace

bool KFbxIsOfKernelClass(const KFbxClassHandle& classId, EKFbxKernelClass row) {
  // The handle is checked before the comparison, so a row without a registered class matches
  // nothing.
  const KFbxClassHandle other = KFbxKernelClassId(row);
  return other.IsValid() && classId.Is(other);
}

// A listed class also covers the classes derived from it, so a new subclass of KFbxConstraint
// counts as dedicated without a row of its own. With fbx7 false the second list is skipped, and a
// class found only through it answers false.
bool KFbxHasDedicatedWriter(const KFbxClassHandle& classId, bool fbx7) {
  for (EKFbxKernelClass row : kDedicatedClasses)
    if (KFbxIsOfKernelClass(classId, row)) return true;
  if (fbx7)
    for (EKFbxKernelClass row : kDedicatedFbx7Classes)
      if (KFbxIsOfKernelClass(classId, row)) return true;
  return false;
}

const char* KFbxObjectTypeName(const KFbxObject* object) {
  // Null gives an empty string rather than a null pointer, which lets callers handle a missing
  // object and an unnamed type with one test.
  return object ? object->GetClassId().GetFbxTypeName(true) : "";
}

void KFbxDefinitionTable::Clear() {
  mEntries.clear();
  mIndex.clear();
  mObjectCount = 0;
}

void KFbxDefinitionTable::AddObject(const KFbxObject* object) {
  const char* typeName = KFbxObjectTypeName(object);
  // This also stops a null object, whose name is empty, before GetClassId is called on it below.
  if (!typeName || !*typeName) return;
  Add(typeName, object->GetClassId(), true);
}

void KFbxDefinitionTable::Add(const char* typeName, const KFbxClassHandle& classId, bool flag) {
  if (!typeName || !*typeName) return;
  // Raised for new and known names alike, so the total equals the sum of the counts Add has made.
  // Adding "Model", "Geometry", "Model" leaves two entries with counts 2 and 1, and a total of 3.
  ++mObjectCount;
  auto found = mIndex.find(typeName);
  if (found != mIndex.end()) {
    // Only the count changes here: the class and flag passed with a repeated name are ignored, and
    // the entry keeps those of its first use along with marks changed since.
    ++mEntries[found->second].count;
    return;
  }
  Entry entry;
  entry.typeName = typeName;
  entry.classId = classId;
  entry.count = 1;
  entry.generic = flag;
  entry.templated = flag;
  // The size before push_back is the position the new entry will take, so this line must come
  // first. Positions stay valid because entries are only appended or cleared all at once.
  mIndex.emplace(typeName, mEntries.size());
  mEntries.push_back(entry);
}

// The pointer leads into the vector, so an Add that appends an entry, or a Clear, can leave it
// dangling. Look the entry up again after either.
KFbxDefinitionTable::Entry* KFbxDefinitionTable::Find(const char* typeName) {
  auto found = typeName ? mIndex.find(typeName) : mIndex.end();
  return found == mIndex.end() ? nullptr : &mEntries[found->second];
}

const KFbxDefinitionTable::Entry* KFbxDefinitionTable::Find(const char* typeName) const {
  return const_cast<KFbxDefinitionTable*>(this)->Find(typeName);
}

bool KFbxDefinitionTable::IsGenericObject(const KFbxObject* object) const {
  // The null test has to precede GetFlag. A set flag 1 rules the object out whatever its type's
  // entry says.
  if (!object || object->GetFlag(1)) return false;
  const Entry* entry = Find(KFbxObjectTypeName(object));
  // A type that was never added is not generic, so the table must be filled before objects are
  // asked about.
  return entry && entry->generic;
}
