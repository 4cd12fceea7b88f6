#pragma once
// In-process plug-ins for the holder tests: a holder whose modules register
// plug-ins from a list, and plug-ins that start or refuse as told. Stops,
// disposals and module closings are logged in order.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"

#include <string>
#include <vector>

inline std::vector<std::string>& KitPluginLog() {
  static std::vector<std::string> log;
  return log;
}

struct KitPluginSpec {
  std::string name;
  std::string version;
  bool starts = true;
  int32_t value = 0;
};

class KitProcessPlugin : public KFbxPluginModule {
public:
  explicit KitProcessPlugin(const KitPluginSpec& spec)
      : KFbxPluginModule(KFbxStringPair{spec.name.c_str(), spec.version.c_str()}, spec.value), mStarts(spec.starts) {}
  bool SpecificInitialize() override { return mStarts; }
  bool SpecificTerminate() override {
    KitPluginLog().push_back("stop " + std::string(GetName().Text()));
    return true;
  }
  void DestroyModule() override {
    KitPluginLog().push_back("dispose " + std::string(GetName().Text()));
    KFbxDelete(this);
  }

private:
  bool mStarts;
};

class KitProcessHolder : public KFbxPluginLoader {
public:
  explicit KitProcessHolder(std::vector<KitPluginSpec> plugins) : mPlugins(std::move(plugins)) {}
  ~KitProcessHolder() override { UnloadPlugins(); }
  bool Load(const KFbxPluginContext& context) override {
    for (const KitPluginSpec& spec : mPlugins)
      context.container->AddPlugin(KFbxNew<KitProcessPlugin>(spec));
    return !mPlugins.empty();
  }
  void Unload() override {
    KitPluginLog().push_back("close");
    ++closeCount;
  }
  int closeCount = 0;

private:
  std::vector<KitPluginSpec> mPlugins;
};
