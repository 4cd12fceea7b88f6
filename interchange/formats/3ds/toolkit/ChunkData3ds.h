#pragma once
// Chunk data records and the primitive file I/O of the 3DS toolkit. Every
// primitive moves little-endian values through the current file's stream
// (Toolkit3ds.h); a short read reports ERR_READING_FILE and yields 0, a short
// write ERR_WRITING_FILE. A data record is one block of the kit's allocation
// hooks shaped by the node's id (the structs below); the node owns it and
// every string and array it points to.
//
// Decoding checks every count, key count and byte block against what is left
// of the chunk (and of the file) before anything is allocated or read
// (ERR_INVALID_CHUNK), and no string reads past its limit or its chunk.

#include <cstddef>
#include <cstdint>

#include "interchange/formats/3ds/toolkit/ChunkNode3ds.h"

struct Point3ds {
  float x, y, z;
};
struct TexVert3ds {
  float u, v;
};
struct Face3ds {
  uint16_t a, b, c, flags;
};
struct ColorF3ds {
  float r, g, b;
};
struct Color24_3ds {
  uint8_t r, g, b;
};
// Key header in memory; values of clear flag bits are 0.
struct KeyHeader3ds {
  uint32_t frame;
  uint16_t flags;  // bit 0 tension, 1 continuity, 2 bias, 3 ease to, 4 ease from
  float tension, continuity, bias, easeTo, easeFrom;
};
struct TrackHeader3ds {
  uint16_t flags;
  uint32_t reserved1, reserved2;  // kept as read
  uint32_t keyCount;
};

// Records by form.
struct Int32Record3ds {
  int32_t value;
};
struct Int16Record3ds {
  int16_t value;
};
struct ByteRecord3ds {
  uint8_t value;
};
struct FloatRecord3ds {
  float value;
};
struct StringRecord3ds {
  char* text;
};
struct FogRecord3ds {  // FOG, DISTANCE_CUE
  float values[4];
};
struct LayerFogRecord3ds {
  float values[3];
  uint32_t flags;
};
struct SpotlightRecord3ds {
  Point3ds target;
  float hotspot, falloff;
};
struct LocalShadowRecord3ds {
  float bias, filter;
  int16_t mapSize;
};
struct CameraRecordData3ds {
  Point3ds position, target;
  float bank, lens;
};
struct RangesRecord3ds {
  float nearRange, farRange;
};
struct MeshMatrixRecord3ds {
  float axes[9];
  Point3ds origin;
};
struct MeshTextureInfoRecord3ds {
  uint16_t mapType;
  float tilingX, tilingY;
  Point3ds iconPosition;
  float iconScaling;
  float matrix[12];
  float planeWidth, planeHeight, cylinderHeight;
};
struct ViewportLayoutRecord3ds {
  int16_t values[7];
};
struct ViewportSizeRecord3ds {
  uint16_t x, y, width, height;
};
struct AcubicRecord3ds {
  uint8_t shade, antialias;
  int16_t flags;
  uint32_t mapSize, nthFrame;
};
struct KeyframeSegmentRecord3ds {
  int32_t first, last;
};
struct BoundBoxRecord3ds {
  Point3ds minimum, maximum;
};
// VIEW_TOP .. VIEW_BACK (one float) and VIEW_USER (four floats): the point
// stands first here although the file holds it last.
struct ViewRecord3ds {
  Point3ds target;
  float values[4];
};
struct ViewportDataRecord3ds {
  int16_t values[7];
  float zoom;
  Point3ds center;
  float horizontal, vertical;
  char* name;  // a 64-byte field in the file
};
struct KeyframerHeaderRecord3ds {
  int16_t revision;
  char* fileName;
  int32_t animationLength;
};
struct NodeHeaderRecord3ds {
  char* name;
  uint16_t flags1, flags2;
  int16_t parent;
};
struct BoxMapRecord3ds {
  char* names[6];
};
// POINT_ARRAY (Point3ds), POINT_FLAG_ARRAY (uint16_t), FACE_ARRAY (Face3ds),
// TEX_VERTS (TexVert3ds), SMOOTH_GROUP (uint32_t).
template <typename T> struct CountedRecord3ds {
  uint16_t count;
  T* items;
};
struct MaterialGroupRecord3ds {
  char* name;
  uint16_t count;
  uint16_t* faces;  // null when count is 0
};
struct ByteBlockRecord3ds {  // PROC_DATA, XDATA_ENTRY, MAT_SXP_*
  uint32_t count;
  uint8_t* bytes;
};
// Key values per track id: POS and SCL Point3ds, ROT 4 floats (angle, axis),
// COL ColorF3ds, FOV, ROLL, HOT, FALL one float, MORPH a 13-byte name slot,
// HIDE none (values stays null).
struct TrackRecord3ds {
  TrackHeader3ds header;
  KeyHeader3ds* keys;
  void* values;
};
inline constexpr size_t kMorphNameSlot3ds = 13;

// Numbers.
void PutByte3ds(uint8_t value);
uint8_t GetByte3ds();
void PutWord3ds(uint16_t value);
uint16_t GetWord3ds();
void PutDword3ds(uint32_t value);
uint32_t GetDword3ds();
void PutReal3ds(float value);
float GetReal3ds();
void PutDoubleReal3ds(double value);
double GetDoubleReal3ds();

// Blocks.
void PutBytes3ds(uint32_t count, const void* bytes);
void GetBytes3ds(uint32_t count, void* buffer);
void SkipBytes3ds(uint32_t count);

// Strings.
void PutText3ds(const char* text);
// A text cut to width - 1 characters, then zero bytes up to width bytes, so
// the field always keeps its terminator.
void PutTextField3ds(const char* text, uint32_t width);
void GetText3ds(char* buffer, uint32_t size);
void GetTextCopy3ds(char** out, uint32_t limit);
void GetTextField3ds(char* buffer, uint32_t width);
void GetTextFieldCopy3ds(char** out, uint32_t limit);

// Composite values.
void PutVector3ds(const Point3ds& point);
void GetVector3ds(Point3ds& point);
void PutUv3ds(const TexVert3ds& pair);
void GetUv3ds(TexVert3ds& pair);
void PutTriangle3ds(const Face3ds& face);
void GetTriangle3ds(Face3ds& face);
void PutTrackHead3ds(const TrackHeader3ds& header);
void GetTrackHead3ds(TrackHeader3ds& header);
void PutKeyHead3ds(const KeyHeader3ds& key);
void GetKeyHead3ds(KeyHeader3ds& key);

// Chunk headers.
void PutChunkHead3ds(uint32_t id, uint32_t length);
void GetChunkHead3ds(ChunkNode3ds* node, uint32_t* length);
void PatchChunkLength3ds(uint32_t start, uint32_t end);
// From right after the node's header to its first sub-chunk.
void SkipToSubchunks3ds(ChunkNode3ds* node);

// Data records.
void* AllocChunkDataRecord3ds(ChunkNode3ds* node);
void* NewChunkNodeWithRecord3ds(ChunkNode3ds** out, uint32_t id);
// Decodes on first access. A node with neither a record nor a read slot
// decodes nothing and answers null.
void* LoadChunkData3ds(ChunkNode3ds* node);
void StoreChunkData3ds(ChunkNode3ds* node);
void CloneChunkData3ds(const ChunkNode3ds* from, ChunkNode3ds* to);
void DropChunkData3ds(ChunkNode3ds* node);
