// Dnml2Dwg run as a user would: the drawing of a full scene read back by the
// independent Node reader and by the project's reader, the description file,
// and the exit codes and messages of every failure.
#include "translators/dwg/tests/DwgTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace {

using dwg_test::AddLineObject;
using dwg_test::AddLocator;
using dwg_test::AddMeshObject;
using dwg_test::DrawingSummary;
using dwg_test::ReadFile;
using dwg_test::RunProgram;
using dwg_test::RunResult;
using dwg_test::TempDir;
using dwg_test::Vec3;

const char* const kNonAscii = "Z\xC3\xBCrich \xCE\xA9";  // one character in the code page, one outside

const std::vector<Vec3> kCube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<std::vector<int>> kCubeFaces{{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                               {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
const std::vector<Vec3> kTriangle{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
const std::vector<Vec3> kLine1{{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, kLine2{{-1, -1, -1}, {7, 8, 9}};
const Vec3 kLocA{0, 0, 0}, kLocB{3, 4, 0}, kLocKind1{-10, 20, 5}, kLocC{1, 1, 1};

// The cube of quads, a triangle rotated 90 degrees about Z and moved by
// (10, 0, 0), locators of kinds 3, 3, 1 and 3 (the second named in
// non-ASCII), two lines; more adds to the project first.
void WriteFullScene(const std::string& path, const std::function<void(CdnmlProject*)>& more = {}) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  if (more) more(p);
  AddMeshObject(p, "cube", kCube, kCubeFaces);
  CdnmlSceneObject* tri = AddMeshObject(p, "triangle", kTriangle, {{1, 2, 3}});
  CdnmlTransform* xf = tri->AddTransform();
  xf->AddRotation()->SetZ(90);
  xf->AddTranslation()->SetX(10);
  AddLocator(p, "A", 3, &kLocA);
  AddLocator(p, kNonAscii, 3, &kLocB);
  AddLocator(p, "K", 1, &kLocKind1);
  AddLocator(p, "C", 3, &kLocC);
  AddLineObject(p, kLine1);
  AddLineObject(p, kLine2);
  dwg_test::WriteScene(doc, path);
}

void ExpectNear(const Vec3& a, const Vec3& b) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

void ExpectFullScene(const DrawingSummary& s) {
  EXPECT_EQ(s.layers.at("Reference Points and Lines"), 90);
  EXPECT_EQ(s.layers.at("Reference Point Labels"), 223);
  EXPECT_EQ(s.layers.count("0"), 1u);
  EXPECT_EQ(s.pdmode, 2);
  EXPECT_EQ(s.pdsize, -2.0);
  EXPECT_EQ(s.insunits, 0);
  // The entities (the turned triangle reaches x 10, the lines -1 and 9) and
  // the kind-1 reference point, which is not drawn.
  ExpectNear(s.extmin, {-10, -1, -1});
  ExpectNear(s.extmax, {10, 20, 9});
  EXPECT_EQ(s.vportCenter, (std::array<double, 2>{0.5, 0.5}));
  EXPECT_EQ(s.vportHeight, 1.0);
  EXPECT_EQ(s.vportWidth, 1.0);

  // Subdivision meshes at level 0 on the default layer; the face list holds
  // the document's numbers less one.
  ASSERT_EQ(s.meshes.size(), 2u);
  EXPECT_EQ(s.meshes[0].vertices, kCube);
  std::vector<int> cubeFaces;
  for (const auto& f : kCubeFaces) {
    cubeFaces.push_back(static_cast<int>(f.size()));
    for (int v : f)
      cubeFaces.push_back(v - 1);
  }
  EXPECT_EQ(s.meshes[0].faces, cubeFaces);
  for (const auto& m : s.meshes) {
    EXPECT_EQ(m.level, 0);
    EXPECT_EQ(m.layer, "0");
  }
  const double a = 90 * 3.14159265359 / 180;  // the translators' degree conversion
  ASSERT_EQ(s.meshes[1].vertices.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3& v = kTriangle[i];
    ExpectNear(s.meshes[1].vertices[i],
               {10 + std::cos(a) * v[0] - std::sin(a) * v[1], std::sin(a) * v[0] + std::cos(a) * v[1], v[2]});
  }
  EXPECT_EQ(s.meshes[1].faces, (std::vector<int>{3, 0, 1, 2}));

  ASSERT_EQ(s.points.size(), 3u);
  const Vec3 labelled[] = {kLocA, kLocB, kLocC};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.points[i].position, labelled[i]);
    EXPECT_EQ(s.points[i].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(s.points[i].layer, "Reference Points and Lines");
  }
  ASSERT_EQ(s.polylines.size(), 2u);
  EXPECT_EQ(s.polylines[0].vertices, kLine1);
  EXPECT_EQ(s.polylines[1].vertices, kLine2);
  for (const auto& l : s.polylines) {
    EXPECT_FALSE(l.closed);
    EXPECT_EQ(l.layer, "Reference Points and Lines");
  }

  const double radius = std::sqrt(10.0 * 10 + 20 * 20 + 5 * 5);  // the kind-1 locator is the farthest
  const double h = radius / 150;
  ASSERT_EQ(s.blocks.count("PointLabel-BLOCK"), 1u);
  ASSERT_EQ(s.blocks.at("PointLabel-BLOCK").size(), 1u);
  const auto& d = s.blocks.at("PointLabel-BLOCK")[0];
  EXPECT_EQ(d.tag, "Tag");
  EXPECT_EQ(d.prompt, "Prompt");
  EXPECT_EQ(d.text, "DEFAULT");
  EXPECT_NEAR(d.height, h, 1e-12);
  ExpectNear(d.position, {h / 4, 0, h / 4});
  EXPECT_EQ(d.fieldLength, 25);
  EXPECT_EQ(d.flags, 0);
  EXPECT_EQ(d.layer, "0");

  ASSERT_EQ(s.inserts.size(), 3u);
  const char* names[] = {"A", kNonAscii, "C"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.inserts[i].block, "PointLabel-BLOCK");
    EXPECT_EQ(s.inserts[i].position, labelled[i]);
    ASSERT_EQ(s.inserts[i].texts.size(), 1u);
    EXPECT_EQ(s.inserts[i].texts[0], names[i]);
    EXPECT_EQ(s.inserts[i].tags[0], "Tag");
    EXPECT_EQ(s.inserts[i].layers[0], "Reference Point Labels");
    EXPECT_EQ(s.inserts[i].normals[0], (Vec3{0, -1, 0}));
  }
}

TEST(Dnml2DwgProgram, WritesTheSceneThatBothReadersFind) {
  TempDir in, work;
  WriteFullScene(in / "scene.dnml");
  const RunResult r = RunProgram({DN_DNML2DWG, in / "scene.dnml", "out.dwg"}, work.Path(), in.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "wrote out.dwg\n");
  EXPECT_EQ(r.err, "");
  const std::string drawing = work / "out.dwg";
  ASSERT_TRUE(std::filesystem::exists(drawing));
  {
    SCOPED_TRACE("project's reader");
    ExpectFullScene(dwg_test::SummaryByOwnReader(drawing));
  }
  {
    SCOPED_TRACE("first independent reader");
    const QJsonObject json = dwg_test::NodeRead(DN_DWG_NODE_SCRIPT, drawing, work.Path());
    EXPECT_EQ(json["status"].toInt(-1), 0);
    ExpectFullScene(dwg_test::SummaryFromNodeJson(json));
  }
  {
    SCOPED_TRACE("second independent reader");
    const QJsonObject json = dwg_test::NodeRead(DN_DWG_NODE_SECOND_SCRIPT, drawing, work.Path());
    EXPECT_TRUE(json["read"].toBool());
    EXPECT_EQ(json["error"].toInt(-1), 0);
    EXPECT_EQ(json["version"].toInt(), 16);
    std::map<std::string, int> layers;
    for (const QJsonValue& l : json["layers"].toArray())
      layers[l["name"].toString().toStdString()] = l["color"].toInt();
    EXPECT_EQ(layers, (std::map<std::string, int>{
                          {"0", 7}, {"Reference Points and Lines", 90}, {"Reference Point Labels", 223}}));
    // Its kinds of model-space entities, in file order (it has none for
    // subdivision meshes), and the label block.
    std::map<std::string, std::vector<std::string>> blocks;
    for (const QJsonValue& b : json["blocks"].toArray()) {
      auto& entities = blocks[b["name"].toString().toStdString()];
      for (const QJsonValue& e : b["entities"].toArray())
        entities.push_back(e.toString().toStdString());
    }
    EXPECT_TRUE(json["imported"].toBool());
    EXPECT_EQ(blocks["*Model_Space"], (std::vector<std::string>{"POINT", "POINT", "POINT", "POLYLINE", "POLYLINE",
                                                                "INSERT", "INSERT", "INSERT"}));
    EXPECT_EQ(blocks.count("PointLabel-BLOCK"), 1u);
  }
}

// Shots do not reach a drawing: two of one id, one of a negative id and
// shots without a camera device (none named, or one named that is not
// there) leave the drawing as it is without them, and nothing is said.
TEST(Dnml2DwgProgram, ShotsOfAnyIdOrCameraLeaveTheDrawingAsItIs) {
  TempDir in, work;
  WriteFullScene(in / "plain.dnml");
  WriteFullScene(in / "shots.dnml", [](CdnmlProject* p) {
    for (const auto& [id, cameraInfo] : {std::pair{5, 0}, {5, 0}, {-3, 0}, {7, 99}}) {
      CdnmlShot* shot = p->AddShot();
      shot->SetId(id);
      shot->SetName(CdnString(u"Shot"));
      shot->SetCameraInfoId(cameraInfo);
      shot->AddImagePlane()->SetImage(CdnString(u"photo.jpg"));
      CdnmlCameraFrame* frame = shot->AddCameraFrame();
      frame->SetValid(true);
      frame->SetFov(50);
    }
  });
  for (const char* name : {"plain", "shots"}) {
    const RunResult r = RunProgram({DN_DNML2DWG, in / (std::string(name) + ".dnml"), std::string(name) + ".dwg"},
                                   work.Path(), in.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + std::string(name) + ".dwg\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(ReadFile(work / "shots.dwg"), ReadFile(work / "plain.dwg"));
}

// The program installs no hook at run time and none of what it links reports
// one missing: a translation as a user runs it writes no missing-hook text.
TEST(Dnml2DwgProgram, StartsWithEveryHookItUsesInstalled) {
  TempDir in;
  WriteFullScene(in / "scene.dnml");
  const RunResult r = RunProgram({DN_DNML2DWG, in / "scene.dnml", in / "scene.dwg"}, "/", in.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("not installed"), std::string::npos) << r.err;
}

TEST(Dnml2DwgProgram, OneArgumentWritesBesideTheInput) {
  TempDir in;
  WriteFullScene(in / "my scene.v2.dnml");
  const RunResult r = RunProgram({DN_DNML2DWG, in / "my scene.v2.dnml"}, "/", in.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(in / "my scene.v2.dwg"));
  EXPECT_EQ(r.out, "wrote " + (in / "my scene.v2.dwg") + "\n");
}

// An input without extension gets ".dwg" appended.
TEST(Dnml2DwgProgram, AnInputWithoutExtensionGetsTheDrawingsExtension) {
  TempDir in;
  WriteFullScene(in / "scene");
  const RunResult r = RunProgram({DN_DNML2DWG, in / "scene"}, "/", in.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(in / "scene.dwg"));
  EXPECT_EQ(r.out, "wrote " + (in / "scene.dwg") + "\n");
}

TEST(Dnml2DwgProgram, WithoutArgumentsDescribesItselfBesideTheProgram) {
  TempDir dir;
  const std::string copy = dir / "Dnml2Dwg";
  std::filesystem::copy_file(DN_DNML2DWG, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  for (int run = 0; run < 2; ++run) {
    const RunResult r = RunProgram({copy}, "/", dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string description = dir / "Dnml2Dwg.dnio";
    ASSERT_TRUE(std::filesystem::exists(description));
    const RunResult text = RunProgram({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", description}, dir.Path(), dir.Path());
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, ReadFile(DN_TEST_DATA_DIR "/Dnml2Dwg.dnio.golden.xml"));
    const RunResult lint = RunProgram({"xmllint", "--noout", description}, dir.Path(), dir.Path());
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Dnml2Dwg.dwg"));
}

// Faces the drawing cannot hold are left out of their mesh, each named in a
// warning line; a mesh left without faces is not written, and says so. Both
// the project's reader and the independent one find every other face.
TEST(Dnml2DwgProgram, InvalidFacesAreLeftOutWithAWarningNamingThem) {
  const struct {
    const char* mesh;
    std::vector<std::vector<int>> faces;
    std::vector<int> written;  // the face list read back; empty: no mesh
    const char* warning;       // "" for none
  } rows[] = {
      {"good", {{1, 2, 3}}, {3, 0, 1, 2}, ""},
      {"past the points",
       {{1, 2, 99}, {1, 2, 3}},
       {3, 0, 1, 2},
       "mesh \"past the points\": 1 of 2 faces left out: face 1 (refers to point 99 of 3)"},
      {"zero and short",
       {{1, 2, 3}, {0, 1, 2}, {1, 2}, {3, 2, 1}},
       {3, 0, 1, 2, 3, 2, 1, 0},
       "mesh \"zero and short\": 2 of 4 faces left out: face 2 (refers to point 0 of 3), face 3 (2 corners)"},
      {"nothing left",
       {{4, 5, 6}},
       {},
       "mesh \"nothing left\": 1 of 1 faces left out: face 1 (refers to point 4 of 3); the mesh has no face left "
       "and is not written"},
  };
  TempDir dir;
  {
    CdnmlDocument doc;
    CdnmlProject* p = doc.CreateProject();
    for (const auto& row : rows)
      AddMeshObject(p, row.mesh, kTriangle, row.faces);
    dwg_test::WriteScene(doc, dir / "faces.dnml");
  }
  const RunResult r = RunProgram({DN_DNML2DWG, dir / "faces.dnml", "out.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string expected;
  std::vector<std::vector<int>> written;
  for (const auto& row : rows) {
    if (*row.warning) expected += std::string("Dnml2Dwg: out.dwg: warning: ") + row.warning + "\n";
    if (!row.written.empty()) written.push_back(row.written);
  }
  EXPECT_EQ(r.err, expected);
  const std::string drawing = dir / "out.dwg";
  const DrawingSummary own = dwg_test::SummaryByOwnReader(drawing);
  const DrawingSummary other =
      dwg_test::SummaryFromNodeJson(dwg_test::NodeRead(DN_DWG_NODE_SCRIPT, drawing, dir.Path()));
  for (const DrawingSummary* s : {&own, &other}) {
    std::vector<std::vector<int>> faces;
    for (const auto& m : s->meshes) {
      faces.push_back(m.faces);
      EXPECT_EQ(m.vertices, kTriangle);
    }
    EXPECT_EQ(faces, written);
  }
}

struct FailureCase {
  const char* name;
  std::function<std::vector<std::string>(const TempDir&)> args;
  int exitCode;  // as the shell sees it
  const char* message;
  // What standard output holds: the save's own line, when one was tried.
  std::function<std::string(const TempDir&)> out = nullptr;
};

// Whether the text holds printable ASCII and line ends only.
bool IsPlainText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

TEST(Dnml2DwgProgram, FailuresExitWithTheirCodeAMessageAndNoDrawing) {
  const std::string longName = std::string(260, 'n') + ".dnml";
  const FailureCase cases[] = {
      {"empty input", [](const TempDir&) { return std::vector<std::string>{""}; }, 255, "no scene document"},
      {"input path over 259 bytes", [&](const TempDir& d) { return std::vector<std::string>{d / longName}; }, 255,
       "longer than 259"},
      {"output path over 259 bytes",
       [&](const TempDir& d) {
         return std::vector<std::string>{d / "good.dnml", d / (longName + ".dwg")};
       },
       255, "longer than 259"},
      {"missing scene",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "absent.dnml", d / "out.dwg"};
       },
       254, "absent.dnml"},
      {"malformed scene",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "malformed.dnml", d / "out.dwg"};
       },
       254, "malformed.dnml"},
      {"not a scene document",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "other.dnml", d / "out.dwg"};
       },
       254, "not a scene document"},
      {"truncated scene",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "truncated.dnml", d / "out.dwg"};
       },
       254, "truncated.dnml"},
      {"unwritable output",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "good.dnml", d / "no/such/folder/out.dwg"};
       },
       253, "cannot write the drawing",
       [](const TempDir& d) { return "error writing " + (d / "no/such/folder/out.dwg") + "\n"; }},
      {"input path not UTF-8",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "\x8b.dnml", d / "out.dwg"};
       },
       255, "/0x8B.dnml: the path is not UTF-8 text"},
      {"output path not UTF-8",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "good.dnml", d / "\x8b.dwg"};
       },
       255, "/0x8B.dwg: the path is not UTF-8 text"},
      {"compressed project",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "scene.3dp", d / "out.dwg"};
       },
       254,
       "scene.3dp: cannot read the scene document: the file holds gzip-compressed data, not an XML scene document"},
      {"binary data",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "noise.dnml", d / "out.dwg"};
       },
       254, "the file holds binary data, not an XML scene document"},
      {"scene cut inside an end tag",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "cut.dnml", d / "out.dwg"};
       },
       254, "the document is cut short: it ends early, at line "},
      {"byte that is not UTF-8",
       [](const TempDir& d) {
         return std::vector<std::string>{d / "latin.dnml", d / "out.dwg"};
       },
       254,
       "line 2: the text is not in the encoding its declaration names (UTF-8 unless declared otherwise): "
       "the byte 0x8B is not UTF-8 text"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFullScene(dir / "good.dnml");
    const std::string good = ReadFile(dir / "good.dnml");
    dwg_test::WriteFile(dir / "malformed.dnml", "this is <not xml");
    dwg_test::WriteFile(dir / "other.dnml", "<?xml version=\"1.0\"?>\n<OTHER/>\n");
    dwg_test::WriteFile(dir / "truncated.dnml", good.substr(0, good.size() / 2));
    dwg_test::WriteFile(dir / "scene.3dp", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x8b\x8b", 12));
    dwg_test::WriteFile(dir / "noise.dnml", std::string("\x00\x01\x02\xfe\x8b<DNML>", 11));
    dwg_test::WriteFile(dir / "cut.dnml", good.substr(0, good.rfind("</") + 3));
    dwg_test::WriteFile(dir / "latin.dnml", "<DNML v=\"1.4.10\">\n<L n=\"\x8b\"/>\n</DNML>\n");
    dwg_test::WriteFile(dir / "\x8b.dnml", good);
    std::vector<std::string> argv{DN_DNML2DWG};
    for (const std::string& a : c.args(dir))
      argv.push_back(a);
    const RunResult r = RunProgram(argv, dir.Path(), dir.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dwg_test::CountLinesOf(r.err), 1) << r.err;
    EXPECT_TRUE(IsPlainText(r.err)) << r.err;
    EXPECT_EQ(r.out, c.out ? c.out(dir) : std::string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
      EXPECT_NE(entry.path().extension(), ".dwg") << entry.path();
  }
}

// A drawing written over a private file of the user's stays private.
TEST(Dnml2DwgProgram, AReplacedOutputKeepsItsPermissions) {
  TempDir dir;
  WriteFullScene(dir / "scene.dnml");
  dwg_test::WriteFile(dir / "private.dwg", "the user's drawing");
  ASSERT_EQ(::chmod((dir / "private.dwg").c_str(), 0600), 0);
  const RunResult run = RunProgram({DN_DNML2DWG, dir / "scene.dnml", dir / "private.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "private.dwg").rfind("AC1024", 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "private.dwg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// An output that names the scene document or the mesh file read beside it
// (itself, or through a link) is refused: the drawing would take the user's
// file in its place.
TEST(Dnml2DwgProgram, AnOutputThatIsTheSceneOrItsMeshFileIsRefusedAndTheFileKept) {
  TempDir dir;
  WriteFullScene(dir / "scene.dnml");
  const std::string scene = ReadFile(dir / "scene.dnml");
  dwg_test::WriteFile(dir / "model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_EQ(::symlink("scene.dnml", (dir / "scene-link.dwg").c_str()), 0);
  ASSERT_EQ(::symlink("model.obj", (dir / "model").c_str()), 0);
  const struct {
    std::string output;
    const char* taken;
  } cases[] = {
      {dir / "scene.dnml", "the input scene document"},
      {dir / "scene-link.dwg", "the input scene document"},
      {dir / "model.obj", "the mesh file the translation reads beside it"},
      {dir / "model", "the mesh file the translation reads beside it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = RunProgram({DN_DNML2DWG, dir / "scene.dnml", c.output}, dir.Path(), dir.Path());
    EXPECT_EQ(run.exitCode, 253) << run.err;
    EXPECT_EQ(run.err, "Dnml2Dwg: " + c.output + ": cannot write the output: it is " + c.taken + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / "scene.dnml"), scene);
    EXPECT_EQ(ReadFile(dir / "model.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  }
}

// In a sticky folder anyone may write in, a link another user put at the
// output's name is not written through: the run fails with the reason and
// the user's file the link names keeps its content. The user's own link
// there is followed.
TEST(Dnml2DwgProgram, AnotherUsersLinkAtTheOutputInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir dir;
  WriteFullScene(dir / "good.dnml");
  dwg_test::WriteFile(dir / "mine.dwg", "the user's drawing");
  const std::string shared = dir / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string planted = shared + "/out.dwg", own = shared + "/own.dwg";
  ASSERT_EQ(::symlink("../mine.dwg", planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::symlink("../mine.dwg", own.c_str()), 0);
  const RunResult refused = RunProgram({DN_DNML2DWG, dir / "good.dnml", planted}, dir.Path(), dir.Path());
  EXPECT_EQ(refused.exitCode, 253) << refused.err;
  EXPECT_NE(refused.err.find("a link of another user in a shared folder"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(dir / "mine.dwg"), "the user's drawing");
  // Nor a planted link as the output's folder.
  const std::string folder = shared + "/folder";
  ASSERT_EQ(::symlink("..", folder.c_str()), 0);
  ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
  const RunResult throughFolder =
      RunProgram({DN_DNML2DWG, dir / "good.dnml", folder + "/mine.dwg"}, dir.Path(), dir.Path());
  EXPECT_EQ(throughFolder.exitCode, 253) << throughFolder.err;
  EXPECT_EQ(throughFolder.err, "Dnml2Dwg: " + folder + "/mine.dwg: cannot write the output: its folder " + folder +
                                   " is a link of another user in a shared folder; not written through\n");
  EXPECT_EQ(ReadFile(dir / "mine.dwg"), "the user's drawing");
  // Nor the user's own link leading through it, nor a chain of them.
  ASSERT_EQ(::symlink("folder", (shared + "/own-folder").c_str()), 0);
  ASSERT_EQ(::symlink("shared/own-folder/.", (dir / "chain").c_str()), 0);
  for (const std::string& through : {shared + "/own-folder/mine.dwg", std::string(dir / "chain/mine.dwg")}) {
    const RunResult chained = RunProgram({DN_DNML2DWG, dir / "good.dnml", through}, dir.Path(), dir.Path());
    EXPECT_EQ(chained.exitCode, 253) << chained.err;
    EXPECT_EQ(chained.err, "Dnml2Dwg: " + through + ": cannot write the output: it leads through " + folder +
                               ", a link of another user in a shared folder; not written through\n");
    EXPECT_EQ(ReadFile(dir / "mine.dwg"), "the user's drawing");
  }
  const RunResult followed = RunProgram({DN_DNML2DWG, dir / "good.dnml", own}, dir.Path(), dir.Path());
  EXPECT_EQ(followed.exitCode, 0) << followed.err;
  EXPECT_NE(ReadFile(dir / "mine.dwg"), "the user's drawing");
  EXPECT_TRUE(std::filesystem::is_symlink(own));
}

}  // namespace

namespace {

// What the drawing cannot hold because it is not a finite number is left out,
// each element named in a warning line; the rest of the mesh keeps its faces
// with its points numbered anew. Both the project's reader and the
// independent one read the drawing, with finite extents.
TEST(Dnml2DwgProgram, NonFiniteCoordinatesAreLeftOutWithAWarningNamingThem) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    const char* name;
    std::function<void(CdnmlProject*)> build;
    std::vector<std::vector<int>> written;  // the face lists read back, one per mesh
    std::size_t points, polylines;
    const char* warnings;
  } rows[] = {
      {"mesh point not a number",
       [&](CdnmlProject* p) {
         AddMeshObject(p, "last", {kTriangle[0], kTriangle[1], kTriangle[2], {nan, 0, 0}}, {{1, 2, 3}, {1, 2, 4}});
       },
       {{3, 0, 1, 2}},
       1,
       0,
       "mesh \"last\": 1 of 4 points are not finite and are left out: point 4\n"
       "mesh \"last\": 1 of 2 faces left out: face 2 (point 4 is not finite)\n"},
      {"infinite mesh point among others",
       [&](CdnmlProject* p) {
         AddMeshObject(p, "middle", {kTriangle[0], {inf, 0, 0}, kTriangle[1], kTriangle[2]}, {{1, 3, 4}, {1, 2, 3}});
       },
       {{3, 0, 1, 2}},
       1,
       0,
       "mesh \"middle\": 1 of 4 points are not finite and are left out: point 2\n"
       "mesh \"middle\": 1 of 2 faces left out: face 2 (point 2 is not finite)\n"},
      {"points beyond the numbers once scaled",
       [&](CdnmlProject* p) {
         CdnmlScaling* s = AddMeshObject(p, "huge", kTriangle, {{1, 2, 3}})->AddTransform()->AddScaling();
         s->SetX(1e308);
         s->SetY(1e308);
         s->SetZ(1e308);
       },
       {},
       1,
       0,
       "mesh \"huge\": 2 of 3 points are not finite and are left out: point 2, point 3\n"
       "mesh \"huge\": 1 of 1 faces left out: face 1 (point 2 is not finite); the mesh has no face left and is "
       "not written\n"},
      {"reference point not a number",
       [&](CdnmlProject* p) {
         const Vec3 lost{nan, 1, 2};
         AddLocator(p, "lost", 3, &lost);
       },
       {},
       1,
       0,
       "reference point \"lost\": position (nan 1 2) is not finite; the point and its label are left out\n"},
      {"infinite line vertex",
       [&](CdnmlProject* p) {
         AddLineObject(p, kLine1);
         AddLineObject(p, {{0, 0, 0}, {-inf, 0, 0}})->SetName(CdnString(u"wire"));
       },
       {},
       1,
       1,
       "line 2 \"wire\": vertex 2 (-inf 0 0) is not finite; the line is left out\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    {
      CdnmlDocument doc;
      CdnmlProject* p = doc.CreateProject();
      AddLocator(p, "A", 3, &kLocB);
      row.build(p);
      dwg_test::WriteScene(doc, dir / "scene.dnml");
    }
    const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (std::string rest = row.warnings; !rest.empty();) {
      const std::size_t end = rest.find('\n') + 1;
      expected += "Dnml2Dwg: out.dwg: warning: " + rest.substr(0, end);
      rest.erase(0, end);
    }
    EXPECT_EQ(r.err, expected);
    const std::string drawing = dir / "out.dwg";
    const DrawingSummary own = dwg_test::SummaryByOwnReader(drawing);
    const DrawingSummary other =
        dwg_test::SummaryFromNodeJson(dwg_test::NodeRead(DN_DWG_NODE_SCRIPT, drawing, dir.Path()));
    for (const DrawingSummary* s : {&own, &other}) {
      std::vector<std::vector<int>> faces;
      for (const auto& m : s->meshes) {
        faces.push_back(m.faces);
        EXPECT_EQ(m.vertices, kTriangle);
      }
      EXPECT_EQ(faces, row.written);
      EXPECT_EQ(s->points.size(), row.points);
      EXPECT_EQ(s->polylines.size(), row.polylines);
      EXPECT_EQ(s->inserts.size(), row.points);
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isfinite(s->extmin[k]) && std::isfinite(s->extmax[k])) << k;
    }
  }
}

// A material group's face range far past its mesh is cut to the mesh's faces
// with the document reader's warning; the program runs within an address
// space far below what the range would take.
TEST(Dnml2DwgProgram, AFaceRangePastTheMeshIsCutWithTheReadersWarning) {
  TempDir dir;
  dwg_test::WriteFile(dir / "range.dnml",
                      "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n<SOBJ i=\"1\" n=\"Quad\"><MESH>\n"
                      "<V x=\"0\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"1\" z=\"0\"/>"
                      "<V x=\"0\" y=\"1\" z=\"0\"/><F v=\"1 2 3\"/><F v=\"1 3 4\"/>\n"
                      "<MG m=\"1\" f=\"1-2000000000\"/>\n</MESH></SOBJ>\n</DNML>\n");
  const RunResult r =
      RunProgram({DN_DNML2DWG, dir / "range.dnml", "out.dwg"}, dir.Path(), dir.Path(), std::uint64_t(256) << 20);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "Dnml2Dwg: " + (dir / "range.dnml") +
                       ": line 5: warning: attribute \"f\" of \"MG\": a range goes past the mesh's 2 faces; cut at "
                       "face 2\n");
  const DrawingSummary own = dwg_test::SummaryByOwnReader(dir / "out.dwg");
  ASSERT_EQ(own.meshes.size(), 1u);
  EXPECT_EQ(own.meshes[0].faces, (std::vector<int>{3, 0, 1, 2, 3, 0, 2, 3}));
}

}  // namespace

namespace {

// A scene whose model is a compact mesh named by reference, as the client
// writes one: a locator and the model's scene object.
void WriteReferencedModelScene(const std::string& path) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  AddLocator(p, "A", 3, &kLocA);
  CdnmlSceneObject* model = p->AddSceneObject();
  model->SetName(CdnString(u"Bowl"));
  model->AddCompactMesh()->SetXrefId(CdnString(u"mesh-1"));
  dwg_test::WriteScene(doc, path);
}

}  // namespace

// The model a document names by reference is read from the OBJ file beside
// the output (under its title): its faces in the drawing as both readers
// count them, one subdivision mesh per group. Without the file the drawing
// says it leaves the model out.
TEST(Dnml2DwgProgram, TheModelBesideTheOutputIsInTheDrawing) {
  TempDir dir;
  WriteReferencedModelScene(dir / "scene.dnml");
  dwg_test::WriteFile(dir / "out.obj",
                      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                      "g first\nf 1 2 3\nf 1 3 4\ng second\nf 1 2 5\nf 2 3 5 4\n");
  const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto faces = [](const DrawingSummary& s) {
    std::size_t n = 0;
    for (const auto& m : s.meshes)
      for (std::size_t k = 0; k < m.faces.size(); k += std::size_t(m.faces[k]) + 1)
        ++n;
    return n;
  };
  const DrawingSummary own = dwg_test::SummaryByOwnReader(dir / "out.dwg");
  const DrawingSummary node =
      dwg_test::SummaryFromNodeJson(dwg_test::NodeRead(DN_DWG_NODE_SCRIPT, dir / "out.dwg", dir.Path()));
  for (const DrawingSummary* s : {&own, &node}) {
    ASSERT_EQ(s->meshes.size(), 2u);
    EXPECT_EQ(faces(*s), 4u);
    // The second group: a triangle then a quad, as written.
    ASSERT_EQ(s->meshes[1].faces.size(), 9u);
    EXPECT_EQ(s->meshes[1].faces[0], 3);
    EXPECT_EQ(s->meshes[1].faces[4], 4);
    EXPECT_EQ(s->points.size(), 1u);
  }
  EXPECT_EQ(own.meshes[0].vertices, node.meshes[0].vertices);
  dwg_test::ExpectBothReadersAccept(dir / "out.dwg", dir.Path());

  // Without the mesh file: the drawing of the rest, and the warning.
  std::filesystem::remove(dir / "out.obj");
  const RunResult without = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(without.exitCode, 0) << without.err;
  EXPECT_EQ(without.err,
            "Dnml2Dwg: out.dwg: warning: the model \"Bowl\" (a compact mesh the document names by "
            "reference) is not in the drawing: no mesh file out.obj beside the output\n");
  EXPECT_TRUE(dwg_test::SummaryByOwnReader(dir / "out.dwg").meshes.empty());

  // A mesh file that does not read fails the translation and leaves no drawing.
  std::filesystem::remove(dir / "out.dwg");
  dwg_test::WriteFile(dir / "out.obj", "v 0 0 0\nv 1 2\n");
  const RunResult damaged = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
  EXPECT_EQ(damaged.exitCode, 256 - 3);
  EXPECT_NE(damaged.err.find("out.obj: cannot read the mesh file"), std::string::npos) << damaged.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.dwg"));
}

// The header's extents are the corners of what the drawing holds, as both
// the project's reader and the independent one read them: a model from the
// mesh file beside the output, lines, a mesh moved by its object's matrix;
// a drawing of nothing keeps the inverted corners.
TEST(Dnml2DwgProgram, TheExtentsEncloseTheEntitiesAsBothReadersReadThem) {
  const struct {
    const char* name;
    std::function<void(CdnmlProject*)> build;
    const char* obj;  // the mesh file beside the output, or null
    Vec3 extmin, extmax;
  } cases[] = {
      {"the model beside the output and a reference point",
       [](CdnmlProject* p) {
         const Vec3 at{-0.5, 2, 0.25};
         AddLocator(p, "A", 3, &at);
         CdnmlSceneObject* model = p->AddSceneObject();
         model->SetName(CdnString(u"Bowl"));
         model->AddCompactMesh()->SetXrefId(CdnString(u"mesh-1"));
       },
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 3\nf 1 2 3\nf 1 3 4\n",
       {-0.5, 0, 0},
       {1, 2, 3}},
      {"lines only",
       [](CdnmlProject* p) {
         AddLineObject(p, {{-2, 3, 4}, {5, -6, 7}, {0, 0, -8}});
       },
       nullptr,
       {-2, -6, -8},
       {5, 3, 7}},
      {"a mesh moved by its object",
       [](CdnmlProject* p) {
         AddMeshObject(p, "tri", kTriangle, {{1, 2, 3}})->AddTransform()->AddTranslation()->SetY(-100);
       },
       nullptr,
       {0, -100, 0},
       {1, -98, 3}},
      {"nothing", [](CdnmlProject*) {}, nullptr, {9999999, 9999999, 9999999}, {-9999999, -9999999, -9999999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CdnmlDocument doc;
    c.build(doc.CreateProject());
    dwg_test::WriteScene(doc, dir / "scene.dnml");
    if (c.obj) dwg_test::WriteFile(dir / "out.obj", c.obj);
    const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const DrawingSummary own = dwg_test::SummaryByOwnReader(dir / "out.dwg");
    const DrawingSummary node =
        dwg_test::SummaryFromNodeJson(dwg_test::NodeRead(DN_DWG_NODE_SCRIPT, dir / "out.dwg", dir.Path()));
    for (const DrawingSummary* s : {&own, &node}) {
      SCOPED_TRACE(s == &own ? "project's reader" : "independent reader");
      ExpectNear(s->extmin, c.extmin);
      ExpectNear(s->extmax, c.extmax);
      const auto [low, high] = dwg_test::EntityBounds(*s);
      if (c.obj) EXPECT_FALSE(s->meshes.empty());
      for (std::size_t k = 0; k < 3 && std::isfinite(low[k]); ++k) {
        EXPECT_LE(s->extmin[k], low[k]) << k;
        EXPECT_GE(s->extmax[k], high[k]) << k;
      }
    }
  }
}

// A face's corner the document's numbers cannot hold (4000000000) is named
// as lying past their range, not as the range's end.
TEST(Dnml2DwgProgram, APointIndexPastTheNumbersIsNamedSo) {
  TempDir dir;
  dwg_test::WriteFile(dir / "big.dnml",
                      "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n<SOBJ i=\"1\" n=\"Quad\"><MESH>\n"
                      "<V x=\"0\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"1\" z=\"0\"/>"
                      "<F v=\"1 2 4000000000\"/><F v=\"1 2 3\"/>\n</MESH></SOBJ>\n</DNML>\n");
  const RunResult r = RunProgram({DN_DNML2DWG, dir / "big.dnml", "out.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("point 2147483647 of"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("face 1 (refers to point 2147483647 or beyond (past what the document's numbers hold), of 3)"),
            std::string::npos)
      << r.err;
}

// The shot of an image no photo can be and a camera function of absurd
// dimension are said; the drawing (which holds no camera) is written.
TEST(Dnml2DwgProgram, AnImpossibleImageSizeOrFunctionIsSaid) {
  TempDir dir;
  dwg_test::WriteFile(dir / "huge.dnml",
                      "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n"
                      "<CINF i=\"1\" n=\"Wide\" sw=\"2000000000\" sh=\"2000000000\"><DISTO><FUNC dim=\"2000000000\">"
                      "1 2 3</FUNC></DISTO></CINF>\n<SHOT i=\"2\" n=\"Shot 1\" ci=\"1\"/>\n</DNML>\n");
  const RunResult r = RunProgram({DN_DNML2DWG, dir / "huge.dnml", "out.dwg"}, dir.Path(), dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "Dnml2Dwg: out.dwg: warning: shot \"Shot 1\": its image of 2000000000 x 2000000000 pixels is past what a "
            "photo can be (1000000 a side at most); the shot is left out\n"
            "Dnml2Dwg: out.dwg: warning: camera \"Wide\": its distortion function states 2000000000 values a sample "
            "(1024 at most); the function is not used\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "out.dwg"));
}

// ASCII text as UTF-16, big- or little-endian, with or without a byte
// order mark.
std::string Utf16(const std::string& text, bool big, bool mark) {
  std::string out = mark ? (big ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
  for (char c : text)
    out += big ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// A coordinate of the mesh file beside the output that is not a finite
// number, or past what the mesh's float values hold, or a face's texture
// coordinate or normal that is not read before it, fails the translation
// naming its line, and no drawing is left; the largest float and a value
// too small for one (read as zero) translate. UTF-16 text is checked as it
// is read.
TEST(Dnml2DwgProgram, AMeshFileCoordinateThatIsNoFiniteFloatIsRefusedNamingItsLine) {
  const char* const face = "v 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const struct {
    const char* name;
    std::string obj;
    const char* said;  // after "<obj>: cannot read the mesh file: "; "" when translated
  } cases[] = {
      {"not a number", std::string("v nan 0 0\n") + face,
       "line 1 (\"v nan 0 0\"): the coordinate nan is not a finite number"},
      {"infinite, with a sign", std::string("v 0 0 0\n") + face + "v 0 -inf 0\n",
       "line 5 (\"v 0 -inf 0\"): the coordinate -inf is not a finite number"},
      {"past a float", std::string("v 1e300 0 0\n") + face,
       "line 1 (\"v 1e300 0 0\"): the coordinate 1e300 is out of range: the mesh's values are floats, at most 3.4e+38 "
       "in size"},
      {"just past a float", std::string("v 0 0 -3.5e38\n") + face,
       "line 1 (\"v 0 0 -3.5e38\"): the coordinate -3.5e38 is out of range"},
      {"a normal", std::string("v 0 0 0\nvn 0 NAN 1\n") + face, "line 2 (\"vn 0 NAN 1\"): the coordinate NAN is not"},
      {"a texture coordinate", std::string("v 0 0 0\nvt +inf 0\n") + face,
       "line 2 (\"vt +inf 0\"): the coordinate +inf is not a finite number"},
      {"a statement over two lines", std::string("v 0 0 0\nv 0 1 \\\n  1e300\n") + face,
       "line 2 (\"v 0 1 1e300\"): the coordinate 1e300 is out of range"},
      {"after a byte order mark", std::string("\xEF\xBB\xBFv nan 0 0\n") + face, "line 1 (\"v nan 0 0\"): "},
      {"lines ended by carriage returns", "v 0 0 0\r\nv 1 0 0\rv 0 nan 0\rf 1 2 3\r",
       "line 3 (\"v 0 nan 0\"): the coordinate nan is not a finite number"},
      {"the last line without its end", std::string("v 0 0 0\n") + face + "v 0 0 inf",
       "line 5 (\"v 0 0 inf\"): the coordinate inf is not a finite number"},
      {"the largest float and an underflow", std::string("v 3.4028234e38 0 1e-300\n") + face, ""},
      {"a texture coordinate past those read", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/999 3/1\n",
       "line 5 (\"f 1/1 2/999 3/1\"): corner 2 refers to texture coordinate 999 of the 1 read before the face"},
      {"a normal past those read", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//7\n",
       "line 5 (\"f 1//1 2//1 3//7\"): corner 3 refers to normal 7 of the 1 read before the face"},
      {"counted back past the first", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/-2 2/-1 3/-1\n",
       "line 5 (\"f 1/-2 2/-1 3/-1\"): corner 1 refers to texture coordinate -2 of the 1 read before the face"},
      {"texture coordinate zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/0 2/0 3/0\n",
       "line 5 (\"f 1/0 2/0 3/0\"): corner 1 refers to texture coordinate 0 (indices count from 1)"},
      {"a texture coordinate read after the face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\nvt 0 0\n",
       "line 4 (\"f 1/1 2/1 3/1\"): corner 1 refers to texture coordinate 1 of the 0 read before the face"},
      {"texture coordinates and normals read before the face",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/-1/-1\nf 1//1 2//1 3//1\n", ""},
      {"UTF-16 text", Utf16(std::string("v nan 0 0\n") + face, false, true),
       "line 1 (\"v nan 0 0\"): the coordinate nan is not a finite number"},
      {"UTF-16 text without a mark, a face past the normals",
       Utf16("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n", true, false),
       "line 4 (\"f 1//1 2//1 3//1\"): corner 1 refers to normal 1 of the 0 read before the face"},
      {"UTF-16 text of a good mesh", Utf16(std::string("v 0 0 0\n") + face, true, true), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteReferencedModelScene(dir / "scene.dnml");
    dwg_test::WriteFile(dir / "out.obj", c.obj);
    const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", "out.dwg"}, dir.Path(), dir.Path());
    if (*c.said == '\0') {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(dwg_test::SummaryByOwnReader(dir / "out.dwg").meshes.size(), 1u);
      continue;
    }
    EXPECT_EQ(r.exitCode, 253) << r.err;
    EXPECT_EQ(dwg_test::CountLinesOf(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("Dnml2Dwg: out.dwg: out.obj: cannot read the mesh file: " + std::string(c.said), 0), 0u)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dwg"));
  }
}

// A read-only file of the user's at the output's name, or reached through
// the user's link, is refused as read-only and kept as it was.
TEST(Dnml2DwgProgram, AReadOnlyOutputIsRefusedAndKept) {
  TempDir dir;
  WriteFullScene(dir / "scene.dnml");
  dwg_test::WriteFile(dir / "kept.dwg", "the user's drawing");
  ASSERT_EQ(::chmod((dir / "kept.dwg").c_str(), 0444), 0);
  ASSERT_EQ(::symlink("kept.dwg", (dir / "link.dwg").c_str()), 0);
  for (const char* name : {"kept.dwg", "link.dwg"}) {
    SCOPED_TRACE(name);
    const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", name}, dir.Path(), dir.Path());
    EXPECT_EQ(r.exitCode, 253) << r.err;
    EXPECT_EQ(r.err,
              "Dnml2Dwg: " + std::string(name) + ": cannot write the output: the file is read-only; not replaced\n");
    EXPECT_EQ(ReadFile(dir / "kept.dwg"), "the user's drawing");
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The drawing goes only under its own extension, in any case: an output of
// another extension (one a reader would take for its own format) or of none
// is refused and nothing is written.
TEST(Dnml2DwgProgram, AnOutputOfAnotherExtensionIsRefused) {
  TempDir dir;
  WriteFullScene(dir / "scene.dnml");
  const struct {
    const char* name;
    bool written;
  } cases[] = {{"d.dxf", false}, {"d", false}, {"d.dwg.txt", false}, {"d.DWG", true}, {"e.dwg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunProgram({DN_DNML2DWG, dir / "scene.dnml", c.name}, dir.Path(), dir.Path());
    if (c.written) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(ReadFile(dir / c.name).rfind("AC1024", 0), 0u);
      continue;
    }
    EXPECT_EQ(r.exitCode, 253) << r.err;
    EXPECT_EQ(r.err, "Dnml2Dwg: " + std::string(c.name) +
                         ": cannot write the output: Dnml2Dwg writes only files of the extension .dwg; nothing "
                         "written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / c.name));
  }
}

// Another user's file in a sticky folder of theirs cannot be replaced by the
// user: the output named there, or the user's link to it, is refused saying
// whose file it is, and the file keeps its bytes.
TEST(Dnml2DwgProgram, AnotherUsersFileInASharedFolderIsRefusedSayingWhose) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string user = dir / "user", shared = dir / "shared";
  ASSERT_EQ(::mkdir(user.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteFullScene(user + "/scene.dnml");
  dwg_test::WriteFile(shared + "/theirs.dwg", "their drawing");
  ASSERT_EQ(::chmod((shared + "/theirs.dwg").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("../shared/theirs.dwg", (user + "/link.dwg").c_str()), 0);
  for (const std::string& name : {user, user + "/scene.dnml", user + "/link.dwg"})
    ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0);
  const struct {
    std::string output;
    std::string said;
  } cases[] = {
      {shared + "/theirs.dwg", "a file of another user in a shared folder; not replaced"},
      {"link.dwg", "it leads to ../shared/theirs.dwg, a file of another user in a shared folder; not replaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult r = RunProgram(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", DN_DNML2DWG, user + "/scene.dnml", c.output},
        user, dir.Path());
    EXPECT_EQ(r.exitCode, 253) << r.err;
    EXPECT_EQ(r.err, "Dnml2Dwg: " + c.output + ": cannot write the output: " + c.said + "\n");
    EXPECT_EQ(ReadFile(shared + "/theirs.dwg"), "their drawing");
  }
}

// Without an argument the description is written beside the program; one
// that cannot be written is said, with a failing exit. An argument of an
// option's form that names nothing gets the usage line, which says where
// the mesh is read from; a file of that name is read as a document.
TEST(Dnml2DwgProgram, AnUnwrittenDescriptionOrAnOptionFailsSayingWhy) {
  TempDir dir;
  const std::string copy = dir / "Dnml2Dwg";
  std::filesystem::copy_file(DN_DNML2DWG, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "Dnml2Dwg.dnio");
  const RunResult unwritten = RunProgram({copy}, "/", dir.Path());
  EXPECT_EQ(unwritten.exitCode, 253);
  EXPECT_EQ(
      unwritten.err.rfind("Dnml2Dwg: cannot write the translator description " + (dir / "Dnml2Dwg.dnio") + ": ", 0), 0u)
      << unwritten.err;
  EXPECT_EQ(dwg_test::CountLinesOf(unwritten.err), 1) << unwritten.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Dnml2Dwg.dnio"));

  const std::string usage =
      "usage: Dnml2Dwg <scene document> [<output>]; the output defaults to the document's folder and title with the "
      "extension .dwg; an output of another extension is refused; the mesh is read from the OBJ file of the output's "
      "folder and title (<output folder>/<output title>.obj); without an argument Dnml2Dwg writes Dnml2Dwg.dnio "
      "beside itself\n";
  WriteFullScene(dir / "scene.dnml");
  // The usage asked for goes to standard output with a succeeding exit.
  for (const char* asked : {"--help", "-h"}) {
    const RunResult r = RunProgram({DN_DNML2DWG, asked}, dir.Path(), dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help", "out.dwg"}, {"--version", "out.dwg"}, {"scene.dnml", "--output"}}) {
    std::vector<std::string> argv{DN_DNML2DWG};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const RunResult r = RunProgram(argv, dir.Path(), dir.Path());
    EXPECT_EQ(r.exitCode, 255) << r.err;
    const std::string& option = arguments[0][0] == '-' ? arguments[0] : arguments[1];
    EXPECT_EQ(r.err, "Dnml2Dwg: " + option + ": no such option or file; " + usage);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dwg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "scene.dwg"));
  }
  WriteFullScene(dir / "--scene.dnml");
  const RunResult named = RunProgram({DN_DNML2DWG, "--scene.dnml"}, dir.Path(), dir.Path());
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "--scene.dwg"));
}
