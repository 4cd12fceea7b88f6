// Embedded media and enciphered files, each beside its floor in the same run:
// - embedding (EmbedFileContent) and extracting (ExtractEmbeddedFile) a
//   100 MB file: binary against a plain copy of the file ("ratio" = kit MB/s
//   over copy MB/s, goal >= 0.8), ASCII against base64-encoding the same bytes
//   into a file (embedding) and decoding that text into a file (extraction)
//   (goal >= 0.7);
// - the FBX 7 writer and reader on a 1M-triangle mesh, binary enciphered
//   against binary plain ("ratio" = enciphered time over plain, goal <= 1.5).

#include "KitFbxBenchScenes.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMediaBytes = size_t(100) << 20;

double MediaSecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct MediaBenchFolder {
  MediaBenchFolder() {
    char pattern[] = "/tmp/kitmediabenchXXXXXX";
    path = mkdtemp(pattern) ? pattern : "/tmp";
    source = path + "/media.bin";
    std::vector<unsigned char> block(1 << 20);
    FILE* out = std::fopen(source.c_str(), "wb");
    for (size_t done = 0; out && done < kMediaBytes; done += block.size()) {
      for (size_t i = 0; i < block.size(); ++i)
        block[i] = (unsigned char)((done + i) * 2654435761u >> 13);
      std::fwrite(block.data(), 1, block.size(), out);
    }
    if (out) std::fclose(out);
  }
  ~MediaBenchFolder() { fs::remove_all(path); }
  std::string path, source;
};

// Seconds to pass a file through `piece` in pieces of `size` bytes; piece
// writes what it makes of each.
double MediaPipeSeconds(const std::string& source, const std::string& target, size_t size,
                        const std::function<void(const unsigned char*, size_t, FILE*)>& piece) {
  return MediaSecondsOf([&] {
    FILE* in = std::fopen(source.c_str(), "rb");
    FILE* out = std::fopen(target.c_str(), "wb");
    std::vector<unsigned char> block(size);
    size_t got;
    while (in && out && (got = std::fread(block.data(), 1, block.size(), in)) > 0)
      piece(block.data(), got, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  });
}

// The floors: the file copied (binary); base64-encoding it in the ASCII piece
// size (ASCII embedding) and decoding that text again, 3,584 characters at a
// time (ASCII extraction).
double MediaCopySeconds(const std::string& source, const std::string& target) {
  return MediaPipeSeconds(source, target, 524288,
                          [](const unsigned char* bytes, size_t n, FILE* out) { std::fwrite(bytes, 1, n, out); });
}

double MediaEncodeSeconds(const std::string& source, const std::string& target) {
  KString encoded;
  return MediaPipeSeconds(source, target, 2688, [&](const unsigned char* bytes, size_t n, FILE* out) {
    KFbxBase64EncodeToString(bytes, int(n), encoded);
    std::fwrite(encoded.Text(), 1, size_t(encoded.GetLen()), out);
  });
}

double MediaDecodeSeconds(const std::string& source, const std::string& target) {
  std::vector<unsigned char> decoded(2688);
  return MediaPipeSeconds(source, target, 3584, [&](const unsigned char* text, size_t n, FILE* out) {
    const int bytes =
        KFbxBase64Decode(reinterpret_cast<const char*>(text), int(n), decoded.data(), int(decoded.size()));
    if (bytes > 0) std::fwrite(decoded.data(), 1, size_t(bytes), out);
  });
}

// range(0): 1 binary, 0 ASCII. Each round writes back what the page cache
// holds first (sync), so that no phase pays for another's writes; the best of
// five rounds is kept for every phase.
void EmbedAndExtract(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  MediaBenchFolder folder;
  const std::string fbx = folder.path + "/embedded.fbx";
  const std::string floorFile = folder.path + "/floor.bin", encodedFile = folder.path + "/floor.b64";
  double embed = 1e9, extract = 1e9, floorIn = 1e9, floorOut = 1e9;
  auto best = [](double& kept, double seconds) { kept = std::min(kept, seconds); };
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      ::sync();
      best(floorIn,
           binary ? MediaCopySeconds(folder.source, floorFile) : MediaEncodeSeconds(folder.source, encodedFile));
      // Both writes start from a new file.
      fs::remove(fbx);
      ::sync();
      best(embed, MediaSecondsOf([&] {
             KFbxFieldFile file;
             file.SetArraysAllowed(true);
             file.Create(fbx.c_str(), nullptr, binary, false, nullptr);
             file.BeginField("Content");
             file.EmbedFileContent(folder.source.c_str(), nullptr);
             file.EndField();
             file.Close();
           }));
      fs::remove_all(fbx + ".fbm");
      fs::remove(floorFile);
      ::sync();
      best(extract, MediaSecondsOf([&] {
             KFbxFieldFile file;
             file.SetArraysAllowed(true);
             file.Open(fbx.c_str());
             file.SelectField("Content");
             KString source = "copy.bin", relative;
             file.ExtractEmbeddedFile(source, relative, nullptr, nullptr);
             file.Close();
           }));
      if (!binary) {
        ::sync();
        best(floorOut, MediaDecodeSeconds(encodedFile, floorFile));
        fs::remove(floorFile);
      }
    }
  }
  if (binary) floorOut = floorIn;
  const double megabytes = double(kMediaBytes) / (1 << 20);
  state.counters["embed_MB/s"] = megabytes / embed;
  state.counters["extract_MB/s"] = megabytes / extract;
  if (binary) {
    state.counters["copy_MB/s"] = megabytes / floorIn;
  } else {
    state.counters["base64_encode_MB/s"] = megabytes / floorIn;
    state.counters["base64_decode_MB/s"] = megabytes / floorOut;
  }
  state.counters["embed_ratio"] = floorIn / embed;
  state.counters["extract_ratio"] = floorOut / extract;
}

// The scene written and read back once, plain or enciphered; seconds of each.
void MediaWriteRead(KFbxKitManager* manager, KFbxScene* scene, const std::string& path, bool enciphered, double& write,
                    double& read) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "bench");
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", enciphered);
  settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", enciphered ? "bench" : "");
  settings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Password", "bench");
  write = MediaSecondsOf([&] {
    KFbx7Writer writer(manager, nullptr, enciphered ? KFbx7Writer::eENCRYPTED : KFbx7Writer::eBINARY, 0);
    writer.SetIOSettings(settings);
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    if (writer.OpenOutput(path.c_str())) writer.WriteDocument(scene);
    writer.CloseOutput();
  });
  read = MediaSecondsOf([&] {
    KFbx7Reader reader(manager, nullptr, 0);
    reader.SetIOSettings(settings);
    KFbxScene* target = KFbxScene::Create(manager, "read");
    if (reader.OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) {
      reader.ReadOptions(true);
      reader.ReadDocument(target);
    }
  });
}

void EncipheredAgainstPlain(benchmark::State& state) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxFbxReadersInitialize();
  KFbxScene* scene = kitfbxbench::TriangleGridScene(manager, 1000000);
  MediaBenchFolder folder;
  double plainWrite = 0, plainRead = 0, cipherWrite = 0, cipherRead = 0;
  for (auto _ : state) {
    MediaWriteRead(manager, scene, folder.path + "/plain.fbx", false, plainWrite, plainRead);
    MediaWriteRead(manager, scene, folder.path + "/cipher.fbx", true, cipherWrite, cipherRead);
  }
  state.counters["file_MB"] = double(fs::file_size(folder.path + "/cipher.fbx")) / (1 << 20);
  state.counters["plain_write_s"] = plainWrite;
  state.counters["cipher_write_s"] = cipherWrite;
  state.counters["plain_read_s"] = plainRead;
  state.counters["cipher_read_s"] = cipherRead;
  state.counters["write_ratio"] = cipherWrite / plainWrite;
  state.counters["read_ratio"] = cipherRead / plainRead;
  manager->Destroy();
}

}  // namespace

BENCHMARK(EmbedAndExtract)->ArgName("binary")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(EncipheredAgainstPlain)->Iterations(1)->Unit(benchmark::kSecond);
