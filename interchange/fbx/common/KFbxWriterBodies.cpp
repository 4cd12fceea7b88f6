// The object bodies and blocks the FBX writers share.

#include "interchange/fbx/common/KFbxWriterBodies.h"

#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/plugins/KFbxPluginHolder.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <string>

namespace {

const char* TextureAlphaSourceName(int source) {
  switch (source) {
    case 1: return "RGB_Intensity";
    case 2: return "Alpha_Black";
    default: return "None";
  }
}

}  // namespace

void KFbxWriteFileTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxFileTexture* texture,
                              const KFbxFileTexture* source) {
  out.BeginBlock();
  if (!source) out.WriteStringField("Type", "TextureVideoClip");
  out.WriteIntField("Version", 202);
  const KString prefixed = texture->GetNameWithPrefix();
  if (!source || prefixed != source->GetNameWithPrefix()) out.WriteKStringField("TextureName", prefixed);
  writer.WriteObjectProperties(texture);
  const KString media = KString("Video::") + texture->GetMediaName();
  if (!source || media != KString("Video::") + source->GetMediaName()) out.WriteKStringField("Media", media);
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

void KFbxWriteSummaryTakes(KFbxFieldFile& out, KFbxScene* written,
                           const std::function<void(const char* name, KFbxTakeEntry& take)>& writeTake) {
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  out.WriteKStringField("Current", written->ActiveAnimStackName.GetString());
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  for (int i = 0; i < written->GetSrcObjectCount(&stackClass); ++i) {
    const char* name = written->GetSrcObject(&stackClass, i)->GetName();
    if (KString(name) == "Default") continue;
    KFbxTakeEntry* take = written->GetTakeInfo(name);
    if (!take || !take->mSelect) continue;
    writeTake(name, *take);
  }
  out.EndBlock();
  out.EndField();
}

void KFbxWriteDefinitionEntries(KFbxFieldFile& out, const KFbxDefinitionTable& definitions, int plugins,
                                const std::function<void(const KFbxDefinitionTable::Entry&)>& writeTemplate) {
  out.WriteIntField("Version", 100);
  out.WriteIntField("Count", definitions.GetObjectCount() + (plugins > 0 ? 1 : 0));
  for (int i = 0; i < definitions.GetEntryCount(); ++i) {
    const KFbxDefinitionTable::Entry& entry = definitions.GetEntry(i);
    out.BeginField("ObjectType");
    out.WriteString(entry.typeName);
    out.BeginBlock();
    out.WriteIntField("Count", entry.count);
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

void KFbxWritePropertyTemplate(KFbxFieldFile& out, const KFbxClassHandle& classId, const char* properties,
                               const std::function<void(const KFbxProperty&)>& writeProperty) {
  KFbxClassHandle handle = classId;
  const KFbxPropertyRef root = handle.GetRootProperty();
  if (!root.IsValid() || !root.GetFirstDescendant().IsValid()) return;
  out.BeginField("PropertyTemplate");
  out.WriteString(handle.GetName());
  out.BeginBlock();
  out.BeginField(properties);
  out.BeginBlock();
  for (KFbxPropertyRef p = root.GetFirstDescendant(); p.IsValid(); p = p.GetNextDescendant(root))
    writeProperty(KFbxProperty(p));
  out.EndBlock();
  out.EndField();
  out.EndBlock();
  out.EndField();
}

void KFbxWritePluginParameters(KFbxFieldFile& out, KFbxWriter& writer, KFbxPluginItem* plugin,
                               const std::function<void(KFbxObject* parameters)>& writeId) {
  KFbxObject* parameters = plugin->GetSettings();
  out.BeginField("PluginParameters");
  writeId(parameters);
  out.WriteString(plugin->GetName() + " Parameters");
  out.WriteString("");
  out.BeginBlock();
  plugin->WriteParameters(parameters);
  if (parameters) writer.WriteObjectProperties(parameters);
  out.EndBlock();
  out.EndField();
}

void KFbxWriteFogOptions(KFbxFieldFile& out, KFbxSceneLightSettings* light) {
  out.BeginField("FogOptions");
  out.BeginBlock();
  out.WriteIntField("FlogEnable", light->GetFogEnable() ? 1 : 0);
  out.WriteIntField("FogMode", light->GetFogMode());
  out.WriteDoubleField("FogDensity", light->GetFogDensity());
  out.WriteDoubleField("FogStart", light->GetFogStart());
  out.WriteDoubleField("FogEnd", light->GetFogEnd());
  const KFbxColor fog = light->GetFogColor();
  const double values[4] = {fog.mRed, fog.mGreen, fog.mBlue, 1.0};
  out.WriteDoublesField("FogColor", 4, values);
  out.EndBlock();
  out.EndField();
}

void KFbxBeginTakeBlock(KFbxFieldFile& out, const KString& name) {
  out.BeginField("Take");
  out.WriteString(name);
  out.BeginBlock();
  std::string fileName(name.Text());
  for (char& c : fileName)
    if (c == ' ' || c == '\t') c = '_';
  out.WriteStringField("FileName", (fileName + ".tak").c_str());
}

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
  if (!take.mComments.IsEmpty()) out.WriteKStringField("Comments", take.mComments);
}
