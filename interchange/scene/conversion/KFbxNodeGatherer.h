#pragma once
// KFbxNodeGatherer: the nodes below a root that a scene conversion works on,
// with the curve nodes of their "Lcl Translation", "Lcl Rotation" and
// "Lcl Scaling" in the first layer of every animation stack of their scene.

#include <vector>

class KFbxAnimCurveNode;
class KFbxNode;

class KFbxNodeGatherer {
public:
  enum EMode {
    eChildren = 0,     // the root's direct children only
    eDescendants = 1,  // every node below the root
    eRrsNodes = 2      // below the root's children: nodes of inherit type 2 ("Rrs") or of no scene
  };

  // Appends to the lists; a node whose attribute type is in excludedTypes is
  // skipped with its whole subtree. The walk keeps its own stack (no
  // recursion), parents before children, children in order.
  void Gather(KFbxNode* root, int mode, const std::vector<int>& excludedTypes = {});
  void Clear();

  KFbxNode* GetRoot() const { return mRoot; }
  const std::vector<KFbxNode*>& Nodes() const { return mNodes; }
  const std::vector<KFbxAnimCurveNode*>& TranslationCurveNodes() const { return mTranslation; }
  const std::vector<KFbxAnimCurveNode*>& RotationCurveNodes() const { return mRotation; }
  const std::vector<KFbxAnimCurveNode*>& ScalingCurveNodes() const { return mScaling; }

private:
  void Add(KFbxNode* node);

  KFbxNode* mRoot = nullptr;
  std::vector<KFbxNode*> mNodes;
  std::vector<KFbxAnimCurveNode*> mTranslation, mRotation, mScaling;
};
