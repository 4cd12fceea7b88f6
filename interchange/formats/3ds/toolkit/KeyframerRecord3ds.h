/*
 * Declares the records that hold keyframe animation in plain structs and the functions that carry
 * them to and from a chunk database. Cameras, spotlights, omni lights and objects share one cycle:
 * New takes a key count per track, Get and Read hand back a record, Store takes one by const
 * pointer, and Free ends its life. Nodes are addressed by name or by index, and Transfer goes from
 * database to database with no record in between. The keyframer settings follow the same cycle but
 * have neither name nor index.
 */
#pragma once
// Keyframer records: the flat forms of the KFDATA node chunks (camera and
// spotlight with their targets, omni light, object) and of the keyframer
// settings (KFHDR, KFCURTIME, KFSEG). A record owns its track arrays. Texts
// are fixed fields (names 10 characters, parent names 22, target parent
// names 23, instance names 11, morph targets 12): longer texts are cut.

#include <cstdint>

#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"

// Sizes include the terminating zero. A joined "name.instance" needs at most 10 + 1 + 11 = 22
// characters, which is exactly what a parent field of 23 can hold, so these constants should
// change together.
inline constexpr uint32_t kNodeNameSize3ds = 11;
inline constexpr uint32_t kParentNameSize3ds = 23;
// One byte more than the parent field: a copy sized by this constant would overrun a parent array.
inline constexpr uint32_t kTargetParentNameSize3ds = 24;
inline constexpr uint32_t kInstanceNameSize3ds = 12;

struct Rotation3ds {
  float angle;  // radians
  // The axis that angle turns about; the four floats are not a quaternion.
  float x, y, z;
};
struct MorphName3ds {
  // Twelve characters and the terminator. The size is written out here, so a change to the
  // constants above does not reach it.
  char name[13];
};
// An empty struct still has a nonzero size in C++, so sizeof(Value) does not reveal that a track
// has no values; code must test for this type itself.
struct NoValue3ds {};

// One track: key count, the track header's flags, and per key a header and a
// value (the hide track has keys only).
template <typename Value> struct Track3ds {
  // The length of keys, and of values where the track has them; entry i of both arrays describes
  // the same key, so the count and the arrays must change together.
  uint32_t keyCount;
  uint32_t flags;
  // Plain pointers: assigning a track or a whole record shares the arrays, and then just one of
  // the copies may be freed.
  KeyHeader3ds* keys;
  Value* values;
};

// Joins a camera and its target, hence two parent names and two pairs of flags, but a single name.
// The tracks have independent key counts.
struct CameraMotion3ds {
  char name[kNodeNameSize3ds];
  char parent[kParentNameSize3ds];
  uint16_t flags1, flags2;
  Track3ds<Point3ds> position;
  Track3ds<float> fov;
  Track3ds<float> roll;
  char targetParent[kTargetParentNameSize3ds];
  Track3ds<Point3ds> target;
  uint16_t targetFlags1, targetFlags2;
};

// Laid out like the camera record, with color, hotspot and falloff tracks in place of fov.
struct SpotMotion3ds {
  char name[kNodeNameSize3ds];
  char parent[kParentNameSize3ds];
  uint16_t flags1, flags2;
  Track3ds<Point3ds> position;
  Track3ds<ColorF3ds> color;
  Track3ds<float> hotspot;
  Track3ds<float> falloff;
  Track3ds<float> roll;
  char targetParent[kTargetParentNameSize3ds];
  Track3ds<Point3ds> target;
  uint16_t targetFlags1, targetFlags2;
};

struct OmniMotion3ds {
  char name[kNodeNameSize3ds];
  char parent[kParentNameSize3ds];
  uint16_t flags1, flags2;
  Track3ds<Point3ds> position;
  Track3ds<ColorF3ds> color;
};

struct ObjectMotion3ds {
  char name[kNodeNameSize3ds];
  char parent[kParentNameSize3ds];
  uint16_t flags1, flags2;
  Point3ds pivot;
  // Held apart from name: the node listed as "Wheel.left" has the name "Wheel" and the instance
  // "left".
  char instance[kInstanceNameSize3ds];
  Point3ds boundMin, boundMax;
  Track3ds<Point3ds> position;
  Track3ds<Rotation3ds> rotation;
  Track3ds<Point3ds> scale;
  // Keys refer to their morph targets by text, so renaming a mesh does not update them.
  Track3ds<MorphName3ds> morph;
  Track3ds<NoValue3ds> hide;
  float morphSmooth;
};

// Has no arrays, so unlike the motion records a plain assignment makes a complete copy.
struct KeyframerSettings3ds {
  int32_t length;
  int32_t currentFrame;
  uint32_t useSegment;
  int32_t segmentBegin, segmentEnd;
};

// Cameras.
void NewCameraMotion3ds(CameraMotion3ds** motion, uint32_t positionKeys, uint32_t fovKeys, uint32_t rollKeys,
                        uint32_t targetKeys);
void FreeCameraMotion3ds(CameraMotion3ds** motion);
uint32_t CountCameraMotions3ds(ChunkDatabase3ds* db);
void ListCameraMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
// The camera and its target are separate nodes in the database, so both are passed to fill the one
// record.
void ReadCameraMotion3ds(ChunkNode3ds* node, ChunkNode3ds* target, CameraMotion3ds** motion);
void StoreCameraMotion3ds(ChunkDatabase3ds* db, const CameraMotion3ds* motion);
void GetCameraMotionByName3ds(ChunkDatabase3ds* db, const char* name, CameraMotion3ds** motion);
void GetCameraMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, CameraMotion3ds** motion);
void DeleteCameraMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteCameraMotionByName3ds(ChunkDatabase3ds* db, const char* name);
// The destination comes first. Both databases have the same type, so swapped arguments still
// compile.
void TransferCameraMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferCameraMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);

// Spotlights.
void NewSpotMotion3ds(SpotMotion3ds** motion, uint32_t positionKeys, uint32_t colorKeys, uint32_t hotspotKeys,
                      uint32_t falloffKeys, uint32_t rollKeys, uint32_t targetKeys);
void FreeSpotMotion3ds(SpotMotion3ds** motion);
uint32_t CountSpotMotions3ds(ChunkDatabase3ds* db);
void ListSpotMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void ReadSpotMotion3ds(ChunkNode3ds* node, ChunkNode3ds* target, SpotMotion3ds** motion);
void StoreSpotMotion3ds(ChunkDatabase3ds* db, const SpotMotion3ds* motion);
void GetSpotMotionByName3ds(ChunkDatabase3ds* db, const char* name, SpotMotion3ds** motion);
void GetSpotMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, SpotMotion3ds** motion);
void DeleteSpotMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteSpotMotionByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferSpotMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferSpotMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);

// Omni lights.
void NewOmniMotion3ds(OmniMotion3ds** motion, uint32_t positionKeys, uint32_t colorKeys);
void FreeOmniMotion3ds(OmniMotion3ds** motion);
uint32_t CountOmniMotions3ds(ChunkDatabase3ds* db);
void ListOmniMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
// An omni light has no target, so a single node is enough.
void ReadOmniMotion3ds(ChunkNode3ds* node, OmniMotion3ds** motion);
void StoreOmniMotion3ds(ChunkDatabase3ds* db, const OmniMotion3ds* motion);
void GetOmniMotionByName3ds(ChunkDatabase3ds* db, const char* name, OmniMotion3ds** motion);
void GetOmniMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, OmniMotion3ds** motion);
void DeleteOmniMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteOmniMotionByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferOmniMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferOmniMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);

// Objects. Names of instanced nodes are "name.instance".
void NewObjectMotion3ds(ObjectMotion3ds** motion, uint32_t positionKeys, uint32_t rotationKeys, uint32_t scaleKeys,
                        uint32_t morphKeys, uint32_t hideKeys);
void FreeObjectMotion3ds(ObjectMotion3ds** motion);
uint32_t CountObjectMotions3ds(ChunkDatabase3ds* db);
void ListObjectMotionNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
// A reused record's old arrays are freed before the node's are read.
void ReadObjectMotion3ds(ChunkNode3ds* node, ObjectMotion3ds** motion);
void StoreObjectMotion3ds(ChunkDatabase3ds* db, const ObjectMotion3ds* motion);
void GetObjectMotionByName3ds(ChunkDatabase3ds* db, const char* name, ObjectMotion3ds** motion);
void GetObjectMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index, ObjectMotion3ds** motion);
void DeleteObjectMotionByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteObjectMotionByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferObjectMotionByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferObjectMotionByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);

// Keyframer settings.
void NewKeyframerSettings3ds(KeyframerSettings3ds** settings);
void FreeKeyframerSettings3ds(KeyframerSettings3ds** settings);
// Takes the record itself, not the address of a pointer, so the record must already exist; the
// same holds for InitKeyframerSegment3ds.
void InitKeyframerAnimation3ds(KeyframerSettings3ds* settings);
void InitKeyframerSegment3ds(KeyframerSettings3ds* settings);
void GetKeyframerSettings3ds(ChunkDatabase3ds* db, KeyframerSettings3ds** settings);
void StoreKeyframerSettings3ds(ChunkDatabase3ds* db, const KeyframerSettings3ds* settings);
void TransferKeyframerSettings3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source);
