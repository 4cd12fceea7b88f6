#pragma once
// Conversion root nodes: a node whose name contains "Fbx_Root" carries, in
// its rotation and scaling, the axis and unit change of everything below it.

class KFbxNode;
class KFbxScene;

// False for null.
bool KFbxIsFbxRootNode(const KFbxNode* node);
// Removes every conversion root node directly below the scene's root node,
// in child order: its children are converted into the scene's axis system
// and unit (from the system and unit its global rotation and scaling
// describe) and moved, in their order, under the root node; the node is
// destroyed. The global settings are left as they are. False without a
// scene or root node, else true (also when there was none).
bool KFbxRemoveFbxRootNodes(KFbxScene* scene);
