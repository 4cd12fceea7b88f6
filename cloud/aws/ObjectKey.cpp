#include "cloud/aws/ObjectKey.h"

namespace zp {
inline namespace storage {

namespace aws::s3 {

bool isSafeKeyName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  std::size_t segmentStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && static_cast<unsigned char>(name[i]) < 0x20) return false;
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (name.substr(segmentStart, i - segmentStart) == "..") return false;
      segmentStart = i + 1;
    }
  }
  return true;
}

std::optional<std::string> makeObjectKey(std::string_view prefix, std::string_view name) {
  if (!isSafeKeyName(name)) return std::nullopt;
  std::string key(prefix);
  key += name;
  return key;
}

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
