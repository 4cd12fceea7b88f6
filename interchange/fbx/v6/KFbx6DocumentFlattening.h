#pragma once
// The FBX 6.1 writer's view of nested documents: a 6.1 file has none, so
// before a write every object of every sub-document (recursively) is moved
// up to the written document under the name "<sub-document>::<name>" (the
// sub-document's name without a class prefix), and after the write each is
// given its name back and returned to its sub-document.

#include "interchange/base/strings/KString.h"

#include <vector>

class KFbxDocument;
class KFbxObject;

class KFbx6DocumentFlattening {
public:
  // Moves the objects of every sub-document of document up to it.
  void Flatten(KFbxDocument* document);
  // Every moved object back to its sub-document, with its own name.
  void Restore();
  int GetMovedCount() const { return int(mMoved.size()); }
  // The index-th moved object and the sub-document it came from.
  KFbxObject* GetMovedObject(int index) const { return mMoved[size_t(index)].object; }
  KFbxDocument* GetMovedFrom(int index) const { return mMoved[size_t(index)].from; }

private:
  struct Moved {
    KFbxObject* object;
    KFbxDocument* from;
    KString name;      // the object's own name
    KString flatName;  // "<sub-document>::<name>"
  };
  void Collect(KFbxDocument* document);

  KFbxDocument* mDocument = nullptr;
  std::vector<Moved> mMoved;
};
