#include "interchange/base/documents/KFbxXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace {

const xmlChar* XmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Keeps internal entity declarations only.
void XmlInternalEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

xmlParserInputPtr XmlRefuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

}  // namespace

KFbxXmlDocPtr KFbxXmlReadFile(const char* path, int options) {
  if (!path || !*path) return nullptr;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  context->sax->entityDecl = &XmlInternalEntityDecl;
  context->sax->resolveEntity = &XmlRefuseEntity;
  context->sax->externalSubset = nullptr;
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
  options |= XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr document = xmlCtxtReadFile(context, path, nullptr, options);
  if (document && !context->wellFormed) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  xmlFreeParserCtxt(context);
  return document;
}

void KFbxXmlFreeDocument(KFbxXmlDocPtr document) {
  if (document) xmlFreeDoc(document);
}

void KFbxXmlFreeNodeDocument(KFbxXmlNodePtr node) {
  if (node) KFbxXmlFreeDocument(node->doc);
}

KFbxXmlNodePtr KFbxXmlRootElement(KFbxXmlDocPtr document) {
  return document ? xmlDocGetRootElement(document) : nullptr;
}

KFbxXmlNodePtr KFbxXmlFindChild(KFbxXmlNodePtr node, const char* name) {
  if (!node || !name) return nullptr;
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, XmlText(name)) == 0) return child;
  return nullptr;
}

KFbxXmlNodePtr KFbxXmlFindElement(KFbxXmlNodePtr node, const char* name) {
  if (!node || !name) return nullptr;
  if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, XmlText(name)) == 0) return node;
  return KFbxXmlFindChild(node, name);
}

KFbxXmlWriter::KFbxXmlWriter() : mDocument(xmlNewDoc(XmlText("1.0"))), mValid(mDocument != nullptr) {}

KFbxXmlWriter::~KFbxXmlWriter() { KFbxXmlFreeDocument(mDocument); }

KFbxXmlNodePtr KFbxXmlWriter::CreateElement(const char* name, const char* text) {
  if (!mValid || !name || !*name) return mValid = false, nullptr;
  xmlChar* escaped = text ? xmlEncodeSpecialChars(mDocument, XmlText(text)) : nullptr;
  xmlNodePtr element = xmlNewDocNode(mDocument, nullptr, XmlText(name), escaped);
  if (escaped) xmlFree(escaped);
  if (!element) return mValid = false, nullptr;
  xmlNodePtr parent = mOpen.empty() ? mRoot : mOpen.back();
  if (!mRoot) {
    xmlDocSetRootElement(mDocument, element);
    mRoot = element;
  } else if (parent && !xmlAddChild(parent, element)) {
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
  xmlNodePtr node = mOpen.empty() ? nullptr : xmlNewDocText(mDocument, XmlText(text ? text : ""));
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
  if (mOpen.empty()) return mValid = false;
  mOpen.pop_back();
  return true;
}

bool KFbxXmlWriter::Save(const char* path) {
  if (!mValid || !path || !*path) return false;
  return xmlSaveFormatFileEnc(path, mDocument, "utf-8", 1) >= 0;
}
