// The legacy reader's models: model-level fields, limits and pivots, the
// object layout's "Properties" blocks, node attributes with their fields,
// user properties, cameras and the model layout's hierarchy.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxOpticalReference.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <strings.h>

namespace {

// Sets the value only when the object has a property of that name, so a field the object does not
// know is dropped without an error. The pointer and the type code must agree: a double goes with
// eKFbxNumber, and the helpers below pair bool and int32_t with their own codes.
void LegacySetNumber(KFbxObject* object, const char* name, double value) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(&value, eKFbxNumber);
}

void LegacySetBool(KFbxObject* object, const char* name, bool value) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(&value, eKFbxBool);
}

void LegacySetInt(KFbxObject* object, const char* name, int32_t value) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(&value, eKFbxInteger);
}

// value must point to at least three doubles, the size used with eKFbxVector throughout this
// reader.
void LegacySetVector(KFbxObject* object, const char* name, const double* value) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(value, eKFbxVector);
}

// The fallback comes back untouched when the field is absent. When it is present, x, y and z come
// from the file and w is always 0, whatever w the fallback has.
KFbxVector4 LegacyReadVector4(KFbxFieldFile& in, const char* field, const KFbxVector4& fallback) {
  if (!in.SelectField(field)) return fallback;
  double value[3] = {};
  in.ReadDoubles(value, 3);
  in.LeaveField();
  return KFbxVector4(value[0], value[1], value[2], 0.0);
}

}  // namespace

// ---- Models --------------------------------------------------------------------------

bool KFbxLegacyReaderImpl::ReadModels() {
  KFbxFieldFile& in = *file;
  // The count is taken once, before the loop moves through the "Model" fields, and the failed
  // selection below ends the loop early if fewer can be reached.
  const int count = in.GetInstanceCountOf("Model");
  for (int i = 0; i < count; ++i) {
    if (!in.SelectField("Model")) break;
    // A field text such as "Model::Cube" gives the node name "Cube". The dictionary and the object
    // map use this stripped name as their key, so lookups must strip their text as well.
    const KString name = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    KFbxNode* node = KFbxNode::Create(scene, name.Text());
    if (node) {
      // The dictionary keeps an entry for each node, even when names repeat, while objectMap
      // further down keeps the last node read under a name. No parent is set here: in the model
      // layout that waits for BuildHierarchy, since children may come later in the file than their
      // parents.
      nodeDictionary.emplace_back(name.Text(), node);
      // A model without a block is still a node of the scene and stays in both maps; it just keeps
      // its creation defaults and gets no attribute.
      if (in.EnterBlock()) {
        ReadModel(node);
        in.LeaveBlock();
      }
      objectMap[name.Text()] = node;
    }
    in.LeaveField();
  }
  return true;
}

bool KFbxLegacyReaderImpl::ReadModel(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  // A model without "Version" counts as 100 and is therefore an old one; 232 is the first version
  // that is not.
  node->SetOldVersion(in.ReadIntField("Version", 100) < 232);
  // Only "True" (any case) hides.
  const bool hidden = strcasecmp(in.ReadStringField("Hidden", "").Text(), "True") == 0;
  node->SetVisibility(!hidden);
  LegacySetBool(node, "Show", !hidden);
  KFbxReadShadingAndCulling(in, node);
  // Targets are kept as names because the model they point to may not have been read yet.
  // BuildHierarchy turns them into nodes once the tree stands.
  const KString lookAt = KFbxLegacyStripPrefix(in.ReadStringField("LookAtModel", ""));
  if (!lookAt.IsEmpty()) lookAtTargets.emplace_back(node, lookAt.Text());
  node->SetPostTargetRotation(LegacyReadVector4(in, "PostTargetRotation", KFbxVector4()));
  node->SetUpTargetRotation(LegacyReadVector4(in, "UpTargetRotation", KFbxVector4()));
  const KString upVector = KFbxLegacyStripPrefix(in.ReadStringField("UpVectorModel", ""));
  if (!upVector.IsEmpty()) upVectorTargets.emplace_back(node, upVector.Text());
  // Child names are stored on the node and matched to nodes later. An empty name ends the list,
  // even if more values follow it.
  if (in.SelectField("Children")) {
    for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i) {
      const KString child = in.ReadString();
      if (child.IsEmpty()) break;
      node->AddChildName(KFbxLegacyStripPrefix(child).Text());
    }
    in.LeaveField();
  }
  // The attribute has to exist before the steps below: ReadProperties and ReadDefaultCurves both
  // fetch it from the node to reach properties that the node itself lacks.
  ReadNodeAttribute(node);
  if (IsModelLayout()) {
    ReadLimits(node);
    if (BoolOption("Pivot", true)) ReadPivots(node);
  } else {
    // In the object layout limits and pivots arrive as ordinary properties, so they must be read
    // before the node can update its pivots and limits from them.
    ReadProperties(node);
    node->UpdatePivotsAndLimitsFromProperties();
  }
  node->SetMultiLayer(in.ReadIntField("MultiLayer", 1) != 0);
  node->SetMultiTake(in.ReadIntField("MultiTake", 0));
  // Channel defaults come last and so overwrite a value that the steps above gave to the same
  // property.
  ReadDefaultCurves(node, 0);
  return true;
}

// Walks the "Channel" blocks at the current position. Level 0 is the model block itself, level 1
// the inside of "Transform". A "Transform" holding "T", whose three sub-channels have the defaults
// 1, 2 and 3, sets "Lcl Translation" to (1, 2, 3).
void KFbxLegacyReaderImpl::ReadDefaultCurves(KFbxNode* node, int level) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("Channel")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    // The field is already selected here, so it must be left before going on, or the next
    // selection would start from inside it.
    if (!in.EnterBlock()) {
      in.LeaveField();
      continue;
    }
    // "Transform" is a mere container: the recursion reads its channels while its block is still
    // open, and the block is left below as for any other channel.
    if (level == 0 && name == KString("Transform")) {
      ReadDefaultCurves(node, 1);
    } else {
      // The short names T, R and S stand for the local transform only inside "Transform"; at level
      // 0 a channel called "T" is looked up under that very name.
      KString propertyName = name;
      if (level == 1 && name == KString("T")) propertyName = "Lcl Translation";
      if (level == 1 && name == KString("R")) propertyName = "Lcl Rotation";
      if (level == 1 && name == KString("S")) propertyName = "Lcl Scaling";
      KFbxProperty property = node->FindPropertyByName(propertyName.Text());
      // The node's own property wins; the attribute is asked only when the node has none of that
      // name. This is how a channel of, say, a light or camera property finds its place.
      if (!property.IsValid())
        if (KFbxNodeAttribute* attribute = node->GetNodeAttribute())
          property = attribute->FindPropertyByName(propertyName.Text());
      // The defaults of the sub-channels, in order, else the channel's own.
      std::vector<double> values;
      // Sub-channels are taken by position and their names are not looked at. One without
      // "Default" still adds 0.0, which keeps the following values in their places.
      while (in.SelectField("Channel")) {
        if (in.EnterBlock()) {
          values.push_back(in.ReadDoubleField("Default", 0.0));
          in.LeaveBlock();
        }
        in.LeaveField();
      }
      if (values.empty() && in.GetInstanceCountOf("Default") > 0) values.push_back(in.ReadDoubleField("Default", 0.0));
      if (property.IsValid()) {
        // The number of values picks the type code the property is set with. Counts other than 1,
        // 2, 3, 4 and 16 leave the property as it was.
        if (values.size() == 1) {
          property.SetValue(values.data(), eKFbxNumber);
        } else if (values.size() == 3 || values.size() == 4 || values.size() == 16) {
          const int code = values.size() == 3 ? eKFbxVector : values.size() == 4 ? 15 : eKFbxMatrix;
          property.SetValue(values.data(), code);
        } else if (values.size() == 2) {
          property.SetValue(values.data(), 13);
        }
      }
    }
    in.LeaveBlock();
    in.LeaveField();
  }
}

void KFbxLegacyReaderImpl::ReadLimits(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  // Without a "Limits" block the node keeps the limits it has. Once the block is there, an absent
  // field is not skipped but replaced by its fallback.
  if (!EnterFieldBlock("Limits")) return;
  KFbxLimitsUtility limits(&node->GetLimits());
  static const char* const kKinds[] = {"T", "R", "S"};
  // The kind numbers 0, 1 and 2 mean translation, rotation and scaling, and the letter is the
  // prefix of the field names: kind 0 reads "TAuto", "TEnable" and "TXDefault".
  for (int kind = 0; kind < 3; ++kind) {
    const KString k(kKinds[kind]);
    limits.SetAuto(kind, in.ReadIntField((k + "Auto").Text(), 1) != 0);
    limits.SetEnable(kind, in.ReadIntField((k + "Enable").Text(), 0) != 0);
    // Scaling falls back to 1, as a scale of 0 would flatten the object; translation and rotation
    // fall back to 0.
    const double fallback = kind == 2 ? 1.0 : 0.0;
    const KFbxVector4 value(in.ReadDoubleField((k + "XDefault").Text(), fallback),
                            in.ReadDoubleField((k + "YDefault").Text(), fallback),
                            in.ReadDoubleField((k + "ZDefault").Text(), fallback), 0.0);
    limits.SetDefault(kind, value);
    // The scaling default is also the scaling maximum.
    if (kind == 2) limits.SetMax(kind, value);
  }
  limits.SetRotationType(in.ReadIntField("RType", 1) != 0);
  in.ReadIntField("RClampType", 0);
  limits.SetRotationAxis(KFbxVector4(in.ReadDoubleField("RXAxis", 0.0), in.ReadDoubleField("RYAxis", 0.0),
                                     in.ReadDoubleField("RZAxis", 0.0), 0.0));
  limits.SetAxisLength(in.ReadDoubleField("AxisLen", 1.0));
  LeaveFieldBlock();
}

void KFbxLegacyReaderImpl::ReadPivots(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Pivots")) return;
  in.ReadIntField("Version", 0);
  static const char* const kSets[] = {"Package", "File"};
  // The index doubles as the pivot set number of the node's setters: "Package" fills set 0 and
  // "File" set 1. Either block may be missing without affecting the other.
  for (int set = 0; set < 2; ++set) {
    if (!EnterFieldBlock(kSets[set])) continue;
    if (in.SelectField("PivotEnabled")) {
      // The sense is turned round: a non-zero "PivotEnabled" gives state 0, and zero gives state
      // 1. Without the field the state is not touched.
      node->SetPivotState(set, in.ReadInt() != 0 ? 0 : 1);
      in.LeaveField();
    }
    // Pairs each field with the setter that receives it. The names do not always match:
    // "TranslationOffset" is stored as the rotation offset.
    const struct {
      const char* field;
      void (KFbxNode::*set)(int, const KFbxVector4&);
    } kVectors[] = {{"TranslationOffset", &KFbxNode::SetRotationOffset},
                    {"RotationPivot", &KFbxNode::SetRotationPivot},
                    {"PreRotation", &KFbxNode::SetPreRotation},
                    {"PostRotation", &KFbxNode::SetPostRotation},
                    {"ScalingPivot", &KFbxNode::SetScalingPivot}};
    // The presence test matters because the fallback is a default vector: without it an absent
    // field would overwrite the value the node already has.
    for (const auto& row : kVectors)
      if (in.GetInstanceCountOf(row.field) > 0) (node->*row.set)(set, LegacyReadVector4(in, row.field, KFbxVector4()));
    LeaveFieldBlock();
  }
  LeaveFieldBlock();
}

bool KFbxLegacyReaderImpl::ReadProperties(KFbxObject* object) {
  KFbxFieldFile& in = *file;
  // A missing block is not an error, and neither is a block whose "Version" is absent or below
  // 100; the latter is entered and left with its values ignored.
  if (!EnterFieldBlock("Properties")) return true;
  if (in.ReadIntField("Version", 0) > 99) {
    // The object's own properties, then those of its attribute.
    std::vector<KFbxObject*> owners{object};
    if (object->Is(KFbxNode::ClassId()))
      if (KFbxNodeAttribute* attribute = static_cast<KFbxNode*>(object)->GetNodeAttribute())
        owners.push_back(attribute);
    for (KFbxObject* owner : owners) {
      // The loop runs over the properties the object has and looks for each in the file, not the
      // other way round, so a field with no matching property is passed over.
      for (KFbxProperty p = owner->GetFirstProperty(); p.IsValid(); p = owner->GetNextProperty(p)) {
        if (p.HasFlag(2)) continue;
        const KString name = p.GetName();
        if (!in.SelectField(name.Text())) continue;
        const int code = p.GetDataType().GetType();
        // The legacy block carries neither two-number vectors nor dates.
        int32_t enumValue = 0;
        if (code != eKFbxVector2 && code != eKFbxDateTime) KFbxReadPropertyRecordValue(in, p, code, enumValue);
        in.LeaveField();
      }
    }
  }
  LeaveFieldBlock();
  return true;
}

// ---- Node attributes -----------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadNodeAttribute(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  // An absent "Type" and an empty one are different cases. Without the field the model is taken as
  // a mesh; with an empty text it falls through to the surface reader, and may end with no
  // attribute.
  const bool hasType = in.GetInstanceCountOf("Type") > 0;
  KString type = hasType ? in.ReadStringField("Type", "") : KString();
  // A switcher written without "Type" is known by its name.
  if (!hasType && std::strcmp(node->GetName(), "Camera Switcher") == 0) type = "CameraSwitcher";
  bool userProperties = true;
  // The field readers shared with the newer formats are reached through the twin. They read at the
  // current position of the same file, so the model block must still be open.
  KFbx7ReaderImpl& fields = twin->LegacyFields();
  if (type.IsEmpty() && !hasType) {
    KFbxMesh* mesh = KFbxMesh::Create(scene, "");
    if (mesh) {
      node->SetNodeAttribute(mesh);
      ReadMesh(mesh);
      // The rigging comes after the mesh content, and NameFromModel below then names the clusters
      // of the skin it finds on the mesh.
      twin->ReadGeometryRigging(mesh);
    }
  } else if (type == KString("Null")) {
    if (KFbxNull* null = KFbxNull::Create(scene, "")) {
      fields.ReadAttributeLegacyFields(null, type);
      node->SetNodeAttribute(null);
    }
  } else if (type == KString("Marker") || type == KString("OpticalMarker") || type == KString("IKEffector") ||
             type == KString("FKEffector")) {
    if (KFbxMarker* marker = KFbxMarker::Create(scene, "")) {
      node->SetNodeAttribute(marker);
      fields.ReadAttributeLegacyFields(marker, type);
    }
  } else if (type == KString("Root") || type == KString("Limb") || type == KString("LimbNode") ||
             type == KString("Effector")) {
    if (KFbxSkeleton* skeleton = KFbxSkeleton::Create(scene, "")) {
      // The skeleton types are 0 for "Root", 1 for "Limb", 2 for "LimbNode" and 3 for "Effector",
      // the one name left by the test above.
      skeleton->SetSkeletonType(type == KString("Root")       ? 0
                                : type == KString("Limb")     ? 1
                                : type == KString("LimbNode") ? 2
                                                              : 3);
      fields.ReadAttributeLegacyFields(skeleton, type);
      node->SetNodeAttribute(skeleton);
    }
  } else if (type == KString("Light")) {
    if (KFbxLight* light = KFbxLight::Create(scene, "")) {
      node->SetNodeAttribute(light);
      fields.ReadAttributeLegacyFields(light, type);
    }
  } else if (type == KString("Camera")) {
    if (KFbxCamera* camera = KFbxCamera::Create(scene, "")) {
      ReadCamera(camera);
      node->SetNodeAttribute(camera);
    }
  } else if (type == KString("CameraSwitcher")) {
    userProperties = false;
    if (KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(scene, "")) {
      node->SetNodeAttribute(switcher);
      ReadSwitcherFields(switcher);
    }
  } else if (type == KString("Optical")) {
    if (KFbxOpticalReference* optical = KFbxOpticalReference::Create(scene, "")) node->SetNodeAttribute(optical);
  } else if (!ReadSurfaceAttribute(node, type)) {
    // Unknown kinds have no attribute.
    userProperties = false;
  }
  // User properties belong to the node, not to the attribute. Switchers and unknown types are left
  // out, and in the object layout these blocks are not read here.
  if (IsModelLayout() && userProperties) ReadUserProperties(node);
  // "TextureId" values count within one model. Left uncleared, the list would let the next model's
  // ids pick textures of this one.
  modelTextures.clear();
  NameFromModel(node);
}

void KFbxLegacyReaderImpl::NameFromModel(KFbxNode* node) {
  // The file names an attribute only by its model and a cluster only by its
  // link: the unnamed take those names.
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (!attribute) return;
  if (*attribute->GetName() == '\0') attribute->SetName(node->GetName());
  // Only geometry can carry skins. For a light, camera or other attribute the cast gives null and
  // the skin count stays 0.
  auto* geometry = dynamic_cast<KFbxGeometry*>(attribute);
  const int skins = geometry ? geometry->GetDeformerCount(KFbxDeformer::eSkin) : 0;
  for (int s = 0; s < skins; ++s) {
    auto* skin = static_cast<KFbxSkin*>(geometry->GetDeformer(s, KFbxDeformer::eSkin));
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
      KFbxCluster* cluster = skin->GetCluster(c);
      if (!cluster || *cluster->GetName() != '\0') continue;
      const char* link = cluster->GetLinkName();
      // A link such as "Model::Arm" names the cluster "Arm"; a link without "::" is used whole.
      // Clusters that already have a name were skipped above.
      if (const char* separator = std::strstr(link, "::")) link = separator + 2;
      cluster->SetName(link);
    }
  }
}

void KFbxLegacyReaderImpl::ReadUserProperties(KFbxNode* node) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("UserProperty")) {
    if (!in.EnterBlock()) {
      in.LeaveField();
      continue;
    }
    KString name = in.ReadStringField("Name", "UserProp");
    const KString type = in.ReadStringField("Type", "");
    const KString label = in.ReadStringField("Label", "");
    // Adds the type to the name unless it is "Vector" in any case: "Speed" of type "double"
    // becomes "Speed (double)", while "Axis" of type "Vector" stays "Axis".
    if (strcasecmp(type.Text(), "Vector") != 0) name = name + " (" + type + ")";
    // The registered name, else the older name written in files ("double", "ColorRGB").
    KFbxDataType dataType = KFbxFindDataType(type.Text());
    // Runs only if the direct lookup failed, and stops at the first type whose file name matches
    // exactly. If none matches, dataType stays invalid.
    for (int i = 0, count = KFbxGetDataTypeCount(); !dataType.IsValid() && i < count; ++i)
      if (type == KString(KFbxGetFileTypeName(KFbxGetDataType(i)))) dataType = KFbxGetDataType(i);
    KFbxProperty property = KFbxProperty::CreateOnObject(node, dataType, name.Text(), label.Text(), false);
    if (property.IsValid()) {
      KFbxApplyFlagText(property.GetRef().store, property.GetRef().id, "UA");
      const int code = dataType.GetType();
      if (in.SelectField("Value")) {
        if (type == KString("ColorRGB") || type == KString("ColorRGBA") || code == eKFbxVector || code == 15) {
          // Three numbers are read even for a four-number property, whose last component is then
          // the 1.0 set here.
          double value[4] = {0.0, 0.0, 0.0, 1.0};
          in.ReadDoubles(value, 3);
          property.SetValue(value, code == 15 ? 15 : eKFbxVector);
        } else if (code == eKFbxBool) {
          const bool value = in.ReadInt() != 0;
          property.SetValue(&value, eKFbxBool);
        } else if (code == eKFbxInteger) {
          const int32_t value = in.ReadInt();
          property.SetValue(&value, eKFbxInteger);
        } else if (code == eKFbxFloat || code == eKFbxNumber) {
          // Single and double precision types both pass through a double and are set with
          // eKFbxNumber.
          const double value = in.ReadDouble();
          property.SetValue(&value, eKFbxNumber);
        }
        in.LeaveField();
      }
      // Infinite fallbacks mean that a missing "Min" or "Max" puts no bound on that side.
      property.SetLimits(in.ReadDoubleField("Min", -std::numeric_limits<double>::infinity()),
                         in.ReadDoubleField("Max", std::numeric_limits<double>::infinity()));
    }
    in.LeaveBlock();
    in.LeaveField();
  }
}

// ---- Cameras -------------------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadCamera(KFbxCamera* camera) {
  KFbxFieldFile& in = *file;
  // A missing version counts as 0 and so takes the oldest branch of every version test below.
  const int version = in.ReadIntField("Version", 0);
  // "Position", "Up", "LookAt", "ShowInfoOnMoving", "ShowAudio", "AudioColor"
  // and "CameraOrthoZoom", shared with the object layout.
  twin->LegacyFields().ReadAttributeLegacyFields(camera, KString("Camera"));
  // In the object layout the remaining values are properties, which ReadModel has ReadProperties
  // read once this camera is the node's attribute.
  if (!IsModelLayout()) return;
  LegacySetNumber(camera, "Roll", in.ReadDoubleField("Roll", 0.0));
  LegacySetInt(camera, "CameraProjectionType", in.ReadIntField("Type", 0));
  // Up to version 116 the aspect values are read as integers, later as doubles. Note that height
  // is read first but SetAspect takes the width first.
  const double aspectH = version > 116 ? in.ReadDoubleField("AspectH", 0.0) : double(in.ReadIntField("AspectH", 0));
  const double aspectW = version > 116 ? in.ReadDoubleField("AspectW", 0.0) : double(in.ReadIntField("AspectW", 0));
  camera->SetAspect(in.ReadIntField("AspectType", 0), aspectW, aspectH);
  camera->SetPixelRatio(in.ReadDoubleField("PixelRatio", 1.0));
  static const char* const kFormats[] = {"D1 NTSC", "NTSC",    "PAL",     "D1 PAL",  "HD",
                                         "640x480", "320x200", "320x240", "128x128", "Full Screen"};
  const KString format = in.ReadStringField("FormatName", "");
  // 0 stands for a name not in the table, and the others are their position plus one: "PAL", at
  // position 2, gives 3. The match is exact, including case.
  int formatIndex = 0;
  for (int i = 0; i < 10; ++i)
    if (format == KString(kFormats[i])) formatIndex = i + 1;
  LegacySetInt(camera, "CameraFormat", formatIndex);
  LegacySetBool(camera, "LockMode", in.ReadIntField("CameraLock", 0) != 0);
  camera->SetApertureMode(in.ReadIntField("ApertureMode", 0));
  if (in.SelectField("CameraAperture")) {
    double aperture[2] = {};
    in.ReadDoubles(aperture, 2);
    in.LeaveField();
    camera->SetApertureWidth(aperture[0]);
    camera->SetApertureHeight(aperture[1]);
  }
  camera->SetSqueezeRatio(in.ReadDoubleField("SqueezeRatio", 0.0));
  // An absent or empty name is the TV projection format.
  const KString aperture = in.ReadStringField("ApertureFormat", "");
  // A name that is present but matches none of the formats 1 to 11 ends as 0, unlike an absent
  // one.
  int apertureIndex = aperture.IsEmpty() ? 4 : 0;
  for (int i = 1; i <= 11; ++i)
    if (aperture == KString(KFbxApertureFormatName(i))) apertureIndex = i;
  camera->SetApertureFormat(apertureIndex);
  camera->SetNearPlane(in.ReadDoubleField("NearPlane", 10.0));
  camera->SetFarPlane(in.ReadDoubleField("FarPlane", 4000.0));
  // Older cameras give their lens as a field of view, stored in "Aperture"; from version 210 on it
  // is a focal length. Only one of the two properties is set here.
  if (version < 210)
    LegacySetNumber(camera, "FieldOfView", in.ReadDoubleField("Aperture", 0.0));
  else
    LegacySetNumber(camera, "FocalLength", in.ReadDoubleField("FocalLength", 35.0));
  // Field name on the left, property name on the right. These are set only if the field exists, so
  // the camera's own defaults survive, unlike the values read with a fallback.
  static const char* const kOptional[][2] = {{"FieldOfViewXProperty", "FieldOfViewX"},
                                             {"FieldOfViewYProperty", "FieldOfViewY"},
                                             {"OpticalCenterXProperty", "OpticalCenterX"},
                                             {"OpticalCenterYProperty", "OpticalCenterY"},
                                             {"TurnTable", "TurnTable"}};
  for (const auto& row : kOptional)
    if (in.GetInstanceCountOf(row[0]) > 0) LegacySetNumber(camera, row[1], in.ReadDoubleField(row[0], 0.0));
  if (version < 200) {
    KString background;
    // The last field present wins: with both in the file, "VideoClipTexture" replaces
    // "BackgroundTexture", even when its text is empty.
    for (const char* field : {"BackgroundTexture", "VideoClipTexture"})
      if (in.GetInstanceCountOf(field) > 0) background = in.ReadStringField(field, "");
    if (!background.IsEmpty()) {
      camera->SetBackgroundTextureName(background.Text());
      // The name is kept with its class prefix, unlike the media name below, and paired with the
      // camera so the texture can be found for it later.
      backgrounds.emplace_back(background.Text(), camera);
    }
  } else {
    camera->SetBackgroundMediaName(KFbxLegacyStripPrefix(in.ReadStringField("Media", "")).Text());
  }
  LegacySetInt(camera, "ViewFrustumBackPlaneMode", in.ReadIntField("ViewFrustumPlane", 2));
  LegacySetBool(camera, "ShowFrontplate", in.ReadIntField("ForegroundTransparent", 1) != 0);
  LegacySetNumber(camera, "BackgroundAlphaTreshold", in.ReadDoubleField("BackgroundTreshold", 0.5));
  // Four flags packed in one number. The fallback 6 is 2 + 4, so an absent field turns "Center"
  // and "KeepRatio" on and "FitImage" and "Crop" off.
  const int display = in.ReadIntField("DisplayMode", 6);
  LegacySetBool(camera, "FitImage", (display & 1) != 0);
  LegacySetBool(camera, "Center", (display & 2) != 0);
  LegacySetBool(camera, "KeepRatio", (display & 4) != 0);
  LegacySetBool(camera, "Crop", (display & 8) != 0);
  LegacySetNumber(camera, "BackPlaneDistance", in.ReadDoubleField("ViewFrustumPlaneDistance", 100.0));
  LegacySetInt(camera, "BackPlaneDistanceMode", in.ReadIntField("ViewFrustumPlaneDistanceMode", 0));
  LegacySetBool(camera, "ViewCameraToLookAt", in.ReadIntField("ViewLookAt", 1) != 0);
  LegacySetBool(camera, "ViewFrustumNearFarPlane", in.ReadIntField("ViewFrustum", 0) != 0);
  for (const char* name : {"ShowGrid", "ShowAzimut", "ShowName"})
    LegacySetBool(camera, name, in.ReadIntField(name, 1) != 0);
  for (const char* name : {"ShowTimeCode", "DisplaySafeArea", "DisplaySafeAreaOnRender"})
    LegacySetBool(camera, name, in.ReadIntField(name, 0) != 0);
  LegacySetInt(camera, "SafeAreaDisplayStyle", in.ReadIntField("SafeAreaStyle", 1));
  const double black[3] = {0.0, 0.0, 0.0};
  double color[3] = {};
  in.ReadDoublesField("BackGroundColor", color, black, 3);
  LegacySetVector(camera, "BackgroundColor", color);
  LegacySetBool(camera, "UseFrameColor", in.ReadIntField("UseFrameColor", 0) != 0);
  const double grey[3] = {0.3, 0.3, 0.3};
  in.ReadDoublesField("FrameColor", color, grey, 3);
  LegacySetVector(camera, "FrameColor", color);
  if (EnterFieldBlock("CameraAndLens")) {
    // The values have no names, so the order of these statements is the order in the file. Each
    // value is read as an argument, before the helper looks for the property, so a missing
    // property cannot shift the ones after it.
    if (in.SelectField("DepthOfField")) {
      LegacySetBool(camera, "UseDepthOfField", in.ReadInt() != 0);
      LegacySetInt(camera, "FocusSource", in.ReadInt());
      LegacySetNumber(camera, "FocusAngle", in.ReadDouble());
      LegacySetNumber(camera, "FocusDistance", in.ReadDouble());
      in.LeaveField();
    }
    if (in.SelectField("Antialiasing")) {
      LegacySetBool(camera, "UseAntialiasing", in.ReadInt() != 0);
      LegacySetInt(camera, "AntialiasingMethod", in.ReadInt());
      LegacySetNumber(camera, "AntialiasingIntensity", in.ReadDouble());
      in.LeaveField();
    }
    if (in.SelectField("OverSampling")) {
      // Here the two integers come first and the flag last, the reverse of the two fields above.
      LegacySetInt(camera, "FrameSamplingCount", in.ReadInt());
      LegacySetInt(camera, "FrameSamplingType", in.ReadInt());
      LegacySetBool(camera, "UseAccumulationBuffer", in.ReadInt() != 0);
      in.LeaveField();
    }
    // The field is the property's own value, as the legacy writer writes it.
    LegacySetBool(camera, "UseRealTimeDOFAndAA", in.ReadIntField("UseOverSamplingTime", 1) != 0);
    LeaveFieldBlock();
  }
}

// ---- Hierarchy -----------------------------------------------------------------------

bool KFbxLegacyReaderImpl::BuildHierarchy() {
  KFbxNode* root = scene->GetRootNode();
  // A scene without a root node is the one failure reported; unresolved names further down do not
  // count as errors.
  if (!root) return false;
  if (!IsModelLayout()) return true;
  // The dictionary's order: by name in byte order, nodes of one name as read.
  std::vector<std::pair<std::string, KFbxNode*>> sorted = nodeDictionary;
  // The sort works on a copy, so nodeDictionary keeps its file order. It must be stable: with two
  // nodes named "Arm", the lookup below returns the first of the equal entries, which is then the
  // one read first.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The binary search relies on the order made above and compares whole names in the same way. It
  // answers null for a name that no model has.
  auto find = [&sorted](const char* name) -> KFbxNode* {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), std::string(name),
                                     [](const auto& entry, const std::string& key) { return entry.first < key; });
    return it != sorted.end() && it->first == name ? it->second : nullptr;
  };
  for (const auto& entry : sorted) {
    KFbxNode* node = entry.second;
    for (int i = 0; i < node->GetChildNameCount(); ++i) {
      KFbxNode* child = find(node->GetChildName(i));
      // A node is never its own ancestor.
      bool cycle = child == node;
      // Climbs from the node to the top of its present tree. If A lists B and B lists A, B goes
      // under A first; then, for B, the climb meets A and the second link is refused. A is later
      // put under the root.
      for (KFbxNode* up = node->GetParent(); up && !cycle; up = up->GetParent())
        cycle = up == child;
      // The first parent to claim a child keeps it, in name order and not file order: if "Arm" and
      // "Body" both list "Hand", it goes under "Arm".
      if (child && !cycle && !child->GetParent()) node->AddChild(child);
    }
  }
  // Nodes nobody claimed go directly under the root. After this step every model hangs in the
  // tree, which the searches from the root below depend on.
  for (const auto& entry : sorted)
    if (!entry.second->GetParent()) root->AddChild(entry.second);
  if (BoolOption("Link", true)) LinkClusters(root, root);
  // This searches the whole tree by name instead of using the sorted list, so with repeated names
  // the tree order decides which node becomes the target.
  for (const auto& target : lookAtTargets)
    target.first->SetLookAtTarget(root->FindChild(target.second.c_str(), true));
  for (const auto& target : upVectorTargets)
    target.first->SetUpVectorTarget(root->FindChild(target.second.c_str(), true));
  return true;
}
