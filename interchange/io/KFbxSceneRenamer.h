#pragma once
// Name-clash renaming for formats stricter about names than the kit: names
// become valid (letters, digits and underscores, another name-space
// separator, no leading digit) and unique within each class, and what was
// changed is kept in suffixes ("_ncl1_<n>" numbers a duplicate, "_ncl2_"
// with "ul"/"lu" case masks marks a name that differed only in letter case,
// "_NSclash<n>" a name space already used elsewhere) from which a decoding
// pass restores the names as they were.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxNameParts.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KFbxNode;
class KFbxScene;

class KFbxNameClashRenamer {
public:
  // 1: only exact duplicates are numbered; 2: only names that differ by
  // letter case get a case suffix.
  enum EClashMode { eNoMode = 0, eDuplicates = 1, eCaseClashes = 2 };

  explicit KFbxNameClashRenamer(bool decode) : mDecode(decode) {}
  virtual ~KFbxNameClashRenamer() = default;

  // Decode when built for decoding, else Encode; true when the name changed.
  virtual bool Rename(KFbxNameParts& parts) { return mDecode ? Decode(parts) : Encode(parts); }
  // The name-space part split off by the last Decode.
  virtual KString GetNameSpacePrefix() const { return mNameSpacePrefix; }
  virtual void SetSourceSeparator(const KString& separator) { mSourceSeparator = separator; }
  virtual void SetDestinationSeparator(const KString& separator) { mDestinationSeparator = separator; }
  virtual void SetNoCaseCheck(bool noCaseCheck) { mNoCaseCheck = noCaseCheck; }
  virtual void SetSanitize(bool sanitize) { mSanitize = sanitize; }
  virtual void SetDigitPrefix(bool digitPrefix) { mDigitPrefix = digitPrefix; }

  // Renames name spaces of node and its descendants that repeat one used by
  // another branch ("ns" becomes "ns_NSclash1"); clear forgets the name
  // spaces seen before. Walks without recursion.
  virtual void ResolveNameSpaceClashes(KFbxNode* node, bool clear);
  // Removes the "_NSclash<n>" marks from the names of node and its descendants.
  virtual void StripNameSpaceClashes(KFbxNode* node);
  // The name-space texts of the node's ancestors: each whole name space and
  // every tail of it after a separator, each text once.
  virtual void CollectAncestorNameSpaces(KFbxNode* node, std::vector<std::string>& nameSpaces) const;
  // In node and every descendant: the first oldText of the name becomes
  // newText and the name space follows the name.
  virtual void ReplaceNameSpacePart(KFbxNode* node, const KString& oldText, const KString& newText);

  virtual bool Encode(KFbxNameParts& parts);
  virtual bool Decode(KFbxNameParts& parts);
  // Every character that is not an ASCII letter or digit becomes replacement,
  // except (with keepSeparator) the first character of the destination separator.
  virtual KString Sanitize(const KString& text, char replacement, bool keepSeparator) const;

  // A mode other than the current one forgets every name seen.
  void SetClashMode(int mode);
  int GetClashMode() const { return mClashMode; }
  // A name an object to be renamed holds: a numbered name passes over it,
  // so that its holder keeps it. Forgotten with the names seen.
  void ReserveName(const std::string& name) { mReserved.insert(name); }

private:
  char DestinationSeparatorChar() const {
    return mDestinationSeparator.IsEmpty() ? ':' : mDestinationSeparator.GetChar(0);
  }
  void AddName(const std::string& name);
  void SetNameSpaceFromName(KFbxNode* node) const;

  bool mDecode;
  int mClashMode = eNoMode;
  // Names seen: exact name -> clash count, and lower-cased name -> the first
  // spelling seen (case-insensitive lookups in constant time).
  std::unordered_map<std::string, int> mNames;
  std::unordered_map<std::string, std::string> mNamesIgnoringCase;
  std::unordered_map<std::string, int> mKnownNameSpaces;
  std::unordered_set<std::string> mReserved;
  bool mNoCaseCheck = false;
  bool mSanitize = true;
  bool mDigitPrefix = false;
  KString mNameSpacePrefix;
  KString mSourceSeparator = ":";
  KString mDestinationSeparator = ":";
};

// Renames the objects of a scene for a file format (rename types of
// RenameFor) and decodes such names again.
class KFbxSceneRenamer {
public:
  struct Settings {
    bool decode;
    bool noCaseCheck;
    bool sanitize;
    bool digitPrefix;
    const char* sourceSeparator;
    const char* destinationSeparator;
    bool resolveNameSpaceClashes;
    bool stripNameSpaceClashes;
  };

  explicit KFbxSceneRenamer(KFbxScene* scene) : mScene(scene) {}
  virtual ~KFbxSceneRenamer() = default;

  // Types 1, 3 (OBJ, 3DS, DXF writers), 2, 6, 4, 12, 16: encode; 7, 11, 13:
  // decode; 10: encode from "." name spaces; 17 (COLLADA writer): encode with
  // "_" as separator and "_" before a leading digit. Other types do nothing.
  void RenameFor(int type);
  // Encoding: per class, a case pass then a duplicate pass, so names become
  // unique within one class; decoding: one pass per class. Then the
  // name-space passes the settings ask for, from the root node.
  void RenameScene(const Settings& settings);

private:
  KFbxScene* mScene;
};

// The classes whose objects the scene renaming passes rename, in order:
// nodes, node attributes, poses, global settings, surface materials,
// textures, videos, deformers, sub-deformers, constraints.
std::vector<KFbxClassHandle> KFbxRenamedClasses();

// The text after the first "::" ("Model::Cube" gives "Cube"), else the whole text.
KString KFbxStripClassPrefix(const char* name);
KString KFbxStripClassPrefix(const KString& name);
