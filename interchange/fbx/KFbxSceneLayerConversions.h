#pragma once
// The layer work of KFbxScene::ConnectMaterialsToNodes and
// KFbxScene::ConnectTexturesToNodes, over the geometry layer classes.

class KFbxScene;

void KFbxConnectMaterialsToNodes(KFbxScene* scene);
void KFbxConnectTexturesToNodes(KFbxScene* scene);
// Installs both as the scene's layer conversions. Idempotent.
void KFbxSceneLayerConversionsInitialize();
