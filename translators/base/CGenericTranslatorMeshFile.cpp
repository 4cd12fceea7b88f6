// The values of the mesh file the exporters read beside the output (its
// coordinates, and the texture coordinates and normals its faces refer to),
// checked before the file's reader builds the mesh from them.
#include "translators/base/CGenericTranslator.h"

#include "framework/CdnWideText.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The blanks of a line of the mesh file, as its reader takes them.
bool MeshFileBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view MeshFileTrim(std::string_view text) {
  while (!text.empty() && MeshFileBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && MeshFileBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Lines longer than this are refused by the reader; the check leaves them to it.
constexpr std::size_t kMeshFileMaxLine = std::size_t(64) << 20;

// Why a statement's numbers are no coordinates of a mesh: the numbers the
// reader takes of a "v" (4), "vn" (3) or "vt" (3) line, each read as it
// reads them (blanks, an optional "+", then the C number format); empty
// when each is finite and within what a float holds.
std::string CoordinateProblem(std::string_view statement) {
  // Numbers without a letter (no "nan", "inf" or exponent) and of fewer
  // than 39 digits before a point are finite and within a float: the usual
  // lines need no conversion.
  bool plain = true;
  for (std::size_t k = 0, run = 0; k < statement.size() && plain; ++k) {
    const char c = statement[k];
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    plain = run < 39 && (k < 2 || ((c | 0x20) < 'a' || (c | 0x20) > 'z'));
  }
  if (plain) return std::string();
  std::size_t end = 0;
  while (end < statement.size() && !MeshFileBlank(statement[end]))
    ++end;
  const std::string_view keyword = statement.substr(0, end);
  const int most = keyword == "v" ? 4 : keyword == "vn" || keyword == "vt" ? 3 : 0;
  const char* p = statement.data() + end;
  const char* const last = statement.data() + statement.size();
  for (int n = 0; n < most; ++n) {
    while (p < last && MeshFileBlank(*p))
      ++p;
    const char* start = p < last && *p == '+' ? p + 1 : p;
    double value = 0;
    const auto [next, error] = std::from_chars(start, last, value);
    if (error != std::errc() || next == start) break;
    const std::string text(p, next);
    p = next;
    if (!std::isfinite(value)) return "the coordinate " + text + " is not a finite number";
    if (std::fabs(value) > double(FLT_MAX))
      return "the coordinate " + text + " is out of range: the mesh's values are floats, at most 3.4e+38 in size";
  }
  return std::string();
}

// An OBJ index as the reader resolves it against the count read so far: a
// number n from 1 to count, or -n up to count back from the last one.
bool MeshFileIndexResolves(long long n, std::size_t count) {
  return n > 0 ? std::size_t(n) <= count : n < 0 && std::size_t(-(n + 1)) < count;
}

// Why a face statement refers to a texture coordinate or a normal that is
// not there (the reader would write the corner without it, as (0, 0) or
// with the mesh's normals dropped); empty when every one it names is read
// before it. A face the reader drops (fewer than three corners, a corner
// without its point) and a corner that is not "v", "v/vt", "v/vt/vn" or
// "v//vn" of integers are left to the reader, which judges them.
std::string FaceProblem(std::string_view statement, std::size_t points, std::size_t texcoords, std::size_t normals) {
  // Without a "/" no corner names either.
  if (statement.find('/') == std::string_view::npos) return std::string();
  const std::size_t counts[3] = {points, texcoords, normals};
  const char* p = statement.data() + 1;
  const char* const end = statement.data() + statement.size();
  std::size_t corners = 0;
  std::string problem;
  for (;;) {
    while (p < end && MeshFileBlank(*p))
      ++p;
    if (p == end) break;
    ++corners;
    for (int part = 0; part < 3; ++part) {
      const char* const start = p;
      const bool negative = p < end && *p == '-';
      if (p < end && (*p == '-' || *p == '+')) ++p;
      long long value = 0;
      const char* digits = p;
      // A number past what the reader holds refers to nothing.
      constexpr long long kPast = 1LL << 62;
      for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value >= kPast / 10 ? kPast : value * 10 + (*p - '0');
      const bool present = p > digits;
      if (!present && p > start) return std::string();
      if (negative) value = -value;
      const bool last = p == end || MeshFileBlank(*p);
      if (!last && *p != '/') return std::string();
      if (part == 0 && (!present || !MeshFileIndexResolves(value, counts[0]))) return std::string();
      if (part > 0 && present && problem.empty() && !MeshFileIndexResolves(value, counts[part])) {
        problem =
            "corner " + std::to_string(corners) + " refers to " + (part == 1 ? "texture coordinate " : "normal ") +
            (value == 0 ? std::string("0 (indices count from 1)")
                        : std::string(start, p) + " of the " + std::to_string(counts[part]) + " read before the face");
      }
      if (last) break;
      ++p;  // the "/"
      if (part == 2) return std::string();
    }
    if (p < end && !MeshFileBlank(*p)) return std::string();
  }
  return corners >= 3 ? problem : std::string();
}

// The physical lines of a file read in blocks, each handed to a callback
// with its number (from 1) without its line end (LF, CR LF or CR); the
// callback returns false to stop.
template <class Line> bool ForEachLine(int fd, Line&& line) {
  std::vector<char> block(std::size_t(1) << 20);
  std::string carry;
  std::size_t number = 0;
  bool afterReturn = false;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const char* p = block.data();
    const char* const end = p + got;
    if (afterReturn && *p == '\n') ++p;
    afterReturn = false;
    // The next line feed and carriage return, each found once per block.
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
    while (p < end) {
      if (lf && lf < p) lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (cr && cr < p) cr = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
      const char* stop = !lf ? cr : !cr ? lf : std::min(lf, cr);
      if (!stop) {
        if (carry.size() + std::size_t(end - p) > kMeshFileMaxLine) return true;
        carry.append(p, end);
        break;
      }
      std::string_view text(p, std::size_t(stop - p));
      if (!carry.empty()) {
        carry.append(text);
        text = carry;
      }
      if (!line(++number, text)) return false;
      carry.clear();
      p = stop + 1;
      if (*stop == '\r') {
        if (p < end && *p == '\n')
          ++p;
        else if (p == end)
          afterReturn = true;
      }
    }
  }
  if (!carry.empty()) return line(++number, std::string_view(carry));
  return true;
}

// A line as a message shows it: at most 100 bytes.
std::string ShownLine(std::string_view text) {
  return text.size() <= 100 ? std::string(text) : std::string(text.substr(0, 100)) + "...";
}

}  // namespace

bool CGenericTranslator::CheckMeshFileValues(const std::string& path) {
  // Not waiting on a pipe: what is no plain file is left to the reader.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return true;
  struct stat info {};
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(file);
    return true;
  }
  // Wide text is checked as the reader reads it, decoded.
  const int decoded = CdnWideTextAsUtf8(file);
  const int fd = decoded >= 0 ? decoded : file;
  if (decoded >= 0) ::close(file);
  // The points, texture coordinates and normals read so far, which a face
  // refers to.
  std::size_t points = 0, texcoords = 0, normals = 0;
  const auto check = [&](std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !MeshFileBlank(text[end]))
      ++end;
    const std::string_view keyword = text.substr(0, end);
    if (keyword == "f") return FaceProblem(text, points, texcoords, normals);
    if (keyword == "v") ++points;
    if (keyword == "vt") ++texcoords;
    if (keyword == "vn") ++normals;
    return CoordinateProblem(text);
  };
  // A statement runs on over the lines after one ending in a backslash; it
  // is named by the line it begins on.
  std::string statement;
  std::size_t begins = 0;
  bool continued = false;
  bool checked = false;
  std::string problem;
  const bool whole = ForEachLine(fd, [&](std::size_t number, std::string_view physical) {
    // A UTF-8 byte order mark is no part of the first line.
    if (number == 1 && physical.substr(0, 3) == "\xEF\xBB\xBF") physical.remove_prefix(3);
    const std::string_view text = MeshFileTrim(physical);
    const bool runsOn = !text.empty() && text.back() == '\\';
    if (!continued) {
      begins = number;
      checked = !text.empty() && (text[0] == 'v' || text[0] == 'f');
      statement.clear();
      // A statement of one line is checked where it lies.
      if (!checked) {
        continued = runsOn;
        return true;
      }
      if (!runsOn) {
        problem = check(text);
        if (problem.empty()) return true;
        statement.assign(text);
        return false;
      }
    }
    if (checked) {
      if (continued) statement += ' ';
      statement.append(text);
    }
    continued = runsOn;
    if (checked && continued) {
      statement.pop_back();
      while (!statement.empty() && MeshFileBlank(statement.back()))
        statement.pop_back();
    }
    if (continued || !checked) return true;
    problem = check(MeshFileTrim(statement));
    return problem.empty();
  });
  ::close(fd);
  if (whole && !continued) return true;
  if (problem.empty() && checked) problem = check(MeshFileTrim(statement));
  if (problem.empty()) return true;
  SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: line " + std::to_string(begins) + " (\"" +
                                   ShownLine(MeshFileTrim(statement)) + "\"): " + problem));
  return false;
}
