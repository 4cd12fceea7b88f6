// KFbx7Reader: the content of models (the node fields outside the property
// block) and the legacy fields of node attributes, read before the property
// block so that a property of the block wins.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <cstring>

namespace {

// These codes tell SetValue and GetValue what the untyped pointer beside them points to, so the
// code and the C++ type must change together: kModelInt goes with an int32_t, kModelBool with a
// bool, kModelNumber with a double and kModelVector with an array of three doubles.
constexpr int kModelInt = 10;
constexpr int kModelBool = 9;
constexpr int kModelNumber = 12;
constexpr int kModelVector = 14;

// A property the object doesn't have is skipped silently, so callers can offer a value without
// first checking the object's class.
void SetModelProperty(KFbxObject* object, const char* name, const void* value, int code) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(value, code);
}

void SetModelDouble(KFbxObject* object, const char* name, double value) {
  SetModelProperty(object, name, &value, kModelNumber);
}

// Three doubles of a field into a property; nothing when the field is absent.
void ReadModelVectorProperty(KFbxFieldFile& in, KFbxObject* object, const char* field, const char* name) {
  // Leaving early keeps whatever value the property already holds, unlike the readers below that
  // write a default when their field is absent.
  if (!in.SelectField(field)) return;
  double values[3] = {};
  in.ReadDouble3(values);
  in.LeaveField();
  SetModelProperty(object, name, values, kModelVector);
}

// Lets a caller use the property's current value as the default of a field read, so that an absent
// field changes nothing; the fallback counts when the object has no such property.
double GetModelDouble(KFbxObject* object, const char* name, double fallback) {
  KFbxProperty property = object->FindPropertyByName(name);
  double value = fallback;
  if (property.IsValid()) property.GetValue(&value, kModelNumber);
  return value;
}

}  // namespace

// Like the two methods after it, this hands the open file to a shared reader function and reports
// success whatever that function met.
bool KFbx7ReaderImpl::ReadModelShading(KFbxNode* node) {
  KFbxReadModelShading(*file, node);
  return true;
}

bool KFbx7ReaderImpl::ReadModelCulling(KFbxNode* node) {
  KFbxReadModelCulling(*file, node);
  return true;
}

bool KFbx7ReaderImpl::ReadModelTargetRotations(KFbxNode* node) {
  KFbxReadModelTargetRotations(*file, node);
  return true;
}

bool KFbx7ReaderImpl::ReadModel(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  KFbxReadModelHead(in, node);
  ReadObjectProperties(node);
  // Must follow ReadObjectProperties, because the node's pivots and limits are derived here from
  // the property values that call has just read.
  node->UpdatePivotsAndLimitsFromProperties();
  // An absent MultiLayer counts as 1 and so turns the setting on, while an absent MultiTake gives
  // 0. MultiTake is passed on as the integer read, not reduced to a bool.
  node->SetMultiLayer(in.ReadIntField("MultiLayer", 1) != 0);
  node->SetMultiTake(in.ReadIntField("MultiTake", 0));
  return true;
}

// The subtype text is compared first and decides for nulls, lights and cameras; markers and
// skeletons are recognised by class, since several subtypes share one class. An attribute that
// matches no branch is left untouched.
void KFbx7ReaderImpl::ReadAttributeLegacyFields(KFbxObject* attribute, const KString& subType) {
  if (subType == KString("Null")) {
    ReadNullContent(attribute);
  } else if (subType == KString("Light")) {
    ReadLightContent(attribute);
  } else if (subType == KString("Camera")) {
    ReadCameraContent(attribute);
  } else if (subType == KString("CameraStereo")) {
    file->ReadIntField("Version", 0);
  } else if (attribute->Is(KFbxMarker::ClassId())) {
    auto* marker = static_cast<KFbxMarker*>(attribute);
    // Any marker subtype other than the three named here becomes a standard marker.
    const KFbxMarkerType type = subType == KString("OpticalMarker") ? eKFbxMarkerOptical
                                : subType == KString("IKEffector")  ? eKFbxMarkerIKEffector
                                : subType == KString("FKEffector")  ? eKFbxMarkerFKEffector
                                                                    : eKFbxMarkerStandard;
    // The type has to be set before ReadMarkerContent, which asks the marker for it to decide
    // whether to read the IK reach fields.
    marker->SetType(type);
    ReadMarkerContent(marker);
  } else if (attribute->Is(KFbxSkeleton::ClassId())) {
    ReadSkeletonContent(static_cast<KFbxSkeleton*>(attribute), subType);
  }
}

bool KFbx7ReaderImpl::ReadNullContent(KFbxObject* attribute) {
  KFbxFieldFile& in = *file;
  // With no block to enter there is nothing to leave, so this return must come before
  // LeaveFieldBlock.
  if (!EnterFieldBlock("Properties")) return true;
  if (in.SelectField("Size")) {
    SetModelDouble(attribute, "Size", in.ReadDouble());
    in.LeaveField();
  }
  LeaveFieldBlock();
  return true;
}

bool KFbx7ReaderImpl::ReadLightContent(KFbxObject* light) {
  KFbxFieldFile& in = *file;
  // The version must be above 201: 202 enters, while 201 or an absent version leaves these four
  // properties alone. Inside, an absent Color keeps the current colour, but an absent Intensity,
  // ConeAngle or Fog writes 0.0.
  if (in.ReadIntField("LightTypeVersion", 0) > 201) {
    ReadModelVectorProperty(in, light, "Color", "Color");
    SetModelDouble(light, "Intensity", in.ReadDoubleField("Intensity", 0.0));
    SetModelDouble(light, "Cone angle", in.ReadDoubleField("ConeAngle", 0.0));
    SetModelDouble(light, "Fog", in.ReadDoubleField("Fog", 0.0));
  }
  // Read for every version; when the fields are absent the light gets type 0 and casts light.
  const int32_t type = in.ReadIntField("LightType", 0);
  SetModelProperty(light, "LightType", &type, kModelInt);
  const bool cast = in.ReadIntField("CastLight", 1) != 0;
  SetModelProperty(light, "CastLightOnObject", &cast, kModelBool);
  return true;
}

bool KFbx7ReaderImpl::ReadCameraContent(KFbxObject* camera) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("Version", 0);
  ReadModelVectorProperty(in, camera, "Position", "Position");
  ReadModelVectorProperty(in, camera, "Up", "UpVector");
  ReadModelVectorProperty(in, camera, "LookAt", "InterestPosition");
  const bool showInfo = in.ReadIntField("ShowInfoOnMoving", 1) != 0;
  SetModelProperty(camera, "ShowInfoOnMoving", &showInfo, kModelBool);
  const bool showAudio = in.ReadIntField("ShowAudio", 0) != 0;
  SetModelProperty(camera, "ShowAudio", &showAudio, kModelBool);
  double audioColor[3] = {};
  // The default when AudioColor is absent, so the property is written in either case.
  const double green[3] = {0.0, 1.0, 0.0};
  in.ReadDoublesField("AudioColor", audioColor, green, 3);
  SetModelProperty(camera, "AudioColor", audioColor, kModelVector);
  SetModelDouble(camera, "OrthoZoom", in.ReadDoubleField("CameraOrthoZoom", 1.0));
  return true;
}

// Handles two layouts: a Properties block with plain fields, or nested Channel fields holding one
// colour component each. The colour starts from the marker's current value and is written back
// once after both branches, so components the file leaves out survive.
bool KFbx7ReaderImpl::ReadMarkerContent(KFbxMarker* marker) {
  KFbxFieldFile& in = *file;
  double color[3] = {};
  if (KFbxProperty property = marker->FindPropertyByName("Color"); property.IsValid())
    property.GetValue(color, kModelVector);
  if (in.SelectField("Properties")) {
    if (in.EnterBlock()) {
      int32_t look = 0;
      if (KFbxProperty property = marker->FindPropertyByName("Look"); property.IsValid())
        property.GetValue(&look, kModelInt);
      look = in.ReadIntField("Look", look);
      SetModelProperty(marker, "Look", &look, kModelInt);
      SetModelDouble(marker, "Size", in.ReadDoubleField("Size", GetModelDouble(marker, "Size", 0.0)));
      // A separate copy is needed because color is also the output array of the read that takes
      // these defaults.
      const double current[3] = {color[0], color[1], color[2]};
      in.ReadDoublesField("Color", color, current, 3);
      ReadModelVectorProperty(in, marker, "IKPivot", "IKPivot");
      bool show = false;
      if (KFbxProperty property = marker->FindPropertyByName("ShowLabel"); property.IsValid())
        property.GetValue(&show, kModelBool);
      show = in.ReadIntField("ShowLabel", show ? 1 : 0) != 0;
      SetModelProperty(marker, "ShowLabel", &show, kModelBool);
      in.LeaveBlock();
    }
    in.LeaveField();
  } else {
    while (in.SelectField("Channel")) {
      // Binary files may give the name with its prefix, "Channel::Color".
      if (KFbxStripClassPrefix(in.ReadString()) != KString("Color")) {
        // Every successful SelectField needs its LeaveField, also on this early path, before the
        // next Channel is sought.
        in.LeaveField();
        continue;
      }
      if (in.EnterBlock()) {
        while (in.SelectField("Channel")) {
          const KString axis = in.ReadString();
          // An axis other than X, Y or Z gives -1 and is skipped. With a current colour of (0.2,
          // 0.2, 0.2) and only a Y channel whose Default is 0.5, the result is (0.2, 0.5, 0.2).
          const int component = axis == KString("X") ? 0 : axis == KString("Y") ? 1 : axis == KString("Z") ? 2 : -1;
          if (component >= 0 && in.EnterBlock()) {
            color[component] = in.ReadDoubleField("Default", color[component]);
            in.LeaveBlock();
          }
          in.LeaveField();
        }
        in.LeaveBlock();
      }
      in.LeaveField();
      break;
    }
    // The loop has moved through the scope's Channel fields, so the position is reset before the
    // IK fields are looked up in the same scope.
    in.RewindScope();
  }
  SetModelProperty(marker, "Color", color, kModelVector);
  if (marker->GetType() == eKFbxMarkerIKEffector) {
    marker->SetDefaultIKReachTranslation(in.ReadDoubleField("IKReachTranslation", 0.0));
    marker->SetDefaultIKReachRotation(in.ReadDoubleField("IKReachRotation", 0.0));
  }
  return true;
}

bool KFbx7ReaderImpl::ReadSkeletonContent(KFbxSkeleton* skeleton, const KString& subType) {
  KFbxFieldFile& in = *file;
  const bool root = subType == KString("Root");
  const bool limb = subType == KString("Limb");
  const bool limbNode = subType == KString("LimbNode");
  const int32_t type = root       ? eKFbxSkeletonRoot
                       : limb     ? eKFbxSkeletonLimb
                       : limbNode ? eKFbxSkeletonLimbNode
                                  : eKFbxSkeletonEffector;
  skeleton->SetSkeletonType(type);
  // Every other subtype has become an effector above and takes none of the fields below.
  if (!(root || limb || limbNode)) return true;
  if (limb && in.SelectField("LimbLength")) {
    SetModelDouble(skeleton, "LimbLength", in.ReadDouble());
    in.LeaveField();
  }
  // Finding Properties rules out the older layout, even if its block can't be entered. Only a
  // LimbNode without that field reads Size directly, scaled by 100, so 0.5 is stored as 50.
  if (in.SelectField("Properties")) {
    if (in.EnterBlock()) {
      if (in.SelectField("Size")) {
        SetModelDouble(skeleton, "Size", in.ReadDouble());
        in.LeaveField();
      }
      // A root takes its size from the block but not its colour.
      if (!root && in.SelectField("Color")) {
        double color[3] = {};
        in.ReadDouble3(color);
        in.LeaveField();
        skeleton->SetLimbNodeColor(KFbxColor(color[0], color[1], color[2]));
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  } else if (limbNode && in.SelectField("Size")) {
    // The older layout kept the size in hundredths.
    SetModelDouble(skeleton, "Size", in.ReadDouble() * 100.0);
    in.LeaveField();
  }
  return true;
}
