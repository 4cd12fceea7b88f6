// A plug-in library for the holder tests. Built twice: with the registration
// entry (two plug-ins, the second refusing to start) and without it.
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"

namespace {

class KitLibraryPlugin : public KFbxPluginModule {
public:
  KitLibraryPlugin(const char* name, bool starts) : KFbxPluginModule(name, "1.0"), mStarts(starts) {}
  bool SpecificInitialize() override { return mStarts; }
  bool SpecificTerminate() override { return true; }
  void DestroyModule() override { KFbxDelete(this); }

private:
  bool mStarts;
};

}  // namespace

#ifndef KIT_TEST_PLUGIN_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) void FBXPluginRegistration(KFbxPluginLoader* container, void*) {
  container->AddPlugin(KFbxNew<KitLibraryPlugin>("KitLibraryPlugin", true));
  container->AddPlugin(KFbxNew<KitLibraryPlugin>("KitRefusingPlugin", false));
}
#else
extern "C" __attribute__((visibility("default"))) int KitTestPluginWithoutEntry() { return 1; }
#endif
