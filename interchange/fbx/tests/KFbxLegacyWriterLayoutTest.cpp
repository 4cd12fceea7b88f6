// The legacy writer's layout-dependent content and its shape and surface
// preparation: outside the model layout a model carries its "Properties"
// block and channels use key version 4005; normals turn by the pivot's
// linear part only; blend-shape targets carry their legacy names in the file
// and their own names afterwards; a NURB asking for swapped directions is
// written through a swapped copy.

#include "KFbx6WriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/io/KFbxExporter.h"

namespace {

using kitfbx::AddNode;

// A plain substring search, so an expected text also matches the start of a longer one: "Tag: 7"
// would accept "Tag: 70". Where the exact last number matters, the expected text ends in a space.
bool LayoutHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

KTime LayoutSecond(int second) {
  KTime time;
  time.SetSeconds(double(second));
  return time;
}

// Builds on the writer fixture's manager and temporary directory, and adds one animated scene and
// a way to write it as a nested block, so that the two layouts can be compared on the same
// content.
class KitLegacyLayoutTest : public KitFbx6WriterTest {
protected:
  // A scene with a null node "Box" carrying a plain user property, its
  // attribute another, and a keyed "Lcl Translation" in take "Take 001".
  KFbxScene* MakeLayoutScene() {
    KFbxScene* scene = KFbxScene::Create(mManager, "layout");
    KFbxNull* null = KFbxNull::Create(scene, "BoxNull");
    KFbxNode* box = AddNode(scene, scene->GetRootNode(), "Box", null);
    KFbxProperty note = KFbxProperty::CreateOnObject(box, KFbxGetBuiltInDataType(eDTKString), "Note");
    const KString hello("hello");
    // The value is passed by address together with a type tag, so variable and tag have to agree:
    // a KString with eKFbxString, an int32_t with eKFbxInteger below.
    note.SetValue(&hello, eKFbxString);
    KFbxProperty tag = KFbxProperty::CreateOnObject(null, KFbxGetBuiltInDataType(eDTInteger), "Tag");
    const int32_t seven = 7;
    tag.SetValue(&seven, eKFbxInteger);
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
    stack->AddMember(layer);
    // The final true asks for the curve to be created, since nothing has animated this channel
    // yet; the result is used without a null check.
    KFbxAnimCurve* x = box->LclTranslation.GetAnimCurve(layer, "T", "X", true);
    x->KeyAdd(LayoutSecond(0));
    x->KeyAdd(LayoutSecond(1));
    // Keys are set by index, so both have to be added first. Index 0 holds 0.0 at 0 s and index 1
    // holds 5.0 at 1 s; the automatic tangents are what the "U,a,n" check on the take relies on.
    x->KeySet(0, LayoutSecond(0), 0.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
    x->KeySet(1, LayoutSecond(1), 5.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
    return scene;
  }

  // The scene written by the exporter into an open 7200 ASCII field file in
  // the given layout; the file's text.
  std::string WriteNested(KFbxScene* scene, bool modelLayout) {
    // Each layout has its own file name, so one layout's output doesn't replace the other's; a
    // second call with the same layout overwrites its file.
    const std::string path = (mDir / (modelLayout ? "model.fbx" : "object.fbx")).string();
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    KFbxFileHeaderRecord header;
    header.fileVersion = 7200;
    // EXPECT rather than ASSERT, because a fatal Google Test assertion returns without a value and
    // can't be used in a function that returns a string.
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, false, false, &header));
    // The layout is chosen before the first field is begun, so the whole content is written under
    // one setting. It is read back after the export to show that the exporter left the caller's
    // setting alone.
    file.SetModelLayout(modelLayout);
    file.BeginField("Nested");
    file.BeginBlock();
    // The exporter writes into a block the caller has opened and leaves the file open: the block,
    // the field and the file are all closed here.
    EXPECT_TRUE(exporter->WriteIntoFieldFile(scene, &file));
    file.EndBlock();
    file.EndField();
    EXPECT_EQ(file.IsModelLayout(), modelLayout);
    // Closing comes before reading, so that buffered output has reached the disk.
    file.Close();
    exporter->Delete();
    return kitfbx::ReadText(path);
  }
};

TEST_F(KitLegacyLayoutTest, ObjectLayoutAddsPropertiesBlockAndKeyVersion4005) {
  KFbxScene* scene = MakeLayoutScene();
  const struct {
    bool modelLayout;
    const char* keyVersion;
    bool properties;
  } cases[] = {{true, "KeyVer: 4004", false}, {false, "KeyVer: 4005", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelLayout ? "model layout" : "object layout");
    const std::string text = WriteNested(scene, c.modelLayout);
    EXPECT_TRUE(LayoutHas(text, c.keyVersion)) << text;
    // The other layout's key version has to be absent too, or a file mixing both versions would
    // pass.
    EXPECT_FALSE(LayoutHas(text, c.modelLayout ? "KeyVer: 4005" : "KeyVer: 4004"));
    // Narrowed to the node's own block, so a "Note" or "Tag" written elsewhere in the file can't
    // satisfy the checks.
    const std::string model = kitfbx6::BlockOf(text, "Model: \"Model::Box\"");
    // The node's plain properties, then the attribute's; animatable ones left out.
    const size_t note = model.find("Note: \"hello\"");
    const size_t tag = model.find("Tag: 7");
    EXPECT_EQ(note != std::string::npos, c.properties) << model;
    EXPECT_EQ(tag != std::string::npos, c.properties) << model;
    if (c.properties) {
      EXPECT_LT(note, tag);
      // Searches backwards from the note to find the nearest "Properties:" heading before it, then
      // cuts out that block alone.
      const std::string block = kitfbx6::BlockOf(model.substr(model.rfind("Properties:", note)), "Properties:");
      EXPECT_TRUE(LayoutHas(block, "Version: 100")) << block;
      EXPECT_FALSE(LayoutHas(block, "Lcl Translation")) << block;
    }
  }
  // Auto keys in the 6.x form outside the model layout.
  const std::string object = WriteNested(scene, false);
  const std::string take = kitfbx6::BlockOf(object, "Takes:");
  EXPECT_TRUE(LayoutHas(take, "U,a,n")) << take;
}

TEST_F(KitLegacyLayoutTest, NormalsTurnByThePivotsLinearPartOnly) {
  KFbxScene* scene = KFbxScene::Create(mManager, "pivot");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "Cube");
  mesh->InitNormals(8);
  KFbxLayerElementArray* normals = nullptr;
  ASSERT_TRUE(mesh->GetNormalValues(&normals));
  // With row vectors, x becomes 0.4 * -1 = -0.4 and y becomes 0.3 * 1 = 0.3.
  const KFbxVector4 normal(0.3, 0.4, 0.0, 0.0);
  normals->SetAt(0, &normal, 15);
  // A quarter turn about z far from the origin.
  KFbxAffineMat44 pivot;
  // The translation sits in the last row. At 1e9 neighbouring doubles are about 1e-7 apart, so
  // adding it to a normal and subtracting it again would already spoil -0.4 and 0.3.
  const double rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1e9, 0, 0, 1};
  std::copy(rows, rows + 16, pivot.Data());
  mesh->SetPivotMatrix(pivot);
  AddNode(scene, scene->GetRootNode(), "Cube", mesh);
  const std::string tree = kitfbx6::DumpSection(WriteLegacy(scene, "pivot.fbx", KFbxLegacyWriter::eASCII), -1);
  EXPECT_TRUE(LayoutHas(tree, "  Normals: -0.4 0.3 0 ")) << tree;
  // Points do take the translation: the first corner, at the origin, is unmoved by the turn and
  // lands on 1e9, 0, 0.
  EXPECT_TRUE(LayoutHas(tree, "  Vertices: 1000000000 0 0 ")) << tree;
}

TEST_F(KitLegacyLayoutTest, ShapesCarryLegacyNamesOnlyWhileWritten) {
  KFbxScene* scene = KFbxScene::Create(mManager, "shapes");
  KFbxPatch* patch = KFbxPatch::Create(scene, "patch");
  patch->InitControlPoints(2, 4, 2, 9);
  AddNode(scene, scene->GetRootNode(), "Patch", patch);
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "Cube");
  AddNode(scene, scene->GetRootNode(), "Cube", mesh);
  // Builds the chain from geometry to blend shape to channel to target, giving the target as many
  // control points as its base.
  auto addShape = [&](KFbxGeometry* base, const char* name) {
    KFbxBlendShape* blend = KFbxBlendShape::Create(scene, "");
    base->AttachDeformer(blend);
    KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(scene, "");
    blend->AttachChannel(channel);
    KFbxShape* shape = KFbxShape::Create(scene, name);
    shape->InitControlPoints(base->ControlPointCount());
    channel->AttachTargetShape(shape);
    return shape;
  };
  KFbxShape* bulge = addShape(patch, "Bulge");
  KFbxShape* smile = addShape(mesh, "Smile");
  // Two takes: each prepares the names once more.
  for (const char* take : {"Take 001", "Take 002"}) {
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, take);
    stack->AddMember(KFbxAnimLayer::Create(scene, "Base"));
  }
  const std::string tree = kitfbx6::DumpSection(WriteLegacy(scene, "shapes.fbx", KFbxLegacyWriter::eASCII), -1);
  const std::string patchModel = kitfbx6::DumpBlockOf(tree, "Model: \"Model::Patch\"");
  // The patch shows the renaming, "Bulge" becoming "Shape 01", while the mesh target is written
  // under its own name.
  EXPECT_TRUE(LayoutHas(patchModel, "  Shape: \"Shape 01\"")) << patchModel;
  EXPECT_TRUE(LayoutHas(kitfbx6::DumpBlockOf(tree, "Model: \"Model::Cube\""), "  Shape: \"Smile\"")) << tree;
  EXPECT_STREQ(bulge->GetName(), "Bulge");
  EXPECT_STREQ(smile->GetName(), "Smile");
  // The name entries are empty again after both takes, so nothing piles up from one write to the
  // next.
  EXPECT_EQ(patch->CountShapeNameEntries(), 0);
  EXPECT_EQ(mesh->CountShapeNameEntries(), 0);
}

TEST_F(KitLegacyLayoutTest, NurbAskingForSwappedDirectionsIsWrittenSwapped) {
  KFbxScene* scene = KFbxScene::Create(mManager, "nurb");
  KFbxNurb* nurb = KFbxNurb::Create(scene, "nurb");
  nurb->SetOrder(4, 2);
  nurb->InitControlPoints(5, KFbxNurb::eOpen, 2, KFbxNurb::eOpen);
  AddNode(scene, scene->GetRootNode(), "Surface", nurb);
  // Orders and point counts differ between the directions, so a swap shows in both: 4 2 becomes 2
  // 4, and 5 2 becomes 2 5.
  const struct {
    bool swap;
    const char* order;
    const char* dimensions;
  } cases[] = {{false, "NurbOrder: 4 2", "Dimensions: 5 2"}, {true, "NurbOrder: 2 4", "Dimensions: 2 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swap ? "swapped" : "as is");
    nurb->SetTransposeUV(c.swap);
    const std::string model =
        kitfbx6::DumpBlockOf(kitfbx6::DumpSection(WriteLegacy(scene, "nurb.fbx", KFbxLegacyWriter::eASCII), -1),
                             "Model: \"Model::Surface\"");
    EXPECT_TRUE(LayoutHas(model, c.order)) << model;
    EXPECT_TRUE(LayoutHas(model, c.dimensions)) << model;
    // The scene's own NURB is untouched.
    EXPECT_EQ(nurb->GetUCount(), 5);
    // Swapping in place would leave a U order of 2 and a U count of 2 here after the second case.
    EXPECT_EQ(nurb->GetUOrder(), 4);
  }
}

TEST_F(KitLegacyLayoutTest, LinkBlockStoresTheLinkNameInTheCluster) {
  KFbxScene* scene = KFbxScene::Create(mManager, "link");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "cube");
  AddNode(scene, scene->GetRootNode(), "Cube", mesh);
  KFbxNode* bone = AddNode(scene, scene->GetRootNode(), "Bone", nullptr);
  KFbxSkin* skin = KFbxSkin::Create(scene, "skin");
  KFbxCluster* cluster = KFbxCluster::Create(scene, "cluster");
  cluster->SetLink(bone);
  cluster->AddControlPointIndex(3, 0.5);
  skin->AddCluster(cluster);
  mesh->AttachDeformer(skin);
  // A name recorded earlier (by a reader, say) gives way to the link's.
  cluster->SetLinkName("Old");
  const std::string tree = kitfbx6::DumpSection(WriteLegacy(scene, "link.fbx", KFbxLegacyWriter::eASCII), -1);
  EXPECT_TRUE(LayoutHas(tree, "  Link: \"Bone\"")) << tree;
  // Unlike the shape names, which are put back, the link's name stays in the cluster after
  // writing: the export changes the scene here.
  EXPECT_STREQ(cluster->GetLinkName(), "Bone");
}

}  // namespace
