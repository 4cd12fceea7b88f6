#pragma once
// KMotionNodeSampler: a node's global translation at a time, from its scene's
// evaluator working on the animation stack that holds the layer (static
// values without a layer), and the channel curves of a property in a layer.

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxNode;
class KFbxProperty;
class KTime;

void KMotionGlobalTranslation(double out[3], KFbxNode* node, KFbxAnimLayer* layer, const KTime& time);

// The curve of one channel ("X", "Y", "Z"; null: the property's own name, for
// single-channel properties) of a property in a layer; made when create is
// set, else null when absent.
KFbxAnimCurve* KMotionChannelCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, bool create);
