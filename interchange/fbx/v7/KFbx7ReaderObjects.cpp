// The FBX 7 reader's "Objects" section: class resolution and id maps, the
// order of object types and the object dispatcher (the object type table's
// FBX 7 modes, objects made through the reader core).

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/fbx/common/KFbxObjectTypeTable.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cstring>

namespace {

// ReadObject reads this option with a default of true. When it is off, table rows that need shapes
// are either dropped or read as generic objects, depending on their mode bits.
const char* const kShapeOption = "Import|AdvOptGrp|FileFormat|Fbx|Shape";

// Moves one listed type to the front or the back and leaves the order of the others as it was. A
// name that is not in the list is ignored, so ordering adds no type the file lacks.
void MoveTypeTo(std::vector<KString>& types, const char* name, bool front) {
  const auto found = std::find(types.begin(), types.end(), KString(name));
  if (found == types.end()) return;
  // The name is copied before the erase, because erasing shifts the later elements and the
  // iterator no longer refers to the moved one.
  const KString moved = *found;
  types.erase(found);
  types.insert(front ? types.begin() : types.end(), moved);
}

}  // namespace

// ---- Classes and ids ---------------------------------------------------------------------

KFbxClassHandle KFbx7ReaderImpl::ResolveObjectClass(const char* className, const char* typeName,
                                                    const char* subTypeName) {
  return KFbxResolveObjectClass(manager, className, typeName, subTypeName);
}

// Tries the renamed classes first, then the manager's type and sub-type pair, then a class named
// like the sub-type and at last one named like the type. If all of these fail, a class is
// registered for the pair: an unknown "Foo" with sub-type "Bar" becomes "Foo_Bar". Without a
// manager nothing is registered, so the handle returned may be invalid.
KFbxClassHandle KFbxResolveObjectClass(KFbxKitManager* manager, const char* className, const char* typeName,
                                       const char* subTypeName) {
  // The left name is the one looked for, the right one the name the class is searched under. If
  // the right one is not registered, the ordinary lookups below still run with the left name.
  static const char* const kRenamed[][2] = {{"KFbxProceduralGeometry", "TVLQProceduralGeometryDefinition"},
                                            {"KFbxEnvironment", "TVLQEnvironmentDefinition"},
                                            {"KFbxSwatchScene", "TVLQSwatchSceneDefinition"}};
  // A class name wins over the type name. ReadObject and ReadNodeAttribute pass an empty class
  // name, so for them the type name is compared with the table.
  const char* named = className && *className ? className : typeName;
  for (const auto& pair : kRenamed)
    if (named && std::strcmp(named, pair[0]) == 0) {
      const KFbxClassHandle found = KFbxKitManager::FindClass(pair[1]);
      if (found.IsValid()) return found;
    }
  const char* type = typeName ? typeName : "";
  const char* subType = subTypeName ? subTypeName : "";
  KFbxClassHandle found = manager ? manager->FindClassByFbxType(type, subType) : KFbxClassHandle();
  // The sub-type is tried before the type, so when both name a class the narrower one is used.
  if (!found.IsValid() && *subType) found = KFbxKitManager::FindClass(subType);
  if (!found.IsValid() && *type) found = KFbxKitManager::FindClass(type);
  if (found.IsValid() || !manager) return found;
  // Objects of unknown types are read as plain objects with their properties;
  // the class is registered once under "type_subtype".
  const KString name = KString(type) + "_" + subType;
  // The second object of an unknown type finds here the class that the first one registered, which
  // keeps registration to one per name.
  found = KFbxKitManager::FindClass(name.Text());
  if (found.IsValid()) return found;
  // Unknown node attributes get a class based on KFbxNodeAttribute, so they can still be used
  // where a node expects an attribute. Other unknown types are based on plain KFbxObject.
  const bool attribute = std::strcmp(type, "NodeAttribute") == 0;
  return attribute ? manager->RegisterClass(name.Text(), KFbxNodeAttribute::ClassId(),
                                            &KFbxCreateObjectOf<KFbxNodeAttribute>, type, subType)
                   : manager->RegisterClass(name.Text(), KFbxObject::ClassId(), &KFbxCreateObjectOf<KFbxObject>, type,
                                            subType);
}

// Fills both maps, and emplace keeps an entry that is already there. If id 5 comes first with
// object A and then with B, FindObject(5) goes on returning A, while both A and B map back to 5. A
// null object registers nothing.
void KFbx7ReaderImpl::RegisterObject(int64_t id, KFbxObject* object) {
  if (!object) return;
  idToObject.emplace(id, object);
  objectToId.emplace(object, id);
}

// The id is registered even when there is no container. The result tells only whether the object
// was connected to the container's root property.
bool KFbx7ReaderImpl::RegisterObjectInContainer(int64_t id, KFbxObject* object, KFbxObject* container) {
  RegisterObject(id, object);
  return object && container && container->RootProperty().ConnectSourceObject(object);
}

// Id 0 means the root node of the target scene and is answered before the map is asked. Other ids
// give null until their object has been registered, so callers must test the result.
KFbxObject* KFbx7ReaderImpl::FindObject(int64_t id) const {
  if (id == 0 && targetScene) return reinterpret_cast<KFbxObject*>(targetScene->GetRootNode());
  const auto found = idToObject.find(id);
  return found == idToObject.end() ? nullptr : found->second;
}

// Call this before an object is deleted: both maps hold plain pointers, and a later FindObject
// would otherwise return a dead one. An object that was not registered is ignored.
void KFbx7ReaderImpl::ForgetObject(KFbxObject* object) {
  const auto found = objectToId.find(object);
  if (found == objectToId.end()) return;
  const auto byId = idToObject.find(found->second);
  // With a repeated id the entry may belong to another object, as with A and B sharing id 5.
  // Forgetting B must leave A's entry in place.
  if (byId != idToObject.end() && byId->second == object) idToObject.erase(byId);
  objectToId.erase(found);
}

void KFbx7ReaderImpl::ClearIds() {
  idToObject.clear();
  objectToId.clear();
}

// Drops the connection result on purpose of the callers' flow: ReadObject goes on whether or not
// the document took the object.
void KFbx7ReaderImpl::RegisterAndAttach(int64_t id, KFbxObject* object, KFbxDocument* document) {
  RegisterObjectInContainer(id, object, document);
}

// ---- Objects section ---------------------------------------------------------------------

void KFbx7ReaderImpl::OrderObjectTypes(std::vector<KString>& types) {
  // Each name is moved to the front in turn, so the last one ends up first: NodeAttribute, Model,
  // Material, ProceduralTexture, Texture, Video, then the rest.
  for (const char* name : {"Video", "Texture", "ProceduralTexture", "Material", "Model", "NodeAttribute"})
    MoveTypeTo(types, name, true);
  // Moves to the back keep the order of this list, so Folder comes last of all, after Clip.
  for (const char* name : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
    MoveTypeTo(types, name, false);
}

// Reads the objects type by type in the order of the list, not in file order. The result is false
// only on cancellation; a missing section or an object that cannot be made is not an error. The
// references must have been read before, since "ReferenceTo" is looked up in them.
bool KFbx7ReaderImpl::ReadObjectsSection(KFbxDocument* document, std::vector<KString>& types,
                                         KFbxReferenceList& references) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Objects")) return !cancelled;
  // The objects of a type the definitions do not list (a file without a
  // "Definitions" section lists none) are read too.
  for (int i = 0, count = in.GetScopeFieldCount(); i < count; ++i) {
    const KString name = in.GetScopeFieldNameInFileOrder(i);
    // Unlisted names are appended once each, before the ordering below, so that the ordering
    // applies to them too.
    if (!name.IsEmpty() && std::find(types.begin(), types.end(), name) == types.end()) types.push_back(name);
  }
  OrderObjectTypes(types);
  // Gives an empty text once the values run out, which lets the optional parts of a record be
  // probed without reading past its end.
  auto nextText = [&in] { return in.GetRemainingValueCount() > 0 ? in.ReadString() : KString(); };
  for (const KString& type : types) {
    if (cancelled) break;
    while (!cancelled && in.SelectField(type.Text())) {
      // The values are read in sequence: id, prefixed name, sub-type, then optionally
      // "ReferenceTo" with a name, then optionally "Doc" with a document id. Changing the order of
      // these reads would shift every later value.
      const int64_t id = in.ReadInt64();
      const KString fullName = in.ReadString();
      const KString subType = in.ReadString();
      const KString objectName = KFbxObject::StripPrefix(fullName.Text());
      KFbxObject* source = nullptr;
      KString text = nextText();
      if (text == KString("ReferenceTo")) {
        const KString referenceName = nextText();
        // An external reference gives the object resolved for it. An internal one is looked up by
        // id and so is found only if that object has been read already; otherwise the source stays
        // null.
        if (const KFbxReferenceRecord* record = references.FindByName(referenceName.Text()))
          source = record->external ? record->resolved : FindObject(record->objectId);
        text = nextText();
      }
      KFbxDocument* owner = document;
      if (text == KString("Doc")) {
        const int64_t documentId = in.ReadInt64();
        // Document id 0 with a target scene keeps the passed document as owner. The map is asked
        // directly because FindObject would answer 0 with the scene's root node, which is not a
        // document.
        if (documentId != 0 || !targetScene) {
          const auto found = idToObject.find(documentId);
          KFbxObject* named = found == idToObject.end() ? nullptr : found->second;
          if (named && named->Is(KFbxDocument::ClassId())) owner = static_cast<KFbxDocument*>(named);
        }
      }
      // A record without a block makes no object. When there is one, ReadObject works inside the
      // open block and the scope is left again here, even after a cancellation.
      if (in.EnterBlock()) {
        ReadObject(owner, type, subType, objectName.Text(), id, source, references);
        if (progress && progress->cancelled) cancelled = true;
        in.LeaveBlock();
      }
      in.LeaveField();
    }
  }
  LeaveFieldBlock();
  return !cancelled;
}

// Dispatches one object whose block is open. The special types are tested first, then the object
// type table, and what is left takes the generic path at the end. The result is true on every
// path, so a skipped object does not stop the section.
bool KFbx7ReaderImpl::ReadObject(KFbxDocument* document, const KString& typeName, const KString& subType,
                                 const char* objectName, int64_t id, KFbxObject* source, KFbxReferenceList&) {
  const bool scene = document && document->Is(KFbxScene::ClassId());
  const bool shapes = BoolOption(kShapeOption, true);
  KFbxClassHandle genericClass;

  if (typeName == KString("PluginParameters")) {
    reader->ReadPluginParameters(objectName, subType.Text());
  } else if (typeName == KString("SceneInfo")) {
    // Scene information is taken from the "Documents" section by ReadSceneInfo, so an entry of it
    // here is passed over.
    return true;
  } else if (typeName == KString("GlobalSettings") && scene) {
    file->ReadIntField("Version", 1000);
    // The settings object already belongs to the scene: its properties are filled in place, and no
    // object is created or registered.
    ReadObjectProperties(static_cast<KFbxScene*>(document)->GetGlobalSettings());
    return true;
  } else if (typeName == KString("Model")) {
    KFbxObject* node = CreateTypedObject(source, KFbxNode::ClassId(), objectName, "");
    if (!node) return true;
    // ReadConnections and AdoptDefaultCameras later walk this table, so a node must be taken out
    // of it before it is deleted.
    objectTable.push_back(static_cast<KFbxNode*>(node));
    ReadModel(static_cast<KFbxNode*>(node));
    RegisterAndAttach(id, node, document);
    return true;
  } else if (typeName == KString("NodeAttribute")) {
    // Id 0 stands for the root node; an attribute under it is not created.
    if (id == 0) return true;
    if (KFbxObject* attribute = ReadNodeAttribute(subType, objectName, source))
      RegisterAndAttach(id, attribute, document);
    return true;
  } else if (typeName == KString("Material")) {
    // The first material of an id stays; a repeated one is skipped before an object is made for
    // it.
    if (idToObject.count(id)) return true;
    KFbxObject* material = ReadMaterial(objectName, subType, source);
    if (!material) return true;
    RegisterAndAttach(id, material, document);
    return true;
  } else if (typeName == KString("Pose") && subType == KString("CharacterPose")) {
    ReadCharacterPoseObject(document, objectName, id);
    return true;
  } else if (typeName == KString("Pose") && !KFbxFindObjectTypeRow(eKFbxObjectTable7, typeName, subType)) {
    // A pose whose sub-type has no table row is dropped here, before the generic path could make a
    // plain object of it.
    return true;
  } else if (typeName == KString("SceneReference")) {
    KFbxObject* reference = CreateTypedObject(source, KFbxKitManager::FindClass("KFbxReference"), objectName, "");
    if (reference) ReadObjectProperties(reference);
    if (reference && document) document->RootProperty().ConnectSourceObject(reference);
    return true;
  } else if (typeName == KString("Constraint") && subType != KString("Character")) {
    // The class found must derive from KFbxConstraint. If it does not, control leaves this chain
    // and goes to the generic path without asking the table. The "Character" sub-type does not
    // enter here and is looked up in the table below.
    const KFbxClassHandle classId =
        manager ? manager->FindClassByFbxType(typeName.Text(), subType.Text()) : KFbxClassHandle();
    const KFbxClassHandle constraint = KFbxKitManager::FindClass("KFbxConstraint");
    if (classId.IsValid() && constraint.IsValid() && classId.Is(constraint)) {
      // With constraints switched off the object is not created, so connections that name its id
      // find nothing and are skipped.
      if (!BoolOption("Import|AdvOptGrp|FileFormat|Fbx|Constraint", true)) return true;
      if (KFbxObject* object = CreateTypedObject(source, classId, objectName, "")) {
        ReadObjectProperties(object);
        ReadConstraintOffsets(object);
        RegisterAndAttach(id, object, document);
      }
      return true;
    }
  } else if (const KFbxObjectTypeRow* row = KFbxFindObjectTypeRow(eKFbxObjectTable7, typeName, subType)) {
    const unsigned mode = row->modes[eKFbxObjectTable7];
    // Some rows have a fallback: outside a scene, or with shapes off, their objects are still read
    // but by the generic path. Rows marked scene-only or needing shapes have none and are dropped
    // just below.
    const bool generic =
        ((mode & eKFbxRowSceneElseGeneric) && !scene) || ((mode & eKFbxRowShapeElseGeneric) && !shapes);
    if (!generic) {
      if ((mode & eKFbxRowSceneOnly) && !scene) return true;
      if ((mode & eKFbxRowNeedsShape) && !shapes) return true;
      const KFbxClassHandle classId = KFbxKitManager::FindClass(row->className);
      KFbxObject* object = CreateTypedObject(source, classId, objectName, row->preferredClass);
      if (!object) return true;
      if (mode & eKFbxRowVersion) file->ReadIntField("Version", 100);
      const bool read = ReadObjectProperties(object);
      // The keys come from the object's block, which is still open, and only after its properties
      // were read without error.
      if (read && object->Is(KFbxAnimCurve::ClassId())) static_cast<KFbxAnimCurve*>(object)->Retrieve(*file);
      if (object->Is(KFbxMesh::ClassId()))
        ReadMesh(static_cast<KFbxMesh*>(object));
      else if (object->Is(KFbxGeometryBase::ClassId()))
        ReadSurfaceObject(object);
      // This must follow ReadObjectProperties, because ReadVideo starts from the path that the
      // properties have put into the video.
      if (object->Is(KFbxVideo::ClassId())) ReadVideo(static_cast<KFbxVideo*>(object));
      ReadMediaContent(object);
      ReadRiggingContent(object, subType);
      // Rows with this bit do not go through RegisterAndAttach. The object is connected to its
      // document only if it is not yet connected, so no second connection appears.
      if (mode & eKFbxRowNoAttach) {
        // Created in the owning document; its id is registered only.
        if (document && !document->RootProperty().IsConnectedToObject(object)) document->ConnectSrcObject(object);
        RegisterObject(id, object);
      } else
        RegisterAndAttach(id, object, document);
      return true;
    }
    genericClass = ResolveObjectClass("", typeName.Text(), subType.Text());
  } else if (typeName == KString("Deformer") && !scene) {
    // Reached by deformers without a table row. Outside a scene they are dropped; inside one they
    // go on to the generic path.
    return true;
  }

  // Generic path: the class from the type and sub-type names.
  if (!genericClass.IsValid()) genericClass = ResolveObjectClass("", typeName.Text(), subType.Text());
  KFbxObject* object = CreateObjectOfClass(objectName, source, genericClass);
  if (!object) return true;
  ReadObjectProperties(object);
  RegisterAndAttach(id, object, document);
  return true;
}

// Returns the attribute unregistered; ReadObject gives it its id and document. A sub-type with no
// known or registered class is made through ResolveObjectClass, which can register one for it.
KFbxObject* KFbx7ReaderImpl::ReadNodeAttribute(const KString& subType, const char* objectName, KFbxObject* source) {
  KFbxClassHandle classId;
  const char* className = nullptr;
  const char* preferred = "";
  if (KFbxFindAttributeClass(subType, 7, className, preferred)) classId = KFbxKitManager::FindClass(className);
  KFbxObject* attribute =
      classId.IsValid()
          ? CreateTypedObject(source, classId, objectName, preferred)
          : CreateObjectOfClass(objectName, source, ResolveObjectClass("", "NodeAttribute", subType.Text()));
  if (!attribute) return nullptr;
  // The older fields are read before the properties, so a property for the same setting is the
  // last to be written. Attributes of a generic class have no such fields read.
  if (classId.IsValid()) ReadAttributeLegacyFields(attribute, subType);
  if (attribute->Is(KFbxCameraSwitcher::ClassId())) ReadSwitcherFields(static_cast<KFbxCameraSwitcher*>(attribute));
  ReadObjectProperties(attribute);
  // Must come after the properties, since it takes both precomp file names from them.
  if (subType == KString("CameraStereo") && attribute->Is(KFbxCameraStereo::ClassId()))
    ReadStereoPrecompFile(static_cast<KFbxCameraStereo*>(attribute));
  return attribute;
}

// ---- Simple content readers ---------------------------------------------------------------

bool KFbx7ReaderImpl::ReadSimpleContent(KFbxObject* object, const char* versionField, int version) {
  // The number is read and dropped; nothing here depends on it.
  file->ReadIntField(versionField, version);
  return ReadObjectProperties(object);
}

bool KFbx7ReaderImpl::ReadVertexCacheDeformer(KFbxObject* object) {
  ReadSimpleContent(object, "Version", 100);
  return true;
}

bool KFbx7ReaderImpl::ReadBlendShape(KFbxObject* object) {
  ReadSimpleContent(object, "Version", 100);
  return true;
}

bool KFbx7ReaderImpl::ReadGenericNode(KFbxObject* object) {
  ReadSimpleContent(object, "Version", 100);
  return true;
}

bool KFbx7ReaderImpl::ReadGlobalSettingsObject(KFbxObject* object) {
  ReadSimpleContent(object, "Version", 1000);
  return true;
}

// This type keeps its version under "Collection". The node count is read but not used, and the
// result is true whatever the property block gave.
bool KFbx7ReaderImpl::ReadSelectionSet(KFbxObject* object) {
  ReadSimpleContent(object, "Collection", 100);
  file->ReadIntField("NbSelectionNodes", 0);
  return true;
}

// A null curve makes ReadObjectProperties return false, so Retrieve is not called on it. The same
// holds after a failed property block.
void KFbx7ReaderImpl::ReadAnimationCurve(KFbxAnimCurve* curve) {
  if (ReadObjectProperties(curve)) curve->Retrieve(*file);
}
