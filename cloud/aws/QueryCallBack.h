#pragma once
// Reply handling of the signed query services (queue and database): the parameter map,
// the error of one request, and the handler bases that a libxml2 push parser drives.

#include <libxml/parser.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// Byte-wise order of the lower-cased keys: the order in which parameters are sent and signed.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Inserting a key equal (ignoring case) to a present one keeps the first value.
using QueryParameters = std::map<std::string, std::string, CaseInsensitiveLess>;

struct QueryError {
  std::string code;
  std::string message;
  std::string requestId;
};

// Fields every queue and database reply record starts with.
struct QueryReplyBase {
  virtual ~QueryReplyBase() = default;
  std::string requestId;
  double requestLength = 0;
  double bytesReceived = 0;
};

// Base of every reply handler: one per request, fed by the connection's parser.
class QueryCallBack {
public:
  QueryCallBack();
  virtual ~QueryCallBack();
  QueryCallBack(const QueryCallBack&) = delete;
  QueryCallBack& operator=(const QueryCallBack&) = delete;

  virtual void saxStartElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                               const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                               const xmlChar** attributes) = 0;
  virtual void saxCharacters(const xmlChar* text, int length) = 0;
  virtual void saxEndElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) = 0;

  // Creates the push parser whose SAX events go to this handler.
  void startParser();
  // Feeds body bytes; final ends the document and frees the parser.
  void parse(const char* data, int length, bool final);

  QueryError error;
  bool replyOk = true;
  xmlParserCtxtPtr parserContext = nullptr;
  bool ownsParser = false;
  xmlSAXHandler saxHandler{};
  double bytesReceived = 0;
  double requestLength = 0;
};

// Handler with a set of inside-element bits. Character data between two tags is handed
// to textReceived in one piece, just before the next tag is reported, so an element's
// text arrives whole even when the parser splits it (around "&amp;" and the like).
class SimpleQueryCallBack : public QueryCallBack {
public:
  void saxStartElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                       const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                       const xmlChar** attributes) override;
  void saxCharacters(const xmlChar* text, int length) override;
  void saxEndElement(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) override;

  bool isSet(std::uint64_t mask) const { return (stateMask & mask) == mask; }
  void setBit(std::uint64_t mask) { stateMask |= mask; }
  void flipBit(std::uint64_t mask) { stateMask ^= mask; }

  virtual void elementStarted(const std::string& name, int nbAttributes, const xmlChar** attributes) = 0;
  virtual void textReceived(const std::string& text) = 0;
  virtual void elementEnded(const std::string& name) = 0;
  virtual void replyElementStarted(const std::string& name, int nbAttributes, const xmlChar** attributes) = 0;
  virtual void replyTextReceived(const std::string&) {}
  virtual void replyElementEnded(const std::string&) {}

  std::uint64_t stateMask = 0;

private:
  void flushText();
  std::string pendingText_;
};

// Error-aware base shared by the queue and the database handlers. The database form
// also knows "Error" as an error document and reads "BoxUsage".
class QueryErrorAwareHandler : public SimpleQueryCallBack {
public:
  explicit QueryErrorAwareHandler(bool database) : database_(database) {}

  void elementStarted(const std::string& name, int nbAttributes, const xmlChar** attributes) override;
  void textReceived(const std::string& text) override;
  void elementEnded(const std::string& name) override;

protected:
  // The database's BoxUsage value; ignored while no record exists.
  virtual void setBoxUsage(double) {}

private:
  bool database_;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
