/*
 * Keeps two lists of numbered child properties, distances and display levels, under two compound
 * properties. LevelList bundles a list's compound, cached count and value type, so counting,
 * reading, writing and copying are written once for both. The public methods check the index and
 * the handle, then pass through the shared helpers. SetLevel raises a count when it creates a
 * child, and CopyLevels rebuilds both children and count.
 */
#include "interchange/scene/nodes/KFbxLodGroup.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstdio>
#include <string>

namespace {
// "Level<index>".
std::string LodLevelName(int index) {
  // The longest int takes 11 characters, so with "Level" and the closing zero 17 of the 24 are
  // used.
  char name[24];
  std::snprintf(name, sizeof name, "Level%d", index);
  return name;
}
}  // namespace

KFbxClassHandle KFbxLodGroup::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLodGroup); }

KFbxLodGroup* KFbxLodGroup::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLodGroup>(ClassId(), manager, name);
}

KFbxLodGroup* KFbxLodGroup::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLodGroup>(ClassId(), container, name);
}

KStringList KFbxLodGroup::GetTypeFlags() const {
  KStringList flags;
  flags.Add("LodGroup");
  return flags;
}

bool KFbxLodGroup::ConstructProperties(bool firstOfClass) {
  // The attribute's own properties are set up before those of the group.
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  const bool no = false;
  const double nearest = -100.0, farthest = 100.0;
  const KFbxDataType boolean = KFbxGetBuiltInDataType(eDTBool);
  const KFbxDataType number = KFbxGetBuiltInDataType(eDTNumber);
  KFbxPropertyBool::Init(MinMaxDistance, this, "MinMaxDistance", boolean, &no, firstOfClass, 0);
  KFbxPropertyNumber::Init(MinDistance, this, "MinDistance", number, &nearest, firstOfClass, 0);
  KFbxPropertyNumber::Init(MaxDistance, this, "MaxDistance", number, &farthest, firstOfClass, 0);
  KFbxPropertyBool::Init(WorldSpace, this, "WorldSpace", boolean, &no, firstOfClass, 0);
  const KFbxDataType compound = KFbxGetBuiltInDataType(eDTCompound);
  // Both compounds start without levels here; they are the parents under which SetLevel creates
  // "Level0", "Level1" and so on.
  mThresholds = KFbxProperty::CreateOnObject(this, compound, "Thresholds");
  mDisplayLevels = KFbxProperty::CreateOnObject(this, compound, "DisplayLevels");
  return true;
}

KFbxLodGroup::LevelList KFbxLodGroup::Thresholds() const {
  // The const is cast away because CountLevels stores the count it finds, even when called from a
  // const getter.
  auto* self = const_cast<KFbxLodGroup*>(this);
  return {&self->mThresholds, &self->mNumThresholds, eDTDistance, eKFbxDistance};
}

KFbxLodGroup::LevelList KFbxLodGroup::DisplayLevels() const {
  auto* self = const_cast<KFbxLodGroup*>(this);
  return {&self->mDisplayLevels, &self->mNumDisplayLevels, eDTEnum, eKFbxEnum};
}

int KFbxLodGroup::CountLevels(const LevelList& list) {
  if (!list.property->IsValid()) return 0;
  // Zero doubles as "not counted yet", so an empty list is walked again on each call. Once the
  // count is above zero it is returned without a look at the children.
  if (*list.count == 0) {
    int count = 0;
    for (KFbxProperty child = list.property->GetChild(); child.IsValid(); child = child.GetSibling())
      ++count;
    *list.count = count;
  }
  return *list.count;
}

// The buffer must match list.code, since it is passed on untyped: a KFbxDistance for thresholds,
// an int32_t for display levels.
bool KFbxLodGroup::GetLevel(const LevelList& list, int level, void* value) {
  if (level < 0 || level > *list.count || !list.property->IsValid()) return false;
  const KFbxProperty child = list.property->FindChild(LodLevelName(level).c_str());
  return child.IsValid() && child.GetValue(value, list.code);
}

bool KFbxLodGroup::SetLevel(const LevelList& list, int index, const void* value, bool create) {
  KFbxProperty child = list.property->FindChild(LodLevelName(index).c_str());
  if (!child.IsValid() && create) {
    child = KFbxProperty::Create(*list.property, KFbxGetBuiltInDataType(EKFbxBuiltInDataType(list.type)),
                                 LodLevelName(index).c_str(), "");
    // The count rises just for a child created here; overwriting an existing level leaves it
    // alone. Adding to a list with count 2 creates "Level2" and makes the count 3.
    if (child.IsValid()) ++*list.count;
  }
  return child.IsValid() && child.SetValue(value, list.code);
}

void KFbxLodGroup::CopyLevels(const LevelList& list, const KFbxProperty& source) {
  // The old children go and the count returns to zero first, because SetLevel below counts each
  // new child. Three source children end as "Level0" to "Level2" with a count of 3.
  list.property->DestroyChildren();
  *list.count = 0;
  int index = 0;
  // Levels are numbered by their position among the source's children, whatever names those have.
  for (KFbxProperty child = source.GetChild(); child.IsValid(); child = child.GetSibling(), ++index) {
    KFbxDistance distance;
    int32_t level = 0;
    // Picks the buffer that fits the list's value code; both are fresh for each child.
    void* value = list.code == eKFbxDistance ? static_cast<void*>(&distance) : static_cast<void*>(&level);
    child.GetValue(value, list.code);
    SetLevel(list, index, value, true);
  }
}

int KFbxLodGroup::GetNumThresholds() const { return CountLevels(Thresholds()); }

bool KFbxLodGroup::GetThreshold(int level, KFbxDistance& distance) const {
  return GetLevel(Thresholds(), level, &distance);
}

bool KFbxLodGroup::AddThreshold(const KFbxDistance& distance) {
  // The current count is the index of the new level, so levels are added without gaps.
  return mThresholds.IsValid() && SetThresholdAt(mNumThresholds, distance, true);
}

bool KFbxLodGroup::SetThreshold(int index, const KFbxDistance& distance) {
  if (index < 0 || index >= mNumThresholds || !mThresholds.IsValid()) return false;
  // With create off, a level whose child does not exist makes the call fail instead of being
  // added.
  return SetThresholdAt(index, distance, false);
}

bool KFbxLodGroup::SetThresholdAt(int index, const KFbxDistance& distance, bool create) {
  return mThresholds.IsValid() && SetLevel(Thresholds(), index, &distance, create);
}

int KFbxLodGroup::GetNumDisplayLevels() const { return CountLevels(DisplayLevels()); }

bool KFbxLodGroup::GetDisplayLevel(int level, int& value) const {
  // Reading into a local of the stored width leaves the caller's value unchanged when the level
  // cannot be read.
  int32_t stored = 0;
  if (!GetLevel(DisplayLevels(), level, &stored)) return false;
  value = stored;
  return true;
}

bool KFbxLodGroup::AddDisplayLevel(int value) {
  return mDisplayLevels.IsValid() && SetDisplayLevelAt(mNumDisplayLevels, value, true);
}

bool KFbxLodGroup::SetDisplayLevel(int index, int value) {
  if (index < 0 || index >= mNumDisplayLevels || !mDisplayLevels.IsValid()) return false;
  return SetDisplayLevelAt(index, value, false);
}

bool KFbxLodGroup::SetDisplayLevelAt(int index, int value, bool create) {
  // SetLevel reads through an untyped pointer, so the int is first put into the int32_t that
  // eKFbxEnum values use here.
  const int32_t stored = value;
  return mDisplayLevels.IsValid() && SetLevel(DisplayLevels(), index, &stored, create);
}

void KFbxLodGroup::Copy(const KFbxObject& other) {
  // Copying onto itself must stop here, as CopyLevels would destroy the very children it is about
  // to read. The class test is what makes the cast below valid.
  if (&other == this || other.GetClassId() != GetClassId()) return;
  const auto& source = static_cast<const KFbxLodGroup&>(other);
  KFbxObject::Copy(other);
  const KFbxDataType compound = KFbxGetBuiltInDataType(eDTCompound);
  // The handles are taken on this object before the levels are copied, so that CopyLevels clears
  // and fills this object's lists and not the source's.
  mThresholds = KFbxProperty::CreateOnObject(this, compound, "Thresholds");
  mDisplayLevels = KFbxProperty::CreateOnObject(this, compound, "DisplayLevels");
  CopyLevels(Thresholds(), source.mThresholds);
  CopyLevels(DisplayLevels(), source.mDisplayLevels);
}
