// CvbCaptureHints: when and where each photo was taken, by its Exif
// (DateTimeOriginal with its sub-seconds and time offset, the GPS position),
// for choosing the pairs of photos to match beside their likeness
// (CvbChoosePairs): photos taken one after the other, or from nearby places,
// usually overlap, whatever their names.
//
// The chosen neighbours depend on the photos' contents only (ties go to the
// photo of the lower key, a hash of its file's start), so the same photos in
// any order and under any names get the same pairs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbCaptureHint {
  bool hasTime = false;
  // Seconds from 1970-01-01 00:00 of the camera's clock, in UTC where the
  // photo gives its offset from UTC.
  double seconds = 0;
  bool hasPlace = false;
  double latitude = 0, longitude = 0;  // degrees, north and east positive
  double altitude = 0;                 // metres above sea level (0 when not given)
  std::uint64_t key = 0;               // hash of the file's size and first mebibyte
};

// Places closer together than this are within the receivers' error: a set
// whose places all lie this close says nothing of which photos overlap.
constexpr double kCaptureHintPlaceErrorMetres = 10.0;

// The hint of a photo file: without time or place when its Exif has none
// (or cannot be read), the key 0 when the file cannot be read.
CvbCaptureHint CvbReadCaptureHint(const std::string& path);

// How many neighbours in time and in place each photo gets for `neighbours`
// by likeness.
int CvbCaptureNeighbourCount(int neighbours);

// Adds to pairs (indices into hints, first < second) each photo's `count`
// nearest photos in capture time among those with a time, and its `count`
// nearest in place among those with a place when the places spread wider
// than kCaptureHintPlaceErrorMetres. Pairs already there stay; the result is
// in order, without repeats.
void CvbAddCaptureNeighbours(const std::vector<CvbCaptureHint>& hints, int count,
                             std::vector<std::pair<int, int>>& pairs);

}  // namespace localbatch
}  // namespace zp
