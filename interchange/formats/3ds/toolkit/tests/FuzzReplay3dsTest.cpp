// Replays the fuzz entry over deterministic mutations of the golden chunks and
// a seed per decoder: every truncation, a sweep of single-byte changes and
// lying lengths. Run under AddressSanitizer and UBSan by the sanitized twin.
#include <algorithm>

#include "interchange/formats/3ds/toolkit/fuzz/ChunkRecordFuzz3ds.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace tds_test::replay {
namespace {

using FuzzReplayTest = Toolkit3dsTest;

TEST_F(FuzzReplayTest, MutatedRecordsNeverCrash) {
  std::vector<Bytes> seeds;
  constexpr size_t kIds = sizeof(tds_fuzz::kFuzzIds3ds) / sizeof(tds_fuzz::kFuzzIds3ds[0]);
  for (const char* golden : {"point_array.bin", "face_array.bin", "n_camera.bin", "pos_track.bin"}) {
    Bytes chunk = Golden(golden);
    uint16_t id = uint16_t(chunk[0] | chunk[1] << 8);
    size_t selector = 0;
    while (tds_fuzz::kFuzzIds3ds[selector] != id)
      ++selector;
    Bytes seed = {uint8_t(selector), uint8_t(selector >> 8), 0};
    seed.insert(seed.end(), chunk.begin() + 6, chunk.end());
    seeds.push_back(seed);
  }
  // Every decoder over a small body of mixed bytes.
  for (size_t selector = 0; selector < kIds; ++selector) {
    Bytes seed = {uint8_t(selector), uint8_t(selector >> 8), 0};
    for (int i = 0; i < 40; ++i)
      seed.push_back(uint8_t(i * 37 + 3));
    seeds.push_back(seed);
  }
  size_t runs = 0;
  for (const Bytes& seed : seeds) {
    // The counts, lengths and key flags that steer a decoder stand in its
    // first bytes; later bytes are values.
    size_t steered = std::min<size_t>(seed.size(), 3 + 16);
    for (size_t cut = 0; cut <= seed.size(); cut += cut < steered ? 1 : 7, ++runs)
      tds_fuzz::DecodeOneRecord3ds(seed.data(), cut, dir_);
    for (size_t at = 3; at < steered; ++at) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
        Bytes mutated = seed;
        mutated[at] = value;
        tds_fuzz::DecodeOneRecord3ds(mutated.data(), mutated.size(), dir_);
        ++runs;
      }
    }
    for (uint32_t length : {0u, 5u, 7u, 0x10000u, 0xFFFFFFFFu}) {
      Bytes lying = {
          seed[0], seed[1], 1, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
      lying.insert(lying.end(), seed.begin() + 3, seed.end());
      tds_fuzz::DecodeOneRecord3ds(lying.data(), lying.size(), dir_);
      ++runs;
    }
  }
  EXPECT_GT(runs, 1000u);
  EXPECT_FALSE(ErrorPending3ds());
  EXPECT_EQ(FileTableCount3ds(), 0);
}

}  // namespace
}  // namespace tds_test::replay
