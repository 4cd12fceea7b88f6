// libFuzzer entry point of project loading: the input is written to a file
// in a private folder and opened into an empty database the way the client
// opens a project (CdnDatabase::LoadDocument, open mode, no group). The
// handlers the client installs are quiet stand-ins here: shots are made
// plainly, their images and texture files are reported missing without
// reading anything, no message is shown, and the scene content, material
// link and mesh reader are the database tests' recording ones.
#include "database/tests/RecordingSceneContent.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnTempFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zp;

namespace {

class QuietShots : public CdnCreateShotHandler, public CdnShotLoadedHandler, public CdnDisplayMessageHandler {
public:
  CdnShot* CreateShot() override { return new CdnShot; }
  bool ShotLoaded(CdnShot*, const CdnString&, const CdnString&, const CdnString&) override { return false; }
  void DisplayMessage(std::int32_t) override {}
};

class QuietSceneContent : public database_test::RecordingSceneContent {
public:
  const CdnImage* GetTextureImage(CsgTexture*) const override { return nullptr; }
};

// The input file, in a private folder; both are removed at exit. Kept in
// static arrays, which outlive the exit handlers.
char g_folder[4096];
char g_input[4096 + 16];

const char* InputPath() {
  if (g_input[0]) return g_input;
  const char* base = std::getenv("TMPDIR");
  // A fixed name keeps the paths the loader sees, and so the run, the same
  // from run to run; a folder another process holds gives way to a unique one.
  std::snprintf(g_folder, sizeof g_folder, "%s/dn-project-fuzz", base && *base ? base : "/tmp");
  if (::mkdir(g_folder, 0700) != 0) {
    std::snprintf(g_folder, sizeof g_folder, "%s/dn-project-fuzz-XXXXXX", base && *base ? base : "/tmp");
    if (!::mkdtemp(g_folder)) std::abort();
  }
  std::snprintf(g_input, sizeof g_input, "%s/input.dnml", g_folder);
  SetTempDirectory(CdnString::FromUtf8(g_folder));
  std::atexit([] {
    std::remove(g_input);
    ::rmdir(g_folder);
  });
  return g_input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputPath();
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();

  QuietShots handlers;
  CdnDatabase database(true);
  QuietSceneContent scene;
  scene.database = &database;
  database.SetSceneContent(&scene);
  database.SetSceneLink(reinterpret_cast<CsgMaterialMgr*>(&scene));
  database.SetMeshReader(&database_test::ReadTestMesh);
  database.SetCreateShotHandler(&handlers);
  database.SetShotLoadedHandler(&handlers);
  database.SetDisplayMessageHandler(&handlers);
  database.LoadDocument(CdnString::FromUtf8(path), -1, nullptr);
  return 0;
}
