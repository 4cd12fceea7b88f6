// libFuzzer entry point of the FBX 7 reader (of the FBX 6 reader when built
// with KIT_FBX_FUZZ_READER6, of the legacy reader with
// KIT_FBX_FUZZ_READER_LEGACY): the input is opened by path (a memory file)
// and read into a scene. Built with KIT_FBX_FUZZ_WRITE_BACK, the scene is
// then written back as ASCII FBX 7200 into a temporary file (removed again),
// so that everything the reader let through is used by the writer; reading
// alone costs a fraction of that, so the reading targets try far more inputs.
#include "framework/tests/FuzzInputDescriptor.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The target's folder under TMPDIR: a fixed name keeps the paths the kit
// sees, and so the fuzzer's runs, the same from run to run; a folder another
// process holds gives way to a unique one.
std::string TempBase() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base && *base ? base : "/tmp";
    std::string fixed = root + "/fbx7-fuzz";
    if (mkdir(fixed.c_str(), 0700) == 0) return fixed;
    std::string pattern = root + "/fbx7-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

#if defined(KIT_FBX_FUZZ_READER_LEGACY)
using FbxFuzzReader = KFbxLegacyReader;
#elif defined(KIT_FBX_FUZZ_READER6)
using FbxFuzzReader = KFbx6Reader;
#else
using FbxFuzzReader = KFbx7Reader;
#endif

class FbxFuzzFile {
public:
  explicit FbxFuzzFile(const char* name) : fd(zp::fuzz::FixedDescriptor(memfd_create(name, 0))) {
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
  std::string path;

private:
  int fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FbxFuzzFile input("fbx7-fuzz-input");
#if defined(KIT_FBX_FUZZ_WRITE_BACK)
  static const std::string output = TempBase() + "/written.fbx";
#endif
  input.Fill(data, size);
  // Embedded media are extracted into a private folder, emptied after each
  // input (the memory file has no folder of its own).
  static const struct FbxFuzzMedia {
    FbxFuzzMedia() {
      path = TempBase() + "/media";
      if (mkdir(path.c_str(), 0700) != 0) std::abort();
    }
    ~FbxFuzzMedia() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } mediaFolder;
  const std::string& media = mediaFolder.path;
  static KitFuzzManager kit;
  KFbxKitManager* manager = kit.Get();
  static KFbxIOSettings* const settings = [manager] {
    KFbxIOSettings* made = KFbxIOSettings::Create(manager, "IOSRoot");
    made->SetStringOption("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", mediaFolder.path.c_str());
    return made;
  }();
  FbxFuzzReader* reader = KFbxNew<FbxFuzzReader>(manager, nullptr, 0);
  reader->SetIOSettings(settings);
  if (reader->OpenFile(input.path.c_str(), KFbxReader::eReadGlobalSettings | KFbxReader::eReadObjectCounts)) {
    reader->ReadOptions(true);
    KFbxScene* scene = kit.Scene();
#if defined(KIT_FBX_FUZZ_WRITE_BACK)
    if (reader->ReadDocument(scene)) {
      KFbx7Writer writer(manager, nullptr, KFbx7Writer::eASCII, 0);
      writer.SetFileVersion("FBX201200");
      if (writer.OpenOutput(output.c_str())) {
        writer.WriteDocument(scene);
        writer.CloseOutput();
      }
      unlink(output.c_str());
    }
#else
    reader->ReadDocument(scene);
#endif
  }
  KFbxDelete(reader);
  kit.Reset();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(media, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
