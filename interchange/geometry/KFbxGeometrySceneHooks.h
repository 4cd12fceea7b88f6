#pragma once
// The scene library's hooks that need the geometry classes: the skin clusters
// of a node's geometry for the bind-pose check (KFbxSetPoseClusterHook), a
// geometry's control points for the camera manipulator's framing
// (KFbxSetControlPointsHook) and the kit manager's CreateMissingBindPoses
// (KFbxSetMissingBindPosesHook), which adds a bind pose "VornickBindPose" for
// the skinned nodes of a scene that none covers; pivot folding's cluster step
// and pivot baking's geometry step (KFbxSetPivotGeometryHooks).
// KFbxGeometryInitialize installs them.

void KFbxGeometryInstallSceneHooks();
