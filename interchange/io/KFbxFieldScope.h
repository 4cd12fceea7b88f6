#pragma once
// The field tables of a FBX file being read: one KFbxFieldScope per nesting
// level, holding each distinct field name (KFbxFieldRecord, found without
// regard to case) with its occurrences (KFbxFieldInstance) in file order.
// The names are indexed in their case-ignoring sorted order; the order in
// which they first appear in the file is kept beside it.
// A level is read from the file's bytes held in memory; nested blocks are
// only located, and read when a child scope is made for them.
//
// Every end offset, length, count and position taken from the file is checked
// against the bytes held and against the enclosing level before it is used;
// a level that does not check out makes ReadBlock answer false (records read
// before the fault stay in the table).

#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/io/KFbxAsciiTokenizer.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct KFbxFieldInstance {
  // Binary: offsets (into the file bytes) of each value's type code.
  std::vector<uint32_t> valueOffsets;
  // ASCII: the value texts, escapes undone, one after another, each ended
  // by a NUL; tokenStarts holds where each begins. One buffer for all values
  // keeps long value lists cheap to gather and to free.
  std::string tokenText;
  std::vector<uint32_t> tokenStarts;
  // ASCII: the tokens followed by a nested block (rising token index) with
  // where that block starts, so that several arrays of one field each find
  // their own values.
  std::vector<std::pair<uint32_t, int64_t>> tokenBlocks;
  // Binary: each value's type code, and the bytes the offsets point into
  // (the file's; null for an ASCII occurrence).
  std::string valueCodes;
  const unsigned char* bytes = nullptr;
  // For a binary record, where the record ends, which bounds its block.
  int64_t end = 0;
  int cursor = 0;
  // Conversion area of strings, raw values and arrays.
  std::vector<unsigned char> conversion;

  // Values held: binary values, or ASCII tokens.
  int GetValueCount() const { return valueOffsets.empty() ? TokenCount() : int(valueOffsets.size()); }
  // The type code of value i: binary, as stored; ASCII, 'a' for an array
  // count ("*n"), else 'S'; 'S' out of range.
  char GetValueType(int i) const;
  // Raw value i and its length: binary, the bytes of an 'S' or 'R' value
  // (lengths byte-reversed when bigEndian); ASCII, the token decoded from
  // base64 into the conversion area. Null with length 0 for an empty value,
  // another type or i out of range.
  const void* GetRaw(int i, bool bigEndian, int& length);
  // Typed value i, converted as the field file's readers convert the value
  // at their cursor (bigEndian: the file's byte order); 0 or "" when i is
  // out of range or the value cannot be read as that type.
  char GetChar(int i, bool bigEndian) const;
  KString GetString(int i, bool bigEndian) const;
  int8_t GetByte(int i, bool bigEndian) const;
  int16_t GetShort(int i, bool bigEndian) const;
  uint16_t GetUShort(int i, bool bigEndian) const;
  int32_t GetInt(int i, bool bigEndian) const;
  uint32_t GetUInt(int i, bool bigEndian) const;
  int64_t GetInt64(int i, bool bigEndian) const;
  uint64_t GetUInt64(int i, bool bigEndian) const;
  float GetFloat(int i, bool bigEndian) const;
  double GetDouble(int i, bool bigEndian) const;
  // Where the nested block starts (-1: none).
  int64_t GetChildPosition() const { return mChildPosition; }
  void SetChildPosition(int64_t position) { mChildPosition = position; }

  int TokenCount() const { return int(tokenStarts.size()); }
  // The index'th value text (0 <= index < TokenCount()), NUL-ended.
  const char* Token(int index) const { return tokenText.data() + tokenStarts[size_t(index)]; }
  size_t TokenLength(int index) const;
  // Where the block after the index'th token starts; -1: none.
  int64_t TokenBlock(int index) const;
  // Appends a value text of n bytes, its escapes undone.
  void AddToken(const char* text, size_t n);

private:
  int64_t mChildPosition = -1;
};

struct KFbxFieldRecord {
  std::string name;
  std::vector<KFbxFieldInstance> instances;
  int readIndex = 0;

  int GetInstanceCount() const { return int(instances.size()); }
  // The occurrence being read, and the one being filled (the last); null
  // when there is none.
  KFbxFieldInstance* GetReadInstance() {
    return readIndex >= 0 && readIndex < GetInstanceCount() ? &instances[size_t(readIndex)] : nullptr;
  }
  KFbxFieldInstance* GetFillInstance() { return instances.empty() ? nullptr : &instances.back(); }
  void SetReadIndex(int index) { readIndex = index; }
  void NextInstance() { ++readIndex; }
  // Appends an empty occurrence, which becomes the fill occurrence; its index.
  int AddInstance();
};

// An ASCII level is split into tokens by the scope's own tokenizer part
// (ReadText, ScanToken, FindNameColon).
class KFbxFieldScope : public KFbxAsciiTokenizer {
public:
  // The deepest nesting a reader descends to.
  static constexpr int kMaxDepth = 200;

  KFbxFieldScope() = default;
  // A level of the file bytes (data, size; not owned) starting at start:
  // binary records bounded by limit, or ASCII text (the top level when the
  // scope has no parent: the start of the text or of a section; else just
  // after the block's "{").
  KFbxFieldScope(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool binary, bool bigEndian);
  KFbxFieldScope(const KFbxFieldScope&) = delete;
  KFbxFieldScope& operator=(const KFbxFieldScope&) = delete;

  // Points the scope at other bytes and a new start (the table is kept, so
  // that the next ReadBlock adds to it).
  void SetStream(const unsigned char* data, int64_t size, int64_t start, int64_t limit);
  // Fills the table from the level: the binary or the ASCII block reader.
  // Binary: GetLevelEnd() is then the offset after the level's null record.
  // ASCII: false when a nested level ends without its closing brace, the top
  // level inside an unclosed block or at a stray '}', or a quoted string is
  // left open.
  bool ReadBlock();
  int64_t GetLevelEnd() const { return mLevelEnd; }
  // Whether the level's first field is named name (exactly) and has a
  // block; the level's start then moves to that block. Binary: position is
  // the offset after the field's record, or after the null record that
  // follows it (left unchanged for ASCII).
  bool FindNamedBlock(const char* name, int64_t& position);

  // The scope of the block at position (bounded by limit when binary; -1:
  // this scope's bound), same bytes and flags, with this scope as its
  // parent; it replaces an earlier child. Not yet read (ReadBlock).
  KFbxFieldScope* CreateChildScope(int64_t position, int64_t limit = -1);
  void DestroyChildScope() { mChild.reset(); }
  KFbxFieldScope* GetChild() const { return mChild.get(); }
  KFbxFieldScope* GetParent() const { return mParent; }

  // Why the last ReadBlock answered false, naming the record and where it
  // lies (a byte offset, or a line of the text); empty after a level that read.
  const std::string& GetFault() const { return mFault; }

  int GetFieldCount() const { return int(mRecords.size()); }
  // The index'th name in case-ignoring sorted order; null out of range.
  KFbxFieldRecord* GetField(int index);
  // The name at a dictionary index; empty when out of range.
  const char* GetFieldName(int index);
  // The index'th name in the order of its first occurrence in the file.
  KFbxFieldRecord* FileFieldAt(int index);
  // Binary search of the sorted names, ignoring case: the record and its
  // dictionary index, or null and -1.
  KFbxFieldRecord* FindField(const char* name, int& index);
  // Destroys the child scope and returns to the first field and occurrences.
  void Rewind();

  // The field being read, by dictionary index; GetCurrentField is null when
  // the index names no field (none is current after Rewind).
  void SetCurrentField(int index) { mCurrent = index; }
  KFbxFieldRecord* GetCurrentField() { return GetField(mCurrent); }

private:
  // The binary and the ASCII block readers.
  bool ReadBinary(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool bigEndian);
  bool ReadAscii(const char* text, int64_t size, int64_t start, bool topLevel);
  KFbxFieldInstance& AddInstance(const std::string& name);

  const unsigned char* mData = nullptr;
  int64_t mSize = 0;
  int64_t mStart = 0;
  int64_t mLimit = 0;
  bool mBinary = false;
  bool mBigEndian = false;
  std::unique_ptr<KFbxFieldScope> mChild;
  KFbxFieldScope* mParent = nullptr;

  int mCurrent = -1;
  int64_t mLevelEnd = -1;
  std::string mFault;

  // File order; mSorted holds their indices in sorted name order.
  std::vector<KFbxFieldRecord> mRecords;
  std::vector<int> mSorted;
};

// Fixed-width reads from file bytes: KFbxLoadU32 and KFbxLoadNumber of
// interchange/base/system/KFbxByteOrder.h.
