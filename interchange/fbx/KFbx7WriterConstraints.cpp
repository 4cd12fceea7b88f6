// "Constraint" objects of the 7.x and 6.1 writers: the constraint kinds with
// their type name, "MultiLayer" and property block; 6.1 parent constraints
// add the offsets of their first parent. Characters wait for their class.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/KFbx7WriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/KFbxConstraint.h"
#include "interchange/scene/KFbxScene.h"

bool KFbx7WriterImpl::IsWrittenConstraint(KFbxObject* object, bool constraints) {
  // Characters (constraint kind 7) have no class in the kit yet: none is written.
  const KFbxClassHandle character = KFbxKitManager::FindClass("KFbxCharacter");
  if (character.IsValid() && object->Is(character)) return false;
  return constraints;
}

void KFbx7WriterImpl::WriteConstraints(KFbxScene* written) {
  const bool constraints = BoolOption("Constraint", true);
  if (!constraints && !BoolOption("Character", true)) return;
  const KFbxClassHandle classId = KFbxConstraint::ClassId();
  for (int i = 0; i < written->GetSrcObjectCount(&classId) && !cancelled; ++i) {
    KFbxObject* constraint = written->GetSrcObject(&classId, i);
    if (!constraint || !IsWrittenConstraint(constraint, constraints)) continue;
    const char* typeName = constraint->GetClassId().GetFbxSubTypeName();
    WriteObjectHeader(constraint, "Constraint", typeName);
    file->BeginBlock();
    WriteConstraintHead(constraint);
    writer->WriteObjectProperties(constraint);
    EndObject();
  }
}

void KFbx7WriterImpl::WriteConstraintHead(KFbxObject* constraint) {
  file->WriteStringField("Type", constraint->GetClassId().GetFbxSubTypeName());
  file->WriteIntField("MultiLayer", 0);
}

void KFbx7WriterImpl::WriteParentOffsets6(KFbxObject* object) {
  if (!object->Is(KFbxConstraintParent::ClassId())) return;
  auto* parent = static_cast<KFbxConstraintParent*>(object);
  KFbxObject* source = parent->GetSource(0);
  if (!source) return;
  const KFbxVector4 rotation = parent->GetRotationOffset(source);
  const KFbxVector4 translation = parent->GetTranslationOffset(source);
  file->WriteIntField("Version", 101);
  const double values[9] = {rotation[0], rotation[1], rotation[2], translation[0], translation[1], translation[2],
                            0.0,         0.0,         0.0};
  file->WriteDoublesField("Offset", 9, values);
}
