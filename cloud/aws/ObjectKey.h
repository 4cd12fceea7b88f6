#pragma once
// Object keys built from outside names (file names, ids, folder texts).

#include <optional>
#include <string>
#include <string_view>

namespace zp {
inline namespace storage {

namespace aws::s3 {

// True when the name can be part of a key: not empty, no leading "/" or "\", no ".."
// path segment (between "/" or "\" separators), no control characters.
bool isSafeKeyName(std::string_view name);

// prefix + name when the name is safe, else nothing. The prefix is the caller's own
// text (such as "IMAGES/") and is not checked.
std::optional<std::string> makeObjectKey(std::string_view prefix, std::string_view name);

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
