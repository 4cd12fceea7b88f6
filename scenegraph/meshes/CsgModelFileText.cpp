/*
 * Reads model text files line by line and picks words and face corners out of each line. The
 * reader owns the open file and its line buffer, while the parsers are free functions that work on
 * a plain string and keep no state. They share small scanners that move a pointer forward through
 * the line. A separate scope object holds the calling thread in the "C" locale for its lifetime.
 */
#include "scenegraph/meshes/CsgModelFileText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace scenegraph {

namespace {

bool ModelIsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next word from p (skipping white space); false when none.
bool ModelNextWord(const char*& p, std::string& word) {
  while (*p && ModelIsSpace(*p))
    ++p;
  if (!*p) return false;
  const char* start = p;
  while (*p && !ModelIsSpace(*p))
    ++p;
  word.assign(start, std::size_t(p - start));
  return true;
}

// A decimal integer as %d reads it (optional sign); false when none.
bool ModelReadInt(const char*& p, long& value) {
  // strtol would skip leading white space itself, so "1/ 2" would pass as one corner without this
  // test.
  if (!*p || ModelIsSpace(*p)) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  // The int limits matter where long is wider than int. On failure p and value are unchanged.
  if (end == p || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
  value = v;
  p = end;
  return true;
}

}  // namespace

// uselocale acts on the calling thread alone, so the object must be destroyed on the thread that
// made it. If newlocale fails, nothing is switched or restored.
CsgCLocaleScope::CsgCLocaleScope()
    : cLocale(newlocale(LC_ALL_MASK, "C", nullptr)), previous(cLocale ? uselocale(cLocale) : nullptr) {}

CsgCLocaleScope::~CsgCLocaleScope() {
  if (!cLocale) return;
  // The old locale goes back first, because a locale still in use must not be freed.
  uselocale(previous);
  freelocale(cLocale);
}

bool CsgModelLineReader::Open(const std::string& path) {
  // Closing first lets one reader open several files in turn without leaking a handle.
  Close();
  file = std::fopen(path.c_str(), "r");
  return file != nullptr;
}

void CsgModelLineReader::Close() {
  if (file) std::fclose(file);
  file = nullptr;
}

bool CsgModelLineReader::Next() { return file && std::fgets(buffer, kBufferSize, file) != nullptr; }

// Keeps just the vertex number of each corner: "f 1/2/3 4//5 6" gives 1, 4 and 6. Numbers are
// stored as written, with negative or zero ones left to the caller. On false, corners may hold
// those read so far.
bool ParseObjFace(const char* line, std::vector<CsgObjFaceCorner>& corners) {
  corners.clear();
  if (line[0] != 'f') return false;
  const char* p = line + 1;
  for (;;) {
    while (*p && ModelIsSpace(*p))
      ++p;
    if (!*p || *p == '#') break;
    CsgObjFaceCorner corner;
    if (!ModelReadInt(p, corner.vertex)) return false;
    long ignored = 0;
    if (*p == '/') {
      ++p;
      if (*p == '/') {
        ++p;
        if (!ModelReadInt(p, ignored)) return false;  // v//n
      } else {
        if (!ModelReadInt(p, ignored)) return false;  // v/t
        if (*p == '/') {
          ++p;
          if (!ModelReadInt(p, ignored)) return false;  // v/t/n
        }
      }
    }
    if (*p && !ModelIsSpace(*p)) return false;
    corners.push_back(corner);
  }
  return corners.size() >= 3;
}

bool ParseObjKeywordWord(const char* line, const char* keyword, std::string& word) {
  const std::size_t n = std::strlen(keyword);
  if (std::strncmp(line, keyword, n) != 0) return false;
  const char* p = line + n;
  return ModelNextWord(p, word);
}

// Words after the second are ignored; if only one is found, first has already been overwritten.
bool ParseModelTwoWords(const char* line, std::string& first, std::string& second) {
  const char* p = line;
  return ModelNextWord(p, first) && ModelNextWord(p, second);
}

}  // namespace scenegraph
}  // namespace zp
