/*
 * Turns the lines of AMC motion into keys on a skeleton's bone curves, and the values of bound
 * nodes back into such lines. Reading takes two passes over one file: Scan counts the frames and
 * puts the start time and the count into the settings, then Read takes them from there and hands
 * the numbers of a bone line to KAsfBone::ApplyFrame. Both passes share the text cursor, and
 * ReadFrame leaves it on the first line that does not belong to its frame. For writing,
 * WriteHeader comes first, then one WriteFrame per time, which walks down the bone tree and passes
 * the accumulated scale from bone to child.
 */
#include "interchange/formats/motion/KAmcFile.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/KMotionCurves.h"
#include "interchange/io/KFbxIOSettings.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

const char* const kAmcSeparators = " \t,()\r\n";
const char* const kAmcStartOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
const char* const kAmcCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";

// The enumerators are positions in kWords of AmcKeywords, so both lists must keep the same order.
// kAmcOther is the bare ":" that stands behind the known keywords.
enum {
  kAmcFormat = 0,
  kAmcFullySpecified,
  kAmcDegrees,
  kAmcAsfFile,
  kAmcAsfPath,
  kAmcSamples,
  kAmcFrameRange,
  kAmcKeyframeList,
  kAmcSmpte,
  kAmcOther
};

void AmcKeywords(KMotionKeyword (&table)[11]) {
  static const char* const kWords[10] = {
      ":FORMAT",      ":FULLY-SPECIFIED", ":DEGREES", ":ASF-FILE", ":ASF-PATH", ":SAMPLES-PER-SECOND",
      ":FRAME-RANGE", ":KEYFRAME-LIST",   ":SMPTE",   ":"};
  for (int i = 0; i < 10; ++i)
    table[i] = {kWords[i], 0};
  table[10] = {"", 0};
}

// Opens (reserving keys) the key-change bracket of every curve of bone and
// its children: each curve's keys are stored side by side and merged once at
// the end.
void AmcBracketCurves(KAsfBone* bone, int reserve) {
  // Taken before the first key goes in: FinishCurves passes it to the rotation filter at the end,
  // when the curves already hold keys.
  bone->rotationUnkeyed = KMotionCurvesUnkeyed(bone->curves + 3);
  for (KFbxAnimCurve* curve : bone->curves) {
    if (!curve) continue;
    curve->ReserveKeys(reserve);
    curve->BeginKeyChanges();
  }
  for (auto& child : bone->children)
    AmcBracketCurves(child.get(), reserve);
}

// Closes the brackets and filters the curves bone by bone, each bone's while
// its keys are still in the cache.
void AmcFinishAll(KAsfBone* bone) {
  // The brackets of a bone close before FinishCurves, which counts the keys and may delete the
  // curves and null their slots.
  if (!bone) return;
  for (KFbxAnimCurve* curve : bone->curves)
    if (curve) curve->EndKeyChanges();
  bone->FinishCurves();
  bone->rotationUnkeyed = false;
  for (auto& child : bone->children)
    AmcFinishAll(child.get());
}

}  // namespace

KAmcFile::KAmcFile(bool messagesEnabled) : KMotionTextFile("AMC", kAmcSeparators, "#", true, messagesEnabled) {}

// A digit, a sign or a point at the cursor marks a frame number; such a line ends the bone lines
// of the frame before it.
bool KAmcFile::AtFrameLine() const {
  const char* at = GetCursor();
  return at && (std::isdigit(static_cast<unsigned char>(*at)) || *at == '-' || *at == '+' || *at == '.');
}

// A missing value and FIRSTFRAME-INDEXED are refused; other values pass without a message.
bool KAmcFile::CheckFormat() {
  char token[64];
  if (!*GetCursor() || !ReadToken(token, 63)) return Fault(":FORMAT has no value");
  if (strcasecmp(token, "FIRSTFRAME-INDEXED") == 0) {
    ReportError("Unsupported DOF line format\n");
    return false;
  }
  return true;
}

bool KAmcFile::Scan() {
  if (!IsOpen() || !Rewind()) return false;
  KMotionKeyword words[11];
  AmcKeywords(words);
  mFrameCount = 0;
  mHasRate = mHasRange = false;
  while (!AtEnd()) {
    const int word = MatchKeyword(words);
    // What is not a keyword has to be a frame number here, because the loop below swallows the
    // bone lines of the frame.
    if (word < 0) {
      int frame = 0;
      if (!ReadInt(frame)) return Fault("a frame number or a keyword expected");
      ++mFrameCount;
      while (NextLine() && !AtFrameLine() && *GetCursor() != ':') {}
      continue;
    }
    if (word == kAmcFormat && !CheckFormat()) return false;
    if (word == kAmcSamples) {
      double rate = 0.0;
      // A rate of zero or less is ignored, and mHasRate then stays as it was.
      if (ReadDouble(rate, 1.0) && rate > 0.0) {
        mHasRate = true;
        mRate = rate;
      }
    }
    if (word == kAmcFrameRange) {
      int first = 0, last = 0;
      char dash = 0;
      // The dash is taken as a character of its own, so that "5-14" gives 5 and 14 and not 5 and
      // -14. A range that runs backwards is ignored.
      if (ReadInt(first) && GetChar(dash) && dash == '-' && ReadInt(last) && last >= first) {
        mHasRange = true;
        mFirst = first;
        mLast = last;
      }
    }
    NextLine();
  }
  // A range of 5-14 holds 14 - 5 + 1 = 10 frames, so 12 counted frame lines become 10.
  if (mHasRange && mFrameCount > mLast - mFirst + 1) mFrameCount = mLast - mFirst + 1;
  if (mSettings) {
    // The rate goes into the options before the frame period is asked for, since the start time is
    // counted in such periods.
    if (mHasRate) mSettings->GetImportMotionOptions().SetTimeMode(0, mRate);
    KTime period;
    mSettings->GetImportMotionOptions().GetFramePeriod(period);
    mSettings->SetTimeOption(kAmcStartOption, period * (mHasRange ? mFirst : 0));
    mSettings->SetIntOption(kAmcCountOption, mFrameCount);
  }
  return true;
}

bool KAmcFile::ReadFrame(KAsfSkeleton* skeleton, KTime time, bool t, bool r) {
  // File lengths become scene lengths: with a length unit of 1 a value of 10 is keyed as 25.4.
  // WriteBoneLine applies the inverse factor.
  const double s = 2.54 / skeleton->lengthUnit;
  const double k = skeleton->angleFactor;
  bool rootSeen = false;
  while (NextLine()) {
    if (AtFrameLine()) return true;
    if (*GetCursor() == ':') return true;
    char name[KAsfSkeleton::kNameRoom + 1];
    if (!ReadToken(name, KAsfSkeleton::kNameRoom)) continue;
    KAsfBone* bone = nullptr;
    if (std::strcmp(name, "root") == 0) {
      // A second "root" line within one frame leaves bone null and ends the read like an unknown
      // name.
      bone = rootSeen ? nullptr : skeleton->GetRoot();
      rootSeen = true;
    } else {
      bone = skeleton->GetRoot()->FindByName(name);
      if (bone == skeleton->GetRoot()) bone = nullptr;
    }
    if (!bone) {
      ReportError("Unknown bone name (%s)\n", name);
      return false;
    }
    // Values missing on the line stay 0, and numbers past the sixth are read but dropped.
    double values[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    double v = 0.0;
    while (*GetCursor() && ReadDouble(v, 1.0))
      if (n < 6) values[n++] = v;
    bone->ApplyFrame(values, time, s, k, t, r);
  }
  return true;
}

bool KAmcFile::Read(KFbxScene* scene, KAsfSkeleton* skeleton, bool t, bool r) {
  if (!scene || !skeleton || !skeleton->GetRoot() || !IsOpen() || !Rewind()) return false;
  KTime start;
  KTime period;
  period.SetSeconds(1.0 / 30.0);
  int limit = 0;
  if (mSettings) {
    start = mSettings->GetTimeOption(kAmcStartOption, KTime());
    mSettings->GetImportMotionOptions().GetFramePeriod(period);
    limit = mSettings->GetIntOption(kAmcCountOption, 0);
  }
  KMotionKeyword words[11];
  AmcKeywords(words);
  // The curves must exist before the brackets are opened on them. Without an earlier Scan the
  // frame count, and so the reservation, is 0.
  skeleton->GetRoot()->CreateCurves(scene);
  // The frame lines Scan counted (at most the limit) bound the reservation.
  AmcBracketCurves(skeleton->GetRoot(), limit > 0 && limit < mFrameCount ? limit : mFrameCount);
  bool ok = true;
  int frames = 0;
  while (ok && !AtEnd()) {
    const int word = MatchKeyword(words);
    if (word < 0) {
      double number = 0.0;
      if (!ReadDouble(number, 1.0)) {
        ReportError("Unknown keyword\n");
        ok = false;
        break;
      }
      // Reaching the limit is a normal end: ok stays true and the remaining lines are not looked
      // at.
      if (limit > 0 && frames >= limit) break;
      ++frames;
      // Frame numbers count from 1; a number past the int range is clamped
      // (the time arithmetic wraps like the kit's times).
      const double offset = std::fmax(std::fmin(number - 1.0, 2147483647.0), -2147483647.0);
      // Frame number 4 with a start of 0 and a period of 1/30 s is keyed at 3/30 = 0.1 s. The
      // numbers need not be consecutive, as the time comes from the number and not from the count
      // of frames read.
      const KTime time = start + period * int(offset);
      ok = ReadFrame(skeleton, time, t, r);
      continue;
    }
    if (word == kAmcFormat && !CheckFormat()) {
      ok = false;
      break;
    }
    if (word == kAmcOther) ReportWarning("Ignoring unknown keyword (:%s)\n", GetCursor());
    // A keyword line must be followed by another line in this pass; Scan accepts one at the end of
    // the file.
    if (!NextLine()) {
      ReportError("Unexpected end of file\n");
      ok = false;
    }
  }
  // The breaks above lead here too, so no key bracket stays open after a failed read.
  AmcFinishAll(skeleton->GetRoot());
  return ok;
}

void KAmcFile::WriteHeader(bool rateFlag, double rate, bool rangeFlag, int first, int last) {
  if (rateFlag) Print(0, "%s %g\n", ":SAMPLES-PER-SECOND", rate);
  if (rangeFlag) Print(0, "%s %d-%d\n", ":FRAME-RANGE", first, last);
  Print(0, "%s\n", ":FULLY-SPECIFIED");
  Print(0, "%s\n", ":DEGREES");
}

namespace {

void AmcXyz(KFbxDouble44 m, const double angles[3]) { KFbxMakeRotationMatrix(m, angles); }

}  // namespace

void KAmcFile::WriteBoneLine(KAsfSkeleton* skeleton, KAsfBone* bone, KTime time, const KFbxDouble44* parent) {
  KFbxDouble44 S;
  KFbxMatrixSetIdentity(S);
  if (parent) {
    // With a mirrored parent all three scales turn negative, which keeps the determinant negative,
    // as (-1)^3 = -1.
    const double sign = KFbxDeterminant3x3(*parent) < 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
      S[i][i] = sign * std::sqrt((*parent)[i][0] * (*parent)[i][0] + (*parent)[i][1] * (*parent)[i][1] +
                                 (*parent)[i][2] * (*parent)[i][2]);
  }
  if (bone->dofCount > 0) {
    double T[3] = {0, 0, 0}, R[3] = {0, 0, 0};
    if (bone->curveNodes[0]) bone->curveNodes[0]->Evaluate(T, time);
    if (bone->curveNodes[1]) bone->curveNodes[1]->Evaluate(R, time);
    if (bone->curveNodes[2]) {
      double scale[3] = {1, 1, 1};
      bone->curveNodes[2]->Evaluate(scale, time);
      for (int i = 0; i < 3; ++i)
        S[i][i] *= scale[i];
    }
    const KFbxRotationOrder order(bone->GetRotationOrder());
    KFbxDouble44 rot;
    KFbxMatrixSetIdentity(rot);
    order.EulerToMatrix(rot, R);
    // The root has no parent bone to carry its rest pose, so its offset and axes go into the
    // written values themselves.
    if (!bone->parent) {
      for (int c = 0; c < 3; ++c)
        T[c] += bone->V[c];
      KFbxDouble44 E;
      AmcXyz(E, bone->axis);
      KMotionMultiply3x3(rot, rot, E);
    }
    if (parent) {
      KFbxMatrixTransformPoint(T, *parent, T);
      KFbxDouble44 N;
      KFbxMatrixSetIdentity(N);
      for (int i = 0; i < 3; ++i) {
        // The point above goes through the whole parent matrix, the rotation through its rows
        // brought to length 1, so that scale does not get into the angles. A row of length zero
        // stays zero.
        const double n = std::sqrt((*parent)[i][0] * (*parent)[i][0] + (*parent)[i][1] * (*parent)[i][1] +
                                   (*parent)[i][2] * (*parent)[i][2]);
        for (int j = 0; j < 3; ++j)
          N[i][j] = n > 0.0 ? (*parent)[i][j] / n : 0.0;
      }
      KMotionMultiply3x3(rot, rot, N);
    }
    if (bone->parent) {
      // The rest offset of the joint is taken out again, because the skeleton file already holds
      // it as the parent's direction and length.
      double opi[3] = {bone->O[0], bone->O[1], bone->O[2]};
      KMotionRowTimes(opi, bone->Pi);
      for (int c = 0; c < 3; ++c)
        T[c] += bone->rotationOffset[c] - opi[c];
      KFbxDouble44 pre, post, api, m;
      AmcXyz(pre, bone->preRotationAngles);
      AmcXyz(post, bone->postRotationAngles);
      KFbxMatrixTranspose(post, post);
      // Undoes the A times Pi that ApplyFrame puts behind the file's rotation; the transpose of a
      // rotation is its inverse.
      KMotionMultiply3x3(api, bone->A, bone->Pi);
      KFbxMatrixTranspose(api, api);
      KMotionMultiply3x3(m, post, rot);
      KMotionMultiply3x3(m, m, pre);
      KMotionMultiply3x3(rot, m, api);
    }
    order.MatrixToEuler(R, rot);
    for (int c = 0; c < 3; ++c)
      T[c] *= skeleton->lengthUnit / 2.54;
    if (bone->parent) KMotionRowTimes(T, bone->Pm);
    KMotionRowTimes(T, bone->Ainv);
    Print(0, "%s ", bone->name);
    for (int i = 0; i < bone->dofCount; ++i) {
      // Rotation codes run rz, ry, rx while R holds x, y, z: code 3 (rz) takes R[2] and code 5
      // (rx) takes R[0].
      static const int kComponent[6] = {0, 1, 2, 2, 1, 0};
      const int code = bone->dofs[i];
      Print(0, " %.10g", code <= kAsfTz ? T[kComponent[code]] : R[kComponent[code]]);
    }
    Print(0, "\n");
  }
  // Children get the scale matrix and not the parent's full transform, since their values are
  // relative to this bone. A bone without dofs writes no line but still hands the scale on.
  for (auto& child : bone->children)
    WriteBoneLine(skeleton, child.get(), time, &S);
}

void KAmcFile::WriteFrame(KAsfSkeleton* skeleton, KTime time, int frameNumber, const KFbxDouble44* parent) {
  if (!skeleton || !skeleton->GetRoot()) return;
  Print(0, "%d\n", frameNumber);
  WriteBoneLine(skeleton, skeleton->GetRoot(), time, parent);
}
