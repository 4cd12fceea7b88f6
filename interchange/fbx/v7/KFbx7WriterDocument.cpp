// Object headers, the header extension with "SceneInfo", "GlobalSettings",
// the "Documents", "References" and "Connections" sections, thumbnails.

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxCriteria.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>

namespace {

// The header record of an FBX 7 write: the standard header extension, then
// the document's "SceneInfo".
struct KFbx7HeaderOut : KFbxFileHeaderRecord {
  KFbx7WriterImpl* impl = nullptr;
  KFbxDocumentInfo* info = nullptr;
  void WriteExtraData(KFbxFieldFile*) override {
    if (info) impl->WriteSceneInfo(info);
  }
};

const char* const kDashes = "----------------------------------------------------------------";

bool IsDocument(const KFbxObject* object) { return object && object->Is(KFbxDocument::ClassId()); }

// The property sources of a property (never an object's root property), read
// from its connection point: the filtered queries would keep a cached view on
// every object's root property, which stays with the scene.
std::vector<KFbxProperty> PlainSources(const KFbxProperty& property) {
  std::vector<KFbxProperty> sources;
  const KFbxPropertyRef& ref = property.GetRef();
  const KFbxConnectionPoint* point = ref.IsValid() ? ref.store->GetOwnPoint(ref.id) : nullptr;
  for (int i = 0, count = point ? point->GetSourceCount() : 0; i < count; ++i) {
    KFbxProperty source = KFbxCriteria::PropertyOf(point->GetSource(i));
    if (source.IsValid() && !source.IsRoot()) sources.push_back(source);
  }
  return sources;
}

// True when the property has sources of its own (asked before the object
// queries, for the same reason).
bool HasOwnSources(const KFbxProperty& property) {
  const KFbxPropertyRef& ref = property.GetRef();
  const KFbxConnectionPoint* point = ref.IsValid() ? ref.store->GetOwnPoint(ref.id) : nullptr;
  return point && point->GetSourceCount() > 0;
}

// Names of the documents from the root document down to document.
std::vector<KString> DocumentPathNames(KFbxDocument* document) {
  KPtrArray<KFbxObject*> path;
  KFbxDocument::GetDocumentPath(document, path);
  std::vector<KString> names;
  for (int i = path.GetCount() - 1; i >= 0; --i)
    names.emplace_back(path.GetAt(i)->GetName());
  return names;
}

}  // namespace

void KFbx7WriterImpl::WriteSectionComment(const char* title) {
  file->WriteComment("");
  file->WriteComment(title);
  file->WriteComment((KString(kDashes) + "--").Text());
  file->WriteComment("");
}

void KFbx7WriterImpl::BeginSection(const char* title, const char* field) {
  WriteSectionComment(title);
  file->BeginField(field);
  file->BeginBlock();
}

bool KFbx7WriterImpl::EndSection() {
  file->EndBlock();
  file->EndField();
  if (!FileHasError()) return true;
  SetError(KFbxWriter::eOutOfDiskSpace);
  return false;
}

bool KFbx7WriterImpl::WriteObjectHeader(KFbxObject* object, const char* typeName, const char* subType) {
  if (!typeName || !subType) return false;
  KFbxFieldFile& out = *file;
  out.BeginField(typeName);
  out.WriteInt64(GetObjectId(object));
  out.WriteString(object->GetNameWithPrefix());
  out.WriteString(subType);
  if (KFbxObject* source = object->GetInstanceSource()) {
    const KString* name = FindReferenceName(source);
    if (!name) return false;
    out.WriteString("ReferenceTo");
    out.WriteString(*name);
  }
  KFbxDocument* home = object->GetDocument();
  if (home && home != document) {
    out.WriteString("Doc");
    out.WriteInt64(GetObjectId(home));
  }
  return true;
}

bool KFbx7WriterImpl::WriteHeader(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  // A caller's file (nested content) is written already; only the writer's
  // own new file gets its file header and header extension.
  if (!out.IsSectionOpenForWriting()) {
    KFbx7HeaderOut header;
    header.impl = this;
    header.info = from->GetDocumentInfo();
    header.fileVersion = out.GetFileVersion();
    if (!out.WriteFileStart(&header)) {
      SetErrorFromFile();
      return false;
    }
  }
  const int version = out.GetFileVersion();
  if ((version % 1000 / 100 != 0 || version % 100 != 0) && scene) WriteGlobalSettings(scene);
  if (FileHasError()) {
    SetErrorFromFile();
    return false;
  }
  return true;
}

void KFbx7WriterImpl::CollectDocuments(KFbxDocument* from, std::vector<KFbxDocument*>& documents) {
  if (!from) return;
  for (KFbxDocument* known : documents)
    if (known == from) return;
  documents.push_back(from);
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  for (int i = 0; i < from->GetSrcObjectCount(&documentClass); ++i)
    CollectDocuments(static_cast<KFbxDocument*>(from->GetSrcObject(&documentClass, i)), documents);
}

bool KFbx7WriterImpl::WriteDocumentsSection(KFbxDocument* from) {
  std::vector<KFbxDocument*> documents;
  CollectDocuments(from, documents);
  if (documents.empty()) return true;
  BeginSection(" Documents Description", "Documents");
  file->WriteIntField("Count", int32_t(documents.size()));
  for (size_t i = 0; i < documents.size() && !FileHasError(); ++i)
    WriteDocument(documents[i], i > 0);
  return EndSection();
}

void KFbx7WriterImpl::WriteDocument(KFbxDocument* written, bool withInfo) {
  KFbxFieldFile& out = *file;
  out.BeginField("Document");
  out.WriteInt64(GetObjectId(written));
  out.WriteString(written->GetName());
  out.WriteString(KFbxObjectTypeName(written));
  out.BeginBlock();
  writer->WriteObjectProperties(written);
  if (written->Is(KFbxScene::ClassId())) {
    KFbxNode* root = static_cast<KFbxScene*>(written)->GetRootNode();
    out.WriteInt64Field("RootNode", root ? GetObjectId(root) : 0);
  }
  if (withInfo && written->GetDocumentInfo()) WriteSceneInfo(written->GetDocumentInfo());
  out.EndBlock();
  out.EndField();
}

const KString* KFbx7WriterImpl::FindReferenceName(const KFbxObject* object) const {
  for (const auto& entry : references)
    if (entry.first == object) return &entry.second;
  return nullptr;
}

bool KFbx7WriterImpl::WriteReferencesSection(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  BeginSection(" Document References", "References");
  KPtrArray<KFbxDocument*> referenced;
  from->GetReferencedDocuments(referenced);
  for (int i = 0; i < referenced.GetCount(); ++i) {
    KFbxDocument* other = referenced.GetAt(i);
    KFbxDocumentInfo* info = other ? other->GetDocumentInfo() : nullptr;
    KString url = info ? info->SrcDocumentUrl.GetString() : KString();
    if (url.IsEmpty()) continue;
    url = KFbxCleanPath(KFbxGetAbsolutePath(url.Text()).Text());
    out.BeginField("FilePathUrl");
    out.WriteString(outputPath.IsEmpty() ? url : KFbxGetRelativePath(outputPath.Text(), url.Text()));
    out.BeginBlock();
    out.WriteStringField("ObjectType", other->Is(KFbxLibrary::ClassId()) ? "Library" : KFbxObjectTypeName(other));
    out.BeginField("DocumentPath");
    for (const KString& name : DocumentPathNames(other))
      out.WriteString(name);
    out.EndField();
    out.EndBlock();
    out.EndField();
  }
  int counter = 0;
  for (int i = 0; i < referenced.GetCount(); ++i) {
    KFbxDocument* other = referenced.GetAt(i);
    if (!other) continue;
    KPtrArray<KFbxObject*> objects;
    from->GetReferencedObjects(other, objects);
    bool internal = false;
    KPtrArray<KFbxObject*> path;
    KFbxDocument::GetDocumentPath(other, path);
    for (int p = 0; p < path.GetCount(); ++p)
      internal = internal || path.GetAt(p) == from;
    for (int k = 0; k < objects.GetCount(); ++k) {
      KFbxObject* object = objects.GetAt(k);
      KString name = KString("Reference_") + KString(++counter);
      references.emplace_back(object, name);
      out.BeginField("Reference");
      out.WriteString(name);
      out.WriteString(internal ? "Internal" : "External");
      out.BeginBlock();
      out.BeginField("Object");
      if (internal) out.WriteInt64(GetObjectId(object));
      out.WriteString(object->GetNameWithPrefix());
      out.EndField();
      out.BeginField("DocumentPath");
      for (const KString& pathName : DocumentPathNames(other))
        out.WriteString(pathName);
      out.EndField();
      out.EndBlock();
      out.EndField();
    }
  }
  return EndSection();
}

// ---- Connections ---------------------------------------------------------------------

bool KFbx7WriterImpl::WriteConnectionsSection(KFbxDocument* from) {
  BeginSection(" Object connections", "Connections");
  std::vector<KFbxDocument*> documents;
  CollectDocuments(from, documents);
  const KFbxClassHandle plugClass = KFbxKernelClassId(eKFbxClass_KFbxControlSetPlug);
  const KFbxClassHandle characterClass = KFbxKernelClassId(eKFbxClass_KFbxCharacter);
  for (KFbxDocument* walked : documents) {
    std::vector<KFbxObject*> first;
    if (walked->Is(KFbxScene::ClassId()) && BoolOption("Character", true)) {
      for (const KFbxClassHandle& classId : {plugClass, characterClass}) {
        if (!classId.IsValid()) continue;
        for (int i = 0; i < walked->GetSrcObjectCount(&classId); ++i)
          first.push_back(walked->GetSrcObject(&classId, i));
      }
    }
    for (KFbxObject* object : first)
      WriteObjectConnections(walked, object);
    for (int i = 0; i < walked->GetSrcObjectCount(); ++i) {
      KFbxObject* object = walked->GetSrcObject(nullptr, i);
      if (std::find(first.begin(), first.end(), object) == first.end()) WriteObjectConnections(walked, object);
    }
  }
  return EndSection();
}

void KFbx7WriterImpl::WriteConnection(const char* kind, const KString& comment,
                                      const std::vector<std::pair<bool, KString>>& values,
                                      const std::vector<int64_t>& values64) {
  KFbxFieldFile& out = *file;
  out.WriteComment("");
  out.WriteComment(comment.Text());
  out.BeginField("C");
  out.WriteString(kind);
  size_t nextId = 0;
  for (const auto& value : values) {
    if (value.first)
      out.WriteInt64(values64[nextId++]);
    else
      out.WriteString(value.second);
  }
  out.EndField();
}

void KFbx7WriterImpl::WriteObjectConnections(KFbxDocument* walked, KFbxObject* object) {
  if (!object || object->GetFlag(1)) return;
  using Values = std::vector<std::pair<bool, KString>>;
  const Values idId = {{true, {}}, {true, {}}};
  if (IsDocument(object)) {
    WriteConnection("OO", object->GetNameWithPrefix() + ", " + walked->GetNameWithPrefix(), idId,
                    {GetObjectId(object), GetObjectId(walked)});
    return;
  }
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  const KFbxClassHandle attributeClass = KFbxNodeAttribute::ClassId();
  const bool models = BoolOption("Model", true);
  KFbxProperty root = object->RootProperty();
  for (int i = 0; i < root.CountSourceObjects(); ++i) {
    KFbxObject* source = root.GetSourceObject(i);
    if (!source || source == object || source->GetFlag(1) || source->GetDocument() != walked) continue;
    if (!models && source->Is(attributeClass) && object->Is(nodeClass)) continue;
    WriteConnection("OO", source->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(), idId,
                    {GetObjectId(source), GetObjectId(object)});
  }
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
    if (!HasOwnSources(p)) continue;
    const KString name = p.GetHierarchicalName();
    for (const KFbxProperty& source : PlainSources(p)) {
      KFbxObject* owner = source.GetOwnerObject();
      if (!owner || owner->GetFlag(1)) continue;
      WriteConnection("PP", owner->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                      {{true, {}}, {false, source.GetHierarchicalName()}, {true, {}}, {false, name}},
                      {GetObjectId(owner), GetObjectId(object)});
    }
    for (int i = 0; i < p.CountSourceObjects(); ++i) {
      KFbxObject* source = p.GetSourceObject(i);
      if (!source || source->GetFlag(1)) continue;
      if (source == walked)
        WriteConnection("EP", ", " + object->GetNameWithPrefix(), {{true, {}}, {false, name}}, {GetObjectId(object)});
      else
        WriteConnection("OP", source->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                        {{true, {}}, {true, {}}, {false, name}}, {GetObjectId(source), GetObjectId(object)});
    }
  }
  for (const KFbxProperty& source : PlainSources(root)) {
    KFbxObject* owner = source.GetOwnerObject();
    if (!owner || owner->GetFlag(1)) continue;
    WriteConnection("PO", owner->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                    {{true, {}}, {false, source.GetHierarchicalName()}, {true, {}}},
                    {GetObjectId(owner), GetObjectId(object)});
  }
}

// ---- Scene info, thumbnails, global settings ---------------------------------------

void KFbx7WriterImpl::WriteSceneInfo(KFbxDocumentInfo* info) {
  if (!info) return;
  KFbxFieldFile& out = *file;
  out.BeginField("SceneInfo");
  out.WriteString("SceneInfo::GlobalInfo");
  out.WriteString("UserData");
  out.BeginBlock();
  out.WriteStringField("Type", "UserData");
  out.WriteIntField("Version", 100);
  if (info->GetThumbnail()) WriteThumbnailBlock(info->GetThumbnail());
  KFbxWriteSceneInfoMetaData(out, *info);
  writer->WriteObjectProperties(info);
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteThumbnailBlock(KFbxThumbnail* thumbnail) {
  if (thumbnail->GetSize() == KFbxThumbnail::eNotSet) return;
  KFbxFieldFile& out = *file;
  out.BeginField("Thumbnail");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  out.WriteIntField("Format", thumbnail->GetDataFormat());
  out.WriteIntField("Size", thumbnail->GetSize());
  out.WriteIntField("ImageEncoding", 0);
  out.BeginField("ImageData");
  out.WriteUByteArray(thumbnail->GetSizeInBytes(), thumbnail->GetThumbnailImage());
  out.EndField();
  writer->WriteObjectProperties(thumbnail);
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteThumbnailObject(KFbxObject* object) {
  auto* thumbnail = static_cast<KFbxThumbnail*>(object);
  if (thumbnail->GetSize() == KFbxThumbnail::eNotSet) return;
  KFbxFieldFile& out = *file;
  WriteObjectHeader(thumbnail, "Thumbnail", thumbnail->GetClassId().GetFbxSubTypeName());
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  const KFbxObject* sourceObject = thumbnail->GetInstanceSource();
  const auto* source = sourceObject && sourceObject->Is(KFbxThumbnail::ClassId())
                           ? static_cast<const KFbxThumbnail*>(sourceObject)
                           : nullptr;
  const int bytes = thumbnail->GetSizeInBytes();
  const bool sameImage =
      source && source->GetDataFormat() == thumbnail->GetDataFormat() && source->GetSize() == thumbnail->GetSize() &&
      source->GetSizeInBytes() == bytes &&
      (bytes == 0 ||
       std::equal(thumbnail->GetThumbnailImage(), thumbnail->GetThumbnailImage() + bytes, source->GetThumbnailImage()));
  if (!sameImage) {
    out.WriteIntField("Format", thumbnail->GetDataFormat());
    out.WriteIntField("Size", thumbnail->GetSize());
    out.WriteIntField("ImageEncoding", 0);
    if (bytes > 0) {
      out.BeginField("ImageData");
      out.WriteUByteArray(bytes, thumbnail->GetThumbnailImage());
      out.EndField();
    }
  }
  writer->WriteObjectProperties(thumbnail);
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteGlobalSettings(KFbxScene* written) {
  KFbxGlobalSettings* settings = written->GetGlobalSettings();
  if (!settings) return;
  KFbxFieldFile& out = *file;
  out.BeginField("GlobalSettings");
  out.BeginBlock();
  out.WriteIntField("Version", 1000);
  settings->ReadAxisProperties();
  // The global settings have no property template: every property is written.
  writer->WriteObjectProperties(settings);
  out.EndBlock();
  out.EndField();
}
