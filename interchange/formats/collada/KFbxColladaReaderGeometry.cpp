// Geometries (meshes and lines), material binding of geometry instances, and
// skin and morph controllers of the COLLADA reader.
#include "interchange/formats/collada/KFbxColladaReader.h"

#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <algorithm>
#include <set>
#include <cstring>

namespace {

// Layers an input's "set" may ask for; beyond this the input is not read.
constexpr int kGeometryMaxLayerSets = 32;

// Reads rows of a source into an element's direct array, perGroup numbers per
// item widened to width doubles with fill after them.
void GeometryFillDirect(KFbxLayerElementArray& direct, const xmlNode* source, int perGroup, int width, double fill) {
  // The element's count is set before the size check, so an array whose item size isn't width
  // doubles ends up with rows items but none of the source's values. A colour call passes perGroup
  // 3, width 4 and fill 1.0: the source row 0.2 0.4 0.6 becomes 0.2 0.4 0.6 1.0.
  const KColladaSourceReader<double> reader(source);
  const int rows = reader.GetBoundedCount();
  direct.SetCount(rows);
  if (rows <= 0 || direct.GetBufferElementSize() != int(sizeof(double)) * width) return;
  void* buffer = direct.AcquireBuffer(KFbxLayerElementArray::eWriteLock, direct.GetType());
  if (!buffer) return;
  // The buffer is zeroed before the read, so items that the source text is too short to fill hold
  // 0.0. ReturnBuffer has to follow with the same type that was acquired, as the buffer is held
  // under a write lock.
  double* values = static_cast<double*>(buffer);
  std::fill(values, values + size_t(rows) * size_t(width), 0.0);
  reader.Read(values, rows * width, 0, std::min(perGroup, std::max(1, reader.GetStride())), reader.GetStride(), 0,
              perGroup, width, fill);
  direct.ReturnBuffer(buffer, direct.GetType());
}

}  // namespace

// Fills the node's material list and symbols in step: with symbols empty on entry, the position of
// a symbol is the index of its material on the node. ReadPolygons relies on this when it turns a
// primitive's "material" attribute into a polygon's material index, so this has to run before the
// geometry is read. An instance without a binding technique returns true and leaves the node and
// the list as they were.
bool KFbxColladaReader::BindMaterials(KFbxNode* node, const xmlNode* instance, SymbolList& symbols) {
  if (!node || !instance) return false;
  const xmlNode* bind = KColladaFindChild(instance, "bind_material");
  const xmlNode* technique = KColladaFindChild(bind, "technique_common");
  if (!technique) technique = KColladaFindChild(bind, "technique");
  if (!technique) return true;
  KColladaElements materials;
  KColladaCollectChildren(technique, "instance_material", materials);
  // Materials already on the node would shift the indices that the symbols stand for.
  node->RemoveAllMaterials();
  for (xmlNode* material : materials) {
    const KString symbol = KColladaGetAttribute(material, "symbol");
    KFbxObject* object = LookUp(eMaterials, KColladaGetTargetPath(material));
    // An unresolved material is left out of both lists. Skipping it on one side alone would give
    // the symbols after it the wrong material.
    if (!object || !object->Is(KFbxSurfaceMaterial::ClassId())) continue;
    node->AddMaterial(object);
    symbols.push_back(symbol);
  }
  return true;
}

// Makes the geometry on the first request for an id and returns the shared object afterwards. The
// symbols matter just for the call that reads the mesh: a later instance with other symbols gets
// the material indices worked out then. Returns null for an id that is unknown or names another
// kind of element.
KFbxGeometry* KFbxColladaReader::GetGeometry(const KString& id, SymbolList& symbols) {
  auto found = mRegistry.find(id);
  if (found == mRegistry.end() || !KColladaIsElement(found->second.element, "geometry")) return nullptr;
  if (found->second.object)
    return found->second.object->Is(KFbxGeometry::ClassId()) ? static_cast<KFbxGeometry*>(found->second.object)
                                                             : nullptr;
  xmlNode* element = found->second.element;
  KFbxGeometry* result = nullptr;
  // The factor is gathered during the loop and applied after it, so the geometry's own "asset" may
  // stand before or after the mesh.
  double factor = 1.0;
  for (xmlNode* child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    if (tag == "mesh") {
      result = ReadMesh(child, symbols);
    } else if (tag == "asset") {
      if (const xmlNode* unit = KColladaFindChild(child, "unit")) {
        KFbxUnitScale own;
        KColladaGetUnitScale(own, unit);
        factor = own.GetConversionFactorTo(mDocumentUnit);
      }
    } else {
      KString text("Unrecognized <geometry> element: ");
      text += tag;
      LogWarning(text);
    }
  }
  // A geometry in centimetres within a document in metres has factor 0.01, which takes a point at
  // 250 to 2.5. The fourth coordinate is a weight, not a length, and keeps its value. Since
  // ReadMorph gets its targets through GetGeometry, shape points arrive already converted.
  if (factor != 1.0 && result)
    for (int i = 0; i < result->GetControlPointsCount(); ++i) {
      KFbxVector4 point = result->GetControlPoints()[i];
      point[0] *= factor;
      point[1] *= factor;
      point[2] *= factor;
      result->SetControlPointAt(point, i);
    }
  // A failed read stores null here, which the test at the top takes for "not made yet"; the next
  // request reads the element again.
  mRegistry[id].object = result;
  return result;
}

// One kit object is either a mesh or a line, so one kind of primitive is chosen per "mesh"
// element: "lines" come before "linestrips", and both come before polygons. The first loop makes
// nothing; it walks the children to warn about what that choice or the reader leaves out.
KFbxGeometry* KFbxColladaReader::ReadMesh(xmlNode* mesh, SymbolList& symbols) {
  const bool lines = KColladaFindChild(mesh, "lines"), strips = !lines && KColladaFindChild(mesh, "linestrips");
  // Geometry the reader leaves out is named in a warning.
  const KString meshId = KColladaGetAttribute(mesh->parent, "id");
  auto unread = [&](const KString& what) {
    KString text(what);
    text += " of mesh ";
    text += KColladaQuoted(meshId);
    text += " is not read.";
    LogWarning(text);
  };
  for (xmlNode* child = mesh->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    const bool polygonal = tag == "polygons" || tag == "polylist" || tag == "triangles";
    const bool linear = tag == "lines" || tag == "linestrips";
    // Of the two line tags, the one that ReadLines will be asked for passes silently. In a mesh
    // with both, "linestrips" falls through to the warning.
    if (tag == "source" || tag == "vertices" || tag == "extra" || (linear && tag == (lines ? "lines" : "linestrips")))
      continue;
    if (polygonal && !lines && !strips) {
      // Of a "polygons" element just the "p" children become polygons, so those given as "ph" are
      // reported. A "polylist" without "vcount" yields no polygon, as nothing says where one ends
      // and the next begins.
      if (tag == "polygons" && KColladaFindChild(child, "ph")) unread("<ph> (polygons with holes) of <polygons>");
      if (tag == "polylist" && !KColladaFindChild(child, "vcount") && KColladaFindChild(child, "p"))
        unread("<polylist> without <vcount>");
      continue;
    }
    unread(KString("<") += tag + KString(">"));
  }
  if (lines) return ReadLines(mesh, false);
  if (strips) return ReadLines(mesh, true);
  const xmlNode* geometry = mesh->parent;
  KFbxMesh* result = KFbxMesh::Create(mScene, "");
  if (!result) return nullptr;
  KColladaSetObjectNameAndId(result, KColladaGetAttribute(geometry, "name"), KColladaGetAttribute(geometry, "id"));
  // ReadPolygons puts the material element on layer 0 and skips it if that layer is missing.
  if (result->GetLayerCount() == 0) result->CreateLayer();
  // The vertices come first because ReadPolygons checks the corner indices against the number of
  // control points; with none set, the check would drop all polygons that have corners.
  ReadVertices(KColladaFindChild(mesh, "vertices"), result);
  if (ReadPolygons(mesh, result, symbols)) return result;
  // The mesh was created in the scene, so a failed read has to delete it or a half-filled mesh
  // would remain there.
  result->Delete();
  return nullptr;
}

// Reads the inputs shared by all primitives: positions become control points, the rest become
// elements on layer 0 with one value per control point. ReadMesh and ReadLines both use it before
// they read any indices. An unsupported semantic is logged and skipped; the inputs after it are
// still read.
bool KFbxColladaReader::ReadVertices(const xmlNode* vertices, KFbxGeometry* geometry) {
  if (!geometry) return true;
  for (xmlNode* input = KColladaFindChild(vertices, "input"); input;
       input = KColladaFindChild(vertices, "input", input)) {
    const KString semantic = KColladaGetAttribute(input, "semantic");
    const xmlNode* source = nullptr;
    // The source is looked up in the document-wide index, unlike in ReadPolygons, which searches
    // the children of the mesh.
    const auto found = mSourceIndex.find(KColladaGetSourceId(input));
    if (found != mSourceIndex.end()) source = found->second;
    if (geometry->GetLayerCount() == 0) geometry->CreateLayer();
    KFbxLayer* layer = geometry->GetLayer(0);
    if (semantic == "POSITION") {
      const KColladaSourceReader<double> reader(source);
      const int rows = reader.GetBoundedCount();
      // Four doubles are reserved per row so that row i starts at 4 * i: point 2 is read from
      // values 8, 9 and 10. Its fourth coordinate is then set to 1.0 whatever the source holds.
      std::vector<double> values(size_t(rows) * 4, 0.0);
      reader.Read(values.data(), int(values.size()), 0, std::min(3, std::max(1, reader.GetStride())),
                  reader.GetStride(), 0, 3, 4, 1.0);
      geometry->InitControlPoints(rows);
      for (int i = 0; i < rows; ++i)
        geometry->SetControlPointAt(
            KFbxVector4(values[size_t(4 * i)], values[size_t(4 * i + 1)], values[size_t(4 * i + 2)], 1.0), i);
    } else if (semantic == "NORMAL") {
      const KColladaSourceReader<double> reader(source);
      geometry->InitNormals(reader.GetBoundedCount());
      if (KFbxLayerElement* normals = layer ? layer->GetNormals() : nullptr)
        GeometryFillDirect(normals->GetDirectArray(), source, 3, 4, 1.0);
    } else if (semantic == "COLOR" || semantic == "TEXCOORD") {
      const bool color = semantic == "COLOR";
      KFbxLayerElement* element =
          layer ? layer->ElementAt(color ? KFbxLayerElement::eVertexColor : KFbxLayerElement::eUV) : nullptr;
      if (!element && layer)
        element = layer->MakeElement(color ? KFbxLayerElement::eVertexColor : KFbxLayerElement::eUV);
      if (!element) continue;
      // The rows of the source line up with the control points, so the values are used directly,
      // without an index array.
      element->SetMappingMode(KFbxLayerElement::eByControlPoint);
      element->SetReferenceMode(KFbxLayerElement::eDirect);
      // A colour takes three numbers per vertex and gets 1.0 as its alpha; a texture coordinate
      // takes two and needs no filling.
      GeometryFillDirect(element->GetDirectArray(), source, color ? 3 : 2, color ? 4 : 2, 1.0);
    } else {
      KString text = semantic;
      text += " not supported in vertices element";
      LogError(text);
    }
  }
  return true;
}

namespace {
// An input of a primitive other than VERTEX: the place of its index within a corner's integers,
// and the layer element whose index array receives that index.
struct GeometryInputEntry {
  int offset = 0;
  KFbxLayerElement* element = nullptr;  // null: not read
};
}  // namespace

// Reads the primitives of the mesh into one kit mesh. For each primitive it resolves the inputs to
// layer elements, works out how many integers a corner takes, and then cuts the "p" lists into
// polygons. Returns false for a missing source, for a primitive without a VERTEX input or when the
// declared counts add up to zero, and ReadMesh then deletes the mesh. Bad indices and short lists
// lead to warnings and the rest is kept.
bool KFbxColladaReader::ReadPolygons(xmlNode* mesh, KFbxMesh* kitMesh, const SymbolList& symbols) {
  static const std::map<KString, int> kPrimitiveTags = {{"polygons", 0}, {"polylist", 1}, {"triangles", 2}};
  KColladaElements primitives;
  KColladaCollectChildrenNamedIn(mesh, kPrimitiveTags, primitives);
  // A mesh without polygon primitives is still a valid result: it keeps its control points and
  // vertex elements.
  if (primitives.empty()) return true;
  // The sum is wider than int, since the counts come from the file and several large ones could
  // overflow it.
  long long total = 0;
  for (xmlNode* primitive : primitives) {
    int count = 0;
    KColladaGetIntAttribute(primitive, "count", count);
    total += count;
  }
  if (total == 0) return false;

  // Semantics every primitive has.
  std::map<KString, int> semanticCounts;
  // Each semantic is put in a set first, so a primitive with two TEXCOORD inputs counts once.
  // Counted twice, it could make up for a primitive that has none.
  for (xmlNode* primitive : primitives) {
    std::set<KString> own;
    for (xmlNode* input = KColladaFindChild(primitive, "input"); input;
         input = KColladaFindChild(primitive, "input", input))
      own.insert(KColladaGetAttribute(input, "semantic"));
    for (const KString& semantic : own)
      ++semanticCounts[semantic];
  }
  // True when all primitives of the mesh have the semantic. The primitives share the layer
  // elements, and an element's index array grows by one entry per corner. If the first of two
  // primitives had no NORMAL, the normals of the second would be matched with the corners of the
  // first, so such a semantic isn't read at all.
  auto common = [&](const KString& semantic) {
    const auto found = semanticCounts.find(semantic);
    return found != semanticCounts.end() && found->second == int(primitives.size());
  };

  KFbxLayer* layer0 = kitMesh->GetLayer(0);
  // Material indices are stored per polygon when there are at least two primitives and at least
  // two symbols. Otherwise the whole mesh shares one entry, index 0, the first material bound to
  // the node.
  const bool byPolygon = !symbols.empty() && !(primitives.size() < 2 || symbols.size() == 1);
  if (!symbols.empty() && layer0) {
    KFbxLayerElement* materials = layer0->ElementAt(KFbxLayerElement::eMaterial);
    if (!materials) materials = layer0->MakeElement(KFbxLayerElement::eMaterial);
    if (materials) {
      materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
      if (byPolygon) {
        materials->SetMappingMode(KFbxLayerElement::eByPolygon);
      } else {
        materials->SetMappingMode(KFbxLayerElement::eAllSame);
        const int32_t zero = 0;
        materials->GetIndexArray().SetCount(1);
        materials->GetIndexArray().SetAt(0, &zero, eKFbxInteger);
      }
    }
  }

  const KString meshId = KColladaGetAttribute(mesh->parent, "id");
  long long dropped = 0;
  // The <p> elements that end inside a corner or a triangle, or hold fewer
  // corners than their <vcount> asks for.
  long long cut = 0;
  for (xmlNode* primitive : primitives) {
    KString kind;
    KColladaGetElementName(primitive, kind);
    int vertexOffset = -1, largest = 0, previousOffset = 0;
    std::vector<GeometryInputEntry> entries;
    for (xmlNode* input = KColladaFindChild(primitive, "input"); input;
         input = KColladaFindChild(primitive, "input", input)) {
      // An input without an "offset" takes that of the input before it, or 0 if it is the first.
      int offset = previousOffset;
      KColladaGetIntAttribute(input, "offset", offset);
      // Offsets index the corner's integers: keep them in a sane range.
      offset = std::clamp(offset, 0, 1023);
      previousOffset = offset;
      // The largest offset is taken over all inputs, including those not read, because their
      // indices still occupy a place in the "p" list.
      largest = std::max(largest, offset);
      const KString semantic = KColladaGetAttribute(input, "semantic");
      // VERTEX gives the control point index. The values behind it were already read by
      // ReadVertices, so it needs no entry.
      if (semantic == "VERTEX") {
        vertexOffset = offset;
        continue;
      }
      GeometryInputEntry entry;
      entry.offset = offset;
      // An input whose semantic isn't shared by all primitives keeps a null element, and its
      // integers are passed over.
      if (common(semantic)) {
        int set = 0;
        KColladaGetIntAttribute(input, "set", set);
        if (set < 0) set = 0;
        const KString sourceId = KColladaGetSourceId(input);
        const xmlNode* source = KColladaFindChildByAttribute(mesh, "id", sourceId.Text(), "");
        if (!source) {
          KString text("source ");
          text += KColladaQuoted(sourceId);
          text += " not found as <source> for <input>";
          LogError(text);
          return false;
        }
        int type = -1, components = 0;
        KColladaGetLayerTypeOfSemantic(type, components, semantic.Text());
        if (type >= 0 && set >= kGeometryMaxLayerSets) {
          KString text("Input set ");
          text += set;
          text += " of mesh ";
          text += KColladaQuoted(meshId);
          text += " is not read.";
          LogWarning(text);
        } else if (type >= 0) {
          // Layers are made up to the requested set: set 2 on a mesh with one layer adds layers 1
          // and 2. The loop stops when a layer can't be made, as the count would then stay too low
          // and the loop would not end.
          while (kitMesh->GetLayerCount() <= set)
            if (kitMesh->CreateLayer() < 0) break;
          KFbxLayer* layer = kitMesh->GetLayer(set);
          KFbxLayerElement* element = layer ? layer->ElementAt(type) : nullptr;
          if (!element && layer) element = layer->MakeElement(type);
          if (element) {
            if (type == KFbxLayerElement::eUV)
              KColladaReadUVElement(element, source, components);
            else if (type == KFbxLayerElement::eVertexColor)
              KColladaReadColorElement(element, source, components);
            else
              KColladaReadVectorElement(element, source, components);
            entry.element = element;
          }
        }
      }
      entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GeometryInputEntry& a, const GeometryInputEntry& b) { return a.offset < b.offset; });
    if (vertexOffset < 0) {
      LogError("No vertices defined in mesh ");
      return false;
    }
    // Integers per corner. VERTEX at 0, NORMAL at 1 and TEXCOORD at 2 give 3, so corner 4 starts
    // at integer 12. Inputs that share an offset share an integer: VERTEX and NORMAL both at 0
    // give a stride of 1.
    const int stride = largest + 1;
    int material = -1;
    if (byPolygon) {
      const KString symbol = KColladaGetAttribute(primitive, "material");
      const auto at = std::find(symbols.begin(), symbols.end(), symbol);
      // The position in symbols is the material's index on the node, as BindMaterials filled both
      // together. A symbol without a bound material gives -1.
      material = at == symbols.end() ? -1 : int(at - symbols.begin());
    }
    const int controlPoints = kitMesh->GetControlPointsCount();
    // Runs parallel to entries, so it has to be filled after the sort. It holds how many values
    // each element has, the bound for the indices into it; inputs that are not read get 0 and are
    // not checked.
    std::vector<int> directCounts;
    for (const GeometryInputEntry& entry : entries)
      directCounts.push_back(entry.element ? entry.element->GetDirectArray().GetCount() : 0);

    // One polygon from corners first .. first+n-1 of a "p"; dropped whole
    // when any index lies past its array.
    auto addPolygon = [&](const std::vector<int>& ints, int first, int n) {
      // All corners are checked before BeginPolygon. A bad index found while adding would leave a
      // part of a polygon in the mesh and index arrays of unequal length.
      for (int corner = first; corner < first + n; ++corner) {
        const int* values = ints.data() + size_t(corner) * size_t(stride);
        if (values[vertexOffset] < 0 || values[vertexOffset] >= controlPoints) {
          ++dropped;
          return;
        }
        for (size_t e = 0; e < entries.size(); ++e)
          if (entries[e].element && (values[entries[e].offset] < 0 || values[entries[e].offset] >= directCounts[e])) {
            ++dropped;
            return;
          }
      }
      kitMesh->BeginPolygon(material, -1, -1, false);
      for (int corner = first; corner < first + n; ++corner) {
        const int* values = ints.data() + size_t(corner) * size_t(stride);
        kitMesh->AddPolygon(values[vertexOffset]);
        // One index per corner goes to each element read, in the order the corners are added. This
        // keeps entry n of an index array matched with corner n of the mesh.
        for (const GeometryInputEntry& entry : entries)
          if (entry.element) {
            const int32_t index = values[entry.offset];
            entry.element->GetIndexArray().Add(&index, eKFbxInteger);
          }
      }
      kitMesh->FinishPolygon();
    };

    std::vector<int> vcounts;
    if (kind == "polylist")
      vcounts = KColladaParseInts(KColladaElementText(KColladaFindChild(primitive, "vcount")).GetText());
    for (xmlNode* p = KColladaFindChild(primitive, "p"); p; p = KColladaFindChild(primitive, "p", p)) {
      const std::vector<int> ints = KColladaParseInts(KColladaElementText(p).GetText());
      // Whole corners only; integers left over at the end are not used, but make the list count as
      // cut below.
      const int corners = int(ints.size() / size_t(stride));
      long long asked = corners;
      // Rounds up to whole triangles: 7 corners ask for 9 and so count as cut, while 6 ask for 6.
      if (kind == "triangles") asked = (corners + 2) / 3 * 3;
      if (kind == "polylist") {
        asked = 0;
        // A negative count is taken as 0. The sum stops as soon as it passes the corners present:
        // counts 4 3 4 with 9 corners give 4, 7 and 11, and the list is cut.
        for (const int n : vcounts)
          if ((asked += std::max(n, 0)) > corners) break;
      }
      if (ints.size() % size_t(stride) != 0 || asked > corners) ++cut;
      if (kind == "triangles") {
        for (int first = 0; first < corners; first += 3)
          addPolygon(ints, first, std::min(3, corners - first));
      } else if (kind == "polylist") {
        int first = 0;
        for (int n : vcounts) {
          // Limits the polygon to the corners left, so that addPolygon doesn't read past the list.
          // Counts 4 3 4 with 9 corners take 4, 3 and 2.
          const int take = std::clamp(n, 0, corners - first);
          addPolygon(ints, first, take);
          first += take;
        }
      } else {
        // In "polygons" each "p" is one polygon, so its length alone gives the number of corners.
        addPolygon(ints, 0, corners);
      }
    }
  }
  if (dropped > 0) {
    KString text;
    // The counter is wider than the int that is written into the text, so it is capped at the
    // largest int.
    text += int(std::min<long long>(dropped, 2147483647));
    text += " polygon(s) of mesh ";
    text += KColladaQuoted(meshId);
    text += " use indices past their sources and were dropped.";
    LogWarning(text);
  }
  if (cut > 0) {
    KString text;
    text += int(std::min<long long>(cut, 2147483647));
    text += " <p> element(s) of mesh ";
    text += KColladaQuoted(meshId);
    text += " end short of the corners their inputs and counts ask for: the file may be cut or damaged.";
    LogWarning(text);
  }
  return true;
}

// Makes one line object from all "lines" or all "linestrips" of the mesh. The object holds a
// single list of point indices, in which an end point marks the last index of each separate line.
// Inputs other than VERTEX affect just the stride; their values are not read.
KFbxGeometry* KFbxColladaReader::ReadLines(xmlNode* mesh, bool strips) {
  const xmlNode* geometry = mesh->parent;
  KFbxLine* line = KFbxLine::Create(mScene, "");
  if (!line) return nullptr;
  KColladaSetObjectNameAndId(line, KColladaGetAttribute(geometry, "name"), KColladaGetAttribute(geometry, "id"));
  // The control points have to be there first, because the segments below are checked against
  // their number.
  ReadVertices(KColladaFindChild(mesh, "vertices"), line);
  const char* tag = strips ? "linestrips" : "lines";
  long long dropped = 0;
  for (xmlNode* primitive = KColladaFindChild(mesh, tag); primitive;
       primitive = KColladaFindChild(mesh, tag, primitive)) {
    int vertexOffset = 0, largest = 0;
    for (xmlNode* input = KColladaFindChild(primitive, "input"); input;
         input = KColladaFindChild(primitive, "input", input)) {
      int offset = 0;
      KColladaGetIntAttribute(input, "offset", offset);
      offset = std::clamp(offset, 0, 1023);
      largest = std::max(largest, offset);
      if (KColladaAttributeEquals(input, "semantic", "VERTEX")) vertexOffset = offset;
    }
    const int stride = largest + 1;
    for (xmlNode* p = KColladaFindChild(primitive, "p"); p; p = KColladaFindChild(primitive, "p", p)) {
      const std::vector<int> ints = KColladaParseInts(KColladaElementText(p).GetText());
      std::vector<int> points;
      for (size_t corner = 0; corner < ints.size() / size_t(stride); ++corner)
        points.push_back(ints[corner * size_t(stride) + size_t(vertexOffset)]);
      if (strips) {
        for (int point : points)
          if (!line->AddPointIndex(point)) ++dropped;
        // Closes the strip at the last index added, so that the next "p" starts a separate line
        // instead of being joined to this one.
        if (line->GetIndexArraySize() > 0) line->AddEndPoint(line->GetIndexArraySize() - 1);
        continue;
      }
      // Segments are pairs of points, and one that starts where the last one ended continues the
      // same line. The points 0 1 1 2 5 6 give the indices 0 1 2 5 6 with end points at positions
      // 2 and 4. The memory is reset for each "p", so a new list starts a new line even at the
      // same point.
      int remembered = -1;
      bool hasRemembered = false;
      for (size_t s = 0; s + 1 < points.size(); s += 2) {
        const int start = points[s], end = points[s + 1];
        const int count = line->ControlPointCount();
        // The segment is dropped whole and counted once. The remembered point stays, so a later
        // segment that starts there still continues the line.
        if (start < 0 || start >= count || end < 0 || end >= count) {
          ++dropped;
          continue;
        }
        if (!(hasRemembered && start == remembered)) {
          // The line before is closed when a new one starts, as until then a further segment could
          // have extended it.
          if (line->GetIndexArraySize() > 0) line->AddEndPoint(line->GetIndexArraySize() - 1);
          line->AddPointIndex(start);
        }
        line->AddPointIndex(end);
        remembered = end;
        hasRemembered = true;
      }
    }
  }
  // The last line has no successor to close it. Strips were closed in the loop.
  if (!strips && line->GetIndexArraySize() > 0) line->AddEndPoint(line->GetIndexArraySize() - 1);
  if (dropped > 0) {
    KString text;
    text += int(std::min<long long>(dropped, 2147483647));
    text += " line point(s) of ";
    text += KColladaQuoted(KColladaGetAttribute(geometry, "id"));
    text += " lie past the vertices and were dropped.";
    LogWarning(text);
  }
  return line;
}

// ---- Controllers ------------------------------------------------------------------------

KFbxGeometry* KFbxColladaReader::GetController(const KString& id, SymbolList& symbols) {
  auto found = mRegistry.find(id);
  if (found == mRegistry.end() || !KColladaIsElement(found->second.element, "controller")) return nullptr;
  if (found->second.object)
    return found->second.object->Is(KFbxGeometry::ClassId()) ? static_cast<KFbxGeometry*>(found->second.object)
                                                             : nullptr;
  xmlNode* element = found->second.element;
  // The sources are followed by recursion. If A names B and B names A, the second visit to A ends
  // here; without this the calls would not end.
  if (mInProgress.count(element)) {
    KString text("The controller ");
    text += KColladaQuoted(id);
    text += " is its own source.";
    LogError(text);
    return nullptr;
  }
  mInProgress.insert(element);
  KFbxGeometry* result = nullptr;
  if (xmlNode* morph = KColladaFindChild(element, "morph")) {
    result = ReadMorph(morph, symbols);
  } else if (xmlNode* skin = KColladaFindChild(element, "skin")) {
    // A skin over a morph binds to the morph's geometry, which the morph
    // controller's registry entry holds.
    const KString source = KColladaGetSourceId(skin);
    result = GetController(source, symbols);
    if (!result) result = GetGeometry(source, symbols);
    // The skin is just noted here. BindSkin finds joints through the maps of nodes by id and sid,
    // so it has to wait until the nodes are read.
    if (result) mSkinList[id] = skin;
  }
  // Nothing returns between the insert and this line. An element left in the set would be reported
  // as its own source on a later request.
  mInProgress.erase(element);
  mRegistry[id].object = result;
  return result;
}

// Adds a blend shape to the base geometry, with one channel and one shape per target, and returns
// the base. The targets are read as ordinary geometries, their points are copied into shapes, and
// DropMorphTargets later removes the geometries that are not needed.
KFbxGeometry* KFbxColladaReader::ReadMorph(xmlNode* morph, SymbolList& symbols) {
  if (!KColladaIsElement(morph, "morph")) return nullptr;
  const KString source = KColladaGetSourceId(morph);
  if (KFbxGeometry* geometry = GetController(source, symbols)) return geometry;
  KFbxGeometry* base = GetGeometry(source, symbols);
  if (!base) return nullptr;
  KFbxBlendShape* blendShape = KFbxBlendShape::Create(mScene, "");
  if (!blendShape) return base;
  // Attaching the deformer also protects the base: DropMorphTargets keeps a geometry that has one,
  // even if another morph uses it as a target.
  base->AttachDeformer(blendShape);
  const xmlNode* targets = KColladaFindChild(morph, "targets");
  const KColladaSourceReader<KString> ids(KColladaFindInputSource(targets, "MORPH_TARGET", mSourceIndex));
  const xmlNode* weightSource = KColladaFindInputSource(targets, "MORPH_WEIGHT", mSourceIndex);
  const KColladaSourceReader<double> weights(weightSource);
  const KString weightsId = KColladaGetAttribute(weightSource, "id");
  const char* idText = ids.GetText();
  const char* weightText = weights.GetText();
  KString target;
  double weight = 0.0;
  // Targets and weights are taken in pairs while both lists last. The
  // animation of weight k targets the weight source's element k.
  for (int k = 0; idText && weightText && KColladaParseToken(idText, target, &idText) &&
                  KColladaParseDouble(weightText, weight, &weightText);
       ++k) {
    // With a weight source named "w", the second weight (k = 1) is looked up as "w(1)". A source
    // without an id can't be the target of a channel, so its weights count as not animated.
    const KString weightTarget = ((KString(weightsId) += "(") += KString(k)) += ")";
    const bool animated = !weightsId.IsEmpty() && mChannelIndex.count(weightTarget) > 0;
    KFbxGeometry* geometry = GetGeometry(target, symbols);
    if (!geometry) {
      if (animated)
        LogWarning((KString("The animation of morph weight ") += KColladaQuoted(weightTarget)) +=
                   " is not read: its target geometry is missing");
      continue;
    }
    mMorphTargets.push_back(geometry);
    // The shape takes the target's name (its id without one); the channel
    // has none.
    KString name;
    if (const auto element = mRegistry.find(target); element != mRegistry.end())
      name = KColladaGetAttribute(element->second.element, "name");
    if (name.IsEmpty()) name = target;
    KFbxShape* shape = KFbxShape::Create(mScene, name.Text());
    KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(mScene, "");
    if (!shape || !channel) continue;
    const int count = geometry->GetControlPointsCount();
    shape->InitControlPoints(count);
    const KFbxVector4* points = geometry->GetControlPoints();
    // The shape holds the full positions of the target's points, not their differences from the
    // base.
    for (int i = 0; i < count; ++i)
      shape->SetControlPointAt(points[i], i);
    blendShape->AttachChannel(channel);
    channel->AttachTargetShape(shape, 100.0);
    // The document's weights run from 0 to 1 and the channel's are in percent: 0.25 becomes 25.
    KFbxGeometry::SetChannelDeformPercent(channel, weight * 100.0);
    // Keys in percent, as the static weight.
    if (animated && !BindPropertyAnimation(channel->DeformPercent, weightTarget, nullptr, 100.0))
      LogWarning((KString("The animation of morph weight ") += KColladaQuoted(weightTarget)) +=
                 " is not read: its output is not one value per key");
  }
  return base;
}

// Has to run after the nodes are read, since a target is kept or deleted by whether a node carries
// it.
void KFbxColladaReader::DropMorphTargets() {
  std::set<KFbxGeometry*> dropped;
  // One geometry can be listed several times, as it is added at each use. The set is checked first
  // because a target deleted earlier in the loop must not be called again.
  for (KFbxGeometry* target : mMorphTargets) {
    // A target a node shows, or one that is itself the base of a morph,
    // stays a geometry of the scene.
    if (dropped.count(target) || target->GetNodeCount() > 0 || target->GetDeformerCount() > 0) continue;
    dropped.insert(target);
    // Any registry entry may hold the pointer, a controller's as well as the geometry's own.
    // Cleared before the deletion, it can't be handed out afterwards.
    for (auto& entry : mRegistry)
      if (entry.second.object == target) entry.second.object = nullptr;
    target->Delete();
  }
  mMorphTargets.clear();
}

// Turns a "skin" into clusters with weights and bind poses on a geometry already read. It needs
// the source's registry entry filled, the joint nodes in the id and sid maps, and the geometry
// attached to its nodes. Returns false when the geometry is missing or the skin can't be created;
// unknown joints and bad influences are reported and left out.
bool KFbxColladaReader::BindSkin(xmlNode* skin) {
  const xmlNode* controller = skin ? skin->parent : nullptr;
  const auto found = mRegistry.find(KColladaGetSourceId(skin));
  if (found == mRegistry.end() || !found->second.object || !found->second.object->Is(KFbxGeometry::ClassId()))
    return false;
  auto* geometry = static_cast<KFbxGeometry*>(found->second.object);
  KFbxSkin* kitSkin = KFbxSkin::Create(mScene, "");
  if (!kitSkin) return false;
  KColladaSetObjectNameAndId(kitSkin, KColladaGetAttribute(controller, "name"), KColladaGetAttribute(controller, "id"));

  // Joints, resolved by id or sid; an unresolved joint keeps its position
  // empty so that later joints keep their indices.
  const xmlNode* joints = KColladaFindChild(skin, "joints");
  const xmlNode* jointSource = KColladaFindInputSource(joints, "JOINT", mSourceIndex);
  // An "IDREF_array" names the joints by id; otherwise the names are taken as sids.
  const bool byId = KColladaFindChild(jointSource, "IDREF_array") != nullptr;
  const KColladaSourceReader<KString> names(jointSource);
  std::vector<KFbxCluster*> clusters;
  const char* p = names.GetText();
  KString name;
  while (p && KColladaParseToken(p, name, &p)) {
    const auto& map = byId ? mNodeIds : mNodeSids;
    const auto node = map.find(name);
    KFbxCluster* cluster = nullptr;
    if (node == map.end()) {
      LogError(KString(byId ? "There is no joint element with ID " : "There is no joint element with SID ") +=
               KColladaQuoted(name));
    } else if ((cluster = KFbxCluster::Create(mScene, name.Text()))) {
      cluster->SetLinkMode(KFbxCluster::eNormalize);
      cluster->SetLink(node->second);
      kitSkin->AddCluster(cluster);
    }
    clusters.push_back(cluster);
  }

  // Influences: pairs (joint index, weight index); -1 is the bind shape.
  // Pairs naming a joint, weight or vertex past their arrays are dropped.
  const xmlNode* weights = KColladaFindChild(skin, "vertex_weights");
  int count = 0;
  KColladaGetIntAttribute(weights, "count", count);
  const KColladaSourceReader<double> weightSource(KColladaFindInputSource(weights, "WEIGHT", mSourceIndex));
  std::vector<double> weightValues(size_t(weightSource.GetBoundedCount()));
  // The list shrinks to the number of values that Read returns, so the range check on the weight
  // index covers just the weights really read.
  weightValues.resize(size_t(weightValues.empty()
                                 ? 0
                                 : weightSource.Read(weightValues.data(), int(weightValues.size()), 0, 1,
                                                     std::max(1, weightSource.GetStride()), 0, 1, 1, 0.0)));
  const std::vector<int> vcount =
      KColladaParseInts(KColladaElementText(KColladaFindChild(weights, "vcount")).GetText());
  const std::vector<int> v = KColladaParseInts(KColladaElementText(KColladaFindChild(weights, "v")).GetText());
  const int pointCount = geometry->GetControlPointsCount();
  size_t next = 0;
  long long bad = 0;
  // The position in the pair list runs on from vertex to vertex. Counts 2 1 with the list 0 1 1 2
  // 0 3 give vertex 0 joint 0 with weight 1 and joint 1 with weight 2, and vertex 1 joint 0 with
  // weight 3. The loops also end when the counts or the pairs run out.
  for (int i = 0; i < count && size_t(i) < vcount.size(); ++i)
    for (int n = 0; n < vcount[size_t(i)] && next + 1 < v.size(); ++n, next += 2) {
      const int joint = v[next], weight = v[next + 1];
      if (joint == -1) continue;
      if (joint < 0 || size_t(joint) >= clusters.size() || weight < 0 || size_t(weight) >= weightValues.size() ||
          i >= pointCount) {
        ++bad;
        continue;
      }
      // A joint without a cluster was reported when the names were resolved, so its influences are
      // passed over without being counted as bad.
      if (KFbxCluster* cluster = clusters[size_t(joint)])
        cluster->AddControlPointIndex(i, weightValues[size_t(weight)]);
    }
  if (bad > 0) {
    KString text;
    text += int(std::min<long long>(bad, 2147483647));
    text += " influence(s) of skin ";
    text += KColladaQuoted(KColladaGetAttribute(controller, "id"));
    text += " name joints, weights or vertices past their arrays and are dropped.";
    LogWarning(text);
  }
  geometry->AttachDeformer(kitSkin);

  // One bind pose per node carrying the geometry.
  const xmlNode* matrices = KColladaFindInputSource(joints, "INV_BIND_MATRIX", mSourceIndex);
  // Without bind matrices there is nothing to build a pose from. The skin stays attached with its
  // weights, and this counts as success.
  if (clusters.empty() || !matrices) return true;
  KFbxAffineMat44 bindShape;
  if (const xmlNode* element = KColladaFindChild(skin, "bind_shape_matrix"))
    KColladaGetContentMatrix(element, bindShape);
  const KColladaElementText matrixText(KColladaFindChild(matrices, "float_array"));
  KFbxAnimEvaluator* evaluator = mScene->GetEvaluator();
  for (int k = 0; k < geometry->GetNodeCount(); ++k) {
    KFbxNode* node = geometry->GetNode(k);
    KFbxPose* pose = node ? KFbxPose::Create(mScene, node->GetName()) : nullptr;
    if (!pose) continue;
    pose->SetIsBindPose(true);
    const KFbxAffineMat44 global = evaluator ? evaluator->GetNodeGlobalTransform(node, KTIME_INFINITE)
                                             : node->EvaluateGlobalTransform(KTIME_INFINITE);
    pose->Add(node, KFbxMat44(bindShape * global));
    // The matrix text is read from its start for each node, so every pose gets the same joint
    // matrices.
    const char* cursor = matrixText.GetText();
    KFbxAffineMat44 inverseBind;
    for (size_t position = 0; cursor && position < clusters.size(); ++position) {
      // The matrix is parsed before the cluster is looked at. An unresolved joint thus still uses
      // up its matrix, and the joints after it get their own. A list that ends early leaves the
      // remaining joints out of the pose.
      if (!KColladaParseMatrix(cursor, inverseBind, &cursor)) break;
      KFbxCluster* cluster = clusters[position];
      if (!cluster) continue;
      cluster->SetTransformMatrix(bindShape);
      // The document stores the inverse of the joint's bind transform, while the pose and the
      // cluster take the transform itself.
      const KFbxAffineMat44 link = inverseBind.Inverse();
      pose->Add(cluster->GetLink(), KFbxMat44(link));
      cluster->SetTransformLinkMatrix(link);
    }
    mScene->AddPose(pose);
  }
  return true;
}
