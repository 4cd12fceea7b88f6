/*
 * Keeps a scene's time mode, time format, snapping, default span and time markers in one heap
 * record that each method works on. Mode and format may defer to the global KTime settings, which
 * is resolved on reading and not on setting. Markers are stored as private heap copies, and one of
 * them can be current by index. A bad marker index is noted in the record's error, which callers
 * read through the error getters.
 */
#include "interchange/base/time/KFbxSceneTimeSettings.h"

#include "interchange/base/memory/KFbxMemory.h"

namespace {
const char* const kTimeSettingsErrors[KFbxSceneTimeSettings::eErrorCount] = {"Index out of range."};
}  // namespace

struct KFbxSceneTimeSettingsRecord {
  // 0 means "use the global mode"; GetTimeMode resolves it.
  int32_t timeMode = 6;
  int32_t timeFormat = 1;
  int32_t snapMode = 0;
  KPtrArray<KFbxTimeMarker*> markers;
  // Index into markers, or -1 when none is current.
  int32_t currentMarker = -1;
  KTime spanStart = KTime(0);
  KTime spanStop = KTime(KTime::kOneSecond);
  KFbxError error{kTimeSettingsErrors, KFbxSceneTimeSettings::eErrorCount};
};

KFbxSceneTimeSettings::KFbxSceneTimeSettings() : mRecord(KFbxNew<KFbxSceneTimeSettingsRecord>()) {}

KFbxSceneTimeSettings::~KFbxSceneTimeSettings() {
  // Must come first: the markers are raw pointers held inside the record.
  RemoveAllTimeMarkers();
  KFbxDelete(mRecord);
}

KFbxSceneTimeSettings& KFbxSceneTimeSettings::operator=(const KFbxSceneTimeSettings& other) {
  // Without this test, self-assignment would remove the markers before they could be copied.
  if (&other == this) return *this;
  mRecord->timeMode = other.mRecord->timeMode;
  mRecord->timeFormat = other.mRecord->timeFormat;
  mRecord->snapMode = other.mRecord->snapMode;
  RemoveAllTimeMarkers();
  for (int i = 0; i < other.GetTimeMarkerCount(); ++i)
    AddTimeMarker(*other.mRecord->markers[i]);
  // Set last, because RemoveAllTimeMarkers above resets it to -1.
  mRecord->currentMarker = other.mRecord->currentMarker;
  return *this;
}

void KFbxSceneTimeSettings::RestoreDefaults() {
  mRecord->timeMode = 6;
  mRecord->timeFormat = 1;
  mRecord->snapMode = 0;
  RemoveAllTimeMarkers();
}

void KFbxSceneTimeSettings::SetTimeMode(int mode) { mRecord->timeMode = mode; }

int KFbxSceneTimeSettings::GetTimeMode() const {
  // The scene's own mode wins, then the global one, then 6. With both at 0 the result is 6, so
  // callers never get 0.
  if (mRecord->timeMode != 0) return mRecord->timeMode;
  int global = KTime::GetGlobalTimeMode();
  return global != 0 ? global : 6;
}

void KFbxSceneTimeSettings::SetTimeFormat(int format) { mRecord->timeFormat = format; }

int KFbxSceneTimeSettings::GetTimeFormat() const {
  // Same order as for the mode: own format, global format, then the frame count, so eGlobalFormat
  // is never returned.
  if (mRecord->timeFormat != KTime::eGlobalFormat) return mRecord->timeFormat;
  int global = KTime::GetGlobalTimeFormat();
  return global != KTime::eGlobalFormat ? global : KTime::eFrameCount;
}

void KFbxSceneTimeSettings::SetSnapMode(int mode) { mRecord->snapMode = mode; }
int KFbxSceneTimeSettings::GetSnapMode() const { return mRecord->snapMode; }
void KFbxSceneTimeSettings::SetSnapOnFrames(bool snap) { mRecord->snapMode = snap ? 1 : 0; }
// Any nonzero mode counts as on, so a 2 given to SetSnapMode also reads as true here.
bool KFbxSceneTimeSettings::GetSnapOnFrames() const { return mRecord->snapMode != 0; }

void KFbxSceneTimeSettings::SetDefaultTimeSpan(KTime start, KTime stop) {
  mRecord->spanStart = start;
  mRecord->spanStop = stop;
}

void KFbxSceneTimeSettings::GetDefaultTimeSpan(KTime& start, KTime& stop) const {
  start = mRecord->spanStart;
  stop = mRecord->spanStop;
}

void KFbxSceneTimeSettings::AddTimeMarker(const KFbxTimeMarker& marker) {
  KFbxTimeMarker* copy = KFbxNew<KFbxTimeMarker>(marker);
  // Add reports failure with a negative result; the copy then has no owner and is deleted here.
  if (copy && mRecord->markers.Add(copy) < 0) KFbxDelete(copy);
}

void KFbxSceneTimeSettings::RemoveAllTimeMarkers() {
  mRecord->markers.DeleteStrings();
  // An index kept from before would refer to a marker that is gone.
  mRecord->currentMarker = -1;
}

int KFbxSceneTimeSettings::GetTimeMarkerCount() const { return mRecord->markers.GetCount(); }

// Hands out the stored marker itself, so changes through the pointer affect the settings, and it
// must not be used after the markers are removed. With 3 markers, 0 to 2 are valid.
KFbxTimeMarker* KFbxSceneTimeSettings::GetTimeMarker(int index) const {
  if (index < 0 || index >= GetTimeMarkerCount()) {
    mRecord->error.SetLastError(eIndexOutOfRange);
    return nullptr;
  }
  return mRecord->markers[index];
}

bool KFbxSceneTimeSettings::SetCurrentTimeMarker(int index) {
  // A refused index leaves the current marker as it was. As -1 is refused too, this method cannot
  // clear the selection.
  if (index < 0 || index >= GetTimeMarkerCount()) {
    mRecord->error.SetLastError(eIndexOutOfRange);
    return false;
  }
  mRecord->currentMarker = index;
  return true;
}

int KFbxSceneTimeSettings::GetCurrentTimeMarker() const { return mRecord->currentMarker; }
KFbxError& KFbxSceneTimeSettings::GetError() const { return mRecord->error; }
int KFbxSceneTimeSettings::GetLastErrorID() const { return mRecord->error.GetLastErrorID(); }
const char* KFbxSceneTimeSettings::GetLastErrorText() const { return mRecord->error.GetLastErrorText(); }
