/*
 * Moves 3DS chunk contents between a file and heap records, driven by a table that maps a chunk id
 * to a record form and field layout. LoadChunkData3ds selects the read slot, sets gDecodeEnd3ds as
 * the limit and has DecodeRecord3ds fill a zeroed block. Storing, cloning and dropping look the
 * shape up again, so a node's id must not change while it holds data. The low-level readers and
 * writers use the currently selected file slot and report through a pending error, which callers
 * test between steps. SkipToSubchunks3ds relies on a second table that must agree with the
 * layouts.
 */
#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkDump3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

namespace {

// Record forms. Fixed layouts and element layouts are strings of field codes:
// 'b' byte, 'h' 16-bit, 'l' 32-bit, 'f' float, 'm' a 13-byte morph name slot;
// in memory each field sits at its natural alignment, as in the structs of
// the header.
enum class RecordForm3ds {
  // No record: allocation sets the data pointer to null, and loading and storing do nothing.
  None,
  // The body is kept byte for byte, sized from the node's length, so an id the table does not know
  // still survives a load and a store.
  Opaque,
  Fixed,
  String,
  // Shares StringRecord3ds with String, but is skipped by both load and store; it is still
  // allocated, cloned and freed.
  ParentName,
  View,
  ViewportData,
  KeyframerHeader,
  NodeHeader,
  BoxMap,
  // A 16-bit count followed by that many elements of the layout.
  Counted,
  // Has no count in the file; the number of elements comes from the chunk's length.
  SmoothGroup,
  MaterialGroup,
  // Raw bytes like Opaque, but held behind a pointer with their own count, so the record does not
  // depend on the node's length after loading.
  ByteBlock,
  Track,
  // A track whose keys are bare key headers, with no value array.
  HideTrack,
};

// The layout is null for forms whose fields are coded by hand or that have none. Fixed, View,
// ViewportData, Counted, SmoothGroup and Track all read it.
struct RecordShape3ds {
  RecordForm3ds form;
  const char* layout;
};

constexpr uint32_t kFileNameTextLimit3ds = 512;
constexpr uint32_t kViewportNameField3ds = 64;
// A 16-bit id and a 32-bit length. The stored length counts these six bytes, so a body is length -
// 6.
constexpr uint32_t kChunkHeadSize3ds = 6;

// The one place that decides how a chunk's own data looks. A new form also needs a case in
// RecordSize3ds, DecodeRecord3ds, EncodeRecord3ds, CloneRecord3ds and FreeRecordParts3ds. An id
// that can hold sub-chunks needs an entry in FixedHeadSize3ds as well, because that table takes
// unlisted ids for leaves.
RecordShape3ds RecordShapeOf3ds(uint32_t id) {
  using namespace Chunk3ds;
  using F = RecordForm3ds;
  switch (id) {
    case M3D_VERSION:
    case MESH_VERSION:
    case SHADOW_RANGE:
    case KFCURTIME:
    case VPDATA: return {F::Fixed, "l"};
    case INT_PERCENTAGE:
    case SHADOW_MAP_SIZE:
    case SHADOW_SAMPLES:
    case MAT_SHADING:
    case MAT_BUMP_PERCENT:
    case NODE_ID:
    case MAT_MAP_TILING: return {F::Fixed, "h"};
    case MESH_COLOR: return {F::Fixed, "b"};
    case FLOAT_PERCENTAGE:
    case MASTER_SCALE:
    case V_GRADIENT:
    case LO_SHADOW_BIAS:
    case HI_SHADOW_BIAS:
    case SHADOW_FILTER:
    case RAY_BIAS:
    case DL_SPOT_ROLL:
    case DL_SPOT_ASPECT:
    case DL_RAY_BIAS:
    case DL_INNER_RANGE:
    case DL_OUTER_RANGE:
    case DL_MULTIPLIER:
    case MAT_WIRESIZE:
    case MAT_MAP_TEXBLUR:
    case MAT_MAP_USCALE:
    case MAT_MAP_VSCALE:
    case MAT_MAP_UOFFSET:
    case MAT_MAP_VOFFSET:
    case MAT_MAP_ANG:
    case MORPH_SMOOTH: return {F::Fixed, "f"};
    case BIT_MAP:
    case VIEW_CAMERA:
    case NAMED_OBJECT:
    case PROC_NAME:
    case DL_SPOT_PROJECTOR:
    case DL_EXCLUDE:
    case XDATA_APPNAME:
    case XDATA_STRING:
    case MAT_NAME:
    case MAT_MAPNAME:
    case INSTANCE_NAME: return {F::String, nullptr};
    case PARENT_NAME: return {F::ParentName, nullptr};
    case COLOR_F:
    case LIN_COLOR_F:
    case O_CONSTS:
    case N_DIRECT_LIGHT:
    case PIVOT: return {F::Fixed, "fff"};
    case COLOR_24:
    case LIN_COLOR_24:
    case MAT_MAP_COL1:
    case MAT_MAP_COL2:
    case MAT_MAP_RCOL:
    case MAT_MAP_GCOL:
    case MAT_MAP_BCOL: return {F::Fixed, "bbb"};
    case FOG:
    case DISTANCE_CUE: return {F::Fixed, "ffff"};
    case LAYER_FOG: return {F::Fixed, "fffl"};
    case DL_SPOTLIGHT: return {F::Fixed, "fffff"};
    // Takes 10 bytes in the file but 12 in memory, where the struct is padded to a multiple of its
    // widest field.
    case DL_LOCAL_SHADOW2: return {F::Fixed, "ffh"};
    case N_CAMERA: return {F::Fixed, "ffffffff"};
    case CAM_RANGES: return {F::Fixed, "ff"};
    case MESH_MATRIX: return {F::Fixed, "ffffffffffff"};
    case MESH_TEXTURE_INFO: return {F::Fixed, "hfffffffffffffffffffff"};
    case VIEWPORT_LAYOUT: return {F::Fixed, "hhhhhhh"};
    case VIEWPORT_SIZE: return {F::Fixed, "hhhh"};
    case MAT_ACUBIC: return {F::Fixed, "bbhll"};
    case KFSEG: return {F::Fixed, "ll"};
    case BOUNDBOX: return {F::Fixed, "ffffff"};
    case VIEW_TOP:
    case VIEW_BOTTOM:
    case VIEW_LEFT:
    case VIEW_RIGHT:
    case VIEW_FRONT:
    case VIEW_BACK: return {F::View, "f"};
    case VIEW_USER: return {F::View, "ffff"};
    case VIEWPORT_DATA:
    // The seven 16-bit fields end at offset 14, so in memory the first float sits at 16: 38 file
    // bytes become 40. The name field behind them is handled apart from the layout.
    case VIEWPORT_DATA_3: return {F::ViewportData, "hhhhhhhffffff"};
    case KFHDR: return {F::KeyframerHeader, nullptr};
    case NODE_HDR: return {F::NodeHeader, nullptr};
    case MSH_BOXMAP: return {F::BoxMap, nullptr};
    case POINT_ARRAY: return {F::Counted, "fff"};
    case POINT_FLAG_ARRAY: return {F::Counted, "h"};
    case FACE_ARRAY: return {F::Counted, "hhhh"};
    case TEX_VERTS: return {F::Counted, "ff"};
    case SMOOTH_GROUP: return {F::SmoothGroup, "l"};
    case MSH_MAT_GROUP: return {F::MaterialGroup, nullptr};
    case PROC_DATA:
    case XDATA_ENTRY:
    case MAT_SXP_TEXT_DATA:
    case MAT_SXP_TEXT2_DATA:
    case MAT_SXP_OPAC_DATA:
    case MAT_SXP_BUMP_DATA:
    case MAT_SXP_SPEC_DATA:
    case MAT_SXP_SHIN_DATA:
    case MAT_SXP_SELFI_DATA:
    case MAT_SXP_TEXT_MASKDATA:
    case MAT_SXP_TEXT2_MASKDATA:
    case MAT_SXP_OPAC_MASKDATA:
    case MAT_SXP_BUMP_MASKDATA:
    case MAT_SXP_SPEC_MASKDATA:
    case MAT_SXP_SHIN_MASKDATA:
    case MAT_SXP_SELFI_MASKDATA:
    // XDATA_ENTRY is loaded as bytes although its body is a run of sub-chunks; EncodeRecord3ds
    // leaves these bytes out for that reason.
    case MAT_SXP_REFL_MASKDATA: return {F::ByteBlock, nullptr};
    case POS_TRACK_TAG:
    case SCL_TRACK_TAG:
    case COL_TRACK_TAG: return {F::Track, "fff"};
    case ROT_TRACK_TAG: return {F::Track, "ffff"};
    case FOV_TRACK_TAG:
    case ROLL_TRACK_TAG:
    case HOT_TRACK_TAG:
    case FALL_TRACK_TAG: return {F::Track, "f"};
    case MORPH_TRACK_TAG: return {F::Track, "m"};
    case HIDE_TRACK_TAG: return {F::HideTrack, nullptr};
    // Containers and flags: no own record. SMAGIC, LMAGIC and MATMAGIC are
    // kept only as their sub-chunks, so nothing is written twice.
    case USE_BIT_MAP:
    case USE_SOLID_BGND:
    case USE_V_GRADIENT:
    case SOLID_BGND:
    case AMBIENT_LIGHT:
    case USE_FOG:
    case FOG_BGND:
    case USE_DISTANCE_CUE:
    case USE_LAYER_FOG:
    case DCUE_BGND:
    case DEFAULT_VIEW:
    case MDATA:
    case MLIBMAGIC:
    case MATMAGIC:
    case M3DMAGIC:
    case CMAGIC:
    case SMAGIC:
    case LMAGIC:
    case OBJ_HIDDEN:
    case OBJ_VIS_LOFTER:
    case OBJ_DOESNT_CAST:
    case OBJ_MATTE:
    case OBJ_FAST:
    case OBJ_PROCEDURAL:
    case OBJ_FROZEN:
    case OBJ_DONT_RCVSHADOW:
    case N_TRI_OBJECT:
    case DL_OFF:
    case DL_ATTENUATE:
    case DL_RAYSHAD:
    case DL_SHADOWED:
    case DL_LOCAL_SHADOW:
    case DL_SEE_CONE:
    case DL_SPOT_RECTANGULAR:
    case DL_SPOT_OVERSHOOT:
    case CAM_SEE_CONE:
    case XDATA_SECTION:
    case MAT_AMBIENT:
    case MAT_DIFFUSE:
    case MAT_SPECULAR:
    case MAT_SHININESS:
    case MAT_SHIN2PCT:
    case MAT_SHIN3PCT:
    case MAT_TRANSPARENCY:
    case MAT_XPFALL:
    case MAT_REFBLUR:
    case MAT_SELF_ILPCT:
    case MAT_SELF_ILLUM:
    case MAT_TWO_SIDE:
    case MAT_DECAL:
    case MAT_ADDITIVE:
    case MAT_WIRE:
    case MAT_SUPERSMP:
    case MAT_FACEMAP:
    case MAT_XPFALLIN:
    case MAT_PHONGSOFT:
    case MAT_WIREABS:
    case MAT_USE_XPFALL:
    case MAT_USE_REFBLUR:
    case MAT_TEXMAP:
    case MAT_SPECMAP:
    case MAT_OPACMAP:
    case MAT_REFLMAP:
    case MAT_BUMPMAP:
    case MAT_TEX2MAP:
    case MAT_SHINMAP:
    case MAT_SELFIMAP:
    case MAT_TEXMASK:
    case MAT_TEX2MASK:
    case MAT_OPACMASK:
    case MAT_BUMPMASK:
    case MAT_SHINMASK:
    case MAT_SPECMASK:
    case MAT_SELFIMASK:
    case MAT_REFLMASK:
    case MAT_ENTRY:
    case KFDATA:
    case AMBIENT_NODE_TAG:
    case OBJECT_NODE_TAG:
    case CAMERA_NODE_TAG:
    case TARGET_NODE_TAG:
    case LIGHT_NODE_TAG:
    case L_TARGET_NODE_TAG:
    case SPOTLIGHT_NODE_TAG: return {F::None, nullptr};
    // Every other id, XDATA_GROUP included (its body is kept and written back).
    default: return {F::Opaque, nullptr};
  }
}

// The default covers 'l' and 'f', and would also give 4 for a code that does not exist, so a
// mistyped layout is not noticed here.
size_t FieldSize3ds(char code) {
  switch (code) {
    case 'b': return 1;
    case 'h': return 2;
    case 'm': return kMorphNameSlot3ds;
    default: return 4;
  }
}

// A morph name slot is a character array and needs no alignment; the other fields align to their
// own size.
size_t FieldAlignment3ds(char code) { return code == 'm' ? 1 : FieldSize3ds(code); }

// Rounds up by integer division: offset 14 with alignment 4 gives 17 / 4 * 4 = 16, and an offset
// already aligned stays put.
size_t AlignUp3ds(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

// In-memory size of a layout (padded to its widest field).
size_t LayoutRecordSize3ds(const char* layout) {
  size_t offset = 0, widest = 1;
  for (const char* c = layout; *c; ++c) {
    // Must step exactly as DecodeLayout3ds and EncodeLayout3ds do, or the blocks allocated from
    // this size would not match the fields written into them.
    offset = AlignUp3ds(offset, FieldAlignment3ds(*c)) + FieldSize3ds(*c);
    widest = std::max(widest, FieldAlignment3ds(*c));
  }
  // Padding the end keeps element i of an array at i * size with every field aligned, as the
  // compiler lays out an array of the struct.
  return AlignUp3ds(offset, widest);
}

// Least number of file bytes of a layout ('m' takes at least its terminator).
size_t LayoutFileSize3ds(const char* layout) {
  size_t size = 0;
  // No alignment here, since fields follow each other without gaps in the file: "ffh" gives 10.
  for (const char* c = layout; *c; ++c)
    size += *c == 'm' ? 1 : FieldSize3ds(*c);
  return size;
}

// An element layout of 16- and 32-bit fields only lies in memory exactly as
// in the file on a little-endian host; whole arrays of it move as one block.
bool PackedLayout3ds(const char* layout) {
  if (std::endian::native != std::endian::little) return false;
  for (const char* c = layout; *c; ++c)
    if (*c != 'h' && *c != 'l' && *c != 'f') return false;
  // Equal sizes mean there is no padding. "hhhh" is 8 both ways and passes; "hf" would be 8 in
  // memory against 6 in the file and must go field by field.
  return LayoutRecordSize3ds(layout) == LayoutFileSize3ds(layout);
}

// End of the chunk whose record is being decoded (its end or the file's,
// whichever comes first).
uint32_t gDecodeEnd3ds = 0;

uint32_t DecodeRemaining3ds() {
  uint32_t at = CurrentFilePosition3ds();
  // The comparison keeps the unsigned subtraction from wrapping to a huge number once a read has
  // gone past the end.
  return gDecodeEnd3ds > at ? gDecodeEnd3ds - at : 0;
}

// count elements of size bytes must fit what is left of the chunk.
bool FitsChunk3ds(uint64_t count, uint64_t size) {
  // Called before an array is allocated, so a count too large for the chunk costs no memory. The
  // 64-bit parameters keep the product from wrapping: 0xFFFFFFFF keys of 18 bytes still compare
  // correctly.
  if (count * size <= DecodeRemaining3ds()) return true;
  ReportError3ds(ERR_INVALID_CHUNK);
  return false;
}

// Walks the layout once, reading packed fields from the file and placing each at its aligned
// offset. It stops at the first error; fields not reached keep what the record held before, which
// is zero in a freshly allocated one.
void DecodeLayout3ds(const char* layout, void* record) {
  auto* base = static_cast<uint8_t*>(record);
  size_t offset = 0;
  for (const char* c = layout; *c && !ErrorPending3ds(); ++c) {
    offset = AlignUp3ds(offset, FieldAlignment3ds(*c));
    uint8_t* field = base + offset;
    switch (*c) {
      case 'b': *field = GetByte3ds(); break;
      case 'h': {
        uint16_t v = GetWord3ds();
        // The value goes in through memcpy because the record is addressed as raw bytes, which
        // avoids assuming a type for the field.
        std::memcpy(field, &v, 2);
        break;
      }
      case 'l': {
        uint32_t v = GetDword3ds();
        std::memcpy(field, &v, 4);
        break;
      }
      case 'f': {
        float v = GetReal3ds();
        std::memcpy(field, &v, 4);
        break;
      }
      case 'm': {
        // A morph name has variable length in the file but a fixed slot in memory. The read is
        // limited by both the slot and the chunk, so a missing terminator cannot pull in bytes of
        // the next chunk.
        uint32_t size = uint32_t(std::min<size_t>(kMorphNameSlot3ds, DecodeRemaining3ds()));
        if (size == 0)
          ReportError3ds(ERR_READING_FILE);
        else
          GetText3ds(reinterpret_cast<char*>(field), size);
        break;
      }
    }
    offset += FieldSize3ds(*c);
  }
}

// The mirror of DecodeLayout3ds: the same offsets, with the padding left out of the file. Any
// change to field codes has to be made in both.
void EncodeLayout3ds(const char* layout, const void* record) {
  const auto* base = static_cast<const uint8_t*>(record);
  size_t offset = 0;
  for (const char* c = layout; *c && !ErrorPending3ds(); ++c) {
    offset = AlignUp3ds(offset, FieldAlignment3ds(*c));
    const uint8_t* field = base + offset;
    switch (*c) {
      case 'b': PutByte3ds(*field); break;
      case 'h': {
        uint16_t v;
        std::memcpy(&v, field, 2);
        PutWord3ds(v);
        break;
      }
      case 'l': {
        uint32_t v;
        std::memcpy(&v, field, 4);
        PutDword3ds(v);
        break;
      }
      case 'f': {
        float v;
        std::memcpy(&v, field, 4);
        PutReal3ds(v);
        break;
      }
      case 'm': {
        // The extra zero byte ends the text even when all 13 bytes of the slot are in use.
        // PutText3ds then writes just the text and its terminator, not the whole slot.
        char name[kMorphNameSlot3ds + 1] = {};
        std::memcpy(name, field, kMorphNameSlot3ds);
        PutText3ds(name);
        break;
      }
    }
    offset += FieldSize3ds(*c);
  }
}

// A string that ends inside the next available bytes, whatever its length
// (a chunk's string is no longer than its chunk); out stays null when it
// does not end.
void ReadChunkText3ds(char** out, uint32_t available) {
  std::string text;
  for (uint32_t i = 0; i < available; ++i) {
    const uint8_t byte = GetByte3ds();
    if (ErrorPending3ds()) return;
    if (byte == 0) {
      // The copy is handed to the caller, here the record being filled, and FreeRecordParts3ds
      // releases it later.
      if (out) *out = DuplicateString3ds(text.c_str());
      return;
    }
    text += char(byte);
  }
  // Reached when no zero byte turned up within the limit, which includes a limit of 0.
  ReportError3ds(ERR_READING_FILE);
}

// A string that ends inside the chunk.
void DecodeText3ds(char** out) {
  uint32_t remaining = DecodeRemaining3ds();
  if (remaining == 0) {
    ReportError3ds(ERR_READING_FILE);
    return;
  }
  ReadChunkText3ds(out, remaining);
}

// Fixed part size of a record of the form (opaque records: the body).
size_t RecordSize3ds(const RecordShape3ds& shape, const ChunkNode3ds* node) {
  switch (shape.form) {
    case RecordForm3ds::Fixed: return LayoutRecordSize3ds(shape.layout);
    case RecordForm3ds::String:
    case RecordForm3ds::ParentName: return sizeof(StringRecord3ds);
    case RecordForm3ds::View: return sizeof(ViewRecord3ds);
    case RecordForm3ds::ViewportData: return sizeof(ViewportDataRecord3ds);
    case RecordForm3ds::KeyframerHeader: return sizeof(KeyframerHeaderRecord3ds);
    case RecordForm3ds::NodeHeader: return sizeof(NodeHeaderRecord3ds);
    case RecordForm3ds::BoxMap: return sizeof(BoxMapRecord3ds);
    case RecordForm3ds::Counted:
    // The element type changes just what the pointer points to, so one instantiation gives the
    // size for every counted record.
    case RecordForm3ds::SmoothGroup: return sizeof(CountedRecord3ds<void>);
    case RecordForm3ds::MaterialGroup: return sizeof(MaterialGroupRecord3ds);
    case RecordForm3ds::ByteBlock: return sizeof(ByteBlockRecord3ds);
    case RecordForm3ds::Track:
    case RecordForm3ds::HideTrack: return sizeof(TrackRecord3ds);
    // The subtraction is guarded because the length comes from the file; a length of 6 or less
    // means an empty body.
    case RecordForm3ds::Opaque: return node->length > kChunkHeadSize3ds ? node->length - kChunkHeadSize3ds : 0;
    case RecordForm3ds::None: return 0;
  }
  return 0;
}

size_t TrackValueSize3ds(const RecordShape3ds& shape) {
  // Zero tells the track code that there is no value array, as for HideTrack.
  return shape.form == RecordForm3ds::Track ? LayoutRecordSize3ds(shape.layout) : 0;
}

// An array of count elements in a zeroed kit block; null (ERR_NO_MEM) when
// memory is short, null without error for count 0.
void* NewArray3ds(uint64_t count, size_t size) {
  if (count == 0) return nullptr;
  void* block = KFbxAllocateZeroed(size_t(count), size);
  if (!block) ReportError3ds(ERR_NO_MEM);
  return block;
}

void* CopyBlock3ds(const void* from, size_t size) {
  // An empty block is copied as null without an error, so a null result means failure just when an
  // error is pending.
  if (!from || size == 0) return nullptr;
  void* block = KFbxAllocate(size);
  if (!block) {
    ReportError3ds(ERR_NO_MEM);
    return nullptr;
  }
  std::memcpy(block, from, size);
  return block;
}

char* CopyText3ds(const char* text) {
  if (!text) return nullptr;
  return DuplicateString3ds(text);
}

// Fills a zeroed record of the given shape from the current file position, which must be right
// behind the chunk head. Counts are stored after their arrays exist. When an error stops the work,
// the parts read so far stay attached to the record, where DropChunkData3ds can find and free
// them.
void DecodeRecord3ds(const RecordShape3ds& shape, ChunkNode3ds* node, void* record) {
  using F = RecordForm3ds;
  switch (shape.form) {
    case F::Fixed: DecodeLayout3ds(shape.layout, record); break;
    case F::String: DecodeText3ds(&static_cast<StringRecord3ds*>(record)->text); break;
    case F::View: {
      auto* view = static_cast<ViewRecord3ds*>(record);
      DecodeLayout3ds(shape.layout, view->values);
      if (!ErrorPending3ds()) GetVector3ds(view->target);
      break;
    }
    case F::ViewportData: {
      auto* data = static_cast<ViewportDataRecord3ds*>(record);
      DecodeLayout3ds(shape.layout, data);
      if (ErrorPending3ds()) break;
      // The name is a fixed field of 64 bytes, so all of it must be inside the chunk before any is
      // read.
      if (DecodeRemaining3ds() < kViewportNameField3ds) {
        ReportError3ds(ERR_READING_FILE);
        break;
      }
      // The limit leaves out the terminator: 63 characters plus one make the full 64 bytes, and
      // the file position ends behind the whole field.
      GetTextFieldCopy3ds(&data->name, kViewportNameField3ds - 1);
      break;
    }
    case F::KeyframerHeader: {
      auto* header = static_cast<KeyframerHeaderRecord3ds*>(record);
      header->revision = int16_t(GetWord3ds());
      if (!ErrorPending3ds()) DecodeText3ds(&header->fileName);
      if (!ErrorPending3ds()) header->animationLength = int32_t(GetDword3ds());
      break;
    }
    case F::NodeHeader: {
      auto* header = static_cast<NodeHeaderRecord3ds*>(record);
      DecodeText3ds(&header->name);
      if (!ErrorPending3ds()) header->flags1 = GetWord3ds();
      if (!ErrorPending3ds()) header->flags2 = GetWord3ds();
      // The file word is reinterpreted as signed, so 0xFFFF becomes -1.
      if (!ErrorPending3ds()) header->parent = int16_t(GetWord3ds());
      break;
    }
    case F::BoxMap: {
      auto* box = static_cast<BoxMapRecord3ds*>(record);
      for (char*& name : box->names) {
        // Names not reached after an error stay null from the zeroed allocation.
        if (ErrorPending3ds()) break;
        DecodeText3ds(&name);
      }
      break;
    }
    case F::Counted: {
      auto* counted = static_cast<CountedRecord3ds<uint8_t>*>(record);
      uint16_t count = GetWord3ds();
      size_t size = LayoutRecordSize3ds(shape.layout);
      // The check uses the packed file size, while the allocation below uses the padded memory
      // size.
      if (ErrorPending3ds() || !FitsChunk3ds(count, LayoutFileSize3ds(shape.layout))) break;
      counted->items = static_cast<uint8_t*>(NewArray3ds(count, size));
      if (ErrorPending3ds()) break;
      // Set after the allocation, so a failed one leaves a count of 0 beside the null pointer. A
      // count of 0 from the file also leaves items null, without an error.
      counted->count = count;
      if (PackedLayout3ds(shape.layout)) {
        // The count has 16 bits and the largest element is 12 bytes, so the product stays below
        // 800000 and the cast loses nothing.
        GetBytes3ds(uint32_t(count * size), counted->items);
        break;
      }
      // Taken on hosts that are not little-endian, where each value has to be assembled from its
      // bytes.
      for (uint32_t i = 0; i < count && !ErrorPending3ds(); ++i)
        DecodeLayout3ds(shape.layout, counted->items + i * size);
      break;
    }
    case F::SmoothGroup: {
      auto* groups = static_cast<CountedRecord3ds<uint32_t>*>(record);
      // A chunk length of 46 means (46 - 6) / 4 = 10 groups; up to three stray bytes at the end
      // are ignored.
      uint32_t count = node->length > kChunkHeadSize3ds ? (node->length - kChunkHeadSize3ds) / 4 : 0;
      // The record keeps its count in 16 bits, so a larger one is refused instead of being cut
      // down by the cast below.
      if (count > 0xFFFF) {
        ReportError3ds(ERR_INVALID_CHUNK);
        break;
      }
      if (!FitsChunk3ds(count, 4)) break;
      groups->items = static_cast<uint32_t*>(NewArray3ds(count, 4));
      if (ErrorPending3ds()) break;
      groups->count = uint16_t(count);
      if (PackedLayout3ds("l")) {
        GetBytes3ds(count * 4, groups->items);
        break;
      }
      for (uint32_t i = 0; i < count && !ErrorPending3ds(); ++i)
        groups->items[i] = GetDword3ds();
      break;
    }
    case F::MaterialGroup: {
      auto* group = static_cast<MaterialGroupRecord3ds*>(record);
      DecodeText3ds(&group->name);
      if (ErrorPending3ds()) break;
      uint16_t count = GetWord3ds();
      if (ErrorPending3ds() || !FitsChunk3ds(count, 2)) break;
      group->faces = static_cast<uint16_t*>(NewArray3ds(count, 2));
      if (ErrorPending3ds()) break;
      group->count = count;
      if (PackedLayout3ds("h")) {
        GetBytes3ds(uint32_t(count) * 2, group->faces);
        break;
      }
      for (uint32_t i = 0; i < count && !ErrorPending3ds(); ++i)
        group->faces[i] = GetWord3ds();
      break;
    }
    case F::ByteBlock: {
      auto* block = static_cast<ByteBlockRecord3ds*>(record);
      uint32_t count = node->length > kChunkHeadSize3ds ? node->length - kChunkHeadSize3ds : 0;
      // The node's length may promise more than the file still holds; this check works against the
      // nearer of the two ends.
      if (!FitsChunk3ds(count, 1)) break;
      block->bytes = static_cast<uint8_t*>(NewArray3ds(count, 1));
      if (ErrorPending3ds()) break;
      block->count = count;
      GetBytes3ds(count, block->bytes);
      break;
    }
    case F::Track:
    case F::HideTrack: {
      auto* track = static_cast<TrackRecord3ds*>(record);
      GetTrackHead3ds(track->header);
      if (ErrorPending3ds()) break;
      // The count is taken out of the header and put back once the arrays exist, so an error in
      // between leaves a track of 0 keys that other code can walk.
      uint32_t keys = track->header.keyCount;
      size_t valueSize = TrackValueSize3ds(shape);
      // A key takes at least a 32-bit frame and 16-bit flags, then its value. A position key needs
      // 6 + 12 = 18 bytes; optional spline floats come on top, so this is a lower bound.
      uint64_t least = 6 + (shape.layout ? LayoutFileSize3ds(shape.layout) : 0);
      track->header.keyCount = 0;
      if (!FitsChunk3ds(keys, least)) break;
      track->keys = static_cast<KeyHeader3ds*>(NewArray3ds(keys, sizeof(KeyHeader3ds)));
      if (ErrorPending3ds()) break;
      if (valueSize) {
        track->values = NewArray3ds(keys, valueSize);
        if (ErrorPending3ds()) break;
      }
      track->header.keyCount = keys;
      for (uint32_t i = 0; i < keys && !ErrorPending3ds(); ++i) {
        GetKeyHead3ds(track->keys[i]);
        // Each value follows its own key head in the file, although keys and values live in two
        // separate arrays in memory.
        if (valueSize && !ErrorPending3ds())
          DecodeLayout3ds(shape.layout, static_cast<uint8_t*>(track->values) + i * valueSize);
      }
      break;
    }
    // The record was allocated with this same size, so the read fills it exactly.
    case F::Opaque: GetBytes3ds(uint32_t(RecordSize3ds(shape, node)), record); break;
    case F::None:
    case F::ParentName: break;
  }
}

// Writes what DecodeRecord3ds reads, in the same order, to the current file slot. The chunk head
// is not written here.
void EncodeRecord3ds(const RecordShape3ds& shape, const ChunkNode3ds* node, const void* record) {
  using F = RecordForm3ds;
  switch (shape.form) {
    case F::Fixed: EncodeLayout3ds(shape.layout, record); break;
    case F::String: PutText3ds(static_cast<const StringRecord3ds*>(record)->text); break;
    case F::View: {
      const auto* view = static_cast<const ViewRecord3ds*>(record);
      EncodeLayout3ds(shape.layout, view->values);
      if (!ErrorPending3ds()) PutVector3ds(view->target);
      break;
    }
    case F::ViewportData: {
      const auto* data = static_cast<const ViewportDataRecord3ds*>(record);
      EncodeLayout3ds(shape.layout, data);
      // Written as a full 64-byte field, padded with zeros, so the reader finds the fixed width it
      // expects.
      if (!ErrorPending3ds()) PutTextField3ds(data->name, kViewportNameField3ds);
      break;
    }
    case F::KeyframerHeader: {
      const auto* header = static_cast<const KeyframerHeaderRecord3ds*>(record);
      PutWord3ds(uint16_t(header->revision));
      if (!ErrorPending3ds()) PutText3ds(header->fileName);
      if (!ErrorPending3ds()) PutDword3ds(uint32_t(header->animationLength));
      break;
    }
    case F::NodeHeader: {
      const auto* header = static_cast<const NodeHeaderRecord3ds*>(record);
      PutText3ds(header->name);
      if (!ErrorPending3ds()) PutWord3ds(header->flags1);
      if (!ErrorPending3ds()) PutWord3ds(header->flags2);
      if (!ErrorPending3ds()) PutWord3ds(uint16_t(header->parent));
      break;
    }
    case F::BoxMap:
      for (const char* name : static_cast<const BoxMapRecord3ds*>(record)->names) {
        if (ErrorPending3ds()) break;
        PutText3ds(name);
      }
      break;
    case F::Counted: {
      const auto* counted = static_cast<const CountedRecord3ds<uint8_t>*>(record);
      size_t size = LayoutRecordSize3ds(shape.layout);
      PutWord3ds(counted->count);
      if (counted->items && PackedLayout3ds(shape.layout)) {
        if (!ErrorPending3ds()) PutBytes3ds(uint32_t(counted->count * size), counted->items);
        break;
      }
      for (uint32_t i = 0; counted->items && i < counted->count && !ErrorPending3ds(); ++i)
        EncodeLayout3ds(shape.layout, counted->items + i * size);
      break;
    }
    // No count is written, since the reader works it out from the chunk's length.
    case F::SmoothGroup: {
      const auto* groups = static_cast<const CountedRecord3ds<uint32_t>*>(record);
      if (groups->items && PackedLayout3ds("l")) {
        PutBytes3ds(uint32_t(groups->count) * 4, groups->items);
        break;
      }
      for (uint32_t i = 0; groups->items && i < groups->count && !ErrorPending3ds(); ++i)
        PutDword3ds(groups->items[i]);
      break;
    }
    case F::MaterialGroup: {
      const auto* group = static_cast<const MaterialGroupRecord3ds*>(record);
      PutText3ds(group->name);
      if (!ErrorPending3ds()) PutWord3ds(group->count);
      if (group->faces && PackedLayout3ds("h")) {
        if (!ErrorPending3ds()) PutBytes3ds(uint32_t(group->count) * 2, group->faces);
        break;
      }
      for (uint32_t i = 0; group->faces && i < group->count && !ErrorPending3ds(); ++i)
        PutWord3ds(group->faces[i]);
      break;
    }
    case F::ByteBlock: {
      // XDATA_ENTRY's contents are its sub-chunks, written after it.
      if (node->id == Chunk3ds::XDATA_ENTRY) break;
      const auto* block = static_cast<const ByteBlockRecord3ds*>(record);
      if (block->bytes) PutBytes3ds(block->count, block->bytes);
      break;
    }
    case F::Track:
    case F::HideTrack: {
      const auto* track = static_cast<const TrackRecord3ds*>(record);
      size_t valueSize = TrackValueSize3ds(shape);
      PutTrackHead3ds(track->header);
      // Null keys end the loop at once, which lets a track without arrays be written as a bare
      // header.
      for (uint32_t i = 0; track->keys && i < track->header.keyCount && !ErrorPending3ds(); ++i) {
        PutKeyHead3ds(track->keys[i]);
        if (valueSize && track->values && !ErrorPending3ds())
          EncodeLayout3ds(shape.layout, static_cast<const uint8_t*>(track->values) + i * valueSize);
      }
      break;
    }
    // The size comes from node->length again, so that length must not grow beyond the one the
    // block was allocated for.
    case F::Opaque: PutBytes3ds(uint32_t(RecordSize3ds(shape, node)), record); break;
    case F::None:
    case F::ParentName: break;
  }
}

// Expects copy to be a byte copy of the source record, whose pointers still lead to the source's
// strings and arrays. Each is replaced by a duplicate, or the two nodes would free the same
// blocks.
void CloneRecord3ds(const RecordShape3ds& shape, const ChunkNode3ds* from, void* copy) {
  using F = RecordForm3ds;
  switch (shape.form) {
    case F::String:
    case F::ParentName: {
      auto* text = &static_cast<StringRecord3ds*>(copy)->text;
      *text = CopyText3ds(*text);
      break;
    }
    case F::ViewportData: {
      auto* data = static_cast<ViewportDataRecord3ds*>(copy);
      data->name = CopyText3ds(data->name);
      break;
    }
    case F::KeyframerHeader: {
      auto* header = static_cast<KeyframerHeaderRecord3ds*>(copy);
      header->fileName = CopyText3ds(header->fileName);
      break;
    }
    case F::NodeHeader: {
      auto* header = static_cast<NodeHeaderRecord3ds*>(copy);
      header->name = CopyText3ds(header->name);
      break;
    }
    case F::BoxMap:
      for (char*& name : static_cast<BoxMapRecord3ds*>(copy)->names)
        name = CopyText3ds(name);
      break;
    case F::Counted:
    case F::SmoothGroup: {
      auto* counted = static_cast<CountedRecord3ds<void>*>(copy);
      size_t size = LayoutRecordSize3ds(shape.layout);
      // The size is the count times the in-memory element size; the copy keeps the count that came
      // over with the byte copy.
      counted->items = CopyBlock3ds(counted->items, counted->count * size);
      break;
    }
    case F::MaterialGroup: {
      auto* group = static_cast<MaterialGroupRecord3ds*>(copy);
      group->name = CopyText3ds(group->name);
      group->faces = static_cast<uint16_t*>(CopyBlock3ds(group->faces, group->count * sizeof(uint16_t)));
      break;
    }
    case F::ByteBlock: {
      auto* block = static_cast<ByteBlockRecord3ds*>(copy);
      block->bytes = static_cast<uint8_t*>(CopyBlock3ds(block->bytes, block->count));
      break;
    }
    case F::Track:
    case F::HideTrack: {
      auto* track = static_cast<TrackRecord3ds*>(copy);
      track->keys =
          static_cast<KeyHeader3ds*>(CopyBlock3ds(track->keys, track->header.keyCount * sizeof(KeyHeader3ds)));
      track->values = CopyBlock3ds(track->values, track->header.keyCount * TrackValueSize3ds(shape));
      break;
    }
    // These forms hold all their data inside the record, so the byte copy is already complete.
    case F::Fixed:
    case F::View:
    case F::Opaque:
    case F::None: break;
  }
  (void)from;
}

// Releases what the record points to, but not the record itself; DropChunkData3ds does that
// afterwards. A pointer member added to a record needs a line here and in CloneRecord3ds.
void FreeRecordParts3ds(const RecordShape3ds& shape, void* record) {
  using F = RecordForm3ds;
  switch (shape.form) {
    case F::String:
    case F::ParentName: KFbxFree(static_cast<StringRecord3ds*>(record)->text); break;
    case F::ViewportData: KFbxFree(static_cast<ViewportDataRecord3ds*>(record)->name); break;
    case F::KeyframerHeader: KFbxFree(static_cast<KeyframerHeaderRecord3ds*>(record)->fileName); break;
    case F::NodeHeader: KFbxFree(static_cast<NodeHeaderRecord3ds*>(record)->name); break;
    case F::BoxMap:
      for (char* name : static_cast<BoxMapRecord3ds*>(record)->names)
        KFbxFree(name);
      break;
    case F::Counted:
    case F::SmoothGroup: KFbxFree(static_cast<CountedRecord3ds<void>*>(record)->items); break;
    case F::MaterialGroup:
      KFbxFree(static_cast<MaterialGroupRecord3ds*>(record)->name);
      KFbxFree(static_cast<MaterialGroupRecord3ds*>(record)->faces);
      break;
    case F::ByteBlock: KFbxFree(static_cast<ByteBlockRecord3ds*>(record)->bytes); break;
    case F::Track:
    case F::HideTrack:
      KFbxFree(static_cast<TrackRecord3ds*>(record)->keys);
      KFbxFree(static_cast<TrackRecord3ds*>(record)->values);
      break;
    case F::Fixed:
    case F::View:
    case F::Opaque:
    case F::None: break;
  }
}

// Size of the own data in front of the sub-chunks that is a fixed amount;
// -1 for a string-led or counted head, -2 for a leaf (the whole body).
int FixedHeadSize3ds(uint32_t id) {
  using namespace Chunk3ds;
  switch (id) {
    case M3DMAGIC:
    case CMAGIC:
    case MLIBMAGIC:
    case MATMAGIC:
    case SMAGIC:
    case LMAGIC:
    case MDATA:
    case SOLID_BGND:
    case AMBIENT_LIGHT:
    case DEFAULT_VIEW:
    case N_TRI_OBJECT:
    case XDATA_SECTION:
    // Zero although the entry has a byte record, because its sub-chunks begin right behind the
    // head.
    case XDATA_ENTRY:
    case MAT_ENTRY:
    case MAT_AMBIENT:
    case MAT_DIFFUSE:
    case MAT_SPECULAR:
    case MAT_SHININESS:
    case MAT_SHIN2PCT:
    case MAT_SHIN3PCT:
    case MAT_TRANSPARENCY:
    case MAT_XPFALL:
    case MAT_REFBLUR:
    case MAT_SELF_ILPCT:
    case MAT_TEXMAP:
    case MAT_SPECMAP:
    case MAT_OPACMAP:
    case MAT_REFLMAP:
    case MAT_BUMPMAP:
    case MAT_TEX2MAP:
    case MAT_SHINMAP:
    case MAT_SELFIMAP:
    case MAT_TEXMASK:
    case MAT_TEX2MASK:
    case MAT_OPACMASK:
    case MAT_BUMPMASK:
    case MAT_SHINMASK:
    case MAT_SPECMASK:
    case MAT_SELFIMASK:
    case MAT_REFLMASK:
    case KFDATA:
    case AMBIENT_NODE_TAG:
    case OBJECT_NODE_TAG:
    case CAMERA_NODE_TAG:
    case TARGET_NODE_TAG:
    case LIGHT_NODE_TAG:
    case L_TARGET_NODE_TAG:
    case SPOTLIGHT_NODE_TAG: return 0;
    case NAMED_OBJECT:
    case BIT_MAP:
    case VIEW_CAMERA:
    case PROC_NAME:
    case MAT_NAME:
    case MAT_MAPNAME:
    case INSTANCE_NAME:
    case NODE_HDR:
    case KFHDR:
    // The faces are counted, and sub-chunks may follow them, so the head's length has to be worked
    // out from the count.
    case FACE_ARRAY: return -1;
    case V_GRADIENT:
    case KFCURTIME:
    case MORPH_SMOOTH:
    case VPDATA:
    case M3D_VERSION:
    case MESH_VERSION:
    case FLOAT_PERCENTAGE:
    case MASTER_SCALE:
    case LO_SHADOW_BIAS:
    case HI_SHADOW_BIAS: return 4;
    case FOG:
    case DISTANCE_CUE:
    case LAYER_FOG:
    case VIEW_TOP:
    case VIEW_BOTTOM:
    case VIEW_LEFT:
    case VIEW_RIGHT:
    case VIEW_FRONT:
    case VIEW_BACK: return 16;
    case VIEW_USER: return 28;
    case MESH_MATRIX: return 48;
    case N_DIRECT_LIGHT:
    case PIVOT:
    case COLOR_F:
    case O_CONSTS:
    case MAT_ACUBIC: return 12;
    case DL_SPOTLIGHT: return 20;
    case DL_LOCAL_SHADOW2: return 10;
    case N_CAMERA: return 32;
    case VIEWPORT_LAYOUT: return 14;
    case KFSEG: return 8;
    case BOUNDBOX: return 24;
    case NODE_ID:
    case INT_PERCENTAGE:
    case SHADOW_MAP_SIZE:
    case SHADOW_SAMPLES: return 2;
    case COLOR_24: return 3;
    // A leaf is skipped whole, so an id missing from this table has none of its sub-chunks
    // visited.
    default: return -2;
  }
}

// Reads a string head and forgets it (at most limit characters).
void SkipText3ds(uint32_t limit) {
  char* text = nullptr;
  GetTextCopy3ds(&text, limit);
  KFbxFree(text);
}

}  // namespace

// Numbers.

namespace {
bool ReadRaw3ds(void* buffer, size_t size) {
  KFbxStream* stream = CurrentStream3ds();
  size_t got = stream ? stream->Read(buffer, size) : 0;
  if (got == size) return true;
  // A short read clears the whole buffer, including bytes that did arrive, so callers see zeros
  // and not a mix of old and new data.
  std::memset(buffer, 0, size);
  ReportError3ds(ERR_READING_FILE);
  return false;
}

void WriteRaw3ds(const void* buffer, size_t size) {
  KFbxStream* stream = CurrentStream3ds();
  // Writing nothing succeeds even when no stream is selected.
  if (size == 0) return;
  if (!stream || stream->Write(buffer, size) != size) ReportError3ds(ERR_WRITING_FILE);
}

// Shifts take the bytes out by value, lowest first, so the host's byte order does not matter:
// 0x1234 goes out as 34 12. At most 8 bytes fit the buffer.
void PutLittle3ds(uint64_t value, int bytes) {
  uint8_t out[8];
  for (int i = 0; i < bytes; ++i)
    out[i] = uint8_t(value >> (8 * i));
  WriteRaw3ds(out, size_t(bytes));
}

// Rebuilds the value from the highest byte down: 34 12 gives 0x12, then 0x12 << 8 | 0x34 = 0x1234.
// A failed read returns 0, so the pending error is what tells it from a stored zero.
uint64_t GetLittle3ds(int bytes) {
  uint8_t in[8];
  if (!ReadRaw3ds(in, size_t(bytes))) return 0;
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | in[i];
  return value;
}
}  // namespace

void PutByte3ds(uint8_t value) { PutLittle3ds(value, 1); }
uint8_t GetByte3ds() { return uint8_t(GetLittle3ds(1)); }
void PutWord3ds(uint16_t value) { PutLittle3ds(value, 2); }
uint16_t GetWord3ds() { return uint16_t(GetLittle3ds(2)); }
void PutDword3ds(uint32_t value) { PutLittle3ds(value, 4); }
uint32_t GetDword3ds() { return uint32_t(GetLittle3ds(4)); }

// The float's bit pattern is written as an integer, which gives it the same byte order as the
// other values and keeps the bits unchanged.
void PutReal3ds(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutDword3ds(bits);
}

float GetReal3ds() {
  uint32_t bits = GetDword3ds();
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void PutDoubleReal3ds(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  PutLittle3ds(bits, 8);
}

double GetDoubleReal3ds() {
  uint64_t bits = GetLittle3ds(8);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Blocks.

void PutBytes3ds(uint32_t count, const void* bytes) {
  if (!bytes && count) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  WriteRaw3ds(bytes, count);
}

void GetBytes3ds(uint32_t count, void* buffer) {
  if (!buffer && count) {
    // A null buffer is an error just when bytes are wanted, so empty arrays kept as null pass
    // through without one.
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (count) ReadRaw3ds(buffer, count);
}

// Reads the bytes instead of seeking over them, so skipping past the end of the file reports
// ERR_READING_FILE.
void SkipBytes3ds(uint32_t count) {
  uint8_t scratch[256];
  while (count && !ErrorPending3ds()) {
    uint32_t step = std::min<uint32_t>(count, sizeof(scratch));
    ReadRaw3ds(scratch, step);
    count -= step;
  }
}

// Strings.

void PutText3ds(const char* text) {
  // Null is written as an empty string, a single zero byte, and so reads back as an empty string
  // and not as null.
  if (!text) text = "";
  WriteRaw3ds(text, std::strlen(text) + 1);
}

void PutTextField3ds(const char* text, uint32_t width) {
  if (width == 0) return;
  if (!text) text = "";
  // Cuts the text one short of the width, which leaves room for at least one zero.
  size_t length = std::min<size_t>(std::strlen(text), width - 1);
  WriteRaw3ds(text, length);
  static const uint8_t kZeros3ds[64] = {};
  // Pads in pieces of up to 64 zeros. A 3-character name in a 64-byte field is followed by 61
  // zeros in one piece.
  for (size_t left = width - length; left && !ErrorPending3ds();) {
    size_t step = std::min(left, sizeof(kZeros3ds));
    WriteRaw3ds(kZeros3ds, step);
    left -= step;
  }
}

// The size counts the terminator, so a buffer of 11 takes texts of up to 10 characters. The buffer
// ends in a zero in every case that gets past the argument check, including a failed read and a
// text that is too long.
void GetText3ds(char* buffer, uint32_t size) {
  if (!buffer || size == 0) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  buffer[0] = 0;
  for (uint32_t i = 0; i < size; ++i) {
    uint8_t byte;
    if (!ReadRaw3ds(&byte, 1)) {
      buffer[i] = 0;
      return;
    }
    buffer[i] = char(byte);
    if (byte == 0) return;
  }
  // No terminator came within the size. The last character gives way to a zero, and the file
  // position is left in the middle of the text.
  buffer[size - 1] = 0;
  ReportError3ds(ERR_READING_FILE);
}

namespace {
// Reads through a scratch buffer of limit + 1 bytes, then hands out a duplicate that fits the
// text. The caller's pointer is left untouched on error, so it should be null beforehand. The
// field flag chooses between a fixed-width field and a plain string.
void CopyTextOut3ds(char** out, uint32_t limit, bool field) {
  if (!out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  auto* buffer = static_cast<char*>(KFbxAllocate(size_t(limit) + 1));
  if (!buffer) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  if (field)
    GetTextField3ds(buffer, limit + 1);
  else
    GetText3ds(buffer, limit + 1);
  if (!ErrorPending3ds()) {
    *out = DuplicateString3ds(buffer);
  }
  KFbxFree(buffer);
}
}  // namespace

void GetTextCopy3ds(char** out, uint32_t limit) { CopyTextOut3ds(out, limit, false); }

void GetTextField3ds(char* buffer, uint32_t width) {
  GetText3ds(buffer, width);
  if (ErrorPending3ds()) return;
  // Consumes the rest of the field, so the file position moves by the full width: a 5-character
  // name in 64 bytes uses 6, and 58 are skipped.
  size_t used = std::strlen(buffer) + 1;
  if (used < width) SkipBytes3ds(uint32_t(width - used));
}

void GetTextFieldCopy3ds(char** out, uint32_t limit) { CopyTextOut3ds(out, limit, true); }

// Composite values.

void PutVector3ds(const Point3ds& point) {
  PutReal3ds(point.x);
  if (!ErrorPending3ds()) PutReal3ds(point.y);
  if (!ErrorPending3ds()) PutReal3ds(point.z);
}

void GetVector3ds(Point3ds& point) {
  // Cleared first, so components behind a failed read are zero and not left over from an earlier
  // point.
  point = {};
  point.x = GetReal3ds();
  if (!ErrorPending3ds()) point.y = GetReal3ds();
  if (!ErrorPending3ds()) point.z = GetReal3ds();
}

void PutUv3ds(const TexVert3ds& pair) {
  PutReal3ds(pair.u);
  if (!ErrorPending3ds()) PutReal3ds(pair.v);
}

void GetUv3ds(TexVert3ds& pair) {
  pair = {};
  pair.u = GetReal3ds();
  if (!ErrorPending3ds()) pair.v = GetReal3ds();
}

void PutTriangle3ds(const Face3ds& face) { EncodeLayout3ds("hhhh", &face); }

void GetTriangle3ds(Face3ds& face) {
  // Fields behind the first failed one keep these presets. The layout has no 'm' field, so this
  // also works outside a chunk decode, when gDecodeEnd3ds is not set up.
  face = {0, 1, 2, 0};
  DecodeLayout3ds("hhhh", &face);
}

void PutTrackHead3ds(const TrackHeader3ds& header) {
  PutWord3ds(header.flags);
  if (!ErrorPending3ds()) PutDword3ds(header.reserved1);
  if (!ErrorPending3ds()) PutDword3ds(header.reserved2);
  if (!ErrorPending3ds()) PutDword3ds(header.keyCount);
}

void GetTrackHead3ds(TrackHeader3ds& header) {
  // The key count keeps its preset of 1 if an earlier field fails, so callers must test for a
  // pending error before using it.
  header = {0, 0, 0, 1};
  header.flags = GetWord3ds();
  if (!ErrorPending3ds()) header.reserved1 = GetDword3ds();
  if (!ErrorPending3ds()) header.reserved2 = GetDword3ds();
  if (!ErrorPending3ds()) header.keyCount = GetDword3ds();
}

void PutKeyHead3ds(const KeyHeader3ds& key) {
  PutDword3ds(key.frame);
  if (!ErrorPending3ds()) PutWord3ds(key.flags);
  const float values[5] = {key.tension, key.continuity, key.bias, key.easeTo, key.easeFrom};
  // Bits 0 to 4 of the flags say which of the five floats are present. Flags of 5 write tension
  // and bias, which makes a key head of 4 + 2 + 8 = 14 bytes.
  for (int bit = 0; bit < 5 && !ErrorPending3ds(); ++bit)
    if (key.flags & (1u << bit)) PutReal3ds(values[bit]);
}

void GetKeyHead3ds(KeyHeader3ds& key) {
  // A float whose flag bit is clear is not in the file and stays 0.
  key = {};
  key.frame = GetDword3ds();
  if (!ErrorPending3ds()) key.flags = GetWord3ds();
  float* values[5] = {&key.tension, &key.continuity, &key.bias, &key.easeTo, &key.easeFrom};
  for (int bit = 0; bit < 5 && !ErrorPending3ds(); ++bit)
    if (key.flags & (1u << bit)) *values[bit] = GetReal3ds();
}

// Chunk headers.

void PutChunkHead3ds(uint32_t id, uint32_t length) {
  PutWord3ds(uint16_t(id));
  if (!ErrorPending3ds()) PutDword3ds(length);
}

void GetChunkHead3ds(ChunkNode3ds* node, uint32_t* length) {
  if (!node || !length) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  node->id = GetWord3ds();
  if (!ErrorPending3ds()) *length = GetDword3ds();
}

// Rewrites the length of a chunk that began at start, skipping its 2-byte id. For a chunk from 100
// to 150 it writes 50 at offset 102, then returns to 150 so that writing can go on behind the
// chunk.
void PatchChunkLength3ds(uint32_t start, uint32_t end) {
  SeekCurrentFile3ds(start + 2);
  PutDword3ds(end - start);
  SeekCurrentFile3ds(end);
}

// Moves from right behind a chunk's head to its first sub-chunk, or to its end for a leaf. The
// start position matters, since all distances are counted from the current one.
void SkipToSubchunks3ds(ChunkNode3ds* node) {
  if (!node) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  uint32_t id = uint32_t(node->id);
  int head = FixedHeadSize3ds(id);
  uint32_t at = CurrentFilePosition3ds();
  if (head >= 0) {
    SeekCurrentFile3ds(at + uint32_t(head));
    return;
  }
  if (head == -2) {
    SeekCurrentFile3ds(at + (node->length > kChunkHeadSize3ds ? node->length - kChunkHeadSize3ds : 0));
    return;
  }
  const uint32_t chunkBody = node->length > kChunkHeadSize3ds ? node->length - kChunkHeadSize3ds : 0;
  switch (id) {
    case Chunk3ds::FACE_ARRAY: {
      uint16_t count = GetWord3ds();
      // A face is four 16-bit values, so 10 faces take 80 bytes behind the count.
      if (!ErrorPending3ds()) SeekCurrentFile3ds(CurrentFilePosition3ds() + 8u * count);
      break;
    }
    case Chunk3ds::NODE_HDR:
      ReadChunkText3ds(nullptr, chunkBody);
      // Passes the two flag words and the parent index behind the name.
      if (!ErrorPending3ds()) SeekCurrentFile3ds(CurrentFilePosition3ds() + 6);
      break;
    case Chunk3ds::KFHDR:
      GetWord3ds();
      if (!ErrorPending3ds()) SkipText3ds(kFileNameTextLimit3ds);
      // The animation length, the last field of the header.
      if (!ErrorPending3ds()) SeekCurrentFile3ds(CurrentFilePosition3ds() + 4);
      break;
    default: ReadChunkText3ds(nullptr, chunkBody); break;
  }
}

// Data records.

void* AllocChunkDataRecord3ds(ChunkNode3ds* node) {
  // Attaches a zeroed record to the node, which then owns it. A record already there is replaced
  // without being freed, so the node should hold none. For an opaque id the node's length must be
  // set first, because it gives the size.
  if (!node) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  TraceEnter3ds(ChunkIdName3ds(uint32_t(node->id)));
  RecordShape3ds shape = RecordShapeOf3ds(uint32_t(node->id));
  size_t size = RecordSize3ds(shape, node);
  if (shape.form == RecordForm3ds::None) {
    node->data = nullptr;
  } else if (size > 0) {
    node->data = KFbxAllocateZeroed(1, size);
    if (!node->data) ReportError3ds(ERR_NO_MEM);
  }
  TraceLeave3ds();
  return node->data;
}

// Creates a node and its empty record in one step, ready to be filled by hand. Null comes back
// without an error for ids that have no record.
void* NewChunkNodeWithRecord3ds(ChunkNode3ds** out, uint32_t id) {
  TraceEnter3ds(ChunkIdName3ds(id));
  NewChunkNodeWithId3ds(out, id);
  void* record = nullptr;
  if (!ErrorPending3ds()) record = AllocChunkDataRecord3ds(*out);
  TraceLeave3ds();
  return ErrorPending3ds() ? nullptr : record;
}

// Loads a record on first use and returns the same pointer after that; the node keeps ownership.
// Null without an error means the chunk has no record to read or the node has no source file.
void* LoadChunkData3ds(ChunkNode3ds* node) {
  if (!node) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  if (node->data) return node->data;
  TraceEnter3ds(ChunkIdName3ds(uint32_t(node->id)));
  RecordShape3ds shape = RecordShapeOf3ds(uint32_t(node->id));
  void* record = nullptr;
  if (node->readSlot != kNoFileSlot3ds && shape.form != RecordForm3ds::None &&
      shape.form != RecordForm3ds::ParentName) {
    // Both conditions are tested before the slot is selected, and a length below 6 cannot even
    // cover the chunk's own head.
    if (!IsFileSlotOpen3ds(node->readSlot) || node->length < kChunkHeadSize3ds) {
      ReportError3ds(node->length < kChunkHeadSize3ds ? ERR_INVALID_CHUNK : ERR_READING_FILE);
    } else {
      SelectFileSlot3ds(node->readSlot);
      // The decode is bounded by the chunk's end and the file's.
      KFbxStream* stream = CurrentStream3ds();
      stream->Seek(2, 0);
      int64_t fileSize = stream->Tell();
      // Added in 64 bits, so a position and length that together pass 4 GB do not wrap to a small
      // end.
      uint64_t chunkEnd = uint64_t(node->position) + node->length;
      gDecodeEnd3ds = uint32_t(std::min<uint64_t>(chunkEnd, fileSize < 0 ? 0 : uint64_t(fileSize)));
      // Needed after the size measurement, which moved the file position away from the chunk.
      SeekCurrentFile3ds(node->position + kChunkHeadSize3ds);
      // Opaque records are sized from the stored length, so the length is compared with the file
      // before anything is allocated. The other forms check their counts while decoding.
      if (shape.form == RecordForm3ds::Opaque && !FitsChunk3ds(RecordSize3ds(shape, node), 1)) {
        // an opaque body longer than what is left of the file
      } else {
        record = AllocChunkDataRecord3ds(node);
        if (record && !ErrorPending3ds()) {
          DecodeRecord3ds(shape, node, record);
          // Fixed layouts are read without asking how much is left, so a chunk shorter than its
          // layout is caught here. Ending early is no error, since sub-chunks may follow the
          // record.
          if (!ErrorPending3ds() && CurrentFilePosition3ds() > gDecodeEnd3ds) ReportError3ds(ERR_INVALID_CHUNK);
        }
      }
    }
  }
  TraceLeave3ds();
  return record;
}

void StoreChunkData3ds(ChunkNode3ds* node) {
  if (!node) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // Without a record nothing is written and no slot is selected, so contents still lying in a
  // source file are not copied from here.
  if (!node->data) return;
  RecordShape3ds shape = RecordShapeOf3ds(uint32_t(node->id));
  if (shape.form == RecordForm3ds::None || shape.form == RecordForm3ds::ParentName) return;
  SelectFileSlot3ds(node->writeSlot);
  EncodeRecord3ds(shape, node, node->data);
}

// Makes an independent copy of a loaded record. Nothing happens when the source has none or the
// target already holds one, so existing data is not overwritten. The source is not loaded first.
void CloneChunkData3ds(const ChunkNode3ds* from, ChunkNode3ds* to) {
  if (!from || !to) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!from->data || to->data) return;
  TraceEnter3ds(ChunkIdName3ds(uint32_t(from->id)));
  RecordShape3ds shape = RecordShapeOf3ds(uint32_t(from->id));
  size_t size = RecordSize3ds(shape, from);
  if (size > 0 && shape.form != RecordForm3ds::None) {
    void* copy = CopyBlock3ds(from->data, size);
    if (copy) {
      CloneRecord3ds(shape, from, copy);
      to->data = copy;
      // Storing sizes an opaque body from its node's length, so the target's length must cover the
      // bytes just copied or the end would be cut off.
      if (shape.form == RecordForm3ds::Opaque && to->length < from->length) to->length = from->length;
    }
  }
  TraceLeave3ds();
}

void DropChunkData3ds(ChunkNode3ds* node) {
  if (!node || !node->data) return;
  // The parts go first, since their pointers are inside the record that is freed next.
  FreeRecordParts3ds(RecordShapeOf3ds(uint32_t(node->id)), node->data);
  KFbxFree(node->data);
  // Clearing the pointer makes a second call harmless and lets LoadChunkData3ds read the chunk
  // again from its file.
  node->data = nullptr;
}
