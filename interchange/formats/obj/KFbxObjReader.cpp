#include "interchange/formats/obj/KFbxObjReader.h"

#include "interchange/formats/obj/KFbxObjPodArray.h"
#include "interchange/formats/obj/KFbxTextFiles.h"

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KQuotedText.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <strings.h>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kObjReferenceNodeOption = "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode";
// Dropped faces and unknown statements each get a warning up to this many;
// one more counts the rest.
constexpr int kObjDroppedFacesTold = 20;
constexpr int kObjUnsupportedTold = 20;

// Surface degrees beyond this are not read (orders stay small integers).
constexpr long long kObjMaxDegree = 64;

bool ObjIsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view ObjTrim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && ObjIsBlank(text[begin]))
    ++begin;
  while (end > begin && ObjIsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Logical lines of a text held in memory or read from a file descriptor in
// large blocks: any of LF, CR LF and CR ends a line; a line whose trimmed
// text ends in a backslash runs on into the next. A line is valid until the
// next call of Next. A line longer than kMaxLine (joined lines counted
// together) ends the lines there (TooLong), so that a file without line ends
// is never held whole.
class ObjLineCursor {
public:
  static constexpr size_t kMaxLine = size_t{64} << 20;

  explicit ObjLineCursor(std::string_view text) : mData(text.data()), mEnd(text.size()), mAtEnd(true) {}
  // Reads from fd (not closed here) from its current offset.
  explicit ObjLineCursor(int fd) : mFd(fd), mAtEnd(false) {
    mBuffer.resize(kBlock);
    mData = mBuffer.data();
    mBuffer[0] = '\n';
  }

  bool Next(std::string_view& line) {
    mLine = mPhysicalLines + 1;
    std::string_view physical;
    if (!Physical(physical)) return false;
    line = ObjTrim(physical);
    if (line.empty() || line.back() != '\\') return true;
    mJoined.assign(line);
    while (!mJoined.empty() && mJoined.back() == '\\') {
      mJoined.back() = ' ';
      if (!Physical(physical)) {
        if (mTooLong) return false;
        break;
      }
      if (physical.size() > kMaxLine - mJoined.size()) return RefuseLine();
      mJoined.append(physical);
      while (!mJoined.empty() && ObjIsBlank(mJoined.back()))
        mJoined.pop_back();
    }
    line = mJoined;
    return true;
  }

  // The unread bytes of a file read in blocks, followed by a '\n' that is
  // not part of them, so that a scan stops there without a bound; empty for
  // a text held in memory.
  std::string_view Pending() const {
    return mFd >= 0 ? std::string_view(mData + mPos, mEnd - mPos) : std::string_view();
  }
  // Passes one physical line of Pending with its line end, next being the
  // first byte after it.
  void Pass(const char* next) {
    mLine = ++mPhysicalLines;
    mLastEnded = true;
    mPos = size_t(next - mData);
  }

  // Splits a logical line into its keyword and the trimmed rest.
  static void Split(std::string_view line, std::string_view& keyword, std::string_view& rest) {
    size_t end = 0;
    while (end < line.size() && !ObjIsBlank(line[end]))
      ++end;
    keyword = line.substr(0, end);
    rest = ObjTrim(line.substr(end));
  }

  // The number (from 1) of the physical line the last logical line began on.
  size_t Line() const { return mLine; }
  // False when reading the file failed.
  bool Good() const { return mGood; }
  // Whether the lines ended at a line longer than kMaxLine, the one Line names.
  bool TooLong() const { return mTooLong; }
  // Whether the last physical line read had a line end.
  bool LastEnded() const { return mLastEnded; }
  size_t PhysicalLines() const { return mPhysicalLines; }

private:
  static constexpr size_t kBlock = size_t(1) << 22;

  bool Physical(std::string_view& line) {
    for (;;) {
      const char* begin = mData + mPos;
      const char* stop = mData + mEnd;
      // The first LF or CR: the LF found first, then a CR before it.
      const char* end = static_cast<const char*>(std::memchr(begin, '\n', size_t(stop - begin)));
      if (!end) end = stop;
      if (const void* cr = std::memchr(begin, '\r', size_t(end - begin))) end = static_cast<const char*>(cr);
      // A CR at the end of the block may be the first half of a CR LF.
      const bool complete = end < stop && (*end == '\n' || end + 1 < stop);
      if (size_t(end - begin) > kMaxLine) return RefuseLine();
      if (complete || mAtEnd) {
        if (begin == stop) return false;
        ++mPhysicalLines;
        mLastEnded = end < stop;
        line = std::string_view(begin, size_t(end - begin));
        size_t next = size_t(end - mData);
        if (next < mEnd && mData[next] == '\r' && next + 1 < mEnd && mData[next + 1] == '\n') ++next;
        // Past the line's end, if it has one (the last line may not).
        mPos = std::min(next + 1, mEnd);
        return true;
      }
      Refill();
    }
  }

  // Ends the lines at the logical line begun on line mLine: no more lines nor
  // pending bytes.
  bool RefuseLine() {
    mTooLong = true;
    mAtEnd = true;
    mPos = mEnd;
    return false;
  }

  // Moves the unread bytes to the front of the buffer (growing it when they
  // fill it) and reads more after them.
  void Refill() {
    const size_t kept = mEnd - mPos;
    if (kept > 0 && mPos > 0) std::memmove(mBuffer.data(), mBuffer.data() + mPos, kept);
    mPos = 0;
    mEnd = kept;
    if (mBuffer.size() - kept < kBlock / 2) mBuffer.resize(mBuffer.size() * 2);
    mData = mBuffer.data();
    for (;;) {
      // The last byte stays for the '\n' after the bytes read (Pending).
      const ssize_t got = ::read(mFd, mBuffer.data() + mEnd, mBuffer.size() - mEnd - 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) mGood = false;
      if (got <= 0) mAtEnd = true;
      if (got > 0) mEnd += size_t(got);
      mBuffer[mEnd] = '\n';
      return;
    }
  }

  std::vector<char> mBuffer;
  const char* mData = nullptr;
  size_t mPos = 0, mEnd = 0;
  int mFd = -1;
  bool mAtEnd = true;
  bool mGood = true;
  bool mLastEnded = true;
  bool mTooLong = false;
  std::string mJoined;
  size_t mPhysicalLines = 0, mLine = 0;
};

// Reads the next number as "%lf" or "%d" would, in the C format (leading
// blanks, an optional "+"); false when none.
template <class T> bool ObjScanNumber(const char*& p, const char* end, T& value) {
  while (p < end && (ObjIsBlank(*p) || *p == '\n' || *p == '\r'))
    ++p;
  const char* start = p;
  if (start < end && *start == '+') ++start;
  const auto [next, error] = std::from_chars(start, end, value);
  if (error != std::errc() || next == start) return false;
  p = next;
  return true;
}

// The powers of ten a plain decimal of at most 15 digits is divided by, each exact.
constexpr double kObjPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A plain decimal ("-12.345") of at most 15 digits is read here: its digits
// as an integer are exact in a double, and so is the power of ten it is
// divided by, so the one rounding of the division gives the nearest double,
// as from_chars does. Anything else (an exponent, more digits) goes to it.
bool ObjScanDouble(const char*& p, const char* end, double& value) {
  const char* q = p;
  while (q < end && (ObjIsBlank(*q) || *q == '\n' || *q == '\r'))
    ++q;
  if (q < end && *q == '+') ++q;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  uint64_t digits = 0;
  int count = 0, fraction = 0;
  while (q < end && unsigned(*q - '0') < 10 && count <= 15) {
    digits = digits * 10 + unsigned(*q++ - '0');
    ++count;
  }
  if (q < end && *q == '.') {
    ++q;
    while (q < end && unsigned(*q - '0') < 10 && count <= 15) {
      digits = digits * 10 + unsigned(*q++ - '0');
      ++count;
      ++fraction;
    }
  }
  if (count == 0 || count > 15 || (q < end && (unsigned(*q - '0') < 10 || *q == 'e' || *q == 'E' || *q == '.')))
    return ObjScanNumber(p, end, value);
  const double magnitude = double(digits) / kObjPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  p = q;
  return true;
}

// An integer in the C format; digits of a plain decimal are read here, the
// rest by from_chars (overflow and the like).
bool ObjScanInt(const char*& p, const char* end, long long& value) {
  const char* q = p;
  while (q < end && ObjIsBlank(*q))
    ++q;
  const char* digits = q;
  long long n = 0;
  while (q < end && unsigned(*q - '0') < 10 && q - digits < 18)
    n = n * 10 + (*q++ - '0');
  if (q > digits && (q == end || unsigned(*q - '0') >= 10)) {
    value = n;
    p = q;
    return true;
  }
  return ObjScanNumber(p, end, value);
}

// ResolveIndex, where the reader's lines call it.
inline int ObjResolveIndex(long long n, int count) {
  if (n < 0 && count >= -n) return int(count + n);
  if (n >= 1 && n <= count) return int(n - 1);
  return -1;
}

// A corner number of at most 9 digits after an optional "-", read here
// (with the value ObjScanInt gives); false, p unchanged, for any other.
inline bool ObjQuickIndex(const char*& p, const char* end, long long& value) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* const digits = q;
  const char* const limit = digits + std::min<ptrdiff_t>(end - digits, 9);
  long long n = 0;
  while (q < limit && unsigned(*q - '0') < 10)
    n = n * 10 + (*q++ - '0');
  if (q == digits || (q < end && unsigned(*q - '0') < 10)) return false;
  value = negative ? -n : n;
  p = q;
  return true;
}

int ObjScanDoubles(std::string_view rest, double* values, int most) {
  const char* p = rest.data();
  const char* end = p + rest.size();
  int n = 0;
  while (n < most && ObjScanDouble(p, end, values[n]))
    ++n;
  return n;
}

std::string_view ObjFirstWord(std::string_view rest) {
  size_t end = 0;
  while (end < rest.size() && !ObjIsBlank(rest[end]))
    ++end;
  return rest.substr(0, end);
}

// The file name of a texture statement ("map_Kd"): the rest after the
// options other writers put before it ("-bm 0.5", "-s 1 1 1", "-clamp on"),
// each known option with its arguments; a word that is no known option
// begins the name, which may hold blanks.
std::string_view ObjTextureFileName(std::string_view rest) {
  static const struct {
    std::string_view option;
    int least, most;  // arguments; more than one is taken while they are numbers
  } kOptions[] = {{"-blendu", 1, 1}, {"-blendv", 1, 1},  {"-bm", 1, 1},     {"-boost", 1, 1}, {"-cc", 1, 1},
                  {"-clamp", 1, 1},  {"-imfchan", 1, 1}, {"-texres", 1, 1}, {"-type", 1, 1},  {"-mm", 2, 2},
                  {"-o", 1, 3},      {"-s", 1, 3},       {"-t", 1, 3}};
  const auto isNumber = [](std::string_view word) {
    const char* p = word.data();
    double value = 0;
    return ObjScanDouble(p, word.data() + word.size(), value) && p == word.data() + word.size();
  };
  for (;;) {
    rest = ObjTrim(rest);
    const std::string_view word = ObjFirstWord(rest);
    const auto known = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [&](const auto& option) { return option.option == word; });
    if (known == std::end(kOptions)) return rest;
    std::string_view after = ObjTrim(rest.substr(word.size()));
    for (int taken = 0; taken < known->most; ++taken) {
      const std::string_view argument = ObjFirstWord(after);
      if (argument.empty() || (taken >= known->least && !isNumber(argument))) break;
      after = ObjTrim(after.substr(argument.size()));
    }
    rest = after;
  }
}

// The blank-separated words of a text.
std::vector<std::string_view> ObjWords(std::string_view rest) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && (ObjIsBlank(rest[at]) || rest[at] == '\n' || rest[at] == '\r'))
      ++at;
    const size_t start = at;
    while (at < rest.size() && !(ObjIsBlank(rest[at]) || rest[at] == '\n' || rest[at] == '\r'))
      ++at;
    if (at > start) words.push_back(rest.substr(start, at - start));
  }
  return words;
}

struct ObjCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

double ObjSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ObjSetColor(KFbxProperty& property, const double* rgb) { property.SetValue(rgb, eKFbxVector); }
void ObjSetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

}  // namespace

// The faces of one group with one smoothing number, corner after corner:
// face k's corners are ends[k - 1] .. ends[k] - 1 (0-based vertex, texture
// coordinate and normal numbers; -1 for none). The texture coordinate or
// normal numbers are left out while every corner's is its vertex number
// (texCoordsAsVertices, normalsAsVertices). The materials and textures of
// the faces come in runs: the faces before runs[r].end and from the end of
// run r - 1 take the reader's pair slot runs[r].slot.
struct KFbxObjReader::FaceList {
  struct SlotRun {
    uint32_t end, slot;
  };
  KFbxObjPodArray<uint32_t> ends;
  KFbxObjPodArray<SlotRun> runs;
  KFbxObjPodArray<int32_t> vertices, texCoords, normals;
  bool texCoordsAsVertices = true, normalsAsVertices = true;
  size_t Size() const { return ends.size(); }
  size_t Begin(size_t face) const { return face ? ends[face - 1] : 0; }
  const int32_t* TexCoordNumbers() const { return texCoordsAsVertices ? vertices.data() : texCoords.data(); }
  const int32_t* NormalNumbers() const { return normalsAsVertices ? vertices.data() : normals.data(); }
  // Adds the texture coordinate or normal numbers (numbers, asVertices) of
  // count corners from first on, same when they are their vertex numbers.
  void AddNumbers(KFbxObjPodArray<int32_t>& numbers, bool& asVertices, size_t first, const int32_t* values,
                  size_t count, bool same) {
    const int32_t* const vertexNumbers = vertices.data();
    if (asVertices) {
      if (same) return;
      std::copy(vertexNumbers, vertexNumbers + first, numbers.Room(first));
      numbers.Commit(first);
      asVertices = false;
    }
    std::copy(values, values + count, numbers.Room(count));
    numbers.Commit(count);
  }
  // Gives the face added last the pair slot.
  void SetLastSlot(uint32_t slot) {
    if (!runs.empty() && runs.back().slot == slot)
      runs.back().end = uint32_t(Size());
    else
      runs.push_back({uint32_t(Size()), slot});
  }
};

struct KFbxObjReader::Group {
  std::string name;  // as first written
  std::map<int, FaceList> bySmoothing;
  bool allNormals = true;
  bool allTextured = true;
  bool someTextured = false;
};

struct KFbxObjReader::Library {
  std::string path;
  std::string text;
};

// A "surf" statement with the free-form settings in force: curve type
// ("cstype": 1 bmatrix, 2 bezier, 3 bspline, 4 cardinal, 5 taylor), degrees
// ("deg"), control vertices (0-based) and the knots of its "parm" lines.
struct KFbxObjReader::Surface {
  int type = 0;
  bool rational = false;
  int degreeU = 0, degreeV = 0;
  std::vector<int> controls;
  std::vector<double> knotsU, knotsV;
};

namespace {

struct ObjReadState {
  // Free-form settings: "cstype" (1 bmatrix, 2 bezier, 3 bspline, 4
  // cardinal, 5 taylor) and "deg".
  int curveType = 0;
  bool rational = false;
  bool curveTypeSet = false;
  int degreeU = 0, degreeV = 0;
  KFbxObjPodArray<KFbxVector4> vertices;
  KFbxObjPodArray<KFbxVector2> texCoords;
  KFbxObjPodArray<KFbxVector4> normals;
  std::map<std::string, KFbxObjReader::Group, ObjCaseLess> groups;
  std::map<std::string, uint32_t, ObjCaseLess> materials;  // the slot of each name
  // The names the libraries lacked, with the number of libraries then open:
  // such a name is looked for again once more libraries are open.
  std::map<std::string, size_t, ObjCaseLess> missing;
};

// Parses the tokens of an "f" statement onto the end of faces (nothing is
// added when the face is dropped); a reason to drop the face, or empty.
// allNormals becomes false when a corner has no normal.
std::string ObjParseFace(std::string_view rest, const ObjReadState& state, KFbxObjReader::FaceList& faces,
                         bool& allNormals) {
  const size_t before = faces.vertices.size();
  const int vertexCount = int(state.vertices.size());
  const int texCount = int(state.texCoords.size());
  const int normalCount = int(state.normals.size());
  auto isSpace = [](char c) { return ObjIsBlank(c) || c == '\n' || c == '\r'; };
  const char* at = rest.data();
  const char* const stop = at + rest.size();
  size_t tokens = 0;
  bool normals = true;
  std::string bad;
  while (at < stop) {
    while (at < stop && isSpace(*at))
      ++at;
    if (at == stop) break;
    const char* const start = at;
    ++tokens;
    // The common corners ("v", "v/vt", "v//vn", "v/vt/vn" of short numbers)
    // are read as the token is passed; any other token goes the general way
    // below.
    const char* p = start;
    long long v = 0, vt = 0, vn = 0;
    auto tokenEnd = [&](const char* q) { return q == stop || isSpace(*q); };
    bool quick = ObjQuickIndex(p, stop, v) && v != 0;
    if (quick && !tokenEnd(p)) {
      quick = *p++ == '/';
      if (quick && !tokenEnd(p) && *p != '/') quick = ObjQuickIndex(p, stop, vt);
      if (quick && !tokenEnd(p)) {
        quick = *p++ == '/';
        quick = quick && ObjQuickIndex(p, stop, vn);
      }
    }
    quick = quick && tokenEnd(p);
    if (quick)
      at = p;
    else
      while (at < stop && !isSpace(*at))
        ++at;
    if (!bad.empty()) continue;
    const char* const end = at;
    if (!quick) {
      p = start;
      v = vt = vn = 0;
      if (!ObjScanInt(p, end, v) || v == 0) {
        bad = "bad vertex \"" + std::string(start, end) + "\"";
        continue;
      }
      if (p < end && *p == '/') {
        ++p;
        if (p < end && *p != '/') ObjScanInt(p, end, vt);
        if (p < end && *p == '/') {
          ++p;
          ObjScanInt(p, end, vn);
        }
      }
    }
    const int vertex = ObjResolveIndex(v, vertexCount);
    if (vertex < 0) {
      bad = "corner " + std::to_string(tokens) + " refers to point " + std::to_string(v) + " of " +
            std::to_string(vertexCount);
      continue;
    }
    const int normal = ObjResolveIndex(vn, normalCount);
    normals = normals && normal >= 0;
    const int32_t texCoord = ObjResolveIndex(vt, texCount);
    faces.vertices.push_back(vertex);
    faces.AddNumbers(faces.texCoords, faces.texCoordsAsVertices, faces.vertices.size() - 1, &texCoord, 1,
                     texCoord == vertex);
    faces.AddNumbers(faces.normals, faces.normalsAsVertices, faces.vertices.size() - 1, &normal, 1, normal == vertex);
  }
  std::string reason;
  if (tokens < 3)
    reason = "fewer than three vertices";
  else if (!bad.empty())
    reason = bad;
  else if (faces.vertices.size() - before < 3)
    reason = "fewer than three vertices read before it";
  if (!reason.empty()) {
    faces.vertices.Shrink(before);
    if (!faces.texCoordsAsVertices) faces.texCoords.Shrink(before);
    if (!faces.normalsAsVertices) faces.normals.Shrink(before);
    return reason;
  }
  faces.ends.push_back(uint32_t(faces.vertices.size()));
  allNormals = allNormals && normals;
  return reason;
}

// The common statements read straight from the bytes of a block, followed
// by a '\n' (Pending): the callers' results are those of the general way for
// the lines they take, and any other line is left to it.

inline bool ObjIsDigit(char c) { return unsigned(c - '0') < 10; }

// Past the line end at p ("\n" or "\r\n", not the '\n' at end); null for
// anything else.
inline const char* ObjPassLineEnd(const char* p, const char* end) {
  if (*p == '\n') return p < end ? p + 1 : nullptr;
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return nullptr;
}

inline bool ObjEndsToken(char c) { return ObjIsBlank(c) || c == '\n' || c == '\r'; }

// A corner number as ObjQuickIndex reads it: at most 9 digits after an
// optional "-", then a non-digit.
inline bool ObjFastIndex(const char*& p, long long& value) {
  const char* q = p;
  const bool negative = *q == '-';
  q += negative;
  const char* const digits = q;
  uint64_t n = 0;
  while (ObjIsDigit(*q))
    n = n * 10 + unsigned(*q++ - '0');
  if (q == digits || q - digits > 9) return false;
  value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
  p = q;
  return true;
}

// A plain decimal of at most 15 digits, with the value ObjScanDouble gives
// it; false for any other text (a "+", an exponent, more digits).
inline bool ObjFastDouble(const char*& p, double& value) {
  const char* q = p;
  const bool negative = *q == '-';
  q += negative;
  const char* const first = q;
  uint64_t digits = 0;
  while (ObjIsDigit(*q))
    digits = digits * 10 + unsigned(*q++ - '0');
  ptrdiff_t count = q - first, fraction = 0;
  if (*q == '.') {
    const char* const point = ++q;
    while (ObjIsDigit(*q))
      digits = digits * 10 + unsigned(*q++ - '0');
    fraction = q - point;
    count += fraction;
  }
  // More digits would not be exact in a double (and may have wrapped).
  if (count == 0 || count > 15 || *q == 'e' || *q == 'E' || *q == '.') return false;
  const double magnitude = double(digits) / kObjPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  p = q;
  return true;
}

// The numbers of a "v", "vn" or "vt" line from p (past its keyword): at
// least least and at most most of them, then the line end. Past the line
// end, or null.
inline const char* ObjFastDoubles(const char* p, const char* end, double* values, int least, int most, int& count) {
  count = 0;
  for (;;) {
    while (ObjIsBlank(*p))
      ++p;
    if (*p == '\n' || *p == '\r') break;
    if (count == most || !ObjFastDouble(p, values[count]) || !ObjEndsToken(*p)) return nullptr;
    ++count;
  }
  return count >= least ? ObjPassLineEnd(p, end) : nullptr;
}

// The corners of an "f" line from p (past its keyword), each v, v/vt, v//vn
// or v/vt/vn of numbers ObjFastIndex reads and that resolve to a point, at
// least three and at most kObjFastCorners of them, onto the end of faces.
// Past the line end, or null with faces unchanged.
constexpr size_t kObjFastCorners = 64;

const char* ObjFastFace(const char* p, const char* end, const ObjReadState& state, KFbxObjReader::FaceList& faces,
                        bool& allNormals) {
  const int vertexCount = int(state.vertices.size());
  const int texCount = int(state.texCoords.size());
  const int normalCount = int(state.normals.size());
  int32_t* const vertices = faces.vertices.Room(kObjFastCorners);
  int32_t texCoords[kObjFastCorners], normals[kObjFastCorners];
  size_t n = 0;
  bool withNormals = true, sameTexCoords = true, sameNormals = true;
  for (;;) {
    while (ObjIsBlank(*p))
      ++p;
    if (*p == '\n' || *p == '\r') break;
    long long v = 0, vt = 0, vn = 0;
    if (n == kObjFastCorners || !ObjFastIndex(p, v)) return nullptr;
    if (*p == '/') {
      ++p;
      if (*p != '/' && !ObjFastIndex(p, vt)) return nullptr;
      if (*p == '/') {
        ++p;
        if (!ObjFastIndex(p, vn)) return nullptr;
      }
    }
    if (!ObjEndsToken(*p)) return nullptr;
    const int vertex = ObjResolveIndex(v, vertexCount);
    if (vertex < 0) return nullptr;
    const int normal = ObjResolveIndex(vn, normalCount);
    withNormals = withNormals && normal >= 0;
    vertices[n] = vertex;
    texCoords[n] = ObjResolveIndex(vt, texCount);
    normals[n] = normal;
    sameTexCoords &= texCoords[n] == vertex;
    sameNormals &= normal == vertex;
    ++n;
  }
  const char* const next = n >= 3 ? ObjPassLineEnd(p, end) : nullptr;
  if (!next) return nullptr;
  const size_t first = faces.vertices.size();
  faces.AddNumbers(faces.texCoords, faces.texCoordsAsVertices, first, texCoords, n, sameTexCoords);
  faces.AddNumbers(faces.normals, faces.normalsAsVertices, first, normals, n, sameNormals);
  faces.vertices.Commit(n);
  faces.ends.push_back(uint32_t(faces.vertices.size()));
  allNormals = allNormals && withNormals;
  return next;
}

// The control vertices of a "surf" statement: the four parameter bounds,
// then vertex tokens up to the first that does not parse; vertices outside
// those read so far are left out.
std::vector<int> ObjSurfaceControls(std::string_view rest, const ObjReadState& state) {
  const std::vector<std::string_view> tokens = ObjWords(rest);
  std::vector<int> controls;
  for (size_t i = 4; i < tokens.size(); ++i) {
    const char* p = tokens[i].data();
    long long v = 0;
    if (!ObjScanInt(p, p + tokens[i].size(), v) || (p < tokens[i].data() + tokens[i].size() && *p != '/')) break;
    const int vertex = KFbxObjReader::ResolveIndex(v, int(state.vertices.size()));
    if (vertex >= 0) controls.push_back(vertex);
  }
  return controls;
}

// The encoding of a text by its first bytes: its byte-order mark, or, when
// it has none, the zero bytes beside an ASCII first character. 16 or 32 for
// the unit size, big when big-endian, start past the mark; 0 for UTF-8 (or
// anything else), start past a UTF-8 mark.
struct ObjEncoding {
  int bits = 0;
  bool big = false;
  size_t start = 0;
};

ObjEncoding ObjDetectEncoding(const unsigned char* head, size_t size) {
  auto at = [&](size_t i) { return i < size ? head[i] : -1; };
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return {0, false, 3};
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return {32, true, 4};
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return {32, false, 4};
  if (at(0) == 0xFE && at(1) == 0xFF) return {16, true, 2};
  if (at(0) == 0xFF && at(1) == 0xFE) return {16, false, 2};
  if (size >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0 && at(3) < 0x80) return {32, true, 0};
  if (size >= 4 && at(0) > 0 && at(0) < 0x80 && at(1) == 0 && at(2) == 0 && at(3) == 0) return {32, false, 0};
  if (size >= 2 && (at(0) == 0) != (at(1) == 0) && (at(0) | at(1)) < 0x80) return {16, at(0) == 0, 0};
  return {};
}

void ObjAppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Text of a UTF-16 or UTF-32 file (ObjDetectEncoding) as UTF-8; the text
// unchanged otherwise. A UTF-8 byte-order mark is dropped. Unpaired
// surrogates and values past U+10FFFF become U+FFFD; bytes after the last
// whole unit are left out.
void ObjDecodeText(std::string& text) {
  const ObjEncoding encoding =
      ObjDetectEncoding(reinterpret_cast<const unsigned char*>(text.data()), std::min<size_t>(text.size(), 4));
  if (encoding.bits == 0) {
    text.erase(0, encoding.start);
    return;
  }
  const bool big = encoding.big;
  auto byte = [&](size_t at) { return uint32_t(static_cast<unsigned char>(text[at])); };
  std::string out;
  out.reserve(text.size() / (encoding.bits / 8));
  if (encoding.bits == 32) {
    for (size_t at = encoding.start; at + 3 < text.size(); at += 4) {
      uint32_t c = big ? byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3)
                       : byte(at + 3) << 24 | byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
      if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
      ObjAppendUtf8(out, c);
    }
    text.swap(out);
    return;
  }
  auto unit = [&](size_t at) { return big ? byte(at) << 8 | byte(at + 1) : byte(at + 1) << 8 | byte(at); };
  for (size_t at = encoding.start; at + 1 < text.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    ObjAppendUtf8(out, c);
  }
  text.swap(out);
}

}  // namespace

KFbxObjReader::KFbxObjReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbxObjReader::~KFbxObjReader() { CloseFile(); }

int KFbxObjReader::ResolveIndex(long long n, int count) { return ObjResolveIndex(n, count); }

bool KFbxObjReader::OpenFileByName(const char* fileName) {
  CloseFile();
  std::error_code error;
  const int fd =
      fileName && std::filesystem::is_regular_file(fileName, error) ? ::open(fileName, O_RDONLY | O_CLOEXEC) : -1;
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) ::close(fd);
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  // UTF-16 and UTF-32 text is decoded whole; other text is read as it is
  // parsed, in blocks, without its UTF-8 byte-order mark.
  unsigned char head[4] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const ObjEncoding encoding = ObjDetectEncoding(head, got > 0 ? size_t(got) : 0);
  if (encoding.bits != 0) {
    ::close(fd);
    if (!KFbxReadRegularFile(fileName, mText)) {
      GetStatus().SetLastError(eFileNotOpened);
      return false;
    }
    ObjDecodeText(mText);
  } else {
    if (::lseek(fd, off_t(encoding.start), SEEK_SET) < 0) {
      ::close(fd);
      GetStatus().SetLastError(eFileNotOpened);
      return false;
    }
    mFd = fd;
  }
  mPath = fileName;
  mOpen = true;
  return true;
}

bool KFbxObjReader::CloseFile() {
  mOpen = false;
  mPath.clear();
  mText.clear();
  mText.shrink_to_fit();
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  return true;
}

void KFbxObjReader::Warn(const std::string& text) { GetWarningTextObject() += text.c_str(); }

bool KFbxObjReader::FailAt(size_t line, std::string_view text, const char* reason) {
  GetStatus().SetLastErrorWithText(
      eFileCorrupted, ("line " + std::to_string(line) + " (\"" + KQuotedText(text) + "\"): " + reason).c_str());
  return false;
}

bool KFbxObjReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = SceneToRead(document);
  if (!scene) return false;
  KFbxIOSettings* settings = GetIOSettings();
  mReferenceNode = settings ? settings->GetBoolOption(kObjReferenceNodeOption, true) : true;
  mMaterialsEnabled = false;
  mTextured = false;
  mMissingMaterial = nullptr;
  mNames.Clear();
  mPhases = PhaseSeconds();
  mAllSameTextured.clear();
  bool read = ReadStatements(scene);
  mLibraries.clear();
  if (read) {
    // Layer textures become textures of the materials' diffuse channels.
    // The materials read stay: a material takes the textures of its first
    // combination itself, and faces of it with other textures (or none) get
    // a clone of their own, so no material is left unused.
    KFbxMaterialConverter converter(scene->GetManager());
    converter.SetKeepSourceMaterials(true);
    converter.AssignTexturesToMaterials(scene);
    // The material element of a mesh whose faces all take one textured
    // material is given per polygon, as the conversion leaves it after a
    // texture element per polygon.
    for (const auto& [mesh, polygons] : mAllSameTextured) {
      KFbxLayer* layer = mesh->GetLayer(0);
      KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
      if (!materials || materials->GetMappingMode() != KFbxLayerElement::eAllSame ||
          layer->GetTextures(KFbxLayerElement::eDiffuseTextures))
        continue;
      KFbxLayerElementArray& indices = materials->GetIndexArray();
      const int32_t value = indices.GetIntAt(0);
      void* buffer = indices.SetCount(polygons)
                         ? indices.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, eKFbxInteger)
                         : nullptr;
      if (!buffer) {
        GetStatus().SetLastErrorWithText(
            eFileCorrupted, ("cannot build the meshes of \"" + mPath + "\": too large for memory").c_str());
        read = false;
        break;
      }
      std::fill_n(static_cast<int32_t*>(buffer), polygons, value);
      indices.ReturnBuffer(buffer, eKFbxInteger);
      materials->SetMappingMode(KFbxLayerElement::eByPolygon);
    }
  }
  mAllSameTextured.clear();
  return read;
}

bool KFbxObjReader::ReadStatements(KFbxScene* scene) {
  ObjReadState state;
  std::string groupName = "default";
  KFbxSurfaceMaterial* material = nullptr;
  KFbxFileTexture* texture = nullptr;
  uint32_t slot = 0;  // of (material, texture) in mSlots
  mSlots.assign(1, {nullptr, nullptr});
  int smoothing = 0;
  int droppedFaces = 0;
  int unsupported = 0;
  // Lines other than blanks and comments, and the first of them that is no
  // statement: a file without a single statement is no OBJ.
  size_t considered = 0;
  std::string firstUnknown;
  // Where the next face goes: null when the group or smoothing changed.
  Group* group = nullptr;
  FaceList* faces = nullptr;

  const auto started = std::chrono::steady_clock::now();
  // A refused file takes back the warnings on its lines: the refusal says it all.
  const int warningsBefore = GetWarningTextObject().GetLen();
  if (mFd >= 0 && ::lseek(mFd, 0, SEEK_CUR) != 0) {
    // A second read of the same open file starts over (past a byte-order mark).
    char head[3] = {};
    const bool bom = ::pread(mFd, head, 3, 0) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0;
    ::lseek(mFd, bom ? 3 : 0, SEEK_SET);
  }
  ObjLineCursor lines = mFd >= 0 ? ObjLineCursor(mFd) : ObjLineCursor(std::string_view(mText));
  std::string_view line, keyword, rest;
  // The group and smoothing list of the current group name and number.
  const auto selectFaces = [&] {
    if (faces) return;
    auto [it, added] = state.groups.try_emplace(groupName);
    group = &it->second;
    if (added) group->name = groupName;
    faces = &group->bySmoothing[smoothing];
  };
  // The common lines ("v", "vn", "vt" and "f" of plain numbers) read where
  // they lie in the block; false for any other, left to the general way.
  const auto readCommon = [&] {
    const std::string_view pending = lines.Pending();
    if (pending.empty()) return false;
    const char* const p = pending.data();
    const char* const end = p + pending.size();
    const char* next = nullptr;
    if (p[0] == 'f' && ObjIsBlank(p[1])) {
      selectFaces();
      next = ObjFastFace(p + 2, end, state, *faces, group->allNormals);
      if (!next) return false;
      faces->SetLastSlot(slot);
      group->allTextured = group->allTextured && texture;
      group->someTextured = group->someTextured || texture;
    } else if (p[0] == 'v') {
      double values[4] = {0, 0, 0, 1};
      int count = 0;
      if (ObjIsBlank(p[1])) {
        if ((next = ObjFastDoubles(p + 2, end, values, 3, 4, count)))
          state.vertices.emplace_back(values[0], values[1], values[2], values[3]);
      } else if (p[1] == 'n' && ObjIsBlank(p[2])) {
        if ((next = ObjFastDoubles(p + 3, end, values, 3, 3, count)))
          state.normals.emplace_back(values[0], values[1], values[2], 1.0);
      } else if (p[1] == 't' && ObjIsBlank(p[2])) {
        values[3] = 0;
        if ((next = ObjFastDoubles(p + 3, end, values, 1, 3, count)))
          state.texCoords.emplace_back(values[0], values[1]);
      }
      if (!next) return false;
    } else {
      return false;
    }
    lines.Pass(next);
    ++considered;
    return true;
  };
  for (;;) {
    if (readCommon()) continue;
    if (!lines.Next(line)) break;
    if (line.empty()) continue;
    ObjLineCursor::Split(line, keyword, rest);
    if (keyword[0] == '#') continue;
    ++considered;
    if (keyword == "v") {
      double xyzw[4] = {0, 0, 0, 1};
      if (ObjScanDoubles(rest, xyzw, 4) < 3) return FailAt(lines.Line(), line, "a point needs three coordinates");
      state.vertices.emplace_back(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
    } else if (keyword == "vn") {
      double xyz[3];
      if (ObjScanDoubles(rest, xyz, 3) < 3) return FailAt(lines.Line(), line, "a normal needs three coordinates");
      state.normals.emplace_back(xyz[0], xyz[1], xyz[2], 1.0);
    } else if (keyword == "vt") {
      double uvw[3] = {0, 0, 0};
      if (ObjScanDoubles(rest, uvw, 3) < 1)
        return FailAt(lines.Line(), line, "a texture coordinate needs at least one number");
      state.texCoords.emplace_back(uvw[0], uvw[1]);
    } else if (keyword == "f") {
      selectFaces();
      const std::string dropped = ObjParseFace(rest, state, *faces, group->allNormals);
      if (!dropped.empty()) {
        if (++droppedFaces <= kObjDroppedFacesTold)
          Warn("Face dropped at line " + std::to_string(lines.Line()) + " (\"" + KQuotedText(line) + "\"): " + dropped +
               "\n");
        continue;
      }
      faces->SetLastSlot(slot);
      group->allTextured = group->allTextured && texture;
      group->someTextured = group->someTextured || texture;
    } else if (keyword == "mtllib") {
      mMaterialsEnabled = true;
      const auto loading = std::chrono::steady_clock::now();
      const bool loaded = LoadMaterialLibraries(std::string(rest));
      mPhases.materials += ObjSecondsSince(loading);
      if (!loaded) {
        Warn("Unable to load material library\n");
        mMaterialsEnabled = false;
      }
    } else if (keyword == "usemtl") {
      // The whole name: other writers keep its blanks.
      const std::string name(rest);
      if (name.empty()) continue;
      auto known = state.materials.find(name);
      const auto missing = state.missing.find(name);
      if (known == state.materials.end() || (missing != state.missing.end() && missing->second < mLibraries.size())) {
        KFbxSurfaceMaterial* found = nullptr;
        KFbxFileTexture* foundTexture = nullptr;
        const auto loading = std::chrono::steady_clock::now();
        const bool loaded = LoadMaterial(scene, name, found, foundTexture);
        mPhases.materials += ObjSecondsSince(loading);
        if (!loaded) {
          // The mesh keeps its other materials; these faces take a default one.
          Warn("Unable to read material \"" + name + "\" in .mtl file\n");
          if (!mMissingMaterial && mMaterialsEnabled) mMissingMaterial = KFbxSurfaceLambert::Create(scene, "default");
          found = mMissingMaterial;
          state.missing[name] = mLibraries.size();
        } else {
          state.missing.erase(name);
          if (foundTexture) mTextured = true;
        }
        mSlots.push_back({found, foundTexture});
        known = state.materials.insert_or_assign(name, uint32_t(mSlots.size() - 1)).first;
      }
      slot = known->second;
      material = mSlots[slot].first;
      texture = mSlots[slot].second;
    } else if (keyword == "g") {
      groupName = rest.empty() ? std::string("default") : std::string(rest);
      const size_t blank = groupName.find(' ');
      if (blank != std::string::npos) groupName[blank] = '_';
      faces = nullptr;
    } else if (keyword == "s") {
      const char* p = rest.data();
      long long value = 0;
      if (ObjScanInt(p, p + rest.size(), value))
        smoothing = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
      else if (ObjFirstWord(rest) == "off")
        smoothing = 0;
      faces = nullptr;
    } else if (keyword == "mg" || keyword == "o") {
      // Merging groups and object names carry nothing the kit keeps.
    } else if (keyword == "vp") {
      double uvw[3];
      if (ObjScanDoubles(rest, uvw, 3) < 1)
        return FailAt(lines.Line(), line, "a parameter point needs at least one number");
    } else if (keyword == "cstype") {
      std::vector<std::string_view> words = ObjWords(rest);
      state.rational = !words.empty() && words[0] == "rat";
      if (state.rational) words.erase(words.begin());
      static const char* const kTypes[] = {"bmatrix", "bezier", "bspline", "cardinal", "taylor"};
      for (int t = 0; t < 5 && !words.empty(); ++t)
        if (words[0] == kTypes[t]) state.curveType = t + 1;
      state.curveTypeSet = true;
    } else if (keyword == "deg") {
      const char* p = rest.data();
      long long u = 0, v = 0;
      if (ObjScanInt(p, p + rest.size(), u)) state.degreeU = int(std::clamp<long long>(u, 0, kObjMaxDegree));
      if (ObjScanInt(p, p + rest.size(), v)) state.degreeV = int(std::clamp<long long>(v, 0, kObjMaxDegree));
    } else if (keyword == "bmat" || keyword == "step") {
      // Basis matrices and steps serve curve types the kit does not build.
    } else if (keyword == "curv" || keyword == "curv2") {
      while (lines.Next(line)) {
        ObjLineCursor::Split(line, keyword, rest);
        if (keyword == "end") break;
      }
    } else if (keyword == "surf") {
      if (!state.curveTypeSet) {
        GetStatus().SetLastErrorWithText(
            eFileCorrupted, ("\"surf\" before any \"cstype\" at line " + std::to_string(lines.Line())).c_str());
        return false;
      }
      const size_t at = lines.Line();
      Surface surface;
      surface.type = state.curveType;
      surface.rational = state.rational;
      surface.degreeU = state.degreeU;
      surface.degreeV = state.degreeV;
      surface.controls = ObjSurfaceControls(rest, state);
      while (lines.Next(line)) {
        ObjLineCursor::Split(line, keyword, rest);
        if (keyword == "end") break;
        if (keyword != "parm") continue;
        const std::string_view direction = ObjFirstWord(rest);
        std::vector<double>* knots = direction == "u" ? &surface.knotsU : direction == "v" ? &surface.knotsV : nullptr;
        const char* p = rest.data() + direction.size();
        double knot = 0;
        while (knots && ObjScanDouble(p, rest.data() + rest.size(), knot))
          knots->push_back(knot);
      }
      const std::string refused = BuildSurface(scene, surface, state.vertices, groupName, material, texture);
      if (!refused.empty()) Warn("Surface dropped at line " + std::to_string(at) + ": " + refused + "\n");
    } else {
      if (unsupported == 0) firstUnknown = KQuotedText(keyword);
      if (++unsupported <= kObjUnsupportedTold) Warn("Object not supported : " + KQuotedText(keyword) + "\n");
    }
  }
  if (lines.TooLong()) {
    GetStatus().SetLastErrorWithText(
        eFileCorrupted, ("line " + std::to_string(lines.Line()) + " is longer than 64 MB: not an OBJ file").c_str());
    KString& warnings = GetWarningTextObject();
    warnings = KString(warnings.Text(), warningsBefore);
    return false;
  }
  if (!lines.Good()) {
    GetStatus().SetLastErrorWithText(eFileCorrupted, ("Unable to read \"" + mPath + "\"").c_str());
    return false;
  }
  if (considered == size_t(unsupported)) {
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(mPath, error);
    const std::string why =
        considered == 1
            ? "its one line that is not a comment does not begin with an OBJ keyword (\"" + firstUnknown + "\")"
        : considered > 1
            ? "none of its " + std::to_string(considered) +
                  " lines that are not comments begins with an OBJ keyword (the first: \"" + firstUnknown + "\")"
        : !error && bytes == 0 ? std::string("it is empty")
                               : std::string("it holds only blank lines and comments");
    GetStatus().SetLastErrorWithText(eFileCorrupted, ("the file holds no OBJ statement: " + why).c_str());
    KString& warnings = GetWarningTextObject();
    warnings = KString(warnings.Text(), warningsBefore);
    return false;
  }
  if (droppedFaces > kObjDroppedFacesTold)
    Warn(std::to_string(droppedFaces - kObjDroppedFacesTold) + " more faces dropped\n");
  if (unsupported > kObjUnsupportedTold)
    Warn(std::to_string(unsupported - kObjUnsupportedTold) + " more statements not supported\n");
  // A file cut inside its last line may still hold a line of the right form
  // ("f 4 1 5" of "f 4 1 5 8"): every last line without its end is told.
  if (!lines.LastEnded())
    Warn("The last line (" + std::to_string(lines.PhysicalLines()) + ") has no line end: the file may be cut short\n");
  mLibraries.clear();
  // Hand the groups to the node builder.
  mGroups.clear();
  mGroups.reserve(state.groups.size());
  for (auto& entry : state.groups)
    mGroups.push_back(std::move(entry.second));
  state.groups.clear();
  mVertices = std::move(state.vertices);
  mTexCoords = std::move(state.texCoords);
  mNormals = std::move(state.normals);
  mPhases.statements = ObjSecondsSince(started) - mPhases.materials;
  const auto building = std::chrono::steady_clock::now();
  const bool built = BuildNodes(scene);
  mPhases.meshes = ObjSecondsSince(building);
  if (!built)
    GetStatus().SetLastErrorWithText(eFileCorrupted,
                                     ("cannot build the meshes of \"" + mPath + "\": too large for memory").c_str());
  else if (mGroups.empty() && scene->GetGeometryCount() == 0)
    Warn("No face nor surface read: the scene is empty\n");
  mGroups.clear();
  mVertices.clear();
  mTexCoords.clear();
  mNormals.clear();
  mSlots.clear();
  return built;
}

bool KFbxObjReader::LoadMaterialLibraries(const std::string& rest) {
  const std::vector<std::string_view> words = ObjWords(rest);
  if (words.empty()) return false;
  const std::vector<std::string> names(words.begin(), words.end());
  const size_t before = mLibraries.size();
  if (LoadMaterialLibraries(names)) return true;
  // Other writers give one name with blanks ("mtllib my model.mtl"): when
  // the words are not all files, the whole rest may name one.
  if (names.size() < 2) return false;
  const size_t partial = mLibraries.size();
  if (!LoadMaterialLibraries(std::vector<std::string>{rest})) {
    mLibraries.resize(partial);
    return false;
  }
  // The whole name stands alone, without the words that happened to open.
  mLibraries.erase(mLibraries.begin() + std::ptrdiff_t(before), mLibraries.begin() + std::ptrdiff_t(partial));
  return true;
}

bool KFbxObjReader::LoadMaterialLibraries(const std::vector<std::string>& names) {
  const KString folder = KFbxGetDirectory(mPath.c_str());
  bool all = true;
  for (const std::string& name : names) {
    auto library = std::make_unique<Library>();
    // The OBJ's folder first, so the result does not depend on the working folder.
    const std::string beside = KFbxGetFullPath(folder.Text(), name.c_str()).Text();
    if (KFbxReadRegularFile(beside, library->text))
      library->path = beside;
    else if (KFbxReadRegularFile(name, library->text))
      library->path = name;
    else {
      all = false;
      continue;
    }
    // A UTF-8 byte order mark is no part of the first line.
    if (library->text.compare(0, 3, "\xEF\xBB\xBF") == 0) library->text.erase(0, 3);
    // A library with a line too long for the reader is none.
    ObjLineCursor lines(library->text);
    std::string_view line;
    while (lines.Next(line)) {}
    if (lines.TooLong()) {
      all = false;
      continue;
    }
    mLibraries.push_back(std::move(library));
  }
  return all;
}

bool KFbxObjReader::LoadMaterial(KFbxScene* scene, const std::string& name, KFbxSurfaceMaterial*& material,
                                 KFbxFileTexture*& texture) {
  material = nullptr;
  texture = nullptr;
  for (const auto& library : mLibraries) {
    ObjLineCursor lines(library->text);
    std::string_view line, keyword, rest;
    bool found = false;
    while (lines.Next(line)) {
      ObjLineCursor::Split(line, keyword, rest);
      if (keyword == "newmtl" && rest == name) {
        found = true;
        break;
      }
    }
    if (!found) continue;

    // "d" is the opacity; "Tr" the transparency, which counts only without
    // a "d".
    double ka[3], kd[3], ks[3], ns = 0, dissolve = 1, tr = 0;
    bool hasKa = false, hasKd = false, hasKs = false, hasNs = false, hasD = false, hasTr = false;
    long long illum = 2;
    std::string map;
    while (lines.Next(line)) {
      if (line.empty()) continue;
      ObjLineCursor::Split(line, keyword, rest);
      if (keyword == "newmtl") break;
      const char* p = rest.data();
      const char* end = p + rest.size();
      if (keyword == "Ka")
        hasKa = ObjScanDoubles(rest, ka, 3) == 3 || hasKa;
      else if (keyword == "Kd")
        hasKd = ObjScanDoubles(rest, kd, 3) == 3 || hasKd;
      else if (keyword == "Ks")
        hasKs = ObjScanDoubles(rest, ks, 3) == 3 || hasKs;
      else if (keyword == "illum")
        ObjScanInt(p, end, illum);
      else if (keyword == "Ns")
        hasNs = ObjScanDouble(p, end, ns) || hasNs;
      else if (keyword == "d")
        hasD = ObjScanDouble(p, end, dissolve) || hasD;
      else if (keyword == "Tr")
        hasTr = ObjScanDouble(p, end, tr) || hasTr;
      else if (keyword == "map_Kd")
        map = std::string(ObjTextureFileName(rest));
    }

    KFbxSurfaceLambert* lambert = nullptr;
    KFbxSurfacePhong* phong = nullptr;
    if (illum < 2)
      lambert = KFbxSurfaceLambert::Create(scene, name.c_str());
    else
      lambert = phong = KFbxSurfacePhong::Create(scene, name.c_str());
    if (!lambert) return false;
    if (hasKa) {
      ObjSetColor(lambert->AmbientColor, ka);
      ObjSetNumber(lambert->AmbientFactor, 1.0);
    }
    if (hasKd) {
      ObjSetColor(lambert->DiffuseColor, kd);
      ObjSetNumber(lambert->DiffuseFactor, 1.0);
    }
    if (phong && hasKs) {
      ObjSetColor(phong->SpecularColor, ks);
      ObjSetNumber(phong->SpecularFactor, 1.0);
    }
    if (phong && hasNs) ObjSetNumber(phong->ShininessExponent, ns);
    if (hasD || hasTr) {
      const double white[3] = {1, 1, 1};
      ObjSetColor(lambert->TransparentColor, white);
      ObjSetNumber(lambert->TransparencyFactor, hasD ? 1.0 - dissolve : tr);
    }
    material = lambert;
    if (!map.empty()) {
      texture = KFbxFileTexture::Create(scene, name.c_str());
      if (texture) {
        // Resolved against the library's folder; relative to the OBJ's folder,
        // where the translator writes its output.
        const KString libraryFolder = KFbxGetDirectory(KFbxGetAbsolutePath(library->path.c_str()).Text());
        const KString full = KFbxGetFullPath(libraryFolder.Text(), map.c_str());
        texture->SetFileName(full.Text());
        texture->SetRelativeFileName(
            KFbxGetRelativePath(KFbxGetAbsolutePath(mPath.c_str()).Text(), full.Text()).Text());
      }
    }
    return true;
  }
  return false;
}

std::string KFbxObjReader::BuildSurface(KFbxScene* scene, const Surface& surface,
                                        const KFbxObjPodArray<KFbxVector4>& vertices, const std::string& groupName,
                                        KFbxSurfaceMaterial* material, KFbxFileTexture* texture) {
  if (surface.type != 3) return "only B-spline surfaces are read";
  const int orderU = surface.degreeU + 1, orderV = surface.degreeV + 1;
  const long long countU = static_cast<long long>(surface.knotsU.size()) - orderU;
  const long long countV = static_cast<long long>(surface.knotsV.size()) - orderV;
  if (countU < orderU || countV < orderV) return "too few knots for the degrees";
  if (static_cast<long long>(surface.controls.size()) != countU * countV)
    return std::to_string(surface.controls.size()) + " control vertices where the knots need " +
           std::to_string(countU * countV);
  for (int direction = 0; direction < 2; ++direction) {
    const std::vector<double>& knots = direction ? surface.knotsV : surface.knotsU;
    for (size_t i = 1; i < knots.size(); ++i)
      if (!(knots[i] >= knots[i - 1])) return "knots that decrease";
  }
  KFbxNode* node = KFbxNode::Create(scene, mNames.Unique(groupName.c_str()).Text());
  KFbxNurb* nurb = node ? KFbxNurb::Create(scene, "") : nullptr;
  if (!nurb) {
    if (node) node->Delete(true, false);
    return "out of memory";
  }
  nurb->SetOrder(orderU, orderV);
  nurb->InitControlPoints(int(countU), KFbxNurb::eOpen, int(countV), KFbxNurb::eOpen);
  nurb->SetStep(3, 3);
  std::copy(surface.knotsU.begin(), surface.knotsU.end(), nurb->GetUKnotVector());
  std::copy(surface.knotsV.begin(), surface.knotsV.end(), nurb->GetVKnotVector());
  // Vertex k of the statement (u fastest) is control point v + u * countV;
  // a non-rational surface has weight 1 whatever its vertices' w.
  for (size_t k = 0; k < surface.controls.size(); ++k) {
    KFbxVector4 point = vertices[size_t(surface.controls[k])];
    if (!surface.rational) point[3] = 1.0;
    nurb->SetControlPointAt(point, int(k / size_t(countU) + (k % size_t(countU)) * size_t(countV)));
  }
  node->SetNodeAttribute(nurb);
  if (material) node->AddMaterial(material);
  if (texture) {
    const bool swap = true;
    texture->UVSwap.SetValue(&swap, eKFbxBool);
    nurb->AddTexture(texture);
  }
  scene->GetRootNode()->AddChild(node);
  return std::string();
}

bool KFbxObjReader::BuildNodes(KFbxScene* scene) {
  KFbxNode* parent = scene->GetRootNode();
  if (!parent) return false;
  if (mReferenceNode) {
    const KString title = KFbxGetFileName(mPath.c_str(), false);
    KString name = title;
    name += "_root";
    KFbxNode* reference = KFbxNode::Create(scene, name.Text());
    if (!reference) return false;
    parent->AddChild(reference);
    parent = reference;
  }
  for (Group& group : mGroups) {
    KFbxNode* node = KFbxNode::Create(scene, mNames.Unique(group.name.c_str()).Text());
    if (!node) return false;
    if (!BuildMesh(scene, group, node)) {
      node->Delete(true, false);
      return false;
    }
    if (mTextured) node->SetShadingMode(5);
    parent->AddChild(node);
  }
  return true;
}

bool KFbxObjReader::BuildMesh(KFbxScene* scene, Group& group, KFbxNode* node) {
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  if (!mesh) return false;
  node->SetNodeAttribute(mesh);

  int lowest = INT32_MAX, highest = -1;
  size_t faceCount = 0, cornerCount = 0;
  for (const auto& [number, faces] : group.bySmoothing) {
    for (const int32_t vertex : faces.vertices) {
      lowest = std::min(lowest, vertex);
      highest = std::max(highest, vertex);
    }
    faceCount += faces.Size();
    cornerCount += faces.vertices.size();
  }
  if (highest < 0) return true;
  if (cornerCount > size_t(INT32_MAX)) return false;
  const int corners = int(cornerCount);
  mesh->InitControlPoints(highest - lowest + 1);
  KFbxVector4* points = mesh->ControlPointData();
  if (!points || mesh->ControlPointCount() != highest - lowest + 1) return false;
  std::copy(mVertices.begin() + lowest, mVertices.begin() + highest + 1, points);
  if (!mesh->ReservePolygons(int(faceCount), corners)) return false;
  if (mesh->GetLayerCount() == 0 && mesh->CreateLayer() < 0) return false;
  KFbxLayer* layer = mesh->GetLayer(0);

  bool withMaterials = false;
  // Whether every face takes one pair slot, and which.
  bool oneSlot = true;
  uint32_t firstSlot = UINT32_MAX;
  for (const auto& [number, faces] : group.bySmoothing)
    for (const FaceList::SlotRun& run : faces.runs) {
      withMaterials = withMaterials || (mMaterialsEnabled && mSlots[run.slot].first);
      if (firstSlot == UINT32_MAX) firstSlot = run.slot;
      oneSlot = oneSlot && run.slot == firstSlot;
    }
  // A new element of layer 0 in the given modes (null: the build fails).
  auto element = [](auto* made, int mapping, int reference) {
    if (made) {
      made->SetMappingMode(mapping);
      made->SetReferenceMode(reference);
    }
    return made;
  };
  KFbxLayerElementMaterial* materials = nullptr;
  if (withMaterials) {
    materials = element(KFbxLayerElementMaterial::Create(mesh, ""), KFbxLayerElement::eByPolygon,
                        KFbxLayerElement::eIndexToDirect);
    if (!materials) return false;
    layer->SetMaterials(materials);
  }
  KFbxLayerElementUV* uvs = nullptr;
  if (!mTexCoords.empty()) {
    uvs = element(KFbxLayerElementUV::Create(mesh, ""), KFbxLayerElement::eByPolygonVertex,
                  KFbxLayerElement::eIndexToDirect);
    if (!uvs) return false;
    uvs->Clear();
    layer->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
  }
  KFbxLayerElementTexture* textures = nullptr;
  // One material and texture on every face are given to all the polygons at
  // once, so that the conversion of the layer textures (ReadDocument) does
  // not go through them one by one; the mesh is noted for the material
  // element that the conversion of a texture per polygon leaves.
  const bool allSameTexture = oneSlot && withMaterials;
  if (group.someTextured && mMaterialsEnabled) {
    textures = element(KFbxLayerElementTexture::Create(mesh, ""),
                       allSameTexture ? KFbxLayerElement::eAllSame : KFbxLayerElement::eByPolygon,
                       KFbxLayerElement::eIndexToDirect);
    if (!textures) return false;
    layer->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
  }
  KFbxLayerElementSmoothing* smoothing = nullptr;
  if (group.bySmoothing.size() > 1 || group.bySmoothing.begin()->first != 0) {
    smoothing =
        element(KFbxLayerElementSmoothing::Create(mesh, ""), KFbxLayerElement::eByPolygon, KFbxLayerElement::eDirect);
    if (!smoothing) return false;
    layer->SetSmoothing(smoothing);
  }
  KFbxLayerElementNormal* normals = nullptr;
  if (group.allNormals) {
    normals = element(KFbxLayerElementNormal::Create(mesh, ""), KFbxLayerElement::eByPolygonVertex,
                      KFbxLayerElement::eDirect);
    if (!normals) return false;
    layer->SetNormals(normals);
  }

  // The material and texture index of each (material, texture) slot the
  // faces use, the node's materials and the mesh's textures added in the
  // order faces first use them.
  std::map<KFbxSurfaceMaterial*, int> materialIndex;
  int highestMaterial = 0;
  std::vector<int32_t> slotMaterials(mSlots.size(), 0), slotTextures(mSlots.size(), -1);
  std::vector<bool> slotSeen(mSlots.size());
  for (const auto& [number, faces] : group.bySmoothing) {
    for (const FaceList::SlotRun& run : faces.runs) {
      const uint32_t slot = run.slot;
      if (slotSeen[slot]) continue;
      slotSeen[slot] = true;
      const auto [faceMaterial, faceTexture] = mSlots[slot];
      if (materials && faceMaterial) {
        auto [it, added] = materialIndex.try_emplace(faceMaterial, int(materialIndex.size()));
        if (added) node->AddMaterial(faceMaterial);
        slotMaterials[slot] = it->second;
        highestMaterial = std::max(highestMaterial, it->second);
      }
      // A face without texture has none (index -1): its material then
      // shows no texture after the conversion below.
      if (textures && faceTexture) slotTextures[slot] = std::max(0, mesh->AddTexture(faceTexture));
    }
    if (!mesh->AppendPolygons(faces.ends.data(), int(faces.Size()), faces.vertices.data(), lowest)) return false;
  }
  if (mesh->GetPolygonVertexCount() != corners) return false;
  // Per corner (in the order of the faces above): texture coordinates by
  // index (a corner without one has (0, 0)), normals; per face: smoothing.
  auto fill = [](KFbxLayerElementArray& array, int count, EKFbxType type, auto&& value) {
    if (!array.SetCount(count)) return false;
    void* buffer = array.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, type);
    if (!buffer && count > 0) return false;
    value(buffer);
    array.ReturnBuffer(buffer, type);
    return true;
  };
  auto eachCorner = [&](auto&& visit) {
    size_t at = 0;
    for (const auto& [number, faces] : group.bySmoothing)
      for (size_t k = 0; k < faces.vertices.size(); ++k)
        visit(at++, faces, k);
  };
  if (uvs) {
    // The texture coordinates the group uses, each once, in the order first
    // used; a corner without one names (0, 0), added after them.
    std::vector<int32_t> compact(mTexCoords.size(), -1);
    std::vector<int32_t> used;  // the coordinates in that order, -1 for (0, 0)
    int32_t none = -1;
    if (!fill(uvs->GetIndexArray(), corners, eKFbxInteger, [&](void* buffer) {
          auto* out = static_cast<int32_t*>(buffer);
          eachCorner([&](size_t at, const FaceList& faces, size_t k) {
            const int32_t uv = faces.TexCoordNumbers()[k];
            int32_t& slot = uv >= 0 ? compact[size_t(uv)] : none;
            if (slot < 0) {
              slot = int32_t(used.size());
              used.push_back(uv);
            }
            out[at] = slot;
          });
        }))
      return false;
    compact = std::vector<int32_t>();
    if (!fill(uvs->GetDirectArray(), int(used.size()), eKFbxVector2, [&](void* buffer) {
          auto* out = static_cast<KFbxVector2*>(buffer);
          for (size_t i = 0; i < used.size(); ++i)
            out[i] = used[i] >= 0 ? mTexCoords[size_t(used[i])] : KFbxVector2(0, 0);
        }))
      return false;
  }
  if (normals && !fill(normals->GetDirectArray(), corners, eKFbxVector4, [&](void* buffer) {
        auto* out = static_cast<KFbxVector4*>(buffer);
        eachCorner(
            [&](size_t at, const FaceList& faces, size_t k) { out[at] = mNormals[size_t(faces.NormalNumbers()[k])]; });
      }))
    return false;
  if (smoothing && !fill(smoothing->GetDirectArray(), int(faceCount), eKFbxInteger, [&](void* buffer) {
        auto* out = static_cast<int32_t*>(buffer);
        for (const auto& [number, faces] : group.bySmoothing)
          out = std::fill_n(out, faces.Size(), int32_t(number));
      }))
    return false;
  // Per face: the index of its slot in a table of slots.
  auto fillBySlot = [&](KFbxLayerElementArray& array, const std::vector<int32_t>& bySlot) {
    return fill(array, int(faceCount), eKFbxInteger, [&](void* buffer) {
      auto* out = static_cast<int32_t*>(buffer);
      for (const auto& [number, faces] : group.bySmoothing) {
        uint32_t begin = 0;
        for (const FaceList::SlotRun& run : faces.runs) {
          out = std::fill_n(out, run.end - begin, bySlot[run.slot]);
          begin = run.end;
        }
      }
    });
  };
  const int32_t zero = 0;
  if (materials && highestMaterial == 0) {
    // One material: all polygons share it.
    materials->SetMappingMode(KFbxLayerElement::eAllSame);
    materials->GetIndexArray().SetCount(1);
    materials->GetIndexArray().SetAt(0, &zero, eKFbxInteger);
  } else if (materials && !fillBySlot(materials->GetIndexArray(), slotMaterials)) {
    return false;
  }
  if (textures && allSameTexture) {
    KFbxLayerElementArray& indices = textures->GetIndexArray();
    if (!indices.SetCount(1) || !indices.SetAt(0, &slotTextures[firstSlot], eKFbxInteger)) return false;
    mAllSameTextured.emplace_back(mesh, int(faceCount));
  } else if (textures && !fillBySlot(textures->GetIndexArray(), slotTextures)) {
    return false;
  }
  return true;
}

namespace {

KFbxReader* KFbxCreateObjReader(KFbxKitManager* manager, KFbxImporter*, int, int index) {
  return KFbxNew<KFbxObjReader>(manager, index);
}

}  // namespace

void KFbxObjReaderInitialize() { KFbxSetBuiltInReaderCreate(eKFbxBuiltInObjReader, &KFbxCreateObjReader); }
