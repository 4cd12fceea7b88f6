// Splitting a mesh into one mesh per material.

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/convert/KFbxSortedMaps.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The channel loops include this value, so eVectorDisplacementTextures itself is not carried over.
constexpr int kSplitLastChannel = KFbxLayerElement::eVectorDisplacementTextures - 1;

// Appends value q of from (through its index for index-to-direct) to to.
void SplitAppendValue(KFbxLayerElement* from, KFbxLayerElement* to, int q) {
  // From here on q addresses the direct values, whichever way the source refers to them.
  if (from->GetReferenceMode() == KFbxLayerElement::eIndexToDirect) q = from->GetIndexArray().GetIntAt(q);
  int index = -1;
  if (auto* fromData = dynamic_cast<KFbxLayerElementUserData*>(from)) {
    auto* toData = dynamic_cast<KFbxLayerElementUserData*>(to);
    for (int c = 0; c < fromData->GetColumnCount(); ++c) {
      const int copied = CopyUserDataValue(fromData, toData, c, q);
      // All columns get the value, but one index entry serves the whole row, so the last
      // successful position is kept.
      if (copied >= 0) index = copied;
    }
  } else {
    // Holds one array value of unknown type, so the value must fit into 64 bytes; zeroing leaves
    // no stray bytes in the part that GetAt does not fill.
    alignas(16) unsigned char value[64];
    std::memset(value, 0, sizeof value);
    from->GetDirectArray().GetAt(q, value);
    KFbxLayerElementArray& direct = to->GetDirectArray();
    index = direct.Add(value, direct.GetType());
  }
  // Values are not merged: source indices 0, 0, 1 become three direct values, each with an index
  // entry of its own. Nothing is added when the copy failed, which would leave an entry without a
  // value.
  if (index >= 0 && (to->GetReferenceMode() == KFbxLayerElement::eIndex ||
                     to->GetReferenceMode() == KFbxLayerElement::eIndexToDirect)) {
    const int32_t entry = index;
    to->GetIndexArray().Add(&entry, 10);
  }
}

// The element pairs (source layer 0, new layer 0) the split carries.
template <class Visit> void SplitForEachPair(KFbxLayer* from, KFbxLayer* to, Visit&& visit) {
  // Either side of a pair may be null, so the visitor has to check both. Materials are left out
  // because each new mesh has a single one, set apart from the corner data.
  visit(from->GetNormals(), to->GetNormals());
  visit(from->GetVertexColors(), to->GetVertexColors());
  visit(from->GetUserData(), to->GetUserData());
  for (int channel = KFbxLayerElement::eDiffuseTextures; channel <= kSplitLastChannel; ++channel)
    visit(from->GetUVs(channel), to->GetUVs(channel));
}

// Copies modes and name but no values; those are appended while the polygons are being copied.
template <class Element> Element* SplitCloneModes(KFbxMesh* owner, const KFbxLayerElement* source) {
  Element* element = Element::Create(owner, "");
  element->SetMappingMode(source->GetMappingMode());
  element->SetReferenceMode(source->GetReferenceMode());
  element->SetName(source->GetName());
  return element;
}

}  // namespace

// Appends one value to the same column of the target and returns its position there, or -1 when
// nothing was copied. Both columns must have the same type, within 9 to 12, so that the value
// suits the 8-byte buffer and the target array.
int CopyUserDataValue(KFbxLayerElementUserData* from, KFbxLayerElementUserData* to, int column, int index) {
  if (!from || !to || column < 0 || column >= from->GetColumnCount()) return -1;
  KFbxLayerElementArray* source = from->GetColumn(column);
  KFbxLayerElementArray* target = to->GetColumn(column);
  if (!source || !target) return -1;
  const int type = source->GetType();
  if (type < 9 || type > 12 || target->GetType() != type) return -1;
  alignas(8) unsigned char value[8] = {};
  source->GetAt(index, value);
  const int at = target->GetCount();
  return target->Add(value, type) >= 0 ? at : -1;
}

// Prepares layer 0 of the new mesh with empty counterparts of the source's elements, so that
// CopyCornerLayerData finds a target with the same mapping for each. It has to run before any
// polygon data is copied.
bool KFbxGeometryConversion::CloneLayerElementSet(KFbxMesh* newMesh, KFbxMesh* source) {
  KFbxLayer* from = source ? source->GetLayer(0) : nullptr;
  if (!from || !newMesh) return false;
  if (newMesh->GetLayerCount() == 0) newMesh->CreateLayer();
  KFbxLayer* to = newMesh->GetLayer(0);
  if (!to) return false;
  if (from->GetNormals()) to->SetNormals(SplitCloneModes<KFbxLayerElementNormal>(newMesh, from->GetNormals()));
  if (from->GetMaterials()) {
    KFbxLayerElementMaterial* materials = SplitCloneModes<KFbxLayerElementMaterial>(newMesh, from->GetMaterials());
    // The whole mesh uses one material, so a single index entry is enough. The 0 is a placeholder
    // that SplitMeshByMaterial replaces with the part's number.
    materials->SetMappingMode(KFbxLayerElement::eAllSame);
    materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Clear();
    const int32_t zero = 0;
    materials->GetIndexArray().Add(&zero, 10);
    to->SetMaterials(materials);
  }
  if (from->GetVertexColors())
    to->SetVertexColors(SplitCloneModes<KFbxLayerElementVertexColor>(newMesh, from->GetVertexColors()));
  if (auto* data = dynamic_cast<KFbxLayerElementUserData*>(from->GetUserData())) {
    // CopyUserDataValue needs columns of matching type in the target, which modes alone would not
    // provide. The clone is therefore taken whole and then emptied of rows and indices.
    if (KFbxLayerElementUserData* copy = KFbxLayerElementUserData::Clone(newMesh, *data)) {
      copy->SetName(data->GetName());
      copy->GetIndexArray().Clear();
      copy->ResizeColumns(0);
      to->SetUserData(copy);
    }
  }
  for (int channel = KFbxLayerElement::eDiffuseTextures; channel <= kSplitLastChannel; ++channel)
    if (from->GetUVs(channel)) to->SetUVs(SplitCloneModes<KFbxLayerElementUV>(newMesh, from->GetUVs(channel)), channel);
  return true;
}

// Works in two passes selected by polygonData: once per corner for control-point and
// polygon-vertex values, and once per polygon for by-polygon values, where position and corner are
// not used. A missing layer counts as nothing to copy and also answers true.
bool KFbxGeometryConversion::CopyCornerLayerData(KFbxMesh* newMesh, KFbxMesh* source, int polygon, int position,
                                                 int corner, bool skipControlPointData, bool polygonData) {
  KFbxLayer* from = source->GetLayer(0);
  KFbxLayer* to = newMesh->GetLayer(0);
  if (!from || !to) return true;
  SplitForEachPair(from, to, [&](KFbxLayerElement* x, KFbxLayerElement* y) {
    if (!x || !y) return;
    const int xm = x->GetMappingMode(), ym = y->GetMappingMode();
    if (polygonData) {
      if (xm == KFbxLayerElement::eByPolygon && ym == KFbxLayerElement::eByPolygon) SplitAppendValue(x, y, polygon);
      return;
    }
    // Must run once for each new control point, in the order they are added, so that value t
    // belongs to point t. The caller sets skipControlPointData when the point is already in the
    // mesh.
    if (!skipControlPointData && xm == KFbxLayerElement::eByControlPoint && ym == KFbxLayerElement::eByControlPoint)
      SplitAppendValue(x, y, source->PolygonVertexAt(polygon, position));
    if (xm == KFbxLayerElement::eByPolygonVertex && ym == KFbxLayerElement::eByPolygonVertex)
      SplitAppendValue(x, y, corner);
  });
  return true;
}

// Creates one mesh per material of the node, attaches it to all nodes that use the source, and
// deals the polygons out among them. A mesh without by-polygon materials, or with only one part to
// make, is left alone and answers true.
bool KFbxGeometryConversion::SplitMeshByMaterial(KFbxMesh* mesh) {
  if (!mesh) return false;
  KFbxNode* node = mesh->GetNode(0);
  if (!node) return false;
  KFbxNodeAttribute* geometry = node->GetGeometry();
  // The geometry currently on the first node takes precedence over the mesh passed in.
  KFbxMesh* source = geometry && geometry->GetAttributeType() == 4 ? static_cast<KFbxMesh*>(geometry) : mesh;
  if (source->GetLayerCount(KFbxLayerElement::eMaterial) > 1) return false;
  const int materialCount = node->GetMaterialCount();
  KFbxLayer* layer = source->GetLayerOfType(0, KFbxLayerElement::eMaterial);
  KFbxLayerElement* element = layer ? layer->GetMaterials() : nullptr;
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByPolygon) return true;

  const int polygons = source->GetPolygonCount();
  std::vector<int> materials(size_t(polygons), -1);
  bool extra = false;
  for (int j = 0; j < polygons; ++j) {
    materials[size_t(j)] = element->GetIndexArray().GetIntAt(j);
    // Polygons whose index names no material of the node are gathered in one additional part at
    // the end. With 2 materials and indices 0, 5, 1, -1, m becomes 3 and the second and fourth
    // polygons go to part 2.
    if (materials[size_t(j)] < 0 || materials[size_t(j)] >= materialCount) extra = true;
  }
  const int m = materialCount + (extra ? 1 : 0);
  if (m <= 1) return true;

  // The users are listed before the loop below starts attaching new attributes to them.
  std::vector<KFbxNode*> nodes;
  for (int k = 0; k < source->GetNodeCount(); ++k)
    nodes.push_back(source->GetNode(k));
  std::vector<KFbxMesh*> meshes;
  // Each part has its own map from source control point to its own control point, because parts
  // that touch need separate copies of the shared points.
  std::vector<KSortedIntMap> maps(static_cast<size_t>(m));
  // Parts are made even for materials no polygon uses, which keeps part k equal to material k.
  for (int k = 0; k < m; ++k) {
    const std::string name = std::string(node->GetName()) + "_" + std::to_string(k);
    KFbxMesh* part = KFbxMesh::Create(mManager, name.c_str());
    for (KFbxNode* user : nodes)
      user->AddNodeAttribute(part);
    CloneLayerElementSet(part, source);
    if (KFbxLayer* partLayer = part->GetLayer(0); partLayer && partLayer->GetMaterials()) {
      KFbxLayerElementArray& indices = partLayer->GetMaterials()->GetIndexArray();
      indices.Clear();
      const int32_t value = k;
      indices.Add(&value, 10);
    }
    meshes.push_back(part);
  }

  // Counts corners over all source polygons, whichever part they go to, because polygon-vertex
  // values are stored in that order. After a first polygon with 4 corners, the second one starts
  // at 4.
  int c = 0;
  for (int j = 0; j < polygons; ++j) {
    const int material = materials[size_t(j)];
    const int k = material < 0 || material >= materialCount ? m - 1 : material;
    KFbxMesh* part = meshes[size_t(k)];
    KSortedIntMap& map = maps[size_t(k)];
    part->BeginPolygon(-1, -1, -1, false);
    bool known = false;
    for (int p = 0; p < source->PolygonSize(j); ++p, ++c) {
      const int s = source->PolygonVertexAt(j, p);
      bool inserted = false;
      const int t = part->GetControlPointsCount();
      // The next free position is offered as the value, and a point seen before keeps its old one.
      // Source points 7, 2, 7 become 0, 1, 0, and only the first two add a control point.
      KSortedIntMap::Node* entry = map.Insert(s, t, inserted);
      known = !inserted;
      if (inserted) {
        part->ResizeControlPoints(t + 1);
        part->SetControlPointAt(source->ReadControlPoint(s), t);
      }
      part->AddPolygon(entry->value);
      CopyCornerLayerData(part, source, j, p, c, known, false);
    }
    part->FinishPolygon();
    // By-polygon values are appended once the corners are done, one per polygon, in the order the
    // part receives its polygons.
    CopyCornerLayerData(part, source, j, 0, 0, known, true);
  }
  return true;
}

bool KFbxGeometryConversion::SplitAllMeshesByMaterial(KFbxObject* object) {
  if (!object) return false;
  // The meshes are collected first because splitting creates new ones, which could otherwise join
  // the list while it is being walked.
  std::vector<KFbxMesh*> meshes;
  const KFbxClassHandle meshClass = KFbxMesh::ClassId();
  for (int k = 0; k < object->GetSrcObjectCount(&meshClass); ++k)
    meshes.push_back(static_cast<KFbxMesh*>(object->GetSrcObject(&meshClass, k)));
  bool all = true;
  for (KFbxMesh* mesh : meshes)
    all = SplitMeshByMaterial(mesh) && all;
  return all;
}
