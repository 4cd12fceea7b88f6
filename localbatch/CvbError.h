// The failure form of the local batch code: false, with the reason in
// *error when the caller asked for it. The reason is meant for the user:
// where the engine's own words would not tell what happened (photos it could
// not join), it is said in the user's terms and the engine's words go to the
// program's output.
#pragma once

#include <string>

namespace zp {
inline namespace localbatch {

inline bool CvbFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The reason of a run whose photos the engine could not join into one model:
// how many of them it placed, and what to try.
inline std::string CvbPhotosNotJoined(int placed, int photos) {
  const std::string of = std::to_string(photos);
  const std::string how = placed <= 0 ? "none of the " + of + " photos could be placed"
                                      : "only " + std::to_string(placed) + " of the " + of + " photos could be placed";
  return "the photos could not be joined into one model, too few of them overlap: " + how +
         ". Take photos that each overlap the next by more than half, going round the object in small steps, and "
         "try again.";
}

}  // namespace localbatch
}  // namespace zp
