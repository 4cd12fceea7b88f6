// The geometric triangulation of single polygons against GLU's tessellator:
// the same triangle count and the same covered area, equal to the polygon's.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Polygon = std::vector<std::array<double, 3>>;

// Half the length of the cross product of two edges. It has no sign, so a triangle outside the
// polygon raises the sum instead of lowering it.
double KitTriangleArea(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// GLU hands back the two pointers it was given: the vertex data and the polygon data. The first is
// a corner index stored as a pointer value and must not be dereferenced; the second is the output
// vector.
void GLAPIENTRY KitGluVertex(void* vertex, void* out) {
  static_cast<std::vector<int>*>(out)->push_back(int(reinterpret_cast<intptr_t>(vertex)));
}
// The body is empty, but registering an edge flag callback makes GLU emit separate triangles only,
// without fans or strips. The output can therefore be read in threes.
void GLAPIENTRY KitGluEdgeFlag(GLboolean) {}

// GLU's triangles of the polygon as corner triples.
std::vector<int> KitGluTriangles(const Polygon& polygon) {
  // No combine callback is set, so the polygon must not cross itself: GLU would then need a new
  // vertex that has no corner index.
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&KitGluVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<void(GLAPIENTRY*)()>(&KitGluEdgeFlag));
  std::vector<int> out;
  // gluTessVertex takes a pointer to non-const coordinates, so it gets a copy that lives until the
  // polygon is finished.
  std::vector<std::array<double, 3>> coords(polygon);
  gluTessBeginPolygon(tess, &out);
  gluTessBeginContour(tess);
  for (size_t k = 0; k < coords.size(); ++k)
    gluTessVertex(tess, coords[k].data(), reinterpret_cast<void*>(intptr_t(k)));
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return out;
}

// A star-shaped polygon of n corners with random radii (often concave),
// tilted out of the z = 0 plane.
Polygon KitStar(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> radius(0.3, 1.0);
  Polygon polygon;
  for (int k = 0; k < n; ++k) {
    // The angles rise in equal steps and the radius stays positive, so the outline never crosses
    // itself however uneven the radii are.
    const double angle = 2 * M_PI * k / n, r = radius(random);
    const double x = r * std::cos(angle), y = r * std::sin(angle);
    // As 0.6² + 0.8² = 1, the tilt is a pure rotation about the x axis and leaves lengths and
    // areas as they were.
    polygon.push_back({x, 0.6 * y, 0.8 * y});
  }
  return polygon;
}

TEST(KitTriangulationGlu, AreasEqualGlus) {
  // An L with one reflex corner (area 3) and a U with two (area 7) come ahead of the random stars.
  std::vector<Polygon> polygons = {
      {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
      {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
  };
  // The fixed seed gives the same stars on every run, so the index printed on a failure can be
  // found again.
  std::mt19937 random(7);
  // The corner counts run from 5 to 12 and repeat, five stars of each.
  for (int k = 0; k < 40; ++k)
    polygons.push_back(KitStar(random, 5 + k % 8));
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxGeometryConversion converter(manager);
  for (size_t p = 0; p < polygons.size(); ++p) {
    const Polygon& polygon = polygons[p];
    const int n = int(polygon.size());
    KFbxMesh* mesh = KFbxMesh::Create(manager, "polygon");
    mesh->InitControlPoints(n);
    mesh->BeginPolygon();
    for (int k = 0; k < n; ++k) {
      // Corner k is also control point k, so the indices of the triangle mesh can be used directly
      // on the polygon further down.
      mesh->SetControlPointAt(KFbxVector4(polygon[size_t(k)][0], polygon[size_t(k)][1], polygon[size_t(k)][2], 1), k);
      mesh->AddPolygon(k);
    }
    mesh->FinishPolygon();
    KFbxMesh* triangles = converter.MakeTriangleMesh(mesh);
    ASSERT_NE(triangles, nullptr);
    const std::vector<int> glu = KitGluTriangles(polygon);
    ASSERT_EQ(triangles->GetPolygonCount(), int(glu.size() / 3)) << p;
    // A simple polygon of n corners splits into n - 2 triangles, so a dropped or doubled one shows
    // even if both sides agree.
    EXPECT_EQ(triangles->GetPolygonCount(), n - 2) << p;
    double ours = 0, theirs = 0;
    for (int t = 0; t < triangles->GetPolygonCount(); ++t)
      ours += KitTriangleArea(polygon[size_t(triangles->PolygonVertexAt(t, 0))],
                              polygon[size_t(triangles->PolygonVertexAt(t, 1))],
                              polygon[size_t(triangles->PolygonVertexAt(t, 2))]);
    for (size_t t = 0; t + 2 < glu.size(); t += 3)
      theirs += KitTriangleArea(polygon[size_t(glu[t])], polygon[size_t(glu[t + 1])], polygon[size_t(glu[t + 2])]);
    // The tolerance grows with the area, so that only rounding is allowed for: about 4e-12 for the
    // L.
    EXPECT_NEAR(ours, theirs, 1e-12 * (1 + theirs)) << p;
  }
  manager->Destroy();
}

}  // namespace
