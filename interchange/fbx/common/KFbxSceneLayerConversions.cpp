/*
 * Moves material and texture assignments between the layer elements of geometries and the source
 * connections of the nodes that use them. Towards the nodes, direct elements become
 * index-to-direct and the objects in their direct arrays are connected to each using node. The
 * other way, index entries that count a node's sources become positions in the element's own
 * direct array. The conversions first collect the scene's geometries, then the nodes of each;
 * without nodes, the connecting functions destroy the elements and the building ones skip the
 * geometry. Only the connecting pair is registered by the initializer.
 */
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kIndexItem = 10;

// The result is a list of its own, so connections changed later do not shift the positions of the
// walk. The pointers are not owned.
std::vector<KFbxGeometryBase*> SceneGeometries(KFbxScene* scene) {
  std::vector<KFbxGeometryBase*> geometries;
  const KFbxClassHandle geometryClass = KFbxGeometryBase::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&geometryClass); ++i)
    geometries.push_back(static_cast<KFbxGeometryBase*>(scene->GetSrcObject(&geometryClass, i)));
  return geometries;
}

// Nodes are destinations of the geometry, and one geometry can be used by several of them.
std::vector<KFbxNode*> NodesUsing(KFbxGeometryBase* geometry) {
  std::vector<KFbxNode*> nodes;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  for (int i = 0; i < geometry->GetDstObjectCount(&nodeClass); ++i)
    nodes.push_back(static_cast<KFbxNode*>(geometry->GetDstObject(&nodeClass, i)));
  return nodes;
}

// Direct -> index-to-direct, index i for direct entry i.
void MakeIdentityIndexToDirect(KFbxLayerElement* element) {
  // An element in another mode is left alone, and a locked one stays direct. Callers therefore
  // test the mode again afterwards instead of relying on the conversion.
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) return;
  const int count = element->GetDirectArray().GetCount();
  if (count < 0) return;  // locked: left as it is
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  KFbxLayerElementArray& indices = element->GetIndexArray();
  indices.SetCount(count);
  for (int32_t i = 0; i < count; ++i)
    indices.SetAt(i, &i, kIndexItem);
}

// Each reference of the direct array that the node does not hold yet becomes
// one of its sources.
void ConnectReferences(KFbxNode* node, KFbxLayerElementArray& references) {
  // A negative count, as a locked array gives, simply runs no step.
  const int count = references.GetCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = references.GetReferenceAt(i);
    // The test also covers duplicates: an object listed twice is connected at its first entry and
    // found connected at the second.
    if (object && !node->RootProperty().IsConnectedToObject(object)) node->ConnectSrcObject(object);
  }
}

// An asset-referencing material is replaced on the node by a plain object
// that carries only the reference (one substitute per material, listed in
// the order met: the materials are deleted in that order, not in one of
// addresses, which differs from run to run).
void SubstituteAssetReferences(KFbxScene* scene, KFbxNode* node, int count,
                               std::vector<std::pair<KFbxObject*, KFbxObject*>>& substitutes) {
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  const KFbxDataType stringType = KFbxGetBuiltInDataType(eDTKString);
  // The position k runs over the node's own materials, not over the direct array, whose count only
  // serves as the limit. Where the node has no material at k, the step is skipped.
  for (int k = 0; k < count; ++k) {
    KFbxObject* material = node->GetSrcObject(&materialClass, k);
    if (!material) continue;
    KFbxProperty reference = material->FindPropertyOfType("TVLQAssetReferenceID", stringType, true);
    if (!reference.IsValid()) continue;
    // The list is shared by all nodes and geometries of one run, so a material met again gets the
    // substitute already made for it.
    auto known = std::find_if(substitutes.begin(), substitutes.end(),
                              [material](const auto& entry) { return entry.first == material; });
    if (known == substitutes.end()) known = substitutes.emplace(substitutes.end(), material, nullptr);
    // The reference is taken after the insertion; one taken before could be left dangling when the
    // vector grows.
    KFbxObject*& substitute = known->second;
    if (!substitute) {
      substitute = KFbxObject::CreateIn(scene, material->GetName());
      if (!substitute) continue;
      KFbxProperty copy = KFbxProperty::CreateOnObject(substitute, stringType, "TVLQAssetReferenceID");
      const KString text = reference.GetString();
      copy.SetValue(&text, eKFbxString);
    }
    // The substitute is a plain object and so has no position among the materials. With materials
    // A, B, C and B replaced at k = 1, C is now at 1: k goes back so that the next step meets C,
    // and count falls from 3 to 2.
    node->DisconnectSrcObject(material);
    if (!node->RootProperty().IsConnectedToObject(substitute)) node->ConnectSrcObject(substitute);
    --k;  // the next material moved into this position
    --count;
  }
}

}  // namespace

// Works in two phases: the walk connects and substitutes, and replaced materials are deleted only
// after the last geometry. Deleting during the walk would leave dangling pointers, because other
// nodes and direct arrays can still refer to the same material.
void KFbxConnectMaterialsToNodes(KFbxScene* scene) {
  if (!scene) return;
  std::vector<std::pair<KFbxObject*, KFbxObject*>> substitutes;
  for (KFbxGeometryBase* geometry : SceneGeometries(scene)) {
    if (!geometry) continue;
    const std::vector<KFbxNode*> nodes = NodesUsing(geometry);
    if (nodes.empty()) {
      for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry->GetLayer(l);
        if (KFbxLayerElementMaterial* element = layer->GetMaterials()) {
          // The layer lets go of the element before it is destroyed, so it does not keep a pointer
          // to a dead object.
          layer->SetMaterials(nullptr);
          element->Destroy();
        }
      }
      continue;
    }
    for (KFbxNode* node : nodes) {
      for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
        if (!element || !element->HasArrays()) continue;
        // Only the pass for the first node converts; for further nodes the element is
        // index-to-direct already. The test that follows drops elements in another mode, among
        // them a locked direct one.
        MakeIdentityIndexToDirect(element);
        if (element->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) continue;
        // The order matters: the materials have to be sources of the node before those with an
        // asset reference can be exchanged there.
        ConnectReferences(node, element->GetDirectArray());
        SubstituteAssetReferences(scene, node, element->GetDirectArray().GetCount(), substitutes);
      }
    }
  }
  for (auto& [material, substitute] : substitutes) {
    (void)substitute;
    // The property connections of the material are cut in both directions before it is deleted.
    KFbxProperty root = material->RootProperty();
    root.DisconnectAllSrcProperty();
    root.DisconnectAllDstProperty();
    material->Delete();
  }
}

// Unlike for materials, the loop over the nodes is the innermost one, so each element is converted
// and its indices are checked just once.
void KFbxConnectTexturesToNodes(KFbxScene* scene) {
  if (!scene) return;
  for (KFbxGeometryBase* geometry : SceneGeometries(scene)) {
    if (!geometry) continue;
    const std::vector<KFbxNode*> nodes = NodesUsing(geometry);
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
      for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry->GetLayer(l);
        KFbxLayerElementTexture* element = layer->GetTextures(c);
        if (!element) continue;
        if (nodes.empty()) {
          layer->SetTextures(c, nullptr);
          element->Destroy();
          continue;
        }
        if (!element->HasArrays()) continue;
        MakeIdentityIndexToDirect(element);
        if (element->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) continue;
        KFbxLayerElementArray& textures = element->GetDirectArray();
        const int count = textures.GetCount();
        // A locked array gives no count: its indices are not judged by it.
        if (count < 0) continue;
        for (KFbxNode* node : nodes)
          ConnectReferences(node, textures);
        KFbxLayerElementArray& indices = element->GetIndexArray();
        const int32_t none = -1;
        // An index past the direct array would name no texture and becomes -1: with a count of 2,
        // the indices 0 and 1 stay and 2 is replaced. Negative entries are left as they are.
        for (int k = 0; k < indices.GetCount(); ++k)
          if (indices.GetIntAt(k) >= count) indices.SetAt(k, &none, kIndexItem);
      }
    }
  }
}

namespace {

// Index entries count the node's sources of the class; they become positions
// in the element's direct array (appended when absent), -1 for an index naming
// none; the element becomes index-to-direct.
void LayerConversionsIndexFromNode(KFbxLayerElement* element, KFbxNode* node, const KFbxClassHandle& classId) {
  // With node sources T0, T1, T2, an empty direct array and the indices 2, 0, 2, the direct array
  // becomes T2, T0 and the indices 0, 1, 0. The conversion must not be repeated on its own result:
  // the new positions would be read as source numbers again and give 1, 2, 1.
  KFbxLayerElementArray& direct = element->GetDirectArray();
  KFbxLayerElementArray& indices = element->GetIndexArray();
  const int count = node->GetSrcObjectCount(&classId);
  for (int k = 0; k < indices.GetCount(); ++k) {
    const int index = indices.GetIntAt(k);
    KFbxObject* object = index >= 0 && index < count ? node->GetSrcObject(&classId, index) : nullptr;
    int32_t position = -1;
    if (object) {
      // The array stores pointers, so the address of the pointer is passed and a match means the
      // same object. Objects are added once, however many entries name them.
      position = direct.Find(&object);
      if (position < 0) position = direct.Add(&object, eKFbxReference);
    }
    indices.SetAt(k, &position, kIndexItem);
  }
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
}

// The direct array takes the node's sources of the class beyond its count.
void LayerConversionsAppendFromNode(KFbxLayerElement* element, KFbxNode* node, const KFbxClassHandle& classId) {
  // The entries already present are taken to stand for the node's first sources and are not
  // compared: with 2 entries and 5 sources, sources 2, 3 and 4 are added.
  KFbxLayerElementArray& direct = element->GetDirectArray();
  for (int k = direct.GetCount(), count = node->GetSrcObjectCount(&classId); k < count; ++k) {
    KFbxObject* object = node->GetSrcObject(&classId, k);
    direct.Add(&object, eKFbxReference);
  }
}

}  // namespace

void KFbxBuildTextureLayersFromNodes(KFbxScene* scene) {
  if (!scene) return;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  for (KFbxGeometryBase* geometry : SceneGeometries(scene)) {
    if (!geometry) continue;
    const std::vector<KFbxNode*> nodes = NodesUsing(geometry);
    if (nodes.empty()) continue;
    // An index can count the sources of one node only, so the first user decides for the geometry.
    KFbxNode* node = nodes.front();
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
      for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(c);
        if (!element) continue;
        const int mode = element->GetReferenceMode();
        // An element without indices takes the node's textures on the first channel only;
        // elsewhere it stays unchanged, since the node's list does not tell the channels apart and
        // each would receive the same textures.
        if (mode == KFbxLayerElement::eIndex || mode == KFbxLayerElement::eIndexToDirect)
          LayerConversionsIndexFromNode(element, node, textureClass);
        else if (c == KFbxLayerElement::kFirstChannel)
          LayerConversionsAppendFromNode(element, node, textureClass);
      }
    }
  }
}

void KFbxBuildMaterialLayersFromNodes(KFbxScene* scene, bool indexedOnly) {
  if (!scene) return;
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  for (KFbxGeometryBase* geometry : SceneGeometries(scene)) {
    if (!geometry) continue;
    const std::vector<KFbxNode*> nodes = NodesUsing(geometry);
    if (nodes.empty()) continue;
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
      KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
      if (!element) continue;
      const int mode = element->GetReferenceMode();
      // With indexedOnly set, just eIndex elements are converted, and elements that have their own
      // direct array in use keep it. Otherwise index-to-direct entries are also read as source
      // numbers of the node, and direct elements are filled up from it.
      if (mode == KFbxLayerElement::eIndex || (!indexedOnly && mode == KFbxLayerElement::eIndexToDirect))
        LayerConversionsIndexFromNode(element, nodes.front(), materialClass);
      else if (!indexedOnly && mode == KFbxLayerElement::eDirect)
        LayerConversionsAppendFromNode(element, nodes.front(), materialClass);
    }
  }
}

// Hands over the addresses of the two connecting functions, which others can then call through the
// registered structure.
void KFbxSceneLayerConversionsInitialize() {
  KFbxSetSceneLayerConversions(KFbxSceneLayerConversions{&KFbxConnectMaterialsToNodes, &KFbxConnectTexturesToNodes});
}
