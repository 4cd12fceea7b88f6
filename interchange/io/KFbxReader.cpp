#include "interchange/io/KFbxReader.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/files/KFbxStream.h"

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

KFbxReader::~KFbxReader() = default;

void KFbxReader::GetVersionNumbers(int& major, int& minor, int& revision) { major = minor = revision = 0; }

bool KFbxReader::OpenFile(const char* fileName, int) { return OpenFileByName(fileName); }

bool KFbxReader::OpenStream(KFbxStream* stream) {
  if (!stream) return false;
  KString name = stream->GetFileName();
  if (KFbxFileExists(name.Text())) return OpenFileByName(name.Text());
  KString temporary = KFbxMakeTempFileName(nullptr, "kfbxreader");
  std::FILE* file = temporary.IsEmpty() ? nullptr : std::fopen(temporary.Text(), "wb");
  if (!file) return false;
  bool copied = CopyStream(*stream, file);
  copied = std::fclose(file) == 0 && copied;
  return copied && OpenFileByName(temporary.Text());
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
