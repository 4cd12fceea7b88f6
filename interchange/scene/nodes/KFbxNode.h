#pragma once
// KFbxNode: one element of a scene's transform hierarchy. A node holds its
// local transform in properties (see KFbxNodeProperties.cpp for the table)
// and privately in two pivot sets with a transform cache; it is linked to its
// children, attributes and materials only by connections: each of them is a
// source of the node's root property. The parent is the first destination of
// class KFbxNode. Destroying a node never destroys its children (they lose
// their parent) and returns nothing it owns through connections.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/nodes/KFbxPivotSet.h"

#include <cstdint>

class KFbxNodeAttribute;

// Widens span by the key range of the property's curve node in the layer and
// answers true when the property is animated there. Installed by the
// animation library (KFbxSetNodeAnimationIntervalHook); without it a node's
// animation interval reports the missing hook and answers false.
using KFbxNodeAnimationIntervalHook = bool (*)(const KFbxProperty& property, KFbxObject* layer, KTimeInterval& span);
void KFbxSetNodeAnimationIntervalHook(KFbxNodeAnimationIntervalHook hook);

// A character (or its control set) that refers to a node.
struct KFbxCharacterLink {
  enum EKind { eCharacterLink = 0, eControlSetLink = 1, eControlSetEffector = 2, eControlSetEffectorAux = 3 };
  KFbxObject* character = nullptr;
  int32_t kind = 0;
  int32_t index = 0;
  int32_t subIndex = 0;
};

// Back-reference hooks that the character and pose classes install: when a
// node is destroyed, the first clears the node pointer of the slot a
// character link names (the link record itself stays); the second removes
// the node from every pose that lists it. Null removes a hook; without one
// nothing is cleared (no such objects exist then).
using KFbxCharacterSlotClearHook = void (*)(const KFbxCharacterLink& link);
using KFbxPoseRemovalHook = void (*)(KFbxNode* node);
void KFbxSetCharacterSlotClearHook(KFbxCharacterSlotClearHook hook);
void KFbxSetPoseRemovalHook(KFbxPoseRemovalHook hook);

class KFbxNode : public KFbxObject {
public:
  enum EError { eIndexOutOfRange = 0, eAttributeNotConnected = 1, eErrorCount = 2 };
  enum EPivotSet { eSourceSet = 0, eDestinationSet = 1 };
  enum EPivotState { ePivotActive = 0, ePivotReference = 1 };
  enum EShadingMode { eHardShading, eWireFrame, eFlatShading, eLightShading, eTextureShading, eLightTextureShading };
  enum ECullingType { eCullingOff = 0, eCullingOnCCW = 1, eCullingOnCW = 2 };

  static KFbxClassHandle ClassId();
  static KFbxNode* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the node becomes a source of the container.
  static KFbxNode* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Content destruction: the object's, then the private record.
  void Destroy(bool recursive, bool dependents) override;
  // Mode 1 adds the parent's hierarchical count (so it covers every ancestor).
  int GetRevision(int mode = 0) const override;
  // CopyNodeData with attribute cloning, for a node source only.
  void Copy(const KFbxObject& other) override;
  // The default attribute's, else "Null".
  const char* GetTypeName() const override;
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  // KFbxObject::Construct; without a clone source also resets both pivot
  // sets and sets "Visibility" 1.0; always shading mode 3.
  bool Construct(const KFbxObject* from) override;

  // Hierarchy.
  // Moves the node here from any former parent; false for null, for this
  // node and for its ancestors (no cycles).
  bool AddChild(KFbxNode* node);
  // Disconnects it from this node; answers the node.
  KFbxNode* RemoveChild(KFbxNode* node);
  KFbxNode* GetParent() const;
  KFbxNode* GetChild(int index) const;
  int CountChildren(bool recursive = false) const;
  int GetChildCount(bool recursive = false) const { return CountChildren(recursive); }
  // Depth-first pre-order over the descendants; initialName compares the
  // initial names instead of the current ones.
  KFbxNode* FindChild(const char* name, bool recursive = true, bool initialName = false) const;

  // Node attributes (sources of class KFbxNodeAttribute); the default one is
  // at "DefaultAttributeIndex".
  // Makes the attribute the only one: the other attributes are destroyed
  // (those another node still uses are only disconnected), except the former
  // default, which is disconnected and answered (the caller owns it). An
  // attribute already attached only becomes the default (answers null).
  KFbxNodeAttribute* SetNodeAttribute(KFbxNodeAttribute* attribute);
  bool AddNodeAttribute(KFbxNodeAttribute* attribute);
  KFbxNodeAttribute* RemoveNodeAttribute(KFbxNodeAttribute* attribute);
  // Disconnects (does not destroy) the attribute at the index.
  KFbxNodeAttribute* RemoveNodeAttributeByIndex(int index);
  KFbxNodeAttribute* GetNodeAttribute() const;
  KFbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
  // Last to first; -1 with error 1 for null or an attribute not attached.
  int GetNodeAttributeIndex(const KFbxNodeAttribute* attribute) const;
  int GetNodeAttributeCount() const;
  // False with error 0 outside [0, count).
  bool SetDefaultNodeAttributeIndex(int index);
  int GetDefaultNodeAttributeIndex() const;

  // Typed attribute getters: the attribute whose type code and class match.
  // "Default" getters look at the default attribute only; the others also
  // search the attached attributes (see GetAttributeOfType).
  KFbxNodeAttribute* GetNull() const;
  KFbxNodeAttribute* GetMarker() const;
  KFbxNodeAttribute* GetSkeleton() const;
  KFbxNodeAttribute* GetGeometry() const;
  KFbxNodeAttribute* GetMesh() const;
  KFbxNodeAttribute* GetNurb() const;
  KFbxNodeAttribute* GetPatch() const;
  KFbxNodeAttribute* GetCamera() const;
  KFbxNodeAttribute* GetCameraStereo() const;
  KFbxNodeAttribute* GetCameraSwitcher() const;
  KFbxNodeAttribute* GetLight() const;
  KFbxNodeAttribute* GetOpticalReference() const;
  KFbxNodeAttribute* GetNurbsCurve() const;
  KFbxNodeAttribute* GetTrimNurbsSurface() const;
  KFbxNodeAttribute* GetNurbsSurface() const;
  KFbxNodeAttribute* GetLodGroup() const;
  KFbxNodeAttribute* GetSubdiv() const;
  KFbxNodeAttribute* GetCachedEffect() const;
  KFbxNodeAttribute* GetLine() const;

  // Materials (sources of class KFbxSurfaceMaterial).
  // Index of the new material; -1 when null or already connected.
  int AddMaterial(KFbxObject* material);
  int GetMaterialCount() const;
  KFbxObject* GetMaterial(int index) const;
  int GetMaterialIndex(const char* name) const;
  void RemoveAllMaterials();

  // Look-at targets ("LookAtProperty", "UpVectorProperty"): the setters
  // disconnect every former target, then connect the object (null: only
  // disconnect, answering that result).
  bool SetLookAtTarget(KFbxObject* object) { return SetTarget(LookAtProperty, object); }
  KFbxNode* GetLookAtTarget() const { return GetTarget(LookAtProperty); }
  bool SetUpVectorTarget(KFbxObject* object) { return SetTarget(UpVectorProperty, object); }
  KFbxNode* GetUpVectorTarget() const { return GetTarget(UpVectorProperty); }
  void SetPostTargetRotation(const KFbxVector4& rotation);
  KFbxVector4 GetPostTargetRotation() const;
  void SetUpTargetRotation(const KFbxVector4& rotation);
  KFbxVector4 GetUpTargetRotation() const;

  // "Visibility".
  void SetVisibility(bool visible) { SetVisibilityValue(visible ? 1.0 : 0.0); }
  void SetVisibilityValue(double value);
  bool GetVisibility() const { return Visibility.IsValid() && GetVisibilityValue() != 0.0; }
  double GetVisibilityValue() const;

  // Plain state of the private record.
  void SetShadingMode(int mode);
  int GetShadingMode() const;
  void SetMultiLayer(bool multiLayer);
  bool GetMultiLayer() const;
  void SetMultiTake(int multiTake);
  int GetMultiTake() const;
  void SetCullingType(int type) { mCulling = type; }
  int GetCullingType() const { return mCulling; }
  // Readers mark a node read from a model record of a "Version" below 232.
  void SetOldVersion(bool old) { mOldVersion = old ? 1 : 0; }
  bool IsOldVersion() const { return mOldVersion != 0; }
  KFbxNodeLimits& GetLimits();
  KFbxNodeTransformCache& GetTransformCache();
  void AddChildName(const char* name);
  const char* GetChildName(int index) const;
  int GetChildNameCount() const;
  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

  // Character back-references.
  void AddCharacterLink(KFbxObject* character, int kind, int index, int subIndex);
  int FindCharacterLink(KFbxObject* character, int kind, int index, int subIndex) const;
  int RemoveCharacterLink(KFbxObject* character, int kind, int index, int subIndex);
  int GetCharacterLinkCount() const;
  bool GetCharacterLink(int index, KFbxObject** character, int* kind, int* linkIndex, int* subIndex) const;

  // Widens span (earliest start, latest stop) by the key ranges of the
  // animated properties, in layer layerIndex of the stack (the first stack of
  // the node's scene when null), of the node, of its default attribute and of
  // every descendant with theirs (CollectAnimationInterval). False, span
  // unchanged, without a scene, stack or layer, or when nothing is animated
  // there.
  virtual bool GetAnimationInterval(KTimeInterval& span, KFbxObject* stack = nullptr, int layerIndex = 0);
  // Widens span by the key ranges in the layer of this node, its default
  // attribute and its descendants (walked with a loop); true when any keys.
  bool CollectAnimationInterval(KTimeInterval& span, KFbxObject* layer);
  // The same with the start and the stop apart.
  virtual bool GetAnimationIntervalTimes(KTime& start, KTime& stop, KFbxObject* stack = nullptr, int layerIndex = 0);

  // Evaluation through the evaluator of the node's scene (KFbxScene::
  // GetEvaluator): references into its per-node record, valid until the next
  // evaluation. The infinite time (the default) means static values only. A node outside any scene answers the identity
  // or the zero vector. pivotSet 1 evaluates with the destination pivot set; applyTarget turns the node toward its
  // look-at target.
  const KFbxAffineMat44& EvaluateGlobalTransform(KTime time = KTime(KTime::kInfinite), int pivotSet = 0,
                                                 bool applyTarget = false) const;
  const KFbxAffineMat44& EvaluateLocalTransform(KTime time = KTime(KTime::kInfinite), int pivotSet = 0,
                                                bool applyTarget = false) const;
  const KFbxVector4& EvaluateLocalTranslation(KTime time = KTime(KTime::kInfinite), int pivotSet = 0,
                                              bool applyTarget = false) const;
  const KFbxVector4& EvaluateLocalRotation(KTime time = KTime(KTime::kInfinite), int pivotSet = 0,
                                           bool applyTarget = false) const;
  const KFbxVector4& EvaluateLocalScaling(KTime time = KTime(KTime::kInfinite), int pivotSet = 0,
                                          bool applyTarget = false) const;
  // Setting a value drops the node's record in its scene's evaluator.
  bool PropertyNotify(int code, const KFbxProperty& property) override;

  // Pivot sets (set 0 source, 1 destination). A vector equal to its default
  // is not stored while its set is untouched; set 0 always refreshes the
  // transform cache.
  void SetRotationOffset(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eRotationOffset, v); }
  void SetRotationPivot(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eRotationPivot, v); }
  void SetPreRotation(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::ePreRotation, v); }
  void SetPostRotation(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::ePostRotation, v); }
  void SetScalingOffset(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eScalingOffset, v); }
  void SetScalingPivot(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eScalingPivot, v); }
  void SetGeometricTranslation(int set, const KFbxVector4& v) {
    SetPivotVector(set, KFbxPivotSet::eGeometricTranslation, v);
  }
  void SetGeometricRotation(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eGeometricRotation, v); }
  void SetGeometricScaling(int set, const KFbxVector4& v) { SetPivotVector(set, KFbxPivotSet::eGeometricScaling, v); }
  // Slot in KFbxPivotSet::EVector order; the stored vector or its default.
  const KFbxVector4& GetPivotVector(int set, int slot) const;
  const KFbxVector4& GetPivotVector0(int set) const { return GetPivotVector(set, 0); }
  const KFbxVector4& GetPivotVector1(int set) const { return GetPivotVector(set, 1); }
  const KFbxVector4& GetPivotVector2(int set) const { return GetPivotVector(set, 2); }
  const KFbxVector4& GetPivotVector3(int set) const { return GetPivotVector(set, 3); }
  const KFbxVector4& GetPivotVector4(int set) const { return GetPivotVector(set, 4); }
  const KFbxVector4& GetPivotVector5(int set) const { return GetPivotVector(set, 5); }
  void GetPivotVector6(int set, KFbxVector4& out) const { out = GetPivotVector(set, 6); }
  void GetPivotVector7(int set, KFbxVector4& out) const { out = GetPivotVector(set, 7); }
  void GetPivotVector8(int set, KFbxVector4& out) const { out = GetPivotVector(set, 8); }
  bool HasPivotRecord(int set) const;
  bool IsPivotSetUntouched(int set) const;

  // Stored when the set is touched or the order is not 0; set 0 always
  // writes the cache's doubled order.
  void SetRotationOrder(int set, int order);
  void GetRotationOrder(int set, int& order) const;
  void SetRotationSpaceForLimitOnly(int set, bool limitOnly);
  bool GetRotationSpaceForLimitOnly(int set) const;
  // Set 0 writes "QuaternionInterpolate" first.
  void SetQuaternionInterpolation(int set, int mode);
  int GetQuaternionInterpolation(int set) const;
  void SetUseQuaternionForInterpolation(int set, bool use);
  bool GetUseQuaternionForInterpolation(int set) const { return GetQuaternionInterpolation(set) != 0; }
  // State 1 is ignored: only the resets disable a set.
  void SetPivotState(int set, int state);
  void GetPivotState(int set, int& state) const;
  static void SetPivotStateRecursive(KFbxNode* node, int set, int state);
  void ResetPivotSets();
  // This node and its descendants.
  void ResetPivotSet(int set);
  static void ResetLimitsRecursive(KFbxNode* node);
  // This node's pivot sets (with their states), limits, transform cache and
  // transform properties (local values, pivots, limits, inherit type) become
  // source's: what a pivot conversion changes on a node, kept aside on
  // another node and put back.
  void CopyTransformState(const KFbxNode& source);
  // "InheritType" and the cache's inherit type.
  void SetInheritType(int type);
  void SetTransformInheritType(int type) { SetInheritType(type); }
  // Reads "InheritType"; answers what the read answers.
  bool GetTransformInheritType(int& type) const;
  // The solver vectors: x, y, z of the group's X, Y and Z number
  // properties (the setters ignore w; the getters answer w 0).
  void SetRotationStiffness(const KFbxVector4& v);
  KFbxVector4 GetRotationStiffness() const;
  void SetMinDampRange(const KFbxVector4& v);
  KFbxVector4 GetMinDampRange() const;
  void SetMaxDampRange(const KFbxVector4& v);
  KFbxVector4 GetMaxDampRange() const;
  void SetMinDampStrength(const KFbxVector4& v);
  KFbxVector4 GetMinDampStrength() const;
  void SetMaxDampStrength(const KFbxVector4& v);
  KFbxVector4 GetMaxDampStrength() const;
  void SetPreferedAngle(const KFbxVector4& v);
  KFbxVector4 GetPreferedAngle() const;
  // The rotation limits' active flag and "RotationActive".
  void SetRotationActive(bool active);
  bool GetRotationActive() const;

  // Pivot baking (KFbxNodePivotBaking.cpp). Folds the rotation pivot and
  // scaling offset of set 0 into the rotation offset, moving the scaling
  // pivot and geometric translation to match and the children by the
  // opposite offset (depth without recursion).
  void FoldPivotsIntoOffsets(const KFbxVector4& offset = KFbxVector4());
  // Rewrites the translation, rotation and scaling of this node and its
  // descendants (static values and, for every animation stack, curves
  // sampled once a frame at frameRate) so that they move the same once
  // their pivot sets are reset. option: any non-null value runs the
  // constant-key reducer over the curves written.
  void BakePivotsIntoAnimation(double frameRate, void* option = nullptr, bool pivotsAreOffsets = true,
                               bool resetLimits = false);
  // Converts this node and then each descendant, depth first.
  void ConvertPivotAnimationRecursive(const char* stackName, bool toDestination, double frameRate,
                                      void* option = nullptr);
  // Source set 0 to set 1 (toDestination) or the reverse, for one node.
  void ConvertPivotAnimation(const char* stackName, bool toDestination, double frameRate, void* option = nullptr);

  // Between the properties and the private form (set 0 and the limits).
  void UpdatePivotsAndLimitsFromProperties();
  void UpdatePropertiesFromPivotsAndLimits();
  void UpdateCacheFromPivotSet(int set);
  // The terms a set gives a pivot conversion: its own while its state is
  // enabled, the defaults while it is disabled; and the cache loaded from
  // them.
  const KFbxPivotSet& GetConversionPivotSet(int set) const;
  void UpdateCacheFromConversionPivotSet(int set);

  // The node's properties, in member order (two handles are never created).
  KFbxProperty LclTranslation, LclRotation, LclScaling, Visibility, VisibilityInheritance;
  KFbxProperty QuaternionInterpolate, RotationOffset, RotationPivot, ScalingOffset, ScalingPivot, TranslationActive;
  KFbxProperty UnusedHandle0;
  KFbxProperty TranslationMin, TranslationMax, TranslationMinX, TranslationMinY, TranslationMinZ, TranslationMaxX,
      TranslationMaxY, TranslationMaxZ, RotationOrder, RotationSpaceForLimitOnly, RotationStiffnessX,
      RotationStiffnessY, RotationStiffnessZ, AxisLen, PreRotation, PostRotation, RotationActive, RotationMin,
      RotationMax, RotationMinX, RotationMinY, RotationMinZ, RotationMaxX, RotationMaxY, RotationMaxZ, InheritType,
      ScalingActive;
  KFbxProperty UnusedHandle1;
  KFbxProperty ScalingMin, ScalingMax, ScalingMinX, ScalingMinY, ScalingMinZ, ScalingMaxX, ScalingMaxY, ScalingMaxZ,
      GeometricTranslation, GeometricRotation, GeometricScaling, MinDampRangeX, MinDampRangeY, MinDampRangeZ,
      MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ, MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ,
      MaxDampStrengthX, MaxDampStrengthY, MaxDampStrengthZ, PreferedAngleX, PreferedAngleY, PreferedAngleZ,
      LookAtProperty, UpVectorProperty, Show, NegativePercentShapeSupport, DefaultAttributeIndex, Freeze, LODBox;

  int32_t mCulling = eCullingOff;  // "Culling"
  uint8_t mOldVersion = 0;         // set by readers for a "Version" below 232

  KFbxNode(KFbxKitManager* manager, const char* name);
  ~KFbxNode() override;

private:
  struct Private;

  // Copies transform state, attributes (cloned when asked) and look of source.
  void CopyNodeData(const KFbxNode& source, bool cloneAttributes);
  bool SetTarget(KFbxProperty& property, KFbxObject* object);
  KFbxNode* GetTarget(const KFbxProperty& property) const;
  void SetPivotVector(int set, int slot, const KFbxVector4& v);
  // ResetPivotSet and ResetLimitsRecursive on this node alone.
  void ResetOwnPivotSet(int set);
  // The geometry of the default attribute gets the identity pivot.
  void ResetGeometryPivot();
  // The mode to the "Lcl Rotation" curve node of every stack of the scene.
  void HandQuaternionModeToStacks(int mode);
  void ResetOwnLimits();
  // The record of a set, created (with the set's state) when missing; null
  // when the allocation fails.
  KFbxPivotSet* TouchPivotSet(int set);
  const KFbxPivotSet& PivotSetOrDefault(int set) const;
  void LoadTransformCache(const KFbxPivotSet& source);
  // Default getters (codes of the default attribute) and searching getters.
  KFbxNodeAttribute* GetAttributeOfType(const int* codes, int codeCount, int classRow, bool searching) const;

  Private* mPrivate = nullptr;
  KFbxError mError;
};
