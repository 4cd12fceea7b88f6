// The FBX 6 reader's document sections: "Document" name, "References",
// the top-level "Switcher", the "Version5" settings (ambient light, fog,
// shadow planes, time settings, renderer settings), the "GlobalSettings"
// object and "Connections".

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/base/time/KTime.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"

#include <cstring>

namespace {

// The "Document" chain of the current block: every level's name in order.
std::vector<KString> ReadFbx6DocumentChain(KFbxFieldFile& in) {
  std::vector<KString> names;
  int depth = 0;
  // Each pass goes one level deeper, since the block entered below becomes the scope of the next
  // search. The limit of 64 bounds the nesting that is followed.
  while (depth < 64 && in.SelectField("Document")) {
    names.push_back(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    // A level without a block ends the chain. Its name is kept, but its field is left at once and
    // not counted in depth: three levels, the last without a block, give three names and a depth
    // of 2.
    if (!in.EnterBlock()) {
      in.LeaveField();
      break;
    }
    ++depth;
  }
  // Leaves block and field for each level entered, innermost first, so that the caller is back in
  // the scope it started from.
  for (int i = 0; i < depth; ++i) {
    in.LeaveBlock();
    in.LeaveField();
  }
  return names;
}

// Joins the first count names with "::": A, B, C with a count of 2 give "A::B". A count of 0 gives
// an empty string, and one beyond the list stops at its end.
KString JoinFbx6Names(const std::vector<KString>& names, size_t count) {
  KString joined;
  for (size_t i = 0; i < count && i < names.size(); ++i) {
    if (i > 0) joined += "::";
    joined += names[i];
  }
  return joined;
}

// Looks the class up by its registered name. A null object or a class that is not registered gives
// false.
bool IsOfClassNamed(const KFbxObject* object, const char* className) {
  const KFbxClassHandle classId = KFbxKitManager::FindClass(className);
  return object && classId.IsValid() && object->Is(classId);
}

}  // namespace

// Gives an empty string when the block or its "Name" is absent.
KString KFbx6ReaderImpl::ReadDocumentName() {
  KString name;
  if (EnterFieldBlock("Document")) {
    name = file->ReadStringField("Name", "");
    LeaveFieldBlock();
  }
  return name;
}

// Goes through the section twice: "FilePathUrl" entries are announced as events on the document,
// "Reference" entries are added to the list. An entry without a block is skipped in both.
void KFbx6ReaderImpl::ReadReferences(KFbxDocument* document, KFbxReferenceList& references) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("References")) return;
  while (in.SelectField("FilePathUrl")) {
    const KString url = in.ReadString();
    if (in.EnterBlock()) {
      const KString objectType = in.ReadStringField("ObjectType", "");
      const std::vector<KString> chain = ReadFbx6DocumentChain(in);
      // The event takes the last document apart from the path to it: a chain A, B, C is sent as
      // "A::B" and "C". An empty chain sends two empty strings.
      const KString path = JoinFbx6Names(chain, chain.empty() ? 0 : chain.size() - 1);
      const KString last = chain.empty() ? KString() : chain.back();
      document->Emit(KFbxEventReferencedDocument(url.Text(), objectType.Text(), path.Text(), last.Text()));
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  // The first loop has searched to the end of the section, so the search has to start over to find
  // "Reference" entries that stand before or between the others.
  in.RewindScope();
  while (in.SelectField("Reference")) {
    const KString name = in.ReadString();
    const KString kind = in.ReadString();
    if (in.EnterBlock()) {
      const KString object = in.ReadStringField("Object", "");
      const std::vector<KString> chain = ReadFbx6DocumentChain(in);
      // Any kind other than "External" is added as not external. Here the outermost document's
      // name goes with the whole joined chain, its last level included.
      references.Add(kind == KString("External"), name.Text(), object.Text(), chain.empty() ? "" : chain.front().Text(),
                     JoinFbx6Names(chain, chain.size()).Text(), -1);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
}

void KFbx6ReaderImpl::ReadCameraSwitcherBlock(KFbxScene* scene) {
  KFbxFieldFile& in = *file;
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
  if (!switcher || !EnterFieldBlock("Switcher")) return;
  switcher->SetDefaultCameraIndex(in.ReadIntField("CameraId", 0));
  // The file's list replaces the old one; without a "CameraIndexName" field the switcher ends up
  // with no names.
  switcher->ClearCameraNames();
  if (in.SelectField("CameraIndexName")) {
    for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i)
      switcher->AddCameraName(in.ReadString().Text());
    in.LeaveField();
  }
  LeaveFieldBlock();
}

// Returns true even without a property block; the settings then keep the values they had.
bool KFbx6ReaderImpl::ReadGlobalSettingsObject(KFbxGlobalSettings* settings) {
  file->ReadIntField("Version", 1000);
  ReadObjectProperties(settings);
  return true;
}

// Reads from the block the caller has entered. All four settings objects must exist, since many
// values go into two of them; if one is missing, nothing is changed.
void KFbx6ReaderImpl::ReadVersion5(KFbxScene* scene) {
  KFbxFieldFile& in = *file;
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  KFbxSceneLightSettings* lights = scene->GetLightSettings();
  KFbxSceneTimeSettings* times = scene->GetTimeSettings();
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  if (!global || !lights || !times || !cameras) return;
  // Render settings.
  lights->SetFogEnable(false);
  // Fog and shadow planes are reset before the file is searched, so a file without these blocks
  // does not keep those the scene had. The ambient color is not reset and stays when its field is
  // absent.
  lights->RemoveAllShadowPlanes();
  if (in.SelectField("AmbientRenderSettings")) {
    KFbxColor ambient(0.0, 0.0, 0.0, 0.0);
    if (in.EnterBlock()) {
      ambient = KFbxReadColorField(in, "AmbientLightColor");
      in.LeaveBlock();
    }
    in.LeaveField();
    lights->SetAmbientColor(ambient);
    global->SetAmbientColor(ambient);
  }
  if (EnterFieldBlock("FogOptions")) {
    KFbxReadFogOptions(in, lights);
    LeaveFieldBlock();
  }
  if (EnterFieldBlock("ShadowPlanes")) {
    KFbxReadShadowPlanes(in, lights);
    LeaveFieldBlock();
  }
  // Time settings.
  times->RestoreDefaults();
  if (EnterFieldBlock("Settings")) {
    const KString rate = in.ReadStringField("FrameRate", "0.0");
    int mode = 0;
    // "0.0", also the default for a missing field, means that the rate does not give the mode. The
    // "TimeMode" code is used instead, and if that is missing or negative, the mode of the global
    // settings stays.
    if (rate == KString("0.0")) {
      const int legacy = in.ReadIntField("TimeMode", -1);
      mode = legacy < 0 ? global->GetTimeMode() : KTime::GetTimeModeFromFileCode(legacy);
    } else {
      mode = KTime::GetTimeModeFromText(rate.Text());
    }
    global->SetTimeMode(mode);
    times->SetTimeMode(mode);
    // Fields that are absent fall back to the values RestoreDefaults has just set.
    times->SetTimeFormat(in.ReadIntField("TimeFormat", times->GetTimeFormat()));
    times->SetSnapOnFrames(in.ReadIntField("SnapOnFrames", times->GetSnapOnFrames() ? 1 : 0) != 0);
    KTime start, stop;
    start.Set(in.ReadInt64Field("TimeLineStartTime", 0));
    // The default stop lies after the default start, so a file with neither field still gets a
    // span that is not empty.
    stop.Set(in.ReadInt64Field("TimeLineStopTime", 46186158000LL));
    times->SetDefaultTimeSpan(start, stop);
    global->SetTimelineDefaultTimeSpan(KTimeInterval(start, stop));
    for (int i = 0, markers = in.GetInstanceCountOf("TimeMarker"); i < markers; ++i) {
      if (!in.SelectFieldInstance("TimeMarker", i)) break;
      KFbxTimeMarker marker;
      marker.mName = in.ReadString();
      if (in.EnterBlock()) {
        marker.mTime = in.ReadTimeField("Time");
        marker.mLoop = in.ReadBoolField("Loop", false);
        in.LeaveBlock();
      }
      in.LeaveField();
      times->AddTimeMarker(marker);
      // "ReferenceTimeIndex" belongs to the "Settings" block, so it is read after the marker's
      // field has been left. It is applied only once there is a marker to refer to.
      if (times->GetTimeMarkerCount() > 0)
        times->SetCurrentTimeMarker(in.ReadIntField("ReferenceTimeIndex", times->GetCurrentTimeMarker()));
    }
    LeaveFieldBlock();
  }
  // Renderer settings.
  if (EnterFieldBlock("RendererSetting")) {
    KString camera = in.ReadStringField("DefaultCamera", global->GetDefaultCamera().Text());
    // The name may carry a class prefix: "Model::Front" becomes "Front". It has to go before
    // NormalizeCameraName sees the name, and the result is stored in both settings objects.
    if (const char* colons = std::strstr(camera.Text(), "::")) camera = KString(colons + 2);
    camera = KFbx7ReaderImpl::NormalizeCameraName(camera);
    global->SetDefaultCamera(camera.Text());
    cameras->SetDefaultCamera(camera.Text());
    cameras->SetDefaultViewingMode(in.ReadIntField("DefaultViewingMode", cameras->GetDefaultViewingMode()));
    LeaveFieldBlock();
  }
}

// ---- Connections -----------------------------------------------------------------------

KFbxObject* KFbx6ReaderImpl::FindMapped(const KString& fullName) const {
  // Looks up the full name exactly as the file writes it. Null means unknown, and ReadConnections
  // drops such a record.
  const auto found = objectMap.find(fullName.Text());
  return found == objectMap.end() ? nullptr : found->second;
}

namespace {

// A deformer or weighted map connected to a node goes to its attribute; a
// texture only when the node carries a light or a camera.
KFbxObject* RedirectFbx6ToAttribute(KFbxObject* source, KFbxObject* destination) {
  if (!source || !destination || !destination->Is(KFbxNode::ClassId())) return destination;
  KFbxNode* node = static_cast<KFbxNode*>(destination);
  // The texture test runs only when the source is no deformer or weighted map; those move to the
  // attribute whatever its class.
  const bool deformer = IsOfClassNamed(source, "KFbxDeformer") || IsOfClassNamed(source, "KFbxGeometryWeightedMap");
  bool texture = false;
  if (!deformer && IsOfClassNamed(source, "KFbxTexture")) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    texture = attribute && (attribute->Is(KFbxLight::ClassId()) || attribute->Is(KFbxCamera::ClassId()));
  }
  if (!deformer && !texture) return destination;
  const KFbxClassHandle attributeClass = KFbxNodeAttribute::ClassId();
  // Null when the node has no attribute connected; ReadConnections then drops the connection.
  return node->GetSrcObject(&attributeClass, 0);
}

}  // namespace

// Reads one "Connect" record at a time: its strings first, in the order its kind sets, then the
// lookup of properties, then the connection. The source comes before the destination, and a
// property follows the object that owns it. Records that cannot be resolved are dropped, and the
// result stays true.
bool KFbx6ReaderImpl::ReadConnections(KFbxDocument* document) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Connections")) return true;
  while (in.SelectField("Connect")) {
    const std::string kind = std::string(in.ReadString().Text()).substr(0, 31);
    KFbxObject* source = nullptr;
    KFbxObject* destination = nullptr;
    KString sourceProperty, destinationProperty;
    bool sourceNamed = false, destinationNamed = false;
    bool backgroundTexture = false;
    if (kind == "OO" || kind == "OD") {
      source = FindMapped(in.ReadString());
      destination = RedirectFbx6ToAttribute(source, FindMapped(in.ReadString()));
    } else if (kind == "PO") {
      source = FindMapped(in.ReadString());
      sourceProperty = in.ReadString();
      sourceNamed = true;
      destination = FindMapped(in.ReadString());
    } else if (kind == "OP") {
      source = FindMapped(in.ReadString());
      destination = FindMapped(in.ReadString());
      destinationProperty = in.ReadString();
      destinationNamed = true;
      backgroundTexture =
          destinationProperty == KString("Background Texture") || destinationProperty == KString("Foreground Texture");
      // The redirect must come before the property lookup below, which then searches the light or
      // camera instead of the node.
      if (backgroundTexture) destination = RedirectFbx6ToAttribute(source, destination);
    } else if (kind == "PP") {
      source = FindMapped(in.ReadString());
      sourceProperty = in.ReadString();
      sourceNamed = true;
      destination = FindMapped(in.ReadString());
      destinationProperty = in.ReadString();
      destinationNamed = true;
    } else if (kind == "EP") {
      // The first string is read only to step past it; the document itself is the source.
      in.ReadString();
      source = document;
      destination = FindMapped(in.ReadString());
      destinationProperty = in.ReadString();
      destinationNamed = true;
    }
    // All strings are read by now, so the field is left here, ahead of every continue below. An
    // unknown kind leaves both objects null and ends at the next check.
    in.LeaveField();
    if (!source || !destination || source == destination) continue;
    KFbxProperty from = sourceNamed ? source->FindProperty(sourceProperty.Text()) : KFbxProperty();
    KFbxProperty to = destinationNamed ? destination->FindProperty(destinationProperty.Text()) : KFbxProperty();
    if (sourceNamed && !from.IsValid()) continue;
    if (destinationNamed && !to.IsValid()) {
      // A background or foreground texture without its property is connected to the object itself;
      // any other record that names a missing destination property is dropped.
      if (!backgroundTexture) continue;
      destinationNamed = false;
    }
    // Connecting to an object means connecting to its root property, so the code below needs only
    // one form of destination.
    if (!destinationNamed) to = destination->RootProperty();
    // The cycle check covers connections between whole objects, including the texture fallback
    // above, which has cleared destinationNamed.
    if (!sourceNamed && !destinationNamed && KFbxRefuseNodeCycle(reader, source, destination)) continue;
    if (sourceNamed) {
      // Testing first keeps a repeated record from connecting the same pair twice; the object
      // branch below does the same.
      if (!to.IsConnectedSrcProperty(from)) to.ConnectSrcProperty(from);
    } else if (!to.IsConnectedToObject(source)) {
      to.ConnectSourceObject(source);
    }
  }
  LeaveFieldBlock();
  return true;
}
