/*
 * Builds small chunk trees by hand and checks the toolkit calls that link, search, reset, copy,
 * release and delete their nodes, then some helpers beside them: string lists, bounded lengths,
 * word sums, the text dump and the allocation entries. A node reaches its children through child
 * and its siblings through next, and may hold a decoded record in data. Its readSlot names the
 * open file that record can be decoded from again, which decides whether a copy moves or clones
 * it. Errors stay pending in shared state, so a test that provokes two in a row clears the first.
 */
#include <cstring>
#include <vector>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkDump3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace tds_test::nodes {
namespace {

using namespace Chunk3ds;
using NodeTest = Toolkit3dsTest;

// Follows next from the first child only, so grandchildren are left out. The signed id is cast
// back to unsigned to compare with the id constants.
std::vector<uint32_t> ChildIds(const ChunkNode3ds* parent) {
  std::vector<uint32_t> ids;
  for (const ChunkNode3ds* c = parent->child; c; c = c->next)
    ids.push_back(uint32_t(c->id));
  return ids;
}

// The node has an id but no record yet; the caller frees it, with all that hangs below, through
// DeleteChunkChain3ds.
ChunkNode3ds* Root(uint32_t id) {
  ChunkNode3ds* node = nullptr;
  NewChunkNodeWithId3ds(&node, id);
  return node;
}

// One insertion order and the sibling order it must give. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct RankRow {
  const char* name;
  uint32_t parent;
  std::vector<uint32_t> inserted;
  std::vector<uint32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the row's raw
// bytes.
void PrintTo(const RankRow& row, std::ostream* out) { *out << '"' << row.name << '"'; }

class RankTest : public Toolkit3dsTest, public ::testing::WithParamInterface<RankRow> {};

TEST_P(RankTest, SiblingsStandByDescendingRank) {
  ChunkNode3ds* parent = Root(GetParam().parent);
  std::vector<ChunkNode3ds*> added;
  for (uint32_t id : GetParam().inserted)
    added.push_back(AddChildWithId3ds(id, parent));
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(ChildIds(parent), GetParam().expected);
  DeleteChunkChain3ds(parent);
}

// The first two rows insert the same three ids in different orders and expect one result, so the
// order must come from the ids and not from the calls.
INSTANTIATE_TEST_SUITE_P(
    Rows, RankTest,
    ::testing::Values(
        RankRow{"VersionDataKeyframer", M3DMAGIC, {KFDATA, MDATA, M3D_VERSION}, {M3D_VERSION, MDATA, KFDATA}},
        RankRow{"VersionDataKeyframerReversed", M3DMAGIC, {M3D_VERSION, KFDATA, MDATA}, {M3D_VERSION, MDATA, KFDATA}},
        RankRow{"BitmapBeforeItsUseFlag", MDATA, {USE_BIT_MAP, BIT_MAP}, {BIT_MAP, USE_BIT_MAP}},
        RankRow{"MaterialsBeforeObjects",
                MDATA,
                {MAT_ENTRY, MAT_ENTRY, NAMED_OBJECT},
                {MAT_ENTRY, MAT_ENTRY, NAMED_OBJECT}},
        RankRow{"UnrankedGoesLast",
                MDATA,
                {XDATA_SECTION, NAMED_OBJECT, MAT_ENTRY},
                {MAT_ENTRY, NAMED_OBJECT, XDATA_SECTION}},
        RankRow{"LightNodeBehindNodes",
                KFDATA,
                {AMBIENT_NODE_TAG, CAMERA_NODE_TAG, LIGHT_NODE_TAG, OBJECT_NODE_TAG},
                {CAMERA_NODE_TAG, OBJECT_NODE_TAG, AMBIENT_NODE_TAG, LIGHT_NODE_TAG}}),
    [](const ::testing::TestParamInfo<RankRow>& info) { return std::string(info.param.name); });

TEST_F(NodeTest, EqualRanksKeepInsertionOrder) {
  ChunkNode3ds* parent = Root(MDATA);
  ChunkNode3ds* first = AddChildWithId3ds(MAT_ENTRY, parent);
  ChunkNode3ds* object = AddChildWithId3ds(NAMED_OBJECT, parent);
  // The late MAT_ENTRY lands between the two earlier children: behind its equal, ahead of the
  // lower-ranked object. The expected chain is first, second, object.
  ChunkNode3ds* second = AddChildWithId3ds(MAT_ENTRY, parent);
  EXPECT_EQ(parent->child, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, object);
  DeleteChunkChain3ds(parent);
}

TEST_F(NodeTest, FindInSubtreeStartsWithTheNodeItself) {
  ChunkNode3ds* parent = Root(MDATA);
  ChunkNode3ds* a = AddChildWithId3ds(NAMED_OBJECT, parent);
  // The inner call runs first, which gives parent > a > N_TRI_OBJECT > deep. The root and deep
  // share the id MDATA, so the result shows where a search began.
  ChunkNode3ds* deep = AddChildWithId3ds(MDATA, AddChildWithId3ds(N_TRI_OBJECT, a));
  ChunkNode3ds* b = AddChildWithId3ds(NAMED_OBJECT, parent);
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(parent, MDATA, &found);
  EXPECT_EQ(found, parent);
  FindInSubtree3ds(parent->child, MDATA, &found);
  EXPECT_EQ(found, deep);
  // found still points to deep here, so the null below also proves that a miss clears the out
  // pointer.
  FindInSubtree3ds(b, N_TRI_OBJECT, &found);
  EXPECT_EQ(found, nullptr);  // b's own siblings are not searched, nor a's
  FindInSiblings3ds(parent->child, NAMED_OBJECT, &found);
  EXPECT_EQ(found, a);
  // The start node is tested too, so the search has to begin at found->next or it would return a
  // again.
  FindInSiblings3ds(found->next, NAMED_OBJECT, &found);
  EXPECT_EQ(found, b);
  FindInSubtree3ds(parent, MDATA, nullptr);
  EXPECT_EQ(FirstError(), ERR_INVALID_ARG);
  DeleteChunkChain3ds(parent);
}

TEST_F(NodeTest, FreshChildEmptiesAndReusesItsNode) {
  ChunkNode3ds* parent = Root(M3DMAGIC);
  ChunkNode3ds* version = AddChildWithId3ds(M3D_VERSION, parent);
  ChunkNode3ds* data = AddChildWithId3ds(MDATA, parent);
  AddChildWithId3ds(NAMED_OBJECT, data);
  AllocChunkDataRecord3ds(version);
  // Marks that differ from a fresh node's values; no file is opened for these slots. The checks
  // below would find them if the node were reused without being reset.
  data->readSlot = 3;
  data->writeSlot = 4;
  data->length = 99;
  ChunkNode3ds* out = nullptr;
  FreshChild3ds(parent, MDATA, &out);
  // The same address comes back, so pointers to the node and its place behind version stay valid;
  // only its contents are emptied.
  EXPECT_EQ(out, data);
  EXPECT_EQ(out->id, int32_t(MDATA));
  EXPECT_EQ(out->child, nullptr);
  EXPECT_EQ(out->data, nullptr);
  EXPECT_EQ(out->length, 0u);
  EXPECT_EQ(out->readSlot, kNoFileSlot3ds);
  EXPECT_EQ(out->writeSlot, kNoFileSlot3ds);
  EXPECT_EQ(version->next, data);
  // There is no KFDATA child yet, so one is created and put in its ranked place after MDATA.
  FreshChild3ds(parent, KFDATA, &out);
  EXPECT_EQ(ChildIds(parent), (std::vector<uint32_t>{M3D_VERSION, MDATA, KFDATA}));
  DeleteChunkChain3ds(parent);
}

TEST_F(NodeTest, CopyMovesDecodedRecordsAndClonesInMemoryOnes) {
  std::string path = Path("cam.bin");
  WriteAll(path, Golden("n_camera.bin"));
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ChunkNode3ds* object = Root(NAMED_OBJECT);
  // The record owns its text, so it gets a heap copy and not the literal.
  static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(object))->text = DuplicateString3ds("cam");
  ChunkNode3ds* camera = AddChildWithId3ds(N_CAMERA, object);
  // 38 is the 6-byte chunk header plus the camera's 32 bytes of data. With the length and the read
  // slot set by hand, the node stands for a chunk found in the file.
  camera->length = 38;
  camera->readSlot = file->slot;
  void* decoded = LoadChunkData3ds(camera);
  ASSERT_NE(decoded, nullptr);

  ChunkNode3ds* copy = nullptr;
  CopyChunkTree3ds(object, &copy);
  ASSERT_FALSE(ErrorPending3ds());
  // Equal addresses prove a move. The source can give its record away because its read slot lets
  // it decode another; the object's string has no file behind it and must be cloned.
  EXPECT_EQ(copy->child->data, decoded);  // moved
  EXPECT_EQ(camera->data, nullptr);
  EXPECT_NE(copy->data, object->data);  // cloned
  EXPECT_STREQ(static_cast<StringRecord3ds*>(copy->data)->text, "cam");
  EXPECT_EQ(copy->child->readSlot, file->slot);
  void* again = LoadChunkData3ds(camera);  // decoded anew from the file
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<CameraRecordData3ds*>(again)->lens, 35.0f);

  // Released while the file is open; a record made in memory stays.
  ReleaseChunkData3ds(camera);
  EXPECT_EQ(camera->data, nullptr);
  // The object has no read slot, so dropping its record would lose the only copy of the string.
  ReleaseChunkData3ds(object);
  EXPECT_NE(object->data, nullptr);

  // Detached, the copy needs no file.
  DetachChunkTree3ds(copy);
  // Detaching has to come before the file is closed, as until then the copy's camera still refers
  // to the file's slot.
  EXPECT_EQ(copy->child->readSlot, kNoFileSlot3ds);
  CloseChunkFile3ds(file);
  // The same call that emptied camera above now keeps the record, since without a read slot it
  // couldn't be decoded again.
  ReleaseChunkData3ds(copy->child);
  EXPECT_NE(copy->child->data, nullptr);
  DeleteChunkChain3ds(copy);
  DeleteChunkChain3ds(object);
}

TEST_F(NodeTest, StringListsGrowByFive) {
  StringList3ds* list = nullptr;
  NewStringList3ds(&list, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->capacity, 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(list->entries[i], nullptr);
  // The list is full at 3 of 3, so the append adds five places: capacity 3 + 5 = 8, count 4.
  AppendToStringList3ds(&list, "four");
  EXPECT_EQ(list->count, 4u);
  EXPECT_EQ(list->capacity, 8u);
  EXPECT_STREQ(list->entries[3], "four");
  FreeStringList3ds(&list);
  EXPECT_EQ(list, nullptr);
  // Asking for no entries still reserves one step of five.
  NewStringList3ds(&list, 0);
  EXPECT_EQ(list->capacity, 5u);
  FreeStringList3ds(&list);

  NamedChunkList3ds* names = nullptr;
  NewNamedChunkList3ds(&names, 2);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->entries[1].name, nullptr);
  names->entries[0].name = DuplicateString3ds("box");
  FreeNamedChunkList3ds(&names);
  EXPECT_EQ(names, nullptr);
  EXPECT_FALSE(ErrorPending3ds());
}

TEST_F(NodeTest, BoundedStringLength) {
  // With a limit of 30, a length of 31 is still accepted and 32 is refused. A refusal returns 0,
  // as an empty string would, so callers must look at the error to tell them apart.
  EXPECT_EQ(BoundedStringLength3ds(std::string(31, 's').c_str(), 30), 31u);
  EXPECT_FALSE(ErrorPending3ds());
  EXPECT_EQ(BoundedStringLength3ds(std::string(32, 's').c_str(), 30), 0u);
  EXPECT_EQ(FirstError(), ERR_STRING_TOO_LONG);
  // FirstError would otherwise go on reporting the too-long string and hide the error of the null
  // call.
  ClearErrors3ds();
  EXPECT_EQ(BoundedStringLength3ds(nullptr, 30), 0u);
  EXPECT_EQ(FirstError(), ERR_INVALID_ARG);
}

// Long sibling chains and deep trees: every walk is iterative, so neither
// overflows the stack; each is linear in the number of chunks.
class LongChainTest : public Toolkit3dsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LongChainTest, WalksWithoutRecursion) {
  constexpr int kChunks = 100000;
  bool deep = GetParam();
  ChunkNode3ds* root = Root(MDATA);
  ChunkNode3ds* at = root;
  // Address of the pointer that the next sibling goes into. Moving it along appends each node in
  // constant time, without walking the chain.
  ChunkNode3ds** link = &root->child;
  for (int i = 0; i < kChunks; ++i) {
    ChunkNode3ds* node = nullptr;
    // Only the last chunk has the id KFCURTIME, so the search below must pass all the others,
    // either down 100000 levels or along as many siblings.
    NewChunkNodeWithRecord3ds(&node, i + 1 == kChunks ? uint32_t(KFCURTIME) : uint32_t(NODE_ID));
    if (deep) {
      at->child = node;
      at = node;
    } else {
      *link = node;
      link = &node->next;
    }
  }
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(root, KFCURTIME, &found);
  ASSERT_NE(found, nullptr);
  ChunkNode3ds* copy = nullptr;
  CopyChunkTree3ds(root, &copy);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* copied = nullptr;
  FindInSubtree3ds(copy, KFCURTIME, &copied);
  ASSERT_NE(copied, nullptr);
  // These records were made in memory with no file behind them, so the copy must have clones of
  // its own and leave the originals in place.
  EXPECT_NE(copied, found);
  EXPECT_NE(copied->data, found->data);
  DetachChunkTree3ds(copy);
  EXPECT_FALSE(ErrorPending3ds());
  DeleteChunkChain3ds(copy);
  ChunkNode3ds* chain = root->child;
  // The chain is cut from the root before it is deleted; otherwise the last call would free the
  // same nodes a second time.
  root->child = nullptr;
  DeleteChunkChainBackward3ds(chain);
  EXPECT_EQ(chain, nullptr);
  DeleteChunkChain3ds(root);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongChainTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Deep" : "Siblings"; });

// The bytes are summed as little-endian 16-bit words, and an odd last byte counts as a low byte.
// Here 0x0201 + 0x0403 + 0xFFFF + 0x05 = 0x10608, so the sum must be kept in more than 16 bits.
TEST_F(NodeTest, WordSumOfAChunk) {
  std::string path = Path("sum.bin");
  WriteAll(path, {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x05});
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
  ChunkNode3ds node = {};
  node.length = 7;
  node.readSlot = file->slot;
  EXPECT_EQ(ChunkWordSum3ds(&node), 0x0201u + 0x0403u + 0xFFFFu + 0x05u);
}

// The dump

TEST_F(NodeTest, DumpMatchesTheGolden) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ChunkNode3ds node = {};
  // Reuses one stack node for each line. The order of the calls is the order of lines in the
  // golden, so a new call needs its line in dump.txt at the same place.
  auto head = [&](uint32_t id, uint32_t length, int level) {
    node.id = int32_t(id);
    node.length = length;
    DumpChunkHead3ds(out, &node, level);
  };
  head(POINT_ARRAY, 42, 1);
  head(M3DMAGIC, 123456, 0);
  head(0x1234, 100, 3);
  const uint32_t trailing[] = {C_DXFNAME_SRC, C_AUTO_WELD, C_AUTO_UNIFY, C_AUTO_SMOOTH, C_DXF_SMOOTH_ANG, C_SMOOTH_ANG};
  // Lengths rise from 6 to 11 while levels fall from 14 to 9, which covers the deep indents.
  for (int i = 0; i < 6; ++i)
    head(trailing[i], uint32_t(6 + i), 14 - i);
  // 0x0005 sets bits 0 and 2, matching the two nonzero values; the last call has values but no
  // flags.
  DumpKeyHead3ds(out, {10, 0x0005, 0.5f, 0, -1.0f, 0, 0}, 1);
  DumpKeyHead3ds(out, {7, 0x001F, 0.125f, -0.5f, 1.0f, 0.25f, 0.75f}, 2);
  DumpKeyHead3ds(out, {3, 0, 9, 9, 9, 9, 9}, 0);
  std::fflush(out);
  // A stream opened for update needs a flush or a reposition between writing and reading.
  std::rewind(out);
  std::string text;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), out)) > 0;)
    text.append(buffer, got);
  std::fclose(out);
  Bytes golden = Golden("dump.txt");
  EXPECT_EQ(text, std::string(golden.begin(), golden.end()));
}

TEST_F(NodeTest, NamesAndIndents) {
  EXPECT_STREQ(DumpIndent3ds(0), "");
  EXPECT_STREQ(DumpIndent3ds(2), "|  |  ");
  // Each level adds three characters, a bar and two spaces: 14 * 3 = 42.
  EXPECT_EQ(std::strlen(DumpIndent3ds(14)), 42u);
  EXPECT_STREQ(ChunkIdName3ds(0x4F00), "HIERARCHY");
  EXPECT_STREQ(ChunkIdName3ds(0x1234), "UNKNOWN_CHUNK");
  EXPECT_STREQ(ChunkIdName3ds(0xFFFF), "DUMMY");
  EXPECT_STREQ(ChunkIdName3ds(0x0000), "NULL_CHUNK");
  EXPECT_STREQ(ChunkIdName3ds(0xA368), "MAT_MAP_BCOL");
  // The trailing space is part of the stored name, and the dump's text depends on it.
  EXPECT_STREQ(ChunkIdName3ds(0xCA90), "C_DXF_SMOOTH_ANG ");
  // The id has a bit set above the low 16, so it must not be cut to 0x4D4D before the lookup.
  EXPECT_STREQ(ChunkIdName3ds(0x10000 + 0x4D4D), "UNKNOWN_CHUNK");
}

TEST_F(NodeTest, AllocationEntriesForwardToTheKitHooks) {
  void* block = ToolkitCalloc3ds(1, 2, 4, 8);
  ASSERT_NE(block, nullptr);
  // Four elements of 8 bytes make 32, so index 31 is the last byte that must be zero.
  EXPECT_EQ(static_cast<uint8_t*>(block)[31], 0);
  block = ToolkitRealloc3ds(0, 0, block, 64);
  ASSERT_NE(block, nullptr);
  ToolkitFree3ds(block);
  ToolkitFree3ds(ToolkitMalloc3ds(0, 0, 16));
}

}  // namespace
}  // namespace tds_test::nodes
