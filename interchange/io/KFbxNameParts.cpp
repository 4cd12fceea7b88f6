#include "interchange/io/KFbxNameParts.h"

#include <string>

KFbxNameParts::KFbxNameParts(const char* name) : mInitialName(name ? name : ""), mCurrentName(name ? name : "") {}

KFbxNameParts::KFbxNameParts(const KFbxNameParts& other)
    : mInitialName(other.mInitialName), mCurrentName(other.mCurrentName) {}

KFbxNameParts& KFbxNameParts::operator=(const KFbxNameParts& other) {
  mInitialName = other.mInitialName;
  mCurrentName = other.mCurrentName;
  return *this;
}

void KFbxNameParts::SetInitialAndCurrentName(const char* name) {
  mInitialName = name ? name : "";
  mCurrentName = mInitialName;
}

void KFbxNameParts::SplitNameSpace(KPtrArray<KString*>& parts, char separator) const {
  parts.Clear();
  std::string rest = mNameSpace.Text();
  if (rest.empty()) return;
  for (size_t cut = rest.rfind(separator); cut != std::string::npos; cut = rest.rfind(separator)) {
    if (KString* part = KStringDuplicate(KString(rest.substr(cut + 1).c_str()))) parts.Add(part);
    rest.resize(cut);
  }
  if (KString* part = KStringDuplicate(KString(rest.c_str()))) parts.Add(part);
}
