#pragma once
// Material records: the flat form of a MAT_ENTRY chunk (under MDATA in scene
// and project files, under the top chunk in material libraries) with its
// sixteen texture maps and masks. Names are fixed texts (material 16
// characters, map file names 12): a longer name from a file is cut. A
// material stored over one of the same name keeps the old entry's place and
// its XDATA_SECTION.

#include <cstdint>

#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"

inline constexpr uint32_t kMaterialNameSize3ds = 17;
inline constexpr uint32_t kMapFileNameSize3ds = 13;

struct TextureMap3ds {
  char name[kMapFileNameSize3ds];  // empty: the map is not used
  float strength;
  uint32_t tiling;  // 1 tile, 2 decal, 3 tile and decal
  uint32_t ignoreAlpha;
  uint8_t summedArea;
  float blur;
  uint8_t mirror, negative;
  float uScale, vScale, uOffset, vOffset, rotation;
  uint32_t tint;  // 0 none, 1 alpha tint, 2 tint, 3 tint with alpha, 4 RGB tint
  ColorF3ds tint1, tint2;
  ColorF3ds redTint, greenTint, blueTint;
  uint32_t procDataSize;
  uint8_t* procData;  // owned
};

struct AutoReflection3ds {
  uint32_t use;
  uint8_t firstFrameOnly, flatMirror;
  uint32_t size, nthFrame;
};

struct MaterialRecord3ds {
  char name[kMaterialNameSize3ds];
  ColorF3ds ambient, diffuse, specular;
  float shininess, shinStrength, reflectBlur, transparency, transFalloff, selfIllumPercent;
  float wireSize;
  uint32_t shading;
  uint8_t useBlur, useFall, twoSided, selfIllum, additive, useWire, useWireAbs, faceMap, soften;
  TextureMap3ds texture, textureMask;
  TextureMap3ds texture2, texture2Mask;
  TextureMap3ds opacity, opacityMask;
  TextureMap3ds bump, bumpMask;
  TextureMap3ds specularMap, specularMask;
  TextureMap3ds shininessMap, shininessMask;
  TextureMap3ds selfIllumMap, selfIllumMask;
  TextureMap3ds reflection;  // name and strength only
  AutoReflection3ds autoReflection;
  TextureMap3ds reflectionMask;
};

void InitTextureMap3ds(TextureMap3ds* map);
void NewMaterialRecord3ds(MaterialRecord3ds** material);
void FreeMaterialRecord3ds(MaterialRecord3ds** material);
uint32_t CountMaterials3ds(ChunkDatabase3ds* db);
void ListMaterialNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void GetMaterialByIndex3ds(ChunkDatabase3ds* db, uint32_t index, MaterialRecord3ds** material);
void GetMaterialByName3ds(ChunkDatabase3ds* db, const char* name, MaterialRecord3ds** material);
void ReadMaterialFromEntry3ds(ChunkNode3ds* entry, MaterialRecord3ds** material);
void ReadMapChunk3ds(ChunkNode3ds* chunk, TextureMap3ds* map);
void StoreMaterial3ds(ChunkDatabase3ds* db, const MaterialRecord3ds* material);
void StoreMapChunks3ds(ChunkNode3ds* chunk, const TextureMap3ds* map);
void DeleteMaterialByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteMaterialByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferMaterialByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferMaterialByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);
