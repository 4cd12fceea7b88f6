/*
 * Turns camera and light objects of a 3DS chunk tree into plain records and back. A lookup picks a
 * named object by index or name and hands it to a read function, which resets the caller's record
 * to defaults and then overlays what the chunks hold. The store functions go the other way: they
 * empty any object of the same name, build the chunks anew and carry its XDATA_SECTION over.
 * Counting, listing and indexed access share one object index, so code that changes objects must
 * mark it changed. Failures go through ReportError3ds and ErrorPending3ds, not through return
 * values.
 */
#include "interchange/formats/3ds/toolkit/CameraLight3ds.h"

#include <cstring>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

void CopyObjectName3ds(char (&field)[kObjectNameSize3ds], const char* text) {
  // Clearing the whole field first and copying at most size - 1 bytes leaves a terminating zero
  // even when text is too long. Null text gives an empty name.
  std::memset(field, 0, sizeof(field));
  if (text) std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

// Looks among the immediate children only, unlike HasBelow3ds, which searches the whole subtree. A
// null node gives null, so a caller may pass on the result of a failed search.
ChunkNode3ds* DirectChild3ds(ChunkNode3ds* node, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  FindInSiblings3ds(node ? node->child : nullptr, id, &found);
  return found;
}

bool HasBelow3ds(ChunkNode3ds* node, uint32_t id) {
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(node, id, &found);
  return found != nullptr;
}

// Objects of the object index that pass test, in index order.
template <typename Test> uint32_t CountObjects3ds(ChunkDatabase3ds* db, Test test) {
  RefreshObjectIndex3ds(db);
  uint32_t n = 0;
  // The index pointer may still be null after the refresh, in which case the count is 0.
  for (uint32_t i = 0; db->objects && i < db->objects->count; ++i)
    n += test(db->objects->entries[i].node);
  return n;
}
template <typename Test> ChunkNode3ds* ObjectAt3ds(ChunkDatabase3ds* db, uint32_t index, Test test) {
  RefreshObjectIndex3ds(db);
  // The countdown runs only on entries that pass test, because && skips it for the rest. With
  // index 1 and entries light, camera, camera and the camera test, the first camera lowers index
  // to 0 and the second is returned. Null means that fewer than index + 1 entries passed.
  for (uint32_t i = 0; db->objects && i < db->objects->count; ++i)
    if (test(db->objects->entries[i].node) && index-- == 0) return db->objects->entries[i].node;
  return nullptr;
}
template <typename Test> void ListObjects3ds(ChunkDatabase3ds* db, StringList3ds** list, Test test) {
  if (!db || !list) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  NewStringList3ds(list, 0);
  RefreshObjectIndex3ds(db);
  // Same walk and same test as CountObjects3ds and ObjectAt3ds, so for a new list name i belongs
  // to the object at index i, as long as the database is not changed in between. A pending error
  // ends the walk and can leave the list short.
  for (uint32_t i = 0; db->objects && i < db->objects->count && !ErrorPending3ds(); ++i)
    if (test(db->objects->entries[i].node)) AppendToStringList3ds(list, db->objects->entries[i].name);
}

bool IsCamera3ds(ChunkNode3ds* object) { return HasBelow3ds(object, Chunk3ds::N_CAMERA); }
// An omni light is a light chunk with no DL_SPOTLIGHT below it. The light chunk must exist, or
// every camera and mesh would count as an omni light too.
bool IsOmni3ds(ChunkNode3ds* object) {
  ChunkNode3ds* light = nullptr;
  FindInSubtree3ds(object, Chunk3ds::N_DIRECT_LIGHT, &light);
  return light && !HasBelow3ds(light, Chunk3ds::DL_SPOTLIGHT);
}
bool IsSpot3ds(ChunkNode3ds* object) {
  ChunkNode3ds* light = nullptr;
  FindInSubtree3ds(object, Chunk3ds::N_DIRECT_LIGHT, &light);
  return light && HasBelow3ds(light, Chunk3ds::DL_SPOTLIGHT);
}

// Adds a child chunk and returns its data record, not the chunk; callers that need the chunk
// itself look it up again with DirectChild3ds. Record must be the type that belongs to id, since
// the cast is unchecked. If only the record allocation fails, the result is null although the
// chunk has already been added.
template <typename Record> Record* AddRecord3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* node = AddChildWithId3ds(id, parent);
  return node ? static_cast<Record*>(AllocChunkDataRecord3ds(node)) : nullptr;
}
void AddFloatChunk3ds(ChunkNode3ds* parent, uint32_t id, float value) {
  if (auto* r = AddRecord3ds<FloatRecord3ds>(parent, id)) r->value = value;
}
void AddStringChunk3ds(ChunkNode3ds* parent, uint32_t id, const char* text) {
  // The chunk gets its own copy of the text, so the caller's record can be freed afterwards. Null
  // is stored as an empty string.
  if (auto* r = AddRecord3ds<StringRecord3ds>(parent, id)) r->text = DuplicateString3ds(text ? text : "");
}

// MDATA of a checked database, found or created.
ChunkNode3ds* ObjectSection3ds(ChunkDatabase3ds* db) {
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  return mdata ? mdata : AddChildWithId3ds(Chunk3ds::MDATA, db->top);
}

// Resets an object of this name, keeping a copy of its XDATA_SECTION in
// *extra; returns the emptied chunk (null when none).
ChunkNode3ds* ResetNamedObject3ds(ChunkDatabase3ds* db, const char* name, ChunkNode3ds** extra) {
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db, name, &object);
  if (!object) return nullptr;
  ChunkNode3ds* section = nullptr;
  FindInSubtree3ds(object, Chunk3ds::XDATA_SECTION, &section);
  // The copy must be taken before the reset below, which empties the object. From here on the
  // caller owns *extra and has to attach it or delete it on each way out.
  if (section) CopyChunkTree3ds(section, extra);
  ResetChunkNode3ds(object);
  // Index entries hold the name and node of each object, so they are out of date once the object
  // has been emptied.
  MarkObjectsChanged3ds(db);
  return object;
}

// Takes the pointer by reference so that the record's own field becomes null and cannot be freed
// twice. The projector string goes first because it can be reached only through the spot data.
void FreeSpot3ds(SpotData3ds*& spot) {
  if (!spot) return;
  KFbxFree(spot->projector);
  KFbxFree(spot);
  spot = nullptr;
}

}  // namespace

// Cameras.

void NewCameraRecord3ds(CameraRecord3ds** camera) {
  if (!camera) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // An existing record is reused and overwritten with defaults, so *camera must be either null or
  // a valid record, never an uninitialized pointer.
  if (!*camera) {
    *camera = static_cast<CameraRecord3ds*>(KFbxAllocateZeroed(1, sizeof(CameraRecord3ds)));
    if (!*camera) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  **camera = CameraRecord3ds{};
  (*camera)->target = {1, 1, 1};
  (*camera)->fov = 45.0f;
  (*camera)->nearRange = 10.0f;
  (*camera)->farRange = 1000.0f;
}

void FreeCameraRecord3ds(CameraRecord3ds** camera) {
  if (!camera || !*camera) return;
  KFbxFree(*camera);
  *camera = nullptr;
}

uint32_t CountCameras3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  return CountObjects3ds(db, IsCamera3ds);
}

void ListCameraNames3ds(ChunkDatabase3ds* db, StringList3ds** list) { ListObjects3ds(db, list, IsCamera3ds); }

void GetCameraByIndex3ds(ChunkDatabase3ds* db, uint32_t index, CameraRecord3ds** camera) {
  if (!db || !camera) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* object = ObjectAt3ds(db, index, IsCamera3ds);
  // An index past the last camera reports no error here and leaves *camera as it was. A caller who
  // passes in null can tell from that whether a camera was read.
  if (object) ReadCameraFromObject3ds(object, camera);
}

void GetCameraByName3ds(ChunkDatabase3ds* db, const char* name, CameraRecord3ds** camera) {
  if (!db || !name || !camera) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db, name, &object);
  if (!object) return;
  // An unknown name returns quietly above, while a name that belongs to another kind of object is
  // an error.
  if (!IsCamera3ds(object)) {
    ReportError3ds(ERR_WRONG_OBJECT);
    return;
  }
  ReadCameraFromObject3ds(object, camera);
}

void ReadCameraFromObject3ds(ChunkNode3ds* object, CameraRecord3ds** camera) {
  if (!object || !camera) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The camera chunk has to be a direct child here, which is stricter than the subtree search in
  // IsCamera3ds.
  ChunkNode3ds* data = DirectChild3ds(object, Chunk3ds::N_CAMERA);
  if (object->id != Chunk3ds::NAMED_OBJECT || !data) {
    ReportError3ds(ERR_WRONG_OBJECT);
    return;
  }
  // The record is reset only after the object has passed its checks, so a wrong object leaves the
  // caller's data untouched.
  NewCameraRecord3ds(camera);
  if (ErrorPending3ds()) return;
  CameraRecord3ds& c = **camera;
  auto* name = static_cast<StringRecord3ds*>(LoadChunkData3ds(object));
  CopyObjectName3ds(c.name, name ? name->text : nullptr);
  if (auto* r = static_cast<CameraRecordData3ds*>(LoadChunkData3ds(data))) {
    c.position = r->position;
    c.target = r->target;
    c.bank = r->bank;
    // Lens and field of view are each 2400 divided by the other: a lens of 50 gives a fov of 48. A
    // lens of 0 would divide by zero, so the default of 45 stays.
    c.fov = r->lens != 0.0f ? 2400.0f / r->lens : c.fov;
  }
  // The chunks only override defaults: without CAM_SEE_CONE the flag keeps its reset value, and
  // without CAM_RANGES the range stays 10 to 1000.
  for (ChunkNode3ds* child = data->child; child; child = child->next) {
    if (child->id == Chunk3ds::CAM_SEE_CONE) c.showCone = 1;
    if (child->id == Chunk3ds::CAM_RANGES)
      if (auto* r = static_cast<RangesRecord3ds*>(LoadChunkData3ds(child))) {
        c.nearRange = r->nearRange;
        c.farRange = r->farRange;
      }
  }
}

void StoreCamera3ds(ChunkDatabase3ds* db, const CameraRecord3ds* camera) {
  if (!db || !camera) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, true)) return;
  ChunkNode3ds* mdata = ObjectSection3ds(db);
  if (!mdata) return;
  char name[kObjectNameSize3ds];
  // The shortened name is used both for the lookup and for the new chunk, so storing an overlong
  // name twice finds the same object again.
  CopyObjectName3ds(name, camera->name);
  ChunkNode3ds* extra = nullptr;
  ResetNamedObject3ds(db, name, &extra);
  ChunkNode3ds* object = AddChildWithId3ds(Chunk3ds::NAMED_OBJECT, mdata);
  auto* text = object ? static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(object)) : nullptr;
  if (!text) {
    DeleteChunkChain3ds(extra);
    return;
  }
  text->text = DuplicateString3ds(name);
  MarkObjectsChanged3ds(db);
  ChunkNode3ds* data = nullptr;
  // The camera chunk is built detached and linked only once its record exists, so a failure here
  // does not leave a camera chunk without data in the tree.
  auto* r = static_cast<CameraRecordData3ds*>(NewChunkNodeWithRecord3ds(&data, Chunk3ds::N_CAMERA));
  if (!r) {
    DeleteChunkChain3ds(extra);
    return;
  }
  AppendChildNode3ds(object, data);
  r->position = camera->position;
  r->target = camera->target;
  r->bank = camera->bank;
  // Inverse of the conversion in ReadCameraFromObject3ds: a fov of 48 is written as lens 50. A fov
  // of 0 is written as lens 0, which reads back as the default 45.
  r->lens = camera->fov != 0.0f ? 2400.0f / camera->fov : 0.0f;
  if (camera->showCone) AddChildWithId3ds(Chunk3ds::CAM_SEE_CONE, data);
  if (auto* ranges = AddRecord3ds<RangesRecord3ds>(data, Chunk3ds::CAM_RANGES)) {
    ranges->nearRange = camera->nearRange;
    ranges->farRange = camera->farRange;
  }
  // Appending hands the saved section over to the tree. It goes below the camera chunk, wherever
  // below the object it was found before.
  if (extra) AppendChildNode3ds(data, extra);
}

// Only the name is passed on; whether it belongs to a camera is not checked here.
void DeleteCameraByName3ds(ChunkDatabase3ds* db, const char* name) { DeleteObjectByName3ds(db, name); }
void DeleteCameraByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteObjectOfKindAt3ds(db, Chunk3ds::N_CAMERA, index);
}
void TransferCameraByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferObjectOfKindAt3ds(destination, source, Chunk3ds::N_CAMERA, index);
}
void TransferCameraByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferObjectByName3ds(destination, source, name);
}

// Lights.

void NewOmniLight3ds(LightRecord3ds** light) {
  if (!light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*light) {
    *light = static_cast<LightRecord3ds*>(KFbxAllocateZeroed(1, sizeof(LightRecord3ds)));
    if (!*light) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  // A reused record must be valid, because its exclude list is freed here. The pointers are saved
  // before the assignment wipes them. The spot data is put back rather than freed, so the caller
  // has to decide: NewSpotLight3ds replaces it and ReadLightFromObject3ds drops it for an omni
  // light.
  LightRecord3ds& l = **light;
  StringList3ds* excludes = l.excludes;
  SpotData3ds* spot = l.spot;
  FreeStringList3ds(&excludes);
  l = LightRecord3ds{};
  l.spot = spot;
  uint32_t bits = 0x3F357753u;
  float value;
  // Copies the bit pattern into the float unchanged; assigning the integer would convert its
  // numeric value instead.
  std::memcpy(&value, &bits, 4);
  l.color = {value, value, value};
  l.multiplier = 1.0f;
  l.innerRange = 10.0f;
  l.outerRange = 100.0f;
  NewStringList3ds(&l.excludes, 0);
}

void NewSpotLight3ds(LightRecord3ds** light) {
  NewOmniLight3ds(light);
  if (ErrorPending3ds()) return;
  // Drops spot data that NewOmniLight3ds carried over from a reused record. If the allocation
  // below fails, the record is still valid but has a null spot, which makes it an omni light.
  FreeSpot3ds((*light)->spot);
  auto* spot = static_cast<SpotData3ds*>(KFbxAllocateZeroed(1, sizeof(SpotData3ds)));
  if (!spot) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  spot->target = {1, 1, 1};
  spot->hotspot = 44.0f;
  spot->falloff = 45.0f;
  spot->aspect = 1.0f;
  spot->shadowBias = 1.0f;
  spot->shadowFilter = 3.0f;
  spot->shadowMapSize = 512;
  spot->rayBias = 1.0f;
  (*light)->spot = spot;
}

void FreeLightRecord3ds(LightRecord3ds** light) {
  if (!light || !*light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The exclude list and spot data belong to the record and must go before it. Unlike
  // FreeCameraRecord3ds, a null record is reported as an error.
  FreeStringList3ds(&(*light)->excludes);
  FreeSpot3ds((*light)->spot);
  KFbxFree(*light);
  *light = nullptr;
}

uint32_t CountOmniLights3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  return CountObjects3ds(db, IsOmni3ds);
}
uint32_t CountSpotLights3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  return CountObjects3ds(db, IsSpot3ds);
}
void ListOmniLightNames3ds(ChunkDatabase3ds* db, StringList3ds** list) { ListObjects3ds(db, list, IsOmni3ds); }
void ListSpotLightNames3ds(ChunkDatabase3ds* db, StringList3ds** list) { ListObjects3ds(db, list, IsSpot3ds); }

namespace {

template <typename Test> void GetLightAt3ds(ChunkDatabase3ds* db, uint32_t index, LightRecord3ds** light, Test test) {
  if (!db || !light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* object = ObjectAt3ds(db, index, test);
  if (object) ReadLightFromObject3ds(object, light);
}

void GetLightNamed3ds(ChunkDatabase3ds* db, const char* name, LightRecord3ds** light, bool spot) {
  if (!db || !name || !light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db, name, &object);
  if (!object) return;
  // A light of the other kind is skipped without an error and *light stays as it was. With spot
  // false, an object that is no light also passes this test, and ReadLightFromObject3ds then
  // reports ERR_WRONG_OBJECT.
  if (HasBelow3ds(object, Chunk3ds::DL_SPOTLIGHT) == spot) ReadLightFromObject3ds(object, light);
}

}  // namespace

void GetOmniLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index, LightRecord3ds** light) {
  GetLightAt3ds(db, index, light, IsOmni3ds);
}
void GetSpotLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index, LightRecord3ds** light) {
  GetLightAt3ds(db, index, light, IsSpot3ds);
}
void GetOmniLightByName3ds(ChunkDatabase3ds* db, const char* name, LightRecord3ds** light) {
  GetLightNamed3ds(db, name, light, false);
}
void GetSpotLightByName3ds(ChunkDatabase3ds* db, const char* name, LightRecord3ds** light) {
  GetLightNamed3ds(db, name, light, true);
}

void ReadLightFromObject3ds(ChunkNode3ds* object, LightRecord3ds** light) {
  if (!object || !light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* data = DirectChild3ds(object, Chunk3ds::N_DIRECT_LIGHT);
  if (!data) {
    ReportError3ds(ERR_WRONG_OBJECT);
    return;
  }
  // The presence of this chunk alone decides the kind of light, and with it whether the record
  // gets spot data.
  ChunkNode3ds* spotNode = DirectChild3ds(data, Chunk3ds::DL_SPOTLIGHT);
  if (spotNode)
    NewSpotLight3ds(light);
  else {
    NewOmniLight3ds(light);
    // A reused record may still hold spot data from an earlier read. It has to go, since a
    // non-null spot would make StoreLight3ds write a spot light.
    if (!ErrorPending3ds()) FreeSpot3ds((*light)->spot);
  }
  if (ErrorPending3ds()) return;
  LightRecord3ds& l = **light;
  auto* name = static_cast<StringRecord3ds*>(LoadChunkData3ds(object));
  CopyObjectName3ds(l.name, name ? name->text : nullptr);
  // The light chunk's own data is the position; all other settings sit in child chunks.
  if (auto* p = static_cast<Point3ds*>(LoadChunkData3ds(data))) l.position = *p;
  auto floatOf = [](ChunkNode3ds* node, float& out) {
    if (auto* r = static_cast<FloatRecord3ds*>(LoadChunkData3ds(node))) out = r->value;
  };
  // Settings without a chunk keep the defaults set above. When a chunk repeats, the last one wins,
  // also between COLOR_F and COLOR_24; only excludes add up. COLOR_24 bytes are scaled to 0..1, so
  // 51 becomes 0.2.
  for (ChunkNode3ds* c = data->child; c && !ErrorPending3ds(); c = c->next) {
    switch (c->id) {
      case Chunk3ds::COLOR_F:
        if (auto* r = static_cast<ColorF3ds*>(LoadChunkData3ds(c))) l.color = *r;
        break;
      case Chunk3ds::COLOR_24:
        if (auto* r = static_cast<Color24_3ds*>(LoadChunkData3ds(c)))
          l.color = {r->r / 255.0f, r->g / 255.0f, r->b / 255.0f};
        break;
      case Chunk3ds::DL_OFF: l.off = 1; break;
      case Chunk3ds::DL_ATTENUATE: l.attenuate = 1; break;
      case Chunk3ds::DL_EXCLUDE:
        if (auto* r = static_cast<StringRecord3ds*>(LoadChunkData3ds(c)))
          AppendToStringList3ds(&l.excludes, r->text ? r->text : "");
        break;
      case Chunk3ds::DL_INNER_RANGE: floatOf(c, l.innerRange); break;
      case Chunk3ds::DL_OUTER_RANGE: floatOf(c, l.outerRange); break;
      case Chunk3ds::DL_MULTIPLIER: floatOf(c, l.multiplier); break;
      default: break;
    }
  }
  if (!spotNode || !l.spot || ErrorPending3ds()) return;
  SpotData3ds& s = *l.spot;
  if (auto* r = static_cast<SpotlightRecord3ds*>(LoadChunkData3ds(spotNode))) {
    s.target = r->target;
    s.hotspot = r->hotspot;
    s.falloff = r->falloff;
  }
  for (ChunkNode3ds* c = spotNode->child; c && !ErrorPending3ds(); c = c->next) {
    switch (c->id) {
      case Chunk3ds::DL_RAYSHAD: s.rayShadows = 1; break;
      // Either chunk turns castShadows on. StoreLight3ds writes DL_LOCAL_SHADOW for local shadows,
      // so a light stored with localShadows 1 reads back with castShadows 1 as well.
      case Chunk3ds::DL_SHADOWED:
      case Chunk3ds::DL_LOCAL_SHADOW: s.castShadows = 1; break;
      case Chunk3ds::DL_LOCAL_SHADOW2:
        if (auto* r = static_cast<LocalShadowRecord3ds*>(LoadChunkData3ds(c))) {
          s.shadowBias = r->bias;
          s.shadowFilter = r->filter;
          s.shadowMapSize = r->mapSize;
          s.localShadows = 1;
        }
        break;
      case Chunk3ds::DL_SEE_CONE: s.showCone = 1; break;
      case Chunk3ds::DL_SPOT_RECTANGULAR: s.rectangular = 1; break;
      case Chunk3ds::DL_SPOT_OVERSHOOT: s.overshoot = 1; break;
      case Chunk3ds::DL_SPOT_PROJECTOR:
        if (auto* r = static_cast<StringRecord3ds*>(LoadChunkData3ds(c))) {
          // Frees the string of an earlier projector chunk, which would leak if the chunk occurs
          // twice.
          KFbxFree(s.projector);
          s.projector = DuplicateString3ds(r->text ? r->text : "");
          s.useProjector = 1;
        }
        break;
      case Chunk3ds::DL_SPOT_ROLL: floatOf(c, s.roll); break;
      case Chunk3ds::DL_SPOT_ASPECT: floatOf(c, s.aspect); break;
      case Chunk3ds::DL_RAY_BIAS: floatOf(c, s.rayBias); break;
      default: break;
    }
  }
}

void StoreOmniLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light) {
  if (!db || !light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  StoreLight3ds(db, light);
}
// The same path as for omni lights: light->spot, not the function called, decides what is written.
// A record with a null spot is stored as an omni light here too.
void StoreSpotLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light) { StoreOmniLight3ds(db, light); }

void StoreLight3ds(ChunkDatabase3ds* db, const LightRecord3ds* light) {
  if (!db || !light) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* mdata = ObjectSection3ds(db);
  if (!mdata) return;
  char name[kObjectNameSize3ds];
  CopyObjectName3ds(name, light->name);
  ChunkNode3ds* extra = nullptr;
  ChunkNode3ds* object = ResetNamedObject3ds(db, name, &extra);
  // The emptied chunk is reused where it stands in the tree, with its id set again after the
  // reset. A new chunk is added only when no object has this name.
  if (object)
    object->id = Chunk3ds::NAMED_OBJECT;
  else
    object = AddChildWithId3ds(Chunk3ds::NAMED_OBJECT, mdata);
  auto* text = object ? static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(object)) : nullptr;
  if (!text) {
    // Until it is attached at the end, the saved section belongs to this function, so each early
    // return has to delete it.
    DeleteChunkChain3ds(extra);
    return;
  }
  text->text = DuplicateString3ds(name);
  MarkObjectsChanged3ds(db);
  auto* position = AddRecord3ds<Point3ds>(object, Chunk3ds::N_DIRECT_LIGHT);
  if (!position) {
    DeleteChunkChain3ds(extra);
    return;
  }
  *position = light->position;
  // AddRecord3ds returned the position record, so the chunk is looked up to serve as parent for
  // the settings.
  ChunkNode3ds* data = DirectChild3ds(object, Chunk3ds::N_DIRECT_LIGHT);
  if (auto* color = AddRecord3ds<ColorF3ds>(data, Chunk3ds::COLOR_F)) *color = light->color;
  AddFloatChunk3ds(data, Chunk3ds::DL_OUTER_RANGE, light->outerRange);
  AddFloatChunk3ds(data, Chunk3ds::DL_INNER_RANGE, light->innerRange);
  AddFloatChunk3ds(data, Chunk3ds::DL_MULTIPLIER, light->multiplier);
  // Flags are stored by the presence of an empty chunk. Only the exact value 1 writes one; other
  // nonzero values count as off, unlike showCone in StoreCamera3ds.
  if (light->off == 1) AddChildWithId3ds(Chunk3ds::DL_OFF, data);
  if (light->attenuate == 1) AddChildWithId3ds(Chunk3ds::DL_ATTENUATE, data);
  for (uint32_t i = 0; light->excludes && i < light->excludes->count && !ErrorPending3ds(); ++i)
    AddStringChunk3ds(data, Chunk3ds::DL_EXCLUDE, light->excludes->entries[i]);
  if (light->spot && !ErrorPending3ds()) {
    const SpotData3ds& s = *light->spot;
    auto* r = AddRecord3ds<SpotlightRecord3ds>(data, Chunk3ds::DL_SPOTLIGHT);
    if (r) {
      r->target = s.target;
      r->hotspot = s.hotspot;
      r->falloff = s.falloff;
      ChunkNode3ds* spot = DirectChild3ds(data, Chunk3ds::DL_SPOTLIGHT);
      AddFloatChunk3ds(spot, Chunk3ds::DL_SPOT_ROLL, s.roll);
      // An aspect of 1 can be left out because NewSpotLight3ds sets the same value before a read.
      if (s.aspect != 1.0f) AddFloatChunk3ds(spot, Chunk3ds::DL_SPOT_ASPECT, s.aspect);
      if (s.castShadows == 1) AddChildWithId3ds(Chunk3ds::DL_SHADOWED, spot);
      if (s.rayShadows == 1) AddChildWithId3ds(Chunk3ds::DL_RAYSHAD, spot);
      AddFloatChunk3ds(spot, Chunk3ds::DL_RAY_BIAS, s.rayBias);
      if (s.localShadows == 1) {
        // Local shadows take two chunks: this marker, and DL_LOCAL_SHADOW2 with bias, filter and
        // map size, from which the reader sets localShadows.
        AddChildWithId3ds(Chunk3ds::DL_LOCAL_SHADOW, spot);
        if (auto* shadow = AddRecord3ds<LocalShadowRecord3ds>(spot, Chunk3ds::DL_LOCAL_SHADOW2))
          *shadow = {s.shadowBias, s.shadowFilter, s.shadowMapSize};
      }
      if (s.rectangular == 1) AddChildWithId3ds(Chunk3ds::DL_SPOT_RECTANGULAR, spot);
      if (s.showCone == 1) AddChildWithId3ds(Chunk3ds::DL_SEE_CONE, spot);
      if (s.overshoot == 1) AddChildWithId3ds(Chunk3ds::DL_SPOT_OVERSHOOT, spot);
      if (s.useProjector == 1) AddStringChunk3ds(spot, Chunk3ds::DL_SPOT_PROJECTOR, s.projector);
    }
  }
  if (extra) {
    // After an error the light may be incomplete, so the saved section is deleted instead of
    // attached. What has been written so far stays in the tree.
    if (ErrorPending3ds())
      DeleteChunkChain3ds(extra);
    else
      AppendChildNode3ds(data, extra);
  }
}

void DeleteOmniLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteObjectOfKindAt3ds(db, Chunk3ds::N_DIRECT_LIGHT, index);
}
void DeleteSpotLightByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteObjectOfKindAt3ds(db, Chunk3ds::DL_SPOTLIGHT, index);
}
// Omni and spot deletion by name are the same call, so the kind in the function name is not
// checked here.
void DeleteOmniLightByName3ds(ChunkDatabase3ds* db, const char* name) { DeleteObjectByName3ds(db, name); }
void DeleteSpotLightByName3ds(ChunkDatabase3ds* db, const char* name) { DeleteObjectByName3ds(db, name); }
void TransferOmniLightByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferObjectOfKindAt3ds(destination, source, Chunk3ds::N_DIRECT_LIGHT, index);
}
void TransferSpotLightByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferObjectOfKindAt3ds(destination, source, Chunk3ds::DL_SPOTLIGHT, index);
}
// The destination comes first and the source second, as in all transfer functions here. The name
// alone is passed on, so the omni and spot versions do the same.
void TransferOmniLightByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferObjectByName3ds(destination, source, name);
}
void TransferSpotLightByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferObjectByName3ds(destination, source, name);
}
