// Line reading and word parsing shared by the OBJ and MTL readers: one
// 4096-byte line buffer (a longer line is read as several), words taken
// whole from the line (never into fixed buffers), numbers in the C locale.
#pragma once

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <locale.h>

namespace zp {
inline namespace scenegraph {

// Element counts a model file may declare (vertices, normals, texture
// coordinates, triangles): their float arrays stay within 32-bit sizes.
constexpr std::int64_t kObjMaxElements = 200000000;

// Numbers parsed and printed by the C library in the C locale while alive
// (this thread only).
class CsgCLocaleScope {
public:
  CsgCLocaleScope();
  ~CsgCLocaleScope();
  CsgCLocaleScope(const CsgCLocaleScope&) = delete;
  CsgCLocaleScope& operator=(const CsgCLocaleScope&) = delete;

private:
  locale_t cLocale;
  locale_t previous;
};

class CsgModelLineReader {
public:
  static constexpr int kBufferSize = 4096;
  ~CsgModelLineReader() { Close(); }
  bool Open(const std::string& path);
  void Close();
  // The next line (or piece of a long line); false at the end of the file.
  bool Next();
  const char* Line() const { return buffer; }

private:
  std::FILE* file = nullptr;
  char buffer[kBufferSize] = {};
};

// One corner of an "f" line: the vertex index as written (1-based; 0 or
// negative are left to the caller to refuse).
struct CsgObjFaceCorner {
  long vertex = 0;
};

// The corners of an "f" line written as v, v/t, v//n or v/t/n; false for a
// malformed corner or fewer than three.
bool ParseObjFace(const char* line, std::vector<CsgObjFaceCorner>& corners);
// keyword immediately followed by one word (after optional white space), as
// "keyword%s" reads it; false when the line starts otherwise or has no word.
bool ParseObjKeywordWord(const char* line, const char* keyword, std::string& word);
// The first two words of the line, as "%s%s" reads them.
bool ParseModelTwoWords(const char* line, std::string& first, std::string& second);

}  // namespace scenegraph
}  // namespace zp
