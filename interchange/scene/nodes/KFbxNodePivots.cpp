// The node's pivot sets, transform cache and limits, and their exchange with
// the node's properties.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxNodePrivate.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// Stands in front of indexing into pivotSets, pivotStates and untouched, which the loops below
// walk for the sets 0 and 1 only.
bool ValidSet(int set) { return set == 0 || set == 1; }

// Exact comparison without a tolerance, so 1e-12 counts as different from 0. The fourth components
// are ignored: stored defaults and property reads may differ there without being different values.
bool SameXYZ(const KFbxVector4& a, const KFbxVector4& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The property takes three doubles, so the fourth component is dropped here. Callers can pass
// vectors ending in 0 (KFbxLimits::GetMin) or in 1 alike.
void WriteVector(KFbxProperty& property, const KFbxVector4& v) {
  const double xyz[3] = {v[0], v[1], v[2]};
  property.SetValue(xyz, eKFbxVector);
}

void WriteBool(KFbxProperty& property, bool value) { property.SetValue(&value, eKFbxBool); }

void WriteInt(KFbxProperty& property, int value) {
  const int32_t v = value;
  property.SetValue(&v, eKFbxInteger);
}

KFbxVector4 ReadVector(const KFbxProperty& property) {
  KFbxVector4 v(0.0, 0.0, 0.0, 1.0);
  return KFbxPropertyVector::Get(v, property);
}

// The properties of one limits record, in the writers' order.
struct LimitProperties {
  // Pointers to members rather than to properties, so one static table serves every node:
  // node->*active picks the property of that node.
  KFbxProperty KFbxNode::*active;
  KFbxProperty KFbxNode::*minimumActive[3];
  KFbxProperty KFbxNode::*minimum;
  KFbxProperty KFbxNode::*maximumActive[3];
  KFbxProperty KFbxNode::*maximum;
  // Accessor of the matching record, called on the node's own KFbxNodeLimits. Keeping it in the
  // same row as the properties is what pairs the two sides.
  KFbxLimits& (KFbxNodeLimits::*record)();
};

// One row each for translation, rotation and scaling. The resetting and both directions of the
// exchange loop over this table, so a row whose entries are mixed up would go wrong in all three
// alike.
const LimitProperties kLimitProperties[] = {
    {&KFbxNode::TranslationActive,
     {&KFbxNode::TranslationMinX, &KFbxNode::TranslationMinY, &KFbxNode::TranslationMinZ},
     &KFbxNode::TranslationMin,
     {&KFbxNode::TranslationMaxX, &KFbxNode::TranslationMaxY, &KFbxNode::TranslationMaxZ},
     &KFbxNode::TranslationMax,
     &KFbxNodeLimits::GetTranslationLimits},
    {&KFbxNode::RotationActive,
     {&KFbxNode::RotationMinX, &KFbxNode::RotationMinY, &KFbxNode::RotationMinZ},
     &KFbxNode::RotationMin,
     {&KFbxNode::RotationMaxX, &KFbxNode::RotationMaxY, &KFbxNode::RotationMaxZ},
     &KFbxNode::RotationMax,
     &KFbxNodeLimits::GetRotationLimits},
    {&KFbxNode::ScalingActive,
     {&KFbxNode::ScalingMinX, &KFbxNode::ScalingMinY, &KFbxNode::ScalingMinZ},
     &KFbxNode::ScalingMin,
     {&KFbxNode::ScalingMaxX, &KFbxNode::ScalingMaxY, &KFbxNode::ScalingMaxZ},
     &KFbxNode::ScalingMax,
     &KFbxNodeLimits::GetScalingLimits},
};

// Pivot vector properties in pivot-set slot order.
KFbxProperty KFbxNode::*const kPivotProperties[KFbxPivotSet::eVectorCount] = {
    &KFbxNode::RotationOffset,       &KFbxNode::RotationPivot,     &KFbxNode::PreRotation,
    &KFbxNode::PostRotation,         &KFbxNode::ScalingOffset,     &KFbxNode::ScalingPivot,
    &KFbxNode::GeometricTranslation, &KFbxNode::GeometricRotation, &KFbxNode::GeometricScaling};

}  // namespace

// The way to a writable set: it ends the untouched state and creates the record on first use. The
// answer is null without private data, for a set other than 0 or 1, or when the allocation fails,
// which is why callers test it before storing.
KFbxPivotSet* KFbxNode::TouchPivotSet(int set) {
  if (!mPrivate || !ValidSet(set)) return nullptr;
  mPrivate->untouched[set] = 0;
  KFbxPivotSet*& record = mPrivate->pivotSets[set];
  if (!record) {
    record = KFbxNew<KFbxPivotSet>();
    // SetPivotState may have run before there was a record and then kept the state only in
    // pivotStates; a late record has to take it over from there.
    if (record) record->state = mPrivate->pivotStates[set];
  }
  return record;
}

// Reading does not create a record. Without one, the answer is the default set shared by all
// nodes, so changes must go through TouchPivotSet instead of this reference.
const KFbxPivotSet& KFbxNode::PivotSetOrDefault(int set) const {
  if (mPrivate && ValidSet(set) && mPrivate->pivotSets[set]) return *mPrivate->pivotSets[set];
  return KFbxPivotSet::Default();
}

bool KFbxNode::HasPivotRecord(int set) const { return mPrivate && ValidSet(set) && mPrivate->pivotSets[set]; }

// Having a record and being touched are separate facts: ResetPivotSets marks a set untouched again
// but keeps its record allocated. A missing or invalid set counts as untouched.
bool KFbxNode::IsPivotSetUntouched(int set) const {
  return !mPrivate || !ValidSet(set) || mPrivate->untouched[set] != 0;
}

void KFbxNode::SetPivotVector(int set, int slot, const KFbxVector4& v) {
  if (!mPrivate || !ValidSet(set)) return;
  // A default value written to an untouched set stores nothing, so loading plain defaults neither
  // allocates a record nor ends the untouched state. Once the set is touched, defaults are stored
  // too, since they may replace another value.
  if (!(mPrivate->untouched[set] && SameXYZ(v, KFbxPivotSet::DefaultVector(slot))))
    if (KFbxPivotSet* record = TouchPivotSet(set)) record->StoreVector(slot, v);
  // The transform cache follows set 0 only. It is written even when the store above was skipped,
  // because the cache may hold the terms of another set at that moment.
  if (set != 0) return;
  const KFbxVector4 cached(v[0], v[1], v[2], 1.0);
  KFbxNodeTransformCache& cache = mPrivate->cache;
  switch (slot) {
    case KFbxPivotSet::eRotationOffset: cache.pivots.SetRotationOffset(cached); break;
    case KFbxPivotSet::eRotationPivot: cache.pivots.SetRotationPivot(cached); break;
    case KFbxPivotSet::eScalingOffset: cache.pivots.SetScalingOffset(cached); break;
    case KFbxPivotSet::eScalingPivot: cache.pivots.SetScalingPivot(cached); break;
    // The flag chooses the rotation: false for the pre-rotation, true for the post-rotation.
    // LoadTransformCache uses the same convention.
    case KFbxPivotSet::ePreRotation: cache.rotations.Set(false, cached); break;
    case KFbxPivotSet::ePostRotation: cache.rotations.Set(true, cached); break;
    // The geometric terms have no place in the cache, so for those slots only the record changes.
    default: break;
  }
}

const KFbxVector4& KFbxNode::GetPivotVector(int set, int slot) const {
  // A slot out of range is answered with slot 0, the rotation offset, rather than with an error.
  if (slot < 0 || slot >= KFbxPivotSet::eVectorCount) slot = 0;
  return PivotSetOrDefault(set).GetVector(slot);
}

void KFbxNode::SetRotationOrder(int set, int order) {
  if (!mPrivate || !ValidSet(set)) return;
  // Order 0 on an untouched set needs no record, by the same rule as the default vectors in
  // SetPivotVector.
  if (!mPrivate->untouched[set] || order != 0)
    if (KFbxPivotSet* record = TouchPivotSet(set)) record->rotationOrder = order;
  // The cache keeps the order code doubled: order 1 becomes 2 and order 6 becomes 12.
  // LoadTransformCache doubles it as well, and the two must stay in step.
  if (set == 0) mPrivate->cache.rotations.rotationOrder = KFbxRotationOrder(order * 2);
}

void KFbxNode::GetRotationOrder(int set, int& order) const { order = PivotSetOrDefault(set).rotationOrder; }

// Unlike the vector and order setters, this one touches the set even for the value false, so any
// call with a valid set ends the untouched state.
void KFbxNode::SetRotationSpaceForLimitOnly(int set, bool limitOnly) {
  if (KFbxPivotSet* record = TouchPivotSet(set)) record->rotationSpaceForLimitOnly = limitOnly ? 1 : 0;
  if (set == 0 && mPrivate) mPrivate->cache.rotationSpaceForLimitOnly = limitOnly ? 1 : 0;
}

bool KFbxNode::GetRotationSpaceForLimitOnly(int set) const {
  return PivotSetOrDefault(set).rotationSpaceForLimitOnly != 0;
}

void KFbxNode::SetQuaternionInterpolation(int set, int mode) {
  if (!mPrivate || !ValidSet(set)) return;
  // The property is written before the untouched test, so for set 0 it receives the mode even when
  // mode 0 leaves the set without a record.
  if (set == 0) WriteInt(QuaternionInterpolate, mode);
  if (!mPrivate->untouched[set] || mode != 0)
    if (KFbxPivotSet* record = TouchPivotSet(set)) record->quaternionInterpolation = mode;
}

int KFbxNode::GetQuaternionInterpolation(int set) const { return PivotSetOrDefault(set).quaternionInterpolation; }

// Switches between the modes 0 and 1 in the record alone; the QuaternionInterpolate property is
// not written here. Turning it off on an untouched set does nothing.
void KFbxNode::SetUseQuaternionForInterpolation(int set, bool use) {
  if (!mPrivate || !ValidSet(set) || (mPrivate->untouched[set] && !use)) return;
  if (KFbxPivotSet* record = TouchPivotSet(set)) record->quaternionInterpolation = use ? 1 : 0;
}

void KFbxNode::SetPivotState(int set, int state) {
  // ePivotReference cannot be set through this method and is silently ignored; ResetPivotSets is
  // what puts a set back into that state.
  if (!mPrivate || !ValidSet(set) || state == ePivotReference) return;
  mPrivate->pivotStates[set] = state;
  // The state lives in two places. pivotStates is what GetPivotState reads and exists without a
  // record; an existing record is kept equal, but none is created for the state's sake.
  if (KFbxPivotSet* record = mPrivate->pivotSets[set]) record->state = state;
}

void KFbxNode::GetPivotState(int set, int& state) const {
  state = mPrivate && ValidSet(set) ? mPrivate->pivotStates[set] : int(ePivotReference);
}

void KFbxNode::SetPivotStateRecursive(KFbxNode* node, int set, int state) {
  if (!node) return;
  node->SetPivotState(set, state);
  KFbxWalkDescendants(node, [&](KFbxNode* child) {
    child->SetPivotState(set, state);
    return true;
  });
}

// Clears both sets of this node alone, not of its descendants. The records stay allocated for
// reuse, and neither the transform cache nor the properties are written.
void KFbxNode::ResetPivotSets() {
  if (!mPrivate) return;
  for (int set = 0; set < 2; ++set) {
    mPrivate->untouched[set] = 1;
    mPrivate->pivotStates[set] = ePivotReference;
    if (KFbxPivotSet* record = mPrivate->pivotSets[set]) record->Reset();
  }
}

void KFbxNode::ResetPivotSet(int set) {
  // ResetOwnPivotSet indexes the per-set arrays without checking, so an invalid set has to stop
  // here, before the walk.
  if (!ValidSet(set)) return;
  ResetOwnPivotSet(set);
  KFbxWalkDescendants(this, [&](KFbxNode* child) {
    child->ResetOwnPivotSet(set);
    return true;
  });
}

// Goes through the single setters instead of KFbxPivotSet::Reset, so that for set 0 the cache
// follows each value. The pivot state is kept, and a set that was touched stays marked as touched.
void KFbxNode::ResetOwnPivotSet(int set) {
  if (!mPrivate) return;
  if (!mPrivate->untouched[set])
    if (KFbxPivotSet* record = TouchPivotSet(set)) record->rotationOrder = 0;
  if (set == 0) mPrivate->cache.rotations.rotationOrder = KFbxRotationOrder(0);
  const KFbxVector4 zero(0.0, 0.0, 0.0, 1.0);
  SetRotationPivot(set, zero);
  SetScalingPivot(set, zero);
  SetRotationOffset(set, zero);
  SetScalingOffset(set, zero);
  SetGeometricTranslation(set, zero);
  SetGeometricRotation(set, zero);
  SetGeometricScaling(set, KFbxVector4(1.0, 1.0, 1.0, 1.0));
  if (set == 0) WriteInt(QuaternionInterpolate, 0);
  if (!mPrivate->untouched[set])
    if (KFbxPivotSet* record = TouchPivotSet(set)) record->quaternionInterpolation = 0;
  // While the rotation space serves the limits only, the pre- and post-rotation do not take part
  // in the local transform but still describe that space, so they survive the reset, as does the
  // flag itself.
  if (!GetRotationSpaceForLimitOnly(set)) {
    SetPreRotation(set, zero);
    SetPostRotation(set, zero);
  }
  // Runs for either set, so a bake, which resets set 1 at its start and set 0 at its end, resets
  // the geometry's pivot twice for each node.
  ResetGeometryPivot();
}

void KFbxNode::SetInheritType(int type) {
  WriteInt(InheritType, type);
  // LoadTransformCache leaves the inherit type alone because it belongs to no pivot set; this
  // write is what keeps the cache equal to the property.
  if (mPrivate) mPrivate->cache.inheritType = type;
}

// The result tells whether the property could be read. With an invalid property, type is still
// written, as 0, so callers must look at the result to tell that from a real 0.
bool KFbxNode::GetTransformInheritType(int& type) const {
  int32_t value = 0;
  const bool read = InheritType.IsValid() && InheritType.GetValue(&value, eKFbxEnum);
  type = value;
  return read;
}

namespace {

// The X, Y, Z number properties of a solver vector group.
struct SolverGroup {
  // Each solver vector is stored as three separate number properties, so axes[0] to axes[2] stand
  // for its x, y and z.
  KFbxProperty KFbxNode::*axes[3];
};
const SolverGroup kStiffness = {
    {&KFbxNode::RotationStiffnessX, &KFbxNode::RotationStiffnessY, &KFbxNode::RotationStiffnessZ}};
const SolverGroup kMinDampRange = {{&KFbxNode::MinDampRangeX, &KFbxNode::MinDampRangeY, &KFbxNode::MinDampRangeZ}};
const SolverGroup kMaxDampRange = {{&KFbxNode::MaxDampRangeX, &KFbxNode::MaxDampRangeY, &KFbxNode::MaxDampRangeZ}};
const SolverGroup kMinDampStrength = {
    {&KFbxNode::MinDampStrengthX, &KFbxNode::MinDampStrengthY, &KFbxNode::MinDampStrengthZ}};
const SolverGroup kMaxDampStrength = {
    {&KFbxNode::MaxDampStrengthX, &KFbxNode::MaxDampStrengthY, &KFbxNode::MaxDampStrengthZ}};
const SolverGroup kPreferedAngle = {{&KFbxNode::PreferedAngleX, &KFbxNode::PreferedAngleY, &KFbxNode::PreferedAngleZ}};

void WriteSolverGroup(KFbxNode* node, const SolverGroup& group, const KFbxVector4& v) {
  for (int i = 0; i < 3; ++i) {
    const double value = v[i];
    (node->*group.axes[i]).SetValue(&value, eKFbxNumber);
  }
}

// The writer drops the fourth component and this reader starts from zeros, so (1, 2, 3, 1) written
// comes back as (1, 2, 3, 0).
KFbxVector4 ReadSolverGroup(const KFbxNode* node, const SolverGroup& group) {
  KFbxVector4 v(0.0, 0.0, 0.0, 0.0);
  for (int i = 0; i < 3; ++i)
    (node->*group.axes[i]).GetValue(&v[i], eKFbxNumber);
  return v;
}

}  // namespace

// The solver accessors from here on work on the properties directly. There is no second copy in
// the private data, so the exchange functions below need not know them.
void KFbxNode::SetRotationStiffness(const KFbxVector4& v) { WriteSolverGroup(this, kStiffness, v); }
KFbxVector4 KFbxNode::GetRotationStiffness() const { return ReadSolverGroup(this, kStiffness); }
void KFbxNode::SetMinDampRange(const KFbxVector4& v) { WriteSolverGroup(this, kMinDampRange, v); }
KFbxVector4 KFbxNode::GetMinDampRange() const { return ReadSolverGroup(this, kMinDampRange); }
void KFbxNode::SetMaxDampRange(const KFbxVector4& v) { WriteSolverGroup(this, kMaxDampRange, v); }
KFbxVector4 KFbxNode::GetMaxDampRange() const { return ReadSolverGroup(this, kMaxDampRange); }
void KFbxNode::SetMinDampStrength(const KFbxVector4& v) { WriteSolverGroup(this, kMinDampStrength, v); }
KFbxVector4 KFbxNode::GetMinDampStrength() const { return ReadSolverGroup(this, kMinDampStrength); }
void KFbxNode::SetMaxDampStrength(const KFbxVector4& v) { WriteSolverGroup(this, kMaxDampStrength, v); }
KFbxVector4 KFbxNode::GetMaxDampStrength() const { return ReadSolverGroup(this, kMaxDampStrength); }
void KFbxNode::SetPreferedAngle(const KFbxVector4& v) { WriteSolverGroup(this, kPreferedAngle, v); }
KFbxVector4 KFbxNode::GetPreferedAngle() const { return ReadSolverGroup(this, kPreferedAngle); }

// Writes the limits record and the property together so that the two stay equal; GetRotationActive
// reads the property only. The bound bits are not changed.
void KFbxNode::SetRotationActive(bool active) {
  if (mPrivate) mPrivate->limits.SetRotationActive(active);
  WriteBool(RotationActive, active);
}

bool KFbxNode::GetRotationActive() const { return KFbxPropertyBool::Get(RotationActive); }

void KFbxNode::ResetLimitsRecursive(KFbxNode* node) {
  if (!node) return;
  node->ResetOwnLimits();
  KFbxWalkDescendants(node, [](KFbxNode* child) {
    child->ResetOwnLimits();
    return true;
  });
}

// Brings the properties and the record to the same state: nothing active, bounds 0 for translation
// and rotation and 1 for scaling. Writing only one side would let a later exchange between them
// bring the old limits back.
void KFbxNode::ResetOwnLimits() {
  KFbxNode* node = this;
  const KFbxVector4 zero(0.0, 0.0, 0.0, 1.0);
  const KFbxVector4 one(1.0, 1.0, 1.0, 1.0);
  for (const LimitProperties& limit : kLimitProperties) {
    WriteBool(node->*limit.active, false);
    for (int i = 0; i < 3; ++i) {
      WriteBool(node->*limit.minimumActive[i], false);
      WriteBool(node->*limit.maximumActive[i], false);
    }
    // The row is recognised by its member pointer, not by its index, so reordering the table does
    // no harm.
    const bool scaling = limit.active == &KFbxNode::ScalingActive;
    WriteVector(node->*limit.minimum, scaling ? one : zero);
    WriteVector(node->*limit.maximum, scaling ? one : zero);
    // The limits record only: the pivot properties may be older than the
    // pivot sets (a pivot bake resets the sets alone).
    if (!mPrivate) continue;
    KFbxLimits& record = (mPrivate->limits.*limit.record)();
    record.SetActive(false);
    record.SetMinActive(false, false, false);
    record.SetMaxActive(false, false, false);
    record.SetMin(scaling ? one : zero);
    record.SetMax(scaling ? one : zero);
  }
}

// Properties to internal state, the reverse of UpdatePropertiesFromPivotsAndLimits. The pivots are
// taken over only when something differs from the defaults; the limits are taken over every time.
void KFbxNode::UpdatePivotsAndLimitsFromProperties() {
  if (!mPrivate) return;
  bool allDefault = KFbxPropertyEnum::Get(RotationOrder) == 0 && KFbxPropertyEnum::Get(QuaternionInterpolate) == 0;
  // Stops at the first vector that differs. When all of them and both codes are default, the pivot
  // sets are left as they are and no record is created.
  for (int slot = 0; allDefault && slot < KFbxPivotSet::eVectorCount; ++slot)
    allDefault = SameXYZ(ReadVector(this->*kPivotProperties[slot]), KFbxPivotSet::DefaultVector(slot));
  if (!allDefault) {
    SetRotationOrder(0, KFbxPropertyEnum::Get(RotationOrder));
    for (int slot = 0; slot < KFbxPivotSet::eVectorCount; ++slot)
      SetPivotVector(0, slot, ReadVector(this->*kPivotProperties[slot]));
    SetRotationSpaceForLimitOnly(0, KFbxPropertyBool::Get(RotationSpaceForLimitOnly));
    const int mode = KFbxPropertyEnum::Get(QuaternionInterpolate);
    SetQuaternionInterpolation(0, mode);
    // Set 1 is the target of a pivot conversion; terms left there belong to the former set 0, so
    // an existing record is cleared. None is created for this.
    if (KFbxPivotSet* destination = mPrivate->pivotSets[1]) destination->Reset();
  }
  for (const LimitProperties& limit : kLimitProperties) {
    KFbxLimits& record = (mPrivate->limits.*limit.record)();
    record.SetActive(KFbxPropertyBool::Get(this->*limit.active));
    record.SetMinActive(KFbxPropertyBool::Get(this->*limit.minimumActive[0]),
                        KFbxPropertyBool::Get(this->*limit.minimumActive[1]),
                        KFbxPropertyBool::Get(this->*limit.minimumActive[2]));
    record.SetMaxActive(KFbxPropertyBool::Get(this->*limit.maximumActive[0]),
                        KFbxPropertyBool::Get(this->*limit.maximumActive[1]),
                        KFbxPropertyBool::Get(this->*limit.maximumActive[2]));
    record.SetMin(ReadVector(this->*limit.minimum));
    record.SetMax(ReadVector(this->*limit.maximum));
  }
  // The interpolation also has to reach the rotation curves on the first layer of each stack. Mode
  // 0 is not handed on, and a node outside a scene has no stacks to receive it.
  if (const int mode = KFbxPropertyEnum::Get(QuaternionInterpolate); mode != 0) HandQuaternionModeToStacks(mode);
}

void KFbxNode::UpdatePropertiesFromPivotsAndLimits() {
  if (!mPrivate) return;
  // For a node without a record this is the shared default set, so the properties are then
  // overwritten with default values rather than skipped.
  const KFbxPivotSet& source = PivotSetOrDefault(0);
  for (int slot = 0; slot < KFbxPivotSet::eVectorCount; ++slot)
    WriteVector(this->*kPivotProperties[slot], source.GetVector(slot));
  WriteInt(RotationOrder, source.rotationOrder);
  WriteBool(RotationSpaceForLimitOnly, source.rotationSpaceForLimitOnly != 0);
  WriteInt(QuaternionInterpolate, source.quaternionInterpolation);
  for (const LimitProperties& limit : kLimitProperties) {
    const KFbxLimits& record = (mPrivate->limits.*limit.record)();
    bool minimum[3], maximum[3];
    record.GetMinActive(minimum[0], minimum[1], minimum[2]);
    record.GetMaxActive(maximum[0], maximum[1], maximum[2]);
    WriteBool(this->*limit.active, record.GetActive());
    for (int i = 0; i < 3; ++i)
      WriteBool(this->*limit.minimumActive[i], minimum[i]);
    WriteVector(this->*limit.minimum, record.GetMin());
    for (int i = 0; i < 3; ++i)
      WriteBool(this->*limit.maximumActive[i], maximum[i]);
    WriteVector(this->*limit.maximum, record.GetMax());
  }
}

// Loads the set whatever its state, in contrast to UpdateCacheFromConversionPivotSet. BakeSolve
// ends with this call for set 0, to undo its temporary loading of the source and target terms.
void KFbxNode::UpdateCacheFromPivotSet(int set) {
  if (ValidSet(set)) LoadTransformCache(PivotSetOrDefault(set));
}

// A set counts only in the state ePivotActive; in any other, including ePivotReference, the
// default terms stand in. An invalid set leads to the defaults too, since GetPivotState answers
// ePivotReference for it.
const KFbxPivotSet& KFbxNode::GetConversionPivotSet(int set) const {
  int state = ePivotReference;
  GetPivotState(set, state);
  return state == ePivotActive ? PivotSetOrDefault(set) : KFbxPivotSet::Default();
}

void KFbxNode::UpdateCacheFromConversionPivotSet(int set) {
  if (ValidSet(set)) LoadTransformCache(GetConversionPivotSet(set));
}

// Replaces everything in the cache that a pivot set determines: order, limit-only flag and six
// vectors. All are written together, because a term left over from the former set would distort
// the matrices composed from the cache.
void KFbxNode::LoadTransformCache(const KFbxPivotSet& source) {
  if (!mPrivate) return;
  KFbxNodeTransformCache& cache = mPrivate->cache;
  cache.rotations.rotationOrder = KFbxRotationOrder(source.rotationOrder * 2);
  cache.rotationSpaceForLimitOnly = source.rotationSpaceForLimitOnly;
  cache.pivots.SetRotationOffset(source.GetVector(KFbxPivotSet::eRotationOffset));
  cache.pivots.SetRotationPivot(source.GetVector(KFbxPivotSet::eRotationPivot));
  cache.rotations.Set(false, source.GetVector(KFbxPivotSet::ePreRotation));
  cache.rotations.Set(true, source.GetVector(KFbxPivotSet::ePostRotation));
  cache.pivots.SetScalingOffset(source.GetVector(KFbxPivotSet::eScalingOffset));
  cache.pivots.SetScalingPivot(source.GetVector(KFbxPivotSet::eScalingPivot));
}

void KFbxNode::CopyNodeData(const KFbxNode& source, bool cloneAttributes) {
  SetLookAtTarget(source.GetLookAtTarget());
  SetPostTargetRotation(source.GetPostTargetRotation());
  SetUpTargetRotation(source.GetUpTargetRotation());
  KFbxNodeAttribute* former = SetNodeAttribute(nullptr);
  // Attributes can be shared between nodes, so the detached one is deleted only when no other node
  // holds it any more.
  if (former && former->GetNodeCount() == 0) former->Delete();
  if (cloneAttributes) {
    for (int i = 0; i < source.GetNodeAttributeCount(); ++i) {
      KFbxNodeAttribute* attribute = source.GetNodeAttributeByIndex(i);
      KFbxObject* clone = attribute ? attribute->Clone() : nullptr;
      if (clone && clone->Is(KFbxNodeAttribute::ClassId())) AddNodeAttribute(static_cast<KFbxNodeAttribute*>(clone));
    }
  }
  SetVisibilityValue(source.GetVisibility() ? 1.0 : 0.0);
  SetShadingMode(source.GetShadingMode());
  SetMultiLayer(source.GetMultiLayer());
  SetMultiTake(source.GetMultiTake());
  for (int set = 0; set < 2; ++set) {
    const KFbxPivotSet& from = source.PivotSetOrDefault(set);
    // SetPivotVector skips defaults on an untouched set, so copying from a source without records
    // leaves an untouched target without records as well.
    for (int slot = 0; slot < KFbxPivotSet::eVectorCount; ++slot)
      SetPivotVector(set, slot, from.GetVector(slot));
    // Set 0 goes through the setter because its property has to follow. Set 1 has no such property
    // and is written straight to the record, under the same rule that mode 0 leaves an untouched
    // set alone.
    if (set == 0)
      SetQuaternionInterpolation(0, from.quaternionInterpolation);
    else if (!IsPivotSetUntouched(1) || from.quaternionInterpolation != 0)
      if (KFbxPivotSet* record = TouchPivotSet(1)) record->quaternionInterpolation = from.quaternionInterpolation;
  }
  // The assignment copies the three limits records but keeps the owner, so the limits still point
  // to this node.
  if (mPrivate && source.mPrivate) mPrivate->limits = source.mPrivate->limits;
  mCulling = source.mCulling;
  KFbxObject::Copy(source);
}

void KFbxNode::CopyTransformState(const KFbxNode& source) {
  // Copying onto itself must stop here: the loop below resets the target record before reading the
  // source's, so with one and the same record its vectors would be lost.
  if (&source == this || !mPrivate || !source.mPrivate) return;
  // clang-format off
  static KFbxProperty KFbxNode::*const kTransformProperties[] = {
      &KFbxNode::LclTranslation, &KFbxNode::LclRotation, &KFbxNode::LclScaling, &KFbxNode::QuaternionInterpolate,
      &KFbxNode::RotationOffset, &KFbxNode::RotationPivot, &KFbxNode::ScalingOffset, &KFbxNode::ScalingPivot,
      &KFbxNode::TranslationActive, &KFbxNode::TranslationMin, &KFbxNode::TranslationMax,
      &KFbxNode::TranslationMinX, &KFbxNode::TranslationMinY, &KFbxNode::TranslationMinZ,
      &KFbxNode::TranslationMaxX, &KFbxNode::TranslationMaxY, &KFbxNode::TranslationMaxZ, &KFbxNode::RotationOrder,
      &KFbxNode::RotationSpaceForLimitOnly, &KFbxNode::PreRotation, &KFbxNode::PostRotation,
      &KFbxNode::RotationActive, &KFbxNode::RotationMin, &KFbxNode::RotationMax, &KFbxNode::RotationMinX,
      &KFbxNode::RotationMinY, &KFbxNode::RotationMinZ, &KFbxNode::RotationMaxX, &KFbxNode::RotationMaxY,
      &KFbxNode::RotationMaxZ, &KFbxNode::InheritType, &KFbxNode::ScalingActive, &KFbxNode::ScalingMin,
      &KFbxNode::ScalingMax, &KFbxNode::ScalingMinX, &KFbxNode::ScalingMinY, &KFbxNode::ScalingMinZ,
      &KFbxNode::ScalingMaxX, &KFbxNode::ScalingMaxY, &KFbxNode::ScalingMaxZ, &KFbxNode::GeometricTranslation,
      &KFbxNode::GeometricRotation, &KFbxNode::GeometricScaling};
  // clang-format on
  for (KFbxProperty KFbxNode::*property : kTransformProperties)
    (this->*property).CopyValue(source.*property);
  for (int set = 0; set < 2; ++set) {
    KFbxPivotSet*& record = mPrivate->pivotSets[set];
    const KFbxPivotSet* from = source.mPrivate->pivotSets[set];
    // The target ends up with a record exactly where the source has one. A surplus one is deleted
    // and its pointer cleared, since TouchPivotSet and the readers take a non-null pointer for a
    // live record.
    if (!from) {
      KFbxDelete(record);
      record = nullptr;
    } else if (record || (record = KFbxNew<KFbxPivotSet>())) {
      // Clearing first matters because only the vectors the source really holds are stored
      // afterwards; without it, a slot missing in the source would keep the target's old value.
      record->Reset();
      for (int slot = 0; slot < KFbxPivotSet::eVectorCount; ++slot)
        if (from->HasVector(slot)) record->StoreVector(slot, from->GetVector(slot));
      record->rotationOrder = from->rotationOrder;
      record->rotationSpaceForLimitOnly = from->rotationSpaceForLimitOnly;
      record->quaternionInterpolation = from->quaternionInterpolation;
      record->state = from->state;
    }
    // State and untouched flag are copied directly. Going through SetPivotState would refuse
    // ePivotReference, and TouchPivotSet would mark the set as touched even where the source's is
    // not.
    mPrivate->pivotStates[set] = source.mPrivate->pivotStates[set];
    mPrivate->untouched[set] = source.mPrivate->untouched[set];
  }
  mPrivate->limits = source.mPrivate->limits;
  // The whole cache is taken over, inherit type included, so no reload from set 0 is needed
  // although the records above were filled without the setters.
  mPrivate->cache = source.mPrivate->cache;
}
