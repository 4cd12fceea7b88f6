#pragma once
// KFbxAxisConvention: which axis points up, which is the front and how the
// coordinate system turns, each an axis index (0 X, 1 Y, 2 Z) with a sign.
// The conversion of a scene or of a node hierarchy from another system to
// this one lives in KFbxAxisConversion.cpp.

#include "interchange/base/math/KFbxMat44.h"

#include <vector>

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxNode;
class KFbxScene;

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

  // Scene conversion (KFbxAxisConversion.cpp). M is the conversion matrix
  // from a source system S to this one: a point p of S becomes p x M (row
  // vectors, M = Q(S)^-1 x Q(this)), a signed permutation without translation.
  void GetConversionMatrix(const KFbxAxisConvention& source, KFbxAffineMat44& out) const;
  // From the scene's system to this one: the top-level nodes, every camera
  // up vector and cluster, the poses; then this system is stored in the
  // scene's settings. Nothing for a null scene or one already in this system.
  void ConvertScene(KFbxScene* scene) const;
  // The node work of a conversion from source; nothing when source equals
  // this. First phase (skipped with secondPhaseOnly): the root's children's
  // translations, translation curves, pre-rotations, rotation offsets and
  // rotation limits. Second phase: camera up vectors and clusters of every
  // node below the root.
  void ConvertNodes(KFbxNode* root, const KFbxAxisConvention& source, bool secondPhaseOnly) const;
  void ConvertNodesFull(KFbxNode* root, const KFbxAxisConvention& source) const { ConvertNodes(root, source, false); }
  void ConvertChildren(KFbxNode* root, const KFbxAxisConvention& source) const { ConvertNodes(root, source, false); }
  // The conversion carried by the rotation of root, whose name must contain
  // "Fbx_Root"; its children keep their local transforms.
  void ConvertUnderRoot(KFbxScene* scene, KFbxNode* root) const;
  bool IsLeftHanded() const;

  // The steps, with M the conversion matrix.
  static void ConvertPoses(KFbxScene* scene, const KFbxAffineMat44& m);
  static void ConvertCameraUpVector(KFbxNode* node, const KFbxAffineMat44& m);
  static void ConvertClusters(KFbxNode* node, const KFbxAffineMat44& m);
  static void AdjustClusters(KFbxNode* node, const KFbxAffineMat44& m) { ConvertClusters(node, m); }
  static void ConvertRotationOffset(KFbxNode* node, const KFbxAffineMat44& m);
  static void ConvertPreRotation(KFbxNode* node, const KFbxAffineMat44& m);
  static void ConvertRotationLimits(KFbxNode* node, const KFbxAffineMat44& m);
  void SwapTranslationValues(const std::vector<KFbxNode*>& nodes, const KFbxAxisConvention& source) const;
  void SwapTranslationCurves(const std::vector<KFbxAnimCurveNode*>& curveNodes, const KFbxAxisConvention& source) const;
  // Keys' values and tangents negated when factor is negative.
  static void NegateCurve(KFbxAnimCurve* curve, double factor);

  int upAxis = 1, upSign = 1;
  int frontAxis = 2, frontSign = 1;
  int coordAxis = 0, coordSign = 1;
};
