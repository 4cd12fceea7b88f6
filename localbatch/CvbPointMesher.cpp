/*
 * Turns points with known viewers into oriented points, writes them as PLY, reads a triangle mesh
 * back from PLY and cuts away the parts that points or cameras do not support. The normals, the
 * trimming and the spacing share one pattern: QueryOnThreads gives each thread its own search
 * tree, bodies write only to the slot of their own index, and the calling thread then gathers the
 * slots in index order. Triangles refer to vertices by index, and the reader checks those indices
 * once, so the later steps use them unchecked. Both ways of dropping triangles end in
 * CvbSetTriangles, which renumbers the vertices to match.
 */
#include "localbatch/CvbPointMesher.h"

#include "localbatch/CvbError.h"
#include "localbatch/CvbParallel.h"
#include "localbatch/CvbSymmetricEigen.h"
#include "geometry/CdnKdTree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>

namespace zp {
inline namespace localbatch {

namespace {

using Vec = CdnVect3<double>;

// Unit eigenvector of the smallest eigenvalue of a symmetric 3x3 matrix.
Vec SmallestEigenvector(double a[3][3]) {
  double values[3];
  Vec vectors[3];
  CvbSymmetricEigen3(a, values, vectors);
  // Relies on the solver listing eigenvalues in ascending order, with vectors[i] belonging to
  // values[i].
  return vectors[0];
}

// Owns a search tree over a copy of the points, so the indices it returns are positions in the
// vector passed in. Nearest is not const because a search changes the tree; an instance must
// therefore stay with one thread.
struct PointTree {
  explicit PointTree(const std::vector<Vec>& points) {
    tree.points = points;
    std::vector<std::uint32_t> indices(points.size());
    std::iota(indices.begin(), indices.end(), 0u);
    int depth = 0;
    // Picks the smallest depth at which 8 * 2^depth reaches the point count, about eight points or
    // fewer to a leaf if the splits are even. For 1000 points, 8 << 6 is 512 and too small, 8 << 7
    // is 1024, so the depth is 7.
    while ((std::size_t{8} << depth) < points.size())
      ++depth;
    tree.Rebuild(indices, depth, 3);
  }
  // Squared distances ascending, indices beside them (-1 past the points).
  void Nearest(const Vec& q, int k, std::vector<double>& distances, std::vector<int>& indices) {
    // The two calls belong together and in this order: the second carries on the search that the
    // first left in the tree, so it needs the same point, k and output vectors.
    tree.FindNearest(q, k, distances, indices);
    tree.ContinueSearch(q, k, distances, indices);
  }
  CdnKdTree tree;
};

// Runs body(tree, i, distances, indices) for every i below count, in runs of
// consecutive indices, on new threads, one per processor (one for a count of
// one run). Each thread searches a tree of its own over the points, as a
// search keeps its state in the tree, built as that thread's first: a tree's
// split axes continue those of its thread's earlier builds, so every tree is
// the same only so. Each i is done once, so that a body writing only its own
// i gives the same result on any number of threads.
template <typename Body> void QueryOnThreads(const std::vector<Vec>& points, std::size_t count, const Body& body) {
  // A run of 2048 keeps the handing out of indices cheap and limits the threads for small inputs:
  // 5000 indices make three runs, so at most three threads and three trees are created.
  CvbRunWorkers(count, 2048, 0, true, [&](const auto& take) {
    PointTree tree(points);
    // Kept outside the loops so that the queries of one thread reuse the same two buffers.
    std::vector<double> distances;
    std::vector<int> indices;
    for (std::size_t begin, end; take(begin, end);)
      for (std::size_t i = begin; i < end; ++i)
        body(tree, i, distances, indices);
  });
}

// PLY scalar types by name: size in bytes, 0 for an unknown name.
int ScalarSize(const std::string& type) {
  // The header reader refuses types of size 0, so the sizes that reach the data are 1, 2, 4 or 8
  // bytes. A type added here needs its own case in ReadScalar too, or it would be read as a
  // double.
  if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
  if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
  if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" || type == "float32")
    return 4;
  if (type == "double" || type == "float64") return 8;
  return 0;
}

// The type must have passed ScalarSize, and p must point to that many bytes. The sign matters for
// single bytes: 0xFF is -1 as char and 255 as uchar. A double holds each of the integer types
// handled here exactly.
double ReadScalar(const char* p, const std::string& type) {
  if (type == "char" || type == "int8") return static_cast<std::int8_t>(*p);
  if (type == "uchar" || type == "uint8") return static_cast<std::uint8_t>(*p);
  // The file is little-endian, as is this machine.
  auto as = [p](auto value) {
    // Copied rather than read through a cast pointer, because p is a plain byte buffer with no
    // promise of alignment for the type.
    std::memcpy(&value, p, sizeof(value));
    return static_cast<double>(value);
  };
  if (type == "short" || type == "int16") return as(std::int16_t{});
  if (type == "ushort" || type == "uint16") return as(std::uint16_t{});
  if (type == "int" || type == "int32") return as(std::int32_t{});
  if (type == "uint" || type == "uint32") return as(std::uint32_t{});
  if (type == "float" || type == "float32") return as(float{});
  return as(double{});
}

// For a list, type is that of the entries and countType that of the length before them; an empty
// countType is what marks a plain scalar.
struct PlyProperty {
  std::string name, type, countType;  // countType set for a list
};

// The properties stay in header order, which is also the order of their values within each item of
// the data.
struct PlyElement {
  std::string name;
  std::int64_t count = 0;
  std::vector<PlyProperty> properties;
};

}  // namespace

// Returns nothing when there are fewer than three positions or when viewers does not match them in
// length. Points left out close up the result, so an output index is not an input index. The point
// itself is among its own nearest points, so it takes one of the `neighbours` places.
std::vector<CvbOrientedPoint> CvbOrientNormals(const std::vector<Vec>& positions,
                                               const std::vector<std::vector<Vec>>& viewers, int neighbours) {
  std::vector<CvbOrientedPoint> out;
  if (positions.size() < 3 || viewers.size() != positions.size()) return out;
  const int k = std::min<int>(neighbours, static_cast<int>(positions.size()));
  std::vector<CvbOrientedPoint> oriented(positions.size());
  // One char per point and not vector<bool>: that packs several flags into shared storage, and
  // threads setting neighbouring flags would then race.
  std::vector<char> found(positions.size(), 0);
  QueryOnThreads(positions, positions.size(),
                 [&](PointTree& tree, std::size_t i, std::vector<double>& distances, std::vector<int>& indices) {
                   if (viewers[i].empty()) return;
                   tree.Nearest(positions[i], k, distances, indices);
                   Vec mean(0, 0, 0);
                   int n = 0;
                   for (int j : indices)
                     if (j >= 0) mean += positions[j], ++n;
                   if (n < 3) return;
                   mean = mean / n;
                   // Sums of products of the offsets from the mean, not divided by n, since
                   // scaling the matrix leaves its eigenvectors as they are. The direction of
                   // least spread is the plane's normal: for points all at z = 0 the third row and
                   // column are zero and the normal comes out along z.
                   double c[3][3] = {};
                   for (int j : indices) {
                     if (j < 0) continue;
                     const Vec d = positions[j] - mean;
                     for (int r = 0; r < 3; ++r)
                       for (int s = 0; s < 3; ++s)
                         c[r][s] += d[r] * d[s];
                   }
                   Vec normal = SmallestEigenvector(c);
                   // Adds unit directions, so a distant camera weighs as much as a near one. A
                   // camera exactly at the point has no direction and is skipped, which also
                   // avoids dividing by zero.
                   Vec toViewers(0, 0, 0);
                   for (const Vec& centre : viewers[i]) {
                     const Vec d = centre - positions[i];
                     const double length = d.Length();
                     if (length > 0) toViewers += d / length;
                   }
                   // An eigenvector's sign is arbitrary, so neighbouring points could otherwise
                   // get opposite normals; the cameras decide the side.
                   if (normal.Dot(toViewers) < 0) normal = -normal;
                   const double length = normal.Length();
                   // Written as a negation so that a NaN length is refused along with zero.
                   if (!(length > 0)) return;
                   oriented[i] = {positions[i], normal / length};
                   found[i] = 1;
                 });
  out.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (found[i]) out.push_back(oriented[i]);
  return out;
}

// Each point takes 27 bytes, six floats and three colour bytes, with no padding between them. The
// properties in the header must keep the order and types of the two writes below.
bool CvbWriteOrientedPly(const std::string& path, const std::vector<CvbOrientedPoint>& points, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return CvbFail(error, "cannot write " + path);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << points.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\nproperty "
         "float nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  for (const CvbOrientedPoint& point : points) {
    const float values[6] = {static_cast<float>(point.position.x), static_cast<float>(point.position.y),
                             static_cast<float>(point.position.z), static_cast<float>(point.normal.x),
                             static_cast<float>(point.normal.y),   static_cast<float>(point.normal.z)};
    out.write(reinterpret_cast<const char*>(values), sizeof(values));
    // The mesher refuses points without a colour.
    const char grey[3] = {char(128), char(128), char(128)};
    out.write(grey, sizeof(grey));
  }
  // Pushes buffered data out before the state is tested, so that a failed write at the very end is
  // reported too.
  out.flush();
  return out ? true : CvbFail(error, "cannot write " + path);
}

// Clears the mesh first and fills it while reading, so after a false return it may hold part of
// the file and should not be used. Element order in the file is free, and elements other than
// vertex and face are read and discarded.
bool CvbReadMeshPly(const std::string& path, CvbTriangleMesh& mesh, std::string* error) {
  mesh = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return CvbFail(error, "cannot read " + path);
  in.seekg(0, std::ios::end);
  const std::int64_t fileSize = in.tellg();
  in.seekg(0);
  std::string line;
  if (!std::getline(in, line) || line.rfind("ply", 0) != 0) return CvbFail(error, path + " is not a PLY file");
  bool binary = false;
  std::vector<PlyElement> elements;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    std::string word;
    fields >> word;
    // Stopping here leaves the stream at the first item of data. Header words not handled below,
    // such as comment, are passed over.
    if (word == "end_header") break;
    if (word == "format") {
      std::string format;
      fields >> format;
      if (format == "binary_little_endian")
        binary = true;
      else if (format != "ascii")
        return CvbFail(error, path + ": unsupported PLY format " + format);
    } else if (word == "element") {
      PlyElement element;
      fields >> element.name >> element.count;
      if (!fields || element.count < 0) return CvbFail(error, path + ": bad element line");
      elements.push_back(element);
    } else if (word == "property") {
      if (elements.empty()) return CvbFail(error, path + ": property before any element");
      PlyProperty property;
      fields >> property.type;
      // For "property list uchar int vertex_indices", type first reads "list" and is then
      // overwritten: countType becomes uchar, type int and name vertex_indices.
      if (property.type == "list") fields >> property.countType >> property.type;
      fields >> property.name;
      if (!fields || ScalarSize(property.type) == 0 ||
          (!property.countType.empty() && ScalarSize(property.countType) == 0))
        return CvbFail(error, path + ": bad property line");
      elements.back().properties.push_back(property);
    }
  }
  // The loop also ends when getline runs out of lines, which leaves the stream failed; that tells
  // a missing end_header from a found one.
  if (!in) return CvbFail(error, path + ": no end of header");
  // Every element takes at least one byte per item (two in ASCII): counts
  // beyond the file's size are refused before anything is allocated.
  const std::int64_t left = fileSize - static_cast<std::int64_t>(in.tellg());
  for (const PlyElement& element : elements)
    if (element.count > left) return CvbFail(error, path + ": element count beyond the file's size");

  for (const PlyElement& element : elements) {
    const bool vertices = element.name == "vertex", faces = element.name == "face";
    // Finds the coordinates and the corner list by name, so extra properties and any order of
    // columns are accepted.
    int xyz[3] = {-1, -1, -1};
    int faceList = -1;
    for (std::size_t i = 0; i < element.properties.size(); ++i) {
      const PlyProperty& p = element.properties[i];
      if (vertices && p.countType.empty() && p.name.size() == 1 && p.name[0] >= 'x' && p.name[0] <= 'z')
        xyz[p.name[0] - 'x'] = static_cast<int>(i);
      if (faces && !p.countType.empty() && (p.name == "vertex_indices" || p.name == "vertex_index"))
        faceList = static_cast<int>(i);
    }
    if (vertices && (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0)) return CvbFail(error, path + ": vertices without x y z");
    if (vertices) mesh.vertices.reserve(static_cast<std::size_t>(element.count));
    std::vector<double> values(element.properties.size());
    std::vector<std::int32_t> polygon;
    for (std::int64_t item = 0; item < element.count; ++item) {
      polygon.clear();
      // Values nobody needs are read as well, since each one must be consumed for the next to
      // start at the right place.
      for (std::size_t i = 0; i < element.properties.size(); ++i) {
        const PlyProperty& p = element.properties[i];
        auto scalar = [&](const std::string& type, double& value) {
          if (!binary) return static_cast<bool>(in >> value);
          // Eight bytes hold the largest type the header check lets through.
          char bytes[8];
          if (!in.read(bytes, ScalarSize(type))) return false;
          value = ReadScalar(bytes, type);
          return true;
        };
        if (p.countType.empty()) {
          if (!scalar(p.type, values[i])) return CvbFail(error, path + ": file ends early");
          continue;
        }
        double count = 0;
        // The length comes from the file, so it is bounded before the loop relies on it; a
        // negative one or one above 1024 ends the read.
        if (!scalar(p.countType, count) || count < 0 || count > 1024) return CvbFail(error, path + ": bad list");
        for (int c = 0; c < static_cast<int>(count); ++c) {
          double value = 0;
          if (!scalar(p.type, value)) return CvbFail(error, path + ": file ends early");
          if (static_cast<int>(i) == faceList) polygon.push_back(static_cast<std::int32_t>(value));
        }
      }
      if (vertices) mesh.vertices.push_back({values[xyz[0]], values[xyz[1]], values[xyz[2]]});
      // Fans the polygon around its first corner: 5 6 7 8 gives (5, 6, 7) and (5, 7, 8). With
      // fewer than three corners the loop adds nothing, which also covers elements that are not
      // faces.
      for (std::size_t c = 2; c < polygon.size(); ++c)
        mesh.triangles.push_back({polygon[0], polygon[c - 1], polygon[c]});
    }
  }
  // Checked only after all elements are read, because faces may come before the vertices they
  // name. The functions below index the vertices without looking again.
  const auto n = static_cast<std::int64_t>(mesh.vertices.size());
  for (const auto& triangle : mesh.triangles)
    for (std::int32_t index : triangle)
      if (index < 0 || index >= n) return CvbFail(error, path + ": a face names a vertex that does not exist");
  return true;
}

// The indices in kept refer to the mesh's present vertices and must be in range. Kept triangles
// (7, 2, 9) and (2, 7, 4) number the vertices 7, 2, 9, 4 as 0 to 3 and become (0, 1, 2) and (1, 0,
// 3). An empty kept empties the mesh.
void CvbSetTriangles(CvbTriangleMesh& mesh, std::vector<std::array<std::int32_t, 3>> kept) {
  std::vector<std::int32_t> remap(mesh.vertices.size(), -1);
  std::vector<Vec> vertices;
  for (auto& triangle : kept)
    for (std::int32_t& index : triangle) {
      if (remap[index] < 0) {
        remap[index] = static_cast<std::int32_t>(vertices.size());
        vertices.push_back(mesh.vertices[index]);
      }
      index = remap[index];
    }
  // Replaced only now, as the loop above still copies from the old vertices.
  mesh.vertices = std::move(vertices);
  mesh.triangles = std::move(kept);
}

namespace {

// Keeps the triangles marked.
void KeepTriangles(CvbTriangleMesh& mesh, const std::vector<bool>& keep) {
  // keep needs one entry per triangle; the order of those that stay is unchanged.
  std::vector<std::array<std::int32_t, 3>> kept;
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
    if (keep[t]) kept.push_back(mesh.triangles[t]);
  CvbSetTriangles(mesh, std::move(kept));
}

// Cameras whose photo shows the point (in front, inside the frame).
int ViewCount(const Vec& p, const std::vector<CdnCamParam>& cameras) {
  // Counts by frame alone: lens distortion and hiding by the mesh are not considered, so this is
  // an upper view of visibility good for comparing places, not for texturing.
  int count = 0;
  for (const CdnCamParam& c : cameras) {
    if (!c.valid || !(c.width > 0) || !(c.height > 0)) continue;
    const Vec d = p - c.position;
    // The camera-to-world rotation's transpose takes d into the camera.
    const double x = c.rotation(0, 0) * d.x + c.rotation(1, 0) * d.y + c.rotation(2, 0) * d.z;
    const double y = c.rotation(0, 1) * d.x + c.rotation(1, 1) * d.y + c.rotation(2, 1) * d.z;
    const double z = c.rotation(0, 2) * d.x + c.rotation(1, 2) * d.y + c.rotation(2, 2) * d.z;
    // Must come before the division by z below; it refuses points behind the camera, in its own
    // plane, or with a NaN depth.
    if (!(z > 0)) continue;
    // With focal 1000, principalX 500, x = 1 and z = 4, u is 1000 / 4 + 500 = 750. Points exactly
    // on the photo's border count as seen.
    const double u = c.focal * x / z + c.principalX, v = c.focal * c.aspect * y / z + c.principalY;
    if (u >= 0 && v >= 0 && u <= c.width && v <= c.height) ++count;
  }
  return count;
}

// Follows parents to the vertex that is its own parent, which stands for the whole piece. Each
// step also links i to its grandparent, so later lookups are shorter: with 5 -> 3 -> 1 -> 0, a
// call for 5 makes 1 its parent and returns 0.
std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t i) {
  while (parent[i] != i)
    i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

// Joins vertices into pieces, takes the piece with most triangles as the main one and compares the
// others with its box and view count. When nothing is removed the mesh is left untouched, unused
// vertices included.
std::size_t CvbDropStrayPieces(CvbTriangleMesh& mesh, const std::vector<CdnCamParam>& cameras) {
  if (mesh.triangles.empty()) return 0;
  std::vector<std::int32_t> parent(mesh.vertices.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (const auto& t : mesh.triangles)
    for (int k = 1; k < 3; ++k) {
      const std::int32_t a = Root(parent, t[0]), b = Root(parent, t[k]);
      // The smaller root wins, so parents never have a higher index than their children, no cycle
      // can form, and a piece's root is its lowest vertex index.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  // Pieces by their root vertex: triangle count, vertex sum.
  struct Piece {
    // A vertex is added once for every triangle that uses it, so the centre is an average over
    // corners, not over distinct vertices.
    std::size_t triangles = 0;
    Vec sum{0, 0, 0};
    std::size_t corners = 0;
  };
  // Ordered by root, so that of several pieces with the same largest triangle count the one with
  // the lowest root becomes the main one.
  std::map<std::int32_t, Piece> pieces;
  std::vector<std::int32_t> pieceOf(mesh.triangles.size());
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const std::int32_t root = Root(parent, mesh.triangles[t][0]);
    pieceOf[t] = root;
    Piece& piece = pieces[root];
    ++piece.triangles;
    for (std::int32_t v : mesh.triangles[t])
      piece.sum += mesh.vertices[v], ++piece.corners;
  }
  if (pieces.size() < 2) return 0;
  std::int32_t main = pieces.begin()->first;
  for (const auto& [root, piece] : pieces)
    if (piece.triangles > pieces[main].triangles) main = root;
  // The main piece: its bounding box and how many cameras see its vertices
  // (the median of an even sample).
  Vec low = mesh.vertices[main], high = low;
  std::vector<std::int32_t> mainVertices;
  // Vertices no triangle uses are roots of their own and do not match main, so they cannot stretch
  // the box.
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (Root(parent, static_cast<std::int32_t>(v)) == main) {
      mainVertices.push_back(static_cast<std::int32_t>(v));
      for (int i = 0; i < 3; ++i)
        low[i] = std::min(low[i], mesh.vertices[v][i]), high[i] = std::max(high[i], mesh.vertices[v][i]);
    }
  // Fewer than 1000 vertices are all sampled; 1750 give a step of 3 and 584 samples. The main
  // piece has at least its root vertex, so counts is never empty.
  const std::size_t step = std::max<std::size_t>(1, mainVertices.size() / 500);
  std::vector<int> counts;
  for (std::size_t i = 0; i < mainVertices.size(); i += step)
    counts.push_back(ViewCount(mesh.vertices[mainVertices[i]], cameras));
  std::nth_element(counts.begin(), counts.begin() + counts.size() / 2, counts.end());
  const int common = counts[counts.size() / 2];
  const double margin = 0.1 * (high - low).Length();
  std::map<std::int32_t, bool> drop;
  for (const auto& [root, piece] : pieces) {
    if (root == main) continue;
    const Vec centre = piece.sum / static_cast<double>(piece.corners);
    Vec outside(0, 0, 0);
    for (int i = 0; i < 3; ++i)
      outside[i] = std::max({low[i] - centre[i], 0.0, centre[i] - high[i]});
    // Both tests must hold. If common is 7, a centre seen by 3 cameras can go (6 < 7) and one seen
    // by 4 stays. If common is 0, as with no usable camera, no piece is dropped.
    drop[root] = outside.Length() > margin && 2 * ViewCount(centre, cameras) < common;
  }
  std::vector<bool> keep(mesh.triangles.size());
  std::size_t removed = 0;
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    // The main piece is tested first because it has no entry in drop.
    keep[t] = pieceOf[t] == main || !drop[pieceOf[t]];
    if (!keep[t]) ++removed;
  }
  if (removed) KeepTriangles(mesh, keep);
  return removed;
}

// A surface crosses about 4^depth cells of a grid with 2^depth cells per side, hence the logarithm
// to base 4. For 100000 points it is about 8.3, rounded to 8, plus 1 gives 9; 1000 points give 6.
// Zero points count as one and end at the lower limit.
int CvbPoissonDepth(std::size_t points) {
  const double level = std::log(std::max<double>(1.0, static_cast<double>(points))) / std::log(4.0);
  return std::clamp(static_cast<int>(std::lround(level)) + 1, 6, 10);
}

// box is six numbers, the low x, y, z and then the high x, y, z, with centres on its border kept.
// Without support points no triangle is kept and the mesh ends up empty.
void CvbTrimMesh(CvbTriangleMesh& mesh, const std::vector<Vec>& support, double distance, const double* box) {
  std::vector<char> keep(mesh.triangles.size(), 0);
  if (!support.empty())
    QueryOnThreads(support, mesh.triangles.size(),
                   [&](PointTree& tree, std::size_t t, std::vector<double>& distances, std::vector<int>& indices) {
                     const auto& triangle = mesh.triangles[t];
                     const Vec centre =
                         (mesh.vertices[triangle[0]] + mesh.vertices[triangle[1]] + mesh.vertices[triangle[2]]) / 3.0;
                     if (box && (centre.x < box[0] || centre.y < box[1] || centre.z < box[2] || centre.x > box[3] ||
                                 centre.y > box[4] || centre.z > box[5]))
                       return;
                     tree.Nearest(centre, 1, distances, indices);
                     // The tree gives squared distances, so the limit is squared instead of taking
                     // a root per triangle. The index is tested first, as -1 means no point was
                     // found.
                     keep[t] = indices[0] >= 0 && distances[0] <= distance * distance;
                   });
  std::vector<std::array<std::int32_t, 3>> kept;
  kept.reserve(mesh.triangles.size());
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
    if (keep[t]) kept.push_back(mesh.triangles[t]);
  CvbSetTriangles(mesh, std::move(kept));
}

double CvbMedianSpacing(const std::vector<Vec>& points) {
  if (points.size() < 2) return 0;
  // The distance to each point's nearest other point, -1 where there is none.
  std::vector<double> spacing(points.size(), -1);
  QueryOnThreads(points, points.size(),
                 [&](PointTree& tree, std::size_t i, std::vector<double>& distances, std::vector<int>& indices) {
                   // Asks for two because the point finds itself at distance 0. A duplicate of the
                   // point counts as another point, so its spacing is 0.
                   tree.Nearest(points[i], 2, distances, indices);
                   if (indices[1] >= 0) spacing[i] = std::sqrt(distances[1]);
                 });
  std::vector<double> nearest;
  nearest.reserve(points.size());
  for (double d : spacing)
    if (d >= 0) nearest.push_back(d);
  if (nearest.empty()) return 0;
  // Only the middle element has to be in place, so a full sort is not needed. For an even count
  // this is the upper of the two middle values: 1, 2, 4, 8 gives 4.
  std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
  return nearest[nearest.size() / 2];
}

}  // namespace localbatch
}  // namespace zp
