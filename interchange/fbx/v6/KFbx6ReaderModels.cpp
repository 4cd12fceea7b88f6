// The FBX 6 reader's models with their node attributes (the attribute fields
// share the model block), meshes with their layer elements (plain value
// lists), materials, file textures, layered textures and videos.

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

using KFbx6Element = KFbxLayerElement;

// The values of the current field as doubles (missing values 0).
std::vector<double> ReadFbx6Doubles(KFbxFieldFile& in) {
  std::vector<double> values;
  in.ReadRemainingDoubles(values);
  return values;
}

std::vector<int32_t> ReadFbx6Ints(KFbxFieldFile& in) {
  std::vector<int32_t> values;
  in.ReadRemainingInts(values);
  return values;
}

void FillFbx6IntArray(KFbxLayerElementArray& array, const std::vector<int32_t>& values) {
  // An empty list returns before Resize, so the array is left as it was; a refused resize likewise
  // writes nothing.
  if (values.empty() || !array.Resize(int(values.size()))) return;
  for (size_t i = 0; i < values.size(); ++i) {
    int32_t value = values[i];
    array.SetAt(int(i), &value, 10);
  }
}

// Groups of width doubles as UVs (2), vectors (3) or colours (4); a remainder
// short of a whole item is dropped.
void FillFbx6Items(KFbxLayerElementArray& array, const std::vector<double>& values, int width) {
  // With width 3, seven values fill two items and the seventh is ignored.
  KFbxFillLayerItems(array, values.data(), int(values.size()), width);
}

// One row tells ReadLayerElements how to read one kind of element. Its type also indexes the list
// the finished elements are collected in, so it must stay below eTypeCount.
struct Fbx6ElementField {
  int type;
  const char* field;
  const char* direct;  // direct array field, null: none
  int width;           // values per direct item; 0: one int, -1: one double, -2: one bool
  const char* index;   // index array field, null: none
  // The reference mode read from the file is compared with 0 (direct) and 2 (IndexToDirect). For
  // mode 1, rule 0 therefore reads the index array and rule 2 does not.
  int indexRule;       // 0 when not direct, 1 always, 2 only for IndexToDirect
};

// Rows are read in this order. Textures and UVs are absent because their field names depend on the
// channel, so they have their own loop. The user data row carries no array names, since its
// reading is handed over whole to the FBX 7 reader.
const Fbx6ElementField kFbx6ElementFields[] = {
    {KFbx6Element::eMaterial, "LayerElementMaterial", nullptr, 0, "Materials", 1},
    {KFbx6Element::eNormal, "LayerElementNormal", "Normals", 3, "NormalsIndex", 0},
    {KFbx6Element::eBinormal, "LayerElementBinormal", "Binormals", 3, "BinormalsIndex", 0},
    {KFbx6Element::eTangent, "LayerElementTangent", "Tangents", 3, "TangentsIndex", 0},
    {KFbx6Element::eVertexColor, "LayerElementColor", "Colors", 4, "ColorIndex", 2},
    {KFbx6Element::ePolygonGroup, "LayerElementPolygonGroup", nullptr, 0, "PolygonGroup", 1},
    {KFbx6Element::eSmoothing, "LayerElementSmoothing", "Smoothing", 0, nullptr, 0},
    {KFbx6Element::eUserData, "LayerElementUserData", nullptr, 0, nullptr, 0},
    {KFbx6Element::eVisibility, "LayerElementVisibility", "Visibility", -2, nullptr, 0},
    {KFbx6Element::eEdgeCrease, "LayerElementEdgeCrease", "EdgeCrease", -1, nullptr, 0},
    {KFbx6Element::eVertexCrease, "LayerElementVertexCrease", "VertexCrease", -1, nullptr, 0},
    {KFbx6Element::eHole, "LayerElementHole", "Hole", -2, nullptr, 0},
};

}  // namespace

// ---- Models ----------------------------------------------------------------------------

KFbxObject* KFbx6ReaderImpl::CreateNodeAttribute(const KString& subType, const char* name, KFbxObject* source) {
  const char* className = nullptr;
  const char* runtimeClass = nullptr;
  // An unknown sub-type gives null before anything is created. The callers rely on that: ReadModel
  // leaves the node without an attribute, and ReadObject tries a class resolved by type instead.
  if (!KFbxFindAttributeClass(subType, 6, className, runtimeClass)) return nullptr;
  KFbxObject* attribute = CreateTypedObject(source, KFbxKitManager::FindClass(className), name, runtimeClass);
  // The fields are read at once from wherever the file stands, so the caller must already be
  // inside the block that holds them: the model's block, or that of a separate attribute object.
  if (attribute) ReadAttributeFields(attribute, subType);
  return attribute;
}

void KFbx6ReaderImpl::ReadAttributeFields(KFbxObject* attribute, const KString& subType) {
  // Fetching the helper also points it at the current file and settings, which the last branch
  // depends on.
  KFbx7ReaderImpl& fields = LegacyFields();
  if (attribute->Is(KFbxMesh::ClassId())) {
    ReadMesh(static_cast<KFbxMesh*>(attribute));
  } else if (attribute->Is(KFbxNurb::ClassId()) || attribute->Is(KFbxPatch::ClassId())) {
    ReadSurfaceObject6(attribute);
  } else if (attribute->Is(KFbxCameraSwitcher::ClassId())) {
    auto* switcher = static_cast<KFbxCameraSwitcher*>(attribute);
    switcher->SetDefaultCameraIndex(file->ReadIntField("CameraId", 0));
    // Names the switcher already holds are removed first, so that it ends with just the names in
    // the file; if the field is absent the list stays empty.
    switcher->ClearCameraNames();
    if (file->SelectField("CameraIndexName")) {
      for (int i = 0, count = file->GetFieldValueCount(); i < count; ++i)
        switcher->AddCameraName(file->ReadString().Text());
      file->LeaveField();
    }
  } else {
    fields.ReadAttributeLegacyFields(attribute, subType);
    // The vectors are captured here, straight after the camera's own fields are read, because
    // ReadModel later copies the node's properties over the camera and needs these values to
    // compare with. Each plain camera read overwrites the three members, so they describe only the
    // latest one. Stereo cameras leave them alone.
    if (attribute->Is(KFbxCamera::ClassId()) && !attribute->Is(KFbxCameraStereo::ClassId())) {
      KFbxCamera* camera = static_cast<KFbxCamera*>(attribute);
      camera->Position.GetValue(producerPosition, 14);
      camera->UpVector.GetValue(producerUp, 14);
      camera->InterestPosition.GetValue(producerInterest, 14);
    }
  }
}

bool KFbx6ReaderImpl::ReadModel(KFbxNode* node, const KString& subType, const KFbxReferenceList& references) {
  KFbxFieldFile& in = *file;
  KFbxReadModelHead(in, node);

  // The attribute: shared by name with an earlier object, else made here,
  // from the object the reference table names when there is one.
  bool attributeRecords = true;
  // Both names are read before the attribute is chosen, because the combination decides. A name
  // alone may share an attribute that is already mapped; a name with a reference makes a new one
  // from the referenced source; anything else makes a new one without a source.
  const KString referenceName = in.ReadStringField("NodeAttributeRefTo", "");
  const KString attributeName = in.ReadStringField("NodeAttributeName", "");
  KFbxObject* shared = nullptr;
  if (!attributeName.IsEmpty() && referenceName.IsEmpty()) shared = FindMapped(attributeName);
  if (shared) {
    // The flag passed to ReadObjectProperties stays true only when this model made its attribute
    // itself.
    attributeRecords = false;
    // A mapped object that is not a node attribute leaves the node without one; no replacement is
    // made.
    if (shared->Is(KFbxNodeAttribute::ClassId())) node->SetNodeAttribute(static_cast<KFbxNodeAttribute*>(shared));
  } else {
    KFbxObject* source =
        attributeName.IsEmpty() || referenceName.IsEmpty() ? nullptr : FindReference(references, referenceName);
    // The prefix up to the first "::" is cut from the object's name: "NodeAttribute::Cube" becomes
    // "Cube", and "A::B::C" becomes "B::C". The map below still uses the full text as its key.
    const char* separator = std::strstr(attributeName.Text(), "::");
    const KString name = separator ? KString(separator + 2) : attributeName;
    KFbxObject* attribute = CreateNodeAttribute(subType, name.Text(), source);
    if (attribute && attribute->Is(KFbxNodeAttribute::ClassId())) {
      node->SetNodeAttribute(static_cast<KFbxNodeAttribute*>(attribute));
      // Entered under the full name, so that a later model giving the same NodeAttributeName and
      // no reference finds this attribute through FindMapped and shares it.
      if (!attributeName.IsEmpty()) MapObject(attributeName, attribute);
    } else {
      attributeRecords = false;
    }
  }
  ReadObjectProperties(node, attributeRecords);
  // Pivots and limits are derived from the node's properties, so this has to follow the property
  // read above.
  node->UpdatePivotsAndLimitsFromProperties();
  node->SetMultiLayer(in.ReadIntField("MultiLayer", 1) != 0);
  node->SetMultiTake(in.ReadIntField("MultiTake", 0));
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  // A node without an attribute is a valid model; everything after this point concerns the
  // attribute alone.
  if (!attribute) return true;
  // The attribute takes the node's values of its own properties.
  node->RootProperty().GetRef().BeginNameIndex();
  for (KFbxProperty p = attribute->GetFirstProperty(); p.IsValid(); p = attribute->GetNextProperty(p)) {
    // The lookup asks for both the full hierarchical name and the data type, so a node property
    // with the same name but another type is not copied, and the attribute keeps its own value.
    KFbxProperty mine = node->FindPropertyOfType(p.GetHierarchicalName().Text(), p.GetDataType());
    if (mine.IsValid()) p.CopyValue(mine);
  }
  // Closes the name index opened before the loop. The loop has no early exit, and one added there
  // would have to close the index as well.
  node->RootProperty().GetRef().EndNameIndex();
  if (in.IsBinary() && attribute->Is(KFbxCameraStereo::ClassId()))
    ReadCameraStereoPrecompFile(static_cast<KFbxCameraStereo*>(attribute));
  // Producer cameras keep the vectors of their own fields.
  static const char* const kProducers[] = {"Producer Perspective", "Producer Top",  "Producer Front", "Producer Back",
                                           "Producer Right",       "Producer Left", "Producer Bottom"};
  bool producer = false;
  // The names must match exactly, including case.
  for (const char* name : kProducers)
    producer = producer || std::strcmp(node->GetName(), name) == 0;
  if (producer && attribute->Is(KFbxCamera::ClassId())) {
    KFbxCamera* camera = static_cast<KFbxCamera*>(attribute);
    // The property copy above may have replaced the position read from the camera's own fields. If
    // the field gave (0, 300, 0) and the copied property gives (0, 0, 0), the second axis differs
    // by 300, which is over the tolerance, so the field's values go back. Only the position is
    // compared; the up vector and the interest are restored along with it.
    double position[3] = {};
    camera->Position.GetValue(position, 14);
    bool moved = false;
    for (int i = 0; i < 3; ++i)
      moved = moved || std::fabs(position[i] - producerPosition[i]) > 0.000001;
    if (moved) {
      camera->Position.SetValue(producerPosition, 14);
      camera->UpVector.SetValue(producerUp, 14);
      camera->InterestPosition.SetValue(producerInterest, 14);
    }
  }
  return true;
}

// ---- Meshes and layer elements ----------------------------------------------------------

bool KFbx6ReaderImpl::ReadMesh(KFbxMesh* mesh) {
  KFbxFieldFile& in = *file;
  // The value is not used; the read leaves the mesh as it is.
  in.ReadIntField("GeometryVersion", 0);
  // Smoothness acts as the gate for the whole group: without it the subdivision fields below are
  // not looked up, and the mesh keeps its present values.
  if (in.SelectField("Smoothness")) {
    mesh->SetSmoothness(in.ReadInt());
    in.LeaveField();
    // The comma keeps LeaveField under the same condition as the setter. Split into two statements
    // without braces, it would also run when the field was not selected.
    if (in.SelectField("PreviewDivisionLevels")) mesh->SetPreviewDivisionLevels(in.ReadInt()), in.LeaveField();
    if (in.SelectField("RenderDivisionLevels")) mesh->SetRenderDivisionLevels(in.ReadInt()), in.LeaveField();
    if (in.SelectField("DisplaySubdivisions")) mesh->SetDisplaySubdivisions(in.ReadInt() != 0), in.LeaveField();
    if (in.SelectField("BoundaryRule")) mesh->SetBoundaryRule(in.ReadInt()), in.LeaveField();
    if (in.SelectField("PreserveBorders")) mesh->SetPreserveBorders(in.ReadInt() != 0), in.LeaveField();
    if (in.SelectField("PreserveHardEdges")) mesh->SetPreserveHardEdges(in.ReadInt() != 0), in.LeaveField();
    if (in.SelectField("PropagateEdgeHardness")) mesh->SetPropagateEdgeHardness(in.ReadInt() != 0), in.LeaveField();
  }
  // Control points have to exist before the polygons are added, since the mesh checks polygon
  // corners against them.
  if (in.SelectField("Vertices")) {
    const std::vector<double> values = ReadFbx6Doubles(in);
    in.LeaveField();
    // Integer division ignores an incomplete last point, so eight values make two points. The loop
    // is also bounded by the mesh's own count, in case the resize yields fewer points than asked
    // for.
    const int points = int(values.size() / 3);
    mesh->ResizeControlPoints(points);
    for (int i = 0; i < points && i < mesh->ControlPointCount(); ++i)
      mesh->PutControlPoint(
          KFbxVector4(values[size_t(i) * 3], values[size_t(i) * 3 + 1], values[size_t(i) * 3 + 2], 0.0), i);
  }
  if (in.SelectField("PolygonVertexIndex")) {
    // A polygon's last corner is stored as its bitwise complement, which marks the end without a
    // separate count. The list 0, 1, 2, -4 is a quad, because ~(-4) is 3. Complement rather than
    // negation lets control point 0 close a polygon too: it is stored as -1.
    const std::vector<int32_t> values = ReadFbx6Ints(in);
    in.LeaveField();
    if (!values.empty()) {
      // The mesh drops a polygon naming a control point it does not have.
      int begun = 1;
      mesh->BeginPolygon(-1, -1, -1, false);
      for (size_t i = 0; i < values.size(); ++i) {
        const int32_t v = values[i];
        mesh->AddPolygon(v >= 0 ? v : ~v);
        if (v >= 0) continue;
        mesh->FinishPolygon();
        // The next polygon is opened only if more values follow, so the final end marker does not
        // leave an empty polygon open or add one to the count.
        if (i + 1 < values.size()) {
          mesh->BeginPolygon(-1, -1, -1, false);
          ++begun;
        }
      }
      // Each polygon begun but absent from the mesh was refused. With three begun and two in the
      // mesh, the warning reports one. The reader may be null, in which case nothing is reported.
      const int dropped = begun - mesh->GetPolygonCount();
      if (dropped > 0 && reader)
        reader->GetWarningTextObject() += KString("Mesh \"") + mesh->GetName() + "\": " + KString(dropped) +
                                          " polygon(s) naming a control point outside the mesh dropped\n";
    }
  }
  if (in.SelectField("Edges")) {
    const std::vector<int32_t> values = ReadFbx6Ints(in);
    in.LeaveField();
    mesh->ResizeEdges(int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
      mesh->SetEdgeCorner(int(i), values[i]);
  }
  ReadLayerElements(mesh);
  ReadGeometryRigging(mesh);
  return true;
}

// Works in two stages. Elements are first created and collected in lists by type, in file order;
// the "Layer" blocks then place them, each entry giving a type and an index that go to
// AssignLayerEntry with the lists. The lists must therefore be complete before the first layer is
// read.
bool KFbx6ReaderImpl::ReadLayerElements(KFbxLayerContainer* geometry) {
  KFbxFieldFile& in = *file;
  std::vector<KFbxLayerElement*> lists[KFbx6Element::eTypeCount];
  // Textures and UVs of a channel share the same type number, so the UVs need lists of their own.
  std::vector<KFbxLayerElement*> uvLists[KFbx6Element::eTypeCount];
  // Reads the fields common to the element blocks, and must run inside the element's block. It
  // returns the version, which smoothing needs, and hands the reference mode back through its last
  // parameter instead of setting it, because some kinds do not take it.
  auto readHeader = [&](KFbxLayerElement* element, bool nameAlways, int& reference) {
    const int version = in.ReadIntField("Version", 0);
    // Creases and holes take the name at any version, other kinds only above 100. A normal element
    // of version 100 or without a version field is left unnamed here; one of version 101 gets its
    // name.
    if (nameAlways || version > 100) {
      const KString name = in.ReadStringField("Name", "");
      const char* separator = std::strstr(name.Text(), "::");
      element->SetName(separator ? separator + 2 : name.Text());
    }
    element->SetMappingMode(KFbxParseMappingMode(in.ReadStringField("MappingInformationType", "").Text()));
    reference = KFbxParseReferenceMode(in.ReadStringField("ReferenceInformationType", "").Text());
    return version;
  };
  for (const Fbx6ElementField& kind : kFbx6ElementFields) {
    // The true list for user data is filled by the FBX 7 reader, so the generic field loop below
    // is skipped for this row.
    if (kind.type == KFbx6Element::eUserData) {
      LegacyFields().ReadUserDataElements(geometry, lists[kind.type], true);
      continue;
    }
    const bool creaseOrHole = kind.type == KFbx6Element::eEdgeCrease || kind.type == KFbx6Element::eVertexCrease ||
                              kind.type == KFbx6Element::eHole;
    const bool smoothing = kind.type == KFbx6Element::eSmoothing;
    // SelectField is repeated until it finds no further field of this name, so a mesh may have
    // several elements of one kind. LeaveField at the end of the body closes each one, whether or
    // not its block could be entered.
    while (in.SelectField(kind.field)) {
      KFbxLayerElement* element = KFbxCreateLayerElement(geometry, kind.type, false);
      if (element && in.EnterBlock()) {
        int reference = 0;
        const int version = readHeader(element, creaseOrHole, reference);
        // Creases, holes and smoothing keep the reference mode they were created with.
        if (!creaseOrHole && !smoothing) element->SetReferenceMode(reference);
        if (kind.direct && in.SelectField(kind.direct)) {
          KFbxLayerElementArray& direct = element->GetDirectArray();
          if (kind.width > 0) {
            FillFbx6Items(direct, ReadFbx6Doubles(in), kind.width);
          } else {
            // Creases are doubles; smoothing, visibility and holes ints.
            const std::vector<double> reals = kind.width == -1 ? ReadFbx6Doubles(in) : std::vector<double>();
            // Only one of the two lists reads the field, since a read takes all its remaining
            // values; the other stays empty.
            const std::vector<int32_t> ints = kind.width == -1 ? std::vector<int32_t>() : ReadFbx6Ints(in);
            const size_t count = kind.width == -1 ? reals.size() : ints.size();
            if (count > 0 && direct.Resize(int(count)))
              for (size_t i = 0; i < count; ++i) {
                if (kind.width == -1) {
                  direct.SetAt(int(i), &reals[i], 12);
                } else if (kind.width == -2) {
                  // The array takes the value by address, so the integer is first turned into an
                  // actual bool. Any non-zero value counts as true.
                  const bool flag = ints[i] != 0;
                  direct.SetAt(int(i), &flag, 9);
                } else {
                  // Smoothing up to version 101 is a plain on/off flag, so a 4 there becomes 1.
                  // From version 102 the number is stored unchanged.
                  const int32_t value = smoothing && version <= 101 ? (ints[i] != 0 ? 1 : 0) : ints[i];
                  direct.SetAt(int(i), &value, 10);
                }
              }
          }
          in.LeaveField();
        }
        // Some cases: materials read their index even in direct mode 0; normals read it in modes 1
        // and 2; colours only in mode 2. A kind without an index field never reads one.
        const bool readIndex = kind.index && (kind.indexRule == 1 || (kind.indexRule == 0 && reference != 0) ||
                                              (kind.indexRule == 2 && reference == 2));
        if (readIndex && in.SelectField(kind.index)) {
          FillFbx6IntArray(element->GetIndexArray(), ReadFbx6Ints(in));
          in.LeaveField();
        }
        in.LeaveBlock();
      }
      in.LeaveField();
      // An element whose block could not be entered is listed all the same, which keeps the
      // positions of the elements after it in step with the file.
      if (element) lists[kind.type].push_back(element);
    }
  }
  // The channel number serves both as the element type to create and as the index into the two
  // list arrays.
  for (int channel = KFbx6Element::kFirstChannel; channel <= KFbx6Element::kLastChannel; ++channel) {
    while (in.SelectField(KFbxLayer::TextureElementName(channel))) {
      auto* texture = static_cast<KFbxLayerElementTexture*>(KFbxCreateLayerElement(geometry, channel, false));
      bool kept = false;
      if (texture && in.EnterBlock()) {
        int reference = 0;
        readHeader(texture, false, reference);
        texture->SetReferenceMode(reference);
        texture->SetBlendMode(KFbxParseBlendMode(in.ReadStringField("BlendMode", "").Text()));
        const double alpha = in.ReadDoubleField("TextureAlpha", 0.0);
        // Alpha is held between 0 and 1: 1.5 becomes 1, -0.2 becomes 0, and a missing field gives
        // 0.
        texture->SetAlpha(alpha > 1.0 ? 1.0 : (alpha < 0.0 ? 0.0 : alpha));
        if (in.SelectField("TextureId")) {
          const std::vector<int32_t> ids = ReadFbx6Ints(in);
          // Unlike the other kinds, a texture element is listed only if TextureId has at least one
          // value. In direct mode the ids are not stored, but they still decide this.
          kept = !ids.empty();
          if (reference != 0) FillFbx6IntArray(texture->GetIndexArray(), ids);
          in.LeaveField();
        }
        in.LeaveBlock();
      }
      in.LeaveField();
      if (kept) lists[channel].push_back(texture);
    }
    while (in.SelectField(KFbxLayer::UVElementName(channel))) {
      KFbxLayerElement* uv = KFbxCreateLayerElement(geometry, channel, true);
      if (uv && in.EnterBlock()) {
        int reference = 0;
        readHeader(uv, false, reference);
        uv->SetReferenceMode(reference);
        if (in.SelectField("UV")) {
          FillFbx6Items(uv->GetDirectArray(), ReadFbx6Doubles(in), 2);
          in.LeaveField();
        }
        // Only IndexToDirect UVs have an index array read; in the other modes the coordinates
        // stand alone.
        if (reference == 2 && in.SelectField("UVIndex")) {
          FillFbx6IntArray(uv->GetIndexArray(), ReadFbx6Ints(in));
          in.LeaveField();
        }
        in.LeaveBlock();
      }
      in.LeaveField();
      if (uv) uvLists[channel].push_back(uv);
    }
  }
  KFbx7ReaderImpl& fields = LegacyFields();
  while (in.SelectField("Layer")) {
    // The layer number is a value of the field itself, so it is read before the block is entered.
    const int layerIndex = in.ReadInt();
    if (in.EnterBlock()) {
      while (in.SelectField("LayerElement")) {
        if (in.EnterBlock()) {
          // One layer is appended when the index is missing; a farther index sets nothing.
          if (layerIndex >= 0 && !geometry->GetLayer(layerIndex)) geometry->CreateLayer();
          KFbxLayer* layer = layerIndex >= 0 ? geometry->GetLayer(layerIndex) : nullptr;
          const KString typeName = in.ReadStringField("Type", "");
          const int typedIndex = in.ReadIntField("TypedIndex", 0);
          // A negative layer number gives no layer; the entry is then read through and left
          // without effect.
          if (layer) fields.AssignLayerEntry(geometry, layer, typeName.Text(), typedIndex, lists, uvLists);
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

// ---- Materials, textures, videos ----------------------------------------------------------

bool KFbx6ReaderImpl::ReadMaterial(KFbxObject* material) {
  KFbxFieldFile& in = *file;
  // A missing version counts as 100, so such a material is also converted below. The conversion
  // comes after the property read because it works on the material's own values.
  const int version = in.ReadIntField("Version", 100);
  const bool multiLayer = in.ReadIntField("MultiLayer", 0) != 0;
  material->FindPropertyByName("MultiLayer").SetValue(&multiLayer, 9);
  const bool read = ReadObjectProperties(material);
  if (version < 102) KFbx7ReaderImpl::ConvertLegacyMaterial(material);
  return read;
}

bool KFbx6ReaderImpl::ReadTexture(KFbxObject* object) {
  // The cast is unchecked: the caller must pass a file texture. Names are read before the
  // properties and the mapping after them, so the mapping fields have the last word where both set
  // the same value.
  auto* texture = static_cast<KFbxFileTexture*>(object);
  KFbx7ReaderImpl::ReadTextureNames(*file, texture);
  const bool read = ReadObjectProperties(texture);
  KFbx7ReaderImpl::ReadTextureMapping(*file, texture);
  return read;
}

bool KFbx6ReaderImpl::ReadVideo(KFbxObject* object) {
  auto* video = static_cast<KFbxVideo*>(object);
  const bool read = ReadObjectProperties(video);
  KFbxObject* source = video->GetInstanceSource();
  // A video made from another video ends here: its remaining content comes from that source, not
  // from the file.
  if (source && source->Is(KFbxVideo::ClassId())) return read;
  // The original format and file name are fields of versions above 100.
  bool original = video->GetOriginalFormat();
  // Both original values are settled before the shared video reader runs and written back after
  // it, so whatever it does to them has no effect. At version 100 or below, the values the video
  // has after its property read are the ones kept.
  KString originalName = video->GetOriginalFileName();
  if (file->ReadIntField("Version", 0) > 100) {
    original = file->ReadIntField("OriginalFormat", 0) != 0;
    originalName = file->ReadStringField("OriginalFilename", "");
  }
  const bool named = LegacyFields().ReadVideo(video);
  video->SetOriginalFormat(original);
  video->SetOriginalFileName(originalName.Text());
  return named;
}

// Walks the objects connected to the document, so it has to run once they are loaded. Textures
// come first, because the cameras and lights are matched against the list they build.
void KFbx6ReaderImpl::FixTextureFileNames(KFbxDocument* document) {
  if (!document) return;
  // Every file texture's name is cleaned, an empty relative name made from
  // it; a texture whose file is missing is looked up by its relative name
  // in the folder of the file being read. Cameras and lights naming a
  // texture's media take its file.
  const KString folder = KFbxGetDirectory(fileName.Text());
  std::vector<std::pair<KString, KString>> media;  // (file name, media name)
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  for (int i = 0, count = document->GetSrcObjectCount(&textureClass); i < count; ++i) {
    auto* texture = static_cast<KFbxFileTexture*>(document->GetSrcObject(&textureClass, i));
    KString cleaned = KFbxCleanPath(texture->GetFileName());
    if (!cleaned.IsEmpty()) texture->SetFileName(cleaned.Text());
    const char* relative = texture->GetRelativeFileName();
    // The search needs a relative name. For a file read from "/scenes" and a relative name
    // "tex/wood.png", the path tried is "/scenes/tex/wood.png". The texture keeps its old name
    // unless that file exists.
    if (*relative && !KFbxFileExists(cleaned.Text())) {
      const KString candidate = KFbxCleanPath(KFbxGetFullPath(folder.Text(), relative).Text());
      if (KFbxFileExists(candidate.Text()) && texture->SetFileName(candidate.Text())) cleaned = candidate;
    }
    if (!*texture->GetRelativeFileName() && !cleaned.IsEmpty())
      texture->SetRelativeFileName(KFbxGetRelativePath(fileName.Text(), cleaned.Text()).Text());
    // Recorded after the search, so cameras and lights receive the path the texture ended up with.
    media.emplace_back(cleaned, texture->GetMediaName());
  }
  // Returns the file of the first texture with the given media name, so among duplicates the
  // earliest in the document wins. The pointer refers into the list, which must not grow while it
  // is in use. An empty or unmatched name gives null, and the camera or light is then left
  // unchanged.
  auto fileOf = [&media](const char* name) -> const KString* {
    if (!name || !*name) return nullptr;
    for (const auto& [file, medium] : media)
      if (medium == KString(name)) return &file;
    return nullptr;
  };
  const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
  for (int i = 0, count = document->GetSrcObjectCount(&cameraClass); i < count; ++i) {
    auto* camera = static_cast<KFbxCamera*>(document->GetSrcObject(&cameraClass, i));
    if (const KString* file = fileOf(camera->GetBackgroundMediaName())) camera->SetBackgroundFileName(file->Text());
    if (const KString* file = fileOf(camera->GetForegroundMediaName())) camera->SetForegroundFileName(file->Text());
  }
  const KFbxClassHandle lightClass = KFbxLight::ClassId();
  for (int i = 0, count = document->GetSrcObjectCount(&lightClass); i < count; ++i) {
    auto* light = static_cast<KFbxLight*>(document->GetSrcObject(&lightClass, i));
    // A light has no separate media name: its FileName property holds that name at this point and
    // is replaced by the path.
    const KString name = light->FileName.GetString();
    if (const KString* file = fileOf(name.Text())) light->FileName.SetValue(file, eKFbxString);
  }
}

// ---- Shared legacy field readers -------------------------------------------------------------

bool KFbx6ReaderImpl::ReadNull(KFbxObject* null) { return LegacyFields().ReadNullContent(null); }

bool KFbx6ReaderImpl::ReadMarker(KFbxMarker* marker) { return LegacyFields().ReadMarkerContent(marker); }

// Consumes nothing but the version, which is not kept. The precomp file is read by ReadModel, for
// binary files only.
bool KFbx6ReaderImpl::ReadCameraStereo(KFbxCameraStereo*) {
  file->ReadIntField("Version", 0);
  return true;
}

bool KFbx6ReaderImpl::ReadCameraStereoPrecompFile(KFbxCameraStereo* camera) {
  return LegacyFields().ReadStereoPrecompFile(camera);
}

// One FBX 7 reader is made on first use and kept. Its file, settings and names are copied anew on
// each call, so callers should come through here rather than use the member directly; a stored
// reference is not refreshed by itself.
KFbx7ReaderImpl& KFbx6ReaderImpl::LegacyFields() {
  if (!legacy) legacy = std::make_unique<KFbx7ReaderImpl>(nullptr, nullptr, nullptr, error);
  legacy->file = file;
  legacy->settings = settings;
  legacy->fileName = fileName;
  legacy->mediaFolder = file ? file->GetMediaFolder() : KString();
  return *legacy;
}
