// Camera and light records stored, saved, reloaded and read back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/CameraLight3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"

namespace {

using namespace Chunk3ds;

// Stores camera and light records in the fixture's scene database, reloads the database through
// Reload, and compares the records read back with those put in. The tests write through db_ and
// read through the reloaded copy, so a value passes only if it went out to chunks and came back.
// Records made here or returned by a Get call belong to the test, which frees them itself apart
// from the database. Errors collect in one shared list, so a test that provokes one clears it
// before the next check.
class CameraLight3dsTest : public tds_test::SceneDatabaseTest {};

TEST_F(CameraLight3dsTest, CameraRoundTripAndLens) {
  CameraRecord3ds* camera = nullptr;
  NewCameraRecord3ds(&camera);
  std::strcpy(camera->name, "cam");
  camera->position = {1, 2, 3};
  camera->bank = 5;
  camera->fov = 48.0f;
  camera->showCone = 1;
  camera->nearRange = 2;
  camera->farRange = 20;
  StoreCamera3ds(db_, camera);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* data = nullptr;
  FindInSubtree3ds(db_->top, N_CAMERA, &data);
  // The camera chunk holds a lens instead of the angle: a fov of 48 is stored as lens 50, and the
  // reload below has to turn that back into 48.
  EXPECT_EQ(static_cast<CameraRecordData3ds*>(data->data)->lens, 50.0f);

  ChunkDatabase3ds* back = Reload();
  EXPECT_EQ(CountCameras3ds(back), 1u);
  CameraRecord3ds* read = nullptr;
  GetCameraByName3ds(back, "cam", &read);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->name, "cam");
  EXPECT_EQ(read->position.z, 3.0f);
  // The test never assigns target, so the 1 is what an untouched target ends up with, not a value
  // set above.
  EXPECT_EQ(read->target.x, 1.0f);
  EXPECT_EQ(read->bank, 5.0f);
  EXPECT_EQ(read->fov, 48.0f);
  EXPECT_EQ(read->showCone, 1);
  EXPECT_EQ(read->farRange, 20.0f);
  FreeCameraRecord3ds(&read);
  FreeCameraRecord3ds(&camera);
}

TEST_F(CameraLight3dsTest, ReplacedCameraKeepsItsExtraDataAndMovesBehind) {
  CameraRecord3ds* camera = nullptr;
  NewCameraRecord3ds(&camera);
  std::strcpy(camera->name, "cam");
  StoreCamera3ds(db_, camera);
  ChunkNode3ds* data = nullptr;
  FindInSubtree3ds(db_->top, N_CAMERA, &data);
  // A chunk hung on the camera by hand, with no field in CameraRecord3ds behind it. The second
  // store has only the record to go by, so it has to take this chunk over from the camera it
  // replaces.
  AddChildWithId3ds(XDATA_SECTION, data);
  LightRecord3ds* light = nullptr;
  NewOmniLight3ds(&light);
  std::strcpy(light->name, "lamp");
  StoreLight3ds(db_, light);
  // Storing under a name already present replaces the object instead of adding a second one, and
  // the new one goes to the end: cam, lamp becomes lamp, cam.
  StoreCamera3ds(db_, camera);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkDatabase3ds* back = Reload();
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(back->top, MDATA, &mdata);
  std::vector<std::string> names;
  for (auto* c = mdata->child; c; c = c->next)
    if (c->id == NAMED_OBJECT) names.push_back(static_cast<StringRecord3ds*>(LoadChunkData3ds(c))->text);
  EXPECT_EQ(names, (std::vector<std::string>{"lamp", "cam"}));
  ChunkNode3ds* extra = nullptr;
  // data is pointed at the camera of the reloaded tree here; until now it was a node of db_.
  FindInSubtree3ds(back->top, N_CAMERA, &data);
  FindInSubtree3ds(data, XDATA_SECTION, &extra);
  EXPECT_NE(extra, nullptr);
  FreeLightRecord3ds(&light);
  FreeCameraRecord3ds(&camera);
}

TEST_F(CameraLight3dsTest, OmniAndSpotRoundTrip) {
  LightRecord3ds* omni = nullptr;
  NewOmniLight3ds(&omni);
  std::strcpy(omni->name, "omni");
  omni->color = {0.25f, 0.5f, 0.75f};
  omni->attenuate = 1;
  AppendToStringList3ds(&omni->excludes, "box");
  AppendToStringList3ds(&omni->excludes, "ball");
  StoreOmniLight3ds(db_, omni);
  LightRecord3ds* spot = nullptr;
  NewSpotLight3ds(&spot);
  std::strcpy(spot->name, "spot");
  spot->spot->hotspot = 20;
  spot->spot->localShadows = 1;
  spot->spot->shadowMapSize = 256;
  spot->spot->useProjector = 1;
  spot->spot->projector = DuplicateString3ds("slide.tga");
  StoreSpotLight3ds(db_, spot);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* aspect = nullptr;
  FindInSubtree3ds(db_->top, DL_SPOT_ASPECT, &aspect);
  // The aspect was left at its default, so no chunk is written for it; the 1.0 expected after the
  // reload comes from the reader's default.
  EXPECT_EQ(aspect, nullptr);

  ChunkDatabase3ds* back = Reload();
  EXPECT_EQ(CountOmniLights3ds(back), 1u);
  EXPECT_EQ(CountSpotLights3ds(back), 1u);
  LightRecord3ds* read = nullptr;
  GetOmniLightByIndex3ds(back, 0, &read);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->name, "omni");
  EXPECT_EQ(read->spot, nullptr);
  EXPECT_EQ(read->color.b, 0.75f);
  EXPECT_EQ(read->attenuate, 1);
  ASSERT_EQ(read->excludes->count, 2u);
  EXPECT_STREQ(read->excludes->entries[0], "box");
  EXPECT_STREQ(read->excludes->entries[1], "ball");
  // read still holds the omni record when it goes in. The empty excludes list checked below
  // therefore also shows that "box" and "ball" do not linger.
  GetSpotLightByName3ds(back, "spot", &read);
  ASSERT_NE(read->spot, nullptr);
  EXPECT_EQ(read->spot->aspect, 1.0f);
  EXPECT_EQ(read->spot->hotspot, 20.0f);
  EXPECT_EQ(read->spot->localShadows, 1);
  EXPECT_EQ(read->spot->castShadows, 1);
  EXPECT_EQ(read->spot->shadowMapSize, 256);
  EXPECT_STREQ(read->spot->projector, "slide.tga");
  EXPECT_EQ(read->excludes->count, 0u);
  FreeLightRecord3ds(&read);
  FreeLightRecord3ds(&spot);
  FreeLightRecord3ds(&omni);

  // The omni index counts every light: index 0 is the first light.
  DeleteSpotLightByName3ds(db_, "nothing");
  // The omni was stored first and the spot second, so index 1 is the spot, and the spot count
  // falls to 0.
  DeleteOmniLightByIndex3ds(db_, 1);
  EXPECT_EQ(CountSpotLights3ds(db_), 0u);
}

TEST_F(CameraLight3dsTest, EdgeRows) {
  // COLOR_24 white reads (1, 1, 1); a long name is cut at the field.
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db_->top, MDATA, &mdata);
  ChunkNode3ds* object = AddChildWithId3ds(NAMED_OBJECT, mdata);
  static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(object))->text = DuplicateString3ds("a_long_light_name");
  ChunkNode3ds* light = AddChildWithId3ds(N_DIRECT_LIGHT, object);
  AllocChunkDataRecord3ds(light);
  ChunkNode3ds* color = AddChildWithId3ds(COLOR_24, light);
  *static_cast<Color24_3ds*>(AllocChunkDataRecord3ds(color)) = {255, 255, 255};
  // The object was attached straight to the tree and not through a Store call, so the test itself
  // has to report the change.
  MarkObjectsChanged3ds(db_);
  LightRecord3ds* read = nullptr;
  GetOmniLightByName3ds(Reload(), "a_long_light_name", &read);
  ASSERT_NE(read, nullptr);
  // The lookup matches all 17 characters of the stored name, while the record's name keeps the
  // first 10.
  EXPECT_STREQ(read->name, "a_long_lig");
  EXPECT_EQ(read->color.r, 1.0f);
  FreeLightRecord3ds(&read);

  // Wrong objects and databases.
  CameraRecord3ds* camera = nullptr;
  // The name exists but belongs to a light, which is reported as a wrong object and not as a
  // missing one.
  GetCameraByName3ds(loaded_, "a_long_light_name", &camera);
  EXPECT_EQ(FirstError(), ERR_WRONG_OBJECT);
  // FirstError reads the oldest entry, so without this the next check would see ERR_WRONG_OBJECT
  // again.
  ClearErrors3ds();
  ChunkDatabase3ds* project = nullptr;
  NewDatabaseRecord3ds(&project);
  NewDatabase3ds(project, kProjectDatabase3ds);
  NewCameraRecord3ds(&camera);
  StoreCamera3ds(project, camera);
  EXPECT_EQ(FirstError(), ERR_WRONG_DATABASE);
  FreeCameraRecord3ds(&camera);
  FreeDatabaseRecord3ds(&project);
}

}  // namespace
