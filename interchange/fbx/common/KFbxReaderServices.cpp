#include "interchange/fbx/common/KFbxReaderServices.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/time/KTime.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxReader.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <algorithm>
#include <unordered_set>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// ---- Reference list ---------------------------------------------------------------

void KFbxReferenceList::Add(bool external, const char* referenceName, const char* objectName, const char* rootName,
                            const char* path, int64_t id) {
  KFbxReferenceRecord record;
  record.external = external;
  record.referenceName = referenceName ? referenceName : "";
  record.objectName = objectName ? objectName : "";
  record.rootDocumentName = rootName ? rootName : "";
  record.documentPath = path ? path : "";
  record.objectId = id;
  mRecords.push_back(std::move(record));
}

const KFbxReferenceRecord* KFbxReferenceList::FindByName(const char* name) const {
  for (const KFbxReferenceRecord& record : mRecords)
    if (record.referenceName == KString(name ? name : "")) return &record;
  return nullptr;
}

bool KFbxReferenceList::HasExternalPath(const char* path) const {
  for (const KFbxReferenceRecord& record : mRecords)
    if (record.external && record.documentPath == KString(path ? path : "")) return true;
  return false;
}

bool KFbxReferenceList::AllExternalResolved() const {
  return std::all_of(mRecords.begin(), mRecords.end(),
                     [](const KFbxReferenceRecord& record) { return !record.external || record.resolved; });
}

void KFbxReferenceList::Resolve(KFbxDocument* other, const KFbxDocument* reading, bool forceExternal) {
  if (!other || mRecords.empty()) return;
  KPtrArray<KFbxObject*> chain;
  KFbxDocument::GetDocumentPath(other, chain);
  KString path;
  for (int i = chain.GetCount() - 1; i >= 0; --i) {
    if (!path.IsEmpty()) path += "::";
    path += chain.GetAt(i)->GetName();
  }
  const bool external = forceExternal || !reading || other->GetRootDocument() != reading->GetRootDocument();
  ResolveIn(other, path, 0, external);
}

KFbxLibrary* KFbxCastToLibrary(KFbxObject* object) {
  return object && object->Is(KFbxLibrary::ClassId()) ? static_cast<KFbxLibrary*>(object) : nullptr;
}

KFbxConstraint* KFbxCastToConstraint(KFbxObject* object) {
  return object && object->Is(KFbxConstraint::ClassId()) ? static_cast<KFbxConstraint*>(object) : nullptr;
}

KFbxLayeredTexture* KFbxCastToLayeredTexture(KFbxObject* object) {
  return object && object->Is(KFbxLayeredTexture::ClassId()) ? static_cast<KFbxLayeredTexture*>(object) : nullptr;
}

void KFbxAssignText(KString* target, const KString& text) {
  if (target) *target = text;
}

void KFbxReferenceList::ResolveInManager(KFbxDocument* reading, KFbxKitManager* manager) {
  if (!reading || !manager || mRecords.empty()) return;
  const KFbxDocument* root = reading->GetRootDocument();
  const bool library = KFbxCastToLibrary(reading) != nullptr;
  const int documents = KFbxKitManager::GetDocumentCount(manager);
  for (int i = 0; i < documents; ++i) {
    KFbxDocument* other = KFbxKitManager::GetDocument(manager, i);
    if (!other || other == reading) continue;
    if (other->GetRootDocument() != root) {
      Resolve(other, reading, false);
    } else if (library && other->Is(KFbxLibrary::ClassId()) && other != manager->GetRootLibrary() &&
               other != manager->GetSystemLibrary() && other != manager->GetUserLibrary()) {
      Resolve(other, reading, true);
    }
  }
}

void KFbxReferenceList::ResolveIn(KFbxDocument* document, const KString& path, int depth, bool external) {
  // Documents nest only through their own connections; a cycle must not recurse forever.
  if (depth > 64) return;
  const int count = document->GetSrcObjectCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = document->GetSrcObject(nullptr, i);
    if (!object) continue;
    if (object->Is(KFbxDocument::ClassId())) {
      ResolveIn(static_cast<KFbxDocument*>(object), path + "::" + object->GetName(), depth + 1, external);
      continue;
    }
    const KString fullName = object->GetNameWithPrefix();
    for (KFbxReferenceRecord& record : mRecords)
      if (record.documentPath == path && record.objectName == fullName) {
        record.resolved = object;
        record.external = external;
      }
  }
}

// ---- Extraction targets ------------------------------------------------------------

bool KFbxMemoryTarget::Prepare(int64_t size) {
  if (size < 0) return false;
  try {
    mBytes.assign(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  mPosition = 0;
  return true;
}

bool KFbxMemoryTarget::Write(const void* data, int64_t size) {
  if (size < 0 || size > int64_t(mBytes.size()) - mPosition) return false;
  if (size > 0) std::memcpy(mBytes.data() + mPosition, data, size_t(size));
  mPosition += size;
  return true;
}

KFbxFileTarget::~KFbxFileTarget() {
  if (mStream) std::fclose(mStream);
}

bool KFbxFileTarget::Prepare(int64_t size) {
  if (size < 0 || mPath.IsEmpty() || mStream) return false;
  // O_EXCL with O_NOFOLLOW: an existing file or a link at the place is never written through.
  const int descriptor = ::open(mPath.Text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  mCreated = true;
  mStream = ::fdopen(descriptor, "wb");
  if (!mStream) {
    ::close(descriptor);
    return false;
  }
  return true;
}

bool KFbxFileTarget::Write(const void* data, int64_t size) {
  if (!mStream || size < 0) return false;
  return size == 0 || std::fwrite(data, 1, size_t(size), mStream) == size_t(size);
}

bool KFbxFileTarget::Finish() {
  if (!mStream) return mCreated;
  const bool ok = std::fclose(mStream) == 0;
  mStream = nullptr;
  return ok;
}

void KFbxFileTarget::Remove() {
  if (mStream) std::fclose(mStream);
  mStream = nullptr;
  if (mCreated) ::unlink(mPath.Text());
  mCreated = false;
}

// ---- Text and field helpers ---------------------------------------------------------

KString KFbxReplacePathToken(const char* text, int index, const char* replacement) {
  const std::string source = text ? text : "";
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = source.find('|', start);
    parts.push_back(source.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (index >= 0 && size_t(index) < parts.size()) parts[size_t(index)] = replacement ? replacement : "";
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '|';
    joined += parts[i];
  }
  return KString(joined.c_str());
}

void KFbxCopyByteArray(KFbxFieldFile& file, int count, uint8_t* buffer) {
  if (count < 1 || !buffer) return;
  int available = 0;
  const uint8_t* bytes = file.ReadUByteArray(available);
  const int copied = std::min(std::max(available, 0), count);
  if (copied > 0) std::memcpy(buffer, bytes, size_t(copied));
  std::memset(buffer + copied, 0, size_t(count - copied));
}

bool KFbxReadPropertyRecordValue(KFbxFieldFile& in, KFbxProperty& property, int code, int32_t& enumValue) {
  switch (code) {
    case eKFbxByte: {
      const int8_t v = in.ReadByte();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxUByte: {
      const uint8_t v = in.ReadUByte();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxShort: {
      const int16_t v = in.ReadShort();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxUShort: {
      const uint16_t v = in.ReadUShort();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxUInteger: {
      const uint32_t v = in.ReadUInt();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxLongLong: {
      const int64_t v = in.ReadInt64();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxULongLong: {
      const uint64_t v = in.ReadUInt64();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxHalfFloat: {
      const uint16_t v = HalfFromFloat(in.ReadFloat());
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxBool: {
      const bool v = in.ReadInt() != 0;
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxInteger: {
      const int32_t v = in.ReadInt();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxFloat: {
      const float v = in.ReadFloat();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxNumber: {
      const double v = in.ReadDouble();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxVector2:
    case eKFbxVector:
    case eKFbxVector4:
    case eKFbxMatrix: {
      double values[16] = {};
      in.ReadDoubles(values, code == eKFbxVector2 ? 2 : code == eKFbxVector ? 3 : code == eKFbxVector4 ? 4 : 16);
      property.SetValue(values, code);
      return true;
    }
    case eKFbxEnum: {
      enumValue = in.ReadInt();
      property.SetValue(&enumValue, eKFbxInteger);
      return true;
    }
    case eKFbxString: {
      const KString v = in.ReadString();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxTime: {
      const KTime v = in.ReadTime();
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxDistance: {
      const float value = in.ReadFloat();
      const KString unit = in.ReadString();
      const KFbxDistance v(value, unit.Text());
      property.SetValue(&v, code);
      return true;
    }
    case eKFbxDateTime: {
      const KString text = in.ReadString();
      KFbxDateRecord v;
      if (!text.IsEmpty() && v.Parse(text.Text())) property.SetValue(&v, code);
      return true;
    }
    default: return false;
  }
}

bool KFbxRefuseNodeCycle(KFbxReader* reader, KFbxObject* source, KFbxObject* destination) {
  if (!source || !destination || !source->Is(KFbxNode::ClassId()) || !destination->Is(KFbxNode::ClassId()))
    return false;
  // Every node the destination hangs under, by any parent connection.
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  std::vector<KFbxObject*> pending{destination};
  std::unordered_set<KFbxObject*> seen{destination};
  bool cycle = false;
  while (!pending.empty() && !cycle) {
    KFbxObject* at = pending.back();
    pending.pop_back();
    cycle = at == source;
    for (int i = 0; i < at->GetDstObjectCount(&nodeClass) && !cycle; ++i) {
      KFbxObject* parent = at->GetDstObject(&nodeClass, i);
      if (parent && seen.insert(parent).second) pending.push_back(parent);
    }
  }
  if (cycle && reader)
    reader->GetWarningTextObject() += KString("Connection of node \"") + source->GetName() + "\" under \"" +
                                      destination->GetName() + "\" refused: the node would be its own ancestor\n";
  return cycle;
}

KFbxLayerElement* KFbxCreateLayerElement(KFbxLayerContainer* owner, int type, bool uv) {
  if (KFbxLayer::IsChannel(type))
    return uv ? static_cast<KFbxLayerElement*>(KFbxLayerElementUV::Create(owner, ""))
              : static_cast<KFbxLayerElement*>(KFbxLayerElementTexture::Create(owner, ""));
  switch (type) {
    case KFbxLayerElement::eNormal: return KFbxLayerElementNormal::Create(owner, "");
    case KFbxLayerElement::eBinormal: return KFbxLayerElementBinormal::Create(owner, "");
    case KFbxLayerElement::eTangent: return KFbxLayerElementTangent::Create(owner, "");
    case KFbxLayerElement::eMaterial: return KFbxLayerElementMaterial::Create(owner, "");
    case KFbxLayerElement::ePolygonGroup: return KFbxLayerElementPolygonGroup::Create(owner, "");
    case KFbxLayerElement::eVertexColor: return KFbxLayerElementVertexColor::Create(owner, "");
    case KFbxLayerElement::eSmoothing: return KFbxLayerElementSmoothing::Create(owner, "");
    case KFbxLayerElement::eVertexCrease:
    case KFbxLayerElement::eEdgeCrease: return KFbxLayerElementCrease::Create(owner, "");
    case KFbxLayerElement::eHole: return KFbxLayerElementHole::Create(owner, "");
    case KFbxLayerElement::eVisibility: return KFbxLayerElementVisibility::Create(owner, "");
    default: return nullptr;
  }
}

int KFbxFillLayerItems(KFbxLayerElementArray& array, const double* values, int count, int width) {
  const int items = values ? count / width : 0;
  if (items <= 0 || !array.Resize(items)) return 0;
  const int type = array.GetType();
  for (int i = 0; i < items; ++i) {
    const double* v = values + size_t(i) * size_t(width);
    if (width == 2) {
      const KFbxVector2 uv(v[0], v[1]);
      array.SetAt(i, &uv, 13);
    } else if (width == 3) {
      const KFbxVector4 vector(v[0], v[1], v[2], 0.0);
      array.SetAt(i, &vector, 15);
    } else {
      const KFbxColor color(v[0], v[1], v[2], v[3]);
      array.SetAt(i, &color, type);
    }
  }
  return items;
}

void KFbxReadModelShading(KFbxFieldFile& in, KFbxNode* node) {
  node->SetShadingMode(0);
  if (in.SelectField("Shading")) {
    const KString text = in.ReadString();
    static const char kShading[] = "WFYTU";
    const char* found = text.Text()[0] ? std::strchr(kShading, text.Text()[0]) : nullptr;
    node->SetShadingMode(found ? int(found - kShading) + 1 : 0);
    in.LeaveField();
  }
}

void KFbxReadModelCulling(KFbxFieldFile& in, KFbxNode* node) {
  const KString culling = in.ReadStringField("Culling", "");
  node->SetCullingType(culling == KString("CullingOnCCW") ? 1 : culling == KString("CullingOnCW") ? 2 : 0);
}

void KFbxReadShadingAndCulling(KFbxFieldFile& in, KFbxNode* node) {
  KFbxReadModelShading(in, node);
  KFbxReadModelCulling(in, node);
}

void KFbxReadModelTargetRotations(KFbxFieldFile& in, KFbxNode* node) {
  double rotation[3] = {};
  const double zero[3] = {};
  in.ReadDoublesField("PostTargetRotation", rotation, zero, 3);
  node->SetPostTargetRotation(KFbxVector4(rotation[0], rotation[1], rotation[2]));
  in.ReadDoublesField("UpTargetRotation", rotation, zero, 3);
  node->SetUpTargetRotation(KFbxVector4(rotation[0], rotation[1], rotation[2]));
}

void KFbxReadModelHead(KFbxFieldFile& in, KFbxNode* node) {
  node->SetOldVersion(in.ReadIntField("Version", 100) < 232);
  if (in.SelectField("Hidden")) in.LeaveField();
  KFbxReadShadingAndCulling(in, node);
  KFbxReadModelTargetRotations(in, node);
}

KFbxColor KFbxReadColorField(KFbxFieldFile& in, const char* name) {
  double color[4] = {};
  if (in.SelectField(name)) {
    in.ReadDoubles(color, 4);
    in.LeaveField();
  }
  return KFbxColor(color[0], color[1], color[2], color[3]);
}

void KFbxReadFogOptions(KFbxFieldFile& in, KFbxSceneLightSettings* lights) {
  lights->SetFogEnable(in.ReadBoolField("FlogEnable", false));
  lights->SetFogMode(in.ReadIntField("FogMode", 0));
  lights->SetFogDensity(in.ReadDoubleField("FogDensity", 0.0));
  lights->SetFogStart(in.ReadDoubleField("FogStart", 0.0));
  lights->SetFogEnd(in.ReadDoubleField("FogEnd", 0.0));
  lights->SetFogColor(KFbxReadColorField(in, "FogColor"));
}

void KFbxReadShadowPlanes(KFbxFieldFile& in, KFbxSceneLightSettings* lights) {
  const int count = in.ReadIntField("Count", 0);
  if (count <= 0) return;
  for (int i = 0; i < count && in.SelectField("Plane"); ++i) {
    double values[6] = {};
    in.ReadDoubles(values, 6);
    KFbxShadowPlane plane;
    plane.mOrigin = KFbxVector4(values[0], values[1], values[2], 0.0);
    plane.mNormal = KFbxVector4(values[3], values[4], values[5], 0.0);
    plane.mEnable = in.ReadInt() != 0;
    lights->AddShadowPlane(plane);
    in.LeaveField();
  }
  lights->SetShadowEnable(in.ReadBoolField("UseShadow", false));
  lights->SetShadowIntensity(in.ReadDoubleField("ShadowIntensity", 0.0));
}
