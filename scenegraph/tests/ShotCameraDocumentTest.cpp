// A computed capture through the database: photos placed by their shots'
// records, the scene camera that shows each photo, and a mesh. Saved,
// loaded and saved again, every photo keeps its one camera (the stored one,
// under its id) and each save writes the same objects. A project that
// earlier saves left with stale camera objects and copies of them loads
// with one camera per photo and is saved with one object per photo.
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnShot.h"
#include "database/io/CdnSaveWriters.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgSceneContent.h"
#include "scenegraph/tests/SceneTestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace zp;

namespace shot_camera_document_test {

namespace fs = std::filesystem;

struct SceneDatabase : scene_test::SceneTestDatabase {
  SceneDatabase() : SceneTestDatabase(&CsgMesh::ReadFromDocument) {}
  // What the editor does once a project is loaded: a camera for every still
  // photo that has none.
  int MakeMissingShotCameras() {
    std::vector<CdnShot*> shots;
    for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next())
      shots.push_back(it.Current());
    int made = 0;
    for (CdnShot* shot : shots) {
      if (FindCameraOfShot(shot->GetId(), db)) continue;
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      db.AddEntity(camera, false);
      ++made;
    }
    return made;
  }
  CdnString Save(const std::string& path) {
    CdnString text;
    EXPECT_TRUE(db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, false, true, &text, true));
    return text;
  }
  template <class T> int Count() {
    int n = 0;
    for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
      n += dynamic_cast<T*>(it.Current()) != nullptr;
    return n;
  }
};

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sgshotcamXXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

// Elements by tag (<SOBJ, <T, <R, ...) in a document's text.
std::map<std::string, int> ElementCounts(const std::string& text) {
  std::map<std::string, int> counts;
  static const std::regex tag("<([A-Z]+)[ >/]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
    ++counts[(*it)[1].str()];
  return counts;
}

constexpr int kPhotos = 4;

// The photos, the device, the shots placed on a circle looking at the
// origin, one bound camera per shot (the way the photo intake makes them)
// and a mesh, saved at path.
CdnString WriteCapture(const std::string& folder, const std::string& path) {
  SceneDatabase source;
  auto* device = new CdnCameraDevice;
  device->SetName(CdnString(u"Orbit"));
  device->SetImageSize(64, 48);
  const std::int32_t deviceId = source.db.AddCameraDevice(device, false);
  CdnImageColor image(64, 48, 0);
  image.Fill(CdnColor{90, 120, 150});
  for (int i = 0; i < kPhotos; ++i) {
    const std::string photo = folder + "/orbit_" + std::to_string(i) + ".png";
    EXPECT_TRUE(CdnPNGSaver().Save(&image, CdnString::FromUtf8(photo)));
    auto* shot = new CdnShot;
    shot->SetName(CdnString::FromUtf8("orbit_" + std::to_string(i) + ".png"));
    EXPECT_TRUE(shot->SetImageFile(CdnString::FromUtf8(photo), ShotPlane));
    shot->SetImageSize(64, 48);
    CdnCamParam record;
    record.Init(0x71, 64, 48);
    record.focal = 60;
    record.position = CdnVect3<double>(3 * std::cos(i * 1.5), 3 * std::sin(i * 1.5), 0.5);
    record.valid = true;
    shot->GetCamera().SetCameraDeviceId(deviceId);
    shot->GetCamera().SetFrameParam(0, record);
    source.db.AddShot(shot, false);
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*shot);
    source.db.AddEntity(camera, false);
  }
  // The mesh as a loaded project holds it (vertices in the order the faces
  // first use them).
  CsgMesh built;
  EXPECT_TRUE(CdnTopoMeshCreator(&built.GetTopoMesh()).CreateBox(1.0f, 1, 1, 1));
  CdnmlMesh element;
  EXPECT_TRUE(built.SaveToElement(&element, false));
  auto* mesh = new CsgMesh;
  EXPECT_TRUE(mesh->LoadFromElement(&element));
  mesh->SetName(CdnString(u"Bowl"));
  source.db.AddEntity(mesh, false);
  return source.Save(path);
}

TEST(ShotCameraDocument, SavingTwiceWithoutAnEditWritesTheSameObjects) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = dir.path + "/Bowl.3dp";
  const std::string written = WriteCapture(dir.path, path).ToUtf8();
  const std::map<std::string, int> counts = ElementCounts(written);
  ASSERT_EQ(counts.at("SHOT"), kPhotos);
  ASSERT_EQ(counts.at("SOBJ"), kPhotos + 1) << "a camera per photo and the mesh";
  ASSERT_EQ(counts.at("MESH"), 1);

  SceneDatabase opened;
  ASSERT_TRUE(opened.db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr));
  EXPECT_EQ(opened.MakeMissingShotCameras(), 0) << "every photo's camera is the stored one";
  EXPECT_EQ(opened.Count<CsgCamera>(), kPhotos);
  EXPECT_EQ(opened.Count<CsgGroup>(), kPhotos + 1) << "no group besides the cameras and the mesh";
  for (auto it = opened.db.GetShotIterator(); !it.IsDone(); it.Next()) {
    const CsgCamera* camera = FindCameraOfShot(it.Current()->GetId(), opened.db);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->IsCalibrated());
    CdnCamParam record;
    ASSERT_TRUE(it.Current()->GetCamera().GetCamParam(record, kFirstElementId));
    EXPECT_EQ(camera->GetTransform().GetTranslation(), record.position) << "placed where its shot is";
  }
  const std::string first = opened.Save(path).ToUtf8();
  const std::string second = opened.Save(path).ToUtf8();
  EXPECT_EQ(ElementCounts(first), counts);
  EXPECT_EQ(first, written);
  EXPECT_EQ(second, first);

  // Opened again from what was saved: the same file once more.
  SceneDatabase reopened;
  ASSERT_TRUE(reopened.db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr));
  EXPECT_EQ(reopened.MakeMissingShotCameras(), 0);
  EXPECT_EQ(reopened.Save(path).ToUtf8(), first);
}

// What earlier saves left: each photo's camera object with an older pose,
// and copies of it added by each save. The photo gets one camera, at its
// shot's pose, under the first object's id; the copies are left out, while
// a group of another name (with or without children) is still read.
TEST(ShotCameraDocument, StaleCameraObjectsAndTheirCopiesLoadAsOneCameraPerPhoto) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = dir.path + "/Bowl.3dp";
  std::string text = WriteCapture(dir.path, path).ToUtf8();
  // The stored camera objects' poses become an older one.
  text = std::regex_replace(text, std::regex("(<SOBJ i=\"[0-9]+\" n=\"orbit_[0-9]\">\n<XF>\n)<T [^\n]*\n<R [^\n]*\n"),
                            "$1<R x=\"-180\"/>\n");
  ASSERT_NE(text.find("<R x=\"-180\"/>"), std::string::npos);
  std::string copies;
  for (int i = 0; i < kPhotos; ++i)
    for (int copy = 0; copy < 2; ++copy)
      copies += "<SOBJ i=\"" + std::to_string(40 + 10 * copy + i) + "\" n=\"orbit_" + std::to_string(i) +
                "\">\n<XF>\n<T x=\"1\"/>\n</XF>\n</SOBJ>\n";
  copies += "<SOBJ i=\"70\" n=\"Markers\"/>\n<SOBJ i=\"71\" n=\"orbit_0\"><SOBJ i=\"72\" n=\"Inside\"/></SOBJ>\n";
  const std::size_t end = text.rfind("</DNML>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, copies);
  text = std::regex_replace(text, std::regex("encoding=\"UTF-16\""), "encoding=\"UTF-8\"");
  const std::string damaged = dir.path + "/Damaged.3dp";
  std::ofstream(damaged, std::ios::binary) << text;

  SceneDatabase opened;
  ASSERT_TRUE(opened.db.LoadDocument(CdnString::FromUtf8(damaged), -1, nullptr));
  EXPECT_EQ(opened.MakeMissingShotCameras(), 0);
  EXPECT_EQ(opened.Count<CsgCamera>(), kPhotos);
  for (auto it = opened.db.GetShotIterator(); !it.IsDone(); it.Next()) {
    const CsgCamera* camera = FindCameraOfShot(it.Current()->GetId(), opened.db);
    ASSERT_NE(camera, nullptr);
    EXPECT_LT(camera->GetId() & kElementSerialMask, 40) << "the first object's id";
    CdnCamParam record;
    ASSERT_TRUE(it.Current()->GetCamera().GetCamParam(record, kFirstElementId));
    EXPECT_EQ(camera->GetTransform().GetTranslation(), record.position);
  }
  for (const char16_t* name : {u"Markers", u"Inside"}) {
    bool found = false;
    for (auto it = opened.db.GetEntityIterator(); !it.IsDone(); it.Next())
      found = found || (it.Current()->GetName() == CdnString(name) && !dynamic_cast<CsgCamera*>(it.Current()));
    EXPECT_TRUE(found) << CdnString(name).ToUtf8();
  }
  const std::string first = opened.Save(path).ToUtf8();
  const std::map<std::string, int> counts = ElementCounts(first);
  EXPECT_EQ(counts.at("SOBJ"), kPhotos + 1 + 3) << "a camera per photo, the mesh and the two other groups";
  EXPECT_EQ(opened.Save(path).ToUtf8(), first);
  SceneDatabase reopened;
  ASSERT_TRUE(reopened.db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr));
  EXPECT_EQ(reopened.MakeMissingShotCameras(), 0);
  EXPECT_EQ(reopened.Save(path).ToUtf8(), first);
}

}  // namespace shot_camera_document_test
