// The failure form of the local batch code: false, with the reason in
// *error when the caller asked for it. The reason is meant for the user:
// where the engine's own words would not tell what happened (photos it could
// not join), it is said in the user's terms and the engine's words go to the
// program's output.
#pragma once

#include <cstddef>
#include <string>

namespace zp {
inline namespace localbatch {

inline bool CvbFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// How many of the photos the engine placed, for the reasons below.
inline std::string CvbPhotosPlaced(int placed, int photos) {
  const std::string of = std::to_string(photos);
  return placed <= 0 ? "none of the " + of + " photos could be placed"
                     : "only " + std::to_string(placed) + " of the " + of + " photos could be placed";
}

// The reason of a run whose photos the engine could not join into one model:
// how many of them it placed, and what to try.
inline std::string CvbPhotosNotJoined(int placed, int photos) {
  return "the photos could not be joined into one model, too few of them overlap: " + CvbPhotosPlaced(placed, photos) +
         ". Take photos that each overlap the next by more than half, going round the object in small steps, and "
         "try again.";
}

// The same, when every pair of photos that matched shows one view: the
// points do not move from one photo to the other (identical photos, or taken
// without moving), so nothing gives their depth.
inline std::string CvbPhotosOfOneView(int placed, int photos) {
  return "the photos could not be joined into one model, they all show the same view (identical photos, or taken "
         "without moving the camera), so nothing gives the depth of what they show: " +
         CvbPhotosPlaced(placed, photos) +
         ". Take photos from different places, going round the object in small steps, each overlapping the next by "
         "more than half, and try again.";
}

// The same, when the photos have too few features to be joined (the median
// photo's count): photos too small (the largest width x height given when
// under 640 x 480) or of a surface without detail.
inline std::string CvbPhotosWithTooFewFeatures(int placed, int photos, std::size_t median, int width, int height) {
  const bool small = static_cast<long long>(width) * height < 640LL * 480;
  return "the photos could not be joined into one model, too few features were found on them (" +
         std::to_string(median) + " on the median photo, where a few hundred are needed" +
         (small ? "; the photos are at most " + std::to_string(width) + " x " + std::to_string(height) + " pixels"
                : std::string()) +
         "): " + CvbPhotosPlaced(placed, photos) + ". Take " +
         (small ? std::string("photos of at least 640 x 480 pixels") : std::string("sharp photos, in good light,")) +
         " of a surface with visible detail, and try again.";
}

}  // namespace localbatch
}  // namespace zp
