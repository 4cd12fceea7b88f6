/*
 * Supplies the class handles, factories and constructors of the two deformer bases. Each Create
 * passes its own ClassId() to the kit's shared factory helpers, either for a manager or inside a
 * container object, and both bases take their error holder from KFbxDeformerParts.
 */
#include "interchange/scene/deformers/KFbxDeformer.h"

#include "interchange/base/objects/KFbxKitManager.h"

namespace {
const char* const kDeformerErrorTexts[] = {"Error"};
}  // namespace

// The count passed here must equal the length of the text table, so a text added there needs a new
// count here.
KFbxDeformerParts::KFbxDeformerParts() : mError(kDeformerErrorTexts, 1) {}

KFbxClassHandle KFbxDeformer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxDeformer); }

KFbxDeformer* KFbxDeformer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxDeformer>(ClassId(), manager, name);
}

KFbxDeformer* KFbxDeformer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxDeformer>(ClassId(), container, name);
}

KFbxDeformer::KFbxDeformer(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

KFbxClassHandle KFbxSubDeformer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSubDeformer); }

KFbxSubDeformer* KFbxSubDeformer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSubDeformer>(ClassId(), manager, name);
}

KFbxSubDeformer* KFbxSubDeformer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSubDeformer>(ClassId(), container, name);
}

KFbxSubDeformer::KFbxSubDeformer(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
