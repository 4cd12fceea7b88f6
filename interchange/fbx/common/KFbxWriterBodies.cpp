// The object bodies and blocks the FBX writers share.

#include "interchange/fbx/common/KFbxWriterBodies.h"

#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Clearing all three components first means that a property from which GetValue reads nothing
// compares and multiplies as black, not as stack contents.
void ColourValue(const KFbxProperty& property, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  property.GetValue(rgb, eKFbxVector);
}

// Tells whether a value derived from a colour and a factor can be left to the source. A null
// source answers false, so callers then write the value. The comparison is exact, without a
// tolerance, and a null factor name limits it to the colour.
bool SameColourAndFactor(const KFbxObject* source, const char* colour, const char* factor, const KFbxObject* object) {
  if (!source) return false;
  double a[3], b[3];
  ColourValue(object->FindPropertyByName(colour), a);
  ColourValue(source->FindPropertyByName(colour), b);
  if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
  return !factor || object->FindPropertyByName(factor).GetDouble() == source->FindPropertyByName(factor).GetDouble();
}

// The names are what the file stores, so 1 gives "RGB_Intensity", 2 gives "Alpha_Black", and 0 or
// any other number falls back to "None".
const char* TextureAlphaSourceName(int source) {
  switch (source) {
    case 1: return "RGB_Intensity";
    case 2: return "Alpha_Black";
    default: return "None";
  }
}

}  // namespace

// Writes the texture as a difference against its instance source. Without a source of the same
// class each field goes out; with one, a field is written just when its value differs. The caller
// must already have begun the object's field, since this function opens the block itself but
// closes both the block and that field. KFbxWriteMaterialBody and KFbxWriteLayeredTextureBody
// share this contract.
void KFbxWriteFileTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxFileTexture* texture) {
  const auto* source = static_cast<const KFbxFileTexture*>(KFbxSameClassSource(texture));
  out.BeginBlock();
  // This field is left out for an instance, because its source has the same class and so the same
  // type.
  if (!source) out.WriteStringField("Type", "TextureVideoClip");
  out.WriteIntField("Version", 202);
  const KString prefixed = texture->GetNameWithPrefix();
  if (!source || prefixed != source->GetNameWithPrefix()) out.WriteKStringField("TextureName", prefixed);
  writer.WriteObjectProperties(texture);
  const KString media = KString("Video::") + texture->GetMediaName();
  if (!source || media != KString("Video::") + source->GetMediaName()) out.WriteKStringField("Media", media);
  // Wrapping one side in KString makes this a comparison of the text. The relative name below is
  // tested separately, so an instance may override one of the two names and inherit the other.
  if (!source || KString(texture->GetFileName()) != source->GetFileName())
    out.WriteStringField("FileName", texture->GetFileName());
  if (!source || KString(texture->GetRelativeFileName()) != source->GetRelativeFileName())
    out.WriteStringField("RelativeFilename", texture->GetRelativeFileName());
  const KFbxVector2 translation = texture->GetUVTranslation();
  if (!source || !KFbxVector2::Equal(translation, source->GetUVTranslation())) {
    const double uv[2] = {translation[0], translation[1]};
    out.WriteDoublesField("ModelUVTranslation", 2, uv);
  }
  const KFbxVector2 scaling = texture->GetUVScaling();
  if (!source || !KFbxVector2::Equal(scaling, source->GetUVScaling())) {
    const double uv[2] = {scaling[0], scaling[1]};
    out.WriteDoublesField("ModelUVScaling", 2, uv);
  }
  if (!source || texture->GetAlphaSource() != source->GetAlphaSource())
    out.WriteStringField("Texture_Alpha_Source", TextureAlphaSourceName(texture->GetAlphaSource()));
  const int crop[4] = {texture->GetCropping1(), texture->GetCropping2(), texture->GetCropping3(),
                       texture->GetCropping4()};
  // The four numbers form one field, so a change in one of them writes all four. Cropping 0, 0,
  // 10, 0 against a source of 0, 0, 0, 0 writes 0, 0, 10, 0.
  if (!source || crop[0] != source->GetCropping1() || crop[1] != source->GetCropping2() ||
      crop[2] != source->GetCropping3() || crop[3] != source->GetCropping4()) {
    out.BeginField("Cropping");
    for (int c : crop)
      out.WriteInt(c);
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

void KFbxWritePrecompFileContent(KFbxFieldFile& out, KFbxCameraStereo* stereo) {
  const KString relative = stereo->RelativePrecompFileName.GetString();
  out.BeginField("PrecompFileContent");
  // The texts passed here belong to temporaries that live until the end of this statement. Keeping
  // either pointer in a local variable and calling afterwards would leave it dangling. An empty
  // relative name is passed on as empty instead of being resolved against the file folder.
  out.EmbedFileContent(stereo->PrecompFileName.GetString().Text(),
                       relative.IsEmpty() ? "" : out.GetPathInFileFolder(relative.Text()).Text());
  out.EndField();
}

// A null light or a light without planes writes nothing at all. UseShadow and ShadowIntensity sit
// inside this block, so they appear in the file together with at least one plane.
void KFbxWriteShadowPlanes(KFbxFieldFile& out, KFbxSceneLightSettings* light) {
  if (!light || light->GetShadowPlaneCount() == 0) return;
  out.BeginField("ShadowPlanes");
  out.BeginBlock();
  out.WriteComment("Shadow Planes Section ");
  out.WriteComment("----------------------------------------------------");
  out.WriteIntField("Version", 108);
  out.WriteIntField("Count", light->GetShadowPlaneCount());
  for (int i = 0; i < light->GetShadowPlaneCount(); ++i) {
    const KFbxShadowPlane* plane = light->GetShadowPlane(i);
    // One plane is a flat row of seven values whose position gives their meaning: origin x, y, z,
    // then normal x, y, z, then 1 or 0 for enabled.
    out.BeginField("Plane");
    for (int k = 0; k < 3; ++k)
      out.WriteDouble(plane->mOrigin[k]);
    for (int k = 0; k < 3; ++k)
      out.WriteDouble(plane->mNormal[k]);
    out.WriteInt(plane->mEnable ? 1 : 0);
    out.EndField();
  }
  out.WriteIntField("UseShadow", light->GetShadowEnable() ? 1 : 0);
  out.WriteDoubleField("ShadowIntensity", light->GetShadowIntensity());
  out.EndBlock();
  out.EndField();
}

// Writes the frame of the section and picks the takes; writeTake produces the content of each
// chosen one while the Takes block is still open. Stacks are matched to take infos by name.
void KFbxWriteSummaryTakes(KFbxFieldFile& out, KFbxScene* written,
                           const std::function<void(const char* name, KFbxTakeEntry& take)>& writeTake) {
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  // The current name is written as the scene holds it, without checking that the loop below also
  // writes a take of that name.
  out.WriteKStringField("Current", written->ActiveAnimStackName.GetString());
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  for (int i = 0; i < written->GetSrcObjectCount(&stackClass); ++i) {
    const char* name = written->GetSrcObject(&stackClass, i)->GetName();
    if (KString(name) == "Default") continue;
    KFbxTakeEntry* take = written->GetTakeInfo(name);
    // A stack without a take info has nothing to describe it, and a take that is not selected is
    // excluded from the file. Both are passed over without an error.
    if (!take || !take->mSelect) continue;
    writeTake(name, *take);
  }
  out.EndBlock();
  out.EndField();
}

// Begins a property's record and leaves its field open, so the caller adds the values and ends the
// field. The strings are positional: hierarchical name, type name, the optional own type name,
// then the flags with flagSuffix appended.
void KFbxBeginPropertyRecord(KFbxFieldFile& out, const KFbxProperty& property, const char* record, bool ownType,
                             const char* flagSuffix) {
  const KFbxDataType type = property.GetDataType();
  const char* ownName = type.GetName();
  // A keyable property is recorded under its data type's own name, others under the name the file
  // uses for that type.
  const char* typeName = property.HasFlag(eKFbxKeyable) ? ownName : KFbxGetFileTypeName(type);
  out.BeginField(record);
  out.WriteString(property.GetHierarchicalName());
  out.WriteString(typeName);
  // The own name is worth storing just where it differs from the type name beyond letter case. An
  // empty string still holds the place, so the flags stay at the same position. For a keyable
  // property both names are the same, which makes this string empty.
  if (ownType) out.WriteString(KFbxCompareIgnoreCase(ownName, typeName) != 0 ? ownName : "");
  KString flags = KFbxComposeFlagText(property.GetRef().GetFlags());
  flags += flagSuffix;
  out.WriteString(flags);
}

namespace {

// A limit in an integer type: an infinity or a value past the type's range
// (one-sided limits) becomes the type's bound, not wrapped garbage.
template <typename T> T LimitOfType(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return T(0);
  if (value <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
  // The test includes equality because double(max) of a 64-bit type rounds up to a power of two
  // that the type cannot hold, so that value must not reach the cast. For uint8_t, 300 becomes 255
  // and -5 becomes 0.
  if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(value);
}

}  // namespace

// Adds what follows the value in a record: a minimum and maximum for keyable user properties of a
// numeric type, and the list of items for user enums. Other properties get nothing. It must run
// while the field from KFbxBeginPropertyRecord is still open.
void KFbxWritePropertyRecordTail(KFbxFieldFile& out, const KFbxProperty& property, int code) {
  const bool user = property.HasFlag(eKFbxCustomMade);
  // The range test relies on the order of the type codes: a code placed between eKFbxByte and
  // eKFbxHalfFloat counts as numeric. Such a code also needs a case in the switch below unless
  // writing it as a double suits it.
  const bool numeric = (code >= eKFbxByte && code <= eKFbxHalfFloat) || code == eKFbxInteger || code == eKFbxNumber;
  if (property.HasFlag(eKFbxKeyable) && user && numeric) {
    const double infinity = std::numeric_limits<double>::infinity();
    // An infinity stands for a limit that is not set. A signed byte property with a minimum of 0
    // and no maximum therefore writes 0 and 127, through LimitOfType.
    double minimum = property.HasMinLimit() ? property.GetMinLimit() : -infinity;
    double maximum = property.HasMaxLimit() ? property.GetMaxLimit() : infinity;
    if (minimum == -infinity && maximum == infinity) {
      double value = 0.0;
      property.GetValue(&value, eKFbxNumber);
      KFbxProperty(property).SetLimits(value, value);
      minimum = maximum = value;
    }
    for (double value : {minimum, maximum}) {
      // Each limit is written in the property's own type, so the two numbers match the value
      // before them. Codes without a case, such as eKFbxNumber, go out as doubles and are not
      // clamped.
      switch (code) {
        case eKFbxByte: out.WriteByte(LimitOfType<int8_t>(value)); break;
        case eKFbxUByte: out.WriteUByte(LimitOfType<uint8_t>(value)); break;
        case eKFbxShort: out.WriteShort(LimitOfType<int16_t>(value)); break;
        case eKFbxUShort: out.WriteUShort(LimitOfType<uint16_t>(value)); break;
        case eKFbxUInteger: out.WriteUInt(LimitOfType<uint32_t>(value)); break;
        case eKFbxLongLong: out.WriteInt64(LimitOfType<int64_t>(value)); break;
        case eKFbxULongLong: out.WriteUInt64(LimitOfType<uint64_t>(value)); break;
        case eKFbxInteger: out.WriteInt(LimitOfType<int32_t>(value)); break;
        default: out.WriteDouble(value); break;
      }
    }
  }
  if (code == eKFbxEnum && user) {
    KString items;
    for (int i = 0; i < property.GetEnumCount(); ++i) {
      // The separator goes between items, so three items give "A~B~C" without a trailing mark, and
      // an enum without items writes an empty string.
      if (i > 0) items += "~";
      items += property.GetEnumValue(i);
    }
    out.WriteString(items);
  }
}

// Decides whether a property can be omitted because a reader gets its value elsewhere. Without a
// source that place is the class template, so the value must be inherited and the class must have
// a template. With a source, templated is not consulted: the source must hold a property of the
// same name, type and value. The skip flag overrides both cases.
bool KFbxPropertyLeftOut(const KFbxProperty& property, KFbxObject* source, bool templated) {
  if (property.HasFlag(eKFbxSkipOnWrite)) return true;
  if (!source) return templated && property.IsValueInherited();
  KFbxProperty same = source->FindProperty(property.GetHierarchicalName().Text());
  // The type codes are compared before the values, so CompareValue runs on two properties of the
  // same type.
  return same.IsValid() && same.GetTypeCode() == property.GetTypeCode() && same.CompareValue(property);
}

// Counts the objects of a document and, by recursion, of the documents nested in it. A nested
// document contributes its content but is not itself added, and skip is not asked about it. The
// same root is handed down, so it is excluded at each depth. An empty skip function filters
// nothing.
void KFbxCollectDefinitions(KFbxDefinitionTable& definitions, KFbxDocument* from, const KFbxObject* root,
                            bool characters, const std::function<bool(KFbxObject*)>& skip) {
  const KFbxClassHandle character = KFbxKernelClassId(eKFbxClass_KFbxCharacter);
  const int count = from->GetSrcObjectCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = from->GetSrcObject(nullptr, i);
    if (!object || object == root || object->GetFlag(1)) continue;
    if (object->Is(KFbxDocument::ClassId())) {
      KFbxCollectDefinitions(definitions, static_cast<KFbxDocument*>(object), root, characters, skip);
    } else if (skip && skip(object)) {
      continue;
    } else if (characters && character.IsValid() && object->Is(character)) {
      definitions.Add("Character", object->GetClassId());
    } else {
      definitions.AddObject(object);
    }
  }
}

void KFbxWriteDefinitionEntries(KFbxFieldFile& out, const KFbxDefinitionTable& definitions, int plugins,
                                const std::function<void(const KFbxDefinitionTable::Entry&)>& writeTemplate) {
  out.WriteIntField("Version", 100);
  // The plug-in entry adds one to the total however many plug-ins there are, while its own Count
  // below holds their number. With 12 objects and 3 plug-ins this writes 13, and the
  // PluginParameters entry says 3.
  out.WriteIntField("Count", definitions.GetObjectCount() + (plugins > 0 ? 1 : 0));
  for (int i = 0; i < definitions.GetEntryCount(); ++i) {
    const KFbxDefinitionTable::Entry& entry = definitions.GetEntry(i);
    out.BeginField("ObjectType");
    out.WriteString(entry.typeName);
    out.BeginBlock();
    out.WriteIntField("Count", entry.count);
    // The template belongs inside the type's block, after its Count, so writeTemplate must leave
    // the block open as it found it.
    if (entry.templated) writeTemplate(entry);
    out.EndBlock();
    out.EndField();
  }
  if (plugins > 0) {
    out.BeginField("ObjectType");
    out.WriteString("PluginParameters");
    out.BeginBlock();
    out.WriteIntField("Count", plugins);
    out.EndBlock();
    out.EndField();
  }
}

// Writes the default properties of a class by handing each descendant of its root property to
// writeProperty. The root itself is not written.
void KFbxWritePropertyTemplate(KFbxFieldFile& out, const KFbxClassHandle& classId, const char* properties,
                               const std::function<void(const KFbxProperty&)>& writeProperty) {
  KFbxClassHandle handle = classId;
  const KFbxPropertyRef root = handle.GetRootProperty();
  // A class without properties gets no PropertyTemplate field at all, instead of an empty one.
  if (!root.IsValid() || !root.GetFirstDescendant().IsValid()) return;
  out.BeginField("PropertyTemplate");
  out.WriteString(handle.GetName());
  out.BeginBlock();
  out.BeginField(properties);
  out.BeginBlock();
  // Passing root to GetNextDescendant bounds the walk to this class's tree, and nested properties
  // are visited as well as direct children.
  for (KFbxPropertyRef p = root.GetFirstDescendant(); p.IsValid(); p = p.GetNextDescendant(root))
    writeProperty(KFbxProperty(p));
  KFbxEndFieldBlocks(out, 2);
}

// Stores a plug-in's settings through a temporary object: the plug-in fills it, its properties are
// written, and it is deleted again. If the object cannot be created the record is still written
// with an empty block, so writeId must accept a null pointer.
void KFbxWritePluginParameters(KFbxFieldFile& out, KFbxWriter& writer, KFbxPluginModule* plugin,
                               const std::function<void(KFbxObject* parameters)>& writeId) {
  const KFbxStringPair& definition = plugin->GetDefinition();
  KFbxObject* parameters = KFbxObject::Create(writer.GetManager(), (definition.first + " Parameters").Text());
  if (parameters) plugin->WriteParametersHook(parameters);
  out.BeginField("PluginParameters");
  writeId(parameters);
  // The reader finds the plug-in again by its name and version.
  out.WriteString(definition.first);
  out.WriteString(definition.second);
  out.BeginBlock();
  if (parameters) writer.WriteObjectProperties(parameters);
  out.EndBlock();
  out.EndField();
  // The object exists just for this record. It is deleted after its properties are written, so
  // nothing may keep the pointer that writeId received.
  if (parameters) parameters->Delete(false, false);
}

// Unlike KFbxWriteShadowPlanes, this does not test the light, so the caller must pass a non-null
// one.
void KFbxWriteFogOptions(KFbxFieldFile& out, KFbxSceneLightSettings* light) {
  out.BeginField("FogOptions");
  out.BeginBlock();
  out.WriteIntField("FlogEnable", light->GetFogEnable() ? 1 : 0);
  out.WriteIntField("FogMode", light->GetFogMode());
  out.WriteDoubleField("FogDensity", light->GetFogDensity());
  out.WriteDoubleField("FogStart", light->GetFogStart());
  out.WriteDoubleField("FogEnd", light->GetFogEnd());
  const KFbxColor fog = light->GetFogColor();
  // The field has four components, and the last is fixed at 1.0 instead of being taken from the
  // fog colour.
  const double values[4] = {fog.mRed, fog.mGreen, fog.mBlue, 1.0};
  out.WriteDoublesField("FogColor", 4, values);
  out.EndBlock();
  out.EndField();
}

// Leaves both the Take field and its block open for the caller's content, to be closed with one
// level of KFbxEndFieldBlocks or the equivalent calls.
void KFbxBeginTakeBlock(KFbxFieldFile& out, const KString& name) {
  out.BeginField("Take");
  out.WriteString(name);
  out.BeginBlock();
  std::string fileName(name.Text());
  for (char& c : fileName)
    if (c == ' ' || c == '\t') c = '_';
  out.WriteStringField("FileName", (fileName + ".tak").c_str());
}

// Adds its fields to whatever block the caller has open, and expects non-null time settings.
// Markers are written in index order, each in a block of its own.
void KFbxWriteTimeMarkers(KFbxFieldFile& out, KFbxSceneTimeSettings* time) {
  out.WriteIntField("SnapOnFrames", time->GetSnapMode());
  out.WriteIntField("ReferenceTimeIndex", time->GetCurrentTimeMarker());
  for (int i = 0; i < time->GetTimeMarkerCount(); ++i) {
    const KFbxTimeMarker* marker = time->GetTimeMarker(i);
    out.BeginField("TimeMarker");
    out.WriteString(marker->mName);
    out.BeginBlock();
    out.WriteTimeField("Time", marker->mTime);
    out.WriteIntField("Loop", marker->mLoop ? 1 : 0);
    out.EndBlock();
    out.EndField();
  }
}

void KFbxWriteTakeSpans(KFbxFieldFile& out, const KFbxTakeEntry& take) {
  out.WriteTimeSpanField("LocalTime", take.mLocalTime.GetStart(), take.mLocalTime.GetStop());
  out.WriteTimeSpanField("ReferenceTime", take.mReferenceTime.GetStart(), take.mReferenceTime.GetStop());
  // An empty comment is left out, while both time spans are written in any case.
  if (!take.mComments.IsEmpty()) out.WriteKStringField("Comments", take.mComments);
}

// Lists the properties connected as sources to this one, in connection order. Sources that are not
// properties are dropped, and so are root properties. An invalid property, or one without a
// connection point of its own, gives an empty list.
std::vector<KFbxProperty> KFbxPropertySources(const KFbxProperty& property) {
  std::vector<KFbxProperty> sources;
  const KFbxPropertyRef& ref = property.GetRef();
  const KFbxConnectionPoint* point = ref.IsValid() ? ref.store->GetOwnPoint(ref.id) : nullptr;
  for (int i = 0, count = point ? point->GetSourceCount() : 0; i < count; ++i) {
    KFbxProperty source = KFbxMatchCriterion::PropertyOf(point->GetSource(i));
    if (source.IsValid() && !source.IsRoot()) sources.push_back(source);
  }
  return sources;
}

std::vector<KString> KFbxDocumentPathNames(KFbxDocument* document) {
  KPtrArray<KFbxObject*> path;
  KFbxDocument::GetDocumentPath(document, path);
  std::vector<KString> names;
  // The path is walked backwards, so the names come out in the reverse of the order in which
  // GetDocumentPath fills it.
  for (int i = path.GetCount() - 1; i >= 0; --i)
    names.emplace_back(path.GetAt(i)->GetName());
  return names;
}

// Works in two passes over the referenced documents: first the files they come from, then the
// objects used from them. Each object gets a generated name, which is also appended to references
// so the caller can later name the object by it. The list stores plain pointers and does not own
// the objects.
void KFbxWriteReferences(KFbxFieldFile& out, KFbxDocument* from, const KString& outputPath,
                         std::vector<std::pair<const KFbxObject*, KString>>& references,
                         const std::function<void(KFbxObject* object, bool internal)>& writeObject,
                         const std::function<void(KFbxDocument* document)>& writePath) {
  KPtrArray<KFbxDocument*> referenced;
  from->GetReferencedDocuments(referenced);
  for (int i = 0; i < referenced.GetCount(); ++i) {
    KFbxDocument* other = referenced.GetAt(i);
    KFbxDocumentInfo* info = other ? other->GetDocumentInfo() : nullptr;
    KString url = info ? info->SrcDocumentUrl.GetString() : KString();
    // A null document, one without info or one without a source URL has no file to name. Just the
    // null one is also skipped in the second pass; objects of the others still get their Reference
    // records.
    if (url.IsEmpty()) continue;
    url = KFbxCleanPath(KFbxGetAbsolutePath(url.Text()).Text());
    out.BeginField("FilePathUrl");
    // Without an output path there is nothing to be relative to, so the cleaned absolute path is
    // written.
    out.WriteString(outputPath.IsEmpty() ? url : KFbxGetRelativePath(outputPath.Text(), url.Text()));
    out.BeginBlock();
    out.WriteStringField("ObjectType", other->Is(KFbxLibrary::ClassId()) ? "Library" : KFbxObjectTypeName(other));
    writePath(other);
    out.EndBlock();
    out.EndField();
  }
  // The counter runs on across documents, which keeps the names unique. Two documents with two
  // objects and one object give Reference_1, Reference_2 and Reference_3.
  int counter = 0;
  for (int i = 0; i < referenced.GetCount(); ++i) {
    KFbxDocument* other = referenced.GetAt(i);
    if (!other) continue;
    KPtrArray<KFbxObject*> objects;
    from->GetReferencedObjects(other, objects);
    bool internal = false;
    KPtrArray<KFbxObject*> path;
    KFbxDocument::GetDocumentPath(other, path);
    // A reference is internal when the document being written lies on the other document's path,
    // which means the other one is nested in it.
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
      writeObject(object, internal);
      writePath(other);
      out.EndBlock();
      out.EndField();
    }
  }
}

void KFbxWriteSceneInfo(KFbxFieldFile& out, KFbxWriter& writer, KFbxDocumentInfo* info,
                        const std::function<void(KFbxThumbnail*)>& writeThumbnail) {
  out.BeginField("SceneInfo");
  out.WriteString("SceneInfo::GlobalInfo");
  out.WriteString("UserData");
  out.BeginBlock();
  out.WriteStringField("Type", "UserData");
  out.WriteIntField("Version", 100);
  // The callback runs just for an existing thumbnail, so it need not test for null. The info
  // itself must not be null.
  if (info->GetThumbnail()) writeThumbnail(info->GetThumbnail());
  KFbxWriteSceneInfoMetaData(out, *info);
  writer.WriteObjectProperties(info);
  out.EndBlock();
  out.EndField();
}

void KFbxWriteGlobalSettings(KFbxFieldFile& out, KFbxWriter& writer, KFbxGlobalSettings* settings) {
  out.BeginField("GlobalSettings");
  out.BeginBlock();
  out.WriteIntField("Version", 1000);
  settings->ReadAxisProperties();
  // The global settings have no property template: every property is written.
  writer.WriteObjectProperties(settings);
  out.EndBlock();
  out.EndField();
}

// Closes nested levels from the inside out, the block before its field. The number must equal the
// block and field pairs still open; KFbxWritePropertyTemplate passes 2 for its property list and
// the template around it.
void KFbxEndFieldBlocks(KFbxFieldFile& out, int levels) {
  for (int level = 0; level < levels; ++level) {
    out.EndBlock();
    out.EndField();
  }
}

void KFbxWriteSectionComment(KFbxFieldFile& out, const char* title, const char* dashes) {
  out.WriteComment("");
  out.WriteComment(title);
  out.WriteComment(dashes);
  out.WriteComment("");
}

// Gives the object to write differences against. The class ids must be equal, so a source of
// another class, even a related one, counts as none and the object is written in full. This
// equality is also what lets callers cast the result to the object's class.
const KFbxObject* KFbxSameClassSource(const KFbxObject* object) {
  const KFbxObject* source = object->GetInstanceSource();
  return source && source->GetClassId() == object->GetClassId() ? source : nullptr;
}

// Writes a material with its current properties plus older combined ones, such as Diffuse for
// DiffuseColor times DiffuseFactor. The combined values are put on the material as properties,
// written with the rest by WriteObjectProperties and then destroyed, so the material is modified
// during the call and must not be shared with other work meanwhile.
void KFbxWriteMaterialBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxSurfaceMaterial* material, bool reuseLegacy) {
  const KFbxObject* source = KFbxSameClassSource(material);
  out.BeginBlock();
  out.WriteIntField("Version", 102);
  const KString shading = material->ShadingModel.GetString();
  if (!source || shading != static_cast<const KFbxSurfaceMaterial*>(source)->ShadingModel.GetString()) {
    std::string lower(shading.Text());
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out.WriteStringField("ShadingModel", lower.c_str());
  }
  const bool multiLayer = material->MultiLayer.GetBool();
  if (!source || multiLayer != static_cast<const KFbxSurfaceMaterial*>(source)->MultiLayer.GetBool())
    out.WriteIntField("MultiLayer", multiLayer ? 1 : 0);
  // Legacy colour properties: made for the property block, removed after it.
  std::vector<KString> legacy;
  const bool phong = material->Is(KFbxSurfacePhong::ClassId());
  if (phong || material->Is(KFbxSurfaceLambert::ClassId())) {
    const KFbxClassHandle listClass = phong ? KFbxSurfacePhong::ClassId() : KFbxSurfaceLambert::ClassId();
    // This test is looser than KFbxSameClassSource: the source need only be of the list's class or
    // derived from it. It decides which combined values are inherited, while source governs the
    // shading model and layer fields.
    const KFbxObject* listSource = material->GetInstanceSource() && material->GetInstanceSource()->Is(listClass)
                                       ? material->GetInstanceSource()
                                       : nullptr;
    auto set = [&](const char* name, EKFbxBuiltInDataType dataType, const double* value, int code, bool inherited) {
      if (inherited) {
        // An inherited value must not appear in the property block, so a property of that name
        // already on the material is removed before the block is written.
        if (KFbxProperty existing = material->FindPropertyByName(name); existing.IsValid()) existing.Destroy();
        return;
      }
      // With reuseLegacy a property already on the material takes the new value; otherwise one is
      // created. Either way the name is recorded, so a reused property is destroyed at the end as
      // well.
      KFbxProperty p = reuseLegacy ? material->FindPropertyByName(name) : KFbxProperty();
      if (!p.IsValid()) p = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(dataType), name, "");
      p.SetValue(value, code);
      legacy.push_back(name);
    };
    auto product = [&](const char* name, const char* colour, const char* factor) {
      double rgb[3];
      ColourValue(material->FindPropertyByName(colour), rgb);
      const double f = material->FindPropertyByName(factor).GetDouble();
      // The factor scales each component: colour (1, 0.5, 0) with factor 0.5 gives (0.5, 0.25, 0).
      const double value[3] = {rgb[0] * f, rgb[1] * f, rgb[2] * f};
      set(name, eDTVector, value, eKFbxVector, SameColourAndFactor(listSource, colour, factor, material));
    };
    product("Emissive", "EmissiveColor", "EmissiveFactor");
    product("Ambient", "AmbientColor", "AmbientFactor");
    product("Diffuse", "DiffuseColor", "DiffuseFactor");
    if (phong) {
      product("Specular", "SpecularColor", "SpecularFactor");
      const double shininess = material->FindPropertyByName("ShininessExponent").GetDouble();
      set("Shininess", eDTNumber, &shininess, eKFbxNumber,
          listSource && listSource->FindPropertyByName("ShininessExponent").GetDouble() == shininess);
    }
    // A material that has its own "Opacity" (another program's file) keeps
    // it as it is: it is the value written, and it stays for later writes.
    if (!material->FindPropertyByName("Opacity").IsValid()) {
      double opacity = 1.0, sourceOpacity = 1.0;
      KFbxMaterialOpacity(material, opacity);
      // The order of the tests matters: SameColourAndFactor is false for a null listSource, so
      // KFbxMaterialOpacity is not called with one. Equal colour and factor are not enough; the
      // resulting opacities must match too.
      const bool inherited = SameColourAndFactor(listSource, "TransparentColor", "TransparencyFactor", material) &&
                             KFbxMaterialOpacity(listSource, sourceOpacity) && sourceOpacity == opacity;
      set("Opacity", eDTNumber, &opacity, eKFbxNumber, inherited);
    }
    if (phong) {
      double r[3];
      ColourValue(material->FindPropertyByName("ReflectionColor"), r);
      const double f = material->FindPropertyByName("ReflectionFactor").GetDouble();
      const double reflectivity = ((r[0] * f) + (r[1] * f) + (r[2] * f)) / 3.0 * f;
      set("Reflectivity", eDTNumber, &reflectivity, eKFbxNumber,
          SameColourAndFactor(listSource, "ReflectionColor", "ReflectionFactor", material));
    }
  }
  writer.WriteObjectProperties(material);
  // This must follow WriteObjectProperties, which is what puts these values in the file. Each
  // property is looked up again by name, and one that is no longer there is passed over.
  for (const KString& name : legacy)
    if (KFbxProperty p = material->FindPropertyByName(name.Text()); p.IsValid()) p.Destroy();
  out.EndBlock();
  out.EndField();
}

// Writes the video's leading fields into the open block and returns the relative name it settled
// on. It also updates the names stored in the video and its textures, so writing changes the
// scene.
KString KFbxWriteVideoFields(KFbxFieldFile& out, KFbxWriter& writer, KFbxVideo* video, const KString& absolute,
                             const KString& outputPath) {
  const KStringList flags = video->GetTypeFlags();
  out.WriteStringField("Type", flags.GetCount() > 0 ? flags.GetStringAt(0) : "Clip");
  // A relative name is computed when both the media file and the output file are known; otherwise
  // the stored one is kept, and it may be empty.
  const KString relative = absolute.IsEmpty() || outputPath.IsEmpty()
                               ? KString(video->GetRelativeFileName())
                               : KFbxGetRelativePath(outputPath.Text(), absolute.Text());
  // The names are set before WriteObjectProperties below, so the property block carries the
  // updated ones. An empty absolute or relative name does not overwrite what is stored.
  if (video->Path.GetString() != absolute && !absolute.IsEmpty()) video->SetFileName(absolute.Text());
  if (!relative.IsEmpty()) video->SetRelativeFileName(relative.Text());
  // The video passes its names on to its first texture only: every texture
  // of it, written after it, names the same file.
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  for (int i = 1; i < video->GetDstObjectCount(&textureClass); ++i) {
    auto* texture = static_cast<KFbxFileTexture*>(video->GetDstObject(&textureClass, i));
    if (!absolute.IsEmpty()) texture->SetFileName(absolute.Text());
    if (!relative.IsEmpty()) texture->SetRelativeFileName(relative.Text());
  }
  writer.WriteObjectProperties(video);
  out.WriteIntField("UseMipMap", video->GetUseMipMap() ? 1 : 0);
  return relative;
}

void KFbxWriteLayeredTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxLayeredTexture* texture, bool alphas) {
  out.BeginBlock();
  // The number tells which fields follow: 101 when Alphas is written, 100 when it is not, so the
  // two must change together.
  out.WriteIntField("LayeredTexture", alphas ? 101 : 100);
  writer.WriteObjectProperties(texture);
  // One value per layer: what get reads (zero when it reads nothing), through write.
  const auto writeLayers = [&](const char* field, auto zero, auto get, auto write) {
    out.BeginField(field);
    for (int i = 0; i < texture->GetLayerInfoCount(); ++i) {
      // A fresh copy for each layer keeps one layer's value from carrying over to the next when
      // the getter leaves it untouched.
      auto value = zero;
      (texture->*get)(i, value);
      (out.*write)(value);
    }
    out.EndField();
  };
  writeLayers("BlendModes", 0, &KFbxLayeredTexture::GetLayerBlendMode, &KFbxFieldFile::WriteInt);
  // The type of the second argument sets the type of the variable handed to the getter, so it must
  // be 0.0 here and 0 for the blend modes.
  if (alphas) writeLayers("Alphas", 0.0, &KFbxLayeredTexture::GetLayerAlpha, &KFbxFieldFile::WriteDouble);
  out.EndBlock();
  out.EndField();
}

// Writes the start of the summary and leaves the Summary field and block open for the caller's
// further fields; ContentCount is closed here. The counts come from the caller and are written as
// given.
void KFbxBeginSummary(KFbxFieldFile& out, KFbxScene* written, KFbxIOSettings* settings,
                      const std::function<bool(bool isTemplate)>& templateValue, bool password, int models,
                      int characters, int constraints, int media) {
  out.BeginField("Summary");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  bool isTemplate = false;
  for (int i = 0; i < written->GetNodeCount() && !isTemplate; ++i) {
    const char* name = written->GetNode(i)->GetName();
    // Only the part after the last colon is compared, so a node in a namespace, such as
    // "a:b:~fbxexport~", still marks the scene as a template. The search ends at the first match.
    const char* colon = std::strrchr(name, ':');
    isTemplate = std::strcmp(colon ? colon + 1 : name, "~fbxexport~") == 0;
  }
  // The option is stored before templateValue is called, so a callback that reads the settings
  // sees the new value. Null settings are allowed.
  if (settings) settings->SetBoolOption("Export|AdvOptGrp|Fbx|Template", isTemplate);
  out.WriteBoolField("Template", templateValue(isTemplate));
  out.WriteBoolField("PasswordProtection", password);
  out.BeginField("ContentCount");
  out.BeginBlock();
  // This Version is a string, unlike the integer one of the Summary block, and changing its type
  // would change the file's layout.
  out.WriteStringField("Version", "100");
  out.WriteIntField("Model", models);
  out.WriteIntField("Device", 0);
  out.WriteIntField("Character", characters);
  out.WriteIntField("Actor", 0);
  out.WriteIntField("Constraint", constraints);
  out.WriteIntField("Media", media);
  out.EndBlock();
  out.EndField();
}
