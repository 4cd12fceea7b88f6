#pragma once
// KHtrFile: the HTR segment-motion text: a [Header] of units and conventions,
// [SegmentNames&Hierarchy], [BasePosition], one section of frame values per
// segment and [EndOfFile]. Lengths are read into centimetres (calibration
// unit / scale factor) and angles into degrees.

#include "interchange/formats/motion/KMotionTextFile.h"

#include <vector>

class KFbxAnimCurve;
class KFbxIOSettings;
class KFbxNode;
class KFbxPose;
class KFbxScene;

struct KHtrSegment {
  char name[256] = {};
  char parentName[256] = {};
  double baseTranslation[3] = {};
  double baseRotation[4][4] = {};  // from the base Euler angles with the file's order
  double boneLength = 0.0;
  int parent = -1;  // index of the parent segment, -1 for the root
  // Per frame read by ReadFrameSections: translation (cm) and rotation (degrees, file order).
  std::vector<double> frames;
  KFbxNode* node = nullptr;
  // Translation, rotation and scaling X, Y, Z of the node in the take's layer.
  KFbxAnimCurve* curves[9] = {};
};

class KHtrFile : public KMotionTextFile {
public:
  explicit KHtrFile(bool messagesEnabled = false);

  void SetSettings(KFbxIOSettings* settings) { mSettings = settings; }
  bool ReadOptions();
  // Header, hierarchy and base positions; the current line is then the first
  // frame section's. A parent named after its child, a second root or no
  // root refuses the file.
  bool ReadHierarchy();
  // Up to frameCount frames of every segment's section (any section order);
  // the rest of each section is skipped.
  bool ReadFrameSections(int frameCount);

  // One LimbNode node per segment (the root under parent), its base in the
  // pivots or the local transform by the base options, the take's stack with
  // nine curves per segment, and an "_End" child under every leaf.
  bool CreateSkeleton(KFbxScene* scene, KFbxNode* parent, const char* takeName);
  // The frame sections into keys (frame-count option lowered to NumFrames),
  // end nodes placed along their parent's post-rotation, then the kit's
  // rotation filter and constant key reducer. Keys set before a failure stay.
  bool ReadMotion(KFbxNode* parent);
  // A rest pose "<parentName>_RESTPOSE" of every segment's base, added to the scene.
  bool CreateRestPose(KFbxScene* scene, const char* parentName);
  // The first rest pose of the scene named "<name>_RESTPOSE"; null when none.
  static KFbxPose* FindRestPose(KFbxScene* scene, const char* name);

  int GetSegmentCount() const { return int(mSegments.size()); }
  const KHtrSegment& GetSegment(int i) const { return mSegments[size_t(i)]; }
  int GetDeclaredSegmentCount() const { return mSegmentCount; }
  int GetFrameCount() const { return mFrameCount; }
  int GetDataFrameRate() const { return mDataFrameRate; }
  int GetEulerOrderCode() const { return mOrderCode; }
  double GetLengthFactor() const { return mCalibrationFactor / mScaleFactor; }
  double GetRotationFactor() const { return mRotationFactor; }
  int GetBoneLengthAxis() const { return mBoneAxis; }

  void WriteHeader(int segmentCount, int frameCount, int frameRate);
  void WriteHierarchyHeader();
  void WriteHierarchyLine(const char* segment, const char* parent);
  void WriteBaseHeader();
  void WriteBaseLine(const char* name, const double t[3], const double r[3], double length);
  void WriteFrameHeader(const char* name);
  void WriteFrameLine(int frameNumber, const double t[3], const double r[3]);
  void WriteEnd();

private:
  enum { kHtrFailed = 0, kHtrDone = 1, kHtrNextLine = 2 };
  int ReadHeaderLine();
  bool ReadHierarchyLine();
  bool ReadBaseLine();
  bool ReadNumbers(double* values, int count, double scale);

  KFbxIOSettings* mSettings = nullptr;
  int mVersion = 1;
  int mSegmentCount = 0;
  int mFrameCount = 0;
  int mDataFrameRate = 60;
  bool mTypeOk = false;
  bool mDataOk = false;
  int mOrderCode = 0;
  double mCalibrationFactor = 0.1;
  double mRotationFactor = 1.0;
  int mGravityAxis = 1;
  int mBoneAxis = 1;
  double mScaleFactor = 1.0;
  int mSection = -1;
  int mCounter = 0;
  std::vector<KHtrSegment> mSegments;
};
