// The legacy reader's object layout ("Definitions", "Objects", "Connections"),
// scene settings of both layouts, the camera switcher block, poses and takes.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Sixteen doubles of a field, row by row (the identity when absent).
KFbxMat44 LegacyMatrixField(KFbxFieldFile& in, const char* name) {
  KFbxMat44 matrix;
  if (in.SelectField(name)) {
    // Elements that ReadDoubles leaves unwritten stay 0 here, not the identity's values. Value 7
    // of the field lands in row 1, column 3, since 7 = 1 * 4 + 3.
    double values[16] = {};
    in.ReadDoubles(values, 16);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        matrix.Set(r, c, values[r * 4 + c]);
    in.LeaveField();
  }
  return matrix;
}

}  // namespace

// ---- Object layout ------------------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadDefinitions(std::vector<KString>& types) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Definitions")) return;
  while (in.SelectField("ObjectType")) {
    const KString type = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    // Each type name is kept once, in the order of its first appearance: "Model", "Material",
    // "Model" gives a list of two. Names already in the caller's list count as seen too.
    if (!type.IsEmpty() && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    in.LeaveField();
  }
  LeaveFieldBlock();
}

// Walks the objects type by type in the order of the list, not in the order of the file, so an
// object whose type is missing from the list is not visited. The order matters for poses: their
// nodes are looked up in objectMap, so models have to be read first. A file without an "Objects"
// block counts as success.
bool KFbxLegacyReaderImpl::ReadObjects(const std::vector<KString>& types) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Objects")) return true;
  for (const KString& type : types) {
    while (in.SelectField(type.Text())) {
      const KString fullName = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      const KString subType = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      if (in.EnterBlock()) {
        // Both forms of the name are passed on: the stripped one names the new object, the full
        // one becomes its key in objectMap, which is what the connections and the takes of this
        // layout search by.
        ReadObject(type, subType, KFbxLegacyStripPrefix(fullName), fullName);
        in.LeaveBlock();
      }
      in.LeaveField();
    }
  }
  LeaveFieldBlock();
  return true;
}

// Expects the object's block to be entered already and leaves it to the caller to close. A type
// and subtype pair that matches no branch is passed over without an error, as is an object that
// cannot be created.
void KFbxLegacyReaderImpl::ReadObject(const KString& type, const KString& subType, const KString& name,
                                      const KString& fullName) {
  KFbxFieldFile& in = *file;
  const std::string key = fullName.Text();
  if (type == KString("Model")) {
    KFbxNode* node = KFbxNode::Create(scene, name.Text());
    if (!node) return;
    // The two containers treat equal names differently: nodeDictionary keeps an entry per node in
    // reading order, while in objectMap a later object with the same full name replaces the
    // earlier one.
    nodeDictionary.emplace_back(node->GetName(), node);
    objectMap[key] = node;
    ReadModel(node);
  } else if (type == KString("SceneInfo")) {
    if (strcasecmp(subType.Text(), "UserData") == 0)
      if (KFbxDocumentInfo* info = twin->ReadDocumentInfo(KString("UserData"))) scene->SetDocumentInfo(info);
  } else if (type == KString("Material")) {
    ReadSceneObject(KFbxSurfacePhong::Create(scene, name.Text()), key, [this](auto* material) {
      ReadMaterial(material);
      scene->AddMaterial(material);
    });
  } else if (type == KString("Texture")) {
    ReadSceneObject(KFbxFileTexture::Create(scene, name.Text()), key, [this](auto* texture) {
      ReadTexture(texture);
      scene->AddTexture(texture);
    });
  } else if (type == KString("Video")) {
    ReadSceneObject(KFbxVideo::Create(scene, name.Text()), key, [this](KFbxVideo* video) {
      ReadProperties(video);
      // "UseMipMap", "Filename", "RelativeFilename" and "Content" as the FBX 6 reader reads them.
      twin->LegacyFields().ReadVideo(video);
      scene->AddVideo(video);
    });
  } else if (type == KString("Deformer") && (subType == KString("Skin") || subType == KString("Cluster"))) {
    in.ReadIntField("Version", 100);
    const bool multiLayer = in.ReadIntField("MultiLayer", 0) != 0;
    if (subType == KString("Skin")) {
      KFbxSkin* skin = KFbxSkin::Create(scene, name.Text());
      if (!skin) return;
      skin->SetMultiLayer(multiLayer);
      ReadProperties(skin);
      // The field is tested first so that a file without it leaves the accuracy as it stands after
      // ReadProperties, rather than setting it to 50.
      if (in.GetInstanceCountOf("Link_DeformAcuracy") > 0)
        skin->SetDeformAccuracy(in.ReadDoubleField("Link_DeformAcuracy", 50.0));
      scene->ConnectSrcObject(skin);
      return;
    }
    KFbxCluster* cluster = KFbxCluster::Create(scene, name.Text());
    if (!cluster) return;
    cluster->SetMultiLayer(multiLayer);
    ReadProperties(cluster);
    const KString mode = in.ReadStringField("Mode", "");
    // The comparison ignores case: "additive" gives 1 and "TOTAL1" gives 2. An unknown or absent
    // mode gives 0.
    cluster->SetLinkMode(strcasecmp(mode.Text(), "Additive") == 0 ? 1 : strcasecmp(mode.Text(), "Total1") == 0 ? 2 : 0);
    if (in.SelectField("UserData")) {
      const KString id = in.ReadString();
      const KString data = in.ReadString();
      cluster->SetUserData(id.Text(), data.Text());
      in.LeaveField();
    }
    std::vector<int32_t> indices;
    if (in.SelectField("Indexes")) {
      for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i)
        indices.push_back(in.ReadInt());
      in.LeaveField();
    }
    // The number of indices decides how many weights are read, so the two lists always pair up.
    // With three indices and five weights the last two weights are ignored; with no "Weights"
    // field each point gets weight 0.
    std::vector<double> weights(indices.size(), 0.0);
    if (in.SelectField("Weights")) {
      for (double& weight : weights)
        weight = in.ReadDouble();
      in.LeaveField();
    }
    for (size_t i = 0; i < indices.size(); ++i)
      cluster->AddControlPointIndex(indices[i], weights[i]);
    // The lambda reads from whatever block is current when it is called. That is why "Transform"
    // can be read twice below with different results: once from the cluster's own block and once
    // from inside "AssociateModel".
    auto readMatrix = [&in](const char* field) { return LegacyMatrixField(in, field); };
    const KFbxMat44 transform = readMatrix("Transform");
    const KFbxMat44 link = readMatrix("TransformLink");
    // The file's "Transform" is relative to the link, so it is multiplied by the link matrix
    // before it is stored. With pure translations, a link at x = 10 and a transform of x = -4 give
    // x = 6. When "Transform" is absent it is the identity, and the result equals the link matrix.
    cluster->SetTransformMatrix(KFbxAffineMat44(link * transform));
    cluster->SetTransformLinkMatrix(KFbxAffineMat44(link));
    if (EnterFieldBlock("AssociateModel")) {
      // The link matrix here is the one read from the enclosing cluster block, so it has to be
      // read before this block is entered.
      cluster->SetAssociateModelTransform(KFbxAffineMat44(link * readMatrix("Transform")));
      LeaveFieldBlock();
    }
    // Without this test an absent field would come back as the identity and be stored as if the
    // file had given a parent matrix.
    if (in.GetInstanceCountOf("TransformParent") > 0)
      cluster->SetTransformParentMatrix(KFbxAffineMat44(readMatrix("TransformParent")));
    scene->ConnectSrcObject(cluster);
    objectMap[key] = cluster;
  } else if (type == KString("Pose") && (subType == KString("BindPose") || subType == KString("RestPose"))) {
    KFbxPose* pose = KFbxPose::Create(scene, name.Text());
    if (!pose) return;
    // Has to be set before ReadPoseNodes, which asks the pose for its kind to decide whether the
    // "Local" field is considered.
    pose->SetIsBindPose(subType == KString("BindPose"));
    ReadPoseNodes(pose);
    scene->AddPose(pose);
  } else if (type == KString("GenericNode")) {
    KFbxGenericNode* generic = KFbxGenericNode::Create(scene, name.Text());
    if (!generic) return;
    in.ReadIntField("Version", 100);
    scene->AddGenericNode(generic);
    objectMap[key] = generic;
  } else if (type == KString("Pose") && subType == KString("CharacterPose")) {
    ReadCharacterPoseEntry(name);
  } else if (type == KString("ControlSetPlug") && subType == KString("ControlSetPlug")) {
    ReadControlSetPlugEntry(name, fullName);
  } else if (type == KString("Constraint") && (subType != KString("Character") || BoolOption("Character", true))) {
    // Characters depend on the "Character" option, which counts as on when it is not set. Other
    // constraint subtypes are read whatever the option says.
    ReadConstraintObject(subType, name, fullName);
  }
}

// Joins the objects by the full names under which they were put in objectMap, so it has to run
// after ReadObjects. An end that is not in the map makes the connection drop out without an error.
void KFbxLegacyReaderImpl::ReadConnections() {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Connections")) return;
  auto find = [this](const KString& name) -> KFbxObject* {
    const auto found = objectMap.find(name.Text());
    return found == objectMap.end() ? nullptr : found->second;
  };
  while (in.SelectField("Connect")) {
    KString type = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    // The cut cannot change which branch is taken, because the codes compared below are two
    // characters long.
    if (type.GetLen() > 31) type = type.Left(31);
    if (type == KString("OO")) {
      // The values are read in separate statements because their order in the field matters:
      // source first, then destination. The order of evaluation of arguments in one call would not
      // be guaranteed.
      KFbxObject* source = find(in.ReadString());
      KFbxObject* destination = find(in.ReadString());
      // Self-connections and repeated connections are refused before the cycle test, which
      // therefore sees only pairs of distinct objects that are not yet joined in this direction.
      if (source && destination && source != destination && !destination->RootProperty().IsConnectedToObject(source) &&
          !KFbxRefuseNodeCycle(reader, source, destination))
        destination->ConnectSrcObject(source);
    } else if (type == KString("PO")) {
      // The property belongs to the source here, and its name stands between the two objects.
      KFbxObject* source = find(in.ReadString());
      const KString propertyName = in.ReadString();
      KFbxObject* destination = find(in.ReadString());
      KFbxProperty property = source ? source->FindPropertyByName(propertyName.Text()) : KFbxProperty();
      if (property.IsValid() && destination && !destination->RootProperty().IsConnectedSrcProperty(property))
        destination->RootProperty().ConnectSrcProperty(property);
    } else if (type == KString("OP")) {
      // The property belongs to the destination here, and its name comes last, after both objects.
      // A name that the destination does not know drops the connection.
      KFbxObject* source = find(in.ReadString());
      KFbxObject* destination = find(in.ReadString());
      const KString propertyName = in.ReadString();
      KFbxProperty property = destination ? destination->FindPropertyByName(propertyName.Text()) : KFbxProperty();
      if (source && property.IsValid() && !property.IsConnectedToObject(source)) property.ConnectSourceObject(source);
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
}

// ---- Settings ----------------------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadSettings() {
  KFbxFieldFile& in = *file;
  // The search for the blocks starts from the top of the scope, wherever earlier reading stopped.
  in.RewindScope();
  if (!IsModelLayout()) {
    if (EnterFieldBlock("Version5")) {
      twin->ReadVersion5(scene);
      LeaveFieldBlock();
    }
    return;
  }
  // The model layout keeps the same blocks at the top level, and the
  // Producer cameras' blocks inside "Settings".
  if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings()) cameras->RestoreDefaultSettings();
  twin->ReadVersion5(scene);
  // The camera settings are fetched again after ReadVersion5, and the scope is rewound once more
  // because that call has read through the same top-level fields.
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  in.RewindScope();
  if (!cameras || !EnterFieldBlock("Settings")) return;
  while (in.SelectField("Camera")) {
    const KString name =
        KFbx7ReaderImpl::NormalizeCameraName(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    KFbxCamera* camera = nullptr;
    // Finds the Producer camera that a "Camera" block is meant for. The loop ends at the first
    // producer whose node name matches; a block with another name leaves the camera null and its
    // content is skipped.
    for (int producer = 0; producer < 7 && !camera; ++producer) {
      const char* producerName = KFbxSceneCameraSettings::GetProducerNodeName(producer);
      if (!producerName || name != KString(producerName)) continue;
      // The order of this array has to agree with the indices of GetProducerNodeName, since the
      // same number is used for both when the array serves as the fallback below.
      KFbxCamera* const all[] = {cameras->GetCameraProducerPerspective(), cameras->GetCameraProducerTop(),
                                 cameras->GetCameraProducerBottom(),      cameras->GetCameraProducerFront(),
                                 cameras->GetCameraProducerBack(),        cameras->GetCameraProducerRight(),
                                 cameras->GetCameraProducerLeft()};
      for (KFbxCamera* candidate : all)
        if (candidate && cameras->IsProducerCamera(candidate) && std::strcmp(candidate->GetName(), producerName) == 0)
          camera = candidate;
      // No camera carries the expected name, so the one at the producer's position is taken: index
      // 2 gives the bottom camera, for example.
      if (!camera) camera = all[producer];
    }
    if (camera && in.EnterBlock()) {
      ReadCamera(camera);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
}

void KFbxLegacyReaderImpl::ReadSwitcherBlock() {
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
  if (!switcher || !EnterFieldBlock("Switcher")) return;
  ReadSwitcherFields(switcher);
  LeaveFieldBlock();
}

void KFbxLegacyReaderImpl::ReadSwitcherFields(KFbxCameraSwitcher* switcher) {
  KFbxFieldFile& in = *file;
  switcher->SetDefaultCameraIndex(in.ReadIntField("CameraId", 0));
  // Clearing comes before the test for the field, so a block without "CameraIndexName" ends with
  // an empty list instead of keeping earlier names.
  switcher->ClearCameraNames();
  if (in.SelectField("CameraIndexName")) {
    for (int i = 0, count = in.GetFieldValueCount(); i < count; ++i)
      switcher->AddCameraName(KFbxLegacyStripPrefix(in.ReadString()).Text());
    in.LeaveField();
  }
}

// Producer cameras and switchers belong to the camera settings, not to the node tree. Nodes read
// for them are collected, their content is handed over, and then the nodes are deleted together
// with their entries in both lookup containers.
void KFbxLegacyReaderImpl::RemoveProducerNodes() {
  KFbxSceneCameraSettings* cameras = scene->GetCameraSettings();
  if (!cameras) return;
  // The nodes are gathered first and removed later, because removing one erases from
  // nodeDictionary and would invalidate the iterators of the loop below.
  std::vector<KFbxNode*> producers, switchers;
  for (const auto& entry : nodeDictionary) {
    KFbxNodeAttribute* attribute = entry.second->GetNodeAttribute();
    if (!attribute) continue;
    if (attribute->Is(KFbxCameraSwitcher::ClassId())) {
      switchers.push_back(entry.second);
    } else if (attribute->Is(KFbxCamera::ClassId()) &&
               cameras->CopyProducerCameras(entry.second->GetName(), static_cast<KFbxCamera*>(attribute))) {
      producers.push_back(entry.second);
    }
  }
  // Both containers hold plain pointers, so each entry for the node has to go before the node is
  // deleted. A later lookup of its name then finds nothing instead of a deleted object.
  auto remove = [this](KFbxNode* node) {
    nodeDictionary.erase(std::remove_if(nodeDictionary.begin(), nodeDictionary.end(),
                                        [node](const auto& entry) { return entry.second == node; }),
                         nodeDictionary.end());
    for (auto it = objectMap.begin(); it != objectMap.end();)
      it = it->second == node ? objectMap.erase(it) : std::next(it);
    // The attribute is detached first: the node's destruction leaves it to
    // the step below.
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    // The pointer is fetched beforehand because the node can no longer be asked for it after
    // Delete.
    if (attribute) node->RemoveNodeAttribute(attribute);
    node->Delete();
    if (attribute) attribute->Delete();
  };
  for (KFbxNode* node : producers)
    remove(node);
  // The switcher itself moves to the camera settings; its node goes.
  if (!switchers.empty()) {
    // When several switchers were read, the last one wins. With three, the first two are deleted
    // along with their nodes, while of the third only the node goes.
    KFbxNode* kept = switchers.back();
    auto* switcher = static_cast<KFbxCameraSwitcher*>(kept->GetNodeAttribute());
    // Detaching the switcher here makes the removal below find no attribute on this node.
    // Otherwise the removal would delete the switcher that is about to be passed to the settings.
    kept->SetNodeAttribute(nullptr);
    for (KFbxNode* node : switchers)
      remove(node);
    cameras->SetCameraSwitcher(switcher);
  }
}

// ---- Poses ---------------------------------------------------------------------------------

void KFbxLegacyReaderImpl::ReadSceneGenericPersistence() {
  if (!EnterFieldBlock("SceneGenericPersistence")) return;
  // The option is inverted: with "Character" on, the argument is false and character poses are
  // read as well.
  ReadPoses(!BoolOption("Character", true));
  scene->SetDocumentInfo(twin->ReadSceneInfo());
  LeaveFieldBlock();
}

void KFbxLegacyReaderImpl::ReadPoses(bool bindAndRestOnly) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("Pose")) {
    const KString name = KFbxLegacyStripPrefix(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString());
    if (in.EnterBlock()) {
      // In this layout the kind of pose is a field inside the block, not a second value after the
      // name, so it is read here and passed to ReadObject as the subtype.
      const KString type = in.ReadStringField("Type", "");
      if (type == KString("BindPose") || type == KString("RestPose"))
        ReadObject(KString("Pose"), type, name, KString("Pose::") + name);
      else if (type == KString("CharacterPose") && !bindAndRestOnly)
        ReadCharacterPoseEntry(name);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

void KFbxLegacyReaderImpl::ReadPoseNodes(KFbxPose* pose) {
  KFbxFieldFile& in = *file;
  const int count = in.ReadIntField("NbPoseNodes", 0);
  // Both limits apply. A count of 5 with three entries reads three, a count of 2 with three
  // entries reads two, and an absent count reads none.
  for (int i = 0; i < count && in.SelectField("PoseNode"); ++i) {
    if (in.EnterBlock()) {
      // The writer names pose nodes "Model::" + name: the model layout's map
      // holds plain names, the object layout's the full ones.
      KString nodeName = in.ReadStringField("Node", "");
      if (IsModelLayout()) nodeName = KFbxLegacyStripPrefix(nodeName);
      const KFbxMat44 matrix = LegacyMatrixField(in, "Matrix");
      // Entries of a bind pose are always taken as global; their "Local" field is not even read.
      const bool local = !pose->IsBindPose() && in.ReadIntField("Local", 0) != 0;
      // The nodes must be in objectMap by now. An entry that names an unknown object, or one that
      // is not a node, is left out of the pose.
      const auto found = objectMap.find(nodeName.Text());
      if (found != objectMap.end() && found->second->Is(KFbxNode::ClassId()))
        pose->Add(static_cast<KFbxNode*>(found->second), matrix, local);
      in.LeaveBlock();
    }
    in.LeaveField();
  }
}

// A geometry's channel named after one of its shapes, under the shape's own
// name or an exchange name, becomes a Number property of the geometry, so
// that the shape animation can be merged onto the own name.
static KFbxProperty LegacyShapeChannelProperty(KFbxGeometry* geometry, const KString& name) {
  // Called after the lookups on the node and on its attribute have failed. An invalid property as
  // the result tells the caller to skip the channel.
  if (!geometry || name.IsEmpty()) return KFbxProperty();
  for (int i = 0; i < geometry->CountShapes(); ++i) {
    const char* own = geometry->ShapeAt(i)->GetName();
    if (name == KString(own) || name == KFbxGeometry::ShapePropertyName(own) || name == KFbxGeometry::ShapeLabel(i)) {
      // The property takes the channel's name, not the shape's own, so the curves are first read
      // under the name found in the file. ReadTakeContent has them merged onto the shapes
      // afterwards.
      KFbxProperty property =
          KFbxProperty::Create(geometry->RootProperty(), KFbxGetBuiltInDataType(eDTNumber), name.Text());
      property.ModifyFlag(eKFbxKeyable, true);
      property.ModifyFlag(eKFbxCustomMade, true);
      return property;
    }
  }
  return KFbxProperty();
}

// ---- Takes ---------------------------------------------------------------------------------

bool KFbxLegacyReaderImpl::ReadTakes() {
  KFbxFieldFile& in = *file;
  in.RewindScope();
  // A file without takes is valid and simply has no animation.
  if (!EnterFieldBlock("Takes")) return true;
  // The channels find their objects by the full names of the take blocks.
  twin->objectMap.clear();
  if (IsModelLayout()) {
    // This layout's map holds plain names, while the take blocks use full ones, so the prefix is
    // added: "Hips" becomes "Model::Hips". Materials and textures are taken from the scene and get
    // their prefixes the same way.
    for (const auto& entry : objectMap) {
      KFbxObject* object = entry.second;
      if (object->Is(KFbxNode::ClassId())) twin->objectMap["Model::" + entry.first] = object;
    }
    for (int i = 0; i < scene->GetMaterialCount(); ++i)
      twin->objectMap[std::string("Material::") + scene->GetMaterial(i)->GetName()] = scene->GetMaterial(i);
    for (int i = 0; i < scene->GetTextureCount(); ++i)
      twin->objectMap[std::string("Texture::") + scene->GetTexture(i)->GetName()] = scene->GetTexture(i);
  } else {
    twin->objectMap = objectMap;
  }
  // "Camera Switcher" names the scene's switcher node.
  if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings())
    if (KFbxCameraSwitcher* switcher = cameras->GetCameraSwitcher())
      if (KFbxNode* node = switcher->GetNode()) twin->objectMap["Model::Camera Switcher"] = node;
  // A take that fails makes the final result false but does not stop the ones after it from being
  // read.
  bool result = true;
  while (in.SelectField("Take")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    KFbxTakeEntry* entry = nullptr;
    // The take must already be listed in the twin reader's takes. An unnamed take, an unlisted one
    // or one that is not selected is skipped without counting as a failure.
    for (int i = 0; !name.IsEmpty() && !entry && i < twin->takes.GetCount(); ++i)
      if (twin->takes.GetAt(i)->mName == name) entry = twin->takes.GetAt(i);
    if (entry && entry->mSelect && in.EnterBlock()) {
      if (ReadTake(*entry))
        scene->StoreTakeInfo(*entry);
      else
        result = false;
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  const KString current = twin->StringOption("Current_Take_Name", "");
  // Comes after the loop because the take information is stored there. A name that matches no
  // stored take leaves the active stack as it was.
  if (scene->GetTakeInfo(current.Text())) scene->ActiveAnimStackName.SetValue(&current, eKFbxString);
  return result;
}

bool KFbxLegacyReaderImpl::ReadTakeContent(KFbxTakeEntry& entry) {
  // The twin's file is used here, not this reader's own, because ReadTake may have pointed it at a
  // separate take file.
  KFbxFieldFile& in = *twin->file;
  twin->ReadTimeWarps(scene, entry.mName);
  if (KFbxThumbnail* thumbnail = twin->ReadThumbnail()) entry.SetThumbnail(thumbnail);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  auto* stack =
      static_cast<KFbxAnimStack*>(scene->RootProperty().FindSourceObjectByName(&stackClass, entry.mName.Text()));
  // ReadTake creates the stack and its first layer before calling this method. The time warps were
  // begun above, so this early return has to end them too.
  if (!stack || !stack->GetSrcObject(&layerClass, 0)) {
    twin->EndTimeWarps();
    return false;
  }
  if (KFbxThumbnail* thumbnail = entry.GetThumbnail()) stack->SetThumbnail(thumbnail);
  twin->mergeLayers = twin->BoolOption("Merge_Layer_and_Timewarp", false);
  // Each object's layers and time warp are merged once its channels are read.
  twin->deferMerges = true;
  for (const char* type : {"Model", "GenericNode", "Texture", "Material", "Constraint"}) {
    while (in.SelectField(type)) {
      const KString fullName = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      // A null result leaves the block unentered, so the curves of objects that were not found are
      // skipped.
      KFbxObject* object = FindTakeObject(type, fullName);
      if (object && in.EnterBlock()) {
        ReadObjectCurves(object, stack);
        in.LeaveBlock();
        // Before the shape animation is moved: the move removes the curve
        // nodes it takes over.
        if (twin->mergeLayers) MergeLayerAndTimeWarp(object);
        // Shape animation read under the exchange names joins the shapes' own.
        if (IsModelLayout() && object->Is(KFbxNode::ClassId()))
          if (auto* geometry = dynamic_cast<KFbxGeometry*>(static_cast<KFbxNode*>(object)->GetNodeAttribute()))
            geometry->MergeShapeAnimation(stack->GetSrcObject(&layerClass, 0));
      }
      in.LeaveField();
    }
  }
  // Handles what is still queued, which includes everything when the merge option is off and no
  // merge ran per object. It comes before EndTimeWarps so that the merges run while the time warps
  // are still in place.
  twin->RunPendingMerges();
  twin->deferMerges = false;
  twin->EndTimeWarps();
  return true;
}

void KFbxLegacyReaderImpl::MergeLayerAndTimeWarp(KFbxObject*) {
  // The object's properties read with layers or a time warp wait for it.
  twin->RunPendingMerges();
}

// Tries the text as written, then the type and the stripped name, and for types other than "Model"
// searches the scene last. For "Model" and "Hips" the keys tried are "Hips" and "Model::Hips".
KFbxObject* KFbxLegacyReaderImpl::FindTakeObject(const char* type, const KString& text) const {
  const KString name = KFbxLegacyStripPrefix(text);
  KFbxObject* object = twin->FindMapped(text);
  if (!object) object = twin->FindMapped(KString(type) + "::" + name);
  // Models end here with no search of the scene, and a mapped object that is not a node is
  // rejected, which lets callers cast the result to a node.
  if (std::strcmp(type, "Model") == 0) return object && object->Is(KFbxNode::ClassId()) ? object : nullptr;
  if (object || name.IsEmpty()) return object;
  if (std::strcmp(type, "GenericNode") == 0) return scene->FindGenericNode(name.Text());
  if (std::strcmp(type, "Material") == 0) return scene->FindMaterial(name.Text());
  if (std::strcmp(type, "Texture") == 0) {
    KFbxObject* texture = scene->FindTexture(name.Text());
    return texture && texture->Is(KFbxFileTexture::ClassId()) ? texture : nullptr;
  }
  // A constraint field may name any object of the scene.
  for (int i = 0, count = scene->GetSrcObjectCount(); i < count; ++i) {
    KFbxObject* source = scene->GetSrcObject(nullptr, i);
    if (source && name == KString(source->GetName())) return source;
  }
  return nullptr;
}

// Reads the channels of the current block and calls itself for "Transform", which is a container
// for further channels and not a property. A "T" inside it is then handled like one at the outer
// level.
void KFbxLegacyReaderImpl::ReadObjectCurves(KFbxObject* object, KFbxAnimStack* stack) {
  KFbxFieldFile& in = *twin->file;
  while (in.SelectField("Channel")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    if (name == KString("Transform")) {
      if (in.EnterBlock()) {
        ReadObjectCurves(object, stack);
        in.LeaveBlock();
      }
      // The field has to be left before the loop continues, or the next search would start from
      // inside it.
      in.LeaveField();
      continue;
    }
    // The transform channels are found at any depth of the tree.
    const KString propertyName = name == KString("T")   ? KString("Lcl Translation")
                                 : name == KString("R") ? KString("Lcl Rotation")
                                 : name == KString("S") ? KString("Lcl Scaling")
                                                        : name;
    // The object itself is asked first, then a node's attribute, then the shapes of its geometry.
    // A property of the node therefore hides one of the same name on its camera, light or mesh.
    KFbxProperty property = object->FindPropertyByName(propertyName.Text());
    if (!property.IsValid() && object->Is(KFbxNode::ClassId()))
      if (KFbxNodeAttribute* attribute = static_cast<KFbxNode*>(object)->GetNodeAttribute())
        property = attribute->FindPropertyByName(propertyName.Text());
    if (!property.IsValid() && object->Is(KFbxNode::ClassId()))
      property = LegacyShapeChannelProperty(
          dynamic_cast<KFbxGeometry*>(static_cast<KFbxNode*>(object)->GetNodeAttribute()), propertyName);
    // The channel's field is still selected and its block not yet entered at this point;
    // ReadPropertyAnimation takes over from there.
    if (property.IsValid()) ApplyCurveNodeToProperty(property, stack);
    in.LeaveField();
  }
}

void KFbxLegacyReaderImpl::ApplyCurveNodeToProperty(KFbxProperty& property, KFbxAnimStack* stack) {
  twin->ReadPropertyAnimation(property, stack);
}

void KFbxLegacyReaderImpl::ComputeTakeSpan(KFbxTakeEntry& entry) {
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack =
      static_cast<KFbxAnimStack*>(scene->RootProperty().FindSourceObjectByName(&stackClass, entry.mName.Text()));
  if (!stack) return;
  // With mInteger equal to 1, mTime is the shift itself. Otherwise it is the time at which the
  // earliest key should end up: for mTime at 5 s and a first key at 2 s, the shift is 3 s instead
  // of 5 s. A take without keys is shifted by mTime in either case.
  KTime shift = entry.mTime;
  if (entry.mInteger != 1) {
    // The earliest key of the take's curves.
    KPtrArray<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetCurvesOfStack(stack, curves);
    bool any = false;
    KTime first;
    for (int i = 0; i < curves.GetCount(); ++i) {
      KFbxAnimCurve* curve = curves.GetAt(i);
      if (!curve || curve->GetKeyCount() == 0) continue;
      // Looking at key 0 alone is enough because a curve keeps its keys in time order.
      if (!any || curve->GetKeyTime(0) < first) first = curve->GetKeyTime(0);
      any = true;
    }
    if (any) shift = entry.mTime - first;
  }
  if (shift == KTime(0)) return;
  KFbxAnimCurveFilterTSS filter;
  filter.SetShift(shift);
  filter.Apply(stack);
  // The span moves along with the keys: 0 s to 10 s with a shift of 3 s becomes 3 s to 13 s. The
  // entry is changed as well as the stack because ReadTakes stores the entry in the scene
  // afterwards.
  entry.mLocalTime = KTimeInterval(entry.mLocalTime.GetStart() + shift, entry.mLocalTime.GetStop() + shift);
  stack->SetLocalTimeSpan(entry.mLocalTime);
}

bool KFbxLegacyReaderImpl::ReadTake(KFbxTakeEntry& entry) {
  KFbxFieldFile& in = *file;
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, entry.mName.Text());
  if (!stack) return false;
  stack->Reset(&entry);
  // The layer has to exist before the content is read, since ReadTakeContent gives up on a stack
  // without one.
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Layer0");
  if (!layer) return false;
  stack->AddMember(layer);
  bool read = true;
  if (in.SelectField("FileName")) {
    const KString name = in.ReadString();
    in.LeaveField();
    // Only a regular file in the file's own folder, never a name with "..".
    const KString path = twin->LegacyFields().ResolveTakeFile(name.Text());
    KFbxFieldFile separate;
    if (!path.IsEmpty() && separate.Open(path.Text())) {
      // ReadTakeContent reads through the twin's file pointer, so the pointer is exchanged for the
      // duration of the call. It has to be restored before this scope ends, because the separate
      // file is a local object and the pointer would be left dangling.
      KFbxFieldFile* own = twin->file;
      twin->file = &separate;
      read = ReadTakeContent(entry);
      twin->file = own;
      separate.Close();
    } else if (in.IsNewStyle()) {
      // The separate file could not be used, but a new-style file is read from the take block
      // itself.
      read = ReadTakeContent(entry);
    } else {
      const int code = separate.GetLastErrorCode();
      // Codes 0 and 3 are passed on unchanged and any other becomes eUnidentifiedError. With an
      // empty path Open was not called, so the text is given here instead of being taken from the
      // file object.
      SetError(code == 0 || code == 3 ? code : int(KFbxReader::eUnidentifiedError),
               path.IsEmpty() ? "Take file not found" : separate.GetLastErrorText());
      read = false;
    }
  } else {
    read = ReadTakeContent(entry);
  }
  // Runs after the curves are read, as it needs their keys, and is skipped for a take that failed.
  if (read) ComputeTakeSpan(entry);
  return read;
}
