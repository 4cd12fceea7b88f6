#pragma once
// KBvhFile: the BVH skeletal motion text: a joint hierarchy (names, offsets,
// channel lists) and one line of channel values per frame. Channel codes:
// 0-2 X/Y/Z position, 3-5 X/Y/Z rotation (degrees). A CHANNELS count outside
// 0..6 is refused: a joint holds at most six codes.

#include "interchange/formats/motion/KMotionTextFile.h"

#include <memory>
#include <vector>

class KFbxAnimCurve;
class KFbxIOSettings;
class KFbxNode;
class KFbxScene;

struct KBvhJoint {
  KBvhJoint* parent = nullptr;
  std::vector<KBvhJoint*> children;
  char name[128] = {};
  int channelCount = 0;
  int channels[6] = {};
  bool endSite = false;
  double offset[4] = {0, 0, 0, 1};
  double translation[4] = {0, 0, 0, 1};
  double rotation[3] = {};
  double previousRotation[3] = {};
  KFbxNode* node = nullptr;
  // Translation X, Y, Z and rotation X, Y, Z of the node in the take's layer.
  KFbxAnimCurve* curves[6] = {};
  // The rotation curves held no key when the motion's keys began.
  bool rotationUnkeyed = false;

  // Values of this joint's channels in order: translation starts at the
  // offset and position channels replace a component; rotation channels
  // compose on the right, the result as kit X-Y-Z Euler angles.
  void ComputeFrame(const double* values);
};

class KBvhFile : public KMotionTextFile {
public:
  explicit KBvhFile(bool messagesEnabled = false);

  void SetSettings(KFbxIOSettings* settings) { mSettings = settings; }
  // Options pass: finds MOTION and reads its header into the options.
  bool ReadOptions();
  // Full parse of the hierarchy and the motion header; the current line is then the first frame's.
  bool ReadHierarchy();
  // Reads the next line's values into every joint's translation and rotation
  // (rotation made nearest to the previous frame's from the second frame on).
  bool ReadFrame(int frameIndex);

  // One node per joint (LimbNode skeletons; an end site is named after its
  // parent with "_End"), the root under parent, the take's animation stack
  // with the six curves of every joint.
  bool CreateSkeleton(KFbxScene* scene, KFbxNode* parent, const char* takeName);
  // Every frame into keys: rotation keys on every joint, translation keys on
  // six-channel joints. Frames: the frame-count option lowered to the file's
  // count (the file's count without settings). False when a frame line is
  // missing or short; the keys set so far stay.
  bool ReadMotion();

  int GetJointCount() const { return int(mJoints.size()); }
  KBvhJoint* GetJoint(int i) { return mJoints[size_t(i)].get(); }
  int GetTotalChannels() const { return mTotalChannels; }
  int GetFrameCount() const { return mFrameCount; }
  double GetFrameTime() const { return mFrameTime; }
  // Rate derived from the frame time (0 when the frame time was unusable).
  double GetFrameRate() const { return mFrameRate; }

  // Writing; the first WriteJoint with root true also writes "HIERARCHY".
  void WriteJoint(const char* name, bool root, const double t[3], int level, bool rotationOnly);
  void WriteEndSite(const double t[3], int level);
  void WriteJointEnd(int level);
  void WriteMotionHeader(int frameCount, double frameTime);
  void BeginFrame() {}
  void WriteFrameValues(bool root, const double t[3], const double zxy[3], bool rotationOnly);
  void EndFrame();

private:
  bool ReadMotionHeader();
  bool ReadRoot();
  bool ReadJointBody(KBvhJoint* joint);
  bool ReadJoint(KBvhJoint* parent);
  bool ReadEndSite(KBvhJoint* parent);
  bool ReadOffset(KBvhJoint* joint);
  bool ReadChannels(KBvhJoint* joint);
  KBvhJoint* AddJoint(KBvhJoint* parent);
  void ClearJoints();

  KFbxIOSettings* mSettings = nullptr;
  std::vector<std::unique_ptr<KBvhJoint>> mJoints;
  std::vector<double> mValues;
  int mTotalChannels = 0;
  int mFrameCount = 0;
  double mFrameTime = 0.0;
  double mFrameRate = 0.0;
};
