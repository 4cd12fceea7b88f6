// Small geometric helpers: nearest point to a bundle of lines, sub-pixel peak
// of a 3x3 grid, point in triangle, a frame around a direction, array
// normalisation and two orderings of the rectangle packing.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/matrix/mthMatrix.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace geometry {

// Least-squares point nearest to the lines p_i + t d_i into x (at least three
// values). Coordinates whose flag is set are taken from `given` and kept;
// the others are solved. False with fewer than two lines (unless all three
// are given) or when the system is singular (|det| < 1e-10, e.g. parallel
// lines). The residual, when asked for, is set to -1 (not computed).
bool NearestPointToLines(const std::vector<CdnVect3<double>>& points, const std::vector<CdnVect3<double>>& directions,
                         mthVect x, const bool* givenFlags, const CdnVect3<double>& given, double* residual);
bool NearestPointToLinesFree(const std::vector<CdnVect3<double>>& points,
                             const std::vector<CdnVect3<double>>& directions, CdnVect3<double>* result,
                             double* residual);

// Sub-pixel offset of the peak of a 3x3 grid (row order, centre at index 4).
void SubPixelPeak3x3(const float* values, float* x, float* y);

// Whether p lies on c's side of the line ab or on it; sets `bit` in flags when
// p is on the line.
bool SameSideOfEdge(const CdnVect2<double>& a, const CdnVect2<double>& b, const CdnVect2<double>& p,
                    const CdnVect2<double>& c, int* flags, int bit);
// Edges count as inside; flags get 1 (ab), 2 (bc), 4 (ca) for the edges p is on.
bool PointInTriangle2D(const double* triangle, const CdnVect2<double>& p, int* flags);

// Row-order 3x3 frame whose second column is d; identity for a (nearly)
// vertical d.
void FrameFromDirection(double* frame, const CdnVect3<double>& d);
// Scales to unit Euclidean length; no guard against a zero array.
void NormalizeArray(double* values, int n);

// Rectangle (x0, x1, y0, y1); area 0 unless x0 < x1 and y0 < y1.
bool RectAreaGreater(const std::int32_t* a, const std::int32_t* b);
// Index of the lexicographic minimum of (first[i], second[i]); first wins ties.
int ArgMinLexicographic(std::vector<std::int32_t> first, std::vector<std::int32_t> second);

}  // namespace geometry
}  // namespace zp
