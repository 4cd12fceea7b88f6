// The chunk database over real files: loading (with malformed lengths and
// extra data), saving, the name indexes, deleting and transferring, the
// keyframer node list with its parent names, and the release levels.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace {

using tds_test::Bytes;
using namespace Chunk3ds;

// Chunk byte builders.
void PutU16(Bytes& b, uint32_t v) {
  // Low byte first, as the format stores numbers; bits above the sixteenth are dropped.
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
  // The low half goes first, so the four bytes come out little-endian on a host of either byte
  // order.
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}
void PutStr(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  // Strings carry no length in the file; the zero byte is what ends them.
  b.push_back(0);
}
// Builds a chunk as id, length, payload, then the sub-chunks, which are passed in already encoded.
// The length counts the 6 header bytes too: a payload of U32(0) gives 10, an empty chunk 6.
Bytes Chunk(uint32_t id, const Bytes& payload, std::initializer_list<Bytes> children = {}) {
  Bytes body = payload;
  for (const Bytes& c : children)
    body.insert(body.end(), c.begin(), c.end());
  Bytes out;
  PutU16(out, id);
  PutU32(out, uint32_t(body.size() + 6));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes Str(const std::string& s) {
  Bytes b;
  PutStr(b, s);
  return b;
}
Bytes U16(uint32_t v) {
  Bytes b;
  PutU16(b, v);
  return b;
}
Bytes U32(uint32_t v) {
  Bytes b;
  PutU32(b, v);
  return b;
}
// The name is followed by two 16-bit fields left at zero and then the parent's number. A parent of
// -1, meaning none, is written as FF FF.
Bytes NodeHdr(const std::string& name, int16_t parent) {
  Bytes b = Str(name);
  PutU16(b, 0);
  PutU16(b, 0);
  PutU16(b, uint16_t(parent));
  return Chunk(NODE_HDR, b);
}
Bytes Node(uint32_t kind, int16_t number, const std::string& name, int16_t parent, const char* instance = nullptr) {
  Bytes body = Chunk(NODE_ID, U16(uint16_t(number)));
  Bytes hdr = NodeHdr(name, parent);
  body.insert(body.end(), hdr.begin(), hdr.end());
  // A null instance writes no chunk, while an empty string still writes one; the "crate." node
  // below depends on the difference.
  if (instance) {
    Bytes inst = Chunk(INSTANCE_NAME, Str(instance));
    body.insert(body.end(), inst.begin(), inst.end());
  }
  return Chunk(kind, body);
}
Bytes NamedObject(const std::string& name, std::initializer_list<Bytes> children) {
  return Chunk(NAMED_OBJECT, Str(name), children);
}
// The body is 32 zero bytes, enough for the tests that only need an object to be a camera.
Bytes Camera() { return Chunk(N_CAMERA, Bytes(32, 0)); }

// Ids of the chunk's children in order.
std::vector<int32_t> ChildIds(const ChunkNode3ds* node) {
  std::vector<int32_t> ids;
  // A null node gives an empty list, so a failed lookup shows up as a mismatch and not as a crash.
  for (auto* c = node ? node->child : nullptr; c; c = c->next)
    ids.push_back(c->id);
  return ids;
}

// Looks at direct children only and returns null if there is none of that id. The node itself must
// not be null.
ChunkNode3ds* Child(ChunkNode3ds* node, uint32_t id) {
  ChunkNode3ds* out = nullptr;
  FindInSiblings3ds(node->child, id, &out);
  return out;
}

class ChunkDatabase3dsTest : public tds_test::Toolkit3dsTest {
protected:
  // The databases go first, while their files are still open; the base class then closes the files
  // and removes the folder. The node list is shared by the whole process, so entries left behind
  // would show up in the next test.
  void TearDown() override {
    FreeDatabaseRecord3ds(&db_);
    FreeDatabaseRecord3ds(&other_);
    FreeNodeList3ds();
    Toolkit3dsTest::TearDown();
  }
  // Loads bytes from a file that stays open for the test.
  ChunkDatabase3ds* Load(const Bytes& bytes, const std::string& name = "in.3ds") {
    // Since the file stays open, two databases alive at once need different names. Errors are left
    // for the caller to check, because some tests load broken files on purpose. The caller also
    // owns the returned record.
    tds_test::WriteAll(Path(name), bytes);
    ChunkFile3ds* file = OpenChunkFile3ds(Path(name).c_str(), "rb");
    EXPECT_NE(file, nullptr);
    ChunkDatabase3ds* db = nullptr;
    NewDatabaseRecord3ds(&db);
    LoadDatabase3ds(file, db);
    return db;
  }
  Bytes Save(ChunkDatabase3ds* db, const std::string& name = "out.3ds") {
    ChunkFile3ds* file = OpenChunkFile3ds(Path(name).c_str(), "wb");
    EXPECT_NE(file, nullptr);
    SaveDatabase3ds(file, db);
    // Closing comes before reading, so that buffered bytes have reached the file.
    CloseChunkFile3ds(file);
    return tds_test::ReadAll(Path(name));
  }
  // Runs a printer on a stream in memory and returns its text. The buffer and size are valid only
  // once the stream is closed, and the buffer then has to be freed here.
  static std::string Printed(void (*print)(FILE*)) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    print(stream);
    std::fclose(stream);
    std::string out(text, size);
    std::free(text);
    return out;
  }
  ChunkDatabase3ds* db_ = nullptr;
  ChunkDatabase3ds* other_ = nullptr;
};

TEST_F(ChunkDatabase3dsTest, TopOfLengthSixHasNoChildren) {
  // Length 6 is a bare header, the smallest valid chunk, and must load without an error.
  db_ = Load(Chunk(M3DMAGIC, {}));
  EXPECT_FALSE(ErrorPending3ds());
  ASSERT_NE(db_->top, nullptr);
  EXPECT_EQ(DatabaseKind3ds(db_), kSceneDatabase3ds);
  EXPECT_EQ(db_->top->child, nullptr);
}

TEST_F(ChunkDatabase3dsTest, UnknownTopIdKeepsAnEmptyTop) {
  // The ten bytes after the header are not read as sub-chunks, and an unknown kind is not an error
  // by itself.
  db_ = Load(Chunk(0x1234, Bytes(10, 0)));
  EXPECT_FALSE(ErrorPending3ds());
  EXPECT_EQ(DatabaseKind3ds(db_), kNoDatabase3ds);
  EXPECT_EQ(db_->top->child, nullptr);
}

TEST_F(ChunkDatabase3dsTest, MalformedLengthsEndTheLoad) {
  // The parents take their lengths from the number of bytes handed in, not from the child's length
  // field. Only the child is inconsistent, so a row fails for the reason it names.
  auto withChild = [](Bytes child) {
    Bytes top = Chunk(M3DMAGIC, {}, {Chunk(MDATA, {}, {child})});
    return top;
  };
  Bytes shortChild = Chunk(MASTER_SCALE, U32(0));
  // Byte 2 is the low byte of the length, after the two id bytes. The chunk really has 10 bytes.
  shortChild[2] = 3;  // length 3
  Bytes longChild = Chunk(MASTER_SCALE, U32(0));
  longChild[2] = 200;  // reaches past MDATA
  Bytes zeroChild = Chunk(MASTER_SCALE, U32(0));
  zeroChild[2] = 0;
  // Nesting past the bound: XDATA_SECTION chains.
  Bytes deep = Chunk(XDATA_SECTION, {});
  // Together with the innermost section this makes a chain of kMaxChunkDepth3ds + 3. Every length
  // in it is correct, so depth is the only thing wrong.
  for (uint32_t i = 0; i < kMaxChunkDepth3ds + 2; ++i)
    deep = Chunk(XDATA_SECTION, {}, {deep});
  struct Row {
    const char* what;
    Bytes file;
  } rows[] = {
      {"length below 6", withChild(shortChild)},
      {"length 0", withChild(zeroChild)},
      {"past the parent", withChild(longChild)},
      {"too deep", withChild(deep)},
      {"trailing bytes shorter than a header", Chunk(M3DMAGIC, Bytes(3, 0))},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearErrors3ds();
    ChunkDatabase3ds* db = Load(row.file, std::string("bad") + std::to_string(&row - rows) + ".3ds");
    EXPECT_TRUE(ErrorPending3ds());
    bool invalid = false;
    // The list ends at the entry with code 0. It is searched to the end because the load may
    // report other errors besides the invalid chunk.
    for (const ErrorEntry3ds* e = ErrorList3ds(); e->code; ++e)
      invalid = invalid || e->code == ERR_INVALID_CHUNK;
    EXPECT_TRUE(invalid);
    FreeDatabaseRecord3ds(&db);
  }
}

TEST_F(ChunkDatabase3dsTest, ExtraDataEntryKeepsItemsBeforeAForeignId) {
  // The foreign id sits between two strings. It ends the entry there, so "b" is dropped along with
  // it although its own id would fit, and no error is raised.
  Bytes entry =
      Chunk(XDATA_ENTRY, {}, {Chunk(XDATA_STRING, Str("a")), Chunk(0x0010, U32(7)), Chunk(XDATA_STRING, Str("b"))});
  db_ = Load(Chunk(M3DMAGIC, {}, {Chunk(MDATA, {}, {Chunk(XDATA_SECTION, {}, {entry})})}));
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(db_->top, XDATA_ENTRY, &found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ChildIds(found), std::vector<int32_t>{XDATA_STRING});
}

TEST_F(ChunkDatabase3dsTest, SaveWritesVersionsAndNoTraceOfADeletedObject) {
  // All three version numbers start below the current ones (1, 2 and revision 2), so the checks
  // below show that saving raises them.
  Bytes file =
      Chunk(M3DMAGIC, {},
            {Chunk(M3D_VERSION, U32(1)),
             Chunk(MDATA, {},
                   {Chunk(MESH_VERSION, U32(2)), NamedObject("gone", {Camera()}), NamedObject("kept", {Camera()})}),
             Chunk(KFDATA, {}, {Chunk(KFHDR, [] {
                     Bytes b = U16(2);
                     PutStr(b, "x");
                     PutU32(b, 9);
                     return b;
                   }())})});
  db_ = Load(file);
  ASSERT_FALSE(ErrorPending3ds());
  DeleteObjectByName3ds(db_, "gone");
  Bytes saved = Save(db_);
  ASSERT_FALSE(ErrorPending3ds());
  // The raw bytes are searched, not just the tree, so a name left behind in any part of the file
  // would be found.
  EXPECT_EQ(std::string(saved.begin(), saved.end()).find("gone"), std::string::npos);

  ChunkDatabase3ds* copy = Load(saved, "saved.3ds");
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(copy, "kept", &object);
  EXPECT_NE(object, nullptr);
  // object holds the "kept" node from the call before; a failed lookup has to reset it to null.
  FindObjectByName3ds(copy, "gone", &object);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(GetSceneLevel3ds(copy), kRelease3_3ds);
  EXPECT_EQ(GetMeshLevel3ds(copy), kRelease3_3ds);
  EXPECT_EQ(GetKeyframerLevel3ds(copy), kRelease3_3ds);
  ChunkNode3ds* kfhdr = nullptr;
  FindInSubtree3ds(copy->top, KFHDR, &kfhdr);
  auto* header = static_cast<KeyframerHeaderRecord3ds*>(LoadChunkData3ds(kfhdr));
  ASSERT_NE(header, nullptr);
  // Only the revision moves, from 2 to 5. The file name and the length 9 have to survive the
  // rewrite.
  EXPECT_EQ(header->revision, 5);
  EXPECT_STREQ(header->fileName, "x");
  EXPECT_EQ(header->animationLength, 9);
  FreeDatabaseRecord3ds(&copy);
}

TEST_F(ChunkDatabase3dsTest, UnchangedDatabaseSavesItsOwnBytes) {
  // The file already has the current versions, and its nodes are numbered from 0 in order with
  // parents to match. Neither the version update nor the renumbering on save has anything to
  // change, so the bytes can be compared whole.
  Bytes file = Chunk(
      M3DMAGIC, {},
      {Chunk(M3D_VERSION, U32(3)),
       // A flag chunk written with a body keeps it.
       Chunk(MDATA, {},
             {Chunk(MESH_VERSION, U32(3)), Chunk(MAT_ENTRY, {}, {Chunk(MAT_SELF_ILLUM, Chunk(COLOR_F, Bytes(12, 1)))}),
              NamedObject("cam", {Camera()})}),
       Chunk(KFDATA, {},
             {Chunk(KFHDR,
                    [] {
                      Bytes b = U16(5);
                      PutStr(b, "");
                      PutU32(b, 30);
                      return b;
                    }()),
              Node(OBJECT_NODE_TAG, 0, "box", -1), Node(OBJECT_NODE_TAG, 1, "ball", 0)})});
  db_ = Load(file);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(Save(db_), file);
}

TEST_F(ChunkDatabase3dsTest, TwoObjectsOfOneNameFindTheFirst) {
  db_ = Load(
      Chunk(M3DMAGIC, {},
            {Chunk(MDATA, {}, {NamedObject("twin", {Camera()}), NamedObject("twin", {Chunk(N_TRI_OBJECT, {})})})}));
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db_, "twin", &object);
  ASSERT_NE(object, nullptr);
  // The two twins hold different kinds, so the child's id tells which one was found: the camera
  // comes first in the file.
  EXPECT_EQ(object->child->id, N_CAMERA);
  // The index counts only objects of the kind asked for, so the mesh is number 0 although it is
  // the second object.
  EXPECT_EQ(FindObjectOfKind3ds(db_, N_TRI_OBJECT, 0), object->next);
  EXPECT_EQ(FindObjectOfKind3ds(db_, N_TRI_OBJECT, 1), nullptr);
}

TEST_F(ChunkDatabase3dsTest, MaterialIndexNamesUnnamedEntriesEmpty) {
  db_ = Load(Chunk(MLIBMAGIC, {}, {Chunk(MAT_ENTRY, {}, {}), Chunk(MAT_ENTRY, {}, {Chunk(MAT_NAME, Str("red"))})}));
  ASSERT_FALSE(ErrorPending3ds());
  ChunkNode3ds* red = nullptr;
  FindMaterialByName3ds(db_, "red", &red);
  // An entry without a name still takes a position, so "red" is at index 1.
  EXPECT_EQ(red, MaterialAtIndex3ds(db_, 1));
  ChunkNode3ds* unnamed = nullptr;
  FindMaterialByName3ds(db_, "", &unnamed);
  EXPECT_EQ(unnamed, MaterialAtIndex3ds(db_, 0));
  EXPECT_EQ(MaterialAtIndex3ds(db_, 2), nullptr);
}

TEST_F(ChunkDatabase3dsTest, CameraNodeTransferReplacesCameraAndTarget) {
  // A camera node and its target are separate nodes sharing one name; only the kind tells them
  // apart.
  auto scene = [](const char* targetName) {
    return Chunk(M3DMAGIC, {},
                 {Chunk(KFDATA, {}, {Node(CAMERA_NODE_TAG, 0, "cam", -1), Node(TARGET_NODE_TAG, 1, targetName, -1)})});
  };
  other_ = Load(scene("cam"), "source.3ds");
  db_ = Load(scene("cam"), "dest.3ds");
  ASSERT_FALSE(ErrorPending3ds());
  // The old nodes are remembered so the test can see what became of them after the transfer.
  ChunkNode3ds* oldCamera = FindNodeOfKindByName3ds(db_, "cam", CAMERA_NODE_TAG);
  ChunkNode3ds* oldTarget = FindNodeOfKindByName3ds(db_, "cam", TARGET_NODE_TAG);
  TransferNodeByName3ds(db_, other_, "cam", CAMERA_NODE_TAG);
  ASSERT_FALSE(ErrorPending3ds());
  // A deleted node has its id set to 0 but can still be read here, so pointers taken earlier stay
  // usable while the database lives.
  EXPECT_EQ(oldCamera->id, 0);
  EXPECT_EQ(oldTarget->id, 0);
  EXPECT_EQ(CountNodesOfKind3ds(db_, CAMERA_NODE_TAG), 1u);
  // Only the camera kind was asked for, yet the target was replaced with it: still one of each,
  // not two targets.
  EXPECT_EQ(CountNodesOfKind3ds(db_, TARGET_NODE_TAG), 1u);
  ChunkNode3ds* camera = FindNodeOfKindByName3ds(db_, "cam", CAMERA_NODE_TAG);
  ASSERT_NE(camera, nullptr);
  EXPECT_NE(camera, oldCamera);
}

TEST_F(ChunkDatabase3dsTest, TransferChecksDatabases) {
  // A record without a NewDatabase3ds call has no kind yet, which counts as invalid. Once db_ is a
  // scene, the fault becomes the mismatch with the material library.
  NewDatabaseRecord3ds(&db_);
  NewDatabaseRecord3ds(&other_);
  NewDatabase3ds(other_, kMaterialLibrary3ds);
  TransferObjectByName3ds(db_, other_, "x");
  EXPECT_EQ(FirstError(), ERR_INVALID_DATABASE);
  ClearErrors3ds();
  NewDatabase3ds(db_, kSceneDatabase3ds);
  TransferObjectByName3ds(db_, other_, "x");
  EXPECT_EQ(FirstError(), ERR_WRONG_DATABASE);
}

TEST_F(ChunkDatabase3dsTest, LongInstanceNamesTransferByPosition) {
  std::string name(40, 'n');
  std::string instance(30, 'i');
  other_ = Load(Chunk(M3DMAGIC, {}, {Chunk(KFDATA, {}, {Node(OBJECT_NODE_TAG, 0, name, -1, instance.c_str())})}));
  NewDatabaseRecord3ds(&db_);
  NewDatabase3ds(db_, kSceneDatabase3ds);
  // The position counts nodes of the given kind in the source. The second call finds the node
  // already there and replaces it, so the count stays 1.
  TransferNodeOfKindAt3ds(db_, other_, 0, OBJECT_NODE_TAG);
  TransferNodeOfKindAt3ds(db_, other_, 0, OBJECT_NODE_TAG);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_EQ(CountNodesOfKind3ds(db_, OBJECT_NODE_TAG), 1u);
  // Name and instance are joined by a dot, here 40 + 1 + 30 = 71 characters, and the lookup must
  // compare all of them.
  EXPECT_NE(FindNodeOfKindByName3ds(db_, (name + "." + instance).c_str(), OBJECT_NODE_TAG), nullptr);
}

// Node list and parent names.

TEST_F(ChunkDatabase3dsTest, ResolvingNumbersNodesAndGivesTheAmbientMinusOne) {
  db_ = Load(Chunk(M3DMAGIC, {},
                   {Chunk(KFDATA, {},
                          {Node(AMBIENT_NODE_TAG, 7, "$AMBIENT$", -1), Node(OBJECT_NODE_TAG, 9, "box", -1),
                           Node(CAMERA_NODE_TAG, 4, "cam", -1), Node(TARGET_NODE_TAG, 3, "cam", -1)})}));
  ASSERT_FALSE(ErrorPending3ds());
  // Numbers from the file are discarded: 9, 4 and 3 become 0, 1 and 2 in file order, and the
  // ambient node's 7 becomes -1 without using up a number.
  ResolveParentNames3ds(db_);
  ChunkNode3ds* kfdata = Child(db_->top, KFDATA);
  std::vector<int> numbers;
  for (ChunkNode3ds* node = kfdata->child; node; node = node->next)
    numbers.push_back(NodeNumber3ds(node));
  EXPECT_EQ(numbers, (std::vector<int>{-1, 0, 1, 2}));
  FreeNodeList3ds();
}

TEST_F(ChunkDatabase3dsTest, ParentNamesAfterLoadAndIndexesAfterSave) {
  // box (0) <- box.a (1) <- ball (2); crate. (3) has an empty instance, its
  // child (4) names it; orphan (5) has a parent number that does not exist.
  Bytes file = Chunk(M3DMAGIC, {},
                     {Chunk(KFDATA, {},
                            {Node(OBJECT_NODE_TAG, 0, "box", -1), Node(OBJECT_NODE_TAG, 1, "box", 0, "a"),
                             Node(OBJECT_NODE_TAG, 2, "ball", 1), Node(OBJECT_NODE_TAG, 3, "crate", -1, ""),
                             Node(OBJECT_NODE_TAG, 4, "cone", 3), Node(OBJECT_NODE_TAG, 5, "orphan", 42)})});
  db_ = Load(file);
  ASSERT_FALSE(ErrorPending3ds());
  std::vector<std::string> parents;
  ChunkNode3ds* kfdata = Child(db_->top, KFDATA);
  for (ChunkNode3ds* node = kfdata->child; node; node = node->next) {
    // The parent's name hangs on the node header. A top-level node and one whose parent number
    // matches nothing both have none, shown here as "-".
    const char* parent = ParentNameOf3ds(Child(node, NODE_HDR));
    parents.push_back(parent ? parent : "-");
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"-", "box", "box.a", "-", "crate.", "-"}));

  // The first box is deleted: its child's parent vanishes.
  DeleteNodeAt3ds(db_, 0, OBJECT_NODE_TAG);
  // Saving turns names back into numbers. With the first box gone, box.a becomes 0 and its parent
  // -1; ball's parent goes from 1 to 0 and cone's from 3 to 2.
  Bytes saved = Save(db_);
  ASSERT_FALSE(ErrorPending3ds());
  ChunkDatabase3ds* copy = Load(saved, "saved.3ds");
  ASSERT_FALSE(ErrorPending3ds());
  // The list is built from the reloaded copy, so the text below reflects what was written to the
  // file.
  BuildNodeList3ds(copy);
  EXPECT_EQ(Printed(PrintNodeList3ds),
            "ID:0\tName:box.a\tParent:-1\n"
            "ID:1\tName:ball\tParent:0\n"
            "ID:2\tName:crate.\tParent:-1\n"
            "ID:3\tName:cone\tParent:2\n"
            "ID:4\tName:orphan\tParent:-1\n");
  FreeNodeList3ds();
  FreeDatabaseRecord3ds(&copy);
}

TEST_F(ChunkDatabase3dsTest, ResolvingWithoutKeyframerChangesNothing) {
  db_ = Load(Chunk(M3DMAGIC, {}, {Chunk(MDATA, {}, {})}));
  ResolveParentNames3ds(db_);
  EXPECT_FALSE(ErrorPending3ds());
  // With no keyframer section there are no nodes to list, and the call neither fails nor leaves
  // entries behind.
  EXPECT_EQ(NodeListHead3ds(), nullptr);
  ParentNamesToIndexes3ds(nullptr);
  EXPECT_EQ(FirstError(), ERR_INVALID_ARG);
}

TEST_F(ChunkDatabase3dsTest, Printers) {
  // Appends an entry to the shared list with its own copies of the strings. A null instance stays
  // null and prints without a dot.
  auto add = [](int16_t number, const char* name, const char* instance, int16_t parent) {
    NodeListEntry3ds* e = AppendNodeListEntry3ds();
    e->number = number;
    e->name = DuplicateString3ds(name);
    e->instance = instance ? DuplicateString3ds(instance) : nullptr;
    e->parent = parent;
  };
  add(0, "box", nullptr, -1);
  add(1, "box", "a", 0);
  EXPECT_EQ(Printed(PrintNodeList3ds), "ID:0\tName:box\tParent:-1\nID:1\tName:box.a\tParent:0\n");
  FreeNodeList3ds();

  add(0, "box", nullptr, -1);
  add(1, "sphere", nullptr, 0);
  // Each level below the root adds one dash in front of the name.
  EXPECT_EQ(Printed(PrintNodeForest3ds), "box\n-sphere\n");
  FreeNodeList3ds();

  // A loop: the root's child names a node that names it back.
  add(0, "root", nullptr, -1);
  add(1, "a", nullptr, 2);
  add(2, "b", nullptr, 1);
  NodeListEntry3ds* root = NodeListHead3ds();
  root->number = 0;
  NodeListHead3ds()->next->parent = 0;
  std::string printed = Printed(PrintNodeForest3ds);
  EXPECT_EQ(printed.substr(0, 10), "root\n-a\n--");
  EXPECT_LT(printed.size(), 100u);
}

// Release levels.

TEST_F(ChunkDatabase3dsTest, NewSceneHoldsTheVersionChunks) {
  NewDatabaseRecord3ds(&db_);
  NewDatabase3ds(db_, kSceneDatabase3ds);
  ASSERT_FALSE(ErrorPending3ds());
  // The order of the sections matters as well as their presence, since the lists are compared
  // element by element.
  EXPECT_EQ(ChildIds(db_->top), (std::vector<int32_t>{M3D_VERSION, MDATA, KFDATA}));
  // The records of a new database are made in memory, so data can be used without loading it from
  // a file.
  EXPECT_EQ(static_cast<Int32Record3ds*>(Child(db_->top, M3D_VERSION)->data)->value, 3);
  EXPECT_EQ(static_cast<Int32Record3ds*>(Child(Child(db_->top, MDATA), MESH_VERSION)->data)->value, 3);
  auto* header = static_cast<KeyframerHeaderRecord3ds*>(Child(Child(db_->top, KFDATA), KFHDR)->data);
  EXPECT_EQ(header->revision, 5);
  EXPECT_STREQ(header->fileName, "");
  EXPECT_EQ(header->animationLength, 30);

  // A value other than the default 30, so that a header rebuilt from defaults would be noticed.
  header->animationLength = 99;
  SetDatabaseLevel3ds(db_, kRelease2_3ds);
  // The header is looked up again because changing the level may put another record in its place.
  // The revision drops from 5 to 2 while the length stays 99.
  header = static_cast<KeyframerHeaderRecord3ds*>(Child(Child(db_->top, KFDATA), KFHDR)->data);
  EXPECT_EQ(header->revision, 2);
  EXPECT_EQ(header->animationLength, 99);
  EXPECT_EQ(GetDatabaseLevel3ds(db_), kRelease2_3ds);
}

TEST_F(ChunkDatabase3dsTest, LevelsReadBack) {
  auto kfhdr = [](uint32_t revision) {
    Bytes b = U16(revision);
    PutStr(b, "");
    PutU32(b, 30);
    return Chunk(KFHDR, b);
  };
  // The first three fields build the file, the last three are the expected levels as plain
  // numbers. Keyframer revisions 3 and 4 share a level, and the order is not the numeric one: 5
  // reads as 2, while 3 and 4 read as 3.
  struct Row {
    uint32_t top, meshVersion, revision;
    int32_t scene, mesh, keyframer;
  } rows[] = {
      {M3DMAGIC, 2, 2, 1, 1, 1}, {M3DMAGIC, 3, 3, 2, 2, 3}, {M3DMAGIC, 1, 4, 0, 0, 3},
      {CMAGIC, 2, 5, 3, 1, 2},   {M3DMAGIC, 9, 1, 2, 3, 0},
  };
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(i);
    // The scene's version chunk follows meshVersion except for 9, where it gets 3. That row
    // therefore has an unknown mesh version beside a valid scene. With CMAGIC on top the version
    // does not decide: 2 reads as scene level 3, not 1.
    Bytes file = Chunk(
        row.top, {},
        {Chunk(M3D_VERSION, U32(row.meshVersion == 9 ? 3 : row.meshVersion)),
         Chunk(MDATA, {}, {Chunk(MESH_VERSION, U32(row.meshVersion))}), Chunk(KFDATA, {}, {kfhdr(row.revision)})});
    ChunkDatabase3ds* db = Load(file, "level" + std::to_string(i++) + ".3ds");
    EXPECT_EQ(GetSceneLevel3ds(db), row.scene);
    EXPECT_EQ(GetMeshLevel3ds(db), row.mesh);
    EXPECT_EQ(GetKeyframerLevel3ds(db), row.keyframer);
    FreeDatabaseRecord3ds(&db);
  }
  EXPECT_FALSE(ErrorPending3ds());
  // A null database gives the unknown level and an error, so the loop's no-error check has to come
  // before it.
  EXPECT_EQ(GetSceneLevel3ds(nullptr), kReleaseUnknown3ds);
  EXPECT_EQ(FirstError(), ERR_INVALID_ARG);
}

TEST_F(ChunkDatabase3dsTest, TrackBuildersAndTargetNodes) {
  NewDatabaseRecord3ds(&db_);
  NewDatabase3ds(db_, kSceneDatabase3ds);
  ChunkNode3ds* section = nullptr;
  KeyframerSection3ds(db_->top, &section);
  ChunkNode3ds* camera = AddChildWithId3ds(CAMERA_NODE_TAG, section);
  KeyHeader3ds key{};
  Point3ds point{1, 2, 3};
  // With a key count of 0 no position track is added, even though a key and a point are passed in.
  AddPositionTrack3ds(0, 0, &key, &point, camera);
  EXPECT_EQ(camera->child, nullptr);
  // A roll track is different: with 0 keys it is still added, as an empty track.
  AddRollTrack3ds(0, 0, nullptr, nullptr, camera);
  ASSERT_NE(Child(camera, ROLL_TRACK_TAG), nullptr);
  EXPECT_EQ(static_cast<TrackRecord3ds*>(Child(camera, ROLL_TRACK_TAG)->data)->header.keyCount, 0u);

  ChunkNode3ds* target = AddTargetNode3ds("parent", 1, 0, &key, &point, "cam", 0, 0, true, section);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->id, TARGET_NODE_TAG);
  EXPECT_EQ(ChildIds(target), (std::vector<int32_t>{NODE_ID, NODE_HDR, POS_TRACK_TAG}));
  // The node starts unnumbered, and its parent is kept by name on the header while the number
  // stays -1. Real numbers are given only when names are resolved to indexes.
  EXPECT_EQ(static_cast<Int16Record3ds*>(Child(target, NODE_ID)->data)->value, -1);
  ChunkNode3ds* header = Child(target, NODE_HDR);
  EXPECT_STREQ(static_cast<NodeHeaderRecord3ds*>(header->data)->name, "cam");
  EXPECT_EQ(static_cast<NodeHeaderRecord3ds*>(header->data)->parent, -1);
  EXPECT_STREQ(ParentNameOf3ds(header), "parent");
  auto* track = static_cast<TrackRecord3ds*>(Child(target, POS_TRACK_TAG)->data);
  EXPECT_EQ(track->header.keyCount, 1u);
  EXPECT_EQ(static_cast<Point3ds*>(track->values)->z, 3.0f);

  // A second target of the same name, without parent or keys. Adding does not replace, so the
  // lookup returns the first one and the list shows both.
  AddTargetNode3ds(nullptr, 0, 0, nullptr, nullptr, "cam", 0, 0, true, section);
  ChunkNode3ds* found = nullptr;
  FindNodeByName3ds(db_, "cam", TARGET_NODE_TAG, &found);
  EXPECT_EQ(found, target);
  // Starts as null because the list call creates it; the test then has to free it.
  StringList3ds* names = nullptr;
  ListNodeNames3ds(db_, TARGET_NODE_TAG, &names);
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->count, 2u);
  EXPECT_STREQ(names->entries[1], "cam");
  FreeStringList3ds(&names);
}

}  // namespace
