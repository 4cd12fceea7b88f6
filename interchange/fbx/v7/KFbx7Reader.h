#pragma once
// KFbx7Reader: reads an FBX 7 file (ASCII or binary, versions 7000 to 7999)
// into a kit document, normally a KFbxScene, through one KFbxFieldFile.
//
// Life of a reader (the importer drives it): OpenFile (header, optionally the
// global settings and the definition counts), ReadOptions (takes, current
// take, model and device counts), ReadDocument (the whole content), then
// CloseFile or the destructor. A read may be repeated on the same open file.
//
// The reader base's operations map to this reader's roles as follows:
// OpenFileByName opens a named file, IsFileOpen tells whether a field file
// exists, GetObjectCounts answers the definition counts, GetFileTimeMode the
// time mode of the global settings read at open, GetDocumentInfo the copy of
// the header's scene information made by ReadOptions, GetTakeEntries the take
// list, SetProgressMeter the progress object, ReadObjectContent reads a
// property block at the current position into an object.
//
// Read flow (ReadFrom): pre-import event, "GlobalSettings", "Documents",
// "References", "Definitions" (types and property templates), "Objects" (in
// type order), "Connections", default-camera adoption, takes, "Embedding",
// scene post-processing, document-name prefixes; post-import event on
// success. Errors use the reader base's table (KFbxReader::EError). The
// numeric locale is never changed: the field file parses numbers in the C
// format. A protected file reads only when "Import|AdvOptGrp|FileFormat|Fbx|
// Password" matches its password (else eWrongPassword, no post-import
// event). A video's embedded "Content" is extracted into the media folder
// (the option "Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", the
// importer's folder, else the file's name with ".fbm") and the video, and
// through it its file texture, point at the copy.

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/fbx/common/KFbxReaderCore.h"

class KFbxFieldFile;
class KFbxImporter;
class KFbxGlobalSettings;
struct KFbx7ReaderImpl;

// ReadOptions' flag parses the file. CloseFile fails with eFileNotOpened
// without a file. GetObjectCounts answers false (counts cleared) when no
// definition counts were read.

class KFbx7Reader : public KFbxVersionReader<KFbx7ReaderImpl> {
public:
  // importer may be null (then no option tree is taken; SetIOSettings sets one).
  KFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int readerId);
  ~KFbx7Reader() override;

  // From the file version: version / 1000, version % 1000 / 100, version % 100.
  void GetVersionNumbers(int& major, int& minor, int& revision) override;

  // This version's names of the reader operations.
  void GetFileVersion(int& major, int& minor, int& revision);
  bool OpenFileWithFlags(const char* fileName, int flags);
  bool IsOpen();
  void ReadPropertiesInto(KFbxObject* object);
  bool GetDefinitionCounts(KFbxObjectTally& counts);
  bool GetTimeMode(int& timeMode);
  KFbxDocumentInfo* GetHeaderSceneInfo();
  KPtrArray<KFbxTakeEntry*>* GetTakeList();
  bool GetDefaultResolution(KString& cameraName, KString& resolutionMode, double& width, double& height);
  void SetProgress(KFbxProgress* progress);

  // The global settings read at open ("TempGlobalSettings").
  KFbxGlobalSettings* GetOpenGlobalSettings() const;
};

// The kit class of an object read from a file: the renamed procedural,
// environment and swatch classes when registered; else the manager's class of
// (type, sub-type), the class named like the sub-type, the class named like
// the type; else a new class "type_subtype" (derived from KFbxObject, or from
// KFbxNodeAttribute for node attributes), registered once. Invalid only
// without a manager.
KFbxClassHandle KFbxResolveObjectClass(KFbxKitManager* manager, const char* className, const char* typeName,
                                       const char* subTypeName);
// Makes a KFbx7Reader (KFbxNew) for the FBX reader family's probe.
KFbxReader* KFbxMakeFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int index);
// Installs the FBX 7 reader as the FBX family's 7.x class and the family's
// creator (done before main when this library is linked). Idempotent.
void KFbxFbxReadersInitialize();
