#pragma once
// The scene's animation evaluator. KFbxAnimEvaluator keeps the results of
// one time in its state cache (KFbxAnimEvalState): a record per node (local
// translation, rotation, scaling, local and global transforms) and per
// property, reset when the time or the animation stack changes and dropped
// for a node when one of its properties is set. KFbxAnimEvalClassic fills the
// records: static values blended with the curves of every layer of the
// current stack, limits, rotation order, pre- and post-rotation, pivots and
// offsets, inherit type, the parent's transform and an optional look-at.
//
// The curves live in the animation library, which lies above this one: it
// installs KFbxAnimEvalHooks. Without them the evaluator uses static values
// only and reports the missing hooks once.
//
// Results are references into the cache: valid until the next query.

#include "interchange/base/animation/KFbxAnimEvalState.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTime.h"

#include <vector>

class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxNode;

struct KFbxAnimEvalHooks {
  // The object as a layer; null when it is not one.
  KFbxAnimLayer* (*asLayer)(KFbxObject* object);
  int (*channelCount)(KFbxAnimCurveNode* node);
  // One value per channel (its curve at the time, else its default value).
  void (*evaluate)(KFbxAnimCurveNode* node, KTime time, double* values);
  // Whether the layer blends values of the data type code as override.
  bool (*bypasses)(KFbxAnimLayer* layer, int typeCode);
};
// The hooks are copied; null removes them.
void KFbxSetAnimEvalHooks(const KFbxAnimEvalHooks* hooks);

// The node's local transform without its parent, from a translation,
// rotation and scaling with the pivots, offsets, rotation order and pre- and
// post-rotation of its transform cache (as the evaluator composes them).
KFbxAffineMat44 KFbxLocalMatrixFromTRS(KFbxNode* node, const KFbxVector4& translation, const KFbxVector4& rotation,
                                       const KFbxVector4& scaling);
// The inverse: the translation, rotation and scaling that give the local
// matrix with the node's transform cache.
void KFbxLocalTRSFromMatrix(KFbxNode* node, const KFbxAffineMat44& local, KFbxVector4& translation,
                            KFbxVector4& rotation, KFbxVector4& scaling);

class KFbxAnimEvaluator : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  // Through the manager's class registry: null until a create function is
  // set for this class, which is registered without one (scenes make a
  // KFbxAnimEvalClassic).
  static KFbxAnimEvaluator* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // Frees the state, then the object's content.
  void Destroy(bool recursive, bool dependents) override;

  // The stack set, else the first stack of the evaluator's scene (made
  // current then); null when there is none. Setting another stack clears
  // the state.
  void SetCurrentStack(KFbxObject* stack);
  KFbxObject* GetCurrentStack();
  // The time clamped to the current stack's local time span ("LocalStart"
  // to "LocalStop"); 0 when there is no stack.
  KTime ClampToStackSpan(KTime time);

  void ClearState() { mState.Reset(); }
  // Marks the node's (property's) record stale.
  void ForgetNode(const KFbxNode* node) { mState.InvalidateNode(node); }
  void ForgetProperty(const KFbxProperty& property);

  // The evaluation state, reset first when its time differs from the time.
  KFbxAnimEvalState& StateAtTime(KTime time);

  // The node's record at the time, evaluated when it is new, stale, forced,
  // or when an ancestor was evaluated after it. The parent chain is walked
  // with a loop, whatever its depth. index (in/out) is the cache index of the
  // node, -1 when unknown. pivotSet 1 evaluates with the destination pivots;
  // applyTargets applies the look-at target. Null for a null node.
  KFbxNodeEvalState* NodeRecordAt(KFbxNode* node, int& index, KTime time, int pivotSet = 0, bool applyTargets = false,
                                  bool force = false);
  // The members of the node's record; each form without an index passes -1.
  const KFbxAffineMat44& GetNodeGlobalTransform(KFbxNode* node, int& index, KTime time, int pivotSet = 0,
                                                bool applyTargets = false, bool force = false);
  const KFbxAffineMat44& GetNodeGlobalTransform(KFbxNode* node, KTime time, int pivotSet = 0, bool applyTargets = false,
                                                bool force = false);
  const KFbxAffineMat44& GetNodeLocalTransform(KFbxNode* node, int& index, KTime time, int pivotSet = 0,
                                               bool applyTargets = false, bool force = false);
  const KFbxAffineMat44& GetNodeLocalTransform(KFbxNode* node, KTime time, int pivotSet = 0, bool applyTargets = false,
                                               bool force = false);
  const KFbxVector4& GetNodeLocalTranslation(KFbxNode* node, int& index, KTime time, int pivotSet = 0,
                                             bool applyTargets = false, bool force = false);
  const KFbxVector4& GetNodeLocalTranslation(KFbxNode* node, KTime time, int pivotSet = 0, bool applyTargets = false,
                                             bool force = false);
  const KFbxVector4& GetNodeLocalRotation(KFbxNode* node, int& index, KTime time, int pivotSet = 0,
                                          bool applyTargets = false, bool force = false);
  const KFbxVector4& GetNodeLocalRotation(KFbxNode* node, KTime time, int pivotSet = 0, bool applyTargets = false,
                                          bool force = false);
  const KFbxVector4& GetNodeLocalScaling(KFbxNode* node, int& index, KTime time, int pivotSet = 0,
                                         bool applyTargets = false, bool force = false);
  const KFbxVector4& GetNodeLocalScaling(KFbxNode* node, KTime time, int pivotSet = 0, bool applyTargets = false,
                                         bool force = false);
  // The property's record at the time, evaluated when new or forced: its
  // value as doubles, 1, 2, 3, 4 or 16 channels by data type; null for a
  // property of another type or an invalid one. index (in/out) is the cache
  // index of the property; the form without one passes -1.
  const KFbxPropertyEvalState* PropertyRecordAt(const KFbxProperty& property, int& index, KTime time,
                                                bool force = false);
  const KFbxPropertyEvalState* PropertyRecordAt(const KFbxProperty& property, KTime time, bool force = false);

  // The local translation, rotation and scaling that give the node the
  // global transform at the time.
  virtual void ComputeLocalFromGlobal(KFbxVector4& translation, KFbxVector4& rotation, KFbxVector4& scaling,
                                      KFbxNode* node, const KFbxAffineMat44& global, KTime time, int pivotSet = 0,
                                      bool applyTargets = false, bool force = false) = 0;

  // Node evaluations run so far (each record computed counts one).
  int64_t GetNodeEvaluationCount() const { return mNodeEvaluations; }
  KFbxAnimEvalState& GetState() { return mState; }

  KFbxAnimEvaluator(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

protected:
  virtual void EvaluateNode(KFbxNodeEvalState* state, KFbxNode* node, KTime time, KFbxObject* stack, int pivotSet,
                            bool applyTargets) = 0;
  virtual void EvaluateProperty(KFbxPropertyEvalState* state, const KFbxProperty& property, KTime time,
                                KFbxObject* stack) = 0;
  // The record of the node's parent, already brought up to date by
  // NodeRecordAt before a child is evaluated; null without a parent.
  KFbxNodeEvalState* ParentState(KFbxNode* node, KFbxNodeEvalState* state);

private:
  KFbxAnimEvalState mState;
  KFbxObject* mStack = nullptr;
  uint64_t mStamp = 0;
  int64_t mNodeEvaluations = 0;
};

class KFbxAnimEvalClassic : public KFbxAnimEvaluator {
public:
  static KFbxClassHandle ClassId();
  static KFbxAnimEvalClassic* Create(KFbxKitManager* manager, const char* name);
  static KFbxAnimEvalClassic* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  void ComputeLocalFromGlobal(KFbxVector4& translation, KFbxVector4& rotation, KFbxVector4& scaling, KFbxNode* node,
                              const KFbxAffineMat44& global, KTime time, int pivotSet = 0, bool applyTargets = false,
                              bool force = false) override;

  KFbxAnimEvalClassic(KFbxKitManager* manager, const char* name) : KFbxAnimEvaluator(manager, name) {}

protected:
  void EvaluateNode(KFbxNodeEvalState* state, KFbxNode* node, KTime time, KFbxObject* stack, int pivotSet,
                    bool applyTargets) override;
  void EvaluateProperty(KFbxPropertyEvalState* state, const KFbxProperty& property, KTime time,
                        KFbxObject* stack) override;

private:
  enum ERule { eValueRule, eRotationRule, eScalingRule };
  void EvaluateLocalTRS(KFbxNodeEvalState* state, KFbxNode* node, KTime time, KFbxObject* stack);
  void EvaluateGlobal(KFbxNodeEvalState* state, KFbxNode* node, KTime time, int pivotSet, bool applyTargets);
  // Blends the property's curve node in the layer into values[0, count).
  void BlendLayer(double* values, int count, const KFbxProperty& property, KFbxObject* layer, KTime time, ERule rule,
                  bool first, int rotationCode);

  std::vector<double> mPropertyValues;  // the property being evaluated
  std::vector<double> mLayerValues;     // one layer's curve node at the time
};
