// The FBX 6 reader: construction, opening and closing, the options pass
// (summary, counting, take list, scene info), statistics and the global
// settings preview, the read flow and the scene fix-ups; registration with
// the FBX reader family.

#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v6/KFbx6Reader.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterSummary.h"
#include "interchange/fbx/common/KFbxNameClashStrategy.h"
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxFbxReaderProbe.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Turns a short name into the full path of a reader option: "Template" becomes
// "Import|AdvOptGrp|FileFormat|Fbx|Template". All the option getters and setters below go through
// it.
KString Fbx6Option(const char* name) { return KString("Import|AdvOptGrp|FileFormat|Fbx|") + name; }

// Each name is used twice: as a field inside "ContentCount" and, with "_Count" added, as an
// option, so "Model" pairs with "Model_Count". ReadSummary, AppendSummary and ReadStatistics share
// the list, which keeps the written and the read fields in step.
const char* const kFbx6Counts[] = {"Model", "Device", "Character", "Actor", "Constraint", "Media"};

// "Comments", "LocalTime" and "ReferenceTime" of a take from the current scope.
void ReadFbx6TakeFields(KFbxFieldFile& in, KFbxTakeEntry& take) {
  take.mComments = in.ReadStringField("Comments", "");
  KTime start, stop;
  in.ReadTimeSpanField("LocalTime", start, stop);
  take.mLocalTime.Set(start, stop);
  in.ReadTimeSpanField("ReferenceTime", start, stop);
  take.mReferenceTime.Set(start, stop);
}

// Linking the reader installs it before main.
const bool kFbx6ReaderInstalled = (KFbxFbx6ReaderInitialize(), true);

}  // namespace

// ---- Private state -------------------------------------------------------------------

KFbx6ReaderImpl::KFbx6ReaderImpl(KFbxKitManager* kitManager, KFbxImporter* kitImporter, KFbx6Reader* owner,
                                 KFbxError* status)
    : KFbxReaderCore(kitManager, kitImporter, status),
      reader(owner),
      warningText(owner ? &owner->GetWarningTextObject() : nullptr) {
  // GetAxisAndUnit reports this value until ReadGlobalSettingsPreview replaces it.
  axis.Build(2, 2, 0);
}

// The legacy helper has its own pointer to the file, so that pointer is cleared before the file is
// closed and deleted at the end.
KFbx6ReaderImpl::~KFbx6ReaderImpl() {
  if (legacy) legacy->file = nullptr;
  ClearTemplates();
  ClearTakes();
  KFbxIODeleteOwned(manager, sceneInfo);
  if (file) {
    file->Close();
    KFbxDelete(file);
  }
}

// The settings object is optional. Without it the getters return the caller's default and the
// setters do nothing, so counts, flags and the current take name found while reading are not kept
// anywhere.
bool KFbx6ReaderImpl::BoolOption(const char* name, bool defaultValue) const {
  return settings ? settings->GetBoolOption(Fbx6Option(name).Text(), defaultValue) : defaultValue;
}

int KFbx6ReaderImpl::IntOption(const char* name, int defaultValue) const {
  return settings ? settings->GetIntOption(Fbx6Option(name).Text(), defaultValue) : defaultValue;
}

KString KFbx6ReaderImpl::StringOption(const char* name, const char* defaultValue) const {
  return settings ? settings->GetStringOption(Fbx6Option(name).Text(), defaultValue) : KString(defaultValue);
}

void KFbx6ReaderImpl::SetBoolOption(const char* name, bool value) {
  if (settings) settings->SetBoolOption(Fbx6Option(name).Text(), value);
}

void KFbx6ReaderImpl::SetIntOption(const char* name, int value) {
  if (settings) settings->SetIntOption(Fbx6Option(name).Text(), value);
}

void KFbx6ReaderImpl::SetStringOption(const char* name, const char* value) {
  if (settings) settings->SetStringOption(Fbx6Option(name).Text(), value);
}

// ---- Summary, counting, take list -------------------------------------------------------

bool KFbx6ReaderImpl::ReadSummary() {
  KFbxFieldFile& in = *file;
  bool found = false;
  // Searches from the higher section indices down and stops at the first section with a "Summary",
  // so a later appended summary wins over an earlier one. With a last index of 3 it tries 2, 1 and
  // 0. Every section it selects is ended again, so none is current on return.
  for (int index = in.GetLastSectionIndex() - 1; index >= 0 && !found; --index) {
    if (!in.SelectAppendedSection(index)) {
      // A section that cannot be selected is only skipped; its error is cleared so that it is not
      // taken for a failure of the whole search.
      in.GetStatus().ClearLastError();
      continue;
    }
    if (in.SelectField("Summary")) {
      found = true;
      if (in.EnterBlock()) {
        const int version = in.ReadIntField("Version", 100);
        SetBoolOption("Template", in.ReadBoolField("Template", false));
        SetBoolOption("Password_Enable", in.ReadBoolField("PasswordProtection", false));
        if (EnterFieldBlock("ContentCount")) {
          for (const char* name : kFbx6Counts)
            SetIntOption((KString(name) + "_Count").Text(), in.ReadIntField(name, 0));
          LeaveFieldBlock();
        }
        // Scene info is looked for only in summaries above version 100, which is also what a
        // missing "Version" field counts as. AppendSummary writes 101, so its own summaries
        // qualify.
        if (version > 100) {
          KFbxDocumentInfo* info = ReadSceneInfo();
          // The earlier info is deleted even when the new one is null, so sceneInfo describes the
          // summary just read and never an older one.
          KFbxIODeleteOwned(manager, sceneInfo);
          sceneInfo = info;
        }
        ReadTakeList();
        in.LeaveBlock();
      }
      in.LeaveField();
    }
    in.EndSection();
  }
  return found;
}

void KFbx6ReaderImpl::WriteSceneInfo(KFbxFieldFile& out, KFbxDocumentInfo* info) { KFbxWriteLegacySceneInfo(out, info); }

void KFbx6ReaderImpl::WriteThumbnail(KFbxFieldFile& out, KFbxThumbnail* thumbnail) {
  KFbxWriteLegacyThumbnail(out, thumbnail);
}

// Stores the results of CountContents in the file, so that the next open finds them through
// ReadSummary and need not count again. The values come from the options, sceneInfo and takes,
// which must be filled first. The field names must match those that ReadSummary and ReadTakeList
// look for.
bool KFbx6ReaderImpl::AppendSummary(const KString& path) {
  // Only a plain binary file can take a section.
  if (path.IsEmpty() || !file || !file->IsBinary() || file->IsEncrypted()) return false;
  // A separate handle: the open file keeps the bytes it read.
  KFbxFieldFile out;
  if (!out.OpenForAppend(path.Text())) return false;
  if (!out.AppendSection()) {
    out.Close();
    return false;
  }
  out.BeginField("Summary");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  out.WriteBoolField("Template", BoolOption("Template", false));
  out.WriteBoolField("PasswordProtection", BoolOption("Password_Enable", false));
  out.BeginField("ContentCount");
  out.BeginBlock();
  out.WriteStringField("Version", "100");
  for (const char* name : kFbx6Counts)
    out.WriteIntField(name, IntOption((KString(name) + "_Count").Text(), 0));
  out.EndBlock();
  out.EndField();
  WriteSceneInfo(out, sceneInfo);
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteIntField("Version", 101);
  out.WriteKStringField("Current", StringOption("Current_Take_Name", ""));
  for (int i = 0; i < takes.GetCount(); ++i) {
    KFbxTakeEntry* take = takes.GetAt(i);
    KFbxWriteLegacySummaryTake(out, take->mName.Text(), *take);
  }
  // Closes the two blocks still open here, "Takes" and the surrounding "Summary".
  KFbxEndFieldBlocks(out, 2);
  // The file is replaced only when everything was written.
  return out.Close();
}

// Fills the options from the contents themselves when there is no summary. A section must be
// current. The scope is rewound before each separate search, since selecting fields moves the read
// position, and once more at the end for whoever reads next.
void KFbx6ReaderImpl::CountContents() {
  KFbxFieldFile& in = *file;
  in.RewindScope();
  SetBoolOption("Password_Enable", in.IsEncrypted() || in.IsPasswordProtected());
  SetIntOption("Model_Count", in.GetInstanceCountOf("Model"));
  while (in.SelectField("Model")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    // The field is left before its name is tested, so the break below cannot leave it open.
    in.LeaveField();
    // Only the part after the last colon counts: "Model::~fbxexport~" marks the file as a
    // template, while a name without a colon never does.
    const char* colon = std::strrchr(name.Text(), ':');
    if (colon && std::strcmp(colon + 1, "~fbxexport~") == 0) {
      SetBoolOption("Template", true);
      break;
    }
  }
  in.RewindScope();
  SetIntOption("Device_Count", in.GetInstanceCountOf("Device"));
  ReadTakeList();
  in.RewindScope();
}

// Rebuilds the take list from the "Takes" block of the current scope, either inside a summary or
// at the top of a section. The old list and current take name are dropped first, so a scope
// without "Takes" ends with no takes and an empty name.
void KFbx6ReaderImpl::ReadTakeList() {
  ClearTakes();
  SetStringOption("Current_Take_Name", "");
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Takes")) {
    SetStringOption("Current_Take_Name", "");
    return;
  }
  const KString current = in.ReadStringField("Current", "");
  SetStringOption("Current_Take_Name", current.Text());
  bool seen = false;
  while (in.SelectField("Take")) {
    KFbxTakeEntry* take = KFbxNew<KFbxTakeEntry>();
    if (!take) break;
    take->mName = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    take->mSecondName = take->mName;
    if (in.EnterBlock()) {
      if (in.SelectField("FileName")) {
        const KString name = in.ReadString();
        in.LeaveField();
        take->AddRecord(name.Text(), 0);
        // Only a regular file in the file's own folder, never a name with "..".
        const KString path = LegacyFields().ResolveTakeFile(name.Text());
        KFbxFieldFile takeFile;
        // The FileName field has been left by now, so the current scope is the Take block again.
        // If the separate take file cannot be used, a file version above 1999 reads the times and
        // thumbnail from that block; at 1999 or below the take is listed with its names and file
        // record only.
        if (!path.IsEmpty() && takeFile.Open(path.Text())) {
          ReadFbx6TakeFields(takeFile, *take);
          takeFile.Close();
        } else if (in.GetFileVersion() > 1999) {
          ReadFbx6TakeFields(in, *take);
          take->SetThumbnail(ReadThumbnail());
        }
      } else {
        ReadFbx6TakeFields(in, *take);
        take->SetThumbnail(ReadThumbnail());
      }
      in.LeaveBlock();
    }
    // Compared before Add, because an entry the list refuses (a negative result) is deleted on the
    // next line and its name could no longer be read.
    seen = seen || take->mName == current;
    if (takes.Add(take) < 0) KFbxDelete(take);
    in.LeaveField();
  }
  LeaveFieldBlock();
  // Keeps the current take name pointing at a listed take. If the file names "Walk" but lists only
  // "Run" and "Jump", the option becomes "Run"; with no takes it becomes empty.
  if (!seen) SetStringOption("Current_Take_Name", takes.GetCount() > 0 ? takes.GetAt(0)->mName.Text() : "");
}

// Null when the field or its block is missing, or when the type is not one ReadDocumentInfo
// accepts. The caller owns the result; ReadSummary stores it in sceneInfo and deletes the one it
// replaces.
KFbxDocumentInfo* KFbx6ReaderImpl::ReadSceneInfo() {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("SceneInfo")) return nullptr;
  KFbxDocumentInfo* info = nullptr;
  if (in.EnterBlock()) {
    info = ReadDocumentInfo(in.ReadStringField("Type", ""));
    in.LeaveBlock();
  }
  in.LeaveField();
  return info;
}

// Only the type "UserData", in any letter case, gives an info object. It must be called inside the
// info's block, since the thumbnail, "MetaData" and properties are all read from the current
// scope.
KFbxDocumentInfo* KFbx6ReaderImpl::ReadDocumentInfo(const KString& type) {
  KFbxFieldFile& in = *file;
  if (!manager || strcasecmp(type.Text(), "UserData") != 0) return nullptr;
  KFbxDocumentInfo* info = KFbxDocumentInfo::Create(manager, "");
  if (!info) return nullptr;
  in.ReadIntField("Version", 100);
  info->SetThumbnail(ReadThumbnail());
  if (EnterFieldBlock("MetaData")) {
    ReadMetaDataFields(*info);
    LeaveFieldBlock();
  }
  ReadObjectProperties(info);
  return info;
}

KFbxThumbnail* KFbx6ReaderImpl::ReadThumbnail() {
  return ReadThumbnailField([this](KFbxThumbnail* thumbnail) { return ReadThumbnailObject(thumbnail); });
}

bool KFbx6ReaderImpl::ReadThumbnailObject(KFbxThumbnail* thumbnail) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("Version", 100);
  // The format is read before the size and the buffer are asked for below, because both are taken
  // from the thumbnail as the format fields leave it.
  KFbx7ReaderImpl::ReadThumbnailFormat(in, thumbnail);
  const int encoding = in.ReadIntField("ImageEncoding", 0);
  const int bytes = thumbnail->GetSizeInBytes();
  uint8_t* image = thumbnail->GetThumbnailImage();
  // Only encoding 0 with a non-empty buffer is accepted. A missing "ImageData" field does not
  // change the result, and the properties are read even for a refused image.
  const bool accepted = encoding == 0 && bytes > 0 && image;
  if (accepted && in.SelectField("ImageData")) {
    // One value per byte, never more than the image holds.
    const int count = std::min(in.GetFieldValueCount(), bytes);
    // Each value keeps its low eight bits: 255 stays 255, 300 becomes 44 and -1 becomes 255. A
    // field with fewer values than the image has bytes fills only the start of the buffer.
    for (int i = 0; i < count; ++i)
      image[i] = uint8_t(in.ReadInt() & 0xFF);
    in.LeaveField();
  }
  ReadObjectProperties(thumbnail);
  return accepted;
}

// ---- Statistics and preview --------------------------------------------------------------

void KFbx6ReaderImpl::ReadStatistics() {
  // The tally merges two sources: the counts in "Definitions" go in first, then the summary adds
  // the kinds that "Definitions" did not cover.
  if (!statistics) statistics = std::make_unique<KFbxCountingObjectTally>();
  KFbxFieldFile& in = *file;
  if (in.GetCurrentSection() < 0 && !in.SelectFirstSection()) return;
  in.RewindScope();
  if (EnterFieldBlock("Definitions")) {
    while (in.SelectField("ObjectType")) {
      const KString type = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      int count = 0;
      if (in.EnterBlock()) {
        count = in.ReadIntField("Count", 0);
        in.LeaveBlock();
      }
      statistics->AddItem(type.Text(), count);
      in.LeaveField();
    }
    LeaveFieldBlock();
  }
  in.RewindScope();
  // The section is ended first because ReadSummary selects appended sections itself.
  in.EndSection();
  if (!ReadSummary()) return;
  auto present = [this](const char* name) {
    for (int i = 0; i < statistics->GetCount(); ++i) {
      KString item;
      int32_t count = 0;
      statistics->GetItem(i, item, count);
      // An entry counts as present only with a count above zero, and "Video" stands for "Media".
      // If "Definitions" lists 3 "Video" objects and the summary 3 "Media", nothing is added, so
      // the same objects are not tallied twice.
      if (count > 0 && (item == KString(name) || (std::strcmp(name, "Media") == 0 && item == KString("Video"))))
        return true;
    }
    return false;
  };
  for (const char* name : kFbx6Counts) {
    const int count = IntOption((KString(name) + "_Count").Text(), 0);
    if (count >= 1 && !present(name)) statistics->AddItem(name, count);
  }
}

void KFbx6ReaderImpl::ReadGlobalSettingsPreview() {
  KFbxFieldFile& in = *file;
  if (in.GetCurrentSection() < 0) in.SelectFirstSection();
  in.RewindScope();
  if (manager && EnterFieldBlock("Objects")) {
    // The settings are read into a temporary object, so axis, unit and time mode are known before
    // any scene exists. If "Objects" has no "GlobalSettings" block, the three values are those of
    // the newly created object; without "Objects" they keep what they had.
    KFbxGlobalSettings* preview = KFbxGlobalSettings::Create(manager, "TempGlobalSettings");
    if (preview) {
      if (EnterFieldBlock("GlobalSettings")) {
        ReadGlobalSettingsObject(preview);
        LeaveFieldBlock();
      }
      axis = preview->GetAxisSystem();
      unit = preview->GetSystemUnit();
      timeMode = preview->GetTimeMode();
      KFbxIODeleteOwned(manager, preview);
    }
    LeaveFieldBlock();
  }
  in.RewindScope();
  // Leaves no section current, which the options pass relies on to look for a summary first.
  in.EndSection();
}

// ---- Scene fix-ups -------------------------------------------------------------------------

void KFbx6ReaderImpl::FixScene(KFbxScene* scene) {
  // 1, 2: producer cameras and switchers, by node name in byte order.
  std::vector<std::pair<std::string, KFbxNode*>> sorted = nodeDictionary;
  // Sorts a copy, because removeNode erases from nodeDictionary while the lists built here are
  // still in use. The stable sort keeps nodes of equal name in their dictionary order, so the
  // choice of switcher below does not vary between reads.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  std::vector<KFbxNode*> producers, switchers;
  for (const auto& entry : sorted) {
    KFbxNode* node = entry.second;
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    // Without camera settings both lists stay empty, so the switcher step further down never
    // reaches a null cameras pointer.
    if (!attribute || !cameras) continue;
    if (attribute->Is(KFbxCameraSwitcher::ClassId())) {
      switchers.push_back(node);
    } else if (attribute->Is(KFbxCamera::ClassId()) && KFbxIsProducerCameraName(node->GetName())) {
      // The camera's values are copied into the scene's camera settings now, since its node is
      // deleted further down.
      cameras->CopyProducerCameras(node->GetName(), static_cast<KFbxCamera*>(attribute));
      producers.push_back(node);
    }
  }
  // The removed nodes also leave the object map and the dictionary.
  auto removeNode = [this](KFbxNode* node, bool withAttribute) {
    nodeDictionary.erase(std::remove_if(nodeDictionary.begin(), nodeDictionary.end(),
                                        [node](const auto& entry) { return entry.second == node; }),
                         nodeDictionary.end());
    // The attribute is detached first: the node's destruction leaves it to
    // the step below.
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute) node->RemoveNodeAttribute(attribute);
    Forget(node);
    node->Delete();
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    // An attribute still connected to another node is shared and must survive; it is deleted only
    // when the removed node was its last one.
    if (withAttribute && attribute && attribute->GetDstObjectCount(&nodeClass) == 0) {
      Forget(attribute);
      attribute->Delete();
    }
  };
  for (auto it = producers.rbegin(); it != producers.rend(); ++it)
    removeNode(*it, true);
  if (!switchers.empty()) {
    // The last switcher in name order is kept and the others are removed. With three, the loop
    // visits indices 1 and 0 and index 2 remains; with one, it does not run at all.
    KFbxNode* kept = switchers.back();
    for (size_t i = switchers.size() - 1; i-- > 0;)
      removeNode(switchers[i], true);
    cameras->SetCameraSwitcher(static_cast<KFbxCameraSwitcher*>(kept->GetNodeAttribute()));
  }
  // 3: material elements in index mode, then every texture element, resolve
  // against the first node's materials and textures.
  KFbxBuildMaterialLayersFromNodes(scene, true);
  KFbxBuildTextureLayersFromNodes(scene);
  // 4: old skeletons under a parent that is not a skeleton inherit "RSrs".
  scene->FixOldSkeletonInheritance(scene->GetRootNode());
  // 5: switcher index values name the scene's cameras.
  LegacyFields().RemapSwitcherIndices(scene);
  // 6: trimmed surfaces, subdivision levels and blend-shape percentages.
  KFbxRebuildTrimRegions(scene);
  ConnectBlendShapeDeformPercent(scene);
  const KFbxClassHandle subdivClass = KFbxSubdiv::ClassId();
  for (int i = 0, count = scene->GetSrcObjectCount(&subdivClass); i < count; ++i) {
    auto* subdiv = static_cast<KFbxSubdiv*>(scene->GetSrcObject(&subdivClass, i));
    KFbxNode* node = subdiv->GetNode(0);
    // The subdivision surface must share its node with at least one more attribute. Index 1 is
    // taken as the base mesh and, with more than two attributes, the last as the finest: four
    // attributes give base 1 and finest 3, two give only a base. The casts pass over attributes
    // that are not meshes.
    if (!node || node->GetNodeAttributeCount() < 2) continue;
    auto* base = dynamic_cast<KFbxMesh*>(node->GetNodeAttributeByIndex(1));
    if (base) subdiv->SetBaseMesh(base);
    const int attributes = node->GetNodeAttributeCount();
    if (attributes > 2)
      if (auto* finest = dynamic_cast<KFbxMesh*>(node->GetNodeAttributeByIndex(attributes - 1)))
        subdiv->SetFinestMesh(finest);
  }
  // 7: layer textures move onto the materials' channels.
  KFbxMaterialConverter converter(manager);
  // Depends on step 3, which builds the texture layers that are moved here.
  converter.AssignTexturesToMaterials(scene);
  // 8: layered texture alphas from their textures.
  LegacyFields().FixLayeredTextureAlpha(scene);
  // 9: names encoded by the writer are decoded; a texture took its video's
  // encoded name as its media name when they were connected, and takes the
  // decoded one.
  KFbxNameClashStrategy names;
  names.DecodeScene(scene);
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  for (int i = 0, textures = scene->GetSrcObjectCount(&textureClass); i < textures; ++i) {
    auto* texture = static_cast<KFbxFileTexture*>(scene->GetSrcObject(&textureClass, i));
    KFbxObject* video = texture->GetSrcObject(&videoClass, 0);
    // A media name that already equals the video's name needs no work.
    if (!video || texture->GetMediaName() == KString(video->GetName())) continue;
    KFbxNameParts media(texture->GetMediaName().Text());
    // The media name is replaced only if its decoded form is exactly the video's decoded name, so
    // a media name that was set independently of the video stays as it is.
    if (names.DecodeName(media) && KString(media.GetCurrentName()) == video->GetName())
      texture->SetMediaName(video->GetName());
  }
}

// Every blend-shape channel with a first target shape takes its weight and
// curve from the property named like the shape.
void KFbx6ReaderImpl::ConnectBlendShapeDeformPercent(KFbxScene* scene) {
  const KFbxClassHandle geometryClass = KFbxGeometry::ClassId();
  for (int g = 0, geometries = scene->GetSrcObjectCount(&geometryClass); g < geometries; ++g) {
    auto* geometry = static_cast<KFbxGeometry*>(scene->GetSrcObject(&geometryClass, g));
    // The 2 selects the deformers that the cast below treats as blend shapes. A null deformer ends
    // the channel loop at once through its condition, and a channel without a first target shape
    // is skipped.
    for (int b = 0; b < geometry->GetDeformerCount(2); ++b) {
      auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(b, 2));
      for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
        KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
        if (KFbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr)
          KFbx7ReaderImpl::TakeShapeWeight(scene, geometry, shape, channel);
      }
    }
  }
}

// ---- Reader ------------------------------------------------------------------------------

using KFbx6ReaderBase = KFbxVersionReader<KFbx6ReaderImpl>;

template <> bool KFbx6ReaderBase::OpenSource(const char* fileName, KFbxStream* stream) {
  KFbx6ReaderImpl& impl = *mImpl;
  KFbxFileHeaderRecord header;
  if (!impl.OpenFieldFile(impl.file, fileName, header, false, stream)) return false;
  KFbxTakeCameraResolution(*this, header.cameraResolution, false);
  // No section stays current: the options pass looks for the summary first.
  impl.file->EndSection();
  // Both passes run only on request. Each ends the sections it selects, so the file still has no
  // current section when the open returns.
  if (impl.readGlobalSettingsAtOpen) impl.ReadGlobalSettingsPreview();
  if (impl.readCountsAtOpen) impl.ReadStatistics();
  return true;
}

template <> bool KFbx6ReaderBase::CloseFile() { return mImpl->CloseFieldFile(mImpl->file, true); }

template <> bool KFbx6ReaderBase::IsFileOpen() { return mImpl->file && mImpl->file->IsOpenForRead(); }

// Fills the options from a summary or, if allowed, by counting. It returns false when the file is
// not open, or when there is no summary and counting is not allowed or finds no section. If a
// section is already current, no summary is searched for and only that section is counted.
template <> bool KFbx6ReaderBase::ReadOptionsFrom(KFbxFieldFile* given, bool countIfMissing) {
  KFbx6ReaderImpl& impl = *mImpl;
  // The given file stands in for the reader's own during this call, so every way out has to put
  // own back.
  KFbxFieldFile* own = impl.SwapInFile(given);
  if (!impl.file || !impl.file->IsOpenForRead()) {
    impl.file = own;
    impl.SetError(eFileNotOpened);
    return false;
  }
  KFbxFieldFile& file = *impl.file;
  bool result = false;
  if (file.GetCurrentSection() < 0) {
    if (impl.ReadSummary()) {
      result = true;
    } else if (countIfMissing && file.SelectFirstSection()) {
      impl.CountContents();
      file.EndSection();
      // A binary file this reader opened by name keeps the count; a file
      // that cannot take it is left as it was and counted at every open.
      if (!given) impl.AppendSummary(file.GetGivenPath());
      result = true;
    }
  } else if (countIfMissing) {
    impl.CountContents();
    result = true;
  }
  impl.file = own;
  return result;
}

// Reads a whole document in a fixed order: checks, clearing, definitions and objects, "Version5",
// connections, takes, rigging and fix-ups. Once BeginDocumentRead has succeeded there is no early
// return: a failure clears ok, which skips the later reading steps but still reaches
// EndDocumentRead, where own is handed back.
template <> bool KFbx6ReaderBase::ReadFrom(KFbxDocument* document, KFbxFieldFile* given) {
  KFbx6ReaderImpl& impl = *mImpl;
  KFbxFieldFile* own = nullptr;
  if (!impl.BeginDocumentRead(document, given, own)) return false;
  impl.objectMap.clear();
  bool ok = impl.file && impl.file->IsOpenForRead();
  if (!ok) impl.SetError(eFileNotOpened);
  if (ok) {
    // With no current section the first one is selected. A section already current in the reader's
    // own file is rewound, as the options pass may have moved in it; a given file stays at the
    // position its caller chose.
    if (impl.file->GetCurrentSection() < 0) {
      ok = impl.file->SelectFirstSection();
      if (!ok) impl.SetErrorFromFile();
    } else if (!given) {
      impl.file->RewindScope();
    }
  }
  if (ok && !given) {
    static const char* const kLastSections[] = {"Version5", nullptr};
    impl.WarnWithoutLastSection(kLastSections, GetWarningTextObject());
  }
  // A protected file reads only with its password (never logged).
  if (ok && !given && impl.file->IsPasswordProtected() &&
      !impl.file->CheckPassword(impl.StringOption("Password", "").Text())) {
    impl.SetError(eWrongPassword);
    ok = false;
  }
  if (impl.targetScene) {
    // The switcher of an earlier read goes first: the camera settings would
    // keep pointing at it once the scene is cleared.
    if (KFbxSceneCameraSettings* cameras = impl.targetScene->GetCameraSettings()) cameras->SetCameraSwitcher(nullptr);
    // The target scene is cleared even when a check above has failed, so a refused password also
    // leaves it empty. The node dictionary goes with it, because its pointers refer to the nodes
    // of the earlier read.
    impl.targetScene->Clear();
    impl.nodeDictionary.clear();
  }
  KFbxReferenceList references;
  std::vector<KString> types;
  if (ok) {
    const KString name = impl.ReadDocumentName();
    document->SetInitialAndCurrentName(name.Text());
    document->SetName(name.Text());
    impl.ReadReferences(document, references);
    references.ResolveInManager(document, GetManager());
    // An unresolved reference records an error but leaves ok true, so reading goes on.
    if (!references.AllExternalResolved()) impl.SetError(eDocumentNotSupported);
  }
  if (ok && impl.ReadDefinitions(types)) {
    if (impl.targetScene) impl.ReadCameraSwitcherBlock(impl.targetScene);
    // The definitions and the switcher block have moved the read position, so the scope is rewound
    // before the objects are read.
    impl.file->RewindScope();
    impl.objectsPass = true;
    ok = impl.ReadObjects(document, types, references);
    // Reset before the result is looked at, so the flag does not stay set after a failed object
    // pass.
    impl.objectsPass = false;
    // Enters the root node under the name "Model::Scene" after the objects are read and before
    // ReadConnections runs, so the name is in the map by then.
    if (impl.targetScene && impl.targetScene->GetRootNode())
      impl.objectMap["Model::Scene"] = impl.targetScene->GetRootNode();
    if (ok && impl.BoolOption("Texture", true)) impl.FixTextureFileNames(document);
  }
  if (ok && impl.targetScene && impl.BoolOption("Global_Settings", true) && impl.EnterFieldBlock("Version5")) {
    impl.ReadVersion5(impl.targetScene);
    impl.LeaveFieldBlock();
  }
  if (ok) {
    impl.ReadConnections(document);
    // The take list is filled by ReadTakeList, which runs with the options pass or the statistics.
    // If it is empty, animation is skipped without an error.
    if (impl.BoolOption("Animation", true) && impl.takes.GetCount() > 0) ok = impl.ReadTakes(document);
  }
  if (ok && impl.targetScene) impl.FinishRigging6();
  // Runs after connections, takes and rigging because it deletes nodes and decodes names, which
  // would change the objects under those steps.
  if (ok && impl.targetScene) impl.FixScene(impl.targetScene);
  if (ok) {
    KString folder = impl.settings
                         ? impl.settings->GetStringOption("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", "")
                         : KString();
    // The folder set in the options wins over the one the file reports. If both are empty, the
    // document info is neither created nor changed.
    if (folder.IsEmpty()) folder = impl.file->GetMediaFolder();
    if (!folder.IsEmpty()) {
      if (!document->GetDocumentInfo() && GetManager())
        document->SetDocumentInfo(KFbxDocumentInfo::Create(GetManager(), ""));
      if (KFbxDocumentInfo* info = document->GetDocumentInfo()) info->EmbeddedUrl.SetValue(&folder, eKFbxString);
    }
    // Sub-documents lose their "name::" prefixes (the FBX 7 reader's pass).
    impl.LegacyFields().StripDocumentPrefixes(document);
  }
  // Checked last, once all reading is done, so damage found on the way still turns the result into
  // a failure.
  if (ok) ok = impl.CheckFileDamage();
  return impl.EndDocumentRead(document, own, ok);
}

template <> void KFbx6ReaderBase::ReadObjectContent(KFbxObject* object) {
  if (object && mImpl->file) mImpl->ReadPropertyBlock(object, false);
}

// Always succeeds: if no preview was read at open, the caller gets the values the reader started
// with.
template <> bool KFbx6ReaderBase::GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) {
  axisSystem = mImpl->axis;
  unit = mImpl->unit;
  return true;
}

template <> bool KFbx6ReaderBase::GetObjectCounts(KFbxObjectTally& counts) {
  return KFbxAnswerObjectCounts(mImpl->statistics.get(), counts);
}

template <> bool KFbx6ReaderBase::GetFileTimeMode(int& timeMode) {
  // Zero means that no time mode is known; the caller's variable is then left unchanged.
  if (mImpl->timeMode == 0) return false;
  timeMode = mImpl->timeMode;
  return true;
}

// The reader keeps ownership. The pointer goes stale when another summary is read or the reader is
// destroyed.
template <> KFbxDocumentInfo* KFbx6ReaderBase::GetDocumentInfo() { return mImpl->sceneInfo; }

template <> void KFbx6ReaderBase::SetMediaFolder(const char* folder) {
  if (mImpl->file) mImpl->file->SetMediaFolder(folder);
}

KFbx6Reader::KFbx6Reader(KFbxKitManager* manager, KFbxImporter* importer, int readerId)
    : KFbx6ReaderBase(manager, readerId) {
  (void)kFbx6ReaderInstalled;
  // The private state gets this reader as its owner, for the warning text, and the reader's own
  // status object, so errors set inside it show up on the reader.
  mImpl = AdoptCore(KFbxNew<KFbx6ReaderImpl>(manager, importer, this, &GetStatus()), importer);
}

KFbx6Reader::~KFbx6Reader() { ReleaseCore(mImpl); }

// Must stay below the member specialisations above: C++ requires each to be declared before the
// instantiation that would otherwise generate that member from the general template.
template class KFbxVersionReader<KFbx6ReaderImpl>;

KFbxReader* KFbxMakeFbx6Reader(KFbxKitManager* manager, KFbxImporter* importer, int index) {
  return KFbxNew<KFbx6Reader>(manager, importer, index);
}

// Sets up the reader family first, then registers the function that makes this version's reader.
// It runs during static initialisation through kFbx6ReaderInstalled.
void KFbxFbx6ReaderInitialize() {
  KFbxFbxReadersInitialize();
  KFbxSetFbx6ReaderClass(&KFbxMakeFbx6Reader);
}

// This version's names of the reader operations.
void KFbx6Reader::QueryFileVersion(int& major, int& minor, int& revision) { GetVersionNumbers(major, minor, revision); }

bool KFbx6Reader::OpenInputWithFlags(const char* fileName, int flags) { return OpenFile(fileName, flags); }

bool KFbx6Reader::OpenInputStream(KFbxStream* stream) { return OpenStream(stream); }

bool KFbx6Reader::OpenInput(const char* fileName) { return OpenFileByName(fileName); }

bool KFbx6Reader::CloseInput() { return CloseFile(); }

bool KFbx6Reader::IsInputOpen() { return IsFileOpen(); }

bool KFbx6Reader::ReadImportOptions(bool countIfMissing) { return ReadOptions(countIfMissing); }

bool KFbx6Reader::ReadImportOptionsFrom(KFbxFieldFile* file, bool countIfMissing) {
  return ReadOptionsFrom(file, countIfMissing);
}

bool KFbx6Reader::ReadDocumentFrom(KFbxDocument* document, KFbxFieldFile* file) { return ReadFrom(document, file); }

void KFbx6Reader::ReadObjectPropertyBlock(KFbxObject* object) { ReadObjectContent(object); }

// Pointer form of GetAxisAndUnit. If either pointer is null it returns false and writes to
// neither.
bool KFbx6Reader::GetAxisInfo(KFbxAxisConvention* axisSystem, KFbxUnitScale* unit) {
  return axisSystem && unit && GetAxisAndUnit(*axisSystem, *unit);
}

bool KFbx6Reader::GetStatistics(KFbxObjectTally& counts) { return GetObjectCounts(counts); }

bool KFbx6Reader::GetFrameRate(int& timeMode) { return GetFileTimeMode(timeMode); }

KFbxDocumentInfo* KFbx6Reader::GetSceneInfo() { return GetDocumentInfo(); }

void KFbx6Reader::SetProgress(KFbxProgress* progress) { SetProgressMeter(progress); }

void KFbx6Reader::SetEmbeddedMediaFolder(const char* folder) { SetMediaFolder(folder); }
