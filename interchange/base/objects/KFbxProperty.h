#pragma once
// KFbxProperty: the copyable handle of one property record {page, id}. It
// creates and finds properties, walks the property tree, reads and writes
// values (asking the owner object first and telling it after), and connects
// properties and objects with the two-sided notification protocol. Every
// operation on an invalid handle answers the neutral value (false, 0, -1, "",
// an invalid handle) and changes nothing. Copying and destroying a handle never
// touch the page.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyRef.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>

class KFbxObject;
class KFbxClassHandle;
class KFbxConnectionFilter;
class KFbxMatchCriterion;
class KFbxAnimLayer;
class KFbxAnimCurveNode;
class KFbxAnimCurve;
class KFbxAnimCurveKFCurve;

class KFbxProperty {
public:
  KFbxProperty() = default;
  explicit KFbxProperty(const KFbxPropertyRef& ref) : mRef(ref) {}
  KFbxProperty(KFbxPropertyStore* page, int id) : mRef{page, id} {}
  // A new child of parent with that name and data type (no duplicate check).
  KFbxProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type, const char* label);
  KFbxProperty(const KFbxProperty&) = default;
  KFbxProperty& operator=(const KFbxProperty&) = default;

  bool IsValid() const { return mRef.IsValid(); }
  bool operator==(const KFbxProperty& other) const { return mRef == other.mRef; }
  bool operator!=(const KFbxProperty& other) const { return mRef != other.mRef; }
  const KFbxPropertyRef& GetRef() const { return mRef; }
  bool IsRoot() const { return IsValid() && mRef.id == 0; }

  // Creation (findExisting: an existing child of that name, whatever its type).
  static KFbxProperty Create(const KFbxProperty& parent, const KFbxDataType& type, const char* name,
                             const char* label = "", bool findExisting = true, bool* wasFound = nullptr);
  static KFbxProperty CreateOnObject(KFbxObject* object, const KFbxDataType& type, const char* name,
                                     const char* label = "", bool findExisting = true, bool* wasFound = nullptr);
  // Name, type, label, min/max limits, the seven flags and the enumeration
  // texts of the template (not its value).
  static KFbxProperty CreateLike(const KFbxProperty& parent, const KFbxProperty& templ, bool findExisting = true);
  static KFbxProperty CreateLikeOnObject(KFbxObject* object, const KFbxProperty& templ, bool findExisting = true);
  KFbxObject* GetOwnerObject() const;

  // Tree.
  KFbxProperty GetParent() const;
  KFbxProperty GetChild() const;
  KFbxProperty GetSibling() const;
  KFbxProperty FindChild(const char* name, bool caseSensitive = true) const;
  // Components separated by "|".
  KFbxProperty FindHierarchical(const char* path, bool caseSensitive = true) const;
  // The name index of the property's page: lookups by name use it until it ends.
  void BeginNameIndex() const { mRef.BeginNameIndex(); }
  void EndNameIndex() const { mRef.EndNameIndex(); }
  KString GetHierarchicalName() const;
  // Disconnects everything and removes the record.
  void Destroy();
  void DestroyRecursive();
  void DestroyChildren();

  // Names and type. The root property answers its owner object's name.
  KString GetName() const;
  KString GetLabel(bool nameWhenEmpty = false) const;
  void SetLabel(const KString& label);
  KFbxDataType GetDataType() const;
  int GetTypeCode() const { return mRef.GetTypeCode(); }

  // Flags.
  bool ModifyFlag(uint32_t mask, bool on);
  bool HasFlag(uint32_t mask) const;
  bool IsFlagInherited(uint32_t mask) const;
  // From the nearest page holding the record's flags upwards: true when the
  // record's own page overrides bits of mask, or at least two pages of the
  // chain do.
  bool IsFlagOverridden(uint32_t mask) const;
  bool SetFlagInherited(uint32_t mask, bool inherited);

  // Enumeration texts (only for type code 17).
  int AddEnumValue(const char* text);
  void InsertEnumValue(int index, const char* text);
  void SetEnumValue(int index, const char* text);
  void RemoveEnumValue(int index);
  int GetEnumCount() const;
  const char* GetEnumValue(int index) const;

  // Limits (0 minimum, 2 maximum), stored as "Number".
  bool HasMinLimit() const { return mRef.HasLimit(0); }
  bool HasMaxLimit() const { return mRef.HasLimit(2); }
  double GetMinLimit() const;
  double GetMaxLimit() const;
  bool SetMinLimit(double value);
  bool SetMaxLimit(double value);
  bool SetLimits(double minimum, double maximum) { return SetMinLimit(minimum) && SetMaxLimit(maximum); }

  void SetClientData(void* data) { mRef.SetClientData(data); }
  void* GetClientData() const { return mRef.GetClientData(); }
  void SetClientTag(int32_t tag) { mRef.SetClientTag(tag); }
  int32_t GetClientTag() const { return mRef.GetClientTag(); }

  // Values: the owner is told with codes 0 (before a write, may refuse), 1
  // (after a write) and 2 (before a read, may refuse).
  bool SetValue(const void* value, int code, bool check = true);
  bool GetValue(void* value, int code) const;
  // Typed reads starting from the zero value of the type.
  template <typename T> T Get(int code) const {
    T value{};
    GetValue(&value, code);
    return value;
  }
  int8_t GetByte() const { return Get<int8_t>(eKFbxByte); }
  uint8_t GetUByte() const { return Get<uint8_t>(eKFbxUByte); }
  int16_t GetShort() const { return Get<int16_t>(eKFbxShort); }
  uint16_t GetUShort() const { return Get<uint16_t>(eKFbxUShort); }
  uint32_t GetUInt() const { return Get<uint32_t>(eKFbxUInteger); }
  int64_t GetLongLong() const { return Get<int64_t>(eKFbxLongLong); }
  uint64_t GetULongLong() const { return Get<uint64_t>(eKFbxULongLong); }
  // The 16-bit half-precision word.
  uint16_t GetHalfFloat() const { return Get<uint16_t>(eKFbxHalfFloat); }
  bool GetBool() const { return Get<bool>(eKFbxBool); }
  // Also the index of an enumeration.
  int32_t GetInt() const { return Get<int32_t>(eKFbxInteger); }
  float GetFloat() const { return Get<float>(eKFbxFloat); }
  double GetDouble() const { return Get<double>(eKFbxNumber); }
  KFbxVector2 GetDouble2() const { return Get<KFbxVector2>(eKFbxVector2); }
  KFbxVector3 GetDouble3() const { return Get<KFbxVector3>(eKFbxVector); }
  KFbxVector4 GetDouble4() const { return Get<KFbxVector4>(eKFbxVector4); }
  // The identity when the value cannot be read as a matrix.
  KFbxMat44 GetMatrix() const { return Get<KFbxMat44>(eKFbxMatrix); }
  KString GetString() const { return Get<KString>(eKFbxString); }
  KTime GetTime() const { return Get<KTime>(eKFbxTime); }
  KFbxBlobValue GetBlob() const { return Get<KFbxBlobValue>(eKFbxBlob); }
  KFbxDistance GetDistance() const { return Get<KFbxDistance>(eKFbxDistance); }
  KFbxDateTime GetDateTime() const { return Get<KFbxDateTime>(eKFbxDateTime); }
  bool IsValueInherited() const;
  // False exactly when the value comes from the page that first defined it.
  bool IsValueNotFromOrigin() const;
  bool IsValueDefault() const;
  // 0: a value of the record's own; 1: inherit when a page above has one.
  bool SetValueInheritance(int mode);
  bool CompareValue(const KFbxProperty& other) const;
  bool CopyValue(const KFbxProperty& from);

  // Property connections (this is the destination of Src forms).
  bool ConnectSrcProperty(const KFbxProperty& source, int type = 0);
  bool ConnectDstProperty(const KFbxProperty& destination, int type = 0);
  bool DisconnectSrcProperty(const KFbxProperty& source);
  bool DisconnectDstProperty(const KFbxProperty& destination);
  bool IsConnectedSrcProperty(const KFbxProperty& property) const;
  bool IsConnectedDstProperty(const KFbxProperty& property) const;
  int GetSrcPropertyCount(KFbxConnectionFilter* filter = nullptr) const;
  KFbxProperty GetSrcProperty(KFbxConnectionFilter* filter, int index) const;
  KFbxProperty FindSrcProperty(KFbxConnectionFilter* filter, const char* name, int startIndex = 0) const;
  int GetDstPropertyCount(KFbxConnectionFilter* filter = nullptr) const;
  KFbxProperty GetDstProperty(KFbxConnectionFilter* filter, int index) const;
  KFbxProperty FindDstProperty(KFbxConnectionFilter* filter, const char* name, int startIndex = 0) const;
  // Connected plain properties (never an object's root property).
  int CountSrcPlainProperties() const;
  KFbxProperty GetSrcPlainProperty(int index) const;
  KFbxProperty FindSrcPlainProperty(const char* name, int startIndex = 0) const;
  int CountDstPlainProperties() const;
  KFbxProperty GetDstPlainProperty(int index) const;
  KFbxProperty FindDstPlainProperty(const char* name, int startIndex = 0) const;
  bool DisconnectAllSrcProperty(KFbxConnectionFilter* filter = nullptr);
  bool DisconnectAllDstProperty(KFbxConnectionFilter* filter = nullptr);
  void DropFilterCache();

  // Object connections (an object stands for its root property).
  bool ConnectSourceObject(KFbxObject* object, int type = 0);
  bool ConnectDestinationObject(KFbxObject* object, int type = 0);
  bool DisconnectSourceObject(KFbxObject* object);
  bool DisconnectDestinationObject(KFbxObject* object);
  bool IsConnectedToObject(const KFbxObject* object) const;
  bool IsConnectedDstObject(const KFbxObject* object) const;
  // Sources and destinations of a class (null: every object), optionally
  // also passing criteria; in connection order.
  int CountSourceObjects(const KFbxClassHandle* classId = nullptr, KFbxMatchCriterion* criteria = nullptr) const;
  KFbxObject* GetSourceObject(const KFbxClassHandle* classId, int index, KFbxMatchCriterion* criteria = nullptr) const;
  KFbxObject* GetSourceObject(int index) const { return GetSourceObject(nullptr, index); }
  KFbxObject* FindSourceObjectByName(const KFbxClassHandle* classId, const char* name, int startIndex = 0) const;
  bool DisconnectAllSrcObject(const KFbxClassHandle* classId = nullptr);
  int CountDestinationObjects(const KFbxClassHandle* classId = nullptr, KFbxMatchCriterion* criteria = nullptr) const;
  KFbxObject* GetDestinationObject(const KFbxClassHandle* classId, int index,
                                   KFbxMatchCriterion* criteria = nullptr) const;
  KFbxObject* GetDestinationObject(int index) const { return GetDestinationObject(nullptr, index); }
  KFbxObject* FindDestinationObjectByName(const KFbxClassHandle* classId, const char* name, int startIndex = 0) const;
  bool DisconnectAllDstObject(const KFbxClassHandle* classId = nullptr);

  // The connection protocol: normalises the type, asks both owners (source
  // first), tells them before and after. direction 0: started on the
  // destination, 1: on the source.
  static bool Connect(const KFbxProperty& source, const KFbxProperty& destination, int type, int direction);
  static bool Disconnect(const KFbxProperty& source, const KFbxProperty& destination, int direction);
  static int NormaliseConnectionType(int type);

  // Animation, through the hooks the animation library installs (null
  // without them). The layer's factory makes the curve node (null unless
  // the property has flag 0x01 and the layer a scene).
  KFbxAnimCurveNode* CreateCurveNode(KFbxAnimLayer* layer);
  // The first curve-node source that the layer holds; otherwise a new one
  // when create is set.
  KFbxAnimCurveNode* GetCurveNode(KFbxAnimLayer* layer, bool create = false);
  // GetCurveNode in the owner's scene's stack of that name (the first stack
  // for a null or empty name), on the owner itself when it is a layer, else
  // on the stack's first layer.
  KFbxAnimCurveNode* GetCurveNodeOfStack(const char* stackName = nullptr, bool create = false);
  // The first curve of channel channelName of the layer's curve node named
  // curveNodeName (or its child curve node of that name); with create, the
  // missing curve node and curve are made. Null without flag 0x01 or for an
  // empty curve-node name.
  KFbxAnimCurve* GetAnimCurve(KFbxAnimLayer* layer, const char* curveNodeName, const char* channelName,
                              bool create = false);
  // GetAnimCurve of the property's curve node (named by
  // KFbxAnimCurveNode::GetNodeNameForProperty) and the channel,
  // answered only when it is a KFbxAnimCurveKFCurve (defined by the
  // animation library, KFbxSceneScaleCompensation.cpp).
  KFbxAnimCurveKFCurve* GetChannelCurve(KFbxAnimLayer* layer, const char* channelName, bool create = false);

private:
  bool DisconnectAllObjects(bool sources, const KFbxClassHandle* classId);
  KFbxProperty FindConnected(bool sources, KFbxConnectionFilter* filter, const char* name, int startIndex) const;

  KFbxPropertyRef mRef;
};

// The animation operations the property handle needs; installed by the
// animation library, which lies above this one.
struct KFbxPropertyAnimationHooks {
  // The object as a curve node or a layer; null when it is not one.
  KFbxAnimCurveNode* (*asCurveNode)(KFbxObject* object);
  KFbxAnimLayer* (*asLayer)(KFbxObject* object);
  bool (*layerContains)(KFbxAnimLayer* layer, KFbxObject* object);
  KFbxAnimCurveNode* (*createCurveNode)(KFbxAnimLayer* layer, const KFbxProperty& property);
  // The node itself or its child curve node with that (mapped) name; null when none.
  KFbxAnimCurveNode* (*findChildCurveNode)(KFbxAnimCurveNode* node, const char* name);
  int (*channelIndex)(KFbxAnimCurveNode* node, const char* channelName);
  // The first curve of a channel of the node found by curveNodeName.
  KFbxAnimCurve* (*channelCurve)(KFbxAnimCurveNode* node, int channel, const char* curveNodeName);
  KFbxAnimCurve* (*createCurve)(KFbxAnimCurveNode* node, const char* curveNodeName, const char* channelName);
};
// The hooks are copied; null removes them. An animation operation of a
// property handle used without them reports the missing hooks once
// (KFbxReportMissingHook) and answers null.
void KFbxSetPropertyAnimationHooks(const KFbxPropertyAnimationHooks* hooks);
bool KFbxHasPropertyAnimationHooks();

// The record handed to KFbxObject::ConnectNotify.
struct KFbxConnectNotice {
  enum EKind {
    eRequest = 0,
    eConnecting = 1,
    eConnected = 2,
    eDisconnectRequest = 3,
    eDisconnecting = 4,
    eDisconnected = 5
  };
  int32_t kind;
  int32_t direction;
  const KFbxProperty* source;
  const KFbxProperty* destination;
};
