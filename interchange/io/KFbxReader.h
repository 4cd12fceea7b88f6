#pragma once
// KFbxReader: abstract base of every file reader of the kit. A reader is made
// by its format's create function (KFbxIOFormatRegistry) with the manager, the
// importer and its format index, takes the importer's option tree in its
// constructor and is destroyed by the importer (KFbxDelete). The importer
// talks to it only through the operations declared here.
//
// Readers report errors by setting a code of the reader error table (EError)
// in GetStatus(), with the table text or a text of their own, and append one
// line per non-fatal problem to the warning text.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"

#include <cstdint>

class KFbxKitManager;
class KFbxDocument;
class KFbxScene;
class KFbxDocumentInfo;
class KFbxIOSettings;
class KFbxStream;
class KFbxObject;
class KFbxObjectTally;
class KFbxProgress;
class KFbxTakeEntry;

class KFbxReader {
public:
  enum EError {
    eFileCorrupted,
    eFileVersionNotSupportedYet,
    eFileVersionNotSupportedAnymore,
    eFileNotOpened,
    eFileNotCreated,
    eWrongPassword,
    eStreamOptionsNotSet,
    eInvalidDocumentHandle,
    eDocumentNotSupported,
    eUnidentifiedError,
    eErrorCount
  };
  // Open flags of OpenFile.
  enum EOpenFlag { eReadGlobalSettings = 1, eReadObjectCounts = 2 };

  KFbxReader(KFbxKitManager* manager, int readerId);
  KFbxReader(const KFbxReader&) = delete;
  KFbxReader& operator=(const KFbxReader&) = delete;
  virtual ~KFbxReader();

  // Base: 0, 0, 0.
  virtual void GetVersionNumbers(int& major, int& minor, int& revision);
  // Base: ignores the flags and opens by name.
  virtual bool OpenFile(const char* fileName, int flags);
  // Base, for readers that open files only: a stream naming an existing file
  // opens that file; any other stream is copied, in reads of 32,768 bytes,
  // into a new temporary file ("kfbxreader" prefix, made with mkstemp in
  // $TMPDIR, else the system's temporary folder) which is then opened and is
  // removed when the reader goes. The stream is borrowed: its owner (the
  // importer) keeps and destroys it. False for a null stream, a temporary
  // file that cannot be made or a short write.
  virtual bool OpenStream(KFbxStream* stream);
  virtual bool OpenFileByName(const char* fileName) = 0;
  virtual bool CloseFile() = 0;
  virtual bool IsFileOpen() = 0;
  // Reads what the file says about its content (takes, document info)
  // without building objects.
  virtual bool ReadOptions(bool parseFile) = 0;
  // Builds the file's content into the document.
  virtual bool ReadDocument(KFbxDocument* document) = 0;
  virtual void ReadObjectContent(KFbxObject*) {}
  // Base: false (nothing reported, the outputs untouched).
  virtual bool GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit);
  // Base: false.
  virtual bool GetObjectCounts(KFbxObjectTally& counts);
  // Base: writes 0 and answers false (no time mode reported).
  virtual bool GetFileTimeMode(int& timeMode);
  // Base: null. Readers answer what they have read; the importer copies it.
  virtual KFbxDocumentInfo* GetDocumentInfo() { return nullptr; }
  virtual KPtrArray<KFbxTakeEntry*>* GetTakeEntries() { return nullptr; }
  // True with the four values when the camera resolution was set.
  virtual bool GetCameraResolutionInfo(KString& cameraName, KString& resolutionMode, double& width, double& height);
  virtual KFbxIOSettings* GetIOSettings() { return mSettings; }
  virtual void SetIOSettings(KFbxIOSettings* settings) { mSettings = settings; }
  virtual void SetProgressMeter(KFbxProgress*) {}
  virtual void SetMediaFolder(const char*) {}
  // The duplicate node names of a scene, each once, as "\n    " + name
  // appended to out; true when there is none.
  virtual bool ListDuplicateNodeNames(KFbxDocument* document, KString& out);

  KFbxKitManager* GetManager() const { return mManager; }
  int GetReaderId() const { return mReaderId; }
  // The scene a ReadDocument fills: null, with eStreamOptionsNotSet for no
  // document, eInvalidDocumentHandle for a document that is not a scene and
  // eFileNotOpened when fileOpen is false.
  KFbxScene* SceneToRead(KFbxDocument* document, bool fileOpen = true);
  KFbxError& GetStatus() { return mStatus; }
  int GetLastErrorCode() const { return mStatus.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mStatus.GetLastErrorText(); }
  void GetWarningText(KString& out) const { out = mWarningText; }
  KString& GetWarningTextObject() { return mWarningText; }
  void ClearWarningText() { mWarningText = ""; }
  // The first call wins: later calls change nothing.
  void SetCameraResolutionInfo(const char* cameraName, const char* resolutionMode, double width, double height);
  // Whether the reader's format was registered as built-in.
  bool IsBuiltInFormat() const;
  // The plug-in modules' services. ReadPluginParameters hands a parameters
  // object read from the current field to the plug-in of that name and
  // version; a missing plug-in is noted (kind 7) in the manager's notice log
  // when a host made one. The notifications run every plug-in's read hooks.
  // The kit's own programs load no plug-in and make no notice log.
  void ReadPluginParameters(const char* pluginName, const char* pluginVersion);
  void NotifyPluginsBeforeRead(KFbxDocument* document);
  void NotifyPluginsAfterRead(KFbxDocument* document);
  // A problem met while reading, as a kind-7 notice with the sentence as its
  // detail; -1 (nothing recorded) without notice log, else the occurrence.
  int32_t NoticeReadProblem(const char* sentence);
  // The temporary copy made by OpenStream (empty when none).
  const KString& GetTemporaryCopy() const { return mTemporaryCopy; }

private:
  KFbxKitManager* mManager;
  KFbxCameraResolution mCameraResolution;
  KFbxError mStatus;
  KString mWarningText;
  int32_t mReaderId;
  KFbxIOSettings* mSettings = nullptr;
  KString mTemporaryCopy;
};
