#pragma once
// The kit's XML layer over libxml2: reading a file into a document (blank
// text dropped, no network, no entity substitution, no DTD loading, external
// entities ignored), element lookups, and the document writer.

#include <deque>

struct _xmlDoc;
struct _xmlNode;
using KFbxXmlDocPtr = _xmlDoc*;
using KFbxXmlNodePtr = _xmlNode*;

// libxml2 parse option bits the readers pass.
constexpr int kKFbxXmlNoBlanks = 256;

// Parses the file; null when it cannot be read or parsed. Network access,
// entity substitution and DTD loading stay off whatever the options ask;
// external entity declarations are dropped, so their references stay empty.
KFbxXmlDocPtr KFbxXmlReadFile(const char* path, int options);
// Frees the document (null allowed).
void KFbxXmlFreeDocument(KFbxXmlDocPtr document);
// Frees the document a parsed node belongs to (null allowed).
void KFbxXmlFreeNodeDocument(KFbxXmlNodePtr node);
KFbxXmlNodePtr KFbxXmlRootElement(KFbxXmlDocPtr document);

// The first child element with exactly that name; null when none.
KFbxXmlNodePtr KFbxXmlFindChild(KFbxXmlNodePtr node, const char* name);
// The node itself when it is an element of that name, else KFbxXmlFindChild.
KFbxXmlNodePtr KFbxXmlFindElement(KFbxXmlNodePtr node, const char* name);

// Builds one XML document element by element. Every operation does nothing
// and answers false once the writer is invalid. Texts are saved unchanged
// (escaped as character data).
class KFbxXmlWriter {
public:
  KFbxXmlWriter();
  ~KFbxXmlWriter();
  KFbxXmlWriter(const KFbxXmlWriter&) = delete;
  KFbxXmlWriter& operator=(const KFbxXmlWriter&) = delete;

  // Opens an element under the top one (under the root when none is open;
  // the first element becomes the root).
  bool BeginElement(const char* name);
  // An element with text content, not left open.
  bool AddElement(const char* name, const char* text);
  bool AddText(const char* text);
  // On the open element (replacing one of that name).
  bool AddAttribute(const char* name, const char* value);
  bool EndElement();

  bool IsValid() const { return mValid; }
  bool IsGood() const { return IsValid(); }
  // UTF-8 with indentation; false when invalid or not written.
  bool Save(const char* path);
  bool SaveFile(const char* path) { return Save(path); }

private:
  KFbxXmlNodePtr CreateElement(const char* name, const char* text);

  KFbxXmlDocPtr mDocument = nullptr;
  KFbxXmlNodePtr mRoot = nullptr;
  std::deque<KFbxXmlNodePtr> mOpen;
  bool mValid = false;
};

using KFbxXmlDocumentWriter = KFbxXmlWriter;
