/*
 * Gives each test its own kit manager, with the motion formats registered and their reader and
 * writer options in one settings tree that imports and exports share. SetUp must run before a
 * derived fixture uses the registry or the settings. Each import or export makes its own importer
 * or exporter and deletes it before returning, while TearDown destroys the manager.
 */
#pragma once
// A kit manager with the motion formats registered and one IO settings tree,
// with import and export through the kit's importer and exporter.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <string>

class MotionKitTest : public ::testing::Test {
protected:
  void SetUp() override {
    KFbxMotionFormatsInitialize();
    manager = KFbxKitManager::Create();
    registry = manager->GetIOFormatRegistry();
    ASSERT_NE(registry, nullptr);
    // Registers only when no "bvh" reader is found, so formats already present are not added
    // twice.
    if (registry->FindReaderByExtension("bvh") < 0) KFbxRegisterMotionFormats(*registry);
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    for (int f = eKFbxExtraBvh; f < eKFbxExtraFormatCount; ++f) {
      KFbxGetExtraFormatRecords()[f].fillReader(settings);
      KFbxGetExtraFormatRecords()[f].fillWriter(settings);
    }
  }
  void TearDown() override { manager->Destroy(); }

  // Passing -1 names no reader and leaves the format to the importer's detection. The scene is
  // returned after a failed import too.
  KFbxScene* Import(const char* path, bool expectSuccess = true) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    const bool ok = importer->Initialize(path, -1, settings) && importer->Import(scene);
    EXPECT_EQ(ok, expectSuccess) << importer->GetError().GetLastErrorText();
    importer->Delete();
    return scene;
  }

  // The exporter's result for scene into path with frames frames; the error
  // text and code into text and code.
  bool ExportTo(KFbxScene* scene, const char* path, int frames, std::string* text = nullptr, int* code = nullptr) {
    // The count goes into the shared settings and stays there for later exports.
    settings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    const std::string name = path;
    // "/tmp/a.bvh" gives "bvh"; without a dot, npos + 1 wraps to 0 and the whole path is looked
    // up.
    const int writer = registry->FindWriterByExtension(name.substr(name.rfind('.') + 1).c_str());
    const bool ok = exporter->Initialize(path, writer, settings) && exporter->Export(scene);
    // Text and code are copied out here because the exporter is deleted next.
    if (text) *text = exporter->GetLastErrorText();
    if (code) *code = exporter->GetLastErrorID();
    exporter->Delete();
    return ok;
  }

  KFbxKitManager* manager = nullptr;
  KFbxIOFormatRegistry* registry = nullptr;
  KFbxIOSettings* settings = nullptr;
};
