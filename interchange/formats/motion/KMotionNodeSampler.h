#pragma once
// KMotionNodeSampler: a node's global translation at a time, composed from
// the local translation, rotation (kit X-Y-Z Euler degrees) and scaling of the
// node and its ancestors, each channel taken from its curve in one animation
// layer or, without a curve, from the property. It stands in for the kit's
// scene evaluator, which answers the identity; pivots, pre- and
// post-rotations are not applied.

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
