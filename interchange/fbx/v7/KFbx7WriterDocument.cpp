// Object headers, the header extension with "SceneInfo", "GlobalSettings",
// the "Documents", "References" and "Connections" sections, thumbnails.

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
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
  // Hook of the record that WriteFileStart receives from WriteHeader, so impl has to be set before
  // that call. A document without info adds nothing here.
  void WriteExtraData(KFbxFieldFile*) override {
    if (info) impl->WriteSceneInfo(info);
  }
};

const char* const kDashes = "----------------------------------------------------------------";

bool IsDocument(const KFbxObject* object) { return object && object->Is(KFbxDocument::ClassId()); }

// True when the property has sources of its own (asked before the object
// queries, for the same reason).
bool HasOwnSources(const KFbxProperty& property) {
  // An invalid reference or a property without a connection point of its own counts as having no
  // sources.
  const KFbxPropertyRef& ref = property.GetRef();
  const KFbxConnectionPoint* point = ref.IsValid() ? ref.store->GetOwnPoint(ref.id) : nullptr;
  return point && point->GetSourceCount() > 0;
}

// Names of the documents from the root document down to document.

}  // namespace

void KFbx7WriterImpl::WriteSectionComment(const char* title) {
  KFbxWriteSectionComment(*file, title, (KString(kDashes) + "--").Text());
}

// Leaves the field and its block open. The caller writes the content and closes both with
// EndSection, whose result then stands for the whole section.
void KFbx7WriterImpl::BeginSection(const char* title, const char* field) {
  WriteSectionComment(title);
  file->BeginField(field);
  file->BeginBlock();
}

bool KFbx7WriterImpl::EndSection() {
  file->EndBlock();
  file->EndField();
  return CheckFile();
}

// Unlike WriteHeader, which passes on the field file's own error through SetErrorFromFile, this
// reports every file error under the one disk-space code.
bool KFbx7WriterImpl::CheckFile() {
  if (!FileHasError()) return true;
  SetError(KFbxWriter::eOutOfDiskSpace);
  return false;
}

// Opens the object's field and leaves it open, so the caller adds the block and ends both. With a
// null typeName or subType it returns false before anything is written. An instance source without
// a reference name also gives false, but by then the field is open and the id, name and subtype
// are in it.
bool KFbx7WriterImpl::WriteObjectHeader(KFbxObject* object, const char* typeName, const char* subType) {
  if (!typeName || !subType) return false;
  KFbxFieldFile& out = *file;
  out.BeginField(typeName);
  out.WriteInt64(GetObjectId(object));
  // WriteObjectConnections drops records whose ends are not in this set, so object headers have to
  // be written before the "Connections" section.
  inFile.insert(object);
  out.WriteString(object->GetNameWithPrefix());
  out.WriteString(subType);
  if (KFbxObject* source = object->GetInstanceSource()) {
    const KString* name = FindReferenceName(source);
    if (!name) return false;
    out.WriteString("ReferenceTo");
    out.WriteString(*name);
  }
  // An object living in a document other than the one being written also names that document by
  // id. Objects without a document, or in the written one, get no "Doc" pair.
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
    // Both fields must be filled before WriteFileStart, because WriteExtraData reads them.
    header.impl = this;
    header.info = from->GetDocumentInfo();
    header.fileVersion = out.GetFileVersion();
    if (!out.WriteFileStart(&header)) {
      SetErrorFromFile();
      return false;
    }
  }
  const int version = out.GetFileVersion();
  // The test is true unless the version is a multiple of 1000: 7000 gives 0 and 0 and writes no
  // settings here, while 7100 gives 1 in the first term and writes them. The settings come from
  // the scene member, not from the document passed in, and are skipped when no scene is set.
  if ((version % 1000 / 100 != 0 || version % 100 != 0) && scene) WriteGlobalSettings(scene);
  if (FileHasError()) {
    SetErrorFromFile();
    return false;
  }
  return true;
}

// Lists from and then its sub-documents depth first, each once. If A holds B and C, and B also
// holds C, the result is A, B, C.
void KFbx7WriterImpl::CollectDocuments(KFbxDocument* from, std::vector<KFbxDocument*>& documents) {
  if (!from) return;
  for (KFbxDocument* known : documents)
    if (known == from) return;
  // Added before the recursion, so that documents connected in a circle end at the check above
  // instead of recursing forever.
  documents.push_back(from);
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  for (int i = 0; i < from->GetSrcObjectCount(&documentClass); ++i)
    CollectDocuments(static_cast<KFbxDocument*>(from->GetSrcObject(&documentClass, i)), documents);
}

bool KFbx7WriterImpl::WriteDocumentsSection(KFbxDocument* from) {
  std::vector<KFbxDocument*> documents;
  CollectDocuments(from, documents);
  // Happens only for a null document. It counts as success and leaves the section out of the file.
  if (documents.empty()) return true;
  BeginSection(" Documents Description", "Documents");
  file->WriteIntField("Count", int32_t(documents.size()));
  // Index 0 is the document passed in, whose info WriteHeader hands to the header record of a new
  // file. Only the sub-documents write their "SceneInfo" inside their own record.
  for (size_t i = 0; i < documents.size() && !FileHasError(); ++i)
    WriteDocument(documents[i], i > 0);
  return EndSection();
}

void KFbx7WriterImpl::WriteDocument(KFbxDocument* written, bool withInfo) {
  KFbxFieldFile& out = *file;
  out.BeginField("Document");
  out.WriteInt64(GetObjectId(written));
  // Documents get no object header, so they are entered here. Without this, connections to them
  // would be left out.
  inFile.insert(written);
  out.WriteString(written->GetName());
  out.WriteString(KFbxObjectTypeName(written));
  out.BeginBlock();
  writer->WriteObjectProperties(written);
  if (written->Is(KFbxScene::ClassId())) {
    KFbxNode* root = static_cast<KFbxScene*>(written)->GetRootNode();
    // A scene without a root node writes 0, the same value GetObjectId gives for the written
    // scene's root.
    out.WriteInt64Field("RootNode", root ? GetObjectId(root) : 0);
    if (root) inFile.insert(root);
  }
  if (withInfo && written->GetDocumentInfo()) WriteSceneInfo(written->GetDocumentInfo());
  out.EndBlock();
  out.EndField();
}

// Linear search by object identity. The pointer returned points into the references vector, so it
// must not be kept across a change to that vector.
const KString* KFbx7WriterImpl::FindReferenceName(const KFbxObject* object) const {
  for (const auto& entry : references)
    if (entry.first == object) return &entry.second;
  return nullptr;
}

bool KFbx7WriterImpl::WriteReferencesSection(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  BeginSection(" Document References", "References");
  KFbxWriteReferences(
      out, from, outputPath, references,
      [&](KFbxObject* object, bool internal) {
        out.BeginField("Object");
        // An internal reference has two values, id and name; the others have the name alone. The
        // id is the one GetObjectId returns everywhere in this write, so it matches the object's
        // header.
        if (internal) out.WriteInt64(GetObjectId(object));
        out.WriteString(object->GetNameWithPrefix());
        out.EndField();
      },
      [&](KFbxDocument* document) {
        out.BeginField("DocumentPath");
        // All names of the path become values of the one "DocumentPath" field.
        for (const KString& name : KFbxDocumentPathNames(document))
          out.WriteString(name);
        out.EndField();
      });
  return EndSection();
}

// ---- Connections ---------------------------------------------------------------------

bool KFbx7WriterImpl::WriteConnectionsSection(KFbxDocument* from) {
  // Relies on inFile being complete, so it has to follow the sections that write documents and
  // objects.
  BeginSection(" Object connections", "Connections");
  std::vector<KFbxDocument*> documents;
  CollectDocuments(from, documents);
  const KFbxClassHandle plugClass = KFbxKernelClassId(eKFbxClass_KFbxControlSetPlug);
  const KFbxClassHandle characterClass = KFbxKernelClassId(eKFbxClass_KFbxCharacter);
  for (KFbxDocument* walked : documents) {
    // Objects whose connections are written ahead of the rest: control-set plugs, then characters.
    // With the Character option off the list stays empty, and such objects are just met in the
    // general loop below.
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
      // Objects handled in the first pass are skipped, or their records would appear twice.
      if (std::find(first.begin(), first.end(), object) == first.end()) WriteObjectConnections(walked, object);
    }
  }
  return EndSection();
}

// Writes one "C" record. A pair with true takes the next number from values64, a pair with false
// writes its own string. For example, kind "OP" with {true, true, false "X"} and ids {5, 9} gives
// "OP", 5, 9, "X". values64 needs at least as many entries as there are true pairs.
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
  // A record whose source or destination the file does not hold is left out.
  auto inThisFile = [this](const KFbxObject* end) {
    // The written scene's root node is accepted even if no document record has entered it.
    return inFile.count(end) != 0 || (scene && end == scene->GetRootNode());
  };
  // Objects with flag 1 set are left out as destinations here, and as sources in the loops below.
  if (!object || object->GetFlag(1) || !inThisFile(object)) return;
  using Values = std::vector<std::pair<bool, KString>>;
  const Values idId = {{true, {}}, {true, {}}};
  // A nested document gets only its link to the walked one. Its own content is covered when
  // WriteConnectionsSection walks it in turn.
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
    // Only sources of the walked document count here. The property loops below have no such test
    // and accept a source from another document as long as the file holds it.
    if (!source || source == object || source->GetFlag(1) || source->GetDocument() != walked || !inThisFile(source))
      continue;
    // With the Model option off, links from a node attribute to its node are dropped, while other
    // links stay.
    if (!models && source->Is(attributeClass) && object->Is(nodeClass)) continue;
    WriteConnection("OO", source->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(), idId,
                    {GetObjectId(source), GetObjectId(object)});
  }
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
    if (!HasOwnSources(p)) continue;
    const KString name = p.GetHierarchicalName();
    // Property to property: the record names each end by its owner's id followed by the property's
    // hierarchical name, source first.
    for (const KFbxProperty& source : KFbxPropertySources(p)) {
      KFbxObject* owner = source.GetOwnerObject();
      if (!owner || owner->GetFlag(1) || !inThisFile(owner)) continue;
      WriteConnection("PP", owner->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                      {{true, {}}, {false, source.GetHierarchicalName()}, {true, {}}, {false, name}},
                      {GetObjectId(owner), GetObjectId(object)});
    }
    for (int i = 0; i < p.CountSourceObjects(); ++i) {
      KFbxObject* source = p.GetSourceObject(i);
      if (!source || source->GetFlag(1) || !inThisFile(source)) continue;
      // When the source is the walked document itself, the record carries no source id, only the
      // object's id and the property name. Its comment therefore starts with an empty source name.
      if (source == walked)
        WriteConnection("EP", ", " + object->GetNameWithPrefix(), {{true, {}}, {false, name}}, {GetObjectId(object)});
      else
        WriteConnection("OP", source->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                        {{true, {}}, {true, {}}, {false, name}}, {GetObjectId(source), GetObjectId(object)});
    }
  }
  // Properties connected to the object itself, that is to its root property, so only the source
  // end has a property name.
  for (const KFbxProperty& source : KFbxPropertySources(root)) {
    KFbxObject* owner = source.GetOwnerObject();
    if (!owner || owner->GetFlag(1) || !inThisFile(owner)) continue;
    WriteConnection("PO", owner->GetNameWithPrefix() + ", " + object->GetNameWithPrefix(),
                    {{true, {}}, {false, source.GetHierarchicalName()}, {true, {}}},
                    {GetObjectId(owner), GetObjectId(object)});
  }
}

// ---- Scene info, thumbnails, global settings ---------------------------------------

void KFbx7WriterImpl::WriteSceneInfo(KFbxDocumentInfo* info) {
  if (info)
    KFbxWriteSceneInfo(*file, *writer, info, [this](KFbxThumbnail* thumbnail) { WriteThumbnailBlock(thumbnail); });
}

// The form nested in a "SceneInfo" record: it has no object header and no id, so connections can't
// refer to it through this block.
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
  // Returning before the header also keeps the thumbnail out of inFile, so its connections are
  // left out too.
  if (thumbnail->GetSize() == KFbxThumbnail::eNotSet) return;
  KFbxFieldFile& out = *file;
  WriteObjectHeader(thumbnail, "Thumbnail", thumbnail->GetClassId().GetFbxSubTypeName());
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  const int bytes = thumbnail->GetSizeInBytes();
  // An instance that repeats its source's image writes only the version and its properties.
  if (!KFbxThumbnailRepeatsItsInstanceSource(*thumbnail)) {
    out.WriteIntField("Format", thumbnail->GetDataFormat());
    out.WriteIntField("Size", thumbnail->GetSize());
    out.WriteIntField("ImageEncoding", 0);
    // With no bytes the format and size are still written, but the "ImageData" field is omitted.
    // WriteThumbnailBlock writes that field without this test.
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
  if (settings) KFbxWriteGlobalSettings(*file, *writer, settings);
}
