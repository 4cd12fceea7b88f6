/*
 * Callers fill a MeshRecord3ds from a database or start an empty one, change it, and store it
 * back. To change an array's length, set its count field and then call ResizeMeshArrays3ds with
 * the matching MeshArray3ds bit. FreeMeshRecord3ds releases the record with all its arrays, so
 * these must come from the KFbx allocation functions.
 */
#pragma once
// Mesh records: the flat form of a NAMED_OBJECT holding an N_TRI_OBJECT. The
// record owns its arrays. Names are fixed texts (object 10 characters, box
// map and material names 16, procedure name 15): longer names are cut.

#include <cstdint>

#include "interchange/formats/3ds/toolkit/CameraLight3ds.h"

inline constexpr uint32_t kMapNameSize3ds = 17;
inline constexpr uint32_t kProcNameSize3ds = 16;

struct MaterialGroup3ds {
  char name[kMapNameSize3ds];
  uint16_t faceCount;
  // Holds faceCount entries, or null; freed together with the groups.
  uint16_t* faces;
};

struct MeshRecord3ds {
  char name[kObjectNameSize3ds];
  uint8_t hidden, visLofter, matte, doesntCast, fast, dontReceiveShadow, frozen;
  uint16_t vertexCount;
  Point3ds* vertices;
  // Must not exceed vertexCount when the flags are resized.
  uint16_t vertexFlagCount;
  uint16_t* vertexFlags;
  uint16_t texVertexCount;
  TexVert3ds* texVertices;
  uint8_t usesMapping;
  uint16_t mapType;
  float tilingU, tilingV;
  Point3ds iconPosition;
  float iconScale;
  float mapMatrix[12];
  float planeWidth, planeHeight, cylinderHeight;
  // Axes in entries 0 to 8, origin x, y and z in 9 to 11.
  float localAxes[12];
  uint16_t faceCount;
  Face3ds* faces;
  // One value per face, so its length is faceCount; null when there are none.
  uint32_t* smoothing;
  uint8_t usesBoxMap;
  char boxMap[6][kMapNameSize3ds];
  uint8_t meshColor;
  uint16_t groupCount;
  MaterialGroup3ds* groups;
  // Stored only when it is exactly 1 and procedure data is present.
  uint8_t procedural;
  uint32_t procDataSize;
  char procName[kProcNameSize3ds];
  uint8_t* procData;
};

// Bits to combine in a mask: 0x05 selects vertices and faces, 0x7F all seven arrays.
enum MeshArray3ds : uint32_t {
  kMeshVertices3ds = 0x01,
  kMeshTexVertices3ds = 0x02,
  kMeshFaces3ds = 0x04,
  kMeshGroups3ds = 0x08,
  kMeshSmoothing3ds = 0x10,
  kMeshProcData3ds = 0x20,
  kMeshVertexFlags3ds = 0x40,
};

void NewMeshRecord3ds(MeshRecord3ds** mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t mask);
void ResizeMeshArrays3ds(MeshRecord3ds* mesh, uint32_t mask);
void FreeMeshArrays3ds(MeshRecord3ds* mesh, uint32_t mask);
void FreeMeshRecord3ds(MeshRecord3ds** mesh);
void NewGroupFaceList3ds(MeshRecord3ds* mesh, uint16_t group, uint16_t faceCount);
uint32_t CountMeshes3ds(ChunkDatabase3ds* db);
void ListMeshNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void GetMeshByIndex3ds(ChunkDatabase3ds* db, uint32_t index, MeshRecord3ds** mesh);
void GetMeshByName3ds(ChunkDatabase3ds* db, const char* name, MeshRecord3ds** mesh);
void ReadMeshFromObject3ds(ChunkNode3ds* object, MeshRecord3ds** mesh);
void StoreMesh3ds(ChunkDatabase3ds* db, const MeshRecord3ds* mesh);
void DeleteMeshByName3ds(ChunkDatabase3ds* db, const char* name);
void DeleteMeshByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void TransferMeshByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferMeshByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);
