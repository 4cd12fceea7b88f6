#pragma once
// KFbxAxisConvention: which axis points up, which is the front and how the
// coordinate system turns, each an axis index (0 X, 1 Y, 2 Z) with a sign.

class KFbxAxisConvention {
public:
  enum EUpVector { XAxis = 1, YAxis = 2, ZAxis = 3 };
  enum EFrontVector { ParityEven = 1, ParityOdd = 2 };
  enum ECoordSystem { RightHanded = 0, LeftHanded = 1 };
  // Predefined systems by index 0-6; any other index gives index 3.
  enum EPredefined { eZUp = 0, eYUp = 1, eMax = 2, eMayaYUp = 3, eMotionBuilder = 4, eOpenGL = 5, eDirectX = 6 };

  KFbxAxisConvention() = default;
  explicit KFbxAxisConvention(int predefined);
  KFbxAxisConvention(const KFbxAxisConvention&) = default;
  KFbxAxisConvention& operator=(const KFbxAxisConvention&) = default;
  virtual ~KFbxAxisConvention() = default;

  KFbxAxisConvention& Assign(const KFbxAxisConvention& other) { return *this = other; }
  // Up code +-1..+-3 (X, Y, Z, sign = up sign), front code +-1..+-2 (parity
  // even or odd among the two axes left), coordinate system 0 right-handed,
  // else left-handed. A code outside those ranges leaves the system
  // unchanged and answers false (the tables would be read past their end).
  bool Build(int up, int front, int coordinateSystem);

  bool operator==(const KFbxAxisConvention& other) const;
  bool operator!=(const KFbxAxisConvention& other) const { return !(*this == other); }

  // 1 for up axis X, 3 for Z, 2 otherwise; sign receives the up sign.
  int GetUpVector(int& sign) const;
  // 1 for front axis X; for Y 2 unless the up axis is X (then 1); 2 otherwise.
  int GetFrontVector(int& sign) const;
  // index = |code| - 1, negative = code < 0.
  static void SplitAxisCode(int code, int& index, bool& negative);

  int upAxis = 1, upSign = 1;
  int frontAxis = 2, frontSign = 1;
  int coordAxis = 0, coordSign = 1;
};
