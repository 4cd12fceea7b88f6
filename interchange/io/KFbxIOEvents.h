#pragma once
// The event type registry under its kit name, and the events of a transfer:
// before and after an import or an export (each carrying the document) and
// a referenced document met while reading. Each event class takes its type
// id on first use and keeps it; ids count from 2 in the order of first
// request in the process (so they differ between runs).

#include "interchange/base/objects/KFbxEvent.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxDocument;

class KFbxEventTypeRegistry {
public:
  // The name's id, entered with the next free id on first request.
  static int32_t Lookup(const KString& eventClassName) { return int32_t(KFbxRegisterEventType(eventClassName.Text())); }
};

// An event about one document (not owned).
class KFbxDocumentEvent : public KFbxEventRecord {
public:
  explicit KFbxDocumentEvent(KFbxDocument* document) : mDocument(document) {}
  KFbxDocument* GetDocument() const { return mDocument; }

private:
  KFbxDocument* mDocument;
};

#define KFBX_IO_DOCUMENT_EVENT(Name)                         \
  class Name : public KFbxDocumentEvent {                    \
  public:                                                    \
    using KFbxDocumentEvent::KFbxDocumentEvent;              \
    static uint32_t TypeId();                                \
    uint32_t GetTypeId() const override { return TypeId(); } \
    const char* GetName() const override { return #Name; }   \
  };

KFBX_IO_DOCUMENT_EVENT(KFbxEventPreImport)
KFBX_IO_DOCUMENT_EVENT(KFbxEventPostImport)
KFBX_IO_DOCUMENT_EVENT(KFbxEventPreExport)
KFBX_IO_DOCUMENT_EVENT(KFbxEventPostExport)

#undef KFBX_IO_DOCUMENT_EVENT

// A file referenced by the document being read: its URL, the type of the
// object that refers to it, the document path and the innermost document name.
class KFbxEventReferencedDocument : public KFbxEventRecord {
public:
  KFbxEventReferencedDocument(const char* url, const char* objectType, const char* documentPath,
                              const char* documentName)
      : mUrl(url), mObjectType(objectType), mDocumentPath(documentPath), mDocumentName(documentName) {}
  static uint32_t TypeId();
  uint32_t GetTypeId() const override { return TypeId(); }
  const char* GetName() const override { return "KFbxEventReferencedDocument"; }

  KString mUrl, mObjectType, mDocumentPath, mDocumentName;
};
