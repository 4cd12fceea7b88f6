#pragma once
// KFbxNameParts: an object's initial name (the one it was created with), its
// current name (possibly changed, for example to resolve a clash) and its
// name space (parts joined by a separator character).

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

class KFbxNameParts {
public:
  explicit KFbxNameParts(const char* name = "");
  // Copies the initial and current name; the name space starts empty.
  KFbxNameParts(const KFbxNameParts& other);
  // Copies the initial and current name; the name space is kept.
  KFbxNameParts& operator=(const KFbxNameParts& other);

  const char* GetInitialName() const { return mInitialName.Text(); }
  const char* GetCurrentName() const { return mCurrentName.Text(); }
  const char* GetNameSpace() const { return mNameSpace.Text(); }
  void SetCurrentName(const char* name) { mCurrentName = name ? name : ""; }
  void SetInitialAndCurrentName(const char* name);
  void SetNameSpace(const char* nameSpace) { mNameSpace = nameSpace ? nameSpace : ""; }
  bool IsNameUnchanged() const { return mInitialName == mCurrentName; }
  // The name-space parts, last first, as new strings (KStringDuplicate; free
  // them with DeleteStrings). The list is emptied first without freeing its
  // items; an empty name space gives no part, a separator at the end an empty
  // first part.
  void SplitNameSpace(KPtrArray<KString*>& parts, char separator) const;

private:
  KString mFirst;  // kept for the record's layout; nothing reads it
  KString mInitialName;
  KString mCurrentName;
  KString mNameSpace;
};
