// A coarser copy of a computed mesh by edge collapses, shortest edge first:
// the surface stays a surface (no edge gains a third triangle, no triangle is
// turned over, doubled or flattened), its border keeps its shape, and the
// result is the same on every run (one thread, a total order of the edges).
#pragma once

#include "localbatch/CvbPointMesher.h"

#include <cstddef>

namespace zp {
inline namespace localbatch {

// Collapses the mesh's edges, shortest first, until it holds `target`
// triangles or no edge can go. An edge goes into its midpoint, or into its
// end on the border when one end is there; an edge of the border goes into
// the end whose going moves the border least, only where the border is
// nearly straight. An edge stays when its going would join two sides of the
// surface or pinch it, turn a triangle by more than 60 degrees (or, over
// several collapses, away from where it first faced), leave a sliver or a
// doubled triangle, or move a vertex where the surface is not one fan of
// triangles. Vertices no triangle uses go. Returns the triangles removed.
std::size_t CvbCollapseEdges(CvbTriangleMesh& mesh, std::size_t target);

}  // namespace localbatch
}  // namespace zp
