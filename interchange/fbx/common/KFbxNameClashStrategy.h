#pragma once
// Names of objects around FBX 6 files, which identify objects by name.
//
// KFbxNameStrategy: the renaming base: a namespace separator character, the
// names handed out so far (each with a use count), and the text operations
// that undo a renaming: StripClashSuffix removes a "_ncl1_<n>" suffix
// (keeping a following "_ncl2_" part) or, without one, a trailing "(<n>)";
// RestoreCase reads an "_ncl2_" part ("ul<mask>": the characters whose bits
// are set become lower case; "lu<mask>": upper case), applies it and cuts it
// off.
//
// KFbxNameClashStrategy: EncodeScene makes the names of a scene's objects
// unique before an FBX 6 file is written (a second "Arm" becomes
// "Arm_ncl1_1", a name "scene" in any case gets "_ncl1_" and a process-wide
// counter); DecodeScene turns such names back after a read. Classes handled,
// in order: nodes, node attributes (shapes excepted when encoding), poses,
// global settings, surface materials, textures, videos, deformers,
// sub-deformers, constraints. One thread at a time per strategy; the counter
// of scene-like names is process-wide and atomic.

#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxNameParts.h"

#include <map>
#include <set>
#include <string>

class KFbxScene;

class KFbxNameStrategy {
public:
  explicit KFbxNameStrategy(char separator) : mSeparator(separator) {}
  virtual ~KFbxNameStrategy() = default;

  virtual bool DecodeScene(KFbxScene* scene) = 0;
  virtual bool EncodeScene(KFbxScene* scene) = 0;
  virtual bool DecodeName(KFbxNameParts& name) = 0;
  virtual bool EncodeName(KFbxNameParts& name, bool skipSceneCheck) = 0;
  // Forgets every name handed out.
  virtual void Clear() {
    mNames.clear();
    mReserved.clear();
  }

  static void AppendClashSuffix(KString& text, int number);
  static bool StripClashSuffix(KString& text);
  static bool RestoreCase(KString& text);

  char GetSeparator() const { return mSeparator; }

protected:
  char mSeparator;
  // Name handed out -> its use count.
  std::map<std::string, int> mNames;
  // Names the objects of a scene being encoded hold: a numbered name passes
  // over them, so that their holders keep them.
  std::set<std::string> mReserved;
};

class KFbxNameClashStrategy : public KFbxNameStrategy {
public:
  KFbxNameClashStrategy() : KFbxNameStrategy(':') {}

  bool DecodeScene(KFbxScene* scene) override;
  bool EncodeScene(KFbxScene* scene) override;
  bool DecodeName(KFbxNameParts& name) override;
  bool EncodeName(KFbxNameParts& name, bool skipSceneCheck) override;
};
