#pragma once
// Euler continuity: equivalent Euler triples (degrees) nearest a previous one.
// Axis triples (first, middle, last axis index) follow the rotation order code:
// 0 XYZ, 2 XZY, 4 YZX, 6 YXZ, 8 ZXY, 10 ZYX; odd codes as the even one below;
// 12 is spherical (no triple).

// value moved by whole turns to within half a turn of reference (fractions of
// exactly +-0.5 turn are left as they are).
double KFbxEulerKeepContinuous(double value, double reference);
// The direct or the flipped triple (first + 180, 180 - middle, last + 180),
// each angle kept continuous, whichever is nearer previous; ties take the
// flipped one (answers true when flipped). A middle angle of 90 or 270 spreads
// the deviation of the outer angles over both.
bool KFbxEulerClosestSolution(double out[3], const double in[3], const double previous[3], const int axes[3]);
// Code 12 copies in and answers false; codes above 12 or below 0 act as 0.
bool KFbxEulerClosestForOrder(int code, double out[3], const double in[3], const double previous[3]);
// Turn offsets (plus 180 when flipped) carrying triple a next to triple b.
bool KFbxEulerOffset(int code, double offsets[3], const double a[3], const double b[3]);
// Squared angle (degrees) between the aim frames of a and b over their squared
// distance; 100 for (nearly) equal triples.
double KFbxUnrollQuality(const double a[3], const double b[3]);
// Alias of KFbxEulerClosestForOrder.
bool KFbxEulerMakeClosest(int code, double out[3], const double in[3], const double previous[3]);
