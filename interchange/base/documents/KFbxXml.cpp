/*
 * Reads, queries and writes XML through libxml2. The reading functions all go through XmlReadWith,
 * which adjusts the parser context and options, runs the given parse call and drops a document
 * that is not well formed. What comes back is either a document or a root element whose document
 * the caller must free. The writer grows a tree under a stack of open elements, and one failed
 * building step makes it invalid for good.
 */
#include "interchange/base/documents/KFbxXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const xmlChar* XmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Keeps internal entity declarations only.
void XmlInternalEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
  // Passing a declaration on to the libxml2 default handler is what records it in the document, so
  // the other entity types are never recorded.
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

xmlParserInputPtr XmlRefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

}  // namespace

namespace {

// Hardens a parser context: no network, no entity substitution, no DTD
// loading or validation, no XInclude; external entity declarations dropped.
int XmlPrepare(xmlParserCtxtPtr context, int options) {
  // These handlers are set on the context itself, so a context supplied by the caller still has
  // them after the read.
  context->sax->entityDecl = &XmlInternalEntityDecl;
  context->sax->resolveEntity = &XmlRefuseEntity;
  context->sax->externalSubset = nullptr;
  // Bits are cleared before the fixed ones are added, so the caller's other choices survive. With
  // options 258 (XML_PARSE_NOBLANKS 256 and XML_PARSE_NOENT 2), 256 remains, and adding 2048, 32
  // and 64 gives 2400.
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
  return options | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
}

// Runs read on the caller's context or on one of its own; a document that is
// not well formed is dropped.
template <typename Read> xmlDocPtr XmlReadWith(xmlParserCtxtPtr given, int options, Read&& read) {
  xmlParserCtxtPtr context = given ? given : xmlNewParserCtxt();
  if (!context) return nullptr;
  xmlDocPtr document = read(context, XmlPrepare(context, options));
  // With XML_PARSE_RECOVER libxml2 can return a tree for broken input, so a non-null document is
  // not enough. The flag lives in the context and must be read before the context is freed.
  if (document && !context->wellFormed) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  // The document outlives its context. A context passed in remains the caller's to free.
  if (!given) xmlFreeParserCtxt(context);
  return document;
}

// Leading blanks skipped as "%f" and "%d" do, then an optional plus sign.
const char* XmlNumberStart(const char* text) {
  // The cast matters because isspace is undefined for negative char values.
  while (*text && std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  // std::from_chars accepts no leading plus, so "  +42" is handed on as "42". In "+-5" the plus is
  // kept, which makes the conversion fail instead of reading -5.
  if (*text == '+' && text[1] != '-') ++text;
  return text;
}

}  // namespace

KFbxXmlDocPtr KFbxXmlReadFile(const char* path, int options) {
  if (!path || !*path) return nullptr;
  return XmlReadWith(nullptr, options, [&](xmlParserCtxtPtr context, int hardened) {
    return xmlCtxtReadFile(context, path, nullptr, hardened);
  });
}

KFbxXmlNodePtr KFbxXmlReadFile(const char* path, int options, _xmlParserCtxt* context) {
  xmlDocPtr document =
      path && *path
          ? XmlReadWith(context, options,
                        [&](xmlParserCtxtPtr c, int hardened) { return xmlCtxtReadFile(c, path, nullptr, hardened); })
          : nullptr;
  if (!document) {
    std::printf("Error: ");
    std::printf("Cannot read file %s", path ? path : "");
    std::printf("\n");
    std::fflush(stdout);
    return nullptr;
  }
  xmlNodePtr root = xmlDocGetRootElement(document);
  // The caller receives null in this case and could not reach the document to free it.
  if (!root) xmlFreeDoc(document);
  return root;
}

KFbxXmlNodePtr KFbxXmlReadMemory(const char* text, int options, _xmlParserCtxt* context) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  // The parser takes the length as an int, so longer text is refused before the cast can change
  // its value.
  if (length > size_t(INT32_MAX)) return nullptr;
  xmlDocPtr document = XmlReadWith(context, options, [&](xmlParserCtxtPtr c, int hardened) {
    return xmlCtxtReadMemory(c, text, int(length), nullptr, nullptr, hardened);
  });
  xmlNodePtr root = document ? xmlDocGetRootElement(document) : nullptr;
  if (document && !root) xmlFreeDoc(document);
  return root;
}

// A false answer from one child cuts off that child's subtree only; its siblings are still
// visited. If the first child answers false and the last true, the result is true.
bool KFbxXmlWalk(KFbxXmlNodePtr element, KFbxXmlVisit visit, void* user) {
  if (!element || !visit || !visit(element, user)) return false;
  bool result = true;
  for (xmlNodePtr child = element->children; child; child = child->next)
    result = KFbxXmlWalk(child, visit, user);
  return result;
}

bool KFbxXmlHasAttribute(KFbxXmlNodePtr element, const char* name) {
  return element && name && xmlHasProp(element, XmlText(name)) != nullptr;
}

// Since result is cleared first, defaultText must not point into result's own text. An attribute
// that is present but empty gives empty text, not the default.
KString& KFbxXmlGetAttribute(KString& result, KFbxXmlNodePtr element, const char* name, const char* defaultText) {
  result = "";
  xmlChar* value = element && name ? xmlGetProp(element, XmlText(name)) : nullptr;
  if (value) {
    result = reinterpret_cast<const char*>(value);
    xmlFree(value);
  } else if (defaultText) {
    result = defaultText;
  }
  return result;
}

bool KFbxXmlSetAttribute(KFbxXmlNodePtr element, const char* name, const char* value) {
  return element && name && xmlSetProp(element, XmlText(name), XmlText(value ? value : "")) != nullptr;
}

float KFbxXmlGetAttributeFloat(KFbxXmlNodePtr element, const char* name, float defaultValue) {
  if (!KFbxXmlHasAttribute(element, name)) return defaultValue;
  KString text;
  KFbxXmlGetAttribute(text, element, name, nullptr);
  const char* start = XmlNumberStart(text.Text());
  float value = 0.0f;
  const auto [end, error] = std::from_chars(start, start + std::strlen(start), value);
  // Text after the number is ignored, so "1.5cm" gives 1.5, while a value out of float range such
  // as "1e99" gives the default.
  return error == std::errc() && end != start ? value : defaultValue;
}

int KFbxXmlGetAttributeInt(KFbxXmlNodePtr element, const char* name, int defaultValue) {
  if (!KFbxXmlHasAttribute(element, name)) return defaultValue;
  KString text;
  KFbxXmlGetAttribute(text, element, name, nullptr);
  const char* start = XmlNumberStart(text.Text());
  int value = 0;
  const auto [end, error] = std::from_chars(start, start + std::strlen(start), value);
  // "12.7" gives 12, because conversion stops at the point. "3000000000" does not fit an int and
  // gives the default.
  return error == std::errc() && end != start ? value : defaultValue;
}

// The whole text has to match one of the words: blanks are not trimmed, so " true" gives the
// default.
bool KFbxXmlGetAttributeBool(KFbxXmlNodePtr element, const char* name, bool defaultValue) {
  if (!KFbxXmlHasAttribute(element, name)) return defaultValue;
  KString text;
  KFbxXmlGetAttribute(text, element, name, nullptr);
  std::string lower(text.Text());
  for (char& c : lower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* yes : {"true", "on", "yes", "enabled"})
    if (lower == yes) return true;
  for (const char* no : {"false", "off", "no", "disabled"})
    if (lower == no) return false;
  return defaultValue;
}

bool KFbxXmlNameIs(KFbxXmlNodePtr element, const char* name) {
  return element && name && xmlStrcasecmp(element->name, XmlText(name)) == 0;
}

void KFbxXmlPrintError(const char* format, ...) {
  std::printf("Error: ");
  va_list arguments;
  va_start(arguments, format);
  if (format) std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
  std::fflush(stdout);
}

void KFbxXmlFreeDocument(KFbxXmlDocPtr document) {
  if (document) xmlFreeDoc(document);
}

// Frees the whole tree, not just this node, so every other pointer into the same document becomes
// invalid too.
void KFbxXmlFreeNodeDocument(KFbxXmlNodePtr node) {
  if (node) KFbxXmlFreeDocument(node->doc);
}

KFbxXmlNodePtr KFbxXmlRootElement(KFbxXmlDocPtr document) {
  return document ? xmlDocGetRootElement(document) : nullptr;
}

KFbxXmlNodePtr KFbxXmlFindChild(KFbxXmlNodePtr node, const char* name) {
  if (!node || !name) return nullptr;
  // The type test is needed because libxml2 names text nodes "text", which could match a search
  // for that name. Only direct children are examined.
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, XmlText(name)) == 0) return child;
  return nullptr;
}

KFbxXmlNodePtr KFbxXmlFindElement(KFbxXmlNodePtr node, const char* name) {
  if (!node || !name) return nullptr;
  if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, XmlText(name)) == 0) return node;
  return KFbxXmlFindChild(node, name);
}

// mValid is computed from mDocument, which relies on mDocument being declared earlier in the
// class.
KFbxXmlWriter::KFbxXmlWriter() : mDocument(xmlNewDoc(XmlText("1.0"))), mValid(mDocument != nullptr) {}

KFbxXmlWriter::~KFbxXmlWriter() { KFbxXmlFreeDocument(mDocument); }

KFbxXmlNodePtr KFbxXmlWriter::CreateElement(const char* name, const char* text) {
  if (!mValid || !name || !*name) return mValid = false, nullptr;
  // xmlNewDocNode interprets entity references in its content, so "a & b" is passed as "a &amp; b"
  // to keep the ampersand literal.
  xmlChar* escaped = text ? xmlEncodeSpecialChars(mDocument, XmlText(text)) : nullptr;
  xmlNodePtr element = xmlNewDocNode(mDocument, nullptr, XmlText(name), escaped);
  if (escaped) xmlFree(escaped);
  if (!element) return mValid = false, nullptr;
  // Once the root has been closed, further elements become its children: begin A, end, add B puts
  // B inside A.
  xmlNodePtr parent = mOpen.empty() ? mRoot : mOpen.back();
  if (!mRoot) {
    xmlDocSetRootElement(mDocument, element);
    mRoot = element;
  } else if (parent && !xmlAddChild(parent, element)) {
    // An element that could not be attached is not part of the document and has to be freed
    // separately.
    xmlFreeNode(element);
    return mValid = false, nullptr;
  }
  return element;
}

bool KFbxXmlWriter::BeginElement(const char* name) {
  xmlNodePtr element = CreateElement(name, nullptr);
  if (!element) return false;
  mOpen.push_back(element);
  return true;
}

bool KFbxXmlWriter::AddElement(const char* name, const char* text) { return CreateElement(name, text) != nullptr; }

bool KFbxXmlWriter::AddText(const char* text) {
  if (!mValid) return false;
  // Text needs an open element, whereas CreateElement can fall back to the root. It is stored raw
  // here and escaped on saving.
  xmlNodePtr node = mOpen.empty() ? nullptr : xmlNewDocText(mDocument, XmlText(text ? text : ""));
  // xmlAddChild may merge the text into a neighbouring text node and free this one, so node must
  // not be used after success.
  if (!node || !xmlAddChild(mOpen.back(), node)) {
    if (node) xmlFreeNode(node);
    return mValid = false;
  }
  return true;
}

bool KFbxXmlWriter::AddAttribute(const char* name, const char* value) {
  if (!mValid) return false;
  if (mOpen.empty() || !name || !xmlSetProp(mOpen.back(), XmlText(name), XmlText(value ? value : "")))
    return mValid = false;
  return true;
}

bool KFbxXmlWriter::EndElement() {
  if (!mValid) return false;
  // An end without a matching begin invalidates the writer.
  if (mOpen.empty()) return mValid = false;
  mOpen.pop_back();
  return true;
}

bool KFbxXmlWriter::SaveFile(const char* path) {
  if (!mValid || !mRoot || !path || !*path) return false;
  static std::mutex indentLock;
  // The indent switch belongs to the library, not to this writer, so saves made through this
  // method take turns changing and restoring it.
  std::lock_guard<std::mutex> guard(indentLock);
  const int previous = xmlIndentTreeOutput;
  xmlIndentTreeOutput = 1;
  const int written = xmlSaveFormatFileEnc(path, mDocument, "utf-8", 1);
  xmlIndentTreeOutput = previous;
  // A failed save leaves the writer valid, so another path can be tried.
  return written > 0;
}
