// KFCurve in the fields of an FBX file: the "Default" value, the keys as one
// value list ("KeyVer" below 4007) or as parallel arrays (4007 and above), the
// extrapolation blocks and the colour. The field names and letters are part
// of the file format.

#include "interchange/animation/KFCurve.h"
#include "interchange/io/KFbxFieldFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFioTangentType = KFCURVE_TANGEANT_TYPE_MASK;
// Both 16-bit halves hold the default weight: the low half is a key's right weight, the high half
// the next key's left weight.
constexpr uint32_t kFioDefaultWeights = (uint32_t(KFCURVE_DEFAULT_WEIGHT_FIELD) << 16) | KFCURVE_DEFAULT_WEIGHT_FIELD;
// Longest comment text before a new comment line starts.
constexpr size_t kFioCommentLimit = 2048;

// FioExtrapolationMode is the inverse; '0' is written for a mode without a letter and reads back
// as 0.
char FioExtrapolationLetter(int mode) {
  switch (mode) {
    case KFCURVE_EXTRAPOLATION_CONST: return 'C';
    case KFCURVE_EXTRAPOLATION_REPETITION: return 'R';
    case KFCURVE_EXTRAPOLATION_MIRROR_REPETITION: return 'M';
    case KFCURVE_EXTRAPOLATION_KEEP_SLOPE: return 'K';
    default: return '0';
  }
}

int FioExtrapolationMode(char letter) {
  switch (letter) {
    case 'C': return KFCURVE_EXTRAPOLATION_CONST;
    case 'R': return KFCURVE_EXTRAPOLATION_REPETITION;
    case 'M': return KFCURVE_EXTRAPOLATION_MIRROR_REPETITION;
    case 'K': return KFCURVE_EXTRAPOLATION_KEEP_SLOPE;
    default: return 0;
  }
}

void FioWriteExtrapolation(KFbxFieldFile& file, const char* name, int mode, int count) {
  // Mode 0 and a constant side with no count write nothing, and RetrieveExtrapolation leaves a
  // side alone when its field is absent.
  if (mode == 0 || (mode == KFCURVE_EXTRAPOLATION_CONST && count == 0)) return;
  file.BeginField(name);
  file.BeginBlock();
  file.WriteCharField("Type", FioExtrapolationLetter(mode));
  file.WriteIntField("Repetition", count);
  file.EndBlock();
  file.EndField();
}

float FioDecodedField(uint32_t word, bool high) {
  // The cast to int16_t makes the half signed: 0xFFFF counts as -1 before the division, not as
  // 65535.
  return float(int16_t(uint16_t(high ? word >> 16 : word))) / float(KFCURVE_WEIGHT_DIVIDER);
}

// Comment lines of the ASCII array form: items joined by separator, a new
// line started once the text passes the limit.
class FioCommentWriter {
public:
  // The separator pointer is kept, not copied, so the text passed in must outlive the writer; the
  // callers here pass literals.
  FioCommentWriter(KFbxFieldFile& file, const char* title, const char* separator)
      : mFile(file), mTitle(title), mSeparator(separator) {}
  void Add(const std::string& item) {
    if (mText.empty())
      mText = mTitle + ": ";
    else
      mText += mSeparator;
    mText += item;
    // The test comes after the append, so a line may pass the limit by its last item, and no item
    // is cut in two. The next Add starts again with the title.
    if (mText.size() > kFioCommentLimit) Flush();
  }
  void Flush() {
    if (!mText.empty()) mFile.WriteComment(mText.c_str());
    mText.clear();
  }

private:
  KFbxFieldFile& mFile;
  std::string mTitle;
  const char* mSeparator;
  std::string mText;
};

std::string FioFlagWords(uint32_t flags) {
  std::string words;
  auto add = [&](uint32_t bits, const char* word) {
    // Requires every bit of the value, so a word whose value covers several bits is not added for
    // a partial match.
    if ((flags & bits) == bits) words += word;
  };
  add(KFCURVE_INTERPOLATION_CONSTANT, "Constant|");
  add(KFCURVE_INTERPOLATION_LINEAR, "Linear|");
  add(KFCURVE_INTERPOLATION_CUBIC, "Cubic|");
  uint32_t interpolation = flags & KFCURVE_INTERPOLATION_ALL;
  if (interpolation == KFCURVE_INTERPOLATION_CONSTANT)
    words += (flags & KFCURVE_CONSTANT_NEXT) ? "ConstantNext|" : "ConstantStandard|";
  if (interpolation == KFCURVE_INTERPOLATION_CUBIC) {
    add(KFCURVE_TANGEANT_AUTO, "TangeantAuto|");
    add(KFCURVE_TANGEANT_TCB, "TangeantTCB|");
    add(KFCURVE_TANGEANT_USER, "TangeantUser|");
    add(KFCURVE_GENERIC_BREAK, "GenericBreak|");
    // Every set bit is named: clamp progressive is time independent too.
    add(KFCURVE_GENERIC_CLAMP, "GenericClamp|");
    add(KFCURVE_GENERIC_TIME_INDEPENDENT, "GenericTimeIndependent|");
    add(KFCURVE_GENERIC_CLAMP_PROGRESSIVE, "GenericClampProgressive|");
    add(KFCURVE_TANGEANT_SHOW_LEFT, "TangeantShowLeft|");
    add(KFCURVE_TANGEANT_SHOW_RIGHT, "TangeantShowRight|");
  }
  add(KFCURVE_WEIGHTED_RIGHT, "WeightedRight|");
  add(KFCURVE_WEIGHTED_NEXT_LEFT, "WeightedNextLeft|");
  add(KFCURVE_VELOCITY_RIGHT, "VelocityRight|");
  add(KFCURVE_VELOCITY_NEXT_LEFT, "VelocityNextLeft|");
  add(KFCURVE_SELECT_LEFT, "SelectLeft|");
  add(KFCURVE_SELECT_RIGHT, "SelectRight|");
  add(KFCURVE_MARKED_FOR_MANIP, "Marked4Manipulation|");
  if (!words.empty()) words.pop_back();
  return words;
}

// The same four words mean different things by tangent type: three parameters for TCB, two auto
// values for automatic keys, otherwise two slopes and the packed weights and velocities.
std::string FioDataWords(uint32_t flags, const uint32_t* data) {
  char text[512];
  uint32_t type = flags & kFioTangentType;
  float d0 = KFCurveWordToFloat(data[0]), d1 = KFCurveWordToFloat(data[1]);
  if (type == KFCURVE_TANGEANT_TCB)
    std::snprintf(text, sizeof text, "TCBTension:%g, TCBContinuity:%g, TCBBias:%g", double(d0), double(d1),
                  double(KFCurveWordToFloat(data[2])));
  else if (type == KFCURVE_TANGEANT_AUTO || type == KFCURVE_TANGEANT_AUTO_BREAK)
    std::snprintf(text, sizeof text, "RightAuto:%g, NextLeftAuto:%g", double(d0), double(d1));
  else
    std::snprintf(text, sizeof text,
                  "RightSlope:%g, NextLeftSlope:%g, RightWeight:%g, NextLeftWeight:%g, RightVelocity:%g, "
                  "NextLeftVelocity:%g",
                  double(d0), double(d1), double(FioDecodedField(data[2], false)),
                  double(FioDecodedField(data[2], true)), double(FioDecodedField(data[3], false)),
                  double(FioDecodedField(data[3], true)));
  return text;
}

// One key of the list form while it is read.
struct FioListKey {
  int64_t time = 0;
  float value = 0.0f;
  uint32_t flags = 0;
  // A key that reads no tangent values keeps zero slopes and default weights.
  uint32_t data[4] = {0, 0, kFioDefaultWeights, 0};
  char letter = 0;  // interpolation letter as read
  // Bad keys stay in the vector until reading ends, so one can still be the previous key of the
  // next; they are dropped when the curve is filled.
  bool bad = false;
};

float FioWord(const FioListKey& key, int n) { return KFCurveWordToFloat(key.data[n]); }
void FioSetWord(FioListKey& key, int n, float value) { key.data[n] = KFCurveFloatToWord(value); }

}  // namespace

// ---------------------------------------------------------------- writing

bool KFCurve::Store(KFbxFieldFile& file, bool defaultOnly, bool withColor, int keyVersion) {
  // Written even for a curve with keys, because Retrieve gives up when this field is missing.
  file.WriteDoubleField("Default", double(mDefaultValue));
  if (defaultOnly) return true;
  const int count = GetKeyCount();
  if (count > 0) {
    file.WriteIntField("KeyVer", keyVersion);
    if (keyVersion >= 4007) {
      StoreKeyArrays(file, keyVersion);
    } else {
      file.WriteIntField("KeyCount", count);
      file.BeginField("Key");
      // A letter tells which weights follow: a both, l next-left, r right, n none. The right
      // weight comes first and nextLeftWeight adds the other; weightPart in RetrieveKeyList
      // expects that order.
      auto weightPart = [&](uint32_t flags, const uint32_t* data) {
        bool right = flags & KFCURVE_WEIGHTED_RIGHT, left = flags & KFCURVE_WEIGHTED_NEXT_LEFT;
        file.WriteChar(right && left ? 'a' : left ? 'l' : right ? 'r' : 'n');
        if (right) file.WriteDouble(FioDecodedField(data[KFCURVEKEY_WEIGHTS], false));
      };
      auto nextLeftWeight = [&](uint32_t flags, const uint32_t* data) {
        if (flags & KFCURVE_WEIGHTED_NEXT_LEFT) file.WriteDouble(FioDecodedField(data[KFCURVEKEY_WEIGHTS], true));
      };
      auto genericLetter = [&](uint32_t flags) {
        // Version 4005 has letters just for clamped or not, so time independence is not written
        // there; the reader accepts b and i above 4005.
        bool clamp = flags & KFCURVE_GENERIC_CLAMP, independent = flags & KFCURVE_GENERIC_TIME_INDEPENDENT;
        if (keyVersion == 4005)
          file.WriteChar(clamp ? 'c' : 'n');
        else
          file.WriteChar(clamp && independent ? 'b' : clamp ? 'c' : independent ? 'i' : 'n');
      };
      for (int k = 0; k < count; ++k) {
        const KFCurveKeySlot& slot = KeyAddress(k);
        const uint32_t flags = GetKeyFlags(k);
        uint32_t data[4] = {0, 0, kFioDefaultWeights, 0};
        if (slot.attr) std::memcpy(data, slot.attr->data, sizeof data);
        file.WriteTime(KTime(slot.time));
        file.WriteDouble(double(slot.value));
        const uint32_t interpolation = flags & KFCURVE_INTERPOLATION_ALL;
        if (interpolation == KFCURVE_INTERPOLATION_CONSTANT) {
          file.WriteChar('C');
          file.WriteChar((flags & KFCURVE_CONSTANT_NEXT) ? 'n' : 's');
          continue;
        }
        if (interpolation == KFCURVE_INTERPOLATION_LINEAR) {
          file.WriteChar('L');
          continue;
        }
        file.WriteChar('U');
        const uint32_t type = flags & kFioTangentType;
        const float d0 = KFCurveWordToFloat(data[0]), d1 = KFCurveWordToFloat(data[1]);
        if (type == KFCURVE_TANGEANT_TCB) {
          file.WriteChar('t');
          file.WriteDouble(d0);
          file.WriteDouble(d1);
          file.WriteDouble(KFCurveWordToFloat(data[2]));
        } else if (type == KFCURVE_TANGEANT_USER || type == KFCURVE_TANGEANT_BREAK) {
          file.WriteChar(type == KFCURVE_TANGEANT_BREAK ? 'b' : 's');
          file.WriteDouble(d0);
          file.WriteDouble(d1);
          weightPart(flags, data);
          nextLeftWeight(flags, data);
        } else if (keyVersion == 4004) {
          // Version 4004 has no letters for auto values, so an automatic key with a value on
          // either side is written as plain slopes. previousData looks at word 1 of the key
          // before, which holds this key's left side. A key without values but with a cubic user
          // key after it gives that key's left slope under d; a carries no numbers.
          const bool previousData = k > 0 && GetKeyData(k - 1, 1) != 0.0f;
          const bool nextUser = k + 1 < count && GetKeyInterpolation(k + 1) == KFCURVE_INTERPOLATION_CUBIC &&
                                (GetKeyFlags(k + 1) & KFCURVE_TANGEANT_USER);
          if (d0 != 0.0f || previousData) {
            file.WriteChar(type == KFCURVE_TANGEANT_AUTO_BREAK ? 'b' : 's');
            file.WriteDouble(GetKeyRightSlope(k));
            file.WriteDouble(k + 1 < count ? GetKeyLeftSlope(k + 1) : 0.0);
            weightPart(flags, data);
            nextLeftWeight(flags, data);
          } else if (nextUser) {
            file.WriteChar('d');
            file.WriteDouble(GetKeyLeftSlope(k + 1));
            weightPart(flags, data);
            nextLeftWeight(flags, data);
          } else {
            file.WriteChar('a');
          }
        } else {
          // 4005, and 4006 too: a 4006 automatic key written without letters
          // could not be told from the next key's time in ASCII files.
          if (d0 != 0.0f || d1 != 0.0f) {
            // Letters p and q carry auto values, q marking a broken key; when both values are
            // zero, a is enough. The generic letter follows in each of these cases, as the reader
            // expects above version 4004.
            file.WriteChar(type == KFCURVE_TANGEANT_AUTO_BREAK ? 'q' : 'p');
            file.WriteDouble(d0);
            file.WriteDouble(d1);
            weightPart(flags, data);
            nextLeftWeight(flags, data);
          } else {
            file.WriteChar('a');
          }
          genericLetter(flags);
        }
      }
      file.EndField();
    }
  }
  if (count > 0) {
    FioWriteExtrapolation(file, "Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount);
    FioWriteExtrapolation(file, "Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount);
  }
  if (withColor) {
    const double rgb[3] = {mColor[0], mColor[1], mColor[2]};
    file.WriteDoublesField("Color", 3, rgb);
  }
  return true;
}

// Attributes are run-length coded. Three keys whose records are A, A, B give two flag entries,
// eight data words and the counts 2 and 1. The counts add up to the key count, which
// RetrieveKeyArrays checks.
void KFCurve::StoreKeyArrays(KFbxFieldFile& file, int keyVersion) {
  const int count = GetKeyCount();
  // RetrieveKeyArrays uses the same condition to choose between float and integer words, so the
  // two must change together.
  const bool floatWords = file.IsBinary() || keyVersion == 4007;
  // Scratch arrays kept per thread: large curves are stored repeatedly by the
  // writers, and fresh pages cost more than the copy.
  static thread_local std::vector<int64_t> times;
  static thread_local std::vector<float> values;
  // The arrays grow but never shrink here, so they may hold old entries past count; the writes
  // below pass count for that reason.
  if (times.size() < size_t(count)) {
    times.resize(size_t(count));
    values.resize(size_t(count));
  }
  std::vector<int32_t> runFlags, runCounts;
  std::vector<uint32_t> runWords;
  const KFCurveKeyAttr* last = nullptr;
  for (int k = 0; k < count; ++k) {
    const KFCurveKeySlot& slot = KeyAddress(k);
    times[size_t(k)] = slot.time;
    values[size_t(k)] = slot.value;
    // Runs are found by record address, not content: equal records at two addresses make two runs.
    // The k == 0 test is needed because last starts null, and so may the first slot's record be.
    if (k == 0 || slot.attr != last) {
      last = slot.attr;
      const KFCurveKeyAttr* attr = slot.attr ? slot.attr : KFCurveKeyAttrPool::GetDefault();
      runFlags.push_back(attr ? int32_t(attr->flags) : 0);
      for (int n = 0; n < 4; ++n)
        runWords.push_back(attr ? attr->data[n] : 0);
      runCounts.push_back(0);
    }
    ++runCounts.back();
  }
  const int runs = int(runFlags.size());
  file.BeginField("KeyTime");
  file.WriteInt64Array(count, times.data());
  file.EndField();
  file.BeginField("KeyValueFloat");
  file.WriteFloatArray(count, values.data());
  file.EndField();
  if (!file.IsBinary()) {
    FioCommentWriter comment(file, "KeyAttrFlags", ", ");
    for (int r = 0; r < runs; ++r)
      comment.Add(FioFlagWords(uint32_t(runFlags[size_t(r)])));
    comment.Flush();
  }
  file.BeginField("KeyAttrFlags");
  file.WriteIntArray(runs, runFlags.data());
  file.EndField();
  if (!file.IsBinary() && keyVersion != 4007) {
    FioCommentWriter comment(file, "KeyAttrDataFloat", "; ");
    for (int r = 0; r < runs; ++r)
      comment.Add(FioDataWords(uint32_t(runFlags[size_t(r)]), &runWords[size_t(4 * r)]));
    comment.Flush();
  }
  file.BeginField("KeyAttrDataFloat");
  if (floatWords) {
    std::vector<float> words(runWords.size());
    // The packed weights and velocities go out as floats too; the reader turns the numbers back
    // into words with KFCurveFloatToWord.
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = KFCurveWordToFloat(runWords[i]);
    file.WriteFloatArray(4 * runs, words.data());
  } else {
    file.WriteIntArray(4 * runs, reinterpret_cast<const int32_t*>(runWords.data()));
  }
  file.EndField();
  file.BeginField("KeyAttrRefCount");
  file.WriteIntArray(runs, runCounts.data());
  file.EndField();
}

// ---------------------------------------------------------------- reading

bool KFCurve::Retrieve(KFbxFieldFile& file, bool defaultOnly, bool withColor) {
  // Nothing has been touched yet, so on this failure the curve keeps its old keys. A later failure
  // leaves it without keys, but with the default value and colour that were read.
  if (!file.SelectField("Default")) return false;
  ClearKeys();
  SetValue(float(file.ReadDouble()));
  file.LeaveField();
  bool ok = true;
  if (!defaultOnly) {
    // A missing KeyVer reads as 0 and so takes the list form with its oldest conventions.
    const int version = file.ReadIntField("KeyVer", 0);
    if (version >= 4007)
      ok = RetrieveKeyArrays(file, version);
    else
      RetrieveKeyList(file, version);
  }
  if (withColor && file.SelectField("Color")) {
    double rgb[3];
    file.ReadDouble3(rgb);
    file.LeaveField();
    const float color[3] = {float(rgb[0]), float(rgb[1]), float(rgb[2])};
    SetColor(color);
  }
  if (!ok) ClearKeys();
  // Pending events are cleared before callbacks are switched on, so the changes queued by loading
  // are not reported afterwards.
  ClearPendingEvents();
  EnableCallbacks(true);
  if (GetKeyCount() > 0) MergeKeyAttributes(0, GetKeyCount() - 1);
  return ok;
}

bool KFCurve::RetrieveKeyArrays(KFbxFieldFile& file, int keyVersion) {
  // No times means a curve without keys, which counts as success.
  if (!file.SelectField("KeyTime")) return true;
  int count = 0;
  const int64_t* times = file.ReadInt64Array(count);
  if (!times || count <= 0) {
    file.LeaveField();
    return true;
  }
  // Times must rise strictly; two equal neighbours are refused as well.
  for (int k = 1; k < count; ++k)
    if (times[k] <= times[k - 1]) return false;
  // Times and values go straight into the key slots (no record yet); a
  // refusal below releases them again.
  const int fileCount = count;
  ReserveKeys(count);
  const int allocated = (mStorage.GetLastAllocatedBlock() + 1) * KFCURVE_KEYS_PER_BLOCK;
  // fileCount keeps the size given in the file: the other arrays are checked against it even when
  // fewer keys fit.
  if (allocated < count) count = allocated;  // fixed storage or out of memory: the keys that fit
  for (int k = 0; k < count; ++k)
    KeyAddress(k) = KFCurveKeySlot{times[k], nullptr, 0.0f};
  mStorage.SetKeyCount(count);
  file.LeaveField();
  auto refuse = [this]() {
    mStorage.ClearKeys();
    return false;
  };

  int n = 0;
  if (file.SelectField("KeyValueFloat")) {
    const float* v = file.ReadFloatArray(n);
    if (!v || n != fileCount) return refuse();
    for (int k = 0; k < count; ++k)
      KeyAddress(k).value = v[k];
    file.LeaveField();
  } else if (file.SelectField("KeyValueDouble")) {
    const double* v = file.ReadDoubleArray(n);
    if (!v || n != fileCount) return refuse();
    for (int k = 0; k < count; ++k)
      KeyAddress(k).value = float(v[k]);
    file.LeaveField();
  } else {
    return refuse();
  }

  // Runs of keys sharing one record: flags, four words and a key count each.
  std::vector<uint32_t> flags, words;
  std::vector<int32_t> runCounts;
  if (file.SelectField("KeyAttrFlags")) {
    const int32_t* f = file.ReadIntArray(n);
    for (int i = 0; f && i < n; ++i)
      flags.push_back(uint32_t(f[i]));
    file.LeaveField();
  }
  if (file.SelectField("KeyAttrDataFloat")) {
    if (file.IsBinary() || keyVersion == 4007) {
      const float* d = file.ReadFloatArray(n);
      for (int i = 0; d && i < n; ++i)
        words.push_back(KFCurveFloatToWord(d[i]));
    } else {
      const int32_t* d = file.ReadIntArray(n);
      for (int i = 0; d && i < n; ++i)
        words.push_back(uint32_t(d[i]));
    }
    file.LeaveField();
  }
  if (file.SelectField("KeyAttrRefCount")) {
    const int32_t* c = file.ReadIntArray(n);
    if (c && n > 0) runCounts.assign(c, c + n);
    file.LeaveField();
  }
  const size_t runs = flags.size();
  // The three arrays have to agree: 2 runs need 2 flag entries, 8 words and 2 counts.
  if (runs == 0 || words.size() != 4 * runs || runCounts.size() != runs) return refuse();
  int64_t total = 0;
  for (int32_t c : runCounts) {
    // A count below one would give a record that no key uses. The sum is kept in 64 bits, so large
    // counts cannot wrap round to a matching total.
    if (c <= 0) return refuse();
    total += c;
  }
  if (total != fileCount) return refuse();

  int k = 0;
  for (size_t r = 0; r < runs && k < count; ++r) {
    KFCurveKeyAttr* record = KFCurveKeyAttrPool::Take();
    if (!record) return refuse();
    record->flags = flags[r];
    std::memcpy(record->data, &words[4 * r], sizeof record->data);
    // Runs are cut where storage ends: with room for 5 keys and runs of 3 and 4, the second record
    // serves keys 3 and 4 and gets 2 references.
    const int end = k + runCounts[r] < count ? k + runCounts[r] : count;
    record->references = end - k;
    for (; k < end; ++k)
      KeyAddress(k).attr = record;
  }
  ResetEvaluationCache();
  // Two notifications, for the first and the last key, cover the whole load.
  NotifyChange(KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY, 0);
  NotifyChange(KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY, count - 1);
  RetrieveExtrapolation(file);
  return true;
}

// Each side holds references to the curve's members, so one loop fills both.
void KFCurve::RetrieveExtrapolation(KFbxFieldFile& file) {
  struct Side {
    const char* name;
    int& mode;
    int& count;
  } sides[2] = {{"Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount},
                {"Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount}};
  for (Side& side : sides) {
    if (!file.SelectField(side.name)) continue;
    if (file.EnterBlock()) {
      SetExtrapolationField(side.mode, FioExtrapolationMode(file.ReadCharField("Type", '0')));
      SetExtrapolationField(side.count, file.ReadIntField("Repetition", 0));
    }
    file.LeaveBlock();
    file.LeaveField();
  }
}

// Reads the values into FioListKey entries first, then copies the good ones to the curve. Since a
// key's left side is stored in the key before it, reading one key often writes into previous. A
// key that cannot be read is marked bad and the loop goes on with the next.
void KFCurve::RetrieveKeyList(KFbxFieldFile& file, int version) {
  const int declared = file.ReadIntField("KeyCount", 0);
  if (declared <= 0 || !file.SelectField("Key")) return;
  const bool binary = file.IsBinary();
  // The first value is a time, so its type marks where a key begins; in a binary file it serves to
  // find the next key after a bad one.
  const char timeType = file.PeekValueType();
  // A key takes at least three values: no more keys than the field can hold.
  const int available = file.GetRemainingValueCount() / 3;
  // A declared count of 1000 over 30 remaining values gives 10 keys at most, which also bounds the
  // reserve below.
  const int count = declared < available ? declared : available;
  std::vector<FioListKey> keys;
  keys.reserve(size_t(count));
  // In a binary file the type of the next value can be checked, so a mismatch marks the key bad
  // without consuming the value. In ASCII the value is simply read.
  auto readDouble = [&](FioListKey& key) {
    if (binary && file.PeekValueType() != 'D' && file.PeekValueType() != 'F') {
      key.bad = true;
      return 0.0f;
    }
    return float(file.ReadDouble());
  };
  // missing is the letter to assume for an optional one; 0 means the letter is required and its
  // absence spoils the key.
  auto readLetter = [&](FioListKey& key, char missing) {
    if (binary && file.PeekValueType() != 'C') {
      if (missing == 0) key.bad = true;
      return missing;
    }
    return file.ReadChar();
  };
  auto weightPart = [&](FioListKey& key) {
    char letter = readLetter(key, 'n');
    uint32_t bits = letter == 'a'   ? KFCURVE_WEIGHTED_ALL
                    : letter == 'l' ? KFCURVE_WEIGHTED_NEXT_LEFT
                    : letter == 'r' ? KFCURVE_WEIGHTED_RIGHT
                                    : KFCURVE_WEIGHTED_NONE;
    key.flags |= bits;
    if (bits & KFCURVE_WEIGHTED_RIGHT)
      KFCurveKeyAttrWords::SetDataValue(key.data, KFCURVEKEY_RIGHT_WEIGHT, readDouble(key));
    if (bits & KFCURVE_WEIGHTED_NEXT_LEFT)
      KFCurveKeyAttrWords::SetDataValue(key.data, KFCURVEKEY_NEXT_LEFT_WEIGHT, readDouble(key));
  };
  // Puts the current key's left weight, held by the previous key, back to the default. The low
  // half, the previous key's own right weight, stays.
  auto resetNextLeftWeight = [](FioListKey* previous) {
    if (!previous) return;
    previous->flags &= ~KFCURVE_WEIGHTED_NEXT_LEFT;
    previous->data[KFCURVEKEY_WEIGHTS] =
        (previous->data[KFCURVEKEY_WEIGHTS] & 0xFFFFu) | (uint32_t(KFCURVE_DEFAULT_WEIGHT_FIELD) << 16);
  };
  // A TCB record uses word 1 for continuity, so the old forms must not store the following key's
  // left slope there.
  auto isTCB = [](const FioListKey* key) {
    return key && (key->flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC &&
           (key->flags & kFioTangentType) == KFCURVE_TANGEANT_TCB;
  };

  for (int k = 0; k < count && file.GetRemainingValueCount() > 0; ++k) {
    keys.emplace_back();
    FioListKey& key = keys.back();
    FioListKey* previous = keys.size() > 1 ? &keys[keys.size() - 2] : nullptr;
    // 1. time
    if (binary) {
      // Skips what is left of a bad key: values are passed over until one has the type of a time.
      while (file.GetRemainingValueCount() > 0 && file.PeekValueType() != timeType)
        file.ReadChar();
      if (file.GetRemainingValueCount() == 0) {
        key.bad = true;
        key.time = KTIME_INFINITE.Get();
        break;
      }
    }
    key.time = file.ReadTime().Get();
    if (uint64_t(key.time) == 0x8000000000000000ull) key.bad = true;
    // 2. value
    key.value = readDouble(key);
    if (key.bad) continue;
    // 3. interpolation letter
    const char letter = readLetter(key, 0);
    if (key.bad) continue;
    key.letter = letter;
    bool genericExpected = false;
    bool oldForm = false;
    switch (letter) {
      case 'A':
      case 'C':
      case 'Z': key.flags = KFCURVE_INTERPOLATION_CONSTANT; break;
      case 'L': key.flags = KFCURVE_INTERPOLATION_LINEAR; break;
      case 'U': key.flags = KFCURVE_INTERPOLATION_CUBIC; break;
      case 'B':
      case 'H':
      case 'I':
      case 'O':
      case 'R':
      case 'T': {
        // These letters use a layout in which a key gives values for its own two sides, the left
        // one going into previous. A U key instead gives its right side and the next key's left.
        oldForm = true;
        key.flags = KFCURVE_INTERPOLATION_CUBIC;
        if (letter == 'T') {
          key.flags |= KFCURVE_TANGEANT_TCB;
          for (int n = 0; n < 3; ++n)
            FioSetWord(key, n, readDouble(key));
          break;
        }
        const char mode = readLetter(key, 'a');
        if (mode == 'A' || mode == 'a') {
          key.flags |= KFCURVE_TANGEANT_AUTO;
        } else if (mode == 'B' || mode == 'b') {
          key.flags |= KFCURVE_TANGEANT_BREAK;
          float first = readDouble(key);
          if (previous && !isTCB(previous)) FioSetWord(*previous, 1, first);
          FioSetWord(key, 0, readDouble(key));
        } else {
          key.flags |= KFCURVE_TANGEANT_USER;
          float slope = readDouble(key);
          FioSetWord(key, 0, slope);
          if (previous && !isTCB(previous)) FioSetWord(*previous, 1, slope);
        }
        break;
      }
      default: key.bad = true; break;
    }
    if (key.bad) continue;
    if (oldForm) {
      // A previous old 'B' key holds handle values: turn them into slopes.
      if (previous && previous->letter == 'B' && !previous->bad) {
        // A handle lies a third of the segment away, so slope is three times the value difference
        // over the duration: value 2, handle 4 and 2 seconds give 3 * (4 - 2) / 2 = 3. This waits
        // for the current key, as the duration and the left handle come with it.
        double d = KTime(key.time - previous->time).GetSeconds();
        if (d != 0.0) {
          FioSetWord(*previous, 0, float(3.0 * (FioWord(*previous, 0) - previous->value) / d));
          FioSetWord(*previous, 1, letter == 'B' ? float(-3.0 * (FioWord(*previous, 1) - key.value) / d) : 0.0f);
        }
      }
    } else if (letter == 'U') {
      // 5. tangent letter and its values
      const char tangent = readLetter(key, 'a');
      const bool previousLinear =
          previous && (previous->flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_LINEAR;
      const bool previousCubic =
          previous && (previous->flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC;
      switch (tangent) {
        case 'A':
        case 'a':
          key.flags |= KFCURVE_TANGEANT_AUTO;
          if (version >= 4002) resetNextLeftWeight(previous);
          FioSetWord(key, 1, 0.0f);
          FioSetWord(key, 0, version < 4004 && previousLinear ? -100.0f : 0.0f);
          if (version < 4004 && previousCubic && (previous->flags & kFioTangentType) == KFCURVE_TANGEANT_USER)
            FioSetWord(*previous, 1, 0.0f);
          // Version 4000 alone has a number after this letter.
          if (version == 4000) FioSetWord(key, 1, readDouble(key));
          genericExpected = version > 4004;
          break;
        case 'S':
        case 's':
        case 'B':
        case 'b':
          key.flags |= (tangent == 'B' || tangent == 'b') ? KFCURVE_TANGEANT_BREAK : KFCURVE_TANGEANT_USER;
          FioSetWord(key, 0, readDouble(key));
          FioSetWord(key, 1, readDouble(key));
          // Before version 4000 this slope also becomes the key's left side when the key before it
          // is plain automatic.
          if (version < 4000 && previousCubic && (previous->flags & KFCURVE_TANGEANT_ALL) == KFCURVE_TANGEANT_AUTO)
            previous->data[1] = key.data[0];
          if (version >= 4002) weightPart(key);
          break;
        case 'D':
        case 'd':
          key.flags |= KFCURVE_TANGEANT_AUTO;
          FioSetWord(key, 1, readDouble(key));
          FioSetWord(key, 0, 0.0f);
          if (version >= 4002) {
            resetNextLeftWeight(previous);
            weightPart(key);
          }
          genericExpected = version > 4004;
          break;
        case 'P':
        case 'p':
          key.flags |= KFCURVE_TANGEANT_AUTO;
          FioSetWord(key, 0, readDouble(key));
          FioSetWord(key, 1, readDouble(key));
          // The two auto values of an unbroken key are opposite: 30 with -30 sums to 0 and stays
          // joined, while 30 with 20 exceeds 0.001 and the key is marked broken.
          if (previous && std::fabs(double(FioWord(*previous, 1)) + double(FioWord(key, 0))) > 0.001)
            key.flags |= KFCURVE_GENERIC_BREAK;
          weightPart(key);
          genericExpected = version > 4004;
          break;
        case 'Q':
        case 'q':
          key.flags |= KFCURVE_TANGEANT_AUTO_BREAK;
          FioSetWord(key, 0, readDouble(key));
          FioSetWord(key, 1, readDouble(key));
          weightPart(key);
          genericExpected = version > 4004;
          break;
        case 'T':
        case 't':
          key.flags |= KFCURVE_TANGEANT_TCB;
          for (int n = 0; n < 3; ++n)
            FioSetWord(key, n, readDouble(key));
          break;
        default: key.bad = true; break;
      }
    } else {
      // 4. constant and linear keys
      if (letter != 'L') {
        // Below version 4004 no letter is read and s is assumed; from 4004 on, a letter missing
        // from a binary file also means s.
        char mode = version >= 4004 ? readLetter(key, 's') : 's';
        if (mode == 'n') key.flags |= KFCURVE_CONSTANT_NEXT;
      }
      if (version < 4004 && previous && (previous->flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC &&
          (previous->flags & kFioTangentType) == KFCURVE_TANGEANT_AUTO)
        FioSetWord(*previous, 1, 100.0f);
    }
    if (key.bad) continue;
    // 6. time order (against the last key kept)
    for (size_t p = keys.size() - 1; p-- > 0;) {
      // Bad keys are passed over: for times 10, 5, 12 the 5 is rejected, then 12 is compared with
      // 10 and kept.
      if (keys[p].bad) continue;
      if (key.time <= keys[p].time) key.bad = true;
      break;
    }
    // 7. generic letter
    if (genericExpected && !key.bad) {
      // Letters b and i are accepted only above version 4005, matching what Store writes; an
      // unknown letter rejects the key.
      const char generic = readLetter(key, 0);
      if (generic == 'c') {
        key.flags |= KFCURVE_GENERIC_CLAMP;
      } else if (generic == 'n') {
      } else if (version > 4005 && generic == 'b') {
        key.flags |= KFCURVE_GENERIC_CLAMP | KFCURVE_GENERIC_TIME_INDEPENDENT;
      } else if (version > 4005 && generic == 'i') {
        key.flags |= KFCURVE_GENERIC_TIME_INDEPENDENT;
      } else {
        key.bad = true;
      }
    }
  }
  file.LeaveField();

  // 8. the kept keys, each sharing its neighbour's or the default record when equal
  int kept = 0;
  for (const FioListKey& key : keys)
    kept += key.bad ? 0 : 1;
  ReserveKeys(kept);
  const int allocated = (mStorage.GetLastAllocatedBlock() + 1) * KFCURVE_KEYS_PER_BLOCK;
  const int room = allocated < kept ? allocated : kept;
  KFCurveKeyAttr* defaultRecord = KFCurveKeyAttrPool::GetDefault();
  KFCurveKeyAttr* previousRecord = nullptr;
  int k = 0;
  for (const FioListKey& key : keys) {
    if (key.bad || k >= room) continue;
    KFCurveKeyAttr wanted{};
    wanted.flags = key.flags;
    std::memcpy(wanted.data, key.data, sizeof wanted.data);
    KFCurveKeyAttr* record = nullptr;
    // Neighbours with equal attributes share a record, which is what gives StoreKeyArrays its
    // runs. A new record starts at zero references, and the increment below counts this key just
    // as it does for a shared one.
    if (previousRecord && previousRecord->IsEqual(wanted))
      record = previousRecord;
    else if (defaultRecord && defaultRecord->IsEqual(wanted))
      record = defaultRecord;
    else if ((record = KFCurveKeyAttrPool::Take()) != nullptr)
      wanted.references = 0, *record = wanted;
    // If the pool gives nothing, loading stops and the keys placed so far remain, k being the
    // count that is stored.
    if (!record) break;
    ++record->references;
    KeyAddress(k) = KFCurveKeySlot{key.time, record, key.value};
    previousRecord = record;
    ++k;
  }
  mStorage.SetKeyCount(k);
  ResetEvaluationCache();
  if (k > 0) {
    NotifyChange(KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY, 0);
    NotifyChange(KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY, k - 1);
  }
  RetrieveExtrapolation(file);
  // The conversion asks the curve for slopes, so it runs once the keys are in place.
  if (version < 4000 && k > 0) ConvertOldTangents();
}

// Keys of files before key version 4000 follow older tangent conventions.
void KFCurve::ConvertOldTangents() {
  // The four passes depend on their order, since each reads the tangent types the earlier ones
  // left. Those that look at the key before run from the end, so that key still has its old type
  // when it is judged.
  const int count = GetKeyCount();
  auto interpolation = [&](int i) { return GetKeyFlags(i) & KFCURVE_INTERPOLATION_ALL; };
  auto type = [&](int i) { return GetKeyFlags(i) & kFioTangentType; };
  auto cubicType = [&](int i, uint32_t t) { return interpolation(i) == KFCURVE_INTERPOLATION_CUBIC && type(i) == t; };
  auto makeCubic = [&](int i) {
    KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
    if (attr) KFCurveKeyAttrWords::SetInterpolation(attr->flags, attr->data, KFCURVE_INTERPOLATION_CUBIC);
    return attr;
  };
  // A null pointer leaves its word as it is; for the user and break modes word 0 is the right
  // slope and word 1 the next key's left slope.
  auto setMode = [&](int i, uint32_t mode, const float* d0, const float* d1) {
    KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
    if (!attr) return;
    attr->flags = (attr->flags & ~KFCURVE_TANGEANT_ALL) | mode;
    if (d0) attr->data[0] = KFCurveFloatToWord(*d0);
    if (d1) attr->data[1] = KFCurveFloatToWord(*d1);
  };
  // Gives the slope for the next key's left side: 0 after the last key, the straight line's slope
  // on the last segment, such as a rise of 6 over 2 seconds = 3, and otherwise the next key's
  // right slope.
  auto secantOrNext = [&](int k) {
    if (k == count - 1) return 0.0f;
    if (k + 1 == count - 1)
      return float((double(GetKeyValue(k + 1)) - GetKeyValue(k)) / (GetKeyTime(k + 1) - GetKeyTime(k)).GetSeconds());
    return GetKeyRightSlope(k + 1);
  };

  // 1. the last key: cubic automatic
  makeCubic(count - 1);
  setMode(count - 1, KFCURVE_TANGEANT_AUTO, nullptr, nullptr);
  // 2. keys after TCB, user and constant keys
  for (int k = count - 1; k >= 1; --k) {
    const int p = k - 1;
    if (interpolation(k) == KFCURVE_INTERPOLATION_LINEAR && cubicType(p, KFCURVE_TANGEANT_TCB)) {
      // Read first, because after makeCubic the key no longer yields its straight-line slope.
      const float slope = GetKeyRightSlope(k);
      makeCubic(k);
      setMode(k, KFCURVE_TANGEANT_BREAK, &slope, &slope);
    } else if (cubicType(k, KFCURVE_TANGEANT_USER) && cubicType(p, KFCURVE_TANGEANT_TCB)) {
      setMode(k, KFCURVE_TANGEANT_BREAK, nullptr, nullptr);
    } else if (cubicType(k, KFCURVE_TANGEANT_AUTO)) {
      const float m = secantOrNext(k);
      if (cubicType(p, KFCURVE_TANGEANT_USER) || cubicType(p, KFCURVE_TANGEANT_BREAK)) {
        // Word 1 of the previous key is this key's left slope; using it on the right side as well
        // keeps the key smooth.
        const float left = GetKeyData(p, 1);
        setMode(k, KFCURVE_TANGEANT_USER, &left, &m);
      } else if (cubicType(p, KFCURVE_TANGEANT_TCB)) {
        KFCurveKeyAttr* attr = GetKeyAttrForWrite(k);
        const KFCurveKeyAttr* tcb = KeyAttr(p);
        if (attr && tcb) {
          // The key takes over the previous key's parameters so that GetKeyLeftSlope yields the
          // TCB slope, which then becomes a plain user slope. The last key stays TCB.
          std::memcpy(attr->data, tcb->data, 3 * sizeof(uint32_t));
          attr->flags = (attr->flags & ~KFCURVE_TANGEANT_ALL) | KFCURVE_TANGEANT_TCB;
        }
        if (k != count - 1) {
          const float left = GetKeyLeftSlope(k);
          setMode(k, KFCURVE_TANGEANT_USER, &left, &m);
        }
      } else if (interpolation(p) == KFCURVE_INTERPOLATION_CONSTANT) {
        const float zero = 0.0f;
        setMode(k, KFCURVE_TANGEANT_USER, &zero, &m);
      }
    }
  }
  // 3. automatic keys before keys that are not
  auto exactlyAuto = [&](int i) {
    // Unlike type, this compares all tangent bits, so an automatic key with an extra one does not
    // count.
    return interpolation(i) == KFCURVE_INTERPOLATION_CUBIC &&
           (GetKeyFlags(i) & KFCURVE_TANGEANT_ALL) == KFCURVE_TANGEANT_AUTO;
  };
  for (int k = 0; k + 1 < count; ++k) {
    if (exactlyAuto(k) && !exactlyAuto(k + 1)) {
      // Both slopes are read before the mode changes; the second becomes the next key's left side.
      const float right = GetKeyRightSlope(k), following = GetKeyRightSlope(k + 1);
      setMode(k, KFCURVE_TANGEANT_USER, &right, &following);
    }
  }
  // 4. TCB keys after user keys
  for (int k = count - 1; k >= 1; --k) {
    if (!cubicType(k, KFCURVE_TANGEANT_TCB)) continue;
    if (!(cubicType(k - 1, KFCURVE_TANGEANT_USER) || cubicType(k - 1, KFCURVE_TANGEANT_BREAK))) continue;
    // Kept as it is when no key follows or the next one is TCB too.
    float m = GetKeyLeftSlope(k);
    const int n = k + 1, u = k + 2;
    if (n < count && !cubicType(n, KFCURVE_TANGEANT_TCB)) {
      const double t = GetKeyData(k, 0), c = GetKeyData(k, 1), b = KFCurveWordToFloat(KeyAttr(k)->data[2]);
      const double first = (double(GetKeyValue(n)) - GetKeyValue(k)) / (GetKeyTime(n) - GetKeyTime(k)).GetSeconds();
      if (u < count) {
        const double second = (double(GetKeyValue(u)) - GetKeyValue(n)) / (GetKeyTime(u) - GetKeyTime(n)).GetSeconds();
        // The incoming TCB slope at the next key, using this key's parameters. With all three zero
        // it is the mean of the two secants, so 2 and 4 give 3.
        m = float((1 - t) / 2 * ((1 + b) * (1 - c) * first + (1 - b) * (1 + c) * second));
      } else {
        // With no key beyond the next, the slope rests on one secant; zero parameters return it
        // unchanged.
        m = float((1 - t) * (1 + b) * (1 - c) * first);
      }
    }
    const float right = GetKeyRightSlope(k);
    setMode(k, KFCURVE_TANGEANT_BREAK, &right, &m);
  }
  ResetEvaluationCache();
  NotifyChange(KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEY, 0);
}

// Reads into the given curve or, for null, into a new one that passes to the caller. A new curve
// is destroyed when reading fails, while a given one is returned even then, without its keys.
// Without a Default field the result is null.
KFCurve* KFCurveRetrieveInto(KFbxFieldFile& file, KFCurve* curve, bool defaultOnly, bool withColor) {
  // Selecting leaves the field unread for Retrieve.
  if (!file.SelectField("Default")) return nullptr;
  const bool created = curve == nullptr;
  if (created) curve = KFCurve::New();
  if (!curve) return nullptr;
  if (!curve->Retrieve(file, defaultOnly, withColor) && created) {
    KFCurveDestroy(curve);
    return nullptr;
  }
  return curve;
}

KFCurve* KFCurveRetrieveNew(KFbxFieldFile& file, bool defaultOnly, bool withColor) {
  return KFCurveRetrieveInto(file, nullptr, defaultOnly, withColor);
}
