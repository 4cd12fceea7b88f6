/*
 * Parses the text of a BVH file into a tree of joints and decodes its frame lines, and prints the
 * same format back a piece at a time. ReadHierarchy walks the joint blocks by recursion, then
 * reads the motion header and sizes the value buffer; after that ReadFrame is called once per
 * frame line. ReadOptions is a lighter pass that skips to MOTION and hands the frame count and
 * rate to the settings. Both passes share the base class's line cursor, so each starts with
 * Rewind. The writers keep no state of their own, and their caller must nest and order the calls
 * as the format needs.
 */
#include "interchange/formats/motion/KBvhFile.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/io/KFbxIOSettings.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

const char* const kBvhSeparators = " \t\r\n";
const char* const kBvhChannelNames[6] = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"};
const char* const kBvhFrameCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kBvhFrameRateOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
const char* const kBvhReferenceOption = "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode";

// The values of these enums are positions in the keyword tables below, because MatchKeyword's
// result is compared with them; a table and its enum must change together.
enum { kBvhHierarchy = 0, kBvhMotion = 1 };
enum { kBvhOpen = 0, kBvhOffset, kBvhChannels, kBvhJointWord, kBvhEndSite, kBvhClose };
enum { kBvhFrames = 0, kBvhFrameTime = 1 };

// Rounding residue such as 3e-17 becomes a plain 0 in the OFFSET lines, while 0.00002 passes
// unchanged.
double BvhZeroSmall(double v) { return std::fabs(v) <= 0.00001 ? 0.0 : v; }

}  // namespace

// The caller passes the joint's own slice of the frame line. Channels may come in whatever order
// the file lists: Zrotation Xrotation Yrotation has the codes 5, 3, 4, which fill the angle slots
// 2, 0, 1.
void KBvhJoint::ComputeFrame(const double* values) {
  for (int i = 0; i < 4; ++i)
    translation[i] = offset[i];
  KFbxDouble44 accumulated;
  KFbxMatrixSetIdentity(accumulated);
  for (int c = 0; c < channelCount; ++c) {
    const int code = channels[c];
    if (code < 3) {
      translation[code] = values[c];
    } else {
      double angles[3] = {0, 0, 0};
      angles[code - 3] = values[c];
      KFbxDouble44 axis;
      KFbxMakeRotationMatrix(axis, angles);
      // Row vectors: a later channel's rotation applies before the earlier ones.
      KFbxMatrixMultiply3x3(accumulated, axis, accumulated);
    }
  }
  KFbxMatrixToEuler(rotation, accumulated);
}

KBvhFile::KBvhFile(bool messagesEnabled) : KMotionTextFile("BioVision", kBvhSeparators, "", true, messagesEnabled) {}

// mTotalChannels is a running sum that ReadChannels adds to, so it must go back to zero together
// with the joints.
void KBvhFile::ClearJoints() {
  mJoints.clear();
  mTotalChannels = 0;
}

// mJoints owns the joints, and the parent and child links are plain pointers to them. They stay
// valid while the vector grows because each joint is its own allocation. Joints are appended as
// the file names them, a parent before its children, and both ReadFrame and CreateSkeleton depend
// on that order.
KBvhJoint* KBvhFile::AddJoint(KBvhJoint* parent) {
  mJoints.push_back(std::make_unique<KBvhJoint>());
  KBvhJoint* joint = mJoints.back().get();
  joint->parent = parent;
  if (parent) parent->children.push_back(joint);
  return joint;
}

bool KBvhFile::ReadOptions() {
  KMotionKeyword sections[] = {{"HIERARCHY", 0}, {"MOTION", 0}, {"", 0}};
  bool result = false;
  if (Rewind()) {
    ResetKeywords(sections);
    while (!AtEnd()) {
      // The keyword is matched before NextLine replaces the line, and both results are kept
      // because MOTION is useful only if a line follows it.
      const int word = MatchKeyword(sections);
      const bool more = NextLine();
      if (word == kBvhMotion) {
        result = more ? ReadMotionHeader() : Fault("the MOTION section is cut short");
        break;
      }
      if (!more) {
        Fault("the file holds no MOTION section");
        break;
      }
    }
  }
  if (mSettings) mSettings->SetBoolOption(kBvhReferenceOption, true);
  return result;
}

bool KBvhFile::ReadMotionHeader() {
  KMotionKeyword header[] = {{"Frames:", 0}, {"Frame Time:", 0}, {"", 0}};
  if (AtEnd() || MatchKeyword(header) != kBvhFrames) return Fault("\"Frames:\" expected after MOTION");
  int count = 0;
  if (!ReadInt(count)) return Fault("the frame count cannot be read");
  if (!NextLine()) return Fault("\"Frame Time:\" expected after the frame count");
  double frameTime = 0.0;
  if (MatchKeyword(header) != kBvhFrameTime) return Fault("\"Frame Time:\" expected after the frame count");
  if (!ReadDouble(frameTime, 1.0)) return Fault("the frame time cannot be read");
  mFrameCount = count < 0 ? 0 : count;
  mFrameTime = frameTime;
  mFrameRate = 0.0;
  if (frameTime > 0.0 && frameTime < DBL_MAX) {
    // The rate is rounded to a whole number: 0.0333333 gives 30.00003 and becomes 30, 0.0333667
    // gives 29.97 and becomes 30 too. An exact half goes down, so 0.4 gives 2. mFrameTime keeps
    // the file's own value.
    const double rate = 1.0 / frameTime;
    const double whole = std::floor(rate);
    mFrameRate = rate - whole > 0.5 ? whole + 1.0 : whole;
    if (mSettings) mSettings->GetImportMotionOptions().SetTimeMode(0, mFrameRate);
  } else {
    // An unusable frame time leaves mFrameRate at 0 and derives the period from the rate option:
    // 25 gives 0.04 seconds, and without a positive rate the period is 0.
    const double rate = mSettings ? mSettings->GetDoubleOption(kBvhFrameRateOption, 0.0) : 0.0;
    mFrameTime = rate > 0.0 ? 1.0 / rate : 0.0;
  }
  if (mSettings) mSettings->SetIntOption(kBvhFrameCountOption, mFrameCount);
  return true;
}

bool KBvhFile::ReadHierarchy() {
  KMotionKeyword sections[] = {{"HIERARCHY", 0}, {"MOTION", 0}, {"", 0}};
  KMotionKeyword root[] = {{"ROOT", 0}, {"", 0}};
  if (!Rewind()) return false;
  // Success comes only at MOTION. A further HIERARCHY section is parsed as well, and ClearJoints
  // in ReadRoot makes it replace the one before.
  for (;;) {
    if (AtEnd()) return false;
    const int word = MatchKeyword(sections);
    if (word == kBvhHierarchy) {
      if (!NextLine()) return false;
      if (MatchKeyword(root) != 0) return Fault("ROOT expected after HIERARCHY");
      if (!ReadRoot()) return false;
      if (!NextLine()) return Fault("the file holds no MOTION section");
    } else if (word == kBvhMotion) {
      if (!NextLine()) return Fault("the MOTION section is cut short");
      if (!ReadMotionHeader()) return false;
      // ReadChannels has added up the whole hierarchy by now, so ReadFrame gets one slot per
      // channel.
      mValues.assign(size_t(mTotalChannels), 0.0);
      return true;
    } else {
      return Fault("HIERARCHY or MOTION expected");
    }
  }
}

bool KBvhFile::ReadRoot() {
  ClearJoints();
  KBvhJoint* joint = AddJoint(nullptr);
  if (!ReadToken(joint->name, 127)) return Fault("the root joint has no name");
  return ReadJointBody(joint);
}

bool KBvhFile::ReadJoint(KBvhJoint* parent) {
  KBvhJoint* joint = AddJoint(parent);
  if (!ReadToken(joint->name, 127)) return Fault("a joint has no name");
  return ReadJointBody(joint);
}

// Returns with the cursor on the line of the closing brace; the loop of the calling joint, or
// ReadHierarchy after the root, then steps on with NextLine. OFFSET and CHANNELS are required, in
// that order, before the first child.
bool KBvhFile::ReadJointBody(KBvhJoint* joint) {
  KMotionKeyword block[] = {{"{", 0}, {"OFFSET", 0}, {"CHANNELS", 0}, {"JOINT", 0}, {"End Site", 0}, {"}", 0}, {"", 0}};
  if (!NextLine()) return false;
  if (MatchKeyword(block) != kBvhOpen) return Fault("\"{\" expected after joint \"%s\"", joint->name);
  if (!NextLine() || !ReadOffset(joint)) return false;
  if (!NextLine() || !ReadChannels(joint)) return false;
  for (;;) {
    if (!NextLine()) return false;
    const int word = MatchKeyword(block);
    if (word == kBvhClose) return true;
    if (word == kBvhJointWord) {
      if (!ReadJoint(joint)) return false;
    } else if (word == kBvhEndSite) {
      if (!ReadEndSite(joint)) return false;
    } else {
      return Fault("JOINT, End Site or \"}\" expected in joint \"%s\"", joint->name);
    }
  }
}

bool KBvhFile::ReadEndSite(KBvhJoint* parent) {
  KMotionKeyword block[] = {{"{", 0}, {"OFFSET", 0}, {"CHANNELS", 0}, {"JOINT", 0}, {"End Site", 0}, {"}", 0}, {"", 0}};
  KBvhJoint* joint = AddJoint(parent);
  strcpy(joint->name, "End");
  // An end site has no CHANNELS line, so its channelCount stays 0 and it takes no values from a
  // frame line.
  joint->endSite = true;
  if (!NextLine()) return false;
  if (MatchKeyword(block) != kBvhOpen) return Fault("\"{\" expected after End Site");
  if (!NextLine() || !ReadOffset(joint)) return false;
  if (!NextLine()) return false;
  return MatchKeyword(block) == kBvhClose || Fault("\"}\" expected after the End Site's OFFSET");
}

bool KBvhFile::ReadOffset(KBvhJoint* joint) {
  KMotionKeyword offset[] = {{"OFFSET", 0}, {"", 0}};
  if (MatchKeyword(offset) != 0) return Fault("OFFSET expected");
  for (int i = 0; i < 3; ++i)
    if (!ReadDouble(joint->offset[i], 1.0)) return Fault("OFFSET needs three numbers");
  joint->offset[3] = 1.0;
  return true;
}

bool KBvhFile::ReadChannels(KBvhJoint* joint) {
  KMotionKeyword channels[] = {{"CHANNELS", 0}, {"", 0}};
  KMotionKeyword names[] = {{kBvhChannelNames[0], 0},
                            {kBvhChannelNames[1], 0},
                            {kBvhChannelNames[2], 0},
                            {kBvhChannelNames[3], 0},
                            {kBvhChannelNames[4], 0},
                            {kBvhChannelNames[5], 0},
                            {"", 0}};
  int n = 0;
  if (MatchKeyword(channels) != 0) return Fault("CHANNELS expected");
  if (!ReadInt(n)) return Fault("the CHANNELS count cannot be read");
  // A joint holds six codes and the frame buffer is sized from the total.
  if (n < 0 || n > 6) return Fault("CHANNELS counts %d channels where a joint has 0 to 6", n);
  joint->channelCount = n;
  mTotalChannels += n;
  for (int i = 0; i < n; ++i) {
    const int code = MatchKeyword(names);
    if (code < 0) return Fault("channel %d of %d is not a channel name", i + 1, n);
    joint->channels[i] = code;
  }
  return true;
}

// The index does not seek: it names the frame in messages and tells whether a previous rotation
// exists. Frames therefore have to be read in file order, starting with index 0.
bool KBvhFile::ReadFrame(int frameIndex) {
  if (!NextLine()) return Fault("frame %d of the %d the header counts is missing", frameIndex + 1, mFrameCount);
  for (int i = 0; i < mTotalChannels; ++i)
    if (!ReadDouble(mValues[size_t(i)], 1.0))
      return Fault("frame %d: value %d of the %d its channels need cannot be read", frameIndex + 1, i + 1,
                   mTotalChannels);
  // The pointer walks the line joint by joint in mJoints order. With a six-channel root and a
  // three-channel child, the root takes values 0 to 5 and the child 6 to 8.
  const double* values = mValues.data();
  const KFbxRotationOrder xyz(0);
  for (auto& joint : mJoints) {
    if (joint->endSite) continue;
    joint->ComputeFrame(values);
    values += joint->channelCount;
    if (frameIndex > 0) {
      double nearest[3];
      // Angles taken from a matrix can jump by a full turn between frames. The equivalent nearest
      // to the last frame, such as 181 instead of -179 after 179, keeps the curves continuous.
      xyz.ClosestEuler(nearest, joint->rotation, joint->previousRotation);
      for (int k = 0; k < 3; ++k)
        joint->rotation[k] = nearest[k];
    }
    for (int k = 0; k < 3; ++k)
      joint->previousRotation[k] = joint->rotation[k];
  }
  return true;
}

// The block stays open so that children can be written inside it; WriteJointEnd with the same
// level closes it. The root gets six channels even when rotationOnly is set.
void KBvhFile::WriteJoint(const char* name, bool root, const double t[3], int level, bool rotationOnly) {
  if (root) {
    Print(level, "%s\n", "HIERARCHY");
    Print(level, "%s %s\n", "ROOT", name);
  } else {
    Print(level, "%s %s\n", "JOINT", name);
  }
  Print(level, "%s\n", "{");
  Print(level + 1, "%s %g %g %g\n", "OFFSET", BvhZeroSmall(t[0]), BvhZeroSmall(t[1]), BvhZeroSmall(t[2]));
  if (root || !rotationOnly)
    Print(level + 1, "%s 6 %s %s %s %s %s %s\n", "CHANNELS", "Xposition", "Yposition", "Zposition", "Zrotation",
          "Xrotation", "Yrotation");
  else
    Print(level + 1, "%s 3 %s %s %s\n", "CHANNELS", "Zrotation", "Xrotation", "Yrotation");
}

void KBvhFile::WriteEndSite(const double t[3], int level) {
  Print(level, "%s\n", "End Site");
  Print(level, "%s\n", "{");
  Print(level + 1, "%s %g %g %g\n", "OFFSET", BvhZeroSmall(t[0]), BvhZeroSmall(t[1]), BvhZeroSmall(t[2]));
  Print(level, "%s\n", "}");
}

void KBvhFile::WriteJointEnd(int level) { Print(level, "%s\n", "}"); }

void KBvhFile::WriteMotionHeader(int frameCount, double frameTime) {
  Print(0, "%s\n", "MOTION");
  Print(0, "%s\t%d\n", "Frames:", frameCount);
  Print(0, "%s\t%g\n", "Frame Time:", frameTime);
}

// root and rotationOnly have to match the joint's WriteJoint call, or the columns shift against
// its CHANNELS line. The angles go out last to first: zxy[2] falls under Zrotation, zxy[1] under
// Xrotation, zxy[0] under Yrotation. The trailing blank lets the next joint continue the line
// until EndFrame breaks it.
void KBvhFile::WriteFrameValues(bool root, const double t[3], const double zxy[3], bool rotationOnly) {
  if (root || !rotationOnly)
    Print(0, "%g %g %g %g %g %g ", t[0], t[1], t[2], zxy[2], zxy[1], zxy[0]);
  else
    Print(0, "%g %g %g ", zxy[2], zxy[1], zxy[0]);
}

void KBvhFile::EndFrame() { Print(0, "\n"); }
