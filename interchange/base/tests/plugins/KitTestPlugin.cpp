// A plug-in library for the holder tests. Built twice: with the registration
// entry (two plug-ins, the second refusing to start) and without it.
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/plugins/KFbxPluginHolder.h"

namespace {

class KitLibraryPlugin : public KFbxPluginItem {
public:
  KitLibraryPlugin(const char* name, bool starts) : KFbxPluginItem(name, "1.0"), mStarts(starts) {}
  bool OnStart() override { return mStarts; }
  bool OnStop() override { return true; }
  void Dispose() override { KFbxDelete(this); }

private:
  bool mStarts;
};

}  // namespace

#ifndef KIT_TEST_PLUGIN_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) void FBXPluginRegistration(KFbxPluginHolder* container, void*) {
  container->AddPlugin(KFbxNew<KitLibraryPlugin>("KitLibraryPlugin", true));
  container->AddPlugin(KFbxNew<KitLibraryPlugin>("KitRefusingPlugin", false));
}
#else
extern "C" __attribute__((visibility("default"))) int KitTestPluginWithoutEntry() { return 1; }
#endif
