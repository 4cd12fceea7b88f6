// The motion and COLLADA writers sample a scene whose pivots they bake for
// the file: the file holds what the scene shows, and the caller's scene is
// saved again byte for byte as before the export (no new curves, objects,
// names or pivots). The OBJ, 3DS and DXF writers, which write surfaces as
// triangles, rename for their formats and read textures from the layers,
// leave the caller's scene as it was too.
#include "KitTestMeshes.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string KeepBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

KTime KeepFrame(int frame) {
  KTime time;
  time.SetSeconds(frame / 30.0);
  return time;
}

KFbxNode* KeepFind(KFbxNode* node, const std::string& name) {
  if (!node) return nullptr;
  if (name == node->GetName()) return node;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (KFbxNode* found = KeepFind(node->GetChild(i), name)) return found;
  return nullptr;
}

// The scene's stack "Take", made and made the active one: its first layer.
KFbxAnimLayer* ActiveTakeLayer(KFbxScene* scene) {
  KFbxCreateAnimStack(scene, "Take");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  KString take("Take");
  scene->ActiveAnimStackName.SetValue(&take, eKFbxString);
  return layer;
}

// Keys (frame, value) on one channel of a property in the stack's first layer.
void KeepKeys(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel,
              const std::vector<std::pair<int, double>>& keys) {
  KFbxAnimCurve* curve = KMotionChannelCurve(property, layer, channel, true);
  ASSERT_NE(curve, nullptr);
  for (const auto& [frame, value] : keys) {
    const KTime time = KeepFrame(frame);
    curve->KeySet(curve->KeyAdd(time), time, value);
  }
}

// What a writer could change in a scene, one line per object: the scene's
// objects (pointer, class, name), and per node its attributes (pointer and
// type), the default one, its sources and destinations in order and its
// transform state; per
// geometry its control points, polygons and layer elements (pointers and
// array sizes); the stacks, layers, curves on the nodes' transforms and the
// evaluator.
std::string KeepSnapshot(KFbxScene* scene) {
  std::ostringstream out;
  out.precision(17);
  const KFbxClassHandle nodeClass = KFbxNode::ClassId(), stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  std::vector<KFbxAnimLayer*> layers;
  for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i) {
    KFbxObject* stack = scene->GetSrcObject(&stackClass, i);
    for (int l = 0; l < stack->GetSrcObjectCount(&layerClass); ++l)
      layers.push_back(static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, l)));
  }
  out << "evaluator " << static_cast<const void*>(scene->GetCachedEvaluator()) << "\n";
  for (int i = 0; i < scene->GetSrcObjectCount(); ++i) {
    KFbxObject* object = scene->GetSrcObject(nullptr, i);
    out << static_cast<const void*>(object) << " " << object->GetTypeName() << " '" << object->GetName() << "'\n";
    if (object->Is(nodeClass)) {
      auto* node = static_cast<KFbxNode*>(object);
      out << "  default " << node->GetDefaultNodeAttributeIndex() << " sources";
      for (int k = 0; k < node->GetSrcObjectCount(); ++k)
        out << " " << static_cast<const void*>(node->GetSrcObject(nullptr, k));
      out << " destinations";
      for (int k = 0; k < node->GetDstObjectCount(); ++k)
        out << " " << static_cast<const void*>(node->GetDstObject(nullptr, k)) << ":"
            << node->GetDstObject(nullptr, k)->GetTypeName() << ":" << node->GetDstObject(nullptr, k)->GetName();
      out << "\n  attributes";
      for (int k = 0; k < node->GetNodeAttributeCount(); ++k)
        out << " " << static_cast<const void*>(node->GetNodeAttributeByIndex(k)) << ":"
            << node->GetNodeAttributeByIndex(k)->GetAttributeType();
      out << "\n  pivots";
      for (int set = 0; set < 2; ++set) {
        int state = 0;
        node->GetPivotState(set, state);
        out << " state " << state;
        for (int slot = 0; slot < 9; ++slot) {
          const KFbxVector4& v = node->GetPivotVector(set, slot);
          out << " (" << v[0] << " " << v[1] << " " << v[2] << ")";
        }
      }
      out << "\n  curves";
      for (KFbxAnimLayer* layer : layers)
        for (KFbxProperty* property : {&node->LclTranslation, &node->LclRotation, &node->LclScaling}) {
          KFbxAnimCurveNode* curves = property->GetCurveNode(layer, false);
          out << " " << static_cast<const void*>(curves);
          for (int c = 0; curves && c < int(curves->GetChannelsCount()); ++c)
            if (KFbxAnimCurve* curve = curves->GetCurve(c, 0))
              out << ":" << static_cast<const void*>(curve) << "/" << curve->GetKeyCount();
        }
      out << "\n";
    }
    if (auto* geometry = dynamic_cast<KFbxGeometry*>(object)) {
      out << "  points";
      for (int k = 0; k < geometry->GetControlPointsCount(); ++k) {
        const KFbxVector4& p = geometry->GetControlPoints()[k];
        out << " (" << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << ")";
      }
      out << "\n  layers " << geometry->GetLayerCount();
      for (int l = 0; l < geometry->GetLayerCount(); ++l)
        for (int type = 1; type < KFbxLayerElement::eTypeCount; ++type)
          for (bool isUV : {false, true})
            if (KFbxLayerElement* element = geometry->GetLayer(l)->ElementAt(type, isUV)) {
              out << " " << l << "/" << type << (isUV ? "uv" : "") << ":" << static_cast<const void*>(element);
              if (element->HasArrays())
                out << ":" << element->GetMappingMode() << "," << element->GetReferenceMode() << ","
                    << element->GetDirectArray().GetCount() << "," << element->GetIndexArray().GetCount();
            }
      out << "\n";
    }
    if (auto* mesh = dynamic_cast<KFbxMesh*>(object)) {
      out << "  polygons";
      for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        out << " " << mesh->PolygonSize(p);
      out << "\n";
    }
  }
  return out.str();
}

class KitWritersKeepSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kitkeepscene-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    KFbxMotionFormatsInitialize();
    KFbxColladaReaderInitialize();
    KFbxColladaWriterInitialize();
    KFbxObjWriterInitialize();
    KFbx3dsWriterInitialize();
    KFbxDxfWriterInitialize();
    KFbxFbxReadersInitialize();
    KFbxFbxWritersInitialize();
    mManager = KFbxKitManager::Create();
    mRegistry = mManager->GetIOFormatRegistry();
    if (mRegistry->FindReaderByExtension("bvh") < 0) KFbxRegisterMotionFormats(*mRegistry);
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
    mRegistry->FillReaderIOSettings(mSettings);
    mRegistry->FillWriterIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  bool Export(KFbxScene* scene, const char* extension, const fs::path& path, int frames) {
    mSettings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
    mSettings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
    int format = mRegistry->FindWriterByDescription(extension);
    if (format < 0) format = mRegistry->FindWriterByExtension(extension);
    EXPECT_GE(format, 0) << extension;
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    const bool written = exporter->Initialize(path.c_str(), format, mSettings) && exporter->Export(scene);
    mError = exporter->GetLastErrorText();
    exporter->Delete();
    return written;
  }

  KFbxScene* Import(const fs::path& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    const bool read = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    mError = importer->GetLastErrorText();
    importer->Delete();
    return read ? scene : nullptr;
  }

  // The scene as the kit's ASCII FBX writer saves it.
  std::string Saved(KFbxScene* scene, const char* name) {
    const fs::path path = mDir / name;
    EXPECT_TRUE(Export(scene, "FBX ascii (*.fbx)", path, 0)) << mError;
    std::string text = KeepBytes(path);
    // Without the save's own time stamp and file name.
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      bool stamp = line.find("DocumentUrl") != std::string::npos;
      for (const char* field : {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"})
        stamp = stamp || line.find(std::string("\t") + field) != std::string::npos;
      if (!stamp) kept += line;
      at = end;
    }
    text = kept;
    return text;
  }

  // A parent with a rotation offset, a rotation pivot and a scaling pivot,
  // animated in translation, rotation and scaling, holding a marked marker
  // (TRC) or, with skeleton, a marked joint chain with limits (BVH, HTR).
  KFbxScene* PivotScene(bool skeleton) {
    KFbxScene* scene = KFbxScene::Create(mManager, "pivots");
    KFbxNode* parent = KFbxNode::Create(scene, "Parent");
    KFbxNode* child = KFbxNode::Create(scene, skeleton ? "Arm" : "Marker");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(child);
    if (skeleton) {
      for (KFbxNode* node : {parent, child}) {
        KFbxSkeleton* joint = KFbxSkeleton::Create(scene, "");
        joint->SetSkeletonType(node == parent ? 0 : 2);
        node->SetNodeAttribute(joint);
      }
      parent->SetMarked(true);
      // Rotation limits the scene keeps but the file does not apply.
      KFbxLimits& limits = parent->GetLimits().GetRotationLimits();
      limits.SetActive(true);
      limits.SetMaxActive(true, true, true);
      limits.SetMax(KFbxVector4(10, 10, 10));
      parent->UpdatePropertiesFromPivotsAndLimits();
    } else {
      KFbxMarker* marker = KFbxMarker::Create(scene, "");
      child->SetNodeAttribute(marker);
      child->SetMarked(true);
    }
    parent->SetRotationOffset(0, KFbxVector4(0, 0, 20));
    parent->SetRotationPivot(0, KFbxVector4(30, 10, -5));
    parent->SetScalingPivot(0, KFbxVector4(-15, 40, 8));
    parent->SetPivotState(0, KFbxNode::ePivotActive);
    const double t[3] = {100, 50, 0}, c[3] = {60, 25, -10};
    parent->LclTranslation.SetValue(t, eKFbxVector);
    child->LclTranslation.SetValue(c, eKFbxVector);
    KFbxAnimLayer* layer = ActiveTakeLayer(scene);
    KeepKeys(parent->LclTranslation, layer, "X", {{0, 100}, {25, 180}});
    KeepKeys(parent->LclRotation, layer, "Y", {{0, 0}, {10, 70}, {25, 160}});
    KeepKeys(parent->LclRotation, layer, "Z", {{0, 20}, {25, -40}});
    // BVH and HTR carry no scaling.
    if (!skeleton) KeepKeys(parent->LclScaling, layer, "X", {{0, 1}, {25, 2.5}});
    KeepKeys(child->LclRotation, layer, "X", {{0, 0}, {25, 45}});
    return scene;
  }

  // A NURBS (under a long name with blanks, with a skin and an animated blend
  // shape), a NURBS surface, a patch on two nodes and a mesh of a pentagon
  // and a hexagon under a node with pivots, animated, with a textured
  // material of a long name; a second mesh with a texture and no material.
  KFbxScene* SurfacesScene() {
    KFbxScene* scene = KFbxScene::Create(mManager, "surfaces");
    auto add = [&](const char* name, KFbxNodeAttribute* attribute) {
      KFbxNode* node = KFbxNode::Create(scene, name);
      node->SetNodeAttribute(attribute);
      scene->GetRootNode()->AddChild(node);
      return node;
    };
    KFbxNurb* nurb = KFbxNurb::Create(scene, "SheetShape");
    nurb->SetOrder(4, 4);
    nurb->InitControlPoints(4, KFbxNurb::eOpen, 4, KFbxNurb::eOpen);
    nurb->SetStep(4, 4);
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(scene, "HullShape");
    surface->SetOrder(4, 4);
    surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 4, KFbxNurbsSurface::eOpen);
    surface->SetStep(4, 4);
    for (double* knots :
         {nurb->GetUKnotVector(), nurb->GetVKnotVector(), surface->GetUKnotVector(), surface->GetVKnotVector()})
      for (int i = 0; i < 8; ++i)
        knots[i] = i < 4 ? 0 : 1;
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u) {
        nurb->SetControlPointAt(KFbxVector4(u, v, (u - 1.5) * (v - 1.5), 1), v * 4 + u);
        surface->SetControlPointAt(KFbxVector4(u - 10, v, (u - 1.5) * (v - 1.5), 1), v * 4 + u);
      }
    add("Sheet of the long name", nurb);
    add("Hull", surface);
    KFbxPatch* patch = KFbxPatch::Create(scene, "TilesShape");
    patch->InitControlPoints(3, KFbxPatch::eLinear, 3, KFbxPatch::eLinear);
    patch->SetStep(2, 2);
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u)
        patch->SetControlPointAt(KFbxVector4(u + 10, v, 0.5 * ((u + v) % 2), 1), v * 3 + u);
    add("Tiles", patch);
    // A second node holding the same patch.
    add("Tiles twin", patch);

    // A pentagon and a hexagon sharing an edge, with UVs per control point.
    static const double kPoints[9][2] = {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}, {4, 0}, {5, 1}, {5, 3}, {3, 3}};
    auto polygons = [&](const char* name) {
      std::vector<KFbxVector4> points;
      std::vector<KFbxVector2> uvs;
      for (int i = 0; i < 9; ++i) {
        points.emplace_back(kPoints[i][0], kPoints[i][1], 0.25 * i, 1);
        uvs.emplace_back(kPoints[i][0] / 5, kPoints[i][1] / 3);
      }
      return KitPolygonMesh(scene, name, points, {{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8, 2}}, uvs);
    };
    const std::string image = (mDir / "grain.png").string();
    std::ofstream(image, std::ios::binary) << "png";
    KFbxNode* pivots = add("Polygons", polygons("PolygonsShape"));
    KFbxSurfaceLambert* paint = KFbxSurfaceLambert::Create(scene, "Paint of a long long name");
    pivots->AddMaterial(paint);
    KFbxFileTexture* grain = KFbxFileTexture::Create(scene, "Grain");
    grain->SetFileName(image.c_str());
    paint->DiffuseColor.ConnectSourceObject(grain);
    pivots->SetRotationOffset(0, KFbxVector4(0, 0, 20));
    pivots->SetRotationPivot(0, KFbxVector4(3, 1, -5));
    pivots->SetScalingPivot(0, KFbxVector4(-1.5, 4, 0.8));
    pivots->SetPivotState(0, KFbxNode::ePivotActive);
    const double t[3] = {10, 5, 0}, r[3] = {0, 30, 0};
    pivots->LclTranslation.SetValue(t, eKFbxVector);
    pivots->LclRotation.SetValue(r, eKFbxVector);
    KFbxAnimLayer* layer = ActiveTakeLayer(scene);
    KeepKeys(pivots->LclTranslation, layer, "X", {{0, 10}, {25, 18}});
    // The NURBS follows a bone by a skin and bulges by an animated blend
    // shape, which its mesh carries.
    KFbxNode* bone = KFbxNode::Create(scene, "Bone");
    scene->GetRootNode()->AddChild(bone);
    KFbxSkin* skin = KFbxSkin::Create(scene, "Skin");
    nurb->AttachDeformer(skin);
    KFbxCluster* cluster = KFbxCluster::Create(scene, "Cluster");
    cluster->SetLink(bone);
    for (int i = 0; i < nurb->GetControlPointsCount(); ++i)
      cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);
    KFbxBlendShape* blend = KFbxBlendShape::Create(scene, "Blend");
    nurb->AttachDeformer(blend);
    KFbxBlendShapeChannel* bulge = KFbxBlendShapeChannel::Create(scene, "Bulge");
    blend->AttachChannel(bulge);
    KFbxShape* target = KFbxShape::Create(scene, "BulgeShape");
    target->InitControlPoints(nurb->GetControlPointsCount());
    for (int i = 0; i < nurb->GetControlPointsCount(); ++i) {
      KFbxVector4 point = nurb->GetControlPoints()[i];
      if (i == 5) point[2] += 2;
      target->SetControlPointAt(point, i);
    }
    bulge->AttachTargetShape(target, 100.0);
    KFbxAnimCurve* percent = bulge->DeformPercent.GetAnimCurve(
        layer, KFbxAnimCurveNode::GetNodeNameForProperty("DeformPercent").Text(), "DeformPercent", true);
    for (const auto& [frame, value] : {std::pair{0, 0.0}, std::pair{25, 80.0}}) {
      const KTime time = KeepFrame(frame);
      percent->KeySet(percent->KeyAdd(time), time, value);
    }

    KFbxMesh* bare = polygons("BareShape");
    KFbxFileTexture* knots = KFbxFileTexture::Create(scene, "Knots");
    knots->SetFileName(image.c_str());
    auto* textures = KFbxLayerElementTexture::Create(bare, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    const int zero = 0;
    textures->GetIndexArray().Add(&zero, 10);
    bare->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    bare->AddTexture(knots);
    add("Bare", bare)->LclTranslation.SetValue(t, eKFbxVector);
    return scene;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOFormatRegistry* mRegistry = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
  std::string mError;
};

// The TRC file holds the marker where the scene shows it at frames 0, 10
// and 25 (read back through the kit's TRC reader, in centimetres).
TEST_F(KitWritersKeepSceneTest, TrcMarkerUnderPivotsIsWhereTheSceneShowsIt) {
  // Saved first, as a scene read from a file has its pivots in its
  // properties too.
  KFbxScene* scene = PivotScene(false);
  const std::string before = Saved(scene, "before.fbx");
  // The places shown, from a twin (evaluating makes the scene's evaluator).
  KFbxScene* twin = PivotScene(false);
  KFbxNode* marker = KeepFind(twin->GetRootNode(), "Marker");
  std::vector<KFbxVector4> shown;
  for (int frame : {0, 10, 25}) {
    const KFbxAffineMat44& global = marker->EvaluateGlobalTransform(KeepFrame(frame));
    shown.emplace_back(global.Get(3, 0), global.Get(3, 1), global.Get(3, 2));
  }
  ASSERT_TRUE(Export(scene, "trc", mDir / "markers.trc", 26)) << mError;
  EXPECT_EQ(Saved(scene, "after.fbx"), before);

  KFbxScene* back = Import(mDir / "markers.trc");
  ASSERT_NE(back, nullptr) << mError;
  KFbxNode* read = KeepFind(back->GetRootNode(), "Marker");
  ASSERT_NE(read, nullptr);
  KFbxAnimStack* stack = KFbxFindAnimStack(back, "markers");
  ASSERT_NE(stack, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  const char* const axes[3] = {"X", "Y", "Z"};
  int row = 0;
  for (int frame : {0, 10, 25}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (int c = 0; c < 3; ++c) {
      KFbxAnimCurve* curve = KMotionChannelCurve(read->LclTranslation, layer, axes[c], false);
      ASSERT_NE(curve, nullptr);
      // The file keeps five decimals of millimetres.
      EXPECT_NEAR(curve->Evaluate(KeepFrame(frame)), shown[size_t(row)][c], 1e-3) << axes[c];
    }
    ++row;
  }
}

// Blender's layout: a mesh and the armature both at the top of the scene,
// the root joint marked below the armature. BVH and HTR find it, write the
// joints as the scene moves them (read back by assimp and by the kit's own
// readers) without the scene's rotation limits, and leave the caller's
// scene as it was.
TEST_F(KitWritersKeepSceneTest, SkeletonBesideAMeshIsWrittenAndTheSceneKept) {
  for (const char* extension : {"bvh", "htr"}) {
    SCOPED_TRACE(extension);
    KFbxScene* scene = PivotScene(true);
    KFbxNode* armature = KFbxNode::Create(scene, "Armature");
    KFbxNode* body = KFbxNode::Create(scene, "Body");
    KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
    scene->GetRootNode()->RemoveChild(parent);
    scene->GetRootNode()->AddChild(body);
    scene->GetRootNode()->AddChild(armature);
    armature->AddChild(parent);
    const std::string before = Saved(scene, "before.fbx");

    const fs::path file = mDir / (std::string("walk.") + extension);
    ASSERT_TRUE(Export(scene, extension, file, 26)) << mError;
    EXPECT_EQ(Saved(scene, "after.fbx"), before);
    const std::string written = KeepBytes(file);
    EXPECT_NE(written.find("Parent"), std::string::npos) << written;
    EXPECT_NE(written.find("Arm"), std::string::npos) << written;

    // The joint as the scene moves it, without limits: the bake resets them.
    KFbxScene* twin = PivotScene(true);
    KFbxNode* joint = KeepFind(twin->GetRootNode(), "Arm");
    KeepFind(twin->GetRootNode(), "Parent")->GetLimits().GetRotationLimits().SetActive(false);
    KFbxScene* back = Import(file);
    ASSERT_NE(back, nullptr) << mError;
    KFbxNode* read = KeepFind(back->GetRootNode(), "Arm");
    ASSERT_NE(read, nullptr);
    KString take;
    back->ActiveAnimStackName.GetValue(&take, eKFbxString);
    back->GetEvaluator()->SetCurrentStack(KFbxFindAnimStack(back, take.Buffer()));
    for (int frame : {0, 10, 25}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const KFbxAffineMat44& shown = joint->EvaluateGlobalTransform(KeepFrame(frame));
      const KFbxAffineMat44& file = read->EvaluateGlobalTransform(KeepFrame(frame));
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(file.Get(3, c), shown.Get(3, c), 1e-2) << c;
    }
  }
}

// An independent reader finds the BVH's joints under their root.
TEST_F(KitWritersKeepSceneTest, BlenderLayoutBvhReadsInAssimp) {
  if (!fs::exists("/usr/bin/assimp")) GTEST_SKIP() << "assimp is not installed (assimp-utils)";
  KFbxScene* scene = PivotScene(true);
  KFbxNode* armature = KFbxNode::Create(scene, "Armature");
  KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
  scene->GetRootNode()->RemoveChild(parent);
  scene->GetRootNode()->AddChild(KFbxNode::Create(scene, "Body"));
  scene->GetRootNode()->AddChild(armature);
  armature->AddChild(parent);
  const fs::path file = mDir / "walk.bvh";
  ASSERT_TRUE(Export(scene, "bvh", file, 26)) << mError;
  const std::string command = "/usr/bin/assimp info '" + file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("Parent"), std::string::npos) << output;
  EXPECT_NE(output.find("Arm"), std::string::npos) << output;
  const auto count = [&](const char* label) {
    const size_t at = output.find(label);
    return at == std::string::npos ? -1L : std::strtol(output.c_str() + at + std::strlen(label), nullptr, 10);
  };
  // Parent, Arm and the end site.
  EXPECT_EQ(count("Nodes:"), 3) << output;
  EXPECT_EQ(count("Animations:"), 1) << output;
}

// A 24 fps scene written as COLLADA: the matrix animation is sampled on the
// scene's frames and ends at the last key's time, and the caller's scene is
// saved again as before the write (pivots, names, no stack, camera turn).
TEST_F(KitWritersKeepSceneTest, ColladaOfA24FpsSceneEndsOnItsLastKeyAndKeepsTheScene) {
  KFbxScene* scene = PivotScene(false);
  scene->GetGlobalSettings()->SetTimeMode(KTime::Cinema);
  KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  // Keys on frames 1 and 24 of 24: 1/24 s and 1 s.
  KFbxAnimCurve* curve = KMotionChannelCurve(parent->LclTranslation, layer, "Y", true);
  for (const auto& [seconds, value] : {std::pair{1.0 / 24.0, 0.0}, std::pair{1.0, 30.0}}) {
    KTime time;
    time.SetSeconds(seconds);
    curve->KeySet(curve->KeyAdd(time), time, value);
  }
  KFbxNode* view = KFbxNode::Create(scene, "View");
  view->SetNodeAttribute(KFbxCamera::Create(scene, ""));
  scene->GetRootNode()->AddChild(view);
  const std::string before = Saved(scene, "before.fbx");
  const fs::path file = mDir / "orbit.dae";
  ASSERT_TRUE(Export(scene, "dae", file, 0)) << mError;
  EXPECT_EQ(Saved(scene, "after.fbx"), before);

  const std::string text = KeepBytes(file);
  const size_t input = text.find("Parent-Matrix-animation-input-array");
  ASSERT_NE(input, std::string::npos) << text;
  const size_t open = text.find('>', input), close = text.find('<', input);
  std::vector<double> times;
  for (const char* at = text.c_str() + open + 1; at < text.c_str() + close;) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at) break;
    times.push_back(value);
    at = end;
  }
  ASSERT_GE(times.size(), 2u);
  // The earliest key is at 0 s, the last at 1 s: every frame of 24 and the end.
  EXPECT_NEAR(times.front(), 0.0, 1e-6);
  EXPECT_NEAR(times.back(), 1.0, 1e-6);
  EXPECT_EQ(times.size(), 25u);
  EXPECT_NEAR(times[1], 1.0 / 24.0, 1e-6);
}

// The OBJ, 3DS and DXF writers write the surfaces as triangles, the polygons
// cut into triangles, the names as their formats take them, the textures
// from the layers and the 3DS default material; the caller's scene keeps its
// nodes, attributes, control points, polygons, layers, materials, names,
// pivots and curves, makes no evaluator and is saved again as before.
TEST_F(KitWritersKeepSceneTest, ObjThreeDsAndDxfLeaveTheSceneAsItWas) {
  for (const char* extension : {"obj", "3ds", "dxf"}) {
    SCOPED_TRACE(extension);
    KFbxScene* scene = SurfacesScene();
    const std::string before = Saved(scene, "before.fbx");
    const std::string shape = KeepSnapshot(scene);
    const fs::path file = mDir / (std::string("surfaces.") + extension);
    ASSERT_TRUE(Export(scene, extension, file, 0)) << mError;
    EXPECT_EQ(KeepSnapshot(scene), shape);
    EXPECT_EQ(Saved(scene, "after.fbx"), before);
    // Written again from the kept scene: the same file.
    // Written as the formats take the scene: names cut or made valid, the
    // 3DS default material for the textured mesh without one.
    const std::string written = KeepBytes(file);
    const std::string ext = extension;
    for (const char* name : {ext == "3ds" ? "Sheet_of_t" : "Sheet_of_the_long_name", "Tiles", "Polygons", "Bare"})
      EXPECT_NE(written.find(name), std::string::npos) << name;
    if (ext == "3ds") EXPECT_NE(written.find("Default"), std::string::npos);
    if (ext == "obj") {
      // 32 triangles per surface and twin, 3 and 4 for the pentagon and the
      // hexagon.
      size_t faces = 0;
      for (size_t at = 0; (at = written.find("\nf ", at)) != std::string::npos; ++at)
        ++faces;
      EXPECT_EQ(faces, 4 * 32u + 2 * (3 + 4));
    }
    fs::create_directory(mDir / extension);
    const fs::path again = mDir / extension / file.filename();
    ASSERT_TRUE(Export(scene, extension, again, 0)) << mError;
    EXPECT_EQ(KeepBytes(again), written);
  }
}

}  // namespace
