// User-data layer elements in both writer generations: "UserDataType" before
// "UserDataName" in every array block; 6.1 writes plain values and always
// writes "UserData" (empty for a type without values), 7.x writes typed
// arrays only for bool, int, float and double columns holding values.

#include "KFbx6WriterFixture.h"

#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"

namespace {

struct UserDataForm {
  const char* name;
  bool fbx6;
  // The block of the "tag" column and of the "label" (string) column.
  const char* tagBlock;
  const char* labelBlock;
};

void PrintTo(const UserDataForm& form, std::ostream* out) { *out << form.name; }

class KitFbxWriterUserDataTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<UserDataForm> {};

TEST_P(KitFbxWriterUserDataTest, ArraysWrittenInTheGenerationsForm) {
  const UserDataForm& form = GetParam();
  KFbxScene* scene = KFbxScene::Create(mManager, "data");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "CubeMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Cube", mesh);
  const KFbxDataType types[] = {KFbxGetBuiltInDataType(eDTInteger), KFbxGetBuiltInDataType(eDTKString)};
  const char* const names[] = {"tag", "label"};
  KFbxLayerElementUserData* data = KFbxLayerElementUserData::Create(mesh, "extra", 7, 2, types, names);
  ASSERT_NE(data, nullptr);
  data->SetMappingMode(KFbxLayerElement::eAllSame);
  data->SetReferenceMode(KFbxLayerElement::eDirect);
  data->ResizeColumns(2);
  for (int i = 0; i < 2; ++i) {
    const int32_t tag = 40 + i;
    data->GetColumn(0)->SetAt(i, &tag, 10);
  }
  mesh->GetLayer(0)->SetUserData(data);

  const std::string path = form.fbx6 ? Write6(scene, "data.fbx", KFbx6Writer::eASCII, "")
                                     : WriteWith(scene, "data.fbx", KFbx7Writer::eASCII, "");
  const std::string text = kitfbx::ReadText(path);
  const std::string element = kitfbx6::BlockOf(text, "LayerElementUserData: 0");
  EXPECT_TRUE(element.find("UserDataId: 7") != std::string::npos) << element;
  EXPECT_TRUE(element.find(form.tagBlock) != std::string::npos) << element;
  EXPECT_TRUE(element.find(form.labelBlock) != std::string::npos) << element;
  // The layer record lists the element.
  EXPECT_TRUE(kitfbx6::BlockOf(text, "\tLayer: 0 {").find("\"LayerElementUserData\"") != std::string::npos) << text;
}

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
