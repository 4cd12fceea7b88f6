// The mesh of a sparse reconstruction: point normals oriented toward the
// cameras that observe each point (the input of the engine's Poisson
// mesher), the PLY files exchanged with it, and the trimming of the surface
// where no point supports it. The nearest-point searches of the normals, the
// trimming and the spacing run on every processor, with the same result on
// any number.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbOrientedPoint {
  CdnVect3<double> position;
  CdnVect3<double> normal;  // unit length
};

struct CvbTriangleMesh {
  std::vector<CdnVect3<double>> vertices;
  std::vector<std::array<std::int32_t, 3>> triangles;
};

// Normals from the plane of each point's `neighbours` nearest points, turned
// toward the mean direction from the point to its observing cameras.
// viewers[i] lists the camera centres that observe positions[i]; a point
// without viewers or with fewer than three neighbours is left out.
std::vector<CvbOrientedPoint> CvbOrientNormals(const std::vector<CdnVect3<double>>& positions,
                                               const std::vector<std::vector<CdnVect3<double>>>& viewers,
                                               int neighbours = 12);

// Binary little-endian PLY of float x y z nx ny nz and a grey uchar colour.
bool CvbWriteOrientedPly(const std::string& path, const std::vector<CvbOrientedPoint>& points, std::string* error);

// Reads the vertices (x, y, z) and faces (polygons fanned into triangles) of
// an ASCII or binary little-endian PLY file. Counts are checked against the
// file's size before anything is allocated.
bool CvbReadMeshPly(const std::string& path, CvbTriangleMesh& mesh, std::string* error);

// Makes kept the mesh's triangles, the vertices renumbered in the order the
// triangles first use them; vertices no triangle uses go.
void CvbSetTriangles(CvbTriangleMesh& mesh, std::vector<std::array<std::int32_t, 3>> kept);

// Removes the triangles whose centre lies farther than `distance` from every
// support point, or outside the box [low, high] when `box` is set, then the
// vertices no triangle uses.
void CvbTrimMesh(CvbTriangleMesh& mesh, const std::vector<CdnVect3<double>>& support, double distance,
                 const double* box = nullptr);

// Removes the pieces of the mesh (triangles connected through shared
// vertices) apart from the largest that lie far outside the cameras' common
// view: a piece goes when fewer than half as many cameras see its centre as
// see the largest piece's typical vertex, and it lies farther from the
// largest piece's bounding box than a tenth of the box's diagonal. Then the
// vertices no triangle uses. Returns the triangles removed.
std::size_t CvbDropStrayPieces(CvbTriangleMesh& mesh, const std::vector<CdnCamParam>& cameras);

// The Poisson depth for a point count: about as many surface cells as
// points, one level finer (6 to 10).
int CvbPoissonDepth(std::size_t points);

// The median over the points of the distance to their nearest other point
// (0 for fewer than two points).
double CvbMedianSpacing(const std::vector<CdnVect3<double>>& points);

}  // namespace localbatch
}  // namespace zp
