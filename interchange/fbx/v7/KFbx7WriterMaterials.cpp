// Materials, file, layered and procedural textures, and video objects of the
// "Objects" section.

#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/io/KFbxEmbeddedFileCollector.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The instance source when it is of the object's own class (the fields that
// equal the source's are then inherited and left out).
const KFbxObject* SameClassSource(const KFbxObject* object) {
  const KFbxObject* source = object->GetInstanceSource();
  return source && source->GetClassId() == object->GetClassId() ? source : nullptr;
}

void ColourOf(const KFbxProperty& property, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  property.GetValue(rgb, eKFbxVector);
}

bool SameColourAndFactor(const KFbxObject* source, const char* colour, const char* factor, const KFbxObject* object) {
  if (!source) return false;
  double a[3], b[3];
  ColourOf(object->FindPropertyByName(colour), a);
  ColourOf(source->FindPropertyByName(colour), b);
  if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
  if (!factor) return true;
  return object->FindPropertyByName(factor).GetDouble() == source->FindPropertyByName(factor).GetDouble();
}

}  // namespace

// ---- Materials -------------------------------------------------------------------------

void KFbx7WriterImpl::WriteMaterial(KFbxObject* object) {
  auto* material = static_cast<KFbxSurfaceMaterial*>(object);
  KFbxFieldFile& out = *file;
  const KFbxObject* source = SameClassSource(material);
  WriteObjectHeader(material, "Material", material->GetClassId().GetFbxSubTypeName());
  out.BeginBlock();
  out.WriteIntField("Version", 102);
  KString shading = material->ShadingModel.GetString();
  if (!source || shading != static_cast<const KFbxSurfaceMaterial*>(source)->ShadingModel.GetString()) {
    std::string lower(shading.Text());
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out.WriteStringField("ShadingModel", lower.c_str());
  }
  const bool multiLayer = material->MultiLayer.GetBool();
  if (!source || multiLayer != static_cast<const KFbxSurfaceMaterial*>(source)->MultiLayer.GetBool())
    out.WriteIntField("MultiLayer", multiLayer ? 1 : 0);

  // Legacy colour properties, written with the property block and removed after it.
  std::vector<KString> legacy;
  const bool phong = material->Is(KFbxSurfacePhong::ClassId());
  if (phong || material->Is(KFbxSurfaceLambert::ClassId())) {
    const KFbxClassHandle listClass = phong ? KFbxSurfacePhong::ClassId() : KFbxSurfaceLambert::ClassId();
    const KFbxObject* listSource = material->GetInstanceSource() && material->GetInstanceSource()->Is(listClass)
                                       ? material->GetInstanceSource()
                                       : nullptr;
    auto product = [&](const char* name, const char* colour, const char* factor) {
      if (SameColourAndFactor(listSource, colour, factor, material)) {
        if (KFbxProperty existing = material->FindPropertyByName(name); existing.IsValid()) existing.Destroy();
        return;
      }
      double rgb[3];
      ColourOf(material->FindPropertyByName(colour), rgb);
      const double f = material->FindPropertyByName(factor).GetDouble();
      double value[3] = {rgb[0] * f, rgb[1] * f, rgb[2] * f};
      KFbxProperty p = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTVector), name, "");
      p.SetValue(value, eKFbxVector);
      legacy.push_back(name);
    };
    auto number = [&](const char* name, double value, bool inherited) {
      if (inherited) {
        if (KFbxProperty existing = material->FindPropertyByName(name); existing.IsValid()) existing.Destroy();
        return;
      }
      KFbxProperty p = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTNumber), name, "");
      p.SetValue(&value, eKFbxNumber);
      legacy.push_back(name);
    };
    product("Emissive", "EmissiveColor", "EmissiveFactor");
    product("Ambient", "AmbientColor", "AmbientFactor");
    product("Diffuse", "DiffuseColor", "DiffuseFactor");
    if (phong) {
      product("Specular", "SpecularColor", "SpecularFactor");
      const double shininess = material->FindPropertyByName("ShininessExponent").GetDouble();
      number("Shininess", shininess,
             listSource && listSource->FindPropertyByName("ShininessExponent").GetDouble() == shininess);
    }
    double t[3];
    ColourOf(material->FindPropertyByName("TransparentColor"), t);
    const double tf = material->FindPropertyByName("TransparencyFactor").GetDouble();
    number("Opacity", 1.0 - ((t[0] + t[1] + t[2]) / 3.0 * tf),
           SameColourAndFactor(listSource, "TransparentColor", "TransparencyFactor", material));
    if (phong) {
      double r[3];
      ColourOf(material->FindPropertyByName("ReflectionColor"), r);
      const double f = material->FindPropertyByName("ReflectionFactor").GetDouble();
      number("Reflectivity", ((r[0] * f) + (r[1] * f) + (r[2] * f)) / 3.0 * f,
             SameColourAndFactor(listSource, "ReflectionColor", "ReflectionFactor", material));
    }
  }
  writer->WriteObjectProperties(material);
  for (const KString& name : legacy)
    if (KFbxProperty p = material->FindPropertyByName(name.Text()); p.IsValid()) p.Destroy();
  out.EndBlock();
  out.EndField();
}

// ---- Textures -------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteTextureObject(KFbxObject* object) {
  if (object->Is(KFbxLayeredTexture::ClassId()))
    WriteLayeredTexture(object);
  else if (object->Is(KFbxProceduralTexture::ClassId()))
    WriteProceduralTexture(object);
  else if (object->Is(KFbxFileTexture::ClassId()))
    WriteTexture(object);
}

void KFbx7WriterImpl::WriteTexture(KFbxObject* object) {
  auto* texture = static_cast<KFbxFileTexture*>(object);
  const auto* source = static_cast<const KFbxFileTexture*>(SameClassSource(texture));
  KFbxFieldFile& out = *file;
  WriteObjectHeader(texture, "Texture", texture->GetClassId().GetFbxSubTypeName());
  KFbxWriteFileTextureBody(out, *writer, texture, source);
}

void KFbx7WriterImpl::WriteLayeredTexture(KFbxObject* object) {
  auto* texture = static_cast<KFbxLayeredTexture*>(object);
  KFbxFieldFile& out = *file;
  const bool v72 = writer->GetFileVersion() != "FBX201100";
  WriteObjectHeader(texture, "LayeredTexture", texture->GetClassId().GetFbxSubTypeName());
  out.BeginBlock();
  out.WriteIntField("LayeredTexture", v72 ? 101 : 100);
  writer->WriteObjectProperties(texture);
  const int layers = texture->GetLayerInfoCount();
  out.BeginField("BlendModes");
  for (int i = 0; i < layers; ++i) {
    int mode = 0;
    texture->GetLayerBlendMode(i, mode);
    out.WriteInt(mode);
  }
  out.EndField();
  if (v72) {
    out.BeginField("Alphas");
    for (int i = 0; i < layers; ++i) {
      double alpha = 0;
      texture->GetLayerAlpha(i, alpha);
      out.WriteDouble(alpha);
    }
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteProceduralTexture(KFbxObject* object) {
  WriteObjectHeader(object, "ProceduralTexture", object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  file->WriteIntField("ProceduralTexture", 100);
  writer->WriteObjectProperties(object);
  file->EndBlock();
  file->EndField();
}

// ---- Videos ------------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteVideos(KFbxDocument* from) {
  DepthList list;
  CollectObjectsOfClass(from, KFbxVideo::ClassId(), list, nullptr, false);
  const bool embedding = Settings() && Settings()->GetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  const std::set<std::string> skipped = KFbxEmbeddedSkippedProperties(Settings());
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    auto* video = static_cast<KFbxVideo*>(entry.object);
    if (!video || !video->Is(KFbxVideo::ClassId())) continue;
    WriteObjectHeader(video, "Video", video->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    // An image sequence, or a file property listed among the skipped
    // properties, is never embedded; a missing file is noted and the write goes on.
    const bool listed = skipped.count(video->Path.GetHierarchicalName().Text()) != 0;
    if (!WriteVideoBody(video, video->Path.GetString(), embedding && !listed && !video->GetImageSequence()))
      writer->GetError().SetLastError(KFbxWriter::eEmbeddedOutOfSpace);
    file->EndBlock();
    file->EndField();
  }
}

bool KFbx7WriterImpl::EmbedFileField(const char* field, const KString& absolute, const KString& relative) {
  KFbxFieldFile& out = *file;
  const KString alternative = relative.IsEmpty() ? KString() : KString(out.GetPathInFileFolder(relative.Text()));
  if (!KFbxFileExists(absolute.Text()) && !KFbxFileExists(alternative.Text())) {
    writer->NoticeMissingMedia(absolute.Text());
    return false;
  }
  out.BeginField(field);
  const bool embedded = out.EmbedFileContent(absolute.Text(), alternative.Text());
  out.EndField();
  return embedded;
}

bool KFbx7WriterImpl::WriteVideoBody(KFbxVideo* video, const KString& absolute, bool embed) {
  KFbxFieldFile& out = *file;
  if (video->GetInstanceSource()) {
    writer->WriteObjectProperties(video);
    return true;
  }
  const KStringList flags = video->GetTypeFlags();
  out.WriteStringField("Type", flags.GetCount() > 0 ? flags.GetStringAt(0) : "Clip");
  const KString relative = absolute.IsEmpty() || outputPath.IsEmpty()
                               ? KString(video->GetRelativeFileName())
                               : KFbxGetRelativePath(outputPath.Text(), absolute.Text());
  if (video->Path.GetString() != absolute && !absolute.IsEmpty()) video->SetFileName(absolute.Text());
  if (!relative.IsEmpty()) video->SetRelativeFileName(relative.Text());
  writer->WriteObjectProperties(video);
  out.WriteIntField("UseMipMap", video->GetUseMipMap() ? 1 : 0);
  out.WriteKStringField("Filename", absolute);
  out.WriteKStringField("RelativeFilename", relative);
  return !embed || EmbedFileField("Content", absolute, relative);
}

// ---- Takes section -----------------------------------------------------------------------------

void KFbx7WriterImpl::WriteTakesSection(KFbxDocument* from) {
  if (!scene || !from) return;
  KFbxFieldFile& out = *file;
  out.WriteComment(" Takes section");
  out.WriteComment(" ----------------------------------------------------");
  out.WriteComment("");
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteKStringField("Current", from->ActiveAnimStackName.GetString());
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const int stacks = stackClass.IsValid() ? from->GetSrcObjectCount(&stackClass) : 0;
  for (int i = 0; i < stacks; ++i) {
    KFbxObject* stack = from->GetSrcObject(&stackClass, i);
    if (!stack) continue;
    const KString name = stack->GetName();
    if (name == "Default") continue;
    // The union of the key spans of the stack's curve nodes; the scene's
    // default span for a stack without curve nodes.
    KTimeInterval span(KTIME_INFINITE, KTIME_MINUS_INFINITE);
    bool hasCurveNodes = false;
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId(), curveNodeClass = KFbxAnimCurveNode::ClassId();
    for (int l = 0; l < stack->GetSrcObjectCount(&layerClass); ++l) {
      KFbxObject* layer = stack->GetSrcObject(&layerClass, l);
      for (int c = 0; c < layer->GetSrcObjectCount(&curveNodeClass); ++c) {
        hasCurveNodes = true;
        static_cast<KFbxAnimCurveNode*>(layer->GetSrcObject(&curveNodeClass, c))->GetAnimationInterval(span);
      }
    }
    if (!hasCurveNodes)
      if (KFbxGlobalSettings* settings = scene->GetGlobalSettings()) settings->GetTimelineDefaultTimeSpan(span);
    if (span.GetStart() > span.GetStop()) span = KTimeInterval(KTime(0), KTIME_ONE_SECOND);
    // A stack's own span, when it has animation and one was set.
    auto stackSpan = [&](const KFbxProperty& startProperty, const KFbxProperty& stopProperty) {
      const KTime start = startProperty.Get<KTime>(eKFbxTime), stop = stopProperty.Get<KTime>(eKFbxTime);
      return hasCurveNodes && (start != KTime(0) || stop != KTime(0)) ? KTimeInterval(start, stop) : span;
    };
    auto* animStack = static_cast<KFbxAnimStack*>(stack);
    const KTimeInterval local = stackSpan(animStack->LocalStart, animStack->LocalStop);
    const KTimeInterval reference = stackSpan(animStack->ReferenceStart, animStack->ReferenceStop);
    out.BeginField("Take");
    out.WriteString(name);
    out.BeginBlock();
    std::string fileName(name.Text());
    for (char& c : fileName)
      if (c == ' ' || c == '\t') c = '_';
    fileName += ".tak";
    out.WriteStringField("FileName", fileName.c_str());
    out.WriteTimeSpanField("LocalTime", local.GetStart(), local.GetStop());
    out.WriteTimeSpanField("ReferenceTime", reference.GetStart(), reference.GetStop());
    const KString description = stack->FindPropertyByName("Description").GetString();
    if (!description.IsEmpty()) out.WriteKStringField("Comments", description);
    if (animStack->GetThumbnail()) WriteThumbnailBlock(animStack->GetThumbnail());
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

// ---- Containers -----------------------------------------------------------------------------

bool KFbx7WriterImpl::WriteContainerContent(KFbxContainer* container) {
  KFbxContainerTemplate* containerTemplate = container->GetTemplate();
  if (!containerTemplate) return true;
  KFbxFieldFile& out = *file;
  bool result = true;
  auto embed = [&](const KString& path) {
    out.BeginField("Content");
    result = out.WriteFileContent(path.Text(), path.Text()) && result;
    out.EndField();
  };
  // A container without a template file has nothing to carry.
  const KString path = containerTemplate->containerTemplatePath.GetString();
  if (!path.IsEmpty()) embed(path);
  for (int i = 0; i < containerTemplate->GetExtensionCount(); ++i)
    embed(KString(containerTemplate->GetExtension(i)));
  return result;
}

void KFbx7WriterImpl::WriteContainerObject(KFbxObject* object) {
  BeginVersionedObject(object, "Container", object->GetClassId().GetFbxSubTypeName(), 100);
  if (BoolOption("EMBEDDED", false)) WriteContainerContent(static_cast<KFbxContainer*>(object));
  EndObject();
}
