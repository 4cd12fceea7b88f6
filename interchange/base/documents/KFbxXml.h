#pragma once
// The kit's XML layer over libxml2: reading a file into a document (blank
// text dropped, no network, no entity substitution, no DTD loading, external
// entities ignored), element lookups, and the document writer.

#include "interchange/base/strings/KString.h"

#include <deque>

struct _xmlDoc;
struct _xmlNode;
struct _xmlParserCtxt;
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

// Reading functions of the kit's XML data. Parsing never reaches the
// network, substitutes entities or loads DTDs, whatever the options ask.

// The root element of the parsed file (through the caller's parser context
// when one is given), or null after printing "Error: Cannot read file <path>"
// and a line end to standard output. Free with KFbxXmlFreeNodeDocument.
KFbxXmlNodePtr KFbxXmlReadFile(const char* path, int options, _xmlParserCtxt* context);
// The same for a document in memory (NUL-terminated), silently null on failure.
KFbxXmlNodePtr KFbxXmlReadMemory(const char* text, int options, _xmlParserCtxt* context);
// Calls visit on the element; when it answers false, answers false without
// visiting the children; otherwise walks every child node (of any kind) in
// order and answers the last child's result, or true without children.
using KFbxXmlVisit = bool (*)(KFbxXmlNodePtr element, void* user);
bool KFbxXmlWalk(KFbxXmlNodePtr element, KFbxXmlVisit visit, void* user);
bool KFbxXmlHasAttribute(KFbxXmlNodePtr element, const char* name);
// result receives the attribute's text, else the default (when not null),
// else stays empty.
KString& KFbxXmlGetAttribute(KString& result, KFbxXmlNodePtr element, const char* name, const char* defaultText);
bool KFbxXmlSetAttribute(KFbxXmlNodePtr element, const char* name, const char* value);
// The number at the start of the text (leading blanks skipped, C locale);
// the default when the attribute is missing or does not start with one.
float KFbxXmlGetAttributeFloat(KFbxXmlNodePtr element, const char* name, float defaultValue);
int KFbxXmlGetAttributeInt(KFbxXmlNodePtr element, const char* name, int defaultValue);
// "true", "on", "yes", "enabled" / "false", "off", "no", "disabled" in any
// case; anything else gives the default.
bool KFbxXmlGetAttributeBool(KFbxXmlNodePtr element, const char* name, bool defaultValue);
// Case-insensitive element name comparison.
bool KFbxXmlNameIs(KFbxXmlNodePtr element, const char* name);
// "Error: ", the formatted text and a line end, on standard output.
void KFbxXmlPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
  // UTF-8 with indentation (the library's indent switch is set for the save
  // and restored, under a lock); false when the writer is not good, has no
  // root element, or nothing was written.
  bool SaveFile(const char* path);
  bool Save(const char* path) { return SaveFile(path); }

private:
  KFbxXmlNodePtr CreateElement(const char* name, const char* text);

  KFbxXmlDocPtr mDocument = nullptr;
  KFbxXmlNodePtr mRoot = nullptr;
  std::deque<KFbxXmlNodePtr> mOpen;
  bool mValid = false;
};

using KFbxXmlDocumentWriter = KFbxXmlWriter;
