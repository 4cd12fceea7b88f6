// The time-mode table and the kit-wide time mode, format and custom rate.

#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeModeTable.h"

#include "interchange/base/strings/KTextNumbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// At 1000 frames per second one frame is one millisecond, so a second is 46186158000 ticks, and
// any other rate's frame is that divided by the rate.
constexpr int64_t kTicksPerMillisecondFrame = 46186158;  // 1000 / rate x this = ticks per frame

// The Custom row points straight at this buffer, so SetCustomFrameRate changes the row's text by
// rewriting the buffer in place.
char gCustomRateText[20] = "";

// Each entry's ticks-per-frame field holds its own frame length, so that a custom
// lookup through a non-custom global entry never sees a zero length.
KTimeModeEntry gTable[kTimeModeEntryCount] = {
    {1000.0, "1000", KTime::Frames1000, 11, "1000 fps", 3, true, 46186158},
    {120.0, "120", KTime::Frames120, 8, "120 fps", 3, true, 384884650},
    {100.0, "100", KTime::Frames100, 7, "100 fps", 3, true, 461861580},
    {60.0, "60", KTime::Frames60, 6, "60 fps", 3, true, 769769300},
    {50.0, "50", KTime::Frames50, 5, "50 fps", 3, true, 923723160},
    {48.0, "48", KTime::Frames48, 3, "48 fps", 3, false, 962211625},
    {30.0, "30", KTime::Frames30, 3, "30 fps", 3, true, 1539538600},
    {29.97002617, "29.97 drop", KTime::NTSC_DropFrame, 4, "NTSC Drop", 3, true, 1541078334},
    {29.97002617, "29.97 full", KTime::NTSC_FullFrame, 9, "NTSC Full", 3, true, 1541078334},
    {25.0, "25", KTime::PAL, 2, "PAL", 3, true, 1847446320},
    {24.0, "24", KTime::Cinema, 1, "24 fps", 3, true, 1924423250},
    {30.0, "30 Drop", KTime::Frames30_Drop, 10, "30 Drop", 0, true, 1539538600},
    {23.976020936, "23.976", KTime::Cinema_ND, 10, "23.976 fps", 3, false, 1926347917},
    {12.5, gCustomRateText, KTime::Custom, 10, "Custom", 3, false, 3694892640LL},
};
// Bound by position: Custom has to stay at index 13, or the custom-rate setters would rewrite
// another mode's row.
KTimeModeEntry& gCustomEntry = gTable[13];

// The code last asked for, which may have no table row. In that case gGlobalEntry is null and the
// next KTimeGlobalEntry call falls back to Frames30, so the two can disagree.
int gGlobalCode = KTime::Frames30;
const KTimeModeEntry* gGlobalEntry = nullptr;
int gGlobalFormat = KTime::eFrameCount;

// Frame, split field, counting field, time-code second, fields in the time code;
// indexed by mode code (0 unused). Custom's frame comes from its rate.
struct Lengths {
  int64_t frame;
  // Split and counting fields differ when a frame has an odd tick count: at 23.976 they are
  // 963173959 and 963173958, which together make the frame of 1926347917.
  int64_t fieldSplit;
  int64_t fieldCount;
  int64_t second;
  bool fields;
};
constexpr int64_t kS = KTime::kOneSecond;
constexpr int64_t kNtscSecond = 46232350020LL;  // 30 NTSC frames
// The rows follow the numeric mode codes, not the order of gTable, so a new code needs its row at
// exactly that index.
constexpr Lengths kLengths[KTime::TimeModeCount] = {
    {0, 0, 0, 0, false},
    {384884650, 0, 192442325, kS, false},
    {461861580, 0, 230930790, kS, false},
    {769769300, 0, 384884650, kS, false},
    {923723160, 0, 461861580, kS, false},
    {962211625, 0, 481105812, kS, false},
    {1539538600, 769769300, 769769300, kS, true},
    {1539538600, 769769300, 769769300, 0, true},
    {1541078334, 770539167, 770539167, 0, true},
    {1541078334, 770539167, 770539167, kNtscSecond, true},
    {1847446320, 923723160, 923723160, kS, true},
    {1924423250, 0, 962211625, kS, false},
    {46186158, 0, 0, kS, false},
    {1926347917, 963173959, 963173958, kNtscSecond, true},
    {0, 0, 0, kS, false},
};

// At 12.5 frames per second, 80 x 46186158 gives 3694892640 ticks. The negated comparison also
// catches NaN and negative rates, and the upper bound keeps the cast within 64 bits; 0 means no
// usable length.
int64_t CustomTicks(double rate) {
  double ticks = 1000.0 / rate * double(kTicksPerMillisecondFrame);
  if (!(ticks >= 1.0) || ticks > 9.0e18) return 0;
  return int64_t(ticks);
}
}  // namespace

KTimeModeEntry* KTimeModeTable() { return gTable; }

// Resolves the entry lazily: the pointer is null at start and again after a mode without a table
// row was set. Callers can therefore rely on getting an entry.
const KTimeModeEntry& KTimeGlobalEntry() {
  if (!gGlobalEntry) gGlobalEntry = KTimeFindEntry(KTime::Frames30);
  return *gGlobalEntry;
}

const KTimeModeEntry* KTimeFindEntry(int mode) {
  for (const KTimeModeEntry& entry : gTable)
    if (entry.mode == mode) return &entry;
  return nullptr;
}

bool KTimeResolveMode(int mode, double customRate, KTimeModeLengths& out) {
  // Noted before Default is replaced: customRate counts only when the caller asked for Custom by
  // name. Default that resolves to Custom takes the global entry's length instead.
  bool named = mode == KTime::Custom;
  if (mode == KTime::Default) mode = KTime::GetGlobalTimeMode();
  if (mode <= KTime::Default || mode >= KTime::TimeModeCount) return false;
  const Lengths& lengths = kLengths[mode];
  out.mode = mode;
  out.frame = lengths.frame;
  out.fieldSplit = lengths.fieldSplit;
  out.fieldCount = lengths.fieldCount;
  out.second = lengths.second;
  out.fieldsInTimeCode = lengths.fields;
  if (mode == KTime::Custom)
    out.frame = (named && customRate != 0.0) ? CustomTicks(customRate) : KTimeGlobalEntry().ticksPerFrame;
  // A refused custom rate comes back from CustomTicks as 0 and fails here, with the other lengths
  // already written to out.
  return out.frame > 0;
}

int KTime::GetGlobalTimeMode() { return KTimeGlobalEntry().mode; }

void KTime::SetGlobalTimeMode(int mode, double customRate) {
  // Custom passes even when it is already current, because its rate may have changed. If
  // SetCustomFrameRate then refuses the rate, the mode still switches and the earlier custom rate
  // stays.
  if (mode != Custom && mode == gGlobalCode) return;
  gGlobalCode = mode;
  gGlobalEntry = KTimeFindEntry(mode);
  if (gGlobalEntry == &gCustomEntry) SetCustomFrameRate(customRate);
}

void KTime::ChangeGlobalTimeMode(int mode, double customRate) {
  // Compares with the resolved entry and makes no exception for Custom: while Custom is current, a
  // call with another customRate changes nothing.
  if (mode == KTimeGlobalEntry().mode) return;
  gGlobalCode = mode;
  gGlobalEntry = KTimeFindEntry(mode);
  if (mode == Custom) SetCustomFrameRate(customRate);
}

int KTime::GetGlobalTimeFormat() { return gGlobalFormat; }

void KTime::SetGlobalTimeFormat(int format) { gGlobalFormat = format; }

double KTime::GetFrameRate(int mode) {
  // Default has no row of its own, so GetModeFrameRate would answer 30 for it instead of the
  // current rate.
  if (mode == Default) return KTimeGlobalEntry().frameRate;
  return GetModeFrameRate(mode);
}

double KTime::GetModeFrameRate(int mode) {
  const KTimeModeEntry* entry = KTimeFindEntry(mode);
  return entry ? entry->frameRate : 30.0;
}

// Takes the first match in code order, not the nearest: 29.97 with a tolerance of 0.05 gives
// Frames30, since 29.95 is already below it. Custom is tried last, with its present rate. Each
// code in the range needs a table row, as the lookup result is used unchecked.
int KTime::ConvertFrameRateToTimeMode(double rate, double tolerance) {
  for (int mode = Frames120; mode <= Custom; ++mode) {
    double r = KTimeFindEntry(mode)->frameRate;
    if (r - tolerance <= rate && rate <= r + tolerance) return mode;
  }
  return Default;
}

const char* KTime::GetTimeModeName(int mode) {
  const KTimeModeEntry* entry = KTimeFindEntry(mode);
  return entry ? entry->name : "";
}

const char* KTime::GetTimeModeRateText(int mode) {
  const KTimeModeEntry* entry = KTimeFindEntry(mode);
  return entry ? entry->rateText : "";
}

int KTime::GetTimeModeFileCode(int mode) {
  const KTimeModeEntry* entry = KTimeFindEntry(mode);
  return entry ? entry->fileCode : 3;
}

// File codes are shared, and the reverse flag picks the mode that answers: 3 gives Frames30 rather
// than Frames48, and 10 gives Frames30_Drop. Cinema_ND and Custom therefore do not survive a round
// trip through their file code.
int KTime::GetTimeModeFromFileCode(int fileCode) {
  for (const KTimeModeEntry& entry : gTable)
    if (entry.fileCode == fileCode && entry.reverse) return entry.mode;
  return Frames30;
}

int KTime::GetTimeModeFromText(const char* text) {
  const char* probe = text ? text : "";
  for (const KTimeModeEntry& entry : gTable)
    if (std::strcmp(entry.rateText, probe) == 0 || std::strcmp(entry.name, probe) == 0) return entry.mode;
  // Text that matches no row is parsed as a rate and overwrites the one shared custom entry.
  // Custom is returned even when the rate is refused, and the earlier custom rate then remains.
  SetCustomFrameRate(KFbxParseDouble(probe));
  return Custom;
}

char* KTime::GetTimeModeList(char* out, size_t size, int format) {
  if (!out || size == 0) return out;
  out[0] = 0;
  int bit = format == eTimeCode ? 1 : 2;
  size_t used = 0;
  for (int i = 0; i < kTimeModeEntryCount; ++i) {
    if (!(gTable[i].listFlags & bit)) continue;
    const char* name = gTable[i].name;
    // The separator depends on the table position, not on what is still to be listed; it comes out
    // right because the last row is itself listed.
    const char* tail = i + 1 < kTimeModeEntryCount ? "~" : "";
    int written = std::snprintf(out + used, size - used, "%s%s", name, tail);
    // On a full buffer snprintf has already cut and terminated the text, so the list ends in a
    // partial name.
    if (written < 0 || size_t(written) >= size - used) break;
    used += size_t(written);
  }
  return out;
}

// Counts listed rows only, so the result indexes the list GetTimeModeList builds for the global
// format. Cinema_ND is 11 because 30 Drop before it is skipped; an unlisted mode gives 0, the same
// as the first row.
int KTime::GetTimeModeListIndex(int mode) {
  int bit = gGlobalFormat == eTimeCode ? 1 : 2;
  int position = 0;
  for (const KTimeModeEntry& entry : gTable) {
    if (!(entry.listFlags & bit)) continue;
    if (entry.mode == mode) return position;
    ++position;
  }
  return 0;
}

// A rate is valid when its frame is a whole number of ticks: 8 gives 5773269750, while 7 leaves a
// fraction and fails.
bool KTime::IsValidCustomFrameRate(double rate) {
  if (!(rate >= 1.0)) return false;
  double ticks = 1000.0 / rate * double(kTicksPerMillisecondFrame);
  return ticks == std::floor(ticks);
}

bool KTime::FindValidCustomFrameRate(double rate, double& found) {
  if (IsValidCustomFrameRate(rate)) {
    found = rate;
    return true;
  }
  if (!(rate < 6000.0)) return false;
  // Tries the whole rates above the given one, so 7 finds 8. The search stops below 6000 and
  // leaves found untouched when it fails.
  for (double candidate = std::floor(rate) + 1.0; int64_t(candidate) < 6000; candidate += 1.0) {
    if (IsValidCustomFrameRate(candidate)) {
      found = candidate;
      return true;
    }
  }
  return false;
}

// Rate, text and frame length change together or not at all, so the custom row never mixes two
// rates.
bool KTime::SetCustomFrameRate(double rate) {
  if (!IsValidCustomFrameRate(rate)) return false;
  gCustomEntry.frameRate = rate;
  KFbxPrintGeneral(gCustomRateText, sizeof(gCustomRateText), rate);
  gCustomEntry.ticksPerFrame = CustomTicks(rate);
  return true;
}

double KTime::GetCustomFrameRate() { return gCustomEntry.frameRate; }
