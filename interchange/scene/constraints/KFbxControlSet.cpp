/*
 * Keeps the scene nodes assigned to a character's links, effectors and auxiliary effectors. Each
 * setter stores the node and also records a link to the character on that node; replacing a node
 * or calling Reset removes the old record first, so both sides stay in step. FromPlug and ToPlug
 * copy the assignments from and to a plug object, whose properties hold the nodes as connected
 * sources. ConstructPlug has to run before either copy, since it creates those properties and tags
 * each with the index that the copies decode.
 */
#include "interchange/scene/constraints/KFbxControlSet.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>

namespace {

// The position in this table is the effector index used by the arrays, the tags and
// DefaultEffector, so index 3 is "LeftWristEffector". Reordering would shift all of these. The
// table has to fill the declared size, because a missing entry would be null and GetEffectorIndex
// compares every entry.
const char* const kControlSetEffectorNames[kFbxControlSetEffectorCount] = {
    "HipsEffector",
    "LeftAnkleEffector",
    "RightAnkleEffector",
    "LeftWristEffector",
    "RightWristEffector",
    "LeftKneeEffector",
    "RightKneeEffector",
    "LeftElbowEffector",
    "RightElbowEffector",
    "ChestOriginEffector",
    "ChestEndEffector",
    "LeftFootEffector",
    "RightFootEffector",
    "LeftShoulderEffector",
    "RightShoulderEffector",
    "HeadEffector",
    "LeftHipEffector",
    "RightHipEffector",
    "LeftHandEffector",
    "RightHandEffector",
    "LeftHandThumbEffector",
    "LeftHandIndexEffector",
    "LeftHandMiddleEffector",
    "LeftHandRingEffector",
    "LeftHandPinkyEffector",
    "LeftHandExtraFingerEffector",
    "RightHandThumbEffector",
    "RightHandIndexEffector",
    "RightHandMiddleEffector",
    "RightHandRingEffector",
    "RightHandPinkyEffector",
    "RightHandExtraFingerEffector",
    "LeftFootThumbEffector",
    "LeftFootIndexEffector",
    "LeftFootMiddleEffector",
    "LeftFootRingEffector",
    "LeftFootPinkyEffector",
    "LeftFootExtraFingerEffector",
    "RightFootThumbEffector",
    "RightFootIndexEffector",
    "RightFootMiddleEffector",
    "RightFootRingEffector",
    "RightFootPinkyEffector",
    "RightFootExtraFingerEffector",
};

const char* const kControlSetPlugErrorTexts[] = {"Error"};
// The closing null ends the loop in ConstructPlug that adds these texts.
const char* const kControlSetTypeTexts[] = {"Node", "FK IK", "IK Only", nullptr};
// Added to an index to form a property's client tag: index 5 becomes 1005. A tag below 1000
// decodes to a negative number, which the copies skip.
constexpr int kControlSetTagBase = 1000;

bool ControlSetLinkInRange(int id) { return id >= 0 && id < kFbxCharacterLinkCount; }
bool ControlSetEffectorInRange(int index) { return index >= 0 && index < kFbxControlSetEffectorCount; }

// Links and effectors share the same base, so 1003 can mean link 3 or effector 3; which one
// follows from the plug list the property came from.
int ControlSetTagOf(const KFbxProperty& property) { return property.GetRef().GetClientTag() - kControlSetTagBase; }

}  // namespace

// ---- control set ---------------------------------------------------------

KFbxControlSet::KFbxControlSet(KFbxCharacter* character) : mCharacter(character) {
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i)
    mEffectors[i] = DefaultEffector(i);
}

// The hips (0) start with translation and rotation active, the ankles (1 and 2) with both plus
// their candidate flags, and the wrists (3 and 4) with translation and its candidate flag only.
// Other indices keep the member defaults.
KFbxControlSetEffector KFbxControlSet::DefaultEffector(int index) {
  KFbxControlSetEffector effector;
  if (index == 0) {
    effector.TActive = effector.RActive = true;
  } else if (index == 1 || index == 2) {
    effector.TActive = effector.RActive = effector.CandidateTActive = effector.CandidateRActive = true;
  } else if (index == 3 || index == 4) {
    effector.TActive = effector.CandidateTActive = true;
  }
  return effector;
}

// Kind, index and subIndex have to equal the values given to AddCharacterLink, as they identify
// the record to remove.
void KFbxControlSet::Unlink(KFbxNode* node, int kind, int index, int subIndex) const {
  if (node) node->RemoveCharacterLink(mCharacter, kind, index, subIndex);
}

bool KFbxControlSet::SetControlSetLink(int linkId, const KFbxControlSetLink& link) {
  if (!ControlSetLinkInRange(linkId)) return false;
  KFbxControlSetLink& stored = mLinks[linkId];
  // The old node is released before the entry is overwritten, since its pointer is gone
  // afterwards. Setting the same node again removes its record and adds it back, so none is
  // doubled.
  Unlink(stored.Node, KFbxCharacterLink::eControlSetLink, linkId, 0);
  if (link.IsEmpty()) {
    stored = KFbxControlSetLink();
    return true;
  }
  stored.Node = link.Node;
  stored.Name = link.Name;
  if (stored.Node) stored.Node->AddCharacterLink(mCharacter, KFbxCharacterLink::eControlSetLink, linkId, 0);
  return true;
}

// An empty entry returns false and leaves the output untouched. The output may be null when only
// the test is wanted.
bool KFbxControlSet::GetControlSetLink(int linkId, KFbxControlSetLink* link) const {
  if (!ControlSetLinkInRange(linkId) || mLinks[linkId].IsEmpty()) return false;
  if (link) *link = mLinks[linkId];
  return true;
}

// A null node clears the entry and still returns true; the flags then take the member defaults,
// not those of DefaultEffector. The auxiliary nodes of the index are left alone.
bool KFbxControlSet::SetEffector(int index, KFbxNode* node, bool show, bool tActive, bool rActive,
                                 bool candidateTActive, bool candidateRActive) {
  if (!ControlSetEffectorInRange(index)) return false;
  KFbxControlSetEffector& stored = mEffectors[index];
  Unlink(stored.Node, KFbxCharacterLink::eControlSetEffector, index, 0);
  if (!node) {
    stored = KFbxControlSetEffector();
    return true;
  }
  stored = KFbxControlSetEffector{node, show, tActive, rActive, candidateTActive, candidateRActive};
  node->AddCharacterLink(mCharacter, KFbxCharacterLink::eControlSetEffector, index, 0);
  return true;
}

// An effector counts as present only when it has a node, so the default flags of an unassigned hip
// or ankle are not reported.
bool KFbxControlSet::GetEffector(int index, KFbxControlSetEffector* effector) const {
  if (!ControlSetEffectorInRange(index) || !mEffectors[index].Node) return false;
  if (effector) *effector = mEffectors[index];
  return true;
}

// Callers count auxiliary nodes from 1, while the array and the record on the node count from 0:
// auxIndex 1 is stored in mAux[index][0] with subIndex 0. A null node empties the place.
bool KFbxControlSet::SetEffectorAux(int index, KFbxNode* node, int auxIndex) {
  if (!ControlSetEffectorInRange(index) || auxIndex < 1 || auxIndex > kFbxControlSetAuxCount) return false;
  KFbxNode*& stored = mAux[index][auxIndex - 1];
  Unlink(stored, KFbxCharacterLink::eControlSetEffectorAux, index, auxIndex - 1);
  stored = node;
  if (node) node->AddCharacterLink(mCharacter, KFbxCharacterLink::eControlSetEffectorAux, index, auxIndex - 1);
  return true;
}

bool KFbxControlSet::GetEffectorAux(int index, KFbxNode** node, int auxIndex) const {
  if (!ControlSetEffectorInRange(index) || auxIndex < 1 || auxIndex > kFbxControlSetAuxCount) return false;
  KFbxNode* stored = mAux[index][auxIndex - 1];
  if (!stored) return false;
  if (node) *node = stored;
  return true;
}

const char* KFbxControlSet::GetEffectorName(int index) {
  return ControlSetEffectorInRange(index) ? kControlSetEffectorNames[index] : nullptr;
}

// An exact, case-sensitive search; null and unknown names give -1, which the other methods reject
// as out of range.
int KFbxControlSet::GetEffectorIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i)
    if (std::strcmp(kControlSetEffectorNames[i], name) == 0) return i;
  return -1;
}

void KFbxControlSet::Reset() {
  mType = 0;
  mLockTransform = false;
  mLockPick = false;
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    KFbxControlSetLink& link = mLinks[id];
    if (!link.Node) continue;
    // The records on the nodes are removed while the pointers are still held; clearing first would
    // leave the nodes linked to the character.
    Unlink(link.Node, KFbxCharacterLink::eControlSetLink, id, 0);
    link = KFbxControlSetLink();
  }
  for (int i = 0; i < kFbxControlSetEffectorCount; ++i) {
    Unlink(mEffectors[i].Node, KFbxCharacterLink::eControlSetEffector, i, 0);
    mEffectors[i] = KFbxControlSetEffector();
    for (int aux = 0; aux < kFbxControlSetAuxCount; ++aux) {
      Unlink(mAux[i][aux], KFbxCharacterLink::eControlSetEffectorAux, i, aux);
      mAux[i][aux] = nullptr;
    }
  }
  // Only indices 0 to 4 have defaults that differ from a plain effector, so the rest need no
  // second pass.
  for (int i = 0; i < 5; ++i)
    mEffectors[i] = DefaultEffector(i);
}

// Drops the pointer alone: the name or flags of the entry stay, and the node's own record is not
// touched. The subIndex counts from 0, as in the stored records, unlike auxIndex in
// SetEffectorAux.
void KFbxControlSet::ClearNode(int kind, int index, int subIndex) {
  if (kind == KFbxCharacterLink::eControlSetLink && ControlSetLinkInRange(index)) {
    mLinks[index].Node = nullptr;
  } else if (kind == KFbxCharacterLink::eControlSetEffector && ControlSetEffectorInRange(index)) {
    mEffectors[index].Node = nullptr;
  } else if (kind == KFbxCharacterLink::eControlSetEffectorAux && ControlSetEffectorInRange(index) && subIndex >= 0 &&
             subIndex < kFbxControlSetAuxCount) {
    mAux[index][subIndex] = nullptr;
  }
}

void KFbxControlSet::FromPlug(KFbxControlSetPlug* plug) {
  if (!plug) return;
  const int type = plug->ControlSetType.GetInt();
  const bool useAxis = plug->UseAxis.GetBool();
  Reset();
  // Stored after Reset, which sets mType to 0 and would wipe it.
  mType = type;
  mUseAxis = useAxis;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  for (const KFbxProperty& property : plug->GetLinkProperties()) {
    KFbxNode* node = static_cast<KFbxNode*>(property.GetSourceObject(&nodeClass, 0));
    const int id = ControlSetTagOf(property);
    // The plug carries no link names, so they come back empty. A tag beyond the link range is
    // refused by SetControlSetLink.
    if (id >= 0) SetControlSetLink(id, KFbxControlSetLink{node, KString()});
  }
  for (const KFbxProperty& property : plug->GetEffectorProperties()) {
    const int index = ControlSetTagOf(property);
    if (index < 0) continue;
    const int count = property.CountSourceObjects(&nodeClass);
    for (int j = 0; j < count; ++j) {
      KFbxNode* node = static_cast<KFbxNode*>(property.GetSourceObject(&nodeClass, j));
      // The order of the sources decides their role: source 0 is the effector, source 1 goes to
      // mAux[index][0], source 2 to the next place. Sources beyond the auxiliary count are refused
      // by SetEffectorAux. An effector loaded here is shown with its four active flags off, while
      // one without sources keeps the defaults from Reset.
      if (j == 0)
        SetEffector(index, node, true, false, false, false, false);
      else
        SetEffectorAux(index, node, j);
    }
  }
}

void KFbxControlSet::ToPlug(KFbxControlSetPlug* plug) const {
  if (!plug) return;
  const int32_t type = mType;
  plug->ControlSetType.SetValue(&type, eKFbxEnum);
  plug->UseAxis.SetValue(&mUseAxis, eKFbxBool);
  for (KFbxProperty property : plug->GetLinkProperties()) {
    // Old connections are removed first, so nodes that are no longer assigned do not stay on the
    // plug.
    property.DisconnectAllSrcObject();
    const int id = ControlSetTagOf(property);
    if (ControlSetLinkInRange(id) && mLinks[id].Node) property.ConnectSourceObject(mLinks[id].Node);
  }
  for (KFbxProperty property : plug->GetEffectorProperties()) {
    property.DisconnectAllSrcObject();
    const int index = ControlSetTagOf(property);
    if (!ControlSetEffectorInRange(index)) continue;
    // The effector node is connected before the auxiliary ones because FromPlug takes the first
    // source as the effector. The flags are not written to the plug.
    if (mEffectors[index].Node) property.ConnectSourceObject(mEffectors[index].Node);
    for (int aux = 0; aux < kFbxControlSetAuxCount; ++aux)
      if (mAux[index][aux]) property.ConnectSourceObject(mAux[index][aux]);
  }
}

// ---- plug ----------------------------------------------------------------

KFbxClassHandle KFbxControlSetPlug::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxControlSetPlug); }

KFbxControlSetPlug* KFbxControlSetPlug::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxControlSetPlug>(ClassId(), manager, name);
}

KFbxControlSetPlug* KFbxControlSetPlug::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxControlSetPlug>(ClassId(), container, name);
}

KFbxControlSetPlug::KFbxControlSetPlug(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mError(kControlSetPlugErrorTexts, 1) {}

KStringList KFbxControlSetPlug::GetTypeFlags() const {
  KStringList flags;
  flags.Add("ControlSetPlug");
  return flags;
}

// The properties are set up whatever the base call returned, and that result is passed on at the
// end.
bool KFbxControlSetPlug::ConstructPlug(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  const bool useAxis = true;
  KFbxPropertyBool::Init(UseAxis, this, "UseAxis", KFbxGetBuiltInDataType(eDTBool), &useAxis, false, 0);
  KFbxInitProperty(ControlSetType, this, "ControlSetType", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, nullptr, false,
                   0);
  // The texts are added only to an empty enum, so a second run does not double them.
  if (ControlSetType.IsValid() && ControlSetType.GetEnumCount() == 0)
    for (const char* const* text = kControlSetTypeTexts; *text; ++text)
      ControlSetType.AddEnumValue(*text);
  KFbxInitProperty(Character, this, "Character", KFbxGetBuiltInDataType(eDTObject), eKFbxReference, nullptr, false, 0);
  const KFbxDataType& objectType = KFbxGetBuiltInDataType(eDTObject);
  // About two hundred link and effector properties: one name index serves
  // their lookups.
  const KFbxProperty root = RootProperty();
  // An index that is already open belongs to the caller, so it is neither started nor ended here.
  const bool indexed = root.GetRef().HasNameIndex();
  if (!indexed) root.GetRef().BeginNameIndex();
  // Takes an existing property of that name or creates one, and tags it in both cases so that
  // ControlSetTagOf can decode it later.
  auto dynamic = [&](const char* name, int tag) {
    KFbxProperty property = KFbxFindChildOfType(this, name, objectType);
    if (!property.IsValid()) property = KFbxProperty::CreateOnObject(this, objectType, name, "");
    if (property.IsValid()) property.GetRef().SetClientTag(kControlSetTagBase + tag);
    return property;
  };
  // Emptied first so that a repeated run does not list properties twice.
  mLinkProperties.clear();
  mEffectorProperties.clear();
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    // These 20 ids get no property, so neither copy carries their links through the plug.
    if (id >= 70 && id <= 89) continue;
    const char* name = nullptr;
    if (!KFbxCharacter::GetLinkName(id, name)) continue;
    mLinkProperties.push_back(dynamic(name, id));
  }
  for (int index = 0; index < kFbxControlSetEffectorCount; ++index)
    mEffectorProperties.push_back(dynamic(kControlSetEffectorNames[index], index));
  if (!indexed) root.GetRef().EndNameIndex();
  return constructed;
}
