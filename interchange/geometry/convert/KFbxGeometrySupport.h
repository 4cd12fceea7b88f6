#pragma once
// Small numeric and bookkeeping routines of the geometry converter and its
// surface tessellation: knot spans and B-spline basis values, ray/triangle
// intersection, control-point grid transposition, integer ranges, and the
// tessellation engine's request and buffer records. None keeps state.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxGeometry;
class KFbxGeometryBase;
class KFbxKitManager;
class KFbxMesh;
class KFbxNurbsSurface;

// i when x equals knot[i + 1]; otherwise from i + a down while knot[index] > x
// and index > 0.
int KFbxFindKnotSpan(double x, const double* knots, int i, int a);
// The n basis values of degree n - 1 that are non-zero on span s at x, by
// the Cox-de Boor triangle in one array: out[k] belongs to function s - k
// (highest index first). A zero knot interval or a knot index below 0 gives
// weight 0.
void KFbxBSplineBasis(double x, const double* knots, int n, double* out, int span);
// Moller-Trumbore: 1 on a hit (distance of either sign, u for V1, v for V2), else 0.
int KFbxRayTriangleIntersect(const double origin[3], const double direction[3], const double v0[3], const double v1[3],
                             const double v2[3], double& distance, double& u, double& v);
// On a hit the corner weights, in this argument order: w0 (V0) = 1 - u - v,
// w2 (V2) = v, w1 (V1) = u.
bool KFbxTriangleBarycentric(const KFbxVector4& origin, const KFbxVector4& direction, const KFbxVector4& v0,
                             const KFbxVector4& v1, const KFbxVector4& v2, double& w0, double& w2, double& w1);
// The r x c grid of control points read row by row becomes its transpose:
// new point i x r + j = old point j x c + i. Nothing when the grid exceeds the points.
void KFbxTransposeControlPoints(KFbxGeometryBase* geometry, int r, int c);
// For a surface whose U type is 2 (open), exchanges x and y of every control
// point; answers false in every case.
bool KFbxSwapControlPointXY(KFbxNurbsSurface* surface);
// A new unnamed mesh with copies of the source's layers, control points and pivot.
KFbxMesh* KFbxCreateMeshFromGeometry(KFbxKitManager* manager, const KFbxGeometry& source);
// Index of the first value equal to key from start on, -1 when none.
int KFbxFindInt(int32_t key, int start, const int32_t* values, int count);

struct KFbxIntRange {
  int32_t start = 0;
  int32_t count = 0;
  // True when both are identical (out = the range); otherwise out starts at
  // the larger start and ends at the smaller end (count 0 or negative when
  // they are disjoint).
  bool Intersect(const KFbxIntRange& other, KFbxIntRange& out) const;
};

// A request record of the surface tessellation engine: a callback, twelve
// argument words and the result word.
struct KFbxTessRequest {
  using Callback = void (*)(KFbxTessRequest* request);
  Callback callback = nullptr;
  intptr_t arguments[12] = {};
  intptr_t result = 0;
  KFbxTessRequest& Init(Callback function, const intptr_t words[12]);
};

// Element printer of the engine's Boolean arrays: appends "1" or "0".
bool KFbxTessBoolToText(bool flag, KString& text);

// A buffer of the engine, freed on release unless it is borrowed.
struct KFbxTessBuffer {
  void* data = nullptr;
  bool borrowed = false;
  void Release();
};
