// Every reader of the kit on cut copies of a valid file of its format (FBX
// binary and ASCII, DXF, OBJ, COLLADA, 3DS), through the importer as a
// program reads them: each cut either fails with a message or is read with a
// warning that says the file was cut; none reads as a silent empty scene.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Two groups of two quads each.
const char* const kObjText =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "g wall\nf 1 2 3 4\nf 5 8 7 6\ng floor\nf 1 5 6 2\nf 2 6 7 3\n";

// Whether an OBJ file's last line, without its line end, still reads as a
// whole statement ("f 1 2 3" cut from "f 1 2 3 4", "g flo" from "g floor"):
// a reader cannot tell such a cut from a shorter file.
bool ObjLastLineIsWhole(const std::string& text) {
  const size_t end = text.find_last_of('\n');
  std::istringstream line(text.substr(end == std::string::npos ? 0 : end + 1));
  std::string keyword, item;
  if (!(line >> keyword)) return true;
  int items = 0;
  bool cutReference = false;
  while (line >> item) {
    ++items;
    cutReference = cutReference || item.back() == '/';
  }
  if (keyword == "v" || keyword == "vn") return items >= 3;
  if (keyword == "vt") return items >= 2;
  if (keyword == "f") return items >= 3 && !cutReference;
  return keyword == "g" || keyword == "o" || keyword == "s" || keyword == "usemtl" || keyword == "mtllib";
}

// Cuts of each file: at this many evenly spread sizes from 0 up.
constexpr int kCuts = 24;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountPolygons(KFbxNode* node) {
  int count = 0;
  if (auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute())) count += mesh->GetPolygonCount();
  for (int i = 0; i < node->GetChildCount(); ++i)
    count += CountPolygons(node->GetChild(i));
  return count;
}

class KitReadersTruncationTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kittruncation-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mManager = KFbxKitManager::Create();
    KFbxObjReaderInitialize();
    KFbxDxfReaderInitialize();
    KFbxDxfWriterInitialize();
    KFbx3dsReaderInitialize();
    KFbx3dsWriterInitialize();
    KFbxColladaReaderInitialize();
    KFbxColladaWriterInitialize();
    KFbxFbxReadersInitialize();
    KFbxFbxWritersInitialize();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  struct Result {
    bool ok = false;
    std::string error;
    std::string warnings;
    int polygons = 0;
  };

  Result Import(const fs::path& path) {
    Result result;
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    result.ok = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    result.error = importer->GetLastErrorText();
    KString warnings;
    importer->GetWarningText(warnings);
    result.warnings = warnings.Text();
    result.polygons = CountPolygons(scene->GetRootNode());
    importer->Delete();
    scene->Delete(true);
    return result;
  }

  // Writes the OBJ text's scene in the format of the writer of that
  // description or extension; the OBJ text itself without one.
  fs::path Export(const char* description, const char* name) {
    const fs::path source = mDir / "source.obj";
    std::ofstream(source, std::ios::binary) << kObjText;
    const fs::path path = mDir / name;
    if (!description) {
      fs::copy_file(source, path, fs::copy_options::overwrite_existing);
      return path;
    }
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    EXPECT_TRUE(importer->Initialize(source.c_str(), -1, mSettings) && importer->Import(scene));
    importer->Delete();
    KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
    int format = registry->FindWriterByDescription(description);
    if (format < 0) format = registry->FindWriterByExtension(description);
    EXPECT_GE(format, 0) << description;
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    EXPECT_TRUE(exporter->Initialize(path.c_str(), format) && exporter->Export(scene))
        << description << ": " << exporter->GetLastErrorText();
    exporter->Delete();
    scene->Delete(true);
    return path;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
};

TEST_F(KitReadersTruncationTest, CutFilesFailWithAMessageOrWarnOfTheCut) {
  const struct {
    const char* format;
    const char* writer;  // the writer's description or extension
    const char* file;
    // A cut of an OBJ file at a line end, or one that leaves its last line a
    // whole statement, is a valid shorter file: there a success without a
    // warning is right when it keeps faces.
    bool cutsAtLineEndsAreFiles;
  } rows[] = {
      {"FBX binary", "FBX binary (*.fbx)", "binary.fbx", false},
      {"FBX ASCII", "FBX ascii (*.fbx)", "ascii.fbx", false},
      {"DXF", "dxf", "drawing.dxf", false},
      {"OBJ", nullptr, "mesh.obj", true},
      {"COLLADA", "dae", "scene.dae", false},
      {"3DS", "3ds", "scene.3ds", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    const fs::path whole = Export(row.writer, row.file);
    const std::string bytes = ReadBytes(whole);
    ASSERT_GT(bytes.size(), size_t(kCuts));
    const Result full = Import(whole);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_GT(full.polygons, 0) << full.warnings;
    // Trailing blanks are no part of the content: a cut among them is none.
    size_t content = bytes.size();
    while (content > 0 && std::isspace(static_cast<unsigned char>(bytes[content - 1])))
      --content;
    for (int k = 0; k < kCuts; ++k) {
      const size_t size = content * size_t(k) / kCuts;
      SCOPED_TRACE("cut to " + std::to_string(size) + " of " + std::to_string(bytes.size()) + " bytes");
      const fs::path cut = mDir / (std::string("cut-") + row.file);
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
      const Result r = Import(cut);
      if (!r.ok) {
        EXPECT_FALSE(r.error.empty());
        continue;
      }
      const bool lineEnd = size == 0 || bytes[size - 1] == '\n';
      const std::string kept = bytes.substr(0, size);
      if (row.cutsAtLineEndsAreFiles && (lineEnd || ObjLastLineIsWhole(kept)) && r.polygons > 0) continue;
      EXPECT_FALSE(r.warnings.empty()) << "read in silence: " << r.polygons << " polygons";
    }
  }
}

// A path that names nothing, or a folder, says so whatever the format.
TEST_F(KitReadersTruncationTest, MissingFilesAndFoldersAreNamed) {
  for (const char* extension : {"fbx", "dxf", "obj", "dae", "3ds"}) {
    SCOPED_TRACE(extension);
    const fs::path missing = mDir / (std::string("none.") + extension);
    const fs::path folder = mDir / (std::string("folder.") + extension);
    fs::create_directories(folder);
    const struct {
      fs::path path;
      std::string message;
    } rows[] = {{missing, "\"" + missing.string() + "\" not found"},
                {folder, "\"" + folder.string() + "\" is a folder"}};
    for (const auto& row : rows) {
      const Result r = Import(row.path);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, row.message);
    }
  }
}

}  // namespace
