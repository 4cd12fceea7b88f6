/*
 * Keeps selections as connections between objects: a set's sources are its members, and a
 * selection node's source is the object it refers to. Only the vertex, edge and polygon indices
 * are stored in the selection node itself. An index query therefore starts at a member and, if
 * that is a plain object, follows its destination connections to a selection node.
 */
#include "interchange/scene/document/KFbxSelectionSet.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>

namespace {
// Compares the exact class name, so an object whose class reports another name counts as a plain
// one. The static_casts below depend on this test.
bool IsSelectionNodeObject(const KFbxObject* object) {
  return object && std::strcmp(object->GetClassId().GetName(), "KFbxSelectionNode") == 0;
}
}  // namespace

KFbxClassHandle KFbxSelectionNode::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSelectionNode); }

KFbxSelectionNode* KFbxSelectionNode::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSelectionNode>(ClassId(), manager, name);
}

KFbxSelectionNode* KFbxSelectionNode::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSelectionNode>(ClassId(), container, name);
}

// Reacts only when the source of the cut connection is the root property of an object, which
// stands for the object itself; cuts from its other properties are ignored. Only the first set
// found is left.
bool KFbxSelectionNode::ConnectNotify(const KFbxConnectNotice& notice) {
  if (notice.kind == KFbxConnectNotice::eDisconnected && notice.direction == 1 && notice.source &&
      notice.source->IsRoot() && notice.source->GetOwnerObject()) {
    const KFbxClassHandle setClass = KFbxSelectionSet::ClassId();
    if (KFbxObject* set = GetDstObject(&setClass, 0)) set->DisconnectSrcObject(this);
  }
  return true;
}

void KFbxSelectionNode::SetObject(KFbxObject* object) {
  // Source 0 is fetched again after each cut because the list shrinks. A refused disconnection
  // must end the loop, or it would fetch the same source forever.
  while (KFbxObject* source = GetSrcObject(nullptr, 0))
    if (!DisconnectSrcObject(source)) break;
  if (object) ConnectSrcObject(object);
}

std::vector<int32_t>* KFbxSelectionNode::GetComponentIndices(int kind) {
  std::vector<int32_t>* const table[3] = {&mVertexIndexArray, &mEdgeIndexArray, &mPolygonIndexArray};
  return kind >= 0 && kind < 3 ? table[kind] : nullptr;
}

KFbxClassHandle KFbxSelectionSet::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSelectionSet); }

KFbxSelectionSet* KFbxSelectionSet::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSelectionSet>(ClassId(), manager, name);
}

KFbxSelectionSet* KFbxSelectionSet::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSelectionSet>(ClassId(), container, name);
}

bool KFbxSelectionSet::ConstructProperties(bool firstOfClass) {
  const KString empty;
  KFbxInitProperty(SelectionSetAnnotation, this, "SelectionSetAnnotation", KFbxGetBuiltInDataType(eDTKString),
                   eKFbxString, &empty, firstOfClass, 0);
  return KFbxObject::ConstructProperties(firstOfClass);
}

// Replaces the contents of indices. The kind must be 0 to 2, since the returned pointer is
// dereferenced unchecked; the three callers pass enumerators. If several selection nodes refer to
// the member, the first in its destination list answers.
void KFbxSelectionSet::GetComponentIndices(const KFbxObject* member, int kind, std::vector<int32_t>& indices) {
  if (!member) return;
  KFbxObject* holder = const_cast<KFbxObject*>(member);
  if (!IsSelectionNodeObject(member)) {
    const KFbxClassHandle nodeClass = KFbxSelectionNode::ClassId();
    holder = member->GetDstObject(&nodeClass, 0);
  }
  if (!holder) return;
  indices = *static_cast<KFbxSelectionNode*>(holder)->GetComponentIndices(kind);
}

void KFbxSelectionSet::GetVertexIndices(const KFbxObject* member, std::vector<int32_t>& indices) const {
  GetComponentIndices(member, KFbxSelectionNode::eVertexComponent, indices);
}

void KFbxSelectionSet::GetEdgeIndices(const KFbxObject* member, std::vector<int32_t>& indices) const {
  GetComponentIndices(member, KFbxSelectionNode::eEdgeComponent, indices);
}

void KFbxSelectionSet::GetPolygonIndices(const KFbxObject* member, std::vector<int32_t>& indices) const {
  GetComponentIndices(member, KFbxSelectionNode::ePolygonComponent, indices);
}

// Appends to both lists without clearing them, and skips null members.
void KFbxSelectionSet::GetMembersByKind(std::vector<KFbxSelectionNode*>& selectionNodes,
                                        std::vector<KFbxObject*>& others) const {
  for (int i = 0, count = GetSrcObjectCount(); i < count; ++i) {
    KFbxObject* member = GetSrcObject(nullptr, i);
    if (IsSelectionNodeObject(member))
      selectionNodes.push_back(static_cast<KFbxSelectionNode*>(member));
    else if (member)
      others.push_back(member);
  }
}
