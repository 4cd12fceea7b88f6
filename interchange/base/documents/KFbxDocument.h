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
class KFbxCriteria;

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
  int GetRootMemberCount(KFbxCriteria* criteria = nullptr) const;
  KFbxObject* GetRootMember(KFbxCriteria* criteria, int index) const;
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
  KFbxPeripheral* GetPeripheral() const override { return mPeripheral; }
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

// Library documents (the manager's system libraries); asset folders and
// library operations come with the library layer.
class KFbxLibrary : public KFbxDocument {
public:
  static KFbxClassHandle ClassId();
  static KFbxLibrary* Create(KFbxKitManager* manager, const char* name);
  static KFbxLibrary* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxLibrary(KFbxKitManager* manager, const char* name) : KFbxDocument(manager, name) {}
};
