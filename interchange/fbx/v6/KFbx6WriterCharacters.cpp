// Character poses and control-set plugs of the 6.1 writer (characters are
// written with the constraints); the bodies are the 7.x writer's.

#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/fbx/common/KFbxCharactersPoseScene.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacterPose.h"
#include "interchange/scene/constraints/KFbxControlSet.h"
#include "interchange/scene/document/KFbxScene.h"

void KFbx6WriterImpl::WriteCharacterObjects6(KFbxScene* written) {
  if (!written || !BoolOption("Character", true)) return;
  for (int i = 0; i < written->GetCharacterPoseCount() && !cancelled; ++i) {
    KFbxCharacterPose* pose = written->GetCharacterPose(i);
    if (!pose) continue;
    WriteObjectHeader(pose, "Pose", pose->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    file->BeginField("PoseScene");
    file->BeginBlock();
    // A failed nested write keeps its error in the temporary exporter.
    KFbxWriteCharacterPoseScene(manager, Settings(), file, pose);
    file->EndBlock();
    file->EndField();
    EndObject6();
  }
  WriteControlSetPlugs(written);
}

void KFbx6WriterImpl::WriteControlSetPlugs(KFbxScene* written) {
  for (int i = 0; i < written->GetControlSetPlugCount() && !cancelled; ++i) {
    KFbxControlSetPlug* plug = written->GetControlSetPlug(i);
    if (!plug) continue;
    WriteObjectHeader(plug, "ControlSetPlug", plug->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    shared.WriteControlSetPlugBody(plug);
    writer->WriteObjectProperties(plug);
    EndObject6();
  }
}
