#include "interchange/scene/conversion/KFbxConversionRoots.h"

#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/conversion/KFbxUnitConversion.h"

#include <cmath>
#include <cstring>
#include <vector>

bool KFbxIsFbxRootNode(const KFbxNode* node) {
  return node && node->GetName() && std::strstr(node->GetName(), "Fbx_Root") != nullptr;
}

bool KFbxRemoveFbxRootNodes(KFbxScene* scene) {
  KFbxNode* root = scene ? scene->GetRootNode() : nullptr;
  if (!root) return false;
  std::vector<KFbxNode*> conversionRoots;
  for (int i = 0; i < root->GetChildCount(); ++i)
    if (KFbxIsFbxRootNode(root->GetChild(i))) conversionRoots.push_back(root->GetChild(i));
  if (conversionRoots.empty()) return true;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return false;
  const KFbxSceneUnitScale unit(settings->GetSystemUnit());
  const KFbxAxisConvention axis = settings->GetAxisSystem();
  for (KFbxNode* holder : conversionRoots) {
    const KFbxAffineMat44 global = holder->EvaluateGlobalTransform();
    const KFbxVector4 rotation = global.GetRotation();
    const KFbxVector4 scaling = global.GetScaling();
    const double scaleX = std::fabs(scaling[0]) <= 1e-6 ? 1.0 : scaling[0];
    KFbxAxisConvention sourceAxis(KFbxAxisConvention::eYUp);
    if (std::fabs(rotation[0] + 90.0) <= 1e-5)
      sourceAxis = KFbxAxisConvention(KFbxAxisConvention::eZUp);
    else if (std::fabs(rotation[0]) <= 1e-5)
      sourceAxis = axis;
    KFbxUnitScale sourceUnit;
    sourceUnit.scaleFactor = unit.scaleFactor * scaleX;
    sourceUnit.multiplier = 1.0;
    axis.ConvertChildren(holder, sourceAxis);
    unit.ConvertChildren(holder, sourceUnit, KFbxSceneUnitScale::DefaultConversionOptions());
    for (int i = holder->GetChildCount() - 1; i >= 0; --i)
      root->AddChild(holder->GetChild(i));
    root->RemoveChild(holder);
    holder->Delete(false, false);
  }
  return true;
}
