/*
 * Runs an export from a file name, a format and an option tree to a finished file. Initialize
 * clears the previous state and stores the new one; Export then runs ExportStep on the calling
 * thread or on the worker, and OpenOutput makes the writer and its output. mPrivate holds the
 * writer, the format index and the progress, and the writer is dropped when the export ends. The
 * writer's status and warnings therefore have to be copied to the exporter before that point.
 */
#include "interchange/io/KFbxExporter.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"
#include "interchange/base/system/KFbxMissingHooks.h"

KFbxClassHandle KFbxExporter::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxExporter); }

KFbxExporter* KFbxExporter::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxExporter>(ClassId(), manager, name);
}

KFbxExporter* KFbxExporter::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxExporter>(ClassId(), container, name);
}

KFbxExporter::KFbxExporter(KFbxKitManager* manager, const char* name)
    : KFbxIO(manager, name), mPrivate(KFbxNew<KFbxExporterPrivate>()) {}

KFbxExporter::~KFbxExporter() { KFbxDelete(mPrivate); }

void KFbxExporter::Destroy(bool recursive, bool dependents) {
  // The worker uses mPrivate, so Reset has to wait for it before anything is deleted.
  Reset();
  mSettings.Release(GetManager());
  KFbxDelete(mPrivate);
  // The destructor deletes mPrivate too; the null keeps it from deleting the same block twice, and
  // the methods that test mPrivate then give their fallback answers.
  mPrivate = nullptr;
  KFbxIO::Destroy(recursive, dependents);
}

void KFbxExporter::Reset() {
  // Waits for a running worker before its writer goes.
  mWorker.Wait();
  if (mPrivate) mPrivate->Release();
  ClearWarningText();
  // The camera resolution lasts for one initialisation only, so SetCameraResolutionInfo belongs
  // after Initialize. The output version and option value are not reset and carry over to the next
  // file.
  mHeader.cameraResolution.Reset();
}

KFbxIOFormatRegistry* KFbxExporter::GetRegistry() const {
  KFbxKitManager* manager = GetManager();
  return manager ? manager->GetIOFormatRegistry() : nullptr;
}

bool KFbxExporter::Initialize(const char* fileName, int formatIndex, KFbxIOSettings* settings) {
  Reset();
  mSettings.Use(GetManager(), settings);
  // A negative index is replaced here, so GetFormatIndex later reports the format found for the
  // name, not the -1 passed in.
  if (formatIndex < 0) formatIndex = GetWriterFormatForFile(fileName);
  if (mPrivate) mPrivate->formatIndex = formatIndex;
  return SetFileName(fileName);
}

int KFbxExporter::GetFormatIndex() const { return mPrivate ? mPrivate->formatIndex : -1; }

bool KFbxExporter::IsFbxFormat() const {
  KFbxIOFormatRegistry* registry = GetRegistry();
  return registry && registry->IsFbxWriterFormat(GetFormatIndex());
}

const char* const* KFbxExporter::GetWriterVersionTags() const {
  KFbxIOFormatRegistry* registry = GetRegistry();
  return registry ? registry->GetWriterFormatVersions(GetFormatIndex()) : nullptr;
}

bool KFbxExporter::SetOutputVersion(const KString& versionTag, int optionValue) {
  mOutputVersion = versionTag;
  mOutputOptionValue = optionValue;
  KFbxWriter* writer = mPrivate ? mPrivate->GetWriter() : nullptr;
  // Without a writer, true means only that the values are stored; OpenOutput and ExportStep pass
  // them on later. With one, the answer is the writer's own verdict on the tag.
  if (!writer) return true;
  writer->SetOutputOptionValue(optionValue);
  return writer->SetFileVersion(versionTag);
}

void KFbxExporter::SetCameraResolutionInfo(const KString& cameraName, const KString& resolutionMode, double width,
                                           double height) {
  // Written as negated comparisons, the tests also turn away NaN. A refused call leaves an earlier
  // resolution as it was.
  if (resolutionMode.IsEmpty() || !(width > 0.0) || !(height > 0.0)) return;
  KFbxCameraResolution& resolution = mHeader.cameraResolution;
  resolution.cameraName = cameraName;
  resolution.resolutionMode = resolutionMode;
  resolution.width = width;
  resolution.height = height;
  resolution.valid = true;
}

void KFbxExporter::SetIOSettings(KFbxIOSettings* settings) { mSettings.Set(settings); }

bool KFbxExporter::EnsureWriter() {
  if (!mPrivate) return false;
  // A writer made earlier by ApplyWriterDefaults is used again, so the export runs with the same
  // writer that stored its preferred options.
  if (mPrivate->GetWriter()) return true;
  KFbxIOFormatRegistry* registry = GetRegistry();
  if (registry) mPrivate->SetWriter(registry->CreateWriter(GetManager(), this, mPrivate->formatIndex));
  return mPrivate->GetWriter() != nullptr;
}

bool KFbxExporter::ApplyWriterDefaults() {
  if (!EnsureWriter()) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  mPrivate->GetWriter()->PutDefaultOptions();
  return true;
}

void KFbxExporter::SetProgressHandler(KFbxProgress::Callback handler) {
  if (mPrivate) mPrivate->GetProgress().callback = handler;
}

float KFbxExporter::GetProgressPercent(KString& status) const {
  return mPrivate ? mPrivate->GetProgress().GetProgress(&status) : 0.0f;
}

bool KFbxExporter::OpenOutput() {
  if (GetFileName().IsEmpty()) {
    GetError().SetLastError(eUninitializedFilename);
    return false;
  }
  // Takes and drops a name left by an earlier attempt, so that the one taken after a failure below
  // belongs to this attempt.
  KFbxTakeMissingCreator();
  if (!EnsureWriter()) {
    // A writer family whose creator is not installed says so.
    if (const char* missing = KFbxTakeMissingCreator())
      GetError().SetLastErrorWithText(eFileNotCreated, KFbxMissingCreatorText(missing).Text());
    else
      GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxWriter* writer = mPrivate->GetWriter();
  // The version has to be known before CreateOutput, which starts the file.
  writer->SetFileVersion(mOutputVersion);
  if (writer->CreateOutput(GetFileName().Text())) return true;
  // The writer's error numbers are its own: the two known ones are translated into the exporter's
  // codes, and any other becomes eUnidentifiedError. The text is copied before the writer is
  // dropped.
  int code = eUnidentifiedError;
  if (writer->GetLastErrorID() == KFbxWriter::eFileCorrupted)
    code = eFileCorrupted;
  else if (writer->GetLastErrorID() == KFbxWriter::eFileNotCreated)
    code = eFileNotCreated;
  GetError().SetLastErrorWithText(code, writer->GetLastErrorText());
  mPrivate->SetWriter(nullptr);
  return false;
}

bool KFbxExporter::ExportStep(KFbxDocument* document) {
  if (!OpenOutput()) return false;
  KFbxWriter* writer = mPrivate->GetWriter();
  writer->SetProgressMeter(&mPrivate->GetProgress());
  writer->SetOutputOptionValue(mOutputOptionValue);
  if (document) {
    if (KFbxDocumentInfo* info = document->GetDocumentInfo()) {
      // Both addresses are set before the write, so the document goes out with the location of the
      // file being made. This changes the caller's document, and the new values remain after the
      // export, even a failed one.
      KString url = KFbxCleanPath(GetFileName().Text());
      info->SrcDocumentUrl.SetValue(&url, eKFbxString);
      info->DocumentUrl.SetValue(&url, eKFbxString);
    }
  }
  bool result = document && writer->WriteDocument(document);
  // Without a document the writer was never asked and holds no reason.
  if (!document && writer->GetLastErrorID() < 0) writer->GetError().SetLastError(KFbxWriter::eInvalidDocumentHandle);
  // The close writes what is pending and places the file: its failure (a
  // full disk) is the export's. A failed write is abandoned, not placed.
  if (!result)
    writer->AbandonOutput();
  else if (writer->IsOutputOpen())
    result = writer->CloseOutput();
  // Only a failure overwrites the exporter's error, and it has to be copied while the writer still
  // exists. Warnings are taken over on success as well.
  if (!result) GetError() = writer->GetError();
  writer->GetWarningText(GetWarningTextObject());
  mPrivate->SetWriter(nullptr);
  mPrivate->GetProgress().Complete("");
  return result;
}

bool KFbxExporter::Export(KFbxDocument* document, bool threaded) {
  if (!mPrivate) return false;
  // Restarted before the worker begins, so a caller asking for the percentage straight after
  // Export does not read the last export's progress.
  mPrivate->GetProgress().Restart();
  if (!threaded) return ExportStep(document);
  // The worker gets the bare document pointer, so the document must outlive the run, until
  // PollExport answers false. ExportStep's own result arrives through PollExport; the value
  // returned here tells only whether the worker started.
  return mWorker.Start([this, document] { return ExportStep(document); });
}

bool KFbxExporter::PollExport(bool& result) {
  if (!mPrivate) return false;
  // While the worker is busy, result is left untouched; the caller should read it only after
  // false.
  if (mWorker.IsBusy()) return true;
  mWorker.Collect(result);
  return false;
}

bool KFbxExporter::WriteIntoFieldFile(KFbxDocument* document, KFbxFieldFile* file) {
  if (!file) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxLegacyFbxTransfer transfer = KFbxGetLegacyFbxTransfer();
  if (!transfer.writeIntoFieldFile) {
    KFbxReportMissingHook(kKFbxLegacyFbxTransferHook, kKFbxLegacyFbxTransferInstaller);
    GetError().SetLastErrorWithText(
        eOutOfDiskSpace, KFbxMissingHookText(kKFbxLegacyFbxTransferHook, kKFbxLegacyFbxTransferInstaller).Text());
    return false;
  }
  KString warnings;
  bool result = transfer.writeIntoFieldFile(this, document, file, warnings);
  // Set before the result is looked at, so the warnings of a failed write also reach the caller,
  // replacing any earlier text.
  GetWarningTextObject() = warnings;
  if (!result) GetError().SetLastError(eOutOfDiskSpace);
  return result;
}
