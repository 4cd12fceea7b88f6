// KFbx7Reader: mesh content (control points, polygons, subdivision settings)
// and the layer elements of geometries, read into the elements' lists first,
// then assigned to layers by the "Layer" fields.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxColor.h"

#include <cstring>

// ---- Mode parsers ------------------------------------------------------------------------

int KFbxParseMappingMode(const char* text) {
  // The result is the table position plus one, so "ByPolygon" at position 2 gives 3. The whole
  // text must match, which keeps "ByPolygon" apart from "ByPolygonVertex". Null and unknown texts
  // give 0. The entries must stay in this order, and the loop bound must follow the table's
  // length.
  static const char* const kModes[] = {"ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
  if (!text) return 0;
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(text, kModes[i]) == 0) return i + 1;
  return 0;
}

// Returns 2 for "IndexToDirect", 1 for "Index" and 0 for everything else, so "Direct", an unknown
// text and null cannot be told apart by callers. ReadElementList compares the result with these
// plain numbers when it decides whether to read an index array.
int KFbxParseReferenceMode(const char* text) {
  if (!text) return 0;
  if (std::strcmp(text, "Index") == 0) return 1;
  if (std::strcmp(text, "IndexToDirect") == 0) return 2;
  return 0;
}

// Returns the table position plus one, from 1 to 30. Null and unknown texts give 5, which is also
// what "Normal" gives at position 4, so an unrecognised mode acts as "Normal". Inserting an entry
// would shift the values of those after it.
int KFbxParseBlendMode(const char* text) {
  // Two of the texts end with a tab: files carry them that way.
  static const char* const kBlendModes[] = {
      "Add",         "Modulate",    "Modulate2",   "Over",     "Normal",     "Dissolve",    "Darken",       "Colorburn",
      "Linearburn",  "Darkercolor", "Lighten",     "Screen\t", "Colordodge", "Lineardodge", "Lightercolor", "Softlight",
      "Hardlight\t", "Vividlight",  "Linearlight", "Pinlight", "Hardmix",    "Difference",  "Exclusion",    "Subtract",
      "Divide",      "Hue",         "Saturation",  "Color",    "Luminosity", "MaxBlend"};
  if (!text) return 5;
  for (int i = 0; i < 30; ++i)
    if (std::strcmp(text, kBlendModes[i]) == 0) return i + 1;
  return 5;
}

// ---- Array readers -----------------------------------------------------------------------

namespace {

using KReaderLayerEl = KFbxLayerElement;

// T is the element type in the file, read is the field file's member function that yields an array
// of it, and code is the item type passed to SetAt with each value. Returns the number of values
// stored.
template <typename T, typename Reader>
int ReadTypedArrayInto(KFbxFieldFile& in, KFbxLayerElementArray& array, int code, Reader read) {
  int count = 0;
  const T* values = (in.*read)(count);
  // Returns before Resize, so a field without values leaves the target array as it was instead of
  // emptying it.
  if (!values || count <= 0) return 0;
  if (!array.Resize(count)) return 0;
  for (int i = 0; i < count; ++i) {
    T value = values[i];
    array.SetAt(i, &value, code);
  }
  return count;
}

// Groups of `width` doubles as vectors (x, y, z, 0), UVs or colours, by the
// array's own item type; a remainder short of a whole item is ignored.
int ReadDoubleItemsInto(KFbxFieldFile& in, KFbxLayerElementArray& array, int width) {
  int count = 0;
  const double* values = in.ReadDoubleArray(count);
  return KFbxFillLayerItems(array, values, count, width);
}

}  // namespace

int KFbx7ReaderImpl::ReadIntArrayInto(KFbxLayerElementArray& array) {
  // This and the three readers below pair an element type with its item code: 10 int, 9 bool, 11
  // float, 12 double. The pair must agree, since SetAt is given only an address and the code.
  return ReadTypedArrayInto<int32_t>(*file, array, 10, &KFbxFieldFile::ReadIntArray);
}
int KFbx7ReaderImpl::ReadBoolArrayInto(KFbxLayerElementArray& array) {
  return ReadTypedArrayInto<bool>(*file, array, 9, &KFbxFieldFile::ReadBoolArray);
}
int KFbx7ReaderImpl::ReadFloatArrayInto(KFbxLayerElementArray& array) {
  return ReadTypedArrayInto<float>(*file, array, 11, &KFbxFieldFile::ReadFloatArray);
}
int KFbx7ReaderImpl::ReadDoubleArrayInto(KFbxLayerElementArray& array) {
  return ReadTypedArrayInto<double>(*file, array, 12, &KFbxFieldFile::ReadDoubleArray);
}

// ---- Mesh --------------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadMesh(KFbxMesh* mesh) {
  // The version is read and dropped, since no later step depends on it.
  file->ReadIntField("GeometryVersion", 0);
  ReadMeshSmoothness(mesh);
  // Control points must be in place before the polygons are read: the mesh drops a polygon that
  // names a point it does not have, so in the opposite order a new mesh would lose its polygons.
  ReadMeshVertices(mesh);
  ReadPolygonVertexIndex(mesh);
  ReadMeshEdges(mesh);
  ReadLayers(mesh);
  ReadGeometryLinks(mesh);
  ReadGeometryShapes(mesh);
  // The results of the steps are not looked at, so the answer is true even when fields were
  // absent.
  return true;
}

bool KFbx7ReaderImpl::ReadMeshSmoothness(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  // "Smoothness" acts as the switch for the whole group: without it none of the subdivision fields
  // below is looked for, and the mesh keeps its current settings.
  if (!in.SelectField("Smoothness")) return true;
  mesh->SetSmoothness(in.ReadInt());
  in.LeaveField();
  using Setter = void (*)(KFbxMesh*, int);
  // Lambdas without captures convert to plain function pointers, which lets one loop serve setters
  // that take an int and setters that take a bool. For the latter any nonzero value counts as
  // true.
  static const struct {
    const char* name;
    Setter set;
  } kSubdivisionFields[] = {
      {"PreviewDivisionLevels", [](KFbxMesh* m, int v) { m->SetPreviewDivisionLevels(v); }},
      {"RenderDivisionLevels", [](KFbxMesh* m, int v) { m->SetRenderDivisionLevels(v); }},
      {"DisplaySubdivisions", [](KFbxMesh* m, int v) { m->SetDisplaySubdivisions(v != 0); }},
      {"BoundaryRule", [](KFbxMesh* m, int v) { m->SetBoundaryRule(v); }},
      {"PreserveBorders", [](KFbxMesh* m, int v) { m->SetPreserveBorders(v != 0); }},
      {"PreserveHardEdges", [](KFbxMesh* m, int v) { m->SetPreserveHardEdges(v != 0); }},
      {"PropagateEdgeHardness", [](KFbxMesh* m, int v) { m->SetPropagateEdgeHardness(v != 0); }},
  };
  for (const auto& field : kSubdivisionFields) {
    // An absent field is passed over, so the mesh keeps the value it has for that setting.
    if (!in.SelectField(field.name)) continue;
    field.set(mesh, in.ReadInt());
    in.LeaveField();
  }
  return true;
}

bool KFbx7ReaderImpl::ReadMeshVertices(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("Vertices")) return true;
  int count = 0;
  const double* values = in.ReadDoubleArray(count);
  // Three values make a point and a remainder is ignored: 10 values give 3 points and the last
  // value is unused. A field without an array gives 0 points, which resizes the mesh to none.
  const int points = values ? count / 3 : 0;
  mesh->ResizeControlPoints(points);
  // The second bound covers a mesh that ended up with fewer points than were asked for.
  for (int i = 0; i < points && i < mesh->ControlPointCount(); ++i) {
    const double* v = values + static_cast<size_t>(i) * 3;
    // The point is fetched before it is changed so that its fourth component, which the file does
    // not carry, keeps the mesh's own value.
    KFbxVector4 point = mesh->ReadControlPoint(i);
    point[0] = v[0];
    point[1] = v[1];
    point[2] = v[2];
    mesh->PutControlPoint(point, i);
  }
  in.LeaveField();
  return true;
}

// Edge values are corners, kept as read: the post-read steps and the
// writers check them against the polygons.
bool KFbx7ReaderImpl::ReadMeshEdges(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("Edges")) return true;
  int count = 0;
  const int32_t* values = in.ReadIntArray(count);
  if (values && count > 0) {
    // The edge list gets its full length first, because SetEdgeCorner then fills it by index.
    mesh->ResizeEdges(count);
    for (int i = 0; i < count; ++i)
      mesh->SetEdgeCorner(i, values[i]);
  }
  in.LeaveField();
  return true;
}

// The polygons are one flat list in which a negative value closes a polygon and holds its last
// corner as the bitwise complement. For example 0, 1, 2, -4, 4, 5, -7 gives the polygons (0, 1, 2,
// 3) and (4, 5, 6), since ~-4 is 3 and ~-7 is 6. The complement is used rather than a sign change
// because control point 0 has no negative form.
bool KFbx7ReaderImpl::ReadPolygonVertexIndex(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("PolygonVertexIndex")) return true;
  int count = 0;
  const int32_t* values = in.ReadIntArray(count);
  if (values && count > 0) {
    // The mesh drops a polygon naming a control point it does not have; the
    // rest is read.
    int expected = 0;
    // The first polygon is opened ahead of the loop; later ones are opened in the loop once their
    // predecessor is closed.
    mesh->BeginPolygon(-1, -1, -1, false);
    ++expected;
    for (int i = 0; i < count; ++i) {
      const int32_t v = values[i];
      if (v >= 0) {
        mesh->AddPolygon(v);
        continue;
      }
      mesh->AddPolygon(~v);
      mesh->FinishPolygon();
      // Nothing is opened after the last value, otherwise an empty polygon would be begun and
      // counted in expected.
      if (i + 1 < count) {
        mesh->BeginPolygon(-1, -1, -1, false);
        ++expected;
      }
    }
    // Compares the polygons begun here with the mesh's total, so the mesh must have had none
    // before this call. With 5 begun and 4 present, 1 was dropped.
    const int dropped = expected - mesh->GetPolygonCount();
    if (dropped > 0) {
      // The member adds up over all meshes of the reader, while the warning gives the number for
      // this mesh alone.
      droppedPolygons += dropped;
      reader->GetWarningTextObject() += KString("Mesh \"") + mesh->GetName() + "\": " + KString(dropped) +
                                        " polygon(s) naming a control point outside the mesh dropped\n";
    }
  }
  in.LeaveField();
  return true;
}

// ---- Layer elements ----------------------------------------------------------------------

namespace {

// Texture and UV element names of the channels (14 to 30), and the field
// names of the other element types by layer element type.
const char* ReaderElementFieldName(int type) {
  switch (type) {
    case KReaderLayerEl::eNormal: return "LayerElementNormal";
    case KReaderLayerEl::eBinormal: return "LayerElementBinormal";
    case KReaderLayerEl::eTangent: return "LayerElementTangent";
    case KReaderLayerEl::eMaterial: return "LayerElementMaterial";
    case KReaderLayerEl::ePolygonGroup: return "LayerElementPolygonGroup";
    case KReaderLayerEl::eVertexColor: return "LayerElementColor";
    case KReaderLayerEl::eSmoothing: return "LayerElementSmoothing";
    case KReaderLayerEl::eVertexCrease: return "LayerElementVertexCrease";
    case KReaderLayerEl::eEdgeCrease: return "LayerElementEdgeCrease";
    case KReaderLayerEl::eHole: return "LayerElementHole";
    case KReaderLayerEl::eUserData: return "LayerElementUserData";
    case KReaderLayerEl::eVisibility: return "LayerElementVisibility";
    default: return "";
  }
}

// The values of the current "UserData" field: plain values, else the typed
// array of the column's type (9 bool, 10 int, 11 float, 12 double).
void ReadUserDataValues(KFbxFieldFile& in, int type, bool plainValues, std::vector<double>& values) {
  if (plainValues) {
    in.ReadRemainingDoubles(values);
    return;
  }
  int count = 0;
  // count is captured by reference because each call below evaluates its argument first: the read
  // fills count, and only then does the loop run with it. A captured copy would still be 0.
  auto take = [&values, &count](const auto* array) {
    if (array)
      for (int k = 0; k < count; ++k)
        values.push_back(double(array[k]));
  };
  switch (type) {
    case 9: take(in.ReadBoolArray(count)); break;
    case 10: take(in.ReadIntArray(count)); break;
    case 11: take(in.ReadFloatArray(count)); break;
    default: take(in.ReadDoubleArray(count)); break;
  }
}

// Counterpart of ReadUserDataValues: values of all column types travel as doubles and are turned
// back here into the column's own type. A 32-bit integer or a float passes through a double
// without loss.
void SetUserDataValue(KFbxLayerElementArray& column, int index, double value) {
  switch (column.GetType()) {
    case 9: {
      const bool flag = value != 0.0;
      column.SetAt(index, &flag, 9);
      break;
    }
    case 10: {
      // A fraction from a plain value list is cut off towards zero, so 2.7 is stored as 2.
      const int32_t number = int32_t(value);
      column.SetAt(index, &number, 10);
      break;
    }
    case 11: {
      const float number = float(value);
      column.SetAt(index, &number, 11);
      break;
    }
    default: column.SetAt(index, &value, 12); break;
  }
}

}  // namespace

void KFbx7ReaderImpl::ReadUserDataElements(KFbxLayerContainer* geometry, std::vector<KFbxLayerElement*>& list,
                                           bool plainValues) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("LayerElementUserData")) {
    // The number that follows the field name is read and dropped. Layer entries later find an
    // element by its position in list.
    in.ReadInt();
    if (in.EnterBlock()) {
      const int id = in.ReadIntField("UserDataId", 0);
      // The columns' names and types first: they make the element, which
      // holds bool, int, float and double columns only.
      const int columns = in.GetInstanceCountOf("UserDataArray");
      std::vector<KFbxDataType> types;
      std::vector<KString> names;
      bool supported = true;
      // One type and one name are stored per column even when its block does not open, so both
      // arrays have the length that is passed to Create.
      for (int i = 0; i < columns; ++i) {
        KString columnName, typeName;
        if (in.SelectFieldInstance("UserDataArray", i) && in.EnterBlock()) {
          columnName = in.ReadStringField("UserDataName", "");
          typeName = in.ReadStringField("UserDataType", "");
          in.LeaveBlock();
        }
        in.LeaveField();
        // A data type name ("Integer"), else a file type name ("int").
        KFbxDataType type = KFbxFindDataType(typeName.Text());
        if (!type.IsValid()) type = KFbxDataType::FindByFileName(typeName.Text());
        const int code = type.IsValid() ? type.GetType() : 0;
        // One column with a type code outside 9 to 12 is enough to rule out the whole element, not
        // just that column.
        supported = supported && code >= 9 && code <= 12;
        types.push_back(type);
        names.push_back(columnName);
      }
      // These pointers lead into the strings held by names. They are collected only once names is
      // complete, because its growth could leave earlier pointers dangling, and names must stay
      // unchanged until Create has run.
      std::vector<const char*> nameTexts;
      for (const KString& text : names)
        nameTexts.push_back(text.Text());
      KFbxLayerElementUserData* element =
          supported ? KFbxLayerElementUserData::Create(geometry, "", id, columns, types.data(), nameTexts.data())
                    : nullptr;
      if (element) {
        const int version = in.ReadIntField("Version", 0);
        if (version > 100) {
          // FBX 6 names carry a class prefix.
          const KString name = in.ReadStringField("Name", "");
          // With plain values the text up to the first "::" is cut, so
          // "LayerElementUserData::Grid" becomes "Grid". A name without the separator is taken
          // whole.
          const char* separator = plainValues ? std::strstr(name.Text(), "::") : nullptr;
          element->SetName(separator ? separator + 2 : name.Text());
        }
        element->SetMappingMode(KFbxParseMappingMode(in.ReadStringField("MappingInformationType", "").Text()));
        const int reference = KFbxParseReferenceMode(in.ReadStringField("ReferenceInformationType", "").Text());
        element->SetReferenceMode(reference);
        // Every column takes the length of the last one read.
        in.RewindScope();
        // Second pass over the same column fields, now for the values. types from the first pass
        // selects which array to read from the file, and the column's own type selects how each
        // value is stored.
        for (int i = 0; i < columns; ++i) {
          if (!in.SelectFieldInstance("UserDataArray", i)) continue;
          if (in.EnterBlock()) {
            std::vector<double> values;
            if (in.SelectField("UserData")) {
              ReadUserDataValues(in, types[i].GetType(), plainValues, values);
              in.LeaveField();
            }
            // ResizeColumns acts on the whole element, not on column i alone, and has to come
            // before the values are set by index.
            element->ResizeColumns(int(values.size()));
            if (KFbxLayerElementArray* column = element->GetColumn(i))
              for (size_t k = 0; k < values.size(); ++k)
                SetUserDataValue(*column, int(k), values[k]);
            in.LeaveBlock();
          }
          in.LeaveField();
        }
        // The index array is read only for "IndexToDirect"; with any other reference text the
        // field is left alone.
        if (reference == KReaderLayerEl::eIndexToDirect && in.SelectField("UserDataIndex")) {
          if (plainValues) {
            std::vector<int32_t> values;
            in.ReadRemainingInts(values);
            KFbxLayerElementArray& index = element->GetIndexArray();
            if (!values.empty() && index.Resize(int(values.size())))
              for (size_t k = 0; k < values.size(); ++k)
                index.SetAt(int(k), &values[k], 10);
          } else {
            ReadIntArrayInto(element->GetIndexArray());
          }
          in.LeaveField();
        }
        list.push_back(element);
      }
      // The block is left on this path also when no element could be made, so the loop can go on
      // with the next field.
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

void KFbx7ReaderImpl::ReadElementList(KFbxLayerContainer* geometry, int type, bool uv,
                                      std::vector<KFbxLayerElement*>& list) {
  // User data has named, typed columns instead of one direct array, so it takes its own path.
  if (type == KReaderLayerEl::eUserData) return ReadUserDataElements(geometry, list);
  KFbxFieldFile& in = *file;
  // A channel has two field names, one for its texture elements and one for its UV elements, and
  // uv picks between them. Other types have a single name.
  const char* fieldName = KFbxLayer::IsChannel(type)
                              ? (uv ? KFbxLayer::UVElementName(type) : KFbxLayer::TextureElementName(type))
                              : ReaderElementFieldName(type);
  // Crease and hole elements ignore "Version" and always take "Name", and
  // do not apply their reference text.
  const bool creaseOrHole =
      type == KReaderLayerEl::eEdgeCrease || type == KReaderLayerEl::eVertexCrease || type == KReaderLayerEl::eHole;
  while (in.SelectField(fieldName)) {
    KFbxLayerElement* element = KFbxCreateLayerElement(geometry, type, uv);
    in.ReadInt();
    if (element && in.EnterBlock()) {
      const int version = in.ReadIntField("Version", 0);
      const bool smoothing = type == KReaderLayerEl::eSmoothing;
      // Versions are whole numbers, so both tests accept a name from 101 on; at 100 the element
      // keeps the name it was created with.
      const bool readName = creaseOrHole || (smoothing ? version >= 101 : version > 100);
      if (readName) element->SetName(in.ReadStringField("Name", "").Text());
      element->SetMappingMode(KFbxParseMappingMode(in.ReadStringField("MappingInformationType", "").Text()));
      const int reference = KFbxParseReferenceMode(in.ReadStringField("ReferenceInformationType", "").Text());
      // Smoothing elements, like crease and hole elements, keep the reference mode they were
      // created with. The parsed value is still held in reference for the index and texture reads
      // below.
      if (!creaseOrHole && !smoothing) element->SetReferenceMode(reference);
      KFbxLayerElementArray& direct = element->GetDirectArray();
      KFbxLayerElementArray& index = element->GetIndexArray();
      // An index array is read for "IndexToDirect" (2), and for "Index" (1) only when the caller
      // passes indexAlso. Normals, tangents and binormals pass true; UVs and colours pass false.
      auto readIndex = [&](const char* name, bool indexAlso) {
        if (!(reference == 2 || (indexAlso && reference == 1))) return;
        if (!in.SelectField(name)) return;
        ReadIntArrayInto(index);
        in.LeaveField();
      };
      // width is the number of doubles per item, so 9 values under "Normals" with width 3 make 3
      // items.
      auto readDirect = [&](const char* name, int width) {
        if (!in.SelectField(name)) return;
        ReadDoubleItemsInto(in, direct, width);
        in.LeaveField();
      };
      // The caller names the reader function and the target array: materials, polygon groups and
      // texture ids go to the index array, the other types read this way to the direct array.
      auto readField = [&](const char* name, int (KFbx7ReaderImpl::*read)(KFbxLayerElementArray&),
                           KFbxLayerElementArray& array) {
        if (!in.SelectField(name)) return;
        (this->*read)(array);
        in.LeaveField();
      };
      if (KFbxLayer::IsChannel(type) && uv) {
        readDirect("UV", 2);
        readIndex("UVIndex", false);
      } else if (KFbxLayer::IsChannel(type)) {
        auto* texture = static_cast<KFbxLayerElementTexture*>(element);
        texture->SetBlendMode(KFbxParseBlendMode(in.ReadStringField("BlendMode", "").Text()));
        double alpha = in.ReadDoubleField("TextureAlpha", 0.0);
        // Alpha is held within 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. A missing field gives
        // 0, not full opacity.
        texture->SetAlpha(alpha > 1.0 ? 1.0 : (alpha < 0.0 ? 0.0 : alpha));
        // The ids are looked up only for "Index" or "IndexToDirect"; any other reference text
        // leaves the index array as created.
        if (reference != 0) readField("TextureId", &KFbx7ReaderImpl::ReadIntArrayInto, index);
      } else {
        switch (type) {
          case KReaderLayerEl::eMaterial: readField("Materials", &KFbx7ReaderImpl::ReadIntArrayInto, index); break;
          case KReaderLayerEl::eNormal:
            readDirect("Normals", 3);
            readIndex("NormalsIndex", true);
            break;
          case KReaderLayerEl::eTangent:
            readDirect("Tangents", 3);
            readIndex("TangentsIndex", true);
            break;
          case KReaderLayerEl::eBinormal:
            readDirect("Binormals", 3);
            readIndex("BinormalsIndex", true);
            break;
          case KReaderLayerEl::eVertexColor:
            readDirect("Colors", 4);
            readIndex("ColorIndex", false);
            break;
          case KReaderLayerEl::ePolygonGroup:
            readField("PolygonGroup", &KFbx7ReaderImpl::ReadIntArrayInto, index);
            break;
          case KReaderLayerEl::eSmoothing:
            // From version 102 smoothing is an integer array and can be stored as read. Before
            // that it is a bool array, and each flag is widened to the integer 1 or 0 so that both
            // forms end up in the direct array as int items, code 10.
            if (version >= 102) {
              readField("Smoothing", &KFbx7ReaderImpl::ReadIntArrayInto, direct);
            } else if (in.SelectField("Smoothing")) {
              int count = 0;
              const bool* values = in.ReadBoolArray(count);
              if (values && count > 0 && direct.Resize(count))
                for (int i = 0; i < count; ++i) {
                  const int32_t value = values[i] ? 1 : 0;
                  direct.SetAt(i, &value, 10);
                }
              in.LeaveField();
            }
            break;
          case KReaderLayerEl::eVisibility: readField("Visibility", &KFbx7ReaderImpl::ReadBoolArrayInto, direct); break;
          case KReaderLayerEl::eEdgeCrease:
            readField("EdgeCrease", &KFbx7ReaderImpl::ReadDoubleArrayInto, direct);
            break;
          case KReaderLayerEl::eVertexCrease:
            readField("VertexCrease", &KFbx7ReaderImpl::ReadDoubleArrayInto, direct);
            break;
          case KReaderLayerEl::eHole: readField("Hole", &KFbx7ReaderImpl::ReadBoolArrayInto, direct); break;
          default: break;
        }
      }
      in.LeaveBlock();
    }
    in.LeaveField();
    // An element is listed even when its block did not open. This keeps list positions in step
    // with the fields: if the second of three fields has no block, "TypedIndex" 2 still finds the
    // third element.
    if (element) list.push_back(element);
  }
}

bool KFbx7ReaderImpl::ReadLayers(KFbxLayerContainer* geometry) {
  KFbxFieldFile& in = *file;
  // Index = layer element type; channels have a texture list and a UV list.
  std::vector<KFbxLayerElement*> lists[KReaderLayerEl::eTypeCount];
  // Both sets of lists hold bare pointers, so their end at the close of this method frees no
  // element.
  std::vector<KFbxLayerElement*> uvLists[KReaderLayerEl::eTypeCount];
  // Channel types are absent here because each needs two reads, one for textures and one for UVs,
  // which the next loop makes. All lists must be filled before the "Layer" fields are handled, as
  // those refer to elements by position.
  static const int kOrder[] = {
      KReaderLayerEl::eMaterial,     KReaderLayerEl::eNormal,      KReaderLayerEl::eBinormal,
      KReaderLayerEl::eTangent,      KReaderLayerEl::eVertexColor, KReaderLayerEl::ePolygonGroup,
      KReaderLayerEl::eSmoothing,    KReaderLayerEl::eVisibility,  KReaderLayerEl::eEdgeCrease,
      KReaderLayerEl::eVertexCrease, KReaderLayerEl::eHole,        KReaderLayerEl::eUserData};
  for (int type : kOrder)
    ReadElementList(geometry, type, false, lists[type]);
  for (int channel = KReaderLayerEl::kFirstChannel; channel <= KReaderLayerEl::kLastChannel; ++channel) {
    ReadElementList(geometry, channel, false, lists[channel]);
    ReadElementList(geometry, channel, true, uvLists[channel]);
  }

  // Counted before the loop because it limits how many layers an index can bring into being. With
  // 2 fields, indices 0 and 1 may create layers, while index 5 can only use a layer the geometry
  // already has.
  const int layerFields = in.GetInstanceCountOf("Layer");
  while (in.SelectField("Layer")) {
    const int layerIndex = in.ReadInt();
    if (in.EnterBlock()) {
      while (in.SelectField("LayerElement")) {
        if (in.EnterBlock()) {
          // Missing layers are created up to the index while it stays below
          // the number of "Layer" fields; an entry beyond that is skipped.
          if (layerIndex >= 0 && layerIndex < layerFields)
            while (geometry->GetLayerCount() <= layerIndex)
              if (geometry->CreateLayer() < 0) break;
          // A negative index gives no layer. The entry's fields are still read in that case, and
          // only the assignment is left out.
          KFbxLayer* layer = layerIndex >= 0 ? geometry->GetLayer(layerIndex) : nullptr;
          const KString typeName = in.ReadStringField("Type", "");
          // An entry without "TypedIndex" means the first element of its type.
          const int typedIndex = in.ReadIntField("TypedIndex", 0);
          if (layer) AssignLayerEntry(geometry, layer, typeName.Text(), typedIndex, lists, uvLists);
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

void KFbx7ReaderImpl::AssignLayerEntry(KFbxLayerContainer* geometry, KFbxLayer* layer, const char* typeName,
                                       int typedIndex, const std::vector<KFbxLayerElement*>* lists,
                                       const std::vector<KFbxLayerElement*>* uvLists) {
  int type = -1;
  bool uv = false;
  // The search starts at type 1 and stops at the first match. Names are compared exactly with
  // those used to read the elements, so both places must use the same name functions. Types that
  // have no field name cannot match.
  for (int t = 1; t < KReaderLayerEl::eTypeCount && type < 0; ++t) {
    if (KFbxLayer::IsChannel(t)) {
      if (std::strcmp(typeName, KFbxLayer::TextureElementName(t)) == 0)
        type = t;
      else if (std::strcmp(typeName, KFbxLayer::UVElementName(t)) == 0)
        type = t, uv = true;
    } else if (std::strcmp(typeName, ReaderElementFieldName(t)) == 0 && *ReaderElementFieldName(t)) {
      type = t;
    }
  }
  // An entry with an unknown type name is ignored without a warning.
  if (type < 0) return;
  const std::vector<KFbxLayerElement*>& list = uv ? uvLists[type] : lists[type];
  // A negative index or one past the end of the list gives null here instead of reading outside
  // the list.
  KFbxLayerElement* element =
      typedIndex >= 0 && static_cast<size_t>(typedIndex) < list.size() ? list[typedIndex] : nullptr;
  // Null at index 0 means that no element of this type was read. Materials and textures then get a
  // new element that applies one value to the whole geometry; UVs, other types and higher indices
  // do not. A "LayerElementMaterial" entry with index 0 in a geometry without such a field
  // therefore still puts a material element on the layer.
  if (!element && typedIndex == 0 && !uv && (type == KReaderLayerEl::eMaterial || KFbxLayer::IsChannel(type))) {
    element = KFbxCreateLayerElement(geometry, type, false);
    if (element) {
      element->SetMappingMode(KReaderLayerEl::eAllSame);
      element->SetReferenceMode(KReaderLayerEl::eDirect);
    }
  }
  if (!element) return;
  // The casts below rely on the texture and UV lists being kept apart: an element comes from the
  // list that was filled with the same type and uv flag, or was just created with them.
  if (KFbxLayer::IsChannel(type)) {
    if (uv)
      layer->SetUVs(static_cast<KFbxLayerElementUV*>(element), type);
    else
      layer->SetTextures(type, static_cast<KFbxLayerElementTexture*>(element));
  } else {
    layer->PutElement(element, type, false);
  }
}
