#include "interchange/formats/motion/KMotionNodeSampler.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/KFbxNode.h"

namespace {

void SamplerChannels(double out[3], KFbxProperty& property, KFbxAnimLayer* layer, const KTime& time) {
  property.GetValue(out, eKFbxVector);
  if (!layer) return;
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a)
    if (KFbxAnimCurve* curve = KMotionChannelCurve(property, layer, kAxes[a], false))
      if (curve->GetKeyCount() > 0) out[a] = curve->Evaluate(time);
}

}  // namespace

KFbxAnimCurve* KMotionChannelCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, bool create) {
  if (!layer) return nullptr;
  const KString name = property.GetName();
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
  return property.GetAnimCurve(layer, nodeName.Text(), channel ? channel : name.Text(), create);
}

void KMotionGlobalTranslation(double out[3], KFbxNode* node, KFbxAnimLayer* layer, const KTime& time) {
  // Row vectors: p_parent = p x S x R + T, repeated up the chain.
  double p[3] = {0, 0, 0};
  for (KFbxNode* at = node; at && at->GetParent(); at = at->GetParent()) {
    double t[3], r[3], s[3];
    SamplerChannels(t, at->LclTranslation, layer, time);
    SamplerChannels(r, at->LclRotation, layer, time);
    SamplerChannels(s, at->LclScaling, layer, time);
    KFbxDouble44 m;
    KFbxMakeRotationMatrix(m, r);
    const double scaled[3] = {p[0] * s[0], p[1] * s[1], p[2] * s[2]};
    for (int c = 0; c < 3; ++c)
      p[c] = scaled[0] * m[0][c] + scaled[1] * m[1][c] + scaled[2] * m[2][c] + t[c];
  }
  for (int c = 0; c < 3; ++c)
    out[c] = p[c];
}
