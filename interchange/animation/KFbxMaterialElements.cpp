/*
 * Passes over each geometry of a scene bring its layers' material elements in line with the
 * materials of the nodes using it. Geometries and their nodes are gathered through object
 * connections into plain lists first, so connecting or reordering materials later does not disturb
 * the iteration. Normalising pushes from element to node, while rebuilding reads the node's list
 * and rewrites the element. Both treat a null scene as nothing to do and skip layers without a
 * filled material element.
 */
#include "interchange/animation/KFbxMaterialElements.h"

#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMatelIntType = 10;
constexpr int kMatelReferenceType = 20;

std::vector<KFbxGeometryBase*> MatelSceneGeometries(KFbxScene* scene) {
  std::vector<KFbxGeometryBase*> geometries;
  const KFbxClassHandle geometryClass = KFbxGeometryBase::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&geometryClass); ++i)
    if (auto* geometry = static_cast<KFbxGeometryBase*>(scene->GetSrcObject(&geometryClass, i)))
      geometries.push_back(geometry);
  return geometries;
}

std::vector<KFbxNode*> MatelNodesUsing(KFbxGeometryBase* geometry) {
  std::vector<KFbxNode*> nodes;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  for (int i = 0; i < geometry->GetDstObjectCount(&nodeClass); ++i)
    if (auto* node = static_cast<KFbxNode*>(geometry->GetDstObject(&nodeClass, i))) nodes.push_back(node);
  return nodes;
}

}  // namespace

// Each reference is handed over by address, so the array reads a pointer-sized value from the
// vector, which only has to outlive the call.
void KFbxSetMaterialReferences(KFbxLayerElementArray& references, const std::vector<KFbxObject*>& materials) {
  if (materials.empty()) {
    references.Clear();
    return;
  }
  references.SetCount(int(materials.size()));
  for (size_t k = 0; k < materials.size(); ++k)
    references.SetAt(int(k), &materials[k], kMatelReferenceType);
}

void KFbxNormalizeMaterialElements(KFbxScene* scene) {
  if (!scene) return;
  for (KFbxGeometryBase* geometry : MatelSceneGeometries(scene)) {
    const std::vector<KFbxNode*> nodes = MatelNodesUsing(geometry);
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
      KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
      if (!element || !element->HasArrays()) continue;
      if (nodes.empty()) {
        element->Clear();
        continue;
      }
      // The mode switch happens for the first node only, since later nodes already find the
      // element indexed. The connecting step below still runs for each of them, so instances of a
      // geometry all receive its materials.
      for (KFbxNode* node : nodes) {
        KFbxLayerElementArray& materials = element->GetDirectArray();
        if (element->GetReferenceMode() == KFbxLayerElement::eDirect) {
          element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
          KFbxLayerElementArray& indices = element->GetIndexArray();
          // Identity indices keep the old meaning of the direct entries: three materials give 0,
          // 1, 2, so slot k still shows entry k.
          const int count = materials.GetCount();
          indices.SetCount(count);
          for (int32_t i = 0; i < count; ++i)
            indices.SetAt(i, &i, kMatelIntType);
        }
        const int count = materials.GetCount();
        for (int i = 0; i < count; ++i) {
          KFbxObject* material = materials.GetReferenceAt(i);
          if (material && !node->RootProperty().IsConnectedToObject(material)) node->ConnectSrcObject(material);
        }
      }
    }
  }
}

// Only the first node of a geometry supplies the materials; a geometry without a node is left as
// it is.
void KFbxRebuildMaterialDirectArrays(KFbxScene* scene) {
  if (!scene) return;
  for (KFbxGeometryBase* geometry : MatelSceneGeometries(scene)) {
    KFbxNode* node = geometry->GetNode(0);
    if (!node) continue;
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
      KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
      if (!element || !element->HasArrays()) continue;
      // The node's materials as they stand before the direct array (which
      // mirrors them) is rewritten.
      std::vector<KFbxObject*> nodeMaterials;
      for (int i = 0; i < node->GetMaterialCount(); ++i)
        nodeMaterials.push_back(node->GetMaterial(i));
      KFbxLayerElementArray& direct = element->GetDirectArray();
      if (element->GetReferenceMode() == KFbxLayerElement::eDirect) {
        KFbxSetMaterialReferences(direct, nodeMaterials);
        continue;
      }
      KFbxLayerElementArray& indices = element->GetIndexArray();
      std::vector<KFbxObject*> referenced;
      // Slots start at -1, so an index that is negative, past the node's list or naming a null
      // material stays unassigned.
      std::vector<int32_t> rewritten(size_t(std::max(0, indices.GetCount())), -1);
      for (size_t k = 0; k < rewritten.size(); ++k) {
        const int i = indices.GetIntAt(int(k));
        KFbxObject* material = i >= 0 && size_t(i) < nodeMaterials.size() ? nodeMaterials[size_t(i)] : nullptr;
        if (!material) continue;
        auto found = std::find(referenced.begin(), referenced.end(), material);
        // When the material is new, the distance equals the current size, which is the position
        // the push below gives it. It has to be taken before that push, which may invalidate the
        // iterator. With node materials A, B, C and indices 2, 0, 2, 7 the result is 0, 1, 0, -1
        // and the direct array C, A.
        rewritten[k] = int32_t(found - referenced.begin());
        if (found == referenced.end()) referenced.push_back(material);
      }
      element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
      for (size_t k = 0; k < rewritten.size(); ++k)
        indices.SetAt(int(k), &rewritten[k], kMatelIntType);
      // Comes last because writing the direct array reorders the node's materials, and the old
      // indices had to be resolved against the former order.
      KFbxSetMaterialReferences(direct, referenced);
    }
  }
}
