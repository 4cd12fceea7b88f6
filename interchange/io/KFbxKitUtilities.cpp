#include "interchange/io/KFbxKitUtilities.h"

#include <cstring>

namespace {
constexpr int kCurrentFileVersion = 7200;
}  // namespace

int KFbxGetFileFormatVersion(int& major, int& minor, int& revision) {
  major = kCurrentFileVersion / 1000;
  minor = kCurrentFileVersion % 1000 / 100;
  revision = kCurrentFileVersion % 100;
  return kCurrentFileVersion;
}

KString KFbxReplaceNamePrefix(const char* prefix, const char* name) {
  const char* text = name ? name : "";
  if (const char* separator = std::strstr(text, "::")) text = separator + 2;
  KString result(text);
  if (!result.IsEmpty() && prefix && *prefix) result = KString(prefix) + result;
  return result;
}
