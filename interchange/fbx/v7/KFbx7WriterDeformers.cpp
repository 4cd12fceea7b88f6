// Deformers (skins, clusters, vertex-cache deformers, blend shapes and their
// channels), bind and rest poses, blend-shape target shapes, geometry
// weighted maps, generic nodes, caches, implementations, binding tables and
// operators, selection nodes and selection sets. The bodies are shared with
// the FBX 6.1 writer, which writes them through its `shared` data object:
// `plain` selects the 6.1 form of lists (plain values instead of typed
// arrays) and of node references (names instead of ids).

#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/deformers/KFbxCachedEffect.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSelectionSet.h"

#include <vector>

namespace {

// The 16 values of a matrix, row after row.
void FbxDeformMatrixField(KFbxFieldFile& out, const char* name, const double* values, bool plain) {
  // The plain form puts the 16 values straight into the field; the other form puts them in one
  // typed array. The values and their order are the same in both.
  if (plain) {
    out.WriteDoublesField(name, 16, values);
    return;
  }
  out.BeginField(name);
  out.WriteDoubleArray(16, values);
  out.EndField();
}

// The parent matrix rebuilt from its translation, rotation and scaling.
KFbxAffineMat44 FbxDeformRebuilt(const KFbxAffineMat44& m) {
  // Whatever translation, rotation and scaling cannot express, such as shear, is lost in the
  // rebuilt matrix.
  return KFbxAffineMat44(m.GetTranslation(), m.GetRotation(), m.GetScaling());
}

}  // namespace

// ---- Lists ----------------------------------------------------------------------------------

namespace {

// A field of values: one plain value each through writeOne, else one array
// through writeArray.
template <class T> void Fbx7WriteList(KFbxFieldFile& out, const char* name, int count, const T* values, bool plain,
                                      bool (KFbxFieldFile::*writeOne)(T),
                                      bool (KFbxFieldFile::*writeArray)(int, const T*, int, int)) {
  // The field is written even for a count of 0, so callers that want no field for an empty list
  // must test first. With three values the plain form calls writeOne three times, the other form
  // calls writeArray once with a count of 3.
  out.BeginField(name);
  if (plain) {
    for (int i = 0; i < count; ++i)
      (out.*writeOne)(values[i]);
  } else {
    (out.*writeArray)(count, values, 1, 0);
  }
  out.EndField();
}

}  // namespace

// The member functions passed on must agree with the value type; that is why integers and doubles
// each have their own small entry point around the one template.
void KFbx7WriterImpl::WriteIntList(const char* name, int count, const int32_t* values, bool plain) {
  Fbx7WriteList(*file, name, count, values, plain, &KFbxFieldFile::WriteInt, &KFbxFieldFile::WriteIntArray);
}

void KFbx7WriterImpl::WriteDoubleList(const char* name, int count, const double* values, bool plain) {
  Fbx7WriteList(*file, name, count, values, plain, &KFbxFieldFile::WriteDouble, &KFbxFieldFile::WriteDoubleArray);
}

// ---- Deformers --------------------------------------------------------------------------------

void KFbx7WriterImpl::BeginVersionedObject(KFbxObject* object, const char* typeName, const char* subType, int version) {
  // Leaves the field and its block open so that the caller can add its body after the properties.
  // Each call needs a matching EndObject, otherwise the next object would be nested inside this
  // one.
  WriteObjectHeader(object, typeName, subType);
  file->BeginBlock();
  file->WriteIntField("Version", version);
  writer->WriteObjectProperties(object);
}

// Closes from the inside out: first the block, then the field opened by WriteObjectHeader. It fits
// only where BeginBlock has been called after the header.
void KFbx7WriterImpl::EndObject() {
  file->EndBlock();
  file->EndField();
}

void KFbx7WriterImpl::WriteSkin(KFbxObject* object) {
  auto* skin = static_cast<KFbxSkin*>(object);
  BeginVersionedObject(skin, "Deformer", "Skin", 101);
  // The skinning type, point indices and blend weights go into files of version 7200 and up; a
  // 7100 file gets the deform accuracy alone.
  WriteSkinBody(skin, file->GetFileVersion() >= 7200);
  EndObject();
}

void KFbx7WriterImpl::WriteSkinBody(KFbxSkin* skin, bool blendFields) {
  KFbxFieldFile& out = *file;
  out.WriteDoubleField("Link_DeformAcuracy", skin->GetDeformAccuracy());
  if (!blendFields) return;
  static const char* const kSkinningTypes[] = {nullptr, "Linear", "DualQuaternion", "Blend"};
  const int type = skin->GetSkinningType();
  // The range test guards the table: entry 0 is null and there is nothing past entry 3. A type
  // outside 1 to 3 leaves the field out, but the point indices below are still written.
  if (type >= 1 && type <= 3) out.WriteStringField("SkinningType", kSkinningTypes[type]);
  const int count = skin->GetControlPointIndexCount();
  if (count > 0) {
    WriteIntList("Indexes", count, skin->GetControlPointIndices(), false);
    // Blend weights run parallel to the indices, so both use the same count. They are written for
    // the blend type only, while "Indexes" appears for every type that has points.
    if (type == KFbxSkin::eBlend) WriteDoubleList("BlendWeights", count, skin->GetBlendWeights(), false);
  }
}

void KFbx7WriterImpl::WriteCluster(KFbxObject* object) {
  // The false passed to the body selects typed arrays, so a cluster without control points has
  // neither "Indexes" nor "Weights" in a 7.x file.
  BeginVersionedObject(object, "Deformer", "Cluster", 100);
  WriteClusterBody(static_cast<KFbxCluster*>(object), false);
  EndObject();
}

void KFbx7WriterImpl::WriteClusterBody(KFbxCluster* cluster, bool plain) {
  KFbxFieldFile& out = *file;
  // Only these two link modes are named in the file; with any other mode the "Mode" field is
  // absent.
  if (cluster->GetLinkMode() == KFbxCluster::eAdditive) out.WriteStringField("Mode", "Additive");
  if (cluster->GetLinkMode() == KFbxCluster::eTotal1) out.WriteStringField("Mode", "Total1");
  out.BeginField("UserData");
  out.WriteString(cluster->GetUserDataID());
  out.WriteString(cluster->GetUserData());
  out.EndField();
  const int count = cluster->GetControlPointIndexCount();
  // The plain form writes both lists even when they are empty; the typed form drops them for a
  // count of 0. Indices and weights share one count, so entry k of one belongs to entry k of the
  // other.
  if (plain || count > 0) {
    WriteIntList("Indexes", count, cluster->GetControlPointIndices(), plain);
    WriteDoubleList("Weights", count, cluster->GetControlPointWeights(), plain);
  }
  // The file holds T . L^-1 (the transform taken relative to the link).
  const KFbxAffineMat44 link = cluster->GetTransformLinkMatrix();
  const KFbxAffineMat44 inverse = link.Inverse();
  // With the link at translation (10, 0, 0) and the transform at (12, 0, 0), both without rotation
  // or scaling, the stored translation is (2, 0, 0). Multiplying the stored "TransformLink" by
  // this result gives the original transform again, so the order of the factors matters.
  const KFbxAffineMat44 transform = inverse * cluster->GetTransformMatrix();
  FbxDeformMatrixField(out, "Transform", transform.Data(), plain);
  FbxDeformMatrixField(out, "TransformLink", link.Data(), plain);
  if (cluster->SrcModelReference.IsValid()) {
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    // A valid reference is not enough: a node must be connected to it, otherwise the whole
    // "AssociateModel" block is left out.
    if (cluster->SrcModelReference.GetSourceObject(&nodeClass, 0)) {
      // Taken relative to the link with the same inverse as "Transform", so a change of convention
      // has to be made in both places.
      const KFbxAffineMat44 associate = inverse * cluster->GetAssociateModelTransform();
      out.BeginField("AssociateModel");
      out.BeginBlock();
      FbxDeformMatrixField(out, "Transform", associate.Data(), plain);
      out.EndBlock();
      out.EndField();
    }
  }
  // The temporary matrix lives until the end of this call, so the pointer from Data() is valid
  // while the field is written; it must not be stored for later use.
  if (cluster->IsTransformParentSet())
    FbxDeformMatrixField(out, "TransformParent", FbxDeformRebuilt(cluster->GetTransformParentMatrix()).Data(), plain);
}

// For deformers without data beyond their properties. The sub-type in the header comes from the
// object's class, so one body serves several classes.
void KFbx7WriterImpl::WritePropertiesOnlyDeformer(KFbxObject* object) {
  BeginVersionedObject(object, "Deformer", object->GetClassId().GetFbxSubTypeName(), 100);
  EndObject();
}

void KFbx7WriterImpl::WriteBlendShapeChannel(KFbxObject* object) {
  auto* channel = static_cast<KFbxBlendShapeChannel*>(object);
  BeginVersionedObject(channel, "Deformer", "BlendShapeChannel", 100);
  file->WriteDoubleField("DeformPercent", channel->DeformPercent.GetDouble());
  const int targets = channel->GetTargetShapeCount();
  if (targets > 0) {
    // One full weight per target; the channel keeps them in target order.
    std::vector<double> weights(size_t(targets), 100.0);
    // The vector starts with 100 for each target and the kept weights overwrite it from the front.
    // Three targets with kept weights 30 and 60 give 30, 60, 100; kept weights beyond the target
    // count are ignored.
    const double* kept = channel->GetTargetShapeFullWeights();
    for (int i = 0; i < targets && i < channel->GetFullWeightCount(); ++i)
      weights[size_t(i)] = kept[i];
    WriteDoubleList("FullWeights", targets, weights.data(), false);
  }
  EndObject();
}

// ---- Poses ---------------------------------------------------------------------------------------

void KFbx7WriterImpl::WritePoseObject(KFbxObject* object) { WritePose(static_cast<KFbxPose*>(object)); }

bool KFbx7WriterImpl::WritePose(KFbxPose* pose) {
  // A refused header has opened the field but no block, so the field is closed by itself here and
  // the answer is false.
  if (!WriteObjectHeader(pose, "Pose", pose->GetTypeName())) {
    file->EndField();
    return false;
  }
  file->BeginBlock();
  // The property block is passed in as a function because it belongs in the middle of the body,
  // between "Version" and "NbPoseNodes". The 6.1 writer can thus share the body and supply its own
  // properties.
  WritePoseBody(pose, false, [this](KFbxPose* written) { writer->WriteObjectProperties(written); });
  EndObject();
  return true;
}

void KFbx7WriterImpl::WritePoseBody(KFbxPose* pose, bool plain, const std::function<void(KFbxPose*)>& properties) {
  KFbxFieldFile& out = *file;
  const bool bind = pose->IsBindPose();
  out.WriteStringField("Type", bind ? "BindPose" : "RestPose");
  out.WriteIntField("Version", 100);
  properties(pose);
  const int count = pose->GetCount();
  out.WriteIntField("NbPoseNodes", count);
  for (int i = 0; i < count; ++i) {
    out.BeginField("PoseNode");
    out.BeginBlock();
    if (plain) {
      // The 6.1 form refers to a node by name, so a node named Hip becomes "Model::Hip".
      out.WriteStringField("Node", (KString("Model::") + pose->GetNodeName(i).currentName).Text());
    } else {
      KFbxNode* node = pose->GetNode(i);
      // An entry without a node gets -1 and not 0, because 0 is the id of the scene's root node.
      // The entry itself stays, which keeps the number of "PoseNode" blocks equal to
      // "NbPoseNodes".
      out.WriteInt64Field("Node", node ? GetObjectId(node) : -1);
    }
    FbxDeformMatrixField(out, "Matrix", pose->GetMatrix(i).Data(), plain);
    // Written for rest poses only; a bind pose carries no such flag.
    if (!bind) out.WriteBoolField("Local", pose->IsLocalMatrix(i));
    out.EndBlock();
    out.EndField();
  }
}

// ---- Shapes ---------------------------------------------------------------------------------------

void KFbx7WriterImpl::CollectChangedPoints(int baseCount, const KFbxVector4* base, int shapeCount,
                                           const KFbxVector4* shape, std::vector<int32_t>& changed, bool& deltas) {
  changed.clear();
  deltas = false;
  // Points are compared one to one, so the two sets must have the same size. With different counts
  // or a null array nothing is compared and deltas stays false.
  if (baseCount == shapeCount && base && shape) {
    // The comparison is exact, without a tolerance, and leaves out the fourth component. If only
    // point 2 of four has moved, changed becomes {2} and deltas true.
    for (int i = 0; i < baseCount; ++i)
      if (base[i][0] != shape[i][0] || base[i][1] != shape[i][1] || base[i][2] != shape[i][2]) changed.push_back(i);
    deltas = !changed.empty();
  }
  // The list is never handed back empty. With no difference found it holds point 0 and deltas
  // stays false, which makes the callers write one zero delta for that point.
  if (changed.empty()) changed.push_back(0);
}

bool KFbx7WriterImpl::WriteShapeBody(KFbxShape* shape, KFbxGeometry* base, bool inlineForm, bool plain) {
  // The test comes before any output, so a false answer means that nothing was written and no
  // field is left open.
  if (!base) return false;
  KFbxFieldFile& out = *file;
  std::vector<int32_t> changed;
  bool deltas = false;
  CollectChangedPoints(base->ControlPointCount(), base->ControlPointData(), shape->ControlPointCount(),
                       shape->ControlPointData(), changed, deltas);
  const KFbxAffineMat44 pivot = base->GetPivotMatrix();
  // The inline form wraps the body in a "Shape" field of its own. In the object form the caller
  // has already opened the record, so only a version is added here and nothing is closed at the
  // end.
  if (inlineForm) {
    out.BeginField("Shape");
    out.WriteString(shape->GetName());
    out.BeginBlock();
  } else {
    out.WriteIntField("Version", 100);
  }
  WriteIntList("Indexes", int(changed.size()), changed.data(), plain);
  // Three values for each changed point, in the order of "Indexes": entries 3k to 3k + 2 belong to
  // changed[k]. They start at zero and stay so when there are no deltas.
  std::vector<double> values(changed.size() * 3, 0.0);
  // With deltas false the point arrays may be null or of different lengths, so they must not be
  // read outside this test.
  if (deltas) {
    const KFbxVector4* basePoints = base->ControlPointData();
    const KFbxVector4* shapePoints = shape->ControlPointData();
    for (size_t k = 0; k < changed.size(); ++k) {
      const int i = changed[k];
      // The pivot is applied to both points before they are subtracted. Its translation cancels
      // out, and its rotation and scaling act on the delta. With a pivot that only translates, (1,
      // 0, 0) moved to (1, 2, 0) gives the delta (0, 2, 0).
      const KFbxVector4 moved = pivot.MultiplyVector(shapePoints[i]);
      const KFbxVector4 rest = pivot.MultiplyVector(basePoints[i]);
      for (int c = 0; c < 3; ++c)
        values[k * 3 + size_t(c)] = moved[c] - rest[c];
    }
  }
  WriteDoubleList("Vertices", int(values.size()), values.data(), plain);
  // The type test also protects the cast: normals are looked up through polygon vertices, which
  // the code reads from a mesh.
  if (base->GetAttributeType() == eKFbxMesh) WriteShapeNormals(shape, static_cast<KFbxMesh*>(base), changed, plain);
  if (inlineForm) {
    out.EndBlock();
    out.EndField();
  }
  return true;
}

void KFbx7WriterImpl::WriteShapeNormals(KFbxShape* shape, KFbxMesh* base, const std::vector<int32_t>& changed,
                                        bool plain) {
  KFbxLayer* baseLayer = base->GetLayer(0);
  KFbxLayerElement* baseNormals = baseLayer ? baseLayer->GetNormals() : nullptr;
  // Without base normals there is no "Normals" field at all. If only the shape's normals are
  // missing or do not match, the field is still written, filled with zeros.
  if (!baseNormals) return;
  KFbxLayer* shapeLayer = shape->GetLayer(0);
  KFbxLayerElement* shapeNormals = shapeLayer ? shapeLayer->GetNormals() : nullptr;
  const int mapping = baseNormals->GetMappingMode();
  // Deltas are taken only if both normal elements use the same mapping and the same reference
  // mode, the mapping is by control point or by polygon vertex, and the shape has normals at all.
  // Otherwise the arrays could not be compared entry by entry.
  const bool deltasOn =
      shapeNormals && shapeNormals->GetMappingMode() == mapping &&
      shapeNormals->GetReferenceMode() == baseNormals->GetReferenceMode() &&
      (mapping == KFbxLayerElement::eByControlPoint || mapping == KFbxLayerElement::eByPolygonVertex) &&
      shapeNormals->GetDirectArray().GetCount() > 0;
  const bool indexed = baseNormals->GetReferenceMode() != KFbxLayerElement::eDirect;
  std::vector<double> values(changed.size() * 3, 0.0);
  if (deltasOn) {
    const KFbxAffineMat44 pivot = base->GetPivotMatrix();
    KFbxLayerElementArray& baseArray = baseNormals->GetDirectArray();
    KFbxLayerElementArray& shapeArray = shapeNormals->GetDirectArray();
    const int vertexCount = base->GetPolygonVertexCount();
    const int32_t* polygonVertices = base->PolygonVertexData();
    // Each skip in this loop leaves the zeros of entry k in place. The list therefore keeps three
    // values per changed point and stays in step with "Indexes".
    for (size_t k = 0; k < changed.size(); ++k) {
      int q = changed[k];
      if (indexed) {
        // In indexed mode q goes from control point to polygon vertex, then through the index
        // array to a normal. With polygon vertices 0, 1, 2, 2, 1, 3, point 3 is found at position
        // 5, and index entry 5 names the normal.
        if (mapping == KFbxLayerElement::eByPolygonVertex) {
          int found = -1;
          // The search stops at the first polygon vertex that uses the point, so a point with
          // several normals is represented by the first of them. It runs once for each changed
          // point, which can be slow on large meshes.
          for (int j = 0; j < vertexCount && found < 0; ++j)
            if (polygonVertices[j] == q) found = j;
          // A changed point that no polygon uses gets a zero normal delta.
          if (found < 0) continue;
          q = found;
        }
        KFbxLayerElementArray& indices = baseNormals->GetIndexArray();
        // A position beyond the index array has no normal to look up, so the point keeps its zero
        // delta.
        if (q >= indices.GetCount()) continue;
        q = indices.GetIntAt(q);
      }
      // Normals beyond the shape's or the base's own count have no delta.
      if (q < 0 || q >= baseArray.GetCount() || q >= shapeArray.GetCount()) continue;
      const KFbxVector4 moved = pivot.MultiplyVector(shapeArray.GetVector4Copy(q));
      const KFbxVector4 rest = pivot.MultiplyVector(baseArray.GetVector4Copy(q));
      for (int c = 0; c < 3; ++c)
        values[k * 3 + size_t(c)] = moved[c] - rest[c];
    }
  }
  WriteDoubleList("Normals", int(values.size()), values.data(), plain);
}

void KFbx7WriterImpl::WriteInlineShapes(KFbxGeometry* geometry, bool plain) {
  for (int b = 0; b < geometry->GetDeformerCount(KFbxDeformer::eBlendShape); ++b) {
    auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(b, KFbxDeformer::eBlendShape));
    // The null test sits in the loop condition, so an empty deformer slot simply yields no
    // channels.
    for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
      KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
      // Just the first target shape of a channel is written in this form. The conditional binds
      // the shape to null when the channel is null or has no targets.
      if (KFbxShape* shape = channel && channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr)
        WriteShapeBody(shape, geometry, true, plain);
    }
  }
}

// A shape without an owner geometry makes the body answer false, and then the property block is
// left out as well.
void KFbx7WriterImpl::WriteShapeObject(KFbxShape* shape) {
  // The record around the body is the node attribute's "Geometry" object;
  // the property block follows the body once more.
  if (WriteShapeBody(shape, shape->GetOwnerGeometry(), false, false)) writer->WriteObjectProperties(shape);
}

// ---- Geometry weighted maps ---------------------------------------------------------------------------

void KFbx7WriterImpl::WriteGeometryWeightedMaps(KFbxDocument* from) {
  // The objects are collected before the first one is written; the loop then only has to watch for
  // a cancel between two complete records.
  DepthList list;
  CollectObjectsOfClass(from, KFbxGeometryWeightedMap::ClassId(), list, nullptr, false);
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    WriteObjectHeader(entry.object, "GeometryWeightedMap", entry.object->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    WriteGeometryWeightedMapBody(static_cast<KFbxGeometryWeightedMap*>(entry.object));
    EndObject();
  }
}

void KFbx7WriterImpl::WriteGeometryWeightedMapBody(KFbxGeometryWeightedMap* map) {
  KFbxFieldFile& out = *file;
  const KFbxIndexWeightTable* values = map->GetValues();
  // A map without a table still gets its version and two zero counts. The loop below then does not
  // run, so the null table is never read.
  const int sources = values ? values->GetCount(KFbxIndexWeightTable::eSource) : 0;
  out.WriteIntField("Version", 100);
  out.WriteIntField("SourceCount", sources);
  out.WriteIntField("DestinationCount", values ? values->GetCount(KFbxIndexWeightTable::eDestination) : 0);
  for (int i = 0; i < sources; ++i) {
    const int links = values->GetLinkCount(KFbxIndexWeightTable::eSource, i);
    // Sources without links leave no field. Each "IndexMapping" starts with its source index, so
    // gaps in the numbering can be recognised.
    if (links < 1) continue;
    out.BeginField("IndexMapping");
    out.WriteInt(i);
    // The link count precedes the pairs of index and weight. Source 4 linked to 7 with 0.25 and to
    // 9 with 0.75 is written as 4, 2, 7, 0.25, 9, 0.75.
    out.WriteInt(links);
    for (int k = 0; k < links; ++k) {
      const KFbxIndexWeightTable::KFbxWeightedLink* link = values->GetLink(KFbxIndexWeightTable::eSource, i, k);
      // A null link is written as the pair 0 and 0.0 instead of being skipped, because the count
      // already written promises that many pairs.
      out.WriteInt(link ? link->mIndex : 0);
      out.WriteDouble(link ? link->mWeight : 0.0);
    }
    out.EndField();
  }
}

// ---- Generic nodes, caches, implementations, bindings ---------------------------------------------------

void KFbx7WriterImpl::WriteGenericNode(KFbxObject* object) {
  BeginVersionedObject(object, "GenericNode", "GenericNode", 100);
  EndObject();
}

// All the data of a cache object is in its property block, so the body after the version and
// properties is empty.
void KFbx7WriterImpl::WriteCache(KFbxObject* object) {
  BeginVersionedObject(object, "Cache", object->GetClassId().GetFbxSubTypeName(), 100);
  EndObject();
}

void KFbx7WriterImpl::WriteImplementation(KFbxObject* object) {
  BeginVersionedObject(object, "Implementation", object->GetClassId().GetFbxSubTypeName(), 100);
  EndObject();
}

void KFbx7WriterImpl::WriteBindingTable(KFbxObject* object) {
  BeginVersionedObject(object, "BindingTable", object->GetClassId().GetFbxSubTypeName(), 100);
  // Binding tables and binding operators share a base class that holds the entries, so one
  // function writes both. The object passed in must derive from that base.
  WriteBindingEntries(static_cast<KFbxBindingTableBase*>(object));
  EndObject();
}

void KFbx7WriterImpl::WriteBindingOperator(KFbxObject* object) {
  BeginVersionedObject(object, "BindingOperator", object->GetClassId().GetFbxSubTypeName(), 100);
  WriteBindingEntries(static_cast<KFbxBindingTableBase*>(object));
  EndObject();
}

void KFbx7WriterImpl::WriteBindingEntries(KFbxBindingTableBase* table) {
  KFbxFieldFile& out = *file;
  for (int i = 0; i < table->CountEntries(); ++i) {
    const KFbxBindingTableEntry& entry = table->EntryAt(i);
    out.BeginField("Entry");
    // Each entry is four strings in a fixed order: source, type of the source, destination, type
    // of the destination. The argument of GetEntryType selects the side, true for the source.
    out.WriteString(entry.GetSource());
    out.WriteString(entry.GetEntryType(true));
    out.WriteString(entry.GetDestination());
    out.WriteString(entry.GetEntryType(false));
    out.EndField();
  }
}

// ---- Selection nodes and sets -------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteSelectionNodes(KFbxDocument* from) {
  const KFbxClassHandle classId = KFbxSelectionNode::ClassId();
  // The count is asked for again on each pass, and the cancel flag is read before a record is
  // opened, so no record is left half written.
  for (int i = 0; i < from->GetSrcObjectCount(&classId) && !cancelled; ++i) {
    auto* node = static_cast<KFbxSelectionNode*>(from->GetSrcObject(&classId, i));
    WriteObjectHeader(node, "SelectionNode", node->GetClassId().GetFbxSubTypeName());
    file->BeginBlock();
    // The version number stands in a field named "SelectionNode" and not "Version", which is why
    // BeginVersionedObject is not used here.
    file->WriteIntField("SelectionNode", 100);
    writer->WriteObjectProperties(node);
    WriteSelectionNodeBody(node);
    EndObject();
  }
}

void KFbx7WriterImpl::WriteSelectionNodeBody(KFbxSelectionNode* node) {
  KFbxFieldFile& out = *file;
  const KFbxObject* selected = node->GetObject();
  // The selected object's name is used if there is one, else the selection node's own name; both
  // get the "Model::" prefix. A selected object named Arm gives "Model::Arm".
  out.WriteStringField("Node", (KString("Model::") + (selected ? selected->GetName() : node->GetName())).Text());
  out.WriteBoolField("IsTheNodeInSet", node->mIsTheNodeInSet);
  const std::pair<const char*, const std::vector<int32_t>*> lists[] = {
      {"VertexIndexArray", &node->mVertexIndexArray},
      {"EdgeIndexArray", &node->mEdgeIndexArray},
      {"PolygonIndexArray", &node->mPolygonIndexArray}};
  // Empty lists leave no field. The true requests plain values, so these lists are not typed
  // arrays in a 7.x file either.
  for (const auto& list : lists)
    if (!list.second->empty()) WriteIntList(list.first, int(list.second->size()), list.second->data(), true);
}

void KFbx7WriterImpl::WriteSelectionSets(KFbxDocument* from) {
  const KFbxClassHandle classId = KFbxSelectionSet::ClassId();
  for (int i = 0; i < from->GetSrcObjectCount(&classId) && !cancelled; ++i) {
    auto* set = static_cast<KFbxSelectionSet*>(from->GetSrcObject(&classId, i));
    // The version and the property block come first; the member list follows them in the same
    // block.
    BeginVersionedObject(set, "Collection", set->GetClassId().GetFbxSubTypeName(), 100);
    WriteSelectionSetMembers(set);
    EndObject();
  }
}

void KFbx7WriterImpl::WriteSelectionSetMembers(KFbxSelectionSet* set) {
  KFbxFieldFile& out = *file;
  out.WriteIntField("NbMembers", set->GetSrcObjectCount());
  // Members are sorted into two groups so that the selection nodes come first in the file; within
  // a group the connection order is kept. Sources A, S, B with S a selection node give
  // "SelectionNode::S", "Model::A", "Model::B".
  std::vector<KFbxObject*> selectionNodes, others;
  for (int i = 0; i < set->GetSrcObjectCount(); ++i) {
    KFbxObject* member = set->GetSrcObject(nullptr, i);
    if (!member) continue;
    (KString(member->GetClassId().GetName()) == KString("KFbxSelectionNode") ? selectionNodes : others)
        .push_back(member);
  }
  for (KFbxObject* member : selectionNodes)
    out.WriteStringField("Member", (KString("SelectionNode::") + member->GetName()).Text());
  for (KFbxObject* member : others)
    out.WriteStringField("Member", (KString("Model::") + member->GetName()).Text());
}

// ---- The scene's rigging objects in the "Objects" section ------------------------------------------------

void KFbx7WriterImpl::WriteRiggingObjects(KFbxDocument* from) {
  // The cancel flag is tested before each class because the answer of WriteObjectsOfClass is not
  // used here; the animation pass chains the answers instead.
  if (!cancelled) WriteObjectsOfClass(from, KFbxGenericNode::ClassId(), &KFbx7WriterImpl::WriteGenericNode);
  if (!cancelled) WriteObjectsOfClass(from, KFbxPose::ClassId(), &KFbx7WriterImpl::WritePoseObject);
}

// The order of the calls is the order of the classes in the file: skins, clusters, vertex caches,
// blend shapes, then their channels. After a cancel the remaining classes are skipped.
void KFbx7WriterImpl::WriteDeformerObjects(KFbxDocument* from) {
  if (!cancelled) WriteObjectsOfClass(from, KFbxSkin::ClassId(), &KFbx7WriterImpl::WriteSkin);
  if (!cancelled) WriteObjectsOfClass(from, KFbxCluster::ClassId(), &KFbx7WriterImpl::WriteCluster);
  if (!cancelled)
    WriteObjectsOfClass(from, KFbxVertexCacheDeformer::ClassId(), &KFbx7WriterImpl::WriteVertexCacheDeformer);
  if (!cancelled) WriteObjectsOfClass(from, KFbxBlendShape::ClassId(), &KFbx7WriterImpl::WriteBlendShape);
  if (!cancelled) WriteObjectsOfClass(from, KFbxBlendShapeChannel::ClassId(), &KFbx7WriterImpl::WriteBlendShapeChannel);
}

// withCaches decides about the cache objects only; implementations, binding tables and binding
// operators are written in either case.
void KFbx7WriterImpl::WriteBindingObjects(KFbxDocument* from, bool withCaches) {
  if (withCaches && !cancelled) WriteObjectsOfClass(from, KFbxCache::ClassId(), &KFbx7WriterImpl::WriteCache);
  if (!cancelled) WriteObjectsOfClass(from, KFbxImplementation::ClassId(), &KFbx7WriterImpl::WriteImplementation);
  if (!cancelled) WriteObjectsOfClass(from, KFbxBindingTable::ClassId(), &KFbx7WriterImpl::WriteBindingTable);
  if (!cancelled) WriteObjectsOfClass(from, KFbxBindingOperator::ClassId(), &KFbx7WriterImpl::WriteBindingOperator);
}

// Selection nodes are written before the sets, whose member lists refer to them by name.
void KFbx7WriterImpl::WriteSelectionObjects(KFbxDocument* from) {
  if (!cancelled) WriteSelectionNodes(from);
  if (!cancelled) WriteSelectionSets(from);
}
