// Model objects of the FBX 7 and 6.1 writers, in ASCII: the header's
// sub-type, the fields of the model block and their order, "Shading",
// "Culling" and "ObjectFlags", the pivot and limit properties set before the
// property block, which nodes are written and in which order, and (6.1) which
// attributes stay inside the model block.

#include "KFbx6WriterFixture.h"

#include "interchange/geometry/KFbxNurbsSurface.h"

#include <cstring>
#include <iterator>
#include <regex>
#include <string>

namespace {

struct ModelForm {
  const char* name;
  bool fbx6;
};

void PrintTo(const ModelForm& form, std::ostream* out) { *out << form.name; }

class KitFbxModelObjectsTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<ModelForm> {
protected:
  std::string WriteAscii(KFbxDocument* document, const char* name) {
    const std::string path = GetParam().fbx6 ? Write6(document, name, KFbx6Writer::eASCII, "")
                                             : WriteWith(document, name, KFbx7Writer::eASCII, "");
    return kitfbx::ReadText(path);
  }
};

// Where the model header of the node stands (7.x "Model: <id>, "Model::N",
// "<type>"", 6.1 "Model: "Model::N", "<type>""), npos when there is none.
size_t ModelAt(const std::string& text, const std::string& name, const std::string& type = "") {
  std::smatch match;
  const std::regex header("\n\tModel: ([0-9]+, )?\"Model::" + name + "\", \"" + type);
  return std::regex_search(text, match, header) ? size_t(match.position(0)) + 1 : std::string::npos;
}

std::string ModelBlock(const std::string& text, const std::string& name, const std::string& type = "") {
  return kitfbx::BlockFrom(text, ModelAt(text, name, type));
}

// The line of block holding key, without its indentation; empty when none.
std::string LineWith(const std::string& block, const std::string& key) {
  const size_t at = block.find(key);
  if (at == std::string::npos) return "";
  const size_t start = block.rfind('\n', at) + 1;
  const size_t end = block.find('\n', at);
  const std::string line = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return line.substr(line.find_first_not_of('\t'));
}

struct NodeFields {
  const char* name;
  int shading;
  int culling;
  bool multiLayer;
  int multiTake;
  const char* shadingLine;  // null: no "Shading" field
  const char* cullingLine;
};

const NodeFields kNodeFields[] = {
    {"Bare", 0, 2, true, 2, nullptr, "Culling: \"CullingOnCW\""},
    {"Wire", 1, 1, false, 0, "Shading: W", "Culling: \"CullingOnCCW\""},
    {"Flat", 2, 0, false, 1, "Shading: F", "Culling: \"CullingOff\""},
    {"Lit", 3, 7, false, 1, "Shading: Y", "Culling: \"CullingOff\""},
    {"Textured", 4, 0, false, 1, "Shading: T", "Culling: \"CullingOff\""},
    {"LitTextured", 5, 0, false, 1, "Shading: U", "Culling: \"CullingOff\""},
    {"Beyond", 6, 0, false, 1, nullptr, "Culling: \"CullingOff\""},
};

TEST_P(KitFbxModelObjectsTest, BlockFieldsFollowTheNode) {
  KFbxScene* scene = KFbxScene::Create(mManager, "fields");
  for (const NodeFields& fields : kNodeFields) {
    KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), fields.name, nullptr);
    node->SetShadingMode(fields.shading);
    node->SetCullingType(fields.culling);
    node->SetMultiLayer(fields.multiLayer);
    node->SetMultiTake(fields.multiTake);
  }
  const std::string text = WriteAscii(scene, "fields.fbx");
  for (const NodeFields& fields : kNodeFields) {
    SCOPED_TRACE(fields.name);
    // A node without any attribute is a "Null" model.
    const std::string block = ModelBlock(text, fields.name, "Null");
    ASSERT_FALSE(block.empty()) << text;
    const std::string multiLayer = std::string("MultiLayer: ") + (fields.multiLayer ? "1" : "0");
    const std::string multiTake = "MultiTake: " + std::to_string(fields.multiTake);
    const char* const order[] = {"Version: 232", multiLayer.c_str(), multiTake.c_str(),
                                 fields.shadingLine ? fields.shadingLine : fields.cullingLine, fields.cullingLine};
    EXPECT_TRUE(kitfbx::InOrder(block, order));
    if (!fields.shadingLine) EXPECT_EQ(block.find("Shading:"), std::string::npos) << block;
    EXPECT_EQ(kitfbx::CountOf(block, "Culling:"), 1u);
    EXPECT_EQ(block.find("ObjectFlags"), std::string::npos) << block;
    // 6.1 ends the block with the null attribute's fields.
    if (GetParam().fbx6) EXPECT_LT(block.find("Culling:"), block.find("TypeFlags: \"Null\"")) << block;
  }
  // The root is never a model.
  EXPECT_EQ(ModelAt(text, scene->GetRootNode()->GetName()), std::string::npos);
  EXPECT_EQ(kitfbx::CountOf(text, "\tModel: "), std::size(kNodeFields));
}

TEST_P(KitFbxModelObjectsTest, PivotsAndLimitsReachTheProperties) {
  KFbxScene* scene = KFbxScene::Create(mManager, "pivots");
  KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Turned", nullptr);
  node->SetRotationPivot(KFbxNode::eSourceSet, KFbxVector4(1, 2, 3));
  node->SetScalingOffset(KFbxNode::eSourceSet, KFbxVector4(4, 5, 6));
  node->SetGeometricTranslation(KFbxNode::eSourceSet, KFbxVector4(7, 8, 9));
  // The destination set is not the one written.
  node->SetPreRotation(KFbxNode::eDestinationSet, KFbxVector4(30, 0, 0));
  KFbxLimits& limits = node->GetLimits().GetTranslationLimits();
  limits.SetActive(true);
  limits.SetMinActive(true, false, false);
  limits.SetMin(KFbxVector4(-1, -2, -3));
  const std::string block = ModelBlock(WriteAscii(scene, "pivots.fbx"), "Turned");
  ASSERT_FALSE(block.empty());
  const struct {
    const char* property;
    const char* values;
  } expected[] = {
      {"\"RotationPivot\"", ",1,2,3"}, {"\"ScalingOffset\"", ",4,5,6"}, {"\"GeometricTranslation\"", ",7,8,9"},
      {"\"TranslationActive\"", ",1"}, {"\"TranslationMinX\"", ",1"},   {"\"TranslationMin\"", ",-1,-2,-3"},
  };
  for (const auto& e : expected) {
    const std::string line = LineWith(block, e.property);
    ASSERT_FALSE(line.empty()) << e.property << "\n" << block;
    EXPECT_EQ(line.substr(line.size() - std::strlen(e.values)), e.values) << line;
  }
  const std::string preRotation = LineWith(block, "\"PreRotation\"");
  if (!preRotation.empty()) EXPECT_EQ(preRotation.substr(preRotation.size() - 6), ",0,0,0") << preRotation;
}

TEST_P(KitFbxModelObjectsTest, ObjectFlagsOfInstances) {
  KFbxScene* scene = KFbxScene::Create(mManager, "flags");
  KFbxNode* plain = kitfbx::AddNode(scene, scene->GetRootNode(), "Plain", nullptr);
  plain->SetFlags(0);
  KFbxNode* source = kitfbx::AddNode(scene, scene->GetRootNode(), "Source", nullptr);
  source->SetFlags(0x10);
  auto* copy = static_cast<KFbxNode*>(source->Clone(1, scene));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetInstanceSource(), source);
  copy->SetName("Copy");
  copy->SetFlags(0);
  scene->GetRootNode()->AddChild(copy);
  const std::string text = WriteAscii(scene, "flags.fbx");
  EXPECT_EQ(ModelBlock(text, "Plain").find("ObjectFlags"), std::string::npos);
  EXPECT_NE(ModelBlock(text, "Source").find("ObjectFlags: 16"), std::string::npos) << text;
  // Cleared flags that the source carries are written, as 0.
  EXPECT_NE(ModelBlock(text, "Copy").find("ObjectFlags: 0"), std::string::npos) << text;
}

TEST_P(KitFbxModelObjectsTest, ModelsFollowTheSceneAndInstanceDepth) {
  KFbxScene* scene = KFbxScene::Create(mManager, "order");
  KFbxNode* root = scene->GetRootNode();
  // In the scene: Source, Early, Late; in the hierarchy: Late, Early.
  KFbxNode* source = KFbxNode::Create(scene, "Source");
  KFbxNode* early = KFbxNode::Create(scene, "Early");
  KFbxNode* late = KFbxNode::Create(scene, "Late");
  root->AddChild(late);
  root->AddChild(early);
  // Copy, an instance of Source, is connected to the scene first.
  auto* copy = static_cast<KFbxNode*>(source->Clone(1, nullptr));
  ASSERT_NE(copy, nullptr);
  copy->SetName("Copy");
  scene->DisconnectSrcObject(source);
  scene->DisconnectSrcObject(early);
  scene->DisconnectSrcObject(late);
  for (KFbxObject* node : std::initializer_list<KFbxObject*>{copy, source, early, late})
    scene->ConnectSrcObject(node);
  root->AddChild(source);
  source->AddChild(copy);
  const std::string text = WriteAscii(scene, "order.fbx");
  const size_t at[] = {ModelAt(text, "Copy"), ModelAt(text, "Source"), ModelAt(text, "Early"), ModelAt(text, "Late")};
  for (size_t position : at)
    ASSERT_NE(position, std::string::npos) << text;
  // Early before Late both ways: the scene's order, not the hierarchy's.
  EXPECT_LT(at[2], at[3]);
  if (GetParam().fbx6) {
    EXPECT_LT(at[0], at[1]);  // 6.1: the scene's own node order
  } else {
    EXPECT_GT(at[0], at[3]);  // 7.x: an instance after every node of depth 0
    EXPECT_LT(at[1], at[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, KitFbxModelObjectsTest,
                         ::testing::Values(ModelForm{"Fbx7", false}, ModelForm{"Fbx6", true}),
                         [](const ::testing::TestParamInfo<ModelForm>& info) { return info.param.name; });

TEST_F(KitFbx6WriterTest, ModelOfASeparateGeometryHasNoAttributeFields) {
  KFbxScene* scene = KFbxScene::Create(mManager, "surfaces");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Surface", KFbxNurbsSurface::Create(scene, "Sheet"));
  kitfbx::AddNode(scene, scene->GetRootNode(), "Box", kitfbx::MakeCube(scene, "BoxMesh"));
  const std::string text = kitfbx::ReadText(Write6(scene, "surfaces.fbx", KFbx6Writer::eASCII, ""));
  const std::string surface = ModelBlock(text, "Surface", "NurbsSurface");
  ASSERT_FALSE(surface.empty()) << text;
  EXPECT_NE(surface.find("Culling:"), std::string::npos);
  EXPECT_EQ(surface.find("TypeFlags"), std::string::npos) << surface;
  EXPECT_EQ(surface.find("NodeAttributeName"), std::string::npos) << surface;
  EXPECT_NE(text.find("\tGeometry: \"Geometry::Sheet\", \"NurbsSurface\""), std::string::npos) << text;
  // A mesh stays inside its model.
  const std::string box = ModelBlock(text, "Box", "Mesh");
  EXPECT_NE(box.find("NodeAttributeName: \"Geometry::BoxMesh\""), std::string::npos) << box;
  EXPECT_EQ(text.find("\"Geometry::BoxMesh\", \"Mesh\" {"), std::string::npos);
}

}  // namespace
