// Legacy geometry inside "Model" blocks: materials, textures, skin links and
// shapes of the geometry, mesh, NURBS and patch fields, extra texture layers;
// the animated flags of textures and materials.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/fbx/legacy/KFbxLegacyWriterImpl.h"
#include "interchange/fbx/common/KFbxWriterSurfaces.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A field of two numbers.
void WriteLegacyPair(KFbxFieldFile& out, const char* name, double first, double second) {
  const double pair[2] = {first, second};
  out.WriteDoublesField(name, 2, pair);
}

// "AnimatedProperty" and "Animated", each with the names of the set flags in
// the given order; nothing when no flag is set.
template <size_t N> void LegacyWriteAnimatedFlags(KFbxFieldFile& out, const std::array<bool, N>& flags,
                                                  std::initializer_list<std::pair<size_t, const char*>> order) {
  // Texture flags {true, false, true, false} write "Translation" and "Scaling" into both fields.
  // The order list decides the sequence, and its indices refer to positions in the flag array.
  bool any = false;
  for (bool flag : flags)
    any = any || flag;
  if (!any) return;
  for (const char* field : {"AnimatedProperty", "Animated"}) {
    out.BeginField(field);
    for (const auto& [index, name] : order)
      if (flags[index]) out.WriteString(name);
    out.EndField();
  }
}

// The texture and UV look-ups in this code use this one channel; textures on other channels are
// not written.
constexpr int kLegacyDiffuse = KFbxLayerElement::eDiffuseTextures;

// Hands over the 16 numbers in the order the matrix stores them.
void LegacyWriterWriteMatrix(KFbxFieldFile& out, const char* name, const KFbxAffineMat44& matrix) {
  out.WriteDoublesField(name, 16, matrix.Data());
}

// Points go through the whole pivot matrix, its translation included; normals take the separate
// route below. The difference of two points moved this way no longer contains the translation,
// which WriteShape relies on.
KFbxVector4 LegacyPivotPoint(const KFbxAffineMat44& pivot, const KFbxVector4& point) {
  return pivot.MultiplyVector(point);
}

KFbxVector4 LegacyPivotNormal(const KFbxAffineMat44& pivot, const KFbxVector4& normal) {
  return pivot.MultiplyNormal(normal);
}

// The first layer, in layer order, whose slot test holds.
template <typename Test> KFbxLayer* LegacyWriterFirstLayer(KFbxLayerContainer* geometry, Test test) {
  // Null layers are skipped before the test runs, so a test may use its layer unchecked. Null
  // means that no layer passed.
  for (int i = 0; i < geometry->GetLayerCount(); ++i)
    if (KFbxLayer* layer = geometry->GetLayer(i); layer && test(layer)) return layer;
  return nullptr;
}

// The normals may come from a layer other than layer 0.
KFbxLayerElement* LegacyWriterFirstNormals(KFbxLayerContainer* geometry) {
  KFbxLayer* layer = LegacyWriterFirstLayer(geometry, [](KFbxLayer* l) { return l->GetNormals() != nullptr; });
  return layer ? layer->GetNormals() : nullptr;
}

// Index at position, or -1 when the element has no such index.
int LegacyWriterIndexAt(KFbxLayerElement* element, int position) {
  KFbxLayerElementArray& indices = element->GetIndexArray();
  return position >= 0 && position < indices.GetCount() ? indices.GetIntAt(position) : -1;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
KString LegacyWriterLower(const KString& text) {
  std::string lower(text.Text());
  for (char& c : lower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return KString(lower.c_str());
}

// The initial values are what the file gets for a property the material lacks: black colours, no
// shininess or reflectivity, and an alpha of 1.
struct LegacyWriterMaterialValues {
  KString shadingModel;
  double ambient[3] = {0, 0, 0};
  double diffuse[3] = {0, 0, 0};
  double specular[3] = {0, 0, 0};
  double emissive[3] = {0, 0, 0};
  double shininess = 0.0;
  double alpha = 1.0;
  double reflectivity = 0.0;
};

LegacyWriterMaterialValues LegacyWriterGetMaterialValues(KFbxObject* material) {
  LegacyWriterMaterialValues values;
  values.shadingModel = material->FindProperty("ShadingModel").GetString();
  // Phong surfaces are Lambert surfaces as well, so both tests are needed to single out a plain
  // Lambert further down. A material that is neither keeps its specular values.
  const bool phong = material->Is(KFbxSurfacePhong::ClassId());
  const bool lambert = material->Is(KFbxSurfaceLambert::ClassId());
  // Folds the factor into the colour, since the legacy block has no factor fields: a colour of
  // (0.8, 0.4, 0) with factor 0.5 gives (0.4, 0.2, 0). A missing factor counts as 1, and a missing
  // colour leaves the zeros in place.
  auto colour = [material](const char* colourName, const char* factorName, double out[3]) {
    KFbxProperty colour = material->FindProperty(colourName);
    if (!colour.IsValid()) return;
    KFbxProperty factor = material->FindProperty(factorName);
    const double scale = factor.IsValid() ? KFbxLegacyWriterDouble(material, factorName) : 1.0;
    KFbxLegacyWriterDouble3(material, colourName, out);
    for (int i = 0; i < 3; ++i)
      out[i] *= scale;
  };
  colour("AmbientColor", "AmbientFactor", values.ambient);
  colour("DiffuseColor", "DiffuseFactor", values.diffuse);
  colour("EmissiveColor", "EmissiveFactor", values.emissive);
  // A Lambert surface has no specular part, whatever properties it holds.
  if (phong || !lambert) {
    colour("SpecularColor", "SpecularFactor", values.specular);
    if (material->FindProperty("ShininessExponent").IsValid())
      values.shininess = KFbxLegacyWriterDouble(material, "ShininessExponent");
    if (material->FindProperty("ReflectionFactor").IsValid())
      values.reflectivity = KFbxLegacyWriterDouble(material, "ReflectionFactor");
  }
  // The alpha goes in with its default of 1 and is filled in by the same helper call.
  KFbxMaterialOpacity(material, values.alpha);
  return values;
}

// The changed control points of a shape against its geometry; {0} when none
// differ or the counts differ (deltas then unused).
std::vector<int> LegacyWriterChangedPoints(KFbxShape* shape, KFbxGeometry* geometry, bool& useDeltas) {
  // Compares x, y and z exactly and ignores the fourth component. If points 1 and 3 of four have
  // moved, the result is {1, 3} with useDeltas true. If nothing moved it is {0} with useDeltas
  // false, and the caller writes a zero delta.
  std::vector<int> indices;
  useDeltas = false;
  const int count = geometry->GetControlPointsCount();
  if (shape->GetControlPointsCount() == count) {
    const KFbxVector4* a = shape->GetControlPoints();
    const KFbxVector4* b = geometry->GetControlPoints();
    for (int i = 0; i < count; ++i)
      if (a[i][0] != b[i][0] || a[i][1] != b[i][1] || a[i][2] != b[i][2]) indices.push_back(i);
  }
  // Keeps the list from being empty, so "Indexes" and "Vertices" hold at least one entry. It also
  // covers a geometry without control points, where useDeltas stays false and point 0 is not read.
  if (indices.empty())
    indices.push_back(0);
  else
    useDeltas = true;
  return indices;
}

// One int per index of the array.
void LegacyWriterWriteIndices(KFbxFieldFile& out, const char* name, KFbxLayerElementArray& indices) {
  out.BeginField(name);
  for (int i = 0; i < indices.GetCount(); ++i)
    out.WriteInt(indices.GetIntAt(i));
  out.EndField();
}

// u, v per element of the array.
void LegacyWriterWriteUVs(KFbxFieldFile& out, const char* name, KFbxLayerElementArray& uvs) {
  out.BeginField(name);
  for (int i = 0; i < uvs.GetCount(); ++i) {
    const KFbxVector2 uv = uvs.GetVector2Copy(i);
    out.WriteDouble(uv[0]);
    out.WriteDouble(uv[1]);
  }
  out.EndField();
}

bool LegacyWriterNormalsPerPoint(KFbxLayerElement* element, int points) {
  // Direct values with one entry per control point may be indexed by point number, which is how
  // WriteShape reads them. Null or any other arrangement is refused.
  return element && element->GetMappingMode() == 1 && element->GetReferenceMode() == 0 &&
         element->GetDirectArray().GetCount() == points;
}

}  // namespace

// ---- Animated flags ---------------------------------------------------------------------

void KFbxLegacyWriterImpl::CollectAnimatedFlags(KFbxScene* written) {
  // A key on a single axis is enough to mark the whole property as animated.
  auto anyXyz = [](KFbxObject* object, const char* name) {
    return KFbxLegacyWriterHasKeys(object, name, "X") || KFbxLegacyWriterHasKeys(object, name, "Y") ||
           KFbxLegacyWriterHasKeys(object, name, "Z");
  };
  for (int i = 0; i < written->GetTextureCount(); ++i) {
    KFbxObject* texture = written->GetTexture(i);
    // The order is fixed by WriteTexture, which reads index 0 as translation, 1 as rotation, 2 as
    // scaling and 3 as alpha. Textures without keys get an entry too, with nothing set.
    textureAnimated[texture] = {anyXyz(texture, "Translation"), anyXyz(texture, "Rotation"), anyXyz(texture, "Scaling"),
                                KFbxLegacyWriterHasKeys(texture, "Alpha", nullptr)};
  }
  for (int i = 0; i < written->GetMaterialCount(); ++i) {
    KFbxObject* material = written->GetMaterial(i);
    // Seven flags in the record order that WriteMaterial maps to names, so adding or moving one
    // means changing its list of indices.
    materialAnimated[material] = {anyXyz(material, "Ambient"),
                                  anyXyz(material, "Diffuse"),
                                  anyXyz(material, "Specular"),
                                  anyXyz(material, "Emissive"),
                                  KFbxLegacyWriterHasKeys(material, "Opacity", nullptr),
                                  KFbxLegacyWriterHasKeys(material, "Shininess", nullptr),
                                  KFbxLegacyWriterHasKeys(material, "Reflectivity", nullptr)};
  }
}

void KFbxLegacyWriterImpl::ClearAnimatedFlags() {
  // The tables are keyed by object address and hold for one write.
  textureAnimated.clear();
  materialAnimated.clear();
}

// ---- Shared geometry blocks ---------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteGeometryBlocks(KFbxGeometry* geometry, KFbxGeometry* placed) {
  // A temporary NURBS copy is not the geometry attached to the node, so the materials are looked
  // up through the original passed as placed. Without one the geometry's own first node is used,
  // and with no node no material is written.
  if (KFbxNode* node = (placed ? placed : geometry)->GetNode(0))
    for (int i = 0; i < node->GetMaterialCount(); ++i)
      if (KFbxObject* material = node->GetMaterial(i)) WriteMaterial(material);
  // Goes through the layers in order and writes the textures of their direct arrays. A texture
  // used by two layers is written twice, since nothing is remembered between layers.
  for (int i = 0; i < geometry->GetLayerCount(); ++i) {
    KFbxLayer* layer = geometry->GetLayer(i);
    KFbxLayerElement* textures = layer ? layer->GetTextures(kLegacyDiffuse) : nullptr;
    if (!textures) continue;
    KFbxLayerElementArray& direct = textures->GetDirectArray();
    for (int t = 0; t < direct.GetCount(); ++t)
      if (KFbxObject* texture = direct.GetReferenceAt(t)) WriteTexture(texture);
  }
  // The first skin supplies the links; clusters without a link node are dropped inside WriteLink.
  if (geometry->GetDeformerCount(KFbxDeformer::eSkin) > 0)
    if (auto* skin = static_cast<KFbxSkin*>(geometry->GetDeformer(0, KFbxDeformer::eSkin)))
      for (int c = 0; c < skin->GetClusterCount(); ++c)
        WriteLink(skin->GetCluster(c));
  // The first blend shape deformer supplies the shapes, and of its channels just the first target
  // is written, under the name the shape has at this moment.
  if (geometry->GetDeformerCount(KFbxDeformer::eBlendShape) > 0)
    if (auto* blend = static_cast<KFbxBlendShape*>(geometry->GetDeformer(0, KFbxDeformer::eBlendShape)))
      for (int c = 0; c < blend->GetChannelCount(); ++c)
        if (KFbxBlendShapeChannel* channel = blend->GetChannel(c))
          if (KFbxShape* shape = channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr)
            WriteShape(shape, shape->GetName(), geometry);
  // Comes after the materials, textures, links and shapes; for a mesh it leaves out the layer that
  // WriteMeshBody writes itself.
  WriteGeometryLayers(geometry);
}

// ---- Mesh -------------------------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteMeshBody(KFbxMesh* mesh) {
  const int points = mesh->GetControlPointsCount();
  // A mesh without control points writes nothing, not even its materials or links.
  if (points <= 0) return;
  KFbxFieldFile& out = *file;
  WriteGeometryBlocks(mesh);
  out.WriteIntField("GeometryVersion", 123);
  // The pivot is worked into the points and normals as they are written, and the mesh itself stays
  // unchanged. WriteShape applies the same matrix, so its deltas fit these vertices.
  const KFbxAffineMat44 pivot = mesh->GetPivotMatrix();
  const KFbxVector4* controlPoints = mesh->GetControlPoints();
  out.BeginField("Vertices");
  for (int i = 0; i < points; ++i) {
    const KFbxVector4 p = LegacyPivotPoint(pivot, controlPoints[i]);
    out.WriteDouble(p[0]);
    out.WriteDouble(p[1]);
    out.WriteDouble(p[2]);
  }
  out.EndField();
  // Without normals on any layer the field is left out altogether.
  if (KFbxLayerElement* normals = LegacyWriterFirstNormals(mesh)) {
    KFbxLayerElementArray& direct = normals->GetDirectArray();
    out.BeginField("Normals");
    for (int i = 0; i < direct.GetCount(); ++i) {
      const KFbxVector4 n = LegacyPivotNormal(pivot, direct.GetVector4Copy(i));
      out.WriteDouble(n[0]);
      out.WriteDouble(n[1]);
      out.WriteDouble(n[2]);
    }
    out.EndField();
  }
  const int polygons = mesh->GetPolygonCount();
  // Material assignation, by layer 0's material element.
  {
    KFbxLayer* layer0 = mesh->GetLayer(0);
    KFbxLayerElement* materials = layer0 ? layer0->GetMaterials() : nullptr;
    const int mapping = materials ? materials->GetMappingMode() : 0;
    // The count follows the mapping. A cube with 8 points and 6 polygons writes 8 entries by
    // vertex, 6 by polygon and 1 in every other case, including a mesh without a material element.
    const int count = mapping == 1 ? points : mapping == 3 ? polygons : 1;
    out.WriteStringField("MaterialAssignation", mapping == 1 ? "ByVertice" : mapping == 3 ? "ByPolygon" : "AllSame");
    KFbxNode* node = mesh->GetNode(0);
    const int materialCount = node ? node->GetMaterialCount() : 0;
    // Indices are used just when the reference mode has them and the array is not empty; otherwise
    // the loop below falls back to a fixed number.
    const bool indexed = materials && (materials->GetReferenceMode() == 1 || materials->GetReferenceMode() == 2) &&
                         materials->GetIndexArray().GetCount() > 0;
    out.BeginField("Materials");
    // Without materials on the node the entries are 0. Indexed elements write their index, or -1
    // where the index array is too short. Otherwise the last material is meant, so three materials
    // give 2.
    for (int i = 0; i < count; ++i)
      out.WriteInt(materialCount == 0 ? 0 : indexed ? LegacyWriterIndexAt(materials, i) : materialCount - 1);
    out.EndField();
  }
  if (KFbxLayer* layer = LegacyWriterFirstLayer(mesh, [](KFbxLayer* l) { return l->GetTextures(kLegacyDiffuse); })) {
    KFbxLayerElement* textures = layer->GetTextures(kLegacyDiffuse);
    // By polygon there is one index per polygon, -1 where the array is too short. Other mappings
    // write no "TextureId", and a mapping that is neither of the two handled here writes no mode
    // either.
    if (textures->GetMappingMode() == 3) {
      out.WriteStringField("TextureMode", "ByPolygon");
      out.BeginField("TextureId");
      for (int p = 0; p < polygons; ++p)
        out.WriteInt(LegacyWriterIndexAt(textures, p));
      out.EndField();
    } else if (textures->GetMappingMode() == 5) {
      out.WriteStringField("TextureMode", "ByModel");
    }
  }
  if (polygons > 0) {
    const int vertices = mesh->GetPolygonVertexCount();
    const int* source = mesh->PolygonVertexData();
    out.BeginField("PolygonVertexIndex");
    // The number of the polygon whose start is awaited. When the next position is that start, the
    // current one ends a polygon. Polygon starts are needed for this, as the index array itself
    // has no end marks.
    int next = 1;
    for (int j = 0; j < vertices; ++j) {
      int value = source[j];
      // The second condition covers the last polygon, which no further start follows. This is
      // worked out before the counter moves on, because both lines test the same start.
      const bool last = (next < polygons && mesh->PolygonStart(next) == j + 1) || j == vertices - 1;
      if (next < polygons && mesh->PolygonStart(next) == j + 1) ++next;
      // The last vertex of a polygon is written as its bitwise complement. Triangles (0, 1, 2) and
      // (1, 3, 2) become 0 1 -3 1 3 -3. Plain negation would not do, since vertex 0 has to stay
      // recognisable: it becomes -1.
      out.WriteInt(last ? ~value : value);
    }
    out.EndField();
    // The groups are written just when some polygon differs from polygon 0. The scan starts at 1
    // and stops at the first difference.
    bool grouped = false;
    for (int p = 1; p < polygons && !grouped; ++p)
      grouped = mesh->PolygonGroupOf(p) != mesh->PolygonGroupOf(0);
    if (grouped) {
      out.BeginField("PolygonGroup");
      for (int p = 0; p < polygons; ++p)
        out.WriteInt(mesh->PolygonGroupOf(p));
      out.EndField();
    }
  }
  // UV info: mapping of the first layer with diffuse UVs, values of layer 0's.
  out.BeginField("GeometryUVInfo");
  // This block is written for any mesh that has points; one without usable UVs gets the text
  // "NoMappingInformation" and no values.
  out.BeginBlock();
  out.WriteIntField("Version", 240);
  {
    KFbxLayer* first = LegacyWriterFirstLayer(mesh, [](KFbxLayer* l) { return l->GetUVs(kLegacyDiffuse); });
    KFbxLayer* layer0 = mesh->GetLayer(0);
    KFbxLayerElement* uvs = layer0 ? layer0->GetUVs(kLegacyDiffuse) : nullptr;
    // The value 0 stands in when no layer has such UVs, and it leads to the no-mapping case below.
    const int mapping = first ? first->GetUVs(kLegacyDiffuse)->GetMappingMode() : 0;
    if (!uvs || (mapping != 1 && mapping != 2)) {
      out.WriteStringField("MappingInformationType", "NoMappingInformation");
    } else {
      out.WriteStringField("MappingInformationType", mapping == 1 ? "ByVertice" : "ByPolygon");
      LegacyWriterWriteUVs(out, "TextureUV", uvs->GetDirectArray());
      // Vertex-mapped UVs get no index field, whatever the element holds.
      if (mapping == 2 && uvs->GetIndexArray().GetCount() > 0)
        LegacyWriterWriteIndices(out, "TextureUVVerticeIndex", uvs->GetIndexArray());
    }
  }
  out.EndBlock();
  out.EndField();
  // Vertex colours of the first layer that has them.
  if (KFbxLayer* layer = LegacyWriterFirstLayer(mesh, [](KFbxLayer* l) { return l->GetVertexColors() != nullptr; })) {
    KFbxLayerElement* colours = layer->GetVertexColors();
    const int mapping = colours->GetMappingMode();
    const int reference = colours->GetReferenceMode();
    // The number of entries the mapping calls for. A cube with 8 points and 24 polygon vertices
    // needs 8 or 24; -1 marks a mapping that cannot be written.
    const int wanted = mapping == 1 ? points : mapping == 2 ? mesh->GetPolygonVertexCount() : -1;
    // The array that follows the mapping must have exactly the wanted length: the direct array for
    // direct colours, the index array for indexed ones. A mismatch drops the whole block instead
    // of writing a partial one.
    const bool accepted = wanted >= 0 && ((reference == 0 && colours->GetDirectArray().GetCount() == wanted) ||
                                          (reference == 2 && colours->GetIndexArray().GetCount() == wanted));
    if (accepted) {
      out.BeginField("VertexColorInfo");
      out.BeginBlock();
      out.WriteIntField("Version", 100);
      out.WriteStringField("MappingInformationType", mapping == 1 ? "ByVertice" : "ByPolygonVertex");
      KFbxLayerElementArray& direct = colours->GetDirectArray();
      out.BeginField("Colors");
      // Indexed colours still write the full direct array, four numbers per colour; the separate
      // index field then picks from it.
      for (int i = 0; i < direct.GetCount(); ++i) {
        const KFbxVector4 c = direct.GetVector4Copy(i);
        for (int k = 0; k < 4; ++k)
          out.WriteDouble(c[k]);
      }
      out.EndField();
      if (reference == 2) LegacyWriterWriteIndices(out, "ColorIndex", colours->GetIndexArray());
      out.EndBlock();
      out.EndField();
    }
  }
}

// ---- Extra texture layers -------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteGeometryLayers(KFbxGeometry* geometry) {
  // A mesh has its first textured layer written by WriteMeshBody, so that one is skipped here.
  // NURBS and patches have no such place and write theirs from the first on.
  const bool mesh = geometry->Is(KFbxMesh::ClassId());
  int ordinal = 0;
  int number = 0;
  for (int i = 0; i < geometry->GetLayerCount(); ++i) {
    KFbxLayer* layer = geometry->GetLayer(i);
    if (!layer || !layer->GetTextures(kLegacyDiffuse)) continue;
    // Counts textured layers, not layer positions. For a mesh with textures on layers 0, 2 and 3,
    // layer 2 is written with "LayerIndex" 0 and layer 3 with 1; on a NURBS the three get 0, 1 and
    // 2.
    const int k = ordinal++;
    if (mesh && k == 0) continue;
    file->BeginField("GeometryLayer");
    file->BeginBlock();
    file->WriteIntField("LayerIndex", number++);
    // Takes the layer's real position, not the number written above. When the layer is refused,
    // the block holds just its "LayerIndex".
    WriteLayerTextureInfo(geometry, i);
    file->EndBlock();
    file->EndField();
  }
}

// Checks the layer completely before the first field is opened, so a false result leaves nothing
// half written in the file.
bool KFbxLegacyWriterImpl::WriteLayerTextureInfo(KFbxGeometry* geometry, int layerIndex) {
  KFbxLayer* layer = geometry->GetLayer(layerIndex);
  KFbxLayerElement* textures = layer ? layer->GetTextures(kLegacyDiffuse) : nullptr;
  if (!textures) return false;
  const bool mesh = geometry->Is(KFbxMesh::ClassId());
  const int polygons = mesh ? static_cast<KFbxMesh*>(geometry)->GetPolygonCount() : 0;
  const int mapping = textures->GetMappingMode();
  KFbxLayerElementArray& indices = textures->GetIndexArray();
  // Mapping by polygon makes sense just for a mesh; a NURBS or patch with it is refused.
  const bool mappingOk = mapping == 0 || mapping == 5 || (mapping == 3 && mesh);
  // Textures must be indexed. Mapping 5 allows at most one index, and mapping 3 needs one for each
  // polygon, so a mesh of 6 polygons with 5 indices is refused.
  if (!mappingOk || textures->GetReferenceMode() != 2 || (mapping == 5 && indices.GetCount() > 1) ||
      (mapping == 3 && indices.GetCount() != polygons))
    return false;
  KFbxFieldFile& out = *file;
  out.BeginField("LayerTextureInfo");
  out.BeginBlock();
  out.WriteIntField("TextureBlendMode", static_cast<KFbxLayerElementTexture*>(textures)->GetBlendMode());
  // Translates the mapping into the file's own mode numbers: 0 stays 0, 3 becomes 6 and 5 becomes
  // 2.
  out.WriteIntField("TextureMode", mapping == 0 ? 0 : mapping == 3 ? 6 : 2);
  out.WriteIntField("TextureIdCount", indices.GetCount());
  const int textureCount = textures->GetDirectArray().GetCount();
  out.BeginField("TextureId");
  for (int i = 0; i < indices.GetCount(); ++i) {
    const int index = indices.GetIntAt(i);
    // An index outside the texture list is written as 0, so the number of entries still equals
    // "TextureIdCount".
    out.WriteInt(index >= 0 && index < textureCount ? index : 0);
  }
  out.EndField();
  if (KFbxLayerElement* uvs = layer->GetUVs(kLegacyDiffuse)) {
    // From here on 0 means that no UVs are written. The checks below lower the mapping to 0
    // instead of refusing the layer, so its textures are kept.
    int uvMapping = uvs->GetMappingMode();
    const int reference = uvs->GetReferenceMode();
    // The length that has to match the mapping is that of the index array for indexed UVs and of
    // the direct array otherwise.
    const int entries = reference == 2 ? uvs->GetIndexArray().GetCount() : uvs->GetDirectArray().GetCount();
    if (uvMapping > 2 || (reference != 0 && reference != 2)) uvMapping = 0;
    if (uvMapping == 1 && entries != geometry->GetControlPointsCount()) uvMapping = 0;
    // Needs a mesh, because the polygon vertex count exists just there; the class is tested before
    // the cast.
    if (uvMapping == 2 && (!mesh || entries != static_cast<KFbxMesh*>(geometry)->GetPolygonVertexCount()))
      uvMapping = 0;
    out.BeginField("UVMode");
    // One number holds mapping and reference together: 3 and 4 for direct and indexed UVs by
    // control point, 7 and 8 for the same by polygon vertex. The mode is written even when it is
    // 0.
    out.WriteInt(uvMapping == 0 ? 0 : uvMapping == 1 ? (reference == 0 ? 3 : 4) : (reference == 0 ? 7 : 8));
    out.EndField();
    if (uvMapping != 0) {
      KFbxLayerElementArray& direct = uvs->GetDirectArray();
      out.WriteIntField("UVCount", direct.GetCount());
      LegacyWriterWriteUVs(out, "UV", direct);
      if (reference == 2) {
        KFbxLayerElementArray& uvIndices = uvs->GetIndexArray();
        out.WriteIntField("UVIdCount", uvIndices.GetCount());
        out.BeginField("UVId");
        for (int i = 0; i < uvIndices.GetCount(); ++i) {
          const int index = uvIndices.GetIntAt(i);
          // Indices outside the UV array become 0, as with the textures above, so "UVId" always
          // has "UVIdCount" entries.
          out.WriteInt(index >= 0 && index < direct.GetCount() ? index : 0);
        }
        out.EndField();
      }
    }
  }
  out.EndBlock();
  out.EndField();
  return true;
}

// ---- NURBS and patches ----------------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteNurbBody(KFbxNodeAttribute* attribute) {
  auto* nurb = static_cast<KFbxNurb*>(attribute);
  // The fields may be written from a temporary copy made for the file, which is deleted right
  // after use. The original goes along because the copy does not lead to the node. Without a copy
  // the surface stands for both.
  KFbxNurb* copy = KFbxMakeWrittenNurbCopy(manager, nurb);
  if (copy) {
    WriteNurbFields(copy, nurb);
    KFbxDeleteWrittenCopy(copy);
  } else {
    WriteNurbFields(nurb, nurb);
  }
}

void KFbxLegacyWriterImpl::WriteNurbFields(KFbxNurb* nurb, KFbxNurb* original) {
  const int points = nurb->GetControlPointsCount();
  // A surface without control points leaves the block without even its "Type".
  if (points <= 0) return;
  KFbxFieldFile& out = *file;
  out.WriteStringField("Type", "Nurb");
  // The shapes, textures and links come from the surface being written, the materials from the
  // original's node.
  WriteGeometryBlocks(nurb, original);
  out.WriteIntField("NurbVersion", 100);
  KFbxWriteNurbHead(out, nurb);
  KFbxWritePlainPointsField(out, nurb, true);
  auto ints = [&out](const char* name, const int* values, int count) {
    out.BeginField(name);
    // A null array gives an empty field, not a missing one.
    for (int i = 0; values && i < count; ++i)
      out.WriteInt(values[i]);
    out.EndField();
  };
  ints("MultiplicityU", nurb->GetUMultiplicity(), nurb->GetUCount());
  ints("MultiplicityV", nurb->GetVMultiplicity(), nurb->GetVCount());
  // The knot count follows from the current order and can exceed the stored vector. With a count
  // of 10 and 8 allocated values, the 8 are written and two zeros follow, so the field keeps its
  // length and nothing is read past the end.
  auto knots = [&out](const char* name, const double* values, int count, int allocated) {
    out.BeginField(name);
    for (int i = 0; values && i < count; ++i)
      out.WriteDouble(i < allocated ? values[i] : 0.0);
    out.EndField();
  };
  // Zeros past the allocated vector (orders changed after InitControlPoints).
  knots("KnotVectorU", nurb->GetUKnotVector(), nurb->GetUKnotCount(), nurb->GetUKnotVectorLength());
  knots("KnotVectorV", nurb->GetVKnotVector(), nurb->GetVKnotCount(), nurb->GetVKnotVectorLength());
  // Asked of the original for the same reason as in WriteGeometryBlocks, so the number agrees with
  // the "Material" blocks above.
  KFbxNode* node = original->GetNode(0);
  out.WriteIntField("Materials", node ? node->GetMaterialCount() : 0);
}

void KFbxLegacyWriterImpl::WritePatchBody(KFbxNodeAttribute* attribute) {
  // Patches are written directly, without a temporary copy, so a single pointer serves for the
  // fields and for the node.
  auto* patch = static_cast<KFbxPatch*>(attribute);
  const int points = patch->GetControlPointsCount();
  if (points <= 0) return;
  KFbxFieldFile& out = *file;
  out.WriteStringField("Type", "Patch");
  WriteGeometryBlocks(patch);
  KFbxWritePatchHead(out, patch);
  KFbxWritePlainPointsField(out, patch, false);
  KFbxNode* node = patch->GetNode(0);
  out.WriteIntField("Materials", node ? node->GetMaterialCount() : 0);
}

// ---- Shapes -------------------------------------------------------------------------------------

void KFbxLegacyWriterImpl::LegacyShapeNames(KFbxNode* node, bool begin) {
  // Runs over the tree twice per write, first with begin true and then with false through
  // EndLegacyShapeNames. Children are handled before their parent, and a node without a geometry
  // is passed over after its children are done.
  if (!node) return;
  for (int i = 0; i < node->GetChildCount(); ++i)
    LegacyShapeNames(node->GetChild(i), begin);
  auto* geometry = dynamic_cast<KFbxGeometry*>(node->GetNodeAttribute());
  KFbxObject* owner = node->GetScene();
  if (!geometry || !owner) return;
  std::vector<KString> takes;
  // The names of the scene's animation stacks act as the takes. The list is rebuilt in both
  // passes, so the stacks must not change in between.
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  for (int s = 0; s < owner->GetSrcObjectCount(&stackClass); ++s)
    if (KFbxObject* stack = owner->GetSrcObject(&stackClass, s)) takes.emplace_back(stack->GetName());
  if (begin) {
    // Starts from empty name lists, then records the shapes' own names before the takes change
    // them.
    geometry->ClearShapeNames();
    for (int i = 0; i < geometry->CountShapes(); ++i)
      if (KFbxShape* shape = geometry->ShapeAt(i)) shapeOwnNames.emplace_back(shape, KString(shape->GetName()));
    for (const KString& take : takes)
      geometry->PrepareShapeNames(take.Text());
    // Begin and end share the code above; what follows is just for the end pass and takes the
    // takes in reverse order.
    return;
  }
  // Restored before the lists are cleared, so that the restore finds them.
  for (auto take = takes.rbegin(); take != takes.rend(); ++take)
    geometry->RestoreShapeNames(take->Text());
  geometry->ClearShapeNames();
}

void KFbxLegacyWriterImpl::EndLegacyShapeNames(KFbxNode* root) {
  // First lets the geometries restore their names, then sets the recorded ones on top, last record
  // first. If an instanced shape was recorded as "Smile" and later under a legacy name, the legacy
  // name is set first and "Smile" last, so the earliest record wins.
  LegacyShapeNames(root, false);
  // A second take or an instanced geometry stores legacy names as own ones.
  for (auto it = shapeOwnNames.rbegin(); it != shapeOwnNames.rend(); ++it)
    it->first->SetName(it->second.Text());
  // Drops the shape pointers, so that the next write records its names afresh.
  shapeOwnNames.clear();
}

void KFbxLegacyWriterImpl::WriteShape(KFbxShape* shape, const char* name, KFbxGeometry* geometry) {
  bool useDeltas = false;
  // Holds at least one index. "Indexes", "Vertices" and "Normals" walk this same list, so entry n
  // in one field belongs to entry n in the others.
  const std::vector<int> indices = LegacyWriterChangedPoints(shape, geometry, useDeltas);
  const KFbxAffineMat44 pivot = geometry->GetPivotMatrix();
  KFbxFieldFile& out = *file;
  out.BeginField("Shape");
  out.WriteString(name);
  out.BeginBlock();
  out.BeginField("Indexes");
  for (int index : indices)
    out.WriteInt(index);
  out.EndField();
  out.BeginField("Vertices");
  for (int index : indices) {
    KFbxVector4 delta(0, 0, 0, 0);
    if (useDeltas) {
      // Shape and base both go through the pivot before they are subtracted, so the delta is in
      // the space of the vertices in the file. A point moved from (1, 0, 0) to (1, 2, 0) under an
      // identity pivot gives (0, 2, 0).
      const KFbxVector4 a = LegacyPivotPoint(pivot, shape->GetControlPoints()[index]);
      const KFbxVector4 b = LegacyPivotPoint(pivot, geometry->GetControlPoints()[index]);
      delta = KFbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
    }
    for (int k = 0; k < 3; ++k)
      out.WriteDouble(delta[k]);
  }
  out.EndField();
  // Normal deltas belong to meshes; NURBS and patch shapes end after "Vertices".
  if (geometry->Is(KFbxMesh::ClassId())) {
    KFbxLayerElement* shapeNormals = LegacyWriterFirstNormals(shape);
    KFbxLayerElement* baseNormals = LegacyWriterFirstNormals(geometry);
    // Both sides need direct normals per control point, since they are read by point number. If
    // either differs, the field still appears with zeros, one triple per index.
    const bool normalDeltas = useDeltas && LegacyWriterNormalsPerPoint(shapeNormals, shape->GetControlPointsCount()) &&
                              LegacyWriterNormalsPerPoint(baseNormals, geometry->GetControlPointsCount());
    out.BeginField("Normals");
    for (int index : indices) {
      KFbxVector4 delta(0, 0, 0, 0);
      if (normalDeltas) {
        const KFbxVector4 a = LegacyPivotNormal(pivot, shapeNormals->GetDirectArray().GetVector4Copy(index));
        const KFbxVector4 b = LegacyPivotNormal(pivot, baseNormals->GetDirectArray().GetVector4Copy(index));
        delta = KFbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
      }
      for (int k = 0; k < 3; ++k)
        out.WriteDouble(delta[k]);
    }
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

// ---- Materials, textures, links ------------------------------------------------------------

void KFbxLegacyWriterImpl::WriteMaterial(KFbxObject* material) {
  // The values are gathered first, with the factors already multiplied in, so the fields below are
  // written without further tests.
  const LegacyWriterMaterialValues values = LegacyWriterGetMaterialValues(material);
  KFbxFieldFile& out = *file;
  out.BeginField("Material");
  out.WriteString(material->GetNameWithPrefix());
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  // The shading model is written in lower case, so "Phong" becomes "phong".
  out.WriteKStringField("ShadingModel", LegacyWriterLower(values.shadingModel));
  out.WriteDoublesField("Ambient", 3, values.ambient);
  out.WriteDoublesField("Diffuse", 3, values.diffuse);
  out.WriteDoublesField("Specular", 3, values.specular);
  out.WriteDoublesField("Emissive", 3, values.emissive);
  out.WriteDoubleField("Shininess", values.shininess);
  out.WriteDoubleField("Alpha", values.alpha);
  out.WriteDoubleField("Reflectivity", values.reflectivity);
  // Outside the span between CollectAnimatedFlags and ClearAnimatedFlags nothing is found, and the
  // animated fields are left out.
  auto found = materialAnimated.find(material);
  if (found != materialAnimated.end()) {
    // Record order: ambient, diffuse, specular, emissive, opacity, shininess,
    // reflectivity; written order below.
    LegacyWriteAnimatedFlags(out, found->second,
                             {{3, "Emissive"},
                              {0, "Ambient"},
                              {1, "Diffuse"},
                              {2, "Specular"},
                              {4, "Opacity"},
                              {6, "Reflectivity"},
                              {5, "Shininess"}});
  }
  out.EndBlock();
  out.EndField();
}

void KFbxLegacyWriterImpl::WriteTexture(KFbxObject* object) {
  // Objects of other classes can sit in a texture array; they are skipped before the cast.
  if (!object->Is(KFbxTexture::ClassId())) return;
  auto* texture = static_cast<KFbxTexture*>(object);
  KFbxFieldFile& out = *file;
  out.BeginField("Texture");
  out.WriteString(texture->GetNameWithPrefix());
  out.BeginBlock();
  out.WriteStringField("Type", "TextureVideoClip");
  out.WriteIntField("Version", 202);
  out.WriteKStringField("TextureName", texture->GetNameWithPrefix());
  // Textures without a file have no media name and write an empty one, so the field is present in
  // either case.
  const KString media =
      texture->Is(KFbxFileTexture::ClassId()) ? static_cast<KFbxFileTexture*>(texture)->GetMediaName() : KString();
  out.WriteKStringField("Media", media);
  const KFbxVector4 translation = texture->GetTranslation();
  const KFbxVector4 scaling = texture->GetScaling();
  const KFbxVector4 rotation = texture->GetRotation();
  const KFbxVector2 uvTranslation = texture->GetUVTranslation();
  const KFbxVector2 uvScaling = texture->GetUVScaling();
  // The legacy fields hold two numbers for translation and scaling, so z is dropped; the rotation
  // keeps three.
  WriteLegacyPair(out, "Translation", translation[0], translation[1]);
  WriteLegacyPair(out, "Scaling", scaling[0], scaling[1]);
  WriteLegacyPair(out, "ModelUVTranslation", uvTranslation[0], uvTranslation[1]);
  WriteLegacyPair(out, "ModelUVScaling", uvScaling[0], uvScaling[1]);
  const double rotation3[3] = {rotation[0], rotation[1], rotation[2]};
  out.WriteDoublesField("Rotation", 3, rotation3);
  out.WriteDoubleField("TextureAlpha", texture->GetDefaultAlpha());
  static const char* const kAlphaSources[] = {"None", "RGB_Intensity", "Alpha_Black"};
  // Numbers outside a name table must not be used as an index. They fall back to a fixed text:
  // "None" here, and "UV", "X" and "Standard" for the tables below.
  const int alphaSource = texture->GetAlphaSource();
  out.WriteStringField("Texture_Alpha_Source",
                       alphaSource >= 0 && alphaSource <= 2 ? kAlphaSources[alphaSource] : "None");
  out.BeginField("Cropping");
  // Four separate numbers in the order the texture numbers them.
  out.WriteInt(texture->GetCropping1());
  out.WriteInt(texture->GetCropping2());
  out.WriteInt(texture->GetCropping3());
  out.WriteInt(texture->GetCropping4());
  out.EndField();
  static const char* const kMappings[] = {"None", "Planar", "Spherical", "Cylindrical",
                                          "Box",  "Face",   "UV",        "Environment"};
  const int mapping = texture->GetMappingType();
  out.WriteStringField("Texture_Mapping_Type", mapping >= 0 && mapping <= 7 ? kMappings[mapping] : "UV");
  static const char* const kNormals[] = {"X", "Y", "Z"};
  const int normal = texture->GetPlanarMappingNormal();
  out.WriteStringField("Texture_Planar_Mapping_Normal", normal >= 0 && normal <= 2 ? kNormals[normal] : "X");
  out.WriteIntField("SwapUV", texture->GetSwapUV() ? 1 : 0);
  // The sense is reversed: a texture that uses the material writes 0, one that does not writes 1.
  out.WriteIntField("MaterialMode", KFbxLegacyWriterInt(texture, "UseMaterial") != 0 ? 0 : 1);
  static const char* const kUses[] = {"Standard",           "ShadowMap",    "LightMap", "SphericalReflexionMap",
                                      "SphereReflexionMap", "BumpNormalMap"};
  const int use = texture->GetTextureUse();
  out.WriteStringField("TextureUse", use >= 0 && use <= 5 ? kUses[use] : "Standard");
  out.WriteIntField("WrapU", texture->GetWrapModeU());
  out.WriteIntField("WrapV", texture->GetWrapModeV());
  out.WriteIntField("BlendMode", texture->GetBlendMode());
  // The same look-up as for materials, with the four flags in the order CollectAnimatedFlags
  // stored them.
  auto found = textureAnimated.find(texture);
  if (found != textureAnimated.end()) {
    LegacyWriteAnimatedFlags(out, found->second, {{0, "Translation"}, {1, "Rotation"}, {2, "Scaling"}, {3, "Alpha"}});
  }
  out.EndBlock();
  out.EndField();
}

bool KFbxLegacyWriterImpl::WriteLink(KFbxCluster* cluster) {
  KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
  // A null cluster and a cluster without a link node write nothing, so the fields below can use
  // both freely.
  if (!link) return false;
  // Brings the stored link name in line with the node's present name, which PrepareScene may have
  // changed. This alters the cluster in the scene, not just the file.
  cluster->SetLinkName(link->GetName());
  KFbxFieldFile& out = *file;
  out.BeginField("Link");
  out.WriteString(link->GetName());
  out.BeginBlock();
  // Modes other than 1 and 2 write no "Mode" field.
  if (cluster->GetLinkMode() == 1) out.WriteStringField("Mode", "Additive");
  if (cluster->GetLinkMode() == 2) out.WriteStringField("Mode", "Total1");
  out.BeginField("UserData");
  out.WriteString(cluster->GetUserDataID());
  out.WriteString(cluster->GetUserData());
  out.EndField();
  // One count serves both lists, so weight n belongs to control point index n.
  const int count = cluster->GetControlPointIndexCount();
  out.BeginField("Indexes");
  for (int i = 0; i < count; ++i)
    out.WriteInt(cluster->GetControlPointIndices()[i]);
  out.EndField();
  out.BeginField("Weights");
  for (int i = 0; i < count; ++i)
    out.WriteDouble(cluster->GetControlPointWeights()[i]);
  out.EndField();
  const KFbxAffineMat44 linkTransform = cluster->GetTransformLinkMatrix();
  // The cluster's matrix is stored relative to the link, by putting the inverse of the link matrix
  // in front. With plain translations, a link at (5, 0, 0) and a transform at (7, 0, 0) give (2,
  // 0, 0). The link matrix itself follows unchanged, so a reader can multiply the two to get the
  // first one back.
  const KFbxAffineMat44 inverse = linkTransform.Inverse();
  LegacyWriterWriteMatrix(out, "Transform", inverse * cluster->GetTransformMatrix());
  LegacyWriterWriteMatrix(out, "TransformLink", linkTransform);
  // The associate model's matrix is made relative to the link in the same way. Without such a
  // model the block is missing.
  if (cluster->GetAssociateModel()) {
    out.BeginField("AssociateModel");
    out.WriteString(cluster->GetAssociateModelName());
    out.BeginBlock();
    LegacyWriterWriteMatrix(out, "Transform", inverse * cluster->GetAssociateModelTransform());
    out.EndBlock();
    out.EndField();
  }
  // Written as stored, not relative to the link, and just when it was set.
  if (cluster->IsTransformParentSet())
    LegacyWriterWriteMatrix(out, "TransformParent", cluster->GetTransformParentMatrix());
  out.EndBlock();
  out.EndField();
  return true;
}
