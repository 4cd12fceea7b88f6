/*
 * Keeps a library document: its settings, its translations, its child libraries and its shading
 * assets. The system flag and the localisation prefix are properties of the document information,
 * so without that object setters do nothing and getters answer defaults. Translations are set up
 * on the first GetLocalization call and registered with the manager until Destroy takes them out.
 * ImportAssets moves objects and their dependents in from another container, running a copy
 * processor over their file references, while CloneAsset copies an object and leaves the original
 * in place. Criteria are reference counted, and the helpers here settle who releases them.
 */
#include "interchange/base/documents/KFbxCloneSet.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/strings/KFbxTranslationTable.h"

#include <cstring>

namespace {

constexpr const char* kSystemLibrary = "SystemLibrary";
constexpr const char* kLocalizationPrefix = "LocalizationPrefix";

// Find-or-create of a setting on the document information, then its value
// written with notification.
void SetLibrarySetting(KFbxDocumentInfo* info, EKFbxBuiltInDataType type, const char* name, const void* value,
                       int code) {
  // A library without document information ignores the setting silently.
  if (!info) return;
  KFbxProperty property = info->FindPropertyByName(name);
  if (!property.IsValid()) property = KFbxProperty::Create(info->RootProperty(), KFbxGetBuiltInDataType(type), name);
  if (property.IsValid()) property.SetValue(value, code);
}

// Releases a criteria reference when the scope ends.
struct LibraryCriteriaRef {
  KFbxMatchCriterion* criteria;
  ~LibraryCriteriaRef() {
    if (criteria) criteria->Release();
  }
};

// The caller owns the returned reference. Releasing the class match right after CreateNot relies
// on the negation holding a reference of its own.
KFbxMatchCriterion* LibraryNotClass(EKFbxKernelClass row) {
  KFbxMatchCriterion* match = KFbxClassMatch::GetCached(KFbxKernelClassId(row));
  KFbxMatchCriterion* negated = match ? KFbxMatchCriterion::CreateNot(match, false) : nullptr;
  if (match) match->Release();
  return negated;
}

// left and right, releasing the caller's references to both.
KFbxMatchCriterion* LibraryAnd(KFbxMatchCriterion* left, KFbxMatchCriterion* right) {
  // A null on either side makes the result null, yet the other side is still released below, so a
  // failure early in a chain passes through to the end without leaking.
  KFbxMatchCriterion* both = left && right ? KFbxMatchCriterion::CreateAndOr(left, false, right) : nullptr;
  if (left) left->Release();
  if (right) right->Release();
  return both;
}

}  // namespace

KFbxClassHandle KFbxLibrary::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLibrary); }

KFbxLibrary* KFbxLibrary::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLibrary>(ClassId(), manager, name);
}

KFbxLibrary* KFbxLibrary::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLibrary>(ClassId(), container, name);
}

// Writes both settings so that they exist from the start; the empty prefix makes
// GetLocalizationPrefix fall back to its default.
bool KFbxLibrary::Construct(const KFbxObject* from) {
  const bool constructed = KFbxDocument::Construct(from);
  if (KFbxDocumentInfo* info = GetDocumentInfo()) {
    const bool no = false;
    const KString empty;
    SetLibrarySetting(info, eDTBool, kSystemLibrary, &no, eKFbxBool);
    SetLibrarySetting(info, eDTKString, kLocalizationPrefix, &empty, eKFbxString);
  }
  return constructed;
}

// The manager must forget the translation source before it is destroyed, or it would keep a
// pointer to a dead object. Clearing the member keeps a repeated call from destroying it twice.
void KFbxLibrary::Destroy(bool recursive, bool dependents) {
  if (mLocalization) {
    if (KFbxKitManager* manager = GetManager()) manager->RemoveTranslationSource(mLocalization);
    KFbxLocalizationManager::Destroy(mLocalization);
    mLocalization = nullptr;
  }
  KFbxDocument::Destroy(recursive, dependents);
}

void KFbxLibrary::SetSystemLibrary(bool system) {
  SetLibrarySetting(GetDocumentInfo(), eDTBool, kSystemLibrary, &system, eKFbxBool);
}

bool KFbxLibrary::IsSystemLibrary() const {
  const KFbxDocumentInfo* info = GetDocumentInfo();
  const KFbxProperty property = info ? info->FindPropertyByName(kSystemLibrary) : KFbxProperty();
  return property.IsValid() && property.GetBool();
}

void KFbxLibrary::SetLocalizationPrefix(const char* prefix) {
  const KString text(prefix ? prefix : "");
  SetLibrarySetting(GetDocumentInfo(), eDTKString, kLocalizationPrefix, &text, eKFbxString);
}

// Without document information the answer is empty, which keeps GetLocalization from scanning;
// with it, a missing or empty setting answers "FBXASSET".
KString KFbxLibrary::GetLocalizationPrefix() const {
  const KFbxDocumentInfo* info = GetDocumentInfo();
  if (!info) return KString();
  const KFbxProperty property = info->FindPropertyByName(kLocalizationPrefix);
  const KString prefix = property.IsValid() ? property.GetString() : KString();
  return prefix.IsEmpty() ? KString("FBXASSET") : prefix;
}

// Looks for a file whose name starts with the prefix and a dash: "FBXASSET" is searched as
// "FBXASSET-" with extension "xlf", and a prefix already ending in a dash is kept. The folder of
// the file found goes into out, which is emptied when there is none.
KString& KFbxLibrary::FindLocalizationDirectory(KString& out, const KFbxLibrary* library, const char* prefix) {
  KString name(prefix ? prefix : "");
  if (!name.IsEmpty() && name.Right(1) != "-") name += "-";
  KString found;
  KFbxKitManager* manager = library ? library->GetManager() : nullptr;
  if (KFbxFindXRefFile(manager, name.Text(), "xlf", const_cast<KFbxLibrary*>(library), found))
    out = KFbxGetDirectory(found.Text());
  else
    out.Clear();
  return out;
}

// Creates the localisation manager on first use, which is why a const method may change
// mLocalization. Its prefix and folder are set only while its own prefix is still empty, so later
// calls skip that part.
KFbxLocalizationManager* KFbxLibrary::GetLocalization() const {
  if (!mLocalization) {
    mLocalization = KFbxLocalizationManager::Create();
    if (!mLocalization) return nullptr;
    if (KFbxKitManager* manager = GetManager()) manager->AddTranslationSource(mLocalization);
  }
  const KString prefix = GetLocalizationPrefix();
  if (!prefix.IsEmpty() && mLocalization->GetPrefix().IsEmpty()) {
    // Prefix and folder must be set before ScanLanguages, which runs only once and lists no files
    // without a prefix. The prefix loses any folder part here, while the search below gets the
    // full text. An empty folder is ignored by SetFolder, and the scan then uses "./".
    mLocalization->SetPrefix(KFbxGetFileName(prefix.Text()).Text());
    KString folder;
    FindLocalizationDirectory(folder, this, prefix.Text());
    mLocalization->SetFolder(folder.Text());
    mLocalization->ScanLanguages();
  }
  return mLocalization;
}

KString KFbxLibrary::Localize(const char* id, const char* defaultText) const {
  KFbxLocalizationManager* localization = GetLocalization();
  KFbxTranslationTableHolder* table = localization ? localization->GetCurrentTable() : nullptr;
  // HasTranslation is asked first because Translate answers the default text when it finds
  // nothing, and that would hide the fallback to the base class.
  if (table && table->HasTranslation(id)) return table->Translate(id, defaultText);
  return KFbxObject::Localize(id, defaultText);
}

int KFbxLibrary::GetChildLibraryCount() const {
  const KFbxClassHandle library = ClassId();
  return GetSrcObjectCount(&library);
}

KFbxLibrary* KFbxLibrary::GetChildLibrary(int index) const {
  const KFbxClassHandle library = ClassId();
  // The index is checked against the count of library sources, so a negative or too large one
  // answers null.
  return index >= 0 && index < GetChildLibraryCount() ? static_cast<KFbxLibrary*>(GetSrcObject(&library, index))
                                                      : nullptr;
}

bool KFbxLibrary::AddShadingObject(KFbxObject* object) {
  return KFbxIsShadingObject(object) && ConnectSrcObject(object);
}

int KFbxLibrary::GetAssetCount(const KFbxImplementationFilter*) const {
  int count = 0;
  for (int i = 0; i < GetSrcObjectCount(); ++i)
    count += KFbxIsShadingObject(GetSrcObject(nullptr, i)) ? 1 : 0;
  return count;
}

// The index counts shading objects only. With the sources camera, light, texture, index 1 skips
// the camera without counting it, drops to 0 at the light and answers the texture. A negative
// index answers null.
KFbxObject* KFbxLibrary::GetAsset(int index, const KFbxImplementationFilter*) const {
  for (int i = 0; i < GetSrcObjectCount() && index >= 0; ++i) {
    KFbxObject* object = GetSrcObject(nullptr, i);
    if (KFbxIsShadingObject(object) && index-- == 0) return object;
  }
  return nullptr;
}

KFbxMatchCriterion* KFbxLibrary::GetContentFilter() {
  return LibraryAnd(LibraryNotClass(eKFbxClass_KFbxCollection), LibraryNotClass(eKFbxClass_KFbxGlobalSettings));
}

// Accepts objects that are none of the excluded classes. Each round hands the old criteria to
// LibraryAnd, which releases it, so only the final reference is left for the caller to release.
KFbxMatchCriterion* KFbxLibrary::GetDependencyCriterion() {
  KFbxMatchCriterion* criteria = KFbxClassMatch::GetCached(KFbxObject::ClassId());
  const EKFbxKernelClass excluded[] = {eKFbxClass_KFbxUIObject, eKFbxClass_KFbxImplementation,
                                       eKFbxClass_KFbxBindingTable, eKFbxClass_KFbxSwatchScene};
  for (EKFbxKernelClass row : excluded)
    criteria = LibraryAnd(criteria, LibraryNotClass(row));
  return criteria;
}

// Answers whether the container has no matching object left afterwards; nothing to move counts as
// success, a null container as failure.
bool KFbxLibrary::ImportAssets(KFbxObject* container, KFbxMatchCriterion* criterion) {
  if (!container) return false;
  // Only the default criterion is owned and released here; one passed in stays the caller's.
  LibraryCriteriaRef own{criterion ? nullptr : GetDefaultImportCriterion()};
  KFbxMatchCriterion* match = criterion ? criterion : own.criteria;
  const KFbxProperty from = container->RootProperty();
  const int n = from.CountSourceObjects(nullptr, match);
  if (n < 1) return true;
  LibraryCriteriaRef dependencies{GetDependencyCriterion()};
  // Everything is gathered before anything moves, because disconnecting objects shifts the source
  // indices that the loop reads by.
  KFbxObjectSet objects;
  for (int i = 0; i < n; ++i) {
    KFbxObject* object = from.GetSourceObject(nullptr, i, match);
    objects.Add(object);
    KFbxCollectDependents(objects, object, dependencies.criteria, 255);
  }
  KFbxProcessorXRefCopyUserLibrary* processor = nullptr;
  const KFbxDocumentInfo* info = GetDocumentInfo();
  const KString source = info ? info->SrcDocumentUrl.GetString() : KString();
  if (!source.IsEmpty()) {
    // A library stored as "lib.fbx" gets its media folder beside it as "lib.fbm".
    const KString media = KFbxChangeExtension(source.Text(), ".fbm");
    processor = KFbxProcessorXRefCopyUserLibrary::Create(GetManager(), "");
    if (processor) {
      processor->OutputDirectory.SetValue(&media, eKFbxString);
      // With this off, the processor copies only those relative references that resolve from the
      // object's present document.
      const bool no = false;
      processor->CopyExternalAssets.SetValue(&no, eKFbxBool);
      KFbxDirectoryScanner scanner;
      // ProcessObject is called directly below, without BeginProcess, so the output folder has to
      // be created here.
      scanner.OpenCreating(media.Text());
    }
  }
  for (int i = 0; i < objects.GetCount(); ++i) {
    KFbxObject* object = objects.GetAt(i);
    // Comes before the connection because references resolve against the document the object
    // belongs to, and connecting can change that document.
    if (processor) processor->ProcessObject(object);
    ConnectSrcObject(object);
    container->DisconnectSrcObject(object);
  }
  const int left = from.CountSourceObjects(nullptr, match);
  if (processor) processor->Delete();
  return left == 0;
}

// Clones the object together with the dependents the criterion lets through, then looks up the
// object's own entry to answer its clone. The originals stay where they are.
KFbxObject* KFbxLibrary::CloneAsset(KFbxObject* object, KFbxObject* container) {
  if (!object) return nullptr;
  const KFbxCloneEntry entryTemplate(KFbxCloneEntry::eLinkSourcesToClones, 0, 1);
  KFbxCloneSet set;
  set.Add(object, entryTemplate);
  LibraryCriteriaRef dependencies{GetDependencyCriterion()};
  KFbxCloner cloner;
  cloner.AddDependents(set, object, entryTemplate, dependencies.criteria, 255);
  cloner.CloneAll(set, container);
  const KFbxCloneEntry* entry = set.Find(object);
  return entry ? entry->clone : nullptr;
}
