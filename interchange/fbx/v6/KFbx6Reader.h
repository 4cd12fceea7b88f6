#pragma once
// KFbx6Reader: reads an FBX file of major version 6 (ASCII or binary, with
// "Properties60" or "Properties70" blocks) into a kit document, normally a
// KFbxScene, through one KFbxFieldFile.
//
// The reader base's operations map to this reader's roles as for the FBX 7
// reader: OpenFile (flag bit 0 reads the global settings preview, bit 1 the
// statistics), OpenFileByName, CloseFile, IsFileOpen, ReadOptions (the
// summary, else counting), ReadDocument, ReadObjectContent (a property block
// without node-attribute records), GetAxisAndUnit, GetObjectCounts (the
// statistics), GetFileTimeMode, GetDocumentInfo (the summary's scene info),
// GetTakeEntries, SetProgressMeter, SetMediaFolder.
//
// Read flow (ReadFrom): pre-import event, password check, scene cleared,
// "Document" name, "References", "Definitions" (types and templates),
// "Switcher", "Objects" (type by type in definition order), texture names,
// "Version5" settings, "Connections", takes, scene fix-ups (producer cameras
// and switchers, old skeletons, layer references, imported-name decoding),
// media folder, document prefixes; post-import event on success. The numeric
// locale is never switched: the field file parses numbers in the C format.

#include "interchange/fbx/common/KFbxReaderCore.h"

class KFbxFieldFile;
class KFbxImporter;
struct KFbx6ReaderImpl;

// ReadOptions' flag counts the contents when the file has no summary.
// ReadObjectContent reads a property block without node-attribute records.

class KFbx6Reader : public KFbxVersionReader<KFbx6ReaderImpl> {
public:
  // importer may be null (then no option tree is taken; SetIOSettings sets one).
  KFbx6Reader(KFbxKitManager* manager, KFbxImporter* importer, int readerId);
  ~KFbx6Reader() override;

  // This version's names of the reader operations.
  void QueryFileVersion(int& major, int& minor, int& revision);
  bool OpenInputWithFlags(const char* fileName, int flags);
  bool OpenInputStream(KFbxStream* stream);
  bool OpenInput(const char* fileName);
  bool CloseInput();
  bool IsInputOpen();
  bool ReadImportOptions(bool countIfMissing);
  bool ReadImportOptionsFrom(KFbxFieldFile* file, bool countIfMissing);
  bool ReadDocumentFrom(KFbxDocument* document, KFbxFieldFile* file);
  void ReadObjectPropertyBlock(KFbxObject* object);
  // False when either output is null.
  bool GetAxisInfo(KFbxAxisConvention* axisSystem, KFbxUnitScale* unit);
  bool GetStatistics(KFbxObjectTally& counts);
  bool GetFrameRate(int& timeMode);
  KFbxDocumentInfo* GetSceneInfo();
  void SetProgress(KFbxProgress* progress);
  void SetEmbeddedMediaFolder(const char* folder);
};

// Makes a KFbx6Reader (KFbxNew) for the FBX reader family's probe.
KFbxReader* KFbxMakeFbx6Reader(KFbxKitManager* manager, KFbxImporter* importer, int index);
// Installs the FBX 6 reader as the FBX family's 6.x class (done before main
// when this library is linked). Idempotent.
void KFbxFbx6ReaderInitialize();
