#include "interchange/io/KFbxNameRewriter.h"

#include "interchange/base/names/KFbxNameEncoding.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/io/KFbxSceneRenamer.h"

void KFbxNameRewriter::Clear() {
  mNames.Clear();
  mRecords.clear();
  mReserved.clear();
}

void KFbxNameRewriter::AddName(const char* name) {
  mRecords.push_back(std::make_unique<NameRecord>());
  mRecords.back()->name = name;
  mNames.Add(name, mRecords.back().get());
}

KFbxNameRewriter::NameRecord* KFbxNameRewriter::FindName(const char* name) {
  mNames.SetCaseSensitive(true);
  return static_cast<NameRecord*>(mNames.Find(name));
}

bool KFbxLegacyNameRewriter::DecodeName(KFbxNameParts& parts) {
  KString name = parts.GetCurrentName();
  const bool cut = KFbxRemoveClashSuffix(name);
  const bool recased = KFbxDecodeCaseSuffix(name);
  if (!cut && !recased) return false;
  parts.SetCurrentName(name.Text());
  return true;
}

bool KFbxLegacyNameRewriter::EncodeName(KFbxNameParts& parts, bool) {
  bool changed = false;
  if (NameRecord* record = FindName(parts.GetCurrentName())) {
    KString name;
    do {
      name = record->name;
      KFbxAppendClashNumber(name, ++record->count);
    } while (FindName(name.Text()) || mReserved.count(name.Text()));
    parts.SetCurrentName(name.Text());
    changed = true;
  }
  const KString current = parts.GetCurrentName();
  const int separator = current.FindLastChar(char(mSeparator));
  if (separator >= 0) parts.SetNameSpace(current.Left(separator).Text());
  AddName(current.Text());
  return changed;
}

bool KFbxLegacyNameRewriter::DecodeScene(KFbxObject* document) { return RenameScene(document, true); }

bool KFbxLegacyNameRewriter::EncodeScene(KFbxObject* document) { return RenameScene(document, false); }

bool KFbxLegacyNameRewriter::RenameScene(KFbxObject* document, bool decode) {
  if (!document) return false;
  bool changed = false;
  if (!decode)
    for (const KFbxClassHandle& classId : KFbxRenamedClasses())
      for (int i = 0; i < document->RootProperty().CountSourceObjects(&classId); ++i)
        if (KFbxObject* object = document->RootProperty().GetSourceObject(&classId, i))
          mReserved.insert(object->GetName());
  for (const KFbxClassHandle& classId : KFbxRenamedClasses())
    for (int i = 0; i < document->RootProperty().CountSourceObjects(&classId); ++i) {
      KFbxObject* object = document->RootProperty().GetSourceObject(&classId, i);
      if (!object) continue;
      KFbxNameParts parts(object->GetName());
      if (decode ? DecodeName(parts) : EncodeName(parts, false)) changed = true;
      object->SetNameSpace(KString(parts.GetNameSpace()));
      object->SetName(parts.GetCurrentName());
    }
  mReserved.clear();
  return changed;
}
