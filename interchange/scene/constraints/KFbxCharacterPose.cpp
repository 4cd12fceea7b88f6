#include "interchange/scene/constraints/KFbxCharacterPose.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <vector>

namespace {

const char* const kPoseCharacterName = "PoseCharacter";

// The node named like the source node under root (any depth), or null.
KFbxNode* PoseLookup(KFbxNode* root, const KFbxNode* node) {
  if (!root || !node) return nullptr;
  return root->FindChild(node->GetName(), true, false);
}

}  // namespace

KFbxClassHandle KFbxCharacterPose::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCharacterPose); }

KFbxCharacterPose* KFbxCharacterPose::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCharacterPose>(ClassId(), manager, name);
}

KFbxCharacterPose* KFbxCharacterPose::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCharacterPose>(ClassId(), container, name);
}

bool KFbxCharacterPose::Construct(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  mScene = KFbxScene::Create(GetManager(), "");
  if (mScene) {
    mScene->Clear();
    mScene->CreateCharacter(kPoseCharacterName);
  }
  return constructed;
}

void KFbxCharacterPose::Destroy(bool recursive, bool dependents) {
  // The private scene stays with the manager, which frees it with the rest.
  mScene = nullptr;
  KFbxObject::Destroy(recursive, dependents);
}

void KFbxCharacterPose::Reset() {
  if (!mScene) return;
  mScene->Clear();
  mScene->CreateCharacter(kPoseCharacterName);
}

KFbxNode* KFbxCharacterPose::GetRootNode() const { return mScene ? mScene->GetRootNode() : nullptr; }

KFbxCharacter* KFbxCharacterPose::GetCharacter() const { return mScene ? mScene->GetCharacter(0) : nullptr; }

void KFbxCharacterPose::Copy(const KFbxObject& other) {
  if (&other == this || !other.Is(KFbxCharacterPose::ClassId())) return;
  const KFbxCharacterPose& source = static_cast<const KFbxCharacterPose&>(other);
  KFbxObject::Copy(other);
  CloneHierarchy(source.GetRootNode(), GetRootNode());
  CopyCharacter(source.GetCharacter(), GetCharacter(), GetRootNode());
}

void KFbxCharacterPose::CloneHierarchy(KFbxNode* from, KFbxNode* to) {
  if (!from || !to) return;
  // An explicit stack: skeletons of any depth.
  struct Step {
    KFbxNode* from;
    KFbxNode* to;
    int next;
  };
  std::vector<Step> stack{{from, to, 0}};
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next >= top.from->GetChildCount(false)) {
      stack.pop_back();
      continue;
    }
    KFbxNode* child = top.from->GetChild(top.next++);
    KFbxNode* parent = top.to;
    if (!child) continue;
    KFbxObject* clone = child->Clone(0, nullptr);
    if (!clone) continue;
    if (!clone->Is(KFbxNode::ClassId())) continue;
    KFbxNode* cloneNode = static_cast<KFbxNode*>(clone);
    parent->AddChild(cloneNode);
    stack.push_back(Step{child, cloneNode, 0});
  }
}

void KFbxCharacterPose::CopyCharacter(KFbxCharacter* source, KFbxCharacter* target, KFbxNode* root) {
  if (!source || !target) return;
  target->SetInput(source->GetInputType(), source->GetInputObject());
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    KFbxCharacterLinkData from;
    if (!source->GetCharacterLink(id, &from) || !from.Node) continue;
    KFbxNode* found = PoseLookup(root, from.Node);
    if (!found) continue;
    KFbxCharacterLinkData link = from;
    link.Node = found;
    link.Name = KString();
    target->SetCharacterLink(id, link, true);
  }
  const int rows = KFbxCharacter::GetParameterCount();
  for (int row = 0; row < rows; ++row) {
    const char *legacy = nullptr, *value = nullptr, *mode = nullptr;
    int kind = 0, component = 0;
    if (!KFbxCharacter::GetParameter(row, legacy, value, mode, kind, component)) continue;
    for (const char* name : {value, mode}) {
      if (!name) continue;
      KFbxProperty to = target->FindProperty(name);
      const KFbxProperty fromProperty = source->FindProperty(name);
      if (to.IsValid() && fromProperty.IsValid()) to.CopyValue(fromProperty);
    }
  }
  KFbxControlSet& targetSet = target->GetControlSet();
  const KFbxControlSet& sourceSet = source->GetControlSet();
  targetSet.SetType(sourceSet.GetType());
  targetSet.SetLockTransform(sourceSet.GetLockTransform());
  targetSet.SetLockPick(sourceSet.GetLockPick());
  for (int id = 0; id < kFbxCharacterLinkCount; ++id) {
    KFbxControlSetLink link;
    if (!sourceSet.GetControlSetLink(id, &link)) continue;
    if (link.Node) link.Node = PoseLookup(root, link.Node);
    targetSet.SetControlSetLink(id, link);
  }
  for (int index = 0; index < kFbxControlSetEffectorCount; ++index) {
    KFbxControlSetEffector effector;
    if (sourceSet.GetEffector(index, &effector))
      if (KFbxNode* found = PoseLookup(root, effector.Node))
        targetSet.SetEffector(index, found, effector.Show, effector.TActive, effector.RActive,
                              effector.CandidateTActive, effector.CandidateRActive);
    KFbxNode* aux = nullptr;
    if (sourceSet.GetEffectorAux(index, &aux, 1))
      if (KFbxNode* found = PoseLookup(root, aux)) targetSet.SetEffectorAux(index, found, 1);
  }
}
