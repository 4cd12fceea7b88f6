#pragma once
// KFbxImporter: the door through which a file becomes a kit document. Create it
// through the manager, Initialize it with a UTF-8 file name (or a stream), a
// reader format index of the manager's format registry (negative: chosen by
// the name's extension, else the native reader) and an option tree (null: its
// own). Initialising creates the reader, opens the file and fetches what the
// file says about itself (version, time mode, object counts, camera
// resolution); FBX files above major version 7 are refused. Import then reads
// the file into a document, blocking or on a worker thread that PollImport
// collects. The reader stays open until the next Initialize or destruction.
//
// Threads: as for KFbxExporter; destroying the importer waits for the worker.

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOWorker.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"

class KFbxDocumentInfo;
class KFbxFieldFile;
class KFbxIOFormatRegistry;
class KFbxIOSettings;
class KFbxStream;
class KFbxReader;

class KFbxImporter : public KFbxIO {
public:
  static KFbxClassHandle ClassId();
  static KFbxImporter* Create(KFbxKitManager* manager, const char* name);
  // Created in the container's manager and connected to it as a source; null
  // for a null container.
  static KFbxImporter* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  void Destroy(bool recursive, bool dependents) override;
  ~KFbxImporter() override;

  // Stream form: the stream (made with KFbxNew) belongs to the importer from
  // now on, even when the call fails; the format is the first reader format;
  // the int is ignored.
  virtual bool Initialize(KFbxStream* stream, int ignored = 0, KFbxIOSettings* settings = nullptr);
  virtual bool Initialize(const char* fileName, int formatIndex = -1, KFbxIOSettings* settings = nullptr);
  // The stream of the last stream-form Initialize (null otherwise).
  virtual KFbxStream* GetSourceStream() const { return mSourceStream; }
  KFbxStream* GetStream() const { return GetSourceStream(); }

  // Open flags handed to the reader at the next Initialize.
  void SetPreloadGlobalSettings(bool on) { mPreloadGlobalSettings = on; }
  void SetPreloadObjectCounts(bool on) { mPreloadObjectCounts = on; }
  // Null or empty stores an empty text.
  void SetMediaFolder(const char* folder) { mMediaFolder = folder ? folder : ""; }
  const KString& GetMediaFolder() const { return mMediaFolder; }
  // A tree handed in stays the caller's.
  void SetIOSettings(KFbxIOSettings* settings) { mSettings.Set(settings); }
  KFbxIOSettings* GetIOSettings() const { return mSettings.Get(); }
  // An integer handed to the readers this importer creates.
  int GetReaderFlags() const { return mReaderFlags; }
  void SetReaderFlags(int flags) { mReaderFlags = flags; }

  // A major version from 1 to 4 is reported as 5, 0, 0.
  void GetVersionNumbers(int& major, int& minor, int& revision) const;
  // The file's axis system and unit (the defaults when the reader reported
  // none); false when an output is missing.
  bool GetAxisAndUnit(KFbxAxisConvention* axisSystem, KFbxUnitScale* unit) const;
  // False while the reader reported no time mode.
  bool GetFileTimeMode(int& timeMode) const;
  void GetObjectCounts(KFbxObjectTally& counts) const { counts = mObjectCounts; }
  // False when the output is missing.
  bool GetObjectCounts(KFbxObjectTally* counts) const;
  bool GetCameraResolutionInfo(KString& cameraName, KString& resolutionMode, double& width, double& height) const;
  KFbxFileHeaderRecord* GetFileHeaderRecord() { return &mHeader; }
  int GetFormatIndex() const { return mFormatIndex; }
  bool IsFbxFormat() const;
  // Whether the file name's extension is the native reader format's.
  bool IsNativeExtension() const;

  // Take queries: FBX formats only; the first fetches the file's options.
  int GetTakeEntryCount();
  KFbxTakeEntry* GetTakeEntry(int index);
  void GetActiveTakeName(KString& out);
  KFbxDocumentInfo* GetFileDocumentInfo();

  // Blocking: the import's result. Threaded: true when the worker started.
  bool Import(KFbxDocument* document, bool threaded = false);
  // As KFbxExporter::PollExport.
  bool PollImport(bool& result);
  void SetProgressHandler(KFbxProgress::Callback handler) { mProgress.callback = handler; }
  float GetProgressPercent(KString& status) const { return mProgress.GetProgress(&status); }
  // The same two, by their object-creation names (null removes the callback).
  void SetProgressCallback(KFbxProgress::Callback callback) { SetProgressHandler(callback); }
  float GetProgress(KString* status) const { return mProgress.GetProgress(status); }

  KFbxReader* GetReader() const { return mReader; }

  // Reads a scene (or, for the second, the options) from a field file that
  // is already open, through a temporary legacy-version reader (installed by
  // the FBX library, see KFbxLegacyFbxTransfer.h). False with
  // eFileNotCreated without a field file, with eUnidentifiedError when the
  // document is not a scene or the read fails.
  bool ReadFromFieldFile(KFbxDocument* document, KFbxFieldFile* file);
  bool ReadOptionsFromFieldFile(KFbxFieldFile* file);

  KFbxImporter(KFbxKitManager* manager, const char* name);

private:
  KFbxIOFormatRegistry* GetRegistry() const;
  void Reset();
  // Destroys the reader, forgets what it reported and waits for a worker.
  void PrivateReset();
  void DestroySourceStream();
  bool Open(bool streamForm);
  // Opens by name when no reader exists (status eUninitializedFilename for
  // an empty name).
  bool EnsureReader();
  // The progress total becomes the sum of the object counts.
  bool StartProgress();
  // Releases the reader and the source stream after a failed open.
  bool FailOpen();
  bool FetchTakeEntries();
  bool ImportStep(KFbxDocument* document);

  // Working state.
  int32_t mFormatIndex = -1;
  KFbxReader* mReader = nullptr;
  KString mMediaFolder;
  bool mPreloadGlobalSettings = false;
  KFbxAxisConvention mAxisSystem;
  KFbxUnitScale mUnit;
  int32_t mTimeMode = 0;
  bool mPreloadObjectCounts = true;
  KFbxCountingObjectTally mObjectCounts;
  KFbxIOWorker mWorker;
  KFbxProgress mProgress;

  KFbxStream* mSourceStream = nullptr;
  bool mTakeEntriesLoaded = false;
  KPtrArray<KFbxTakeEntry*> mTakeEntries;
  KFbxDocumentInfo* mFileDocumentInfo = nullptr;
  KString mActiveTakeName;
  int32_t mMajor = 0, mMinor = 0, mRevision = 0;
  KFbxFileHeaderRecord mHeader;
  KFbxIOSettingsSlot mSettings;
  int32_t mReaderFlags = 0;
};
