#pragma once
// Process-wide animation defaults read by the curve filters and the readers,
// and the current time warp set. Plain globals: set them before reading or
// writing starts, from the thread that does the kit's work.

#include "interchange/base/time/KTime.h"

#include <cstdint>
#include <vector>

class KFCurveNode;

// Rotation filter run after loading: 1 gimbal killer, 2 unroll filter, other
// values none. Initially 2.
int KFCurveGetRotationFilterMode();
void KFCurveSetRotationFilterMode(int mode);
// Tolerance and path-test switch every new unroll filter starts with (0.25, false).
double KFCurveGetUnrollFilterTolerance();
void KFCurveSetUnrollFilterTolerance(double tolerance);
bool KFCurveGetUnrollFilterPathTest();
void KFCurveSetUnrollFilterPathTest(bool on);
// Whether readers reduce constant keys after reading (true).
bool KFCurveGetReduceConstantKeys();
void KFCurveSetReduceConstantKeys(bool on);
// Whether the constant key reducer keeps one key on a constant curve (true).
bool KFCurveGetKeepOneKey();
void KFCurveSetKeepOneKey(bool on);
// Precisions of the constant key reducer by channel kind (5e-13, 0.0005,
// 5e-13, 5e-13).
double KFCurveGetTranslationPrecision();
void KFCurveSetTranslationPrecision(double precision);
double KFCurveGetRotationPrecision();
void KFCurveSetRotationPrecision(double precision);
double KFCurveGetScalingPrecision();
void KFCurveSetScalingPrecision(double precision);
double KFCurveGetOtherPrecision();
void KFCurveSetOtherPrecision(double precision);
// Sampling step of the layer merge (one frame at 30 frames per second).
KTime KFCurveGetLayerMergePeriod();
void KFCurveSetLayerMergePeriod(KTime period);

// Time warp curve nodes by id (not owned).
class KFCurveTimeWarpSet {
public:
  // Replaces the node of an existing id.
  void Add(int id, KFCurveNode* node);
  KFCurveNode* Find(int id) const;
  // True and the id when the node is in the set.
  bool FindId(const KFCurveNode* node, int* id) const;
  int GetCount() const { return int(mEntries.size()); }

private:
  std::vector<std::pair<int, KFCurveNode*>> mEntries;
};

// The current set (null at start; not owned).
void KFCurveSetTimeWarpSet(KFCurveTimeWarpSet* set);
KFCurveTimeWarpSet* KFCurveGetTimeWarpSet();
// Null when there is no current set or no node under the id.
KFCurveNode* KFCurveFindTimeWarp(int id);
bool KFCurveGetTimeWarpId(const KFCurveNode* node, int* id);
