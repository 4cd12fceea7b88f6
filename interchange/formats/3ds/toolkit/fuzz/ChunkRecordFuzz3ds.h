#pragma once
// One fuzz input through the record decoders: the first two bytes pick a
// chunk id from the ids that carry a record, the third holds flags (bit 0:
// the next four bytes replace the chunk's length), the rest is the body. The
// chunk is written to a scratch file, decoded, re-encoded, cloned and freed.
// Any outcome but a crash, a hang or a leak is fine: a malformed record ends
// in an error on the stack.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

namespace tds_fuzz {

inline constexpr uint16_t kFuzzIds3ds[] = {
    Chunk3ds::M3D_VERSION,     Chunk3ds::COLOR_F,
    Chunk3ds::COLOR_24,        Chunk3ds::INT_PERCENTAGE,
    Chunk3ds::BIT_MAP,         Chunk3ds::V_GRADIENT,
    Chunk3ds::LAYER_FOG,       Chunk3ds::VIEW_LEFT,
    Chunk3ds::VIEW_USER,       Chunk3ds::NAMED_OBJECT,
    Chunk3ds::POINT_ARRAY,     Chunk3ds::POINT_FLAG_ARRAY,
    Chunk3ds::FACE_ARRAY,      Chunk3ds::MSH_MAT_GROUP,
    Chunk3ds::TEX_VERTS,       Chunk3ds::SMOOTH_GROUP,
    Chunk3ds::MESH_MATRIX,     Chunk3ds::MESH_TEXTURE_INFO,
    Chunk3ds::PROC_DATA,       Chunk3ds::MSH_BOXMAP,
    Chunk3ds::DL_SPOTLIGHT,    Chunk3ds::DL_LOCAL_SHADOW2,
    Chunk3ds::N_CAMERA,        Chunk3ds::VIEWPORT_LAYOUT,
    Chunk3ds::VIEWPORT_DATA,   Chunk3ds::VIEWPORT_SIZE,
    Chunk3ds::XDATA_ENTRY,     Chunk3ds::XDATA_APPNAME,
    Chunk3ds::XDATA_STRING,    Chunk3ds::XDATA_GROUP,
    Chunk3ds::MAT_ACUBIC,      Chunk3ds::MAT_SXP_TEXT_DATA,
    Chunk3ds::KFSEG,           Chunk3ds::KFHDR,
    Chunk3ds::NODE_HDR,        Chunk3ds::BOUNDBOX,
    Chunk3ds::POS_TRACK_TAG,   Chunk3ds::ROT_TRACK_TAG,
    Chunk3ds::COL_TRACK_TAG,   Chunk3ds::FOV_TRACK_TAG,
    Chunk3ds::MORPH_TRACK_TAG, Chunk3ds::HIDE_TRACK_TAG,
    Chunk3ds::NODE_ID,         0x1234,
};

// dir: an existing scratch folder.
inline void DecodeOneRecord3ds(const uint8_t* data, size_t size, const std::string& dir) {
  if (size < 3) return;
  uint16_t id = kFuzzIds3ds[(data[0] | data[1] << 8) % (sizeof(kFuzzIds3ds) / sizeof(kFuzzIds3ds[0]))];
  uint8_t flags = data[2];
  data += 3;
  size -= 3;
  uint32_t length = uint32_t(size + 6);
  if ((flags & 1) && size >= 4) {
    std::memcpy(&length, data, 4);
    data += 4;
    size -= 4;
  }
  std::string in = dir + "/fuzz-in.bin", out = dir + "/fuzz-out.bin";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    uint8_t head[6] = {uint8_t(id),          uint8_t(id >> 8),      uint8_t(length),
                       uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    std::fwrite(head, 1, 6, f);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return;
  }
  ClearErrors3ds();
  ChunkFile3ds* file = OpenChunkFile3ds(in.c_str(), "rb");
  ChunkNode3ds* node = nullptr;
  NewChunkNodeWithId3ds(&node, id);
  if (file && node) {
    node->length = length;
    node->readSlot = file->slot;
    LoadChunkData3ds(node);
    bool decoded = !ErrorPending3ds();
    node->readSlot = kNoFileSlot3ds;
    if (decoded) {
      ChunkFile3ds* written = OpenChunkFile3ds(out.c_str(), "wb");
      if (written) {
        node->writeSlot = written->slot;
        StoreChunkData3ds(node);
      }
      ChunkNode3ds* copy = nullptr;
      NewChunkNodeWithId3ds(&copy, id);
      if (copy) {
        copy->length = node->length;
        CloneChunkData3ds(node, copy);
        DeleteChunkChain3ds(copy);
      }
    }
  }
  DeleteChunkChain3ds(node);
  CloseAllChunkFiles3ds();
  ClearErrors3ds();
}

}  // namespace tds_fuzz
