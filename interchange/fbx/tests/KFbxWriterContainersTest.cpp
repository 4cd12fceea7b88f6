// "Container" objects in both writer generations: "Version" 100 and the
// property block, then with EMBEDDED (6.1: binary files only) one "Content"
// per file: the template file, then each file of the template's list.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/geometry/KFbxContainer.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"

#include <fstream>

namespace {

// One row of the parameter table. The test bodies branch on fbx6 to pick the writer, pass format
// to that writer as a plain int and compare the number of Content fields with contents, so format
// has to come from the enum of the writer that fbx6 selects.
struct ContainerForm {
  const char* name;
  bool fbx6;
  int format;
  bool embedding;
  // Files carried: the template and one listed file.
  size_t contents;
};

// GoogleTest finds this overload through argument-dependent lookup, so it must stay in the
// namespace of ContainerForm. Failure messages then show the form's name instead of its raw bytes.
void PrintTo(const ContainerForm& form, std::ostream* out) { *out << form.name; }

class KitFbxWriterContainersTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<ContainerForm> {};

// Writes a container with two real files on disk, then checks the result twice: as a text dump of
// the field tree for all forms, and by importing it again for the FBX 7 form that embeds.
TEST_P(KitFbxWriterContainersTest, ContainerCarriesItsTemplateFiles) {
  const ContainerForm& form = GetParam();
  const std::string main = (mDir / "rig.template").string();
  const std::string extra = (mDir / "base.template").string();
  // The two texts differ in length on purpose: this one has 12 bytes and the next 23, which is how
  // raw12 and raw23 tell the files apart in the dump. Changing either text means changing those
  // search strings too. Each temporary stream closes at the end of its statement, so the content
  // is on disk before the writer runs.
  std::ofstream(main) << "<templates/>";
  std::ofstream(extra) << "<templates></templates>";
  KFbxScene* scene = KFbxScene::Create(mManager, "containers");
  KFbxContainer* container = KFbxContainer::Create(scene, "Rig");
  ASSERT_NE(container->GetTemplate(), nullptr);
  const KString path(main.c_str());
  container->GetTemplate()->containerTemplatePath.SetValue(&path, eKFbxString);
  container->GetTemplate()->AddTemplatePath(extra.c_str());

  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  // Set explicitly for the plain form as well, so no case depends on the default of the option.
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", form.embedding));
  std::string file;
  if (form.fbx6) {
    file = Write6(scene, "containers.fbx", form.format, "", settings);
  } else {
    file = (mDir / "containers.fbx").string();
    KFbx7Writer writer(mManager, nullptr, form.format, 0);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(file.c_str()));
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    // The output has to be closed before the same path is opened for reading below.
    writer.CloseOutput();
  }
  std::string tree;
  {
    // Reads the raw fields without building a scene, so the checks see what the writer stored and
    // not what an importer makes of it. The block also ends the reader's life before the file is
    // imported.
    KFbxFieldFile in;
    in.SetArraysAllowed(true);
    KFbxFileHeaderRecord header;
    ASSERT_TRUE(in.Open(file.c_str(), &header));
    kitfbx6::Fbx6DumpScope(in, in.IsBinary(), "", tree);
    in.Close();
  }
  const std::string block = kitfbx6::DumpBlockOf(tree, "  Container: ");
  ASSERT_FALSE(block.empty()) << tree;
  EXPECT_NE(block.find("    Version: 100\n"), std::string::npos) << block;
  // The leading newline and the four spaces tie the match to fields directly inside the container;
  // a Content nested deeper has more spaces and is not counted.
  EXPECT_EQ(kitfbx6::CountOf(block, "\n    Content:"), form.contents) << block;
  // Ends the plain FBX 7 form and the ASCII 6.1 form, for which the absence of Content is the
  // whole expectation.
  if (form.contents == 0) return;
  // Each file once, in list order.
  const size_t first = block.find("    Content: raw12");
  const size_t second = block.find("    Content: raw23");
  ASSERT_NE(first, std::string::npos) << block;
  ASSERT_NE(second, std::string::npos) << block;
  EXPECT_LT(first, second);
  if (form.fbx6) return;
  // The FBX 7 reader extracts the template file again.
  std::string error;
  KFbxScene* read = kitfbx::ImportFile(mManager, file, error);
  ASSERT_NE(read, nullptr) << error;
  const KFbxClassHandle containerClass = KFbxContainer::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&containerClass), 1);
  // The cast relies on the class filter: index 0 is valid and of this class because the count
  // above was asserted to be 1.
  auto* back = static_cast<KFbxContainer*>(read->GetSrcObject(&containerClass, 0));
  ASSERT_NE(back->GetTemplate(), nullptr);
  const KString extracted = back->GetTemplate()->containerTemplatePath.GetString();
  EXPECT_FALSE(extracted.IsEmpty());
  // Compares the text and not the path, since the extracted file may lie somewhere other than the
  // one written at the start.
  EXPECT_EQ(kitfbx::ReadText(extracted.Text()), "<templates/>");
}

// A container without a template file still writes the template's field
// first, empty, so that the listed file stays in the field after it.
TEST_P(KitFbxWriterContainersTest, ContainerWithoutTemplateFileWritesAnEmptyFirstContent) {
  // The setup matches the test above except that containerTemplatePath is never set; only the
  // 23-byte file is added to the list.
  const ContainerForm& form = GetParam();
  const std::string extra = (mDir / "base.template").string();
  std::ofstream(extra) << "<templates></templates>";
  KFbxScene* scene = KFbxScene::Create(mManager, "containers");
  KFbxContainer* container = KFbxContainer::Create(scene, "Rig");
  ASSERT_NE(container->GetTemplate(), nullptr);
  container->GetTemplate()->AddTemplatePath(extra.c_str());
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", form.embedding));
  std::string file;
  if (form.fbx6) {
    file = Write6(scene, "containers.fbx", form.format, "", settings);
  } else {
    file = (mDir / "containers.fbx").string();
    KFbx7Writer writer(mManager, nullptr, form.format, 0);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(file.c_str()));
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    writer.CloseOutput();
  }
  std::string tree;
  {
    KFbxFieldFile in;
    in.SetArraysAllowed(true);
    KFbxFileHeaderRecord header;
    ASSERT_TRUE(in.Open(file.c_str(), &header));
    kitfbx6::Fbx6DumpScope(in, in.IsBinary(), "", tree);
    in.Close();
  }
  const std::string block = kitfbx6::DumpBlockOf(tree, "  Container: ");
  ASSERT_FALSE(block.empty()) << tree;
  // The same counts apply as with a template file: an embedding form still gives 2, here one empty
  // field plus the listed file.
  EXPECT_EQ(kitfbx6::CountOf(block, "\n    Content:"), form.contents) << block;
  if (form.contents == 0) return;
  // The newline right after the colon matches only a field without a value, so the raw23 field
  // cannot satisfy this search.
  const size_t empty = block.find("    Content:\n");
  const size_t listed = block.find("    Content: raw23");
  ASSERT_NE(empty, std::string::npos) << block;
  ASSERT_NE(listed, std::string::npos) << block;
  EXPECT_LT(empty, listed);
  if (form.fbx6) return;
  std::string error;
  KFbxScene* read = kitfbx::ImportFile(mManager, file, error);
  ASSERT_NE(read, nullptr) << error;
  const KFbxClassHandle containerClass = KFbxContainer::ClassId();
  EXPECT_EQ(read->GetSrcObjectCount(&containerClass), 1);
}

// The last row asks for embedding and still expects 0, because ASCII 6.1 output carries no files.
// The trailing lambda turns each name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbxWriterContainersTest,
                         ::testing::Values(ContainerForm{"Fbx7200BinaryEmbedded", false, KFbx7Writer::eBINARY, true, 2},
                                           ContainerForm{"Fbx7200BinaryPlain", false, KFbx7Writer::eBINARY, false, 0},
                                           ContainerForm{"Fbx6100BinaryEmbedded", true, KFbx6Writer::eBINARY, true, 2},
                                           ContainerForm{"Fbx6100AsciiEmbedded", true, KFbx6Writer::eASCII, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
