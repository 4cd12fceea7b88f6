#pragma once
// Name rewriters of the legacy FBX reader and writer and of the COLLADA
// exchange: a scene pass over the objects of the renamed classes
// (KFbxRenamedClasses) that encodes names (duplicates numbered "_ncl1_<n>")
// or decodes them (clash and case suffixes removed).

#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringDictionary.h"
#include "interchange/io/KFbxNameParts.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class KFbxObject;

class KFbxNameRewriter {
public:
  explicit KFbxNameRewriter(uint32_t separator = ':') : mSeparator(separator) {}
  virtual ~KFbxNameRewriter() { KFbxNameRewriter::Clear(); }
  KFbxNameRewriter(const KFbxNameRewriter&) = delete;
  KFbxNameRewriter& operator=(const KFbxNameRewriter&) = delete;

  // True when any name of the document's objects changed.
  virtual bool DecodeScene(KFbxObject* document) = 0;
  virtual bool EncodeScene(KFbxObject* document) = 0;
  // True when the current name changed.
  virtual bool DecodeName(KFbxNameParts& parts) = 0;
  virtual bool EncodeName(KFbxNameParts& parts, bool flag) = 0;
  // Forgets every name seen.
  virtual void Clear();

  uint32_t GetSeparator() const { return mSeparator; }

protected:
  struct NameRecord {
    KString name;
    int32_t count = 0;
  };
  // A new record (count 0) for the name.
  void AddName(const char* name);
  NameRecord* FindName(const char* name);

  uint32_t mSeparator;
  // Names the objects of a scene pass hold: a numbered name passes over them.
  std::set<std::string> mReserved;

private:
  KStringDictionary mNames{20};
  std::vector<std::unique_ptr<NameRecord>> mRecords;
};

class KFbxLegacyNameRewriter : public KFbxNameRewriter {
public:
  KFbxLegacyNameRewriter() : KFbxNameRewriter(':') {}

  bool DecodeScene(KFbxObject* document) override;
  bool EncodeScene(KFbxObject* document) override;
  // KFbxRemoveClashSuffix, then KFbxDecodeCaseSuffix.
  bool DecodeName(KFbxNameParts& parts) override;
  // A name seen before gets "_ncl1_" and its count (Cube, Cube_ncl1_1,
  // Cube_ncl1_2), passing over a number whose name was seen or another
  // object of the scene pass holds; the text before the last separator
  // becomes the name space.
  bool EncodeName(KFbxNameParts& parts, bool flag) override;

private:
  bool RenameScene(KFbxObject* document, bool decode);
};
