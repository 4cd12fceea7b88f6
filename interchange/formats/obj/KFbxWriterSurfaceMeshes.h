#pragma once
// KFbxWriterSurfaceMeshes: the triangle meshes a writer writes for the
// caller's NURBS, NURBS surfaces and patches, made beside them. While the
// object lives, each mesh is the default attribute of every node holding its
// surface, the surface staying connected where it was; when it goes, the
// nodes take their surfaces back and the meshes, with their deformers and
// the blend-shape curves made for them, are deleted.
// Header only: the writers of several format libraries use it.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <vector>

class KFbxWriterSurfaceMeshes {
public:
  explicit KFbxWriterSurfaceMeshes(KFbxKitManager* manager) : mManager(manager) {}
  ~KFbxWriterSurfaceMeshes();
  KFbxWriterSurfaceMeshes(const KFbxWriterSurfaceMeshes&) = delete;
  KFbxWriterSurfaceMeshes& operator=(const KFbxWriterSurfaceMeshes&) = delete;

  // The node's NURBS, NURBS surface or patch as a triangle mesh, tessellated
  // as KFbxGeometryConversion::ConvertNodeToTriangles does: true when the
  // node's attribute is now that mesh.
  bool ConvertToTriangles(KFbxNode* node);

private:
  struct HeldNode {
    KFbxNode* node;
    int defaultIndex;
  };
  struct MadeMesh {
    KFbxObject* scene;
    KFbxMesh* mesh;
    KFbxNurb* standIn;  // the NURBS made from a NURBS surface
    std::vector<HeldNode> nodes;
  };
  static void DeleteMade(KFbxObject* scene, KFbxGeometry* geometry);

  KFbxKitManager* mManager;
  std::vector<MadeMesh> mMade;
};

inline bool KFbxWriterSurfaceMeshes::ConvertToTriangles(KFbxNode* node) {
  auto* surface = dynamic_cast<KFbxGeometry*>(node ? node->GetGeometry() : nullptr);
  if (!surface) return false;
  KFbxGeometryConversion conversion(mManager);
  KFbxObject* scene = node->GetScene();
  KFbxGeometry* from = surface;
  KFbxNurb* standIn = nullptr;
  KFbxMesh* mesh = nullptr;
  switch (surface->GetAttributeType()) {
    case eKFbxPatch: mesh = conversion.PatchToMesh(static_cast<KFbxPatch*>(surface)); break;
    case eKFbxNurbsSurface:
      standIn = conversion.ConvertNurbsSurfaceToNurb(static_cast<KFbxNurbsSurface*>(surface));
      if (!standIn) return false;
      conversion.CopyBlendShapeAnimation(scene, surface, standIn);
      from = standIn;
      mesh = conversion.NurbToMesh(standIn);
      break;
    case eKFbxNurb: mesh = conversion.NurbToMesh(static_cast<KFbxNurb*>(surface)); break;
    default: return false;
  }
  if (!mesh) {
    if (standIn) DeleteMade(scene, standIn);
    return false;
  }
  conversion.CopyBlendShapeAnimation(scene, from, mesh);
  // Every node sharing the surface writes the mesh.
  std::vector<KFbxNode*> users{node};
  if (surface->GetNodeCount() > 1) {
    users.clear();
    for (int k = 0; k < surface->GetNodeCount(); ++k)
      users.push_back(surface->GetNode(k));
  }
  MadeMesh made{scene, mesh, standIn, {}};
  for (KFbxNode* user : users) {
    if (!user) continue;
    const int kept = user->GetDefaultNodeAttributeIndex();
    if (!user->AddNodeAttribute(mesh)) continue;
    user->SetDefaultNodeAttributeIndex(user->GetNodeAttributeIndex(mesh));
    made.nodes.push_back({user, kept});
  }
  mMade.push_back(std::move(made));
  return true;
}

inline KFbxWriterSurfaceMeshes::~KFbxWriterSurfaceMeshes() {
  for (auto made = mMade.rbegin(); made != mMade.rend(); ++made) {
    for (const HeldNode& held : made->nodes) {
      held.node->RemoveNodeAttribute(made->mesh);
      held.node->SetDefaultNodeAttributeIndex(held.defaultIndex);
    }
    DeleteMade(made->scene, made->mesh);
    if (made->standIn) DeleteMade(made->scene, made->standIn);
  }
}

// The geometry, its skins with their clusters, its blend shapes with their
// channels, targets and the channels' curves in the scene's layers.
inline void KFbxWriterSurfaceMeshes::DeleteMade(KFbxObject* scene, KFbxGeometry* geometry) {
  std::vector<KFbxAnimLayer*> layers;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
  for (int s = 0; scene && s < scene->GetSrcObjectCount(&stackClass); ++s)
    if (KFbxObject* stack = scene->GetSrcObject(&stackClass, s))
      for (int l = 0; l < stack->GetSrcObjectCount(&layerClass); ++l)
        layers.push_back(static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, l)));
  std::vector<KFbxObject*> deformers;
  for (int k = 0; k < geometry->GetDeformerCount(); ++k)
    if (KFbxObject* deformer = geometry->GetDeformer(k)) deformers.push_back(deformer);
  for (KFbxObject* deformer : deformers) {
    std::vector<KFbxObject*> parts;
    if (auto* skin = dynamic_cast<KFbxSkin*>(deformer))
      for (int c = 0; c < skin->GetClusterCount(); ++c)
        parts.push_back(skin->GetCluster(c));
    if (auto* shapes = dynamic_cast<KFbxBlendShape*>(deformer))
      for (int c = 0; c < shapes->GetChannelCount(); ++c) {
        KFbxBlendShapeChannel* channel = shapes->GetChannel(c);
        if (!channel) continue;
        for (KFbxAnimLayer* layer : layers)
          if (KFbxAnimCurveNode* curves = layer ? channel->DeformPercent.GetCurveNode(layer, false) : nullptr) {
            for (int n = 0; n < int(curves->GetChannelsCount()); ++n)
              if (KFbxAnimCurve* curve = curves->GetCurve(n, 0)) {
                curves->DisconnectFromChannel(curve, n);
                curve->Delete();
              }
            curves->Delete();
          }
        for (int t = 0; t < channel->GetTargetShapeCount(); ++t)
          parts.push_back(channel->GetTargetShape(t));
        parts.push_back(channel);
      }
    for (KFbxObject* part : parts)
      if (part) part->Delete();
    deformer->Delete();
  }
  geometry->Delete();
}
