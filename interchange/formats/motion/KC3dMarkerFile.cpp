/*
 * Reads C3D marker files from a copy held in memory and writes them through a replacement file
 * that takes its place only on commit. An import runs Open, ReadHeader, ReadMarkerNames, then
 * ReadFrame once per frame and ReadEnd; these share the cursor mPosition and the number format
 * mKind, and each leaves the cursor where the next one starts. An export runs Open, WriteHeader,
 * WriteMarkerNames, WriteFrame and WriteEnd, gathering bytes in mOut and flushing them in pieces.
 * Block numbers are patched in before the first flush, and an export that stops before WriteEnd is
 * dropped by Close.
 */
#include "interchange/formats/motion/KC3dMarkerFile.h"

#include "framework/CdnReplacedFile.h"

#include "interchange/io/KFbxIOSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr size_t kC3dBlock = 512;
// Bytes read at a time, and frame bytes kept before they are written out.
constexpr size_t kC3dPiece = size_t(1) << 20;
const char* const kC3dStartOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";

// Byte k of the source goes to place perm[k] of the result, and adjust is then added to the
// result's byte that holds the sign and upper exponent bits. Format 1 is IEEE with the low byte
// first, 2 is DEC, 3 is IEEE with the high byte first.
struct C3dFloatRule {
  int from, to;
  int perm[4];
  int adjust;
};

// One step in the top byte is two steps of the exponent, a factor of 4. The DEC bytes 80 40 00 00
// are reordered to 00 00 80 40, which reads as 4.0, and the adjustment of -1 brings that to 1.0.
const C3dFloatRule kC3dFloatRules[6] = {{2, 1, {2, 3, 0, 1}, -1}, {3, 1, {3, 2, 1, 0}, 0}, {1, 2, {2, 3, 0, 1}, 1},
                                        {3, 2, {1, 0, 3, 2}, 1},  {1, 3, {3, 2, 1, 0}, 0}, {2, 3, {1, 0, 3, 2}, -1}};

// The file's text value of a character parameter, trailing blanks removed.
std::string C3dText(const KC3dParameter& parameter) {
  std::string text(parameter.bytes.begin(), parameter.bytes.end());
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == '\0'))
    text.pop_back();
  return text;
}

}  // namespace

// Converts in place; a pair of formats without a rule leaves the bytes as they are.
void KC3dFile::ConvertFloat(uint8_t bytes[4], int from, int to) {
  if (from == to) return;
  for (const C3dFloatRule& rule : kC3dFloatRules) {
    if (rule.from != from || rule.to != to) continue;
    // A DEC zero has to skip the adjustment: taking 1 from a top byte of 0 would wrap to 0xFF and
    // turn the zero into a huge negative number.
    const bool zero = bytes[0] == 0 && bytes[2] == 0 && bytes[3] == 0 && (bytes[1] == 0 || bytes[1] == 0x80);
    uint8_t out[4];
    for (int k = 0; k < 4; ++k)
      out[rule.perm[k]] = bytes[k];
    if (!zero) {
      const int exponent = to == 1 ? 3 : (to == 2 ? 1 : 0);
      out[exponent] = uint8_t(out[exponent] + rule.adjust);
    }
    std::memcpy(bytes, out, 4);
    return;
  }
}

bool KC3dFile::Load(const char* path) {
  Unload();
  std::FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  // Read in pieces into room sized from the file when its size is known.
  struct stat info {};
  // The extra piece is room for the last round, which grows the buffer by a full piece before it
  // learns that the file has ended; without it that round would reallocate and copy everything.
  if (::fstat(::fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    mData.reserve(size_t(info.st_size) + kC3dPiece);
  bool failed = false;
  for (;;) {
    const size_t had = mData.size();
    mData.resize(had + kC3dPiece);
    const size_t got = std::fread(mData.data() + had, 1, kC3dPiece, in);
    mData.resize(had + got);
    // A short read means either the end or an error, and ferror tells which. A file of exactly 3
    // pieces takes a fourth round that reads 0 bytes.
    if (got < kC3dPiece) {
      failed = std::ferror(in) != 0;
      break;
    }
  }
  std::fclose(in);
  if (failed) {
    Unload();
    return false;
  }
  mLoaded = true;
  mLoadedSize = mData.size();
  mReadFault.clear();
  return true;
}

// The first reason is kept, since later ones tend to follow from it. The constant false result
// lets callers report and return in one statement.
bool KC3dFile::Fault(const std::string& reason, size_t at) {
  if (mReadFault.empty()) mReadFault = reason + ", at byte " + std::to_string(at);
  return false;
}

// The checks run from the most to the least specific. mLoadedSize and mReadFault survive Unload,
// so a failure can still be described after the bytes are gone.
std::string KC3dFile::DescribeReadFailure() const {
  if (mLoadedSize == 0) return "the file is empty (0 bytes)";
  if (!mReadFault.empty()) return mReadFault;
  if (mLoaded && mPosition >= mData.size())
    return "the file ends after its " + std::to_string(mData.size()) + " bytes, inside the data it announces";
  return "unreadable data at byte " + std::to_string(mPosition);
}

void KC3dFile::Unload() {
  mData.clear();
  // clear alone keeps the capacity; shrink_to_fit asks for the memory back.
  mData.shrink_to_fit();
  mPosition = 0;
  mLoaded = false;
}

// The end itself is a valid position, but nothing beyond it. The readers subtract mPosition from
// the size without a check, and that unsigned subtraction would wrap if the cursor ever passed the
// end.
bool KC3dFile::Seek(size_t position) {
  if (position > mData.size()) return false;
  mPosition = position;
  return true;
}

bool KC3dFile::Skip(size_t count) {
  if (count > mData.size() - mPosition) {
    // Moving to the end makes DescribeReadFailure report that the data ran out.
    mPosition = mData.size();
    return false;
  }
  mPosition += count;
  return true;
}

bool KC3dFile::ReadByte(uint8_t& value) {
  if (mPosition >= mData.size()) return false;
  value = mData[mPosition++];
  return true;
}

bool KC3dFile::ReadWord(uint16_t& value) {
  if (mData.size() - mPosition < 2) return false;
  const uint8_t a = mData[mPosition], b = mData[mPosition + 1];
  mPosition += 2;
  // Format 3 stores the high byte first. The bytes 01 02 are 258 there and 513 in the other two
  // formats.
  value = mKind == 3 ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
  return true;
}

bool KC3dFile::ReadFloat(float& value) {
  if (mData.size() - mPosition < 4) return false;
  uint8_t bytes[4];
  std::memcpy(bytes, mData.data() + mPosition, 4);
  mPosition += 4;
  // After conversion to format 1 the value is put together from its low byte up, so the result
  // does not depend on the host's byte order.
  ConvertFloat(bytes, mKind, 1);
  const uint32_t bits =
      uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  std::memcpy(&value, &bits, 4);
  return true;
}

// Depends on mKind, which ReadHeader must set beforehand. The words lie at fixed places: points at
// byte 2, last frame at 8, scale at 12, data block at 16, rate at 20; the positions passed to
// Fault are these.
bool KC3dFile::ReadHeaderBlock() {
  if (mData.size() < kC3dBlock) {
    // The place is the file's size.
    if (mReadFault.empty())
      mReadFault = "the file ends inside its " + std::to_string(kC3dBlock) + "-byte header block, after its " +
                   std::to_string(mData.size()) + " bytes";
    return false;
  }
  mPosition = 0;
  // The first word is read as stored: parameter block, then the key 0x50.
  const int first = mData[0] | mData[1] << 8;
  mPosition = 2;
  if ((first >> 12) != 5) {
    char text[80];
    std::snprintf(text, sizeof text, "the header's key is 0x%02X where a C3D file holds 0x50", unsigned(mData[1]));
    return Fault(text, 1);
  }
  // The bytes 02 50 give 0x5002: the top four bits are the 5 tested above, and the lower twelve
  // give parameter block 2.
  mParameterBlock = first & 0xFFF;
  uint16_t w[5];
  for (uint16_t& word : w)
    if (!ReadWord(word)) return false;
  mPoints = w[0];
  mAnalog = w[1];
  mFirstFrame = w[2];
  mLastFrame = w[3];
  mMaxGap = w[4];
  uint16_t dataStart = 0, samples = 0, eventCount = 0;
  if (!ReadFloat(mScale) || !ReadWord(dataStart) || !ReadWord(samples) || !ReadFloat(mRate)) return false;
  mDataBlock = dataStart;
  mAnalogSamples = samples;
  // A negative scale is kept whatever its size, because its sign tells ReadFrame that coordinates
  // are stored as floats. A scale from 0 to 0.001, or from 1000 up, is replaced by a fixed one.
  if (!(mScale < 0.0f) && (mScale <= 0.001f || mScale >= 1000.0f)) {
    const uint32_t bits = 0x3E1460AA;
    std::memcpy(&mScale, &bits, 4);
  }
  // Put as a negated range so that a NaN rate also falls back to 30.
  if (!(mRate > 0.001f && mRate < 1000.0f)) mRate = 30.0f;
  if (mLastFrame < mFirstFrame)
    return Fault(
        "the last frame " + std::to_string(mLastFrame) + " comes before the first " + std::to_string(mFirstFrame), 8);
  if (!Seek(300) || !ReadWord(eventCount)) return false;
  // Times, flags and labels must fit in the header block.
  if (302 + size_t(eventCount) * 9 > kC3dBlock)
    return Fault("the header counts " + std::to_string(eventCount) + " events, more than its block holds", 300);
  mEventTimes.assign(eventCount, 0.0f);
  mEventFlags.assign(eventCount, 0);
  mEventLabels.assign(eventCount, std::string());
  for (float& time : mEventTimes)
    if (!ReadFloat(time)) return false;
  for (uint8_t& flag : mEventFlags) {
    if (!ReadByte(flag)) return false;
    // The flag is inverted on the way in: a stored 0 becomes 1, and another value becomes 0.
    flag = flag == 0 ? 1 : 0;
  }
  for (std::string& label : mEventLabels) {
    if (mData.size() - mPosition < 4) return false;
    label.assign(reinterpret_cast<const char*>(mData.data() + mPosition), 4);
    mPosition += 4;
    label.erase(std::find(label.begin(), label.end(), '\0'), label.end());
    if (label.empty()) return Fault("an event has no label", mPosition - 4);
  }
  return true;
}

// Reads one group or parameter record and leaves the cursor on the next. A false result covers
// both the end of the section, marked by an empty name or a zero id, and data that stop too early.
// A negative id is a group, a positive one a parameter of the group with the opposite id.
bool KC3dFile::NextParameter(KC3dParameter& parameter) {
  parameter = KC3dParameter();
  uint8_t length = 0, id = 0;
  if (!ReadByte(length) || !ReadByte(id)) return false;
  // The sign of the length byte is the lock mark: 0xFB is -5, a locked record with a name of 5
  // characters.
  const int nameLength = std::abs(int(int8_t(length)));
  parameter.locked = int8_t(length) < 0;
  parameter.id = int8_t(id);
  if (nameLength == 0 || parameter.id == 0) return false;
  if (mData.size() - mPosition < size_t(nameLength)) return false;
  parameter.name.assign(reinterpret_cast<const char*>(mData.data() + mPosition), size_t(nameLength));
  mPosition += size_t(nameLength);
  uint16_t offset = 0;
  if (!ReadWord(offset)) return false;
  // The offset counts from its own first byte, so its two bytes are taken off to get the size of
  // the body. With nothing left, the record is just a name.
  const long budget = long(offset) - 2;
  if (budget <= 0) return true;
  const size_t end = std::min(mPosition + size_t(budget), mData.size());
  const auto left = [&]() { return mPosition < end ? end - mPosition : size_t(0); };
  if (parameter.id > 0 && left() >= 2) {
    const int type = int8_t(mData[mPosition]);
    const int count = mData[mPosition + 1];
    mPosition += 2;
    if ((type == -1 || type == 1 || type == 2 || type == 4) && left() >= size_t(count)) {
      // Starting from 1 makes a parameter without dimensions a single value. Dimensions 4 and 10
      // give 40 elements, and a dimension of 0 gives none.
      size_t elements = 1;
      for (int d = 0; d < count; ++d) {
        parameter.dimensions.push_back(mData[mPosition++]);
        elements *= size_t(parameter.dimensions.back());
      }
      const size_t size = size_t(std::abs(type));
      // The elements must lie inside the record.
      if (elements * size <= left()) {
        // The type is stored only once the elements are known to fit, so a caller that finds -1
        // can rely on the text being complete.
        parameter.type = type;
        if (size == 1) {
          parameter.bytes.assign(mData.begin() + long(mPosition), mData.begin() + long(mPosition + elements));
          if (type == 1)
            for (uint8_t& b : parameter.bytes)
              b = b != 0 ? 1 : 0;
          mPosition += elements;
        } else {
          parameter.numbers.reserve(elements);
          for (size_t e = 0; e < elements; ++e) {
            if (size == 2) {
              uint16_t word = 0;
              ReadWord(word);
              parameter.numbers.push_back(int16_t(word));
            } else {
              float value = 0.0f;
              ReadFloat(value);
              parameter.numbers.push_back(value);
            }
          }
        }
      }
    }
  }
  // The cursor goes to the record's end whether or not the body was understood, which also passes
  // over the description and unknown types.
  mPosition = end;
  return true;
}

// ---- KC3dMarkerFile

bool KC3dMarkerFile::Open(const char* path, const char* mode) {
  Close();
  if (!path || !mode) return false;
  if (std::strchr(mode, 'r')) {
    if (!Load(path)) return false;
    // The path is kept so that EnsureLoaded can load the file again after ReadEnd has released its
    // bytes.
    mReadPath = path;
    return true;
  }
  if (!std::strchr(mode, 'w')) return false;
  // The file must be creatable now; its bytes follow from the first frames on.
  mFailure.clear();
  auto file = std::make_unique<CdnReplacedFile>();
  if (!file->CreateAtPath(path)) {
    mFailure = file->GetFailure();
    return false;
  }
  mOutFile = std::move(file);
  mOutPath = path;
  mOut.clear();
  mWriting = true;
  return true;
}

bool KC3dMarkerFile::Close() {
  Unload();
  mReadPath.clear();
  // An export that never reached its end leaves no file behind.
  if (mWriting) AbandonOut();
  return true;
}

// Positions count from the start of mOut, which is the start of the file only until the first
// flush. FlushOut therefore calls this while mFlushed is still 0.
void KC3dMarkerFile::PatchHeader() {
  PatchWord(0, 0x5000 + mParameterBlock);
  PatchWord(16, mDataBlock);
}

bool KC3dMarkerFile::FlushOut() {
  if (mFlushed == 0) PatchHeader();
  if (!mOutFile) return false;
  if (!mOut.empty() && !mOutFile->Write(mOut.data(), mOut.size())) {
    mFailure = mOutFile->GetFailure();
    return false;
  }
  mFlushed += mOut.size();
  mOut.clear();
  return true;
}

// mFailure is left alone, so the reason can still be read after the export is dropped.
void KC3dMarkerFile::AbandonOut() {
  if (mOutFile) mOutFile->Abandon();
  mOutFile.reset();
  mFlushed = 0;
  mWriting = false;
  mOut.clear();
}

KC3dMarkerFile::~KC3dMarkerFile() { Close(); }

bool KC3dMarkerFile::EnsureLoaded() { return IsLoaded() || (!mReadPath.empty() && Load(mReadPath.c_str())); }

bool KC3dMarkerFile::ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) {
  if (!EnsureLoaded()) return false;
  mReadFault.clear();
  mFramesRead = 0;
  // Byte 515 is the fourth byte of block 2, and 84, 85 and 86 stand for formats 1, 2 and 3. It has
  // to be known before the header is read, because words and floats are decoded by it. Another
  // value, or a file too short to have the byte, counts as format 1.
  mKind = mData.size() > 515 ? int(mData[515]) - 83 : 1;
  if (mKind < 1 || mKind > 3) mKind = 1;
  if (!ReadHeaderBlock()) return false;
  if (mPoints <= 0) return Fault("the header counts no 3D point", 2);
  // The sections must start inside the file and the frames fit in it.
  const std::string size = std::to_string(mData.size());
  // The 4 bytes added are the section's lead, which ReadMarkerNames skips.
  if (mParameterBlock < 1 || size_t(mParameterBlock - 1) * kC3dBlock + 4 > mData.size())
    return Fault("the parameter section's block " + std::to_string(mParameterBlock) + " is not inside the file's " +
                     size + " bytes",
                 0);
  if (mDataBlock < 1 || size_t(mDataBlock - 1) * kC3dBlock > mData.size())
    return Fault("the data's block " + std::to_string(mDataBlock) + " is not inside the file's " + size + " bytes", 16);
  // A point takes four values, of 4 bytes each as floats and 2 as integers. 40 points without
  // analog data stored as integers make 320 bytes a frame, so 100 frames need 32000.
  const size_t value = mScale < 0.0f ? 4 : 2;
  const size_t frameBytes = size_t(mPoints) * 4 * value + size_t(mAnalog) * value;
  const size_t frames = size_t(mLastFrame - mFirstFrame + 1);
  const size_t room = mData.size() - size_t(mDataBlock - 1) * kC3dBlock;
  if (frameBytes * frames > room)
    return Fault("the header's " + std::to_string(frames) + " frames of " + std::to_string(mPoints) + " points and " +
                     std::to_string(mAnalog) + " analog values need " + std::to_string(frameBytes * frames) +
                     " bytes, more than the " + std::to_string(room) + " from the data's start hold",
                 2);
  markerCount = mPoints;
  // A first frame of 60 at a rate of 120 starts at 0.5 seconds.
  start.SetSeconds(mFirstFrame / double(mRate));
  frameCount = int(frames);
  frameRate = mRate;
  // Units are dealt with by ReadFrame through mUnitFactor, so the caller is given a neutral scale.
  unitScale = 1.0;
  return Seek(size_t(mParameterBlock - 1) * kC3dBlock);
}

// names needs room for mPoints entries, and ReadHeader must have run. The units, axis map and
// prefix rule are reset here first, so that nothing carries over from another file.
bool KC3dMarkerFile::ReadMarkerNames(KString* names, bool actorPrefix) {
  if (!IsLoaded() || mPoints <= 0) return false;
  // 0.1 turns millimetres into centimetres. The unit texts below multiply it by their length in
  // millimetres: centimetres end at 1, inches at 2.54, metres at 100.
  mUnitFactor = 0.1;
  mPointGroup = 1;
  mKeepPrefixes = false;
  mAxisMap[0] = 1;
  mAxisMap[1] = 3;
  mAxisMap[2] = 2;
  if (!Seek(size_t(mParameterBlock - 1) * kC3dBlock) || !Skip(4))
    return Fault("the parameter section is cut short", mData.size());
  int filled = 0;
  KC3dParameter parameter;
  while (NextParameter(parameter)) {
    const std::string& name = parameter.name;
    if (parameter.id < 0) {
      // The group's id is stored negated; LABELS parameters are later matched against the positive
      // number, so those of other groups are ignored.
      if (name == "POINT") mPointGroup = -parameter.id;
      continue;
    }
    const bool text = parameter.type == -1;
    if (name == "USES_PREFIXES") {
      if (actorPrefix) mKeepPrefixes = true;
    } else if (name == "UNITS" && text) {
      const std::string units = C3dText(parameter);
      const char c = char(std::tolower(static_cast<unsigned char>(units.empty() ? '\0' : units[0])));
      if (c == 'c') {
        mUnitFactor *= 10.0;
      } else if (c == 'f') {
        mUnitFactor *= 304.79999999999995;
      } else if (c == 'i') {
        mUnitFactor *= 25.4;
      } else if (c == 'm') {
        const bool milli = units.size() > 1 && std::tolower(static_cast<unsigned char>(units[1])) == 'm';
        mUnitFactor *= milli ? 1.0 : 1000.0;
      }
    } else if ((name == "X_SCREEN" || name == "Y_SCREEN") && text) {
      const std::string value = C3dText(parameter);
      size_t at = 0;
      int sign = 1;
      if (at < value.size() && (value[at] == '-' || value[at] == '+')) sign = value[at++] == '-' ? -1 : 1;
      const char letter = at < value.size() ? char(std::toupper(static_cast<unsigned char>(value[at]))) : '\0';
      const int k = letter == 'X' ? 1 : letter == 'Y' ? 2 : letter == 'Z' ? 3 : 0;
      // Another letter names no axis: the text is ignored and the map stays
      // a permutation.
      if (k != 0) {
        // Whichever entry held the new axis receives this entry's old one, so the three stay
        // distinct and ReadFrame fills each component. From {1, 3, 2}, an X_SCREEN of +Y gives {2,
        // 3, 1}.
        int& own = name == "X_SCREEN" ? mAxisMap[0] : mAxisMap[1];
        for (int& entry : mAxisMap)
          if (std::abs(entry) == k) {
            entry = sign * std::abs(own);
            break;
          }
        own = sign * k;
      }
    } else if (name.find("LABELS") != std::string::npos && parameter.id == mPointGroup && text &&
               !parameter.dimensions.empty()) {
      // The first dimension is the label width, and the number of labels follows from the bytes
      // present. Further parameters such as LABELS2 continue at filled, and the mPoints limit
      // keeps the writes inside names.
      const size_t width = size_t(parameter.dimensions[0]);
      size_t labels = width > 0 ? parameter.bytes.size() / width : 0;
      labels = std::min<size_t>(labels, 255);
      for (size_t l = 0; l < labels && filled < mPoints; ++l) {
        std::string label(reinterpret_cast<const char*>(parameter.bytes.data() + l * width), width);
        while (!label.empty() && (std::isspace(static_cast<unsigned char>(label.back())) || label.back() == '\0'))
          label.pop_back();
        names[filled++] = label.c_str();
      }
    }
  }
  // Points left without a label are named by their index, so point 7 becomes 0007.
  for (int i = filled; i < mPoints; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", i);
    names[i] = number;
  }
  for (int i = 0; i < mPoints; ++i) {
    std::string name = names[i].Buffer();
    // The prefix ends at the first colon, and colons that remain become underscores: A:B:C ends as
    // B_C, or as A_B_C when prefixes are kept.
    if (!mKeepPrefixes) {
      const size_t colon = name.find(':');
      if (colon != std::string::npos) name.erase(0, colon + 1);
    }
    std::replace(name.begin(), name.end(), ':', '_');
    names[i] = name.c_str();
  }
  return Seek(size_t(mDataBlock - 1) * kC3dBlock);
}

bool KC3dMarkerFile::ReadFrame(KFbxVector4Array& frame, int markerCount, KTime& time, int& frameNumber,
                               const KTime& period, bool) {
  // Frames are read one after the other from the cursor, so markerCount has to be the header's
  // point count or the next frame would start in the wrong place. Markers are appended to frame,
  // and the time and frame number advance only after a complete one.
  if (!IsLoaded() || markerCount < 0) return false;
  const bool floats = mScale < 0.0f;
  const size_t frameStart = mPosition;
  ++mFramesRead;
  for (int p = 0; p < markerCount; ++p) {
    double file[3];
    bool valid = true;
    if (floats) {
      float values[4];
      for (float& v : values)
        if (!ReadFloat(v)) return FaultInFrame(frameStart);
      for (int c = 0; c < 3; ++c)
        file[c] = double(values[c]) * mUnitFactor;
      const double fourth = std::trunc(double(values[3]));
      // The range is tested before the cast, because converting a double that does not fit is
      // undefined; a NaN fails the comparison and counts as invalid. A stored -1 is what
      // WriteFrame uses for an invalid point.
      valid = fourth >= 0.0 && fourth < 2147483648.0 && (int64_t(fourth) & 0x8000) == 0;
    } else {
      uint16_t words[3];
      uint8_t residual = 0, mask = 0;
      for (uint16_t& w : words)
        if (!ReadWord(w)) return FaultInFrame(frameStart);
      if (!ReadByte(residual) || !ReadByte(mask)) return FaultInFrame(frameStart);
      for (int c = 0; c < 3; ++c)
        file[c] = double(int16_t(words[c])) * double(mScale) * mUnitFactor;
      valid = (mask & 0x80) == 0;
    }
    double v[3] = {0, 0, 0};
    // The first axis changes sign for a positive entry, the other two for a negative one. With the
    // map {1, 3, 2}, file values (10, 20, 30) become (-10, 30, 20), which WriteFrame turns back
    // into (10, 20, 30).
    v[std::abs(mAxisMap[0]) - 1] = mAxisMap[0] > 0 ? -file[0] : file[0];
    v[std::abs(mAxisMap[1]) - 1] = mAxisMap[1] < 0 ? -file[1] : file[1];
    v[std::abs(mAxisMap[2]) - 1] = mAxisMap[2] < 0 ? -file[2] : file[2];
    // The fourth component carries validity, 0 for a good point and 1 for a missing one;
    // WriteFrame splits the two at 0.5.
    frame.Add(v[0], v[1], v[2], valid ? 0.0 : 1.0);
  }
  if (!Skip(size_t(mAnalog) * (floats ? 4 : 2))) return FaultInFrame(frameStart);
  ++frameNumber;
  time = time + period;
  return true;
}

// Out of the frame loop's way: it runs once, when the data end.
__attribute__((cold, noinline)) bool KC3dMarkerFile::FaultInFrame(size_t frameStart) {
  return Fault("the data end inside frame " + std::to_string(mFramesRead) + ", after its " +
                   std::to_string(mData.size()) + " bytes",
               frameStart);
}

// The frames are read: the file's bytes are not needed until the next header.
bool KC3dMarkerFile::ReadEnd() {
  Unload();
  return true;
}

void KC3dMarkerFile::ApplyTimecode() {
  if (!EnsureLoaded() || mParameterBlock < 1) return;
  // The cursor is put back at the end, so the call does not disturb frames being read.
  const size_t saved = mPosition;
  if (Seek(size_t(mParameterBlock - 1) * kC3dBlock) && Skip(4)) {
    KC3dParameter parameter;
    while (NextParameter(parameter)) {
      if (parameter.id <= 0 || parameter.name != "TIMECODES" || !parameter.HasValue()) continue;
      int parts[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < 4 && i < parameter.numbers.size(); ++i)
        parts[i] = int(parameter.numbers[i]);
      // Byte values are used only when the parameter has no numbers; parts that are not stored
      // stay 0.
      for (size_t i = 0; i < 4 && parameter.numbers.empty() && i < parameter.bytes.size(); ++i)
        parts[i] = parameter.bytes[i];
      KTime code;
      code.SetTime(parts[0], parts[1], parts[2], parts[3]);
      if (mSettings)
        mSettings->SetTimeOption(kC3dStartOption, mSettings->GetTimeOption(kC3dStartOption, KTime()) + code);
      break;
    }
  }
  mPosition = saved;
}

// ---- Writing

void KC3dFile::EncodeFloatDec(float value, uint8_t out[4]) {
  // This is the inverse of the conversion from format 2 to 1: 1.0 has the bytes 00 00 80 3F, low
  // byte first, and comes out as 80 40 00 00. Zero is left without the exponent step, and a top
  // byte of 0x80 is treated as 0, which also drops the sign of a negative zero.
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint8_t b[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
  uint8_t top = b[3] == 0x80 ? 0 : b[3];
  const bool zero = b[0] == 0 && b[1] == 0 && b[2] == 0 && top == 0;
  if (!zero) top = uint8_t(top + 1);
  out[0] = b[2];
  out[1] = top;
  out[2] = b[0];
  out[3] = b[1];
}

void KC3dFile::PutWord(int value) {
  mOut.push_back(uint8_t(value & 0xFF));
  mOut.push_back(uint8_t((value >> 8) & 0xFF));
}

void KC3dFile::PutFloatDec(float value) {
  uint8_t bytes[4];
  EncodeFloatDec(value, bytes);
  mOut.insert(mOut.end(), bytes, bytes + 4);
}

// Works on bytes still held in mOut and does nothing when the position lies beyond them, so
// patches must come before the flush that takes them away.
void KC3dFile::PatchWord(size_t position, int value) {
  if (position + 2 > mOut.size()) return;
  mOut[position] = uint8_t(value & 0xFF);
  mOut[position + 1] = uint8_t((value >> 8) & 0xFF);
}

void KC3dFile::PutParameter(const char* name, int type, const std::vector<int>& dimensions, const std::string& text,
                            const std::vector<double>& numbers) {
  const size_t length = std::strlen(name);
  // The length is written as a positive byte, which marks the parameter as unlocked, and the id 1
  // belongs to the POINT group.
  PutByte(int(length));
  PutByte(1);
  mOut.insert(mOut.end(), name, name + length);
  const size_t offsetAt = mOut.size();
  PutWord(0);
  PutByte(type & 0xFF);
  PutByte(int(dimensions.size()));
  for (int d : dimensions)
    PutByte(d);
  if (type == -1) mOut.insert(mOut.end(), text.begin(), text.end());
  for (double n : numbers)
    type == 2 ? PutWord(int(n)) : PutFloatDec(float(n));
  PutByte(0);  // no description
  // The size is known only now. A single integer has 2 bytes of offset, 1 of type, 1 of dimension
  // count, 2 of value and 1 of description, so 7 is stored and NextParameter finds a body of 5.
  PatchWord(offsetAt, int(mOut.size() - offsetAt));
}

bool KC3dMarkerFile::WriteHeader(int markerCount, const KTime& start, int frameCount, double frameRate,
                                 double pointScale) {
  if (!mWriting || mFlushed > 0 || markerCount < 0 || markerCount > 65535 || frameCount < 0) return false;
  mPoints = markerCount;
  mAnalog = 0;
  mMaxGap = 0;
  // Only the sign of pointScale matters: negative selects float coordinates, otherwise integers
  // with a fixed scale are written.
  if (pointScale < 0.0) {
    mScale = -1.0f;
  } else {
    const uint32_t bits = 0x3E1460BE;
    std::memcpy(&mScale, &bits, 4);
  }
  mRate = float(frameRate);
  const double x = start.GetSeconds() * frameRate;
  // Rounds to the nearest frame, a half going up. A start of 0.5 seconds at 120 gives first frame
  // 60, and 100 frames then end at 159.
  mFirstFrame = int(x - std::floor(x) < 0.5 ? std::floor(x) : std::floor(x) + 1.0);
  mLastFrame = mFirstFrame + frameCount - 1;
  // Frame numbers are 16-bit words: a range beyond them would be stored cut.
  if (mFirstFrame < 0 || mLastFrame > 65535) return false;
  mAnalogSamples = 1;
  mOut.clear();
  mDataBlock = 0;  // set by WriteMarkerNames
  PutWord(0x5002);
  PutWord(mPoints);
  PutWord(mAnalog);
  PutWord(mFirstFrame);
  PutWord(mLastFrame);
  PutWord(mMaxGap);
  PutFloatDec(mScale);
  PutWord(10);  // data start, set by WriteEnd
  PutWord(mAnalogSamples);
  PutFloatDec(mRate);
  // 24 bytes are written so far; the fill brings that to 298, so the event count lands at byte
  // 300, where ReadHeaderBlock looks for it.
  PutFill(0, 274);
  PutWord(12345);
  PutWord(0);  // no events
  PutFill(0, kC3dBlock - mOut.size());
  mParameterBlock = 2;
  return true;
}

bool KC3dMarkerFile::WriteMarkerNames(KString** names, int count) {
  if (!mWriting || mFlushed > 0 || count != mPoints) return false;
  // These four bytes open block 2, so the 85 lands at byte 515 and makes ReadHeader choose format
  // 2, the one PutWord and PutFloatDec produce.
  PutByte(1);
  PutByte(80);
  PutByte(8);
  PutByte(85);
  // group POINT
  PutByte(5);
  // 0xFF is -1 as a signed byte, the group whose parameters carry id 1. The offset of 3 below
  // covers its own two bytes and the empty description.
  PutByte(0xFF);
  for (const char* c = "POINT"; *c; ++c)
    PutByte(*c);
  PutWord(3);
  PutByte(0);
  PutParameter("USED", 2, {}, "", {double(mPoints)});
  PutParameter("FRAMES", 2, {}, "", {double(mLastFrame - mFirstFrame + 1)});
  // The value is a placeholder, because the data block depends on the length of the label text
  // still to come.
  PutParameter("DATA_START", 2, {}, "", {0.0});
  mDataStartParameter = mOut.size() - 3;  // the word before the description byte
  PutParameter("SCALE", 4, {}, "", {double(mScale)});
  PutParameter("RATE", 4, {}, "", {double(mRate)});
  // These texts describe the axis order WriteFrame uses, and reading them back leaves the reader's
  // default map unchanged.
  PutParameter("X_SCREEN", -1, {2}, "+X", {});
  PutParameter("Y_SCREEN", -1, {2}, "+Z", {});
  PutParameter("UNITS", -1, {4}, "mm  ", {});
  // Labels of at most 254 characters: the width is a byte.
  std::vector<std::string> labels;
  size_t width = 1;
  for (int i = 0; i < count; ++i) {
    labels.emplace_back(names && names[i] ? names[i]->Buffer() : "");
    if (labels.back().size() > 254) labels.back().resize(254);
    // The width is the longest label plus one blank, at most 255. With 255 labels in a parameter
    // its offset reaches 65032, which still fits in the 16-bit word.
    width = std::max(width, labels.back().size() + 1);
  }
  // Rounds up, as a dimension is one byte and counts no more than 255 labels. 300 markers give
  // LABELS with 255 and LABELS2 with 45.
  const int parameters = (count + 254) / 255;
  for (int group = 0; group < 2; ++group)
    for (int p = 0; p < parameters; ++p) {
      const int first = p * 255, n = std::min(255, count - first);
      char name[32];
      const char* base = group == 0 ? "LABELS" : "DESCRIPTIONS";
      if (p == 0)
        std::snprintf(name, sizeof name, "%s", base);
      else
        std::snprintf(name, sizeof name, "%s%i", base, p + 1);
      std::string text;
      const size_t w = group == 0 ? width : 32;
      for (int i = 0; i < n; ++i) {
        std::string item = group == 0 ? labels[size_t(first + i)] : std::string();
        item.resize(w, ' ');
        text += item;
      }
      PutParameter(name, -1, {int(w), n}, text, {});
    }
  // The section is padded to a whole block, since the data start is given as a block number
  // counted from 1. 1300 bytes are padded to 1536, and the data begin in block 4.
  const size_t end = (mOut.size() + kC3dBlock - 1) / kC3dBlock * kC3dBlock;
  mDataBlock = int(end / kC3dBlock) + 1;
  if (mDataBlock > 65535) return false;
  PatchWord(mDataStartParameter, mDataBlock);
  PutFill(0, end - mOut.size());
  return true;
}

bool KC3dMarkerFile::WriteFrame(KFbxVector4* vectors, int count, const KTime&, int) {
  if (!mWriting || count < 0 || (count > 0 && !vectors)) return false;
  const bool floats = mScale < 0.0f;
  // One stored integer step in scene units, the same product of scale and 0.1 that ReadFrame
  // multiplies by when the units are millimetres.
  const double step = double(mScale) * 0.1;
  for (int i = 0; i < count; ++i) {
    const KFbxVector4& v = vectors[i];
    const double file[3] = {-v[0], v[2], v[1]};
    const bool valid = v[3] <= 0.5;
    if (floats) {
      for (double c : file)
        PutFloatDec(float(c / 0.1));
      PutFloatDec(valid ? 0.0f : -1.0f);
    } else {
      for (double c : file) {
        // Out-of-range coordinates keep their low 16 bits like any other.
        const double q = std::trunc(c / step);
        // NaN is stored as 0, and the clamp keeps the value inside what int64_t can hold, since a
        // conversion beyond that is undefined.
        const int64_t n = q != q ? 0 : int64_t(std::fmax(std::fmin(q, 9.0e18), -9.0e18));
        PutWord(int(n & 0xFFFF));
      }
      PutByte(0);
      PutByte(valid ? 0 : 128);
    }
  }
  // Once the names are written (every patch but the header's done), the kept
  // bytes go out in pieces.
  if (mDataBlock > 0 && mOut.size() >= kC3dPiece) {
    if (!FlushOut()) {
      // Dropping the export clears mWriting, so later WriteFrame and WriteEnd calls return false
      // at once.
      AbandonOut();
      return false;
    }
  }
  return true;
}

bool KC3dMarkerFile::WriteEnd() {
  if (!mWriting) return false;
  const bool written = FlushOut();
  const bool placed = written && mOutFile && mOutFile->Commit();
  // The reason is fetched before AbandonOut destroys the file object, and one already recorded by
  // FlushOut is kept.
  if (!placed && mOutFile && mFailure.empty()) mFailure = mOutFile->GetFailure();
  if (!placed) {
    AbandonOut();
    return false;
  }
  // Clearing mWriting after the commit stops Close from treating the finished file as an abandoned
  // one.
  mOutFile.reset();
  mWriting = false;
  mFlushed = 0;
  return true;
}
