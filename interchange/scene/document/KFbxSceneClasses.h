#pragma once
// Plugs the scene classes into the kit manager's class registry (their create
// functions) and gives the writer base its view of a scene's root node.
// Linking any scene class does it before main (KFbxNode.cpp); a program that builds managers
// during static initialisation calls KFbxSceneInitialize first. Managers
// created before the call keep the classes as unavailable.

void KFbxSceneInitialize();
