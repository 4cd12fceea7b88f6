/*
 * Declares two plain structs and the functions that default, free, read, store and transfer them.
 * Get and Store go through a struct, while Transfer works directly from one database to the other.
 */
#pragma once
// Scene-wide settings kept under MDATA: mesh settings (scale, shadow and
// ray-trace parameters, ambient light, O_CONSTS) and the background.

#include <cstdint>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"

struct MeshSettings3ds {
  float masterScale;
  float shadowBias;
  float rayBias;
  // Sixteen bits wide, matching the Int16Record3ds it is read from and stored to.
  int16_t shadowMapSize;
  float shadowFilter;
  ColorF3ds ambientLight;
  Point3ds oconsts;
};

enum BackgroundUse3ds : int32_t {
  kNoBackground3ds = 0,
  kSolidBackground3ds = 1,
  kGradientBackground3ds = 2,
  kBitmapBackground3ds = 3
};

// Copying the struct copies the bitmapName pointer, so only one copy may be passed to
// FreeBackground3ds.
struct Background3ds {
  char* bitmapName;  // owned; null by default
  ColorF3ds solid;
  float gradientPercent;
  ColorF3ds gradientTop, gradientMiddle, gradientBottom;
  // Holds a BackgroundUse3ds value; the other fields are stored whichever background is selected.
  int32_t inUse;
};

void NewMeshSettings3ds(MeshSettings3ds** settings);
void FreeMeshSettings3ds(MeshSettings3ds** settings);
void GetMeshSettings3ds(ChunkDatabase3ds* db, MeshSettings3ds** settings);
void StoreMeshSettings3ds(ChunkDatabase3ds* db, const MeshSettings3ds* settings);
void TransferMeshSettings3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source);

void NewBackground3ds(Background3ds** background);
void FreeBackground3ds(Background3ds** background);
void GetBackground3ds(ChunkDatabase3ds* db, Background3ds** background);
void StoreBackground3ds(ChunkDatabase3ds* db, const Background3ds* background);
void TransferBackground3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source);
