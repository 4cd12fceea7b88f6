// "Constraint" objects of the 7.x and 6.1 writers: the constraint kinds with
// their type name, "MultiLayer" and property block; 6.1 parent constraints
// add the offsets of their first parent; characters add their link blocks
// (KFbx7WriterCharacters.cpp).

#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/document/KFbxScene.h"

// A character follows the Character option alone, every other object the Constraint option. With
// Constraint off and Character on, just the characters are written.
bool KFbx7WriterImpl::IsWrittenConstraint(KFbxObject* object, bool constraints, bool characters) {
  return object->Is(KFbxCharacter::ClassId()) ? characters : constraints;
}

void KFbx7WriterImpl::WriteConstraints(KFbxScene* written) {
  const bool constraints = BoolOption("Constraint", true);
  const bool characters = BoolOption("Character", true);
  if (!constraints && !characters) return;
  const KFbxClassHandle classId = KFbxConstraint::ClassId();
  // The cancel flag is read before each object, so a cancel leaves the current record complete and
  // closed.
  for (int i = 0; i < written->GetSrcObjectCount(&classId) && !cancelled; ++i) {
    KFbxObject* constraint = written->GetSrcObject(&classId, i);
    if (!constraint || !IsWrittenConstraint(constraint, constraints, characters)) continue;
    WriteConstraint(constraint, written);
  }
}

void KFbx7WriterImpl::WriteConstraint(KFbxObject* constraint, KFbxScene* written) {
  const char* typeName = constraint->GetClassId().GetFbxSubTypeName();
  WriteObjectHeader(constraint, "Constraint", typeName);
  file->BeginBlock();
  WriteConstraintHead(constraint);
  writer->WriteObjectProperties(constraint);
  // The link blocks come after the property block and still inside the object. Passing false makes
  // WriteCharacterBody use its fixed flags instead of the character's properties.
  if (constraint->Is(KFbxCharacter::ClassId()))
    WriteCharacterBody(static_cast<KFbxCharacter*>(constraint), written, false);
  EndObject();
}

void KFbx7WriterImpl::WriteConstraintHead(KFbxObject* constraint) {
  file->WriteStringField("Type", constraint->GetClassId().GetFbxSubTypeName());
  file->WriteIntField("MultiLayer", 0);
}

// Does nothing for other constraint kinds or for a parent constraint without a source, so callers
// may pass any constraint object.
void KFbx7WriterImpl::WriteParentOffsets6(KFbxObject* object) {
  if (!object->Is(KFbxConstraintParent::ClassId())) return;
  auto* parent = static_cast<KFbxConstraintParent*>(object);
  KFbxObject* source = parent->GetSource(0);
  if (!source) return;
  const KFbxVector4 rotation = parent->GetRotationOffset(source);
  const KFbxVector4 translation = parent->GetTranslationOffset(source);
  file->WriteIntField("Version", 101);
  // Rotation comes first, then translation, then three zeros. A rotation of (0, 90, 0) with a
  // translation of (1, 2, 3) gives 0, 90, 0, 1, 2, 3, 0, 0, 0.
  const double values[9] = {rotation[0], rotation[1], rotation[2], translation[0], translation[1], translation[2],
                            0.0,         0.0,         0.0};
  file->WriteDoublesField("Offset", 9, values);
}
