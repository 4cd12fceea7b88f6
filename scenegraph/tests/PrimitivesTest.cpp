// Placed cubes and planes: their property lists, and regeneration on a
// property change that keeps size and orientation.
#include "scenegraph/meshes/CsgPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

using namespace zp;

namespace {

using V = CdnVect3<double>;

// Faces pointing away from the mesh centre.
int OutwardFaces(const CsgMesh& mesh) {
  // The comparison is strict, so a face with a zero normal, or one whose plane passes through the
  // centre, does not count as outward.
  const V centre = mesh.GetLocalCenter();
  return int(std::count_if(mesh.GetFaces().begin(), mesh.GetFaces().end(),
                           [&](const CdnFace* f) { return (f->GetCenter() - centre).Dot(f->GetNormal()) > 0; }));
}

// The bounds start inverted, so with no vertices the result is minus infinity, not 0, and an empty
// mesh cannot pass for a flat one.
double Extent(const CsgMesh& mesh, int axis) {
  double lo = DBL_MAX, hi = -DBL_MAX;
  for (const CdnVertex* v : mesh.GetVertices()) {
    lo = std::min(lo, v->GetPosition()[axis]);
    hi = std::max(hi, v->GetPosition()[axis]);
  }
  return hi - lo;
}

TEST(Primitives, PropertiesFollowTheTransformInOrder) {
  CsgCube cube(1.0f, 1, 2, 3);
  EXPECT_EQ(cube.GetName(), CdnString("Cube"));
  const char* cubeNames[] = {"Transform", "X-Subdivisions", "Y-Subdivisions", "Z-Subdivisions", "CubeSize"};
  // The property ids are consecutive in the order of the names, with the transform at offset 0 and
  // the size at offset 4. The id after the last one must give null.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cube.GetPropertyByCommand(15000000 + i)->GetName(), CdnString(cubeNames[i])) << i;
  EXPECT_EQ(cube.GetPropertyByCommand(15000005), nullptr);
  // Each pair of opposite sides has a grid of its two subdivision counts: 2 * (2 + 6 + 3) = 22
  // faces.
  EXPECT_EQ(cube.GetFaceCount(), 2 * (1 * 2 + 2 * 3 + 1 * 3));
  CsgPlane plane(2.0f, 3, 2, 1);
  EXPECT_EQ(plane.GetName(), CdnString("Plane"));
  EXPECT_EQ(plane.GetPropertyByCommand(15000004)->GetName(), CdnString("PlaneSize"));
  // Just the first two counts make faces, 3 * 2 = 6; the third adds none.
  EXPECT_EQ(plane.GetFaceCount(), 6);
  EXPECT_DOUBLE_EQ(Extent(plane, 0), 2.0);
  EXPECT_DOUBLE_EQ(Extent(plane, 2), 0.0);
}

TEST(Primitives, CubeKeepsSizeAndInvertedNormalsWhenResubdivided) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    CsgCube cube(2.0f, 1, 1, 1);
    // The flip happens before the property change, so the regenerated mesh has to take it over
    // from the old one.
    if (inverted) cube.InvertNormals(false);
    static_cast<CdnIntProperty*>(cube.GetPropertyByCommand(Csg3DPrimitive::kYSubdivisionsItem))->SetValue(3);
    cube.Invalidate(Csg3DPrimitive::kYSubdivisionsItem);
    // 2 * (3 + 3 + 1) = 14 faces, up from 6, which shows that the mesh really was rebuilt.
    EXPECT_EQ(cube.GetFaceCount(), 2 * (1 * 3 + 3 * 1 + 1 * 1));
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(Extent(cube, axis), 2.0, 1e-6);
    EXPECT_EQ(OutwardFaces(cube), inverted ? 0 : cube.GetFaceCount());
    EXPECT_GT(std::count_if(cube.GetEdges().begin(), cube.GetEdges().end(), [](const CdnEdge* e) { return e->sharp; }),
              0);
  }
}

TEST(Primitives, MovingACubeOrChangingAPlanesZDoesNotRegenerate) {
  CsgCube cube(1.0f, 1, 1, 1);
  // Face identity stands in for "not regenerated": the same pointer must still be at index 0 after
  // the invalidation.
  const CdnFace* first = cube.GetFace(0);
  // Reading the flag clears it, so anything left from construction is drained before the step
  // under test.
  cube.ConsumeMaterialsChanged();
  cube.GetTransform().SetTranslation({1, 2, 3});
  cube.Invalidate(15000000);
  EXPECT_EQ(cube.GetFace(0), first);
  EXPECT_FALSE(cube.ConsumeMaterialsChanged()) << "node-coordinate arrays stay valid";

  CsgPlane plane(1.0f, 2, 2, 1);
  plane.Invalidate(15000000);  // the mesh's own invalidation only
  const CdnFace* planeFace = plane.GetFace(0);
  plane.ConsumeMaterialsChanged();
  plane.Invalidate(Csg3DPrimitive::kZSubdivisionsItem);
  EXPECT_EQ(plane.GetFace(0), planeFace);
  EXPECT_FALSE(plane.ConsumeMaterialsChanged()) << "not even the caches are dropped";
}

TEST(Primitives, PlaneKeepsItsFlipAndSizeZeroStillRegenerates) {
  CsgPlane plane(1.0f, 1, 1, 1);
  plane.InvertNormals(false);
  // Taken after the inversion, this is the reference that each of the four regenerated faces must
  // match exactly.
  const double flipped = plane.GetFace(0)->GetNormal().z;
  static_cast<CdnIntProperty*>(plane.GetPropertyByCommand(Csg3DPrimitive::kXSubdivisionsItem))->SetValue(4);
  plane.Invalidate(Csg3DPrimitive::kXSubdivisionsItem);
  EXPECT_EQ(plane.GetFaceCount(), 4);
  for (const CdnFace* f : plane.GetFaces())
    EXPECT_EQ(f->GetNormal().z, flipped);

  static_cast<CdnDoubleProperty*>(plane.GetPropertyByCommand(Csg3DPrimitive::kSizeItem))->SetValue(0.0);
  plane.Invalidate(Csg3DPrimitive::kSizeItem);
  // At size 0 all vertices coincide, yet the 4 by 1 grid keeps its faces, so the size can be
  // raised again afterwards.
  EXPECT_EQ(plane.GetFaceCount(), 4);
  EXPECT_DOUBLE_EQ(Extent(plane, 0), 0.0);
  static_cast<CdnDoubleProperty*>(plane.GetPropertyByCommand(Csg3DPrimitive::kSizeItem))->SetValue(1.0);
  plane.Invalidate(Csg3DPrimitive::kSizeItem);
  EXPECT_EQ(plane.GetFaceCount(), 4) << "a degenerate grid's normal is zero: no flip either way";
}

}  // namespace
