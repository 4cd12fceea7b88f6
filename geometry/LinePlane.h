// Point, line and plane helpers of the robust models. Lines are an origin and
// a direction (six doubles), planes (a, b, c, d) with a x + b y + c z + d = 0.
#pragma once

// Nearest point of the line to `point` at t = ((point - o) . d) / (d . d),
// t clamped to [0, 1] when `clamp` is set. False when |d|^2 <= 1e-10.
bool NearestPointOnLine(const double *line, const double *point, double *nearest, double *distance, bool clamp);
// |a x + b y + c z + d| / |(a, b, c)|; false (distance untouched) when
// |(a, b, c)| <= 1e-10.
bool PointPlaneDistance(const double *point, const double *plane, double *distance);
// False when |(a, b, c) . direction| < 1e-10.
bool IntersectLinePlane(const double *plane, const double *line, double *point);
// Normal u x v, d = -n . p0; writes and returns plane.
double *PlaneFromPointAndVectors(double *plane, const double *p0, const double *u, const double *v);
