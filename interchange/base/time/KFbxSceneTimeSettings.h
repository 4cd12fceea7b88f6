#pragma once
// The scene's record of time settings besides the global settings' "TimeMode":
// time mode and format, snap mode, the timeline's default span, and named
// time markers with a current one. A scene creates one, copies it with the
// scene and destroys it.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>

struct KFbxTimeMarker {
  KString mName;
  KTime mTime;
  bool mLoop = false;

  KFbxTimeMarker() = default;
  KFbxTimeMarker(const KFbxTimeMarker& other) = default;
  KFbxTimeMarker& operator=(const KFbxTimeMarker& other) = default;
};

struct KFbxSceneTimeSettingsRecord;

class KFbxSceneTimeSettings {
public:
  enum EError { eIndexOutOfRange = 0, eErrorCount };

  KFbxSceneTimeSettings();
  ~KFbxSceneTimeSettings();
  KFbxSceneTimeSettings(const KFbxSceneTimeSettings&) = delete;
  // Copies modes, markers (as new copies) and the current marker; the
  // default time span stays.
  KFbxSceneTimeSettings& operator=(const KFbxSceneTimeSettings& other);

  // Time mode 6, frame count, no snapping, no markers; the span stays.
  void RestoreDefaults();

  void SetTimeMode(int mode);
  // The stored mode; for 0 the kit's global mode, or 6 when that is 0 too.
  int GetTimeMode() const;
  void SetTimeFormat(int format);
  // The stored format; for 2 the kit's global format, or 1 when that is 2 too.
  int GetTimeFormat() const;
  void SetSnapMode(int mode);
  int GetSnapMode() const;
  void SetSnapOnFrames(bool snap);
  bool GetSnapOnFrames() const;
  void SetDefaultTimeSpan(KTime start, KTime stop);
  void GetDefaultTimeSpan(KTime& start, KTime& stop) const;

  void AddTimeMarker(const KFbxTimeMarker& marker);
  // Empties the list; the current marker becomes -1.
  void RemoveAllTimeMarkers();
  int GetTimeMarkerCount() const;
  // Null and "Index out of range." for an index outside the list.
  KFbxTimeMarker* GetTimeMarker(int index) const;
  // False and "Index out of range." for an index outside the list (the
  // current marker stays).
  bool SetCurrentTimeMarker(int index);
  int GetCurrentTimeMarker() const;

  KFbxError& GetError() const;
  int GetLastErrorID() const;
  const char* GetLastErrorText() const;

private:
  KFbxSceneTimeSettingsRecord* mRecord;
};
