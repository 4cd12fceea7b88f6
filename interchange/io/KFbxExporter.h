#pragma once
// KFbxExporter: the door through which a kit document goes into a file. Create
// it through the manager, Initialize it with a UTF-8 file name, a writer format
// index of the manager's format registry (negative: chosen by the name's
// extension, else the native writer) and an option tree (null: its own), then
// Export, blocking or on a worker thread that PollExport collects. Each export
// creates the format's writer, lets it create the output and write the
// document, copies its status and warnings, and destroys it.
//
// Threads: while a threaded export runs, only the progress (GetProgressPercent)
// may be used from the caller's thread; do not initialise, export again or
// change the option tree until PollExport answers false. Destroying the
// exporter waits for the worker.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOWorker.h"

class KFbxFieldFile;
class KFbxIOFormatRegistry;
class KFbxIOSettings;

class KFbxExporter : public KFbxIO {
public:
  static KFbxClassHandle ClassId();
  static KFbxExporter* Create(KFbxKitManager* manager, const char* name);
  // Created in the container's manager and connected to it as a source; null
  // for a null container.
  static KFbxExporter* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  void Destroy(bool recursive, bool dependents) override;
  ~KFbxExporter() override;

  // Answers true; the format index is not checked here (a bad one makes the
  // export fail with status eFileNotCreated).
  virtual bool Initialize(const char* fileName, int formatIndex = -1, KFbxIOSettings* settings = nullptr);
  int GetFormatIndex() const;
  bool IsFbxFormat() const;
  // The registry's version tags of the format (null-terminated), or null.
  const char* const* GetWriterVersionTags() const;
  // Handed to the writer before it creates the output (at once when a writer
  // exists already).
  bool SetOutputVersion(const KString& versionTag, int optionValue);
  const KString& GetOutputVersion() const { return mOutputVersion; }
  int GetOutputOptionValue() const { return mOutputOptionValue; }
  // Only for a non-empty mode and width and height both above 0.
  void SetCameraResolutionInfo(const KString& cameraName, const KString& resolutionMode, double width, double height);
  KFbxFileHeaderRecord* GetFileHeaderRecord() { return &mHeader; }
  // A tree handed in stays the caller's.
  void SetIOSettings(KFbxIOSettings* settings);
  KFbxIOSettings* GetIOSettings() const { return mSettings.Get(); }
  // Creates the writer (without output) when there is none and lets it store
  // its preferred options; false with eFileNotCreated when none can be made.
  bool ApplyWriterDefaults();
  void SetProgressHandler(KFbxProgress::Callback handler);
  float GetProgressPercent(KString& status) const;

  // Blocking: the export's result. Threaded: true when the worker started.
  bool Export(KFbxDocument* document, bool threaded = false);
  // True while a threaded export runs; once it has ended, joins the worker,
  // writes its result and answers false (later calls leave result alone).
  bool PollExport(bool& result);
  // Writes the document into a field file that is already open, through a
  // temporary legacy-version writer (installed by the FBX library, see
  // KFbxLegacyFbxTransfer.h); the warning text becomes the writer's. False
  // with eFileNotCreated without a field file, with eOutOfDiskSpace when the
  // write fails.
  bool WriteIntoFieldFile(KFbxDocument* document, KFbxFieldFile* file);

  KFbxExporter(KFbxKitManager* manager, const char* name);

private:
  void Reset();
  KFbxIOFormatRegistry* GetRegistry() const;
  // Creates the writer when there is none; false when none can be made.
  bool EnsureWriter();
  bool OpenOutput();
  bool ExportStep(KFbxDocument* document);

  KFbxExporterPrivate* mPrivate;
  KString mOutputVersion;
  int32_t mOutputOptionValue = 0;
  KFbxFileHeaderRecord mHeader;
  KFbxIOSettingsSlot mSettings;
  KFbxIOWorker mWorker;
};
