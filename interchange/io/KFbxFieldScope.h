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
// a level that does not check out makes Read* answer false (records read
// before the fault stay in the table).

#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/io/KFbxAsciiTokenizer.h"

#include <cstdint>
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
  // Where the nested block starts (-1: none); for a binary record also
  // where the record ends, which bounds the block.
  int64_t childPosition = -1;
  int64_t end = 0;
  int cursor = 0;
  // Conversion area of strings, raw values and arrays.
  std::vector<unsigned char> conversion;

  int TokenCount() const { return int(tokenStarts.size()); }
  // The index'th value text (0 <= index < TokenCount()), NUL-ended.
  const char* Token(int index) const { return tokenText.data() + tokenStarts[size_t(index)]; }
  size_t TokenLength(int index) const;
  // Where the block after the index'th token starts; -1: none.
  int64_t TokenBlock(int index) const;
  // Appends a value text of n bytes, its escapes undone.
  void AddToken(const char* text, size_t n);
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

  // The records of one binary level starting at start and bounded by limit;
  // GetLevelEnd() is then the offset after the level's null record.
  bool ReadBinary(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool bigEndian);
  int64_t GetLevelEnd() const { return mLevelEnd; }
  // The fields of one ASCII level starting at start (just after its "{", or
  // the start of the text for the top level, topLevel true), cut into tokens
  // by the scope's tokenizer. False when a nested level ends without its
  // closing brace, the top level inside an unclosed block or at a stray
  // '}', or a quoted string is left open.
  bool ReadAscii(const char* text, int64_t size, int64_t start, bool topLevel);

  // Why the last Read* answered false, naming the record and where it lies
  // (a byte offset, or a line of the text); empty after a level that read.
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
  void Rewind();

  // The field being read, by dictionary index; GetCurrentField is null when
  // the index names no field (none is current after Rewind).
  void SetCurrentField(int index) { mCurrent = index; }
  KFbxFieldRecord* GetCurrentField() { return GetField(mCurrent); }

private:
  KFbxFieldInstance& AddInstance(const std::string& name);

  int mCurrent = -1;
  int64_t mLevelEnd = -1;
  std::string mFault;

  // File order; mSorted holds their indices in sorted name order.
  std::vector<KFbxFieldRecord> mRecords;
  std::vector<int> mSorted;
};

// Fixed-width reads from file bytes: KFbxLoadU32 and KFbxLoadNumber of
// interchange/base/system/KFbxByteOrder.h.
