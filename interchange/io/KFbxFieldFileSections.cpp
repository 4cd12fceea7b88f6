// Creating an FBX file, its header extension, section identity and footer,
// and closing it.

#include "interchange/io/KFbxFieldFile.h"

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kit's own identity values: every writer and reader of the system uses
// these (a reader that checks section identities must use the same).
const unsigned char kIdentityBase[16] = {0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2,
                                         0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};
const unsigned char kFooterSalt[16] = {0x58, 0xab, 0xa9, 0xf0, 0x6c, 0xa2, 0xd8, 0x3f,
                                       0x4d, 0x47, 0x49, 0xa3, 0xb4, 0xb2, 0xe7, 0x3d};
const unsigned char kIdentitySeed = 0x40;

const char kProductName[] = "Morvent Interchange Kit";
const char kKitVersion[] = "2010.2";
const char kKitBuild[] = "20091116";

// 16 digits: year, month, day, hour, minute, second, hundredths of a second.
void CompactTimeText(const KFbxTimeStamp& stamp, char out[17]) {
  const unsigned fields[7] = {unsigned(stamp.year) % 10000u,
                              unsigned(stamp.month) % 100u,
                              unsigned(stamp.day) % 100u,
                              unsigned(stamp.hour) % 100u,
                              unsigned(stamp.minute) % 100u,
                              unsigned(stamp.second) % 100u,
                              unsigned(stamp.millisecond / 10) % 100u};
  int at = 0;
  for (int f = 0; f < 7; ++f)
    for (unsigned digits = f == 0 ? 1000u : 10u; digits > 0; digits /= 10)
      out[at++] = char('0' + fields[f] / digits % 10);
  out[at] = '\0';
}

// Byte-chained exclusive-or: each output byte combines the previous output
// byte, the input byte and the text byte at the same index.
void Mix(unsigned char data[16], const unsigned char key[16]) {
  unsigned char previous = kIdentitySeed;
  for (int i = 0; i < 16; ++i) {
    data[i] = (unsigned char)(data[i] ^ previous ^ key[i]);
    previous = data[i];
  }
}

// The process's file creation mask, read without changing it.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = mode_t(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(status);
  }
  return mask;
}

// Creates an empty file next to target under a name of its own, with the
// permissions of the file it will replace (or those a new file would get);
// answers its name, or "" on failure.
std::string CreateSiblingFile(const std::string& target, const std::filesystem::file_status& existing) {
  std::string pattern = target + ".writing.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::string();
  mode_t mode = 0666 & ~CurrentUmask();
  if (std::filesystem::is_regular_file(existing)) mode = mode_t(existing.permissions()) & 07777;
  ::fchmod(fd, mode);
  ::close(fd);
  return std::string(name.data());
}

// Syncs the folder holding path, so that a rename in it reaches the disk.
void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "Unable to create file <path>: <reason>" for the errno value of the
// failed step.
KString CreateFailure(const KString& path, int errorNumber) {
  KString text = KString("Unable to create file ") + path;
  if (errorNumber) text += (std::string(": ") + std::strerror(errorNumber)).c_str();
  return text;
}

}  // namespace

int KFbxMapWriteVersion(int version) {
  switch (version) {
    case 5800:
    case 6100:
    case 7100:
    case 7200: return version;
    case 7000:
    case 7099: return 7100;
    default: return 7200;
  }
}

bool KFbxParseAsciiHeaderLine(const char* line, int& version) {
  if (!line) return false;
  // At most 64 characters are considered, as the opener reads them.
  char text[65] = {};
  std::strncpy(text, line, 64);
  char comment = 0, first = 0, second = 0;
  char word[65] = {}, project[65] = {}, file[65] = {};
  int major = 0, minor = 0, revision = 0;
  bool full = std::sscanf(text, "%c %64s %d%c%d%c%d %64s %64s", &comment, word, &major, &first, &minor, &second,
                          &revision, project, file) == 9;
  if (!full) {
    revision = 0;
    second = '.';
    if (std::sscanf(text, "%c %64s %d%c%d %64s %64s", &comment, word, &major, &first, &minor, project, file) != 7)
      return false;
  }
  if (comment != ';' || first != '.' || second != '.' || KFbxCompareIgnoreCase(project, "project") != 0 ||
      KFbxCompareIgnoreCase(file, "file") != 0)
    return false;
  if (!full && std::strcmp(word, "Tarnsey") == 0) {
    static const int fixed[][3] = {{1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000}, {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050}};
    for (const auto& row : fixed)
      if (row[0] == major && row[1] == minor) {
        version = row[2];
        return true;
      }
  }
  version = major * 1000 + (minor % 10) * 100 + revision % 100;
  return true;
}

KString KFbxGetCreatorText(bool withBuild) {
  KString text = KString(kProductName) + " version " + kKitVersion;
  if (withBuild) text += KString(" build=") + kKitBuild;
  return text;
}

void KFbxMakeFileId(const KFbxTimeStamp& stamp, unsigned char out[16]) {
  char text[17];
  CompactTimeText(stamp, text);
  for (int i = 0; i < 16; ++i)
    out[i] = kIdentityBase[i];
  Mix(out, reinterpret_cast<const unsigned char*>(text));
}

namespace {

// Undoes Mix: each input byte from its output byte, the previous output byte
// and the key byte.
void Unmix(unsigned char data[16], const unsigned char key[16]) {
  unsigned char previous = kIdentitySeed;
  for (int i = 0; i < 16; ++i) {
    const unsigned char mixed = data[i];
    data[i] = (unsigned char)(mixed ^ previous ^ key[i]);
    previous = mixed;
  }
}

}  // namespace

bool KFbxSectionIdentityMatches(const unsigned char identity[16], const unsigned char footer[16],
                                const KFbxTimeStamp& stamp) {
  char text[17];
  CompactTimeText(stamp, text);
  const unsigned char* key = reinterpret_cast<const unsigned char*>(text);
  unsigned char fromIdentity[16], fromFooter[16];
  std::memcpy(fromIdentity, identity, 16);
  std::memcpy(fromFooter, footer, 16);
  Unmix(fromIdentity, key);
  Unmix(fromFooter, key);
  Unmix(fromFooter, kFooterSalt);
  Unmix(fromFooter, key);
  return std::memcmp(fromIdentity, fromFooter, 16) == 0;
}

void KFbxMakeFooterCode(const KFbxTimeStamp& stamp, unsigned char out[16]) {
  char text[17];
  CompactTimeText(stamp, text);
  KFbxMakeFileId(stamp, out);
  Mix(out, kFooterSalt);
  Mix(out, reinterpret_cast<const unsigned char*>(text));
}

bool KFbxFieldFile::Create(const char* path, KFbxWriter* writer, bool binary, bool passwordEnabled,
                           KFbxFileHeaderRecord* header) {
  int version = header ? header->fileVersion : 0;
  if (!CreateForWrite(path, writer, version, binary, passwordEnabled)) return false;
  return WriteFileStart(header);
}

bool KFbxFieldFile::CreateForWrite(const char* path, KFbxWriter* writer, int version, bool binary,
                                   bool passwordEnabled) {
  // The caller's settings (arrays, compression, buffer) survive a new create.
  CloseAndReset(true);
  KFbxFieldFileImpl& impl = *mImpl;
  impl.timeStamp.SetNow();
  impl.binary = binary;
  KString target = path ? path : "";
  KString extension = KFbxGetExtension(target.Text());
  if (KFbxCompareIgnoreCase(extension.Text(), "fbx") != 0 && KFbxCompareIgnoreCase(extension.Text(), "tmp") != 0)
    target += ".fbx";
  impl.SetFilePaths(target);
  impl.fileVersion = KFbxMapWriteVersion(version);
  impl.extraData = 0;
  impl.writer = writer;
  impl.enciphered = binary && passwordEnabled;
  if (!path || !*path) {
    RecordError(eFileNotCreated, (KString("Unable to create file ") + target).Text());
    return false;
  }
  // A folder named path + ".fbd" is left alone: the kit never makes one, so
  // whatever is there is the user's.
  std::error_code ignored;
  impl.openMode = 1;
  // A regular file (or a new one) is written beside the target and renamed
  // over it on a clean close, so a failed write keeps the previous file; a
  // device, a pipe or a link of the user's named by the caller is written in
  // place. Another user's link is not followed: in a shared folder it would
  // name a file of the user's that the caller did not ask for.
  const std::filesystem::file_status existing = std::filesystem::symlink_status(target.Text(), ignored);
  struct stat link {};
  if (std::filesystem::is_symlink(existing) && ::lstat(target.Text(), &link) == 0 && link.st_uid != ::geteuid() &&
      link.st_uid != 0) {
    RecordError(eFileNotCreated, CreateFailure(target, EACCES).Text());
    return false;
  }
  std::string openName = target.Text();
  if (!std::filesystem::exists(existing) || std::filesystem::is_regular_file(existing)) {
    errno = 0;
    impl.writeTemp = CreateSiblingFile(target.Text(), existing);
    if (impl.writeTemp.empty()) {
      RecordError(eFileNotCreated, CreateFailure(target, errno).Text());
      return false;
    }
    impl.writeTarget = target.Text();
    openName = impl.writeTemp;
  }
  errno = 0;
  if (!impl.stream->Open(openName.c_str(), binary ? "w+b" : "w+t", impl.streamBufferSetting)) {
    RecordError(eFileNotCreated, CreateFailure(target, errno).Text());
    if (!impl.writeTemp.empty()) std::filesystem::remove(impl.writeTemp, ignored);
    impl.writeTemp.clear();
    impl.writeTarget.clear();
    return false;
  }
  return true;
}

bool KFbxFieldFile::CreateMemory(void* block, size_t size, KFbxWriter* writer, bool binary, bool passwordEnabled,
                                 KFbxFileHeaderRecord* header) {
  CloseAndReset(true);
  KFbxFieldFileImpl& impl = *mImpl;
  impl.timeStamp.SetNow();
  impl.binary = binary;
  impl.fileVersion = KFbxMapWriteVersion(header ? header->fileVersion : 0);
  impl.extraData = 0;
  impl.writer = writer;
  impl.enciphered = binary && passwordEnabled;
  impl.openMode = 1;
  if (!block || !impl.stream->OpenMemory(nullptr, 0, true)) {
    RecordError(eFileNotCreated, "Unable to create file in memory");
    return false;
  }
  impl.memoryBlock = block;
  impl.memoryCapacity = size;
  return WriteFileStart(header);
}

bool KFbxFieldFile::WriteFileStart(KFbxFileHeaderRecord* header) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (!impl.stream->IsOpen()) {
    RecordError(eFileNotCreated, (KString("Unable to create file ") + impl.openedPath).Text());
    return false;
  }
  if (impl.status.GetLastErrorID() >= 0) return false;
  if (impl.binary) {
    unsigned char start[23] = {};
    std::memcpy(start, kFbxBinaryMagic, 20);
    start[20] = 0x00;
    start[21] = 0x1A;
    start[22] = impl.bigEndian ? 1 : 0;
    PutBytes(start, sizeof(start));
    PutU32(uint32_t(impl.fileVersion > 5999 ? impl.fileVersion : 3000));
  } else {
    int v = impl.fileVersion;
    std::string first = " FBX " + std::to_string(v / 1000) + "." + std::to_string((v % 1000) / 100) + "." +
                        std::to_string(v % 100) + " project file";
    WriteComment(first.c_str());
    WriteComment(" Copyright (C) Morvent and its licensors.");
    WriteComment(" All rights reserved.");
    WriteComment(" ----------------------------------------------------");
    WriteComment("");
  }
  impl.sectionOpenForWriting = 1;
  WriteHeaderExtensionBlock(header);
  if (impl.binary && impl.enciphered) StartEncipheredSection();
  impl.sectionOffsets.push_back(impl.stream->Tell());
  impl.sectionVersions.push_back(impl.fileVersion);
  impl.currentSection = int32_t(impl.sectionOffsets.size()) - 1;
  if (impl.binary) WriteSectionIdentity();
  CheckOutput();
  return impl.status.GetLastErrorID() < 0;
}

void KFbxFieldFile::WriteHeaderExtensionBlock(KFbxFileHeaderRecord* header) {
  BeginHeaderExtension();
  WriteHeaderExtension(header);
  EndHeaderExtension();
}

void KFbxFieldFile::WriteHeaderExtension(KFbxFileHeaderRecord* header) {
  KFbxFieldFileImpl& impl = *mImpl;
  WriteIntField("FBXHeaderVersion", 1003);
  WriteIntField("FBXVersion", impl.fileVersion);
  if (impl.binary) WriteIntField("EncryptionType", impl.enciphered ? 1 : 0);
  if (header && header->cameraResolution.valid && !header->cameraResolution.resolutionMode.IsEmpty()) {
    const KFbxCameraResolution& camera = header->cameraResolution;
    BeginField("CurrentCameraResolution");
    BeginBlock();
    WriteStringField("CameraName", camera.cameraName.Text());
    WriteStringField("CameraResolutionMode", camera.resolutionMode.Text());
    WriteDoubleField("CameraResolutionW", camera.width);
    WriteDoubleField("CameraResolutionH", camera.height);
    EndBlock();
    EndField();
  }
  const KFbxTimeStamp& stamp = impl.timeStamp;
  BeginField("CreationTimeStamp");
  BeginBlock();
  WriteIntField("Version", 1000);
  WriteIntField("Year", stamp.year);
  WriteIntField("Month", stamp.month);
  WriteIntField("Day", stamp.day);
  WriteIntField("Hour", stamp.hour);
  WriteIntField("Minute", stamp.minute);
  WriteIntField("Second", stamp.second);
  WriteIntField("Millisecond", stamp.millisecond);
  EndBlock();
  EndField();
  WriteStringField("Creator", KFbxGetCreatorText(false).Text());
  KFbxWriter* writer = impl.writer;
  KFbxKitManager* manager = writer ? writer->GetManager() : nullptr;
  KFbxIOFormatRegistry* registry = manager ? manager->GetIOFormatRegistry() : nullptr;
  if (registry && !registry->IsBuiltInWriterFormat(writer->GetFormatId())) {
    BeginField("OtherFlags");
    BeginBlock();
    WriteIntField("FlagIOPlugin", 1);
    EndBlock();
    EndField();
  }
  if (header) header->WriteExtraData(this);
}

void KFbxFieldFile::WriteSectionIdentity() {
  const KFbxTimeStamp& stamp = mImpl->timeStamp;
  unsigned char fileId[16];
  KFbxMakeFileId(stamp, fileId);
  WriteRawField("FileId", fileId, 16);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d:%03d", stamp.year, stamp.month, stamp.day,
                stamp.hour, stamp.minute, stamp.second, stamp.millisecond);
  WriteStringField("CreationTime", text);
  WriteStringField("Creator", KFbxGetCreatorText(true).Text());
}

void KFbxFieldFile::WriteSectionFooter() {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFileStream* stream = impl.stream;
  // The top-level list ends like a block, at level 0.
  impl.nestingLevel = 0;
  WriteNullRecord();
  unsigned char code[16];
  KFbxMakeFooterCode(impl.timeStamp, code);
  PutBytes(code, 16);
  int64_t position = stream->Tell();
  size_t padding = size_t(16 - position % 16);
  static const unsigned char zeros[128] = {};
  if (stream->Write(zeros, padding) != padding) return;
  int64_t block = stream->Tell();
  int64_t start = impl.sectionOffsets[size_t(impl.currentSection)];
  uint32_t backOffset = impl.currentSection == 0 ? 0 : uint32_t(block - start);
  PutU32(backOffset);
  PutU32(uint32_t(impl.sectionVersions[size_t(impl.currentSection)]));
  PutBytes(zeros, 120);
  PutBytes(kFbxFooterMagic, 16);
}

void KFbxFieldFile::EndSection() {
  KFbxFieldFileImpl& impl = *mImpl;
  // The footer is written even after an error so that the file stays walkable.
  if (impl.sectionOpenForWriting && impl.binary && impl.currentSection >= 0 && impl.stream->IsOpen())
    WriteSectionFooter();
  CheckOutput();
  if (impl.openForRead) {
    // Reading: section 0's table is kept, rewound, for its next selection.
    if (impl.currentSection == 0 && impl.topScope) {
      impl.sectionZero = std::move(impl.topScope);
      impl.sectionZero->Rewind();
    }
    impl.SetTopScope(nullptr);
  }
  impl.currentSection = -1;
  impl.sectionOpenForWriting = 0;
  impl.passwordValue.clear();
  impl.passwordPending = false;
  impl.valueCount = 0;
  impl.nestingLevel = 0;
  // The next section's first record must not patch this one's null record.
  std::fill(std::begin(impl.nesting), std::end(impl.nesting), KFbxFieldNesting());
  impl.blockDepth = 0;
  impl.column = 0;
  impl.continuationIndent = 0;
}

bool KFbxFieldFile::AppendSection(bool) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (!impl.binary || !impl.stream->IsOpen() || impl.currentSection >= 0 || impl.openMode != 1) return false;
  impl.sectionOffsets.push_back(impl.stream->Tell());
  impl.sectionVersions.push_back(impl.fileVersion);
  impl.currentSection = int32_t(impl.sectionOffsets.size()) - 1;
  impl.sectionOpenForWriting = 1;
  WriteSectionIdentity();
  if (impl.status.GetLastErrorID() >= 0) {
    impl.sectionOffsets.pop_back();
    impl.sectionVersions.pop_back();
    impl.currentSection = -1;
    impl.sectionOpenForWriting = 0;
    return false;
  }
  return true;
}

bool KFbxFieldFile::OpenForAppend(const char* path) {
  if (!path || !*path) return false;
  std::error_code ignored;
  const std::string target = path;
  const std::filesystem::file_status existing = std::filesystem::symlink_status(target, ignored);
  // A file marked read-only is left alone even for a user who could write it.
  const bool ownerWrites =
      (existing.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
  if (!std::filesystem::is_regular_file(existing) || !ownerWrites || ::access(target.c_str(), W_OK) != 0) return false;
  if (!Open(path)) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  EndSection();
  // The copy is the bytes read, so they must be the whole file.
  if (!impl.binary || impl.enciphered || std::filesystem::file_size(target, ignored) != impl.readBytes.size()) {
    CloseAndReset(true);
    return false;
  }
  const std::string temp = CreateSiblingFile(target, existing);
  if (temp.empty()) {
    CloseAndReset(true);
    return false;
  }
  const size_t size = impl.readBytes.size();
  if (!impl.stream->Open(temp.c_str(), "w+b", impl.streamBufferSetting) ||
      impl.stream->Write(impl.readBytes.data(), size) != size) {
    impl.stream->Close();
    std::filesystem::remove(temp, ignored);
    CloseAndReset(true);
    return false;
  }
  // Writing from here on: the sections read stay known, the next one
  // starts at the end of the copy.
  impl.openMode = 1;
  impl.writeTemp = temp;
  impl.writeTarget = target;
  impl.readBytes.clear();
  impl.sectionZero.reset();
  impl.SetTopScope(nullptr);
  return true;
}

bool KFbxFieldFile::Close() { return CloseAndReset(false); }

bool KFbxFieldFile::Close(void** block, size_t* size) { return CloseAndReset(false, block, size); }

bool KFbxFieldFile::CloseAndReset(bool keepSettings, void** block, size_t* size) {
  bool result = true;
  KFbxFieldFileImpl& impl = *mImpl;
  if (block) *block = nullptr;
  if (size) *size = 0;
  if (impl.stream->IsOpen()) {
    EndSection();
    if (impl.memoryBlock) {
      // The close writes what an enciphering layer still holds.
      const bool closed = impl.stream->Close();
      size_t length = 0;
      void* gathered = impl.ownStream->GetMemoryBuffer(&length);
      if (closed && impl.status.GetLastErrorID() < 0 && gathered && length <= impl.memoryCapacity) {
        std::memcpy(impl.memoryBlock, gathered, length);
        if (block) *block = impl.memoryBlock;
        if (size) *size = length;
      } else {
        RecordError(eNoSpaceLeftOnDevice, "The memory block is too small for the file");
        result = false;
      }
      KFbxFree(gathered);
      impl.memoryBlock = nullptr;
      ResetState(keepSettings);
      return result;
    }
    // Close writes what is pending and reports a failure of it.
    errno = 0;
    result = impl.stream->Close();
    const int closeError = errno;
    if (!result) RecordError(eNoSpaceLeftOnDevice, closeError ? std::strerror(closeError) : nullptr);
  }
  if (!impl.writeTemp.empty()) {
    // Only a clean write replaces the target; otherwise nothing is left.
    if (result && impl.status.GetLastErrorID() < 0) {
      std::string why;
      if (!SaveSafely(impl.writeTemp, impl.writeTarget, &why)) {
        RecordError(eFileNotCreated, ("Unable to create file " + impl.writeTarget + ": " + why).c_str());
        result = false;
      }
    } else {
      result = false;
    }
    std::error_code error;
    if (!result) std::filesystem::remove(impl.writeTemp, error);
    impl.writeTemp.clear();
  }
  ResetState(keepSettings);
  return result;
}

bool KFbxFieldFile::SaveSafely(const std::string& temp, const std::string& target, std::string* why) {
  // The copy's bytes reach the disk before it takes the target's name, and
  // the rename replaces the target in one step: the file is never missing.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const int syncError = errno;
  if (fd >= 0) ::close(fd);
  std::error_code error;
  if (synced) std::filesystem::rename(temp, target, error);
  if (!synced || error) {
    if (why) *why = synced ? error.message() : std::strerror(syncError);
    return false;
  }
  SyncFolderOf(target);
  return true;
}

bool KFbxFieldFile::SaveSafely(const char* path, KString* message) {
  KString target = path ? path : "";
  if (KFbxCompareIgnoreCase(KFbxGetExtension(target.Text()).Text(), "fbx") != 0) target += ".fbx";
  const std::string targetName = target.Text();
  const std::string temp = std::filesystem::path(targetName).replace_extension(".tmp").string();
  std::error_code ignored;
  const bool targetExists = std::filesystem::exists(std::filesystem::symlink_status(targetName, ignored));
  const bool tempExists = std::filesystem::exists(std::filesystem::symlink_status(temp, ignored));
  // The copy replaces the target by a rename, never by removing it first;
  // no folder beside it is removed (the write made none).
  if ((targetExists || tempExists) && SaveSafely(temp, targetName, nullptr)) return true;
  if (message) {
    if (targetExists)
      *message = KString("Can't overwrite ") + target + ". File is read-only.";
    else
      *message = KString("Failed at renaming the new saved ") + temp.c_str() + " file to " + target +
                 "   Current saved file will be named " + temp.c_str();
  }
  return false;
}

void KFbxAbandonHeldFile(KFbxFieldFile*& file, bool& owned) {
  if (file && owned) {
    file->Abandon();
    KFbxDelete(file);
  }
  file = nullptr;
  owned = false;
}

void KFbxFieldFile::Abandon() {
  KFbxFieldFileImpl& impl = *mImpl;
  void* gathered = impl.memoryBlock ? impl.ownStream->GetMemoryBuffer(nullptr) : nullptr;
  if (impl.stream->IsOpen()) impl.stream->Close();
  if (gathered) KFbxFree(gathered);
  if (!impl.writeTemp.empty()) {
    std::error_code error;
    std::filesystem::remove(impl.writeTemp, error);
    impl.writeTemp.clear();
  }
  ResetState(false);
}
