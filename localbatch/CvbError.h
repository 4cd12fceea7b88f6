// The failure form of the local batch code: false, with the reason in
// *error when the caller asked for it.
#pragma once

#include <string>

namespace zp {
inline namespace localbatch {

inline bool CvbFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace localbatch
}  // namespace zp
