#pragma once
// The layer work of KFbxScene::ConnectMaterialsToNodes and
// KFbxScene::ConnectTexturesToNodes, over the geometry layer classes.

class KFbxScene;

void KFbxConnectMaterialsToNodes(KFbxScene* scene);
void KFbxConnectTexturesToNodes(KFbxScene* scene);
// After reading: the texture elements of every geometry used by a node
// resolve their indices among its first node's textures into their direct
// arrays (index elements become index-to-direct; direct elements of the
// first channel take the node's textures they lack).
void KFbxBuildTextureLayersFromNodes(KFbxScene* scene);
// Installs both as the scene's layer conversions. Idempotent.
void KFbxSceneLayerConversionsInitialize();
