// The "Objects" section: per-class collection in instance-depth order, model
// objects, node attribute objects with their bodies, and the mesh body.

#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxReference.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <vector>

namespace {

// Counts the steps up the chain of instance sources: an object that is no instance has depth 0,
// and an instance of an instance of it has depth 2. The cap of 1 << 20, or 1048576, steps ends the
// loop even if the chain runs in a circle. The object itself must not be null.
int InstanceDepth(const KFbxObject* object) {
  int depth = 0;
  for (const KFbxObject* at = object->GetInstanceSource(); at && depth < 1 << 20; at = at->GetInstanceSource())
    ++depth;
  return depth;
}

// A vector property's x, y, z as one field of three doubles.
void WriteVectorField(KFbxFieldFile& out, const char* name, const KFbxProperty& property) {
  double xyz[3] = {};
  property.GetValue(xyz, eKFbxVector);
  out.WriteDouble3Field(name, xyz);
}

}  // namespace

// ---- Collection ---------------------------------------------------------------------

void KFbx7WriterImpl::CollectObjectsOfClass(KFbxDocument* from, const KFbxClassHandle& classId, DepthList& list,
                                            const KFbxObject* excluded, bool generic) {
  // Adds to the list without clearing it, which lets the recursion at the end gather nested
  // documents into the same list. Sources come before their instances because a source has the
  // smaller depth.
  if (!from) return;
  const int count = from->GetSrcObjectCount(&classId);
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = from->GetSrcObject(&classId, i);
    if (!object || object == excluded) continue;
    // This filter reads the marks that MarkDefinitionKinds sets, so a generic collection is
    // meaningful only after the definitions section has been prepared.
    if (generic && !definitions.IsGenericObject(object)) continue;
    const int depth = InstanceDepth(object);
    // After every entry of equal or smaller depth: a walk from the end, so
    // a class whose objects are all of depth 0 is collected in linear time.
    auto at = list.end();
    // With depths 0, 0, 1, 2 in the list and a new object of depth 1, the walk passes the 2 and
    // stops behind the 1, giving 0, 0, 1, 1, 2. The strict comparison keeps objects of equal depth
    // in the order in which they were found.
    while (at != list.begin() && (at - 1)->depth > depth)
      --at;
    list.insert(at, DepthEntry{object, depth});
  }
  // Objects of nested documents go through the same insertion, so the depth order holds across
  // documents and not just within each one.
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  for (int i = 0; i < from->GetSrcObjectCount(&documentClass); ++i)
    CollectObjectsOfClass(static_cast<KFbxDocument*>(from->GetSrcObject(&documentClass, i)), classId, list, excluded,
                          generic);
}

bool KFbx7WriterImpl::WriteObjectsOfClass(KFbxDocument* from, const KFbxClassHandle& classId,
                                          ObjectWriter objectWriter) {
  // False means that nothing was attempted. After this line the result is true, even for an empty
  // list or a cancel halfway through, so it does not tell whether objects were written.
  if (cancelled || !from || !classId.IsValid()) return false;
  DepthList list;
  CollectObjectsOfClass(from, classId, list, nullptr, false);
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    KFbxObject* object = entry.object;
    // The class test protects the static_cast at the top of many callbacks. Objects with flag 1
    // set are passed over here; WriteNodeAttributeBody tests the same flag for callers that reach
    // it by another way.
    if (!object || !object->Is(classId) || object->GetFlag(1)) continue;
    (this->*objectWriter)(object);
  }
  return true;
}

// ---- Section --------------------------------------------------------------------------

bool KFbx7WriterImpl::WriteObjectsSection(KFbxDocument* from) {
  KFbxFieldFile& out = *file;
  BeginSection(" Object properties", "Objects");
  // Switches off the node attribute objects and weighted maps in the scene branch. The models
  // themselves do not depend on it: they need a root node.
  const bool models = BoolOption("Model", true);
  if (scene) {
    if (!cancelled) WritePluginParameters();
    if (models && !cancelled)
      WriteObjectsOfClass(from, KFbxNodeAttribute::ClassId(), &KFbx7WriterImpl::WriteNodeAttributeObject);
    if (models && !cancelled) WriteGeometryWeightedMaps(from);
    if (!cancelled && scene->GetRootNode()) WriteModels(from);
    WriteRiggingObjects(from);
    if (!cancelled) WriteObjectsOfClass(from, KFbxSurfaceMaterial::ClassId(), &KFbx7WriterImpl::WriteMaterial);
    WriteDeformerObjects(from);
    if (!cancelled) WriteVideos(from);
    if (!cancelled) WriteObjectsOfClass(from, KFbxFileTexture::ClassId(), &KFbx7WriterImpl::WriteTexture);
    WriteBindingObjects(from, true);
    // Called without a test of cancelled because the method makes that test itself before each
    // class.
    WriteCompositeTextures(from);
    // Characters, like the constraints and global settings below, are taken from the scene member,
    // while most of the other calls work on the document passed in.
    if (!cancelled) WriteCharacterObjects(scene);
    if (!cancelled) WriteObjectsOfClass(from, KFbxContainer::ClassId(), &KFbx7WriterImpl::WriteContainerObject);
    WriteSelectionObjects(from);
    if (!cancelled) WriteObjectsOfClass(from, KFbxReference::ClassId(), &KFbx7WriterImpl::WriteSceneReference);
    if (!cancelled) WriteConstraints(scene);
  } else {
    // For a document that is no scene, collections and thumbnails are written as objects, and the
    // nodes go through the general class loop because there is no scene root to leave out.
    if (!cancelled) WriteObjectsOfClass(from, KFbxSurfaceMaterial::ClassId(), &KFbx7WriterImpl::WriteMaterial);
    if (!cancelled) WriteVideos(from);
    if (!cancelled) WriteObjectsOfClass(from, KFbxFileTexture::ClassId(), &KFbx7WriterImpl::WriteTexture);
    WriteBindingObjects(from, false);
    WriteCompositeTextures(from);
    if (!cancelled) WriteObjectsOfClass(from, KFbxCollection::ClassId(), &KFbx7WriterImpl::WriteCollection);
    if (!cancelled) WriteObjectsOfClass(from, KFbxThumbnail::ClassId(), &KFbx7WriterImpl::WriteThumbnailObject);
    if (!cancelled) WriteObjectsOfClass(from, KFbxNodeAttribute::ClassId(), &KFbx7WriterImpl::WriteNodeAttributeObject);
    if (!cancelled) WriteObjectsOfClass(from, KFbxNode::ClassId(), &KFbx7WriterImpl::WriteModel);
  }
  if (!cancelled) WriteAnimationObjects(from);
  // The hundreds digit of the file version decides: 7000 gives 0 and the settings are written
  // here, while 7100 gives 1 and they are not.
  if (scene && out.GetFileVersion() % 1000 / 100 == 0 && !cancelled) WriteGlobalSettings(scene);
  if (!cancelled) WriteGenericObjects(from);
  // EndSection stands first so that the section is closed after a cancel too. With the operands
  // swapped, a cancel would skip the call and leave the section open.
  return EndSection() && !cancelled;
}

void KFbx7WriterImpl::WritePluginParameters() {
  KFbxFieldFile& out = *file;
  writer->WritePluginParameterBlocks(out, [&](KFbxObject* parameters) {
    // A block without a parameter object gets the id -1 in place of an object id.
    out.WriteInt64(parameters ? GetObjectId(parameters) : -1);
    // The object is deleted after its block: an object made later at its
    // address takes an id of its own.
    ids.erase(parameters);
  });
}

// ---- Models ----------------------------------------------------------------------------

bool KFbx7WriterImpl::WriteModels(KFbxDocument* from) {
  // The scene's root node is left out of the list, which WriteObjectsOfClass cannot do, as it
  // passes no excluded object. The other nodes are written by WriteModel, the same callback that
  // the branch without a scene uses.
  DepthList list;
  CollectObjectsOfClass(from, KFbxNode::ClassId(), list, scene ? scene->GetRootNode() : nullptr, false);
  for (const DepthEntry& entry : list) {
    if (cancelled) break;
    if (entry.object && entry.object->Is(KFbxNode::ClassId())) WriteModel(entry.object);
  }
  return true;
}

void KFbx7WriterImpl::WriteModel(KFbxObject* object) {
  auto* node = static_cast<KFbxNode*>(object);
  // The block is written and closed whatever the header answers.
  WriteObjectHeader(node, "Model", node->GetTypeName());
  file->BeginBlock();
  WriteModelBody(node);
  file->EndBlock();
  file->EndField();
}

void KFbx7WriterImpl::WriteModelBody(KFbxNode* node) {
  KFbxFieldFile& out = *file;
  out.WriteIntField("Version", 232);
  // Has to run before the properties are written: it brings them up to date with the node's pivots
  // and limits, and the next call would otherwise write the old values.
  node->UpdatePropertiesFromPivotsAndLimits();
  writer->WriteObjectProperties(node);
  out.WriteBoolField("MultiLayer", node->GetMultiLayer());
  out.WriteIntField("MultiTake", node->GetMultiTake());
  WriteShading(node);
  WriteCulling(node);
}

void KFbx7WriterImpl::WriteShading(KFbxNode* node) {
  // Indexed by the shading mode, with an unused entry at 0 because the modes that have a letter
  // run from 1 to 5. Mode 2 gives 'F'; mode 0 or one above 5 gives no "Shading" field at all.
  static const char kShadingLetters[] = {0, 'W', 'F', 'Y', 'T', 'U'};
  const int mode = node->GetShadingMode();
  if (mode >= 1 && mode <= 5) file->WriteCharField("Shading", kShadingLetters[mode]);
}

void KFbx7WriterImpl::WriteCulling(KFbxNode* node) {
  file->WriteStringField("Culling", KFbxCullingName(node->mCulling));
}

void KFbx7WriterImpl::WriteSceneReference(KFbxObject* object) {
  // The field is ended whatever the header answers, so the file stays well formed.
  WriteObjectHeader(object, "SceneReference", object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  file->WriteIntField("Version", 100);
  writer->WriteObjectProperties(object);
  file->EndBlock();
  file->EndField();
}

void KFbx7WriterImpl::WriteCollection(KFbxObject* object) {
  // Wants the exact class. WriteObjectsOfClass also lets derived collections through, and they
  // have to be turned away before the header is written, or a started record would be left behind.
  if (object->GetClassId() != KFbxCollection::ClassId()) return;
  WriteObjectHeader(object, "Collection", object->GetClassId().GetFbxSubTypeName());
  file->BeginBlock();
  file->WriteIntField("Version", 100);
  writer->WriteObjectProperties(object);
  file->EndBlock();
  file->EndField();
}

// ---- Node attribute objects --------------------------------------------------------------

void KFbx7WriterImpl::WriteNodeAttributeObject(KFbxObject* object) {
  auto* attribute = static_cast<KFbxNodeAttribute*>(object);
  const int type = attribute->GetAttributeType();
  if (type == eKFbxUnidentified) {
    // Two lookups for the record name: the second, with true, is used when the first gives null or
    // an empty string.
    const char* record = attribute->GetClassId().GetFbxTypeName(false);
    if (!record || !*record) record = attribute->GetClassId().GetFbxTypeName(true);
    WriteObjectHeader(attribute, record, attribute->GetClassId().GetName());
    file->BeginBlock();
    writer->WriteObjectProperties(attribute);
  } else {
    // Anything derived from KFbxGeometryBase is recorded as "Geometry" and the rest as
    // "NodeAttribute"; the header's last argument tells the types within each group apart.
    const char* record = attribute->Is(KFbxGeometryBase::ClassId()) ? "Geometry" : "NodeAttribute";
    WriteObjectHeader(attribute, record, attribute->GetTypeName());
    file->BeginBlock();
    writer->WriteObjectProperties(attribute);
    WriteNodeAttributeBody(attribute);
  }
  file->EndBlock();
  file->EndField();
}

// Writes the part that follows the properties, inside a block the caller has opened. A null
// attribute still yields a "TypeFlags" field with the value "Null".
void KFbx7WriterImpl::WriteNodeAttributeBody(KFbxNodeAttribute* attribute) {
  if (!attribute) {
    WriteNull(nullptr);
    return;
  }
  if (attribute->GetFlag(1)) return;
  // Content is loaded on demand just before it is needed and released at the end of this method,
  // so that a large scene need not hold the data of all its geometry at once.
  if (!attribute->IsContentLoaded()) attribute->LoadContent();
  const int type = attribute->GetAttributeType();
  // WriteObjectsSection tests this option for attributes in its scene branch but not in the other
  // one, so the test here still has an effect.
  const bool models = BoolOption("Model", true);
  switch (type) {
    case eKFbxNull: WriteNull(attribute); break;
    case eKFbxMarker: WriteMarker(attribute); break;
    case eKFbxSkeleton: WriteSkeleton(attribute); break;
    case eKFbxCamera: WriteCamera(attribute); break;
    case eKFbxLight: WriteLight(attribute); break;
    case eKFbxCameraStereo:
      if (models) WriteCameraStereo(attribute);
      break;
    case eKFbxCameraSwitcher:
      if (models) WriteCameraSwitcher(attribute);
      break;
    case eKFbxMesh:
      if (models) WriteMesh(static_cast<KFbxMesh*>(attribute));
      break;
    case eKFbxLine:
      if (models) WriteLine(static_cast<KFbxLine*>(attribute));
      break;
    case eKFbxShape:
      if (models) WriteShapeObject(static_cast<KFbxShape*>(attribute));
      break;
    case eKFbxNurb:
    case eKFbxNurbsSurface:
    case eKFbxNurbsCurve:
    case eKFbxPatch:
    case eKFbxTrimNurbsSurface:
    case eKFbxBoundary:
      if (models) WriteSurfaceBody(attribute);
      break;
    default: break;
  }
  // With the "Model" option off, a type whose body was held back above gets "Null" type flags
  // instead. A mesh, for example, writes nothing in the switch and is not in this list, so
  // WriteNull runs. A light is in the list and has already written its body.
  if (!models && type != eKFbxNull && type != eKFbxMarker && type != eKFbxSkeleton && type != eKFbxCamera &&
      type != eKFbxLight && type != eKFbxUnidentified && type != eKFbxLodGroup && type != eKFbxCachedEffect)
    WriteNull(nullptr);
  // This releases the content even if it was loaded before the call, so pointers into the
  // attribute's data must not be used afterwards. Shapes are the exception and stay loaded.
  if (type != eKFbxShape) attribute->UnloadContent();
}

// ---- Node attribute bodies ---------------------------------------------------------------

void KFbx7WriterImpl::WriteTypeFlags(const KFbxObject* owner) {
  // The flags are separate string values of one field. An owner with an empty flag list gives a
  // field without values, whereas a null owner gives "Null".
  KFbxFieldFile& out = *file;
  out.BeginField("TypeFlags");
  if (owner) {
    const KStringList flags = owner->GetTypeFlags();
    for (int i = 0; i < flags.GetCount(); ++i)
      out.WriteString(flags.GetStringAt(i));
  } else {
    out.WriteString("Null");
  }
  out.EndField();
}

KFbxNode* KFbx7WriterImpl::FirstNodeOf(KFbxNodeAttribute* attribute) {
  // The match-all criterion is made on first use and kept in a member for later calls. If it
  // cannot be made, the attribute's own node 0 is used.
  if (!anyObject) anyObject = KFbxMatchCriterion::CreateAny();
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  if (!anyObject) return attribute->GetNode(0);
  // An attribute may be shared by several nodes; index 0 picks the first one connected to its root
  // property.
  return static_cast<KFbxNode*>(attribute->RootProperty().GetDestinationObject(&nodeClass, 0, anyObject));
}

// The flags come from the node that carries the attribute, not from the attribute. Without a node
// nothing is written and the result is false, which makes WriteCamera and WriteCameraStereo stop
// before their first field.
bool KFbx7WriterImpl::WriteNodeTypeFlags(KFbxNodeAttribute* attribute) {
  KFbxNode* node = FirstNodeOf(attribute);
  if (node) WriteTypeFlags(node);
  return node != nullptr;
}

// Differs from the marker and the camera in taking the flags from the attribute itself, so it
// needs no node and accepts null.
void KFbx7WriterImpl::WriteNull(KFbxNodeAttribute* attribute) { WriteTypeFlags(attribute); }

void KFbx7WriterImpl::WriteMarker(KFbxNodeAttribute* attribute) { WriteNodeTypeFlags(attribute); }

void KFbx7WriterImpl::WriteSkeleton(KFbxNodeAttribute* attribute) {
  const int kind = static_cast<KFbxSkeleton*>(attribute)->GetSkeletonType();
  // Skeleton types outside 0 to 3 write no type flags; the record then holds just the properties.
  if (kind < 0 || kind > 3) return;
  WriteNodeTypeFlags(attribute);
}

bool KFbx7WriterImpl::WriteCamera(KFbxNodeAttribute* attribute) {
  if (!WriteNodeTypeFlags(attribute)) return false;
  auto* camera = static_cast<KFbxCamera*>(attribute);
  KFbxFieldFile& out = *file;
  out.WriteIntField("GeometryVersion", 124);
  WriteVectorField(out, "Position", camera->Position);
  WriteVectorField(out, "Up", camera->UpVector);
  WriteVectorField(out, "LookAt", camera->InterestPosition);
  out.WriteBoolField("ShowInfoOnMoving", camera->ShowInfoOnMoving.GetBool());
  out.WriteBoolField("ShowAudio", camera->ShowAudio.GetBool());
  WriteVectorField(out, "AudioColor", camera->AudioColor);
  out.WriteDoubleField("CameraOrthoZoom", camera->OrthoZoom.GetDouble());
  return true;
}

bool KFbx7WriterImpl::WriteCameraStereo(KFbxNodeAttribute* attribute) {
  if (!WriteNodeTypeFlags(attribute)) return false;
  auto* stereo = static_cast<KFbxCameraStereo*>(attribute);
  KFbxFieldFile& out = *file;
  out.WriteIntField("Version", 100);
  // The precomp file content goes between the version and the two cameras, and only when embedding
  // is on.
  if (Settings() && Settings()->GetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false))
    KFbxWritePrecompFileContent(out, stereo);
  // The left and right cameras are written as plain fields inside the stereo block, with no header
  // of their own. A camera without a node adds nothing, and the result stays true.
  if (KFbxCamera* left = stereo->GetLeftCamera()) WriteCamera(left);
  if (KFbxCamera* right = stereo->GetRightCamera()) WriteCamera(right);
  return true;
}

void KFbx7WriterImpl::WriteCameraSwitcher(KFbxNodeAttribute* attribute) {
  auto* switcher = static_cast<KFbxCameraSwitcher*>(attribute);
  KFbxFieldFile& out = *file;
  out.WriteIntField("Version", 101);
  out.WriteStringField("Name", "Model::Camera Switcher");
  out.WriteIntField("CameraId", switcher->CameraIndex.GetInt());
  // A fixed number goes into "CameraName"; the names themselves are the string values of
  // "CameraIndexName" below.
  out.WriteIntField("CameraName", 100);
  out.BeginField("CameraIndexName");
  for (int i = 0; i < switcher->GetCameraNameCount(); ++i)
    out.WriteString(switcher->GetCameraName(i));
  out.EndField();
}

// The type flag is a fixed text, so a light needs no node and the attribute is not looked at.
void KFbx7WriterImpl::WriteLight(KFbxNodeAttribute*) {
  file->WriteStringField("TypeFlags", "Light");
  file->WriteIntField("GeometryVersion", 124);
}

// ---- Mesh body ------------------------------------------------------------------------------

void KFbx7WriterImpl::WriteMesh(KFbxMesh* mesh) {
  // A mesh without control points gets no body at all, not even its subdivision settings. The
  // methods below each leave out their own fields when they have no data.
  if (mesh->ControlPointCount() <= 0) return;
  WriteSubdivisionSettings(mesh);
  WriteVertices(mesh);
  WritePolygonVertexIndex(mesh);
  WriteEdges(mesh);
  WriteGeometryLayers(mesh);
}

void KFbx7WriterImpl::WriteSubdivisionSettings(KFbxMesh* mesh) {
  // Smoothness of 1 or less leaves out the whole group, the display and boundary settings
  // included.
  if (mesh->GetSmoothness() <= 1) return;
  KFbxFieldFile& out = *file;
  out.WriteIntField("Smoothness", mesh->GetSmoothness());
  out.WriteIntField("PreviewDivisionLevels", mesh->GetPreviewDivisionLevels());
  out.WriteIntField("RenderDivisionLevels", mesh->GetRenderDivisionLevels());
  out.WriteBoolField("DisplaySubdivisions", mesh->GetDisplaySubdivisions());
  out.WriteIntField("BoundaryRule", mesh->GetBoundaryRule());
  out.WriteBoolField("PreserveBorders", mesh->GetPreserveBorders());
  out.WriteBoolField("PreserveHardEdges", mesh->GetPreserveHardEdges());
  out.WriteBoolField("PropagateEdgeHardness", mesh->GetPropagateEdgeHardness());
}

void KFbx7WriterImpl::WriteVertices(KFbxMesh* mesh) {
  WritePointArray("Vertices", mesh->ControlPointCount(), mesh->ControlPointData(), mesh->GetPivotMatrix(), false);
}

void KFbx7WriterImpl::WritePointArray(const char* name, int count, const KFbxVector4* points,
                                      const KFbxAffineMat44& pivot, bool withWeights) {
  // The count is in points, not doubles. The width is 4 when the weight is wanted and 3 otherwise,
  // so 8 points without weights make 24 doubles.
  if (count < 1 || !points) return;
  KFbxFieldFile& out = *file;
  const int width = withWeights ? 4 : 3;
  out.BeginField(name);
  // A pivot within 1e-6 of the identity counts as none, which saves the copy and writes the stored
  // coordinates unchanged.
  if (KFbxAffineMat44::Compare(pivot, KFbxAffineMat44(), 1e-6) != 0) {
    // Both factors are widened before the product: 800 million points of width 3 make 2.4 billion
    // doubles, more than a 32-bit int can hold.
    std::vector<double> buffer(size_t(count) * size_t(width));
    for (int i = 0; i < count; ++i) {
      const KFbxVector4 moved = pivot.MultiplyVector(points[i]);
      double* at = &buffer[size_t(i) * size_t(width)];
      at[0] = moved[0];
      at[1] = moved[1];
      at[2] = moved[2];
      // The weight is taken from the original point, because the pivot is meant to move the
      // position alone.
      if (withWeights) at[3] = points[i][3];
    }
    out.WriteDoubleArray(count, buffer.data(), width);
  } else {
    // Straight from the points: width values taken from each 4-double point.
    out.WriteDoubleArray(count, points[0].mData, width, int(sizeof(KFbxVector4)));
  }
  out.EndField();
}

// Writes one flat index list in which the last index of each polygon is stored as its complement.
// A quad 0 1 2 3 followed by a triangle 3 2 4 becomes 0 1 2 -4 3 2 -5. The complement is used and
// not the negative because index 0 must be markable too: ~0 is -1.
void KFbx7WriterImpl::WritePolygonVertexIndex(KFbxMesh* mesh) {
  const int polygons = mesh->GetPolygonCount();
  const int vertices = mesh->GetPolygonVertexCount();
  if (polygons == 0 || vertices == 0) return;
  const int32_t* source = mesh->PolygonVertexData();
  // A copy, since the marks must not reach the mesh's own indices.
  std::vector<int32_t> values(source, source + vertices);
  // The next polygon whose start is to be met. It begins at 1 because the start of polygon 0
  // closes nothing.
  int p = 1;
  for (int j = 0; j < vertices; ++j) {
    // An empty polygon has no vertex to mark: it starts where the next one
    // does, and is passed over so that the polygons after it stay closed.
    bool ends = false;
    // The call with p++ must stay to the left of ||. In the reverse order a true value of ends
    // would skip the increment, p would stand still and the loop would not finish. With starts 0,
    // 3, 3 and j = 2, both later starts are passed and the index is still complemented once.
    while (p < polygons && mesh->PolygonStart(p) <= j + 1)
      ends = mesh->PolygonStart(p++) == j + 1 || ends;
    // The second half closes the last polygon, which has no following start to mark its end.
    if (ends || (p >= polygons && j == vertices - 1)) values[size_t(j)] = ~values[size_t(j)];
  }
  file->BeginField("PolygonVertexIndex");
  file->WriteIntArray(vertices, values.data());
  file->EndField();
}

void KFbx7WriterImpl::WriteEdges(KFbxMesh* mesh) {
  const int count = mesh->GetEdgeCount();
  // Both a count and the data are needed; with either absent there is no "Edges" field.
  if (count <= 0 || !mesh->GetEdgeData()) return;
  file->BeginField("Edges");
  file->WriteIntArray(count, mesh->GetEdgeData());
  file->EndField();
}
