#pragma once
// Polygons of the text writers: the triangles of one polygon, as positions
// within the polygon. A triangle is itself; a larger polygon goes through the
// kit's planar polygon triangulator (concave polygons included) and falls
// back to a fan from its first corner when that fails (a degenerate polygon).
// The writers use it for their Triangulate option: the scene's meshes stay as
// they are.

#include "interchange/base/math/KFbxVector.h"

#include <vector>

// out receives three corner positions per triangle.
void KFbxTriangulatePolygon(const std::vector<KFbxVector4>& corners, std::vector<int>& out);
// A fan from the first corner: (0, k, k + 1) for k = 1 .. size - 2.
void KFbxFanPolygon(int size, std::vector<int>& out);
