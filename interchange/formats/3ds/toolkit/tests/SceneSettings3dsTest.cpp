// Mesh settings and backgrounds stored, saved, reloaded and read back.

#include <gtest/gtest.h>

#include <string>

#include "interchange/formats/3ds/toolkit/SceneSettings3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"

namespace {

using namespace Chunk3ds;

class SceneSettings3dsTest : public tds_test::SceneDatabaseTest {
protected:
  // Counts direct children of MDATA only, adding 1 for each id that matches, and gives 0 if there
  // is no MDATA. It makes duplicates visible that reading the settings back could hide.
  uint32_t CountUnderMdata(ChunkDatabase3ds* db, uint32_t id) {
    ChunkNode3ds* mdata = nullptr;
    FindInSubtree3ds(db->top, MDATA, &mdata);
    uint32_t n = 0;
    for (auto* c = mdata ? mdata->child : nullptr; c; c = c->next)
      n += uint32_t(c->id) == id;
    return n;
  }
};

TEST_F(SceneSettings3dsTest, MeshSettingsRoundTrip) {
  MeshSettings3ds* settings = nullptr;
  NewMeshSettings3ds(&settings);
  EXPECT_FLOAT_EQ(settings->ambientLight.g, 0.39216f);
  EXPECT_EQ(settings->shadowMapSize, 512);
  *settings = {2.5f, 0.25f, 0.75f, 1024, 4.5f, {0.1f, 0.2f, 0.3f}, {1, 2, 3}};
  // Stored twice on purpose: the second store must replace the chunks of the first, so each id
  // below is found exactly once.
  StoreMeshSettings3ds(db_, settings);
  StoreMeshSettings3ds(db_, settings);
  ASSERT_FALSE(ErrorPending3ds());
  for (uint32_t id : {MASTER_SCALE, LO_SHADOW_BIAS, SHADOW_MAP_SIZE, SHADOW_FILTER, RAY_BIAS, AMBIENT_LIGHT, O_CONSTS})
    EXPECT_EQ(CountUnderMdata(db_, id), 1u) << id;

  MeshSettings3ds* back = nullptr;
  GetMeshSettings3ds(Reload(), &back);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->masterScale, 2.5f);
  EXPECT_EQ(back->shadowBias, 0.25f);
  EXPECT_EQ(back->rayBias, 0.75f);
  EXPECT_EQ(back->shadowMapSize, 1024);
  EXPECT_EQ(back->shadowFilter, 4.5f);
  // An exact 0.3 could not come back from a byte, since 76 / 255 is 0.298 and 77 / 255 is 0.302;
  // the colour is stored as floats.
  EXPECT_EQ(back->ambientLight.b, 0.3f);
  EXPECT_EQ(back->oconsts.z, 3.0f);

  // Reset to defaults on an existing record.
  NewMeshSettings3ds(&back);
  // The pointer still holds the record read above, so these defaults replace the values loaded
  // into it.
  EXPECT_FLOAT_EQ(back->ambientLight.r, 0.39216f);
  EXPECT_EQ(back->masterScale, 1.0f);
  FreeMeshSettings3ds(&back);
  FreeMeshSettings3ds(&settings);
}

TEST_F(SceneSettings3dsTest, AmbientFromColor24DividesBy256) {
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db_->top, MDATA, &mdata);
  // The chunk is built by hand because the store above keeps the ambient light as floats, and this
  // test needs the byte form.
  ChunkNode3ds* ambient = AddChildWithId3ds(AMBIENT_LIGHT, mdata);
  ChunkNode3ds* color = AddChildWithId3ds(COLOR_24, ambient);
  *static_cast<Color24_3ds*>(AllocChunkDataRecord3ds(color)) = {255, 128, 0};
  MeshSettings3ds* settings = nullptr;
  GetMeshSettings3ds(Reload(), &settings);
  ASSERT_NE(settings, nullptr);
  // Ambient light divides bytes by 256, unlike material colours, which divide by 255: a full 255
  // gives 0.99609 and not 1, while 128 gives exactly 0.5.
  EXPECT_FLOAT_EQ(settings->ambientLight.r, 255 / 256.0f);
  EXPECT_FLOAT_EQ(settings->ambientLight.g, 0.5f);
  EXPECT_FLOAT_EQ(settings->ambientLight.b, 0.0f);
  FreeMeshSettings3ds(&settings);
}

TEST_F(SceneSettings3dsTest, BackgroundsRoundTrip) {
  // A null bitmap name reads back as an empty string. The last row keeps a bitmap name although no
  // background is in use.
  struct Row {
    int32_t inUse;
    const char* bitmap;
  } rows[] = {{kSolidBackground3ds, nullptr},
              {kGradientBackground3ds, "sky.gif"},
              {kBitmapBackground3ds, "back.tga"},
              {kNoBackground3ds, "x"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inUse);
    Background3ds* background = nullptr;
    NewBackground3ds(&background);
    EXPECT_EQ(background->gradientPercent, 0.5f);
    background->bitmapName = row.bitmap ? DuplicateString3ds(row.bitmap) : nullptr;
    // Every row fills in all three kinds of background, whatever inUse says, so the checks also
    // show that the unused kinds are stored and read back.
    background->solid = {0.5f, 0.25f, 0.125f};
    background->gradientPercent = 0.3f;
    background->gradientTop = {1, 0, 0};
    background->gradientMiddle = {0, 1, 0};
    background->gradientBottom = {0, 0, 1};
    background->inUse = row.inUse;
    StoreBackground3ds(db_, background);
    ASSERT_FALSE(ErrorPending3ds());
    Background3ds* back = nullptr;
    GetBackground3ds(Reload(), &back);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->bitmapName, row.bitmap ? row.bitmap : "");
    EXPECT_EQ(back->solid.b, 0.125f);
    EXPECT_EQ(back->gradientPercent, 0.3f);
    EXPECT_EQ(back->gradientTop.r, 1.0f);
    EXPECT_EQ(back->gradientMiddle.g, 1.0f);
    EXPECT_EQ(back->gradientBottom.b, 1.0f);
    EXPECT_EQ(back->inUse, row.inUse);
    // At most one of the three use chunks may be present. With kNoBackground3ds none is, and that
    // absence is what reads back as no background in use.
    uint32_t flags = CountUnderMdata(loaded_, USE_BIT_MAP) + CountUnderMdata(loaded_, USE_SOLID_BGND) +
                     CountUnderMdata(loaded_, USE_V_GRADIENT);
    EXPECT_EQ(flags, row.inUse ? 1u : 0u);
    FreeBackground3ds(&back);
    FreeBackground3ds(&background);
  }
}

TEST_F(SceneSettings3dsTest, TransferAndDatabaseChecks) {
  MeshSettings3ds* settings = nullptr;
  NewMeshSettings3ds(&settings);
  settings->masterScale = 7.0f;
  StoreMeshSettings3ds(db_, settings);
  ChunkDatabase3ds* other = nullptr;
  NewDatabaseRecord3ds(&other);
  NewDatabase3ds(other, kProjectDatabase3ds);
  // The destination comes first. other starts without settings of its own, so the 7 can only come
  // from db_.
  TransferMeshSettings3ds(other, db_);
  ASSERT_FALSE(ErrorPending3ds());
  MeshSettings3ds* back = nullptr;
  GetMeshSettings3ds(other, &back);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->masterScale, 7.0f);
  // The master scale arrives with the transfer, but no ambient light chunk does.
  EXPECT_EQ(CountUnderMdata(other, AMBIENT_LIGHT), 0u);

  // The same record is made into a material library, a kind of database that does not accept mesh
  // settings.
  NewDatabase3ds(other, kMaterialLibrary3ds);
  StoreMeshSettings3ds(other, settings);
  EXPECT_EQ(FirstError(), ERR_WRONG_DATABASE);
  FreeDatabaseRecord3ds(&other);
  FreeMeshSettings3ds(&back);
  FreeMeshSettings3ds(&settings);
}

}  // namespace
