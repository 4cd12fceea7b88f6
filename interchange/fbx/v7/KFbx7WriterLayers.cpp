// The geometry layer section: one block per layer element, numbered per type,
// then one "Layer" record per non-empty layer; and the line body.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using KLayerEl = KFbxLayerElement;

// The values of a layer array that cannot be read (locked for writing: no
// count, no buffer) are lost: the file records the error, which fails the
// write after the section.
void RefuseLayerArray(KFbxFieldFile& out) {
  // The error is only recorded here and control returns to the caller, which carries on and closes
  // the fields and blocks it has open.
  out.GetStatus().SetLastErrorWithText(KFbxFieldFile::eInvalidData,
                                       "A layer element's values could not be read: the array is locked");
}

// The element array as one typed array value of the open field: kind 'd'
// (valuesPerRow doubles of each item), 'f', 'i' or 'b'. The buffer is locked in
// the array's own item type for the write and given back at once.
void LayerArrayValues(KFbxFieldFile& out, KFbxLayerElementArray& array, char kind, int valuesPerRow) {
  // A negative count means the array is locked for writing, zero means it is empty, and the two
  // are told apart below.
  const int count = array.GetCount();
  const int type = array.GetType();
  // An empty or locked array is not asked for its buffer. A null result therefore stands for
  // empty, locked or a refused read lock, and in none of these cases is there a buffer to give
  // back.
  void* buffer = count > 0 ? array.AcquireBuffer(KFbxLayerElementArray::eReadLock, type) : nullptr;
  if (!buffer) {
    if (count != 0) RefuseLayerArray(out);
    // Empty or refused: an empty array keeps the field well formed.
    if (kind == 'i')
      out.WriteIntArray(0, nullptr);
    else if (kind == 'b')
      out.WriteBoolArray(0, nullptr);
    else if (kind == 'f')
      out.WriteFloatArray(0, nullptr);
    else
      out.WriteDoubleArray(0, nullptr, valuesPerRow);
    return;
  }
  // The stride is the byte distance from one item to the next, so an item may be wider than the
  // values taken from it. With valuesPerRow 3 and a stride of 32, each row takes 24 bytes and
  // passes over 8.
  const int stride = array.GetBufferElementSize();
  // The cast follows kind alone and nothing converts the items, so the caller must pass a kind
  // that matches the array's item type. The count is in items: 4 items of 3 doubles make 12
  // values.
  if (kind == 'i')
    out.WriteIntArray(count, static_cast<const int32_t*>(buffer), 1, stride);
  else if (kind == 'b')
    out.WriteBoolArray(count, static_cast<const bool*>(buffer), 1, stride);
  else if (kind == 'f')
    out.WriteFloatArray(count, static_cast<const float*>(buffer), 1, stride);
  else
    out.WriteDoubleArray(count, static_cast<const double*>(buffer), valuesPerRow, stride);
  // The lock is released with the same pointer and type it was taken with; leaving this out would
  // keep the array read-locked after the write.
  array.ReturnBuffer(buffer, type);
}

// The array's items as plain values (6.1 form), one by one.
void LayerArrayPlainValues(KFbxFieldFile& out, KFbxLayerElementArray& array, char kind) {
  const int count = array.GetCount();
  const int type = array.GetType();
  void* buffer = count > 0 ? array.AcquireBuffer(KFbxLayerElementArray::eReadLock, type) : nullptr;
  // Unlike the typed form, no placeholder is needed: the caller's open field simply ends up
  // without values.
  if (!buffer) {
    if (count != 0) RefuseLayerArray(out);
    return;
  }
  const int stride = array.GetBufferElementSize();
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (int i = 0; i < count; ++i) {
    // Items are found by byte offset, so item 3 with a stride of 8 starts at byte 24. The product
    // is formed in size_t to keep a large array from overflowing int.
    const unsigned char* item = bytes + size_t(i) * size_t(stride);
    if (kind == 'b') {
      out.WriteBool(*item != 0);
    } else if (kind == 'i') {
      int32_t value;
      // Copying the bytes out avoids reading an int32_t through a byte pointer that promises
      // neither its type nor its alignment.
      std::memcpy(&value, item, sizeof value);
      out.WriteInt(value);
    } else if (kind == 'f') {
      float value;
      std::memcpy(&value, item, sizeof value);
      out.WriteFloat(value);
    } else {
      double value;
      std::memcpy(&value, item, sizeof value);
      out.WriteDouble(value);
    }
  }
  array.ReturnBuffer(buffer, type);
}

// The whole field, nothing when the array is empty (a locked array gives no
// count: an error).
void LayerArrayField(KFbxFieldFile& out, const char* name, KFbxLayerElementArray& array, char kind,
                     int valuesPerRow = 1) {
  // The count is checked before the field is opened, because an opened field would appear in the
  // file even without values. If the count is positive but the lock is then refused,
  // LayerArrayValues writes an empty array and records the error.
  const int count = array.GetCount();
  if (count < 0) RefuseLayerArray(out);
  if (count <= 0) return;
  out.BeginField(name);
  LayerArrayValues(out, array, kind, valuesPerRow);
  out.EndField();
}

}  // namespace

// The Field variants open and close their own field and leave it out for an empty array. The
// Values variants expect the caller to have opened a field, and they write an empty array into it
// when there is nothing to store.
void KFbx7WriterImpl::WriteIntArrayField(const char* name, KFbxLayerElementArray& array) {
  LayerArrayField(*file, name, array, 'i');
}
void KFbx7WriterImpl::WriteIntArrayValues(KFbxLayerElementArray& array) { LayerArrayValues(*file, array, 'i', 1); }
void KFbx7WriterImpl::WriteBoolArrayField(const char* name, KFbxLayerElementArray& array) {
  LayerArrayField(*file, name, array, 'b');
}
void KFbx7WriterImpl::WriteBoolArrayValues(KFbxLayerElementArray& array) { LayerArrayValues(*file, array, 'b', 1); }
void KFbx7WriterImpl::WriteFloatArrayValues(KFbxLayerElementArray& array) { LayerArrayValues(*file, array, 'f', 1); }
void KFbx7WriterImpl::WriteDoubleArrayField(const char* name, KFbxLayerElementArray& array, int valuesPerRow) {
  LayerArrayField(*file, name, array, 'd', valuesPerRow);
}
void KFbx7WriterImpl::WriteDoubleArrayValues(KFbxLayerElementArray& array, int valuesPerRow) {
  LayerArrayValues(*file, array, 'd', valuesPerRow);
}

// Takes plain memory instead of a layer array, so there is no lock to hold. The caller must supply
// at least count doubles; a count below 1 writes no field and never touches the pointer.
void KFbx7WriterImpl::WriteRawDoubleArrayField(const char* name, int count, const double* values) {
  if (count < 1) return;
  file->BeginField(name);
  file->WriteDoubleArray(count, values);
  file->EndField();
}

// A null column is given type 0, which lies outside the accepted range, so it yields -1 just like
// a column of an unsupported type. A locked column also gives a negative count, so callers should
// test for below zero before using the result as a size.
int KFbx7WriterImpl::GetUserDataArrayCount(KFbxLayerElementArray* column) {
  const int type = column ? column->GetType() : 0;
  return type >= eKFbxBool && type <= eKFbxNumber ? column->GetCount() : -1;
}

// ---- Element blocks --------------------------------------------------------------------

void KFbx7WriterImpl::BeginLayerElement(const char* blockName, KFbxLayerElement* element, int index, int version) {
  KFbxFieldFile& out = *file;
  // WriteLayerEntry later looks the element up by this pointer to fill in TypedIndex. An element
  // that is written twice keeps the index of its later block.
  elementIndices[element] = index;
  // The field and its block are left open for the caller to add the type's own fields, so each
  // call needs a matching EndLayerElement.
  out.BeginField(blockName);
  out.WriteInt(index);
  out.BeginBlock();
  out.WriteIntField("Version", version);
  out.WriteStringField("Name", element->GetName());
  out.WriteStringField("MappingInformationType", KFbxMappingModeName(element->GetMappingMode()));
  out.WriteStringField("ReferenceInformationType", KFbxReferenceModeName(element->GetReferenceMode()));
}

// Closes in the reverse order of BeginLayerElement: the block first, then the field that holds it.
void KFbx7WriterImpl::EndLayerElement() {
  file->EndBlock();
  file->EndField();
}

void KFbx7WriterImpl::ForEachLayerElementOfType(KFbxLayerContainer* geometry, int type,
                                                const std::function<void(int, KFbxLayerElement*)>& visit) {
  // The index given to visit is the position among the layers of this type, not a count of written
  // blocks. If the element at 0 has no arrays, or visit skips it, the first block in the file is
  // numbered 1.
  const int count = geometry->GetLayerCount(type);
  for (int i = 0; i < count; ++i) {
    KFbxLayer* layer = geometry->GetLayerOfType(i, type);
    KFbxLayerElement* element = layer ? layer->ElementAt(type) : nullptr;
    // The visitors fetch the direct and index arrays without checking for them, so elements
    // without arrays must be stopped here.
    if (element && element->HasArrays()) visit(i, element);
  }
}

void KFbx7WriterImpl::WriteLayerElementVectors(KFbxLayerContainer* geometry, int type, const char* blockName,
                                               const char* valuesName, const char* indexName) {
  ForEachLayerElementOfType(geometry, type, [&](int i, KFbxLayerElement* element) {
    BeginLayerElement(blockName, element, i, 101);
    // Three doubles are taken from each item, whatever else the item holds.
    LayerArrayField(*file, valuesName, element->GetDirectArray(), 'd', 3);
    // In direct mode the values are already in mapping order and need no index. For the other
    // modes the index field follows, unless its array is empty.
    if (element->GetReferenceMode() != KLayerEl::eDirect)
      LayerArrayField(*file, indexName, element->GetIndexArray(), 'i');
    EndLayerElement();
  });
}

// Materials (4), polygon groups (5), colours (7), smoothing (8), creases (9,
// 10), holes (11), visibility (13): the skip rule and fields of each type.
void KFbx7WriterImpl::WriteLayerElementsOfType(KFbxLayerContainer* geometry, int type) {
  KFbxFieldFile& out = *file;
  ForEachLayerElementOfType(geometry, type, [&](int i, KFbxLayerElement* element) {
    // In the cases below, a break before BeginLayerElement skips the element, so it gets no block
    // and no entry in elementIndices. WriteLayers then either drops it or lists it with index 0,
    // depending on listUnwritten.
    const int reference = element->GetReferenceMode();
    const int mapping = element->GetMappingMode();
    switch (type) {
      case KLayerEl::eMaterial: {
        // Only the index array is stored for materials, so an element in direct mode has nothing
        // to write.
        if (reference == KLayerEl::eDirect) break;
        BeginLayerElement("LayerElementMaterial", element, i, 101);
        KFbxLayerElementArray& indices = element->GetIndexArray();
        // One material for the whole geometry is stored as exactly one value, however long the
        // index array is: indices 3, 3, 3 become a single 3. An empty index array still gives a
        // value, 0.
        if (mapping == KLayerEl::eAllSame) {
          out.BeginField("Materials");
          const int32_t first = indices.GetCount() > 0 ? indices.GetIntAt(0) : 0;
          out.WriteIntArray(1, &first);
          out.EndField();
        } else {
          LayerArrayField(out, "Materials", indices, 'i');
        }
        EndLayerElement();
        break;
      }
      case KLayerEl::ePolygonGroup:
        // As with materials, the group numbers come from the index array, which direct mode does
        // not use.
        if (reference == KLayerEl::eDirect) break;
        BeginLayerElement("LayerElementPolygonGroup", element, i, 101);
        LayerArrayField(out, "PolygonGroup", element->GetIndexArray(), 'i');
        EndLayerElement();
        break;
      case KLayerEl::eVertexColor:
        // The colours themselves come from the direct array, so a pure index element is skipped.
        // Index-to-direct elements write both arrays, and direct ones just the colours, four
        // doubles each.
        if (reference == KLayerEl::eIndex) break;
        BeginLayerElement("LayerElementColor", element, i, 101);
        LayerArrayField(out, "Colors", element->GetDirectArray(), 'd', 4);
        if (reference == KLayerEl::eIndexToDirect) LayerArrayField(out, "ColorIndex", element->GetIndexArray(), 'i');
        EndLayerElement();
        break;
      case KLayerEl::eSmoothing:
        // Smoothing is written only when it is mapped by edge or by polygon and stored directly.
        // Since no index field is written, a reader can take the values one to one with the edges
        // or polygons.
        if ((mapping != KLayerEl::eByEdge && mapping != KLayerEl::eByPolygon) || reference != KLayerEl::eDirect) break;
        BeginLayerElement("LayerElementSmoothing", element, i, 102);
        LayerArrayField(out, "Smoothing", element->GetDirectArray(), 'i');
        EndLayerElement();
        break;
      case KLayerEl::eVisibility:
        // Visibility, creases and holes are not filtered by mapping or reference mode: the direct
        // array goes out as it is, and the modes are recorded by BeginLayerElement.
        BeginLayerElement("LayerElementVisibility", element, i, 101);
        LayerArrayField(out, "Visibility", element->GetDirectArray(), 'b');
        EndLayerElement();
        break;
      case KLayerEl::eEdgeCrease:
        BeginLayerElement("LayerElementEdgeCrease", element, i, 101);
        LayerArrayField(out, "EdgeCrease", element->GetDirectArray(), 'd');
        EndLayerElement();
        break;
      case KLayerEl::eVertexCrease:
        BeginLayerElement("LayerElementVertexCrease", element, i, 101);
        LayerArrayField(out, "VertexCrease", element->GetDirectArray(), 'd');
        EndLayerElement();
        break;
      case KLayerEl::eHole:
        BeginLayerElement("LayerElementHole", element, i, 101);
        LayerArrayField(out, "Hole", element->GetDirectArray(), 'b');
        EndLayerElement();
        break;
      default: break;
    }
  });
}

// Goes through all layers and numbers only the blocks it writes, unlike ForEachLayerElementOfType.
// If layers 0, 1 and 2 have UVs on this channel and layer 1 is skipped, the blocks are numbered 0
// and 1.
void KFbx7WriterImpl::WriteLayerElementUV(KFbxLayerContainer* geometry, int channel) {
  KFbxFieldFile& out = *file;
  int written = 0;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    // The second argument selects the channel's UV element; with false the same channel number
    // gives its texture element.
    KFbxLayerElement* element = geometry->GetLayer(l)->ElementAt(channel, true);
    // Pure index elements are left out because the coordinates are read from the direct array. The
    // skip comes before written is advanced, which keeps the numbering free of gaps.
    if (!element || !element->HasArrays() || element->GetReferenceMode() == KLayerEl::eIndex) continue;
    BeginLayerElement(KFbxLayer::UVElementName(channel), element, written++, 101);
    LayerArrayField(out, "UV", element->GetDirectArray(), 'd', 2);
    if (element->GetReferenceMode() == KLayerEl::eIndexToDirect)
      LayerArrayField(out, "UVIndex", element->GetIndexArray(), 'i');
    EndLayerElement();
  }
}

// The result counts only the node's texture sources, so other connected objects do not shift it.
// The first match wins, and a null node, a null texture or a texture not connected to the node
// gives -1.
int KFbx7WriterImpl::GetTextureIndexOnNode(KFbxNode* node, KFbxObject* texture) {
  if (!node || !texture) return -1;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const int count = node->GetSrcObjectCount(&textureClass);
  for (int i = 0; i < count; ++i)
    if (node->GetSrcObject(&textureClass, i) == texture) return i;
  return -1;
}

bool KFbx7WriterImpl::WriteLayerElementTexture(KFbxLayerContainer* geometry, int channel) {
  // Texture ids are positions on a node, so a geometry without one cannot have them. This is the
  // only case that returns false; true does not mean that a block was written.
  KFbxNode* node = FirstNodeOf(geometry);
  if (!node) return false;
  KFbxFieldFile& out = *file;
  const int count = geometry->GetLayerCount(channel);
  for (int i = 0; i < count; ++i) {
    KFbxLayer* layer = geometry->GetLayerOfType(i, channel);
    KFbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    if (!element || !element->HasArrays() || element->GetReferenceMode() == KLayerEl::eDirect) continue;
    // The index is the position among the layers with this channel, so skipped elements leave gaps
    // in the numbering.
    BeginLayerElement(KFbxLayer::TextureElementName(channel), element, i, 101);
    out.WriteStringField("BlendMode", KFbxBlendModeName(element->GetBlendMode()));
    out.WriteDoubleField("TextureAlpha", element->GetAlpha());
    KFbxLayerElementArray& indices = element->GetIndexArray();
    // Pure index values are stored unchanged. Index-to-direct values refer to the element's own
    // direct array, which is not written, so they must be translated first.
    if (element->GetReferenceMode() == KLayerEl::eIndex) {
      LayerArrayField(out, "TextureId", indices, 'i');
    } else if (const int n = indices.GetCount(); n < 0) {
      RefuseLayerArray(out);
    } else if (n > 0) {
      // Each direct position becomes the texture's position among the node's textures.
      KFbxLayerElementArray& textures = element->GetDirectArray();
      // The node is searched once per direct texture here instead of once per index below, where
      // the same few textures may repeat many times.
      const int known = textures.GetCount();
      if (known < 0) RefuseLayerArray(out);
      // A locked array reports a negative count, which would turn into a huge size without the
      // clamp. With no known textures, the ids below all stay -1.
      std::vector<int32_t> onNode(size_t(std::max(known, 0)));
      for (size_t t = 0; t < onNode.size(); ++t)
        onNode[t] = GetTextureIndexOnNode(node, textures.GetReferenceAt(int(t)));
      std::vector<int32_t> ids(size_t(n), -1);
      for (int k = 0; k < n; ++k) {
        // With node textures A, B, C, direct textures C, A and indices 1, 0, 5, onNode is 2, 0 and
        // the ids become 0, 2, -1. Negative or out-of-range indices keep the -1 they were filled
        // with, so the array keeps its length.
        const int32_t v = indices.GetIntAt(k);
        if (v >= 0 && size_t(v) < onNode.size()) ids[size_t(k)] = onNode[size_t(v)];
      }
      out.BeginField("TextureId");
      out.WriteIntArray(n, ids.data());
      out.EndField();
    }
    EndLayerElement();
  }
  return true;
}

void KFbx7WriterImpl::WriteLayerElementUserData(KFbxLayerContainer* geometry, bool plain) {
  KFbxFieldFile& out = *file;
  const int count = geometry->GetLayerCount(KLayerEl::eUserData);
  for (int i = 0; i < count; ++i) {
    KFbxLayer* layer = geometry->GetLayerOfType(i, KLayerEl::eUserData);
    KFbxLayerElement* element = layer ? layer->GetUserData() : nullptr;
    // HasArrays is not required here, since the values live in the columns; it is checked further
    // down, before the index array is used.
    if (!element) continue;
    BeginLayerElement("LayerElementUserData", element, i, 101);
    // An element of another class still gets a block, with id 0 and no columns.
    auto* userData = dynamic_cast<KFbxLayerElementUserData*>(element);
    out.WriteIntField("UserDataId", userData ? userData->GetId() : 0);
    for (int c = 0, columns = userData ? userData->GetColumnCount() : 0; c < columns; ++c) {
      out.BeginField("UserDataArray");
      out.BeginBlock();
      out.WriteStringField("UserDataType", userData->GetColumnType(c).GetName());
      out.WriteStringField("UserDataName", userData->GetColumnName(c));
      // Values of the types bool, int, float and double (codes 9 to 12) only.
      KFbxLayerElementArray* values = userData->GetColumn(c);
      const int type = values ? values->GetType() : 0;
      // A column of another type keeps its type and name in the file but has no values. This test
      // must also guard kKinds: type 11 gives position 2, 'f', while a type outside 9 to 12 would
      // read past the table.
      const bool known = type >= eKFbxBool && type <= eKFbxNumber;
      static const char kKinds[] = {'b', 'i', 'f', 'd'};
      if (plain) {
        // The plain form writes the UserData field even when it has no values, while the typed
        // form below leaves it out for an empty, locked or unknown column.
        out.BeginField("UserData");
        if (known) LayerArrayPlainValues(out, *values, kKinds[type - eKFbxBool]);
        out.EndField();
      } else if (const int count = known ? values->GetCount() : 0; count < 0) {
        RefuseLayerArray(out);
      } else if (count > 0) {
        out.BeginField("UserData");
        LayerArrayValues(out, *values, kKinds[type - eKFbxBool], 1);
        out.EndField();
      }
      out.EndBlock();
      out.EndField();
    }
    if (element->HasArrays() && element->GetReferenceMode() == KLayerEl::eIndexToDirect) {
      if (plain) {
        out.BeginField("UserDataIndex");
        LayerArrayPlainValues(out, element->GetIndexArray(), 'i');
        out.EndField();
      } else {
        LayerArrayField(out, "UserDataIndex", element->GetIndexArray(), 'i');
      }
    }
    EndLayerElement();
  }
}

// ---- "Layer" records ---------------------------------------------------------------------

void KFbx7WriterImpl::WriteLayerEntry(const char* typeName, KFbxLayerElement* element, bool listUnwritten) {
  // The lookup works only after the element blocks have been written, because BeginLayerElement
  // fills the map.
  const auto found = elementIndices.find(element);
  if (found == elementIndices.end() && !listUnwritten) return;
  KFbxFieldFile& out = *file;
  out.BeginField("LayerElement");
  out.BeginBlock();
  out.WriteStringField("Type", typeName);
  // The 0 for an unwritten element is a filler: it may equal the index of a real block of the same
  // type or refer to no block.
  out.WriteIntField("TypedIndex", found == elementIndices.end() ? 0 : found->second);
  out.EndBlock();
  out.EndField();
}

void KFbx7WriterImpl::WriteLayers(KFbxLayerContainer* geometry, bool listUnwritten) {
  KFbxFieldFile& out = *file;
  // Records are numbered by n rather than by layer position, so if layer 1 of three is empty,
  // layers 0 and 2 become records 0 and 1.
  int n = 0;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    bool empty = true;
    // Stops at the first element found. A channel number can hold a texture element and a UV
    // element, so both are tried before the layer counts as empty.
    for (int t = 1; t <= KLayerEl::kLastChannel && empty; ++t)
      empty = !layer->ElementAt(t, false) && !(KFbxLayer::IsChannel(t) && layer->ElementAt(t, true));
    if (empty) continue;
    out.BeginField("Layer");
    out.WriteInt(n);
    out.BeginBlock();
    out.WriteIntField("Version", 100);
    // Types below the first channel come first, in numeric order and with no entry for type 6; the
    // channels follow in the next loop.
    for (int t = 1; t < KLayerEl::kFirstChannel; ++t)
      if (t != 6)
        if (KFbxLayerElement* element = layer->ElementAt(t))
          WriteLayerEntry(KFbxLayer::ElementTypeName(t), element, listUnwritten);
    for (int c = KLayerEl::kFirstChannel; c <= KLayerEl::kLastChannel; ++c) {
      // Each channel lists its texture entry before its UV entry, and either may be missing
      // without affecting the other.
      if (KFbxLayerElement* element = layer->ElementAt(c, false))
        WriteLayerEntry(KFbxLayer::TextureElementName(c), element, listUnwritten);
      if (KFbxLayerElement* element = layer->ElementAt(c, true))
        WriteLayerEntry(KFbxLayer::UVElementName(c), element, listUnwritten);
    }
    out.EndBlock();
    out.EndField();
    ++n;
  }
}

// ---- The section -------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteLayerElementNormal(KFbxLayerContainer* geometry) {
  WriteLayerElementVectors(geometry, KLayerEl::eNormal, "LayerElementNormal", "Normals", "NormalsIndex");
}
// The normal, binormal and tangent writers differ only in type and field names; the layout and
// skip rules are those of WriteLayerElementVectors.
void KFbx7WriterImpl::WriteLayerElementBinormal(KFbxLayerContainer* geometry) {
  WriteLayerElementVectors(geometry, KLayerEl::eBinormal, "LayerElementBinormal", "Binormals", "BinormalsIndex");
}
void KFbx7WriterImpl::WriteLayerElementTangent(KFbxLayerContainer* geometry) {
  WriteLayerElementVectors(geometry, KLayerEl::eTangent, "LayerElementTangent", "Tangents", "TangentsIndex");
}
// From here to the hole writer, each method fixes the type for WriteLayerElementsOfType, where the
// fields and skip rules are kept.
void KFbx7WriterImpl::WriteLayerElementMaterial(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eMaterial);
}
void KFbx7WriterImpl::WriteLayerElementPolygonGroup(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::ePolygonGroup);
}
void KFbx7WriterImpl::WriteLayerElementColor(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eVertexColor);
}
void KFbx7WriterImpl::WriteLayerElementSmoothing(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eSmoothing);
}
void KFbx7WriterImpl::WriteLayerElementVisibility(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eVisibility);
}
void KFbx7WriterImpl::WriteLayerElementEdgeCrease(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eEdgeCrease);
}
void KFbx7WriterImpl::WriteLayerElementVertexCrease(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eVertexCrease);
}
void KFbx7WriterImpl::WriteLayerElementHole(KFbxLayerContainer* geometry) {
  WriteLayerElementsOfType(geometry, KLayerEl::eHole);
}
// Calls the UV writer for every channel, including those the geometry does not use, which simply
// write nothing.
void KFbx7WriterImpl::WriteAllLayerElementUVs(KFbxLayerContainer* geometry) {
  for (int c = KLayerEl::kFirstChannel; c <= KLayerEl::kLastChannel; ++c)
    WriteLayerElementUV(geometry, c);
}

// Fixes the order of the section while the callbacks in parts decide how each block is written. A
// mesh calls elements, uvs, userData and textures; other geometry calls only elements, for
// materials, and textures.
void KFbx7WriterImpl::WriteLayerSection(KFbxLayerContainer* geometry, const LayerSectionParts& parts,
                                        bool listUnwritten) {
  if (geometry->GetAttributeType() == eKFbxMesh) {
    for (int type : {KLayerEl::eNormal, KLayerEl::eBinormal, KLayerEl::eTangent, KLayerEl::ePolygonGroup,
                     KLayerEl::eVertexColor})
      parts.elements(type);
    for (int c = KLayerEl::kFirstChannel; c <= KLayerEl::kLastChannel; ++c)
      parts.uvs(c);
    // Smoothing is kept apart from the types above because the UV blocks go between them.
    parts.elements(KLayerEl::eSmoothing);
    parts.userData();
    for (int type : {KLayerEl::eVisibility, KLayerEl::eEdgeCrease, KLayerEl::eVertexCrease, KLayerEl::eHole})
      parts.elements(type);
  }
  parts.elements(KLayerEl::eMaterial);
  for (int c = KLayerEl::kFirstChannel; c <= KLayerEl::kLastChannel; ++c)
    parts.textures(c);
  // Must come last: the Layer records refer to blocks by the indices collected while the callbacks
  // ran.
  WriteLayers(geometry, listUnwritten);
}

// Shared by the geometry bodies as their layer part. The version test near the end divides by 100,
// so file versions 7100 to 7199 get the inline shapes, provided the object is a KFbxGeometry and
// not a trimmed surface.
void KFbx7WriterImpl::WriteGeometryLayers(KFbxGeometryBase* geometryBase) {
  file->WriteIntField("GeometryVersion", 124);
  KFbxLayerContainer* geometry = geometryBase;
  // Indices belong to one geometry. Pointers left from an earlier one could match a new element at
  // the same address and give it a wrong index.
  elementIndices.clear();
  LayerSectionParts parts;
  // The three vector types need their own field names and go to their own writers;
  // WriteLayerElementsOfType would write nothing for them. The lambdas capture locals by
  // reference, so parts must not outlive this call.
  parts.elements = [&](int type) {
    switch (type) {
      case KLayerEl::eNormal: WriteLayerElementNormal(geometry); break;
      case KLayerEl::eBinormal: WriteLayerElementBinormal(geometry); break;
      case KLayerEl::eTangent: WriteLayerElementTangent(geometry); break;
      default: WriteLayerElementsOfType(geometry, type); break;
    }
  };
  parts.uvs = [&](int channel) { WriteLayerElementUV(geometry, channel); };
  parts.userData = [&] { WriteLayerElementUserData(geometry); };
  // The returned bool is dropped: a geometry without a node just gets no texture blocks.
  parts.textures = [&](int channel) { WriteLayerElementTexture(geometry, channel); };
  // Passing true keeps unwritten elements in the Layer records with index 0, such as the normals
  // of a geometry that is not a mesh.
  WriteLayerSection(geometry, parts, true);
  // 7.1 files keep blend-shape targets inside their geometry.
  if (file->GetFileVersion() / 100 == 71 && geometryBase->Is(KFbxGeometry::ClassId()) &&
      geometryBase->GetAttributeType() != eKFbxTrimNurbsSurface)
    WriteInlineShapes(static_cast<KFbxGeometry*>(geometryBase), false);
  // Clears the map again so that no element pointers are kept after this geometry is done.
  elementIndices.clear();
}

// ---- Line body -----------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteLine(KFbxLine* line) {
  // A line without points writes nothing at all, not even its layers or properties.
  if (line->ControlPointCount() <= 0) return;
  KFbxFieldFile& out = *file;
  WriteGeometryLayers(line);
  out.WriteStringField("Type", "Line");
  out.WriteIntField("LineVersion", 100);
  WritePointArray("Points", line->ControlPointCount(), line->ControlPointData(), line->GetPivotMatrix(), false);
  const int count = line->GetIndexArraySize();
  if (count > 0) {
    // The indices are copied because the end marks below change them, and the line itself must
    // stay as it was.
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      values[size_t(i)] = line->GetPointIndexAt(i);
    for (int e = 0; e < line->GetEndPointCount(); ++e) {
      const int at = line->GetEndPointAt(e);
      // An end point is stored as its bitwise complement: indices 0, 1, 2, 3 with ends at
      // positions 1 and 3 become 0, -2, 2, -4. Plain negation could not mark point 0, whose
      // complement is -1. The test for a non-negative value keeps a repeated end position from
      // flipping the mark back.
      if (at >= 0 && at < count && values[size_t(at)] >= 0) values[size_t(at)] = ~values[size_t(at)];
    }
    out.BeginField("PointsIndex");
    out.WriteIntArray(count, values.data());
    out.EndField();
  }
  writer->WriteObjectProperties(line);
}
