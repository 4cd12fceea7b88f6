// The matrix converter on animation curve nodes.

#include "interchange/animation/filters/KFbxAnimFilterMatrixConverter.h"

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"

#include <cmath>
#include <vector>

namespace {

// Rewrites nine translation, rotation and scaling curves for a new transform set-up. The curve
// overloads only check their input and convert, while the node overload first gathers or creates
// the curves, then converts, unrolls, reduces and prunes them in that order. Both routes meet in
// Convert, which fills a KFbxMatrixConversion from the members. The index of a text here is the
// status number given to GetStatus().
const char* const kAnimMatrixConverterErrors[] = {
    "No key", "Left unchanged", "Invalid Apply method.  Use KFCurveFilterMatrixConverter::Apply(KFCurveNode&, bool)",
    "Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), S(x, y, z) KFCurves"};

}  // namespace

KFbxAnimFilterMatrixConverter::KFbxAnimFilterMatrixConverter()
    : KFbxAnimCurveFilter("FCurve Matrix Converter", kAnimMatrixConverterErrors, 4) {
  Reset();
}

void KFbxAnimFilterMatrixConverter::Reset() {
  mSamplingNode = nullptr;
  mAlignToPeriod = mUnrollRotation = mReduceKeys = mKeyAtStopTime = mWriteTranslation = true;
  mSource.Reset();
  mDestination.Reset();
  KFbxAnimCurveFilter::Reset();
}

bool KFbxAnimFilterMatrixConverter::NeedApply(KFbxAnimCurve&) { return false; }
bool KFbxAnimFilterMatrixConverter::NeedApply(KFbxObject*, KFbxAnimStack*) { return false; }
bool KFbxAnimFilterMatrixConverter::NeedApply(KFbxAnimStack*) { return false; }
bool KFbxAnimFilterMatrixConverter::Apply(KFbxAnimCurve&) { return false; }
bool KFbxAnimFilterMatrixConverter::Apply(KFbxObject*, KFbxAnimStack*) { return false; }
bool KFbxAnimFilterMatrixConverter::Apply(KFbxAnimStack*) { return false; }

// Tests the pointers only; whether the two set-ups differ is decided later, in Apply.
bool KFbxAnimFilterMatrixConverter::NeedApply(KFbxAnimCurveNode* nodes[3]) {
  return nodes && nodes[0] && nodes[1] && nodes[2];
}

bool KFbxAnimFilterMatrixConverter::Apply(KFbxAnimCurve** curves, int count) {
  if (count != 9 || !curves) {
    GetStatus().SetLastErrorWithText(3, "Matrix Converter, You need 9 curves.");
    return false;
  }
  // The converted defaults land in this local array and are dropped; callers who need them use the
  // overload that takes defaults.
  double defaults[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
  return Apply(curves, defaults);
}

bool KFbxAnimFilterMatrixConverter::Apply(KFbxAnimCurve* curves[9], double defaults[9]) {
  // Convert dereferences every entry without a test, so all nine are checked here first.
  for (int c = 0; c < 9; ++c)
    if (!curves[c] || !curves[c]->GetKFCurve()) {
      GetStatus().SetLastErrorWithText(3, "Matrix Converter, You need 9 curves.");
      return false;
    }
  return Convert(curves, defaults);
}

bool KFbxAnimFilterMatrixConverter::Convert(KFbxAnimCurve* curves[9], double defaults[9]) {
  KFCurve* legacy[9];
  for (int c = 0; c < 9; ++c)
    legacy[c] = curves[c]->GetKFCurve();
  KFbxMatrixConversion conversion;
  conversion.source = &mSource;
  conversion.destination = &mDestination;
  conversion.period = mPeriod;
  conversion.spanStart = GetStartTime();
  conversion.spanStop = GetStopTime();
  conversion.alignToPeriod = mAlignToPeriod;
  conversion.keyAtStop = mKeyAtStopTime;
  conversion.writeTranslation = mWriteTranslation;
  conversion.sourceOrder = mSourceOrder;
  conversion.destinationOrder = mDestinationOrder;
  // With a sampling node, rotation is read by evaluating the whole node instead of its three
  // curves one by one, so the node's quaternion interpolation counts.
  if (mSamplingNode) {
    mSamplingNode->GetKFCurveNode(false);
    KFbxAnimCurveNode* node = mSamplingNode;
    conversion.sampleRotation = [node](KTime t, double r[3]) {
      double values[4] = {0, 0, 0, 0};
      node->Evaluate(values, t);
      for (int j = 0; j < 3; ++j)
        r[j] = values[j];
    };
  }
  if (!KFbxConvertTransformCurves(conversion, legacy, defaults, false)) {
    GetStatus().SetLastErrorWithText(1, "MatrixConverter, the period must be above 0.");
    return false;
  }
  // The conversion may change this switch, and the changed value stays for later calls until it is
  // set again or Reset.
  mWriteTranslation = conversion.writeTranslation;
  return true;
}

bool KFbxAnimFilterMatrixConverter::Apply(KFbxAnimCurveNode* nodes[3]) {
  if (!NeedApply(nodes)) return false;
  std::vector<KFbxAnimCurve*> curves;
  for (int n = 0; n < 3; ++n)
    for (unsigned channel = 0; channel < nodes[n]->GetChannelsCount(); ++channel) {
      KFbxAnimCurve* curve = nodes[n]->GetCurve(int(channel), 0);
      // A channel without a curve gets an empty one, because the conversion needs all nine; those
      // still without keys at the end are removed again below.
      if (!curve) curve = nodes[n]->CreateCurve(nodes[n]->GetName(), int(channel));
      if (curve) curves.push_back(curve);
    }
  if (curves.size() != 9) {
    GetStatus().SetLastErrorWithText(3, "MatrixConverter, Missing curve.");
    return false;
  }
  bool result = false;
  // With equal slots and orders and no force, the conversion is skipped and the result stays
  // false, yet the unroll, reduction and pruning below still run. False therefore does not mean
  // that the curves are unchanged.
  if (mSource.Equals(mDestination) && !mForce && mSourceOrder == mDestinationOrder) {
    GetStatus().SetLastErrorWithText(1, "MatrixConverter, No key were changed by filter.");
  } else {
    double defaults[9];
    for (int n = 0; n < 3; ++n)
      for (int j = 0; j < 3; ++j) {
        double value = nodes[n]->GetChannelValue(j, n == 2 ? 1.0 : 0.0);
        // A scaling default within 1e-6 of zero is replaced by 1, so 0.0000005 becomes 1 while
        // 0.01 is kept.
        if (n == 2 && std::abs(value) <= 1e-6) value = 1.0;
        defaults[n * 3 + j] = value;
      }
    mSamplingNode = nodes[1]->GetQuaternionInterpolation() != 0 ? nodes[1] : nullptr;
    result = Convert(curves.data(), defaults);
    // Cleared at once, since the curve overloads also go through Convert and must not sample the
    // node of an earlier call.
    mSamplingNode = nullptr;
    if (!result) return false;
    for (int n = 0; n < 3; ++n)
      for (int j = 0; j < 3; ++j)
        nodes[n]->SetChannelValue(j, defaults[n * 3 + j]);
  }
  if (mUnrollRotation) {
    // The rotation curves are in the destination order by now, and the unroll filter takes its
    // order from the node's view, so the order is set before it runs.
    if (KFCurveNode* view = nodes[1]->GetKFCurveNode(false)) view->SetRotationOrder(mDestinationOrder);
    nodes[1]->DestroyKFCurveNode();
    KFbxAnimFilterUnroll unroll;
    unroll.SetCleanTangents(true);
    unroll.Apply(*nodes[1]);
    KFbxAnimCurveFilterResample resample;
    resample.SetKeysOnFrame(mAlignToPeriod);
    resample.SetPeriod(mPeriod);
    resample.SetKeepTangents(true);
    resample.Apply(*nodes[1]);
  }
  if (mReduceKeys) {
    KFbxAnimCurveFilterConstantKeyReducer reducer;
    // Runs after the resampling, which would otherwise put keys back on reduced curves.
    reducer.Apply(curves.data(), int(curves.size()));
  }
  for (int n = 0; n < 3; ++n)
    for (int j = 0; j < 3; ++j) {
      KFbxAnimCurve* curve = nodes[n]->GetCurve(j, 0);
      // The curve is disconnected before it is deleted. The pointers in curves may dangle from
      // here on, so nothing after this loop may use them.
      if (curve && curve->GetKeyCount() == 0) {
        nodes[n]->DisconnectFromChannel(curve, j);
        curve->Delete();
      }
    }
  return result;
}
