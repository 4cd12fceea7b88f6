/*
 * Declares plain records for cameras and lights together with the calls that count, list, fetch,
 * store, delete and transfer them in a ChunkDatabase3ds. A LightRecord3ds serves both kinds of
 * light, told apart by its spot pointer, while most light calls come in an omni and a spot
 * version. Calls that produce a record hand it back through a pointer to the caller's pointer.
 * They return void, so a failure cannot be seen from a return value.
 */
#pragma once
// Camera and light records: the flat forms of NAMED_OBJECT chunks holding an
// N_CAMERA or an N_DIRECT_LIGHT (a spotlight's also holds a DL_SPOTLIGHT).
// Names are fixed 10-character texts: a longer name from a file is cut.

#include <cstdint>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkDatabase3ds.h"

// Ten characters plus the terminating zero; code that fills a name by hand must leave that last
// byte zero.
inline constexpr uint32_t kObjectNameSize3ds = 11;

// Holds no pointers, so plain assignment copies a camera completely, unlike the light records
// below.
struct CameraRecord3ds {
  char name[kObjectNameSize3ds];
  Point3ds position, target;
  float bank;
  // The conversion is its own inverse: a fov of 48 is kept as lens 50, and 2400 / 50 gives 48
  // again. Zero has no lens value.
  float fov;  // the file keeps lens = 2400 / fov
  uint8_t showCone;
  float nearRange, farRange;
};

// The extra part of a spotlight, reached through LightRecord3ds::spot. Target, hotspot and falloff
// correspond to the five floats of DL_SPOTLIGHT; roll and aspect have chunks of their own.
struct SpotData3ds {
  Point3ds target;
  float hotspot, falloff;
  float roll, aspect;
  uint8_t castShadows;
  uint32_t rayShadows;
  uint8_t localShadows;
  float shadowBias, shadowFilter;
  int16_t shadowMapSize;
  float rayBias;
  uint32_t rectangular;
  uint8_t showCone, overshoot;
  uint8_t useProjector;
  // A raw pointer: assigning the struct copies the address and not the text, so two copies then
  // share one string.
  char* projector;
};

// Assigning this struct is shallow, since excludes and spot are raw pointers; freeing both copies
// would release the same blocks twice.
struct LightRecord3ds {
  char name[kObjectNameSize3ds];
  Point3ds position;
  ColorF3ds color;
  float multiplier;
  uint8_t off, attenuate;
  float innerRange, outerRange;
  StringList3ds* excludes;
  // Test this before touching a spotlight field.
  SpotData3ds* spot;  // null for an omni light
};

void NewCameraRecord3ds(CameraRecord3ds** camera);
void FreeCameraRecord3ds(CameraRecord3ds** camera);
uint32_t CountCameras3ds(ChunkDatabase3ds* db);
void ListCameraNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void GetCameraByIndex3ds(ChunkDatabase3ds* db, uint32_t index, CameraRecord3ds** camera);
void GetCameraByName3ds(ChunkDatabase3ds* db, const char* name, CameraRecord3ds** camera);
void ReadCameraFromObject3ds(ChunkNode3ds* object, CameraRecord3ds** camera);
void StoreCamera3ds(ChunkDatabase3ds* db, const CameraRecord3ds* camera);
void DeleteCameraByName3ds(ChunkDatabase3ds* db, const char* name);
void DeleteCameraByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void TransferCameraByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferCameraByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);

void NewOmniLight3ds(LightRecord3ds** light);
void NewSpotLight3ds(LightRecord3ds** light);
void FreeLightRecord3ds(LightRecord3ds** light);
uint32_t CountOmniLights3ds(ChunkDatabase3ds* db);
uint32_t CountSpotLights3ds(ChunkDatabase3ds* db);
void ListOmniLightNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void ListSpotLightNames3ds(ChunkDatabase3ds* db, StringList3ds** list);
void GetOmniLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index, LightRecord3ds** light);
void GetSpotLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index, LightRecord3ds** light);
void GetOmniLightByName3ds(ChunkDatabase3ds* db, const char* name, LightRecord3ds** light);
void GetSpotLightByName3ds(ChunkDatabase3ds* db, const char* name, LightRecord3ds** light);
void ReadLightFromObject3ds(ChunkNode3ds* object, LightRecord3ds** light);
void StoreOmniLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light);
void StoreSpotLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light);
// Keeps the XDATA_SECTION of an object it replaces, as cameras do.
void StoreLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light);
void DeleteOmniLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteSpotLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index);
void DeleteOmniLightByName3ds(ChunkDatabase3ds* db, const char* name);
void DeleteSpotLightByName3ds(ChunkDatabase3ds* db, const char* name);
void TransferOmniLightByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferSpotLightByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index);
void TransferOmniLightByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);
void TransferSpotLightByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name);
