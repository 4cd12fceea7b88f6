// User-data layer elements in both writer generations: "UserDataType" before
// "UserDataName" in every array block; 6.1 writes plain values and always
// writes "UserData" (empty for a type without values), 7.x writes typed
// arrays only for bool, int, float and double columns holding values. Both
// readers read them back.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"

namespace {

// Builds cube meshes with a user-data layer element, writes the scene as ASCII through the writer
// a UserDataForm picks, and checks the outcome at two levels. The first test searches the file's
// text for the exact column blocks the form carries. The second lengthens one array in that text,
// imports the file and inspects the columns. Both run once per form listed at the end, where the
// expected strings must match the writer's field order, tabs and line ends.
struct UserDataForm {
  const char* name;
  // Picks the write helper in both tests and, in the second, also the text that gets edited.
  bool fbx6;
  // The block of the "tag" column and of the "label" (string) column.
  const char* tagBlock;
  // The end of this string matters: the 6.1 one stops after an empty "UserData: " line, while the
  // 7.x one runs into the closing brace, which proves that no UserData field follows the name.
  const char* labelBlock;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UserDataForm; without it a failing case would be printed as raw bytes.
void PrintTo(const UserDataForm& form, std::ostream* out) { *out << form.name; }

class KitFbxWriterUserDataTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<UserDataForm> {};

TEST_P(KitFbxWriterUserDataTest, ArraysWrittenInTheGenerationsForm) {
  const UserDataForm& form = GetParam();
  KFbxScene* scene = KFbxScene::Create(mManager, "data");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "CubeMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Cube", mesh);
  const KFbxDataType types[] = {KFbxGetBuiltInDataType(eDTInteger), KFbxGetBuiltInDataType(eDTKString)};
  const char* const names[] = {"tag", "label"};
  // The column count, here 2, must agree with the length of both arrays; the 7 is the id expected
  // back as "UserDataId: 7".
  KFbxLayerElementUserData* data = KFbxLayerElementUserData::Create(mesh, "extra", 7, 2, types, names);
  ASSERT_NE(data, nullptr);
  data->SetMappingMode(KFbxLayerElement::eAllSame);
  data->SetReferenceMode(KFbxLayerElement::eDirect);
  // Gives the columns two rows before SetAt fills them by index. Only "tag" gets values, 40 and
  // 41; "label" is left unset.
  data->ResizeColumns(2);
  for (int i = 0; i < 2; ++i) {
    const int32_t tag = 40 + i;
    data->GetColumn(0)->SetAt(i, &tag, 10);
  }
  mesh->GetLayer(0)->SetUserData(data);

  const std::string path = form.fbx6 ? Write6(scene, "data.fbx", KFbx6Writer::eASCII, "")
                                     : WriteWith(scene, "data.fbx", KFbx7Writer::eASCII, "");
  const std::string text = kitfbx::ReadText(path);
  // Narrows the search to the element's own block, so a match elsewhere in the file cannot satisfy
  // the checks.
  const std::string element = kitfbx6::BlockOf(text, "LayerElementUserData: 0");
  EXPECT_TRUE(element.find("UserDataId: 7") != std::string::npos) << element;
  EXPECT_TRUE(element.find(form.tagBlock) != std::string::npos) << element;
  EXPECT_TRUE(element.find(form.labelBlock) != std::string::npos) << element;
  // The layer record lists the element.
  EXPECT_TRUE(kitfbx6::BlockOf(text, "\tLayer: 0 {").find("\"LayerElementUserData\"") != std::string::npos) << text;
}

// Read back: columns of their types, every column as long as the last one
// read (the first column's values are edited to three); an element with a
// text column is left out, and the layer's other elements are still read.
TEST_P(KitFbxWriterUserDataTest, ReadBackWithTheLastColumnsLength) {
  const UserDataForm& form = GetParam();
  KFbxFbxReadersInitialize();
  KFbxScene* scene = KFbxScene::Create(mManager, "data");
  KFbxMesh* kept = kitfbx::MakeCube(scene, "KeptMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Kept", kept);
  kitfbx::AddAllSameMaterial(kept);
  // The order counts: "flag" comes last, so its length decides how many rows every column has
  // after reading.
  const KFbxDataType types[] = {KFbxGetBuiltInDataType(eDTInteger), KFbxGetBuiltInDataType(eDTNumber),
                                KFbxGetBuiltInDataType(eDTBool)};
  const char* const names[] = {"tag", "weight", "flag"};
  KFbxLayerElementUserData* data = KFbxLayerElementUserData::Create(kept, "extra", 7, 3, types, names);
  ASSERT_NE(data, nullptr);
  data->SetMappingMode(KFbxLayerElement::eAllSame);
  data->SetReferenceMode(KFbxLayerElement::eDirect);
  data->ResizeColumns(2);
  for (int i = 0; i < 2; ++i) {
    const int32_t tag = 40 + i;
    const double weight = 0.5 + i;
    const bool flag = i == 0;
    data->GetColumn(0)->SetAt(i, &tag, 10);
    data->GetColumn(1)->SetAt(i, &weight, 12);
    data->GetColumn(2)->SetAt(i, &flag, 9);
  }
  kept->GetLayer(0)->SetUserData(data);
  KFbxMesh* dropped = kitfbx::MakeCube(scene, "DroppedMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Dropped", dropped);
  // Gives the layer a second element, so the end of the test can tell a skipped user-data element
  // from a skipped layer.
  kitfbx::AddAllSameMaterial(dropped);
  const KFbxDataType textTypes[] = {KFbxGetBuiltInDataType(eDTInteger), KFbxGetBuiltInDataType(eDTKString)};
  const char* const textNames[] = {"tag", "label"};
  KFbxLayerElementUserData* text = KFbxLayerElementUserData::Create(dropped, "words", 8, 2, textTypes, textNames);
  ASSERT_NE(text, nullptr);
  dropped->GetLayer(0)->SetUserData(text);

  const std::string path = form.fbx6 ? Write6(scene, "data.fbx", KFbx6Writer::eASCII, "")
                                     : WriteWith(scene, "data.fbx", KFbx7Writer::eASCII, "");
  std::string file = kitfbx::ReadText(path);
  // Only the kept mesh's "tag" column holds 40,41, so the search cannot hit the dropped mesh's
  // column of the same name. The 7.x text also states the array's length, so *2 has to become *3
  // along with the added value.
  const std::string before = form.fbx6 ? "UserDataName: \"tag\"\n\t\t\t\tUserData: 40,41\n"
                                       : "UserDataName: \"tag\"\n\t\t\t\tUserData: *2 {\n\t\t\t\t\ta: 40,41\n";
  const std::string after = form.fbx6 ? "UserDataName: \"tag\"\n\t\t\t\tUserData: 40,41,42\n"
                                      : "UserDataName: \"tag\"\n\t\t\t\tUserData: *3 {\n\t\t\t\t\ta: 40,41,42\n";
  const size_t at = file.find(before);
  // Stops here if the layout differs, since replace would throw on npos.
  ASSERT_NE(at, std::string::npos) << file;
  file.replace(at, before.size(), after);
  // The temporary stream closes at the end of this statement, so the edited file is complete
  // before the import; binary mode keeps the line ends as they were read.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  scene->SetName("written");

  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  KFbxNode* keptNode = read->FindNode(KString("Kept"));
  ASSERT_TRUE(keptNode && keptNode->GetNodeAttribute());
  KFbxLayer* layer = static_cast<KFbxMesh*>(keptNode->GetNodeAttribute())->GetLayer(0);
  ASSERT_NE(layer, nullptr);
  auto* readData = static_cast<KFbxLayerElementUserData*>(layer->ElementAt(KFbxLayerElement::eUserData));
  ASSERT_NE(readData, nullptr);
  EXPECT_EQ(readData->GetId(), 7);
  EXPECT_STREQ(readData->GetName(), "extra");
  ASSERT_EQ(readData->GetColumnCount(), 3);
  EXPECT_STREQ(readData->GetColumnName(1), "weight");
  for (int c = 0; c < 3; ++c) {
    ASSERT_NE(readData->GetColumn(c), nullptr) << c;
    // "tag" has three values in the file but "flag" has two, so "tag" is cut to two rows and the
    // added 42 is gone.
    EXPECT_EQ(readData->GetColumn(c)->GetCount(), 2) << c;
  }
  // Row 1 was written with 40 + 1 = 41 and 0.5 + 1 = 1.5; the flag was true only for row 0.
  EXPECT_EQ(readData->GetInt(0, 1), 41);
  EXPECT_EQ(readData->GetDouble(1, 1), 1.5);
  EXPECT_TRUE(readData->GetBool(2, 0));
  EXPECT_FALSE(readData->GetBool(2, 1));

  KFbxNode* droppedNode = read->FindNode(KString("Dropped"));
  ASSERT_TRUE(droppedNode && droppedNode->GetNodeAttribute());
  KFbxLayer* droppedLayer = static_cast<KFbxMesh*>(droppedNode->GetNodeAttribute())->GetLayer(0);
  ASSERT_NE(droppedLayer, nullptr);
  // The integer column does not save the element: one text column is enough to leave it out whole.
  EXPECT_EQ(droppedLayer->ElementAt(KFbxLayerElement::eUserData), nullptr);
  EXPECT_NE(droppedLayer->ElementAt(KFbxLayerElement::eMaterial), nullptr);
}

// The last argument names each case after its form, so names must be unique and use only
// characters GoogleTest allows in test names.
INSTANTIATE_TEST_SUITE_P(
    Generations, KitFbxWriterUserDataTest,
    ::testing::Values(
        UserDataForm{"Fbx6100", true,
                     "UserDataType: \"Integer\"\n\t\t\t\tUserDataName: \"tag\"\n\t\t\t\tUserData: 40,41\n",
                     "UserDataType: \"KString\"\n\t\t\t\tUserDataName: \"label\"\n\t\t\t\tUserData: \n"},
        UserDataForm{
            "Fbx7200", false,
            "UserDataType: \"Integer\"\n\t\t\t\tUserDataName: \"tag\"\n\t\t\t\tUserData: *2 {\n\t\t\t\t\ta: 40,41\n",
            "UserDataType: \"KString\"\n\t\t\t\tUserDataName: \"label\"\n\t\t\t}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
