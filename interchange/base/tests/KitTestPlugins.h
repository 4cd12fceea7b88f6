#pragma once
// In-process plug-ins for the holder tests: a holder whose modules register
// plug-ins from a list, and plug-ins that start or refuse as told. Stops,
// disposals and module closings are logged in order.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/plugins/KFbxPluginHolder.h"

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
};

class KitProcessPlugin : public KFbxPluginItem {
public:
  explicit KitProcessPlugin(const KitPluginSpec& spec)
      : KFbxPluginItem(spec.name.c_str(), spec.version.c_str()), mStarts(spec.starts) {}
  bool OnStart() override { return mStarts; }
  bool OnStop() override {
    KitPluginLog().push_back("stop " + std::string(GetName().Text()));
    return true;
  }
  void Dispose() override {
    KitPluginLog().push_back("dispose " + std::string(GetName().Text()));
    KFbxDelete(this);
  }

private:
  bool mStarts;
};

class KitProcessHolder : public KFbxPluginHolder {
public:
  explicit KitProcessHolder(std::vector<KitPluginSpec> plugins) : mPlugins(std::move(plugins)) {}
  ~KitProcessHolder() override { Deactivate(); }
  bool OpenModules(const KFbxPluginContext& context) override {
    for (const KitPluginSpec& spec : mPlugins)
      context.container->AddPlugin(KFbxNew<KitProcessPlugin>(spec));
    return !mPlugins.empty();
  }
  void CloseModules() override {
    KitPluginLog().push_back("close");
    ++closeCount;
  }
  int closeCount = 0;

private:
  std::vector<KitPluginSpec> mPlugins;
};
