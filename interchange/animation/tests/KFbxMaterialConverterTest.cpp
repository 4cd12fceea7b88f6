// The material and texture converter: layer model to material model and
// back, the validation of layer elements, and the material-element passes.

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/animation/KFbxMaterialElements.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <algorithm>
#include <vector>

namespace {

// Channels are numbered from the diffuse one, so kDiffuse + 10 further down names the bump
// channel.
constexpr int kDiffuse = KFbxLayerElement::eDiffuseTextures;

// Copies the index array into a vector, so that a test can compare length, order and values in one
// check.
std::vector<int> MatcvTestIndices(KFbxLayerElement* element) {
  std::vector<int> values;
  for (int i = 0; i < element->GetIndexArray().GetCount(); ++i)
    values.push_back(element->GetIndexArray().GetIntAt(i));
  return values;
}

std::vector<KFbxObject*> MatcvTestDirect(KFbxLayerElement* element) {
  std::vector<KFbxObject*> values;
  for (int i = 0; i < element->GetDirectArray().GetCount(); ++i)
    values.push_back(element->GetDirectArray().GetReferenceAt(i));
  return values;
}

// Builds small scenes by hand for the converter. The helpers create objects in mScene or under a
// mesh and return plain pointers that the tests do not own.
class MaterialConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
    mScene = KFbxScene::Create(mManager, "scene");
    ASSERT_NE(mScene, nullptr);
  }
  // Destroying the manager also ends the scene and the objects created in it, so the tests need no
  // cleanup of their own.
  void TearDown() override { mManager->Destroy(); }

  // A node holding a mesh of `polygons` triangles and `layers` layers.
  KFbxMesh* MakeMeshNode(const char* name, int polygons, int layers = 1, KFbxNode** nodeOut = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    // The node has to hang below the root, because the scene-wide passes are given only the scene
    // and must find the mesh from there.
    mScene->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    // Every triangle uses the same control points 0, 1 and 2. Only the number of polygons matters
    // to these tests, as it decides how many entries a by-polygon element needs.
    for (int p = 0; p < polygons; ++p) {
      mesh->BeginPolygon();
      for (int k = 0; k < 3; ++k)
        mesh->AddPolygon(k);
      mesh->FinishPolygon();
    }
    while (mesh->GetLayerCount() < layers)
      mesh->CreateLayer();
    if (nodeOut) *nodeOut = node;
    return mesh;
  }

  // Puts a material element on one layer of the mesh. The indices refer to the node's material
  // list, and the direct array is left empty, so a test has to add the materials to the node
  // itself.
  static KFbxLayerElementMaterial* SetMaterialElement(KFbxMesh* mesh, int mapping, std::vector<int> indices,
                                                      int reference = KFbxLayerElement::eIndexToDirect, int layer = 0) {
    KFbxLayerElementMaterial* element = KFbxLayerElementMaterial::Create(mesh, "");
    element->SetMappingMode(mapping);
    element->SetReferenceMode(reference);
    for (int32_t index : indices)
      element->GetIndexArray().Add(&index, 10);
    mesh->GetLayer(layer)->SetMaterials(element);
    return element;
  }

  // Puts a texture element on one layer and channel. The indices refer to the textures passed
  // here, not to anything on the node, and -1 means that the polygon has no texture in this layer.
  static KFbxLayerElementTexture* SetTextureElement(KFbxMesh* mesh, int layer, int mapping,
                                                    std::vector<KFbxObject*> textures, std::vector<int> indices,
                                                    int blendMode = 0, int channel = kDiffuse) {
    KFbxLayerElementTexture* element = KFbxLayerElementTexture::Create(mesh, "");
    element->SetMappingMode(mapping);
    element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    element->SetBlendMode(blendMode);
    for (KFbxObject* texture : textures)
      element->GetDirectArray().Add(&texture, 20);
    for (int32_t index : indices)
      element->GetIndexArray().Add(&index, 10);
    mesh->GetLayer(layer)->SetTextures(channel, element);
    return element;
  }

  // Gives the three control points the values (u, 0), (u, 1) and (u, 2), so a copied set can be
  // told from an empty or reordered one.
  static KFbxLayerElementUV* SetUVs(KFbxMesh* mesh, int layer, const char* name, double u) {
    KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(mesh, name);
    uvs->SetMappingMode(KFbxLayerElement::eByControlPoint);
    uvs->SetReferenceMode(KFbxLayerElement::eDirect);
    for (int i = 0; i < 3; ++i) {
      const KFbxVector2 value(u, double(i));
      uvs->GetDirectArray().Add(&value, 13);
    }
    mesh->GetLayer(layer)->SetUVs(uvs, kDiffuse);
    return uvs;
  }

  // The UV set is optional. When given, it must equal the name of a UV element, since the
  // conversion to layers pairs textures and UVs by that name.
  KFbxFileTexture* Texture(const char* name, const char* uvSet = nullptr) {
    KFbxFileTexture* texture = KFbxFileTexture::Create(mScene, name);
    if (uvSet) {
      const KString set(uvSet);
      texture->UVSet.SetValue(&set, eKFbxString);
    }
    return texture;
  }

  // Reads what feeds the material's diffuse colour. A null material or a missing property gives
  // null, so the caller's comparison fails instead of the test crashing. The null class filter
  // accepts plain and layered textures alike.
  static KFbxObject* DiffuseSource(KFbxObject* material, int index = 0) {
    if (!material) return nullptr;
    KFbxProperty diffuse = material->FindPropertyByName("DiffuseColor");
    return diffuse.IsValid() ? diffuse.GetSourceObject(nullptr, index) : nullptr;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
};

// ---- layer model to material model ----

TEST_F(MaterialConverterTest, TexturedMeshWithoutMaterialGetsANamedPhongCarryingTheTexture) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("Body", 2, 1, &node);
  KFbxFileTexture* texture = Texture("skin");
  // The mesh has a texture but neither the node nor the layer has a material, so the converter
  // must supply one.
  SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {texture}, {0});

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  ASSERT_EQ(node->GetMaterialCount(), 1);
  KFbxObject* material = node->GetMaterial(0);
  // The new material is named after its node, "Body" plus "Mat".
  EXPECT_STREQ(material->GetName(), "BodyMat");
  EXPECT_TRUE(material->Is(KFbxSurfacePhong::ClassId()));
  EXPECT_EQ(DiffuseSource(material), texture);
  EXPECT_EQ(material->GetScene(), mScene);
  KFbxLayer* layer = mesh->GetLayer(0);
  EXPECT_EQ(layer->GetTextures(kDiffuse), nullptr);
  ASSERT_NE(layer->GetMaterials(), nullptr);
  // One entry is enough for both polygons, because a single material covers the whole mesh.
  EXPECT_EQ(MatcvTestIndices(layer->GetMaterials()), std::vector<int>({0}));
  // The texture left the node for the material.
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  EXPECT_EQ(node->GetSrcObjectCount(&textureClass), 0);
}

TEST_F(MaterialConverterTest, IndexMinusOneUsesOneSharedDefaultMaterial) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 3, 1, &node);
  node->AddMaterial(KFbxSurfaceLambert::Create(mScene, "m"));
  // Polygons 0 and 2 name no material, polygon 1 names the node's only one. All three carry the
  // same texture, so only the material index tells them apart.
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {-1, 0, -1});
  SetTextureElement(mesh, 0, KFbxLayerElement::eByPolygon, {Texture("t")}, {0, 0, 0});

  KFbxMaterialConverter converter(mManager);
  // The default material can be asked for before any conversion. It is made once per converter, so
  // polygon 2 gets the same object as polygon 0, and the conversion below goes on using it.
  KFbxObject* first = converter.GetSlotMaterial(0, mesh->GetLayer(0), node);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "DefaultMaterial");
  EXPECT_EQ(converter.GetSlotMaterial(2, mesh->GetLayer(0), node), first);
  EXPECT_EQ(converter.GetSlotMaterialIndex(0, mesh->GetLayer(0)), -1);
  EXPECT_EQ(converter.GetSlotMaterialIndex(1, mesh->GetLayer(0)), 0);

  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));
  EXPECT_EQ(converter.GetDefaultMaterial(), first);
  // The default material is not added to the node: its polygons keep -1 and the node still has one
  // material.
  EXPECT_EQ(MatcvTestIndices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>({-1, 0, -1}));
  ASSERT_EQ(node->GetMaterialCount(), 1);
  // The name is compared rather than the pointer, because the converter may put a clone in place
  // of the original material.
  EXPECT_STREQ(node->GetMaterial(0)->GetName(), "m");
}

TEST_F(MaterialConverterTest, StackedPlainTexturesBecomeOneLayeredTextureInLayerOrder) {
  for (int layers : {2, 3}) {
    SCOPED_TRACE(layers);
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MakeMeshNode("n", 1, layers, &node);
    node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m"));
    SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
    std::vector<KFbxObject*> textures;
    for (int l = 0; l < layers; ++l) {
      textures.push_back(Texture(("t" + std::to_string(l)).c_str()));
      // Each layer gets its own blend mode, l + 1. With three layers the modes are 1, 2 and 3, so
      // a lost or swapped mode shows up in the loop below.
      SetTextureElement(mesh, l, KFbxLayerElement::eAllSame, {textures.back()}, {0}, l + 1);
    }

    // A new converter in each round starts numbering its layered textures again, which is why the
    // name ends in 0 both times.
    KFbxMaterialConverter converter(mManager);
    converter.AssignTexturesToMaterials(mScene);

    ASSERT_EQ(node->GetMaterialCount(), 1);
    auto* layered = dynamic_cast<KFbxLayeredTexture*>(DiffuseSource(node->GetMaterial(0)));
    ASSERT_NE(layered, nullptr);
    EXPECT_STREQ(layered->GetName(), "NewLayeredTexture0");
    const KFbxClassHandle textureClass = KFbxTexture::ClassId();
    ASSERT_EQ(layered->GetSrcObjectCount(&textureClass), layers);
    for (int l = 0; l < layers; ++l) {
      // Source order is the stacking order: source 0 must come from mesh layer 0, since blending
      // depends on what lies below.
      EXPECT_EQ(layered->GetSrcObject(&textureClass, l), textures[size_t(l)]);
      int mode = -1;
      EXPECT_TRUE(layered->GetLayerBlendMode(l, mode));
      EXPECT_EQ(mode, l + 1);
    }
    node->Delete();
  }
}

TEST_F(MaterialConverterTest, LayeredTextureReadFromTheFileIsStackedNotChanged) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 2, 2, &node);
  node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m"));
  SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
  // This layered texture already exists before the conversion and holds one texture. Both polygons
  // use it, so adding the detail texture to it for polygon 0 would also change polygon 1.
  KFbxLayeredTexture* fromFile = KFbxLayeredTexture::Create(mScene, "fromFile");
  KFbxObject* inner = Texture("inner");
  fromFile->ConnectSrcObject(inner);
  KFbxObject* detail = Texture("detail");
  // Polygon 0 stacks the detail texture on it; polygon 1 shows it alone.
  SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {fromFile}, {0});
  SetTextureElement(mesh, 1, KFbxLayerElement::eByPolygon, {detail}, {0, -1}, 1);

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  // Still one source: the stack for polygon 0 was built without adding to the existing layered
  // texture.
  EXPECT_EQ(fromFile->GetSrcObjectCount(&textureClass), 1);
  ASSERT_EQ(node->GetMaterialCount(), 1);
  std::vector<int> indices = MatcvTestIndices(mesh->GetLayer(0)->GetMaterials());
  // The polygons differ only in their textures, so they still share one material entry.
  EXPECT_EQ(indices, std::vector<int>({0, 0}));
}

TEST_F(MaterialConverterTest, IdenticalCombinationsOfTwoNodesShareOneMaterialAndOneLayeredTexture) {
  // Both nodes get the same material and the same two textures in the same order, so their
  // combinations are equal and the converter can reuse the first node's result for the second.
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mScene, "m");
  KFbxObject* base = Texture("base");
  KFbxObject* detail = Texture("detail");
  KFbxNode* nodes[2] = {};
  // Looping by reference lets MakeMeshNode write each new node straight into the array.
  for (KFbxNode*& node : nodes) {
    KFbxMesh* mesh = MakeMeshNode("n", 1, 2, &node);
    node->AddMaterial(material);
    SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
    SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {base}, {0});
    SetTextureElement(mesh, 1, KFbxLayerElement::eAllSame, {detail}, {0}, 1);
  }

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  ASSERT_EQ(nodes[0]->GetMaterialCount(), 1);
  ASSERT_EQ(nodes[1]->GetMaterialCount(), 1);
  EXPECT_EQ(nodes[0]->GetMaterial(0), nodes[1]->GetMaterial(0));
  // The textures go onto a clone, so the original material is not changed.
  EXPECT_NE(nodes[0]->GetMaterial(0), material);
  KFbxObject* layered = DiffuseSource(nodes[0]->GetMaterial(0));
  ASSERT_NE(layered, nullptr);
  EXPECT_TRUE(layered->Is(KFbxLayeredTexture::ClassId()));
  // The second node's layered texture was destroyed: only one is left with
  // the two textures as destinations.
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  EXPECT_EQ(base->GetDstObjectCount(&layeredClass), 1);
  EXPECT_EQ(detail->GetDstObjectCount(&layeredClass), 1);
}

// Runs of polygons reading the same entries get the same material; a run
// whose textures stack into a layered one makes one per polygon, and the
// repeats are destroyed so that one stays per stack.
TEST_F(MaterialConverterTest, RunsOfEqualEntriesGetOneMaterialAndOneLayeredTexturePerStack) {
  // The two layers and the material indices form four runs. Polygons 0-1 use m0 with a; polygon 2
  // uses m1 with a and detail; polygons 3-4 use m1 with b and detail; polygons 5-6 are like the
  // first run.
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 7, 2, &node);
  node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m0"));
  node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m1"));
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {0, 0, 1, 1, 1, 0, 0});
  KFbxObject* a = Texture("a");
  KFbxObject* b = Texture("b");
  KFbxObject* detail = Texture("detail");
  SetTextureElement(mesh, 0, KFbxLayerElement::eByPolygon, {a, b}, {0, 0, 0, 1, 1, 0, 0});
  SetTextureElement(mesh, 1, KFbxLayerElement::eByPolygon, {detail}, {-1, -1, 0, 0, 0, -1, -1}, 1);

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  ASSERT_EQ(node->GetMaterialCount(), 2);
  EXPECT_EQ(MatcvTestIndices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>({0, 0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(DiffuseSource(node->GetMaterial(0)), a);
  // Material 1 occurs with two stacks, a with detail and b with detail, but one index has room for
  // one material. Here the later stack is the one it carries.
  auto* layered = dynamic_cast<KFbxLayeredTexture*>(DiffuseSource(node->GetMaterial(1)));
  ASSERT_NE(layered, nullptr);
  // Number 0 went to polygon 2 and number 1 to polygon 3. Polygon 4 repeats the stack of polygon
  // 3, and its extra layered texture is dropped in favour of number 1.
  EXPECT_STREQ(layered->GetName(), "NewLayeredTexture1");
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  ASSERT_EQ(layered->GetSrcObjectCount(&textureClass), 2);
  EXPECT_EQ(layered->GetSrcObject(&textureClass, 0), b);
  EXPECT_EQ(layered->GetSrcObject(&textureClass, 1), detail);
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  EXPECT_EQ(a->GetDstObjectCount(&layeredClass), 1);
  EXPECT_EQ(b->GetDstObjectCount(&layeredClass), 1);
  // Detail belongs to both stacks and so has two destinations, while a and b have one each. More
  // would mean that repeats were left behind.
  EXPECT_EQ(detail->GetDstObjectCount(&layeredClass), 2);
  EXPECT_EQ(mesh->GetLayer(1)->GetTextures(kDiffuse), nullptr);
}

// A material that its clone replaced on every node leaves the scene; one that
// a node without texture elements still uses stays.
TEST_F(MaterialConverterTest, ReplacedMaterialLeavesTheSceneOnceNoNodeUsesIt) {
  KFbxSurfacePhong* shared = KFbxSurfacePhong::Create(mScene, "shared");
  KFbxSurfacePhong* kept = KFbxSurfacePhong::Create(mScene, "kept");
  KFbxObject* base = Texture("base");
  KFbxNode* nodes[3] = {};
  // Three nodes use "shared" with the same texture, so a single clone can replace it on all of
  // them and nothing refers to the original any more.
  for (KFbxNode*& node : nodes) {
    KFbxMesh* mesh = MakeMeshNode("n", 1, 1, &node);
    node->AddMaterial(shared);
    SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
    SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {base}, {0});
  }
  // This node has no texture element, so the conversion has no reason to replace its material, and
  // the original "kept" must survive.
  KFbxNode* plain = nullptr;
  KFbxMesh* plainMesh = MakeMeshNode("plain", 1, 1, &plain);
  plain->AddMaterial(kept);
  SetMaterialElement(plainMesh, KFbxLayerElement::eAllSame, {0});
  // A textured node that keeps "kept" beside its clone would keep it too.
  KFbxNode* partly = nullptr;
  KFbxMesh* partlyMesh = MakeMeshNode("partly", 1, 1, &partly);
  partly->AddMaterial(kept);
  SetMaterialElement(partlyMesh, KFbxLayerElement::eAllSame, {0});
  SetTextureElement(partlyMesh, 0, KFbxLayerElement::eAllSame, {base}, {0});

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  std::vector<std::string> names;
  for (int i = 0; i < mScene->GetSrcObjectCount(&materialClass); ++i)
    names.push_back(mScene->GetSrcObject(&materialClass, i)->GetName());
  // Only the set of names matters here, so sorting makes the check independent of connection
  // order.
  std::sort(names.begin(), names.end());
  // One clone of "shared" for the three nodes, "kept" and its clone.
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "kept", "shared"}));
  // The assertion comes first because the loop below reads material 0 of every node.
  ASSERT_EQ(nodes[0]->GetMaterialCount(), 1);
  for (KFbxNode* node : nodes)
    EXPECT_EQ(node->GetMaterial(0), nodes[0]->GetMaterial(0));
  EXPECT_EQ(DiffuseSource(nodes[0]->GetMaterial(0)), base);
  EXPECT_EQ(plain->GetMaterial(0), kept);
}

TEST_F(MaterialConverterTest, CombinationsDifferingOnlyInTexturesKeepOneMaterialPerIndex) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 2, 1, &node);
  node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m"));
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {0, 0});
  KFbxObject* textures[2] = {Texture("a"), Texture("b")};
  // Both polygons use material 0 but show different textures. Only one material is kept per index,
  // so one of the two textures ends up on it, and the check below accepts either.
  SetTextureElement(mesh, 0, KFbxLayerElement::eByPolygon, {textures[0], textures[1]}, {0, 1});

  KFbxMaterialConverter converter(mManager);
  converter.AssignTexturesToMaterials(mScene);

  ASSERT_EQ(node->GetMaterialCount(), 1);
  EXPECT_EQ(MatcvTestIndices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>({0, 0}));
  KFbxObject* diffuse = DiffuseSource(node->GetMaterial(0));
  EXPECT_TRUE(diffuse == textures[0] || diffuse == textures[1]);
}

TEST_F(MaterialConverterTest, MaterialsKeepTheirIndicesAndUVsMoveToTheDiffuseChannel) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 3, 1, &node);
  // A phong and a lambert material show that the conversion handles both classes on one node.
  KFbxObject* materials[2] = {KFbxSurfacePhong::Create(mScene, "a"), KFbxSurfaceLambert::Create(mScene, "b")};
  node->AddMaterial(materials[0]);
  node->AddMaterial(materials[1]);
  // The order {1, 0, 1} would change if the converter renumbered materials by first use, so the
  // unchanged array shows that it keeps their indices.
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {1, 0, 1});
  KFbxObject* bump = Texture("bump");
  SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {bump}, {0}, 0, kDiffuse + 10);
  KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(mesh, "bumpUV");
  // The UVs start on the bump channel beside their texture. Once the texture sits on the material
  // that channel is cleared, and the same UV element, not a copy, is found on the diffuse channel.
  mesh->GetLayer(0)->SetUVs(uvs, kDiffuse + 10);

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToMaterials(mScene));

  ASSERT_EQ(node->GetMaterialCount(), 2);
  EXPECT_STREQ(node->GetMaterial(0)->GetName(), "a");
  EXPECT_STREQ(node->GetMaterial(1)->GetName(), "b");
  EXPECT_EQ(MatcvTestIndices(mesh->GetLayer(0)->GetMaterials()), std::vector<int>({1, 0, 1}));
  KFbxProperty bumpProperty = node->GetMaterial(0)->FindPropertyByName("Bump");
  ASSERT_TRUE(bumpProperty.IsValid());
  EXPECT_EQ(bumpProperty.GetSourceObject(nullptr, 0), bump);
  EXPECT_EQ(mesh->GetLayer(0)->GetUVs(kDiffuse + 10), nullptr);
  EXPECT_EQ(mesh->GetLayer(0)->GetUVs(kDiffuse), uvs);
  EXPECT_EQ(mesh->GetLayer(0)->GetTextures(kDiffuse + 10), nullptr);
}

// ---- validation ----

TEST_F(MaterialConverterTest, ShortTextureIndexArrayIsExtendedNotRejected) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 3, 1, &node);
  node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m"));
  SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
  // By-polygon mapping needs three entries here but only one is given. The check fills the rest
  // with -1, no texture, so it can change the element it looks at.
  KFbxLayerElementTexture* textures = SetTextureElement(mesh, 0, KFbxLayerElement::eByPolygon, {Texture("t")}, {0});
  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.CheckLayerElements(node, mesh));
  EXPECT_EQ(MatcvTestIndices(textures), std::vector<int>({0, -1, -1}));
}

// Each case starts from the same valid mesh and spoils one thing, so a refusal can be traced to
// that change. The "valid" row changes nothing and proves that the starting point itself is
// accepted.
TEST_F(MaterialConverterTest, CheckLayerElementsRejectsUnsupportedForms) {
  struct Case {
    const char* name;
    std::function<void(KFbxMesh*, KFbxNode*)> spoil;
  };
  const std::vector<Case> cases = {
      {"valid", [](KFbxMesh*, KFbxNode*) {}},
      {"material element on layer 1",
       [](KFbxMesh* mesh, KFbxNode*) { SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0}, 2, 1); }},
      {"no material element on layer 0", [](KFbxMesh* mesh, KFbxNode*) { mesh->GetLayer(0)->SetMaterials(nullptr); }},
      {"direct materials",
       [](KFbxMesh* mesh, KFbxNode*) {
         mesh->GetLayer(0)->GetMaterials()->SetReferenceMode(KFbxLayerElement::eDirect);
       }},
      {"by-vertex materials",
       [](KFbxMesh* mesh, KFbxNode*) {
         mesh->GetLayer(0)->GetMaterials()->SetMappingMode(KFbxLayerElement::eByControlPoint);
       }},
      {"too few material indices",
       [](KFbxMesh* mesh, KFbxNode*) {
         // The element has one index for two polygons. Unlike a short texture array, a short
         // material array is refused and not extended.
         mesh->GetLayer(0)->GetMaterials()->SetMappingMode(KFbxLayerElement::eByPolygon);
       }},
      {"material index past the node's materials",
       [](KFbxMesh* mesh, KFbxNode*) {
         // The node has two materials, so 0 and 1 are in range and 2 is the first index past the
         // end.
         const int32_t two = 2;
         mesh->GetLayer(0)->GetMaterials()->GetIndexArray().SetAt(0, &two, 10);
       }},
      {"material index naming no material",
       [](KFbxMesh* mesh, KFbxNode*) {
         // -1 is the only negative index with a meaning, the default material, so -2 is refused.
         const int32_t minusTwo = -2;
         mesh->GetLayer(0)->GetMaterials()->GetIndexArray().SetAt(0, &minusTwo, 10);
       }},
      {"direct textures",
       [](KFbxMesh* mesh, KFbxNode*) {
         mesh->GetLayer(1)->GetTextures(kDiffuse)->SetReferenceMode(KFbxLayerElement::eDirect);
       }},
      {"by-vertex textures",
       [](KFbxMesh* mesh, KFbxNode*) {
         mesh->GetLayer(1)->GetTextures(kDiffuse)->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
       }},
      {"texture index past the direct array",
       [](KFbxMesh* mesh, KFbxNode*) {
         // The direct array holds one texture, so index 1 is already past its end.
         const int32_t one = 1;
         mesh->GetLayer(1)->GetTextures(kDiffuse)->GetIndexArray().SetAt(0, &one, 10);
       }},
      {"texture entry that is no texture",
       [](KFbxMesh* mesh, KFbxNode* node) {
         // The node is a real object but of another class, so the entry has to be checked for its
         // class and not just for null.
         KFbxObject* notTexture = node;
         mesh->GetLayer(1)->GetTextures(kDiffuse)->GetDirectArray().SetAt(0, &notTexture, 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MakeMeshNode("n", 2, 2, &node);
    node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m"));
    node->AddMaterial(KFbxSurfacePhong::Create(mScene, "m2"));
    // Index 1 is the last valid one, so the starting mesh also tests the upper edge of the range.
    SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {1});
    SetTextureElement(mesh, 1, KFbxLayerElement::eAllSame, {Texture("t")}, {0});
    c.spoil(mesh, node);
    KFbxMaterialConverter converter(mManager);
    // The expected result hangs on the text of the name: only the row called "valid" may pass.
    EXPECT_EQ(converter.CheckLayerElements(node, mesh), std::string(c.name) == "valid");
  }
}

// ---- material model to layer model ----

TEST_F(MaterialConverterTest, MaterialTexturesBecomeTextureElementsPerPolygon) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 3, 1, &node);
  KFbxSurfacePhong* materials[2] = {KFbxSurfacePhong::Create(mScene, "a"), KFbxSurfacePhong::Create(mScene, "b")};
  // Both textures name "map1", the UV element added below, so one UV set can serve them both on a
  // single layer.
  KFbxObject* textures[2] = {Texture("ta", "map1"), Texture("tb", "map1")};
  for (int i = 0; i < 2; ++i) {
    node->AddMaterial(materials[i]);
    materials[i]->DiffuseColor.ConnectSourceObject(textures[i]);
  }
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {0, 1, 1});
  KFbxLayerElementUV* uvs = SetUVs(mesh, 0, "map1", 0.5);

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToLayers(mScene));

  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementTexture* element = layer->GetTextures(kDiffuse);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eByPolygon);
  EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  // These textures were connected directly and carry no blend mode of their own. They get 5, the
  // same value that replaces modes out of range.
  EXPECT_EQ(element->GetBlendMode(), 5);
  EXPECT_EQ(MatcvTestDirect(element), std::vector<KFbxObject*>({textures[0], textures[1]}));
  // The texture indices follow the material indices: polygon 0 uses the first material's texture,
  // polygons 1 and 2 the second's.
  EXPECT_EQ(MatcvTestIndices(element), std::vector<int>({0, 1, 1}));
  EXPECT_EQ(layer->GetUVs(kDiffuse), uvs);
  // One texture per material fits on the existing layer, so no layer is added.
  EXPECT_EQ(mesh->GetLayerCount(), 1);
  // The materials gave their textures up; the material element names them.
  EXPECT_EQ(DiffuseSource(materials[0]), nullptr);
  EXPECT_EQ(DiffuseSource(materials[1]), nullptr);
  EXPECT_EQ(MatcvTestIndices(layer->GetMaterials()), std::vector<int>({0, 1, 1}));
  // The material element was set up with an empty direct array; the conversion fills it with the
  // node's materials in index order.
  EXPECT_EQ(MatcvTestDirect(layer->GetMaterials()), std::vector<KFbxObject*>({materials[0], materials[1]}));
}

TEST_F(MaterialConverterTest, ExistingTextureElementsAreLeftAlone) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 1, 1, &node);
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mScene, "m");
  node->AddMaterial(material);
  material->DiffuseColor.ConnectSourceObject(Texture("on material"));
  SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
  KFbxObject* existing = Texture("on layer");
  KFbxLayerElementTexture* element = SetTextureElement(mesh, 0, KFbxLayerElement::eAllSame, {existing}, {0});

  KFbxMaterialConverter converter(mManager);
  // This calls the step for a single node directly. The layer already has a diffuse texture
  // element, so the material's own texture neither replaces it nor moves to a second layer.
  EXPECT_TRUE(converter.NodeTexturesToLayers(node));
  EXPECT_EQ(mesh->GetLayer(0)->GetTextures(kDiffuse), element);
  EXPECT_EQ(MatcvTestDirect(element), std::vector<KFbxObject*>({existing}));
  EXPECT_EQ(mesh->GetLayerCount(), 1);
}

TEST_F(MaterialConverterTest, StackedTexturesSpreadOverLayersWithCopiedUVSets) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 1, 1, &node);
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mScene, "m");
  node->AddMaterial(material);
  SetMaterialElement(mesh, KFbxLayerElement::eAllSame, {0});
  KFbxLayerElementUV* uvs = SetUVs(mesh, 0, "uvA", 0.25);
  KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(mScene, "stack");
  KFbxObject* textures[2] = {Texture("t0", "uvA"), Texture("t1", "uvA")};
  // Sources are connected before the blend modes are set, since a mode is addressed by the
  // position of its source.
  layered->ConnectSrcObject(textures[0]);
  layered->ConnectSrcObject(textures[1]);
  layered->SetLayerBlendMode(0, 1);
  layered->SetLayerBlendMode(1, 1);
  material->DiffuseColor.ConnectSourceObject(layered);

  KFbxMaterialConverter converter(mManager);
  EXPECT_TRUE(converter.AssignTexturesToLayers(mScene));

  // Two stacked textures need two layers, because a layer holds one texture element per channel.
  // The mesh started with one, so the second was added by the conversion.
  ASSERT_EQ(mesh->GetLayerCount(), 2);
  for (int l = 0; l < 2; ++l) {
    SCOPED_TRACE(l);
    KFbxLayerElementTexture* element = mesh->GetLayer(l)->GetTextures(kDiffuse);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eAllSame);
    EXPECT_EQ(element->GetBlendMode(), 1);
    EXPECT_EQ(MatcvTestDirect(element), std::vector<KFbxObject*>({textures[l]}));
    EXPECT_EQ(MatcvTestIndices(element), std::vector<int>({0}));
    KFbxLayerElementUV* layerUVs = mesh->GetLayer(l)->GetUVs(kDiffuse);
    ASSERT_NE(layerUVs, nullptr);
    EXPECT_STREQ(layerUVs->GetName(), "uvA");
    // The second layer must hold the same UV values under the same name, since its texture also
    // refers to "uvA".
    EXPECT_TRUE(layerUVs->GetDirectArray().Equals(uvs->GetDirectArray()));
  }
  EXPECT_EQ(mesh->GetLayer(0)->GetUVs(kDiffuse), uvs);
  // Layer 0 keeps the original UV element and layer 1 has an element of its own, so a later change
  // to one does not reach the other.
  EXPECT_NE(mesh->GetLayer(1)->GetUVs(kDiffuse), uvs);
  EXPECT_EQ(DiffuseSource(material), nullptr);
}

TEST_F(MaterialConverterTest, LayersToMaterialsAndBackKeepEachPolygonsTexture) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 3, 1, &node);
  KFbxObject* materials[2] = {KFbxSurfacePhong::Create(mScene, "a"), KFbxSurfacePhong::Create(mScene, "b")};
  node->AddMaterial(materials[0]);
  node->AddMaterial(materials[1]);
  SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {0, 1, 0});
  KFbxObject* textures[2] = {Texture("ta"), Texture("tb")};
  SetTextureElement(mesh, 0, KFbxLayerElement::eByPolygon, {textures[0], textures[1]}, {0, 1, 0});
  SetUVs(mesh, 0, "", 0.0);

  KFbxMaterialConverter toMaterials(mManager);
  EXPECT_TRUE(toMaterials.AssignTexturesToMaterials(mScene));
  // The UV element leaves the first conversion as "UVSet0", and the conversion back has to find it
  // under that name.
  EXPECT_STREQ(mesh->GetLayer(0)->GetUVs(kDiffuse)->GetName(), "UVSet0");
  // A second converter shows that the way back relies only on what is stored in the scene, not on
  // state left in the first one.
  KFbxMaterialConverter toLayers(mManager);
  EXPECT_TRUE(toLayers.AssignTexturesToLayers(mScene));

  KFbxLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(kDiffuse);
  ASSERT_NE(element, nullptr);
  std::vector<KFbxObject*> perPolygon;
  // Each polygon is followed through its index to the texture itself, so the order of the direct
  // array is left open.
  for (int p = 0; p < 3; ++p)
    perPolygon.push_back(element->GetDirectArray().GetReferenceAt(element->GetIndexArray().GetIntAt(p)));
  EXPECT_EQ(perPolygon, std::vector<KFbxObject*>({textures[0], textures[1], textures[0]}));
  EXPECT_STREQ(mesh->GetLayer(0)->GetUVs(kDiffuse)->GetName(), "UVSet0");
}

TEST_F(MaterialConverterTest, FlatteningTakesNestedLayersInPlaceAndStopsAtCycles) {
  KFbxLayeredTexture* outer = KFbxLayeredTexture::Create(mScene, "outer");
  KFbxLayeredTexture* inner = KFbxLayeredTexture::Create(mScene, "inner");
  KFbxObject* t[4] = {Texture("t0"), Texture("t1"), Texture("t2"), Texture("t3")};
  outer->ConnectSrcObject(t[0]);
  outer->ConnectSrcObject(inner);
  outer->ConnectSrcObject(t[3]);
  inner->ConnectSrcObject(t[1]);
  inner->ConnectSrcObject(t[2]);
  // This closes a cycle, outer to inner and back to outer. Flattening has to skip a layered
  // texture it is already inside, or it would not end.
  inner->ConnectSrcObject(outer);
  outer->SetLayerBlendMode(0, 3);
  // Position 2 in outer is t3, because the nested texture takes position 1. Mode 40 is out of
  // range and comes out as 5.
  outer->SetLayerBlendMode(2, 40);
  inner->SetLayerBlendMode(1, 7);

  std::vector<std::pair<KFbxObject*, int>> textures;
  KFbxMaterialConverter::FlattenLayeredTexture(textures, outer);
  // The nested textures take the place of inner, between t0 and t3. t0 and t2 keep their modes 3
  // and 7, and t1, which was given none, gets 5.
  const std::vector<std::pair<KFbxObject*, int>> expected = {{t[0], 3}, {t[1], 5}, {t[2], 7}, {t[3], 5}};
  EXPECT_EQ(textures, expected);
}

TEST(MaterialConverterBlendModes, OutOfRangeBecomesFive) {
  // Modes 0 to 29 pass through unchanged. 30 and -1 are the nearest values outside and become 5,
  // the same in both directions.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 0}, {29, 29}, {30, 5}, {-1, 5}, {12, 12}}) {
    EXPECT_EQ(KFbxMaterialConverter::ToLayerTextureBlendMode(in), out);
    EXPECT_EQ(KFbxMaterialConverter::ToLayeredTextureBlendMode(in), out);
  }
  EXPECT_STREQ(KFbxMaterialConverter::ChannelProperty(0), "DiffuseColor");
  EXPECT_STREQ(KFbxMaterialConverter::ChannelProperty(9), "NormalMap");
  EXPECT_STREQ(KFbxMaterialConverter::ChannelProperty(16), "VectorDisplacementColor");
  // Channels run from 0 to 16. The first one past the end gives null, which a caller has to check
  // before using the name.
  EXPECT_EQ(KFbxMaterialConverter::ChannelProperty(17), nullptr);
}

// ---- material-element passes ----

TEST_F(MaterialConverterTest, NormaliseTurnsDirectIntoIdentityIndicesAndEmptiesUnusedGeometry) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 2, 1, &node);
  KFbxObject* a = KFbxSurfacePhong::Create(mScene, "a");
  KFbxObject* b = KFbxSurfacePhong::Create(mScene, "b");
  node->AddMaterial(a);
  node->AddMaterial(b);
  // A direct element has no indices: polygon 0 takes the first material and polygon 1 the second.
  // Written out as indices this becomes {0, 1}, which is what the pass must produce.
  KFbxLayerElementMaterial* element =
      SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {}, KFbxLayerElement::eDirect);
  // No node holds this mesh, so there is no material list for its index 0 to refer to, and the
  // pass clears the index array.
  KFbxMesh* unused = KFbxMesh::Create(mScene, "unused");
  unused->CreateLayer();
  KFbxLayerElementMaterial* unusedElement = KFbxLayerElementMaterial::Create(unused, "");
  const int32_t zero = 0;
  unusedElement->GetIndexArray().Add(&zero, 10);
  unused->GetLayer(0)->SetMaterials(unusedElement);

  KFbxNormalizeMaterialElements(mScene);

  EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  EXPECT_EQ(MatcvTestIndices(element), std::vector<int>({0, 1}));
  EXPECT_EQ(MatcvTestDirect(element), std::vector<KFbxObject*>({a, b}));
  EXPECT_EQ(unusedElement->GetIndexArray().GetCount(), 0);
}

TEST_F(MaterialConverterTest, RebuildKeepsEachReferencedMaterialOnce) {
  KFbxNode* node = nullptr;
  KFbxMesh* mesh = MakeMeshNode("n", 5, 1, &node);
  KFbxObject* m[3] = {KFbxSurfacePhong::Create(mScene, "a"), KFbxSurfacePhong::Create(mScene, "b"),
                      KFbxSurfacePhong::Create(mScene, "c")};
  for (KFbxObject* material : m)
    node->AddMaterial(material);
  // The node has three materials. Going through {2, -1, 2, 0, 7}, material 2 is met first and
  // becomes 0, material 0 becomes 1, -1 stays, and 7 is past the end and becomes -1.
  KFbxLayerElementMaterial* element =
      SetMaterialElement(mesh, KFbxLayerElement::eByPolygon, {2, -1, 2, 0, 7}, KFbxLayerElement::eIndex);

  KFbxRebuildMaterialDirectArrays(mScene);

  EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  EXPECT_EQ(MatcvTestIndices(element), std::vector<int>({0, -1, 0, 1, -1}));
  const std::vector<KFbxObject*> direct = MatcvTestDirect(element);
  // Entries after the two referenced materials are allowed, so only a lower limit is checked
  // before reading them.
  ASSERT_GE(direct.size(), 2u);
  EXPECT_EQ(direct[0], m[2]);
  EXPECT_EQ(direct[1], m[0]);
  // Each index still names the same material through the node.
  EXPECT_EQ(node->GetMaterial(0), m[2]);
  EXPECT_EQ(node->GetMaterial(1), m[0]);
  // The node's list is reordered to match the new indices, but material b, which no polygon uses,
  // stays on the node.
  EXPECT_EQ(node->GetMaterialCount(), 3);
}

}  // namespace
