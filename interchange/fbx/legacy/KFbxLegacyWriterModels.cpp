// Legacy "Model" blocks: the node's fields, limits, look-at, animated-property
// lists, user properties, the node attribute's body and the default-value
// channels.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterImpl.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Takes the first animation curve node connected to the property as a source. The class handle
// passed as a filter is what justifies the static_cast. The result is null when nothing is
// connected, so callers test it before use, and further curve nodes on the same property are not
// looked at.
KFbxAnimCurveNode* LegacyWriterFirstCurveNode(const KFbxProperty& property) {
  const KFbxClassHandle classId = KFbxAnimCurveNode::ClassId();
  return static_cast<KFbxAnimCurveNode*>(property.GetSourceObject(&classId, 0));
}

// One channel can hold several curves, and a single curve with at least one key is enough. Null
// entries are skipped, and a channel without curves gives false.
bool LegacyWriterCurveHasKeys(KFbxAnimCurveNode* node, int channel) {
  for (int k = 0; k < node->GetCurveCount(channel); ++k)
    if (KFbxAnimCurve* curve = node->GetCurve(channel, k); curve && curve->GetKeyCount() > 0) return true;
  return false;
}

// Limits a colour component to the range 0 to 1: 1.5 becomes 1.0, -0.2 becomes 0.0 and 0.4 is
// kept.
double LegacyWriterClamp01(double value) { return std::min(1.0, std::max(0.0, value)); }

// "Name (Type)" without the bracketed type of the five known types.
KString LegacyWriterStripTypeSuffix(const KString& name) {
  const std::string text(name.Text());
  for (const char* type : {"Bool", "Number", "Color", "Integer", "Vector"}) {
    const std::string suffix = std::string(" (") + type + ")";
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix. One suffix at the very end is removed, and the match is
    // case-sensitive: "Weight (Number)" becomes "Weight", while "Weight (number)" falls through
    // the loop and is returned as it is.
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return KString(text.substr(0, text.size() - suffix.size()).c_str());
  }
  return name;
}

const char* LegacyWriterCameraFormatName(int format) {
  static const char* const kNames[] = {"D1 NTSC", "NTSC", "PAL", "D1 PAL", "HD", "640x480", "320x200", "320x240"};
  // Formats 1 to 8 index the table with an offset of one, so 3 gives "PAL". Format 10 is "Full
  // Screen", and everything else, including 0 and 9, is written as "Custom".
  if (format >= 1 && format <= 8) return kNames[format - 1];
  return format == 10 ? "Full Screen" : "Custom";
}

// Copies a three-component property into one field. The field name and the property name are
// separate arguments because they can differ, as with the camera's "Up" field, which is read from
// "UpVector". A null object or an unknown property still produces the field, with three zeros.
void LegacyWriterWriteDouble3Field(KFbxFieldFile& out, const char* name, const KFbxObject* object,
                                   const char* property) {
  double values[3];
  KFbxLegacyWriterDouble3(object, property, values);
  out.WriteDoublesField(name, 3, values);
}

// The value of a user property, in the forms the legacy reader takes back:
// a truth value or an integer as an int, a number as a double, a colour or
// vector as three doubles; other types carry no value.
void LegacyWriterWriteUserValue(KFbxFieldFile& out, const KFbxProperty& property) {
  const int code = property.GetTypeCode();
  if (code == eKFbxBool) {
    out.WriteIntField("Value", property.GetBool() ? 1 : 0);
  } else if (code == eKFbxInteger) {
    out.WriteIntField("Value", property.GetInt());
  } else if (code == eKFbxFloat || code == eKFbxNumber) {
    // Both floating-point types are fetched as eKFbxNumber, so the destination has to be a double
    // even for a float property.
    double value = 0.0;
    property.GetValue(&value, eKFbxNumber);
    out.WriteDoubleField("Value", value);
  } else if (code == eKFbxVector || code == eKFbxVector4) {
    // The buffer has room for four doubles because the value is fetched under its own type code,
    // which may be the four-component vector. Three are written, so a fourth component is dropped.
    double values[4] = {};
    property.GetValue(values, code);
    out.WriteDoublesField("Value", 3, values);
  }
}

}  // namespace

// ---- Property helpers ---------------------------------------------------------------

bool KFbxLegacyWriterHasCurve(KFbxObject* object, const char* name) {
  // Tests for the presence of a curve, not for keys: a curve with no keys still counts. This is
  // the looser of the two tests, used for visibility and the marker properties, and unlike
  // KFbxLegacyWriterHasKeys it ignores the keyable flag.
  if (!object) return false;
  KFbxProperty property = object->FindProperty(name);
  KFbxAnimCurveNode* node = property.IsValid() ? LegacyWriterFirstCurveNode(property) : nullptr;
  if (!node) return false;
  for (unsigned c = 0; c < node->GetChannelsCount(); ++c)
    if (node->GetCurve(int(c))) return true;
  return false;
}

// Tells whether a property is really animated. It must exist, carry the keyable flag and have a
// curve with at least one key. A null channel accepts keys on any channel, whereas a name such as
// "X" restricts the test to that channel.
bool KFbxLegacyWriterHasKeys(KFbxObject* object, const char* name, const char* channel) {
  if (!object) return false;
  KFbxProperty property = object->FindProperty(name);
  if (!property.IsValid() || !property.HasFlag(eKFbxKeyable)) return false;
  KFbxAnimCurveNode* node = LegacyWriterFirstCurveNode(property);
  if (!node) return false;
  if (channel) {
    // The first channel with the requested name settles the answer, even when it has no keys. A
    // curve node that lacks the name gives false.
    for (unsigned c = 0; c < node->GetChannelsCount(); ++c)
      if (node->GetChannelName(int(c)) == channel) return LegacyWriterCurveHasKeys(node, int(c));
    return false;
  }
  for (unsigned c = 0; c < node->GetChannelsCount(); ++c)
    if (LegacyWriterCurveHasKeys(node, int(c))) return true;
  return false;
}

// Reads a property as a double. A null object and a missing property both give 0.0, so a caller
// cannot tell these from a stored zero, and fields built on this helper are written even when the
// property does not exist.
double KFbxLegacyWriterDouble(const KFbxObject* object, const char* name) {
  if (!object) return 0.0;
  KFbxProperty property = object->FindProperty(name);
  double value = 0.0;
  if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
  return value;
}

int KFbxLegacyWriterInt(const KFbxObject* object, const char* name) {
  if (!object) return 0;
  KFbxProperty property = object->FindProperty(name);
  if (!property.IsValid()) return 0;
  // Booleans take their own accessor and come back as exactly 0 or 1. Other types are requested as
  // a 32-bit integer, with 0 preset as the starting value.
  if (property.GetTypeCode() == eKFbxBool) return property.GetBool() ? 1 : 0;
  int32_t value = 0;
  property.GetValue(&value, eKFbxInteger);
  return value;
}

void KFbxLegacyWriterDouble3(const KFbxObject* object, const char* name, double out[3]) {
  // The output is cleared before any early return, so the caller may leave its array uninitialised
  // and still gets three defined numbers.
  out[0] = out[1] = out[2] = 0.0;
  if (!object) return;
  KFbxProperty property = object->FindProperty(name);
  if (property.IsValid()) property.GetValue(out, eKFbxVector);
}

// ---- Model blocks -------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteModelTree(KFbxNode* node) {
  // Writes a block for each descendant of the node but none for the node itself, so the caller
  // passes the parent of the models it wants, such as a root. The order is depth first, parent
  // before children.
  if (!node) return;
  KFbxFieldFile& out = *file;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    out.BeginField("Model");
    out.WriteString(child->GetNameWithPrefix());
    out.BeginBlock();
    WriteModelProperties(child);
    WriteModelDefaultChannels(child);
    // The hierarchy is kept by name: this field lists the direct children with the same prefixed
    // names that head their own Model blocks. The two spellings must stay identical for the links
    // to resolve. A leaf gets no Children field.
    if (child->GetChildCount() > 0) {
      out.BeginField("Children");
      for (int c = 0; c < child->GetChildCount(); ++c)
        out.WriteString(child->GetChild(c)->GetNameWithPrefix());
      out.EndField();
    }
    out.EndBlock();
    out.EndField();
    // The recursion runs after the child's block is closed, so Model blocks are siblings in the
    // file and are not nested. With A holding B and C, the output is A (Children: B, C), then B,
    // then C.
    WriteModelTree(child);
  }
}

// Writes the fields that open a model block, whatever attribute the node carries. It expects the
// Model block to be open already, since it starts and ends no block of its own.
void KFbxLegacyWriterImpl::WriteModelHead(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  out.WriteIntField("Version", 194);
  out.WriteBoolField("MultiLayer", node->GetMultiLayer());
  out.WriteIntField("MultiTake", node->GetMultiTake());
  WriteVisibilityAndShading(node);
  out.WriteStringField("Culling", KFbxCullingName(node->GetCullingType()));
  WriteLimits(node);
}

// Fills the body of an open Model block. The helpers write straight to the shared file one after
// another, so the call order here is the field order in the output. The last call adds nothing
// when the file uses the model layout.
void KFbxLegacyWriterImpl::WriteModelProperties(KFbxNode* node) {
  WriteModelHead(node);
  WriteLookAt(node);
  WriteAnimatedProperties(node);
  WriteNodeAttribute(node);
  WriteLayoutProperties(node);
}

// The key version follows the same layout switch as WriteLayoutProperties: 4005 when a file is set
// and is not in model layout, otherwise 4004. It also answers 4004 with no file set, so it can be
// called before one is opened.
int KFbxLegacyWriterImpl::KeyVersion() const { return file && !file->IsModelLayout() ? 4005 : 4004; }

void KFbxLegacyWriterImpl::WriteLayoutProperties(KFbxNode* node) {
  if (file->IsModelLayout()) return;
  // Must run before the walk below, which reads the node's properties directly and would otherwise
  // write values that do not yet reflect the pivots and limits.
  node->UpdatePropertiesFromPivotsAndLimits();
  KFbxFieldFile& out = *file;
  out.BeginField("Properties");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  const KFbxClassHandle attributeClass = KFbxNodeAttribute::ClassId();
  KFbxObject* attribute = node->GetSrcObject(&attributeClass, 0);
  // The node comes first, then its attribute. The slot is null when there is no attribute or when
  // the lookup returns the node itself, which keeps the node's properties from being written
  // twice. A null owner yields an invalid property, so the inner loop ends before it can
  // dereference the owner.
  KFbxObject* const owners[2] = {node, attribute != node ? attribute : nullptr};
  for (KFbxObject* owner : owners)
    for (KFbxProperty p = owner ? owner->GetFirstProperty() : KFbxProperty(); p.IsValid();
         p = owner->GetNextProperty(p))
      if (!p.HasFlag(eKFbxKeyable)) WriteLayoutProperty(p);
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteLayoutProperty(const KFbxProperty& property) {
  KFbxFieldFile& out = *file;
  const KString name = property.GetName();
  // The field is named after the property and is opened before the type is known. A type without a
  // case below therefore leaves a field with no values, still closed properly at the end.
  out.BeginField(name.Text());
  const int code = property.GetTypeCode();
  switch (code) {
    case eKFbxBool: out.WriteInt(property.GetBool() ? 1 : 0); break;
    case eKFbxInteger:
    // Enumerations share the integer path, so the index is written and not the text of the choice.
    case eKFbxEnum: out.WriteInt(property.Get<int32_t>(eKFbxInteger)); break;
    case eKFbxFloat: out.WriteFloat(property.Get<float>(eKFbxFloat)); break;
    case eKFbxNumber: out.WriteDouble(property.GetDouble()); break;
    case eKFbxVector:
    case eKFbxVector4:
    case eKFbxMatrix: {
      // Sixteen doubles fit the largest of the three types, the matrix. The value is fetched under
      // its own type code, and the loop then writes 3, 4 or 16 numbers to match.
      double values[16] = {};
      property.GetValue(values, code);
      for (int i = 0; i < (code == eKFbxVector ? 3 : code == eKFbxVector4 ? 4 : 16); ++i)
        out.WriteDouble(values[i]);
      break;
    }
    case eKFbxString: out.WriteString(property.GetString()); break;
    case eKFbxTime: out.WriteTime(property.Get<KTime>(eKFbxTime)); break;
    case eKFbxDistance: {
      // A distance takes two values in one field, the number followed by the text of its unit, so
      // the number is not converted to a common unit.
      const KFbxDistance distance = property.Get<KFbxDistance>(eKFbxDistance);
      out.WriteFloat(distance.value);
      out.WriteString(distance.unit.GetText(true));
      break;
    }
    default: break;
  }
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteVisibilityAndShading(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  // Hidden appears only for an invisible node; a visible one is recognised by the absence of the
  // field.
  if (!node->GetVisibility()) out.WriteStringField("Hidden", "True");
  static const char kShading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
  const int mode = node->GetShadingMode();
  // The table is indexed directly by the mode, with slot 0 unused: mode 2 gives 'F'. Modes outside
  // 1 to 5 write no Shading field, and the range test also protects the array access.
  if (mode >= 1 && mode <= 5) out.WriteCharField("Shading", kShading[mode]);
}

void KFbxLegacyWriterImpl::WriteLimits(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  KFbxLimitsUtility limits(&node->GetLimits());
  out.BeginField("Limits");
  out.BeginBlock();
  // Index 0 is translation, 1 rotation and 2 scaling here and in the name tables below. The flags
  // are read once because they steer the rest of the block: a kind marked automatic gets its Auto
  // field and nothing more.
  const bool automatic[3] = {limits.GetAuto(0), limits.GetAuto(1), limits.GetAuto(2)};
  out.WriteIntField("TAuto", automatic[0] ? 1 : 0);
  out.WriteIntField("RAuto", automatic[1] ? 1 : 0);
  out.WriteIntField("SAuto", automatic[2] ? 1 : 0);
  static const char* const kEnable[3] = {"TEnable", "REnable", "SEnable"};
  for (int kind = 0; kind < 3; ++kind)
    if (!automatic[kind]) out.WriteIntField(kEnable[kind], limits.GetEnable(kind) ? 1 : 0);
  static const char kKinds[3] = {'T', 'R', 'S'};
  static const char kAxes[3] = {'X', 'Y', 'Z'};
  // The values are grouped by what they are, then by kind, then by axis: all defaults come first,
  // then the minimums, then the maximums. The first two letters of the word select the getter, so
  // a new entry in this list needs that selection extended too.
  for (const char* what : {"Default", "Min", "Max"}) {
    for (int kind = 0; kind < 3; ++kind) {
      if (automatic[kind]) continue;
      const KFbxVector4 v = what[0] == 'D'   ? limits.GetDefault(kind)
                            : what[1] == 'i' ? limits.GetMin(kind)
                                             : limits.GetMax(kind);
      // Values equal to the neutral one are left out, and neutral is 1 for scaling but 0 for
      // translation and rotation. A scaling minimum of (1, 0.5, 1) therefore writes just SYMin
      // with 0.5, while a translation minimum of (0, 0, 0) writes nothing. The comparison is
      // exact, with no tolerance.
      const double neutral = kind == 2 ? 1.0 : 0.0;
      for (int axis = 0; axis < 3; ++axis)
        if (v[axis] != neutral) {
          const std::string name = std::string(1, kKinds[kind]) + kAxes[axis] + what;
          out.WriteDoubleField(name.c_str(), v[axis]);
        }
    }
  }
  // These settings belong to rotation and are skipped when rotation is automatic. Each is written
  // only when it differs from its default: type 1, clamp type 0, a zero axis component and an axis
  // length of 1.
  if (!automatic[1]) {
    if (limits.GetRotationType() != 1) out.WriteIntField("RType", limits.GetRotationType());
    if (limits.GetClampType() != 0) out.WriteIntField("RClampType", limits.GetClampType());
    const KFbxVector4 axis = limits.GetRotationAxis();
    static const char* const kAxisNames[3] = {"RXAxis", "RYAxis", "RZAxis"};
    for (int a = 0; a < 3; ++a)
      if (axis[a] != 0.0) out.WriteDoubleField(kAxisNames[a], axis[a]);
    if (limits.GetAxisLength() != 1.0) out.WriteDoubleField("AxisLen", limits.GetAxisLength());
  }
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteLookAt(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  // The two rotation offsets are considered only when a look-at target exists. The up-vector
  // target further down is independent and is written with or without one.
  if (KFbxNode* target = node->GetLookAtTarget()) {
    out.WriteKStringField("LookAtModel", target->GetNameWithPrefix());
    const KFbxVector4 post = node->GetPostTargetRotation();
    const KFbxVector4 up = node->GetUpTargetRotation();
    // Offsets within 1e-6 of zero on the three axes count as no offset and are omitted, so
    // rounding noise does not produce a field. The fourth component is ignored.
    auto notZero = [](const KFbxVector4& v) {
      return std::fabs(v[0]) > 1e-6 || std::fabs(v[1]) > 1e-6 || std::fabs(v[2]) > 1e-6;
    };
    if (notZero(post)) {
      const double values[3] = {post[0], post[1], post[2]};
      out.WriteDoublesField("PostTargetRotation", 3, values);
    }
    if (notZero(up)) {
      const double values[3] = {up[0], up[1], up[2]};
      out.WriteDoublesField("UpTargetRotation", 3, values);
    }
  }
  if (KFbxNode* up = node->GetUpVectorTarget()) out.WriteKStringField("UpVectorModel", up->GetNameWithPrefix());
}

// Writes two parallel lists, internal names in AnimatedProperty and public names in Animated, then
// one UserProperty block per custom property. An entry in one list is paired with the other by
// position alone, so both must have the same length and order.
void KFbxLegacyWriterImpl::WriteAnimatedProperties(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  // Type 0 stands for no attribute. The branches below test for non-zero types, so the attribute
  // is known to be non-null where it is cast to a marker.
  const int type = attribute ? attribute->GetAttributeType() : 0;
  // The attribute's properties are looked up on the attribute, where the
  // kit keeps them, when the node has none of that name.
  auto holder = [&](const char* name) -> KFbxObject* {
    return node->FindProperty(name).IsValid() || !attribute ? static_cast<KFbxObject*>(node) : attribute;
  };
  auto hasKeys = [&](const char* name, const char* channel) {
    return KFbxLegacyWriterHasKeys(holder(name), name, channel);
  };
  auto hasCurve = [&](const char* name) { return KFbxLegacyWriterHasCurve(holder(name), name); };
  auto anyXyz = [&](const char* name) { return hasKeys(name, "X") || hasKeys(name, "Y") || hasKeys(name, "Z"); };
  // Running the same conditions twice is what keeps the lists aligned. A light with keys only on
  // Fog gives mTranslationProperty, mRotationProperty, mScalingProperty, mFog in the first pass
  // and Lcl Translation, Lcl Rotation, Lcl Scaling, Fog in the second. Nothing in the loop body
  // may change the scene between passes.
  for (int pass = 0; pass < 2; ++pass) {
    out.BeginField(pass == 0 ? "AnimatedProperty" : "Animated");
    auto entry = [&](const char* internal, const char* name) { out.WriteString(pass == 0 ? internal : name); };
    // The three transform entries are listed unconditionally, whether or not they have curves. The
    // remaining built-in entries depend on curves or keys.
    entry("mTranslationProperty", "Lcl Translation");
    entry("mRotationProperty", "Lcl Rotation");
    entry("mScalingProperty", "Lcl Scaling");
    if (KFbxLegacyWriterHasCurve(node, "Visibility")) entry("mVisibilityProperty", "Visibility");
    if (type == 10) {
      if (anyXyz("Color")) entry("mLightColor", "Color");
      if (hasKeys("Intensity", nullptr)) entry("mIntensity", "Intensity");
      if (hasKeys("Cone angle", nullptr)) entry("mConeAngle", "Cone angle");
      if (hasKeys("Fog", nullptr)) entry("mFog", "Fog");
    } else if (type == 9) {
      if (hasKeys("Camera Index", nullptr)) entry("mCameraIndexProperty", "Camera Index");
    } else if (type == 7) {
      static const char* const kCamera[][2] = {{"mRollProperty", "Roll"},
                                               {"mApertureProperty", "FieldOfView"},
                                               {"mFieldOfViewXProperty", "FieldOfViewX"},
                                               {"mFieldOfViewYProperty", "FieldOfViewY"},
                                               {"mOpticalCenterXProperty", "OpticalCenterX"},
                                               {"mOpticalCenterYProperty", "OpticalCenterY"},
                                               {"mTurnTableProperty", "TurnTable"}};
      // The second column serves both as the property to look up and as the public name, so its
      // spelling has to match the property exactly. The first column is only output text.
      for (const auto& item : kCamera)
        if (hasKeys(item[1], nullptr)) entry(item[0], item[1]);
      if (anyXyz("BackgroundColor")) entry("mBackColorProperty", "BackgroundColor");
    } else if (type == 2) {
      const int kind = static_cast<KFbxMarker*>(attribute)->GetType();
      if (kind == eKFbxMarkerOptical && hasCurve("Occlusion")) entry("Occlusion", "Occlusion");
      if (kind == eKFbxMarkerIKEffector) {
        if (hasCurve("IK Reach Translation")) entry("IK Reach Translation", "IK Reach Translation");
        if (hasCurve("IK Reach Rotation")) entry("IK Reach Rotation", "IK Reach Rotation");
      }
    }
    // Custom properties have no separate internal name, so the same stripped name goes into both
    // lists. It is also the Name in the UserProperty blocks below, which have to use the same
    // stripping to match.
    for (KFbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p))
      if (p.HasFlag(eKFbxCustomMade)) out.WriteString(LegacyWriterStripTypeSuffix(p.GetName()));
    out.EndField();
  }
  for (KFbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p)) {
    if (!p.HasFlag(eKFbxCustomMade)) continue;
    out.BeginField("UserProperty");
    out.BeginBlock();
    out.WriteKStringField("Name", LegacyWriterStripTypeSuffix(p.GetName()));
    out.WriteStringField("Type", p.GetDataType().GetName());
    out.WriteKStringField("Label", p.GetLabel());
    LegacyWriterWriteUserValue(out, p);
    // An infinite limit is treated as no limit and left out, as is one that was not set. The
    // maximum below follows the same rule.
    if (p.HasMinLimit() && p.GetMinLimit() > -std::numeric_limits<double>::infinity())
      out.WriteDoubleField("Min", p.GetMinLimit());
    if (p.HasMaxLimit() && p.GetMaxLimit() < std::numeric_limits<double>::infinity())
      out.WriteDoubleField("Max", p.GetMaxLimit());
    out.EndBlock();
    out.EndField();
  }
}

void KFbxLegacyWriterImpl::WriteNodeAttribute(KFbxNode* node) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  // A node without an attribute is still given a body, so it is written as a null of the fixed
  // size 100.
  if (!attribute) {
    WriteNullBody(nullptr);
    return;
  }
  // With the "Model" option off, meshes, nurbs and patches are replaced by a plain null body,
  // which keeps the node and its place in the hierarchy but drops the geometry. The option is on
  // by default, and cameras, lights, markers and skeletons ignore it.
  const bool models = BoolOption("Model", true);
  switch (attribute->GetAttributeType()) {
    case 1: WriteNullBody(attribute); break;
    case 2: WriteMarkerBody(node); break;
    case 3: WriteSkeletonBody(attribute); break;
    case 4:
      if (models)
        WriteMeshBody(static_cast<KFbxMesh*>(attribute));
      else
        WriteNullBody(nullptr);
      break;
    case 5:
      if (models)
        WriteNurbBody(attribute);
      else
        WriteNullBody(nullptr);
      break;
    case 6:
      if (models)
        WritePatchBody(attribute);
      else
        WriteNullBody(nullptr);
      break;
    case 7: WriteCameraBody(static_cast<KFbxCamera*>(attribute), false); break;
    case 9: WriteCameraSwitcherBody(attribute); break;
    case 10: WriteLightBody(attribute); break;
    case 11:
      // This type is fully described by these two fields; it gets no Properties block.
      file->WriteStringField("Type", "Optical");
      file->WriteStringField("TypeFlags", "Marker");
      break;
    default:
      if (!models) WriteNullBody(nullptr);
      break;
  }
}

void KFbxLegacyWriterImpl::WriteModelDefaultChannels(KFbxNode* node) {
  KFbxScene* owner = static_cast<KFbxScene*>(node->GetScene());
  // The scene is needed as the owner of the temporary curve nodes, so a node outside a scene gets
  // no default channels, not even an empty Transform.
  if (!owner) return;
  KFbxFieldFile& out = *file;
  auto writeDefaults = [&](const KFbxProperty& property) {
    // A throwaway curve node is built from the property, stored to the file and destroyed again,
    // so the scene does not collect one for every property exported. Properties for which no curve
    // node can be created are skipped, and one without channels is destroyed without output.
    KFbxAnimCurveNode* temporary = KFbxAnimCurveNode::CreateTypedCurveNode(property, owner);
    if (!temporary) return;
    if (temporary->GetChannelsCount() > 0)
      if (KFCurveNode* view = temporary->GetKFCurveNode())
        view->FbxStore(out, true, true, true, "Channel", false, KeyVersion());
    // The view obtained above belongs to this node, so the storing has to be finished before this
    // point. The view is released first and the node deleted last.
    temporary->ReleaseKFCurveNode();
    temporary->Delete();
  };
  // The transform channels are grouped inside one Transform channel. Visibility and the
  // attribute's properties follow after that block is closed, at the level of the model itself.
  out.BeginField("Channel");
  out.WriteString("Transform");
  out.BeginBlock();
  writeDefaults(node->LclTranslation);
  writeDefaults(node->LclRotation);
  writeDefaults(node->LclScaling);
  out.EndBlock();
  out.EndField();
  writeDefaults(node->Visibility);
  if (KFbxNodeAttribute* attribute = node->GetNodeAttribute())
    for (KFbxProperty p = attribute->GetFirstProperty(); p.IsValid(); p = attribute->GetNextProperty(p))
      writeDefaults(p);
}

// ---- Attribute bodies ---------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteNullBody(KFbxNodeAttribute* null) {
  KFbxFieldFile& out = *file;
  out.WriteStringField("Type", "Null");
  out.WriteStringField("TypeFlags", "Null");
  out.BeginField("Properties");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  // A null pointer means a substitute body and gives 100. With a real attribute its own "Size" is
  // used, and an attribute lacking that property gives 0, not 100.
  out.WriteDoubleField("Size", null ? KFbxLegacyWriterDouble(null, "Size") : 100.0);
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteMarkerBody(KFbxNode* node) {
  auto* marker = static_cast<KFbxMarker*>(node->GetNodeAttribute());
  KFbxFieldFile& out = *file;
  // Only the Type text depends on the marker kind. An unlisted kind omits that field, but the rest
  // of the body is still written.
  switch (marker->GetType()) {
    case eKFbxMarkerStandard: out.WriteStringField("Type", "Marker"); break;
    case eKFbxMarkerOptical: out.WriteStringField("Type", "OpticalMarker"); break;
    case eKFbxMarkerIKEffector: out.WriteStringField("Type", "IKEffector"); break;
    case eKFbxMarkerFKEffector: out.WriteStringField("Type", "FKEffector"); break;
    default: break;
  }
  out.WriteStringField("TypeFlags", "Marker");
  double color[3];
  KFbxLegacyWriterDouble3(marker, "Color", color);
  // Clamped in place before first use, because the same numbers are written twice, in Properties
  // and as the defaults of the Color channel, and the two must agree.
  for (double& c : color)
    c = LegacyWriterClamp01(c);
  out.BeginField("Properties");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  out.WriteIntField("Look", KFbxLegacyWriterInt(marker, "Look"));
  out.WriteDoubleField("Size", KFbxLegacyWriterDouble(marker, "Size"));
  out.WriteDoublesField("Color", 3, color);
  out.WriteIntField("ShowLabel", KFbxLegacyWriterInt(marker, "ShowLabel"));
  out.EndBlock();
  out.EndField();
  if (marker->GetType() == eKFbxMarkerIKEffector) {
    if (!KFbxLegacyWriterHasCurve(node, "IK Reach Translation"))
      out.WriteDoubleField("IKReachTranslation", marker->GetDefaultIKReachTranslation());
    if (!KFbxLegacyWriterHasCurve(node, "IK Reach Rotation"))
      out.WriteDoubleField("IKReachRotation", marker->GetDefaultIKReachRotation());
  }
  out.BeginField("Channel");
  out.WriteString("Color");
  out.BeginBlock();
  // The colour components are named X, Y and Z, standing for red, green and blue in that order.
  // WriteAnimatedProperties looks for keys under the same channel names.
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    out.BeginField("Channel");
    out.WriteString(kAxes[i]);
    out.BeginBlock();
    out.WriteDoubleField("Default", color[i]);
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteSkeletonBody(KFbxNodeAttribute* attribute) {
  auto* skeleton = static_cast<KFbxSkeleton*>(attribute);
  KFbxFieldFile& out = *file;
  const int type = skeleton->GetSkeletonType();
  // An unknown skeleton type writes nothing at all, not even a Type field. Past this test the type
  // is 0 to 3, which lets the else branch below treat anything but 1 as a limb node.
  if (type < 0 || type > 3) return;
  const KFbxColor limb = skeleton->GetLimbNodeColor();
  const double color[3] = {LegacyWriterClamp01(limb.mRed), LegacyWriterClamp01(limb.mGreen),
                           LegacyWriterClamp01(limb.mBlue)};
  // Types 0 and 3 share the root form. Its TypeFlags field carries three strings, so it is built
  // by hand, while limbs use the single-string helper.
  if (type == 0 || type == 3) {
    out.WriteStringField("Type", "Root");
    out.BeginField("TypeFlags");
    out.WriteString("Null");
    out.WriteString("Skeleton");
    out.WriteString("Root");
    out.EndField();
  } else {
    out.WriteStringField("Type", type == 1 ? "Limb" : "LimbNode");
    out.WriteStringField("TypeFlags", "Skeleton");
    if (type == 1) out.WriteDoubleField("LimbLength", KFbxLegacyWriterDouble(skeleton, "LimbLength"));
  }
  out.BeginField("Properties");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  out.WriteDoubleField("Size", KFbxLegacyWriterDouble(skeleton, "Size"));
  // Colour is written for limbs and limb nodes only; the root form has just the version and size.
  if (type == 1 || type == 2) out.WriteDoublesField("Color", 3, color);
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteCameraSwitcherBody(KFbxNodeAttribute* attribute) {
  KFbxFieldFile& out = *file;
  // Written so that the legacy reader does not take the model for a mesh.
  out.WriteStringField("Type", "CameraSwitcher");
  out.WriteStringField("AnimationMode", "Global");
  out.WriteIntField("Version", 100);
  out.WriteStringField("Name", "Camera Switcher");
  out.WriteIntField("CameraId", static_cast<KFbxCameraSwitcher*>(attribute)->GetDefaultCameraIndex());
  out.WriteIntField("CameraName", 100);
}

// The fields come from the light's properties by name, and the two spellings can differ:
// "ConeAngle" is read from "Cone angle" with a space, and "CastLight" from "CastLightOnObject". A
// misspelt property name would not fail but quietly write 0.
void KFbxLegacyWriterImpl::WriteLightBody(KFbxNodeAttribute* light) {
  KFbxFieldFile& out = *file;
  out.WriteStringField("Type", "Light");
  out.WriteStringField("TypeFlags", "Light");
  out.WriteIntField("GeometryVersion", 123);
  out.WriteIntField("LightTypeVersion", 202);
  out.WriteIntField("LightType", KFbxLegacyWriterInt(light, "LightType"));
  out.WriteIntField("CastLight", KFbxLegacyWriterInt(light, "CastLightOnObject"));
  LegacyWriterWriteDouble3Field(out, "Color", light, "Color");
  out.WriteDoubleField("Intensity", KFbxLegacyWriterDouble(light, "Intensity"));
  out.WriteDoubleField("ConeAngle", KFbxLegacyWriterDouble(light, "Cone angle"));
  out.WriteDoubleField("Fog", KFbxLegacyWriterDouble(light, "Fog"));
}

void KFbxLegacyWriterImpl::WriteCameraBody(KFbxCamera* camera, bool withoutType) {
  KFbxFieldFile& out = *file;
  // The flag suppresses only this text field. The integer field further down that is also called
  // Type, holding the projection type, is written in either case.
  if (!withoutType) out.WriteStringField("Type", "Camera");
  out.WriteStringField("TypeFlags", "Camera");
  out.WriteIntField("Version", 220);
  // A camera that is not attached to a node gets an empty name, which avoids dereferencing a null
  // node.
  KFbxNode* node = camera->GetNode(0);
  out.WriteKStringField("Name", node ? node->GetNameWithPrefix() : KString());
  LegacyWriterWriteDouble3Field(out, "Position", camera, "Position");
  LegacyWriterWriteDouble3Field(out, "Up", camera, "UpVector");
  LegacyWriterWriteDouble3Field(out, "LookAt", camera, "InterestPosition");
  out.WriteDoubleField("Roll", KFbxLegacyWriterDouble(camera, "Roll"));
  out.WriteDoubleField("TurnTable", KFbxLegacyWriterDouble(camera, "TurnTable"));
  out.WriteIntField("Type", KFbxLegacyWriterInt(camera, "CameraProjectionType"));
  out.WriteStringField("FormatName", LegacyWriterCameraFormatName(camera->GetCameraFormat()));
  out.WriteIntField("AspectType", KFbxLegacyWriterInt(camera, "AspectRatioMode"));
  out.WriteDoubleField("AspectW", KFbxLegacyWriterDouble(camera, "AspectWidth"));
  out.WriteDoubleField("AspectH", KFbxLegacyWriterDouble(camera, "AspectHeight"));
  out.WriteDoubleField("PixelRatio", KFbxLegacyWriterDouble(camera, "PixelAspectRatio"));
  out.WriteDoubleField("NearPlane", KFbxLegacyWriterDouble(camera, "NearPlane"));
  out.WriteDoubleField("FarPlane", KFbxLegacyWriterDouble(camera, "FarPlane"));
  out.WriteIntField("CameraLock", KFbxLegacyWriterInt(camera, "LockMode"));
  out.WriteStringField("ApertureFormat", KFbxApertureFormatName(camera->GetApertureFormat()));
  out.WriteIntField("ApertureMode", KFbxLegacyWriterInt(camera, "ApertureMode"));
  const double aperture[2] = {KFbxLegacyWriterDouble(camera, "FilmWidth"),
                              KFbxLegacyWriterDouble(camera, "FilmHeight")};
  out.WriteDoublesField("CameraAperture", 2, aperture);
  out.WriteDoubleField("SqueezeRatio", KFbxLegacyWriterDouble(camera, "FilmSqueezeRatio"));
  out.WriteDoubleField("FocalLength", KFbxLegacyWriterDouble(camera, "FocalLength"));
  // The field called Aperture holds the FieldOfView property, the same pairing as
  // mApertureProperty in the animated lists. The film size goes to CameraAperture instead.
  out.WriteDoubleField("Aperture", KFbxLegacyWriterDouble(camera, "FieldOfView"));
  out.WriteDoubleField("FieldOfViewXProperty", KFbxLegacyWriterDouble(camera, "FieldOfViewX"));
  out.WriteDoubleField("FieldOfViewYProperty", KFbxLegacyWriterDouble(camera, "FieldOfViewY"));
  out.WriteDoubleField("OpticalCenterXProperty", KFbxLegacyWriterDouble(camera, "OpticalCenterX"));
  out.WriteDoubleField("OpticalCenterYProperty", KFbxLegacyWriterDouble(camera, "OpticalCenterY"));
  // Tests for null before looking at the first character; a camera without a background medium has
  // no Media field.
  if (const char* media = camera->GetBackgroundMediaName(); media && *media) out.WriteStringField("Media", media);
  out.WriteIntField("ViewFrustumPlane", KFbxLegacyWriterInt(camera, "ViewFrustumBackPlaneMode"));
  out.WriteIntField("ForegroundTransparent", KFbxLegacyWriterInt(camera, "ShowFrontplate"));
  out.WriteDoubleField("BackgroundTreshold", KFbxLegacyWriterDouble(camera, "BackgroundAlphaTreshold"));
  // Packs four flags into one number: crop 8, keep ratio 4, centre 2, fit image 1. Keep ratio and
  // centre together give 6. The weights are part of the file format and must not be renumbered.
  const int displayMode = (camera->GetCrop() ? 8 : 0) + (camera->GetKeepRatio() ? 4 : 0) +
                          (camera->GetCenter() ? 2 : 0) + (camera->GetFitImage() ? 1 : 0);
  out.WriteIntField("DisplayMode", displayMode);
  out.WriteDoubleField("ViewFrustumPlaneDistance", KFbxLegacyWriterDouble(camera, "BackPlaneDistance"));
  out.WriteIntField("ViewFrustumPlaneDistanceMode", KFbxLegacyWriterInt(camera, "BackPlaneDistanceMode"));
  // The first column is the field name, the second the property it is read from. They differ in
  // the first two rows, so the order within a pair matters.
  static const char* const kTruths[][2] = {{"ViewLookAt", "ViewCameraToLookAt"},
                                           {"ViewFrustum", "ViewFrustumNearFarPlane"},
                                           {"ShowGrid", "ShowGrid"},
                                           {"ShowAzimut", "ShowAzimut"},
                                           {"ShowName", "ShowName"},
                                           {"ShowInfoOnMoving", "ShowInfoOnMoving"},
                                           {"ShowTimeCode", "ShowTimeCode"},
                                           {"DisplaySafeArea", "DisplaySafeArea"}};
  for (const auto& item : kTruths)
    out.WriteIntField(item[0], KFbxLegacyWriterInt(camera, item[1]) != 0 ? 1 : 0);
  out.WriteIntField("SafeAreaStyle", KFbxLegacyWriterInt(camera, "SafeAreaDisplayStyle"));
  out.WriteIntField("DisplaySafeAreaOnRender", KFbxLegacyWriterInt(camera, "DisplaySafeAreaOnRender") != 0 ? 1 : 0);
  out.WriteIntField("ShowAudio", KFbxLegacyWriterInt(camera, "ShowAudio") != 0 ? 1 : 0);
  LegacyWriterWriteDouble3Field(out, "BackGroundColor", camera, "BackgroundColor");
  LegacyWriterWriteDouble3Field(out, "AudioColor", camera, "AudioColor");
  out.WriteIntField("UseFrameColor", KFbxLegacyWriterInt(camera, "UseFrameColor") != 0 ? 1 : 0);
  LegacyWriterWriteDouble3Field(out, "FrameColor", camera, "FrameColor");
  out.BeginField("CameraAndLens");
  out.BeginBlock();
  // The values in this field have no names and are told apart by position: switch, source, angle,
  // distance. The same holds for the two fields after it, so inserting or reordering a write
  // shifts the meaning of those that follow.
  out.BeginField("DepthOfField");
  out.WriteInt(KFbxLegacyWriterInt(camera, "UseDepthOfField") != 0 ? 1 : 0);
  out.WriteInt(KFbxLegacyWriterInt(camera, "FocusSource"));
  out.WriteDouble(KFbxLegacyWriterDouble(camera, "FocusAngle"));
  out.WriteDouble(KFbxLegacyWriterDouble(camera, "FocusDistance"));
  out.EndField();
  out.BeginField("Antialiasing");
  out.WriteInt(KFbxLegacyWriterInt(camera, "UseAntialiasing") != 0 ? 1 : 0);
  out.WriteInt(KFbxLegacyWriterInt(camera, "AntialiasingMethod"));
  out.WriteDouble(KFbxLegacyWriterDouble(camera, "AntialiasingIntensity"));
  out.EndField();
  out.BeginField("OverSampling");
  out.WriteInt(KFbxLegacyWriterInt(camera, "FrameSamplingCount"));
  out.WriteInt(KFbxLegacyWriterInt(camera, "FrameSamplingType"));
  out.WriteInt(KFbxLegacyWriterInt(camera, "UseAccumulationBuffer") != 0 ? 1 : 0);
  out.EndField();
  // The property's own value, as the legacy reader reads it back.
  out.WriteIntField("UseOverSamplingTime", KFbxLegacyWriterInt(camera, "UseRealTimeDOFAndAA") != 0 ? 1 : 0);
  out.EndBlock();
  out.EndField();
}
