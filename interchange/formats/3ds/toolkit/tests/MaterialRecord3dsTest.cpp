// Material records stored, saved, reloaded and read back; the chunk rules of
// colours, percentages and map flags as tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Database3dsTestSupport.h"

namespace {

using namespace Chunk3ds;

// Adds direct looks into the chunk tree of the inherited db_, so a test can check what was written
// without going through the material reader.
class MaterialRecord3dsTest : public tds_test::SceneDatabaseTest {
protected:
  // The ids of an entry's direct children, in order.
  static std::vector<uint32_t> ChildIds(ChunkNode3ds* node) {
    std::vector<uint32_t> ids;
    // A null node gives an empty list, so a missing entry shows up as a failed comparison of ids.
    for (ChunkNode3ds* c = node ? node->child : nullptr; c; c = c->next)
      ids.push_back(uint32_t(c->id));
    return ids;
  }
  // Looks for id among the direct children of parent only, then for an INT_PERCENTAGE anywhere
  // below that chunk. Without a percentage it returns -1, which differs from the values the tests
  // expect. parent itself must not be null, since its child is read at once.
  static int16_t PercentUnder(ChunkNode3ds* parent, uint32_t id) {
    ChunkNode3ds* chunk = nullptr;
    FindInSiblings3ds(parent->child, id, &chunk);
    ChunkNode3ds* percent = nullptr;
    FindInSubtree3ds(chunk, INT_PERCENTAGE, &percent);
    return percent ? static_cast<Int16Record3ds*>(LoadChunkData3ds(percent))->value : int16_t(-1);
  }
  ChunkNode3ds* Entry(const char* name) {
    ChunkNode3ds* entry = nullptr;
    FindMaterialByName3ds(db_, name, &entry);
    return entry;
  }
};

TEST_F(MaterialRecord3dsTest, SixteenMapsFalloffAndTilingRoundTrip) {
  MaterialRecord3ds* m = nullptr;
  NewMaterialRecord3ds(&m);
  ASSERT_NE(m, nullptr);
  std::strcpy(m->name, "Mat0Tex0");
  // The colours lie on whole steps of 1/255, so rounding to bytes would not change them: 51 / 255
  // is the 0.2 and 102 / 255 the 0.4 expected after the reload.
  m->ambient = {51 / 255.0f, 0, 0};
  m->diffuse = {1, 102 / 255.0f, 0};
  m->specular = {0, 0, 1};
  m->shininess = 0.25f;
  m->shinStrength = 0.5f;
  m->transparency = 0.75f;
  // A negative falloff needs its sign kept apart from its size: the written percentage is the
  // positive 25, and a MAT_XPFALLIN chunk goes with it, as the next test shows.
  m->transFalloff = -0.25f;
  m->reflectBlur = 0.1f;
  m->selfIllumPercent = 0.3f;
  m->wireSize = 2.0f;
  m->shading = 2;
  m->twoSided = m->useFall = m->additive = m->soften = 1;
  int n = 0;
  // The order has to match readMaps below, because the two arrays are compared index by index.
  TextureMap3ds* maps[] = {&m->texture,      &m->textureMask,   &m->texture2,     &m->texture2Mask,
                           &m->opacity,      &m->opacityMask,   &m->bump,         &m->bumpMask,
                           &m->specularMap,  &m->specularMask,  &m->shininessMap, &m->shininessMask,
                           &m->selfIllumMap, &m->selfIllumMask, &m->reflection,   &m->reflectionMask};
  for (TextureMap3ds* map : maps) {
    // Each map gets its own name, map00.jpg to map15.jpg, so a map read back into the wrong field
    // is noticed. Strength and tiling are the same for all and could not show that.
    std::snprintf(map->name, sizeof(map->name), "map%02d.jpg", n++);
    map->strength = 0.5f;
    map->tiling = 2;
    map->uScale = 2.0f;
    map->rotation = 30.0f;
  }
  // The two tints use different colour fields: tint 4 is paired with redTint, tint 3 with tint1.
  m->texture.tint = 4;
  m->texture.redTint = {1, 0, 0};
  m->texture2.tint = 3;
  m->texture2.tint1 = {0, 1, 0};
  // The bytes have no terminator, so procDataSize alone tells their length. They come from the
  // toolkit's allocator and are not released here; they go with the record.
  m->texture.procDataSize = 3;
  m->texture.procData = static_cast<uint8_t*>(KFbxAllocate(3));
  std::memcpy(m->texture.procData, "abc", 3);
  m->autoReflection.use = 1;
  m->autoReflection.flatMirror = 1;
  m->autoReflection.firstFrameOnly = 1;
  m->autoReflection.size = 256;
  StoreMaterial3ds(db_, m);
  ASSERT_FALSE(ErrorPending3ds());

  // The reloaded database belongs to the fixture, which also keeps it as loaded_, so the test does
  // not free it.
  ChunkDatabase3ds* back = Reload();
  ASSERT_EQ(CountMaterials3ds(back), 1u);
  MaterialRecord3ds* r = nullptr;
  GetMaterialByName3ds(back, "Mat0Tex0", &r);
  ASSERT_FALSE(ErrorPending3ds());
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "Mat0Tex0");
  EXPECT_FLOAT_EQ(r->ambient.r, 0.2f);
  EXPECT_FLOAT_EQ(r->diffuse.g, 0.4f);
  EXPECT_FLOAT_EQ(r->specular.b, 1.0f);
  EXPECT_FLOAT_EQ(r->shininess, 0.25f);
  EXPECT_FLOAT_EQ(r->shinStrength, 0.5f);
  EXPECT_FLOAT_EQ(r->transparency, 0.75f);
  EXPECT_FLOAT_EQ(r->transFalloff, -0.25f);
  EXPECT_FLOAT_EQ(r->reflectBlur, 0.1f);
  EXPECT_FLOAT_EQ(r->selfIllumPercent, 0.3f);
  EXPECT_EQ(r->wireSize, 2.0f);
  EXPECT_EQ(r->shading, 2u);
  // Each flag counts as 0 or 1: the four that were set must add up to 4 and the four left alone,
  // on the next line, to 0.
  EXPECT_EQ(r->twoSided + r->useFall + r->additive + r->soften, 4);
  EXPECT_EQ(r->useBlur + r->selfIllum + r->faceMap + r->useWireAbs, 0);
  TextureMap3ds* readMaps[] = {&r->texture,      &r->textureMask,   &r->texture2,     &r->texture2Mask,
                               &r->opacity,      &r->opacityMask,   &r->bump,         &r->bumpMask,
                               &r->specularMap,  &r->specularMask,  &r->shininessMap, &r->shininessMask,
                               &r->selfIllumMap, &r->selfIllumMask, &r->reflection,   &r->reflectionMask};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(readMaps[i]->name, maps[i]->name);
    EXPECT_FLOAT_EQ(readMaps[i]->strength, 0.5f);
    // Only reflection is skipped; reflectionMask, the last index, is still checked in full.
    if (readMaps[i] == &r->reflection) continue;  // name and strength only
    EXPECT_EQ(readMaps[i]->tiling, 2u);
    EXPECT_EQ(readMaps[i]->uScale, 2.0f);
    // vScale was never assigned, so 1 shows that writing uScale does not disturb the default of
    // the other axis.
    EXPECT_EQ(readMaps[i]->vScale, 1.0f);
    EXPECT_EQ(readMaps[i]->rotation, 30.0f);
  }
  EXPECT_EQ(r->texture.tint, 4u);
  EXPECT_EQ(r->texture.redTint.r, 1.0f);
  EXPECT_EQ(r->texture2.tint, 3u);
  EXPECT_EQ(r->texture2.tint1.g, 1.0f);
  ASSERT_EQ(r->texture.procDataSize, 3u);
  EXPECT_EQ(std::memcmp(r->texture.procData, "abc", 3), 0);
  EXPECT_EQ(r->autoReflection.use, 1u);
  EXPECT_EQ(r->autoReflection.flatMirror, 1);
  EXPECT_EQ(r->autoReflection.firstFrameOnly, 1);
  EXPECT_EQ(r->autoReflection.size, 256u);
  // nthFrame is not assigned in this test either; 1 is its default.
  EXPECT_EQ(r->autoReflection.nthFrame, 1u);
  FreeMaterialRecord3ds(&r);
  FreeMaterialRecord3ds(&m);
  // Freeing takes the address of the pointer and sets the caller's pointer to null.
  EXPECT_EQ(m, nullptr);
}

TEST_F(MaterialRecord3dsTest, WrittenPercentagesAndFlags) {
  MaterialRecord3ds* m = nullptr;
  NewMaterialRecord3ds(&m);
  std::strcpy(m->name, "pct");
  // The same 0.499 is used for shininess and for a map strength because they are converted
  // differently: shininess is cut off (49.9 becomes 49), while a map strength is rounded (49.9
  // becomes 50).
  m->shininess = 0.499f;
  m->transFalloff = -0.25f;
  std::strcpy(m->texture.name, "a.jpg");
  m->texture.strength = 0.499f;
  m->texture.tiling = 2;
  std::strcpy(m->opacity.name, "b.jpg");
  m->opacity.strength = 0.5f;
  m->opacity.tiling = 3;
  m->opacity.ignoreAlpha = 1;
  m->opacity.mirror = 1;
  m->opacity.tint = 1;
  m->bump.strength = 0.3f;  // no name: no chunk, though it has procedure data
  m->bump.procDataSize = 2;
  m->bump.procData = static_cast<uint8_t*>(KFbxAllocate(2));
  StoreMaterial3ds(db_, m);
  ASSERT_FALSE(ErrorPending3ds());
  // Looks at the nodes in db_ straight after the store, without a reload, so the numbers are those
  // the writer produced and not those a reader turned back into fractions.
  ChunkNode3ds* entry = Entry("pct");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(PercentUnder(entry, MAT_SHININESS), 49);
  EXPECT_EQ(PercentUnder(entry, MAT_XPFALL), 25);
  EXPECT_EQ(PercentUnder(entry, MAT_TEXMAP), 50);
  EXPECT_EQ(PercentUnder(entry, MAT_OPACMAP), 50);
  std::vector<uint32_t> ids = ChildIds(entry);
  // The whole list is compared, so order counts and an extra chunk fails too. That is how the
  // unnamed bump map is shown to leave nothing behind, and how flags that are off are shown to
  // write no chunk.
  std::vector<uint32_t> expected = {MAT_NAME,     MAT_AMBIENT,      MAT_DIFFUSE,  MAT_SPECULAR, MAT_SHININESS,
                                    MAT_SHIN2PCT, MAT_TRANSPARENCY, MAT_XPFALL,   MAT_XPFALLIN, MAT_REFBLUR,
                                    MAT_SHADING,  MAT_SELF_ILPCT,   MAT_WIRESIZE, MAT_TEXMAP,   MAT_OPACMAP};
  EXPECT_EQ(ids, expected);
  // Tiling 2 sets two bits, 0x11. For the opacity map, tiling 3 gives 0x01, ignoreAlpha 0x100,
  // mirror 0x02 and tint 1 gives 0x40, together 0x143.
  struct Row {
    uint32_t map;
    int16_t flags;
  } rows[] = {{MAT_TEXMAP, 0x11}, {MAT_OPACMAP, 0x01 | 0x100 | 0x02 | 0x40}};
  for (const Row& row : rows) {
    ChunkNode3ds* map = nullptr;
    FindInSiblings3ds(entry->child, row.map, &map);
    ChunkNode3ds* tiling = nullptr;
    FindInSiblings3ds(map->child, MAT_MAP_TILING, &tiling);
    ASSERT_NE(tiling, nullptr);
    EXPECT_EQ(static_cast<Int16Record3ds*>(LoadChunkData3ds(tiling))->value, row.flags) << std::hex << row.map;
  }
  FreeMaterialRecord3ds(&m);
}

// Tiling flags as read: the map field values of each MAT_MAP_TILING word.
TEST_F(MaterialRecord3dsTest, TilingFlagsRead) {
  // For tiling, 0x10 decides first: with or without 0x01 it reads as 2; 0x01 alone is 3 and
  // neither is 1. For tint, 0x40 is 1, 0x80 is 2 and both are 3, but 0x200 overrides them, so
  // 0x240 reads as 4 and not as 1. The word 0x2A sets summedArea, mirror and negative together
  // without touching tiling or tint.
  struct Row {
    uint16_t flags;
    uint32_t tiling, tint, ignoreAlpha;
    uint8_t summed, mirror, negative;
  } rows[] = {
      {0x00, 1, 0, 0, 0, 0, 0},  {0x11, 2, 0, 0, 0, 0, 0},  {0x10, 2, 0, 0, 0, 0, 0}, {0x01, 3, 0, 0, 0, 0, 0},
      {0x40, 1, 1, 0, 0, 0, 0},  {0x80, 1, 2, 0, 0, 0, 0},  {0xC0, 1, 3, 0, 0, 0, 0}, {0x200, 1, 4, 0, 0, 0, 0},
      {0x240, 1, 4, 0, 0, 0, 0}, {0x100, 1, 0, 1, 0, 0, 0}, {0x2A, 1, 0, 0, 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    ChunkNode3ds* map = nullptr;
    // The nodes stand alone, outside any database, so the loop has to delete the chain itself at
    // the end of each row.
    NewChunkNodeWithId3ds(&map, MAT_TEXMAP);
    ChunkNode3ds* tiling = AddChildWithId3ds(MAT_MAP_TILING, map);
    // The record type follows from the node's id, so the cast is right only because the node
    // already carries MAT_MAP_TILING.
    static_cast<Int16Record3ds*>(AllocChunkDataRecord3ds(tiling))->value = int16_t(row.flags);
    TextureMap3ds read;
    // The chunk holds nothing but the tiling word, so the other fields of the record get their
    // values only from this call.
    InitTextureMap3ds(&read);
    ReadMapChunk3ds(map, &read);
    EXPECT_EQ(read.tiling, row.tiling);
    EXPECT_EQ(read.tint, row.tint);
    EXPECT_EQ(read.ignoreAlpha, row.ignoreAlpha);
    EXPECT_EQ(read.summedArea, row.summed);
    EXPECT_EQ(read.mirror, row.mirror);
    EXPECT_EQ(read.negative, row.negative);
    DeleteChunkChain3ds(map);
  }
}

// An entry built chunk by chunk, read with ReadMaterialFromEntry3ds.
TEST_F(MaterialRecord3dsTest, EntriesAsRead) {
  auto color = [](ChunkNode3ds* parent, uint32_t id, Color24_3ds bytes) {
    *static_cast<Color24_3ds*>(AllocChunkDataRecord3ds(AddChildWithId3ds(id, parent))) = bytes;
  };
  // Diffuse COLOR_24 (255, 0, 0) with LIN_COLOR_24 (128, 0, 0).
  ChunkNode3ds* entry = nullptr;
  NewChunkNodeWithId3ds(&entry, MAT_ENTRY);
  ChunkNode3ds* diffuse = AddChildWithId3ds(MAT_DIFFUSE, entry);
  color(diffuse, COLOR_24, {255, 0, 0});
  color(diffuse, LIN_COLOR_24, {128, 0, 0});
  // The bump map carries two percentages. The expected strength of 0.7 comes from MAT_BUMP_PERCENT
  // (70); INT_PERCENTAGE would have given 0.1.
  ChunkNode3ds* bump = AddChildWithId3ds(MAT_BUMPMAP, entry);
  static_cast<Int16Record3ds*>(AllocChunkDataRecord3ds(AddChildWithId3ds(INT_PERCENTAGE, bump)))->value = 10;
  static_cast<Int16Record3ds*>(AllocChunkDataRecord3ds(AddChildWithId3ds(MAT_BUMP_PERCENT, bump)))->value = 70;
  // There is no MAT_SHADING chunk, and the entry reads as shading 0. The XDATA_SECTION that
  // follows is passed over without an error.
  AddChildWithId3ds(MAT_WIRE, entry);
  AddChildWithId3ds(XDATA_SECTION, entry);
  MaterialRecord3ds* m = nullptr;
  ReadMaterialFromEntry3ds(entry, &m);
  ASSERT_FALSE(ErrorPending3ds());
  // 128 / 255 is 0.50196, so the linear colour wins over COLOR_24, which would give 1. The
  // tolerance is tight enough to rule out a division by 256, which gives 0.5.
  EXPECT_NEAR(m->diffuse.r, 0.50196, 1e-5);
  EXPECT_FLOAT_EQ(m->bump.strength, 0.7f);
  EXPECT_EQ(m->shading, 0u);
  EXPECT_STREQ(m->name, "");

  // MAT_DECAL stops the read with what came before kept.
  AddChildWithId3ds(MAT_DECAL, entry);
  // Comes after MAT_DECAL on purpose: twoSided still being 0 shows that the read did not go on
  // past the chunk it rejects.
  AddChildWithId3ds(MAT_TWO_SIDE, entry);
  ReadMaterialFromEntry3ds(entry, &m);
  EXPECT_EQ(FirstError(), ERR_INVALID_CHUNK);
  EXPECT_NEAR(m->diffuse.r, 0.50196, 1e-5);
  EXPECT_EQ(m->twoSided, 0);
  // Errors stay pending until cleared, and FirstError would otherwise still return this one in the
  // next check.
  ClearErrors3ds();

  // A specular chunk without a colour.
  DeleteChunkChain3ds(entry);
  NewChunkNodeWithId3ds(&entry, MAT_ENTRY);
  AddChildWithId3ds(MAT_SPECULAR, entry);
  ReadMaterialFromEntry3ds(entry, &m);
  EXPECT_EQ(FirstError(), ERR_UNFOUND_CHUNK);
  ClearErrors3ds();

  // Not a MAT_ENTRY.
  ReadMaterialFromEntry3ds(diffuse = entry->child, &m);
  EXPECT_EQ(FirstError(), ERR_INVALID_CHUNK);
  ClearErrors3ds();
  DeleteChunkChain3ds(entry);
  FreeMaterialRecord3ds(&m);
}

TEST_F(MaterialRecord3dsTest, ReplacedMaterialKeepsPlaceAndExtraData) {
  MaterialRecord3ds* m = nullptr;
  NewMaterialRecord3ds(&m);
  // One record is stored three times under changing names, which works because a store leaves
  // nothing in the database that depends on the record.
  for (const char* name : {"first", "second", "third"}) {
    std::strcpy(m->name, name);
    StoreMaterial3ds(db_, m);
  }
  // The extra chunk is hung on the stored entry itself and is not part of the record m, so only a
  // replacement that keeps unknown children can preserve it.
  AddChildWithId3ds(XDATA_SECTION, Entry("second"));
  // After the loop m is still named "third"; the name picks the entry to be replaced.
  std::strcpy(m->name, "second");
  m->diffuse = {1, 1, 1};
  StoreMaterial3ds(db_, m);
  ASSERT_FALSE(ErrorPending3ds());
  StringList3ds* names = nullptr;
  ListMaterialNames3ds(db_, &names);
  ASSERT_EQ(names->count, 3u);
  EXPECT_STREQ(names->entries[1], "second");
  FreeStringList3ds(&names);
  // The rewritten material chunks come before the extra data, which ends up last.
  EXPECT_EQ(ChildIds(Entry("second")).back(), uint32_t(XDATA_SECTION));

  ChunkDatabase3ds* back = Reload();
  MaterialRecord3ds* r = nullptr;
  // Indices count from 0, so 1 is the second material, in the place it had before the replacement.
  GetMaterialByIndex3ds(back, 1, &r);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "second");
  EXPECT_EQ(r->diffuse.g, 1.0f);
  FreeMaterialRecord3ds(&r);

  DeleteMaterialByName3ds(db_, "first");
  DeleteMaterialByIndex3ds(db_, 1);  // "third" after the first is gone
  EXPECT_EQ(CountMaterials3ds(db_), 1u);
  EXPECT_NE(Entry("second"), nullptr);
  FreeMaterialRecord3ds(&m);
}

TEST_F(MaterialRecord3dsTest, LongNamesAreCutAtTheirFields) {
  MaterialRecord3ds* m = nullptr;
  NewMaterialRecord3ds(&m);
  ChunkNode3ds* entry = nullptr;
  NewChunkNodeWithId3ds(&entry, MAT_ENTRY);
  std::string longName(63, 'n');
  static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(AddChildWithId3ds(MAT_NAME, entry)))->text =
      DuplicateString3ds(longName.c_str());
  ChunkNode3ds* map = AddChildWithId3ds(MAT_TEXMAP, entry);
  static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(AddChildWithId3ds(MAT_MAPNAME, map)))->text =
      DuplicateString3ds("averylongtexturename.jpeg");
  ReadMaterialFromEntry3ds(entry, &m);
  // The 63 letters are cut to 16 characters, while a map name is cut to 12, so
  // "averylongtexturename.jpeg" leaves "averylongtex". Neither cut is an error for the reader.
  EXPECT_EQ(std::string(m->name), std::string(16, 'n'));
  EXPECT_STREQ(m->texture.name, "averylongtex");
  DeleteChunkChain3ds(entry);
  FreeMaterialRecord3ds(&m);
}

TEST_F(MaterialRecord3dsTest, LibraryTransfer) {
  ChunkDatabase3ds* library = nullptr;
  // A database takes two steps: the first makes an empty record, the second gives it a kind and
  // its top chunk. A record with only the first step is refused at the end of this test.
  NewDatabaseRecord3ds(&library);
  NewDatabase3ds(library, kMaterialLibrary3ds);
  MaterialRecord3ds* m = nullptr;
  NewMaterialRecord3ds(&m);
  std::strcpy(m->name, "lib");
  m->diffuse = {0, 1, 0};
  StoreMaterial3ds(library, m);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(library->top->child->id, MAT_ENTRY);  // directly under the top

  std::strcpy(m->name, "lib");
  m->diffuse = {1, 0, 0};
  StoreMaterial3ds(db_, m);
  // The destination comes first, then the source. Both hold a material named "lib", so the
  // transfer replaces: the count stays 1 and the green of the library displaces the red stored
  // before.
  TransferMaterialByIndex3ds(db_, library, 0);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(CountMaterials3ds(db_), 1u);
  MaterialRecord3ds* r = nullptr;
  GetMaterialByName3ds(db_, "lib", &r);
  EXPECT_EQ(r->diffuse.g, 1.0f);
  // A name the source does not have is ignored without an error.
  TransferMaterialByName3ds(db_, library, "absent");
  EXPECT_FALSE(ErrorPending3ds());

  ChunkDatabase3ds* none = nullptr;
  NewDatabaseRecord3ds(&none);
  StoreMaterial3ds(none, m);
  EXPECT_EQ(FirstError(), ERR_INVALID_DATABASE);
  ClearErrors3ds();
  FreeDatabaseRecord3ds(&none);
  FreeMaterialRecord3ds(&r);
  FreeMaterialRecord3ds(&m);
  FreeDatabaseRecord3ds(&library);
}

}  // namespace
