#pragma once
// KFbxLegacyReader: reads FBX files of major version 5 and older (and legacy
// content nested in an open field file, such as character-pose scenes) into
// a kit scene, through one KFbxFieldFile.
//
// Two arrangements are read. Model layout: every model is a top-level
// "Model" block with its materials, textures and geometry inside, followed by
// top-level blocks ("SceneGenericPersistence", "CHARACTER", "Media",
// "GoboManager", "RendererSetting", "Settings", "Takes"); files before 5.8
// and 5.8.0 files without "Definitions" are read this way. Object layout:
// "Definitions", "Objects", "Connections", "Version5" and "Takes".
//
// The reader base's operations map to the legacy roles: OpenFile /
// OpenFileByName (OpenInput), CloseFile (CloseInput), IsFileOpen,
// ReadOptions (summary, else counting), ReadDocument, GetDocumentInfo,
// GetTakeEntries, SetMediaFolder. ReadOptionsFrom and ReadSceneFrom accept
// another, already open field file which is swapped in for the call.

#include "interchange/fbx/common/KFbxReaderCore.h"

class KFbxFieldFile;
class KFbxImporter;
struct KFbxLegacyReaderImpl;

class KFbxLegacyReader : public KFbxFieldFileReader {
public:
  // Layout of the file being read.
  enum ELayout { eObjectLayout = 0, eModelLayout = 1 };

  KFbxLegacyReader(KFbxKitManager* manager, KFbxImporter* importer, int readerId);
  ~KFbxLegacyReader() override;

  bool OpenFileByName(const char* fileName) override;
  // Opens the caller's stream itself, without a temporary copy.
  bool OpenStream(KFbxStream* stream) override;
  bool CloseFile() override;
  bool IsFileOpen() override;
  bool ReadOptions(bool countIfMissing) override;
  bool ReadDocument(KFbxDocument* document) override;
  KFbxDocumentInfo* GetDocumentInfo() override;
  KPtrArray<KFbxTakeEntry*>* GetTakeEntries() override;
  void SetIOSettings(KFbxIOSettings* settings) override;
  void SetMediaFolder(const char* folder) override;

  // The options pass on file (null: the reader's own).
  virtual bool ReadImportOptionsFrom(KFbxFieldFile* file, bool countIfMissing);
  // The read sequence into scene on file (null: the reader's own, with its
  // password check; a given file is read from its current scope).
  virtual bool ReadSceneFrom(KFbxScene* scene, KFbxFieldFile* file);

  // This reader's names of the reader operations.
  void QueryFileVersion(int& major, int& minor, int& revision) { GetVersionNumbers(major, minor, revision); }
  bool OpenInputStream(KFbxStream* stream) { return OpenStream(stream); }
  bool OpenInput(const char* fileName) { return OpenFileByName(fileName); }
  bool OpenInputByName(const char* fileName) { return OpenFileByName(fileName); }
  bool CloseInput() { return CloseFile(); }
  bool IsInputOpen() { return IsFileOpen(); }
  bool ReadImportOptions(bool countIfMissing) { return ReadOptions(countIfMissing); }
  KFbxDocumentInfo* GetSceneInfo() { return GetDocumentInfo(); }
  void SetEmbeddedMediaFolder(const char* folder) { SetMediaFolder(folder); }

  // The layout decided for the file being read.
  ELayout GetLayout() const;
  // The layout of a version (5800 with and without "Definitions").
  static ELayout LayoutOfVersion(int major, int minor, int revision, bool hasDefinitions);

private:
  // OpenFileByName's and OpenStream's work on a named file or a stream.
  bool OpenSource(const char* fileName, KFbxStream* stream);
  friend struct KFbxLegacyReaderImpl;
  KFbxLegacyReaderImpl* mImpl;
};

// Makes a KFbxLegacyReader (KFbxNew) for the FBX reader family's probe.
KFbxReader* KFbxMakeLegacyReader(KFbxKitManager* manager, KFbxImporter* importer, int index);
// Installs the legacy reader as the FBX family's class below version 6 and
// as the importer's legacy field-file transfer (done before main when this
// library is linked). Idempotent.
void KFbxLegacyReaderInitialize();
// Nested legacy reads (each character-pose scene re-enters the reader)
// deeper than this are refused.
constexpr int kKFbxLegacyMaxNesting = 8;
