// Legacy sections around the models: "Media", "Switcher", "Takes",
// "GoboManager", "SceneGenericPersistence" and the scene settings blocks.

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/base/time/KTimeModeTable.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <string>
#include <vector>

namespace {

const char* const kLegacyDashes = "----------------------------------------------------";

// A linear search that returns the first match, or -1 when text is not in the list. Callers test
// for >= 0, as index 0 is a valid hit.
int LegacyWriterFindString(const std::vector<KString>& list, const KString& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return int(i);
  return -1;
}

// The media name of path (base name, then base name + 1, 2, ...), added to
// the lists when the path is new.
KString LegacyWriterMediaName(std::vector<KString>& paths, std::vector<KString>& names, const KString& path,
                              const KString& base) {
  // Without a path or a base name there is no media: the caller gets an empty name and neither
  // list grows, so no "Video" block is written for it.
  if (path.IsEmpty() || base.IsEmpty()) return KString();
  const int known = LegacyWriterFindString(paths, path);
  // paths and names run in parallel: names[i] is the media name of paths[i]. Everything that uses
  // the same file therefore shares one name and one clip.
  if (known >= 0) return names[size_t(known)];
  KString name = base;
  // Two different files can have the same base name. With "wood" and "wood1" already taken, n = 1
  // gives "wood1", which is found, and n = 2 gives "wood2", which is free.
  for (int n = 1; LegacyWriterFindString(names, name) >= 0; ++n)
    name = base + KString(n);
  // Both lists grow together; pushing to one alone would shift every later name away from its
  // path.
  paths.push_back(path);
  names.push_back(name);
  return name;
}

void LegacyWriterTakeComment(KFbxFieldFile& out, const char* title) {
  out.WriteComment(title);
  out.WriteComment(kLegacyDashes);
  out.WriteComment("");
}

}  // namespace

// ---- Media ----------------------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteMediaSection(KFbxScene* written, bool embed, int& mediaCount) {
  // Both loops below fill the same two lists, textures first and cameras second, and the "Video"
  // blocks are then written from them. The names must all be settled before the section starts,
  // since its blocks and mediaCount depend on the final lists.
  std::vector<KString> paths;
  std::vector<KString> names;
  for (int i = 0; i < written->GetTextureCount(); ++i) {
    KFbxObject* object = written->GetTexture(i);
    // Other texture classes, such as layered textures, have no file of their own and keep whatever
    // media name they had.
    if (!object || !object->Is(KFbxFileTexture::ClassId())) continue;
    auto* texture = static_cast<KFbxFileTexture*>(object);
    const KString path = KFbxCleanPath(texture->GetFileName());
    // The base is taken without its extension, so "maps/wood.png" gives "wood". Two textures on
    // that same path both get "wood".
    const KString base = KFbxGetFileName(path.Text(), false);
    texture->SetMediaName(LegacyWriterMediaName(paths, names, path, base).Text());
  }
  // A camera's background file is that of the file texture connected to its
  // "Background Texture" (when it names one), else its own background file
  // name; its media name keeps the extension.
  const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
  const KFbxClassHandle fileTextureClass = KFbxFileTexture::ClassId();
  for (int i = 0; i < written->GetSrcObjectCount(&cameraClass); ++i) {
    auto* camera = static_cast<KFbxCamera*>(written->GetSrcObject(&cameraClass, i));
    const KFbxProperty background = camera->FindProperty("Background Texture");
    auto* texture = background.IsValid()
                        ? static_cast<KFbxFileTexture*>(background.GetSourceObject(&fileTextureClass, 0))
                        : nullptr;
    const char* file = texture ? texture->GetFileName() : nullptr;
    // Inside this loop file is the local path text and hides the writer's member of the same name;
    // the member is used again only after the loop.
    if (!file || !*file) file = camera->GetBackgroundFileName();
    const KString path = KFbxCleanPath(file ? file : "");
    const KString base = KFbxGetFileName(path.Text(), true);
    // The extension is kept only when the camera is the first user of the path. If a texture
    // already registered "maps/wood.png" as "wood", the camera gets "wood" as well, because the
    // known path wins over the base passed here.
    camera->SetBackgroundMediaName(LegacyWriterMediaName(paths, names, path, base).Text());
  }
  KFbxFieldFile& out = *file;
  out.BeginField("Media");
  out.BeginBlock();
  out.BeginField("Video");
  out.BeginBlock();
  // The count is that of distinct files, not of textures and cameras: three textures on one file
  // count as one.
  mediaCount = int(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    out.BeginField("Video");
    out.WriteString(names[i]);
    out.BeginBlock();
    out.WriteStringField("Type", "Clip");
    // names[i] heads the block and paths[i] fills it, which relies on the lists having kept the
    // same order.
    WriteVideoClip(paths[i], embed);
    out.EndBlock();
    out.EndField();
  }
  // Closes the inner "Video" and the outer "Media", the two levels opened above the loop.
  KFbxEndFieldBlocks(out, 2);
}

// Writes the body of one clip; the caller has opened the block and closes it. The file names are
// written in both forms, while the content goes in only when the file can hold it.
void KFbxLegacyWriterImpl::WriteVideoClip(const KString& path, bool embed) {
  KFbxFieldFile& out = *file;
  // Content is embedded only in a binary file. An ASCII write with embed set falls back to the two
  // file names, with no error.
  const bool embedding = embed && out.IsBinary();
  if (embedding) {
    out.WriteIntField("Version", 101);
    out.WriteBoolField("OriginalFormat", true);
    out.WriteKStringField("OriginalFilename", path);
  }
  out.WriteKStringField("Filename", path);
  const KString relative = out.GetRelativePath(path.Text());
  out.WriteKStringField("RelativeFilename", relative);
  if (embedding) {
    out.BeginField("Content");
    out.WriteFileContent(path.Text(), relative.Text());
    out.EndField();
  }
}

// ---- Camera switcher and gobos ---------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteCameraSwitcherSection(KFbxScene* written) {
  // The switcher's own properties come first, then the names of the scene's cameras in connection
  // order. That order gives each camera its position in the list, so it must not be sorted or
  // filtered.
  const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
  const int cameras = written->GetSrcObjectCount(&cameraClass);
  // A scene without cameras gets no "Switcher" field at all, even when it has a switcher object.
  if (cameras == 0) return;
  KFbxFieldFile& out = *file;
  out.BeginField("Switcher");
  out.BeginBlock();
  KFbxSceneCameraSettings* settings = written->GetCameraSettings();
  // The properties need a switcher that is attached to a node. When either is absent they are left
  // out, but the camera names below are still written.
  if (KFbxCameraSwitcher* switcher = settings ? settings->GetCameraSwitcher() : nullptr)
    if (KFbxNode* node = switcher->GetNode(0)) WriteModelProperties(node);
  out.BeginField("CameraIndexName");
  for (int i = 0; i < cameras; ++i) {
    auto* camera = static_cast<KFbxCamera*>(written->GetSrcObject(&cameraClass, i));
    KFbxNode* node = camera ? camera->GetNode(0) : nullptr;
    // A camera without node is named by its own prefixed name.
    out.WriteString(node ? node->GetNameWithPrefix() : camera->GetNameWithPrefix());
  }
  out.EndField();
  out.EndBlock();
  out.EndField();
}

// Works in two passes: the first gathers the distinct gobos and the gobo name of each light, the
// second writes the gobos and then one "LightGobo" link per light. The links refer to gobos by
// name, so a light that shares a gobo must carry the name of the one that is written.
void KFbxLegacyWriterImpl::WriteGoboManager(KFbxScene* written) {
  struct Gobo {
    KString name;
    KString path;
    bool flags[3];
  };
  std::vector<Gobo> gobos;
  std::vector<std::pair<KFbxNode*, KString>> lightGobos;
  const KFbxClassHandle lightClass = KFbxLight::ClassId();
  int counter = 0;
  for (int i = 0; i < written->GetSrcObjectCount(&lightClass); ++i) {
    KFbxObject* light = written->GetSrcObject(&lightClass, i);
    // The counter advances for every light, also for one that ends up sharing a gobo, so the
    // written numbers can have gaps. Lights with paths a, a, b and equal flags give the gobos
    // "gobo-0" and "gobo-2", and the links "gobo-0", "gobo-0", "gobo-2".
    Gobo gobo{KString("gobo-") + KString(counter++),
              light->FindProperty("FileName").GetString(),
              {KFbxLegacyWriterInt(light, "DrawGroundProjection") != 0,
               KFbxLegacyWriterInt(light, "DrawVolumetricLight") != 0,
               KFbxLegacyWriterInt(light, "DrawFrontFacingVolumetricLight") != 0}};
    KString name = gobo.name;
    bool shared = false;
    // Two lights share a gobo only when the path and all three flags agree. The same image with
    // another flag set is a gobo of its own.
    for (const Gobo& known : gobos)
      if (known.path == gobo.path && known.flags[0] == gobo.flags[0] && known.flags[1] == gobo.flags[1] &&
          known.flags[2] == gobo.flags[2]) {
        name = known.name;
        shared = true;
        break;
      }
    if (!shared) gobos.push_back(gobo);
    // The link is recorded for shared gobos too, so there is one entry for each light, whether or
    // not it added a gobo.
    lightGobos.emplace_back(static_cast<KFbxNodeAttribute*>(light)->GetNode(0), name);
  }
  KFbxFieldFile& out = *file;
  out.BeginField("GoboManager");
  out.BeginBlock();
  // Gobos are written last to first, while the light links below keep the order of the lights.
  for (auto it = gobos.rbegin(); it != gobos.rend(); ++it) {
    out.BeginField("Gobo");
    out.BeginBlock();
    out.WriteIntField("Version", 250);
    out.WriteKStringField("GoboName", it->name);
    out.WriteKStringField("GoboPath", it->path);
    out.BeginField("DrawComponent");
    // Three integers in the order the flags were gathered: ground projection, volumetric light,
    // front-facing volumetric light.
    for (bool flag : it->flags)
      out.WriteInt(flag ? 1 : 0);
    out.EndField();
    out.EndBlock();
    out.EndField();
  }
  for (const auto& [node, name] : lightGobos) {
    out.BeginField("LightGobo");
    // A light that is attached to no node still gets its line, with an empty node name.
    out.WriteString(node ? node->GetNameWithPrefix() : KString());
    out.WriteString(name);
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

// ---- Scene settings ---------------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteAmbientRenderSettings(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  KFbxGlobalSettings* global = written->GetGlobalSettings();
  // Without global settings the ambient colour is opaque black, so the block is written with a
  // full set of four values in either case.
  const KFbxColor ambient = global ? global->GetAmbientColor() : KFbxColor(0, 0, 0, 1);
  const double values[4] = {ambient.mRed, ambient.mGreen, ambient.mBlue, ambient.mAlpha};
  out.BeginField("AmbientRenderSettings");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  out.WriteDoublesField("AmbientLightColor", 4, values);
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteFogOptions(KFbxScene* written) {
  KFbxSceneLightSettings* light = written->GetLightSettings();
  // A scene without light settings writes no fog fields.
  if (!light) return;
  KFbxWriteFogOptions(*file, light);
}

void KFbxLegacyWriterImpl::WriteShadowPlanes(KFbxScene* written) {
  KFbxWriteShadowPlanes(*file, written->GetLightSettings());
}

// Writes two sibling blocks: "RendererSetting" with the default camera and viewing mode, then
// "Settings" with the producer cameras, time mode, frame rate, time format and markers. Both
// blocks are written even when the scene has none of the settings objects, using the fallback
// values.
void KFbxLegacyWriterImpl::WriteRendererSettings(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  KFbxGlobalSettings* global = written->GetGlobalSettings();
  KFbxSceneCameraSettings* cameras = written->GetCameraSettings();
  out.BeginField("RendererSetting");
  out.BeginBlock();
  out.WriteKStringField("DefaultCamera", global ? global->GetDefaultCamera() : KString());
  out.WriteIntField("DefaultViewingMode", cameras ? cameras->GetDefaultViewingMode() : 0);
  out.EndBlock();
  out.EndField();
  out.BeginField("Settings");
  out.BeginBlock();
  if (cameras) {
    // This table fixes the order of the cameras in the file and the name each is written under.
    // Its order differs from that of the array below, so each entry carries the index to look up.
    const std::pair<int, const char*> producers[] = {{KFbxSceneCameraSettings::ePerspective, "Producer Perspective"},
                                                     {KFbxSceneCameraSettings::eTop, "Producer Top"},
                                                     {KFbxSceneCameraSettings::eFront, "Producer Front"},
                                                     {KFbxSceneCameraSettings::eRight, "Producer Right"},
                                                     {KFbxSceneCameraSettings::eLeft, "Producer Left"},
                                                     {KFbxSceneCameraSettings::eBack, "Producer Back"},
                                                     {KFbxSceneCameraSettings::eBottom, "Producer Bottom"}};
    // Indexed by the producer enum, so the position of each camera here has to equal its enum
    // value. Adding or moving a camera means changing this array and the enum together.
    KFbxCamera* const all[KFbxSceneCameraSettings::eProducerCount] = {
        cameras->GetCameraProducerPerspective(), cameras->GetCameraProducerTop(),  cameras->GetCameraProducerBottom(),
        cameras->GetCameraProducerFront(),       cameras->GetCameraProducerBack(), cameras->GetCameraProducerRight(),
        cameras->GetCameraProducerLeft()};
    for (const auto& [index, name] : producers) {
      KFbxCamera* camera = all[index];
      if (!camera) continue;
      out.BeginField("Camera");
      out.WriteString(name);
      out.BeginBlock();
      KFbxNode* node = camera->GetNode(0);
      if (node) {
        // Producer cameras are hidden for good (the scene keeps the change).
        node->SetVisibility(false);
        // Hiding covers the "Show" property as well, on nodes that have one. These changes come
        // before the model head and the properties are written, so that the output is taken from
        // the changed node.
        if (KFbxProperty show = node->FindProperty("Show"); show.IsValid()) {
          const bool off = false;
          show.SetValue(&off, eKFbxBool);
        }
        // Like the visibility, the shading mode stays changed on the node after the write.
        node->SetShadingMode(1);
        WriteModelHead(node);
        WriteLayoutProperties(node);
        WriteAnimatedProperties(node);
      }
      // The camera body is written even when the camera has no node; only the model fields are
      // left out then.
      WriteCameraBody(camera, true);
      out.EndBlock();
      out.EndField();
    }
  }
  const int mode = global ? global->GetTimeMode() : 0;
  const KTimeModeEntry* entry = KTimeFindEntry(mode);
  // The file holds the table's own code for the mode, not the value used in memory. A mode that is
  // not in the table is written as code 3 with an empty frame rate name.
  out.WriteIntField("TimeMode", entry ? entry->fileCode : 3);
  out.WriteStringField("FrameRate", entry ? KTime::GetTimeModeName(mode) : "");
  if (KFbxSceneTimeSettings* time = written->GetTimeSettings()) {
    out.WriteIntField("TimeFormat", time->GetTimeFormat());
    KFbxWriteTimeMarkers(out, time);
  }
  out.EndBlock();
  out.EndField();
}

// ---- Takes ----------------------------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteObjectTakeChannels(KFbxObject* object, KFbxAnimLayer* layer, const char* field,
                                                   bool shininess) {
  // Writes one object's block for a take. The block with its version appears even when nothing is
  // animated on the layer, so a block without channels is normal.
  KFbxFieldFile& out = *file;
  out.BeginField(field);
  out.WriteString(object->GetNameWithPrefix());
  out.BeginBlock();
  out.WriteDoubleField("Version", 1.1);
  auto writeChannels = [&](KFbxObject* holder, KFbxObject* shadowing) {
    for (KFbxProperty p = holder->GetFirstProperty(); p.IsValid(); p = holder->GetNextProperty(p)) {
      // When writing an attribute, a property that the node also has is passed over by name, so
      // that one block does not hold two channels of the same name. The node's property wins even
      // if it is not animated on this layer.
      if (shadowing && shadowing->FindProperty(p.GetName().Text()).IsValid()) continue;
      // A property without a curve node on this layer is not animated there and writes no channel.
      KFbxAnimCurveNode* curveNode = p.GetCurveNode(layer);
      if (!curveNode) continue;
      KFCurveNode* view = curveNode->GetKFCurveNode();
      if (!view) continue;
      KFCurve* scaled = nullptr;
      // Only the material pass sets shininess, and only the channel of this exact name is scaled;
      // other channels are written as they are.
      if (shininess && KString(view->GetName()) == "Shininess") scaled = view->GetKFCurve();
      // Written in hundredths; the curve gets its own values back, as a
      // scaling by 0.01 would not give them bit for bit.
      std::vector<float> kept;
      if (scaled) {
        // kept[0] is the curve's own value and kept[k + 1] that of key k. A curve at 0.2 with keys
        // 0.2 and 0.5 keeps {0.2, 0.2, 0.5}, so key 1 comes back from kept[2].
        kept.push_back(scaled->GetValue());
        for (int k = 0; k < scaled->GetKeyCount(); ++k)
          kept.push_back(scaled->GetKeyValue(k));
        scaled->ScaleValues(false, 100.0f);
      }
      view->FbxStore(out, false, true, true, "Channel", true, KeyVersion());
      // The values go back right after the store and before the curve node view is released, since
      // scaled was obtained through that view.
      if (scaled) {
        scaled->SetValue(kept[0]);
        for (int k = 0; k < scaled->GetKeyCount() && k + 1 < int(kept.size()); ++k)
          scaled->SetKeyValue(k, kept[size_t(k) + 1]);
      }
      curveNode->ReleaseKFCurveNode();
    }
  };
  writeChannels(object, nullptr);
  // A model's channels also carry the animation of its attribute's
  // properties (a light's intensity, a camera's field of view), which the
  // reader gives back to the attribute.
  if (object->Is(KFbxNode::ClassId()))
    if (KFbxNodeAttribute* attribute = static_cast<KFbxNode*>(object)->GetNodeAttribute())
      writeChannels(attribute, object);
  out.EndBlock();
  out.EndField();
}

// Goes depth first, each child before its own children. The node passed in is not written itself,
// so a call on the root leaves the root out. Recursion is as deep as the node tree.
void KFbxLegacyWriterImpl::WriteModelTreeTakeChannels(KFbxNode* node, KFbxAnimLayer* layer) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    WriteObjectTakeChannels(child, layer, "Model", false);
    WriteModelTreeTakeChannels(child, layer);
  }
}

// Writes one block for each selected take. It returns false when a take's stack is absent or has
// no layer; the takes after that one are not written. It also changes the scene: take infos that
// were absent are created, and empty time spans are filled in and kept.
bool KFbxLegacyWriterImpl::WriteTakesSection(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  LegacyWriterTakeComment(out, "Takes and animation section");
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteKStringField("Current", written->ActiveAnimStackName.GetString());
  bool result = true;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  // Names are gathered before the loop, and each stack is found again by its name when its take is
  // written.
  std::vector<KString> takeNames;
  for (int s = 0; s < written->GetSrcObjectCount(&stackClass); ++s)
    takeNames.push_back(written->GetSrcObject(&stackClass, s)->GetName());
  KFbxCameraSwitcher* switcher =
      written->GetCameraSettings() ? written->GetCameraSettings()->GetCameraSwitcher() : nullptr;
  for (const KString& name : takeNames) {
    // A stack named "Default" is not written as a take.
    if (name == "Default") continue;
    KFbxTakeEntry* take = written->GetTakeInfo(name.Text());
    // A stack without take info gets a new entry with default values. The pointer used from here
    // on is the one returned by the scene, so the spans set below land in the stored entry and not
    // in the local one.
    if (!take) {
      KFbxTakeEntry fresh;
      fresh.mName = name;
      take = written->StoreTakeInfo(fresh);
    }
    // Takes that are not selected for export are skipped without affecting the result.
    if (!take || !take->mSelect) continue;
    KFbxBeginTakeBlock(out, name);
    KFbxAnimStack* stack = nullptr;
    for (int s = 0; s < written->GetSrcObjectCount(&stackClass) && !stack; ++s)
      if (name == written->GetSrcObject(&stackClass, s)->GetName())
        stack = static_cast<KFbxAnimStack*>(written->GetSrcObject(&stackClass, s));
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    // Only the first layer of the stack is used; the animation of further layers does not reach
    // the file.
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0)) : nullptr;
    if (!layer) {
      // The take ends here; its block and the section stay well formed.
      out.EndBlock();
      out.EndField();
      result = false;
      break;
    }
    // A span that starts and stops at 0 counts as not set. Each of the two spans is judged by
    // itself.
    const bool zeroLocal = take->mLocalTime.GetStart() == KTime(0) && take->mLocalTime.GetStop() == KTime(0);
    const bool zeroReference =
        take->mReferenceTime.GetStart() == KTime(0) && take->mReferenceTime.GetStop() == KTime(0);
    if (zeroLocal || zeroReference) {
      // The span starts inside out, so that the first animation found replaces both ends; the
      // switcher's node and the tree below then widen the same span.
      KTimeInterval span{KTIME_INFINITE, KTIME_MINUS_INFINITE};
      if (switcher)
        if (KFbxNode* node = switcher->GetNode(0)) node->GetAnimationInterval(span, stack, 0);
      written->GetRootNode()->GetAnimationInterval(span, stack, 0);
      // If no animation was found the span is still inverted, and the take gets 0 to one second
      // instead.
      if (span.GetStart() > span.GetStop()) span = KTimeInterval(KTime(0), KTIME_ONE_SECOND);
      // A span that was already set is left alone: with local 0 to 0 and reference 2 to 5 seconds,
      // only the local one is replaced.
      if (zeroLocal) take->mLocalTime = span;
      if (zeroReference) take->mReferenceTime = span;
    }
    KFbxWriteTakeSpans(out, *take);
    KFbxWriteLegacyThumbnail(out, take->GetThumbnail());
    LegacyWriterTakeComment(out, "Models animation");
    // The switcher's node, when there is one, gets its block ahead of the models below the root.
    if (switcher)
      if (KFbxNode* node = switcher->GetNode(0)) WriteObjectTakeChannels(node, layer, "Model", false);
    WriteModelTreeTakeChannels(written->GetRootNode(), layer);
    LegacyWriterTakeComment(out, "Textures animation");
    for (int i = 0; i < written->GetTextureCount(); ++i)
      WriteObjectTakeChannels(written->GetTexture(i), layer, "Texture", false);
    LegacyWriterTakeComment(out, "Materials animation");
    // The final argument turns on the "Shininess" scaling, which applies to materials only.
    for (int i = 0; i < written->GetMaterialCount(); ++i)
      WriteObjectTakeChannels(written->GetMaterial(i), layer, "Material", true);
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
  return result;
}

// ---- Poses and persistence ---------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteSceneGenericPersistence(KFbxScene* written) {
  // Character poses count only when the "Character" option is on. A scene whose sole content here
  // is character poses writes no section once that option is off.
  const bool characterPoses = BoolOption("Character", true) && written->GetCharacterPoseCount() > 0;
  if (written->GetPoseCount() == 0 && !written->GetDocumentInfo() && !characterPoses) return;
  KFbxFieldFile& out = *file;
  out.BeginField("SceneGenericPersistence");
  out.BeginBlock();
  if (characterPoses) WriteCharacterPoses(written);
  WritePoses(written);
  // Reached also with a null document info, when poses alone made the section necessary; the call
  // then writes nothing.
  KFbxWriteLegacySceneInfo(out, written->GetDocumentInfo());
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WritePoses(KFbxScene* written) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < written->GetPoseCount(); ++i) {
    auto* pose = static_cast<KFbxPose*>(written->GetPose(i));
    if (!pose) continue;
    const bool bind = pose->IsBindPose();
    out.BeginField("Pose");
    out.WriteString(pose->GetNameWithPrefix());
    out.BeginBlock();
    out.WriteStringField("Type", bind ? "BindPose" : "RestPose");
    // Each counted entry gets a "PoseNode" below, even one without a node, so this number matches
    // the blocks that follow.
    out.WriteIntField("NbPoseNodes", pose->GetCount());
    for (int k = 0; k < pose->GetCount(); ++k) {
      out.BeginField("PoseNode");
      out.BeginBlock();
      KFbxNode* node = pose->GetNode(k);
      out.WriteKStringField("Node", node ? node->GetNameWithPrefix() : KString());
      double matrix[16];
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          matrix[r * 4 + c] = pose->GetMatrix(k).Get(r, c);
      out.WriteDoublesField("Matrix", 16, matrix);
      // The local flag is written for rest poses only; a bind pose block has no "Local" field.
      if (!bind) out.WriteBoolField("Local", pose->IsLocalMatrix(k));
      out.EndBlock();
      out.EndField();
    }
    out.EndBlock();
    out.EndField();
  }
}
