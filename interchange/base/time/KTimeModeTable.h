#pragma once
// The kit-wide time-mode table and the per-mode tick lengths shared by the KTime
// sources.

#include <cstdint>

struct KTimeModeEntry {
  double frameRate;
  const char* rateText;  // "FrameRate" in files; the custom entry's is its own buffer
  int mode;
  int fileCode;  // "TimeMode" in older files
  const char* name;
  int listFlags;  // bit 0: time-code list, bit 1: frame-count list
  bool reverse;   // answers the file-code lookup
  int64_t ticksPerFrame;
};

constexpr int kTimeModeEntryCount = 14;

// The 14 entries in table order.
KTimeModeEntry* KTimeModeTable();
// The current kit-wide entry (Frames30 when none is current).
const KTimeModeEntry& KTimeGlobalEntry();
// The first entry of a mode code, null when none.
const KTimeModeEntry* KTimeFindEntry(int mode);

// Lengths a split or join uses for one mode.
struct KTimeModeLengths {
  int mode;            // resolved code (Default replaced)
  int64_t frame;       // ticks per frame
  int64_t fieldSplit;  // ticks per field for split and join (0: no fields)
  int64_t fieldCount;  // ticks per field for counting (0: frames / 2)
  int64_t second;      // time-code second (0: drop-frame)
  bool fieldsInTimeCode;
};

// False for an unknown mode or a custom frame of no length.
bool KTimeResolveMode(int mode, double customRate, KTimeModeLengths& out);
