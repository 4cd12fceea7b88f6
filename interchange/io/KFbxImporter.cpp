/*
 * Opens a file or a stream through a reader made by the format registry, keeps what the reader
 * reports on opening, and reads documents with it. Initialize resets the importer and opens the
 * source; later calls go through EnsureReader, which opens the named file again when no reader is
 * left. Take entries and document info are fetched on first request and again by each import of an
 * FBX format. A threaded import runs the same ImportStep on the worker, and PollImport collects
 * its result.
 */
#include "interchange/io/KFbxImporter.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxFbxReaderProbe.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"
#include "interchange/io/KFbxReader.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/document/KFbxScene.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr char kCurrentTakeOption[] = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
constexpr int kNewestFbxMajor = 7;

// Why a file named for reading cannot be opened when its name is at fault:
// nothing there, or a folder; empty otherwise (the reader then says why).
KString ImporterPathProblem(const KString& path) {
  if (path.IsEmpty()) return KString();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path.Text(), error);
  const KString quoted = KString("\"") + path + "\"";
  // Tested before error, because the library may set an error code for a missing file as well, and
  // the plainer message should win.
  if (status.type() == std::filesystem::file_type::not_found) return quoted + " not found";
  if (error) return quoted + ": " + error.message().c_str();
  if (status.type() == std::filesystem::file_type::directory) return quoted + " is a folder";
  return KString();
}

// The total the progress meter is reset to: counts of 3 and 4 give 7, and an empty tally gives 0.
float SumOfCounts(const KFbxObjectTally& counts) {
  float total = 0.0f;
  KString name;
  int32_t count = 0;
  for (int i = 0; i < counts.GetCount(); ++i)
    if (counts.GetItem(i, name, count)) total += float(count);
  return total;
}

}  // namespace

KFbxClassHandle KFbxImporter::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxImporter); }

KFbxImporter* KFbxImporter::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxImporter>(ClassId(), manager, name);
}

KFbxImporter* KFbxImporter::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxImporter>(ClassId(), container, name);
}

KFbxImporter::KFbxImporter(KFbxKitManager* manager, const char* name) : KFbxIO(manager, name) {}

KFbxImporter::~KFbxImporter() {
  // Normally emptied by Destroy already.
  PrivateReset();
  DestroySourceStream();
  mTakeEntries.DeleteObjects();
}

void KFbxImporter::Destroy(bool recursive, bool dependents) {
  Reset();
  // Releasing the settings needs the manager, so it is done before the base class destroys the
  // object.
  mSettings.Release(GetManager());
  KFbxIO::Destroy(recursive, dependents);
}

KFbxIOFormatRegistry* KFbxImporter::GetRegistry() const {
  KFbxKitManager* manager = GetManager();
  return manager ? manager->GetIOFormatRegistry() : nullptr;
}

// Drops the reader and the values Open took from it. Version numbers, header, file name and take
// entries stay; clearing those is left to Reset.
void KFbxImporter::PrivateReset() {
  // A running worker still uses the reader.
  mWorker.Wait();
  KFbxDelete(mReader);
  mReader = nullptr;
  mAxisSystem = KFbxAxisConvention();
  mUnit = KFbxUnitScale();
  mTimeMode = 0;
  mObjectCounts.Clear();
}

void KFbxImporter::DestroySourceStream() {
  KFbxDelete(mSourceStream);
  mSourceStream = nullptr;
}

// Clears what belongs to one source. The reader goes before the stream it may be reading from.
// Settings, format index, media folder and the preload switches are not touched, so Initialize
// sets the first two after this call.
void KFbxImporter::Reset() {
  PrivateReset();
  DestroySourceStream();
  mTakeEntriesLoaded = false;
  mTakeEntries.DeleteObjects();
  mActiveTakeName = "";
  KFbxIODeleteOwned(GetManager(), mFileDocumentInfo);
  mMajor = mMinor = mRevision = 0;
  SetFileName("");
  ClearWarningText();
  mHeader.Reset();
}

// Leaves no half-opened reader behind. It deletes the reader, so error text must be copied from it
// before this call. The file name survives, and EnsureReader can therefore try again.
bool KFbxImporter::FailOpen() {
  PrivateReset();
  DestroySourceStream();
  return false;
}

// Replaces the current reader with one for mFormatIndex. The stream form reads mSourceStream,
// which must already be set; the file form frees any stream left from before and uses the file
// name.
bool KFbxImporter::Open(bool streamForm) {
  PrivateReset();
  if (!streamForm) DestroySourceStream();
  mTakeEntriesLoaded = false;
  KFbxIOFormatRegistry* registry = GetRegistry();
  // The results of these two calls are discarded to clear old reports, so the same calls after a
  // failed CreateReader tell what this attempt left.
  KFbxTakeMissingCreator();
  KString damage;
  KFbxTakeFbxProbeDamage(damage);
  mReader = registry ? registry->CreateReader(GetManager(), this, mFormatIndex) : nullptr;
  // A named file that is not there or is a folder says so, whatever the
  // format (a reader may still open a name that is not a file itself).
  const KString pathProblem = streamForm ? KString() : ImporterPathProblem(GetFileName());
  if (!mReader) {
    // A reader family whose creator is not installed says so.
    const char* missing = KFbxTakeMissingCreator();
    // The FBX family probes the file: what its probe found keeps the reason.
    const bool damaged = KFbxTakeFbxProbeDamage(damage);
    // The reasons are ranked: a creator that is not installed, then a bad path, then damage found
    // by the probe, then the general text. A file that does not exist is thus reported as not
    // opened rather than as corrupted.
    if (!missing && !pathProblem.IsEmpty())
      GetError().SetLastErrorWithText(eFileNotOpened, pathProblem.Text());
    else if (!missing && damaged)
      GetError().SetLastErrorWithText(eFileCorrupted, damage.Text());
    else
      GetError().SetLastErrorWithText(eFileCorrupted,
                                      missing ? KFbxMissingCreatorText(missing).Text() : "Corrupted or invalid file.");
    DestroySourceStream();
    return false;
  }
  int flags = (mPreloadObjectCounts ? KFbxReader::eReadObjectCounts : 0) |
              (mPreloadGlobalSettings ? KFbxReader::eReadGlobalSettings : 0);
  // The preload flags reach the reader through OpenFile alone; OpenStream takes none.
  bool opened = streamForm ? mReader->OpenStream(mSourceStream) : mReader->OpenFile(GetFileName().Text(), flags);
  if (!opened) {
    int code = mReader->GetLastErrorCode();
    // The reader's code is passed on only if it lies between eFileCorrupted and eFileNotOpened.
    // Anything else, such as a failure that set no code, becomes eUnidentifiedError.
    if (code < KFbxReader::eFileCorrupted || code > KFbxReader::eFileNotOpened) code = eUnidentifiedError;
    if (!pathProblem.IsEmpty())
      GetError().SetLastErrorWithText(eFileNotOpened, pathProblem.Text());
    else
      GetError().SetLastErrorWithText(code, mReader->GetLastErrorText());
    return FailOpen();
  }
  // Copied into members so that the getters can answer later without calling the reader.
  mReader->GetAxisAndUnit(mAxisSystem, mUnit);
  mReader->GetFileTimeMode(mTimeMode);
  mReader->GetObjectCounts(mObjectCounts);
  mReader->GetVersionNumbers(mMajor, mMinor, mRevision);
  if (IsFbxFormat()) {
    // Major version 7 passes and 8 is refused. FailOpen leaves mMajor alone, so GetVersionNumbers
    // can still name the refused version.
    if (mMajor > kNewestFbxMajor) {
      KString text("FBX File version ");
      text += KString(int(mMajor));
      text += " is not supported in this product";
      GetError().SetLastErrorWithText(eFileVersionNotSupportedYet, text.Text());
      return FailOpen();
    }
    KFbxCameraResolution& resolution = mHeader.cameraResolution;
    resolution.valid = mReader->GetCameraResolutionInfo(resolution.cameraName, resolution.resolutionMode,
                                                        resolution.width, resolution.height);
  }
  return true;
}

bool KFbxImporter::StartProgress() {
  // Must follow Open, which fills mObjectCounts.
  mProgress.Reset(SumOfCounts(mObjectCounts));
  return true;
}

// Does nothing when a reader exists. Otherwise it can open by file name only, so after a failed
// stream import, where the name is empty, it reports eUninitializedFilename.
bool KFbxImporter::EnsureReader() {
  if (mReader) return true;
  if (GetFileName().IsEmpty()) {
    GetError().SetLastError(eUninitializedFilename);
    return false;
  }
  return Open(false);
}

bool KFbxImporter::Initialize(const char* fileName, int formatIndex, KFbxIOSettings* settings) {
  Reset();
  mSettings.Use(GetManager(), settings);
  // A negative index asks for the format to be found from the file name.
  if (formatIndex < 0) formatIndex = GetReaderFormatForFile(fileName);
  mFormatIndex = formatIndex;
  SetFileName(fileName);
  return EnsureReader() && StartProgress();
}

// The importer owns the stream from here on and frees it on a reset, a failed open or its own
// destruction. The index argument is ignored and format 0 is used.
bool KFbxImporter::Initialize(KFbxStream* stream, int, KFbxIOSettings* settings) {
  // The stream in use given again must survive the reset.
  if (stream == mSourceStream) mSourceStream = nullptr;
  Reset();
  mSettings.Use(GetManager(), settings);
  mFormatIndex = 0;
  mSourceStream = stream;
  if (!stream) {
    // Nothing to read from, and no name either.
    GetError().SetLastError(eUninitializedFilename);
    return false;
  }
  return Open(true) && StartProgress();
}

void KFbxImporter::GetVersionNumbers(int& major, int& minor, int& revision) const {
  // Major versions 1 to 4 are all reported as 5.0.0, so a stored 3.2.1 gives 5, 0, 0. Other
  // versions, including 0 when nothing was read, are given unchanged.
  if (mMajor >= 1 && mMajor <= 4) {
    major = 5;
    minor = revision = 0;
    return;
  }
  major = mMajor;
  minor = mMinor;
  revision = mRevision;
}

bool KFbxImporter::GetAxisAndUnit(KFbxAxisConvention* axisSystem, KFbxUnitScale* unit) const {
  if (!axisSystem || !unit) return false;
  *axisSystem = mAxisSystem;
  *unit = mUnit;
  return true;
}

bool KFbxImporter::GetObjectCounts(KFbxObjectTally* counts) const {
  if (!counts) return false;
  *counts = mObjectCounts;
  return true;
}

bool KFbxImporter::GetFileTimeMode(int& timeMode) const {
  // Zero stands for no known time mode; the caller's variable is then left as it was.
  if (mTimeMode == 0) return false;
  timeMode = mTimeMode;
  return true;
}

bool KFbxImporter::GetCameraResolutionInfo(KString& cameraName, KString& resolutionMode, double& width,
                                           double& height) const {
  return mHeader.cameraResolution.CopyTo(cameraName, resolutionMode, width, height);
}

bool KFbxImporter::IsFbxFormat() const {
  KFbxIOFormatRegistry* registry = GetRegistry();
  return registry && registry->IsFbxReaderFormat(mFormatIndex);
}

bool KFbxImporter::IsNativeExtension() const {
  KFbxIOFormatRegistry* registry = GetRegistry();
  const char* native = registry ? registry->GetReaderFormatExtension(registry->GetNativeReaderFormat()) : nullptr;
  return native && KFbxCompareIgnoreCase(KFbxGetExtension(GetFileName().Text()).Text(), native) == 0;
}

// Takes deep copies of the reader's take entries and document info, so they outlive the reader.
// The old copies are freed once ReadOptions has succeeded; a failure before that keeps them.
bool KFbxImporter::FetchTakeEntries() {
  if (!EnsureReader()) return false;
  if (!mReader->ReadOptions(true)) {
    GetError().SetLastError(eUnidentifiedError);
    return false;
  }
  mTakeEntries.DeleteObjects();
  if (KPtrArray<KFbxTakeEntry*>* entries = mReader->GetTakeEntries()) {
    for (int i = 0; i < entries->GetCount(); ++i)
      if (KFbxTakeEntry* copy = entries->GetAt(i) ? KFbxNew<KFbxTakeEntry>(*entries->GetAt(i)) : nullptr)
        if (mTakeEntries.Add(copy) < 0) KFbxDelete(copy);
  }
  KFbxIODeleteOwned(GetManager(), mFileDocumentInfo);
  if (KFbxDocumentInfo* info = mReader->GetDocumentInfo()) {
    mFileDocumentInfo = KFbxDocumentInfo::Create(GetManager(), "");
    if (mFileDocumentInfo) mFileDocumentInfo->Copy(*info);
  }
  mActiveTakeName = mSettings.Get() ? mSettings.Get()->GetStringOption(kCurrentTakeOption, "") : KString();
  return true;
}

int KFbxImporter::GetTakeEntryCount() {
  if (!IsFbxFormat()) return 0;
  // A failed fetch leaves the flag false, so the next call tries again. After a success the copies
  // are reused until the source is reset or reopened, or an import fetches them anew.
  if (!mTakeEntriesLoaded) mTakeEntriesLoaded = FetchTakeEntries();
  return mTakeEntriesLoaded ? mTakeEntries.GetCount() : 0;
}

KFbxTakeEntry* KFbxImporter::GetTakeEntry(int index) {
  return index >= 0 && index < GetTakeEntryCount() ? mTakeEntries.GetAt(index) : nullptr;
}

void KFbxImporter::GetActiveTakeName(KString& out) {
  // Called for its side effect of loading the entries. For formats other than FBX nothing is
  // loaded and the name comes back empty.
  GetTakeEntryCount();
  out = mTakeEntriesLoaded ? mActiveTakeName : KString();
}

KFbxDocumentInfo* KFbxImporter::GetFileDocumentInfo() {
  GetTakeEntryCount();
  return mTakeEntriesLoaded ? mFileDocumentInfo : nullptr;
}

bool KFbxImporter::ImportStep(KFbxDocument* document) {
  if (!EnsureReader()) return false;
  mReader->SetProgressMeter(&mProgress);
  if (!mMediaFolder.IsEmpty()) mReader->SetMediaFolder(mMediaFolder.Text());
  mProgress.Restart();
  // Fetched again even if already loaded, which frees entries and document info handed out
  // earlier; callers must not keep those pointers across an import. A failed fetch does not stop
  // the import.
  if (IsFbxFormat()) mTakeEntriesLoaded = FetchTakeEntries();
  bool result = mReader->ReadDocument(document);
  if (result && document) {
    if (!document->GetDocumentInfo()) document->SetDocumentInfo(KFbxDocumentInfo::Create(GetManager(), ""));
    KFbxDocumentInfo* info = document->GetDocumentInfo();
    if (info && mFileDocumentInfo) {
      // Copy overwrites the whole document info, including the embedded URL that reading the
      // document may have set. It is saved first and put back unless it was empty.
      KString embedded = info->EmbeddedUrl.GetString();
      info->Copy(*mFileDocumentInfo);
      if (!embedded.IsEmpty()) info->EmbeddedUrl.SetValue(&embedded, eKFbxString);
    }
  }
  if (KFbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr) {
    // Set after the copy above, which would otherwise replace it with the URL stored in the file.
    // This happens for a failed read as well, provided the document has an info object.
    KString url = KFbxCleanPath(GetFileName().Text());
    info->SrcDocumentUrl.SetValue(&url, eKFbxString);
  }
  mReader->GetWarningText(GetWarningTextObject());
  if (!result) GetError() = mReader->GetStatus();
  mProgress.Complete("");
  return result;
}

// In the threaded form the result says only whether the job started. The document must stay alive
// until PollImport returns false.
bool KFbxImporter::Import(KFbxDocument* document, bool threaded) {
  if (!threaded) return ImportStep(document);
  return mWorker.Start([this, document] { return ImportStep(document); });
}

// True means still running, with result untouched. False means finished: result holds the outcome
// if a worker was waiting to be collected, and is otherwise unchanged.
bool KFbxImporter::PollImport(bool& result) {
  if (mWorker.IsBusy()) return true;
  mWorker.Collect(result);
  return false;
}

namespace {

// Always returns false, so callers can report the missing hook and leave in one statement.
bool ImporterLegacyMissing(KFbxError& error) {
  KFbxReportMissingHook(kKFbxLegacyFbxTransferHook, kKFbxLegacyFbxTransferInstaller);
  error.SetLastErrorWithText(KFbxIO::eUnidentifiedError,
                             KFbxMissingHookText(kKFbxLegacyFbxTransferHook, kKFbxLegacyFbxTransferInstaller).Text());
  return false;
}

}  // namespace

bool KFbxImporter::ReadFromFieldFile(KFbxDocument* document, KFbxFieldFile* file) {
  if (!file) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  // A null document, or one that is not a scene, gives a null pointer here. The transfer is then
  // not called and the function ends with eUnidentifiedError.
  auto* scene = dynamic_cast<KFbxScene*>(document);
  KFbxLegacyFbxTransfer transfer = KFbxGetLegacyFbxTransfer();
  if (scene && !transfer.readFromFieldFile) return ImporterLegacyMissing(GetError());
  KString warnings;
  if (scene && transfer.readFromFieldFile(this, scene, file, warnings)) {
    GetWarningTextObject() = warnings;
    return true;
  }
  // Warnings gathered before a failure are kept for the caller too.
  if (scene) GetWarningTextObject() = warnings;
  GetError().SetLastError(eUnidentifiedError);
  return false;
}

bool KFbxImporter::ReadOptionsFromFieldFile(KFbxFieldFile* file) {
  if (!file) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxLegacyFbxTransfer transfer = KFbxGetLegacyFbxTransfer();
  // Checked before the call, so a hook that is not installed gets its own message instead of the
  // general error below.
  if (!transfer.readOptionsFromFieldFile) return ImporterLegacyMissing(GetError());
  if (transfer.readOptionsFromFieldFile(this, file)) return true;
  GetError().SetLastError(eUnidentifiedError);
  return false;
}
