// KFbx3dsReader::ConvertMesh: one toolkit mesh record into a KFbxMesh.

#include "interchange/formats/3ds/KFbx3dsReader.h"

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One control point of the result: the source vertex it copies, the
// smoothing groups of the faces sharing it and the next entry of the same
// source vertex (-1 at the end). Entry v is the first of source vertex v.
struct SplitEntry3ds {
  // Stays -1 until a valid face uses the vertex. Entries 0 to vertexCount - 1 exist from the
  // start, so a vertex no face uses still takes up a control point.
  int source;
  uint32_t mask;
  int next;
};

// Masks match when they have a bit in common, and two zero masks also match, so faces without any
// group share their points: 3 and 6 match through bit 1, while 0 and 1 do not.
bool SharesGroup3ds(uint32_t a, uint32_t b) { return (a & b) != 0 || (a == 0 && b == 0); }

// Capacity for n indices with the count left at 0, so that the polygon loop's
// appends stay in one block of the final size.
bool ReserveIndices3ds(KFbxLayerElement* element, int n) {
  KFbxLayerElementArray& indices = element->GetIndexArray();
  // An element without faces needs no block, so n == 0 succeeds without touching the array.
  return n == 0 || (indices.Resize(n) && indices.SetCount(0));
}

// Sets both modes before the caller hangs the element on a layer. A null result means creation
// failed, and the callers turn it into a failed conversion.
template <typename Element> Element* NewLayerElement3ds(KFbxMesh* mesh, int mapping, int reference) {
  Element* element = Element::Create(mesh, "");
  if (element) {
    element->SetMappingMode(mapping);
    element->SetReferenceMode(reference);
  }
  return element;
}

}  // namespace

// Works in a fixed order: the smoothing split gives the number of control points, the groups give
// the indices per face, and only then are polygons added and normals summed. Returns false when a
// layer, element or buffer cannot be made, and the mesh then keeps what was built so far. The
// materials list grows in the order of first use, and the polygons' material indices count into
// it.
bool KFbx3dsReader::ConvertMesh(const MeshRecord3ds& r, const std::vector<std::string>& groupNames, KFbxMesh* mesh,
                                std::vector<KFbxSurfaceMaterial*>& materials) {
  const int vertexCount = r.vertexCount;
  // The same test decides the face count, the split and the polygon loop, so the sizes reserved
  // from validFaces match the polygons really added.
  auto valid = [&](const Face3ds& f) { return f.a < vertexCount && f.b < vertexCount && f.c < vertexCount; };
  // Needs both the record's masks and the option. When it is false the table keeps one entry per
  // vertex, and control point v is simply source vertex v.
  const bool smoothing = r.smoothing && mOptions.smoothGroup;

  // 1. Smoothing split; the entries of each source vertex are chained so
  // that no search runs over the whole table.
  std::vector<SplitEntry3ds> entries(size_t(vertexCount), SplitEntry3ds{-1, 0, -1});
  // Follows the chain that starts at entry v; an unclaimed entry has no chain. When several
  // entries match the mask, the earliest made wins.
  auto findEntry = [&](int v, uint32_t mask) -> int {
    for (int e = entries[size_t(v)].source == -1 ? -1 : v; e >= 0; e = entries[size_t(e)].next)
      if (SharesGroup3ds(entries[size_t(e)].mask, mask)) return e;
    return -1;
  };
  int validFaces = 0;
  for (uint16_t f = 0; f < r.faceCount; ++f)
    validFaces += valid(r.faces[f]);
  if (smoothing) {
    for (uint16_t f = 0; f < r.faceCount; ++f) {
      const Face3ds& face = r.faces[f];
      if (!valid(face)) continue;
      const uint32_t mask = r.smoothing[f];
      for (int v : {int(face.a), int(face.b), int(face.c)}) {
        SplitEntry3ds& own = entries[size_t(v)];
        if (own.source == -1) {
          // The first face to use a vertex claims entry v itself, so a vertex that needs no split
          // keeps its own index.
          own = {v, mask, -1};
        } else if (int e = findEntry(v, mask); e >= 0) {
          // The entry takes on the face's groups too, so the order of faces matters: masks 1, 3, 2
          // all end on one entry, since 3 joins 1 and widens it to 3, while 1, 2, 3 make two
          // entries.
          entries[size_t(e)].mask |= mask;
        } else {
          // Appended at the chain's end: entries are searched in the order made.
          int last = v;
          while (entries[size_t(last)].next >= 0)
            last = entries[size_t(last)].next;
          // The size before push_back is the index the new entry will get. The reference own must
          // not be used after push_back, which may move the whole table.
          entries[size_t(last)].next = int(entries.size());
          entries.push_back({v, mask, -1});
        }
      }
    }
  }
  // Equals vertexCount plus the entries appended by the split. A cube of 8 vertices whose six
  // sides have separate groups needs three entries per vertex, so 24 control points.
  const int controlPoints = int(entries.size());

  // 2. Control points and the layer-0 elements.
  mesh->InitControlPoints(controlPoints);
  if (mesh->GetLayerCount() == 0 && mesh->CreateLayer() < 0) return false;
  KFbxLayer* layer = mesh->GetLayer(0);
  auto* normals =
      NewLayerElement3ds<KFbxLayerElementNormal>(mesh, KFbxLayerElement::eByControlPoint, KFbxLayerElement::eDirect);
  auto* materialElement = NewLayerElement3ds<KFbxLayerElementMaterial>(mesh, KFbxLayerElement::eByPolygon,
                                                                       KFbxLayerElement::eIndexToDirect);
  auto* textureElement =
      NewLayerElement3ds<KFbxLayerElementTexture>(mesh, KFbxLayerElement::eByPolygon, KFbxLayerElement::eIndexToDirect);
  auto* uvs = NewLayerElement3ds<KFbxLayerElementUV>(mesh, KFbxLayerElement::eByPolygonVertex,
                                                     KFbxLayerElement::eIndexToDirect);
  if (!normals || !materialElement || !textureElement || !uvs) return false;
  layer->SetNormals(normals);
  layer->SetMaterials(materialElement);
  layer->SetTextures(KFbxLayerElement::eDiffuseTextures, textureElement);
  layer->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
  if (!mesh->ReservePolygons(validFaces, 3 * validFaces) || !ReserveIndices3ds(materialElement, validFaces) ||
      !ReserveIndices3ds(textureElement, validFaces) || !ReserveIndices3ds(uvs, 3 * validFaces))
    return false;
  // One UV per source vertex, set once; polygon vertices index them.
  uvs->GetDirectArray().SetCount(vertexCount);
  // Vertices beyond the file's texture vertices get (0, 0), so that each source vertex index is
  // also a valid UV index. The split does not multiply UVs, because polygon corners refer to them
  // by source vertex.
  for (int v = 0; v < vertexCount; ++v) {
    const KFbxVector2 uv =
        r.texVertices && v < r.texVertexCount ? KFbxVector2(r.texVertices[v].u, r.texVertices[v].v) : KFbxVector2(0, 0);
    uvs->GetDirectArray().SetAt(v, &uv, 13);
  }

  // 3. The inverse of the local matrix (the identity when it is singular).
  KFbxAffineMat44 local;
  // The twelve floats are read as three axis rows followed by the origin in row 3; row 1, column 2
  // is element 5.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      local.SetElement(row, column, r.localAxes[row * 3 + column]);
  const float* a = r.localAxes;
  const double det = double(a[0]) * (double(a[4]) * a[8] - double(a[5]) * a[7]) -
                     double(a[1]) * (double(a[3]) * a[8] - double(a[5]) * a[6]) +
                     double(a[2]) * (double(a[3]) * a[7] - double(a[4]) * a[6]);
  KFbxAffineMat44 inverse;
  // The determinant covers the three axes only, not the origin. Axes shrunk to 0.001 each give
  // 1e-9, below the limit, so such a mesh keeps its points as stored.
  if (std::fabs(det) >= 1e-6) inverse = local.Inverse();

  // 4. Material groups: per face material and texture indices; a second
  // map gives the mesh a second layer.
  std::vector<int> faceMaterial(r.faceCount, 0), faceTexture(r.faceCount, 0), faceSecond(r.faceCount, 0);
  bool secondLayer = false;
  for (uint16_t g = 0; r.groups && g < r.groupCount; ++g) {
    const MaterialGroup3ds& group = r.groups[g];
    // The whole name is preferred because the record's copy is cut, and two long names could
    // become equal there.
    const std::string name = g < groupNames.size() ? groupNames[g] : std::string(group.name);
    int materialIndex = 0, textureIndex = 0, secondIndex = 0;
    KFbxSurfaceMaterial* material = FindMaterial(name.c_str());
    if (material && mOptions.material) {
      // A material already in the list is reused: groups with materials A, B, A get the indices 0,
      // 1, 0.
      auto at = std::find(materials.begin(), materials.end(), material);
      materialIndex = int(at - materials.begin());
      if (at == materials.end()) materials.push_back(material);
    }
    auto found = mMaterialIndex.find(name);
    // Maps are attached only when the mesh has texture vertices, and the record's first map name
    // must be filled before either texture is added.
    if (r.texVertices && mOptions.texture && found != mMaterialIndex.end()) {
      const MaterialItem& item = mMaterials[found->second];
      if (item.record && item.record->texture.name[0]) {
        if (item.textures.first) textureIndex = std::max(0, mesh->AddTexture(item.textures.first));
        if (item.textures.second) {
          secondIndex = std::max(0, mesh->AddTexture(item.textures.second));
          secondLayer = true;
        }
      }
    }
    // When two groups list the same face, the later group wins. Entries beyond the face count are
    // skipped, since they would write outside the tables.
    for (uint16_t i = 0; group.faces && i < group.faceCount; ++i)
      if (group.faces[i] < r.faceCount) {
        faceMaterial[group.faces[i]] = materialIndex;
        faceTexture[group.faces[i]] = textureIndex;
        faceSecond[group.faces[i]] = secondIndex;
      }
  }
  // Layer 1: materials and textures by polygon, UVs shared with layer 0; its
  // textures blend additively over layer 0's.
  KFbxLayerElementMaterial* materials1 = nullptr;
  KFbxLayerElementTexture* textures1 = nullptr;
  if (secondLayer) {
    if (mesh->GetLayerCount() < 2 && mesh->CreateLayer() < 0) return false;
    KFbxLayer* layer1 = mesh->GetLayer(1);
    // Elements already on layer 1 are reused with the modes they have, which is why the polygon
    // loop tests the modes before writing indices.
    materials1 = layer1->GetMaterials();
    if (!materials1) {
      materials1 = NewLayerElement3ds<KFbxLayerElementMaterial>(mesh, KFbxLayerElement::eByPolygon,
                                                                KFbxLayerElement::eIndexToDirect);
      if (!materials1) return false;
      layer1->SetMaterials(materials1);
    }
    if (!layer1->GetUVs()) {
      auto* uvs1 = NewLayerElement3ds<KFbxLayerElementUV>(mesh, KFbxLayerElement::eByPolygonVertex,
                                                          KFbxLayerElement::eIndexToDirect);
      if (!uvs1) return false;
      layer1->SetUVs(uvs1, KFbxLayerElement::eDiffuseTextures);
    }
    textures1 = layer1->GetTextures(KFbxLayerElement::eDiffuseTextures);
    if (!textures1) {
      textures1 = NewLayerElement3ds<KFbxLayerElementTexture>(mesh, KFbxLayerElement::eByPolygon,
                                                              KFbxLayerElement::eIndexToDirect);
      if (!textures1) return false;
      textures1->SetBlendMode(KFbxTexture::eAdditive);
      layer1->SetTextures(KFbxLayerElement::eDiffuseTextures, textures1);
    }
    if (!ReserveIndices3ds(materials1, validFaces) || !ReserveIndices3ds(textures1, validFaces)) return false;
  }

  // 5. Polygons; a face naming a vertex outside the array is dropped.
  const double scale = mOptions.referenceNode ? 1.0 : mScale;
  for (uint16_t f = 0; f < r.faceCount; ++f) {
    const Face3ds& face = r.faces[f];
    if (!valid(face)) continue;
    const int materialIndex = mOptions.material ? faceMaterial[f] : 0;
    int textureIndex = mOptions.texture ? faceTexture[f] : 0, textureIndex1 = 0;
    // With a second map, layer 0 holds it and layer 1 the first map.
    if (mOptions.texture && faceSecond[f] > 0) {
      // For a face whose maps were added as textures 0 and 1, layer 0 ends with 1 and layer 1 with
      // 0.
      textureIndex1 = textureIndex;
      textureIndex = faceSecond[f];
    }
    mesh->BeginPolygon(materialIndex, textureIndex, -1);
    if (secondLayer) {
      // Layer 1's indices are written by hand at the number of the polygon just begun. The face
      // number f would not do, because dropped faces shift it: when face 1 is dropped, face 2
      // becomes polygon 1.
      const int polygon = mesh->GetPolygonCount() - 1;
      for (auto [element, value] : {std::pair<KFbxLayerElement*, int>{materials1, materialIndex},
                                    std::pair<KFbxLayerElement*, int>{textures1, textureIndex1}})
        if (element->GetMappingMode() == KFbxLayerElement::eByPolygon ||
            element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect) {
          element->GetIndexArray().SetCount(polygon + 1);
          element->GetIndexArray().SetAt(polygon, &value, eKFbxInteger);
        }
    }
    for (int v : {int(face.a), int(face.b), int(face.c)}) {
      const Point3ds& p = r.vertices[v];
      const KFbxVector4 local3 = inverse.MultiplyVector(KFbxVector4(p.x, p.y, p.z));
      // The inverse has taken the point into the mesh's own space; only then do the axes change,
      // so (1, 2, 3) at scale 1 becomes (1, 3, -2).
      const KFbxVector4 position(local3[0] * scale, local3[2] * scale, -local3[1] * scale);
      int point = v;
      if (smoothing) {
        // The masks have finished growing, so the search may return an earlier entry than the one
        // this face met during the split. Any entry of v gets the same position, so only the
        // sharing of normals depends on it.
        const int e = findEntry(v, r.smoothing[f]);
        if (e >= 0) point = e;
      }
      mesh->SetControlPointAt(position, point);
      mesh->AddPolygon(point, v);
    }
    mesh->FinishPolygon();
  }
  // Copied after the loop, because layer 0's UV indices are complete only when the last polygon is
  // finished.
  if (secondLayer) {
    KFbxLayerElementUV* uvs1 = mesh->GetLayer(1)->GetUVs();
    if (uvs1 && uvs1->GetMappingMode() == KFbxLayerElement::eByPolygonVertex) {
      uvs1->GetDirectArray().Assign(uvs->GetDirectArray());
      uvs1->GetIndexArray().Assign(uvs->GetIndexArray());
      uvs1->SetMappingMode(uvs->GetMappingMode());
      uvs1->SetReferenceMode(uvs->GetReferenceMode());
    }
  }

  // 6. Area-weighted normals per control point, summed in the element's own
  // values.
  KFbxLayerElementArray& normalValues = normals->GetDirectArray();
  if (!normalValues.SetCount(controlPoints)) return false;
  KFbxVector4* sums = controlPoints ? normalValues.LockVector4(KFbxLayerElementArray::eReadWriteLock) : nullptr;
  if (controlPoints && !sums) return false;
  const KFbxVector4* points = mesh->GetControlPoints();
  for (int p = 0; points && p < mesh->GetPolygonCount(); ++p) {
    if (mesh->PolygonSize(p) < 3) continue;
    const int i0 = mesh->PolygonVertexAt(p, 0), i1 = mesh->PolygonVertexAt(p, 1), i2 = mesh->PolygonVertexAt(p, 2);
    const KFbxVector4 u(points[i2][0] - points[i1][0], points[i2][1] - points[i1][1], points[i2][2] - points[i1][2]);
    const KFbxVector4 w(points[i0][0] - points[i1][0], points[i0][1] - points[i1][1], points[i0][2] - points[i1][2]);
    // The cross product's length is twice the triangle's area, so larger faces weigh more in the
    // sum. Corners (0, 0, 0), (2, 0, 0), (0, 2, 0) give (0, 0, 4) for an area of 2.
    const KFbxVector4 n(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0], 0);
    for (int k = 0; k < mesh->PolygonSize(p); ++k) {
      KFbxVector4& sum = sums[mesh->PolygonVertexAt(p, k)];
      for (int c = 0; c < 3; ++c)
        sum[c] += n[c];
    }
  }
  for (int p = 0; p < controlPoints; ++p) {
    KFbxVector4& n = sums[p];
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A point with no polygon, or only polygons of zero area, keeps a zero normal instead of being
    // divided by zero.
    if (length > 0)
      for (int c = 0; c < 3; ++c)
        n[c] /= length;
    n[3] = 0;
  }
  if (sums) {
    void* buffer = sums;
    normalValues.ReturnBuffer(buffer, 15);
  }
  return true;
}
