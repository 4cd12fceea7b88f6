/*
 * Finds a property's channel curve in a layer and reads a node's global translation from the
 * scene's evaluator. The two functions share no state.
 */
#include "interchange/formats/motion/KMotionNodeSampler.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

KFbxAnimCurve* KMotionChannelCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, bool create) {
  if (!layer) return nullptr;
  const KString name = property.GetName();
  // The curve is reached through the curve node name that belongs to the property, not through the
  // property name itself.
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
  return property.GetAnimCurve(layer, nodeName.Text(), channel ? channel : name.Text(), create);
}

void KMotionGlobalTranslation(double out[3], KFbxNode* node, KFbxAnimLayer* layer, const KTime& time) {
  // Zeros are what the caller gets from the early returns below.
  out[0] = out[1] = out[2] = 0.0;
  if (!node) return;
  KFbxObject* scene = node->GetScene();
  if (!scene || !scene->Is(KFbxScene::ClassId())) return;
  KFbxAnimEvaluator* evaluator = static_cast<KFbxScene*>(scene)->GetEvaluator();
  if (!evaluator) return;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  // Without a stack the evaluator's current one is left alone and the infinite time asks for
  // static values.
  KFbxObject* stack = layer ? layer->GetDstObject(&stackClass, 0) : nullptr;
  if (stack) evaluator->SetCurrentStack(stack);
  const KFbxAffineMat44& global = evaluator->GetNodeGlobalTransform(node, stack ? time : KTime(KTime::kInfinite));
  // Row 3 of the matrix holds the translation.
  for (int c = 0; c < 3; ++c)
    out[c] = global.Get(3, c);
}
