/*
 * Converts materials between MAT_ENTRY chunk trees and MaterialRecord3ds, and lists, deletes and
 * copies them in databases. Reading finds an entry by name or index, resets the record to defaults
 * and lets the child chunks overwrite them; storing rebuilds the entry's children from the record.
 * Errors are shared state: a helper reports and returns, and its callers test ErrorPending3ds
 * before they go on, so an error still pending from earlier work can stop a later call halfway.
 * Code that adds or removes an entry must also tell the material index, through
 * IndexNewMaterial3ds or MarkMaterialsChanged3ds.
 */
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"

#include <cmath>
#include <cstring>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

// The whole field is cleared first and at most N - 1 characters are copied, so the result ends in
// a zero even when the text is cut. A null text gives an empty field. N is taken from the array
// type, so a bare pointer is not accepted as the field.
template <size_t N> void CopyMaterialText3ds(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

// The fourteen maps with their own SXP chunk, in the record's order.
struct MapSlot3ds {
  TextureMap3ds MaterialRecord3ds::*map;
  uint16_t mapId, sxpId;
};
// Reading looks up a map's field here by either id, and StoreMaterial3ds writes the maps in this
// order. The reflection map and mask have no row, so ForEachMap3ds, MapOfChunk3ds and
// StoreMaterial3ds each handle them by name.
constexpr MapSlot3ds kMapSlots3ds[] = {
    {&MaterialRecord3ds::texture, Chunk3ds::MAT_TEXMAP, Chunk3ds::MAT_SXP_TEXT_DATA},
    {&MaterialRecord3ds::textureMask, Chunk3ds::MAT_TEXMASK, Chunk3ds::MAT_SXP_TEXT_MASKDATA},
    {&MaterialRecord3ds::texture2, Chunk3ds::MAT_TEX2MAP, Chunk3ds::MAT_SXP_TEXT2_DATA},
    {&MaterialRecord3ds::texture2Mask, Chunk3ds::MAT_TEX2MASK, Chunk3ds::MAT_SXP_TEXT2_MASKDATA},
    {&MaterialRecord3ds::opacity, Chunk3ds::MAT_OPACMAP, Chunk3ds::MAT_SXP_OPAC_DATA},
    {&MaterialRecord3ds::opacityMask, Chunk3ds::MAT_OPACMASK, Chunk3ds::MAT_SXP_OPAC_MASKDATA},
    {&MaterialRecord3ds::bump, Chunk3ds::MAT_BUMPMAP, Chunk3ds::MAT_SXP_BUMP_DATA},
    {&MaterialRecord3ds::bumpMask, Chunk3ds::MAT_BUMPMASK, Chunk3ds::MAT_SXP_BUMP_MASKDATA},
    {&MaterialRecord3ds::specularMap, Chunk3ds::MAT_SPECMAP, Chunk3ds::MAT_SXP_SPEC_DATA},
    {&MaterialRecord3ds::specularMask, Chunk3ds::MAT_SPECMASK, Chunk3ds::MAT_SXP_SPEC_MASKDATA},
    {&MaterialRecord3ds::shininessMap, Chunk3ds::MAT_SHINMAP, Chunk3ds::MAT_SXP_SHIN_DATA},
    {&MaterialRecord3ds::shininessMask, Chunk3ds::MAT_SHINMASK, Chunk3ds::MAT_SXP_SHIN_MASKDATA},
    {&MaterialRecord3ds::selfIllumMap, Chunk3ds::MAT_SELFIMAP, Chunk3ds::MAT_SXP_SELFI_DATA},
    {&MaterialRecord3ds::selfIllumMask, Chunk3ds::MAT_SELFIMASK, Chunk3ds::MAT_SXP_SELFI_MASKDATA},
};

// Every map of a record, the reflection map and mask included.
template <typename Apply> void ForEachMap3ds(MaterialRecord3ds& m, Apply apply) {
  for (const MapSlot3ds& slot : kMapSlots3ds)
    apply(m.*slot.map);
  // These two own procData like the others; left out here, their data would stay behind when a
  // record is freed or reused.
  apply(m.reflection);
  apply(m.reflectionMask);
}

// The sxp argument picks which id column is searched. The result points into m and lives no longer
// than it does; null lets the reader try the other column before it reports the chunk as invalid.
TextureMap3ds* MapOfChunk3ds(MaterialRecord3ds& m, uint32_t id, bool sxp) {
  for (const MapSlot3ds& slot : kMapSlots3ds)
    if ((sxp ? slot.sxpId : slot.mapId) == id) return &(m.*slot.map);
  if (!sxp && id == Chunk3ds::MAT_REFLMAP) return &m.reflection;
  if (!sxp && id == Chunk3ds::MAT_REFLMASK) return &m.reflectionMask;
  if (sxp && id == Chunk3ds::MAT_SXP_REFL_MASKDATA) return &m.reflectionMask;
  return nullptr;
}

ColorF3ds ColorOfBytes3ds(const Color24_3ds& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; }
// Cuts instead of rounding: 0.5 gives 127.5 and becomes 127. The value is expected to lie between
// 0 and 1.
uint8_t ByteOfFraction3ds(float value) { return uint8_t(int(value * 255.0f)); }

// Strength of a percentage chunk's INT_PERCENTAGE (value / 100) or
// FLOAT_PERCENTAGE child; false when it has neither.
bool ReadPercentage3ds(ChunkNode3ds* chunk, float& out) {
  // The first child of either kind decides. On failure out is not touched, so the record keeps its
  // default; the material reader relies on that and ignores the result.
  for (ChunkNode3ds* c = chunk->child; c; c = c->next) {
    if (c->id == Chunk3ds::INT_PERCENTAGE) {
      auto* r = static_cast<Int16Record3ds*>(LoadChunkData3ds(c));
      if (r) out = r->value / 100.0f;
      ReleaseChunkData3ds(c);
      // The value was copied out before the release; from there on r is only compared with null,
      // not read.
      return r != nullptr;
    }
    if (c->id == Chunk3ds::FLOAT_PERCENTAGE) {
      auto* r = static_cast<FloatRecord3ds*>(LoadChunkData3ds(c));
      if (r) out = r->value;
      ReleaseChunkData3ds(c);
      return r != nullptr;
    }
  }
  return false;
}

// COLOR_24, else COLOR_F, then LIN_COLOR_24 overwriting; false without
// either colour.
bool ReadMaterialColor3ds(ChunkNode3ds* chunk, ColorF3ds& out) {
  ChunkNode3ds* node = nullptr;
  bool found = false;
  FindInSiblings3ds(chunk->child, Chunk3ds::COLOR_24, &node);
  if (auto* r = node ? static_cast<Color24_3ds*>(LoadChunkData3ds(node)) : nullptr) {
    out = ColorOfBytes3ds(*r);
    found = true;
  } else {
    FindInSiblings3ds(chunk->child, Chunk3ds::COLOR_F, &node);
    if (auto* f = node ? static_cast<ColorF3ds*>(LoadChunkData3ds(node)) : nullptr) {
      out = *f;
      found = true;
    }
  }
  ReleaseChunkData3ds(node);
  // Does not set found: a chunk with LIN_COLOR_24 alone fills out but still returns false.
  FindInSiblings3ds(chunk->child, Chunk3ds::LIN_COLOR_24, &node);
  if (auto* r = node ? static_cast<Color24_3ds*>(LoadChunkData3ds(node)) : nullptr) out = ColorOfBytes3ds(*r);
  ReleaseChunkData3ds(node);
  return found;
}

// Adds a child and allocates its data record. Null means that either step failed, so callers write
// through the result only inside an if. Record must be the type that belongs to id, because the
// cast is unchecked.
template <typename Record> Record* AddMaterialChunk3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* node = AddChildWithId3ds(id, parent);
  return node ? static_cast<Record*>(AllocChunkDataRecord3ds(node)) : nullptr;
}

// Both chunks get the same bytes, so the LIN_COLOR_24 that wins on reading gives the same colour
// as COLOR_24.
void AddColorChunks3ds(ChunkNode3ds* entry, uint32_t id, const ColorF3ds& color) {
  ChunkNode3ds* chunk = AddChildWithId3ds(id, entry);
  if (!chunk) return;
  Color24_3ds bytes{ByteOfFraction3ds(color.r), ByteOfFraction3ds(color.g), ByteOfFraction3ds(color.b)};
  if (auto* r = AddMaterialChunk3ds<Color24_3ds>(chunk, Chunk3ds::COLOR_24)) *r = bytes;
  if (auto* r = AddMaterialChunk3ds<Color24_3ds>(chunk, Chunk3ds::LIN_COLOR_24)) *r = bytes;
}

// Puts the number directly under parent, as the map chunks need it; AddPercentageChunk3ds first
// makes a chunk with its own id to hold it.
void AddPercentChunk3ds(ChunkNode3ds* parent, int16_t value) {
  if (auto* r = AddMaterialChunk3ds<Int16Record3ds>(parent, Chunk3ds::INT_PERCENTAGE)) r->value = value;
}

void AddPercentageChunk3ds(ChunkNode3ds* entry, uint32_t id, int16_t value) {
  ChunkNode3ds* chunk = AddChildWithId3ds(id, entry);
  if (chunk) AddPercentChunk3ds(chunk, value);
}

// Cuts the fraction: 0.375 becomes 37, whereas the rounding in StoreMapChunks3ds makes 38 of it.
int16_t TruncatedPercent3ds(float fraction) { return int16_t(int(fraction * 100.0f)); }

void AddFloatValue3ds(ChunkNode3ds* parent, uint32_t id, float value) {
  if (auto* r = AddMaterialChunk3ds<FloatRecord3ds>(parent, id)) r->value = value;
}

void AddColorBytes3ds(ChunkNode3ds* parent, uint32_t id, const ColorF3ds& color) {
  if (auto* r = AddMaterialChunk3ds<Color24_3ds>(parent, id))
    *r = {ByteOfFraction3ds(color.r), ByteOfFraction3ds(color.g), ByteOfFraction3ds(color.b)};
}

// Accepts every kind except kNoDatabase3ds, not just material libraries; MaterialSection3ds deals
// with the difference. It also ensures that db->top exists, which MaterialSection3ds reads without
// a test.
bool IsMaterialDatabase3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return false;
  }
  if (!db->top) {
    ReportError3ds(ERR_INVALID_DATABASE);
    return false;
  }
  if (DatabaseKind3ds(db) == kNoDatabase3ds) {
    ReportError3ds(ERR_WRONG_DATABASE);
    return false;
  }
  return true;
}

// The parent of MAT_ENTRY chunks: the top of a library, else MDATA (made
// when missing).
ChunkNode3ds* MaterialSection3ds(ChunkDatabase3ds* db) {
  if (DatabaseKind3ds(db) == kMaterialLibrary3ds) return db->top;
  ChunkNode3ds* mdata = nullptr;
  FindInSiblings3ds(db->top->child, Chunk3ds::MDATA, &mdata);
  // Creating MDATA changes the database even if the caller fails afterwards. Null means that it
  // could not be added.
  return mdata ? mdata : AddChildWithId3ds(Chunk3ds::MDATA, db->top);
}

// Null means that there is no name chunk or that its data did not load; a name chunk without text
// gives "". The pointer refers to the chunk's loaded data, so callers copy the text before they
// alter the tree.
const char* EntryName3ds(ChunkNode3ds* entry) {
  ChunkNode3ds* name = nullptr;
  FindInSiblings3ds(entry->child, Chunk3ds::MAT_NAME, &name);
  auto* r = name ? static_cast<StringRecord3ds*>(LoadChunkData3ds(name)) : nullptr;
  return r ? (r->text ? r->text : "") : nullptr;
}

void TransferMaterialEntry3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, ChunkNode3ds* entry) {
  if (!entry) return;
  const char* text = EntryName3ds(entry);
  if (!text) {
    // Keeps an error that loading the name has already reported instead of covering it with a
    // second one.
    if (!ErrorPending3ds()) ReportError3ds(ERR_INVALID_CHUNK);
    return;
  }
  char name[kMaterialNameSize3ds];
  CopyMaterialText3ds(name, text);
  (void)source;
  ChunkNode3ds* parent = MaterialSection3ds(destination);
  if (!parent) return;
  ChunkNode3ds* old = nullptr;
  FindMaterialByName3ds(destination, name, &old);
  // A material of the same name is replaced: its node is emptied, and the copy comes in as a node
  // of its own.
  if (old) ResetChunkNode3ds(old);
  ChunkNode3ds* copy = nullptr;
  // Copies the complete tree without going through a record, so chunks that MaterialRecord3ds has
  // no field for are carried along.
  CopyChunkTree3ds(entry, &copy);
  if (ErrorPending3ds()) {
    // The partial copy is not attached to any tree yet, so it has to be deleted here.
    DeleteChunkChain3ds(copy);
    return;
  }
  InsertChildByRank3ds(parent, copy);
  MarkMaterialsChanged3ds(destination);
}

bool CheckTransferDatabases3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source) {
  if (!destination || !source) {
    ReportError3ds(ERR_INVALID_ARG);
    return false;
  }
  return IsMaterialDatabase3ds(destination) && IsMaterialDatabase3ds(source);
}

}  // namespace

// Overwrites the map without freeing procData, so a map that owns data must have it freed first,
// as NewMaterialRecord3ds does.
void InitTextureMap3ds(TextureMap3ds* map) {
  if (!map) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *map = TextureMap3ds{};
  map->tiling = 1;
  // StoreMapChunks3ds omits a scale of 1 in both directions, so this default is what brings it
  // back on reading.
  map->uScale = map->vScale = 1.0f;
  map->tint2 = {1, 1, 1};
  map->redTint = {1, 0, 0};
  map->greenTint = {0, 1, 0};
  map->blueTint = {0, 0, 1};
}

// Makes a record or resets an existing one. *material must be null or point to a valid record: an
// uninitialised pointer would be taken for a record and its procData pointers freed.
void NewMaterialRecord3ds(MaterialRecord3ds** material) {
  if (!material) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*material) {
    *material = static_cast<MaterialRecord3ds*>(KFbxAllocateZeroed(1, sizeof(MaterialRecord3ds)));
    if (!*material) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  MaterialRecord3ds& m = **material;
  // Must come before the assignment below, which wipes the pointers. In a fresh record they are
  // null from the zeroed allocation.
  ForEachMap3ds(m, [](TextureMap3ds& map) { KFbxFree(map.procData); });
  m = MaterialRecord3ds{};
  m.wireSize = 1.0f;
  m.shading = 3;
  m.autoReflection.size = 100;
  m.autoReflection.nthFrame = 1;
  ForEachMap3ds(m, [](TextureMap3ds& map) { InitTextureMap3ds(&map); });
}

// Clears the caller's pointer as well, so a second call with the same variable does nothing.
void FreeMaterialRecord3ds(MaterialRecord3ds** material) {
  if (!material || !*material) return;
  ForEachMap3ds(**material, [](TextureMap3ds& map) { KFbxFree(map.procData); });
  KFbxFree(*material);
  *material = nullptr;
}

// Zero can mean an empty database or an error; ErrorPending3ds tells them apart.
uint32_t CountMaterials3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  RefreshMaterialIndex3ds(db);
  return db->materials ? db->materials->count : 0;
}

void ListMaterialNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  if (!db || !list) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  RefreshMaterialIndex3ds(db);
  uint32_t count = db->materials ? db->materials->count : 0;
  NewStringList3ds(list, count);
  // The names are duplicated, so the list does not depend on the index, which later changes may
  // rebuild. An error stops the loop and can leave later entries unfilled.
  for (uint32_t i = 0; i < count && !ErrorPending3ds(); ++i) {
    const char* name = db->materials->entries[i].name;
    (*list)->entries[i] = DuplicateString3ds(name ? name : "");
  }
}

// When no entry is found, *material stays as it was passed in: a null pointer remains null, and a
// reused record keeps its previous contents.
void GetMaterialByIndex3ds(ChunkDatabase3ds* db, uint32_t index, MaterialRecord3ds** material) {
  if (!material) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* entry = MaterialAtIndex3ds(db, index);
  if (entry && !ErrorPending3ds()) ReadMaterialFromEntry3ds(entry, material);
}

void GetMaterialByName3ds(ChunkDatabase3ds* db, const char* name, MaterialRecord3ds** material) {
  if (!material) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* entry = nullptr;
  FindMaterialByName3ds(db, name, &entry);
  if (entry && !ErrorPending3ds()) ReadMaterialFromEntry3ds(entry, material);
}

// Overwrites only the fields whose chunks are present, so the map should hold its defaults
// beforehand. Unknown children are skipped without an error, unlike in ReadMaterialFromEntry3ds.
void ReadMapChunk3ds(ChunkNode3ds* chunk, TextureMap3ds* map) {
  if (!chunk || !map) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  for (ChunkNode3ds* c = chunk->child; c && !ErrorPending3ds(); c = c->next) {
    void* data = nullptr;
    switch (c->id) {
      case Chunk3ds::INT_PERCENTAGE:
        if (auto* r = static_cast<Int16Record3ds*>(data = LoadChunkData3ds(c))) map->strength = r->value / 100.0f;
        break;
      case Chunk3ds::FLOAT_PERCENTAGE:
        if (auto* r = static_cast<FloatRecord3ds*>(data = LoadChunkData3ds(c))) map->strength = r->value;
        break;
      case Chunk3ds::MAT_MAPNAME:
        if (auto* r = static_cast<StringRecord3ds*>(data = LoadChunkData3ds(c)))
          CopyMaterialText3ds(map->name, r->text);
        break;
      case Chunk3ds::MAT_MAP_TEXBLUR:
      case Chunk3ds::MAT_MAP_USCALE:
      case Chunk3ds::MAT_MAP_VSCALE:
      case Chunk3ds::MAT_MAP_UOFFSET:
      case Chunk3ds::MAT_MAP_VOFFSET:
      case Chunk3ds::MAT_MAP_ANG:
        if (auto* r = static_cast<FloatRecord3ds*>(data = LoadChunkData3ds(c))) {
          // fields and ids run in parallel: position i of one belongs to position i of the other,
          // and the loop bound must match their length. The colour cases below work the same way.
          float* fields[] = {&map->blur, &map->uScale, &map->vScale, &map->uOffset, &map->vOffset, &map->rotation};
          const uint16_t ids[] = {Chunk3ds::MAT_MAP_TEXBLUR, Chunk3ds::MAT_MAP_USCALE,  Chunk3ds::MAT_MAP_VSCALE,
                                  Chunk3ds::MAT_MAP_UOFFSET, Chunk3ds::MAT_MAP_VOFFSET, Chunk3ds::MAT_MAP_ANG};
          for (size_t i = 0; i < 6; ++i)
            if (ids[i] == c->id) *fields[i] = r->value;
        }
        break;
      case Chunk3ds::MAT_MAP_COL1:
      case Chunk3ds::MAT_MAP_COL2:
      case Chunk3ds::MAT_MAP_RCOL:
      case Chunk3ds::MAT_MAP_GCOL:
      case Chunk3ds::MAT_MAP_BCOL:
        if (auto* r = static_cast<Color24_3ds*>(data = LoadChunkData3ds(c))) {
          ColorF3ds* fields[] = {&map->tint1, &map->tint2, &map->redTint, &map->greenTint, &map->blueTint};
          const uint16_t ids[] = {Chunk3ds::MAT_MAP_COL1, Chunk3ds::MAT_MAP_COL2, Chunk3ds::MAT_MAP_RCOL,
                                  Chunk3ds::MAT_MAP_GCOL, Chunk3ds::MAT_MAP_BCOL};
          for (size_t i = 0; i < 5; ++i)
            if (ids[i] == c->id) *fields[i] = ColorOfBytes3ds(*r);
        }
        break;
      case Chunk3ds::MAT_MAP_TILING:
        if (auto* r = static_cast<Int16Record3ds*>(data = LoadChunkData3ds(c))) {
          // Going through uint16_t keeps a negative value from being sign-extended into the upper
          // bits.
          uint32_t f = uint16_t(r->value);
          // Neither 0x01 nor 0x10 gives 1, 0x10 gives 2 with or without 0x01, and 0x01 alone gives
          // 3. For example 0xD1 has 0x10 and 0x01 set, so tiling is 2.
          map->tiling = (f & 0x11) == 0 ? 1 : (f & 0x10) ? 2 : 3;
          map->ignoreAlpha = (f & 0x100) ? 1 : 0;
          map->summedArea = (f & 0x20) ? 1 : 0;
          map->mirror = (f & 0x02) ? 1 : 0;
          map->negative = (f & 0x08) ? 1 : 0;
          // 0x80 is tested first because 0x40 has two meanings: with 0x80 it makes 3, alone it
          // makes 1. In 0xD1 both are set, so tint is 3. 0x200 counts only without 0x80.
          map->tint = (f & 0x80) ? ((f & 0x40) ? 3 : 2) : (f & 0x200) ? 4 : (f & 0x40) ? 1 : 0;
        }
        break;
      default: break;
    }
    // Shared release for the cases above; data stays null for skipped chunks and failed loads.
    if (data) ReleaseChunkData3ds(c);
  }
}

void ReadMaterialFromEntry3ds(ChunkNode3ds* entry, MaterialRecord3ds** material) {
  if (!entry || !material) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (entry->id != Chunk3ds::MAT_ENTRY) {
    ReportError3ds(ERR_INVALID_CHUNK);
    return;
  }
  // Resets a reused record too, so nothing from the material it held before shows through where
  // this entry lacks a chunk.
  NewMaterialRecord3ds(material);
  if (ErrorPending3ds()) return;
  MaterialRecord3ds& m = **material;
  for (ChunkNode3ds* c = entry->child; c && !ErrorPending3ds(); c = c->next) {
    uint32_t id = uint32_t(c->id);
    // Ids 0x8000 to 0x80FF, which include the XDATA section, and emptied nodes with id 0 are
    // passed over here; otherwise they would reach the default case and be reported as invalid.
    if ((id & 0xFF00u) == 0x8000u || id == 0) continue;
    switch (id) {
      case Chunk3ds::MAT_NAME:
        if (auto* r = static_cast<StringRecord3ds*>(LoadChunkData3ds(c))) CopyMaterialText3ds(m.name, r->text);
        ReleaseChunkData3ds(c);
        break;
      case Chunk3ds::MAT_AMBIENT: ReadMaterialColor3ds(c, m.ambient); break;
      case Chunk3ds::MAT_DIFFUSE:
      case Chunk3ds::MAT_SPECULAR:
        // Diffuse and specular must have a colour, while a missing ambient colour is tolerated.
        // The second test keeps an error from the load itself.
        if (!ReadMaterialColor3ds(c, id == Chunk3ds::MAT_DIFFUSE ? m.diffuse : m.specular) && !ErrorPending3ds())
          ReportError3ds(ERR_UNFOUND_CHUNK);
        break;
      case Chunk3ds::MAT_SHININESS: ReadPercentage3ds(c, m.shininess); break;
      case Chunk3ds::MAT_SHIN2PCT: ReadPercentage3ds(c, m.shinStrength); break;
      case Chunk3ds::MAT_TRANSPARENCY: ReadPercentage3ds(c, m.transparency); break;
      case Chunk3ds::MAT_XPFALL: ReadPercentage3ds(c, m.transFalloff); break;
      case Chunk3ds::MAT_REFBLUR: ReadPercentage3ds(c, m.reflectBlur); break;
      case Chunk3ds::MAT_SELF_ILPCT: ReadPercentage3ds(c, m.selfIllumPercent); break;
      // Accepted without being read, so that it does not end in the default case as an unknown
      // chunk.
      case Chunk3ds::MAT_SHIN3PCT: break;
      case Chunk3ds::MAT_SELF_ILLUM: m.selfIllum = 1; break;
      case Chunk3ds::MAT_TWO_SIDE: m.twoSided = 1; break;
      case Chunk3ds::MAT_ADDITIVE: m.additive = 1; break;
      case Chunk3ds::MAT_WIREABS: m.useWireAbs = 1; break;
      case Chunk3ds::MAT_FACEMAP: m.faceMap = 1; break;
      case Chunk3ds::MAT_PHONGSOFT: m.soften = 1; break;
      case Chunk3ds::MAT_USE_XPFALL: m.useFall = 1; break;
      case Chunk3ds::MAT_USE_REFBLUR: m.useBlur = 1; break;
      case Chunk3ds::MAT_WIRE: m.shading = 0; break;
      // Flips the sign of what MAT_XPFALL has set, so that chunk must come first. Stored as 25
      // followed by this chunk, a falloff reads back as 0.25 and then -0.25.
      case Chunk3ds::MAT_XPFALLIN: m.transFalloff = -m.transFalloff; break;
      case Chunk3ds::MAT_WIRESIZE:
        if (auto* r = static_cast<FloatRecord3ds*>(LoadChunkData3ds(c))) m.wireSize = r->value;
        ReleaseChunkData3ds(c);
        break;
      case Chunk3ds::MAT_SHADING:
        if (auto* r = static_cast<Int16Record3ds*>(LoadChunkData3ds(c))) m.shading = uint32_t(uint16_t(r->value));
        ReleaseChunkData3ds(c);
        break;
      case Chunk3ds::MAT_ACUBIC:
        if (auto* r = static_cast<AcubicRecord3ds*>(LoadChunkData3ds(c))) {
          // Both options include bit 0x01, so each test needs its two bits together. The value
          // 0x19 satisfies 0x09 and 0x11 and turns both options on.
          uint8_t flags = uint8_t(r->flags & 0xFF);
          m.autoReflection.use = 1;
          m.autoReflection.firstFrameOnly = (flags & 0x09) == 0x09;
          m.autoReflection.flatMirror = (flags & 0x11) == 0x11;
          m.autoReflection.size = r->mapSize;
          m.autoReflection.nthFrame = r->nthFrame;
        }
        ReleaseChunkData3ds(c);
        break;
      default:
        if (TextureMap3ds* map = MapOfChunk3ds(m, id, false)) {
          ReadMapChunk3ds(c, map);
          // Looked up after ReadMapChunk3ds so that MAT_BUMP_PERCENT overrides the strength taken
          // from the general percentage.
          if (id == Chunk3ds::MAT_BUMPMAP) {
            ChunkNode3ds* percent = nullptr;
            FindInSiblings3ds(c->child, Chunk3ds::MAT_BUMP_PERCENT, &percent);
            if (auto* r = percent ? static_cast<Int16Record3ds*>(LoadChunkData3ds(percent)) : nullptr)
              map->strength = r->value / 100.0f;
            ReleaseChunkData3ds(percent);
          }
        } else if (TextureMap3ds* owner = MapOfChunk3ds(m, id, true)) {
          auto* r = static_cast<ByteBlockRecord3ds*>(LoadChunkData3ds(c));
          if (r && r->count && r->bytes) {
            // The record needs its own copy because the chunk's data is released below.
            auto* copy = static_cast<uint8_t*>(KFbxAllocate(r->count));
            if (!copy) {
              ReportError3ds(ERR_NO_MEM);
              break;
            }
            std::memcpy(copy, r->bytes, r->count);
            // Frees the block from an earlier chunk with the same id, so a repeated SXP chunk does
            // not leak and the last one counts.
            KFbxFree(owner->procData);
            owner->procData = copy;
            owner->procDataSize = r->count;
          }
          ReleaseChunkData3ds(c);
        } else {
          // An unknown id is an error and ends the loop, leaving the record partly filled.
          ReportError3ds(ERR_INVALID_CHUNK);
        }
        break;
    }
  }
}

void StoreMapChunks3ds(ChunkNode3ds* chunk, const TextureMap3ds* map) {
  if (!chunk || !map) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The name decides whether a map exists at all: without one nothing is written, whatever the
  // other fields hold.
  if (map->name[0] == '\0') return;
  // Adding 0.5 before the cut rounds to the nearest percent: 0.375 gives 37.5 + 0.5 = 38.
  AddPercentChunk3ds(chunk, int16_t(int(map->strength * 100.0f + 0.5f)));
  if (auto* r = AddMaterialChunk3ds<StringRecord3ds>(chunk, Chunk3ds::MAT_MAPNAME)) {
    char name[kMapFileNameSize3ds];
    CopyMaterialText3ds(name, map->name);
    r->text = DuplicateString3ds(name);
  }
  // The reverse of the decoding in ReadMapChunk3ds. Tiling 2 together with tint 3 gives 0x11 |
  // 0xC0 = 0xD1, and tiling 1 sets no bit.
  uint16_t flags = map->tiling == 2 ? 0x11 : map->tiling == 3 ? 0x01 : 0;
  if (map->ignoreAlpha) flags |= 0x100;
  if (map->summedArea == 1) flags |= 0x20;
  if (map->mirror) flags |= 0x02;
  if (map->negative) flags |= 0x08;
  const uint16_t tintBits[] = {0, 0x40, 0x80, 0xC0, 0x200};
  // The test guards the array access; a tint above 4 is written as no tint.
  if (map->tint <= 4) flags |= tintBits[map->tint];
  if (auto* r = AddMaterialChunk3ds<Int16Record3ds>(chunk, Chunk3ds::MAT_MAP_TILING)) r->value = int16_t(flags);
  // Scales, and offsets below, go out in pairs as soon as one of the two differs from its default.
  if (map->uScale != 1.0f || map->vScale != 1.0f) {
    AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_USCALE, map->uScale);
    AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_VSCALE, map->vScale);
  }
  if (map->uOffset != 0.0f || map->vOffset != 0.0f) {
    AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_UOFFSET, map->uOffset);
    AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_VOFFSET, map->vOffset);
  }
  if (map->rotation != 0.0f) AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_ANG, map->rotation);
  if (map->blur != 0.0f) AddFloatValue3ds(chunk, Chunk3ds::MAT_MAP_TEXBLUR, map->blur);
  // Tint 1 has a flag bit but no colours; 2 and 3 use the colour pair, and 4 uses the three
  // channel colours.
  if (map->tint == 2 || map->tint == 3) {
    AddColorBytes3ds(chunk, Chunk3ds::MAT_MAP_COL1, map->tint1);
    AddColorBytes3ds(chunk, Chunk3ds::MAT_MAP_COL2, map->tint2);
  } else if (map->tint == 4) {
    AddColorBytes3ds(chunk, Chunk3ds::MAT_MAP_RCOL, map->redTint);
    AddColorBytes3ds(chunk, Chunk3ds::MAT_MAP_GCOL, map->greenTint);
    AddColorBytes3ds(chunk, Chunk3ds::MAT_MAP_BCOL, map->blueTint);
  }
}

void StoreMaterial3ds(ChunkDatabase3ds* db, const MaterialRecord3ds* material) {
  if (!db || !material) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!IsMaterialDatabase3ds(db)) return;
  ChunkNode3ds* parent = MaterialSection3ds(db);
  if (!parent) return;
  const MaterialRecord3ds& m = *material;
  char name[kMaterialNameSize3ds];
  // Cut before the lookup, so that a material with an overlong name finds the entry stored earlier
  // under its shortened form.
  CopyMaterialText3ds(name, m.name);
  ChunkNode3ds* entry = nullptr;
  FindMaterialByName3ds(db, name, &entry);
  if (ErrorPending3ds()) return;
  // Holds the replaced entry's XDATA section, which the record has no field for and which the
  // reset would lose. Until it is attached at the end, this function owns it, so every way out
  // must delete or attach it.
  ChunkNode3ds* extra = nullptr;
  bool replaced = entry != nullptr;
  if (entry) {
    ChunkNode3ds* section = nullptr;
    FindInSiblings3ds(entry->child, Chunk3ds::XDATA_SECTION, &section);
    if (section) CopyChunkTree3ds(section, &extra);
    ResetChunkNode3ds(entry);
    // The emptied node keeps its place in the tree but needs its id again.
    entry->id = Chunk3ds::MAT_ENTRY;
  } else {
    entry = AddChildWithId3ds(Chunk3ds::MAT_ENTRY, parent);
  }
  if (!entry || ErrorPending3ds()) {
    DeleteChunkChain3ds(extra);
    return;
  }
  if (auto* r = AddMaterialChunk3ds<StringRecord3ds>(entry, Chunk3ds::MAT_NAME)) r->text = DuplicateString3ds(name);
  // The index keeps its entry for a replaced material (same node, same name);
  // a new one is appended, so no store rescans the section.
  if (!replaced) IndexNewMaterial3ds(db, entry, name);
  AddColorChunks3ds(entry, Chunk3ds::MAT_AMBIENT, m.ambient);
  AddColorChunks3ds(entry, Chunk3ds::MAT_DIFFUSE, m.diffuse);
  AddColorChunks3ds(entry, Chunk3ds::MAT_SPECULAR, m.specular);
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_SHININESS, TruncatedPercent3ds(m.shininess));
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_SHIN2PCT, TruncatedPercent3ds(m.shinStrength));
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_TRANSPARENCY, TruncatedPercent3ds(m.transparency));
  // Rounded, unlike the other percentages here, and stored without its sign, which MAT_XPFALLIN
  // carries: -0.25 becomes 25 plus that chunk.
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_XPFALL, int16_t(std::lround(std::fabs(double(m.transFalloff) * 100.0))));
  if (m.transFalloff < 0.0f) AddChildWithId3ds(Chunk3ds::MAT_XPFALLIN, entry);
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_REFBLUR, TruncatedPercent3ds(m.reflectBlur));
  if (auto* r = AddMaterialChunk3ds<Int16Record3ds>(entry, Chunk3ds::MAT_SHADING)) r->value = int16_t(m.shading);
  AddPercentageChunk3ds(entry, Chunk3ds::MAT_SELF_ILPCT, TruncatedPercent3ds(m.selfIllumPercent));
  if (m.twoSided) AddChildWithId3ds(Chunk3ds::MAT_TWO_SIDE, entry);
  AddFloatValue3ds(entry, Chunk3ds::MAT_WIRESIZE, m.wireSize);
  // These chunks have no data; their presence alone means that the option is on, so an option that
  // is off must not add one.
  const std::pair<uint8_t, uint16_t> flags[] = {
      {m.useBlur, Chunk3ds::MAT_USE_REFBLUR},  {m.useFall, Chunk3ds::MAT_USE_XPFALL},
      {m.selfIllum, Chunk3ds::MAT_SELF_ILLUM}, {m.additive, Chunk3ds::MAT_ADDITIVE},
      {m.useWire, Chunk3ds::MAT_WIRE},         {m.useWireAbs, Chunk3ds::MAT_WIREABS},
      {m.faceMap, Chunk3ds::MAT_FACEMAP},      {m.soften, Chunk3ds::MAT_PHONGSOFT}};
  for (const auto& [set, id] : flags)
    if (set) AddChildWithId3ds(id, entry);
  for (const MapSlot3ds& slot : kMapSlots3ds) {
    // Leaves the loop with break, not return, so that the code at the end still takes care of
    // extra.
    if (ErrorPending3ds()) break;
    const TextureMap3ds& map = m.*slot.map;
    if (map.name[0] == '\0') continue;
    ChunkNode3ds* chunk = AddChildWithId3ds(slot.mapId, entry);
    if (!chunk) break;
    StoreMapChunks3ds(chunk, &map);
    // The bump map carries its strength a second time, and this value is the one that counts on
    // reading.
    if (slot.mapId == Chunk3ds::MAT_BUMPMAP)
      if (auto* r = AddMaterialChunk3ds<Int16Record3ds>(chunk, Chunk3ds::MAT_BUMP_PERCENT))
        r->value = TruncatedPercent3ds(map.strength);
    if (map.procDataSize && map.procData) {
      // Goes under the entry, beside the map chunk and not inside it, because
      // ReadMaterialFromEntry3ds looks for it among the entry's own children.
      if (auto* r = AddMaterialChunk3ds<ByteBlockRecord3ds>(entry, slot.sxpId)) {
        r->bytes = static_cast<uint8_t*>(KFbxAllocate(map.procDataSize));
        if (!r->bytes) {
          ReportError3ds(ERR_NO_MEM);
          break;
        }
        std::memcpy(r->bytes, map.procData, map.procDataSize);
        // Set only once the bytes are in place, so a failed allocation does not leave a count
        // without data.
        r->count = map.procDataSize;
      }
    }
  }
  // Automatic reflection needs this chunk for its strength even without a file name, a case in
  // which StoreMapChunks3ds would write nothing. Only strength and name are stored; the map's
  // other settings read back as defaults.
  if (!ErrorPending3ds() && (m.reflection.name[0] != '\0' || m.autoReflection.use)) {
    if (ChunkNode3ds* chunk = AddChildWithId3ds(Chunk3ds::MAT_REFLMAP, entry)) {
      AddPercentChunk3ds(chunk, TruncatedPercent3ds(m.reflection.strength));
      char map[kMapFileNameSize3ds];
      CopyMaterialText3ds(map, m.reflection.name);
      if (auto* r = AddMaterialChunk3ds<StringRecord3ds>(chunk, Chunk3ds::MAT_MAPNAME))
        r->text = DuplicateString3ds(map);
    }
  }
  if (!ErrorPending3ds() && m.reflectionMask.name[0] != '\0') {
    if (ChunkNode3ds* chunk = AddChildWithId3ds(Chunk3ds::MAT_REFLMASK, entry)) {
      StoreMapChunks3ds(chunk, &m.reflectionMask);
      const TextureMap3ds& map = m.reflectionMask;
      if (map.procDataSize && map.procData)
        if (auto* r = AddMaterialChunk3ds<ByteBlockRecord3ds>(entry, Chunk3ds::MAT_SXP_REFL_MASKDATA)) {
          r->bytes = static_cast<uint8_t*>(KFbxAllocate(map.procDataSize));
          if (r->bytes) {
            std::memcpy(r->bytes, map.procData, map.procDataSize);
            r->count = map.procDataSize;
          } else {
            ReportError3ds(ERR_NO_MEM);
          }
        }
    }
  }
  // The reader turns automatic reflection on when it meets this chunk, so it is written only when
  // use is set.
  if (!ErrorPending3ds() && m.autoReflection.use) {
    if (auto* r = AddMaterialChunk3ds<AcubicRecord3ds>(entry, Chunk3ds::MAT_ACUBIC)) {
      // The mirror bits are or-ed in: added, 0x01 + 0x11 would read back as
      // neither a flat mirror nor first frame only.
      int16_t bits = m.autoReflection.firstFrameOnly ? 0x09 : 0x01;
      // With both options on, 0x09 | 0x11 gives 0x19.
      if (m.autoReflection.flatMirror) bits = int16_t(bits | 0x11);
      *r = {0, 0, bits, m.autoReflection.size, m.autoReflection.nthFrame};
    }
  }
  if (extra) {
    // After an error the copy is dropped here; otherwise the entry takes it over and it must not
    // be deleted.
    if (ErrorPending3ds())
      DeleteChunkChain3ds(extra);
    else
      AppendChildNode3ds(entry, extra);
  }
}

void DeleteMaterialByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  ChunkNode3ds* entry = MaterialAtIndex3ds(db, index);
  if (!entry) return;
  // Empties the node instead of unlinking it, so the index has to be marked as changed. Positions
  // obtained before the call may no longer fit.
  ResetChunkNode3ds(entry);
  MarkMaterialsChanged3ds(db);
}

void DeleteMaterialByName3ds(ChunkDatabase3ds* db, const char* name) {
  ChunkNode3ds* entry = nullptr;
  FindMaterialByName3ds(db, name, &entry);
  // An unknown name leaves the database unchanged, and no error is raised at this point.
  if (!entry) return;
  ResetChunkNode3ds(entry);
  MarkMaterialsChanged3ds(db);
}

void TransferMaterialByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  if (!CheckTransferDatabases3ds(destination, source)) return;
  // The index counts the source's materials; in the destination the material may end up at another
  // position.
  ChunkNode3ds* entry = MaterialAtIndex3ds(source, index);
  if (!ErrorPending3ds()) TransferMaterialEntry3ds(destination, source, entry);
}

void TransferMaterialByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  if (!name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckTransferDatabases3ds(destination, source)) return;
  ChunkNode3ds* entry = nullptr;
  FindMaterialByName3ds(source, name, &entry);
  // A name not found in the source arrives as a null entry, for which TransferMaterialEntry3ds
  // does nothing.
  if (!ErrorPending3ds()) TransferMaterialEntry3ds(destination, source, entry);
}
