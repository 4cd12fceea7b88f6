// Reading OBJ meshes and MTL libraries: the face forms, groups and their
// materials, OBJ's relative indices, and the lines refused as malformed.

#include "converters/CObjMesh.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

using namespace converters;
using converters_test::TempDir;
using converters_test::WriteFile;

namespace {

// Writes small OBJ and MTL texts into a temporary folder, reads them with CObjMesh and compares
// the mesh, or the refusal, with the expected one. Two parameterized suites run tables of single
// faces and of malformed lines; the other tests cover groups and materials, file names, long lines
// and unfinished last lines. The tables put their lines after this shared block of four points,
// four texture coordinates and one normal. Its nine lines and its counts are built into the
// expected indices, line numbers and messages, so a change here means changing those too.
const char* const kFourPositions = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\n";

}  // namespace

// The expected indices count from 0, while the face line counts from 1. Both lists hold one entry
// per triangle in the same order. A corner without a texture index is expected to take its
// position's index, which exists here because the block has as many texture coordinates as points.
struct FaceCase {
  const char* name;
  const char* faceLine;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<std::array<uint32_t, 3>> texcoords;  // per corner, from 0
};

// Names the case in test listings instead of its bytes.
inline void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class ObjFaceForms : public ::testing::TestWithParam<FaceCase> {};

// No mtllib line is written, so the name in usemtl has no library behind it; the face must still
// land in exactly one group.
TEST_P(ObjFaceForms, GiveTheTriangleOfTheirPositions) {
  TempDir dir;
  const std::string obj = dir / "face.obj";
  WriteFile(obj, std::string(kFourPositions) + "usemtl m\n" + GetParam().faceLine + "\n");
  CObjMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
  ASSERT_EQ(mesh.groups.size(), 1u);
  EXPECT_EQ(mesh.groups[0].triangles, GetParam().triangles);
  EXPECT_EQ(mesh.groups[0].texcoordIndices, GetParam().texcoords);
}

// A face of more than three corners becomes a fan around its first corner. The pentagon's
// positions 1 2 3 4 1 are 0 1 2 3 0 from zero and give {0,1,2}, {0,2,3} and {0,3,0}: the last
// triangle repeats a corner and is still kept. A relative index is added to the count of four, so
// -4 is 0 and -1 is 3. The lambda's names become parts of test names, so they must be unique and
// hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Forms, ObjFaceForms,
    ::testing::Values(FaceCase{"Positions", "f 1 2 3", {{0, 1, 2}}, {{0, 1, 2}}},
                      FaceCase{"PositionNormal", "f 1//1 2//1 3//1", {{0, 1, 2}}, {{0, 1, 2}}},
                      FaceCase{"PositionTexture", "f 1/1 2/2 3/3", {{0, 1, 2}}, {{0, 1, 2}}},
                      FaceCase{"All", "f 1/1/1 2/2/1 3/3/1", {{0, 1, 2}}, {{0, 1, 2}}},
                      FaceCase{"OwnTextureIndices", "f 1/4 2/3 3/1", {{0, 1, 2}}, {{3, 2, 0}}},
                      FaceCase{
                          "QuadIsAFan", "f 1/1/1 2/2/1 4/4/1 3/3/1", {{0, 1, 3}, {0, 3, 2}}, {{0, 1, 3}, {0, 3, 2}}},
                      FaceCase{"PentagonIsAFan",
                               "f 1/4 2/3 3/2 4/1 1/1",
                               {{0, 1, 2}, {0, 2, 3}, {0, 3, 0}},
                               {{3, 2, 1}, {3, 1, 0}, {3, 0, 0}}},
                      FaceCase{"RelativeIndices", "f -4 -3 -1", {{0, 1, 3}}, {{0, 1, 3}}},
                      FaceCase{"RelativeWithTexture", "f -1/-1 -2/-2 -3/-3", {{3, 2, 1}}, {{3, 2, 1}}},
                      FaceCase{"TrailingTextIgnored", "f 1 2 3 # note", {{0, 1, 2}}, {{0, 1, 2}}},
                      FaceCase{"TabsAndCarriageReturn", "f\t1\t2\t3\r", {{0, 1, 2}}, {{0, 1, 2}}}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// The same face text must give two triangles: with three points read, -3 is 3 - 3 = 0, and after
// the fourth it is 4 - 3 = 1.
TEST(ObjMesh, RelativeIndicesCountTheVerticesDefinedSoFar) {
  TempDir dir;
  const std::string obj = dir / "relative.obj";
  WriteFile(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 5 5\nf -3 -2 -1\n");
  CObjMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
  ASSERT_EQ(mesh.groups.size(), 1u);
  const auto& t = mesh.groups[0].triangles;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (std::array<uint32_t, 3>{0, 1, 2}));
  EXPECT_EQ(t[1], (std::array<uint32_t, 3>{1, 2, 3}));
}

TEST(ObjMesh, GroupsTakeTheirMaterialTheFirstOneOrNone) {
  TempDir dir;
  // The map and colour before the first newmtl, and the newmtl without a name at the end, must add
  // no material, which leaves two.
  WriteFile(dir / "lib.mtl",
            "# before any material\nmap_Kd stray.jpg\nKd 0 0 0\n"
            "newmtl stone\nKd 0.1 0.2 0.3\nNs 7\nmap_Kd stone.jpg\n"
            "newmtl wood\nKa 0.5 0.5 0.5\nmap_Ka first.jpg\nmap_Kd wood.jpg\n"
            "newmtl\n");
  const std::string obj = dir / "groups.obj";
  // Groups are expected in the order of their first faces. The second usemtl wood goes back to the
  // existing group, so four faces make three groups and wood holds two triangles.
  WriteFile(obj, std::string("mtllib lib.mtl\n") + kFourPositions +
                     "f 1 2 3\n"  // before any usemtl
                     "usemtl wood\nf 1 2 3\n"
                     "usemtl Stone\nf 2 3 4\n"  // names compare case-sensitively
                     "usemtl wood\nf 2 3 4\n");
  CObjMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
  EXPECT_EQ(mesh.materialLibrary, "lib.mtl");
  ASSERT_EQ(mesh.materials.size(), 2u);
  EXPECT_EQ(mesh.materials[0].name, "stone");
  EXPECT_EQ(mesh.materials[0].texturePath, dir / "stone.jpg");
  EXPECT_EQ(mesh.materials[0].diffuse, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_EQ(mesh.materials[0].shininess, 7.0f);
  EXPECT_EQ(mesh.materials[1].name, "wood");
  EXPECT_EQ(mesh.materials[1].texturePath, dir / "wood.jpg");  // the last map line wins
  EXPECT_EQ(mesh.materials[1].ambient, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
  // The library gives wood no Kd line, so these are the values a material has when its diffuse
  // colour is not set.
  EXPECT_EQ(mesh.materials[1].diffuse, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));

  ASSERT_EQ(mesh.groups.size(), 3u);
  EXPECT_FALSE(mesh.groups[0].named);
  EXPECT_EQ(mesh.groups[0].material, -1);
  EXPECT_EQ(mesh.groups[1].name, "wood");
  EXPECT_EQ(mesh.groups[1].material, 1);
  EXPECT_EQ(mesh.groups[1].triangles.size(), 2u);
  EXPECT_EQ(mesh.groups[2].name, "Stone");
  EXPECT_EQ(mesh.groups[2].material, 0);  // no match: the first material
  EXPECT_EQ(mesh.TriangleCount(), 4u);
}

// A map's file name is the rest of its line, blanks inside it kept and
// blanks around it (a Windows line end too) trimmed; a map line without a
// name leaves the material's texture as it was.
TEST(ObjMesh, MapFileNamesAreTheRestOfTheirLine) {
  TempDir dir;
  struct Case {
    const char* lines;
    const char* texture;  // relative to the OBJ's folder; "" none
  };
  const Case cases[] = {
      {"map_Kd tex/wand farbe.png\n", "tex/wand farbe.png"},
      {"map_Kd \t two  blanks.jpg \t\r\n", "two  blanks.jpg"},
      {"map_Kd plain.jpg\nmap_Kd   \n", "plain.jpg"},
      {"map_Kd\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile(dir / "lib.mtl", std::string("newmtl m\n") + c.lines);
    // The folder is passed with its separator at the end, the form FolderOfPath returns, and the
    // expected paths are the map names inside that folder.
    const std::vector<CMtlMaterial> materials = CObjMesh::ReadMaterialLibrary(dir / "lib.mtl", dir.Path() + "/");
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].texturePath, *c.texture ? dir / c.texture : std::string());
  }
}

// A library that cannot be found does not make Read fail. The fallback to the first material needs
// one to exist, so with an empty list even a named group keeps -1.
TEST(ObjMesh, MissingOrEmptyLibraryLeavesGroupsWithoutMaterial) {
  TempDir dir;
  WriteFile(dir / "empty.mtl", "");
  for (const char* library : {"missing.mtl", "empty.mtl"}) {
    const std::string obj = dir / "m.obj";
    WriteFile(obj, std::string("mtllib ") + library + "\n" + kFourPositions + "usemtl a\nf 1 2 3\n");
    CObjMesh mesh;
    std::string error;
    ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
    EXPECT_TRUE(mesh.materials.empty()) << library;
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].material, -1) << library;
  }
}

// The long runs of blanks lie between the numbers of a point and between the corners of a face. A
// reader that split these lines would see a point with one number or a face with two corners, and
// would refuse the file.
TEST(ObjMesh, LinesLongerThanAnyBufferAreReadWhole) {
  TempDir dir;
  const std::string obj = dir / "long.obj";
  const std::string padding(10000, ' ');
  WriteFile(obj, "# " + std::string(9000, 'c') + "\nv 1" + padding + "2 3\nv 4 5 6\nv 7 8 9\nf 1 2" + padding + "3\n");
  CObjMesh mesh;
  std::string error;
  ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
  ASSERT_EQ(mesh.positions.size(), 3u);
  EXPECT_EQ(mesh.positions[0], (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(mesh.TriangleCount(), 1u);
}

// The line is counted from 1 over the whole file, so the first line of body is 10 and a fault in
// its second line is 11.
struct MalformedCase {
  const char* name;
  const char* body;  // appended after four positions, texture coordinates and a normal (lines 1 to 9)
  int line;
  const char* reason = "";  // part of the message after the line number
};

// Names the case in test listings instead of its bytes.
inline void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class ObjMalformedLines : public ::testing::TestWithParam<MalformedCase> {};

// Searching with rfind from position 0 matches only at the start, so the message must begin with
// the path and the line number. The four good points read before the fault must be gone too: a
// refused file leaves no part of a mesh.
TEST_P(ObjMalformedLines, AreRefusedWithFileAndLine) {
  TempDir dir;
  const std::string obj = dir / "bad.obj";
  WriteFile(obj, std::string(kFourPositions) + GetParam().body);
  CObjMesh mesh;
  std::string error;
  EXPECT_FALSE(mesh.Read(obj, nullptr, error));
  EXPECT_EQ(error.rfind(obj + ":" + std::to_string(GetParam().line) + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.groups.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ObjMalformedLines,
    ::testing::Values(
        MalformedCase{"PositionWithTwoNumbers", "v 1 2\n", 10},
        MalformedCase{"NormalWithTwoNumbers", "f 1 2 3\nvn 1 2\n", 11},
        MalformedCase{"TextureCoordinateWithOneNumber", "vt 0.5\n", 10},
        MalformedCase{"FaceWithTwoCorners", "usemtl a\nf 1 2\n", 11},
        MalformedCase{"FaceOfMixedForms", "f 1/1 2 3/3\n", 10},
        MalformedCase{"FaceWithSpacedSlash", "f 1 / 1 2 / 2 3 / 3\n", 10},
        MalformedCase{"UsemtlWithoutName", "f 1 2 3\nusemtl\n", 11},
        MalformedCase{"MtllibWithoutName", "mtllib   \n", 10}, MalformedCase{"OtherMLine", "maplib x\n", 10},
        MalformedCase{"OtherULine", "unknown 1\n", 10},
        MalformedCase{"PositionIndexPastTheEnd", "f 1 2 5\n", 10, "refers to point 5 of 4"},
        MalformedCase{"PositionIndexZero", "f 0 1 2\n", 10, "refers to point 0 of 4"},
        MalformedCase{"RelativeIndexBeforeTheFirst", "f -5 1 2\n", 10,
                      "refers to point -5 counted back from the 4 read before the face"},
        MalformedCase{"TextureIndexPastTheEnd", "f 1/5 2/1 3/1\n", 10, "refers to texture coordinate 5 of 4"},
        MalformedCase{"NormalIndexPastTheEnd", "f 1//2 2//1 3//1\n", 10, "refers to normal 2 of 1"},
        MalformedCase{"IndexPastIntAndUnsigned", "f 1 2 4000000000\n", 10, "refers to point 4000000000 of 4"},
        MalformedCase{"IndexPastAnyInteger", "f 1 2 99999999999999999999999\n", 10,
                      "refers to point 99999999999999999999999 of 4"},
        MalformedCase{"FaceOnACutLastPoint", "f 1 2 5\nv 0 1", 11,
                      "refers to point 5 of 4: the last point line is cut short"},
        MalformedCase{"LaterLineStopsTheSecondPass", "f 1 2 3\nf 1 2 3\nv x y z\nf 1 2 3\n", 12}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// Both reads share one error string, so the second must put its own message there.
TEST(ObjMesh, MissingOrUnreadableFileIsAnError) {
  TempDir dir;
  CObjMesh mesh;
  std::string error;
  EXPECT_FALSE(mesh.Read(dir / "none.obj", nullptr, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_FALSE(mesh.Read(dir.Path(), nullptr, error));  // a folder opens but does not read
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// The result can be put straight before a file name: a bare name gives no folder and stays
// relative, and a file in the root keeps its slash.
TEST(ObjMesh, FolderOfPathKeepsTheSeparator) {
  EXPECT_EQ(FolderOfPath("/a/b/mesh.obj"), "/a/b/");
  EXPECT_EQ(FolderOfPath("mesh.obj"), "");
  EXPECT_EQ(FolderOfPath("/mesh.obj"), "/");
}

// A last line without its line end that is read is named with its number,
// in the one-pass reading and in the two passes that forward references
// take; a cut line left out is named as cut instead, and a whole file names
// nothing.
TEST(ObjMesh, ALastLineWithoutItsEndIsNamed) {
  const struct {
    const char* name;
    std::string text;
    size_t triangles;
    const char* unended;  // or nullptr
    size_t line;
    const char* cut;  // or nullptr
  } cases[] = {
      {"whole file", std::string(kFourPositions) + "f 1 2 3\nf 4 1 2\n", 2, nullptr, 0, nullptr},
      {"face cut inside its corners", std::string(kFourPositions) + "f 1 2 3\nf 4 1 2", 2, "f 4 1 2", 11, nullptr},
      {"forward reference", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0", 1, "v 0 1 0", 4, nullptr},
      {"face cut inside a corner", std::string(kFourPositions) + "f 1 2 3\nf 4 1 2/", 1, nullptr, 0, "f 4 1 2/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string obj = dir / "last.obj";
    WriteFile(obj, c.text);
    CObjMesh mesh;
    std::string error;
    ASSERT_TRUE(mesh.Read(obj, nullptr, error)) << error;
    EXPECT_EQ(mesh.TriangleCount(), c.triangles);
    // The null pointer is replaced before the comparison, because comparing a std::string with a
    // null pointer is undefined.
    EXPECT_EQ(mesh.unendedLastLine, c.unended ? c.unended : "");
    EXPECT_EQ(mesh.unendedLastLineNumber, c.line);
    EXPECT_EQ(mesh.cutLastLine, c.cut ? c.cut : "");
  }
}
