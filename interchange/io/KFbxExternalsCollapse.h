#pragma once
// KFbxExternalsCollapse gathers, for one write, the objects of other
// documents that the written document's objects are instanced from: they
// move into mirrors of their documents under a temporary "Externals"
// sub-document of the written one (a mirror per foreign document, nested as
// the foreign documents are), together with what they depend on and the
// shading implementations they use. Restore puts every moved object back into
// its own document and destroys the "Externals" document.

#include "interchange/base/strings/KString.h"

#include <map>
#include <utility>
#include <vector>

class KFbxDocument;
class KFbxObject;

class KFbxExternalsCollapse {
public:
  static constexpr const char* kExternalsName = "Externals";

  KFbxExternalsCollapse() = default;
  KFbxExternalsCollapse(const KFbxExternalsCollapse&) = delete;
  KFbxExternalsCollapse& operator=(const KFbxExternalsCollapse&) = delete;
  ~KFbxExternalsCollapse() { Restore(); }

  // False for a null document, while an "Externals" document exists, or when
  // a mirror cannot be made. The "Externals" document stays only when
  // something was moved.
  bool Collapse(KFbxDocument* document);
  // Every moved object back into its document; the maps emptied, the
  // "Externals" document and its mirrors destroyed.
  void Restore();

  KFbxDocument* GetExternals() const { return mExternals; }
  int GetMovedCount() const { return int(mMoved.size()); }
  // The mirror of a foreign document (made under the mirror of its own
  // document, else under "Externals"); null without an "Externals" document.
  KFbxDocument* GetMirror(KFbxDocument* foreign);

private:
  bool CollapseDocument(KFbxDocument* document);
  bool CollapseImplementations(KFbxDocument* document);
  void MoveToDocument(KFbxObject* object, KFbxDocument* target);
  bool WasMoved(const KFbxObject* object) const { return mMovedIndex.count(object) != 0; }

  KFbxDocument* mWritten = nullptr;
  KFbxDocument* mExternals = nullptr;
  // Moved objects with their documents, in the order moved.
  std::vector<std::pair<KFbxObject*, KFbxDocument*>> mMoved;
  std::map<const KFbxObject*, size_t> mMovedIndex;
  std::map<KFbxDocument*, KFbxDocument*> mMirrors;
  std::vector<KFbxDocument*> mMirrorOrder;
};
