#pragma once
// A kit manager, a temporary folder and helpers that write small COLLADA
// documents and read them with KFbxColladaReader.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

class KitColladaTest : public ::testing::Test {
public:
  // A COLLADA 1.4.1 document around body (libraries and scene).
  static std::string Document(const std::string& body, const std::string& asset =
                                                           "<asset><unit meter=\"1\"/>"
                                                           "<up_axis>Y_UP</up_axis></asset>") {
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">" +
           asset + body + "</COLLADA>\n";
  }
  // A document whose visual scene "scene" holds nodes, beside libraries.
  static std::string SceneDocument(const std::string& libraries, const std::string& nodes) {
    return Document(libraries + "<library_visual_scenes><visual_scene id=\"scene\" name=\"scene\">" + nodes +
                    "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>");
  }

  // Output of a shell command whose arguments the caller quoted (paths of
  // the test's own folder).
  static std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    ::pclose(pipe);
    return output;
  }

protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (std::filesystem::temp_directory_path() / "collada-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mReader.reset();
    mManager->Destroy();
    std::error_code error;
    std::filesystem::remove_all(mDir, error);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(mDir / name, std::ios::binary) << text;
    return (mDir / name).string();
  }
  // Opens and reads text into a new scene; the read's result in *ok.
  KFbxScene* Read(const std::string& text, bool* ok = nullptr) {
    const std::string path = Write("doc.dae", text);
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    mReader = std::make_unique<KFbxColladaReader>(mManager, 0);
    bool read = mReader->OpenFileByName(path.c_str());
    if (read) read = mReader->ReadDocument(scene);
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read) << mReader->GetLastErrorText();
    return scene;
  }
  bool HasMessage(const std::string& text) const {
    for (const KString& message : mReader->GetMessages())
      if (std::string(message.Text()).find(text) != std::string::npos) return true;
    return false;
  }
  std::string Messages() const {
    std::string all;
    for (const KString& message : mReader->GetMessages())
      all += std::string(message.Text()) + "\n";
    return all;
  }
  static KFbxNode* Find(KFbxNode* node, const char* name) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == name) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
      if (KFbxNode* found = Find(node->GetChild(i), name)) return found;
    return nullptr;
  }

  KFbxKitManager* mManager = nullptr;
  std::filesystem::path mDir;
  std::unique_ptr<KFbxColladaReader> mReader;
};
