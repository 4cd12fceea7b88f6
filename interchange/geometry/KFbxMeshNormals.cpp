// KFbxMesh's derived shading data: control-point normals from the polygon
// corners, the winding check of stored normals, and per-corner tangents and
// binormals for a UV set.

#include "interchange/geometry/KFbxMesh.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The corner cross products of every polygon, unnormalised, summed per
// control point into out (x, y, z; w counts the corners); out starts zeroed.
// A corner whose points lie outside the mesh adds nothing.
void KgeoAccumulateCornerNormals(const KFbxMesh& mesh, bool clockwise, KFbxVector4* out) {
  const int points = mesh.ControlPointCount();
  const KFbxVector4* positions = mesh.ControlPointData();
  const int32_t* corners = mesh.PolygonVertexData();
  // Seen from +z, a corner at the origin with the next point at (1, 0, 0) and the previous at (0,
  // 1, 0) turns counter-clockwise. Its a x b is (0, 0, -1), so clockwise keeps -z and the other
  // setting gives +z.
  const double sign = clockwise ? 1.0 : -1.0;
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    const int start = mesh.PolygonStart(p), size = mesh.PolygonSize(p);
    const int32_t* ring = corners + start;
    for (int k = 0; k < size; ++k) {
      const int c = ring[k];
      const int previous = ring[k == 0 ? size - 1 : k - 1];
      const int next = ring[k + 1 == size ? 0 : k + 1];
      // Compared as unsigned, a negative index becomes a very large number, so one test covers
      // both ends of the range.
      if (unsigned(c) >= unsigned(points) || unsigned(previous) >= unsigned(points) ||
          unsigned(next) >= unsigned(points))
        continue;
      const double* pc = positions[c].mData;
      const double* pp = positions[previous].mData;
      const double* pn = positions[next].mData;
      const double a[3] = {pp[0] - pc[0], pp[1] - pc[1], pp[2] - pc[2]};
      const double b[3] = {pn[0] - pc[0], pn[1] - pc[1], pn[2] - pc[2]};
      // a x b clockwise, b x a otherwise.
      double* sum = out[c].mData;
      // The product is not normalised, so a corner with longer sides pulls harder on the shared
      // normal than a small one.
      sum[0] += sign * (a[1] * b[2] - a[2] * b[1]);
      sum[1] += sign * (a[2] * b[0] - a[0] * b[2]);
      sum[2] += sign * (a[0] * b[1] - a[1] * b[0]);
      sum[3] += 1.0;
    }
  }
}

// The normalised mean in place: (0, 0, 0, 1) for a point no corner uses.
void KgeoFinishNormal(KFbxVector4& sum) {
  // The w component arrives as the number of corners added and leaves as 1. The sum (0, 0, 6, 3)
  // has the mean (0, 0, 2) and ends as (0, 0, 1, 1). Corners that cancel out give (0, 0, 0, 1)
  // too, which avoids a division by zero.
  const double count = sum[3];
  if (count == 0.0) {
    sum = KFbxVector4(0, 0, 0, 1);
    return;
  }
  const double x = sum[0] / count, y = sum[1] / count, z = sum[2] / count;
  const double length = std::sqrt(x * x + y * y + z * z);
  sum = length > 0.0 ? KFbxVector4(x / length, y / length, z / length, 1.0) : KFbxVector4(0, 0, 0, 1.0);
}

// The value position of a corner in an element (control point or corner,
// through the index array unless direct); -1 when outside.
int KgeoElementPosition(KFbxLayerElement* element, int point, int corner) {
  int position = element->GetMappingMode() == KFbxLayerElement::eByControlPoint ? point : corner;
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KFbxLayerElementArray& indices = element->GetIndexArray();
    // The index itself is tested before it is followed, and its target is tested once more below.
    position = position >= 0 && position < indices.GetCount() ? indices.GetIntAt(position) : -1;
  }
  return position >= 0 && position < element->GetDirectArray().GetCount() ? position : -1;
}

KFbxVector4 KgeoCross(const KFbxVector4& a, const KFbxVector4& b) { return a.CrossProduct(b); }

// Scales x, y and z but keeps w.
KFbxVector4 KgeoScaled(const KFbxVector4& v, double f) { return KFbxVector4(v[0] * f, v[1] * f, v[2] * f, v[3]); }

// The result takes its w from a; the two are not subtracted.
KFbxVector4 KgeoMinus(const KFbxVector4& a, const KFbxVector4& b) {
  return KFbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3]);
}

void KgeoNormaliseFinite(KFbxVector4& v) {
  v.Normalize();
  v.FixIncorrectValue();
}

}  // namespace

void KFbxMesh::ComputeControlPointNormals(bool clockwise) {
  const int points = ControlPointCount();
  KFbxLayerElementNormal* normals = GetLayer(0) ? GetLayer(0)->GetNormals() : nullptr;
  // An element already in the final form keeps its storage.
  if (!normals || normals->GetMappingMode() != KFbxLayerElement::eByControlPoint ||
      normals->GetReferenceMode() != KFbxLayerElement::eDirect || normals->GetDirectArray().GetCount() != points) {
    InitNormals(0);
    // InitNormals may have put another element in place, so the pointer is fetched again.
    normals = GetLayer(0) ? GetLayer(0)->GetNormals() : nullptr;
  }
  if (!normals) return;
  KFbxLayerElementArray& direct = normals->GetDirectArray();
  if (direct.GetCount() != points && !direct.SetCount(points)) return;
  KFbxVector4* values = direct.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  if (!values) return;
  // The values collect the sums in place.
  std::memset(static_cast<void*>(values), 0, sizeof(KFbxVector4) * size_t(points));
  // This step needs the zeroed buffer, since it only adds. KgeoFinishNormal then has to run once
  // per point: until it does, w still holds a corner count.
  KgeoAccumulateCornerNormals(*this, clockwise, values);
  for (int i = 0; i < points; ++i)
    KgeoFinishNormal(values[i]);
  void* buffer = values;
  // Gives back the lock taken by LockVector4; no path after the lock leaves without reaching this.
  direct.ReturnBuffer(buffer, 15);
}

// True as soon as one control point's stored normal matches the normal computed for
// counter-clockwise polygons; the rest are then not looked at. No normals, or no match at all,
// gives false.
bool KFbxMesh::NormalsAgreeWithWinding() const {
  KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
  if (!normals || normals->GetDirectArray().GetCount() == 0) return false;
  const int points = ControlPointCount();
  const bool direct = normals->GetReferenceMode() == KFbxLayerElement::eDirect;
  // With an index array, entry i is read as control point i, so the two counts must be equal.
  if (!direct && normals->GetIndexArray().GetCount() != points) return false;
  std::vector<KFbxVector4> sums(static_cast<size_t>(points));
  KgeoAccumulateCornerNormals(*this, false, sums.data());
  KFbxLayerElementArray& values = normals->GetDirectArray();
  for (int i = 0; i < points; ++i) {
    const int position = direct ? i : normals->GetIndexArray().GetIntAt(i);
    if (position < 0 || position >= values.GetCount()) continue;
    const KFbxVector4 stored = values.GetVector4Copy(position);
    KgeoFinishNormal(sums[size_t(i)]);
    // For two unit vectors a difference under 0.01 means an angle of less than about 0.6 degrees.
    if (KgeoMinus(sums[size_t(i)], stored).Length() < 0.01) return true;
  }
  return false;
}

// Works in two passes: a raw tangent and binormal per triangle from its UVs, then for each corner
// a pair fitted to that corner's normal. Needs normals in layer 0 and a mesh of triangles only.
// Values are per corner, so points on a UV seam can keep different tangents.
bool KFbxMesh::GenerateTangents(KFbxLayerElementUV* uvElement, int layerIndex) {
  KFbxLayer* layer0 = GetLayer(0);
  KFbxLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr;
  if (!uvElement || !normals || !IsAllTriangles() || layerIndex < 0 || layerIndex > GetLayerCount()) return false;
  const int triangles = GetPolygonCount();
  const int corners = 3 * triangles;
  const int points = ControlPointCount();
  // Every corner's point is read below: none may lie outside the mesh.
  for (int c = 0; c < corners; ++c)
    if (mPolygonVertices[c] < 0 || mPolygonVertices[c] >= points) return false;
  // Both elements are set up only after the input has passed the tests, so a rejected call leaves
  // existing tangents alone.
  InitTangents(corners, layerIndex, uvElement->GetName());
  InitBinormals(corners, layerIndex, uvElement->GetName());
  KFbxLayer* layer = GetLayer(layerIndex);
  if (!layer || !layer->GetTangents() || !layer->GetBinormals()) return false;

  std::vector<KFbxVector4> faceTangents(static_cast<size_t>(corners)), faceBinormals(static_cast<size_t>(corners));
  const KFbxVector4* positions = ControlPointData();
  for (int t = 0; t < triangles; ++t) {
    KFbxVector4 q[3];
    double s[3], u[3];
    for (int i = 0; i < 3; ++i) {
      const int point = mPolygonVertices[3 * t + i];
      q[i] = positions[point];
      // With triangles only, corner i of triangle t is 3t + i.
      const int position = KgeoElementPosition(uvElement, point, 3 * t + i);
      const KFbxVector2 uv = position >= 0 ? uvElement->GetDirectArray().GetVector2Copy(position) : KFbxVector2();
      s[i] = uv[0];
      // Despite its name, u holds the second UV component; s holds the first.
      u[i] = uv[1];
    }
    const KFbxVector4 e1 = KgeoMinus(q[1], q[0]), e2 = KgeoMinus(q[2], q[0]);
    const double ds1 = s[1] - s[0], dt1 = u[1] - u[0], ds2 = s[2] - s[0], dt2 = u[2] - u[0];
    // Solves e1 = ds1 T + dt1 B and e2 = ds2 T + dt2 B for T and B. With points (0,0,0), (2,0,0),
    // (0,2,0) and UVs (0,0), (1,0), (0,1), det is 1, T is (2,0,0) and B is (0,2,0).
    const double det = ds1 * dt2 - dt1 * ds2;
    KFbxVector4 tangent, binormal;
    // A triangle whose UVs fall on a line or a point has no direction to solve for; dividing by so
    // small a value would blow up the result, so both vectors keep their default.
    if (std::fabs(det) > 1e-10) {
      const double r = 1.0 / det;
      tangent = KgeoScaled(KgeoMinus(KgeoScaled(e1, dt2), KgeoScaled(e2, dt1)), r);
      binormal = KgeoScaled(KgeoMinus(KgeoScaled(e2, ds1), KgeoScaled(e1, ds2)), r);
      tangent[3] = binormal[3] = 1.0;
    }
    // Copied to all three corners so that the second pass can look them up by corner number.
    for (int i = 0; i < 3; ++i) {
      faceTangents[size_t(3 * t + i)] = tangent;
      faceBinormals[size_t(3 * t + i)] = binormal;
    }
  }

  KFbxLayerElementArray& tangentArray = layer->GetTangents()->GetDirectArray();
  KFbxLayerElementArray& binormalArray = layer->GetBinormals()->GetDirectArray();
  KFbxVector4* tangents = tangentArray.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  KFbxVector4* binormals = binormalArray.LockVector4(KFbxLayerElementArray::eReadWriteLock);
  // A lock that did succeed must still be given back. With no corners there is nothing to write,
  // so that case counts as success.
  if (!tangents || !binormals) {
    void* a = tangents;
    void* b = binormals;
    if (a) tangentArray.ReturnBuffer(a, 15);
    if (b) binormalArray.ReturnBuffer(b, 15);
    return corners == 0;
  }
  KFbxLayerElementArray& normalValues = normals->GetDirectArray();
  for (int c = 0; c < corners; ++c) {
    const int position = KgeoElementPosition(normals, mPolygonVertices[c], c);
    KFbxVector4 n = position >= 0 ? normalValues.GetVector4Copy(position) : KFbxVector4();
    const KFbxVector4& tc = faceTangents[size_t(c)];
    const KFbxVector4& bc = faceBinormals[size_t(c)];
    // Takes out the part of the tangent that lies along the normal, which assumes a unit normal: n
    // = (0,0,1) and tc = (2,0,1) leave (2,0,0).
    KFbxVector4 tangent = KgeoMinus(tc, KgeoScaled(n, n.DotProduct(tc)));
    // The sign records whether the UVs are mirrored. With n = (0,0,1) and tc = (2,0,0), bc =
    // (0,2,0) gives 1 and bc = (0,-2,0) gives -1, so the rebuilt binormal points to the same side
    // as the raw one.
    const double h = KgeoCross(n, tc).DotProduct(bc) < 0.0 ? -1.0 : 1.0;
    KFbxVector4 binormal = KgeoScaled(KgeoCross(n, tangent), h);
    KgeoNormaliseFinite(tangent);
    KgeoNormaliseFinite(binormal);
    if (tangent.Length() <= 0.001 || binormal.Length() <= 0.001) {
      // After normalising, a usable vector has a length near 1, so 0.5 separates it clearly from a
      // collapsed one.
      if (tangent.Length() > 0.5) {
        binormal = KgeoCross(n, tangent);
      } else if (binormal.Length() > 0.5) {
        tangent = KgeoCross(n, binormal);
      } else {
        const KFbxVector4 axis = n.DotProduct(KFbxVector4(0, 1, 0)) > n.DotProduct(KFbxVector4(1, 0, 0))
                                     ? KFbxVector4(1, 0, 0)
                                     : KFbxVector4(0, 1, 0);
        tangent = KgeoCross(n, axis);
        binormal = KgeoCross(n, tangent);
      }
    } else if (binormal.DotProduct(tangent) > 0.999) {
      // A dot product above 0.999 puts two unit vectors within about 2.6 degrees, too close to
      // span a plane, so the binormal is built anew from normal and tangent.
      binormal = KgeoCross(n, tangent);
    }
    tangents[c] = tangent;
    binormals[c] = binormal;
  }
  void* a = tangents;
  void* b = binormals;
  tangentArray.ReturnBuffer(a, 15);
  binormalArray.ReturnBuffer(b, 15);
  return true;
}

// The first UV element with exactly this name wins, searching layer by layer and channel by
// channel. The tangents go into the layer where it was found.
bool KFbxMesh::GenerateTangentsForUVSet(const char* uvSetName) {
  if (!uvSetName) return false;
  for (int l = 0; l < GetLayerCount(); ++l)
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
      KFbxLayerElementUV* uv = GetLayer(l)->GetUVs(c);
      if (uv && std::strcmp(uv->GetName(), uvSetName) == 0) return GenerateTangents(uv, l);
    }
  return false;
}

// Uses the layer's diffuse UVs; without them GenerateTangents receives null and returns false.
bool KFbxMesh::GenerateTangentsForLayer(int layerIndex) {
  KFbxLayer* layer = GetLayer(layerIndex);
  return layer && GenerateTangents(layer->GetUVs(KFbxLayerElement::eDiffuseTextures), layerIndex);
}

bool KFbxMesh::GenerateAllTangents() {
  const int layers = GetLayerCount();
  bool ok = true;
  for (int l = 0; l < layers; ++l) {
    if (!ok) {
      GenerateTangents(GetLayer(l)->GetUVs(KFbxLayerElement::eDiffuseTextures), l);
      continue;
    }
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel && ok; ++c)
      ok = GenerateTangents(GetLayer(l)->GetUVs(c), l);
  }
  // A mesh without layers gives false, although nothing failed in the loop.
  return layers > 0 && ok;
}
