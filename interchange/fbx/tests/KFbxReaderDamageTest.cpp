// The FBX readers on damaged and cut files, through the importer: a damaged
// array is refused with a message naming it and where it lies, never read
// as empty; every cut of a valid file (binary 7, ASCII 7, 6 and 5800) either
// reads with a warning that the file may be cut short or fails with a
// message; a missing path and a folder say so; take channels of an unknown
// name are read past without keeping anything (the address twin checks that
// nothing leaks).

#include "KitFbxWriterFixture.h"

#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string DmRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DmWrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every mesh of the scene's node tree, with its polygon count.
void DmMeshes(KFbxNode* node, std::vector<std::pair<std::string, int>>& out) {
  if (!node) return;
  if (KFbxNodeAttribute* attribute = node->GetMesh())
    out.emplace_back(node->GetName(), static_cast<KFbxMesh*>(attribute)->GetPolygonCount());
  for (int i = 0; i < node->GetChildCount(); ++i)
    DmMeshes(node->GetChild(i), out);
}

struct DmResult {
  bool initialized = false;
  bool imported = false;
  std::string error;
  std::string warnings;
  int nodes = 0;
  std::vector<std::pair<std::string, int>> meshes;
  int major = 0, minor = 0, revision = 0;
};

int DmCountNodes(KFbxNode* node) {
  int count = 1;
  for (int i = 0; node && i < node->GetChildCount(); ++i)
    count += DmCountNodes(node->GetChild(i));
  return count;
}

class KitFbxReaderDamageTest : public KitFbx7ReaderFixture {
protected:
  void SetUp() override {
    KitFbx7ReaderFixture::SetUp();
    KFbxFbx6ReaderInitialize();
    KFbxLegacyReaderInitialize();
  }

  DmResult Import(const std::string& path) {
    DmResult result;
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    result.initialized = importer->Initialize(path.c_str(), -1, mSettings);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    if (result.initialized) result.imported = importer->Import(scene);
    if (!result.imported) result.error = importer->GetError().GetLastErrorText();
    importer->GetVersionNumbers(result.major, result.minor, result.revision);

    KString warnings;
    importer->GetWarningText(warnings);
    result.warnings = warnings.Text();
    result.nodes = DmCountNodes(scene->GetRootNode()) - 1;
    DmMeshes(scene->GetRootNode(), result.meshes);
    importer->Delete();
    return result;
  }

  // A binary FBX 7 file of one node with a 6 x 8 grid mesh: its 48 control
  // points are enough for the writer to compress "Vertices" (1,152 bytes),
  // its 140 polygon vertex indices are stored raw.
  std::string WriteGrid(int format = KFbx7Writer::eBINARY, const char* name = "grid.fbx") {
    KFbxScene* scene = KFbxScene::Create(mManager, "grid");
    KFbxMesh* mesh = KFbxMesh::Create(scene, "GridMesh");
    mesh->InitControlPoints(48);
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 6; ++i)
        mesh->SetControlPointAt(KFbxVector4(i, j, 0.5 * i * j, 1), j * 6 + i);
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 5; ++i) {
        mesh->BeginPolygon();
        for (int corner : {j * 6 + i, j * 6 + i + 1, (j + 1) * 6 + i + 1, (j + 1) * 6 + i})
          mesh->AddPolygon(corner);
        mesh->FinishPolygon();
      }
    KFbxNode* node = KFbxNode::Create(scene, "Grid");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    return WriteWith(scene, name, format, "FBX201200");
  }
};

// Where the array header of the binary record of that name starts (its type
// code); npos when the file has none.
size_t DmArrayHeader(const std::string& bytes, const char* name) {
  const std::string key = std::string(1, char(std::strlen(name))) + name;
  const size_t at = bytes.find(key);
  return at == std::string::npos ? at : at + key.size();
}

uint32_t DmU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void DmSetU32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST_F(KitFbxReaderDamageTest, DamagedArraysAreRefusedNamingTheArrayAndItsPlace) {
  const std::string path = WriteGrid();
  const std::string bytes = DmRead(path);
  const DmResult whole = Import(path);
  ASSERT_TRUE(whole.imported) << whole.error;
  ASSERT_EQ(whole.meshes.size(), 1u);
  EXPECT_EQ(whole.meshes[0].second, 35);

  const size_t vertices = DmArrayHeader(bytes, "Vertices");
  const size_t indices = DmArrayHeader(bytes, "PolygonVertexIndex");
  ASSERT_NE(vertices, std::string::npos);
  ASSERT_NE(indices, std::string::npos);
  ASSERT_EQ(bytes[vertices], 'd');
  ASSERT_EQ(DmU32(bytes, vertices + 5), 1u) << "the vertices are compressed";
  ASSERT_EQ(bytes[indices], 'i');
  ASSERT_EQ(DmU32(bytes, indices + 5), 0u) << "the indices are raw";

  struct Case {
    const char* what;
    const char* field;
    size_t at;      // the u32 changed
    int64_t delta;  // added to it
    const char* why;
  };
  const Case cases[] = {
      {"compressed length shorter", "Vertices", vertices + 9, -8, "compressed data"},
      {"compressed length past its record", "Vertices", vertices + 9, 1 << 24, "does not fit"},
      {"count above the compressed values", "Vertices", vertices + 1, 3, "compressed data"},
      {"raw count one less", "PolygonVertexIndex", indices + 1, -1, "does not hold"},
      {"raw count one more", "PolygonVertexIndex", indices + 1, 1, "does not hold"},
      {"unknown encoding", "PolygonVertexIndex", indices + 5, 7, "encoding 7"},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    DmSetU32(damaged, c.at, uint32_t(int64_t(DmU32(damaged, c.at)) + c.delta));
    const std::string copy = (mDir / "damaged.fbx").string();
    DmWrite(copy, damaged);
    const DmResult result = Import(copy);
    EXPECT_TRUE(result.initialized) << c.what << ": " << result.error;
    EXPECT_FALSE(result.imported) << c.what;
    EXPECT_NE(result.error.find(std::string("\"") + c.field + "\""), std::string::npos)
        << c.what << ": " << result.error;
    EXPECT_NE(result.error.find("at byte "), std::string::npos) << c.what << ": " << result.error;
    EXPECT_NE(result.error.find(c.why), std::string::npos) << c.what << ": " << result.error;
  }
}

TEST_F(KitFbxReaderDamageTest, DamagedTextArraysAreRefusedNamingTheArrayAndItsLine) {
  const std::string head =
      "; FBX 7.2.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
      "\tFBXVersion: 7200\n}\n"
      "Definitions:  {\n\tObjectType: \"Geometry\" {\n\t\tCount: 1\n\t}\n}\n"
      "Objects:  {\n\tGeometry: 5, \"Geometry::M\", \"Mesh\" {\n";
  const std::string tail = "\t}\n}\nTakes:  {\n\tCurrent: \"\"\n}\n";
  struct Case {
    const char* what;
    std::string body;
    const char* field;
    const char* why;
  };
  const Case cases[] = {
      {"fewer values than counted", "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0\n\t\t}\n", "Vertices",
       "holds 9 values where it announces 12"},
      {"more values than counted",
       "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0\n\t\t}\n\t\tPolygonVertexIndex: *2 {\n\t\t\ta: 0,1,-3\n\t\t}\n",
       "PolygonVertexIndex", "where it announces 2"},
      {"count that is no number", "\t\tVertices: *x9 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0\n\t\t}\n", "Vertices",
       "not a count"},
  };
  for (const Case& c : cases) {
    const std::string path = (mDir / "text.fbx").string();
    DmWrite(path, head + c.body + tail);
    const DmResult result = Import(path);
    EXPECT_FALSE(result.imported) << c.what;
    EXPECT_NE(result.error.find(std::string("\"") + c.field + "\" on line "), std::string::npos)
        << c.what << ": " << result.error;
    EXPECT_NE(result.error.find(c.why), std::string::npos) << c.what << ": " << result.error;
  }
}

// Every cut of a valid file: a failure with a message, or a success whose
// warnings say the file may be cut short (a text file that loses only its
// last line's end reads whole, without one). Cuts at 64 bytes and at 23
// places spread over the file, from its first bytes to its last.
TEST_F(KitFbxReaderDamageTest, CutFilesFailWithAMessageOrReadWithAWarning) {
  struct Case {
    const char* what;
    std::string path;
  };
  const std::string golden = KIT_FBX_GOLDEN_DIR;
  const Case cases[] = {
      {"binary 7200", WriteGrid()},
      {"ASCII 7200", golden + "/tree7200.fbx"},
      {"ASCII 6100", golden + "/fbx6/tree6100.fbx"},
      {"ASCII 5800", golden + "/legacy/road5800.fbx"},
  };
  for (const Case& c : cases) {
    const std::string bytes = DmRead(c.path);
    ASSERT_GT(bytes.size(), 200u) << c.what;
    const DmResult whole = Import(c.path);
    ASSERT_TRUE(whole.imported) << c.what << ": " << whole.error;
    EXPECT_EQ(whole.warnings.find("cut short"), std::string::npos) << c.what << ": " << whole.warnings;
    ASSERT_GT(whole.nodes, 0) << c.what;
    std::vector<size_t> cuts = {0, 1, 64};
    for (size_t i = 1; i < 24; ++i)
      cuts.push_back(bytes.size() * i / 24);
    cuts.push_back(bytes.size() - 1);
    const std::string cut = (mDir / "cut.fbx").string();
    for (size_t length : cuts) {
      DmWrite(cut, bytes.substr(0, length));
      const DmResult result = Import(cut);
      // Without a warning only when nothing was lost (the last line's end).
      if (result.imported) {
        if (result.warnings.find("cut short") == std::string::npos)
          EXPECT_TRUE(result.nodes == whole.nodes && result.meshes == whole.meshes && length + 1 >= bytes.size())
              << c.what << " cut at " << length << " of " << bytes.size() << " read without a warning (" << result.nodes
              << " nodes of " << whole.nodes << ")";
      } else {
        EXPECT_FALSE(result.error.empty()) << c.what << " cut at " << length << " failed without a message"
                                           << (result.initialized ? " (in the import)" : " (in the opening)");
      }
    }
  }
}

TEST_F(KitFbxReaderDamageTest, MissingPathAndFolderSaySo) {
  const std::string missing = (mDir / "missing.fbx").string();
  const std::string folder = (mDir / "x.fbx").string();
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path;
    const char* says;
  };
  for (const Case& c : {Case{missing, "\" not found"}, Case{folder, "\" is a folder"}}) {
    const DmResult result = Import(c.path);
    EXPECT_FALSE(result.initialized) << c.path;
    EXPECT_NE(result.error.find("\"" + c.path + c.says), std::string::npos) << result.error;
  }
}

}  // namespace

namespace {

// An ASCII file whose header extension states a version no file of the
// format has (negative, past the int range) or one far past 7.4 is refused
// with a message naming the stated version, not read as another layout.
TEST_F(KitFbxReaderDamageTest, AnAbsurdVersionInTheHeaderIsRefusedNamingIt) {
  const std::string bytes = DmRead(std::string(KIT_FBX_GOLDEN_DIR) + "/fbx6/tree6100.fbx");
  const size_t at = bytes.find("FBXVersion: 6100");
  ASSERT_NE(at, std::string::npos);
  const struct {
    const char* stated;
    const char* named;  // in the message
  } cases[] = {{"-1", "-1"}, {"99999999999", "99999999999"}, {"2147483647", "2147483647"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stated);
    std::string text = bytes;
    text.replace(at, std::strlen("FBXVersion: 6100"), std::string("FBXVersion: ") + c.stated);
    const std::string path = (mDir / "absurd.fbx").string();
    DmWrite(path, text);
    const DmResult result = Import(path);
    EXPECT_FALSE(result.imported && result.initialized) << result.error << " / " << result.warnings.substr(0, 200);
    EXPECT_NE(result.error.find(std::string("FBXVersion ") + c.named), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("Take file"), std::string::npos) << result.error;
  }
}

}  // namespace

namespace {

// A file that holds no FBX structure (no header line, no field; text before
// its first field; a web address for its first field) is refused with a
// reason, whatever its name says, as a binary file of another kind is; a
// headerless text of fields still reads.
TEST_F(KitFbxReaderDamageTest, TextWithoutFbxStructureIsRefusedWithAReason) {
  const char* const text = "Not an FBX file: it holds neither the FBX header line nor any field";
  const char* const prose =
      "Not an FBX file: it holds no FBX header line, and its first line is text, not a field (\"Name: values\")";
  const char* const address = "Not an FBX file: it holds no FBX header line, and its first field is a web address";
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {{"hello.txt", "hello", text},
               {"hello.ply", "hello\n", text},
               {"hello.mtl", "hello world\nnewmtl x\n", text},
               {"blank.fbx", "\n  \n\t\n", text},
               {"comments.fbx", "; only a comment\n; and another\n", text},
               {"binary.fbx", std::string("\x01\x02\0\x03 not a scene", 17), "Unknown file format"},
               {"url.txt", "Shopping list\nsee http://example.org\n", prose},
               {"ascii.ply",
                "ply\nformat ascii 1.0\ncomment made by http://example.org\nelement vertex 1\n"
                "property float x\nend_header\n0\n",
                prose},
               {"collada.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
                "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n<asset><contributor>"
                "<authoring_tool>Blender 3.4.1 commit date:2022-12-19, commit time:17:00</authoring_tool>"
                "</contributor></asset>\n</COLLADA>\n",
                prose},
               {"link.txt", "http://example.org/page\n", address},
               {"see.txt", "see http://example.org for the list\n", address},
               {"secure.txt", "; a note\n\nhttps://example.org\nmilk\n", address}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (mDir / c.name).string();
    DmWrite(path, c.bytes);
    const DmResult result = Import(path);
    EXPECT_FALSE(result.initialized && result.imported) << result.warnings;
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    EXPECT_EQ(result.nodes, 0);
  }
  // Fields without the header line: an old file, read as before, also with
  // a web address in a value, a comment before its first field or a field
  // of numbers first.
  for (const char* bytes : {"Model: \"Model::Box\" {\n}\n",
                            "; old file\nModel: \"Model::Box\" {\n\tComment: \"see http://example.org\"\n}\n",
                            "Version: 1.1\nModel: \"Model::Box\" {\n}\n"}) {
    SCOPED_TRACE(bytes);
    const std::string fields = (mDir / "fields.fbx").string();
    DmWrite(fields, bytes);
    const DmResult read = Import(fields);
    EXPECT_TRUE(read.initialized && read.imported) << read.error;
  }
}

// A UTF-8 byte order mark before a text file reads as the file it marks
// (the same version, nodes, polygons and warnings), whether the version is
// stated by the header line alone, by the header extension alone or by both.
TEST_F(KitFbxReaderDamageTest, TextFileAfterAByteOrderMarkReadsAsTheFileItself) {
  const std::string golden = KIT_FBX_GOLDEN_DIR;
  const struct {
    const char* name;
    std::string path;
    int major, minor;
  } cases[] = {{"ASCII 7200", WriteGrid(KFbx7Writer::eASCII, "grid-ascii.fbx"), 7, 2},
               {"ASCII 6100", golden + "/fbx6/tree6100.fbx", 6, 1},
               {"ASCII 5800", golden + "/legacy/road5800.fbx", 5, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = DmRead(c.path);
    ASSERT_EQ(whole.compare(0, 6, "; FBX "), 0);
    size_t comments = 0;
    while (comments < whole.size() && whole[comments] == ';')
      comments = whole.find('\n', comments) + 1;
    const size_t extension = whole.find("FBXHeaderExtension:");
    const size_t extensionEnd = whole.find("\n}\n", extension);
    ASSERT_NE(extensionEnd, std::string::npos);
    const struct {
      const char* name;
      std::string bytes;
    } forms[] = {{"whole", whole},
                 {"header line alone", whole.substr(0, extension) + whole.substr(extensionEnd + 3)},
                 {"header extension alone", whole.substr(comments)}};
    for (const auto& form : forms) {
      SCOPED_TRACE(form.name);
      const std::string plainPath = (mDir / "plain.fbx").string();
      DmWrite(plainPath, form.bytes);
      const DmResult plain = Import(plainPath);
      ASSERT_TRUE(plain.imported) << plain.error;
      EXPECT_EQ(plain.major, c.major);
      EXPECT_EQ(plain.minor, c.minor);
      EXPECT_GT(plain.nodes, 0);
      const std::string markedPath = (mDir / "marked.fbx").string();
      DmWrite(markedPath, "\xEF\xBB\xBF" + form.bytes);
      const DmResult marked = Import(markedPath);
      ASSERT_TRUE(marked.imported) << marked.error;
      EXPECT_EQ(marked.major, plain.major);
      EXPECT_EQ(marked.minor, plain.minor);
      EXPECT_EQ(marked.nodes, plain.nodes);
      EXPECT_EQ(marked.meshes, plain.meshes);
      EXPECT_EQ(marked.warnings, plain.warnings);
    }
  }
}

}  // namespace

namespace {

// Take channels in ASCII files of 5800 (legacy reader) and 6100: a
// "LayerChannel" or "Channel" field without a block is read past (the
// reader once selected the same field again from within it, without end),
// and layers nested deeper than any file the writers make are refused as
// damage naming the block, not read until the stack runs out.
TEST_F(KitFbxReaderDamageTest, TakeChannelsWithoutBlocksOrNestedPastAnyFileAreHandled) {
  // The take of one model's translation channel, holding channel.
  auto takes = [](const std::string& model, const std::string& channel) {
    return "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n\t\tLocalTime: 0,30790772000\n"
           "\t\tModel: \"Model::" +
           model + "\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n\t\t\tChannel: \"T\" {\n" + channel +
           "\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
  };
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += "LayerChannel: \"T\" {\n";
    text += "LayerID: 1\n";
    for (int i = 0; i < depth; ++i)
      text += "}\n";
    return text;
  };
  // 5800: a header and one model; 6100: the golden tree, whose takes are
  // empty, with these takes on its model A.
  const std::string legacy = "; FBX 5.8.0 project file\n"
                             "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 5800\n}\n"
                             "Model: \"Model::N\" {\n\tVersion: 194\n\tType: \"Null\"\n}\n";
  const std::string six = DmRead(std::string(KIT_FBX_GOLDEN_DIR) + "/fbx6/tree6100.fbx");
  const std::string noTakes = "Takes:  {\n\tCurrent: \"\"\n}\n";
  const size_t at = six.find(noTakes);
  ASSERT_NE(at, std::string::npos);
  const struct {
    const char* name;
    std::string channel;
    const char* refusal;  // empty: the file reads
  } cases[] = {{"blockless-layer", "LayerChannel: \"T\"\n", ""},
               {"blockless-channels", "Channel: \"X\"\nLayerChannel: \"T\"\nChannel: \"Y\"\n", ""},
               {"layers-40-deep", nested(40), ""},
               {"layers-400-deep", nested(400), "blocks nest too deep"}};
  for (const bool old : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(old ? "5800 " : "6100 ") + c.name);
      const std::string path = (mDir / (std::string(c.name) + ".fbx")).string();
      std::string text = six;
      text.replace(at, noTakes.size(), takes("A", c.channel));
      DmWrite(path, old ? legacy + takes("N", c.channel) : text);
      const DmResult result = Import(path);
      if (*c.refusal) {
        EXPECT_FALSE(result.initialized && result.imported) << result.warnings;
        EXPECT_NE(result.error.find(c.refusal), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("LayerChannel"), std::string::npos) << result.error;
      } else {
        EXPECT_TRUE(result.initialized && result.imported) << result.error;
        EXPECT_GE(result.nodes, 1);
      }
    }
  }
}

}  // namespace
