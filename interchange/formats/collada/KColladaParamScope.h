#pragma once
// Three small services of the COLLADA reader: the effect parameter scope
// ("newparam" and "setparam" declared on enclosing elements, innermost
// first), the semantic entry view of a binding-table entry, and the check
// whether a "node"'s transform elements fit the kit's node transform model.

#include "interchange/base/documents/KFbxEntryView.h"
#include "interchange/base/strings/KString.h"

#include <libxml/tree.h>

#include <vector>

class KColladaParamScope {
public:
  // Opens a level with the element's "newparam" and "setparam" children.
  void Push(const xmlNode* element);
  // Closes the innermost level (nothing when none is open).
  void Pop();
  // The innermost visible "newparam" whose "sid" is sid; null when none.
  xmlNode* FindNewParam(const char* sid) const;
  // The innermost visible "setparam" whose "ref" is ref; null when none.
  xmlNode* FindSetParam(const char* ref) const;
  int GetSetParamCount() const { return int(mSetParams.size()); }
  // Outer levels first; null outside.
  xmlNode* GetSetParam(int index) const;
  int GetLevelCount() const { return int(mNewParamCounts.size()); }

private:
  std::vector<xmlNode*> mNewParams;
  std::vector<int> mNewParamCounts;
  std::vector<xmlNode*> mSetParams;
  std::vector<int> mSetParamCounts;
};

// One side of a binding-table entry seen as a shader semantic.
class KColladaSemanticEntry : public KFbxEntryView {
public:
  KColladaSemanticEntry(KFbxBindingTableEntry* entry, bool source, bool stamp);
  const char* GetTypeName() const override { return "FbxSemanticEntry"; }
  void SetSemantic(const char* text);
  // Without keepIndex, trailing digits go unless they follow the first
  // character only (TEXCOORD1 -> TEXCOORD; A12 and 12 stay).
  KString GetSemantic(bool keepIndex = false) const;
  // The removed trailing digits as a number; 0 when none.
  int GetSemanticIndex() const;
};

// The sid of the "rotate" or "matrix" the writer puts first in a child of a
// camera or light it turned for COLLADA's aim: it undoes the turn for the
// child, and a reader that turns the parent back leaves it out.
extern const char* const kColladaAimInverseSid;

// True when no transform category of the node is used beyond its limit and
// every "rotate" and "translate" sid is a known one; a "matrix" fails. The
// aim inverse (kColladaAimInverseSid) is not counted.
bool KColladaIsTransformStackSupported(const xmlNode* node);
