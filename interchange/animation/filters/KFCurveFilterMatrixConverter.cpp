// The matrix converter of the KFCurve filter family.

#include "interchange/animation/filters/KFCurveFilterMatrixConverter.h"

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"

namespace {

const char* const kMatrixConverterErrors[] = {
    "No key", "Left unchanged", "Invalid Apply method.  Use KFCurveFilterMatrixConverter::Apply(KFCurveNode&, bool)",
    "Missing at least a transform KFCurve.  pCurveNode must possess T(x, y, z), R(x, y, z), S(x, y, z) KFCurves"};

}  // namespace

KFCurveFilterMatrixConverter::KFCurveFilterMatrixConverter()
    : KFCurveFilter("FCurve Matrix Converter", kMatrixConverterErrors, 4) {
  Reset();
}

void KFCurveFilterMatrixConverter::Reset() {
  KFCurveFilter::Reset();
  mKeysOnFrame = mResampleRotation = mReduceConstantKeys = mLastKeyAtStop = mWriteTranslation = true;
  mSource.Reset();
  mDestination.Reset();
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve&) {
  GetStatus().SetLastErrorWithText(2, "MatrixConverter, invalid apply method.");
  return false;
}

bool KFCurveFilterMatrixConverter::Apply(KFCurve** curves, int count) {
  if (count != 9 || !curves) {
    GetStatus().SetLastErrorWithText(3, "Matrix Converter, You need 9 curves.");
    return false;
  }
  for (int i = 0; i < 9; ++i)
    if (!curves[i]) {
      GetStatus().SetLastErrorWithText(3, "Matrix Converter, You need 9 curves.");
      return false;
    }
  return ConvertTransformCurves(curves);
}

bool KFCurveFilterMatrixConverter::ConvertTransformCurves(KFCurve* curves[9]) {
  KFbxMatrixConversion conversion;
  conversion.source = &mSource;
  conversion.destination = &mDestination;
  conversion.period = mPeriod;
  conversion.spanStart = GetStartTime();
  conversion.spanStop = GetStopTime();
  conversion.alignToPeriod = mKeysOnFrame;
  conversion.keyAtStop = mLastKeyAtStop;
  conversion.writeTranslation = mWriteTranslation;
  conversion.sourceOrder = mSourceOrder;
  conversion.destinationOrder = mDestinationOrder;
  double defaults[9];
  for (int c = 0; c < 9; ++c)
    defaults[c] = curves[c]->GetValue();
  if (!KFbxConvertTransformCurves(conversion, curves, defaults, true)) {
    GetStatus().SetLastErrorWithText(1, "MatrixConverter, the period must be above 0.");
    return false;
  }
  mWriteTranslation = conversion.writeTranslation;
  return true;
}

bool KFCurveFilterMatrixConverter::Apply(KFCurveNode& node, bool) {
  bool result = false;
  if (mSource.Equals(mDestination) && !mForceConversion && mSourceOrder == mDestinationOrder) {
    GetStatus().SetLastErrorWithText(1, "MatrixConverter, No key were changed by filter.");
  } else {
    KFCurve* t[3];
    KFCurve* r[3];
    KFCurve* s[3];
    if (!node.GetTransformCurves(t, r, s)) {
      GetStatus().SetLastErrorWithText(3, "MatrixConverter, Missing curve.");
      return false;
    }
    KFCurve* curves[9] = {t[0], t[1], t[2], r[0], r[1], r[2], s[0], s[1], s[2]};
    result = ConvertTransformCurves(curves);
    if (!result) return false;
  }
  if (mResampleRotation)
    if (KFCurveNode* rotation = node.FindRecursive("R")) {
      rotation->SetRotationOrder(mDestinationOrder);
      KFCurveFilterUnroll unroll;
      unroll.Apply(*rotation, true);
      KFCurveFilterResample resample;
      resample.SetKeepTangents(true);
      resample.SetPeriod(mPeriod);
      resample.SetKeysOnFrame(mKeysOnFrame);
      resample.Apply(*rotation, true);
    }
  if (mReduceConstantKeys) {
    KFCurveFilterConstantKeyReducer reducer;
    reducer.Apply(node, true);
  }
  node.Invalidate(0, true);
  return result;
}
