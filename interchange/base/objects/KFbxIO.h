#pragma once
// The IO object base of importers and exporters, the abstract base of every file
// writer, and the exporter's export state (writer, background worker and
// progress) with its teardown.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProgress.h"

#include <functional>
#include <thread>

class KFbxDocument;
class KFbxIOFormatRegistry;
class KFbxIOSettings;

// The format registry's answers that KFbxIO and KFbxWriter give. The IO
// library, which lies above this one and defines the registry, installs them
// with it; without them (or without a registry) a format index is -1 and a
// format flag false. formatForFile: the format whose extension is the file
// name's (after its last '.'), else the native format; null names included.
struct KFbxIOFormatQueries {
  int (*formatForFile)(const KFbxIOFormatRegistry* registry, const char* fileName, bool writer);
  bool (*isFbxWriterFormat)(const KFbxIOFormatRegistry* registry, int index);
};
// Copied; null removes them.
void KFbxSetIOFormatQueries(const KFbxIOFormatQueries* queries);

class KFbxIO : public KFbxObject {
public:
  enum EError {
    eFileCorrupted,
    eFileVersionNotSupportedYet,
    eFileVersionNotSupportedAnymore,
    eFileNotOpened,
    eFileNotCreated,
    eOutOfDiskSpace,
    eUninitializedFilename,
    eUnidentifiedError,
    eIndexOutOfRange,
    ePasswordError,
    eEmbeddedOutOfSpace,
    eErrorCount
  };
  static KFbxClassHandle ClassId();
  static KFbxIO* Create(KFbxKitManager* manager, const char* name);
  static KFbxIO* CreateIn(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  bool SetFileName(const char* name) {
    mFileName = name;
    return true;
  }
  KString GetFileName() const { return mFileName; }
  // The warning text: problems of the last transfer that did not stop it,
  // one line each.
  KString GetStatusText() const { return mWarningText; }
  void GetWarningText(KString& out) const { out = mWarningText; }
  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }
  // The manager's writer (reader) format for the file name's extension, else
  // its native one; -1 without a registry.
  int GetWriterFormatForFile(const char* fileName) const;
  int GetReaderFormatForFile(const char* fileName) const;

  KFbxIO(KFbxKitManager* manager, const char* name);

protected:
  // Importers and exporters replace it with their reader's or writer's.
  KString& GetWarningTextObject() { return mWarningText; }
  void ClearWarningText() { mWarningText = ""; }

private:
  KFbxError mError;
  KString mFileName;
  KString mWarningText;
};

// The root node of a scene document (null for another document). The scene
// library, which lies above this one, installs it; until then writers find no
// root node. Nodes are otherwise walked here through their connections: the
// children of a node are its sources of class KFbxNode, in connection order.
using KFbxSceneRootNodeFunction = KFbxObject* (*)(const KFbxDocument* scene);
void KFbxSetSceneRootNodeFunction(KFbxSceneRootNodeFunction function);
bool KFbxHasSceneRootNodeFunction();

// Base of every file writer (not a kit object): constructed by each concrete
// writer with the manager and its format id; owners run the destructor and free
// it through the kit's free hook.
class KFbxWriter {
public:
  enum EError {
    eFileCorrupted,
    eFileNotOpened,
    eFileNotCreated,
    eOutOfDiskSpace,
    eEmbeddedOutOfSpace,
    eInvalidDocumentHandle,
    eDocumentNotSupported,
    eUnidentifiedError,
    eErrorCount
  };

  KFbxWriter(KFbxKitManager* manager, int formatId);
  virtual ~KFbxWriter();
  virtual bool OpenOutput(const char* fileName) = 0;
  // Ends the output: a writer that writes beside its target places the file
  // only here, so its failure (a full disk) is the write's.
  virtual bool CloseOutput() = 0;
  // Ends an output whose writing failed or was given up, leaving no file of
  // it where a writer can: writers that place their file on a clean close
  // discard it; the others close it as CloseOutput does.
  virtual void AbandonOutput() {
    if (IsOutputOpen()) CloseOutput();
  }
  virtual bool IsOutputOpen() = 0;
  virtual void TakeOptions() = 0;
  virtual bool WriteDocument(KFbxDocument* document) = 0;
  virtual bool PrepareScene(KFbxDocument* scene) = 0;
  virtual bool FinishScene(KFbxDocument* scene) = 0;
  virtual void WriteObjectProperties(KFbxObject*) {}
  // The first marked node down the single chain below the scene's root node
  // (the root with exactly one child, that child with exactly one child, and
  // so on); null when the chain branches or ends without a marked node.
  virtual KFbxObject* FindMarkedChainNode(KFbxDocument* scene);
  // Appends "\n    " and the name of every node of the subtree (the node
  // first, then its children in order, each through this operation) whose
  // name holds a blank, a tab or a newline; false when any did.
  virtual bool CheckNodeNames(KFbxObject* node, KString& report);
  virtual int GetOptionWord() const { return mOptionWord; }
  virtual void SetOptionWord(int value) { mOptionWord = value; }
  virtual void FinishWrite() {}
  // The option tree the writer reads (not owned; concrete writers take the
  // exporter's when they are made).
  virtual KFbxIOSettings* GetIOSettings() const { return mSettings; }
  virtual void SetIOSettings(KFbxIOSettings* settings) { mSettings = settings; }
  // The export's progress; the base ignores it.
  virtual void SetProgressMeter(KFbxProgress*) {}

  // The exporter's names for the slots above: the output is created by
  // OpenOutput, the preferred options stored by TakeOptions, the output
  // option value is the option word and the warning text the message text.
  // Writers override the virtual forms.
  bool CreateOutput(const char* fileName) { return OpenOutput(fileName); }
  void PutDefaultOptions() { TakeOptions(); }
  int GetOutputOptionValue() const { return GetOptionWord(); }
  void SetOutputOptionValue(int value) { SetOptionWord(value); }
  void GetWarningText(KString& out) const { out = mMessageText; }

  KFbxKitManager* GetManager() const { return mManager; }
  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }
  bool SetFileVersion(const KString& version) {
    mFileVersion = version;
    return true;
  }
  const KString& GetFileVersion() const { return mFileVersion; }
  KString GetMessageText() const { return mMessageText; }
  KString& GetMessageTextRef() { return mMessageText; }
  void ClearMessageText() { mMessageText = ""; }
  int GetFormatId() const { return mFormatId; }
  // The registry's FBX flag of this writer's format; false for a format id
  // outside the registry.
  bool GetFormatFlag() const;
  // Notices through the manager's notice log (skipped, answering -1, when the
  // manager has none): kind 6 with the file name of a texture the writer
  // cannot find to embed; kind 7 with a sentence on a problem met while
  // writing. Otherwise the occurrence's index.
  int32_t NoticeMissingMedia(const char* fileName);
  int32_t NoticeWriteProblem(const char* sentence);

private:
  KFbxKitManager* mManager;
  KString mFileVersion;
  [[maybe_unused]] double mReal = 0.0;
  [[maybe_unused]] int32_t mWord = 0;
  KFbxError mError;
  KString mMessageText;
  int32_t mFormatId;
  int32_t mOptionWord = 0;
  KFbxIOSettings* mSettings = nullptr;
};

// The export state of an exporter: the chosen format, the writer of the current
// export (owned), the worker of a background export and the progress.
class KFbxExporterPrivate {
public:
  KFbxExporterPrivate() = default;
  KFbxExporterPrivate(const KFbxExporterPrivate&) = delete;
  KFbxExporterPrivate& operator=(const KFbxExporterPrivate&) = delete;
  // Waits for a background export before anything it may use is released.
  ~KFbxExporterPrivate() { Release(); }

  // Takes over a writer made with KFbxNew (a previous one is destroyed).
  void SetWriter(KFbxWriter* writer);
  KFbxWriter* GetWriter() const { return mWriter; }
  // Runs export on a worker thread; false while one runs already.
  bool StartBackground(std::function<bool()> exportJob);
  bool IsRunning() const { return mRunning.load(); }
  bool GetExportResult() const { return mResult.load(); }
  // Waits for the worker (without a time limit), then releases the writer.
  void Release();
  KFbxProgress& GetProgress() { return mProgress; }

  int32_t formatIndex = -1;

private:
  void WaitForWorker();

  KFbxWriter* mWriter = nullptr;
  std::thread* mWorker = nullptr;
  std::atomic<bool> mResult{false};
  std::atomic<bool> mRunning{false};
  KFbxProgress mProgress;
};
