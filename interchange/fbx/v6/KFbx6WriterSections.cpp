// The FBX 6.1 sections: property records and blocks ("Properties60"),
// " Document Description", " Document References", "Definitions",
// "Objects", "Connections" ("Connect"), "GlobalSettings", "Version5", the
// "Summary" extension section, scene info and thumbnails.

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

const char* const kFbx6Dashes = "------------------------------------------------------------------";

// Looks only at the connection point held in the property's own store. An invalid reference or a
// property without a point counts as having no sources, so WriteObjectConnections can pass over it
// before building its hierarchical name.
bool Fbx6HasSources(const KFbxProperty& property) {
  const KFbxPropertyRef& ref = property.GetRef();
  const KFbxConnectionPoint* point = ref.IsValid() ? ref.store->GetOwnPoint(ref.id) : nullptr;
  return point && point->GetSourceCount() > 0;
}

// Counts descendants only, never the node passed in, and a null node gives 0. A root with two
// children, one of which has a child of its own, gives (1 + 1) + (1 + 0) = 3.
int Fbx6CountNodes(KFbxNode* node) {
  int count = 0;
  for (int i = 0; node && i < node->GetChildCount(); ++i)
    count += 1 + Fbx6CountNodes(node->GetChild(i));
  return count;
}

// A kernel class whose handle is invalid counts as zero objects; the document is queried only with
// a valid handle.
int Fbx6CountOf(KFbxDocument* document, EKFbxKernelClass row) {
  const KFbxClassHandle classId = KFbxKernelClassId(row);
  return classId.IsValid() ? document->GetSrcObjectCount(&classId) : 0;
}

}  // namespace

// ---- Property records and blocks --------------------------------------------------

void KFbx6WriterImpl::WriteProperty(const KFbxProperty& property, bool forAttribute) {
  // Invalid properties and those flagged skip-on-write leave no record at all. As templates also
  // go through this method, the same filter holds there.
  if (!property.IsValid() || property.HasFlag(eKFbxSkipOnWrite)) return;
  const int code = property.GetTypeCode();
  // The two range tests depend on the numeric order of the type codes: a code inserted between the
  // bounds of either range becomes a plain type without any change here. Codes outside the ranges
  // are written only with allPropertyTypes, the switch that also renames the block to
  // "Properties70".
  const bool plainType = code == eKFbxUndefined || (code >= eKFbxBool && code <= eKFbxNumber) ||
                         (code >= eKFbxVector && code <= eKFbxReference);
  if (!plainType && !allPropertyTypes) return;
  KFbxFieldFile& out = *file;
  // The "N" flag marks a property that belongs to a node's attribute. It is needed because
  // WriteProperties puts node and attribute properties in one block, where nothing else tells them
  // apart.
  KFbxBeginPropertyRecord(out, property, "Property", allPropertyTypes, forAttribute ? "N" : "");
  shared.WritePropertyValue(property, code);
  KFbxWritePropertyRecordTail(out, property, code);
  out.EndField();
}

// Writes the object's own properties and, for a node, those of its first attribute in the same
// block when that attribute is inline. Such an attribute gets no object of its own in the
// "Objects" section, so this is where its properties reach the file.
void KFbx6WriterImpl::WriteProperties(KFbxObject* object) {
  KFbxFieldFile& out = *file;
  out.BeginField(allPropertyTypes ? "Properties70" : "Properties60");
  out.BeginBlock();
  auto walk = [&](KFbxObject* owner, bool forAttribute) {
    // The instance source is looked up per owner, so the attribute's properties are judged against
    // the attribute's source and not against the node's.
    KFbxObject* source = owner->GetInstanceSource();
    for (KFbxProperty p = owner->GetFirstProperty(); p.IsValid(); p = owner->GetNextProperty(p)) {
      if (!KFbxPropertyLeftOut(p, source, templates)) WriteProperty(p, forAttribute);
    }
  };
  walk(object, false);
  if (object->Is(KFbxNode::ClassId())) {
    auto* node = static_cast<KFbxNode*>(object);
    KFbxNodeAttribute* attribute = node->GetNodeAttributeCount() > 0 ? node->GetNodeAttributeByIndex(0) : nullptr;
    if (attribute && IsInlineAttribute(attribute)) walk(attribute, true);
  }
  out.EndBlock();
  out.EndField();
}

// Decides whether an attribute lives inside its node's block or becomes an object of its own.
// Definitions, objects and connections all ask this question, so a change here shifts all three
// together. The object must be a node attribute, since the cast below is unchecked; callers test
// the class first.
bool KFbx6WriterImpl::IsInlineAttribute(const KFbxObject* object) {
  const auto* attribute = static_cast<const KFbxNodeAttribute*>(object);
  if (object->Is(KFbxGeometry::ClassId())) {
    const int type = attribute->GetAttributeType();
    // Among geometries only meshes, NURBS and patches can be inline. Attributes that are not
    // geometry skip this test and depend on the node check alone.
    if (type != eKFbxMesh && type != eKFbxNurb && type != eKFbxPatch) return false;
  }
  // The other attributes of a node showing a subdivision surface (its level
  // meshes) are objects of their own.
  const KFbxNode* node = attribute->GetNode(0);
  const KFbxNodeAttribute* shown = node ? node->GetNodeAttribute() : nullptr;
  // An attribute without a node also yields true, which is why callers that need a real host block
  // test GetNodeCount() as well. With a node showing a subdivision surface, a mesh that is not the
  // shown attribute yields false and is written separately.
  return !shown || shown == attribute || shown->GetAttributeType() != eKFbxSubdiv;
}

// ---- Section frames and headers ------------------------------------------------------

void KFbx6WriterImpl::WriteSectionComment(const char* title) { KFbxWriteSectionComment(*file, title, kFbx6Dashes); }

// Leaves one field and one block open. Each call needs a matching EndSection, which closes them in
// reverse order and returns the state of the file.
void KFbx6WriterImpl::BeginSection(const char* title, const char* field) {
  WriteSectionComment(title);
  file->BeginField(field);
  file->BeginBlock();
}

bool KFbx6WriterImpl::EndSection() {
  file->EndBlock();
  file->EndField();
  return CheckFile();
}

// Writes the start of an object's record and leaves the field open, so the caller must open the
// block and later close both. Recording the object in inFile is what lets WriteObjectConnections
// accept it as an end of a connection, so objects have to be written before connections.
bool KFbx6WriterImpl::WriteObjectHeader(KFbxObject* object, const char* typeName, const char* subType) {
  KFbxFieldFile& out = *file;
  out.BeginField(typeName);
  out.WriteString(object->GetNameWithPrefix());
  inFile.insert(object);
  out.WriteString(subType ? subType : "");
  // An instance carries two more values, "ReferenceTo" and the name listed for its source. The
  // result is false when the source has no entry in references.
  if (KFbxObject* source = object->GetInstanceSource()) {
    const KString* name = FindReferenceName(source);
    if (!name) return false;
    out.WriteString("ReferenceTo");
    out.WriteString(*name);
  }
  return true;
}

// Matches by pointer identity, not by name. The result points into references, so use it before
// that table changes.
const KString* KFbx6WriterImpl::FindReferenceName(const KFbxObject* object) const {
  for (const auto& entry : references)
    if (entry.first == object) return &entry.second;
  return nullptr;
}

bool KFbx6WriterImpl::WriteDescriptionSection(KFbxDocument* written) {
  BeginSection(" Document Description", "Document");
  file->WriteStringField("Name", written->GetName());
  return EndSection();
}

bool KFbx6WriterImpl::WriteReferencesSection(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  BeginSection(" Document References", "References");
  // The helper walks the references and calls back for each kind: the first callback writes an
  // object as an empty block, the second writes a document by its path.
  KFbxWriteReferences(
      out, from, outputPath, references,
      [&](KFbxObject* object, bool) {
        out.BeginField("Object");
        out.WriteString(object->GetNameWithPrefix());
        out.BeginBlock();
        out.EndBlock();
        out.EndField();
      },
      [&](KFbxDocument* document) {
        // The path as nested "Document" fields.
        const std::vector<KString> names = KFbxDocumentPathNames(document);
        // Blocks are opened for the whole path before any is closed, and the second loop closes
        // exactly as many. Names A and B give "Document: A" holding "Document: B", and then two
        // closings.
        for (const KString& name : names) {
          out.BeginField("Document");
          out.WriteString(name);
          out.BeginBlock();
        }
        for (size_t i = 0; i < names.size(); ++i) {
          out.EndBlock();
          out.EndField();
        }
      });
  return EndSection();
}

// ---- Definitions -------------------------------------------------------------------------

void KFbx6WriterImpl::CollectDefinitions(KFbxDocument* from) {
  const KFbxObject* root = scene ? reinterpret_cast<const KFbxObject*>(scene->GetRootNode()) : nullptr;
  // An attribute written inside its node's block has no entry of its own.
  KFbxCollectDefinitions(definitions, from, root, BoolOption("Character", true), [](KFbxObject* object) {
    // The node count matters: an inline attribute without a node has no block to live in, so
    // writeSeparateAttributes writes it as an object and it must keep its entry here. The two
    // conditions have to stay in step.
    return object->Is(KFbxNodeAttribute::ClassId()) && IsInlineAttribute(object) &&
           static_cast<KFbxNodeAttribute*>(object)->GetNodeCount() > 0;
  });
}

// Collects the entries, sorts them into the file's order, then clears and refills the table in
// that order before writing it. The table is used again after this section, as WriteGenericObjects
// asks it which objects are generic, so this has to run before the objects are written.
void KFbx6WriterImpl::WriteDefinitionsSection(KFbxDocument* from) {
  definitions.Clear();
  // The document info is added by hand, ahead of the collected objects, and so is counted along
  // with them.
  if (KFbxDocumentInfo* info = from->GetDocumentInfo()) definitions.AddObject(info);
  CollectDefinitions(from);
  // "Model", "Material", "Texture", "Video" first; "Constraint" and the
  // timeline kinds last.
  std::vector<KFbxDefinitionTable::Entry> entries;
  for (int i = 0; i < definitions.GetEntryCount(); ++i)
    entries.push_back(definitions.GetEntry(i));
  std::vector<KFbxDefinitionTable::Entry> ordered;
  // Moves the first entry of that name from entries to ordered; a name not present does nothing.
  // It returns right after the erase because the iterator is no longer valid then.
  auto take = [&](const char* name) {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->typeName == name) {
        ordered.push_back(*it);
        entries.erase(it);
        return;
      }
  };
  for (const char* name : {"Model", "Material", "Texture", "Video"})
    take(name);
  // These entries come out in the order of the name list, not in the order they were collected.
  // The break after the erase again avoids using a dead iterator.
  std::vector<KFbxDefinitionTable::Entry> last;
  for (const char* name : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->typeName == name) {
        last.push_back(*it);
        entries.erase(it);
        break;
      }
  // What remains in entries keeps its collected order between the two groups. Constraint, Texture,
  // Pose, Model becomes Model, Texture, Pose, Constraint.
  ordered.insert(ordered.end(), entries.begin(), entries.end());
  ordered.insert(ordered.end(), last.begin(), last.end());
  definitions.Clear();
  for (KFbxDefinitionTable::Entry& entry : ordered) {
    // One Add per counted object rebuilds the entry with its former count.
    for (int k = 0; k < entry.count; ++k)
      definitions.Add(entry.typeName.Text(), entry.classId);
    KFbxDefinitionTable::Entry* added = definitions.Find(entry.typeName.Text());
    // Clearing the table dropped these marks, so they are set again on each rebuilt entry. An
    // entry is generic when its class is an exclusive collection or has no dedicated writer.
    added->templated = templates;
    added->generic = KFbxIsOfKernelClass(entry.classId, eKFbxClass_KFbxCollectionExclusive) ||
                     !KFbxHasDedicatedWriter(entry.classId, false);
  }
  if (progress) progress->Reset(float(definitions.GetObjectCount()));
  // Raised only while the entries and their templates are written, and lowered again once the
  // section is closed.
  inDefinitions = true;
  const int plugins = manager ? manager->GetPluginCount() : 0;
  BeginSection(" Object definitions", "Definitions");
  KFbxWriteDefinitionEntries(*file, definitions, plugins, [&](const KFbxDefinitionTable::Entry& entry) {
    WritePropertyTemplate(entry.classId, entry.classId.Is(KFbxNodeAttribute::ClassId()));
    // Inline attributes have no entry of their own, so their class templates are attached to the
    // node entry. The member flag keeps them from being written again for a further entry of a
    // node class.
    if (!entry.classId.Is(KFbxNode::ClassId()) || attributeTemplatesWritten) return;
    attributeTemplatesWritten = true;
    // The classes of the attributes written inside nodes, each once.
    std::vector<KFbxClassHandle> done;
    const KFbxClassHandle attributeClass = KFbxNodeAttribute::ClassId();
    for (int k = 0; k < from->GetSrcObjectCount(&attributeClass); ++k) {
      auto* attribute = static_cast<KFbxNodeAttribute*>(from->GetSrcObject(&attributeClass, k));
      if (!attribute || attribute->GetFlag(1) || !IsInlineAttribute(attribute) || attribute->GetNodeCount() == 0)
        continue;
      const KFbxClassHandle classId = attribute->GetClassId();
      // One template serves all attributes of a class: with three meshes and a camera, the second
      // and third mesh stop here and two templates are written.
      if (std::find(done.begin(), done.end(), classId) != done.end()) continue;
      done.push_back(classId);
      WritePropertyTemplate(classId, true);
    }
  });
  EndSection();
  inDefinitions = false;
}

// Uses the same block name as WriteProperties and sends each property through WriteProperty, so
// templates and objects agree on which types are written and how.
void KFbx6WriterImpl::WritePropertyTemplate(const KFbxClassHandle& classId, bool forAttribute) {
  KFbxWritePropertyTemplate(*file, classId, allPropertyTypes ? "Properties70" : "Properties60",
                            [&](const KFbxProperty& property) { WriteProperty(property, forAttribute); });
}

// ---- Objects section -------------------------------------------------------------------------

int KFbx6WriterImpl::GetInstanceDepth(const KFbxObject* object) {
  int depth = 0;
  // Counts the links up to the original: 0 for an object that is not an instance, 2 for an
  // instance of an instance. The cap of 1 << 20 (1,048,576) steps ends the loop even if the chain
  // runs in a circle.
  for (const KFbxObject* at = object->GetInstanceSource(); at && depth < 1 << 20; at = at->GetInstanceSource())
    ++depth;
  return depth;
}

// Puts instance sources ahead of their instances, since a source is always one level shallower.
// Null entries are dropped.
std::vector<KFbxObject*> KFbx6WriterImpl::ObjectsByDepth(KFbxDocument* from, const KFbxClassHandle& classId) const {
  std::vector<std::pair<int, KFbxObject*>> list;
  for (int i = 0; i < from->GetSrcObjectCount(&classId); ++i) {
    KFbxObject* object = from->GetSrcObject(&classId, i);
    if (!object) continue;
    list.emplace_back(GetInstanceDepth(object), object);
  }
  // The sort must be stable so that objects of equal depth keep the document's order. A, B, C, D
  // with depths 1, 0, 2, 0 come out as B, D, A, C.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KFbxObject*> objects;
  for (const auto& entry : list)
    objects.push_back(entry.second);
  return objects;
}

// Writes the objects in one of two orders, depending on whether a scene is set. Cancellation is
// polled between steps and inside loops; the section is still closed afterwards, and the result is
// then false.
bool KFbx6WriterImpl::WriteObjectsSection(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  BeginSection(" Object properties", "Objects");
  inDefinitions = false;
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  for (int i = 0; i < from->GetSrcObjectCount(&documentClass) && !cancelled; ++i) {
    KFbxObject* child = from->GetSrcObject(&documentClass, i);
    WriteObjectHeader(child, "Document", KFbxObjectTypeName(child));
    out.BeginBlock();
    out.WriteIntField("Version", 100);
    writer->WriteObjectProperties(child);
    out.EndBlock();
    out.EndField();
  }
  // The document info, materials, videos (flagged ones too) and textures.
  auto writeInfoAndShading = [&]() {
    // Both branches below share this sequence. Poses, selections and deformers need a scene and
    // are passed over when only a plain document is written.
    if (!cancelled) WriteSceneInfo(from->GetDocumentInfo());
    if (scene && !cancelled) WritePoses(scene);
    if (scene && !cancelled) WriteSelections(from);
    WriteMaterials(from);
    if (scene && !cancelled) WriteDeformers(scene);
    if (!cancelled) WriteVideos(from);
    WriteTextures(from);
    if (!cancelled) WriteBindings(from, scene != nullptr);
  };
  const bool models = BoolOption("Model", true);
  // Node attributes written as objects of their own (not inside a model).
  auto writeSeparateAttributes = [&]() {
    const KFbxClassHandle attributeClass = KFbxNodeAttribute::ClassId();
    for (KFbxObject* object : ObjectsByDepth(from, attributeClass)) {
      if (cancelled || object->GetFlag(1)) continue;
      auto* attribute = static_cast<KFbxNodeAttribute*>(object);
      // Attributes already written within a node's block are skipped. An inline attribute with no
      // node passes, because no model block has written it.
      if (IsInlineAttribute(attribute) && attribute->GetNodeCount() > 0) continue;
      WriteObjectHeader(attribute, attribute->Is(KFbxGeometryBase::ClassId()) ? "Geometry" : "NodeAttribute",
                        attribute->GetTypeName());
      out.BeginBlock();
      writer->WriteObjectProperties(attribute);
      WriteNodeAttribute(attribute);
      out.EndBlock();
      out.EndField();
    }
  };
  if (scene) {
    writer->WritePluginParameterBlocks(out, [](KFbxObject*) {}, [this] { return cancelled; });
    if (KFbxNode* root = scene->GetRootNode()) {
      for (int i = 0; i < scene->GetNodeCount() && !cancelled; ++i) {
        KFbxNode* node = scene->GetNode(i);
        // The root node gets no model record. Connections to it are still written, because
        // inThisFile accepts the scene's root without an entry in inFile.
        if (node && node != root && !node->GetFlag(1)) WriteModel(node);
      }
    }
    if (models) writeSeparateAttributes();
    if (models && !cancelled) WriteGeometryWeightedMaps(from);
    if (!cancelled) WriteGenericNodes(scene);
    if (!cancelled) WriteContainers(from);
    writeInfoAndShading();
    if (!cancelled) WriteCharacterObjects6(scene);
    if (!cancelled) WriteConstraints(scene);
    if (!cancelled) WriteGlobalSettings(scene);
  } else {
    writeInfoAndShading();
    if (!cancelled) WriteCollections(from);
    for (KFbxObject* object : ObjectsByDepth(from, KFbxThumbnail::ClassId())) {
      auto* thumbnail = static_cast<KFbxThumbnail*>(object);
      // A thumbnail whose size is not set is left out before its header is written, so it never
      // enters inFile and connections to it are dropped too.
      if (cancelled || thumbnail->GetSize() == KFbxThumbnail::eNotSet) continue;
      WriteObjectHeader(thumbnail, "Thumbnail", thumbnail->GetClassId().GetFbxSubTypeName());
      // Closes the field that WriteObjectHeader opened. The image is left out when it only repeats
      // the one of the instance source; the properties are written either way.
      WriteThumbnailContent(thumbnail, !KFbxThumbnailRepeatsItsInstanceSource(*thumbnail));
    }
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    // Without a scene there is no root node to exclude, so nodes are taken straight from the
    // document's connections.
    for (int i = 0; i < from->GetSrcObjectCount(&nodeClass) && !cancelled; ++i)
      if (auto* node = static_cast<KFbxNode*>(from->GetSrcObject(&nodeClass, i)); node && !node->GetFlag(1))
        WriteModel(node);
    writeSeparateAttributes();
  }
  if (!cancelled) WriteGenericObjects(from);
  inDefinitions = true;
  // EndSection stands first so that short-circuiting cannot skip it: the block and field are
  // closed even after a cancel.
  return EndSection() && !cancelled;
}

void KFbx6WriterImpl::WriteGenericObjects(KFbxDocument* from) {
  // The base class handle selects objects of every kind; the definitions table then keeps just the
  // generic ones. Ordering by depth puts a generic source ahead of its instances.
  for (KFbxObject* object : ObjectsByDepth(from, KFbxObject::ClassId())) {
    if (cancelled) return;
    if (!definitions.IsGenericObject(object)) continue;
    WriteObjectHeader(object, KFbxObjectTypeName(object), object->GetTypeName());
    file->BeginBlock();
    writer->WriteObjectProperties(object);
    file->EndBlock();
    file->EndField();
  }
}

// ---- Scene info, thumbnails, global settings ------------------------------------------------

void KFbx6WriterImpl::WriteSceneInfo(KFbxDocumentInfo* info) {
  // Used for the "Objects" section and again for the summary. A document without info writes
  // nothing.
  if (info)
    KFbxWriteSceneInfo(*file, *writer, info, [this](KFbxThumbnail* thumbnail) { WriteThumbnailBlock(thumbnail); });
}

void KFbx6WriterImpl::WriteThumbnailBlock(KFbxThumbnail* thumbnail) {
  if (thumbnail->GetSize() == KFbxThumbnail::eNotSet) return;
  // Only the field is opened here; WriteThumbnailContent opens the block and closes both.
  file->BeginField("Thumbnail");
  WriteThumbnailContent(thumbnail);
}

// Expects an open field, either from WriteThumbnailBlock or from WriteObjectHeader, and closes it
// at the end. A caller that also closed the field would unbalance the file.
void KFbx6WriterImpl::WriteThumbnailContent(KFbxThumbnail* thumbnail, bool withImage) {
  KFbxFieldFile& out = *file;
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  if (withImage) WriteThumbnailImage(thumbnail);
  writer->WriteObjectProperties(thumbnail);
  out.EndBlock();
  out.EndField();
}

void KFbx6WriterImpl::WriteThumbnailImage(KFbxThumbnail* thumbnail) {
  KFbxWriteThumbnailImageFields(*file, *thumbnail);
}

void KFbx6WriterImpl::WriteGlobalSettings(KFbxScene* written) {
  KFbxGlobalSettings* settings = written->GetGlobalSettings();
  if (settings && !settings->GetFlag(1)) KFbxWriteGlobalSettings(*file, *writer, settings);
}

// ---- Connections ---------------------------------------------------------------------------

bool KFbx6WriterImpl::WriteConnectionsSection(KFbxDocument* from) {
  BeginSection(" Object connections", "Connections");
  KFbxNode* root = scene ? scene->GetRootNode() : nullptr;
  // The name is copied before the rename, as a bare pointer into the node might not outlive
  // SetName. While the section is written the root is called "Scene", so records that end at it
  // carry that name. The old name is put back at the end, so no early return may be added in
  // between.
  const KString rootName = root ? KString(root->GetName()) : KString();
  if (root) root->SetName("Scene");
  const KFbxClassHandle plugClass = KFbxKernelClassId(eKFbxClass_KFbxControlSetPlug);
  const KFbxClassHandle constraintClass = KFbxKernelClassId(eKFbxClass_KFbxConstraint);
  const KFbxClassHandle characterClass = KFbxKernelClassId(eKFbxClass_KFbxCharacter);
  for (int i = 0; i < from->GetSrcObjectCount(); ++i) {
    KFbxObject* object = from->GetSrcObject(nullptr, i);
    // Control set plugs and constraints wait for the loops below, where options decide about them.
    // The handles are checked for validity first, so a class that is not available filters nothing
    // out.
    if (!object || (plugClass.IsValid() && object->Is(plugClass)) ||
        (constraintClass.IsValid() && object->Is(constraintClass)))
      continue;
    WriteObjectConnections(from, object);
  }
  const bool characters = BoolOption("Character", true);
  const bool constraints = BoolOption("Constraint", true);
  if (scene && characters && plugClass.IsValid())
    for (int i = 0; i < from->GetSrcObjectCount(&plugClass); ++i)
      WriteObjectConnections(from, from->GetSrcObject(&plugClass, i));
  if (scene && (characters || constraints) && constraintClass.IsValid())
    for (int i = 0; i < from->GetSrcObjectCount(&constraintClass); ++i) {
      KFbxObject* constraint = from->GetSrcObject(&constraintClass, i);
      const bool character = characterClass.IsValid() && constraint && constraint->Is(characterClass);
      // Characters turn up in the constraint list but obey their own option. With "Character" off
      // and "Constraint" on, characters are skipped and the other constraints written; the loop
      // therefore runs if either option is on.
      if (character ? characters : constraints) WriteObjectConnections(from, constraint);
    }
  KFbxFieldFile& out = *file;
  // Objects that flattening moved get an "OD" record naming the object and then the document it
  // came from. Those whose header was not written are passed over.
  for (int i = 0; i < flattening.GetMovedCount(); ++i) {
    KFbxObject* object = flattening.GetMovedObject(i);
    if (object->GetFlag(1) || !inFile.count(object)) continue;
    out.BeginField("Connect");
    out.WriteString("OD");
    out.WriteString(object->GetNameWithPrefix());
    out.WriteString(flattening.GetMovedFrom(i)->GetNameWithPrefix());
    out.EndField();
  }
  if (root) root->SetName(rootName.Text());
  return EndSection();
}

// Writes the records that arrive at this object, so each link is written once, from its
// destination's side. A child document is the exception: it writes its own link to the walked
// document.
void KFbx6WriterImpl::WriteObjectConnections(KFbxDocument* walked, KFbxObject* object) {
  if (!object || object->GetFlag(1)) return;
  KFbxFieldFile& out = *file;
  auto connect = [&](const char* kind, std::initializer_list<KString> values) {
    out.BeginField("Connect");
    out.WriteString(kind);
    for (const KString& value : values)
      out.WriteString(value);
    out.EndField();
  };
  // A node attribute written inside its node stands for that node.
  auto standIn = [](KFbxObject* target) -> KFbxObject* {
    // Since an inline attribute has no record of its own, a link naming it would point at nothing.
    // It resolves to its first node; one without a node stands for itself.
    if (target->Is(KFbxNodeAttribute::ClassId()) && IsInlineAttribute(target))
      if (KFbxNode* node = static_cast<KFbxNodeAttribute*>(target)->GetNode(0)) return node;
    return target;
  };
  auto nameOf = [&](KFbxObject* target) { return standIn(target)->GetNameWithPrefix(); };
  // A record whose source or destination the file does not hold is left out.
  auto inThisFile = [&](KFbxObject* end) {
    KFbxObject* written = standIn(end);
    // The walked document and the scene's root have no object header, yet are valid ends, so they
    // are accepted without being in inFile.
    return written == walked || inFile.count(written) != 0 || (scene && written == scene->GetRootNode());
  };
  if (!inThisFile(object)) return;
  if (object->Is(KFbxDocument::ClassId())) {
    connect("OO", {object->GetNameWithPrefix(), walked->GetNameWithPrefix()});
    return;
  }
  const bool models = BoolOption("Model", true);
  const bool toNode = object->Is(KFbxNode::ClassId());
  const KString destination = nameOf(object);
  KFbxProperty root = object->RootProperty();
  for (int i = 0; i < root.CountSourceObjects(); ++i) {
    KFbxObject* source = root.GetSourceObject(i);
    // Links from the object to itself and sources that belong to another document are left out.
    if (!source || source == object || source->GetFlag(1) || source->GetDocument() != walked) continue;
    // An inline attribute already sits in its node's block, so a link would tie the node to
    // itself. With "Model" off, no attribute is linked to a node at all.
    if (toNode && source->Is(KFbxNodeAttribute::ClassId()) && (!models || IsInlineAttribute(source))) continue;
    if (!inThisFile(source)) continue;
    connect("OO", {source->GetNameWithPrefix(), destination});
  }
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
    if (!Fbx6HasSources(p)) continue;
    const KString name = p.GetHierarchicalName();
    for (const KFbxProperty& source : KFbxPropertySources(p)) {
      KFbxObject* owner = source.GetOwnerObject();
      if (!owner || owner->GetFlag(1) || !inThisFile(owner)) continue;
      connect("PP", {nameOf(owner), source.GetHierarchicalName(), destination, name});
    }
    for (int i = 0; i < p.CountSourceObjects(); ++i) {
      KFbxObject* source = p.GetSourceObject(i);
      if (!source || source->GetFlag(1) || !inThisFile(source)) continue;
      // "EP" marks the walked document itself as the source of a property; other objects give
      // "OP".
      connect(source == walked ? "EP" : "OP", {source->GetNameWithPrefix(), destination, name});
    }
  }
  // Properties connected to the object as a whole hang on its root property, which gives a "PO"
  // record with no destination property name.
  for (const KFbxProperty& source : KFbxPropertySources(root)) {
    KFbxObject* owner = source.GetOwnerObject();
    if (!owner || owner->GetFlag(1) || !inThisFile(owner)) continue;
    connect("PO", {nameOf(owner), source.GetHierarchicalName(), destination});
  }
}

// ---- Version5 and Summary ------------------------------------------------------------------

bool KFbx6WriterImpl::WriteVersion5Section(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  out.WriteComment("Version 5 settings");
  out.WriteComment(kFbx6Dashes);
  out.WriteComment("");
  out.BeginField("Version5");
  out.BeginBlock();
  KFbxGlobalSettings* global = written->GetGlobalSettings();
  KFbxSceneLightSettings* light = written->GetLightSettings();
  KFbxSceneCameraSettings* camera = written->GetCameraSettings();
  KFbxSceneTimeSettings* time = written->GetTimeSettings();
  out.BeginField("AmbientRenderSettings");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  // Without global settings a default-constructed colour is written, so the field is present in
  // either case.
  const KFbxColor ambient = global ? global->GetAmbientColor() : KFbxColor();
  const double ambientValues[4] = {ambient.mRed, ambient.mGreen, ambient.mBlue, ambient.mAlpha};
  out.WriteDoublesField("AmbientLightColor", 4, ambientValues);
  out.EndBlock();
  out.EndField();
  if (light) {
    KFbxWriteFogOptions(out, light);
    KFbxWriteShadowPlanes(out, light);
  }
  out.BeginField("Settings");
  out.BeginBlock();
  out.WriteStringField("FrameRate", KTime::GetTimeModeName(global ? global->GetTimeMode() : 0));
  if (time) {
    int format = time->GetTimeFormat();
    // The global format only says "use the library-wide setting", so it is resolved to a concrete
    // value before writing. If the library-wide setting is itself the global format, 1 is written.
    if (format == KTime::eGlobalFormat)
      format = KTime::GetGlobalTimeFormat() == KTime::eGlobalFormat ? 1 : KTime::GetGlobalTimeFormat();
    out.WriteIntField("TimeFormat", format);
    KFbxWriteTimeMarkers(out, time);
  }
  // With no global settings the span stays as constructed, and its start and stop are still
  // written, as raw 64-bit time values.
  KTimeInterval span;
  if (global) global->GetTimelineDefaultTimeSpan(span);
  out.WriteInt64Field("TimeLineStartTime", span.GetStart().Get());
  out.WriteInt64Field("TimeLineStopTime", span.GetStop().Get());
  out.EndBlock();
  out.EndField();
  out.BeginField("RendererSetting");
  out.BeginBlock();
  out.WriteKStringField("DefaultCamera", global ? global->GetDefaultCamera() : KString());
  out.WriteIntField("DefaultViewingMode", camera ? camera->GetDefaultViewingMode() : 0);
  // Closes two levels at once: "RendererSetting" and the enclosing "Version5".
  KFbxEndFieldBlocks(out, 2);
  return CheckFile();
}

void KFbx6WriterImpl::WriteSummarySection(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  // If the extra section cannot be appended, the summary is left out without an error being
  // reported from here.
  if (!out.AppendSection()) return;
  KFbxBeginSummary(
      out, written, Settings(), [](bool isTemplate) { return isTemplate; },
      BoolOption("Password_Enable", true) && !StringOption("Password", "").IsEmpty(),
      Fbx6CountNodes(written->GetRootNode()), Fbx6CountOf(written, eKFbxClass_KFbxCharacter),
      Fbx6CountOf(written, eKFbxClass_KFbxConstraint), 0);
  WriteSceneInfo(written->GetDocumentInfo());
  KFbxWriteSummaryTakes(out, written, [&](const char*, KFbxTakeEntry& take) {
    out.BeginField("Take");
    out.WriteString(take.mName);
    out.BeginBlock();
    // Comments and thumbnail appear only if the take has them, while both time spans are written
    // for each take.
    if (!take.mComments.IsEmpty()) out.WriteKStringField("Comments", take.mComments);
    out.WriteTimeSpanField("LocalTime", take.mLocalTime.GetStart(), take.mLocalTime.GetStop());
    out.WriteTimeSpanField("ReferenceTime", take.mReferenceTime.GetStart(), take.mReferenceTime.GetStop());
    if (take.GetThumbnail()) WriteThumbnailBlock(take.GetThumbnail());
    out.EndBlock();
    out.EndField();
  });
  // Closes the field and block that KFbxBeginSummary left open. The last call then ends the
  // section begun by AppendSection; it is the file's own EndSection, not this class's method of
  // that name.
  out.EndBlock();
  out.EndField();
  out.EndSection();
}
