// The coordinates of the mesh file the exporters read beside the output,
// checked before the file's reader builds the mesh from them.
#include "translators/base/CGenericTranslator.h"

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

bool CGenericTranslator::CheckMeshFileCoordinates(const std::string& path) {
  // Not waiting on a pipe: what is no plain file is left to the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return true;
  }
  // A statement runs on over the lines after one ending in a backslash; it
  // is named by the line it begins on.
  std::string statement;
  std::size_t begins = 0;
  bool continued = false;
  bool coordinates = false;
  std::string problem;
  const bool whole = ForEachLine(fd, [&](std::size_t number, std::string_view physical) {
    // A UTF-8 byte order mark is no part of the first line.
    if (number == 1 && physical.substr(0, 3) == "\xEF\xBB\xBF") physical.remove_prefix(3);
    const std::string_view text = MeshFileTrim(physical);
    const bool runsOn = !text.empty() && text.back() == '\\';
    if (!continued) {
      begins = number;
      coordinates = text.size() >= 2 && text[0] == 'v';
      statement.clear();
      // A statement of one line is checked where it lies.
      if (!coordinates) {
        continued = runsOn;
        return true;
      }
      if (!runsOn) {
        problem = CoordinateProblem(text);
        if (problem.empty()) return true;
        statement.assign(text);
        return false;
      }
    }
    if (coordinates) {
      if (continued) statement += ' ';
      statement.append(text);
    }
    continued = runsOn;
    if (coordinates && continued) {
      statement.pop_back();
      while (!statement.empty() && MeshFileBlank(statement.back()))
        statement.pop_back();
    }
    if (continued || !coordinates) return true;
    problem = CoordinateProblem(MeshFileTrim(statement));
    return problem.empty();
  });
  ::close(fd);
  if (whole && !continued) return true;
  if (problem.empty() && coordinates) problem = CoordinateProblem(MeshFileTrim(statement));
  if (problem.empty()) return true;
  SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: line " + std::to_string(begins) + " (\"" +
                                   ShownLine(MeshFileTrim(statement)) + "\"): " + problem));
  return false;
}
