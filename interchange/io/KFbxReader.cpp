#include "interchange/io/KFbxReader.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/io/KFbxDuplicateNameFinder.h"
#include "interchange/io/KFbxXRefManager.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdio>
#include <vector>

namespace {

const char* const kReaderErrors[KFbxReader::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Wrong password",
    "Stream options not set",
    "Invalid document handle",
    "Document other than scene are not supported",
    "Unidentified error",
};

constexpr size_t kCopyBlock = 32768;

// Copies the whole stream into the file; false on a short write.
bool CopyStream(KFbxStream& stream, std::FILE* file) {
  std::vector<char> buffer(kCopyBlock);
  stream.Seek(KFbxStdioFile::eBegin, 0);
  for (;;) {
    size_t read = stream.Read(buffer.data(), buffer.size());
    if (read == 0) return true;
    if (std::fwrite(buffer.data(), 1, read, file) != read) return false;
  }
}

}  // namespace

KFbxReader::KFbxReader(KFbxKitManager* manager, int readerId)
    : mManager(manager), mStatus(kReaderErrors, eErrorCount), mReaderId(readerId) {}

KFbxReader::~KFbxReader() {
  // Concrete readers have closed their file by now.
  if (!mTemporaryCopy.IsEmpty()) std::remove(mTemporaryCopy.Text());
}

void KFbxReader::GetVersionNumbers(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool KFbxReader::OpenFile(const char* fileName, int) { return OpenFileByName(fileName); }

bool KFbxReader::OpenStream(KFbxStream* stream) {
  if (!stream) return false;
  KString name = stream->GetFileName();
  if (KFbxFileExists(name.Text())) return OpenFileByName(name.Text());
  // A copy left by an earlier open goes first.
  if (!mTemporaryCopy.IsEmpty()) std::remove(mTemporaryCopy.Text());
  mTemporaryCopy = KFbxTempFileName(nullptr, "kfbxreader");
  std::FILE* file = mTemporaryCopy.IsEmpty() ? nullptr : std::fopen(mTemporaryCopy.Text(), "wb");
  if (!file) {
    if (!mTemporaryCopy.IsEmpty()) std::remove(mTemporaryCopy.Text());
    mTemporaryCopy = "";
    return false;
  }
  bool copied = CopyStream(*stream, file);
  copied = std::fclose(file) == 0 && copied;
  if (copied && OpenFileByName(mTemporaryCopy.Text())) return true;
  std::remove(mTemporaryCopy.Text());
  mTemporaryCopy = "";
  return false;
}

bool KFbxReader::GetAxisAndUnit(KFbxAxisConvention&, KFbxUnitScale&) { return false; }

bool KFbxReader::ListDuplicateNodeNames(KFbxDocument* document, KString& out) {
  return KFbxListDuplicateNodeNames(document, out);
}

void KFbxReader::ReadPluginParameters(const char* pluginName, const char* pluginVersion) {
  const char* name = pluginName ? pluginName : "";
  const char* version = pluginVersion ? pluginVersion : "";
  if (KFbxPluginModule* plugin = mManager ? mManager->FindPlugin(name, version) : nullptr) {
    KString objectName = name;
    objectName += " Parameters";
    KFbxObject* parameters = KFbxObject::Create(mManager, objectName.Text());
    if (!parameters) return;
    ReadObjectContent(parameters);
    plugin->ReadParametersHook(parameters);
    parameters->Delete();
    return;
  }
  // A missing extension is a notice, never an error; without notice log nothing is reported.
  KFbxNoticeLog* notices = mManager ? mManager->GetUserNotification() : nullptr;
  if (!notices) return;
  notices->AddKind(eKFbxNoticeFileIONotification, "Missing FBX Plug-in Extension",
                   "An FBX extension plug-in used during the import process is missing.", eKFbxNoticeWarning);
  KString detail = "The FBX plug-in cannot locate FBX plug-in extension ";
  detail += name;
  detail += " version ";
  detail += version;
  detail +=
      " that is associated with this file. The import process will continue without it, which may cause "
      "unexpected results.";
  NoticeReadProblem(detail.Text());
}

int32_t KFbxReader::NoticeReadProblem(const char* sentence) {
  return KFbxRaiseNotice(mManager, eKFbxNoticeFileIONotification, sentence);
}

void KFbxReader::NotifyPluginsBeforeRead(KFbxDocument* document) {
  if (!mManager) return;
  KPtrArray<KFbxPluginModule*> plugins;
  mManager->GetPlugins(plugins);
  for (int i = 0; i < plugins.GetCount(); ++i)
    plugins.GetAt(i)->BeforeRead(document);
}

void KFbxReader::NotifyPluginsAfterRead(KFbxDocument* document) {
  if (!mManager) return;
  KPtrArray<KFbxPluginModule*> plugins;
  mManager->GetPlugins(plugins);
  for (int i = 0; i < plugins.GetCount(); ++i)
    plugins.GetAt(i)->AfterRead(document);
}

bool KFbxReader::GetObjectCounts(KFbxObjectTally&) { return false; }

bool KFbxReader::GetFileTimeMode(int& timeMode) {
  timeMode = 0;
  return false;
}

bool KFbxReader::GetCameraResolutionInfo(KString& cameraName, KString& resolutionMode, double& width, double& height) {
  return mCameraResolution.CopyTo(cameraName, resolutionMode, width, height);
}

void KFbxReader::SetCameraResolutionInfo(const char* cameraName, const char* resolutionMode, double width,
                                         double height) {
  if (mCameraResolution.valid) return;
  mCameraResolution.cameraName = cameraName;
  mCameraResolution.resolutionMode = resolutionMode;
  mCameraResolution.width = width;
  mCameraResolution.height = height;
  mCameraResolution.valid = true;
}

bool KFbxReader::IsBuiltInFormat() const {
  KFbxIOFormatRegistry* registry = mManager ? mManager->GetIOFormatRegistry() : nullptr;
  return registry && registry->IsBuiltInReaderFormat(mReaderId);
}

KFbxScene* KFbxReader::SceneToRead(KFbxDocument* document, bool fileOpen) {
  if (!document) {
    mStatus.SetLastError(eStreamOptionsNotSet);
    return nullptr;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    mStatus.SetLastError(eInvalidDocumentHandle);
    return nullptr;
  }
  if (!fileOpen) {
    mStatus.SetLastError(eFileNotOpened);
    return nullptr;
  }
  return static_cast<KFbxScene*>(document);
}
