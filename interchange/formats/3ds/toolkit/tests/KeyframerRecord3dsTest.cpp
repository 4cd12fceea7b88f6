// Keyframer records: object, camera, omni and spot motions with TCB keys
// stored, saved, reloaded and read back; the node-building rules; the
// keyframer settings.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"

namespace {

using namespace Chunk3ds;

// These tests build motion and settings records in memory, store them in a scene database and
// compare what the library reads back, either from the same database or after a save and reload.
// FillKeys and ExpectKeys are templates, so one key pattern serves tracks of different value
// types, while KeyframerIds exposes the order of the nodes that storing creates. Errors stay
// pending in the library until cleared, so a test that provokes one checks it and clears it before
// going on. The fixture frees db_ and loaded_; the tests free the records and any further
// databases.
class KeyframerRecord3dsTest : public tds_test::SceneDatabaseTest {
protected:
  // Frames 0, 10, 20 with tension, continuity and bias set on the middle key.
  template <typename Value> static void FillKeys(Track3ds<Value>& track) {
    // The loop follows keyCount, so an empty track is left alone and a two-key track gets frames 0
    // and 10, with key 1 as its last key.
    for (uint32_t i = 0; i < track.keyCount; ++i) {
      track.keys[i].frame = 10 * i;
      if (i == 1) {
        track.keys[i].flags = 0x07;
        // These three values are exact in binary floating point, so ExpectKeys can compare them
        // with plain equality.
        track.keys[i].tension = 0.5f;
        track.keys[i].continuity = -0.25f;
        track.keys[i].bias = 1.0f;
      }
    }
  }
  template <typename Value> static void ExpectKeys(const Track3ds<Value>& read, const Track3ds<Value>& written) {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the loop from
    // indexing past the shorter key array.
    ASSERT_EQ(read.keyCount, written.keyCount);
    EXPECT_EQ(read.flags, written.flags);
    // Only keys are compared here, since the value types differ; the tests check chosen values
    // themselves.
    for (uint32_t i = 0; i < read.keyCount; ++i) {
      EXPECT_EQ(read.keys[i].frame, written.keys[i].frame);
      EXPECT_EQ(read.keys[i].flags, written.keys[i].flags);
      EXPECT_EQ(read.keys[i].tension, written.keys[i].tension);
      EXPECT_EQ(read.keys[i].continuity, written.keys[i].continuity);
      EXPECT_EQ(read.keys[i].bias, written.keys[i].bias);
    }
  }
  std::vector<uint32_t> KeyframerIds(ChunkDatabase3ds* db) {
    ChunkNode3ds* kfdata = nullptr;
    FindInSubtree3ds(db->top, KFDATA, &kfdata);
    std::vector<uint32_t> ids;
    // Walks the direct children of KFDATA in link order and keeps duplicates, so the result shows
    // both order and repetition. Without a KFDATA chunk the list is empty.
    for (ChunkNode3ds* c = kfdata ? kfdata->child : nullptr; c; c = c->next)
      if (IsNodeChunkId3ds(uint32_t(c->id))) ids.push_back(uint32_t(c->id));
    return ids;
  }
};

TEST_F(KeyframerRecord3dsTest, NewObjectMotionDefaults) {
  ObjectMotion3ds* m = nullptr;
  // The counts stand in the order position, rotation, scale, morph, hide.
  NewObjectMotion3ds(&m, 2, 1, 1, 0, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->position.keyCount, 2u);
  EXPECT_EQ(m->position.values[1].x, 0.0f);
  // New keys all start at frame 0; spacing them out is left to the caller, as FillKeys does.
  EXPECT_EQ(m->position.keys[1].frame, 0u);
  ASSERT_EQ(m->rotation.keyCount, 1u);
  // The default rotation is a zero angle about the z axis, and the default scale below is 1, so
  // neither changes the object.
  EXPECT_EQ(m->rotation.values[0].angle, 0.0f);
  EXPECT_EQ(m->rotation.values[0].z, 1.0f);
  ASSERT_EQ(m->scale.keyCount, 1u);
  EXPECT_EQ(m->scale.values[0].y, 1.0f);
  EXPECT_EQ(m->morph.keyCount, 0u);
  EXPECT_EQ(m->morph.keys, nullptr);
  EXPECT_EQ(m->hide.keyCount, 0u);
  EXPECT_EQ(m->morphSmooth, 24.0f);
  // A count of 0 leaves a track as it was; another count replaces it.
  NewObjectMotion3ds(&m, 0, 3, 0, 1, 2);
  EXPECT_EQ(m->position.keyCount, 2u);
  EXPECT_EQ(m->rotation.keyCount, 3u);
  // The default morph name is a single space, not an empty string.
  EXPECT_STREQ(m->morph.values[0].name, " ");
  EXPECT_EQ(m->hide.keyCount, 2u);
  FreeObjectMotion3ds(&m);
  // Freeing goes through the address of the pointer and resets it to null.
  EXPECT_EQ(m, nullptr);
}

TEST_F(KeyframerRecord3dsTest, FourKindsRoundTripWithTcbKeys) {
  ObjectMotion3ds* object = nullptr;
  NewObjectMotion3ds(&object, 3, 3, 3, 2, 2);
  std::strcpy(object->name, "box");
  // A parent is named as name, dot, instance: the dummy below has name "$$$DUMMY" and instance
  // "grp", giving "$$$DUMMY.grp".
  std::strcpy(object->parent, "$$$DUMMY.grp");
  object->flags2 = 0x02;
  object->pivot = {1, 2, 3};
  object->morphSmooth = 30.0f;
  FillKeys(object->position);
  FillKeys(object->rotation);
  FillKeys(object->scale);
  FillKeys(object->morph);
  FillKeys(object->hide);
  object->position.values[2] = {5, 6, 7};
  // The angle comes first, then the axis: 1.5 about y.
  object->rotation.values[1] = {1.5f, 0, 1, 0};
  object->scale.values[0] = {2, 2, 2};
  std::strcpy(object->morph.values[1].name, "target");
  // These flags belong to the track as a whole and are separate from the flags of each key.
  object->position.flags = 0x02;
  ObjectMotion3ds* dummy = nullptr;
  NewObjectMotion3ds(&dummy, 1, 0, 0, 0, 0);
  std::strcpy(dummy->name, "$$$DUMMY");
  std::strcpy(dummy->instance, "grp");
  dummy->boundMax = {1, 1, 1};

  CameraMotion3ds* camera = nullptr;
  NewCameraMotion3ds(&camera, 3, 3, 3, 3);
  std::strcpy(camera->name, "cam");
  FillKeys(camera->position);
  FillKeys(camera->fov);
  FillKeys(camera->roll);
  FillKeys(camera->target);
  camera->fov.values[2] = 40.0f;
  camera->target.values[1] = {0, 0, -5};

  OmniMotion3ds* omni = nullptr;
  NewOmniMotion3ds(&omni, 3, 3);
  std::strcpy(omni->name, "omni");
  FillKeys(omni->position);
  FillKeys(omni->color);
  omni->color.values[1] = {1, 0.5f, 0};

  SpotMotion3ds* spot = nullptr;
  NewSpotMotion3ds(&spot, 3, 3, 3, 3, 3, 3);
  std::strcpy(spot->name, "spot");
  // A braced list needs one common element type, which these three tracks share.
  for (auto* track : {&spot->hotspot, &spot->falloff, &spot->roll})
    FillKeys(*track);
  FillKeys(spot->position);
  FillKeys(spot->color);
  FillKeys(spot->target);
  spot->falloff.values[0] = 50.0f;
  spot->targetFlags1 = 0x4000;

  // The dummy is stored before the box, which is why it is expected at index 0 in the name list
  // and in the read by index.
  StoreObjectMotion3ds(db_, dummy);
  StoreObjectMotion3ds(db_, object);
  StoreCameraMotion3ds(db_, camera);
  StoreOmniMotion3ds(db_, omni);
  StoreSpotMotion3ds(db_, spot);
  ASSERT_FALSE(ErrorPending3ds());

  // The result is loaded_, owned by the fixture: it must not be freed here, and another Reload
  // would free it.
  ChunkDatabase3ds* back = Reload();
  EXPECT_EQ(CountObjectMotions3ds(back), 2u);
  EXPECT_EQ(CountCameraMotions3ds(back), 1u);
  EXPECT_EQ(CountOmniMotions3ds(back), 1u);
  EXPECT_EQ(CountSpotMotions3ds(back), 1u);
  StringList3ds* names = nullptr;
  ListObjectMotionNames3ds(back, &names);
  ASSERT_EQ(names->count, 2u);
  EXPECT_STREQ(names->entries[0], "$$$DUMMY.grp");
  EXPECT_STREQ(names->entries[1], "box");
  FreeStringList3ds(&names);

  ObjectMotion3ds* o = nullptr;
  GetObjectMotionByName3ds(back, "box", &o);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->name, "box");
  EXPECT_STREQ(o->parent, "$$$DUMMY.grp");
  EXPECT_EQ(o->pivot.z, 3.0f);
  EXPECT_EQ(o->morphSmooth, 30.0f);
  ExpectKeys(o->position, object->position);
  ExpectKeys(o->rotation, object->rotation);
  ExpectKeys(o->scale, object->scale);
  ExpectKeys(o->morph, object->morph);
  ExpectKeys(o->hide, object->hide);
  EXPECT_EQ(o->position.values[2].y, 6.0f);
  EXPECT_EQ(o->rotation.values[1].angle, 1.5f);
  EXPECT_EQ(o->scale.values[0].x, 2.0f);
  EXPECT_STREQ(o->morph.values[1].name, "target");
  EXPECT_EQ(o->boundMax.x, 0.0f);  // no BOUNDBOX but for "$$$DUMMY"
  // The same record reused for the dummy: its old arrays are freed first.
  GetObjectMotionByIndex3ds(back, 0, &o);
  EXPECT_STREQ(o->instance, "grp");
  EXPECT_EQ(o->boundMax.y, 1.0f);
  // The record held three rotation keys from "box"; a count of 0 and a null array show that
  // nothing of them is left.
  EXPECT_EQ(o->rotation.keyCount, 0u);
  EXPECT_EQ(o->rotation.keys, nullptr);
  // Neither the 30 left from "box" nor the 24 the dummy was created with shows up here; the dummy
  // has no morph keys.
  EXPECT_EQ(o->morphSmooth, 0.0f);

  CameraMotion3ds* c = nullptr;
  GetCameraMotionByIndex3ds(back, 0, &c);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "cam");
  ExpectKeys(c->position, camera->position);
  ExpectKeys(c->fov, camera->fov);
  ExpectKeys(c->roll, camera->roll);
  ExpectKeys(c->target, camera->target);
  EXPECT_EQ(c->fov.values[2], 40.0f);
  // Only value 2 was set to 40, so value 0 still carries the default of 60. The hotspot value of
  // 90 further down is likewise a default.
  EXPECT_EQ(c->fov.values[0], 60.0f);
  EXPECT_EQ(c->target.values[1].z, -5.0f);

  OmniMotion3ds* l = nullptr;
  GetOmniMotionByName3ds(back, "omni", &l);
  ASSERT_NE(l, nullptr);
  ExpectKeys(l->position, omni->position);
  ExpectKeys(l->color, omni->color);
  EXPECT_EQ(l->color.values[1].g, 0.5f);

  SpotMotion3ds* s = nullptr;
  GetSpotMotionByName3ds(back, "spot", &s);
  ASSERT_NE(s, nullptr);
  ExpectKeys(s->hotspot, spot->hotspot);
  ExpectKeys(s->falloff, spot->falloff);
  ExpectKeys(s->roll, spot->roll);
  ExpectKeys(s->target, spot->target);
  EXPECT_EQ(s->falloff.values[0], 50.0f);
  EXPECT_EQ(s->hotspot.values[1], 90.0f);
  EXPECT_EQ(s->targetFlags1, 0x4000);

  // Storing does not take a record over, so the four read back and the five written are each freed
  // here.
  FreeObjectMotion3ds(&o);
  FreeCameraMotion3ds(&c);
  FreeOmniMotion3ds(&l);
  FreeSpotMotion3ds(&s);
  FreeObjectMotion3ds(&object);
  FreeObjectMotion3ds(&dummy);
  FreeCameraMotion3ds(&camera);
  FreeOmniMotion3ds(&omni);
  FreeSpotMotion3ds(&spot);
}

TEST_F(KeyframerRecord3dsTest, NodeBuildingRules) {
  // A box only for "$$$DUMMY"; a camera without target keys has no target;
  // storing twice adds nodes.
  ObjectMotion3ds* object = nullptr;
  NewObjectMotion3ds(&object, 1, 0, 0, 0, 0);
  std::strcpy(object->name, "plain");
  // With a non-zero box, the absent BOUNDBOX must come from the object's name and not from an
  // empty box.
  object->boundMax = {3, 3, 3};
  StoreObjectMotion3ds(db_, object);
  ChunkNode3ds* node = FindNodeOfKindByName3ds(db_, "plain", OBJECT_NODE_TAG);
  ChunkNode3ds* box = nullptr;
  FindInSubtree3ds(node, BOUNDBOX, &box);
  EXPECT_EQ(box, nullptr);

  CameraMotion3ds* camera = nullptr;
  NewCameraMotion3ds(&camera, 1, 0, 0, 0);
  std::strcpy(camera->name, "lonely");
  StoreCameraMotion3ds(db_, camera);
  EXPECT_EQ(KeyframerIds(db_), (std::vector<uint32_t>{OBJECT_NODE_TAG, CAMERA_NODE_TAG}));
  // The existing record is reused: the zero counts keep its single position key, and only the
  // target track, the last count, grows to two keys.
  NewCameraMotion3ds(&camera, 0, 0, 0, 2);
  std::strcpy(camera->name, "twice");
  StoreCameraMotion3ds(db_, camera);
  StoreCameraMotion3ds(db_, camera);
  ASSERT_FALSE(ErrorPending3ds());
  // "lonely" adds a camera node alone, while each of the two stores of "twice" adds a camera and a
  // target: one object, three cameras and two targets in all.
  EXPECT_EQ(KeyframerIds(db_), (std::vector<uint32_t>{OBJECT_NODE_TAG, CAMERA_NODE_TAG, TARGET_NODE_TAG,
                                                      CAMERA_NODE_TAG, TARGET_NODE_TAG, CAMERA_NODE_TAG}));
  EXPECT_EQ(CountCameraMotions3ds(db_), 3u);

  // The camera store wants a scene; the object reader an object node.
  ChunkDatabase3ds* project = nullptr;
  NewDatabaseRecord3ds(&project);
  NewDatabase3ds(project, kProjectDatabase3ds);
  // A project database refuses a camera motion, yet accepts an object motion just below. The error
  // is cleared in between, or the second check would still see it.
  StoreCameraMotion3ds(project, camera);
  EXPECT_EQ(FirstError(), ERR_INVALID_DATA);
  ClearErrors3ds();
  StoreObjectMotion3ds(project, object);
  EXPECT_FALSE(ErrorPending3ds());
  FreeDatabaseRecord3ds(&project);
  // The node is a camera, so the object reader has to report the wrong kind instead of filling the
  // record from it.
  ReadObjectMotion3ds(FindNodeOfKindAt3ds(db_, 0, CAMERA_NODE_TAG), &object);
  EXPECT_EQ(FirstError(), ERR_WRONG_OBJECT);
  ClearErrors3ds();

  // Deleting a camera takes its target along.
  DeleteCameraMotionByName3ds(db_, "twice");
  ASSERT_FALSE(ErrorPending3ds());
  // Two of the three cameras are called "twice", and one call deletes just one of them: 3 - 1 = 2.
  EXPECT_EQ(CountCameraMotions3ds(db_), 2u);
  FreeCameraMotion3ds(&camera);
  FreeObjectMotion3ds(&object);
}

TEST_F(KeyframerRecord3dsTest, ReplacedNodeKeepsItsExtraData) {
  OmniMotion3ds* omni = nullptr;
  NewOmniMotion3ds(&omni, 1, 0);
  std::strcpy(omni->name, "lamp");
  StoreOmniMotion3ds(db_, omni);
  // The section is hung directly into the node tree rather than passed through the omni record.
  AddChildWithId3ds(XDATA_SECTION, FindNodeOfKindByName3ds(db_, "lamp", LIGHT_NODE_TAG));
  // Deleting a name that matches nothing must raise no error and leave "lamp" in place.
  DeleteOmniMotionByName3ds(db_, "absent");
  StoreOmniMotion3ds(db_, omni);
  ASSERT_FALSE(ErrorPending3ds());
  // Storing under a name already in use adds a second light node, so index 1 exists; the extra
  // section must be found beneath it.
  ChunkNode3ds* second = FindNodeOfKindAt3ds(db_, 1, LIGHT_NODE_TAG);
  ChunkNode3ds* extra = nullptr;
  FindInSubtree3ds(second, XDATA_SECTION, &extra);
  EXPECT_NE(extra, nullptr);
  FreeOmniMotion3ds(&omni);
}

TEST_F(KeyframerRecord3dsTest, KeyframerSettings) {
  KeyframerSettings3ds* s = nullptr;
  // Getting from a database without KFDATA adds one.
  GetKeyframerSettings3ds(db_, &s);
  ASSERT_NE(s, nullptr);
  // A database without stored settings yields a default length of 30 frames.
  EXPECT_EQ(s->length, 30);
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db_->top, KFDATA, &kfdata);
  EXPECT_NE(kfdata, nullptr);

  s->length = 100;
  s->currentFrame = 7;
  s->useSegment = 1;
  s->segmentBegin = 10;
  s->segmentEnd = 20;
  StoreKeyframerSettings3ds(db_, s);
  ChunkDatabase3ds* back = Reload();
  KeyframerSettings3ds* r = nullptr;
  GetKeyframerSettings3ds(back, &r);
  EXPECT_EQ(r->length, 100);
  EXPECT_EQ(r->currentFrame, 7);
  EXPECT_EQ(r->useSegment, 1u);
  EXPECT_EQ(r->segmentBegin, 10);
  EXPECT_EQ(r->segmentEnd, 20);

  // Stored without a segment over the loaded file: the KFSEG goes.
  r->useSegment = 0;
  r->length = 50;
  // The record still holds segment 10 to 20 from the reload, but with useSegment at 0 those bounds
  // must not be kept.
  StoreKeyframerSettings3ds(back, r);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkDatabase3ds* copy = nullptr;
  NewDatabaseRecord3ds(&copy);
  NewDatabase3ds(copy, kSceneDatabase3ds);
  // The destination comes first. This takes the settings from database to database, while the save
  // and load below take them through a file; the loop then expects the same result from both.
  TransferKeyframerSettings3ds(copy, back);
  ChunkFile3ds* out = OpenChunkFile3ds(Path("again.3ds").c_str(), "wb");
  SaveDatabase3ds(out, back);
  CloseChunkFile3ds(out);
  ChunkDatabase3ds* again = nullptr;
  NewDatabaseRecord3ds(&again);
  LoadDatabase3ds(OpenChunkFile3ds(Path("again.3ds").c_str(), "rb"), again);
  ASSERT_FALSE(ErrorPending3ds());
  for (ChunkDatabase3ds* db : {copy, again}) {
    GetKeyframerSettings3ds(db, &r);
    EXPECT_EQ(r->length, 50);
    EXPECT_EQ(r->currentFrame, 7);
    EXPECT_EQ(r->useSegment, 0u);
    EXPECT_EQ(r->segmentBegin, 0);
    // The segment end falls back to the default 30, not to the stored length of 50 or the earlier
    // end of 20.
    EXPECT_EQ(r->segmentEnd, 30);
  }
  FreeDatabaseRecord3ds(&copy);
  FreeDatabaseRecord3ds(&again);
  FreeKeyframerSettings3ds(&r);
  FreeKeyframerSettings3ds(&s);
}

}  // namespace
