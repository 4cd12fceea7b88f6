/*
 * Reads and writes the text of HTR motion files, with mSection and mCounter tracking the place in
 * the file while reading. ReadOptions scans only the header and passes its frame count and rate to
 * the settings. ReadHierarchy rewinds, reads the header again, then the segments and their base
 * positions, and stops on the first frame section. ReadFrameSections continues from that line, so
 * it must come directly after ReadHierarchy. The writing methods print one header or line each and
 * leave the order of the sections to the caller.
 */
#include "interchange/formats/motion/KHtrFile.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/io/KFbxIOSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char* const kHtrSeparators = " \t\r\n";
const char* const kHtrFrameCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kHtrReferenceOption = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode";

// These values are indices into the `sections` tables of ReadOptions and ReadHierarchy, so both
// tables must keep this order.
enum { kHtrSectionHeader = 0, kHtrSectionHierarchy, kHtrSectionBase, kHtrSectionEnd };
// Same order as the `header` table in ReadHeaderLine, whose match index selects the case. A new
// keyword needs its entry at the same place in both.
enum {
  kHtrFileType = 0,
  kHtrDataType,
  kHtrFileVersion,
  kHtrNumSegments,
  kHtrNumFrames,
  kHtrDataFrameRate,
  kHtrEulerOrder,
  kHtrCalibrationUnits,
  kHtrRotationUnits,
  kHtrGravity,
  kHtrBoneAxis,
  kHtrScaleFactor
};

// Order codes for ZYX, YXZ, XZY, ZXY, YZX, XYZ (the letters reversed).
const int kHtrOrderCodes[6] = {0, 8, 4, 6, 2, 10};
// Centimetres per mm, cm and inch, in the order of the `lengths` table. An inch file with
// ScaleFactor 2 gets a length factor of 2.54 / 2 = 1.27.
const double kHtrCalibrationFactors[3] = {0.1, 1.0, 2.54};
// Degrees per unit, for Degrees and Radians in the order of the `angles` table.
const double kHtrRotationFactors[2] = {1.0, 57.29577951308232};

// Each segment name's first segment.
std::unordered_map<std::string, int> HtrSegmentIndices(const std::vector<KHtrSegment>& segments) {
  // emplace leaves an existing entry alone, which is why a repeated name keeps the index of its
  // first segment.
  std::unordered_map<std::string, int> indices;
  indices.reserve(segments.size());
  for (size_t i = 0; i < segments.size(); ++i)
    indices.emplace(segments[i].name, int(i));
  return indices;
}

}  // namespace

KHtrFile::KHtrFile(bool messagesEnabled) : KMotionTextFile("HTR", kHtrSeparators, "#", true, messagesEnabled) {}

// Stops at the first value that fails, with the earlier ones already stored, so callers read into
// locals.
bool KHtrFile::ReadNumbers(double* values, int count, double scale) {
  for (int i = 0; i < count; ++i)
    if (!ReadDouble(values[i], scale)) return false;
  return true;
}

// Handles one header keyword and its value. An unknown keyword skips its line and gives
// kHtrNextLine; a known one gives kHtrDone without calling NextLine here. Values that decide how
// the motion is read (order, rotation units, scale, counts) fail the file when unreadable, while
// version, calibration units and gravity only warn.
int KHtrFile::ReadHeaderLine() {
  KMotionKeyword header[] = {{"FileType", 0},
                             {"DataType", 0},
                             {"FileVersion", 0},
                             {"NumSegments", 0},
                             {"NumFrames", 0},
                             {"DataFrameRate", 0},
                             {"EulerRotationOrder", 0},
                             {"CalibrationUnits", 0},
                             {"RotationUnits", 0},
                             {"GlobalAxisofGravity", 0},
                             {"BoneLengthAxis", 0},
                             {"ScaleFactor", 0},
                             {"", 0}};
  KMotionKeyword fileTypes[] = {{"htr", 0}, {"", 0}};
  KMotionKeyword dataTypes[] = {{"HTRS", 0}, {"", 0}};
  KMotionKeyword orders[] = {{"ZYX", 0}, {"YXZ", 0}, {"XZY", 0}, {"ZXY", 0}, {"YZX", 0}, {"XYZ", 0}, {"", 0}};
  KMotionKeyword lengths[] = {{"mm", 0}, {"cm", 0}, {"in", 0}, {"", 0}};
  KMotionKeyword angles[] = {{"Degrees", 0}, {"Radians", 0}, {"", 0}};
  KMotionKeyword axes[] = {{"X", 0}, {"Y", 0}, {"Z", 0}, {"", 0}};
  const int word = MatchKeyword(header);
  if (word < 0) {
    if (NextLine()) return kHtrNextLine;
    ReportError("Unexpected end of file");
    return kHtrFailed;
  }
  int index = 0;
  switch (word) {
    case kHtrFileType:
      // The assignment stores the result of the comparison, so the flag is set and tested in one
      // step.
      if ((mTypeOk = MatchKeyword(fileTypes) == 0)) break;
      ReportError("Unknown file type");
      return kHtrFailed;
    case kHtrDataType:
      if ((mDataOk = MatchKeyword(dataTypes) == 0)) break;
      ReportError("Unknown data type");
      return kHtrFailed;
    case kHtrFileVersion:
      if (!ReadInt(mVersion)) ReportWarning("Can't read version");
      break;
    case kHtrNumSegments:
      if (ReadInt(mSegmentCount)) break;
      ReportError("Can't read segment count");
      return kHtrFailed;
    case kHtrNumFrames:
      if (!ReadInt(mFrameCount)) {
        ReportError("Can't read frame count");
        return kHtrFailed;
      }
      // mSettings may be null; the count is then kept only in this object.
      if (mSettings) mSettings->SetIntOption(kHtrFrameCountOption, mFrameCount);
      break;
    case kHtrDataFrameRate:
      if (!ReadInt(mDataFrameRate)) {
        ReportError("Can't read data frame rate");
        return kHtrFailed;
      }
      if (mSettings) mSettings->GetImportMotionOptions().SetTimeMode(0, mDataFrameRate);
      break;
    case kHtrEulerOrder:
      if ((index = MatchKeyword(orders)) < 0) {
        ReportError("Unknown euler rotation order");
        return kHtrFailed;
      }
      mOrderCode = kHtrOrderCodes[index];
      break;
    case kHtrCalibrationUnits:
      // An unknown unit leaves the factor as it was, 0.1 (mm) unless an earlier line set another.
      if ((index = MatchKeyword(lengths)) < 0)
        ReportWarning("Unknown calibration units");
      else
        mCalibrationFactor = kHtrCalibrationFactors[index];
      break;
    case kHtrRotationUnits:
      if ((index = MatchKeyword(angles)) < 0) {
        ReportError("Unknown rotation units");
        return kHtrFailed;
      }
      mRotationFactor = kHtrRotationFactors[index];
      break;
    case kHtrGravity:
      if ((index = MatchKeyword(axes)) < 0)
        ReportWarning("Unknown axis of gravity");
      else
        mGravityAxis = index;
      break;
    case kHtrBoneAxis:
      if ((index = MatchKeyword(axes)) < 0) {
        ReportError("Unknown bone length axis");
        return kHtrFailed;
      }
      mBoneAxis = index;
      break;
    case kHtrScaleFactor: {
      double scale = 0.0;
      // Every length is divided by it: zero or a non-number is refused.
      if (!ReadDouble(scale, 1.0) || scale == 0.0 || !std::isfinite(scale)) {
        ReportError("Can't read scale factor");
        return kHtrFailed;
      }
      mScaleFactor = scale;
      break;
    }
    default: break;
  }
  return kHtrDone;
}

// Succeeds when another section follows [Header] and has at least one line after it. Lines before
// the header are skipped, and a section found before it ends the scan with false. The segments are
// not touched, so this can run before ReadHierarchy.
bool KHtrFile::ReadOptions() {
  KMotionKeyword sections[] = {
      {"[Header]", 0}, {"[SegmentNames&Hierarchy]", 0}, {"[BasePosition]", 0}, {"[EndOfFile]", 0}, {"", 0}};
  bool result = false;
  bool headerSeen = false;
  mSection = -1;
  if (Rewind()) {
    for (;;) {
      if (AtEnd()) break;
      const int word = MatchKeyword(sections);
      if (word == kHtrSectionHeader) {
        mSection = 0;
        headerSeen = true;
      } else if (word > kHtrSectionHeader) {
        result = headerSeen && NextLine();
        break;
      } else if (mSection == 0) {
        if (ReadHeaderLine() == kHtrFailed) break;
      } else if (!NextLine()) {
        break;
      }
    }
  }
  if (!result && headerSeen) Fault("no section follows the [Header] section");
  if (!result && !headerSeen) Fault("the file holds no [Header] section");
  // Set whether or not the scan succeeded.
  if (mSettings) mSettings->SetBoolOption(kHtrReferenceOption, true);
  return result;
}

// Reads "name parent" and appends a segment. The parent stays a name here, because its index is
// resolved only after all the segments are known. The "&& false" makes the result false whatever
// ReportError returns.
bool KHtrFile::ReadHierarchyLine() {
  KHtrSegment segment;
  if (AtEnd() || !ReadToken(segment.name, 255)) return ReportError("Can't read segment name") && false;
  if (!ReadToken(segment.parentName, 255))
    return ReportError("Can't read parent name of segment %s", segment.name) && false;
  if (!NextLine()) return ReportError("Unexpected end of file") && false;
  mSegments.push_back(segment);
  // At the declared count the section is left, and further lines are skipped up to the next
  // section name. With NumSegments 2, a third line is not added.
  if (++mCounter == mSegmentCount) mSection = -1;
  return true;
}

// Reads one line of name, translation, rotation and bone length. Everything goes into locals
// first, so a bad line leaves the segment unchanged. Lines must come in the order of the
// hierarchy, since mCounter picks the segment and the name only confirms it.
bool KHtrFile::ReadBaseLine() {
  if (AtEnd()) return ReportError("Unexpected end of file") && false;
  char name[256];
  double t[3], r[3], length = 0.0;
  const double factor = GetLengthFactor();
  if (!ReadToken(name, 255)) return ReportError("Can't read segment name") && false;
  if (!ReadNumbers(t, 3, factor)) return ReportError("Can't read segment base translation") && false;
  if (!ReadNumbers(r, 3, mRotationFactor)) return ReportError("Can't read segment base rotation") && false;
  if (!ReadDouble(length, factor)) return ReportError("Can't read segment length") && false;
  if (!NextLine()) return ReportError("Unexpected end of file") && false;
  if (size_t(mCounter) >= mSegments.size())
    return Fault("base position of %s past the %zu segments of the hierarchy", name, mSegments.size());
  KHtrSegment& segment = mSegments[size_t(mCounter)];
  if (strcmp(segment.name, name) != 0)
    return Fault("base position of %s where the hierarchy's segment %d is %s", name, mCounter + 1, segment.name);
  std::copy(t, t + 3, segment.baseTranslation);
  KFbxMatrixSetIdentity(segment.baseRotation);
  // r is already in degrees through mRotationFactor, and the order code comes from the header,
  // which ReadHierarchy requires before this section.
  KFbxRotationOrder(mOrderCode).EulerToMatrix(segment.baseRotation, r);
  segment.boneLength = length;
  // 100 tells ReadHierarchy's loop that every base position is read. The current line is then the
  // one after the last of them.
  if (++mCounter == mSegmentCount) {
    mSection = 100;
    mCounter = 0;
  }
  return true;
}

// Section names are tested before the line is handed to the reader of the current section, so a
// name ends any section early. The header must come before the hierarchy and the hierarchy before
// the base positions.
bool KHtrFile::ReadHierarchy() {
  KMotionKeyword sections[] = {
      {"[Header]", 0}, {"[SegmentNames&Hierarchy]", 0}, {"[BasePosition]", 0}, {"[EndOfFile]", 0}, {"", 0}};
  if (!Rewind()) return false;
  mSection = -1;
  bool headerSeen = false, hierarchySeen = false;
  for (;;) {
    if (AtEnd()) return false;
    const int word = MatchKeyword(sections);
    if (word == kHtrSectionHeader) {
      mSection = 0;
      headerSeen = true;
    } else if (word == kHtrSectionHierarchy) {
      if (!headerSeen) return ReportError("Header not found") && false;
      mSegments.clear();
      mCounter = 0;
      mSection = 1;
      hierarchySeen = true;
      if (!NextLine()) return false;
    } else if (word == kHtrSectionBase) {
      if (!hierarchySeen) return ReportError("Hierarchy not found") && false;
      // ReadBaseLine finishes at mSegmentCount, so the list must have exactly that many entries
      // before the base positions begin.
      if (int(mSegments.size()) != mSegmentCount)
        return ReportError("Bad segment count: the hierarchy lists %zu segments where the header counts %d",
                           mSegments.size(), mSegmentCount) &&
               false;
      mSection = 2;
      mCounter = 0;
      if (!NextLine()) return false;
    } else if (word == kHtrSectionEnd) {
      return ReportError("Animation data not found") && false;
    } else if (mSection == 0) {
      if (ReadHeaderLine() == kHtrFailed) return false;
    } else if (mSection == 1) {
      if (!ReadHierarchyLine()) return false;
    } else if (mSection == 2) {
      if (!ReadBaseLine()) return false;
    } else if (mSection == 100) {
      // Reached only when the line is no known section name, so the cursor stays on the first
      // "[segment]" line for ReadFrameSections.
      break;
    } else if (!NextLine()) {
      return false;
    }
  }
  // Parents before children, exactly one root. A name stands for its first
  // segment (found by an index: a search per segment costs the square of
  // their count, minutes for a file of many thousands).
  const std::unordered_map<std::string, int> indices = HtrSegmentIndices(mSegments);
  int roots = 0;
  for (size_t i = 0; i < mSegments.size(); ++i) {
    KHtrSegment& segment = mSegments[i];
    // A parent name that matches no segment, such as GLOBAL, makes a root. A misspelled parent
    // therefore counts as a second root and refuses the file.
    const auto found = indices.find(segment.parentName);
    segment.parent = found == indices.end() ? -1 : found->second;
    // The parent's index must be lower than the segment's own, which also refuses a segment that
    // names itself. Code that walks the list in order can rely on the parent having come first.
    if (segment.parent >= int(i)) return ReportError("Parent %s listed after its child", segment.parentName) && false;
    if (segment.parent < 0 && ++roots > 1) return ReportError("More than one root segment") && false;
  }
  return roots == 1 || Fault("the hierarchy holds no segment");
}

bool KHtrFile::ReadFrameSections(int frameCount) {
  // A header without a DataType line passes ReadHierarchy, so its absence is caught here.
  if (!mDataOk) return Fault("the header names no DataType HTRS");
  // A negative request reads no frames, and a request above NumFrames is cut to it.
  const int count = std::max(0, std::min(frameCount, mFrameCount));
  // No more frames are kept than the file can hold lines of.
  const long room = std::max(0L, GetFileSize() / 16);
  const std::unordered_map<std::string, int> indices = HtrSegmentIndices(mSegments);
  for (size_t s = 0; s < mSegments.size(); ++s) {
    // After a section the cursor is still on its last line, so each section but the first must
    // step forward to reach its name.
    if (s > 0 && !NextLine()) return Fault("the frame sections end after %zu of the %zu segments", s, mSegments.size());
    char token[256];
    if (!ReadToken(token, 255)) return ReportError("Can't read frame name") && false;
    // "[name]": the segment of that name.
    KHtrSegment* segment = nullptr;
    const size_t length = std::strlen(token);
    if (length >= 2 && token[0] == '[' && token[length - 1] == ']') {
      const auto found = indices.find(std::string(token + 1, length - 2));
      if (found != indices.end()) segment = &mSegments[size_t(found->second)];
    }
    if (!segment) return Fault("%s names no segment of the hierarchy", token);
    segment->frames.clear();
    // Only the reservation is limited by the file size, so a huge NumFrames in a small file cannot
    // claim memory up front. A line of eight one-digit values with separators takes 16 bytes, so a
    // 1600-byte file reserves at most 100 frames, or 600 values.
    segment->frames.reserve(size_t(std::min<long>(count, room)) * 6);
    const double factor = GetLengthFactor();
    int j = 0;
    for (; j < count; ++j) {
      int number = 0;
      double values[7];
      // The next section's name: the section holds fewer frames than counted.
      if (!NextLine() || *GetCursor() == '[')
        return Fault("frame %d of the %d the header counts is missing from [%s]", j + 1, mFrameCount, segment->name);
      const char* const name = segment->name;
      // The number must be readable but is not used: frames are placed by their order in the
      // section.
      if (!ReadInt(number)) return ReportError("Can't read the number of frame %d in [%s]", j + 1, name) && false;
      if (!ReadNumbers(values, 3, factor))
        return ReportError("Can't read the translation of frame %d in [%s]", j + 1, name) && false;
      if (!ReadNumbers(values + 3, 3, mRotationFactor))
        return ReportError("Can't read the rotation of frame %d in [%s]", j + 1, name) && false;
      if (!ReadDouble(values[6], 1.0))
        return ReportError("Can't read the scaling of frame %d in [%s]", j + 1, name) && false;
      // Six values per frame, so frame j (from 0) starts at frames[j * 6]. The seventh value, the
      // scaling, is read to check the line and then dropped.
      segment->frames.insert(segment->frames.end(), values, values + 6);
    }
    // Steps over the frames that were not asked for, so that the next section's NextLine lands on
    // its name. With 100 frames counted and 10 wanted, 90 lines are passed.
    for (; j < mFrameCount; ++j)
      if (!NextLine())
        return Fault("frame %d of the %d the header counts is missing from [%s]", j + 1, mFrameCount, segment->name);
  }
  return true;
}

// The conventions are fixed: millimetres, degrees, ZYX order and scale 1. The line writers below
// convert nothing, so callers must pass values in these units. A length written as 10 is read back
// as 1 cm.
void KHtrFile::WriteHeader(int segmentCount, int frameCount, int frameRate) {
  Print(0, "[Header]\n");
  Print(0, "FileType HTR\n");
  Print(0, "DataType HTRS\n");
  Print(0, "FileVersion 1\n");
  Print(0, "NumSegments %d\n", segmentCount);
  Print(0, "NumFrames %d\n", frameCount);
  Print(0, "DataFrameRate %d\n", frameRate);
  Print(0, "EulerRotationOrder ZYX\n");
  Print(0, "CalibrationUnits mm\n");
  Print(0, "RotationUnits Degrees\n");
  Print(0, "GlobalAxisofGravity Y\n");
  Print(0, "BoneLengthAxis Y\n");
  Print(0, "ScaleFactor 1.0\n");
}

void KHtrFile::WriteHierarchyHeader() { Print(0, "[SegmentNames&Hierarchy]\n"); }

void KHtrFile::WriteHierarchyLine(const char* segment, const char* parent) {
  // A null parent marks the root. GLOBAL reads back as no parent as long as no segment has that
  // name.
  Print(0, "%s\t%s\n", segment, parent ? parent : "GLOBAL");
}

void KHtrFile::WriteBaseHeader() { Print(0, "[BasePosition]\n"); }

// The column order is the one ReadBaseLine expects, and the lines must follow the order of the
// hierarchy lines to be read back. Values keep ten significant digits.
void KHtrFile::WriteBaseLine(const char* name, const double t[3], const double r[3], double length) {
  Print(0, "%s\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\n", name, t[0], t[1], t[2], r[0], r[1], r[2], length);
}

void KHtrFile::WriteFrameHeader(const char* name) { Print(0, "[%s]\n", name); }

// Ends with a constant scaling of 1.0, since ReadFrameSections needs an eighth value on each line.
// The section must hold as many of these lines as NumFrames declares.
void KHtrFile::WriteFrameLine(int frameNumber, const double t[3], const double r[3]) {
  Print(0, "%d\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\t1.0\n", frameNumber, t[0], t[1], t[2], r[0], r[1], r[2]);
}

void KHtrFile::WriteEnd() { Print(0, "[EndOfFile]\n"); }
