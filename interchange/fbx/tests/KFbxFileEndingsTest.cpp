// How the FBX readers tell a whole file from a cut one by its end, through
// the importer: a binary file is whole when it closes with its footer,
// whatever padding its writer put before the footer's version (other
// programs leave files 12 bytes past a multiple of 16); a text file is whole
// with its "Takes" section, or when it ends with its connections closed.
// Files of other programs (Blender, assimp, the assimp test models) read
// without a warning where those programs are installed; every cut still
// warns or fails.

#include "KitFbxWriterFixture.h"

#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kEnBlender = "/usr/bin/blender";
const char* const kEnTestModels = "/usr/share/assimp/models/FBX";

// The close of a binary footer: version, 120 zero bytes, the footer mark.
constexpr size_t kEnFooterClose = 140;

std::string EnRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void EnWrite(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int EnCountNodes(KFbxNode* node) {
  int count = 1;
  for (int i = 0; node && i < node->GetChildCount(); ++i)
    count += EnCountNodes(node->GetChild(i));
  return count;
}

struct EnResult {
  bool imported = false;
  std::string error;
  std::string warnings;
  int nodes = 0;
};

class KitFbxFileEndingsTest : public KitFbx7ReaderFixture {
protected:
  EnResult Import(const fs::path& path) {
    EnResult result;
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    result.imported = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    if (!result.imported) result.error = importer->GetError().GetLastErrorText();
    KString warnings;
    importer->GetWarningText(warnings);
    result.warnings = warnings.Text();
    result.nodes = EnCountNodes(scene->GetRootNode()) - 1;
    importer->Delete();
    return result;
  }

  // Whole: read, with the nodes expected (when given) and no warning.
  void ExpectWhole(const fs::path& path, int nodes = -1) {
    SCOPED_TRACE(path.string());
    const EnResult r = Import(path);
    ASSERT_TRUE(r.imported) << r.error;
    EXPECT_EQ(r.warnings, "");
    EXPECT_GT(r.nodes, 0);
    if (nodes >= 0) EXPECT_EQ(r.nodes, nodes);
  }

  // Cut: refused with a message, or read with the cut warning.
  void ExpectCutNoticed(const fs::path& path) {
    SCOPED_TRACE(path.string());
    const EnResult r = Import(path);
    if (r.imported)
      EXPECT_NE(r.warnings.find("cut short"), std::string::npos) << "read without a cut warning: " << r.warnings;
    else
      EXPECT_FALSE(r.error.empty());
  }

  bool Run(const std::string& command) {
    std::string output;
    const bool ok = kittool::RunTool(command, output);
    EXPECT_TRUE(ok) << command << "\n" << output;
    return ok;
  }

  // The tree scene in the kit's binary form (a footer 16-byte aligned).
  std::string WriteTreeBinary() {
    KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
    return EnRead(WriteWith(scene, "tree.fbx", KFbx7Writer::eBINARY, "FBX201200"));
  }
};

std::string EnQuote(const fs::path& path) { return "'" + path.string() + "'"; }

// The kit's own binary file with its footer re-laid as other writers lay
// it: the padding before the footer's version shortened or lengthened, so
// that the file ends at every remainder modulo 16 that the cases name. Each
// reads whole; the same file cut by one byte, or before its footer's close,
// warns; a footer of another version than the header's is no footer.
TEST_F(KitFbxFileEndingsTest, BinaryFooterIsKnownByItsContentWhateverThePadding) {
  const std::string bytes = WriteTreeBinary();
  ASSERT_GT(bytes.size(), 400u);
  ASSERT_EQ(bytes.size() % 16, 0u);
  const fs::path own = mDir / "own.fbx";
  EnWrite(own, bytes);
  const int nodes = Import(own).nodes;
  ExpectWhole(own, nodes);

  const std::string head = bytes.substr(0, bytes.size() - kEnFooterClose);
  const std::string close = bytes.substr(bytes.size() - kEnFooterClose);
  const struct Case {
    const char* what;
    long padding;  // bytes added before the footer's version (negative: taken away)
    size_t remainder;
  } cases[] = {
      {"version 16-byte aligned, as Blender writes", -4, 12},
      {"one byte more padding", 1, 1},
      {"seven bytes more padding", 7, 7},
      {"twelve bytes more padding", 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string relaid = c.padding < 0 ? head.substr(0, head.size() - size_t(-c.padding)) + close
                                             : head + std::string(size_t(c.padding), '\0') + close;
    ASSERT_EQ(relaid.size() % 16, c.remainder);
    const fs::path whole = mDir / "relaid.fbx";
    EnWrite(whole, relaid);
    ExpectWhole(whole, nodes);

    const fs::path cut = mDir / "relaid-cut.fbx";
    for (size_t length : {relaid.size() - 1, relaid.size() - kEnFooterClose}) {
      SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(relaid.size()));
      EnWrite(cut, relaid.substr(0, length));
      ExpectCutNoticed(cut);
    }
    std::string otherVersion = relaid;
    otherVersion[otherVersion.size() - kEnFooterClose] ^= 1;
    EnWrite(cut, otherVersion);
    ExpectCutNoticed(cut);
  }
}

// The kit's text file without its "Takes" section: whole when it ends with
// its connections closed (blanks after them are no matter); a cut that
// leaves no connections, connections left open, or text after their close
// (the comment that opens the takes) warns or fails.
TEST_F(KitFbxFileEndingsTest, TextFileEndingWithItsConnectionsIsWhole) {
  const std::string text = EnRead(fs::path(KIT_FBX_GOLDEN_DIR) / "tree7200.fbx");
  const size_t takes = text.find(";Takes section");
  const size_t connections = text.find("\nConnections:");
  ASSERT_NE(takes, std::string::npos);
  ASSERT_NE(connections, std::string::npos);
  const size_t closed = text.rfind("}\n", takes);
  ASSERT_GT(closed, connections);
  const int nodes = Import(fs::path(KIT_FBX_GOLDEN_DIR) / "tree7200.fbx").nodes;

  const fs::path path = mDir / "text.fbx";
  for (const char* after : {"\n", "", "\n\n\t \r\n"}) {
    EnWrite(path, text.substr(0, closed + 1) + after);
    ExpectWhole(path, nodes);
  }
  const struct Cut {
    const char* what;
    std::string bytes;
  } cuts[] = {
      {"inside the connections' last line", text.substr(0, closed - 3)},
      {"at a line end inside the connections", text.substr(0, text.rfind('\n', closed - 1) + 1)},
      {"before the connections", text.substr(0, connections + 1)},
      {"inside the comment before the takes", text.substr(0, takes + 7)},
      {"after the comment before the takes", text.substr(0, text.find("\nTakes:", takes) + 1)},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    EnWrite(path, c.bytes);
    ExpectCutNoticed(path);
  }
}

// Blender's binary export of its default cube.
TEST_F(KitFbxFileEndingsTest, BlenderBinaryReadsWithoutAWarning) {
  if (::access(kEnBlender, X_OK) != 0) GTEST_SKIP() << kEnBlender << " is not installed";
  const fs::path path = mDir / "cube.fbx";
  ASSERT_TRUE(Run(std::string(kEnBlender) +
                  " -b --factory-startup --python-expr "
                  "\"import bpy, sys; bpy.ops.export_scene.fbx(filepath=sys.argv[-1])\" -- " +
                  EnQuote(path)));
  ASSERT_TRUE(fs::exists(path));
  const std::string bytes = EnRead(path);
  EXPECT_NE(bytes.size() % 16, 0u) << "the footer padding differs from the kit's; this case shows nothing new";
  ExpectWhole(path);
  const fs::path cut = mDir / "cube-cut.fbx";
  EnWrite(cut, bytes.substr(0, bytes.size() - 1));
  ExpectCutNoticed(cut);
}

// assimp's text export ends with its connections, without takes.
TEST_F(KitFbxFileEndingsTest, AssimpTextReadsWithoutAWarning) {
  if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  const fs::path obj = mDir / "quad.obj", path = mDir / "quad.fbx";
  EnWrite(obj, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no Quad\nf 1 2 3 4\n");
  ASSERT_TRUE(Run(std::string(kittool::kAssimp) + " export " + EnQuote(obj) + " " + EnQuote(path) + " -ffbxa"));
  const std::string text = EnRead(path);
  ASSERT_EQ(text.find("Takes:"), std::string::npos) << "assimp now writes takes; this case shows nothing new";
  ExpectWhole(path);
  // Cut inside the connections, or before them.
  const size_t connections = text.find("\nConnections:");
  ASSERT_NE(connections, std::string::npos);
  for (size_t length : {text.size() - 3, connections + 1}) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    EnWrite(path, text.substr(0, length));
    ExpectCutNoticed(path);
  }
}

// The assimp test models of the versions the kit reads: binary files 12 past
// a multiple of 16, and text files that end with their connections.
TEST_F(KitFbxFileEndingsTest, TestModelsReadWithoutACutWarning) {
  const fs::path folder = kEnTestModels;
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is not installed (assimp-testmodels)";
  for (const char* name : {"phong_cube.fbx", "box.fbx", "global_settings.fbx", "embedded_ascii/box.FBX",
                           "maxPbrMaterial_metalRough.fbx", "maxPbrMaterial_specGloss.fbx"}) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) continue;
    ExpectWhole(path);
  }
}

}  // namespace
