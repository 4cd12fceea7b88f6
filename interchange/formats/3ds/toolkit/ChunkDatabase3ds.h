#pragma once
// The chunk database: one 3DS file in memory as a tree of ChunkNode3ds under
// one top chunk, with name indexes of its objects, materials and keyframer
// nodes; the release levels kept in its version chunks; the process-wide
// keyframer node list that turns parent numbers into names after a load and
// back before a save; and the builders of keyframer nodes.
//
// Loading checks every chunk: a length below 6 or an end past the parent's
// end is ERR_INVALID_CHUNK, and nesting deeper than kMaxChunkDepth3ds is
// refused the same way. Chunk data is decoded on first access, so the source
// file stays open while the database is used (or the database is detached).

#include <cstdint>
#include <cstdio>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkNode3ds.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

inline constexpr uint32_t kMaxChunkDepth3ds = 64;

struct ChunkDatabase3ds {
  ChunkNode3ds* top;
  uint8_t objectsStale, materialsStale, nodesStale;
  NamedChunkList3ds* objects;
  NamedChunkList3ds* materials;
  NamedChunkList3ds* nodes;
};

enum DatabaseKind3ds : int32_t {
  kNoDatabase3ds = 0,
  kSceneDatabase3ds = 1,
  kProjectDatabase3ds = 2,
  kMaterialLibrary3ds = 3
};

// Release levels: 0 release 1, 1 release 2, 2 release 3, 3 not known.
enum ReleaseLevel3ds : int32_t { kRelease1_3ds = 0, kRelease2_3ds = 1, kRelease3_3ds = 2, kReleaseUnknown3ds = 3 };

// Lifecycle.
void NewDatabaseRecord3ds(ChunkDatabase3ds** db);
void FreeDatabaseRecord3ds(ChunkDatabase3ds** db);
void NewDatabase3ds(ChunkDatabase3ds* db, int32_t kind);
int32_t DatabaseKind3ds(const ChunkDatabase3ds* db);
void LoadDatabase3ds(ChunkFile3ds* file, ChunkDatabase3ds* db);
void SaveDatabase3ds(ChunkFile3ds* file, ChunkDatabase3ds* db);
void CopyDatabase3ds(ChunkDatabase3ds* source, ChunkDatabase3ds* destination);
void DetachDatabase3ds(ChunkDatabase3ds* db);

// The checks of the record operations: a database (ERR_INVALID_ARG) with a
// top (ERR_INVALID_DATABASE) of kind scene, or also project unless
// sceneOnly (ERR_WRONG_DATABASE).
bool CheckRecordDatabase3ds(ChunkDatabase3ds* db, bool sceneOnly);

// Reading and writing steps.
void ReadSubchunks3ds(ChunkNode3ds* chunk);
void ReadExtraDataEntry3ds(ChunkNode3ds* chunk);
void WriteChunkTree3ds(ChunkNode3ds* chunk, uint8_t slot);

// Indexes. A MAT_ENTRY without MAT_NAME is indexed under the empty name.
void RefreshObjectIndex3ds(ChunkDatabase3ds* db);
void MarkObjectsChanged3ds(ChunkDatabase3ds* db);
void FindObjectByName3ds(ChunkDatabase3ds* db, const char* name, ChunkNode3ds** out);
ChunkNode3ds* FindObjectOfKind3ds(ChunkDatabase3ds* db, uint32_t id, uint32_t n);
void RefreshMaterialIndex3ds(ChunkDatabase3ds* db);
void MarkMaterialsChanged3ds(ChunkDatabase3ds* db);
void FindMaterialByName3ds(ChunkDatabase3ds* db, const char* name, ChunkNode3ds** out);
ChunkNode3ds* MaterialAtIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void RefreshNodeIndex3ds(ChunkDatabase3ds* db);
void MarkNodesChanged3ds(ChunkDatabase3ds* db);
ChunkNode3ds* FindNodeOfKindByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t id);
ChunkNode3ds* FindNodeOfKindAt3ds(ChunkDatabase3ds* db, uint32_t n, uint32_t id);
// A chunk just added after every indexed chunk of its kind joins a fresh
// index at its end (a stale one stays stale), so a store needs no rescan.
void IndexNewObject3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name);
void IndexNewMaterial3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name);
void IndexNewNode3ds(ChunkDatabase3ds* db, ChunkNode3ds* node, const char* name);

// Moving and deleting.
void DeleteObjectOfKindAt3ds(ChunkDatabase3ds* db, uint32_t id, uint32_t n);
void DeleteObjectByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferObjectOfKindAt3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t id, uint32_t n);
void TransferObjectByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);
void DeleteNodeAt3ds(ChunkDatabase3ds* db, uint32_t n, uint32_t id);
void DeleteNodeByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t id);
void TransferNodeByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name, uint32_t id);
void TransferNodeOfKindAt3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t n, uint32_t id);

// Keyframer node list (process-wide).
struct NodeListEntry3ds {
  int16_t number;
  uint32_t kind;
  char* name;
  char* instance;
  int16_t parent;
  NodeListEntry3ds* next;
};
bool IsNodeChunkId3ds(uint32_t id);
NodeListEntry3ds* AppendNodeListEntry3ds();
void AddNodeToNodeList3ds(ChunkNode3ds* node);
int16_t NodeNumber3ds(ChunkNode3ds* node);
void SetNodeNumber3ds(ChunkNode3ds* node, int16_t number);
void BuildNodeList3ds(ChunkDatabase3ds* db);
void RenumberNodeList3ds();
NodeListEntry3ds* NodeListHead3ds();
NodeListEntry3ds* NodeListEntryByNumber3ds(int16_t number);
NodeListEntry3ds* NodeListEntryByName3ds(const char* fullName);
void FreeNodeList3ds();
void FreeNodeListIfAny3ds();
void PrintNodeList3ds(FILE* stream);
// Stops at a depth beyond the list's length, so a parent loop ends.
void PrintNodeSubtree3ds(FILE* stream, const NodeListEntry3ds* entry, uint32_t depth);
void PrintNodeForest3ds(FILE* stream);
// The PARENT_NAME text under the node header, or "" (null: no parent name).
const char* ParentNameOf3ds(ChunkNode3ds* header);
void AttachParentName3ds(ChunkNode3ds* header, const char* name);
void WriteParentNames3ds(ChunkDatabase3ds* db);
void ResolveParentNames3ds(ChunkDatabase3ds* db);
void ParentIndexesToNames3ds(ChunkDatabase3ds* db);
void ParentNamesToIndexes3ds(ChunkDatabase3ds* db);

// Release levels.
int32_t GetSceneLevel3ds(ChunkDatabase3ds* db);
void SetSceneLevel3ds(ChunkDatabase3ds* db, int32_t level);
int32_t GetMeshLevel3ds(ChunkDatabase3ds* db);
void SetMeshLevel3ds(ChunkDatabase3ds* db, int32_t level);
int32_t GetKeyframerLevel3ds(ChunkDatabase3ds* db);
void SetKeyframerLevel3ds(ChunkDatabase3ds* db, int32_t level);
int32_t GetDatabaseLevel3ds(ChunkDatabase3ds* db);
void SetDatabaseLevel3ds(ChunkDatabase3ds* db, int32_t level);

// Keyframer nodes.
void KeyframerSection3ds(ChunkNode3ds* top, ChunkNode3ds** out);
void AddNodeNumber3ds(ChunkNode3ds* node);
void AttachNodeHeader3ds(const char* name, uint16_t flags1, uint16_t flags2, const char* parentName,
                         ChunkNode3ds* node);
void AddPositionTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const Point3ds* points,
                         ChunkNode3ds* node);
void AddColorTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const ColorF3ds* colors,
                      ChunkNode3ds* node);
void AddRollTrack3ds(uint32_t count, uint16_t flags, const KeyHeader3ds* keys, const float* angles, ChunkNode3ds* node);
ChunkNode3ds* AddTargetNode3ds(const char* parentName, uint32_t count, uint16_t flags, const KeyHeader3ds* keys,
                               const Point3ds* points, const char* name, uint16_t flags1, uint16_t flags2,
                               bool cameraTarget, ChunkNode3ds* section);
void FindNodeByName3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind, ChunkNode3ds** out);
uint32_t CountNodesOfKind3ds(ChunkDatabase3ds* db, uint32_t kind);
void ListNodeNames3ds(ChunkDatabase3ds* db, uint32_t kind, StringList3ds** out);
void SaveNodeExtraData3ds(ChunkDatabase3ds* db, const char* name, uint32_t kind, ChunkNode3ds** out);
