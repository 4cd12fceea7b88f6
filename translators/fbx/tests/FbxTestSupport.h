// Helpers of the Dnml2Fbx tests: a scratch folder, running a program through
// the shell in a working folder, the fixture scene and its OBJ beside it.
#pragma once

#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/generated/CdnmlElements.h"
#include "documents/xml/CxmlFormatter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fbx_test {

namespace fs = std::filesystem;

// Gives the tests a scratch folder that removes itself, whole-file reading and writing, a shell
// runner and the input scene. BuildFixtureScene fills a document in memory, which a test can hand
// straight to the exporter or save with WriteScene; WriteObjFixture puts the OBJ, its materials
// and its texture into a folder. The file helpers report no errors themselves, so a failed read
// shows up as empty text in the test's own checks.
class Scratch {
public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "dnml2fbx-XXXXXX").string();
    // mkdtemp overwrites the X's of the pattern in place, which is why it gets a writable string.
    // If it fails, the path stays empty.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Scratch() {
    std::error_code error;
    // Gives the owner full access again first, since entries cannot be removed from a folder a
    // test has made read-only. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, error);
    fs::remove_all(path_, error);
  }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Wraps the text in single quotes, where the shell leaves every character but the quote alone. A
// quote closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunResult {
  // Stays -1 when the command did not end by a normal exit, for example when a signal killed the
  // shell.
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs the command line in the folder through the shell.
inline RunResult RunIn(const std::string& folder, const std::string& command) {
  RunResult run;
  // The folder should be an absolute path: the log is opened by the shell after its cd, and again
  // below from the test's own working folder.
  const std::string log = folder + "/.run.log";
  // The command goes in unquoted so that it can hold arguments and shell syntax; callers quote
  // their own paths.
  const std::string line = "cd " + Quote(folder) + " && " + command + " >" + Quote(log) + " 2>&1";
  const int status = std::system(line.c_str());
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  std::error_code error;
  // Removed so that a test listing the folder finds only what the program left there.
  fs::remove(log, error);
  return run;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces an existing file. Binary mode keeps the bytes as given, including the CRLF line ends of
// the OBJ fixture.
inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline void WriteScene(const zp::CdnmlDocument& document, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  zp::CxmlFormatter formatter(out, zp::CxmlEncoding::Utf16);
  formatter.WriteDocument(document);
}

// Returns the locator it was given, so a further setting can be chained on, as for "C" below.
inline zp::CdnmlLocator* AddLocatorAt(zp::CdnmlLocator* l, const char* name, double x, double y, double z) {
  l->SetName(CdnString::FromUtf8(name));
  zp::CdnmlPosition* p = l->AddPosition();
  p->SetX(x);
  p->SetY(y);
  p->SetZ(z);
  return l;
}

// One row of the shot table. The camera info is given by id, and firstFrameValid affects frame 0
// only.
struct ShotSpec {
  const char* name;
  int cameraInfo;
  int frames;
  bool imagePlane;
  bool firstFrameValid;
};

// Frame rate 25, "ulin" 2, "upaxis" 2; the shots of the table (single-frame
// "Shot 1" at (1, 2, 3) turned (10, 20, 30), "fovx" 53.13); locators A
// (coloured), B and C ("a" set); "Group A" with two locators; an object
// without locators whose child has one; two lines of four vertices.
inline void BuildFixtureScene(zp::CdnmlDocument& document, bool withShots = true) {
  zp::CdnmlProject* p = document.CreateProject();
  p->AddTimeRange()->SetRate(25);
  zp::CdnmlExportPreferences* preferences = p->AddExportPreferences();
  preferences->SetLinearUnit(2);
  preferences->SetUpAxis(2);

  zp::CdnmlCameraInfo* big = p->AddCameraInfo();
  big->SetId(1);
  big->SetName(CdnString(u"Big"));
  big->SetWidth(4000);
  big->SetHeight(3000);
  big->SetFilmBackWidth(36);
  big->SetFilmBackHeight(24);
  // Shots name their camera info by id, so each one is registered under its id as well as added to
  // the project.
  document.RegisterCameraInfo(1, big);
  // This one has no image size or film back, unlike the first.
  zp::CdnmlCameraInfo* cam = p->AddCameraInfo();
  cam->SetId(2);
  cam->SetName(CdnString(u"Cam"));
  document.RegisterCameraInfo(2, cam);

  // "Moving" appears twice on purpose of the table: two shots share one name and the same content.
  const ShotSpec shots[] = {
      {"Shot 1", 1, 1, true, true}, {"Shot 2", 1, 1, true, true},    {"Moving", 2, 3, true, true},
      {"Moving", 2, 3, true, true}, {"No plane", 2, 3, false, true}, {"No cf", 2, 3, true, false},
  };
  // Without shots the loop runs over an empty vector; the camera infos, locators and lines are
  // still built.
  for (const ShotSpec& spec :
       withShots ? std::vector<ShotSpec>(std::begin(shots), std::end(shots)) : std::vector<ShotSpec>{}) {
    zp::CdnmlShot* shot = p->AddShot();
    shot->SetName(CdnString::FromUtf8(spec.name));
    shot->SetCameraInfoId(spec.cameraInfo);
    if (spec.imagePlane) shot->AddImagePlane()->SetImage(CdnString(u"photo.jpg"));
    for (int f = 0; f < spec.frames; ++f) {
      zp::CdnmlCameraFrame* frame = shot->AddCameraFrame();
      frame->SetTime(f);
      // In "No cf" frame 0 is invalid while frames 1 and 2 are valid.
      frame->SetValid(f == 0 ? spec.firstFrameValid : true);
      frame->SetFov(53.13);
      zp::CdnmlTranslation* t = frame->AddTranslation();
      // The camera moves one unit along X per frame: a three-frame shot goes through X = 1, 2 and
      // 3, and a single-frame shot stays at 1.
      t->SetX(1 + f);
      t->SetY(2);
      t->SetZ(3);
      zp::CdnmlRotation* r = frame->AddRotation();
      r->SetX(10);
      r->SetY(20);
      r->SetZ(30);
    }
  }

  zp::CdnmlLocator* a = AddLocatorAt(p->AddLocator(), "A", 0, 0, 0);
  zp::CdnmlColor* colour = a->AddColor();
  colour->SetRed(255);
  colour->SetGreen(128);
  colour->SetBlue(0);
  AddLocatorAt(p->AddLocator(), "B", 1, 0, 0);
  AddLocatorAt(p->AddLocator(), "C", 0, 1, 0)->SetAutomatic(true);

  zp::CdnmlSceneObject* group = p->AddSceneObject();
  group->SetName(CdnString(u"Group A"));
  AddLocatorAt(group->AddLocator(), "G1", 0, 0, 5);
  AddLocatorAt(group->AddLocator(), "G2", 0, 0, 6);
  zp::CdnmlSceneObject* empty = p->AddSceneObject();
  empty->SetName(CdnString(u"Empty"));
  zp::CdnmlSceneObject* child = empty->AddSceneObject();
  child->SetName(CdnString(u"Child"));
  AddLocatorAt(child->AddLocator(), "Hidden", 0, 0, 7);

  // Two unnamed objects with one line each: vertices at X = 0 to 3, with Y = 0 for the first line
  // and 1 for the second.
  for (int l = 0; l < 2; ++l) {
    zp::CdnmlLine* line = p->AddSceneObject()->AddLine();
    for (int v = 0; v < 4; ++v) {
      zp::CdnmlVertex* vertex = line->AddVertex();
      vertex->SetX(v);
      vertex->SetY(l);
      vertex->SetZ(0);
    }
  }
}

// A 1 x 1 grey PNG.
inline std::string TinyPng() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
      0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
      0x4c, 0x17, 0xd7, 0xdf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The length is passed explicitly because the data holds zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// scene.obj (CRLF; groups "Body", "body" and "Left Arm"; texture
// coordinates, normals, smoothing groups, a face "-3 -2 -1"), scene.mtl (a
// textured Phong and a Lambert with "illum 1" and "d 0.25") and
// scene_TX/diffuse.png in folder.
inline void WriteObjFixture(const std::string& folder, const std::string& title = "scene") {
  // Face indices count over the whole file, and negative ones count back from the latest vertex:
  // with seven vertices read, "-3 -2 -1" means 5, 6 and 7, the same triangle that the last face
  // names directly.
  const char* const lines[] = {
      "# fixture",
      "mtllib MTL",
      "v 0 0 0",
      "v 1 0 0",
      "v 1 1 0",
      "v 0 1 0",
      "vt 0 0",
      "vt 1 0",
      "vt 1 1",
      "vt 0 1",
      "vn 0 0 1",
      "g Body",
      "usemtl skin",
      "s 1",
      "f 1/1/1 2/2/1 3/3/1",
      "f 1/1/1 3/3/1 4/4/1",
      "v 0 0 2",
      "v 1 0 2",
      "v 1 1 2",
      "g Left Arm",
      "usemtl cloth",
      "s off",
      "f -3 -2 -1",
      "g body",
      "usemtl skin",
      "f 5/1/1 6/2/1 7/3/1",
  };
  std::string obj;
  for (const char* line : lines) {
    std::string text = line;
    // The "MTL" line is a placeholder, filled in here so that the library name follows the title.
    if (text == "mtllib MTL") text = "mtllib " + title + ".mtl";
    obj += text + "\r\n";
  }
  WriteAll(folder + "/" + title + ".obj", obj);
  WriteAll(folder + "/" + title + ".mtl",
           "newmtl skin\nKa 0.1 0.1 0.1\nKd 0.8 0.6 0.5\nKs 0.2 0.2 0.2\nNs 12\nillum 2\nmap_Kd " + title +
               "_TX/diffuse.png\n\nnewmtl cloth\nKd 0.2 0.3 0.9\nillum 1\nd 0.25\n");
  // Created before the image is written, as opening a file for output does not create its folder.
  fs::create_directories(folder + "/" + title + "_TX");
  WriteAll(folder + "/" + title + "_TX/diffuse.png", TinyPng());
}

}  // namespace fbx_test
