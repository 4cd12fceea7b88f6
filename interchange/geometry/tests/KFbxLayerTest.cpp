// Layer elements, layers and the layer container, on the cube fixture and on
// small containers: slots, per-type creation, materials and textures, and the
// content round trip of elements, layers and geometries.

#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cstring>

using KitLayerTest = KitGeometryTest;

namespace {

// Same count and same element bytes (whether or not either keeps an empty block).
bool SameValues(KFbxLayerElementArray& a, KFbxLayerElementArray& b) {
  // Comparing GetCount() and GetAt() results instead of calling Equals() matters for empty arrays:
  // Equals() tells an array without a block from one with an empty block, while a round trip only
  // has to keep the values.
  const int count = a.GetCount();
  if (count != b.GetCount() || a.GetType() != b.GetType()) return false;
  // Scratch space for one element of each array. A KFbxVector4 of four doubles fills the 32 bytes
  // exactly, so a larger element type would need larger buffers.
  uint8_t x[32], y[32];
  for (int i = 0; i < count; ++i) {
    a.GetAt(i, x);
    b.GetAt(i, y);
    // The size comes from a alone, which is enough because the types were found equal above. Being
    // a byte comparison, it tells 0.0 from -0.0, and for references it would compare addresses.
    if (std::memcmp(x, y, size_t(KFbxLayerElementSizeOf(a.GetType()))) != 0) return false;
  }
  return true;
}

}  // namespace

TEST_F(KitLayerTest, CubeCornersFindTheirUVsAndNormals) {
  KFbxMesh* cube = MakeCube();
  ASSERT_EQ(cube->GetPolygonCount(), 6);
  ASSERT_EQ(cube->GetPolygonVertexCount(), 24);
  EXPECT_EQ(mNode->GetMesh(), cube);
  EXPECT_EQ(mNode->GetGeometry(), cube);
  const double uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int p = 0; p < 6; ++p) {
    for (int k = 0; k < 4; ++k) {
      KFbxVector2 uv;
      // The lookup goes from polygon vertex to index to UV. For p = 2, k = 3 that is polygon
      // vertex 11, whose index is 3 as passed to AddPolygon, and UV 3 is (0, 1).
      ASSERT_TRUE(cube->GetPolygonVertexUV(p, k, "map1", uv));
      EXPECT_EQ(uv[0], uvs[k][0]);
      EXPECT_EQ(uv[1], uvs[k][1]);
      EXPECT_EQ(cube->GetChannelUVIndex(p, k, KFbxLayerElement::eDiffuseTextures), k);
      KFbxVector4 normal;
      ASSERT_TRUE(cube->GetPolygonVertexNormal(p, k, normal));
      // Normals are stored by control point, so the corner has to be mapped through kCubeFaces
      // first: face 1, corner 2 is control point 7, with normal (1, 1, 1).
      const KFbxVector4 corner = cube->ReadControlPoint(kCubeFaces[p][k]);
      EXPECT_EQ(normal[0], corner[0]);
      EXPECT_EQ(normal[2], corner[2]);
    }
  }
  KFbxVector2 none;
  // Corner 4 is one past the last corner of a quad, and "other" names no UV element; both are
  // reported by the return value.
  EXPECT_FALSE(cube->GetPolygonVertexUV(0, 4, "map1", none));
  EXPECT_FALSE(cube->GetPolygonVertexUV(0, 0, "other", none));

  // Materials by polygon, index-to-direct, mirroring the node's two materials.
  KFbxLayerElementArray* indices = nullptr;
  ASSERT_TRUE(cube->GetMaterialIndexArray(&indices));
  ASSERT_EQ(indices->GetCount(), 6);
  for (int p = 0; p < 6; ++p)
    EXPECT_EQ(indices->GetIntAt(p), p % 2);
  KFbxLayerElementArray& materials = cube->GetLayer(0)->GetMaterials()->GetDirectArray();
  // MakeCube adds its materials to the node only, so the two entries found here were taken over
  // from the node.
  ASSERT_EQ(materials.GetCount(), 2);
  EXPECT_EQ(materials.GetReferenceAt(1), mMaterials[1]);
}

TEST_F(KitLayerTest, ChannelFourteenIsTheLayersUVSlot) {
  KFbxMesh* cube = MakeCube();
  KFbxLayer* layer = cube->GetLayer(0);
  KFbxLayerElementUV* diffuse = layer->GetUVs(KFbxLayerElement::eDiffuseTextures);
  ASSERT_NE(diffuse, nullptr);
  // The plain eUV slot and the diffuse channel must give the same element. Code that changes one
  // of them has to keep the other in step.
  EXPECT_EQ(layer->ElementAt(KFbxLayerElement::eUV), diffuse);
  KFbxLayerElementUV* factor = KFbxLayerElementUV::Create(cube, "factor");
  // Filling channel 15 must leave the eUV slot alone, since that slot follows channel 14 only.
  layer->SetUVs(factor, 15);
  EXPECT_EQ(layer->ElementAt(KFbxLayerElement::eUV), diffuse);
  // The second argument selects the UV slot of a channel number. The same number without it means
  // the ordinary element of that type.
  EXPECT_EQ(layer->ElementAt(15, true), factor);
  EXPECT_EQ(layer->CountUVChannels(), 2);
  KPtrArray<int32_t> channels;
  cube->ListUVChannels(channels, 0);
  ASSERT_EQ(channels.GetCount(), 2);
  // The channels are listed in ascending order, and the diffuse element appears once although the
  // eUV slot reaches it too.
  EXPECT_EQ(channels[0], 14);
  EXPECT_EQ(channels[1], 15);
  EXPECT_EQ(cube->FindUVElement("factor"), factor);
  EXPECT_EQ(cube->CountUVElements(), 2);
}

TEST_F(KitLayerTest, AddingTheSameMaterialToTheLayerTwice) {
  KFbxMesh* cube = MakeCube();
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  // The cube has to be in the scene before the material is added, because the test then expects
  // the material to be connected to the scene's root property.
  scene->ConnectSrcObject(cube);
  KFbxObject* green = KFbxSurfaceMaterial::Create(mManager, "green");
  // The result is the material's index in the layer's array: red and blue from the node hold 0 and
  // 1, so green gets 2. A material already there gives -1 instead of its index.
  EXPECT_EQ(cube->AddMaterial(green, 0, nullptr, true), 2);
  EXPECT_EQ(cube->AddMaterial(green, 0, nullptr, true), -1);
  EXPECT_TRUE(scene->RootProperty().IsConnectedToObject(green));
  // The layer's array writes the materials back to the node.
  EXPECT_EQ(mNode->GetMaterialCount(), 3);
  // Without onLayer the material goes to the node: already there.
  EXPECT_EQ(cube->AddMaterial(green), -1);

  // A fresh container without node: 0, then -1.
  KFbxMesh* loose = KFbxMesh::Create(mManager, "loose");
  // Without a node the layer's array starts empty, so the first material gets index 0.
  EXPECT_EQ(loose->AddMaterial(green, 0, nullptr, true), 0);
  EXPECT_EQ(loose->AddMaterial(green, 0, nullptr, true), -1);
  EXPECT_EQ(loose->AddMaterial(green), -1);  // no node
  scene->Delete();
}

TEST_F(KitLayerTest, ContainerEdgeCases) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  EXPECT_EQ(mesh->GetLayer(-1), nullptr);
  EXPECT_EQ(mesh->GetLayer(0), nullptr);
  mesh->CreateLayer();
  mesh->CreateLayer();
  EXPECT_EQ(mesh->GetLayer(2), nullptr);
  // Both layers are still without normals. This one call leaves normals in each of them and
  // returns the element of the last layer.
  KFbxLayerElementNormal* normals = mesh->CreateElementNormal();
  EXPECT_EQ(mesh->GetLayerCount(), 2);
  EXPECT_EQ(mesh->GetLayer(1)->GetNormals(), normals);
  EXPECT_NE(mesh->GetLayer(0)->GetNormals(), nullptr);
  // Now that no layer has a free normal slot, the call appends layer 2 for the new element.
  KFbxLayerElementNormal* third = mesh->CreateElementNormal();
  EXPECT_EQ(mesh->GetLayerCount(), 3);
  EXPECT_EQ(mesh->GetLayer(2)->GetNormals(), third);
  EXPECT_EQ(mesh->GetLayerCount(KFbxLayerElement::eNormal), 3);
  EXPECT_EQ(mesh->GetLayerCount(KFbxLayerElement::eNormal, true), 0);
  // The type index counts only layers that hold the type. Layers 0 to 2 all have normals, so layer
  // 2 has type index 2, and type index 3 lies past the end.
  EXPECT_EQ(mesh->GetTypeIndexOfLayer(2, KFbxLayerElement::eNormal), 2);
  EXPECT_EQ(mesh->GetLayerIndexOfType(3, KFbxLayerElement::eNormal), -1);
  // User data cannot be created this way and gives null, yet the layer count still rises from 3 to
  // 4.
  EXPECT_EQ(mesh->CreateElementUserData(), nullptr);
  EXPECT_EQ(mesh->GetLayerCount(), 4);
  // Removal empties the slot but keeps the layer. Asking again for the same element fails because
  // no layer holds it any more.
  EXPECT_TRUE(mesh->RemoveElementOfType(KFbxLayerElement::eNormal, third));
  EXPECT_EQ(mesh->GetLayer(2)->GetNormals(), nullptr);
  EXPECT_FALSE(mesh->RemoveElementOfType(KFbxLayerElement::eNormal, third));
  EXPECT_EQ(mesh->GetElementOfType(KFbxLayerElement::eNormal, 1), normals);

  // AddUVElement refuses a name in use.
  EXPECT_NE(mesh->AddUVElement("uv"), nullptr);
  EXPECT_EQ(mesh->AddUVElement("uv"), nullptr);

  // Three direct materials become index-to-direct 0, 1, 2.
  KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
  // No material element exists yet, so the pointer has to be fetched again once AddMaterial has
  // made one.
  ASSERT_EQ(materials, nullptr);
  for (const char* name : {"a", "b", "c"})
    mesh->AddMaterial(KFbxSurfaceMaterial::Create(mManager, name), 0, nullptr, true);
  materials = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  // Layer 1 has no material element to convert, so the call answers false.
  EXPECT_FALSE(mesh->ConvertMaterialsToIndexToDirect(1));
  EXPECT_TRUE(mesh->ConvertMaterialsToIndexToDirect(0));
  EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  ASSERT_EQ(materials->GetIndexArray().GetCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(materials->GetIndexArray().GetIntAt(i), i);
  // A second conversion is refused because the element is already index-to-direct.
  EXPECT_FALSE(mesh->ConvertMaterialsToIndexToDirect(0));
}

TEST_F(KitLayerTest, TexturesOnLayersAndNodes) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxFileTexture* wood = KFbxFileTexture::Create(mManager, "wood");
  KFbxFileTexture* stone = KFbxFileTexture::Create(mManager, "stone");
  // Adding to layer 1 of a mesh without layers creates layers 0 and 1. The result is the texture's
  // index, and unlike AddMaterial a repeated texture gives its existing index, here 0 for wood.
  EXPECT_EQ(mesh->AddTexture(wood, 1, 20), 0);
  EXPECT_EQ(mesh->AddTexture(stone, 1, 20), 1);
  EXPECT_EQ(mesh->AddTexture(wood, 1, 20), 0);
  EXPECT_EQ(mesh->GetLayerCount(), 2);
  KFbxLayerElementTexture* element = mesh->GetLayer(1)->GetTextures(20);
  ASSERT_NE(element, nullptr);
  // The element's data type is derived from the channel number it was created for.
  EXPECT_EQ(element->GetDataType(), KFbxLayer::ChannelDataType(20));
  EXPECT_STREQ(element->GetDataType().GetName(), "Specular");
  EXPECT_EQ(mesh->GetTextureCount(1, 20), 2);
  EXPECT_EQ(mesh->GetTexture(1, 1, 20), stone);
  EXPECT_EQ(mesh->FindTextureIndex("stone", 1, 20), 1);
  EXPECT_EQ(mesh->FindTextureIndex("glass", 1, 20), -1);

  // Index mode counts the distinct indices, capped by the node's textures.
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->SetNodeAttribute(mesh);
  node->ConnectSrcObject(wood);
  node->ConnectSrcObject(stone);
  // The indices 0, 2, 2 hold two distinct values and the node has two textures, so the count is 2
  // and the cap takes nothing away.
  element->SetReferenceMode(KFbxLayerElement::eIndex);
  for (int32_t i : {0, 2, 2})
    element->GetIndexArray().Add(&i, 10);
  EXPECT_EQ(mesh->GetTextureCount(1, 20), 2);
  EXPECT_EQ(mesh->GetTexture(1, 1, 20), stone);

  // A new texture element: index-to-direct, blend mode 0, alpha 1.
  KFbxLayerElementTexture* fresh = KFbxLayerElementTexture::Create(mesh, "");
  EXPECT_EQ(fresh->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  EXPECT_EQ(fresh->GetBlendMode(), 0);
  EXPECT_EQ(fresh->GetAlpha(), 1.0);
  EXPECT_EQ(fresh->GetMappingMode(), KFbxLayerElement::eNone);
}

TEST_F(KitLayerTest, ElementAssignmentAndFootprint) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxLayerElementNormal* source = KFbxLayerElementNormal::Create(mesh, "n");
  KFbxLayerElementNormal* target = KFbxLayerElementNormal::Create(mesh, "t");
  EXPECT_EQ(source->GetMappingMode(), 0);
  EXPECT_EQ(source->GetReferenceMode(), 0);
  const KFbxVector4 up(0, 1, 0, 0), down(0, -1, 0, 0);
  for (int i = 0; i < 10; ++i)
    source->GetDirectArray().Add(&up, 15);
  for (int32_t i = 0; i < 12; ++i)
    source->GetIndexArray().Add(&i, 10);
  // Ten normals of 32 bytes and twelve indices of 4 bytes give 320 + 48 = 368. The elements in use
  // are counted, not the reserved capacity.
  EXPECT_EQ(source->MemoryFootprint(), 368u);

  // Index reference: only the index array is copied.
  target->GetDirectArray().Add(&down, 15);
  source->SetReferenceMode(KFbxLayerElement::eIndex);
  source->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  target->Assign(*source);
  // The target keeps its own single direct value, and below its own name as well; the index array
  // and both modes come from the source.
  EXPECT_EQ(target->GetDirectArray().GetCount(), 1);
  EXPECT_EQ(target->GetIndexArray().GetCount(), 12);
  EXPECT_EQ(target->GetReferenceMode(), KFbxLayerElement::eIndex);
  EXPECT_EQ(target->GetMappingMode(), KFbxLayerElement::eByPolygonVertex);
  EXPECT_STREQ(target->GetName(), "t");
  // Create registers an element with its mesh even when it is in no layer, and Destroy takes it
  // off the register again.
  EXPECT_EQ(mesh->GetRegisteredElementCount(), 2);
  target->Destroy();
  EXPECT_EQ(mesh->GetRegisteredElementCount(), 1);
}

TEST_F(KitLayerTest, ElementContentNamesAndReferences) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxLayerElementUV* unnamed = KFbxLayerElementUV::Create(mesh, "");
  KitMemoryStream memory;
  ASSERT_TRUE(unnamed->WriteContent(memory.stream));
  // Two empty arrays, the two modes and a zero name length.
  EXPECT_EQ(memory.Size(), 5u * 4u);

  // References are written as zero and read back as null.
  KFbxLayerElementMaterial* materials = KFbxLayerElementMaterial::Create(mesh, "m");
  KFbxObject* red = KFbxSurfaceMaterial::Create(mManager, "red");
  materials->GetDirectArray().Add(&red, 20);
  KitMemoryStream references;
  ASSERT_TRUE(materials->WriteContent(references.stream));
  size_t size = 0;
  auto* bytes = static_cast<const uint8_t*>(references.stream.GetMemoryBuffer(&size));
  // The direct array's 4 byte count comes first, so the single reference takes up the next
  // sizeof(void*) bytes.
  ASSERT_GE(size, 4u + sizeof(void*));
  for (size_t i = 4; i < 4 + sizeof(void*); ++i)
    EXPECT_EQ(bytes[i], 0);
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  references.Rewind();
  KFbxLayerElementMaterial* back = KFbxLayerElementMaterial::Create(mesh, "");
  ASSERT_TRUE(back->ReadContent(references.stream));
  // The number of entries survives the round trip; only the pointer is lost.
  ASSERT_EQ(back->GetDirectArray().GetCount(), 1);
  EXPECT_EQ(back->GetDirectArray().GetReferenceAt(0), nullptr);
  EXPECT_STREQ(back->GetName(), "m");
}

TEST_F(KitLayerTest, GeometryContentRoundTripKeepsEverySlot) {
  KFbxMesh* cube = MakeCube();
  KFbxLayer* layer = cube->GetLayer(0);
  layer->SetUVs(KFbxLayerElementUV::Create(cube, "second"), 21);
  // Channel 14 now has both a texture element and a UV element, so the round trip must keep the
  // two kinds of slot apart.
  cube->AddTexture(KFbxFileTexture::Create(mManager, "wood"), 0, 14);
  cube->CreateElementSmoothing();
  KitMemoryStream memory;
  ASSERT_TRUE(cube->WriteContent(memory.stream));

  memory.Rewind();
  KFbxMesh* copy = KFbxMesh::Create(mManager, "copy");
  ASSERT_TRUE(copy->ReadContent(memory.stream));
  ASSERT_EQ(copy->ControlPointCount(), 8);
  // Control point 7 has its three low bits set, so MakeCube placed it at (1, 1, 1, 1).
  EXPECT_EQ(copy->ReadControlPoint(7)[0], 1.0);
  EXPECT_EQ(copy->ReadControlPoint(7)[3], 1.0);
  ASSERT_EQ(copy->GetLayerCount(), cube->GetLayerCount());
  KFbxLayer* read = copy->GetLayer(0);
  // Each type number is tried as an ordinary slot and as a UV slot, which covers both elements
  // under number 14.
  for (int type = 1; type <= 30; ++type) {
    for (bool isUV : {false, true}) {
      KFbxLayerElement* original = layer->ElementAt(type, isUV);
      KFbxLayerElement* restored = read->ElementAt(type, isUV);
      // This has to be an ASSERT: the lines below dereference restored whenever original is set.
      ASSERT_EQ(original == nullptr, restored == nullptr) << "type " << type << (isUV ? " uv" : "");
      if (!original) continue;
      EXPECT_EQ(restored->GetMappingMode(), original->GetMappingMode()) << type;
      EXPECT_EQ(restored->GetReferenceMode(), original->GetReferenceMode()) << type;
      EXPECT_STREQ(restored->GetName(), original->GetName()) << type;
      EXPECT_TRUE(SameValues(restored->GetIndexArray(), original->GetIndexArray())) << type;
      // Type 20 holds references, which are written as zero, so their values cannot match the
      // original's.
      if (original->GetDirectArray().GetType() != 20)
        EXPECT_TRUE(SameValues(restored->GetDirectArray(), original->GetDirectArray())) << type;
    }
  }
  EXPECT_EQ(read->ElementAt(KFbxLayerElement::eUV), read->GetUVs(14));
  // Materials and textures come back as null references.
  KFbxLayerElementArray& textures = read->GetTextures(14)->GetDirectArray();
  ASSERT_EQ(textures.GetCount(), 1);
  EXPECT_EQ(textures.GetReferenceAt(0), nullptr);

  // A layer read into an empty layer has the same elements in the same slots.
  KitMemoryStream layerMemory;
  ASSERT_TRUE(layer->WriteContent(layerMemory.stream));
  layerMemory.Rewind();
  KFbxLayer* empty = copy->GetLayer(copy->CreateLayer());
  ASSERT_TRUE(empty->ReadContent(layerMemory.stream));
  // Checked before the comparison below, which two null pointers would also satisfy.
  EXPECT_NE(empty->ElementAt(KFbxLayerElement::eUV), nullptr);
  EXPECT_EQ(empty->ElementAt(KFbxLayerElement::eUV), empty->GetUVs(14));
  EXPECT_NE(empty->GetUVs(21), nullptr);
  // Compared with the source layer instead of with a fixed answer, so it holds whichever layer
  // received the smoothing element.
  EXPECT_EQ(empty->GetSmoothing() != nullptr, layer->GetSmoothing() != nullptr);
}

TEST_F(KitLayerTest, ContentFromShortOrHostileStreamsIsRefused) {
  KFbxMesh* cube = MakeCube();
  KitMemoryStream memory;
  ASSERT_TRUE(cube->WriteContent(memory.stream));
  size_t size = 0;
  auto* bytes = static_cast<uint8_t*>(memory.stream.GetMemoryBuffer(&size));
  const std::string whole(reinterpret_cast<const char*>(bytes), size);

  // Every truncation fails cleanly.
  for (size_t cut : {size_t(1), size_t(3), size_t(40), size / 2, size - 1}) {
    std::string part = whole.substr(0, cut);
    // The stream is declared after the string it is opened on, so it is destroyed first.
    KFbxStream stream;
    ASSERT_TRUE(stream.OpenMemory(part.data(), part.size(), false));
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "cut");
    EXPECT_FALSE(mesh->ReadContent(stream)) << cut;
  }
  // A count larger than the stream is refused before anything is allocated.
  std::string huge = whole;
  // The value is positive, so a check for negative counts alone would let it through; it has to be
  // compared with what the stream can hold.
  const int32_t count = 0x7fffff00;
  // The content begins with the control point count, so overwriting the first four bytes changes
  // that count and nothing else.
  std::memcpy(huge.data(), &count, 4);
  KFbxStream stream;
  ASSERT_TRUE(stream.OpenMemory(huge.data(), huge.size(), false));
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "huge");
  EXPECT_FALSE(mesh->ReadContent(stream));
  EXPECT_EQ(mesh->ControlPointCount(), 0);
}

TEST_F(KitLayerTest, CopyLayersAndClear) {
  KFbxMesh* cube = MakeCube();
  KFbxMesh* other = KFbxMesh::Create(mManager, "other");
  other->CopyLayers(*cube);
  ASSERT_EQ(other->GetLayerCount(), 1);
  KFbxLayer* copied = other->GetLayer(0);
  // The copy is deep: the new mesh gets elements of its own, registered with and owned by it.
  EXPECT_NE(copied->GetNormals(), cube->GetLayer(0)->GetNormals());
  EXPECT_EQ(copied->GetNormals()->GetOwner(), other);
  EXPECT_EQ(copied->ElementAt(KFbxLayerElement::eUV), copied->GetUVs(14));
  EXPECT_STREQ(copied->GetUVs(14)->GetName(), "map1");
  EXPECT_TRUE(copied->GetUVs(14)->GetDirectArray().Equals(cube->GetLayer(0)->GetUVs(14)->GetDirectArray()));
  const int registered = other->GetRegisteredElementCount();
  copied->Clear();
  EXPECT_EQ(copied->ElementAt(KFbxLayerElement::eUV), nullptr);
  // Three elements go: normals, materials and the "map1" UVs. The eUV slot and channel 14 share
  // one element, which must be released once only.
  EXPECT_EQ(other->GetRegisteredElementCount(), registered - 3);
}

TEST_F(KitLayerTest, DocumentReachesTheLayersTextures) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxFileTexture* wood = KFbxFileTexture::Create(mManager, "wood");
  // The texture is added before the mesh has a document, so SetDocument itself has to pass the
  // scene on to the textures in the layers.
  mesh->AddTexture(wood, 0, 14);
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  mesh->SetDocument(scene);
  EXPECT_EQ(mesh->GetDocument(), scene);
  EXPECT_EQ(wood->GetDocument(), scene);
  // Once in a document, another one does not take the container.
  KFbxScene* other = KFbxScene::Create(mManager, "other");
  mesh->SetDocument(other);
  EXPECT_EQ(mesh->GetDocument(), scene);
  other->Delete();
  scene->Delete();
}
