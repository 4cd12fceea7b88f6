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
// After reading: the material elements of every geometry used by a node
// resolve against its first node's materials the same way (index elements
// become index-to-direct, -1 for an index naming no material; direct ones
// take the node's materials they lack). indexedOnly: index elements only.
void KFbxBuildMaterialLayersFromNodes(KFbxScene* scene, bool indexedOnly);
// Installs both as the scene's layer conversions. Idempotent.
void KFbxSceneLayerConversionsInitialize();
