/*
 * Attributes keep no list of the nodes that use them: users are counted and fetched through the
 * connections, as destinations of class KFbxNode.
 */
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxNodeAttribute::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxNodeAttribute); }

KFbxNodeAttribute* KFbxNodeAttribute::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNodeAttribute>(ClassId(), manager, name);
}

KFbxNodeAttribute* KFbxNodeAttribute::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNodeAttribute>(ClassId(), container, name);
}

bool KFbxNodeAttribute::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  const KFbxVector4 grey(0.8, 0.8, 0.8);
  KFbxPropertyVector::Init(Color, this, "Color", KFbxGetBuiltInDataType(eDTColor), &grey, firstOfClass, 0);
  return true;
}

int KFbxNodeAttribute::GetNodeCount() const {
  const KFbxClassHandle node = KFbxNode::ClassId();
  return GetDstObjectCount(&node);
}

KFbxNode* KFbxNodeAttribute::GetNode(int index) const {
  // The count uses the same class filter as the fetch below, so index is a position among the
  // nodes alone: with two nodes and one object of an unrelated class as destinations, 0 and 1 are
  // valid and 2 gives null.
  if (index < 0 || index >= GetNodeCount()) return nullptr;
  const KFbxClassHandle node = KFbxNode::ClassId();
  KFbxObject* object = GetDstObject(&node, index);
  return object && object->Is(node) ? static_cast<KFbxNode*>(object) : nullptr;
}
