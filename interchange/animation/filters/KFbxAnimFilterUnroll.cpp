// The unroll filter on animation curves.

#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/math/KFbxEulerContinuity.h"

#include <algorithm>
#include <cstdio>

namespace {

// Unrolls three Euler rotation curves so that each key follows on from the one before. A node is
// first checked by CheckNode, which also records its kind and rotation order; the three-curve
// Apply then does the work on temporary copies with synchronized keys. The source curves are
// written only at the end, when the filtered span replaces theirs, so an earlier failure leaves
// them as they were. The index of a text here is its status number.
const char* const kUnrollErrorTexts[] = {"No key", "Left unchanged", "Need rotation curvenode", "Unexepected"};

// Row code / 2 lists the axes for an even order code: code 4 picks row 2, which is {1, 2, 0}. Code
// 12 has no row, so the caller must leave it out.
constexpr int kUnrollAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Clears the lowest bit and maps what is out of range to 0: 5 gives 4, 13 gives 12, 14 and -1 give
// 0.
int unrollOrderCode(int code) {
  code &= ~1;
  return code < 0 || code > 12 ? 0 : code;
}

void unrollDeleteTemporaries(KFbxAnimCurve* temporaries[3]) {
  for (int i = 0; i < 3; ++i)
    if (temporaries[i]) temporaries[i]->Delete();
}

}  // namespace

double KFbxUnrollDefaultQualityThreshold() { return KFCurveGetUnrollFilterTolerance(); }
// Changes the shared curve default; a filter that already exists keeps its own copy until its
// Reset.
void KFbxSetUnrollDefaultQualityThreshold(double threshold) { KFCurveSetUnrollFilterTolerance(threshold); }
bool KFbxUnrollDefaultQualityTest() { return KFCurveGetUnrollFilterPathTest(); }
void KFbxSetUnrollDefaultQualityTest(bool on) { KFCurveSetUnrollFilterPathTest(on); }

KFbxAnimFilterUnroll::KFbxAnimFilterUnroll() : KFbxAnimCurveFilter("Unroll Filter", kUnrollErrorTexts, 4) { Reset(); }

void KFbxAnimFilterUnroll::Reset() {
  KFbxAnimCurveFilter::Reset();
  mQualityThreshold = KFbxUnrollDefaultQualityThreshold();
  mQualityTest = KFbxUnrollDefaultQualityTest();
  mCleanTangents = false;
  mRotationOrder = 0;
  mNodeKind = 0;
}

bool KFbxAnimFilterUnroll::NeedApply(KFbxAnimCurve&) { return false; }
// Looks at the count alone; null curves and missing keys are found only by Apply.
bool KFbxAnimFilterUnroll::NeedApply(KFbxAnimCurve**, int count) { return count == 3; }
bool KFbxAnimFilterUnroll::NeedApply(KFbxObject*, KFbxAnimStack*) { return false; }
bool KFbxAnimFilterUnroll::NeedApply(KFbxAnimStack*) { return false; }
bool KFbxAnimFilterUnroll::Apply(KFbxAnimCurve&) { return false; }
bool KFbxAnimFilterUnroll::Apply(KFbxObject*, KFbxAnimStack*) { return false; }
bool KFbxAnimFilterUnroll::Apply(KFbxAnimStack*) { return false; }

// Fills curves and returns true only for an animated Euler rotation node with exactly three
// curves. mNodeKind is updated even when takeOrder is false, and it later selects how Apply writes
// the result back.
bool KFbxAnimFilterUnroll::CheckNode(KFbxAnimCurveNode& node, KFbxAnimCurve* curves[3], bool takeOrder) {
  if (!node.IsAnimated(false)) {
    GetStatus().SetLastErrorWithText(
        0, "Unroll Filter. At least one of the 3 channels should have one or more animation keys!");
    return false;
  }
  KFCurveNode* view = node.GetKFCurveNode(false);
  if (!view) return false;
  mNodeKind = view->GetLayerType();
  if (mNodeKind != 2) {
    node.DestroyKFCurveNode();
    GetStatus().SetLastErrorWithText(2, "Unroll Filter. Not an Euler rotation node!");
    return false;
  }
  // The order has to be read before the view is destroyed on the next line.
  if (takeOrder) mRotationOrder = view->GetRotationOrder();
  node.DestroyKFCurveNode();
  int found = 0;
  const int channels = int(node.GetChannelsCount());
  for (int c = 0; c < channels; ++c) {
    KFbxAnimCurve* curve = node.GetCurve(c);
    if (!curve) continue;
    // Counting goes on past three while storing stops, so a node with four curves is refused
    // without overrunning the array.
    if (found < 3) curves[found] = curve;
    ++found;
  }
  if (found != 3) {
    GetStatus().SetLastErrorWithText(3, "Unroll Filter. Number of animation curves is not 3.");
    return false;
  }
  return true;
}

bool KFbxAnimFilterUnroll::NeedApply(KFbxAnimCurveNode& node) {
  KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
  return CheckNode(node, curves, false);
}

bool KFbxAnimFilterUnroll::Apply(KFbxAnimCurveNode& node) {
  KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
  if (!CheckNode(node, curves, true)) return false;
  return Apply(curves, 3);
}

bool KFbxAnimFilterUnroll::Apply(KFbxAnimCurve** curves, int count) {
  if (count != 3 || !curves) {
    GetStatus().SetLastErrorWithText(3, "Unroll Filter. Number of animation curves is not 3.");
    return false;
  }
  for (int i = 0; i < 3; ++i)
    if (!curves[i] || !curves[i]->GetKFCurve()) {
      GetStatus().SetLastErrorWithText(3, "Unroll Filter. Not enough animation curves found.");
      return false;
    }
  // Starting from the opposite infinities lets the first key found set both bounds; curves without
  // keys are passed over.
  KTime earliest = KTIME_INFINITE, latest = KTIME_MINUS_INFINITE;
  bool anyKey = false;
  for (int i = 0; i < 3; ++i) {
    const int n = curves[i]->GetKeyCount();
    if (n == 0) continue;
    anyKey = true;
    earliest = std::min(earliest, curves[i]->GetKeyTime(0));
    latest = std::max(latest, curves[i]->GetKeyTime(n - 1));
  }
  if (!anyKey) {
    GetStatus().SetLastError(0);
    return false;
  }
  // Narrows the filter's span to the keys: a span of 0 to 10 s over keys from 2 to 6 s gives 2 to
  // 6 s.
  const KTime start = std::max(GetStartTime(), earliest);
  const KTime stop = std::min(GetStopTime(), latest);

  KFbxAnimCurve* temporaries[3] = {nullptr, nullptr, nullptr};
  KFbxObject* scene = curves[0]->GetScene();
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "tmp%d", i);
    temporaries[i] = scene ? KFbxAnimCurve::Create(scene, name) : KFbxAnimCurve::Create(curves[0]->GetManager(), name);
    if (!temporaries[i] || !temporaries[i]->GetKFCurve()) {
      // Entries not yet made are null, which the helper skips, so this also works when only some
      // copies exist.
      unrollDeleteTemporaries(temporaries);
      GetStatus().SetLastErrorWithText(3, "Unroll Filter. Not enough animation curves found.");
      return false;
    }
    temporaries[i]->CopyFrom(*curves[i], true);
  }

  // Puts keys at the same times on all three copies, because the loop below uses one key index for
  // the three axes.
  KFbxAnimCurveFilterKeySync sync;
  sync.SetStartTime(GetStartTime());
  sync.SetStopTime(GetStopTime());
  if (sync.NeedApply(temporaries, 3)) sync.Apply(temporaries, 3);

  // The cast drops a fractional index, so 2.4 becomes key 2.
  const int first = int(temporaries[0]->FindKey(start));
  const int last = int(temporaries[0]->FindKey(stop));
  if (first == -1) {
    unrollDeleteTemporaries(temporaries);
    GetStatus().SetLastErrorWithText(0, "Unroll Filter, No key to be filtered.");
    return false;
  }
  const int code = unrollOrderCode(mRotationOrder);
  // The first key is compared with zero angles when it opens the curve; otherwise it is compared
  // with its own values, so that a span starting later stays near where it was.
  double reference[3] = {0.0, 0.0, 0.0};
  if (first > 0)
    for (int a = 0; a < 3; ++a)
      reference[a] = temporaries[a]->GetKeyValue(first);
  const int keyCount = temporaries[0]->GetKeyCount();
  for (int k = first; k <= last && k < keyCount; ++k) {
    double current[3], filtered[3];
    for (int a = 0; a < 3; ++a)
      current[a] = temporaries[a]->GetKeyValue(k);
    bool flipped = false;
    if (code != 12) {
      flipped = KFbxEulerClosestSolution(filtered, current, reference, kUnrollAxes[code / 2]);
    } else {
      // Order code 12 has no axis row, so its keys pass through unchanged.
      for (int a = 0; a < 3; ++a)
        filtered[a] = current[a];
    }
    for (int a = 0; a < 3; ++a)
      temporaries[a]->SetKeyValue(k, float(filtered[a]));
    // A flipped key holds another set of angles for which its hand-set slopes were not made, so
    // they are flattened. Keys that are not cubic, or whose tangents are neither user nor break,
    // keep theirs.
    if (mCleanTangents && flipped)
      for (int a = 0; a < 3; ++a) {
        KFbxAnimCurve& t = *temporaries[a];
        const uint32_t mode = t.GetKeyTangentMode(k);
        if (t.GetKeyInterpolation(k) != KFCURVE_INTERPOLATION_CUBIC ||
            (mode != KFCURVE_TANGEANT_USER && mode != KFCURVE_TANGEANT_BREAK))
          continue;
        t.SetKeyTangentMode(k, 0x6100);
        t.SetKeyLeftSlope(k, 0.0f);
        t.SetKeyRightSlope(k, 0.0f);
        t.SetKeyLeftWeight(k, KFCURVE_DEFAULT_WEIGHT, true);
        t.SetKeyRightWeight(k, KFCURVE_DEFAULT_WEIGHT, true);
      }
    // A key below the quality threshold is still written but does not become the reference. With a
    // threshold of 0.5, a key of quality 0.2 leaves the next one to be compared with the last
    // accepted key.
    if (!(mQualityTest && KFbxUnrollQuality(reference, filtered) < mQualityThreshold))
      for (int a = 0; a < 3; ++a)
        reference[a] = filtered[a];
  }

  // With a single key in the span nothing is written back, and the call still returns true.
  if (last != first) {
    if (mNodeKind == 2) {
      double sourceStart[3], tempStart[3], sourceStop[3], tempStop[3];
      double startIndex = 0.0;
      for (int a = 0; a < 3; ++a) {
        // All four samples are taken before any source curve is rewritten, since the offsets below
        // compare the old motion with the filtered one.
        sourceStart[a] = curves[a]->Evaluate(GetStartTime());
        tempStart[a] = temporaries[a]->Evaluate(GetStartTime());
        sourceStop[a] = curves[a]->Evaluate(GetStopTime());
        tempStop[a] = temporaries[a]->Evaluate(GetStopTime());
        startIndex = std::max(startIndex, curves[a]->FindKey(GetStartTime()));
      }
      double inSpan[3] = {0.0, 0.0, 0.0};
      bool inSpanFlip = false;
      // An index above 0 means that some curve has keys before the span, which the filtered part
      // must join; otherwise its offset stays 0.
      if (startIndex > 0.0) inSpanFlip = KFbxEulerOffset(code, inSpan, tempStart, sourceStart);
      tempStop[0] += inSpan[0];
      // A flip negates the middle angle before the offset is added: with an offset of 180, a value
      // of 30 becomes 150, and without a flip 210. The stop values must carry the in-span offset
      // before the offset for the part after the span is derived from them.
      tempStop[1] = inSpanFlip ? inSpan[1] - tempStop[1] : tempStop[1] + inSpan[1];
      tempStop[2] += inSpan[2];
      double after[3];
      const bool afterFlip = KFbxEulerOffset(code, after, sourceStop, tempStop);
      for (int a = 0; a < 3; ++a)
        curves[a]->GetKFCurve()->ReplaceSpanOffset(*temporaries[a]->GetKFCurve(), GetStartTime(), GetStopTime(),
                                                   float(inSpan[a]), float(after[a]), a == 1 && inSpanFlip,
                                                   a == 1 && afterFlip, false, true);
    } else {
      // Without an Euler node kind recorded by CheckNode, the span is replaced with no offsets to
      // match its ends.
      for (int a = 0; a < 3; ++a)
        curves[a]->GetKFCurve()->ReplaceSpan(*temporaries[a]->GetKFCurve(), GetStartTime(), GetStopTime(), false, true);
    }
  }
  unrollDeleteTemporaries(temporaries);
  return true;
}
