// Content of skins, clusters, blend-shape channels, shape geometry, the
// legacy "Link" and "Shape" fields of a geometry, bind and rest poses,
// selection nodes and binding tables; after the connections, the checks of
// indices read from the file and the conversion of shape offsets into
// absolute shapes. The FBX 6 reader uses the same readers on its own file
// (lists there are plain values, which every list reader here accepts).

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/constraints/KFbxCharacter.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSelectionSet.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Typed arrays in 7.x files, plain values in 6.1 files and legacy links.
bool FbxRigHoldsArray(KFbxFieldFile& in) {
  // Only looks at the type code of the next value and reads nothing, so the caller can still
  // choose either way of reading.
  const char type = in.PeekValueType();
  return type == 'a' || type == 'i' || type == 'd' || type == 'f' || type == 'l' || type == 'b';
}

// The open field's values, whatever their form: an array through
// readArray, else each plain value through readOne.
template <class T> std::vector<T> FbxRigValues(KFbxFieldFile& in, const T* (KFbxFieldFile::*readArray)(int&),
                                               T (KFbxFieldFile::*readOne)()) {
  // The array is copied into a vector, so callers can leave the field before they use the values.
  // A null or empty array gives an empty vector.
  if (FbxRigHoldsArray(in)) {
    int count = 0;
    const T* values = (in.*readArray)(count);
    return values && count > 0 ? std::vector<T>(values, values + count) : std::vector<T>();
  }
  // The clamp keeps a negative count from turning into a huge size. The vector is sized first, and
  // then exactly that many values are read in file order.
  std::vector<T> values(size_t(std::max(in.GetRemainingValueCount(), 0)));
  for (T& value : values)
    value = (in.*readOne)();
  return values;
}

// Picks the int pair of readers for FbxRigValues. Index lists of clusters, skins, shapes and
// selection nodes come through here, so callers needn't know which form the file uses.
std::vector<int32_t> FbxRigInts(KFbxFieldFile& in) {
  return FbxRigValues(in, &KFbxFieldFile::ReadIntArray, &KFbxFieldFile::ReadInt);
}

std::vector<double> FbxRigDoubles(KFbxFieldFile& in) {
  return FbxRigValues(in, &KFbxFieldFile::ReadDoubleArray, &KFbxFieldFile::ReadDouble);
}

// min(count, length) values into the buffer, zeros after them; a count
// below 1 does nothing.
void KFbxCopyDoubleArray(KFbxFieldFile& in, int count, double* buffer) {
  if (count < 1) return;
  const std::vector<double> values = FbxRigDoubles(in);
  // The whole field is read before the copy, so the buffer needs room for count values only. With
  // count 4 and the values 0.5, 0.25, it receives 0.5, 0.25, 0, 0.
  for (int i = 0; i < count; ++i)
    buffer[i] = size_t(i) < values.size() ? values[size_t(i)] : 0.0;
}

// A 4x4 matrix, row by row, from an identity start: values the field lacks
// are 0, surplus values ignored, an absent field keeps the identity.
bool FbxRigMatrixField(KFbxFieldFile& in, const char* name, double out[16]) {
  // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored by rows, and they are the ones
  // divisible by 5. The identity is written before the lookup, so out is usable even when false is
  // returned.
  for (int i = 0; i < 16; ++i)
    out[i] = i % 5 == 0 ? 1.0 : 0.0;
  if (!in.SelectField(name)) return false;
  KFbxCopyDoubleArray(in, 16, out);
  in.LeaveField();
  return true;
}

// (i, j) = sum over k of a(i, k) b(k, j).
void FbxRigProduct(const double a[16], const double b[16], double out[16]) {
  // out must be a different array from a and b, because its elements are written while the inputs
  // are still being read. That is why ReadCluster keeps a separate product array.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = sum;
    }
}

KFbxAffineMat44 FbxRigAffine(const double values[16]) {
  KFbxAffineMat44 m;
  std::copy(values, values + 16, m.Data());
  return m;
}

// "Additive" 1, "Total1" 2, case-insensitive; the mode is first reset to 0.
void FbxRigReadLinkMode(KFbxFieldFile& in, KFbxCluster* cluster) {
  // A missing field reads as an empty string, which matches neither name, so the mode stays 0.
  cluster->SetLinkMode(0);
  const KString mode = in.ReadStringField("Mode", "");
  if (strcasecmp(mode.Text(), "Additive") == 0) cluster->SetLinkMode(KFbxCluster::eAdditive);
  if (strcasecmp(mode.Text(), "Total1") == 0) cluster->SetLinkMode(KFbxCluster::eTotal1);
}

// The id and the data are two strings of one field and must be read in this order. Without the
// field, the cluster's user data is not touched.
void FbxRigReadUserData(KFbxFieldFile& in, KFbxCluster* cluster) {
  if (!in.SelectField("UserData")) return;
  const KString id = in.ReadString();
  const KString data = in.ReadString();
  cluster->SetUserData(id.Text(), data.Text());
  in.LeaveField();
}

// Indices with their weights (weights only when there are indices; missing
// weights are 0).
void FbxRigReadClusterWeights(KFbxFieldFile& in, KFbxCluster* cluster) {
  // A cluster without indices is emptied explicitly, so it keeps no pairs from before.
  if (!in.SelectField("Indexes")) {
    cluster->SetControlPointIndexCount(0);
    return;
  }
  const std::vector<int32_t> indices = FbxRigInts(in);
  in.LeaveField();
  const int count = int(indices.size());
  cluster->SetControlPointIndexCount(count);
  // The count is read back to confirm that the cluster really holds that many entries before
  // anything is copied into its arrays.
  if (count < 1 || cluster->GetControlPointIndexCount() != count) return;
  std::copy(indices.begin(), indices.end(), cluster->GetControlPointIndices());
  double* weights = cluster->GetControlPointWeights();
  // The weights are zeroed first because the "Weights" field may be absent. If it is present but
  // short, KFbxCopyDoubleArray fills the rest with zeros.
  std::fill(weights, weights + count, 0.0);
  if (in.SelectField("Weights")) {
    KFbxCopyDoubleArray(in, count, weights);
    in.LeaveField();
  }
}

// Finds or creates the normals of layer 0, adding the layer itself when there is none; null means
// that one of these steps failed. Both modes are set even on an existing element, because
// ReadShapeContent and ExpandShape use the position in the direct array as the point index.
KFbxLayerElement* FbxRigNormalElement(KFbxGeometryBase* geometry) {
  if (geometry->GetLayerCount() < 1 && geometry->CreateLayer() < 0) return nullptr;
  KFbxLayer* layer = geometry->GetLayer(0);
  if (!layer) return nullptr;
  KFbxLayerElement* element = layer->ElementAt(KFbxLayerElement::eNormal);
  if (!element) element = layer->MakeElement(KFbxLayerElement::eNormal);
  if (!element) return nullptr;
  element->SetMappingMode(KFbxLayerElement::eByControlPoint);
  element->SetReferenceMode(KFbxLayerElement::eDirect);
  return element;
}

}  // namespace

// The list helpers above are local to their unnamed namespace; these two functions make them
// callable from elsewhere.
std::vector<int32_t> KFbxReadIntList(KFbxFieldFile& in) { return FbxRigInts(in); }
std::vector<double> KFbxReadDoubleList(KFbxFieldFile& in) { return FbxRigDoubles(in); }

// ---- Deformers ---------------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadDeformerSkin(KFbxSkin* skin, bool withProperties) {
  // Content at version 100 or below ends after the accuracy. The skinning type is read only above
  // that, and the index and weight lists only when the type turns out to be blend. An absent
  // version counts as 100.
  KFbxFieldFile& in = *file;
  const int version = in.ReadIntField("Version", 100);
  if (withProperties) ReadObjectProperties(skin);
  if (in.SelectField("Link_DeformAcuracy")) {
    skin->SetDeformAccuracy(in.ReadDouble());
    in.LeaveField();
  }
  if (version <= 100) return true;
  // An unknown or missing type name leaves the skin rigid. Otherwise the value is the table
  // position plus one, so "DualQuaternion" at position 1 gives 2; the order of kTypes must
  // therefore follow the skin's type values.
  skin->SetSkinningType(KFbxSkin::eRigid);
  const KString type = in.ReadStringField("SkinningType", "");
  static const char* const kTypes[] = {"Linear", "DualQuaternion", "Blend"};
  for (int i = 0; i < 3; ++i)
    if (strcasecmp(type.Text(), kTypes[i]) == 0) skin->SetSkinningType(i + 1);
  if (skin->GetSkinningType() != KFbxSkin::eBlend || !in.SelectField("Indexes")) return true;
  const std::vector<int32_t> indices = FbxRigInts(in);
  in.LeaveField();
  const int count = int(indices.size());
  skin->SetControlPointIndexCount(count);
  // As for clusters, the arrays are written only once the skin reports the requested size. Blend
  // weights start at zero in case their field is absent or short.
  if (count < 1 || skin->GetControlPointIndexCount() != count) return true;
  std::copy(indices.begin(), indices.end(), skin->GetControlPointIndices());
  std::fill(skin->GetBlendWeights(), skin->GetBlendWeights() + count, 0.0);
  if (in.SelectField("BlendWeights")) {
    KFbxCopyDoubleArray(in, count, skin->GetBlendWeights());
    in.LeaveField();
  }
  return true;
}

// Reads a cluster stored as an object of its own, whereas ReadLinkCluster handles one nested in a
// geometry. Missing "Transform" or "TransformLink" fields count as identity, so without
// "Transform" the cluster's transform equals the link matrix.
bool KFbx7ReaderImpl::ReadCluster(KFbxCluster* cluster, bool withProperties) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("Version", 100);
  if (withProperties) ReadObjectProperties(cluster);
  FbxRigReadLinkMode(in, cluster);
  FbxRigReadUserData(in, cluster);
  FbxRigReadClusterWeights(in, cluster);
  double t[16], l[16], product[16];
  FbxRigMatrixField(in, "Transform", t);
  FbxRigMatrixField(in, "TransformLink", l);
  // The file holds the transform relative to the link.
  FbxRigProduct(t, l, product);
  cluster->SetTransformMatrix(FbxRigAffine(product));
  cluster->SetTransformLinkMatrix(FbxRigAffine(l));
  if (in.SelectField("AssociateModel")) {
    if (in.EnterBlock()) {
      double a[16];
      // Here the matrix must be present: without it the associate transform stays unset. It is
      // relative to the link as well, so it is multiplied by the same l.
      if (FbxRigMatrixField(in, "Transform", a)) {
        FbxRigProduct(a, l, product);
        cluster->SetAssociateModelTransform(FbxRigAffine(product));
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  double p[16];
  // The parent matrix is stored as read, without the link product, and only when the field exists.
  if (FbxRigMatrixField(in, "TransformParent", p)) cluster->SetTransformParentMatrix(FbxRigAffine(p));
  return true;
}

bool KFbx7ReaderImpl::ReadBlendShapeChannel(KFbxBlendShapeChannel* channel) {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("FullWeights")) return true;
  // The channel's weights follow its targets, which the connections attach
  // later: kept here until then (ApplyFullWeights).
  fullWeights[channel] = FbxRigDoubles(in);
  in.LeaveField();
  return true;
}

// ---- Shapes ---------------------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadShapeContent(KFbxShape* shape) {
  // The index list comes first because its length sizes the points and the normals; the two value
  // lists are then cut to those sizes. The vertices are offsets from the base geometry until
  // ExpandShape makes them absolute.
  KFbxFieldFile& in = *file;
  int count = 0;
  if (in.SelectField("Indexes")) {
    const std::vector<int32_t> indices = FbxRigInts(in);
    in.LeaveField();
    count = int(indices.size());
    shape->SetPointIndexCount(count);
    // Copied only if the shape accepted the size, and skipped for an empty list, where there is
    // nothing to copy.
    if (shape->CountPointIndices() == count && count > 0)
      std::copy(indices.begin(), indices.end(), shape->PointIndexData());
    shape->InitControlPoints(count);
    shape->InitNormals(count);
  }
  if (in.SelectField("Vertices")) {
    const std::vector<double> values = FbxRigDoubles(in);
    in.LeaveField();
    // Triples beyond the shape's points are dropped.
    KFbxVector4* points = shape->ControlPointData();
    // With 2 points and 9 values there are 3 triples, of which 2 are stored. With 2 points and 4
    // values only 1 triple is complete, so the second point is not written.
    const int triples = std::min(int(values.size() / 3), shape->ControlPointCount());
    for (int i = 0; i < triples; ++i)
      for (int c = 0; c < 3; ++c)
        points[i][c] = values[size_t(i) * 3 + size_t(c)];
  }
  if (in.SelectField("Normals")) {
    const std::vector<double> values = FbxRigDoubles(in);
    in.LeaveField();
    if (KFbxLayerElement* element = FbxRigNormalElement(shape)) {
      KFbxLayerElementArray& normals = element->GetDirectArray();
      // Bounded by the number of complete triples and by the entries the element already has, so
      // surplus normals never enlarge it.
      for (int i = 0; i < int(values.size() / 3) && i < normals.GetCount(); ++i) {
        const KFbxVector4 normal(values[size_t(i) * 3], values[size_t(i) * 3 + 1], values[size_t(i) * 3 + 2], 0.0);
        normals.SetAt(i, &normal, 15);
      }
    }
  }
  return true;
}

bool KFbx7ReaderImpl::ReadGeometryLinks(KFbxGeometry* geometry) {
  // With the option off, the links are skipped and success is still reported, so the geometry
  // itself goes on loading.
  if (!BoolOption("Import|AdvOptGrp|FileFormat|Fbx|Link", true)) return true;
  KFbxFieldFile& in = *file;
  KFbxSkin* skin = nullptr;
  const int count = in.GetInstanceCountOf("Link");
  for (int i = 0; i < count; ++i) {
    if (!in.SelectField("Link")) break;
    // The scene is the preferred owner; the manager is used when there is no scene or when
    // creation there gave nothing.
    KFbxCluster* cluster = KFbxCluster::Create(targetScene ? static_cast<KFbxObject*>(targetScene) : nullptr, "");
    if (!cluster && manager) cluster = KFbxCluster::Create(manager, "");
    if (cluster) {
      ReadLinkCluster(cluster);
      // Links of a geometry that already has a skin join that skin.
      if (!skin && geometry->GetDeformerCount(KFbxDeformer::eSkin) > 0)
        skin = static_cast<KFbxSkin*>(geometry->GetDeformer(0, KFbxDeformer::eSkin));
      if (!skin) {
        skin = targetScene ? KFbxSkin::Create(targetScene, "") : KFbxSkin::Create(manager, "");
        if (skin) geometry->AttachDeformer(skin);
      }
      if (skin) skin->AddCluster(cluster);
    }
    in.LeaveField();
  }
  return true;
}

bool KFbx7ReaderImpl::ReadLinkCluster(KFbxCluster* cluster) {
  KFbxFieldFile& in = *file;
  // The name stands before the block and has to be read before the block is entered. A link
  // without a block keeps just that name and is not resolved to a node.
  const KString linkName = in.ReadString();
  cluster->SetLinkName(linkName.Text());
  if (!in.EnterBlock()) return true;
  FbxRigReadLinkMode(in, cluster);
  FbxRigReadUserData(in, cluster);
  FbxRigReadClusterWeights(in, cluster);
  double t[16], l[16];
  FbxRigMatrixField(in, "Transform", t);
  FbxRigMatrixField(in, "TransformLink", l);
  const KFbxAffineMat44 link = FbxRigAffine(l);
  cluster->SetTransformLinkMatrix(link);
  // Both taken as affine: transform x link.
  cluster->SetTransformMatrix(link * FbxRigAffine(t));
  if (in.SelectField("AssociateModel")) {
    // The associate's name is likewise read ahead of its block. It is stored even when no node
    // matches; the node itself is set only if FindNodeNamed finds one.
    const KString associateName = in.ReadString();
    cluster->SetAssociateModelName(associateName.Text());
    if (in.EnterBlock()) {
      double a[16];
      // The result is not checked: if the matrix is missing, a is the identity and the associate
      // transform becomes the link matrix.
      FbxRigMatrixField(in, "Transform", a);
      cluster->SetAssociateModelTransform(link * FbxRigAffine(a));
      in.LeaveBlock();
    }
    if (KFbxNode* associate = FindNodeNamed(associateName)) cluster->SetAssociateModel(associate);
    in.LeaveField();
  }
  double p[16];
  if (FbxRigMatrixField(in, "TransformParent", p)) cluster->SetTransformParentMatrix(FbxRigAffine(p));
  in.LeaveBlock();
  // The link's name resolves among the nodes read so far.
  if (KFbxNode* node = FindNodeNamed(linkName)) cluster->SetLink(node);
  return true;
}

// Compares the part after the first "::", so "Model::Hips" looks for a node named "Hips". The
// comparison is case-sensitive, and when names repeat, the first match wins, with objectTable
// searched before the target scene.
KFbxNode* KFbx7ReaderImpl::FindNodeNamed(const KString& name) const {
  if (name.IsEmpty()) return nullptr;
  const char* text = name.Text();
  if (const char* colon = strstr(text, "::")) text = colon + 2;
  for (KFbxNode* node : objectTable)
    if (node && strcmp(node->GetName(), text) == 0) return node;
  if (targetScene)
    for (int i = 0; i < targetScene->GetNodeCount(); ++i)
      if (KFbxNode* node = targetScene->GetNode(i); node && strcmp(node->GetName(), text) == 0) return node;
  return nullptr;
}

bool KFbx7ReaderImpl::ReadGeometryShapes(KFbxGeometry* geometry) {
  if (!BoolOption("Import|AdvOptGrp|FileFormat|Fbx|Shape", true)) return true;
  KFbxFieldFile& in = *file;
  const int count = in.GetInstanceCountOf("Shape");
  if (count < 1) return true;
  if (!targetScene) return false;
  // Attached to the geometry before it has any channel. If no shape yields one, it is deleted
  // again at the end.
  KFbxBlendShape* blendShape = KFbxBlendShape::Create(targetScene, "");
  if (!blendShape) return false;
  geometry->AttachDeformer(blendShape);
  KString blendName;
  for (int i = 0; i < count; ++i) {
    if (!in.SelectField("Shape")) break;
    // The name without its class prefix names the shape, its channel (after
    // the last '.') and, from the first shape, the blend shape.
    const KString written = in.ReadString();
    // For "Geometry::Face.Smile" the shape is named "Face.Smile", the channel "Smile" and, if it
    // is the first shape, the blend shape "Face". Without a dot, the channel takes the full text
    // and the blend shape gets no name from it.
    const char* prefix = strstr(written.Text(), "::");
    const KString text = prefix ? KString(prefix + 2) : written;
    KString channelName = text;
    const char* dot = strrchr(text.Text(), '.');
    if (dot) {
      channelName = KString(dot + 1);
      if (i == 0) blendName = KString(text.Text(), size_t(dot - text.Text()));
    }
    KFbxShape* shape = KFbxShape::Create(targetScene, text.Text());
    if (!shape) {
      // The early return still has to leave the selected field, or the file would stay positioned
      // inside it.
      in.LeaveField();
      return false;
    }
    if (in.EnterBlock()) {
      ReadShapeContent(shape);
      in.LeaveBlock();
    }
    KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(targetScene, channelName.Text());
    if (channel) blendShape->AttachChannel(channel);
    // Each legacy shape is the only target of its own channel, at full weight 100. If the channel
    // is missing or refuses the shape, both are deleted so that no half-connected pair stays in
    // the scene.
    if (!channel || !channel->AttachTargetShape(shape, 100.0)) {
      shape->Delete();
      if (channel) channel->Delete();
    }
    in.LeaveField();
  }
  blendShape->SetName(blendName.Text());
  if (blendShape->GetChannelCount() == 0) blendShape->Delete();
  return true;
}

// ---- Poses, selection nodes, binding tables ------------------------------------------------------------

bool KFbx7ReaderImpl::ReadPose(KFbxPose* pose, bool bindPose, const std::function<KFbxObject*()>& readNode) {
  KFbxFieldFile& in = *file;
  const int count = in.ReadIntField("NbPoseNodes", 0);
  // No more entries than "PoseNode" fields present.
  const int present = std::min(count, in.GetInstanceCountOf("PoseNode"));
  for (int i = 0; i < present; ++i) {
    if (!in.SelectField("PoseNode")) break;
    if (in.EnterBlock()) {
      // How an entry names its node is left to the caller: readNode runs inside the entry's block,
      // and ReadPoseById supplies one that looks up an id.
      KFbxObject* object = readNode();
      double values[16];
      FbxRigMatrixField(in, "Matrix", values);
      // For a bind pose "Local" is not even read, so its matrices are always added as global.
      const bool local = !bindPose && in.ReadIntField("Local", 0) != 0;
      // An entry whose object can't be found is dropped, but its block and field are still left so
      // that the next one can be read.
      if (object) {
        KFbxMat44 matrix;
        std::copy(values, values + 16, matrix.Data());
        KFbxNode* node = object->Is(KFbxNode::ClassId()) ? static_cast<KFbxNode*>(object) : nullptr;
        pose->Add(node, matrix, local);
      }
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  return true;
}

bool KFbx7ReaderImpl::ReadPoseById(KFbxPose* pose, bool bindPose) {
  return ReadPose(pose, bindPose, [this]() -> KFbxObject* {
    const int64_t id = file->ReadInt64Field("Node", 0);
    // An id of -1 means no node and skips the lookup. A missing "Node" field reads as 0 and is
    // looked up like any other id.
    return id == -1 ? nullptr : FindObject(id);
  });
}

bool KFbx7ReaderImpl::ReadSelectionNode(KFbxSelectionNode* node) {
  KFbxFieldFile& in = *file;
  in.ReadStringField("Node", "");
  node->mIsTheNodeInSet = in.ReadIntField("IsTheNodeInSet", 0) != 0;
  const std::pair<const char*, std::vector<int32_t>*> lists[] = {{"VertexIndexArray", &node->mVertexIndexArray},
                                                                 {"EdgeIndexArray", &node->mEdgeIndexArray},
                                                                 {"PolygonIndexArray", &node->mPolygonIndexArray}};
  for (const auto& list : lists)
    if (in.SelectField(list.first)) {
      const std::vector<int32_t> values = FbxRigInts(in);
      // Values are appended, so indices already in the node are kept and reading it twice would
      // double them.
      list.second->insert(list.second->end(), values.begin(), values.end());
      in.LeaveField();
    }
  return true;
}

bool KFbx7ReaderImpl::ReadBindingTable(KFbxBindingTableBase* table) {
  KFbxFieldFile& in = *file;
  const int count = in.GetInstanceCountOf("Entry");
  for (int i = 0; i < count; ++i) {
    if (!in.SelectField("Entry")) break;
    // If no entry can be added, the field is left unread and the loop goes on.
    if (KFbxBindingTableEntry* entry = table->AppendEntry()) {
      // The four strings stand in the field as source, source type, destination, destination type.
      // Each is read into a local in that order before any setter is called.
      const KString source = in.ReadString();
      const KString sourceType = in.ReadString();
      const KString destination = in.ReadString();
      const KString destinationType = in.ReadString();
      entry->SetSource(source.Text());
      entry->SetEntryType(true, sourceType.Text());
      entry->SetDestination(destination.Text());
      entry->SetEntryType(false, destinationType.Text());
    }
    in.LeaveField();
  }
  return true;
}

bool KFbx7ReaderImpl::ReadConstraintOffsets(KFbxObject* constraint) {
  // Only parent constraints at version 101 exactly have their offsets read here; all others return
  // true with their properties untouched.
  if (!constraint->Is(KFbxConstraintParent::ClassId())) return true;
  KFbxFieldFile& in = *file;
  if (in.ReadIntField("Version", 100) != 101) return true;
  static const char kRotation[] = ".Offset R";
  const size_t suffix = sizeof(kRotation) - 1;
  // The rotation properties are gathered before any value is set, so the property walk is finished
  // by the time they change. Their order decides which "Offset" field each one gets.
  std::vector<KFbxProperty> rotations;
  for (KFbxProperty p = constraint->GetFirstProperty(); p.IsValid(); p = constraint->GetNextProperty(p)) {
    const KString name = p.GetName();
    if (size_t(name.GetLen()) >= suffix && strcmp(name.Text() + size_t(name.GetLen()) - suffix, kRotation) == 0)
      rotations.push_back(p);
  }
  const int fields = in.GetInstanceCountOf("Offset");
  int used = 0;
  for (KFbxProperty& rotation : rotations) {
    // Values past the last "Offset" field are 0.
    const bool open = used < fields && in.SelectField("Offset");
    ++used;
    double r[3] = {}, t[3] = {};
    if (open) in.ReadDouble3(r);
    rotation.SetValue(r, eKFbxVector);
    const KString name = rotation.GetName();
    // Cutting the suffix from "Hips.Offset R" leaves "Hips", which leads to its partner
    // "Hips.Offset T". One field holds both, the three rotation values first, so r must be read
    // before t.
    const KString prefix(name.Text(), size_t(name.GetLen()) - suffix);
    KFbxProperty translation = constraint->FindProperty((prefix + ".Offset T").Text());
    if (translation.IsValid()) {
      if (open) in.ReadDouble3(t);
      translation.SetValue(t, eKFbxVector);
    }
    if (open) in.LeaveField();
  }
  return true;
}

bool KFbx7ReaderImpl::ReadGeometryWeightedMap(KFbxGeometryWeightedMap* map) {
  KFbxFieldFile& in = *file;
  // Element counts beyond this are refused: the table holds a list per element.
  constexpr int kMaxElements = 1 << 22;
  const int sources = in.ReadIntField("SourceCount", 0);
  const int destinations = in.ReadIntField("DestinationCount", 0);
  if (sources < 0 || destinations < 0 || sources > kMaxElements || destinations > kMaxElements) return true;
  auto* values = KFbxNew<KFbxIndexWeightTable>(sources, destinations);
  if (!values) return true;
  const int count = in.GetInstanceCountOf("IndexMapping");
  for (int f = 0; f < count; ++f) {
    if (!in.SelectField("IndexMapping")) break;
    const int source = in.ReadInt();
    const int links = in.ReadInt();
    // Pairs present in the field only; links outside the counts are refused by the table.
    for (int k = 0; k < links && in.GetRemainingValueCount() >= 2; ++k) {
      const int destination = in.ReadInt();
      const double weight = in.ReadDouble();
      values->AddLink(source, destination, weight);
    }
    in.LeaveField();
  }
  // The new table now belongs to the map and must not be freed here; the table that SetValues
  // returns is deleted.
  KFbxDelete(map->SetValues(values));
  return true;
}

// The first matching class decides which reader runs. Skins and clusters are read with
// withProperties false, so their properties are not read here. An object of none of these classes
// counts as read successfully.
bool KFbx7ReaderImpl::ReadRiggingContent(KFbxObject* object, const KString& subType) {
  if (object->Is(KFbxGeometryWeightedMap::ClassId()))
    return ReadGeometryWeightedMap(static_cast<KFbxGeometryWeightedMap*>(object));
  if (object->Is(KFbxSkin::ClassId())) return ReadDeformerSkin(static_cast<KFbxSkin*>(object), false);
  if (object->Is(KFbxCluster::ClassId())) return ReadCluster(static_cast<KFbxCluster*>(object), false);
  if (object->Is(KFbxBlendShapeChannel::ClassId()))
    return ReadBlendShapeChannel(static_cast<KFbxBlendShapeChannel*>(object));
  if (object->Is(KFbxShape::ClassId())) return ReadShapeGeometry(static_cast<KFbxShape*>(object));
  if (object->Is(KFbxPose::ClassId())) {
    auto* pose = static_cast<KFbxPose*>(object);
    // The pose type comes from the object's subtype and must be set before reading, because the
    // entries are read differently for bind poses.
    pose->SetIsBindPose(subType == KString("BindPose"));
    return ReadPoseById(pose, pose->IsBindPose());
  }
  if (object->Is(KFbxSelectionNode::ClassId())) {
    file->ReadIntField("SelectionNode", 100);
    return ReadSelectionNode(static_cast<KFbxSelectionNode*>(object));
  }
  if (object->Is(KFbxBindingTableBase::ClassId())) return ReadBindingTable(static_cast<KFbxBindingTableBase*>(object));
  if (object->Is(KFbxCharacter::ClassId())) ReadCharacter(static_cast<KFbxCharacter*>(object), false);
  return true;
}

// ---- After the connections -------------------------------------------------------------------------------

namespace {

template <typename Visit> void FbxRigForEach(KFbxScene* scene, const KFbxClassHandle& classId, Visit&& visit) {
  // All objects are collected before the first visit, so a visitor may change connections without
  // upsetting the index-based walk over the scene.
  std::vector<KFbxObject*> objects;
  for (int i = 0; i < scene->GetSrcObjectCount(&classId); ++i)
    if (KFbxObject* object = scene->GetSrcObject(&classId, i)) objects.push_back(object);
  for (KFbxObject* object : objects)
    visit(object);
}

}  // namespace

void KFbx7ReaderImpl::ApplyFullWeights() {
  // Runs after the connections, when the targets are attached. A channel with three targets and
  // the list 50 attaches them again at 50, 100 and 100; surplus weights are ignored.
  for (auto& [channel, weights] : fullWeights) {
    // The targets are copied out first because detaching empties the channel's own list, and their
    // order must survive to match the weights.
    std::vector<KFbxShape*> targets;
    for (int i = 0; i < channel->GetTargetShapeCount(); ++i)
      targets.push_back(channel->GetTargetShape(i));
    // Re-attaching gives every target its weight; the percentage is kept.
    const double percent = channel->DeformPercent.GetDouble();
    channel->DetachAllTargetShapes();
    channel->DeformPercent.SetValue(&percent, eKFbxNumber);
    for (size_t i = 0; i < targets.size(); ++i)
      channel->AttachTargetShape(targets[i], i < weights.size() ? weights[i] : 100.0);
  }
  // Emptied so that a second call does nothing and no channel pointers are kept longer than
  // needed.
  fullWeights.clear();
}

namespace {

// Keeps the index/weight pairs whose index names a point of the geometry
// (any non-negative index without one); the count of pairs kept.
int FbxRigKeepIndices(int count, int* indices, double* weights, const KFbxGeometry* geometry) {
  // Pairs are moved forward in place, keeping their order. On a geometry of 4 points, the indices
  // 0, 5, 2, -1 with weights 0.1, 0.2, 0.3, 0.4 become 0, 2 with 0.1, 0.3, and 2 is returned. The
  // caller then has to shrink the arrays to that count.
  const int points = geometry ? geometry->ControlPointCount() : 0;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && (!geometry || indices[i] < points)) {
      indices[kept] = indices[i];
      weights[kept] = weights[i];
      ++kept;
    }
  return kept;
}

}  // namespace

void KFbx7ReaderImpl::CheckDeformerIndices(KFbxScene* scene) {
  // Cluster and blend indices (with their weights) must name control points
  // of the skinned geometry: others are dropped.
  FbxRigForEach(scene, KFbxCluster::ClassId(), [](KFbxObject* object) {
    auto* cluster = static_cast<KFbxCluster*>(object);
    const KFbxClassHandle skinClass = KFbxSkin::ClassId();
    // The geometry is reached through the skin that the cluster is connected to, which is why this
    // check has to wait for the connections.
    auto* skin = static_cast<KFbxSkin*>(cluster->GetDstObject(&skinClass, 0));
    const int count = cluster->GetControlPointIndexCount();
    const int kept = FbxRigKeepIndices(count, cluster->GetControlPointIndices(), cluster->GetControlPointWeights(),
                                       skin ? skin->GetGeometry() : nullptr);
    if (kept != count) cluster->SetControlPointIndexCount(kept);
  });
  FbxRigForEach(scene, KFbxSkin::ClassId(), [](KFbxObject* object) {
    auto* skin = static_cast<KFbxSkin*>(object);
    const int count = skin->GetControlPointIndexCount();
    const int kept =
        FbxRigKeepIndices(count, skin->GetControlPointIndices(), skin->GetBlendWeights(), skin->GetGeometry());
    if (kept != count) skin->SetControlPointIndexCount(kept);
  });
}

void KFbx7ReaderImpl::ConvertShapes(KFbxScene* scene) {
  FbxRigForEach(scene, KFbxShape::ClassId(), [scene](KFbxObject* object) {
    auto* shape = static_cast<KFbxShape*>(object);
    // A shape without an owner geometry, or one that fails to expand, keeps its data as it is and
    // takes no weight.
    if (!ExpandShape(shape)) return;
    if (KFbxBlendShapeChannel* channel = shape->GetOwnerChannel())
      TakeShapeWeight(scene, shape->GetOwnerGeometry(), shape, channel);
  });
}

// Must run once per shape: afterwards its points are absolute, and a second pass would add them to
// the base as if they were offsets.
bool KFbx7ReaderImpl::ExpandShape(KFbxShape* shape) {
  KFbxGeometry* base = shape ? shape->GetOwnerGeometry() : nullptr;
  if (!base) return false;
  // Indices, offsets and normal offsets are copied out before anything is resized, because
  // InitControlPoints and the later Clear replace the arrays they come from.
  const std::vector<int32_t> indices(shape->PointIndexData(), shape->PointIndexData() + shape->CountPointIndices());
  const int stored = shape->ControlPointCount();
  std::vector<KFbxVector4> offsets(shape->ControlPointData(), shape->ControlPointData() + stored);
  std::vector<KFbxVector4> normalOffsets;
  KFbxLayer* shapeLayer = shape->GetLayer(0);
  if (KFbxLayerElement* element = shapeLayer ? shapeLayer->ElementAt(KFbxLayerElement::eNormal) : nullptr)
    for (int i = 0; i < element->GetDirectArray().GetCount(); ++i)
      normalOffsets.push_back(element->GetDirectArray().GetVector4Copy(i));
  const int points = base->ControlPointCount();
  shape->InitControlPoints(points);
  KFbxVector4* target = shape->ControlPointData();
  const KFbxVector4* source = base->ControlPointData();
  if (!target || !source) return false;
  // Points that the shape doesn't mention stay equal to the base, so the shape ends up with one
  // point for each base point.
  std::copy(source, source + points, target);
  // Indices outside the base's points are passed over.
  for (size_t i = 0; i < indices.size() && i < offsets.size(); ++i) {
    const int k = indices[i];
    if (k < 0 || k >= points) continue;
    for (int c = 0; c < 3; ++c)
      target[k][c] = source[k][c] + offsets[i][c];
  }
  // Normals are rebuilt for meshes only; shapes of other geometry types keep the normals that were
  // read.
  if (base->GetAttributeType() == eKFbxMesh) {
    KFbxLayer* baseLayer = base->GetLayer(0);
    KFbxLayerElement* baseNormals = baseLayer ? baseLayer->ElementAt(KFbxLayerElement::eNormal) : nullptr;
    KFbxLayerElement* normals = FbxRigNormalElement(shape);
    if (normals) {
      // The base's normals (none when it has none), then the offsets.
      KFbxLayerElementArray& to = normals->GetDirectArray();
      to.Clear();
      if (baseNormals) {
        KFbxLayerElementArray& from = baseNormals->GetDirectArray();
        for (int i = 0; i < from.GetCount(); ++i) {
          const KFbxVector4 normal = from.GetVector4Copy(i);
          to.Add(&normal, 15);
        }
      }
      for (size_t i = 0; i < indices.size() && i < normalOffsets.size(); ++i) {
        const int k = indices[i];
        // With no base normals the array is empty, so every index is passed over here and the
        // shape ends up without normals.
        if (k < 0 || k >= to.GetCount()) continue;
        KFbxVector4 normal = to.GetVector4Copy(k);
        for (int c = 0; c < 3; ++c)
          normal[c] += normalOffsets[i][c];
        to.SetAt(k, &normal, 15);
      }
    }
  }
  return true;
}

void KFbx7ReaderImpl::TakeShapeWeight(KFbxScene* scene, KFbxGeometry* base, KFbxShape* shape,
                                      KFbxBlendShapeChannel* channel) {
  // A property named like the shape, on the geometry, else on its node.
  KFbxProperty named = base->FindPropertyByName(shape->GetName());
  if (!named.IsValid())
    if (KFbxNode* node = base->GetNode(0)) named = node->FindPropertyByName(shape->GetName());
  if (!named.IsValid()) return;
  double value = 0.0;
  // The percentage is overwritten only when the property can be read as a number.
  if (named.GetValue(&value, eKFbxNumber)) channel->DeformPercent.SetValue(&value, eKFbxNumber);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  // Every layer of every take that animates the property.
  std::vector<KFbxAnimLayer*> layers;
  for (int s = 0, stacks = scene ? scene->GetSrcObjectCount(&stackClass) : 0; s < stacks; ++s)
    if (KFbxObject* stack = scene->GetSrcObject(&stackClass, s))
      for (int l = 0, count = stack->GetSrcObjectCount(&layerClass); l < count; ++l)
        layers.push_back(static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, l)));
  // The channel's curve is a copy: the property keeps its own.
  for (KFbxAnimLayer* layer : layers)
    if (layer) KFbxCopyLayerCurve(layer, named, channel->DeformPercent);
}

void KFbx7ReaderImpl::FinishRigging(KFbxScene* scene) {
  // Needs no scene, so it runs before the null check and the kept weights are applied and cleared
  // either way.
  ApplyFullWeights();
  if (!scene) return;
  CheckDeformerIndices(scene);
  // Uses the same option as ReadGeometryShapes: with shapes turned off, none are expanded and
  // shape objects keep their offsets.
  if (BoolOption("Import|AdvOptGrp|FileFormat|Fbx|Shape", true)) ConvertShapes(scene);
}
