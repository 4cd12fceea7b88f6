/*
 * Checks how chunk records travel between memory and file bytes. A filler makes a node's record,
 * Encode turns the node into bytes and writes the computed lengths back into the tree, and Decode
 * builds a node from bytes again. One table drives the valid layouts and another the malformed
 * ones, while golden files and hand-made bytes pin down the field order that a round trip alone
 * can't prove. Fillers hand heap strings and arrays over to the record, which goes when its node
 * is deleted. The reading primitives work on the file last given to SetCurrentFile3ds.
 */
#include <cstring>
#include <functional>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace tds_test::records {
namespace {

using namespace Chunk3ds;
using RecordTest = Toolkit3dsTest;

// A node of the id with its record filled by fill (may be null: a bare chunk).
ChunkNode3ds* MakeNode(uint32_t id, const std::function<void(ChunkNode3ds*)>& fill) {
  ChunkNode3ds* node = nullptr;
  NewChunkNodeWithId3ds(&node, id);
  // An empty std::function tests false, so the rows with nullptr skip this and keep a node without
  // a record.
  if (fill) fill(node);
  return node;
}

// Fills the whole record with a byte pattern: records of fixed fields only.
void PatternFill(ChunkNode3ds* node, size_t size) {
  // The size given must not exceed the record's size in memory, as the loop below writes straight
  // over it.
  auto* bytes = static_cast<uint8_t*>(AllocChunkDataRecord3ds(node));
  ASSERT_NE(bytes, nullptr);
  // Gives 0x11, 0x18, 0x1F and so on, wrapping at 256. Neighbouring bytes always differ, so a
  // swapped, shifted or dropped byte shows up in the comparison.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = uint8_t(0x11 + 7 * i);
}

// Records own their strings, so fillers must never store a literal directly.
char* Text(const char* text) { return DuplicateString3ds(text); }

// Allocates with the toolkit's allocator because the record takes the block over and it is
// released along with it. The items are assigned into raw memory, so T must be a plain type
// without constructors that matter.
template <typename T> T* Array(std::initializer_list<T> items) {
  auto* block = static_cast<T*>(KFbxAllocate(sizeof(T) * items.size()));
  std::copy(items.begin(), items.end(), block);
  return block;
}

// One chunk type with the size its data must take in the file. The body leaves out the 6-byte
// header and is worked out from the file layout, not from sizeof, so it checks the encoder
// independently. A null fill means a chunk that has no record.
struct LayoutRow {
  const char* name;
  uint32_t id;
  uint32_t body;  // bytes of own data in the file
  std::function<void(ChunkNode3ds*)> fill;
};

// The size is captured by value because the returned function runs long after this call has ended.
std::function<void(ChunkNode3ds*)> Pattern(size_t recordSize) {
  return [recordSize](ChunkNode3ds* node) { PatternFill(node, recordSize); };
}

// Captures only the pointer, so the text must live as long as the table; string literals do. The
// heap copy is made on each run, which gives each node its own.
std::function<void(ChunkNode3ds*)> String(const char* text) {
  return
      [text](ChunkNode3ds* node) { static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(node))->text = Text(text); };
}

// Builds an animation track whose keys cover both a partial and a full set of flags. A valueSize
// of kMorphNameSlot3ds gives name slots, 0 gives keys without values, and other sizes are filled
// as floats. With 0 keys both loops are skipped and only the track header has content.
std::function<void(ChunkNode3ds*)> Track(uint32_t keys, size_t valueSize) {
  return [keys, valueSize](ChunkNode3ds* node) {
    auto* track = static_cast<TrackRecord3ds*>(AllocChunkDataRecord3ds(node));
    track->header = {0x40, 0, 0, keys};
    track->keys = static_cast<KeyHeader3ds*>(KFbxAllocateZeroed(keys, sizeof(KeyHeader3ds)));
    for (uint32_t i = 0; i < keys; ++i) {
      track->keys[i].frame = 10 * i;
      // 0x0009 stores tension and easeTo, 0x001F stores all five values. Values without a flag
      // aren't written to the file and read back as 0, so the filler leaves them 0 in the first
      // key.
      track->keys[i].flags = uint16_t(i == 0 ? 0x0009 : 0x001F);
      track->keys[i].tension = 0.5f;
      track->keys[i].continuity = i == 0 ? 0.0f : -0.25f;
      track->keys[i].bias = i == 0 ? 0.0f : 1.0f;
      track->keys[i].easeTo = 0.125f;
      track->keys[i].easeFrom = i == 0 ? 0.0f : 2.0f;
    }
    if (valueSize == kMorphNameSlot3ds) {
      auto* names = static_cast<char*>(KFbxAllocateZeroed(keys, valueSize));
      for (uint32_t i = 0; i < keys; ++i)
        std::strcpy(names + i * valueSize, i ? "target12chrs" : "t");
      track->values = names;
    } else if (valueSize) {
      auto* values = static_cast<float*>(KFbxAllocateZeroed(keys, valueSize));
      // Counts floats, not keys: 2 keys of 12 bytes give 6 floats, running from -3.0 to 4.5 in
      // steps of 1.5.
      for (size_t i = 0; i < keys * valueSize / 4; ++i)
        values[i] = float(i) * 1.5f - 3.0f;
      track->values = values;
    }
  };
}

// key header bytes of the Track filler: 6 + 8 for the first key (flags
// 0x0009), 6 + 20 for every other (flags 0x001F).
uint32_t TrackBody(uint32_t keys, uint32_t valueBytes) {
  // The leading 14 is the track's own header, which ends in the 4-byte key count. For TrackBody(2,
  // 12) this gives 14 + (14 + 12) + (26 + 12) = 78, and a track without keys is just 14. Changing
  // the flags in Track means changing these sums too.
  return 14 + (keys ? 14 + valueBytes : 0) + (keys > 1 ? (keys - 1) * (26 + valueBytes) : 0);
}

// The table behind the round trip test. Rows with Pattern suit records whose memory and file sizes
// are the same; the others set fields and allocate their arrays. Rows appended at the end are
// named by ChunkIdName3ds, so their ids must have unique names that are valid in a test name: the
// one for C_DXF_SMOOTH_ANG, with its trailing space, would not do. An id already listed above
// under its own name would clash as well.
std::vector<LayoutRow> LayoutRows() {
  std::vector<LayoutRow> rows = {
      {"M3D_VERSION", M3D_VERSION, 4, Pattern(4)},
      {"COLOR_F", COLOR_F, 12, Pattern(12)},
      {"COLOR_24", COLOR_24, 3, Pattern(3)},
      {"LIN_COLOR_24", LIN_COLOR_24, 3, Pattern(3)},
      {"LIN_COLOR_F", LIN_COLOR_F, 12, Pattern(12)},
      {"INT_PERCENTAGE", INT_PERCENTAGE, 2, Pattern(2)},
      {"FLOAT_PERCENTAGE", FLOAT_PERCENTAGE, 4, Pattern(4)},
      {"MASTER_SCALE", MASTER_SCALE, 4, Pattern(4)},
      {"BIT_MAP", BIT_MAP, 8, String("sky.tga")},
      {"USE_BIT_MAP", USE_BIT_MAP, 0, nullptr},
      {"SOLID_BGND", SOLID_BGND, 0, nullptr},
      {"V_GRADIENT", V_GRADIENT, 4, Pattern(4)},
      {"LO_SHADOW_BIAS", LO_SHADOW_BIAS, 4, Pattern(4)},
      {"HI_SHADOW_BIAS", HI_SHADOW_BIAS, 4, Pattern(4)},
      {"SHADOW_MAP_SIZE", SHADOW_MAP_SIZE, 2, Pattern(2)},
      {"SHADOW_SAMPLES", SHADOW_SAMPLES, 2, Pattern(2)},
      {"SHADOW_RANGE", SHADOW_RANGE, 4, Pattern(4)},
      {"SHADOW_FILTER", SHADOW_FILTER, 4, Pattern(4)},
      {"RAY_BIAS", RAY_BIAS, 4, Pattern(4)},
      {"O_CONSTS", O_CONSTS, 12, Pattern(12)},
      {"AMBIENT_LIGHT", AMBIENT_LIGHT, 0, nullptr},
      {"FOG", FOG, 16, Pattern(16)},
      {"USE_FOG", USE_FOG, 0, nullptr},
      {"DISTANCE_CUE", DISTANCE_CUE, 16, Pattern(16)},
      {"LAYER_FOG", LAYER_FOG, 16, Pattern(16)},
      {"DEFAULT_VIEW", DEFAULT_VIEW, 0, nullptr},
      {"VIEW_TOP", VIEW_TOP, 16, Pattern(16)},
      {"VIEW_BACK", VIEW_BACK, 16, Pattern(16)},
      {"VIEW_USER", VIEW_USER, 28, Pattern(28)},
      {"VIEW_CAMERA", VIEW_CAMERA, 4, String("cam")},
      {"MESH_VERSION", MESH_VERSION, 4, Pattern(4)},
      {"NAMED_OBJECT", NAMED_OBJECT, 4, String("box")},
      {"POINT_ARRAY", POINT_ARRAY, 2 + 24,
       [](ChunkNode3ds* n) {
         // The file has a 2-byte count and then 12 bytes for each point, so two points take 2 +
         // 24.
         auto* r = static_cast<CountedRecord3ds<Point3ds>*>(AllocChunkDataRecord3ds(n));
         r->count = 2;
         r->items = Array<Point3ds>({{1, 2, 3}, {4, 5, 6}});
       }},
      {"POINT_FLAG_ARRAY", POINT_FLAG_ARRAY, 2 + 6,
       [](ChunkNode3ds* n) {
         // The count must match the array's length in these fillers, because the encoder has
         // nothing else to tell it how many items to write.
         auto* r = static_cast<CountedRecord3ds<uint16_t>*>(AllocChunkDataRecord3ds(n));
         r->count = 3;
         r->items = Array<uint16_t>({1, 0, 0xFFFF});
       }},
      {"FACE_ARRAY", FACE_ARRAY, 2 + 8,
       [](ChunkNode3ds* n) {
         auto* r = static_cast<CountedRecord3ds<Face3ds>*>(AllocChunkDataRecord3ds(n));
         r->count = 1;
         r->items = Array<Face3ds>({{0, 1, 2, 7}});
       }},
      {"MSH_MAT_GROUP", MSH_MAT_GROUP, 5 + 2 + 4,
       [](ChunkNode3ds* n) {
         // The name comes first with its terminator, 5 bytes for wood, then the 2-byte count and
         // two 2-byte face numbers.
         auto* r = static_cast<MaterialGroupRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->name = Text("wood");
         r->count = 2;
         r->faces = Array<uint16_t>({3, 9});
       }},
      {"TEX_VERTS", TEX_VERTS, 2 + 8,
       [](ChunkNode3ds* n) {
         auto* r = static_cast<CountedRecord3ds<TexVert3ds>*>(AllocChunkDataRecord3ds(n));
         r->count = 1;
         r->items = Array<TexVert3ds>({{0.25f, 0.75f}});
       }},
      {"SMOOTH_GROUP", SMOOTH_GROUP, 12,
       [](ChunkNode3ds* n) {
         // This chunk stores no count: its 12 bytes are three 4-byte masks. The top-bit mask
         // checks that all 32 bits survive.
         auto* r = static_cast<CountedRecord3ds<uint32_t>*>(AllocChunkDataRecord3ds(n));
         r->count = 3;
         r->items = Array<uint32_t>({1, 2, 0x80000000u});
       }},
      {"MESH_MATRIX", MESH_MATRIX, 48, Pattern(48)},
      {"MESH_COLOR", MESH_COLOR, 1, Pattern(1)},
      {"MESH_TEXTURE_INFO", MESH_TEXTURE_INFO, 86,
       [](ChunkNode3ds* n) {
         // Sets only a few fields, the last matrix entry among them; the rest keep the zeros of a
         // fresh record.
         auto* r = static_cast<MeshTextureInfoRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->mapType = 2;
         r->tilingX = 1.5f;
         r->cylinderHeight = -7.0f;
         r->matrix[11] = 3.0f;
       }},
      {"PROC_NAME", PROC_NAME, 5, String("proc")},
      {"PROC_DATA", PROC_DATA, 5,
       [](ChunkNode3ds* n) {
         // No count is stored here either, the chunk's length gives it. The zeros among the bytes
         // make sure that the block isn't treated as a string.
         auto* r = static_cast<ByteBlockRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->count = 5;
         r->bytes = Array<uint8_t>({1, 0, 2, 0, 3});
       }},
      {"MSH_BOXMAP", MSH_BOXMAP, 2 + 2 + 2 + 2 + 2 + 1,
       [](ChunkNode3ds* n) {
         // Six terminated strings follow one another: five of 2 bytes and an empty one that is
         // just its terminator, 11 in all. A missing terminator would shift every name after it.
         auto* r = static_cast<BoxMapRecord3ds*>(AllocChunkDataRecord3ds(n));
         const char* names[6] = {"a", "b", "c", "d", "e", ""};
         for (int i = 0; i < 6; ++i)
           r->names[i] = Text(names[i]);
       }},
      {"N_DIRECT_LIGHT", N_DIRECT_LIGHT, 12, Pattern(12)},
      {"DL_SPOTLIGHT", DL_SPOTLIGHT, 20, Pattern(20)},
      {"DL_LOCAL_SHADOW2", DL_LOCAL_SHADOW2, 10, Pattern(10)},
      {"DL_SPOT_PROJECTOR", DL_SPOT_PROJECTOR, 6, String("p.tga")},
      {"DL_EXCLUDE", DL_EXCLUDE, 4, String("box")},
      {"DL_SPOT_ROLL", DL_SPOT_ROLL, 4, Pattern(4)},
      {"DL_MULTIPLIER", DL_MULTIPLIER, 4, Pattern(4)},
      {"N_CAMERA", N_CAMERA, 32, Pattern(32)},
      {"CAM_RANGES", CAM_RANGES, 8, Pattern(8)},
      {"VIEWPORT_LAYOUT", VIEWPORT_LAYOUT, 14, Pattern(14)},
      {"VIEWPORT_DATA", VIEWPORT_DATA, 38 + 64,
       [](ChunkNode3ds* n) {
         // The fixed fields take 38 bytes and the name a field of 64, whatever its length, so Top
         // and the empty name in the next row give the same body size.
         auto* r = static_cast<ViewportDataRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->values[6] = -2;
         r->zoom = 2.0f;
         r->center = {1, 2, 3};
         r->vertical = 9.0f;
         r->name = Text("Top");
       }},
      {"VIEWPORT_DATA_3", VIEWPORT_DATA_3, 38 + 64,
       [](ChunkNode3ds* n) { static_cast<ViewportDataRecord3ds*>(AllocChunkDataRecord3ds(n))->name = Text(""); }},
      {"VIEWPORT_SIZE", VIEWPORT_SIZE, 8, Pattern(8)},
      {"XDATA_APPNAME", XDATA_APPNAME, 4, String("app")},
      {"XDATA_STRING", XDATA_STRING, 4, String("xyz")},
      {"XDATA_GROUP", XDATA_GROUP, 3,
       [](ChunkNode3ds* n) {
         // The length must be set before the record is made, since nothing else tells how large
         // opaque data is: 9 is the 6-byte header and 3 bytes of data.
         n->length = 9;
         PatternFill(n, 3);
       }},
      {"MAT_NAME", MAT_NAME, 5, String("wood")},
      {"MAT_WIRESIZE", MAT_WIRESIZE, 4, Pattern(4)},
      {"MAT_SHADING", MAT_SHADING, 2, Pattern(2)},
      {"MAT_BUMP_PERCENT", MAT_BUMP_PERCENT, 2, Pattern(2)},
      {"MAT_MAPNAME", MAT_MAPNAME, 6, String("w.tga")},
      {"MAT_ACUBIC", MAT_ACUBIC, 12,
       [](ChunkNode3ds* n) {
         auto* r = static_cast<AcubicRecord3ds*>(AllocChunkDataRecord3ds(n));
         *r = {1, 2, -3, 256, 7};
       }},
      {"MAT_SXP_TEXT_DATA", MAT_SXP_TEXT_DATA, 2,
       [](ChunkNode3ds* n) {
         auto* r = static_cast<ByteBlockRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->count = 2;
         r->bytes = Array<uint8_t>({0xAB, 0xCD});
       }},
      {"MAT_MAP_TILING", MAT_MAP_TILING, 2, Pattern(2)},
      {"MAT_MAP_USCALE", MAT_MAP_USCALE, 4, Pattern(4)},
      {"MAT_MAP_COL1", MAT_MAP_COL1, 3, Pattern(3)},
      {"MAT_MAP_BCOL", MAT_MAP_BCOL, 3, Pattern(3)},
      {"MAT_ENTRY", MAT_ENTRY, 0, nullptr},
      {"KFSEG", KFSEG, 8, Pattern(8)},
      {"KFCURTIME", KFCURTIME, 4, Pattern(4)},
      {"KFHDR", KFHDR, 2 + 6 + 4,
       [](ChunkNode3ds* n) {
         // 2 bytes of revision, 6 for f.3ds with its terminator and 4 for the animation length.
         auto* r = static_cast<KeyframerHeaderRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->revision = 5;
         r->fileName = Text("f.3ds");
         r->animationLength = 30;
       }},
      {"NODE_HDR", NODE_HDR, 4 + 6,
       [](ChunkNode3ds* n) {
         // The name takes 4 bytes with its terminator, followed by three 16-bit fields. A parent
         // of -1 checks that the sign survives.
         auto* r = static_cast<NodeHeaderRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->name = Text("box");
         r->flags1 = 0x4000;
         r->flags2 = 1;
         r->parent = -1;
       }},
      {"INSTANCE_NAME", INSTANCE_NAME, 2, String("a")},
      {"PIVOT", PIVOT, 12, Pattern(12)},
      {"BOUNDBOX", BOUNDBOX, 24, Pattern(24)},
      {"MORPH_SMOOTH", MORPH_SMOOTH, 4, Pattern(4)},
      {"POS_TRACK_TAG", POS_TRACK_TAG, TrackBody(2, 12), Track(2, 12)},
      {"ROT_TRACK_TAG", ROT_TRACK_TAG, TrackBody(2, 16), Track(2, 16)},
      {"SCL_TRACK_TAG", SCL_TRACK_TAG, TrackBody(1, 12), Track(1, 12)},
      {"FOV_TRACK_TAG", FOV_TRACK_TAG, TrackBody(3, 4), Track(3, 4)},
      {"ROLL_TRACK_TAG", ROLL_TRACK_TAG, TrackBody(0, 4), Track(0, 4)},
      {"COL_TRACK_TAG", COL_TRACK_TAG, TrackBody(2, 12), Track(2, 12)},
      {"MORPH_TRACK_TAG", MORPH_TRACK_TAG, 14 + (14 + 2) + (26 + 13), Track(2, kMorphNameSlot3ds)},
      {"HOT_TRACK_TAG", HOT_TRACK_TAG, TrackBody(2, 4), Track(2, 4)},
      {"FALL_TRACK_TAG", FALL_TRACK_TAG, TrackBody(2, 4), Track(2, 4)},
      {"HIDE_TRACK_TAG", HIDE_TRACK_TAG, TrackBody(2, 0), Track(2, 0)},
      {"NODE_ID", NODE_ID, 2, Pattern(2)},
      {"VPDATA", VPDATA, 4, Pattern(4)},
      // The entry's bytes are its sub-chunks, written as sub-chunks: the record writes nothing.
      {"XDATA_ENTRY", XDATA_ENTRY, 0,
       [](ChunkNode3ds* n) {
         auto* r = static_cast<ByteBlockRecord3ds*>(AllocChunkDataRecord3ds(n));
         r->count = 2;
         r->bytes = Array<uint8_t>({1, 2});
       }},
      {"UNKNOWN_OPAQUE", 0x1234, 5,
       [](ChunkNode3ds* n) {
         // An id the toolkit has no name for keeps its data as raw bytes; 11 is the header plus
         // the 5 bytes filled below.
         n->length = 11;
         PatternFill(n, 5);
       }},
  };
  // Flag chunks and containers without sub-chunks: no data, a bare 6-byte header.
  for (uint32_t id : {OBJ_HIDDEN,   OBJ_DONT_RCVSHADOW, DL_OFF,           DL_SPOT_OVERSHOOT, MAT_TWO_SIDE,
                      CAM_SEE_CONE, MAT_USE_REFBLUR,    USE_DISTANCE_CUE, DCUE_BGND,         MDATA,
                      M3DMAGIC,     MLIBMAGIC,          CMAGIC,           MATMAGIC,          SMAGIC,
                      LMAGIC,       N_TRI_OBJECT,       XDATA_SECTION,    MAT_DIFFUSE,       MAT_SHININESS,
                      MAT_TEXMAP,   MAT_TEXMASK,        KFDATA,           OBJECT_NODE_TAG,   LIGHT_NODE_TAG})
    rows.push_back({ChunkIdName3ds(id), id, 0, nullptr});
  return rows;
}

// Prints the row's name, as GoogleTest would otherwise dump the bytes of the struct, the
// std::function included.
void PrintTo(const LayoutRow& row, std::ostream* out) { *out << '"' << row.name << '"'; }

class LayoutRoundTripTest : public Toolkit3dsTest, public ::testing::WithParamInterface<LayoutRow> {};

// Encodes the node, decodes the bytes and encodes that result, so any field lost or misread on the
// way changes the second set of bytes. The header is checked by hand first, because an error
// shared by both directions would cancel out in the comparison.
TEST_P(LayoutRoundTripTest, EncodeDecodeEncodeGivesTheSameBytes) {
  const LayoutRow& row = GetParam();
  ChunkNode3ds* node = MakeNode(row.id, row.fill);
  ASSERT_FALSE(ErrorPending3ds());
  Bytes first = Encode(node);
  ASSERT_FALSE(ErrorPending3ds());
  // Checked before the header bytes are read below, which an encoding that came out too short
  // wouldn't contain.
  ASSERT_EQ(first.size(), 6 + row.body);
  EXPECT_EQ(first[0] | first[1] << 8, int(row.id));
  EXPECT_EQ(uint32_t(first[2] | first[3] << 8 | first[4] << 16 | first[5] << 24), first.size());

  ChunkNode3ds* decoded = Decode(first);
  // The message is evaluated only when the assertion fails, so the error list has an entry by the
  // time its first one is read.
  ASSERT_FALSE(ErrorPending3ds()) << ErrorList3ds()[0].text;
  if (!row.fill) EXPECT_EQ(decoded->data, nullptr);
  Bytes second = Encode(decoded);
  EXPECT_EQ(second, first);

  // A clone encodes the same, and owns its own arrays and strings.
  ChunkNode3ds* clone = MakeNode(row.id, nullptr);
  // Opaque records take their size from the node's length, so the clone needs it before its data
  // is copied.
  clone->length = decoded->length;
  CloneChunkData3ds(decoded, clone);
  // Deleted before the clone is encoded on purpose: if the clone shared an array or string with
  // it, the next line would read freed memory.
  DeleteChunkChain3ds(decoded);
  EXPECT_EQ(Encode(clone), first);
  DeleteChunkChain3ds(clone);
  DeleteChunkChain3ds(node);
  EXPECT_FALSE(ErrorPending3ds());
}

// ValuesIn copies the rows when the tests are registered. That is why the fillers capture only
// sizes and pointers to literals, and make new heap blocks each time they run.
INSTANTIATE_TEST_SUITE_P(Rows, LayoutRoundTripTest, ::testing::ValuesIn(LayoutRows()),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) { return std::string(info.param.name); });

// Compares with stored bytes, which catches a mistake made alike in writing and reading. The chunk
// takes 6 + 2 + 2 * 12 = 32 bytes.
TEST_F(RecordTest, PointArrayMatchesTheGolden) {
  ChunkNode3ds* node = MakeNode(POINT_ARRAY, [](ChunkNode3ds* n) {
    auto* r = static_cast<CountedRecord3ds<Point3ds>*>(AllocChunkDataRecord3ds(n));
    r->count = 2;
    r->items = Array<Point3ds>({{1, 2, 3}, {-4.5f, 0.25f, 1000}});
  });
  EXPECT_EQ(Encode(node), Golden("point_array.bin"));
  DeleteChunkChain3ds(node);
  ChunkNode3ds* decoded = Decode(Golden("point_array.bin"));
  auto* r = static_cast<CountedRecord3ds<Point3ds>*>(decoded->data);
  // Stops the test here if the count is wrong, as the lines below index the second point.
  ASSERT_EQ(r->count, 2);
  EXPECT_EQ(r->items[1].x, -4.5f);
  EXPECT_EQ(r->items[1].z, 1000.0f);
  DeleteChunkChain3ds(decoded);
}

// Two faces of 8 bytes after the count make 6 + 2 + 16 = 24 bytes. The last number of each face is
// set in one and zero in the other, so its place in the layout shows.
TEST_F(RecordTest, FaceArrayMatchesTheGolden) {
  ChunkNode3ds* node = MakeNode(FACE_ARRAY, [](ChunkNode3ds* n) {
    auto* r = static_cast<CountedRecord3ds<Face3ds>*>(AllocChunkDataRecord3ds(n));
    r->count = 2;
    r->items = Array<Face3ds>({{0, 1, 2, 7}, {2, 1, 3, 0}});
  });
  EXPECT_EQ(Encode(node), Golden("face_array.bin"));
  DeleteChunkChain3ds(node);
}

// The same golden is loaded by the load test below and by the node tests, which rely on its length
// of 38 and its lens of 35. Changing it here means changing those too.
TEST_F(RecordTest, CameraMatchesTheGolden) {
  ChunkNode3ds* node = MakeNode(N_CAMERA, [](ChunkNode3ds* n) {
    *static_cast<CameraRecordData3ds*>(AllocChunkDataRecord3ds(n)) = {{10, -20, 30}, {0, 0, 0}, 5.5f, 35.0f};
  });
  EXPECT_EQ(Encode(node), Golden("n_camera.bin"));
  DeleteChunkChain3ds(node);
  ChunkNode3ds* decoded = Decode(Golden("n_camera.bin"));
  auto* camera = static_cast<CameraRecordData3ds*>(decoded->data);
  EXPECT_EQ(camera->position.y, -20.0f);
  EXPECT_EQ(camera->lens, 35.0f);
  DeleteChunkChain3ds(decoded);
}

// Flags decide which of a key's values are in the file, in a fixed order. After 0x0011 the second
// float is therefore easeFrom, not continuity, and the values skipped must read as 0.
TEST_F(RecordTest, PositionTrackKeyFlagsMatchTheGolden) {
  ChunkNode3ds* decoded = Decode(Golden("pos_track.bin"));
  ASSERT_FALSE(ErrorPending3ds());
  auto* track = static_cast<TrackRecord3ds*>(decoded->data);
  ASSERT_EQ(track->header.keyCount, 2u);
  const KeyHeader3ds& first = track->keys[0];  // 0x0009: tension, then ease to
  EXPECT_EQ(first.flags, 0x0009);
  EXPECT_EQ(first.tension, 0.5f);
  EXPECT_EQ(first.easeTo, 0.25f);
  EXPECT_EQ(first.continuity, 0.0f);
  const KeyHeader3ds& second = track->keys[1];  // 0x0011: tension, then ease from
  EXPECT_EQ(second.frame, 30u);
  EXPECT_EQ(second.tension, -1.0f);
  EXPECT_EQ(second.easeFrom, 0.75f);
  EXPECT_EQ(second.bias, 0.0f);
  EXPECT_EQ(second.easeTo, 0.0f);
  auto* points = static_cast<Point3ds*>(track->values);
  // The points start where the last key value ends, so one float too many or too few in either key
  // would show up here.
  EXPECT_EQ(points[1].z, 6.0f);
  EXPECT_EQ(Encode(decoded), Golden("pos_track.bin"));
  DeleteChunkChain3ds(decoded);
}

// Puts a 6-byte header before the body, low byte first, with the true length. It doesn't use the
// encoder, so tests can feed the decoder bytes that the encoder would never write.
Bytes ChunkBytes(uint16_t id, const Bytes& body) {
  uint32_t length = uint32_t(body.size() + 6);
  Bytes out = {uint8_t(id),          uint8_t(id >> 8),      uint8_t(length),
               uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A chunk's string is read whole, whatever its length, when it ends inside
// the chunk; one that runs to the chunk's end is refused.
TEST_F(RecordTest, StringLimits) {
  // The lengths lie just below, at and far above 64, so a reader with a fixed buffer of that size
  // would fail on the last two.
  for (size_t length : {63u, 64u, 300u}) {
    SCOPED_TRACE(length);
    Bytes name(length, 'n');
    name.push_back(0);
    ChunkNode3ds* node = Decode(ChunkBytes(NAMED_OBJECT, name));
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_EQ(std::strlen(static_cast<StringRecord3ds*>(node->data)->text), length);
    DeleteChunkChain3ds(node);
  }
  // 64 characters and no terminator: the string reaches the chunk's end and must give an error.
  ChunkNode3ds* node = Decode(ChunkBytes(NAMED_OBJECT, Bytes(64, 'n')));
  EXPECT_EQ(FirstError(), ERR_READING_FILE);
  DeleteChunkChain3ds(node);
}

TEST_F(RecordTest, MorphTargetNamesHoldTwelveCharacters) {
  auto morphTrack = [](const char* name) {
    // A 14-byte track header with a key count of 1, then a key at frame 5 with no flags, so the
    // name follows its 6 bytes directly.
    Bytes body = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, /* key */ 5, 0, 0, 0, 0, 0};
    body.insert(body.end(), name, name + std::strlen(name) + 1);
    return ChunkBytes(MORPH_TRACK_TAG, body);
  };
  ChunkNode3ds* node = Decode(morphTrack("twelve_chars"));
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_STREQ(static_cast<char*>(static_cast<TrackRecord3ds*>(node->data)->values), "twelve_chars");
  DeleteChunkChain3ds(node);
  // This name ends inside the chunk and is still refused. Unlike a chunk's string, it has to fit a
  // slot of fixed size in memory.
  node = Decode(morphTrack("thirteen_char"));
  EXPECT_EQ(FirstError(), ERR_READING_FILE);
  DeleteChunkChain3ds(node);
}

// The file has the width before the target, the record has the target first. Decoding swaps them
// and encoding must swap them back. The pattern rows can't show this, since they never look at a
// field by name.
TEST_F(RecordTest, ViewKeepsItsTargetFirst) {
  Bytes body(16);
  float values[4] = {250.0f, 1.0f, 2.0f, 3.0f};  // width, then the target point
  std::memcpy(body.data(), values, 16);
  Bytes bytes = ChunkBytes(VIEW_LEFT, body);
  ChunkNode3ds* node = Decode(bytes);
  auto* view = static_cast<ViewRecord3ds*>(node->data);
  EXPECT_EQ(view->target.x, 1.0f);
  EXPECT_EQ(view->target.z, 3.0f);
  EXPECT_EQ(view->values[0], 250.0f);
  EXPECT_EQ(Encode(node), bytes);
  DeleteChunkChain3ds(node);
}

// The field holds 64 bytes, so a name of 70 characters is cut to 63 to leave room for the zero. If
// all 64 were filled, reading it back would find no end.
TEST_F(RecordTest, FullWidthViewportNameKeepsItsTerminator) {
  ChunkNode3ds* node = MakeNode(VIEWPORT_DATA, [](ChunkNode3ds* n) {
    static_cast<ViewportDataRecord3ds*>(AllocChunkDataRecord3ds(n))->name = Text(std::string(70, 'v').c_str());
  });
  Bytes bytes = Encode(node);
  ASSERT_EQ(bytes.size(), 6u + 38 + 64);
  EXPECT_EQ(bytes.back(), 0);
  ChunkNode3ds* decoded = Decode(bytes);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(std::strlen(static_cast<ViewportDataRecord3ds*>(decoded->data)->name), 63u);
  DeleteChunkChain3ds(decoded);
  DeleteChunkChain3ds(node);
}

TEST_F(RecordTest, TextPrimitives) {
  std::string path = Path("t.bin");
  Bytes abc = {'a', 'b', 'c', 0, 'z'};
  WriteAll(path, abc);
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
  SetCurrentFile3ds(file);
  char buffer[64];
  GetText3ds(buffer, 64);
  EXPECT_STREQ(buffer, "abc");
  // Three letters and the terminator are consumed; the z after them must stay unread for the next
  // call.
  EXPECT_EQ(CurrentFilePosition3ds(), 4u);
  // Closed before the same path is written again with new contents.
  CloseChunkFile3ds(file);

  // As many bytes as the buffer holds and no terminator among them, which must end in an error
  // rather than an unterminated buffer.
  WriteAll(path, Bytes(64, 'x'));
  file = OpenChunkFile3ds(path.c_str(), "rb");
  SetCurrentFile3ds(file);
  GetText3ds(buffer, 64);
  EXPECT_EQ(FirstError(), ERR_READING_FILE);
  CloseChunkFile3ds(file);
  // Without this the last part would start with the read error still pending.
  ClearErrors3ds();

  Bytes field(80, 0);
  // The 0x7F just past the 64-byte field marks where the next read must begin.
  field[0] = 'a', field[1] = 'b', field[2] = 'c', field[64] = 0x7F;
  WriteAll(path, field);
  file = OpenChunkFile3ds(path.c_str(), "rb");
  SetCurrentFile3ds(file);
  char* copy = nullptr;
  // 63 is the number of characters, so the field takes 64 bytes with the terminator. All of it is
  // consumed although the string ends after three letters.
  GetTextFieldCopy3ds(&copy, 63);
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(CurrentFilePosition3ds(), 64u);
  EXPECT_EQ(GetByte3ds(), 0x7F);
  // The copy is a heap block that belongs to the caller.
  KFbxFree(copy);
}

// Without a stored count, the reader derives it from the length: (18 - 6) / 4 = 3.
TEST_F(RecordTest, SmoothGroupOfThreeFacesIsEighteenBytes) {
  ChunkNode3ds* node = MakeNode(SMOOTH_GROUP, [](ChunkNode3ds* n) {
    auto* r = static_cast<CountedRecord3ds<uint32_t>*>(AllocChunkDataRecord3ds(n));
    r->count = 3;
    r->items = Array<uint32_t>({1, 2, 4});
  });
  Bytes bytes = Encode(node);
  EXPECT_EQ(bytes.size(), 18u);
  ChunkNode3ds* decoded = Decode(bytes);
  EXPECT_EQ(static_cast<CountedRecord3ds<uint32_t>*>(decoded->data)->count, 3);
  DeleteChunkChain3ds(decoded);
  DeleteChunkChain3ds(node);
}

// A fresh record has a count of 0 and needs no array. The chunk still writes its 2-byte count, so
// the length is 8 and not 6.
TEST_F(RecordTest, EmptyPointArrayIsTwoZeroBytes) {
  ChunkNode3ds* node = MakeNode(POINT_ARRAY, [](ChunkNode3ds* n) { AllocChunkDataRecord3ds(n); });
  EXPECT_EQ(Encode(node), (Bytes{0x10, 0x41, 8, 0, 0, 0, 0, 0}));
  DeleteChunkChain3ds(node);
}

// NAMED_OBJECT "obj" > N_TRI_OBJECT > (POINT_ARRAY, FACE_ARRAY > SMOOTH_GROUP)
TEST_F(RecordTest, LengthsArePatchedAfterTheSubchunks) {
  ChunkNode3ds* object = MakeNode(NAMED_OBJECT, String("obj"));
  ChunkNode3ds* mesh = AddChildWithId3ds(N_TRI_OBJECT, object);
  ChunkNode3ds* points = nullptr;
  auto* pointRecord = static_cast<CountedRecord3ds<Point3ds>*>(NewChunkNodeWithRecord3ds(&points, POINT_ARRAY));
  pointRecord->count = 1;
  pointRecord->items = Array<Point3ds>({{1, 1, 1}});
  // The record is filled before the node is linked; from then on the tree owns both, and deleting
  // object frees them.
  AppendChildNode3ds(mesh, points);
  ChunkNode3ds* faces = nullptr;
  auto* faceRecord = static_cast<CountedRecord3ds<Face3ds>*>(NewChunkNodeWithRecord3ds(&faces, FACE_ARRAY));
  faceRecord->count = 1;
  faceRecord->items = Array<Face3ds>({{0, 0, 0, 0}});
  AppendChildNode3ds(mesh, faces);
  ChunkNode3ds* smooth = nullptr;
  auto* smoothRecord = static_cast<CountedRecord3ds<uint32_t>*>(NewChunkNodeWithRecord3ds(&smooth, SMOOTH_GROUP));
  smoothRecord->count = 1;
  smoothRecord->items = Array<uint32_t>({5});
  AppendChildNode3ds(faces, smooth);
  ASSERT_FALSE(ErrorPending3ds());

  // Encoding also stores the final length in each node, which the checks below read. From the
  // inside out: smooth 10, faces 6 + 10 + 10 = 26, points 20, mesh 6 + 20 + 26 = 52, object 6 + 4
  // + 52 = 62.
  Bytes bytes = Encode(object);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(smooth->length, 10u);
  EXPECT_EQ(faces->length, 6u + 10 + 10);
  EXPECT_EQ(points->length, 6u + 14);
  EXPECT_EQ(mesh->length, 6u + points->length + faces->length);
  EXPECT_EQ(object->length, 6u + 4 + mesh->length);
  EXPECT_EQ(bytes.size(), object->length);
  auto lengthAt = [&bytes](size_t at) {
    return uint32_t(bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 | bytes[at + 5] << 24);
  };
  // The mesh starts at 10, after the object's header and the 4 bytes of its name. The faces start
  // at 10 + 6 + 20 = 36.
  size_t meshAt = 10, facesAt = meshAt + 6 + points->length;
  EXPECT_EQ(lengthAt(0), object->length);
  EXPECT_EQ(lengthAt(meshAt), mesh->length);
  EXPECT_EQ(lengthAt(facesAt), faces->length);

  // Reading back: the sub-chunks of FACE_ARRAY start after its faces.
  std::string path = Path("tree.bin");
  WriteAll(path, bytes);
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
  SetCurrentFile3ds(file);
  // A stack node that only carries a header while reading; it never joins a tree and isn't
  // deleted.
  ChunkNode3ds head = {};
  uint32_t length = 0;
  SeekCurrentFile3ds(uint32_t(facesAt));
  GetChunkHead3ds(&head, &length);
  head.length = length;
  SkipToSubchunks3ds(&head);
  // 36 + 6 + 10 = 52, where the SMOOTH_GROUP header begins: the 10 are the face count and one
  // face.
  EXPECT_EQ(CurrentFilePosition3ds(), facesAt + 6 + 10);
  SeekCurrentFile3ds(0);
  GetChunkHead3ds(&head, &length);
  SkipToSubchunks3ds(&head);  // past the object's name
  EXPECT_EQ(CurrentFilePosition3ds(), meshAt);
  EXPECT_FALSE(ErrorPending3ds());
  DeleteChunkChain3ds(object);
}

TEST_F(RecordTest, LoadingTwiceDoesNotTouchTheFile) {
  std::string path = Path("twice.bin");
  WriteAll(path, Golden("n_camera.bin"));
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
  ChunkNode3ds* node = MakeNode(N_CAMERA, nullptr);
  node->length = 38;
  node->readSlot = file->slot;
  void* first = LoadChunkData3ds(node);
  ASSERT_NE(first, nullptr);
  SetCurrentFile3ds(file);
  // An odd position used as a marker: a second decode would have to seek and read, and so move it.
  SeekCurrentFile3ds(3);
  EXPECT_EQ(LoadChunkData3ds(node), first);
  EXPECT_EQ(CurrentFilePosition3ds(), 3u);
  // Neither record nor read slot: nothing is decoded, from no file.
  ChunkNode3ds* orphan = MakeNode(N_CAMERA, nullptr);
  // A plausible length alone must not start a decode, so this node lacks only the read slot.
  orphan->length = 38;
  EXPECT_EQ(LoadChunkData3ds(orphan), nullptr);
  EXPECT_EQ(CurrentFilePosition3ds(), 3u);
  EXPECT_FALSE(ErrorPending3ds());
  // Storing a node without a record writes nothing; cloning into a node with
  // a record leaves both as they are.
  StoreChunkData3ds(orphan);
  EXPECT_EQ(CurrentFilePosition3ds(), 3u);
  // Its record is fresh and all zero, so the lens would become 35 if the clone wrote into it.
  ChunkNode3ds* other = MakeNode(N_CAMERA, [](ChunkNode3ds* n) { AllocChunkDataRecord3ds(n); });
  void* otherRecord = other->data;
  CloneChunkData3ds(node, other);
  EXPECT_EQ(other->data, otherRecord);
  EXPECT_EQ(static_cast<CameraRecordData3ds*>(other->data)->lens, 0.0f);
  DeleteChunkChain3ds(other);
  DeleteChunkChain3ds(orphan);
  DeleteChunkChain3ds(node);
}

// Malformed records: each ends in an error, never in an allocation sized by
// the file or a read past the chunk.
struct HostileRow {
  const char* name;
  uint16_t id;
  Bytes body;
  uint32_t length;  // 0: the true length
  // Compared with the first error reported, so a later one caused by it doesn't count.
  int32_t error;
};

void PrintTo(const HostileRow& row, std::ostream* out) { *out << '"' << row.name << '"'; }

// Has its own fixture so that malformed rows form a separate suite from the valid layouts.
class HostileRecordTest : public Toolkit3dsTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileRecordTest, EndsInAnError) {
  const HostileRow& row = GetParam();
  Bytes bytes = ChunkBytes(row.id, row.body);
  // With bytes following, an overrun finds data instead of the end of the file, so the chunk's own
  // bound must stop it. They aren't zero, so they can't end an unterminated string by chance.
  bytes.insert(bytes.end(), 200, 0x41);  // bytes of a following chunk
  // The length goes in separately, because the header made by ChunkBytes holds the true one.
  ChunkNode3ds* node = Decode(bytes, row.length ? row.length : uint32_t(row.body.size() + 6));
  EXPECT_EQ(FirstError(), row.error);
  // A node comes back even after an error, and it must be possible to delete it with whatever part
  // of its record was read.
  DeleteChunkChain3ds(node);
}

// Counts and sizes that don't fit give ERR_INVALID_CHUNK; strings that don't end in their space
// give ERR_READING_FILE. 0xFFFF points would need 786420 bytes where 4 are left. In
// KeysOverrunTheChunk the flags 0x1F call for 20 bytes of values, but only 4 remain. The smooth
// group's false length would mean 0x100000 / 4 = 262144 entries. A length of 3 is below the header
// size, so taking 6 from it unsigned would wrap to a huge number. ViewportNameFieldCut has the 38
// fixed bytes but just 2 of the name's 64.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileRecordTest,
    ::testing::Values(
        HostileRow{"PointCountPastChunk", POINT_ARRAY, {0xFF, 0xFF, 0, 0, 0, 0}, 0, ERR_INVALID_CHUNK},
        HostileRow{"FaceCountPastChunk", FACE_ARRAY, {3, 0, 1, 0, 2, 0, 3, 0, 0, 0}, 0, ERR_INVALID_CHUNK},
        HostileRow{"MaterialGroupCountPastChunk", MSH_MAT_GROUP, {'m', 0, 9, 0, 1, 0}, 0, ERR_INVALID_CHUNK},
        HostileRow{"HugeKeyCount",
                   POS_TRACK_TAG,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},
                   0,
                   ERR_INVALID_CHUNK},
        HostileRow{"TrackHeaderCut", ROT_TRACK_TAG, {0, 0, 0}, 0, ERR_INVALID_CHUNK},
        HostileRow{"KeysOverrunTheChunk",
                   POS_TRACK_TAG,
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0, 0, 0, 0, 0},
                   0,
                   ERR_INVALID_CHUNK},
        HostileRow{"ByteBlockLongerThanFile", PROC_DATA, {1, 2, 3}, 0x7FFFFFF0u, ERR_INVALID_CHUNK},
        HostileRow{"OpaqueLongerThanFile", 0x1234, {1}, 0xFFFFFFF0u, ERR_INVALID_CHUNK},
        HostileRow{"SmoothGroupLongerThanFile", SMOOTH_GROUP, {1, 0, 0, 0}, 0x100006u, ERR_INVALID_CHUNK},
        HostileRow{"NameRunsPastChunk", NAMED_OBJECT, {'a', 'b'}, 0, ERR_READING_FILE},
        HostileRow{"FixedRecordCut", N_CAMERA, {0, 0, 0, 0}, 0, ERR_INVALID_CHUNK},
        HostileRow{"ViewportNameFieldCut", VIEWPORT_DATA, Bytes(40, 0), 0, ERR_READING_FILE},
        HostileRow{"LengthBelowHeader", NODE_ID, {1, 0}, 3, ERR_INVALID_CHUNK},
        HostileRow{"XdataStringUnterminated", XDATA_STRING, {'x', 'y'}, 0, ERR_READING_FILE}),
    [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tds_test::records
