/*
 * Walks a node tree and records objects whose names were met before, in the walk or in an optional
 * reference scene. The walk hands each node to Accept, which checks the node itself and then the
 * materials, textures and videos reached through its geometry. Each kind has a seen list that
 * later names are compared with and a list of duplicates. These lists carry over from one Start to
 * the next until Clear empties them. The reporting function at the end runs such a walk for node
 * names alone and turns the duplicates into text.
 */
#include "interchange/io/KFbxDuplicateNameFinder.h"

#include "interchange/base/strings/KString.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <cstring>

namespace {

bool DuplicateFinderHasName(const KPtrArray<KFbxObject*>& objects, const char* name) {
  for (int i = 0; i < objects.GetCount(); ++i)
    if (objects.GetAt(i) && std::strcmp(objects.GetAt(i)->GetName(), name) == 0) return true;
  return false;
}

// The textures of one texture element's direct array.
template <typename Visit> void DuplicateFinderEachTexture(KFbxLayerContainer* geometry, Visit visit) {
  // Covers every layer and every texture channel. A texture is visited once for each array entry
  // that holds it, so the visitor may get the same object repeatedly.
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    if (!layer) continue;
    for (int channel = KFbxLayerElement::kFirstChannel; channel <= KFbxLayerElement::kLastChannel; ++channel) {
      KFbxLayerElementTexture* element = layer->GetTextures(channel);
      if (!element) continue;
      KFbxLayerElementArray& direct = element->GetDirectArray();
      const int count = direct.GetCount();
      for (int i = 0; i < count; ++i) {
        KFbxObject* texture = nullptr;
        if (direct.GetAt(i, &texture) && texture) visit(texture);
      }
    }
  }
}

}  // namespace

KFbxNodeCollector::~KFbxNodeCollector() = default;

void KFbxNodeCollector::Walk(KFbxNode* node) {
  if (!node) return;
  // Accept decides only whether the node is kept; the children of a refused node are walked all
  // the same.
  if (Accept(node)) mAccepted.Add(node);
  for (int i = 0; i < node->GetChildCount(); ++i)
    Walk(node->GetChild(i));
}

const KPtrArray<KFbxNode*>& KFbxNodeCollector::Start(KFbxNode* root) {
  // Earlier accepted nodes are not dropped here, so a second Start appends to them. The returned
  // reference is to the collector's own array and lives no longer than the collector.
  mRoot = root;
  Walk(root);
  return mAccepted;
}

KFbxDuplicateNameFinder::KFbxDuplicateNameFinder(KFbxScene* referenceScene) : mReference(referenceScene) {}

KFbxDuplicateNameFinder::~KFbxDuplicateNameFinder() = default;

bool KFbxDuplicateNameFinder::GetCheck(int check) const { return check >= 0 && check < eCheckCount && mChecks[check]; }

void KFbxDuplicateNameFinder::SetCheck(int check, bool on) {
  if (check >= 0 && check < eCheckCount) mChecks[check] = on;
}

void KFbxDuplicateNameFinder::Clear() {
  // The check switches, the reference scene and the stored root survive, so the finder can be
  // started again with the same settings.
  for (int list = 0; list < eListCount; ++list) {
    mSeen[list].Clear();
    mDuplicates[list].Clear();
  }
  mAccepted.Clear();
}

bool KFbxDuplicateNameFinder::CheckNode(KFbxNode* node) {
  if (!node) return false;
  // With the check off the node is still remembered, but no name is compared.
  if (!mChecks[eNodes]) {
    mSeen[eNodeList].Add(node);
    return false;
  }
  const char* name = node->GetName();
  KFbxNode* referenceRoot = mReference ? mReference->GetRootNode() : nullptr;
  // The comparison must come before the node joins the seen list, or each node would match itself.
  // For nodes named A, B, A only the third is reported, since the first A had nothing before it.
  bool duplicate =
      (referenceRoot && referenceRoot->FindChild(name, true)) || DuplicateFinderHasName(mSeen[eNodeList], name);
  if (duplicate) mDuplicates[eNodeList].Add(node);
  if (mSeen[eNodeList].Find(node) < 0) mSeen[eNodeList].Add(node);
  return duplicate;
}

bool KFbxDuplicateNameFinder::CheckOne(KFbxObject* object, int list, bool inReference) {
  // Lists and checks are separate enums; this table pairs them and needs one entry per list, in
  // EList order.
  static constexpr int kCheckOfList[eListCount] = {eNodes, eMaterials, eTextures, eVideos, eGenericNodes};
  if (!mChecks[kCheckOfList[list]]) {
    mSeen[list].Add(object);
    return false;
  }
  // Names are compared, not objects, so an object met a second time matches its own entry. The
  // Find below only keeps it from being entered in the seen list twice.
  bool duplicate = inReference || DuplicateFinderHasName(mSeen[list], object->GetName());
  if (duplicate) mDuplicates[list].Add(object);
  if (mSeen[list].Find(object) < 0) mSeen[list].Add(object);
  return duplicate;
}

bool KFbxDuplicateNameFinder::CheckMaterials(KFbxObject* geometry, KFbxNode* node) {
  auto* container = dynamic_cast<KFbxLayerContainer*>(geometry);
  if (!container || !node) return false;
  bool found = false;
  for (int l = 0; l < container->GetLayerCount(); ++l) {
    KFbxLayer* layer = container->GetLayer(l);
    KFbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    // The layer only decides whether the materials are checked; the materials themselves come from
    // the node. They are gone through once for each layer whose material element is not in eIndex
    // mode.
    if (!element || element->GetReferenceMode() == KFbxLayerElement::eIndex) continue;
    for (int m = 0; m < node->GetMaterialCount(); ++m) {
      KFbxObject* material = node->GetMaterial(m);
      if (!material) continue;
      bool inReference = mReference && mReference->FindMaterial(material->GetName());
      // CheckOne stands on the left of || so that it runs for every material even after a hit; it
      // also fills the lists.
      found = CheckOne(material, eMaterialList, inReference) || found;
    }
  }
  return found;
}

bool KFbxDuplicateNameFinder::CheckTextures(KFbxObject* geometry) {
  auto* container = dynamic_cast<KFbxLayerContainer*>(geometry);
  if (!container) return false;
  bool found = false;
  DuplicateFinderEachTexture(container, [&](KFbxObject* texture) {
    bool inReference = mReference && mReference->FindTexture(texture->GetName());
    found = CheckOne(texture, eTextureList, inReference) || found;
  });
  return found;
}

bool KFbxDuplicateNameFinder::CheckVideos(KFbxObject* geometry) {
  auto* container = dynamic_cast<KFbxLayerContainer*>(geometry);
  if (!container) return false;
  bool found = false;
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  DuplicateFinderEachTexture(container, [&](KFbxObject* texture) {
    // A video is reached only through a texture, as its first source object of the video class. A
    // texture without one is passed over, and the visit goes on with the next.
    KFbxObject* video = texture->GetSrcObject(&videoClass, 0);
    if (!video) return;
    bool inReference = false;
    // The reference scene's videos are compared by name one by one, stopping at the first match;
    // without a reference scene the loop does not run.
    for (int i = 0; mReference && !inReference && i < mReference->GetVideoCount(); ++i)
      inReference = mReference->GetVideo(i) && std::strcmp(mReference->GetVideo(i)->GetName(), video->GetName()) == 0;
    found = CheckOne(video, eVideoList, inReference) || found;
  });
  return found;
}

bool KFbxDuplicateNameFinder::CheckGenericNode(const char* name) {
  if (!name || !mChecks[eGenericNodes]) return false;
  // The reference scene is asked first, and the seen list is searched only if it has no match. The
  // caller gives just a name, so the list of duplicates receives the existing object that bears
  // it, and the seen list stays unchanged.
  KFbxObject* match = mReference ? mReference->FindGenericNode(name) : nullptr;
  for (int i = 0; !match && i < mSeen[eGenericNodeList].GetCount(); ++i) {
    KFbxObject* seen = mSeen[eGenericNodeList].GetAt(i);
    if (seen && std::strcmp(seen->GetName(), name) == 0) match = seen;
  }
  if (match) mDuplicates[eGenericNodeList].Add(match);
  return match != nullptr;
}

bool KFbxDuplicateNameFinder::Accept(KFbxNode* node) {
  bool result = CheckNode(node);
  KFbxObject* geometry = node && node->GetNodeAttribute() ? node->GetGeometry() : nullptr;
  if (geometry) {
    // The checks run before their results are combined, so a duplicate node name does not keep the
    // materials and textures from being recorded. The video result is left out: a repeated video
    // name is listed but does not make the node accepted.
    bool materials = CheckMaterials(geometry, node);
    bool textures = CheckTextures(geometry);
    CheckVideos(geometry);
    result = result || materials || textures;
  }
  return result;
}

bool KFbxListDuplicateNodeNames(KFbxObject* document, KString& out) {
  auto* scene = dynamic_cast<KFbxScene*>(document);
  // A document that is not a scene has nothing to report: the result is true and the text stays
  // untouched.
  if (!scene) return true;
  KFbxDuplicateNameFinder finder(nullptr);
  finder.SetCheck(KFbxDuplicateNameFinder::eNodes, true);
  finder.SetCheck(KFbxDuplicateNameFinder::eMaterials, false);
  finder.SetCheck(KFbxDuplicateNameFinder::eTextures, false);
  finder.Start(scene->GetRootNode());
  const KPtrArray<KFbxObject*>& duplicates = finder.GetDuplicateNodes();
  for (int i = 0; i < duplicates.GetCount(); ++i) {
    const char* name = duplicates.GetAt(i)->GetName();
    // Three nodes named A give two entries in the duplicates, the second and the third node.
    // Looking back over the earlier entries makes the text name A once.
    bool earlier = false;
    for (int j = 0; j < i && !earlier; ++j)
      earlier = std::strcmp(duplicates.GetAt(j)->GetName(), name) == 0;
    if (earlier) continue;
    out += "\n    ";
    out += name;
  }
  return duplicates.GetCount() == 0;
}
