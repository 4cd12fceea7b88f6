/*
 * Manages the marker array of the scene's time record. The array is raw kit memory holding C++
 * objects, so markers are constructed and destroyed by hand, and copying rebuilds them one at a
 * time through AddMarker.
 */
#include "interchange/scene/KFbxSceneTimeSettings.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <new>

KFbxSceneTimeSettings& KFbxSceneTimeSettings::operator=(const KFbxSceneTimeSettings& other)
{
    // Without this test, Release would destroy the very markers about to be copied.
    if (&other == this)
        return *this;
    Release();
    mTimeMode = other.mTimeMode;
    mSecondValue = other.mSecondValue;
    mThirdValue = other.mThirdValue;
    for (int i = 0; i < other.mMarkerCount; ++i)
        AddMarker(other.mMarkers[i].name.Text(), other.mMarkers[i].time);
    mCurrentMarker = other.mCurrentMarker;
    return *this;
}

void KFbxSceneTimeSettings::Reset()
{
    Release();
    mTimeMode = 6;
    mSecondValue = 1;
    mThirdValue = 0;
    mCurrentMarker = -1;
}

void KFbxSceneTimeSettings::Release()
{
    // KFbxFree only returns the memory, so each name's destructor has to run first.
    for (int i = mMarkerCount - 1; i >= 0; --i)
        mMarkers[i].~Marker();
    KFbxFree(mMarkers);
    mMarkers = nullptr;
    mMarkerCount = 0;
}

int KFbxSceneTimeSettings::AddMarker(const char* name, KTime time)
{
    // Markers are moved into the new block one by one: KString owns its text.
    void* block = KFbxAllocate(size_t(mMarkerCount + 1) * sizeof(Marker));
    // The old array is still untouched here, so a failure keeps the existing markers.
    if (!block)
        return -1;
    auto* markers = static_cast<Marker*>(block);
    for (int i = 0; i < mMarkerCount; ++i) {
        new (&markers[i]) Marker{mMarkers[i].name, mMarkers[i].time};
        mMarkers[i].~Marker();
    }
    new (&markers[mMarkerCount]) Marker{KString(name ? name : ""), time};
    KFbxFree(mMarkers);
    mMarkers = markers;
    // Answers the old count, which is the new marker's index: the first marker gets 0.
    return mMarkerCount++;
}

const KFbxSceneTimeSettings::Marker* KFbxSceneTimeSettings::GetMarker(int index) const
{
    return index >= 0 && index < mMarkerCount ? &mMarkers[index] : nullptr;
}
