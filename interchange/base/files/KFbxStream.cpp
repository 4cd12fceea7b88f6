/*
 * Lets callers keep one handle while the file object behind it changes between plain, buffered and
 * memory variants. Each open swaps the owned object through Replace, and the other operations
 * forward to it. The pointer can be null after a factory yields nothing, so forwarding tests it
 * and supplies a fallback.
 */
#include "interchange/base/files/KFbxStream.h"

#include "interchange/base/memory/KFbxMemory.h"

KFbxStream::KFbxStream() : mFile(KFbxNew<KFbxStdioFile>()) {}

KFbxStream::~KFbxStream() { KFbxDelete(mFile); }

// Takes ownership of the argument, null included. The old file is closed by its destructor before
// Open or OpenKind opens the new name, so reopening the same file sees its flushed contents.
// Pointers obtained from GetFile go stale here.
void KFbxStream::Replace(KFbxStdioFile* file) {
  KFbxDelete(mFile);
  mFile = file;
}

bool KFbxStream::Open(const char* name, const char* mode, int bufferSizeKB) {
  // A size of 0 or below selects the plain file.
  Replace(bufferSizeKB > 0 ? KFbxNewBufferedFile(bufferSizeKB) : KFbxNew<KFbxStdioFile>());
  return mFile && mFile->Open(name, mode);
}

bool KFbxStream::OpenKind(const char* name, int kind, bool text, int bufferSizeKB) {
  Replace(bufferSizeKB > 0 ? KFbxNewBufferedFile(bufferSizeKB) : KFbxNew<KFbxStdioFile>());
  return mFile && mFile->OpenKind(name, kind, text);
}

bool KFbxStream::OpenMemory(void* data, size_t size, bool growable) {
  Replace(KFbxNewMemoryFile(data, size, growable));
  // The factory opens the memory file itself, so only its state is checked.
  return mFile && mFile->IsOpen();
}

bool KFbxStream::Close() { return mFile ? mFile->Close() : true; }
bool KFbxStream::IsOpen() const { return mFile && mFile->IsOpen(); }
size_t KFbxStream::Read(void* buffer, size_t size) { return mFile ? mFile->Read(buffer, size) : 0; }
char* KFbxStream::ReadString(char* buffer, int size, bool word) {
  return mFile ? mFile->ReadString(buffer, size, word) : nullptr;
}
// The fallback assigns through the reference as well, so the caller's variable becomes 0 along
// with the result.
int32_t KFbxStream::ReadInt32(int32_t& value, bool swap) { return mFile ? mFile->ReadInt32(value, swap) : (value = 0); }
uint32_t KFbxStream::ReadUInt32(uint32_t& value, bool swap) {
  return mFile ? mFile->ReadUInt32(value, swap) : (value = 0);
}
int16_t KFbxStream::ReadInt16(int16_t& value, bool swap) { return mFile ? mFile->ReadInt16(value, swap) : (value = 0); }
uint16_t KFbxStream::ReadUInt16(uint16_t& value, bool swap) {
  return mFile ? mFile->ReadUInt16(value, swap) : (value = 0);
}
char KFbxStream::ReadChar(char& value) { return mFile ? mFile->ReadChar(value) : (value = 0); }
unsigned char KFbxStream::ReadUChar(unsigned char& value) { return mFile ? mFile->ReadUChar(value) : (value = 0); }
size_t KFbxStream::Write(const void* buffer, size_t size) { return mFile ? mFile->Write(buffer, size) : 0; }
int KFbxStream::Seek(int origin, int64_t offset) { return mFile ? mFile->Seek(origin, offset) : 0; }
int64_t KFbxStream::Tell() { return mFile ? mFile->Tell() : 0; }
bool KFbxStream::SetPosition(int64_t position) { return mFile && mFile->SetPosition(position); }
// The text belongs to the owned file, so copy it before the next open or the stream's destruction.
const char* KFbxStream::GetFileName() const { return mFile ? mFile->GetFileName().Text() : ""; }
int KFbxStream::GetOpenKind() const { return mFile ? mFile->GetOpenKind() : 0; }
int KFbxStream::Error() const { return mFile ? mFile->Error() : 0; }
void KFbxStream::ClearError() {
  if (mFile) mFile->ClearError();
}
bool KFbxStream::AtEnd() const { return mFile && mFile->AtEnd(); }
int KFbxStream::Truncate(int64_t size) { return mFile ? mFile->Truncate(size) : -1; }
void* KFbxStream::GetMemoryBuffer(size_t* size) {
  if (mFile) return mFile->GetMemoryBuffer(size);
  if (size) *size = 0;
  return nullptr;
}

int KFbxStream::Printf(const char* format, ...) {
  // Uses the stream's own virtual IsOpen and Write, not the file's Printf, so a derived stream
  // that overrides these two receives formatted text without needing an owned file.
  if (!IsOpen() || !format) return 0;
  va_list args;
  va_start(args, format);
  size_t length = 0;
  char* text = KFbxFormatText(format, args, &length);
  va_end(args);
  if (!text) return 0;
  size_t written = Write(text, length);
  KFbxFree(text);
  return int(written);
}
