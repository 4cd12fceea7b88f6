#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/base/plugins/KFbxPluginLibrary.h"
#include "interchange/base/tests/KitTestPlugins.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KFbxPluginLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    KitPluginLog().clear();
    manager = KFbxKitManager::Create();
  }
  void TearDown() override {
    if (manager) manager->Destroy();
  }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxPluginLoaderTest, ActivationStatusFollowsWhichPluginsStart) {
  struct Case {
    const char* what;
    std::vector<KitPluginSpec> plugins;
    int32_t status;
    bool added;
    std::vector<std::string> remaining;
  } cases[] = {
      {"none registered", {}, KFbxPluginLoader::eNoPlugin, true, {}},
      {"all start", {{"P1", "1", true}, {"P2", "1", true}}, KFbxPluginLoader::eAllStarted, true, {"P1", "P2"}},
      {"P2 fails",
       {{"P1", "1", true}, {"P2", "1", false}, {"P3", "1", true}},
       KFbxPluginLoader::eSomeFailed,
       true,
       {"P1", "P3"}},
      {"all fail", {{"P1", "1", false}, {"P2", "1", false}}, KFbxPluginLoader::eAllFailed, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitPluginLog().clear();
    auto* holder = KFbxNew<KitProcessHolder>(c.plugins);
    EXPECT_EQ(manager->AddPluginLoader(holder), c.added);
    EXPECT_EQ(holder->GetStatus(), c.status);
    std::vector<std::string> names;
    for (int i = 0; i < holder->GetPluginCount(); ++i)
      names.push_back(holder->GetPlugin(i)->GetName().Text());
    EXPECT_EQ(names, c.remaining);
    // The failed ones are disposed of at once; the holder stays with the manager.
    for (const KitPluginSpec& spec : c.plugins)
      if (!spec.starts) {
        EXPECT_NE(std::find(KitPluginLog().begin(), KitPluginLog().end(), "dispose " + spec.name),
                  KitPluginLog().end());
      }
    EXPECT_EQ(manager->GetPluginLoader(manager->GetPluginLoaderCount() - 1), holder);
    if (c.status == KFbxPluginLoader::eAllFailed) {
      holder->UnloadPlugins();  // left alone: the modules stay open
      EXPECT_EQ(holder->GetStatus(), KFbxPluginLoader::eAllFailed);
      EXPECT_EQ(holder->closeCount, 0);
    }
  }
}

TEST_F(KFbxPluginLoaderTest, ActivationReplacesAMissingEmitterAndContainerInItsOwnCopy) {
  auto* holder = KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"P1", "1", true}});
  KFbxPluginContext context;
  context.manager = manager;
  ASSERT_EQ(holder->LoadPlugins(context), KFbxPluginLoader::eAllStarted);
  EXPECT_EQ(context.emitter, nullptr);
  EXPECT_EQ(context.container, nullptr);
  EXPECT_EQ(holder->GetContext().emitter, static_cast<KFbxEmitter*>(holder));
  EXPECT_EQ(holder->GetContext().container, holder);
  EXPECT_EQ(holder->GetContext().manager, manager);
  KFbxPluginModule* plugin = holder->GetPlugin(0);
  EXPECT_EQ(plugin->GetContext().container, holder);
  ASSERT_NE(plugin->GetSettings(), nullptr);
  EXPECT_STREQ(plugin->GetSettings()->GetName(), "PluginSettings");
  // A second start keeps the first settings object.
  KFbxObject* settings = plugin->GetSettings();
  EXPECT_TRUE(plugin->Initialize(holder->GetContext()));
  EXPECT_EQ(plugin->GetSettings(), settings);

  // Deactivation stops every plug-in before it disposes of the first.
  holder->AddPlugin(KFbxNew<KitProcessPlugin>(KitPluginSpec{"P2", "1", true}));
  holder->GetPlugin(1)->Initialize(holder->GetContext());
  KitPluginLog().clear();
  holder->UnloadPlugins();
  EXPECT_EQ(KitPluginLog(), (std::vector<std::string>{"stop P1", "stop P2", "dispose P1", "dispose P2", "close"}));
  EXPECT_EQ(holder->GetPluginCount(), 0);
  EXPECT_EQ(holder->GetStatus(), KFbxPluginLoader::eNoPlugin);
  EXPECT_EQ(holder->closeCount, 1);
  KFbxDelete(holder);
}

TEST_F(KFbxPluginLoaderTest, ManagerListsFindsAndReleasesPluginsInLoadOrder) {
  KPtrArray<KFbxPluginModule*> plugins;
  EXPECT_EQ(manager->GetPlugins(plugins).GetCount(), 0);
  EXPECT_EQ(manager->FindPlugin("A", "1"), nullptr);
  manager->AddPluginLoader(KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"A", "1", true}, {"B", "2", true}}));
  manager->AddPluginLoader(
      KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"C", "1", true}, {"A", "2", true, 42}}));
  EXPECT_FALSE(manager->AddPluginLoader(nullptr));
  ASSERT_EQ(manager->GetPluginCount(), 4);
  manager->GetPlugins(plugins);
  ASSERT_EQ(plugins.GetCount(), 4);
  const char* order[] = {"A", "B", "C", "A"};
  for (int i = 0; i < 4; ++i)
    EXPECT_STREQ(plugins.GetAt(i)->GetName().Text(), order[i]);
  EXPECT_EQ(manager->FindPlugin("A", "2"), plugins.GetAt(3));
  // The definition the library gave: name and version together.
  EXPECT_STREQ(plugins.GetAt(3)->GetDefinition().first.Text(), "A");
  EXPECT_STREQ(plugins.GetAt(3)->GetDefinition().second.Text(), "2");
  EXPECT_STREQ(plugins.GetAt(1)->GetVersion().Text(), "2");
  // The value the library gave each module.
  EXPECT_EQ(plugins.GetAt(3)->GetValue(), 42);
  EXPECT_EQ(plugins.GetAt(0)->GetValue(), 0);
  EXPECT_EQ(manager->FindPlugin("A", "1"), plugins.GetAt(0));
  EXPECT_EQ(manager->FindPlugin("a", "1"), nullptr);
  EXPECT_EQ(manager->FindPlugin("A", "3"), nullptr);
  EXPECT_EQ(manager->FindPlugin("A", nullptr), nullptr);

  KitPluginLog().clear();
  manager->Destroy();
  manager = nullptr;
  // Each holder is deactivated, then its destructor closes the modules again.
  EXPECT_EQ(KitPluginLog(), (std::vector<std::string>{"stop A", "stop B", "dispose A", "dispose B", "close", "close",
                                                      "stop C", "stop A", "dispose C", "dispose A", "close", "close"}));
}

// Events of the plug-in tests; a listener records "<tag> <event name>".
class KitPluginEvent : public KFbxEventRecord {
public:
  explicit KitPluginEvent(const char* name) : mName(name) {}
  static uint32_t TypeId() {
    static uint32_t id = 0;
    return KFbxEventTypeId(id, "KitPluginEvent");
  }
  uint32_t GetTypeId() const override { return TypeId(); }
  const char* GetName() const override { return mName; }

private:
  const char* mName;
};

class KitPluginEventListener : public KFbxListener {
public:
  KitPluginEventListener(std::string tag, uint32_t type) : mTag(std::move(tag)), mType(type) {}
  uint32_t GetEventTypeId() const override { return mType; }
  void HandleEvent(const KFbxEventRecord& event) override { KitPluginLog().push_back(mTag + " " + event.GetName()); }

private:
  std::string mTag;
  uint32_t mType;
};

TEST_F(KFbxPluginLoaderTest, PluginEventsReachEveryHolderInLoadOrderByType) {
  manager->EmitPluginEvent(KitPluginEvent("none"));  // no holder: nothing happens
  auto* first = KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"A", "1", true}});
  auto* second = KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"B", "1", true}});
  manager->AddPluginLoader(first);
  manager->AddPluginLoader(second);
  // Handlers go to the emitter of each holder's context (the holder itself here).
  second->GetContext().emitter->AddListener(KFbxNew<KitPluginEventListener>("second", KitPluginEvent::TypeId()));
  first->GetContext().emitter->AddListener(KFbxNew<KitPluginEventListener>("first", KitPluginEvent::TypeId()));
  first->GetContext().emitter->AddListener(
      KFbxNew<KitPluginEventListener>("other type", KFbxObjectPropertyChanged::TypeId()));
  KitPluginLog().clear();
  manager->EmitPluginEvent(KitPluginEvent("export"));
  EXPECT_EQ(KitPluginLog(), (std::vector<std::string>{"first export", "second export"}));
}

// A temporary plug-in folder.
class KitPluginFolder {
public:
  KitPluginFolder() {
    path = fs::temp_directory_path() / ("kit-plugins-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~KitPluginFolder() { fs::remove_all(path); }
  void Put(const char* library, const char* name) { fs::copy_file(library, path / name); }
  fs::path path;
};

TEST_F(KFbxPluginLoaderTest, LibrariesRegisterThroughTheirEntryAndOthersAreRefused) {
  KitPluginFolder folder;
  folder.Put(KIT_TEST_PLUGIN, "a.so");
  folder.Put(KIT_TEST_PLUGIN, "b.SO");
  folder.Put(KIT_TEST_PLUGIN, "c.txt");
  folder.Put(KIT_TEST_PLUGIN_WITHOUT_ENTRY, "d.so");
  fs::create_directory(folder.path / "e.so");

  // The library registers one plug-in that starts and one that does not.
  EXPECT_TRUE(manager->LoadPluginDirectory(folder.path.c_str(), "so"));
  auto* holder = static_cast<KFbxPluginDirectoryLoader*>(manager->GetPluginLoader(0));
  EXPECT_EQ(holder->GetStatus(), KFbxPluginLoader::eSomeFailed);
  EXPECT_EQ(holder->GetLibraryCount(), 1);
  ASSERT_EQ(holder->GetRefusedCount(), 1);
  EXPECT_EQ(fs::path(holder->GetRefused(0)).filename(), "d.so");
  ASSERT_EQ(manager->GetPluginCount(), 1);
  EXPECT_NE(manager->FindPlugin("KitLibraryPlugin", "1.0"), nullptr);

  EXPECT_TRUE(manager->LoadPluginFile(KIT_TEST_PLUGIN));
  EXPECT_EQ(manager->GetPluginCount(), 2);
  auto* file = static_cast<KFbxPluginFileLoader*>(manager->GetPluginLoader(1));
  EXPECT_TRUE(file->IsLoaded());
  EXPECT_FALSE(file->Load(file->GetContext()));  // loaded already

  // No entry: refused and unloaded, no plug-in (status 1 still counts as added).
  EXPECT_TRUE(manager->LoadPluginFile(KIT_TEST_PLUGIN_WITHOUT_ENTRY));
  auto* refused = static_cast<KFbxPluginFileLoader*>(manager->GetPluginLoader(2));
  EXPECT_FALSE(refused->IsLoaded());
  EXPECT_EQ(refused->GetRefusedCount(), 1);
  EXPECT_TRUE(manager->LoadPluginDirectory((folder.path / "missing").c_str(), "so"));
  EXPECT_EQ(manager->GetPluginCount(), 2);
  // Released (stopped, disposed of, libraries closed) by the manager.
}

// Only absolute paths to regular files that others cannot change are loaded;
// the refused ones are listed with the libraries that failed.
TEST_F(KFbxPluginLoaderTest, UntrustedLibraryFilesAreRefused) {
  KitPluginFolder folder;
  folder.Put(KIT_TEST_PLUGIN, "good.so");
  fs::create_symlink(folder.path / "good.so", folder.path / "link.so");
  folder.Put(KIT_TEST_PLUGIN, "open.so");
  fs::permissions(folder.path / "open.so", fs::perms::others_write, fs::perm_options::add);
  fs::create_directory(folder.path / "shared");
  fs::copy_file(KIT_TEST_PLUGIN, folder.path / "shared" / "inside.so");
  fs::permissions(folder.path / "shared", fs::perms::others_write, fs::perm_options::add);

  const std::string good = (folder.path / "good.so").string();
  const std::string relative = fs::relative(good, fs::current_path()).string();
  const struct {
    std::string path;
    bool trusted;
  } cases[] = {{good, true},
               {relative, false},
               {"good.so", false},
               {(folder.path / "link.so").string(), false},
               {(folder.path / "open.so").string(), false},
               {(folder.path / "shared" / "inside.so").string(), false},
               {(folder.path / "missing.so").string(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KFbxIsTrustedLibraryFile(c.path.c_str()), c.trusted);
    void* library = KFbxLoadLibrary(c.path.c_str());
    EXPECT_EQ(library != nullptr, c.trusted);
    if (library) KFbxFreeLibrary(library);
  }

  // The folder loads good.so; the link and the writable file are refused by name.
  EXPECT_TRUE(manager->LoadPluginDirectory(folder.path.c_str(), "so"));
  auto* holder = static_cast<KFbxPluginDirectoryLoader*>(manager->GetPluginLoader(0));
  EXPECT_EQ(holder->GetLibraryCount(), 1);
  std::vector<std::string> refused;
  for (int i = 0; i < holder->GetRefusedCount(); ++i)
    refused.push_back(fs::path(holder->GetRefused(i)).filename().string());
  EXPECT_EQ(refused, (std::vector<std::string>{"link.so", "open.so"}));
  // A bare name is refused (no plug-in: status 1, which still counts as added).
  EXPECT_TRUE(manager->LoadPluginFile("good.so"));
  EXPECT_EQ(manager->GetPluginLoader(1)->GetStatus(), KFbxPluginLoader::eNoPlugin);
  EXPECT_EQ(manager->GetPluginLoader(1)->GetRefusedCount(), 1);
}

}  // namespace
