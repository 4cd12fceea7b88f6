/*
 * Maps a character's numbered body links to scene nodes and keeps three views of each link in
 * step: the record in mLinks, the link's registration on its node, and the connection on its
 * "...Link" property. SetCharacterLink writes all three, while ConnectNotify turns changes of a
 * connection back into record changes. Constant tables give link ids their names, groups and
 * versions. The character also owns a control set, filled from a connected plug or by Copy, and
 * finds its input through the "SourceObject" property. ConstructCharacter has to run before links
 * are connected, since it makes the properties and tags that ConnectNotify looks for.
 */
#include "interchange/scene/constraints/KFbxCharacter.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>
#include <string>

namespace {

// The position in this array is the link id, so the order is fixed: the group lists below refer to
// entries by number, and "Link" appended to an entry gives its property name. Inserting a name in
// the middle would shift the ids after it, and a list shorter than the count would end in null
// pointers that strcmp can't take.
const char* const kCharacterLinkNames[kFbxCharacterLinkCount] = {
    "Hips",
    "LeftUpLeg",
    "LeftLeg",
    "LeftFoot",
    "LeftToeBase",
    "RightUpLeg",
    "RightLeg",
    "RightFoot",
    "RightToeBase",
    "Spine",
    "Spine1",
    "LeftShoulder",
    "LeftArm",
    "LeftForeArm",
    "LeftHand",
    "RightShoulder",
    "RightArm",
    "RightForeArm",
    "RightHand",
    "Neck",
    "Head",
    "LeftUpLegRoll",
    "LeftLegRoll",
    "RightUpLegRoll",
    "RightLegRoll",
    "LeftArmRoll",
    "LeftForeArmRoll",
    "RightArmRoll",
    "RightForeArmRoll",
    "Spine2",
    "Spine3",
    "Spine4",
    "Spine5",
    "Spine6",
    "Spine7",
    "Spine8",
    "Spine9",
    "LeftHandThumb1",
    "LeftHandThumb2",
    "LeftHandThumb3",
    "LeftHandIndex1",
    "LeftHandIndex2",
    "LeftHandIndex3",
    "LeftHandMiddle1",
    "LeftHandMiddle2",
    "LeftHandMiddle3",
    "LeftHandRing1",
    "LeftHandRing2",
    "LeftHandRing3",
    "LeftHandPinky1",
    "LeftHandPinky2",
    "LeftHandPinky3",
    "RightHandThumb1",
    "RightHandThumb2",
    "RightHandThumb3",
    "RightHandIndex1",
    "RightHandIndex2",
    "RightHandIndex3",
    "RightHandMiddle1",
    "RightHandMiddle2",
    "RightHandMiddle3",
    "RightHandRing1",
    "RightHandRing2",
    "RightHandRing3",
    "RightHandPinky1",
    "RightHandPinky2",
    "RightHandPinky3",
    "Reference",
    "LeftFloorContact",
    "RightFloorContact",
    "HipsTranslation",
    "Props0",
    "Props1",
    "Props2",
    "Props3",
    "Props4",
    "GameModeParentLeftHipRoll",
    "GameModeParentLeftKnee",
    "GameModeParentLeftKneeRoll",
    "GameModeParentRightHipRoll",
    "GameModeParentRightKnee",
    "GameModeParentRightKneeRoll",
    "GameModeParentLeftShoulderRoll",
    "GameModeParentLeftElbow",
    "GameModeParentLeftElbowRoll",
    "GameModeParentRightShoulderRoll",
    "GameModeParentRightElbow",
    "GameModeParentRightElbowRoll",
    "LeftHandFloorContact",
    "RightHandFloorContact",
    "LeftFingerBase",
    "RightFingerBase",
    "Neck1",
    "Neck2",
    "Neck3",
    "Neck4",
    "Neck5",
    "Neck6",
    "Neck7",
    "Neck8",
    "Neck9",
    "LeftInHandThumb",
    "LeftHandThumb4",
    "LeftInHandIndex",
    "LeftHandIndex4",
    "LeftInHandMiddle",
    "LeftHandMiddle4",
    "LeftInHandRing",
    "LeftHandRing4",
    "LeftInHandPinky",
    "LeftHandPinky4",
    "LeftInHandExtraFinger",
    "LeftHandExtraFinger1",
    "LeftHandExtraFinger2",
    "LeftHandExtraFinger3",
    "LeftHandExtraFinger4",
    "RightInHandThumb",
    "RightHandThumb4",
    "RightInHandIndex",
    "RightHandIndex4",
    "RightInHandMiddle",
    "RightHandMiddle4",
    "RightInHandRing",
    "RightHandRing4",
    "RightInHandPinky",
    "RightHandPinky4",
    "RightInHandExtraFinger",
    "RightHandExtraFinger1",
    "RightHandExtraFinger2",
    "RightHandExtraFinger3",
    "RightHandExtraFinger4",
    "LeftInFootThumb",
    "LeftFootThumb1",
    "LeftFootThumb2",
    "LeftFootThumb3",
    "LeftFootThumb4",
    "LeftInFootIndex",
    "LeftFootIndex1",
    "LeftFootIndex2",
    "LeftFootIndex3",
    "LeftFootIndex4",
    "LeftInFootMiddle",
    "LeftFootMiddle1",
    "LeftFootMiddle2",
    "LeftFootMiddle3",
    "LeftFootMiddle4",
    "LeftInFootRing",
    "LeftFootRing1",
    "LeftFootRing2",
    "LeftFootRing3",
    "LeftFootRing4",
    "LeftInFootPinky",
    "LeftFootPinky1",
    "LeftFootPinky2",
    "LeftFootPinky3",
    "LeftFootPinky4",
    "LeftInFootExtraFinger",
    "LeftFootExtraFinger1",
    "LeftFootExtraFinger2",
    "LeftFootExtraFinger3",
    "LeftFootExtraFinger4",
    "RightInFootThumb",
    "RightFootThumb1",
    "RightFootThumb2",
    "RightFootThumb3",
    "RightFootThumb4",
    "RightInFootIndex",
    "RightFootIndex1",
    "RightFootIndex2",
    "RightFootIndex3",
    "RightFootIndex4",
    "RightInFootMiddle",
    "RightFootMiddle1",
    "RightFootMiddle2",
    "RightFootMiddle3",
    "RightFootMiddle4",
    "RightInFootRing",
    "RightFootRing1",
    "RightFootRing2",
    "RightFootRing3",
    "RightFootRing4",
    "RightInFootPinky",
    "RightFootPinky1",
    "RightFootPinky2",
    "RightFootPinky3",
    "RightFootPinky4",
    "RightInFootExtraFinger",
    "RightFootExtraFinger1",
    "RightFootExtraFinger2",
    "RightFootExtraFinger3",
    "RightFootExtraFinger4",
    "LeftShoulderExtra",
    "RightShoulderExtra",
};

// A labelled, ordered list of link ids. The position of an id in the list is the index that the
// group functions take and return.
struct CharacterGroup {
  const char* label;
  std::vector<int> ids;
};

// Appends first to last, both included, to a copy of ids. Calls can be nested to join separate
// ranges: 37 to 51 followed by 101 to 115 gives 30 ids, with id 101 at index 15.
std::vector<int> CharacterIdRange(std::vector<int> ids, int first, int last) {
  for (int id = first; id <= last; ++id)
    ids.push_back(id);
  return ids;
}

// The group table, addressed by group number. Ids 0 to 192 each appear in exactly one group,
// except 67 ("Reference"), which appears in none and is handled apart by the lookups. The last
// group has an empty label.
const std::vector<CharacterGroup>& CharacterGroups() {
  // Built on the first call and kept until the program ends, so the references and label pointers
  // handed out stay valid.
  static const std::vector<CharacterGroup> groups = {
      {"BASE", {0, 1, 2, 3, 5, 6, 7, 9, 12, 13, 14, 16, 17, 18, 20}},
      {"AUXILIARY", {4, 8, 11, 15, 19, 90, 91, 191, 192}},
      {"SPINE", CharacterIdRange({10}, 29, 36)},
      {"ROLL", CharacterIdRange({}, 21, 28)},
      {"SPECIAL", {70}},
      {"LEFTHAND", CharacterIdRange(CharacterIdRange({}, 37, 51), 101, 115)},
      {"RIGHTHAND", CharacterIdRange(CharacterIdRange({}, 52, 66), 116, 130)},
      {"PROPS", CharacterIdRange({}, 71, 75)},
      {"GAMEMODEPARENT", CharacterIdRange({}, 76, 87)},
      {"NECK", CharacterIdRange({}, 92, 100)},
      {"LEFTFOOT", CharacterIdRange({}, 131, 160)},
      {"RIGHTFOOT", CharacterIdRange({}, 161, 190)},
      {"", {68, 69, 88, 89}},
  };
  return groups;
}

// Ids below 90 belong to version 4000, the rest to 4500: 89 ("RightHandFloorContact") gives 4000
// and 90 ("LeftFingerBase") gives 4500. The id's range isn't checked here, callers do that first.
int CharacterLinkVersionOf(int id) { return id < 90 ? 4000 : 4500; }

// Tests the group before the index, because the group selects the list whose size bounds the
// index.
bool CharacterGroupEntryValid(int group, int index) {
  return group >= 0 && group < kFbxCharacterGroupCount && index >= 0 &&
         index < int(CharacterGroups()[size_t(group)].ids.size());
}

// Client tag of link 0's property. Link id n is tagged 1000 + n, which lets ConnectNotify get from
// a property to its link without comparing names.
constexpr int kCharacterLinkTagBase = 1000;

}  // namespace

// ---- link record ---------------------------------------------------------

KFbxCharacterLinkData& KFbxCharacterLinkData::operator=(const KFbxCharacterLinkData& other) {
  // Copies the link's values but not LinkProperty or MirrorProperties, so the destination stays
  // bound to its own properties. Code that wants the mirror handles too must copy them itself, as
  // GetCharacterLink does.
  if (this == &other) return *this;
  Node = other.Node;
  Name = other.Name;
  OffsetT = other.OffsetT;
  OffsetR = other.OffsetR;
  OffsetS = other.OffsetS;
  ParentROffset = other.ParentROffset;
  HasRotationSpace = other.HasRotationSpace;
  RotationLimits = other.RotationLimits;
  PreRotation = other.PreRotation;
  PostRotation = other.PostRotation;
  RotationOrder = other.RotationOrder;
  AxisLength = other.AxisLength;
  return *this;
}

// Restores the neutral values: no node, zero offsets and rotations, unit scaling and axis length.
// The property handles are left as they are. The node is only forgotten, not told, so a caller
// must first remove the link from it, as Destroy does.
void KFbxCharacterLinkData::Reset() {
  Node = nullptr;
  Name = KString();
  OffsetT = KFbxVector4(0.0, 0.0, 0.0, 1.0);
  OffsetR = KFbxVector4(0.0, 0.0, 0.0, 1.0);
  OffsetS = KFbxVector4(1.0, 1.0, 1.0, 1.0);
  ParentROffset = KFbxVector4(0.0, 0.0, 0.0, 1.0);
  HasRotationSpace = false;
  RotationLimits = KFbxLimits();
  PreRotation = KFbxVector4(0.0, 0.0, 0.0, 1.0);
  PostRotation = KFbxVector4(0.0, 0.0, 0.0, 1.0);
  RotationOrder = 0;
  AxisLength = 1.0;
}

// Maps an offset kind to its field, and gives null for other kinds such as eKFbxLinkName. The two
// loops below dereference the result unchecked, so each kind from eKFbxLinkOffsetT to
// eKFbxLinkParentROffset needs a case here.
KFbxVector4* KFbxCharacterLinkData::OffsetOf(int kind) {
  switch (kind) {
    case eKFbxLinkOffsetT: return &OffsetT;
    case eKFbxLinkOffsetR: return &OffsetR;
    case eKFbxLinkOffsetS: return &OffsetS;
    case eKFbxLinkParentROffset: return &ParentROffset;
    default: return nullptr;
  }
}

// Reads the offsets from those mirror properties that are bound. An offset without a valid
// property keeps its value, and the result is true when at least one property was valid.
bool KFbxCharacterLinkData::TakeOffsetsFromProperties() {
  bool taken = false;
  for (int kind = eKFbxLinkOffsetT; kind <= eKFbxLinkParentROffset; ++kind) {
    const KFbxProperty& property = MirrorProperties[kind];
    if (!property.IsValid()) continue;
    KFbxPropertyVector::Get(*OffsetOf(kind), property);
    taken = true;
  }
  return taken;
}

// The opposite direction: writes the offsets and the name into the bound mirror properties and
// skips the unbound ones.
void KFbxCharacterLinkData::StoreIntoProperties() {
  for (int kind = eKFbxLinkOffsetT; kind <= eKFbxLinkParentROffset; ++kind) {
    KFbxProperty& property = MirrorProperties[kind];
    if (!property.IsValid()) continue;
    const KFbxVector4& offset = *OffsetOf(kind);
    // The properties take three doubles, so the fourth component of the offset is not stored.
    const double xyz[3] = {offset[0], offset[1], offset[2]};
    property.SetValue(xyz, eKFbxVector);
  }
  KFbxProperty& name = MirrorProperties[eKFbxLinkName];
  // An empty name is not written, so the property keeps the text it had.
  if (name.IsValid() && !Name.IsEmpty()) name.SetValue(&Name, eKFbxString);
}

// ---- link table ----------------------------------------------------------

int KFbxCharacter::GetGroupLinkCount(int group) {
  if (group < 0 || group >= kFbxCharacterGroupCount) return 0;
  return int(CharacterGroups()[size_t(group)].ids.size());
}

// Translates a group and index into a link id, or -1 when either is out of range. For example,
// group 2 ("SPINE") holds 10, 29, 30 and so on, so index 1 gives 29, which is "Spine2".
int KFbxCharacter::GetGroupLinkId(int group, int index) {
  return CharacterGroupEntryValid(group, index) ? CharacterGroups()[size_t(group)].ids[size_t(index)] : -1;
}

const char* KFbxCharacter::GetGroupLinkName(int group, int index) {
  const int id = GetGroupLinkId(group, index);
  return id < 0 ? nullptr : kCharacterLinkNames[id];
}

// Gives 0 for an invalid entry, a value that no link version has.
int KFbxCharacter::GetGroupLinkVersion(int group, int index) {
  const int id = GetGroupLinkId(group, index);
  return id < 0 ? 0 : CharacterLinkVersionOf(id);
}

const char* KFbxCharacter::GetGroupLabel(int group) {
  if (group < 0 || group >= kFbxCharacterGroupCount) return nullptr;
  return CharacterGroups()[size_t(group)].label;
}

// Searches the groups in order for an exact, case-sensitive name. With limit set, group is also an
// input: the last group to search, so 2 covers groups 0 to 2 and a negative value finds nothing.
// Both outputs stay unchanged on failure. "Reference" is not found here, as it is in no group.
bool KFbxCharacter::FindLinkInGroups(const char* name, bool limit, int& group, int& index) {
  if (!name) return false;
  const int last = limit ? std::min(group, kFbxCharacterGroupCount - 1) : kFbxCharacterGroupCount - 1;
  for (int g = 0; g <= last; ++g) {
    const std::vector<int>& ids = CharacterGroups()[size_t(g)].ids;
    for (size_t i = 0; i < ids.size(); ++i)
      if (std::strcmp(kCharacterLinkNames[ids[i]], name) == 0) {
        group = g;
        index = int(i);
        return true;
      }
  }
  return false;
}

// The reverse of GetGroupLinkId. The reference link is turned away at once because no group lists
// it, and the outputs are written only on success.
bool KFbxCharacter::FindLinkGroup(int linkId, int& group, int& index) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount || linkId == kFbxCharacterReferenceLink) return false;
  for (int g = 0; g < kFbxCharacterGroupCount; ++g) {
    const std::vector<int>& ids = CharacterGroups()[size_t(g)].ids;
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == linkId) {
        group = g;
        index = int(i);
        return true;
      }
  }
  return false;
}

bool KFbxCharacter::GetLinkName(int linkId, const char*& name) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount) return false;
  name = kCharacterLinkNames[linkId];
  return true;
}

bool KFbxCharacter::GetLinkVersion(int linkId, int& version) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount) return false;
  version = CharacterLinkVersionOf(linkId);
  return true;
}

// Finds the id through the groups, then tries the reference link separately, since the group
// search can't reach it. linkId is untouched when the name is unknown.
bool KFbxCharacter::GetLinkIdByName(const char* name, int& linkId) {
  if (!name) return false;
  int group = 0, index = 0;
  if (FindLinkInGroups(name, false, group, index)) {
    linkId = GetGroupLinkId(group, index);
    return true;
  }
  if (std::strcmp(name, kCharacterLinkNames[kFbxCharacterReferenceLink]) == 0) {
    linkId = kFbxCharacterReferenceLink;
    return true;
  }
  return false;
}

// ---- object --------------------------------------------------------------

KFbxClassHandle KFbxCharacter::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCharacter); }

KFbxCharacter* KFbxCharacter::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCharacter>(ClassId(), manager, name);
}

KFbxCharacter* KFbxCharacter::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCharacter>(ClassId(), container, name);
}

namespace {
// The count passed along with this array in the constructor, 1, must match its number of entries.
const char* const kCharacterErrorTexts[] = {"internal error"};
}

KFbxCharacter::KFbxCharacter(KFbxKitManager* manager, const char* name)
    : KFbxConstraint(manager, name), mCharacterError(kCharacterErrorTexts, 1) {
  mControlSet = KFbxNew<KFbxControlSet>(this);
}

KFbxCharacter::~KFbxCharacter() {
  // Null when Destroy has already freed the control set, which keeps it from being deleted twice.
  if (mControlSet) KFbxDelete(mControlSet);
}

bool KFbxCharacter::ConstructCharacter(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  const bool force = true;
  // Several hundred properties are found or made by name: one name index
  // serves the lookups instead of a walk over the properties made so far.
  const KFbxProperty root = RootProperty();
  // If the caller has already started a name index, it is used and left running. Only an index
  // begun here is ended below.
  const bool indexed = root.GetRef().HasNameIndex();
  if (!indexed) root.GetRef().BeginNameIndex();
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    const std::string name = std::string(kCharacterLinkNames[id]) + "Link";
    const KFbxDataType& type = KFbxGetBuiltInDataType(eDTObject);
    // A property that already exists with this name and type is reused, so constructing over
    // existing properties makes no second one. Id 9, for instance, uses "SpineLink" and gets tag
    // 1009.
    KFbxProperty property = KFbxFindChildOfType(this, name.c_str(), type);
    if (!property.IsValid()) property = KFbxProperty::CreateOnObject(this, type, name.c_str(), "");
    if (property.IsValid()) property.GetRef().SetClientTag(kCharacterLinkTagBase + id);
    mLinks[id].LinkProperty = property;
  }
  ConstructSolverProperties(force);
  if (!indexed) root.GetRef().EndNameIndex();
  return constructed;
}

KStringList KFbxCharacter::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Character");
  return flags;
}

// ---- link records --------------------------------------------------------

bool KFbxCharacter::SetCharacterLink(int linkId, const KFbxCharacterLinkData& link, bool updateProperty) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount) return false;
  KFbxCharacterLinkData& stored = mLinks[linkId];
  // Must come before the assignment, which overwrites the only pointer to the old node.
  if (stored.Node) stored.Node->RemoveCharacterLink(this, KFbxCharacterLink::eCharacterLink, linkId, 0);
  stored = link;
  stored.StoreIntoProperties();
  if (stored.Node) stored.Node->AddCharacterLink(this, KFbxCharacterLink::eCharacterLink, linkId, 0);
  if (!updateProperty) return true;
  KFbxProperty property = stored.LinkProperty;
  // Held in a local because the disconnection below can come back through ConnectNotify and set
  // stored.Node to null. The connection that follows then puts the node back in the record.
  KFbxNode* node = stored.Node;
  if (property.IsValid()) {
    // The notifications below rebind the slot; they end where this started.
    property.DisconnectAllSrcObject();
    if (node) property.ConnectSourceObject(node);
  }
  return true;
}

// Returns false for an empty or out-of-range link. A null link argument is allowed and just asks
// whether the link is set.
bool KFbxCharacter::GetCharacterLink(int linkId, KFbxCharacterLinkData* link) const {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount || mLinks[linkId].IsEmpty()) return false;
  if (link) {
    *link = mLinks[linkId];
    // Assignment leaves out the mirror handles, so they are copied one by one. LinkProperty is not
    // handed out.
    for (int kind = 0; kind < eKFbxLinkPropertyKindCount; ++kind)
      link->MirrorProperties[kind] = mLinks[linkId].MirrorProperties[kind];
  }
  return true;
}

// Binds the mirror properties without moving any values. TakeLinkOffsetsFromProperties then reads
// the offsets from them, and the next SetCharacterLink writes into them.
bool KFbxCharacter::SetCharacterLinkProperties(int linkId, const KFbxCharacterLinkData& properties) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount) return false;
  for (int kind = 0; kind < eKFbxLinkPropertyKindCount; ++kind)
    mLinks[linkId].MirrorProperties[kind] = properties.MirrorProperties[kind];
  return true;
}

bool KFbxCharacter::TakeLinkOffsetsFromProperties(int linkId) {
  if (linkId < 0 || linkId >= kFbxCharacterLinkCount) return false;
  return mLinks[linkId].TakeOffsetsFromProperties();
}

// Drops the pointer without calling back to the node, unlike SetCharacterLink. Kinds other than
// eCharacterLink belong to the control set, which is null after Destroy.
void KFbxCharacter::ClearLinkNode(int kind, int index, int subIndex) {
  if (kind == KFbxCharacterLink::eCharacterLink) {
    if (index >= 0 && index < kFbxCharacterLinkCount) mLinks[index].Node = nullptr;
    return;
  }
  if (mControlSet) mControlSet->ClearNode(kind, index, subIndex);
}

// ---- input ---------------------------------------------------------------

void KFbxCharacter::SetOnlyInputSource(const char* propertyName, KFbxObject* object) {
  KFbxProperty property = FindProperty(propertyName);
  if (!property.IsValid()) return;
  property.DisconnectAllSrcObject();
  property.ConnectSourceObject(object);
}

// Acts only when the type agrees with the object's class. A null object or a mismatch leaves the
// current input in place, so this can't be used to clear it.
void KFbxCharacter::SetInput(int type, KFbxObject* object) {
  if (!object) return;
  if (type == eKFbxCharacterInputCharacter && object->Is(KFbxCharacter::ClassId())) {
    SetOnlyInputSource("SourceObject", object);
    SetOnlyInputSource("Character", object);
  } else if (type == eKFbxCharacterInputControlSet && object->Is(KFbxControlSetPlug::ClassId())) {
    SetOnlyInputSource("SourceObject", object);
    SetOnlyInputSource("ControlSet", object);
  }
}

KFbxObject* KFbxCharacter::GetInputObject() const {
  const KFbxProperty property = FindProperty("SourceObject");
  return property.IsValid() ? property.GetSourceObject(0) : nullptr;
}

// The type isn't stored but derived from the class of the object connected to "SourceObject", so
// it follows changes made directly to that connection.
int KFbxCharacter::GetInputType() const {
  const KFbxObject* input = GetInputObject();
  if (input && input->Is(KFbxCharacter::ClassId())) return eKFbxCharacterInputCharacter;
  if (input && input->Is(KFbxControlSetPlug::ClassId())) return eKFbxCharacterInputControlSet;
  return eKFbxCharacterInputNone;
}

// ---- notifications, copy, destroy ----------------------------------------

bool KFbxCharacter::ConnectNotify(const KFbxConnectNotice& notice) {
  if (notice.direction != 0 || !notice.source || !notice.destination) return KFbxConstraint::ConnectNotify(notice);
  const KFbxProperty& source = *notice.source;
  const KFbxProperty& destination = *notice.destination;
  const bool toRoot = destination == RootProperty();
  // Refuses a request to connect a property that is already a source of the root, so the same
  // connection isn't made twice.
  if (notice.kind == KFbxConnectNotice::eRequest && toRoot && RootProperty().IsConnectedSrcProperty(source))
    return false;
  KFbxObject* sourceObject = source.GetOwnerObject();
  if (!toRoot && destination.GetOwnerObject() == this && source.IsRoot() && sourceObject &&
      sourceObject->Is(KFbxNode::ClassId())) {
    const int tag = destination.GetRef().GetClientTag();
    // The tag gives the slot and the comparison confirms it, as a property with a tag in this
    // range need not be the link's own. Tag 1020 leads to id 20, "Head".
    if (tag >= kCharacterLinkTagBase && tag < kCharacterLinkTagBase + kFbxCharacterLinkCount &&
        destination == mLinks[tag - kCharacterLinkTagBase].LinkProperty) {
      const int id = tag - kCharacterLinkTagBase;
      // Works on a copy, since SetCharacterLink needs the old node still in the stored record to
      // unregister it.
      KFbxCharacterLinkData copy = mLinks[id];
      if (notice.kind == KFbxConnectNotice::eConnected)
        copy.Node = static_cast<KFbxNode*>(sourceObject);
      else if (notice.kind == KFbxConnectNotice::eDisconnecting)
        copy.Node = nullptr;
      SetCharacterLink(id, copy, false);
    }
  }
  // The connections made here end at named properties and not at the root, so their own notices
  // don't enter this branch again.
  if (notice.kind == KFbxConnectNotice::eConnected && toRoot && sourceObject) {
    if (sourceObject->Is(KFbxControlSetPlug::ClassId())) {
      if (mControlSet) mControlSet->FromPlug(static_cast<KFbxControlSetPlug*>(sourceObject));
      SetOnlyInputSource("SourceObject", sourceObject);
      SetOnlyInputSource("ControlSet", sourceObject);
    } else if (sourceObject->Is(KFbxCharacter::ClassId())) {
      SetOnlyInputSource("SourceObject", sourceObject);
      SetOnlyInputSource("Character", sourceObject);
    }
  }
  return KFbxConstraint::ConnectNotify(notice);
}

// Copies the constraint part, the input, the links and the control set from another character of
// the same class. Nodes are shared with the source, not duplicated. Links that are empty in the
// source are skipped, so this character keeps what it had in those slots.
void KFbxCharacter::Copy(const KFbxObject& other) {
  if (&other == this || !other.Is(KFbxCharacter::ClassId()) || !IsSameClass(other)) return;
  const KFbxCharacter& source = static_cast<const KFbxCharacter&>(other);
  KFbxConstraint::Copy(other);
  SetInput(source.GetInputType(), source.GetInputObject());
  for (int id = 0; id < kFbxCharacterLinkCount; ++id)
    if (!source.mLinks[id].IsEmpty()) SetCharacterLink(id, source.mLinks[id], true);
  // Either control set may be gone after Destroy. The rest has been copied by then.
  if (!mControlSet || !source.mControlSet) return;
  KFbxControlSet& target = *mControlSet;
  const KFbxControlSet& from = *source.mControlSet;
  target.SetType(from.GetType());
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    KFbxControlSetLink link;
    // Only links and effectors that the source reports are set, the others keep the target's
    // values.
    if (from.GetControlSetLink(id, &link)) target.SetControlSetLink(id, link);
  }
  for (int index = 0; index < kFbxControlSetEffectorCount; ++index) {
    KFbxControlSetEffector effector;
    if (from.GetEffector(index, &effector))
      target.SetEffector(index, effector.Node, effector.Show, effector.TActive, effector.RActive,
                         effector.CandidateTActive, effector.CandidateRActive);
    KFbxNode* aux = nullptr;
    if (from.GetEffectorAux(index, &aux, 1)) target.SetEffectorAux(index, aux, 1);
  }
}

void KFbxCharacter::Destroy(bool recursive, bool dependents) {
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    // The node has to be told before Reset clears the pointer to it.
    if (mLinks[id].Node) mLinks[id].Node->RemoveCharacterLink(this, KFbxCharacterLink::eCharacterLink, id, 0);
    mLinks[id].Reset();
  }
  if (mControlSet) {
    mControlSet->Reset();
    KFbxDelete(mControlSet);
    // ConnectNotify, ClearLinkNode and the destructor test this pointer, so it must be null before
    // the base class takes the object apart.
    mControlSet = nullptr;
  }
  KFbxConstraint::Destroy(recursive, dependents);
}
