// The FBX 6 reader's "Objects" section: objects read type by type in the
// order of "Definitions", the dispatch by type and sub-type (the object type
// table's FBX 6 modes, objects made through the reader core) and the generic
// path for types without their own reader.

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/common/KFbxObjectTypeTable.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstring>
#include <strings.h>

// The key is the full name with its "::" prefix, as references and shared attributes spell it.
// Null objects are not entered.
void KFbx6ReaderImpl::MapObject(const KString& fullName, KFbxObject* object) {
  if (object) objectMap.emplace(fullName.Text(), object);
}

// One object can be entered under several names, so the whole map is walked. Afterwards FindMapped
// can no longer hand out this pointer. The iterator is taken from erase, since the erased one is
// no longer valid.
void KFbx6ReaderImpl::Forget(KFbxObject* object) {
  for (auto it = objectMap.begin(); it != objectMap.end();)
    it = it->second == object ? objectMap.erase(it) : std::next(it);
}

bool KFbx6ReaderImpl::ReadObjects(KFbxDocument* document, const std::vector<KString>& types,
                                  KFbxReferenceList& references) {
  KFbxFieldFile& in = *file;
  // A file without an "Objects" section is not an error; there is simply nothing to read.
  if (!EnterFieldBlock("Objects")) return true;
  // Values are taken by position: full name, sub-type, then optionally "ReferenceTo" and the name
  // of the reference. A value past the end reads as empty text, so short fields need no special
  // handling.
  auto nextText = [&in] { return in.GetRemainingValueCount() > 0 ? in.ReadString() : KString(); };
  // The whole section is searched once per type. Objects of an earlier type are therefore already
  // mapped when a later type refers to them, whatever their order in the file.
  for (const KString& type : types) {
    while (in.SelectField(type.Text())) {
      const KString fullName = nextText();
      const KString subType = nextText();
      const char* separator = std::strstr(fullName.Text(), "::");
      const KString name = separator ? KString(separator + 2) : fullName;
      KFbxObject* source = nullptr;
      // The inner read happens only when the third value matches, and takes the fourth. All of
      // these belong to the field itself and are read before its block is entered.
      if (nextText() == KString("ReferenceTo")) source = FindReference(references, nextText());
      if (in.EnterBlock()) {
        ReadObject(document, type, subType, name, fullName, source, references);
        in.LeaveBlock();
      }
      in.LeaveField();
    }
  }
  LeaveFieldBlock();
  return true;
}

KFbxObject* KFbx6ReaderImpl::FindReference(const KFbxReferenceList& references, const KString& referenceName) const {
  const KFbxReferenceRecord* record = references.FindByName(referenceName.Text());
  if (!record) return nullptr;
  // An external record gives the object resolved for it; an internal one is looked up in the map,
  // so its target must have been read already. Null makes the caller create the object without a
  // source.
  return record->external ? record->resolved : FindMapped(record->objectName);
}

void KFbx6ReaderImpl::ReadObject(KFbxDocument* document, const KString& type, KString subType, const KString& name,
                                 const KString& fullName, KFbxObject* source, const KFbxReferenceList& references) {
  const bool scene = document && document->Is(KFbxScene::ClassId());
  // Does two separate things: mapping makes the object findable by name for later references, and
  // connecting to the root property makes it part of the document. Some branches below need the
  // first without the second.
  auto attach = [&](KFbxObject* object) {
    MapObject(fullName, object);
    if (document) document->RootProperty().ConnectSourceObject(object);
  };
  if (type == KString("PluginParameters")) {
    reader->ReadPluginParameters(name.Text(), subType.Text());
    return;
  }
  if (type == KString("SceneInfo")) {
    if (KFbxDocumentInfo* info = ReadDocumentInfo(subType)) document->SetDocumentInfo(info);
    return;
  }
  if (type == KString("Model")) {
    // A model without a sub-type is read as a mesh, except for the one named "Camera Switcher".
    if (subType.IsEmpty()) subType = name == KString("Camera Switcher") ? "CameraSwitcher" : "Mesh";
    KFbxObject* node = CreateTypedObject(source, KFbxNode::ClassId(), name.Text(), "");
    if (!node) return;
    nodeDictionary.emplace_back(name.Text(), static_cast<KFbxNode*>(node));
    // The node is mapped and connected before its content is read, and stays so whatever ReadModel
    // returns.
    attach(node);
    ReadModel(static_cast<KFbxNode*>(node), subType, references);
    return;
  }
  if (type == KString("NodeAttribute")) {
    KFbxObject* attribute = CreateNodeAttribute(subType, name.Text(), source);
    // Sub-types CreateNodeAttribute does not know get a class resolved from type and sub-type.
    // They receive properties only, as the attribute fields are read inside CreateNodeAttribute.
    if (!attribute) {
      const KFbxClassHandle classId = KFbxResolveObjectClass(manager, "", type.Text(), subType.Text());
      attribute = CreateObjectOfClass(source, classId, name.Text());
    }
    if (!attribute) return;
    ReadObjectProperties(attribute);
    attach(attribute);
    return;
  }
  if (type == KString("Material")) {
    // A material whose full name is already mapped is skipped entirely, so the first one read is
    // kept.
    if (objectMap.count(fullName.Text())) return;
    KFbxObject* material = nullptr;
    // The sub-type names the shading model, else "ShadingModel" (default "Phong").
    const KString shading = subType.IsEmpty() ? file->ReadStringField("ShadingModel", "Phong") : subType;
    // Case is ignored. "Blinn" is made as a KFbxSurfacePhong, "LAMBERT" as a KFbxSurfaceLambert,
    // and any other name as a plain KFbxSurfaceMaterial.
    const bool phong = strcasecmp(shading.Text(), "phong") == 0 || strcasecmp(shading.Text(), "blinn") == 0;
    const bool lambert = strcasecmp(shading.Text(), "lambert") == 0;
    const KFbxClassHandle classId = KFbxKitManager::FindClass(phong     ? "KFbxSurfacePhong"
                                                              : lambert ? "KFbxSurfaceLambert"
                                                                        : "KFbxSurfaceMaterial");
    const KFbxClassHandle surface = KFbxKitManager::FindClass("KFbxSurfaceMaterial");
    // A source that is not a surface material is disregarded, and the material is made new.
    KFbxObject* from = source && surface.IsValid() && source->Is(surface) ? source : nullptr;
    // A material class registered under the definition name makes every
    // material that is not a copy.
    static const char kDefinition[] = "TVLQSurfaceMaterialDefinition";
    if (!from && KFbxKitManager::FindClass(kDefinition).IsValid())
      material = CreateTypedObject(nullptr, surface, name.Text(), kDefinition);
    else
      material = CreateTypedObject(from, classId, name.Text(), "");
    if (!material) return;
    // A copy keeps its source's shading model. A new material gets the text from the file, so a
    // "blinn" one still says so although its class is the Phong one.
    if (!from)
      if (KFbxProperty model = material->FindPropertyByName("ShadingModel"); model.IsValid())
        model.SetValue(&shading, eKFbxString);
    ReadMaterial(material);
    attach(material);
    return;
  }
  if (type == KString("Thumbnail")) {
    KFbxObject* thumbnail = CreateTypedObject(source, KFbxThumbnail::ClassId(), name.Text(), "");
    if (!thumbnail) return;
    ReadThumbnailObject(static_cast<KFbxThumbnail*>(thumbnail));
    attach(thumbnail);
    return;
  }
  // The scene already owns its settings object, so the values are read into it and nothing is
  // created or mapped.
  if (type == KString("GlobalSettings") && scene) {
    ReadGlobalSettingsObject(static_cast<KFbxScene*>(document)->GetGlobalSettings());
    return;
  }
  if (type == KString("Pose")) {
    if (subType == KString("CharacterPose"))
      ReadCharacterPoseObject6(document, name);
    else
      ReadPoseObject(document, subType, name);
    return;
  }
  if (type == KString("Constraint") && scene) {
    // Characters and the constraint kinds the kit has a class for.
    const KFbxClassHandle classId =
        manager ? manager->FindClassByFbxType(type.Text(), subType.Text()) : KFbxClassHandle();
    if (classId.IsValid()) {
      // With the "Constraint" option off, constraints are not created at all; characters are read
      // regardless. If no class was found, control falls through to the type table instead.
      if (subType != KString("Character") && !BoolOption("Constraint", true)) return;
      if (KFbxObject* object = CreateTypedObject(source, classId, name.Text(), "")) {
        ReadObjectProperties(object);
        if (object->Is(KFbxCharacter::ClassId())) ReadCharacter6(static_cast<KFbxCharacter*>(object));
        ReadConstraintOffsets6(object);
        attach(object);
      }
      return;
    }
  }
  if (type == KString("ControlSetPlug") && scene && subType != KString("ControlSetPlug")) return;
  if (type == KString("Deformer") && !scene) return;
  KFbxClassHandle genericClass;
  if (const KFbxObjectTypeRow* row = KFbxFindObjectTypeRow(eKFbxObjectTable6, type, subType)) {
    const unsigned mode = row->modes[eKFbxObjectTable6];
    // Rows with this flag use their own class only in a scene; in any other document the object
    // takes the generic path at the end, as does a row whose class is not registered.
    const bool generic = (mode & eKFbxRowSceneElseGeneric) && !scene;
    if ((mode & eKFbxRowSceneOnly) && !scene) return;
    const KFbxClassHandle classId = KFbxKitManager::FindClass(row->className);
    if (!generic && classId.IsValid()) {
      KFbxObject* object = CreateTypedObject(source, classId, name.Text(), row->preferredClass);
      if (!object) return;
      if (mode & eKFbxRowVersion) file->ReadIntField("Version", 100);
      if (type == KString("Texture")) {
        ReadTexture(object);
      } else if (type == KString("Video")) {
        ReadVideo(object);
      } else {
        // The properties come first, then the content reader for the class. The mesh test stands
        // before the KFbxGeometryBase test because a mesh is a geometry base too and would
        // otherwise be read as a surface.
        ReadObjectProperties(object);
        if (object->Is(KFbxLayeredTexture::ClassId()))
          LegacyFields().ReadLayeredTexture(static_cast<KFbxLayeredTexture*>(object));
        else if (object->Is(KFbxMesh::ClassId()))
          ReadMesh(static_cast<KFbxMesh*>(object));
        else if (object->Is(KFbxGeometryBase::ClassId()))
          ReadSurfaceObject6(object);
        else if (object->Is(KFbxContainer::ClassId()))
          LegacyFields().ReadContainer(static_cast<KFbxContainer*>(object));
        else if (object->Is(KFbxCache::ClassId()))
          LegacyFields().ReadCache(static_cast<KFbxCache*>(object));
        ReadRiggingContent6(object);
      }
      // Such objects are mapped for lookups but not attached to the root property as others are;
      // in a scene they are connected to the document only if no connection exists yet. Scene
      // geometries are handed to AddGeometry instead.
      if (mode & eKFbxRowNoAttach) {
        MapObject(fullName, object);
        // Created in the scene: the file holds no connection of it to the scene.
        if (scene && !document->RootProperty().IsConnectedToObject(object)) document->ConnectSrcObject(object);
      } else if ((mode & eKFbxRowGeometry) && scene) {
        MapObject(fullName, object);
        static_cast<KFbxScene*>(document)->AddGeometry(object);
      } else {
        attach(object);
      }
      return;
    }
  }
  // Generic path: a class found or registered for the type and sub-type.
  genericClass = KFbxResolveObjectClass(manager, "", type.Text(), subType.Text());
  KFbxObject* object =
      source ? CreateObjectOfClass(source, genericClass, name.Text())
             : (genericClass.IsValid() && manager ? manager->CreateObject(genericClass, name.Text()) : nullptr);
  if (!object) return;
  // The template supplies defaults, so it goes in before the file's properties, which then
  // override it. A copy skips it, as it would replace values taken from the source.
  if (!source) ApplyTemplate(object, true);
  ReadObjectProperties(object);
  attach(object);
}
