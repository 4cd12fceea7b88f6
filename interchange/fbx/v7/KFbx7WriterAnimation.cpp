// The animation objects of a 7.x file: stacks, layers, curve nodes and
// curves (key data version 4008, or 4007 in 7.1 files), written last in the
// "Objects" section while the Animation option is on.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"

// The thumbnail gets no record of its own: its properties and its block go inside the stack's
// block, so both must be written before EndObject closes that block and the field.
void KFbx7WriterImpl::WriteAnimationStack(KFbxObject* object) {
  WriteObjectHeader(object, "AnimationStack", object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  writer->WriteObjectProperties(object);
  if (KFbxThumbnail* thumbnail = static_cast<KFbxAnimStack*>(object)->GetThumbnail()) {
    writer->WriteObjectProperties(thumbnail);
    WriteThumbnailBlock(thumbnail);
  }
  EndObject();
}

// Serves layers and curve nodes alike. Whatever is not a layer is labelled "AnimationCurveNode",
// so only these two classes may be passed in.
void KFbx7WriterImpl::WriteAnimationPropertiesOnly(KFbxObject* object) {
  const char* type = object->Is(KFbxKernelClassId(eKFbxClass_KFbxAnimLayer)) ? "AnimationLayer" : "AnimationCurveNode";
  WriteObjectHeader(object, type, object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  writer->WriteObjectProperties(object);
  EndObject();
}

void KFbx7WriterImpl::WriteAnimationCurve(KFbxObject* object) {
  auto* curve = static_cast<KFbxAnimCurve*>(object);
  // A curve without keys leaves no object.
  if (curve->GetKeyCount() < 1) return;
  // Nothing may be opened before the key test above, because its early return closes neither a
  // block nor a field.
  WriteObjectHeader(curve, "AnimationCurve", curve->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  writer->WriteObjectProperties(curve);
  // Integer division picks the key format: 7100 / 100 is 71 and takes the older form, 7200 / 100
  // is 72 and goes to Store. In a 7.1 file a curve of another class keeps just its property block.
  if (file->GetFileVersion() / 100 == 71) {
    if (curve->Is(KFbxAnimCurveKFCurve::ClassId())) static_cast<KFbxAnimCurveKFCurve*>(curve)->StoreOlderVersion(*file);
  } else {
    curve->Store(*file);
  }
  EndObject();
}

bool KFbx7WriterImpl::WriteAnimationObjects(KFbxDocument* from) {
  // A switched-off option counts as success, so the caller does not take the skipped objects for a
  // failure.
  if (!BoolOption("Animation", true)) return true;
  // The chain stops at the first pass that answers false; a cancelled write answers false before
  // the first pass starts.
  return !cancelled &&
         WriteObjectsOfClass(from, KFbxKernelClassId(eKFbxClass_KFbxAnimStack),
                             &KFbx7WriterImpl::WriteAnimationStack) &&
         WriteObjectsOfClass(from, KFbxKernelClassId(eKFbxClass_KFbxAnimLayer),
                             &KFbx7WriterImpl::WriteAnimationLayer) &&
         WriteObjectsOfClass(from, KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode),
                             &KFbx7WriterImpl::WriteAnimationCurveNode) &&
         WriteObjectsOfClass(from, KFbxKernelClassId(eKFbxClass_KFbxAnimCurve), &KFbx7WriterImpl::WriteAnimationCurve);
}
