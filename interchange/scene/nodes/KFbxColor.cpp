/*
 * Stores colour components limited to [0, 1] and compares them exactly. A NaN fails both range
 * tests in the clamp and is stored as it is, so IsValid can be false even after Set.
 */
#include "interchange/scene/nodes/KFbxColor.h"

namespace {

double Clamp01(double value) {
  if (value < 0.0) return 0.0;
  if (value > 1.0) return 1.0;
  return value;
}

bool In01(double value) { return value >= 0.0 && value <= 1.0; }

}  // namespace

KFbxColor& KFbxColor::Set(double red, double green, double blue, double alpha) {
  mRed = Clamp01(red);
  mGreen = Clamp01(green);
  mBlue = Clamp01(blue);
  mAlpha = Clamp01(alpha);
  return *this;
}

bool KFbxColor::IsValid() const { return In01(mRed) && In01(mGreen) && In01(mBlue) && In01(mAlpha); }

bool KFbxColor::operator==(const KFbxColor& other) const {
  return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue && mAlpha == other.mAlpha;
}
