// A plug-in's parameters written by the FBX writers come back to the same
// plug-in when the file is read: the "PluginParameters" field carries the
// plug-in's name and version, which the reader looks the plug-in up by.

#include "KitFbxWriterFixture.h"

#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"

#include <string>

namespace {

// Plug-in whose two hooks mirror each other: the write hook stores one number, and the read hook
// records what came back in public fields, where the test can compare it after the import.
class ParameterPlugin : public KFbxPluginModule {
public:
  ParameterPlugin() : KFbxPluginModule("Weld", "2.1") {}
  bool SpecificInitialize() override { return true; }
  bool SpecificTerminate() override { return true; }
  // Pairs with the KFbxNew in OnePluginLoader::Load.
  void DestroyModule() override { KFbxDelete(this); }
  void WriteParametersHook(KFbxObject* parameters) override {
    KFbxProperty strength = KFbxProperty::CreateOnObject(parameters, KFbxGetBuiltInDataType(eDTNumber), "Strength");
    const double value = 0.75;
    strength.SetValue(&value, eKFbxNumber);
  }
  void ReadParametersHook(KFbxObject* parameters) override {
    ++reads;
    readName = parameters->GetName();
    KFbxProperty strength = parameters->FindProperty("Strength");
    // -1.0 marks a read whose property was missing, distinct from the initial 0.0, which means
    // that the hook never ran.
    strength_ = strength.IsValid() ? strength.GetDouble() : -1.0;
  }

  int reads = 0;
  std::string readName;
  double strength_ = 0.0;
};

class OnePluginLoader : public KFbxPluginLoader {
public:
  // Unloading runs in this destructor because virtual calls made from the base destructor would no
  // longer reach this class's overrides.
  ~OnePluginLoader() override { UnloadPlugins(); }
  bool Load(const KFbxPluginContext& context) override {
    plugin = KFbxNew<ParameterPlugin>();
    context.container->AddPlugin(plugin);
    return true;
  }
  void Unload() override {}
  // Null until Load runs; kept so that the test can inspect the instance it handed to the
  // container.
  ParameterPlugin* plugin = nullptr;
};

class KitFbxPluginParametersTest : public KitFbx7ReaderFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(KitFbxPluginParametersTest, ReadBackByNameAndVersionWithoutANotice) {
  auto* holder = KFbxNew<OnePluginLoader>();
  ASSERT_TRUE(mManager->AddPluginLoader(holder));
  // Created ahead of both the export and the import, so the final count of zero spans the whole
  // round trip.
  KFbxNoticeLog* notices = KFbxNoticeLog::Create(mManager, "", "");
  ASSERT_NE(notices, nullptr);

  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const int format = mManager->GetIOFormatRegistry()->FindWriterByDescription(GetParam());
  ASSERT_GE(format, 0);
  const std::string path = (mDir / "weld.fbx").string();
  KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
  ASSERT_TRUE(exporter->Initialize(path.c_str(), format, mSettings));
  ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
  exporter->Delete();

  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  // The format is left open with -1, so the file itself must lead to the right reader for each
  // writer under test.
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, mSettings)) << importer->GetLastErrorText();
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(read)) << importer->GetLastErrorText();
  importer->Delete();

  // Exactly one call: 0 would mean the plug-in was not matched, 2 that its parameters were read
  // twice.
  EXPECT_EQ(holder->plugin->reads, 1);
  EXPECT_EQ(holder->plugin->readName, "Weld Parameters");
  // Exact comparison works because 0.75 has an exact binary value and a short decimal form.
  EXPECT_EQ(holder->plugin->strength_, 0.75);
  EXPECT_EQ(notices->GetNoticeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, KitFbxPluginParametersTest,
                         ::testing::Values("FBX ascii (*.fbx)", "FBX binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
                                           "FBX 6.0 binary (*.fbx)"));

}  // namespace
