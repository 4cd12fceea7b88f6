// Patch and NURBS surfaces tessellated into triangle meshes, and meshes
// added beside a surface with a weighted map.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/tessellation/KFbxNurbsTessellator.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <memory>
#include <vector>

namespace {

struct SurfTessDeleter {
  void operator()(KFbxPatchTessellator* t) const { DestroyTessellator(t); }
};

// Sizes the target to the grid, then evaluates points and normals into it.
void SurfEvaluateInto(KFbxPatchTessellator* t, KFbxGeometryBase* target, KFbxWeightedIndexMap* table) {
  const long long count = (long long)t->GetVertexCountV() * t->GetVertexCountU();
  target->AllocateControlPoints(count > 0 && count <= INT32_MAX ? int(count) : 0);
  target->InitNormals();
  KFbxGeometryConversion::SetControlPointsW(target);
  if (target->GetControlPointsCount() == 0) return;
  KFbxLayerElementArray* normals = nullptr;
  void* buffer = target->GetNormalValues(&normals) && normals
                     ? normals->LockVector4(KFbxLayerElementArray::eReadWriteLock)
                     : nullptr;
  t->SetOutputPoints(target->GetControlPoints());
  t->SetOutputNormals(static_cast<KFbxVector4*>(buffer));
  t->Evaluate(table);
  t->SetOutputNormals(nullptr);
  if (buffer) normals->ReturnBuffer(buffer, 15);
  KFbxGeometryConversion::SetNormalsW(target);
}

// A tessellator set up for a patch or a NURBS, with the NURBS arrays it reads.
struct SurfTessellation {
  std::unique_ptr<KFbxPatchTessellator, SurfTessDeleter> tessellator;
  std::vector<double> weights, work;
  int countU = 0, countV = 0;

  bool Setup(KFbxGeometry* geometry, int stepFactor) {
    if (!geometry || stepFactor <= 0) return false;
    if (geometry->GetAttributeType() == 6) {
      KFbxPatch* patch = static_cast<KFbxPatch*>(geometry);
      tessellator.reset(CreatePatchTessellator(patch->GetPatchUType(), patch->GetPatchVType()));
      if (!tessellator) return false;
      tessellator->SetClosedU(patch->GetUClosed() ? 1 : 0);
      tessellator->SetClosedV(patch->GetVClosed() ? 1 : 0);
      tessellator->SetStepU(patch->GetUStep() * stepFactor);
      tessellator->SetStepV(patch->GetVStep() * stepFactor);
      countU = patch->GetUCount();
      countV = patch->GetVCount();
    } else if (geometry->GetAttributeType() == 5) {
      KFbxNurb* nurb = static_cast<KFbxNurb*>(geometry);
      KFbxNurbsTessellator* t = CreateNurbsTessellator(nurb->GetUOrder(), nurb->GetVOrder());
      tessellator.reset(t);
      if (!t) return false;
      t->SetClosedU(nurb->GetNurbUType() != KFbxNurb::eOpen ? 1 : 0);
      t->SetClosedV(nurb->GetNurbVType() != KFbxNurb::eOpen ? 1 : 0);
      t->SetStepU(nurb->GetUStep() * stepFactor);
      t->SetStepV(nurb->GetVStep() * stepFactor);
      countU = nurb->GetUCount();
      countV = nurb->GetVCount();
      t->SetNurbsArray(KFbxNurbsTessellator::eKnotsU, nurb->GetUKnotVector());
      t->SetNurbsArray(KFbxNurbsTessellator::eKnotsV, nurb->GetVKnotVector());
      // The older form holds n + k + 1 knots for a closed direction.
      t->SetKnotCountU(nurb->GetUKnotVector() ? nurb->GetUKnotCount() : 0);
      t->SetKnotCountV(nurb->GetVKnotVector() ? nurb->GetVKnotCount() : 0);
      const KFbxVector4* points = nurb->GetControlPoints();
      const int count = nurb->GetControlPointsCount();
      weights.resize(size_t(count));
      work.resize(3 * size_t(count));
      for (int i = 0; i < count; ++i)
        weights[size_t(i)] = points[i][3];
      t->SetNurbsArray(KFbxNurbsTessellator::eWeights, weights.data());
      t->SetNurbsArray(KFbxNurbsTessellator::eHomogeneous, work.data());
    } else {
      return false;
    }
    // A net smaller than its counts claim is not read.
    if ((long long)countU * countV > geometry->GetControlPointsCount()) countU = countV = 0;
    tessellator->SetControlPoints(geometry->GetControlPoints(), countU, countV);
    return true;
  }

  void EvaluateInto(KFbxGeometryBase* target, KFbxWeightedIndexMap* table) {
    SurfEvaluateInto(tessellator.get(), target, table);
  }
};

}  // namespace

KFbxMesh* KFbxGeometryConversion::CreateMeshLike(KFbxGeometry* geometry) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
  if (mesh && geometry) {
    mesh->CopyLayers(*geometry);
    mesh->CopyPivot(*geometry);
  }
  return mesh;
}

// PatchToMesh and NurbToMesh: one road for both surfaces.
namespace {
KFbxMesh* SurfToMesh(KFbxGeometryConversion& converter, KFbxGeometry* surface) {
  SurfTessellation tess;
  KFbxMesh* mesh = surface ? converter.CreateMeshLike(surface) : nullptr;
  if (!mesh || !tess.Setup(surface, 1)) return mesh;
  const int nU = tess.tessellator->GetVertexCountU(), nV = tess.tessellator->GetVertexCountV();
  KFbxWeightedIndexMap table(surface->GetControlPointsCount(), nU * nV);
  tess.EvaluateInto(mesh, &table);
  converter.TessellateShapes(surface, mesh, tess.tessellator.get(), tess.countU, tess.countV);
  converter.TransferSkins(surface, mesh, &table);
  converter.BuildGridTriangles(mesh, tess.tessellator.get(), nU, nV, false);
  return mesh;
}
}  // namespace

KFbxMesh* KFbxGeometryConversion::PatchToMesh(KFbxPatch* patch) { return SurfToMesh(*this, patch); }
KFbxMesh* KFbxGeometryConversion::NurbToMesh(KFbxNurb* nurb) { return SurfToMesh(*this, nurb); }

bool KFbxGeometryConversion::AddTessellatedMesh(KFbxNode* node, int stepFactor) {
  if (!node || stepFactor <= 0) return false;
  KFbxGeometry* g = dynamic_cast<KFbxGeometry*>(node->GetGeometry());
  if (!g || (g->GetAttributeType() != 5 && g->GetAttributeType() != 6)) return false;
  SurfTessellation tess;
  if (!tess.Setup(g, stepFactor)) return false;
  KFbxMesh* mesh = CreateMeshLike(g);
  if (!mesh) return false;
  const int nU = tess.tessellator->GetVertexCountU(), nV = tess.tessellator->GetVertexCountV();
  KFbxWeightedIndexMap table(g->GetControlPointsCount(), nU * nV);
  tess.EvaluateInto(mesh, &table);
  BuildGridTriangles(mesh, tess.tessellator.get(), nU, nV, false);
  return AttachAlternateGeometry(node, g, mesh, &table, true);
}

void KFbxGeometryConversion::BuildGridTriangles(KFbxMesh* mesh, KFbxPatchTessellator* tessellator, int nU, int nV,
                                                bool flip) {
  if (!mesh || !tessellator || nU <= 0 || nV <= 0) return;
  const int channel = KFbxLayerElement::eDiffuseTextures;
  KFbxLayer* layer = mesh->GetLayerOfType(0, channel, true);
  KFbxLayerElement* uvs = layer ? layer->ElementAt(channel, true) : nullptr;
  if (!uvs) {
    if (mesh->GetLayerCount() == 0 && mesh->CreateLayer() < 0) return;
    layer = mesh->GetLayer(0);
    KFbxLayerElementUV* created = KFbxLayerElementUV::Create(mesh, "");
    if (!layer || !created) return;
    layer->SetUVs(created, channel);
    uvs = created;
  }
  const bool ownIndices = layer != mesh->GetLayer(0);
  uvs->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  uvs->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  KFbxLayerElementArray& direct = uvs->GetDirectArray();
  KFbxLayerElementArray& indices = uvs->GetIndexArray();
  const bool closedU = tessellator->IsClosedU(), closedV = tessellator->IsClosedV();
  const double dU = closedU ? nU : nU - 1, dV = closedV ? nV : nV - 1;

  struct Corner {
    int point;
    double u, v;
  };
  auto triangle = [&](const Corner& a, const Corner& b, const Corner& c) {
    mesh->BeginPolygon(-1, -1, -1, true);
    for (const Corner* k : {&a, &b, &c}) {
      const KFbxVector2 uv(k->u, k->v);
      const int uvIndex = direct.Add(&uv, 13);
      mesh->AddPolygon(k->point, uvIndex);
      if (ownIndices) {
        const int count = mesh->GetPolygonVertexCount();
        const int32_t value = uvIndex;
        if (indices.SetCount(count)) indices.SetAt(count - 1, &value, 10);
      }
    }
    mesh->FinishPolygon();
  };
  // A cell from rows (r0, r1) and columns (c0, c1) with their texture coordinates.
  auto cell = [&](int r0, int r1, int c0, int c1, double u0, double u1, double v0, double v1) {
    const Corner a{r0 * nU + c0, u0, v0}, b{r1 * nU + c0, u0, v1}, d{r0 * nU + c1, u1, v0}, e{r1 * nU + c1, u1, v1};
    if (flip) {
      triangle(a, d, b);
      triangle(d, e, b);
    } else {
      triangle(a, b, d);
      triangle(d, b, e);
    }
  };
  for (int r = 0; r + 1 < nV; ++r) {
    for (int c = 0; c + 1 < nU; ++c)
      cell(r, r + 1, c, c + 1, c / dU, (c + 1) / dU, r / dV, (r + 1) / dV);
    if (closedU) cell(r, r + 1, nU - 1, 0, (nU - 1) / double(nU), 1.0, r / dV, (r + 1) / dV);
  }
  if (closedV) {
    const double vLast = (nV - 1) / double(nV);
    for (int c = 0; c + 1 < nU; ++c)
      cell(nV - 1, 0, c, c + 1, c / dU, (c + 1) / dU, vLast, 1.0);
    if (closedU) cell(nV - 1, 0, nU - 1, 0, (nU - 1) / double(nU), 1.0, vLast, 1.0);
  }
}

void KFbxGeometryConversion::TessellateShapes(KFbxGeometry* surface, KFbxMesh* mesh, KFbxPatchTessellator* tessellator,
                                              int countU, int countV) {
  if (!surface || !mesh || !tessellator) return;
  ForEachShapeTarget(surface, mesh, [&](int k, int l, KFbxShape* target, double fullWeight) {
    // A target holding fewer points than the net is not read.
    if ((long long)countU * countV > target->GetControlPointsCount()) return;
    tessellator->SetControlPoints(target->GetControlPoints(), countU, countV);
    KFbxShape* shape = dynamic_cast<KFbxShape*>(target->Clone(0));
    if (!shape) return;
    SurfEvaluateInto(tessellator, shape, nullptr);
    mesh->AttachShapeToChannel(k, l, shape, fullWeight);
  });
}

bool KFbxGeometryConversion::AttachAlternateGeometry(KFbxNode* node, KFbxGeometry* base, KFbxGeometry* alternate,
                                                     KFbxWeightedIndexMap* table, bool transferDeformers) {
  if (!node || !base || !alternate || node->GetNodeAttributeIndex(base) < 0 ||
      node->GetNodeAttributeIndex(alternate) >= 0)
    return false;
  node->AddNodeAttribute(alternate);
  if (!table) return true;
  KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(mManager, "");
  if (!map) return false;
  const int sources = table->GetCount(KFbxWeightedIndexMap::eSource);
  const int destinations = table->GetCount(KFbxWeightedIndexMap::eDestination);
  KFbxWeightedIndexMap* own = KFbxNew<KFbxWeightedIndexMap>(sources, destinations);
  if (!own) return false;
  for (int d = 0; d < destinations; ++d)
    for (int k = 0; k < table->GetLinkCount(KFbxWeightedIndexMap::eDestination, d); ++k) {
      const KFbxWeightedIndexMap::KFbxWeightedLink* link = table->GetLink(KFbxWeightedIndexMap::eDestination, d, k);
      own->AddLink(link->mIndex, d, link->mWeight);
    }
  KFbxDelete(map->SetValues(own));
  bool result = map->ConnectSrcObject(base);
  result = alternate->ConnectSrcObject(map) && result;
  if (result && transferDeformers) result = TransferDeformersThroughMap(node, base, alternate);
  return result;
}

bool KFbxGeometryConversion::TransferDeformersThroughMap(KFbxNode* node, KFbxGeometry* base, KFbxGeometry* mesh) {
  if (!node || !base || !mesh || node->GetNodeAttributeIndex(base) < 0 || node->GetNodeAttributeIndex(mesh) < 0)
    return false;
  KFbxGeometryWeightedMap* map = dynamic_cast<KFbxGeometryWeightedMap*>(mesh->GetSourceWeightedMap());
  if (!map || map->GetSourceGeometry() != base || !map->GetValues()) return false;
  TransferSkins(base, mesh, map->GetValues());
  MapShapes(base, mesh, map->GetValues());
  CopyBlendShapeAnimation(node->GetScene(), base, mesh);
  return true;
}
