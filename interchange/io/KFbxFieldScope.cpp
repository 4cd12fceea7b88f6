// Reading one nesting level of a binary or ASCII FBX file into field tables.

#include "interchange/io/KFbxFieldScope.h"

#include "interchange/base/strings/KFbxBase64.h"
#include "interchange/base/strings/KQuotedText.h"
#include "interchange/base/strings/KString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

// An empty valueCodes means ASCII at this point, because a binary record without values has
// already left at the range test. The first character can be read even for an empty token, since a
// NUL ends it: "*12" gives 'a', "" gives 'S'.
char KFbxFieldInstance::GetValueType(int i) const {
  if (i < 0 || i >= GetValueCount()) return 'S';
  if (!valueCodes.empty()) return valueCodes[size_t(i)];
  return Token(i)[0] == '*' ? 'a' : 'S';
}

// The result points into the file bytes for a binary value but into the conversion area for an
// ASCII one, so a second ASCII call on the same occurrence overwrites what the first returned.
const void* KFbxFieldInstance::GetRaw(int i, bool bigEndian, int& length) {
  length = 0;
  if (i < 0 || i >= GetValueCount()) return nullptr;
  if (bytes) {
    // The value was checked to lie within its property list when indexed.
    const unsigned char* at = bytes + valueOffsets[size_t(i)];
    if (at[0] != 'S' && at[0] != 'R') return nullptr;
    // The layout is one code byte, a 32-bit length, then the data, hence the offset 5 below. A
    // length above INT32_MAX is refused because it is handed out as an int.
    const uint32_t size = KFbxLoadU32(at + 1, bigEndian);
    if (size == 0 || size > uint32_t(INT32_MAX)) return nullptr;
    length = int(size);
    return at + 5;
  }
  const size_t size = TokenLength(i);
  if (size == 0 || size > size_t(INT32_MAX) / 2) return nullptr;
  // Base64 text decodes to fewer bytes than it has characters (8 characters give at most 6 bytes),
  // so a buffer of the text's size is enough.
  conversion.assign(size, 0);
  const int decoded = KFbxBase64Decode(Token(i), int(size), conversion.data(), int(conversion.size()));
  if (decoded <= 0) return nullptr;
  length = decoded;
  return conversion.data();
}

// Measures from one token start to the next, or to the end of the buffer for the last token, less
// the closing NUL. "ab" and "c" are stored with starts 0 and 3 in 5 bytes, giving 3 - 0 - 1 = 2
// and 5 - 3 - 1 = 1.
size_t KFbxFieldInstance::TokenLength(int index) const {
  const size_t next = size_t(index) + 1 < tokenStarts.size() ? tokenStarts[size_t(index) + 1] : tokenText.size();
  return next - tokenStarts[size_t(index)] - 1;
}

// The binary search relies on ReadAscii appending the pairs in rising token order; pairs added out
// of order would be missed.
int64_t KFbxFieldInstance::TokenBlock(int index) const {
  auto found =
      std::lower_bound(tokenBlocks.begin(), tokenBlocks.end(), uint32_t(index),
                       [](const std::pair<uint32_t, int64_t>& entry, uint32_t key) { return entry.first < key; });
  return found != tokenBlocks.end() && found->first == uint32_t(index) ? found->second : -1;
}

// The start is recorded before the text is appended, and the NUL is added even for an empty value;
// Token and TokenLength depend on both.
void KFbxFieldInstance::AddToken(const char* text, size_t n) {
  tokenStarts.push_back(uint32_t(tokenText.size()));
  KFbxAppendUnescaped(tokenText, text, n);
  tokenText.push_back('\0');
}

int KFbxFieldRecord::AddInstance() {
  instances.emplace_back();
  return GetInstanceCount() - 1;
}

// Goes through mSorted to reach the record. The pointer holds until a new name is added, because
// mRecords may then move its elements.
KFbxFieldRecord* KFbxFieldScope::GetField(int index) {
  return index >= 0 && index < int(mSorted.size()) ? &mRecords[size_t(mSorted[size_t(index)])] : nullptr;
}

const char* KFbxFieldScope::GetFieldName(int index) {
  const KFbxFieldRecord* record = GetField(index);
  return record ? record->name.c_str() : "";
}

KFbxFieldRecord* KFbxFieldScope::FileFieldAt(int index) {
  return index >= 0 && index < int(mRecords.size()) ? &mRecords[size_t(index)] : nullptr;
}

namespace {

// Where name stands (or would stand) among the sorted indices.
std::vector<int>::const_iterator SortedPlace(const std::vector<int>& sorted,
                                             const std::vector<KFbxFieldRecord>& records, const char* name) {
  return std::lower_bound(sorted.begin(), sorted.end(), name, [&records](int index, const char* key) {
    return KFbxCompareIgnoreCase(records[size_t(index)].name.c_str(), key) < 0;
  });
}

}  // namespace

// The search yields the first name not less than the one asked for, which may be a different name,
// so equality is tested before the place is accepted.
KFbxFieldRecord* KFbxFieldScope::FindField(const char* name, int& index) {
  index = -1;
  if (!name) return nullptr;
  auto place = SortedPlace(mSorted, mRecords, name);
  if (place == mSorted.end() || KFbxCompareIgnoreCase(mRecords[size_t(*place)].name.c_str(), name) != 0) return nullptr;
  index = int(place - mSorted.begin());
  return &mRecords[size_t(*place)];
}

KFbxFieldScope::KFbxFieldScope(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool binary,
                               bool bigEndian)
    : mData(data), mSize(size), mStart(start), mLimit(limit), mBinary(binary), mBigEndian(bigEndian) {}

// Offsets already stored in the table are kept and merely get the new base pointer, so the new
// bytes must hold the earlier records at the same offsets. A null bytes pointer is left null
// because it marks an ASCII occurrence.
void KFbxFieldScope::SetStream(const unsigned char* data, int64_t size, int64_t start, int64_t limit) {
  mData = data;
  mSize = size;
  for (KFbxFieldRecord& record : mRecords)
    for (KFbxFieldInstance& instance : record.instances)
      if (instance.bytes) instance.bytes = data;
  mStart = start;
  mLimit = limit;
}

bool KFbxFieldScope::ReadBlock() {
  // A scope without bytes counts as an empty level and succeeds. For ASCII, having no parent is
  // what selects the top-level rules for closing braces.
  if (!mData) return true;
  return mBinary ? ReadBinary(mData, mSize, mStart, mLimit, mBigEndian)
                 : ReadAscii(reinterpret_cast<const char*>(mData), mSize, mStart, mParent == nullptr);
}

// Looks at the first field without adding anything to the table, and moves mStart only on success,
// so a failed call leaves the level readable from its old start.
bool KFbxFieldScope::FindNamedBlock(const char* name, int64_t& position) {
  if (!mData || !name) return false;
  if (mBinary) {
    if (mStart < 0 || mStart + 13 > mSize) return false;
    const unsigned char* at = mData + mStart;
    const int64_t end = KFbxLoadU32(at, mBigEndian);
    const int64_t length = KFbxLoadU32(at + 8, mBigEndian);
    const int64_t nameLength = at[12];
    // The header is 13 bytes, then come the name and the values. With mStart 100, a 7-byte name
    // and 20 bytes of values, properties is 120 and the block starts at 140, so the record must
    // end beyond 140.
    const int64_t properties = mStart + 13 + nameLength;
    if (end == 0 || end > mSize || properties > mSize ||
        std::string(reinterpret_cast<const char*>(at + 13), size_t(nameLength)) != name || properties + length >= end)
      return false;
    mStart = properties + length;
    position = end;
    if (end + 13 <= mSize && KFbxLoadU32(mData + end, mBigEndian) == 0) position = end + 13;
    return true;
  }
  Begin(reinterpret_cast<const char*>(mData), mSize, mStart);
  std::string first;
  bool named = false;
  KFbxAsciiTokenSpan token;
  while (NextToken(token)) {
    if (token.terminator == ':') {
      // A second name before any block means that the first field has none.
      if (named) return false;
      first.assign(token.text, size_t(token.length));
      named = true;
    } else if (token.terminator == '@') {
      int64_t block = -1;
      const auto parsed = std::from_chars(token.text, token.text + token.length, block);
      // A marker that is not a whole number, or does not lie after mStart and within the text, is
      // skipped and the scan goes on.
      if (parsed.ec != std::errc() || parsed.ptr != token.text + token.length || block <= mStart || block > mSize)
        continue;
      if (!named || first != name) return false;
      mStart = block;
      return true;
    }
  }
  return false;
}

KFbxFieldScope* KFbxFieldScope::CreateChildScope(int64_t position, int64_t limit) {
  // Assigning the new child destroys the previous one, so pointers to it or into its table become
  // invalid. The parent must be set before ReadBlock, which would otherwise treat the block as
  // top-level text.
  mChild = std::make_unique<KFbxFieldScope>(mData, mSize, position, limit < 0 ? mLimit : limit, mBinary, mBigEndian);
  mChild->mParent = this;
  return mChild.get();
}

void KFbxFieldScope::Rewind() {
  DestroyChildScope();
  mCurrent = -1;
  for (KFbxFieldRecord& record : mRecords) {
    record.readIndex = 0;
    for (KFbxFieldInstance& instance : record.instances)
      instance.cursor = 0;
  }
}

// Returns a fresh occurrence, creating the record at the first use of a name. Reading "B", "A",
// "b" leaves the records B, A and mSorted {1, 0}; the third joins B, which keeps its first
// spelling. The reference may dangle after the next call, as both vectors can grow.
KFbxFieldInstance& KFbxFieldScope::AddInstance(const std::string& name) {
  int index = -1;
  KFbxFieldRecord* record = FindField(name.c_str(), index);
  if (!record) {
    const auto place = SortedPlace(mSorted, mRecords, name.c_str());
    // The new index is the record count before the record is appended, so this insertion has to
    // come first.
    mSorted.insert(place, int(mRecords.size()));
    mRecords.emplace_back();
    record = &mRecords.back();
    record->name = name;
  }
  record->AddInstance();
  return *record->GetFillInstance();
}

namespace {

// Bytes a value takes in a property list, from its code at o; 0 when the
// code is unknown or the value does not fit in the remaining room.
uint64_t BinaryValueSize(const unsigned char* at, uint64_t room, bool bigEndian) {
  uint64_t size = 0;
  switch (at[0]) {
    case 'C':
    case 'Z': size = 2; break;
    case 'Y': size = 3; break;
    case 'I':
    case 'F': size = 5; break;
    case 'D':
    case 'L': size = 9; break;
    case 'S':
    case 'R':
      if (room < 5) return 0;
      // The sum is made in 64 bits, so a length near the 32-bit maximum cannot wrap round and pass
      // the room test below.
      size = 5 + uint64_t(KFbxLoadU32(at + 1, bigEndian));
      break;
    case 'b':
    case 'c':
    case 'd':
    case 'f':
    case 'h':
    case 'i':
    case 'l':
      if (room < 13) return 0;
      // An array has 13 bytes ahead of its data, with the data's byte length in the last four of
      // them: 24 bytes of data take 37 in all.
      size = 13 + uint64_t(KFbxLoadU32(at + 9, bigEndian));
      break;
    default: return 0;
  }
  return size <= room ? size : 0;
}

}  // namespace

bool KFbxFieldScope::ReadBinary(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool bigEndian) {
  // After this, limit == size means the level is bounded by the end of the bytes held, which is
  // how the messages below tell a cut file from a damaged offset.
  if (limit > size) limit = size;
  mFault.clear();
  int64_t position = start;
  int64_t previous = 0;
  auto fail = [&](const std::string& why) {
    mFault = why;
    return false;
  };
  for (;;) {
    if (position < 0 || position + 13 > limit) {
      if (position >= 0 && limit == size)
        return fail("the file ends inside the record header at byte " + std::to_string(position) +
                    " (the file is cut short)");
      return fail("the record header at byte " + std::to_string(position) + " does not fit before byte " +
                  std::to_string(limit));
    }
    const unsigned char* at = data + position;
    const int64_t end = KFbxLoadU32(at, bigEndian);
    const uint64_t count = KFbxLoadU32(at + 4, bigEndian);
    const uint64_t length = KFbxLoadU32(at + 8, bigEndian);
    const int64_t nameLength = at[12];
    if (end == 0) {
      // A zero end offset closes the level: such a record at byte 500 with no name gives a level
      // end of 513.
      mLevelEnd = position + 13 + nameLength;
      return true;
    }
    const int64_t properties = position + 13 + nameLength;
    // The name length is not yet checked against the record, so the copy is clipped to the bytes
    // held; the name is needed for the messages of the checks that follow.
    const std::string name(reinterpret_cast<const char*>(at + 13),
                           size_t(std::max<int64_t>(0, std::min<int64_t>(nameLength, size - position - 13))));
    const std::string record = "the record \"" + KQuotedText(name) + "\" at byte " + std::to_string(position);
    if (end > limit && limit == size)
      return fail("the file ends inside " + record + ", which ends at byte " + std::to_string(end) +
                  " (the file is cut short)");
    // Requiring the end to lie past the record's start makes the loop advance every time. A value
    // takes at least two bytes, so a count above the length is impossible, and refusing it also
    // bounds the reserve calls below.
    if (end <= previous || end <= position || end > limit || properties + int64_t(length) > end || count > length)
      return fail(record + " has an end offset (" + std::to_string(end) + ") or a value length (" +
                  std::to_string(length) + ") that does not fit its place");
    KFbxFieldInstance& instance = AddInstance(name);
    instance.end = end;
    instance.bytes = data;
    instance.valueOffsets.reserve(size_t(count));
    instance.valueCodes.reserve(size_t(count));
    uint64_t offset = 0;
    for (uint64_t v = 0; v < count; ++v) {
      // Zero also stands for a count that runs past the value bytes, and the offset test keeps
      // BinaryValueSize from reading a code outside them.
      const uint64_t taken =
          offset < length ? BinaryValueSize(data + properties + offset, length - offset, bigEndian) : 0;
      if (taken == 0)
        return fail(record + ": value " + std::to_string(v + 1) + " of " + std::to_string(count) +
                    " does not fit in the value length " + std::to_string(length));
      instance.valueOffsets.push_back(uint32_t(properties + int64_t(offset)));
      instance.valueCodes.push_back(char(data[properties + int64_t(offset)]));
      offset += taken;
    }
    // Bytes between the values and the record's end are the nested block. At position 100 with a
    // 4-byte name and 10 bytes of values, it starts at 127 if the record ends later.
    if (properties + int64_t(length) < end) instance.SetChildPosition(properties + int64_t(length));
    previous = end;
    position = end;
  }
}

bool KFbxFieldScope::ReadAscii(const char* text, int64_t size, int64_t start, bool topLevel) {
  mFault.clear();
  Begin(text, size, start);
  KFbxFieldInstance* fill = nullptr;
  std::string currentName;
  // The last block opened at this level, for the message of a cut text.
  std::string blockName;
  int64_t blockAt = -1;
  KFbxAsciiTokenSpan token;
  while (NextToken(token)) {
    switch (token.terminator) {
      case ':':
        currentName.assign(token.text, size_t(token.length));
        // Adding an occurrence may move the earlier ones, so fill is replaced here and never kept
        // across a new field.
        fill = &AddInstance(currentName);
        break;
      case '@': {
        // The tokenizer's own marker: the offset just after a nested '{'. A
        // stray '@' of the text gives no usable offset and is passed over.
        int64_t position = -1;
        const char* digits = token.text;
        auto parsed = std::from_chars(digits, digits + token.length, position);
        // A nested block must start after this level's own start, so descending into it always
        // moves forward in the text.
        if (parsed.ec != std::errc() || parsed.ptr != digits + token.length || position <= start || position > size)
          break;
        if (!fill) fill = &AddInstance(currentName);
        fill->SetChildPosition(position);
        blockName = currentName;
        blockAt = position;
        // The child position keeps the latest block, while tokenBlocks keeps the first one after
        // each token. Two tokens followed by blocks at 40 and 90 give (0, 40), (1, 90) and child
        // position 90. Without tokens, last wraps round but is not used.
        const uint32_t last = uint32_t(fill->tokenStarts.size() - 1);
        if (!fill->tokenStarts.empty() && (fill->tokenBlocks.empty() || fill->tokenBlocks.back().first != last))
          fill->tokenBlocks.emplace_back(last, position);
        break;
      }
      default: {
        // Nothing between two separators is no value, but a quoted empty text is one and must keep
        // its place in the value list.
        if (token.length == 0 && !token.emptyQuoted) break;
        if (!fill) fill = &AddInstance(currentName);
        // Offsets are 32-bit: more value text than that in one field is
        // damage (no file this reader opens holds as much).
        if (fill->tokenText.size() + size_t(token.length) + 1 > UINT32_MAX) {
          mFault = "the values of \"" + KQuotedText(currentName) + "\" are longer than a field holds";
          return false;
        }
        fill->AddToken(token.text, size_t(token.length));
        break;
      }
    }
  }
  // A nested level ends at its closing brace; the top level at the end of
  // the text, with every block it opened closed and no stray '}'. A quoted
  // string left open is damage too (a cut file).
  auto lineOf = [&](int64_t offset) {
    // Counts the line feeds before the offset and adds one, so an offset on the first line gives
    // 1.
    return std::to_string(1 + std::count(text, text + std::clamp<int64_t>(offset, 0, size), '\n'));
  };
  const std::string field =
      currentName.empty() ? std::string("the first field") : "\"" + KQuotedText(currentName) + "\"";
  // Tested before the braces, so a text cut inside a quote is reported as such even when a block
  // is open too.
  if (MetUnterminatedQuote()) {
    mFault = "a quoted text of " + field + " is not closed: the text ends inside it (the file is cut short)";
    return false;
  }
  if (topLevel) {
    if (EndedInsideNestedBlock()) {
      mFault = blockAt >= 0 ? "the text ends inside the block of \"" + KQuotedText(blockName) + "\" opened on line " +
                                  lineOf(blockAt) + " (the file is cut short)"
                            : std::string("the text ends inside a block (the file is cut short)");
      return false;
    }
    if (IsBlockClosed()) {
      mFault = "a '}' after " + field + " closes no block";
      return false;
    }
    return true;
  }
  if (!IsBlockClosed()) {
    mFault = "the block opened on line " + lineOf(start) + " is not closed (the file is cut short)";
    return false;
  }
  return true;
}
