// The FBX 7 reader's document-level sections: "Connections", "Documents"
// with scene information and thumbnails, "References", the legacy
// "Switcher" and "Version5" blocks, default-camera adoption, document-name
// prefixes, "Takes", "Embedding" and the scene's post-processing.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/strings/KQuotedText.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// ReadTakes writes this option: the file's current take, or the first take when no take has that
// name.
const char* const kCurrentTakeOption = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
const char* const kMediaFolderOption = "Import|IncludeGrp|EmbedTexture|EmbededMediaFolder";

// "Comments", "LocalTime" and "ReferenceTime" of a take from the current scope.
void ReadTakeTimes(KFbxFieldFile& in, KFbxTakeEntry& take) {
  // The scope may be the take's block in the main file or the top of a separate take file. A span
  // that is missing leaves the entry's own value as it is.
  take.mComments = in.ReadStringField("Comments", "");
  KTime start, stop;
  if (in.SelectField("LocalTime")) {
    in.ReadTimeSpan(start, stop);
    take.mLocalTime.Set(start, stop);
    in.LeaveField();
  }
  if (in.SelectField("ReferenceTime")) {
    in.ReadTimeSpan(start, stop);
    take.mReferenceTime.Set(start, stop);
    in.LeaveField();
  }
}

// Whether source is already a source object of destination, asked from the
// source's few destinations (a root node may have many thousand sources).
bool IsSourceOfObject(const KFbxObject* source, const KFbxObject* destination) {
  for (int i = 0, count = source->GetDstObjectCount(); i < count; ++i)
    if (source->GetDstObject(nullptr, i) == destination) return true;
  return false;
}

// A document connected below itself (directly or through the documents that
// hold the destination) would make every walk of the documents endless.
bool MakesDocumentCycle(const KFbxObject* source, const KFbxObject* destination) {
  // Connecting an object to itself is refused for every kind of object, not only for documents.
  if (source == destination) return true;
  if (!source->Is(KFbxDocument::ClassId())) return false;
  int depth = 0;
  // Climbs from the destination through its owning documents. If document A holds B and A is to
  // become a source of B, the walk goes from B to A, meets the source and reports a cycle.
  for (const KFbxObject* at = destination; at && depth < 256; at = at->GetDocument(), ++depth)
    if (at == source) return true;
  // A chain of 256 levels or more is treated as a cycle, which also ends the walk if the chain is
  // already closed.
  return depth >= 256;
}

bool IsDirectoryNotLink(const char* path) {
  // lstat does not follow links, so a link that points to a directory gives false.
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- Connections -------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadConnections(KFbxDocument* document) {
  // Objects must be registered before this runs, because both ends are given as ids. A connection
  // whose end or property cannot be found is skipped, and the result is true in all cases.
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Connections")) return true;
  while (in.SelectField("C")) {
    KString kind = in.ReadString();
    if (kind.GetLen() > 31) kind = KString(kind.Text(), 31);
    KFbxObject* sourceObject = nullptr;
    KFbxObject* destinationObject = nullptr;
    KString sourceName, destinationName;
    bool known = true;
    // "OD" is read exactly like "OO". In the kinds tested here the first letter tells what the
    // source is and the second what the destination is, with P for a property.
    if (kind == KString("OO") || kind == KString("OD")) {
      sourceObject = FindObject(in.ReadInt64());
      destinationObject = FindObject(in.ReadInt64());
    } else if (kind == KString("PO")) {
      // The source property's name stands between the two ids, so the reads must stay in this
      // order.
      sourceObject = FindObject(in.ReadInt64());
      sourceName = in.ReadString();
      destinationObject = FindObject(in.ReadInt64());
    } else if (kind == KString("OP")) {
      sourceObject = FindObject(in.ReadInt64());
      destinationObject = FindObject(in.ReadInt64());
      destinationName = in.ReadString();
    } else if (kind == KString("PP")) {
      sourceObject = FindObject(in.ReadInt64());
      sourceName = in.ReadString();
      destinationObject = FindObject(in.ReadInt64());
      destinationName = in.ReadString();
    } else if (kind == KString("EP")) {
      // The source is the document being read and has no id in the record, so the first id is
      // already the destination.
      sourceObject = document;
      destinationObject = FindObject(in.ReadInt64());
      destinationName = in.ReadString();
    } else {
      known = false;
    }
    // For "EP" the first letter is not P, so the document is connected as an object.
    const bool propertySource = kind.Text()[0] == 'P';
    const bool propertyDestination = kind.GetLen() > 1 && kind.Text()[1] == 'P';
    // The null tests come first because the cycle tests use both objects. Node cycles are asked
    // about only between two objects; a connection to or from a property does not place a node
    // under another.
    if (known && sourceObject && destinationObject && !MakesDocumentCycle(sourceObject, destinationObject) &&
        (propertySource || propertyDestination || !KFbxRefuseNodeCycle(reader, sourceObject, destinationObject))) {
      // A named property that does not exist gives an invalid handle, and the test below then
      // drops the connection.
      KFbxProperty source = propertySource ? sourceObject->FindProperty(sourceName.Text()) : KFbxProperty();
      KFbxProperty destination = propertyDestination ? destinationObject->FindProperty(destinationName.Text())
                                                     : destinationObject->RootProperty();
      if ((!propertySource || source.IsValid()) && destination.IsValid()) {
        if (propertySource) {
          // The test keeps a repeated record from connecting the same pair of properties twice.
          if (!destination.IsConnectedSrcProperty(source)) destination.ConnectSrcProperty(source);
        } else if (!(propertyDestination ? destination.IsConnectedToObject(sourceObject)
                                         : IsSourceOfObject(sourceObject, destinationObject))) {
          destination.ConnectSourceObject(sourceObject);
        } else if (!propertyDestination && destinationObject->Is(KFbxLayeredTexture::ClassId()) &&
                   sourceObject->Is(KFbxTexture::ClassId())) {
          // A layered texture may use one texture in several layers.
          destination.ConnectSourceObject(sourceObject);
        }
      }
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  // A model whose "DefaultAttributeIndex" names none of the attributes
  // connected to it (a file that leaves the property out) shows its first.
  for (KFbxNode* node : objectTable)
    if (node && node->GetNodeAttributeCount() > 0 &&
        !node->GetNodeAttributeByIndex(node->GetDefaultNodeAttributeIndex()))
      node->SetDefaultNodeAttributeIndex(0);
  return true;
}

// ---- Documents ---------------------------------------------------------------------------

KFbxDocument* KFbx7ReaderImpl::CreateSubDocument(const char* className, const char* name, bool hasRootNode) {
  if (!manager) return nullptr;
  // The class named in the file is preferred. If it is not registered, a document with a root node
  // becomes a scene and any other a plain document.
  KFbxClassHandle classId = KFbxKitManager::FindClass(className);
  if (!classId.IsValid()) classId = hasRootNode ? KFbxScene::ClassId() : KFbxDocument::ClassId();
  KFbxObject* object = manager->CreateObject(classId, name);
  // The class name comes from the file and may belong to something that is not a document. Such an
  // object is deleted, since the cast below holds for documents only.
  if (object && !object->Is(KFbxDocument::ClassId())) {
    object->Delete();
    object = nullptr;
  }
  return static_cast<KFbxDocument*>(object);
}

bool KFbx7ReaderImpl::ReadDocumentsSection(KFbxDocument* document) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Documents")) return true;
  bool result = true;
  // The count is tested only for being at least 1. How many documents are read depends on the
  // "Document" fields that are present.
  if (in.ReadIntField("Count", 0) < 1) {
    SetError(KFbxReader::eFileCorrupted, "File is corrupted: its \"Documents\" section counts no document");
    result = false;
  }
  for (int index = 0; result && in.SelectField("Document"); ++index) {
    const int64_t id = in.ReadInt64();
    const KString name = in.ReadString();
    const KString className = in.ReadString();
    if (in.EnterBlock()) {
      // -1 stands for a document without a root node. Id 0 is therefore still taken as a given
      // root id.
      const int64_t rootId = in.ReadInt64Field("RootNode", -1);
      // The first entry describes the document passed in; each further entry makes a new one.
      KFbxDocument* read = index == 0 ? document : CreateSubDocument(className.Text(), name.Text(), rootId != -1);
      if (!read) {
        SetError(KFbxReader::eFileCorrupted, ("File is corrupted: document \"" + KQuotedText(name.Text()) +
                                              "\" of class \"" + KQuotedText(className.Text()) + "\" cannot be made")
                                                 .c_str());
        result = false;
      } else {
        if (read == document) {
          document->SetInitialAndCurrentName(name.Text());
          document->SetName(name.Text());
        }
        // Objects name their owning document by this id, so it has to be registered before the
        // "Objects" section is read.
        RegisterObject(id, read);
        if (rootId != -1) {
          if (read->Is(KFbxScene::ClassId())) {
            // The scene already has a root node, so the file's root id is mapped to it and
            // connections to that id reach it.
            RegisterObject(rootId, reinterpret_cast<KFbxObject*>(static_cast<KFbxScene*>(read)->GetRootNode()));
          } else if (KFbxNode* root = KFbxNode::Create(read, "RootNode")) {
            // A document that is not a scene gets a node of its own for the root id.
            RegisterObject(rootId, root);
          }
        }
        if (ReadObjectProperties(read))
          if (KFbxDocumentInfo* info = ReadSceneInfo()) read->SetDocumentInfo(info);
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  return result;
}

// Gives null without a manager, without the field or for a type other than "UserData". The caller
// sets the information only when there is some.
KFbxDocumentInfo* KFbx7ReaderImpl::ReadSceneInfo() {
  KFbxFieldFile& in = *file;
  if (!manager || !in.SelectField("SceneInfo")) return nullptr;
  KFbxDocumentInfo* info = nullptr;
  if (in.EnterBlock()) {
    if (strcasecmp(in.ReadStringField("Type", "").Text(), "UserData") == 0)
      info = KFbxDocumentInfo::Create(manager, "");
    if (info) {
      in.ReadIntField("Version", 0);
      info->SetThumbnail(ReadThumbnail());
      if (in.SelectField("MetaData")) {
        if (in.EnterBlock()) {
          in.ReadIntField("Version", 0);
          ReadMetaDataFields(*info);
          in.LeaveBlock();
        }
        in.LeaveField();
      }
      // A failed property block does not drop the information; what was read up to then is
      // returned.
      ReadPropertyBlock(info);
    }
    in.LeaveBlock();
  }
  in.LeaveField();
  return info;
}

KFbxThumbnail* KFbx7ReaderImpl::ReadThumbnail() {
  return ReadThumbnailField([this](KFbxThumbnail* thumbnail) {
    ReadThumbnailContent(thumbnail);
    // The thumbnail is kept when it holds an image and its encoding is 0 or not given. This is
    // settled before the property block, whose result does not change it.
    const bool keep = file->ReadIntField("ImageEncoding", 0) == 0 && thumbnail->GetThumbnailImage();
    ReadPropertyBlock(thumbnail);
    return keep;
  });
}

// ---- References --------------------------------------------------------------------------

void KFbx7ReaderImpl::ReadDocumentPath(KString& rootName, KString& path, KString& lastName) {
  // Reads either of two layouts: one "DocumentPath" field with a value for each level, or
  // "Document" blocks nested in each other. Levels A, B and C give rootName "A", path "A::B::C"
  // and lastName "C".
  KFbxFieldFile& in = *file;
  auto addLevel = [&](const KString& level) {
    // Both texts are still empty only at the first level, which becomes the root and starts the
    // path without a separator.
    if (path.IsEmpty() && rootName.IsEmpty()) {
      rootName = level;
      path = level;
    } else {
      path += "::";
      path += level;
    }
    lastName = level;
  };
  if (in.SelectField("DocumentPath")) {
    for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i)
      addLevel(in.ReadString());
    in.LeaveField();
    return;
  }
  int depth = 0;
  // The depth counts the blocks that were entered, so that the same number can be left again.
  // Levels beyond 64 are not read.
  while (depth < 64 && in.SelectField("Document")) {
    addLevel(in.ReadString());
    // A level without a block has nothing below it; its field is left here because the loop at the
    // end covers only entered blocks.
    if (!in.EnterBlock()) {
      in.LeaveField();
      break;
    }
    ++depth;
  }
  for (; depth > 0; --depth) {
    in.LeaveBlock();
    in.LeaveField();
  }
}

// Must run before the "Objects" section, which looks up references by name. The "Reference"
// entries are read first, since the "FilePathUrl" entries after them are checked against the
// filled list.
bool KFbx7ReaderImpl::ReadReferencesSection(KFbxDocument* document, KFbxReferenceList& references) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("References")) return true;
  while (in.SelectField("Reference")) {
    const KString referenceName = in.ReadString();
    const bool external = in.ReadString() == KString("External");
    if (in.EnterBlock()) {
      int64_t id = -1;
      KString objectName;
      if (in.SelectField("Object")) {
        // Only an internal reference stores an object id before the name. For an external one the
        // id stays -1.
        if (!external) id = in.ReadInt64();
        objectName = in.ReadString();
        in.LeaveField();
      }
      KString rootName, path, lastName;
      ReadDocumentPath(rootName, path, lastName);
      references.Add(external, referenceName.Text(), objectName.Text(), rootName.Text(), path.Text(), id);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  while (in.SelectField("FilePathUrl")) {
    const KString url = in.ReadString();
    KString objectType, rootName, path, lastName;
    if (in.EnterBlock()) {
      objectType = in.ReadStringField("ObjectType", "");
      ReadDocumentPath(rootName, path, lastName);
      in.LeaveBlock();
    }
    // The last level is the name, the levels before it the path.
    const char* text = path.Text();
    const char* last = nullptr;
    // Finds the last separator. For "A::B::C" the document path is "A::B" and the full path is put
    // together again; for a single level "A" the document path is empty and the full path is "A".
    for (const char* at = std::strstr(text, "::"); at; at = std::strstr(at + 2, "::"))
      last = at;
    const KString documentPath = last ? KString(text, int(last - text)) : KString();
    const KString full = documentPath.IsEmpty() ? lastName : documentPath + "::" + lastName;
    // The event is sent only for paths that an external reference uses; other entries are read and
    // dropped.
    if (references.HasExternalPath(full.Text()))
      document->Emit(KFbxEventReferencedDocument(url.Text(), objectType.Text(), documentPath.Text(), lastName.Text()));
    in.LeaveField();
  }
  LeaveFieldBlock();
  return true;
}

// ---- Legacy scene blocks -------------------------------------------------------------------

void KFbx7ReaderImpl::ReadSwitcher() {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("Switcher")) return;
  KFbxSceneCameraSettings* cameras = targetScene ? targetScene->GetCameraSettings() : nullptr;
  KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
  // Without a target scene or its switcher the block is not entered, and the field is simply left.
  if (switcher && in.EnterBlock()) {
    ReadSwitcherFields(switcher);
    in.LeaveBlock();
  }
  in.LeaveField();
}

// Serves both the "Switcher" block and switcher attributes read by ReadNodeAttribute. The order of
// the names matters, because RemapSwitcherIndices counts them from 1.
void KFbx7ReaderImpl::ReadSwitcherFields(KFbxCameraSwitcher* switcher) {
  KFbxFieldFile& in = *file;
  switcher->SetDefaultCameraIndex(in.ReadIntField("CameraId", 0));
  // Clearing first means that a file without names leaves the list empty, and RemapSwitcherIndices
  // then changes no index.
  switcher->ClearCameraNames();
  if (in.SelectField("CameraIndexName")) {
    for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i)
      switcher->AddCameraName(KFbxObject::StripPrefix(in.ReadString().Text()));
    in.LeaveField();
  }
}

// Takes the "Model::" prefix off the built-in camera names only: "Model::Producer Top" becomes
// "Producer Top", while "Model::Cam1" is returned whole.
KString KFbx7ReaderImpl::NormalizeCameraName(const KString& name) {
  static const char* const kKnown[] = {"Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
                                       "Producer Back",        "Producer Right", "Producer Left",   "Camera Switcher"};
  const char* text = name.Text();
  if (std::strncmp(text, "Model::", 7) != 0) return name;
  for (const char* known : kKnown)
    if (std::strcmp(text + 7, known) == 0) return KString(known);
  return name;
}

// The three readers look for different fields in the same scope. Without global settings none of
// them runs.
void KFbx7ReaderImpl::ReadLegacyVersion5(KFbxScene* scene) {
  if (!scene->GetGlobalSettings()) return;
  ReadLegacySceneSettings(scene);
  ReadLegacyTimeSettings(scene);
  ReadLegacyRendererSettings(scene);
}

void KFbx7ReaderImpl::ReadLegacySceneSettings(KFbxScene* scene) {
  KFbxFieldFile& in = *file;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return;
  // Lighting: the defaults, then the ambient colour, fog and shadow planes.
  KFbxSceneLightSettings* lights = scene->GetLightSettings();
  // Defaults are restored first, so a setting the file leaves out does not keep the value of an
  // earlier scene.
  if (lights) lights->RestoreDefaultSettings();
  if (in.SelectField("AmbientRenderSettings")) {
    if (in.EnterBlock()) {
      settings->SetAmbientColor(KFbxReadColorField(in, "AmbientLightColor"));
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  if (lights && in.SelectField("FogOptions")) {
    if (in.EnterBlock()) {
      KFbxReadFogOptions(in, lights);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  // The planes are removed even when the file has no "ShadowPlanes" field, since reading them adds
  // to the list.
  if (lights) lights->RemoveAllShadowPlanes();
  if (lights && in.SelectField("ShadowPlanes")) {
    if (in.EnterBlock()) {
      KFbxReadShadowPlanes(in, lights);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

void KFbx7ReaderImpl::ReadLegacyTimeSettings(KFbxScene* scene) {
  KFbxFieldFile& in = *file;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return;
  // Time: the mode, the timeline and its markers.
  if (in.SelectField("Settings")) {
    if (in.EnterBlock()) {
      KFbxSceneTimeSettings* times = scene->GetTimeSettings();
      const KString rate = in.ReadStringField("FrameRate", "0.0");
      // A "FrameRate" text decides the mode when it is present and not "0.0". Otherwise the number
      // in "TimeMode" is used, and without that the current mode stays.
      const int mode = rate == KString("0.0") ? in.ReadIntField("TimeMode", settings->GetTimeMode())
                                              : KTime::GetTimeModeFromText(rate.Text());
      settings->SetTimeMode(mode);
      if (times) {
        // The mode is held in the global settings and in the time settings, so both are set to
        // keep them in step. The same goes for the timeline span below.
        times->SetTimeMode(mode);
        times->SetTimeFormat(in.ReadIntField("TimeFormat", times->GetTimeFormat()));
        times->SetSnapOnFrames(in.ReadIntField("SnapOnFrames", times->GetSnapOnFrames() ? 1 : 0) != 0);
      }
      KTime start, stop;
      start.Set(in.ReadInt64Field("TimeLineStartTime", 0));
      stop.Set(in.ReadInt64Field("TimeLineStopTime", 46186158000LL));
      settings->SetTimelineDefaultTimeSpan(KTimeInterval(start, stop));
      if (times) {
        times->SetDefaultTimeSpan(start, stop);
        // The flag is carried from marker to marker: if the first marker has "Loop" set and the
        // second has no such field, the second loops too.
        bool loop = false;
        for (int i = 0, markers = in.GetInstanceCountOf("TimeMarker"); i < markers; ++i) {
          if (!in.SelectFieldInstance("TimeMarker", i)) break;
          const KString name = KFbxObject::StripPrefix(in.ReadString().Text());
          if (in.EnterBlock()) {
            KFbxTimeMarker marker;
            marker.mName = name;
            marker.mTime = in.ReadTimeField("Time");
            loop = in.ReadBoolField("Loop", loop);
            marker.mLoop = loop;
            times->AddTimeMarker(marker);
            in.LeaveBlock();
          }
          in.LeaveField();
        }
        // The current marker is an index into the list, so it is read after the markers were added
        // and only if there are some.
        if (times->GetTimeMarkerCount() > 0)
          times->SetCurrentTimeMarker(in.ReadIntField("ReferenceTimeIndex", times->GetCurrentTimeMarker()));
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

void KFbx7ReaderImpl::ReadLegacyRendererSettings(KFbxScene* scene) {
  KFbxFieldFile& in = *file;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return;
  if (in.SelectField("RendererSetting")) {
    if (in.EnterBlock()) {
      const KString camera =
          NormalizeCameraName(KFbxObject::StripPrefix(in.ReadStringField("DefaultCamera", "").Text()));
      // An empty name leaves the default camera that the settings already have.
      if (!camera.IsEmpty()) settings->SetDefaultCamera(camera.Text());
      if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings())
        cameras->SetDefaultViewingMode(in.ReadIntField("DefaultViewingMode", cameras->GetDefaultViewingMode()));
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

// ---- Default cameras and names -------------------------------------------------------------

void KFbx7ReaderImpl::AdoptDefaultCameras(KFbxScene* scene) {
  // Works in two passes: the first copies camera values and collects the nodes, the second deletes
  // them. Parents and attributes must be connected before this, since both are asked for.
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  if (!cameras) return;
  KFbxNode* root = scene->GetRootNode();
  std::vector<KFbxNode*> adopted;
  KFbxNode* switcherNode = nullptr;
  // The loop runs over a copy because entries are erased from objectTable inside it.
  for (KFbxNode* node : std::vector<KFbxNode*>(objectTable)) {
    if (!node) continue;
    KFbxNode* parent = node->GetParent();
    // Top-level nodes hang under the scene's root node.
    if (parent && parent != root) continue;
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) continue;
    // Stereo cameras count as cameras in the class test, so they are excluded by name of class to
    // stay ordinary scene objects.
    if (attribute->Is(KFbxCamera::ClassId()) && !attribute->Is(KFbxCameraStereo::ClassId()) &&
        KFbxIsProducerCameraName(node->GetName())) {
      cameras->CopyProducerCameras(node->GetName(), static_cast<KFbxCamera*>(attribute));
      adopted.push_back(node);
    } else if (attribute->Is(KFbxCameraSwitcher::ClassId())) {
      // The former switcher's node goes with its replacement.
      if (switcherNode) {
        // The node leaves the table and the id maps before its switcher is replaced, so neither
        // keeps a pointer to it.
        objectTable.erase(std::remove(objectTable.begin(), objectTable.end(), switcherNode), objectTable.end());
        ForgetObject(switcherNode);
        // Has to come before SetCameraSwitcher: afterwards the settings return the new switcher,
        // and that one would be forgotten instead.
        ForgetObject(cameras->GetCameraSwitcher());
      }
      cameras->SetCameraSwitcher(static_cast<KFbxCameraSwitcher*>(attribute));
      switcherNode = node;
    }
  }
  for (auto it = adopted.rbegin(); it != adopted.rend(); ++it) {
    KFbxNode* node = *it;
    // The attribute is detached first: the node's destruction leaves it to
    // the step below.
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute) node->RemoveNodeAttribute(attribute);
    // Table and id maps drop the node before it is deleted. In the other order they would hold a
    // dead pointer.
    objectTable.erase(std::remove(objectTable.begin(), objectTable.end(), node), objectTable.end());
    ForgetObject(node);
    node->Delete();
    // The camera's values now live in the producer camera.
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    // An attribute that another node still uses is kept; it is deleted only when no node is left
    // among its destinations.
    if (attribute && attribute->GetDstObjectCount(&nodeClass) == 0) {
      ForgetObject(attribute);
      attribute->Delete();
    }
  }
}

// Goes through nested documents first and then renames the objects of this one. The depth limit of
// 64 ends the recursion if documents are connected in a ring.
void KFbx7ReaderImpl::StripDocumentPrefixes(KFbxDocument* document, int depth) {
  if (!document || depth > 64) return;
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  for (int i = 0; i < document->GetSrcObjectCount(&documentClass); ++i) {
    KFbxObject* child = document->GetSrcObject(&documentClass, i);
    if (child != document) StripDocumentPrefixes(static_cast<KFbxDocument*>(child), depth + 1);
  }
  // A document without an owner is the top one, and its objects keep their names as they are.
  if (!document->GetDocument()) return;
  // In a document named "Sub" the object "Sub::Cube" becomes "Cube". A name that does not start
  // with the whole prefix, separator included, is left alone.
  const KString prefix = KString(document->GetName()) + "::";
  for (int i = 0; i < document->GetSrcObjectCount(); ++i) {
    KFbxObject* object = document->GetSrcObject(nullptr, i);
    if (!object || std::strncmp(object->GetName(), prefix.Text(), size_t(prefix.GetLen())) != 0) continue;
    // The rest of the name is copied out before the name it points into is replaced.
    const KString stripped = object->GetName() + prefix.GetLen();
    object->SetInitialAndCurrentName(stripped.Text());
    object->SetName(stripped.Text());
  }
}

// ---- Takes ---------------------------------------------------------------------------------

KString KFbx7ReaderImpl::ResolveTakeFile(const char* name) const {
  // Gives the full path of a regular file in or below the folder of the file being read, or an
  // empty text. ReadTakes takes the empty text as a sign to read the times from the main file.
  const std::string text = name ? name : "";
  if (text.empty() || text[0] == '/' || text[0] == '\\') return KString();
  // No level may climb out of the file's folder.
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("/\\", start);
    // Whole levels are compared, so "a/../b" is refused while "a/..b" passes. Both kinds of slash
    // end a level.
    if (text.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return KString();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const KString path = KFbxGetFullPath(KFbxGetDirectory(fileName.Text()).Text(), text.c_str());
  struct stat info {};
  // lstat describes the entry itself, so a link is not a regular file here and gives an empty
  // path.
  if (::lstat(path.Text(), &info) != 0 || !S_ISREG(info.st_mode)) return KString();
  return path;
}

void KFbx7ReaderImpl::ReadTakes() {
  // The list owns its entries, and Clear comes after they are deleted. Calling ReadTakes again
  // therefore starts from an empty list.
  for (int i = 0; i < takes.GetCount(); ++i)
    KFbxDelete(takes.GetAt(i));
  takes.Clear();
  // Emptied first, so a file without a "Takes" section does not keep the take name of an earlier
  // one.
  if (settings) settings->SetStringOption(kCurrentTakeOption, "");
  KFbxFieldFile& in = *file;
  if (!in.SelectField("Takes")) return;
  KString current;
  bool matched = false;
  if (in.EnterBlock()) {
    current = in.ReadStringField("Current", "");
    if (settings) settings->SetStringOption(kCurrentTakeOption, current.Text());
    while (in.SelectField("Take")) {
      KFbxTakeEntry* take = KFbxNew<KFbxTakeEntry>();
      if (!take) break;
      take->mName = in.ReadString();
      if (in.EnterBlock()) {
        // A take may keep its times in a separate file. If that file is refused or cannot be
        // opened, the times are read from this block instead.
        if (in.SelectField("FileName")) {
          const KString name = in.ReadString();
          in.LeaveField();
          const KString path = ResolveTakeFile(name.Text());
          KFbxFieldFile takeFile;
          takeFile.SetArraysAllowed(true);
          if (!path.IsEmpty() && takeFile.Open(path.Text())) {
            ReadTakeTimes(takeFile, *take);
            takeFile.Close();
          } else {
            ReadTakeTimes(in, *take);
          }
        } else {
          ReadTakeTimes(in, *take);
        }
        in.LeaveBlock();
      }
      take->mSecondName = take->mName;
      matched = matched || take->mName == current;
      // Once added, the entry belongs to the list; if adding fails, it is deleted here because
      // nothing else refers to it.
      if (takes.Add(take) < 0) KFbxDelete(take);
      in.LeaveField();
    }
    in.LeaveBlock();
  }
  in.LeaveField();
  // When the current name matches no take, the first take is used. With "Walk" as current and the
  // takes "Run" and "Jump" the option becomes "Run"; without takes it becomes empty.
  if (!matched && settings)
    settings->SetStringOption(kCurrentTakeOption, takes.GetCount() > 0 ? takes.GetAt(0)->mName.Text() : "");
}

// Stores the selected takes in the document. It relies on the list from ReadTakes and on the
// mSelect mark of its entries, so a name the list does not hold is ignored.
bool KFbx7ReaderImpl::ApplyTakes(KFbxDocument* document) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Takes")) return true;
  while (in.SelectField("Take")) {
    const KString name = in.ReadString();
    for (int i = 0; !name.IsEmpty() && i < takes.GetCount(); ++i) {
      KFbxTakeEntry* take = takes.GetAt(i);
      // The first entry with the name decides; a later one of the same name is not looked at, even
      // if the first is not selected.
      if (take->mName != name) continue;
      if (take->mSelect) document->StoreTakeInfo(*take);
      break;
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  return true;
}

// ---- Embedded media ------------------------------------------------------------------------

KString KFbx7ReaderImpl::MediaFolder(bool create) {
  // The import option comes first, then the reader's own folder, then the field file's choice, and
  // last the file's name with another extension: "/a/scene.fbx" gives "/a/scene.fbm".
  KString folder = StringOption(kMediaFolderOption, "");
  if (folder.IsEmpty()) folder = mediaFolder;
  // With a reference table the field file chooses (its project folders, else
  // beside the file).
  if (folder.IsEmpty() && file && file->GetXRefTable()) {
    folder = file->GetMediaFolderPath(create);
    // Trailing slashes are cut, but a lone "/" stays. With a slash at the end lstat would follow a
    // link, and the directory test below would no longer tell the two apart.
    while (folder.GetLen() > 1 && folder.Text()[folder.GetLen() - 1] == '/')
      folder = folder.Left(folder.GetLen() - 1);
  }
  if (folder.IsEmpty() && !fileName.IsEmpty()) folder = KFbxChangeExtension(fileName.Text(), ".fbm");
  if (folder.IsEmpty()) return KString();
  if (IsDirectoryNotLink(folder.Text())) return folder;
  // A caller that does not want the folder made gets an empty text when it is missing.
  if (!create) return KString();
  // An existing entry is accepted at this point because the folder may have appeared since the
  // test above. The last line then checks that it really is a directory. Only the last level is
  // made, so the parent folder must exist.
  if (::mkdir(folder.Text(), 0755) != 0 && errno != EEXIST) return KString();
  return IsDirectoryNotLink(folder.Text()) ? folder : KString();
}

bool KFbx7ReaderImpl::ReadVideo(KFbxVideo* video) {
  KFbxFieldFile& in = *file;
  KFbxObject* source = video->GetInstanceSource();
  // An instance of another video keeps what it has from its source; no names are set and nothing
  // is extracted.
  if (source && source->Is(KFbxVideo::ClassId())) return true;
  video->SetUseMipMap(in.ReadIntField("UseMipMap", 0) != 0);
  // This local name hides the reader's own fileName, which MediaFolder uses. It starts from the
  // path that the properties have set.
  KString fileName = video->Path.GetString();
  KString relative = in.ReadStringField("RelativeFilename", "");
  video->SetOriginalFormat(true);
  // Recorded before extraction, which may replace the name with the path of the extracted file.
  video->SetOriginalFileName(fileName.Text());
  if (in.SelectField("Content")) {
    // The folder is made only when there is content to put into it.
    const KString folder = MediaFolder(true);
    if (!folder.IsEmpty()) {
      // Extraction works on copies, so a failure leaves both names as the file gave them. Without
      // a file name the relative one serves as the starting name.
      KString extracted = fileName.IsEmpty() ? relative : fileName;
      KString extractedRelative = relative;
      if (in.ExtractEmbeddedFile(extracted, extractedRelative, folder.Text(), nullptr)) {
        fileName = extracted;
        relative = extractedRelative;
      }
    }
    in.LeaveField();
  }
  if (!fileName.IsEmpty()) video->SetFileName(fileName.Text());
  if (!relative.IsEmpty()) video->SetRelativeFileName(relative.Text());
  return !fileName.IsEmpty();
}

bool KFbx7ReaderImpl::ReadStereoPrecompFile(KFbxCameraStereo* camera) {
  KFbxFieldFile& in = *file;
  KString name = camera->PrecompFileName.GetString();
  KString relative = camera->RelativePrecompFileName.GetString();
  // Both names must be set before content is extracted. Otherwise the content stays unread, and
  // the camera keeps what its properties gave.
  if (name.IsEmpty() || relative.IsEmpty() || !in.SelectField("PrecompFileContent")) return true;
  const KString folder = MediaFolder(true);
  if (!folder.IsEmpty() && in.ExtractEmbeddedFile(name, relative, folder.Text(), nullptr)) {
    // Both names are written back together after a successful extraction, so they refer to the
    // same extracted file.
    camera->PrecompFileName.SetValue(&name, eKFbxString);
    camera->RelativePrecompFileName.SetValue(&relative, eKFbxString);
  }
  in.LeaveField();
  return true;
}

bool KFbx7ReaderImpl::ReadEmbeddedFiles(KFbxDocument*) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Embedding")) return true;
  KString folder;
  while (in.SelectField("File")) {
    // The folder is looked up at the first entry and then reused, so a section without files makes
    // no folder.
    if (folder.IsEmpty()) folder = MediaFolder(true);
    if (folder.IsEmpty()) {
      // The field is left before the break, so the scope is in order for LeaveFieldBlock. The
      // error is recorded, but the function still returns true.
      in.LeaveField();
      in.GetStatus().SetLastErrorWithText(KFbxFieldFile::eNoSpaceLeftOnDevice,
                                          "Unable to create .fbm folder to extract embedded files.");
      SetError(KFbxReader::eUnidentifiedError, "Unable to create .fbm folder to extract embedded files.");
      break;
    }
    if (in.EnterBlock()) {
      const KString name = in.ReadStringField("Filename", "");
      // One name inside the media folder, whatever the file gives.
      const KString path = folder + "/" + KFbxSanitizeMediaName(name.Text());
      if (in.SelectField("Content")) {
        KFbxFileTarget target(path.Text());
        const int64_t size = in.ReadInt();
        // If the data is short or cannot be written out, the partly written file is removed.
        if (!ReadBlob(target, size) || !target.Finish()) target.Remove();
        in.LeaveField();
      }
      if (in.SelectField("Consumers")) {
        ReadConsumers(path);
        in.LeaveField();
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  return true;
}

// Points the properties that use an embedded file to its new path. The ids are looked up with
// FindObject, so the objects must have been read before.
void KFbx7ReaderImpl::ReadConsumers(const KString& path) {
  KFbxFieldFile& in = *file;
  if (!in.EnterBlock()) return;
  while (in.SelectField("Consumer")) {
    const int64_t id = in.ReadInt64();
    const KString propertyName = in.ReadString();
    const int index = in.ReadInt();
    KFbxObject* object = FindObject(id);
    KFbxProperty property = object ? object->FindProperty(propertyName.Text()) : KFbxProperty();
    // Only text properties are changed; an unknown object or property and other types are skipped.
    if (property.IsValid() && property.GetTypeCode() == eKFbxString) {
      const KString value = property.GetString();
      // The index selects which path in the property's text is replaced. The value is written only
      // if the text has changed.
      const KString updated = KFbxReplacePathToken(value.Text(), index, path.Text());
      if (updated != value) property.SetValue(&updated, eKFbxString);
    }
    in.LeaveField();
  }
  in.LeaveBlock();
}

// ---- Post-processing ---------------------------------------------------------------------

void KFbx7ReaderImpl::RemapSwitcherIndices(KFbxScene* scene) {
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
  // Without names there is nothing to translate, and the stored indices stay as they are. The
  // translation must run once only, since a second run would take the new positions for name
  // numbers.
  const int names = switcher ? switcher->GetCameraNameCount() : 0;
  if (names == 0) return;
  // Index values count the switcher's camera names from 1; they become the
  // 1-based positions of those cameras among the scene's cameras (-1: none).
  const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
  const int cameraCount = scene->GetSrcObjectCount(&cameraClass);
  // One extra element lets the 1-based index be used directly. With the names B, A and the scene's
  // cameras A, B, C, index 1 maps to 2 and index 2 to 1.
  std::vector<int> positions(size_t(names) + 1, -1);
  for (int i = 1; i <= names; ++i) {
    const KString name(switcher->GetCameraName(i - 1));
    for (int j = 0; j < cameraCount; ++j) {
      const auto* camera = static_cast<KFbxCamera*>(scene->GetSrcObject(&cameraClass, j));
      KString own(camera->GetName());
      // A camera without a name of its own is compared by the name of its node. The first camera
      // that matches is taken.
      if (own.IsEmpty() && camera->GetNode()) own = camera->GetNode()->GetName();
      if (own == name) {
        positions[size_t(i)] = j + 1;
        break;
      }
    }
  }
  auto mapped = [&](double value) {
    // The fraction is cut off, so 2.7 counts as 2. Values outside the list of names give -1.
    const int index = int(value);
    return index >= 1 && index <= names ? positions[size_t(index)] : -1;
  };
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  for (int s = 0, stacks = scene->GetSrcObjectCount(&stackClass); s < stacks; ++s) {
    KFbxObject* stack = scene->GetSrcObject(&stackClass, s);
    for (int l = 0, layers = stack->GetSrcObjectCount(&layerClass); l < layers; ++l) {
      auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, l));
      // The index may be animated on each layer of each stack separately, so all of them are
      // visited. Layers without a curve node are skipped.
      KFbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(layer);
      if (!node) continue;
      const double stored = node->GetChannelValue(0, 0.0);
      // Both the channel's fixed value and the keys below are translated. A value whose camera is
      // not found keeps its number.
      if (stored >= 1.0 && mapped(stored) > 0) node->SetChannelValue(0, double(mapped(stored)));
      KFbxAnimCurve* curve = node->GetCurve(0);
      for (int k = 0, keys = curve ? curve->GetKeyCount() : 0; k < keys; ++k) {
        const int position = mapped(curve->GetKeyValue(k));
        if (position > 0) curve->SetKeyValue(k, float(position));
      }
    }
  }
}

void KFbx7ReaderImpl::PostProcessScene(KFbxScene* scene) {
  // Runs on the finished scene, after objects and connections were read, because the steps below
  // go through connected nodes, textures and cameras.
  FinishRigging(scene);
  // Skeletons of models older than version 232 under a non-skeleton parent.
  scene->FixOldSkeletonInheritance(scene->GetRootNode());
  KFbxBuildTextureLayersFromNodes(scene);
  // Needs the switcher that the scene finally uses, along with its names, so any change of the
  // switcher must be done before this step.
  RemapSwitcherIndices(scene);
  FixLayeredTextureAlpha(scene);
  KFbxRebuildTrimRegions(scene);
  // Trim regions and shape conversion act on the
  // content that the model, geometry and texture readers fill; until those
  // read their fields there is nothing here to convert.
}
