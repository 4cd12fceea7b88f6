#include "converters/CObjMesh.h"

#include "converters/ObjScan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace converters {

using namespace objscan;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Whole lines of any length, with their numbers, read through getline().
class LineReader {
public:
  explicit LineReader(std::FILE* file) : m_file(file) {}
  ~LineReader() { std::free(m_buffer); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// False at the end of the file or on a read error (then Error() != 0).
  bool Next(std::string_view& line) {
    errno = 0;
    const ssize_t n = ::getline(&m_buffer, &m_capacity, m_file);
    if (n < 0) {
      if (std::ferror(m_file)) m_error = errno ? errno : EIO;
      return false;
    }
    ++m_number;
    line = std::string_view(m_buffer, static_cast<size_t>(n));
    return true;
  }
  void Rewind() {
    std::rewind(m_file);
    m_number = 0;
  }
  size_t Number() const { return m_number; }
  int Error() const { return m_error; }

private:
  std::FILE* m_file;
  char* m_buffer = nullptr;
  size_t m_capacity = 0;
  size_t m_number = 0;
  int m_error = 0;
};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsPositionLine(std::string_view s) { return s.size() >= 2 && s[0] == 'v' && (s[1] == ' ' || s[1] == '\t'); }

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

struct Corner {
  int64_t v = 0, vt = 0, vn = 0;
  std::string_view vText, vtText, vnText;  // the indices as written
  bool hasVt = false, hasVn = false;
};

/// One corner of a face: "v", "v/vt", "v//vn" or "v/vt/vn", starting at the
/// cursor (white space before it skipped); false when none is there.
bool ScanCorner(Cursor& c, Corner& x) {
  x = Corner();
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
/// than three, or when a corner has another form.
bool ScanFace(std::string_view rest, std::vector<Corner>& corners) {
  corners.clear();
  Cursor c(rest);
  Corner x;
  for (;;) {
    SkipSpace(c);
    if (c.p == c.end || !ScanCorner(c, x)) break;
    if (!corners.empty() && (x.hasVt != corners[0].hasVt || x.hasVn != corners[0].hasVn)) return false;
    corners.push_back(x);
  }
  return corners.size() >= 3;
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

/// An OBJ index (1 = first, -1 = the last one defined so far) as an index
/// from 0 into an array of `total` elements. Outside it, false with the
/// reason in `why`: "a face refers to <what> N of M" (N counted from 1, as
/// the file counts).
bool ResolveIndex(int64_t index, std::string_view text, size_t definedSoFar, size_t total, const char* what,
                  uint32_t& out, std::string& why) {
  const int64_t i = index > 0 ? index - 1 : index < 0 ? static_cast<int64_t>(definedSoFar) + index : -1;
  if (i >= 0 && static_cast<uint64_t>(i) < total) {
    out = static_cast<uint32_t>(i);
    return true;
  }
  why = "a face refers to " + std::string(what) + " ";
  if (index > 0)
    why += std::string(text) + " of " + std::to_string(total);
  else if (index == 0)
    why += "0 of " + std::to_string(total) + " (indices count from 1)";
  else
    why += std::string(text) + " counted back from the " + std::to_string(definedSoFar) + " read before the face, of " +
           std::to_string(total);
  return false;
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
}

std::vector<CMtlMaterial> CObjMesh::ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                                        std::string* failure) {
  std::vector<CMtlMaterial> materials;
  if (failure) failure->clear();
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) {
    if (failure) *failure = std::strerror(errno);
    return materials;
  }
  LineReader lines(file.get());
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
  return materials;
}

bool CObjMesh::Read(const std::string& path, std::FILE* messages, std::string& error) {
  Clear();
  error.clear();
  folder = FolderOfPath(path);
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) {
    error = "cannot open OBJ file '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (messages) {
    std::fprintf(messages, "Loading %s\n", path.c_str());
    std::fprintf(messages, "Plz wait \n");
    std::fprintf(messages, "Loading objects from file: %s\n", path.c_str());
  }
  LineReader lines(file.get());
  auto malformed = [&](const char* what) {
    error = path + ":" + std::to_string(lines.Number()) + ": " + what;
    Clear();
    return false;
  };
  auto readFailed = [&]() {
    error = "cannot read OBJ file '" + path + "': " + std::strerror(lines.Error());
    Clear();
    return false;
  };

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
        else if (StartsWith(s, "vn"))
          ++nNormals;
        else if (StartsWith(s, "vt"))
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
    group.material = -1;
    if (!group.named) continue;
    for (size_t m = 0; m < materials.size(); ++m)
      if (materials[m].name == group.name) {
        group.material = static_cast<int>(m);
        break;
      }
    if (group.material < 0 && !materials.empty()) group.material = 0;
  }
  size_t triangles = 0;
  for (size_t n : faceCounts)
    triangles += n;
  if (messages) std::fprintf(messages, "nTriangles: %zu\n", triangles);

  // Second pass: the arrays and the triangles.
  lines.Rewind();
  current = SIZE_MAX;
  std::vector<Corner> corners;
  std::vector<uint32_t> positionIndices, texcoordIndices;
  // A last line without its end that does not have its form was cut short:
  // left out with a warning (the rest of the file is whole).
  auto cutShort = [&](std::string_view line) {
    if (line.empty() || line.back() == '\n') return false;
    std::string text(line.substr(0, 60));
    for (char& c : text)
      if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    cutLastLine = text;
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
              break;
            }
            return malformed("a \"v\" line needs three numbers");
          }
          positions.push_back({xyz[0], xyz[1], xyz[2]});
        } else if (StartsWith(s, "vn")) {
          if (!ScanFloats(s.substr(2), xyz, 3)) {
            if (cutShort(s)) {
              --nNormals;
              break;
            }
            return malformed("a \"vn\" line needs three numbers");
          }
          normals.push_back({xyz[0], xyz[1], xyz[2]});
        } else if (StartsWith(s, "vt")) {
          if (!ScanFloats(s.substr(2), xyz, 2)) {
            if (cutShort(s)) {
              --nTexcoords;
              break;
            }
            return malformed("a \"vt\" line needs two numbers");
          }
          texcoords.push_back({xyz[0], xyz[1]});
        }
        break;
      }
      case 'f': {
        if (!ScanFace(s.substr(1), corners)) {
          if (cutShort(s)) break;
          return malformed("a face needs at least three corners of the form v, v//vn, v/vt or v/vt/vn");
        }
        if (current == SIZE_MAX) current = unnamedGroup;
        CObjGroup* group = current == SIZE_MAX ? nullptr : &groups[current];
        if (!group || group->triangles.size() + corners.size() - 2 > faceCounts[current])
          return malformed("the file changed while it was read");
        positionIndices.resize(corners.size());
        texcoordIndices.resize(corners.size());
        for (size_t k = 0; k < corners.size(); ++k) {
          uint32_t unused;
          std::string why;
          if (!ResolveIndex(corners[k].v, corners[k].vText, positions.size(), nPositions, "point", positionIndices[k],
                            why))
            return malformed(why.c_str());
          // Without its own, a corner's texture coordinate is the one at its
          // position's index, as the client's mesh export writes them.
          texcoordIndices[k] = positionIndices[k];
          if (corners[k].hasVt && !ResolveIndex(corners[k].vt, corners[k].vtText, texcoords.size(), nTexcoords,
                                                "texture coordinate", texcoordIndices[k], why))
            return malformed(why.c_str());
          if (corners[k].hasVn &&
              !ResolveIndex(corners[k].vn, corners[k].vnText, normals.size(), nNormals, "normal", unused, why))
            return malformed(why.c_str());
        }
        // A polygon is cut into a fan of triangles around its first corner.
        for (size_t k = 1; k + 1 < corners.size(); ++k) {
          group->triangles.push_back({positionIndices[0], positionIndices[k], positionIndices[k + 1]});
          group->texcoordIndices.push_back({texcoordIndices[0], texcoordIndices[k], texcoordIndices[k + 1]});
        }
        break;
      }
      default: break;
    }
  }
  if (lines.Error()) return readFailed();
  // Faces may refer forward, to the counts of the first pass.
  if (positions.size() != nPositions || normals.size() != nNormals || texcoords.size() != nTexcoords)
    return malformed("the file changed while it was read");
  return true;
}

}  // namespace converters
