/*
 * Offers one stream interface over either another stream or a file object. When a delegate is set,
 * calls are forwarded to it; otherwise they go to the held implementation, which opening or
 * attaching replaces. The checksum stream builds on this: closing after writing appends a
 * four-byte trailer computed from the content, and Verify later recomputes the checksum over
 * content and trailer together.
 */
#include "interchange/base/files/KFbxChainedStream.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

KFbxChainedStream::KFbxChainedStream(void* callerValue, KFbxChainedStream* delegate, bool ownsDelegate)
    : mCallerValue(callerValue), mDelegate(delegate), mOwnsDelegate(ownsDelegate) {}

// Only owned objects are deleted; a file passed to Attach remains the caller's.
KFbxChainedStream::~KFbxChainedStream() {
  if (mOwnsDelegate) KFbxDelete(mDelegate);
  if (mOwnsImplementation) KFbxDelete(mImplementation);
}

void KFbxChainedStream::ReplaceImplementation(KFbxStdioFile* implementation, bool owned) {
  // The pointer comparison keeps the held file alive when it is passed in again, in which case
  // only the ownership flag changes.
  if (mOwnsImplementation && mImplementation != implementation) KFbxDelete(mImplementation);
  mImplementation = implementation;
  mOwnsImplementation = owned && implementation;
}

bool KFbxChainedStream::OpenMemory(void* buffer, size_t size, bool growable) {
  if (mDelegate) return mDelegate->OpenMemory(buffer, size, growable);
  ReplaceImplementation(KFbxNewMemoryFile(buffer, size, growable), true);
  bool opened = mImplementation && mImplementation->IsOpen();
  // The mode becomes eReading for a growable buffer as well.
  mMode = opened ? eReading : eClosed;
  return opened;
}

bool KFbxChainedStream::Attach(KFbxStdioFile* implementation) {
  if (mDelegate) {
    bool attached = mDelegate->Attach(implementation);
    mMode = mDelegate->GetMode();
    return attached;
  }
  ReplaceImplementation(implementation, false);
  int kind = implementation ? implementation->GetOpenKind() : -1;
  // Kind 0 means reading and 1 to 3 writing; anything else, including the -1 used for null, leaves
  // the stream closed. Attaching null therefore just lets go of the current file, and still
  // answers true.
  mMode = kind == 0 ? eReading : (kind >= 1 && kind <= 3) ? eWriting : eClosed;
  return true;
}

bool KFbxChainedStream::Open(const char* name, const char* mode, int bufferSizeKB) {
  if (mDelegate) return mDelegate->Open(name, mode, bufferSizeKB);
  // The previous file is let go before the new one is opened, so a failed open does not bring it
  // back. A buffer size of 0 selects the plain file class.
  ReplaceImplementation(bufferSizeKB != 0 ? KFbxNewBufferedFile(bufferSizeKB) : KFbxNew<KFbxStdioFile>(), true);
  bool opened = mImplementation && mode && mImplementation->Open(name, mode);
  // Any mode containing 'r' counts as reading, so "r+b" does too, while "wb" and "ab" count as
  // writing. A null mode never reaches strchr because opened is then false.
  mMode = !opened ? eClosed : std::strchr(mode, 'r') ? eReading : eWriting;
  return opened;
}

bool KFbxChainedStream::OpenKind(const char* name, int kind, bool text, int bufferSizeKB) {
  if (mDelegate) return mDelegate->OpenKind(name, kind, text, bufferSizeKB);
  ReplaceImplementation(bufferSizeKB != 0 ? KFbxNewBufferedFile(bufferSizeKB) : KFbxNew<KFbxStdioFile>(), true);
  bool opened = mImplementation && mImplementation->OpenKind(name, kind, text);
  mMode = !opened ? eClosed : kind == 0 ? eReading : eWriting;
  return opened;
}

bool KFbxChainedStream::Close() {
  bool closed = true;
  if (mDelegate)
    closed = mDelegate->Close();
  else if (mImplementation) {
    // A write error seen before the close is reported by it as well.
    closed = mImplementation->Error() == 0;
    // Close stands left of && so that it runs even after an earlier error. The file object itself
    // stays held until it is replaced or the stream is destroyed.
    closed = mImplementation->Close() && closed;
  }
  mMode = eClosed;
  return closed;
}

size_t KFbxChainedStream::Read(void* buffer, size_t size) {
  if (mDelegate) return mDelegate->Read(buffer, size);
  return mImplementation ? mImplementation->Read(buffer, size) : 0;
}

char* KFbxChainedStream::ReadString(char* buffer, int size) {
  if (mDelegate) return mDelegate->ReadString(buffer, size);
  return mImplementation ? mImplementation->ReadString(buffer, size, false) : nullptr;
}

size_t KFbxChainedStream::Write(const void* buffer, size_t size) {
  if (mDelegate) return mDelegate->Write(buffer, size);
  return mImplementation ? mImplementation->Write(buffer, size) : 0;
}

// The terminating NUL is not written.
size_t KFbxChainedStream::WriteText(const char* text) { return text ? Write(text, std::strlen(text)) : 0; }

int KFbxChainedStream::Seek(int origin, int64_t offset) {
  if (mDelegate) return mDelegate->Seek(origin, offset);
  return mImplementation ? mImplementation->Seek(origin, offset) : -1;
}

int64_t KFbxChainedStream::Tell() {
  if (mDelegate) return mDelegate->Tell();
  // A file object that is held but not open gives -1, the same as having none.
  return mImplementation && mImplementation->IsOpen() ? mImplementation->Tell() : -1;
}

bool KFbxChainedStream::SetPosition(int64_t position) {
  if (mDelegate) return mDelegate->SetPosition(position);
  return mImplementation && mImplementation->SetPosition(position);
}

bool KFbxChainedStream::IsOpen() const {
  if (mDelegate) return mDelegate->IsOpen();
  return mImplementation && mImplementation->IsOpen();
}

const char* KFbxChainedStream::GetFileName() const {
  if (mDelegate) return mDelegate->GetFileName();
  return mImplementation ? mImplementation->GetFileName().Text() : "";
}

int KFbxChainedStream::Error() const {
  if (mDelegate) return mDelegate->Error();
  return mImplementation ? mImplementation->Error() : 0;
}

void KFbxChainedStream::ClearError() {
  if (mDelegate)
    mDelegate->ClearError();
  else if (mImplementation)
    mImplementation->ClearError();
}

bool KFbxChainedStream::AtEnd() const {
  if (mDelegate) return mDelegate->AtEnd();
  // Having no file counts as being at the end, so a loop that reads until the end stops.
  return !mImplementation || mImplementation->AtEnd();
}

// The text is formatted completely before anything is written, then passed to Write with its
// length. The result is the count actually written, or 0 when formatting gives no text.
int KFbxChainedStream::Printf(const char* format, ...) {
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

int KFbxChainedStream::Truncate(int64_t size) {
  if (mDelegate) return mDelegate->Truncate(size);
  return mImplementation ? mImplementation->Truncate(size) : -1;
}

void* KFbxChainedStream::GetMemoryBuffer(size_t* size) {
  // The stream's own implementation is asked before the delegate here, the reverse of the other
  // methods.
  if (mImplementation) return mImplementation->GetMemoryBuffer(size);
  if (mDelegate) return mDelegate->GetMemoryBuffer(size);
  if (size) *size = 0;
  return nullptr;
}

// ---- Checksum stream -------------------------------------------------------------

void KFbxCrcStream::BuildTable(uint32_t table[256]) {
  for (uint32_t b = 0; b < 256; ++b) {
    // Each byte starts in the top eight bits and is shifted out high bit first. For b = 1, seven
    // shifts give 0x80000000, and the eighth drops that bit and applies the constant, so entry 1
    // is 0x04C11DB7.
    uint32_t crc = b << 24;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[b] = crc;
  }
}

namespace {
struct CrcTable {
  uint32_t entries[256];
  CrcTable() { KFbxCrcStream::BuildTable(entries); }
};
const CrcTable& SharedTable() {
  // Built on first use and only once, even if several threads arrive together.
  static const CrcTable table;
  return table;
}
}  // namespace

KFbxCrcStream::KFbxCrcStream(void* callerValue, KFbxChainedStream* delegate, bool ownsDelegate)
    : KFbxChainedStream(callerValue, delegate, ownsDelegate) {
  std::memcpy(mTable, SharedTable().entries, sizeof(mTable));
}

// Data can be fed in pieces by passing each result back in as crc. Starting from 0xFFFFFFFF gives
// the same value as Checksum over the same bytes. The table index stays within 0 to 255, as both
// of its parts are eight bits wide.
uint32_t KFbxCrcStream::Update(uint32_t crc, const void* bytes, size_t size) {
  const uint32_t* table = SharedTable().entries;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i)
    crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
  return crc;
}

// Covers the whole file from position 0, whatever the current position. A closed stream and an
// empty file both give the starting value 0xFFFFFFFF.
uint32_t KFbxCrcStream::Checksum() {
  uint32_t crc = 0xFFFFFFFFu;
  if (!IsOpen()) return crc;
  const int64_t back = Tell();
  if (Seek(KFbxStdioFile::eEnd, 0) != 0) return crc;
  const int64_t size = Tell();
  SetPosition(0);
  unsigned char block[65536];
  int64_t left = size;
  while (left > 0) {
    // A file of 70000 bytes is read as 65536 and then 4464.
    size_t want = size_t(left < int64_t(sizeof(block)) ? left : int64_t(sizeof(block)));
    size_t got = Read(block, want);
    // Without this exit, a read that delivers nothing would leave the count unchanged and loop
    // forever.
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i)
      crc = (crc << 8) ^ mTable[(crc >> 24) ^ block[i]];
    left -= int64_t(got);
  }
  SetPosition(back);
  return crc;
}

bool KFbxCrcStream::Close() {
  bool trailerWritten = true;
  if (GetMode() == eWriting && IsOpen()) {
    // Checksum puts the position back, so the trailer goes where writing stood. For a checksum of
    // 0x12345678 the complement is 0xEDCBA987, written as ED CB A9 87. High byte first is the
    // order in which the checksum consumes bytes, so running it over the trailer cancels the
    // data's contribution and leaves a constant.
    uint32_t trailer = ~Checksum();
    unsigned char bytes[4] = {static_cast<unsigned char>(trailer >> 24), static_cast<unsigned char>(trailer >> 16),
                              static_cast<unsigned char>(trailer >> 8), static_cast<unsigned char>(trailer)};
    trailerWritten = Write(bytes, 4) == 4;
  }
  // The file is closed even when the trailer could not be written, and either failure makes the
  // result false.
  bool closed = KFbxChainedStream::Close();
  return closed && trailerWritten;
}

// Compares with that constant rather than extracting the stored trailer, so the file must still
// end with its trailer.
bool KFbxCrcStream::Verify() { return GetMode() == eReading && Checksum() == kResidue; }
