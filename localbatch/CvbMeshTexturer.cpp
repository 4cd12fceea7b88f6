/*
 * Picks for every triangle of a mesh the photo that views it most squarely and gives its corners'
 * positions in that photo as texture coordinates. Each usable camera first projects all vertices
 * and draws the mesh into a small depth map, which later tells whether a triangle is hidden behind
 * another. Two passes over the triangles follow: the first fills normals and centres and votes on
 * which side of the mesh is outside, the second chooses the cameras. The second pass reads what
 * the first wrote, so their order matters; in both passes the views are only read.
 */
#include "localbatch/CvbMeshTexturer.h"

#include "localbatch/CvbParallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace zp {
inline namespace localbatch {

namespace {

using Vec = CdnVect3<double>;

// Depth maps are rasterised at most this many pixels wide or high.
constexpr double kDepthMapSide = 320.0;
// A camera closer than this to grazing the triangle (cosine) does not count.
constexpr double kMinimumFacing = 0.05;

struct Projected {
  double x = 0, y = 0, z = 0;  // pixel position in the photo, depth along the view axis
  bool ok = false;             // in front of the camera and projected
};

// A camera's projections of every vertex and its depth map (nearest depth of
// the mesh per cell, the photo scaled by `scale`).
class CameraView {
public:
  // The matrix and the scale must be set before the vertices are projected, and the vertices
  // before the triangles are drawn. A photo of 4000 by 3000 gets scale 0.08 and a map of 320 by
  // 240 cells; a photo smaller than the limit keeps its own size.
  CameraView(const CdnCamParam& camera, const CvbTriangleMesh& mesh) : m_camera(camera) {
    m_camera.GetWorldToCamera(m_worldToCamera);
    m_scale = std::min(1.0, kDepthMapSide / std::max(camera.width, camera.height));
    m_width = std::max(1, static_cast<int>(std::ceil(camera.width * m_scale)));
    m_height = std::max(1, static_cast<int>(std::ceil(camera.height * m_scale)));
    m_depth.assign(static_cast<std::size_t>(m_width) * m_height, std::numeric_limits<double>::infinity());
    m_vertices.reserve(mesh.vertices.size());
    for (const Vec& v : mesh.vertices)
      m_vertices.push_back(Project(v));
    for (const auto& t : mesh.triangles)
      Rasterise(m_vertices[t[0]], m_vertices[t[1]], m_vertices[t[2]]);
  }

  Projected Project(const Vec& p) const {
    Projected out;
    out.z = m_worldToCamera[8] * p.x + m_worldToCamera[9] * p.y + m_worldToCamera[10] * p.z + m_worldToCamera[11];
    // Written as a negation so that a depth that is not a number is refused too; x and y then stay
    // 0 and ok false.
    if (!(out.z > 0)) return out;
    const double point[3] = {p.x, p.y, p.z};
    double pixel[2];
    out.ok = m_camera.ProjectWorldPoint(point, pixel) && std::isfinite(pixel[0]) && std::isfinite(pixel[1]);
    out.x = pixel[0];
    out.y = pixel[1];
    return out;
  }

  bool Inside(const Projected& p) const {
    return p.ok && p.x >= 0 && p.y >= 0 && p.x <= m_camera.width && p.y <= m_camera.height;
  }

  // The nearest depth of the mesh at the pixel's cell (infinite where no
  // triangle covers the cell's middle: a triangle smaller than a cell finds
  // its neighbours on the same surface or nothing).
  double NearestDepth(const Projected& p) const {
    // Inside accepts a pixel on the far edge, which would fall one cell past the map: x = 4000 at
    // scale 0.08 gives 320, clamped to 319.
    const int x = std::clamp(static_cast<int>(p.x * m_scale), 0, m_width - 1);
    const int y = std::clamp(static_cast<int>(p.y * m_scale), 0, m_height - 1);
    return m_depth[static_cast<std::size_t>(y) * m_width + x];
  }

  const Projected& Vertex(std::int32_t i) const { return m_vertices[static_cast<std::size_t>(i)]; }
  const CdnCamParam& Camera() const { return m_camera; }

private:
  void Rasterise(const Projected& a, const Projected& b, const Projected& c) {
    // A triangle with a corner that did not project is left out of the map and so hides nothing.
    if (!a.ok || !b.ok || !c.ok) return;
    const double ax = a.x * m_scale, ay = a.y * m_scale, bx = b.x * m_scale, by = b.y * m_scale, cx = c.x * m_scale,
                 cy = c.y * m_scale;
    // Doubled area with its sign. The weights below are divided by it, so they are positive inside
    // the triangle for either winding.
    const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area) < 1e-12) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
    const int x1 = std::min(m_width - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Each weight is a corner's share at the cell's middle. With corners (0,0), (4,0), (0,4)
        // and the middle (1.5,1.5), area is 16 and the weights are 0.25, 0.375 and 0.375.
        const double wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
        const double wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0) continue;
        double& cell = m_depth[static_cast<std::size_t>(y) * m_width + x];
        // Keeping the smaller depth makes the map independent of the triangles' order.
        cell = std::min(cell, wa * a.z + wb * b.z + wc * c.z);
      }
  }

  CdnCamParam m_camera;
  double m_worldToCamera[12];
  double m_scale = 1;
  int m_width = 1, m_height = 1;
  std::vector<double> m_depth;
  std::vector<Projected> m_vertices;
};

// Takes one edge per triangle as a sample. With an even count it returns the upper of the two
// middle lengths: 1, 2, 3, 10 give 3.
double MedianEdge(const CvbTriangleMesh& mesh) {
  std::vector<double> lengths;
  lengths.reserve(mesh.triangles.size());
  for (const auto& t : mesh.triangles)
    lengths.push_back((mesh.vertices[t[1]] - mesh.vertices[t[0]]).Length());
  if (lengths.empty()) return 0;
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  return lengths[lengths.size() / 2];
}

}  // namespace

std::vector<CvbFaceTexture> CvbTextureFaces(const CvbTriangleMesh& mesh, const std::vector<CdnCamParam>& cameras) {
  std::vector<CvbFaceTexture> faces(mesh.triangles.size());
  // Maps a view's index to its camera's index, since unusable cameras are skipped: with cameras 0
  // and 2 usable, view 1 is camera 2.
  std::vector<std::int32_t> viewCamera;
  for (std::size_t i = 0; i < cameras.size(); ++i)
    if (cameras[i].valid && cameras[i].width > 0 && cameras[i].height > 0)
      viewCamera.push_back(static_cast<std::int32_t>(i));
  if (viewCamera.empty()) return faces;
  std::vector<std::unique_ptr<CameraView>> made(viewCamera.size());
  CvbForEachIndex(made.size(), 1, 0, [&](std::size_t v) {
    made[v] = std::make_unique<CameraView>(cameras[static_cast<std::size_t>(viewCamera[v])], mesh);
  });
  std::vector<CameraView> views;
  views.reserve(made.size());
  for (std::unique_ptr<CameraView>& view : made)
    views.push_back(std::move(*view));
  // A point counts as unhidden within two edges of the nearest surface.
  const double tolerance = 2 * MedianEdge(mesh);

  std::vector<Vec> normals(mesh.triangles.size()), centres(mesh.triangles.size());
  // All three corners must lie in the photo, so the texture coordinates stay within 0 to 1. The
  // depth test looks at the centre only: with tolerance 0.1 and a map depth of 5.0, a centre at
  // 5.08 counts as visible and one at 5.2 as hidden. An empty cell is infinite and hides nothing.
  const auto sees = [&](const CameraView& view, std::size_t f, bool unhidden) {
    const auto& t = mesh.triangles[f];
    if (!view.Inside(view.Vertex(t[0])) || !view.Inside(view.Vertex(t[1])) || !view.Inside(view.Vertex(t[2])))
      return false;
    if (!unhidden) return true;
    const Projected centre = view.Project(centres[f]);
    return view.Inside(centre) && centre.z <= view.NearestDepth(centre) + tolerance;
  };
  // Cosine between the normal and the direction to the camera, negative when seen from the back. A
  // triangle without area has a zero normal, gets 0 here and so never reaches the minimum for a
  // camera.
  const auto facing = [&](const CameraView& view, std::size_t f) {
    const Vec d = view.Camera().position - centres[f];
    return normals[f].Dot(d) / std::max(d.Length(), 1e-300);
  };
  // The winding may face away from the cameras: the outside is the side the
  // cameras that see the faces unhidden look at, summed over each face's
  // cameras, then over the faces in their order.
  constexpr std::size_t kFaceRun = 256;
  // One sum per face, added up in order after the parallel pass: rounding depends on the order of
  // additions, so a shared total could vary with the threads.
  std::vector<double> faceOutside(mesh.triangles.size(), 0.0);
  CvbForEachIndex(mesh.triangles.size(), kFaceRun, 0, [&](std::size_t f) {
    const auto& t = mesh.triangles[f];
    const Vec &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
    const Vec n = (b - a).Cross(c - a);
    const double length = n.Length();
    normals[f] = length > 0 ? n / length : Vec(0, 0, 0);
    centres[f] = (a + b + c) / 3.0;
    for (const CameraView& view : views)
      if (sees(view, f, true)) faceOutside[f] += facing(view, f);
  });
  double outside = 0;
  for (const double share : faceOutside)
    outside += share;
  // One sign serves the whole mesh. If the sum is negative, a face with cosine -0.8 counts as 0.8
  // below.
  const double side = outside < 0 ? -1.0 : 1.0;

  CvbForEachIndex(mesh.triangles.size(), kFaceRun, 0, [&](std::size_t f) {
    const auto& t = mesh.triangles[f];
    int seen = -1, inFront = -1;
    double seenCosine = kMinimumFacing, frontCosine = kMinimumFacing;
    for (std::size_t v = 0; v < views.size(); ++v) {
      const double cosine = side * facing(views[v], f);
      // A camera must beat the best so far, so the earlier one wins a tie. The cosine comes first
      // because it spares the visibility test for cameras that cannot win.
      if (cosine <= frontCosine || !sees(views[v], f, false)) continue;
      frontCosine = cosine;
      inFront = static_cast<int>(v);
    }
    for (std::size_t v = 0; v < views.size(); ++v) {
      const double cosine = side * facing(views[v], f);
      if (cosine <= seenCosine || !sees(views[v], f, true)) continue;
      seenCosine = cosine;
      seen = static_cast<int>(v);
    }
    // An unhidden view wins even when less square: 0.3 unhidden is taken before 0.9 hidden. With
    // neither, the face keeps its default entry.
    const int chosen = seen >= 0 ? seen : inFront;
    if (chosen < 0) return;
    const CameraView& view = views[static_cast<std::size_t>(chosen)];
    CvbFaceTexture& face = faces[f];
    face.camera = viewCamera[static_cast<std::size_t>(chosen)];
    for (int k = 0; k < 3; ++k) {
      const Projected& p = view.Vertex(t[k]);
      // Pixel rows count downwards and v upwards, hence the flip: pixel (1000, 750) of a 4000 by
      // 3000 photo becomes (0.25, 0.75).
      face.uv[k] = {p.x / view.Camera().width, 1.0 - p.y / view.Camera().height};
    }
  });
  return faces;
}

}  // namespace localbatch
}  // namespace zp
