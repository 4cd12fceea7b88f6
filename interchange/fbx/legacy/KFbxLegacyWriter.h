#pragma once
// KFbxLegacyWriter: writes a kit scene as legacy FBX content (file version
// 5800, version tag "FBX53_KN55") through one KFbxFieldFile.
//
// Two uses: as a content writer, WriteContent(scene, file) writes the content
// into a field file another writer holds open (the nested scene of a
// character pose; KFbxExporter::WriteIntoFieldFile); the caller keeps owning
// and closing that file and no summary is written into it. As a file writer,
// OpenOutput, WriteDocument and CloseOutput write a whole 5800 file with a
// "Summary" extension section. No registry entry creates the writer.
//
// Content of the main section, in order, each when its option is on and
// there is something to write: "Media", "Switcher", one "Model" block per
// node below the root (flat, depth-first; geometry, materials, textures and
// skin links inline), the password, "Takes", "GoboManager",
// "SceneGenericPersistence", "AmbientRenderSettings", "FogOptions",
// "ShadowPlanes", "RendererSetting", "Settings".
//
// Legacy content is always written in the model layout: curves use key
// version 4004 and models carry no "Properties" block.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/fbx/common/KFbxWriterCore.h"
#include "interchange/base/strings/KString.h"

class KFbxDocument;
class KFbxExporter;
class KFbxFieldFile;
class KFbxKitManager;
struct KFbxLegacyWriterImpl;

class KFbxLegacyWriter : public KFbxFieldFileWriter {
public:
  // Error codes of this writer (the KFbxWriter table's texts).
  enum ELegacyError {
    eLegacyFileCorrupted = 0,
    eLegacyFileNotOpened = 1,
    eLegacyFileNotCreated = 2,
    eLegacySectionFailed = 3,
    eLegacyNullDocument = 4,
    eLegacyNotAScene = 5,
    eLegacyOtherFileError = 6
  };

  // Takes the exporter's option tree (when there is an exporter).
  KFbxLegacyWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId);
  ~KFbxLegacyWriter() override;

  // FileCreate: a field file with a 5800 header record (no time stamp).
  bool OpenOutput(const char* fileName) override;
  void TakeOptions() override;
  // Null document: error 4; no scene: error 5. Otherwise PrepareScene,
  // WriteContent into the writer's own file, FinishScene.
  bool WriteDocument(KFbxDocument* document) override;
  // With the version tag "FBX53_KN55" only: transform curve nodes made,
  // pivot states reset, pivot animation converted, NURBS surfaces converted
  // and names made unique. The scene keeps these changes.
  bool PrepareScene(KFbxDocument* scene) override;
  bool FinishScene(KFbxDocument* scene) override;
  // The whole content into file (left open, no summary), or into the
  // writer's own file followed by its summary. False for a null document
  // or one that is no scene (without error), and when the file reported an
  // error.
  bool WriteContent(KFbxDocument* document, KFbxFieldFile* file);

private:
  friend struct KFbxLegacyWriterImpl;
  KFbxLegacyWriterImpl* mImpl;
};

// Installs the exporter's WriteIntoFieldFile through this writer (done before
// main when linked); keeps the other functions of the legacy transfer.
void KFbxLegacyWriterInitialize();
