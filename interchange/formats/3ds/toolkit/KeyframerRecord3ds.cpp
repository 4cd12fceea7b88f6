/*
 * Converts the keyframe motion of cameras, spotlights, omni lights and objects, and the keyframer
 * settings, between chunk trees and plain records that own their arrays. Reading finds a node,
 * copies its header and track chunks into the record and releases the decoded chunk data. Storing
 * saves a node's extra data, builds a new node in the keyframer section, enters it in the node
 * index and hands the extra data to it. Cameras and spots also have a separate target node, looked
 * up by the same name. Failures travel as the toolkit's pending error, so steps test
 * ErrorPending3ds before going on.
 */
#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

// Fills the field with zeros, then copies at most N - 1 characters, so the result is terminated
// whatever the length of the text. With N = 4, "ABCDE" becomes "ABC" and a zero. A null text
// leaves the field empty, and a cut text reports no error.
template <size_t N> void CopyMotionText3ds(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

// Clears keyCount and flags along with the arrays, so the track reads as empty and can be filled
// or freed again. Flags therefore have to be set after a resize, as ReadTrackChunk3ds does.
template <typename Value> void FreeTrackArrays3ds(Track3ds<Value>& track) {
  KFbxFree(track.keys);
  KFbxFree(track.values);
  track.keys = nullptr;
  track.values = nullptr;
  track.keyCount = 0;
  track.flags = 0;
}

// New arrays of count default keys and count copies of fill; the old arrays
// are freed first.
template <typename Value> bool ResizeTrack3ds(Track3ds<Value>& track, uint32_t count, const Value& fill) {
  FreeTrackArrays3ds(track);
  if (count == 0) return true;
  // The key headers come zeroed, while the values are raw memory and receive fill below. A
  // NoValue3ds track has no value array: its values pointer stays null, which is why the failure
  // test leaves it out for that type.
  track.keys = static_cast<KeyHeader3ds*>(KFbxAllocateZeroed(count, sizeof(KeyHeader3ds)));
  if constexpr (!std::is_same_v<Value, NoValue3ds>) {
    track.values = static_cast<Value*>(KFbxAllocate(size_t(count) * sizeof(Value)));
    if (track.values)
      for (uint32_t i = 0; i < count; ++i)
        track.values[i] = fill;
  }
  if (!track.keys || (!std::is_same_v<Value, NoValue3ds> && !track.values)) {
    // When one of the two allocations fails, the other is freed too, so the track ends up empty
    // rather than with keys that lack values.
    FreeTrackArrays3ds(track);
    ReportError3ds(ERR_NO_MEM);
    return false;
  }
  // The count is set last, once the arrays are known to exist.
  track.keyCount = count;
  return true;
}

// A count of 0 leaves the track as it was.
template <typename Value> void PrepareTrack3ds(Track3ds<Value>& track, uint32_t count, const Value& fill) {
  // With an error pending this does nothing, so after one failed allocation the remaining calls of
  // a New function fall through without tests between them.
  if (count && !ErrorPending3ds()) ResizeTrack3ds(track, count, fill);
}

// Copies a decoded track chunk into a record's track (an absent chunk
// empties it).
template <typename Value> void ReadTrackChunk3ds(ChunkNode3ds* chunk, Track3ds<Value>& track) {
  auto* record = chunk ? static_cast<TrackRecord3ds*>(LoadChunkData3ds(chunk)) : nullptr;
  if (!record) {
    FreeTrackArrays3ds(track);
    return;
  }
  // A record without a key array counts as having no keys, whatever its header says.
  uint32_t count = record->keys ? record->header.keyCount : 0;
  // Value{} covers a record that has keys but no values: the second memcpy is skipped and the
  // value-initialized elements remain. The copies are bytewise, so Value must have the same layout
  // as the elements of the decoded record.
  if (ResizeTrack3ds(track, count, Value{}) && count) {
    track.flags = record->header.flags;
    std::memcpy(track.keys, record->keys, size_t(count) * sizeof(KeyHeader3ds));
    if constexpr (!std::is_same_v<Value, NoValue3ds>) {
      if (record->values) std::memcpy(static_cast<void*>(track.values), record->values, size_t(count) * sizeof(Value));
    }
  } else if (!ErrorPending3ds()) {
    // Reached when the count is 0: the track has no keys but still takes over the chunk's flags.
    // After a failed allocation the pending error keeps this from running and the flags stay 0.
    track.flags = record->header.flags;
  }
  // The track holds its own copies by now, so the decoded record is no longer needed.
  ReleaseChunkData3ds(chunk);
}

// A track chunk under node when the track has keys (and values).
template <typename Value> void AddTrackChunk3ds(ChunkNode3ds* node, uint32_t id, const Track3ds<Value>& track) {
  constexpr bool keysOnly = std::is_same_v<Value, NoValue3ds>;
  // An empty track gets no chunk at all. Its flags are not stored either, so a track with flags
  // but no keys reads back with flags 0.
  if (ErrorPending3ds() || track.keyCount == 0 || !track.keys || (!keysOnly && !track.values)) return;
  ChunkNode3ds* chunk = AddChildWithId3ds(id, node);
  auto* record = chunk ? static_cast<TrackRecord3ds*>(AllocChunkDataRecord3ds(chunk)) : nullptr;
  if (!record) return;
  record->header.flags = uint16_t(track.flags);
  record->keys = static_cast<KeyHeader3ds*>(KFbxAllocate(size_t(track.keyCount) * sizeof(KeyHeader3ds)));
  if constexpr (!keysOnly) record->values = KFbxAllocate(size_t(track.keyCount) * sizeof(Value));
  // The record stays with its chunk after a failure, so its pointers are cleared as well as freed;
  // otherwise they would refer to memory that is gone.
  if (!record->keys || (!keysOnly && !record->values)) {
    KFbxFree(record->keys);
    KFbxFree(record->values);
    record->keys = nullptr;
    record->values = nullptr;
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  std::memcpy(record->keys, track.keys, size_t(track.keyCount) * sizeof(KeyHeader3ds));
  if constexpr (!keysOnly) std::memcpy(record->values, track.values, size_t(track.keyCount) * sizeof(Value));
  // Set after both arrays are filled, so the count does not announce keys that are not there yet.
  record->header.keyCount = track.keyCount;
}

// A null node gives null, which lets a missing target pass through the readers: its track chunk is
// null, its key count 0 and its track empty. The search covers the whole subtree, not just the
// direct children.
ChunkNode3ds* BelowNode3ds(ChunkNode3ds* node, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  if (node) FindInSubtree3ds(node, id, &found);
  return found;
}

// Decodes the chunk to learn its key count. The record stays with the node, so the
// ReadTrackChunk3ds call that follows can use it and then releases it.
uint32_t DecodedKeyCount3ds(ChunkNode3ds* chunk) {
  auto* record = chunk ? static_cast<TrackRecord3ds*>(LoadChunkData3ds(chunk)) : nullptr;
  return record && record->keys ? record->header.keyCount : 0;
}

// Name, flags and parent name of a node's NODE_HDR.
template <size_t N, size_t P>
void ReadNodeHeader3ds(ChunkNode3ds* node, char (&name)[N], char (&parent)[P], uint16_t& flags1, uint16_t& flags2) {
  // Without a header chunk, or when its record cannot be loaded, the name comes out empty and both
  // flags 0. The record is not released here; the Read functions do that after the texts have been
  // copied.
  ChunkNode3ds* header = BelowNode3ds(node, Chunk3ds::NODE_HDR);
  auto* record = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
  CopyMotionText3ds(name, record ? record->name : nullptr);
  flags1 = record ? record->flags1 : 0;
  flags2 = record ? record->flags2 : 0;
  const char* parentName = header ? ParentNameOf3ds(header) : nullptr;
  CopyMotionText3ds(parent, parentName);
}

// The headers of a camera or spot node and of its target (null: none).
template <typename Motion> void ReadTargetedHeaders3ds(ChunkNode3ds* node, ChunkNode3ds* target, Motion& m) {
  ReadNodeHeader3ds(node, m.name, m.parent, m.flags1, m.flags2);
  // The motion has no field for the target's own name, so it is read into a local buffer and
  // dropped.
  char unusedName[kNodeNameSize3ds];
  m.targetFlags1 = m.targetFlags2 = 0;
  if (target)
    ReadNodeHeader3ds(target, unusedName, m.targetParent, m.targetFlags1, m.targetFlags2);
  else
    CopyMotionText3ds(m.targetParent, nullptr);
}

// Get by name for the kinds with a target node: the node and the target of
// the same name (null when missing) go to read.
template <typename Motion> void GetTargetedMotion3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind,
                                                     uint32_t targetKind, Motion** motion,
                                                     void (*read)(ChunkNode3ds*, ChunkNode3ds*, Motion**)) {
  if (!db || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* node = nullptr;
  ChunkNode3ds* target = nullptr;
  // The main node is looked up first, so a target without its node gives nothing, and a name that
  // is not found leaves *motion untouched. A missing target is no error: read receives null for it
  // and leaves the target track empty.
  FindNodeByName3ds(db, name, kind, &node);
  if (!node || ErrorPending3ds()) return;
  FindNodeByName3ds(db, name, targetKind, &target);
  if (!ErrorPending3ds()) read(node, target, motion);
}

// Checks of the camera store: a top that is a scene top.
bool CheckSceneTop3ds(ChunkDatabase3ds* db) {
  // Reads db->top directly, so the caller must have ruled out a null db.
  if (!db->top || db->top->id != Chunk3ds::M3DMAGIC) {
    ReportError3ds(ERR_INVALID_DATA);
    return false;
  }
  return true;
}

ChunkNode3ds* MotionSection3ds(ChunkDatabase3ds* db) {
  ChunkNode3ds* kfdata = nullptr;
  KeyframerSection3ds(db->top, &kfdata);
  // A section found while an error is pending is not handed out, so callers can stop on the
  // returned pointer alone.
  return ErrorPending3ds() ? nullptr : kfdata;
}

// A new node chunk with its NODE_ID and NODE_HDR; joins the node index.
ChunkNode3ds* AddMotionNode3ds(ChunkDatabase3ds* db, ChunkNode3ds* kfdata, uint32_t id, const char* name,
                               uint16_t flags1, uint16_t flags2, const char* parent, const char* indexName) {
  // The node can come back non-null with an error pending, because the later steps may fail after
  // it was created. Callers therefore test both the pointer and the error before they add tracks.
  ChunkNode3ds* node = AddChildWithId3ds(id, kfdata);
  if (!node) return nullptr;
  AddNodeNumber3ds(node);
  if (!ErrorPending3ds()) AttachNodeHeader3ds(name, flags1, flags2, parent && *parent ? parent : nullptr, node);
  // The index name may differ from the name in the header chunk. Objects pass their full name
  // here, while cameras and lights pass null and are indexed under the node name itself.
  if (!ErrorPending3ds()) IndexNewNode3ds(db, node, indexName ? indexName : name);
  return node;
}

// Takes over the extra chunks: they are either linked under node or freed, and the caller's
// pointer is null afterwards. One call at the end of a store thus serves success and failure
// alike.
void AppendExtra3ds(ChunkNode3ds* node, ChunkNode3ds*& extra) {
  if (!extra) return;
  if (node && !ErrorPending3ds())
    AppendChildNode3ds(node, extra);
  else
    DeleteChunkChain3ds(extra);
  extra = nullptr;
}

// The index-th name of a node kind, or "" with false.
bool NodeNameAt3ds(ChunkDatabase3ds* db, uint32_t kind, uint32_t index, std::string& name) {
  StringList3ds* list = nullptr;
  ListNodeNames3ds(db, kind, &list);
  // A list entry may be null, so the entry is tested as well as the index. An index past the end
  // gives false without reporting an error here.
  bool found = list && !ErrorPending3ds() && index < list->count && list->entries[index];
  // The name is copied out before the list is freed, because the list owns its strings.
  if (found) name = list->entries[index];
  FreeStringList3ds(&list);
  return found;
}

// Gives the record behind *motion, or a new one when that is null, so a caller may reuse a record
// from an earlier read. A new record has to be zeroed: ResizeTrack3ds frees the existing arrays
// first and must find null pointers in it.
template <typename Motion> Motion* AllocMotion3ds(Motion** motion) {
  if (!motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  if (!*motion) {
    *motion = static_cast<Motion*>(KFbxAllocateZeroed(1, sizeof(Motion)));
    if (!*motion) {
      ReportError3ds(ERR_NO_MEM);
      return nullptr;
    }
  }
  return *motion;
}

const Point3ds kZeroPoint3ds{0, 0, 0};

// Camera and spot store: targets first, the extra data of both kept.
struct TargetedStore3ds {
  ChunkNode3ds* kfdata = nullptr;
  // Both extras are owned here until EndTargetedStore3ds passes them on; kfdata and targetNode
  // belong to the tree.
  ChunkNode3ds* nodeExtra = nullptr;
  ChunkNode3ds* targetExtra = nullptr;
  ChunkNode3ds* targetNode = nullptr;
};

// Saves the extra data of target and node before anything new of that name is added, then creates
// and indexes the target node. False tells the caller to stop, but extra data may already have
// been saved by then, so EndTargetedStore3ds has to be called in that case too.
bool BeginTargetedStore3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind, uint32_t targetKind,
                           const char* targetParent, const Track3ds<Point3ds>& target, uint16_t targetFlags1,
                           uint16_t targetFlags2, TargetedStore3ds& s) {
  s.kfdata = MotionSection3ds(db);
  if (!s.kfdata) return false;
  SaveNodeExtraData3ds(db, name, targetKind, &s.targetExtra);
  if (!ErrorPending3ds()) SaveNodeExtraData3ds(db, name, kind, &s.nodeExtra);
  if (ErrorPending3ds()) return false;
  // An empty target track makes no target node. Extra data saved from an earlier target is then
  // freed at the end, since there is no node to hold it.
  if (target.keyCount && target.keys && target.values) {
    // The bool argument tells the two target kinds apart: true for a camera's TARGET_NODE_TAG,
    // false for a spot's L_TARGET_NODE_TAG.
    s.targetNode = AddTargetNode3ds(targetParent && *targetParent ? targetParent : nullptr, target.keyCount,
                                    uint16_t(target.flags), target.keys, target.values, name, targetFlags1,
                                    targetFlags2, targetKind == Chunk3ds::TARGET_NODE_TAG, s.kfdata);
    if (s.targetNode && !ErrorPending3ds()) IndexNewNode3ds(db, s.targetNode, name);
  }
  return !ErrorPending3ds();
}

// Has to run on the failing path as well as the successful one, or the saved extra data would
// leak. A null node frees the node's extra data, and a pending error frees that of the target even
// if a target node was made.
void EndTargetedStore3ds(ChunkNode3ds* node, TargetedStore3ds& s) {
  AppendExtra3ds(node, s.nodeExtra);
  AppendExtra3ds(s.targetNode, s.targetExtra);
}

}  // namespace

// Cameras.

void NewCameraMotion3ds(CameraMotion3ds** motion, uint32_t positionKeys, uint32_t fovKeys, uint32_t rollKeys,
                        uint32_t targetKeys) {
  CameraMotion3ds* m = AllocMotion3ds(motion);
  if (!m) return;
  // With *motion null, counts of 2, 0, 0 and 1 give two position keys and one target key at the
  // origin and leave fov and roll empty. In a reused record a count of 0 keeps the old track.
  PrepareTrack3ds(m->position, positionKeys, kZeroPoint3ds);
  PrepareTrack3ds(m->fov, fovKeys, 60.0f);
  PrepareTrack3ds(m->roll, rollKeys, 0.0f);
  PrepareTrack3ds(m->target, targetKeys, kZeroPoint3ds);
}

// The arrays go before the record that points to them. Clearing the caller's pointer makes a
// second call do nothing.
void FreeCameraMotion3ds(CameraMotion3ds** motion) {
  if (!motion || !*motion) return;
  CameraMotion3ds* m = *motion;
  FreeTrackArrays3ds(m->position);
  FreeTrackArrays3ds(m->fov);
  FreeTrackArrays3ds(m->roll);
  FreeTrackArrays3ds(m->target);
  KFbxFree(m);
  *motion = nullptr;
}

uint32_t CountCameraMotions3ds(ChunkDatabase3ds* db) { return CountNodesOfKind3ds(db, Chunk3ds::CAMERA_NODE_TAG); }
void ListCameraMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  ListNodeNames3ds(db, Chunk3ds::CAMERA_NODE_TAG, list);
}

void ReadCameraMotion3ds(ChunkNode3ds* node, ChunkNode3ds* target, CameraMotion3ds** motion) {
  if (!node || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* position = BelowNode3ds(node, Chunk3ds::POS_TRACK_TAG);
  ChunkNode3ds* fov = BelowNode3ds(node, Chunk3ds::FOV_TRACK_TAG);
  ChunkNode3ds* roll = BelowNode3ds(node, Chunk3ds::ROLL_TRACK_TAG);
  ChunkNode3ds* targetPosition = BelowNode3ds(target, Chunk3ds::POS_TRACK_TAG);
  // Sizing the tracks first means that a shortage of memory found here ends the read before
  // anything is copied. ReadTrackChunk3ds sizes them again, which also empties tracks of a reused
  // record whose chunk is missing; a count of 0 in this call leaves those alone.
  NewCameraMotion3ds(motion, DecodedKeyCount3ds(position), DecodedKeyCount3ds(fov), DecodedKeyCount3ds(roll),
                     DecodedKeyCount3ds(targetPosition));
  if (ErrorPending3ds()) return;
  // AllocMotion3ds reports an error when it has no record to give, so past the test above *motion
  // is not null.
  CameraMotion3ds& m = **motion;
  ReadTargetedHeaders3ds(node, target, m);
  ReadTrackChunk3ds(position, m.position);
  ReadTrackChunk3ds(fov, m.fov);
  ReadTrackChunk3ds(roll, m.roll);
  ReadTrackChunk3ds(targetPosition, m.target);
  // The headers are released after ReadTargetedHeaders3ds has copied their texts and flags.
  ReleaseChunkData3ds(BelowNode3ds(node, Chunk3ds::NODE_HDR));
  ReleaseChunkData3ds(BelowNode3ds(target, Chunk3ds::NODE_HDR));
}

void StoreCameraMotion3ds(ChunkDatabase3ds* db, const CameraMotion3ds* motion) {
  if (!db || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Cameras require the top chunk to be M3DMAGIC, while the other stores go through
  // CheckRecordDatabase3ds.
  if (!CheckSceneTop3ds(db)) return;
  const CameraMotion3ds& m = *motion;
  char name[kNodeNameSize3ds];
  CopyMotionText3ds(name, m.name);
  TargetedStore3ds s;
  // The target node goes into the section before the camera node, and the extra data of both is
  // saved before either is created.
  if (!BeginTargetedStore3ds(db, name, Chunk3ds::CAMERA_NODE_TAG, Chunk3ds::TARGET_NODE_TAG, m.targetParent, m.target,
                             m.targetFlags1, m.targetFlags2, s)) {
    EndTargetedStore3ds(nullptr, s);
    return;
  }
  ChunkNode3ds* node =
      AddMotionNode3ds(db, s.kfdata, Chunk3ds::CAMERA_NODE_TAG, name, m.flags1, m.flags2, m.parent, nullptr);
  if (node && !ErrorPending3ds()) {
    AddPositionTrack3ds(m.position.keyCount, uint16_t(m.position.flags), m.position.keys, m.position.values, node);
    // AddTrackChunk3ds skips empty tracks and tests for a pending error itself, so no checks stand
    // between these calls.
    AddTrackChunk3ds(node, Chunk3ds::FOV_TRACK_TAG, m.fov);
    AddTrackChunk3ds(node, Chunk3ds::ROLL_TRACK_TAG, m.roll);
  }
  // Also reached with a null node or a pending error; the saved extra data is then freed instead
  // of attached.
  EndTargetedStore3ds(node, s);
}

void GetCameraMotionByName3ds(ChunkDatabase3ds* db, const char* name, CameraMotion3ds** motion) {
  GetTargetedMotion3ds(db, name, Chunk3ds::CAMERA_NODE_TAG, Chunk3ds::TARGET_NODE_TAG, motion, ReadCameraMotion3ds);
}

void GetCameraMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, CameraMotion3ds** motion) {
  if (!CheckRecordDatabase3ds(db, false)) return;
  // The index is turned into a name first, because the target node can only be matched to its
  // camera by name. An index beyond the last camera leaves *motion unchanged.
  std::string name;
  if (NodeNameAt3ds(db, Chunk3ds::CAMERA_NODE_TAG, index, name)) GetCameraMotionByName3ds(db, name.c_str(), motion);
}

void DeleteCameraMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteNodeAt3ds(db, index, Chunk3ds::CAMERA_NODE_TAG);
}
void DeleteCameraMotionByName3ds(ChunkDatabase3ds* db, const char* name) {
  DeleteNodeByName3ds(db, name, Chunk3ds::CAMERA_NODE_TAG);
}
void TransferCameraMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferNodeOfKindAt3ds(destination, source, index, Chunk3ds::CAMERA_NODE_TAG);
}
void TransferCameraMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferNodeByName3ds(destination, source, name, Chunk3ds::CAMERA_NODE_TAG);
}

// Spotlights.

void NewSpotMotion3ds(SpotMotion3ds** motion, uint32_t positionKeys, uint32_t colorKeys, uint32_t hotspotKeys,
                      uint32_t falloffKeys, uint32_t rollKeys, uint32_t targetKeys) {
  SpotMotion3ds* m = AllocMotion3ds(motion);
  if (!m) return;
  PrepareTrack3ds(m->position, positionKeys, kZeroPoint3ds);
  // New color keys are black, and hotspot and falloff both start at 90.0.
  PrepareTrack3ds(m->color, colorKeys, ColorF3ds{0, 0, 0});
  PrepareTrack3ds(m->hotspot, hotspotKeys, 90.0f);
  PrepareTrack3ds(m->falloff, falloffKeys, 90.0f);
  PrepareTrack3ds(m->roll, rollKeys, 0.0f);
  PrepareTrack3ds(m->target, targetKeys, kZeroPoint3ds);
}

void FreeSpotMotion3ds(SpotMotion3ds** motion) {
  if (!motion || !*motion) return;
  SpotMotion3ds* m = *motion;
  FreeTrackArrays3ds(m->position);
  FreeTrackArrays3ds(m->color);
  FreeTrackArrays3ds(m->hotspot);
  FreeTrackArrays3ds(m->falloff);
  FreeTrackArrays3ds(m->roll);
  FreeTrackArrays3ds(m->target);
  KFbxFree(m);
  *motion = nullptr;
}

uint32_t CountSpotMotions3ds(ChunkDatabase3ds* db) { return CountNodesOfKind3ds(db, Chunk3ds::SPOTLIGHT_NODE_TAG); }
void ListSpotMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  ListNodeNames3ds(db, Chunk3ds::SPOTLIGHT_NODE_TAG, list);
}

void ReadSpotMotion3ds(ChunkNode3ds* node, ChunkNode3ds* target, SpotMotion3ds** motion) {
  if (!node || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* position = BelowNode3ds(node, Chunk3ds::POS_TRACK_TAG);
  ChunkNode3ds* color = BelowNode3ds(node, Chunk3ds::COL_TRACK_TAG);
  ChunkNode3ds* hotspot = BelowNode3ds(node, Chunk3ds::HOT_TRACK_TAG);
  ChunkNode3ds* falloff = BelowNode3ds(node, Chunk3ds::FALL_TRACK_TAG);
  ChunkNode3ds* roll = BelowNode3ds(node, Chunk3ds::ROLL_TRACK_TAG);
  ChunkNode3ds* targetPosition = BelowNode3ds(target, Chunk3ds::POS_TRACK_TAG);
  // Follows the order of the camera reader: find the chunks, size the tracks from the decoded
  // counts, then copy and release. The target may be null, which gives an empty target track.
  NewSpotMotion3ds(motion, DecodedKeyCount3ds(position), DecodedKeyCount3ds(color), DecodedKeyCount3ds(hotspot),
                   DecodedKeyCount3ds(falloff), DecodedKeyCount3ds(roll), DecodedKeyCount3ds(targetPosition));
  if (ErrorPending3ds()) return;
  SpotMotion3ds& m = **motion;
  ReadTargetedHeaders3ds(node, target, m);
  ReadTrackChunk3ds(position, m.position);
  ReadTrackChunk3ds(color, m.color);
  ReadTrackChunk3ds(hotspot, m.hotspot);
  ReadTrackChunk3ds(falloff, m.falloff);
  ReadTrackChunk3ds(roll, m.roll);
  ReadTrackChunk3ds(targetPosition, m.target);
  ReleaseChunkData3ds(BelowNode3ds(node, Chunk3ds::NODE_HDR));
  ReleaseChunkData3ds(BelowNode3ds(target, Chunk3ds::NODE_HDR));
}

void StoreSpotMotion3ds(ChunkDatabase3ds* db, const SpotMotion3ds* motion) {
  if (!db || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  const SpotMotion3ds& m = *motion;
  char name[kNodeNameSize3ds];
  CopyMotionText3ds(name, m.name);
  TargetedStore3ds s;
  // A spot's target has a chunk kind of its own, so a camera and a spot of the same name keep
  // separate targets.
  if (!BeginTargetedStore3ds(db, name, Chunk3ds::SPOTLIGHT_NODE_TAG, Chunk3ds::L_TARGET_NODE_TAG, m.targetParent,
                             m.target, m.targetFlags1, m.targetFlags2, s)) {
    EndTargetedStore3ds(nullptr, s);
    return;
  }
  ChunkNode3ds* node =
      AddMotionNode3ds(db, s.kfdata, Chunk3ds::SPOTLIGHT_NODE_TAG, name, m.flags1, m.flags2, m.parent, nullptr);
  if (node && !ErrorPending3ds()) {
    AddPositionTrack3ds(m.position.keyCount, uint16_t(m.position.flags), m.position.keys, m.position.values, node);
    // This guard is written out for the color track, while the calls after it leave the test to
    // AddTrackChunk3ds.
    if (!ErrorPending3ds())
      AddColorTrack3ds(m.color.keyCount, uint16_t(m.color.flags), m.color.keys, m.color.values, node);
    AddTrackChunk3ds(node, Chunk3ds::HOT_TRACK_TAG, m.hotspot);
    AddTrackChunk3ds(node, Chunk3ds::FALL_TRACK_TAG, m.falloff);
    AddTrackChunk3ds(node, Chunk3ds::ROLL_TRACK_TAG, m.roll);
  }
  EndTargetedStore3ds(node, s);
}

void GetSpotMotionByName3ds(ChunkDatabase3ds* db, const char* name, SpotMotion3ds** motion) {
  GetTargetedMotion3ds(db, name, Chunk3ds::SPOTLIGHT_NODE_TAG, Chunk3ds::L_TARGET_NODE_TAG, motion, ReadSpotMotion3ds);
}

void GetSpotMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, SpotMotion3ds** motion) {
  if (!CheckRecordDatabase3ds(db, false)) return;
  std::string name;
  // As with cameras, the lookup goes through the name so that the spot's target can be found with
  // it.
  if (NodeNameAt3ds(db, Chunk3ds::SPOTLIGHT_NODE_TAG, index, name)) GetSpotMotionByName3ds(db, name.c_str(), motion);
}

void DeleteSpotMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteNodeAt3ds(db, index, Chunk3ds::SPOTLIGHT_NODE_TAG);
}
void DeleteSpotMotionByName3ds(ChunkDatabase3ds* db, const char* name) {
  DeleteNodeByName3ds(db, name, Chunk3ds::SPOTLIGHT_NODE_TAG);
}
void TransferSpotMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferNodeOfKindAt3ds(destination, source, index, Chunk3ds::SPOTLIGHT_NODE_TAG);
}
void TransferSpotMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferNodeByName3ds(destination, source, name, Chunk3ds::SPOTLIGHT_NODE_TAG);
}

// Omni lights.

void NewOmniMotion3ds(OmniMotion3ds** motion, uint32_t positionKeys, uint32_t colorKeys) {
  OmniMotion3ds* m = AllocMotion3ds(motion);
  if (!m) return;
  PrepareTrack3ds(m->position, positionKeys, kZeroPoint3ds);
  PrepareTrack3ds(m->color, colorKeys, ColorF3ds{0, 0, 0});
}

void FreeOmniMotion3ds(OmniMotion3ds** motion) {
  if (!motion || !*motion) return;
  FreeTrackArrays3ds((*motion)->position);
  FreeTrackArrays3ds((*motion)->color);
  KFbxFree(*motion);
  *motion = nullptr;
}

uint32_t CountOmniMotions3ds(ChunkDatabase3ds* db) { return CountNodesOfKind3ds(db, Chunk3ds::LIGHT_NODE_TAG); }
void ListOmniMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  ListNodeNames3ds(db, Chunk3ds::LIGHT_NODE_TAG, list);
}

void ReadOmniMotion3ds(ChunkNode3ds* node, OmniMotion3ds** motion) {
  if (!node || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* position = BelowNode3ds(node, Chunk3ds::POS_TRACK_TAG);
  ChunkNode3ds* color = BelowNode3ds(node, Chunk3ds::COL_TRACK_TAG);
  // An omni light has no target node, so its own subtree supplies both tracks and the header.
  NewOmniMotion3ds(motion, DecodedKeyCount3ds(position), DecodedKeyCount3ds(color));
  if (ErrorPending3ds()) return;
  OmniMotion3ds& m = **motion;
  ReadNodeHeader3ds(node, m.name, m.parent, m.flags1, m.flags2);
  ReadTrackChunk3ds(position, m.position);
  ReadTrackChunk3ds(color, m.color);
  ReleaseChunkData3ds(BelowNode3ds(node, Chunk3ds::NODE_HDR));
}

void StoreOmniMotion3ds(ChunkDatabase3ds* db, const OmniMotion3ds* motion) {
  if (!db || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  const OmniMotion3ds& m = *motion;
  char name[kNodeNameSize3ds];
  CopyMotionText3ds(name, m.name);
  ChunkNode3ds* kfdata = MotionSection3ds(db);
  // Nothing has been saved yet, so leaving here needs no cleanup.
  if (!kfdata) return;
  ChunkNode3ds* extra = nullptr;
  SaveNodeExtraData3ds(db, name, Chunk3ds::LIGHT_NODE_TAG, &extra);
  // With an error pending no node is made, and AppendExtra3ds at the end frees whatever extra data
  // was saved.
  ChunkNode3ds* node = ErrorPending3ds() ? nullptr
                                         : AddMotionNode3ds(db, kfdata, Chunk3ds::LIGHT_NODE_TAG, name, m.flags1,
                                                            m.flags2, m.parent, nullptr);
  if (node && !ErrorPending3ds()) {
    AddPositionTrack3ds(m.position.keyCount, uint16_t(m.position.flags), m.position.keys, m.position.values, node);
    if (!ErrorPending3ds())
      AddColorTrack3ds(m.color.keyCount, uint16_t(m.color.flags), m.color.keys, m.color.values, node);
  }
  AppendExtra3ds(node, extra);
}

void GetOmniMotionByName3ds(ChunkDatabase3ds* db, const char* name, OmniMotion3ds** motion) {
  if (!db || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* node = nullptr;
  FindNodeByName3ds(db, name, Chunk3ds::LIGHT_NODE_TAG, &node);
  if (node && !ErrorPending3ds()) ReadOmniMotion3ds(node, motion);
}

void GetOmniMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, OmniMotion3ds** motion) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  std::string name;
  if (NodeNameAt3ds(db, Chunk3ds::LIGHT_NODE_TAG, index, name)) GetOmniMotionByName3ds(db, name.c_str(), motion);
}

void DeleteOmniMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteNodeAt3ds(db, index, Chunk3ds::LIGHT_NODE_TAG);
}
void DeleteOmniMotionByName3ds(ChunkDatabase3ds* db, const char* name) {
  DeleteNodeByName3ds(db, name, Chunk3ds::LIGHT_NODE_TAG);
}
void TransferOmniMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferNodeOfKindAt3ds(destination, source, index, Chunk3ds::LIGHT_NODE_TAG);
}
void TransferOmniMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferNodeByName3ds(destination, source, name, Chunk3ds::LIGHT_NODE_TAG);
}

// Objects.

void NewObjectMotion3ds(ObjectMotion3ds** motion, uint32_t positionKeys, uint32_t rotationKeys, uint32_t scaleKeys,
                        uint32_t morphKeys, uint32_t hideKeys) {
  // Noted before the allocation, which fills in *motion. Only a new record gets the morphSmooth
  // default of 24.0; a reused one keeps its value.
  bool fresh = motion && !*motion;
  ObjectMotion3ds* m = AllocMotion3ds(motion);
  if (!m) return;
  if (fresh) m->morphSmooth = 24.0f;
  // New morph keys carry a name of one space followed by zeros.
  MorphName3ds blank{};
  blank.name[0] = ' ';
  PrepareTrack3ds(m->position, positionKeys, kZeroPoint3ds);
  PrepareTrack3ds(m->rotation, rotationKeys, Rotation3ds{0, 0, 0, 1});
  PrepareTrack3ds(m->scale, scaleKeys, Point3ds{1, 1, 1});
  PrepareTrack3ds(m->morph, morphKeys, blank);
  // NoValue3ds makes this a track of keys alone, so its values pointer stays null even when it has
  // keys.
  PrepareTrack3ds(m->hide, hideKeys, NoValue3ds{});
}

void FreeObjectMotion3ds(ObjectMotion3ds** motion) {
  if (!motion || !*motion) return;
  ObjectMotion3ds* m = *motion;
  FreeTrackArrays3ds(m->position);
  FreeTrackArrays3ds(m->rotation);
  FreeTrackArrays3ds(m->scale);
  FreeTrackArrays3ds(m->morph);
  FreeTrackArrays3ds(m->hide);
  KFbxFree(m);
  *motion = nullptr;
}

uint32_t CountObjectMotions3ds(ChunkDatabase3ds* db) { return CountNodesOfKind3ds(db, Chunk3ds::OBJECT_NODE_TAG); }
void ListObjectMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  ListNodeNames3ds(db, Chunk3ds::OBJECT_NODE_TAG, list);
}

void ReadObjectMotion3ds(ChunkNode3ds* node, ObjectMotion3ds** motion) {
  if (!node || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The node comes straight from the caller, so its kind is checked before *motion is allocated or
  // changed.
  if (node->id != Chunk3ds::OBJECT_NODE_TAG) {
    ReportError3ds(ERR_WRONG_OBJECT);
    return;
  }
  ObjectMotion3ds* m = AllocMotion3ds(motion);
  if (!m) return;
  ReadNodeHeader3ds(node, m->name, m->parent, m->flags1, m->flags2);
  ChunkNode3ds* instance = BelowNode3ds(node, Chunk3ds::INSTANCE_NAME);
  auto* text = instance ? static_cast<StringRecord3ds*>(LoadChunkData3ds(instance)) : nullptr;
  CopyMotionText3ds(m->instance, text ? text->text : nullptr);
  ChunkNode3ds* pivot = BelowNode3ds(node, Chunk3ds::PIVOT);
  auto* point = pivot ? static_cast<Point3ds*>(LoadChunkData3ds(pivot)) : nullptr;
  // Pivot and bounds are copied by value, and missing chunks give zeros, so a reused record holds
  // nothing of the object read before.
  m->pivot = point ? *point : kZeroPoint3ds;
  ChunkNode3ds* box = BelowNode3ds(node, Chunk3ds::BOUNDBOX);
  auto* bounds = box ? static_cast<BoundBoxRecord3ds*>(LoadChunkData3ds(box)) : nullptr;
  m->boundMin = bounds ? bounds->minimum : kZeroPoint3ds;
  m->boundMax = bounds ? bounds->maximum : kZeroPoint3ds;
  ChunkNode3ds* smooth = BelowNode3ds(node, Chunk3ds::MORPH_SMOOTH);
  auto* angle = smooth ? static_cast<FloatRecord3ds*>(LoadChunkData3ds(smooth)) : nullptr;
  // A missing MORPH_SMOOTH gives 0.0, not the 24.0 that NewObjectMotion3ds puts into a new record.
  m->morphSmooth = angle ? angle->value : 0.0f;
  // Every track is read anew: arrays of a reused record are freed first.
  ReadTrackChunk3ds(BelowNode3ds(node, Chunk3ds::POS_TRACK_TAG), m->position);
  ReadTrackChunk3ds(BelowNode3ds(node, Chunk3ds::ROT_TRACK_TAG), m->rotation);
  ReadTrackChunk3ds(BelowNode3ds(node, Chunk3ds::SCL_TRACK_TAG), m->scale);
  ReadTrackChunk3ds(BelowNode3ds(node, Chunk3ds::MORPH_TRACK_TAG), m->morph);
  ReadTrackChunk3ds(BelowNode3ds(node, Chunk3ds::HIDE_TRACK_TAG), m->hide);
  // The names were copied as raw bytes from the chunk's record, so the last byte is forced to zero
  // to terminate them. A name that fills the whole field loses its last character.
  for (uint32_t i = 0; m->morph.values && i < m->morph.keyCount; ++i)
    m->morph.values[i].name[sizeof(MorphName3ds::name) - 1] = '\0';
  // Released after the copying, because text, point, bounds and angle point into these records.
  // The track chunks were already released by ReadTrackChunk3ds.
  for (ChunkNode3ds* used : {BelowNode3ds(node, Chunk3ds::NODE_HDR), instance, pivot, box, smooth})
    ReleaseChunkData3ds(used);
}

void StoreObjectMotion3ds(ChunkDatabase3ds* db, const ObjectMotion3ds* motion) {
  if (!db || !motion) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  const ObjectMotion3ds& m = *motion;
  char name[kNodeNameSize3ds];
  char instance[kInstanceNameSize3ds];
  CopyMotionText3ds(name, m.name);
  CopyMotionText3ds(instance, m.instance);
  // Name "Box" with instance "lid" gives "Box.lid"; without an instance it stays "Box". The full
  // name serves to save the extra data and to index the node, while the header chunk gets the
  // short name and the instance a chunk of its own.
  std::string fullName = name;
  if (instance[0]) fullName += std::string(".") + instance;
  ChunkNode3ds* kfdata = MotionSection3ds(db);
  if (!kfdata) return;
  ChunkNode3ds* extra = nullptr;
  SaveNodeExtraData3ds(db, fullName.c_str(), Chunk3ds::OBJECT_NODE_TAG, &extra);
  ChunkNode3ds* node = ErrorPending3ds() ? nullptr
                                         : AddMotionNode3ds(db, kfdata, Chunk3ds::OBJECT_NODE_TAG, name, m.flags1,
                                                            m.flags2, m.parent, fullName.c_str());
  if (node && !ErrorPending3ds()) {
    // Adds a child chunk together with its data record. A null result means there is nothing to
    // fill in, which the callers test in their if.
    auto addRecord = [node](uint32_t id) -> void* {
      ChunkNode3ds* chunk = AddChildWithId3ds(id, node);
      return chunk ? AllocChunkDataRecord3ds(chunk) : nullptr;
    };
    // The record outlives this function, so it gets a duplicate of the instance name and not the
    // address of the local buffer.
    if (instance[0])
      if (auto* r = static_cast<StringRecord3ds*>(addRecord(Chunk3ds::INSTANCE_NAME)))
        r->text = DuplicateString3ds(instance);
    // Bounds are written for the name "$$$DUMMY" alone; for other objects boundMin and boundMax
    // are not stored from the record.
    if (std::strcmp(name, "$$$DUMMY") == 0 && !ErrorPending3ds())
      if (auto* r = static_cast<BoundBoxRecord3ds*>(addRecord(Chunk3ds::BOUNDBOX))) *r = {m.boundMin, m.boundMax};
    // Bit 0x02 of flags2 decides whether morphSmooth is stored: flags2 = 0x06 writes it, 0x04
    // leaves it out.
    if ((m.flags2 & 0x02) && !ErrorPending3ds())
      if (auto* r = static_cast<FloatRecord3ds*>(addRecord(Chunk3ds::MORPH_SMOOTH))) r->value = m.morphSmooth;
    // The pivot has no such condition and is written even when it is zero.
    if (!ErrorPending3ds())
      if (auto* r = static_cast<Point3ds*>(addRecord(Chunk3ds::PIVOT))) *r = m.pivot;
    if (!ErrorPending3ds())
      AddPositionTrack3ds(m.position.keyCount, uint16_t(m.position.flags), m.position.keys, m.position.values, node);
    AddTrackChunk3ds(node, Chunk3ds::ROT_TRACK_TAG, m.rotation);
    AddTrackChunk3ds(node, Chunk3ds::SCL_TRACK_TAG, m.scale);
    AddTrackChunk3ds(node, Chunk3ds::MORPH_TRACK_TAG, m.morph);
    AddTrackChunk3ds(node, Chunk3ds::HIDE_TRACK_TAG, m.hide);
  }
  AppendExtra3ds(node, extra);
}

void GetObjectMotionByName3ds(ChunkDatabase3ds* db, const char* name, ObjectMotion3ds** motion) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* node = FindNodeOfKindByName3ds(db, name, Chunk3ds::OBJECT_NODE_TAG);
  if (node && !ErrorPending3ds()) ReadObjectMotion3ds(node, motion);
}

void GetObjectMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, ObjectMotion3ds** motion) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Objects have no target to match by name, so the node is taken by index directly.
  ChunkNode3ds* node = FindNodeOfKindAt3ds(db, index, Chunk3ds::OBJECT_NODE_TAG);
  if (node && !ErrorPending3ds()) ReadObjectMotion3ds(node, motion);
}

void DeleteObjectMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteNodeAt3ds(db, index, Chunk3ds::OBJECT_NODE_TAG);
}
void DeleteObjectMotionByName3ds(ChunkDatabase3ds* db, const char* name) {
  DeleteNodeByName3ds(db, name, Chunk3ds::OBJECT_NODE_TAG);
}
void TransferObjectMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferNodeOfKindAt3ds(destination, source, index, Chunk3ds::OBJECT_NODE_TAG);
}
void TransferObjectMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferNodeByName3ds(destination, source, name, Chunk3ds::OBJECT_NODE_TAG);
}

// Keyframer settings.

void InitKeyframerAnimation3ds(KeyframerSettings3ds* settings) {
  if (!settings) return;
  settings->length = 30;
  settings->currentFrame = 0;
}

// The segment starts switched off, but its range of 0 to 30 already fits the default length of 30.
void InitKeyframerSegment3ds(KeyframerSettings3ds* settings) {
  if (!settings) return;
  settings->useSegment = 0;
  settings->segmentBegin = 0;
  settings->segmentEnd = 30;
}

// A record passed in is set back to the defaults as well, so GetKeyframerSettings3ds does not
// return values left from an earlier read.
void NewKeyframerSettings3ds(KeyframerSettings3ds** settings) {
  KeyframerSettings3ds* s = AllocMotion3ds(settings);
  if (!s) return;
  InitKeyframerAnimation3ds(s);
  InitKeyframerSegment3ds(s);
}

void FreeKeyframerSettings3ds(KeyframerSettings3ds** settings) {
  if (!settings || !*settings) return;
  KFbxFree(*settings);
  *settings = nullptr;
}

namespace {

// The void pointer lets one check serve both callers: the getter passes the address of its
// pointer, the store function the record itself. For the getter, *settings may still be null and
// is then allocated.
bool CheckSettingsArgs3ds(ChunkDatabase3ds* db, const void* record) {
  if (!db || !record) {
    ReportError3ds(ERR_INVALID_ARG);
    return false;
  }
  return CheckRecordDatabase3ds(db, false);
}

// The record of a chunk made authoritative: it no longer refers back to its
// file, so a release cannot drop the change.
void* EditableRecord3ds(ChunkNode3ds* node) {
  void* record = LoadChunkData3ds(node);
  // The slot is cleared after loading, since the load needs it to find the bytes. When loading
  // fails the node keeps its slot.
  if (record) node->readSlot = kNoFileSlot3ds;
  return record;
}

}  // namespace

void GetKeyframerSettings3ds(ChunkDatabase3ds* db, KeyframerSettings3ds** settings) {
  if (!CheckSettingsArgs3ds(db, settings)) return;
  NewKeyframerSettings3ds(settings);
  ChunkNode3ds* kfdata = MotionSection3ds(db);
  // A failed allocation above ends here too: MotionSection3ds gives null while the error is
  // pending, so a null *settings is not followed.
  if (!kfdata || ErrorPending3ds()) return;
  KeyframerSettings3ds& s = **settings;
  ChunkNode3ds* node = nullptr;
  FindInSiblings3ds(kfdata->child, Chunk3ds::KFHDR, &node);
  // A chunk that is present replaces the default set above. A section without KFHDR, for example,
  // reports a length of 30.
  if (auto* r = node ? static_cast<KeyframerHeaderRecord3ds*>(LoadChunkData3ds(node)) : nullptr)
    s.length = r->animationLength;
  ReleaseChunkData3ds(node);
  FindInSiblings3ds(kfdata->child, Chunk3ds::KFCURTIME, &node);
  if (auto* r = node ? static_cast<Int32Record3ds*>(LoadChunkData3ds(node)) : nullptr) s.currentFrame = r->value;
  ReleaseChunkData3ds(node);
  FindInSiblings3ds(kfdata->child, Chunk3ds::KFSEG, &node);
  if (auto* r = node ? static_cast<KeyframeSegmentRecord3ds*>(LoadChunkData3ds(node)) : nullptr) {
    // The presence of KFSEG is what switches the segment on; there is no separate flag in the
    // chunk.
    s.useSegment = 1;
    s.segmentBegin = r->first;
    s.segmentEnd = r->last;
  }
  ReleaseChunkData3ds(node);
}

void StoreKeyframerSettings3ds(ChunkDatabase3ds* db, const KeyframerSettings3ds* settings) {
  if (!CheckSettingsArgs3ds(db, settings)) return;
  ChunkNode3ds* kfdata = MotionSection3ds(db);
  if (!kfdata) return;
  const KeyframerSettings3ds& s = *settings;
  ChunkNode3ds* node = nullptr;
  FindInSubtree3ds(kfdata, Chunk3ds::KFHDR, &node);
  // An existing header is changed in place, so its revision and fileName survive. They are filled
  // in only when the chunk has to be created.
  if (node) {
    if (auto* r = static_cast<KeyframerHeaderRecord3ds*>(EditableRecord3ds(node))) r->animationLength = s.length;
  } else if ((node = AddChildWithId3ds(Chunk3ds::KFHDR, kfdata))) {
    if (auto* r = static_cast<KeyframerHeaderRecord3ds*>(AllocChunkDataRecord3ds(node))) {
      r->revision = 5;
      r->fileName = DuplicateString3ds("");
      r->animationLength = s.length;
    }
  }
  if (ErrorPending3ds()) return;
  FindInSubtree3ds(kfdata, Chunk3ds::KFCURTIME, &node);
  if (node) {
    if (auto* r = static_cast<Int32Record3ds*>(EditableRecord3ds(node))) r->value = s.currentFrame;
  } else if ((node = AddChildWithId3ds(Chunk3ds::KFCURTIME, kfdata))) {
    if (auto* r = static_cast<Int32Record3ds*>(AllocChunkDataRecord3ds(node))) r->value = s.currentFrame;
  }
  if (ErrorPending3ds()) return;
  // The getter takes any KFSEG chunk as useSegment = 1, so one left from an earlier store has to
  // be reset when the segment is off.
  if (s.useSegment == 0) {
    FindInSiblings3ds(kfdata->child, Chunk3ds::KFSEG, &node);
    if (node) ResetChunkNode3ds(node);
    return;
  }
  // Unlike the two chunks above, an old segment record is not edited; a newly allocated one
  // receives both bounds.
  FreshChild3ds(kfdata, Chunk3ds::KFSEG, &node);
  if (auto* r =
          node && !ErrorPending3ds() ? static_cast<KeyframeSegmentRecord3ds*>(AllocChunkDataRecord3ds(node)) : nullptr)
    *r = {s.segmentBegin, s.segmentEnd};
}

void TransferKeyframerSettings3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* from = nullptr;
  FindInSiblings3ds(source->top->child, Chunk3ds::KFDATA, &from);
  // A source without a keyframer section is no error; the destination stays as it was.
  if (!from) return;
  ChunkNode3ds* kfdata = MotionSection3ds(destination);
  if (!kfdata) return;
  for (uint32_t id : {uint32_t(Chunk3ds::KFHDR), uint32_t(Chunk3ds::KFCURTIME), uint32_t(Chunk3ds::KFSEG)}) {
    ChunkNode3ds* chunk = nullptr;
    FindInSiblings3ds(from->child, id, &chunk);
    // A chunk the source lacks leaves the destination's one in place. A source with KFHDR alone
    // changes the length and keeps the destination's current frame and segment.
    if (!chunk) continue;
    ChunkNode3ds* old = nullptr;
    FindInSiblings3ds(kfdata->child, id, &old);
    if (old) ResetChunkNode3ds(old);
    ChunkNode3ds* copy = nullptr;
    // For a node read from a file, the decoded record moves to the copy, so the source node
    // decodes its data again at the next request.
    CopyChunkTree3ds(chunk, &copy);
    if (ErrorPending3ds()) {
      // The copy is not part of the destination tree yet, so it has to be freed here.
      DeleteChunkChain3ds(copy);
      return;
    }
    // The copy takes its place among the section's children by rank instead of going to the end.
    InsertChildByRank3ds(kfdata, copy);
    if (ErrorPending3ds()) return;
  }
}
