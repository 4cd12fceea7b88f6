#include "converters/CObjMesh.h"

#include "converters/CPageTouches.h"
#include "converters/ObjScan.h"
#include "framework/CdnWideText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace converters {

using namespace objscan;

namespace {

/// A file descriptor closed at the end of its scope.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd;
};

/// Whole lines of any length, with their numbers, read in large blocks and
/// handed out where they lie in the block (a line is copied only when it
/// straddles two blocks). A line keeps its line end; the last one may have
/// none. Read from the file's position on (read), or from the bytes
/// [begin, limit) at their offsets (pread), `limit` SIZE_MAX to the end of
/// the file and `begin` the start of a line.
class LineReader {
public:
  explicit LineReader(int fd) : LineReader(fd, 0, SIZE_MAX) { m_positional = false; }
  LineReader(int fd, size_t begin, size_t limit)
      : m_fd(fd), m_buffer(new char[kBlock]), m_capacity(kBlock), m_filePos(begin), m_limit(limit),
        m_bufferOffset(begin) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// False at the end of the file or range, on a read error (then
  /// Error() != 0), or at a line longer than kMaxLine (then also TooLong()).
  bool Next(std::string_view& line) {
    for (;;) {
      const size_t unread = static_cast<size_t>(m_end - m_next);
      if (const void* nl = std::memchr(m_next + m_searched, '\n', unread - m_searched)) {
        const char* end = static_cast<const char*>(nl) + 1;
        line = std::string_view(m_next, static_cast<size_t>(end - m_next));
        m_next = end;
        m_searched = 0;
        ++m_number;
        return true;
      }
      m_searched = unread;
      if (m_atEnd || m_error) {
        if (unread == 0 || m_error) return false;
        line = std::string_view(m_next, unread);
        m_next = m_end;
        m_searched = 0;
        ++m_number;
        return true;
      }
      Fill();
    }
  }
  /// Back to the first line of a reader from the file's position, which is
  /// then its start; a read error is forgotten.
  void Rewind() {
    m_next = m_end = m_buffer.get();
    m_bufferOffset = 0;
    m_searched = 0;
    m_atEnd = false;
    m_tooLong = false;
    m_number = 0;
    m_error = ::lseek(m_fd, 0, SEEK_SET) < 0 ? errno : 0;
  }
  size_t Number() const { return m_number; }
  int Error() const { return m_error; }
  /// Whether the reading stopped at a line longer than kMaxLine, the one
  /// after Number(): no OBJ or MTL line is that long, and the whole line
  /// would have to be held (a file of binary data, a device without end).
  bool TooLong() const { return m_tooLong; }
  static constexpr size_t kMaxLine = size_t{64} << 20;
  int Descriptor() const { return m_fd; }
  /// Bytes of the file before the next line.
  size_t Offset() const { return m_bufferOffset + static_cast<size_t>(m_next - m_buffer.get()); }

private:
  // Large enough that the read calls cost little, small enough that a block
  // is still in the cache when its lines are scanned.
  static constexpr size_t kBlock = size_t{256} << 10;

  /// Moves the unread part of the block to its start (the buffer doubles
  /// when a single line fills it) and reads what follows.
  void Fill() {
    const size_t unread = static_cast<size_t>(m_end - m_next);
    m_bufferOffset += static_cast<size_t>(m_next - m_buffer.get());
    if (unread == m_capacity) {
      if (m_capacity >= kMaxLine) {
        m_tooLong = true;
        m_error = EFBIG;
        return;
      }
      std::unique_ptr<char[]> larger(new char[2 * m_capacity]);
      std::memcpy(larger.get(), m_next, unread);
      m_buffer = std::move(larger);
      m_capacity *= 2;
    } else if (unread > 0 && m_next != m_buffer.get()) {
      std::memmove(m_buffer.get(), m_next, unread);
    }
    m_next = m_buffer.get();
    m_end = m_next + unread;
    size_t want = m_capacity - unread;
    if (m_limit != SIZE_MAX) want = std::min(want, m_limit - m_filePos);
    if (want == 0) {
      m_atEnd = true;
      return;
    }
    ssize_t n;
    do
      n = m_positional ? ::pread(m_fd, m_buffer.get() + unread, want, static_cast<off_t>(m_filePos))
                       : ::read(m_fd, m_buffer.get() + unread, want);
    while (n < 0 && errno == EINTR);
    if (n < 0)
      m_error = errno ? errno : EIO;
    else if (n == 0)
      m_atEnd = true;
    else {
      m_end += n;
      m_filePos += static_cast<size_t>(n);
    }
  }

  int m_fd;
  std::unique_ptr<char[]> m_buffer;
  size_t m_capacity;
  bool m_positional = true;
  size_t m_filePos;  // of the next byte to read
  size_t m_limit;
  const char* m_next = m_buffer.get();
  const char* m_end = m_buffer.get();
  size_t m_bufferOffset;  // of the buffer's first byte in the file
  size_t m_searched = 0;  // bytes after m_next known to hold no line end
  bool m_atEnd = false;
  bool m_tooLong = false;
  size_t m_number = 0;
  int m_error = 0;
};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsPositionLine(std::string_view s) { return s.size() >= 2 && s[0] == 'v' && (s[1] == ' ' || s[1] == '\t'); }

/// A line of `s[0]` followed by `second` ("vn", "vt").
bool HasSecond(std::string_view s, char second) { return s.size() >= 2 && s[1] == second; }

/// "mtllib%s": the first word after the keyword.
bool KeywordWord(std::string_view s, std::string_view keyword, std::string_view& word) {
  if (!StartsWith(s, keyword)) return false;
  Cursor c(s.substr(keyword.size()));
  return ScanWord(c, word);
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

/// "usemtl <name>" / "newmtl <name>": the rest of the line after the keyword
/// and a blank, surrounding blanks trimmed (a name may hold blanks); false
/// without a name.
bool KeywordName(std::string_view s, std::string_view keyword, std::string_view& name) {
  if (!StartsWith(s, keyword) || s.size() == keyword.size() || !IsBlankByte(s[keyword.size()])) return false;
  name = s.substr(keyword.size());
  while (!name.empty() && IsBlankByte(name.front()))
    name.remove_prefix(1);
  while (!name.empty() && IsBlankByte(name.back()))
    name.remove_suffix(1);
  return !name.empty();
}

bool ScanFloats(std::string_view s, float* out, int n) {
  Cursor c(s);
  for (int i = 0; i < n; ++i)
    if (!ScanFloat(c, out[i])) return false;
  return true;
}

/// Why ScanFloats(s, ..., n) failed on a line: a number out of a float's
/// range, named as written, else `lacking` (the numbers the line needs).
std::string FloatsFailure(std::string_view s, int n, const char* keyword, const char* lacking) {
  Cursor c(s);
  float value = 0;
  for (int i = 0; i < n; ++i) {
    SkipSpace(c);
    const char* const start = c.p;
    const char* p = c.p < c.end && *c.p == '+' ? c.p + 1 : c.p;
    const auto r = std::from_chars(p, c.end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
      return "the number " + std::string(start, r.ptr) + " of a \"" + keyword +
             "\" line is out of the range of a float";
    if (r.ec != std::errc()) break;
    c.p = r.ptr;
  }
  return lacking;
}

/// Whether a line's numbers are all finite (none "nan" or "inf").
inline bool AllFinite(const float* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

/// Why a line's numbers cannot be a mesh's: one of them not a finite number;
/// empty when all are.
std::string NonFiniteFailure(const float* values, int n, const char* keyword) {
  if (AllFinite(values, n)) return {};
  return std::string("a number of a \"") + keyword + "\" line is not a finite number";
}

struct Corner {
  int64_t v = 0, vt = 0, vn = 0;
  std::string_view vText, vtText, vnText;  // the indices as written
  bool hasVt = false, hasVn = false;
};

/// One corner of a face: "v", "v/vt", "v//vn" or "v/vt/vn", starting at the
/// cursor (white space before it skipped); false when none is there.
inline bool ScanCorner(Cursor& c, Corner& x) {
  x.hasVt = x.hasVn = false;
  if (!ScanIndex(c, x.v, x.vText)) return false;
  if (!Literal(c, '/')) return true;
  if (Literal(c, '/')) return x.hasVn = ScanIndex(c, x.vn, x.vnText);
  if (!ScanIndex(c, x.vt, x.vtText)) return false;
  x.hasVt = true;
  if (!Literal(c, '/')) return true;
  return x.hasVn = ScanIndex(c, x.vn, x.vnText);
}

/// The corners of the text after "f", all of the first corner's form, up to
/// the first word that is no corner (a trailing comment); false when fewer
/// than three, or when a corner has another form. `corners` keeps its
/// elements from face to face; `count` is the number read.
bool ScanFace(std::string_view rest, std::vector<Corner>& corners, size_t& count) {
  count = 0;
  Cursor c(rest);
  for (;;) {
    SkipSpace(c);
    if (c.p == c.end) break;
    if (count == corners.size()) corners.resize(count < 4 ? 4 : 2 * count);
    Corner& x = corners[count];
    if (!ScanCorner(c, x)) break;
    if (count > 0 && (x.hasVt != corners[0].hasVt || x.hasVn != corners[0].hasVn)) return false;
    ++count;
  }
  return count >= 3;
}

/// Up to nine digits at `p` as a number; null when a tenth follows.
inline const char* ScanShortIndex(const char* p, const char* end, uint32_t& value) {
  uint32_t v = static_cast<uint32_t>(*p++ - '0');
  for (int n = 1; p < end && IsDigit(*p); ++n) {
    if (n == 9) return nullptr;
    v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  }
  value = v;
  return p;
}

/// The triangles a face line gives (its corners less two), counted from the
/// words that start like a corner; at least one, so that a malformed face
/// still has its place counted.
size_t CountFaceTriangles(std::string_view rest) {
  Cursor c(rest);
  std::string_view word;
  size_t corners = 0;
  while (ScanWord(c, word) && ((word[0] >= '0' && word[0] <= '9') || word[0] == '-' || word[0] == '+'))
    ++corners;
  return corners > 3 ? corners - 2 : 1;
}

/// Why an OBJ index lies outside its array: "a face refers to <what> N of
/// M" (N counted from 1, as the file counts).
[[gnu::noinline]] std::string OutsideReason(int64_t index, std::string_view text, size_t definedSoFar, size_t total,
                                            const char* what) {
  std::string why = "a face refers to " + std::string(what) + " ";
  if (index > 0)
    why += std::string(text) + " of " + std::to_string(total);
  else if (index == 0)
    why += "0 of " + std::to_string(total) + " (indices count from 1)";
  else
    why += std::string(text) + " counted back from the " + std::to_string(definedSoFar) + " read before the face, of " +
           std::to_string(total);
  return why;
}

/// An OBJ index (1 = first, -1 = the last one defined so far) as an index
/// from 0 into an array of `total` elements. Outside it, false with the
/// reason in `why` (OutsideReason()).
inline bool ResolveIndex(int64_t index, std::string_view text, size_t definedSoFar, size_t total, const char* what,
                         uint32_t& out, std::string& why) {
  const int64_t i = index > 0 ? index - 1 : index < 0 ? static_cast<int64_t>(definedSoFar) + index : -1;
  if (i >= 0 && static_cast<uint64_t>(i) < total) [[likely]] {
    out = static_cast<uint32_t>(i);
    return true;
  }
  why = OutsideReason(index, text, definedSoFar, total, what);
  return false;
}

/// The material of a group: the first of its name, else the first one; -1
/// without a name or without materials.
int GroupMaterial(const CObjGroup& group, const std::vector<CMtlMaterial>& materials) {
  if (!group.named) return -1;
  for (size_t m = 0; m < materials.size(); ++m)
    if (materials[m].name == group.name) return static_cast<int>(m);
  return materials.empty() ? -1 : 0;
}

/// ScanPlainFace() without the arrays' sizes: the same faces, with the
/// largest index of each kind the face uses (counted from 0) and the form
/// (1: texture coordinates, 2: normals), for the sizes to be checked once
/// they are known. 0 for any other face.
inline size_t ScanPlainFaceIndices(const char* p, const char* end, uint32_t* position, uint32_t* texcoord,
                                   size_t capacity, bool& trailing, int& form, uint32_t& maxV, uint32_t& maxVt,
                                   uint32_t& maxVn) {
  size_t count = 0;
  trailing = false;
  form = -1;
  maxV = maxVt = maxVn = 0;
  for (;;) {
    while (p < end && IsSpace(*p))
      ++p;
    if (p == end) break;
    if (!IsDigit(*p)) {
      if (*p == '+' || *p == '-') return 0;
      trailing = true;
      break;
    }
    uint32_t v = 0, vt = 0, vn = 0;
    int f = 0;
    if (!(p = ScanShortIndex(p, end, v))) return 0;
    if (p < end && *p == '/') {
      ++p;
      if (p < end && *p == '/') {
        ++p;
        if (p == end || !IsDigit(*p) || !(p = ScanShortIndex(p, end, vn))) return 0;
        f = 2;
      } else {
        if (p == end || !IsDigit(*p) || !(p = ScanShortIndex(p, end, vt))) return 0;
        f = 1;
        if (p < end && *p == '/') {
          ++p;
          if (p == end || !IsDigit(*p) || !(p = ScanShortIndex(p, end, vn))) return 0;
          f = 3;
        }
      }
    }
    if (form < 0) form = f;
    if (f != form || count == capacity || v == 0) return 0;
    position[count] = v - 1;
    texcoord[count] = v - 1;
    maxV = std::max(maxV, v - 1);
    if (f & 1) {
      if (vt == 0) return 0;
      texcoord[count] = vt - 1;
      maxVt = std::max(maxVt, vt - 1);
    }
    if (f & 2) {
      if (vn == 0) return 0;
      maxVn = std::max(maxVn, vn - 1);
    }
    ++count;
  }
  return count >= 3 ? count : 0;
}

/// The face of most files, read faster than ScanFace() and ResolveIndex()
/// read it, with the same result: the corners of one form, each index
/// written as at most nine digits and inside its array (`positions`,
/// `texcoords`, `normals` elements), at most `capacity` of them. Fills
/// `position` and `texcoord` as the general reading does and returns the
/// number of corners; 0 for any other face, which the general reading then
/// reads or refuses. `trailing` tells whether a word follows the corners.
inline size_t ScanPlainFace(const char* p, const char* end, size_t positions, size_t texcoords, size_t normals,
                            uint32_t* position, uint32_t* texcoord, size_t capacity, bool& trailing) {
  int form = 0;
  uint32_t maxV = 0, maxVt = 0, maxVn = 0;
  const size_t count = ScanPlainFaceIndices(p, end, position, texcoord, capacity, trailing, form, maxV, maxVt, maxVn);
  if (count == 0 || maxV >= positions || ((form & 1) && maxVt >= texcoords) || ((form & 2) && maxVn >= normals))
    return 0;
  return count;
}

/// Sizes an empty `array` at its first element for the rest of the file
/// (from `done` of `fileBytes`) as if every line left were of that
/// element's kind (`perLine` elements of `line`'s length): right for the
/// usual file, all points, then all texture coordinates, then all faces, and
/// one copy of the array fewer than growing it. The pages of a guess too
/// large are never touched.
template <class T>
void ReserveRest(std::vector<T>& array, size_t perLine, std::string_view line, size_t done, size_t fileBytes) {
  if (array.capacity() > 0 || fileBytes <= done || line.empty()) return;
  const size_t guess = (fileBytes - done) / line.size() * perLine + 1;
  try {
    array.reserve(std::min(guess, array.max_size()));
  } catch (const std::exception&) {
    // Too large a guess for this system: the array grows as it fills.
  }
}

/// A "v", "vn" or "vt" line appended to its array (another "v" line is
/// skipped), an empty array of points or texture coordinates first sized by
/// `reserve(array)`; false when the line lacks its numbers or one of them
/// is not finite.
template <class Reserve>
bool ReadCoordinates(std::string_view s, std::vector<std::array<float, 3>>& positions,
                     std::vector<std::array<float, 3>>& normals, std::vector<std::array<float, 2>>& texcoords,
                     Reserve&& reserve) {
  float xyz[3];
  if (IsPositionLine(s)) {
    if (!ScanFloats(s.substr(1), xyz, 3) || !AllFinite(xyz, 3)) return false;
    if (positions.empty()) reserve(positions);
    positions.push_back({xyz[0], xyz[1], xyz[2]});
  } else if (HasSecond(s, 'n')) {
    if (!ScanFloats(s.substr(2), xyz, 3) || !AllFinite(xyz, 3)) return false;
    normals.push_back({xyz[0], xyz[1], xyz[2]});
  } else if (HasSecond(s, 't')) {
    if (!ScanFloats(s.substr(2), xyz, 2) || !AllFinite(xyz, 2)) return false;
    if (texcoords.empty()) reserve(texcoords);
    texcoords.push_back({xyz[0], xyz[1]});
  }
  return true;
}

/// The fan of triangles around the first of `count` corners.
inline void AppendFan(std::vector<std::array<uint32_t, 3>>& triangles,
                      std::vector<std::array<uint32_t, 3>>& texcoordIndices, const uint32_t* position,
                      const uint32_t* texcoord, size_t count) {
  for (size_t k = 1; k + 1 < count; ++k) {
    triangles.push_back({position[0], position[k], position[k + 1]});
    texcoordIndices.push_back({texcoord[0], texcoord[k], texcoord[k + 1]});
  }
}

/// What one part of the file gives: its elements in file order, and per
/// kind the largest amount by which a face's index passes the elements of
/// the part read before the face (which the elements before the part must
/// cover).
struct PartOfFile {
  std::vector<std::array<float, 3>> positions, normals;
  std::vector<std::array<float, 2>> texcoords;
  std::vector<std::array<uint32_t, 3>> triangles, texcoordIndices;
  int64_t pastPositions = INT64_MIN, pastTexcoords = INT64_MIN, pastNormals = INT64_MIN;
  size_t triangleCount = 0;  // as the first of the two passes counts them
  /// The "usemtl" lines: the name and the number of triangles before it in
  /// the part.
  std::vector<std::pair<std::string, size_t>> materialUses;
  bool usual = true;
};

/// Reads the lines of [begin, limit) as ReadInOnePass() reads them; `usual`
/// false at any line that is not a point, coordinates, a face of the form
/// ScanPlainFaceIndices() reads or a line the reading skips, and on a read
/// error.
void ReadPartOfFile(int fd, size_t begin, size_t limit, size_t fileBytes, PartOfFile& part) {
  LineReader lines(fd, begin, limit);
  // Sized at the first element for the rest of the file, as ReadInOnePass()
  // sizes its arrays: the part first to hold elements of a kind then holds
  // them all without a copy.
  std::string_view s;
  auto reserveRest = [&](auto& array, size_t perLine) { ReserveRest(array, perLine, s, lines.Offset(), fileBytes); };
  constexpr size_t kCorners = 16;
  uint32_t position[kCorners], texcoord[kCorners];
  while (lines.Next(s)) {
    if (s.empty()) continue;
    switch (s[0]) {
      case 'm': part.usual = false; return;
      case 'u': {
        std::string_view name;
        if (!KeywordName(s, "usemtl", name)) {
          part.usual = false;
          return;
        }
        part.materialUses.emplace_back(std::string(name), part.triangles.size());
        break;
      }
      case 'v':
        if (!ReadCoordinates(s, part.positions, part.normals, part.texcoords,
                             [&](auto& array) { reserveRest(array, 1); })) {
          part.usual = false;
          return;
        }
        break;
      case 'f': {
        bool trailing = false;
        int form = 0;
        uint32_t maxV = 0, maxVt = 0, maxVn = 0;
        const size_t count = ScanPlainFaceIndices(s.data() + 1, s.data() + s.size(), position, texcoord, kCorners,
                                                  trailing, form, maxV, maxVt, maxVn);
        if (count == 0) {
          part.usual = false;
          return;
        }
        part.pastPositions =
            std::max(part.pastPositions, int64_t{maxV} - static_cast<int64_t>(part.positions.size()));
        if (form & 1)
          part.pastTexcoords =
              std::max(part.pastTexcoords, int64_t{maxVt} - static_cast<int64_t>(part.texcoords.size()));
        if (form & 2)
          part.pastNormals = std::max(part.pastNormals, int64_t{maxVn} - static_cast<int64_t>(part.normals.size()));
        part.triangleCount += trailing ? CountFaceTriangles(s.substr(1)) : count - 2;
        if (part.triangles.empty()) {
          reserveRest(part.triangles, count - 2);
          reserveRest(part.texcoordIndices, count - 2);
        }
        AppendFan(part.triangles, part.texcoordIndices, position, texcoord, count);
        break;
      }
      default: break;
    }
  }
  if (lines.Error()) part.usual = false;
}

/// The start of the first line at or after `offset`, past `from` (a line
/// start); `fileBytes` when none starts before it. False on a read error.
bool LineStartAfter(int fd, size_t from, size_t offset, size_t fileBytes, size_t& start) {
  if (offset <= from) {
    start = from;
    return true;
  }
  char window[4096];
  size_t at = offset - 1;  // a line starts after its line end
  while (at < fileBytes) {
    ssize_t n;
    do
      n = ::pread(fd, window, std::min(sizeof window, fileBytes - at), static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    if (const void* nl = std::memchr(window, '\n', static_cast<size_t>(n))) {
      start = at + static_cast<size_t>(static_cast<const char*>(nl) - window) + 1;
      return true;
    }
    at += static_cast<size_t>(n);
  }
  start = fileBytes;
  return true;
}

/// Appends the parts' arrays in order, the first one that holds elements
/// moved rather than copied: Move() makes the first move and the room for
/// the rest, Append() copies the rest.
template <class T, class Member>
struct JoinedArray {
  std::vector<T>& into;
  Member member;

  void Move(std::vector<PartOfFile>& parts, CPageTouches& touches) {
    size_t total = into.size();
    for (PartOfFile& part : parts)
      total += (part.*member).size();
    for (PartOfFile& part : parts) {
      std::vector<T>& from = part.*member;
      if (from.empty()) continue;
      if (into.empty() && into.capacity() <= from.capacity()) {
        into = std::move(from);
        std::vector<T>().swap(from);
      }
      break;
    }
    touches.Add(into, total);
  }
  void Append(std::vector<PartOfFile>& parts) {
    for (PartOfFile& part : parts) {
      std::vector<T>& from = part.*member;
      into.insert(into.end(), from.begin(), from.end());
      std::vector<T>().swap(from);
    }
  }
};

/// The start of the first line from `begin` (a line start) that starts
/// with `a` or `b`, found by the bytes alone, which the lines of numbers do
/// not hold; `fileBytes` when none does or on a read error.
size_t LineStartingWithEither(int fd, size_t begin, size_t fileBytes, char a, char b) {
  constexpr size_t kBlock = size_t{1} << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  char before = '\n';  // the byte before the block
  for (size_t at = begin; at < fileBytes;) {
    ssize_t n;
    do
      n = ::pread(fd, block.get(), std::min(kBlock, fileBytes - at), static_cast<off_t>(at));
    while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    const char* data = block.get();
    const char* end = data + n;
    // The next `a` and `b` at or after p (end when none).
    auto find = [end](const char* p, char c) {
      const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
      return hit ? static_cast<const char*>(hit) : end;
    };
    const char* x = find(data, a);
    const char* y = find(data, b);
    for (;;) {
      const char* hit = std::min(x, y);
      if (hit == end) break;
      if ((hit == data ? before : hit[-1]) == '\n') return at + static_cast<size_t>(hit - data);
      if (hit == x) x = find(hit + 1, a);
      if (hit == y) y = find(hit + 1, b);
    }
    before = end[-1];
    at += static_cast<size_t>(n);
  }
  return fileBytes;
}

/// Reads the file from `begin` (the start of its first point, coordinates
/// or face line) to its end in parts on threads of their own, as
/// ReadInOnePass() would read that rest, the faces going to group `current`
/// (SIZE_MAX: a new group without a name) and `useMaterial` called for each
/// "usemtl" name in file order, giving the group that follows; `announce`
/// is called, on a thread of its own, with the name of the rest's first
/// "usemtl" line when no "mtllib" line comes before it, so that its texture
/// can be decoded meanwhile. False, the
/// mesh unchanged, for a rest that holds anything else or a face that refers
/// forward: the one pass then reads it.
template <class UseMaterial, class Announce>
bool ReadRestInParts(int fd, size_t begin, size_t fileBytes, CObjMesh& mesh, size_t& current, size_t& triangles,
                     UseMaterial&& useMaterial, Announce&& announce) {
  if (fileBytes <= begin) return false;
  const size_t rest = fileBytes - begin;
  // Parts of a few MB at least, so that a small file is read on this thread.
  constexpr size_t kPartBytes = size_t{4} << 20;
  size_t threads = std::max<size_t>(1, std::thread::hardware_concurrency());
  threads = std::min<size_t>({threads, 8, std::max<size_t>(1, rest / kPartBytes)});
  std::vector<size_t> bounds(threads + 1);
  bounds[0] = begin;
  for (size_t t = 1; t < threads; ++t)
    if (!LineStartAfter(fd, bounds[t - 1], begin + rest / threads * t, fileBytes, bounds[t])) return false;
  bounds[threads] = SIZE_MAX;  // the last part reads to the end of the file
  std::vector<PartOfFile> parts(threads);
  {
    std::thread scout;
    try {
      scout = std::thread([&] {
        const size_t start = LineStartingWithEither(fd, begin, fileBytes, 'u', 'm');
        if (start >= fileBytes) return;
        LineReader lines(fd, start, SIZE_MAX);
        std::string_view s, name;
        if (lines.Next(s) && s[0] == 'u' && KeywordName(s, "usemtl", name)) announce(name);
      });
    } catch (const std::system_error&) {
      // The texture is then decoded after the mesh is read.
    }
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t t = 1; t < threads; ++t) {
      try {
        workers.emplace_back(ReadPartOfFile, fd, bounds[t], bounds[t + 1], fileBytes, std::ref(parts[t]));
      } catch (const std::system_error&) {
        ReadPartOfFile(fd, bounds[t], bounds[t + 1], fileBytes, parts[t]);
      }
    }
    ReadPartOfFile(fd, bounds[0], bounds[1], fileBytes, parts[0]);
    for (std::thread& w : workers)
      w.join();
    if (scout.joinable()) scout.join();
  }
  size_t positions = mesh.positions.size(), texcoords = mesh.texcoords.size(), normals = mesh.normals.size();
  size_t partTriangles = 0;
  for (const PartOfFile& part : parts) {
    if (!part.usual || part.pastPositions >= static_cast<int64_t>(positions) ||
        part.pastTexcoords >= static_cast<int64_t>(texcoords) || part.pastNormals >= static_cast<int64_t>(normals))
      return false;
    positions += part.positions.size();
    texcoords += part.texcoords.size();
    normals += part.normals.size();
    partTriangles += part.triangleCount;
  }
  triangles += partTriangles;
  CPageTouches touches;
  JoinedArray<std::array<float, 3>, decltype(&PartOfFile::positions)> joinedPositions{mesh.positions,
                                                                                     &PartOfFile::positions};
  JoinedArray<std::array<float, 2>, decltype(&PartOfFile::texcoords)> joinedTexcoords{mesh.texcoords,
                                                                                     &PartOfFile::texcoords};
  JoinedArray<std::array<float, 3>, decltype(&PartOfFile::normals)> joinedNormals{mesh.normals, &PartOfFile::normals};
  joinedPositions.Move(parts, touches);
  joinedTexcoords.Move(parts, touches);
  joinedNormals.Move(parts, touches);

  // The faces' groups, in file order: each range of a part's faces goes to
  // the group of the "usemtl" line before it.
  struct FaceRange {
    PartOfFile* part;
    size_t from, to, group;
    bool moved;
  };
  std::vector<FaceRange> ranges;
  for (PartOfFile& part : parts) {
    size_t done = 0;
    auto faceRange = [&](size_t to) {
      if (to == done) return;
      if (current == SIZE_MAX) {
        current = mesh.groups.size();
        mesh.groups.emplace_back();
        mesh.groups.back().named = false;
      }
      ranges.push_back({&part, done, to, current, false});
      done = to;
    };
    for (const auto& [name, before] : part.materialUses) {
      faceRange(before);
      current = useMaterial(name);
    }
    faceRange(part.triangles.size());
  }
  // A whole part's faces move into an empty group that they fit; the room
  // for the rest is made and touched before anything is copied.
  std::vector<size_t> groupFaces(mesh.groups.size());
  for (size_t g = 0; g < mesh.groups.size(); ++g)
    groupFaces[g] = mesh.groups[g].triangles.size();
  for (const FaceRange& range : ranges)
    groupFaces[range.group] += range.to - range.from;
  std::vector<bool> filled(mesh.groups.size());
  for (FaceRange& range : ranges) {
    CObjGroup& group = mesh.groups[range.group];
    PartOfFile& part = *range.part;
    if (!filled[range.group] && group.triangles.empty() && range.from == 0 && range.to == part.triangles.size() &&
        group.triangles.capacity() <= part.triangles.capacity() &&
        group.texcoordIndices.capacity() <= part.texcoordIndices.capacity()) {
      group.triangles = std::move(part.triangles);
      group.texcoordIndices = std::move(part.texcoordIndices);
      std::vector<std::array<uint32_t, 3>>().swap(part.triangles);
      std::vector<std::array<uint32_t, 3>>().swap(part.texcoordIndices);
      range.moved = true;
    }
    filled[range.group] = true;
  }
  for (size_t g = 0; g < mesh.groups.size(); ++g) {
    touches.Add(mesh.groups[g].triangles, groupFaces[g]);
    touches.Add(mesh.groups[g].texcoordIndices, groupFaces[g]);
  }
  touches.Touch(parts.size());

  joinedPositions.Append(parts);
  joinedTexcoords.Append(parts);
  joinedNormals.Append(parts);
  for (const FaceRange& range : ranges) {
    if (range.moved) continue;
    CObjGroup& group = mesh.groups[range.group];
    const auto from = static_cast<std::ptrdiff_t>(range.from), to = static_cast<std::ptrdiff_t>(range.to);
    group.triangles.insert(group.triangles.end(), range.part->triangles.begin() + from,
                           range.part->triangles.begin() + to);
    group.texcoordIndices.insert(group.texcoordIndices.end(), range.part->texcoordIndices.begin() + from,
                                 range.part->texcoordIndices.begin() + to);
  }
  for (PartOfFile& part : parts) {
    std::vector<std::array<uint32_t, 3>>().swap(part.triangles);
    std::vector<std::array<uint32_t, 3>>().swap(part.texcoordIndices);
  }
  return true;
}

/// Reads the usual file in one pass: every line of its form and every face
/// referring to elements defined before it, as the two passes of
/// CObjMesh::Read() read it. False for any other file (the mesh then partly
/// filled), which the two passes read or refuse with the line at fault.
/// `triangles` is the count the first of the two passes gives.
bool ReadInOnePass(LineReader& lines, size_t fileBytes, CObjMesh& mesh, size_t& triangles) {
  std::string_view s, word;
  auto reserveRest = [&](auto& array, size_t perLine) { ReserveRest(array, perLine, s, lines.Offset(), fileBytes); };
  bool firstFaces = true;  // only the first group's faces are sized ahead
  bool textureAnnounced = false;
  std::unordered_map<std::string, size_t> groupByName;
  size_t current = SIZE_MAX;
  std::vector<Corner> corners;
  std::vector<uint32_t> positionIndices(16), texcoordIndices(16);
  std::string why;
  // A "usemtl" name's group, added at its first use.
  auto useMaterial = [&](std::string_view name) {
    auto [it, added] = groupByName.emplace(std::string(name), mesh.groups.size());
    if (added) {
      mesh.groups.emplace_back();
      mesh.groups.back().name = it->first;
      if (mesh.onFirstTexture && !textureAnnounced) {
        textureAnnounced = true;
        const int m = GroupMaterial(mesh.groups.back(), mesh.materials);
        if (m >= 0 && !mesh.materials[static_cast<size_t>(m)].texturePath.empty())
          mesh.onFirstTexture(mesh.materials[static_cast<size_t>(m)].texturePath);
      }
    }
    return it->second;
  };
  // The texture of `name`'s group, started early when that group will be the
  // first one added: called while no group is added.
  auto announceFirst = [&](std::string_view name) {
    if (!mesh.onFirstTexture || textureAnnounced || groupByName.count(std::string(name)) > 0) return;
    textureAnnounced = true;
    CObjGroup group;
    group.name = std::string(name);
    const int m = GroupMaterial(group, mesh.materials);
    if (m >= 0 && !mesh.materials[static_cast<size_t>(m)].texturePath.empty())
      mesh.onFirstTexture(mesh.materials[static_cast<size_t>(m)].texturePath);
  };
  triangles = 0;
  // The rest of the file from its first point, coordinates or face line is
  // tried in parts on threads of their own; the lines are read here as
  // before when it holds anything else.
  bool restTried = false;
  while (lines.Next(s)) {
    if (s.empty()) continue;
    if (!restTried && (s[0] == 'v' || s[0] == 'f')) {
      restTried = true;
      if (ReadRestInParts(lines.Descriptor(), lines.Offset() - s.size(), fileBytes, mesh, current, triangles,
                          useMaterial, announceFirst))
        break;
    }
    switch (s[0]) {
      case 'm':
        if (!KeywordWord(s, "mtllib", word)) return false;
        mesh.materialLibrary = std::string(word);
        mesh.materials =
            CObjMesh::ReadMaterialLibrary(mesh.folder + mesh.materialLibrary, mesh.folder, &mesh.materialLibraryFailure);
        break;
      case 'u': {
        if (!KeywordName(s, "usemtl", word)) return false;
        current = useMaterial(word);
        break;
      }
      case 'v':
        if (!ReadCoordinates(s, mesh.positions, mesh.normals, mesh.texcoords,
                             [&](auto& array) { reserveRest(array, 1); }))
          return false;
        break;
      case 'f': {
        if (current == SIZE_MAX) {
          current = mesh.groups.size();
          mesh.groups.emplace_back();
          mesh.groups.back().named = false;
        }
        bool trailing = false;
        size_t count = ScanPlainFace(s.data() + 1, s.data() + s.size(), mesh.positions.size(), mesh.texcoords.size(),
                                     mesh.normals.size(), positionIndices.data(), texcoordIndices.data(),
                                     positionIndices.size(), trailing);
        if (count == 0) {
          if (!ScanFace(s.substr(1), corners, count)) return false;
          if (positionIndices.size() < count) {
            positionIndices.resize(count);
            texcoordIndices.resize(count);
          }
          for (size_t k = 0; k < count; ++k) {
            const Corner& x = corners[k];
            const size_t np = mesh.positions.size(), nt = mesh.texcoords.size(), nn = mesh.normals.size();
            uint32_t unused;
            if (!ResolveIndex(x.v, x.vText, np, np, "point", positionIndices[k], why)) return false;
            texcoordIndices[k] = positionIndices[k];
            if (x.hasVt && !ResolveIndex(x.vt, x.vtText, nt, nt, "texture coordinate", texcoordIndices[k], why))
              return false;
            if (x.hasVn && !ResolveIndex(x.vn, x.vnText, nn, nn, "normal", unused, why)) return false;
          }
          trailing = true;
        }
        triangles += trailing ? CountFaceTriangles(s.substr(1)) : count - 2;
        CObjGroup& group = mesh.groups[current];
        if (firstFaces) {
          firstFaces = false;
          reserveRest(group.triangles, count - 2);
          reserveRest(group.texcoordIndices, count - 2);
        }
        AppendFan(group.triangles, group.texcoordIndices, positionIndices.data(), texcoordIndices.data(), count);
        break;
      }
      default: break;
    }
  }
  if (lines.Error()) return false;
  for (CObjGroup& group : mesh.groups)
    group.material = GroupMaterial(group, mesh.materials);
  return true;
}

// A line's text as messages quote it: at most 60 bytes, those other than
// printable ASCII as '?'.
std::string QuotedLine(std::string_view line) {
  std::string text(line.substr(0, 60));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return text;
}

// The last line of a file of fileBytes bytes when it has no line end: its
// quoted text and number. False when the file ends with a line end, is
// empty or does not read.
bool LastLineWithoutEnd(int fd, size_t fileBytes, std::string& text, size_t& number) {
  char last = '\n';
  if (fileBytes == 0 || ::pread(fd, &last, 1, static_cast<off_t>(fileBytes - 1)) != 1 || last == '\n') return false;
  // Only a file that may be cut pays for counting its lines.
  std::vector<char> block(size_t{1} << 20);
  number = 1;
  size_t lineStart = 0;
  for (size_t at = 0; at < fileBytes;) {
    const ssize_t n = ::pread(fd, block.data(), std::min(block.size(), fileBytes - at), static_cast<off_t>(at));
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (block[static_cast<size_t>(i)] == '\n') {
        ++number;
        lineStart = at + static_cast<size_t>(i) + 1;
      }
    at += static_cast<size_t>(n);
  }
  std::string line(std::min<size_t>(fileBytes - lineStart, 60), '\0');
  if (::pread(fd, line.data(), line.size(), static_cast<off_t>(lineStart)) != static_cast<ssize_t>(line.size()))
    return false;
  text = QuotedLine(line);
  return true;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

size_t CObjMesh::TriangleCount() const {
  size_t n = 0;
  for (const CObjGroup& g : groups)
    n += g.triangles.size();
  return n;
}

void CObjMesh::Clear() {
  positions.clear();
  normals.clear();
  texcoords.clear();
  groups.clear();
  materials.clear();
  materialLibrary.clear();
  materialLibraryFailure.clear();
  cutLastLine.clear();
  cutLastLineNumber = 0;
  unendedLastLine.clear();
  unendedLastLineNumber = 0;
}

std::vector<CMtlMaterial> CObjMesh::ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                                        std::string* failure) {
  std::vector<CMtlMaterial> materials;
  if (failure) failure->clear();
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    if (failure) *failure = std::strerror(errno);
    return materials;
  }
  LineReader lines(file.Get());
  std::string_view s;
  while (lines.Next(s)) {
    if (s.empty()) continue;
    if (s[0] == 'n') {
      std::string_view name;
      if (KeywordName(s, "newmtl", name)) {
        materials.emplace_back();
        materials.back().name = std::string(name);
      }
      continue;
    }
    if (materials.empty()) continue;  // lines before the first material
    CMtlMaterial& m = materials.back();
    if (s[0] == 'K' && s.size() >= 2 && (s[1] == 'a' || s[1] == 'd' || s[1] == 's')) {
      float rgb[3];
      if (!ScanFloats(s.substr(2), rgb, 3)) continue;
      std::array<float, 4>& colour = s[1] == 'a' ? m.ambient : s[1] == 'd' ? m.diffuse : m.specular;
      std::copy(rgb, rgb + 3, colour.begin());
    } else if (s[0] == 'N') {
      float shininess;
      if (s.size() >= 2 && ScanFloats(s.substr(2), &shininess, 1)) m.shininess = shininess;
    } else if (s[0] == 'm') {
      // The map's file name is the rest of the line: a name may hold blanks.
      Cursor c(s);
      std::string_view keyword;
      if (!ScanWord(c, keyword)) continue;
      std::string_view map(c.p, static_cast<size_t>(c.end - c.p));
      while (!map.empty() && IsBlankByte(map.front()))
        map.remove_prefix(1);
      while (!map.empty() && IsBlankByte(map.back()))
        map.remove_suffix(1);
      if (!map.empty()) m.texturePath = folder + std::string(map);
    }
  }
  // A library read only in part is not taken: its materials would pass for
  // all of them.
  if (lines.Error()) {
    materials.clear();
    if (failure)
      *failure = lines.TooLong() ? "line " + std::to_string(lines.Number() + 1) + " is longer than " +
                                       std::to_string(LineReader::kMaxLine >> 20) + " MB"
                                 : std::string(std::strerror(lines.Error()));
  }
  return materials;
}

bool CObjMesh::Read(const std::string& path, std::FILE* messages, std::string& error) {
  Clear();
  error.clear();
  folder = FolderOfPath(path);
  const FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (opened.Get() < 0) {
    error = "cannot open OBJ file '" + path + "': " + std::strerror(errno);
    return false;
  }
  // UTF-16 and UTF-32 text is read decoded, as the translators read it.
  const FileDescriptor decoded(CdnWideTextAsUtf8(opened.Get()));
  const FileDescriptor& file = decoded.Get() >= 0 ? decoded : opened;
  if (messages) {
    std::fprintf(messages, "Loading %s\n", path.c_str());
    std::fprintf(messages, "Plz wait \n");
    std::fprintf(messages, "Loading objects from file: %s\n", path.c_str());
  }
  LineReader lines(file.Get());
  auto malformed = [&](const char* what) {
    error = path + ":" + std::to_string(lines.Number()) + ": " + what;
    Clear();
    return false;
  };
  auto readFailed = [&]() {
    if (lines.TooLong())
      error = path + ":" + std::to_string(lines.Number() + 1) + ": a line longer than " +
              std::to_string(LineReader::kMaxLine >> 20) + " MB: not an OBJ mesh";
    else
      error = "cannot read OBJ file '" + path + "': " + std::strerror(lines.Error());
    Clear();
    return false;
  };

  struct stat status;
  const size_t fileBytes = fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
                               ? static_cast<size_t>(status.st_size)
                               : 0;
  {
    size_t triangles = 0;
    if (ReadInOnePass(lines, fileBytes, *this, triangles)) {
      if (messages) std::fprintf(messages, "nTriangles: %zu\n", triangles);
      LastLineWithoutEnd(file.Get(), fileBytes, unendedLastLine, unendedLastLineNumber);
      return true;
    }
    Clear();
    lines.Rewind();
  }

  // First pass: counts, the material library and the groups.
  std::unordered_map<std::string, size_t> groupByName;
  size_t unnamedGroup = SIZE_MAX;
  std::vector<size_t> faceCounts;
  size_t nPositions = 0, nNormals = 0, nTexcoords = 0;
  size_t current = SIZE_MAX;
  std::string_view s, word;
  while (lines.Next(s)) {
    if (s.empty()) continue;
    switch (s[0]) {
      case 'm':
        if (!KeywordWord(s, "mtllib", word)) return malformed("expected \"mtllib\" and a file name");
        materialLibrary = std::string(word);
        materials = ReadMaterialLibrary(folder + materialLibrary, folder, &materialLibraryFailure);
        break;
      case 'u': {
        if (!KeywordName(s, "usemtl", word)) return malformed("expected \"usemtl\" and a material name");
        auto [it, added] = groupByName.emplace(std::string(word), groups.size());
        if (added) {
          groups.emplace_back();
          groups.back().name = it->first;
          faceCounts.push_back(0);
        }
        current = it->second;
        break;
      }
      case 'v':
        if (IsPositionLine(s))
          ++nPositions;
        else if (HasSecond(s, 'n'))
          ++nNormals;
        else if (HasSecond(s, 't'))
          ++nTexcoords;
        break;
      case 'f':
        if (current == SIZE_MAX) {
          unnamedGroup = current = groups.size();
          groups.emplace_back();
          groups.back().named = false;
          faceCounts.push_back(0);
        }
        faceCounts[current] += CountFaceTriangles(s.substr(1));
        break;
      default: break;
    }
  }
  if (lines.Error()) return readFailed();

  positions.reserve(nPositions);
  normals.reserve(nNormals);
  texcoords.reserve(nTexcoords);
  for (size_t g = 0; g < groups.size(); ++g) {
    CObjGroup& group = groups[g];
    group.triangles.reserve(faceCounts[g]);
    group.texcoordIndices.reserve(faceCounts[g]);
    group.material = GroupMaterial(group, materials);
  }
  size_t triangles = 0;
  for (size_t n : faceCounts)
    triangles += n;
  if (messages) std::fprintf(messages, "nTriangles: %zu\n", triangles);

  // Second pass: the arrays and the triangles.
  lines.Rewind();
  current = SIZE_MAX;
  std::vector<Corner> corners;
  std::vector<uint32_t> positionIndices(16), texcoordIndices(16);
  std::string why;
  // Faces were checked against the first pass's count of points, which a cut
  // last point line lowers: they are checked again at the end.
  bool positionCut = false;
  // A last line without its end that does not have its form was cut short:
  // left out with a warning (the rest of the file is whole).
  auto cutShort = [&](std::string_view line) {
    if (line.empty() || line.back() == '\n') return false;
    cutLastLine = QuotedLine(line);
    cutLastLineNumber = lines.Number();
    return true;
  };
  while (lines.Next(s)) {
    if (s.empty()) continue;
    switch (s[0]) {
      case 'u': {
        // The first pass has seen every name, unless the file changed meanwhile.
        const auto it = KeywordName(s, "usemtl", word) ? groupByName.find(std::string(word)) : groupByName.end();
        if (it == groupByName.end()) return malformed("the file changed while it was read");
        current = it->second;
        break;
      }
      case 'v': {
        float xyz[3];
        if (IsPositionLine(s)) {
          if (!ScanFloats(s.substr(1), xyz, 3)) {
            if (cutShort(s)) {
              --nPositions;
              positionCut = true;
              break;
            }
            return malformed(FloatsFailure(s.substr(1), 3, "v", "a \"v\" line needs three numbers").c_str());
          }
          if (const std::string why = NonFiniteFailure(xyz, 3, "v"); !why.empty()) return malformed(why.c_str());
          positions.push_back({xyz[0], xyz[1], xyz[2]});
        } else if (HasSecond(s, 'n')) {
          if (!ScanFloats(s.substr(2), xyz, 3)) {
            if (cutShort(s)) {
              --nNormals;
              break;
            }
            return malformed(FloatsFailure(s.substr(2), 3, "vn", "a \"vn\" line needs three numbers").c_str());
          }
          if (const std::string why = NonFiniteFailure(xyz, 3, "vn"); !why.empty()) return malformed(why.c_str());
          normals.push_back({xyz[0], xyz[1], xyz[2]});
        } else if (HasSecond(s, 't')) {
          if (!ScanFloats(s.substr(2), xyz, 2)) {
            if (cutShort(s)) {
              --nTexcoords;
              break;
            }
            return malformed(FloatsFailure(s.substr(2), 2, "vt", "a \"vt\" line needs two numbers").c_str());
          }
          if (const std::string why = NonFiniteFailure(xyz, 2, "vt"); !why.empty()) return malformed(why.c_str());
          texcoords.push_back({xyz[0], xyz[1]});
        }
        break;
      }
      case 'f': {
        if (current == SIZE_MAX) current = unnamedGroup;
        bool trailing = false;
        if (const size_t count =
                ScanPlainFace(s.data() + 1, s.data() + s.size(), nPositions, nTexcoords, nNormals,
                              positionIndices.data(), texcoordIndices.data(), positionIndices.size(), trailing)) {
          CObjGroup* group = current == SIZE_MAX ? nullptr : &groups[current];
          if (!group || group->triangles.size() + count - 2 > faceCounts[current])
            return malformed("the file changed while it was read");
          AppendFan(group->triangles, group->texcoordIndices, positionIndices.data(), texcoordIndices.data(), count);
          break;
        }
        size_t count = 0;
        if (!ScanFace(s.substr(1), corners, count)) {
          if (cutShort(s)) break;
          return malformed("a face needs at least three corners of the form v, v//vn, v/vt or v/vt/vn");
        }
        CObjGroup* group = current == SIZE_MAX ? nullptr : &groups[current];
        if (!group || group->triangles.size() + count - 2 > faceCounts[current])
          return malformed("the file changed while it was read");
        if (positionIndices.size() < count) {
          positionIndices.resize(count);
          texcoordIndices.resize(count);
        }
        for (size_t k = 0; k < count; ++k) {
          const Corner& x = corners[k];
          uint32_t unused;
          if (!ResolveIndex(x.v, x.vText, positions.size(), nPositions, "point", positionIndices[k], why))
            return malformed(why.c_str());
          // Without its own, a corner's texture coordinate is the one at its
          // position's index, as the client's mesh export writes them.
          texcoordIndices[k] = positionIndices[k];
          if (x.hasVt && !ResolveIndex(x.vt, x.vtText, texcoords.size(), nTexcoords, "texture coordinate",
                                       texcoordIndices[k], why))
            return malformed(why.c_str());
          if (x.hasVn && !ResolveIndex(x.vn, x.vnText, normals.size(), nNormals, "normal", unused, why))
            return malformed(why.c_str());
        }
        // A polygon is cut into a fan of triangles around its first corner.
        AppendFan(group->triangles, group->texcoordIndices, positionIndices.data(), texcoordIndices.data(), count);
        break;
      }
      default: break;
    }
  }
  if (lines.Error()) return readFailed();
  // Faces may refer forward, to the counts of the first pass.
  if (positions.size() != nPositions || normals.size() != nNormals || texcoords.size() != nTexcoords)
    return malformed("the file changed while it was read");
  if (positionCut)
    for (const CObjGroup& group : groups)
      for (const std::array<uint32_t, 3>& triangle : group.triangles)
        for (const uint32_t point : triangle)
          if (point >= positions.size()) {
            why = "a face refers to point " + std::to_string(uint64_t{point} + 1) + " of " +
                  std::to_string(positions.size()) + ": the last point line is cut short";
            return malformed(why.c_str());
          }
  if (cutLastLine.empty()) LastLineWithoutEnd(file.Get(), fileBytes, unendedLastLine, unendedLastLineNumber);
  return true;
}

}  // namespace converters
