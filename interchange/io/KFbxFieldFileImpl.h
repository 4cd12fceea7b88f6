#pragma once
// The state of a KFbxFieldFile (see KFbxFieldFile.h); private to the field
// file's sources. Reset values are the member initialisers.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxFieldScope.h"
#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/io/KFbxTimeStamp.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class KFbxStream;
class KFbxWriter;
class KFbxXRefManager;

// The binary container's constants, shared by its writer and reader.
inline constexpr char kFbxBinaryMagic[] = "Morvent FBX Binary  ";
// The other signature this system's readers accept.
inline constexpr char kFbxBinaryMagicAlternate[] = "Brinmark FBX Binary ";
inline constexpr unsigned char kFbxFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                      0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
// Who signed a binary file: the first 21 bytes are a word of letters,
// " FBX Binary", blanks to 20 bytes and 0x00. This system signs with one of
// its own two words; any other word is another program's.
enum class KFbxBinarySignature { eNone, eThisSystem, eOtherProgram };
inline KFbxBinarySignature KFbxClassifyBinarySignature(const unsigned char* bytes, size_t size) {
  if (size < 27 || bytes[20] != 0) return KFbxBinarySignature::eNone;
  if (std::equal(bytes, bytes + 20, kFbxBinaryMagic) || std::equal(bytes, bytes + 20, kFbxBinaryMagicAlternate))
    return KFbxBinarySignature::eThisSystem;
  static constexpr char kTail[] = " FBX Binary";
  constexpr size_t kTailLength = sizeof kTail - 1;
  size_t word = 0;
  while (word < 20 && ((bytes[word] >= 'A' && bytes[word] <= 'Z') || (bytes[word] >= 'a' && bytes[word] <= 'z')))
    ++word;
  if (word == 0 || word + kTailLength > 20 || !std::equal(kTail, kTail + kTailLength, bytes + word))
    return KFbxBinarySignature::eNone;
  for (size_t i = word + kTailLength; i < 20; ++i)
    if (bytes[i] != ' ') return KFbxBinarySignature::eNone;
  return KFbxBinarySignature::eOtherProgram;
}

// True when the size bytes (none included) begin with the start of one of
// this system's two signatures and its 0x00.
inline bool KFbxIsBinarySignaturePrefix(const unsigned char* bytes, size_t size) {
  for (const char* magic : {kFbxBinaryMagic, kFbxBinaryMagicAlternate}) {
    // The signature's terminating 0x00 is its 21st byte.
    bool prefix = true;
    for (size_t i = 0; prefix && i < size && i < 21; ++i)
      prefix = bytes[i] == static_cast<unsigned char>(magic[i]);
    if (prefix) return true;
  }
  return false;
}

// No typed array holds more elements than this, whatever its header claims.
inline constexpr uint64_t kFbxMaxArrayEntries = uint64_t(1) << 30;

// The bytes of a file being read: the file mapped privately (changes stay in
// this process; the enciphered part is deciphered in place), or, for what
// cannot be mapped, read into memory.
class KFbxFileBytes {
public:
  KFbxFileBytes() = default;
  KFbxFileBytes(const KFbxFileBytes&) = delete;
  KFbxFileBytes& operator=(const KFbxFileBytes&) = delete;
  ~KFbxFileBytes() { clear(); }

  // False when the file cannot be opened or read, or is larger than maxSize.
  bool Load(const char* path, int64_t maxSize);
  // The stream's bytes from its start; false on a read error or more than maxSize.
  bool LoadStream(KFbxStream& stream, int64_t maxSize);
  void clear();
  // The bytes may be changed (in this process only) from now on.
  bool MakeWritable();
  unsigned char* data() { return mData; }
  const unsigned char* data() const { return mData; }
  size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  unsigned char& operator[](size_t index) { return mData[index]; }
  const unsigned char& operator[](size_t index) const { return mData[index]; }
  // Shrinks only.
  void resize(size_t size) {
    if (size < mSize) mSize = size;
  }

private:
  unsigned char* mData = nullptr;
  size_t mSize = 0;
  size_t mMapped = 0;  // bytes mapped at mData (0: mData is heap memory)
  std::vector<unsigned char> mHeap;
};

// One binary nesting level: the record being written at that level.
struct KFbxFieldNesting {
  uint32_t start = 0;  // 0: nothing to patch
  uint32_t end = 0;
  uint32_t count = 0;
  uint32_t length = 0;
};

struct KFbxFieldFileImpl {
  static constexpr int kNestingSize = 200;

  std::unique_ptr<KFbxFileStream> ownStream = std::make_unique<KFbxFileStream>();
  // The enciphering layer over the own stream (enciphered binary files,
  // from the end of the key block on); destroyed before the own stream.
  std::unique_ptr<KFbxFileStream> cryptStream;
  // All output goes through this one: the own stream, or the layer above it.
  KFbxFileStream* stream = ownStream.get();
  int32_t valueCount = 0;
  int32_t nestingLevel = 0;
  KFbxFieldNesting nesting[kNestingSize];
  int32_t blockDepth = 0;
  int32_t continuationIndent = 0;
  int32_t column = 0;
  int32_t columnLimit = 120;
  char escapeChars[4] = {'"', '\n', '\r', '\0'};
  std::vector<int64_t> sectionOffsets;
  std::vector<int32_t> sectionVersions;
  int32_t currentSection = -1;
  int32_t sectionOpenForWriting = 0;
  bool newStyle = false;
  bool binary = false;
  bool bigEndian = false;
  // A binary file signed by another program: its sections carry no identity
  // of this system's to check.
  bool foreignSignature = false;
  bool enciphered = false;
  int32_t streamBufferSetting = 8;
  bool arraysAllowed = false;
  bool modelLayout = true;
  bool compressArrays = false;
  int32_t compressMinSize = 1024;
  int32_t compressLevel = 3;
  int32_t fileVersion = 7200;
  int32_t openMode = 0;
  // A file's bytes are loaded and its section table built for reading.
  bool openForRead = false;
  KString directory;
  KString givenPath;
  KString baseName;
  KString openedPath;
  int32_t extraData = 0;
  KFbxWriter* writer = nullptr;
  KFbxTimeStamp timeStamp;
  bool callerFlag = false;
  KFbxError status;
  // Reading: the first damaged block or value met (KFbxFieldFile::GetDamageText).
  std::string damage;
  // Writing by name: the file is written beside its target under this name
  // and renamed over the target on a clean close (empty: written in place).
  std::string writeTemp;
  std::string writeTarget;
  // A file written into a caller's block: it is gathered in a block of its
  // own (the stream's) and copied into the caller's on a clean close, when
  // it fits; the caller's block is never written past its size.
  void* memoryBlock = nullptr;
  size_t memoryCapacity = 0;

  // Reading: the whole file, the top scope of the selected section (its
  // child scopes are the blocks entered), the scope being read (the deepest
  // of them), and where the section's top level starts.
  KFbxFileBytes readBytes;
  std::unique_ptr<KFbxFieldScope> topScope;
  KFbxFieldScope* currentScope = nullptr;
  int64_t readStart = 0;
  // Section 0's top level, kept while another section is selected.
  std::unique_ptr<KFbxFieldScope> sectionZero;
  // Reading an enciphered file: where its enciphered part starts (0: plain).
  int64_t cipherStart = 0;

  // Password: the "NodeId" value of the selected section (or the one just
  // written); pending until CheckPassword accepts a password.
  std::string passwordValue;
  bool passwordPending = false;

  // Media folders and embedded content. The reference table is a setting
  // (kept across opens); the rest lives while the file is open.
  KFbxXRefManager* xrefManager = nullptr;
  KString mediaFolder;
  // Sources embedded in this file; sources extracted with where they went,
  // and the files extraction made or reused.
  std::set<std::string> embeddedNames;
  std::map<std::string, std::string> extractedPaths;
  std::set<std::string> extractedTargets;
  // The private temporary folder of a file without path (made once).
  std::string privateFolder;
  bool extractingMedia = false;
  KString pathResult;

  void SetTopScope(std::unique_ptr<KFbxFieldScope> scope) {
    topScope = std::move(scope);
    currentScope = topScope.get();
  }

  // Given and opened path = path; directory and base name (with extension) from it.
  void SetFilePaths(const KString& path) {
    givenPath = path;
    openedPath = path;
    const int slash = std::max(path.FindLastChar('/'), path.FindLastChar('\\'));
    directory = slash >= 0 ? path.Left(slash) : KString();
    baseName = slash >= 0 ? path.Mid(slash + 1) : path;
  }
};
