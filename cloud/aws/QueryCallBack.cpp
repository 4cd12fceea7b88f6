#include "cloud/aws/QueryCallBack.h"

#include "cloud/aws/AWSText.h"
#include "framework/CdnString.h"

namespace zp {
inline namespace storage {

namespace aws {

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return CompareNoCaseAscii(a, b) < 0;
}

namespace {
void onStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
             const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
  static_cast<QueryCallBack*>(ctx)->saxStartElement(localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                                                    nbDefaulted, attributes);
}
void onCharacters(void* ctx, const xmlChar* text, int length) {
  static_cast<QueryCallBack*>(ctx)->saxCharacters(text, length);
}
void onEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  static_cast<QueryCallBack*>(ctx)->saxEndElement(localname, prefix, uri);
}
}  // namespace

QueryCallBack::QueryCallBack() { saxHandler.initialized = XML_SAX2_MAGIC; }

QueryCallBack::~QueryCallBack() {
  if (ownsParser) xmlFreeParserCtxt(parserContext);
}

void QueryCallBack::startParser() {
  if (ownsParser) xmlFreeParserCtxt(parserContext);
  saxHandler.startElementNs = onStart;
  saxHandler.characters = onCharacters;
  saxHandler.endElementNs = onEnd;
  parserContext = xmlCreatePushParserCtxt(&saxHandler, this, nullptr, 0, nullptr);
  ownsParser = parserContext != nullptr;
  if (parserContext) xmlCtxtUseOptions(parserContext, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

void QueryCallBack::parse(const char* data, int length, bool final) {
  if (!parserContext) return;
  xmlParseChunk(parserContext, data, length, final ? 1 : 0);
  if (final && ownsParser) {
    xmlFreeParserCtxt(parserContext);
    parserContext = nullptr;
    ownsParser = false;
  }
}

void SimpleQueryCallBack::flushText() {
  if (pendingText_.empty()) return;
  const std::string text = std::move(pendingText_);
  pendingText_.clear();
  textReceived(text);
}

void SimpleQueryCallBack::saxStartElement(const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                                          const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
  flushText();
  elementStarted(reinterpret_cast<const char*>(localname), nbAttributes, attributes);
}

void SimpleQueryCallBack::saxCharacters(const xmlChar* text, int length) {
  pendingText_.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void SimpleQueryCallBack::saxEndElement(const xmlChar* localname, const xmlChar*, const xmlChar*) {
  flushText();
  elementEnded(reinterpret_cast<const char*>(localname));
}

namespace {
constexpr std::uint64_t kCode = 0x1, kMessage = 0x2, kRequestId = 0x4, kBoxUsage = 0x10;
}

void QueryErrorAwareHandler::elementStarted(const std::string& name, int nbAttributes, const xmlChar** attributes) {
  if (name == "ErrorResponse" || (database_ && name == "Error")) {
    replyOk = false;
    return;
  }
  if (replyOk) {
    if (database_ && name == "BoxUsage") {
      setBit(kBoxUsage);
      return;
    }
    replyElementStarted(name, nbAttributes, attributes);
    return;
  }
  if (name == "Code")
    setBit(kCode);
  else if (name == "Message")
    setBit(kMessage);
  else if (name == "RequestID")
    setBit(kRequestId);
}

void QueryErrorAwareHandler::textReceived(const std::string& text) {
  if (replyOk) {
    if (database_ && isSet(kBoxUsage)) {
      double value = 0;
      parseDouble(text, value);
      setBoxUsage(value);
      return;
    }
    replyTextReceived(text);
    return;
  }
  if (isSet(kCode))
    error.code = text;
  else if (isSet(kMessage))
    error.message = text;
  else if (isSet(kRequestId))
    error.requestId = text;
}

void QueryErrorAwareHandler::elementEnded(const std::string& name) {
  if (replyOk) {
    if (database_ && name == "BoxUsage") {
      flipBit(kBoxUsage);
      return;
    }
    replyElementEnded(name);
    return;
  }
  if (name == "Code")
    flipBit(kCode);
  else if (name == "Message")
    flipBit(kMessage);
  else if (name == "RequestID")
    flipBit(kRequestId);
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
