/*
 * Moves two groups of scene settings between plain structs and the chunks under MDATA in a chunk
 * database. Reading first resets the struct to defaults and then overwrites what the chunks
 * supply, so a missing chunk leaves its default in place. Writing finds or creates MDATA and
 * refreshes its children one by one. Transfer copies chunk trees from one database to another
 * without going through the structs. Failures travel through the toolkit's shared error flag, so
 * callers clear the error stack before a call whose result they want to judge.
 */
#include "interchange/formats/3ds/toolkit/SceneSettings3ds.h"

#include <cstring>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

// Used by the writing paths, which need a section to write into, so a missing MDATA is added under
// the top chunk. The Get functions do their own lookup instead and leave a database without MDATA
// unchanged. Returns null when the section cannot be added.
ChunkNode3ds* SettingsSection3ds(ChunkDatabase3ds* db) {
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  return mdata ? mdata : AddChildWithId3ds(Chunk3ds::MDATA, db->top);
}

// A direct child of parent refreshed in place, with a new record.
void* FreshRecord3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* node = nullptr;
  FreshChild3ds(parent, id, &node);
  // The pending flag may also stem from an earlier call. Once it is set, this yields null for
  // every later setting, so a run of stores writes no further values after the first failure.
  if (!node || ErrorPending3ds()) return nullptr;
  return AllocChunkDataRecord3ds(node);
}

// Adds another child even when parent already has one with this id. The gradient depends on that,
// since it keeps three COLOR_F chunks side by side.
void* AppendRecord3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* node = AddChildWithId3ds(id, parent);
  return node ? AllocChunkDataRecord3ds(node) : nullptr;
}

// Looks for id from first along its siblings and hands the loaded record to apply. Nothing is
// called when the chunk or its record is missing, which is how the defaults survive. The record is
// released right after apply, so apply must copy what it needs and keep no reference to it.
template <typename Record, typename Apply> void ReadSetting3ds(ChunkNode3ds* first, uint32_t id, Apply apply) {
  ChunkNode3ds* node = nullptr;
  FindInSiblings3ds(first, id, &node);
  auto* record = node ? static_cast<Record*>(LoadChunkData3ds(node)) : nullptr;
  if (record) apply(*record);
  ReleaseChunkData3ds(node);
}

// The colour of the first COLOR_F (else COLOR_24, byte / 256) from first on,
// then of the first LIN_COLOR_F (else LIN_COLOR_24); false when none.
void ReadColorPair3ds(ChunkNode3ds* first, ColorF3ds& color) {
  const uint32_t pairs[2][2] = {{Chunk3ds::COLOR_F, Chunk3ds::COLOR_24},
                                {Chunk3ds::LIN_COLOR_F, Chunk3ds::LIN_COLOR_24}};
  // Both pairs are tried in order and write to the same color, so a linear colour replaces a plain
  // one. With neither present, color keeps the value it came with. For a byte colour, 128 becomes
  // 0.5 and 255 becomes 0.99609375, so 1.0 is not reached.
  for (const auto& pair : pairs) {
    ChunkNode3ds* node = nullptr;
    FindInSiblings3ds(first, pair[0], &node);
    if (auto* record = node ? static_cast<ColorF3ds*>(LoadChunkData3ds(node)) : nullptr) {
      color = *record;
      continue;
    }
    FindInSiblings3ds(first, pair[1], &node);
    if (auto* record = node ? static_cast<Color24_3ds*>(LoadChunkData3ds(node)) : nullptr)
      color = {record->r / 256.0f, record->g / 256.0f, record->b / 256.0f};
  }
}

void StoreColor3ds(ChunkNode3ds* parent, uint32_t id, const ColorF3ds& color) {
  if (auto* record = static_cast<ColorF3ds*>(AppendRecord3ds(parent, id))) *record = color;
}

// Copies the source MDATA's direct children with these ids into the
// destination MDATA, replacing the destination's chunk of the same id.
void TransferSettingChunks3ds(ChunkDatabase3ds* destination, ChunkNode3ds* sourceSection, const uint32_t* ids,
                              size_t count) {
  if (!sourceSection) return;
  ChunkNode3ds* section = SettingsSection3ds(destination);
  if (!section) return;
  for (size_t i = 0; i < count; ++i) {
    ChunkNode3ds* from = nullptr;
    FindInSiblings3ds(sourceSection->child, ids[i], &from);
    // An id the source lacks is skipped, so the destination keeps its own chunk for that setting.
    if (!from) continue;
    ChunkNode3ds* old = nullptr;
    FindInSiblings3ds(section->child, ids[i], &old);
    if (old) ResetChunkNode3ds(old);
    ChunkNode3ds* copy = nullptr;
    CopyChunkTree3ds(from, &copy);
    // The copy is not linked into any tree yet, so it has to be deleted here. Ids handled before
    // the failure stay transferred; there is no rollback. An error left pending from before the
    // call also ends the loop at this point.
    if (ErrorPending3ds()) {
      DeleteChunkChain3ds(copy);
      return;
    }
    InsertChildByRank3ds(section, copy);
    if (ErrorPending3ds()) return;
  }
}

}  // namespace

// Allocates a struct when *settings is null, otherwise resets the given one in place. The caller
// must therefore set the pointer to null or to a live struct first; an uninitialised pointer would
// be written through.
void NewMeshSettings3ds(MeshSettings3ds** settings) {
  if (!settings) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*settings) {
    *settings = static_cast<MeshSettings3ds*>(KFbxAllocateZeroed(1, sizeof(MeshSettings3ds)));
    if (!*settings) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  MeshSettings3ds& s = **settings;
  s.masterScale = 1.0f;
  s.shadowBias = 1.0f;
  s.rayBias = 1.0f;
  s.shadowMapSize = 512;
  s.shadowFilter = 3.0f;
  uint32_t bits = 0x3EC8C932u;
  float ambient;
  // Copies the bit pattern unchanged into the float; an assignment would convert the integer's
  // numeric value instead.
  std::memcpy(&ambient, &bits, 4);
  s.ambientLight = {ambient, ambient, ambient};
  s.oconsts = {0, 0, 0};
}

// One free is enough because the struct owns no further memory. Unlike FreeBackground3ds, a null
// settings argument is reported as an error.
void FreeMeshSettings3ds(MeshSettings3ds** settings) {
  if (!settings) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  KFbxFree(*settings);
  *settings = nullptr;
}

void GetMeshSettings3ds(ChunkDatabase3ds* db, MeshSettings3ds** settings) {
  if (!db || !settings) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  // A database without MDATA is no error: *settings is left as it was, possibly null, so callers
  // check the pointer as well as the error flag.
  if (!mdata) return;
  // Defaults go in before any chunk is read, which also wipes values left from an earlier read
  // into the same struct.
  NewMeshSettings3ds(settings);
  if (ErrorPending3ds()) return;
  MeshSettings3ds& s = **settings;
  ChunkNode3ds* first = mdata->child;
  ReadSetting3ds<FloatRecord3ds>(first, Chunk3ds::MASTER_SCALE, [&](auto& r) { s.masterScale = r.value; });
  ReadSetting3ds<FloatRecord3ds>(first, Chunk3ds::LO_SHADOW_BIAS, [&](auto& r) { s.shadowBias = r.value; });
  ReadSetting3ds<FloatRecord3ds>(first, Chunk3ds::RAY_BIAS, [&](auto& r) { s.rayBias = r.value; });
  ReadSetting3ds<Int16Record3ds>(first, Chunk3ds::SHADOW_MAP_SIZE, [&](auto& r) { s.shadowMapSize = r.value; });
  ReadSetting3ds<FloatRecord3ds>(first, Chunk3ds::SHADOW_FILTER, [&](auto& r) { s.shadowFilter = r.value; });
  ChunkNode3ds* ambient = nullptr;
  FindInSiblings3ds(first, Chunk3ds::AMBIENT_LIGHT, &ambient);
  // The colours are children of AMBIENT_LIGHT, not of MDATA, so the search starts at its child
  // list.
  if (ambient) ReadColorPair3ds(ambient->child, s.ambientLight);
  ReadSetting3ds<Point3ds>(first, Chunk3ds::O_CONSTS, [&](auto& r) { s.oconsts = r; });
}

void StoreMeshSettings3ds(ChunkDatabase3ds* db, const MeshSettings3ds* settings) {
  if (!db || !settings) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* mdata = SettingsSection3ds(db);
  if (!mdata) return;
  // Only the chunk and its record are created; no field of MeshSettings3ds supplies a value for
  // it.
  FreshRecord3ds(mdata, Chunk3ds::MESH_VERSION);
  if (auto* r = static_cast<FloatRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::MASTER_SCALE)))
    r->value = settings->masterScale;
  if (auto* r = static_cast<FloatRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::LO_SHADOW_BIAS)))
    r->value = settings->shadowBias;
  if (auto* r = static_cast<Int16Record3ds*>(FreshRecord3ds(mdata, Chunk3ds::SHADOW_MAP_SIZE)))
    r->value = settings->shadowMapSize;
  if (auto* r = static_cast<FloatRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::SHADOW_FILTER)))
    r->value = settings->shadowFilter;
  if (auto* r = static_cast<FloatRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::RAY_BIAS))) r->value = settings->rayBias;
  if (ErrorPending3ds()) return;
  ChunkNode3ds* ambient = nullptr;
  FreshChild3ds(mdata, Chunk3ds::AMBIENT_LIGHT, &ambient);
  if (!ambient || ErrorPending3ds()) return;
  // The same values go into both colour chunks. ReadColorPair3ds lets the linear one win, so a
  // stored colour reads back unchanged.
  StoreColor3ds(ambient, Chunk3ds::COLOR_F, settings->ambientLight);
  StoreColor3ds(ambient, Chunk3ds::LIN_COLOR_F, settings->ambientLight);
  if (auto* r = static_cast<Point3ds*>(FreshRecord3ds(mdata, Chunk3ds::O_CONSTS))) *r = settings->oconsts;
}

void TransferMeshSettings3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* from = nullptr;
  // Looks only among the direct children of the top chunk, whereas TransferBackground3ds searches
  // the whole subtree. Without a match, from stays null and nothing is transferred.
  FindInSiblings3ds(source->top->child, Chunk3ds::MDATA, &from);
  static const uint32_t ids[] = {Chunk3ds::MASTER_SCALE,  Chunk3ds::LO_SHADOW_BIAS, Chunk3ds::SHADOW_MAP_SIZE,
                                 Chunk3ds::SHADOW_FILTER, Chunk3ds::RAY_BIAS,       Chunk3ds::O_CONSTS,
                                 Chunk3ds::MESH_VERSION};
  TransferSettingChunks3ds(destination, from, ids, sizeof(ids) / sizeof(ids[0]));
}

void NewBackground3ds(Background3ds** background) {
  if (!background) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*background) {
    *background = static_cast<Background3ds*>(KFbxAllocateZeroed(1, sizeof(Background3ds)));
    if (!*background) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  Background3ds& b = **background;
  // The old name must be freed before the memset, which would otherwise overwrite the last pointer
  // to it. A reused struct must therefore hold a null or kit-heap bitmapName.
  KFbxFree(b.bitmapName);
  std::memset(&b, 0, sizeof(b));
  b.gradientPercent = 0.5f;
}

void FreeBackground3ds(Background3ds** background) {
  if (!background || !*background) return;
  // The name goes first because its pointer lives inside the struct freed next.
  KFbxFree((*background)->bitmapName);
  KFbxFree(*background);
  *background = nullptr;
}

void GetBackground3ds(ChunkDatabase3ds* db, Background3ds** background) {
  if (!db || !background) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  if (!mdata) return;
  NewBackground3ds(background);
  if (ErrorPending3ds()) return;
  Background3ds& b = **background;
  ChunkNode3ds* node = nullptr;
  FindInSubtree3ds(mdata, Chunk3ds::BIT_MAP, &node);
  if (node) {
    auto* record = static_cast<StringRecord3ds*>(LoadChunkData3ds(node));
    // The struct gets its own copy. A BIT_MAP chunk without text gives an empty string, while no
    // chunk at all leaves the name null.
    b.bitmapName = DuplicateString3ds(record && record->text ? record->text : "");
  }
  FindInSubtree3ds(mdata, Chunk3ds::SOLID_BGND, &node);
  if (node) {
    ChunkNode3ds* color = nullptr;
    FindInSiblings3ds(node->child, Chunk3ds::COLOR_F, &color);
    if (auto* r = color ? static_cast<ColorF3ds*>(LoadChunkData3ds(color)) : nullptr) b.solid = *r;
    // Read after COLOR_F so that the linear colour wins when both exist.
    FindInSiblings3ds(node->child, Chunk3ds::LIN_COLOR_F, &color);
    if (auto* r = color ? static_cast<ColorF3ds*>(LoadChunkData3ds(color)) : nullptr) b.solid = *r;
  }
  FindInSubtree3ds(mdata, Chunk3ds::V_GRADIENT, &node);
  if (node) {
    if (auto* r = static_cast<FloatRecord3ds*>(LoadChunkData3ds(node))) b.gradientPercent = r->value;
    ColorF3ds* targets[3] = {&b.gradientTop, &b.gradientMiddle, &b.gradientBottom};
    // One pass per colour kind: the first, second and third chunk of that id fill top, middle and
    // bottom. Two COLOR_F chunks alone set top and middle and leave bottom at zero. The linear
    // pass then overwrites whatever it finds, position by position.
    for (uint32_t id : {uint32_t(Chunk3ds::COLOR_F), uint32_t(Chunk3ds::LIN_COLOR_F)}) {
      ChunkNode3ds* color = nullptr;
      FindInSiblings3ds(node->child, id, &color);
      for (ColorF3ds* target : targets) {
        if (!color) break;
        if (auto* r = static_cast<ColorF3ds*>(LoadChunkData3ds(color))) *target = *r;
        FindInSiblings3ds(color->next, id, &color);
      }
    }
  }
  ChunkNode3ds* flag = nullptr;
  FindInSubtree3ds(mdata, Chunk3ds::USE_BIT_MAP, &flag);
  // With several flag chunks present, bitmap beats solid and solid beats gradient. With none,
  // inUse keeps the zero from NewBackground3ds, which is kNoBackground3ds. The comma expressions
  // run the next search before testing its result.
  if (flag) {
    b.inUse = kBitmapBackground3ds;
  } else if (FindInSubtree3ds(mdata, Chunk3ds::USE_SOLID_BGND, &flag), flag) {
    b.inUse = kSolidBackground3ds;
  } else if (FindInSubtree3ds(mdata, Chunk3ds::USE_V_GRADIENT, &flag), flag) {
    b.inUse = kGradientBackground3ds;
  }
}

void StoreBackground3ds(ChunkDatabase3ds* db, const Background3ds* background) {
  if (!db || !background) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* mdata = SettingsSection3ds(db);
  if (!mdata) return;
  if (auto* r = static_cast<StringRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::BIT_MAP)))
    r->text = DuplicateString3ds(background->bitmapName ? background->bitmapName : "");
  ChunkNode3ds* solid = nullptr;
  if (!ErrorPending3ds()) FreshChild3ds(mdata, Chunk3ds::SOLID_BGND, &solid);
  if (!solid || ErrorPending3ds()) return;
  StoreColor3ds(solid, Chunk3ds::COLOR_F, background->solid);
  StoreColor3ds(solid, Chunk3ds::LIN_COLOR_F, background->solid);
  auto* percent = static_cast<FloatRecord3ds*>(FreshRecord3ds(mdata, Chunk3ds::V_GRADIENT));
  if (!percent) return;
  percent->value = background->gradientPercent;
  ChunkNode3ds* gradient = nullptr;
  // FreshRecord3ds returned the record, not its node, and the colours need the node as parent.
  FindInSiblings3ds(mdata->child, Chunk3ds::V_GRADIENT, &gradient);
  // The order top, middle, bottom is the format here: GetBackground3ds assigns colours by position
  // within each id. Plain and linear chunks may alternate because each pass looks for one id.
  for (const ColorF3ds* color : {&background->gradientTop, &background->gradientMiddle, &background->gradientBottom}) {
    StoreColor3ds(gradient, Chunk3ds::COLOR_F, *color);
    StoreColor3ds(gradient, Chunk3ds::LIN_COLOR_F, *color);
  }
  if (ErrorPending3ds()) return;
  ChunkNode3ds* flag = nullptr;
  for (uint32_t id :
       {uint32_t(Chunk3ds::USE_BIT_MAP), uint32_t(Chunk3ds::USE_SOLID_BGND), uint32_t(Chunk3ds::USE_V_GRADIENT)}) {
    FindInSubtree3ds(mdata, id, &flag);
    if (flag) break;
  }
  if (flag) ResetChunkNode3ds(flag);
  uint32_t id = background->inUse == kSolidBackground3ds      ? Chunk3ds::USE_SOLID_BGND
                : background->inUse == kGradientBackground3ds ? Chunk3ds::USE_V_GRADIENT
                : background->inUse == kBitmapBackground3ds   ? Chunk3ds::USE_BIT_MAP
                                                              : 0u;
  if (!id) return;
  // An existing flag node is reused by giving it the new id, so switching from bitmap to solid
  // needs no extra chunk. For kNoBackground3ds the function has already returned, adding no flag.
  if (flag)
    flag->id = int32_t(id);
  else
    AddChildWithId3ds(id, mdata);
}

void TransferBackground3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(destination, false) || !CheckRecordDatabase3ds(source, false)) return;
  ChunkNode3ds* from = nullptr;
  FindInSubtree3ds(source->top, Chunk3ds::MDATA, &from);
  static const uint32_t ids[] = {Chunk3ds::BIT_MAP,        Chunk3ds::USE_BIT_MAP, Chunk3ds::SOLID_BGND,
                                 Chunk3ds::USE_SOLID_BGND, Chunk3ds::V_GRADIENT,  Chunk3ds::USE_V_GRADIENT};
  TransferSettingChunks3ds(destination, from, ids, sizeof(ids) / sizeof(ids[0]));
}
