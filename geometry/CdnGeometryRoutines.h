// Small distance routines on doubles, and a helper that hands several
// pointers to one function. Records: point (x, y, z); line (origin x, y, z,
// direction x, y, z); plane (a, b, c, d) with a x + b y + c z + d = 0.
#pragma once

namespace zp {
inline namespace geometry {

using CdnPointerFunction = void (*)(void*);

// Calls f on each pointer in order up to the first null (not passed).
// Always returns null.
void* ApplyToEach(CdnPointerFunction f, ...);

// Closest point of the line (of the segment 0 <= t <= 1 when segment) and
// its distance. False, with nothing written, when the direction's squared
// length is 1e-10 or less.
bool ClosestPointOnLine(const double* line, const double* point, bool segment, double* closest, double* distance);
bool PointLineDistance(const double* point, const double* line, double* distance, double* closest);
// Unsigned distance; false, with nothing written, when the normal's length
// is 1e-10 or less.
bool PointPlaneDistance(const double* point, const double* plane, double* distance);

}  // namespace geometry
}  // namespace zp
