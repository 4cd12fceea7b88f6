// Reading one nesting level of a binary or ASCII FBX file into field tables.

#include "interchange/io/KFbxFieldScope.h"

#include "interchange/base/strings/KString.h"

#include <cstring>

KFbxFieldRecord* KFbxFieldScope::FieldAt(int index) {
  return index >= 0 && index < int(mRecords.size()) ? &mRecords[size_t(index)] : nullptr;
}

KFbxFieldRecord* KFbxFieldScope::Find(const char* name) {
  if (!name) return nullptr;
  for (KFbxFieldRecord& record : mRecords)
    if (KFbxCompareIgnoreCase(record.name.c_str(), name) == 0) return &record;
  return nullptr;
}

void KFbxFieldScope::Rewind() {
  current = nullptr;
  for (KFbxFieldRecord& record : mRecords) {
    record.readIndex = 0;
    for (KFbxFieldInstance& instance : record.instances)
      instance.cursor = 0;
  }
}

KFbxFieldInstance& KFbxFieldScope::AddInstance(const std::string& name) {
  KFbxFieldRecord* record = Find(name.c_str());
  if (!record) {
    mRecords.emplace_back();
    record = &mRecords.back();
    record->name = name;
  }
  record->instances.emplace_back();
  return record->instances.back();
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
      size = 13 + uint64_t(KFbxLoadU32(at + 9, bigEndian));
      break;
    default: return 0;
  }
  return size <= room ? size : 0;
}

}  // namespace

bool KFbxFieldScope::ReadBinary(const unsigned char* data, int64_t size, int64_t start, int64_t limit, bool bigEndian) {
  if (limit > size) limit = size;
  int64_t position = start;
  int64_t previous = 0;
  for (;;) {
    if (position < 0 || position + 13 > limit) return false;
    const unsigned char* at = data + position;
    const int64_t end = KFbxLoadU32(at, bigEndian);
    const uint64_t count = KFbxLoadU32(at + 4, bigEndian);
    const uint64_t length = KFbxLoadU32(at + 8, bigEndian);
    const int64_t nameLength = at[12];
    if (end == 0) return true;
    const int64_t properties = position + 13 + nameLength;
    if (end <= previous || end <= position || end > limit || properties + int64_t(length) > end || count > length)
      return false;
    KFbxFieldInstance& instance = AddInstance(std::string(reinterpret_cast<const char*>(at + 13), size_t(nameLength)));
    instance.end = end;
    instance.valueOffsets.reserve(size_t(count));
    uint64_t offset = 0;
    for (uint64_t v = 0; v < count; ++v) {
      if (offset >= length) return false;
      uint64_t taken = BinaryValueSize(data + properties + offset, length - offset, bigEndian);
      if (taken == 0) return false;
      instance.valueOffsets.push_back(uint32_t(properties + int64_t(offset)));
      offset += taken;
    }
    if (properties + int64_t(length) < end) instance.childPosition = properties + int64_t(length);
    previous = end;
    position = end;
  }
}

namespace {

struct AsciiCursor {
  const char* text;
  int64_t size;
  int64_t at;

  bool AtEnd() const { return at >= size; }
  char Peek() const { return text[at]; }
  void SkipLine() {
    while (at < size && text[at] != '\n')
      ++at;
  }
  // Skips a quoted string starting at the quote; false when unterminated.
  bool SkipQuoted() {
    ++at;
    while (at < size && text[at] != '"')
      ++at;
    if (at >= size) return false;
    ++at;
    return true;
  }
  // Skips a block whose "{" was just passed; false when unterminated.
  bool SkipBlock() {
    int64_t depth = 1;
    bool lineStart = false;
    while (at < size) {
      char c = text[at];
      if (c == ';' && lineStart) {
        SkipLine();
        continue;
      }
      if (c == '"') {
        if (!SkipQuoted()) return false;
        lineStart = false;
        continue;
      }
      ++at;
      if (c == '\n') {
        lineStart = true;
        continue;
      }
      if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
      if (c == '{')
        ++depth;
      else if (c == '}' && --depth == 0)
        return true;
    }
    return false;
  }
};

std::string Unescape(const std::string& text) {
  static const char* const escapes[3] = {"&quot;", "&lf;", "&cr;"};
  static const char plain[3] = {'"', '\n', '\r'};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&')
      for (int e = 0; e < 3; ++e) {
        size_t n = std::strlen(escapes[e]);
        if (text.compare(i, n, escapes[e]) == 0) {
          out += plain[e];
          i += n;
          replaced = true;
          break;
        }
      }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

bool KFbxFieldScope::ReadAscii(const char* text, int64_t size, int64_t start, bool topLevel) {
  AsciiCursor cursor{text, size, start};
  KFbxFieldInstance* fill = nullptr;
  std::string currentName;
  bool lineStart = true;
  for (;;) {
    if (cursor.AtEnd()) return topLevel;
    char c = cursor.Peek();
    if (c == '\n') {
      lineStart = true;
      ++cursor.at;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++cursor.at;
      continue;
    }
    if (c == ';' && lineStart) {
      cursor.SkipLine();
      continue;
    }
    lineStart = false;
    if (c == '}') return !topLevel;
    if (c == '{') {
      ++cursor.at;
      if (!fill) fill = &AddInstance(currentName);
      fill->childPosition = cursor.at;
      if (!fill->tokenBlocks.empty() && fill->tokenBlocks.back() < 0) fill->tokenBlocks.back() = cursor.at;
      if (!cursor.SkipBlock()) return false;
      continue;
    }
    if (c == '"') {
      int64_t from = cursor.at + 1;
      if (!cursor.SkipQuoted()) return false;
      if (!cursor.AtEnd() && cursor.Peek() == ':') {
        // A quoted field name (the writer quotes names with separators).
        ++cursor.at;
        currentName.assign(text + from, size_t(cursor.at - 2 - from));
        fill = &AddInstance(currentName);
        continue;
      }
      if (!fill) fill = &AddInstance(currentName);
      fill->tokens.push_back(Unescape(std::string(text + from, size_t(cursor.at - 1 - from))));
      fill->tokenBlocks.push_back(-1);
      continue;
    }
    int64_t from = cursor.at;
    while (!cursor.AtEnd()) {
      char d = cursor.Peek();
      if (d == ',' || d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '{' || d == '}' || d == '"' || d == ':')
        break;
      ++cursor.at;
    }
    std::string word(text + from, size_t(cursor.at - from));
    if (!cursor.AtEnd() && cursor.Peek() == ':') {
      ++cursor.at;
      currentName = word;
      fill = &AddInstance(currentName);
      continue;
    }
    if (word.empty()) {
      // A stray ':' without a name.
      ++cursor.at;
      continue;
    }
    if (!fill) fill = &AddInstance(currentName);
    fill->tokens.push_back(Unescape(word));
    fill->tokenBlocks.push_back(-1);
  }
}
