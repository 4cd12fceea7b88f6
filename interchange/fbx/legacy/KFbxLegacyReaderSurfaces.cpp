// Legacy NURB and patch attributes: the FBX 7 reader's surface content with
// the legacy rules (exact knot counts, "Closed" read as closed in every
// version), followed by the layout's tail: layers, links and shapes in the
// object layout; materials, textures, links, shapes and "GeometryLayer"
// blocks in the model layout. The links of model-layout skins, once the
// hierarchy stands.

#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

bool KFbxLegacyReaderImpl::ReadSurfaceAttribute(KFbxNode* node, const KString& type) {
  KFbxGeometry* geometry = nullptr;
  if (type == KString("Nurb"))
    geometry = KFbxNurb::Create(scene, "");
  else if (type == KString("Patch"))
    geometry = KFbxPatch::Create(scene, "");
  else
    return false;
  if (!geometry) return true;
  node->SetNodeAttribute(geometry);
  KFbx7ReaderImpl::SurfaceHooks hooks;
  if (IsModelLayout()) {
    hooks.layers = [this](KFbxGeometryBase* surface) {
      ReadMaterials(surface);
      ReadTextures();
    };
    hooks.rigging = [this](KFbxGeometry* surface) {
      twin->ReadGeometryRigging(surface);
      ReadGeometryLayers(surface);
      // Materials and the first texture channel apply to the whole surface.
      if (surface->GetLayerCount() == 0) surface->CreateLayer();
      if (KFbxLayer* layer = surface->GetLayer(0)) {
        for (KFbxLayerElement* element :
             {static_cast<KFbxLayerElement*>(layer->GetMaterials()),
              static_cast<KFbxLayerElement*>(layer->GetTextures(KFbxLayerElement::kFirstChannel))}) {
          if (!element) continue;
          element->SetMappingMode(KFbxLayerElement::eAllSame);
          element->SetReferenceMode(KFbxLayerElement::eDirect);
        }
      }
    };
  } else {
    hooks.layers = [this](KFbxGeometryBase* surface) { ReadLayers(surface); };
    hooks.rigging = [this](KFbxGeometry* surface) { twin->ReadGeometryRigging(surface); };
  }
  twin->LegacyFields().ReadSurfaceContent(geometry, KFbx7ReaderImpl::eSurfaceRulesLegacy, hooks);
  return true;
}

void KFbxLegacyReaderImpl::LinkClusters(KFbxNode* root, KFbxNode* node) {
  if (!node) return;
  auto* geometry = dynamic_cast<KFbxGeometry*>(node->GetNodeAttribute());
  if (geometry && geometry->GetDeformerCount(KFbxDeformer::eSkin) > 0)
    if (auto* skin = static_cast<KFbxSkin*>(geometry->GetDeformer(0, KFbxDeformer::eSkin)))
      for (int c = 0; c < skin->GetClusterCount(); ++c) {
        KFbxCluster* cluster = skin->GetCluster(c);
        if (!cluster) continue;
        const KString linkName = KFbxLegacyStripPrefix(KString(cluster->GetLinkName()));
        if (!cluster->GetLink() && !linkName.IsEmpty())
          if (KFbxNode* link = root->FindChild(linkName.Text(), true)) cluster->SetLink(link);
        const KString associateName = KFbxLegacyStripPrefix(KString(cluster->GetAssociateModelName()));
        if (!cluster->GetAssociateModel() && !associateName.IsEmpty())
          if (KFbxNode* associate = root->FindChild(associateName.Text(), true)) cluster->SetAssociateModel(associate);
      }
  for (int i = 0; i < node->GetChildCount(); ++i)
    LinkClusters(root, node->GetChild(i));
}
