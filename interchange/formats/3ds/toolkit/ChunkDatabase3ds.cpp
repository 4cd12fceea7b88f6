/*
 * Keeps a 3DS file in memory as a tree of chunk nodes under one top chunk, with name indexes for
 * objects, materials and keyframer nodes beside it. Loading walks the chunk headers and notes
 * where each chunk lies, so records can be decoded later on request; saving writes the tree back
 * depth first and corrects the lengths. Edits mark an index stale, and the next lookup rebuilds it
 * from the tree. Node parents are numbers in the file but names in memory: a process-wide node
 * list translates them after a load and back before a save. Failures go into a shared
 * pending-error state, which callers must test after a step before they use its result.
 */
#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

// Size in bytes of a chunk header. A chunk's length counts its own header, so an empty chunk has
// length 6 and a smaller length is malformed.
constexpr uint32_t kDbChunkHead3ds = 6;

bool IsTopId3ds(int32_t id) { return id == Chunk3ds::M3DMAGIC || id == Chunk3ds::CMAGIC || id == Chunk3ds::MLIBMAGIC; }

// Decides what enters the node index. It is a range test, unlike the explicit list in
// kNodeKinds3ds that drives the node list, so the two sets must not be taken for the same.
bool IsAnyNodeId3ds(int32_t id) { return id >= 0xB001 && id <= 0xB007; }

// The text of a string record under node with this id (first in its
// subtree); null when absent or not loadable.
const char* SubtreeText3ds(ChunkNode3ds* node, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(node, id, &found);
  if (!found) return nullptr;
  auto* record = static_cast<StringRecord3ds*>(LoadChunkData3ds(found));
  // The text belongs to the record and lasts no longer than it does; a caller that wants to keep
  // it has to copy it, as FillIndex3ds does.
  return record ? record->text : nullptr;
}

// Node name, or name.instance for object nodes with an INSTANCE_NAME; false
// when the node has no loadable NODE_HDR.
bool NodeFullName3ds(ChunkNode3ds* node, std::string& out) {
  ChunkNode3ds* header = nullptr;
  FindInSiblings3ds(node->child, Chunk3ds::NODE_HDR, &header);
  auto* record = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
  if (!record) return false;
  out = record->name ? record->name : "";
  if (node->id == Chunk3ds::OBJECT_NODE_TAG) {
    ChunkNode3ds* instance = nullptr;
    FindInSiblings3ds(node->child, Chunk3ds::INSTANCE_NAME, &instance);
    if (instance) {
      auto* text = static_cast<StringRecord3ds*>(LoadChunkData3ds(instance));
      // An INSTANCE_NAME adds the period even when its text is empty. Name "Box" with instance
      // "left" gives "Box.left", and with an empty instance "Box.".
      out += '.';
      if (text && text->text) out += text->text;
    }
  }
  return true;
}

void ReplaceIndex3ds(NamedChunkList3ds** index, uint32_t count) {
  FreeNamedChunkList3ds(index);
  NewNamedChunkList3ds(index, count);
}

// Fills an index from the chain starting at first: entries for chunks with
// id (or for node ids when id is 0), named by namer.
template <typename Namer>
void FillIndex3ds(NamedChunkList3ds** index, ChunkNode3ds* first, bool (*accept)(int32_t), Namer namer) {
  // The first pass counts and the second fills, so the array is allocated once at its exact size.
  // A chain of MESH_VERSION, NAMED_OBJECT, MAT_ENTRY, NAMED_OBJECT filtered for objects gives
  // count 2, with entries 0 and 1 in tree order.
  uint32_t count = 0;
  for (ChunkNode3ds* at = first; at; at = at->next)
    if (accept(at->id)) ++count;
  ReplaceIndex3ds(index, count);
  if (ErrorPending3ds()) return;
  uint32_t i = 0;
  for (ChunkNode3ds* at = first; at && i < count; at = at->next) {
    if (!accept(at->id)) continue;
    std::string name;
    // A chunk whose name can't be had still gets an entry, with a null name. Lookups by position
    // count it, while lookups by name must test for null and pass over it.
    bool named = namer(at, name);
    (*index)->entries[i].node = at;
    (*index)->entries[i].name = named ? DuplicateString3ds(name.c_str()) : nullptr;
    ++i;
    // The list may be half filled here. The refresh functions leave their stale flag set while an
    // error is pending, so it gets rebuilt later.
    if (ErrorPending3ds()) return;
  }
}

bool IsNamedObjectId3ds(int32_t id) { return id == Chunk3ds::NAMED_OBJECT; }
bool IsMaterialEntryId3ds(int32_t id) { return id == Chunk3ds::MAT_ENTRY; }

// Tells a missing argument (ERR_INVALID_ARG) from a database that has no tree yet
// (ERR_INVALID_DATABASE). The kind of the tree is not looked at; CheckRecordDatabase3ds adds that.
bool CheckDatabase3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return false;
  }
  if (!db->top) {
    ReportError3ds(ERR_INVALID_DATABASE);
    return false;
  }
  return true;
}

// Declared ahead because the two readers call each other: this one finds where the sub-chunks of a
// chunk begin, and ReadChunkRange3ds reads them and comes back here for each child.
void ReadChunkChildren3ds(ChunkNode3ds* chunk, uint32_t depth, bool extraData);

// Reads the chunks between the current position and end as children of
// chunk; every header is checked against end.
void ReadChunkRange3ds(ChunkNode3ds* chunk, uint32_t end, uint32_t depth, bool extraData) {
  // New nodes go behind children that already exist. Keeping the tail at hand preserves file order
  // without walking the chain again for each chunk.
  ChunkNode3ds* tail = chunk->child;
  while (tail && tail->next)
    tail = tail->next;
  for (;;) {
    uint32_t at = CurrentFilePosition3ds();
    if (ErrorPending3ds() || at >= end) return;
    // Between 1 and 5 bytes are left, too few for a header. With end at 100 and the position at
    // 97, for example, the 3 remaining bytes make the chunk invalid.
    if (end - at < kDbChunkHead3ds) {
      ReportError3ds(ERR_INVALID_CHUNK);
      return;
    }
    ChunkNode3ds* node = nullptr;
    NewChunkNode3ds(&node);
    if (ErrorPending3ds()) return;
    // Position and slot are what a later decode needs to find this chunk again, so they are noted
    // before the header read moves the stream.
    node->position = at;
    node->readSlot = CurrentFileSlot3ds();
    uint32_t length = 0;
    GetChunkHead3ds(node, &length);
    node->length = length;
    if (ErrorPending3ds()) {
      // The node is not linked into the tree yet, so nobody else would free it on this path.
      DeleteChunkChain3ds(node);
      return;
    }
    if (extraData) {
      // Inside extra data an id outside this range means that the rest is plain payload, not
      // chunks. The trial node is dropped and the stream moves to the end of the range, without an
      // error.
      bool knownItem = node->id >= 0x8002 && node->id <= 0x800F;
      if (!knownItem) {
        DeleteChunkChain3ds(node);
        SeekCurrentFile3ds(end);
        return;
      }
      // Comparing length with end - at cannot wrap, whereas at + length could: for at = 16 and
      // length 0xFFFFFFFF the 32-bit sum is 15 and would pass. The loop has already made sure that
      // at is below end.
      if (length < kDbChunkHead3ds || length > end - at) {
        // Discarded; reading goes on after its header.
        DeleteChunkChain3ds(node);
        // The stream already stands behind the header just read, so each discarded item still
        // moves the loop forward.
        continue;
      }
    } else if (length < kDbChunkHead3ds || length > end - at) {
      DeleteChunkChain3ds(node);
      ReportError3ds(ERR_INVALID_CHUNK);
      return;
    }
    if (tail)
      tail->next = node;
    else
      chunk->child = node;
    tail = node;
    // The node is linked before its children are read. If something fails further down, the tree
    // already owns it, and it is freed together with the top chunk.
    ReadChunkChildren3ds(node, depth + 1, node->id == Chunk3ds::XDATA_ENTRY);
    if (ErrorPending3ds()) return;
    // Reading the children can leave the stream anywhere. Going to at + length makes the next
    // sibling start where this chunk's length says, whatever was consumed inside.
    SelectFileSlot3ds(node->readSlot);
    SeekCurrentFile3ds(at + length);
  }
}

void ReadChunkChildren3ds(ChunkNode3ds* chunk, uint32_t depth, bool extraData) {
  // Nesting depth comes from the file, so the recursion needs a bound of its own; deeper chunks
  // count as invalid.
  if (depth > kMaxChunkDepth3ds) {
    ReportError3ds(ERR_INVALID_CHUNK);
    return;
  }
  SelectFileSlot3ds(chunk->readSlot);
  SeekCurrentFile3ds(chunk->position + kDbChunkHead3ds);
  uint32_t end = chunk->position + chunk->length;
  if (!extraData) {
    // A chunk's record stands before its sub-chunks and has to be stepped over. If that step ends
    // beyond the chunk, its contents don't fit its length. Extra data skips this, because
    // ReadChunkRange3ds tells items from payload by their ids.
    SkipToSubchunks3ds(chunk);
    if (ErrorPending3ds()) return;
    if (CurrentFilePosition3ds() > end) {
      ReportError3ds(ERR_INVALID_CHUNK);
      return;
    }
  }
  ReadChunkRange3ds(chunk, end, depth, extraData);
}

// A chunk read from a file that has neither a record nor sub-chunks but
// carries bytes (a flag chunk written with a body) keeps them when saved.
void CopyRawBody3ds(ChunkNode3ds* chunk, uint8_t slot) {
  // Without a body, or with the source file closed, there is nothing that could be copied.
  if (chunk->length <= kDbChunkHead3ds || !IsFileSlotOpen3ds(chunk->readSlot)) return;
  uint8_t buffer[4096];
  uint32_t at = chunk->position + kDbChunkHead3ds;
  uint32_t left = chunk->length - kDbChunkHead3ds;
  while (left && !ErrorPending3ds()) {
    // The body goes through a fixed buffer, so its size doesn't matter for memory: 10000 bytes are
    // copied as 4096, 4096 and 1808.
    uint32_t step = left < sizeof(buffer) ? left : uint32_t(sizeof(buffer));
    // There is one current file at a time, so each round selects the source, seeks and reads, then
    // selects the target. The target is not sought, so the copy relies on its stream keeping its
    // position across the switches.
    SelectFileSlot3ds(chunk->readSlot);
    SeekCurrentFile3ds(at);
    GetBytes3ds(step, buffer);
    SelectFileSlot3ds(slot);
    if (!ErrorPending3ds()) PutBytes3ds(step, buffer);
    at += step;
    left -= step;
  }
}

// The first direct child of parent with id, or a new one inserted by rank.
ChunkNode3ds* SectionOf3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  FindInSiblings3ds(parent->child, id, &found);
  if (found) return found;
  return AddChildWithId3ds(id, parent);
}

// Node list (process-wide).
NodeListEntry3ds* gNodeList3ds = nullptr;

// The kinds that can have a parent and get a number. AMBIENT_NODE_TAG is left out on purpose:
// ResolveParentNames3ds gives such a node -1 and keeps it out of the count.
constexpr uint32_t kNodeKinds3ds[] = {Chunk3ds::TARGET_NODE_TAG,   Chunk3ds::OBJECT_NODE_TAG,
                                      Chunk3ds::CAMERA_NODE_TAG,   Chunk3ds::LIGHT_NODE_TAG,
                                      Chunk3ds::L_TARGET_NODE_TAG, Chunk3ds::SPOTLIGHT_NODE_TAG};

std::string EntryFullName3ds(const NodeListEntry3ds* entry) {
  std::string name = entry->name ? entry->name : "";
  if (entry->instance) {
    name += '.';
    name += entry->instance;
  }
  return name;
}

// PrintNodeSubtree3ds uses this as its limit for the recursion depth.
uint32_t NodeListLength3ds() {
  uint32_t n = 0;
  for (auto* e = gNodeList3ds; e; e = e->next)
    ++n;
  return n;
}

// Level table.
constexpr int32_t kVersionOfLevel3ds[4] = {1, 2, 3, 4};
// Indexed by level 0 to 3, like the table above. GetKeyframerLevel3ds and VersionLevel3ds hold the
// reverse mappings, so a change here needs one there: level 2 is stored as revision 5, and 5 is
// read back as level 2.
constexpr int32_t kRevisionOfLevel3ds[4] = {1, 2, 5, 6};

// Levels outside 0 to 3 fall back to the highest one, so -1 and 9 both select index 3 and the
// tables are never read out of bounds.
int32_t LevelIndex3ds(int32_t level) { return level >= 0 && level <= 3 ? level : 3; }

// Reverse of kVersionOfLevel3ds: a stored 3 gives level 2, and an unlisted value such as 7 counts
// as level 3. Without a loadable version record the level is unknown, which callers must tell from
// level 0.
int32_t VersionLevel3ds(ChunkNode3ds* top, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(top, id, &found);
  auto* record = found ? static_cast<Int32Record3ds*>(LoadChunkData3ds(found)) : nullptr;
  if (!record) return kReleaseUnknown3ds;
  switch (record->value) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return 3;
  }
}

void StoreVersion3ds(ChunkNode3ds* parent, uint32_t id, int32_t value) {
  ChunkNode3ds* node = nullptr;
  FreshChild3ds(parent, id, &node);
  if (ErrorPending3ds() || !node) return;
  auto* record = static_cast<Int32Record3ds*>(AllocChunkDataRecord3ds(node));
  if (record) record->value = value;
}

// Adds a track chunk under node and copies the keys and values, so the caller keeps its own
// arrays. The record holds the values as void*, so T has to be the type that belongs to trackId;
// nothing here checks it.
template <typename T> void AddTrack3ds(uint32_t trackId, uint32_t count, uint16_t flags, const KeyHeader3ds* keys,
                                       const T* values, ChunkNode3ds* node) {
  ChunkNode3ds* track = AddChildWithId3ds(trackId, node);
  if (!track) return;
  auto* record = static_cast<TrackRecord3ds*>(AllocChunkDataRecord3ds(track));
  if (!record) return;
  record->header.flags = flags;
  record->header.keyCount = count;
  // A track with no usable keys stays in the tree with keyCount 0, so no reader walks arrays that
  // were not stored.
  if (count == 0 || !keys || !values) {
    record->header.keyCount = 0;
    return;
  }
  record->keys = static_cast<KeyHeader3ds*>(KFbxAllocate(size_t(count) * sizeof(KeyHeader3ds)));
  record->values = KFbxAllocate(size_t(count) * sizeof(T));
  // One of the two allocations may have succeeded. Both are given back and the count is cleared,
  // so the record never announces keys that it lacks.
  if (!record->keys || !record->values) {
    KFbxFree(record->keys);
    KFbxFree(record->values);
    record->keys = nullptr;
    record->values = nullptr;
    record->header.keyCount = 0;
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  std::memcpy(record->keys, keys, size_t(count) * sizeof(KeyHeader3ds));
  std::memcpy(record->values, values, size_t(count) * sizeof(T));
}

// Cameras and spotlights come as a pair with a target node that bears the same name. 0 means that
// the kind has no such partner, and callers test it as false.
uint32_t TargetKindOf3ds(uint32_t id) {
  if (id == Chunk3ds::CAMERA_NODE_TAG) return Chunk3ds::TARGET_NODE_TAG;
  if (id == Chunk3ds::SPOTLIGHT_NODE_TAG) return Chunk3ds::L_TARGET_NODE_TAG;
  return 0;
}

}  // namespace

bool CheckRecordDatabase3ds(ChunkDatabase3ds* db, bool sceneOnly) {
  if (!CheckDatabase3ds(db)) return false;
  int32_t kind = DatabaseKind3ds(db);
  // A scene passes in either case, a project only when sceneOnly is false, and a material library
  // never.
  if (kind != kSceneDatabase3ds && (sceneOnly || kind != kProjectDatabase3ds)) {
    ReportError3ds(ERR_WRONG_DATABASE);
    return false;
  }
  return true;
}

// Lifecycle.

void NewDatabaseRecord3ds(ChunkDatabase3ds** db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Allocates only when *db is null; otherwise the given record is set up in place. Its old
  // pointers are overwritten without being freed, so a reused record must no longer own anything.
  if (!*db) {
    *db = static_cast<ChunkDatabase3ds*>(KFbxAllocateZeroed(1, sizeof(ChunkDatabase3ds)));
    if (!*db) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  (*db)->top = nullptr;
  (*db)->objects = (*db)->materials = (*db)->nodes = nullptr;
  (*db)->objectsStale = (*db)->materialsStale = (*db)->nodesStale = 1;
}

// Accepts null and an already freed record, since *db is nulled at the end. The index entries
// merely point at nodes; the tree is what owns them.
void FreeDatabaseRecord3ds(ChunkDatabase3ds** db) {
  if (!db || !*db) return;
  DeleteChunkChain3ds((*db)->top);
  FreeNamedChunkList3ds(&(*db)->objects);
  FreeNamedChunkList3ds(&(*db)->materials);
  FreeNamedChunkList3ds(&(*db)->nodes);
  KFbxFree(*db);
  *db = nullptr;
}

void NewDatabase3ds(ChunkDatabase3ds* db, int32_t kind) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // A kind that is none of the three gives id 0, which WriteChunkTree3ds skips.
  uint32_t id = kind == kSceneDatabase3ds     ? Chunk3ds::M3DMAGIC
                : kind == kProjectDatabase3ds ? Chunk3ds::CMAGIC
                : kind == kMaterialLibrary3ds ? Chunk3ds::MLIBMAGIC
                                              : 0u;
  // Node pointers taken from the old tree are dead from here on. The top pointer is read as well,
  // so the record must have gone through NewDatabaseRecord3ds before.
  DeleteChunkChain3ds(db->top);
  NewChunkNodeWithId3ds(&db->top, id);
  if (ErrorPending3ds()) {
    ReportError3ds(ERR_CREATING_DATABASE);
    return;
  }
  db->objectsStale = db->materialsStale = db->nodesStale = 1;
  // Puts in the version chunks for the kind: a scene gets M3D_VERSION, MDATA with MESH_VERSION and
  // KFDATA with KFHDR, a project the latter two sections, a material library nothing.
  SetDatabaseLevel3ds(db, kRelease3_3ds);
}

// The kind is derived from the top chunk's id on each call and stored nowhere, so it can't fall
// out of step with the tree.
int32_t DatabaseKind3ds(const ChunkDatabase3ds* db) {
  if (!db || !db->top) return kNoDatabase3ds;
  switch (db->top->id) {
    case Chunk3ds::M3DMAGIC: return kSceneDatabase3ds;
    case Chunk3ds::CMAGIC: return kProjectDatabase3ds;
    case Chunk3ds::MLIBMAGIC: return kMaterialLibrary3ds;
    default: return kNoDatabase3ds;
  }
}

void LoadDatabase3ds(ChunkFile3ds* file, ChunkDatabase3ds* db) {
  if (!file || !db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // A file not opened for reading leaves the database as it was and reports nothing.
  if (!(file->mode & kChunkFileReads3ds)) return;
  DeleteChunkChain3ds(db->top);
  // The indexes still point into the tree just deleted. Marking them stale makes the next lookup
  // rebuild them instead of following those pointers.
  db->objectsStale = db->materialsStale = db->nodesStale = 1;
  NewChunkNode3ds(&db->top);
  if (ErrorPending3ds()) {
    ReportError3ds(ERR_CREATING_DATABASE);
    return;
  }
  ChunkNode3ds* top = db->top;
  // The top chunk has no parent whose range reader could set it up, so its slot, position and
  // length are filled in by hand; ReadSubchunks3ds depends on all three.
  top->readSlot = file->slot;
  top->position = 0;
  SetCurrentFile3ds(file);
  SeekCurrentFile3ds(0);
  uint32_t length = 0;
  GetChunkHead3ds(top, &length);
  top->length = length;
  if (ErrorPending3ds()) {
    ReportError3ds(ERR_CREATING_DATABASE);
    return;
  }
  // A file of another format is no error here. The lone top node stays, and DatabaseKind3ds then
  // answers kNoDatabase3ds, which is how a caller can notice.
  if (!IsTopId3ds(top->id)) return;
  if (length < kDbChunkHead3ds) {
    ReportError3ds(ERR_INVALID_CHUNK);
    ReportError3ds(ERR_CREATING_DATABASE);
    return;
  }
  ReadSubchunks3ds(top);
  // Has to happen now, while the node order is still that of the file: parent numbers refer to
  // that order or to the stored node ids, and adding or deleting nodes would make them point at
  // the wrong parent.
  if (!ErrorPending3ds()) ParentIndexesToNames3ds(db);
  if (ErrorPending3ds()) ReportError3ds(ERR_CREATING_DATABASE);
}

void ReadSubchunks3ds(ChunkNode3ds* chunk) {
  if (!chunk) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The chunk must already carry its slot, position and length. Depth counts from this chunk, not
  // from the top of the tree.
  ReadChunkChildren3ds(chunk, 0, false);
  if (ErrorPending3ds()) ReportError3ds(ERR_READING_DATABASE);
}

void ReadExtraDataEntry3ds(ChunkNode3ds* chunk) {
  if (!chunk) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Takes everything after the header as extra data items, without stepping over a record first.
  ReadChunkChildren3ds(chunk, 0, true);
  if (ErrorPending3ds()) ReportError3ds(ERR_READING_DATABASE);
}

void SaveDatabase3ds(ChunkFile3ds* file, ChunkDatabase3ds* db) {
  if (!file || !db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Comes before the mode test, so the version chunks are set in the tree even when the file turns
  // out not to be writable.
  SetDatabaseLevel3ds(db, kRelease3_3ds);
  if (ErrorPending3ds()) return;
  if (!(file->mode & kChunkFileWrites3ds)) return;
  if (!db->top) {
    ReportError3ds(ERR_INVALID_DATABASE);
    return;
  }
  // Must run before any chunk is written: PARENT_NAME chunks are not saved, so the parent numbers
  // in the NODE_HDR records are all the file gets.
  ParentNamesToIndexes3ds(db);
  if (ErrorPending3ds()) {
    ReportError3ds(ERR_WRITING_DATABASE);
    return;
  }
  SetCurrentFile3ds(file);
  SeekCurrentFile3ds(0);
  db->top->writeSlot = file->slot;
  WriteChunkTree3ds(db->top, file->slot);
  if (ErrorPending3ds()) ReportError3ds(ERR_WRITING_DATABASE);
}

// Writes a chunk as header, record and children, then corrects the length, because the final size
// is known only after the children are out. With a start of 100, an end of 180 and an old length
// of 60, the length in the file and in the node becomes 80.
void WriteChunkTree3ds(ChunkNode3ds* chunk, uint8_t slot) {
  if (!chunk) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // PARENT_NAME exists for use in memory only. Skipping it also keeps its bytes out of the length
  // of the NODE_HDR around it.
  if (chunk->id == 0 || chunk->id == Chunk3ds::PARENT_NAME) return;
  SelectFileSlot3ds(slot);
  chunk->writeSlot = slot;
  // Decoding may read from the source file and so change the current file or its position. The
  // start is noted first, and slot and position are restored before the header goes out.
  uint32_t start = CurrentFilePosition3ds();
  LoadChunkData3ds(chunk);
  if (ErrorPending3ds()) return;
  SelectFileSlot3ds(slot);
  SeekCurrentFile3ds(start);
  PutChunkHead3ds(uint32_t(chunk->id), chunk->length);
  StoreChunkData3ds(chunk);
  // Applies only when the chunk has neither record nor children; otherwise the old bytes would be
  // written in addition to the new content.
  if (!chunk->data && !chunk->child) CopyRawBody3ds(chunk, slot);
  for (ChunkNode3ds* child = chunk->child; child && !ErrorPending3ds(); child = child->next)
    WriteChunkTree3ds(child, slot);
  if (ErrorPending3ds()) return;
  SelectFileSlot3ds(slot);
  uint32_t end = CurrentFilePosition3ds();
  if (end - start != chunk->length) {
    PatchChunkLength3ds(start, end);
    chunk->length = end - start;
  }
  // The record may go only now that it is on disk. Values changed in memory, such as the new
  // parent numbers, would otherwise be lost before they were written.
  ReleaseChunkData3ds(chunk);
}

void CopyDatabase3ds(ChunkDatabase3ds* source, ChunkDatabase3ds* destination) {
  if (!source || !destination || !source->top) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The copy is finished before the destination is touched, so a failure leaves the destination
  // with its old tree.
  ChunkNode3ds* copy = nullptr;
  CopyChunkTree3ds(source->top, &copy);
  if (ErrorPending3ds()) {
    DeleteChunkChain3ds(copy);
    return;
  }
  DeleteChunkChain3ds(destination->top);
  destination->top = copy;
  destination->objectsStale = destination->materialsStale = destination->nodesStale = 1;
}

void DetachDatabase3ds(ChunkDatabase3ds* db) {
  if (!CheckDatabase3ds(db)) return;
  DetachChunkTree3ds(db->top);
}

// Indexes.

void RefreshObjectIndex3ds(ChunkDatabase3ds* db) {
  if (!db || !db->objectsStale) return;
  // Objects are taken from the direct children of MDATA. Without that section the chain is null
  // and the index is rebuilt with no entries.
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  FillIndex3ds(&db->objects, mdata ? mdata->child : nullptr, IsNamedObjectId3ds,
               [](ChunkNode3ds* at, std::string& name) {
                 auto* record = static_cast<StringRecord3ds*>(LoadChunkData3ds(at));
                 name = record && record->text ? record->text : "";
                 return record != nullptr;
               });
  // The flag is cleared only when no error is pending, even one from before this call; until then
  // each lookup tries the rebuild again.
  if (!ErrorPending3ds()) db->objectsStale = 0;
}

void MarkObjectsChanged3ds(ChunkDatabase3ds* db) {
  if (db) db->objectsStale = 1;
}

// Compares exactly, including case, and takes the first match in tree order. Finding nothing is no
// error: *out is null, so callers have to test it.
void FindObjectByName3ds(ChunkDatabase3ds* db, const char* name, ChunkNode3ds** out) {
  if (!db || !name || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = nullptr;
  RefreshObjectIndex3ds(db);
  if (!db->objects) return;
  for (uint32_t i = 0; i < db->objects->count; ++i) {
    const NamedChunkEntry3ds& e = db->objects->entries[i];
    if (e.name && std::strcmp(e.name, name) == 0) {
      *out = e.node;
      return;
    }
  }
}

// An object has no kind of its own; it is judged by whether a chunk with this id lies somewhere
// inside it. n counts the matching objects from 0.
ChunkNode3ds* FindObjectOfKind3ds(ChunkDatabase3ds* db, uint32_t id, uint32_t n) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  RefreshObjectIndex3ds(db);
  if (!db->objects) return nullptr;
  for (uint32_t i = 0; i < db->objects->count; ++i) {
    ChunkNode3ds* object = db->objects->entries[i].node;
    ChunkNode3ds* found = nullptr;
    // A DL_SPOTLIGHT counts only when it lies within the object's N_DIRECT_LIGHT.
    if (id == Chunk3ds::DL_SPOTLIGHT) {
      ChunkNode3ds* light = nullptr;
      FindInSubtree3ds(object, Chunk3ds::N_DIRECT_LIGHT, &light);
      if (light) FindInSubtree3ds(light, id, &found);
    } else {
      FindInSubtree3ds(object, id, &found);
    }
    // n goes down only on a match, because && stops before it otherwise. With n = 1 the first
    // match lowers it to 0 and the second is returned.
    if (found && n-- == 0) return object;
  }
  return nullptr;
}

void RefreshMaterialIndex3ds(ChunkDatabase3ds* db) {
  if (!db || !db->materialsStale) return;
  ChunkNode3ds* section = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &section);
  // A material library has no MDATA and keeps its materials directly under the top chunk, which
  // this search finds as the root of the tree itself.
  if (!section) FindInSubtree3ds(db->top, Chunk3ds::MLIBMAGIC, &section);
  FillIndex3ds(&db->materials, section ? section->child : nullptr, IsMaterialEntryId3ds,
               [](ChunkNode3ds* at, std::string& name) {
                 // A material without a loadable MAT_NAME is indexed under an empty name, while an
                 // object without a record gets a null one.
                 const char* text = SubtreeText3ds(at, Chunk3ds::MAT_NAME);
                 name = text ? text : "";
                 return true;
               });
  if (!ErrorPending3ds()) db->materialsStale = 0;
}

void MarkMaterialsChanged3ds(ChunkDatabase3ds* db) {
  if (db) db->materialsStale = 1;
}

void FindMaterialByName3ds(ChunkDatabase3ds* db, const char* name, ChunkNode3ds** out) {
  if (!out || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = nullptr;
  if (!CheckDatabase3ds(db)) return;
  if (DatabaseKind3ds(db) == kNoDatabase3ds) {
    ReportError3ds(ERR_WRONG_DATABASE);
    return;
  }
  RefreshMaterialIndex3ds(db);
  if (!db->materials) return;
  for (uint32_t i = 0; i < db->materials->count; ++i) {
    const NamedChunkEntry3ds& e = db->materials->entries[i];
    if (e.name && std::strcmp(e.name, name) == 0) {
      *out = e.node;
      return;
    }
  }
}

ChunkNode3ds* MaterialAtIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  if (!CheckDatabase3ds(db)) return nullptr;
  if (DatabaseKind3ds(db) == kNoDatabase3ds) {
    ReportError3ds(ERR_WRONG_DATABASE);
    return nullptr;
  }
  RefreshMaterialIndex3ds(db);
  // Positions follow tree order and include materials with an empty name. An index past the end
  // gives null without an error.
  if (!db->materials || index >= db->materials->count) return nullptr;
  return db->materials->entries[index].node;
}

void RefreshNodeIndex3ds(ChunkDatabase3ds* db) {
  if (!db || !db->nodesStale) return;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  // Entries carry the full name, so lookups through this index must ask for "Box.left" and not for
  // "Box" when the object node has an instance name.
  FillIndex3ds(&db->nodes, kfdata ? kfdata->child : nullptr, IsAnyNodeId3ds, NodeFullName3ds);
  if (!ErrorPending3ds()) db->nodesStale = 0;
}

void MarkNodesChanged3ds(ChunkDatabase3ds* db) {
  if (db) db->nodesStale = 1;
}

ChunkNode3ds* FindNodeOfKindByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t id) {
  if (!db || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  RefreshNodeIndex3ds(db);
  if (!db->nodes) return nullptr;
  for (uint32_t i = 0; i < db->nodes->count; ++i) {
    const NamedChunkEntry3ds& e = db->nodes->entries[i];
    // Name and id must both match, because a camera or spotlight shares its name with its target
    // node.
    if (uint32_t(e.node->id) == id && e.name && std::strcmp(e.name, name) == 0) return e.node;
  }
  return nullptr;
}

ChunkNode3ds* FindNodeOfKindAt3ds(ChunkDatabase3ds* db, uint32_t n, uint32_t id) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  RefreshNodeIndex3ds(db);
  if (!db->nodes) return nullptr;
  for (uint32_t i = 0; i < db->nodes->count; ++i)
    if (uint32_t(db->nodes->entries[i].node->id) == id && n-- == 0) return db->nodes->entries[i].node;
  return nullptr;
}

namespace {

// Adds one entry to a current index to avoid a full rebuild; whenever that can't be done, the
// index is marked stale and nothing is reported. The node must already be linked into the tree, as
// its next siblings are examined.
void AppendIndexEntry3ds(NamedChunkList3ds* index, uint8_t& stale, ChunkNode3ds* node, const char* name,
                         bool (*indexed)(int32_t)) {
  if (stale || !index || !node) {
    stale = 1;
    return;
  }
  // Only a chunk after every indexed sibling keeps the index in tree order.
  for (ChunkNode3ds* later = node->next; later; later = later->next)
    if (indexed(later->id)) {
      stale = 1;
      return;
    }
  auto* grown = static_cast<NamedChunkEntry3ds*>(
      KFbxReallocate(index->entries, size_t(index->count + 1) * sizeof(NamedChunkEntry3ds)));
  char* copy = DuplicateString3ds(name ? name : "");
  if (!grown || !copy) {
    // A successful reallocation may have moved the array, so the new pointer has to be kept even
    // if the name copy failed. The count stays as it was, so the extra room is ignored.
    if (grown) index->entries = grown;
    KFbxFree(copy);
    stale = 1;
    return;
  }
  index->entries = grown;
  index->entries[index->count++] = {copy, node};
}

}  // namespace

void IndexNewObject3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name) {
  if (db) AppendIndexEntry3ds(db->objects, db->objectsStale, node, name, IsNamedObjectId3ds);
}
void IndexNewMaterial3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name) {
  if (db) AppendIndexEntry3ds(db->materials, db->materialsStale, node, name, IsMaterialEntryId3ds);
}
// The name has to be the one NodeFullName3ds would build, instance included. Otherwise a lookup
// would give one answer now and another after the next rebuild.
void IndexNewNode3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name) {
  if (db) AppendIndexEntry3ds(db->nodes, db->nodesStale, node, name, IsAnyNodeId3ds);
}

// Moving and deleting.

void DeleteObjectOfKindAt3ds(ChunkDatabase3ds* db, uint32_t id, uint32_t n) {
  ChunkNode3ds* object = FindObjectOfKind3ds(db, id, n);
  if (!object) return;
  ResetChunkNode3ds(object);
  // The index still lists the reset node under its old name, so it must be marked stale before
  // anyone searches again.
  MarkObjectsChanged3ds(db);
}

void DeleteObjectByName3ds(ChunkDatabase3ds* db, const char* name) {
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db, name, &object);
  if (!object) return;
  ResetChunkNode3ds(object);
  MarkObjectsChanged3ds(db);
}

namespace {

void TransferObjectNode3ds(ChunkDatabase3ds* destination, ChunkNode3ds* object) {
  auto* record = static_cast<StringRecord3ds*>(LoadChunkData3ds(object));
  if (ErrorPending3ds()) return;
  // Held as a separate string, so that it doesn't depend on the record staying loaded during the
  // deletion and copying below.
  std::string name = record && record->text ? record->text : "";
  ChunkNode3ds* mdata = SectionOf3ds(destination->top, Chunk3ds::MDATA);
  if (!mdata) return;
  // An object of the same name in the destination is replaced, so a transfer doesn't leave two
  // objects under one name.
  DeleteObjectByName3ds(destination, name.c_str());
  ChunkNode3ds* copy = nullptr;
  CopyChunkTree3ds(object, &copy);
  if (ErrorPending3ds()) {
    // The copy hangs in no tree yet, so whatever was built of it has to be freed here.
    DeleteChunkChain3ds(copy);
    return;
  }
  InsertChildByRank3ds(mdata, copy);
  MarkObjectsChanged3ds(destination);
}

// Deleting a camera or spotlight takes its target along. The other way round it does not:
// TargetKindOf3ds gives 0 for a target node, so the camera stays.
void DeleteNodeChunk3ds(ChunkDatabase3ds* db, ChunkNode3ds* node) {
  uint32_t target = TargetKindOf3ds(uint32_t(node->id));
  std::string name;
  // The name is needed to find the target and comes from the node's own children, so it is read
  // before the reset.
  bool named = target && NodeFullName3ds(node, name);
  ResetChunkNode3ds(node);
  // Marking first makes the following search rebuild the index, so it doesn't work with the entry
  // of the node just reset.
  MarkNodesChanged3ds(db);
  if (named) {
    ChunkNode3ds* targetNode = FindNodeOfKindByName3ds(db, name.c_str(), target);
    if (targetNode) {
      ResetChunkNode3ds(targetNode);
      MarkNodesChanged3ds(db);
    }
  }
}

// Replaces the destination node of this name and id with a copy of node.
bool ReplaceWithNodeCopy3ds(ChunkDatabase3ds* destination, ChunkNode3ds* kfdata, ChunkNode3ds* node,
                            const std::string& name, uint32_t id) {
  ChunkNode3ds* old = FindNodeOfKindByName3ds(destination, name.c_str(), id);
  if (old) {
    ResetChunkNode3ds(old);
    MarkNodesChanged3ds(destination);
  }
  ChunkNode3ds* copy = nullptr;
  CopyChunkTree3ds(node, &copy);
  if (ErrorPending3ds()) {
    DeleteChunkChain3ds(copy);
    return false;
  }
  InsertChildByRank3ds(kfdata, copy);
  MarkNodesChanged3ds(destination);
  // False tells TransferNodeChunk3ds to stop, so that a camera is not copied after its target
  // failed.
  return !ErrorPending3ds();
}

void TransferNodeChunk3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, ChunkNode3ds* node,
                          const std::string& name) {
  uint32_t id = uint32_t(node->id);
  ChunkNode3ds* kfdata = SectionOf3ds(destination->top, Chunk3ds::KFDATA);
  if (!kfdata) return;
  // The target goes first and the node itself after it. A source without the target is accepted
  // and only the node is copied, but a failed target copy ends the transfer.
  if (uint32_t target = TargetKindOf3ds(id)) {
    ChunkNode3ds* targetNode = FindNodeOfKindByName3ds(source, name.c_str(), target);
    if (targetNode && !ReplaceWithNodeCopy3ds(destination, kfdata, targetNode, name, target)) return;
  }
  ReplaceWithNodeCopy3ds(destination, kfdata, node, name, id);
}

}  // namespace

void TransferObjectOfKindAt3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t id, uint32_t n) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // With false, scenes and projects are both accepted, in any combination; a material library is
  // refused with ERR_WRONG_DATABASE.
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* object = FindObjectOfKind3ds(source, id, n);
  if (object) TransferObjectNode3ds(destination, object);
}

void TransferObjectByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  if (!destination || !source || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(source, name, &object);
  if (object) TransferObjectNode3ds(destination, object);
}

void DeleteNodeAt3ds(ChunkDatabase3ds* db, uint32_t n, uint32_t id) {
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* node = FindNodeOfKindAt3ds(db, n, id);
  if (node) DeleteNodeChunk3ds(db, node);
}

void DeleteNodeByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t id) {
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* node = FindNodeOfKindByName3ds(db, name, id);
  if (node) DeleteNodeChunk3ds(db, node);
}

void TransferNodeByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name, uint32_t id) {
  if (!destination || !source || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* node = FindNodeOfKindByName3ds(source, name, id);
  if (node) TransferNodeChunk3ds(destination, source, node, name);
}

void TransferNodeOfKindAt3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t n, uint32_t id) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* node = FindNodeOfKindAt3ds(source, n, id);
  std::string name;
  // Without a loadable NODE_HDR there is no name to match in the destination, so such a node is
  // not transferred.
  if (node && NodeFullName3ds(node, name)) TransferNodeChunk3ds(destination, source, node, name);
}

// Node list.

bool IsNodeChunkId3ds(uint32_t id) {
  for (uint32_t kind : kNodeKinds3ds)
    if (kind == id) return true;
  return false;
}

// Appends at the end because position matters: renumbering counts along the list, and
// WriteParentNames3ds pairs entries with chunks by order. The entry starts zeroed; null means that
// the allocation failed.
NodeListEntry3ds* AppendNodeListEntry3ds() {
  auto* entry = static_cast<NodeListEntry3ds*>(KFbxAllocateZeroed(1, sizeof(NodeListEntry3ds)));
  if (!entry) return nullptr;
  NodeListEntry3ds** link = &gNodeList3ds;
  while (*link)
    link = &(*link)->next;
  *link = entry;
  return entry;
}

namespace {

// keepRecords: the renumbering pass keeps the NODE_ID records it has just
// changed (releasing them would re-read the old numbers from the file).
void AddNodeEntry3ds(ChunkNode3ds* node, bool keepRecords);

}  // namespace

// The variant for reading only: the header and number records are released once their values are
// in the list.
void AddNodeToNodeList3ds(ChunkNode3ds* node) { AddNodeEntry3ds(node, false); }

namespace {

void AddNodeEntry3ds(ChunkNode3ds* node, bool keepRecords) {
  if (!node) return;
  ChunkNode3ds* header = nullptr;
  FindInSubtree3ds(node, Chunk3ds::NODE_HDR, &header);
  auto* record = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
  // A node without a header gets an empty name and no parent.
  char* name = DuplicateString3ds(record && record->name ? record->name : "");
  // -1 stands for no parent, here as in the file's record.
  int16_t parent = record ? record->parent : int16_t(-1);
  char* instance = nullptr;
  if (node->id == Chunk3ds::OBJECT_NODE_TAG) {
    ChunkNode3ds* instanceNode = nullptr;
    FindInSubtree3ds(node, Chunk3ds::INSTANCE_NAME, &instanceNode);
    auto* text = instanceNode ? static_cast<StringRecord3ds*>(LoadChunkData3ds(instanceNode)) : nullptr;
    // The list needs strings of its own, since the records they come from may be released a few
    // lines further on.
    if (text && text->text) instance = DuplicateString3ds(text->text);
    ReleaseChunkData3ds(instanceNode);
  }
  ChunkNode3ds* id = nullptr;
  FindInSubtree3ds(node, Chunk3ds::NODE_ID, &id);
  auto* numberRecord = id ? static_cast<Int16Record3ds*>(LoadChunkData3ds(id)) : nullptr;
  int16_t number = numberRecord ? numberRecord->value : int16_t(-1);
  if (!keepRecords) {
    ReleaseChunkData3ds(id);
    ReleaseChunkData3ds(header);
  }
  // An entry without a name is not added. Both strings are then freed here, because no entry has
  // taken them over.
  NodeListEntry3ds* entry = name ? AppendNodeListEntry3ds() : nullptr;
  if (!entry) {
    KFbxFree(name);
    KFbxFree(instance);
    return;
  }
  entry->number = number;
  entry->kind = uint32_t(node->id);
  entry->name = name;
  entry->instance = instance;
  entry->parent = parent;
}

}  // namespace

int16_t NodeNumber3ds(ChunkNode3ds* node) {
  ChunkNode3ds* id = nullptr;
  FindInSubtree3ds(node, Chunk3ds::NODE_ID, &id);
  auto* record = id ? static_cast<Int16Record3ds*>(LoadChunkData3ds(id)) : nullptr;
  if (!record) return -1;
  // The value is taken out before the release, after which the record can't be relied on. A node
  // without NODE_ID answers -1.
  int16_t number = record->value;
  ReleaseChunkData3ds(id);
  return number;
}

void SetNodeNumber3ds(ChunkNode3ds* node, int16_t number) {
  ChunkNode3ds* id = nullptr;
  FindInSubtree3ds(node, Chunk3ds::NODE_ID, &id);
  auto* record = id ? static_cast<Int16Record3ds*>(LoadChunkData3ds(id)) : nullptr;
  // The record stays loaded on purpose, as the new number exists nowhere else until the tree is
  // saved. A node without NODE_ID is left alone.
  if (record) record->value = number;
}

void BuildNodeList3ds(ChunkDatabase3ds* db) {
  if (!db) return;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  if (!kfdata) return;
  for (ChunkNode3ds* at = kfdata->child; at; at = at->next)
    if (IsNodeChunkId3ds(uint32_t(at->id))) AddNodeToNodeList3ds(at);
  // Entries are appended to whatever the list already holds, so a caller that wants this database
  // alone has to free the list first.
  RenumberNodeList3ds();
}

// A single missing number makes all of them be replaced by list order, since stored and counted
// numbers could clash when mixed: 4, -1, 7 becomes 0, 1, 2. Only the list changes here; the
// NODE_ID records keep their values.
void RenumberNodeList3ds() {
  bool missing = false;
  for (auto* e = gNodeList3ds; e; e = e->next)
    missing = missing || e->number == -1;
  if (!missing) return;
  int16_t n = 0;
  for (auto* e = gNodeList3ds; e; e = e->next)
    e->number = n++;
}

NodeListEntry3ds* NodeListHead3ds() { return gNodeList3ds; }

NodeListEntry3ds* NodeListEntryByNumber3ds(int16_t number) {
  for (auto* e = gNodeList3ds; e; e = e->next)
    if (e->number == number) return e;
  return nullptr;
}

NodeListEntry3ds* NodeListEntryByName3ds(const char* fullName) {
  if (!fullName) return nullptr;
  // The split is at the first period, so "Box.left" looks for name "Box" with instance "left", and
  // "a.b.c" for name "a" with instance "b.c".
  if (const char* dot = std::strchr(fullName, '.')) {
    std::string object(fullName, dot);
    for (auto* e = gNodeList3ds; e; e = e->next)
      if (e->instance && e->name && object == e->name && std::strcmp(e->instance, dot + 1) == 0) return e;
    // A name that holds a period itself ("cube.obj") names a node without
    // an instance; without this its children would lose their parent.
  }
  for (auto* e = gNodeList3ds; e; e = e->next)
    if (e->name && std::strcmp(e->name, fullName) == 0 && (!e->instance || !*e->instance)) return e;
  return nullptr;
}

void FreeNodeList3ds() {
  while (gNodeList3ds) {
    // The link is read before the entry that holds it is freed. The loop leaves the head null, so
    // a new list can be started at once.
    NodeListEntry3ds* next = gNodeList3ds->next;
    KFbxFree(gNodeList3ds->name);
    KFbxFree(gNodeList3ds->instance);
    KFbxFree(gNodeList3ds);
    gNodeList3ds = next;
  }
}

void FreeNodeListIfAny3ds() {
  if (gNodeList3ds) FreeNodeList3ds();
}

void PrintNodeList3ds(FILE* stream) {
  for (auto* e = gNodeList3ds; e; e = e->next) {
    if (e->instance)
      std::fprintf(stream, "ID:%d\tName:%s.%s\tParent:%d\n", e->number, e->name ? e->name : "", e->instance, e->parent);
    else
      std::fprintf(stream, "ID:%d\tName:%s\tParent:%d\n", e->number, e->name ? e->name : "", e->parent);
  }
}

void PrintNodeSubtree3ds(FILE* stream, const NodeListEntry3ds* entry, uint32_t depth) {
  // Parent numbers can form a loop, and following it would not end. A path without a loop is never
  // deeper than the number of entries, so this limit cuts off loops and nothing else.
  if (!entry || depth > NodeListLength3ds()) return;
  for (uint32_t i = 0; i < depth; ++i)
    std::fputc('-', stream);
  std::fprintf(stream, "%s\n", entry->name ? entry->name : "");
  for (auto* e = gNodeList3ds; e; e = e->next)
    if (e->parent == entry->number) PrintNodeSubtree3ds(stream, e, depth + 1);
}

void PrintNodeForest3ds(FILE* stream) {
  // Trees start at entries with parent -1. A node whose parent number matches no entry is under no
  // such root and is not printed.
  for (auto* e = gNodeList3ds; e; e = e->next)
    if (e->parent == -1) PrintNodeSubtree3ds(stream, e, 0);
}

const char* ParentNameOf3ds(ChunkNode3ds* header) {
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(header, Chunk3ds::PARENT_NAME, &found);
  // Looks at the record in memory and does not decode one. Null means that no parent name is held,
  // while an empty string means that there is a record without text.
  if (!found || !found->data) return nullptr;
  const char* text = static_cast<StringRecord3ds*>(found->data)->text;
  return text ? text : "";
}

void AttachParentName3ds(ChunkNode3ds* header, const char* name) {
  if (!header || !name) return;
  ChunkNode3ds* node = nullptr;
  auto* record = static_cast<StringRecord3ds*>(NewChunkNodeWithRecord3ds(&node, Chunk3ds::PARENT_NAME));
  if (!record) {
    // The node can exist although its record could not be made; it is not linked yet and would be
    // lost.
    if (node) DeleteChunkChain3ds(node);
    return;
  }
  record->text = DuplicateString3ds(name);
  InsertChildByRank3ds(header, node);
}

void WriteParentNames3ds(ChunkDatabase3ds* db) {
  if (!db) return;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  if (!kfdata) return;
  // The list holds the node-kind children of KFDATA in order: a node's entry
  // is the one at its position. Nodes without NODE_ID (files that number
  // their nodes by order alone) so keep their parents too.
  std::unordered_map<const ChunkNode3ds*, NodeListEntry3ds*> entries;
  NodeListEntry3ds* listed = gNodeList3ds;
  for (ChunkNode3ds* at = kfdata->child; at && listed; at = at->next)
    if (IsNodeChunkId3ds(uint32_t(at->id))) {
      entries[at] = listed;
      listed = listed->next;
    }
  for (uint32_t kind : kNodeKinds3ds) {
    ChunkNode3ds* node = nullptr;
    // The subtree search finds the first node of the kind, and the loop then follows its siblings.
    // The skips below use continue, which still runs that step.
    FindInSubtree3ds(kfdata, kind, &node);
    for (; node; FindInSiblings3ds(node->next, kind, &node)) {
      ChunkNode3ds* header = nullptr;
      FindInSubtree3ds(node, Chunk3ds::NODE_HDR, &header);
      auto found = entries.find(node);
      if (!header || found == entries.end()) continue;
      NodeListEntry3ds* e = found->second;
      if (e->parent == -1) continue;
      // A parent number that is not in the list is ignored, so the node gets no PARENT_NAME and
      // becomes a root when the numbers are worked out again.
      NodeListEntry3ds* p = NodeListEntryByNumber3ds(e->parent);
      if (!p) continue;
      // The full name is stored, so that two instances of one object, "Box.left" and "Box.right",
      // remain different parents.
      std::string text = EntryFullName3ds(p);
      ChunkNode3ds* existing = nullptr;
      FindInSubtree3ds(header, Chunk3ds::PARENT_NAME, &existing);
      if (existing && existing->data) {
        auto* record = static_cast<StringRecord3ds*>(existing->data);
        // The copy is made before the old text is freed, so a failed allocation leaves the record
        // with its old name.
        char* copy = DuplicateString3ds(text.c_str());
        if (!copy) return;
        KFbxFree(record->text);
        record->text = copy;
      } else {
        AttachParentName3ds(header, text.c_str());
      }
      if (ErrorPending3ds()) return;
    }
  }
}

// Numbers all nodes first and looks up parents in a second pass, because a parent may stand after
// its child. For an ambient node, A, and B with PARENT_NAME "A", the numbers are -1, 0 and 1, and
// B gets parent 0. The list stays filled for the caller to use and free.
void ResolveParentNames3ds(ChunkDatabase3ds* db) {
  FreeNodeListIfAny3ds();
  if (!db) return;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  if (!kfdata) return;
  int16_t counter = 0;
  for (ChunkNode3ds* at = kfdata->child; at; at = at->next) {
    bool ambient = at->id == Chunk3ds::AMBIENT_NODE_TAG;
    bool listed = IsNodeChunkId3ds(uint32_t(at->id));
    if (!ambient && !listed) continue;
    ChunkNode3ds* id = nullptr;
    FindInSiblings3ds(at->child, Chunk3ds::NODE_ID, &id);
    auto* record = id ? static_cast<Int16Record3ds*>(LoadChunkData3ds(id)) : nullptr;
    if (ErrorPending3ds()) return;
    if (ambient) {
      if (record) record->value = -1;
      continue;
    }
    if (record) record->value = counter;
    // The number record was just changed in memory, so this call must not release it.
    AddNodeEntry3ds(at, true);
    // The list entry takes the new number even without a NODE_ID.
    NodeListEntry3ds* last = gNodeList3ds;
    while (last && last->next)
      last = last->next;
    if (last) last->number = counter;
    ++counter;
  }
  for (ChunkNode3ds* at = kfdata->child; at; at = at->next) {
    if (!IsNodeChunkId3ds(uint32_t(at->id))) continue;
    ChunkNode3ds* header = nullptr;
    FindInSiblings3ds(at->child, Chunk3ds::NODE_HDR, &header);
    auto* record = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
    if (!record) continue;
    const char* parentName = ParentNameOf3ds(header);
    NodeListEntry3ds* parent = parentName ? NodeListEntryByName3ds(parentName) : nullptr;
    // A node without a parent name, or with one that no entry bears, becomes a root. This is what
    // happens to the children of a deleted node.
    record->parent = parent ? parent->number : int16_t(-1);
  }
}

void ParentIndexesToNames3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The list is shared by the whole process; entries left from another database would shift the
  // pairing of entries and chunks.
  FreeNodeListIfAny3ds();
  BuildNodeList3ds(db);
  WriteParentNames3ds(db);
  FreeNodeList3ds();
}

void ParentNamesToIndexes3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ResolveParentNames3ds(db);
  FreeNodeList3ds();
}

// Release levels.

int32_t GetSceneLevel3ds(ChunkDatabase3ds* db) {
  if (!CheckDatabase3ds(db)) return kReleaseUnknown3ds;
  if (db->top->id != Chunk3ds::M3DMAGIC) return kReleaseUnknown3ds;
  return VersionLevel3ds(db->top, Chunk3ds::M3D_VERSION);
}

void SetSceneLevel3ds(ChunkDatabase3ds* db, int32_t level) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!db->top) {
    ReportError3ds(ERR_INVALID_DATA);
    return;
  }
  if (db->top->id != Chunk3ds::M3DMAGIC) return;
  StoreVersion3ds(db->top, Chunk3ds::M3D_VERSION, kVersionOfLevel3ds[LevelIndex3ds(level)]);
}

int32_t GetMeshLevel3ds(ChunkDatabase3ds* db) {
  if (!CheckDatabase3ds(db)) return kReleaseUnknown3ds;
  // Scenes and projects both carry mesh data; for other kinds the level is unknown.
  if (db->top->id != Chunk3ds::M3DMAGIC && db->top->id != Chunk3ds::CMAGIC) return kReleaseUnknown3ds;
  return VersionLevel3ds(db->top, Chunk3ds::MESH_VERSION);
}

void SetMeshLevel3ds(ChunkDatabase3ds* db, int32_t level) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!db->top) {
    ReportError3ds(ERR_INVALID_DATA);
    return;
  }
  if (db->top->id != Chunk3ds::M3DMAGIC && db->top->id != Chunk3ds::CMAGIC) return;
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  // The version needs its section to live in, so a database without mesh data gets an otherwise
  // empty MDATA.
  if (!mdata) mdata = AddChildWithId3ds(Chunk3ds::MDATA, db->top);
  if (!mdata) return;
  StoreVersion3ds(mdata, Chunk3ds::MESH_VERSION, kVersionOfLevel3ds[LevelIndex3ds(level)]);
}

int32_t GetKeyframerLevel3ds(ChunkDatabase3ds* db) {
  if (!CheckDatabase3ds(db)) return kReleaseUnknown3ds;
  if (db->top->id != Chunk3ds::M3DMAGIC && db->top->id != Chunk3ds::CMAGIC) return kReleaseUnknown3ds;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  ChunkNode3ds* header = nullptr;
  if (kfdata) FindInSubtree3ds(db->top, Chunk3ds::KFHDR, &header);
  auto* record = header ? static_cast<KeyframerHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
  if (!record) return kReleaseUnknown3ds;
  // Reverse of kRevisionOfLevel3ds; a revision that is not listed counts as the highest level.
  switch (record->revision) {
    case 1: return 0;
    case 2: return 1;
    case 5: return 2;
    default: return 3;
  }
}

void SetKeyframerLevel3ds(ChunkDatabase3ds* db, int32_t level) {
  if (!CheckDatabase3ds(db)) return;
  if (db->top->id != Chunk3ds::M3DMAGIC && db->top->id != Chunk3ds::CMAGIC) return;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  if (!kfdata) kfdata = AddChildWithId3ds(Chunk3ds::KFDATA, db->top);
  if (!kfdata) return;
  ChunkNode3ds* header = nullptr;
  FindInSiblings3ds(kfdata->child, Chunk3ds::KFHDR, &header);
  KeyframerHeaderRecord3ds* record = nullptr;
  if (header) {
    // An existing header is decoded and gets a new revision only, so its file name and animation
    // length survive. A new header needs values for both: an empty name and a length of 30.
    record = static_cast<KeyframerHeaderRecord3ds*>(LoadChunkData3ds(header));
  } else {
    header = AddChildWithId3ds(Chunk3ds::KFHDR, kfdata);
    if (!header) return;
    record = static_cast<KeyframerHeaderRecord3ds*>(AllocChunkDataRecord3ds(header));
    if (record) {
      record->fileName = DuplicateString3ds("");
      record->animationLength = 30;
    }
  }
  if (record) record->revision = int16_t(kRevisionOfLevel3ds[LevelIndex3ds(level)]);
}

int32_t GetDatabaseLevel3ds(ChunkDatabase3ds* db) {
  switch (DatabaseKind3ds(db)) {
    case kSceneDatabase3ds: return GetSceneLevel3ds(db);
    case kProjectDatabase3ds: return GetMeshLevel3ds(db);
    case kMaterialLibrary3ds: return kRelease3_3ds;
    default: return kReleaseUnknown3ds;
  }
}

// A scene has three versions to set and a project two, lacking M3D_VERSION. Each step runs only if
// the ones before it left no error. A material library has none and is not changed.
void SetDatabaseLevel3ds(ChunkDatabase3ds* db, int32_t level) {
  switch (DatabaseKind3ds(db)) {
    case kSceneDatabase3ds:
      SetSceneLevel3ds(db, level);
      if (!ErrorPending3ds()) SetMeshLevel3ds(db, level);
      if (!ErrorPending3ds()) SetKeyframerLevel3ds(db, level);
      break;
    case kProjectDatabase3ds:
      SetMeshLevel3ds(db, level);
      if (!ErrorPending3ds()) SetKeyframerLevel3ds(db, level);
      break;
    default: break;
  }
}

// Keyframer nodes.

void KeyframerSection3ds(ChunkNode3ds* top, ChunkNode3ds** out) {
  if (!top || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = SectionOf3ds(top, Chunk3ds::KFDATA);
  // An error that was pending before the call also nulls the result, even if the section was
  // found.
  if (ErrorPending3ds()) *out = nullptr;
}

void AddNodeNumber3ds(ChunkNode3ds* node) {
  ChunkNode3ds* id = AddChildWithId3ds(Chunk3ds::NODE_ID, node);
  if (!id) return;
  auto* record = static_cast<Int16Record3ds*>(AllocChunkDataRecord3ds(id));
  // -1 marks the node as not numbered yet; ResolveParentNames3ds assigns the number when the
  // database is saved.
  if (record) record->value = -1;
}

void AttachNodeHeader3ds(const char* name, uint16_t flags1, uint16_t flags2, const char* parentName,
                         ChunkNode3ds* node) {
  ChunkNode3ds* header = AddChildWithId3ds(Chunk3ds::NODE_HDR, node);
  if (!header) return;
  auto* record = static_cast<NodeHeaderRecord3ds*>(AllocChunkDataRecord3ds(header));
  if (!record) return;
  record->name = DuplicateString3ds(name ? name : "");
  record->flags1 = flags1;
  record->flags2 = flags2;
  // The parent is held by name until saving, because numbers depend on the final node order. The
  // name goes into a PARENT_NAME chunk under this header.
  record->parent = -1;
  if (parentName) AttachParentName3ds(header, parentName);
}

void AddPositionTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const Point3ds* points,
                         ChunkNode3ds* node) {
  // No keys means no track chunk at all. AddRollTrack3ds has no such test and leaves an empty
  // track instead.
  if (count == 0 || !keys || !points) return;
  AddTrack3ds(Chunk3ds::POS_TRACK_TAG, count, flags, keys, points, node);
}

void AddColorTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const ColorF3ds* colors,
                      ChunkNode3ds* node) {
  if (count == 0 || !keys || !colors) return;
  AddTrack3ds(Chunk3ds::COL_TRACK_TAG, count, flags, keys, colors, node);
}

void AddRollTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const float* angles,
                     ChunkNode3ds* node) {
  AddTrack3ds(Chunk3ds::ROLL_TRACK_TAG, count, flags, keys, angles, node);
}

ChunkNode3ds* AddTargetNode3ds(const char* parentName, uint32_t count, uint16_t flags, const KeyHeader3ds* keys,
                               const Point3ds* points, const char* name, uint16_t flags1, uint16_t flags2,
                               bool cameraTarget, ChunkNode3ds* section) {
  ChunkNode3ds* node =
      AddChildWithId3ds(cameraTarget ? Chunk3ds::TARGET_NODE_TAG : Chunk3ds::L_TARGET_NODE_TAG, section);
  if (!node || ErrorPending3ds()) return nullptr;
  AddNodeNumber3ds(node);
  if (!ErrorPending3ds()) AttachNodeHeader3ds(name, flags1, flags2, parentName, node);
  if (!ErrorPending3ds()) AddPositionTrack3ds(count, flags, keys, points, node);
  // The node is returned even if a later step failed, so callers must test for a pending error as
  // well. The node index is not updated here; that takes IndexNewNode3ds or MarkNodesChanged3ds.
  return node;
}

// Walks the tree instead of the index and compares the bare header name, without an instance. For
// "Box.left" and "Box.right", asking for "Box" gives the first, whereas FindNodeOfKindByName3ds
// needs the full name.
void FindNodeByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind, ChunkNode3ds** out) {
  if (!db || !name || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = nullptr;
  ChunkNode3ds* kfdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::KFDATA, &kfdata);
  if (!kfdata) return;
  ChunkNode3ds* node = nullptr;
  FindInSubtree3ds(kfdata, kind, &node);
  for (; node; FindInSiblings3ds(node->next, kind, &node)) {
    ChunkNode3ds* header = nullptr;
    FindInSiblings3ds(node->child, Chunk3ds::NODE_HDR, &header);
    auto* record = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
    // The comparison must be done before the release, which may take the name away.
    bool match = record && record->name && std::strcmp(record->name, name) == 0;
    ReleaseChunkData3ds(header);
    if (match) {
      *out = node;
      return;
    }
  }
}

uint32_t CountNodesOfKind3ds(ChunkDatabase3ds* db, uint32_t kind) {
  if (!db) return 0;
  RefreshNodeIndex3ds(db);
  if (!db->nodes) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < db->nodes->count; ++i)
    n += uint32_t(db->nodes->entries[i].node->id) == kind;
  return n;
}

void ListNodeNames3ds(ChunkDatabase3ds* db, uint32_t kind, StringList3ds** out) {
  if (!db || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Counting refreshes the node index, so the loop below goes through the same entries that were
  // counted. Names missing in the index are listed as empty strings.
  uint32_t count = CountNodesOfKind3ds(db, kind);
  NewStringList3ds(out, count);
  if (ErrorPending3ds()) return;
  uint32_t at = 0;
  for (uint32_t i = 0; db->nodes && i < db->nodes->count && at < count; ++i) {
    const NamedChunkEntry3ds& e = db->nodes->entries[i];
    if (uint32_t(e.node->id) != kind) continue;
    (*out)->entries[at++] = DuplicateString3ds(e.name ? e.name : "");
    if (ErrorPending3ds()) return;
  }
}

void SaveNodeExtraData3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind, ChunkNode3ds** out) {
  if (!db || !name || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* node = FindNodeOfKindByName3ds(db, name, kind);
  // If the node or its XDATA_SECTION is missing, *out is left as it was and no error is reported,
  // so callers should set it to null beforehand.
  if (!node) return;
  ChunkNode3ds* section = nullptr;
  FindInSubtree3ds(node, Chunk3ds::XDATA_SECTION, &section);
  if (section) CopyChunkTree3ds(section, out);
}
