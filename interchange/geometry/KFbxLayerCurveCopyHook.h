#pragma once
// Copying the function curve that animates one property in an animation
// layer onto another property in the same layer, keys included (the geometry
// converter's blend-shape animation copy). The animation library lies above
// the geometry libraries and installs the hook; a copy asked without it
// reports the missing hook once and answers false.

class KFbxObject;
class KFbxProperty;

// True when from has a curve in the layer; to's curve is then created when
// missing and becomes a copy of it.
using KFbxLayerCurveCopyHook = bool (*)(KFbxObject* layer, KFbxProperty& from, KFbxProperty& to);
void KFbxSetLayerCurveCopyHook(KFbxLayerCurveCopyHook hook);
bool KFbxCopyLayerCurve(KFbxObject* layer, KFbxProperty& from, KFbxProperty& to);
