#pragma once
// KFbxDocumentInfo: descriptive information of a kit document: six texts
// (title, subject, author, keywords, revision, comment), the document URLs, the
// "Original" and "LastSaved" application stamps and a borrowed thumbnail
// pointer (never owned, never freed here).

#include "interchange/base/objects/KFbxObject.h"

class KFbxThumbnail;

class KFbxDocumentInfo : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxDocumentInfo* Create(KFbxKitManager* manager, const char* name);
  static KFbxDocumentInfo* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  void Copy(const KFbxObject& other) override;
  // Detaches from the document that owns it, so an information object deleted
  // on its own never leaves its document pointing at freed memory.
  void Destroy(bool recursive, bool dependents) override;
  void SetOwnerDocument(class KFbxDocument* document) { mOwnerDocument = document; }
  bool ConstructProperties(bool firstOfClass) override;

  // The attached thumbnail is borrowed: no connection, never freed here.
  KFbxThumbnail* GetThumbnail() const { return mThumbnail; }
  void SetThumbnail(KFbxThumbnail* thumbnail) { mThumbnail = thumbnail; }
  // Empties the texts and the stamps (with notification) and forgets the
  // thumbnail; the two document URLs stay.
  void Clear();

  KFbxProperty DocumentUrl, SrcDocumentUrl, Original, OriginalApplicationVendor, OriginalApplicationName,
      OriginalApplicationVersion, OriginalDateTimeGMT, OriginalFileName, LastSaved, LastSavedApplicationVendor,
      LastSavedApplicationName, LastSavedApplicationVersion, LastSavedDateTimeGMT, EmbeddedUrl;
  KString mTitle, mSubject, mAuthor, mKeywords, mRevision, mComment;

  KFbxDocumentInfo(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  KFbxThumbnail* mThumbnail = nullptr;
  class KFbxDocument* mOwnerDocument = nullptr;
};
