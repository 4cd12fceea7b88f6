#pragma once
// KFbxDocument: the kit's container object (every scene is a document; a
// document can be a member of another). Members are the collection's sources;
// root members are the sources of its "SourceObject" property. A document owns
// its document information object. Animation stacks, layers and takes are
// added by the animation layer.

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxError.h"

class KFbxDocumentInfo;
class KFbxTakeEntry;
class KFbxMatchCriterion;

class KFbxDocument : public KFbxCollection {
public:
  enum EError {
    eTakeError = 0,
    eObjectIsNull = 1,
    eObjectAlreadyOwned = 2,
    eObjectUnknown = 3,
    eMissingPeripheral = 4,
    eObjectPeripheralFailure = 5,
    eErrorCount = 6
  };

  static KFbxClassHandle ClassId();
  static KFbxDocument* Create(KFbxKitManager* manager, const char* name);
  static KFbxDocument* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  void Destroy(bool recursive, bool dependents) override;
  void Copy(const KFbxObject& other) override;
  void SetDocument(KFbxDocument* parent) override;
  bool ConstructProperties(bool firstOfClass) override;
  bool ConnectNotify(const KFbxConnectNotice& notice) override;
  // Destroys the document information, then disconnects every member.
  bool Clear() override;
  virtual bool IsRootMember(const KFbxObject* object) const;
  // KFbxObject::Construct, then a document information of its own (a copy of
  // the source document's when there is one).
  bool Construct(const KFbxObject* from) override;

  // Root members passing criteria; the criteria's reference is taken over.
  int GetRootMemberCount(KFbxMatchCriterion* criteria = nullptr) const;
  KFbxObject* GetRootMember(KFbxMatchCriterion* criteria, int index) const;
  bool AddRootMember(KFbxObject* member) { return member && RootMembers.ConnectSourceObject(member); }
  bool RemoveRootMember(KFbxObject* member) { return member && RootMembers.DisconnectSourceObject(member); }
  // Enclosing documents' names, outermost first, then the object's, "::" between.
  static KString GetPathName(const KFbxObject* object);

  // References between documents through instances (arrays are emptied
  // first and filled without duplicates; each answers the resulting count).
  int GetReferencedDocuments(KPtrArray<KFbxDocument*>& documents) const;
  int GetReferencingDocuments(KPtrArray<KFbxDocument*>& documents) const;
  int GetReferencedObjects(const KFbxDocument* referenced, KPtrArray<KFbxObject*>& objects) const;
  int GetReferencingObjects(const KFbxDocument* referencing, KPtrArray<KFbxObject*>& objects) const;
  // The object, then its document, that document's document, and so on.
  static void GetDocumentPath(KFbxObject* object, KPtrArray<KFbxObject*>& path, bool clear = true);

  KFbxDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }
  // Destroys the previous information object.
  void SetDocumentInfo(KFbxDocumentInfo* info);
  // Called by an information object that is being deleted.
  void ForgetDocumentInfo(const KFbxDocumentInfo* info) {
    if (mDocumentInfo == info) mDocumentInfo = nullptr;
  }
  KFbxPeripheral* GetContentPeer() const override { return mPeripheral; }
  void SetPeripheral(KFbxPeripheral* peripheral) { mPeripheral = peripheral; }
  // Every member in turn (any class): the number that answered 1. Without a
  // peripheral error 4 and 0; a member answering 0 records error 5.
  int LoadContent();
  int UnloadContent();

  KFbxError& GetError() { return mError; }
  int GetLastErrorCode() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }

  // Take descriptions (owned, at most one per name). The first description
  // of that name, or null.
  KFbxTakeEntry* GetTakeInfo(const char* name) const;
  // Copies take over the description of the same name, or appends a new
  // copy; answers the stored description (null when memory runs out). The
  // animation layer stores descriptions only for stacks that exist.
  KFbxTakeEntry* StoreTakeInfo(const KFbxTakeEntry& take);
  int GetTakeInfoCount() const { return mTakeInfos.GetCount(); }

  // The document's animation stacks, through the animation library's hooks
  // (KFbxAnimDocument.h, installed by KFbxAnimationInitialize): false (and
  // an empty array) without them, the missing hooks reported once.
  bool CreateAnimStack(const char* name);
  bool RemoveAnimStack(const char* name);
  void FillAnimStackNameArray(KPtrArray<KString*>& names) const;
  bool HasAnimStack(const char* name) const;
  bool SetTakeInfo(const KFbxTakeEntry& take);
  // Before a write: a video for every file the document's textures, lights
  // and shader descriptions name, through the scene library's function
  // (KFbxDocumentMedia.h, installed with the scene classes); nothing for a
  // null document, the missing function reported once.
  static void CreateMediaVideos(KFbxDocument* document);

  KFbxProperty RootMembers;          // "SourceObject"
  KFbxProperty ActiveAnimStackName;  // "ActiveAnimStackName"

  KFbxDocument(KFbxKitManager* manager, const char* name);

private:
  int ForEachMemberContent(int (KFbxObject::*operation)());
  void DeleteTakeInfos();
  void AddReferencedDocuments(KPtrArray<KFbxDocument*>& documents) const;
  void AddReferencingDocuments(KPtrArray<KFbxDocument*>& documents) const;
  void AddReferencedObjects(const KFbxDocument* referenced, KPtrArray<KFbxObject*>& objects) const;
  template <typename Visit> void ForEachMember(Visit visit) const;

  KFbxPeripheral* mPeripheral = nullptr;
  KPtrArray<KFbxTakeEntry*> mTakeInfos;
  KFbxDocumentInfo* mDocumentInfo = nullptr;
  KFbxError mError;
};

class KFbxLocalizationManager;
class KFbxImplementationFilter;

// The animation operations of a document; installed by the animation
// library, which lies above this one. The hooks are copied; null removes them.
struct KFbxDocumentAnimationHooks {
  bool (*createAnimStack)(KFbxDocument* document, const char* name);
  bool (*removeAnimStack)(KFbxDocument* document, const char* name);
  void (*fillAnimStackNameArray)(const KFbxDocument* document, KPtrArray<KString*>& names);
  bool (*hasAnimStack)(const KFbxDocument* document, const char* name);
  bool (*setTakeInfo)(KFbxDocument* document, const KFbxTakeEntry& take);
};
void KFbxSetDocumentAnimationHooks(const KFbxDocumentAnimationHooks* hooks);
// The scene library's media video maker for CreateMediaVideos; null removes it.
void KFbxSetDocumentMediaVideosFunction(void (*function)(KFbxDocument* document));

// A document of reusable assets (lights, surface materials, textures) and
// nested libraries. Its two settings, "SystemLibrary" and
// "LocalizationPrefix", live on its document information. It can take assets
// over from another container (moving what they depend on and copying their
// media files into the library's ".fbm" folder) and clone one asset with its
// dependencies.
class KFbxLibrary : public KFbxDocument {
public:
  static KFbxClassHandle ClassId();
  static KFbxLibrary* Create(KFbxKitManager* manager, const char* name);
  static KFbxLibrary* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // The document's construction, then the two settings (false and empty).
  bool Construct(const KFbxObject* from) override;
  bool ConstructLibrary(const KFbxObject* from) { return Construct(from); }
  // Unregisters and frees the localisation, then the document's Destroy.
  void Destroy(bool recursive, bool dependents) override;
  // The current translation table's entry, else KFbxObject::Localize.
  KString Localize(const char* id, const char* defaultText = nullptr) const override;

  // Without document information these do nothing and answer false or "".
  void SetSystemLibrary(bool system);
  bool IsSystemLibrary() const;
  void SetLocalizationPrefix(const char* prefix);
  // "LocalizationPrefix", or "FBXASSET" when it is empty.
  KString GetLocalizationPrefix() const;
  // Made on first use and registered with the manager; its prefix and folder
  // come from the library's prefix (see FindLocalizationDirectory).
  KFbxLocalizationManager* GetLocalization() const;
  // The folder of the first file named prefix + "-" (added unless present)
  // with the extension "xlf" that the manager's external-reference table
  // finds for the library; "" when none.
  static KString& FindLocalizationDirectory(KString& out, const KFbxLibrary* library, const char* prefix);

  bool AddSubLibrary(KFbxLibrary* library) { return library && ConnectSrcObject(library); }
  bool RemoveSubLibrary(KFbxLibrary* library) { return library && DisconnectSrcObject(library); }
  int GetChildLibraryCount() const;
  KFbxLibrary* GetChildLibrary(int index) const;
  // Lights, surface materials and textures only.
  bool AddShadingObject(KFbxObject* object);
  bool RemoveShadingObject(KFbxObject* object) { return object && DisconnectSrcObject(object); }
  // Assets among the sources, in connection order; the filter is accepted
  // but not applied.
  int GetAssetCount(const KFbxImplementationFilter* filter = nullptr) const;
  KFbxObject* GetAsset(int index, const KFbxImplementationFilter* filter = nullptr) const;

  // Criteria with one reference for the caller: not a collection and not
  // global settings.
  static KFbxMatchCriterion* GetContentFilter();
  static KFbxMatchCriterion* GetDefaultImportCriterion() { return GetContentFilter(); }
  // Not a UI object, implementation, binding table or swatch scene.
  static KFbxMatchCriterion* GetDependencyCriterion();
  // Moves the container's sources passing the criterion (the default one when
  // null; the caller's reference is kept) with their dependencies into the
  // library, each once, in the order met; with "SrcDocumentUrl" set, their
  // media files are copied into its ".fbm" folder. True when no source of the
  // container passes the criterion afterwards.
  bool ImportAssets(KFbxObject* container, KFbxMatchCriterion* criterion = nullptr);
  // The asset cloned with its dependencies into the container; null when its
  // cloning failed.
  KFbxObject* CloneAsset(KFbxObject* object, KFbxObject* container);

  KFbxLibrary(KFbxKitManager* manager, const char* name) : KFbxDocument(manager, name) {}

private:
  mutable KFbxLocalizationManager* mLocalization = nullptr;
};
