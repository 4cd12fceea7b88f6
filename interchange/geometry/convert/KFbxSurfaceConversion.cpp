// Patch to NURBS, NURBS form to NURBS surface and back, swapped copies, and
// the same at node level.

#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// The per-direction fields both NURBS classes share, read and written alike.
int SurfUType(const KFbxNurb& n) { return n.GetNurbUType(); }
int SurfVType(const KFbxNurb& n) { return n.GetNurbVType(); }
int SurfUType(const KFbxNurbsSurface& s) { return s.GetUType(); }
int SurfVType(const KFbxNurbsSurface& s) { return s.GetVType(); }
bool SurfSwapUV(const KFbxNurb& n) { return n.GetTransposeUV(); }
bool SurfSwapLinks(const KFbxNurb& n) { return n.GetTransposeLinks(); }
bool SurfSwapUV(const KFbxNurbsSurface& s) { return s.GetFlipUVOnWrite(); }
bool SurfSwapLinks(const KFbxNurbsSurface& s) { return s.GetFlipClusterIndicesOnWrite(); }
void SurfSetSwap(KFbxNurb& n, bool uv, bool links) {
  n.SetTransposeUV(uv);
  n.SetTransposeLinks(links);
}
void SurfSetSwap(KFbxNurbsSurface& s, bool uv, bool links) {
  s.SetFlipUVOnWrite(uv);
  s.SetFlipClusterIndicesOnWrite(links);
}
void SurfInit(KFbxNurb& n, int uCount, int uType, int vCount, int vType) {
  n.InitControlPoints(uCount, uType, vCount, vType);
}
void SurfInit(KFbxNurbsSurface& s, int uCount, int uType, int vCount, int vType) {
  s.InitControlPoints(uCount, KFbxNurbsSurface::EForm(uType), vCount, KFbxNurbsSurface::EForm(vType));
}
int SurfFormOf(int type) { return type >= 0 && type <= 2 ? type : 2; }

void SurfCopyKnots(double* to, int toCount, const double* from, int fromCount) {
  if (to && from) std::copy_n(from, std::max(0, std::min(toCount, fromCount)), to);
}

void SurfCopyPoints(KFbxGeometryBase& to, const KFbxGeometryBase& from) {
  const int count = std::min(to.GetControlPointsCount(), from.GetControlPointsCount());
  if (count > 0) std::copy_n(from.GetControlPoints(), count, to.GetControlPoints());
}

// Everything of the source surface into the target of either class.
template <typename To, typename From> void SurfCopyInto(To& to, const From& from) {
  to.SetOrder(from.GetUOrder(), from.GetVOrder());
  SurfInit(to, from.GetUCount(), SurfFormOf(SurfUType(from)), from.GetVCount(), SurfFormOf(SurfVType(from)));
  SurfCopyPoints(to, from);
  SurfCopyKnots(to.GetUKnotVector(), to.GetUKnotCount(), from.GetUKnotVector(), from.GetUKnotCount());
  SurfCopyKnots(to.GetVKnotVector(), to.GetVKnotCount(), from.GetVKnotVector(), from.GetVKnotCount());
  to.SetStep(from.GetUStep(), from.GetVStep());
  SurfSetSwap(to, SurfSwapUV(from), SurfSwapLinks(from));
  to.CopyDeformers(from);
  to.CopyShapes(from);
  to.CopyLayers(from);
  to.CopyPivot(from);
}

// The first skin of a geometry, or null.
KFbxSkin* SurfFirstSkin(KFbxGeometry& geometry) {
  for (int k = 0; k < geometry.GetDeformerCount(1); ++k)
    if (KFbxSkin* skin = dynamic_cast<KFbxSkin*>(geometry.GetDeformer(k, 1))) return skin;
  return nullptr;
}

// Step 3 of the swapped copies: directions exchanged, grid transposed.
template <typename Surface> void SurfSwapDirections(Surface& s, int* uMultiplicity, int* vMultiplicity) {
  const int nU = s.GetUCount(), nV = s.GetVCount();
  const std::vector<KFbxVector4> points(s.GetControlPoints(), s.GetControlPoints() + s.GetControlPointsCount());
  const std::vector<double> knotsU(s.GetUKnotVector(),
                                   s.GetUKnotVector() ? s.GetUKnotVector() + s.GetUKnotCount() : nullptr);
  const std::vector<double> knotsV(s.GetVKnotVector(),
                                   s.GetVKnotVector() ? s.GetVKnotVector() + s.GetVKnotCount() : nullptr);
  const int uType = SurfUType(s), vType = SurfVType(s);
  std::vector<int> multU, multV;
  if (uMultiplicity) multU.assign(uMultiplicity, uMultiplicity + nU);
  if (vMultiplicity) multV.assign(vMultiplicity, vMultiplicity + nV);
  s.SetOrder(s.GetVOrder(), s.GetUOrder());
  s.SetStep(s.GetVStep(), s.GetUStep());
  SurfInit(s, nV, vType, nU, uType);
  KFbxVector4* out = s.GetControlPoints();
  if (out && int(points.size()) >= nU * nV)
    for (int i = 0; i < nU; ++i)
      for (int j = 0; j < nV; ++j)
        out[i * nV + j] = points[size_t(j * nU + i)];
  SurfCopyKnots(s.GetUKnotVector(), s.GetUKnotCount(), knotsV.data(), int(knotsV.size()));
  SurfCopyKnots(s.GetVKnotVector(), s.GetVKnotCount(), knotsU.data(), int(knotsU.size()));
  if constexpr (std::is_same_v<Surface, KFbxNurb>) {
    if (s.GetUMultiplicity() && !multV.empty()) std::copy(multV.begin(), multV.end(), s.GetUMultiplicity());
    if (s.GetVMultiplicity() && !multU.empty()) std::copy(multU.begin(), multU.end(), s.GetVMultiplicity());
  }
}

int* SurfUMultiplicity(KFbxNurb& n) { return n.GetUMultiplicity(); }
int* SurfVMultiplicity(KFbxNurb& n) { return n.GetVMultiplicity(); }
int* SurfUMultiplicity(KFbxNurbsSurface&) { return nullptr; }
int* SurfVMultiplicity(KFbxNurbsSurface&) { return nullptr; }

// Steps 3 to 5 of the swapped copies, on the copy itself.
template <typename Surface> void SurfApplySwap(Surface& s, bool swapUV, bool swapLinks) {
  const int nU = s.GetUCount(), nV = s.GetVCount();
  if (swapUV) SurfSwapDirections(s, SurfUMultiplicity(s), SurfVMultiplicity(s));
  if (swapLinks && nU > 0)
    if (KFbxSkin* skin = SurfFirstSkin(s))
      for (int c = 0; c < skin->GetClusterCount(); ++c) {
        KFbxCluster* cluster = skin->GetCluster(c);
        int* indices = cluster ? cluster->GetControlPointIndices() : nullptr;
        for (int k = 0; indices && k < cluster->GetControlPointIndexCount(); ++k)
          indices[k] = indices[k] / nU + nV * (indices[k] % nU);
      }
  for (int k = 0; k < s.CountShapes(); ++k)
    KFbxGeometryConversion::TransposeShapeGrid(s.ShapeAt(k), s.GetUCount(), s.GetVCount());
}

}  // namespace

// ---- weight fix-ups ----

void KFbxGeometryConversion::SetControlPointsW(KFbxGeometryBase* geometry) {
  if (!geometry) return;
  KFbxVector4* points = geometry->GetControlPoints();
  for (int i = 0; points && i < geometry->GetControlPointsCount(); ++i)
    points[i][3] = 1.0;
}

void KFbxGeometryConversion::SetNormalsW(KFbxGeometryBase* geometry) {
  if (!geometry) return;
  KFbxLayer* layer = geometry->GetLayerOfType(0, KFbxLayerElement::eNormal);
  KFbxLayerElement* normals = layer ? layer->ElementAt(KFbxLayerElement::eNormal) : nullptr;
  if (!normals) return;
  KFbxLayerElementArray& direct = normals->GetDirectArray();
  const int count = direct.GetCount();
  void* buffer = direct.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  if (!buffer) return;
  KFbxVector4* values = static_cast<KFbxVector4*>(buffer);
  for (int i = 0; i < count; ++i)
    values[i][3] = 1.0;
  direct.ReturnBuffer(buffer, 15);
}

void KFbxGeometryConversion::RepairShapeW(KFbxGeometry* geometry) {
  if (!geometry) return;
  for (int k = 0; k < geometry->CountShapes(); ++k) {
    KFbxShape* shape = geometry->ShapeAt(k);
    if (!shape) continue;
    KFbxVector4* points = shape->GetControlPoints();
    for (int i = 0; points && i < shape->GetControlPointsCount(); ++i)
      if (points[i][3] <= 0.0) points[i][3] = 1.0;
    for (int l = 0; l < shape->GetLayerCount(); ++l) {
      KFbxLayerElement* normals = shape->GetLayer(l)->ElementAt(KFbxLayerElement::eNormal);
      if (!normals) continue;
      KFbxLayerElementArray& direct = normals->GetDirectArray();
      for (int i = 0; i < direct.GetCount(); ++i) {
        KFbxVector4 n = direct.GetVector4Copy(i);
        if (n[3] <= 0.0) {
          n[3] = 1.0;
          direct.SetAt(i, &n, 15);
        }
      }
    }
  }
}

// ---- patch to NURBS ----

namespace {

// Knot vector of length K for a patch direction of that type.
void SurfPatchKnots(double* knots, int length, int type) {
  if (!knots || length <= 0) return;
  int k = 0;
  auto put = [&](double value) {
    if (k < length) knots[k++] = value;
  };
  switch (type) {
    case KFbxPatch::eBezier: {
      // 3s + 1 points make K = 3s + 5; other counts get the pattern cut to length.
      const int s = (length - 5) / 3;
      put(0);
      for (int i = 0; i <= s; ++i)
        put(i), put(i), put(i);
      put(s);
      break;
    }
    case KFbxPatch::eBSpline:
      for (int i = 0; i < length; ++i)
        put(i);
      break;
    case KFbxPatch::eLinear:
      put(0), put(0);
      for (int i = 1; i <= length - 4; ++i)
        put(i);
      put(length - 3), put(length - 3);
      break;
    default: break;
  }
  while (k < length)
    knots[k] = k > 0 ? knots[k - 1] : 0.0, ++k;
}

bool SurfPatchTypeConvertible(int type) {
  return type == KFbxPatch::eBezier || type == KFbxPatch::eBSpline || type == KFbxPatch::eLinear;
}

// Order and NURBS type of a patch direction.
void SurfPatchDirection(int patchType, bool closed, int& order, int& type) {
  order = patchType == KFbxPatch::eLinear ? 2 : 4;
  type = patchType == KFbxPatch::eBSpline ? 0 : patchType == KFbxPatch::eLinear ? 1 : 2;
  if (!closed) type = 2;
}

template <typename Surface> Surface* SurfFromPatch(KFbxKitManager* manager, KFbxPatch* patch) {
  if (!patch || !SurfPatchTypeConvertible(patch->GetPatchUType()) || !SurfPatchTypeConvertible(patch->GetPatchVType()))
    return nullptr;
  Surface* s = Surface::Create(manager, "");
  if (!s) return nullptr;
  s->CopyDeformers(*patch);
  s->CopyShapes(*patch);
  s->CopyLayers(*patch);
  s->CopyPivot(*patch);
  int orderU, orderV, typeU, typeV;
  SurfPatchDirection(patch->GetPatchUType(), patch->GetUClosed(), orderU, typeU);
  SurfPatchDirection(patch->GetPatchVType(), patch->GetVClosed(), orderV, typeV);
  s->SetOrder(orderU, orderV);
  SurfInit(*s, patch->GetUCount(), typeU, patch->GetVCount(), typeV);
  s->SetStep(patch->GetUStep(), patch->GetVStep());
  SurfPatchKnots(s->GetUKnotVector(), s->GetUKnotCount(), patch->GetPatchUType());
  SurfPatchKnots(s->GetVKnotVector(), s->GetVKnotCount(), patch->GetPatchVType());
  SurfCopyPoints(*s, *patch);
  KFbxGeometryConversion::SetControlPointsW(s);
  return s;
}

}  // namespace

KFbxNurb* KFbxGeometryConversion::BuildNurbFromPatch(KFbxPatch* patch) {
  return SurfFromPatch<KFbxNurb>(mManager, patch);
}

KFbxNurbsSurface* KFbxGeometryConversion::BuildNurbsSurfaceFromPatch(KFbxPatch* patch) {
  return SurfFromPatch<KFbxNurbsSurface>(mManager, patch);
}

KFbxNurb* KFbxGeometryConversion::ConvertPatchToNurb(KFbxPatch* patch) {
  KFbxNurb* nurb = BuildNurbFromPatch(patch);
  RepairShapeW(nurb);
  return nurb;
}

KFbxNurbsSurface* KFbxGeometryConversion::ConvertPatchToNurbsSurface(KFbxPatch* patch) {
  KFbxNurbsSurface* surface = BuildNurbsSurfaceFromPatch(patch);
  RepairShapeW(surface);
  return surface;
}

// ---- between the NURBS forms ----

void KFbxGeometryConversion::CopyNurbsSurfaceIntoNurb(KFbxNurb* nurb, KFbxNurbsSurface* surface) {
  if (nurb && surface) SurfCopyInto(*nurb, *surface);
}

void KFbxGeometryConversion::CopyNurbIntoNurbsSurface(KFbxNurbsSurface* surface, KFbxNurb* nurb) {
  if (nurb && surface) SurfCopyInto(*surface, *nurb);
}

KFbxNurb* KFbxGeometryConversion::CopyNurbSwapped(KFbxNurb* nurb, bool swapUV, bool swapLinks) {
  if (!nurb) return nullptr;
  KFbxNurb* copy = KFbxNurb::Create(mManager, "");
  if (!copy) return nullptr;
  copy->Copy(*nurb);
  if (swapUV || swapLinks) SurfApplySwap(*copy, swapUV, swapLinks);
  return copy;
}

KFbxNurbsSurface* KFbxGeometryConversion::CopyNurbsSurfaceSwapped(KFbxNurbsSurface* surface, bool swapUV,
                                                                  bool swapLinks) {
  if (!surface) return nullptr;
  KFbxNurbsSurface* copy = KFbxNurbsSurface::Create(mManager, surface->GetName());
  if (!copy) return nullptr;
  copy->Copy(*surface);
  if (swapUV || swapLinks) {
    SurfApplySwap(*copy, swapUV, swapLinks);
    for (int k = 0; k < copy->GetNodeCount(); ++k) {
      KFbxNode* node = copy->GetNode(k);
      if (KFbxNurbsCurve* curve = node ? dynamic_cast<KFbxNurbsCurve*>(node->GetNodeAttribute()) : nullptr)
        SwapCurveParameters(curve);
    }
  }
  if (KFbxNode* node = surface->GetNode(0)) node->AddNodeAttribute(copy);
  return copy;
}

void KFbxGeometryConversion::TransposeShapeGrid(KFbxShape* shape, int countU, int countV) {
  if (!shape || countU <= 0 || countV <= 0) return;
  KFbxVector4* points = shape->GetControlPoints();
  const int count = shape->GetControlPointsCount();
  if (!points || (long long)countU * countV > count) return;
  const std::vector<KFbxVector4> old(points, points + count);
  for (int i = 0; i < countV; ++i)
    for (int j = 0; j < countU; ++j)
      points[i * countU + j] = old[size_t(j * countV + i)];
}

bool KFbxGeometryConversion::SwapCurveParameters(KFbxNurbsCurve* curve) {
  if (!curve || curve->GetDimension() != 2) return false;
  KFbxVector4* points = curve->GetControlPoints();
  for (int i = 0; points && i < curve->GetControlPointsCount(); ++i)
    std::swap(points[i][0], points[i][1]);
  return false;
}

KFbxNurb* KFbxGeometryConversion::ConvertNurbsSurfaceToNurb(KFbxNurbsSurface* surface) {
  if (!surface) return nullptr;
  KFbxNurb* nurb = KFbxNurb::Create(mManager, surface->GetName());
  if (!nurb) return nullptr;
  if (surface->GetFlipNormals()) {
    CopyNurbsSurfaceIntoNurb(nurb, surface);
  } else {
    KFbxNurbsSurface* swapped = CopyNurbsSurfaceSwapped(surface, true, true);
    CopyNurbsSurfaceIntoNurb(nurb, swapped);
    if (swapped) swapped->Delete();
  }
  SetControlPointsW(nurb);
  return nurb;
}

KFbxNurbsSurface* KFbxGeometryConversion::ConvertNurbToNurbsSurface(KFbxNurb* nurb) {
  if (!nurb) return nullptr;
  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, nurb->GetName());
  KFbxNurb* swapped = KFbxNurb::Create(mManager, "");
  if (!surface || !swapped) return surface;
  swapped->Copy(*nurb);
  SurfApplySwap(*swapped, true, true);
  CopyNurbIntoNurbsSurface(surface, swapped);
  swapped->Delete();
  return surface;
}

// ---- node level ----

namespace {
template <typename G> G* SurfNodeGeometry(KFbxNode* node, int type) {
  KFbxNodeAttribute* g = node ? node->GetGeometry() : nullptr;
  return g && g->GetAttributeType() == type ? static_cast<G*>(g) : nullptr;
}
}  // namespace

bool KFbxGeometryConversion::ReplacePatchByNurb(KFbxNode* node) {
  KFbxPatch* patch = SurfNodeGeometry<KFbxPatch>(node, 6);
  KFbxNurb* nurb = patch ? BuildNurbFromPatch(patch) : nullptr;
  if (!nurb) return false;
  RepairShapeW(nurb);
  CopyBlendShapeAnimation(node->GetScene(), patch, nurb);
  ReplaceNodeGeometry(node, nurb);
  return true;
}

bool KFbxGeometryConversion::ReplacePatchByNurbsSurface(KFbxNode* node) {
  KFbxPatch* patch = SurfNodeGeometry<KFbxPatch>(node, 6);
  KFbxNurbsSurface* surface = patch ? BuildNurbsSurfaceFromPatch(patch) : nullptr;
  if (!surface) return false;
  RepairShapeW(surface);
  return SwapNodeGeometry(node, surface);
}

bool KFbxGeometryConversion::ReplaceNurbByNurbsSurface(KFbxNode* node) {
  KFbxNurb* nurb = SurfNodeGeometry<KFbxNurb>(node, 5);
  return nurb && SwapNodeGeometry(node, ConvertNurbToNurbsSurface(nurb));
}

bool KFbxGeometryConversion::ReplaceNurbsSurfaceByNurb(KFbxNode* node) {
  KFbxNurbsSurface* surface = SurfNodeGeometry<KFbxNurbsSurface>(node, 16);
  return surface && SwapNodeGeometry(node, ConvertNurbsSurfaceToNurb(surface));
}
