// The OBJ/MTL reader and writers of the downloaded model, and the compact
// mesh's GL-free editing and export. Cross-checks with Debian's assimp tools
// and test models where they are installed.
#include "framework/CdnPath.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgModelFileText.h"
#include "scenegraph/meshes/CsgObjModel.h"
#include "scenegraph/nodes/CdnMatrix44.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace zp;

namespace obj_model_test {

namespace fs = std::filesystem;

// Runs small OBJ and MTL files, written into a folder per test, through the model reader, the
// writers and the compact mesh built on them. Most tests follow one path: write text, load it,
// then look at groups, counts and materials, or save it and read the result back. The model's
// folder is set before loading wherever a material library matters, because the library is opened
// during the read. Setting `modified` makes a save write from memory instead of copying the
// source. The last tests pick triangles through a camera and read the installed assimp models.
const char* const kAssimpModels = "/usr/share/assimp/models/OBJ/";

// Gives each test an empty folder of its own and removes it afterwards, so tests can reuse short
// names such as m.mtl without meeting one another's files.
class ObjFiles : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running at the same time apart, and the test name keeps
    // tests within one process apart.
    dir = fs::temp_directory_path() / ("sg_obj_" + std::to_string(::getpid()) + "_" + info->name());
    // A run that was killed never reached TearDown, and its process id can come round again, so
    // leftovers are cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Creates parent folders, so a name like "lib/m.mtl" works, and replaces a file of the same
  // name. The stream is a temporary that closes at the end of its statement, so the text is on
  // disk before the path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
  // empty string, which makes a search for expected text fail.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts lines that begin with `start`. The blank in a prefix matters: "v " leaves out the "vt "
  // and "vn " lines.
  static int CountLines(const std::string& text, const std::string& start) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      n += line.rfind(start, 0) == 0;
    return n;
  }
  // The slash at the end is needed because the model puts file names straight after its folder:
  // "tex.png" becomes Folder() + "tex.png".
  std::string Folder() const { return dir.string() + "/"; }
  // An RGB PNG of w x h whose pixel (x, y) is (x, y, x ^ y) modulo 256.
  std::string WritePng(const std::string& name, int w, int h) {
    CdnImageT<CdnColor> image(w, h, 1);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<CdnColor*>(image.GetRow(y));
      // The values stand in the reverse of the RGB order because CdnColor is filled from blue to
      // red. The casts wrap large coordinates, so x = 300 is stored as 44.
      for (int x = 0; x < w; ++x)
        row[x] = {std::uint8_t(x ^ y), std::uint8_t(y), std::uint8_t(x)};
    }
    CdnPNGSaver saver;
    const std::string path = (dir / name).string();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so does not compile in a
    // function that returns a string.
    EXPECT_TRUE(saver.Save(&image, CdnString::FromUtf8(path)));
    return path;
  }
  fs::path dir;
};

// Takes the first triangleCount * 3 indices and ignores the rest, because a group's array may be
// longer than its count. The count must not exceed the array.
std::vector<std::int32_t> Triangles(const CsgObjGroup& g) {
  return {g.triangles.begin(), g.triangles.begin() + g.triangleCount * 3};
}

// The corners of a unit square, with texture coordinates equal to x and y. There are as many "vt"
// as "v" lines, so one number serves for both. Files count from 1 and the model from 0: "f 1 2 3"
// becomes {0, 1, 2}.
const char* const kTriangleVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// `face` holds numbers as the file has them, from 1; `triangles` holds the indices expected in the
// model, from 0.
struct FaceFormCase {
  const char* name;
  const char* face;
  std::vector<std::int32_t> triangles;
};

// Every corner form gives the same triangle; four corners are fanned.
TEST_F(ObjFiles, FaceCornerFormsAndFanning) {
  // The quad becomes two triangles that share its first corner: 1 2 3 4 gives 0 1 2 and 0 2 3. The
  // forms with a normal name "vn" lines that the file does not have, and the faces are still kept.
  const FaceFormCase cases[] = {
      {"plain", "f 1 2 3", {0, 1, 2}},
      {"vertex/texture", "f 1/1 2/2 3/3", {0, 1, 2}},
      {"vertex//normal", "f 1//1 2//2 3//3", {0, 1, 2}},
      {"vertex/texture/normal", "f 1/1/1 2/2/2 3/3/3", {0, 1, 2}},
      {"quad fanned", "f 1 2 3 4", {0, 1, 2, 0, 2, 3}},
      {"trailing comment", "f 1 2 3 # c", {0, 1, 2}},
  };
  for (const FaceFormCase& c : cases) {
    const std::string path = Write("face.obj", std::string(kTriangleVertices) + "usemtl m\n" + c.face + "\n");
    CsgObjModel model;
    ASSERT_TRUE(model.loadObj(path, false)) << c.name;
    ASSERT_EQ(model.groups.size(), 1u) << c.name;
    EXPECT_EQ(Triangles(*model.groups.front()), c.triangles) << c.name;
  }
}

// `triangles` and `skipped` count only where `result` is true; for refused files they are fillers.
struct RefusedCase {
  const char* name;
  const char* body;
  bool result;
  int triangles;
  int skipped;
};

// Outside input: bad indices are skipped, broken lines end the read; faces
// before the first "usemtl" are kept (in the default group).
TEST_F(ObjFiles, IndicesOutOfRangeAndFacesBeforeUsemtl) {
  // With four vertices, "f 1 2 5" is well formed but points past the end, so that one face is
  // skipped and the read goes on. A line that cannot be parsed ends the read with false.
  // 99999999999 does not fit 32 bits and falls in the second class, not the first.
  const RefusedCase cases[] = {
      {"index 0", "usemtl m\nf 0 1 2\nf 1 2 3\n", true, 1, 1},
      {"negative index", "usemtl m\nf -1 -2 -3\nf 1 2 3\n", true, 1, 1},
      {"past the count", "usemtl m\nf 1 2 5\nf 2 3 4\n", true, 1, 1},
      {"face before usemtl", "f 1 2 3\nusemtl m\nf 2 3 4\n", true, 2, 0},
      {"two corners", "usemtl m\nf 1 2\n", false, 0, 0},
      {"letters", "usemtl m\nf 1 a 3\n", false, 0, 0},
      {"bad vertex", "usemtl m\nv 1 2\n", false, 0, 0},
      {"mtllib without name", "mtllib\n", false, 0, 0},
      {"huge index", "usemtl m\nf 1 2 99999999999\n", false, 0, 0},
  };
  for (const RefusedCase& c : cases) {
    const std::string path = Write("bad.obj", std::string(kTriangleVertices) + c.body);
    CsgObjModel model;
    EXPECT_EQ(model.loadObj(path, false), c.result) << c.name;
    // After a refused read the counts are not part of the contract tested here.
    if (!c.result) continue;
    EXPECT_EQ(model.GetTotalTriangleCount(), c.triangles) << c.name;
    EXPECT_EQ(model.GetSkippedFaceCount(), c.skipped) << c.name;
  }
}

// A file that fails part way leaves a model whose every triangle lies in
// its group's array and names a vertex that was read, also when it is read
// into a model that held a mesh.
TEST_F(ObjFiles, AFailedReadLeavesTrianglesInsideTheirArrays) {
  // A good mesh to load first, so that a failing read also starts with filled arrays and counts
  // from an earlier file.
  const std::string earlier = Write("earlier.obj", std::string(kTriangleVertices) + "usemtl m\nf 1 2 3\n");
  // In the last case "f 1 3 5" comes while three vertices have been read, and the broken "v 1"
  // stops the read before a fifth arrives. Index 4 must therefore not be left in a triangle,
  // though the file has further "v" lines below.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"bad usemtl line, first pass", std::string(kTriangleVertices) + "usemtl m\nf 1 2 3\nf 1 3 4\nf 2 3 4\nux\n"},
      {"bad face after faces", std::string(kTriangleVertices) + "usemtl m\nf 1 2 3\nf 1 3 4\nf 1 x 2\n"},
      {"faces before a bad vertex", "v 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl m\nf 1 2 3\nf 1 3 5\nv 1\nv 0 1 0\nv 2 2 2\n"},
  };
  for (const auto& c : cases)
    for (const bool reload : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reload ? ", over a mesh" : ""));
      CsgObjModel model;
      if (reload) {
        ASSERT_TRUE(model.loadObj(earlier, false));
      }
      EXPECT_FALSE(model.loadObj(Write("bad.obj", c.body), false));
      for (const auto& g : model.groups) {
        // ASSERT, because the loop below indexes by triangleCount and would run past the array if
        // the count were too large.
        ASSERT_LE(std::size_t(g->triangleCount) * 3, g->triangles.size()) << g->name;
        for (int k = 0; k < g->triangleCount * 3; ++k) {
          EXPECT_GE(g->triangles[std::size_t(k)], 0);
          EXPECT_LT(g->triangles[std::size_t(k)], model.vertexCount);
        }
      }
      // Three floats per vertex: the count must be covered by the array, which may be longer.
      EXPECT_LE(std::size_t(model.vertexCount) * 3, model.vertices.size());
    }
}

// A plain copy of what a group holds, so that expected groups can be written as literals and
// compared as whole lists.
struct ExpectedGroup {
  std::string name;
  std::int32_t materialIndex;
  std::vector<std::int32_t> triangles;
};

// Keeps the model's own order, so comparing two lists also checks the order of the groups.
std::vector<ExpectedGroup> GroupsOf(const CsgObjModel& model) {
  std::vector<ExpectedGroup> out;
  for (const auto& g : model.groups)
    out.push_back({g->name, g->materialIndex, Triangles(*g)});
  return out;
}

// Needed for comparing vectors of groups. It has to live in the namespace of ExpectedGroup, where
// the lookup from inside the standard library finds it.
bool operator==(const ExpectedGroup& a, const ExpectedGroup& b) {
  return a.name == b.name && a.materialIndex == b.materialIndex && a.triangles == b.triangles;
}

// GoogleTest finds this through the argument's namespace and prints groups in readable form when a
// comparison fails; otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& out, const ExpectedGroup& g) {
  out << "{\"" << g.name << "\", " << g.materialIndex << ",";
  for (std::int32_t v : g.triangles)
    out << " " << v;
  return out << "}";
}

// `faces` is appended after the shared square, so its numbers run from 1 to 4.
struct DefaultGroupCase {
  const char* name;
  bool withLibrary;  // "mtllib" naming materials "a" and textured "t"
  const char* faces;
  std::vector<ExpectedGroup> groups;  // queue order
};

// The order fixes the indices the cases expect: "a" is material 0 and "t" is material 1.
const char* const kDefaultGroupMtl = "newmtl a\nKd 1 0 0\nnewmtl t\nmap_Kd t.png\n";
// Differs from 0, which is what a group with an unknown material name gets. Mixing them up would
// give faces without a material the look of material 0.
constexpr std::int32_t kNone = CsgObjGroup::kNoMaterial;

// Faces before the first "usemtl" belong to the default group: empty name,
// no material (so no texture, even where material 0 has one). Files with a
// "usemtl" before every face read as they always did.
const DefaultGroupCase kDefaultGroupCases[] = {
    {"no usemtl at all", false, "f 1 2 3\nf 1 3 4\n", {{"", kNone, {0, 1, 2, 0, 2, 3}}}},
    {"no usemtl, library with a textured first material", true, "o x\ng y\nf 1 2 3\n", {{"", kNone, {0, 1, 2}}}},
    {"faces before and after a usemtl",
     true,
     "f 1 2 3\nusemtl a\nf 2 3 4\nf 1 2 4\n",
     {{"a", 0, {1, 2, 3, 0, 1, 3}}, {"", kNone, {0, 1, 2}}}},
    {"usemtl before every face",
     true,
     "usemtl t\nf 1 2 3\nusemtl a\nf 1 3 4\n",
     {{"a", 0, {0, 2, 3}}, {"t", 1, {0, 1, 2}}}},
    {"unknown material name", true, "usemtl zzz\nf 1 2 3\n", {{"zzz", 0, {0, 1, 2}}}},
    {"unknown name, no library", false, "usemtl zzz\nf 1 2 3\n", {{"zzz", 0, {0, 1, 2}}}},
};

// Puts the "mtllib" line first, so the materials are known before a "usemtl" names them.
std::string DefaultGroupFile(const DefaultGroupCase& c) {
  return std::string(c.withLibrary ? "mtllib m.mtl\n" : "") + kTriangleVertices + c.faces;
}

TEST_F(ObjFiles, FacesBeforeTheFirstUsemtlGoToTheDefaultGroup) {
  Write("m.mtl", kDefaultGroupMtl);
  for (const DefaultGroupCase& c : kDefaultGroupCases) {
    CsgObjModel model;
    // Must come before loadObj, which looks up "m.mtl" in this folder while reading.
    model.folder = Folder();
    ASSERT_TRUE(model.loadObj(Write("d.obj", DefaultGroupFile(c)), false)) << c.name;
    EXPECT_EQ(GroupsOf(model), c.groups) << c.name;
    EXPECT_EQ(model.GetSkippedFaceCount(), 0) << c.name;
    for (const auto& g : model.groups)
      EXPECT_EQ(g->IsDefault(), g->name.empty()) << c.name;

    CsgObjModel counted;
    counted.folder = Folder();
    // The second argument asks for counting alone. That path has to split and skip faces just as
    // the full read does, or the totals would differ.
    ASSERT_TRUE(counted.loadObj(Write("d.obj", DefaultGroupFile(c)), true)) << c.name;
    EXPECT_EQ(counted.GetTotalTriangleCount(), model.GetTotalTriangleCount()) << c.name;
  }
}

// A loaded model written again (edited, so not copied) reads back with the
// same groups: the default group first and without "usemtl", a group
// without any material under its own name.
TEST_F(ObjFiles, DefaultGroupAndGroupsWithoutMaterialSurviveWriting) {
  Write("m.mtl", kDefaultGroupMtl);
  for (const DefaultGroupCase& c : kDefaultGroupCases) {
    if (std::string(c.name) == "unknown material name") continue;  // written as material 0's name
    CsgObjModel model;
    model.folder = Folder();
    ASSERT_TRUE(model.loadObj(Write("d.obj", DefaultGroupFile(c)), false)) << c.name;
    // Without this the unedited model would be saved as a copy of its source, and the comparison
    // would say nothing about the writer.
    model.modified = 1;
    const std::string written = (dir / "w.obj").string();
    ASSERT_TRUE(model.saveObj(written, nullptr)) << c.name;
    const std::string text = Read(written);
    // The default group has an empty name; written like the others it would leave a "usemtl" line
    // with nothing after it.
    EXPECT_EQ(text.find("usemtl \n"), std::string::npos) << c.name;
    CsgObjModel again;
    again.folder = Folder();
    ASSERT_TRUE(again.loadObj(written, false)) << c.name << "\n" << text;
    EXPECT_EQ(GroupsOf(again), c.groups) << c.name << "\n" << text;

    // The merged form keeps the same triangles per group (the vertices are
    // the kTriangleVertices ones, all distinct and used).
    const std::string merged = (dir / "m.obj").string();
    ASSERT_TRUE(model.saveObjMerged(merged, nullptr, true)) << c.name;
    CsgObjModel mergedBack;
    mergedBack.folder = Folder();
    ASSERT_TRUE(mergedBack.loadObj(merged, false)) << c.name << "\n" << Read(merged);
    // ASSERT, since the loop below uses one index for both lists. Only the default flag and the
    // counts are compared, because merging may number the vertices in another order.
    ASSERT_EQ(mergedBack.groups.size(), model.groups.size()) << c.name;
    for (std::size_t i = 0; i < model.groups.size(); ++i) {
      EXPECT_EQ(mergedBack.groups[i]->IsDefault(), model.groups[i]->IsDefault()) << c.name;
      EXPECT_EQ(mergedBack.groups[i]->triangleCount, model.groups[i]->triangleCount) << c.name;
    }
  }
}

TEST_F(ObjFiles, GroupsNewestFirstMaterialsByNameAndCountOnly) {
  // The "Kd" before the first "newmtl" belongs to no material and must not create one, so "a" is
  // still index 0 and "b" index 1.
  Write("m.mtl", "Kd 0.1 0.2 0.3\nnewmtl a\nKd 1 0 0\nNi 1.5\nnewmtl b\nKa 0 0 1\nmap_Kd tex.png\n");
  // "b" is named twice with "zzz" between. The second mention goes back to the existing group
  // instead of opening a third, and does not move it to the front.
  const std::string path = Write("g.obj", std::string("mtllib m.mtl\n") + kTriangleVertices +
                                              "usemtl b\nf 1 2 3\nusemtl zzz\nf 1 3 4\nusemtl b\nf 2 3 4\n");
  CsgObjModel model;
  model.folder = Folder();
  ASSERT_TRUE(model.loadObj(path, false));
  ASSERT_EQ(model.materialCount, 2);
  EXPECT_EQ(model.materials[0].name, "a");
  EXPECT_FLOAT_EQ(model.materials[0].diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(model.materials[0].shininess, 1.5f);  // any "N" keyword
  EXPECT_EQ(model.materials[1].texturePath, Folder() + "tex.png");
  EXPECT_TRUE(model.texturesPending);
  ASSERT_EQ(model.groups.size(), 2u);
  EXPECT_EQ(model.groups[0]->name, "zzz");
  EXPECT_EQ(model.groups[0]->materialIndex, 0);  // no such material
  EXPECT_EQ(model.groups[1]->name, "b");
  EXPECT_EQ(model.groups[1]->materialIndex, 1);
  // Faces from both "usemtl b" stretches, in file order: 1 2 3 and then 2 3 4.
  EXPECT_EQ(Triangles(*model.groups[1]), (std::vector<std::int32_t>{0, 1, 2, 1, 2, 3}));

  CsgObjModel counted;
  counted.folder = Folder();
  ASSERT_TRUE(counted.loadObj(path, true));
  EXPECT_EQ(counted.vertexCount, 4);
  EXPECT_EQ(counted.GetTotalTriangleCount(), 3);
  // Counting keeps the numbers but stores no coordinates, so there is no mesh to save and the next
  // call has to refuse.
  EXPECT_TRUE(counted.vertices.empty());
  EXPECT_FALSE(counted.saveObj((dir / "x.obj").string(), nullptr));
}

// Names from the files never leave the model's folder.
TEST_F(ObjFiles, LibraryAndTextureNamesStayInTheFolder) {
  // What counts is a path part that is exactly "..", not two dots inside a name: "a..b.png"
  // passes, "a/../../x" does not. Absolute paths, drive letters, backslash hosts and the empty
  // name are refused as well.
  const struct {
    const char* name;
    bool safe;
  } names[] = {
      {"tex.png", true},  {"sub/tex.png", true},  {"../tex.png", false}, {"a/../../x", false}, {"/etc/passwd", false},
      {"C:x.png", false}, {"\\\\host\\x", false}, {"..", false},         {"a..b.png", true},   {"", false}};
  for (const auto& n : names)
    EXPECT_EQ(IsSafeRelativeModelName(n.name), n.safe) << n.name;

  Write("inside/m.mtl", "newmtl a\nmap_Kd ../../outside.png\nnewmtl b\nmap_Ka /abs.png\n");
  // A valid library that really exists, so its absence from the model shows that the name was
  // refused and not that the file was missing.
  Write("outside.mtl", "newmtl evil\n");
  const std::string path = Write("inside/g.obj", "mtllib ../outside.mtl\nmtllib m.mtl\nv 0 0 0\n");
  CsgObjModel model;
  model.folder = Folder() + "inside/";
  // A refused library name does not fail the read; the next "mtllib" line is still followed.
  ASSERT_TRUE(model.loadObj(path, false));
  ASSERT_EQ(model.materialCount, 2);  // m.mtl, not outside.mtl
  EXPECT_TRUE(model.materials[0].texturePath.empty());
  EXPECT_TRUE(model.materials[1].texturePath.empty());
  // Both texture names were dropped, so there is nothing left to load.
  EXPECT_FALSE(model.texturesPending);
}

TEST_F(ObjFiles, MtlLinesBeforeNewmtlAreSkippedAndBrokenLinesFail) {
  // Three settings stand before the first "newmtl". "Ns 3" must not reach material "a", which ends
  // with 7, and its ambient stays at the default 0.2 in spite of "Ka 1 1 1".
  const std::string good = Write("a.mtl", "Ka 1 1 1\nmap_Kd x.png\nNs 3\nnewmtl a\nNs 7\n");
  CsgObjModel model;
  ASSERT_TRUE(model.loadMat(good));
  ASSERT_EQ(model.materialCount, 1);
  EXPECT_FLOAT_EQ(model.materials[0].shininess, 7.0f);
  EXPECT_FLOAT_EQ(model.materials[0].ambient[0], 0.2f);
  EXPECT_TRUE(model.materials[0].texturePath.empty());
  // In turn: no name, two of three colour values, no number, no file name. Each makes the whole
  // library fail.
  for (const char* broken : {"newmtl\n", "newmtl a\nKd 1 2\n", "newmtl a\nNs\n", "newmtl a\nmap_Kd\n"})
    EXPECT_FALSE(model.loadMat(Write("b.mtl", broken))) << broken;
}

TEST_F(ObjFiles, TextureCoordinateAndNormalCountsFitTheVertices) {
  // Three vertices with one "vt" and four "vn" lines. The texture coordinates are filled up with
  // zeros to three pairs, {0.5, 0.5, 0, 0, 0, 0}, and the fourth normal is dropped, so that one
  // vertex index fits all the arrays.
  const std::string path = Write("c.obj",
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                 "vn 1 0 0\nusemtl m\nf 1 2 3\n");
  CsgObjModel model;
  ASSERT_TRUE(model.loadObj(path, false));
  EXPECT_EQ(model.texCoordCount, 3);
  ASSERT_EQ(model.texCoords.size(), 6u);
  EXPECT_FLOAT_EQ(model.texCoords[0], 0.5f);
  EXPECT_FLOAT_EQ(model.texCoords[5], 0.0f);
  EXPECT_EQ(model.normalCount, 3);
  EXPECT_EQ(model.normals.size(), 9u);
}

// Numbers are read and written with a dot whatever the locale.
TEST_F(ObjFiles, NumbersInTheCLocale) {
  // German numbers use a comma, so a parser that follows the locale would stop at the dot and read
  // 0.5 as 0. setlocale returns null where this locale is not installed; the test then runs in the
  // current one.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::string path = Write("n.obj", "v 0.5 -1.25 3e2\nusemtl m\nf 1 1 1\n");
  CsgObjModel model;
  ASSERT_TRUE(model.loadObj(path, false));
  EXPECT_FLOAT_EQ(model.vertices[0], 0.5f);
  EXPECT_FLOAT_EQ(model.vertices[1], -1.25f);
  EXPECT_FLOAT_EQ(model.vertices[2], 300.0f);
  model.modified = 1;
  ASSERT_TRUE(model.saveObj((dir / "o.obj").string(), nullptr));
  // Ten digits after the dot and no exponent, even for a value that was read as 3e2.
  EXPECT_NE(Read((dir / "o.obj").string()).find("v 0.5000000000 -1.2500000000 300.0000000000\n"), std::string::npos);
  // The locale belongs to the whole process, so later tests would inherit it.
  if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST_F(ObjFiles, SaveObjCopiesAnUneditedModelAndTransformsOtherwise) {
  // The comment at the end helps to tell a copy from a rewrite, as the comparison below is byte
  // for byte.
  const std::string source = std::string(kTriangleVertices) + "usemtl m\nf 1 2 3\n# kept\n";
  const std::string path = Write("s.obj", source);
  CsgObjModel model;
  ASSERT_TRUE(model.loadObj(path, false));
  const std::string copy = (dir / "copy.obj").string();
  ASSERT_TRUE(model.saveObj(copy, nullptr));
  EXPECT_EQ(Read(copy), source);

  // saveObj takes the transpose of what Translation returns. Vertex 3 shows the effect: (1, 1, 0)
  // is written as (11, 1, 0).
  CdnMatrix44 shift = CdnMatrix44::Translation(10, 0, 0).Transposed();
  const std::string moved = (dir / "moved.obj").string();
  // A matrix forces writing although the model is not marked as modified, because a copy of the
  // source could not hold the moved vertices.
  ASSERT_TRUE(model.saveObj(moved, &shift));
  const std::string text = Read(moved);
  EXPECT_NE(text.find("v 11.0000000000 1.0000000000 0.0000000000\n"), std::string::npos);
  EXPECT_NE(text.find("f 1 2 3\n"), std::string::npos);
  // The model now names the file just written as its source, in place of s.obj.
  EXPECT_EQ(model.objSourcePath, moved);

  // A copy from a source that vanished fails instead of reporting success.
  CsgObjModel stale;
  stale.objSourcePath = (dir / "gone.obj").string();
  // The model has no edits, so saving means copying a file that is not there.
  EXPECT_FALSE(stale.saveObj((dir / "never.obj").string(), nullptr));
}

// A cube whose faces carry their own texture coordinates: 24 vertices, 8
// positions.
TEST_F(ObjFiles, SaveObjMergedMergesExactPositionsOnly) {
  std::string text = "mtllib c.mtl\n";
  // The bits of a corner number are its coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so
  // corner 5 is (1, 0, 1). Each face lists four of them, which makes every corner appear in three
  // faces.
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads)
    for (int k : q)
      text += "v " + std::to_string(k & 1) + " " + std::to_string((k >> 1) & 1) + " " + std::to_string(k >> 2) +
              "\nvt " + std::to_string(k & 1) + " " + std::to_string(k >> 2) + "\n";
  // Two positions one float step apart stay apart.
  text += "v 0.1 0 0\nv 0.10000001 0 0\nvt 0 0\nvt 0 0\n";
  text += "usemtl tex\n";
  for (int f = 0; f < 6; ++f)
    text += "f " + std::to_string(4 * f + 1) + " " + std::to_string(4 * f + 2) + " " + std::to_string(4 * f + 3) + " " +
            std::to_string(4 * f + 4) + "\n";
  // Vertices 25 and 26 are the two close positions and vertex 1 is cube corner 0, so this face
  // joins both new positions to one shared with the cube.
  text += "usemtl plain\nf 25 26 1\n";
  Write("c.mtl", "newmtl tex\nmap_Kd t.png\nnewmtl plain\n");
  CsgObjModel model;
  model.folder = Folder();
  ASSERT_TRUE(model.loadObj(Write("cube.obj", text), false));
  const std::string merged = (dir / "merged.obj").string();
  ASSERT_TRUE(model.saveObjMerged(merged, nullptr, true));
  const std::string out = Read(merged);
  // Eight cube corners and the two close positions. Texture coordinates are not merged, hence 24 +
  // 2 = 26, and six quads of two triangles plus the single face give 13.
  EXPECT_EQ(CountLines(out, "v "), 10);
  EXPECT_EQ(CountLines(out, "vt "), 26);
  EXPECT_EQ(CountLines(out, "f "), 13);
  EXPECT_EQ(CountLines(out, "g "), 2);
  // Textured groups first, with (position, texture) pairs that differ.
  EXPECT_LT(out.find("usemtl tex"), out.find("usemtl plain"));
  // The plain group is the newest, so its corners are numbered first.
  EXPECT_NE(out.find("f 3/1 4/2 5/3\n"), std::string::npos);
  // The second half of the first quad. The face "25 26 1" took positions 1 to 3, so cube corner 0
  // is position 3; corners 1, 3 and 2 follow as 4, 5 and 6. The number after the slash is still
  // the file's own.
  EXPECT_NE(out.find("f 3/1 5/3 6/4\n"), std::string::npos);
  // The group without a texture is written with bare position numbers.
  EXPECT_NE(out.find("f 1 2 3\n"), std::string::npos);
}

TEST_F(ObjFiles, SaveMatWritesMaterialsAndCopiesTextures) {
  WritePng("t.png", 8, 4);
  Write("m.mtl", "newmtl tex\nKd 0.5 0.25 1\nmap_Kd t.png\nnewmtl plain\nKs 1 1 1\n");
  CsgObjModel model;
  model.folder = Folder();
  ASSERT_TRUE(model.loadObj(Write("o.obj", "mtllib m.mtl\nv 0 0 0\n"), false));
  model.modified = 1;
  fs::create_directories(dir / "out");
  // The prefix goes before the texture's file name, both in the MTL text and on disk, while the
  // material keeps its name.
  model.SetNamePrefix("p_");
  ASSERT_TRUE(model.saveMat((dir / "out" / "m.mtl").string(), true, true, 0));
  const std::string text = Read((dir / "out" / "m.mtl").string());
  // "Ka" was not in the source library; the default 0.2 is written out.
  EXPECT_NE(text.find("newmtl tex\nKa 0.200000 0.200000 0.200000\nKd 0.500000 0.250000 1.000000\n"), std::string::npos);
  EXPECT_NE(text.find("map_Kd p_t.png\n"), std::string::npos);
  EXPECT_EQ(CountLines(text, "map_Kd"), 1);
  // The bytes match, so the texture was copied and not encoded again.
  EXPECT_EQ(Read((dir / "out" / "p_t.png").string()), Read((dir / "t.png").string()));

  // A texture that cannot be copied makes the save fail.
  fs::remove(dir / "t.png");
  EXPECT_FALSE(model.saveMat((dir / "out" / "m2.mtl").string(), true, true, 0));
}

// A `limit` of 0 means no limit, and the image keeps its size.
struct TexSizeCase {
  int w, h, limit, expectedW, expectedH;
};

TEST_F(ObjFiles, LoadTexLimitsTheLongerSide) {
  // The longer side becomes 128 and the other follows: 384 * 128 / 512 = 96. For 600 x 1 the short
  // side would be 1 * 128 / 600, about 0.2, and is raised to 1.
  const TexSizeCase cases[] = {{512, 384, 128, 128, 96},
                               {384, 512, 128, 96, 128},
                               {128, 128, 128, 128, 128},
                               {100, 30, 0, 100, 30},
                               // A strip thinner than the ratio keeps one pixel across instead of none.
                               {600, 1, 128, 128, 1},
                               {3, 600, 128, 1, 128}};
  for (const TexSizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " limit " + std::to_string(c.limit));
    CsgObjMaterial m;
    m.texturePath = WritePng("t.png", c.w, c.h);
    ASSERT_TRUE(m.loadTex(c.limit));
    ASSERT_NE(m.textureImage, nullptr);
    EXPECT_EQ(m.textureImage->GetWidth(), c.expectedW);
    EXPECT_EQ(m.textureImage->GetHeight(), c.expectedH);
    // The limit used is remembered, not the size that came out: 128 for the 128 x 96 image too,
    // and 0 for an unlimited load.
    EXPECT_EQ(m.loadedTextureSize, c.limit);
    // The sized copy of the texture is a JPEG of the same size.
    if (c.limit == 0) continue;
    CsgObjMaterial saved;
    const std::string copy = (dir / "sized.jpg").string();
    // Removes the copy of the round before, which could otherwise pass for this one if saveTex
    // wrote nothing.
    fs::remove(copy);
    saved.texturePath = m.texturePath;
    ASSERT_TRUE(saved.saveTex(copy, c.limit));
    saved.texturePath = copy;
    // Loaded without a limit, so the size measured is that of the file and not of a second
    // scaling.
    ASSERT_TRUE(saved.loadTex(0));
    ASSERT_NE(saved.textureImage, nullptr);
    EXPECT_EQ(saved.textureImage->GetWidth(), c.expectedW);
    EXPECT_EQ(saved.textureImage->GetHeight(), c.expectedH);
  }
  CsgObjMaterial missing;
  missing.texturePath = (dir / "none.png").string();
  // A missing source has to be reported by both calls: when loading with a limit and when saving
  // without one.
  EXPECT_FALSE(missing.loadTex(64));
  EXPECT_FALSE(missing.saveTex((dir / "copy.png").string(), 0));
}

// Deleting selected triangles keeps what every remaining triangle shows and
// drops the vertices nobody uses.
TEST_F(ObjFiles, DeleteSelectedTrianglesAndCompact) {
  CsgCompactMesh mesh;
  ASSERT_TRUE(mesh.model.loadObj(
      Write("d.obj", std::string(kTriangleVertices) + "v 5 5 5\nvt 0.5 0.5\nusemtl m\nf 1 2 3\nf 1 3 4\nf 3 4 5\n"),
      false));
  CsgObjGroup& g = *mesh.model.groups.front();
  // Collects the three positions and then the three texture coordinates of triangle t, 15 floats
  // in all. It compares values rather than indices, because deleting renumbers the vertices.
  auto positionsOf = [&](int t) {
    std::vector<float> p;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        p.push_back(mesh.model.vertices[std::size_t(g.triangles[std::size_t(t) * 3 + k]) * 3 + c]);
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 2; ++c)
        p.push_back(mesh.model.texCoords[std::size_t(g.triangles[std::size_t(t) * 3 + k]) * 2 + c]);
    return p;
  };
  const std::vector<float> kept = positionsOf(1);
  // Entries are triangle numbers within the group, from 0, so this selects the first and the last
  // of three.
  g.selection = {0, 2};
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 2);
  ASSERT_TRUE(mesh.DeleteSelectedTriangles());
  EXPECT_EQ(mesh.GetTriangleCount(), 1);
  // The triangle that stays used vertices 0, 2 and 3; vertices 1 and 4 have no user left and go.
  EXPECT_EQ(mesh.model.vertexCount, 3);
  EXPECT_EQ(mesh.model.texCoordCount, 3);
  EXPECT_EQ(mesh.model.normalCount, 0);  // there were none
  EXPECT_TRUE(mesh.model.normals.empty());
  // The former triangle 1 has moved up to number 0 and must still show the same corners.
  EXPECT_EQ(positionsOf(0), kept);
  EXPECT_TRUE(mesh.model.modified);
  // The deletion also emptied the selection, so a second call finds nothing to do and returns
  // false. A selection left behind would name triangles that no longer exist.
  EXPECT_FALSE(mesh.DeleteSelectedTriangles());
}

// The export writes everything beside the OBJ under prefixed names.
TEST_F(ObjFiles, ExportToAPathWithBlanks) {
  WritePng("wood.png", 16, 8);
  Write("m.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl bare\n");
  CsgCompactMesh mesh;
  mesh.model.folder = Folder();
  // Groups are kept newest first, so "bare" is at the front and "wood" at the back.
  ASSERT_TRUE(mesh.model.loadObj(Write("src.obj", std::string("mtllib m.mtl\n") + kTriangleVertices +
                                                      "usemtl wood\nf 1 2 3\nf 1 3 4\nusemtl bare\nf 1 2 4\n"),
                                 false));
  mesh.model.groups.back()->selection = {0};  // one of "wood"
  ASSERT_TRUE(mesh.DeleteSelectedTriangles());
  // All source vertices have z = 0, so a written z of 2 shows that the mesh's transform was
  // applied to the export.
  mesh.GetTransform().SetTranslation({0, 0, 2});
  fs::create_directories(dir / "out dir");
  const std::string target = (dir / "out dir" / "my model.obj").string();
  ASSERT_TRUE(mesh.ExportObj(CdnString::FromUtf8(target), true, true));
  const std::string obj = Read(target);
  // The title "my model" becomes the prefix "my_model_": the blank turns into an underscore in the
  // names the files refer to, while the OBJ itself keeps the name it was given.
  EXPECT_NE(obj.find("mtllib my_model_m.mtl\n"), std::string::npos);
  EXPECT_NE(obj.find(" 2.0000000000\n"), std::string::npos);
  const std::string mtl = Read((dir / "out dir" / "my_model_m.mtl").string());
  EXPECT_NE(mtl.find("map_Kd my_model_wood.png\n"), std::string::npos);
  EXPECT_EQ(Read((dir / "out dir" / "my_model_wood.png").string()), Read((dir / "wood.png").string()));
  // The prefix is set just for the length of an export; left in place it would carry over into
  // later saves of this model.
  EXPECT_TRUE(mesh.model.namePrefix.empty());

  // assimp serves as a second reader. The checks above have already run, so the skip leaves out
  // just this comparison.
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp-utils not installed";
  const std::string report = (dir / "info.txt").string();
  // The quotes are needed because the target path contains blanks, which the shell would split.
  ASSERT_EQ(std::system(("assimp info '" + target + "' > '" + report + "' 2>&1").c_str()), 0);
  std::smatch m;
  const std::string info = Read(report);
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Faces:\\s+(\\d+)")));
  // Three triangles were read and one of "wood" was deleted.
  EXPECT_EQ(std::stoi(m[1]), 2);
  EXPECT_NE(info.find("my_model_wood.png"), std::string::npos) << info;
}

// A material library in a folder below the model's is written beside the
// exported OBJ, as its textures are.
TEST_F(ObjFiles, ExportWritesALibraryFromASubfolderBesideTheObj) {
  WritePng("wood.png", 16, 8);
  // The library is in lib, yet its texture name is looked up from the model's folder: wood.png
  // lies beside src.obj and not in lib.
  Write("lib/m.mtl", "newmtl wood\nmap_Kd wood.png\n");
  CsgCompactMesh mesh;
  mesh.model.folder = Folder();
  ASSERT_TRUE(mesh.model.loadObj(
      Write("src.obj", std::string("mtllib lib/m.mtl\n") + kTriangleVertices + "usemtl wood\nf 1 2 3\n"), false));
  ASSERT_EQ(mesh.model.materialCount, 1);
  fs::create_directories(dir / "out");
  // Both exporters must choose the same names. They write into the same folder under the same
  // title, so the second round replaces the files of the first.
  for (const bool merged : {false, true}) {
    const std::string target = (dir / "out" / "x.obj").string();
    ASSERT_TRUE(merged ? mesh.ExportObjMerged(CdnString::FromUtf8(target), true, true, false)
                       : mesh.ExportObj(CdnString::FromUtf8(target), true, true))
        << merged;
    // The "lib/" part is gone from the reference as well; kept, it would point to a folder that
    // the export does not create.
    EXPECT_NE(Read(target).find("mtllib x_m.mtl\n"), std::string::npos) << merged;
    EXPECT_NE(Read((dir / "out" / "x_m.mtl").string()).find("map_Kd x_wood.png\n"), std::string::npos) << merged;
    EXPECT_EQ(Read((dir / "out" / "x_wood.png").string()), Read((dir / "wood.png").string())) << merged;
  }
}

// A model read back from files its export named (as a mesh package holds
// them) and exported again under the same title keeps their names: the
// prefix is not added twice.
TEST_F(ObjFiles, ExportingAnExportedModelAgainKeepsItsNames) {
  WritePng("wood.png", 16, 8);
  Write("m.mtl", "newmtl wood\nmap_Kd wood.png\n");
  CsgCompactMesh first;
  first.model.folder = Folder();
  ASSERT_TRUE(first.model.loadObj(
      Write("src.obj", std::string("mtllib m.mtl\n") + kTriangleVertices + "usemtl wood\nf 1 2 3\nf 1 3 4\n"), false));
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  // Adds the prefix for the first time: m.mtl becomes tex_m.mtl and wood.png becomes tex_wood.png.
  ASSERT_TRUE(first.ExportObj(CdnString::FromUtf8((dir / "one" / "tex.obj").string()), true, true));
  CsgCompactMesh again;
  again.model.folder = (dir / "one").string() + "/";
  ASSERT_TRUE(again.model.loadObj((dir / "one" / "tex.obj").string(), false));
  ASSERT_TRUE(again.ExportObj(CdnString::FromUtf8((dir / "two" / "tex.obj").string()), true, true));
  std::vector<std::string> one, two;
  for (const auto& entry : fs::directory_iterator(dir / "one"))
    one.push_back(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(dir / "two"))
    two.push_back(entry.path().filename().string());
  // directory_iterator gives no particular order, so both lists are sorted before they are
  // compared.
  std::sort(one.begin(), one.end());
  std::sort(two.begin(), two.end());
  EXPECT_EQ(one, (std::vector<std::string>{"tex.obj", "tex_m.mtl", "tex_wood.png"}));
  // Prefixing again would have given names like tex_tex_m.mtl here.
  EXPECT_EQ(two, one);
  EXPECT_NE(Read((dir / "two" / "tex.obj").string()).find("mtllib tex_m.mtl\n"), std::string::npos);
  EXPECT_NE(Read((dir / "two" / "tex_m.mtl").string()).find("map_Kd tex_wood.png\n"), std::string::npos);
}

// Textures of the same file name in different folders are written under
// names of their own; one texture shared by two materials is written once.
TEST_F(ObjFiles, TexturesOfOneNameInTwoFoldersKeepTheirOwnFiles) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  WritePng("a/wood.png", 16, 8);
  WritePng("b/wood.png", 8, 16);
  // Already holds the name that numbering a second wood.png would try first, so the exporter must
  // also look at the names of later materials.
  WritePng("wood_2.png", 4, 4);
  Write("m.mtl",
        "newmtl first\nmap_Kd a/wood.png\nnewmtl second\nmap_Kd b/wood.png\n"
        "newmtl third\nmap_Kd wood_2.png\nnewmtl again\nmap_Kd a/wood.png\n");
  CsgCompactMesh mesh;
  mesh.model.folder = Folder();
  // Each material gets a face of its own, so all four are in use when the mesh is exported.
  ASSERT_TRUE(mesh.model.loadObj(Write("src.obj", std::string("mtllib m.mtl\n") + kTriangleVertices +
                                                      "usemtl first\nf 1 2 3\nusemtl second\nf 1 3 4\n"
                                                      "usemtl third\nf 2 3 4\nusemtl again\nf 1 2 4\n"),
                                 false));
  fs::create_directories(dir / "out");
  ASSERT_TRUE(mesh.ExportObj(CdnString::FromUtf8((dir / "out" / "x.obj").string()), true, true));
  const std::string mtl = Read((dir / "out" / "x_m.mtl").string());
  EXPECT_NE(mtl.find("newmtl first\n"), std::string::npos);
  std::vector<std::string> maps;
  std::istringstream lines(mtl);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("map_Kd ", 0) == 0) maps.push_back(line.substr(7));
  // In material order: a/wood.png takes the plain name, b/wood.png finds it taken and _2 reserved
  // and so gets _3, wood_2.png keeps its own name, and the fourth material shares the first one's
  // file.
  EXPECT_EQ(maps, (std::vector<std::string>{"x_wood.png", "x_wood_3.png", "x_wood_2.png", "x_wood.png"}));
  EXPECT_EQ(Read((dir / "out" / "x_wood.png").string()), Read((dir / "a" / "wood.png").string()));
  EXPECT_EQ(Read((dir / "out" / "x_wood_3.png").string()), Read((dir / "b" / "wood.png").string()));
  EXPECT_EQ(Read((dir / "out" / "x_wood_2.png").string()), Read((dir / "wood_2.png").string()));

  // Read back, every material shows its own image.
  CsgObjModel back;
  back.folder = (dir / "out").string() + "/";
  ASSERT_TRUE(back.loadObj((dir / "out" / "x.obj").string(), false));
  ASSERT_EQ(back.materialCount, 4);
  // The images were made with different widths, 16, 8 and 4, so the width alone tells which file a
  // material got.
  const int widths[] = {16, 8, 4, 16};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(back.materials[std::size_t(i)].loadTex(0)) << i;
    EXPECT_EQ(back.materials[std::size_t(i)].textureImage->GetWidth(), widths[i]) << i;
  }
}

// A texture file that cannot be read leaves its material untextured, when
// the model is read the first time and when it is read again into the same
// node; the other textures load either way.
TEST_F(ObjFiles, ADamagedTextureLeavesTheOtherTexturesLoadedOnEveryRead) {
  WritePng("good.png", 8, 8);
  // The file exists and starts like a PNG but holds no image, so the failure comes while decoding
  // and not while opening.
  Write("broken.png", "\x89PNG\r\n\x1a\n not a picture");
  Write("m.mtl", "newmtl good\nmap_Kd good.png\nnewmtl broken\nmap_Kd broken.png\n");
  const std::string obj = Write(
      "m.obj", std::string("mtllib m.mtl\n") + kTriangleVertices + "usemtl good\nf 1 2 3\nusemtl broken\nf 1 3 4\n");
  CsgCompactMesh mesh;
  mesh.model.folder = Folder();
  // The second round reads into the same mesh, where textures and their state from the first round
  // are still present.
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE("read " + std::to_string(read + 1));
    ASSERT_TRUE(mesh.model.loadObj(obj, false));
    // One damaged image does not make the call fail.
    EXPECT_TRUE(mesh.LoadTextures());
    const auto& textures = mesh.GetTextures();
    ASSERT_EQ(textures.size(), 2u);
    ASSERT_NE(textures.at(0), nullptr);
    EXPECT_NE(textures.at(0)->GetImage(), nullptr);
    ASSERT_NE(textures.at(1), nullptr);
    // The broken material still has an entry, with no image in it, so the number of entries
    // matches the number of materials.
    EXPECT_EQ(textures.at(1)->GetImage(), nullptr);
  }
}

// Two groups whose triangles overlap on screen: a click takes the nearest
// triangle of each group; rectangles replace, add and remove.
TEST(CompactMeshSelection, ClickAndRectangle) {
  // Placed on the z axis at 5, so triangles with a larger z are nearer to it.
  CsgCamera camera;
  camera.GetTransform().SetTranslation({0, 0, 5});
  CsgDrawContext ctx(&camera);
  // Makes (50, 50) the middle of the view, where all three triangles overlap.
  ctx.SetViewportSize(100, 100);
  CsgCompactMesh mesh;
  // Three triangles round the view axis at z = 0, 1 and 0.5.
  mesh.model.vertices = {-1, -1, 0, 1, -1, 0,  0,    1, 0,  -1,   -1, 1, 1,   -1,
                         1,  0,  1, 1, -1, -1, 0.5f, 1, -1, 0.5f, 0,  1, 0.5f};
  mesh.model.vertexCount = 9;
  CsgObjGroup* far = mesh.model.FindOrAddGroup("far");
  far->triangles = {0, 1, 2};
  far->triangleCount = 1;
  CsgObjGroup* near = mesh.model.FindOrAddGroup("near");
  // The nearer triangle, at z = 1, is listed second, so picking the first hit would choose number
  // 0 and fail.
  near->triangles = {6, 7, 8, 3, 4, 5};
  near->triangleCount = 2;
  // A rectangle without width or height acts as a click. The flags after it are add and remove;
  // with both false the new hits replace the selection.
  mesh.SelectInRect(&ctx, {50, 50, 50, 50}, false, false);
  EXPECT_EQ(far->selection, (std::set<std::int32_t>{0}));
  EXPECT_EQ(near->selection, (std::set<std::int32_t>{1}));  // z = 1 is nearer
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 2);

  // A rectangle round everything selects every triangle; one away from the
  // model removes nothing, and replaces with nothing.
  mesh.SelectInRect(&ctx, {0, 100, 100, 0}, false, false);
  // One triangle from "far" and two from "near": a rectangle takes all it covers and not just the
  // nearest of each group.
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 3);
  mesh.SelectInRect(&ctx, {90, 100, 100, 90}, false, true);
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 3);
  mesh.SelectInRect(&ctx, {90, 100, 100, 90}, false, false);
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 0);
  mesh.SelectInRect(&ctx, {50, 50, 50, 50}, true, false);
  // The click had added two triangles and the rectangle covers all three. Selections are sets, so
  // those already in are not counted twice.
  mesh.SelectInRect(&ctx, {0, 100, 100, 0}, true, false);
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 3);
  // A polygon round the lower left corner's region only.
  mesh.SelectInPolygon(&ctx, {{0, 0}, {45, 0}, {45, 45}, {0, 45}}, false, false);
  EXPECT_EQ(mesh.GetSelectedTriangleCount(), 3);  // every triangle has its (-1, -1) corner there
  CdnBox3D box;
  mesh.GetSelectionBoundingBox(box);
  // The selected triangles lie at z = 0, 0.5 and 1, so the box is 1 deep.
  EXPECT_NEAR(box.GetSize().z, 1.0, 1e-6);
}

// `triangles` counts faces after splitting into triangles, which is how a cube of six quads comes
// to 12.
struct AssimpModelCase {
  const char* file;
  int triangles;
  int skippedFaces;  // bad indices
};

// Debian's test models read cleanly, with assimp's triangle counts.
TEST(ObjAssimpModels, TestModelsGiveAssimpsTriangleCounts) {
  // The models come from an optional package, so a machine without them skips the test instead of
  // failing.
  if (!fs::exists(kAssimpModels)) GTEST_SKIP() << "assimp-testmodels not installed";
  // assimp's face counts, files without "usemtl" included (their faces go
  // to the default group).
  const AssimpModelCase cases[] = {
      {"WusonOBJ.obj", 3732, 0},
      {"box.obj", 12, 0},
      {"box_mat_with_spaces.obj", 12, 0},
      {"cube_usemtl.obj", 12, 0},
      {"cube_mtllib_after_g.obj", 12, 0},
      {"regr01.obj", 2710, 0},
      {"regr_3429812.obj", 4, 0},
      {"multiple_spaces.obj", 1, 0},
      {"number_formats.obj", 1, 0},
      {"concave_polygon.obj", 64, 0},
      {"cube_with_vertexcolors.obj", 12, 0},
  };
  for (const AssimpModelCase& c : cases) {
    CsgObjModel model;
    model.folder = kAssimpModels;
    ASSERT_TRUE(model.loadObj(std::string(kAssimpModels) + c.file, false)) << c.file;
    EXPECT_EQ(model.GetTotalTriangleCount(), c.triangles) << c.file;
    EXPECT_EQ(model.GetSkippedFaceCount(), c.skippedFaces) << c.file;
  }
  // Every other file of the folder (lines, points, UTF-16, no usemtl) is read
  // without a fault; the result does not matter.
  for (const auto& entry : fs::directory_iterator(kAssimpModels)) {
    // The folder also holds files of other kinds, such as the material libraries.
    if (entry.path().extension() != ".obj") continue;
    CsgObjModel model;
    model.folder = kAssimpModels;
    // The result is dropped on purpose: some of these files are refused, and the check is that
    // reading them neither crashes nor hangs.
    model.loadObj(entry.path().string(), false);
  }
}

}  // namespace obj_model_test
