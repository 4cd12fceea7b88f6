// Dnml2Fbx run as a user would: the fixture scene with its OBJ beside the
// output, read back by assimp; the description file; exit codes and the
// absence of output after every failure.
#include "translators/fbx/tests/FbxTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace {

using namespace fbx_test;

const std::string kProgram = DN_DNML2FBX;

// A triangle: three corners of position and UV, sorted by corner.
using Corner = std::array<double, 5>;
using Triangle = std::array<Corner, 3>;

// The triangles of an OBJ file (faces fanned), each with its corners sorted,
// all sorted.
std::vector<Triangle> ObjTriangles(const std::string& path) {
  std::vector<std::array<double, 3>> v;
  std::vector<std::array<double, 2>> vt;
  std::vector<Triangle> triangles;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      v.push_back(p);
    } else if (key == "vt") {
      std::array<double, 2> t{};
      words >> t[0] >> t[1];
      vt.push_back(t);
    } else if (key == "f") {
      std::vector<Corner> corners;
      for (std::string token; words >> token;) {
        int vi = std::stoi(token);
        vi = vi < 0 ? int(v.size()) + vi : vi - 1;
        Corner c{v.at(size_t(vi))[0], v.at(size_t(vi))[1], v.at(size_t(vi))[2], 0, 0};
        const size_t slash = token.find('/');
        if (slash != std::string::npos && slash + 1 < token.size() && token[slash + 1] != '/') {
          int ti = std::stoi(token.substr(slash + 1));
          ti = ti < 0 ? int(vt.size()) + ti : ti - 1;
          c[3] = vt.at(size_t(ti))[0];
          c[4] = vt.at(size_t(ti))[1];
        }
        corners.push_back(c);
      }
      for (size_t k = 1; k + 1 < corners.size(); ++k) {
        Triangle t{corners[0], corners[k], corners[k + 1]};
        std::sort(t.begin(), t.end());
        triangles.push_back(t);
      }
    }
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

void ExpectSameTriangles(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(a[i][c][k], b[i][c][k], 1e-6) << i << " " << c << " " << k;
}

// The node names of "assimp info"'s hierarchy, without assimp's helper nodes.
std::set<std::string> AssimpNodes(const std::string& info) {
  std::set<std::string> names;
  const size_t start = info.find("Node hierarchy:");
  std::istringstream in(info.substr(start == std::string::npos ? info.size() : start));
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("\xe2\x95\xb4");  // the branch mark
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 3);
    const size_t mesh = name.find(" (mesh");
    if (mesh != std::string::npos) name = name.substr(0, mesh);
    if (name.find("$AssimpFbx$") == std::string::npos) names.insert(name);
  }
  return names;
}

std::string InfoLine(const std::string& info, const std::string& key) {
  const size_t at = info.find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t end = info.find('\n', at + 1);
  std::string value = info.substr(at + 1 + key.size(), end - at - 1 - key.size());
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

class Dnml2FbxProgram : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
  }
  std::string WriteFixture(bool withShots = true) {
    CdnmlDocument document;
    BuildFixtureScene(document, withShots);
    WriteScene(document, dir / "in/scene.dnml");
    return dir / "in/scene.dnml";
  }
  RunResult Translate(const std::string& arguments) { return RunIn(dir / "elsewhere", Quote(kProgram) + arguments); }

  Scratch dir;
};

TEST_F(Dnml2FbxProgram, TranslatesTheSceneFromAnotherFolder) {
  const std::string input = WriteFixture();
  WriteObjFixture(dir / "out");
  const std::string output = dir / "out/scene.fbx";
  const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const RunResult info = RunIn(dir / "out", "assimp info scene.fbx");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  const std::set<std::string> nodes = AssimpNodes(info.output);
  // The shot without an image plane has its camera (named after its camera
  // information, as a shot of several frames is); the one whose camera is
  // not computed is left out, named.
  for (const char* name :
       {"Shot_1", "Shot_2", "Cam", "Cam_3", "Cam_4", "scene_root", "Body", "Left_Arm", "A", "B", "Group A", "G1", "G2"})
    EXPECT_EQ(nodes.count(name), 1u) << name << "\n" << info.output;
  for (const char* name : {"C", "Empty", "Child", "Hidden", "body", "Moving", "No plane", "No cf", "Cam_5"})
    EXPECT_EQ(nodes.count(name), 0u) << name;
  EXPECT_EQ(InfoLine(info.output, "Cameras:"), "5");
  EXPECT_NE(run.output.find("warning: shot \"No cf\": its camera is not computed; the shot is left out"),
            std::string::npos)
      << run.output;
  // The takes section opens with its comment lines as the format writes them.
  const std::string written = ReadAll(output);
  EXPECT_NE(written.find("}\n;Takes section\n;" + std::string(52, '-') + "\n\nTakes:  {\n"), std::string::npos);
  EXPECT_EQ(InfoLine(info.output, "Materials:"), "2");
  EXPECT_NE(info.output.find("'skin'"), std::string::npos);
  EXPECT_NE(info.output.find("'cloth'"), std::string::npos);

  // The faces equal those assimp reads from the OBJ itself.
  ASSERT_EQ(RunIn(dir / "out", "assimp export scene.fbx chk.obj").exitCode, 0);
  ASSERT_EQ(RunIn(dir / "out", "assimp export scene.obj ref.obj").exitCode, 0);
  const std::vector<Triangle> fromFbx = ObjTriangles(dir / "out/chk.obj");
  ExpectSameTriangles(fromFbx, ObjTriangles(dir / "out/ref.obj"));
  EXPECT_EQ(fromFbx.size(), 4u);

  // The texture named by assimp's export resolves from the output folder.
  const std::string mtl = ReadAll(dir / "out/chk.mtl");
  const size_t map = mtl.find("map_Kd ");
  ASSERT_NE(map, std::string::npos) << mtl;
  std::string texture = mtl.substr(map + 7, mtl.find('\n', map) - map - 7);
  if (!texture.empty() && texture.back() == '\r') texture.pop_back();
  EXPECT_TRUE(fs::is_regular_file(fs::path(dir / "out") / texture)) << texture;
}

// The texture's file names, given relative to another folder: its absolute
// name beside the output, the same for the texture and its video, and its
// name relative to the output's folder, which the absolute one ends with.
TEST_F(Dnml2FbxProgram, NamesTheTextureWhereItLiesBesideTheOutput) {
  WriteFixture();
  WriteObjFixture(dir / "out");
  const RunResult run = Translate(" ../in/scene.dnml ../out/../out/scene.fbx");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::map<std::string, std::vector<std::string>> names;
  std::istringstream in(ReadAll(dir / "out/scene.fbx"));
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": \"");
    const size_t first = line.find_first_not_of('\t');
    if (colon == std::string::npos || first == std::string::npos) continue;
    const std::string field = line.substr(first, colon - first);
    if (field == "FileName" || field == "Filename" || field == "RelativeFilename")
      names[field].push_back(line.substr(colon + 3, line.rfind('"') - colon - 3));
  }
  const std::string texture = fs::weakly_canonical(fs::path(dir / "out/scene_TX/diffuse.png")).string();
  EXPECT_EQ(names["FileName"], std::vector<std::string>{texture});
  EXPECT_EQ(names["Filename"], std::vector<std::string>{texture});
  EXPECT_EQ(names["RelativeFilename"], (std::vector<std::string>{"scene_TX/diffuse.png", "scene_TX/diffuse.png"}));
}

// The kit's hooks the program uses are installed when its start-up check
// runs: a translation with the meshes' OBJ beside the output passes the
// check, uses the OBJ reader and the FBX writer, and nothing reports a
// missing hook.
TEST_F(Dnml2FbxProgram, StartsWithEveryHookItUsesInstalled) {
  const std::string input = WriteFixture();
  WriteObjFixture(dir / "out");
  const RunResult run = Translate(" " + Quote(input) + " " + Quote(dir / "out/scene.fbx"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("not installed"), std::string::npos) << run.output;
}

TEST_F(Dnml2FbxProgram, OneArgumentWritesBesideTheInput) {
  const std::string input = WriteFixture(false);
  const RunResult run = Translate(" " + Quote(input));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_regular_file(dir / "in/scene.fbx"));
  const RunResult info = RunIn(dir / "in", "assimp info scene.fbx");
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(InfoLine(info.output, "Cameras:"), "0");
}

// A derived output path replaces only the input's last extension; an input
// without one gets ".fbx" appended.
TEST_F(Dnml2FbxProgram, ADerivedOutputReplacesOnlyTheLastExtension) {
  CdnmlDocument document;
  BuildFixtureScene(document, false);
  const struct {
    const char* input;
    const char* output;
  } rows[] = {{"scene", "scene.fbx"}, {"my scene.v2.dnml", "my scene.v2.fbx"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const std::string input = dir / (std::string("in/") + row.input);
    WriteScene(document, input);
    const RunResult run = Translate(" " + Quote(input));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(dir / (std::string("in/") + row.output)));
  }
  EXPECT_FALSE(fs::exists(dir / "in/my scene.fbx"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere/scene.fbx"));
}

// An output named without ".fbx" is written at exactly that name, and the
// file names itself by it (its document URLs), not by the temporary name it
// was written under.
TEST_F(Dnml2FbxProgram, AnOutputOfAnyNameCarriesThatName) {
  const std::string input = WriteFixture(false);
  for (const char* name : {"scene.fbx", "scene", "scene.TMP", "sc\xc3\xa8ne.bin"}) {
    SCOPED_TRACE(name);
    const std::string output = dir / (std::string("out/") + name);
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string fbx = ReadAll(output);
    for (const char* field : {"\"DocumentUrl\"", "\"SrcDocumentUrl\""}) {
      const size_t at = fbx.find(std::string("P: ") + field);
      ASSERT_NE(at, std::string::npos) << field;
      const std::string line = fbx.substr(at, fbx.find('\n', at) - at);
      EXPECT_EQ(line.substr(line.rfind(", ") + 2), "\"" + output + "\"") << line;
    }
    const RunResult info = RunIn(dir / "out", "assimp info " + Quote(output));
    EXPECT_EQ(info.exitCode, 0) << info.output;
  }
  // So is a name of 240 bytes ending in ".fbx", with the 15 bytes a file
  // beside it adds within what a folder takes.
  const std::string longest = std::string(236, 'a') + ".fbx";
  const RunResult run = RunIn(dir / "out", Quote(kProgram) + " " + Quote(input) + " " + longest);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(dir / ("out/" + longest)).rfind("; FBX 7.2.0 project file", 0), 0u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 5u);
}

// In a sticky folder anyone may write in, a link another user put at the
// output's name is not written through, whatever the name's extension: the
// run fails with the reason, the user's file the link names keeps its
// content and the link stays. The user's own link there is followed.
TEST_F(Dnml2FbxProgram, AnotherUsersLinkAtTheOutputInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const std::string input = WriteFixture(false);
  WriteAll(dir / "out/mine.fbx", "the user's model");
  const std::string shared = dir / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  for (const char* name : {"planted.fbx", "planted.FBX", "planted.x", "planted"}) {
    SCOPED_TRACE(name);
    const std::string planted = shared + "/" + name;
    ASSERT_EQ(::symlink("../out/mine.fbx", planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    const RunResult refused = Translate(" " + Quote(input) + " " + Quote(planted));
    EXPECT_EQ(refused.exitCode, 253) << refused.output;
    EXPECT_NE(refused.output.find("a link of another user in a shared folder"), std::string::npos) << refused.output;
    EXPECT_EQ(ReadAll(dir / "out/mine.fbx"), "the user's model");
    EXPECT_TRUE(fs::is_symlink(planted));
  }
  // A planted link as the output's folder, or one of its folders, is not
  // followed either.
  ASSERT_EQ(::symlink("../out", (shared + "/folder").c_str()), 0);
  ASSERT_EQ(::lchown((shared + "/folder").c_str(), 65534, 65534), 0);
  for (const std::string& output : {shared + "/folder/mine.fbx", shared + "/folder/../out/mine.fbx"}) {
    SCOPED_TRACE(output);
    const RunResult refused = Translate(" " + Quote(input) + " " + Quote(output));
    EXPECT_EQ(refused.exitCode, 253) << refused.output;
    EXPECT_EQ(refused.output, "Dnml2Fbx: " + output + ": cannot write the output: its folder " + shared +
                                  "/folder is a link of another user in a shared folder; not written through\n");
    EXPECT_EQ(ReadAll(dir / "out/mine.fbx"), "the user's model");
  }
  const std::string own = shared + "/own.fbx";
  ASSERT_EQ(::symlink("../out/mine.fbx", own.c_str()), 0);
  const RunResult followed = Translate(" " + Quote(input) + " " + Quote(own));
  EXPECT_EQ(followed.exitCode, 0) << followed.output;
  EXPECT_EQ(ReadAll(dir / "out/mine.fbx").rfind("; FBX 7.2.0 project file", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(own));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 6u);
}

// An output written over a file of the user's keeps that file's
// permissions: a private file stays private, whatever the name.
TEST_F(Dnml2FbxProgram, AReplacedOutputKeepsItsPermissions) {
  const std::string input = WriteFixture(false);
  for (const char* name : {"private.fbx", "private.x", "private"}) {
    SCOPED_TRACE(name);
    const std::string output = dir / (std::string("out/") + name);
    WriteAll(output, "the user's model");
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadAll(output).rfind("; FBX 7.2.0 project file", 0), 0u);
    EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// An output that names the scene document or the mesh file read beside it
// (itself, or through a link) is refused: the translation would take the
// user's file in its place.
TEST_F(Dnml2FbxProgram, AnOutputThatIsTheSceneOrItsMeshFileIsRefusedAndTheFileKept) {
  const std::string input = WriteFixture(false);
  const std::string scene = ReadAll(input);
  WriteObjFixture(dir / "out", "model");
  const std::string mesh = ReadAll(dir / "out/model.obj");
  fs::create_symlink("../in/scene.dnml", dir / "out/scene-link.fbx");
  fs::create_symlink("model.obj", dir / "out/model");
  const struct {
    std::string output;
    const char* taken;
  } cases[] = {
      {input, "the input scene document"},
      {dir / "out/scene-link.fbx", "the input scene document"},
      {dir / "out/model.obj", "the mesh file the translation reads beside it"},
      {dir / "out/model", "the mesh file the translation reads beside it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(c.output));
    EXPECT_EQ(run.exitCode, 253) << run.output;
    EXPECT_EQ(run.output, "Dnml2Fbx: " + c.output + ": cannot write the output: it is " + c.taken + "\n");
    EXPECT_EQ(ReadAll(input), scene);
    EXPECT_EQ(ReadAll(dir / "out/model.obj"), mesh);
  }
}

// A model the document names by reference (a compact mesh) comes from the
// OBJ file beside the output; without that file the FBX file holds the rest
// and the output says the model is not in it.
TEST_F(Dnml2FbxProgram, AReferencedModelWithoutItsMeshFileIsNamedMissing) {
  CdnmlDocument document;
  CdnmlProject* project = document.CreateProject();
  CdnmlSceneObject* model = project->AddSceneObject();
  model->SetName(CdnString(u"Bowl"));
  model->AddCompactMesh()->SetXrefId(CdnString(u"mesh-1"));
  WriteScene(document, dir / "in/bowl.dnml");
  const std::string output = dir / "out/bowl.fbx";
  const RunResult run = Translate(" " + Quote(dir / "in/bowl.dnml") + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "Dnml2Fbx: " + output +
                            ": warning: the model \"Bowl\" (a compact mesh the document names by reference) is not "
                            "in the FBX file: no mesh file " +
                            (dir / "out/bowl.obj") + " beside the output\n");
  EXPECT_TRUE(fs::is_regular_file(output));
  // With the mesh file the model is read and nothing is said.
  WriteObjFixture(dir / "out", "bowl");
  const RunResult with = Translate(" " + Quote(dir / "in/bowl.dnml") + " " + Quote(output));
  ASSERT_EQ(with.exitCode, 0) << with.output;
  EXPECT_EQ(with.output, "");
}

TEST_F(Dnml2FbxProgram, FailuresExitWithTheirCodeAndLeaveNoOutput) {
  const std::string good = WriteFixture(false);
  WriteAll(dir / "in/malformed.dnml", "<DNML v=\"1.4.10\"><L n=\"A\"");
  const std::string text = ReadAll(good);
  WriteAll(dir / "in/truncated.dnml", text.substr(0, text.size() / 2));
  WriteAll(dir / "in/other.xml", "<?xml version=\"1.0\"?><other/>");
  WriteAll(dir / "in/scene.3dp", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x8b\x8b", 12));
  WriteAll(dir / "in/noise.dnml", std::string("\x00\x01\x02\xfe\x8b<DNML>", 11));
  WriteAll(dir / "in/latin.dnml", "<DNML v=\"1.4.10\">\n<L n=\"\x8b\"/>\n</DNML>\n");
  WriteAll(dir / "in/cut.dnml", text.substr(0, text.rfind("</") + 3));
  WriteAll(dir / "in/\x8b.dnml", text);
  // An OBJ beside the output that the reader refuses: a vertex of two numbers.
  fs::create_directories(dir / "bad");
  WriteAll(dir / "bad/scene.obj", "v 1 2\nf 1 1 1\n");
  const std::string longPath = "/" + std::string(300, 'a') + ".dnml";
  struct Case {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string output;
    std::string message = "";  // in the one line said
  };
  const Case cases[] = {
      {"empty input", " ''", 255, ""},
      {"input path over 259 bytes", " " + Quote(longPath), 255, ""},
      {"output path over 259 bytes", " " + Quote(good) + " " + Quote(dir / (std::string(300, 'b') + ".fbx")), 255, ""},
      {"missing document", " " + Quote(dir / "in/missing.dnml") + " " + Quote(dir / "out/a.fbx"), 254,
       dir / "out/a.fbx"},
      {"document cut inside a start tag", " " + Quote(dir / "in/malformed.dnml") + " " + Quote(dir / "out/b.fbx"), 254,
       dir / "out/b.fbx", "the document is cut short: it ends early, at line 1 ("},
      {"truncated document", " " + Quote(dir / "in/truncated.dnml") + " " + Quote(dir / "out/c.fbx"), 254,
       dir / "out/c.fbx", "cannot read the scene document: the document is cut short: it ends "},
      {"cut inside an end tag", " " + Quote(dir / "in/cut.dnml") + " " + Quote(dir / "out/c.fbx"), 254,
       dir / "out/c.fbx", "cannot read the scene document: the document is cut short: it ends early, at line "},
      {"compressed project", " " + Quote(dir / "in/scene.3dp") + " " + Quote(dir / "out/g.fbx"), 254, dir / "out/g.fbx",
       "in/scene.3dp: cannot read the scene document: the file holds gzip-compressed data, not an XML scene document"},
      {"binary data", " " + Quote(dir / "in/noise.dnml") + " " + Quote(dir / "out/h.fbx"), 254, dir / "out/h.fbx",
       "in/noise.dnml: cannot read the scene document: the file holds binary data, not an XML scene document"},
      {"byte that is not UTF-8", " " + Quote(dir / "in/latin.dnml") + " " + Quote(dir / "out/i.fbx"), 254,
       dir / "out/i.fbx",
       "in/latin.dnml: cannot read the scene document: line 2: the text is not in the encoding its declaration "
       "names (UTF-8 unless declared otherwise): the byte 0x8B is not UTF-8 text"},
      {"input path not UTF-8", " " + Quote(dir / "in/\x8b.dnml") + " " + Quote(dir / "out/j.fbx"), 255,
       dir / "out/j.fbx", "in/0x8B.dnml: the path is not UTF-8 text"},
      // Not written under the name the path would become either.
      {"output path not UTF-8", " " + Quote(good) + " " + Quote(dir / "out/\x8b.fbx"), 255,
       dir / "out/\xef\xbf\xbd.fbx", "out/0x8B.fbx: the path is not UTF-8 text"},
      {"not a scene document", " " + Quote(dir / "in/other.xml") + " " + Quote(dir / "out/d.fbx"), 254,
       dir / "out/d.fbx"},
      {"a third argument", " " + Quote(good) + " " + Quote(dir / "out/m.fbx") + " extra", 255, dir / "out/m.fbx",
       "Dnml2Fbx: too many arguments; usage: Dnml2Fbx <scene document> [<output>]"},
      {"input is a folder", " " + Quote(dir / "in") + " " + Quote(dir / "out/k.fbx"), 254, dir / "out/k.fbx",
       "in: cannot read the scene document: the path names a folder, not a file"},
      {"output folder missing", " " + Quote(good) + " " + Quote(dir / "nowhere/e.fbx"), 253, dir / "nowhere/e.fbx"},
      {"mesh file refused", " " + Quote(good) + " " + Quote(dir / "bad/scene.fbx"), 253, dir / "bad/scene.fbx"},
      {"output is a folder", " " + Quote(good) + " " + Quote(dir / "out"), 253, ""},
  };
  for (const Case& c : cases) {
    const RunResult run = Translate(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find("Dnml2Fbx: "), std::string::npos) << c.name;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
    // Every byte of what is said is printable text.
    EXPECT_TRUE(std::all_of(run.output.begin(), run.output.end(),
                            [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }))
        << c.name << ": " << run.output;
    if (!c.output.empty()) EXPECT_FALSE(fs::exists(c.output)) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A document of one single-frame shot "Shot 1" of camera information
// "Body" (4000 x 3000, film back fbw x 24 mm unless camera gives "fbh")
// with the field of view fovx, both given as the file's text; more
// attributes of the camera information and of the frame, and the frame's
// children, and more of the scene, as given.
std::string CameraDocument(const std::string& fovx, const std::string& fbw, const std::string& camera = "",
                           const std::string& frame = "", const std::string& pose = "", const std::string& scene = "") {
  return "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
         "<CINF i=\"1\" n=\"Body\" sw=\"4000\" sh=\"3000\" fbw=\"" +
         fbw + "\"" + (camera.find("fbh=") == std::string::npos ? " fbh=\"24\"" : "") + camera +
         "/>\n"
         "<SHOT i=\"2\" n=\"Shot 1\" ci=\"1\" w=\"4000\" h=\"3000\"><IPLN img=\"photo.jpg\"/>"
         "<CFRM t=\"0\" cf=\"1\" fovx=\"" +
         fovx + "\"" + frame + ">" + pose + "</CFRM></SHOT>\n" + scene + "</DNML>\n";
}

// The values of the "FocalLength" properties of an ASCII FBX file.
std::vector<double> FocalLengths(const std::string& fbx) {
  std::vector<double> values;
  std::istringstream in(fbx);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"FocalLength\"") == std::string::npos) continue;
    const size_t comma = line.rfind(',');
    values.push_back(std::strtod(line.c_str() + comma + 1, nullptr));
  }
  return values;
}

// A focal length from a field of view outside (0, 180) degrees, not a
// number, or from a film back that is not positive, would be infinite, zero,
// negative or absurd; a pose, film back height or pixel ratio that is not a
// finite (positive) number has no meaning either: the translation is refused
// naming the document, the camera, the element and the value, and no file is
// left. Values inside their ranges translate.
TEST_F(Dnml2FbxProgram, ACameraWithAnImpossibleFocalLengthIsRefused) {
  const struct {
    const char* name;
    const char* fovx;
    const char* fbw;
    const char* message;  // "" when the translation succeeds
    const char* camera = "";
    const char* frame = "";
    const char* pose = "";
    const char* scene = "";
  } cases[] = {
      {"zero field of view", "0", "36", "field of view (\"fovx\") 0 degrees is outside (0, 180) degrees"},
      {"straight angle", "180", "36", "field of view (\"fovx\") 180 degrees is outside (0, 180) degrees"},
      {"negative", "-10", "36", "field of view (\"fovx\") -10 degrees is outside (0, 180) degrees"},
      {"beyond a straight angle", "200", "36", "field of view (\"fovx\") 200 degrees is outside (0, 180) degrees"},
      {"two full turns", "720", "36", "field of view (\"fovx\") 720 degrees is outside (0, 180) degrees"},
      {"not a number", "nan", "36", "field of view (\"fovx\") nan degrees is outside (0, 180) degrees"},
      {"text", "wide", "36", "field of view (\"fovx\") 0 degrees is outside (0, 180) degrees"},
      {"too small to divide by", "1e-320", "36", "field of view 1e-320 degrees gives the focal length inf"},
      {"no film back", "53.13", "0", "film back width (\"fbw\") 0 mm is not a positive number"},
      {"negative film back", "53.13", "-36", "film back width (\"fbw\") -36 mm is not a positive number"},
      {"pixel aspect not a number", "53.13", "36",
       "pixel aspect (\"a\") nan is not a positive number; no camera is written with an impossible focal length",
       " a=\"nan\""},
      {"no film back height", "53.13", "36",
       "film back height (\"fbh\") 0 mm is not a positive number; the camera is not written", " fbh=\"0\""},
      {"pixel ratio of zero", "53.13", "36",
       "pixel ratio (\"pr\") 0 is not a positive number; the camera is not written", "", " pr=\"0\""},
      {"translation not a number", "53.13", "36",
       "translation (\"T\") x nan is not a finite number; the camera is not written", "", "",
       "<T x=\"nan\" y=\"1\" z=\"2\"/>"},
      {"translation past a double", "53.13", "36",
       "translation (\"T\") y inf is not a finite number; the camera is not written", "", "",
       "<T x=\"0\" y=\"1e400\" z=\"2\"/>"},
      {"rotation infinite", "53.13", "36", "rotation (\"R\") z -inf is not a finite number; the camera is not written",
       "", "", "<T x=\"0\" y=\"1\" z=\"2\"/><R x=\"0\" y=\"0\" z=\"-inf\"/>"},
      {"wide", "179", "36", ""},
      {"usual", "53.13", "36", ""},
      {"usual with its pose", "53.13", "36", "", " fbh=\"24\"", " pr=\"1\"",
       "<T x=\"1e300\" y=\"-1\" z=\"2\"/><R x=\"10\" y=\"20\" z=\"-30\"/>"},
      // The camera's clipping range over a scene point past a double stays a number.
      {"a scene point past a double", "53.13", "36", "", "", "", "<T x=\"0\" y=\"0\" z=\"5\"/>",
       "<SOBJ i=\"7\" n=\"far\"><MESH><V x=\"0\" y=\"0\" z=\"1\"/><V x=\"0\" y=\"0\" z=\"-1e400\"/></MESH>"
       "</SOBJ>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "in/camera.dnml", CameraDocument(c.fovx, c.fbw, c.camera, c.frame, c.pose, c.scene));
    const std::string output = dir / "out/camera.fbx";
    const RunResult run = Translate(" " + Quote(dir / "in/camera.dnml") + " " + Quote(output));
    if (!*c.message) {
      ASSERT_EQ(run.exitCode, 0) << run.output;
      const std::vector<double> focal = FocalLengths(ReadAll(output));
      ASSERT_FALSE(focal.empty());
      for (double f : focal)
        EXPECT_TRUE(std::isfinite(f) && f > 0) << f;
      // Nor does any other number of the file stand for no number.
      const std::string written = ReadAll(output);
      for (const char* word : {"inf", "nan", "INF", "NAN"})
        EXPECT_EQ(written.find(word), std::string::npos) << word;
      fs::remove(output);
      continue;
    }
    EXPECT_EQ(run.exitCode, 253) << run.output;
    EXPECT_NE(run.output.find("Dnml2Fbx: " + output + ": " + (dir / "in/camera.dnml") +
                              ": camera \"Shot_1\" of shot \"Shot 1\", frame at time 0: " + c.message),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(output));
  }
}

// A locator's position or a line's vertex that is not a finite number has
// no place in the file: the translation is refused naming the document, the
// element and the value, and no file is left.
TEST_F(Dnml2FbxProgram, ALocatorOrLineThatIsNoFiniteNumberIsRefused) {
  const struct {
    const char* name;
    const char* content;
    const char* message;
  } cases[] = {
      {"locator not a number", "<L n=\"lost\"><P x=\"nan\" y=\"1\" z=\"2\"/></L>",
       "locator \"lost\": position (\"P\") x nan is not a finite number; the locator is not written"},
      {"locator of an object past a double",
       "<SOBJ i=\"1\" n=\"Group\"><L n=\"far\"><P x=\"0\" y=\"0\" z=\"-1e400\"/></L></SOBJ>",
       "locator \"far\" of object \"Group\": position (\"P\") z -inf is not a finite number; the locator is not "
       "written"},
      {"line vertex infinite",
       "<SOBJ i=\"1\" n=\"wire\"><LINE><V x=\"0\" y=\"0\" z=\"0\"/><V x=\"0\" y=\"inf\" z=\"0\"/></LINE>"
       "</SOBJ>",
       "line 1 of object \"wire\": vertex 2 (\"V\") y inf is not a finite number; the line is not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir / "in/values.dnml";
    WriteAll(input, std::string("<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n") + c.content + "\n</DNML>\n");
    const std::string output = dir / "out/values.fbx";
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    EXPECT_EQ(run.exitCode, 253) << run.output;
    EXPECT_EQ(run.output, "Dnml2Fbx: " + output + ": " + input + ": " + c.message + "\n");
    EXPECT_FALSE(fs::exists(output));
  }
}

// Shots whose names are told apart only by letters outside ASCII or by
// punctuation, and locators of one name, give nodes of distinct names: the
// first of a name keeps it, each later one takes the next free numbered
// name, and a reader that refuses a name taken twice reads the file.
TEST_F(Dnml2FbxProgram, NodeNamesAreMadeUnique) {
  const std::string shot =
      "<SHOT i=\"%\" n=\"NAME\" ci=\"1\" w=\"4000\" h=\"3000\"><IPLN img=\"p%.jpg\"/>"
      "<CFRM t=\"0\" cf=\"1\" fovx=\"50\"><T x=\"%\" y=\"0\" z=\"0\"/></CFRM></SHOT>\n";
  std::string document =
      "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
      "<CINF i=\"1\" n=\"Body\" sw=\"4000\" sh=\"3000\" fbw=\"36\" fbh=\"24\"/>\n";
  const char* const shots[] = {"\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe 01.jpg", "\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe_01.jpg",
                               "\xd1\x81\xd0\xba\xd0\xb0\xd0\xbd 01.jpg"};
  for (int i = 0; i < 3; ++i) {
    std::string text = shot;
    for (std::size_t at; (at = text.find('%')) != std::string::npos;)
      text.replace(at, 1, std::to_string(i + 2));
    text.replace(text.find("NAME"), 4, shots[i]);
    document += text;
  }
  document +=
      "<L n=\"_____01_jpg_2\"><P x=\"1\" y=\"0\" z=\"0\"/></L>\n"
      "<L n=\"dup\"><P x=\"2\" y=\"0\" z=\"0\"/></L>\n<L n=\"dup\"><P x=\"3\" y=\"0\" z=\"0\"/></L>\n"
      "</DNML>\n";
  WriteAll(dir / "in/names.dnml", document);
  const RunResult run = Translate(" " + Quote(dir / "in/names.dnml") + " " + Quote(dir / "out/names.fbx"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const RunResult info = RunIn(dir / "out", "assimp info names.fbx");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(InfoLine(info.output, "Cameras:"), "3") << info.output;
  EXPECT_EQ(AssimpNodes(info.output),
            (std::set<std::string>{"_____01_jpg", "_____01_jpg_3", "_____01_jpg_4", "_____01_jpg_2", "dup", "dup_2"}))
      << info.output;
}

// Shots whose camera frames are computed but that have no image plane (a
// photo the document does not name) are cameras all the same: the single
// frame one placed at its frame, the other with its settings; shots without
// a computed camera frame are left out, each named.
TEST_F(Dnml2FbxProgram, ShotsWithoutAnImagePlaneKeepTheirCameras) {
  WriteAll(dir / "in/planeless.dnml",
           "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
           "<CINF i=\"1\" n=\"Body\" sw=\"4000\" sh=\"3000\" fbw=\"36\" fbh=\"24\"/>\n"
           "<SHOT i=\"2\" n=\"Left\" ci=\"1\" w=\"4000\" h=\"3000\">"
           "<CFRM t=\"0\" cf=\"1\" fovx=\"53.13\"><T x=\"1\" y=\"2\" z=\"3\"/><R x=\"10\" y=\"0\" z=\"0\"/></CFRM>"
           "</SHOT>\n"
           "<SHOT i=\"3\" n=\"Right\" ci=\"1\" w=\"4000\" h=\"3000\">"
           "<CFRM t=\"0\" cf=\"1\" fovx=\"53.13\"><T x=\"4\" y=\"2\" z=\"3\"/></CFRM>"
           "<CFRM t=\"1\" cf=\"1\" fovx=\"53.13\"><T x=\"5\" y=\"2\" z=\"3\"/></CFRM></SHOT>\n"
           "<SHOT i=\"4\" n=\"Unsolved\" ci=\"1\"><IPLN img=\"photo3.jpg\"/><CFRM t=\"0\" cf=\"0\" fovx=\"53.13\"/>"
           "</SHOT>\n"
           "<SHOT i=\"5\" n=\"Frameless\" ci=\"1\"><IPLN img=\"photo4.jpg\"/></SHOT>\n</DNML>\n");
  const std::string output = dir / "out/planeless.fbx";
  const RunResult run = Translate(" " + Quote(dir / "in/planeless.dnml") + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const char* const leftOut[] = {"shot \"Unsolved\": its camera is not computed; the shot is left out",
                                 "shot \"Frameless\": it has no camera frame; the shot is left out"};
  for (const char* warning : leftOut)
    EXPECT_NE(run.output.find("Dnml2Fbx: " + output + ": warning: " + warning), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"Left\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"Right\""), std::string::npos) << run.output;

  const RunResult info = RunIn(dir / "out", "assimp info planeless.fbx");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(InfoLine(info.output, "Cameras:"), "2") << info.output;
  const std::set<std::string> nodes = AssimpNodes(info.output);
  EXPECT_EQ(nodes.count("Left"), 1u) << info.output;
  EXPECT_EQ(nodes.count("Body"), 1u) << info.output;
  // Both cameras have the focal length of a 36 mm film back at 53.13 degrees.
  const std::vector<double> focal = FocalLengths(ReadAll(output));
  EXPECT_GE(std::count_if(focal.begin(), focal.end(), [](double f) { return std::abs(f - 36.0) < 1e-3; }), 2)
      << ReadAll(output);

  // Written out again by assimp: the single-frame camera's node stands at its
  // frame's translation.
  ASSERT_EQ(RunIn(dir / "out", "assimp export planeless.fbx planeless.dae").exitCode, 0);
  const std::string dae = ReadAll(dir / "out/planeless.dae");
  const size_t left = dae.find("name=\"Left\"");
  ASSERT_NE(left, std::string::npos) << dae;
  const size_t matrix = dae.find("<matrix", left);
  ASSERT_NE(matrix, std::string::npos);
  std::istringstream values(dae.substr(dae.find('>', matrix) + 1));
  std::vector<double> m(16);
  for (double& v : m)
    values >> v;
  EXPECT_NEAR(m[3], 1, 1e-6);
  EXPECT_NEAR(m[7], 2, 1e-6);
  EXPECT_NEAR(m[11], 3, 1e-6);
}

// Shots are told apart by their place in the document, not by their ids: two
// shots of one id and one of a negative id each keep their own camera. A
// shot without a camera device ("ci" missing, or naming none) takes the
// default camera (640 x 480, film back 32 x 24 mm, named "dnCamera" when it
// has several frames), even beside a camera description that carries the id
// 0. Read back by assimp written out as COLLADA (the aspect of each camera)
// and in the file's own text (the focal lengths).
TEST_F(Dnml2FbxProgram, ShotsOfOneIdOrWithoutACameraDeviceKeepTheirOwnCameras) {
  const auto frame = [](int time, int fov) {
    return "<CFRM t=\"" + std::to_string(time) + "\" cf=\"1\" fovx=\"" + std::to_string(fov) + "\"><T x=\"" +
           std::to_string(time + fov) + "\" y=\"0\" z=\"0\"/></CFRM>";
  };
  const auto shot = [&](const std::string& attributes, const std::string& frames) {
    return "<SHOT " + attributes + " w=\"4000\" h=\"2000\"><IPLN img=\"photo.jpg\"/>" + frames + "</SHOT>\n";
  };
  WriteAll(dir / "in/ids.dnml",
           "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
           "<CINF i=\"0\" n=\"Zero\" sw=\"3000\" sh=\"2000\" fbw=\"36\" fbh=\"24\"/>\n"
           "<CINF i=\"-2\" n=\"Wide\" sw=\"4000\" sh=\"2000\" fbw=\"24\" fbh=\"12\"/>\n" +
               shot("i=\"5\" n=\"First\" ci=\"-2\"", frame(0, 50)) +
               shot("i=\"5\" n=\"Second\" ci=\"-2\"", frame(0, 40)) +
               shot("i=\"-3\" n=\"Minus\" ci=\"-2\"", frame(0, 30)) + shot("i=\"7\" n=\"Bare\"", frame(0, 50)) +
               shot("i=\"8\" n=\"Strayed\" ci=\"99\"", frame(0, 60)) +
               shot("i=\"9\" n=\"Moving\"", frame(0, 70) + frame(1, 80)) + "</DNML>\n");
  const std::string output = dir / "out/ids.fbx";
  const RunResult run = Translate(" " + Quote(dir / "in/ids.dnml") + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;

  ASSERT_EQ(RunIn(dir / "out", "assimp export ids.fbx ids.dae").exitCode, 0);
  const std::string dae = ReadAll(dir / "out/ids.dae");
  std::map<std::string, double> aspects;
  for (size_t at = 0; (at = dae.find("<camera ", at)) != std::string::npos; ++at) {
    const size_t name = dae.find("name=\"", at) + 6;
    const size_t ratio = dae.find("<aspect_ratio>", at);
    ASSERT_NE(ratio, std::string::npos) << dae;
    aspects[dae.substr(name, dae.find('"', name) - name)] = std::strtod(dae.c_str() + ratio + 14, nullptr);
  }
  const std::map<std::string, double> wide{{"First", 2.0}, {"Second", 2.0}, {"Minus", 2.0}};
  ASSERT_EQ(aspects.size(), 6u) << dae;
  for (const auto& [name, aspect] : aspects)
    EXPECT_NEAR(aspect, wide.count(name) ? 2.0 : 4.0 / 3.0, 1e-6) << name;
  for (const char* name : {"First", "Second", "Minus", "Bare", "Strayed", "dnCamera"})
    EXPECT_EQ(aspects.count(name), 1u) << name << "\n" << dae;

  // Half the film back width over the tangent of half the field of view: 24
  // mm for the shots of "Wide", 32 mm for the others.
  std::multiset<long> focal;
  for (double f : FocalLengths(ReadAll(output)))
    focal.insert(std::lround(f * 1000));
  const auto expected = [](double film, double fov) {
    return std::lround(film / 2 / std::tan(fov * M_PI / 360) * 1000);
  };
  for (const auto& [film, fov] :
       {std::pair{24.0, 50.0}, {24.0, 40.0}, {24.0, 30.0}, {32.0, 50.0}, {32.0, 60.0}, {32.0, 70.0}})
    EXPECT_EQ(focal.count(expected(film, fov)), 1u) << film << " mm at " << fov << " degrees";
}

// A mesh file that is there but gives no mesh is damaged: the translation
// fails with the reader's reason (a file without an OBJ statement is
// refused by the reader itself) and leaves no file, and every warning of the
// reader reaches the output, quoted without control codes.
TEST_F(Dnml2FbxProgram, AMeshFileWithoutAMeshFailsWithTheReadersReason) {
  std::mt19937 random(154);
  std::string noise(4096, '\0');
  for (char& byte : noise)
    byte = static_cast<char>(random() & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
    const char* warning;  // part of a warning line on the mesh file, or null
    const char* reason;   // the start of the failure's reason
  } cases[] = {
      {"zero bytes", "", nullptr, "the file holds no OBJ statement: it is empty"},
      {"random bytes", noise, nullptr, "the file holds no OBJ statement: none of its "},
      {"points only", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "No face nor surface read: the scene is empty", "no mesh in it"},
      {"every face dropped", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
       "Face dropped at line 4 (\"f 1 2 9\"): corner 3 refers to point 9 of 3", "no mesh in it"},
  };
  const std::string input = WriteFixture(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "out/scene.obj", c.bytes);
    const std::string output = dir / "out/scene.fbx";
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    EXPECT_EQ(run.exitCode, 253) << run.output;
    const std::string mesh = dir / "out/scene.obj";
    if (c.warning)
      EXPECT_NE(run.output.find("Dnml2Fbx: " + output + ": warning: " + mesh + ": " + c.warning), std::string::npos)
          << run.output;
    else
      EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Dnml2Fbx: " + output + ": " + mesh + ": cannot read the mesh file: " + c.reason),
              std::string::npos)
        << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), c.warning ? 2 : 1) << run.output;
    for (char byte : run.output)
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << int(byte);
    EXPECT_FALSE(fs::exists(output));
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The reader's warnings on a mesh file that has meshes reach the output too.
TEST_F(Dnml2FbxProgram, TheMeshReadersWarningsReachTheOutput) {
  const std::string input = WriteFixture(false);
  WriteObjFixture(dir / "out");
  {
    std::ofstream obj(dir / "out/scene.obj", std::ios::binary | std::ios::app);
    obj << "f 1 2\r\n";
  }
  const std::string output = dir / "out/scene.fbx";
  const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Dnml2Fbx: " + output + ": warning: " + (dir / "out/scene.obj") +
                            ": Face dropped at line 27 (\"f 1 2\"): fewer than three vertices\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_regular_file(output));
}

// A material group's face range past its mesh is cut to the mesh's faces,
// with the document reader's warning, in memory of the order of the file:
// the program runs within an address space far below what the range asks.
TEST_F(Dnml2FbxProgram, AFaceRangePastTheMeshIsCutWithTheReadersWarning) {
  WriteAll(dir / "in/range.dnml",
           "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n<SOBJ i=\"1\" n=\"Quad\"><MESH>\n"
           "<V x=\"0\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"1\" z=\"0\"/>"
           "<V x=\"0\" y=\"1\" z=\"0\"/><F v=\"1 2 3\"/><F v=\"1 3 4\"/>\n"
           "<MG m=\"1\" f=\"1-2000000000\"/>\n</MESH></SOBJ>\n</DNML>\n");
  const std::string input = dir / "in/range.dnml";
  const RunResult run =
      RunIn(dir / "elsewhere", "ulimit -v 262144 && " + Quote(kProgram) + " " + Quote(input) + " range.fbx");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Dnml2Fbx: " + input +
                            ": line 5: warning: attribute \"f\" of \"MG\": a range goes past the mesh's 2 faces; "
                            "cut at face 2\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/range.fbx"));
}

TEST_F(Dnml2FbxProgram, WithoutArgumentsDescribesItselfBesideTheProgram) {
  fs::create_directories(dir / "bin");
  fs::copy_file(kProgram, dir / "bin/Dnml2Fbx");
  fs::permissions(dir / "bin/Dnml2Fbx", fs::perms::owner_all);
  const RunResult run = RunIn(dir / "elsewhere", Quote(dir / "bin/Dnml2Fbx"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string description = dir / "bin/Dnml2Fbx.dnio";
  ASSERT_TRUE(fs::is_regular_file(description));
  const std::string bytes = ReadAll(description);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_NE(bytes.substr(0, 2), std::string("\xff\xfe", 2)) << "no byte order mark";
  EXPECT_EQ(RunIn(dir / "bin", "xmllint --noout Dnml2Fbx.dnio").exitCode, 0);
  const RunResult utf8 = RunIn(dir / "bin", "iconv -f UTF-16LE -t UTF-8 Dnml2Fbx.dnio");
  ASSERT_EQ(utf8.exitCode, 0);
  EXPECT_EQ(utf8.output, ReadAll(DN_FBX_TEST_DATA_DIR "/Dnml2Fbx.dnio.golden.xml"));

  // A rerun writes the same bytes.
  ASSERT_EQ(RunIn(dir / "elsewhere", Quote(dir / "bin/Dnml2Fbx")).exitCode, 0);
  EXPECT_EQ(ReadAll(description), bytes);

  // A description that cannot be written (a read-only folder, a folder at
  // its name) is said, with a failing exit, and no file is left.
  fs::remove(description);
  fs::permissions(dir / "bin", fs::perms::owner_read | fs::perms::owner_exec);
  const bool writable = RunIn(dir / "elsewhere", "test -w " + Quote(dir / "bin")).exitCode == 0;
  if (!writable) {
    const RunResult refused = RunIn(dir / "elsewhere", Quote(dir / "bin/Dnml2Fbx"));
    EXPECT_EQ(refused.exitCode, 253);
    EXPECT_EQ(refused.output.rfind("Dnml2Fbx: cannot write the translator description " + description + ": ", 0), 0u)
        << refused.output;
    EXPECT_FALSE(fs::exists(description));
  }
  fs::permissions(dir / "bin", fs::perms::owner_all);
  fs::create_directory(description);
  const RunResult folder = RunIn(dir / "elsewhere", Quote(dir / "bin/Dnml2Fbx"));
  EXPECT_EQ(folder.exitCode, 253);
  EXPECT_EQ(folder.output.rfind("Dnml2Fbx: cannot write the translator description " + description + ": ", 0), 0u)
      << folder.output;
  EXPECT_EQ(std::count(folder.output.begin(), folder.output.end(), '\n'), 1) << folder.output;
  EXPECT_TRUE(fs::is_directory(description));
  for (const auto& entry : fs::directory_iterator(dir / "bin"))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The usage asked for ("--help", "-h") is said with a succeeding exit. An
// argument of an option's form that names nothing gets the usage line,
// which says where the output goes and the mesh is read from, and a failing
// exit; a file of that name is read as a document.
TEST_F(Dnml2FbxProgram, AnOptionGetsTheUsageLine) {
  const std::string input = WriteFixture(false);
  const std::string usage =
      "usage: Dnml2Fbx <scene document> [<output>]; the output defaults to the document's folder and title with the "
      "extension .fbx; the output is written in that format whatever its extension; the mesh is read from the OBJ "
      "file of the output's folder and title (<output folder>/<output title>.obj); without an argument Dnml2Fbx "
      "writes Dnml2Fbx.dnio beside itself\n";
  const struct {
    std::string arguments;
    int exitCode;
    std::string output;
  } cases[] = {
      {" --help", 0, usage},
      {" -h", 0, usage},
      {" --help out.fbx", 255, "Dnml2Fbx: --help: no such option or file; " + usage},
      {" " + Quote(input) + " --output", 255, "Dnml2Fbx: --output: no such option or file; " + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = Translate(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(fs::exists(dir / "elsewhere/out.fbx"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/--output"));
  }
  fs::copy_file(input, dir / "elsewhere/--scene.dnml");
  const RunResult named = Translate(" --scene.dnml");
  EXPECT_EQ(named.exitCode, 0) << named.output;
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/--scene.fbx"));
}

// A read-only file of the user's at the output's name, or one the user's
// link there leads to, is refused as read-only, whatever the name, and kept.
TEST_F(Dnml2FbxProgram, AReadOnlyOutputIsRefusedAndKept) {
  const std::string input = WriteFixture(false);
  WriteAll(dir / "out/kept.fbx", "the user's model");
  fs::permissions(dir / "out/kept.fbx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("kept.fbx", dir / "out/link.x");
  for (const char* name : {"kept.fbx", "link.x"}) {
    SCOPED_TRACE(name);
    const std::string output = dir / (std::string("out/") + name);
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(run.output, "Dnml2Fbx: " + output + ": cannot write the output: the file is read-only; not replaced\n");
    EXPECT_EQ(ReadAll(dir / "out/kept.fbx"), "the user's model");
  }
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A coordinate of the mesh file that is not a finite number, or past what
// the mesh's float values hold, or a face's texture coordinate or normal
// that is not read before it (the reader would write the corner without it),
// fails the translation naming its line; no FBX file is left. UTF-16 text
// is checked as it is read.
TEST_F(Dnml2FbxProgram, AMeshFileCoordinateThatIsNoFiniteFloatIsRefused) {
  const std::string input = WriteFixture(false);
  const std::string rest = "v 1 0 0\nv 0 1 0\nf 1 2 3\n";
  std::string wide = "\xFF\xFE";
  for (char c : "v nan 0 0\n" + rest)
    wide += {c, '\0'};
  const struct {
    const char* name;
    std::string obj;
    const char* said;
  } cases[] = {
      {"not a number", "v nan 0 0\n" + rest, "line 1 (\"v nan 0 0\"): the coordinate nan is not a finite number"},
      {"past a float", "v 1e300 0 0\n" + rest,
       "line 1 (\"v 1e300 0 0\"): the coordinate 1e300 is out of range: the mesh's values are floats, at most "
       "3.4e+38 in size"},
      {"a texture coordinate past those read", "v 0 0 0\n" + rest.substr(0, 16) + "vt 0 0\nf 1/999 2/999 3/999\n",
       "line 5 (\"f 1/999 2/999 3/999\"): corner 1 refers to texture coordinate 999 of the 1 read before the face"},
      {"a normal past those read", "v 0 0 0\n" + rest.substr(0, 16) + "vn 0 0 1\nf 1//7 2//7 3//7\n",
       "line 5 (\"f 1//7 2//7 3//7\"): corner 1 refers to normal 7 of the 1 read before the face"},
      {"UTF-16 text", wide, "line 1 (\"v nan 0 0\"): the coordinate nan is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "out/scene.obj", c.obj);
    const std::string output = dir / "out/scene.fbx";
    const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(run.output,
              "Dnml2Fbx: " + output + ": " + (dir / "out/scene.obj") + ": cannot read the mesh file: " + c.said + "\n");
    EXPECT_FALSE(fs::exists(output));
  }
}

// A face of more corners than other programs read in one face makes its
// mesh triangles, said in a warning; the file reads back with every triangle
// of the face and of the mesh's other faces (beside the fixture's lines,
// which the reader counts as faces too).
TEST_F(Dnml2FbxProgram, AFaceOfTooManyCornersIsWrittenAsTriangles) {
  const std::string input = WriteFixture(false);
  const int corners = 40000;
  std::string obj;
  std::string face = "f";
  for (int i = 0; i < corners; ++i) {
    const double angle = 2 * 3.141592653589793 * i / corners;
    obj += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
    face += " " + std::to_string(i + 1);
  }
  WriteAll(dir / "out/scene.obj", obj + face + "\nf 1 2 3 4\n");
  const std::string output = dir / "out/scene.fbx";
  const RunResult run = Translate(" " + Quote(input) + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "Dnml2Fbx: " + output +
                            ": warning: mesh \"default\": a face of 40000 corners is past the 32767 corners a face may "
                            "have in other programs; the mesh is written as triangles\n");
  const RunResult info = RunIn(dir / "out", "assimp info scene.fbx");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  WriteAll(dir / "out/one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_EQ(Translate(" " + Quote(input) + " " + Quote(dir / "out/one.fbx")).exitCode, 0);
  const RunResult one = RunIn(dir / "out", "assimp info one.fbx");
  ASSERT_EQ(one.exitCode, 0) << one.output;
  EXPECT_EQ(std::stoi(InfoLine(info.output, "Faces:")) - std::stoi(InfoLine(one.output, "Faces:")),
            (corners - 2) + 2 - 1)
      << info.output;
}

}  // namespace

namespace {

// Two shots, one of a usual photo and one of 2e9 x 2e9 pixels (its own
// size or its camera's), and a camera response function of 2e9 values a
// sample.
std::string HugeShotDocument(bool ownSize) {
  const std::string huge = "2000000000";
  return "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
         "<CINF i=\"1\" n=\"Body\" sw=\"4000\" sh=\"3000\" fbw=\"36\" fbh=\"24\"/>\n"
         "<CINF i=\"2\" n=\"Wide\" sw=\"" +
         (ownSize ? std::string("4000") : huge) + "\" sh=\"" + (ownSize ? std::string("3000") : huge) +
         "\" fbw=\"36\" fbh=\"24\"><RESP><FUNC dim=\"" + huge + "\">1 2 3</FUNC></RESP></CINF>\n" +
         "<SHOT i=\"2\" n=\"Shot 1\" ci=\"1\" w=\"4000\" h=\"3000\"><IPLN img=\"photo.jpg\"/>"
         "<CFRM t=\"0\" cf=\"1\" fovx=\"50\"/></SHOT>\n"
         "<SHOT i=\"3\" n=\"Shot 2\" ci=\"2\" w=\"" +
         (ownSize ? huge : std::string("4000")) + "\" h=\"" + (ownSize ? huge : std::string("3000")) +
         "\"><IPLN img=\"photo2.jpg\"/><CFRM t=\"0\" cf=\"1\" fovx=\"50\"/></SHOT>\n</DNML>\n";
}

}  // namespace

// A shot of an image no photo can be is left out and a camera function of
// absurd dimension is not used, each said; the rest is translated.
TEST_F(Dnml2FbxProgram, AnImpossibleImageSizeOrFunctionIsLeftOutWithAWarning) {
  for (bool ownSize : {true, false}) {
    SCOPED_TRACE(ownSize ? "the shot's size" : "the camera's size");
    WriteAll(dir / "in/huge.dnml", HugeShotDocument(ownSize));
    const std::string output = dir / "out/huge.fbx";
    const RunResult run = Translate(" " + Quote(dir / "in/huge.dnml") + " " + Quote(output));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Dnml2Fbx: " + output +
                              ": warning: shot \"Shot 2\": its image of 2000000000 x 2000000000 pixels is past what "
                              "a photo can be (1000000 a side at most); the shot is left out"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("warning: camera \"Wide\": its response function states 2000000000 values a sample "
                              "(1024 at most); the function is not used"),
              std::string::npos)
        << run.output;
    // The usual shot's camera only: one focal length fewer than the same
    // document with both shots usual has.
    const std::size_t written = FocalLengths(ReadAll(output)).size();
    std::string usual = HugeShotDocument(ownSize);
    for (std::size_t at; (at = usual.find("\"2000000000\"")) != std::string::npos;)
      usual.replace(at, 12, "\"1000\"");
    WriteAll(dir / "in/usual.dnml", usual);
    const std::string both = dir / "out/usual.fbx";
    ASSERT_EQ(Translate(" " + Quote(dir / "in/usual.dnml") + " " + Quote(both)).exitCode, 0);
    EXPECT_GT(written, 0u);
    EXPECT_EQ(FocalLengths(ReadAll(both)).size(), written + 1);
  }
}
