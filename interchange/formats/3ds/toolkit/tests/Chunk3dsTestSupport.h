#pragma once
// Helpers of the 3DS toolkit tests: a scratch folder, whole-file byte I/O, and
// encoding or decoding one chunk (with its sub-chunks) through real files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkNode3ds.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

namespace tds_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes Golden(const char* name) { return ReadAll(std::string(DN_TEST_DATA_DIR) + "/" + name); }

// A fresh folder per test, and a clean toolkit context around it.
class Toolkit3dsTest : public ::testing::Test {
protected:
  void SetUp() override {
    CloseAllChunkFiles3ds();
    ClearErrors3ds();
    std::string pattern = (std::filesystem::temp_directory_path() / "tds3-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    CloseAllChunkFiles3ds();
    ClearErrors3ds();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static int32_t FirstError() { return ErrorList3ds()[0].code; }

  // Writes the node, its record and its sub-chunks (not its siblings) as a
  // chunk; every length is patched once the sub-chunks are written.
  static void WriteTree(ChunkNode3ds* node) {
    if (node->id == 0 || node->id == Chunk3ds::PARENT_NAME) return;
    uint32_t start = CurrentFilePosition3ds();
    PutChunkHead3ds(uint32_t(node->id), 0);
    node->writeSlot = CurrentFileSlot3ds();
    StoreChunkData3ds(node);
    for (ChunkNode3ds* child = node->child; child; child = child->next)
      WriteTree(child);
    uint32_t end = CurrentFilePosition3ds();
    PatchChunkLength3ds(start, end);
    node->length = end - start;
  }

  Bytes Encode(ChunkNode3ds* node) {
    std::string path = Path("encode.bin");
    ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    SetCurrentFile3ds(file);
    WriteTree(node);
    CloseChunkFile3ds(file);
    return ReadAll(path);
  }

  // A node for the chunk at offset 0 of bytes with its record decoded; the
  // record stays with the node after the file is closed. Null when the
  // decode reported an error.
  ChunkNode3ds* Decode(const Bytes& bytes, uint32_t length = 0) {
    std::string path = Path("decode.bin");
    WriteAll(path, bytes);
    ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return nullptr;
    ChunkNode3ds* node = nullptr;
    NewChunkNode3ds(&node);
    SetCurrentFile3ds(file);
    uint32_t fileLength = 0;
    GetChunkHead3ds(node, &fileLength);
    node->length = length ? length : fileLength;
    node->position = 0;
    node->readSlot = file->slot;
    LoadChunkData3ds(node);
    node->readSlot = kNoFileSlot3ds;
    CloseChunkFile3ds(file);
    return node;
  }

  std::string dir_;
};

}  // namespace tds_test
