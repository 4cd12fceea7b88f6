// FBX 6.1 model objects with their node attribute's fields inline, the mesh
// body and layer elements as plain values, materials, textures and videos.

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using KFbx6Element = KFbxLayerElement;

// The version tags whose smoothing is written as booleans (Version 101).
bool Fbx6BooleanSmoothing(const KString& tag) {
  // Tags are compared whole, so any tag not listed gets integer smoothing under Version 102.
  return tag == "FBX60_KN60" || tag == "FBX200508_KN70" || tag == "FBX200602_KN75" || tag == "FBX200608" ||
         tag == "FBX200611";
}

// A by-polygon smoothing element of a mesh made by-edge, in the scene itself:
// an edge is smooth (1) when every polygon using it is smooth or none uses it.
void Fbx6SmoothingPolygonToEdge(KFbxMesh* mesh, KFbxLayerElement* element) {
  // The result has one value per edge, so the mesh needs its edge table before the array is sized.
  if (mesh->GetEdgeCount() == 0) mesh->RebuildEdges();
  KFbxLayerElementArray& values = element->GetDirectArray();
  // Each edge starts smooth and a single flat polygon clears it: an edge between a smooth and a
  // flat polygon ends as 0, and one that no polygon uses stays 1.
  std::vector<int32_t> smooth(size_t(mesh->GetEdgeCount()), 1);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    // A polygon beyond the end of the values counts as flat.
    const bool polygonSmooth = p < values.GetCount() && values.GetIntAt(p) != 0;
    // For a smooth polygon the loop condition fails at once, since such a polygon changes no edge.
    for (int k = 0; k < mesh->PolygonSize(p) && !polygonSmooth; ++k) {
      const int edge = mesh->FindSideEdge(p, k);
      if (edge >= 0 && size_t(edge) < smooth.size()) smooth[size_t(edge)] = 0;
    }
  }
  // The array is emptied only now because the loop above still read the polygon values from it.
  // For a closed cube, 6 polygon values become 12 edge values.
  values.Clear();
  for (int32_t value : smooth)
    values.Add(&value, eKFbxInteger);
  // The mode has to change together with the values, or the edge values would be read as polygon
  // values. It also keeps a later write from converting the element again.
  element->SetMappingMode(KFbxLayerElement::eByEdge);
}

// The values of a layer array that cannot be read (locked for writing: no
// count, no buffer) are lost: the file records the error, which fails the
// write after the section.
void RefuseLayerArray(KFbxFieldFile& out) {
  // This only records the error. The callers carry on and close their fields, so the file's blocks
  // stay balanced.
  out.GetStatus().SetLastErrorWithText(KFbxFieldFile::eInvalidData,
                                       "A layer element's values could not be read: the array is locked");
}

}  // namespace

// ---- Models ----------------------------------------------------------------------------

void KFbx6WriterImpl::WriteModel(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  // The block is written and closed whatever the header answers.
  WriteObjectHeader(node, "Model", node->GetTypeName());
  out.BeginBlock();
  out.WriteIntField("Version", 232);
  // Pivots and limits are brought into the properties first, because the next call writes those
  // properties out.
  node->UpdatePropertiesFromPivotsAndLimits();
  writer->WriteObjectProperties(node);
  out.WriteBoolField("MultiLayer", node->GetMultiLayer());
  out.WriteIntField("MultiTake", node->GetMultiTake());
  static const char kFbx6Shading[] = {0, 'W', 'F', 'Y', 'T', 'U'};
  const int shading = node->GetShadingMode();
  // Modes 1 to 5 index the table, so mode 3 gives 'Y'. Any other mode writes no "Shading" field,
  // and the 0 in the first place is never used.
  if (shading >= 1 && shading <= 5) out.WriteCharField("Shading", kFbx6Shading[shading]);
  out.WriteStringField("Culling", KFbxCullingName(node->GetCullingType()));
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  // A node without an attribute goes in as well and gets the fields of a null. Standalone geometry
  // is left out of the model block.
  if (!attribute || IsInlineAttribute(attribute)) {
    // Tells the layer writers which node is being written. It is cleared right after the call, so
    // that geometry written outside a model block does not pick up this node.
    modelNode = node;
    WriteNodeAttribute(attribute);
    modelNode = nullptr;
  }
  out.EndBlock();
  out.EndField();
}

void KFbx6WriterImpl::WriteNodeAttribute(KFbxNodeAttribute* attribute) {
  if (!attribute) {
    shared.WriteNull(nullptr);
    return;
  }
  // A flagged attribute adds no fields at all; the test comes before its content is loaded.
  if (attribute->GetFlag(1)) return;
  // The content may not be in memory yet and is needed by the body writers below; it is released
  // again at the end of the method.
  if (!attribute->IsContentLoaded()) attribute->LoadContent();
  const bool models = BoolOption("Model", true);
  // Becomes false when a null body stands in for the attribute or its type has no case, so the
  // file does not name an attribute whose fields it lacks.
  bool named = true;
  switch (attribute->GetAttributeType()) {
    case eKFbxNull: shared.WriteNull(attribute); break;
    case eKFbxMarker: shared.WriteMarker(attribute); break;
    case eKFbxSkeleton: shared.WriteSkeleton(attribute); break;
    case eKFbxCamera: shared.WriteCamera(attribute); break;
    case eKFbxLight: shared.WriteLight(attribute); break;
    case eKFbxMesh:
      // With the "Model" option off, geometry keeps its place in the model as a null. The comma in
      // the else branch holds both actions in one statement.
      if (models)
        WriteMesh(static_cast<KFbxMesh*>(attribute));
      else
        shared.WriteNull(nullptr), named = false;
      break;
    case eKFbxCameraStereo:
      if (models)
        WriteCameraStereo(attribute);
      else
        shared.WriteNull(nullptr), named = false;
      break;
    case eKFbxCameraSwitcher:
      if (models)
        shared.WriteCameraSwitcher(attribute);
      else
        shared.WriteNull(nullptr), named = false;
      break;
    // With models on, a shape adds no body here, only its name.
    case eKFbxShape:
      if (!models) shared.WriteNull(nullptr), named = false;
      break;
    // An LOD group contributes its name alone, whatever the "Model" option says.
    case eKFbxLodGroup: break;
    case eKFbxNurb:
    case eKFbxPatch:
    case eKFbxNurbsCurve:
    case eKFbxTrimNurbsSurface:
    case eKFbxBoundary:
    case eKFbxNurbsSurface:
    case eKFbxSubdiv:
      if (models)
        WriteSurfaceBody6(attribute);
      else
        shared.WriteNull(nullptr), named = false;
      break;
    // Types without a case write nothing when models are on, and a null without a name when they
    // are off.
    default:
      if (!models) shared.WriteNull(nullptr);
      named = false;
      break;
  }
  if (named) {
    file->WriteKStringField("NodeAttributeName", attribute->GetNameWithPrefix());
    if (KFbxObject* source = attribute->GetInstanceSource())
      if (const KString* reference = FindReferenceName(source))
        file->WriteKStringField("NodeAttributeRefTo", *reference);
  }
  attribute->UnloadContent();
}

bool KFbx6WriterImpl::WriteCameraStereo(KFbxNodeAttribute* attribute) {
  KFbxNode* node = shared.FirstNodeOf(attribute);
  // The type flags come from the node, so an attribute that no node shows writes nothing.
  if (!node) return false;
  auto* stereo = static_cast<KFbxCameraStereo*>(attribute);
  KFbxFieldFile& out = *file;
  shared.WriteTypeFlags(node);
  out.WriteIntField("Version", 100);
  if (Embedding()) KFbxWritePrecompFileContent(out, stereo);
  // Either camera may be absent. The left one comes first, and each is written as a full camera
  // body inside this same block.
  if (KFbxCamera* left = stereo->GetLeftCamera()) shared.WriteCamera(left);
  if (KFbxCamera* right = stereo->GetRightCamera()) shared.WriteCamera(right);
  return true;
}

// ---- Mesh body ---------------------------------------------------------------------------

void KFbx6WriterImpl::WriteMesh(KFbxMesh* mesh) {
  const int count = mesh->ControlPointCount();
  // A mesh without control points writes nothing, not even its layers.
  if (count <= 0) return;
  KFbxFieldFile& out = *file;
  shared.WriteSubdivisionSettings(mesh);
  // The pivot matrix is applied to the points themselves, so "Vertices" holds moved positions
  // while the mesh in memory is unchanged.
  const KFbxAffineMat44 pivot = mesh->GetPivotMatrix();
  const KFbxVector4* points = mesh->ControlPointData();
  out.BeginField("Vertices");
  for (int i = 0; i < count; ++i) {
    const KFbxVector4 moved = pivot.MultiplyVector(points[i]);
    out.WriteDouble(moved[0]);
    out.WriteDouble(moved[1]);
    out.WriteDouble(moved[2]);
  }
  out.EndField();
  const int polygons = mesh->GetPolygonCount();
  if (polygons > 0) {
    const int vertices = mesh->GetPolygonVertexCount();
    const int32_t* source = mesh->PolygonVertexData();
    out.BeginField("PolygonVertexIndex");
    // Starts at 1 because polygon 0 begins at vertex 0; p is the next polygon whose start has not
    // been reached yet.
    int p = 1;
    for (int j = 0; j < vertices; ++j) {
      int32_t value = source[j];
      // An empty polygon has no vertex to mark: it starts where the next one
      // does, and is passed over so that the polygons after it stay closed.
      bool ends = false;
      while (p < polygons && mesh->PolygonStart(p) <= j + 1)
        ends = mesh->PolygonStart(p++) == j + 1 || ends;
      // The last vertex of a polygon is stored as its complement. A triangle and a quad start at 0
      // and 3: at j = 2 the start 3 equals j + 1, so that value is marked, and j = 6 closes the
      // last polygon. Complementing, unlike negating, can also mark index 0, which becomes -1.
      if (ends || (p >= polygons && j == vertices - 1)) value = ~value;
      out.WriteInt(value);
    }
    out.EndField();
  }
  const int edges = mesh->GetEdgeCount();
  if (edges > 0 && mesh->GetEdgeData()) {
    out.BeginField("Edges");
    for (int i = 0; i < edges; ++i)
      out.WriteInt(mesh->GetEdgeData()[i]);
    out.EndField();
  }
  WriteGeometryLayers(mesh);
}

// ---- Layer elements --------------------------------------------------------------------------

KFbxNode* KFbx6WriterImpl::ModelNodeOf(KFbxLayerContainer* geometry) {
  // Geometry shown by several nodes must be described for the node whose block is open; the first
  // node is only the fallback when no model is being written.
  return modelNode ? modelNode : shared.FirstNodeOf(geometry);
}

void KFbx6WriterImpl::WriteLayerArray(const char* name, KFbxLayerElementArray& array, char kind, int valuesPerRow) {
  KFbxFieldFile& out = *file;
  out.BeginField(name);
  const int count = array.GetCount();
  const int type = array.GetType();
  // The array's own type is requested, so items come back unconverted. An empty array takes no
  // lock and still yields its empty field.
  void* buffer = count > 0 ? array.AcquireBuffer(KFbxLayerElementArray::eReadLock, type) : nullptr;
  if (buffer) {
    const int stride = array.GetBufferElementSize();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
      // Items are stepped by the stored size, not by what is read. With a stride of 32 and three
      // values per row, item 2 starts at byte 64 and gives the doubles at 64, 72 and 80; its last
      // eight bytes are passed over.
      const unsigned char* item = bytes + size_t(i) * size_t(stride);
      if (kind == 'i') {
        int32_t value;
        // Copying the bytes avoids assuming that the buffer is aligned for the type.
        std::memcpy(&value, item, sizeof value);
        out.WriteInt(value);
      } else if (kind == 'b') {
        // Only the first byte is tested, so this kind suits arrays of booleans and not arrays of
        // integers.
        out.WriteBool(*item != 0);
      } else {
        for (int v = 0; v < valuesPerRow; ++v) {
          double value;
          std::memcpy(&value, item + size_t(v) * sizeof(double), sizeof value);
          out.WriteDouble(value);
        }
      }
    }
    // Gives the read lock back, with the same type it was taken with; without this the array would
    // stay locked after the write.
    array.ReturnBuffer(buffer, type);
  } else if (count != 0) {
    // Reached with a positive count and no buffer, or with a negative count. A count of zero is an
    // ordinary empty array and no error.
    RefuseLayerArray(out);
  }
  out.EndField();
}

// Normals, binormals, tangents, materials, polygon groups, colours,
// smoothing, creases, holes and visibility: skip rule and fields by type.
void KFbx6WriterImpl::WriteLayerElements(KFbxLayerContainer* geometry, int type) {
  KFbx7WriterImpl::ForEachLayerElementOfType(geometry, type, [&](int i, KFbxLayerElement* element) {
    const int reference = element->GetReferenceMode();
    const int mapping = element->GetMappingMode();
    switch (type) {
      case KFbx6Element::eNormal:
      case KFbx6Element::eBinormal:
      case KFbx6Element::eTangent: {
        // The names are built from one word: "Normal" gives "LayerElementNormal", "Normals" and
        // "NormalsIndex".
        const char* word = type == KFbx6Element::eNormal     ? "Normal"
                           : type == KFbx6Element::eBinormal ? "Binormal"
                                                             : "Tangent";
        const std::string block = std::string("LayerElement") + word;
        shared.BeginLayerElement(block.c_str(), element, i, 101);
        WriteLayerArray((std::string(word) + "s").c_str(), element->GetDirectArray(), 'd', 3);
        // The index field is left out when the index array is empty, even if the element is not
        // direct.
        if (reference != KFbx6Element::eDirect && element->GetIndexArray().GetCount() > 0)
          WriteLayerArray((std::string(word) + "sIndex").c_str(), element->GetIndexArray(), 'i');
        shared.EndLayerElement();
        break;
      }
      case KFbx6Element::eMaterial: {
        // Only indices are written here, so a direct element has nothing to give; without a node
        // there are no materials for them to refer to.
        if (reference == KFbx6Element::eDirect || !ModelNodeOf(geometry)) break;
        shared.BeginLayerElement("LayerElementMaterial", element, i, 101);
        KFbxLayerElementArray& indices = element->GetIndexArray();
        if (mapping == KFbx6Element::eAllSame) {
          // One value covers the whole geometry, and an empty index array counts as material 0.
          file->WriteIntField("Materials", indices.GetCount() > 0 ? indices.GetIntAt(0) : 0);
        } else {
          WriteLayerArray("Materials", indices, 'i');
        }
        shared.EndLayerElement();
        break;
      }
      case KFbx6Element::ePolygonGroup:
        if (reference == KFbx6Element::eDirect) break;
        shared.BeginLayerElement("LayerElementPolygonGroup", element, i, 101);
        WriteLayerArray("PolygonGroup", element->GetIndexArray(), 'i');
        shared.EndLayerElement();
        break;
      case KFbx6Element::eVertexColor:
        // Colours need their direct values in the file, so an element with indices only is left
        // out.
        if (reference == KFbx6Element::eIndex) break;
        shared.BeginLayerElement("LayerElementColor", element, i, 101);
        WriteLayerArray("Colors", element->GetDirectArray(), 'd', 4);
        if (reference == KFbx6Element::eIndexToDirect) WriteLayerArray("ColorIndex", element->GetIndexArray(), 'i');
        shared.EndLayerElement();
        break;
      case KFbx6Element::eSmoothing: {
        // Only direct values by edge or by polygon have a form here; smoothing with any other
        // mapping or reference mode is left out.
        if ((mapping != KFbx6Element::eByEdge && mapping != KFbx6Element::eByPolygon) ||
            reference != KFbx6Element::eDirect)
          break;
        const bool booleans = Fbx6BooleanSmoothing(writer->GetFileVersion());
        // The conversion must run before BeginLayerElement, which is handed the element and would
        // otherwise see the old mapping. It changes the mesh in the scene, not a copy.
        if (booleans && mapping == KFbx6Element::eByPolygon && geometry->GetAttributeType() == eKFbxMesh)
          Fbx6SmoothingPolygonToEdge(static_cast<KFbxMesh*>(geometry), element);
        shared.BeginLayerElement("LayerElementSmoothing", element, i, booleans ? 101 : 102);
        if (booleans) {
          KFbxLayerElementArray& values = element->GetDirectArray();
          file->BeginField("Smoothing");
          // The values are integers, so each is read whole and compared with zero. The boolean
          // kind of WriteLayerArray looks at one byte, which is 0 for a value such as 256 on a
          // little-endian machine.
          for (int k = 0; k < values.GetCount(); ++k)
            file->WriteBool(values.GetIntAt(k) != 0);
          file->EndField();
        } else {
          WriteLayerArray("Smoothing", element->GetDirectArray(), 'i');
        }
        shared.EndLayerElement();
        break;
      }
      case KFbx6Element::eVisibility:
        shared.BeginLayerElement("LayerElementVisibility", element, i, 101);
        WriteLayerArray("Visibility", element->GetDirectArray(), 'b');
        shared.EndLayerElement();
        break;
      case KFbx6Element::eEdgeCrease:
      case KFbx6Element::eVertexCrease:
      case KFbx6Element::eHole: {
        const char* word = type == KFbx6Element::eEdgeCrease     ? "EdgeCrease"
                           : type == KFbx6Element::eVertexCrease ? "VertexCrease"
                                                                 : "Hole";
        shared.BeginLayerElement((std::string("LayerElement") + word).c_str(), element, i, 100);
        // Holes are stored as booleans, both kinds of crease as doubles.
        WriteLayerArray(word, element->GetDirectArray(), type == KFbx6Element::eHole ? 'b' : 'd');
        shared.EndLayerElement();
        break;
      }
      default: break;
    }
  });
}

void KFbx6WriterImpl::WriteLayerElementUV(KFbxLayerContainer* geometry, int channel) {
  int written = 0;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayerElement* element = geometry->GetLayer(l)->ElementAt(channel, true);
    if (!element || !element->HasArrays() || element->GetReferenceMode() == KFbx6Element::eIndex) continue;
    // The number rises only for elements written, so it has no gaps: UV sets on layers 0 and 2
    // become elements 0 and 1.
    shared.BeginLayerElement(KFbxLayer::UVElementName(channel), element, written++, 101);
    WriteLayerArray("UV", element->GetDirectArray(), 'd', 2);
    if (element->GetReferenceMode() == KFbx6Element::eIndexToDirect)
      WriteLayerArray("UVIndex", element->GetIndexArray(), 'i');
    shared.EndLayerElement();
  }
}

void KFbx6WriterImpl::WriteLayerElementTexture(KFbxLayerContainer* geometry, int channel) {
  KFbxNode* node = ModelNodeOf(geometry);
  if (!node) return;
  KFbxFieldFile& out = *file;
  const int count = geometry->GetLayerCount(channel);
  for (int i = 0; i < count; ++i) {
    KFbxLayer* layer = geometry->GetLayerOfType(i, channel);
    KFbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    // Direct elements are passed over because "TextureId" is built from the index array.
    if (!element || !element->HasArrays() || element->GetReferenceMode() == KFbx6Element::eDirect) continue;
    shared.BeginLayerElement(KFbxLayer::TextureElementName(channel), element, i, 101);
    out.WriteStringField("BlendMode", KFbxBlendModeName(element->GetBlendMode()));
    out.WriteDoubleField("TextureAlpha", element->GetAlpha());
    KFbxLayerElementArray& indices = element->GetIndexArray();
    if (element->GetReferenceMode() == KFbx6Element::eIndex) {
      // In this mode the indices go out as they stand, with no direct array to translate them
      // through.
      WriteLayerArray("TextureId", indices, 'i');
    } else {
      // Each direct position becomes the texture's position among the node's textures.
      KFbxLayerElementArray& textures = element->GetDirectArray();
      const int known = textures.GetCount();
      const int n = indices.GetCount();
      if (known < 0 || n < 0) RefuseLayerArray(out);
      // A locked array answers a negative count; clamping it to 0 keeps the cast from asking for
      // an enormous vector.
      std::vector<int32_t> onNode(size_t(std::max(known, 0)));
      for (size_t t = 0; t < onNode.size(); ++t)
        onNode[t] = shared.GetTextureIndexOnNode(node, textures.GetReferenceAt(int(t)));
      out.BeginField("TextureId");
      for (int k = 0; k < n; ++k) {
        const int32_t v = indices.GetIntAt(k);
        // With direct textures at node positions 2 and 0, the indices 1, 0 and 5 come out as 0, 2
        // and -1. A negative or too large index also gives -1 instead of reading outside the
        // table.
        out.WriteInt(v >= 0 && size_t(v) < onNode.size() ? onNode[size_t(v)] : -1);
      }
      out.EndField();
    }
    shared.EndLayerElement();
  }
}

void KFbx6WriterImpl::WriteGeometryLayers(KFbxGeometryBase* geometryBase) {
  file->WriteIntField("GeometryVersion", 124);
  KFbxLayerContainer* geometry = geometryBase;
  // The index table lives in the shared data object across calls, so it is emptied before and
  // after each geometry to keep one geometry's entries out of the next one's "Layer" records.
  shared.elementIndices.clear();
  KFbx7WriterImpl::LayerSectionParts parts;
  // WriteLayerSection decides the order and the types or channels; these callbacks supply the 6.1
  // form of each element.
  parts.elements = [&](int type) { WriteLayerElements(geometry, type); };
  parts.uvs = [&](int channel) { WriteLayerElementUV(geometry, channel); };
  parts.userData = [&] { shared.WriteLayerElementUserData(geometry, true); };
  parts.textures = [&](int channel) { WriteLayerElementTexture(geometry, channel); };
  // The "Layer" records name the elements written only.
  shared.WriteLayerSection(geometry, parts, false);
  // Blend-shape targets stand inline at the end of the layer section.
  if (geometry->Is(KFbxGeometry::ClassId()) && geometry->GetAttributeType() != eKFbxTrimNurbsSurface)
    shared.WriteInlineShapes(static_cast<KFbxGeometry*>(geometry), true);
  shared.elementIndices.clear();
}

// ---- Materials ---------------------------------------------------------------------------------

void KFbx6WriterImpl::WriteMaterials(KFbxDocument* from) {
  for (KFbxObject* object : ObjectsByDepth(from, KFbxSurfaceMaterial::ClassId())) {
    if (cancelled) return;
    // A flagged material is passed over here, so WriteMaterial itself does not test the flag.
    if (!object->GetFlag(1)) WriteMaterial(object);
  }
}

void KFbx6WriterImpl::WriteMaterial(KFbxObject* object) {
  auto* material = static_cast<KFbxSurfaceMaterial*>(object);
  WriteObjectHeader(material, "Material", material->GetClassId().GetFbxSubTypeName());
  WriteMaterialBody(material);
}

void KFbx6WriterImpl::WriteMaterialBody(KFbxSurfaceMaterial* material) {
  // No block is opened or closed on this side, unlike in WriteVideo; that is left to the called
  // body writer, as it is for textures.
  KFbxWriteMaterialBody(*file, *writer, material, true);
}

// ---- Textures ------------------------------------------------------------------------------------

void KFbx6WriterImpl::WriteTextures(KFbxDocument* from) {
  for (KFbxObject* object : ObjectsByDepth(from, KFbxTexture::ClassId())) {
    if (cancelled) return;
    if (!object->GetFlag(1)) WriteTexture(object);
  }
}

void KFbx6WriterImpl::WriteTexture(KFbxObject* object) {
  // Layered textures are sorted out first because the file-texture test below would turn them
  // away.
  if (object->Is(KFbxLayeredTexture::ClassId())) {
    WriteLayeredTexture(object);
    return;
  }
  if (!object->Is(KFbxFileTexture::ClassId())) return;  // no procedural textures in 6.1
  auto* texture = static_cast<KFbxFileTexture*>(object);
  WriteObjectHeader(texture, "Texture", texture->GetClassId().GetFbxSubTypeName());
  KFbxWriteFileTextureBody(*file, *writer, texture);
}

void KFbx6WriterImpl::WriteLayeredTexture(KFbxObject* object) {
  auto* texture = static_cast<KFbxLayeredTexture*>(object);
  WriteObjectHeader(texture, "LayeredTexture", texture->GetClassId().GetFbxSubTypeName());
  KFbxWriteLayeredTextureBody(*file, *writer, texture, false);
}

// ---- Videos ----------------------------------------------------------------------------------------

void KFbx6WriterImpl::WriteVideos(KFbxDocument* from) {
  for (KFbxObject* video : ObjectsByDepth(from, KFbxVideo::ClassId()))
    WriteVideo(static_cast<KFbxVideo*>(video));
}

void KFbx6WriterImpl::WriteVideo(KFbxVideo* video) {
  KFbxFieldFile& out = *file;
  WriteObjectHeader(video, "Video", video->GetClassId().GetFbxSubTypeName());
  out.BeginBlock();
  KString absolute = video->Path.GetString();
  // With no absolute path, one is made from the relative name, taken as lying in the output file's
  // folder. If both are empty, the path stays empty.
  if (absolute.IsEmpty() && *video->GetRelativeFileName())
    absolute = out.GetPathInFileFolder(video->GetRelativeFileName());
  // A failure is recorded on the writer, but the block and field are still closed, so the rest of
  // the file stays well formed.
  if (!WriteVideoBody(video, absolute, Embedding()))
    writer->GetError().SetLastError(KFbxWriter::eEmbeddedOutOfSpace);
  out.EndBlock();
  out.EndField();
}

bool KFbx6WriterImpl::WriteVideoBody(KFbxVideo* video, const KString& absolute, bool embed) {
  KFbxFieldFile& out = *file;
  bool written = true;
  // An instance writes its properties alone. It has no file names or content of its own here and
  // always counts as written.
  if (video->GetInstanceSource()) {
    writer->WriteObjectProperties(video);
  } else {
    // The relative name comes back from the shared field writer and is used again below, both as a
    // field and to look for the file.
    const KString relative = KFbxWriteVideoFields(out, *writer, video, absolute, outputPath);
    if (embed) {
      out.WriteIntField("Version", 101);
      out.WriteIntField("OriginalFormat", 1);
      out.WriteKStringField("OriginalFilename", absolute);
    }
    out.WriteKStringField("Filename", absolute);
    out.WriteKStringField("RelativeFilename", relative);
    if (embed) {
      // The second place to look is the relative name inside the output's folder, which helps when
      // the absolute path is no longer valid.
      const KString alternative = relative.IsEmpty() ? KString() : KString(out.GetPathInFileFolder(relative.Text()));
      // The media counts as missing only if neither path exists. No "Content" field is begun then,
      // and the false result makes WriteVideo set its error.
      if (!KFbxFileExists(absolute.Text()) && !KFbxFileExists(alternative.Text())) {
        writer->NoticeMissingMedia(absolute.Text());
        written = false;
      } else {
        out.BeginField("Content");
        written = out.EmbedFileContent(absolute.Text(), alternative.Text());
        out.EndField();
      }
    }
  }
  return written;
}
