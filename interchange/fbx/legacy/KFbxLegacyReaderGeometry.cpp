// The legacy reader's meshes: vertices and polygons, the model layout's
// per-mesh blocks (normals, polygon groups, vertex colours, material and
// texture assignment, UV mapping, "GeometryLayer" texture layers) and the
// object layout's layer elements; materials, textures and media; merging of
// duplicate textures and materials; camera backgrounds.

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// Turns legacy mesh content into kit geometry and ties materials, textures and media to it.
// ReadMesh is the way in: after vertices and polygons it either hands over to ReadLayers (object
// layout) or runs the model layout's readers in a fixed order. That order matters because
// ReadTextures fills modelTextures, and the layer, assignment and UV readers after it depend on
// that list. The scene-wide steps (merging, camera backgrounds, media, gobos) work on what is
// already in the scene, nodeDictionary and backgrounds, so they belong after the models. Texture
// and UV elements are kept on this one channel throughout.
constexpr int kLegacyChannel = KFbxLayerElement::eDiffuseTextures;

// The values of a field through readRemaining (empty when absent).
template <class T> std::vector<T> LegacyValuesField(KFbxFieldFile& in, const char* name,
                                                    void (KFbxFieldFile::*readRemaining)(std::vector<T>&)) {
  // An absent field and a field without values look the same to the caller: both give an empty
  // vector. Callers that must tell them apart ask for the instance count as well.
  std::vector<T> values;
  if (!in.SelectField(name)) return values;
  (in.*readRemaining)(values);
  in.LeaveField();
  return values;
}

std::vector<double> LegacyDoublesField(KFbxFieldFile& in, const char* name) {
  return LegacyValuesField(in, name, &KFbxFieldFile::ReadRemainingDoubles);
}

std::vector<int32_t> LegacyIntsField(KFbxFieldFile& in, const char* name) {
  return LegacyValuesField(in, name, &KFbxFieldFile::ReadRemainingInts);
}

// Replaces the array's content instead of adding to it, so indices prepared earlier are gone
// afterwards, even when the new list is empty.
void LegacyFillInts(KFbxLayerElementArray& array, const std::vector<int32_t>& values) {
  array.Clear();
  for (int32_t value : values)
    array.Add(&value, eKFbxInteger);
}

// Creates a layer only when there is no layer 0, so it can be called repeatedly without adding
// layers.
KFbxLayer* LegacyLayerZero(KFbxLayerContainer* geometry) {
  if (!geometry->GetLayer(0)) geometry->CreateLayer();
  return geometry->GetLayer(0);
}

// Does nothing when the object lacks the property, so callers needn't check which properties a
// material class offers.
void LegacySetColor(KFbxObject* object, const char* name, const double* rgb) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(rgb, eKFbxVector);
}

void LegacySetDouble(KFbxObject* object, const char* name, double value) {
  KFbxProperty property = object->FindPropertyByName(name);
  if (property.IsValid()) property.SetValue(&value, eKFbxNumber);
}

// Gives the position of the text in the list. In the texture mapping list "Cylindrical" gives 3.
// Unknown or empty text gives 0, the same as the first name, so each list has to begin with the
// value meant as default.
int LegacyTextIndex(const KString& text, std::initializer_list<const char*> names) {
  int index = 0;
  for (const char* name : names) {
    if (text == KString(name)) return index;
    ++index;
  }
  return 0;
}

}  // namespace

// Null and unknown texts give eNone, which ReadVertexColors treats as unusable. ReadUVMapping
// doesn't go through this function because it takes "ByPolygon" in another sense.
int KFbxLegacyParseMappingMode(const char* text) {
  const KString t(text ? text : "");
  if (t == KString("ByVertice")) return KFbxLayerElement::eByControlPoint;
  if (t == KString("ByPolygonVertex")) return KFbxLayerElement::eByPolygonVertex;
  if (t == KString("ByPolygon")) return KFbxLayerElement::eByPolygon;
  if (t == KString("AllSame")) return KFbxLayerElement::eAllSame;
  return KFbxLayerElement::eNone;
}

// Anything but the two indexed spellings, null included, counts as direct. The element readers
// depend on this result to decide whether an index field is read at all.
int KFbxLegacyParseReferenceMode(const char* text) {
  const KString t(text ? text : "");
  if (t == KString("Index")) return KFbxLayerElement::eIndex;
  if (t == KString("IndexToDirect")) return KFbxLayerElement::eIndexToDirect;
  return KFbxLayerElement::eDirect;
}

// Only used for the textual blend modes of object-layout layer elements; the model layout stores
// blend modes as numbers. Null or unknown text gives 0.
int KFbxLegacyParseBlendMode(const char* text) {
  const KString t(text ? text : "");
  if (t == KString("Add")) return 1;
  if (t == KString("Modulate")) return 2;
  if (t == KString("Modulate2")) return 3;
  if (t == KString("Over")) return 4;
  if (t == KString("MaxBlend")) return 30;
  return 0;
}

// ---- Mesh ------------------------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadMeshVertices(KFbxMesh* mesh) {
  // Values are taken in threes and an incomplete last point is dropped: 10 values make 3 control
  // points.
  const std::vector<double> points = LegacyDoublesField(*file, "Vertices");
  const int count = int(points.size() / 3);
  mesh->ResizeControlPoints(count);
  // The mesh's own count is tested too, in case the resize yielded fewer points than asked for.
  for (int i = 0; i < count && i < mesh->ControlPointCount(); ++i)
    mesh->PutControlPoint(KFbxVector4(points[size_t(i) * 3], points[size_t(i) * 3 + 1], points[size_t(i) * 3 + 2], 0.0),
                          i);
}

// Builds the polygons and returns the group numbers that still match them one to one. An empty
// result tells ReadMesh to attach no polygon group element; that is the case in the object layout,
// where the groups come from a layer element instead.
std::vector<int32_t> KFbxLegacyReaderImpl::ReadMeshPolygons(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  const std::vector<int32_t> corners = LegacyIntsField(in, "PolygonVertexIndex");
  // Model layout: "PolygonGroup" gives the groups when it has one value per polygon.
  std::vector<int32_t> groups;
  if (IsModelLayout()) {
    groups = LegacyIntsField(in, "PolygonGroup");
    // A finished polygon ends with one negative value, so counting the negatives gives the number
    // of polygons. A group list of any other length can't be matched to polygons and is ignored as
    // a whole.
    const size_t polygons = size_t(std::count_if(corners.begin(), corners.end(), [](int32_t v) { return v < 0; }));
    if (groups.size() != polygons) groups.clear();
  }
  if (!corners.empty()) {
    int begun = 0;
    bool open = false;
    for (size_t i = 0; i < corners.size(); ++i) {
      if (!open) {
        // Without usable group numbers the polygon goes into group 0.
        mesh->BeginPolygon(-1, -1, groups.empty() ? 0 : groups[size_t(begun)], false);
        ++begun;
        open = true;
      }
      const int32_t v = corners[i];
      // The last corner of a polygon is stored as its bitwise complement, which makes it negative
      // even for control point 0. The values 0, 1, 2, -4 are one polygon with corners 0, 1, 2, 3,
      // because ~-4 is 3.
      mesh->AddPolygon(v >= 0 ? v : ~v);
      if (v < 0) {
        mesh->FinishPolygon();
        open = false;
      }
    }
    // Closes a last polygon whose end marker is absent from the data.
    if (open) mesh->FinishPolygon();
    // The mesh may refuse a polygon, so the number begun is compared with the number it ended up
    // with. The difference is a valid count only if the mesh had no polygons before this call.
    const int dropped = begun - mesh->GetPolygonCount();
    if (dropped > 0) {
      reader->GetWarningTextObject() += KString("Mesh \"") + mesh->GetName() + "\": " + KString(dropped) +
                                        " polygon(s) naming a control point outside the mesh dropped\n";
      // After a polygon has been dropped the group numbers no longer line up with the remaining
      // ones, so they are discarded rather than shifted onto the wrong polygons.
      groups.clear();
    }
  }
  return groups;
}

// Expects the file to be inside the model's or geometry's block. Polygons need the control points,
// and the checks in the later readers compare against polygon and control point counts, so
// vertices and polygons come first.
bool KFbxLegacyReaderImpl::ReadMesh(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  const int geometryVersion = in.ReadIntField("GeometryVersion", 0);
  ReadMeshVertices(mesh);
  const std::vector<int32_t> groups = ReadMeshPolygons(mesh);
  // In the object layout everything beyond the polygons arrives through layer elements, so none of
  // the per-mesh blocks below are read.
  if (!IsModelLayout()) return ReadLayers(mesh);
  ReadMeshNormals(mesh);
  if (!groups.empty()) {
    KFbxLayer* layer = LegacyLayerZero(mesh);
    if (!layer->GetPolygonGroups()) layer->SetPolygonGroups(KFbxLayerElementPolygonGroup::Create(mesh, ""));
    if (KFbxLayerElementPolygonGroup* element = layer->GetPolygonGroups()) {
      element->SetMappingMode(KFbxLayerElement::eByPolygon);
      element->SetReferenceMode(KFbxLayerElement::eIndex);
      LegacyFillInts(element->GetIndexArray(), groups);
    }
  }
  ReadVertexColors(mesh);
  // Materials and textures have to be known before the assignment readers run. ReadGeometryLayers
  // looks textures up by number in modelTextures, ReadMaterialAssignation prepares the index
  // arrays, and ReadMaterialIds and ReadTextureIds then put the file's numbers into them. Moving
  // the id readers ahead of the assignment would let the preparation run over their values.
  ReadMaterials(mesh);
  ReadTextures();
  ReadGeometryLayers(mesh);
  ReadMaterialAssignation(mesh);
  ReadMaterialIds(mesh);
  ReadTextureIds(mesh);
  // The UV fields may sit in a "GeometryUVInfo" block or directly in the mesh's scope. The same
  // readers serve both cases, and the flag records whether there is a block to leave.
  const bool uvBlock = EnterFieldBlock("GeometryUVInfo");
  // UVs are read only for a model with textures. Mapping comes first because the two readers after
  // it ask the UV element for its mapping mode, and the index reader also needs the number of UVs
  // read.
  if (!modelTextures.empty()) {
    ReadUVMapping(mesh);
    ReadTextureUVs(mesh);
    ReadTextureUVIndices(mesh);
  }
  if (uvBlock) LeaveFieldBlock();
  // A missing "GeometryVersion" reads as 0 and so falls under this condition too.
  if (geometryVersion <= 123) CompleteTextureElements(mesh);
  return true;
}

// The number of normals decides how they are mapped. If it equals the number of control points,
// the mapping made by InitNormals stays; otherwise they are taken per polygon corner. A cube with
// 8 control points and 24 normals gets the per-corner mapping.
void KFbxLegacyReaderImpl::ReadMeshNormals(KFbxMesh* mesh) {
  const std::vector<double> values = LegacyDoublesField(*file, "Normals");
  if (values.empty()) return;
  const int count = int(values.size() / 3);
  mesh->InitNormals(count);
  KFbxLayerElementNormal* normals = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetNormals() : nullptr;
  if (!normals) return;
  if (count != mesh->ControlPointCount()) normals->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  KFbxLayerElementArray& direct = normals->GetDirectArray();
  direct.Resize(count);
  for (int i = 0; i < count; ++i) {
    const KFbxVector4 normal(values[size_t(i) * 3], values[size_t(i) * 3 + 1], values[size_t(i) * 3 + 2], 0.0);
    direct.SetAt(i, &normal, 15);
  }
}

// Returns true only if the colours fit the mesh. Unlike the object layout's reader, it checks the
// counts and empties the element when they disagree.
bool KFbxLegacyReaderImpl::ReadVertexColors(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("VertexColorInfo")) return false;
  KFbxLayer* layer = LegacyLayerZero(mesh);
  if (!layer->GetVertexColors()) layer->SetVertexColors(KFbxLayerElementVertexColor::Create(mesh, ""));
  KFbxLayerElementVertexColor* element = layer->GetVertexColors();
  if (!element) {
    LeaveFieldBlock();
    return false;
  }
  const KString mapping = in.ReadStringField("MappingInformationType", "");
  const std::vector<double> colors = LegacyDoublesField(in, "Colors");
  const std::vector<int32_t> indices = LegacyIntsField(in, "ColorIndex");
  // The block can be left here because its three fields have already been copied; the rest works
  // on the copies.
  LeaveFieldBlock();
  KFbxLayerElementArray& direct = element->GetDirectArray();
  direct.Clear();
  // Four values make a colour; an incomplete last one is dropped.
  for (size_t i = 0; i + 3 < colors.size(); i += 4) {
    const KFbxColor color(colors[i], colors[i + 1], colors[i + 2], colors[i + 3]);
    direct.Add(&color, direct.GetType());
  }
  LegacyFillInts(element->GetIndexArray(), indices);
  // No reference mode is stored in the block, so the presence of indices decides it.
  element->SetReferenceMode(indices.empty() ? KFbxLayerElement::eDirect : KFbxLayerElement::eIndexToDirect);
  const int mode = KFbxLegacyParseMappingMode(mapping.Text());
  element->SetMappingMode(mode);
  // What has to match the mesh is the number of entries looked up per vertex: the indices when
  // there are any, otherwise the colours themselves. With 4 control points, "ByVertice" and no
  // indices, 4 colours pass and 3 are thrown away. Mappings other than the two tested here give -1
  // and are rejected.
  const int checked = indices.empty() ? direct.GetCount() : int(indices.size());
  const int expected = mode == KFbxLayerElement::eByControlPoint    ? mesh->ControlPointCount()
                       : mode == KFbxLayerElement::eByPolygonVertex ? mesh->GetPolygonVertexCount()
                                                                    : -1;
  if (direct.GetCount() == 0 || expected < 0 || checked != expected) {
    // The arrays are emptied, but the element stays on layer 0 with its modes set.
    direct.Clear();
    element->GetIndexArray().Clear();
    return false;
  }
  return true;
}

// Prepares index arrays for materials and textures according to the stored modes. Modes other than
// the three accepted here leave the material indices alone. Texture indices are set up only for a
// model with textures, and any "TextureMode" except "ByPolygon" means one texture for the whole
// mesh.
void KFbxLegacyReaderImpl::ReadMaterialAssignation(KFbxMesh* mesh) {
  const KString assignation = file->ReadStringField("MaterialAssignation", "");
  const int mode = KFbxLegacyParseMappingMode(assignation.Text());
  if (mode == KFbxLayerElement::eByControlPoint || mode == KFbxLayerElement::eByPolygon ||
      mode == KFbxLayerElement::eAllSame)
    mesh->SetupMaterialIndices(mode);
  if (modelTextures.empty()) return;
  const KString textureMode = file->ReadStringField("TextureMode", "");
  LegacyLayerZero(mesh);
  KFbxLayer* layer = mesh->GetLayer(0);
  if (!layer->GetTextures(kLegacyChannel))
    layer->SetTextures(kLegacyChannel, KFbxLayerElementTexture::Create(mesh, ""));
  mesh->SetupChannelTextureIndices(
      textureMode == KString("ByPolygon") ? KFbxLayerElement::eByPolygon : KFbxLayerElement::eAllSame, kLegacyChannel);
}

// Settles the mapping of layer 0's UVs before they are read. "MappingInformationType" decides when
// it is present; otherwise the numeric "UVType" does, with "TextureType" as a further hint.
void KFbxLegacyReaderImpl::ReadUVMapping(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  KFbxLayer* layer = LegacyLayerZero(mesh);
  if (!layer->GetUVs(kLegacyChannel)) layer->SetUVs(KFbxLayerElementUV::Create(mesh, ""), kLegacyChannel);
  KFbxLayerElementUV* uvs = layer->GetUVs(kLegacyChannel);
  if (!uvs) return;
  int mapping = KFbxLayerElement::eByPolygonVertex;
  if (in.GetInstanceCountOf("MappingInformationType") > 0) {
    const KString text = in.ReadStringField("MappingInformationType", "");
    // Here "ByPolygon" means one UV per polygon corner, and any text other than the two tested
    // counts as one UV for all. The general parser would map both differently.
    mapping = text == KString("ByVertice")   ? KFbxLayerElement::eByControlPoint
              : text == KString("ByPolygon") ? KFbxLayerElement::eByPolygonVertex
                                             : KFbxLayerElement::eAllSame;
  } else {
    const int uvType = in.ReadIntField("UVType", 0);
    if (uvType == 1)
      mapping = KFbxLayerElement::eByPolygonVertex;
    else if (uvType == 2 || in.ReadStringField("TextureType", "") == KString("ByFace"))
      mapping = KFbxLayerElement::eByPolygon;
  }
  // Layer 0 may already hold UVs, for instance from a "GeometryLayer" block; they are dropped so
  // that ReadTextureUVs starts from an empty element.
  uvs->Clear();
  uvs->SetMappingMode(mapping);
  // Only the per-corner mapping is indexed. ReadTextureUVIndices makes the matching test on the
  // mapping mode, so the two must be changed together.
  uvs->SetReferenceMode(mapping == KFbxLayerElement::eByPolygonVertex ? KFbxLayerElement::eIndexToDirect
                                                                      : KFbxLayerElement::eDirect);
}

// Extends direct arrays so that the indices of multi-layer textures point at an entry. It acts
// only when at least two layers have a texture element, and only on elements that go through an
// index.
void KFbxLegacyReaderImpl::CompleteTextureElements(KFbxMesh* mesh) {
  if (modelTextures.empty()) return;
  std::vector<KFbxLayerElementTexture*> elements;
  for (int i = 0; i < mesh->GetLayerCount(); ++i)
    if (KFbxLayerElementTexture* element = mesh->GetLayer(i)->GetTextures(kLegacyChannel)) elements.push_back(element);
  if (elements.size() < 2) return;
  for (KFbxLayerElementTexture* element : elements) {
    if (element->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) continue;
    KFbxLayerElementArray& direct = element->GetDirectArray();
    KFbxLayerElementArray& indices = element->GetIndexArray();
    // The direct array grows with the model textures of its positions, the
    // first model texture past their end. An index beyond any the element
    // could mean (its index count plus the model textures) is damaged data
    // and left alone, so that it cannot make the array grow without bound.
    const int64_t limit = int64_t(indices.GetCount()) + int64_t(modelTextures.size());
    for (int i = 0; i < indices.GetCount(); ++i) {
      const int index = indices.GetIntAt(i);
      if (index < 0 || index >= limit) continue;
      // With 3 model textures, 2 indices and an empty direct array the limit is 5. An index of 4
      // is then accepted and adds model textures 0, 1 and 2, followed by the first one twice for
      // positions 3 and 4. An index of 5 is ignored.
      while (direct.GetCount() <= index) {
        const size_t position = size_t(direct.GetCount());
        KFbxObject* texture = position < modelTextures.size() ? modelTextures[position] : modelTextures[0];
        // Without this exit a failing Add would leave the count unchanged and the loop would not
        // end.
        if (direct.Add(&texture, eKFbxReference) < 0) break;
      }
    }
  }
}

// ---- Object layout layers --------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadLayerElementMaterial(KFbxLayerElement* element) {
  LegacyFillInts(element->GetIndexArray(), LegacyIntsField(*file, "Materials"));
}

void KFbxLegacyReaderImpl::ReadLayerElementPolygonGroup(KFbxLayerElement* element) {
  LegacyFillInts(element->GetIndexArray(), LegacyIntsField(*file, "PolygonGroup"));
}

void KFbxLegacyReaderImpl::ReadLayerElementNormal(KFbxLayerElement* element) {
  // Appended one by one; no index array.
  KFbxLayerElementArray& direct = element->GetDirectArray();
  const std::vector<double> values = LegacyDoublesField(*file, "Normals");
  for (size_t i = 0; i + 2 < values.size(); i += 3) {
    const KFbxVector4 normal(values[i], values[i + 1], values[i + 2], 0.0);
    direct.Add(&normal, 15);
  }
}

void KFbxLegacyReaderImpl::ReadLayerElementVertexColor(KFbxLayerElement* element) {
  KFbxLayerElementArray& direct = element->GetDirectArray();
  // Colours are appended four values at a time. The index field is looked at only if the reference
  // mode asks for it, which is why ReadLayers sets that mode before calling this reader.
  const std::vector<double> values = LegacyDoublesField(*file, "Colors");
  for (size_t i = 0; i + 3 < values.size(); i += 4) {
    const KFbxColor color(values[i], values[i + 1], values[i + 2], values[i + 3]);
    direct.Add(&color, direct.GetType());
  }
  if (element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect)
    LegacyFillInts(element->GetIndexArray(), LegacyIntsField(*file, "ColorIndex"));
}

void KFbxLegacyReaderImpl::ReadLayerElementUV(KFbxLayerElement* element) {
  KFbxLayerElementArray& direct = element->GetDirectArray();
  // Pairs are appended as they come, and a single leftover value is ignored. As with colours, the
  // reference mode must already be set, because it decides whether "UVIndex" is read.
  const std::vector<double> values = LegacyDoublesField(*file, "UV");
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const KFbxVector2 uv(values[i], values[i + 1]);
    direct.Add(&uv, 13);
  }
  if (element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect)
    LegacyFillInts(element->GetIndexArray(), LegacyIntsField(*file, "UVIndex"));
}

// Returns the element, or null after destroying it; the caller must go on with the result, not
// with the pointer it passed in.
KFbxLayerElement* KFbxLegacyReaderImpl::ReadLayerElementTexture(KFbxLayerElementTexture* texture) {
  KFbxFieldFile& in = *file;
  texture->SetBlendMode(KFbxLegacyParseBlendMode(in.ReadStringField("BlendMode", "").Text()));
  const double alpha = in.ReadDoubleField("TextureAlpha", 1.0);
  // Alpha is limited to 0 to 1: 1.7 becomes 1 and -0.2 becomes 0.
  texture->SetAlpha(alpha > 1.0 ? 1.0 : (alpha < 0.0 ? 0.0 : alpha));
  std::vector<int32_t> ids;
  // A direct element doesn't have its ids read, so the list stays empty and the element is
  // destroyed just like one without values.
  if (texture->GetReferenceMode() != KFbxLayerElement::eDirect) ids = LegacyIntsField(in, "TextureId");
  if (ids.empty()) {
    // A texture element without "TextureId" values is never attached.
    texture->Destroy();
    return nullptr;
  }
  LegacyFillInts(texture->GetIndexArray(), ids);
  return texture;
}

// Works in two passes. First the elements of each kind are read into lists in file order; then the
// "Layer" records pick elements by type name and position and attach them. An element that no
// record names is created but attached to no layer.
bool KFbxLegacyReaderImpl::ReadLayers(KFbxLayerContainer* geometry) {
  KFbxFieldFile& in = *file;
  const struct {
    int type;
    const char* field;
  } kKinds[] = {{KFbxLayerElement::eMaterial, "LayerElementMaterial"},
                {KFbxLayerElement::eNormal, "LayerElementNormal"},
                {KFbxLayerElement::eVertexColor, "LayerElementColor"},
                {KFbxLayerElement::ePolygonGroup, "LayerElementPolygonGroup"},
                {kLegacyChannel, "LayerElementTexture"},
                {KFbxLayerElement::eUV, "LayerElementUV"}};
  // Keyed by the element's field name, which is also the text a "Layer" record gives as "Type".
  // This is what makes the casts in the second pass valid: a list holds elements of the one class
  // created for its field.
  std::map<std::string, std::vector<KFbxLayerElement*>> read;
  for (const auto& kind : kKinds) {
    while (in.SelectField(kind.field)) {
      if (!in.EnterBlock()) {
        in.LeaveField();
        // A null keeps the place of an element without a block, so that the positions of those
        // after it still agree with "TypedIndex".
        read[kind.field].push_back(nullptr);
        continue;
      }
      KFbxLayerElement* element = nullptr;
      switch (kind.type) {
        case KFbxLayerElement::eMaterial: element = KFbxLayerElementMaterial::Create(geometry, ""); break;
        case KFbxLayerElement::eNormal: element = KFbxLayerElementNormal::Create(geometry, ""); break;
        case KFbxLayerElement::eVertexColor: element = KFbxLayerElementVertexColor::Create(geometry, ""); break;
        case KFbxLayerElement::ePolygonGroup: element = KFbxLayerElementPolygonGroup::Create(geometry, ""); break;
        case KFbxLayerElement::eUV: element = KFbxLayerElementUV::Create(geometry, ""); break;
        default: element = KFbxLayerElementTexture::Create(geometry, ""); break;
      }
      if (element) {
        // The element's name is read only above version 100.
        if (in.ReadIntField("Version", 0) > 100)
          element->SetName(KFbxLegacyStripPrefix(in.ReadStringField("Name", "")).Text());
        // Both modes must be set before the reader for the kind runs, since the colour, UV and
        // texture readers ask for the reference mode.
        element->SetMappingMode(KFbxLegacyParseMappingMode(in.ReadStringField("MappingInformationType", "").Text()));
        const int reference = KFbxLegacyParseReferenceMode(in.ReadStringField("ReferenceInformationType", "").Text());
        element->SetReferenceMode(reference);
        if (kind.type == KFbxLayerElement::eMaterial)
          ReadLayerElementMaterial(element);
        else if (kind.type == KFbxLayerElement::ePolygonGroup)
          ReadLayerElementPolygonGroup(element);
        else if (kind.type == KFbxLayerElement::eNormal)
          ReadLayerElementNormal(element);
        else if (kind.type == KFbxLayerElement::eVertexColor)
          ReadLayerElementVertexColor(element);
        else if (kind.type == KFbxLayerElement::eUV)
          ReadLayerElementUV(element);
        else
          element = ReadLayerElementTexture(static_cast<KFbxLayerElementTexture*>(element));
      }
      // Also stores the null that the texture reader returns for a destroyed element, for the same
      // reason of position.
      read[kind.field].push_back(element);
      in.LeaveBlock();
      in.LeaveField();
    }
  }
  // "Layer" records attach the elements by TypedIndex.
  while (in.SelectField("Layer")) {
    const int layerIndex = in.GetRemainingValueCount() > 0 ? in.ReadInt() : -1;
    if (layerIndex >= 0 && !geometry->GetLayer(layerIndex)) geometry->CreateLayer();
    KFbxLayer* layer = layerIndex >= 0 ? geometry->GetLayer(layerIndex) : nullptr;
    if (layer && in.EnterBlock()) {
      in.ReadIntField("Version", 100);
      while (in.SelectField("LayerElement")) {
        if (in.EnterBlock()) {
          const KString type = in.ReadStringField("Type", "");
          const int typedIndex = in.ReadIntField("TypedIndex", 0);
          // An unknown type name simply adds an empty list to the map, so the lookup finds no
          // element and nothing is attached.
          const std::vector<KFbxLayerElement*>& list = read[type.Text()];
          KFbxLayerElement* element =
              typedIndex >= 0 && size_t(typedIndex) < list.size() ? list[size_t(typedIndex)] : nullptr;
          const bool materialOrTexture =
              type == KString("LayerElementMaterial") || type == KString("LayerElementTexture");
          // A record for material or texture 0 that finds no element gets an empty one mapping the
          // whole geometry. This also covers a texture element destroyed for want of "TextureId"
          // values. Other kinds and other indices stay unattached.
          if (!element && typedIndex == 0 && materialOrTexture) {
            element = type == KString("LayerElementMaterial")
                          ? static_cast<KFbxLayerElement*>(KFbxLayerElementMaterial::Create(geometry, ""))
                          : static_cast<KFbxLayerElement*>(KFbxLayerElementTexture::Create(geometry, ""));
            if (element) {
              element->SetMappingMode(KFbxLayerElement::eAllSame);
              element->SetReferenceMode(KFbxLayerElement::eDirect);
            }
          }
          if (element) {
            if (type == KString("LayerElementMaterial"))
              layer->SetMaterials(static_cast<KFbxLayerElementMaterial*>(element));
            else if (type == KString("LayerElementNormal"))
              layer->SetNormals(static_cast<KFbxLayerElementNormal*>(element));
            else if (type == KString("LayerElementColor"))
              layer->SetVertexColors(static_cast<KFbxLayerElementVertexColor*>(element));
            else if (type == KString("LayerElementPolygonGroup"))
              layer->SetPolygonGroups(static_cast<KFbxLayerElementPolygonGroup*>(element));
            else if (type == KString("LayerElementTexture"))
              layer->SetTextures(kLegacyChannel, static_cast<KFbxLayerElementTexture*>(element));
            else if (type == KString("LayerElementUV"))
              layer->SetUVs(static_cast<KFbxLayerElementUV*>(element), kLegacyChannel);
          }
          in.LeaveBlock();
        }
        in.LeaveField();
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  return true;
}

// ---- Materials and textures ----------------------------------------------------------

void KFbxLegacyReaderImpl::ReadMaterials(KFbxLayerContainer* geometry) {
  KFbxFieldFile& in = *file;
  // With the option off the fields aren't visited at all, so neither scene nor geometry gets a
  // material from here.
  if (!BoolOption("Material", true)) return;
  while (in.SelectField("Material")) {
    const KString name = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, name.Text());
    // A "Material" field without a block still yields a material with default values, because the
    // order of adding is what the numbers in "Materials" refer to.
    if (material && in.EnterBlock()) {
      ReadMaterial(material);
      in.LeaveBlock();
    }
    if (material) {
      scene->AddMaterial(material);
      geometry->AddMaterial(material);
    }
    in.LeaveField();
  }
}

// Handles both layouts: the object layout keeps its values in a property block, while the model
// layout has one field per value, which is translated below. The shading model is stored in lower
// case, "phong" when absent.
void KFbxLegacyReaderImpl::ReadMaterial(KFbxObject* material) {
  KFbxFieldFile& in = *file;
  KString shading = in.ReadStringField("ShadingModel", "phong");
  shading = shading.ToLower();
  material->FindPropertyByName("ShadingModel").SetValue(&shading, eKFbxString);
  if (!IsModelLayout()) {
    in.ReadIntField("Version", 0);
    const bool multiLayer = in.ReadIntField("MultiLayer", 0) != 0;
    material->FindPropertyByName("MultiLayer").SetValue(&multiLayer, eKFbxBool);
    ReadProperties(material);
    return;
  }
  // A row gives the file's field, the colour property and the factor property. The file has no
  // separate factor, so the factor becomes 1 and the colour takes effect in full. Absent fields
  // leave the material's defaults.
  static const char* const kColours[][3] = {{"Ambient", "AmbientColor", "AmbientFactor"},
                                            {"Diffuse", "DiffuseColor", "DiffuseFactor"},
                                            {"Specular", "SpecularColor", "SpecularFactor"},
                                            {"Emissive", "EmissiveColor", "EmissiveFactor"}};
  for (const auto& row : kColours) {
    if (!in.SelectField(row[0])) continue;
    double colour[3] = {};
    in.ReadDoubles(colour, 3);
    in.LeaveField();
    LegacySetColor(material, row[1], colour);
    LegacySetDouble(material, row[2], 1.0);
  }
  // Reflectivity and alpha are single numbers in the file but a colour times a factor in the
  // material; a white colour lets the factor alone carry the value.
  const double white[3] = {1.0, 1.0, 1.0};
  if (in.SelectField("Shininess")) {
    double shininess = in.ReadDouble();
    in.LeaveField();
    // Sections older than 3000 use another scale, so 64 becomes 50 and 128 becomes 100.
    if (file->GetCurrentSectionVersion() < 3000) shininess /= 1.28;
    LegacySetDouble(material, "ShininessExponent", shininess);
  }
  if (in.SelectField("Reflectivity")) {
    LegacySetDouble(material, "ReflectionFactor", in.ReadDouble());
    in.LeaveField();
    LegacySetColor(material, "ReflectionColor", white);
  }
  if (in.SelectField("Alpha")) {
    const double alpha = in.ReadDouble();
    in.LeaveField();
    LegacySetColor(material, "TransparentColor", white);
    // The file stores opacity and the material transparency: an alpha of 0.25 gives a factor of
    // 0.75.
    LegacySetDouble(material, "TransparencyFactor", 1.0 - alpha);
  }
}

// Appends to modelTextures in file order. That position is the number by which "TextureId" values
// find a texture, so reordering or filtering here would change the assignment.
void KFbxLegacyReaderImpl::ReadTextures() {
  KFbxFieldFile& in = *file;
  if (!BoolOption("Texture", true)) return;
  while (in.SelectField("Texture")) {
    const KString name = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, name.Text());
    if (texture) {
      if (in.EnterBlock()) {
        ReadTexture(texture);
        in.LeaveBlock();
      }
      // Added to the scene even without a block, so that the numbering of the textures after it
      // isn't shifted.
      scene->AddTexture(texture);
      modelTextures.push_back(texture);
    }
    in.LeaveField();
  }
}

// The fields shared with the later format go through the FBX 6 reader first; what follows only
// adds the ones particular to the legacy layouts.
void KFbxLegacyReaderImpl::ReadTexture(KFbxFileTexture* texture) {
  KFbxFieldFile& in = *file;
  // "TextureName", "FileName", "RelativeFilename", "Media", "ModelUVTranslation",
  // "ModelUVScaling", "Texture_Alpha_Source" and "Cropping" as the FBX 6 reader
  // reads them; the object layout's "Properties" block here.
  twin->ReadTexture(texture);
  if (!IsModelLayout()) {
    ReadProperties(texture);
    return;
  }
  double pair[2] = {};
  if (in.SelectField("Translation")) {
    in.ReadDoubles(pair, 2);
    texture->SetTranslation(pair[0], pair[1]);
    in.LeaveField();
  }
  if (in.SelectField("Rotation")) {
    double rotation[3] = {};
    in.ReadDoubles(rotation, 3);
    texture->SetRotation(rotation[0], rotation[1], rotation[2]);
    in.LeaveField();
  }
  if (in.SelectField("Scaling")) {
    in.ReadDoubles(pair, 2);
    texture->SetScale(pair[0], pair[1]);
    in.LeaveField();
  }
  if (in.SelectField("TextureAlpha")) {
    const double alpha = in.ReadDouble();
    // Limited to 0 to 1, like the alpha of a texture layer element.
    texture->SetDefaultAlpha(alpha > 1.0 ? 1.0 : (alpha < 0.0 ? 0.0 : alpha));
    in.LeaveField();
  }
  // The list order supplies the numeric mapping type, so inserting or moving a name would change
  // the stored value. The same goes for the two name lists further down.
  texture->SetMappingType(
      LegacyTextIndex(in.ReadStringField("Texture_Mapping_Type", ""),
                      {"None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV", "Environment"}));
  texture->SetPlanarMappingNormal(
      LegacyTextIndex(in.ReadStringField("Texture_Planar_Mapping_Normal", ""), {"X", "Y", "Z"}));
  texture->SetSwapUV(in.ReadIntField("SwapUV", 0) != 0);
  texture->SetMaterialMode(in.ReadIntField("MaterialMode", 0));
  texture->SetTextureUse(LegacyTextIndex(
      in.ReadStringField("TextureUse", ""),
      {"Standard", "ShadowMap", "LightMap", "SphericalReflexionMap", "SphereReflexionMap", "BumpNormalMap"}));
  texture->SetWrapMode(in.ReadIntField("WrapU", 0), in.ReadIntField("WrapV", 0));
  texture->SetBlendMode(in.ReadIntField("BlendMode", 0));
}

// Leaves the indices alone when there is no "Materials" field, so those set up by
// ReadMaterialAssignation remain. The ids are stored only if the element is indexed; a direct one
// keeps its content.
void KFbxLegacyReaderImpl::ReadMaterialIds(KFbxMesh* mesh) {
  if (file->GetInstanceCountOf("Materials") == 0) return;
  const std::vector<int32_t> ids = LegacyIntsField(*file, "Materials");
  KFbxLayer* layer = LegacyLayerZero(mesh);
  if (!layer->GetMaterials()) layer->SetMaterials(KFbxLayerElementMaterial::Create(mesh, ""));
  KFbxLayerElementMaterial* element = layer->GetMaterials();
  if (!element) return;
  const int reference = element->GetReferenceMode();
  if (reference == KFbxLayerElement::eIndex || reference == KFbxLayerElement::eIndexToDirect)
    LegacyFillInts(element->GetIndexArray(), ids);
}

// Assigns the textures of layer 0. With "TextureId" the listed numbers are used as they are;
// without it, an existing texture element gets one more index.
void KFbxLegacyReaderImpl::ReadTextureIds(KFbxMesh* mesh) {
  KFbxLayer* layer = mesh->GetLayer(0);
  if (file->GetInstanceCountOf("TextureId") > 0) {
    const std::vector<int32_t> ids = LegacyIntsField(*file, "TextureId");
    layer = LegacyLayerZero(mesh);
    if (!layer->GetTextures(kLegacyChannel))
      layer->SetTextures(kLegacyChannel, KFbxLayerElementTexture::Create(mesh, ""));
    // The values replace the entries "TextureMode" prepared (appended after
    // them, every polygon would keep the prepared index).
    if (KFbxLayerElementTexture* element = layer->GetTextures(kLegacyChannel)) {
      element->GetIndexArray().Clear();
      for (int32_t id : ids)
        element->GetIndexArray().Add(&id, eKFbxInteger);
    }
    return;
  }
  KFbxLayerElementTexture* element = layer ? layer->GetTextures(kLegacyChannel) : nullptr;
  if (!element) return;
  // The index points at the last texture of the direct array: with 3 textures, 2 is appended. An
  // empty direct array gives -1 and nothing is added.
  const int32_t last = element->GetDirectArray().GetCount() - 1;
  if (last >= 0) element->GetIndexArray().Add(&last, eKFbxInteger);
}

void KFbxLegacyReaderImpl::ReadTextureUVs(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  // The values go by one of two field names, and the first takes precedence when it is present.
  const char* field = in.GetInstanceCountOf("TextureUV") > 0 ? "TextureUV" : "TexturePUV";
  if (in.GetInstanceCountOf(field) == 0) return;
  const std::vector<double> values = LegacyDoublesField(in, field);
  KFbxLayerElementUV* uvs = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetUVs(kLegacyChannel) : nullptr;
  if (!uvs) return;
  // Per-corner UVs are indexed, so as many are kept as the file lists. For the other mappings the
  // array gets one slot per control point, whatever the number of values; surplus values are
  // ignored and a short list fills only the first slots.
  const int count =
      uvs->GetMappingMode() == KFbxLayerElement::eByPolygonVertex ? int(values.size() / 2) : mesh->ControlPointCount();
  KFbxLayerElementArray& direct = uvs->GetDirectArray();
  direct.Resize(count);
  for (int i = 0; i < count && size_t(i) * 2 + 1 < values.size(); ++i) {
    const KFbxVector2 uv(values[size_t(i) * 2], values[size_t(i) * 2 + 1]);
    direct.SetAt(i, &uv, 13);
  }
}

// Only the per-corner mapping uses indices. ReadTextureUVs must have run before, because its
// result bounds the indices accepted here.
void KFbxLegacyReaderImpl::ReadTextureUVIndices(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  KFbxLayerElementUV* uvs = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetUVs(kLegacyChannel) : nullptr;
  if (!uvs || uvs->GetMappingMode() != KFbxLayerElement::eByPolygonVertex) return;
  const char* field = in.GetInstanceCountOf("TextureVertexIndex") > 0 ? "TextureVertexIndex" : "TextureUVVerticeIndex";
  std::vector<int32_t> indices = LegacyIntsField(in, field);
  const int32_t pairs = uvs->GetDirectArray().GetCount();
  // Tests for the field itself, not for an empty list. If it is absent, corner i takes UV i: 4 UVs
  // give the indices 0, 1, 2, 3.
  if (in.GetInstanceCountOf(field) == 0)
    for (int32_t i = 0; i < pairs; ++i)
      indices.push_back(i);
  // An index outside the UVs read becomes 0.
  for (int32_t& index : indices)
    if (index < 0 || index >= pairs) index = 0;
  LegacyFillInts(uvs->GetIndexArray(), indices);
}

// Each "LayerTextureInfo" block gets a new layer of its own. If there was no "GeometryLayer" field
// at all, a mesh instead has the model's textures put on layer 0.
bool KFbxLegacyReaderImpl::ReadGeometryLayers(KFbxLayerContainer* geometry) {
  KFbxFieldFile& in = *file;
  bool result = true;
  bool any = false;
  // Each layer numbers its "TextureId" values within its own textures, which
  // follow those of the layers before it in the model texture list.
  int offset = 0;
  while (in.SelectField("GeometryLayer")) {
    any = true;
    if (in.EnterBlock()) {
      if (EnterFieldBlock("LayerTextureInfo")) {
        const int layerIndex = geometry->CreateLayer();
        int used = 0;
        // The call stands before the && so that a failure in one layer doesn't keep the following
        // layers from being read.
        result = ReadLayerTextureInfo(geometry, layerIndex, offset, used) && result;
        // If the first layer uses numbers 0 and 1, used is 2, and number 0 of the second layer
        // then means modelTextures[2].
        offset += used;
        LeaveFieldBlock();
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  if (!any && geometry->Is(KFbxMesh::ClassId()))
    for (KFbxFileTexture* texture : modelTextures)
      geometry->AddTexture(texture, 0, kLegacyChannel);
  return result;
}

// Fills one layer's texture and UV elements. Unsupported modes and bad UV ids make the result
// false but don't stop the reading, so the layer keeps what could be understood. textureCount
// tells the caller how far to move the offset.
bool KFbxLegacyReaderImpl::ReadLayerTextureInfo(KFbxLayerContainer* geometry, int layerIndex, int offset,
                                                int& textureCount) {
  KFbxFieldFile& in = *file;
  KFbxLayer* layer = geometry->GetLayer(layerIndex);
  if (!layer) return false;
  const bool mesh = geometry->Is(KFbxMesh::ClassId());
  bool result = true;
  if (!layer->GetTextures(kLegacyChannel))
    layer->SetTextures(kLegacyChannel, KFbxLayerElementTexture::Create(geometry, ""));
  KFbxLayerElementTexture* element = layer->GetTextures(kLegacyChannel);
  if (!element) return false;
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int mode = in.ReadIntField("TextureMode", 0);
  int mapping = KFbxLayerElement::eNone;
  // Mode 2 gives one texture for the whole geometry and 6 one per polygon, the latter on meshes
  // only. Mode 0 is accepted as "no mapping"; any other number is reported as a failure.
  if (mode == 2)
    mapping = KFbxLayerElement::eAllSame;
  else if (mode == 6 && mesh)
    mapping = KFbxLayerElement::eByPolygon;
  else if (mode != 0)
    result = false;
  element->SetMappingMode(mapping);
  element->SetBlendMode(in.ReadIntField("TextureBlendMode", 2));
  KFbxLayerElementArray& direct = element->GetDirectArray();
  KFbxLayerElementArray& indices = element->GetIndexArray();
  // Turns a layer's own number into a model texture. Negative numbers and positions past the end
  // of the list give null.
  auto textureOf = [&](int number) -> KFbxFileTexture* {
    const int position = number + offset;
    return number >= 0 && size_t(position) < modelTextures.size() ? modelTextures[size_t(position)] : nullptr;
  };
  int highest = -1;
  if (mapping == KFbxLayerElement::eByPolygon) {
    auto* asMesh = static_cast<KFbxMesh*>(geometry);
    if (asMesh->GetPolygonCount() > 0) {
      in.ReadIntField("TextureIdCount", 0);
      const std::vector<int32_t> numbers = LegacyIntsField(in, "TextureId");
      // Remembers where a number landed in the direct array, so a texture used by many polygons is
      // added once. The numbers 5, 5, 7, 5 give two direct entries and the indices 0, 0, 1, 0.
      std::map<int32_t, int32_t> positions;
      for (int32_t number : numbers) {
        highest = std::max(highest, int(number));
        auto found = positions.find(number);
        if (found == positions.end()) {
          // A number outside the model texture list gives no texture.
          KFbxObject* texture = textureOf(number);
          found = positions.emplace(number, direct.Add(&texture, eKFbxReference)).first;
        }
        indices.Add(&found->second, eKFbxInteger);
      }
    }
  } else {
    const int number = in.ReadIntField("TextureId", 0);
    highest = number;
    // Unlike the per-polygon case, a number without a texture adds neither a direct entry nor an
    // index here.
    if (KFbxObject* texture = textureOf(number)) {
      const int32_t position = direct.Add(&texture, eKFbxReference);
      indices.Add(&position, eKFbxInteger);
    }
  }
  // Numbers start at 0, so the highest one plus one is the share of the model texture list this
  // layer takes up, including numbers it skips. Numbers 5 and 7 alone make 8.
  textureCount = highest + 1;
  const int uvMode = in.ReadIntField("UVMode", 0);
  // Modes 3 and 4 give UVs per control point, 7 and 8 per polygon corner of a mesh; the higher
  // number of each pair adds an index array. With 0 the layer gets no UV element.
  if (uvMode != 0) {
    KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(geometry, "");
    if (!uvs) return false;
    layer->SetUVs(uvs, kLegacyChannel);
    int uvMapping = KFbxLayerElement::eNone;
    int uvReference = KFbxLayerElement::eDirect;
    if (uvMode == 3 || uvMode == 4) {
      uvMapping = KFbxLayerElement::eByControlPoint;
      uvReference = uvMode == 4 ? KFbxLayerElement::eIndexToDirect : KFbxLayerElement::eDirect;
    } else if ((uvMode == 7 || uvMode == 8) && mesh) {
      uvMapping = KFbxLayerElement::eByPolygonVertex;
      uvReference = uvMode == 8 ? KFbxLayerElement::eIndexToDirect : KFbxLayerElement::eDirect;
    } else {
      result = false;
    }
    uvs->SetMappingMode(uvMapping);
    uvs->SetReferenceMode(uvReference);
    if (uvMapping != KFbxLayerElement::eNone) {
      // The stated count and the values really present both limit the loop, so a count that is too
      // large reads no further than the data, and a negative one reads nothing.
      const int pairs = std::max(in.ReadIntField("UVCount", 0), 0);
      const std::vector<double> values = LegacyDoublesField(in, "UV");
      for (int i = 0; i < pairs && size_t(i) * 2 + 1 < values.size(); ++i) {
        const KFbxVector2 uv(values[size_t(i) * 2], values[size_t(i) * 2 + 1]);
        uvs->GetDirectArray().Add(&uv, 13);
      }
      if (uvReference == KFbxLayerElement::eIndexToDirect) {
        // An indexed element needs one index per mapped item, so the expected length comes from
        // the geometry and not from "UVIdCount".
        const int count = uvMapping == KFbxLayerElement::eByControlPoint
                              ? static_cast<KFbxGeometry*>(geometry)->ControlPointCount()
                              : static_cast<KFbxMesh*>(geometry)->GetPolygonVertexCount();
        if (count != 0) {
          in.ReadIntField("UVIdCount", 0);
          std::vector<int32_t> ids = LegacyIntsField(in, "UVId");
          // A short list is filled up with 0 and a long one is cut, which makes the length match
          // the geometry.
          ids.resize(size_t(count), 0);
          const int32_t read = uvs->GetDirectArray().GetCount();
          for (int32_t& id : ids) {
            // With 4 UVs read the valid ids are 0 to 3; an id of 4 becomes 0 and the result turns
            // false, although the layer is kept.
            if (id < 0 || id >= read) {
              id = 0;
              result = false;
            }
          }
          LegacyFillInts(uvs->GetIndexArray(), ids);
        }
      }
    }
  }
  return result;
}

// ---- After all models ------------------------------------------------------------------

void KFbxLegacyReaderImpl::ConnectCameraBackgrounds() {
  for (const auto& entry : backgrounds) {
    for (int i = 0; i < scene->GetTextureCount(); ++i) {
      KFbxObject* texture = scene->GetTexture(i);
      if (!texture || !texture->Is(KFbxFileTexture::ClassId()) || entry.first != texture->GetName()) continue;
      KFbxProperty background = entry.second->FindPropertyByName("Background Texture");
      // Testing the connection first keeps a texture from being connected twice to the same
      // camera.
      if (background.IsValid() && !background.IsConnectedToObject(texture)) background.ConnectSourceObject(texture);
    }
  }
}

namespace {

// Repoints the elements of one kind in every geometry of the scene.
void LegacyRepoint(KFbxScene* scene, bool textures, KFbxObject* removed, KFbxObject* kept) {
  for (int g = 0; g < scene->GetGeometryCount(); ++g) {
    KFbxObject* object = scene->GetGeometry(g);
    if (!object || !object->Is(KFbxLayerContainer::ClassId())) continue;
    auto* geometry = static_cast<KFbxLayerContainer*>(object);
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
      KFbxLayer* layer = geometry->GetLayer(l);
      KFbxLayerElement* element = textures ? static_cast<KFbxLayerElement*>(layer->GetTextures(kLegacyChannel))
                                           : static_cast<KFbxLayerElement*>(layer->GetMaterials());
      if (!element) continue;
      KFbxLayerElementArray& direct = element->GetDirectArray();
      // Swaps the reference in place and leaves the index arrays untouched: positions don't move,
      // so the indices stay correct. After a merge the direct array may hold the kept object more
      // than once.
      for (int i = 0; i < direct.GetCount(); ++i)
        if (direct.GetReferenceAt(i) == removed) direct.SetAt(i, &kept, eKFbxReference);
    }
  }
}

}  // namespace

// Keeps the first of several equal textures and removes the later ones. Whatever refers to a later
// one, in geometry layers or in modelTextures, is switched over before the deletion; otherwise it
// would keep a pointer to a deleted object.
void KFbxLegacyReaderImpl::MergeDuplicateTextures() {
  for (int i = 0; i < scene->GetTextureCount(); ++i) {
    KFbxObject* first = scene->GetTexture(i);
    if (!first || !first->Is(KFbxFileTexture::ClassId())) continue;
    // Runs from the end so that a removal shifts only entries already compared. With four textures
    // of which 1 and 3 equal 0, the loop removes 3, then looks at 2, then removes 1.
    for (int j = scene->GetTextureCount() - 1; j > i; --j) {
      KFbxObject* later = scene->GetTexture(j);
      if (!later || !later->Is(KFbxFileTexture::ClassId())) continue;
      if (!static_cast<KFbxFileTexture*>(first)->IsEqual(*static_cast<KFbxFileTexture*>(later))) continue;
      LegacyRepoint(scene, true, later, first);
      for (auto& texture : modelTextures)
        if (texture == later) texture = static_cast<KFbxFileTexture*>(first);
      scene->RemoveTexture(later);
      later->Delete();
    }
  }
}

// Same scheme as for textures, with the node connections as a further place that refers to the
// materials. Only nodes in nodeDictionary are switched over.
void KFbxLegacyReaderImpl::MergeDuplicateMaterials() {
  for (int i = 0; i < scene->GetMaterialCount(); ++i) {
    KFbxObject* first = scene->GetMaterial(i);
    if (!first) continue;
    for (int j = scene->GetMaterialCount() - 1; j > i; --j) {
      KFbxObject* later = scene->GetMaterial(j);
      if (!later || !first->IsEqual(*later)) continue;
      LegacyRepoint(scene, false, later, first);
      // Nodes that used the later material use the first.
      for (const auto& entry : nodeDictionary) {
        KFbxNode* node = entry.second;
        if (node->RootProperty().IsConnectedToObject(later)) {
          node->DisconnectSrcObject(later);
          // A node that used both materials ends up with a single connection to the first, not
          // two.
          if (!node->RootProperty().IsConnectedToObject(first)) node->ConnectSrcObject(first);
        }
      }
      scene->RemoveMaterial(later);
      later->Delete();
    }
  }
}

// First gathers the clips of the "Media" block as pairs of name and path, then replaces clip names
// by paths in textures and lights. The textures and nodes must therefore exist already. Only the
// model layout gathers clips here; without clips the method returns before touching the scene.
void KFbxLegacyReaderImpl::ReadMedia() {
  KFbxFieldFile& in = *file;
  std::vector<std::pair<std::string, KString>> clips;
  const KString folder = KFbxGetDirectory(fileName.Text());
  if (IsModelLayout()) {
    in.RewindScope();
    if (EnterFieldBlock("Media")) {
      if (EnterFieldBlock("Video")) {
        while (in.SelectField("Video")) {
          const KString name = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
          // The first clip of a name wins; a later one with the same name isn't even entered.
          const bool known =
              std::any_of(clips.begin(), clips.end(), [&name](const auto& clip) { return clip.first == name.Text(); });
          if (!known && in.EnterBlock()) {
            if (in.ReadStringField("Type", "") == KString("Clip")) {
              if (in.ReadIntField("Version", 100) > 100) {
                in.ReadIntField("OriginalFormat", 0);
                in.ReadStringField("OriginalFilename", "");
              }
              KString absolute = in.ReadStringField("Filename", "");
              const KString relative = in.ReadStringField("RelativeFilename", "");
              KString chosen;
              if (in.SelectField("Content")) {
                // Extraction is given copies, so if it fails the stored names are still unchanged
                // for the path search below.
                KString source = absolute, related = relative;
                bool written = false;
                // Only a plain file name, inside the media folder.
                if (in.ExtractEmbeddedFile(source, related, nullptr, &written)) chosen = source;
                // A failed extraction isn't an error of the read, since a file on disk may serve
                // instead; its error is cleared so that it doesn't linger in the file's status.
                in.GetStatus().ClearLastError();
                in.LeaveField();
              }
              if (chosen.IsEmpty()) {
                // Paths are completed against the folder of the FBX file. The order of choice is
                // an existing absolute path, an existing relative one, then the absolute path even
                // though nothing is there, and the relative path only if no absolute one was
                // given.
                const KString a = absolute.IsEmpty()
                                      ? KString()
                                      : KFbxCleanPath(KFbxGetFullPath(folder.Text(), absolute.Text()).Text());
                const KString r = relative.IsEmpty()
                                      ? KString()
                                      : KFbxCleanPath(KFbxGetFullPath(folder.Text(), relative.Text()).Text());
                if (!a.IsEmpty() && KFbxFileExists(a.Text()))
                  chosen = a;
                else if (!r.IsEmpty() && KFbxFileExists(r.Text()))
                  chosen = r;
                else
                  chosen = !a.IsEmpty() ? a : r;
              }
              if (!chosen.IsEmpty()) clips.emplace_back(name.Text(), chosen);
            }
            in.LeaveBlock();
          }
          in.LeaveField();
        }
        LeaveFieldBlock();
      }
      LeaveFieldBlock();
    }
    in.RewindScope();
  }
  if (clips.empty()) return;
  // The returned pointer refers into clips, so that vector must not change while a result is in
  // use.
  auto clipOf = [&clips](const char* name) -> const KString* {
    for (const auto& clip : clips)
      if (clip.first == name) return &clip.second;
    return nullptr;
  };
  for (int i = 0; i < scene->GetTextureCount(); ++i) {
    KFbxObject* object = scene->GetTexture(i);
    if (!object || !object->Is(KFbxFileTexture::ClassId())) continue;
    auto* texture = static_cast<KFbxFileTexture*>(object);
    const KString media = texture->GetMediaName();
    if (const KString* clip = clipOf(media.Text())) {
      texture->SetFileName(KFbxCleanPath(clip->Text()).Text());
      // A relative name read from the file is kept; only an empty one is worked out from the
      // clip's path and the FBX file's own.
      if (!*texture->GetRelativeFileName())
        texture->SetRelativeFileName(KFbxGetRelativePath(fileName.Text(), clip->Text()).Text());
    }
  }
  for (const auto& entry : nodeDictionary) {
    KFbxNodeAttribute* attribute = entry.second->GetNodeAttribute();
    if (!attribute) continue;
    // (The camera keeps its background media name: it has no background file name here.)
    if (attribute->Is(KFbxLight::ClassId())) {
      KFbxProperty property = attribute->FindPropertyByName("FileName");
      KString name;
      // The light's property holds a clip name at this point and is overwritten with that clip's
      // path. A value that matches no clip stays as it is.
      if (property.IsValid() && property.GetValue(&name, eKFbxString))
        if (const KString* clip = clipOf(name.Text())) {
          const KString cleaned = KFbxCleanPath(clip->Text());
          property.SetValue(&cleaned, eKFbxString);
        }
    }
  }
}

// Reads the gobo definitions first and the "LightGobo" pairs after them, because a pair names its
// gobo and can be resolved only against the finished list. The lights must already be in the scene
// below the root node.
void KFbxLegacyReaderImpl::ReadGoboManager() {
  KFbxFieldFile& in = *file;
  in.RewindScope();
  if (!EnterFieldBlock("GoboManager")) return;
  // A gobo lives only while its manager block is read.
  struct KFbxLegacyGobo {
    KString name;
    KString path;
    // In the order of the "DrawComponent" values, which is also the order of the property names in
    // kDraws. Without that field all three stay off.
    bool flags[3] = {false, false, false};
  };
  std::vector<KFbxLegacyGobo> gobos;
  while (in.SelectField("Gobo")) {
    if (in.EnterBlock()) {
      KFbxLegacyGobo gobo;
      gobo.name = KFbxLegacyStripPrefix(in.ReadStringField("GoboName", ""));
      gobo.path = in.ReadStringField("GoboPath", "");
      if (in.SelectField("DrawComponent")) {
        for (bool& flag : gobo.flags)
          flag = in.GetRemainingValueCount() > 0 && in.ReadInt() != 0;
        in.LeaveField();
      }
      gobos.push_back(gobo);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  KFbxNode* root = scene->GetRootNode();
  while (in.SelectField("LightGobo")) {
    // The first value names the light and the second the gobo, so the order of these two reads
    // matters.
    const KString lightName = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    const KString goboName = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    // Left before the lookups, so the continue below can skip to the next pair without leaving the
    // field selected.
    in.LeaveField();
    KFbxNode* node = root ? root->FindChild(lightName.Text(), true) : nullptr;
    KFbxNodeAttribute* light = node ? node->GetLight() : nullptr;
    // When several gobos share a name the first one is used. A pair whose light or gobo can't be
    // found is skipped.
    const auto gobo =
        std::find_if(gobos.begin(), gobos.end(), [&goboName](const KFbxLegacyGobo& g) { return g.name == goboName; });
    if (!light || gobo == gobos.end()) continue;
    light->FindProperty("FileName").SetValue(&gobo->path, eKFbxString);
    static const char* const kDraws[] = {"DrawGroundProjection", "DrawVolumetricLight",
                                         "DrawFrontFacingVolumetricLight"};
    for (int i = 0; i < 3; ++i) {
      KFbxProperty draw = light->FindProperty(kDraws[i]);
      if (draw.IsValid()) draw.SetValue(&gobo->flags[i], eKFbxBool);
    }
  }
  LeaveFieldBlock();
}
