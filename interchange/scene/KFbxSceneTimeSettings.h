#pragma once
// KFbxSceneTimeSettings: the scene-wide time record (a plain record held by a
// scene through one pointer): the time mode, two further integers, the time
// markers and the current marker index.

#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>

class KFbxSceneTimeSettings {
public:
    struct Marker {
        KString name;
        KTime time;
    };

    KFbxSceneTimeSettings() = default;
    KFbxSceneTimeSettings(const KFbxSceneTimeSettings& other) { *this = other; }
    // Every field, markers included.
    KFbxSceneTimeSettings& operator=(const KFbxSceneTimeSettings& other);
    ~KFbxSceneTimeSettings() { Release(); }

    // The construction defaults again, with no marker.
    void Reset();
    // Empties the marker list.
    void Release();

    void SetTimeMode(int mode) { mTimeMode = mode; }
    int GetTimeMode() const { return mTimeMode; }
    int GetSecondValue() const { return mSecondValue; }
    int GetThirdValue() const { return mThirdValue; }
    // Answers the marker's index, -1 when memory runs out.
    int AddMarker(const char* name, KTime time);
    int GetMarkerCount() const { return mMarkerCount; }
    // Null outside [0, count).
    const Marker* GetMarker(int index) const;
    void SetCurrentMarker(int index) { mCurrentMarker = index; }
    int GetCurrentMarker() const { return mCurrentMarker; }

private:
    int32_t mTimeMode = 6;
    int32_t mSecondValue = 1;
    int32_t mThirdValue = 0;
    Marker* mMarkers = nullptr; // kit-allocated
    int32_t mMarkerCount = 0;
    int32_t mCurrentMarker = -1;
};
