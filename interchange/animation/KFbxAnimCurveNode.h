#pragma once
// KFbxAnimCurveNode: binds animation curves to one animatable property within
// one animation layer. Its channels are the children of its compound property
// "d", in creation order; a channel keeps a static value and is driven by the
// first KFbxAnimCurve connected to it as a source. A curve node is a source of
// its scene, of its layer and of the animated property. Child curve nodes are
// the curve-node sources of its root property.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTimeInterval.h"

#include <cstdint>
#include <vector>

class KFbxAnimCurve;
class KFbxAnimStack;

class KFbxAnimCurveNode : public KFbxObject {
public:
  enum EKind { eGeneric = 0, eTranslation = 1, eEulerRotation = 2, eScaling = 3, eQuaternionRotation = 4 };

  static KFbxClassHandle ClassId();
  static KFbxAnimCurveNode* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the node becomes a source of the container.
  static KFbxAnimCurveNode* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  void Destroy(bool recursive, bool dependents) override;
  // From a node of the same class: names, the fixed channel count, the "d"
  // value and the quaternion mode (not the kind).
  void Copy(const KFbxObject& other) override;
  bool ConstructProperties(bool firstOfClass) override;

  // A node in container named for the property ("T", "R", "S"...) with one
  // channel per value component holding the property's values; null for a
  // null container or an invalid property.
  static KFbxAnimCurveNode* CreateTypedCurveNode(const KFbxProperty& property, KFbxObject* container);
  // "Lcl Translation" -> "T", "Lcl Rotation" -> "R", "Lcl Scaling" -> "S";
  // other names unchanged; null gives "".
  static KString GetNodeNameForProperty(const char* propertyName);

  // Channels.
  unsigned GetChannelsCount() const;
  // 0 for a null or empty name; else the first channel of that name, or -1.
  int GetChannelIndex(const char* name) const;
  // "" out of range.
  KString GetChannelName(int index) const;
  // A null name gives the first channel, an empty name an invalid handle.
  KFbxProperty GetChannel(const char* name) const;
  KFbxProperty GetChannel(int index) const;
  float GetChannelValue(const char* name, float defaultValue) const;
  float GetChannelValue(int index, float defaultValue) const;
  double GetChannelValue(int index, double defaultValue) const;
  // Nothing when the channel does not exist.
  void SetChannelValue(int index, double value);
  // The channel's value as an int, the default without the channel; set from
  // an int (nothing without the channel).
  int GetChannelValueInt(int index, int defaultValue) const;
  void SetChannelValueInt(int index, int value);
  // The channel's default value (written as Number, nothing without the channel).
  void SetChannelDefault(int channel, double value) { SetChannelValue(channel, value); }
  // Destroys the channels beyond the ones CreateTypedCurveNode made; false.
  bool ResetChannels();
  uint8_t GetFixedChannelCount() const { return mFixedChannelCount; }

  // Curves on channels. asFirst puts the curve before the channel's other
  // sources, so that it drives the channel.
  bool ConnectToChannel(KFbxAnimCurve* curve, int channelIndex, bool asFirst = false);
  bool ConnectToChannel(KFbxAnimCurve* curve, const char* channelName, bool asFirst = false);
  bool DisconnectFromChannel(KFbxAnimCurve* curve, int channelIndex);
  // On the node FindNode(nodeName) finds (this node when none).
  int GetCurveCount(int channelIndex, const char* nodeName = nullptr) const;
  KFbxAnimCurve* GetCurve(int channelIndex, int curveIndex = 0, const char* nodeName = nullptr) const;
  // A new curve in this node's scene, connected to the channel of the node
  // FindNode(nodeName) finds, its default value the channel's value; null
  // for an empty node name, an unknown node or channel, or without a scene.
  KFbxAnimCurve* CreateCurve(const char* nodeName, const char* channelName);
  KFbxAnimCurve* CreateCurve(const char* nodeName, int channelIndex);
  static void SetCurveDefaultValue(KFbxAnimCurve* curve, float value);

  // Child curve nodes. FindNode: null for an empty (mapped) name; this node
  // when the mapped name begins with its own; else FindChildByName.
  KFbxAnimCurveNode* FindNode(const char* name);
  // The node or the first child curve node, depth first, whose mapped name
  // equals the mapped name; null when none.
  static KFbxAnimCurveNode* FindChildByName(KFbxAnimCurveNode* node, const char* name);
  int GetChildCount() const;
  KFbxAnimCurveNode* GetChild(int index) const;
  // Child curve nodes only: no curve on the root and no channel.
  bool IsComposite() const;

  // Queries.
  bool IsAnimated(bool recursive = false) const;
  // Widens span by the key span of every curve with two keys or more (of
  // the children too); true when any widened it.
  bool GetAnimationInterval(KTimeInterval& span) const;
  bool GetAnimationInterval(KTime& start, KTime& stop) const;
  // One double per channel; nothing for null values.
  void Evaluate(double* values, KTime time);
  // Writes each channel's first curve's default value into the channel;
  // answers the channel count.
  unsigned UpdateChannelsFromCurves();
  void SetKindFromDataType(const KFbxProperty& property);
  int GetKind() const { return mKind; }
  // False above 4 (the mode stays).
  bool SetQuaternionInterpolation(unsigned short mode);
  unsigned short GetQuaternionInterpolation() const { return mQuaternionInterpolation; }

  // The legacy channel tree view, rebuilt from the current connections on
  // every call (with noCreate and no view: null). Connected curves' KFCurves
  // are shared with the view; channels without a curve get one of the view's
  // own. The view stays this object's.
  KFCurveNode* GetKFCurveNode(bool noCreate = false);
  // Takes the shared curves off the view, then clears it (its own curves go).
  void ReleaseKFCurveNode();
  void DestroyKFCurveNode();
  // Releasing the view keeps the channel's curve from now on (channels that
  // existed when the view was built; others change nothing).
  void ClearOwnedCurveFlag(int channel);

  // Scans (the array is emptied first).
  static void GetCurvesOfStack(KFbxAnimStack* stack, KPtrArray<KFbxAnimCurve*>& curves);
  static void GetCurvesOfObject(KFbxObject* object, KFbxAnimStack* stack, KPtrArray<KFbxAnimCurve*>& curves);

  KFbxAnimCurveNode(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
  ~KFbxAnimCurveNode() override;

private:
  // Takes every curve the view did not create off its nodes.
  void DetachSharedCurves();
  // The channel's first source when it is a KFbxAnimCurve.
  static KFbxAnimCurve* DrivingCurve(const KFbxProperty& channel);
  void AppendCurves(KPtrArray<KFbxAnimCurve*>& curves);
  void FreeEvalHints();

  uint8_t mFixedChannelCount = 0;
  KFbxProperty mChannels;  // "d"
  int32_t mKind = eGeneric;
  unsigned short mQuaternionInterpolation = 0;
  int32_t* mEvalKeyHints = nullptr;
  int32_t mEvalKeyHintCount = 0;
  KFCurveNode* mKFCurveNode = nullptr;
  // One byte per channel of the view: 1 when the view made the curve.
  std::vector<uint8_t> mOwnedCurveFlags;
};
