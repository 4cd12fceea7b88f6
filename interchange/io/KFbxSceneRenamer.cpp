/*
 * Rewrites object names for a file format and turns such names back. RenameFor picks a settings
 * row, and RenameScene configures one KFbxNameClashRenamer with it and sends the scene's objects
 * through it class by class. Encoding relies on the names the renamer has seen, which a change of
 * clash mode clears, so the order of the passes matters. Decoding works on each name alone. The
 * optional name-space passes then walk the node tree from the root, when the nodes already carry
 * their new names.
 */
#include "interchange/io/KFbxSceneRenamer.h"

#include "interchange/base/names/KFbxNameEncoding.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Changes ASCII letters and leaves other bytes alone, so the result does not depend on the locale.
std::string RenamerLowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool RenamerIsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Visits node and its descendants, parents before children, children in
// order, with a stack of its own (no recursion).
template <typename Visit> void RenamerWalk(KFbxNode* node, Visit visit) {
  std::vector<KFbxNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    KFbxNode* current = stack.back();
    stack.pop_back();
    visit(current);
    // Children go on the stack after the visit and in reverse, so a visitor may rename a whole
    // subtree before the walk reaches it.
    for (int i = current->GetChildCount() - 1; i >= 0; --i)
      if (KFbxNode* child = current->GetChild(i)) stack.push_back(child);
  }
}

// Two rename types can share one row; a row for a single type holds its number twice.
struct RenamerTypeRow {
  int types[2];
  KFbxSceneRenamer::Settings settings;
};

// decode, no case check, sanitize, digit prefix, separators, name-space clash pass, strip pass.
const RenamerTypeRow kRenamerTypes[] = {{{1, 3}, {false, false, true, false, ":", ":", true, false}},
                                        {{2, 6}, {false, false, true, false, ":", ":", false, false}},
                                        {{4, 4}, {false, true, false, false, ":", ":", true, false}},
                                        {{7, 7}, {true, false, true, false, ":", ":", false, true}},
                                        {{10, 10}, {false, true, true, false, ".", ":", false, true}},
                                        {{11, 11}, {true, false, true, false, ":", ".", true, false}},
                                        {{12, 12}, {false, true, false, false, ":", ":", false, false}},
                                        {{13, 13}, {true, true, false, false, ":", ":", false, true}},
                                        {{16, 16}, {false, true, false, false, ":", ":", false, false}},
                                        {{17, 17}, {false, true, false, true, ":", "_", false, true}}};

}  // namespace

// ---- the renamer

void KFbxNameClashRenamer::SetClashMode(int mode) {
  // Setting the current mode again keeps the names seen. RenameScene gets a fresh start for each
  // class because it alternates between two modes.
  if (mode != mClashMode) {
    mNames.clear();
    mNamesIgnoringCase.clear();
    mReserved.clear();
  }
  mClashMode = mode;
}

void KFbxNameClashRenamer::AddName(const std::string& name) {
  // emplace leaves an existing entry as it is: the clash count of a known name is not reset, and
  // the first spelling of a lower-cased name stays.
  mNames.emplace(name, 0);
  mNamesIgnoringCase.emplace(RenamerLowerCase(name), name);
}

KString KFbxNameClashRenamer::Sanitize(const KString& text, char replacement, bool keepSeparator) const {
  std::string out = text.Text();
  const char separator = DestinationSeparatorChar();
  // Works byte by byte, so a character stored in several bytes yields several replacements.
  for (char& c : out)
    if (!RenamerIsAsciiAlnum(c) && !(keepSeparator && c == separator)) c = replacement;
  return KString(out.c_str());
}

// Makes the name valid first and looks for clashes afterwards, since two different names can
// become equal: with sanitizing, "a b" and "a-b" both give "a_b".
bool KFbxNameClashRenamer::Encode(KFbxNameParts& parts) {
  const std::string original = parts.GetCurrentName();
  KString name = parts.GetCurrentName();
  // Must precede sanitizing, which would turn a differing source separator into '_'. From "." to
  // ":", "a.b" becomes "a:b", and the sanitizer keeps the ':'.
  if (mDestinationSeparator != mSourceSeparator && !mSourceSeparator.IsEmpty())
    name.ReplaceAll(mSourceSeparator.Text(), mDestinationSeparator.Text());
  if (mSanitize) name = Sanitize(name, '_', true);
  if (mDigitPrefix && name.GetLen() > 0 && name.GetChar(0) >= '0' && name.GetChar(0) <= '9') name = KString("_") + name;
  parts.SetCurrentName(name.Text());

  const auto exact = mNames.find(name.Text());
  if (exact == mNames.end()) {
    // A new exact name can still differ in letter case from one seen. After "Cube", the name
    // "cube" finds "Cube" under the same lower-cased key and gets a case suffix. In the case pass
    // an exact repeat falls through unchanged and is left to the duplicate pass.
    if (!mNoCaseCheck && mClashMode != eDuplicates) {
      const auto other = mNamesIgnoringCase.find(RenamerLowerCase(name.Text()));
      if (other != mNamesIgnoringCase.end() && other->second != name.Text())
        KFbxEncodeCaseSuffix(name, KString(other->second.c_str()));
    }
  } else if (mClashMode != eCaseClashes) {
    // A number whose name was given out or another object holds is passed
    // over.
    const KString base = exact->first.c_str();
    // The count stays with the base name, so numbering continues where it stopped. The second
    // "Cube" tries number 1; if that name is reserved it takes 2, and the third "Cube" starts at
    // 3.
    int& count = exact->second;
    do {
      name = base;
      KFbxAppendClashNumber(name, ++count);
    } while (mNames.count(name.Text()) || mReserved.count(name.Text()));
  }
  // The last separator ends the name space: "a:b:Cube" gives "a:b". Without a separator the name
  // space in parts stays as it was.
  const int separator = name.FindLastChar(DestinationSeparatorChar());
  if (separator >= 0) parts.SetNameSpace(name.Left(separator).Text());
  // Records the final name, suffix included, so that later names are checked against what was
  // really given out.
  AddName(name.Text());
  parts.SetCurrentName(name.Text());
  return original != name.Text();
}

// Undoes the suffixes in the reverse order of encoding: the number, added by the second pass, goes
// before the case suffix. Names seen play no part here.
bool KFbxNameClashRenamer::Decode(KFbxNameParts& parts) {
  const std::string original = parts.GetCurrentName();
  KString name = parts.GetCurrentName();
  if (mDestinationSeparator != mSourceSeparator && !mSourceSeparator.IsEmpty())
    name.ReplaceAll(mSourceSeparator.Text(), mDestinationSeparator.Text());

  const int clash = name.Find("_ncl1_");
  if (clash >= 0) {
    // "Cube_ncl1_2" has no '(', so the cut is at 4 and leaves "Cube". With a '(' the cut moves to
    // the last one. If a ')' follows the cut, the text between must be digits, else the name is
    // kept whole. A cut at 0 is refused because it would leave an empty name.
    int cut = name.FindLastChar('(');
    if (cut < 0) cut = clash;
    const int close = name.FindLastChar(')');
    bool digitsOnly = true;
    for (int i = cut + 1; close > cut && i < close; ++i)
      digitsOnly = digitsOnly && name.GetChar(i) >= '0' && name.GetChar(i) <= '9';
    if ((close <= cut || digitsOnly) && cut > 0) name = name.Left(cut);
  }
  if (name.Find("_ncl2_") >= 0) KFbxDecodeCaseSuffix(name);

  // Cleared on each call so that no prefix of an earlier name is carried over. It is filled again
  // only when sanitizing is on and the name has a separator.
  mNameSpacePrefix.Clear();
  if (mSanitize) {
    const int separator = name.FindLastChar(DestinationSeparatorChar());
    if (separator >= 0) {
      mNameSpacePrefix = Sanitize(name.Left(separator), '_', true);
      name = name.Mid(separator + 1);
    }
    name = Sanitize(name, '_', true);
  }
  if (!mNameSpacePrefix.IsEmpty()) {
    parts.SetCurrentName((mNameSpacePrefix + mDestinationSeparator + name).Text());
    parts.SetNameSpace(mNameSpacePrefix.Text());
  } else {
    parts.SetCurrentName(name.Text());
  }
  return original != parts.GetCurrentName();
}

void KFbxNameClashRenamer::CollectAncestorNameSpaces(KFbxNode* node, std::vector<std::string>& nameSpaces) const {
  const char separator = DestinationSeparatorChar();
  // Seeded with the caller's entries, so texts already in the list are not added again.
  std::unordered_set<std::string> seen(nameSpaces.begin(), nameSpaces.end());
  for (KFbxNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent()) {
    const std::string text = parent->GetNameSpace().Text();
    if (text.empty()) continue;
    if (seen.insert(text).second) nameSpaces.push_back(text);
    // For "a:b:c" this adds "b:c" and "c" after the whole text.
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1))
      if (seen.insert(text.substr(at + 1)).second) nameSpaces.push_back(text.substr(at + 1));
  }
}

void KFbxNameClashRenamer::SetNameSpaceFromName(KFbxNode* node) const {
  const KString name = node->GetName();
  const int separator = name.FindLastChar(DestinationSeparatorChar());
  node->SetNameSpace(separator >= 0 ? name.Left(separator) : KString());
}

void KFbxNameClashRenamer::ReplaceNameSpacePart(KFbxNode* node, const KString& oldText, const KString& newText) {
  // A node whose name lacks oldText is left alone, but its descendants are still visited.
  RenamerWalk(node, [&](KFbxNode* current) {
    KString name = current->GetName();
    if (!name.ReplaceFirst(oldText.Text(), newText.Text())) return;
    current->SetName(name.Text());
    SetNameSpaceFromName(current);
  });
}

// The first branch to use a name-space part keeps it, and later branches get a numbered one. With
// siblings "ns:A" and "ns:B", A records "ns" with count 0 and B becomes "ns_NSclash1:B".
void KFbxNameClashRenamer::ResolveNameSpaceClashes(KFbxNode* node, bool clear) {
  if (clear) mKnownNameSpaces.clear();
  const char separator = DestinationSeparatorChar();
  RenamerWalk(node, [&](KFbxNode* current) {
    std::vector<std::string> ancestors;
    CollectAncestorNameSpaces(current, ancestors);
    // The node's name-space parts, innermost first, less those of its ancestors.
    const std::string nameSpace = current->GetNameSpace().Text();
    std::vector<std::string> own;
    size_t end = nameSpace.size();
    while (!nameSpace.empty()) {
      // The test for 0 stops end - 1 from wrapping around when the name space starts with a
      // separator.
      const size_t at = end == 0 ? std::string::npos : nameSpace.rfind(separator, end - 1);
      const size_t start = at == std::string::npos ? 0 : at + 1;
      own.push_back(nameSpace.substr(start, end - start));
      if (at == std::string::npos) break;
      end = at;
    }
    for (const std::string& part : own) {
      // A part shared with an ancestor is the same name space continued, not a clash.
      if (std::find(ancestors.begin(), ancestors.end(), part) != ancestors.end()) continue;
      const auto known = mKnownNameSpaces.find(part);
      if (known == mKnownNameSpaces.end()) {
        mKnownNameSpaces.emplace(part, 0);
        continue;
      }
      const std::string renamed = part + "_NSclash" + std::to_string(++known->second);
      // The new part is recorded as known too. The insertion may rehash the map and invalidate the
      // iterator known, so known must not be used after it.
      mKnownNameSpaces.emplace(renamed, 0);
      KString name = current->GetName();
      if (!name.ReplaceFirst(part.c_str(), renamed.c_str())) continue;
      current->SetName(name.Text());
      SetNameSpaceFromName(current);
      // The descendants follow at once. When the walk reaches them, their part matches the renamed
      // ancestor's and is skipped instead of being numbered again.
      for (int i = 0; i < current->GetChildCount(); ++i)
        ReplaceNameSpacePart(current->GetChild(i), KString(part.c_str()), KString(renamed.c_str()));
    }
  });
}

void KFbxNameClashRenamer::StripNameSpaceClashes(KFbxNode* node) {
  const char separator = DestinationSeparatorChar();
  RenamerWalk(node, [&](KFbxNode* current) {
    std::string name = current->GetName();
    bool stripped = false;
    for (size_t at = name.find("_NSclash"); at != std::string::npos; at = name.find("_NSclash")) {
      const size_t next = name.find(separator, at);
      // A mark is removed up to the next separator: "ns_NSclash2:Cube" becomes "ns:Cube". With no
      // separator after it, the mark belongs to the object's own name and stays; the break also
      // keeps the loop from finding it forever.
      if (next == std::string::npos) break;
      name.erase(at, next - at);
      stripped = true;
    }
    if (!stripped) return;
    current->SetName(name.c_str());
    SetNameSpaceFromName(current);
  });
}

// ---- the scene renamer

void KFbxSceneRenamer::RenameFor(int type) {
  // The first row that holds the type is applied; a type in no row leaves the scene untouched.
  for (const RenamerTypeRow& row : kRenamerTypes)
    if (row.types[0] == type || row.types[1] == type) {
      RenameScene(row.settings);
      return;
    }
}

void KFbxSceneRenamer::RenameScene(const Settings& settings) {
  if (!mScene) return;
  KFbxNameClashRenamer renamer(settings.decode);
  renamer.SetNoCaseCheck(settings.noCaseCheck);
  renamer.SetSourceSeparator(KString(settings.sourceSeparator));
  renamer.SetDestinationSeparator(KString(settings.destinationSeparator));
  renamer.SetSanitize(settings.sanitize);
  renamer.SetDigitPrefix(settings.digitPrefix);

  auto renameObject = [&renamer, &settings](KFbxObject* object) {
    KFbxNameParts parts(object->GetName());
    renamer.Rename(parts);
    if (settings.decode) {
      object->SetNameSpace(KString(parts.GetNameSpace()));
      object->SetName(parts.GetCurrentName());
    } else {
      object->SetName(parts.GetCurrentName());
      object->SetNameSpace(KString(parts.GetNameSpace()));
    }
  };
  // The scene's sources, read once; each class pass takes its own from them.
  std::vector<KFbxObject*> sources, objects;
  const int sourceCount = mScene->RootProperty().CountSourceObjects(nullptr);
  sources.reserve(size_t(sourceCount));
  for (int i = 0; i < sourceCount; ++i)
    if (KFbxObject* object = mScene->RootProperty().GetSourceObject(nullptr, i)) sources.push_back(object);
  for (const KFbxClassHandle& classId : KFbxRenamedClasses()) {
    objects.clear();
    for (KFbxObject* object : sources)
      if (object->Is(classId)) objects.push_back(object);
    if (settings.decode) {
      for (KFbxObject* object : objects)
        renameObject(object);
      continue;
    }
    // The case pass comes first because its suffixes create new names that the duplicate pass must
    // see. For "Cube", "cube", "Cube" it marks the second, then the duplicate pass numbers the
    // third. With the case check off, the first pass still replaces separators, sanitizes and
    // prefixes digits as set.
    for (int mode : {KFbxNameClashRenamer::eCaseClashes, KFbxNameClashRenamer::eDuplicates}) {
      renamer.SetClashMode(mode);
      // Reserving has to follow SetClashMode, which clears the reserved names, and the case pass,
      // whose results are the names now held.
      if (mode == KFbxNameClashRenamer::eDuplicates)
        for (KFbxObject* object : objects)
          renamer.ReserveName(object->GetName());
      for (KFbxObject* object : objects)
        renameObject(object);
    }
  }
  // Both passes read the final node names, so they run after the class passes. A null root node
  // makes them do nothing.
  if (settings.resolveNameSpaceClashes) renamer.ResolveNameSpaceClashes(mScene->GetRootNode(), true);
  if (settings.stripNameSpaceClashes) renamer.StripNameSpaceClashes(mScene->GetRootNode());
}

// Clashes are resolved within one entry of this list at a time, so a node and a material may keep
// the same name.
std::vector<KFbxClassHandle> KFbxRenamedClasses() {
  return {KFbxNode::ClassId(),           KFbxNodeAttribute::ClassId(),   KFbxPose::ClassId(),
          KFbxGlobalSettings::ClassId(), KFbxSurfaceMaterial::ClassId(), KFbxTexture::ClassId(),
          KFbxVideo::ClassId(),          KFbxDeformer::ClassId(),        KFbxSubDeformer::ClassId(),
          KFbxConstraint::ClassId()};
}

KString KFbxStripClassPrefix(const char* name) {
  const KString text(name);
  // Cuts at the first "::", so "A::B::C" gives "B::C".
  const int at = text.Find("::");
  return at < 0 ? text : text.Mid(at + 2);
}

KString KFbxStripClassPrefix(const KString& name) { return KFbxStripClassPrefix(name.Text()); }
