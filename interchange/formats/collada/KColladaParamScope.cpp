/*
 * Keeps stacked lists of COLLADA effect parameters, splits shader semantics into stem and index,
 * and tests a node's transform elements against fixed limits. Push appends an element's parameters
 * to two flat lists and records how many it added; Pop uses those counts to cut the same number
 * off the end. Lookups walk the lists backwards, so an inner declaration hides an outer one of the
 * same name. The lists hold plain pointers into the libxml2 tree, which has to outlive them.
 */
#include "interchange/formats/collada/KColladaParamScope.h"

#include "interchange/formats/collada/KColladaDocument.h"

#include <cstdlib>
#include <cstring>

namespace {
int ScopeAppendChildren(const xmlNode* element, const char* tag, std::vector<xmlNode*>& items) {
  int added = 0;
  for (xmlNode* child = KColladaFindChild(element, tag); child; child = KColladaFindChild(element, tag, child)) {
    items.push_back(child);
    ++added;
  }
  return added;
}

// With five items and counts {3, 2}, one call leaves three items and counts {3}. The size test
// keeps the unsigned subtraction from wrapping round.
void ScopeDropLevel(std::vector<xmlNode*>& items, std::vector<int>& counts) {
  if (counts.empty()) return;
  const size_t n = size_t(counts.back());
  counts.pop_back();
  items.resize(items.size() >= n ? items.size() - n : 0);
}

xmlNode* ScopeFindLast(const std::vector<xmlNode*>& items, const char* attribute, const char* text) {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (KColladaAttributeEquals(*it, attribute, text)) return *it;
  return nullptr;
}
}  // namespace

// Both counts are pushed even when they are zero, so the two count lists stay the same length and
// one Pop undoes exactly one Push.
void KColladaParamScope::Push(const xmlNode* element) {
  mNewParamCounts.push_back(ScopeAppendChildren(element, "newparam", mNewParams));
  mSetParamCounts.push_back(ScopeAppendChildren(element, "setparam", mSetParams));
}

void KColladaParamScope::Pop() {
  ScopeDropLevel(mNewParams, mNewParamCounts);
  ScopeDropLevel(mSetParams, mSetParamCounts);
}

xmlNode* KColladaParamScope::FindNewParam(const char* sid) const { return ScopeFindLast(mNewParams, "sid", sid); }
xmlNode* KColladaParamScope::FindSetParam(const char* ref) const { return ScopeFindLast(mSetParams, "ref", ref); }

xmlNode* KColladaParamScope::GetSetParam(int index) const {
  return index >= 0 && index < int(mSetParams.size()) ? mSetParams[size_t(index)] : nullptr;
}

KColladaSemanticEntry::KColladaSemanticEntry(KFbxBindingTableEntry* entry, bool source, bool stamp)
    : KFbxEntryView(entry, source, false) {
  if (stamp && entry) SetType();
}

void KColladaSemanticEntry::SetSemantic(const char* text) {
  if (GetOwner()) GetOwner()->SetText(IsSourceSide(), text);
}

KString KColladaSemanticEntry::GetSemantic(bool keepIndex) const {
  if (!GetOwner()) return KString();
  const KString& text = GetOwner()->GetText(IsSourceSide());
  if (keepIndex) return text;
  int end = text.GetLen();
  while (end > 0 && text.GetChar(end - 1) >= '0' && text.GetChar(end - 1) <= '9')
    --end;
  // The digits stay when nothing but the first character precedes them.
  if (end <= 1) return text;
  return text.Left(end);
}

// Takes the stem off the full text and converts what is left: TEXCOORD12 leaves 12. For A12 the
// stem is the whole text, so nothing is left and the result is 0.
int KColladaSemanticEntry::GetSemanticIndex() const {
  const KString full = GetSemantic(true);
  const KString stem = GetSemantic(false);
  KString rest = full;
  rest.ReplaceFirst(stem.Text(), "");
  return std::atoi(rest.Text());
}

const char* const kColladaAimInverseSid = "parent-aim-inverse";

bool KColladaIsTransformStackSupported(const xmlNode* node) {
  // Indexed by category, the second column of the tables below: three plain rotates fit category
  // 4, while a fourth makes the node unsupported.
  static const int kLimits[11] = {2, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1};
  struct SidRow {
    const char* sid;
    int category;
  };
  static const SidRow kTranslate[] = {{"", 0},
                                      {"origin", 0},
                                      {"translate", 0},
                                      {"translation", 0},
                                      {"rotatePivotTranslation", 1},
                                      {"rotatePivot", 2},
                                      {"rotatePivotInverse", 6},
                                      {"scalePivotTranslation", 7},
                                      {"scalePivot", 8},
                                      {"scalePivotInverse", 10}};
  static const SidRow kRotate[] = {
      {"jointOrientX", 3}, {"jointOrientY", 3},   {"jointOrientZ", 3},   {"", 4},
      {"rotateX", 4},      {"rotateY", 4},        {"rotateZ", 4},        {"RotX", 4},
      {"RotY", 4},         {"RotZ", 4},           {"rotation_x", 4},     {"rotation_y", 4},
      {"rotation_z", 4},   {"post-rotationX", 5}, {"post-rotationY", 5}, {"post-rotationZ", 5},
      {"rotateAxisX", 5},  {"rotateAxisY", 5},    {"rotateAxisZ", 5}};
  auto category = [](const SidRow* rows, size_t n, const KString& sid) {
    for (size_t i = 0; i < n; ++i)
      if (sid == rows[i].sid) return rows[i].category;
    return -1;
  };
  int counters[11] = {};
  if (!node) return true;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    const KString sid = KColladaGetAttribute(child, "sid");
    int found = -1;
    // Comes before the matrix test, because the aim inverse may itself be a matrix and would
    // otherwise fail the node.
    if ((tag == "matrix" || tag == "rotate") && sid == kColladaAimInverseSid) continue;
    if (tag == "matrix") return false;
    if (tag == "rotate")
      found = category(kRotate, sizeof kRotate / sizeof *kRotate, sid);
    else if (tag == "translate")
      found = category(kTranslate, sizeof kTranslate / sizeof *kTranslate, sid);
    else if (tag == "scale")
      found = 9;
    else
      continue;
    // A rotate or translate whose sid is in no table row has no category, and counting it would
    // index before the array.
    if (found < 0) return false;
    ++counters[found];
  }
  for (int i = 0; i < 11; ++i)
    if (counters[i] > kLimits[i]) return false;
  return true;
}
