#pragma once
// The "tree" scene of the FBX writer tests and helpers to write it and read
// the result back: root > null "Group" > nulls "A" and "B" (moved, turned and
// scaled; "A" with a user animatable Number 2.5 and a user enum Off/On), a
// cube mesh node under "B", two cameras and a marker under the root; document
// info with a 64 x 64 RGB thumbnail; Z up, unit scale 100, 30 frames a second.

#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kitfbx {

inline void SetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

inline KFbxNode* AddNode(KFbxScene* scene, KFbxNode* parent, const char* name, KFbxNodeAttribute* attribute) {
  KFbxNode* node = KFbxNode::Create(scene, name);
  if (attribute) node->SetNodeAttribute(attribute);
  parent->AddChild(node);
  return node;
}

// Two triangles among four empty polygons (at the start, between them and
// at the end), as a COLLADA <vcount> of 0 gives them.
inline KFbxMesh* MakeMeshWithEmptyPolygons(KFbxScene* scene, const char* name) {
  KFbxMesh* mesh = KFbxMesh::Create(scene, name);
  mesh->InitControlPoints(6);
  for (int i = 0; i < 6; ++i)
    mesh->SetControlPointAt(KFbxVector4(i, i % 2, 0, 1), i);
  const std::vector<std::vector<int>> polygons = {{}, {0, 1, 2}, {}, {}, {3, 4, 5}, {}};
  for (const auto& corners : polygons) {
    mesh->BeginPolygon();
    for (int corner : corners)
      mesh->AddPolygon(corner);
    mesh->FinishPolygon();
  }
  return mesh;
}

// Unit cube, six quads.
// A skeleton node of the given skeleton type under parent.
inline KFbxNode* AddBone(KFbxScene* scene, KFbxNode* parent, const char* name, const char* boneName, int32_t type) {
  KFbxSkeleton* bone = KFbxSkeleton::Create(scene, boneName);
  bone->SetSkeletonType(type);
  return AddNode(scene, parent, name, bone);
}

// An animation stack named take with its layer "Base" (returned).
inline KFbxAnimLayer* AddTake(KFbxScene* scene, const char* take) {
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, take);
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
  stack->AddMember(layer);
  return layer;
}

inline KFbxMesh* MakeCube(KFbxScene* scene, const char* name) {
  static const double kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const int kQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  KFbxMesh* mesh = KFbxMesh::Create(scene, name);
  mesh->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    mesh->SetControlPointAt(KFbxVector4(kCorners[i][0], kCorners[i][1], kCorners[i][2], 1.0), i);
  for (const auto& quad : kQuads) {
    mesh->BeginPolygon();
    for (int corner : quad)
      mesh->AddPolygon(corner);
    mesh->FinishPolygon();
  }
  return mesh;
}

// A first layer on mesh with one material for all of it, direct (returned).
inline KFbxLayerElementMaterial* AddAllSameMaterial(KFbxMesh* mesh) {
  mesh->CreateLayer();
  KFbxLayerElementMaterial* element = KFbxLayerElementMaterial::Create(mesh, "");
  element->SetMappingMode(KFbxLayerElement::eAllSame);
  element->SetReferenceMode(KFbxLayerElement::eDirect);
  mesh->GetLayer(0)->SetMaterials(element);
  return element;
}

inline KFbxScene* MakeTreeScene(KFbxKitManager* manager) {
  KFbxScene* scene = KFbxScene::Create(manager, "tree");
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* group = AddNode(scene, root, "Group", KFbxNull::Create(scene, "GroupNull"));
  KFbxNode* a = AddNode(scene, group, "A", KFbxNull::Create(scene, "ANull"));
  KFbxNode* b = AddNode(scene, group, "B", KFbxNull::Create(scene, "BNull"));
  SetVector(a->LclTranslation, 1, 2, 3);
  SetVector(a->LclRotation, 10, 20, 30);
  SetVector(a->LclScaling, 2, 2, 2);
  SetVector(b->LclTranslation, -4, 0, 5);
  SetVector(b->LclRotation, 0, 90, 0);
  SetVector(b->LclScaling, 1, 3, 1);
  KFbxProperty weight = KFbxProperty::CreateOnObject(a, KFbxGetBuiltInDataType(eDTNumber), "Weight");
  weight.ModifyFlag(eKFbxKeyable | eKFbxCustomMade, true);
  const double value = 2.5;
  weight.SetValue(&value, eKFbxNumber);
  KFbxProperty state = KFbxProperty::CreateOnObject(a, KFbxGetBuiltInDataType(eDTEnum), "State");
  state.ModifyFlag(eKFbxCustomMade, true);
  state.AddEnumValue("Off");
  state.AddEnumValue("On");
  AddNode(scene, b, "Cube", MakeCube(scene, "CubeMesh"));
  AddNode(scene, root, "Camera1", KFbxCamera::Create(scene, "Camera1Attr"));
  AddNode(scene, root, "Camera2", KFbxCamera::Create(scene, "Camera2Attr"));
  AddNode(scene, root, "Marker1", KFbxMarker::Create(scene, "Marker1Attr"));

  KFbxDocumentInfo* info = scene->GetDocumentInfo();
  info->mTitle = "Tree";
  info->mAuthor = "Kit tests";
  KFbxThumbnail* thumbnail = KFbxThumbnail::Create(scene, "thumb");
  thumbnail->SetDataFormat(KFbxThumbnail::eRGB_24);
  thumbnail->SetSize(KFbxThumbnail::e64x64);
  std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint8_t(i * 7 % 251);
  thumbnail->SetThumbnailImage(pixels.data());
  info->SetThumbnail(thumbnail);
  // The thumbnail travels in the scene info only.
  scene->DisconnectSrcObject(thumbnail);

  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  settings->SetAxisSystem(KFbxAxisConvention(KFbxAxisConvention::eZUp));
  KFbxUnitScale unit;
  unit.scaleFactor = 100.0;
  settings->SetSystemUnit(unit);
  settings->SetTimeMode(KTime::Frames30);
  return scene;
}

// A rig: skeleton "Hip" > "Knee", light "Lamp", cameras "LeftView" and
// "RightView" used as the eyes of stereo camera "StereoRig", switcher "Switch".
inline KFbxScene* MakeRigScene(KFbxKitManager* manager) {
  KFbxScene* scene = KFbxScene::Create(manager, "rig");
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* hip = AddBone(scene, root, "Hip", "HipBone", eKFbxSkeletonRoot);
  KFbxNode* knee = AddBone(scene, hip, "Knee", "KneeBone", eKFbxSkeletonLimbNode);
  SetVector(knee->LclTranslation, 0, -40, 0);
  AddNode(scene, root, "Lamp", KFbxLight::Create(scene, "LampLight"));
  KFbxCamera* left = KFbxCamera::Create(scene, "LeftEye");
  KFbxCamera* right = KFbxCamera::Create(scene, "RightEye");
  AddNode(scene, root, "LeftView", left);
  AddNode(scene, root, "RightView", right);
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(scene, "Stereo");
  AddNode(scene, root, "StereoRig", stereo);
  stereo->SetLeftCamera(left);
  stereo->SetRightCamera(right);
  KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(scene, "Switcher");
  switcher->AddCameraName("LeftView");
  AddNode(scene, root, "Switch", switcher);
  return scene;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file without its creation time: the "CreationTimeStamp" block of the
// header extension is dropped and the output folder becomes "<dir>".
inline std::string Normalised(const std::string& text, const std::string& folder) {
  std::istringstream in(text);
  std::string line, out;
  bool inStamp = false;
  while (std::getline(in, line)) {
    if (line.find("CreationTimeStamp:") != std::string::npos) inStamp = true;
    if (!inStamp) {
      for (size_t at; (at = line.find(folder)) != std::string::npos;)
        line.replace(at, folder.size(), "<dir>");
      out += line + "\n";
    }
    if (inStamp && line.find('}') != std::string::npos) inStamp = false;
  }
  return out;
}

// How often part occurs in text.
inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The text from start to the brace that closes the first block opened after
// it (to the end when it stays open); empty when start is npos.
inline std::string BlockFrom(const std::string& text, size_t start) {
  if (start == std::string::npos) return "";
  int depth = 0;
  for (size_t i = text.find('{', start); i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(start, i + 1 - start);
  }
  return text.substr(start);
}

// Each item stands in text after the one before it.
template <size_t N>::testing::AssertionResult InOrder(const std::string& text, const char* const (&items)[N]) {
  size_t at = 0;
  for (const char* item : items) {
    const size_t found = text.find(item, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << item << " missing or out of order\n" << text;
    at = found;
  }
  return ::testing::AssertionSuccess();
}

// The file version the importer read: major and minor, and revision unless
// it is negative.
inline void ExpectVersion(KFbxImporter* importer, int major, int minor, int revision = -1) {
  int readMajor = 0, readMinor = 0, readRevision = -1;
  importer->GetVersionNumbers(readMajor, readMinor, readRevision);
  EXPECT_EQ(readMajor, major);
  EXPECT_EQ(readMinor, minor);
  if (revision >= 0) EXPECT_EQ(readRevision, revision);
}

// The user properties of the tree's "A" as read back: the keyable Number
// "Weight" 2.5 and the enum "State" with its item "On"; with full, also the
// Number's limits (2.5 both), the enum's type, first item "Off" and value 0.
inline void ExpectTreeUserProperties(KFbxScene* read, bool full) {
  KFbxNode* a = read->FindNode(KString("A"));
  ASSERT_NE(a, nullptr);
  KFbxProperty weight = a->FindProperty("Weight");
  ASSERT_TRUE(weight.IsValid());
  EXPECT_EQ(weight.GetDouble(), 2.5);
  EXPECT_TRUE(weight.HasFlag(eKFbxKeyable));
  EXPECT_TRUE(weight.HasFlag(eKFbxCustomMade));
  KFbxProperty state = a->FindProperty("State");
  ASSERT_TRUE(state.IsValid());
  ASSERT_EQ(state.GetEnumCount(), 2);
  EXPECT_STREQ(state.GetEnumValue(1), "On");
  if (!full) return;
  ASSERT_TRUE(weight.HasMinLimit() && weight.HasMaxLimit());
  EXPECT_EQ(weight.GetMinLimit(), 2.5);
  EXPECT_EQ(weight.GetMaxLimit(), 2.5);
  EXPECT_EQ(state.GetTypeCode(), eKFbxEnum);
  EXPECT_STREQ(state.GetEnumValue(0), "Off");
  EXPECT_EQ(state.GetInt(), 0);
}

// The tree scene's settings as the importer previews them: Z up, unit
// scale 100, 30 frames a second.
inline void ExpectTreeAxisUnitAndTime(KFbxImporter* importer) {
  KFbxAxisConvention axis;
  KFbxUnitScale unit;
  ASSERT_TRUE(importer->GetAxisAndUnit(&axis, &unit));
  int sign = 0;
  EXPECT_EQ(axis.GetUpVector(sign), 3);
  EXPECT_EQ(unit.scaleFactor, 100.0);
  int timeMode = 0;
  ASSERT_TRUE(importer->GetFileTimeMode(timeMode));
  EXPECT_EQ(timeMode, KTime::Frames30);
}

using kittool::ReportCount;
using kittool::RunTool;

// The normalised written file against the golden file of that name
// (KIT_FBX_UPDATE_GOLDEN=1 rewrites the golden first).
inline void ExpectGolden(const std::string& written, const char* golden) {
  const std::string goldenPath = std::string(KIT_FBX_GOLDEN_DIR) + "/" + golden;
  if (std::getenv("KIT_FBX_UPDATE_GOLDEN")) std::ofstream(goldenPath, std::ios::binary) << written;
  const std::string expected = ReadText(goldenPath);
  ASSERT_FALSE(expected.empty()) << goldenPath;
  EXPECT_EQ(written, expected) << "set KIT_FBX_UPDATE_GOLDEN=1 to rewrite " << goldenPath;
  EXPECT_EQ(written.find('\r'), std::string::npos);
}

}  // namespace kitfbx

// A kit manager and a scratch folder per test.
class KitFbxWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
    char pattern[] = "/tmp/kitfbxwXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mManager->Destroy();
    std::filesystem::remove_all(mDir);
  }

  // Writes the document with a bare writer; the output path.
  std::string WriteWith(KFbxDocument* document, const char* name, int format, const char* versionTag,
                        bool* result = nullptr) {
    return WriteThrough<KFbx7Writer>(document, name, format, versionTag, nullptr, result);
  }

  // Writes the document with a bare writer of that class (settings, when
  // given, as its option tree); the output path.
  template <class Writer> std::string WriteThrough(KFbxDocument* document, const char* name, int format,
                                                   const char* versionTag, KFbxIOSettings* settings, bool* result) {
    const std::string path = (mDir / name).string();
    Writer writer(mManager, nullptr, format, 0);
    if (settings) writer.SetIOSettings(settings);
    writer.SetFileVersion(versionTag);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    const bool written = writer.WriteDocument(document);
    if (result)
      *result = written;
    else
      EXPECT_TRUE(written) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput() || !written);
    return path;
  }

  KFbxKitManager* mManager = nullptr;
  std::filesystem::path mDir;
};

// The same with the FBX readers installed and an option tree for them.
class KitFbx7ReaderFixture : public KitFbxWriterTest {
protected:
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbxReadersInitialize();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
  }

  KFbxIOSettings* mSettings = nullptr;
};
