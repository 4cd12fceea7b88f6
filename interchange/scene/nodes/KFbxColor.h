#pragma once
// KFbxColor: red, green, blue and alpha as doubles in [0, 1]. Every setter
// clamps; the copy constructor copies as is. The default is opaque white.

class KFbxColor {
public:
  KFbxColor() = default;
  KFbxColor(double red, double green, double blue, double alpha = 1.0) { Set(red, green, blue, alpha); }
  KFbxColor(const KFbxColor& other) = default;
  // Clamped again, unlike the copy constructor.
  KFbxColor& operator=(const KFbxColor& other) { return Assign(other); }
  ~KFbxColor() = default;

  // Each value clamped to [0, 1]; answers this colour.
  KFbxColor& Set(double red, double green, double blue, double alpha = 1.0);
  KFbxColor& Assign(const KFbxColor& other) { return Set(other.mRed, other.mGreen, other.mBlue, other.mAlpha); }
  // Every component within [0, 1] (NaN fails).
  bool IsValid() const;
  // Exact comparison of the four components.
  bool operator==(const KFbxColor& other) const;
  bool operator!=(const KFbxColor& other) const { return !(*this == other); }
  // Component i: 0 red, 1 green, 2 blue, 3 alpha (no range test).
  double* At(int i) { return &mRed + i; }
  const double* ConstAt(int i) const { return &mRed + i; }

  double mRed = 1.0;
  double mGreen = 1.0;
  double mBlue = 1.0;
  double mAlpha = 1.0;
};
